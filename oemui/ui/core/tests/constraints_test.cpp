// The plug-in's side of the option constraints over a sheet of driver
// items, with a recording engine in place of the helper document's: when
// the engine is set up, which controls it gets with which first option, the
// order of the first checks, the option each check uses, and the margins
// that follow the page size on large-format printers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oemui/ui/core/constraints.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/rules/tests/rules_sheet.h"
#include "platform/windows.h"

namespace {

using rulestest::FeatureSpec;
using rulestest::RulesSheet;

struct Recorded {
  std::vector<std::u16string> controls;  // "feature=option"
  std::vector<std::u16string> checks;    // "feature=option"
  bool loads = true;
};
Recorded* g_recorded = nullptr;

class RecordingEngine final : public CCVConstraintEngine {
 public:
  BOOL BLoad(IXMLDOMDocument*) override { return g_recorded->loads; }
  BOOL BAddFeatureControl(LPCWSTR feature, HMODULE, CCVUIContext*, LPCWSTR option) override {
    g_recorded->controls.push_back(std::u16string(feature) + u"=" + (option ? option : u"-"));
    return TRUE;
  }
  BOOL BApplyConstraints(LPCWSTR feature, LPCWSTR option, HWND, int* cancel) override {
    g_recorded->checks.push_back(std::u16string(feature) + u"=" + option);
    *cancel = 0;
    return TRUE;
  }
  BOOL BAttachControl(LPCWSTR, HWND, int) override { return TRUE; }
  BOOL BResetControl(LPCWSTR) override { return TRUE; }
  BOOL BHasTipMessages(LPCWSTR) override { return TRUE; }
};
CCVConstraintEngine* MakeRecordingEngine() { return new RecordingEngine(); }

class ConstraintsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_recorded = &recorded_;
    VSetConstraintEngineFactory(MakeRecordingEngine);
    ui_ = new CCVOemUI();
    // a foreground window for the first checks
    window_ = CreateWindowExW(0, u"STATIC", u"sheet", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                              nullptr, nullptr);
    SetForegroundWindow(window_);
  }
  void TearDown() override {
    VSetConstraintEngineFactory(nullptr);
    ui_->m_UIContext.m_pOEMUIParam = nullptr;
    ui_->Release();
    DestroyWindow(window_);
    g_recorded = nullptr;
  }
  void Attach(RulesSheet& sheet) {
    ui_->m_UIContext.m_pOEMUIParam = sheet.Param();
    ui_->m_UIContext.m_pUIState = &ui_->m_UIContext.m_UIState;
  }
  static std::vector<FeatureSpec> Features(const char16_t* constraints) {
    std::vector<FeatureSpec> f = {
        {"CVPrintWithMargins", rulestest::Options({u"Standard", u"OversizePaper"})},
        {"CVPrintInGrayScale", rulestest::Options({u"FALSE", u"TRUE"})},
        {"PageSize", rulestest::Options({u"Letter", u"CustomPageSize"})},
        {"CVLayoutType", rulestest::Options({u"Normal", u"Oversize"})},
        {"MediaType", rulestest::Options({u"PLAIN", u"UserDefined1"})},
        {"PrintQuality", rulestest::Options({u"Normal"})},
        {"InputBin", rulestest::Options({u"Auto"})},
        {"InputSlot", rulestest::Options({u"AutoSlot"})},
        {"CVSaveRollPaper", rulestest::Options({u"FALSE"})},
        {"CVPrinterClass", rulestest::Options({u"CVOffice", u"CVWidebed"})},
    };
    if (constraints) f.push_back({"CVConstraints", rulestest::Options({constraints})});
    return f;
  }

  Recorded recorded_;
  CCVOemUI* ui_ = nullptr;
  HWND window_ = nullptr;
};

TEST_F(ConstraintsTest, WithoutTheFeatureOrTheDocumentsElementNothingIsActive) {
  for (bool hasFeature : {false, true}) {
    RulesSheet sheet(Features(hasFeature ? u"TRUE" : nullptr));
    Attach(sheet);
    recorded_.loads = false;  // no "constraints" element
    EXPECT_FALSE(ui_->BInitConstraints());
    EXPECT_FALSE(ui_->BConstraintsActive());
    int cancel = 0;
    EXPECT_FALSE(ui_->BCheckFeatureConstraint(u"MediaType", window_, &cancel));
    EXPECT_FALSE(ui_->BSetFeatureControlValue(u"MediaType", window_, 100));
    EXPECT_FALSE(ui_->BRefreshFeatureControl(u"MediaType"));
    EXPECT_FALSE(ui_->BIsFeatureControlActive(u"MediaType"));
    EXPECT_TRUE(recorded_.controls.empty());
  }
}

TEST_F(ConstraintsTest, SetUpMakesTheControlsAndRunsTheFirstChecksInOrder) {
  RulesSheet sheet(Features(u"anything"));
  Attach(sheet);
  sheet.Select("MediaType", 1);
  ASSERT_TRUE(ui_->BInitConstraints());
  EXPECT_TRUE(ui_->BConstraintsActive());
  // every constrained feature gets a control; the grey-scale one without an
  // option, those the description lacks with none
  ASSERT_EQ(recorded_.controls.size(), 14u);
  EXPECT_EQ(recorded_.controls[0], u"CVPrintWithMargins=Standard");
  EXPECT_EQ(recorded_.controls[1], u"CVPrintInGrayScale=-");
  EXPECT_EQ(recorded_.controls[2], u"CVMorePasses=-");
  EXPECT_EQ(recorded_.controls[5], u"PageSize=Letter");
  EXPECT_EQ(recorded_.controls[13], u"MediaType=UserDefined1");
  // a user media without a known base media is checked under its own
  // keyword; features the description lacks are not checked
  EXPECT_EQ(recorded_.checks,
            (std::vector<std::u16string>{u"MediaType=UserDefined1", u"PrintQuality=Normal", u"InputBin=Auto",
                                         u"CVPrintWithMargins=Standard", u"CVSaveRollPaper=FALSE",
                                         u"PageSize=Letter", u"CVLayoutType=Normal"}));
  int cancel = -1;
  EXPECT_FALSE(ui_->BCheckFeatureConstraint(u"MediaType", nullptr, &cancel));  // no live window
  EXPECT_FALSE(ui_->BCheckFeatureConstraint(u"MediaType", window_, nullptr));
  EXPECT_TRUE(ui_->BIsFeatureControlActive(u"MediaType"));
}

TEST_F(ConstraintsTest, LargeFormatMarginsFollowThePageSize) {
  const struct {
    const char16_t* page;
    int margins;  // CVPrintWithMargins before
    int marginsAfter, layoutAfter;
  } cases[] = {
      {u"Letter", 0, 1, 1},          // a standard paper with standard margins: oversize
      {u"Letter", 1, 1, 0},          // already oversize: unchanged
      {u"CustomPageSize", 1, 0, 0},  // a plain custom size: standard margins
  };
  for (const auto& c : cases) {
    RulesSheet sheet(Features(u"TRUE"));
    Attach(sheet);
    sheet.work_.dwPDLType = CV_PDL_PS;
    sheet.Select("CVPrinterClass", 1);
    sheet.Select("PageSize", c.page == std::u16string(u"Letter") ? 0 : 1);
    sheet.Select("CVPrintWithMargins", c.margins);
    ui_->VSyncMarginsWithPageSize();
    EXPECT_EQ(sheet.Item("CVPrintWithMargins").Sel, c.marginsAfter) << (int)(&c - cases);
    EXPECT_EQ(sheet.Item("CVLayoutType").Sel, c.layoutAfter) << (int)(&c - cases);
  }
  // not a large-format printer: nothing moves
  RulesSheet office(Features(u"TRUE"));
  Attach(office);
  office.work_.dwPDLType = CV_PDL_PS;
  ui_->VSyncMarginsWithPageSize();
  EXPECT_EQ(office.Item("CVPrintWithMargins").Sel, 0);
  EXPECT_EQ(office.Item("CVLayoutType").Sel, 0);
}

}  // namespace
