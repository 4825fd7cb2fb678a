// The manual-duplex record and its hand-off to the document-event dialogs.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/cvcommon.h"
#include "common/duplexdata.h"
#include "common/tests/testsupport.h"
#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "platform/base/memory.h"
#include "platform/base/module.h"
#include "platform/spooler/winspool.h"
#include "platform/testing.h"

using namespace cvtest;

namespace {

// Checks a fixed-layout record describing a manual-duplex prompt, the 32-bit number that stands in
// it for a printer handle, and the call that completes the record and passes it to an events
// module. The fixture installs two sample printers once; each test then opens a printer, loads its
// events module and resolves a recorder export of this type from it. A test hands over a record
// and asks the recorder how many calls arrived and what they carried. The recorder is called once
// before the hand-off, because the tests compare exact counts.
typedef int (*TakeCallsProc)(CVDUPLEXDATA*, BOOL*, HANDLE*);

TEST(DuplexDataTest, RecordLayout) {
  CVDUPLEXDATA d;
  std::memset(&d, 0, sizeof(d));
  // std::u16string::copy writes no terminator, so the strings end properly only because the record
  // was cleared first.
  std::u16string(u"strings").copy(d.szStringModule, 7);
  std::u16string(u"help").copy(d.szHelpFile, 4);
  std::u16string(u"pictures").copy(d.szBitmapModule, 8);
  // The order here is the expected order in memory. Three strings of 256 two-byte units take 1536
  // bytes and ten DWORDs take 40, giving 1576; dwPrinter, the last, sits at 1572. Each field gets
  // its own value, so two swapped fields would show.
  DWORD* words[] = {&d.dwStep1Bitmap, &d.dwStep1String, &d.dwStep2Bitmap, &d.dwStep2String, &d.dwStep3Bitmap,
                    &d.dwStep3String, &d.dwRequested,   &d.dwModal,       &d.dwIntroChoice, &d.dwPrinter};
  for (DWORD i = 0; i < 10; i++) *words[i] = 0x100 + i;
  ASSERT_EQ(sizeof(d), 1576u);
  EXPECT_EQ(Str(&d, 0, 256), u"strings");
  EXPECT_EQ(Str(&d, 512, 256), u"help");
  EXPECT_EQ(Str(&d, 1024, 256), u"pictures");
  for (DWORD i = 0; i < 10; i++) EXPECT_EQ(Dw(&d, 1536 + 4 * i), 0x100 + i);
}

TEST(DuplexDataTest, PrinterValueStandsForTheHandle) {
  // Wider than 32 bits on purpose: cutting it to a DWORD would leave 0x12345678 and lose the
  // 0x7F00 above it, so the way back needs a lookup.
  HANDLE printer = reinterpret_cast<HANDLE>(0x7F0012345678);
  DWORD value = DwPrinterToDuplexData(printer);
  ASSERT_NE(value, 0u);
  EXPECT_EQ(DwPrinterToDuplexData(printer), value);
  EXPECT_EQ(HPrinterFromDuplexData(value), printer);
  EXPECT_EQ(DwPrinterToDuplexData(nullptr), 0u);
  EXPECT_EQ(HPrinterFromDuplexData(0), nullptr);
  EXPECT_EQ(HPrinterFromDuplexData(0x12345679), nullptr);
  EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(value))));
}

class DuplexHandOffTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SamplePrinter setup;
    setup.folder = "duplex";
    setup.componentValues = {{u"Component_F_E", u"cvxtest_events.dll"}};
    setup.modules = {"cvxtest_events", "cvxtest_commonver", "cvxstrings"};
    printer_ = InstallSamplePrinter(setup);
    // The same without the help component among the driver's files.
    setup.folder = "duplex-nohelp";
    // The setup is reused, so the second printer differs from the first only in its folder and in
    // this value, which names a file that is not in the module list.
    setup.componentValues.push_back({u"Component_R_D", u"cvxnohelp.dll"});
    noHelp_ = InstallSamplePrinter(setup);
  }
  static void TearDownTestSuite() { cvx::testing::SetSystemRoot(TempRoot()); }
  // Both printers have the same name, so the system root chosen here decides which one
  // OpenPrinterW finds; it has to be set first.
  void SetUp() override {
    ASSERT_EQ(printer_.error, "");
    cvx::testing::SetSystemRoot(printer_.root);
    std::u16string name = u"CVX Office";
    ASSERT_TRUE(OpenPrinterW(name.data(), &h_, nullptr));
    events_ = HLoadEventsModule(h_);
    ASSERT_NE(events_, nullptr);
    take_ = reinterpret_cast<TakeCallsProc>(GetProcAddress(events_, "CvxTestTakeDuplexCalls"));
    ASSERT_NE(take_, nullptr);
    take_(nullptr, nullptr, nullptr);
  }
  // GoogleTest runs TearDown even after a failed ASSERT in SetUp, so either handle may still be
  // null here.
  void TearDown() override {
    if (events_ != nullptr) FreeLibrary(events_);
    if (h_ != nullptr) ClosePrinter(h_);
    cvx::testing::SetSystemRoot(TempRoot());
  }
  // All six ids are nonzero, since a single zero id stops the dialog. The module names and
  // dwPrinter stay empty for the hand-off to fill in.
  static CVDUPLEXDATA Record() {
    CVDUPLEXDATA d;
    std::memset(&d, 0, sizeof(d));
    d.dwStep1Bitmap = 201;
    d.dwStep1String = 301;
    d.dwStep2Bitmap = 202;
    d.dwStep2String = 302;
    d.dwStep3Bitmap = 203;
    d.dwStep3String = 303;
    d.dwRequested = 1;
    d.dwModal = 1;
    std::u16string(u"C:\\Help\\cvxhelp.chm").copy(d.szHelpFile, 19);
    return d;
  }

  static inline InstalledPrinter printer_;
  static inline InstalledPrinter noHelp_;
  HANDLE h_ = nullptr;
  HMODULE events_ = nullptr;
  TakeCallsProc take_ = nullptr;
};

TEST_F(DuplexHandOffTest, TheCompletedRecordReachesTheDialog) {
  cvx::testing::SetUiLanguage(0x040C);
  // The language set above must be in force during this call, because it picks the help file:
  // 0x040C is French and gives the "FR" in the name checked below.
  CCVCommon::VShowManualDuplexDialog(h_, Record(), events_, FALSE);
  cvx::testing::ResetBase();
  CVDUPLEXDATA got;
  // Starts as TRUE so that the FALSE expected below proves the recorder wrote it.
  BOOL async = TRUE;
  HANDLE value = nullptr;
  ASSERT_EQ(take_(&got, &async, &value), 1);
  LPWSTR dir = nullptr;
  ASSERT_TRUE(CCVCommon::BGetDriverFilePath(h_, &dir, nullptr));
  std::u16string driverDir = dir;
  LocalFree(dir);
  EXPECT_EQ(std::u16string(got.szStringModule), driverDir + u"\\cvxstrings.dll");  // as the INI names them
  EXPECT_EQ(std::u16string(got.szBitmapModule), driverDir + u"\\cvxuires.dll");
  // The localized help in the user's language, in the temp folder.
  WCHAR temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  EXPECT_EQ(std::u16string(got.szHelpFile), std::u16string(temp) + u"cvxFRrin.CHM::/cvxhelp.txt");
  EXPECT_EQ(got.dwStep3String, 303u);
  EXPECT_EQ(got.dwModal, 1u);
  EXPECT_EQ(HPrinterFromDuplexData(got.dwPrinter), h_);
  EXPECT_FALSE(async);
  EXPECT_EQ(value, events_);
}

TEST_F(DuplexHandOffTest, WithoutTheHelpComponentTheRecordsHelpPathStays) {
  ASSERT_EQ(noHelp_.error, "");
  // SetUp has already opened the other printer. Switching the root makes the same name open the
  // one without help, and the recorder must then come from the module loaded for it.
  cvx::testing::SetSystemRoot(noHelp_.root);
  std::u16string name = u"CVX Office";
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
  HMODULE events = HLoadEventsModule(h);
  ASSERT_NE(events, nullptr);
  auto take = reinterpret_cast<TakeCallsProc>(GetProcAddress(events, "CvxTestTakeDuplexCalls"));
  ASSERT_NE(take, nullptr);
  take(nullptr, nullptr, nullptr);
  CCVCommon::VShowManualDuplexDialog(h, Record(), events, FALSE);
  CVDUPLEXDATA got;
  ASSERT_EQ(take(&got, nullptr, nullptr), 1);
  EXPECT_EQ(std::u16string(got.szHelpFile), u"C:\\Help\\cvxhelp.chm");
  FreeLibrary(events);
  ClosePrinter(h);
}

TEST_F(DuplexHandOffTest, AMissingIdShowsNothing) {
  CVDUPLEXDATA d = Record();
  d.dwStep3String = 0;
  CCVCommon::VShowManualDuplexDialog(h_, d, events_, FALSE);
  EXPECT_EQ(take_(nullptr, nullptr, nullptr), 0);
  // The ids of a defaulted private part are all zero: no dialog either.
  CVDUPLEXDATA empty = {};
  // With the request flag set, the zero ids are what keeps the dialog away, not a missing request.
  empty.dwRequested = 1;
  CCVCommon::VShowManualDuplexDialog(h_, empty, events_, FALSE);
  EXPECT_EQ(take_(nullptr, nullptr, nullptr), 0);
}

TEST_F(DuplexHandOffTest, AModuleWithoutTheExportShowsNothing) {
  std::u16string path = cvx::base::Utf8ToWide(BuildLibDir() + "/cvxtest_commonver.so");
  HMODULE other = LoadLibraryW(path.c_str());
  ASSERT_NE(other, nullptr);
  CCVCommon::VShowManualDuplexDialog(h_, Record(), other, TRUE);
  CCVCommon::VShowManualDuplexDialog(h_, Record(), nullptr, TRUE);
  FreeLibrary(other);
  EXPECT_EQ(take_(nullptr, nullptr, nullptr), 0);
}

}  // namespace
