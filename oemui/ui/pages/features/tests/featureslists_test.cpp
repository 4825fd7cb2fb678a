// The Features page's lists and layout groups on a dialog with the page's
// controls, over a sheet of driver items: the fit scale, the size-dimension
// text, the remembered sizes and types, and the two-sided, booklet and
// pages-per-sheet rules as a person's choices drive them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/features/featureslists.h"
#include "oemui/ui/rules/tests/rules_sheet.h"
#include "platform/base/resource_table.h"
#include "platform/base/resource_templates.h"
#include "platform/windows.h"

namespace {

using rulestest::FeatureSpec;
using G = CCVFeaturesLists;

INT_PTR CALLBACK FlTestDlgProc(HWND, UINT uMsg, WPARAM, LPARAM) { return uMsg == WM_INITDIALOG; }

// The groups' controls with the styles of the page template.
HWND FlCreateDialog() {
  using namespace cvx::rc;
  DialogTemplate dlg = Dialog(0, 0, 400, 300, DS_SETFONT | WS_POPUP | WS_CAPTION);
  const DWORD list = CBS_DROPDOWNLIST | WS_VSCROLL;
  dlg.items = {ComboBox(G::IDC_CBO_MEDIA_SIZE_IS, 10, 10, 150, 80, list | CBS_HASSTRINGS),
               ComboBox(G::IDC_CBO_MEDIA_TYPE_IS, 10, 30, 150, 80, list | CBS_HASSTRINGS),
               AutoRadioButton(G::IDC_RB_ACTUAL_SIZE, 10, 50, 100, 10, WS_GROUP),
               AutoRadioButton(G::IDC_RB_PRINT_DOC_ON, 10, 62, 100, 10),
               ComboBox(G::IDC_CBO_DEST_PAPER_SIZE, 20, 74, 140, 80, list | CBS_SORT),
               LText(G::IDC_STA_TWO_SIDED_PRINTING, 200, 10, 100, 8),
               ComboBox(G::IDC_CBO_TWO_SIDED_PRINTING, 200, 20, 150, 80, list),
               AutoCheckBox(G::IDC_CHK_FLIP_PAGES_UP, 200, 36, 100, 10),
               AutoCheckBox(G::IDC_CHK_PRESERVE_LAYOUT, 200, 48, 100, 10),
               LText(G::IDC_STA_PAGES_PER_SHEET, 200, 62, 100, 8),
               ComboBox(G::IDC_CBO_PAGES_PER_SHEET, 200, 72, 150, 80, list),
               LText(G::IDC_STA_PAGE_ORDER, 200, 90, 100, 8),
               ComboBox(G::IDC_CBO_PAGE_ORDER, 200, 100, 150, 80, list),
               LText(G::IDC_STA_BOOKLET, 200, 118, 100, 8),
               ComboBox(G::IDC_CBO_BOOKLET_PRINTING, 200, 128, 150, 80, list),
               AutoRadioButton(G::IDC_RB_PORTRAIT, 10, 100, 80, 10, WS_GROUP),
               AutoRadioButton(G::IDC_RB_LANDSCAPE, 10, 112, 80, 10)};
  std::vector<BYTE> bytes;
  std::string err;
  EXPECT_TRUE(cvx::base::BuildDialogTemplate(dlg, &bytes, &err)) << err;
  return CreateDialogIndirectParamW(nullptr, bytes.data(), nullptr, FlTestDlgProc, 0);
}

std::vector<FeatureSpec> FlFeatures() {
  return {
      {"PaperSize", {{u"LETTER", u"Letter"}, {u"LEGAL", u"Legal"}, {u"A4", u"A4"}, {u"A5", u"A5"}}, DMPUB_FORMNAME, 0},
      {"MediaType",
       {{u"PLAIN", u"Plain"}, {u"BROCHURE", u"Brochure"}, {u"PHOTO", u"Photo"}, {u"CARD", u"Card"}, {u"LABEL", u"Label"}},
       DMPUB_MEDIATYPE,
       0},
      {"Duplex", {{u"NONE", u"None"}, {u"VERTICAL", u"Long Edge"}, {u"HORIZONTAL", u"Short Edge"}}, DMPUB_DUPLEX, 0},
      {"DuplexUnit", {{u"NOTINSTALLED", u""}, {u"INSTALLED", u""}}, 0, 1},
      {"CVUseAutoDuplexUnit", {{u"FALSE", u""}, {u"TRUE", u""}}, 0, 1},
      {"CVAutoDuplexScaling", {{u"FALSE", u""}, {u"TRUE", u""}}, 0, 0},
      {"CVPrintPreview", {{u"FALSE", u""}, {u"TRUE", u""}}, 0, 0},
      {"CVBorderLessPhoto", {{u"FALSE", u""}, {u"TRUE", u""}}, 0, 0},
      {"CVCenterOnPage", {{u"FALSE", u""}, {u"TRUE", u""}}, 0, 1},
      {"CVSymmetricMargins", {{u"FALSE", u""}, {u"TRUE", u""}}, 0, 1},
      {"CVMinimizeMargins", {{u"FALSE", u""}, {u"TRUE", u""}}, 0, 1},
  };
}

class FeaturesListsTest : public ::testing::Test {
 protected:
  FeaturesListsTest() : sheet_(FlFeatures()) {}
  void SetUp() override {
    dlg_ = FlCreateDialog();
    ASSERT_NE(dlg_, nullptr);
    g_.VAttach(dlg_);
    ids_ = {1, 5, 9, 11};  // Letter, Legal, A4, A5 (tenths of a millimetre below)
    sizes_ = {{2159, 2794}, {2159, 3556}, {2105, 2975}, {1480, 2100}};
    info_.cPapers = (DWORD)ids_.size();
    info_.pwPaperIds = ids_.data();
    info_.pPaperSizes = sizes_.data();
    block_.apv[1] = &sheet_.context;
    block_.apv[3] = &info_;
    sheet_.pub_.dmPaperSize = 1;
    sheet_.work_.dwPDLType = CV_PDL_PCL3GUI;
    sheet_.work_.dwEMFLevel = 3;
    sheet_.context.m_dwPDLType = CV_PDL_PCL3GUI;
    State()->sOrientation = DMORIENT_PORTRAIT;
    State()->sDuplex = DMDUP_SIMPLEX;
    State()->dwPagesPerSheet = 1;
    State()->sScaling = 100;
    for (auto& place : State()->asPaperSizeHistory) place = -1;
  }
  void TearDown() override {
    if (dlg_ != nullptr) DestroyWindow(dlg_);
  }
  PRIVATEDEVMODE* State() { return sheet_.context.PState(); }
  HWND Ctl(int id) { return GetDlgItem(dlg_, id); }
  void Fill(int id, std::initializer_list<const char16_t*> entries) {
    SendMessageW(Ctl(id), CB_RESETCONTENT, 0, 0);
    for (const char16_t* e : entries) SendMessageW(Ctl(id), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e));
  }
  // The layout lists as the page fills them (texts of this test).
  void FillLayoutLists() {
    Fill(G::IDC_CBO_TWO_SIDED_PRINTING, {u"Off", u"By hand", u"Automatic"});
    Fill(G::IDC_CBO_PAGES_PER_SHEET, {u"1", u"2", u"4", u"6", u"9", u"16"});
    Fill(G::IDC_CBO_PAGE_ORDER, {u"RD", u"DR", u"LD", u"DL"});
    Fill(G::IDC_CBO_BOOKLET_PRINTING, {u"Off", u"Left", u"Right"});
  }
  // A person's choice in a list: the selection, then the notification.
  void Choose(int id, int index) {
    SendMessageW(Ctl(id), CB_SETCURSEL, (WPARAM)index, 0);
    EXPECT_TRUE(g_.BOnCommand(&block_, (WORD)id, CBN_SELCHANGE));
  }
  void SetPaperNames(std::initializer_list<const char16_t*> names) {
    g_.VFreePaperSizeNames();
    g_.m_cPaperNames = (int)names.size();
    g_.m_pPaperNames = static_cast<WCHAR*>(LocalAlloc(LPTR, sizeof(WCHAR) * 64 * (names.size() + 1)));
    int i = 0;
    for (const char16_t* n : names) lstrcpynW(g_.m_pPaperNames + 64 * i++, n, 64);
  }
  std::u16string Selected(int id) {
    WCHAR sz[256] = {};
    LRESULT i = SendMessageW(Ctl(id), CB_GETCURSEL, 0, 0);
    if (i == CB_ERR) return u"<none>";
    SendMessageW(Ctl(id), CB_GETLBTEXT, (WPARAM)i, reinterpret_cast<LPARAM>(sz));
    return sz;
  }
  std::vector<std::u16string> Entries(int id) {
    std::vector<std::u16string> out;
    LRESULT n = SendMessageW(Ctl(id), CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; i++) {
      WCHAR sz[256] = {};
      SendMessageW(Ctl(id), CB_GETLBTEXT, (WPARAM)i, reinterpret_cast<LPARAM>(sz));
      out.push_back(sz);
    }
    return out;
  }
  bool Checked(int id) { return SendMessageW(Ctl(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
  bool Enabled(int id) { return IsWindowEnabled(Ctl(id)) != FALSE; }

  rulestest::RulesSheet sheet_;
  G g_;
  CVSHEETINFO info_{};
  CVPAGEPARAMS block_{};
  std::vector<WORD> ids_;
  std::vector<POINT> sizes_;
  HWND dlg_ = nullptr;
};

// The scale that fits the document's paper onto the chosen one: the smaller
// of the two side ratios (equal products take the width ratio), in single
// precision, truncated.
TEST_F(FeaturesListsTest, FitScaleTakesTheSmallerRatioTruncated) {
  struct Case {
    const char* what;
    POINT document, target;
    int percent;
  } cases[] = {
      {"same size", {2100, 2970}, {2100, 2970}, 100},
      {"half in both sides", {2000, 3000}, {1000, 1500}, 50},
      {"ratio 0.6499 truncates", {10000, 10000}, {6499, 9000}, 64},
      {"wider but shorter: the length ratio", {2000, 3000}, {4000, 1500}, 50},
      {"equal products: the width ratio", {1000, 2000}, {2000, 4000}, 200},
  };
  SetPaperNames({u"Doc", u"Target"});
  ids_ = {1, 2};
  info_.cPapers = 2;
  info_.pwPaperIds = ids_.data();
  Fill(G::IDC_CBO_DEST_PAPER_SIZE, {u"Target"});
  SendMessageW(Ctl(G::IDC_CBO_DEST_PAPER_SIZE), CB_SETCURSEL, 0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sizes_ = {c.document, c.target};
    info_.pPaperSizes = sizes_.data();
    sheet_.pub_.dmPaperSize = 1;
    EXPECT_EQ(g_.IComputeFitScale(&block_), c.percent);
  }
  // without a paper table the scale is 100
  info_.pPaperSizes = nullptr;
  EXPECT_EQ(g_.IComputeFitScale(&block_), 100);
}

// Paper ids and fit-to entries: an id that is no printer paper finds no
// entry, a name not in the list gives id 0.
TEST_F(FeaturesListsTest, FitToEntriesAndPaperIdsMapByName) {
  SetPaperNames({u"Letter", u"Legal", u"A4", u"A5"});
  Fill(G::IDC_CBO_DEST_PAPER_SIZE, {u"A4", u"Letter", u"Other"});
  EXPECT_EQ(g_.IFindPaperNameIndexByValue(&block_, 9), 0);   // "A4" (the list is sorted)
  EXPECT_EQ(g_.IFindPaperNameIndexByValue(&block_, 5), -1);  // Legal is not listed
  EXPECT_EQ(g_.IFindPaperNameIndexByValue(&block_, 77), -1);
  EXPECT_EQ(g_.IFindPaperIndexByName(&block_, 1), 1);  // "Letter"
  EXPECT_EQ(g_.IFindPaperIndexByName(&block_, 2), 0);  // "Other"
  // without the name list the first paper answers
  g_.VFreePaperSizeNames();
  EXPECT_EQ(g_.IFindPaperIndexByName(&block_, 1), 1);
  EXPECT_EQ(g_.IFindPaperNameIndexByValue(&block_, 9), -1);
}

// The size text: millimetres to the nearest whole number with halves
// rounded down, width first in portrait on an office printer.
TEST_F(FeaturesListsTest, PaperDimensionsTextRoundsHalvesDown) {
  struct Case {
    const char* what;
    POINT size;
    SHORT orientation;
    const char16_t* text;
  } cases[] = {
      {"210.5 x 297.4", {2105, 2974}, DMORIENT_PORTRAIT, u"210 \u00D7 297 mm"},
      {"210.6 rounds up", {2106, 2970}, DMORIENT_PORTRAIT, u"211 \u00D7 297 mm"},
      {"landscape: length first", {2100, 2970}, DMORIENT_LANDSCAPE, u"297 \u00D7 210 mm"},
  };
  State()->dwMetric = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sizes_[0] = c.size;
    State()->sOrientation = c.orientation;
    g_.VUpdatePaperDimensionsText(&block_);
    EXPECT_EQ(std::u16string(g_.m_szPaperDimensions), c.text);
  }
}

// Remembered types: a new type goes into a free place, or, when the places
// are full, the oldest goes; a type the list shows is not stored again but
// is selected.
TEST_F(FeaturesListsTest, RememberedTypesKeepTheLastThree) {
  g_.m_fMediaTypePopup = TRUE;
  auto setPlaces = [&](std::initializer_list<const char16_t*> names) {
    int i = 0;
    for (auto& place : State()->aszMediaHistory) place[0] = 0;
    for (const char16_t* n : names) lstrcpynW(State()->aszMediaHistory[i++], n, 128);
  };
  auto places = [&] {
    std::vector<std::u16string> out;
    for (int i = 0; i < 3; i++) out.push_back(State()->aszMediaHistory[i]);
    return out;
  };
  setPlaces({u"Brochure", u"Photo", u"Card"});
  ASSERT_TRUE(g_.VSelectMediaTypeByName(&block_, u"Label"));
  g_.VRememberChosenMediaType(&block_, u"Label");
  EXPECT_EQ(places(), (std::vector<std::u16string>{u"Photo", u"Card", u"Label"}));
  EXPECT_EQ(Entries(G::IDC_CBO_MEDIA_TYPE_IS),
            (std::vector<std::u16string>{u"Plain", u"Photo", u"Card", u"Label", u"More..."}));
  EXPECT_EQ(Selected(G::IDC_CBO_MEDIA_TYPE_IS), u"Label");
  EXPECT_EQ(sheet_.Current("MediaType"), u"LABEL");

  setPlaces({u"Brochure"});
  g_.VFillMediaTypeCombo(Ctl(G::IDC_CBO_MEDIA_TYPE_IS), &block_);
  g_.VRememberChosenMediaType(&block_, u"Brochure");
  EXPECT_EQ(places(), (std::vector<std::u16string>{u"Brochure", u"", u""}));
  EXPECT_EQ(Selected(G::IDC_CBO_MEDIA_TYPE_IS), u"Brochure");
  // a name no option carries selects nothing
  EXPECT_FALSE(g_.VSelectMediaTypeByName(&block_, u"Velvet"));
}

// The size list: the current size first, remembered sizes that are options
// (one beyond the options is dropped; the current one is not listed twice),
// "More..." and, with consumer custom paper, "Custom".
TEST_F(FeaturesListsTest, SizeListShowsCurrentThenRememberedSizes) {
  sheet_.Select("PaperSize", 2);  // A4
  State()->asPaperSizeHistory[0] = 2;
  State()->asPaperSizeHistory[1] = 7;
  State()->asPaperSizeHistory[2] = 1;
  sheet_.extraSettings["CVConsumerCustomPaper"] = "TRUE";
  g_.VFillPaperSizeCombo(Ctl(G::IDC_CBO_MEDIA_SIZE_IS), &block_);
  EXPECT_EQ(Entries(G::IDC_CBO_MEDIA_SIZE_IS), (std::vector<std::u16string>{u"A4", u"Legal", u"More...", u"Custom"}));
  EXPECT_EQ(Selected(G::IDC_CBO_MEDIA_SIZE_IS), u"A4");
  EXPECT_EQ(State()->asPaperSizeHistory[1], -1);
}

// Two-sided printing chosen in the list: "Automatic" takes the duplex unit,
// the other entry prints the sides by hand; off clears a booklet.
TEST_F(FeaturesListsTest, TwoSidedChoiceSelectsUnitOrHand) {
  FillLayoutLists();
  sheet_.Select("CVUseAutoDuplexUnit", 0);
  Choose(G::IDC_CBO_TWO_SIDED_PRINTING, 2);
  EXPECT_EQ(sheet_.Current("CVUseAutoDuplexUnit"), u"TRUE");
  EXPECT_EQ(State()->dwManualDuplex, 0u);
  EXPECT_EQ(State()->sDuplex, DMDUP_VERTICAL);  // portrait, not flipped: the long edge
  EXPECT_EQ(sheet_.Current("Duplex"), u"VERTICAL");
  // preserve layout is selected while the person never touched it
  EXPECT_EQ(sheet_.Current("CVAutoDuplexScaling"), u"TRUE");

  Choose(G::IDC_CBO_BOOKLET_PRINTING, 1);
  EXPECT_EQ(State()->sBooklet, 1);
  EXPECT_EQ(State()->dwPagesPerSheet, 2u);
  Choose(G::IDC_CBO_TWO_SIDED_PRINTING, 0);
  EXPECT_EQ(State()->sDuplex, DMDUP_SIMPLEX);
  EXPECT_EQ(sheet_.Current("Duplex"), u"NONE");
  EXPECT_EQ(State()->sBooklet, 0);
  EXPECT_EQ(State()->dwPagesPerSheet, 1u);
  EXPECT_EQ(Selected(G::IDC_CBO_BOOKLET_PRINTING), u"Off");
  EXPECT_FALSE(Enabled(G::IDC_CHK_FLIP_PAGES_UP));
  EXPECT_FALSE(Enabled(G::IDC_CBO_BOOKLET_PRINTING));
}

// A booklet means two pages per sheet, no back covers and no page order;
// in landscape the pages flip up, and the box cannot be changed.
TEST_F(FeaturesListsTest, BookletSetsTwoPagesAndFlipsInLandscape) {
  FillLayoutLists();
  Choose(G::IDC_CBO_TWO_SIDED_PRINTING, 2);
  SendMessageW(Ctl(G::IDC_RB_LANDSCAPE), BM_SETCHECK, BST_CHECKED, 0);
  g_.BOnCommand(&block_, G::IDC_RB_LANDSCAPE, BN_CLICKED);
  ASSERT_EQ(State()->sOrientation, DMORIENT_LANDSCAPE);
  State()->dwBackCover = 1;
  State()->dwMediaWord7276 = 1;
  Choose(G::IDC_CBO_BOOKLET_PRINTING, 2);
  EXPECT_EQ(Selected(G::IDC_CBO_PAGES_PER_SHEET), u"2");
  EXPECT_EQ(State()->dwPagesPerSheet, 2u);
  EXPECT_EQ(State()->dwBackCover, 0u);
  EXPECT_EQ(State()->dwMediaWord7276, 0u);
  EXPECT_TRUE(Checked(G::IDC_CHK_FLIP_PAGES_UP));
  EXPECT_FALSE(Enabled(G::IDC_CHK_FLIP_PAGES_UP));
  EXPECT_FALSE(Enabled(G::IDC_CBO_PAGE_ORDER));
  EXPECT_EQ(State()->sDuplex, DMDUP_HORIZONTAL);  // a booklet flipped up binds on the short edge

  // four pages per sheet ends the booklet and frees flip pages up
  Choose(G::IDC_CBO_PAGES_PER_SHEET, 2);
  EXPECT_EQ(State()->dwPagesPerSheet, 3u);  // the four-up choice
  EXPECT_EQ(State()->sBooklet, 0);
  EXPECT_EQ(Selected(G::IDC_CBO_BOOKLET_PRINTING), u"Off");
  EXPECT_TRUE(Enabled(G::IDC_CHK_FLIP_PAGES_UP));
  EXPECT_TRUE(Enabled(G::IDC_CBO_PAGE_ORDER));

  // one page per sheet: page order back to the first entry and disabled
  Choose(G::IDC_CBO_PAGE_ORDER, 3);
  EXPECT_EQ(State()->sNupPageOrder, 3);
  Choose(G::IDC_CBO_PAGES_PER_SHEET, 0);
  EXPECT_EQ(Selected(G::IDC_CBO_PAGE_ORDER), u"RD");
  EXPECT_FALSE(Enabled(G::IDC_CBO_PAGE_ORDER));
}

// Reading the group when the page is left: the booklet's page count and
// scale, cleared borders and straight path, the Features page to open
// first; a manual entry with the duplex-unit option already off still
// means printing by hand.
TEST_F(FeaturesListsTest, ReadingTheGroupKeepsTheBookletAndTheManualChoice) {
  FillLayoutLists();
  sheet_.Select("CVUseAutoDuplexUnit", 0);
  State()->sDuplex = DMDUP_VERTICAL;
  State()->dwPagesPerSheet = 4;
  State()->sScaling = 80;
  State()->dwNupBorders = 1;
  State()->dwStraightPaperPath = 1;
  State()->dwBackCover = 1;
  sheet_.context.m_iBookletSelection = 1;
  SendMessageW(Ctl(G::IDC_CBO_TWO_SIDED_PRINTING), CB_SETCURSEL, 1, 0);
  SendMessageW(Ctl(G::IDC_CBO_PAGES_PER_SHEET), CB_SETCURSEL, 1, 0);
  g_.VSyncLayoutControls(&block_, 2);
  EXPECT_EQ(State()->dwPagesPerSheet, 2u);
  EXPECT_EQ(State()->sScaling, 100);
  EXPECT_EQ(State()->sBooklet, 1);
  EXPECT_EQ(State()->dwBackCover, 0u);
  EXPECT_EQ(State()->dwNupBorders, 0u);
  EXPECT_EQ(State()->dwStraightPaperPath, 0u);
  EXPECT_EQ(State()->lStartPage, -999);
  EXPECT_EQ(sheet_.Current("CVUseAutoDuplexUnit"), u"FALSE");
  EXPECT_EQ(State()->dwManualDuplex, 1u);
}

// Fitting onto another paper: chosen with several pages per sheet it
// returns to one page per sheet; read back while several pages per sheet
// are kept it gives way to the document's paper.
TEST_F(FeaturesListsTest, FittingOntoAnotherPaperAndPagesPerSheetExcludeEachOther) {
  FillLayoutLists();
  SetPaperNames({u"Letter", u"Legal", u"A4", u"A5"});
  Fill(G::IDC_CBO_DEST_PAPER_SIZE, {u"A4", u"A5", u"Letter"});
  SendMessageW(Ctl(G::IDC_CBO_DEST_PAPER_SIZE), CB_SETCURSEL, 1, 0);  // A5
  State()->dwPagesPerSheet = 2;
  SendMessageW(Ctl(G::IDC_RB_PRINT_DOC_ON), BM_SETCHECK, BST_CHECKED, 0);
  ASSERT_TRUE(g_.BOnCommand(&block_, G::IDC_RB_PRINT_DOC_ON, BN_CLICKED));
  EXPECT_EQ(State()->dwPagesPerSheet, 1u);
  EXPECT_EQ(State()->dwFitToOtherSize, 1u);
  EXPECT_EQ(State()->sFitPaperSize, 11);  // A5
  EXPECT_EQ(State()->sScaling, 68);       // Letter 2159 x 2794 onto A5 1480 x 2100: the width ratio 0.6855
  EXPECT_TRUE(Enabled(G::IDC_CBO_DEST_PAPER_SIZE));
  EXPECT_EQ(sheet_.Current("CVCenterOnPage"), u"FALSE");

  // several pages per sheet kept while the page is left: no fitting
  State()->dwPagesPerSheet = 2;
  State()->sBooklet = 0;
  g_.VSyncResizingControls(&block_, 2);
  EXPECT_EQ(State()->dwFitToOtherSize, 0u);
  EXPECT_EQ(State()->sFitPaperSize, 1);  // the document's Letter
  EXPECT_EQ(State()->sScaling, 100);
  EXPECT_EQ(State()->lStartPage, -999);

  // actual size again
  SendMessageW(Ctl(G::IDC_RB_ACTUAL_SIZE), BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(Ctl(G::IDC_RB_PRINT_DOC_ON), BM_SETCHECK, BST_UNCHECKED, 0);
  ASSERT_TRUE(g_.BOnCommand(&block_, G::IDC_RB_ACTUAL_SIZE, BN_CLICKED));
  EXPECT_EQ(g_.m_iResizingMode, 0);
  EXPECT_FALSE(Enabled(G::IDC_CBO_DEST_PAPER_SIZE));
}

// Borderless photos print at actual size, unscaled, with the centring and
// margin options off.
TEST_F(FeaturesListsTest, BorderlessPhotoForcesActualSize) {
  sheet_.Select("CVBorderLessPhoto", 1);
  g_.m_iResizingMode = 1;
  State()->dwFitToOtherSize = 1;
  State()->sScaling = 80;
  SendMessageW(Ctl(G::IDC_RB_PRINT_DOC_ON), BM_SETCHECK, BST_CHECKED, 0);
  g_.VUpdateBorderlessCenter(&block_);
  EXPECT_EQ(g_.m_iResizingMode, 0);
  EXPECT_TRUE(Checked(G::IDC_RB_ACTUAL_SIZE));
  EXPECT_FALSE(Checked(G::IDC_RB_PRINT_DOC_ON));
  EXPECT_EQ(State()->dwFitToOtherSize, 0u);
  EXPECT_EQ(State()->sScaling, 100);
  for (const char* f : {"CVCenterOnPage", "CVSymmetricMargins", "CVMinimizeMargins"})
    EXPECT_EQ(sheet_.Current(f), u"FALSE") << f;
}

}  // namespace
