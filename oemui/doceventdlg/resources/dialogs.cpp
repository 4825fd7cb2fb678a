// cvxevents' dialog templates: the manual-duplex instructions, the job
// storage identification notice and the warning pop-up, each with its
// right-to-left twin. They carry no texts; the dialogs set them.
#include "platform/base/resource_table.h"
using namespace cvx::rc;

namespace {

constexpr DWORD kNoId = static_cast<DWORD>(-1);
constexpr DWORD kIdOk = 1;
constexpr DWORD kIdCancel = 2;
constexpr DWORD kPopup = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

// The right-to-left form keeps the left-to-right one's height and the full
// height of its step frames, so that the pictures and the buttons stay
// inside.
DialogTemplate DuplexTemplate(bool rtl) {
  DialogTemplate dlg = Dialog(0, 0, 377, 241, kPopup, rtl ? WS_EX_LAYOUTRTL : 0);
  dlg.items = {
      CText(1001, 14, 20, 345, 28, SS_SUNKEN),
      GroupBox(1009, 14, 62, 112, 158),
      LText(1021, 18, 72, 8, 10),
      LText(1002, 29, 72, 85, 65),
      LText(1005, 18, 152, 105, 62, WS_DISABLED),
      rtl ? GroupBox(1000, 131, 62, 112, 158) : GroupBox(1000, 131, 62, 119, 158),
      LText(1022, 135, 72, 8, 10),
      rtl ? LText(1003, 146, 72, 85, 64) : LText(1003, 146, 70, 100, 76),
      LText(1006, 138, 152, 105, 62, WS_DISABLED),
      rtl ? GroupBox(1007, 248, 62, 112, 158) : GroupBox(1007, 256, 62, 112, 158),
      LText(1023, 261, 72, 8, 10),
      rtl ? LText(1004, 263, 72, 85, 65) : LText(1004, 275, 72, 85, 65),
      LText(1008, 259, 152, 105, 62, WS_DISABLED),
      DefPushButton(kIdOk, 247, 223, 50, 14),
      PushButton(1027, 313, 223, 50, 14),
      // Shown only while the job waits: the backs need not be printed.
      PushButton(kIdCancel, 181, 223, 50, 14, WS_DISABLED),
  };
  return dlg;
}

DialogTemplate JobStorageTemplate(bool rtl) {
  DialogTemplate dlg = Dialog(0, 0, 200, 130, kPopup | WS_VISIBLE, rtl ? WS_EX_LAYOUTRTL : 0);
  const DWORD readingOrder = rtl ? WS_EX_RTLREADING : 0;
  const SHORT frameX = rtl ? 6 : 3, frameCx = rtl ? 188 : 194;
  // The heading reads like a label: an edit without border, so that it can
  // take the bold font.
  DialogItem heading = rtl ? Control(u"Edit", 1024, 9, 9, 182, 12, ES_CENTER | ES_READONLY)
                           : Control(u"Edit", 1024, 5, 9, 190, 12, ES_LEFT | ES_READONLY);
  dlg.items = {
      GroupBox(kNoId, frameX, 1, frameCx, 53),
      heading,
      rtl ? CText(1014, 10, 21, 179, 8) : LText(1014, 23, 22, 162, 8),
      rtl ? CText(1015, 10, 31, 179, 8) : LText(1015, 23, 33, 162, 8),
      rtl ? CText(1016, 10, 41, 179, 8) : LText(1016, 23, 42, 162, 8),
      GroupBox(kNoId, frameX, 55, frameCx, 40),
      LText(1018, 16, 64, 56, 8),
      EditText(1025, 75, 64, 100, 12, ES_AUTOHSCROLL | ES_READONLY, readingOrder),
      LText(1019, 16, 78, 56, 8),
      EditText(1026, 75, 78, 100, 12, ES_AUTOHSCROLL | ES_READONLY, readingOrder),
      AutoCheckBox(1017, 6, 99, 188, 8),
      DefPushButton(kIdOk, 87, 111, 50, 14),
      PushButton(1020, 143, 111, 50, 14),
  };
  return dlg;
}

DialogTemplate WarningTemplate(bool rtl) {
  DialogTemplate dlg = Dialog(0, 0, 306, 86, kPopup | DS_CENTER, rtl ? WS_EX_LAYOUTRTL : 0);
  dlg.items = {
      LText(1033, 14, 11, 280, 30),
      LText(476, 15, 9, 33, 26),
      AutoCheckBox(475, 34, 49, 238, 9),
      PushButton(kIdOk, 93, 62, 50, 14),
      PushButton(kIdCancel, 162, 62, 61, 14),
      PushButton(285, 244, 62, 50, 14),
  };
  return dlg;
}

}  // namespace

CVX_RESOURCE_TABLE(EventDialogs, rc) {
  rc.Dialog(101, LANG_NEUTRAL, DuplexTemplate(false));
  rc.Dialog(104, LANG_NEUTRAL, DuplexTemplate(true));
  rc.Dialog(102, LANG_NEUTRAL, JobStorageTemplate(false));
  rc.Dialog(103, LANG_NEUTRAL, JobStorageTemplate(true));
  rc.Dialog(261, LANG_NEUTRAL, WarningTemplate(false));
  rc.Dialog(263, LANG_NEUTRAL, WarningTemplate(true));
}
