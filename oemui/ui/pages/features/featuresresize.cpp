// The Features page's resizing group: print at actual size or fit the
// document onto another paper (the fit-to list of the printer's papers),
// read into the settings and set from them, with the rules that tie
// resizing to borderless and banner papers, margins, posters and the
// PostScript scaling features.
#include <cstring>
#include <string>
#include <vector>

#include "common/formstore.h"
#include "common/optionaccess.h"
#include "common/uibase.h"
#include "oemui/ui/pages/features/featuressupport.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"

using namespace cvxfeat;

namespace {

// A name the custom paper size dialog keeps among the borderless forms.
bool FrIsBorderlessFormName(LPCWSTR pszName) { return CCVCommon::BQueryMakerRegValue(pszName) != FALSE; }

// The Finishing page's flag is cleared just when the option really went to 0, so the flag and the
// setting do not drift apart.
void FrSelectPosterOff(CVPAGEPARAMS* pParams) {
  if (cvxfin::Select(pParams, u"CVPosterPrinting", 0) == CV_OPT_OK) {
    if (CCVFinishingTab* pFin = FtFinishing(pParams)) pFin->m_fPosterOn = FALSE;
  }
}

}  // namespace

CCVFeaturesLists::~CCVFeaturesLists() { VFreePaperSizeNames(); }

// ---- the driver's paper names

BOOL CCVFeaturesLists::BGetPaperSizeNames(CVPAGEPARAMS* pParams) {
  // The old list goes first, so a repeated call does not leak it, and a failure further down
  // leaves the members at null and 0 rather than at stale names.
  VFreePaperSizeNames();
  OEMCUIPPARAM* p = FtParam(pParams);
  CVSHEETINFO* pInfo = FtInfo(pParams);
  if (p == nullptr || p->pPrinterName == nullptr) return FALSE;
  LPCWSTR pszPort = pInfo != nullptr ? pInfo->szPortName : u"";
  // With a null output buffer DeviceCapabilities returns the number of names and writes nothing.
  const int c = DeviceCapabilitiesW(p->pPrinterName, pszPort, DC_PAPERNAMES, nullptr, p->pPublicDM);
  // a count the driver cannot give leaves the list empty
  if (c < 0) return FALSE;
  // DC_PAPERNAMES fills fixed records of 64 characters, so name i starts at 64 * i. One zeroed
  // record is added at the end, which also keeps the request above zero bytes when the count is 0.
  auto* pNames = static_cast<WCHAR*>(LocalAlloc(LPTR, sizeof(WCHAR) * 64 * ((size_t)c + 1)));
  if (pNames == nullptr) return FALSE;
  int r = DeviceCapabilitiesW(p->pPrinterName, pszPort, DC_PAPERNAMES, pNames, p->pPublicDM);
  if (r == -1) {
    WCHAR sz[256] = {};
    wsprintfW(sz, u"\nCCVFeaturesTab::BGetPaperSizeNames(2)::- %u ", GetLastError());
    OutputDebugStringW(sz);
    // The driver gets up to four more tries, half a second apart, so a driver that keeps failing
    // holds the calling thread for about two seconds. The first success ends the loop.
    for (int i = 0; i < 4 && r == -1; i++) {
      Sleep(500);
      r = DeviceCapabilitiesW(p->pPrinterName, pszPort, DC_PAPERNAMES, pNames, p->pPublicDM);
      WCHAR szRetry[50] = {};
      wsprintfW(szRetry, u"\n%u ", GetLastError());
      OutputDebugStringW(szRetry);
    }
    if (r == -1) {
      LocalFree(pNames);
      return FALSE;
    }
    OutputDebugStringW(u"DeviceCapabilities Passed");
  }
  // From here the object owns the block, and VFreePaperSizeNames releases it with LocalFree to
  // match the LocalAlloc above. The early returns before this point leave the members empty.
  m_pPaperNames = pNames;
  m_cPaperNames = c;
  return TRUE;
}

// Resetting both members makes a second call harmless; the destructor and BGetPaperSizeNames both
// rely on that.
void CCVFeaturesLists::VFreePaperSizeNames() {
  if (m_pPaperNames != nullptr) LocalFree(m_pPaperNames);
  m_pPaperNames = nullptr;
  m_cPaperNames = 0;
}

// Returns a paper id, not an index. The text of the list entry is searched in the driver's names,
// and the id at the same position in the sheet's table is the result. Text is the link because the
// list leaves papers out, so its positions do not match the driver's. The result is 0 when the
// table is empty or no name matches.
SHORT CCVFeaturesLists::IFindPaperIndexByName(CVPAGEPARAMS* pParams, int iFitIndex) {
  CVSHEETINFO* pInfo = FtInfo(pParams);
  if (pInfo == nullptr || pInfo->pwPaperIds == nullptr || pInfo->cPapers == 0) return 0;
  // Without names there is nothing to compare, so the table's first paper stands in.
  if (m_pPaperNames == nullptr) return (SHORT)pInfo->pwPaperIds[0];
  const std::u16string text = ComboEntryText(H(IDC_CBO_DEST_PAPER_SIZE), iFitIndex);
  // Names and ids are parallel arrays with separate counts, so the loop stops at the shorter one.
  for (int i = 0; i < m_cPaperNames && (DWORD)i < pInfo->cPapers; i++) {
    WCHAR sz[256] = {};
    // A name that fills all 64 characters has no terminator in its record. The limit of 65 copies
    // at most 64 characters and adds one, so the copy does not run on into the next name.
    lstrcpynW(sz, m_pPaperNames + 64 * (size_t)i, 65);
    if (text == sz) return (SHORT)pInfo->pwPaperIds[i];
  }
  return 0;
}

// The reverse of IFindPaperIndexByName: id to position, position to name, name to list entry. If
// an id occurs twice, the first position counts. The result is -1 when the id is unknown, its name
// is empty, or the list does not hold that name, so callers need a fallback.
int CCVFeaturesLists::IFindPaperNameIndexByValue(CVPAGEPARAMS* pParams, SHORT sPaper) {
  CVSHEETINFO* pInfo = FtInfo(pParams);
  if (m_pPaperNames == nullptr || pInfo == nullptr || pInfo->pwPaperIds == nullptr) return -1;
  int j = 0;
  const int c = m_cPaperNames < (int)pInfo->cPapers ? m_cPaperNames : (int)pInfo->cPapers;
  while (j < c && pInfo->pwPaperIds[j] != (WORD)sPaper) j++;
  if (j == c) return -1;  // the empty name after the last is never in the list
  WCHAR sz[65] = {};
  lstrcpynW(sz, m_pPaperNames + 64 * (size_t)j, 65);
  if (sz[0] == 0) return -1;
  return FtFindExact(H(IDC_CBO_DEST_PAPER_SIZE), sz);
}

// Gives the percentage at which the document's paper fits whole onto the paper chosen in the list.
// In mode 2 the stored percentage is returned as it is. If an object, a table or a dimension is
// lacking, the answer is 100, meaning no resizing.
int CCVFeaturesLists::IComputeFitScale(CVPAGEPARAMS* pParams) {
  if (!FtUsable(pParams)) return 100;
  CCVUIContext* c = FtCtx(pParams);
  OEMCUIPPARAM* p = FtParam(pParams);
  if (m_iResizingMode == 2) return c->PState()->sScaling;
  CVSHEETINFO* pInfo = FtInfo(pParams);
  if (pInfo == nullptr || pInfo->pPaperSizes == nullptr || p->pPublicDM == nullptr) return 100;
  CVPAPERTABLE table{pInfo->cPapers, pInfo->pwPaperIds, pInfo->pPaperSizes};
  LONG w2 = 0, h2 = 0, w1 = 0, h1 = 0;
  // The target comes from the list's current entry, not from sFitPaperSize, so the result follows
  // a choice that has not been stored yet.
  const SHORT sTarget = IFindPaperIndexByName(pParams, ComboSel(H(IDC_CBO_DEST_PAPER_SIZE)));
  if (!c->BGetPaperDimensions(sTarget, &w2, &h2, &table) ||
      !c->BGetPaperDimensions(p->pPublicDM->dmPaperSize, &w1, &h1, &table) || w1 <= 0 || h1 <= 0)
    return 100;
  // Takes the smaller of the width and height ratios so that neither side overflows the target.
  // Cross-multiplying compares them without dividing, and LONGLONG keeps the products from
  // overflowing.
  const float ratio = (LONGLONG)w2 * h1 > (LONGLONG)h2 * w1 ? (float)h2 / (float)h1 : (float)w2 / (float)w1;
  const float percent = ratio * 100.0f;
  // The cast drops the fraction. From 2100 x 2970 to 1480 x 2100, 1480 * 2970 = 4395600 is not
  // above 2100 * 2100 = 4410000, so the width decides: 1480 / 2100 gives 70.47 and the result is
  // 70.
  return (int)percent;
}

// ---- the fit-to list

void CCVFeaturesLists::VFillFitToPaperCombo(CVPAGEPARAMS* pParams) {
  if (!FtUsable(pParams)) return;
  CCVUIContext* c = FtCtx(pParams);
  OEMCUIPPARAM* p = FtParam(pParams);
  CVSHEETINFO* pInfo = FtInfo(pParams);
  HWND hFit = H(IDC_CBO_DEST_PAPER_SIZE);
  if (p->pPublicDM == nullptr || hFit == nullptr) return;
  OPTITEM* pAuto = c->PFindItem(u"CVPSAutoScaling");
  // Where the printer has this option, its choices make up the list and the form names below are
  // not used. VUpdatePSScaling later matches the list's text against the same option, so the
  // entries must keep the option's own texts.
  if (pAuto != nullptr) {
    SendMessageW(hFit, CB_RESETCONTENT, 0, 0);
    // Starts at 1 because option 0 is the one VUpdatePSScaling selects when the document is not
    // fitted to another paper.
    for (int o = 1; o < FtOptionCount(pAuto); o++) {
      LPCWSTR psz = PszOptionText(pAuto, o);
      if (psz == nullptr) continue;
      if (lstrcmpW(psz, u"CVCustomPaperSize") != 0) {
        if (FtVisible(pAuto, o)) SendMessageW(hFit, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(psz));
        continue;
      }
      // The custom-size choice is not shown itself; the names of the custom forms take its place.
      // VUpdatePSScaling turns such a name back into this choice.
      LPWSTR* ppsz = nullptr;
      DWORD cNames = 0;
      if (BGetCustomSizeNames(pParams, &ppsz, &cNames)) {
        for (DWORD i = 0; i < cNames; i++)
          if (ppsz[i] != nullptr) SendMessageW(hFit, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ppsz[i]));
        CCVCommon::VFreeStringArray(ppsz, cNames);
      }
    }
    return;
  }
  OPTITEM* pForm = c->PFindPublicItem(DMPUB_FORMNAME);
  if (pForm == nullptr) return;
  DWORD dwMaxW = 0, dwMaxL = 0;
  c->VGetActualCustomRange(&dwMaxW, &dwMaxL);
  const bool fLargeScale = c->BIsScaleFromLargePaperInstalled() != FALSE;
  DWORD cNames = 0;
  LPWSTR pNames = nullptr;
  // This is the shared helper with its own buffer, not the member list of the same kind. The block
  // is freed at the end of the method.
  const bool fNames = CCVCommon::BGetPaperSizeNames(p->pPrinterName, pInfo != nullptr ? pInfo->szPortName : u"",
                                                    p->pPublicDM, &cNames, &pNames) &&
                      pNames != nullptr;
  LPWSTR* ppszKeys = nullptr;
  DWORD cKeys = 0;
  // The keywords run parallel to the form item's options. If they cannot be read, the count of 0
  // makes the lookups below yield null instead of reading past the array.
  if (CCVCommon::IGetOptionKeywords(p, FtSizeFeature(pParams), &ppszKeys, &cKeys, OEMCUIP_DOCPROP) != CV_OPT_OK) {
    ppszKeys = nullptr;
    cKeys = 0;
  }
  SendMessageW(hFit, CB_RESETCONTENT, 0, 0);
  if (fNames) {
    CCVOemUI* pPlugin = FtPlugin(pParams);
    for (DWORD n = 0; n < cNames; n++) {
      WCHAR szName[65] = {};
      lstrcpynW(szName, pNames + 64 * (size_t)n, 65);
      bool fQualified = false;
      // A driver name enters the list when a visible form option carries the same text and passes
      // the tests. The search goes on after an option that fails, since a later one may have the
      // same text and qualify.
      for (int o = 0; o < FtOptionCount(pForm) && !fQualified; o++) {
        LPCWSTR psz = PszOptionText(pForm, o);
        if (!FtVisible(pForm, o) || lstrcmpW(psz, szName) != 0 || FrIsBorderlessFormName(psz)) continue;
        LPCWSTR pszKey = (DWORD)o < cKeys ? ppszKeys[o] : nullptr;
        const bool fOversize = pPlugin != nullptr && pPlugin->m_pPaperQualityTab != nullptr &&
                               pPlugin->m_pPaperQualityTab->m_CustomPaperDlg.BFindStoredSize(psz, nullptr);
        // A size stored by the custom paper dialog qualifies whatever its keyword says; other
        // papers must be neither banner nor borderless.
        fQualified = fOversize || (!CVIsBannerPaperKeyword(pszKey) && !CVIsBorderlessPaperKeyword(pszKey));
      }
      if (!fQualified) continue;
      if (fLargeScale && pInfo != nullptr && pInfo->pPaperSizes != nullptr && n < pInfo->cPapers) {
        const POINT& size = pInfo->pPaperSizes[n];
        // The limits are a hundred times finer than the paper table, hence the division. A width
        // limit of 215900 becomes 2159, so a paper 2159 wide stays and one 2160 wide is left out.
        // Both sides must fit.
        if (!(dwMaxW / 100 >= (DWORD)size.x && dwMaxL / 100 >= (DWORD)size.y)) continue;
      }
      SendMessageW(hFit, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(szName));
    }
  } else {
    // Without the driver's names the visible form options go in directly, without the banner,
    // borderless and size tests.
    for (int o = 0; o < FtOptionCount(pForm); o++)
      if (FtVisible(pForm, o)) SendMessageW(hFit, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(PszOptionText(pForm, o)));
  }
  if (pNames != nullptr) LocalFree(pNames);
  if (ppszKeys != nullptr) CCVCommon::VFreeStringArray(ppszKeys, cKeys);
}

// Collects the names of stored forms that lie within the custom-size limits. On TRUE the caller
// owns the array and its strings and frees them with VFreeStringArray. TRUE can also come with a
// count of 0, and with a null array when the store has no forms.
BOOL CCVFeaturesLists::BGetCustomSizeNames(CVPAGEPARAMS* pParams, LPWSTR** pppszNames, DWORD* pc) {
  CCVOemUI* pPlugin = FtPlugin(pParams);
  OEMCUIPPARAM* p = FtParam(pParams);
  if (pppszNames == nullptr || pc == nullptr || pPlugin == nullptr || p == nullptr ||
      pPlugin->m_pPaperQualityTab == nullptr)
    return FALSE;
  *pppszNames = nullptr;
  *pc = 0;
  CCVPaperQualityTab* pPQ = pPlugin->m_pPaperQualityTab;
  // The Paper/Quality page's own rules come first; the calling page's are used when that page has
  // none.
  CCVXmlRules* pRules = FtRules(&pPQ->m_Params) != nullptr ? FtRules(&pPQ->m_Params) : FtRules(pParams);
  if (pRules == nullptr) return FALSE;
  // the helper document's size macros fill the Paper/Quality page's limits
  const CVCUSTOMSIZELIMITS& limits = pPQ->m_CustomPaperDlg.m_Limits;
  // The rules object keeps this pointer after the method returns, so it goes on referring to the
  // dialog inside the Paper/Quality page. The macros must run before the forms are tested, because
  // the limits reference above reads the same structure.
  pRules->m_pCustomSizeLimits = &pPQ->m_CustomPaperDlg.m_Limits;
  if (pRules->BIsLoaded()) pRules->BRunFeatureMacros(u"CustomSize", nullptr, p);
  CCVFormStore* pStore = CCVFormStore::PGetInstance();
  if (pStore == nullptr) return FALSE;
  const int b = pStore->SGetFormCount(0, p->hPrinter);
  const int n = b + pStore->SGetFormCount(1, p->hPrinter);
  if (n <= 0) return TRUE;
  auto** ppsz = static_cast<LPWSTR*>(LocalAlloc(LPTR, sizeof(LPWSTR) * (size_t)n));
  if (ppsz == nullptr) return FALSE;
  DWORD kept = 0;
  for (int j = 0; j < n; j++) {
    // Two groups of forms are walked with one counter. With b = 3, j = 2 gives index 2, while j =
    // 3 gives CV_STORED_FORM_BASE and j = 4 the number after it.
    const SHORT sIndex = j < b ? SHORT(j) : SHORT(CV_STORED_FORM_BASE + j - b);
    CVFORMENTRY form{};
    if (!pStore->BGetForm(sIndex, p->hPrinter, &form) || form.Flags != 0) continue;
    // Forms outside the limits return null and are skipped. Counting with kept closes the gaps, so
    // the first *pc entries are all filled.
    if (LPWSTR psz = cvxfeat::PszFormNameWithin(form, limits)) ppsz[kept++] = psz;
  }
  *pppszNames = ppsz;
  *pc = kept;
  return TRUE;
}

// Tries the stored target paper, then the document's paper, then the first entry. The list must
// already be filled, because the lookup goes by its texts.
void CCVFeaturesLists::VSelectDestPaperSize(CVPAGEPARAMS* pParams) {
  OEMCUIPPARAM* p = FtParam(pParams);
  if (p == nullptr) return;
  HWND hFit = H(IDC_CBO_DEST_PAPER_SIZE);
  int i = IFindPaperNameIndexByValue(pParams, FtCtx(pParams)->PState()->sFitPaperSize);
  if (i < 0 && p->pPublicDM != nullptr) i = IFindPaperNameIndexByValue(pParams, p->pPublicDM->dmPaperSize);
  cvxfin::ComboSet(hFit, i >= 0 ? i : 0);
}

// ---- the group from and into the settings

void CCVFeaturesLists::VSyncResizingControls(CVPAGEPARAMS* pParams, int iMode) {
  // Mode 0 carries the settings to the controls and mode 2 carries the controls to the settings;
  // other values do nothing.
  if (iMode == 0) VInitResizingControls(pParams);
  else if (iMode == 2) VReadResizingControls(pParams);
}

// Besides setting the controls, this also writes to the settings: in the actual-size case the
// target paper is brought in line with the entry shown.
void CCVFeaturesLists::VInitResizingControls(CVPAGEPARAMS* pParams) {
  if (!FtUsable(pParams)) return;
  CCVUIContext* c = FtCtx(pParams);
  OEMCUIPPARAM* p = FtParam(pParams);
  PRIVATEDEVMODE* s = c->PState();
  CVSHEETINFO* pInfo = FtInfo(pParams);
  HWND hFit = H(IDC_CBO_DEST_PAPER_SIZE);
  // The mode is derived from the stored settings and kept for VApplyResizingMode, IComputeFitScale
  // and VUpdatePSScaling, which read it instead of working it out again.
  m_iResizingMode = CCVUIContext::IGetScalingType(s->dwFitToOtherSize, s->sScaling);
  const bool fLargeScale =
      cvxfin::OptIs(pParams, u"ScaleFromLargePaper", u"INSTALLED") || cvxfin::OptIs(pParams, u"ScaleFromLargePaper", u"TRUE");
  const bool fLarger = c->BIsPaperLargerThanRange(pInfo) != FALSE;
  const SHORT sDoc = p->pPublicDM != nullptr ? p->pPublicDM->dmPaperSize : 0;
  if (s->dwFitToOtherSize) {
    Enable(hFit, true);
    if (fLargeScale && fLarger) {
      VSelectDestPaperSize(pParams);
    } else {
      int i = IFindPaperNameIndexByValue(pParams, s->sFitPaperSize);
      if (i < 0) i = IFindPaperNameIndexByValue(pParams, sDoc);
      cvxfin::ComboSet(hFit, i >= 0 ? i : 0);
    }
  } else if (fLargeScale && fLarger) {
    Enable(hFit, true);
    VSelectDestPaperSize(pParams);
  } else {
    Enable(hFit, false);
    // At actual size the disabled list still shows the document's paper. Banner and borderless
    // papers are normally kept out of the list, so the lookup can fail and a related paper is
    // sought below.
    int i = IFindPaperNameIndexByValue(pParams, sDoc);
    if (i < 0) {
      if (c->BIsBannerPaperSelected()) {
        LPWSTR pszHalf = nullptr;
        if (c->BGetHalfSizePaperName(&pszHalf) && pszHalf != nullptr) i = FtFindExact(hFit, pszHalf);
        if (pszHalf != nullptr) LocalFree(pszHalf);
      } else if (c->BIsBorderlessPaperSelected()) {
        s->dwFitToOtherSize = 0;
        s->dwScalePage = 0;
        WCHAR szDoc[256] = {};
        if (BGetDocumentPaperName(pParams, szDoc) && szDoc[0] != 0) {
          const int n = cvxfin::ComboCount(hFit);
          for (int k = 0; k < n && i < 0; k++) {
            // The document's paper name is compared with each entry's keyword, not with its
            // display text, and without regard to case.
            const std::u16string key =
                CCVPaperQualityTab::SKeywordOfDisplayName(c, u"PaperSize", ComboEntryText(hFit, k).c_str());
            if (!key.empty() && lstrcmpiW(key.c_str(), szDoc) == 0) i = k;
          }
        }
        if (i < 0) i = FtFindExact(hFit, u"LETTER");
      }
    }
    if (i < 0) i = 0;
    cvxfin::ComboSet(hFit, i);
    // Reads the entry back so that the stored paper matches what is shown. A result of 0 means no
    // match and leaves the old value alone.
    const SHORT sId = IFindPaperIndexByName(pParams, i);
    if (sId > 0) s->sFitPaperSize = sId;
  }
  if (fLarger) {
    // This has to come before VApplyResizingMode, which reads the poster flag.
    if (CCVFinishingTab* pFin = FtFinishing(pParams)) pFin->m_fPosterOn = FALSE;
  }
  // Runs last because it has the final word on whether the list is enabled, whatever the branches
  // above set.
  VApplyResizingMode(pParams);
  VUpdateMarginControls(pParams);
}

// Brings the two radio buttons and the list in line with m_iResizingMode. Mode 0 also puts the
// percentage back to 100, while mode 2 clears both buttons and leaves the stored percentage alone.
void CCVFeaturesLists::VApplyResizingMode(CVPAGEPARAMS* pParams) {
  CCVUIContext* c = FtCtx(pParams);
  if (c == nullptr) return;
  PRIVATEDEVMODE* s = c->PState();
  CCVFinishingTab* pFin = FtFinishing(pParams);
  const bool fBanner = c->BIsBannerPaperSelected() != FALSE, fBorderless = c->BIsBorderlessPaperSelected() != FALSE;
  if (fBanner || (pFin != nullptr && pFin->m_fPosterOn == 1) || s->dwPagesPerSheet != 1 || fBorderless)
    Check(H(IDC_RB_ACTUAL_SIZE), true);
  // Borderless and banner papers do not go together with minimized margins, so that option is
  // switched off here.
  if (fBorderless || fBanner) cvxfin::Select(pParams, u"CVMinimizeMargins", 0);
  switch (m_iResizingMode) {
    case 0:
      Check(H(IDC_RB_ACTUAL_SIZE), true);
      Check(H(IDC_RB_PRINT_DOC_ON), false);
      Enable(H(IDC_CBO_DEST_PAPER_SIZE), false);
      s->sScaling = 100;
      break;
    case 1:
      Check(H(IDC_RB_ACTUAL_SIZE), false);
      Check(H(IDC_RB_PRINT_DOC_ON), true);
      Enable(H(IDC_CBO_DEST_PAPER_SIZE), true);
      break;
    case 2:
      Check(H(IDC_RB_ACTUAL_SIZE), false);
      Check(H(IDC_RB_PRINT_DOC_ON), false);
      Enable(H(IDC_CBO_DEST_PAPER_SIZE), false);
      break;
    default:
      break;
  }
}

void CCVFeaturesLists::VReadResizingControls(CVPAGEPARAMS* pParams) {
  if (!FtUsable(pParams)) return;
  CCVUIContext* c = FtCtx(pParams);
  OEMCUIPPARAM* p = FtParam(pParams);
  PRIVATEDEVMODE* s = c->PState();
  // m_iResizingMode is not updated here, yet VUpdatePSScaling below depends on it, so it must
  // already agree with the radio buttons.
  if (Checked(H(IDC_RB_PRINT_DOC_ON))) {
    s->dwFitToOtherSize = 1;
    s->sFitPaperSize = IFindPaperIndexByName(pParams, ComboSel(H(IDC_CBO_DEST_PAPER_SIZE)));
    // A poster and fitting to another paper exclude each other; choosing the latter turns the
    // poster off.
    FrSelectPosterOff(pParams);
    // VUpdatePSScaling sets this to 1 again if dwFitToOtherSize is still on by then. It stays 0
    // when the pages-per-sheet rule below has switched fitting off.
    s->dwScalePage = 0;
  } else {
    s->dwFitToOtherSize = 0;
  }
  // Must precede VUpdatePSScaling, which reads sScaling to choose the document option in mode 2.
  s->sScaling = 100;
  s->sLayoutScaling = 100;
  if (s->dwPagesPerSheet != 1) {
    s->sScaling = 100;
    // Several pages per sheet cancel fitting and make the document's paper the target again. A
    // booklet keeps the chosen target.
    if (s->sBooklet == 0) {
      s->dwFitToOtherSize = 0;
      if (p->pPublicDM != nullptr) s->sFitPaperSize = p->pPublicDM->dmPaperSize;
    }
  }
  VUpdateMarginRules(pParams);
  VUpdatePSScaling(pParams);
  s->lStartPage = kStartPageFeatures;
  // The working DEVMODE is a second copy of the settings and needs the same start page.
  if (PRIVATEDEVMODE* w = c->PWorkDevmode()) w->lStartPage = kStartPageFeatures;
}

// ---- margins

void CCVFeaturesLists::VUpdateMarginControls(CVPAGEPARAMS* pParams) {
  CCVUIContext* c = FtCtx(pParams);
  if (c == nullptr) return;
  PRIVATEDEVMODE* s = c->PState();
  if (c->BIsBannerPaperSelected()) {
    for (LPCWSTR psz : {u"CVEmulateTonerlineMargins", u"CVSymmetricMargins", u"CVMinimizeMargins"})
      cvxfin::Select(pParams, psz, 0);
    // Clearing both flags stops the restore step below from selecting the remembered margins again
    // for a banner paper.
    c->m_fSymmetricMarginsSetByUser = FALSE;
    c->m_fMinimizeMarginsPage = FALSE;
  }
  const bool fManual = c->m_fAlignMarginsForMD && c->BIsManualDuplexAvailable() && s->dwManualDuplex != 0;
  const bool fAuto = c->BIsDuplexUnitAvailable(FALSE) && s->sDuplex != DMDUP_SIMPLEX && !fManual;
  // The remembered margin choices are put back for one-sided printing. While either kind of
  // two-sided printing is active they are left as they are.
  if (!fManual && !fAuto) {
    if (c->m_fSymmetricMarginsSetByUser) cvxfin::Select(pParams, u"CVSymmetricMargins", c->m_fSymmetricMargins ? 1 : 0);
    if (c->m_fMinimizeMarginsPage) cvxfin::Select(pParams, u"CVMinimizeMargins", c->m_iMinimizeMarginsSaved);
  }
  VUpdatePreserveLayout(pParams);
}

// Settles the margin options after a change and works out whether symmetric margins are to be
// reported. VReadResizingControls calls it before the PostScript options are updated.
void CCVFeaturesLists::VUpdateMarginRules(CVPAGEPARAMS* pParams) {
  CCVUIContext* c = FtCtx(pParams);
  if (c == nullptr) return;
  PRIVATEDEVMODE* s = c->PState();
  // The page has no margin boxes: both options read as switched off.
  BOOL fChanged = FALSE;
  for (LPCWSTR psz : {u"CVEmulateTonerlineMargins", u"CVSymmetricMargins"})
    c->IBindOptionToControl(0, psz, nullptr, &fChanged, OEMCUIP_DOCPROP, 3, TRUE, 0, nullptr);
  if (CCVFinishingTab* pFin = FtFinishing(pParams)) pFin->BSetPosterSelection(c, pFin->m_c.hPagesPerSheet);
  const bool fManual = c->m_fAlignMarginsForMD && c->BIsManualDuplexAvailable() && s->dwManualDuplex != 0;
  const bool fAuto = c->BIsDuplexUnitAvailable(FALSE) && s->sDuplex != DMDUP_SIMPLEX && !fManual;
  // Two-sided printing counts when the printer has CVAutoDuplexScaling and it is not TRUE; a
  // printer without that option is not reported on this ground. CVSymmetricMargins at TRUE is
  // enough by itself, even for one-sided printing.
  const bool fReport = ((fManual || fAuto) && cvxfin::HasItem(pParams, u"CVAutoDuplexScaling") &&
                        !cvxfin::OptIs(pParams, u"CVAutoDuplexScaling", u"TRUE")) ||
                       cvxfin::OptIs(pParams, u"CVSymmetricMargins", u"TRUE");
  cvxfin::Select(pParams, u"CVReportSymmetricMargins", fReport ? 1 : 0);
}

// While CVBorderLessPhoto is TRUE, this forces actual size and drops centering and the margin
// options. Mode, radio buttons and settings change together, so a later read of the controls does
// not bring fitting back.
void CCVFeaturesLists::VUpdateBorderlessCenter(CVPAGEPARAMS* pParams) {
  CCVUIContext* c = FtCtx(pParams);
  if (c == nullptr || !cvxfin::OptIs(pParams, u"CVBorderLessPhoto", u"TRUE")) return;
  PRIVATEDEVMODE* s = c->PState();
  m_iResizingMode = 0;
  Check(H(IDC_RB_ACTUAL_SIZE), true);
  Check(H(IDC_RB_PRINT_DOC_ON), false);
  s->dwFitToOtherSize = 0;
  s->sScaling = 100;
  Enable(H(IDC_CBO_DEST_PAPER_SIZE), false);
  s->dwScalePage = 1;
  for (LPCWSTR psz : {u"CVCenterOnPage", u"CVEmulateTonerlineMargins", u"CVSymmetricMargins", u"CVMinimizeMargins"})
    cvxfin::Select(pParams, psz, 0);
  // Otherwise VUpdateMarginControls would restore the margin choices just switched off.
  c->m_fSymmetricMarginsSetByUser = FALSE;
  c->m_fMinimizeMarginsPage = FALSE;
}

// Carries the resizing mode over to the PostScript options: first the document option, then the
// target paper, and for a custom form its dimensions too.
void CCVFeaturesLists::VUpdatePSScaling(CVPAGEPARAMS* pParams) {
  if (!FtUsable(pParams)) return;
  CCVUIContext* c = FtCtx(pParams);
  OEMCUIPPARAM* p = FtParam(pParams);
  PRIVATEDEVMODE* s = c->PState();
  // Modes 0 and 1 map to themselves. In mode 2 the percentage decides: 100 gives 0, the same as
  // actual size, and 75 gives 2.
  const int iDoc = m_iResizingMode == 0 ? 0 : m_iResizingMode == 1 ? 1 : (s->sScaling == 100 ? 0 : 2);
  // Stands before the early returns so that it also takes effect on printers without the
  // PostScript options.
  if (s->dwFitToOtherSize) s->dwScalePage = 1;
  if (m_iResizingMode < 0 || m_iResizingMode > 2) return;
  if (cvxfin::Select(pParams, u"CVPSDocumentOptions", iDoc) != CV_OPT_OK) return;
  if (iDoc != 1) {
    cvxfin::Select(pParams, u"CVPSAutoScaling", 0);
    return;
  }
  HWND hFit = H(IDC_CBO_DEST_PAPER_SIZE);
  BOOL fChanged = FALSE;
  // Binding matches the list's text to an option. Only "no option for this text" goes on, since
  // the entry may then be the name of a custom form; after any other result there is nothing more
  // to set.
  if (c->IBindOptionToControl(0, u"CVPSAutoScaling", hFit, &fChanged, OEMCUIP_DOCPROP, 3, FALSE, 0, nullptr) !=
      CV_OPT_NO_OPTION_FOR_TEXT)
    return;
  if (CCVCommon::ISelectOptionByKeyword(p, u"CVPSAutoScaling", u"CVCustomPaperSize", OEMCUIP_DOCPROP) != CV_OPT_OK)
    return;
  // GetForm takes a writable string, so it works on a copy of the entry's text.
  std::u16string text = ComboSelectedText(hFit);
  DWORD cbNeeded = 0;
  // This first call is expected to fail and just report the size needed. The size stays too small
  // when the form is unknown, and the method then ends without touching the stored dimensions.
  GetFormW(p->hPrinter, text.data(), 1, nullptr, 0, &cbNeeded);
  if (cbNeeded < sizeof(FORM_INFO_1W)) return;
  std::vector<BYTE> buffer(cbNeeded, 0);
  if (!GetFormW(p->hPrinter, text.data(), 1, buffer.data(), cbNeeded, &cbNeeded)) return;
  const auto* pForm = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
  // FORM_INFO_1 gives sizes in thousandths of a millimeter, so an A4 form stores 210000 and
  // 297000.
  s->dwResizeWord1828 = (DWORD)pForm->Size.cx;
  s->dwResizeWord1832 = (DWORD)pForm->Size.cy;
}

// Replaces the target paper with the table's first one when its form option is marked. TRUE means
// sFitPaperSize was rewritten, so the list has to be selected again; FALSE means nothing changed.
BOOL CCVFeaturesLists::BResetConstrainedTargetPaper(CVPAGEPARAMS* pParams) {
  CVSHEETINFO* pInfo = FtInfo(pParams);
  CCVUIContext* c = FtCtx(pParams);
  if (c == nullptr || pInfo == nullptr || pInfo->pwPaperIds == nullptr || pInfo->cPapers == 0) return FALSE;
  OPTITEM* pForm = c->PFindPublicItem(DMPUB_FORMNAME);
  if (pForm == nullptr) return FALSE;
  PRIVATEDEVMODE* s = c->PState();
  for (DWORD i = 0; i < pInfo->cPapers; i++) {
    // The paper's position also serves as the option index, so this relies on the form item
    // listing its options in the order of the paper table.
    if (pInfo->pwPaperIds[i] != (WORD)s->sFitPaperSize || !cvxfin::Marked(pForm, (int)i)) continue;
    s->sFitPaperSize = (SHORT)pInfo->pwPaperIds[0];
    return TRUE;
  }
  return FALSE;
}
