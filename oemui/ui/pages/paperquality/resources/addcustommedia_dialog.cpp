// The add-custom-paper notice, plain and right-to-left: the logo, three
// lines of explanation, Continue and Cancel.
#include "platform/base/resource_table.h"
using namespace cvx::rc;

namespace {

// Both variants share one set of coordinates, because WS_EX_LAYOUTRTL makes Windows mirror the
// whole layout.
DialogTemplate AddCustomMediaTemplate(bool rtl) {
  DialogTemplate dlg = Dialog(0, 0, 260, 132, DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                              rtl ? WS_EX_LAYOUTRTL : 0);
  dlg.items.push_back(LText(111, 7, 7, 40, 30, SS_OWNERDRAW));
  dlg.items.push_back(LText(927, 54, 7, 199, 16));
  dlg.items.push_back(LText(922, 54, 27, 199, 34));
  dlg.items.push_back(LText(924, 54, 65, 199, 40));
  // Ids 1 and 2 are IDOK and IDCANCEL, so Enter and Esc reach these buttons. The second ends at
  // 203 + 50 = 253, keeping the 7-unit margin of the 260-unit width.
  dlg.items.push_back(DefPushButton(1, 145, 112, 50, 14, WS_TABSTOP));
  dlg.items.push_back(PushButton(2, 203, 112, 50, 14, WS_TABSTOP));
  return dlg;
}

}  // namespace

CVX_RESOURCE_TABLE(AddCustomMediaDialog, rc) {
  rc.Dialog(1013, LANG_NEUTRAL, AddCustomMediaTemplate(false));
  rc.Dialog(1089, LANG_NEUTRAL, AddCustomMediaTemplate(true));
}
