// The waiting manual-duplex instructions of escape 3882: at the start of the
// second pass the render plug-in shows them through the installed
// document-event dialog module, on the printing thread before system version
// 6 and through the print-UI host from it on, and goes on once the user has.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/tests/testsupport.h"
#include "commonrenderextn/frontend/oempdev.h"
#include "commonrenderextn/frontend/tests/fakecore.h"
#include "platform/base/module.h"
#include "platform/spooler/winspool.h"
#include "platform/testing.h"
#include "platform/user/winuser.h"

using namespace fetest;

namespace duplexdialogtest {

class PassDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    cvtest::SamplePrinter setup;
    setup.folder = "passdialog";
    setup.modules = {"cvxrender", "cvxevents", "cvxstrings", "cvxuires"};
    printer_ = cvtest::InstallSamplePrinter(setup);
  }
  void SetUp() override {
    ASSERT_EQ(printer_.error, "");
    cvx::testing::SetSystemRoot(printer_.root);
    std::u16string name = u"CVX Office";
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
    LPWSTR dir = nullptr;
    ASSERT_TRUE(CCVCommon::BGetDriverFilePath(printer, &dir, nullptr));
    eventsPath = std::u16string(dir) + u"\\cvxevents.dll";
    LocalFree(dir);
    // The (picture, text) pairs of the three steps, the same for every
    // layout of the paper path.
    PRIVATEDEVMODE& pdm = dev.Private();
    const DWORD steps[3][2] = {{310, 3180}, {320, 3184}, {330, 3188}};
    for (int s = 0; s < 3; ++s) {
      for (int k = 0; k < 4; ++k) {
        pdm.adwManualDuplexTable[s][2 * k] = steps[s][0];
        pdm.adwManualDuplexTable[s][2 * k + 1] = steps[s][1];
      }
    }
    dev.devobj.hPrinter = printer;
    dev.Pack();
    ASSERT_EQ(plugin.Enable(dev), S_OK);
    escape = HookTable(plugin.obj).Get<PFN_DrvEscape>(INDEX_DrvEscape);
    ASSERT_NE(escape, nullptr);
    static_cast<COemPdev*>(dev.devobj.pdevOEM)->PState()->bModalDuplexDialog = TRUE;
  }
  void TearDown() override {
    if (dev.devobj.pdevOEM) plugin.Disable(dev);
    if (printer) ClosePrinter(printer);
    cvx::testing::ResetAsyncUI();
    cvx::testing::ClearModalScripts();
    cvx::testing::ResetBase();
  }
  // The pass record that starts the second pass.
  ULONG SecondPass() {
    std::vector<BYTE> in(56, 0);
    in[40] = 1;
    return escape(&dev.surface, 3882, ULONG(in.size()), in.data(), 0, nullptr);
  }

  static inline cvtest::InstalledPrinter printer_;
  HANDLE printer = nullptr;
  std::u16string eventsPath;
  Plugin plugin;
  FakeDevice dev{kLetter, 600};
  PFN_DrvEscape escape = nullptr;
};

TEST_F(PassDialogTest, TheSecondPassWaitsForTheInstructions) {
  for (DWORD major : {5u, 6u}) {
    SCOPED_TRACE(major);
    cvx::testing::SetOsVersion(major, 1, 7601);
    cvx::testing::UseManualSleepClock(major >= 6);
    std::u16string button, step1;
    bool closed = false;
    cvx::testing::PushModalScript([&](HWND dlg) {
      WCHAR sz[300] = {};
      GetDlgItemTextW(dlg, IDOK, sz, 300);
      button = sz;
      GetDlgItemTextW(dlg, 1002, sz, 300);
      step1 = sz;
      cvx::testing::ClickWindow(GetDlgItem(dlg, IDOK));
      cvx::testing::PumpMessages();
      closed = true;
    });
    ULONG answer = 0;
    std::thread job([&] { answer = SecondPass(); });
    if (major >= 6) {
      // The request's short pause after the reply, and the module's release.
      for (int i = 0; i < 4000 && cvx::testing::ManualSleepClockSleepers() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      cvx::testing::AdvanceSleepClock(50);
    }
    job.join();
    EXPECT_EQ(answer, 1u);
    EXPECT_TRUE(closed);  // the pass went on only after the dialog
    EXPECT_EQ(button, u"C&ontinue");
    EXPECT_EQ(step1, u"Without changing the orientation, remove the paper stack from the Output Bin.  Do not discard "
                     u"blank sheets.");
    auto requests = cvx::testing::TakeAsyncUIRequests();
    if (major >= 6) {
      ASSERT_EQ(requests.size(), 1u);
      EXPECT_EQ(requests[0].entryPoint, u"EvtDlgAsyncUIEntryPointManualDuplexModal");
      // The plug-in's reference stays with the reply handler for 50 seconds.
      EXPECT_NE(GetModuleHandleW(eventsPath.c_str()), nullptr);
      cvx::testing::AdvanceSleepClock(50000);
    } else {
      EXPECT_TRUE(requests.empty());
    }
    bool unloaded = false;
    for (int i = 0; i < 2000 && !(unloaded = GetModuleHandleW(eventsPath.c_str()) == nullptr); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(unloaded);
    cvx::testing::UseManualSleepClock(false);
  }
}

// Cancel on the instructions: the pass record is refused with
// ERROR_CANCELLED, which tells the print processor to end the job with the
// first sides; Continue answers 1.
TEST_F(PassDialogTest, CancelOnTheInstructionsRefusesTheSecondPass) {
  cvx::testing::SetOsVersion(5, 1, 2600);
  for (int press : {IDOK, IDCANCEL}) {
    SCOPED_TRACE(press);
    cvx::testing::PushModalScript([&](HWND dlg) { cvx::testing::ClickWindow(GetDlgItem(dlg, press)); });
    SetLastError(ERROR_SUCCESS);
    const ULONG answer = SecondPass();
    const DWORD error = GetLastError();
    EXPECT_EQ(answer, press == IDOK ? 1u : 0u);
    if (press == IDCANCEL) { EXPECT_EQ(error, DWORD(ERROR_CANCELLED)); }
  }
}

}  // namespace duplexdialogtest
