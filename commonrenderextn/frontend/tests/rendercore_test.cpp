// The plug-in module as the render core loads it: an application's page is
// spooled, played into the printer DC the core serves with cvxrender.so, and
// the job's printer data begins with the PJL job header of the command
// callbacks the model's commands name.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "common/tests/testsupport.h"
#include "platform/base/paths.h"
#include "platform/ddi/rendercore.h"
#include "platform/gdi/emfspool.h"
#include "platform/gdi/wingdi.h"
#include "platform/testing.h"
#include "platform/windows.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(RenderCorePrint, JobBeginsWithTheUniversalExitAndThePjlHeader) {
  cvtest::SamplePrinter setup;
  setup.folder = "rendercore";
  setup.modules = {"cvxrender"};
  setup.port = u"C:\\Out\\office.prn";
  cvtest::InstalledPrinter printer = cvtest::InstallSamplePrinter(setup);
  ASSERT_EQ(printer.error, "");
  cvx::testing::SetSystemRoot(printer.root);
  ASSERT_FALSE(cvx::ddi::RenderPluginOf(u"CVX Office").empty());

  std::u16string name = u"CVX Office";
  // The user's settings GUID (the UI plug-in writes it at install time): the
  // form store, and with it the paper sizes, hang on it.
  {
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &h, &defaults));
    const char16_t guid[] = u"{6B29FC40-CA47-1067-B31D-00DD010662DA}";
    SetPrinterDataExW(h, u"CVPresetRoot", u"CVRestrictedUserGuid", REG_SZ, (BYTE*)guid, sizeof(guid));
    ClosePrinter(h);
  }
  HDC dc = CreateDCW(nullptr, name.c_str(), nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  DOCINFOW di{sizeof(DOCINFOW), u"Report", nullptr, nullptr, 0};
  int job = StartDocW(dc, &di);
  ASSERT_GT(job, 0);
  ASSERT_GT(StartPage(dc), 0);
  Rectangle(dc, 100, 100, 400, 300);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);

  // The print processor's part: the page played into the device's DC.
  std::u16string data = name + u", Job " + std::u16string(1, (char16_t)(u'0' + job));
  HANDLE hs = GdiGetSpoolFileHandle(name.data(), nullptr, data.data());
  ASSERT_NE(hs, nullptr) << cvx::ddi::LastRenderCoreError();
  HDC pdc = GdiGetDC(hs);
  ASSERT_NE(pdc, nullptr) << cvx::ddi::LastRenderCoreError();
  ASSERT_TRUE(GdiStartDocEMF(hs, &di)) << cvx::ddi::LastRenderCoreError();
  ASSERT_TRUE(GdiStartPageEMF(hs));
  DWORD type = 0;
  HANDLE page = GdiGetPageHandle(hs, 1, &type);
  RECT all{0, 0, GetDeviceCaps(pdc, HORZRES), GetDeviceCaps(pdc, VERTRES)};
  GdiPlayPageEMF(hs, page, &all, nullptr, nullptr);
  ASSERT_TRUE(GdiEndPageEMF(hs, 0)) << cvx::ddi::LastRenderCoreError();
  ASSERT_TRUE(GdiEndDocEMF(hs)) << cvx::ddi::LastRenderCoreError();
  GdiDeleteSpoolFileHandle(hs);

  std::string stream = ReadAll(cvx::base::NativePath(setup.port));
  // The sample printer's defaults: job accounting on, UTF-8 text.
  EXPECT_EQ(stream.rfind("\x1B%-12345X@PJL JOB NAME=\"Report\"\n@PJL SET STRINGCODESET=UTF8\n", 0), 0u) << stream;
  EXPECT_NE(stream.find("@PJL SET JOBNAME=\"Report\"\n"), std::string::npos) << stream;
  EXPECT_NE(stream.find("@PJL SET MEDIAID  = \"\" \n"), std::string::npos) << stream;
  // the sample printer's default paper, Letter
  EXPECT_NE(stream.find("@PJL SET PAPERLENGTH = 7922 \n@PJL SET PAPERWIDTH = 6121 \n"), std::string::npos) << stream;
  EXPECT_NE(stream.find("@PJL SET GRAYSHADOWLEVEL = 75 \n"), std::string::npos) << stream;
  EXPECT_NE(stream.find("@PJL ENTER LANGUAGE=PCL3GUI\n"), std::string::npos) << stream;
  EXPECT_EQ(stream.substr(stream.size() - 9), "\x1B%-12345X");
  cvx::testing::SetSystemRoot(cvtest::TempRoot());
}
