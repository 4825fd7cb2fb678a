// The colour dialogs are not part of the plug-in yet: none can be shown,
// and the page takes each as cancelled.
#include "oemui/ui/pages/color/colordialogs.h"

INT_PTR IRunAdvColorSettingsDialog(HWND hPage, CVPAGEPARAMS* pParams) {
  (void)hPage;
  (void)pParams;
  SetLastError(ERROR_NOT_SUPPORTED);
  return -1;
}

INT_PTR IRunColorBalanceDialog(HWND hPage, CVPAGEPARAMS* pParams, BOOL fColor) {
  (void)hPage;
  (void)pParams;
  (void)fColor;
  SetLastError(ERROR_NOT_SUPPORTED);
  return -1;
}

INT_PTR IRunColorSettingsTree(HWND hPage, CVPAGEPARAMS* pParams) {
  (void)hPage;
  (void)pParams;
  SetLastError(ERROR_NOT_SUPPORTED);
  return -1;
}
