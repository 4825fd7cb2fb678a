// The simplified Printing Shortcuts page: its object, the dialog procedure's
// frame, the set-up on WM_INITDIALOG, the property-sheet notifications,
// drawing the list and the page picture, the cursor and help. The commands
// are in suicommands.cpp.
#include <string>

#include "common/cvcommon.h"
#include "common/help.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/device/alertarea.h"
#include "oemui/ui/device/alertwnd.h"
#include "oemui/ui/pages/color/colortab.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/pages/shortcuts/shortcutstabs.h"
#include "oemui/ui/quicksets/quicksetmanager.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/windows.h"

namespace {

// Where WM_MEASUREITEM finds the list's entry height while WM_INITDIALOG
// fills the list (the parameter block is stored only at its end).
constexpr WCHAR kItemHeightProp[] = u"CVShortcutsItemHeight";
// The page's private message: lParam is a command line to start.
constexpr UINT kLaunchMessage = 0x7400;

// Borrowed pointers for the handling of one message: IPageProc keeps a frame on its stack and
// FrameOf fills it, so nothing is released through it.
struct Frame {
  CVPAGEPARAMS* pParams = nullptr;
  CCVPrintingShortcutsSUITab* pPage = nullptr;
  CCVUIContext* pContext = nullptr;
  CCVOemUI* pPlugin = nullptr;
  PRIVATEDEVMODE* pdm = nullptr;  // the sheet's copy of the settings
};

// The page's block and what hangs on it; false (with the thread's error
// set) when any of it is missing.
bool FrameOf(HWND hDlg, Frame* f, bool fNeedSheet = true) {
  // Null until BOnInitDialog has stored the block near its end, so commands and notifications
  // raised while the page is still being filled are refused here.
  f->pParams = reinterpret_cast<CVPAGEPARAMS*>(GetWindowLongPtrW(hDlg, DWLP_USER));
  if (f->pParams != nullptr) {
    f->pPage = static_cast<CCVPrintingShortcutsSUITab*>(f->pParams->apv[CV_SCP_PAGE]);
    f->pContext = CCVShortcutsPageBase::PContext(f->pParams);
    f->pPlugin = CCVShortcutsPageBase::PPlugin(f->pParams);
  }
  if (f->pPage != nullptr) f->pdm = f->pPage->PSavedState();
  // With fNeedSheet false a page without sheet parameters or saved settings still passes; the
  // first four pointers are needed in either case.
  if (f->pParams == nullptr || f->pPage == nullptr || f->pContext == nullptr || f->pPlugin == nullptr ||
      (fNeedSheet && (f->pPage->m_pSheetParam == nullptr || f->pdm == nullptr))) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  return true;
}

// A dialog procedure's return value only says that the message was handled; the answer the sender
// reads has to be left in DWLP_MSGRESULT.
BOOL Reply(HWND hDlg, LONG_PTR lResult) {
  SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, lResult);
  return TRUE;
}

bool PageIsTrue(const std::u16string& s) { return cvxui::SameText(s, u"TRUE"); }

}  // namespace

// ---- the object

CCVPrintingShortcutsSUITab::CCVPrintingShortcutsSUITab() {
  m_fSimplified = TRUE;
  VResetScaleValues();
}

CCVPrintingShortcutsSUITab::~CCVPrintingShortcutsSUITab() {
  // The controls numbered from IDC_FIRST_SUMMARY_CONTROL up to, but not including,
  // m_iLastControlId are destroyed; a number without a window is passed over.
  if (m_hDlg != nullptr)
    for (int id = IDC_FIRST_SUMMARY_CONTROL; id < m_iLastControlId; ++id)
      if (HWND h = GetDlgItem(m_hDlg, id)) DestroyWindow(h);
  m_iNextControlId = m_iLastControlId = IDC_FIRST_SUMMARY_CONTROL;
  for (HBITMAP& h : m_ahBitmaps)
    if (h != nullptr) DeleteObject(h), h = nullptr;
  // The list holds bare pointers, so the bitmaps are deleted while the entries can still be read,
  // before VReset empties it.
  for (int i = 0; i < m_ListBitmaps.ICount(); ++i)
    if (auto h = static_cast<HBITMAP>(m_ListBitmaps.PGetAt(i)); h != nullptr) DeleteObject(h);
  m_ListBitmaps.VReset();
  VFreeShortcutItems();
  VClearCustomShortcut(&m_Record);
  if (m_pAlertWnd != nullptr) {
    m_pAlertWnd->BDestroy();
    delete m_pAlertWnd;
    m_pAlertWnd = nullptr;
  }
  // BGetPaperSizeNames hands this buffer over to the page, which keeps it until a newer list
  // replaces it or the page ends.
  if (m_pPaperNames != nullptr) LocalFree(m_pPaperNames);
  if (m_pszTicketColorMgmt != nullptr) LocalFree(m_pszTicketColorMgmt);
}

void CCVPrintingShortcutsSUITab::VResetScaleValues() {
  for (int& v : m_aiOverride) v = kOverrideNotSet;
}

CCVShortcutsPageHolder::~CCVShortcutsPageHolder() {
  if (m_pAlertWnd != nullptr) {
    m_pAlertWnd->BDestroy();
    delete m_pAlertWnd;
  }
}

// ---- the "Customized Settings" entry

void CCVPrintingShortcutsSUITab::VShowCustomizedEntry(CVPAGEPARAMS* pParams) {
  CCVUIContext* pContext = PContext(pParams);
  // Settings that still follow their shortcut have dwShortcutModified at 0 and leave the list
  // alone, so the call can be made after a refresh without a test by the caller.
  if (pContext == nullptr || m_hwndList == nullptr || pContext->m_UIState.dwShortcutModified == 0) return;
  int i = IFindListEntry(m_szCustomizedText, -1);
  // The entry is added at the top only when the search finds none, so repeated calls do not pile
  // up duplicates.
  if (i < 0) i = IInsertListEntry(0, m_szCustomizedText, nullptr);
  if (i >= 0) SendMessageW(m_hwndList, LB_SETCURSEL, (WPARAM)i, 0);
  // Only the name in the UI state changes; m_szCurrentName keeps the shortcut's name, which later
  // comparisons use.
  lstrcpynW(pContext->m_UIState.szShortcutName, m_szCustomizedText, 256);
  EnableWindow(m_hwndSave, TRUE);
  EnableWindow(m_hwndDelete, FALSE);
}

// ---- the shortcut re-check

void CCVPrintingShortcutsSUITab::VRecheckShortcut(CVPAGEPARAMS* pParams, BOOL fExtraCounts, BOOL fShowSummary) {
  // Compares the settings with the set named by m_szCurrentName and brings the list and the Delete
  // button in line with the answer. m_fDiffers keeps the plain result; the extra entry only sways
  // the branch taken, and only if the caller passes fExtraCounts.
  CCVUIContext* pContext = PContext(pParams);
  CCVOemUI* pPlugin = PPlugin(pParams);
  if (pContext == nullptr || pPlugin == nullptr) return;
  pPlugin->m_QuickSets.m_bSetSelected = TRUE;
  m_fDiffers = pPlugin->m_QuickSets.BShortcutDiffersFromSet(pContext->m_UIState, m_szCurrentName);
  if (m_fDiffers || (fExtraCounts && m_fExtraEntry)) {
    VSyncSelectedShortcut(pParams, TRUE);
    EnableWindow(m_hwndDelete, FALSE);
    return;
  }
  if (fShowSummary && !m_fCustom) VShowSummaryItems(FALSE);
  const int i = IFindListEntry(m_szCurrentName, -1);
  // While dwShortcutModified is set the list is left alone, otherwise the customized entry would
  // lose its selection to the shortcut.
  if (i >= 0 && pContext->m_UIState.dwShortcutModified == 0) SendMessageW(m_hwndList, LB_SETCURSEL, (WPARAM)i, 0);
  VSyncSelectedShortcut(pParams, FALSE);
  VUpdateDeleteButton(pParams, m_szCurrentName);
}

// ---- WM_INITDIALOG

BOOL CCVPrintingShortcutsSUITab::BOnInitDialog(HWND hDlg, CVPAGEPARAMS* pParams) {
  // Order matters throughout: handles and names come first, then the list, then the current name,
  // and only then the layout and the controls of the chosen shortcut.
  CCVUIContext* pContext = PContext(pParams);
  CCVOemUI* pPlugin = PPlugin(pParams);
  if (m_pSheetParam == nullptr || pContext == nullptr || pPlugin == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  CCVUIContext& ctx = *pContext;
  m_fWidebed = ctx.BIsWidebedPrinter();
  // Set before VLoadShortcutList adds entries: 75 pixels for a widebed printer, 52 for others, the
  // same 52 that WM_MEASUREITEM falls back on when the property is absent.
  SetPropW(hDlg, kItemHeightProp, reinterpret_cast<HANDLE>((INT_PTR)(m_fWidebed ? 75 : 52)));
  m_hOptionalModule = pPlugin->m_hResourceModule;
  PRIVATEDEVMODE* pdm = PSavedState();
  if (pdm == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  m_pOEMUIParam = p;
  // Printer name, public settings and handle have to be in place before BOpenPrinterForWrite
  // below, which is given all three.
  if (p != nullptr && p->pPrinterName != nullptr) lstrcpynW(m_szText, p->pPrinterName, 256);
  m_pPublicDM = m_pSheetParam->pPublicDM;
  m_fDialogReady = TRUE;
  m_hPrinter = p != nullptr ? p->hPrinter : m_pSheetParam->hPrinter;
  VCacheControlHandles(hDlg, pParams);
  VSetFeatureKeywords(pParams);
  VSetControlTexts();
  // the paper type's rules run once
  int iMedia = 0;
  if (p != nullptr && CCVCommon::IGetFeatureOptionIndex(p, u"MediaType", &iMedia) == CV_OPT_OK)
    CCVCommon::ISelectOptionIndex(p, u"MediaType", iMedia, kDocMode);
  // custom shortcuts live under the user's key when printer data is read-only
  {
    HANDLE hOpened = nullptr;
    BOOL fOpened = FALSE;
    m_fRestricted = CCVCommon::BOpenPrinterForWrite(m_hPrinter, m_szText, m_pPublicDM, &hOpened, &fOpened);
    // The attempt is made for its answer alone, so a handle it opened is closed at once.
    if (fOpened && hOpened != nullptr) ClosePrinter(hOpened);
  }
  lstrcpynW(m_szCustomizedText, cvxui::LoadText(*this, 6164, u"Customized Settings").c_str(), 256);
  // The flag lives in the context and not in the page, so setting up again with the same context
  // does not append the version twice.
  if (!ctx.m_fCaptionAppended) {
    ctx.BAppendVersionToCaption(hDlg);
    ctx.m_fCaptionAppended = TRUE;
  }
  // First time means that no shortcut name was saved and no setting has been changed; either one
  // makes it FALSE.
  const BOOL fFirstTime = pdm->szShortcutName[0] == 0 && ctx.m_UIState.dwShortcutModified == 0;
  VLoadShortcutList(pParams, fFirstTime);
  if (m_pPaperNames == nullptr) BGetPaperSizeNames();
  const std::u16string prompt = cvxui::LoadText(*this, 3043, u"Type new Quick Set name here");
  const std::u16string defaults = cvxui::LoadText(*this, 3041, u" Default Print Settings");
  lstrcpynW(m_szCurrentName, pdm->szQuickSetName, 256);
  // An empty name, the typing prompt and the default-settings title do not name a shortcut to look
  // up, so all three fall back to the first list entry.
  if (m_szCurrentName[0] == 0 || cvxui::SameText(prompt, m_szCurrentName) ||
      cvxui::SameText(defaults, m_szCurrentName)) {
    SendMessageW(m_hwndList, LB_SETCURSEL, 0, 0);
    lstrcpynW(m_szCurrentName, SListText(0).c_str(), 256);
  }
  if (!BIsPredefinedShortcut(pParams, m_szCurrentName)) {
    m_fCustom = TRUE;
    lstrcpynW(m_szCustomName, m_szCurrentName, 256);
    EnableWindow(m_hwndDelete, TRUE);
  }
  const int iEntry = IFindListEntry(m_szCurrentName, -1);
  if (iEntry >= 0) {
    SendMessageW(m_hwndList, LB_SETCURSEL, (WPARAM)iEntry, 0);
  } else {
    // The name matches no list entry. The first entry takes over, and m_fCustom is worked out
    // again because it was set for the old name.
    SendMessageW(m_hwndList, LB_SETCURSEL, 0, 0);
    lstrcpynW(m_szCurrentName, SListText(0).c_str(), 256);
    m_fCustom = !BIsPredefinedShortcut(pParams, m_szCurrentName);
    if (!m_fCustom) EnableWindow(m_hwndDelete, FALSE);
  }
  // VLayoutList loads the items of the selected shortcut, so the selection must be settled by now.
  VLayoutList(pParams, fFirstTime);
  VShowPreviewOption(pParams);
  VShowShortcut(pPlugin->m_hResourceModule, pParams, fFirstTime);
  VShowCustomizedEntry(pParams);
  VUpdatePrintPreview(pParams);
  VSubclassDocSizeLabel(hDlg);
  CVROLLLIMITTEXTS limits{};
  ctx.BBuildPaperSourceSummary(&pPlugin->m_XmlRules, &limits);
  // From here on FrameOf can find the block, and IPageProc starts to act on commands and
  // notifications.
  SetWindowLongPtrW(hDlg, DWLP_USER, reinterpret_cast<LONG_PTR>(pParams));
  BSetupAlertArea(&m_pAlertWnd, m_hPrinter, hDlg, pPlugin);
  OSVERSIONINFOW version{};
  // The size must be filled in before the call. Major version 6 is Windows Vista, so Windows XP,
  // which reports 5.1, gets the question-mark button in the caption.
  version.dwOSVersionInfoSize = sizeof(version);
  if (GetVersionExW(&version) && version.dwMajorVersion < 6)
    SetWindowLongPtrW(hDlg, GWL_EXSTYLE, GetWindowLongPtrW(hDlg, GWL_EXSTYLE) | WS_EX_CONTEXTHELP);
  // Preview kind 0 depends on the device's web page. Without it the option is set to index 0 and
  // the check box is both hidden and disabled.
  if (ctx.m_iPreviewKind == 0 && !ctx.m_fDeviceWebPageAvailable) {
    if (p != nullptr) CCVCommon::ISelectOptionIndex(p, u"CVEWSPrintPreview", 0, kDocMode);
    ShowWindow(m_hwndShowPreview, SW_HIDE);
    EnableWindow(m_hwndShowPreview, FALSE);
  }
  return TRUE;
}

// ---- PSN_SETACTIVE, PSN_KILLACTIVE, PSN_APPLY

void CCVPrintingShortcutsSUITab::VOnSetActive(HWND hDlg, CVPAGEPARAMS* pParams) {
  // IPageProc calls this only after FrameOf has found the context, plug-in and saved settings
  // present, so they are used without a test.
  CCVUIContext& ctx = *PContext(pParams);
  CCVOemUI* pPlugin = PPlugin(pParams);
  const int iIndex = ctx.IGetPageIndex(PSavedState(), CV_PAGE_SHORTCUTS);
  // The mark only rises: index 3 against a mark of 1 makes it 3, against 5 it changes nothing.
  // LOnApply compares its own index with it.
  if (iIndex > ctx.m_iHighestPageIndex) ctx.m_iHighestPageIndex = iIndex;
  VUpdatePreviewState(pParams);
  ShowWindow(m_hwndPageSize, SW_SHOW);
  EnableWindow(m_hwndPageSize, TRUE);
  const CVSHEETINFO* pInfo = PPapers(pParams);
  const CVPAPERTABLE table{pInfo != nullptr ? pInfo->cPapers : 0, pInfo != nullptr ? pInfo->pwPaperIds : nullptr,
                           pInfo != nullptr ? pInfo->pPaperSizes : nullptr};
  VSetPrintedOnText(&ctx.m_UIState, &table, m_hwndPageSize, m_fMarginMark);
  InvalidateRect(m_hwndPageSize, nullptr, FALSE);
  VSetPaperSizeText(m_hwndPaperSize, pParams);
  // On a widebed printer 50 percent scaling shows the document size, while 100 percent without a
  // fit to another size hides it. Other printers do not show it at any scale.
  const bool fDocSize = ctx.BIsWidebedPrinter() && (ctx.m_UIState.dwFitToOtherSize == 1 || ctx.m_UIState.sScaling != 100);
  ShowWindow(m_hwndDocSize, fDocSize ? SW_SHOW : SW_HIDE);
  EnableWindow(m_hwndDocSize, fDocSize ? TRUE : FALSE);
  if (fDocSize) BSetDocumentSizeText(&ctx.m_UIState, &table, m_hwndDocSize);
  // the preview option
  if (ctx.m_iPreviewKind == 1) {
    if (ctx.BHasCurrentOption(u"CVPrintPreview"))
      SendMessageW(m_hwndShowPreview, BM_SETCHECK, PageIsTrue(ctx.SCurrentOption(u"CVPrintPreview")) ? BST_CHECKED : BST_UNCHECKED,
                   0);
  } else if (ctx.m_iPreviewKind == 0 && ctx.m_fDeviceWebPageAvailable) {
    ctx.VUpdatePreviewCheckbox(m_hwndShowPreview);
    if (ctx.BHasCurrentOption(u"CVEWSPrintPreview"))
      SendMessageW(m_hwndShowPreview, BM_SETCHECK,
                   PageIsTrue(ctx.SCurrentOption(u"CVEWSPrintPreview")) ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  VInvalidatePreview(true);
  if (m_szCurrentName[0] != 0) {
    pPlugin->m_QuickSets.m_bSetSelected = TRUE;
    m_fDiffers = pPlugin->m_QuickSets.BShortcutDiffersFromSet(ctx.m_UIState, m_szCurrentName);
    VShowShortcut(pPlugin->m_hResourceModule, pParams, FALSE);
    if (m_fDiffers || m_fExtraEntry) {
      VShowCurrentSettings(pParams);
      pPlugin->m_QuickSets.m_bSetSelected = TRUE;
      // The comparison is repeated once VShowCurrentSettings has run, and this second answer
      // decides whether Save is offered or Delete is updated.
      if (pPlugin->m_QuickSets.BShortcutDiffersFromSet(ctx.m_UIState, m_szCurrentName)) {
        VSyncSelectedShortcut(pParams, TRUE);
        VEnablePreviewOption(pParams);
        EnableWindow(m_hwndSave, TRUE);
        EnableWindow(m_hwndDelete, FALSE);
      } else {
        VUpdateDeleteButton(pParams, m_szCurrentName);
      }
    } else {
      VShowCurrentSettings(pParams);
      VUpdateDeleteButton(pParams, m_szCurrentName);
      VSyncSelectedShortcut(pParams, FALSE);
      const int i = IFindListEntry(m_szCurrentName, -1);
      if (i >= 0 && ctx.m_UIState.dwShortcutModified == 0) SendMessageW(m_hwndList, LB_SETCURSEL, (WPARAM)i, 0);
    }
  }
  // a change made on another page: the settings follow no shortcut now
  VShowCustomizedEntry(pParams);
  int iStapling = 0;
  // Cleared first, so a shortcut without a stapling item keeps no handle from an earlier one and
  // the macro is skipped.
  m_hwndStapling = nullptr;
  if (BFindItemIndex(m_szStaplingKey, &iStapling) && m_ppItems[iStapling] != nullptr)
    m_hwndStapling = GetDlgItem(hDlg, m_ppItems[iStapling]->iControlId);
  if (m_hwndStapling != nullptr) VRunStaplingMacro(m_hwndStapling, pParams);
  VSetPaperSizeText(m_hwndPaperSize, pParams);
}

LRESULT CCVPrintingShortcutsSUITab::LOnApply(CVPAGEPARAMS* pParams) {
  CCVUIContext& ctx = *PContext(pParams);
  CCVOemUI* pPlugin = PPlugin(pParams);
  CCVQuickSetManager& qs = pPlugin->m_QuickSets;
  // the shortcut shown is the set the settings are kept under (while they
  // still follow it)
  qs.m_bSetSelected = TRUE;
  lstrcpynW(qs.m_szCurrentName, m_szCurrentName, CV_QS_NAME_CCH);
  // Constrained selections are settled before LReportSheetResult, so that the result is reported
  // on resolved settings.
  ctx.VResolveConstrainedSelections();
  ctx.IRenotifyConstrainedSelections();
  const int iIndex = ctx.IGetPageIndex(PSavedState(), CV_PAGE_SHORTCUTS);
  // The synchronisation here and the export below run only when this page has the highest index
  // activated so far, and the export has to wait until the result is reported.
  if (iIndex == ctx.m_iHighestPageIndex) pPlugin->VSyncAfterPageChange();
  qs.m_bSheetChanged = FALSE;
  OPTITEM* pForm = nullptr;
  if (ctx.m_pOEMUIParam != nullptr) CCVCommon::IFindOptItemByDMPubID(ctx.m_pOEMUIParam, DMPUB_FORMNAME, -1, &pForm);
  const LRESULT result = LReportSheetResult(iIndex, pForm);
  if (iIndex == ctx.m_iHighestPageIndex) pPlugin->VExportPreConfiguration(u"Printing/");
  // Written from here only if the media type uses the tree-view popup and the Paper/Quality page
  // has no object or no window. The whole history array is stored as one binary value.
  if (ctx.BIsMediaTypeTreeviewPopup() &&
      (pPlugin->m_pPaperQualityTab == nullptr || pPlugin->m_pPaperQualityTab->m_hDlg == nullptr))
    BWriteSetting(m_hPrinter, TRUE, u"CVLocalMedia", u"CVMediaTypeHistory",
                  reinterpret_cast<const BYTE*>(ctx.m_UIState.aszMediaHistory), sizeof(ctx.m_UIState.aszMediaHistory),
                  REG_BINARY);
  return result;
}

// ---- drawing, cursor, help

void CCVShortcutsPageBase::VInvalidatePreview(bool fErase) {
  if (m_hDlg == nullptr) return;
  for (HWND h : {m_hwndPreviewPort, m_hwndPreviewLand})
    if (h != nullptr) InvalidateRect(h, nullptr, fErase ? TRUE : FALSE);
}

BOOL CCVPrintingShortcutsSUITab::BOnDrawItem(HWND hDlg, CVPAGEPARAMS* pParams, int iId, const DRAWITEMSTRUCT* pDraw) {
  if (pDraw == nullptr) return TRUE;
  // Eight consecutive holders carry the items' pictures; the first item whose holder matches is
  // drawn and ends the search.
  if (iId >= IDC_DC_CTL_HOLDER1 && iId < IDC_DC_CTL_HOLDER1 + 8) {
    for (int i = 0; i < m_cItems; ++i) {
      const CCVDocFeatureItem* pItem = m_ppItems[i];
      if (pItem == nullptr || pItem->iHolderId != iId) continue;
      int iBitmap = pItem->iSelected >= 0 && pItem->iSelected < pItem->cOptions && pItem->ppiBitmapIds != nullptr &&
                            pItem->ppiBitmapIds[pItem->iSelected] != nullptr
                        ? *pItem->ppiBitmapIds[pItem->iSelected]
                        : 0;
      if (lstrcmpW(pItem->szKeyword, m_szPaperSizeKey) == 0) {
        const bool fLandscape = PContext(pParams)->m_UIState.sOrientation == DMORIENT_LANDSCAPE;
        // Pictures 158 and 159 are a portrait and landscape pair: 158 with landscape settings
        // becomes 159, and 159 with other settings becomes 158.
        if (iBitmap == 158 && fLandscape) iBitmap = 159;
        else if (iBitmap == 159 && !fLandscape) iBitmap = 158;
      }
      if (iBitmap != 0) VDrawIconBitmap(hDlg, PPlugin(pParams)->m_hResourceModule, (UINT)iBitmap, iId);
      break;
    }
  }
  if (pDraw->CtlType == ODT_LISTBOX) VDrawShortcutItem(pDraw, m_hwndList, PContext(pParams));
  // The page picture itself is drawn by VPaintPageSketch in WM_PAINT, so a draw request for either
  // preview button only marks its area for repainting.
  if (iId == IDC_BTN_PREVIEW_LAND || iId == IDC_BTN_PREVIEW_PORT) {
    RECT rc{};
    if (CCVPageSketch* pSketch = PSketch(pParams))
      if (pSketch->VGetInvalidateRect(hDlg, IDC_BTN_PREVIEW_PORT, IDC_BTN_PREVIEW_LAND, &rc)) InvalidateRect(hDlg, &rc, TRUE);
  }
  return TRUE;
}

void CCVPrintingShortcutsSUITab::VOnHelp(HWND hDlg, CVPAGEPARAMS* pParams, HWND hwndControl) {
  if (hwndControl == nullptr || hwndControl == hDlg || !IsWindowVisible(hwndControl)) return;
  int table[51][2] = {};
  // Rows that VBuildHelpIdTable does not fill stay at -1. The 51 here must match the count given
  // to BShowControlHelp.
  for (auto& row : table) row[0] = row[1] = -1;
  VBuildHelpIdTable(table, pParams);
  const PRIVATEDEVMODE* pdm = PSavedState();
  if (pdm != nullptr) BShowControlHelp(hwndControl, table, 51, pdm->szHelpPath, hDlg);
}

INT_PTR CALLBACK CCVPrintingShortcutsSUITab::IPageProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // The first three messages are answered without FrameOf, because the block need not be stored
  // yet when they arrive.
  if (uMsg == WM_INITDIALOG) {
    CVPAGEPARAMS* pParams = PPageParamsOf(hDlg, uMsg, lParam);
    auto* pPage = pParams != nullptr ? static_cast<CCVPrintingShortcutsSUITab*>(pParams->apv[CV_SCP_PAGE]) : nullptr;
    if (pPage == nullptr) {
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
    }
    return pPage->BOnInitDialog(hDlg, pParams);
  }
  if (uMsg == WM_MEASUREITEM) {
    auto* pMeasure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
    if (pMeasure != nullptr && pMeasure->CtlType == ODT_LISTBOX) {
      const INT_PTR h = reinterpret_cast<INT_PTR>(GetPropW(hDlg, kItemHeightProp));
      pMeasure->itemHeight = h > 0 ? (UINT)h : 52;
    }
    return FALSE;
  }
  if (uMsg == WM_SETCURSOR) {
    POINT pt{};
    GetCursorPos(&pt);
    bool fHand = false;
    for (int id : {IDC_BTN_PREVIEW_LAND, IDC_BTN_PREVIEW_PORT, IDC_PREVIEW_DIMENSIONS_SUI}) {
      RECT rc{};
      // GetCursorPos and GetWindowRect both work in screen coordinates, so the point needs no
      // mapping.
      if (HWND h = GetDlgItem(hDlg, id); h != nullptr && GetWindowRect(h, &rc) && PtInRect(&rc, pt)) fHand = true;
    }
    SetCursor(LoadCursorW(nullptr, fHand ? IDC_HAND : IDC_ARROW));
    // TRUE as the message result keeps Windows from setting its own cursor over this one.
    return Reply(hDlg, TRUE);
  }
  Frame f;
  switch (uMsg) {
    case WM_NOTIFY: {
      const auto* pHdr = reinterpret_cast<const NMHDR*>(lParam);
      if (pHdr == nullptr || !FrameOf(hDlg, &f)) return FALSE;
      switch (pHdr->code) {
        case PSN_SETACTIVE:
          f.pPage->VOnSetActive(hDlg, f.pParams);
          return Reply(hDlg, 0);
        case PSN_KILLACTIVE:
          f.pContext->m_UIState.lStartPage = kTitleId;
          f.pPage->VSavePageState(f.pParams);
          // A baseline is taken only from settings that still follow their shortcut, and only
          // after the page has been saved into them.
          if (f.pContext->m_UIState.dwShortcutModified == 0) f.pPlugin->m_QuickSets.VCaptureBaseline(&f.pContext->m_UIState);
          return Reply(hDlg, FALSE);
        case PSN_APPLY:
          return Reply(hDlg, f.pPage->LOnApply(f.pParams));
        case PSN_RESET:
          SendMessageW(GetParent(hDlg), PSM_UNCHANGED, (WPARAM)hDlg, 0);
          return Reply(hDlg, 0);
        default:
          return FALSE;
      }
    }
    case WM_COMMAND:
      if (!FrameOf(hDlg, &f)) return FALSE;
      f.pPage->VOnCommand(hDlg, f.pParams, LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_HSCROLL:
      if (!FrameOf(hDlg, &f)) return FALSE;
      f.pPage->VOnQualitySlider(hDlg, f.pParams, reinterpret_cast<HWND>(lParam));
      return FALSE;
    case WM_DRAWITEM:
      if (!FrameOf(hDlg, &f)) return FALSE;
      return f.pPage->BOnDrawItem(hDlg, f.pParams, (int)wParam, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    case WM_PAINT: {
      if (!FrameOf(hDlg, &f)) return FALSE;
      VPaintPageLogo(hDlg, f.pPlugin->m_hResourceModule, IDC_CVLOGO_HOLDER);
      // the colour output chosen here: pure black and white as the Color
      // page keeps it
      if (CCVPageSketch* pSketch = PSketch(f.pParams); pSketch != nullptr && f.pPlugin->m_pColorTab != nullptr)
        pSketch->VSetPureBlack(f.pPlugin->m_pColorTab->m_fPureBlack);
      // The picture is painted after the pure-black flag is passed on; without a Color page the
      // sketch keeps the value it had.
      VPaintPageSketch(PSketch(f.pParams), *f.pPage, f.pParams, f.pPage->m_SketchState);
      return FALSE;
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
      if (!FrameOf(hDlg, &f)) return FALSE;
      f.pPage->VOnHelp(hDlg, f.pParams, HGetHelpTarget(hDlg, uMsg, wParam, lParam));
      return FALSE;
    case kLaunchMessage:
      // Starting a program needs no saved settings, so the sheet is not asked for. The text behind
      // lParam must stay valid until this message is handled.
      if (!FrameOf(hDlg, &f, false)) return FALSE;
      if (lParam != 0) BLaunchProgram(reinterpret_cast<LPCWSTR>(lParam));
      return FALSE;
    default:
      return FALSE;
  }
}
