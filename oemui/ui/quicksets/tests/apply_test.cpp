// Applying a quick set beyond its settings block: the watermark follows the
// editor's watermark of the set's name, the media type goes through the
// recent media list onto the media item, and the HueGuard nodes take the
// selections the set's pairs gave. And the factory set answers for the
// options the pages ask about while the installation runs.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/layout/effectstab.h"
#include "oemui/ui/quicksets/quicksetmanager.h"
#include "oemui/ui/quicksets/tests/qs_fixture.h"
#include "platform/base/codepage.h"

namespace {

using qstest::Options;

class QuickSetApplyTest : public qstest::QuickSetTest {
 protected:
  void SetUp() override {
    QuickSetTest::SetUp();
    // the sample's media and HueGuard features
    sheet_ = std::make_unique<qstest::RulesSheet>(std::vector<qstest::FeatureSpec>{
        {"MediaType",
         {{u"PLAIN", u"Plain Paper"}, {u"CV_PHOTO_GLOSSY", u"Photo Paper, Glossy"}, {u"CV_TRANSPARENCY", u"Transparency Film"}},
         DMPUB_MEDIATYPE,
         0},
        {"PrintQuality", Options({u"Normal", u"Best"}), 0, 0},
        {"CVMediaTypeTreeviewPopup", Options({u"NOTINSTALLED", u"INSTALLED"}), 0, 1},
        {"CVHueGuard", Options({u"Automatic", u"Manual"}), 0, 0},
        {"CVHueGuard_Text_Halftone", Options({u"Info_1_1", u"Help_5201", u"Default_Smooth", u"Smooth", u"Detail"}), 0,
         3},
        {"CVHueGuard_Text_NeutralGrays",
         Options({u"Info_1_2", u"Help_5202", u"Default_BlackOnly", u"BlackOnly", u"FourColor"}), 0, 3},
        {"CVOrientRotate180", Options({u"False", u"True"}), 0, 0}});
    sheet_->Printer(printer_, u"CVX Office");
    plugin_.m_UIContext.m_pOEMUIParam = sheet_->Param();
    plugin_.m_UIContext.m_hStringModule = strings_;
    plugin_.m_UIContext.BApplyFeatureOptionPresets();
    // the media ids of the media item's options
    plugin_.m_SheetInfo.cMediaTypes = 3;
    plugin_.m_SheetInfo.pdwMediaTypeIds = ids_;
    m_ = &plugin_.m_QuickSets;
    m_->m_pOEMUIParam = sheet_->Param();
    m_->m_hStringModule = strings_;
    m_->m_hWritePrinter = printer_;
  }
  void TearDown() override {
    plugin_.m_SheetInfo.pdwMediaTypeIds = nullptr;
    plugin_.m_pEffectsPage = nullptr;
    m_->VFreeAllQuickSets();
    QuickSetTest::TearDown();
  }
  CCVQuickSet* AddSet(const char16_t* name) {
    CCVQuickSet* s = m_->PAllocQuickSet();
    lstrcpynW(s->szName, name, CV_QS_NAME_CCH);
    return s;
  }
  const HueGuardOptionNode* Node(const char16_t* group, const char16_t* sub) {
    std::u16string current;
    for (const HueGuardOptionNode* n = plugin_.m_UIContext.m_pPresetHead; n != nullptr; n = n->pNext) {
      if (n->iKind == 1) current = n->szName;
      if (n->iKind == 2 && current == group && std::u16string(n->szName) == sub) return n;
    }
    return nullptr;
  }

  DWORD ids_[3] = {1, 3, 2};
  CCVOemUI plugin_;
  CCVQuickSetManager* m_ = nullptr;
};

TEST_F(QuickSetApplyTest, WatermarkMediaTypeAndHueGuardOfTheSetAreApplied) {
  // The Effects page's watermark editor: no watermark and one of the user's.
  CCVEffectsTab effects;
  plugin_.m_pEffectsPage = &effects;
  CCVWatermarkDlg& editor = effects.m_WatermarkDlg;
  editor.m_hStringModule = strings_;
  WCHAR none[300] = {};
  editor.VLoadNoneName(none, 300);
  CCVWatermarkRecord* r = CCVWatermarkDlg::PAllocWatermark(&editor.m_pHead, &editor.m_pTail);
  editor.VFillNoneRecord(r, none);
  r = CCVWatermarkDlg::PAllocWatermark(&editor.m_pHead, &editor.m_pTail);
  lstrcpynW(r->szName, u"Proof", 256);
  lstrcpynW(r->szMessage, u"PROOF COPY", 256);
  lstrcpynW(r->szFont, u"DejaVu Sans", 256);
  r->dwAngle = 30;
  r->dwSize = 64;
  r->dwAngleMode = 2;
  r->lShade = 5;
  r->lStyle = 3;
  r->dwColor = 4;

  // The set: that watermark, glossy photo paper, HueGuard text halftone "Detail".
  CCVQuickSet* set = AddSet(u"Photo Proof");
  lstrcpynW(set->Settings.szWatermarkName, u"Proof", 256);
  set->Settings.lMediaType = 3;
  CCVQuickSetManager::VAppendPair(&set->pPairs, u"MediaType", u"CV_PHOTO_GLOSSY");
  CCVQuickSetManager::VAppendPair(&set->pPairs, u"CVHueGuard_Text_Halftone", u"Detail");
  // the recent media list: full
  PRIVATEDEVMODE& ui = plugin_.m_UIContext.m_UIState;
  const char16_t* recent[] = {u"Plain Paper", u"Transparency Film", u"Premium Inkjet Paper"};
  for (int i = 0; i < 3; ++i) lstrcpynW(ui.aszMediaHistory[i], recent[i], 128);
  ASSERT_NE(Node(u"Text", u"Halftone"), nullptr);
  EXPECT_EQ(Node(u"Text", u"Halftone")->iIndex, 0);

  m_->VApplySelectedSUI(u"Photo Proof", &plugin_);

  EXPECT_EQ(std::u16string(ui.szWatermarkName), u"Proof");
  EXPECT_EQ(std::u16string(ui.szWatermarkText), u"PROOF COPY");
  EXPECT_EQ(std::u16string(ui.szWatermarkFont), u"DejaVu Sans");
  EXPECT_EQ(ui.dwWatermarkAngle, 30u);
  EXPECT_EQ(ui.dwWatermarkSize, 64u);
  EXPECT_EQ(ui.dwWatermarkDirection, 2u);
  EXPECT_EQ(ui.dwWatermarkShade, 5u);
  EXPECT_EQ(ui.dwWatermarkStyle, 3u);
  EXPECT_EQ(ui.dwWatermarkColorChoice, 4u);
  EXPECT_EQ(ui.dwWatermarkOn, 1u);
  // the media type: last in the full recent list, and the media item's choice
  EXPECT_EQ(std::u16string(ui.aszMediaHistory[0]), u"Transparency Film");
  EXPECT_EQ(std::u16string(ui.aszMediaHistory[1]), u"Premium Inkjet Paper");
  EXPECT_EQ(std::u16string(ui.aszMediaHistory[2]), u"Photo Paper, Glossy");
  EXPECT_EQ(sheet_->Current("MediaType"), u"CV_PHOTO_GLOSSY");
  // the HueGuard node shows the selection the pair gave ("Detail": option 4)
  EXPECT_EQ(sheet_->Current("CVHueGuard_Text_Halftone"), u"Detail");
  EXPECT_EQ(Node(u"Text", u"Halftone")->iIndex, 1);
  EXPECT_EQ(Node(u"Text", u"NeutralGrays")->iIndex, 0);

  // A set whose watermark the editor does not know gets no watermark.
  CCVQuickSet* other = AddSet(u"Gone");
  lstrcpynW(other->Settings.szWatermarkName, u"Deleted Since", 256);
  other->Settings.dwWatermarkFirstPageOnly = 1;
  m_->VApplySelectedSUI(u"Gone", &plugin_);
  EXPECT_EQ(std::u16string(ui.szWatermarkName), none);
  EXPECT_EQ(ui.dwWatermarkOn, 0u);
  EXPECT_EQ(ui.dwWatermarkFirstPageOnly, 0u);
}

// A set turns the pages by 180 degrees or straightens them as it was saved,
// the option with the UI state's flag: a set saved straight straightens
// pages that the option alone turned, and a turned set turns pages whose
// option said straight.
TEST_F(QuickSetApplyTest, ASetTurnsThePagesBy180DegreesOrStraightensThemByTheOptionToo) {
  PRIVATEDEVMODE& ui = plugin_.m_UIContext.m_UIState;
  AddSet(u"Straight");
  AddSet(u"Turned")->Settings.dwRotated180 = 1;
  const struct {
    const char16_t* set;
    int optionBefore;
    DWORD flagBefore;
    const char16_t* option;
    DWORD flag;
  } cases[] = {
      {u"Straight", 1, 0, u"False", 0},
      {u"Straight", 1, 1, u"False", 0},
      {u"Turned", 0, 0, u"True", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(cvx::base::WideToUtf8(c.set) + " over option " + std::to_string(c.optionBefore) + ", flag " +
                 std::to_string(c.flagBefore));
    sheet_->Select("CVOrientRotate180", c.optionBefore);
    ui.dwRotated180 = c.flagBefore;
    m_->VApplySelectedSUI(c.set, &plugin_);
    EXPECT_EQ(sheet_->Current("CVOrientRotate180"), c.option);
    EXPECT_EQ(ui.dwRotated180, c.flag);
  }
}

// While the installation runs, the factory set answers for the options the
// pages ask about; without it the current option does. After the
// installation the caller's text stays.
TEST_F(QuickSetApplyTest, TheFactorySetAnswersTheOptionWhileInstalling) {
  CCVUIContext& c = plugin_.m_UIContext;
  auto ask = [&](const char16_t* feature) {
    WCHAR sz[256] = u"(caller)";
    c.VGetOptionViaRules(&plugin_, feature, sz);
    return std::u16string(sz);
  };
  SetInstallationComplete(1);
  AddSet(u"Mine");
  CCVQuickSetManager::VAppendPair(&m_->PFindQuickSet(u"Mine")->pPairs, u"PrintQuality", u"Best");
  EXPECT_EQ(ask(u"PrintQuality"), u"Normal");  // no reserved set: the current option

  CCVQuickSet* factory = AddSet(u"Factory Defaults");
  CCVQuickSetManager::VAppendPair(&factory->pPairs, u"PrintQuality", u"Best");
  EXPECT_EQ(ask(u"PrintQuality"), u"Best");
  EXPECT_EQ(ask(u"MediaType"), u"(caller)");  // the factory set has no pair for it

  SetInstallationComplete(0);
  EXPECT_EQ(ask(u"PrintQuality"), u"(caller)");
}

}  // namespace
