// Stand-in for the component installer that the driver runs when a printer
// is set up (the printer events, the printer sheet) or a connection is made
// (the copy-file event DLL). It registers the device-communication
// components found in the system directory and marks the printer: printer
// data "AutoConfigComponents" (REG_DWORD) holds the installation mode it was
// last run with.
#include <string>

#include "platform/windows.h"

namespace {

constexpr int kModeConnection = 5;

// The components in registration order: each proxy before its server.
const char16_t* const kComponents[] = {u"cvxbproPS.dll", u"cvxbpro.dll", u"cvxbmiapi.dll", u"Cvxbidips.dll",
                                       u"Cvxbidi.dll"};

bool RegisterComponents() {
  WCHAR szDir[MAX_PATH] = {};
  UINT n = GetSystemDirectoryW(szDir, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return false;
  for (const char16_t* component : kComponents) {
    std::u16string path = std::u16string(szDir) + u"\\" + component;
    HMODULE module = LoadLibraryW(path.c_str());
    if (module == nullptr) return false;
    using Entry = HRESULT (*)();
    auto entry = reinterpret_cast<Entry>(GetProcAddress(module, "DllRegisterServer"));
    const bool ok = entry != nullptr && entry() == S_OK;
    FreeLibrary(module);
    if (!ok) return false;
  }
  return true;
}

}  // namespace

// mode 5: a printer set up or connected to on this computer; other modes
// are refused. Answers 1 when the components are registered, else 0.
CVX_EXPORT int WINAPI InstallAcxBidiComponents(int mode, LPCSTR printerName, LPVOID, LPVOID) {
  if (mode != kModeConnection || !printerName) return 0;
  int cch = MultiByteToWideChar(CP_ACP, 0, printerName, -1, nullptr, 0);
  if (cch <= 0) return 0;
  std::u16string name(static_cast<size_t>(cch), u'\0');
  MultiByteToWideChar(CP_ACP, 0, printerName, -1, name.data(), cch);
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(name.data(), &printer, &access)) return 0;
  DWORD value = static_cast<DWORD>(mode);
  SetPrinterDataW(printer, const_cast<LPWSTR>(u"AutoConfigComponents"), REG_DWORD, reinterpret_cast<LPBYTE>(&value),
                  sizeof value);
  ClosePrinter(printer);
  return RegisterComponents() ? 1 : 0;
}
