// The simplified Printing Shortcuts page's commands: picking a shortcut,
// saving the settings as a custom shortcut, deleting one, resetting the
// settings to the shortcut, the preview option, the page picture's
// orientation, the size texts' units, the summary controls, the scaling and
// copies edits, the alert refresh and the quality slider.
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/formstore.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/color/colortab.h"
#include "oemui/ui/pages/paperquality/imageenhancedlg.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/pages/shortcuts/shortcutstabs.h"
#include "oemui/ui/quicksets/quicksetmanager.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/windows.h"

namespace {

constexpr int kHelpTopic = 15400;

// Anything other than TRUE, an empty text included, counts as off, so a check box fed from an
// option without a value comes up unchecked.
bool CommandIsTrue(const std::u16string& s) { return cvxui::SameText(s, u"TRUE"); }

// Gives the paper quality tab's own parameter block, not a copy, or null when the plug-in or that
// tab does not exist. Callers test the result before they touch the tab.
CVPAGEPARAMS* PaperQualityBlock(CCVOemUI* pPlugin) {
  return pPlugin != nullptr && pPlugin->m_pPaperQualityTab != nullptr ? &pPlugin->m_pPaperQualityTab->m_Params : nullptr;
}

void ResolutionText(CCVOemUI* pPlugin) {
  // A non-null block proves that both the plug-in and its tab exist, so the tab can be used here
  // without a second test.
  if (CVPAGEPARAMS* pPq = PaperQualityBlock(pPlugin)) pPlugin->m_pPaperQualityTab->VSetPrintingResolutionText(pPq);
}

void AdvancedColorButtons(CCVOemUI* pPlugin) {
  if (pPlugin != nullptr && pPlugin->m_pColorTab != nullptr)
    pPlugin->m_pColorTab->VShowAdvColorAdjustments(&pPlugin->m_pColorTab->m_Params);
}

// Makes a zero-filled buffer of 256 characters, whatever the length of the text; a longer text is
// cut to 255 characters and a null one gives an empty string. Null comes back when the allocation
// fails. The caller owns the buffer, which came from LocalAlloc.
LPWSTR NewText(LPCWSTR psz) {
  auto* p = static_cast<LPWSTR>(LocalAlloc(LPTR, 256 * sizeof(WCHAR)));
  if (p != nullptr && psz != nullptr) lstrcpynW(p, psz, 256);
  return p;
}

}  // namespace

// ---- helpers of the commands

void CCVPrintingShortcutsSUITab::VRefreshSizeTexts(CVPAGEPARAMS* pParams, bool fDocSizeArea) {
  CCVUIContext* pContext = PContext(pParams);
  if (pContext == nullptr || m_hDlg == nullptr) return;
  const CVSHEETINFO* pInfo = PPapers(pParams);
  // Without the sheet's paper lists the table holds zero papers and null arrays, so the two text
  // setters below still get a valid table to search.
  const CVPAPERTABLE table{pInfo != nullptr ? pInfo->cPapers : 0, pInfo != nullptr ? pInfo->pwPaperIds : nullptr,
                           pInfo != nullptr ? pInfo->pPaperSizes : nullptr};
  VSetPaperSizeText(m_hwndPaperSize, pParams);
  VSetPrintedOnText(&pContext->m_UIState, &table, m_hwndPageSize, m_fMarginMark);
  BSetDocumentSizeText(&pContext->m_UIState, &table, m_hwndDocSize);
  // The texts are redrawn without erasing the background. The document size is invalidated just
  // for callers that pass fDocSizeArea, while the page size is redrawn on each call.
  InvalidateRect(m_hwndPageSize, nullptr, FALSE);
  if (fDocSizeArea) InvalidateRect(m_hwndDocSize, nullptr, FALSE);
}

// Returns the index of the first item bound to the control, passing over empty slots, or -1 when
// the control belongs to no item. VOnCommand relies on the negative result to ignore notifications
// from other controls.
int CCVShortcutsPageBase::IFindItemByControl(int iControlId) const {
  for (int i = 0; i < m_cItems; ++i)
    if (m_ppItems[i] != nullptr && m_ppItems[i]->iControlId == iControlId) return i;
  return -1;
}

// Loads the settings stored under m_szCurrentName, so that member must hold the wanted name before
// the call. The callers set it first and then often apply twice, before and after the controls are
// rebuilt.
void CCVPrintingShortcutsSUITab::VApplyShortcutSettings(CVPAGEPARAMS* pParams) {
  CCVOemUI* pPlugin = PPlugin(pParams);
  CCVUIContext* pContext = PContext(pParams);
  if (pPlugin == nullptr || pContext == nullptr) return;
  pPlugin->m_QuickSets.VApplySelectedSUI(m_szCurrentName, pPlugin);
  // the set's duplex word reaches the sheet's duplex item
  pContext->ISelectDuplexItem(pContext->m_UIState.sDuplex);
}

// Opens the image enhancement dialog for the paper quality page's block, although the button sits
// on a shortcuts page. Without that tab there is nothing to edit and the call does nothing.
void CCVShortcutsPageBase::VShowImageEnhancement(HWND hDlg, CVPAGEPARAMS* pParams) {
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  CVPAGEPARAMS* pPq = pParams != nullptr ? PaperQualityBlock(PPlugin(pParams)) : nullptr;
  if (pContext == nullptr || pPq == nullptr) return;
  // The dialog receives the address of this local copy. That holds because DialogBoxParamW is
  // modal and returns only once the dialog has ended; a modeless dialog would be left with a
  // dangling pointer.
  CVPAGEPARAMS copy = *pPq;
  // Template 270 is used when the context is right-to-left, 202 otherwise; the dialog procedure is
  // the same for both.
  DialogBoxParamW(pContext->m_pOEMUIParam != nullptr ? static_cast<HINSTANCE>(pContext->m_pOEMUIParam->hModule) : nullptr,
                  MAKEINTRESOURCEW(pContext->m_fRightToLeft ? 270 : 202), hDlg, &CCVImageEnhancementDlg::IDlgProc,
                  reinterpret_cast<LPARAM>(&copy));
}

// ---- picking a shortcut

void CCVPrintingShortcutsSUITab::VOnShortcutPicked(HWND hDlg, CVPAGEPARAMS* pParams) {
  // The context and plug-in are used without tests from here on, so the caller must pass a block
  // that has both.
  CCVUIContext& ctx = *PContext(pParams);
  CCVOemUI* pPlugin = PPlugin(pParams);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  VResetScaleValues();
  // Read before the flag is cleared on the next line: the two early exits below need to know
  // whether the settings had already left the shortcut.
  const bool fWasCustomized = ctx.m_UIState.dwShortcutModified != 0;
  ctx.m_UIState.dwShortcutModified = 0;
  const LRESULT iSel = SendMessageW(m_hwndList, LB_GETCURSEL, 0, 0);
  const std::u16string text = SListText((int)iSel);
  if (text.empty()) return;
  // the customized entry stands for settings that follow no shortcut: they stay so
  if (cvxui::SameText(text, m_szCustomizedText)) {
    // Puts back the flag cleared above. The driver options and m_szCurrentName are not touched, so
    // the shortcut the settings started from is still known, and Save stays available for them.
    ctx.m_UIState.dwShortcutModified = fWasCustomized ? 1 : 0;
    m_fExtraEntry = FALSE;
    EnableWindow(m_hwndSave, TRUE);
    return;
  }
  // picking the shortcut shown changes nothing, unless the settings had left it
  if (cvxui::SameText(text, m_szCurrentName) && !fWasCustomized && IFindListEntry(m_szCustomizedText, -1) < 0) return;
  m_fExtraEntry = FALSE;
  // The name is stored before anything else is done with it: the predefined test, both
  // applications of the set and VApplySelectedSet all read m_szCurrentName.
  lstrcpynW(m_szCurrentName, text.c_str(), 256);
  VRemoveListItem();
  // A shortcut counts as custom when it is not among the predefined ones. m_szCustomName is
  // written just for custom picks, so it keeps the last custom name while predefined shortcuts are
  // chosen.
  m_fCustom = BIsPredefinedShortcut(pParams, m_szCurrentName) ? FALSE : TRUE;
  if (m_fCustom) lstrcpynW(m_szCustomName, m_szCurrentName, 256);
  BHasColorMgmtOptions(pParams);
  VApplyShortcutSettings(pParams);
  if (!m_fCustom) VApplySelectedSet(m_szCurrentName, pParams);
  VShowShortcut(pPlugin->m_hResourceModule, pParams, FALSE);
  // The set is applied a second time after the controls have been rebuilt, so that its values have
  // the last word over anything VShowShortcut changed on the way.
  VApplyShortcutSettings(pParams);
  int iResult = 0;
  // The constraints are checked after the second application, when media type and print quality
  // have reached the values of the new shortcut. The result is not used here.
  pPlugin->BCheckFeatureConstraint(u"MediaType", hDlg, &iResult);
  pPlugin->BCheckFeatureConstraint(u"PrintQuality", hDlg, &iResult);
  VCheckRollConstraints(pParams, hDlg);
  // The state takes m_szBaseName, not the name picked in the list; the two may differ for a custom
  // shortcut.
  lstrcpynW(ctx.m_UIState.szShortcutName, m_szBaseName, 256);
  VUpdatePreviewState(pParams);
  VUpdatePrintPreview(pParams);
  BNotifySheetIfChanged(pParams);
  ResolutionText(pPlugin);
  // The speed and quality windows belong to the quality slider. They are hidden when no item of
  // the new shortcut is a slider with one of these two keywords.
  bool fSlider = false;
  for (int i = 0; i < m_cItems; ++i)
    if (m_ppItems[i] != nullptr && m_ppItems[i]->iKind == CV_ITEM_SLIDER &&
        (lstrcmpiW(m_ppItems[i]->szKeyword, u"StandardPrintQuality") == 0 ||
         lstrcmpiW(m_ppItems[i]->szKeyword, u"CVSlider") == 0))
      fSlider = true;
  if (!fSlider) {
    ShowWindow(m_hwndSliderSpeed, SW_HIDE);
    ShowWindow(m_hwndSliderQuality, SW_HIDE);
  }
  CVROLLLIMITTEXTS limits{};
  ctx.BBuildPaperSourceSummary(&pPlugin->m_XmlRules, &limits);
  AdvancedColorButtons(pPlugin);
  VDisableSaveAndDelete();
  VStoreMediaTypeName(pPlugin->m_pPaperQualityTab, pParams);
  // Remembered options are laid over predefined shortcuts alone; a custom one keeps the values its
  // own saved set has just brought in.
  if (!m_fCustom) {
    VApplyRememberedOptions(pParams);
    VSyncPaperSizeEntry(pParams);
  }
  VSetColorOptions(pParams);
  if (m_pPublicDM != nullptr && p != nullptr) {
    if (CCVFormStore* pStore = CCVFormStore::PGetInstance()) {
      // The form is looked up by the name in the public DEVMODE, and a negative index means it was
      // not found. The borderless test takes the index plus 5000, so form 12 is asked for as 5012.
      const SHORT sIndex = pStore->SFindFormIndex(m_pPublicDM->dmFormName, 1, m_hPrinter);
      if (sIndex >= 0 && pStore->BIsBorderlessForm((SHORT)(5000 + sIndex), m_hPrinter)) {
        CCVCommon::ISelectOptionIndex(p, u"CVPrintWithMargins", 1, kDocMode);
        // The preview state was worked out earlier in this method, before the margins option was
        // forced to 1, so it is brought up to date again.
        VUpdatePreviewState(pParams);
      }
    }
  }
  // Preview kind 0 with a device web page goes through CVEWSPrintPreview, while kind 1 uses
  // CVPrintPreview. VOnPreviewOption makes the same distinction when the box is clicked.
  if (ctx.m_iPreviewKind == 0 && ctx.m_fDeviceWebPageAvailable) {
    ctx.VUpdatePreviewCheckbox(m_hwndShowPreview);
    SendMessageW(m_hwndShowPreview, BM_SETCHECK, CommandIsTrue(ctx.SCurrentOption(u"CVEWSPrintPreview")) ? BST_CHECKED : BST_UNCHECKED,
                 0);
  }
  // Runs the handler of the first item as if it had just changed. On a page without items the
  // dispatcher's own range check makes this do nothing.
  VOnControlChanged(pParams, 0);
  VRecheckShortcut(pParams, FALSE, FALSE);
  if (!m_fCustom) VOnSliderMoved(pParams);
  VRefreshSizeTexts(pParams, true);
  VInvalidatePreview(true);
  pPlugin->m_QuickSets.VMarkChanged(hDlg);
}

// ---- Save As

void CCVPrintingShortcutsSUITab::VOnSaveAs(HWND hDlg, CVPAGEPARAMS* pParams) {
  // Saving works in stages: ask for the name, save the shortcut, put its row in the list, write
  // the record of extra drop-down entries, save the settings as a quick set, then apply that set.
  // Cancelling the name dialog or a failed BSaveAsCustomShortcut ends it before the list or the
  // record is touched.
  CCVUIContext& ctx = *PContext(pParams);
  CCVOemUI* pPlugin = PPlugin(pParams);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  // The page passes itself to the dialog procedure. The return value tells just OK from the rest;
  // the new name, the anchor and the replace flag are read from members below.
  const INT_PTR answer = DialogBoxParamW(
      p != nullptr ? static_cast<HINSTANCE>(p->hModule) : nullptr,
      MAKEINTRESOURCEW(ctx.m_fRightToLeft ? IDD_DLG_PRESET_NAME_RTL : IDD_DLG_PRESET_NAME), hDlg,
      &CCVPrintingShortcutsSUITab::IDlgProc, reinterpret_cast<LPARAM>(this));
  // The dialog's windows are gone once DialogBoxParamW has returned, so the handle to its edit
  // field must not be kept, whatever the answer was.
  m_hwndNameEdit = nullptr;
  if (answer != IDOK) return;
  if (!BSaveAsCustomShortcut(pParams, hDlg, &ctx.m_UIState, ctx.m_fRightToLeft)) return;
  VSyncSelectedShortcut(pParams, FALSE);
  VShowSummaryItems(TRUE);
  // the list: the new entry after the shortcut it was made from
  const HBITMAP hBitmap = HLoadShortcutBitmap(m_iCustomBitmapId, pParams);
  int iAnchor = IFindListEntry(m_szAnchorName, -1);
  int iNew = -1;
  // When the name was already taken, the stored shortcut, its row, its bitmap and its quick set
  // are all removed first. Otherwise the list would end up with two rows of the same name.
  if (m_fReplaced) {
    VDeleteCustomShortcut(pParams, m_szNewName);
    const int iOld = IFindListEntry(m_szNewName, -1);
    if (iOld >= 0) {
      // m_ListBitmaps runs parallel to the list box, row for row. The bitmap is destroyed and its
      // slot removed together with the row at the same index; leaving one out would shift the
      // pictures of the rows below.
      if (auto h = static_cast<HBITMAP>(m_ListBitmaps.PGetAt(iOld)); h != nullptr) DeleteObject(h);
      m_ListBitmaps.BRemoveAt(iOld);
      SendMessageW(m_hwndList, LB_DELETESTRING, (WPARAM)iOld, 0);
    }
    pPlugin->m_QuickSets.VDeleteSelectedSUI(hDlg, m_szNewName);
    // The anchor is searched again because a removed row above it moves it up. With the old entry
    // at 2 and the anchor at 5, the anchor is now 4 and the new entry goes to 5.
    iAnchor = IFindListEntry(m_szAnchorName, -1);
  }
  // An anchor that is not in the list gives -1, so the new entry then goes to row 0, the top.
  iNew = IInsertListEntry(iAnchor + 1, m_szNewName, hBitmap);
  lstrcpynW(m_szCurrentName, m_szNewName, 256);
  VRemoveListItem();
  // the record: per item its extra drop-down entries with the options they stand for
  CCVCustomShortcut& rec = m_Record;
  VClearCustomShortcut(&rec);
  lstrcpynW(rec.szName, m_szNewName, 256);
  lstrcpynW(rec.szBaseName, m_szAnchorName, 256);
  rec.dwReserved = 0;
  rec.dwBitmapId = (DWORD)m_iCustomBitmapId;
  if (m_cItems > 0)
    rec.ppItems = static_cast<CCVShortcutItem**>(LocalAlloc(LPTR, (size_t)m_cItems * sizeof(CCVShortcutItem*)));
  // If the array could not be allocated, the count becomes 0 as well, so neither the loop nor the
  // writer meets a count without an array behind it.
  rec.cItems = rec.ppItems != nullptr ? m_cItems : 0;
  for (int i = 0; i < rec.cItems; ++i) {
    const CCVDocFeatureItem* pItem = m_ppItems[i];
    auto* pOut = static_cast<CCVShortcutItem*>(LocalAlloc(LPTR, sizeof(CCVShortcutItem)));
    // The slot is stored before the null test so that record and page keep the same index for each
    // item, even where a slot stays null or empty.
    rec.ppItems[i] = pOut;
    if (pOut == nullptr || pItem == nullptr) continue;
    lstrcpynW(pOut->szKeyword, pItem->szKeyword, 256);
    pOut->dwKind = (DWORD)pItem->iKind;
    // Combo boxes with a control can have extra entries. For other items the record keeps just the
    // keyword and the kind.
    HWND hCombo = pItem->iKind == CV_ITEM_COMBO && pItem->iControlId != 0 ? GetDlgItem(hDlg, pItem->iControlId) : nullptr;
    const int cEntries = hCombo != nullptr ? (int)SendMessageW(hCombo, CB_GETCOUNT, 0, 0) : 0;
    const int f = pItem->iFirstCustomEntry;
    if (cEntries <= f) continue;
    // The entries from iFirstCustomEntry on are the extra ones. With 9 entries and a first custom
    // entry of 6, n is 3 and the rows 6, 7 and 8 are recorded.
    const int n = cEntries - f;
    pOut->ppszOptions = static_cast<LPWSTR*>(LocalAlloc(LPTR, (size_t)n * sizeof(LPWSTR)));
    pOut->ppszDisplay = static_cast<LPWSTR*>(LocalAlloc(LPTR, (size_t)n * sizeof(LPWSTR)));
    // cPairs is still 0 from the zero-filled allocation, so an item with one missing array counts
    // as having no pairs.
    if (pOut->ppszOptions == nullptr || pOut->ppszDisplay == nullptr) continue;
    pOut->cPairs = n;
    for (int j = 0; j < n; ++j) {
      WCHAR szText[256] = {};
      // CB_GETLBTEXT takes no buffer size, so the length is asked for first. 255 characters plus
      // the terminator just fill szText; a longer entry is recorded with an empty text.
      if (SendMessageW(hCombo, CB_GETLBTEXTLEN, (WPARAM)(f + j), 0) <= 255)
        SendMessageW(hCombo, CB_GETLBTEXT, (WPARAM)(f + j), (LPARAM)szText);
      pOut->ppszDisplay[j] = NewText(szText);
      std::u16string keyword;
      if (lstrcmpW(pItem->szKeyword, m_szSourceKey) == 0) {
        // the display-name list leaves out options named by resource ids,
        // so the keyword stands one place further on
        LPWSTR* ppszKeys = nullptr;
        LPWSTR* ppszNames = nullptr;
        DWORD cKeys = 0, cNames = 0;
        if (p != nullptr && IGetOptionKeywordsCached(p, pItem->szKeyword, &ppszKeys, &cKeys, 1) == CV_OPT_OK &&
            CCVCommon::IGetOptionDisplayNames(p, pItem->szKeyword, &ppszNames, &cNames) == CV_OPT_OK)
          for (DWORD m = 0; m < cNames; ++m)
            if (ppszNames[m] != nullptr && lstrcmpiW(ppszNames[m], szText) == 0) {
              // A name found at position 2 thus takes the keyword at position 3. The bound on m +
              // 1 covers a match on the last name, where no keyword may follow; the keyword then
              // stays empty.
              if (m + 1 < cKeys && ppszKeys[m + 1] != nullptr) keyword = ppszKeys[m + 1];
              break;
            }
        CCVCommon::VFreeStringArray(ppszKeys, cKeys);
        CCVCommon::VFreeStringArray(ppszNames, cNames);
      } else if (lstrcmpW(pItem->szKeyword, m_szPaperSizeKey) == 0 && BIsStoredSize(szText, pParams)) {
        // A stored size is recorded with its own name as the keyword instead of one looked up in
        // the driver.
        keyword = szText;
      } else {
        LPWSTR pszKey = nullptr;
        if (p != nullptr && IGetOptionKeywordByDisplayName(p, pItem->szKeyword, szText, &pszKey) == CV_OPT_OK &&
            pszKey != nullptr)
          keyword = pszKey;
        // The lookup hands over a LocalAlloc string, which is released here even when the call did
        // not report success.
        if (pszKey != nullptr) LocalFree(pszKey);
      }
      // A keyword that was not found is written as an empty string, which keeps the option and
      // display arrays in step.
      pOut->ppszOptions[j] = NewText(keyword.c_str());
    }
  }
  BWriteCustomShortcut(pParams, rec);
  VClearCustomShortcut(&rec);
  // The record above holds the drop-down entries; the settings themselves are saved here under the
  // same name. Both are needed to bring the shortcut back.
  pPlugin->m_QuickSets.BSaveCurrentAs(hDlg, m_szNewName, m_hwndSave, m_hwndDelete, &ctx.m_UIState, ctx.m_fRightToLeft);
  m_fExtraEntry = FALSE;
  ctx.m_UIState.dwShortcutModified = 0;
  // iNew just shows whether the insertion worked. The row is looked up again by name because
  // VRemoveListItem ran after the insertion and may have moved it.
  if (iNew >= 0) SendMessageW(m_hwndList, LB_SETCURSEL, (WPARAM)IFindListEntry(m_szNewName, -1), 0);
  m_fCustom = TRUE;
  lstrcpynW(m_szCustomName, m_szNewName, 256);
  VApplyShortcutSettings(pParams);
  VDisableSaveAndDelete();
  VUpdateDeleteButton(pParams, SListText((int)SendMessageW(m_hwndList, LB_GETCURSEL, 0, 0)).c_str());
  SetFocus(m_hwndList);
}

// ---- Delete

void CCVPrintingShortcutsSUITab::VOnDelete(HWND hDlg, CVPAGEPARAMS* pParams) {
  // Deletes the selected custom shortcut after a confirmation. Everything after the confirmation
  // block runs in any case, so a refusal, a predefined shortcut or a cancelled question still
  // rebuilds the page for the selected row.
  CCVUIContext& ctx = *PContext(pParams);
  CCVOemUI* pPlugin = PPlugin(pParams);
  const std::u16string text = cvxui::LoadText(*this, 3011, u"Are you sure you want to delete the selected item?");
  const std::u16string caption = m_fRestricted ? std::u16string(u"Printing shortcut:")
                                               : cvxui::LoadText(*this, 4255, u" Printing Shortcuts");
  const int i = (int)SendMessageW(m_hwndList, LB_GETCURSEL, 0, 0);
  BHasColorMgmtOptions(pParams);
  const std::u16string name = SListText(i);
  // only a custom shortcut goes; the helper document's stay
  const bool fDeletable = !name.empty() && !BIsPredefinedShortcut(pParams, name.c_str()) &&
                          !cvxui::SameText(name, m_szCustomizedText);
  // The question is asked only when the row may be deleted, because the condition stops at a false
  // fDeletable.
  if (fDeletable && MessageBoxW(hDlg, text.c_str(), caption.c_str(), MB_OKCANCEL | MB_ICONWARNING) == IDOK) {
    VDeleteCustomShortcut(pParams, name.c_str());
    pPlugin->m_QuickSets.VDeleteSelectedSUI(hDlg, name.c_str());
    // As in VOnSaveAs, the bitmap, its slot and the row must go together, all at the same index.
    if (auto h = static_cast<HBITMAP>(m_ListBitmaps.PGetAt(i)); h != nullptr) DeleteObject(h);
    m_ListBitmaps.BRemoveAt(i);
    SendMessageW(m_hwndList, LB_DELETESTRING, (WPARAM)i, 0);
    // The row that moved into the gap is taken next, or the one above when the last row was
    // deleted. Of 5 rows, deleting row 1 gives row 1 again, while deleting row 4 leaves 4 rows and
    // gives row 3.
    const std::u16string next = SListText(i < IListCount() ? i : i - 1);
    if (!next.empty()) {
      lstrcpynW(m_szCurrentName, next.c_str(), 256);
      VApplyShortcutSettings(pParams);
    }
    VUpdatePrintPreview(pParams);
  }
  VDisableSaveAndDelete();
  const int n = IListCount();
  // The same choice as above. When nothing was deleted, i is still below the count and stays
  // selected; with no selection it is -1 and the block below is skipped.
  const int iNow = i < n ? i : i - 1;
  if (iNow >= 0) {
    SendMessageW(m_hwndList, LB_SETCURSEL, (WPARAM)iNow, 0);
    lstrcpynW(m_szCurrentName, SListText(iNow).c_str(), 256);
  }
  SetFocus(m_hwndList);
  VDisableSaveAndDelete();
  // Worked out again because the current name may have moved from a custom shortcut to a
  // predefined one; the steps below depend on the flag.
  m_fCustom = BIsPredefinedShortcut(pParams, m_szCurrentName) ? FALSE : TRUE;
  VUpdateDeleteButton(pParams, m_szCurrentName);
  VShowShortcut(pPlugin->m_hResourceModule, pParams, FALSE);
  lstrcpynW(ctx.m_UIState.szShortcutName, m_szBaseName, 256);
  if (!m_fCustom) {
    VApplyRememberedOptions(pParams);
    VSyncPaperSizeEntry(pParams);
  }
  VSetColorOptions(pParams);
  SendMessageW(m_hwndShowPreview, BM_SETCHECK, CommandIsTrue(ctx.SCurrentOption(u"CVPrintPreview")) ? BST_CHECKED : BST_UNCHECKED, 0);
  VOnControlChanged(pParams, 0);
  VRecheckShortcut(pParams, FALSE, FALSE);
  VRefreshSizeTexts(pParams, false);
  VInvalidatePreview(false);
}

// ---- Reset

void CCVPrintingShortcutsSUITab::VOnReset(HWND hDlg, CVPAGEPARAMS* pParams) {
  // Brings back the stored settings of the current shortcut. The set is applied both before and
  // after the controls are shown again, and the flags, list selection, Delete button and slider
  // follow from the result.
  CCVUIContext& ctx = *PContext(pParams);
  CCVOemUI* pPlugin = PPlugin(pParams);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  BHasColorMgmtOptions(pParams);
  VApplyShortcutSettings(pParams);
  // The public DEVMODE takes the paper that the set has just put into the state, before the
  // controls are rebuilt from it.
  if (m_pPublicDM != nullptr) m_pPublicDM->dmPaperSize = ctx.m_UIState.sFitPaperSize;
  // While this is TRUE, VOnPaperSizeChanged and VOnOrientationChanged do not pass their setting on
  // through VApplyDocUISetting. VOnOrientationChanged also clears it when it has finished.
  m_fResetting = TRUE;
  VShowShortcut(pPlugin->m_hResourceModule, pParams, m_fCustom ? FALSE : TRUE);
  VApplyShortcutSettings(pParams);
  VSetColorOptions(pParams);
  m_fResetting = FALSE;
  ctx.m_UIState.dwShortcutModified = 0;
  VRemoveListItem();
  const int iEntry = IFindListEntry(m_szCurrentName, -1);
  if (iEntry >= 0) SendMessageW(m_hwndList, LB_SETCURSEL, (WPARAM)iEntry, 0);
  VCheckRollConstraints(pParams, hDlg);
  VSyncSelectedShortcut(pParams, FALSE);
  VUpdateDeleteButton(pParams, m_szCurrentName);
  ResolutionText(pPlugin);
  if (!m_fCustom) VOnSliderMoved(pParams);
  if (ctx.m_iPreviewKind == 1 && ctx.BHasCurrentOption(u"CVPrintPreview"))
    SendMessageW(m_hwndShowPreview, BM_SETCHECK, CommandIsTrue(ctx.SCurrentOption(u"CVPrintPreview")) ? BST_CHECKED : BST_UNCHECKED,
                 0);
  for (int i = 0; i < m_cItems; ++i) {
    const CCVDocFeatureItem* pItem = m_ppItems[i];
    if (pItem == nullptr || (lstrcmpiW(pItem->szKeyword, u"StandardPrintQuality") != 0 &&
                             lstrcmpiW(pItem->szKeyword, u"CVSlider") != 0))
      continue;
    const std::u16string settings = ctx.SCurrentOption(u"CVICDPQSettings");
    if (settings == u"StandardOptions" || settings == u"CustomOptions") {
      // StandardOptions switches the slider and its two end windows on, CustomOptions switches
      // them off. With other values they are left as they are.
      const BOOL fOn = settings == u"StandardOptions";
      for (HWND h : {GetDlgItem(hDlg, pItem->iControlId), m_hwndSliderSpeed, m_hwndSliderQuality}) EnableWindow(h, fOn);
    }
  }
  AdvancedColorButtons(pPlugin);
  VRefreshSizeTexts(pParams, false);
  SetFocus(m_hwndList);
  m_fReset = TRUE;
  VInvalidatePreview(false);
  // The document size is shown just for a custom shortcut that fits to another size or scales. A
  // custom shortcut at 80 percent shows it; at 100 percent without fitting it is hidden, as it is
  // for a predefined one.
  const bool fDocSize = !m_fCustom ? false : (ctx.m_UIState.dwFitToOtherSize == 1 || ctx.m_UIState.sScaling != 100);
  ShowWindow(m_hwndDocSize, fDocSize ? SW_SHOW : SW_HIDE);
  EnableWindow(m_hwndDocSize, fDocSize ? TRUE : FALSE);
  VStoreMediaTypeName(pPlugin->m_pPaperQualityTab, pParams);
  BNotifySheetIfChanged(pParams);
  // With a paper in one of these media groups, a reset sets the gloss enhancer to its WholePage
  // option. The index is looked up by name through the paper quality page's block, so nothing is
  // set without that page.
  if (p != nullptr && ctx.BHasCurrentOption(u"CVICDGlossEnhancer") &&
      (ctx.BIsMediaInGroup(u"CVGlossEnhancerMediaGroup", FALSE) || ctx.BIsMediaInGroup(u"AnyMediaGroup", FALSE))) {
    if (CVPAGEPARAMS* pPq = PaperQualityBlock(pPlugin))
      CCVCommon::ISelectOptionIndex(p, u"CVICDGlossEnhancer",
                                    CCVPaperQualityTab::IFindOptionIndexByName(pPq, u"CVICDGlossEnhancer", u"WholePage"),
                                    kDocMode);
  }
  // After a reset the state's paper size and fit size are equal. This comes last so that it takes
  // up what the steps above left in sFitPaperSize.
  ctx.m_UIState.sPaperSize = ctx.m_UIState.sFitPaperSize;
}

// ---- the other commands

void CCVPrintingShortcutsSUITab::VOnPreviewOption(CVPAGEPARAMS* pParams) {
  CCVUIContext& ctx = *PContext(pParams);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  // The option index follows the box: 1 when checked, 0 otherwise.
  const int iOption = SendMessageW(m_hwndShowPreview, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
  if (p != nullptr) {
    if (ctx.m_iPreviewKind == 1) CCVCommon::ISelectOptionIndex(p, u"CVPrintPreview", iOption, kDocMode);
    else if (ctx.m_iPreviewKind == 0 && ctx.m_fDeviceWebPageAvailable)
      CCVCommon::ISelectOptionIndex(p, u"CVEWSPrintPreview", iOption, kDocMode);
  }
  BNotifySheetIfChanged(pParams);
  CCVOemUI* pPlugin = PPlugin(pParams);
  pPlugin->m_QuickSets.m_bSetSelected = TRUE;
  // The preview choice is part of what a shortcut stores, so a click can lead away from the
  // shortcut or back to it. If the settings differ, Delete is off; if they match again, the row is
  // selected and Delete is on for custom shortcuts.
  if (pPlugin->m_QuickSets.BShortcutDiffersFromSet(ctx.m_UIState, m_szCurrentName)) {
    VSyncSelectedShortcut(pParams, TRUE);
    EnableWindow(m_hwndDelete, FALSE);
  } else {
    const int i = IFindListEntry(m_szCurrentName, -1);
    if (i >= 0) SendMessageW(m_hwndList, LB_SETCURSEL, (WPARAM)i, 0);
    VSyncSelectedShortcut(pParams, FALSE);
    EnableWindow(m_hwndDelete, BIsPredefinedShortcut(pParams, m_szCurrentName) ? FALSE : TRUE);
  }
}

void CCVPrintingShortcutsSUITab::VOnOrientationToggle(HWND hDlg, CVPAGEPARAMS* pParams) {
  CCVUIContext& ctx = *PContext(pParams);
  CCVOemUI* pPlugin = PPlugin(pParams);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  PRIVATEDEVMODE& ui = ctx.m_UIState;
  // The state is turned first and all later steps take their index from it: 0 for portrait, 1 for
  // landscape. A value other than landscape turns into landscape.
  ui.sOrientation = ui.sOrientation == DMORIENT_LANDSCAPE ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
  const int iIndex = ui.sOrientation == DMORIENT_LANDSCAPE ? 1 : 0;
  if (p != nullptr) {
    if (ui.dwPDLType == CV_PDL_PS) {
      // For PostScript the option is turned from its own current keyword, not from the state, so a
      // value that is neither of these two is left alone.
      const std::u16string now = ctx.SCurrentOption(u"CVOrientation");
      if (now == u"CVOrientationLandscape") CCVCommon::ISelectOptionIndex(p, u"CVOrientation", 0, kDocMode);
      else if (now == u"CVOrientationPortrait") CCVCommon::ISelectOptionIndex(p, u"CVOrientation", 1, kDocMode);
      pPlugin->VApplyDocUISetting(u"CVOrientation", ctx.SCurrentOption(u"CVOrientation").c_str(), 0);
    }
    OPTITEM* pOwn = nullptr;
    // This item exists for some printers and not for others. Where it does, its selection is also
    // written directly and flagged as changed.
    if (CCVCommon::IFindOEMItemByDMPubID(p, 103, &pOwn) == CV_OPT_OK && pOwn != nullptr) {
      CCVCommon::ISelectItemOptionByDMPubID(p, 103, -1, iIndex);
      pOwn->Sel = iIndex;
      pOwn->Flags |= OPTIF_CHANGED;
    }
    CCVCommon::ISelectItemOptionByDMPubID(p, DMPUB_ORIENTATION, -1, iIndex);
    pPlugin->VApplyDocUISetting(u"Orientation", ctx.SCurrentOption(u"Orientation").c_str(), 0);
  }
  int iStapling = 0;
  // The handle is cleared and looked up anew, since the shortcut shown may have no stapling item;
  // null then skips the macro instead of reaching an old control.
  m_hwndStapling = nullptr;
  if (BFindItemIndex(m_szStaplingKey, &iStapling) && m_ppItems[iStapling] != nullptr)
    m_hwndStapling = GetDlgItem(hDlg, m_ppItems[iStapling]->iControlId);
  if (m_hwndStapling != nullptr) VRunStaplingMacro(m_hwndStapling, pParams);
  VRefreshSizeTexts(pParams, false);
  VInvalidatePreview(false);
  SetFocus(ui.sOrientation == DMORIENT_LANDSCAPE ? m_hwndPreviewLand : m_hwndPreviewPort);
  BHasPaperSizeItem(pParams);
  // The orientation item is matched to the turned state before the settings are compared with the
  // shortcut, so that the comparison does not meet the old choice.
  VSyncOrientationItem(pParams);
  BNotifySheetIfChanged(pParams);
  VRecheckShortcut(pParams, TRUE, TRUE);
}

void CCVPrintingShortcutsSUITab::VOnAlertRefresh(CVPAGEPARAMS* pParams) {
  CCVOemUI* pPlugin = PPlugin(pParams);
  CCVUIContext& ctx = *PContext(pParams);
  pPlugin->BRefreshMediaStatus(FALSE);
  // The installed rolls are read again just for wide-format printers whose AutoConfiguration is
  // not NOTINSTALLED; the media status above is refreshed for all printers.
  if (cvxui::SameText(ctx.SCurrentOption(u"AutoConfiguration"), u"NOTINSTALLED")) return;
  if (ctx.BIsWidebedPrinter()) pPlugin->VRefreshInstalledRolls();
}

// Carries a choice in a summary control into the settings and then decides whether they still
// match the shortcut. iItem must be a valid index, which VOnCommand makes sure of.
void CCVPrintingShortcutsSUITab::VOnSummarySelection(HWND hDlg, CVPAGEPARAMS* pParams, int iItem) {
  CCVUIContext& ctx = *PContext(pParams);
  CCVOemUI* pPlugin = PPlugin(pParams);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  VDisableSaveAndDelete();
  // Kept from before the change so that the end of the method can tell whether the paper type
  // really changed.
  const std::u16string mediaBefore = ctx.SCurrentOption(u"MediaType");
  BHasColorMgmtOptions(pParams);
  // TRUE while the user's own choice is handled. VOnDuplexChanged reads it: choosing None switches
  // off CVUseAutoDuplexUnit just in this case, not when a shortcut is being applied.
  m_fUserChange = TRUE;
  VOnControlChanged(pParams, iItem);
  VSetColorOptions(pParams);
  m_fUserChange = FALSE;
  if (ctx.m_UIState.dwPDLType == CV_PDL_CVGL2 && p != nullptr) {
    CCVFormStore* pStore = CCVFormStore::PGetInstance();
    const SHORT sIndex =
        pStore != nullptr && m_pPublicDM != nullptr ? pStore->SFindFormIndex(m_pPublicDM->dmFormName, 1, m_hPrinter) : -1;
    // For this page language the margins option follows the paper: 1 for a borderless form.
    // Otherwise it takes the index of CVLayoutType, unless it stands at 3; margins 1 with layout 0
    // become 0, while margins 3 stay.
    if (sIndex >= 0 && pStore->BIsBorderlessForm((SHORT)(5000 + sIndex), m_hPrinter)) {
      CCVCommon::ISelectOptionIndex(p, u"CVPrintWithMargins", 1, kDocMode);
    } else {
      int iMargins = -1, iLayout = -1;
      if (CCVCommon::IGetFeatureOptionIndex(p, u"CVPrintWithMargins", &iMargins) == CV_OPT_OK &&
          CCVCommon::IGetFeatureOptionIndex(p, u"CVLayoutType", &iLayout) == CV_OPT_OK && iMargins != 3 &&
          iMargins != iLayout)
        CCVCommon::ISelectOptionIndex(p, u"CVPrintWithMargins", iLayout, kDocMode);
    }
    VUpdatePreviewState(pParams);
  }
  VRefreshSizeTexts(pParams, true);
  VInvalidatePreview(true);
  // The chosen index is remembered under the item's keyword, after the handler has brought
  // iSelected up to date.
  if (m_ppItems[iItem] != nullptr) VSetOverrideValue(m_ppItems[iItem]->szKeyword, m_ppItems[iItem]->iSelected);
  BNotifySheetIfChanged(pParams);
  if (ctx.m_UIState.dwPDLType == CV_PDL_PS) VOnColorManagement2(pParams);
  if (m_fCustom) {
    pPlugin->m_QuickSets.m_bSetSelected = TRUE;
    // The comparison with the stored set is made for custom shortcuts. For a predefined one
    // m_fDiffers is used as the earlier steps left it.
    m_fDiffers = pPlugin->m_QuickSets.BShortcutDiffersFromSet(ctx.m_UIState, m_szCurrentName);
  }
  VStoreMediaTypeName(pPlugin->m_pPaperQualityTab, pParams);
  if (m_fDiffers) {
    VSyncSelectedShortcut(pParams, TRUE);
    EnableWindow(m_hwndDelete, FALSE);
  } else {
    if (!m_fCustom) VShowSummaryItems(FALSE);
    const int i = IFindListEntry(m_szCurrentName, -1);
    if (i >= 0) SendMessageW(m_hwndList, LB_SETCURSEL, (WPARAM)i, 0);
    VSyncSelectedShortcut(pParams, FALSE);
    VUpdateDeleteButton(pParams, m_szCurrentName);
  }
  const std::u16string mediaAfter = ctx.SCurrentOption(u"MediaType");
  // (the rule sets the print-quality gloss enhancer: the index is that of
  // its own "WholePage", whose options are not the shortcut copy's)
  if (ctx.BHasCurrentOption(u"CVICDGlossEnhancer") && !cvxui::SameText(mediaBefore, mediaAfter.c_str()))
    if (CVPAGEPARAMS* pPq = PaperQualityBlock(pPlugin))
      ctx.VUpdateGlossEnhancer(mediaBefore.c_str(),
                               CCVPaperQualityTab::IFindOptionIndexByName(pPq, u"CVQKDGlossEnhancer", u"WholePage"));
  (void)hDlg;
}

void CCVPrintingShortcutsSUITab::VOnQualitySlider(HWND hDlg, CVPAGEPARAMS* pParams, HWND hwndSlider) {
  CCVUIContext& ctx = *PContext(pParams);
  CCVOemUI* pPlugin = PPlugin(pParams);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  if (hwndSlider == nullptr || p == nullptr) return;
  // The slider position serves directly as an option index, for StandardPrintQuality here and for
  // CVSlider further down.
  const int pos = (int)SendMessageW(hwndSlider, TBM_GETPOS, 0, 0);
  CVPAGEPARAMS* pPq = PaperQualityBlock(pPlugin);
  CCVCommon::ISelectOptionIndex(p, u"StandardPrintQuality", pos, kDocMode);
  const std::u16string quality = ctx.SCurrentOption(u"StandardPrintQuality");
  const PRIVATEDEVMODE* pdm = PSavedState();
  if (quality == u"Fast") {
    // Fast turns maximum detail on when the saved state uses this page language and off for the
    // others; Best turns it off throughout. Both switch extra passes off, and other qualities
    // leave the two options alone.
    CCVCommon::ISelectOptionIndex(p, u"CVMaximumDetail", pdm != nullptr && pdm->dwPDLType == CV_PDL_CVGL2 ? 1 : 0, kDocMode);
    CCVCommon::ISelectOptionIndex(p, u"CVMorePasses", 0, kDocMode);
  } else if (quality == u"Best") {
    CCVCommon::ISelectOptionIndex(p, u"CVMaximumDetail", 0, kDocMode);
    CCVCommon::ISelectOptionIndex(p, u"CVMorePasses", 0, kDocMode);
  }
  // the quality group of the position the slider now stands at: the slider
  // macros of this page's media rows map it (the position first, so that
  // the group is not the one of the position left)
  CCVCommon::ISelectOptionIndex(p, u"CVSlider", pos, kDocMode);
  int group = VUpdateSliderFromQuality(pParams);
  // -1 means that no group was mapped to this position, so the position itself serves as the group
  // index: position 2 then selects group 2.
  if (group == -1) group = pos;
  if (ctx.PFindItem(u"PrintQualityGroup") != nullptr) CCVCommon::ISelectOptionIndex(p, u"PrintQualityGroup", group, kDocMode);
  BNotifySheetIfChanged(pParams);
  VOnMaxDpiWarning(pParams);
  if (ctx.BHasCurrentOption(u"CVICDGlossEnhancer") &&
      (ctx.BIsMediaInGroup(u"CVGlossEnhancerMediaGroup", FALSE) || ctx.BIsMediaInGroup(u"AnyMediaGroup", FALSE)) &&
      pPq != nullptr)
    CCVCommon::ISelectOptionIndex(p, u"CVICDGlossEnhancer",
                                  CCVPaperQualityTab::IFindOptionIndexByName(pPq, u"CVICDGlossEnhancer", u"WholePage"),
                                  kDocMode);
  int iResult = 0;
  // Checked after the quality, slider and group have been selected, so that the constraint sees
  // the final combination.
  pPlugin->BCheckFeatureConstraint(u"PrintQuality", hDlg, &iResult);
  VRecheckShortcut(pParams, FALSE, FALSE);
  ResolutionText(pPlugin);
}

// Sorts first by notification code and then by control. Controls without a fixed id here are
// looked up among the shortcut's items, and an unknown control is ignored.
void CCVPrintingShortcutsSUITab::VOnCommand(HWND hDlg, CVPAGEPARAMS* pParams, int iId, int iCode) {
  CCVUIContext& ctx = *PContext(pParams);
  switch (iCode) {
    case BN_CLICKED:
      switch (iId) {
        case IDC_BTN_SAVE: VOnSaveAs(hDlg, pParams); return;
        case IDC_BTN_DELETE: VOnDelete(hDlg, pParams); return;
        case IDC_SHORTCUT_RESET: VOnReset(hDlg, pParams); return;
        case IDC_CHK_SHOW_PREVIEW_FIN: VOnPreviewOption(pParams); return;
        case IDC_BTN_PREVIEW_LAND:
        case IDC_BTN_PREVIEW_PORT: VOnOrientationToggle(hDlg, pParams); return;
        case IDC_PREVIEW_DOCSIZE:
        case IDC_PREVIEW_DIMENSIONS_SUI:
          // A click on either size text switches the units between 0 and 1. The document size area
          // is redrawn just when it was the one clicked.
          ctx.m_UIState.dwMetric = ctx.m_UIState.dwMetric != 0 ? 0 : 1;
          VRefreshSizeTexts(pParams, iId == IDC_PREVIEW_DOCSIZE);
          return;
        case IDC_BTN_HELP: {
          const PRIVATEDEVMODE* pdm = PSavedState();
          if (pdm != nullptr) VShowHelpTopicForControl(m_hwndHelp, IDC_BTN_HELP, kHelpTopic, pdm->szHelpPath);
          return;
        }
        case IDC_BUTTON_REFRESHALERTS: VOnAlertRefresh(pParams); return;
        default: {
          const int iItem = IFindItemByControl(iId);
          if (iItem < 0) return;
          // This item is a push button that opens a dialog; the dispatcher has no handler for it,
          // so it is caught here.
          if (lstrcmpiW(m_ppItems[iItem]->szKeyword, u"DigitalPhotography") == 0) {
            VShowImageEnhancement(hDlg, pParams);
          } else {
            VOnControlChanged(pParams, iItem);
          }
          BNotifySheetIfChanged(pParams);
          InvalidateRect(m_hwndPageSize, nullptr, FALSE);
          VInvalidatePreview(true);
          return;
        }
      }
    case LBN_SELCHANGE:  // also CBN_SELCHANGE
      if (iId == IDC_LB_DOCTYPE_SETTING) {
        VOnShortcutPicked(hDlg, pParams);
        return;
      }
      // The list box was dealt with above, so what is left are the summary combo boxes. A negative
      // index means the notification came from a control that is no item.
      if (const int iItem = IFindItemByControl(iId); iItem >= 0) VOnSummarySelection(hDlg, pParams, iItem);
      return;
    case CBN_DROPDOWN:
      if (HWND h = GetDlgItem(hDlg, iId)) VFitComboDropWidth(h);
      return;
    case EN_CHANGE:
      if (iId == IDC_TXT_FC_SCALING) {
        // TRUE says that the user is still typing, so a number out of range is not rewritten under
        // the caret. EN_KILLFOCUS passes FALSE and corrects the field then.
        VOnScalingChanged(pParams, TRUE);
        BNotifySheetIfChanged(pParams);
        VInvalidatePreview(false);
      } else if (iId == IDC_TXT_FC_COPIES) {
        VOnCopiesChanged(u"Copies", pParams, IDC_TXT_FC_COPIES);
        BNotifySheetIfChanged(pParams);
      }
      return;
    case EN_KILLFOCUS:
      if (iId == IDC_TXT_FC_SCALING) VOnScalingChanged(pParams, FALSE);
      else if (iId == IDC_TXT_FC_COPIES) VOnCopiesChanged(u"Copies", pParams, IDC_TXT_FC_COPIES);
      return;
    default:
      return;
  }
}
