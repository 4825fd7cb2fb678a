// The Paper/Quality page: its object, the dialog procedure's frame, the
// page set-up on WM_INITDIALOG, the property-sheet notifications, painting
// and the owner-drawn controls, the control-handle cache and the recorded
// control rectangles.
#include <algorithm>
#include <cstring>
#include <vector>
#include <string>

#include "common/cvcommon.h"
#include "common/help.h"
#include "common/optionaccess.h"
#include "common/uibase.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/device/alertsource.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/quicksets/quicksetmanager.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/windows.h"

namespace {

// The controls whose handles the page keeps (the template's controls but
// 674, 1003, 436, 111, 413, 990 and 1989; 730 is asked for and never found).
const int kPQCachedIds[CCVPaperQualityTab::kCachedControlCount] = {
    429, 440, 437, 439, 675, 492, 460, 902, 903, 462, 430, 427, 431, 432, 433, 540, 904, 434,
    435, 717, 719, 438, 493, 536, 538, 442, 441, 890, 889, 729, 677, 976, 443, 547, 574, 713,
    715, 382, 564, 542, 549, 953, 567, 714, 384, 711, 712, 995, 392, 680, 563, 720, 414, 409,
    1077, 1078, 1079, 730, 0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0};

// The controls whose first rectangle the page records.
const int kPQRecordedIds[CCVPaperQualityTab::kRecordedRectCount] = {
    431, 432, 433, 434, 435, 382, 392, 384, 976, 563, 542, 567, 430, 427, 437, 439, 440, 460, 462, 492, 717,
    719, 904, 714, 711, 712, 680, 903, 902, 720, 675, 436, 1003, 438, 493, 429, 540, 536, 538, 442, 441, 889};

// The size button's own window procedure, shared by every page (each
// subclasses a button of the same class).
WNDPROC g_pfnPQSizeButtonProc = nullptr;

struct PQFrame {
  CVPAGEPARAMS* pParams = nullptr;
  CCVPaperQualityTab* pPage = nullptr;
  CCVUIContext* pContext = nullptr;
  CCVPageSketch* pSketch = nullptr;
  CVSHEETINFO* pSheetInfo = nullptr;
  CCVXmlRules* pRules = nullptr;
  CCVOemUI* pPlugin = nullptr;
  PRIVATEDEVMODE* pdm = nullptr;  // the working private DEVMODE
};

// The page's record from DWL_USER and what hangs on it; false (with the
// thread's error set) when any of it is missing.
bool PQFrameOf(HWND hDlg, PQFrame* f) {
  f->pParams = reinterpret_cast<CVPAGEPARAMS*>(GetWindowLongPtrW(hDlg, DWLP_USER));
  if (f->pParams != nullptr) {
    f->pPage = static_cast<CCVPaperQualityTab*>(f->pParams->apv[0]);
    f->pContext = static_cast<CCVUIContext*>(f->pParams->apv[1]);
    f->pSketch = static_cast<CCVPageSketch*>(f->pParams->apv[2]);
    f->pSheetInfo = static_cast<CVSHEETINFO*>(f->pParams->apv[3]);
    f->pRules = static_cast<CCVXmlRules*>(f->pParams->apv[4]);
    f->pPlugin = static_cast<CCVOemUI*>(f->pParams->apv[5]);
  }
  if (f->pPage != nullptr && f->pPage->m_pSheetParam != nullptr)
    f->pdm = static_cast<PRIVATEDEVMODE*>(f->pPage->m_pSheetParam->pOEMDM);
  if (f->pParams == nullptr || f->pPage == nullptr || f->pContext == nullptr || f->pPage->m_pSheetParam == nullptr ||
      f->pdm == nullptr || f->pRules == nullptr || f->pPlugin == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  return true;
}

BOOL PQReply(HWND hDlg, LONG_PTR lResult) {
  SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, lResult);
  return TRUE;
}

// The grayscale feature of the printer language reads exactly "BlackOnly".
bool PQBlackOnly(CCVUIContext& ctx, const PRIVATEDEVMODE* pdm) {
  LPCWSTR pszFeature = pdm->dwPDLType == CV_PDL_PS ? u"JCLCVPrintInGrayScale" : u"CVPrintInGrayScale";
  return ctx.SCurrentOption(pszFeature) == u"BlackOnly";
}

// The orientation radios of a large-format printer from the plug-in's own
// orientation item.
void PQShowOrientationRadios(CCVPaperQualityTab& page, CCVUIContext& ctx) {
  OPTITEM* pOwn = nullptr;
  const bool landscape = ctx.m_pOEMUIParam != nullptr &&
                         CCVCommon::IFindOEMItemByDMPubID(ctx.m_pOEMUIParam, 103, &pOwn) == CV_OPT_OK &&
                         pOwn != nullptr && pOwn->Sel == 1;
  SendMessageW(page.HCtl(538), BM_SETCHECK, landscape ? BST_CHECKED : BST_UNCHECKED, 0);
  SendMessageW(page.HCtl(536), BM_SETCHECK, landscape ? BST_UNCHECKED : BST_CHECKED, 0);
}

LPWSTR PQDupText(const std::u16string& s) {
  auto* p = static_cast<LPWSTR>(LocalAlloc(LPTR, (s.size() + 1) * sizeof(WCHAR)));
  if (p != nullptr) std::memcpy(p, s.c_str(), (s.size() + 1) * sizeof(WCHAR));
  return p;
}

// The paper-source combo's selected position and text, kept so that a
// refused choice can be undone.
void PQSaveSourceSelection(CCVPaperQualityTab& page) {
  HWND hwnd = page.HCtl(433);
  LRESULT sel = SendMessageW(hwnd, CB_GETCURSEL, 0, 0);
  page.m_iSavedPaperSourcePos = sel == CB_ERR ? -1 : (int)sel;
  if (page.m_pszSavedPaperSource != nullptr) LocalFree(page.m_pszSavedPaperSource);
  page.m_pszSavedPaperSource = PQDupText(ComboSelectedText(hwnd));
}

}  // namespace

// ---- the object

CCVPaperQualityTab::CCVPaperQualityTab() {
  WCHAR sz[300] = {};
  if (BLoadString(6842, sz)) lstrcpynW(m_szRenderingResolution, sz, 256);
  else lstrcpynW(m_szRenderingResolution, u"Rendering Resolution (ppi):", 256);
}

CCVPaperQualityTab::~CCVPaperQualityTab() {
  if (m_hIcon != nullptr) DestroyIcon(m_hIcon);
  if (m_pAlertWnd != nullptr) {
    m_pAlertWnd->BDestroy();
    delete m_pAlertWnd;
  }
  for (LPWSTR* pp : {&m_pszSavedMediaType, &m_pszSavedPaperSize, &m_pszSavedPaperSource})
    if (*pp != nullptr) LocalFree(*pp);
}

void CCVPaperQualityTab::VUpdatePosterPrinting(CVPAGEPARAMS* pParams) {
  if (pParams == nullptr) return;
  if (auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[5])) pPlugin->VUpdatePosterPrinting();
}

// ---- controls

void CCVPaperQualityTab::VCacheControlHandles(HWND hDlg) {
  m_hDlg = hDlg;
  for (int i = 0; i < kCachedControlCount; i++)
    m_ahControls[i] = kPQCachedIds[i] != 0 ? GetDlgItem(hDlg, kPQCachedIds[i]) : nullptr;
  m_hwndPreviewPort = HCtl(442);
  m_hwndPreviewLand = HCtl(441);
  m_PageExceptionsList.ISubclass(GetDlgItem(hDlg, 436), &LListBoxSubclassProc);
  m_PageExceptionsList.HLoadIcon(nullptr, IDI_WARNING);
  m_ConstraintButton.ISubclass(GetDlgItem(hDlg, 1003), &LHandCursorProc);
}

HWND CCVPaperQualityTab::HCtl(int iId) const {
  for (int i = 0; i < kCachedControlCount; i++)
    if (kPQCachedIds[i] == iId && iId != 0) return m_ahControls[i];
  return nullptr;
}

void CCVPaperQualityTab::VRecordControlRects() {
  for (int i = 0; i < kRecordedRectCount; i++) {
    RecordedRect& r = m_aRects[i];
    r = {};
    r.iId = kPQRecordedIds[i];
    HWND hwnd = GetDlgItem(m_hDlg, r.iId);
    if (hwnd != nullptr) CCVUIBase::VGetChildRect(m_hDlg, hwnd, &r.rc, &r.cx, &r.cy);
  }
}

BOOL CCVPaperQualityTab::BGetRecordedRect(int iId, RECT* prc) const {
  for (const RecordedRect& r : m_aRects)
    if (r.iId == iId && prc != nullptr) {
      *prc = r.rc;
      return TRUE;
    }
  return FALSE;
}

void CCVPaperQualityTab::VDrawFocusFrame() {
  HWND hwnd = HCtl(440);
  if (hwnd == nullptr) return;
  RECT rc{};
  GetClientRect(hwnd, &rc);
  InflateRect(&rc, 1, 1);
  HDC hdc = GetDC(hwnd);
  if (hdc == nullptr) return;
  DrawFocusRect(hdc, &rc);
  ReleaseDC(hwnd, hdc);
}

LRESULT CALLBACK CCVPaperQualityTab::LSizeButtonWndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_KILLFOCUS: {
      // the same frame again takes away the one drawn when the focus came
      RECT rc{};
      GetClientRect(hwnd, &rc);
      InflateRect(&rc, 1, 1);
      if (HDC hdc = GetDC(hwnd)) {
        DrawFocusRect(hdc, &rc);
        ReleaseDC(hwnd, hdc);
      }
      break;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
      SetCursor(LoadCursorW(nullptr, IDC_HAND));
      InvalidateRect(hwnd, nullptr, FALSE);
      break;
    default:
      break;
  }
  if (g_pfnPQSizeButtonProc == nullptr) return DefWindowProcW(hwnd, uMsg, wParam, lParam);
  return CallWindowProcW(g_pfnPQSizeButtonProc, hwnd, uMsg, wParam, lParam);
}

void CCVPaperQualityTab::VRedraw(HWND hDlg, CVPAGEPARAMS* pParams, int iFirst, int iSecond, BOOL fErase) {
  auto* pSketch = pParams != nullptr ? static_cast<CCVPageSketch*>(pParams->apv[2]) : nullptr;
  RECT rc{};
  if (pSketch != nullptr) {
    if (pSketch->VGetInvalidateRect(hDlg, iFirst, iSecond != 0 ? iSecond : iFirst, &rc) != 0)
      InvalidateRect(hDlg, &rc, fErase);
    return;
  }
  if (HWND hwnd = GetDlgItem(hDlg, iFirst)) InvalidateRect(hwnd, nullptr, fErase);
}

// ---- the procedure

INT_PTR CALLBACK CCVPaperQualityTab::IPageProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // WM_INITDIALOG and WM_SETCURSOR need no record of the page yet
  if (uMsg == WM_SETCURSOR) {
    POINT pt{};
    GetCursorPos(&pt);
    bool overSketch = false;
    for (int id : {442, 441}) {
      RECT rc{};
      HWND hwnd = GetDlgItem(hDlg, id);
      if (hwnd != nullptr && GetWindowRect(hwnd, &rc) && PtInRect(&rc, pt)) overSketch = true;
    }
    SetCursor(LoadCursorW(nullptr, overSketch ? IDC_HAND : IDC_ARROW));
    return PQReply(hDlg, 1);
  }
  if (uMsg == WM_INITDIALOG) {
    const auto* pSheetPage = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
    auto* pParams = pSheetPage != nullptr ? reinterpret_cast<CVPAGEPARAMS*>(pSheetPage->lParam) : nullptr;
    auto* pPage = pParams != nullptr ? static_cast<CCVPaperQualityTab*>(pParams->apv[0]) : nullptr;
    if (pPage == nullptr) {
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
    }
    return pPage->BOnInitDialog(hDlg, pParams);
  }

  PQFrame f;
  switch (uMsg) {
    case WM_HSCROLL:
      if (!PQFrameOf(hDlg, &f)) return FALSE;
      f.pPage->VOnSliderMoved(hDlg, f.pParams, reinterpret_cast<HWND>(lParam));
      return FALSE;
    case CV_WM_ALERTLINK:
      if (!PQFrameOf(hDlg, &f)) return FALSE;
      VLaunchAlertCommand(f.pPlugin, (int)wParam, reinterpret_cast<LPCWSTR>(lParam));
      return FALSE;
    case WM_COMMAND: {
      if (!PQFrameOf(hDlg, &f)) return FALSE;
      const WORD code = HIWORD(wParam);
      if (code > 7) return FALSE;
      const BOOL fDone = f.pPage->BOnCommand(hDlg, f.pParams, LOWORD(wParam), code, reinterpret_cast<HWND>(lParam));
      // a change of source, covers or special pages changes which paper
      // options show (the paper size's handler sees to them itself)
      switch (LOWORD(wParam)) {
        case 427: case 430: case 431: case 433: case 435: case 436: case 460:
          if (IsWindow(hDlg) && PQFrameOf(hDlg, &f)) f.pPage->VUpdatePaperOptionControls(f.pParams);
          break;
        default:
          break;
      }
      return fDone;
    }
    case WM_CONTEXTMENU:
      if (!PQFrameOf(hDlg, &f)) return FALSE;
      f.pPage->VOnContextMenu(hDlg, f.pParams, reinterpret_cast<HWND>(wParam), lParam);
      return FALSE;
    case WM_HELP: {
      if (!PQFrameOf(hDlg, &f)) return FALSE;
      f.pPage->VShowHelp(hDlg, f.pParams, CCVUIBase::HGetHelpTarget(hDlg, uMsg, wParam, lParam));
      return FALSE;
    }
    case WM_DESTROY:
      if (!PQFrameOf(hDlg, &f)) return FALSE;
      f.pPage->m_PageExceptionsList.IUnsubclass();
      f.pPage->m_ConstraintButton.IUnsubclass();
      // the list tooltips are a window of their own: they go with the page
      if (f.pPage->m_hwndTooltip != nullptr && IsWindow(f.pPage->m_hwndTooltip))
        DestroyWindow(f.pPage->m_hwndTooltip);
      f.pPage->m_hwndTooltip = nullptr;
      return FALSE;
    case WM_PAINT: {
      if (!PQFrameOf(hDlg, &f) || f.pSketch == nullptr) return FALSE;
      VPaintPageLogo(hDlg, f.pPage->m_hUIResourceModule, 111);
      VPaintPageSketch(f.pSketch, *f.pPage, f.pParams, f.pPage->m_SketchState);
      return FALSE;
    }
    case WM_ERASEBKGND:
      return FALSE;
    case WM_DRAWITEM:
      if (!PQFrameOf(hDlg, &f)) return FALSE;
      return f.pPage->BOnDrawItem(hDlg, f.pParams, (int)wParam, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    case WM_NOTIFY: {
      const auto* pHdr = reinterpret_cast<const NMHDR*>(lParam);
      if (pHdr == nullptr || !PQFrameOf(hDlg, &f)) return FALSE;
      switch (pHdr->code) {
        case PSN_SETACTIVE:
          f.pPage->VOnSetActive(hDlg, f.pParams);
          return PQReply(hDlg, 0);
        case PSN_KILLACTIVE:
          f.pPage->VOnKillActive(hDlg, f.pParams);
          return PQReply(hDlg, FALSE);
        case PSN_APPLY:
          return PQReply(hDlg, f.pPage->LOnApply(hDlg, f.pParams));
        case PSN_RESET:
          SendMessageW(GetParent(hDlg), PSM_UNCHANGED, reinterpret_cast<WPARAM>(hDlg), 0);
          return PQReply(hDlg, 0);
        default:
          return FALSE;
      }
    }
    default:
      return FALSE;
  }
}

// ---- WM_INITDIALOG

BOOL CCVPaperQualityTab::BOnInitDialog(HWND hDlg, CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  auto* pSketch = static_cast<CCVPageSketch*>(pParams->apv[2]);
  auto* pInfo = static_cast<CVSHEETINFO*>(pParams->apv[3]);
  auto* pRules = static_cast<CCVXmlRules*>(pParams->apv[4]);
  auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[5]);
  // 1. the UI-resource module and the page's block of the sheet's heap
  if (pPlugin != nullptr) m_hUIResourceModule = pPlugin->m_hResourceModule;
  if (m_pSheetParam != nullptr && m_pSheetBlock == nullptr && m_pSheetParam->hOEMHeap != nullptr)
    m_pSheetBlock = HeapAlloc(m_pSheetParam->hOEMHeap, HEAP_ZERO_MEMORY, 4);
  auto* pdm = m_pSheetParam != nullptr ? static_cast<PRIVATEDEVMODE*>(m_pSheetParam->pOEMDM) : nullptr;
  if (m_pSheetBlock == nullptr || pRules == nullptr || pdm == nullptr || pPlugin == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  const bool ps = pdm->dwPDLType == CV_PDL_PS;
  // 4. handles and rectangles
  VCacheControlHandles(hDlg);
  VRecordControlRects();
  // 5. the media type selected again
  int iMedia = -1;
  if (p != nullptr && CCVCommon::IGetFeatureOptionIndex(p, u"MediaType", &iMedia) == CV_OPT_OK && iMedia >= 0)
    CCVCommon::ISelectOptionIndex(p, u"MediaType", iMedia, OEMCUIP_DOCPROP);
  // 6. the driver version in the sheet's caption, once
  if (!ctx.m_fCaptionAppended) {
    ctx.BAppendVersionToCaption(hDlg);
    ctx.m_fCaptionAppended = TRUE;
  }
  // 7. the paper table's leading text
  if (pInfo != nullptr) lstrcpynW(m_szText, pInfo->szPortName, 256);
  // 8, 9. the tree pop-up modes and the paper lists
  m_fMediaTypeTreePopup = ctx.BIsMediaTypeTreeviewPopup();
  m_fPaperSizeTreePopup = ctx.BIsPaperSizeTreeviewPopup();
  VAttachListControls(hDlg);
  if (m_fPaperSizeTreePopup) {
    ISelectDefaultPaperSize(pParams);
    m_fDefaultSize = VSelectDefaultSize(pParams);
  }
  // the paper types loaded in the rolls carry their mark in every list
  VAppendLoadedMediaTypes(pParams);
  VFillPaperListsFromItems(pParams);
  // 10, 11. the macros of the paper, with the user's media, quality and
  // photo choices put back afterwards. The paper type's own rules only grey
  // and hide here: what they choose (a drying time for transparencies,
  // photo-paper printing for glossy paper) was chosen when the paper type
  // was picked, and the person may have changed it since.
  static const LPCWSTR kPhotoOrder[6] = {u"CVContrast", u"CVShadowLift", u"CVSharpness",
                                         u"CVEdgeBoost", u"CVSmoothing", u"CVRedEyeReduction"};
  int aiPhoto[6] = {};
  for (int i = 0; i < 6; i++)
    if (OPTITEM* pItem = ctx.PFindItem(kPhotoOrder[i])) aiPhoto[i] = (int)pItem->Sel;
  if (pRules->BIsLoaded() && p != nullptr) {
    OPTITEM* pMediaItem = ctx.PFindPublicItem(DMPUB_MEDIATYPE);
    const int iMediaSel = pMediaItem != nullptr ? (int)pMediaItem->Sel : -1;
    OPTITEM* pGroup = ctx.PFindItem(u"PrintQualityGroup");
    const int iGroupSel = pGroup != nullptr ? (int)pGroup->Sel : -1;
    LPCWSTR pszPaper = ps ? u"PageSize" : u"PaperSize";
    if (ctx.BHasCurrentOption(pszPaper)) pRules->BRunFeatureMacros(pszPaper, nullptr, p);
    if (iMediaSel != -1) {
      CCVCommon::ISelectOptionIndex(p, u"MediaType", iMediaSel, OEMCUIP_DOCPROP);
      pRules->BApplyFeatureMacroStates(u"MediaType", p);
      if (iGroupSel != -1) {
        CCVCommon::ISelectOptionIndex(p, u"PrintQualityGroup", iGroupSel, OEMCUIP_DOCPROP);
        pRules->BRunFeatureMacros(u"PrintQualityGroup", nullptr, p);
        if (ctx.BHasCurrentOption(u"CVInputColorSpace")) ctx.VApplyPhotoEnhancements(aiPhoto);
      }
    }
  }
  // 12. orientation on large-format printers
  if (ctx.BIsWidebedPrinter()) {
    PQShowOrientationRadios(*this, ctx);
    VShowPreviewOptions(pParams);
  }
  // 14. the slider position of the quality group
  if (ctx.BHasCurrentOption(u"CVSlider") && ctx.PFindItem(u"CVQKDPQSettings") != nullptr) {
    // the stop first follows the quality group the settings carry, so
    // that the macros below give that group back
    VAlignSliderWithQualityGroup(pParams);
    if (OPTITEM* pSettings = ctx.PFindItem(u"CVQKDPQSettings"); pSettings->Sel == 0) {
      VRunSliderPosMacro(pParams);
      VRunSliderMacro(pParams);
    } else if (pSettings->Sel == 1) {
      VRunSliderPosMacro(pParams);
    }
    if (OPTITEM* pSlider = ctx.PFindItem(u"CVSlider")) m_iSliderPos = (int)pSlider->Sel;
  }
  // 15. the print-quality group
  VUpdatePrintQualityControls(pParams);
  // 16. borderless printing follows the paper: a paper without borders
  // with its bordered twin keeps the box for the user; any other paper
  // turns it off
  if (p != nullptr && ctx.PFindItem(u"CVBorderLessPhoto") != nullptr) {
    if (!ctx.BIsBorderlessPaperSelected()) CCVCommon::ISelectOptionIndex(p, u"CVBorderLessPhoto", 0, OEMCUIP_DOCPROP);
    else if (BHasBorderlessCounterpart(pParams)) CCVCommon::ISelectOptionIndex(p, u"CVBorderLessPhoto", 1, OEMCUIP_DOCPROP);
  }
  // 18. every control from the options
  VSyncControls(hDlg, pParams, 0);
  // what the printer reports as loaded
  VShowLoadedPaperStatus(pParams);
  // the paper options the printer and the paper have, stacked
  VUpdatePaperOptionControls(pParams);
  // 20. the paper-source texts of the sketch
  if (pSketch != nullptr) {
    CVROLLLIMITTEXTS limits;
    if (ctx.BBuildPaperSourceSummary(pRules, &limits)) {
      LPCWSTR a[5];
      for (int i = 0; i < 5; i++) a[i] = limits.aszText[i].c_str();
      pSketch->VSetRollLimits(&a[0], &a[1], &a[2], &a[3], &a[4]);
    }
  }
  // 21. the record for every later message
  SetWindowLongPtrW(hDlg, DWLP_USER, reinterpret_cast<LONG_PTR>(pParams));
  // 22, 23. the size button and the two labels subclassed
  if (HWND hwndSize = HCtl(440)) {
    auto previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwndSize, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&LSizeButtonWndProc)));
    if (previous != &LSizeButtonWndProc) g_pfnPQSizeButtonProc = previous;
  }
  CCVUIBase::VSubclassDimensionsLabel(hDlg);
  CCVUIBase::VSubclassDocSizeLabel(hDlg);
  // 24. tooltips on large-format printers without the simplified UI
  if (ctx.BIsWidebedPrinter() && !ctx.BHasCurrentOption(u"CVSimplifiedUI")) VCreateTooltips(pParams);
  // 26. black-only printing has no borderless printing
  if (PQBlackOnly(ctx, pdm)) {
    SendMessageW(HCtl(460), BM_SETCHECK, BST_UNCHECKED, 0);
    EnableWindow(HCtl(460), FALSE);
  }
  // 27. captions
  VSetControlTexts(pParams);
  // 28. the status alerts
  VSetupAlertArea(m_pSheetParam->hPrinter, hDlg, pPlugin);
  // 29, 30. the selections a refused choice goes back to
  if (p != nullptr) {
    LPWSTR pszOption = nullptr;
    if (CCVCommon::IGetFeatureOption(p, u"MediaType", &pszOption) == CV_OPT_OK && pszOption != nullptr) {
      LPWSTR pszName = nullptr;
      if (ctx.IGetOptionDisplayNameEx(p, u"MediaType", pszOption, &pszName) == CV_OPT_OK && pszName != nullptr) {
        if (m_pszSavedMediaType != nullptr) LocalFree(m_pszSavedMediaType);
        m_pszSavedMediaType = pszName;
      }
      LocalFree(pszOption);
    }
  }
  PQSaveSourceSelection(*this);
  // 31. the printer's own tray choice checked against the rules
  if (m_fConstraintGuard && BIsAutomaticSource())
    pPlugin->BCheckFeatureConstraint(u"CVBidiInputBin", hDlg, nullptr);
  // 32. the constraint icon's pictures
  if (ctx.m_fRightToLeft)
    m_ConstraintButton.BLoadBitmaps(m_hUIResourceModule, MAKEINTRESOURCEW(372), MAKEINTRESOURCEW(371));
  else
    m_ConstraintButton.BLoadBitmaps(m_hUIResourceModule, MAKEINTRESOURCEW(369), MAKEINTRESOURCEW(370));
  // 33. the title bar's help button on systems before version 6
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (GetVersionExW(&version) && version.dwMajorVersion < 6)
    SetWindowLongPtrW(hDlg, GWL_EXSTYLE, GetWindowLongPtrW(hDlg, GWL_EXSTYLE) | WS_EX_CONTEXTHELP);
  // 34. no preview of either kind: no preview box
  if (ctx.m_iPreviewKind != 0 && ctx.m_iPreviewKind != 1) {
    if (p != nullptr && ctx.PFindItem(u"CVEWSPrintPreview") != nullptr)
      CCVCommon::ISelectOptionIndex(p, u"CVEWSPrintPreview", 0, OEMCUIP_DOCPROP);
    ShowWindow(HCtl(729), SW_HIDE);
    EnableWindow(HCtl(729), FALSE);
  }
  return TRUE;
}

// ---- the property-sheet notifications

void CCVPaperQualityTab::VOnSetActive(HWND hDlg, CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[5]);
  auto* pRules = static_cast<CCVXmlRules*>(pParams->apv[4]);
  auto* pdm = static_cast<PRIVATEDEVMODE*>(m_pSheetParam->pOEMDM);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  // 1. the form is the one the sheet last remembered
  if (OPTITEM* pForm = ctx.PFindPublicItem(DMPUB_FORMNAME))
    m_fSameForm = ctx.PState()->asPaperSizeHistory[0] == (SHORT)pForm->Sel;
  // 3. without an automatic duplex unit choice, two-sided printing by hand
  if (p != nullptr && ctx.PFindItem(u"CVUseAutoDuplexUnit") == nullptr && ctx.BIsDuplexUnitAvailable(FALSE) &&
      ctx.BIsManualDuplexAvailable() && ctx.PState()->sDuplex != DMDUP_SIMPLEX && ctx.PState()->dwManualDuplex != 1) {
    CCVCommon::ISelectItemOptionByDMPubID(p, DMPUB_DUPLEX, -1, 0);
    ctx.VSetManualDuplexOption(TRUE);
  }
  // 6. orientation on large-format printers
  if (ctx.BIsWidebedPrinter()) {
    PQShowOrientationRadios(*this, ctx);
    VShowPreviewOptions(pParams);
  }
  // 7. the controls again: other pages may have changed the options
  VFillPaperListsFromItems(pParams);
  VSyncControls(hDlg, pParams, 0);
  // 8. the highest page shown commits the sheet
  const int iIndex = ctx.IGetPageIndex(pdm, CV_PAGE_PAPERQUALITY);
  if (ctx.m_iHighestPageIndex < iIndex) ctx.m_iHighestPageIndex = iIndex;
  // 10. the rules' paper-source position
  LRESULT sel = SendMessageW(HCtl(433), CB_GETCURSEL, 0, 0);
  pRules->m_iInputBinIndex = sel == CB_ERR ? 0 : (int)sel;
  // 11. the labels of large-format printers
  if (ctx.BIsWidebedPrinter()) {
    VUpdatePreviewState(pParams);
    VSetSizeLabels(pParams, TRUE, TRUE);
  }
  // 12. the sketch again
  VRedrawSketch(hDlg, pParams, FALSE);
  // 13. the printer's own tray choice checked against the rules
  if (BIsAutomaticSource())
    pPlugin->BCheckFeatureConstraint(u"CVBidiInputBin", hDlg, nullptr);
  // 14. black-only printing has no borderless printing
  if (PQBlackOnly(ctx, pdm)) {
    SendMessageW(HCtl(460), BM_SETCHECK, BST_UNCHECKED, 0);
    EnableWindow(HCtl(460), FALSE);
  }
  // 15. the print-quality group
  VUpdatePrintQualityControls(pParams);
  // 16. the source a refused choice goes back to
  PQSaveSourceSelection(*this);
  // the paper options as the options now stand
  VUpdatePaperOptionControls(pParams);
}

void CCVPaperQualityTab::VOnKillActive(HWND hDlg, CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[5]);
  auto* pdm = static_cast<PRIVATEDEVMODE*>(m_pSheetParam->pOEMDM);
  // 1. the duplex item in step with manual two-sided printing
  if (ctx.BIsDuplexUnitAvailable(FALSE) && ctx.BIsManualDuplexAvailable()) ctx.VUpdateDuplexSelection();
  // 2. the user media of the selected paper type
  if (!pPlugin->m_PaperList.empty() && ctx.m_pOEMUIParam != nullptr) {
    LPWSTR pszOption = nullptr;
    if (CCVCommon::IGetFeatureOption(ctx.m_pOEMUIParam, u"MediaType", &pszOption) == CV_OPT_OK && pszOption != nullptr) {
      LPWSTR pszName = nullptr;
      if (ctx.IGetOptionDisplayNameEx(ctx.m_pOEMUIParam, u"MediaType", pszOption, &pszName) == CV_OPT_OK &&
          pszName != nullptr) {
        for (const CVPAPERLISTENTRY& e : pPlugin->m_PaperList)
          if (e.name == pszName) {
            lstrcpynW(pdm->szUserMedia, e.id.c_str(), 256);
            break;
          }
        LocalFree(pszName);
      }
      LocalFree(pszOption);
    }
  }
  // 3, 4.
  ctx.VResolveCustomSizeDuplex();
  VSyncControls(hDlg, pParams, 2);
}

LONG_PTR CCVPaperQualityTab::LOnApply(HWND hDlg, CVPAGEPARAMS* pParams) {
  (void)hDlg;
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[5]);
  auto* pdm = static_cast<PRIVATEDEVMODE*>(m_pSheetParam->pOEMDM);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  // 1 - 4.
  const int iIndex = ctx.IGetPageIndex(pdm, CV_PAGE_PAPERQUALITY);
  pPlugin->m_QuickSets.VClearModifiedName();
  ctx.VResolveConstrainedSelections();
  ctx.IRenotifyConstrainedSelections();
  ctx.BLoadPrintQualityText();
  BComputeCustomSizeLimits(this, pParams);
  // 5. the last page shown commits the sheet
  const bool fCommitting = ctx.m_iHighestPageIndex == iIndex;
  if (fCommitting) pPlugin->VSyncAfterPageChange();
  // 6.
  m_fPageExceptionsRefreshed = FALSE;
  pPlugin->m_QuickSets.m_bSheetChanged = FALSE;
  // 7. the page's result to the sheet; the form the sheet may move while
  // taking it is put back
  const LRESULT result =
      LReportSheetResult(m_iPosition >= 0 ? m_iPosition : iIndex, ctx.PFindPublicItem(DMPUB_FORMNAME));
  // 8. and hands the settings to the administrator's configuration
  if (fCommitting) pPlugin->VExportPreConfiguration(u"Printing/");
  // 9. the media histories of the tree pop-ups
  if (p != nullptr && CCVUIBase::BFeatureHasOption(p, u"CVLocalMediaHistory")) {
    if (m_fPaperSizeTreePopup)
      CCVUIBase::BWriteSetting(m_pSheetParam->hPrinter, TRUE, u"CVLocalMedia", u"CVMediaSizeHistory",
                               reinterpret_cast<const BYTE*>(ctx.PState()->asPaperSizeHistory), 16, REG_BINARY);
    if (m_fMediaTypeTreePopup) {
      OPTITEM* pMedia = ctx.PFindPublicItem(DMPUB_MEDIATYPE);
      if (pMedia != nullptr && pMedia->pOptType != nullptr && pMedia->Sel >= 0 && pMedia->Sel < pMedia->pOptType->Count &&
          BIsNameText(pMedia->pOptType->pOptParam[pMedia->Sel].pData)) {
        WCHAR szText[128] = {};
        lstrcpynW(szText, pMedia->pOptType->pOptParam[pMedia->Sel].pData, 128);
        auto* history = reinterpret_cast<WCHAR(*)[128]>(ctx.PState()->aszMediaHistory);
        for (int i = 0; i < 8; i++)
          if (lstrcmpW(history[i], szText) == 0) {
            lstrcpynW(history[i], history[0], 128);
            lstrcpynW(history[0], szText, 128);
          }
        CCVUIBase::BWriteSetting(m_pSheetParam->hPrinter, TRUE, u"CVLocalMedia", u"CVMediaTypeHistory",
                                 reinterpret_cast<const BYTE*>(history), 2048, REG_BINARY);
      }
    }
  }
  return result;
}

// ---- owner-drawn controls

BOOL CCVPaperQualityTab::BOnDrawItem(HWND hDlg, CVPAGEPARAMS* pParams, int iId, const DRAWITEMSTRUCT* pDraw) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  BOOL fResult = FALSE;
  if (pDraw != nullptr) {
    switch (iId) {
      case 435: fResult = ctx.BDrawMediaComboItem(nullptr, DMPUB_MEDIATYPE, pDraw, HCtl(435)); break;
      case 439: fResult = ctx.BDrawMediaComboItem(nullptr, DMPUB_FORMNAME, pDraw, HCtl(439)); break;
      case 433: fResult = ctx.BDrawMediaComboItem(nullptr, DMPUB_DEFSOURCE, pDraw, HCtl(433)); break;
      case 427:
        VDrawCoverListItem(u"CVCovers", pDraw, HCtl(427), &ctx);
        fResult = TRUE;
        break;
      case 436:
        if (pDraw->hwndItem == m_PageExceptionsList.HGetWindow()) m_PageExceptionsList.VDrawItem(pDraw);
        break;
      case 1003:
        if (pDraw->hwndItem == m_ConstraintButton.HGetWindow()) m_ConstraintButton.VDrawItem(pDraw);
        break;
      default:
        break;
    }
  }
  // the size text on the dimensions button, whatever was drawn
  if (HWND hwndSize = HCtl(440)) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    HDC hdc = GetDC(hwndSize);
    if (hdc != nullptr) {
      HDC hdcScreen = GetDC(nullptr);
      const int dpi = hdcScreen != nullptr ? GetDeviceCaps(hdcScreen, LOGPIXELSY) : 96;
      if (hdcScreen != nullptr) ReleaseDC(nullptr, hdcScreen);
      LOGFONTW lf{};
      lf.lfHeight = -MulDiv(8, dpi, 72);
      lf.lfWeight = FW_NORMAL;
      lf.lfCharSet = DEFAULT_CHARSET;
      lf.lfOutPrecision = OUT_TT_PRECIS;
      lstrcpynW(lf.lfFaceName, metrics.lfMenuFont.lfFaceName, LF_FACESIZE);
      HFONT hFont = CreateFontIndirectW(&lf);
      HGDIOBJ old = hFont != nullptr ? SelectObject(hdc, hFont) : nullptr;
      SetBkMode(hdc, TRANSPARENT);
      SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
      SetTextAlign(hdc, TA_RIGHT);
      RECT rc{};
      GetClientRect(hwndSize, &rc);
      ExtTextOutW(hdc, rc.right, rc.top, ETO_NUMERICSLOCAL, nullptr, m_szSizeDimensions,
                  (UINT)lstrlenW(m_szSizeDimensions), nullptr);
      if (old != nullptr) SelectObject(hdc, old);
      if (hFont != nullptr) DeleteObject(hFont);
      ReleaseDC(hwndSize, hdc);
    }
  }
  if (iId == 442 || iId == 441) {
    VRedrawSketch(hDlg, pParams, TRUE);
    VRedraw(hDlg, pParams, 889, 0, FALSE);
  }
  if (pDraw != nullptr && GetFocus() == HCtl(440) && (pDraw->itemAction & ODA_FOCUS) && (pDraw->itemState & ODS_FOCUS))
    VDrawFocusFrame();
  return fResult;
}

// ---- the printed-on and document-size labels

void CCVPaperQualityTab::VSetSizeLabels(CVPAGEPARAMS* pParams, BOOL fPrintedOn, BOOL fDocumentSize) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  auto* pInfo = static_cast<CVSHEETINFO*>(pParams->apv[3]);
  CVPAPERTABLE table{pInfo != nullptr ? pInfo->cPapers : 0, pInfo != nullptr ? pInfo->pwPaperIds : nullptr,
                     pInfo != nullptr ? pInfo->pPaperSizes : nullptr};
  const PRIVATEDEVMODE* s = ctx.PState();
  if (fPrintedOn) ctx.VSetPrintedOnText(s, &table, HCtl(889), m_SketchState.nMarginKind);
  if (!fDocumentSize) return;
  // the document's own size only while it is printed on another paper or
  // at a percentage
  if (s->dwFitToOtherSize == 1 || s->sScaling != 100) {
    ShowWindow(HCtl(890), SW_SHOW);
    EnableWindow(HCtl(890), TRUE);
    ctx.BSetDocumentSizeText(s, &table, HCtl(890));
  } else {
    ShowWindow(HCtl(890), SW_HIDE);
    EnableWindow(HCtl(890), FALSE);
  }
}
