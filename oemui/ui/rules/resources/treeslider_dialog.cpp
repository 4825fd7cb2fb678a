// The tree-view slider dialog, plain and right-to-left: a group box named
// after the feature holding the trackbar's placeholder between the "less"
// and "more" labels, OK and Cancel.
#include "platform/base/resource_table.h"
using namespace cvx::rc;

namespace {

DialogTemplate TreeSliderTemplate(bool rtl) {
  DialogTemplate dlg = Dialog(0, 0, 220, 92, DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                              rtl ? WS_EX_LAYOUTRTL : 0);
  dlg.items.push_back(GroupBox(734, 7, 7, 206, 56));
  dlg.items.push_back(PushButton(731, 15, 20, 190, 20, WS_TABSTOP));
  dlg.items.push_back(LText(732, 15, 44, 90, 10));
  dlg.items.push_back(RText(733, 115, 44, 90, 10));
  dlg.items.push_back(DefPushButton(1, 105, 70, 50, 14, WS_TABSTOP));
  dlg.items.push_back(PushButton(2, 163, 70, 50, 14, WS_TABSTOP));
  return dlg;
}

}  // namespace

CVX_RESOURCE_TABLE(TreeSliderDialog, rc) {
  rc.Dialog(418, LANG_NEUTRAL, TreeSliderTemplate(false));
  rc.Dialog(420, LANG_NEUTRAL, TreeSliderTemplate(true));
}
