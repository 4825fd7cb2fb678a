// The feature controls: which values each writes to the driver, which
// dialog items it enables or disables, and its bindings.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/core/constraints/featurecontrols.h"
#include "oemui/ui/xml/tests/fake_sheet.h"
#include "platform/testing.h"

namespace {

// Runs the feature controls against a fake driver sheet and a real window that is not shown, so a
// test can see both sides of a control: the option the driver ends up with and the state of the
// dialog items. SetUp builds the window and hands the sheet to the context; Make then ties a new
// control to both. The tests drive the control through its options, bubble messages and bindings
// and read the sheet or the item back. gtest builds a new fixture for each test, so no sheet or
// window state carries over.
class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_.m_pOEMUIParam = sheet_.Param();
    dialog_ = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    // Fatal on purpose: the items below need this window as their parent, and gtest skips the test
    // body when SetUp fails this way.
    ASSERT_NE(dialog_, nullptr);
    int y = 10;
    for (int id : {IDC_PQ_CHECK_MORE_PASSES, IDC_PQ_CHECK_MAX_DETAIL, IDC_RB_OVERSIZE_MARGINS, IDC_RB_CLIP,
                   IDC_RB_STANDARD, IDC_CBO_GRAYSCALE}) {
      // All six are checkboxes, whatever their ids suggest, so BM_SETCHECK and BM_GETCHECK work on
      // them. A child window takes its id through the menu argument.
      CreateWindowExW(0, u"BUTTON", u"x", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 40, y, 100, 18, dialog_,
                      reinterpret_cast<HMENU>(INT_PTR(id)), nullptr, nullptr);
      y += 20;
    }
  }
  // Destroying the parent destroys its child items too.
  void TearDown() override { DestroyWindow(dialog_); }

  template <class T>
  std::unique_ptr<T> Make(LPCWSTR feature) {
    auto c = std::make_unique<T>();
    // EXPECT and not ASSERT: a fatal assertion needs a function that returns void, and this one
    // returns the control.
    EXPECT_TRUE(c->BSetFeature(feature, dialog_, dialog_));
    c->BSetContext(&context_);
    return c;
  }
  HWND Item(int id) { return GetDlgItem(dialog_, id); }

  // The order of the options matters where a test goes by index: Clip is index 2 in both
  // CVPrintWithMargins and CVLayoutType, while NoMargins, index 3, has no counterpart in the
  // layout.
  xmltest::FakeSheet sheet_{{{"CVMorePasses", {u"Disabled", u"Enabled"}},
                             {"CVMaximumDetail", {u"Disabled", u"Enabled"}},
                             {"CVPrintWithMargins", {u"Standard", u"OversizePaper", u"Clip", u"NoMargins"}},
                             {"CVLayoutType", {u"Standard", u"Oversize", u"Clip"}},
                             {"CVPrintInGrayScale", {u"FALSE", u"GrayandBlackInks", u"FullSetofInks"}},
                             {"CVColorOptions", {u"Color", u"Gray"}},
                             {"MediaType", {u"PLAIN", u"GLOSSY"}}}};
  CCVUIContext context_;
  HWND dialog_ = nullptr;
};

TEST_F(ControlTest, OnlyTheClassValuesReachTheDriver) {
  auto more = Make<CCVMorePassesControl>(u"CVMorePasses");
  // The match ignores case, and the sheet ends up with its own spelling, "Enabled".
  EXPECT_TRUE(more->BSetOption(u"enabled"));
  EXPECT_EQ(sheet_.Current("CVMorePasses"), u"Enabled");
  EXPECT_TRUE(more->BSetOption(u"On"));  // stored, not written
  EXPECT_EQ(sheet_.Current("CVMorePasses"), u"Enabled");
  WCHAR sz[256];
  ASSERT_TRUE(more->BGetOption(sz, 256));
  EXPECT_EQ(std::u16string(sz), u"Enabled");  // the driver's option replaces the stored one
  EXPECT_FALSE(more->BSetContext(nullptr));  // refused: the context stays

  // Without a readable driver the stored value is what comes back.
  auto loose = std::make_unique<CCVMorePassesControl>();
  // BSetContext is left out here, which is what leaves this control without a driver to read.
  loose->BSetFeature(u"CVMorePasses", dialog_, dialog_);
  loose->BSetOption(u"On");
  ASSERT_TRUE(loose->BGetOption(sz, 256));
  EXPECT_EQ(std::u16string(sz), u"On");
  // Without a buffer: refreshed, FALSE.
  sheet_.SetCurrent("CVMorePasses", u"Disabled");
  // Stores "On" first, so the "Disabled" seen below can only have come from the sheet.
  more->BSetOption(u"On");
  EXPECT_FALSE(more->BGetOption(nullptr, 0));
  EXPECT_EQ(std::u16string(more->PszOption()), u"Disabled");

  // The media type is remembered only; the driver keeps the user's choice.
  auto media = Make<CCVMediaTypeControl>(u"MediaType");
  // Forgets earlier writes, so the empty list below speaks for this BSetOption alone.
  sheet_.commits.clear();
  EXPECT_TRUE(media->BSetOption(u"GLOSSY"));
  EXPECT_EQ(std::u16string(media->PszOption()), u"GLOSSY");
  EXPECT_TRUE(sheet_.commits.empty());
}

// Makes the same call from two driver states: from Standard the value is only remembered, from
// NoMargins it is also written.
TEST_F(ControlTest, MarginsAreWrittenOnlyFromNoMargins) {
  auto margins = Make<CCVPrintWithMarginsControl>(u"CVPrintWithMargins");
  sheet_.SetCurrent("CVPrintWithMargins", u"Standard");
  EXPECT_TRUE(margins->BSetOption(u"Clip"));
  EXPECT_EQ(std::u16string(margins->PszOption()), u"Clip");
  EXPECT_EQ(sheet_.Current("CVPrintWithMargins"), u"Standard");
  sheet_.SetCurrent("CVPrintWithMargins", u"NoMargins");
  EXPECT_TRUE(margins->BSetOption(u"Clip"));
  EXPECT_EQ(sheet_.Current("CVPrintWithMargins"), u"Clip");
  // A value longer than 255 characters does not fit: FALSE and nothing written.
  std::u16string longer(300, u'x');
  // Back to the state in which a write was just seen; from Standard an unchanged sheet would not
  // show that the long value was refused.
  sheet_.SetCurrent("CVPrintWithMargins", u"NoMargins");
  EXPECT_FALSE(margins->BSetOption(longer.c_str()));
  EXPECT_EQ(sheet_.Current("CVPrintWithMargins"), u"NoMargins");
}

TEST_F(ControlTest, GrayScaleFollowsTheColourChoice) {
  auto gray = Make<CCVPrintInGrayScaleControl>(u"CVPrintInGrayScale");
  EXPECT_FALSE(gray->BSetOption(u"Sepia"));  // not one of its values: refused, nothing stored
  EXPECT_EQ(std::u16string(gray->PszOption()), u"");
  sheet_.SetCurrent("CVColorOptions", u"Color");
  // A valid value is accepted while the colour is Color, but the sheet reads FALSE and the control
  // remembers nothing.
  EXPECT_TRUE(gray->BSetOption(u"GrayandBlackInks"));
  EXPECT_EQ(sheet_.Current("CVPrintInGrayScale"), u"FALSE");
  EXPECT_EQ(std::u16string(gray->PszOption()), u"");
  sheet_.SetCurrent("CVColorOptions", u"Gray");
  EXPECT_TRUE(gray->BSetOption(u"GrayandBlackInks"));
  EXPECT_EQ(sheet_.Current("CVPrintInGrayScale"), u"GrayandBlackInks");

  // The item is enabled only while the job prints as gray.
  CCVPrintInGrayScaleControl::VResetFirstAttach();
  ASSERT_TRUE(gray->BAttachDlgItem(dialog_, IDC_CBO_GRAYSCALE));
  // BEnable gets TRUE both times and only dwPrintAsGray changes, so that word must be what
  // decides: 0 leaves the item disabled, 1 enables it.
  for (DWORD asGray : {0u, 1u}) {
    context_.PState()->dwPrintAsGray = asGray;
    EXPECT_TRUE(gray->BEnable(TRUE));
    EXPECT_EQ(IsWindowEnabled(Item(IDC_CBO_GRAYSCALE)), asGray != 0);
  }
}

TEST_F(ControlTest, ATipBubbleKeepsItsItemsDisabled) {
  auto detail = Make<CCVMaximumDetailControl>(u"CVMaximumDetail");
  ASSERT_TRUE(detail->BAttachDlgItem(dialog_, IDC_PQ_CHECK_MAX_DETAIL));
  // Checked beforehand, so the unchecked state read below shows that the control cleared it.
  SendMessageW(Item(IDC_PQ_CHECK_MAX_DETAIL), BM_SETCHECK, BST_CHECKED, 0);
  detail->BAddBubbleMessage(7411);
  // Success does not mean enabled: the call returns TRUE while the bubble keeps the item off.
  EXPECT_TRUE(detail->BEnable(TRUE));
  EXPECT_FALSE(detail->FEnabled());
  EXPECT_FALSE(IsWindowEnabled(Item(IDC_PQ_CHECK_MAX_DETAIL)));
  EXPECT_EQ(SendMessageW(Item(IDC_PQ_CHECK_MAX_DETAIL), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  detail->BRemoveBubbleMessage(7411);
  EXPECT_TRUE(detail->BEnable(TRUE));
  EXPECT_TRUE(IsWindowEnabled(Item(IDC_PQ_CHECK_MAX_DETAIL)));
  // Reset: detached, bindings gone, the bubble ids stay with the icon.
  detail->BAddBubbleMessage(7411);
  EXPECT_TRUE(detail->VReset());
  EXPECT_EQ(detail->HDialog(), nullptr);
  EXPECT_TRUE(detail->BHasTipMessages());
  EXPECT_FALSE(detail->BEnable(TRUE));  // not attached
}

TEST_F(ControlTest, LayoutModesFollowTheBubble) {
  sheet_.SetCurrent("CVLayoutType", u"Standard");
  auto layout = Make<CCVLayoutTypeControl>(u"CVLayoutType");
  layout->BSetOption(u"Standard");
  layout->BAddBubbleMessage(6611);
  // The bubble is added before the attach, and attaching alone, without a BEnable call, already
  // gives mode 1, where Standard is the one choice left open.
  ASSERT_TRUE(layout->BAttachDlgItem(dialog_, IDC_RB_STANDARD));
  EXPECT_EQ(layout->IMode(), 1);
  EXPECT_FALSE(IsWindowEnabled(Item(IDC_RB_OVERSIZE_MARGINS)));
  EXPECT_FALSE(IsWindowEnabled(Item(IDC_RB_CLIP)));
  EXPECT_TRUE(IsWindowEnabled(Item(IDC_RB_STANDARD)));
  // The bubble is shown next to the oversize item too.
  EXPECT_EQ(layout->PSecondTip()->IGetBubbleMessage(0), 6611);
  layout->BRemoveBubbleMessage(6611);
  layout->BEnable(FALSE);  // the flag is not what decides
  EXPECT_EQ(layout->IMode(), 2);
  for (int id : {IDC_RB_OVERSIZE_MARGINS, IDC_RB_CLIP, IDC_RB_STANDARD}) EXPECT_TRUE(IsWindowEnabled(Item(id)));

  // The margins follow the layout by index, except from index 3.
  sheet_.SetCurrent("CVPrintWithMargins", u"Standard");
  // Clip is index 2 of the layout, so index 2 of the margins, also Clip, is chosen with it.
  EXPECT_TRUE(layout->BSetOption(u"Clip"));
  EXPECT_EQ(sheet_.Current("CVLayoutType"), u"Clip");
  EXPECT_EQ(sheet_.Current("CVPrintWithMargins"), u"Clip");
  sheet_.SetCurrent("CVPrintWithMargins", u"NoMargins");
  // Oversize is index 1, which would be OversizePaper in the margins, but they stand at index 3
  // and so are left alone.
  EXPECT_TRUE(layout->BSetOption(u"Oversize"));
  EXPECT_EQ(sheet_.Current("CVPrintWithMargins"), u"NoMargins");
}

TEST_F(ControlTest, Bindings) {
  auto more = Make<CCVMorePassesControl>(u"CVMorePasses");
  ASSERT_TRUE(more->BAttachDlgItem(dialog_, IDC_PQ_CHECK_MORE_PASSES));
  HWND item = Item(IDC_PQ_CHECK_MORE_PASSES);
  EXPECT_FALSE(more->BAddBinding(item, IDC_PQ_CHECK_MORE_PASSES, u"Enabled"));  // both: refused
  EXPECT_FALSE(more->BAddBinding(item, 0, nullptr));                             // no option
  EXPECT_FALSE(more->BAddBinding(nullptr, 4242, u"Enabled"));                    // no such item
  EXPECT_TRUE(more->BAddBinding(item, 0, u"Enabled"));
  EXPECT_TRUE(more->BAddBinding(nullptr, IDC_PQ_CHECK_MORE_PASSES, u"Disabled"));
  EXPECT_EQ(more->IBindingCount(), 2);
  // Finds by id, and without regard to case, the binding that was added by window.
  EXPECT_TRUE(more->BRemoveBinding(nullptr, IDC_PQ_CHECK_MORE_PASSES, u"ENABLED"));
  // The call above already took the Enabled binding, so just the Disabled one is left.
  EXPECT_FALSE(more->BRemoveBinding(item, 0, u"Enabled"));
  EXPECT_EQ(more->IBindingCount(), 1);
}

}  // namespace
