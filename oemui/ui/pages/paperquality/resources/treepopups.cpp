// The templates of the paper-size and paper-type tree pop-ups, plain and
// right-to-left: the tree over the unit choice (the plain size pop-up only)
// and the OK and Cancel buttons.
#include "platform/base/resource_table.h"
using namespace cvx::rc;

namespace {

// The resource compiler sees the template styles only; the tree's own
// styles and the two button ids are those of the window manager.
constexpr DWORD kTreeStyle = 0x0001 | 0x0002 | 0x0004 | 0x0020;  // buttons, lines, lines at root, selection shown
constexpr DWORD kIdOk = 1;
constexpr DWORD kIdCancel = 2;

DialogTemplate SizeTreePopup(bool fUnits, bool fRightToLeft) {
  DialogTemplate dlg = Dialog(0, 0, 220, 230, DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                              fRightToLeft ? WS_EX_LAYOUTRTL : 0);
  dlg.pointSize = 8;
  dlg.typeface = u"MS Shell Dlg";
  dlg.items.push_back(Control(u"SysTreeView32", 912, 7, 7, 206, fUnits ? 160 : 172,
                              kTreeStyle | WS_BORDER | WS_TABSTOP | WS_VSCROLL));
  dlg.items.push_back(LText(913, 7, fUnits ? 172 : 186, 120, 8));
  if (fUnits) {
    dlg.items.push_back(AutoRadioButton(910, 14, 186, 80, 10, WS_GROUP | WS_TABSTOP));
    dlg.items.push_back(AutoRadioButton(911, 100, 186, 80, 10));
  }
  dlg.items.push_back(DefPushButton(kIdOk, 108, 209, 50, 14, WS_TABSTOP));
  dlg.items.push_back(PushButton(kIdCancel, 163, 209, 50, 14, WS_TABSTOP));
  return dlg;
}

DialogTemplate TypeTreePopup(bool fRightToLeft) {
  DialogTemplate dlg = Dialog(0, 0, 220, 210, DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                              fRightToLeft ? WS_EX_LAYOUTRTL : 0);
  dlg.pointSize = 8;
  dlg.typeface = u"MS Shell Dlg";
  dlg.items.push_back(Control(u"SysTreeView32", 497, 7, 7, 206, 172,
                              kTreeStyle | WS_BORDER | WS_TABSTOP | WS_VSCROLL));
  dlg.items.push_back(DefPushButton(kIdOk, 108, 189, 50, 14, WS_TABSTOP));
  dlg.items.push_back(PushButton(kIdCancel, 163, 189, 50, 14, WS_TABSTOP));
  return dlg;
}

}  // namespace

CVX_RESOURCE_TABLE(PaperQualityTreePopups, rc) {
  rc.Dialog(910, LANG_NEUTRAL, SizeTreePopup(true, false));
  rc.Dialog(911, LANG_NEUTRAL, SizeTreePopup(true, true));
  rc.Dialog(917, LANG_NEUTRAL, SizeTreePopup(false, false));
  rc.Dialog(918, LANG_NEUTRAL, SizeTreePopup(false, true));
  rc.Dialog(178, LANG_NEUTRAL, TypeTreePopup(false));
  rc.Dialog(180, LANG_NEUTRAL, TypeTreePopup(true));
}
