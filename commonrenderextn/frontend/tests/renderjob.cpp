/*
 * Installs a sample printer in a system folder of its own, plays the first page of a spooled job
 * into the printer's DC and reads back what reached the port. A test installs first, prints to get
 * a job number, despools that job and then reads the port's file. The installers leave the system
 * root at the new folder, where the port's file is then looked up, so the caller sets the root
 * back afterwards. Installing and despooling report failure as text, with an empty string for
 * success.
 */
#include "commonrenderextn/frontend/tests/renderjob.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/ddi/rendercore.h"
#include "platform/gdi/emfspool.h"
#include "platform/gdi/wingdi.h"
#include "platform/spooler/install.h"
#include "platform/testing.h"

namespace cvtest {

std::string InstallRenderPrinter(const std::string& folder, const std::u16string& port, bool processor) {
  SamplePrinter setup;
  setup.folder = folder;
  setup.modules = {"cvxrender"};
  if (processor) setup.modules.push_back("cvxprocessor");
  setup.port = port;
  InstalledPrinter printer = InstallSamplePrinter(setup);
  if (!printer.error.empty()) return printer.error;
  cvx::testing::SetSystemRoot(printer.root);
  if (cvx::ddi::RenderPluginOf(setup.printerName).empty()) return "the printer has no render plug-in";
  return WriteUserSettingsGuid(setup.printerName) ? "" : "cannot write the user's settings GUID";
}

std::string InstallRasterPrinter(const std::string& folder, const std::u16string& port) {
  const std::string root = TempRoot() + "/" + folder;
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  cvx::testing::SetSystemRoot(root);
  // NativePath maps into the current system root, so the root is switched first.
  std::filesystem::create_directories(cvx::base::NativePath(u"C:\\Windows"), ec);
  cvx::spooler::PackageSpec desc;
  desc.modelDir = CVX_RASTER_MODEL_DIR;
  desc.printerName = kRasterPrinter;
  desc.port = port;
  for (const char* m : {"cvxrender", "cvxprocessor"}) desc.modules.push_back(BuildLibDir() + "/" + m + ".so");
  cvx::spooler::InstallResult result;
  std::string message;
  if (cvx::spooler::InstallPrinterPackage(desc, &result, &message) != ERROR_SUCCESS)
    return message.empty() ? "install failed" : message;
  if (cvx::ddi::RenderPluginOf(kRasterPrinter).empty()) return "the printer has no render plug-in";
  return WriteUserSettingsGuid(kRasterPrinter) ? "" : "cannot write the user's settings GUID";
}

std::string DespoolFirstPage(const std::u16string& printer, int job, const std::u16string& document, DEVMODEW* dm) {
  std::u16string name = printer;
  // The job is named by printer and number, for example "CVX Office, Job 7".
  std::u16string data = name + u", Job " + cvx::base::Utf8ToWide(std::to_string(job));
  HANDLE hs = GdiGetSpoolFileHandle(name.data(), dm, data.data());
  if (!hs) return "no spool file handle: " + cvx::ddi::LastRenderCoreError();
  std::string why;
  HDC pdc = GdiGetDC(hs);
  DOCINFOW di{sizeof(DOCINFOW), document.c_str(), nullptr, nullptr, 0};
  // The first step that fails fills why and ends the chain, so nothing is played into a document
  // or page that did not start.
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
  // Reached on every path once the handle exists, whatever failed before.
  GdiDeleteSpoolFileHandle(hs);
  return why;
}

std::string ReadPortOutput(const std::u16string& port) {
  std::ifstream in(cvx::base::NativePath(port), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

pagetest::Image PlatformPage(const std::vector<uint8_t>& emf, int width, int height, const RECT& frame) {
  pagetest::Image page(width, height);
  HENHMETAFILE mf = SetEnhMetaFileBits(UINT(emf.size()), emf.data());
  if (!mf) return page;
  BITMAPINFO bi{};
  // The negative height makes the rows run from the top down, so row y of the bits is line y of
  // the page.
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  HDC dc = CreateCompatibleDC(nullptr);
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bmp && bits) {
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT all{0, 0, width, height};
    FillRect(dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
    PlayEnhMetaFile(dc, mf, &frame);
    // GDI may hold drawing calls back; the bits are complete only after the flush.
    GdiFlush();
    // Rows are padded to four bytes: a width of 5 has 15 bytes of colour and a stride of 16.
    const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
    for (int y = 0; y < height; ++y) {
      const BYTE* row = static_cast<const BYTE*>(bits) + size_t(y) * stride;
      for (int x = 0; x < width; ++x) page.at(x, y) = {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
    }
    // The bitmap must leave the DC before it is deleted.
    SelectObject(dc, old);
  }
  if (bmp) DeleteObject(bmp);
  DeleteDC(dc);
  DeleteEnhMetaFile(mf);
  return page;
}

}  // namespace cvtest
