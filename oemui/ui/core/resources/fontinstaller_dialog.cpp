// The font installer's dialog template, plain and right-to-left. The texts
// are set by the dialog from the string resources.
#include "platform/base/resource_table.h"
using namespace cvx::rc;

namespace {

// Builds one control layout and registers it twice, as dialog 141 in plain form and as dialog 167
// with WS_EX_LAYOUTRTL, so a moved or added control changes both. The coordinates stay the same
// for both because Windows mirrors the window itself.
DialogTemplate FontInstallerTemplate(bool rtl) {
  DialogTemplate dlg = Dialog(0, 0, 304, 162, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CONTEXTHELP,
                              rtl ? WS_EX_LAYOUTRTL : 0);
  // LBS_SORT orders entries by their text, so an entry's index need not match the order of
  // insertion; LBS_EXTENDEDSEL allows several to be selected.
  const DWORD list = LBS_SORT | LBS_EXTENDEDSEL | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP;
  dlg.items = {
      LText(473, 7, 7, 230, 8),
      EditText(457, 7, 18, 230, 13, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP),
      PushButton(455, 243, 17, 54, 14, WS_TABSTOP),
      LText(474, 7, 39, 118, 8),
      ListBox(465, 7, 49, 118, 86, list),
      PushButton(449, 131, 68, 42, 14, WS_TABSTOP),
      PushButton(459, 131, 88, 42, 14, WS_TABSTOP),
      LText(475, 179, 39, 118, 8),
      ListBox(466, 179, 49, 118, 86, list),
      DefPushButton(1, 187, 142, 50, 14, WS_TABSTOP),
      PushButton(2, 247, 142, 50, 14, WS_TABSTOP),
  };
  return dlg;
}

}  // namespace

CVX_RESOURCE_TABLE(FontInstallerDialog, rc) {
  rc.Dialog(141, LANG_NEUTRAL, FontInstallerTemplate(false));
  rc.Dialog(167, LANG_NEUTRAL, FontInstallerTemplate(true));
}
