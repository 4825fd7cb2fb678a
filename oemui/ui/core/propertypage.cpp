// The placeholder dialog procedure of the vendor pages.
#include "oemui/ui/core/propertypage.h"

INT_PTR CALLBACK IPlaceholderPageProc(HWND hDlg, UINT uMsg, WPARAM, LPARAM lParam) {
  switch (uMsg) {
    case WM_INITDIALOG: {
      // lParam is the page's PROPSHEETPAGEW; its lParam the parameter block
      const auto* pPage = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
      SetWindowLongPtrW(hDlg, DWLP_USER, pPage != nullptr ? (LONG_PTR)pPage->lParam : 0);
      return TRUE;
    }
    case WM_NOTIFY: {
      const auto* pHdr = reinterpret_cast<const NMHDR*>(lParam);
      if (pHdr != nullptr && pHdr->code == PSN_APPLY) {
        SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, PSNRET_NOERROR);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

const CVPAGEPARAMS* PPlaceholderPageParams(HWND hDlg) {
  return reinterpret_cast<const CVPAGEPARAMS*>(GetWindowLongPtrW(hDlg, DWLP_USER));
}
