// The colour balance and gray balance dialogs, plain and right-to-left.
// Both have the lightness row and the before and after pictures; the colour
// one adds three balance rows, the gray one three zone rows and a colour
// wheel per zone (its border is what shows; the wheel area and the cross
// are invisible statics that carry the geometry). Slider places are
// invisible buttons the dialog puts its trackbars on; the texts are set
// when the dialog opens.
#include "platform/base/resource_table.h"
#include "platform/user/commctrl.h"
using namespace cvx::rc;

namespace {

// Builds the two balance dialogs as lists of controls in dialog units, from shared helpers for the
// lightness row and the picture column and from small tables of control ids for the repeated rows
// and wheels. Each template function appends its parts from first to last, and that order is also
// the creation and Tab order of the controls. Hidden items lose their tab stop along with their
// visibility, so focus never lands on a placeholder. The resource table at the end registers each
// layout twice, once mirrored.
DialogItem BalanceHidden(DialogItem item) {
  item.style &= ~(WS_VISIBLE | WS_TABSTOP);
  return item;
}

// Without ES_NUMBER the boxes also accept a minus sign.
constexpr DWORD kBalanceEdit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
// UDS_AUTOBUDDY pairs a spin control with the control created just before it, so each one must
// directly follow its edit box in the item list. UDS_ALIGNRIGHT then places it at that box's right
// edge, which is why its own position can be 0, 0.
constexpr DWORD kBalanceSpin = UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_AUTOBUDDY;

// Both dialogs call this first, so the row leads the Tab order. Its group ends at y = 46, and the
// group below starts at 50.
void BalanceLightnessRow(DialogTemplate& dlg) {
  const std::vector<DialogItem> items = {
      GroupBox(1048, 7, 4, 200, 42),
      BalanceHidden(PushButton(758, 14, 15, 146, 15)),
      EditText(799, 166, 16, 32, 12, kBalanceEdit),
      LText(788, 14, 32, 40, 8),
      RText(787, 120, 32, 40, 8),
  };
  dlg.items.insert(dlg.items.end(), items.begin(), items.end());
}

// x is the left edge of the column and cy the height of its frame; the pictures keep their size
// and place whatever cy is.
void BalancePictures(DialogTemplate& dlg, SHORT x, SHORT cy) {
  const std::vector<DialogItem> items = {
      GroupBox(792, x, 4, 56, cy),
      LText(883, (SHORT)(x + 7), 16, 44, 8),
      LText(760, (SHORT)(x + 7), 26, 36, 52),
      LText(882, (SHORT)(x + 7), 86, 44, 8),
      LText(1047, (SHORT)(x + 7), 96, 36, 52),
  };
  dlg.items.insert(dlg.items.end(), items.begin(), items.end());
}

DialogTemplate ColorBalanceTemplate(bool rtl) {
  // WS_EX_LAYOUTRTL makes Windows mirror the horizontal axis, so the same coordinates serve both
  // reading directions.
  DialogTemplate dlg = Dialog(0, 0, 276, 190, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CONTEXTHELP,
                              rtl ? WS_EX_LAYOUTRTL : 0);
  BalanceLightnessRow(dlg);
  dlg.items.push_back(GroupBox(1046, 7, 50, 200, 116));
  const struct {
    DWORD label, edit, slider, right, min, max;
  } rows[] = {
      {755, 796, 757, 756, 765, 762}, {759, 797, 781, 763, 780, 782}, {783, 798, 785, 764, 784, 786}};
  // Rows start at 62, 96 and 130. The last range labels end at 155, inside the group that ends at
  // 166; a fourth row would not fit.
  SHORT y = 62;
  for (const auto& r : rows) {
    const std::vector<DialogItem> items = {
        LText(r.label, 14, (SHORT)(y + 3), 34, 8),
        BalanceHidden(PushButton(r.slider, 48, y, 96, 15)),
        LText(r.right, 146, (SHORT)(y + 3), 22, 8),
        EditText(r.edit, 170, (SHORT)(y + 1), 30, 12, kBalanceEdit),
        LText(r.min, 48, (SHORT)(y + 17), 30, 8),
        RText(r.max, 114, (SHORT)(y + 17), 30, 8),
    };
    dlg.items.insert(dlg.items.end(), items.begin(), items.end());
    y = (SHORT)(y + 34);
  }
  // A height of 162 from y = 4 ends the picture frame at 166, level with the balance group.
  BalancePictures(dlg, 213, 162);
  const std::vector<DialogItem> buttons = {
      PushButton(3, 7, 172, 54, 14, WS_TABSTOP),
      DefPushButton(1, 157, 172, 54, 14, WS_TABSTOP),
      PushButton(2, 215, 172, 54, 14, WS_TABSTOP),
  };
  dlg.items.insert(dlg.items.end(), buttons.begin(), buttons.end());
  return dlg;
}

DialogTemplate GrayBalanceTemplate(bool rtl) {
  DialogTemplate dlg = Dialog(0, 0, 480, 246, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CONTEXTHELP,
                              rtl ? WS_EX_LAYOUTRTL : 0);
  BalanceLightnessRow(dlg);
  dlg.items.push_back(GroupBox(1052, 7, 50, 200, 112));
  // Control ids need to be unique only within one dialog, so 1072 and 1073 here do not clash with
  // the templates of the same numbers.
  const struct {
    DWORD label, edit, slider, min, max;
  } zones[] = {{1051, 1061, 1062, 1063, 1064}, {1065, 1066, 1067, 1068, 1069}, {1070, 1071, 1072, 1073, 1074}};
  // Rows start at 62, 95 and 128, a step of 33 against 34 in the colour dialog.
  SHORT y = 62;
  for (const auto& z : zones) {
    const std::vector<DialogItem> items = {
        LText(z.label, 14, (SHORT)(y + 3), 40, 8),
        BalanceHidden(PushButton(z.slider, 56, y, 104, 15)),
        EditText(z.edit, 166, (SHORT)(y + 1), 32, 12, kBalanceEdit),
        LText(z.min, 56, (SHORT)(y + 17), 30, 8),
        RText(z.max, 130, (SHORT)(y + 17), 30, 8),
    };
    dlg.items.insert(dlg.items.end(), items.begin(), items.end());
    y = (SHORT)(y + 33);
  }
  dlg.items.push_back(AutoCheckBox(904, 7, 168, 200, 10, WS_TABSTOP));
  dlg.items.push_back(GroupBox(1050, 211, 4, 204, 222));
  // The initialisers are positional: eleven ids, then the corner of the wheel's group. Two wheels
  // stand side by side at y = 14 and the third below the first at 120, all inside the group that
  // spans 211 to 415 and 4 to 226.
  const struct {
    DWORD group, xl, xe, xs, yl, ye, ys, area, cross, spot, border;
    SHORT x, y;
  } wheels[] = {
      {1053, 767, 809, 1049, 768, 810, 1058, 766, 769, 729, 778, 216, 14},
      {1054, 771, 811, 1055, 772, 812, 1059, 770, 773, 730, 780, 314, 14},
      {1056, 775, 813, 1057, 776, 814, 1060, 774, 777, 731, 781, 216, 120},
  };
  for (const auto& w : wheels) {
    const SHORT x = w.x, wy = w.y;
    // Everything is offset from the group's corner, so moving a wheel takes only a new x and y.
    // For the first wheel, at 216, 14, the border starts at 220, 25 and the area at 222, 27; the
    // cross starts in the area's top left corner.
    const std::vector<DialogItem> items = {
        GroupBox(w.group, x, wy, 96, 102),
        LText(w.border, (SHORT)(x + 4), (SHORT)(wy + 11), 74, 69),
        BalanceHidden(LText(w.area, (SHORT)(x + 6), (SHORT)(wy + 13), 67, 62)),
        BalanceHidden(LText(w.cross, (SHORT)(x + 6), (SHORT)(wy + 13), 7, 7)),
        LText(w.spot, (SHORT)(x + 80), (SHORT)(wy + 12), 12, 12, WS_BORDER),
        LText(w.xl, (SHORT)(x + 4), (SHORT)(wy + 86), 8, 8),
        EditText(w.xe, (SHORT)(x + 13), (SHORT)(wy + 84), 30, 12, kBalanceEdit),
        Control(u"msctls_updown32", w.xs, 0, 0, 10, 12, kBalanceSpin),
        LText(w.yl, (SHORT)(x + 50), (SHORT)(wy + 86), 8, 8),
        EditText(w.ye, (SHORT)(x + 59), (SHORT)(wy + 84), 30, 12, kBalanceEdit),
        Control(u"msctls_updown32", w.ys, 0, 0, 10, 12, kBalanceSpin),
    };
    dlg.items.insert(dlg.items.end(), items.begin(), items.end());
  }
  BalancePictures(dlg, 419, 222);
  // Ids 1 and 2 are IDOK and IDCANCEL, which the dialog manager sends for Enter and Esc; id 3 has
  // no such key.
  const std::vector<DialogItem> buttons = {
      PushButton(3, 7, 228, 54, 14, WS_TABSTOP),
      DefPushButton(1, 361, 228, 54, 14, WS_TABSTOP),
      PushButton(2, 419, 228, 54, 14, WS_TABSTOP),
  };
  dlg.items.insert(dlg.items.end(), buttons.begin(), buttons.end());
  return dlg;
}

}  // namespace

// The ids must match the IDD_ values in colortab.h. The mirrored ones run the other way: 1091
// belongs to colour and 1090 to gray.
CVX_RESOURCE_TABLE(ColorBalanceDialogs, rc) {
  rc.Dialog(1072, LANG_NEUTRAL, ColorBalanceTemplate(false));
  rc.Dialog(1091, LANG_NEUTRAL, ColorBalanceTemplate(true));
  rc.Dialog(1073, LANG_NEUTRAL, GrayBalanceTemplate(false));
  rc.Dialog(1090, LANG_NEUTRAL, GrayBalanceTemplate(true));
}
