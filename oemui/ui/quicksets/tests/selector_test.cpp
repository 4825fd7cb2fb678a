// The quick-set group on a page (a test page carrying the group's four
// controls where the page templates place them), the name dialog of a new
// set, deleting from the combo, applying a set and the check that withdraws
// the selection once a setting no longer matches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oemui/ui/quicksets/tests/qs_fixture.h"
#include "platform/base/resource_table.h"

namespace {

using cvtest::Str;
using qstest::QuickSetTest;

// A page with the quick-set group, as the Output, Job Storage and Features
// pages carry it.
std::vector<BYTE> GroupPageTemplate() {
  using namespace cvx::rc;
  DialogTemplate dlg = Dialog(0, 0, 400, 120, DS_SETFONT | WS_POPUP | WS_CAPTION);
  dlg.title = u"Output";
  // The controls are found by these ids and have no text here, so captions read later were set by
  // the manager. CBS_SORT orders the list, and CBS_DROPDOWN gives the combo the edit child whose
  // text limit is tested.
  dlg.items = {
      GroupBox(483, 9, 4, 381, 30),
      ComboBox(485, 16, 15, 235, 86, CBS_DROPDOWN | CBS_AUTOHSCROLL | CBS_SORT | WS_VSCROLL | WS_GROUP | WS_TABSTOP),
      PushButton(489, 263, 15, 54, 14, WS_TABSTOP),
      PushButton(490, 325, 15, 54, 14, WS_TABSTOP),
  };
  std::vector<BYTE> bytes;
  std::string error;
  EXPECT_TRUE(cvx::base::BuildDialogTemplate(dlg, &bytes, &error)) << error;
  return bytes;
}

// Handles no message, so the page does not react to its controls and each test calls the manager's
// methods itself.
INT_PTR CALLBACK PlainPageProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

std::vector<std::u16string> ComboItems(HWND combo) {
  std::vector<std::u16string> out;
  LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    // CB_GETLBTEXT takes no buffer size, so the buffer must hold the longest item: 81 characters
    // and a terminator fit in 100.
    WCHAR sz[100] = {};
    SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(sz));
    out.emplace_back(sz);
  }
  return out;
}

std::u16string WindowText(HWND h) {
  WCHAR sz[300] = {};
  GetWindowTextW(h, sz, 300);
  return sz;
}

class QuickSetPageTest : public QuickSetTest {
 protected:
  void SetUp() override {
    QuickSetTest::SetUp();
    std::string lib = cvtest::BuildLibDir() + "/cvxui.so";
    std::u16string wide(lib.begin(), lib.end());
    plugin_ = LoadLibraryExW(wide.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(plugin_, nullptr);
    sheet_->Param()->hModule = plugin_;
    CCVXmlRules rules;
    OpenModelRules(&rules);
    // Two managers run one after the other on the same printer, the first with
    // InstallationComplete at 1, the second at 0. Tests work with the second, so it meets a pool
    // the first has already been through.
    SetInstallationComplete(1);
    NewManager().BInitialize(&rules, &sheet_->context.m_UIState);
    SetInstallationComplete(0);
    m_ = &NewManager();
    ASSERT_TRUE(m_->BInitialize(&rules, &sheet_->context.m_UIState));
    // The template is a temporary that lives until the end of this statement, which is long enough
    // because the dialog is built during the call.
    page_ = CreateDialogIndirectParamW(nullptr, GroupPageTemplate().data(), nullptr, PlainPageProc, 0);
    ASSERT_NE(page_, nullptr);
    m_->VInitPageControls(page_, &group_, &combo_, &save_, &delete_);
  }
  void TearDown() override {
    // The page goes before the base class frees the managers that work on its controls. The
    // plug-in module is freed last, since the sheet's parameter block names it.
    if (page_ != nullptr) DestroyWindow(page_);
    QuickSetTest::TearDown();
    if (plugin_ != nullptr) FreeLibrary(plugin_);
  }
  void SelectInCombo(const std::u16string& name) {
    // Starting at -1 searches the whole list.
    LRESULT i = SendMessageW(combo_, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(name.c_str()));
    ASSERT_NE(i, CB_ERR);
    // CB_SETCURSEL sends no selection notice, so a test has to call the manager afterwards, as a
    // page would on the user's choice.
    SendMessageW(combo_, CB_SETCURSEL, WPARAM(i), 0);
  }

  HMODULE plugin_ = nullptr;
  CCVQuickSetManager* m_ = nullptr;
  HWND page_ = nullptr, group_ = nullptr, combo_ = nullptr, save_ = nullptr, delete_ = nullptr;
};

TEST_F(QuickSetPageTest, GroupIsCaptionedAndListsTheVisibleSetsSorted) {
  EXPECT_EQ(WindowText(group_), u"&Print Task Quick Sets");
  EXPECT_EQ(WindowText(save_), u"Sa&ve");
  EXPECT_EQ(WindowText(delete_), u"De&lete");
  // A hidden set stays in the manager and is left out of the combo: six of the seven sets are
  // listed. The leading blank puts the default settings first.
  m_->PFindQuickSet(u"General Everyday Printing")->dwFlags |= QSF_HIDDEN;
  m_->VRefreshCombo(combo_, save_, delete_);
  EXPECT_EQ(ComboItems(combo_), (std::vector<std::u16string>{u" Default Print Settings", u"Envelopes", u"Factory Defaults",
                                                             u"Fast Draft Printing", u"Photo Printing",
                                                             u"Two-sided (Duplex) Printing"}));
  // The set in use is a built-in one, so there is nothing new to save and nothing the user may
  // delete.
  EXPECT_EQ(WindowText(combo_), u"Factory Defaults");
  EXPECT_FALSE(IsWindowEnabled(save_));
  EXPECT_FALSE(IsWindowEnabled(delete_));
  ShowWindow(page_, SW_SHOW);
  EXPECT_TRUE(cvx::testing::SaveWindowPicture(page_, cvtest::BuildLibDir() + "/../quickset_selector.png"));
  // more than 81 characters cannot be typed
  EXPECT_EQ(SendMessageW(GetWindow(combo_, GW_CHILD), EM_GETLIMITTEXT, 0, 0), 81);
}

TEST_F(QuickSetPageTest, ButtonsFollowTheNamedSet) {
  CCVQuickSet* mine = m_->PAllocQuickSet();
  lstrcpynW(mine->szName, u"Mine", 82);
  mine->dwFlags = QSF_USER;
  // The count is raised by hand here, next to the allocation, to keep it in step with the list.
  ++m_->m_nSetCount;
  // Delete needs a selected set that belongs to the user. Save needs a name while no set is
  // selected, and the prompt text counts as one; an empty name enables neither.
  struct Case {
    const char16_t* name;
    BOOL selected;
    bool save, del;
  } cases[] = {
      {u"Mine", TRUE, false, true},
      {u"Factory Defaults", TRUE, false, false},
      {u"Type new Quick Set name here", FALSE, true, false},
      {u"", FALSE, false, false},
  };
  for (const Case& c : cases) {
    // Both buttons start enabled, so a disabled one must be the work of the call under test.
    EnableWindow(save_, TRUE);
    EnableWindow(delete_, TRUE);
    lstrcpynW(m_->m_szCurrentName, c.name, 82);
    m_->m_bSetSelected = c.selected;
    m_->VUpdateSaveDeleteButtons(save_, delete_);
    EXPECT_EQ(IsWindowEnabled(save_) != FALSE, c.save) << std::u16string(c.name).size();
    EXPECT_EQ(IsWindowEnabled(delete_) != FALSE, c.del) << std::u16string(c.name).size();
  }
  // With Save disabled and Delete enabled, the update is expected to leave the keyboard focus on
  // Delete.
  lstrcpynW(m_->m_szCurrentName, u"Mine", 82);
  m_->m_bSetSelected = TRUE;
  m_->VUpdateSaveDeleteButtons(save_, delete_);
  EXPECT_EQ(GetFocus(), delete_);
}

TEST_F(QuickSetPageTest, PromptOpensTheNameDialogWhichTakesOnlyANameWithSomethingButBlanks) {
  std::string png = cvtest::BuildLibDir() + "/../quickset_name_dialog.png";
  bool ran = false;
  // Must be queued before BSaveCurrentAs, which does not return until the dialog is closed. The
  // flag proves that the dialog really opened, as the checks inside would otherwise be skipped
  // unnoticed.
  cvx::testing::PushModalScript([&](HWND dlg) {
    ran = true;
    HWND edit = GetDlgItem(dlg, 494), ok = GetDlgItem(dlg, IDOK);
    EXPECT_EQ(WindowText(dlg), u"Print Task Quicksets");
    EXPECT_EQ(WindowText(GetDlgItem(dlg, 493)), u"Please type a name for the new Print Task Quick Set:");
    EXPECT_EQ(WindowText(GetDlgItem(dlg, 491)), u"Name");
    EXPECT_FALSE(IsWindowEnabled(ok));
    EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 81);
    // Changing the text makes the edit control notify the dialog, which then decides about OK
    // again: three blanks keep it disabled.
    SetWindowTextW(edit, u"   ");
    EXPECT_FALSE(IsWindowEnabled(ok));
    SetWindowTextW(edit, u" Trip ");
    EXPECT_TRUE(IsWindowEnabled(ok));
    EXPECT_TRUE(cvx::testing::SaveWindowPicture(dlg, png));
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
  });
  SetWindowTextW(combo_, m_->m_szPrompt);
  // Passing the prompt as the name asks for a real one through the dialog. An empty name does the
  // same in the next test, while a name such as "Mine" is saved without asking.
  m_->BSaveCurrentAs(page_, m_->m_szPrompt, save_, delete_, &sheet_->context.m_UIState, FALSE);
  ASSERT_TRUE(ran);
  // blanks are kept as typed
  EXPECT_NE(m_->PFindQuickSet(u" Trip "), nullptr);
  // The new value is the last in enumeration order, and the name starts at byte 12 of the stored
  // form.
  EXPECT_EQ(Str(PoolValues().back().second.data(), 12, 82), u" Trip ");
  EXPECT_TRUE(m_->m_bSetSelected);
  EXPECT_FALSE(IsWindowEnabled(save_));
  EXPECT_TRUE(IsWindowEnabled(delete_));
}

TEST_F(QuickSetPageTest, ClosingTheNameDialogSavesNothing) {
  cvx::testing::PushModalScript([&](HWND dlg) {
    SetWindowTextW(GetDlgItem(dlg, 494), u"Unused");
    SendMessageW(dlg, WM_CLOSE, 0, 0);
  });
  lstrcpynW(m_->m_szCurrentName, u"Photo Printing", 82);
  m_->BSaveCurrentAs(page_, u"", save_, delete_, &sheet_->context.m_UIState, FALSE);
  // Leaving the dialog also drops the selection, although m_szCurrentName named an existing set.
  EXPECT_FALSE(m_->m_bSetSelected);
  EXPECT_EQ(m_->PFindQuickSet(u"Unused"), nullptr);
  // Seven values are what SetUp leaves in the pool; a saved set would make eight.
  EXPECT_EQ(PoolValues().size(), 7u);
}

TEST_F(QuickSetPageTest, DeleteAsksAndTheComboShowsThePromptAfterwards) {
  m_->BSaveCurrentAs(page_, u"Mine", save_, delete_, &sheet_->context.m_UIState, FALSE);
  m_->VRefreshCombo(combo_, save_, delete_);
  SelectInCombo(u"Mine");
  // Cancel keeps it
  cvx::testing::PushMessageBoxAnswer(IDCANCEL);
  m_->VDeleteSelected(page_, combo_, save_, delete_);
  // Taking the boxes also checks that the question was asked once and not repeated after Cancel.
  auto boxes = cvx::testing::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Are you sure you want to delete the selected item?");
  EXPECT_EQ(boxes[0].type, UINT(MB_OKCANCEL | MB_ICONWARNING));
  EXPECT_NE(m_->PFindQuickSet(u"Mine"), nullptr);
  EXPECT_EQ(PoolValues().size(), 8u);
  // OK deletes it
  SelectInCombo(u"Mine");
  cvx::testing::PushMessageBoxAnswer(IDOK);
  m_->VDeleteSelected(page_, combo_, save_, delete_);
  EXPECT_EQ(m_->PFindQuickSet(u"Mine"), nullptr);
  EXPECT_EQ(PoolValues().size(), 7u);
  EXPECT_EQ(WindowText(combo_), u"Type new Quick Set name here");
  EXPECT_EQ(std::u16string(m_->m_szCurrentName), u"Type new Quick Set name here");
  EXPECT_FALSE(m_->m_bSetSelected);
  EXPECT_TRUE(IsWindowEnabled(save_));
  EXPECT_FALSE(IsWindowEnabled(delete_));
  // The seven sets of the start remain, and the prompt appears in the edit field without being an
  // item of the list.
  EXPECT_EQ(ComboItems(combo_).size(), 7u);
}

TEST_F(QuickSetPageTest, ApplyingASetAndChangingAnOptionAfterwardsWithdrawsTheSelection) {
  // a set saved with A4 and two-sided printing, then other settings
  PRIVATEDEVMODE& ui = sheet_->context.m_UIState;
  ui.sOrientation = 1;
  ui.sDuplex = 2;
  ui.dwPagesPerSheet = 1;
  // The sheet's option and the matching DEVMODE field are set separately: VERTICAL is option 1 of
  // Duplex and goes with sDuplex 2.
  sheet_->Select("PaperSize", 1);
  sheet_->Select("Duplex", 1);
  m_->BSaveCurrentAs(page_, u"A4 both sides", save_, delete_, &ui, FALSE);
  // Everything the set holds is moved away again, so the values found after applying can only come
  // from the set.
  sheet_->Select("PaperSize", 0);
  sheet_->Select("Duplex", 0);
  ui.sDuplex = 1;

  m_->VRefreshCombo(combo_, save_, delete_);
  SelectInCombo(u"A4 both sides");
  m_->VApplySelected(combo_, save_, delete_, nullptr);
  EXPECT_EQ(sheet_->Current("PaperSize"), u"A4");
  EXPECT_EQ(sheet_->Current("Duplex"), u"VERTICAL");
  // The applied fields arrive in the manager's own m_UIState, which is why the checks below pass
  // that and not ui.
  EXPECT_EQ(m_->m_UIState.sDuplex, 2);
  EXPECT_TRUE(m_->m_bSetSelected);
  // the settings match the set: nothing is withdrawn
  m_->VCheckSelectionForPage(m_->m_UIState, combo_, save_, delete_, CV_QSKIND_PAPERQUALITY);
  EXPECT_TRUE(m_->m_bSetSelected);
  EXPECT_EQ(std::u16string(m_->m_szCurrentName), u"A4 both sides");

  // one option changed on the page
  sheet_->Select("PaperSize", 2);
  m_->VCheckSelectionForPage(m_->m_UIState, combo_, save_, delete_, CV_QSKIND_PAPERQUALITY);
  EXPECT_FALSE(m_->m_bSetSelected);
  EXPECT_EQ(std::u16string(m_->m_szCurrentName), u"Type new Quick Set name here");
  EXPECT_EQ(WindowText(combo_), u"Type new Quick Set name here");
  EXPECT_TRUE(IsWindowEnabled(save_));
  EXPECT_FALSE(IsWindowEnabled(delete_));
}

// Which group a page is judged by: a field of another page's group is no
// difference for it, its own group's field is.
TEST_F(QuickSetPageTest, PageKindsChooseTheGroupCompared) {
  // The set and the base agree in every field, the rest being zero, so the one change each case
  // makes decides the result.
  CCVQuickSet set{};
  set.Settings.sOrientation = 1;
  set.Settings.sDuplex = 1;
  PRIVATEDEVMODE base{};
  base.sOrientation = 1;
  base.sDuplex = 1;
  // The old baseline's pairs are freed first, as the assignment overwrites the only pointer to
  // them. The new set has no pairs, so the copy shares nothing with the local.
  m_->VFreePairList(&m_->m_BaselineSet.pPairs);
  m_->m_BaselineSet = set;
  // A 3 x 3 grid uses cells 0 to 8, so a change in cell 9 makes no difference.
  m_->m_nPosterGrid = 3;
  struct Case {
    const char* what;
    void (*change)(PRIVATEDEVMODE*);
    int kind;
    bool differs;
  } cases[] = {
      {"booklet on the finishing page", [](PRIVATEDEVMODE* d) { d->sBooklet = 1; }, CV_QSKIND_FINISHING, true},
      {"booklet on the paper page", [](PRIVATEDEVMODE* d) { d->sBooklet = 1; }, CV_QSKIND_PAPERQUALITY, false},
      {"ninth poster tile with a 3 x 3 grid", [](PRIVATEDEVMODE* d) { d->adwPosterCells[8] = 1; }, CV_QSKIND_FINISHING, true},
      {"tenth poster tile with a 3 x 3 grid", [](PRIVATEDEVMODE* d) { d->adwPosterCells[9] = 1; }, CV_QSKIND_FINISHING, false},
      {"paper source on the paper page", [](PRIVATEDEVMODE* d) { d->sCombinedSource = 7; }, CV_QSKIND_PAPERQUALITY, true},
      {"image shift: kind 4 has no group", [](PRIVATEDEVMODE* d) { d->adwImageShift[2] = 5; }, CV_QSKIND_IMAGESHIFT, false},
      {"job name on the job storage page", [](PRIVATEDEVMODE* d) { lstrcpynW(d->szJobName, u"X", 257); }, CV_QSKIND_JOBSTORAGE, true},
      {"orientation on any page", [](PRIVATEDEVMODE* d) { d->sOrientation = 2; }, CV_QSKIND_FEATURES, true},
      {"account id", [](PRIVATEDEVMODE* d) { lstrcpynW(d->szAccountId, u"7", 32); }, CV_QSKIND_ACCOUNT, true},
      {"account id on the features page", [](PRIVATEDEVMODE* d) { lstrcpynW(d->szAccountId, u"7", 32); }, CV_QSKIND_FEATURES, false},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so changes do not add up.
    PRIVATEDEVMODE dm = base;
    c.change(&dm);
    EXPECT_EQ(m_->BPageDiffersFromSet(dm, c.kind) != FALSE, c.differs) << c.what;
  }
  m_->m_BaselineSet = CCVQuickSet{};
}

}  // namespace
