// The plain Printing Shortcuts page, for printers without the simplified
// printing preferences: the helper document's shortcuts in a drop-down
// under "What do you want to do?", the picture of the one chosen beside
// it, its summary controls below and the page picture. There are no custom
// shortcuts, no preview option, no quality slider and no alert area. While
// the settings follow no shortcut (a change made on another page) the page
// shows "Custom Print Settings" and a notice in place of the summary.
#include <string>

#include "common/cvcommon.h"
#include "common/help.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/pages/layout/finishingtab.h"
#include "oemui/ui/pages/shortcuts/shortcutstabs.h"
#include "oemui/ui/quicksets/quicksetmanager.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/windows.h"

namespace {

constexpr int kPlainHelpTopic = 15243;
constexpr int kShortcutSlots = 15;

// The page's block and what hangs on it; null (with the thread's error
// set) when any of it is missing.
CCVPrintingShortcutsTab* PlainPageOf(HWND hDlg, CVPAGEPARAMS** ppParams) {
  // BOnInitDialog stores the block here. A message that finds nothing stored is refused.
  auto* pParams = reinterpret_cast<CVPAGEPARAMS*>(GetWindowLongPtrW(hDlg, DWLP_USER));
  auto* pPage = pParams != nullptr ? static_cast<CCVPrintingShortcutsTab*>(pParams->apv[CV_SCP_PAGE]) : nullptr;
  if (pPage == nullptr || CCVShortcutsPageBase::PContext(pParams) == nullptr ||
      CCVShortcutsPageBase::PPlugin(pParams) == nullptr || pPage->m_pSheetParam == nullptr ||
      pPage->PSavedState() == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  *ppParams = pParams;
  // Context, plug-in, sheet parameter and saved state are known to exist from here on, which is
  // why the handlers called by IPageProc use them without further tests.
  return pPage;
}

// In a dialog procedure TRUE only says that the message was handled; the answer to a notification
// has to be stored in DWLP_MSGRESULT. An answer of 0 is therefore also returned with TRUE.
BOOL PlainReply(HWND hDlg, LONG_PTR lResult) {
  SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, lResult);
  return TRUE;
}

}  // namespace

// ---- the object

CCVPrintingShortcutsTab::CCVPrintingShortcutsTab() = default;

CCVPrintingShortcutsTab::~CCVPrintingShortcutsTab() {
  // The summary controls are created while the page runs and have consecutive ids up to
  // m_iNextControlId, so the range finds them. An id with no window is skipped.
  if (m_hDlg != nullptr)
    for (int id = IDC_FIRST_SUMMARY_CONTROL; id < m_iNextControlId; ++id)
      if (HWND h = GetDlgItem(m_hDlg, id)) DestroyWindow(h);
  m_iNextControlId = m_iLastControlId = IDC_FIRST_SUMMARY_CONTROL;
  VFreeShortcutItems();
}

void CCVPrintingShortcutsTab::VInitShortcuts(CCVPrintingShortcutsTab* pPage, CVPAGEPARAMS* pParams) {
  if (pPage != nullptr) pPage->VInitShortcutsCheck(pParams);
}

// ---- texts, controls, the list

void CCVPrintingShortcutsTab::VCacheControlHandles(HWND hDlg, CVPAGEPARAMS* pParams) {
  // The other methods return early or skip controls while these handles are null, so this has to
  // run before texts are set or the list is filled.
  m_hDlg = hDlg;
  auto ctl = [hDlg](int id) { return GetDlgItem(hDlg, id); };
  m_hwndHelp = ctl(IDC_BTN_HELP);
  m_hwndPreviewPort = ctl(IDC_BTN_PREVIEW_PORT);
  m_hwndPreviewLand = ctl(IDC_BTN_PREVIEW_LAND);
  // This is a combo box, whereas the simplified page keeps a list box in the same member. The base
  // class chooses the messages to send by m_fSimplified.
  m_hwndList = ctl(IDC_CBO_DOCTYPE_SETTING);
  m_hwndScaling = ctl(IDC_TXT_FC_SCALING);
  m_hwndCopies = ctl(IDC_TXT_FC_COPIES);
  m_hwndScalingSpin = ctl(IDC_SPIN_FC_SCALING);
  m_hwndCopiesSpin = ctl(IDC_SPIN_FC_COPIES);
  m_hwndScalingLabel = ctl(IDC_STA_FC_SCALING);
  m_hwndCopiesLabel = ctl(IDC_STA_FC_COPIES);
  m_hwndPageSize = ctl(IDC_PREVIEW_DIMENSIONS);
  (void)pParams;
}

void CCVPrintingShortcutsTab::VSetControlTexts() {
  // Each row has the control, the id of its text and the English text passed along with it. A
  // control the dialog lacks has a null handle and is left out by the loop.
  const struct {
    HWND hwnd;
    UINT uId;
    LPCWSTR pszEnglish;
  } texts[] = {
      {m_hDlg, 4255, u"Printing Shortcuts"},
      {m_hwndHelp, 797, u"&Help"},
      {m_hwndPreviewPort, 3072, u"Portrait"},
      {m_hwndPreviewLand, 3073, u"Landscape"},
      {GetDlgItem(m_hDlg, IDC_GB_WHAT_TO_DO), 4256, u"&What do you want to do?"},
      {GetDlgItem(m_hDlg, IDC_BTN_PRINTING_HELP), 4219, u"Pri&nting Help"},
      {GetDlgItem(m_hDlg, IDC_NOTICE1), 4282, u"One or more custom settings have been selected from the other tabs."},
      {GetDlgItem(m_hDlg, IDC_NOTICE2), 4460, u"To view the current settings, click on the other tabs."},
      {GetDlgItem(m_hDlg, IDC_NOTICE3), 4461,
       u"To reset the settings, re-select the type of printing you want to do from the \"What do you want to do?\" "
       u"menu, above."},
  };
  for (const auto& t : texts)
    if (t.hwnd != nullptr) VSetWindowTextFromId(t.uId, t.hwnd, t.pszEnglish);
}

// Refills the drop-down in document order of the nodes. With fSelectFirst, or when the saved name
// isn't found, entry 0 is selected.
void CCVPrintingShortcutsTab::VFillShortcutList(CVPAGEPARAMS* pParams, BOOL fSelectFirst) {
  CCVOemUI* pPlugin = pParams != nullptr ? PPlugin(pParams) : nullptr;
  if (pPlugin == nullptr || m_hwndList == nullptr || !pPlugin->m_XmlRules.BIsLoaded() ||
      pPlugin->m_XmlRules.PDocSettingsList() == nullptr)
    return;
  CCVXmlRules& rules = pPlugin->m_XmlRules;
  const PRIVATEDEVMODE* pdm = PSavedState();
  // The old entries have to go first, or a second call would list the shortcuts twice.
  SendMessageW(m_hwndList, CB_RESETCONTENT, 0, 0);
  IXMLDOMNodeList* pList = rules.PDocSettingsList();
  pList->reset();
  IXMLDOMNode* pNode = nullptr;
  int iSelect = 0;
  while (pList->nextNode(&pNode) == S_OK && pNode != nullptr) {
    WCHAR szName[256] = {};
    // A node without a display name can't be chosen or found again by name, so it gets no entry.
    if (rules.BGetNodeDisplayName(pNode, szName) && szName[0] != 0) {
      const LRESULT i = SendMessageW(m_hwndList, CB_ADDSTRING, 0, (LPARAM)szName);
      if (!fSelectFirst && i >= 0 && pdm != nullptr && lstrcmpiW(szName, pdm->szShortcutName) == 0) iSelect = (int)i;
    }
    pNode->Release();
    pNode = nullptr;
  }
  // A selection set by message sends no CBN_SELCHANGE, so filling the list doesn't apply a
  // shortcut.
  SendMessageW(m_hwndList, CB_SETCURSEL, (WPARAM)iSelect, 0);
}

// Brings the fixed controls in line with the page's flags and the context. VShowShortcutControls
// and the notice change those flags, so this has to be called after them.
void CCVPrintingShortcutsTab::VEnableControls(CVPAGEPARAMS* pParams) {
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  if (pContext == nullptr || m_hDlg == nullptr) return;
  VShowEnabled(GetDlgItem(m_hDlg, IDC_BTN_PRINTING_HELP), m_fPrintingHelp != FALSE);
  for (HWND h : {m_hwndScaling, m_hwndScalingLabel, m_hwndScalingSpin, GetDlgItem(m_hDlg, IDC_DC_SCALING_HOLDER)})
    VShowEnabled(h, m_fScalingShown != FALSE);
  for (HWND h : {m_hwndCopies, m_hwndCopiesLabel, m_hwndCopiesSpin, GetDlgItem(m_hDlg, IDC_DC_COPY_HOLDER)})
    VShowEnabled(h, m_fCopiesShown != FALSE);
  // The three notice lines follow the flag in the working settings, so they disappear again as
  // soon as a shortcut is picked.
  const bool fNotice = pContext->m_UIState.dwShortcutModified != 0;
  for (int id : {IDC_NOTICE1, IDC_NOTICE2, IDC_NOTICE3}) VShowEnabled(GetDlgItem(m_hDlg, id), fNotice);
  VShowEnabled(m_hwndPageSize, pContext->BIsWidebedPrinter() != FALSE);
}

// ---- showing a shortcut

void CCVPrintingShortcutsTab::VShowShortcutControls(HINSTANCE hModule, CVPAGEPARAMS* pParams, BOOL fApply) {
  // Loads the selected shortcut and lays out its controls. With fApply the shortcut has just been
  // applied and its own choices are shown; without it the current settings are first checked for
  // having left the shortcut.
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  OEMCUIPPARAM* p = PParam(pParams);
  if (pContext == nullptr || p == nullptr || m_hDlg == nullptr) return;
  // Cleared before the early return below, so a shortcut that can't be loaded leaves the scaling
  // and copies fields off.
  m_fScalingShown = m_fCopiesShown = FALSE;
  IXMLDOMNode* pNode = nullptr;
  // The order matters: the first call frees the old items and sets the base name, the second fills
  // the new ones.
  if (!BGetSelectedShortcut(pParams, &pNode) || !BLoadShortcutItems(pNode, pParams)) {
    // The node may have been found although its items couldn't be loaded, and its reference still
    // has to be given back.
    if (pNode != nullptr) pNode->Release();
    return;
  }
  for (int i = 0; i < kShortcutSlots && i < 10; ++i) {
    VShowEnabled(GetDlgItem(m_hDlg, IDC_DC_BMP_HOLDER_FIRST + i), true);
    ShowWindow(GetDlgItem(m_hDlg, IDC_DC_CTL_HOLDER1 + i), SW_HIDE);
  }
  for (int id : {IDC_DC_SCALING_HOLDER, IDC_DC_COPY_HOLDER}) ShowWindow(GetDlgItem(m_hDlg, id), SW_SHOW);
  const HFONT hFont = reinterpret_cast<HFONT>(SendMessageW(m_hDlg, WM_GETFONT, 0, 0));
  // A shortcut just picked keeps the selections that were loaded with it, so this step is left out
  // for fApply.
  if (!fApply) VRestoreItemSelections(pParams);
  // The old controls must be gone before the counter is reset, or new ones would share their ids
  // and GetDlgItem could return the wrong window.
  for (int id = IDC_FIRST_SUMMARY_CONTROL; id < m_iNextControlId; ++id)
    if (HWND h = GetDlgItem(m_hDlg, id)) DestroyWindow(h);
  m_iNextControlId = IDC_FIRST_SUMMARY_CONTROL;
  VSetInsertAfterControl(IDC_CBO_DOCTYPE_SETTING);
  PRIVATEDEVMODE& ui = pContext->m_UIState;
  // the settings no longer follow the shortcut: a paper or an orientation
  // other than its own
  if (!fApply) {
    // The flag in the condition ends the loop at the first difference, and skips it altogether
    // when the settings were already marked as changed.
    for (int i = 0; i < m_cItems && ui.dwShortcutModified == 0; ++i) {
      const CCVDocFeatureItem* pItem = m_ppItems[i];
      if (pItem == nullptr || pItem->iSelected < 0 || pItem->iSelected >= pItem->cOptions ||
          pItem->ppszOptions == nullptr || pItem->ppszOptions[pItem->iSelected] == nullptr)
        continue;
      LPCWSTR pszOption = pItem->ppszOptions[pItem->iSelected];
      if (lstrcmpW(pItem->szKeyword, u"PaperSize") == 0) {
        LPWSTR pszName = nullptr, pszCurrent = nullptr;
        // The shortcut's paper is a keyword while the sheet reports the current one by its display
        // name, so the keyword is translated before comparing. If either name can't be had, the
        // paper doesn't count as changed.
        if (IGetOptionDisplayNameEx(p, u"PaperSize", pszOption, &pszName) == CV_OPT_OK && pszName != nullptr &&
            CCVCommon::IGetItemSelectionNameByDMPubID(p, DMPUB_FORMNAME, &pszCurrent) == CV_OPT_OK &&
            pszCurrent != nullptr && lstrcmpiW(pszName, pszCurrent) != 0)
          ui.dwShortcutModified = 1;
        if (pszName != nullptr) LocalFree(pszName);
        if (pszCurrent != nullptr) LocalFree(pszCurrent);
      } else if (lstrcmpW(pItem->szKeyword, u"Orientation") == 0) {
        // An option other than PORTRAIT is taken as landscape. PORTRAIT with the settings at
        // DMORIENT_LANDSCAPE marks the shortcut as changed.
        const bool fPortrait = lstrcmpiW(pszOption, u"PORTRAIT") == 0;
        if ((fPortrait && ui.sOrientation == DMORIENT_LANDSCAPE) || (!fPortrait && ui.sOrientation == DMORIENT_PORTRAIT))
          ui.dwShortcutModified = 1;
      }
    }
  }
  // With the flag set no controls are made here. BOnInitDialog tests the flag after this call and
  // shows the notice.
  if (ui.dwShortcutModified == 0) {
    VLayoutSummaryItems(hModule, hFont, pParams, fApply);
    // Hides the picture holders that have no item: with six items, holders 6 to 9.
    for (int i = m_cItems; i < 10; ++i) ShowWindow(GetDlgItem(m_hDlg, IDC_DC_BMP_HOLDER_FIRST + i), SW_HIDE);
  }
  pNode->Release();
}

// Applies the quick set named by m_szBaseName, so BGetSelectedShortcut must have set that name
// before.
void CCVPrintingShortcutsTab::VApplySelectedSet(HWND, CVPAGEPARAMS* pParams) {
  CCVOemUI* pPlugin = pParams != nullptr ? PPlugin(pParams) : nullptr;
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  OEMCUIPPARAM* p = PParam(pParams);
  if (pPlugin == nullptr || pContext == nullptr || p == nullptr) return;
  pPlugin->m_QuickSets.VApplySelectedSUI(m_szBaseName, pPlugin);
  pPlugin->m_XmlRules.BRunFeatureMacros(u"MediaType", nullptr, p);
  // The set is applied once more after the MediaType macros, so that its values are the last ones
  // written.
  pPlugin->m_QuickSets.VApplySelectedSUI(m_szBaseName, pPlugin);
  // The other pages are reached through the plug-in, and a page that doesn't exist has a null
  // pointer there.
  if (pPlugin->m_pPaperQualityTab != nullptr)
    pPlugin->m_pPaperQualityTab->VResetCoverFeederOptions(&pPlugin->m_pPaperQualityTab->m_Params);
  if (CCVFinishingTab* pFinishing = pPlugin->m_pFinishingTab) {
    // The finishing page has to be updated first, because the state of its tile button is then
    // taken from the pages-per-sheet control.
    pFinishing->VUpdateAll(&pFinishing->m_Params);
    if (pFinishing->m_c.hPagesPerSheet != nullptr && pFinishing->m_hTileButton != nullptr)
      EnableWindow(pFinishing->m_hTileButton, pFinishing->BSetPosterSelection(pContext, pFinishing->m_c.hPagesPerSheet));
  }
  // the margins follow the shortcut's own choice
  pContext->m_fMinimizeMarginsChanged = FALSE;
  pContext->m_fMinimizeMargins = FALSE;
  // The item's selection becomes the new starting point: 1 is saved and switches the option on.
  // Without the item it stays off, as set just above.
  if (OPTITEM* pMargins = pContext->PFindItem(u"CVMinimizeMargins")) {
    pContext->m_iMinimizeMarginsSaved = (int)pMargins->Sel;
    pContext->m_fMinimizeMargins = pMargins->Sel != 0;
  }
}

// ---- the notice

void CCVPrintingShortcutsTab::VShowCustomSettingsNotice(CVPAGEPARAMS* pParams) {
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  // Does nothing while the settings still follow a shortcut, so it can be called without testing
  // the flag first.
  if (pContext == nullptr || m_hDlg == nullptr || pContext->m_UIState.dwShortcutModified == 0) return;
  for (int i = 0; i < 10; ++i) {
    ShowWindow(GetDlgItem(m_hDlg, IDC_DC_CTL_HOLDER1 + i), SW_HIDE);
    ShowWindow(GetDlgItem(m_hDlg, IDC_DC_BMP_HOLDER_FIRST + i), SW_HIDE);
  }
  // VEnableControls reads both flags, so they have to be cleared before it is called to hide the
  // number fields.
  m_fScalingShown = m_fCopiesShown = FALSE;
  VEnableControls(pParams);
  // The text goes into the drop-down's field only; there is no entry of that name in the list.
  SetWindowTextW(m_hwndList, m_szCustomSettingsText);
  // The controls of the shortcut shown before are removed by id range, and the counter is then
  // reset for the next layout.
  for (int id = IDC_FIRST_SUMMARY_CONTROL; id < m_iNextControlId; ++id)
    if (HWND h = GetDlgItem(m_hDlg, id)) DestroyWindow(h);
  m_iNextControlId = IDC_FIRST_SUMMARY_CONTROL;
  // Freeing sets m_iBitmapId to 0, so the picture for custom settings has to be assigned after it.
  VFreeShortcutItems();
  lstrcpynW(m_szCurrentName, m_szCustomSettingsText, 256);
  m_iBitmapId = kCustomSettingsBitmap;
}

// ---- WM_INITDIALOG and the notifications

BOOL CCVPrintingShortcutsTab::BOnInitDialog(HWND hDlg, CVPAGEPARAMS* pParams) {
  CCVUIContext* pContext = PContext(pParams);
  CCVOemUI* pPlugin = PPlugin(pParams);
  PRIVATEDEVMODE* pdm = PSavedState();
  // The later handlers rely on these four, so the page isn't set up without them.
  if (m_pSheetParam == nullptr || pContext == nullptr || pPlugin == nullptr || pdm == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  CCVUIContext& ctx = *pContext;
  m_hOptionalModule = pPlugin->m_hResourceModule;
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  m_pOEMUIParam = p;
  if (p != nullptr && p->pPrinterName != nullptr) lstrcpynW(m_szText, p->pPrinterName, 256);
  m_pPublicDM = m_pSheetParam->pPublicDM;
  m_fDialogReady = TRUE;
  // The handles are needed by the text, list and display steps that follow.
  VCacheControlHandles(hDlg, pParams);
  VSetFeatureKeywords(pParams);
  VSetControlTexts();
  m_fPrintingHelp = p != nullptr && BIsPrintingHelpAvailable(p, CV_PAGE_SHORTCUTS);
  // Loaded before the list is shown, as the notice and the shortcut name in the settings both use
  // this text.
  lstrcpynW(m_szCustomSettingsText, cvxui::LoadText(*this, 4265, u"Custom Print Settings").c_str(), 256);
  // The flag is in the context, not in the page, so the version is added to the caption once even
  // though other pages can reach the same context.
  if (!ctx.m_fCaptionAppended) {
    ctx.BAppendVersionToCaption(hDlg);
    ctx.m_fCaptionAppended = TRUE;
  }
  // No saved name and no change means that no shortcut has been used yet. The first entry is then
  // selected and shown as if just picked, without comparing it with the settings.
  const BOOL fFirstTime = pdm->szShortcutName[0] == 0 && ctx.m_UIState.dwShortcutModified == 0;
  VFillShortcutList(pParams, fFirstTime);
  lstrcpynW(m_szCurrentName, pdm->szShortcutName, 256);
  // Changed settings go straight to the notice. Otherwise the shortcut is shown first, and that
  // step may itself find a difference, which is why the flag is tested a second time below.
  if (ctx.m_UIState.dwShortcutModified != 0) {
    lstrcpynW(ctx.m_UIState.szShortcutName, m_szCustomSettingsText, 256);
    VShowCustomSettingsNotice(pParams);
  } else {
    VShowShortcutControls(pPlugin->m_hResourceModule, pParams, fFirstTime);
    // the shortcut's check found settings of another shortcut's
    if (ctx.m_UIState.dwShortcutModified != 0) {
      lstrcpynW(ctx.m_UIState.szShortcutName, m_szCustomSettingsText, 256);
      VShowCustomSettingsNotice(pParams);
    } else {
      // The list lookup has set m_szBaseName to the entry actually selected, which may differ from
      // the saved name copied earlier.
      lstrcpynW(m_szCurrentName, m_szBaseName, 256);
    }
  }
  // Comes after both branches, since each of them can change the flags this reads.
  VEnableControls(pParams);
  VSubclassDimensionsLabel(hDlg);
  CVROLLLIMITTEXTS limits{};
  ctx.BBuildPaperSourceSummary(&pPlugin->m_XmlRules, &limits);
  // PlainPageOf reads this pointer for the messages that follow.
  SetWindowLongPtrW(hDlg, DWLP_USER, reinterpret_cast<LONG_PTR>(pParams));
  return TRUE;
}

void CCVPrintingShortcutsTab::VOnSetActive(CVPAGEPARAMS* pParams) {
  CCVUIContext& ctx = *PContext(pParams);
  const int iIndex = ctx.IGetPageIndex(PSavedState(), CV_PAGE_SHORTCUTS);
  // Keeps the highest index among the pages shown so far. LOnApply compares with it, so that the
  // work for the whole sheet is done by one page.
  if (iIndex > ctx.m_iHighestPageIndex) ctx.m_iHighestPageIndex = iIndex;
  // The sheet may have changed on another page, so the preview state and the paper size text are
  // refreshed on each activation. Other printers don't show that text.
  if (ctx.BIsWidebedPrinter()) {
    VUpdatePreviewState(pParams);
    const CVPAPERTABLE table = PaperTable(pParams);
    VSetPrintedOnText(&ctx.m_UIState, &table, m_hwndPageSize, m_fMarginMark);
  }
  VInvalidatePreview(false);
  // A change made on another page is noticed here, when this page becomes active again.
  if (ctx.m_UIState.dwShortcutModified != 0) {
    lstrcpynW(ctx.m_UIState.szShortcutName, m_szCustomSettingsText, 256);
    VShowCustomSettingsNotice(pParams);
  }
}

LRESULT CCVPrintingShortcutsTab::LOnApply(CVPAGEPARAMS* pParams) {
  CCVUIContext& ctx = *PContext(pParams);
  CCVOemUI* pPlugin = PPlugin(pParams);
  // Conflicting selections are settled before the settings are synchronized and the result is
  // reported.
  ctx.VResolveConstrainedSelections();
  ctx.IRenotifyConstrainedSelections();
  const int iIndex = ctx.IGetPageIndex(PSavedState(), CV_PAGE_SHORTCUTS);
  // With pages 0 and 3 visited, the highest index is 3: page 0 only reports its result, and page 3
  // also synchronizes and exports.
  if (iIndex == ctx.m_iHighestPageIndex) pPlugin->VSyncAfterPageChange();
  pPlugin->m_QuickSets.m_bSheetChanged = FALSE;
  const LRESULT result = LReportSheetResult(iIndex);
  // The export comes after the result has been reported, and again only on the page with the
  // highest index.
  if (iIndex == ctx.m_iHighestPageIndex) pPlugin->VExportPreConfiguration(u"Printing/");
  return result;
}

// ---- the commands

void CCVPrintingShortcutsTab::VOnShortcutPicked(HWND hDlg, CVPAGEPARAMS* pParams) {
  CCVUIContext& ctx = *PContext(pParams);
  CCVOemUI* pPlugin = PPlugin(pParams);
  InvalidateRect(GetDlgItem(hDlg, IDC_DOCTYPE_HOLDER), nullptr, TRUE);
  // This has to be cleared before the controls are shown, since VShowShortcutControls creates none
  // while the flag is set.
  ctx.m_UIState.dwShortcutModified = 0;
  // the items of the chosen shortcut, its quick set applied, then shown
  IXMLDOMNode* pNode = nullptr;
  // Called for what it does to the page: it sets m_szBaseName, which VApplySelectedSet needs next.
  // The node itself isn't used here and is released at once.
  if (BGetSelectedShortcut(pParams, &pNode)) lstrcpynW(m_szCurrentName, m_szBaseName, 256);
  if (pNode != nullptr) pNode->Release();
  VApplySelectedSet(hDlg, pParams);
  // The shortcut is applied by now. TRUE skips the comparison, which is meant for settings that
  // were made earlier.
  VShowShortcutControls(pPlugin->m_hResourceModule, pParams, TRUE);
  lstrcpynW(m_szCurrentName, m_szBaseName, 256);
  lstrcpynW(ctx.m_UIState.szShortcutName, m_szBaseName, 256);
  // The flag is 0 here, so this also hides the notice lines.
  VEnableControls(pParams);
  BNotifySheetIfChanged(pParams);
  VInvalidatePreview(true);
}

void CCVPrintingShortcutsTab::VOnOrientationToggle(HWND hDlg, CVPAGEPARAMS* pParams) {
  CCVUIContext& ctx = *PContext(pParams);
  CCVOemUI* pPlugin = PPlugin(pParams);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  PRIVATEDEVMODE& ui = ctx.m_UIState;
  // Both picture buttons lead here and the value is simply switched, whichever was pressed. A
  // value other than landscape becomes landscape.
  ui.sOrientation = ui.sOrientation == DMORIENT_LANDSCAPE ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
  // The option index is 0 for portrait and 1 for landscape, and it is used for both items below.
  const int iIndex = ui.sOrientation == DMORIENT_LANDSCAPE ? 1 : 0;
  if (p != nullptr) {
    OPTITEM* pOwn = nullptr;
    // The driver's own item is set directly and needs its changed flag; the public orientation
    // item goes through the selection helper.
    if (CCVCommon::IFindOEMItemByDMPubID(p, 103, &pOwn) == CV_OPT_OK && pOwn != nullptr) {
      pOwn->Sel = iIndex;
      pOwn->Flags |= OPTIF_CHANGED;
    }
    CCVCommon::ISelectItemOptionByDMPubID(p, DMPUB_ORIENTATION, -1, iIndex);
  }
  BNotifySheetIfChanged(pParams);
  if (ctx.BIsWidebedPrinter()) {
    const CVPAPERTABLE table = PaperTable(pParams);
    VSetPrintedOnText(&ui, &table, m_hwndPageSize, m_fMarginMark);
  }
  InvalidateRect(m_hwndPageSize, nullptr, FALSE);
  VInvalidatePreview(true);
  // The focus moves to the button that belongs to the new orientation.
  SetFocus(ui.sOrientation == DMORIENT_LANDSCAPE ? m_hwndPreviewLand : m_hwndPreviewPort);
  VSyncOrientationItem(pParams);
  (void)hDlg;
  (void)pPlugin;
}

void CCVPrintingShortcutsTab::VOnCommand(HWND hDlg, CVPAGEPARAMS* pParams, int iId, int iCode) {
  CCVUIContext& ctx = *PContext(pParams);
  CCVOemUI* pPlugin = PPlugin(pParams);
  // The notification code is examined first and the control id second, because the summary
  // controls get their ids while the page runs and can't all be named as cases.
  switch (iCode) {
    case BN_CLICKED:
      switch (iId) {
        case IDC_BTN_PREVIEW_LAND:
        case IDC_BTN_PREVIEW_PORT:
          VOnOrientationToggle(hDlg, pParams);
          return;
        case IDC_PREVIEW_DIMENSIONS: {
          // Clicking the size switches the unit, 0 to 1 and anything else to 0, and only the label
          // is written again.
          ctx.m_UIState.dwMetric = ctx.m_UIState.dwMetric != 0 ? 0 : 1;
          const CVPAPERTABLE table = PaperTable(pParams);
          VSetPrintedOnText(&ctx.m_UIState, &table, m_hwndPageSize, m_fMarginMark);
          return;
        }
        case IDC_BTN_HELP: {
          const PRIVATEDEVMODE* pdm = PSavedState();
          if (pdm != nullptr) VShowHelpTopicForControl(m_hwndHelp, IDC_BTN_HELP, kPlainHelpTopic, pdm->szHelpPath);
          SetFocus(m_hwndList);
          return;
        }
        case IDC_BTN_PRINTING_HELP:
          if (ctx.m_pOEMUIParam != nullptr) VLaunchPrintingHelp(ctx.m_pOEMUIParam, CV_PAGE_SHORTCUTS);
          return;
        default: {
          // A click on a control made for an item is traced back to it by id. A negative result
          // means that the control belongs to no item, and the click is ignored.
          const int iItem = IFindItemByControl(iId);
          if (iItem < 0) return;
          // This item is a button that opens a dialog of its own; the others store their new value
          // as a change.
          if (lstrcmpiW(m_ppItems[iItem]->szKeyword, u"DigitalPhotography") == 0) VShowImageEnhancement(hDlg, pParams);
          else VOnControlChanged(pParams, iItem);
          BNotifySheetIfChanged(pParams);
          VInvalidatePreview(true);
          return;
        }
      }
    case CBN_SELCHANGE:
      // The shortcut list replaces everything shown, while a drop-down of an item changes only
      // that one setting.
      if (iId == IDC_CBO_DOCTYPE_SETTING) {
        VOnShortcutPicked(hDlg, pParams);
        return;
      }
      if (const int iItem = IFindItemByControl(iId); iItem >= 0) {
        VOnControlChanged(pParams, iItem);
        VInvalidatePreview(true);
        BNotifySheetIfChanged(pParams);
      }
      return;
    case CBN_KILLFOCUS:
      // Puts back the name in the working settings, or the one last shown when that is empty.
      if (iId == IDC_CBO_DOCTYPE_SETTING) {
        // a name typed into the drop-down's field is no shortcut
        SetWindowTextW(m_hwndList, ctx.m_UIState.szShortcutName[0] != 0 ? ctx.m_UIState.szShortcutName : m_szCurrentName);
        SetFocus(m_hwndList);
      }
      return;
    case CBN_DROPDOWN:
      if (HWND h = GetDlgItem(hDlg, iId)) VFitComboDropWidth(h);
      return;
    case EN_CHANGE:
    case EN_KILLFOCUS:
      // The scaling handler is told whether the text is still being typed or the field has been
      // left, so the two codes can be treated differently.
      if (iId == IDC_TXT_FC_SCALING) VOnScalingChanged(pParams, iCode == EN_CHANGE);
      else if (iId == IDC_TXT_FC_COPIES) VOnCopiesChanged(u"Copies", pParams, IDC_TXT_FC_COPIES);
      else return;
      // Leaving the field doesn't report a change to the sheet; the typing before it has already
      // done so.
      if (iCode == EN_CHANGE) BNotifySheetIfChanged(pParams);
      if (iCode == EN_CHANGE && iId == IDC_TXT_FC_SCALING) VInvalidatePreview(false);
      return;
    default:
      (void)pPlugin;
      return;
  }
}

// ---- drawing, help

BOOL CCVPrintingShortcutsTab::BOnDrawItem(HWND hDlg, CVPAGEPARAMS* pParams, int iId, const DRAWITEMSTRUCT* pDraw) {
  CCVUIContext* pContext = PContext(pParams);
  CCVOemUI* pPlugin = PPlugin(pParams);
  if (pDraw == nullptr) return TRUE;
  // the page picture's own buttons: the sketch's area of the page
  if (iId == IDC_BTN_PREVIEW_LAND || iId == IDC_BTN_PREVIEW_PORT) {
    // These buttons draw nothing themselves. Their area is invalidated, and the picture is then
    // painted by the WM_PAINT branch of IPageProc.
    RECT rc{};
    if (CCVPageSketch* pSketch = PSketch(pParams))
      if (pSketch->VGetInvalidateRect(hDlg, IDC_BTN_PREVIEW_PORT, IDC_BTN_PREVIEW_LAND, &rc)) InvalidateRect(hDlg, &rc, TRUE);
    return TRUE;
  }
  // a picture's white is transparent, and a holder whose option has no
  // picture shows none: the page's own colour under it
  if (pDraw->hDC != nullptr) FillRect(pDraw->hDC, &pDraw->rcItem, GetSysColorBrush(COLOR_BTNFACE));
  if (iId == IDC_DOCTYPE_HOLDER) {
    // The picture for custom settings stands in when the shortcut has none of its own, and also
    // while the settings follow no shortcut.
    const int iBitmap = m_iBitmapId == 0 || pContext->m_UIState.dwShortcutModified != 0 ? kCustomSettingsBitmap : m_iBitmapId;
    VDrawIconBitmap(hDlg, pPlugin->m_hResourceModule, (UINT)iBitmap, iId);
  } else {
    for (int i = 0; i < m_cItems; ++i) {
      const CCVDocFeatureItem* pItem = m_ppItems[i];
      // The holder's id leads to its item, and the loop ends at the first match.
      if (pItem == nullptr || pItem->iHolderId != iId) continue;
      // A selection out of range or a missing cell gives 0, and then the holder keeps only the
      // background filled above.
      int iBitmap = pItem->iSelected >= 0 && pItem->iSelected < pItem->cOptions && pItem->ppiBitmapIds != nullptr &&
                            pItem->ppiBitmapIds[pItem->iSelected] != nullptr
                        ? *pItem->ppiBitmapIds[pItem->iSelected]
                        : 0;
      // The paper picture is matched to the orientation: 158 becomes 159 in landscape, and 159
      // becomes 158 otherwise. Other pictures stay as they are.
      if (lstrcmpW(pItem->szKeyword, u"PaperSize") == 0) {
        const bool fLandscape = pContext->m_UIState.sOrientation == DMORIENT_LANDSCAPE;
        if (iBitmap == 158 && fLandscape) iBitmap = 159;
        else if (iBitmap == 159 && !fLandscape) iBitmap = 158;
      }
      if (iBitmap != 0) VDrawIconBitmap(hDlg, pPlugin->m_hResourceModule, (UINT)iBitmap, iId);
      break;
    }
  }
  VInvalidatePreview(true);
  InvalidateRect(m_hwndPageSize, nullptr, FALSE);
  return TRUE;
}

// Fills pairs of control id and help topic, ended by a pair of zeros. The table must have room for
// 49 rows, as VOnHelp provides.
void CCVPrintingShortcutsTab::VBuildHelpIdTable(int aTable[][2], CVPAGEPARAMS* pParams) {
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  if (pContext == nullptr) return;
  const PRIVATEDEVMODE& ui = pContext->m_UIState;
  // With two or four pages on a sheet the sheet lies the other way round. Portrait with 2 pages
  // therefore selects the landscape button, portrait with 1 page the portrait one.
  const bool fTwoOrFour = ui.dwPagesPerSheet == 2 || ui.dwPagesPerSheet == 4;
  const int iPicture = (ui.sOrientation == DMORIENT_PORTRAIT) != fTwoOrFour ? IDC_BTN_PREVIEW_PORT : IDC_BTN_PREVIEW_LAND;
  int n = 0;
  auto add = [&](int id, int topic) {
    // Row 48 is kept for the closing zeros, so pairs beyond 48 are dropped instead of running over
    // the end.
    if (n < 48) aTable[n][0] = id, aTable[n][1] = topic, ++n;
  };
  add(IDC_GB_WHAT_TO_DO, -1);
  add(IDC_DOCTYPE_HOLDER, -1);
  add(IDC_CBO_DOCTYPE_SETTING, 15491);
  add(IDC_BTN_PRINTING_HELP, 15499);
  add(IDC_BTN_HELP, 15054);
  add(iPicture, 14060);
  for (int id : {IDC_NOTICE1, IDC_NOTICE2, IDC_NOTICE3, IDC_PREVIEW_DIMENSIONS}) add(id, -1);
  for (int i = 0; i < m_cItems; ++i) {
    const CCVDocFeatureItem* pItem = m_ppItems[i];
    // An item without a control has nothing a user could ask help for.
    if (pItem == nullptr || pItem->iControlId == 0) continue;
    add(pItem->iControlId, pItem->iHelpId);
    if (pItem->iHolderId != 0) add(pItem->iHolderId, -1);
    if (pItem->iLabelId != 0) add(pItem->iLabelId, pItem->iHelpId);
    // A number field has a spin button beside it, which gets the same topic. A number item other
    // than Scaling is taken to be the copies.
    if (pItem->iKind == CV_ITEM_NUMBER)
      add(lstrcmpiW(pItem->szKeyword, u"Scaling") == 0 ? IDC_SPIN_FC_SCALING : IDC_SPIN_FC_COPIES, pItem->iHelpId);
  }
  add(IDC_CVLOGO_HOLDER, -1);
  aTable[n][0] = aTable[n][1] = 0;
}

void CCVPrintingShortcutsTab::VOnHelp(HWND hDlg, CVPAGEPARAMS* pParams, HWND hwndControl) {
  // No help is shown for the page itself or for a hidden control.
  if (hwndControl == nullptr || hwndControl == hDlg || !IsWindowVisible(hwndControl)) return;
  // Zeroed, so the table is validly empty if the builder returns early for lack of a context.
  int table[49][2] = {};
  VBuildHelpIdTable(table, pParams);
  const PRIVATEDEVMODE* pdm = PSavedState();
  if (pdm != nullptr) BShowControlHelp(hwndControl, table, 49, pdm->szHelpPath, hDlg);
}

INT_PTR CALLBACK CCVPrintingShortcutsTab::IPageProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // Handled before PlainPageOf, because the block comes with lParam and isn't yet sure to be
  // stored in the window.
  if (uMsg == WM_INITDIALOG) {
    CVPAGEPARAMS* pParams = PPageParamsOf(hDlg, uMsg, lParam);
    auto* pPage = pParams != nullptr ? static_cast<CCVPrintingShortcutsTab*>(pParams->apv[CV_SCP_PAGE]) : nullptr;
    if (pPage == nullptr) {
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
    }
    return pPage->BOnInitDialog(hDlg, pParams);
  }
  if (uMsg == WM_SETCURSOR) return ISetPictureCursor(hDlg, wParam);
  // Other messages are turned away before PlainPageOf is called, since that would set the thread's
  // error for each one arriving while no page is stored.
  if (uMsg != WM_NOTIFY && uMsg != WM_COMMAND && uMsg != WM_DRAWITEM && uMsg != WM_PAINT && uMsg != WM_HELP &&
      uMsg != WM_CONTEXTMENU)
    return FALSE;
  CVPAGEPARAMS* pParams = nullptr;
  CCVPrintingShortcutsTab* pPage = PlainPageOf(hDlg, &pParams);
  if (pPage == nullptr) return FALSE;
  switch (uMsg) {
    case WM_NOTIFY: {
      const auto* pHdr = reinterpret_cast<const NMHDR*>(lParam);
      if (pHdr == nullptr) return FALSE;
      CCVUIContext& ctx = *PContext(pParams);
      switch (pHdr->code) {
        case PSN_SETACTIVE:
          pPage->VOnSetActive(pParams);
          // 0 accepts the activation; another value would send the sheet to a different page.
          return PlainReply(hDlg, 0);
        case PSN_KILLACTIVE:
          // the next sheet opens on this page
          pPage->PSavedState()->lStartPage = kTitleId;
          pPage->VSavePageState(pParams);
          // The baseline is taken only while the settings follow a shortcut, so custom settings
          // don't replace it.
          if (ctx.m_UIState.dwShortcutModified == 0) PPlugin(pParams)->m_QuickSets.VCaptureBaseline(&ctx.m_UIState);
          // FALSE allows the page to lose the activation.
          return PlainReply(hDlg, FALSE);
        case PSN_APPLY:
          return PlainReply(hDlg, pPage->LOnApply(pParams));
        default:
          return FALSE;
      }
    }
    case WM_COMMAND:
      pPage->VOnCommand(hDlg, pParams, LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_DRAWITEM:
      return pPage->BOnDrawItem(hDlg, pParams, (int)wParam, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    case WM_PAINT: {
      VPaintPageLogo(hDlg, PPlugin(pParams)->m_hResourceModule, IDC_CVLOGO_HOLDER);
      VPaintPageSketch(PSketch(pParams), *pPage, pParams, pPage->m_SketchState);
      // FALSE leaves the message to the dialog's default handling as well, which completes the
      // painting.
      return FALSE;
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
      // The two messages carry the control in different ways, so the target is worked out from the
      // message before help is shown.
      pPage->VOnHelp(hDlg, pParams, HGetHelpTarget(hDlg, uMsg, wParam, lParam));
      // After F1 the focus returns to the shortcut list; a context menu leaves it where it was.
      if (uMsg == WM_HELP) SetFocus(pPage->m_hwndList);
      return FALSE;
    default:
      return FALSE;
  }
}
