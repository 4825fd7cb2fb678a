// CCVPropertyPage: what every vendor page object of the document and device
// sheets shares (a UI base object with its sheet's parameter copy, its
// position in the sheet and its title), and the helpers their dialog
// procedures share.
#pragma once

#include "common/uibase.h"
#include "oemui/ui/sketch/pagesketch.h"
#include "platform/unidrv/printoemui.h"
#include "platform/windows.h"

// A page's parameter block (the PROPSHEETPAGEW lParam): pointers, the page
// object first; which follow depends on the page (see CCVOemUI::IBuildPageList).
struct CVPAGEPARAMS {
  void* apv[6];
};

class CCVPropertyPage : public CCVUIBase {
 public:
  CCVPropertyPage() = default;
  ~CCVPropertyPage() override = default;

  OEMUIPSPARAM* m_pSheetParam = nullptr;  // the sheet parameter copy
  int m_iPosition = -1;                   // in the sheet, written when the sheet is built
  WCHAR m_szTitle[50] = {};
  CVPAGEPARAMS m_Params{};

  // Reports CPSUI_OK for the page at this position through the sheet's
  // function (kept in the sheet's user data); the function's answer, 0 when
  // the sheet data or the position is missing.
  LONG_PTR LReportOkToSheet(int iIndex) const;
  // The page's answer to PSN_APPLY as the sheet takes it from
  // LReportOkToSheet: PSNRET_NOERROR when the sheet answers 1 or more, else
  // (also without the sheet's data) PSNRET_INVALID_NOCHANGEPAGE. The
  // selection of pKeepSelection, when given, is put back should the call
  // change it.
  LRESULT LReportSheetResult(int iIndex, OPTITEM* pKeepSelection = nullptr) const;
};


// A page procedure's parameter block: at WM_INITDIALOG the lParam of the
// PROPSHEETPAGEW it gets, afterwards the block the page keeps in DWLP_USER.
CVPAGEPARAMS* PPageParamsOf(HWND hDlg, UINT uMsg, LPARAM lParam);
// WM_SETCURSOR of a page or dialog that shows the page picture: the hand
// over the picture's two buttons, the arrow elsewhere; the message is
// answered (TRUE).
INT_PTR ISetPictureCursor(HWND hDlg, WPARAM wParam);
// WM_PAINT of a page: paints the vendor logo (bitmap 103 of the resource
// module) into the page's logo holder control; without the module the page
// is only validated.
void VPaintPageLogo(HWND hDlg, HMODULE hResourceModule, int iHolderId);
// The page picture painted from the page's present settings: the page
// brings its picture state up to date (VUpdatePreviewState) and the sketch
// takes and paints it; nothing without a sketch.
template <class Page>
void VPaintPageSketch(CCVPageSketch* pSketch, Page& page, CVPAGEPARAMS* pParams, const CVSKETCHSTATE& state) {
  if (pSketch == nullptr) return;
  page.VUpdatePreviewState(pParams);
  pSketch->VSetState(&state);
  pSketch->VPaint();
}
// WM_NOTIFY of a page: the sheet's page notifications (set active, kill
// active, apply, reset) are answered with what onNotify(code) returns, kept
// as the message result (TRUE); any other notification is left unanswered
// (FALSE).
template <class OnNotify>
INT_PTR IAnswerPageNotify(HWND hDlg, LPARAM lParam, OnNotify&& onNotify) {
  const auto* pHdr = reinterpret_cast<const NMHDR*>(lParam);
  if (pHdr == nullptr) return FALSE;
  switch (pHdr->code) {
    case PSN_SETACTIVE:
    case PSN_KILLACTIVE:
    case PSN_APPLY:
    case PSN_RESET:
      SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, onNotify(pHdr->code));
      return TRUE;
    default: return FALSE;
  }
}
