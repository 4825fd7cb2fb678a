// The simplified Printing Shortcuts page's smaller state: the locks an
// administrator's configuration puts on paper type, colour, duplex and
// source, the override values of the shortcut shown, the options the user
// chose last for a shortcut, the enabled state of the summary controls and
// the preview option.
#include <string>

#include "common/cvcommon.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/shortcuts/shortcutstabs.h"
#include "oemui/ui/quicksets/quicksetmanager.h"
#include "oemui/ui/core/uicontext.h"
#include "platform/windows.h"

namespace {

// The administrator's configuration holds "Lock" for the value.
bool LockedValue(CVPAGEPARAMS* pParams, LPCWSTR pszValue, bool* pfReadable = nullptr) {
  OEMCUIPPARAM* p = CCVShortcutsPageBase::PParam(pParams);
  // Cleared before the early return, so the caller gets a defined answer even when there is no
  // printer handle.
  if (pfReadable != nullptr) *pfReadable = false;
  if (p == nullptr || p->hPrinter == nullptr) return false;
  LPWSTR pszText = nullptr;
  const bool fLocked =
      CCVUIContext::BIsPreconfigValueLocked(p->hPrinter, u"PCFLockData\\Printing", pszValue, &pszText) != FALSE;
  // Readable means that a text came back, whether or not it locks anything. This lets a caller
  // tell "present but not locked" from "could not be read". The text is ours to release with
  // LocalFree.
  if (pfReadable != nullptr) *pfReadable = pszText != nullptr;
  if (pszText != nullptr) LocalFree(pszText);
  return fLocked;
}

}  // namespace

// ---- locks

void CCVPrintingShortcutsSUITab::VCheckMediaTypeLock(CVPAGEPARAMS* pParams) {
  // This only raises the flag. A value that is absent or not locked leaves an earlier lock
  // standing.
  if (LockedValue(pParams, u"MediaType")) m_fMediaTypeLock = TRUE;
}

void CCVPrintingShortcutsSUITab::VCheckColorLock(CVPAGEPARAMS* pParams) {
  // Either value is enough to lock colour, and the second is looked up only when the first is not
  // locked. Nothing here clears the flag.
  if (LockedValue(pParams, u"PrintColorAsGray") || LockedValue(pParams, u"ColorMode")) m_fColorLock = TRUE;
}

// Unlike the other lock checks, this one can also lift a lock. It has three outcomes: locked sets
// the flag, readable but not locked clears it, and unreadable keeps what was there.
void CCVPrintingShortcutsSUITab::VCheckDuplexLock(CVPAGEPARAMS* pParams) {
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  // a printer that cannot print on both sides has nothing to lock
  if (pContext == nullptr || (!pContext->BIsDuplexUnitAvailable(FALSE) && !pContext->BIsManualDuplexAvailable())) return;
  bool fReadable = false;
  const bool fLocked = LockedValue(pParams, u"Duplex", &fReadable);
  if (fLocked) m_fDuplexLock = TRUE;
  else if (fReadable) m_fDuplexLock = FALSE;
}

void CCVPrintingShortcutsSUITab::VCheckSourceLock(CVPAGEPARAMS* pParams) {
  if (LockedValue(pParams, u"InputBin")) m_fSourceLock = TRUE;
  // The paper type lock is refreshed along with the source lock, so a caller that runs only this
  // check still updates both flags.
  if (LockedValue(pParams, u"MediaType")) m_fMediaTypeLock = TRUE;
}

// A locked control is greyed but made visible, so the user can see the setting and not change it.
// An unlocked one is left untouched, not enabled again.
void CCVPrintingShortcutsSUITab::VShowLockedControl(BOOL fLocked, int iControlId) {
  if (!fLocked || m_hDlg == nullptr || iControlId == 0) return;
  HWND h = GetDlgItem(m_hDlg, iControlId);
  EnableWindow(h, FALSE);
  ShowWindow(h, SW_SHOW);
}

// ---- override values

namespace {

// The slot of a feature, -1 for a feature without one.
int OverrideSlot(const CCVPrintingShortcutsSUITab& page, LPCWSTR pszFeature) {
  if (pszFeature == nullptr) return -1;
  // The position in this table is the index into m_aiOverride, for example 6 for Duplex and 9 for
  // Copies. Reordering entries or inserting one in the middle shifts the slots, and the array
  // needs one element per entry.
  const LPCWSTR keys[] = {u"PrintQuality",
                          u"MediaType",
                          page.m_szPaperSizeKey,
                          page.m_szOrientationKey,
                          page.m_szSourceKey,
                          page.m_szGrayscaleKey,
                          u"Duplex",
                          u"CVInputColorSpace",
                          u"PagesPerSheet",
                          u"Copies",
                          u"CVScaleToPaper",
                          u"CVPosterPrintingOptionSUI"};
  // Page keys that are still empty are skipped so that they match nothing. Case is ignored, and if
  // two keys are equal the lower slot wins.
  for (int i = 0; i < (int)(sizeof(keys) / sizeof(keys[0])); ++i)
    if (keys[i][0] != 0 && lstrcmpiW(keys[i], pszFeature) == 0) return i;
  return -1;
}

}  // namespace

void CCVPrintingShortcutsSUITab::VSetOverrideValue(LPCWSTR pszFeature, int iValue) {
  const int i = OverrideSlot(*this, pszFeature);
  if (i >= 0) m_aiOverride[i] = iValue;
}

void CCVPrintingShortcutsSUITab::VGetOverrideValue(CVPAGEPARAMS*, LPCWSTR pszFeature, int* piValue) {
  const int i = OverrideSlot(*this, pszFeature);
  if (i < 0 || piValue == nullptr) return;
  // With no override set, the caller's value stays as it was, so it can be preloaded with a
  // default. Copies is the exception: its slot is copied out even when it holds kOverrideNotSet.
  if (m_aiOverride[i] != kOverrideNotSet || lstrcmpiW(pszFeature, u"Copies") == 0) *piValue = m_aiOverride[i];
}

// ---- remembered options

int CCVPrintingShortcutsSUITab::BFindMemberValue(CVPAGEPARAMS* pParams, LPCWSTR pszShortcut, LPCWSTR pszFeature,
                                                int cOptions, LPWSTR* ppszOptions, LPWSTR pszOption) {
  // Returns an index into ppszOptions, not a yes or no. The remembered option is tried first, then
  // the text already in pszOption, then index 0. Since 0 is also the answer for null arguments, it
  // does not prove a match.
  CCVOemUI* pPlugin = pParams != nullptr ? PPlugin(pParams) : nullptr;
  if (ppszOptions == nullptr || pszOption == nullptr) return 0;
  WCHAR szRemembered[256] = {};
  if (!m_fResetting && pPlugin != nullptr &&
      pPlugin->m_QuickSets.BFindMemberEntry(pszShortcut, pszFeature, szRemembered, 255))
    for (int i = 0; i < cOptions; ++i)
      if (ppszOptions[i] != nullptr && lstrcmpiW(ppszOptions[i], szRemembered) == 0) {
        // pszOption is both input and output and must have room for 256 characters. It is
        // rewritten only when the remembered option is among those offered; a stale one falls
        // through to the caller's current text.
        lstrcpynW(pszOption, szRemembered, 256);
        return i;
      }
  for (int i = 0; i < cOptions; ++i)
    if (ppszOptions[i] != nullptr && lstrcmpiW(ppszOptions[i], pszOption) == 0) return i;
  return 0;
}

void CCVPrintingShortcutsSUITab::VApplyRememberedOptions(CVPAGEPARAMS* pParams) {
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  CCVOemUI* pPlugin = pParams != nullptr ? PPlugin(pParams) : nullptr;
  OEMCUIPPARAM* p = PParam(pParams);
  if (pContext == nullptr || pPlugin == nullptr || p == nullptr) return;
  PRIVATEDEVMODE& ui = pContext->m_UIState;
  for (int i = 0; i < m_cItems; ++i) {
    CCVDocFeatureItem* pItem = m_ppItems[i];
    if (pItem == nullptr) continue;
    WCHAR szRemembered[256] = {};
    // An item with nothing remembered for this shortcut keeps its present selection.
    if (!pPlugin->m_QuickSets.BFindMemberEntry(ui.szShortcutName, pItem->szKeyword, szRemembered, 255)) continue;
    LPCWSTR k = pItem->szKeyword;
    if (lstrcmpiW(k, u"PaperSize") == 0 || lstrcmpiW(k, u"PageSize") == 0) {
      WCHAR szValue[256] = {};
      lstrcpynW(szValue, szRemembered, 256);
      const int iPaper = pPlugin->m_QuickSets.BFindMemberEntry2(ui.szShortcutName, k, szValue, 255);
      CCVCommon::ISelectOptionIndex(p, k, iPaper, kDocMode);
      // Paper is selected by index, not by keyword. An index of -1 means none was found, and the
      // fit size then follows the current paper size.
      ui.sFitPaperSize = iPaper == -1 ? ui.sPaperSize : (SHORT)iPaper;
      continue;
    }
    CCVCommon::ISelectOptionByKeyword(p, k, szRemembered, kDocMode);
    if (lstrcmpiW(k, u"Orientation") == 0 || lstrcmpiW(k, u"CVOrientation") == 0) {
      // Any remembered text other than the two portrait keywords counts as landscape. The state is
      // set before VSyncOrientationItem is called.
      ui.sOrientation = lstrcmpiW(szRemembered, u"PORTRAIT") == 0 || lstrcmpiW(szRemembered, u"CVOrientationPortrait") == 0
                            ? DMORIENT_PORTRAIT
                            : DMORIENT_LANDSCAPE;
      VSyncOrientationItem(pParams);
    }
  }
}

// ---- item state

void CCVPrintingShortcutsSUITab::VShowSummaryItems(BOOL fMode) {
  if (m_hDlg == nullptr) return;
  // the locks as the administrator's configuration has them now
  VCheckMediaTypeLock(&m_Params);
  VCheckColorLock(&m_Params);
  VCheckDuplexLock(&m_Params);
  VCheckSourceLock(&m_Params);
  for (int i = 0; i < m_cItems; ++i) {
    const CCVDocFeatureItem* pItem = m_ppItems[i];
    if (pItem == nullptr || pItem->iControlId == 0 || pItem->iKind == CV_ITEM_SLIDER) continue;
    HWND h = GetDlgItem(m_hDlg, pItem->iControlId);
    if (h == nullptr) continue;
    // Mode 1 ignores the item's own disabled mark; in other modes the text "True", in any case,
    // greys the control.
    const bool fDisabled = fMode != 1 && lstrcmpiW(pItem->szDisabled, u"True") == 0;
    EnableWindow(h, fDisabled ? FALSE : TRUE);
    LPCWSTR k = pItem->szKeyword;
    // Locks are applied after the general enabling above, which would otherwise undo them. With
    // duplex locked in mode 1, the Duplex control is first enabled, then disabled and shown.
    const bool fLocked = (m_fMediaTypeLock && lstrcmpW(k, u"MediaType") == 0) ||
                         (m_fColorLock && lstrcmpW(k, m_szGrayscaleKey) == 0) ||
                         (m_fDuplexLock && lstrcmpW(k, u"Duplex") == 0) ||
                         (m_fSourceLock && (lstrcmpW(k, u"InputBin") == 0 || lstrcmpW(k, u"InputSlot") == 0));
    if (fLocked) {
      EnableWindow(h, FALSE);
      ShowWindow(h, SW_SHOW);
    }
  }
}

void CCVPrintingShortcutsSUITab::PAllocItemText(int n, LPWSTR* ppszText) {
  if (ppszText == nullptr) return;
  static const struct {
    UINT uId;
    LPCWSTR pszEnglish;
  } kTexts[] = {{3300, u"1 page per sheet"},  {3301, u"2 pages per sheet"}, {3302, u"4 pages per sheet"},
                {3303, u"6 pages per sheet"}, {3304, u"9 pages per sheet"}, {3305, u"16 pages per sheet"}};
  // n is a position counted from 1, not a number of pages: 4 picks kTexts[3], "6 pages per sheet".
  // Anything outside 2 to 6 gives the one-page text.
  const auto& t = n >= 2 && n <= 6 ? kTexts[n - 1] : kTexts[0];
  const std::u16string text = cvxui::LoadText(*this, t.uId, t.pszEnglish);
  *ppszText = static_cast<LPWSTR>(LocalAlloc(LPTR, (text.size() + 1) * sizeof(WCHAR)));
  // The extra character holds the terminator, which lstrcpynW includes in its count. The caller
  // owns the LocalAlloc block, and the pointer is null if allocation failed.
  if (*ppszText != nullptr) lstrcpynW(*ppszText, text.c_str(), (int)text.size() + 1);
}

// ---- the preview option

void CCVPrintingShortcutsSUITab::VShowPreviewOption(CVPAGEPARAMS* pParams) {
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  OEMCUIPPARAM* p = PParam(pParams);
  if (pContext == nullptr || p == nullptr || pContext->m_iPreviewKind != 1 ||
      !pContext->BHasCurrentOption(u"CVPrintPreview"))
    return;
  // Reachability is assumed unless the printer offers PSServicesOption keywords; only then is it
  // actually tested.
  BOOL fReachable = TRUE;
  LPWSTR* ppszServices = nullptr;
  DWORD cServices = 0;
  if (CCVCommon::IGetOptionKeywords(p, u"PSServicesOption", &ppszServices, &cServices, kDocMode) == CV_OPT_OK)
    fReachable = CCVCommon::BIsEWSReachable(p->hPrinter);
  CCVCommon::VFreeStringArray(ppszServices, cServices);
  const PRIVATEDEVMODE* pdm = PSavedState();
  const DWORD dwPdl = pContext->m_UIState.dwPDLType;
  const bool fLocal = CCVCommon::BIsLocalPrinter(p->hPrinter) != FALSE;
  // A local printer is required in both cases. After that, either the service is reachable and the
  // language is not PCL3, or the saved state has EMF level 3 and the language is not PCL3 or the
  // printer is widebed. So PCL3 without widebed always hides the option.
  const bool fShow = fLocal && ((fReachable && dwPdl != CV_PDL_PCL3) ||
                                ((dwPdl != CV_PDL_PCL3 || pContext->BIsWidebedPrinter()) && pdm != nullptr &&
                                 pdm->dwEMFLevel == 3));
  // Hiding the control also resets the option to index 0, so a preview chosen earlier does not
  // stay selected where the user cannot see it.
  if (!fShow) CCVCommon::ISelectOptionIndex(p, u"CVPrintPreview", 0, kDocMode);
  ShowWindow(m_hwndShowPreview, fShow ? SW_SHOW : SW_HIDE);
  EnableWindow(m_hwndShowPreview, fShow ? TRUE : FALSE);
}
