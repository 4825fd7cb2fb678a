// The plain Printing Shortcuts page, in its plain and right-to-left forms:
// the shortcut drop-down and the chosen shortcut's picture under "What do
// you want to do?"; below them ten item places in two columns, each a
// picture holder beside the holder its summary controls take the place of;
// the Scaling and Copies groups (moved to an item's place when shown); the
// notice shown while the settings follow no shortcut; the page picture on
// the right. The texts are set when the page opens.
#include "platform/base/resource_table.h"
#include "platform/user/commctrl.h"
using namespace cvx::rc;

namespace {

DialogTemplate PlainShortcutsPage(bool fRightToLeft) {
  DialogTemplate dlg = Dialog(0, 0, 395, 295, DS_CONTROL | WS_CHILD | WS_CAPTION, fRightToLeft ? WS_EX_LAYOUTRTL : 0);
  const DWORD picture = BS_OWNERDRAW | WS_DISABLED;
  dlg.items = {
      GroupBox(810, 7, 2, 280, 44),
      ComboBox(572, 14, 18, 210, 120, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP),
      Control(u"Button", 632, 242, 10, 36, 32, picture),
      // the page picture and its printed-on text
      Control(u"Button", 442, 295, 4, 93, 78, BS_OWNERDRAW | WS_TABSTOP),
      Control(u"Button", 441, 295, 4, 93, 78, BS_OWNERDRAW | WS_TABSTOP),
      Hidden(LText(889, 295, 86, 93, 16, SS_NOTIFY)),
  };
  // the ten item places: picture holder, then control holder
  for (int i = 0; i < 10; ++i) {
    const SHORT x = i % 2 == 0 ? 7 : 148;
    const SHORT y = (SHORT)(52 + (i / 2) * 32);
    dlg.items.push_back(Hidden(Control(u"Button", (DWORD)(684 + i), x, y, 26, 26, picture)));
    dlg.items.push_back(Hidden(LText((DWORD)(694 + i), (SHORT)(x + 30), y, 105, 28)));
  }
  const std::vector<DialogItem> rest = {
      // scaling and copies
      Hidden(Control(u"Button", 653, 7, 214, 26, 26, picture)),
      Hidden(LText(610, 37, 214, 100, 8)),
      Hidden(EditText(651, 37, 224, 30, 12, ES_NUMBER | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP)),
      Hidden(Control(UPDOWN_CLASSW, 672, 67, 224, 10, 12,
                          UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_NOTHOUSANDS)),
      Hidden(Control(u"Button", 657, 148, 214, 26, 26, picture)),
      Hidden(LText(608, 178, 214, 100, 8)),
      Hidden(EditText(655, 178, 224, 30, 12, ES_NUMBER | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP)),
      Hidden(Control(UPDOWN_CLASSW, 673, 208, 224, 10, 12,
                          UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_NOTHOUSANDS)),
      // the notice of settings that follow no shortcut
      Hidden(LText(706, 14, 60, 270, 16)),
      Hidden(LText(707, 14, 80, 270, 16)),
      Hidden(LText(708, 14, 100, 270, 24)),
      PushButton(411, 7, 274, 70, 14, WS_TABSTOP),
      Control(u"Static", 111, 84, 276, 30, 15, SS_SIMPLE | SS_NOTIFY | WS_GROUP),
      PushButton(409, 334, 274, 54, 14, WS_TABSTOP),
  };
  dlg.items.insert(dlg.items.end(), rest.begin(), rest.end());
  return dlg;
}

}  // namespace

CVX_RESOURCE_TABLE(ShortcutsPagePlain, rc) {
  rc.Dialog(393, LANG_NEUTRAL, PlainShortcutsPage(false));
  rc.Dialog(394, LANG_NEUTRAL, PlainShortcutsPage(true));
}
