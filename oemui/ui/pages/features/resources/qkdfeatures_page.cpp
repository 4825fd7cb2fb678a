// The large-format Features page, plain and right-to-left (the right-to-left
// form has no crop-lines box). The captions are set when the page opens.
#include "platform/base/resource_table.h"
#include "platform/user/commctrl.h"
using namespace cvx::rc;

namespace {

// Builds the full plain list first and then takes one control out for the right-to-left form, so
// that shared positions are written once.
DialogTemplate QkdFeaturesPage(bool rtl) {
  // DS_CONTROL lets the Tab key move between the sheet and the controls of this child dialog.
  DialogTemplate dlg = Dialog(0, 0, 395, 295, DS_CONTROL | WS_CHILD | WS_CAPTION, rtl ? WS_EX_LAYOUTRTL : 0);
  const DWORD list = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
  const DWORD box = WS_TABSTOP;
  // Radio button 991 opens its group with WS_GROUP, and 992 and 993 join it by leaving that style
  // out. The check boxes from 1005 to 1012 sit 13 units apart, from y 175 to 240. Buttons 442 and
  // 441 share one rectangle.
  dlg.items = {
      GroupBox(996, 7, 4, 186, 84),
      AutoRadioButton(991, 15, 17, 170, 10, WS_GROUP | WS_TABSTOP),
      AutoRadioButton(992, 15, 31, 170, 10),
      ComboBox(989, 27, 43, 158, 80, list | CBS_SORT),
      AutoRadioButton(993, 15, 63, 96, 10),
      EditText(994, 113, 61, 30, 13, ES_NUMBER | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP),
      ScrollBar(995, 145, 61, 40, 13, SBS_HORZ),
      GroupBox(997, 7, 92, 186, 66),
      LText(998, 15, 106, 80, 8),
      ComboBox(999, 99, 104, 86, 80, list),
      LText(1000, 15, 124, 80, 8),
      ComboBox(1001, 99, 122, 86, 80, list),
      AutoCheckBox(1002, 15, 142, 170, 10, box),
      GroupBox(1004, 7, 162, 186, 110),
      AutoCheckBox(1005, 15, 175, 170, 10, box),
      AutoCheckBox(1006, 15, 188, 170, 10, box),
      AutoCheckBox(1014, 15, 201, 170, 10, box),
      AutoCheckBox(1007, 15, 214, 170, 10, box),
      AutoCheckBox(1008, 15, 227, 170, 10, box),
      AutoCheckBox(1012, 15, 240, 170, 10, box),
      LText(1013, 15, 256, 60, 8),
      ComboBox(1046, 79, 254, 96, 60, list),
      Control(u"Button", 442, 255, 4, 93, 86, BS_OWNERDRAW),
      Control(u"Button", 441, 255, 4, 93, 86, BS_OWNERDRAW),
      Hidden(CText(889, 206, 96, 182, 8, SS_NOTIFY)),
      Hidden(CText(890, 206, 107, 182, 8, SS_NOTIFY | WS_DISABLED)),
      AutoCheckBox(1003, 206, 124, 182, 10, box),
      GroupBox(1009, 200, 142, 188, 34),
      LText(1010, 208, 157, 56, 8),
      EditText(1011, 266, 155, 114, 13, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP),
      LText(111, 206, 256, 30, 15, SS_SIMPLE | SS_NOTIFY),
      Hidden(LText(990, 206, 184, 182, 40, WS_BORDER)),
      Hidden(PushButton(1989, 370, 230, 18, 18, BS_ICON | WS_TABSTOP)),
      PushButton(409, 330, 274, 58, 14, WS_TABSTOP),
  };
  if (rtl) {
    for (auto it = dlg.items.begin(); it != dlg.items.end(); ++it)
      if (it->id == 1014) {
        // Erasing invalidates the iterator, so the loop has to stop right after it. The boxes
        // below are not moved up: 1007 stays at y 214 and the row at 201 is left blank.
        dlg.items.erase(it);
        break;
      }
  }
  return dlg;
}

}  // namespace

// In the dialog made from 1080, GetDlgItem returns null for control 1014, so code serving both
// forms has to allow for that.
CVX_RESOURCE_TABLE(QkdFeaturesPageTemplates, rc) {
  rc.Dialog(1018, LANG_NEUTRAL, QkdFeaturesPage(false));
  rc.Dialog(1080, LANG_NEUTRAL, QkdFeaturesPage(true));
}
