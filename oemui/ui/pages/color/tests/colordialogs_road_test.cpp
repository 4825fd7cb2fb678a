// The colour dialogs on the printing preferences' road: opened from the
// Color page of the sample printer's sheet, set as a person would, kept with
// the sheet's OK and printed with the printer's defaults; the job header
// carries the adjustments.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/tests/testsupport.h"
#include "platform/testing.h"
#include "platform/windows.h"
#include "testsupport/pjl.h"
#include "testsupport/print_job.h"
#include "testsupport/sample_printer.h"

namespace {


class ColorDialogRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "colordlgroad" + std::to_string(++n);
    setup.modules = {"unidrvui", "cvxui", "cvxstrings", "cvxuires", "cvxprocessor", "cvxrender"};
    auto installed = cvtest::InstallSamplePrinter(setup);
    ASSERT_EQ(installed.error, "");
    root_ = installed.root;
    printer_ = cvxtest::OpenInstalledPrinter(name_);
    ASSERT_NE(printer_, nullptr);
  }
  void TearDown() override {
    cvx::testing::ClearModalScripts();
    if (printer_ != nullptr) ClosePrinter(printer_);
  }

  // The sheet on its Color page; `act` works there, then OK keeps the
  // sheet's DEVMODE as the printer's defaults.
  void OnColorPage(const std::function<void(HWND page)>& act) {
    cvx::testing::PushModalScript([&](HWND sheet) {
      ASSERT_TRUE(cvx::testing::SelectSheetPage(sheet, std::u16string(u"Color")));
      act((HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
      cvx::testing::PressSheetButton(sheet, PSBTN_OK);
    });
    std::vector<BYTE> out;
    ASSERT_EQ(cvxtest::PromptPreferences(printer_, name_, {}, &out), IDOK);
    EXPECT_TRUE(cvxtest::SetDefaultDevmode(printer_, out));
  }
  // The job header of the sample document printed with the printer's defaults.
  std::map<std::string, std::string> Printed() {
    return cvxtest::PjlSettings(cvxtest::PrintedStream("CVX Office", {cvxtest::SampleDocument()},
                                                       root_ + "/job" + std::to_string(++jobs_) + ".prn"));
  }
  static std::string Picture(const std::string& name) {
    const std::string dir = cvtest::BuildLibDir() + "/../pictures/color";
    std::filesystem::create_directories(dir);
    return dir + "/" + name;
  }

  std::u16string name_ = u"CVX Office";
  HANDLE printer_ = nullptr;
  std::string root_;
  int jobs_ = 0;
};

TEST_F(ColorDialogRoad, AdvancedSettingsFromThePageArePrinted) {
  EXPECT_EQ(Printed()["REDBRIGHTNESS"], "0");
  bool opened = false;
  OnColorPage([&](HWND page) {
    HWND button = GetDlgItem(page, 741);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(IsWindowVisible(button) && IsWindowEnabled(button));
    cvx::testing::PushModalScript([&](HWND dlg) {
      opened = true;
      // the sample's inks range -10..10
      WCHAR sz[16] = {};
      GetWindowTextW(GetDlgItem(dlg, 762), sz, 16);
      EXPECT_EQ(std::u16string(sz), u"10");
      EXPECT_TRUE(cvx::testing::SetDialogControl(dlg, 796, u"-5"));  // cyan
      EXPECT_TRUE(cvx::testing::SetDialogControl(dlg, 797, u"7"));   // magenta
      cvx::testing::SaveWindowPicture(dlg, Picture("advanced_color_from_page.png"));
      cvx::testing::ClickWindow(GetDlgItem(dlg, IDOK));
      cvx::testing::PumpMessages();
    });
    EXPECT_TRUE(cvx::testing::SetDialogControl(page, 741, u""));
  });
  EXPECT_TRUE(opened);
  auto header = Printed();
  EXPECT_EQ(header["REDBRIGHTNESS"], "-5");
  EXPECT_EQ(header["GREENBRIGHTNESS"], "7");
  EXPECT_EQ(header["BLUEBRIGHTNESS"], "0");
}

// The balance dialog of the Color page's Settings... button, its colour
// form and, with Print In Grayscale chosen, its gray form: the steps typed
// and kept with OK are the job header's balance lines; Cancel keeps none.
// (The midtone tint is given, as the tints apply to all zones at first.)
TEST_F(ColorDialogRoad, BalanceSettingsFromThePageArePrinted) {
  struct Case {
    bool grayscale;
    std::vector<std::pair<int, const char16_t*>> steps;
    int button;
    std::map<std::string, std::string> header;
  } cases[] = {
      {false, {{796, u"40"}, {799, u"30"}}, IDCANCEL, {{"REDBRIGHTNESS", "0"}, {"LIGHTNESS", "0"}}},
      {false,
       {{796, u"40"}, {797, u"-20"}, {799, u"30"}},
       IDOK,
       {{"REDBRIGHTNESS", "40"}, {"GREENBRIGHTNESS", "-20"}, {"BLUEBRIGHTNESS", "0"}, {"LIGHTNESS", "30"}}},
      {true,
       {{1061, u"20"}, {811, u"5"}, {799, u"-10"}},
       IDOK,
       {{"RENDERMODE", "GRAYSCALE"}, {"GRAYHIGHLIGHTLEVEL", "20"}, {"GRAYMIDTONEX", "5"}, {"LIGHTNESS", "-10"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.grayscale << " " << c.button);
    bool opened = false;
    OnColorPage([&](HWND page) {
      if (c.grayscale) {
        EXPECT_TRUE(cvx::testing::SetDialogControl(page, 422, u""));
      }
      cvx::testing::PushModalScript([&](HWND dlg) {
        opened = true;
        for (const auto& [id, value] : c.steps) EXPECT_TRUE(cvx::testing::SetDialogControl(dlg, id, value)) << id;
        cvx::testing::ClickWindow(GetDlgItem(dlg, c.button));
        cvx::testing::PumpMessages();
      });
      EXPECT_TRUE(cvx::testing::SetDialogControl(page, 1046, u""));
    });
    EXPECT_TRUE(opened);
    auto header = Printed();
    for (const auto& [name, value] : c.header) EXPECT_EQ(header[name], value) << name;
  }
}

}  // namespace
