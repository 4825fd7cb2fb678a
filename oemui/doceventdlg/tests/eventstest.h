// The document-event dialog module on an installed sample printer, for the
// tests: the built cvxevents with the string and UI-resource modules, and a
// stand-in preview viewer, in the driver directory.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "common/cvcommon.h"
#include "common/duplexdata.h"
#include "common/jobstoragedata.h"
#include "common/tests/testsupport.h"
#include "common/warningdata.h"
#include "platform/base/codepage.h"
#include "platform/base/memory.h"
#include "platform/base/module.h"
#include "platform/spooler/winspool.h"
#include "platform/testing.h"
#include "platform/user/winuser.h"

namespace eventstest {

class EventsTest : public ::testing::Test {
 protected:
  // Installed once for all the suites of the program.
  static void SetUpTestSuite() {
    if (!printer_.root.empty()) return;
    cvtest::SamplePrinter setup;
    setup.folder = "doceventdlg";
    setup.modules = {"cvxevents", "cvxstrings", "cvxuires", "doceventdlg-doubles/cvxpreview"};
    printer_ = cvtest::InstallSamplePrinter(setup);
  }
  static void TearDownTestSuite() { cvx::testing::SetSystemRoot(cvtest::TempRoot()); }

  void SetUp() override {
    ASSERT_EQ(printer_.error, "");
    cvx::testing::SetSystemRoot(printer_.root);
    cvx::testing::ResetBase();
    cvx::testing::ResetUser();
    cvx::testing::ResetShell();
    cvx::testing::ResetAsyncUI();
    std::u16string name = u"CVX Office";
    ASSERT_TRUE(OpenPrinterW(name.data(), &h_, nullptr));
    LPWSTR dir = nullptr;
    ASSERT_TRUE(CCVCommon::BGetDriverFilePath(h_, &dir, nullptr));
    driverDir_ = dir;
    LocalFree(dir);
    eventsPath_ = driverDir_ + u"\\cvxevents.dll";
    events_ = LoadLibraryW(eventsPath_.c_str());
    ASSERT_NE(events_, nullptr) << cvx::base::LastModuleError();
  }
  void TearDown() override {
    cvx::testing::ResetAsyncUI();
    if (events_ != nullptr) FreeLibrary(events_);
    // Every dialog thread holds the module until it has ended: none is left
    // behind.
    EXPECT_TRUE(Unloaded(eventsPath_));
    if (h_ != nullptr) ClosePrinter(h_);
    cvx::testing::ClearModalScripts();
    cvx::testing::ResetBase();
  }

  template <typename F>
  F Export(const char* name) {
    return reinterpret_cast<F>(GetProcAddress(events_, name));
  }

  // Waits (host time, bounded, whatever Sleep's clock) until the module has
  // been unloaded.
  static bool Unloaded(const std::u16string& path) {
    for (int i = 0; i < 2000; ++i) {
      if (GetModuleHandleW(path.c_str()) == nullptr) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  std::u16string Strings() const { return driverDir_ + u"\\cvxstrings.dll"; }
  std::u16string Pictures() const { return driverDir_ + u"\\cvxuires.dll"; }

  static inline cvtest::InstalledPrinter printer_;
  HANDLE h_ = nullptr;
  HMODULE events_ = nullptr;
  std::u16string driverDir_, eventsPath_;
};

inline std::u16string Text(HWND dlg, int id) {
  WCHAR sz[1100] = {};
  HWND hwnd = id == 0 ? dlg : GetDlgItem(dlg, id);
  if (hwnd != nullptr) GetWindowTextW(hwnd, sz, 1100);
  return sz;
}

inline void Put(WCHAR* field, size_t cch, const std::u16string& s) {
  std::memset(field, 0, cch * sizeof(WCHAR));
  s.copy(field, cch - 1);
}

}  // namespace eventstest
