// The paper type's rules as a person meets them: picking transparencies
// gives a drying time, picking glossy photo paper turns photo-paper
// printing on; a drying time or photo-paper printing the person then sets
// in the option tree is kept when the sheet is opened again on the page
// that chooses the paper type and confirmed, and the next job's header
// carries it.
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

struct PaperTypePrinter {
  const char* name;
  const char* model;
  const char16_t* page;  // the page with the paper type list
};

class PaperTypeRoad : public ::testing::TestWithParam<PaperTypePrinter> {
 protected:
  void SetUp() override {
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "papertyperoad" + std::to_string(++n);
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
  std::map<std::string, std::string> Printed() {
    return cvxtest::PjlSettings(cvxtest::PrintedStream(GetParam().name, {cvxtest::SampleDocument()},
                                                       root_ + "/job" + std::to_string(++jobs_) + ".prn"));
  }

  HANDLE printer_ = nullptr;
  std::string root_;
  int jobs_ = 0;
};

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
                         ::testing::Values(PaperTypePrinter{"CVX Office", "office", u"Features"},
                                           PaperTypePrinter{"CVX Workgroup", "workgroup", u"Paper/Quality"}),
                         [](const auto& info) { return std::string(info.param.model); });

}  // namespace
