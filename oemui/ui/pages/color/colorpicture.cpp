// The Color page's picture of the job: the page picture state filled from
// the UI state, the current options and the page's own controls before
// every paint.
#include <string>

#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/color/colorpage_util.h"

using namespace cvcolor;

namespace {

// "TRUE" (ignoring case) as the feature's current option.
bool CpIsTrue(CCVUIContext* c, LPCWSTR pszFeature) { return IsOption(c, pszFeature, u"TRUE"); }

}  // namespace

// Fills m_SketchState for the next paint and commits no option. It returns with the old state
// untouched when the context or the sheet parameters are absent. Several fields are written only
// when their option can be read, so they otherwise keep the value of the previous call.
void CCVColorTab::VUpdatePreviewState(CVPAGEPARAMS* pParams) {
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (pg.pContext == nullptr || m_pSheetParam == nullptr) return;
  CCVUIContext* c = pg.pContext;
  const PRIVATEDEVMODE& s = c->m_UIState;
  // Only the page order is taken from m_pUIState; the other fields come from m_UIState, which also
  // stands in when the pointer is null.
  const PRIVATEDEVMODE* pInUse = c->m_pUIState != nullptr ? c->m_pUIState : &s;
  CVSKETCHSTATE& st = m_SketchState;
  const CVPAPERTABLE table = pg.pInfo != nullptr ? CVPAPERTABLE{pg.pInfo->cPapers, pg.pInfo->pwPaperIds, pg.pInfo->pPaperSizes}
                                                 : CVPAPERTABLE{0, nullptr, nullptr};
  st.hwndLandscape = m_hDlg != nullptr ? GetDlgItem(m_hDlg, IDC_BTN_PREVIEW_LAND) : nullptr;
  st.hwndPortrait = m_hDlg != nullptr ? GetDlgItem(m_hDlg, IDC_BTN_PREVIEW_PORT) : nullptr;
  st.nOrientation = s.sOrientation;
  st.nDuplex = s.sDuplex;
  st.nNUpCode = (int)s.dwPagesPerSheet;
  st.bPageBorders = (BOOL)s.dwNupBorders;
  st.nPageOrder = pInUse->sNupPageOrder;
  st.nEconomode = c->IGetEconomodeState();
  // the watermark
  VFillWatermarkPreview(&st.Watermark, &table, s);
  // When fitting to another size the scale is reported as 100, and the target paper's dimensions
  // are handed over separately further down.
  st.nScale = s.dwFitToOtherSize == 1 ? 100 : s.sScaling;
  c->VFillSketchFinishing(&st);
  st.bFoldInward = Option(c, u"FoldInward") == u"TRUE";
  st.nPunchUnit = c->IGetPunchUnitType();
  st.bRotate180 = (BOOL)s.dwRotated180;
  st.bRotate90 = (BOOL)s.dwTransverse;
  std::u16string mirror = Option(c, u"CVMirrorPrint");
  // A printer without the mirror option leaves bMirror as it was; it is not forced to FALSE.
  if (!mirror.empty()) st.bMirror = Same(mirror, u"TRUE");
  st.bAccessoryMarks = TRUE;
  st.bWatermarkFirstPageOnly = s.dwWatermarkFirstPageOnly == 1;
  // grayscale: the box, or the monochrome radio where that is shown
  if (IsVisible(H(IDC_CHK_GRAYSCALE))) st.bGrayscale = Checked(H(IDC_CHK_GRAYSCALE));
  // The order decides: the radio is read after the box and wins if both are visible, and pure
  // black or a grey-holding quality group on the next line overrides both. With neither control
  // visible the former value stays.
  if (IsVisible(H(IDC_RB_MONO))) st.bGrayscale = Checked(H(IDC_RB_MONO));
  if (m_fPureBlack || c->BQualityGroupHoldsGray(s)) st.bGrayscale = TRUE;
  st.nBooklet = s.sBooklet;
  st.nLayoutLevel = (int)s.dwEMFLevel;
  st.bColorDevice = s.dwColorMode == 2;
  st.bNoWatermark = BIsNoWatermarkText(st.Watermark.szText);
  st.bFlipUp = (BOOL)s.dwNupOrientationSwitch;
  st.bFitToPaper = (BOOL)s.dwFitToOtherSize;
  st.bScaleToFit = (BOOL)s.dwScalePage;
  LONG w = 0, h = 0;
  const DEVMODEW* pPublic = m_pSheetParam->pPublicDM;
  m_pOEMUIParam = c->m_pOEMUIParam;
  if (pPublic != nullptr && BGetPaperDimensions(pPublic->dmPaperSize, &w, &h, &table)) {
    st.nPaperWidth = (int)w;
    st.nPaperHeight = (int)h;
  }
  // sFitPaperSize is looked up only in the fit-to-size case; otherwise, or when the size is
  // unknown, the target fields keep their earlier numbers.
  if (s.dwFitToOtherSize == 1 && BGetPaperDimensions(s.sFitPaperSize, &w, &h, &table)) {
    st.nTargetWidth = (int)w;
    st.nTargetHeight = (int)h;
  }
  int iTiles = 0;
  st.bPoster = c->BGetPosterTiles(&iTiles);
  st.nPosterTiles = iTiles;
  if (c->BIsPosterPrintingAvailable()) {
    const int grid = CCVUIContext::IMapSketchLayoutCode(iTiles);
    st.nPosterGrid = grid;
    // abTiles has 25 places, and those beyond the current grid are cleared. With a grid of 3,
    // places 0 to 8 follow adwPosterCells and 9 to 24 become FALSE, so a larger earlier grid
    // leaves no marks behind.
    for (int i = 0; i < 25; i++) st.abTiles[i] = i < grid * grid ? (BOOL)s.adwPosterCells[i] : FALSE;
  }
  st.bEnvelope = c->BIsEnvelopeSelected();
  st.bBanner = c->BIsBannerPaperSelected();
  st.bBorderless = c->BIsBorderlessPaperSelected();
  st.bSepia = Checked(H(IDC_CHK_PRINTINSEPIA));
  std::u16string centre = Option(c, u"CVCenterOnPage");
  if (!centre.empty()) st.bCenterOnPage = Same(centre, u"TRUE");
  st.bContentOrientation = HasOption(c, u"CVContentOrientation");
  st.bLargeFormat = c->BIsWidebedPrinter();
  st.nPdl = (int)s.dwPDLType;
  // roll or sheet paper
  const bool fPS = s.dwPDLType == CV_PDL_PS;
  std::u16string paper = Option(c, fPS ? u"PageSize" : u"PaperSize");
  if (!paper.empty()) {
    // The first guess is the paper's name; a custom form or a source named Roll can then raise it
    // to TRUE. On a large-format printer the input has the last word: a name without _SHEET gives
    // TRUE, yet an input of Sheet turns it back to FALSE.
    st.bRollFed = paper.find(u"_SHEET") == std::u16string::npos;
    if (c->BIsPageSizeCustomForm()) st.bRollFed = TRUE;
    LPWSTR pszSource = nullptr;
    if (CCVCommon::IGetItemSelectionNameByDMPubID(Param(c), DMPUB_DEFSOURCE, &pszSource) == CV_OPT_OK &&
        pszSource != nullptr && lstrcmpiW(pszSource, u"Roll") == 0)
      st.bRollFed = TRUE;
    // The source name belongs to this method once returned, so it is freed whether or not the call
    // succeeded or the name matched.
    if (pszSource != nullptr) LocalFree(pszSource);
    if (st.bRollFed && st.bLargeFormat) {
      std::u16string input = Option(c, fPS ? u"InputSlot" : u"InputBin");
      // an automatic source prints on the input the device reports loaded
      if (cvxui::IsAutomaticSource(input)) input = Option(c, u"CVBidiInputBin");
      if (!input.empty()) st.bRollFed = !Same(input, u"Sheet");
    }
  }
  st.bSaveRollPaper = CpIsTrue(c, u"CVSaveRollPaper");
  std::u16string cutter = Option(c, u"CVDisableAutoCutter");
  // The option disables the cutter, so the sense is inverted: TRUE there means bAutoCutter is
  // FALSE.
  if (!cutter.empty()) st.bAutoCutter = !Same(cutter, u"TRUE");
  st.bAutorotate = CpIsTrue(c, u"CVAutorotate");
  if (const PRIVATEDEVMODE* pdm = Private(this)) st.dwReserved = pdm->dwSendAsBitmap;
  // margins
  c->VFillSketchMargins(&st, false);
}
