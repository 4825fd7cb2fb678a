// The Advanced Color Settings dialog, plain and right-to-left: seven rows of
// label, slider, edit box and range labels on the left (the ink rows with
// their label above a swatch, so that without the top three rows the inks
// close up into their places), the before and after pictures on the right. The slider places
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
  DialogTemplate dlg = Dialog(0, 0, 346, 282, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CONTEXTHELP,
                              rtl ? WS_EX_LAYOUTRTL : 0);
  dlg.items = {GroupBox(791, 7, 4, 214, 254)};
  // label, edit, slider, minimum, zero, maximum, swatch (0: none)
  struct Row {
    DWORD label, edit, slider, min, zero, max, swatch;
  };
  auto add = [&](const Row& r, SHORT yLabel, SHORT ySlider) {
    const std::vector<DialogItem> items = {
        LText(r.label, 14, yLabel, 48, 8),
        AdvSliderPlace(r.slider, 64, ySlider, 110, 14),
        EditText(r.edit, 178, (SHORT)(ySlider + 1), 32, 12, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP),
        LText(r.min, 64, (SHORT)(ySlider + 14), 40, 8),
        CText(r.zero, 109, (SHORT)(ySlider + 14), 20, 8),
        RText(r.max, 134, (SHORT)(ySlider + 14), 40, 8),
    };
    dlg.items.insert(dlg.items.end(), items.begin(), items.end());
    if (r.swatch != 0) dlg.items.push_back(LText(r.swatch, 14, (SHORT)(yLabel + 12), 12, 12));
  };
  // brightness, saturation and colour tone: label and slider on one line
  const Row top[] = {{743, 793, 745, 744, 800, 746, 0}, {747, 794, 749, 748, 801, 750, 0}, {751, 795, 753, 752, 802, 754, 0}};
  for (int i = 0; i < 3; ++i) add(top[i], (SHORT)(16 + 31 * i), (SHORT)(14 + 31 * i));
  // the inks: the label above, the swatch beside the slider
  const Row inks[] = {{755, 796, 757, 765, 803, 762, 728},
                      {759, 797, 781, 780, 804, 782, 725},
                      {783, 798, 785, 784, 805, 786, 726},
                      {787, 799, 789, 788, 806, 790, 727}};
  for (int i = 0; i < 4; ++i) add(inks[i], (SHORT)(105 + 37 * i), (SHORT)(119 + 37 * i));
  const std::vector<DialogItem> rest = {
      // the two pictures the size of the sample picture (52 x 80 pixels),
      // so that the unchanged one, drawn from the frame's corner, and the
      // changed one, drawn centred, stand alike; in the middle of the group
      GroupBox(792, 227, 4, 112, 254),
      LText(883, 266, 16, 66, 8),
      LText(760, 266, 26, 30, 49),
      LText(882, 266, 94, 66, 8),
      LText(742, 266, 104, 30, 49),
      DefPushButton(1, 229, 264, 54, 14, WS_TABSTOP),
      PushButton(2, 285, 264, 54, 14, WS_TABSTOP),
  };
  dlg.items.insert(dlg.items.end(), rest.begin(), rest.end());
  return dlg;
}

}  // namespace

CVX_RESOURCE_TABLE(AdvancedColorDialog, rc) {
  rc.Dialog(120, LANG_NEUTRAL, AdvancedColorTemplate(false));
  rc.Dialog(376, LANG_NEUTRAL, AdvancedColorTemplate(true));
}
