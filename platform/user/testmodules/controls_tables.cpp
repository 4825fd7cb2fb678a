// Resources of cvxtest_controls: dialog 200 holds 65 controls of every
// standard and common class, laid out in dialog units.
#include "platform/base/resource_table.h"
#include "platform/user/commctrl.h"

using namespace cvx::rc;

namespace {

// Builds two resource tables: a dialog template full of controls, and the pictures that two of its
// statics show. Titled takes an item by value, sets the caption and hands the item back, so a
// control can be made and captioned inside the initialiser list. The dialog's icon and bitmap
// statics name 224 and 192, and ControlPictures registers an icon and a bitmap under those same
// numbers, so a change to one table must be matched in the other.
DialogItem Titled(DialogItem item, const char16_t* title) {
  item.title = title;
  return item;
}

}  // namespace

CVX_RESOURCE_TABLE(ControlDialogs, rc) {
  // The group boxes stand in four columns, 7 to 132, 140 to 265, 273 to 398 and 406 to 541, so a
  // width of 548 leaves a margin of 7 at the right. The bottom row ends at 231 + 14 = 245, which
  // leaves 7 below it.
  DialogTemplate dlg = Dialog(0, 0, 548, 252, DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU);
  dlg.title = u"Every control";
  DWORD id = 1000;
  // The counter is captured by reference, so each call gives a new id. The 63 calls below give
  // 1000 to 1062; OK and Cancel take IDOK and IDCANCEL and do not move the counter.
  auto next = [&] { return id++; };
  // A braced list is evaluated left to right, so ids follow the written order and an item put in
  // the middle shifts the ids after it. Order matters for behaviour too: the UDS_AUTOBUDDY up-down
  // takes the control just before it, the "5" edit, as its buddy, and the "&Name:" label passes
  // its mnemonic on to the edit that follows.
  dlg.items = {
      // buttons
      Titled(GroupBox(next(), 7, 7, 125, 120), u"Buttons"),
      Titled(PushButton(next(), 14, 18, 50, 14), u"&Push"),
      Titled(DefPushButton(next(), 70, 18, 55, 14), u"&Default"),
      Titled(AutoCheckBox(next(), 14, 36, 100, 10), u"Auto check box"),
      Titled(CheckBox(next(), 14, 48, 100, 10), u"Check box"),
      Titled(Control(u"Button", next(), 14, 60, 100, 10, BS_AUTO3STATE | WS_TABSTOP), u"Three states"),
      Titled(AutoRadioButton(next(), 14, 72, 100, 10, WS_GROUP | WS_TABSTOP), u"Radio one"),
      Titled(AutoRadioButton(next(), 14, 84, 100, 10), u"Radio two"),
      Titled(RadioButton(next(), 14, 96, 100, 10), u"Plain radio"),
      Titled(Control(u"Button", next(), 14, 108, 50, 14, BS_AUTOCHECKBOX | BS_PUSHLIKE | WS_TABSTOP), u"Push-like"),
      Titled(Control(u"Button", next(), 70, 108, 55, 14, BS_OWNERDRAW | WS_TABSTOP), u"Owner"),
      // statics
      Titled(GroupBox(next(), 7, 130, 125, 95), u"Statics"),
      Titled(LText(next(), 14, 142, 50, 8), u"Left text"),
      Titled(CText(next(), 70, 142, 55, 8), u"Centred"),
      Titled(RText(next(), 14, 152, 50, 8), u"Right"),
      Titled(LText(next(), 70, 152, 55, 8, SS_NOTIFY), u"Link text"),
      IconStatic(next(), 224, 14, 164),
      BitmapStatic(next(), 192, 50, 164),
      Control(u"Static", next(), 70, 164, 20, 20, SS_BLACKFRAME),
      Control(u"Static", next(), 95, 164, 20, 20, SS_GRAYRECT),
      Control(u"Static", next(), 14, 200, 110, 2, SS_ETCHEDHORZ),
      Titled(Control(u"Static", next(), 14, 206, 60, 12, SS_SUNKEN | SS_CENTERIMAGE), u"Sunken"),
      Control(u"Static", next(), 80, 206, 40, 14, SS_ETCHEDFRAME),
      // edits
      Titled(GroupBox(next(), 140, 7, 125, 95), u"Edits"),
      Titled(EditText(next(), 147, 18, 110, 12, ES_AUTOHSCROLL), u"Plain edit"),
      Titled(EditText(next(), 147, 33, 50, 12, ES_NUMBER), u"123"),
      Titled(EditText(next(), 203, 33, 54, 12, ES_PASSWORD), u"secret"),
      Titled(EditText(next(), 147, 48, 110, 12, ES_READONLY), u"Read only"),
      Titled(EditText(next(), 147, 63, 110, 12, WS_DISABLED), u"Disabled"),
      Titled(EditText(next(), 147, 78, 110, 20, ES_MULTILINE | WS_VSCROLL), u"Line one\r\nLine two"),
      // lists
      Titled(GroupBox(next(), 140, 105, 125, 120), u"Lists"),
      ComboBox(next(), 147, 116, 110, 60, CBS_DROPDOWNLIST | WS_VSCROLL),
      ComboBox(next(), 147, 132, 110, 60, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL),
      ComboBox(next(), 147, 148, 110, 60, CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL),
      ListBox(next(), 147, 164, 110, 40, WS_VSCROLL | WS_TABSTOP),
      ListBox(next(), 147, 207, 110, 16, LBS_MULTIPLESEL),
      // ranges
      Titled(GroupBox(next(), 273, 7, 125, 95), u"Ranges"),
      Control(TRACKBAR_CLASSW, next(), 280, 18, 95, 16, TBS_AUTOTICKS | WS_TABSTOP),
      Control(TRACKBAR_CLASSW, next(), 280, 36, 95, 16, TBS_AUTOTICKS | TBS_ENABLESELRANGE | WS_TABSTOP),
      Titled(EditText(next(), 280, 56, 40, 12, ES_NUMBER), u"5"),
      Control(UPDOWN_CLASSW, next(), 320, 56, 10, 12, UDS_SETBUDDYINT | UDS_AUTOBUDDY | UDS_ARROWKEYS),
      ScrollBar(next(), 280, 72, 95, 10),
      Control(u"ScrollBar", next(), 380, 18, 10, 50, SBS_VERT),
      Titled(LText(next(), 336, 58, 40, 8), u"Buddy"),
      Control(TRACKBAR_CLASSW, next(), 280, 86, 95, 12, TBS_NOTICKS | WS_TABSTOP),
      // common controls
      Titled(GroupBox(next(), 406, 7, 135, 218), u"Common controls"),
      Control(WC_TREEVIEWW, next(), 413, 18, 120, 70, TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | WS_BORDER | WS_TABSTOP),
      Control(WC_LISTVIEWW, next(), 413, 92, 120, 60, LVS_REPORT | WS_BORDER | WS_TABSTOP),
      Control(WC_COMBOBOXEXW, next(), 413, 156, 120, 60, CBS_DROPDOWNLIST | WS_TABSTOP),
      Titled(Control(STATUSCLASSNAMEW, next(), 413, 175, 120, 12, CCS_NORESIZE | CCS_NOPARENTALIGN), u"Ready"),
      Control(TOOLBARCLASSNAMEW, next(), 413, 192, 120, 16, CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER | TBSTYLE_FLAT),
      Control(UPDOWN_CLASSW, next(), 413, 211, 20, 10, UDS_HORZ),
      // the bottom row
      Titled(LText(next(), 7, 234, 25, 8), u"&Name:"),
      Titled(EditText(next(), 35, 232, 80, 12, ES_AUTOHSCROLL), u"Sample"),
      Titled(AutoCheckBox(next(), 120, 233, 60, 10), u"Remember"),
      Titled(PushButton(next(), 190, 231, 50, 14, WS_DISABLED), u"&Apply"),
      Titled(PushButton(next(), 245, 231, 50, 14), u"Help"),
      Titled(DefPushButton(IDOK, 437, 231, 50, 14), u"OK"),
      Titled(PushButton(IDCANCEL, 491, 231, 50, 14), u"Cancel"),
      // more
      Titled(GroupBox(next(), 273, 105, 125, 120), u"More"),
      Control(TRACKBAR_CLASSW, next(), 280, 116, 20, 100, TBS_VERT | TBS_AUTOTICKS | WS_TABSTOP),
      ListBox(next(), 305, 116, 85, 40, LBS_SORT | WS_VSCROLL),
      ComboBox(next(), 305, 160, 85, 40, CBS_SIMPLE),
      Titled(EditText(next(), 305, 204, 85, 12, ES_CENTER), u"Centred"),
      Titled(LText(next(), 305, 217, 85, 7), u"Sixty-five"),
  };
  rc.Dialog(200, LANG_NEUTRAL, dlg);
}

CVX_RESOURCE_TABLE(ControlPictures, rc) {
  std::vector<COLORREF> px;
  // Cells are 4 by 4 pixels, coloured by the parity of column plus row: x=5, y=0 gives 1 + 0, odd,
  // so blue; x=5, y=4 gives 1 + 1, even, so yellow. x runs fastest, so 24 * 16 = 384 pixels go in
  // row by row, matching the size passed to MakeDib24.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) px.push_back((x / 4 + y / 4) % 2 ? RGB(0, 90, 160) : RGB(250, 200, 40));
  rc.Bitmap(192, LANG_NEUTRAL, MakeDib24(24, 16, px));
  std::vector<DWORD> icon;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      int dx = x - 16, dy = y - 16;
      // 196 is 14 squared and the comparison is strict, so on the middle row dx from -13 to 13
      // falls in the disc and 14 does not.
      icon.push_back(dx * dx + dy * dy < 196 ? 0xFF2E7D32 : 0xFFE8F5E9);
    }
  rc.Icon(224, LANG_NEUTRAL, {MakeIconImage32(32, 32, icon)});
}
