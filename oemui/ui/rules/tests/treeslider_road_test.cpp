// The drying time, ink volume and borderless overspray chosen as a person
// chooses them: the
// option tree's "Change" button of the printer's sheet opens the slider,
// a stop is picked and OK (or Cancel) pressed, the sheet's OK keeps the
// settings as the printer's defaults, and the next job's header tells the
// printer. The paper type's rules with them: picking transparencies gives
// a drying time, picking glossy photo paper turns photo-paper printing on;
// what the person then sets in the tree stays when the sheet is opened
// again on the page that chooses the paper type.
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

constexpr int kPaperType = 435, kSliderTrack = 731;

struct SliderPrinter {
  const char* name;
  const char* model;
  const char16_t* page;  // the page with the paper type list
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

  // The sheet opened on the printer's defaults, the paper type page shown
  // and `onPage` run on it, then `onTree` on the option tree; OK keeps the
  // result as the printer's defaults.
  void Sheet(const std::function<void(HWND page)>& onPage, const std::function<void(HWND tree)>& onTree) {
    cvx::testing::PushModalScript([&](HWND sheet) {
      ASSERT_TRUE(cvx::testing::SelectSheetPage(sheet, std::u16string(GetParam().page)));
      if (onPage) onPage((HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
      if (onTree) {
        ASSERT_TRUE(cvx::testing::SelectSheetPage(sheet, std::u16string(u"Advanced")));
        onTree((HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
      }
      cvx::testing::ClearModalScripts();
      cvx::testing::PressSheetButton(sheet, PSBTN_OK);
    });
    std::vector<BYTE> out;
    ASSERT_EQ(cvxtest::PromptPreferences(printer_, cvx::base::Utf8ToWide(GetParam().name), {}, &out), IDOK);
    ASSERT_TRUE(cvxtest::SetDefaultDevmode(printer_, out));
  }

  // What the option tree shows for the item.
  static std::u16string Shown(HWND page, const std::u16string& item) {
    for (const cvx::testing::OptItemRow& row : cvx::testing::OptItemRows(page))
      if (row.name == item) return row.value;
    return u"(not shown)";
  }

  // On the sheet's option tree, the item's change button pushed; the
  // slider moved to `stop` (1 the first option) and closed with `button`;
  // the sheet's OK keeps what it gives back as the printer's defaults.
  // The slider's end labels, or nothing when it did not open; *before and
  // *after get what the tree showed for the item before and after.
  std::vector<std::u16string> Slide(const std::u16string& item, int stop, int button,
                                    std::u16string* before = nullptr, std::u16string* after = nullptr) {
    std::vector<std::u16string> labels;
    cvx::testing::PushModalScript([&](HWND sheet) {
      EXPECT_TRUE(cvx::testing::SelectSheetPage(sheet, std::u16string(u"Advanced")));
      HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
      if (before != nullptr) *before = Shown(page, item);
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
      if (after != nullptr) *after = Shown(page, item);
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
// keeps the option, OK prints the stop chosen. The tree's item reads as the
// value it prints with (not as its button, "Change"), at once and when the
// sheet is opened again.
TEST_P(TreeSliderRoad, TheStopChosenIsPrinted) {
  auto header = Printed();
  EXPECT_EQ(header["DRYTIME"], "0");
  EXPECT_EQ(header["INKVOLUME"], "NORMAL");
  EXPECT_EQ(header["OVERSPRAY"], "NORMAL");

  std::u16string before, after;
  EXPECT_EQ(Slide(u"Drying Time", 1, IDCANCEL, &before, &after), (std::vector<std::u16string>{u"-15 s", u"30 s"}));
  EXPECT_EQ(before, u"0 s");
  EXPECT_EQ(after, u"0 s");
  EXPECT_EQ(Printed()["DRYTIME"], "0");

  struct Case {
    const char16_t* item;
    int stop;
    std::vector<std::u16string> ends;
    const char16_t* shownBefore;
    const char16_t* shownAfter;
  };
  const Case cases[] = {
      {u"Drying Time", 7, {u"-15 s", u"30 s"}, u"0 s", u"15 s"},
      {u"Ink Volume", 5, {u"Heavier", u"Lighter"}, u"Normal", u"Lighter"},
      {u"Borderless Overspray", 4, {u"Least", u"More"}, u"Normal", u"More"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(cvx::base::WideToUtf8(c.item));
    EXPECT_EQ(Slide(c.item, c.stop, IDOK, &before, &after), c.ends);
    EXPECT_EQ(before, c.shownBefore);
    EXPECT_EQ(after, c.shownAfter);
  }
  header = Printed();
  EXPECT_EQ(header["DRYTIME"], "15");
  EXPECT_EQ(header["INKVOLUME"], "LIGHTER");
  EXPECT_EQ(header["OVERSPRAY"], "MORE");
  // kept: the next sheet shows them
  Slide(u"Drying Time", 7, IDCANCEL, &before);
  EXPECT_EQ(before, u"15 s");
}

INSTANTIATE_TEST_SUITE_P(SamplePrinters, TreeSliderRoad,
                         ::testing::Values(SliderPrinter{"CVX Raster", "raster", u"Features"},
                                           SliderPrinter{"CVX Office", "office", u"Features"},
                                           SliderPrinter{"CVX Workgroup", "workgroup", u"Paper/Quality"},
                                           SliderPrinter{"CVX Wide Format", "wideformat", u"Features"}),
                         [](const auto& info) { return std::string(info.param.model); });

// The paper type's rules, on a printer whose paper types are chosen on the
// Features page and on one that chooses them on the Paper/Quality page.
using PaperTypeRoad = TreeSliderRoad;

// The drying time's slider runs from -15 s (stop 1) to 30 s (stop 10) in
// steps of 5 s; the transparencies' rule chooses 10 s.
TEST_P(PaperTypeRoad, TheDryingTimeSetForTransparenciesIsKept) {
  struct Case {
    int stop;  // 0: the person sets none
    const char* printed;
  };
  for (const Case& c : {Case{0, "10"}, Case{8, "20"}, Case{2, "-10"}}) {
    SCOPED_TRACE(c.stop);
    Sheet([](HWND page) { EXPECT_TRUE(cvx::testing::SetDialogControl(page, kPaperType, u"Transparency Film")); },
          [&](HWND tree) {
            if (c.stop == 0) return;
            cvx::testing::PushModalScript([&](HWND slider) {
              EXPECT_TRUE(cvx::testing::SetDialogControl(slider, kSliderTrack, cvx::base::Utf8ToWide(std::to_string(c.stop))));
              EXPECT_TRUE(cvx::testing::ClickWindow(GetDlgItem(slider, IDOK)));
            });
            EXPECT_TRUE(cvx::testing::PushOptItemButton(tree, u"Drying Time"));
          });
    EXPECT_EQ(Printed()["DRYTIME"], c.printed) << "as chosen";
    Sheet(nullptr, nullptr);
    EXPECT_EQ(Printed()["DRYTIME"], c.printed) << "after the sheet was opened again";
  }
}

// Glossy photo paper turns ChromaLayer photo-paper printing on; the person
// may print on it at 2400 x 1200 dpi instead.
TEST_P(PaperTypeRoad, PhotoPaperPrintingTurnedOffOnGlossyIsKept) {
  Sheet([](HWND page) { EXPECT_TRUE(cvx::testing::SetDialogControl(page, kPaperType, u"Photo Paper, Glossy")); },
        [](HWND tree) { EXPECT_TRUE(cvx::testing::ChooseOptItem(tree, u"Photo Paper Printing", u"2400 x 1200 dpi")); });
  EXPECT_EQ(Printed()["PHOTOPAPER"], "2400X1200") << "as chosen";
  Sheet(nullptr, nullptr);
  EXPECT_EQ(Printed()["PHOTOPAPER"], "2400X1200") << "after the sheet was opened again";
  // picking the paper type again is picking its rule's choice again
  Sheet([](HWND page) {
    EXPECT_TRUE(cvx::testing::SetDialogControl(page, kPaperType, u"Plain Paper"));
    EXPECT_TRUE(cvx::testing::SetDialogControl(page, kPaperType, u"Photo Paper, Glossy"));
  }, nullptr);
  EXPECT_EQ(Printed()["PHOTOPAPER"], "CHROMALAYER");
}

INSTANTIATE_TEST_SUITE_P(SamplePrinters, PaperTypeRoad,
                         ::testing::Values(SliderPrinter{"CVX Office", "office", u"Features"},
                                           SliderPrinter{"CVX Workgroup", "workgroup", u"Paper/Quality"}),
                         [](const auto& info) { return std::string(info.param.model); });

}  // namespace
