// Whether the current settings still match a quick set: group tests over
// the DEVMODE fields a set stores, a test over the set's option pairs, the
// page kinds that choose the group a page is judged by, and the operations
// that withdraw the selection or record the matching set's name.
#include <cstring>
#include <string>

#include "common/optionaccess.h"
#include "oemui/ui/quicksets/quicksetmanager.h"
#include "platform/cpsui/compstui.h"
#include "platform/unidrv/printoemui.h"
#include "platform/windows.h"

namespace {

PRIVATEDEVMODE* MatchImage(OEMCUIPPARAM* p) {
  return p != nullptr ? static_cast<PRIVATEDEVMODE*>(p->pOEMDM) : nullptr;
}

// Comparison stops at the first terminator or after cch characters, so leftovers behind the
// terminator do not count and an unterminated field is not overrun. Case matters.
bool TextDiffers(const WCHAR* a, const WCHAR* b, size_t cch) {
  for (size_t i = 0; i < cch; ++i) {
    if (a[i] != b[i]) return true;
    if (a[i] == 0) return false;
  }
  return false;
}

}  // namespace

BOOL CCVQuickSetManager::BCommonDiffers(const PRIVATEDEVMODE* pdm, const CCVQuickSet* pSet) {
  // A missing state or set counts as "no difference", so it cannot withdraw a selection. The other
  // group tests follow the same rule.
  if (pdm == nullptr || pSet == nullptr) return FALSE;
  const CVQUICKSETSETTINGS& s = pSet->Settings;
  return pdm->sDuplex != s.sDuplex || pdm->sOrientation != s.sOrientation;
}

BOOL CCVQuickSetManager::BColorDiffers(const PRIVATEDEVMODE* pdm, const CCVQuickSet* pSet) {
  if (pdm == nullptr || pSet == nullptr) return FALSE;
  const CVQUICKSETSETTINGS& s = pSet->Settings;
  if (pdm->dwColorMatchingAuto != s.dwColorMatchingAuto || pdm->dwPrintAsGray != s.dwPrintAsGray ||
      pdm->dwColorWord196 != s.dwColorWord196) {
    return TRUE;
  }
  // The DEVMODE keeps these seven values as signed bytes and the set keeps them as LONGs, so they
  // are widened before comparing: a byte of -5 equals a stored -5.
  const INT8* pch = &pdm->achColorAdjust212[0];
  for (int i = 0; i < 7; ++i)
    if (LONG(pch[i]) != s.alColorBytes212[i]) return TRUE;
  if (LONG(pdm->sColorWord200) != s.lColorWord200 || pdm->dwColorWord204 != s.dwColorWord204 ||
      pdm->dwColorWord208 != s.dwColorWord208) {
    return TRUE;
  }
  if (pdm->chLightness != s.chColor219 || pdm->chGrayHighlight != s.chColor220) return TRUE;
  // Eight consecutive bytes are read starting at chGrayMidtone, so the order of the fields that
  // follow it in PRIVATEDEVMODE has to keep matching achColor221.
  const INT8* pch221 = &pdm->chGrayMidtone;
  for (int i = 0; i < 8; ++i)
    if (pch221[i] != s.achColor221[i]) return TRUE;
  return pdm->dwColorWord232 != s.dwColorWord232;
}

BOOL CCVQuickSetManager::BImageShiftDiffers(const PRIVATEDEVMODE* pdm, const CCVQuickSet* pSet) {
  if (pdm == nullptr || pSet == nullptr) return FALSE;
  for (int i = 0; i < 9; ++i)
    if (pdm->adwImageShift[i] != pSet->Settings.adwImageShift[i]) return TRUE;
  return FALSE;
}

BOOL CCVQuickSetManager::BJobStorageDiffers(const PRIVATEDEVMODE* pdm, const CCVQuickSet* pSet) {
  if (pdm == nullptr || pSet == nullptr) return FALSE;
  const CVQUICKSETSETTINGS& s = pSet->Settings;
  BOOL f = FALSE;
  f |= pdm->dwPinRequired != s.dwPinRequired;
  f |= pdm->dwPin != s.dwPin;
  f |= pdm->dwJobRetentionMode != s.dwJobRetentionMode;
  // Some DEVMODE fields go by another name in the set: dwShowJobStorageDialog is kept as
  // dwJobWord3036 and dwUserNameChosen as dwJobWord3028.
  f |= pdm->dwShowJobStorageDialog != s.dwJobWord3036;
  f |= pdm->dwJobStorageWord3032 != s.dwJobWord3032;
  f |= pdm->dwUserNameChosen != s.dwJobWord3028;
  f |= TextDiffers(pdm->szJobName, s.szJobName, 257);
  // This word matters only while the duplicate-name override is present; otherwise a differing
  // value is ignored.
  if (pdm->dwHasDuplicateJobNameOverride != 0) f |= pdm->dwJobStorageWord3048 != s.dwJobWord3048;
  // The user name is compared as soon as either side has one chosen. If neither has, differing
  // leftover text is no difference.
  if (pdm->dwUserNameChosen != 0 || s.dwJobWord3028 != 0) f |= TextDiffers(pdm->szUserName, s.szUserName, 257);
  // Image shift is part of this group, so a shift change is also noticed by callers that run the
  // job storage test but not the image shift test.
  f |= BImageShiftDiffers(pdm, pSet);
  return f ? TRUE : FALSE;
}

BOOL CCVQuickSetManager::BEffectsDiffer(const PRIVATEDEVMODE* pdm, const CCVQuickSet* pSet) {
  if (pdm == nullptr || pSet == nullptr) return FALSE;
  const CVQUICKSETSETTINGS& s = pSet->Settings;
  if (LONG(pdm->sFitPaperSize) != s.lFitPaperSize || pdm->dwScalePage != s.dwScalePage ||
      LONG(pdm->sScaling) != s.lScaling || pdm->dwWatermarkFirstPageOnly != s.dwWatermarkFirstPageOnly) {
    return TRUE;
  }
  std::u16string watermarkOff = SCurrentOption(u"CVNWatermark");
  // Either option value switches the watermark name out of the comparison. The scaling and
  // first-page fields above have been judged by then and still count.
  const bool fNoWatermarks =
      lstrcmpiW(watermarkOff.c_str(), u"INSTALLED") == 0 || lstrcmpiW(watermarkOff.c_str(), u"TRUE") == 0;
  if (fNoWatermarks || !TextDiffers(pdm->szWatermarkName, s.szWatermarkName, 256)) return FALSE;
  // Two spellings of "no watermark" are the same choice.
  return !(CCVUIBase::BIsNoneInAnyLanguage(pdm->szWatermarkName, m_hStringModule) &&
           CCVUIBase::BIsNoneInAnyLanguage(s.szWatermarkName, m_hStringModule));
}

BOOL CCVQuickSetManager::BFinishingDiffers(const PRIVATEDEVMODE* pdm, const CCVQuickSet* pSet) {
  if (pdm == nullptr || pSet == nullptr) return FALSE;
  const CVQUICKSETSETTINGS& s = pSet->Settings;
  if (pdm->dwNupBorders != s.dwNupBorders || LONG(pdm->sNupPageOrder) != s.lNupPageOrder ||
      pdm->dwRotated180 != s.dwRotated180 || pdm->dwTransverse != s.dwTransverse || pdm->dwMirror != s.dwMirror ||
      LONG(pdm->sBooklet) != s.lBooklet || pdm->dwPagesPerSheet != s.dwPagesPerSheet ||
      pdm->dwStraightPaperPath != s.dwDuplexWord1876 || pdm->dwNupOrientationSwitch != s.dwDuplexWord1880) {
    return TRUE;
  }
  // The grid size is clamped to 0 through 5, which bounds the loop at 25 cells. A grid of 3
  // compares the first 9 cells, and a grid of 0 or less compares none.
  int n = m_nPosterGrid < 0 ? 0 : m_nPosterGrid > 5 ? 5 : m_nPosterGrid;
  for (int k = 0; k < n * n; ++k)
    if (pdm->adwPosterCells[k] != s.adwPosterCells[k]) return TRUE;
  return FALSE;
}

BOOL CCVQuickSetManager::BPaperQualityDiffers(const PRIVATEDEVMODE* pdm, const CCVQuickSet* pSet) {
  if (pdm == nullptr || pSet == nullptr) return FALSE;
  const CVQUICKSETSETTINGS& s = pSet->Settings;
  OPTITEM* pMedia = nullptr;
  // Media types are compared only if the driver offers a media type item; the paper sources count
  // either way.
  const bool fMedia = m_pOEMUIParam != nullptr &&
                      CCVCommon::IFindOptItemByDMPubID(m_pOEMUIParam, DMPUB_MEDIATYPE, 0, &pMedia) == CV_OPT_OK;
  if (pdm->dwDifferentFirstPage != s.dwDifferentFirstPage || LONG(pdm->sFirstPageSource) != s.lFirstPageSource)
    return TRUE;
  if (fMedia && LONG(pdm->sFirstPageMediaType) != s.lFirstPageMediaType) return TRUE;
  if (pdm->dwBackCover != s.dwBackCover) return TRUE;
  if (fMedia && LONG(pdm->sBackCoverMediaType) != s.lBackCoverMediaType) return TRUE;
  if (LONG(pdm->sCombinedSource) != s.lPaperSource) return TRUE;
  if (fMedia && LONG(pdm->sCombinedMediaType) != s.lMediaType) return TRUE;
  // The set stores source and media type alternately: entry 1 is at indexes 2 and 3, entry 3 at 6
  // and 7. Entry 0 is not compared, and the combined source and media type are tested separately
  // above.
  for (int i = 1; i < 4; ++i) {
    if (LONG(pdm->aSourceMedia[i].sSource) != s.alSourceMedia[2 * i]) return TRUE;
    if (fMedia && LONG(pdm->aSourceMedia[i].sMediaType) != s.alSourceMedia[2 * i + 1]) return TRUE;
  }
  if (pdm->dwMediaWord7276 != s.dwMediaWord7276 || pdm->dwMediaWord7280 != s.dwMediaWord7280 ||
      pdm->dwMediaWord7284 != s.dwMediaWord7284 || pdm->dwMediaWord3124 != s.dwMediaWord3124 ||
      pdm->sMediaWord5260 != s.sMediaWord5260) {
    return TRUE;
  }
  if (TextDiffers(pdm->szText8072, s.szText8072, 10)) return TRUE;
  for (int i = 0; i < 4; ++i)
    if (pdm->adwValues8092[i] != s.adwValues8092[i]) return TRUE;
  return FALSE;
}

BOOL CCVQuickSetManager::BAccountIdDiffers(const PRIVATEDEVMODE* pdm, const CCVQuickSet* pSet) {
  if (pdm == nullptr || pSet == nullptr) return FALSE;
  return TextDiffers(pdm->szAccountId, pSet->Settings.szAccountId, 32);
}

BOOL CCVQuickSetManager::BSimplifiedLayoutDiffers(const PRIVATEDEVMODE* pdm, const CCVQuickSet* pSet) {
  if (pdm == nullptr || pSet == nullptr) return FALSE;
  // The working DEVMODE only decides whether this test applies; the values compared are those of
  // the pdm passed in. Outside the simplified interface the answer is FALSE.
  PRIVATEDEVMODE* pWork = MatchImage(m_pOEMUIParam);
  if (pWork == nullptr || !BIsSimplifiedWidebedUI(pWork)) return FALSE;
  const CVQUICKSETSETTINGS& s = pSet->Settings;
  return LONG(pdm->sFitPaperSize) != s.lFitPaperSize || pdm->dwFitToOtherSize != s.dwFitToOtherSize ||
         pdm->dwScalePage != s.dwScalePage || LONG(pdm->sScaling) != s.lScaling ||
         pdm->dwNupBorders != s.dwNupBorders || LONG(pdm->sNupPageOrder) != s.lNupPageOrder ||
         pdm->dwPagesPerSheet != s.dwPagesPerSheet;
}

// This test reads the driver's live options, not a DEVMODE passed by the caller, so those options
// have to be up to date. It also relies on m_bDiffFirstPage, which the page checks set before they
// get here.
BOOL CCVQuickSetManager::BGeneralDiffers(const CCVQuickSet* pSet) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (pSet == nullptr || p == nullptr) return FALSE;
  PRIVATEDEVMODE* pWork = MatchImage(p);
  const bool fPostScript = pWork != nullptr && pWork->dwPDLType == CV_PDL_PS;
  BOOL fDiffers = FALSE;
  LPWSTR* ppF = nullptr;
  LPWSTR* ppO = nullptr;
  DWORD c = 0;
  CCVCommon::IGetAllFeatureSettings(p, &ppF, &ppO, &c);
  LPWSTR pszForm = nullptr;
  for (DWORD i = 0; i < c && !fDiffers && ppF != nullptr; ++i) {
    LPCWSTR f = ppF[i];
    LPCWSTR o = ppO != nullptr && ppO[i] != nullptr ? ppO[i] : u"";
    if (f == nullptr || lstrcmpW(f, u"CVDocPropResourceData") == 0) continue;
    bool fSkip = false;
    // These features never count in this loop, whatever the set says. Duplex is judged further
    // down through the public items.
    for (LPCWSTR psz : {u"CVStaplingOpposed", u"Duplex", u"CVPrintOnBothSidesManually",
                        u"JCLCVPrintOnBothSidesManually", u"CVReportSymmetricMargins"})
      fSkip = fSkip || lstrcmpiW(f, psz) == 0;
    // Outside PostScript a ColorMode difference is ignored.
    if (lstrcmpiW(f, u"ColorMode") == 0 && !fPostScript) fSkip = true;
    // With a different first page, paper type and source are left out here; BPaperQualityDiffers
    // compares the corresponding DEVMODE fields.
    if (m_bDiffFirstPage != 0 &&
        (lstrcmpiW(f, u"MediaType") == 0 || lstrcmpiW(f, u"InputBin") == 0 || lstrcmpiW(f, u"InputSlot") == 0))
      fSkip = true;
    if (fSkip) continue;
    const CVQUICKSETPAIR* pPair = nullptr;
    // The first pair of that name is used, and its name is matched with case although the skip
    // tests above ignore case.
    for (const CVQUICKSETPAIR* q = pSet->pPairs; q != nullptr && pPair == nullptr; q = q->pNext)
      if (lstrcmpW(q->pszFeature, f) == 0) pPair = q;
    // A feature the set does not mention is no difference. The reverse also holds: a pair whose
    // feature the driver does not list is never looked at.
    if (pPair == nullptr) continue;
    if (lstrcmpiW(f, u"PageSize") == 0 || lstrcmpiW(f, u"PaperSize") == 0) {
      // The form name is fetched once at most if the call succeeds, kept for a later paper size
      // feature and freed after the loop.
      if (pszForm == nullptr) CCVCommon::IGetItemSelectionNameByDMPubID(p, DMPUB_FORMNAME, &pszForm);
      if (pszForm != nullptr && BIsStoredCustomSize(pszForm)) {
        // For a stored custom size the form name is compared with the set's option, and the
        // driver's own option keyword is not consulted.
        fDiffers = lstrcmpiW(pszForm, pPair->pszOption) != 0;
        continue;
      }
    }
    if (lstrcmpiW(o, pPair->pszOption) == 0) continue;
    LPWSTR pszName = nullptr;
    // A mismatch counts only if the current option has a display name. A differing option without
    // one is passed over, and so is any difference in CVColorAsGray.
    const bool fNamed = IGetOptionDisplayNameEx(p, f, o, &pszName) == CV_OPT_OK && pszName != nullptr;
    if (pszName != nullptr) LocalFree(pszName);
    if (fNamed && lstrcmpiW(f, u"CVColorAsGray") != 0) fDiffers = TRUE;
  }
  if (pszForm != nullptr) LocalFree(pszForm);
  // The arrays are freed with the count they were returned with, so this precedes the reset of c.
  // The cleared pointers then take the public items.
  CCVCommon::VFreeStringArray(ppF, c);
  CCVCommon::VFreeStringArray(ppO, c);
  ppF = ppO = nullptr;
  c = 0;
  BOOL fPublic = FALSE;
  CCVCommon::IGetPublicItemSettings(p, &ppF, &ppO, &c);
  for (DWORD i = 0; i < c && !fPublic && ppF != nullptr; ++i) {
    if (ppF[i] == nullptr || lstrcmpiW(ppF[i], u"Duplex") != 0) continue;
    // The set's last "Duplex" pair, never its first pair.
    const CVQUICKSETPAIR* pLast = nullptr;
    if (pSet->pPairs != nullptr)
      for (const CVQUICKSETPAIR* q = pSet->pPairs->pNext; q != nullptr; q = q->pNext)
        if (lstrcmpW(q->pszFeature, u"Duplex") == 0) pLast = q;
    if (pLast != nullptr) fPublic = lstrcmpW(pLast->pszOption, ppO[i] != nullptr ? ppO[i] : u"") != 0;
  }
  CCVCommon::VFreeStringArray(ppF, c);
  CCVCommon::VFreeStringArray(ppO, c);
  fDiffers |= fPublic;
  OPTITEM* pOrientation = nullptr;
  // The item's selection counts from 0 and the stored orientation from 1, so Sel 0 matches 1
  // (portrait) and Sel 1 matches 2 (landscape). Without the item, orientation is not tested here.
  if (CCVCommon::IFindOEMItemByDMPubID(p, 103, &pOrientation) == CV_OPT_OK && pOrientation != nullptr &&
      pOrientation->Sel + 1 != pSet->Settings.sOrientation) {
    fDiffers = TRUE;
  }
  return fDiffers;
}

// ---- dispatchers

BOOL CCVQuickSetManager::BKindDiffers(const PRIVATEDEVMODE* pdm, const CCVQuickSet* s, int iKind,
                                      BOOL fImageShift) {
  // The page's own group is asked first, and the common and general tests run only while no
  // difference has been found. A kind not listed is judged by those two alone.
  BOOL f = FALSE;
  switch (iKind) {
    case CV_QSKIND_COLOR: f = BColorDiffers(pdm, s); break;
    case CV_QSKIND_JOBSTORAGE: f = BJobStorageDiffers(pdm, s); break;
    // BPageDiffersFromSet passes FALSE, so its image shift page is judged by the common and
    // general tests; VCheckSelectionForPage passes TRUE and includes the shift values.
    case CV_QSKIND_IMAGESHIFT: f = fImageShift && BImageShiftDiffers(pdm, s); break;
    case CV_QSKIND_FINISHING: f = BFinishingDiffers(pdm, s); break;
    case CV_QSKIND_EFFECTS: f = BEffectsDiffer(pdm, s); break;
    case CV_QSKIND_PAPERQUALITY: f = BPaperQualityDiffers(pdm, s); break;
    case CV_QSKIND_ACCOUNT: f = BAccountIdDiffers(pdm, s); break;
    case CV_QSKIND_SIMPLIFIED: f = BSimplifiedLayoutDiffers(pdm, s); break;
    default: break;
  }
  if (!f) f = BCommonDiffers(pdm, s);
  if (!f) f = BGeneralDiffers(s);
  return f;
}

BOOL CCVQuickSetManager::BPageDiffersFromSet(PRIVATEDEVMODE dm, int iKind) {
  // The flag is stored before the comparison because BGeneralDiffers reads the member and does not
  // receive the DEVMODE.
  m_bDiffFirstPage = dm.dwDifferentFirstPage;
  return BKindDiffers(&dm, &m_BaselineSet, iKind, FALSE);
}

BOOL CCVQuickSetManager::BCheckPageAgainstSet(PRIVATEDEVMODE dm) {
  m_bDiffFirstPage = dm.dwDifferentFirstPage;
  const CCVQuickSet* s = &m_BaselineSet;
  if (BPaperQualityDiffers(&dm, s) || BFinishingDiffers(&dm, s) || BImageShiftDiffers(&dm, s)) return TRUE;
  // Some groups count only under a condition: effects at EMF level 3, color in color mode 2, job
  // storage if retention is allowed. Outside it their differences are ignored.
  if (dm.dwEMFLevel == 3 && BEffectsDiffer(&dm, s)) return TRUE;
  if (dm.dwColorMode == 2 && BColorDiffers(&dm, s)) return TRUE;
  if (CCVCommon::BIsJobRetentionAllowed(&dm) && BJobStorageDiffers(&dm, s)) return TRUE;
  return BAccountIdDiffers(&dm, s) || BSimplifiedLayoutDiffers(&dm, s) || BCommonDiffers(&dm, s) ||
         BGeneralDiffers(s);
}

BOOL CCVQuickSetManager::BShortcutDiffersFromSet(PRIVATEDEVMODE dm, LPCWSTR pszName) {
  m_bDiffFirstPage = dm.dwDifferentFirstPage;
  // Without a selected set, or with a name that is not found, the answer is FALSE, which here
  // means "nothing to withdraw" and not "equal".
  if (!m_bSetSelected) return FALSE;
  CCVQuickSet* s = PFindQuickSet(pszName);
  if (s == nullptr) return FALSE;
  BOOL f = FALSE;
  f |= BColorDiffers(&dm, s);
  f |= BJobStorageDiffers(&dm, s);
  f |= BEffectsDiffer(&dm, s);
  f |= BFinishingDiffers(&dm, s);
  f |= BPaperQualityDiffers(&dm, s);
  f |= BSimplifiedLayoutDiffers(&dm, s);
  if (!f) f = BCommonDiffers(&dm, s);
  if (!f) f = BGeneralDiffers(s);
  // A difference also withdraws the selection, so a repeated call returns FALSE until a set is
  // selected again. The name in m_szCurrentName is not changed here.
  if (f) m_bSetSelected = FALSE;
  return f;
}

void CCVQuickSetManager::VCheckSelectionForPage(PRIVATEDEVMODE dm, HWND hwndCombo, HWND hwndSave, HWND hwndDelete,
                                                int iKind) {
  m_bDiffFirstPage = dm.dwDifferentFirstPage;
  if (!m_bSetSelected) return;
  CCVQuickSet* s = PFindQuickSet(m_szCurrentName);
  if (s == nullptr) return;
  if (!BKindDiffers(&dm, s, iKind, TRUE)) return;
  // The prompt is shown before the combo box is read back, so that the current name follows what
  // the box displays afterwards. Without a box, or with an empty one, the prompt text is used.
  VShowNamePrompt(hwndCombo, hwndSave, hwndDelete);
  WCHAR sz[CV_QS_NAME_CCH] = {};
  if (hwndCombo != nullptr && GetWindowTextW(hwndCombo, sz, CV_QS_NAME_CCH) > 0)
    lstrcpynW(m_szCurrentName, sz, CV_QS_NAME_CCH);
  else
    lstrcpynW(m_szCurrentName, m_szPrompt, CV_QS_NAME_CCH);
}

// The sense is reversed from the other tests: TRUE means no group differs, and a null set counts
// as a match. m_bDiffFirstPage is not refreshed, so the general test uses the value of the last
// check that set it.
BOOL CCVQuickSetManager::BAllGroupsMatch(PRIVATEDEVMODE dm, const CCVQuickSet* s) {
  if (s == nullptr) return TRUE;
  return !(BSimplifiedLayoutDiffers(&dm, s) || BAccountIdDiffers(&dm, s) || BColorDiffers(&dm, s) ||
           BJobStorageDiffers(&dm, s) || BEffectsDiffer(&dm, s) || BFinishingDiffers(&dm, s) ||
           BPaperQualityDiffers(&dm, s) || BCommonDiffers(&dm, s) || BImageShiftDiffers(&dm, s) ||
           BGeneralDiffers(s));
}

void CCVQuickSetManager::VStoreMatchingSetName(PRIVATEDEVMODE* pdm) {
  if (m_pOEMUIParam == nullptr || pdm == nullptr) return;
  if (m_bSetSelected) {
    lstrcpynW(pdm->szQuickSetName, m_szCurrentName, CV_QS_NAME_CCH);
    return;
  }
  // With no set selected, the factory name is recorded only if every group matches. Otherwise the
  // name already in the DEVMODE stays as it was.
  CCVQuickSet* pFactory = PFindQuickSet(m_szFactoryName);
  if (pFactory != nullptr && BAllGroupsMatch(*pdm, pFactory))
    lstrcpynW(pdm->szQuickSetName, m_szFactoryName, CV_QS_NAME_CCH);
}

void CCVQuickSetManager::VCheckSelectedSetOptions() {
  if (!m_bSetSelected) return;
  CCVQuickSet* s = PFindQuickSet(m_szCurrentName);
  // Only the driver's options and the orientation are compared here, as no DEVMODE is passed in.
  // Flag and name are then reset together, which keeps the prompt and "not selected" in step.
  if (s == nullptr || !BGeneralDiffers(s)) return;
  m_bSetSelected = FALSE;
  lstrcpynW(m_szCurrentName, m_szPrompt, CV_QS_NAME_CCH);
}

void CCVQuickSetManager::VClearModifiedName() {
  // A conflict between options is enough to withdraw the selection; the set's own values are not
  // compared.
  if (m_pOEMUIParam == nullptr || !m_bSetSelected || !CCVCommon::BAnyOptionInConflict(m_pOEMUIParam)) return;
  m_bSetSelected = FALSE;
  lstrcpynW(m_szCurrentName, m_szPrompt, CV_QS_NAME_CCH);
}

BOOL CCVQuickSetManager::VMarkChanged(HWND hwndPage) {
  // PSM_CHANGED goes to the property sheet, the page's parent, which then enables its Apply
  // button. Without a page window no message is sent, but the change is still recorded.
  if (hwndPage != nullptr) SendMessageW(GetParent(hwndPage), PSM_CHANGED, WPARAM(hwndPage), 0);
  m_bSheetChanged = TRUE;
  return TRUE;
}
