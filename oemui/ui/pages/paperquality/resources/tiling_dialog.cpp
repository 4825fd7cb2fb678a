// The tiling selection dialog, plain and right-to-left: the instruction,
// the area of the tile grid (its corner placeholders give the geometry; the
// tiles themselves are made when the dialog opens), the count and the
// buttons.
#include "platform/base/resource_table.h"
using namespace cvx::rc;

namespace {

DialogTemplate TilingTemplate(bool rtl) {
  DialogTemplate dlg = Dialog(0, 0, 232, 224, DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                              rtl ? WS_EX_LAYOUTRTL : 0);
  dlg.items.push_back(LText(812, 7, 7, 218, 8));
  // 25 placeholders in a 5 x 5 area of 150 x 150 units
  static const WORD kIds[25] = {523, 525, 526, 527, 528, 532, 533, 534, 535, 536, 537, 538, 539,
                                540, 541, 542, 543, 544, 545, 546, 547, 548, 549, 550, 596};
  for (int i = 0; i < 25; i++) {
    DialogItem tile = PushButton(kIds[i], SHORT(7 + (i % 5) * 30), SHORT(20 + (i / 5) * 30), 30, 30,
                                 BS_OWNERDRAW | WS_DISABLED);
    tile.style &= ~WS_VISIBLE;
    dlg.items.push_back(tile);
  }
  dlg.items.push_back(PushButton(529, 165, 20, 60, 14, WS_TABSTOP));
  dlg.items.push_back(PushButton(531, 165, 40, 60, 14, WS_TABSTOP));
  dlg.items.push_back(LText(524, 7, 176, 218, 8));
  dlg.items.push_back(DefPushButton(1, 117, 203, 50, 14, WS_TABSTOP));
  dlg.items.push_back(PushButton(2, 175, 203, 50, 14, WS_TABSTOP));
  return dlg;
}

}  // namespace

CVX_RESOURCE_TABLE(TilingDialog, rc) {
  rc.Dialog(195, LANG_NEUTRAL, TilingTemplate(false));
  rc.Dialog(196, LANG_NEUTRAL, TilingTemplate(true));
}
