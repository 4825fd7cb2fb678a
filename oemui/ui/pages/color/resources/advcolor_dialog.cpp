// The Advanced Color Settings dialog, plain and right-to-left: seven rows of
// label, slider, edit box and range labels (the ink rows with a swatch) on
// the left, the before and after pictures on the right. The slider places
// are invisible buttons the dialog puts its trackbars on; the texts are set
// when the dialog opens.
#include "platform/base/resource_table.h"
using namespace cvx::rc;

namespace {

DialogItem AdvSliderPlace(DWORD id, SHORT x, SHORT y, SHORT cx, SHORT cy) {
  DialogItem item = PushButton(id, x, y, cx, cy);
  item.style &= ~(WS_VISIBLE | WS_TABSTOP);
  return item;
}

DialogTemplate AdvancedColorTemplate(bool rtl) {
  DialogTemplate dlg = Dialog(0, 0, 346, 272, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CONTEXTHELP,
                              rtl ? WS_EX_LAYOUTRTL : 0);
  dlg.items = {GroupBox(791, 7, 4, 214, 242)};
  // label, edit, slider, minimum, zero, maximum, swatch (0: none)
  const struct {
    DWORD label, edit, slider, min, zero, max, swatch;
  } rows[] = {
      {743, 793, 745, 744, 800, 746, 0},   {747, 794, 749, 748, 801, 750, 0},   {751, 795, 753, 752, 802, 754, 0},
      {755, 796, 757, 765, 803, 762, 728}, {759, 797, 781, 780, 804, 782, 725}, {783, 798, 785, 784, 805, 786, 726},
      {787, 799, 789, 788, 806, 790, 727},
  };
  SHORT y = 15;
  for (const auto& r : rows) {
    const SHORT x = r.swatch != 0 ? 30 : 14;
    dlg.items.push_back(LText(r.label, 14, y, 80, 8));
    if (r.swatch != 0) dlg.items.push_back(LText(r.swatch, 14, (SHORT)(y + 10), 12, 12));
    dlg.items.push_back(AdvSliderPlace(r.slider, x, (SHORT)(y + 9), (SHORT)(174 - x), 15));
    dlg.items.push_back(EditText(r.edit, 180, (SHORT)(y + 10), 32, 12, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP));
    dlg.items.push_back(LText(r.min, x, (SHORT)(y + 24), 44, 8));
    dlg.items.push_back(CText(r.zero, (SHORT)(x + (174 - x) / 2 - 10), (SHORT)(y + 24), 20, 8));
    dlg.items.push_back(RText(r.max, 130, (SHORT)(y + 24), 44, 8));
    y = (SHORT)(y + 33);
  }
  const std::vector<DialogItem> rest = {
      GroupBox(792, 227, 4, 112, 242),
      LText(883, 234, 16, 98, 8),
      LText(760, 234, 26, 98, 58),
      LText(882, 234, 92, 98, 8),
      LText(742, 234, 102, 98, 58),
      DefPushButton(1, 229, 252, 54, 14, WS_TABSTOP),
      PushButton(2, 285, 252, 54, 14, WS_TABSTOP),
  };
  dlg.items.insert(dlg.items.end(), rest.begin(), rest.end());
  return dlg;
}

}  // namespace

CVX_RESOURCE_TABLE(AdvancedColorDialog, rc) {
  rc.Dialog(120, LANG_NEUTRAL, AdvancedColorTemplate(false));
  rc.Dialog(376, LANG_NEUTRAL, AdvancedColorTemplate(true));
}
