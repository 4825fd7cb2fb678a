// The dialog that asks for a new quick set's name, in its plain and its
// right-to-left form. The texts are set when it opens.
#include "platform/base/resource_table.h"
using namespace cvx::rc;

namespace {

DialogTemplate NameDialog(bool fRightToLeft) {
  DialogTemplate dlg = Dialog(0, 0, 260, 100, DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                              fRightToLeft ? WS_EX_LAYOUTRTL : 0);
  dlg.items = {
      GroupBox(491, 7, 4, 245, 56),
      LText(493, 16, 15, 228, 16),
      EditText(494, 26, 37, 218, 14, ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER, fRightToLeft ? WS_EX_RTLREADING : 0),
      DefPushButton(1, 138, 73, 50, 14, WS_TABSTOP),
      PushButton(2, 202, 73, 50, 14, WS_TABSTOP),
  };
  return dlg;
}

}  // namespace

CVX_RESOURCE_TABLE(QuickSetNameDialog, rc) {
  rc.Dialog(154, LANG_NEUTRAL, NameDialog(false));
  rc.Dialog(161, LANG_NEUTRAL, NameDialog(true));
}
