// The layout and margins dialog, plain and right-to-left: the layout mode
// (print with margins and its three layouts, or borderless with its two
// kinds of enlargement), the margin set, the usage text, the picture of
// the sheet and the application's view, OK and Cancel. The sketch window
// (the two picture buttons) is 108 x 100 units and the application view
// 60 x 53, the sizes the margins picture is drawn for.
#include "platform/base/resource_table.h"
using namespace cvx::rc;

namespace {

DialogTemplate LayoutMarginsTemplate(bool rtl) {
  DialogTemplate dlg = Dialog(0, 0, 410, 252, DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                              rtl ? WS_EX_LAYOUTRTL : 0);
  // layout mode
  dlg.items.push_back(GroupBox(926, 7, 7, 200, 146));
  dlg.items.push_back(AutoRadioButton(1018, 15, 20, 180, 10, WS_GROUP | WS_TABSTOP));
  dlg.items.push_back(GroupBox(1019, 25, 32, 174, 50));
  dlg.items.push_back(AutoRadioButton(1017, 33, 44, 160, 10, WS_GROUP | WS_TABSTOP));
  dlg.items.push_back(AutoRadioButton(915, 33, 56, 160, 10));
  dlg.items.push_back(AutoRadioButton(1015, 33, 68, 160, 10));
  dlg.items.push_back(AutoRadioButton(1020, 15, 88, 180, 10, WS_GROUP | WS_TABSTOP));
  dlg.items.push_back(GroupBox(1049, 25, 100, 174, 46));
  dlg.items.push_back(AutoRadioButton(1050, 33, 112, 160, 10, WS_GROUP | WS_TABSTOP));
  dlg.items.push_back(AutoRadioButton(1048, 33, 126, 160, 10));
  // margin set
  dlg.items.push_back(GroupBox(892, 7, 158, 200, 30));
  dlg.items.push_back(AutoRadioButton(899, 15, 170, 58, 10, WS_GROUP | WS_TABSTOP));
  dlg.items.push_back(AutoRadioButton(672, 75, 170, 62, 10));
  dlg.items.push_back(AutoRadioButton(891, 139, 170, 60, 10));
  // usage
  dlg.items.push_back(GroupBox(893, 7, 192, 396, 36));
  dlg.items.push_back(LText(894, 13, 202, 384, 24));
  // picture
  dlg.items.push_back(GroupBox(792, 213, 7, 190, 181));
  dlg.items.push_back(LText(1021, 221, 18, 100, 8));
  dlg.items.push_back(PushButton(442, 221, 30, 108, 100, BS_OWNERDRAW));
  dlg.items.push_back(PushButton(441, 221, 30, 108, 100, BS_OWNERDRAW));
  dlg.items.push_back(LText(935, 335, 18, 64, 8));
  dlg.items.push_back(LText(1007, 335, 30, 60, 53, SS_OWNERDRAW));
  dlg.items.push_back(DefPushButton(1, 295, 233, 50, 14, WS_TABSTOP));
  dlg.items.push_back(PushButton(2, 353, 233, 50, 14, WS_TABSTOP));
  return dlg;
}

}  // namespace

CVX_RESOURCE_TABLE(LayoutMarginsDialog, rc) {
  rc.Dialog(324, LANG_NEUTRAL, LayoutMarginsTemplate(false));
  rc.Dialog(1078, LANG_NEUTRAL, LayoutMarginsTemplate(true));
}
