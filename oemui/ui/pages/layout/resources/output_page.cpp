// The Output page and its two dialogs, Image Shift and Folding Adjustments,
// in their plain and right-to-left forms. The page stacks the rows of its
// "Output Features" group that the printer offers at run time; captions
// are set when the page or dialog opens.
#include "platform/base/resource_table.h"
using namespace cvx::rc;

namespace {

// up-down styles: wrap, right of its buddy, arrow keys
constexpr DWORD kOutSpin = 0x0001 | 0x0004 | 0x0020;

// Clears the visible bit on a copy; the control is created all the same, so code can show it later
// by its id.
DialogItem OutHidden(DialogItem item) {
  item.style &= ~DWORD(WS_VISIBLE);
  return item;
}
// Adds the disabled bit and leaves visibility alone: the control is drawn greyed and takes no
// input until code enables it.
DialogItem OutDisabled(DialogItem item) {
  item.style |= WS_DISABLED;
  return item;
}

// The control ids repeat the enum in CCVOutputTab, so a number changed here has to change there
// too.
DialogTemplate OutputPage(bool fRightToLeft) {
  DialogTemplate dlg = Dialog(0, 0, 252, 218, DS_CONTROL | WS_CHILD | WS_CAPTION, fRightToLeft ? WS_EX_LAYOUTRTL : 0);
  const DWORD kDropList = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
  // These places are the full stack, with every row present. The label and combo pairs step by 26
  // units (16, 42, 68), and the last button ends at 139, inside the group's lower edge at 142 and
  // clear of the bin group at 146. A new row needs the group and all that lies below it moved.
  dlg.items = {
      GroupBox(527, 7, 4, 124, 138),
      LText(534, 14, 16, 110, 8),
      ComboBox(445, 14, 26, 110, 120, kDropList),
      LText(532, 14, 42, 110, 8),
      ComboBox(518, 14, 52, 110, 80, kDropList),
      LText(530, 14, 68, 110, 8),
      ComboBox(521, 14, 78, 110, 120, kDropList),
      PushButton(676, 14, 95, 110, 14, WS_TABSTOP),
      AutoCheckBox(544, 14, 112, 110, 10, WS_TABSTOP),
      PushButton(675, 14, 125, 110, 14, WS_TABSTOP),
      GroupBox(352, 7, 146, 124, 52),
      LText(358, 14, 159, 24, 8),
      ComboBox(354, 40, 157, 84, 120, kDropList),
      AutoRadioButton(816, 14, 173, 112, 10, WS_GROUP | WS_TABSTOP),
      AutoRadioButton(817, 14, 185, 112, 10),
      PushButton(442, 138, 6, 106, 92, BS_OWNERDRAW),
      PushButton(441, 138, 6, 106, 92, BS_OWNERDRAW),
      OutHidden(CText(889, 138, 100, 106, 8, SS_NOTIFY)),
      LText(111, 7, 202, 30, 14, SS_SIMPLE | SS_NOTIFY | WS_GROUP),
      PushButton(409, 195, 201, 50, 14, WS_GROUP | WS_TABSTOP),
  };
  return dlg;
}

DialogTemplate ImageShiftDialog(bool fRightToLeft) {
  // Unlike the page, the dialog has a title bar of its own, so the right-to-left form adds
  // WS_EX_RTLREADING for the reading order of its text.
  DialogTemplate dlg = Dialog(0, 0, 262, 172, DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                              fRightToLeft ? WS_EX_LAYOUTRTL | WS_EX_RTLREADING : 0);
  dlg.title = u"Image Shift";
  const DWORD kEdit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
  // Each value row has two unit labels in the same rectangle, such as 996 and 994 at 104, 34. One
  // starts visible and the other hidden; showing both would print one over the other. The value
  // rows under 985 and 986 start disabled while the check boxes do not. The hidden labels are not
  // disabled, so a swap alone would show an enabled label beside a greyed field.
  dlg.items = {
      GroupBox(983, 7, 7, 248, 138),
      AutoCheckBox(985, 14, 19, 110, 10, WS_TABSTOP),
      OutDisabled(LText(979, 24, 34, 44, 8)),
      OutDisabled(EditText(975, 70, 32, 30, 12, kEdit)),
      OutDisabled(LText(996, 104, 34, 24, 8)),
      OutHidden(LText(994, 104, 34, 24, 8)),
      OutDisabled(LText(980, 24, 50, 44, 8)),
      OutDisabled(EditText(976, 70, 48, 30, 12, kEdit)),
      OutDisabled(LText(997, 104, 50, 24, 8)),
      OutHidden(LText(995, 104, 50, 24, 8)),
      AutoCheckBox(986, 14, 66, 110, 10, WS_TABSTOP),
      OutDisabled(LText(981, 24, 81, 44, 8)),
      OutDisabled(EditText(977, 70, 79, 30, 12, kEdit)),
      OutDisabled(LText(998, 104, 81, 24, 8)),
      OutHidden(LText(993, 104, 81, 24, 8)),
      OutDisabled(LText(982, 24, 97, 44, 8)),
      OutDisabled(EditText(978, 70, 95, 30, 12, kEdit)),
      OutDisabled(LText(999, 104, 97, 24, 8)),
      OutHidden(LText(992, 104, 97, 24, 8)),
      AutoCheckBox(906, 14, 114, 110, 10, WS_TABSTOP),
      AutoCheckBox(907, 14, 128, 110, 10, WS_TABSTOP),
      LText(987, 140, 19, 106, 70, SS_SUNKEN),
      CText(1024, 140, 92, 52, 8),
      CText(1023, 194, 92, 52, 8),
      AutoCheckBox(908, 140, 114, 106, 10, WS_TABSTOP),
      DefPushButton(1, 148, 151, 50, 14, WS_TABSTOP),
      PushButton(2, 205, 151, 50, 14, WS_TABSTOP),
  };
  return dlg;
}

DialogTemplate FoldingDialog(bool fRightToLeft) {
  DialogTemplate dlg = Dialog(0, 0, 262, 160, DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                              fRightToLeft ? WS_EX_LAYOUTRTL | WS_EX_RTLREADING : 0);
  dlg.title = u"Folding Adjustments";
  const DWORD kEdit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
  // Each up-down starts at 80, where its edit field ends (44 plus 36). kOutSpin has neither the
  // automatic buddy bit nor the one that writes the number into the buddy, so code has to pair
  // them and handle the text. The class msctls_updown32 must be registered by the common controls
  // before the dialog is created, or creation fails. Ids 675 and 676 are owner-drawn buttons here
  // but plain ones on the page; ids need to be unique only within one dialog.
  dlg.items = {
      GroupBox(1041, 7, 7, 248, 126),
      AutoCheckBox(1028, 14, 18, 116, 10, WS_TABSTOP),
      AutoCheckBox(1030, 14, 31, 116, 10, WS_TABSTOP),
      AutoCheckBox(1031, 14, 44, 116, 10, WS_TABSTOP),
      AutoCheckBox(1032, 14, 57, 116, 10, WS_TABSTOP),
      LText(1049, 14, 73, 116, 8),
      LText(1038, 14, 87, 28, 8),
      EditText(1033, 44, 85, 36, 12, kEdit),
      Control(u"msctls_updown32", 1042, 80, 85, 10, 12, kOutSpin),
      OutHidden(LText(1048, 94, 87, 30, 8)),
      LText(1046, 94, 87, 30, 8),
      LText(1039, 14, 103, 28, 8),
      EditText(1040, 44, 101, 36, 12, kEdit),
      Control(u"msctls_updown32", 1043, 80, 101, 10, 12, kOutSpin),
      OutHidden(LText(1045, 94, 103, 30, 8)),
      LText(1047, 94, 103, 30, 8),
      AutoCheckBox(908, 14, 119, 116, 10, WS_TABSTOP),
      PushButton(675, 138, 18, 54, 72, BS_OWNERDRAW),
      PushButton(676, 196, 18, 54, 72, BS_OWNERDRAW),
      DefPushButton(1, 148, 139, 50, 14, WS_TABSTOP),
      PushButton(2, 205, 139, 50, 14, WS_TABSTOP),
  };
  return dlg;
}

}  // namespace

CVX_RESOURCE_TABLE(OutputPage, rc) {
  // Ids go in pairs, the plain form first, for the page and then for each dialog.
  rc.Dialog(381, LANG_NEUTRAL, OutputPage(false));
  rc.Dialog(385, LANG_NEUTRAL, OutputPage(true));
  rc.Dialog(915, LANG_NEUTRAL, ImageShiftDialog(false));
  rc.Dialog(1029, LANG_NEUTRAL, ImageShiftDialog(true));
  rc.Dialog(1067, LANG_NEUTRAL, FoldingDialog(false));
  rc.Dialog(1068, LANG_NEUTRAL, FoldingDialog(true));
}
