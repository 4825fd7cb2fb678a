// The image enhancement dialog, plain and right-to-left: six groups, each
// with its choice (on/off radios, or an Automatic box and a four-step
// slider between "Off" and "High") and the picture of its effect; OK and
// Cancel.
#include "platform/base/resource_table.h"
#include "platform/user/commctrl.h"
using namespace cvx::rc;

namespace {

DialogTemplate ImageEnhanceTemplate(bool rtl) {
  DialogTemplate dlg = Dialog(0, 0, 392, 246, DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                              rtl ? WS_EX_LAYOUTRTL : 0);
  // the on/off pair: group, picture, On, Off
  auto onOff = [&](int group, int picture, int on, int off, SHORT x, SHORT y) {
    dlg.items.push_back(GroupBox(group, x, y, 188, 70));
    dlg.items.push_back(LText(picture, SHORT(x + 8), SHORT(y + 12), 80, 52, SS_OWNERDRAW));
    dlg.items.push_back(AutoRadioButton(on, SHORT(x + 96), SHORT(y + 20), 84, 10, WS_GROUP | WS_TABSTOP));
    dlg.items.push_back(AutoRadioButton(off, SHORT(x + 96), SHORT(y + 36), 84, 10));
  };
  // the level: group, picture, Automatic, slider, Off and High
  auto level = [&](int group, int picture, int automatic, int slider, int off, int high, SHORT x, SHORT y) {
    dlg.items.push_back(GroupBox(group, x, y, 188, 70));
    dlg.items.push_back(LText(picture, SHORT(x + 8), SHORT(y + 12), 80, 52, SS_OWNERDRAW));
    dlg.items.push_back(AutoCheckBox(automatic, SHORT(x + 96), SHORT(y + 12), 84, 10, WS_TABSTOP));
    dlg.items.push_back(Control(TRACKBAR_CLASSW, slider, SHORT(x + 94), SHORT(y + 26), 88, 20,
                                TBS_AUTOTICKS | WS_TABSTOP));
    dlg.items.push_back(LText(off, SHORT(x + 96), SHORT(y + 50), 40, 8));
    dlg.items.push_back(RText(high, SHORT(x + 140), SHORT(y + 50), 40, 8));
  };
  onOff(579, 571, 605, 607, 7, 7);
  level(583, 576, 609, 617, 622, 623, 198, 7);
  level(631, 587, 612, 618, 624, 626, 7, 81);
  onOff(591, 594, 615, 616, 198, 81);
  level(597, 599, 613, 619, 627, 628, 7, 155);
  level(601, 603, 614, 620, 629, 630, 198, 155);
  dlg.items.push_back(DefPushButton(1, 277, 228, 50, 14, WS_TABSTOP));
  dlg.items.push_back(PushButton(2, 335, 228, 50, 14, WS_TABSTOP));
  return dlg;
}

}  // namespace

CVX_RESOURCE_TABLE(ImageEnhanceDialog, rc) {
  rc.Dialog(202, LANG_NEUTRAL, ImageEnhanceTemplate(false));
  rc.Dialog(270, LANG_NEUTRAL, ImageEnhanceTemplate(true));
}
