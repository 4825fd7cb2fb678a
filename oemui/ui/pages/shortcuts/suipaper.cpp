// The simplified Printing Shortcuts page's paper, duplex and stapling
// helpers and the placement of its item holders.
#include <cmath>
#include <string>

#include "common/cvcommon.h"
#include "common/formstore.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/shortcuts/shortcutstabs.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/windows.h"

namespace {


// A control's rectangle in its dialog's client coordinates.
RECT ChildRect(HWND hDlg, HWND hwnd) {
  // GetWindowRect answers in screen coordinates, and a null source window tells MapWindowPoints
  // just that. The count of 2 maps both corners of the rectangle in one call.
  RECT rc{};
  GetWindowRect(hwnd, &rc);
  MapWindowPoints(nullptr, hDlg, reinterpret_cast<POINT*>(&rc), 2);
  return rc;
}

// Dialog units of the page in pixels.
int DluX(HWND hDlg, int x) {
  // MapDialogRect scales by the dialog's font, a horizontal unit being a quarter of the base
  // width: with a base of 6 pixels, 110 units become 165.
  RECT rc{0, 0, x, 0};
  MapDialogRect(hDlg, &rc);
  return rc.right;
}
int DluY(HWND hDlg, int y) {
  // A vertical unit is an eighth of the base height: with a base of 16 pixels, 13 units become 26.
  RECT rc{0, 0, 0, y};
  MapDialogRect(hDlg, &rc);
  return rc.bottom;
}

// Coordinates are those of the parent's client area, as ChildRect returns them. Stacking order and
// activation stay as they were.
void MoveTo(HWND hwnd, int x, int y, int cx, int cy) {
  SetWindowPos(hwnd, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

void CCVPrintingShortcutsSUITab::VSetPaperSizeText(HWND hwndText, CVPAGEPARAMS* pParams) {
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  if (hwndText == nullptr || pContext == nullptr) return;
  CCVUIContext& ctx = *pContext;
  // beside the paper-size item's picture
  int iItem = 0;
  if (m_hDlg != nullptr && BFindItemIndex(m_szPaperSizeKey, &iItem) && m_ppItems[iItem] != nullptr &&
      m_ppItems[iItem]->iHolderId != 0) {
    if (HWND hHolder = GetDlgItem(m_hDlg, m_ppItems[iItem]->iHolderId)) {
      const RECT rc = ChildRect(m_hDlg, hHolder);
      // The label starts 110 units left of the holder's right edge and is 120 wide, so it ends 10
      // units beyond that edge.
      MoveTo(hwndText, rc.right - DluX(m_hDlg, 110), rc.top, DluX(m_hDlg, 120), DluY(m_hDlg, 13));
    }
  }
  // The label has its place by now even if no text can be worked out; on this return and the one
  // below it keeps its old text.
  if (m_pPublicDM == nullptr) return;
  if (CCVFormStore* pStore = CCVFormStore::PGetInstance()) {
    const SHORT sIndex = pStore->SFindFormIndex(m_pPublicDM->dmFormName, 1, m_hPrinter);
    // A stored form is numbered from 5000, so index 3 gives 5003. This changes the public settings
    // too, and the lookup of the dimensions below relies on it; a form not found leaves the number
    // as it is.
    if (sIndex >= 0) m_pPublicDM->dmPaperSize = (SHORT)(5000 + sIndex);
  }
  const CVSHEETINFO* pInfo = PPapers(pParams);
  const CVPAPERTABLE table{pInfo != nullptr ? pInfo->cPapers : 0, pInfo != nullptr ? pInfo->pwPaperIds : nullptr,
                           pInfo != nullptr ? pInfo->pPaperSizes : nullptr};
  LONG w = 0, l = 0;
  if (!ctx.BGetPaperDimensions(m_pPublicDM->dmPaperSize, &w, &l, &table)) return;
  const PRIVATEDEVMODE& ui = ctx.m_UIState;
  const bool fMetric = ui.dwMetric != 0;
  const std::u16string unit = fMetric ? cvxui::LoadText(*this, 3334, u"mm") : cvxui::LoadText(*this, 3333, u"inches");
  auto number = [&](LONG v) -> std::u16string {
    if (fMetric) {
      // tenths of a millimetre to millimetres, a half going down
      WCHAR sz[32] = {};
      // Subtracting 0.5 and rounding up sends 2159 to 216, 2100 to 210 and the exact half 2795 to
      // 279.
      wsprintfW(sz, u"%d", (int)std::ceil(v / 10.0 - 0.5));
      return sz;
    }
    LPWSTR psz = nullptr;
    std::u16string text;
    // An inch is 254 tenths of a millimetre, so 2159 becomes 8.5. The text is allocated by the
    // callee and is freed below even when the call reports failure.
    if (BFormatNumber((float)(v / 254.0), &psz) && psz != nullptr) text = psz;
    if (psz != nullptr) LocalFree(psz);
    return text;
  };
  const bool fTransverse = ui.dwTransverse != 0;
  const bool fLandscape = ui.sOrientation == DMORIENT_LANDSCAPE;
  bool fLengthFirst;
  // For PostScript only the transverse setting swaps the sides. Otherwise transverse reverses what
  // the orientation asks for: paper of 2100 by 2970 reads 210 × 297 in portrait, 297 × 210 in
  // landscape, and 210 × 297 again in transverse landscape.
  if (ui.dwPDLType == CV_PDL_PS) fLengthFirst = fTransverse;
  else fLengthFirst = fTransverse ? !fLandscape : fLandscape;
  const std::u16string first = number(fLengthFirst ? l : w), second = number(fLengthFirst ? w : l);
  const std::u16string text = first + u" \u00D7 " + second + u" " + unit;
  SetWindowTextW(hwndText, text.c_str());
}

void CCVPrintingShortcutsSUITab::VApplyPaperSizeChoice(CVPAGEPARAMS* pParams, int iItem, int iControlId) {
  OEMCUIPPARAM* p = PParam(pParams);
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  CCVOemUI* pPlugin = pParams != nullptr ? PPlugin(pParams) : nullptr;
  if (p == nullptr || pContext == nullptr || iItem < 0 || iItem >= m_cItems || m_ppItems[iItem] == nullptr) return;
  // guards a paper that is refused again and again
  for (int attempt = 0; attempt < 2; ++attempt) {
    CCVDocFeatureItem& item = *m_ppItems[iItem];
    HWND hCombo = m_hDlg != nullptr ? GetDlgItem(m_hDlg, iControlId) : nullptr;
    WCHAR szChosen[256] = {};
    // Before the dialog is ready, or for a hidden item, the box cannot speak for the user and the
    // item's selected option supplies the name.
    const bool fLive = m_fDialogReady && hCombo != nullptr && item.iKind != CV_ITEM_HIDDEN;
    if (fLive) {
      GetWindowTextW(hCombo, szChosen, 256);
    } else if (item.iSelected >= 0 && item.iSelected < item.cOptions && item.ppszDisplay != nullptr &&
               item.ppszDisplay[item.iSelected] != nullptr) {
      lstrcpynW(szChosen, item.ppszDisplay[item.iSelected], 256);
    }
    // Outside PostScript the name is turned into a paper number, stored forms first and the
    // printer's own papers second. An id of 0 means no number was obtained and leaves both
    // settings blocks unchanged.
    if (fLive && pContext->m_UIState.dwPDLType != CV_PDL_PS) {
      SHORT sId = 0;
      CCVFormStore* pStore = CCVFormStore::PGetInstance();
      const SHORT sIndex = pStore != nullptr ? pStore->SFindFormIndex(szChosen, 1, m_hPrinter) : (SHORT)-1;
      if (sIndex >= 0) {
        sId = (SHORT)(5000 + sIndex);
      } else {
        const CVSHEETINFO* pInfo = PPapers(pParams);
        if (pInfo != nullptr) sId = (SHORT)IFindPaperName((int)pInfo->cPapers, pInfo->pwPaperIds, szChosen);
      }
      if (sId != 0) {
        pContext->m_UIState.sPaperSize = sId;
        if (m_pPublicDM != nullptr) m_pPublicDM->dmPaperSize = sId;
      }
    }
    OPTITEM* pForm = nullptr;
    if (CCVCommon::IFindOptItemByDMPubID(p, DMPUB_FORMNAME, -1, &pForm) == CV_OPT_OK && pForm != nullptr) {
      // The paper in force is noted before the new one is selected, since the refusal branch below
      // needs its name.
      LPWSTR pszPrevious = nullptr;
      if (CCVCommon::IGetItemSelectionNameByDMPubID(p, DMPUB_FORMNAME, &pszPrevious) == CV_OPT_OK &&
          pszPrevious != nullptr)
        lstrcpynW(m_szPreviousPaper, pszPrevious, 256);
      if (pszPrevious != nullptr) LocalFree(pszPrevious);
      CCVCommon::ISelectOptionByDisplayName(p, pForm, szChosen, kDocMode);
    }
    int iConflict = 0;
    // The check comes after the selection, so a refusal has to be undone rather than prevented.
    // Without a plug-in iConflict stays 0 and the paper is accepted.
    if (pPlugin != nullptr) pPlugin->BCheckFeatureConstraint(u"PageSize", hCombo, &iConflict);
    if (iConflict == 0) {
      VOnPaperSizeChanged(pParams, iItem, iControlId);
      return;
    }
    // refused: the paper before goes back
    m_fResetting = TRUE;
    if (hCombo != nullptr) {
      LRESULT i = CB_ERR;
      // The start index -1 searches the whole list. A change that did not come from the user, or a
      // name not found, goes back to the item's initial entry.
      if (m_szPreviousPaper[0] != 0 && m_fUserChange)
        i = SendMessageW(hCombo, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)m_szPreviousPaper);
      if (i == CB_ERR) i = item.iInitial;
      SendMessageW(hCombo, CB_SETCURSEL, (WPARAM)i, 0);
      WCHAR szNow[256] = {};
      GetWindowTextW(hCombo, szNow, 256);
      if (m_fUserChange && m_szPreviousPaper[0] != 0 && lstrcmpiW(szNow, m_szPreviousPaper) != 0) {
        const LRESULT j = SendMessageW(hCombo, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)m_szPreviousPaper);
        if (j != CB_ERR) SendMessageW(hCombo, CB_SETCURSEL, (WPARAM)j, 0);
      }
    }
  }
}

BOOL CCVPrintingShortcutsSUITab::BIsStoredSize(LPCWSTR pszPaper, CVPAGEPARAMS*) {
  CCVFormStore* pStore = CCVFormStore::PGetInstance();
  if (pStore == nullptr || pszPaper == nullptr || pszPaper[0] == 0) return FALSE;
  CVFORMENTRY form{};
  SHORT sId = 0;
  // The form and its number are only needed to make the call; the answer is whether the name
  // exists.
  return pStore->BFindFormByName(pszPaper, m_hPrinter, &form, &sId);
}

BOOL CCVPrintingShortcutsSUITab::BGetPaperSizeNames() {
  LPWSTR pszPrinter = nullptr;
  if (!CCVCommon::BGetPrinterName(m_hPrinter, &pszPrinter) || pszPrinter == nullptr) return FALSE;
  DWORD c = 0;
  LPWSTR pNames = nullptr;
  const BOOL fOk = CCVCommon::BGetPaperSizeNames(pszPrinter, u"LPT1:", m_pPublicDM, &c, &pNames);
  LocalFree(pszPrinter);
  if (!fOk) return FALSE;
  // The old names are given up only after the new ones have arrived, so a failed query leaves the
  // earlier buffer and its count usable.
  if (m_pPaperNames != nullptr) LocalFree(m_pPaperNames);
  m_pPaperNames = pNames;
  m_cPaperNames = c;
  return TRUE;
}

int CCVPrintingShortcutsSUITab::IFindPaperName(int cPapers, const WORD* pwIds, LPCWSTR pszName) {
  if (pwIds == nullptr || cPapers <= 0) return 0;
  // The names are read afresh for each search, because a name's position is used as the index into
  // pwIds and the two lists have to agree.
  BGetPaperSizeNames();
  int iMatch = 0;
  // The search stops at the shorter list: 120 numbers with 118 names compare 118 entries, and no
  // names at all compare none.
  const int n = m_pPaperNames != nullptr ? (cPapers < (int)m_cPaperNames ? cPapers : (int)m_cPaperNames) : 0;
  for (int i = 0; i < n; ++i) {
    WCHAR sz[65] = {};
    // Names lie in slots of 64 characters, so entry 2 starts at character 128. A name that fills
    // its slot has no terminator, and the 65th place of the copy supplies it.
    lstrcpynW(sz, m_pPaperNames + (size_t)i * 64, 65);
    if (pszName != nullptr && lstrcmpW(sz, pszName) == 0) iMatch = i;
  }
  // The comparison is exact and the last match wins. Without a match iMatch is still 0 and the
  // first paper's number is returned.
  return pwIds[iMatch];
}

void CCVPrintingShortcutsSUITab::VFillDuplexCombo(CVPAGEPARAMS* pParams) {
  OEMCUIPPARAM* p = PParam(pParams);
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  if (p == nullptr || pContext == nullptr) return;
  PRIVATEDEVMODE& ui = pContext->m_UIState;
  const bool fLandscape = ui.sOrientation == DMORIENT_LANDSCAPE;
  // Duplex is switched on here, in the UI state and in the driver's option alike, even if the
  // shortcut shows no duplex combo box: landscape takes DMDUP_HORIZONTAL with option 2, other
  // orientations DMDUP_VERTICAL with option 1.
  ui.sDuplex = fLandscape ? DMDUP_HORIZONTAL : DMDUP_VERTICAL;
  CCVCommon::ISelectItemOptionByDMPubID(p, DMPUB_DUPLEX, -1, fLandscape ? 2 : 1);
  int iItem = 0;
  if (!BFindItemIndex(u"Duplex", &iItem) || m_ppItems[iItem] == nullptr || m_ppItems[iItem]->iKind != CV_ITEM_COMBO)
    return;
  HWND hCombo = m_hDlg != nullptr ? GetDlgItem(m_hDlg, m_ppItems[iItem]->iControlId) : nullptr;
  LPWSTR pszName = nullptr;
  if (hCombo != nullptr && CCVCommon::IGetItemSelectionNameByDMPubID(p, DMPUB_DUPLEX, &pszName) == CV_OPT_OK &&
      pszName != nullptr) {
    LRESULT i = SendMessageW(hCombo, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)pszName);
    // A name the box lacks is added, and the index of the new entry is then the one selected.
    if (i == CB_ERR) i = SendMessageW(hCombo, CB_ADDSTRING, 0, (LPARAM)pszName);
    SendMessageW(hCombo, CB_SETCURSEL, (WPARAM)i, 0);
  }
  if (pszName != nullptr) LocalFree(pszName);
}

int CCVPrintingShortcutsSUITab::IFillItemCombo(BYTE bDMPubID, LPCWSTR pszFeature, int, HWND hwndCombo,
                                               CVPAGEPARAMS* pParams) {
  OEMCUIPPARAM* p = PParam(pParams);
  if (p == nullptr || hwndCombo == nullptr) return CV_OPT_BAD_ARGUMENT;
  SendMessageW(hwndCombo, CB_RESETCONTENT, 0, 0);
  OPTITEM* pItem = nullptr;
  // An id of 0 means that the feature is looked up by its keyword, as VRunStaplingMacro does.
  const int rc = bDMPubID != 0 ? CCVCommon::IFindOptItemByDMPubID(p, bDMPubID, -1, &pItem)
                               : CCVCommon::IFindFeatureOptItem(p, pszFeature, &pItem);
  int iItem = 0;
  if (rc == CV_OPT_OK && pItem != nullptr && pItem->pOptType != nullptr && BFindItemIndex(pszFeature, &iItem) &&
      m_ppItems[iItem] != nullptr) {
    const CCVDocFeatureItem& item = *m_ppItems[iItem];
    // The shortcut item supplies the texts and their order, while the driver's option list decides
    // which of them are on offer; a text that is hidden, disabled or unknown there is left out.
    for (int j = 0; j < item.cOptions; ++j) {
      LPCWSTR pszText = item.ppszDisplay != nullptr ? item.ppszDisplay[j] : nullptr;
      if (pszText == nullptr) continue;
      for (int k = 0; k < (int)pItem->pOptType->Count; ++k) {
        const OPTPARAM& op = pItem->pOptType->pOptParam[k];
        const auto* pszName = reinterpret_cast<LPCWSTR>(op.pData);
        // The cast pointer may be read only after BIsNameText has accepted it, so this test comes
        // before both comparisons.
        if (!BIsNameText(op.pData) || (op.Flags & (OPTPF_HIDE | OPTPF_DISABLED)) != 0) continue;
        if (lstrcmpW(pszName, u"HelpIndex") == 0 && k == (int)pItem->pOptType->Count - 1) continue;
        if (lstrcmpiW(pszName, pszText) == 0) {
          SendMessageW(hwndCombo, CB_ADDSTRING, 0, (LPARAM)pszName);
          // One match is enough; going on could add the same text twice.
          break;
        }
      }
    }
  }
  LPWSTR* ppsz = nullptr;
  DWORD c = 0;
  // The return value comes from this keyword query and not from the filling above; the array
  // itself is not needed and is freed at once.
  const int result = IGetOptionKeywordsCached(p, pszFeature, &ppsz, &c, 1);
  CCVCommon::VFreeStringArray(ppsz, c);
  return result;
}

int CCVPrintingShortcutsSUITab::VRunStaplingMacro(HWND hwndStapling, CVPAGEPARAMS* pParams) {
  OEMCUIPPARAM* p = PParam(pParams);
  CCVOemUI* pPlugin = pParams != nullptr ? PPlugin(pParams) : nullptr;
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  if (p == nullptr || pPlugin == nullptr || pContext == nullptr || !pPlugin->m_XmlRules.BIsLoaded())
    return CV_OPT_BAD_ARGUMENT;
  // Both texts are held as copies, so the value before the macro can still be compared after the
  // macro has changed the option.
  const std::u16string before = cvxui::CurrentOption(p, m_szStaplingKey);
  const int iChanged = pPlugin->m_XmlRules.BCallMacro(u"macro_StaplingConstraints", before.c_str(), p);
  const std::u16string after = cvxui::CurrentOption(p, m_szStaplingKey);
  LPWSTR pszName = nullptr;
  IGetOptionDisplayNameEx(p, m_szStaplingKey, after.c_str(), &pszName);
  // Refilling empties the box and with it the selection, so one of the branches below has to
  // select an entry again: by display name after a change, by binding the option otherwise.
  const int result = IFillItemCombo(0, m_szStaplingKey, 0, hwndStapling, pParams);
  if (hwndStapling != nullptr) {
    if (iChanged != 0 || !cvxui::SameText(before, after.c_str())) {
      if (pszName != nullptr) {
        const LRESULT i = SendMessageW(hwndStapling, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)pszName);
        if (i != CB_ERR) SendMessageW(hwndStapling, CB_SETCURSEL, (WPARAM)i, 0);
      }
    } else {
      BOOL fChanged = FALSE;
      int iHelp = 0;
      pContext->IBindOptionToControl(0, m_szStaplingKey, hwndStapling, &fChanged, kDocMode, 2, FALSE, 0, &iHelp);
    }
  }
  if (pszName != nullptr) LocalFree(pszName);
  return result;
}

void CCVPrintingShortcutsSUITab::VCheckRollConstraints(CVPAGEPARAMS* pParams, HWND hwnd) {
  CCVOemUI* pPlugin = pParams != nullptr ? PPlugin(pParams) : nullptr;
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  if (pPlugin == nullptr || pContext == nullptr) return;
  const bool ps = pContext->m_UIState.dwPDLType == CV_PDL_PS;
  // The checks are run for their effect and the results are dropped. The paper source comes last,
  // under the keyword InputSlot for PostScript and InputBin otherwise.
  for (LPCWSTR pszFeature : {u"CVDisableAutoCutter", u"CVEnableCropLines", u"CVRemoveMarginsBetweenPages",
                             u"CVSaveRollPaper", u"CVPrintWithMargins", u"CVLayoutType", u"PageSize", u"MediaType",
                             ps ? u"InputSlot" : u"InputBin"}) {
    int iResult = 0;
    pPlugin->BCheckFeatureConstraint(pszFeature, hwnd, &iResult);
  }
}

void CCVPrintingShortcutsSUITab::VStoreMediaTypeName(void*, CVPAGEPARAMS* pParams) {
  OEMCUIPPARAM* p = PParam(pParams);
  if (p == nullptr) return;
  const std::u16string media = cvxui::CurrentOption(p, u"MediaType");
  LPWSTR pszName = nullptr;
  // If there is no media type or no display name for it, m_szMediaTypeName keeps its earlier text.
  if (!media.empty() && IGetOptionDisplayNameEx(p, u"MediaType", media.c_str(), &pszName) == CV_OPT_OK &&
      pszName != nullptr)
    lstrcpynW(m_szMediaTypeName, pszName, 256);
  if (pszName != nullptr) LocalFree(pszName);
}

void CCVPrintingShortcutsSUITab::VLayoutList(CVPAGEPARAMS* pParams, BOOL fLoadMode) {
  (void)fLoadMode;
  IXMLDOMNode* pNode = nullptr;
  // The node is held while the items are loaded from it and released on success and failure alike.
  const BOOL fOk = BGetSelectedShortcut(pParams, &pNode) && BLoadShortcutItems(pNode, pParams);
  if (pNode != nullptr) pNode->Release();
  if (!fOk || m_hDlg == nullptr) return;
  CCVUIContext* pContext = PContext(pParams);
  if (pContext != nullptr && pContext->BIsWidebedPrinter()) {
    // Each holder takes the place of the one two further on, raised by 15 units for the first and
    // by 5 for the sixth. The loop must run upwards: a holder's old position is read as a source
    // before its own turn to move comes.
    for (int q = 0; q <= 5; ++q) {
      HWND hTo = GetDlgItem(m_hDlg, IDC_DC_CTL_HOLDER1 + q), hFrom = GetDlgItem(m_hDlg, IDC_DC_CTL_HOLDER1 + 2 + q);
      if (hTo == nullptr || hFrom == nullptr) continue;
      const RECT rc = ChildRect(m_hDlg, hFrom);
      MoveTo(hTo, rc.left, rc.top - DluY(m_hDlg, 15 - 2 * q), rc.right - rc.left, rc.bottom - rc.top);
    }
    return;
  }
  if (m_hwndPageSize != nullptr && m_hwndDocSize != nullptr) {
    const RECT rc = ChildRect(m_hDlg, m_hwndDocSize);
    MoveTo(m_hwndPageSize, rc.left - DluX(m_hDlg, 7), rc.top, rc.right - rc.left, rc.bottom - rc.top);
  }
  for (int id = IDC_DC_CTL_HOLDER1; id < IDC_DC_CTL_HOLDER1 + 8; ++id) {
    HWND h = GetDlgItem(m_hDlg, id);
    if (h == nullptr) continue;
    const RECT rc = ChildRect(m_hDlg, h);
    // The shift counts from the present position, so a second call on the same dialog would lower
    // the holders by another 16 units.
    MoveTo(h, rc.left, rc.top + DluY(m_hDlg, 16), rc.right - rc.left, rc.bottom - rc.top);
  }
}
