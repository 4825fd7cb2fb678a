// The picture state the Paper/Quality page hands to the page sketch before
// every paint: layout, finishing marks, watermark, poster, borderless and
// roll-paper state, from the UI context, the options and the working
// private DEVMODE. A field whose option cannot be read keeps its value.
#include <string>

#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/core/uicontext.h"
#include "platform/windows.h"

namespace {

// The sketch's layout code of a pages-per-sheet count.
int PQSketchNupCode(DWORD dwPages) {
  switch (dwPages) {
    case 2: return 2;
    case 4: return 3;
    case 6: return 4;
    case 9: return 5;
    case 16: return 6;
    default: return 1;
  }
}

bool PQContains(const std::u16string& text, const char16_t* part) { return text.find(part) != std::u16string::npos; }

}  // namespace

void CCVPaperQualityTab::VUpdatePreviewState(CVPAGEPARAMS* pParams) {
  if (pParams == nullptr || pParams->apv[1] == nullptr || m_pSheetParam == nullptr) return;
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  auto* pInfo = static_cast<CVSHEETINFO*>(pParams->apv[3]);
  const auto* pdm = static_cast<const PRIVATEDEVMODE*>(m_pSheetParam->pOEMDM);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  if (p == nullptr) return;
  CVSKETCHSTATE& st = m_SketchState;
  const PRIVATEDEVMODE* s = ctx.PState();
  const bool ps = s->dwPDLType == CV_PDL_PS;
  // 1 - 4. layout
  st.nOrientation = s->sOrientation;
  st.nDuplex = s->sDuplex;
  st.nNUpCode = PQSketchNupCode(s->dwPagesPerSheet);
  st.bPageBorders = s->dwNupBorders;
  st.nPageOrder = s->sNupPageOrder;
  // 5. economode: no item, off, on
  {
    LPCWSTR pszEcono = ps ? u"JCLEconomode" : u"Economode";
    if (ctx.PFindItem(pszEcono) == nullptr) st.nEconomode = 1;
    else st.nEconomode = SendMessageW(HCtl(384), BM_GETCHECK, 0, 0) == BST_CHECKED ? 3 : 2;
  }
  // 6. booklet
  st.nBooklet = s->sBooklet;
  // 7. the watermark of the UI state
  if (s->dwWatermarkOn != 0) {
    CVPAPERTABLE table{pInfo != nullptr ? pInfo->cPapers : 0, pInfo != nullptr ? pInfo->pwPaperIds : nullptr,
                       pInfo != nullptr ? pInfo->pPaperSizes : nullptr};
    ctx.VFillWatermarkPreview(&st.Watermark, &table, *s);
  } else {
    st.Watermark = {};
    st.Watermark.nShade = -1;
  }
  // 8. scale: whole, on another paper, else the percentage
  st.nScale = s->dwFitToOtherSize == 1 ? 100 : s->sScaling;
  // 9 - 12. finishing
  ctx.VFillSketchFinishing(&st);
  st.bFoldInward = ctx.SCurrentOption(u"FoldInward") == u"TRUE" ? TRUE : FALSE;
  st.nPunchUnit = ctx.IGetPunchUnitType();
  // the covers of the UI state
  st.bFrontCover = s->dwMediaWord7280 != 0;
  st.bBackCover = s->dwBackCover != 0;
  st.bFrontCoverFeeder = s->dwMediaWord7284 != 0;
  st.bBackCoverFeeder = s->dwMediaWord7276 != 0;
  // 13. rotation of the pages on the sheet
  st.bRotate180 = s->dwRotated180;
  st.bRotate90 = s->dwTransverse;
  // 14. mirror
  {
    const std::u16string mirror = ctx.SCurrentOption(u"CVMirrorPrint");
    if (!mirror.empty()) st.bMirror = cvxui::SameText(mirror, u"TRUE") ? TRUE : FALSE;
  }
  // 15, 16.
  st.bAccessoryMarks = TRUE;
  st.bWatermarkFirstPageOnly = s->dwWatermarkFirstPageOnly == 1 ? TRUE : FALSE;
  st.bGrayscale = ctx.BPrintsInGray(*s);
  st.bColorDevice = s->dwColorMode == 2 ? TRUE : FALSE;
  // 17. the two sketch windows
  st.hwndPortrait = m_hwndPreviewPort;
  st.hwndLandscape = m_hwndPreviewLand;
  // 18. no watermark
  {
    st.bNoWatermark = (s->dwWatermarkOn == 0 || BIsNoWatermarkText(st.Watermark.szText)) ? TRUE : FALSE;
  }
  // 20. the paper and, fitted to another paper, its size
  st.bFitToPaper = s->dwFitToOtherSize;
  if (pInfo != nullptr && m_pSheetParam->pPublicDM != nullptr) {
    const CVPAPERTABLE table{pInfo->cPapers, pInfo->pwPaperIds, pInfo->pPaperSizes};
    CCVPaperQualityTab::VFillPaperSizeState(ctx, *s, m_pSheetParam->pPublicDM->dmPaperSize, &table, &st);
  }
  // 21, 22. poster, envelope, banner, borderless
  CCVPaperQualityTab::VFillPaperKindState(ctx, *s, &st);
  // 24, 25. centre on page, content orientation
  {
    const std::u16string centre = ctx.SCurrentOption(u"CVCenterOnPage");
    if (!centre.empty()) st.bCenterOnPage = cvxui::SameText(centre, u"TRUE") ? TRUE : FALSE;
  }
  st.bContentOrientation = ctx.BHasCurrentOption(u"CVContentOrientation");
  // 26. the printer
  st.bLargeFormat = ctx.BIsWidebedPrinter();
  st.nPdl = (int)s->dwPDLType;
  // 27, 28. paper cut from a roll and the roll options
  VFillRollState(pParams, &st);
  // 29. the roll width of the job
  if (pdm != nullptr) st.dwReserved = pdm->dwMaxPaperWidth;
  // 30. margins; they may replace the borderless state
  VFillMarginState(pParams, &st);
}

// Whether the paper is cut from a roll, and the roll options. The Features
// page of large-format printers draws its picture with the same rules.
void CCVPaperQualityTab::VFillRollState(CVPAGEPARAMS* pParams, CVSKETCHSTATE* pState, BOOL fBidiOnlyForAutoSelect) {
  if (pParams == nullptr || pParams->apv[1] == nullptr || pState == nullptr) return;
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  const bool ps = ctx.PState()->dwPDLType == CV_PDL_PS;
  CVSKETCHSTATE& st = *pState;
  {
    const std::u16string paper = ctx.SCurrentOption(ps ? u"PageSize" : u"PaperSize");
    if (!paper.empty()) {
      BOOL roll = PQContains(paper, u"_SHEET") ? FALSE : TRUE;
      if (ctx.BIsPageSizeCustomForm()) roll = TRUE;
      LPWSTR pszSource = nullptr;
      if (CCVCommon::IGetItemSelectionNameByDMPubID(p, DMPUB_DEFSOURCE, &pszSource) == CV_OPT_OK &&
          pszSource != nullptr) {
        if (cvxui::SameText(pszSource, u"Roll")) roll = TRUE;
        LocalFree(pszSource);
      }
      if (st.bLargeFormat && roll) {
        LPCWSTR pszSource = ps ? u"InputSlot" : u"InputBin";
        bool fBidi = BIsAutomaticSource();
        // the Features page asks the device's choice only while the source
        // leaves the input to the printer or the form (the job then goes to
        // the input the device reports loaded)
        if (fBidi && fBidiOnlyForAutoSelect) fBidi = cvxui::IsAutomaticSource(ctx.SCurrentOption(pszSource));
        LPCWSTR pszFeature = fBidi ? u"CVBidiInputBin" : pszSource;
        const std::u16string source = ctx.SCurrentOption(pszFeature);
        if (!source.empty()) roll = cvxui::SameText(source, u"Sheet") ? FALSE : TRUE;
      }
      st.bRollFed = roll;
    }
  }
  // the roll options
  st.bSaveRollPaper = cvxui::SameText(ctx.SCurrentOption(u"CVSaveRollPaper"), u"TRUE") ? TRUE : FALSE;
  {
    const std::u16string cutter = ctx.SCurrentOption(u"CVDisableAutoCutter");
    if (!cutter.empty()) st.bAutoCutter = cvxui::SameText(cutter, u"TRUE") ? FALSE : TRUE;
  }
  st.bAutorotate = cvxui::SameText(ctx.SCurrentOption(u"CVAutorotate"), u"TRUE") ? TRUE : FALSE;
}

void CCVPaperQualityTab::VFillPaperSizeState(const CCVUIContext& ctx, const PRIVATEDEVMODE& s, SHORT sPaper,
                                             const CVPAPERTABLE* pTable, CVSKETCHSTATE* pState) {
  LONG w = 0, h = 0;
  if (ctx.BGetPaperDimensions(sPaper, &w, &h, pTable)) {
    pState->nPaperWidth = (int)w;
    pState->nPaperHeight = (int)h;
  }
  if (s.dwFitToOtherSize == 1 && ctx.BGetPaperDimensions(s.sFitPaperSize, &w, &h, pTable)) {
    pState->nTargetWidth = (int)w;
    pState->nTargetHeight = (int)h;
  }
}

void CCVPaperQualityTab::VFillPaperKindState(CCVUIContext& ctx, const PRIVATEDEVMODE& s, CVSKETCHSTATE* pState) {
  CVSKETCHSTATE& st = *pState;
  int type = 0;
  st.bPoster = ctx.BGetPosterTiles(&type);
  st.nPosterTiles = st.bPoster ? type : 0;
  st.bEnvelope = ctx.BIsEnvelopeSelected();
  st.bBanner = ctx.BIsBannerPaperSelected();
  st.bBorderless = ctx.BIsBorderlessPaperSelected();
  if (ctx.BIsPosterPrintingAvailable()) {
    const int n = CCVUIContext::IMapSketchLayoutCode(st.nPosterTiles);
    st.nPosterGrid = n;
    for (int i = 0; i < n * n && i < 25; i++) st.abTiles[i] = s.adwPosterCells[i] != 0;
  }
}

// The margin pair of "CVPrintWithMargins"; clipping by the margins, or no
// margins with the borderless item, draws the page borderless.
void CCVPaperQualityTab::VFillMarginState(CVPAGEPARAMS* pParams, CVSKETCHSTATE* pState) {
  if (pParams == nullptr || pParams->apv[1] == nullptr || pState == nullptr) return;
  static_cast<CCVUIContext*>(pParams->apv[1])->VFillSketchMargins(pState, false);
}
