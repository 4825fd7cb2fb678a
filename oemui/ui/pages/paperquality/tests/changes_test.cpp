// The Paper/Quality page's answers to a choice in its paper-source,
// paper-type and paper-size combos, on a dialog with the page's controls
// over a sheet of driver items, and the size and type tree pop-ups from the
// plug-in's own templates driven as a person would.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/tests/testsupport.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/pages/paperquality/tests/lists_dialog.h"
#include "oemui/ui/pages/paperquality/treepopups.h"
#include "oemui/ui/rules/tests/rules_sheet.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/testing.h"
#include "platform/windows.h"

namespace {

using rulestest::FeatureSpec;

std::vector<FeatureSpec> ChangeFeatures() {
  return {
      {"PaperSize",
       {{u"LETTER", u"Letter"}, {u"LEGAL", u"Legal"}, {u"EXECUTIVE", u"Executive"}, {u"A4", u"A4"}, {u"A5", u"A5"}},
       DMPUB_FORMNAME, 0},
      {"MediaType", {{u"PLAIN", u"Plain Paper"}, {u"CV_PHOTO_GLOSSY", u"Photo Paper, Glossy"}, {u"CV_BROCHURE", u"Brochure"}},
       DMPUB_MEDIATYPE, 0},
      {"InputBin",
       {{u"FORMSOURCE", u"Automatically Select"}, {u"Tray1", u"Tray 1"}, {u"Tray2", u"Tray 2"}, {u"Tray3", u"Tray 3"}},
       DMPUB_DEFSOURCE, 0},
      {"CVCovers",
       {{u"First_Page", u"First Page"}, {u"Other_Pages", u"Other Pages"}, {u"Front_Cover_from_Feeder", u"Front Cover from Feeder"}},
       0, 0},
      {"Front_Cover_from_Feeder_InputBin", {{u"None", u"None"}, {u"Tray1", u"Tray 1"}, {u"Tray2", u"Tray 2"}, {u"Tray3", u"Tray 3"}},
       0, 0},
      {"CVPaperSizeTreeviewPopup", {{u"All", u"All"}, {u"Metric", u"Metric"}, {u"English", u"English"}}, 0, 0},
  };
}

class ListChangesTest : public ::testing::Test {
 protected:
  ListChangesTest() : sheet_(ChangeFeatures()) {}
  void SetUp() override {
    dlg_ = pqtest::CreateListsDialog();
    ASSERT_NE(dlg_, nullptr);
    page_.VAttachListControls(dlg_);
    for (const char16_t* name : {u"Automatically Select", u"Tray 1", u"Tray 2", u"Tray 3"}) {
      std::u16string n = name;
      n.resize(24, u'\0');
      binNames_ += n;
    }
    info_.cBins = (DWORD)bins_.size();
    info_.pwBinIds = bins_.data();
    info_.pBinNames = binNames_.data();
    info_.cMediaTypes = (DWORD)mediaIds_.size();
    info_.pdwMediaTypeIds = mediaIds_.data();
    info_.cPapers = (DWORD)paperIds_.size();
    info_.pwPaperIds = paperIds_.data();
    info_.pPaperSizes = paperSizes_.data();
    block_.apv[0] = &page_;
    block_.apv[1] = &sheet_.context;
    block_.apv[3] = &info_;
    block_.apv[4] = &rules_;
    sheet_.pub_.dmPaperSize = 1;
    for (auto& place : State()->asPaperSizeHistory) place = -1;
  }
  void TearDown() override {
    cvx::testing::ClearModalScripts();
    if (dlg_ != nullptr) DestroyWindow(dlg_);
    if (resources_ != nullptr) {
      VSetPluginModule(previous_);
      FreeLibrary(resources_);
    }
  }
  // The plug-in's templates and a helper document with a size and a type
  // group.
  void UsePopups() {
    std::u16string plugin = cvx::base::WindowsPath(cvtest::BuildLibDir() + "/cvxui.dll");
    resources_ = LoadLibraryExW(plugin.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(resources_, nullptr);
    previous_ = HGetPluginModule();
    VSetPluginModule(resources_);
    const std::string path = cvtest::TempRoot() + "/paperquality_groups.xml";
    std::ofstream(path) << R"(<?xml version="1.0"?>
<device><software><component><name>Tobrin</name><helper><macros/><features/>
<groups>
  <group><groupname>PaperSize</groupname>
    <subgroup><name type="All">LETTER</name><name type="All">A4</name><name type="Metric">A5</name></subgroup>
  </group>
  <group><groupname>PaperType</groupname><name>PLAIN</name><name>CV_BROCHURE</name></group>
</groups></helper></component></software></device>
)";
    ASSERT_TRUE(rules_.BOpen(cvx::base::Utf8ToWide(path).c_str()));
  }
  static void Picture(HWND window, const std::string& name) {
    const std::string dir = cvtest::BuildLibDir() + "/../pictures";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(cvx::testing::SaveWindowPicture(window, dir + "/" + name)) << name;
  }
  PRIVATEDEVMODE* State() { return sheet_.context.PState(); }
  HWND Item(int id) { return GetDlgItem(dlg_, id); }
  void Choose(int id, const char16_t* text) {
    SendMessageW(Item(id), CB_SELECTSTRING, (WPARAM)-1, reinterpret_cast<LPARAM>(text));
  }
  // Selects the tree item with this text in a pop-up and presses a button.
  static void PickInTree(HWND popup, int treeId, const std::u16string& text, int button) {
    EXPECT_TRUE(cvx::testing::SetDialogControl(popup, treeId, text)) << cvx::base::WideToUtf8(text);
    SendMessageW(popup, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(popup, button)));
  }

  rulestest::RulesSheet sheet_;
  CCVPaperQualityTab page_;
  CCVXmlRules rules_;
  CVSHEETINFO info_{};
  CVPAGEPARAMS block_{};
  std::vector<WORD> bins_{15, 1, 2, 3};
  std::u16string binNames_;
  std::vector<DWORD> mediaIds_{1, 3, 260};
  std::vector<WORD> paperIds_{1, 5, 7, 9, 11};
  std::vector<POINT> paperSizes_{{2159, 2794}, {2159, 3556}, {1842, 2667}, {2100, 2970}, {1480, 2100}};
  HWND dlg_ = nullptr;
  HMODULE resources_ = nullptr;
  HMODULE previous_ = nullptr;
};

// A size chosen in the short list is committed and moves to the front of
// the recent sizes.
TEST_F(ListChangesTest, ChosenSizeIsCommittedAndRecorded) {
  page_.m_fPaperSizeTreePopup = TRUE;
  State()->asPaperSizeHistory[0] = 1;
  State()->asPaperSizeHistory[1] = 4;
  State()->asPaperSizeHistory[2] = 3;
  page_.VFillPaperSizeCombo(Item(439), &block_);
  EXPECT_EQ(pqtest::ComboEntries(Item(439)), (std::vector<std::u16string>{u"Legal", u"A5", u"A4", u"Letter", u"More..."}));
  Choose(439, u"A4");
  page_.VOnPaperSizeSelChange(dlg_, &block_);
  EXPECT_EQ(sheet_.Current("PaperSize"), u"A4");
  EXPECT_EQ((std::vector<int>{State()->asPaperSizeHistory[0], State()->asPaperSizeHistory[1], State()->asPaperSizeHistory[2]}),
            (std::vector<int>{3, 1, 4}));
}

// "More..." opens the size pop-up; the size picked in its tree is selected
// and heads the short list, Cancel leaves the size as it was.
TEST_F(ListChangesTest, SizePopupSelectsThePickedSize) {
  UsePopups();
  page_.m_fPaperSizeTreePopup = TRUE;
  page_.VFillPaperSizeCombo(Item(439), &block_);
  std::u16string caption;
  cvx::testing::PushModalScript([&](HWND popup) {
    WCHAR sz[64] = {};
    GetWindowTextW(popup, sz, 64);
    caption = sz;
    Picture(popup, "paperquality_size_popup.png");
    PickInTree(popup, IDC_TREE_PAPERSIZE_POPUP, u"A4", IDOK);
  });
  Choose(439, u"More...");
  page_.VOnPaperSizeSelChange(dlg_, &block_);
  EXPECT_EQ(caption, u"Size is:");
  EXPECT_EQ(sheet_.Current("PaperSize"), u"A4");
  EXPECT_EQ(pqtest::ComboSelection(Item(439)), u"A4");

  cvx::testing::PushModalScript([&](HWND popup) { PickInTree(popup, IDC_TREE_PAPERSIZE_POPUP, u"Letter", IDCANCEL); });
  Choose(439, u"More...");
  page_.VOnPaperSizeSelChange(dlg_, &block_);
  EXPECT_EQ(sheet_.Current("PaperSize"), u"A4");
  EXPECT_EQ(pqtest::ComboSelection(Item(439)), u"A4");
}

// Switching the size pop-up to metric sizes selects that display option at
// once and rebuilds the tree without closing the pop-up.
TEST_F(ListChangesTest, SizePopupUnitsRebuildTheTree) {
  UsePopups();
  LRESULT before = -1, after = -1;
  cvx::testing::PushModalScript([&](HWND popup) {
    HWND tree = GetDlgItem(popup, IDC_TREE_PAPERSIZE_POPUP);
    before = SendMessageW(tree, TVM_GETCOUNT, 0, 0);
    CheckDlgButton(popup, IDC_RB_ENGLISH, BST_UNCHECKED);
    CheckDlgButton(popup, IDC_RB_METRIC, BST_CHECKED);
    SendMessageW(popup, WM_COMMAND, MAKEWPARAM(IDC_RB_METRIC, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(popup, IDC_RB_METRIC)));
    after = SendMessageW(tree, TVM_GETCOUNT, 0, 0);
    SendMessageW(popup, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  DialogBoxParamW(reinterpret_cast<HINSTANCE>(HGetPluginModule()), MAKEINTRESOURCEW(IDD_DLG_PAPERSIZE_TREEVIEW_POPUP), dlg_,
                  CCVPaperSizePopup::IDlgProc, reinterpret_cast<LPARAM>(&block_));
  EXPECT_EQ(sheet_.Current("CVPaperSizeTreeviewPopup"), u"Metric");
  EXPECT_GT(after, before);  // the metric size joins the tree
}

// The type pop-up's OK selects the picked type in the driver's options and
// records it; Cancel changes nothing.
TEST_F(ListChangesTest, TypePopupSelectsAndRecordsThePickedType) {
  UsePopups();
  page_.m_fMediaTypeTreePopup = TRUE;
  State()->sMediaType = 1;
  cvx::testing::PushModalScript([&](HWND popup) { PickInTree(popup, IDC_TREE_MEDIATYPE_POPUP, u"Brochure", IDCANCEL); });
  EXPECT_EQ(DialogBoxParamW(reinterpret_cast<HINSTANCE>(HGetPluginModule()), MAKEINTRESOURCEW(IDD_DLG_MEDIATYPE_TREEVIEW_POPUP),
                            dlg_, CCVMediaTypePopup::IDlgProc, reinterpret_cast<LPARAM>(&block_)),
            IDCANCEL);
  EXPECT_EQ(sheet_.Current("MediaType"), u"PLAIN");
  cvx::testing::PushModalScript([&](HWND popup) {
    Picture(popup, "paperquality_type_popup.png");
    PickInTree(popup, IDC_TREE_MEDIATYPE_POPUP, u"Brochure", IDOK);
  });
  EXPECT_EQ(DialogBoxParamW(reinterpret_cast<HINSTANCE>(HGetPluginModule()), MAKEINTRESOURCEW(IDD_DLG_MEDIATYPE_TREEVIEW_POPUP),
                            dlg_, CCVMediaTypePopup::IDlgProc, reinterpret_cast<LPARAM>(&block_)),
            IDOK);
  EXPECT_EQ(sheet_.Current("MediaType"), u"CV_BROCHURE");
  bool recorded = false;
  for (int i = 0; i < 8; i++) recorded = recorded || std::u16string(State()->aszMediaHistory[i]) == u"Brochure";
  EXPECT_TRUE(recorded);
}

// A type chosen in the plain list is committed.
TEST_F(ListChangesTest, ChosenTypeIsCommitted) {
  page_.VOnMediaTypeChanged(&block_);
  Choose(435, u"Photo Paper, Glossy");
  page_.VOnMediaTypeSelChange(dlg_, &block_);
  EXPECT_EQ(sheet_.Current("MediaType"), u"CV_PHOTO_GLOSSY");
  EXPECT_EQ(State()->sCombinedMediaType, 3);
}

// Without different paper a source choice is the document's input bin;
// with it, a source for the front cover from the feeder changes only the
// feeder's own bin.
TEST_F(ListChangesTest, SourceChoiceGoesToTheEntryItBelongsTo) {
  page_.VFillMediaTypeCombo(&block_);
  Choose(433, u"Tray 2");
  page_.VOnPaperSourceSelChange(dlg_, &block_);
  EXPECT_EQ(sheet_.Current("InputBin"), u"Tray2");
  EXPECT_EQ(State()->sCombinedSource, 2);

  State()->dwDifferentFirstPage = 1;
  SendMessageW(Item(430), BM_SETCHECK, BST_CHECKED, 0);
  page_.VFillCoversCombo(&sheet_.context, TRUE);
  SendMessageW(Item(427), LB_SELECTSTRING, (WPARAM)-1, reinterpret_cast<LPARAM>(u"Front Cover from Feeder"));
  page_.VFillCoverSourceCombo(&block_);
  Choose(433, u"Tray 3");
  page_.VOnPaperSourceSelChange(dlg_, &block_);
  EXPECT_EQ(sheet_.Current("Front_Cover_from_Feeder_InputBin"), u"Tray3");
  EXPECT_EQ(sheet_.Current("InputBin"), u"Tray2");
}

}  // namespace
