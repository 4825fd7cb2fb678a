// The colour dialogs the Color page opens, on the page object's dialog
// objects and the process's Color Settings tree.
#include "oemui/ui/pages/color/colordialogs.h"

#include "oemui/ui/pages/color/advcolordlg.h"
#include "oemui/ui/pages/color/colorbalancedlg.h"
#include "oemui/ui/pages/color/colorsettingstree.h"

INT_PTR IRunAdvColorSettingsDialog(HWND hPage, CVPAGEPARAMS* pParams) {
  return CCVAdvColorDlg::IShowModal(hPage, pParams);
}

INT_PTR IRunColorBalanceDialog(HWND hPage, CVPAGEPARAMS* pParams, BOOL fColor) {
  return CCVColorBalanceDlg::IShowModal(hPage, pParams, fColor);
}

INT_PTR IRunColorSettingsTree(HWND hPage, CVPAGEPARAMS* pParams) {
  DWORD dwResult = CPSUI_CANCEL;
  if (CCVColorSettingsTree::LShowSheet(hPage, pParams, &dwResult) < 0) return -1;
  return dwResult == CPSUI_OK ? IDOK : IDCANCEL;
}
