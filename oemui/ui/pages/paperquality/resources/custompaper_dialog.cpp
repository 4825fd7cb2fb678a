// The custom paper size dialog, plain and right-to-left. Its texts come from
// the string resources when it opens.
#include "platform/base/resource_table.h"
using namespace cvx::rc;

namespace {

// The layout is written once, left to right; the right-to-left variant relies on WS_EX_LAYOUTRTL
// for mirroring and adds right-to-left reading to edit field 646 alone.
DialogTemplate CustomPaperTemplate(bool rtl) {
  DialogTemplate dlg = Dialog(0, 0, 262, 172, DS_SETFONT | DS_MODALFRAME | DS_CONTEXTHELP | WS_POPUP | WS_CAPTION |
                                                  WS_SYSMENU,
                              rtl ? WS_EX_LAYOUTRTL : 0);
  const DWORD edit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
  // The order of the items is also the tab order. WS_GROUP on 670 opens the radio group and
  // WS_GROUP on 642 closes it, so 670 and 671 exclude each other; a control put between them must
  // not carry that style.
  dlg.items = {
      GroupBox(639, 7, 6, 248, 32),
      EditText(646, 15, 18, 232, 13, edit, rtl ? WS_EX_RTLREADING : 0),
      GroupBox(635, 7, 44, 168, 64),
      LText(652, 15, 60, 38, 8),
      EditText(648, 55, 58, 48, 13, edit),
      LText(656, 107, 60, 64, 8),
      LText(654, 15, 84, 38, 8),
      EditText(650, 55, 82, 48, 13, edit),
      LText(658, 107, 84, 64, 8),
      GroupBox(637, 181, 44, 74, 64),
      AutoRadioButton(670, 189, 60, 62, 10, WS_GROUP | WS_TABSTOP),
      AutoRadioButton(671, 189, 80, 62, 10),
      AutoCheckBox(642, 15, 114, 150, 10, WS_GROUP | WS_TABSTOP),
      LText(715, 7, 128, 248, 16),
      LText(713, 7, 146, 1, 1),
      PushButton(644, 7, 151, 54, 14, WS_GROUP | WS_TABSTOP),
      DefPushButton(1, 145, 151, 52, 14, WS_GROUP | WS_TABSTOP),
      PushButton(2, 203, 151, 52, 14, WS_TABSTOP),
  };
  return dlg;
}

}  // namespace

CVX_RESOURCE_TABLE(CustomPaperDialog, rc) {
  // Code that opens the dialog picks the variant by number, 288 plain or 291 mirrored; the control
  // ids are the same in both.
  rc.Dialog(288, LANG_NEUTRAL, CustomPaperTemplate(false));
  rc.Dialog(291, LANG_NEUTRAL, CustomPaperTemplate(true));
}
