// The Features page, in its plain and right-to-left forms. The template
// carries no texts: the page sets every caption when it opens.
#include "platform/base/resource_table.h"
using namespace cvx::rc;

namespace {

// Builds one list of controls for both forms: WS_EX_LAYOUTRTL does the mirroring, and the two
// offsets below correct single rows.
DialogTemplate FeaturesPage(bool fRightToLeft) {
  DialogTemplate dlg = Dialog(0, 0, 395, 295, DS_SETFONT | DS_FIXEDSYS | WS_CHILD | WS_CAPTION | WS_SYSMENU,
                              fRightToLeft ? WS_EX_LAYOUTRTL : 0);
  const DWORD kList = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
  // CBS_HASSTRINGS keeps the texts in the owner-drawn lists. Where CBS_SORT is added, an entry's
  // index follows the alphabet and not the order of insertion, so entries must be found by text or
  // item data.
  const DWORD kOwnerDrawList = CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP;
  // the right-to-left form moves two controls one unit down, the
  // paper-saving group and the preview box above it one unit up
  const SHORT down = fRightToLeft ? 1 : 0;
  // With fRightToLeft, group 952 goes from y 230 to 231 and button 677 from 275 to 276, level with
  // 678; box 729 goes from 120 to 119 and group 934 from 130 to 129. The controls inside the
  // groups stay put.
  const SHORT up = fRightToLeft ? 1 : 0;
  // The order here is the tab order. A combo box's height includes its dropped list, so 382, at y
  // 26 and 44 high, may reach past the label at 42. Buttons 442 and 441 share one rectangle and
  // have to be moved together.
  dlg.items = {
      GroupBox(932, 7, 5, 186, 123),
      LText(423, 16, 17, 87, 8),
      ComboBox(382, 16, 26, 160, 44, kList | WS_GROUP),
      LText(434, 16, 42, 87, 8),
      ComboBox(435, 16, 51, 160, 50, kOwnerDrawList),
      LText(432, 16, 71, 87, 8),
      ComboBox(433, 16, 80, 160, 46, kOwnerDrawList | CBS_SORT),
      AutoRadioButton(536, 16, 101, 152, 10, WS_TABSTOP),
      AutoRadioButton(538, 16, 113, 152, 10, WS_TABSTOP),
      GroupBox(933, 7, 129, 186, 100),
      LText(437, 16, 139, 87, 8),
      ComboBox(439, 16, 148, 160, 109, kOwnerDrawList | CBS_SORT, WS_EX_TRANSPARENT),
      AutoCheckBox(460, 36, 169, 121, 10, WS_TABSTOP),
      AutoRadioButton(500, 16, 183, 152, 10, WS_TABSTOP),
      AutoRadioButton(499, 16, 195, 152, 10, WS_TABSTOP),
      ComboBox(197, 16, 209, 160, 50, kList | CBS_SORT),
      GroupBox(952, 7, (SHORT)(230 + down), 186, 40),
      LText(962, 16, 243, 90, 8),
      ComboBox(961, 16, 253, 160, 39, kList),
      Control(u"Button", 442, 255, 1, 93, 86, BS_OWNERDRAW | WS_TABSTOP),
      Control(u"Button", 441, 255, 1, 93, 86, BS_OWNERDRAW | WS_TABSTOP),
      LText(547, 213, 86, 80, 8),
      LText(549, 213, 106, 80, 8),
      LText(574, 307, 86, 80, 8),
      LText(564, 307, 96, 80, 8),
      LText(567, 307, 106, 80, 8),
      LText(542, 213, 96, 80, 8),
      PushButton(995, 255, 95, 95, 14),
      AutoCheckBox(729, 207, (SHORT)(120 - up), 121, 10, WS_TABSTOP),
      GroupBox(934, 205, (SHORT)(130 - up), 178, 141),
      LText(949, 215, 143, 101, 8),
      ComboBox(918, 215, 154, 160, 58, kList),
      AutoCheckBox(269, 226, 170, 121, 10, WS_TABSTOP),
      AutoCheckBox(276, 226, 184, 121, 10, WS_TABSTOP),
      LText(425, 215, 196, 109, 8),
      ComboBox(390, 215, 206, 160, 41, kList),
      LText(266, 243, 220, 124, 8),
      ComboBox(261, 243, 229, 132, 36, kList),
      LText(426, 215, 245, 93, 8),
      ComboBox(389, 215, 254, 160, 41, kList),
      PushButton(677, 76, (SHORT)(275 + down), 107, 14),
      PushButton(678, 204, 276, 107, 14),
      PushButton(409, 334, 274, 50, 14, WS_GROUP),
      Control(u"Static", 111, 10, 279, 30, 15, SS_SIMPLE | SS_NOTIFY | WS_GROUP),
  };
  return dlg;
}

}  // namespace

// Both forms are registered as language-neutral, so the caller picks the mirrored one by its id,
// 331 instead of 912.
CVX_RESOURCE_TABLE(FeaturesPageTemplates, rc) {
  rc.Dialog(912, LANG_NEUTRAL, FeaturesPage(false));
  rc.Dialog(331, LANG_NEUTRAL, FeaturesPage(true));
}
