#include "commonrenderextn/frontend/tests/renderjob.h"

#include <fstream>
#include <iterator>

#include "platform/base/paths.h"
#include "platform/ddi/rendercore.h"
#include "platform/gdi/emfspool.h"
#include "platform/gdi/wingdi.h"
#include "platform/testing.h"

namespace cvtest {

std::string InstallRenderPrinter(const std::string& folder, const std::u16string& port) {
  SamplePrinter setup;
  setup.folder = folder;
  setup.modules = {"cvxrender"};
  setup.port = port;
  InstalledPrinter printer = InstallSamplePrinter(setup);
  if (!printer.error.empty()) return printer.error;
  cvx::testing::SetSystemRoot(printer.root);
  if (cvx::ddi::RenderPluginOf(setup.printerName).empty()) return "the printer has no render plug-in";
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  std::u16string name = setup.printerName;
  if (!OpenPrinterW(name.data(), &h, &defaults)) return "cannot open the printer";
  const char16_t guid[] = u"{6B29FC40-CA47-1067-B31D-00DD010662DA}";
  DWORD rc = SetPrinterDataExW(h, u"CVPresetRoot", u"CVRestrictedUserGuid", REG_SZ, (BYTE*)guid, sizeof(guid));
  ClosePrinter(h);
  return rc == ERROR_SUCCESS ? "" : "cannot write the user's settings GUID";
}

std::string DespoolFirstPage(const std::u16string& printer, int job, const std::u16string& document, DEVMODEW* dm) {
  std::u16string name = printer;
  std::u16string data = name + u", Job " + cvx::base::Utf8ToWide(std::to_string(job));
  HANDLE hs = GdiGetSpoolFileHandle(name.data(), dm, data.data());
  if (!hs) return "no spool file handle: " + cvx::ddi::LastRenderCoreError();
  std::string why;
  HDC pdc = GdiGetDC(hs);
  DOCINFOW di{sizeof(DOCINFOW), document.c_str(), nullptr, nullptr, 0};
  if (!pdc) why = "no printer DC: " + cvx::ddi::LastRenderCoreError();
  else if (!GdiStartDocEMF(hs, &di)) why = "start of document: " + cvx::ddi::LastRenderCoreError();
  else if (!GdiStartPageEMF(hs)) why = "start of page";
  if (why.empty()) {
    DWORD type = 0;
    HANDLE page = GdiGetPageHandle(hs, 1, &type);
    RECT all{0, 0, GetDeviceCaps(pdc, HORZRES), GetDeviceCaps(pdc, VERTRES)};
    GdiPlayPageEMF(hs, page, &all, nullptr, nullptr);
    if (!GdiEndPageEMF(hs, 0)) why = "end of page: " + cvx::ddi::LastRenderCoreError();
    else if (!GdiEndDocEMF(hs)) why = "end of document: " + cvx::ddi::LastRenderCoreError();
  }
  GdiDeleteSpoolFileHandle(hs);
  return why;
}

std::string ReadPortOutput(const std::u16string& port) {
  std::ifstream in(cvx::base::NativePath(port), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace cvtest
