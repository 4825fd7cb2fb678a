// The Paper/Quality page's paper lists on a document sheet that is not
// simplified, driven as a person drives them: the sample's page exceptions
// in place of the different-paper list, and, on a printer without them, the
// different-paper box opening the covers list.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/tests/testsupport.h"
#include "commonrenderextn/frontend/tests/spooljob.h"
#include "platform/testing.h"
#include "platform/windows.h"
#include "testsupport/sample_printer.h"

namespace {

namespace fs = std::filesystem;

const std::u16string kListsPrinter = u"CVX Office";

std::vector<std::u16string> ListRows(HWND list) {
  std::vector<std::u16string> rows;
  LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; i++) {
    WCHAR sz[256] = {};
    SendMessageW(list, LB_GETTEXT, (WPARAM)i, reinterpret_cast<LPARAM>(sz));
    rows.push_back(sz);
  }
  return rows;
}

class ListsPageTest : public ::testing::Test {
 protected:
  void Install(std::vector<std::string> removed) {
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "pqlists" + std::to_string(++n);
    setup.modules = {"unidrvui", "cvxui", "cvxstrings", "cvxuires", "cvxprocessor"};
    setup.removedFeatures = cvxtest::FullSheetRemovedFeatures();
    for (auto& f : removed) setup.removedFeatures.push_back(f);
    auto installed = cvtest::InstallSamplePrinter(setup);
    ASSERT_EQ(installed.error, "");
    ASSERT_TRUE(cvtest::WriteUserSettingsGuid(kListsPrinter));
    std::u16string name = kListsPrinter;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, &all));
    DWORD zero = 0;
    std::u16string value = u"InstallationComplete";
    SetPrinterDataW(printer_, value.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&zero), sizeof zero);
  }
  void TearDown() override {
    cvx::testing::ClearModalScripts();
    if (printer_ != nullptr) ClosePrinter(printer_);
  }
  // Opens the printing preferences on the Paper/Quality page, lets `act`
  // work on it, writes the sheet's picture and cancels.
  bool OnPage(const std::function<void(HWND)>& act, const std::string& png) {
    bool found = false;
    cvx::testing::PushModalScript([&](HWND sheet) {
      if (cvx::testing::SelectSheetPage(sheet, u"Paper/Quality")) {
        HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
        found = page != nullptr;
        if (page != nullptr) {
          act(page);
          const std::string path = cvtest::BuildLibDir() + "/../pictures/" + png;
          fs::create_directories(fs::path(path).parent_path());
          EXPECT_TRUE(cvx::testing::SaveWindowPicture(sheet, path)) << path;
        }
      }
      cvx::testing::PressSheetButton(sheet, PSBTN_CANCEL);
    });
    std::u16string name = kListsPrinter;
    LONG size = DocumentPropertiesW(nullptr, printer_, name.data(), nullptr, nullptr, 0);
    std::vector<BYTE> out(size > 0 ? (size_t)size : 1);
    DocumentPropertiesW(nullptr, printer_, name.data(), reinterpret_cast<DEVMODEW*>(out.data()), nullptr,
                        DM_IN_PROMPT | DM_OUT_BUFFER);
    return found;
  }

  HANDLE printer_ = nullptr;
};

// The sample has page exceptions: their list and settings button take the
// place of the different-paper box and list.
TEST_F(ListsPageTest, SamplePageShowsItsPageExceptions) {
  Install({});
  bool exceptionsShown = false, differentPaperShown = true;
  std::vector<std::u16string> rows;
  ASSERT_TRUE(OnPage(
      [&](HWND page) {
        exceptionsShown = IsWindowVisible(GetDlgItem(page, 436)) && IsWindowVisible(GetDlgItem(page, 493));
        differentPaperShown = IsWindowVisible(GetDlgItem(page, 430)) || IsWindowVisible(GetDlgItem(page, 427));
        rows = ListRows(GetDlgItem(page, 436));
      },
      "cvxui_paperquality_page_exceptions.png"));
  EXPECT_TRUE(exceptionsShown);
  EXPECT_FALSE(differentPaperShown);
  EXPECT_EQ(rows, (std::vector<std::u16string>{u"Supported"}));  // the sample's one option
}

// Without page exceptions, checking "Use Different Paper" fills the covers
// list with the printer's cover entries.
TEST_F(ListsPageTest, DifferentPaperOpensTheCoversList) {
  Install({"CVPageExceptions"});
  std::vector<std::u16string> before, after;
  bool enabled = false;
  ASSERT_TRUE(OnPage(
      [&](HWND page) {
        before = ListRows(GetDlgItem(page, 427));
        EXPECT_TRUE(cvx::testing::SetDialogControl(page, 430, u"1"));
        after = ListRows(GetDlgItem(page, 427));
        enabled = IsWindowEnabled(GetDlgItem(page, 427)) != FALSE;
      },
      "cvxui_paperquality_page_covers.png"));
  EXPECT_TRUE(before.empty());
  EXPECT_TRUE(enabled);
  EXPECT_EQ(after, (std::vector<std::u16string>{u"None", u"Front Cover from Feeder", u"Back Cover from Feeder",
                                                u"Front Cover", u"Back Cover"}));
}

}  // namespace
