// Job names for the PJL header, the text sanitiser, the short date, the
// job's record and the user's domain.
#include <gtest/gtest.h>

#include <string>

#include "common/cvcommon.h"
#include "common/jobaccount.h"
#include "common/tests/testsupport.h"
#include "platform/base/codepage.h"
#include "platform/base/memory.h"
#include "platform/base/profile.h"
#include "platform/registry/registry.h"
#include "platform/spooler/winspool.h"
#include "platform/testing.h"

using namespace cvtest;

namespace {

// Checks the texts that identify a print job: its name, cleaned of characters the chosen encoding
// cannot carry, its date, its user and the user's domain. The name tests need no printer and pass
// a null handle, while JobTest starts real jobs on an installed sample printer and reads their
// records back. Several sources can supply the same text, so tests add or disable sources one at a
// time to show which one wins. Clock, locale, system version and accounts are set to fixed values
// to make the results repeatable.
std::u16string JobName(const char16_t* document, const char16_t* encoding = nullptr) {
  WCHAR name[CV_JOB_NAME_CCH];
  CCVCommon::VMakeJobName(nullptr, 0, document, name, encoding);
  return name;
}

// A path or address is cut down to its last part, a program prefix ending in " - " is dropped from
// longer names, and what remains is limited to 16 characters. "Quarterly report.docx" therefore
// loses its extension to the limit, while "a.doc" keeps it.
TEST(JobNameTest, FromTheDocumentName) {
  struct Case {
    const char16_t* document;
    const char16_t* name;
  } cases[] = {
      {u"Microsoft Word - Quarterly report.docx", u"Quarterly report"},
      {u"Microsoft Word - a.doc", u"a.doc"},
      {u"Word Pro - x", u"Word Pro - x"},                     // 17 characters or less keep the prefix
      {u"C:\\Documents\\Reports\\2009\\summary-of-the-year.txt", u"summary-of-the-y"},
      {u"http://server/share/folder/report.pdf", u"report.pdf"},
      {u"short", u"short"},
  };
  for (const auto& c : cases) EXPECT_EQ(JobName(c.document), c.name) << cvx::base::WideToUtf8(c.document);
  EXPECT_EQ(JobName(nullptr), u"UNTITLED");
  EXPECT_EQ(JobName(u""), u"UNTITLED");
  // Nothing the encoding can carry: "~" only, emptied, then the fallback.
  EXPECT_EQ(JobName(u"\u0416\u0417\u0418"), u"UNTITLED");
  EXPECT_EQ(JobName(u"say \"hi\""), u"say ~hi~");
}

TEST(JobNameTest, SanitisingByEncoding) {
  struct Case {
    const char16_t* text;
    const char16_t* encoding;
    const char16_t* result;
    BOOL replaced;
  } cases[] = {
      {u"a\"b/c\u00e9", nullptr, u"a~b/c~", TRUE},                 // 7-bit
      {u"a\"b/c\u00e9", u"8bitEncoding", u"a~b/c\u00e9", TRUE},     // 8-bit keeps Latin-1
      {u"a\"b/c\u00e9\u0416", u"UTF8", u"a~b~c\u00e9\u0416", TRUE}, // UTF-8 also replaces "/"
      {u"\u200b\u3040\u0450x", u"UTF8", u"~~~x", TRUE},             // single code points
      {u"\u0080\uF000\uFFFF", u"UTF8", u"", TRUE},                  // ranges; all "~" is emptied
      {u"\u4E00\u3042", u"UTF8", u"\u4E00\u3042", FALSE},
      {u"tab\there", u"UTF8", u"tab~here", TRUE},
      {u"~~", nullptr, u"~~", FALSE},                               // nothing replaced: kept
  };
  for (const auto& c : cases) {
    // The sanitiser rewrites the text in place, so each literal is copied into a writable string
    // first.
    std::u16string text = c.text;
    EXPECT_EQ(CCVCommon::BSanitizePJLText(text.data(), c.encoding), c.replaced) << cvx::base::WideToUtf8(c.text);
    // Comparing through c_str stops at the first terminator. An emptied text still has its old
    // length in the string object and would otherwise not equal "".
    EXPECT_EQ(std::u16string(text.c_str()), c.result) << cvx::base::WideToUtf8(c.text);
  }
}

// The locale decides only the order of the parts: 4 July 2009 is month first for 0x0409, day first
// for 0x0407 and year first for 0x041d. Its own separators give way to slashes and single digits
// are padded to two.
TEST(JobNameTest, ShortDateUsesSlashesAndTwoDigitParts) {
  SYSTEMTIME st = {};
  st.wYear = 2009;
  st.wMonth = 7;
  st.wDay = 4;
  struct Case {
    LCID locale;
    const char16_t* date;
  } cases[] = {{0x0409, u"07/04/2009"}, {0x0407, u"04/07/2009"}, {0x0413, u"04/07/2009"}, {0x041d, u"2009/07/04"}};
  for (const auto& c : cases) {
    cvx::testing::SetUserLocale(c.locale);
    LPWSTR date = nullptr;
    ASSERT_TRUE(CCVCommon::BFormatShortDate(&st, &date));
    EXPECT_EQ(std::u16string(date), c.date) << c.locale;
    LocalFree(date);
  }
  // The locale stays set after the test, and later tests expect month-first dates.
  cvx::testing::SetUserLocale(0x0409);
}

class JobTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SamplePrinter setup;
    setup.folder = "jobs";
    printer_ = InstallSamplePrinter(setup);
  }
  static void TearDownTestSuite() { cvx::testing::SetSystemRoot(TempRoot()); }
  void SetUp() override {
    ASSERT_EQ(printer_.error, "");
    cvx::testing::SetSystemRoot(printer_.root);
    std::u16string name = u"CVX Office";
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &h_, &defaults));
  }
  void TearDown() override {
    if (h_ != nullptr) ClosePrinter(h_);
    cvx::testing::ResetBase();
    cvx::testing::SetSystemRoot(TempRoot());
  }
  DWORD StartJob(const char16_t* document, const char16_t* datatype) {
    // Starts a document that goes to the printer, not to a file. The result is the job's number,
    // or 0 on failure, and the caller ends the job with EndDocPrinter.
    DOC_INFO_1W doc{const_cast<LPWSTR>(document), nullptr, const_cast<LPWSTR>(datatype)};
    return StartDocPrinterW(h_, 1, reinterpret_cast<BYTE*>(&doc));
  }
  static inline InstalledPrinter printer_;
  HANDLE h_ = nullptr;
};

TEST_F(JobTest, WithoutADocumentNameTheSubmissionTimeNamesTheJob) {
  SYSTEMTIME utc = {};
  utc.wYear = 2009;
  utc.wMonth = 7;
  utc.wDay = 4;
  utc.wHour = 11;
  utc.wMinute = 5;
  cvx::testing::SetFixedTime(utc);
  // The offset is in minutes and is added to local time to give UTC, so -120 lies two hours ahead:
  // 11:05 UTC must appear as 13:05 in the name.
  cvx::testing::SetTimeZone(cvx::testing::FixedTimeZone(-120));  // UTC+2
  DWORD job = StartJob(u"C:\\Docs\\Letter.txt", u"RAW");
  ASSERT_NE(job, 0u);
  WCHAR name[CV_JOB_NAME_CCH];
  CCVCommon::VMakeJobName(h_, job, nullptr, name, nullptr);
  EXPECT_EQ(std::u16string(name), u"07/04/2009 13:05");

  JOB_INFO_2W* info = nullptr;
  ASSERT_TRUE(CCVCommon::BGetJobInfo2(h_, job, &info));
  // The record shows the document without its folder, although the job was started with the full
  // path.
  EXPECT_EQ(std::u16string(info->pDocument), u"Letter.txt");
  LocalFree(info);
  EXPECT_TRUE(CCVCommon::BIsRawOrTextJob(h_, job));
  EndDocPrinter(h_);
  // A job number that does not exist must also null the pointer, which still holds the record
  // freed above; a caller freeing it again would corrupt the heap.
  EXPECT_FALSE(CCVCommon::BGetJobInfo2(h_, 0x7FFFFFF0, &info));
  EXPECT_EQ(info, nullptr);
}

TEST_F(JobTest, EmfJobsAreNeitherRawNorText) {
  // The datatype given at the start decides the answer, not the document's name or contents.
  DWORD job = StartJob(u"chart", u"NT EMF 1.008");
  ASSERT_NE(job, 0u);
  EXPECT_FALSE(CCVCommon::BIsRawOrTextJob(h_, job));
  EndDocPrinter(h_);
}

TEST_F(JobTest, RecordedNetWareUserStandsForTheJobsUser) {
  ASSERT_TRUE(WritePrivateProfileStringW(u"NWUSERNAME", u"NWUSERNAME", u"NETUSER", u"cvxnwuser.ini"));
  DWORD job = StartJob(u"doc", u"RAW");
  ASSERT_NE(job, 0u);
  JOB_INFO_2W* info = nullptr;
  ASSERT_TRUE(CCVCommon::BGetJobInfo2(h_, job, &info));
  EXPECT_EQ(std::u16string(info->pUserName), u"NETUSER");
  LocalFree(info);
  EndDocPrinter(h_);
  // A null key removes the whole section, so jobs of later tests are not given NETUSER as their
  // user.
  WritePrivateProfileStringW(u"NWUSERNAME", nullptr, nullptr, u"cvxnwuser.ini");
}

TEST_F(JobTest, DomainName) {
  WCHAR domain[256] = {};
  // Before Windows 6: the logon settings of the machine.
  cvx::testing::SetOsVersion(5, 1, 2600);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const char16_t cached[] = u"CACHEDOM";
  RegSetValueExW(key, u"CachePrimaryDomain", 0, REG_SZ, (const BYTE*)cached, sizeof(cached));
  // With only CachePrimaryDomain present it is used; once DefaultDomainName is added below, that
  // one wins although both exist.
  ASSERT_TRUE(CCVCommon::BGetDomainName(domain, h_));
  EXPECT_EQ(std::u16string(domain), u"CACHEDOM");
  const char16_t preferred[] = u"CORP";
  RegSetValueExW(key, u"DefaultDomainName", 0, REG_SZ, (const BYTE*)preferred, sizeof(preferred));
  RegCloseKey(key);
  ASSERT_TRUE(CCVCommon::BGetDomainName(domain, h_));
  EXPECT_EQ(std::u16string(domain), u"CORP");

  // Windows 6 and later: the domain of the process token's user, the machine
  // for a local account, the network domain for a domain account.
  cvx::testing::SetOsVersion(6, 1, 7601);
  cvx::testing::SetComputerName(u"DESK7");
  // The Winlogon values are still in the registry, so DESK7 shows that they are no longer
  // consulted from Windows 6 on.
  ASSERT_TRUE(CCVCommon::BGetDomainName(domain, h_));
  EXPECT_EQ(std::u16string(domain), u"DESK7");
  ASSERT_TRUE(cvx::testing::AddAccount({u"S-1-5-21-7-8-9-1104", 1, u"CORP", u"bob"}));
  ASSERT_TRUE(cvx::testing::SetProcessAccount(u"S-1-5-21-7-8-9-1104", {}));
  ASSERT_TRUE(CCVCommon::BGetDomainName(domain, h_));
  EXPECT_EQ(std::u16string(domain), u"CORP");
  cvx::testing::ResetAccounts();

  // Without a token: the per-user job-accounting value (here from printer
  // data, as the user has no per-user key yet).
  const char16_t guid[] = u"{11111111-2222-3333-4444-555555555555}";
  SetPrinterDataExW(h_, u"CVPresetRoot", u"CVRestrictedUserGuid", REG_SZ, (BYTE*)guid, sizeof(guid));
  const char16_t accounted[] = u"ACCOUNTS";
  SetPrinterDataW(h_, const_cast<LPWSTR>(u"Domain Name"), REG_SZ, (BYTE*)accounted, sizeof(accounted));
  // Opening the token has to fail here, because a readable token would answer first and the
  // accounting value would not be reached.
  cvx::testing::InjectFailure("OpenProcessToken", ERROR_ACCESS_DENIED);
  ASSERT_TRUE(CCVCommon::BGetDomainName(domain, h_));
  EXPECT_EQ(std::u16string(domain), u"ACCOUNTS");
}

}  // namespace
