// Stand-in for the component installer that the copy-file event DLL runs
// when a printer connection is made. It sets up the printer's automatic
// configuration by marking the printer: printer data "AutoConfigComponents"
// (REG_DWORD) holds the installation mode it was last run with.
#include <string>

#include "platform/windows.h"

namespace {
constexpr int kModeConnection = 5;
}

// mode 5: a printer connection on the client; other modes are refused with
// ERROR_INVALID_PARAMETER. Answers ERROR_SUCCESS or the failure.
CVX_EXPORT int WINAPI InstallAcxBidiComponents(int mode, LPCSTR printerName, LPVOID, LPVOID) {
  if (mode != kModeConnection || !printerName) return ERROR_INVALID_PARAMETER;
  int cch = MultiByteToWideChar(CP_ACP, 0, printerName, -1, nullptr, 0);
  if (cch <= 0) return ERROR_INVALID_PARAMETER;
  std::u16string name(static_cast<size_t>(cch), u'\0');
  MultiByteToWideChar(CP_ACP, 0, printerName, -1, name.data(), cch);
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(name.data(), &printer, &access)) return static_cast<int>(GetLastError());
  DWORD value = static_cast<DWORD>(mode);
  DWORD status = SetPrinterDataW(printer, const_cast<LPWSTR>(u"AutoConfigComponents"), REG_DWORD,
                                 reinterpret_cast<LPBYTE>(&value), sizeof value);
  ClosePrinter(printer);
  return static_cast<int>(status);
}
