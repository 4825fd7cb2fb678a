// The constraint engine on a small sheet: reading the rules, the
// confirmation box (answered through the test controls), tip icons and the
// release of features.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/core/constraints/constraints.h"
#include "oemui/ui/core/constraints/featurecontrols.h"
#include "oemui/ui/xml/tests/fake_sheet.h"
#include "oemui/ui/xml/tests/xmldoc.h"
#include "oemui/ui/xml/xmlvocab.h"
#include "platform/base/paths.h"
#include "platform/testing.h"
#include "testsupport/system_folder.h"

namespace {

using xmltest::XmlText;

// Puts a section at the depth the tests use for the device description, so each test spells out
// only the part it is about.
std::u16string Wrap(const std::u16string& constraints) {
  return u"<device><software><component><helper>" + constraints + u"</helper></component></software></device>";
}

// Media type drives Maximum Detail (confirmation box); EconoMode is
// released whatever the answer; Maximum Detail drives EconoMode with a tip
// icon.
const std::u16string kRules = Wrap(
    u"<constraints>"
    u" <feature_constraints><feature_name>MediaType</feature_name>"
    u"  <constraint_rec><opt_group>Media</opt_group>"
    u"   <opt_name_list><opt_listitem>TRANSPARENCY</opt_listitem></opt_name_list>"
    u"   <ui_action>displaymsgbox</ui_action>"
    u"   <constrained_features>"
    u"    <constrained_feature name='CVMaximumDetail'>"
    u"     <opt_name_list><opt_listitem>Disabled</opt_listitem></opt_name_list>"
    u"     <msgbox_str_id>7410</msgbox_str_id><force_opt>Disabled</force_opt><action>disable</action>"
    u"     <bubble_str_id>7410</bubble_str_id>"
    u"    </constrained_feature>"
    u"    <constrained_feature name='CVMaximumDetail'>"  // the same message: listed once
    u"     <opt_name_list><opt_listitem>Disabled</opt_listitem></opt_name_list><msgbox_str_id>7410</msgbox_str_id>"
    u"    </constrained_feature>"
    u"    <constrained_feature name='CVLayoutType'>"  // never listed in the box
    u"     <opt_name_list><opt_listitem>Clip</opt_listitem></opt_name_list><msgbox_str_id>7410</msgbox_str_id>"
    u"    </constrained_feature>"
    u"   </constrained_features>"
    u"   <unconstrained_features>"
    u"    <uc_feature name='CVEconomode'><setoptval>Disabled</setoptval><bubble_str_id>7411</bubble_str_id></uc_feature>"
    u"   </unconstrained_features>"
    u"  </constraint_rec>"
    u"  <constraint_rec><opt_name_list><opt_listitem>GLOSSY</opt_listitem></opt_name_list>"
    u"   <ui_action>displaymsgbox</ui_action>"
    u"   <constrained_features><constrained_feature name='CVPrintWithMargins'>"
    u"     <opt_name_list><opt_listitem>Standard</opt_listitem></opt_name_list><msgbox_str_id>7410</msgbox_str_id>"
    u"   </constrained_feature></constrained_features>"
    u"  </constraint_rec>"
    u" </feature_constraints>"
    u" <feature_constraints><feature_name>CVMaximumDetail</feature_name>"
    u"  <constraint_rec><opt_name_list><opt_listitem>Enabled</opt_listitem></opt_name_list>"
    u"   <ui_action>displaybubble</ui_action>"
    u"   <constrained_features><constrained_feature name='CVEconomode'>"
    u"     <opt_name_list><opt_listitem>Disabled</opt_listitem></opt_name_list>"
    u"     <force_opt>Disabled</force_opt><action>disable</action><bubble_str_id>7411</bubble_str_id>"
    u"   </constrained_feature></constrained_features>"
    u"  </constraint_rec>"
    u"  <constraint_rec><opt_name_list><opt_listitem>Disabled</opt_listitem></opt_name_list>"
    u"   <ui_action>displaybubble</ui_action>"
    u"   <unconstrained_features><uc_feature name='CVEconomode'>"
    u"     <setoptval>donotchangeoption</setoptval><action>enable</action><bubble_str_id>7411</bubble_str_id>"
    u"   </uc_feature></unconstrained_features>"
    u"  </constraint_rec>"
    u" </feature_constraints>"
    u"</constraints>");

// Joins a fake sheet, the real string library, a dialog with two check boxes and the engine. A
// test sets the starting options on the sheet, calls Build, then Choose, and checks the sheet, the
// controls and the recorded boxes.
class EngineTest : public cvxtest::SystemFolderTest {
 protected:
  void SetUp() override {
    SystemFolderTest::SetUp();
    std::u16string module = cvx::base::WindowsPath(cvxtest::BuildLibDir() + "/cvxstrings.dll");
    // Loaded as data only: its strings can be read, but none of its code runs.
    strings_.m_hStringModule = LoadLibraryExW(module.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(strings_.m_hStringModule, nullptr);
    // From here on both the tip texts and the expected texts from Text come from the same strings_
    // object.
    VSetTipStringModule(&strings_);
    context_.m_pOEMUIParam = sheet_.Param();
    dialog_ = CreateWindowExW(0, u"STATIC", u"Options", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 0, 0, 280, 120,
                              nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(dialog_, nullptr);
    // The boxes sit at y = 16 and y = 46. Starting at x = 40 leaves room on the left for the 18
    // pixel icon.
    int y = 16;
    for (auto [id, text] : {std::pair{IDC_PQ_CHECK_MAX_DETAIL, u"Maximum Detail"},
                            std::pair{IDC_PQ_CHECK_ECONOMODE, u"EconoMode"}}) {
      CreateWindowExW(0, u"BUTTON", text, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 40, y, 200, 20, dialog_,
                      reinterpret_cast<HMENU>(INT_PTR(id)), nullptr, nullptr);
      y += 30;
    }
    // Drops boxes recorded before this test, so the counts checked later are its own.
    cvx::testing::TakeMessageBoxes();
  }
  void TearDown() override {
    // The engine goes first, while the dialog and the string library still exist. The tip source
    // is then cleared before the library it reads from is freed. The null checks matter because
    // TearDown also runs when an assertion in SetUp has failed.
    manager_.reset();
    if (dialog_ != nullptr) DestroyWindow(dialog_);
    VSetTipStringModule(nullptr);
    if (strings_.m_hStringModule != nullptr) FreeLibrary(strings_.m_hStringModule);
    strings_.m_hStringModule = nullptr;
    SystemFolderTest::TearDown();
  }

  // The engine over the rules with the five controls registered.
  void Build(const std::u16string& xml, BOOL fExpectLoad = TRUE) {
    // The document wrapper lives only until the end of Build, while the engine goes on evaluating
    // choices afterwards.
    XmlText x(xml);
    // Replaces any earlier engine, so a test that loops over cases gets fresh rules, fresh
    // controls and no bubbles left from the case before.
    manager_ = std::make_unique<CCVConstraintManager>();
    EXPECT_EQ(manager_->BLoad(x.Doc()), fExpectLoad);
    for (CCVFeatureControl* c : std::initializer_list<CCVFeatureControl*>{
             new CCVMediaTypeControl, new CCVMaximumDetailControl, new CCVEconomodeControl,
             new CCVPrintWithMarginsControl, new CCVLayoutTypeControl}) {
      c->BSetFeature(Keyword(c), strings_.m_hStringModule, strings_.m_hStringModule);
      c->BSetContext(&context_);
      WCHAR sz[256];
      // Reads the option once with the result unused. Tests that need a certain starting option
      // set it before Build, so this read already sees it.
      c->BGetOption(sz, 256);
      manager_->BAddControl(c);
    }
  }
  // Maps a control object to its feature keyword by its type. The last return stands for the
  // layout control, so a further control type in Build needs a line of its own above it.
  static LPCWSTR Keyword(CCVFeatureControl* c) {
    if (dynamic_cast<CCVMediaTypeControl*>(c)) return u"MediaType";
    if (dynamic_cast<CCVMaximumDetailControl*>(c)) return u"CVMaximumDetail";
    if (dynamic_cast<CCVEconomodeControl*>(c)) return u"CVEconomode";
    if (dynamic_cast<CCVPrintWithMarginsControl*>(c)) return u"CVPrintWithMargins";
    return u"CVLayoutType";
  }
  CCVFeatureControl* Control(LPCWSTR feature) {
    CCVFeatureControl* c = nullptr;
    EXPECT_TRUE(manager_->BFindControl(feature, &c));
    return c;
  }
  // The user's choice, then the engine's evaluation of it.
  BOOL Choose(const std::string& feature, const std::u16string& option, INT* pfCancelled) {
    // The sheet already holds the new option when the engine runs, so a rule condition on the
    // chosen feature itself sees the new value and not the old one.
    sheet_.SetCurrent(feature, option);
    // Widens character by character, which is right only for ASCII feature names like the ones
    // used here.
    std::u16string wide(feature.begin(), feature.end());
    return manager_->BApplyConstraints(wide.c_str(), option.c_str(), dialog_, pfCancelled);
  }
  // Expected texts are read from the library by id, so the tests do not depend on the wording of
  // the strings.
  std::u16string Text(UINT id) {
    WCHAR sz[512] = {};
    EXPECT_TRUE(strings_.BLoadString(id, sz)) << id;
    return sz;
  }

  // Lists for each feature the options the fake sheet offers. An option that a rule forces, such
  // as Disabled for CVEconomode, has to appear here.
  xmltest::FakeSheet sheet_{{{"MediaType", {u"PLAIN", u"GLOSSY", u"TRANSPARENCY"}},
                             {"CVMaximumDetail", {u"Disabled", u"Enabled"}},
                             {"CVEconomode", {u"Disabled", u"Enabled"}},
                             {"CVPrintWithMargins", {u"Standard", u"OversizePaper", u"Clip", u"NoMargins"}},
                             {"CVLayoutType", {u"Standard", u"Oversize", u"Clip"}}}};
  CCVCommon strings_;
  CCVUIContext context_;
  HWND dialog_ = nullptr;
  std::unique_ptr<CCVConstraintManager> manager_;
};

// The section must occur exactly once. The three inputs have none, two in sibling elements, and
// one with a valid rule beside an empty one; even that valid rule is not used.
TEST_F(EngineTest, NoOrTwoSectionsGiveAnEmptyEngine) {
  for (const std::u16string& xml :
       {Wrap(u""), Wrap(u"<a><constraints/></a><b><constraints/></b>"),
        Wrap(u"<x><constraints><feature_constraints><feature_name>MediaType</feature_name>"
             u"<constraint_rec><opt_name_list><opt_listitem>GLOSSY</opt_listitem></opt_name_list>"
             u"<ui_action>displaymsgbox</ui_action></constraint_rec></feature_constraints></constraints></x>"
             u"<constraints/>")}) {
    // Build expects BLoad to return TRUE by default, so an engine without rules still counts as a
    // successful load.
    Build(xml);
    EXPECT_EQ(manager_->IFeatureCount(), 0);
    sheet_.commits.clear();
    // The 7 is a marker: finding it unchanged afterwards proves that the engine did not write the
    // flag at all.
    INT cancelled = 7;
    EXPECT_FALSE(Choose("MediaType", u"GLOSSY", &cancelled));
    EXPECT_EQ(cancelled, 7);
    EXPECT_TRUE(cvx::testing::TakeMessageBoxes().empty());
  }
}

// Four entries go in and two stay. Entries one and three lose their only rule and disappear, so
// the nameless entry ends up at index 0 and MediaType at index 1.
TEST_F(EngineTest, RulesThatFailToReadAreDropped) {
  Build(Wrap(
      u"<constraints>"
      // a ui_action in another letter case drops the rule and its whole entry
      u"<feature_constraints><feature_name>CVEconomode</feature_name>"
      u" <constraint_rec><opt_name_list><opt_listitem>Enabled</opt_listitem></opt_name_list>"
      u"  <ui_action>DisplayMsgBox</ui_action></constraint_rec></feature_constraints>"
      // no feature name: kept, never matches
      u"<feature_constraints><constraint_rec><opt_name_list><opt_listitem>A</opt_listitem></opt_name_list>"
      u" <ui_action>displaybubble</ui_action></constraint_rec></feature_constraints>"
      // an empty trigger list fails the rule
      u"<feature_constraints><feature_name>X</feature_name><constraint_rec><opt_name_list/>"
      u" <ui_action>displaybubble</ui_action></constraint_rec></feature_constraints>"
      // a nameless constrained feature and a condition without options are left out, the rule stays
      u"<feature_constraints><feature_name>MediaType</feature_name><constraint_rec>"
      u" <opt_name_list><opt_listitem>GLOSSY</opt_listitem></opt_name_list><ui_action>displaybubble</ui_action>"
      u" <constrained_features><constrained_feature><force_opt>Disabled</force_opt></constrained_feature>"
      u"  <constrained_feature name='CVEconomode'/></constrained_features>"
      u" <multilevel_constrained_features><multilevel_constrained_feature>"
      u"  <mc_feature name='CVEconomode'><list/></mc_feature>"
      u" </multilevel_constrained_feature></multilevel_constrained_features>"
      u"</constraint_rec></feature_constraints>"
      u"</constraints>"));
  ASSERT_EQ(manager_->IFeatureCount(), 2);
  EXPECT_EQ(std::u16string(manager_->PFeature(0)->m_szFeature), u"");
  const CCVConstraint* rule = manager_->PFeature(1)->m_Rules.PAt(0);
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(rule->m_iUIMode, CV_UIMODE_BUBBLE);
  // Of the two constrained features only CVEconomode stays: it has a name, and its missing option
  // list does not matter here.
  EXPECT_EQ(rule->m_Constrained.ICount(), 1);
  // The only condition has an empty list, and the whole multilevel entry goes with it.
  EXPECT_EQ(rule->m_MultiConstrained.ICount(), 0);
}

// Runs the TRANSPARENCY rule from three starting points. A box is expected only while Maximum
// Detail is Enabled; when it is already Disabled there is nothing to ask, and the rule applies as
// if it had been confirmed.
TEST_F(EngineTest, ConfirmationBoxDecidesTheForcedOption) {
  struct Case {
    const char* what;
    std::u16string maxDetail;  // before the choice
    int answer;                // 0: no box expected
    std::u16string maxDetailAfter;
    INT cancelled;
    bool bubble;
  } cases[] = {
      {"OK forces the option", u"Enabled", IDOK, u"Disabled", 0, true},
      {"Cancel keeps it", u"Enabled", IDCANCEL, u"Enabled", 1, false},
      {"nothing to show", u"Disabled", 0, u"Disabled", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case writes all three options again, because the sheet is shared and the case before
    // has changed it.
    sheet_.SetCurrent("CVMaximumDetail", c.maxDetail);
    sheet_.SetCurrent("CVEconomode", u"Enabled");
    sheet_.SetCurrent("CVLayoutType", u"Standard");
    Build(kRules);
    // An answer is queued only when a box is expected; an unused one would be left over for a
    // later box.
    if (c.answer != 0) cvx::testing::PushMessageBoxAnswer(c.answer);
    INT cancelled = 7;
    Choose("MediaType", u"TRANSPARENCY", &cancelled);
    // Starting from 7, a result of 0 shows that in this mode the flag is written even when no box
    // opens.
    EXPECT_EQ(cancelled, c.cancelled);
    auto boxes = cvx::testing::TakeMessageBoxes();
    if (c.answer == 0) {
      EXPECT_TRUE(boxes.empty());
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      // The same wording is the fallback in TipCaption, so the caption is this one with or without
      // string 6005.
      EXPECT_EQ(boxes[0].caption, u"Feature tip");
      // Intro, the message once (the layout entry lists nothing), the question.
      EXPECT_EQ(boxes[0].text, Text(5800) + u"\t\n\n" + Text(7410) + u"\t\n" + u"\t\n" + Text(5801) + u"\t\n");
      // The OK and Cancel buttons tell this box from an icon's box, which has the information flag
      // alone.
      EXPECT_EQ(boxes[0].type, UINT(MB_ICONINFORMATION | MB_OKCANCEL));
      EXPECT_EQ(boxes[0].owner, dialog_);
    }
    EXPECT_EQ(sheet_.Current("CVMaximumDetail"), c.maxDetailAfter);
    // Confirmed (or nothing to confirm): the bubble and the disable action apply.
    EXPECT_EQ(Control(u"CVMaximumDetail")->BHasTipMessages(), c.bubble ? TRUE : FALSE);
    EXPECT_EQ(Control(u"CVMaximumDetail")->FEnabled(), c.bubble ? FALSE : TRUE);
    // Released whatever the answer.
    EXPECT_EQ(sheet_.Current("CVEconomode"), u"Disabled");
    // IShowTipBox empties the list after either answer, so the next choice does not show old
    // messages again.
    EXPECT_EQ(manager_->PTip()->IGetMessageCount(), 0);
  }
}

// The rule names message 7410, but with the current option Clip the box shows 5479 in its place.
// The search text begins with the end of the intro, so the message must come directly after it.
TEST_F(EngineTest, MarginsMessageFollowsTheCurrentOption) {
  sheet_.SetCurrent("CVPrintWithMargins", u"Clip");
  Build(kRules);
  cvx::testing::PushMessageBoxAnswer(IDCANCEL);
  INT cancelled = 0;
  Choose("MediaType", u"GLOSSY", &cancelled);
  auto boxes = cvx::testing::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(u"\t\n\n" + Text(5479) + u"\t\n"), std::u16string::npos);
  EXPECT_EQ(boxes[0].text.find(Text(7410)), std::u16string::npos);
  EXPECT_EQ(cancelled, 1);
}

TEST_F(EngineTest, BubbleMarksTheControlUntilReleased) {
  sheet_.SetCurrent("CVEconomode", u"Enabled");
  Build(kRules);
  CCVFeatureControl* econo = Control(u"CVEconomode");
  // Attaching creates the icon window at once, but it stays hidden while the icon's list is empty.
  ASSERT_TRUE(econo->BAttachDlgItem(dialog_, IDC_PQ_CHECK_ECONOMODE));
  HWND check = GetDlgItem(dialog_, IDC_PQ_CHECK_ECONOMODE);
  SendMessageW(check, BM_SETCHECK, BST_CHECKED, 0);
  HWND icon = econo->PTip()->PGetIcon()->HGetWindow();
  ASSERT_NE(icon, nullptr);
  EXPECT_FALSE(IsWindowVisible(icon));  // no bubble yet

  INT cancelled = 7;
  Choose("CVMaximumDetail", u"Enabled", &cancelled);
  EXPECT_EQ(cancelled, 7);  // not touched in bubble mode
  EXPECT_EQ(sheet_.Current("CVEconomode"), u"Disabled");
  EXPECT_TRUE(IsWindowVisible(icon));
  EXPECT_FALSE(IsWindowEnabled(check));
  // The forced option reaches the dialog too: the check set by hand above is cleared.
  EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  // Placed just left of the control, 18 x 18, top-aligned.
  RECT ri{}, rc{};
  // Both rectangles are in screen coordinates, so their edges can be compared directly. With the
  // check box at x = 40 in the dialog, the icon covers x = 22 to 40.
  GetWindowRect(icon, &ri);
  GetWindowRect(check, &rc);
  EXPECT_EQ(ri.right, rc.left);
  EXPECT_EQ(ri.right - ri.left, 18);
  EXPECT_EQ(ri.bottom - ri.top, 18);
  EXPECT_EQ(ri.top, rc.top);
  // A bubble keeps the control disabled against an enable.
  econo->BEnable(TRUE);
  EXPECT_FALSE(IsWindowEnabled(check));

  // The picture of the marked control: build/constraint_tip_icon.png.
  EXPECT_TRUE(cvx::testing::SaveWindowPicture(dialog_, cvxtest::BuildLibDir() + "/../constraint_tip_icon.png"));

  // Clicking the icon shows its messages; the list stays.
  SendMessageW(icon, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  // The box opens on the release, not on the press, so both messages are needed.
  SendMessageW(icon, WM_LBUTTONUP, 0, 0);
  auto boxes = cvx::testing::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  // The title is followed by a blank line and each message by one line break, with no tabs as in
  // the confirmation box.
  EXPECT_EQ(boxes[0].text, Text(5452) + u"\n\n" + Text(7411) + u"\n");
  EXPECT_EQ(boxes[0].type, UINT(MB_ICONINFORMATION));
  // Pressed, then the mouse leaves: releasing shows nothing.
  SendMessageW(icon, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  SendMessageW(icon, WM_MOUSELEAVE, 0, 0);
  // The leave message has cleared the pressed flag, so this release finds no click to complete.
  SendMessageW(icon, WM_LBUTTONUP, 0, 0);
  EXPECT_TRUE(cvx::testing::TakeMessageBoxes().empty());

  // Released: the option is left alone ("DoNotChangeOption" in any case), the
  // icon hides and the control is enabled again.
  Choose("CVMaximumDetail", u"Disabled", &cancelled);
  // Disabled is the value forced in the first step; the release does not bring back the earlier
  // Enabled.
  EXPECT_EQ(sheet_.Current("CVEconomode"), u"Disabled");
  // Hidden, not destroyed: the handle taken at the start is still the icon's window.
  EXPECT_FALSE(IsWindowVisible(icon));
  EXPECT_TRUE(IsWindowEnabled(check));
  EXPECT_FALSE(econo->BHasTipMessages());
}

// Checks when a multilevel entry applies. EconoMode is Enabled throughout, so its condition on
// Disabled fails. The third case still applies because the media type condition holds, which also
// shows that letter case is ignored and that the name of the list element does not matter.
TEST_F(EngineTest, MultilevelConditions) {
  struct Case {
    const char16_t* conditions;
    bool applies;
  } cases[] = {
      {u"", true},  // no condition: always
      {u"<mc_feature name='CVEconomode'><l><opt_listitem>Disabled</opt_listitem></l></mc_feature>", false},
      {u"<mc_feature name='CVEconomode'><l><opt_listitem>Disabled</opt_listitem></l></mc_feature>"
       u"<mc_feature name='MediaType'><any><opt_listitem>glossy</opt_listitem></any></mc_feature>",
       true},  // one of several is enough
  };
  for (const Case& c : cases) {
    // Both options are put back for each case, since the first one leaves Maximum Detail at
    // Disabled.
    sheet_.SetCurrent("CVEconomode", u"Enabled");
    sheet_.SetCurrent("CVMaximumDetail", u"Enabled");
    Build(Wrap(std::u16string(u"<constraints><feature_constraints><feature_name>MediaType</feature_name>"
                              u"<constraint_rec><opt_name_list><opt_listitem>GLOSSY</opt_listitem></opt_name_list>"
                              u"<ui_action>displaybubble</ui_action>"
                              u"<multilevel_constrained_features><multilevel_constrained_feature>") +
               c.conditions +
               u"<constrained_feature name='CVMaximumDetail'><opt_name_list><opt_listitem>Disabled</opt_listitem>"
               u"</opt_name_list><force_opt>Disabled</force_opt></constrained_feature>"
               u"</multilevel_constrained_feature></multilevel_constrained_features>"
               u"</constraint_rec></feature_constraints></constraints>"));
    // The result is not examined here; only the option that ends up on the sheet tells whether the
    // entry applied.
    INT cancelled = 0;
    Choose("MediaType", u"GLOSSY", &cancelled);
    EXPECT_EQ(sheet_.Current("CVMaximumDetail"), c.applies ? u"Disabled" : u"Enabled");
  }
}

// The icon window ids count from 4778 in a process: made in a fresh one.
void MakeTwoIconsAndExit() {
  HWND dialog = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  HWND a = CreateWindowExW(0, u"BUTTON", u"A", WS_CHILD, 40, 10, 100, 20, dialog, nullptr, nullptr, nullptr);
  HWND b = CreateWindowExW(0, u"BUTTON", u"B", WS_CHILD, 40, 40, 100, 20, dialog, nullptr, nullptr, nullptr);
  CCVFeatureTip first, second;
  // BCreateIcon refuses a null first handle, and any other value will do here, so the dialog's
  // handle is used.
  HANDLE h = reinterpret_cast<HANDLE>(dialog);
  // The conditions run from left to right, so each icon object exists before it is attached. The
  // counter starts at 4777 and is raised on attaching, giving 4778 to the first icon attached and
  // 4779 to the second.
  bool ok = first.BCreateIcon(h, h) && second.BCreateIcon(h, h) && first.BAttachIcon(dialog, a) &&
            second.BAttachIcon(dialog, b) && GetDlgCtrlID(first.PGetIcon()->HGetWindow()) == 4778 &&
            GetDlgCtrlID(second.PGetIcon()->HGetWindow()) == 4779;
  // the process ends without unwinding: its windows go first
  DestroyWindow(dialog);
  // The exit code carries the result to the parent process, which expects 0.
  std::exit(ok ? 0 : 1);
}

TEST(TipIconIds, FirstIconsOfTheProcess) {
  // This style starts the test program anew for the child instead of only forking it, so the id
  // counter is at its start even if earlier tests in this process have made icons.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(MakeTwoIconsAndExit(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
