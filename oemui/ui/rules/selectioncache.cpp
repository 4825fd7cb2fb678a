// The UI state kept in step with the driver items when a document page is
// left.
#include <string>

#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/rules/uicontext.h"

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
