// What the vendor pages share: the sheet's result, the parameter block, the
// page picture's cursor, the logo and the sheet's notifications.
#include "oemui/ui/core/propertypage.h"

#include "common/cvcommon.h"
#include "oemui/ui/core/oemui.h"

// Ties the vendor pages to their property sheet and does their common message work: a page finds
// its parameter block with PPageParamsOf, has its cursor and logo handled by the helpers here, and
// on apply calls LReportSheetResult, which turns the sheet function's answer from LReportOkToSheet
// into a PSNRET code.
LRESULT CCVPropertyPage::LReportSheetResult(int iIndex, OPTITEM* pKeepSelection) const {
  const LONG lKept = pKeepSelection != nullptr ? pKeepSelection->Sel : -1;
  const LONG_PTR r = LReportOkToSheet(iIndex);
  if (pKeepSelection != nullptr && pKeepSelection->Sel != lKept) pKeepSelection->Sel = lKept;
  return r < 1 ? PSNRET_INVALID_NOCHANGEPAGE : PSNRET_NOERROR;
}

// Works after WM_INITDIALOG only if the page stored the block in DWLP_USER itself; messages that
// arrive before that get null.
CVPAGEPARAMS* PPageParamsOf(HWND hDlg, UINT uMsg, LPARAM lParam) {
  if (uMsg == WM_INITDIALOG) {
    const auto* pPage = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
    return pPage != nullptr ? reinterpret_cast<CVPAGEPARAMS*>(pPage->lParam) : nullptr;
  }
  return reinterpret_cast<CVPAGEPARAMS*>(GetWindowLongPtrW(hDlg, DWLP_USER));
}

INT_PTR ISetPictureCursor(HWND hDlg, WPARAM wParam) {
  HWND hOver = reinterpret_cast<HWND>(wParam);
  const int id = hOver != nullptr ? GetDlgCtrlID(hOver) : 0;
  SetCursor(LoadCursorW(nullptr, id == IDC_BTN_PREVIEW_PORT || id == IDC_BTN_PREVIEW_LAND ? IDC_HAND : IDC_ARROW));
  // A dialog procedure's own return value only says "handled"; the answer to WM_SETCURSOR is read
  // from DWLP_MSGRESULT.
  SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, TRUE);
  return TRUE;
}

void VPaintPageLogo(HWND hDlg, HMODULE hResourceModule, int iHolderId) {
  PAINTSTRUCT ps{};
  HDC hdc = BeginPaint(hDlg, &ps);
  if (hResourceModule != nullptr) CCVCommon::VDrawTransparentBitmap(hDlg, hdc, 103, iHolderId, hResourceModule);
  EndPaint(hDlg, &ps);
}

LONG_PTR CCVPropertyPage::LReportOkToSheet(int iIndex) const {
  // the sheet's user data: the sheet function, the sheet handle, then one
  // handle per added page
  const auto* pData = m_pSheetParam != nullptr ? static_cast<const ULONG_PTR*>(m_pSheetParam->pOEMUserData) : nullptr;
  // Slots 0 and 1 are taken, so page 0 reads slot 2 and the last valid index is CV_SHEETDATA_SLOTS
  // - 3.
  if (pData == nullptr || pData[0] == 0 || iIndex < 0 || iIndex >= CV_SHEETDATA_SLOTS - 2) return 0;
  auto pfn = reinterpret_cast<PFNCOMPROPSHEET>(pData[0]);
  return pfn(reinterpret_cast<HANDLE>(pData[1]), CPSFUNC_SET_RESULT, static_cast<LPARAM>(pData[2 + iIndex]), CPSUI_OK);
}
