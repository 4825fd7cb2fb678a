// Status alerts: the growing slot array, the texts made of a slot's ids,
// the scaled paper the device's check is given, and the refresh on the
// installed sample printer with a recording alert source and alert strips
// in place of the device part's.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/tests/testsupport.h"
#include "common/uibase.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/core/statusalerts.h"
#include "oemui/ui/rules/tests/rules_sheet.h"
#include "platform/windows.h"
#include "testsupport/canvas.h"

namespace {

TEST(MediaSlotArray, GrowsByItsStepAndEmptiesNewSlots) {
  CCVMediaSlotArray a;
  const struct {
    size_t size;
    long grow;
    size_t capacity;
  } steps[] = {
      {3, -1, 3},   // the first block is the size asked
      {5, -1, 7},   // no step: size / 8 held to at least 4
      {2, -1, 7},   // smaller: the room stays
      {20, 10, 20}, // a step, but the size asked is more
      {21, -1, 30},
      {0, -1, 0},   // everything goes
  };
  for (const auto& s : steps) {
    if (s.size > 1 && a.Size() >= 1) a[0].ids = {7};
    a.VSetSize(s.size, s.grow);
    EXPECT_EQ(a.Size(), s.size);
    EXPECT_EQ(a.Capacity(), s.capacity) << s.size;
  }
  a.VSetSize(2);
  a[1].dwKind = 2;
  a[1].ids = {1, 2};
  a.VSetSize(1);
  a.VSetSize(2);  // a slot coming back into use starts empty
  EXPECT_EQ(a[1].dwKind, CV_ALERT_SLOT_EMPTY);
  EXPECT_TRUE(a[1].ids.empty());
}

TEST(AlertTexts, SeveritiesAndJoinedSlots) {
  const std::pair<DWORD, int> severities[] = {{1, 1}, {2, 0}, {3, 3}, {4, 2}, {5, 0}, {9, 0}};
  for (auto [kind, severity] : severities) EXPECT_EQ(ISeverityOfSlotKind(kind), severity) << kind;
  std::map<int, std::u16string> texts = {{1, u"Tray 2"}, {2, u"Photo"}, {3, u"Load %s now."}};
  CVTEXTLOADER load = [&](int id, std::u16string* out) {
    auto it = texts.find(id);
    if (it == texts.end()) return false;
    *out = it->second;
    return true;
  };
  EXPECT_EQ(SJoinedSlotText({1, 2, 3}, load), u"Load Tray 2-Photo now.");
  EXPECT_EQ(SJoinedSlotText({1, 0, 99, 2, 3}, load), u"Load Tray 2-Photo now.");  // unloadable parts skipped
  EXPECT_EQ(SJoinedSlotText({1, 2, 99}, load), u"");  // no format: an empty alert
  EXPECT_EQ(SFormatAlert(u"%s and %s, 100%%", {u"A", u"B"}), u"A and B, 100%");
}

// ---- the refresh
struct Calls {
  int checks = 0;
  bool alerts = true;
  std::vector<std::u16string> shown;  // every alert added, by every strip
  int pushes = 0;
};
Calls* g_calls = nullptr;

class RecordingSource final : public CCVStatusAlertSource {
 public:
  void VSetNoUtilityAlert(BOOL) override {}
  void VSetUtilityInstalled(BOOL) override {}
  BOOL BLoadAlertRules(IXMLDOMDocument*) override { return TRUE; }
  BOOL BCheckMediaAndAlerts(CCVBidiMediaStatus* s) override {
    g_calls->checks++;
    if (!g_calls->alerts) return FALSE;
    s->slots.VSetSize(1);
    s->slots[0].dwKind = 1;
    s->slots[0].ids = {CV_ALERT_ID_UNREACHABLE};
    return TRUE;
  }
  BOOL BMediaTypeToId(LPCWSTR, DWORD*) override { return FALSE; }
  BOOL BIdToMediaType(DWORD, LPWSTR, size_t) override { return FALSE; }
};
CCVStatusAlertSource* MakeRecordingSource() { return new RecordingSource(); }

class Strip final : public CCVStatusAlertSink {
 public:
  void VShow(BOOL) override {}
  void VClearAlerts() override { g_calls->pushes++; }
  BOOL BAddAlert(int severity, const std::u16string& text, LPCWSTR) override {
    EXPECT_EQ(severity, 1);
    g_calls->shown.push_back(text);
    return TRUE;
  }
};

class StatusAlertsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "alerts" + std::to_string(++n);
    setup.modules = {"unidrvui", "cvxui", "cvxstrings", "cvxuires", "cvxprocessor"};
    ASSERT_EQ(cvtest::InstallSamplePrinter(setup).error, "");
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name_.data(), &printer_, &all));
    g_calls = &calls_;
    VSetStatusAlertSourceFactory(MakeRecordingSource);
    ui_ = new CCVOemUI();
  }
  void TearDown() override {
    VSetStatusAlertSourceFactory(nullptr);
    if (ui_ != nullptr) {
      ui_->m_UIContext.m_pOEMUIParam = nullptr;
      ui_->Release();
    }
    if (printer_ != nullptr) ClosePrinter(printer_);
    g_calls = nullptr;
  }
  void Attach(rulestest::RulesSheet& sheet) {
    sheet.Printer(printer_, name_);
    ui_->m_UIContext.m_pOEMUIParam = sheet.Param();
    ui_->m_UIContext.m_pUIState = &ui_->m_UIContext.m_UIState;
  }
  // A text the device reported, kept per user.
  void DeviceText(const std::u16string& name, const std::u16string& text) {
    ASSERT_TRUE(CCVUIBase::BWriteSetting(printer_, TRUE, u"CVBIDIInfo", name.c_str(),
                                         reinterpret_cast<const BYTE*>(text.c_str()),
                                         DWORD((text.size() + 1) * 2), REG_SZ));
  }
  void DeviceWord(const std::u16string& name, DWORD dw) {
    ASSERT_TRUE(CCVUIBase::BWriteSetting(printer_, TRUE, u"CVBIDIInfo", name.c_str(), reinterpret_cast<BYTE*>(&dw),
                                         sizeof dw, REG_BINARY));
  }
  // The lines the strip shows for a record with one slot of one id.
  std::vector<std::u16string> Lines(int id, const std::u16string& source, LONG width = 2100, LONG height = 2970) {
    CCVBidiMediaStatus s;
    s.slots.VSetSize(1);
    s.slots[0].dwKind = 1;
    s.slots[0].ids = {id};
    s.sourceKeyword = source;
    s.lPaperWidth = width;
    s.lPaperHeight = height;
    calls_.shown.clear();
    EXPECT_TRUE(ui_->BPushAlertsToListeners(&s));
    return calls_.shown;
  }

  std::u16string name_ = u"CVX Office";
  HANDLE printer_ = nullptr;
  CCVOemUI* ui_ = nullptr;
  Calls calls_;
  Strip strip_;
};

TEST_F(StatusAlertsTest, AlertsOffRegisterNoStripAndRefreshNothing) {
  rulestest::RulesSheet sheet({{"CVAlerts", rulestest::Options({u"FALSE", u"TRUE"}), 0, 0}});
  Attach(sheet);
  EXPECT_FALSE(ui_->BSetupStatusAlerts());
  EXPECT_FALSE(ui_->BAddStatusListener(&strip_));
  EXPECT_FALSE(ui_->BRefreshMediaStatus(TRUE));
  EXPECT_FALSE(ui_->BRefreshMediaStatus(FALSE));
  EXPECT_EQ(calls_.checks, 0);
}

TEST_F(StatusAlertsTest, PagesAskTheDeviceOnceThenRedrawSixTimes) {
  rulestest::RulesSheet sheet({{"CVAlerts", rulestest::Options({u"FALSE", u"TRUE"}), 0, 1}});
  Attach(sheet);
  ASSERT_TRUE(ui_->BSetupStatusAlerts());
  ASSERT_TRUE(ui_->BAddStatusListener(&strip_));
  // no alerts the first time: the next page asks again
  calls_.alerts = false;
  EXPECT_FALSE(ui_->BRefreshMediaStatus(TRUE));
  EXPECT_EQ(calls_.checks, 1);
  calls_.alerts = true;
  for (int page = 1; page <= 8; ++page) {
    BOOL shown = ui_->BRefreshMediaStatus(TRUE);
    EXPECT_EQ(shown != FALSE, page <= 7) << page;
    if (page == 4) {
      // the refresh button asks the device again, the count stays
      EXPECT_TRUE(ui_->BRefreshMediaStatus(FALSE));
    }
  }
  EXPECT_EQ(calls_.checks, 3);  // the empty one, the first page, the button
  EXPECT_EQ(calls_.pushes, 8);  // 1 + 6 redraws + the button
  ASSERT_FALSE(calls_.shown.empty());
  EXPECT_EQ(calls_.shown[0], u"Status and Service unavailable.  Device may be offline or unreachable at this time.");
  // the record describes the job
  EXPECT_EQ(ui_->m_MediaStatus.printerName, u"CVX Office");
}

TEST_F(StatusAlertsTest, ScaledPaperRoundsFromFortyNineHundredths) {
  rulestest::RulesSheet sheet({});
  Attach(sheet);
  CCVBidiMediaStatus s;
  const struct {
    LONG w, h;
    SHORT scale;
    LONG sw, sh;
  } cases[] = {{2100, 2970, 150, 3150, 4455}, {2101, 2971, 150, 3152, 4457}, {2100, 2970, 100, 2100, 2970}};
  for (const auto& c : cases) {
    s.lPaperWidth = c.w;
    s.lPaperHeight = c.h;
    ui_->m_UIContext.m_UIState.sScaling = c.scale;
    LONG w = 0, h = 0;
    ASSERT_TRUE(ui_->BGetScaledPaperSize(&s, &w, &h));
    EXPECT_EQ(w, c.sw);
    EXPECT_EQ(h, c.sh);
  }
}

// Loaded-media and roll-width alerts give one line for each installed roll
// the job may go to, from what the device reported for the rolls.
class RollAlertsTest : public StatusAlertsTest {
 protected:
  void SetUp() override {
    StatusAlertsTest::SetUp();
    sheet_ = std::make_unique<rulestest::RulesSheet>(std::vector<rulestest::FeatureSpec>{
        {"CVAlerts", rulestest::Options({u"FALSE", u"TRUE"}), 0, 1},
        {"InstalledRolls", rulestest::Options({u"Roll1_Roll2_ManualFeed"}), 0, 0},
        {"MediaType", {{u"PLAIN", u"Plain Paper"}, {u"ANY", u"Any"}}, 0, 0}});
    Attach(*sheet_);
    ASSERT_TRUE(ui_->BSetupStatusAlerts());
    ASSERT_TRUE(ui_->BAddStatusListener(&strip_));
  }
  void TearDown() override {
    StatusAlertsTest::TearDown();
    sheet_.reset();
  }
  std::unique_ptr<rulestest::RulesSheet> sheet_;
};

TEST_F(RollAlertsTest, LoadedMediaMismatchNamesTheRollTheJobGoesTo) {
  DeviceText(u"Roll1Name", u"Glossy");
  DeviceText(u"Roll2Name", u"Matte");
  DeviceText(u"ManualFeedName", u"Bond");
  auto line = [](const char16_t* loaded) {
    return u"The selected media type (Plain Paper) does not match the media loaded in the printer (" +
           std::u16string(loaded) + u").";
  };
  // automatic selection, by the printer or by the form: the first roll with
  // media loaded, and no other
  EXPECT_EQ(Lines(6418, u"PrinterAutoSelect"), std::vector<std::u16string>{line(u"Glossy")});
  EXPECT_EQ(Lines(6418, u"FORMSOURCE"), std::vector<std::u16string>{line(u"Glossy")});
  // a named roll: manual feed on the way before it, never after it
  EXPECT_EQ(Lines(6418, u"roll2"), std::vector<std::u16string>{line(u"Matte")});
  EXPECT_EQ(Lines(6967, u"Roll1"),
            std::vector<std::u16string>{
                u"The selected media type (Plain Paper) does not match the media loaded in the selected roll (Glossy)."});
  // a roll without media is passed over
  DeviceText(u"Roll1Name", u"Unloaded");
  EXPECT_EQ(Lines(6418, u"PrinterAutoSelect"), std::vector<std::u16string>{line(u"Matte")});
  EXPECT_EQ(Lines(6418, u"Roll1"), std::vector<std::u16string>{line(u"Bond")});
  // any media type fits whatever is loaded
  sheet_->Select("MediaType", 1);
  EXPECT_TRUE(Lines(6418, u"PrinterAutoSelect").empty());
}

TEST_F(RollAlertsTest, RollWidthLinesShowThePageAndEachRollsWidth) {
  // roll 1: the device's width of tray 1 in 1/720 inch; roll 2: a custom
  // width; manual feed: a form's name, its custom width not known
  DeviceText(u"Roll1Width", u"24 in");
  DeviceWord(u"TRAY1-CUSTOM-MEDIA-WIDTH", 17280);
  DeviceText(u"Roll2Width", u"Custom");
  DeviceText(u"Roll2CustomWidth", u"17.5 in");
  DeviceText(u"ManualFeedWidth", u"A4");
  DeviceText(u"ManualFeedCustomWidth", u"Unknown");
  DeviceText(u"ManualFeedCustomHeight", u"11.7");
  ui_->m_UIContext.m_UIState.sScaling = 150;  // the record's (scaled) size is the page
  const std::u16string page = u"The page (8.27 inches x 11.69 inches) is larger than the loaded roll (width: ";
  const std::u16string manual =
      u"The page (8.27 inches x 11.69 inches) is larger than the sheet loaded for manual feed (width: 8.27, length: "
      u"11.7 inches).";
  EXPECT_EQ(Lines(6516, u"PrinterAutoSelect"),
            (std::vector<std::u16string>{page + u"24.00 ).", page + u"17.5 in).", manual}));
  EXPECT_EQ(Lines(6516, u"Roll2"), (std::vector<std::u16string>{page + u"17.5 in).", manual}));
  // a roll without media is left out; a device width of one blank keeps the text
  DeviceText(u"Roll2Width", u"Unloaded");
  DeviceWord(u"TRAY1-CUSTOM-MEDIA-WIDTH", 32);
  EXPECT_EQ(Lines(6516, u"PrinterAutoSelect"), (std::vector<std::u16string>{page + u"24 in).", manual}));
}

// The refresh-alerts button: a push-button frame with the alert bitmap's
// opaque pixels centred on it, one pixel further when pressed.
TEST_F(StatusAlertsTest, AlertButtonDrawsTheBitmapCentredAndTransparent) {
  cvxtest::Canvas picture(16, 16);
  RECT all{0, 0, 16, 16}, dot{6, 6, 8, 8};
  HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255)), red = CreateSolidBrush(cvxtest::kRed);
  FillRect(picture.dc, &all, magenta);
  FillRect(picture.dc, &dot, red);
  SelectObject(picture.dc, picture.old);  // the bitmap goes to the plug-in
  ui_->m_hStatusBitmap = picture.bmp;
  for (bool pushed : {false, true}) {
    cvxtest::Canvas button(40, 24);
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.CtlID = 1989;
    item.hDC = button.dc;
    item.rcItem = {0, 0, 40, 24};
    item.itemState = pushed ? ODS_SELECTED : 0;
    ASSERT_TRUE(ui_->BDrawAlertButton(&item));
    const int x = 12 + 6 + (pushed ? 1 : 0), y = 4 + 6 + (pushed ? 1 : 0);
    EXPECT_EQ(button.Count(cvxtest::kRed, RECT{0, 0, 40, 24}), 4) << pushed;
    EXPECT_EQ(button.Count(cvxtest::kRed, RECT{x, y, x + 2, y + 2}), 4) << pushed;
    EXPECT_EQ(button.Count(RGB(255, 0, 255), RECT{0, 0, 40, 24}), 0);
    EXPECT_NE(button.NonWhite(), 0);  // the frame
  }
  ui_->m_hStatusBitmap = nullptr;
  picture.old = SelectObject(picture.dc, picture.bmp);
  DeleteObject(magenta);
  DeleteObject(red);
  DRAWITEMSTRUCT noDc{};
  EXPECT_FALSE(ui_->BDrawAlertButton(&noDc));
}

}  // namespace
