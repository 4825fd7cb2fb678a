// The Effects page: the watermark list's life with the document sheet, the
// page's cycle in the sheet (activation, leaving, apply, cancel), the
// watermark choice and its editor, the orientation switch by the picture,
// the page picture and help. The resizing and margin rules are in
// effectsrules.cpp.
#include "oemui/ui/pages/layout/effectstab.h"

#include <cmath>
#include <cstring>
#include <string>

#include "common/help.h"
#include "common/optionaccess.h"
#include "common/uibase.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/layout/effectsrules.h"

using namespace cveffects;

// ---- the watermark list with the document sheet

CCVEffectsTab::~CCVEffectsTab() { VFreePaperNames(); }

// Fills the watermark dialog object's lists in order of preference: the stored pool first, the
// built-in set only if the pool cannot be read. Either result is then written back with
// BSaveWatermarkPool, whose success is the return value. With a null p nothing is loaded and TRUE
// is still returned.
BOOL CCVEffectsTab::BLoadWatermarks(PRIVATEDEVMODE* pdm, OEMCUIPPARAM* p, BOOL fRestricted) {
  CCVWatermarkDlg& wm = m_WatermarkDlg;
  wm.m_hStringModule = m_hStringModule;
  if (p == nullptr) return TRUE;
  wm.m_pOEMUIParam = p;
  WCHAR sz[300] = {};
  // The limit counts the terminator, so a longer localized name is cut to 15 characters.
  if (wm.BLoadString(CV_IDS_NONE, sz)) lstrcpynW(wm.m_szNoneName, sz, 16);
  else lstrcpynW(wm.m_szNoneName, u" [none]", 14);
  if (wm.BReadWatermarkPool(p, fRestricted))
    wm.BReadPoolWatermark(p->hPrinter, p->pPrinterName, pdm, p->pPublicDM);
  else
    wm.VBuildBuiltInWatermarks();
  return wm.BSaveWatermarkPool(p);
}

void CCVEffectsTab::VFreeWatermarkLists(CCVEffectsTab* pPage) {
  if (pPage == nullptr) return;
  CCVWatermarkDlg::VFreeWatermarkList(&pPage->m_WatermarkDlg.m_pHead, &pPage->m_WatermarkDlg.m_pTail);
  CCVWatermarkDlg::VFreeWatermarkList(&pPage->m_WatermarkDlg.m_pPoolHead, &pPage->m_WatermarkDlg.m_pPoolTail);
  // The selection is cleared with the lists, since it must not outlive the entries they held.
  pPage->m_WatermarkDlg.m_pSelected = nullptr;
}

// Keeps the state's watermark name in step with the list. A listed name leaves the state
// untouched; an unlisted one resets the whole watermark group to "none", so no angle, colour or
// style of the lost watermark stays behind.
void CCVEffectsTab::VValidateSelectedWatermark(CCVEffectsTab* pPage, CVPAGEPARAMS* pParams) {
  if (pPage == nullptr || pParams == nullptr) return;
  auto* pCtx = static_cast<CCVUIContext*>(pParams->apv[1]);
  auto* pInfo = static_cast<CVSHEETINFO*>(pParams->apv[3]);
  if (pCtx == nullptr) return;
  PRIVATEDEVMODE& s = pCtx->m_UIState;
  if (pPage->m_WatermarkDlg.BIsWatermarkListed(s.szWatermarkName)) return;
  WCHAR sz[300] = {};
  if (!pPage->BLoadString(CV_IDS_NONE, sz)) lstrcpynW(sz, u" [none]", 300);
  lstrcpynW(s.szWatermarkName, sz, 256);
  lstrcpynW(s.szWatermarkText, sz, 256);
  pPage->VGetDefaultWatermarkFont(s.szWatermarkFont);
  CVPAPERTABLE table{};
  if (pInfo != nullptr) table = CVPAPERTABLE{pInfo->cPapers, pInfo->pwPaperIds, pInfo->pPaperSizes};
  // The angle is worked out from the paper, not fixed; without sheet information a null table is
  // passed.
  s.dwWatermarkAngle = (DWORD)pCtx->IGetDiagonalAngle(pInfo != nullptr ? &table : nullptr);
  s.dwWatermarkSize = 80;
  s.dwWatermarkDirection = 0;
  s.dwWatermarkShade = 1;
  s.dwWatermarkStyle = 0;
  s.dwWatermarkColorChoice = 0;
  s.dwWatermarkOn = 0;
  s.dwWatermarkFirstPageOnly = 0;
}

// ---- paper names

BOOL CCVEffectsTab::BGetPaperNames(CVPAGEPARAMS* pParams) {
  // Dropping the old list first means a repeated call does not leak, and each failure below leaves
  // an empty list with a count of 0.
  VFreePaperNames();
  EffectsRefs r = EffectsRefsOf(pParams);
  if (r.p == nullptr || r.p->pPrinterName == nullptr) return FALSE;
  LPCWSTR pszPort = r.pInfo != nullptr ? r.pInfo->szPortName : u"";
  // With a null buffer DeviceCapabilitiesW returns only the number of names; a negative result is
  // a failure.
  int c = DeviceCapabilitiesW(r.p->pPrinterName, pszPort, DC_PAPERNAMES, nullptr, r.p->pPublicDM);
  if (c < 0) return FALSE;
  // Each name takes a fixed field of 64 characters. One spare zeroed field is added, so 10 names
  // take 11 * 64 = 704 characters and a count of 0 still gets a valid block.
  m_pPaperNames = static_cast<WCHAR*>(LocalAlloc(LPTR, sizeof(WCHAR) * 64 * ((size_t)c + 1)));
  if (m_pPaperNames == nullptr) return FALSE;
  if (c > 0 && DeviceCapabilitiesW(r.p->pPrinterName, pszPort, DC_PAPERNAMES, m_pPaperNames, r.p->pPublicDM) < 0) {
    VFreePaperNames();
    return FALSE;
  }
  // The count is set only once the buffer is filled, so the lookups never walk unfilled names.
  m_cPaperNames = c;
  return TRUE;
}

void CCVEffectsTab::VFreePaperNames() {
  if (m_pPaperNames != nullptr) LocalFree(m_pPaperNames);
  m_pPaperNames = nullptr;
  m_cPaperNames = 0;
}

// Names and ids are matched by position: entry i of the name list belongs to entry i of
// pwPaperIds, so both must come from the same printer in the same order.
SHORT CCVEffectsTab::SPaperIdOfName(const CVSHEETINFO* pInfo, LPCWSTR pszName) const {
  if (pInfo == nullptr || pInfo->pwPaperIds == nullptr || pszName == nullptr) return 0;
  int i = 0;
  for (; i < m_cPaperNames; i++) {
    std::u16string name(m_pPaperNames + 64 * (size_t)i, std::char_traits<char16_t>::length(m_pPaperNames + 64 * (size_t)i) < 64 ? std::char_traits<char16_t>::length(m_pPaperNames + 64 * (size_t)i) : 64);
    // The match is exact, including case, and the first of two equal names wins.
    if (name == pszName) break;
  }
  // a name not in the list gives the id after the last one, which is kept 0
  return i < (int)pInfo->cPapers ? (SHORT)pInfo->pwPaperIds[i] : 0;
}

std::u16string CCVEffectsTab::NameOfPaperId(const CVSHEETINFO* pInfo, SHORT sPaper) const {
  if (pInfo == nullptr || pInfo->pwPaperIds == nullptr) return {};
  for (DWORD i = 0; i < pInfo->cPapers && (int)i < m_cPaperNames; i++) {
    // The cast matters for ids above 32767: id 40000 arrives as the SHORT -25536 and would not
    // equal the WORD entry without it.
    if (pInfo->pwPaperIds[i] != (WORD)sPaper) continue;
    const WCHAR* p = m_pPaperNames + 64 * (size_t)i;
    // A name that fills all 64 characters has no terminator, so the count stops at the field's
    // end.
    size_t n = 0;
    while (n < 64 && p[n] != 0) n++;
    return std::u16string(p, n);
  }
  return {};
}

// ---- diagonal angle, fit scale

int CCVEffectsTab::IComputeDiagonalAngle(CVPAGEPARAMS* pParams) {
  EffectsRefs r = EffectsRefsOf(pParams);
  if (!r.Ok() || r.p->pPublicDM == nullptr) return CV_WATERMARK_ANGLE_DEFAULT;
  const PRIVATEDEVMODE& s = r.pCtx->m_UIState;
  // Scaling type 1 prints on the chosen target paper, so its shape sets the angle, not the
  // document paper's.
  SHORT sPaper = m_iScalingType == 1 ? s.sFitPaperSize : r.p->pPublicDM->dmPaperSize;
  CVPAPERTABLE table = r.Table();
  LONG w = 0, h = 0;
  if (!BGetPaperDimensions(sPaper, &w, &h, &table)) return CV_WATERMARK_ANGLE_DEFAULT;
  // This is the angle of the sheet's diagonal to its bottom edge, cut to whole degrees. A 2100 x
  // 2970 sheet gives 54 in portrait and 35 in landscape, where the sides change places.
  float a = s.sOrientation == 1 ? std::atan2((float)h, (float)w) : std::atan2((float)w, (float)h);
  return (int)(a * 180.0f / 3.14159265f);
}

int CCVEffectsTab::IComputeFitScale(CVPAGEPARAMS* pParams) {
  EffectsRefs r = EffectsRefsOf(pParams);
  if (!r.Ok()) return 100;
  const PRIVATEDEVMODE& s = r.pCtx->m_UIState;
  if (m_iScalingType == 2) return s.sScaling;
  if (r.pInfo == nullptr || r.pInfo->pPaperSizes == nullptr || r.p->pPublicDM == nullptr) return 100;
  CVPAPERTABLE table = r.Table();
  LONG dw = 0, dh = 0, sw = 0, sh = 0;
  // The target is read from the combo box, not from the state, so the result follows what the list
  // shows now.
  std::u16string dest = ComboSelectedText(GetDlgItem(m_hDlg, IDC_CBO_DEST_PAPER_SIZE));
  SHORT sDest = SPaperIdOfName(r.pInfo, dest.c_str());
  if (!BGetPaperDimensions(sDest, &dw, &dh, &table) ||
      !BGetPaperDimensions(r.p->pPublicDM->dmPaperSize, &sw, &sh, &table))
    return 100;
  // Takes the smaller of the width and height ratios so that the whole page fits. They are
  // compared by cross-multiplying in 64 bits, which avoids LONG overflow. From 2100 x 2970 to 1480
  // x 2100, 4395600 <= 4410000 picks the width: 0.704, returned as 70.
  float ratio = (LONGLONG)dw * sh <= (LONGLONG)dh * sw ? (float)dw / (float)sw : (float)dh / (float)sh;
  return (int)(ratio * 100.0f);
}

// ---- the page picture

void CCVEffectsTab::VFillSketchState(CVSKETCHSTATE* pState, CVPAGEPARAMS* pParams, SHORT sOrientation, int iScale,
                                     BOOL fFirstPageOnly, BOOL fScaleToFit) {
  EffectsRefs r = EffectsRefsOf(pParams);
  if (pState == nullptr || !r.Ok()) return;
  CCVUIContext& ctx = *r.pCtx;
  const PRIVATEDEVMODE& s = ctx.m_UIState;
  CVSKETCHSTATE& k = *pState;
  // Starting from a blank state keeps the target size and poster tiles, set only conditionally
  // below, from carrying over from an earlier picture.
  k = CVSKETCHSTATE{};
  k.nOrientation = sOrientation;
  k.nDuplex = s.sDuplex;
  k.nNUpCode = (int)s.dwPagesPerSheet;
  k.bPageBorders = s.dwNupBorders;
  k.nPageOrder = s.sNupPageOrder;
  k.nBooklet = s.sBooklet;
  k.nEconomode = ctx.IGetEconomodeState();
  ctx.VFillSketchFinishing(&k);
  k.bRotate180 = ctx.BHasRotate180Item() ? s.dwRotated180 : FALSE;
  k.bRotate90 = s.dwTransverse;
  k.bMirror = s.dwMirror;
  k.bAccessoryMarks = TRUE;
  // Scale, orientation, first-page-only and scale-to-fit come from the caller, so the picture can
  // show values that differ from the state.
  k.nScale = iScale;
  k.bWatermarkFirstPageOnly = fFirstPageOnly;
  CVPAPERTABLE table = r.Table();
  ctx.VFillWatermarkPreview(&k.Watermark, &table, s);
  k.bGrayscale = ctx.BPrintsInGray(s);
  k.bSepia = s.dwColorWord196;
  k.bColorDevice = s.dwColorMode == 2;
  k.nLayoutLevel = (int)s.dwEMFLevel;
  // Needs the preview text filled in by VFillWatermarkPreview above.
  k.bNoWatermark = BIsNoWatermarkText(k.Watermark.szText);
  k.bFlipUp = s.dwNupOrientationSwitch;
  LONG pw = 0, ph = 0;
  if (r.p->pPublicDM != nullptr && BGetPaperDimensions(r.p->pPublicDM->dmPaperSize, &pw, &ph, &table)) {
    k.nPaperWidth = pw;
    k.nPaperHeight = ph;
  }
  k.bScaleToFit = fScaleToFit;
  k.bFitToPaper = s.dwFitToOtherSize == 1;
  if (k.bFitToPaper && BGetPaperDimensions(s.sFitPaperSize, &pw, &ph, &table)) {
    k.nTargetWidth = pw;
    k.nTargetHeight = ph;
  }
  int iPosterType = 0;
  k.bPoster = ctx.BGetPosterTiles(&iPosterType);
  if (k.bPoster) {
    k.nPosterTiles = iPosterType;
    k.nPosterGrid = CCVUIContext::IMapSketchLayoutCode(iPosterType);
    for (int i = 0; i < 25; i++) k.abTiles[i] = s.adwPosterCells[i];
  }
  k.bEnvelope = ctx.BIsEnvelopeSelected();
  k.bBanner = ctx.BIsBannerPaperSelected();
  k.bBorderless = ctx.BIsBorderlessPaperSelected();
  k.nPunchUnit = ctx.IGetPunchUnitType();
  k.bLargeFormat = ctx.BIsWidebedPrinter();
  k.nPdl = (int)s.dwPDLType;
  // Read from the check box itself; with no dialog window it counts as off.
  k.bCenterOnPage = m_hDlg != nullptr && IsDlgButtonChecked(m_hDlg, IDC_CHECK_CENTER_ON_PAGE) == BST_CHECKED;
  k.dwReserved = 1;
  k.bPrintWithMargins = FALSE;
  k.hwndPortrait = m_hDlg != nullptr ? GetDlgItem(m_hDlg, IDC_BTN_PREVIEW_PORT) : nullptr;
  k.hwndLandscape = m_hDlg != nullptr ? GetDlgItem(m_hDlg, IDC_BTN_PREVIEW_LAND) : nullptr;
}

// ---- the page's dialog procedure

INT_PTR CALLBACK CCVEffectsTab::IPageProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // Answered before the parameter block is looked up, so the cursor does not depend on it.
  if (uMsg == WM_SETCURSOR) return ISetPictureCursor(hDlg, wParam);
  CVPAGEPARAMS* pParams = PPageParamsOf(hDlg, uMsg, lParam);
  EffectsRefs r = EffectsRefsOf(pParams);
  if (!r.Ok() || r.pWork == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  // Built anew for each message, so anything that must last belongs in the page object or the UI
  // context, not in the steps object.
  CCVEffectsPageSteps steps(*r.pPage, r, hDlg);
  switch (uMsg) {
    case WM_INITDIALOG: {
      BOOL f = steps.Init();
      SetWindowLongPtrW(hDlg, DWLP_USER, reinterpret_cast<LONG_PTR>(pParams));
      return f;
    }
    case WM_NOTIFY: {
      const auto* pHdr = reinterpret_cast<const NMHDR*>(lParam);
      if (pHdr == nullptr) return FALSE;
      switch (pHdr->code) {
        case PSN_SETACTIVE:
          steps.OnSetActive();
          // The result is stored after the handler has run, because messages nested inside it can
          // overwrite DWLP_MSGRESULT. Zero accepts the activation.
          SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, 0);
          return TRUE;
        case PSN_KILLACTIVE:
          steps.OnKillActive();
          // FALSE lets the user leave the page whatever OnKillActive found.
          SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, FALSE);
          return TRUE;
        case PSN_APPLY:
          // OnApply's value is the sheet's answer and decides whether the apply goes through.
          SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, steps.OnApply());
          return TRUE;
        case PSN_RESET:
          // Cancel withdraws this page's changed mark and frees the paper names; BGetPaperNames
          // must run again before names can be looked up.
          SendMessageW(GetParent(hDlg), PSM_UNCHANGED, reinterpret_cast<WPARAM>(hDlg), 0);
          r.pPage->VFreePaperNames();
          SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, 0);
          return TRUE;
        default:
          return FALSE;
      }
    }
    case WM_COMMAND:
      return steps.OnCommand(LOWORD(wParam), HIWORD(wParam));
    case WM_HSCROLL:
      // Only the scroll code is passed on, so the handler has to get the position from the
      // control.
      steps.OnScroll(LOWORD(wParam));
      return TRUE;
    case WM_PAINT:
      steps.Paint();
      // FALSE lets the dialog manager carry on with its default painting.
      return FALSE;
    case WM_DRAWITEM:
      return TRUE;
    case WM_HELP:
    case WM_CONTEXTMENU:
      // The two messages carry their control differently, WM_HELP in a HELPINFO and WM_CONTEXTMENU
      // in wParam, so the target is resolved first.
      steps.ShowHelp(CCVUIBase::HGetHelpTarget(hDlg, uMsg, wParam, lParam));
      return TRUE;
    default:
      return FALSE;
  }
}
