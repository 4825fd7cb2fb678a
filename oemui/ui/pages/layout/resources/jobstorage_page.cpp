// The Job Storage page, in its plain and right-to-left forms. No control
// has a caption here: the page sets them when it opens.
#include "platform/base/resource_table.h"
using namespace cvx::rc;

namespace {

// The right-to-left form has its own set of boxes and is mirrored as well. Its x values therefore
// count from the right edge: box 315, at 6 and 192 wide, appears from 197 to 389 of the 395 units.
DialogTemplate JobStoragePage(bool fRightToLeft) {
  DialogTemplate dlg = Dialog(0, 0, 395, 295, DS_SETFONT | DS_FIXEDSYS | WS_CHILD | WS_CAPTION | WS_SYSMENU,
                              fRightToLeft ? WS_EX_LAYOUTRTL : 0);
  // the geometry of each control in the two forms
  struct Box {
    // Position and size in dialog units, in the order the brace lists below give them.
    SHORT x, y, cx, cy;
  };
  // Picks one of the two boxes written for a control, the plain one first. Swapping the arguments
  // would give each form the other's layout.
  auto at = [&](Box plain, Box rtl) { return fRightToLeft ? rtl : plain; };
  // Overwrites all four geometry fields of a copy of the item, so the zeros passed to the builders
  // below are never used. Id and styles come through unchanged.
  auto place = [](DialogItem item, Box b) {
    item.x = b.x;
    item.y = b.y;
    item.cx = b.cx;
    item.cy = b.cy;
    return item;
  };
  // A control that moves needs both of its boxes checked, as the spacing differs. The radio
  // buttons 319 to 323 run from y 72 to 140 in the plain form but step by 14, from 72 to 128, in
  // the other, where group 315 is 83 high instead of 95. WS_GROUP on 478, 332, 480 and 334 keeps
  // the pair 478 and 479 apart from 480 and 481, so a choice in one pair does not clear the other.
  dlg.items = {
      place(GroupBox(513, 0, 0, 0, 0), at({9, 6, 381, 48}, {8, 6, 382, 44})),
      place(LText(338, 0, 0, 0, 0), at({15, 18, 366, 30}, {15, 17, 366, 30})),
      place(GroupBox(315, 0, 0, 0, 0), at({6, 61, 192, 95}, {6, 61, 192, 83})),
      place(AutoRadioButton(319, 0, 0, 0, 0, WS_GROUP | WS_TABSTOP), at({17, 72, 166, 10}, {17, 72, 166, 10})),
      place(AutoRadioButton(320, 0, 0, 0, 0), at({17, 89, 166, 10}, {17, 86, 166, 10})),
      place(AutoRadioButton(321, 0, 0, 0, 0), at({17, 106, 166, 10}, {17, 100, 166, 10})),
      place(AutoRadioButton(322, 0, 0, 0, 0), at({17, 124, 166, 10}, {17, 114, 166, 10})),
      place(AutoRadioButton(323, 0, 0, 0, 0), at({17, 140, 166, 10}, {17, 128, 166, 10})),
      place(GroupBox(486, 0, 0, 0, 0), at({6, 160, 192, 43}, {6, 150, 192, 51})),
      place(AutoCheckBox(330, 0, 0, 0, 0, WS_TABSTOP), at({23, 170, 158, 9}, {23, 163, 158, 10})),
      place(EditText(336, 0, 0, 0, 0, ES_PASSWORD | ES_AUTOHSCROLL | ES_NUMBER), at({22, 186, 27, 12}, {20, 181, 27, 12})),
      place(LText(342, 0, 0, 0, 0), at({51, 187, 135, 10}, {50, 183, 135, 10})),
      place(GroupBox(488, 0, 0, 0, 0), at({5, 209, 192, 43}, {6, 207, 192, 44})),
      place(AutoCheckBox(487, 0, 0, 0, 0, BS_MULTILINE | WS_GROUP | WS_TABSTOP), at({15, 224, 170, 16}, {22, 217, 170, 24})),
      place(GroupBox(482, 0, 0, 0, 0), at({205, 61, 185, 83}, {205, 61, 185, 71})),
      place(AutoRadioButton(478, 0, 0, 0, 0, WS_GROUP), at({213, 76, 120, 8}, {213, 76, 120, 8})),
      place(AutoRadioButton(479, 0, 0, 0, 0), at({213, 101, 120, 8}, {213, 94, 120, 8})),
      place(EditText(332, 0, 0, 0, 0, ES_AUTOHSCROLL | WS_GROUP), at({213, 123, 72, 12}, {213, 109, 72, 12})),
      place(LText(344, 0, 0, 0, 0), at({289, 124, 82, 8}, {289, 112, 82, 8})),
      place(GroupBox(484, 0, 0, 0, 0), at({205, 150, 185, 103}, {205, 138, 185, 114})),
      place(AutoRadioButton(480, 0, 0, 0, 0, WS_GROUP), at({213, 162, 120, 8}, {213, 166, 120, 8})),
      place(AutoRadioButton(481, 0, 0, 0, 0), at({213, 179, 120, 8}, {213, 180, 120, 8})),
      place(EditText(334, 0, 0, 0, 0, ES_AUTOHSCROLL | WS_GROUP), at({213, 198, 72, 12}, {213, 195, 72, 12})),
      place(LText(346, 0, 0, 0, 0), at({289, 198, 78, 8}, {289, 196, 78, 8})),
      place(LText(704, 0, 0, 0, 0), at({214, 219, 144, 8}, {214, 214, 144, 8})),
      place(ComboBox(705, 0, 0, 0, 0, CBS_DROPDOWNLIST | WS_TABSTOP), at({214, 233, 121, 49}, {214, 231, 121, 49})),
      place(LText(111, 0, 0, 0, 0, SS_SIMPLE | SS_NOTIFY | WS_GROUP), at({10, 279, 30, 15}, {10, 279, 30, 15})),
      place(PushButton(409, 0, 0, 0, 0, WS_GROUP), at({334, 274, 50, 14}, {334, 274, 50, 14})),
  };
  return dlg;
}

}  // namespace

CVX_RESOURCE_TABLE(JobStoragePage, rc) {
  // Both calls yield the same ids, styles and item order; only the boxes and the mirroring style
  // differ.
  rc.Dialog(198, LANG_NEUTRAL, JobStoragePage(false));
  rc.Dialog(200, LANG_NEUTRAL, JobStoragePage(true));
}
