// The "Watermark Details" dialog, plain and right-to-left (the right-to-left
// twin has its two preview buttons disabled). Captions are set when the
// dialog opens.
#include "platform/base/resource_table.h"
using namespace cvx::rc;

namespace {

// up-down styles: wrap, right of its buddy, arrow keys
constexpr DWORD kSpin = 0x0001 | 0x0004 | 0x0020;

// Both variants come from one item list, so ids, positions and tab order cannot drift apart; only
// the extended style and the preview buttons' disabled bit depend on the flag.
DialogTemplate WatermarkDialog(bool fRightToLeft) {
  // Right-to-left mirroring is left to the window style, so coordinates stay left-to-right. Right
  // edges keep a margin of 7: 175 + 158 and 279 + 54 both give 333 of 340.
  DialogTemplate dlg = Dialog(0, 0, 340, 250, DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                              fRightToLeft ? WS_EX_LAYOUTRTL : 0);
  const DWORD preview = BS_OWNERDRAW | (fRightToLeft ? WS_DISABLED : 0);
  // For these combo boxes the template height of 100 includes the dropped list, not just the
  // closed field.
  const DWORD drop = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
  // Order matters: it sets the tab order, and WS_GROUP on 219 makes 221 and 236 exclusive with it.
  // kSpin lacks the auto-buddy bit, so adjacency alone doesn't tie a spinner to its edit.
  dlg.items = {
      GroupBox(201, 7, 7, 160, 112),
      ListBox(203, 14, 19, 146, 76, LBS_SORT | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP),
      PushButton(205, 14, 99, 70, 14, WS_TABSTOP),
      PushButton(207, 90, 99, 70, 14, WS_TABSTOP | WS_DISABLED),
      GroupBox(211, 7, 123, 160, 30),
      EditText(214, 14, 135, 146, 13, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP),
      GroupBox(216, 7, 157, 160, 62),
      AutoRadioButton(219, 14, 169, 80, 10, WS_GROUP | WS_TABSTOP),
      AutoRadioButton(221, 14, 183, 80, 10),
      AutoRadioButton(236, 14, 197, 50, 10),
      EditText(238, 66, 196, 30, 13, ES_NUMBER | WS_BORDER | WS_TABSTOP),
      Control(u"msctls_updown32", 240, 96, 196, 10, 13, kSpin),
      PushButton(442, 200, 7, 104, 86, preview),
      PushButton(441, 200, 7, 104, 86, preview),
      GroupBox(224, 175, 97, 158, 122),
      LText(268, 182, 111, 42, 8),
      ComboBox(226, 225, 108, 101, 100, drop | CBS_SORT),
      LText(280, 182, 129, 42, 8),
      Control(u"ComboBoxEx32", 243, 225, 126, 101, 100, drop),
      LText(271, 182, 147, 42, 8),
      ComboBox(228, 225, 144, 101, 100, drop),
      LText(274, 182, 165, 42, 8),
      EditText(230, 225, 162, 30, 13, ES_NUMBER | WS_BORDER | WS_TABSTOP),
      Control(u"msctls_updown32", 232, 255, 162, 10, 13, kSpin),
      LText(278, 182, 183, 42, 8),
      ComboBox(234, 225, 180, 101, 100, drop),
      DefPushButton(1, 221, 228, 54, 14, WS_TABSTOP),
      PushButton(2, 279, 228, 54, 14, WS_TABSTOP),
  };
  return dlg;
}

}  // namespace

// Both templates are language-neutral, so the id, not the resource language, selects the
// direction.
CVX_RESOURCE_TABLE(WatermarkDialog, rc) {
  rc.Dialog(108, LANG_NEUTRAL, WatermarkDialog(false));
  rc.Dialog(152, LANG_NEUTRAL, WatermarkDialog(true));
}
