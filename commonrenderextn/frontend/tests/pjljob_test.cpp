// The PJL lines that come from the spooler's record of the job: DMINFO,
// the job line, the user name and job accounting, on the sample printer.
#include <gtest/gtest.h>

#include <sstream>

#include "common/tests/testsupport.h"
#include "commonrenderextn/frontend/oempdev.h"
#include "commonrenderextn/frontend/tests/fakecore.h"
#include "platform/testing.h"

using namespace fetest;

namespace {

// Splits at line feeds and drops them. A feed at the very end adds no empty entry, so the size is
// the number of lines, while an empty line in the middle is kept and would be noticed.
std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Works with a real job in the emulated spooler: the printer is installed once for the suite, and
// each test opens it, starts its own job and enables its own plug-in.
class PjlJobTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    cvtest::SamplePrinter setup;
    setup.folder = "pjljob";
    // An installation error is kept in printer_ and checked by SetUp, so it fails each test that
    // depends on it.
    printer_ = cvtest::InstallSamplePrinter(setup);
  }
  static void TearDownTestSuite() { cvx::testing::SetSystemRoot(cvtest::TempRoot()); }
  void SetUp() override {
    ASSERT_EQ(printer_.error, "");
    // Needed before every test, because TearDown sets the root back to the temporary one.
    cvx::testing::SetSystemRoot(printer_.root);
    std::u16string name = u"CVX Office";
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &h_, &defaults));
    // The third field is the day of the week, so 4 is Thursday and the day of the month is the 5
    // after it. The time is 07:08:09 UTC.
    SYSTEMTIME utc{2026, 3, 4, 5, 7, 8, 9, 0};
    cvx::testing::SetFixedTime(utc);
    // The bias is what is added to local time to get UTC, so -120 minutes puts local time at
    // 09:08:09.
    cvx::testing::SetTimeZone(cvx::testing::FixedTimeZone(-120));  // UTC+2
  }
  void TearDown() override {
    // The plug-in goes first, while its printer handle and job are still open; then the job is
    // ended and the handle closed. Each step is skipped if the test did not get that far.
    if (dev_.devobj.pdevOEM) plugin_.Disable(dev_);
    if (job_) {
      EndDocPrinter(h_);
    }
    if (h_ != nullptr) ClosePrinter(h_);
    cvx::testing::ResetBase();
    cvx::testing::SetSystemRoot(cvtest::TempRoot());
  }
  // Starts a job on the printer and the plug-in's document and first page.
  void Start(const char16_t* document) {
    DOC_INFO_1W doc{const_cast<LPWSTR>(document), nullptr, const_cast<LPWSTR>(u"RAW")};
    // The spooler job has to exist before the plug-in starts its document, because its number is
    // passed to the StartDoc hook.
    job_ = StartDocPrinterW(h_, 1, reinterpret_cast<BYTE*>(&doc));
    ASSERT_NE(job_, 0u);
    dev_.devobj.hPrinter = h_;
    ASSERT_EQ(plugin_.Enable(dev_), S_OK);
    DRVENABLEDATA ded{};
    ASSERT_EQ(plugin_.obj->EnableDriver(PRINTER_OEMINTF_VERSION, sizeof ded, &ded), S_OK);
    PFN_DrvStartDoc startDoc = nullptr;
    PFN_DrvStartPage startPage = nullptr;
    // The hooks are found by their function index, so their order in the table does not matter.
    for (ULONG i = 0; i < ded.c; ++i) {
      if (ded.pdrvfn[i].iFunc == INDEX_DrvStartDoc) startDoc = (PFN_DrvStartDoc)ded.pdrvfn[i].pfn;
      if (ded.pdrvfn[i].iFunc == INDEX_DrvStartPage) startPage = (PFN_DrvStartPage)ded.pdrvfn[i].pfn;
    }
    std::u16string name = document;
    ASSERT_TRUE(startDoc(&dev_.surface, name.data(), job_));
    ASSERT_TRUE(startPage(&dev_.surface));
  }
  std::string Callback(DWORD id) {
    plugin_.helper.spooled.clear();
    INT r = 0;
    plugin_.obj->CommandCallback(&dev_.devobj, id, 0, nullptr, &r);
    return plugin_.helper.spooled;
  }

  static inline cvtest::InstalledPrinter printer_;
  HANDLE h_ = nullptr;
  // 0 means no job, which is also what StartDocPrinterW returns on failure.
  DWORD job_ = 0;
  Plugin plugin_;
  FakeDevice dev_{kLetter, 600};
};

}  // namespace

// The stored time is the UTC one, hour 07; the accounting lines of the same moment carry the local
// hour 09.
TEST_F(PjlJobTest, DmInfoCarriesTheStoredSubmissionTime) {
  Start(u"C:\\Docs\\Plan.txt");
  // 2026 03 05 07 08 09, each digit as "3" and the digit
  EXPECT_EQ(Callback(3), "@PJL DMINFO ASCIIHEX=\"0400040101020D10100115"
                         "3230323630333035303730383039\"\n");
  // the job's data type is RAW
  EXPECT_EQ(static_cast<COemPdev*>(dev_.devobj.pdevOEM)->PState()->iDatatype, 2);
}

TEST_F(PjlJobTest, JobNameUserNameAndAccountingLines) {
  plugin_.helper.options["CVJobAccounting"] = "CVJOBACCT_JOBACNT_COLORAUTH";
  plugin_.helper.options["CVPJLEncoding"] = "UTF8";
  plugin_.helper.options["CVAccountingTabDisplay"] = "CVAccountID";
  // The quote and the line feed both have to come out as tildes in the JobAcct8 line.
  lstrcpynW(dev_.Private().szAccountId, u"acct\"7\n@PJL RESET", 32);
  lstrcpynW(dev_.Private().szAppDescription, u"Writer", 32);
  lstrcpynW(dev_.Private().szModulePath, u"C:\\Apps\\WRITER.EXE", 260);
  dev_.Pack();
  Start(u"C:\\Docs\\Plan \"B\".txt");
  std::string out = Callback(1);
  std::vector<std::string> lines = Lines(out);
  // the job line (the path goes: the printer and the job are known), the code set, nine accounting lines
  ASSERT_GE(lines.size(), 2u);
  // The folder is dropped and the quotes around B are replaced.
  EXPECT_EQ(lines[0], "@PJL JOB NAME=\"Plan ~B~.txt\"");
  EXPECT_EQ(lines[1], "@PJL SET STRINGCODESET=UTF8");
  std::vector<std::string> attrs;
  for (auto& l : lines)
    if (l.rfind("@PJL SET JOBATTR=", 0) == 0) attrs.push_back(l);
  // Numbering starts at 1 in the lines and at 0 here, so attrs[3] is JobAcct4.
  ASSERT_EQ(attrs.size(), 9u) << out;
  EXPECT_EQ(attrs[3], "@PJL SET JOBATTR=\"JobAcct4=20260305090809\"");  // local time, UTC+2
  // The value is checked by its length alone: 36 characters between the equals sign and the
  // closing quote.
  EXPECT_EQ(attrs[4].size(), std::string("@PJL SET JOBATTR=\"JobAcct5=\"").size() + 36);
  EXPECT_EQ(attrs[5], "@PJL SET JOBATTR=\"JobAcct6=Writer\"");
  // The program's path is cut to its file name.
  EXPECT_EQ(attrs[6], "@PJL SET JOBATTR=\"JobAcct7=WRITER.EXE\"");
  EXPECT_EQ(attrs[7], "@PJL SET JOBATTR=\"JobAcct8=acct~7~@PJL RESET\"");
  // An empty value still gets its line, so the count stays at nine.
  EXPECT_EQ(attrs[8], "@PJL SET JOBATTR=\"JobAcct9=\"");
  // every line of the header is a PJL command
  for (auto& l : lines) EXPECT_EQ(l.rfind("@PJL ", 0), 0u) << l;

  std::string names = Callback(5);
  std::vector<std::string> l5 = Lines(names);
  ASSERT_EQ(l5.size(), 2u) << names;
  EXPECT_EQ(l5[0], "@PJL SET JOBNAME=\"Plan ~B~.txt\"");
  // The name itself is left open; it comes from the spooler's record.
  EXPECT_EQ(l5[1].rfind("@PJL SET USERNAME=\"", 0), 0u);
}

TEST_F(PjlJobTest, LargeFormatClassWritesABareJobLine) {
  plugin_.helper.options["CVJobAccounting"] = "CVJOBACCT_TIMESTAMP";
  // Written in lower case here, where pjl_test.cpp has "CVWidebed".
  plugin_.helper.options["CVPrinterClass"] = "cvwidebed";
  plugin_.helper.options["CVPJLEncoding"] = "7bitEncoding";
  Start(u"plan.txt");
  std::vector<std::string> lines = Lines(Callback(1));
  // Exactly three lines: neither a job name nor a STRINGCODESET line, and a single accounting line
  // in place of nine.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "@PJL JOB");
  EXPECT_EQ(lines[1], "@PJL SET TIMESTAMP=\"20260305090809\"");
  EXPECT_EQ(lines[2].rfind("@PJL SET JOBATTR=\"JobAcct5=", 0), 0u);
}
