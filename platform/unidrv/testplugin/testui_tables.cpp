// Resources of the recording UI plug-in: its page templates 101 to 104.
#include "platform/base/resource_table.h"

using namespace cvx::rc;

CVX_RESOURCE_TABLE(TestUiPages, rc) {
  for (int n = 0; n < 4; ++n) {
    DialogTemplate dlg = Dialog(0, 0, 252, 218, DS_SETFONT | WS_CHILD | WS_CAPTION);
    dlg.items = {AutoCheckBox(1000, 7, 20, 120, 10), ComboBox(1001, 7, 34, 120, 80, CBS_DROPDOWNLIST | WS_VSCROLL)};
    rc.Dialog(101 + n, LANG_NEUTRAL, dlg);
  }
}
