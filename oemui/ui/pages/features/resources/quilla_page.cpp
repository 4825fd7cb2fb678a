// The Settings Information page, plain and right-to-left. Its texts come
// from the string resources when it opens; the note and the link area stay
// empty (the link is the area itself).
#include "platform/base/resource_table.h"
using namespace cvx::rc;

namespace {

DialogTemplate QuillaTemplate(bool rtl) {
  DialogTemplate dlg = Dialog(0, 0, 395, 295, DS_SETFONT | DS_CONTROL | WS_CHILD | WS_CAPTION, rtl ? WS_EX_LAYOUTRTL : 0);
  dlg.items = {
      LText(111, 15, 31, 69, 50, SS_SIMPLE | SS_NOTIFY),
      LText(1022, 131, 41, 161, 19),
      LText(986, 15, 105, 342, 18),
      LText(987, 15, 139, 343, 37),
      LText(960, 15, 192, 344, 24),
      LText(988, 15, 240, 344, 18),
  };
  return dlg;
}

}  // namespace

CVX_RESOURCE_TABLE(QuillaPage, rc) {
  rc.Dialog(1020, LANG_NEUTRAL, QuillaTemplate(false));
  rc.Dialog(1021, LANG_NEUTRAL, QuillaTemplate(true));
}
