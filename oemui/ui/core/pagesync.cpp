// The page-common sync: after a page changed settings, and at PSN_APPLY,
// the pages' image is carried into the working image section by section,
// the public DEVMODE's paper fields are brought in line and the working
// image is packed into the core's DEVMODE part.
#include <cstring>
#include <string>

#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"

namespace {

// W's image and the pages' image R of the UI context.
struct Images {
  PRIVATEDEVMODE* W;
  PRIVATEDEVMODE* R;
  DEVMODEW* pPublic;
  HANDLE hPrinter;
};

Images ImagesOf(CCVUIContext& ctx) {
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  Images im{};
  if (p == nullptr) return im;
  im.W = static_cast<PRIVATEDEVMODE*>(p->pOEMDM);
  im.R = ctx.m_pUIState != nullptr ? ctx.m_pUIState : &ctx.m_UIState;
  im.pPublic = p->pPublicDM;
  im.hPrinter = p->hPrinter;
  return im;
}

// The section converters take a public DEVMODE; a scratch one serves when
// the sheet has none.
DEVMODEW* PublicOr(DEVMODEW* pPublic, DEVMODEW* pScratch) { return pPublic != nullptr ? pPublic : pScratch; }

// The job-storage user name follows R while the Job Storage section is not copied.
void CarryUserName(Images& im) {
  if (im.W != nullptr && im.R != nullptr && !CCVCommon::BIsJobRetentionAllowed(im.W))
    lstrcpynW(im.W->szUserName, im.R->szUserName, 257);
}

}  // namespace

void CCVOemUI::VSyncAfterPageChange() {
  Images im = ImagesOf(m_UIContext);
  if (m_UIContext.m_pOEMUIParam == nullptr || im.W == nullptr || im.R == nullptr) return;
  CCVUIContext& ctx = m_UIContext;
  // 1 the paper
  if (im.pPublic != nullptr) {
    DEVMODEW* pPub = im.pPublic;
    CVPAPERTABLE table{m_SheetInfo.cPapers, m_SheetInfo.pwPaperIds, m_SheetInfo.pPaperSizes};
    LONG lWidth = 0, lLength = 0;
    // A custom size keeps its own width and length; a paper of the list
    // takes the list's.
    if (CCVUIBase::BGetListedPaperSize(pPub->dmPaperSize, &lWidth, &lLength, &table)) {
      pPub->dmPaperWidth = (SHORT)lWidth;
      pPub->dmPaperLength = (SHORT)lLength;
    }
    for (PRIVATEDEVMODE* pdm : {im.W, im.R}) {
      pdm->sPaperSize = pPub->dmPaperSize;
      pdm->sPaperLength = pPub->dmPaperLength;
      pdm->sPaperWidth = pPub->dmPaperWidth;
    }
  }
  // 2 the start page
  im.W->lStartPage = im.R->lStartPage;
  // the percentage, as the tree and the pages last set it
  ctx.VKeepScaleInStep(nullptr, TRUE);
  // 3 to 11 the sections of the pages that exist
  VSyncPaperSection();
  VSyncLayoutSection();
  if (im.W->dwEMFLevel == 3) {
    VSyncEffectsSection();
    // the option tree's Watermarks item, and the settings' option with it,
    // name the watermark the pages chose
    ctx.VShowWatermarkOnItem();
  }
  DEVMODEW scratch{};
  CCVCommon::BConvertBitmapMode(im.W, PublicOr(im.pPublic, &scratch), im.R);
  if (CCVCommon::BIsJobRetentionAllowed(im.W) || im.W->dwJobRetentionInstalled != 0) VSyncJobStorageSection();
  if (im.W->dwColorMode == 2) VSyncColorSection();
  if (CCVUIBase::BHasFinishingAccessory(m_UIContext.m_pOEMUIParam)) VSyncOutputSection();
  if (CCVUIBase::BShowAccountingTab(m_UIContext.m_pOEMUIParam)) VSyncAccountingSection();
  if (im.W->dwShowShortcutsPage == 1) VSyncShortcutsSection();
  // 12 the custom paper size
  im.W->dwCustomWidth = ctx.m_dwCustomWidth;
  im.W->dwCustomLength = ctx.m_dwCustomLength;
  // 13, 14 spool flags and quick set
  ctx.DWComputeSpoolFlags();
  PRIVATEDEVMODE* pQ = ctx.m_pQuickSetImage != nullptr ? ctx.m_pQuickSetImage : im.R;
  m_pQuickSets->VStoreMatchingSetName(pQ);
  lstrcpynW(im.W->szQuickSetName, pQ->szQuickSetName, 82);
  // 15 the resolution when it is automatic
  if (cvxui::SameText(cvxui::CurrentOption(ctx.m_pOEMUIParam, u"CVReducedResolution"), u"Auto") && im.pPublic != nullptr &&
      CCVCommon::BFitResolutionToPage(im.hPrinter, im.W, im.pPublic, nullptr)) {
    WCHAR sz[32] = {};
    wsprintfW(sz, u"%d%s", (int)im.pPublic->dmPrintQuality, u"dpi");
    CCVCommon::ISelectOptionByKeyword(ctx.m_pOEMUIParam, u"Resolution", sz, OEMCUIP_DOCPROP);
  }
  // 16 pack into the core's DEVMODE part
  OEMCUIPPARAM* pCaller = ctx.m_pCallerOEMUIParam;
  if (pCaller != nullptr && pCaller->pOEMDM != nullptr) cvxui::PackPrivate(im.W, pCaller->pOEMDM);
}

void CCVOemUI::VSyncPaperSection() {
  Images im = ImagesOf(m_UIContext);
  if (im.W == nullptr) return;
  DEVMODEW scratch{};
  VComputePaperCustomSizeLimits();
  CCVCommon::BConvertPaperSource(im.W, PublicOr(im.pPublic, &scratch), im.R, im.hPrinter);
  CCVCommon::BConvertSection8072(im.W, PublicOr(im.pPublic, &scratch), im.R);
  m_UIContext.VCacheOptionSelections();
  CarryUserName(im);
  std::memcpy(im.W->asPaperSizeHistory, im.R->asPaperSizeHistory, sizeof im.W->asPaperSizeHistory);
  int iInches = 0;
  if (!BGetRollWidthInches(&iInches)) iInches = im.W->sMediaWord5260 >= 1 ? (int)im.R->flMediaValue5264 : 0;
  DWORD dwTenths = (DWORD)(iInches * 254.0);
  CCVUIBase::BWriteSetting(im.hPrinter, TRUE, u"CVBIDIInfo", u"AutoRollWidth", reinterpret_cast<const BYTE*>(&dwTenths),
                           sizeof dwTenths, REG_DWORD);
}

void CCVOemUI::VSyncLayoutSection() {
  Images im = ImagesOf(m_UIContext);
  if (im.W == nullptr) return;
  DEVMODEW scratch{};
  CCVCommon::BConvertLayout(im.W, PublicOr(im.pPublic, &scratch), im.R);
  CCVCommon::BConvertNup(im.W, PublicOr(im.pPublic, &scratch), im.R);
  m_UIContext.BLoadManualFeedOrientation();
  m_UIContext.VCacheOptionSelections();
  CarryUserName(im);
}

void CCVOemUI::VSyncEffectsSection() {
  Images im = ImagesOf(m_UIContext);
  if (im.W == nullptr) return;
  OEMCUIPPARAM* p = m_UIContext.m_pOEMUIParam;
  if (im.W->dwPDLType == CV_PDL_PS && im.R->sScaling != 100) {
    OPTITEM* pScale = nullptr;
    if (CCVCommon::IFindOptItemByDMPubID(p, DMPUB_SCALE, 0, &pScale) == CV_OPT_OK && (pScale->Flags & OPTIF_HIDE)) {
      pScale->Flags = 0;
      CCVCommon::LUpdateUISetting(p, pScale, (DWORD)pScale->Sel, OEMCUIP_DOCPROP);
    }
  }
  DEVMODEW scratch{};
  CCVCommon::BConvertWatermark(im.W, PublicOr(im.pPublic, &scratch), im.R);
  m_UIContext.VCacheOptionSelections();
  CarryUserName(im);
  VSaveEditedWatermarks(p);
}

void CCVOemUI::VSyncJobStorageSection() {
  Images im = ImagesOf(m_UIContext);
  if (im.W == nullptr) return;
  DEVMODEW scratch{};
  CCVCommon::BConvertJobStorage(im.W, PublicOr(im.pPublic, &scratch), im.R);
  m_UIContext.VCacheOptionSelections();
  WCHAR szGuid[260] = {};
  if (CCVCommon::BGetUserGuid(im.hPrinter, szGuid) && lstrlenW(szGuid) < 38) {
    std::u16string key = szGuid;
    BYTE b = m_UIContext.m_fShowJobStorageDialog ? 1 : 0;
    CCVCommon::BWriteUserBinary(key.c_str(), u"ShowJobStorageDlg", &b, 1);
  }
}

void CCVOemUI::VSyncColorSection() {
  Images im = ImagesOf(m_UIContext);
  if (im.W == nullptr) return;
  DEVMODEW scratch{};
  CCVCommon::BConvertColor(im.W, PublicOr(im.pPublic, &scratch), im.R);
  m_UIContext.VCacheOptionSelections();
  CarryUserName(im);
}

void CCVOemUI::VSyncOutputSection() {
  Images im = ImagesOf(m_UIContext);
  if (im.W == nullptr) return;
  DEVMODEW scratch{};
  CCVCommon::BConvertImageShift(im.W, PublicOr(im.pPublic, &scratch), im.R);
  m_UIContext.VCacheOptionSelections();
}

void CCVOemUI::VSyncAccountingSection() {
  Images im = ImagesOf(m_UIContext);
  if (im.W == nullptr) return;
  DEVMODEW scratch{};
  CCVCommon::BConvertAppAccounting(im.W, PublicOr(im.pPublic, &scratch), im.R);
  m_UIContext.VCacheOptionSelections();
}

void CCVOemUI::VSyncShortcutsSection() {
  Images im = ImagesOf(m_UIContext);
  if (im.W == nullptr) return;
  if (!m_UIContext.BIsWidebedPrinter() && im.R->dwShortcutModified != 0) {
    std::u16string name = cvxui::LoadText(m_UIContext, 4265, u"Custom Print Settings");
    lstrcpynW(im.R->szShortcutName, name.c_str(), 256);
  }
  DEVMODEW scratch{};
  CCVCommon::BConvertShortcut(im.W, PublicOr(im.pPublic, &scratch), im.R);
  m_UIContext.VCacheOptionSelections();
  CarryUserName(im);
}
