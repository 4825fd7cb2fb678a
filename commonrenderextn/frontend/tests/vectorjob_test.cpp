// A page printed on the sample printer's vector road through the render
// core: the job is the PJL header, then the vector job the vector renderer
// writes behind it (padding, one plot per page, the page end), then the job
// end; the
// whole stream reads back with the reader of the standard commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "commonrenderextn/frontend/tests/renderjob.h"
#include "commonrenderextn/render/tests/streamdecoder.h"
#include "platform/base/paths.h"
#include "platform/ddi/rendercore.h"
#include "platform/gdi/emfspool.h"
#include "platform/gdi/wingdi.h"
#include "platform/testing.h"
#include "platform/windows.h"

TEST(VectorJob, PagePrintedThroughTheRenderCoreIsAVectorJobInsideThePjlJob) {
  const std::u16string port = u"C:\\Out\\vector.prn";
  ASSERT_EQ(cvtest::InstallRenderPrinter("vectorjob", port), "");
  std::u16string name = u"CVX Office";

  // the application's page: a rectangle, a line and a text (what the plot
  // draws of them is vectorpage_test's; here the job around them)
  HDC dc = CreateDCW(nullptr, name.c_str(), nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  DOCINFOW di{sizeof(DOCINFOW), u"Vector", nullptr, nullptr, 0};
  int job = StartDocW(dc, &di);
  ASSERT_GT(job, 0);
  ASSERT_GT(StartPage(dc), 0);
  Rectangle(dc, 100, 100, 400, 300);
  MoveToEx(dc, 100, 500, nullptr);
  LineTo(dc, 800, 500);
  TextOutW(dc, 100, 700, u"Vector", 6);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);

  // the print processor's part: the page played into the device's DC
  ASSERT_EQ(cvtest::DespoolFirstPage(name, job, di.lpszDocName), "");
  const std::string stream = cvtest::ReadPortOutput(port);
  cvx::testing::SetSystemRoot(cvtest::TempRoot());
  std::vector<std::string> t;
  ASSERT_NO_THROW(t = streamtest::Decode(stream, streamtest::Mode::PCL)) << stream;
  // the stream begins with the PJL job header, up to the language line
  ASSERT_GE(t.size(), 3u);
  EXPECT_EQ(t[0], "ESC%-12345X");
  EXPECT_EQ(t[1], "@PJL JOB NAME=\"Vector\"");
  size_t lang = 0;
  while (lang < t.size() && t[lang].rfind("@PJL ENTER LANGUAGE", 0) != 0) ++lang;
  ASSERT_LT(lang + 1, t.size()) << streamtest::Join(t);
  // the vector job directly behind it: the job's padding, then one plot
  const size_t nl = stream.find('\n', stream.find("@PJL ENTER LANGUAGE"));
  ASSERT_NE(nl, std::string::npos);
  const std::string vector = stream.substr(nl + 1);
  std::vector<std::string> v = streamtest::Decode(vector, streamtest::Mode::GL);
  const std::vector<std::string> head = {"NUL*131072", "BP5,1", "IN", "WU0", "NP256", "QL51"};
  ASSERT_GE(v.size(), head.size() + 8);
  EXPECT_EQ(std::vector<std::string>(v.begin(), v.begin() + (long)head.size()), head) << streamtest::Join(v);
  EXPECT_EQ(v[6].rfind("PS", 0), 0u);
  EXPECT_EQ(std::vector<std::string>(v.begin() + 7, v.begin() + 12),
            (std::vector<std::string>{"RO90", "SC;", "IP0,0,1016,-1016", "IR0,100", "SC0,600,0,600"}))
      << streamtest::Join(v);
  // one page, ended and ejected once; then the description's job end
  EXPECT_EQ(std::count(v.begin(), v.end(), "BP5,1"), 1);
  EXPECT_EQ(std::count(v.begin(), v.end(), "PG;"), 1);
  auto pg = std::find(v.begin(), v.end(), "PG;");
  ASSERT_NE(pg, v.end());
  EXPECT_EQ(std::vector<std::string>(pg + 1, v.end()),
            (std::vector<std::string>{"ESCE", "ESC%-12345X", "@PJL EOJ", "ESC%-12345X"}))
      << streamtest::Join(v);
  // the PCL islands of the page set-up come back to CV-GL/2 before the page end
  EXPECT_EQ(*(pg - 1), "ESC%1B") << streamtest::Join(v);
}

TEST(VectorJob, PaperTheFormStoreCannotSizeTakesTheCoresPageGeometry) {
  // without the user's settings GUID the form store has no papers: the
  // plot still covers the sample printer's Letter page (printable area
  // 4950 x 6375 pixels at 600 dpi, one more each way, at 1016 plotter units
  // per inch)
  const std::u16string port = u"C:\\Out\\vector.prn";
  ASSERT_EQ(cvtest::InstallRenderPrinter("vectornoforms", port), "");
  std::u16string name = u"CVX Office";
  {
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &h, &defaults));
    EXPECT_EQ(DeletePrinterDataExW(h, u"CVPresetRoot", u"CVRestrictedUserGuid"), (DWORD)ERROR_SUCCESS);
    ClosePrinter(h);
  }
  HDC dc = CreateDCW(nullptr, name.c_str(), nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  DOCINFOW di{sizeof(DOCINFOW), u"Vector", nullptr, nullptr, 0};
  int job = StartDocW(dc, &di);
  ASSERT_GT(job, 0);
  ASSERT_GT(StartPage(dc), 0);
  Rectangle(dc, 100, 100, 400, 300);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  ASSERT_EQ(cvtest::DespoolFirstPage(name, job, di.lpszDocName), "");
  const std::string stream = cvtest::ReadPortOutput(port);
  cvx::testing::SetSystemRoot(cvtest::TempRoot());
  const size_t ps = stream.find("PS");
  ASSERT_NE(ps, std::string::npos);
  long length = 0, width = 0;
  ASSERT_EQ(sscanf(stream.c_str() + ps, "PS%ld,%ld", &length, &width), 2);
  EXPECT_EQ(length, ((6375 + 1) * 1016 + 300) / 600);  // rounded: 10797
  EXPECT_EQ(width, ((4950 + 1) * 1016 + 300) / 600);   // 8384
}
