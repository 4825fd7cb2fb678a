// The UI state kept in step with the driver items when a document page is
// left.
#include <algorithm>
#include <string>

#include "common/optionaccess.h"
#include "common/scalerange.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/uicontext.h"

void CCVUIContext::VRefreshUIStateFromItems() {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  PRIVATEDEVMODE* pdm = PWorkDevmode();
  if (p == nullptr) return;
  PRIVATEDEVMODE* s = PState();
  // 1. grayscale or colour, decided by the colour items
  BOOL fGray = FALSE;
  VCheckColorSpaceForGray(&fGray);
  s->dwPrintAsGray = fGray ? 1 : 0;
  CCVCommon::ISelectItemOptionByDMPubID(p, DMPUB_COLOR, 0, fGray ? 0 : 1);
  if (PFindItem(u"ColorMode") != nullptr) CCVCommon::ISelectOptionIndex(p, u"ColorMode", fGray ? 0 : 1, OEMCUIP_DOCPROP);
  if (PFindItem(u"CVColorasGray") != nullptr)
    CCVCommon::ISelectOptionIndex(p, u"CVColorasGray", fGray ? 1 : 0, OEMCUIP_DOCPROP);
  // 2. the paper printed on follows the paper while no resize is asked for
  if (s->dwFitToOtherSize == 0 && !BIsBorderlessPaperSelected() && p->pPublicDM != nullptr)
    s->sFitPaperSize = p->pPublicDM->dmPaperSize;
  // 3. PostScript: the layout direction and the fix-ups
  if (pdm != nullptr && pdm->dwPDLType == CV_PDL_PS) {
    VGetNupDirection();
    VResetPostScriptItemForWatermark();
    VUpdateFirstPlainItem();
  }
  // 4. orientation and page order
  OPTITEM* pOrientation = PFindPublicItem(DMPUB_ORIENTATION);
  s->sOrientation = pOrientation != nullptr && pOrientation->Sel == 1 ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  OPTITEM* pOrder = PFindPublicItem(DMPUB_PAGEORDER);
  s->dwPageOrder = pOrder != nullptr && pOrder->Sel == 1 ? 1 : 0;
  // 5. the preview box belongs to the page; nothing to do without one
  // 6. a banner prints one page per sheet, on one side, at its own size
  if (BIsBannerPaperSelected()) {
    s->sDuplex = DMDUP_SIMPLEX;
    s->dwPagesPerSheet = 1;
    s->dwFitToOtherSize = 0;
    s->dwScalePage = 0;
    s->sScaling = 100;
    if (PFindItem(u"CVPosterPrinting") != nullptr) CCVCommon::ISelectOptionIndex(p, u"CVPosterPrinting", 0, OEMCUIP_DOCPROP);
  }
  // 7. the mirror word of the simplified UI
  if (BHasCurrentOption(u"CVSimplifiedUI")) {
    if (OPTITEM* pMirror = PFindItem(u"CVMirrorPrint")) {
      if (pMirror->Sel == 0) s->dwMirror = 1;
      else if (pMirror->Sel == 1) s->dwMirror = 0;
    }
  }
}

// ---- the two scale controls

void CCVUIContext::VKeepScaleInStep(CCVUIContext* pPersistent, BOOL fWork) {
  CCVUIContext& keeper = pPersistent != nullptr ? *pPersistent : *this;
  OEMCUIPPARAM* p = m_pOEMUIParam;
  PRIVATEDEVMODE* s = PState();
  PRIVATEDEVMODE* pdm = PWorkDevmode();
  OPTITEM* pTree = PFindPublicItem(DMPUB_SCALE);
  if (p == nullptr || s == nullptr || pTree == nullptr || (pdm != nullptr && pdm->dwPDLType == CV_PDL_PS)) return;
  // The percentages the page prints at are the ones the tree's item offers,
  // so that it shows every percentage set on a page.
  const LONG lMin = kCVScaleLeast, lMax = LCVScaleMost(BIsWidebedPrinter() != FALSE);
  if (OPTTYPE* pType = pTree->pOptType; pType != nullptr && pType->Count >= 2 && pType->pOptParam != nullptr) {
    pType->pOptParam[1].IconID = (ULONG_PTR)lMin;
    pType->pOptParam[1].lParam = lMax;
  }
  const LONG lTree = pTree->Sel;
  // the page printed on another paper is at no percentage of its own
  const LONG lPage = s->dwFitToOtherSize == 1 ? 100 : s->sScaling;
  // Before their first comparison neither is known to have changed: the
  // one that is not at actual size holds what was asked for.
  LONG lLast = keeper.m_lScaleInStep;
  if (lLast < 0) lLast = lPage != 100 ? lTree : lPage;
  LONG lValue = lPage;
  if (lTree != lLast) {
    lValue = std::clamp<LONG>(lTree, lMin, lMax);
    for (PRIVATEDEVMODE* d : {s, fWork ? pdm : nullptr})
      if (d != nullptr) VCVSetScalePercent(d, lValue);
  }
  pTree->Sel = std::clamp<LONG>(lValue, lMin, lMax);
  if (p->pPublicDM != nullptr) {
    p->pPublicDM->dmScale = (SHORT)lValue;
    p->pPublicDM->dmFields |= DM_SCALE;
  }
  keeper.m_lScaleInStep = pTree->Sel;
}

// ---- the selection cache

namespace {

// The cached features in fill order; an entry with a PostScript twin names
// it second. Two entries copy words of the private DEVMODE instead.
struct CacheEntry {
  LPCWSTR pszFeature;
  LPCWSTR pszPostScript;
};
constexpr LPCWSTR kCacheWord5260 = u"@5260";
constexpr LPCWSTR kCacheWord8108 = u"@8108";
constexpr LPCWSTR kCachePaperItem = u"@paper";
const CacheEntry kCacheEntries[] = {
    {u"PrintQualityGroup", nullptr}, {u"PrintFinish", nullptr}, {u"Economode", u"JCLEconomode"},
    {u"OHTInterleave", nullptr}, {u"OutputBin", nullptr}, {u"Stapling", u"StapleLocation"},
    {u"CVEmulateTonerlineMargins", nullptr}, {u"CVSymmetricMargins", nullptr}, {u"CVMinimizeMargins", nullptr},
    {u"CVAlerts", nullptr}, {u"CVPrintPreview", nullptr}, {u"CVAdvColorAdjustments", nullptr},
    {u"StandardPrintQuality", nullptr}, {u"CVSlider", nullptr}, {u"PrintQuality", nullptr},
    {u"CVMaximumDetail", nullptr}, {u"CVPhotoResolution", nullptr}, {u"CVEconomode", nullptr},
    {u"CVMorePasses", nullptr}, {u"CVQKDGlossEnhancer", nullptr}, {kCacheWord5260, nullptr},
    {u"CVCenterOnPage", nullptr}, {u"CVMirrorPrint", nullptr}, {u"CVBorderLessPhoto", nullptr},
    {u"CVQuietPrinting", nullptr}, {u"CVBorderLessAutoFit", nullptr}, {u"CVAutoDuplexScaling", nullptr},
    {u"Punching", nullptr}, {u"Folding", nullptr}, {u"FoldInward", nullptr}, {u"FoldReverseOpening", nullptr},
    {u"FoldReverseStackOrder", nullptr}, {u"FoldCreaseOnly", nullptr}, {u"CVRedEyeReduction", nullptr},
    {u"CVEdgeBoost", nullptr}, {u"CVSharpness", nullptr}, {u"CVSmoothing", nullptr}, {u"CVShadowLift", nullptr},
    {u"CVContrast", nullptr}, {u"CVInputColorSpace", nullptr}, {u"CVImageShift", nullptr}, {u"CVIntent", nullptr},
    {u"CVInstalledPrintCartridges", nullptr}, {u"CVEmulatedPrinters", nullptr}, {u"CVColorMgmtOptions", nullptr},
    {u"CVQKDPQSettings", nullptr}, {u"CVAutoEnhance", nullptr}, {u"CVPicMend", nullptr}, {u"CVCMYK", nullptr},
    {u"CVRGB", nullptr}, {u"CVDryTime", u"JCLCVDryTime"}, {u"CVInkVolume", u"JCLCVInkVolume"},
    {u"CVOverSpray", nullptr}, {u"FaceControl", nullptr}, {u"RGBColor", nullptr}, {u"CVAccountingTabDisplay", nullptr},
    {u"CVMarginType", nullptr}, {u"CVLayoutType", nullptr}, {u"CVBorderless", nullptr},
    {u"CVPrintWithMargins", nullptr}, {u"CMYKInks", nullptr}, {u"CVPrintInGrayScale", u"JCLCVPrintInGrayScale"},
    {u"CVNeutralGrays", nullptr}, {u"CVMaximumDetail", nullptr}, {u"CVOptimizeFor", nullptr},
    {u"CVSaveRollPaper", nullptr}, {u"CVDisableAutoCutter", nullptr}, {u"CVEnableCropLines", nullptr},
    {u"CVAutorotate", nullptr}, {u"CVPosterPrinting", nullptr}, {u"CVPosterPrintingOption", nullptr},
    {kCachePaperItem, nullptr}, {u"CVUseAutoDuplexUnit", nullptr}, {u"CVRemoveMarginsBetweenPages", nullptr},
    {kCacheWord8108, nullptr},
};
static_assert(sizeof kCacheEntries / sizeof kCacheEntries[0] == CV_SELECTION_CACHE_COUNT);

}  // namespace

void CCVUIContext::VCacheOptionSelections() {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr) return;
  const PRIVATEDEVMODE* pdm = PWorkDevmode();
  const bool ps = pdm != nullptr && pdm->dwPDLType == CV_PDL_PS;
  for (size_t i = 0; i < CV_SELECTION_CACHE_COUNT; i++) {
    const CacheEntry& e = kCacheEntries[i];
    if (e.pszFeature == kCacheWord5260) {
      if (pdm != nullptr) m_aiSelectionCache[i] = pdm->sMediaWord5260;
    } else if (e.pszFeature == kCacheWord8108) {
      if (pdm != nullptr) m_aiSelectionCache[i] = (int)pdm->dwPaperQualityWord;
    } else if (e.pszFeature == kCachePaperItem) {
      if (OPTITEM* pItem = PFindPublicItem(DMPUB_FORMNAME)) m_aiSelectionCache[i] = (int)pItem->Sel;
    } else if (OPTITEM* pItem = PFindItem(ps && e.pszPostScript != nullptr ? e.pszPostScript : e.pszFeature)) {
      m_aiSelectionCache[i] = (int)pItem->Sel;
    }
  }
  VCopyPresetIndexes();
  VCopyUIStateToDevmode();
  if (PFindItem(u"CVEWSPrintPreview") != nullptr) m_iPreviewKind = 0;
  if (PFindItem(u"CVPrintPreview") != nullptr) m_iPreviewKind = 1;
}

int CCVUIContext::ICachedSelection(LPCWSTR pszFeature) const {
  if (pszFeature == nullptr) return -1;
  for (size_t i = 0; i < CV_SELECTION_CACHE_COUNT; i++)
    if (lstrcmpiW(kCacheEntries[i].pszFeature, pszFeature) == 0 ||
        (kCacheEntries[i].pszPostScript != nullptr && lstrcmpiW(kCacheEntries[i].pszPostScript, pszFeature) == 0))
      return m_aiSelectionCache[i];
  return -1;
}

void CCVUIContext::VSetCachedSelection(LPCWSTR pszFeature, int iIndex) {
  if (pszFeature == nullptr) return;
  for (size_t i = 0; i < CV_SELECTION_CACHE_COUNT; i++)
    if (lstrcmpiW(kCacheEntries[i].pszFeature, pszFeature) == 0 ||
        (kCacheEntries[i].pszPostScript != nullptr && lstrcmpiW(kCacheEntries[i].pszPostScript, pszFeature) == 0)) {
      m_aiSelectionCache[i] = iIndex;
      return;
    }
}

BOOL CCVUIContext::BLoadPrintQualityText() {
  OPTITEM* pItem = PFindPublicItem(DMPUB_PRINTQUALITY);
  if (pItem == nullptr || pItem->UserData == 0) return FALSE;
  const auto* pUser = reinterpret_cast<const USERDATA*>(pItem->UserData);
  LPWSTR pszFeature = nullptr;
  if (pUser->pKeyWordName == nullptr || !CCVCommon::BNarrowToWide(&pszFeature, pUser->pKeyWordName, CP_ACP) ||
      pszFeature == nullptr)
    return FALSE;
  std::u16string option = SCurrentOption(pszFeature);
  LocalFree(pszFeature);
  if (option.empty()) return FALSE;
  lstrcpynW(PState()->szPrintQuality, option.c_str(), 32);
  lstrcpynW(m_szText, option.c_str(), 256);
  return TRUE;
}
