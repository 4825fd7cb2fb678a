// The image enhancement dialog driven as a person would: the adjustments
// shown from the options, radios clicked, an Automatic box cleared, a
// slider moved, and what OK and Cancel leave in the options.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/tests/testsupport.h"
#include "oemui/ui/core/propertypage.h"
#include "oemui/ui/pages/paperquality/imageenhancedlg.h"
#include "oemui/ui/rules/tests/rules_sheet.h"
#include "platform/base/codepage.h"
#include "platform/testing.h"

namespace {

using rulestest::RulesSheet;

std::vector<rulestest::Option> IeLevels() {
  return {{u"Off", u"Automatic"}, {u"On", u"On"}, {u"Low", u"Low"}, {u"Medium", u"Medium"}, {u"High", u"High"}};
}

struct IeSeen {
  std::u16string caption, redEyeGroup;
  bool redEyeOff = false, edgeOn = false, contrastAuto = false, contrastSlider = true, sharpnessAuto = true;
  LRESULT sharpnessPos = -1;
};

class ImageEnhancementDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string lib = cvtest::BuildLibDir() + "/cvxui.so";
    module_ = LoadLibraryExW(cvx::base::Utf8ToWide(lib).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module_, nullptr);
  }
  void TearDown() override {
    cvx::testing::ClearModalScripts();
    sheet_.reset();
    if (module_ != nullptr) FreeLibrary(module_);
  }
  // Red-eye off, contrast automatic, sharpness "Medium", edge sharpening on,
  // fill-flash and smoothing automatic; the selections taken over.
  void MakeSheet(bool business = false) {
    std::vector<rulestest::FeatureSpec> features = {
        {"CVRedEyeReduction", rulestest::Options({u"Off", u"On"}), 0, 0},
        {"CVEdgeBoost", rulestest::Options({u"Off", u"On"}), 0, 1},
        {"CVContrast", IeLevels(), 0, 0},
        {"CVShadowLift", IeLevels(), 0, 0},
        {"CVSharpness", IeLevels(), 0, 3},
        {"CVSmoothing", IeLevels(), 0, 0}};
    if (business) features.push_back({"CVLumagraph", rulestest::Options({u"CVBusinessPrinting"}), 0, 0});
    sheet_ = std::make_unique<RulesSheet>(features);
    sheet_->Param()->hModule = module_;
    sheet_->context.VCacheOptionSelections();
    params_ = CVPAGEPARAMS{};
    params_.apv[0] = &dlg_;  // the calling page
    params_.apv[1] = &sheet_->context;
  }
  INT_PTR Open(IeSeen* seen, std::function<void(HWND)> act, const std::string& png = "") {
    cvx::testing::PushModalScript([=](HWND dlg) {
      WCHAR sz[256] = {};
      GetWindowTextW(dlg, sz, 256);
      seen->caption = sz;
      GetWindowTextW(GetDlgItem(dlg, IDC_RED_EYE), sz, 256);
      seen->redEyeGroup = sz;
      auto checked = [&](int id) { return SendMessageW(GetDlgItem(dlg, id), BM_GETCHECK, 0, 0) == BST_CHECKED; };
      seen->redEyeOff = checked(IDC_OFFREDEYE);
      seen->edgeOn = checked(IDC_EDGEBOOST_ON);
      seen->contrastAuto = checked(IDC_CONTRAST_AUTO);
      seen->contrastSlider = IsWindowEnabled(GetDlgItem(dlg, IDC_SLIDER_CONTRAST));
      seen->sharpnessAuto = checked(IDC_SHARPNESS_AUTO);
      seen->sharpnessPos = SendMessageW(GetDlgItem(dlg, IDC_SLIDER_SHARPNESS), TBM_GETPOS, 0, 0);
      if (!png.empty()) {
        std::filesystem::create_directories(std::filesystem::path(png).parent_path());
        EXPECT_TRUE(cvx::testing::SaveWindowPicture(dlg, png)) << png;
      }
      act(dlg);
    });
    return dlg_.IShowModal(nullptr, module_, &params_);
  }
  static void Set(HWND dlg, int id, const std::u16string& value) {
    EXPECT_TRUE(cvx::testing::SetDialogControl(dlg, id, value)) << id;
  }
  std::u16string Current(LPCWSTR feature) { return sheet_->context.SCurrentOption(feature); }

  HMODULE module_ = nullptr;
  std::unique_ptr<RulesSheet> sheet_;
  CCVImageEnhancementDlg dlg_;
  CVPAGEPARAMS params_{};
};

// The dialog opens on the options; red-eye turned on, contrast's Automatic
// cleared without moving its slider (its first level), sharpness moved to
// the top, OK: the options, the cached red-eye choice and the modified mark.
TEST_F(ImageEnhancementDialogTest, AdjustmentsChosenAreWrittenOnOK) {
  MakeSheet();
  IeSeen seen;
  const INT_PTR rc = Open(&seen, [](HWND dlg) {
    Set(dlg, IDC_ONREDEYE, u"");
    Set(dlg, IDC_CONTRAST_AUTO, u"0");
    Set(dlg, IDC_SLIDER_SHARPNESS, u"4");
    EXPECT_TRUE(cvx::testing::ClickWindow(GetDlgItem(dlg, IDOK)));
  }, cvtest::BuildLibDir() + "/../pictures/paperquality/image_enhancement.png");
  EXPECT_EQ(rc, IDOK);
  EXPECT_EQ(seen.caption, u"CV Digital Photography Lifelike technologies");
  EXPECT_EQ(seen.redEyeGroup, u"Automatic &red-eye removal");
  EXPECT_TRUE(seen.redEyeOff);
  EXPECT_TRUE(seen.edgeOn);
  EXPECT_TRUE(seen.contrastAuto);
  EXPECT_FALSE(seen.contrastSlider);
  EXPECT_FALSE(seen.sharpnessAuto);
  EXPECT_EQ(seen.sharpnessPos, 3);
  EXPECT_EQ(Current(u"CVRedEyeReduction"), u"On");
  EXPECT_EQ(Current(u"CVEdgeBoost"), u"On");
  EXPECT_EQ(Current(u"CVContrast"), u"On");
  EXPECT_EQ(Current(u"CVSharpness"), u"High");
  EXPECT_EQ(Current(u"CVShadowLift"), u"Off");
  EXPECT_EQ(sheet_->context.ICachedSelection(u"CVRedEyeReduction"), 1);
  EXPECT_TRUE(dlg_.m_fModified);
}

// Cancel writes nothing; the business wording of a business printer; the
// right-to-left template.
TEST_F(ImageEnhancementDialogTest, CancelWritesNothingAndTheBusinessWording) {
  MakeSheet(true);
  sheet_->context.m_fRightToLeft = TRUE;
  IeSeen seen;
  LONG_PTR exStyle = 0;
  EXPECT_EQ(Open(&seen, [&](HWND dlg) {
              exStyle = GetWindowLongPtrW(dlg, GWL_EXSTYLE);
              Set(dlg, IDC_ONREDEYE, u"");
              Set(dlg, IDC_SHARPNESS_AUTO, u"1");
              EXPECT_TRUE(cvx::testing::ClickWindow(GetDlgItem(dlg, IDCANCEL)));
            }, cvtest::BuildLibDir() + "/../pictures/paperquality/image_enhancement_rtl.png"),
            IDCANCEL);
  EXPECT_TRUE(exStyle & WS_EX_LAYOUTRTL);
  EXPECT_EQ(seen.caption, u"CV Digital Imaging Options");
  EXPECT_EQ(seen.redEyeGroup, u"&RedEye Removal");
  EXPECT_EQ(Current(u"CVRedEyeReduction"), u"Off");
  EXPECT_EQ(Current(u"CVSharpness"), u"Medium");
  EXPECT_FALSE(dlg_.m_fModified);
}

// Picture ids come from the feature's display name: two or four numbers
// joined by "_"; anything else leaves them at 0.
TEST(ImageEnhancementPictures, IdsParsedFromTheDisplayName) {
  const struct {
    const char16_t* text;
    int count;
    bool ok;
    int ids[4];
  } cases[] = {
      {u"310_311", 2, true, {310, 311}},
      {u"320_321_322_323", 4, true, {320, 321, 322, 323}},
      {u"Contrast Enhancement", 4, false, {}},
      {u"310_", 2, false, {}},
      {u"310_311_312", 2, false, {}},
  };
  for (const auto& c : cases) {
    int ids[4] = {};
    EXPECT_EQ(CCVImageEnhancementDlg::BParsePictureIds(c.text, ids, c.count) != FALSE, c.ok);
    for (int i = 0; i < 4; i++) EXPECT_EQ(ids[i], c.ids[i]);
  }
}

}  // namespace
