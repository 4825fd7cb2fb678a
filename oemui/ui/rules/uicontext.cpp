// The UI context: construction, the helpers every rule family uses, the UI
// state copied into the working DEVMODE, the saved option selections and
// the saved item selections, the last paper selection of the document
// sheets, and the underscore splitter.
#include "oemui/ui/core/uicontext.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "platform/unidrv/printoemui.h"

// Moves UI choices between the option items, the working DEVMODE and the context's own stores.
// VSaveSelections reads item selections into m_SavedSelections, and BRestoreSavedSelections later
// takes them from a persistent context and applies them through ISelectOptionIfChanged. Whole item
// lists go into two LocalAlloc'd arrays that the destructor frees. The last paper selections sit
// outside the object, in one map guarded by a mutex and keyed by printer name.
CCVUIContext::CCVUIContext() = default;

// A non-null pointer here counts as owned, so code that releases one of these buffers or the icon
// earlier must also null the field, or it would be released twice.
CCVUIContext::~CCVUIContext() {
  for (void*& p : m_apWorkBuffers) {
    if (p != nullptr) LocalFree(p);
    p = nullptr;
  }
  if (m_pSheetBuffer1 != nullptr) LocalFree(m_pSheetBuffer1);
  if (m_pSheetBuffer2 != nullptr) LocalFree(m_pSheetBuffer2);
  if (m_hConstraintIcon != nullptr) DestroyIcon(m_hConstraintIcon);
  VFreePresetList();
}

// ---- helpers

std::u16string CCVUIContext::SCurrentOption(LPCWSTR pszFeature) {
  return cvxui::CurrentOption(m_pOEMUIParam, pszFeature);
}

BOOL CCVUIContext::BHasCurrentOption(LPCWSTR pszFeature) {
  return cvxui::HasCurrentOption(m_pOEMUIParam, pszFeature) ? TRUE : FALSE;
}

// Two keywords count as installed; other option text, including an empty one, answers FALSE.
BOOL CCVUIContext::BIsFeatureInstalled(LPCWSTR pszFeature) {
  std::u16string s = SCurrentOption(pszFeature);
  return cvxui::SameText(s, u"INSTALLED") || cvxui::SameText(s, u"TRUE");
}

// Folds a missing parameter block and a failed lookup into null, so callers such as
// VSaveSelections need a single test.
OPTITEM* CCVUIContext::PFindItem(LPCWSTR pszFeature) {
  OPTITEM* pItem = nullptr;
  if (m_pOEMUIParam == nullptr || CCVCommon::IFindFeatureOptItem(m_pOEMUIParam, pszFeature, &pItem) != CV_OPT_OK)
    return nullptr;
  return pItem;
}

OPTITEM* CCVUIContext::PFindPublicItem(BYTE bDMPubID) {
  OPTITEM* pItem = nullptr;
  if (m_pOEMUIParam == nullptr || CCVCommon::IFindOptItemByDMPubID(m_pOEMUIParam, bDMPubID, 0, &pItem) != CV_OPT_OK)
    return nullptr;
  return pItem;
}

// Null without a parameter block, and also when the block carries no private DEVMODE, so callers
// must test the result.
PRIVATEDEVMODE* CCVUIContext::PWorkDevmode() {
  return m_pOEMUIParam != nullptr ? static_cast<PRIVATEDEVMODE*>(m_pOEMUIParam->pOEMDM) : nullptr;
}

// ---- the UI state copied into the working DEVMODE

void CCVUIContext::VCopyUIStateToDevmode() {
  PRIVATEDEVMODE* pdm = PWorkDevmode();
  const PRIVATEDEVMODE* s = PState();
  if (pdm == nullptr || s == pdm) return;
  // The test reads the PDL type of the target, not of the UI state: the layout moves only into a
  // DEVMODE that is already CV_PDL_PS.
  if (pdm->dwPDLType == CV_PDL_PS) pdm->dwPSLayout = s->dwPSLayout;
  pdm->sOrientation = s->sOrientation;
  pdm->sDuplex = s->sDuplex;
  pdm->dwPageOrder = s->dwPageOrder;
  pdm->sBooklet = s->sBooklet;
  pdm->dwPagesPerSheet = s->dwPagesPerSheet;
  pdm->dwManualDuplex = s->dwManualDuplex;
  pdm->sFitPaperSize = s->sFitPaperSize;
  pdm->dwFitToOtherSize = s->dwFitToOtherSize;
  pdm->dwScalePage = s->dwScalePage;
  pdm->dwPrintAsGray = s->dwPrintAsGray;
  pdm->sPaperSize = s->sPaperSize;
  pdm->sPaperLength = s->sPaperLength;
  pdm->sPaperWidth = s->sPaperWidth;
}

// ---- saved option selections

void CCVUIContext::VSaveSelections() {
  if (m_pOEMUIParam == nullptr) return;
  // Without a working DEVMODE this is false, and the second option name of each pair below is
  // used.
  const bool ps = PWorkDevmode() != nullptr && PWorkDevmode()->dwPDLType == CV_PDL_PS;
  CVSAVEDSELECTIONS& s = m_SavedSelections;
  // A feature without an item leaves its field untouched, so an older index can survive a save;
  // ISelectOptionIfChanged checks the range again before a restore uses it.
  auto save = [&](LPCWSTR pszFeature, int* pi) {
    if (OPTITEM* pItem = PFindItem(pszFeature)) *pi = (int)pItem->Sel;
  };
  save(ps ? u"JCLEconomode" : u"Economode", &s.iEconomode);
  save(u"OHTInterleave", &s.iOHTInterleave);
  save(u"PrintFinish", &s.iPrintFinish);
  save(u"CVEmulateTonerlineMargins", &s.iEmulateTonerlineMargins);
  save(u"CVSymmetricMargins", &s.iSymmetricMargins);
  save(u"CVBorderLessAutoFit", &s.iBorderLessAutoFit);
  save(u"CVBorderLessPhoto", &s.iBorderLessPhoto);
  save(u"CMYKInks", &s.iCMYKInks);
  // Both branches fill iColor: the public colour item for CV_PDL_PS, the ColorMode feature
  // otherwise.
  if (ps) {
    if (OPTITEM* pColor = PFindPublicItem(DMPUB_COLOR)) s.iColor = (int)pColor->Sel;
  } else {
    save(u"ColorMode", &s.iColor);
  }
  save(u"OutputBin", &s.iOutputBin);
  save(ps ? u"StapleLocation" : u"Stapling", &s.iStapling);
  save(u"CVRedEyeReduction", &s.iRedEyeReduction);
  save(u"CVEdgeBoost", &s.iEdgeBoost);
  save(u"CVMaximumDetail", &s.iMaximumDetail);
  save(u"CVOptimizeFor", &s.iOptimizeFor);
  // Kept in fields of its own, outside m_SavedSelections, and not selected again by
  // BRestoreSavedSelections. A selection other than index 0 sets the changed flag.
  if (OPTITEM* pItem = PFindItem(u"CVMinimizeMargins")) {
    m_iMinimizeMarginsSaved = (int)pItem->Sel;
    m_fMinimizeMarginsChanged = pItem->Sel != 0;
  }
}

int CCVUIContext::ISelectOptionIfChanged(LPCWSTR pszFeature, int iIndex) {
  if (m_pOEMUIParam == nullptr) return CV_OPT_BAD_ARGUMENT;
  OPTITEM* pItem = nullptr;
  int code = CCVCommon::IFindFeatureOptItem(m_pOEMUIParam, pszFeature, &pItem);
  if (code != CV_OPT_OK) return code;
  // An index that is already selected also ends here with a code other than CV_OPT_OK, which lets
  // BRestoreSavedSelections count real changes only. With Count 3 and Sel 1, index 2 goes on to be
  // selected while -1, 1 and 3 stop here. pOptType must be tested before Count is read through it.
  if (iIndex < 0 || pItem->pOptType == nullptr || iIndex >= pItem->pOptType->Count || iIndex == pItem->Sel)
    return CV_OPT_NO_OPTION_FOR_TEXT;
  return CCVCommon::ISelectOptionIndex(m_pOEMUIParam, pszFeature, iIndex, OEMCUIP_DOCPROP);
}

// Applies the indices held by pPersistent to this context's items; the PS test must pick the same
// option names as VSaveSelections did.
BOOL CCVUIContext::BRestoreSavedSelections(CCVUIContext* pPersistent) {
  if (m_pOEMUIParam == nullptr || pPersistent == nullptr) return FALSE;
  const bool ps = PWorkDevmode() != nullptr && PWorkDevmode()->dwPDLType == CV_PDL_PS;
  const CVSAVEDSELECTIONS& s = pPersistent->m_SavedSelections;
  BOOL fChanged = FALSE;
  // A missing feature or an index out of range is passed over silently, so one failure does not
  // stop the remaining restores.
  auto restore = [&](LPCWSTR pszFeature, int iIndex) {
    if (ISelectOptionIfChanged(pszFeature, iIndex) == CV_OPT_OK) fChanged = TRUE;
  };
  restore(ps ? u"JCLEconomode" : u"Economode", s.iEconomode);
  restore(u"OHTInterleave", s.iOHTInterleave);
  restore(u"PrintFinish", s.iPrintFinish);
  restore(u"CVEmulateTonerlineMargins", s.iEmulateTonerlineMargins);
  restore(u"CVBorderLessPhoto", s.iBorderLessPhoto);
  restore(u"CVBorderLessAutoFit", s.iBorderLessAutoFit);
  restore(u"CVSymmetricMargins", s.iSymmetricMargins);
  restore(u"CMYKInks", s.iCMYKInks);
  // This item is found by its public id, not by a feature name, so ISelectOptionIfChanged cannot
  // serve it and its range and equality tests are repeated here.
  if (OPTITEM* pColor = PFindPublicItem(DMPUB_COLOR)) {
    if (s.iColor >= 0 && pColor->pOptType != nullptr && s.iColor < pColor->pOptType->Count && s.iColor != pColor->Sel)
      CCVCommon::ISelectItemOptionByDMPubID(m_pOEMUIParam, DMPUB_COLOR, 0, s.iColor);
  }
  restore(u"ColorMode", s.iColor);
  restore(u"OutputBin", s.iOutputBin);
  // Called after the OutputBin restore so that it runs with the restored bin selected.
  VLoadOutputBinOrientation();
  // Punching and folding keep their own selections: the stapling index
  // means nothing to them.
  restore(ps ? u"StapleLocation" : u"Stapling", s.iStapling);
  restore(u"CVRedEyeReduction", s.iRedEyeReduction);
  restore(u"CVEdgeBoost", s.iEdgeBoost);
  restore(u"CVMaximumDetail", s.iMaximumDetail);
  restore(u"CVOptimizeFor", s.iOptimizeFor);
  return fChanged;
}

// ---- saved item selections

namespace {

// A saved-selection array: its item count, then one selection per item.
DWORD* CtxSelectionArray(void** ppBuffer, DWORD cItems) {
  auto* pdw = static_cast<DWORD*>(*ppBuffer);
  // A larger array is reused and keeps its original count: with 10 in slot 0, a request for 8
  // items reuses it, while 12 frees it and allocates 13 DWORDs.
  if (pdw != nullptr && pdw[0] < cItems) {
    LocalFree(pdw);
    pdw = nullptr;
  }
  if (pdw == nullptr) {
    pdw = static_cast<DWORD*>(LocalAlloc(LPTR, (cItems + 1) * sizeof(DWORD)));
    if (pdw != nullptr) pdw[0] = cItems;
    *ppBuffer = pdw;
  }
  return pdw;
}

}  // namespace

// Returns how many selections were stored, or 0 for an unknown kind, an empty item list or a
// failed allocation. Kind 1 ignores fTraysOnly.
int CCVUIContext::ISaveItemSelections(int iKind, BOOL fTraysOnly) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr || p->pDrvOptItems == nullptr || p->cDrvOptItems == 0 || (iKind != 1 && iKind != 2)) return 0;
  DWORD* pdw = CtxSelectionArray(iKind == 1 ? &m_pSheetBuffer1 : &m_pSheetBuffer2, p->cDrvOptItems);
  if (pdw == nullptr) return 0;
  DWORD c = p->cDrvOptItems;
  // The array is still sized for the full item list; only the copy is shortened. With 30 items and
  // a tray count of 4, items 0 to 4 are stored. An unreadable count leaves just item 0.
  if (iKind == 2 && fTraysOnly) {
    DWORD dwTrays = 0;
    if (p->hPrinter == nullptr || !BReadPrinterDataDword(p->hPrinter, u"CVTrayCount", &dwTrays)) dwTrays = 0;
    c = std::min<DWORD>(c, dwTrays + 1);
  }
  // Slot 0 holds the count, so item i goes to slot i + 1; slots past c keep what they held before.
  for (DWORD i = 0; i < c; i++) pdw[i + 1] = (DWORD)p->pDrvOptItems[i].Sel;
  return (int)c;
}

void CCVUIContext::VSaveTraySelectionsIfInstalled(HANDLE hPrinter, BOOL fTraysOnly) {
  BYTE* pb = nullptr;
  // Only the presence of the value matters; the returned buffer is freed unread.
  if (hPrinter == nullptr || !BReadPrinterData(hPrinter, u"InstallDate", &pb)) return;
  if (pb != nullptr) LocalFree(pb);
  ISaveItemSelections(2, fTraysOnly);
}

// ---- the last paper selection of the document sheets

namespace {

// Guards the map below. Both accessors take it before calling CtxLastPapers, since find and insert
// must not run at the same time.
std::mutex g_ctxLastPaperLock;
std::map<std::u16string, LONG>& CtxLastPapers() {
  static std::map<std::u16string, LONG> papers;
  return papers;
}

std::u16string CtxPrinterKey(LPCWSTR pszPrinter) {
  std::u16string key = pszPrinter != nullptr ? pszPrinter : u"";
  // Only a to z are folded, so names differing in ASCII case share an entry while other letters
  // stay distinct. A null name uses the empty key.
  for (char16_t& c : key)
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  return key;
}

}  // namespace

LONG CCVUIContext::LGetLastPaperSelection(LPCWSTR pszPrinter) {
  std::lock_guard<std::mutex> lock(g_ctxLastPaperLock);
  // Looks up with find, because operator[] would insert a zero entry for an unknown printer and
  // hide the -1 answer.
  auto it = CtxLastPapers().find(CtxPrinterKey(pszPrinter));
  return it != CtxLastPapers().end() ? it->second : -1;
}

void CCVUIContext::VSetLastPaperSelection(LPCWSTR pszPrinter, LONG lSel) {
  std::lock_guard<std::mutex> lock(g_ctxLastPaperLock);
  CtxLastPapers()[CtxPrinterKey(pszPrinter)] = lSel;
}

// ---- printer class and model words

BOOL CCVUIContext::BIsWidebedPrinter() {
  if (m_pOEMUIParam == nullptr) return FALSE;
  return SCurrentOption(u"CVPrinterClass") == u"CVWidebed";
}

BOOL CCVUIContext::BIsSimplifiedWidebedUI(const PRIVATEDEVMODE* pdm) {
  // pdm is only tested for null; the answer itself comes from the current options.
  if (pdm == nullptr || m_pOEMUIParam == nullptr) return FALSE;
  return BHasCurrentOption(u"CVSimplifiedUI") && BIsWidebedPrinter();
}

namespace {

// Index of the current option among the feature's option keywords; -1 when
// either cannot be read.
int CtxCurrentOptionIndex(OEMCUIPPARAM* p, LPCWSTR pszFeature) {
  std::u16string current = cvxui::CurrentOption(p, pszFeature);
  if (current.empty()) return -1;
  LPWSTR* ppsz = nullptr;
  DWORD c = 0;
  if (CCVCommon::IGetOptionKeywords(p, pszFeature, &ppsz, &c, OEMCUIP_DOCPROP) != CV_OPT_OK) return -1;
  int index = -1;
  // Stops at the first keyword that matches without regard to case.
  for (DWORD i = 0; i < c && index < 0; i++)
    if (ppsz[i] != nullptr && lstrcmpiW(ppsz[i], current.c_str()) == 0) index = (int)i;
  CCVCommon::VFreeStringArray(ppsz, c);
  return index;
}

}  // namespace

BOOL CCVUIContext::BLoadPDLType() {
  if (m_pOEMUIParam == nullptr) return FALSE;
  int index = CtxCurrentOptionIndex(m_pOEMUIParam, u"CVPDLType");
  // The option's position in the keyword list is itself the PDL type, so that list must keep the
  // order of the CV_PDL_ values. An unreadable or too large index is stored as CV_PDL_INVALID, and
  // the method still returns TRUE.
  m_dwPDLType = index >= 0 && index <= (int)CV_PDL_PCL3GUI ? (DWORD)index : CV_PDL_INVALID;
  return TRUE;
}

// ---- underscore lists

int ISplitUnderscoreList(CCVUIContext* pContext, OEMCUIPPARAM* p, LPCWSTR pszText, LPWSTR** pppszParts,
                         DWORD* pcParts) {
  if (pppszParts == nullptr || pcParts == nullptr) return CV_OPT_BAD_ARGUMENT;
  *pppszParts = nullptr;
  *pcParts = 0;
  // The context's own block wins; p serves only when the context or its block is null.
  OEMCUIPPARAM* pBlock = pContext != nullptr && pContext->m_pOEMUIParam != nullptr ? pContext->m_pOEMUIParam : p;
  if (pBlock == nullptr || pBlock->poemuiobj == nullptr || pszText == nullptr) return CV_OPT_BAD_ARGUMENT;
  const std::vector<std::u16string> parts = cvxui::SplitFields(pszText, u'_');
  if (parts.empty()) return CV_OPT_OK;
  // One extra zeroed slot leaves a null pointer after the last part.
  auto** ppsz = static_cast<LPWSTR*>(LocalAlloc(LPTR, (parts.size() + 1) * sizeof(LPWSTR)));
  if (ppsz == nullptr) return CV_OPT_NO_MEMORY;
  for (size_t i = 0; i < parts.size(); i++) {
    ppsz[i] = static_cast<LPWSTR>(LocalAlloc(LPTR, (parts[i].size() + 1) * sizeof(WCHAR)));
    if (ppsz[i] == nullptr) {
      // Only the first i strings exist at this point; the outputs remain null and 0 for the
      // caller.
      CCVCommon::VFreeStringArray(ppsz, (DWORD)i);
      return CV_OPT_NO_MEMORY;
    }
    std::memcpy(ppsz[i], parts[i].c_str(), (parts[i].size() + 1) * sizeof(WCHAR));
  }
  *pppszParts = ppsz;
  *pcParts = (DWORD)parts.size();
  return CV_OPT_OK;
}
