// The simplified Printing Shortcuts page's change state: whether the page
// differs from the sheet's copy of the settings (the sheet's Apply button)
// and from the shortcut's own choices (Save As), and what the page leaves
// in the UI state when it is left.
#include <string>

#include "common/cvcommon.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/pages/shortcuts/shortcutstabs.h"
#include "oemui/ui/quicksets/quicksetmanager.h"
#include "oemui/ui/core/uicontext.h"
#include "platform/windows.h"

namespace {


// A number edit's value, read as a signed number (0 when it holds none).
int EditValue(HWND hwnd) {
  WCHAR sz[32] = {};
  if (hwnd == nullptr) return 0;
  // Reads at most 31 characters. "-12" gives sign -1 and starts the digits at index 1, so the
  // result is -12; "85%" stops at the percent sign and gives 85.
  GetWindowTextW(hwnd, sz, 32);
  int v = 0, sign = 1, i = 0;
  if (sz[0] == u'-') sign = -1, i = 1;
  for (; sz[i] >= u'0' && sz[i] <= u'9'; ++i) v = v * 10 + (sz[i] - u'0');
  return sign * v;
}

}  // namespace

// Two questions are answered in one pass. fChanged, a difference from the saved state, drives the
// sheet's Apply button; fModified, a difference from the shortcut's initial choices, drives Save
// As and m_fDiffers. The result is TRUE on all paths, so callers learn nothing from it.
BOOL CCVPrintingShortcutsSUITab::BNotifySheetIfChanged(CVPAGEPARAMS* pParams) {
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  CCVOemUI* pPlugin = pParams != nullptr ? PPlugin(pParams) : nullptr;
  const PRIVATEDEVMODE* pSaved = PSavedState();
  if (pContext == nullptr || pSaved == nullptr) return TRUE;
  CCVUIContext& ctx = *pContext;
  bool fChanged = lstrcmpiW(pSaved->szQuickSetName, m_szCurrentName) != 0;
  bool fModified = false, fOrientationOnly = false;
  bool fOrientationItem = false;
  for (int i = 0; i < m_cItems && i < CV_SHORTCUT_MAX_ITEMS; ++i) {
    CCVDocFeatureItem* pItem = m_ppItems[i];
    if (pItem == nullptr) continue;
    if (lstrcmpW(pItem->szKeyword, m_szOrientationKey) == 0) fOrientationItem = true;
    // ISavePageState stores the selection with the same cast, so an iSelected of -1 becomes
    // 0xFFFFFFFF on both sides and still compares equal.
    if ((DWORD)pItem->iSelected != pSaved->adwShortcutWords[i]) fChanged = true;
    // The two tests are independent. With a saved word of 2, an initial choice of 0 and a
    // selection of 2, the item leaves fChanged alone but sets fModified: there is nothing to
    // apply, yet the choice could be saved as a new shortcut.
    if (pItem->iSelected != pItem->iInitial) {
      fModified = true;
      break;
    }
    // The value of a number item is in its edit control rather than in iSelected, so the text is
    // parsed and compared with the saved number.
    if (pItem->iKind == CV_ITEM_NUMBER) {
      if (lstrcmpiW(pItem->szKeyword, u"Scaling") == 0 && EditValue(m_hwndScaling) != pSaved->sShortcutWord5848)
        fChanged = fModified = true;
      if (lstrcmpiW(pItem->szKeyword, u"Copies") == 0 && EditValue(m_hwndCopies) != pSaved->sShortcutWord5850)
        fChanged = fModified = true;
    }
    // The image enhancement flag belongs to the Paper/Quality page and is consumed here. Once it
    // has been counted it is cleared, so a later call reports it again only if it has been set in
    // between.
    if (pItem->iKind == CV_ITEM_BUTTON && lstrcmpiW(pItem->szKeyword, u"DigitalPhotography") == 0 && pPlugin != nullptr &&
        pPlugin->m_pPaperQualityTab != nullptr && pPlugin->m_pPaperQualityTab->m_fImageEnhancementModified == 1) {
      fChanged = fModified = true;
      pPlugin->m_pPaperQualityTab->m_fImageEnhancementModified = 0;
    }
  }
  // These features are checked against remembered selections, whether or not the shortcut has an
  // item for them. They touch only fChanged, so they can light Apply but do not enable Save As.
  for (LPCWSTR pszFeature : {u"CVColorMgmtOptions", u"CVInputColorSpace", u"CVTransverse", u"CVDisableAutoCutter",
                             u"CVSaveRollPaper", u"CVEnableCropLines", u"CVRemoveMarginsBetweenPages", u"CVAutorotate",
                             u"StandardPrintQuality"}) {
    OPTITEM* pItem = ctx.PFindItem(pszFeature);
    if (pItem == nullptr) continue;
    const int iRemembered =
        lstrcmpW(pszFeature, u"CVTransverse") == 0 ? m_iTransverseSel : ctx.ICachedSelection(pszFeature);
    // A negative remembered selection means there is nothing to compare with, and the feature is
    // passed over.
    if (iRemembered >= 0 && (int)pItem->Sel != iRemembered) fChanged = true;
  }
  // A differing orientation counts only if the page still stands on the saved shortcut, or if the
  // shortcut has no orientation item that could have reported it in the loop above. By itself it
  // affects Save As, not Apply.
  if (pSaved->sOrientation != ctx.m_UIState.sOrientation &&
      (lstrcmpiW(m_szBaseName, pSaved->szShortcutName) == 0 || !fOrientationItem))
    fOrientationOnly = true;
  LPCWSTR pszPreview = ctx.m_iPreviewKind == 1 ? u"CVPrintPreview" : ctx.m_iPreviewKind == 0 ? u"CVEWSPrintPreview" : nullptr;
  if (pszPreview != nullptr && m_hwndShowPreview != nullptr) {
    BOOL fDiffers = FALSE;
    int iHelp = 0;
    // fDiffers is trusted only when the call returns CV_OPT_OK; with another result the preview
    // option does not count as a change.
    if (ctx.IBindOptionToControl(0, pszPreview, m_hwndShowPreview, &fDiffers, kDocMode, 4, TRUE,
                                 ctx.ICachedSelection(pszPreview), &iHelp) == CV_OPT_OK &&
        fDiffers)
      fChanged = true;
  }
  // The property sheet is the parent of the page's dialog, and both PSM messages name the page by
  // its dialog handle. PSM_UNCHANGED withdraws this page's claim only: Apply stays enabled while
  // another page still reports changes.
  HWND hSheet = m_hDlg != nullptr ? GetParent(m_hDlg) : nullptr;
  if (fChanged) {
    if (hSheet != nullptr) SendMessageW(hSheet, PSM_CHANGED, (WPARAM)m_hDlg, 0);
    if (pPlugin != nullptr) pPlugin->m_QuickSets.m_bSetSelected = FALSE;
  } else if (hSheet != nullptr) {
    SendMessageW(hSheet, PSM_UNCHANGED, (WPARAM)m_hDlg, 0);
  }
  // m_fReset suppresses the orientation-only case, but not a real item change. Delete is disabled
  // when the page differs, and the other branch leaves its state alone instead of enabling it.
  if (fModified || (fOrientationOnly && !m_fReset)) {
    EnableWindow(m_hwndSave, TRUE);
    EnableWindow(m_hwndDelete, FALSE);
    m_fDiffers = TRUE;
  } else {
    EnableWindow(m_hwndSave, FALSE);
    m_fDiffers = FALSE;
  }
  return TRUE;
}

// The simplified page stores its base name, which is the name BNotifySheetIfChanged later compares
// with the saved szShortcutName. The plain page stores its current name, and
// VRestoreItemSelections looks for that one.
int CCVPrintingShortcutsSUITab::VSavePageState(CVPAGEPARAMS* pParams) { return ISavePageState(pParams, m_szBaseName); }

int CCVPrintingShortcutsTab::VSavePageState(CVPAGEPARAMS* pParams) { return ISavePageState(pParams, m_szCurrentName); }

// Records the page in the UI state by position: word i belongs to item i, so the words mean
// something only together with the shortcut name stored beside them.
int CCVShortcutsPageBase::ISavePageState(CVPAGEPARAMS* pParams, LPCWSTR pszShortcut) {
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  if (pContext == nullptr) return CV_OPT_BAD_ARGUMENT;
  PRIVATEDEVMODE& ui = pContext->m_UIState;
  lstrcpynW(ui.szShortcutName, pszShortcut, 256);
  // Runs over all slots, not just those in use. After a shortcut of six items, one of four writes
  // zeros to words 4 and 5, so no selection of the longer one remains.
  for (int i = 0; i < CV_SHORTCUT_MAX_ITEMS; ++i) {
    const CCVDocFeatureItem* pItem = i < m_cItems ? m_ppItems[i] : nullptr;
    ui.adwShortcutWords[i] = pItem != nullptr ? (DWORD)pItem->iSelected : 0;
    if (pItem == nullptr || pItem->iKind != CV_ITEM_NUMBER) continue;
    const bool fScaling = lstrcmpiW(pItem->szKeyword, u"Scaling") == 0;
    const bool fCopies = lstrcmpiW(pItem->szKeyword, u"Copies") == 0;
    if (!fScaling && !fCopies) continue;
    int v = 0;
    // Without a dialog there is no edit control to read, so the number comes from the leading
    // digits of the item's first option: "100" builds 1, 10, 100. An item without options stores
    // 0.
    if (m_hDlg != nullptr) {
      v = EditValue(fScaling ? m_hwndScaling : m_hwndCopies);
    } else if (pItem->cOptions > 0 && pItem->ppszOptions != nullptr && pItem->ppszOptions[0] != nullptr) {
      for (const WCHAR* p = pItem->ppszOptions[0]; *p >= u'0' && *p <= u'9'; ++p) v = v * 10 + (*p - u'0');
    }
    (fScaling ? ui.sShortcutWord5848 : ui.sShortcutWord5850) = (SHORT)v;
  }
  // The name and the item words are already stored at this point. An error from here on concerns
  // the borderless feature only and does not mean that the page state was left unsaved.
  OEMCUIPPARAM* p = PParam(pParams);
  if (p == nullptr) return CV_OPT_BAD_ARGUMENT;
  OPTITEM* pItem = nullptr;
  if (CCVCommon::IFindFeatureOptItem(p, u"CVBorderLessPhoto", &pItem) != CV_OPT_OK) return CV_OPT_NOT_FOUND;
  return CCVCommon::ISelectOptionIndex(p, u"CVBorderLessPhoto", pContext->BIsBorderlessPaperSelected() ? 1 : 0, kDocMode);
}

void CCVPrintingShortcutsSUITab::VEnablePreviewOption(CVPAGEPARAMS* pParams) {
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  // Does nothing until the UI state is marked as modified. The refresh also hides the notices and
  // the modified message before Save As is enabled.
  if (pContext == nullptr || pContext->m_UIState.dwShortcutModified == 0) return;
  VUpdatePrintPreview(pParams);
  EnableWindow(m_hwndSave, TRUE);
}

// ---- the plain page

BOOL CCVPrintingShortcutsTab::BNotifySheetIfChanged(CVPAGEPARAMS* pParams) {
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  CCVOemUI* pPlugin = pParams != nullptr ? PPlugin(pParams) : nullptr;
  const PRIVATEDEVMODE* pSaved = PSavedState();
  if (pContext == nullptr || pSaved == nullptr) return TRUE;
  // The plain page compares the shortcut name, where the simplified page compares szQuickSetName.
  // One difference settles the answer, so the loop ends at the first.
  bool fChanged = lstrcmpiW(pSaved->szShortcutName, m_szCurrentName) != 0;
  for (int i = 0; !fChanged && i < m_cItems && i < CV_SHORTCUT_MAX_ITEMS; ++i) {
    const CCVDocFeatureItem* pItem = m_ppItems[i];
    if (pItem == nullptr) continue;
    if ((DWORD)pItem->iSelected != pSaved->adwShortcutWords[i]) {
      fChanged = true;
      break;
    }
    if (pItem->iKind == CV_ITEM_NUMBER) {
      if (lstrcmpiW(pItem->szKeyword, u"Scaling") == 0 && EditValue(m_hwndScaling) != pSaved->sShortcutWord5848)
        fChanged = true;
      if (lstrcmpiW(pItem->szKeyword, u"Copies") == 0 && EditValue(m_hwndCopies) != pSaved->sShortcutWord5850)
        fChanged = true;
    }
    // Reached only while no earlier difference was found; otherwise the flag stays set for a later
    // call.
    if (pItem->iKind == CV_ITEM_BUTTON && lstrcmpiW(pItem->szKeyword, u"DigitalPhotography") == 0 && pPlugin != nullptr &&
        pPlugin->m_pPaperQualityTab != nullptr && pPlugin->m_pPaperQualityTab->m_fImageEnhancementModified == 1) {
      fChanged = true;
      pPlugin->m_pPaperQualityTab->m_fImageEnhancementModified = 0;
    }
  }
  HWND hSheet = m_hDlg != nullptr ? GetParent(m_hDlg) : nullptr;
  // Here an orientation difference alone is enough to enable Apply, unlike on the simplified page.
  if (fChanged || pSaved->sOrientation != pContext->m_UIState.sOrientation) {
    if (hSheet != nullptr) SendMessageW(hSheet, PSM_CHANGED, (WPARAM)m_hDlg, 0);
    if (pPlugin != nullptr) pPlugin->m_QuickSets.m_bSetSelected = FALSE;
  } else if (hSheet != nullptr) {
    SendMessageW(hSheet, PSM_UNCHANGED, (WPARAM)m_hDlg, 0);
  }
  return TRUE;
}

void CCVPrintingShortcutsTab::VRestoreItemSelections(CVPAGEPARAMS* pParams) {
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  // The saved words are positional, so applying them to another shortcut would select unrelated
  // options.
  if (pContext == nullptr || lstrcmpiW(m_szCurrentName, pContext->m_UIState.szShortcutName) != 0) return;
  for (int i = 0; i < m_cItems && i < CV_SHORTCUT_MAX_ITEMS; ++i) {
    CCVDocFeatureItem* pItem = m_ppItems[i];
    if (pItem == nullptr) continue;
    const int iSaved = (int)pContext->m_UIState.adwShortcutWords[i];
    // A stored 0xFFFFFFFF turns back into -1 and is refused, as is index 3 for an item with three
    // options. The item then keeps the selection it has.
    if (iSaved >= 0 && iSaved < pItem->cOptions) pItem->iSelected = iSaved;
  }
}
