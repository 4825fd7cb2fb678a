// The Finishing page, in its plain and right-to-left forms: the document
// options down the left (the page stacks the ones the printer offers at
// run time), the sheet picture, orientation and print preview on the right.
// The captions are set when the page opens.
#include "platform/base/resource_table.h"
using namespace cvx::rc;

namespace {

// Takes the item by value and clears just the visible bit, so id, place and other styles stay as
// built. The control still exists in the dialog and can be shown later without being created.
DialogItem FinishingHidden(DialogItem item) {
  item.style &= ~DWORD(WS_VISIBLE);
  return item;
}

DialogTemplate FinishingPage(bool fRightToLeft) {
  DialogTemplate dlg = Dialog(0, 0, 252, 218, DS_CONTROL | WS_CHILD | WS_CAPTION, fRightToLeft ? WS_EX_LAYOUTRTL : 0);
  // CBS_DROPDOWNLIST allows a choice from the list but no typed text. The heights of 60 and 90
  // given to the combos below cover the opened list, not the closed box, so shrinking them
  // shortens the list.
  const DWORD kDropList = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
  // Check box 264 is 107 wide where its neighbours have 112: it ends at 121, which leaves room for
  // the hidden button 986 at 122. Buttons 987 and 988 line up in the same column beside their
  // combos. Radio buttons 536 and 538 are a group of their own because 536 opens it with WS_GROUP
  // and 259 opens the next one. Keep that order when adding items, since it also sets the tab
  // order.
  dlg.items = {
      GroupBox(255, 7, 4, 127, 194),
      AutoCheckBox(272, 14, 16, 112, 10, WS_TABSTOP),
      AutoCheckBox(264, 14, 29, 107, 10, WS_TABSTOP),
      FinishingHidden(PushButton(986, 122, 29, 10, 10, BS_OWNERDRAW)),
      AutoCheckBox(901, 22, 42, 104, 10, WS_TABSTOP),
      AutoCheckBox(276, 22, 55, 104, 10, WS_TABSTOP),
      AutoCheckBox(269, 22, 68, 104, 10, WS_TABSTOP),
      LText(426, 14, 81, 112, 8),
      ComboBox(389, 14, 91, 100, 60, kDropList),
      FinishingHidden(PushButton(987, 122, 91, 10, 10, BS_OWNERDRAW)),
      LText(425, 14, 106, 112, 8),
      ComboBox(390, 14, 116, 100, 90, kDropList),
      FinishingHidden(PushButton(988, 122, 116, 10, 10, BS_OWNERDRAW)),
      PushButton(519, 14, 131, 100, 14, WS_TABSTOP),
      AutoCheckBox(257, 14, 148, 112, 10, WS_TABSTOP),
      LText(266, 14, 161, 112, 8),
      ComboBox(261, 14, 171, 100, 60, kDropList),
      PushButton(442, 138, 6, 106, 92, BS_OWNERDRAW),
      PushButton(441, 138, 6, 106, 92, BS_OWNERDRAW),
      FinishingHidden(LText(889, 138, 99, 106, 8, SS_NOTIFY)),
      GroupBox(540, 136, 104, 109, 64),
      AutoRadioButton(536, 142, 115, 48, 10, WS_GROUP | WS_TABSTOP),
      AutoRadioButton(538, 192, 115, 50, 10),
      AutoCheckBox(259, 142, 128, 100, 10, WS_GROUP | WS_TABSTOP),
      AutoCheckBox(716, 142, 141, 100, 10, WS_TABSTOP),
      AutoCheckBox(681, 142, 154, 100, 10, WS_TABSTOP),
      GroupBox(730, 136, 170, 109, 28),
      AutoCheckBox(729, 142, 182, 100, 10, WS_TABSTOP),
      LText(111, 7, 202, 30, 14, SS_SIMPLE | SS_NOTIFY | WS_GROUP),
      FinishingHidden(LText(990, 40, 202, 96, 14)),
      FinishingHidden(PushButton(1989, 140, 202, 14, 14, BS_OWNERDRAW)),
      PushButton(409, 195, 201, 50, 14, WS_GROUP | WS_TABSTOP),
  };
  return dlg;
}

}  // namespace

CVX_RESOURCE_TABLE(FinishingPage, rc) {
  // The flag changes the mirroring style alone, so a control moved in the list moves in both
  // templates.
  rc.Dialog(110, LANG_NEUTRAL, FinishingPage(false));
  rc.Dialog(169, LANG_NEUTRAL, FinishingPage(true));
}
