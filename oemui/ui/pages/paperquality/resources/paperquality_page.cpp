// The Paper/Quality page, in its plain and right-to-left forms. The
// captions are set when the page opens; the texts given here are only what
// a control shows before that.
#include "platform/base/resource_table.h"
#include "platform/user/commctrl.h"
using namespace cvx::rc;

namespace {

// The item comes in by value and goes back as a changed copy, so the call can wrap a builder right
// inside the item list. Masking the bit out, rather than toggling it, makes the call harmless on
// an item that has no tab stop, and the other style bits stay.
DialogItem NoTab(DialogItem item) {
  item.style &= ~WS_TABSTOP;
  return item;
}

// Gives a caption to an item whose builder was called with an id only, as with 674 and 990 below.
DialogItem Text(DialogItem item, const char16_t* pszText) {
  item.title = pszText;
  return item;
}

// Both forms come from one item list, so ids and coordinates cannot drift apart. WS_EX_LAYOUTRTL
// puts the horizontal origin at the right edge: frame 429, at x 9 and 190 wide on a page of 395,
// then covers 196 to 386 counted from the left.
DialogTemplate PaperQualityPage(bool fRightToLeft) {
  DialogTemplate dlg = Dialog(0, 0, 395, 295, DS_CONTROL | WS_CHILD | WS_CAPTION, fRightToLeft ? WS_EX_LAYOUTRTL : 0);
  // CBS_HASSTRINGS makes an owner-drawn combo keep its texts itself; without it, selecting an
  // entry by its text would not work.
  const DWORD kOwnerDrawCombo = CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP;
  // LBS_NOINTEGRALHEIGHT keeps the height given here instead of shrinking it to whole rows, and
  // LBS_NOTIFY is what reports a selection change to the page.
  const DWORD kOwnerDrawList = LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY | WS_VSCROLL |
                               WS_BORDER | WS_TABSTOP;
  // The order here is also the tab order, and WS_GROUP splits the radio buttons into sets: 713 and
  // 715 form one, 711 opens the next with 712. A WS_GROUP control put between two partners would
  // break their exclusive choice. Some controls share space, such as 441 and 442 in the same
  // rectangle, so moving one means checking its neighbours. A combo's height includes its dropped
  // list, so the 96 units of 439 do not cover the buttons below it while it is closed.
  dlg.items = {
      GroupBox(429, 9, 15, 190, 226),
      Control(u"Button", 440, 96, 24, 91, 8, BS_OWNERDRAW | WS_GROUP | WS_TABSTOP),
      NoTab(Hidden(Text(PushButton(674, 175, 24, 8, 8), u"&X"))),
      LText(437, 18, 23, 76, 8),
      ComboBox(439, 18, 36, 166, 96, kOwnerDrawCombo | CBS_SORT),
      PushButton(675, 18, 56, 88, 14, WS_TABSTOP),
      PushButton(492, 116, 56, 68, 14, WS_TABSTOP),
      AutoCheckBox(460, 18, 71, 179, 10, WS_GROUP | WS_TABSTOP),
      Hidden(Control(u"Button", 902, 18, 74, 176, 10, BS_OWNERDRAW)),
      Hidden(LText(903, 17, 86, 174, 39)),
      AutoCheckBox(462, 28, 87, 164, 10, WS_TABSTOP),
      AutoCheckBox(430, 18, 100, 174, 10, WS_GROUP | WS_TABSTOP),
      ListBox(427, 13, 143, 164, 48, kOwnerDrawList),
      AutoCheckBox(431, 18, 169, 168, 10, WS_GROUP | WS_TABSTOP),
      LText(432, 18, 183, 174, 8),
      ComboBox(433, 18, 197, 166, 102, kOwnerDrawCombo),
      GroupBox(540, 9, 203, 192, 58),
      AutoCheckBox(904, 18, 211, 160, 10, WS_TABSTOP),
      // the rows the page stacks in the Paper Options frame (source, type,
      // roll boxes, separator sheets, special pages) stand at the left edge
      // of the lists; the paper type's label ends inside the frame: wider,
      // its face would cover the frame's right side
      LText(434, 18, 209, 179, 8),
      ComboBox(435, 18, 222, 166, 61, kOwnerDrawCombo),
      AutoCheckBox(717, 18, 232, 173, 10, WS_GROUP | WS_TABSTOP),
      AutoCheckBox(719, 18, 243, 173, 10, WS_TABSTOP),
      Hidden(ListBox(436, 18, 195, 164, 42, kOwnerDrawList)),
      Hidden(LText(438, 18, 183, 174, 8)),
      Hidden(PushButton(493, 116, 239, 68, 14, WS_TABSTOP)),
      AutoRadioButton(536, 26, 225, 118, 11, WS_TABSTOP),
      AutoRadioButton(538, 26, 237, 122, 14),
      Control(u"Button", 442, 255, 1, 93, 86, BS_OWNERDRAW),
      Control(u"Button", 441, 255, 1, 93, 86, BS_OWNERDRAW),
      Hidden(CText(890, 248, 88, 132, 8, SS_NOTIFY | WS_DISABLED)),
      Hidden(CText(889, 236, 99, 151, 8, SS_NOTIFY)),
      AutoCheckBox(729, 214, 113, 173, 10, WS_TABSTOP),
      AutoCheckBox(677, 21, 56, 89, 10, WS_TABSTOP),
      AutoCheckBox(976, 18, 236, 156, 15, WS_TABSTOP),
      LText((DWORD)-1, 223, 193, 51, 8),
      Hidden(Control(u"Button", 1003, 5, 195, 12, 12, BS_OWNERDRAW | BS_BITMAP)),
      GroupBox(443, 211, 128, 169, 133),
      LText(547, 208, 135, 67, 10),
      LText(574, 282, 135, 96, 13),
      AutoRadioButton(713, 215, 149, 100, 12, WS_GROUP | WS_TABSTOP),
      AutoRadioButton(715, 215, 217, 106, 16, BS_MULTILINE),
      ComboBox(382, 218, 152, 154, 60, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP),
      LText(564, 282, 153, 96, 13),
      LText(542, 208, 153, 67, 10),
      LText(549, 208, 170, 85, 10),
      Control(TRACKBAR_CLASSW, 953, 223, 171, 129, 22, TBS_AUTOTICKS | WS_TABSTOP),
      LText(567, 282, 170, 90, 13),
      LText(714, 212, 184, 82, 15),
      AutoCheckBox(384, 215, 187, 160, 22, BS_MULTILINE | WS_TABSTOP),
      AutoRadioButton(711, 297, 184, 81, 12, WS_GROUP | WS_TABSTOP),
      AutoRadioButton(712, 297, 194, 81, 12),
      LText(995, 323, 193, 52, 8),
      AutoCheckBox(392, 212, 215, 165, 10, WS_TABSTOP),
      AutoCheckBox(680, 212, 225, 166, 10, WS_TABSTOP),
      PushButton(563, 218, 228, 154, 14, WS_TABSTOP),
      AutoCheckBox(720, 212, 236, 166, 10, WS_TABSTOP),
      PushButton(414, 321, 217, 57, 14, WS_GROUP | WS_TABSTOP),
      PushButton(413, 241, 274, 64, 14, WS_GROUP | WS_TABSTOP),
      LText(111, 10, 279, 30, 15, SS_SIMPLE | SS_NOTIFY),
      Hidden(Text(LText(990, 49, 268, 256, 26, WS_BORDER), u"Static")),
      PushButton(409, 334, 274, 50, 14, WS_GROUP | WS_TABSTOP),
      Hidden(PushButton(1989, 310, 272, 18, 18, BS_ICON | WS_TABSTOP)),
      LText(1077, 225, 233, 137, 9),
      LText(1078, 226, 246, 149, 10),
  };
  // Only the plain form has 1079, so looking it up on the right-to-left page finds no window.
  // Being added last, it also comes last in the tab order.
  if (!fRightToLeft) dlg.items.push_back(Hidden(AutoCheckBox(1079, 36, 236, 154, 10, WS_TABSTOP)));
  return dlg;
}

}  // namespace

// Both templates are language neutral, so the id alone decides the reading direction.
CVX_RESOURCE_TABLE(PaperQualityPageTemplates, rc) {
  rc.Dialog(117, LANG_NEUTRAL, PaperQualityPage(false));
  rc.Dialog(1092, LANG_NEUTRAL, PaperQualityPage(true));
}
