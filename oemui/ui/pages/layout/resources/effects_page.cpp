// The Effects page, plain and right-to-left: resizing options, margins,
// the page picture with its "Printed on:" label, and the watermark group.
// Captions are set when the page opens.
#include "platform/base/resource_table.h"
using namespace cvx::rc;

namespace {

// Both forms come from one list. Only WS_EX_LAYOUTRTL differs, and Windows then mirrors x across
// the page: box 190, at 7 and 132 wide, spans 7 to 139 in the plain form and 113 to 245 of 252 in
// the mirrored one.
DialogTemplate EffectsPage(bool fRightToLeft) {
  DialogTemplate dlg = Dialog(0, 0, 252, 218, DS_CONTROL | WS_CHILD | WS_CAPTION, fRightToLeft ? WS_EX_LAYOUTRTL : 0);
  const DWORD drop = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
  // The order of the items is also the tab order. Radio buttons 500, 499 and 501 act as one group
  // although 197 and 199 stand between them; WS_GROUP on either of those would cut 501 off, and
  // picking it would no longer clear the other two. Buttons 442 and 441 fill the same rectangle,
  // so only one can usefully show at a time.
  dlg.items = {
      GroupBox(190, 7, 4, 132, 100),
      AutoRadioButton(500, 14, 16, 118, 10, WS_GROUP | WS_TABSTOP),
      AutoRadioButton(499, 14, 29, 118, 10),
      ComboBox(197, 24, 41, 108, 120, drop),
      AutoCheckBox(199, 24, 57, 108, 10, WS_TABSTOP),
      AutoRadioButton(501, 14, 70, 118, 10),
      EditText(181, 14, 84, 26, 13, ES_NUMBER | WS_BORDER | WS_TABSTOP),
      ScrollBar(194, 44, 85, 88, 11, SBS_HORZ | WS_TABSTOP),
      GroupBox(827, 7, 106, 132, 54),
      AutoCheckBox(456, 14, 118, 118, 10, WS_TABSTOP),
      AutoCheckBox(458, 14, 131, 118, 10, WS_TABSTOP),
      AutoCheckBox(463, 14, 144, 118, 10, WS_TABSTOP),
      AutoCheckBox(828, 14, 164, 118, 10, WS_TABSTOP),
      PushButton(442, 145, 4, 100, 86, BS_OWNERDRAW),
      PushButton(441, 145, 4, 100, 86, BS_OWNERDRAW),
      LText(889, 145, 92, 100, 10, SS_NOTIFY),
      GroupBox(183, 145, 106, 100, 56),
      ComboBox(186, 151, 118, 88, 120, drop),
      AutoCheckBox(187, 151, 134, 88, 10, WS_TABSTOP),
      PushButton(188, 151, 146, 50, 13, WS_TABSTOP),
      LText(111, 7, 184, 60, 28, SS_SIMPLE | SS_NOTIFY),
      LText(990, 70, 184, 120, 28),
      PushButton(1989, 192, 184, 14, 14, BS_OWNERDRAW | WS_DISABLED),
      PushButton(409, 195, 198, 50, 14, WS_TABSTOP),
  };
  return dlg;
}

}  // namespace

CVX_RESOURCE_TABLE(EffectsPage, rc) {
  // Both templates hold the same control ids, so one dialog procedure can serve either.
  rc.Dialog(106, LANG_NEUTRAL, EffectsPage(false));
  rc.Dialog(171, LANG_NEUTRAL, EffectsPage(true));
}
