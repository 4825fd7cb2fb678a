// The plug-in module as the render core loads it: an application's page is
// spooled, played into the printer DC the core serves with cvxrender.so, and
// the job's printer data begins with the PJL job header of the command
// callbacks the model's commands name.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "commonrenderextn/frontend/tests/renderjob.h"
#include "platform/base/paths.h"
#include "platform/ddi/rendercore.h"
#include "platform/gdi/emfspool.h"
#include "platform/gdi/wingdi.h"
#include "platform/testing.h"
#include "platform/windows.h"

TEST(RenderCorePrint, JobBeginsWithTheUniversalExitAndThePjlHeader) {
  const std::u16string port = u"C:\\Out\\office.prn";
  ASSERT_EQ(cvtest::InstallRenderPrinter("rendercore", port), "");
  std::u16string name = u"CVX Office";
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
  ASSERT_EQ(cvtest::DespoolFirstPage(name, job, di.lpszDocName), "");
  std::string stream = cvtest::ReadPortOutput(port);
  // The universal exit comes first, then the header with the sample
  // printer's defaults (job accounting on, UTF-8 text) up to its language
  // entry, and behind it the vector job's padding of 131072 NUL bytes.
  const std::string header = "\x1B%-12345X@PJL JOB NAME=\"Report\"\n@PJL SET STRINGCODESET=UTF8\n";
  EXPECT_EQ(stream.substr(0, header.size()), header);
  const std::string language = "@PJL ENTER LANGUAGE=PCL3GUI\n";
  const size_t body = stream.find(language) + language.size();
  ASSERT_GT(stream.size(), body + 131072u);
  EXPECT_EQ(stream.substr(body, 131072), std::string(131072, '\0'));
  EXPECT_EQ(stream.compare(body + 131072, 2, "BP"), 0) << "the plot begins behind the padding";
  EXPECT_NE(stream.find("@PJL SET JOBNAME=\"Report\"\n"), std::string::npos) << stream;
  EXPECT_NE(stream.find("@PJL SET MEDIAID  = \"\" \n"), std::string::npos) << stream;
  // the sample printer's default paper, Letter
  EXPECT_NE(stream.find("@PJL SET PAPERLENGTH = 7922 \n@PJL SET PAPERWIDTH = 6121 \n"), std::string::npos) << stream;
  EXPECT_NE(stream.find("@PJL SET GRAYSHADOWLEVEL = 75 \n"), std::string::npos) << stream;
  EXPECT_NE(stream.find("@PJL ENTER LANGUAGE=PCL3GUI\n"), std::string::npos) << stream;
  EXPECT_EQ(stream.substr(stream.size() - 9), "\x1B%-12345X");
  cvx::testing::SetSystemRoot(cvtest::TempRoot());
}
