// The Color page in its classic and simplified layouts, each in a plain and
// a right-to-left form. The captions are set when the page opens; controls
// the page shows only for some printers start hidden.
#include "platform/base/resource_table.h"
using namespace cvx::rc;

namespace {

DialogItem Disabled(DialogItem item) {
  item.style |= WS_DISABLED;
  return item;
}

constexpr DWORD kList = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;

// What both layouts have: the logo, the page picture (both shapes at one
// place), its dimension labels, the profile group's hidden rows and Help.
void AddCommon(std::vector<DialogItem>& items) {
  items.push_back(LText(111, 7, 268, 60, 20, SS_SIMPLE | SS_NOTIFY));
  items.push_back(PushButton(442, 226, 10, 160, 150, BS_OWNERDRAW));
  items.push_back(Hidden(PushButton(441, 226, 10, 160, 150, BS_OWNERDRAW)));
  items.push_back(Hidden(CText(889, 226, 164, 160, 10, SS_NOTIFY)));
  items.push_back(PushButton(409, 336, 274, 50, 14, WS_TABSTOP));
}

// The ICM rows (intent, cartridges, profile) and emulation, hidden until the
// colour space asks for them.
void AddIcmRows(std::vector<DialogItem>& items, SHORT x, SHORT y) {
  items.push_back(Hidden(LText(737, x, y, 90, 10)));
  items.push_back(Hidden(ComboBox(735, x + 92, y - 2, 96, 80, kList)));
  items.push_back(Hidden(LText(738, x, y + 16, 90, 10)));
  items.push_back(Hidden(ComboBox(736, x + 92, y + 14, 96, 80, kList)));
  items.push_back(Hidden(LText(739, x, y + 32, 90, 10)));
  items.push_back(Hidden(CText(740, x + 92, y + 32, 96, 10)));
  items.push_back(Hidden(LText(742, x, y + 48, 90, 10)));
  items.push_back(Hidden(ComboBox(744, x + 92, y + 46, 96, 80, kList)));
}

DialogTemplate ClassicPage(bool fRightToLeft) {
  DialogTemplate dlg = Dialog(0, 0, 395, 295, DS_CONTROL | WS_CHILD | WS_CAPTION | WS_SYSMENU,
                              fRightToLeft ? WS_EX_LAYOUTRTL : 0);
  std::vector<DialogItem>& it = dlg.items;
  // colour options: grayscale and its modes, colour/monochrome, sepia
  it.push_back(GroupBox(122, 7, 7, 210, 112));
  it.push_back(Hidden(AutoRadioButton(124, 14, 20, 90, 10, WS_GROUP | WS_TABSTOP)));
  it.push_back(Hidden(AutoRadioButton(126, 110, 20, 90, 10, WS_TABSTOP)));
  it.push_back(Hidden(PushButton(136, 150, 32, 60, 14, WS_TABSTOP)));
  it.push_back(AutoCheckBox(422, 14, 36, 130, 10, WS_TABSTOP));
  it.push_back(AutoRadioButton(505, 26, 50, 170, 10, WS_GROUP | WS_TABSTOP));
  it.push_back(AutoRadioButton(507, 26, 62, 170, 10, WS_TABSTOP));
  it.push_back(AutoRadioButton(509, 26, 74, 170, 10, WS_TABSTOP));
  it.push_back(AutoRadioButton(975, 48, 50, 70, 10, WS_GROUP | WS_TABSTOP));
  it.push_back(AutoRadioButton(976, 48, 66, 70, 10, WS_TABSTOP));
  it.push_back(Hidden(LText(984, 14, 46, 32, 16)));
  it.push_back(Hidden(LText(985, 14, 62, 32, 16)));
  it.push_back(Hidden(LText(978, 14, 88, 70, 10)));
  it.push_back(ComboBox(977, 90, 86, 110, 60, kList));
  it.push_back(AutoCheckBox(424, 14, 102, 130, 10, WS_TABSTOP));
  // colour themes
  it.push_back(GroupBox(444, 7, 122, 210, 48));
  it.push_back(LText(885, 14, 134, 70, 10));
  it.push_back(ComboBox(561, 90, 132, 110, 60, kList));
  it.push_back(LText(884, 14, 152, 70, 10));
  it.push_back(ComboBox(446, 90, 150, 110, 60, kList));
  // colour management
  it.push_back(GroupBox(451, 7, 173, 210, 92));
  if (fRightToLeft) it.push_back(LText(914, 14, 184, 190, 10));
  it.push_back(ComboBox(625, 14, 196, 188, 90, kList | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS));
  AddIcmRows(it, 14, 214);
  it.push_back(PushButton(741, 226, 200, 100, 14, WS_TABSTOP));
  AddCommon(it);
  if (!fRightToLeft) {
    it.push_back(Hidden(LText(990, 226, 220, 160, 40, WS_BORDER)));
    // the alert button ends where Help begins
    it.push_back(Hidden(PushButton(1989, 370, 258, 16, 14, BS_ICON)));
  }
  return dlg;
}

DialogTemplate SimplifiedPage(bool fRightToLeft) {
  DialogTemplate dlg = Dialog(0, 0, 395, 295, DS_CONTROL | WS_CHILD | WS_CAPTION | WS_SYSMENU,
                              fRightToLeft ? WS_EX_LAYOUTRTL : 0);
  std::vector<DialogItem>& it = dlg.items;
  // colour options: colour, grayscale with its modes, pure black and white, sepia
  it.push_back(GroupBox(927, 7, 7, 210, 96));
  it.push_back(AutoRadioButton(915, 14, 20, 190, 10, WS_GROUP | WS_TABSTOP));
  it.push_back(AutoRadioButton(422, 14, 34, 190, 10, WS_TABSTOP));
  it.push_back(AutoRadioButton(936, 14, 64, 190, 10, WS_TABSTOP));
  it.push_back(AutoRadioButton(424, 14, 78, 190, 10, WS_TABSTOP));
  it.push_back(ComboBox(917, 26, 47, 176, 90, kList | WS_GROUP));
  // colour management: the colour space with its ICM rows; the management
  // radios and the profile rows are placed by the page where a printer
  // offers them
  it.push_back(Hidden(LText(926, 14, 110, 190, 10)));
  it.push_back(ComboBox(625, 14, 122, 188, 90, kList | WS_GROUP));
  AddIcmRows(it, 14, 142);
  it.push_back(Hidden(AutoRadioButton(916, 14, 206, 190, 10, WS_GROUP | WS_TABSTOP)));
  it.push_back(Hidden(AutoRadioButton(918, 14, 218, 190, 10, WS_TABSTOP)));
  it.push_back(Hidden(LText(743, 26, 206, 176, 10)));
  it.push_back(Hidden(LText(722, 26, 206, 176, 10)));
  it.push_back(Hidden(ComboBox(504, 26, 216, 176, 80, kList)));
  it.push_back(Hidden(LText(724, 26, 206, 176, 10)));
  it.push_back(Hidden(ComboBox(721, 26, 216, 176, 80, kList)));
  if (!fRightToLeft) it.push_back(Hidden(AutoCheckBox(682, 26, 232, 176, 10, WS_TABSTOP)));
  it.push_back(Hidden(AutoCheckBox(723, 14, 232, 190, 10, WS_TABSTOP)));
  // advanced colour
  it.push_back(AutoCheckBox(1071, 14, 248, 130, 10, WS_TABSTOP));
  it.push_back(PushButton(1046, 150, 246, 60, 14, WS_TABSTOP));
  // beside the logo, not over it
  it.push_back(PushButton(741, 72, 270, 110, 14, WS_TABSTOP));
  // picture, preview and the printer's buttons
  AddCommon(it);
  it.push_back(Disabled(Hidden(CText(890, 226, 176, 160, 10, SS_NOTIFY))));
  it.push_back(AutoCheckBox(729, 226, 190, 160, 10, WS_TABSTOP));
  it.push_back(PushButton(677, 226, 252, 78, 14, WS_TABSTOP));
  it.push_back(PushButton(678, 308, 252, 78, 14, WS_TABSTOP));
  it.push_back(Hidden(LText(990, 226, 206, 160, 40, WS_BORDER)));
  it.push_back(Hidden(PushButton(1989, 370, 232, 16, 14, BS_ICON)));
  return dlg;
}

}  // namespace

CVX_RESOURCE_TABLE(ColorPage, rc) {
  rc.Dialog(101, LANG_NEUTRAL, ClassicPage(false));
  rc.Dialog(175, LANG_NEUTRAL, ClassicPage(true));
  rc.Dialog(330, LANG_NEUTRAL, SimplifiedPage(false));
  rc.Dialog(1086, LANG_NEUTRAL, SimplifiedPage(true));
}
