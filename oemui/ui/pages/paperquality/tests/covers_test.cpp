// The Paper/Quality page's paper source, different-paper list and page
// exceptions on a dialog with the page's controls, over a sheet of driver
// items: the entry kinds, the list under booklet printing, the bin and
// paper-type maps, the words each entry's choice is kept in, and the page
// exception list with its availability and configured marks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/pages/paperquality/tests/lists_dialog.h"
#include "oemui/ui/rules/tests/rules_sheet.h"
#include "platform/windows.h"

namespace {

using rulestest::FeatureSpec;

std::vector<FeatureSpec> CoverFeatures(bool fPageExceptions) {
  std::vector<FeatureSpec> f = {
      {"InputBin",
       {{u"FORMSOURCE", u"Automatically Select"},
        {u"PrinterAutoSelect", u"Printer Auto Select"},
        {u"ManualFeed", u"Manual Feed"},
        {u"Tray1", u"Tray 1"},
        {u"Tray2", u"Tray 2"}},
       DMPUB_DEFSOURCE,
       0},
      {"MediaType", {{u"PLAIN", u"Plain Paper"}, {u"CV_PHOTO_GLOSSY", u"Photo Paper, Glossy"}, {u"CV_BROCHURE", u"Brochure"}},
       DMPUB_MEDIATYPE, 0},
      {"CVCovers",
       {{u"First_Page", u"First Page"},
        {u"Other_Pages", u"Other Pages"},
        {u"Last_Page", u"Last Page"},
        {u"Back_Cover", u"Back Cover"},
        {u"Front_Cover", u"Front Cover"},
        {u"Back_Cover_from_Feeder", u"Back Cover from Feeder"},
        {u"Front_Cover_from_Feeder", u"Front Cover from Feeder"}},
       0, 0},
  };
  if (fPageExceptions)
    f.push_back({"CVPageExceptions",
                 {{u"CoverInsertion", u"Cover Insertion"},
                  {u"PrintedInsertion", u"Printed Insertion"},
                  {u"BlankInsertion", u"Blank Insertion"},
                  {u"ChapterPages", u"Chapter Pages"}},
                 0, 0});
  return f;
}

class CoversTest : public ::testing::Test {
 protected:
  explicit CoversTest(bool fPageExceptions = false) : sheet_(CoverFeatures(fPageExceptions)) {}
  void SetUp() override {
    dlg_ = pqtest::CreateListsDialog();
    ASSERT_NE(dlg_, nullptr);
    page_.VAttachListControls(dlg_);
    for (const char16_t* name : {u"Automatically Select", u"Printer Auto Select", u"Manual Feed", u"Tray 1", u"Tray 2"}) {
      std::u16string n = name;
      n.resize(24, u'\0');
      binNames_ += n;
    }
    info_.cBins = (DWORD)bins_.size();
    info_.pwBinIds = bins_.data();
    info_.pBinNames = binNames_.data();
    info_.cMediaTypes = (DWORD)mediaIds_.size();
    info_.pdwMediaTypeIds = mediaIds_.data();
    block_.apv[0] = &page_;
    block_.apv[1] = &sheet_.context;
    block_.apv[3] = &info_;
  }
  void TearDown() override {
    if (dlg_ != nullptr) DestroyWindow(dlg_);
  }
  PRIVATEDEVMODE* State() { return sheet_.context.PState(); }
  // A 16-bit word of the UI state read from its bytes (little-endian).
  int Word(size_t offset) {
    const BYTE* b = reinterpret_cast<const BYTE*>(State()) + offset;
    return (int16_t)(b[0] | (b[1] << 8));
  }
  HWND Item(int id) { return GetDlgItem(dlg_, id); }

  rulestest::RulesSheet sheet_;
  CCVPaperQualityTab page_;
  CVSHEETINFO info_{};
  CVPAGEPARAMS block_{};
  std::vector<WORD> bins_{15, 7, 4, 1, 2};
  std::u16string binNames_;
  std::vector<DWORD> mediaIds_{1, 3, 260};
  HWND dlg_ = nullptr;
};

TEST_F(CoversTest, EntryTextsMapToTheirKinds) {
  struct Case {
    const char16_t* text;
    int kind;
  } cases[] = {{u"First Page", 0},  {u"Other Pages", 1},  {u"Last Page", 2},
               {u"Back Cover", 3},  {u"<< Front Cover", 4}, {u"Back Cover from Feeder", 5},
               {u"Front Cover from Feeder", 6}, {u"Inserted Sheet", 0}};
  for (const Case& c : cases) EXPECT_EQ(page_.IGetCoverEntryKind(c.text, &sheet_.context), c.kind) << c.kind;
}

// The source option's bin skips the options that carry the constraint mark;
// paper-type ids map to options and back.
TEST_F(CoversTest, BinsAndPaperTypeIdsMapToOptions) {
  EXPECT_EQ(page_.IGetInputBinIndex(3, &block_), 1);
  sheet_.Item("InputBin").pOptType->pOptParam[2].Flags |= OPTPF_OVERLAY_WARNING_ICON;
  EXPECT_EQ(page_.IGetInputBinIndex(3, &block_), 4);
  EXPECT_EQ(page_.IGetInputBinIndex(-1, &block_), 15);
  EXPECT_EQ(page_.IGetInputBinIndex(9, &block_), 15);
  EXPECT_EQ(page_.IFindMediaTypeIndexById(3, &block_), 1);
  EXPECT_EQ(page_.IFindMediaTypeIndexById(999, &block_), 0);
  EXPECT_EQ(page_.IGetMediaTypeIdAt(2, &block_), 260);
  EXPECT_EQ(page_.IGetMediaTypeIdAt(7, &block_), 1);
}

// With booklet printing the list has no last page, and the back covers only
// when they are printed.
TEST_F(CoversTest, CoverListFollowsBookletPrinting) {
  State()->dwDifferentFirstPage = 1;
  page_.VFillCoversCombo(&sheet_.context, TRUE);
  EXPECT_EQ(pqtest::ListEntries(Item(427)).size(), 7u);

  State()->sBooklet = 1;
  State()->dwBackCover = 0;
  State()->dwMediaWord7276 = 1;
  page_.VFillCoversCombo(&sheet_.context, TRUE);
  EXPECT_EQ(pqtest::ListEntries(Item(427)),
            (std::vector<std::u16string>{u"First Page", u"Other Pages", u"Front Cover", u"Back Cover from Feeder",
                                         u"Front Cover from Feeder"}));
  EXPECT_TRUE(page_.m_fBackFeederMark);
  EXPECT_FALSE(page_.m_fBackCoverMark);
}

// Without different paper the page's source and type go to the other-pages
// words and are copied into the first-page and last-page words; with it the
// selected entry alone takes the choice.
TEST_F(CoversTest, EntryChoicesAreKeptInTheirWords) {
  page_.VFillMediaTypeCombo(&block_);
  // the source list leaves out the automatic choice (the first bin name)
  EXPECT_EQ(pqtest::ComboEntries(Item(433)),
            (std::vector<std::u16string>{u"Printer Auto Select", u"Manual Feed", u"Tray 1", u"Tray 2"}));
  SendMessageW(Item(433), CB_SELECTSTRING, (WPARAM)-1, reinterpret_cast<LPARAM>(u"Tray 1"));
  SendMessageW(Item(435), CB_SELECTSTRING, (WPARAM)-1, reinterpret_cast<LPARAM>(u"Photo Paper, Glossy"));
  page_.VOnCoverListSelChange(&block_);
  for (size_t offset : {3096, 3072, 7260}) EXPECT_EQ(Word(offset), 1) << offset;       // bin of Tray 1
  for (size_t offset : {3098, 3074, 7262}) EXPECT_EQ(Word(offset), 3) << offset;       // id of glossy photo
  EXPECT_EQ(page_.m_aiSlotSource[1], 3);

  State()->dwDifferentFirstPage = 1;
  SendMessageW(Item(430), BM_SETCHECK, BST_CHECKED, 0);
  page_.VFillCoversCombo(&sheet_.context, TRUE);
  SendMessageW(Item(427), LB_SELECTSTRING, (WPARAM)-1, reinterpret_cast<LPARAM>(u"Front Cover"));
  SendMessageW(Item(433), CB_SELECTSTRING, (WPARAM)-1, reinterpret_cast<LPARAM>(u"Tray 2"));
  SendMessageW(Item(435), CB_SELECTSTRING, (WPARAM)-1, reinterpret_cast<LPARAM>(u"Brochure"));
  page_.VOnCoverListSelChange(&block_);
  EXPECT_EQ(Word(7264), 2);
  EXPECT_EQ(Word(7266), 260);
  EXPECT_EQ(Word(3096), 1);  // the other pages keep theirs
  EXPECT_EQ(Word(3098), 3);
}

class PageExceptionsTest : public CoversTest {
 protected:
  PageExceptionsTest() : CoversTest(true) {}
};

// Printed and blank insertions need one page per sheet, no manual duplex
// and no booklet; chapter pages need no manual duplex and, with several
// pages per sheet, booklet printing. A configured kind is marked.
TEST_F(PageExceptionsTest, AvailabilityFollowsTheLayout) {
  struct Case {
    const char* what;
    DWORD pagesPerSheet, manualDuplex;
    SHORT booklet;
    std::vector<int> available;  // cover, printed, blank, chapter
    bool constraintShown;
  } cases[] = {
      {"one page per sheet", 1, 0, 0, {1, 1, 1, 1}, false},
      {"two pages per sheet", 2, 0, 0, {1, 0, 0, 0}, true},
      {"two per sheet in a booklet", 2, 0, 1, {1, 0, 0, 1}, true},
      {"manual duplex", 1, 1, 0, {1, 0, 0, 0}, true},
  };
  page_.VUpdatePageExceptionsControls(&block_);
  EXPECT_FALSE(IsWindowVisible(Item(427)));
  EXPECT_FALSE(IsWindowVisible(Item(430)));
  EXPECT_TRUE(IsWindowVisible(Item(436)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    State()->dwPagesPerSheet = c.pagesPerSheet;
    State()->dwManualDuplex = c.manualDuplex;
    State()->sBooklet = c.booklet;
    page_.VFillPageExceptionsList(&block_);
    ASSERT_EQ(pqtest::ListEntries(Item(436)),
              (std::vector<std::u16string>{u"Cover Insertion", u"Printed Insertion", u"Blank Insertion", u"Chapter Pages"}));
    std::vector<int> available;
    for (int i = 0; i < 4; i++) available.push_back((int)(SendMessageW(Item(436), LB_GETITEMDATA, i, 0) & 1));
    EXPECT_EQ(available, c.available);
    EXPECT_EQ(IsWindowVisible(Item(1003)) != FALSE, c.constraintShown);
  }
  State()->dwPagesPerSheet = 1;
  State()->dwManualDuplex = 0;
  State()->sBooklet = 0;
  State()->adwValues8092[2] = 8;  // a cover insertion is configured
  page_.m_iPageExceptionKind = 2;
  page_.VFillPageExceptionsList(&block_);
  EXPECT_EQ(SendMessageW(Item(436), LB_GETITEMDATA, 0, 0), 3);
  EXPECT_EQ(SendMessageW(Item(436), LB_GETITEMDATA, 1, 0), 1);
  // the exception opened last is selected again
  EXPECT_EQ(SendMessageW(Item(436), LB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(page_.VShowPageExceptionsState(3, &block_), 1);
  EXPECT_EQ(page_.VShowPageExceptionsState(4, &block_), 0);
}

}  // namespace
