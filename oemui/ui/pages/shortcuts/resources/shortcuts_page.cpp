// The simplified Printing Shortcuts page, in its plain and right-to-left
// forms: the quick-set group at the top of the page. The captions are set
// when the page opens.
#include "platform/base/resource_table.h"
using namespace cvx::rc;

namespace {

DialogTemplate ShortcutsPage(bool fRightToLeft) {
  DialogTemplate dlg = Dialog(0, 0, 252, 218, DS_CONTROL | WS_CHILD | WS_CAPTION, fRightToLeft ? WS_EX_LAYOUTRTL : 0);
  dlg.items = {
      GroupBox(483, 7, 4, 238, 32),
      ComboBox(485, 14, 16, 120, 86, CBS_DROPDOWN | CBS_AUTOHSCROLL | CBS_SORT | WS_VSCROLL | WS_GROUP | WS_TABSTOP),
      PushButton(489, 140, 16, 48, 14, WS_TABSTOP),
      PushButton(490, 192, 16, 48, 14, WS_TABSTOP),
  };
  return dlg;
}

}  // namespace

CVX_RESOURCE_TABLE(ShortcutsPageSUI, rc) {
  rc.Dialog(328, LANG_NEUTRAL, ShortcutsPage(false));
  rc.Dialog(1088, LANG_NEUTRAL, ShortcutsPage(true));
}
