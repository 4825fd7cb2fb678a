// Duplex and manual-duplex rules: which way two-sided printing goes
// (duplex unit, by hand through the print processor's two passes, or not
// at all), kept consistent across the system duplex item, the manual-duplex
// feature and the UI state's duplex words; and the data the manual-duplex
// dialog and the render plug-in read from the private DEVMODE (the step
// table, the face-up/face-down handling of the manual feed and of the
// output bin).
#include <cstring>
#include <string>
#include <vector>

#include "common/formstore.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/unidrv/printoemui.h"

namespace {

// Reads the overlay warning icon on one option as the sign that the current settings exclude it.
// The option need not be the selected one, so a choice can be tested before it is made. A null
// item or an index outside the option list counts as not marked.
bool DuplexMarked(const OPTITEM* pItem, LONG lOption) {
  return pItem != nullptr && pItem->pOptType != nullptr && lOption >= 0 && lOption < pItem->pOptType->Count &&
         (pItem->pOptType->pOptParam[lOption].Flags & OPTPF_OVERLAY_WARNING_ICON) != 0;
}

// Turns a DMDUP value into the option index of the system duplex item: vertical gives 1,
// horizontal gives 2, and simplex or anything unexpected gives 0.
int DuplexOptionOf(SHORT sDuplex) { return sDuplex == DMDUP_VERTICAL ? 1 : sDuplex == DMDUP_HORIZONTAL ? 2 : 0; }

// One character that is not a digit makes the whole result 0, as does an empty string: "12" gives
// 12, "12a" gives 0. Callers therefore cannot tell a bad number from a real zero.
DWORD DuplexDecimal(const std::u16string& s) {
  DWORD v = 0;
  for (char16_t c : s) {
    if (c < u'0' || c > u'9') return 0;
    v = v * 10 + DWORD(c - u'0');
  }
  return v;
}

}  // namespace

// Answers from a value computed once and then cached. With no DuplexUnit option the answer is
// FALSE and nothing is cached; with no system duplex item it is FALSE too, unless fUpdate is set.
BOOL CCVUIContext::BIsDuplexUnitAvailable(BOOL fUpdate) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr) return FALSE;
  std::u16string unit = SCurrentOption(u"DuplexUnit");
  if (unit.empty()) return FALSE;
  OPTITEM* pDuplex = PFindPublicItem(DMPUB_DUPLEX);
  const bool fInstalled = cvxui::SameText(unit, u"INSTALLED") || cvxui::SameText(unit, u"TRUE");
  BOOL fAnswer = FALSE;
  if (pDuplex != nullptr || fUpdate) {
    // The flag is raised before the lookup, so the option and the printer data are consulted once;
    // a later change of either does not alter the cached answer here.
    if (!m_fDuplexUnitComputed) {
      m_fDuplexUnitComputed = TRUE;
      m_fDuplexUnitAvailable = fInstalled;
      DWORD dw = 0;
      // When the printer data value can be read it overrides the option in both directions: 0
      // makes the unit available even if the option says otherwise, and any other value makes it
      // unavailable.
      if (p->hPrinter != nullptr && BReadPrinterDataDword(p->hPrinter, u"FennaDisableDuplex", &dw))
        m_fDuplexUnitAvailable = dw == 0;
    }
    fAnswer = m_fDuplexUnitAvailable;
  }
  DWORD dwUpdate = 0;
  // Writing the answer back into the DuplexUnit item needs both the caller's request and a nonzero
  // value in the printer data.
  if (fUpdate && p->hPrinter != nullptr && BReadPrinterDataDword(p->hPrinter, u"FennaUpdateDuplexSetting", &dwUpdate) &&
      dwUpdate != 0) {
    if (OPTITEM* pUnit = PFindItem(u"DuplexUnit")) {
      // The old selection is saved first because LUpdateUISetting is given it after Sel has
      // already changed.
      LONG lPrevious = pUnit->Sel;
      pUnit->Sel = fAnswer ? 1 : 0;
      pUnit->Flags |= OPTIF_CALLBACK | OPTIF_CHANGED;
      CCVCommon::LUpdateUISetting(p, pUnit, (DWORD)lPrevious, OEMCUIP_PRNPROP);
    }
  }
  return fAnswer;
}

// All conditions must hold: the feature is installed, the system is recent enough for PostScript,
// the EMF level is exactly 3, and a modal dialog is not combined with a printer that is not local.
BOOL CCVUIContext::BIsManualDuplexAvailable() {
  PRIVATEDEVMODE* pdm = PWorkDevmode();
  if (pdm == nullptr || !BIsFeatureInstalled(u"ManualDuplex")) return FALSE;
  if (pdm->dwPDLType == CV_PDL_PS) {
    OSVERSIONINFOW vi{};
    vi.dwOSVersionInfoSize = sizeof vi;
    // PostScript needs Windows NT 5.1 or later: 5.0 is refused, 5.1 and 6.0 pass. A failed version
    // query counts as too old.
    if (!GetVersionExW(&vi) || vi.dwPlatformId != VER_PLATFORM_WIN32_NT || vi.dwMajorVersion < 5 ||
        (vi.dwMajorVersion == 5 && vi.dwMinorVersion < 1))
      return FALSE;
  }
  if (pdm->dwEMFLevel != 3) return FALSE;
  std::u16string model = SCurrentOption(u"CVManualDuplexDialogModel");
  if (!model.empty() && !CCVCommon::BIsLocalPrinter(m_pOEMUIParam->hPrinter) && cvxui::SameText(model, u"Modal"))
    return FALSE;
  return TRUE;
}

// Returns 0 when the option is absent, 1 for TRUE and 2 for any other value.
// VUpdateDuplexSelection acts only on 2, which makes printing by hand win over the unit.
int CCVUIContext::IGetAutoDuplexUnitUse() {
  std::u16string use = SCurrentOption(u"CVUseAutoDuplexUnit");
  if (use.empty()) return 0;
  return cvxui::SameText(use, u"TRUE") ? 1 : 2;
}

// Takes a DMDUP value, not an option index; the conversion happens here. Passing an index would
// select the wrong side.
int CCVUIContext::ISelectDuplexItem(int iDuplex) {
  if (m_pOEMUIParam == nullptr) return CV_OPT_BAD_ARGUMENT;
  return CCVCommon::ISelectItemOptionByDMPubID(m_pOEMUIParam, DMPUB_DUPLEX, 0, DuplexOptionOf((SHORT)iDuplex));
}

void CCVUIContext::VSelectItemOptionKeepMark(BYTE bDMPubID, int iIndex) {
  if (m_pOEMUIParam != nullptr) CCVCommon::ISelectItemOptionByDMPubID(m_pOEMUIParam, bDMPubID, 0, iIndex);
}

// Decides between the unit and printing by hand. The state's sDuplex is the requested binding and
// is only read here; dwManualDuplex and the two items are derived from it. For example, with a
// unit, vertical duplex and a straight paper path, dwManualDuplex becomes 1, the system item goes
// to option 0 and the manual feature to option 1.
void CCVUIContext::VUpdateDuplexSelection() {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  PRIVATEDEVMODE* pdm = PWorkDevmode();
  if (p == nullptr) return;
  PRIVATEDEVMODE* s = PState();
  // Cleared up front so that each path below that does not choose manual duplex leaves it off.
  s->dwManualDuplex = 0;
  const bool ps = pdm != nullptr && pdm->dwPDLType == CV_PDL_PS;
  const LPCWSTR pszManual = ps ? u"JCLCVPrintOnBothSidesManually" : u"CVPrintOnBothSidesManually";
  OPTITEM* pManual = PFindItem(pszManual);
  const BOOL fUnit = BIsDuplexUnitAvailable(FALSE);
  // Without manual duplex the unit, if there is one, simply follows the state, and the manual
  // feature is put back to option 0.
  if (!BIsManualDuplexAvailable()) {
    if (fUnit) ISelectDuplexItem(s->sDuplex);
    if (pManual != nullptr) CCVCommon::ISelectOptionIndex(p, pszManual, 0, OEMCUIP_DOCPROP);
    return;
  }
  if (fUnit) {
    OPTITEM* pDuplex = PFindPublicItem(DMPUB_DUPLEX);
    const int d = DuplexOptionOf(s->sDuplex);
    // On PCL3, a job resized onto another paper is tested against that paper.
    OPTITEM* pPaper = nullptr;
    // Stays -1 until a matching form is found, which tells the restore step below that there is
    // nothing to put back.
    LONG lPaperBefore = -1;
    if (pdm != nullptr && pdm->dwPDLType == CV_PDL_PCL3 && m_UIState.dwFitToOtherSize != 0) {
      // The two lists are parallel: entry i of the ids belongs to name slot i. Both are released
      // with LocalFree after the search.
      WORD* pwIds = nullptr;
      LPWSTR pNames = nullptr;
      DWORD cIds = 0, cNames = 0;
      CCVCommon::BGetPaperSizeIndices(p->pPrinterName, u"LPT1:", p->pPublicDM, &cIds, &pwIds);
      CCVCommon::BGetPaperSizeNames(p->pPrinterName, u"LPT1:", p->pPublicDM, &cNames, &pNames);
      pPaper = PFindPublicItem(DMPUB_FORMNAME);
      for (DWORD i = 0; pwIds != nullptr && pNames != nullptr && pPaper != nullptr && pPaper->pOptType != nullptr &&
                        i < cIds && i < cNames;
           i++) {
        if ((SHORT)pwIds[i] != m_UIState.sFitPaperSize) continue;
        WCHAR szName[65] = {};
        // Each name slot is 64 characters wide and need not end in a null when full, so the buffer
        // holds 65 and the copy always terminates.
        lstrcpynW(szName, pNames + size_t(i) * 64, 65);
        for (LONG o = 0; o < pPaper->pOptType->Count; o++) {
          LPCWSTR pszData = pPaper->pOptType->pOptParam[o].pData;
          // An option's pData can hold a resource id instead of a string pointer, so it is
          // compared only after BIsNameText has accepted it.
          if (BIsNameText(pszData) && lstrcmpiW(pszData, szName) == 0) {
            lPaperBefore = pPaper->Sel;
            // The target paper is selected for a moment so that the marks read for fManualWins
            // reflect that paper and not the one the user sees.
            if (o != pPaper->Sel) {
              pPaper->Sel = o;
              CCVCommon::LUpdateUISetting(p, pPaper, (DWORD)lPaperBefore, OEMCUIP_DOCPROP);
            }
            break;
          }
        }
        break;
      }
      if (pwIds != nullptr) LocalFree(pwIds);
      if (pNames != nullptr) LocalFree(pNames);
    }
    // Manual duplex wins if the wanted duplex option is marked while the manual option is not, if
    // the straight paper path is on, or if the unit's use is turned off by option. This must be
    // evaluated before the paper is restored.
    const bool fManualWins = (DuplexMarked(pDuplex, d) && !DuplexMarked(pManual, 1)) || s->dwStraightPaperPath == 1 ||
                             IGetAutoDuplexUnitUse() == 2;
    if (fManualWins) {
      // Only the system item goes to simplex. sDuplex keeps the binding side, so the request
      // survives for the manual passes and for the next call.
      if (s->sDuplex != DMDUP_SIMPLEX) s->dwManualDuplex = 1;
      ISelectDuplexItem(DMDUP_SIMPLEX);
    } else {
      ISelectDuplexItem(s->sDuplex);
    }
    // Puts the user's paper back, and only if the test above really moved the selection.
    if (pPaper != nullptr && lPaperBefore >= 0 && lPaperBefore != pPaper->Sel)
      VSelectItemOptionKeepMark(DMPUB_FORMNAME, (int)lPaperBefore);
  } else if (s->sDuplex != DMDUP_SIMPLEX) {
    s->dwManualDuplex = 1;
  }
  if (pManual == nullptr) return;
  CCVCommon::ISelectOptionIndex(p, pszManual, s->dwManualDuplex == 1 ? 1 : 0, OEMCUIP_DOCPROP);
}

// Changes the feature's option only; callers keep dwManualDuplex in step themselves. The feature
// has a different name under PostScript.
void CCVUIContext::VSetManualDuplexOption(BOOL fOn) {
  if (m_pOEMUIParam == nullptr) return;
  const bool ps = PWorkDevmode() != nullptr && PWorkDevmode()->dwPDLType == CV_PDL_PS;
  CCVCommon::ISelectOptionIndex(m_pOEMUIParam, ps ? u"JCLCVPrintOnBothSidesManually" : u"CVPrintOnBothSidesManually",
                                fOn ? 1 : 0, OEMCUIP_DOCPROP);
}

// Moves a two-sided job off the duplex unit when its custom size is outside the duplexable range.
// Simplex jobs and jobs already set to manual duplex are left alone.
void CCVUIContext::VResolveCustomSizeDuplex() {
  if (m_pOEMUIParam == nullptr || !BHasCurrentOption(u"CVCustomDUplexableRange")) return;
  PRIVATEDEVMODE* s = PState();
  if (s->sDuplex == DMDUP_SIMPLEX || s->dwManualDuplex != 0) return;
  const int r = IGetCustomSizeDuplexRange();
  if (r != 2) return;  // not a custom size, or inside the duplexable range
  const BOOL fUnit = BIsDuplexUnitAvailable(FALSE);
  if (!fUnit) return;
  ISelectDuplexItem(DMDUP_SIMPLEX);
  // With manual duplex available the job stays two-sided and sDuplex keeps its binding; otherwise
  // the request itself is dropped to simplex.
  if (BIsManualDuplexAvailable()) {
    s->dwManualDuplex = 1;
    VSetManualDuplexOption(TRUE);
  } else {
    s->sDuplex = DMDUP_SIMPLEX;
  }
}

// The state changes only after the option has been selected successfully, so the two do not drift
// apart. Duplex is then decided again, since a straight path of 1 forces manual duplex.
void CCVUIContext::VSetStraightPaperPath(BOOL fOn) {
  if (m_pOEMUIParam == nullptr) return;
  if (CCVCommon::ISelectOptionIndex(m_pOEMUIParam, u"CVStraightPaperPath", fOn ? 1 : 0, OEMCUIP_DOCPROP) != CV_OPT_OK)
    return;
  m_UIState.dwStraightPaperPath = fOn ? 1 : 0;
  VUpdateDuplexSelection();
}

// When neither way of two-sided printing exists, clears the settings that depend on it in both the
// working and the saved copy. pSaved and pPublic may be null.
void CCVUIContext::VResetDuplexStateWhenUnavailable(PRIVATEDEVMODE* pdm, DEVMODEW* pPublic, PRIVATEDEVMODE* pSaved) {
  if (m_pOEMUIParam == nullptr || pdm == nullptr) return;
  if (BIsDuplexUnitAvailable(FALSE) || BIsManualDuplexAvailable()) return;
  for (PRIVATEDEVMODE* q : {pdm, pSaved}) {
    if (q == nullptr) continue;
    q->sDuplex = DMDUP_SIMPLEX;
    q->dwNupOrientationSwitch = 0;
    q->dwStraightPaperPath = 0;
  }
  // Tested on the working copy alone, yet the reset below applies to both copies. Without a
  // booklet, the fit-to-paper settings are kept.
  if (pdm->sBooklet == 0) return;
  for (PRIVATEDEVMODE* q : {pdm, pSaved}) {
    if (q == nullptr) continue;
    q->sBooklet = 0;
    q->dwFitToOtherSize = 0;
    if (pPublic != nullptr) q->sFitPaperSize = pPublic->dmPaperSize;
  }
}

// Fills the step table from option keywords and display names, both split at underscores. A
// keyword gives the row (second field) and the mode (third field); the name gives the two values
// (second and fourth fields). Cells that no option names keep their earlier contents.
BOOL CCVUIContext::BLoadManualDuplexDialogItems() {
  PRIVATEDEVMODE* pdm = PWorkDevmode();
  if (pdm == nullptr) return FALSE;
  LPWSTR* ppszKeys = nullptr;
  LPWSTR* ppszNames = nullptr;
  DWORD cKeys = 0, cNames = 0;
  const LPCWSTR pszFeature = u"CVManualDuplexDialogItems";
  if (CCVCommon::IGetOptionKeywords(m_pOEMUIParam, pszFeature, &ppszKeys, &cKeys, OEMCUIP_DOCPROP) != CV_OPT_OK)
    return FALSE;
  // The keywords are already allocated at this point, so this failure path has to free them before
  // leaving.
  if (CCVCommon::IGetOptionDisplayNames(m_pOEMUIParam, pszFeature, &ppszNames, &cNames) != CV_OPT_OK) {
    CCVCommon::VFreeStringArray(ppszKeys, cKeys);
    return FALSE;
  }
  static const LPCWSTR kModes[] = {u"FACEDOWN-NOROTATE", u"FACEDOWN-ROTATE", u"FACEUP-NOROTATE", u"FACEUP-ROTATE"};
  // Keyword i and name i describe the same option, so the loop stops at the shorter list.
  for (DWORD i = 0; i < cKeys && i < cNames; i++) {
    if (ppszKeys[i] == nullptr || ppszNames[i] == nullptr) continue;
    std::vector<std::u16string> key = cvxui::SplitFields(ppszKeys[i], u'_');
    std::vector<std::u16string> name = cvxui::SplitFields(ppszNames[i], u'_');
    const DWORD step = key.size() > 1 ? DuplexDecimal(key[1]) : 1;
    // the table has steps 1 to 3; other numbers name no step
    if (step < 1 || step > 3 || key.size() < 3) continue;
    int mode = -1;
    for (int m = 0; m < 4 && mode < 0; m++)
      if (lstrcmpiW(key[2].c_str(), kModes[m]) == 0) mode = m;
    if (mode < 0) continue;
    // Each mode owns two neighbouring columns. A key "X_2_FACEUP-ROTATE" with the name "N_10_M_20"
    // has step 2 and mode 3, so row 1 gets 10 in column 6 and 20 in column 7. A missing or
    // non-numeric field stores 0.
    pdm->adwManualDuplexTable[step - 1][mode * 2] = name.size() > 1 ? DuplexDecimal(name[1]) : 0;
    pdm->adwManualDuplexTable[step - 1][mode * 2 + 1] = name.size() > 3 ? DuplexDecimal(name[3]) : 0;
  }
  CCVCommon::VFreeStringArray(ppszKeys, cKeys);
  CCVCommon::VFreeStringArray(ppszNames, cNames);
  return TRUE;
}

// A missing feature counts as face down and still returns TRUE. Among plain keywords the last
// match wins; if none matches, the field keeps its value.
BOOL CCVUIContext::BLoadManualFeedOrientation() {
  PRIVATEDEVMODE* pdm = PWorkDevmode();
  if (pdm == nullptr) return FALSE;
  LPWSTR* ppsz = nullptr;
  DWORD c = 0;
  if (CCVCommon::IGetOptionKeywords(m_pOEMUIParam, u"CVManualFeedOrientation", &ppsz, &c, OEMCUIP_DOCPROP) !=
      CV_OPT_OK) {
    pdm->dwManualFeedFaceUp = 0;
    return TRUE;
  }
  for (DWORD i = 0; i < c; i++) {
    LPCWSTR k = ppsz[i];
    if (k == nullptr) continue;
    if (lstrcmpW(k, u"FACEUP") == 0) pdm->dwManualFeedFaceUp = 1;
    if (lstrcmpW(k, u"FACEDOWN") == 0) pdm->dwManualFeedFaceUp = 0;
    // With a straight paper path the SPP_ keyword overrides the plain ones, and leaving the loop
    // stops later entries from replacing it.
    if (pdm->dwStraightPaperPath != 0 && (lstrcmpW(k, u"SPP_FACEUP") == 0 || lstrcmpW(k, u"SPP_FACEDOWN") == 0)) {
      pdm->dwManualFeedFaceUp = lstrcmpW(k, u"SPP_FACEUP") == 0 ? 1 : 0;
      break;
    }
  }
  CCVCommon::VFreeStringArray(ppsz, c);
  return TRUE;
}

// Stores the result in both the working DEVMODE and the UI state. It is face down (0) unless a
// matching entry says FACEUP, so a missing feature or an unlisted bin also gives 0.
void CCVUIContext::VLoadOutputBinOrientation() {
  PRIVATEDEVMODE* pdm = PWorkDevmode();
  if (pdm == nullptr) return;
  DWORD dwFaceUp = 0;
  LPWSTR* ppsz = nullptr;
  DWORD c = 0;
  if (CCVCommon::IGetOptionKeywords(m_pOEMUIParam, u"CVOutputBinOrientation", &ppsz, &c, OEMCUIP_DOCPROP) ==
      CV_OPT_OK) {
    if (pdm->dwHasOutputBin != 0) {
      std::u16string bin = SCurrentOption(u"OutputBin");
      for (DWORD i = 0; i < c && !bin.empty(); i++) {
        if (ppsz[i] == nullptr) continue;
        std::u16string entry = ppsz[i];
        // Entries pair a bin with a side, split at the first dash: for the selected bin "UPPER",
        // "UPPER-FACEUP" gives 1. Entries without a dash are skipped.
        size_t dash = entry.find(u'-');
        if (dash == std::u16string::npos || !cvxui::SameText(entry.substr(0, dash), bin.c_str())) continue;
        dwFaceUp = cvxui::SameText(entry.substr(dash + 1), u"FACEUP") ? 1 : 0;
        break;
      }
    } else if (c > 0 && ppsz[0] != nullptr) {
      dwFaceUp = lstrcmpiW(ppsz[0], u"FACEUP") == 0 ? 1 : 0;
    }
    CCVCommon::VFreeStringArray(ppsz, c);
  }
  pdm->dwOutputBinFaceUp = dwFaceUp;
  m_UIState.dwOutputBinFaceUp = dwFaceUp;
}

// Acts only when the selected colour space is marked, then announces one marked item again, media
// type before print quality. No selection index is changed here.
int CCVUIContext::IRenotifyConstrainedSelections() {
  OPTITEM* pSpace = PFindItem(u"CVInputColorSpace");
  OPTITEM* pMedia = PFindItem(u"MediaType");
  OPTITEM* pQuality = PFindItem(u"PrintQuality");
  if (pSpace == nullptr || pMedia == nullptr || pQuality == nullptr) return CV_OPT_NOT_FOUND;
  if (!DuplexMarked(pSpace, pSpace->Sel)) return CV_OPT_OK;
  OPTITEM* pItem = DuplexMarked(pMedia, pMedia->Sel) ? pMedia : DuplexMarked(pQuality, pQuality->Sel) ? pQuality : nullptr;
  if (pItem == nullptr) return CV_OPT_OK;
  // Indexing is valid because DuplexMarked has already checked the option type and the range of
  // Sel.
  OPTPARAM& opt = pItem->pOptType->pOptParam[pItem->Sel];
  // The mark is lifted only for the length of the update call and set again afterwards, so the
  // option is unmarked while the selection is announced.
  opt.Flags &= BYTE(~OPTPF_OVERLAY_WARNING_ICON);
  pItem->Flags |= OPTIF_CHANGED;
  CCVCommon::LUpdateUISetting(m_pOEMUIParam, pItem, (DWORD)pItem->Sel, OEMCUIP_DOCPROP);
  opt.Flags |= OPTPF_OVERLAY_WARNING_ICON;
  return CV_OPT_OK;
}

// ---- selections the constraints forbid after a paper change

namespace {

// Same test as DuplexMarked, but for the item's current selection; an item with no valid selection
// counts as unconstrained.
bool DuplexConstrained(const OPTITEM* pItem) {
  return pItem != nullptr && pItem->pOptType != nullptr && pItem->Sel >= 0 && pItem->Sel < pItem->pOptType->Count &&
         (pItem->pOptType->pOptParam[pItem->Sel].Flags & OPTPF_OVERLAY_WARNING_ICON) != 0;
}

}  // namespace

// Works through the marked selections in a fixed order, usually committing the item that stays and
// then moving the one that gives way. Marks are read again before most steps because each update
// can change them. Each change to an item is mirrored in the UI state, which otherwise would still
// hold the excluded value.
void CCVUIContext::VResolveConstrainedSelections() {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr) return;
  PRIVATEDEVMODE* s = &m_UIState;
  const auto* pData = m_pCallerOEMUIParam != nullptr
                          ? static_cast<const CVDOCITEMUSERDATA*>(m_pCallerOEMUIParam->pOEMUserData)
                          : nullptr;
  // May be null, so the uses of the bin and media lists below check it first.
  const CVSHEETINFO* pInfo = pData != nullptr ? pData->pSheetInfo : nullptr;
  const bool ps = PWorkDevmode() != nullptr && PWorkDevmode()->dwPDLType == CV_PDL_PS;
  const LPCWSTR pszManual = ps ? u"JCLCVPrintOnBothSidesManually" : u"CVPrintOnBothSidesManually";
  // Announces an item without changing it: the current selection is also passed as the previous
  // one.
  auto commit = [&](OPTITEM* pItem) { CCVCommon::LUpdateUISetting(p, pItem, (DWORD)pItem->Sel, OEMCUIP_DOCPROP); };
  // An index outside the option list is ignored, so callers can pass one without checking it
  // against the item.
  auto select = [&](OPTITEM* pItem, int iOption) {
    if (pItem == nullptr || pItem->pOptType == nullptr || iOption < 0 || iOption >= pItem->pOptType->Count) return;
    DWORD dwPrevious = (DWORD)pItem->Sel;
    pItem->Sel = iOption;
    pItem->Flags |= OPTIF_CHANGED;
    CCVCommon::LUpdateUISetting(p, pItem, dwPrevious, OEMCUIP_DOCPROP);
  };
  // A booklet cannot survive without two-sided printing, so it is cleared too. Its resize setting
  // is then cleared as well, unless the caller asks to keep it and the paper is larger than the
  // range.
  auto duplexOff = [&](bool fKeepResizeForLargePaper) {
    s->sDuplex = DMDUP_SIMPLEX;
    s->dwNupOrientationSwitch = 0;
    if (s->sBooklet != 0) {
      s->sBooklet = 0;
      if (!fKeepResizeForLargePaper || !BIsPaperLargerThanRange(pInfo)) s->dwFitToOtherSize = 0;
    }
  };
  // The item holds an option index but the state holds a bin id, so selecting option 0 goes with
  // storing the first id, or 0 when there is no list.
  auto firstBin = [&]() -> SHORT {
    return pInfo != nullptr && pInfo->pwBinIds != nullptr && pInfo->cBins > 0 ? (SHORT)pInfo->pwBinIds[0] : 0;
  };
  OPTITEM* pPaper = PFindPublicItem(DMPUB_FORMNAME);
  OPTITEM* pDuplex = PFindPublicItem(DMPUB_DUPLEX);
  OPTITEM* pSource = PFindPublicItem(DMPUB_DEFSOURCE);
  OPTITEM* pMedia = PFindPublicItem(DMPUB_MEDIATYPE);
  // Read once, before anything moves; steps 1 to 3 all rely on this first answer even if an
  // earlier step has cleared the paper's mark.
  const bool paper = DuplexConstrained(pPaper);
  // the media follow-up: the first allowed media, then the quality group
  // through the helper document's macros
  auto freeMedia = [&](bool fFirst) {
    if (pMedia == nullptr || pMedia->pOptType == nullptr) return;
    int option = 0;
    // With fFirst, option 0 is taken whatever its mark. Otherwise the first unmarked option is
    // used: with 0 and 1 marked, that is 2. If all are marked, the media stays as it is.
    if (!fFirst) {
      option = -1;
      for (int i = 0; i < pMedia->pOptType->Count && option < 0; i++)
        if (!(pMedia->pOptType->pOptParam[i].Flags & OPTPF_OVERLAY_WARNING_ICON)) option = i;
      if (option < 0) return;
    }
    select(pMedia, option);
    if (pInfo != nullptr && pInfo->pdwMediaTypeIds != nullptr && (DWORD)option < pInfo->cMediaTypes)
      s->sCombinedMediaType = (SHORT)LOWORD(pInfo->pdwMediaTypeIds[option]);
    OPTITEM* pGroup = PFindItem(u"PrintQualityGroup");
    if (m_pRules != nullptr && m_pRules->BIsLoaded() && pGroup != nullptr) {
      // The order matters: the media macros run for the new media, then the group from the state
      // is selected, and only then do the macros run for the group now current. A negative group
      // in the state leaves the selection alone.
      std::u16string media = SCurrentOption(u"MediaType");
      if (!media.empty()) m_pRules->BRunFeatureMacros(u"MediaType", media.c_str(), p);
      if (s->sPrintQualityGroup >= 0) select(pGroup, s->sPrintQualityGroup);
      std::u16string group = SCurrentOption(u"PrintQualityGroup");
      if (!group.empty()) m_pRules->BRunFeatureMacros(u"PrintQualityGroup", group.c_str(), p);
    }
  };
  // Shared by step 5 and by the per-page checks of step 10. The duplex test comes after the manual
  // one, so it sees the marks left by that change.
  auto manualAndDuplex = [&] {
    if (OPTITEM* pManual = PFindItem(pszManual); DuplexConstrained(pManual)) {
      commit(pManual);
      s->dwManualDuplex = 0;
      select(pManual, 0);
      duplexOff(false);
    }
    if (DuplexConstrained(pDuplex)) {
      commit(pDuplex);
      select(pDuplex, 0);
      duplexOff(false);
    }
  };
  // 1 to 3: what the paper excludes
  if (paper && DuplexConstrained(pDuplex)) {
    commit(pPaper);
    select(pDuplex, 0);
    duplexOff(true);
  }
  if (paper && DuplexConstrained(pSource)) {
    commit(pPaper);
    s->sCombinedSource = firstBin();
    select(pSource, 0);
  }
  if (OPTITEM* pManual = PFindItem(pszManual); paper && DuplexConstrained(pManual)) {
    commit(pPaper);
    s->dwManualDuplex = 0;
    select(pManual, 0);
    duplexOff(false);
  }
  // 4 to 6
  if (OPTITEM* pPath = PFindItem(u"CVStraightPaperPath"); DuplexConstrained(pPath)) {
    commit(pPath);
    s->dwStraightPaperPath = 0;
    select(pPath, 0);
  }
  manualAndDuplex();
  if (DuplexConstrained(pSource)) {
    commit(pSource);
    s->sCombinedSource = firstBin();
    select(pSource, 0);
  }
  // 7 to 9: media
  if (DuplexConstrained(pMedia) && DuplexConstrained(pPaper)) {
    commit(pPaper);
    freeMedia(false);
  }
  // Tested again because the step above may have found no unmarked media, or the paper may not
  // have been constrained at all.
  if (DuplexConstrained(pMedia)) {
    commit(pMedia);
    freeMedia(false);
  }
  // If media and duplex still conflict, the media falls back to option 0 even when that option is
  // marked.
  if (DuplexConstrained(pDuplex) && DuplexConstrained(pMedia)) {
    commit(pMedia);
    freeMedia(true);
  }
  // 10: the first page's and the back cover's own source and media
  if (s->dwDifferentFirstPage == 1 && pSource != nullptr && pMedia != nullptr) {
    // The job's own selections are remembered because the items are borrowed below to try out
    // other pages' source and media.
    const LONG sourceSel = pSource->Sel, mediaSel = pMedia->Sel;
    auto pair = [&](SHORT sBin, SHORT sMediaId) {
      int index = 0;
      // A bin or media id that is not found leaves the item as it was, so the check then runs with
      // the selection already in place.
      if (BFindPaperSourceIndex((WORD)sBin, &index)) VSelectItemOptionKeepMark(DMPUB_DEFSOURCE, index);
      if (BFindMediaTypeIndex((DWORD)(WORD)sMediaId, pInfo, &index)) VSelectItemOptionKeepMark(DMPUB_MEDIATYPE, index);
      manualAndDuplex();
    };
    pair(s->sFirstPageSource, s->sFirstPageMediaType);
    // A duplex setting turned off for either page stays off for the whole job; only source and
    // media are put back afterwards.
    if (s->dwBackCover == 1) pair(s->sBackCoverSource, s->sBackCoverMediaType);
    VSelectItemOptionKeepMark(DMPUB_MEDIATYPE, (int)mediaSel);
    VSelectItemOptionKeepMark(DMPUB_DEFSOURCE, (int)sourceSel);
  }
  // 11
  VSyncNupWithBooklet(pInfo);
}
