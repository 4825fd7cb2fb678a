// The simplified Printing Shortcuts page, in its plain and right-to-left
// forms: the shortcut list with its buttons on the left; the page picture,
// the paper texts, the eight holders the summary controls of the selected
// shortcut take the place of, the scaling and copies edits and the preview
// option on the right. The texts are set when the page opens.
#include "platform/base/resource_table.h"
#include "platform/user/commctrl.h"
using namespace cvx::rc;

namespace {

DialogTemplate ShortcutsPage(bool fRightToLeft) {
  DialogTemplate dlg = Dialog(0, 0, 395, 295, DS_CONTROL | WS_CHILD | WS_CAPTION, fRightToLeft ? WS_EX_LAYOUTRTL : 0);
  const DWORD holder = BS_OWNERDRAW | WS_DISABLED;
  dlg.items = {
      LText(957, 7, 5, 186, 10),
      LText(958, 7, 18, 186, 8),
      ListBox(956, 7, 29, 186, 212,
              LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER |
                  WS_TABSTOP),
      PushButton(644, 7, 246, 60, 14, WS_TABSTOP | WS_DISABLED),
      PushButton(676, 70, 246, 60, 14, WS_TABSTOP | WS_DISABLED),
      PushButton(1027, 133, 246, 60, 14, WS_TABSTOP | WS_DISABLED),
      // the page picture and the paper texts beside it
      Control(u"Button", 442, 295, 4, 93, 78, BS_OWNERDRAW | WS_TABSTOP),
      Control(u"Button", 441, 295, 4, 93, 78, BS_OWNERDRAW | WS_TABSTOP),
      Hidden(LText(1014, 202, 8, 90, 8)),
      Hidden(LText(1013, 202, 20, 90, 16, SS_NOTIFY)),
      Hidden(LText(890, 202, 40, 90, 16, SS_NOTIFY)),
      // the summary holders, two columns of four (laid out 16 units lower
      // when the page opens)
      Hidden(Control(u"Button", 694, 202, 72, 90, 30, holder)),
      Hidden(Control(u"Button", 695, 298, 72, 90, 30, holder)),
      Hidden(Control(u"Button", 696, 202, 104, 90, 30, holder)),
      Hidden(Control(u"Button", 697, 298, 104, 90, 30, holder)),
      Hidden(Control(u"Button", 698, 202, 136, 90, 30, holder)),
      Hidden(Control(u"Button", 699, 298, 136, 90, 30, holder)),
      Hidden(Control(u"Button", 700, 202, 168, 90, 30, holder)),
      Hidden(Control(u"Button", 701, 298, 168, 90, 30, holder)),
      // scaling and copies
      Hidden(LText(610, 202, 218, 56, 8)),
      Hidden(EditText(651, 260, 216, 30, 12, ES_NUMBER | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP)),
      Hidden(Control(UPDOWN_CLASSW, 672, 290, 216, 10, 12,
                       UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_NOTHOUSANDS)),
      Hidden(LText(608, 302, 218, 44, 8)),
      Hidden(EditText(655, 348, 216, 30, 12, ES_NUMBER | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP)),
      Hidden(Control(UPDOWN_CLASSW, 673, 378, 216, 10, 12,
                       UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_NOTHOUSANDS)),
      // the ends of the quality slider, under the two ends of a slider in
      // the first column
      Hidden(LText(1025, 202, 204, 40, 8)),
      Hidden(RText(1026, 252, 204, 40, 8)),
      AutoCheckBox(729, 202, 234, 186, 10, WS_TABSTOP),
      Hidden(LText(990, 202, 248, 166, 20, WS_BORDER)),
      Hidden(PushButton(1989, 370, 248, 18, 18, BS_ICON | WS_TABSTOP)),
      Control(u"Static", 111, 10, 276, 30, 15, SS_SIMPLE | SS_NOTIFY | WS_GROUP),
      PushButton(409, 334, 274, 54, 14, WS_TABSTOP),
  };
  return dlg;
}

}  // namespace

CVX_RESOURCE_TABLE(ShortcutsPageSUI, rc) {
  rc.Dialog(328, LANG_NEUTRAL, ShortcutsPage(false));
  rc.Dialog(1088, LANG_NEUTRAL, ShortcutsPage(true));
}
