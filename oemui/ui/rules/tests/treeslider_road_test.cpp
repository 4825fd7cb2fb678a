// The drying time, ink volume and borderless overspray chosen as a person
// chooses them: the
// option tree's "Change" button of the printer's sheet opens the slider,
// a stop is picked and OK (or Cancel) pressed, the sheet's OK keeps the
// settings as the printer's defaults, and the next job's header tells the
// printer.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/tests/testsupport.h"
#include "platform/base/codepage.h"
#include "platform/testing.h"
#include "platform/windows.h"
#include "testsupport/pjl.h"
#include "testsupport/print_job.h"
#include "testsupport/sample_printer.h"

namespace {

struct SliderPrinter {
  const char* name;
  const char* model;
};

class TreeSliderRoad : public ::testing::TestWithParam<SliderPrinter> {
 protected:
  void SetUp() override {
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "treesliderroad" + std::to_string(++n);
    setup.model = GetParam().model;
    setup.printerName = cvx::base::Utf8ToWide(GetParam().name);
    setup.modules = {"unidrvui", "cvxui", "cvxstrings", "cvxuires", "cvxprocessor", "cvxrender"};
    auto installed = cvtest::InstallSamplePrinter(setup);
    ASSERT_EQ(installed.error, "");
    root_ = installed.root;
    printer_ = cvxtest::OpenInstalledPrinter(setup.printerName);
    ASSERT_NE(printer_, nullptr);
  }
  void TearDown() override {
    cvx::testing::ClearModalScripts();
    if (printer_ != nullptr) ClosePrinter(printer_);
  }

  // On the sheet's option tree, the item's change button pushed; the
  // slider moved to `stop` (1 the first option) and closed with `button`;
  // the sheet's OK keeps what it gives back as the printer's defaults.
  // The slider's end labels, or nothing when it did not open.
  std::vector<std::u16string> Slide(const std::u16string& item, int stop, int button) {
    std::vector<std::u16string> labels;
    cvx::testing::PushModalScript([&](HWND sheet) {
      EXPECT_TRUE(cvx::testing::SelectSheetPage(sheet, std::u16string(u"Advanced")));
      HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
      cvx::testing::PushModalScript([&](HWND dlg) {
        for (int id : {732, 733}) {
          WCHAR sz[64] = {};
          GetWindowTextW(GetDlgItem(dlg, id), sz, 64);
          labels.push_back(sz);
        }
        EXPECT_TRUE(cvx::testing::SetDialogControl(dlg, 731, cvx::base::Utf8ToWide(std::to_string(stop))));
        EXPECT_TRUE(cvx::testing::ClickWindow(GetDlgItem(dlg, button)));
      });
      EXPECT_TRUE(cvx::testing::PushOptItemButton(page, item)) << cvx::base::WideToUtf8(item);
      cvx::testing::ClearModalScripts();
      cvx::testing::PressSheetButton(sheet, PSBTN_OK);
    });
    std::vector<BYTE> out;
    EXPECT_EQ(cvxtest::PromptPreferences(printer_, cvx::base::Utf8ToWide(GetParam().name), {}, &out), IDOK);
    EXPECT_TRUE(cvxtest::SetDefaultDevmode(printer_, out));
    return labels;
  }
  std::map<std::string, std::string> Printed() {
    return cvxtest::PjlSettings(cvxtest::PrintedStream(GetParam().name, {cvxtest::SampleDocument()},
                                                       root_ + "/job" + std::to_string(++jobs_) + ".prn"));
  }

  HANDLE printer_ = nullptr;
  std::string root_;
  int jobs_ = 0;
};

// The stops run from the first option to the last (-15 s .. 30 s of
// drying time, Heavier .. Lighter ink, Least .. More overspray); Cancel
// keeps the option, OK prints the stop chosen.
TEST_P(TreeSliderRoad, TheStopChosenIsPrinted) {
  auto header = Printed();
  EXPECT_EQ(header["DRYTIME"], "0");
  EXPECT_EQ(header["INKVOLUME"], "NORMAL");
  EXPECT_EQ(header["OVERSPRAY"], "NORMAL");

  EXPECT_EQ(Slide(u"Drying Time", 1, IDCANCEL), (std::vector<std::u16string>{u"-15 s", u"30 s"}));
  EXPECT_EQ(Printed()["DRYTIME"], "0");

  Slide(u"Drying Time", 7, IDOK);
  EXPECT_EQ(Slide(u"Ink Volume", 5, IDOK), (std::vector<std::u16string>{u"Heavier", u"Lighter"}));
  EXPECT_EQ(Slide(u"Borderless Overspray", 4, IDOK), (std::vector<std::u16string>{u"Least", u"More"}));
  header = Printed();
  EXPECT_EQ(header["DRYTIME"], "15");
  EXPECT_EQ(header["INKVOLUME"], "LIGHTER");
  EXPECT_EQ(header["OVERSPRAY"], "MORE");
}

INSTANTIATE_TEST_SUITE_P(SamplePrinters, TreeSliderRoad,
                         ::testing::Values(SliderPrinter{"CVX Raster", "raster"}, SliderPrinter{"CVX Office", "office"},
                                           SliderPrinter{"CVX Workgroup", "workgroup"},
                                           SliderPrinter{"CVX Wide Format", "wideformat"}),
                         [](const auto& info) { return std::string(info.param.model); });

}  // namespace
