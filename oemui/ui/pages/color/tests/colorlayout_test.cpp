// The Color page's re-flow rules on the page's own templates, with a sheet
// of driver items standing in for the printer: where the sepia box goes by
// the grayscale feature's options, and the simplified page's colour-management
// column with the gaps of the user's language.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/tests/testsupport.h"
#include "oemui/ui/pages/color/colortab.h"
#include "oemui/ui/rules/tests/rules_sheet.h"
#include "platform/testing.h"
#include "platform/windows.h"

namespace {

using rulestest::FeatureSpec;
using rulestest::Option;
using rulestest::RulesSheet;

INT_PTR CALLBACK QuietProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

std::vector<Option> Keywords(std::vector<std::u16string> keywords) {
  std::vector<Option> out;
  for (auto& k : keywords) out.push_back({k, u""});
  return out;
}

class ColorLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string lib = cvtest::BuildLibDir() + "/cvxui.so";
    std::u16string wide(lib.begin(), lib.end());
    module_ = LoadLibraryExW(wide.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module_, nullptr);
  }
  void TearDown() override {
    if (dialog_ != nullptr) DestroyWindow(dialog_);
    if (parent_ != nullptr) DestroyWindow(parent_);
    if (module_ != nullptr) FreeLibrary(module_);
    cvx::testing::SetUiLanguage(0x0409);
  }
  // The page object over the sheet, its template made and measured.
  void Open(RulesSheet& sheet, int templateId) {
    if (parent_ == nullptr)
      parent_ = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPEDWINDOW, 0, 0, 900, 700, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent_, nullptr);
    dialog_ = CreateDialogParamW(module_, MAKEINTRESOURCEW(templateId), parent_, QuietProc, 0);
    ASSERT_NE(dialog_, nullptr);
    page_.m_Params.apv[0] = &page_;
    page_.m_Params.apv[1] = &sheet.context;
    page_.VCacheControlHandles(dialog_);
    page_.VSaveControlRects(dialog_);
  }
  RECT Now(int id) {
    RECT rc{};
    int cx = 0, cy = 0;
    CCVUIBase::VGetChildRect(dialog_, GetDlgItem(dialog_, id), &rc, &cx, &cy);
    return rc;
  }

  HMODULE module_ = nullptr;
  HWND parent_ = nullptr;
  HWND dialog_ = nullptr;
  CCVColorTab page_;
};

// Without HueGuard the sepia box follows the grayscale modes: 30 pixels
// below the grayscale box with four options, 13 with three, at the box's own
// top otherwise; with HueGuard and grayscale it stays.
TEST_F(ColorLayoutTest, SepiaFollowsTheGrayscaleOptions) {
  struct Case {
    std::vector<std::u16string> gray;
    bool hueGuard;
    int below;  // pixels below the grayscale box's bottom; -1 at its top; -2 unmoved
  };
  const Case cases[] = {
      {{u"FALSE", u"HighQuality", u"BlackOnly", u"PhotoCopy"}, false, 30},
      {{u"FALSE", u"HighQuality", u"BlackOnly"}, false, 13},
      {{u"FALSE", u"TRUE"}, false, -1},
      {{u"FALSE", u"HighQuality", u"BlackOnly", u"PhotoCopy"}, true, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gray.size() * 10 + c.hueGuard);
    std::vector<FeatureSpec> features = {{"CVPrintInGrayScale", Keywords(c.gray)}};
    if (c.hueGuard) features.push_back({"CVHueGuard", Keywords({u"Automatic", u"Manual"})});
    RulesSheet sheet(features);
    Open(sheet, IDD_DLG_COLORPAGE);
    const RECT gray = Now(IDC_CHK_GRAYSCALE), sepia = Now(IDC_CHK_PRINTINSEPIA);
    page_.VLayoutSepia(&page_.m_Params);
    const RECT moved = Now(IDC_CHK_PRINTINSEPIA);
    EXPECT_EQ(moved.left, sepia.left);
    EXPECT_EQ(moved.bottom - moved.top, sepia.bottom - sepia.top);
    if (c.below >= 0) EXPECT_EQ(moved.top, gray.bottom + c.below);
    else if (c.below == -1) EXPECT_EQ(moved.top, gray.top);
    else EXPECT_EQ(moved.top, sepia.top);
    DestroyWindow(dialog_);
    dialog_ = nullptr;
  }
}

// The simplified page's colour-management column: its rows 24 pixels apart,
// 20 under a Japanese user interface.
TEST_F(ColorLayoutTest, SimplifiedColumnStepsByLanguage) {
  for (LANGID lang : {LANGID(0x0409), LANGID(0x0411)}) {
    SCOPED_TRACE(lang);
    cvx::testing::SetUiLanguage(lang);
    RulesSheet sheet({{"CVPrintInGrayScale", Keywords({u"FALSE", u"TRUE"})},
                      {"CVPrintInSepia", Keywords({u"Off", u"On"})},
                      {"CVIntent", Keywords({u"PERCEPTUAL"})}});
    Open(sheet, IDD_DLG_COLORPAGE_SUI);
    page_.VLayoutSimplifiedPage(&page_.m_Params);
    const int step = lang == 0x0411 ? 20 : 24;
    EXPECT_EQ(Now(IDC_RB_APPLN_MANAGED_SUI).top - Now(IDC_STA_COLOR_MANAGEMENT).top, step);
    EXPECT_EQ(Now(IDC_RB_PRINTER_MANAGED).top - Now(IDC_RB_APPLN_MANAGED_SUI).top, step);
    EXPECT_EQ(Now(IDC_STA_PROFILE).top - Now(IDC_RB_PRINTER_MANAGED).top, step);
    DestroyWindow(dialog_);
    dialog_ = nullptr;
  }
}

}  // namespace
