// The large-format Features page's picture: the state it hands the page
// sketch, field by field from the UI state, its own controls and the
// printer's options, and the painting of the sketch.
#include <string>

#include "common/cvcommon.h"
#include "common/devmode.h"
#include "common/formstore.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/features/qkdfeaturestab.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/sketch/pagesketch.h"
#include "platform/windows.h"

void CCVFeaturesTabQKD::VUpdatePreviewState(CVPAGEPARAMS* pParams) {
  if (pParams == nullptr || pParams->apv[1] == nullptr || m_hDlg == nullptr) return;
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  auto* pInfo = static_cast<CVSHEETINFO*>(pParams->apv[3]);
  auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[5]);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  if (p == nullptr) return;
  const PRIVATEDEVMODE* s = ctx.PState();
  const PRIVATEDEVMODE* w = ctx.PWorkDevmode();
  const CVPAPERTABLE table = pInfo != nullptr ? CVPAPERTABLE{pInfo->cPapers, pInfo->pwPaperIds, pInfo->pPaperSizes}
                                              : CVPAPERTABLE{};
  CVSKETCHSTATE& st = m_SketchState;
  st = CVSKETCHSTATE{};
  // 1, 2. the layout
  st.nOrientation = s->sOrientation;
  st.nDuplex = s->sDuplex;
  st.nNUpCode = (int)s->dwPagesPerSheet;
  st.bPageBorders = s->dwNupBorders;
  st.nPageOrder = s->sNupPageOrder;
  st.nEconomode = ctx.IGetEconomodeState();
  st.nBooklet = s->sBooklet;
  // 3. the watermark
  ctx.VFillWatermarkPreview(&st.Watermark, &table, *s);
  // 4. the scale: the percentage box unless printing on another paper
  if (s->dwFitToOtherSize == 1) {
    st.nScale = 100;
  } else {
    BOOL fOk = FALSE;
    const UINT typed = GetDlgItemInt(m_hDlg, 994, &fOk, FALSE);
    st.nScale = fOk ? (int)typed : s->sScaling;
  }
  // 5, 6. finishing, covers and the accessory
  ctx.VFillSketchFinishing(&st);
  st.nPunchUnit = ctx.IGetPunchUnitType();
  st.bFrontCoverFeeder = s->dwMediaWord7284 != 0;
  st.bFrontCover = s->dwMediaWord7280 != 0;
  st.bBackCover = s->dwBackCover != 0;
  st.bBackCoverFeeder = s->dwMediaWord7276 != 0;
  // 7, 8. rotation and mirror
  if (ctx.BHasRotate180Item()) st.bRotate180 = s->dwRotated180;
  st.bRotate90 = s->dwTransverse;
  const std::u16string mirror = ctx.SCurrentOption(u"CVMirrorPrint");
  if (!mirror.empty()) st.bMirror = cvxui::SameText(mirror, u"TRUE") ? TRUE : FALSE;
  st.bAccessoryMarks = TRUE;
  st.bWatermarkFirstPageOnly = FALSE;  // the page has no such box
  // 9. grey, the print path and colour
  st.bGrayscale = ctx.BPrintsInGray(*s);
  st.nLayoutLevel = (int)s->dwEMFLevel;
  st.bColorDevice = s->dwColorMode == 2 ? TRUE : FALSE;
  // 10. the sketch windows
  st.hwndPortrait = GetDlgItem(m_hDlg, 442);
  st.hwndLandscape = GetDlgItem(m_hDlg, 441);
  // 11.
  st.bNoWatermark = BIsNoWatermarkText(st.Watermark.szText);
  st.bFlipUp = s->dwNupOrientationSwitch;
  // 12. fitting and the papers; the document's paper from its form name
  st.bFitToPaper = s->dwFitToOtherSize;
  st.bScaleToFit = s->dwScalePage;
  if (p->pPublicDM != nullptr) {
    const SHORT i = CCVFormStore::PGetInstance()->SFindFormIndex(p->pPublicDM->dmFormName, 1, p->hPrinter);
    if (i >= 0) p->pPublicDM->dmPaperSize = (SHORT)(CV_STORED_FORM_BASE + i);
    CCVPaperQualityTab::VFillPaperSizeState(ctx, *s, p->pPublicDM->dmPaperSize, &table, &st);
  }
  // 13. poster, envelope, banner and borderless paper
  CCVPaperQualityTab::VFillPaperKindState(ctx, *s, &st);
  // 14.
  st.bSepia = s->dwColorWord196;
  st.bCenterOnPage = FALSE;  // the page has no such box
  st.bContentOrientation = ctx.BHasCurrentOption(u"CVContentOrientation");
  st.bLargeFormat = ctx.BIsWidebedPrinter();
  st.nPdl = (int)s->dwPDLType;
  // 15, 16. the roll, as the Paper/Quality page draws it
  if (pPlugin != nullptr && pPlugin->m_pPaperQualityTab != nullptr)
    pPlugin->m_pPaperQualityTab->VFillRollState(pParams, &st, TRUE);
  if (w != nullptr) st.dwReserved = w->dwSendAsBitmap;
  // 17. the margin pair
  if (pPlugin != nullptr && pPlugin->m_pPaperQualityTab != nullptr)
    pPlugin->m_pPaperQualityTab->VFillMarginState(pParams, &st);
}

void CCVFeaturesTabQKD::VPaintPicture(CVPAGEPARAMS* pParams) {
  auto* pSketch = pParams != nullptr ? static_cast<CCVPageSketch*>(pParams->apv[2]) : nullptr;
  VPaintPageSketch(pSketch, *this, pParams, m_SketchState);
}
