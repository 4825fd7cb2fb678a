// The custom print-quality options dialog, plain and right-to-left. Its
// texts come from the string resources when it opens.
#include "platform/base/resource_table.h"
using namespace cvx::rc;

namespace {

// Both forms share every position; only WS_EX_LAYOUTRTL mirrors them, so a control is moved once
// for both.
DialogTemplate CustomPQTemplate(bool rtl) {
  DialogTemplate dlg = Dialog(0, 0, 236, 150, DS_SETFONT | DS_MODALFRAME | DS_CONTEXTHELP | WS_POPUP | WS_CAPTION |
                                                  WS_SYSMENU,
                              rtl ? WS_EX_LAYOUTRTL : 0);
  // The quality list adds owner drawing to these styles, with CBS_HASSTRINGS so that its texts can
  // still be read back by CB_GETLBTEXT.
  const DWORD list = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
  // The order of the items is the tab order. Ids 1 and 2 are IDOK and IDCANCEL, which is how Enter
  // and Escape reach the buttons.
  dlg.items = {
      GroupBox(1990, 7, 6, 222, 116),
      LText(995, 15, 20, 80, 8),
      ComboBox(996, 100, 18, 120, 80, list | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS),
      AutoCheckBox(904, 15, 38, 205, 10, WS_TABSTOP),
      AutoCheckBox(976, 15, 52, 205, 10, WS_TABSTOP),
      LText(997, 27, 64, 193, 8),
      AutoCheckBox(1075, 15, 76, 205, 10, WS_TABSTOP),
      AutoCheckBox(999, 15, 90, 205, 10, WS_TABSTOP),
      LText(1000, 15, 106, 80, 8),
      ComboBox(998, 100, 104, 120, 60, list),
      DefPushButton(1, 123, 129, 50, 14, WS_GROUP | WS_TABSTOP),
      PushButton(2, 179, 129, 50, 14, WS_TABSTOP),
  };
  return dlg;
}

}  // namespace

CVX_RESOURCE_TABLE(CustomPQDialog, rc) {
  rc.Dialog(362, LANG_NEUTRAL, CustomPQTemplate(false));
  rc.Dialog(1017, LANG_NEUTRAL, CustomPQTemplate(true));
}
