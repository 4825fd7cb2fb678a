// The Paper/Quality page's paper-size and paper-type lists on a dialog with
// the page's combos, over a sheet of driver items: the short lists of
// recently used sizes and types that end in "More...", the records kept in
// the private DEVMODE, the default sizes of the sample's helper document,
// the committed size choice and the size-dimension text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/tests/testsupport.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/rules/tests/rules_sheet.h"
#include "oemui/ui/xml/xmlrules.h"
#include "oemui/ui/pages/paperquality/tests/lists_dialog.h"
#include "platform/windows.h"

namespace {

using rulestest::FeatureSpec;
using rulestest::Option;
using namespace pqtest;

// The sample's sizes and types (keyword, display name) on a sheet of items.
std::vector<FeatureSpec> SampleFeatures(const char16_t* printerClass) {
  return {
      {"PaperSize",
       {{u"LETTER", u"Letter"}, {u"LEGAL", u"Legal"}, {u"EXECUTIVE", u"Executive"}, {u"A4", u"A4"}, {u"A5", u"A5"}},
       DMPUB_FORMNAME,
       0},
      {"MediaType",
       {{u"PLAIN", u"Plain Paper"},
        {u"AUTOMATIC", u"Automatic"},
        {u"ANY", u"Unspecified"},
        {u"CV_PREM_INKJET_PAPER", u"Premium Inkjet Paper"},
        {u"CV_PHOTO_GLOSSY", u"Photo Paper, Glossy"}},
       DMPUB_MEDIATYPE,
       0},
      {"CVPrinterClass", {{u"CVOffice", u"Office"}, {printerClass, u"Class"}}, 0, 1},
      {"CVPaperSizeTreeviewPopup", {{u"All", u"All"}, {u"Metric", u"Metric"}}, 0, 0},
      {"CVQKDPaperSizeTreeview", {{u"2_4", u"2, 4"}}, 0, 0},
  };
}

class PaperListsTest : public ::testing::Test {
 protected:
  explicit PaperListsTest(const char16_t* printerClass = u"CVOffice") : sheet_(SampleFeatures(printerClass)) {}
  void SetUp() override {
    dlg_ = CreateListsDialog();
    ASSERT_NE(dlg_, nullptr);
    page_.VAttachListControls(dlg_);
    ids_ = {1, 5, 7, 9, 11};  // Letter, Legal, Executive, A4, A5
    sizes_ = {{2159, 2794}, {2159, 3556}, {1842, 2667}, {2105, 2975}, {1480, 2100}};
    mediaIds_ = {1, 257, 258, 259, 3};
    info_.cPapers = (DWORD)ids_.size();
    info_.pwPaperIds = ids_.data();
    info_.pPaperSizes = sizes_.data();
    info_.cMediaTypes = (DWORD)mediaIds_.size();
    info_.pdwMediaTypeIds = mediaIds_.data();
    block_.apv[0] = &page_;
    block_.apv[1] = &sheet_.context;
    block_.apv[3] = &info_;
    block_.apv[4] = &rules_;
    sheet_.pub_.dmPaperSize = 1;
    sheet_.work_.dwPDLType = CV_PDL_PCL3GUI;
    for (auto& place : State()->asPaperSizeHistory) place = -1;
  }
  void TearDown() override {
    if (dlg_ != nullptr) DestroyWindow(dlg_);
  }
  PRIVATEDEVMODE* State() { return sheet_.context.PState(); }
  // A recent-size place read from the UI state's bytes (offset 116, two
  // bytes each, little-endian).
  int SizePlace(int i) {
    const BYTE* b = reinterpret_cast<const BYTE*>(State()) + 116 + 2 * i;
    return (int16_t)(b[0] | (b[1] << 8));
  }
  // A recent-type place read from the UI state's bytes (offset 3208, 128
  // UTF-16 units each).
  std::u16string TypePlace(int i) {
    const BYTE* b = reinterpret_cast<const BYTE*>(State()) + 3208 + 256 * i;
    std::u16string s;
    for (int k = 0; k < 128; k++) {
      char16_t c = char16_t(b[2 * k] | (b[2 * k + 1] << 8));
      if (c == 0) break;
      s.push_back(c);
    }
    return s;
  }
  void SetSizePlaces(std::initializer_list<int> places) {
    int i = 0;
    for (int v : places) State()->asPaperSizeHistory[i++] = (SHORT)v;
  }
  HWND SizeCombo() { return GetDlgItem(dlg_, 439); }
  HWND TypeCombo() { return GetDlgItem(dlg_, 435); }

  rulestest::RulesSheet sheet_;
  CCVPaperQualityTab page_;
  CCVXmlRules rules_;
  CVSHEETINFO info_{};
  CVPAGEPARAMS block_{};
  std::vector<WORD> ids_;
  std::vector<POINT> sizes_;
  std::vector<DWORD> mediaIds_;
  HWND dlg_ = nullptr;
};

// The size combo of an office printer: the current size, then the three
// recent sizes (a run of equal places once), then "More..."; the current
// selection shown.
TEST_F(PaperListsTest, SizeComboListsCurrentAndRecentSizesThenMore) {
  page_.m_fPaperSizeTreePopup = TRUE;
  sheet_.Select("PaperSize", 3);  // A4
  SetSizePlaces({3, 1, 1, 4});    // the fourth place is beyond an office printer's three
  page_.VFillPaperSizeCombo(SizeCombo(), &block_);
  EXPECT_EQ(ComboEntries(SizeCombo()), (std::vector<std::u16string>{u"Legal", u"A4", u"More..."}));
  EXPECT_EQ(ComboSelection(SizeCombo()), u"A4");
  // the current size was in the list already: nothing recorded
  EXPECT_EQ(SizePlace(0), 3);
  EXPECT_EQ(SizePlace(1), 1);
}

// Recording the current size: a size that the combo shows moves to the
// front without losing an entry; a new one pushes the oldest out.
TEST_F(PaperListsTest, RecordingTheCurrentSizeKeepsTheMostRecentFirst) {
  struct Case {
    const char* what;
    int selected;
    std::vector<std::u16string> combo;
    std::vector<int> before, after;
  } cases[] = {
      {"shown, moves to the front", 2, {u"Letter", u"Legal", u"Executive"}, {0, 1, 2}, {2, 0, 1}},
      {"new, the oldest drops out", 4, {u"Letter", u"Legal", u"Executive"}, {0, 1, 2}, {4, 0, 1}},
      {"already first", 0, {u"Letter", u"Legal"}, {0, 1, -1}, {0, 1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sheet_.Select("PaperSize", c.selected);
    for (int i = 0; i < 3; i++) State()->asPaperSizeHistory[i] = (SHORT)c.before[i];
    SendMessageW(SizeCombo(), CB_RESETCONTENT, 0, 0);
    for (const auto& e : c.combo) SendMessageW(SizeCombo(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.c_str()));
    page_.VSelectCustomSizeItem(&block_);
    EXPECT_EQ((std::vector<int>{SizePlace(0), SizePlace(1), SizePlace(2)}), c.after);
    EXPECT_EQ(SizePlace(3), -1);
  }
  // While the size-tree selection word is set nothing is recorded.
  State()->dwPaperQualityWord = 1;
  sheet_.Select("PaperSize", 3);
  page_.VSelectCustomSizeItem(&block_);
  EXPECT_EQ(SizePlace(0), 0);
}

// The sample's default sizes ("CVDefaultPaperSize": Letter, A4) fill an
// empty list, and a list whose first used place equals the next is reset to
// them; a usable list is kept.
TEST_F(PaperListsTest, DefaultSizesOfTheSampleFillAnUnusableList) {
  ASSERT_TRUE(rules_.BOpen(cvx::base::Utf8ToWide(cvtest::SourceDir() + "/models/office/cvxoffice.xml").c_str()));
  page_.m_fPaperSizeTreePopup = TRUE;
  // "2_4": two defaults, four places
  EXPECT_TRUE(page_.VSelectDefaultSize(&block_));
  EXPECT_EQ((std::vector<int>{SizePlace(0), SizePlace(1), SizePlace(2), SizePlace(3)}), (std::vector<int>{0, 3, -1, -1}));

  SetSizePlaces({2, 2, 4, 1});
  EXPECT_TRUE(page_.VSelectDefaultSize(&block_));
  EXPECT_EQ((std::vector<int>{SizePlace(0), SizePlace(1), SizePlace(2), SizePlace(3)}), (std::vector<int>{0, 3, -1, -1}));

  SetSizePlaces({-1, 2, 4, 1});
  EXPECT_FALSE(page_.VSelectDefaultSize(&block_));
  EXPECT_EQ(SizePlace(1), 2);
}

// Choosing a size in the combo commits the option to the driver and puts
// the size into the UI state's paper word and resize target.
TEST_F(PaperListsTest, CommittingTheSizeComboSelectsTheOption) {
  for (const char16_t* s : {u"Letter", u"A5", u"More..."})
    SendMessageW(SizeCombo(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendMessageW(SizeCombo(), CB_SELECTSTRING, (WPARAM)-1, reinterpret_cast<LPARAM>(u"A5"));
  sheet_.pub_.dmPaperSize = 11;  // what the core writes for A5
  page_.VCommitPaperSizeChoice(&block_);
  EXPECT_EQ(sheet_.Current("PaperSize"), u"A5");
  EXPECT_EQ(State()->sPaperSize, 11);
  EXPECT_EQ(State()->sFitPaperSize, 11);
}

// The size-dimension text: whole millimetres (a half rounds down) or inches
// without trailing zeros; width first in portrait, height first otherwise.
TEST_F(PaperListsTest, SizeDimensionTextFollowsUnitAndOrientation) {
  sizes_[3] = {2105, 2975};  // A4 given as 210.5 x 297.5 mm
  struct Case {
    SHORT paper;
    DWORD metric;
    SHORT orientation;
    std::u16string text;
  } cases[] = {
      {9, 1, 1, u"210 \u00D7 297 mm"},
      {1, 0, 1, u"8.5 \u00D7 11 inches"},
      {1, 0, 2, u"11 \u00D7 8.5 inches"},
      {11, 1, 1, u"148 \u00D7 210 mm"},
  };
  for (const Case& c : cases) {
    sheet_.pub_.dmPaperSize = c.paper;
    State()->dwMetric = c.metric;
    State()->sOrientation = c.orientation;
    page_.VSetPaperSizeDimensionsText(&block_);
    EXPECT_EQ(std::u16string(page_.m_szSizeDimensions), c.text);
    WCHAR sz[256] = {};
    GetWindowTextW(GetDlgItem(dlg_, 440), sz, 256);
    EXPECT_EQ(std::u16string(sz), c.text);
  }
}

// The recent types of an office printer (three places): an empty list is
// seeded from the options and recording stops until the tree pop-up's OK
// clears the repair; afterwards a new type pushes the oldest out. The combo
// lists the recent types in option order, then "More...".
TEST_F(PaperListsTest, RecentTypesAreSeededThenRecorded) {
  page_.m_fMediaTypeTreePopup = TRUE;
  page_.VFillMediaTypeList(&block_, u"Plain Paper");
  EXPECT_TRUE(page_.m_fTypeListRepair);
  // five options for eight places: the last missing places take options 0..4
  EXPECT_EQ(TypePlace(7), u"Plain Paper");
  EXPECT_EQ(TypePlace(3), u"Photo Paper, Glossy");
  EXPECT_EQ(TypePlace(0), u"");

  for (int i = 0; i < 8; i++) State()->aszMediaHistory[i][0] = 0;
  lstrcpynW(State()->aszMediaHistory[0], u"Automatic", 128);
  lstrcpynW(State()->aszMediaHistory[1], u"Unspecified", 128);
  lstrcpynW(State()->aszMediaHistory[2], u"Premium Inkjet Paper", 128);
  lstrcpynW(State()->aszMediaHistory[3], u"Plain Paper", 128);
  lstrcpynW(State()->aszMediaHistory[4], u"Photo Paper, Glossy", 128);
  for (int i = 5; i < 8; i++) lstrcpynW(State()->aszMediaHistory[i], u"Automatic", 128);
  page_.m_fTypeListRepair = FALSE;
  State()->sMediaType = 1;
  page_.VFillMediaTypeCombo2(TypeCombo(), &block_);
  EXPECT_EQ(ComboEntries(TypeCombo()),
            (std::vector<std::u16string>{u"Plain Paper", u"Automatic", u"Unspecified", u"Premium Inkjet Paper", u"More..."}));

  sheet_.Select("MediaType", 4);
  page_.VFillMediaTypeList(&block_, u"Photo Paper, Glossy");
  EXPECT_FALSE(page_.m_fTypeListRepair);
  EXPECT_EQ((std::vector<std::u16string>{TypePlace(0), TypePlace(1), TypePlace(2)}),
            (std::vector<std::u16string>{u"Unspecified", u"Premium Inkjet Paper", u"Photo Paper, Glossy"}));
  EXPECT_EQ(ComboEntries(TypeCombo()), (std::vector<std::u16string>{u"Plain Paper", u"Unspecified",
                                                                    u"Premium Inkjet Paper", u"Photo Paper, Glossy",
                                                                    u"More..."}));
  EXPECT_EQ(ComboSelection(TypeCombo()), u"Photo Paper, Glossy");
}

// Outside the tree pop-up mode the type combo is the plain option list.
TEST_F(PaperListsTest, TypeComboWithoutPopupListsEveryOption) {
  sheet_.Select("MediaType", 1);
  page_.VOnMediaTypeChanged(&block_);
  EXPECT_EQ(ComboEntries(TypeCombo()).size(), 5u);
  EXPECT_EQ(ComboSelection(TypeCombo()), u"Automatic");
}

}  // namespace
