// The "Color Settings" sheet over the UI context's HueGuard list: the tree
// it shows, a choice kept on OK and dropped on Cancel, and the group a
// change belongs to when two groups have sub-features of the same name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/tests/testsupport.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/color/colorsettingstree.h"
#include "oemui/ui/rules/tests/rules_sheet.h"
#include "platform/testing.h"
#include "platform/windows.h"
#include "testsupport/system_folder.h"

namespace {

// Drives the tree sheet over a hand-built preset list held by the UI context: nodes of kind 1 are
// groups, kind 2 their sub-features with the chosen option's index, kind 3 the options. Some tests
// open the real modal sheet through Show, with a queued script acting as the user, and others call
// the fill and callback functions directly. Indexes then reads the context's list back, which
// tells a choice that was committed from one that only changed in the sheet. The tree object is a
// single shared instance, so a test that fills it by hand also has to release what it allocated.
class ColorSettingsTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // the sheet names the plug-in's module as its caller
    previous_ = HGetPluginModule();
    VSetPluginModule(GetModuleHandleW(nullptr));
    params_.apv[0] = &page_;
    params_.apv[1] = &sheet_.context;
    // two groups with a sub-feature of the same name, then one without options
    Node(1, u"Text", u"");
    // The index counts the options that follow, from 0: this group starts on Smooth, while
    // Graphics below starts on Detail with 1. The different starts make a change to the wrong
    // group visible.
    Node(2, u"Halftone", u"", 0);
    Node(3, u"Smooth", u"Smooth");
    Node(3, u"Detail", u"Detail");
    Node(1, u"Graphics", u"");
    Node(2, u"Halftone", u"", 1);
    Node(3, u"Smooth", u"Smooth");
    Node(3, u"Detail", u"Detail");
    Node(2, u"EdgeControl", u"", 0);
  }
  void TearDown() override {
    cvx::testing::ClearModalScripts();
    VSetPluginModule(previous_);
  }

  void Node(int kind, const char16_t* name, const char16_t* display, int index = -1) {
    // LPTR zeroes the memory, so the link and every field not set here start as null or 0. The
    // node is handed to the context's list and not freed here.
    auto* p = static_cast<HueGuardOptionNode*>(LocalAlloc(LPTR, sizeof(HueGuardOptionNode)));
    ASSERT_NE(p, nullptr);
    p->iKind = kind;
    p->iIndex = index;
    lstrcpynW(p->szName, name, 80);
    lstrcpynW(p->szOptionName, display, 256);
    // Only groups carry the 7, which ChangeGoesToItsOwnGroup expects back as the item's HelpIndex.
    p->iNumber2 = kind == 1 ? 7 : 0;
    sheet_.context.VAppendPresetNode(p);
  }
  std::vector<int> Indexes() {
    std::vector<int> out;
    for (HueGuardOptionNode* p = sheet_.context.m_pPresetHead; p != nullptr; p = p->pNext)
      if (p->iKind == 2) out.push_back(p->iIndex);
    return out;
  }
  LONG Show(std::function<void(HWND sheet, HWND page)> script, DWORD* pResult) {
    // The script must be queued before LShowSheet, because that call is modal and returns only
    // after the script has pressed a button.
    cvx::testing::PushModalScript([script](HWND sheet) {
      script(sheet, (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    });
    return CCVColorSettingsTree::LShowSheet(nullptr, &params_, pResult);
  }

  HMODULE previous_ = nullptr;
  rulestest::RulesSheet sheet_{{}};
  CCVPropertyPage page_;
  CVPAGEPARAMS params_{};
};

TEST_F(ColorSettingsTreeTest, OkKeepsTheChoiceAndCancelDropsIt) {
  DWORD result = 0;
  Show(
      [](HWND sheet, HWND page) {
        WCHAR caption[64] = {};
        GetWindowTextW(sheet, caption, 64);
        EXPECT_NE(std::u16string(caption).find(u"Color Settings"), std::u16string::npos);
        auto rows = cvx::testing::OptItemRows(page);
        // Nine nodes give five rows: two groups and three sub-features. The four option nodes
        // appear as choices inside their rows.
        ASSERT_EQ(rows.size(), 5u);
        EXPECT_EQ(rows[0].name, u"Text");
        EXPECT_EQ(rows[0].level, 1);
        EXPECT_EQ(rows[1].name, u"Halftone");
        EXPECT_EQ(rows[1].value, u"Smooth");
        EXPECT_EQ(rows[1].options, (std::vector<std::u16string>{u"Smooth", u"Detail"}));
        EXPECT_EQ(rows[3].value, u"Detail");
        EXPECT_EQ(rows[4].name, u"EdgeControl");
        EXPECT_TRUE(rows[4].options.empty());  // no options after it
        EXPECT_TRUE(cvx::testing::ChooseOptItem(page, u"Halftone", u"Detail"));
        const std::string dir = cvxtest::BuildDir() + "/pictures/color";
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(cvx::testing::SaveWindowPicture(sheet, dir + "/color_settings.png"));
        cvx::testing::PressSheetButton(sheet, PSBTN_OK);
      },
      &result);
  EXPECT_EQ(result, (DWORD)CPSUI_OK);
  // The list began as 0, 1, 0. Choosing by name took the first Halftone, the one under Text; the
  // second was already on Detail.
  EXPECT_EQ(Indexes(), (std::vector<int>{1, 1, 0}));

  Show(
      [](HWND sheet, HWND page) {
        auto rows = cvx::testing::OptItemRows(page);
        ASSERT_GE(rows.size(), 2u);
        EXPECT_EQ(rows[1].value, u"Detail");  // the kept choice shows at the next opening
        EXPECT_TRUE(cvx::testing::ChooseOptItem(page, u"Halftone", u"Smooth"));
        cvx::testing::PressSheetButton(sheet, PSBTN_CANCEL);
      },
      &result);
  EXPECT_EQ(result, (DWORD)CPSUI_CANCEL);
  // Had Cancel kept Smooth, the first index would be 0 again.
  EXPECT_EQ(Indexes(), (std::vector<int>{1, 1, 0}));
}

TEST_F(ColorSettingsTreeTest, ChangeGoesToItsOwnGroup) {
  CCVColorSettingsTree& tree = CCVColorSettingsTree::Instance();
  tree.m_pParams = &params_;
  tree.VAllocWorkingList();
  CVCOLORSETTINGSSHEET sheet{};
  ASSERT_TRUE(tree.BFillPropSheetUI(&sheet));
  ASSERT_EQ(sheet.CompPropSheetUI.cOptItem, 5);
  OPTITEM* items = sheet.CompPropSheetUI.pOptItem;
  EXPECT_EQ(items[0].DMPubID, 101);
  EXPECT_EQ(items[0].HelpIndex, 7u);
  // Both Halftone rows have the same name, but the second group's row carries 102, where the first
  // group's row has 101.
  EXPECT_EQ(items[3].DMPubID, 102);
  EXPECT_EQ(items[4].pOptType, nullptr);  // no options after it
  // the second group's "Halftone" picks "Smooth"
  items[3].Sel = 0;
  CPSUICBPARAM cb{};
  cb.cbSize = sizeof cb;
  cb.Reason = CPSUICB_REASON_SEL_CHANGED;
  cb.pCurItem = &items[3];
  cb.UserData = sheet.CompPropSheetUI.UserData;
  EXPECT_EQ(LColorSettingsItemCallback(&cb), CPSUICB_ACTION_OPTIF_CHANGED);
  EXPECT_TRUE(items[3].Flags & OPTIF_CHANGED);
  EXPECT_EQ(Indexes(), (std::vector<int>{0, 1, 0}));  // not applied yet
  cb.Reason = CPSUICB_REASON_APPLYNOW;
  LColorSettingsItemCallback(&cb);
  // Only the middle index changes, from 1 to 0. The first stays 0 throughout, so the change was
  // matched by group and not just by name.
  EXPECT_EQ(Indexes(), (std::vector<int>{0, 0, 0}));
  tree.VFreeWorkingList();
  tree.VFreeItems();
}

TEST_F(ColorSettingsTreeTest, EmptyListOpensNoSheet) {
  // a tree page without items is refused by the common property sheet: the
  // sheet does not open and reports Cancel
  sheet_.context.VFreePresetList();
  // Neither 99 nor the initial false is an expected outcome by accident: the call itself has to
  // write Cancel into the result.
  DWORD result = 99;
  bool shown = false;
  EXPECT_LT(Show([&](HWND sheet, HWND) {
              shown = true;
              cvx::testing::PressSheetButton(sheet, PSBTN_CANCEL);
            },
                 &result),
            0);
  EXPECT_FALSE(shown);
  EXPECT_EQ(result, (DWORD)CPSUI_CANCEL);
  EXPECT_EQ(CCVColorSettingsTree::Instance().m_pOptItems, nullptr);
  EXPECT_EQ(CCVColorSettingsTree::Instance().m_pHead, nullptr);
  // The sheet never opened, so its script is still queued and would otherwise run in the next
  // modal window.
  cvx::testing::ClearModalScripts();
}

TEST(ColorSettingsSheet, InitWithoutParametersFails) {
  PROPSHEETUI_INFO info{};
  info.cbSize = sizeof info;
  info.Reason = PROPSHEETUI_REASON_INIT;
  // Clearing the error first ensures that the code checked below was set by this call.
  SetLastError(0);
  EXPECT_EQ(LColorSettingsSheetProc(&info, 0), -1);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
  EXPECT_EQ(LColorSettingsSheetProc(nullptr, 0), 0);
}

}  // namespace
