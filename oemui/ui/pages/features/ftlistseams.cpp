// The Features page's paper-list, resizing and paper-saving operations as
// the page answers them until those groups are built in their own files:
// the paper size list is the driver's form list (or the Paper/Quality
// page's recent-size list) and commits by display name, the paper type is
// chosen by display name, and the resizing and paper-saving choices are
// left as the options hold them (their controls show no selection and
// change nothing). Each function here goes when its group's own arrives.
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/features/featurestab.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/rules/uicontext.h"
#include "platform/windows.h"

namespace {
CCVUIContext& FlContext(CVPAGEPARAMS* p) { return *static_cast<CCVUIContext*>(p->apv[1]); }
CCVPaperQualityTab* FlPaperQuality(CVPAGEPARAMS* p) {
  auto* pPlugin = static_cast<CCVOemUI*>(p->apv[5]);
  return pPlugin != nullptr ? pPlugin->m_pPaperQualityTab : nullptr;
}
}  // namespace

void CCVFeaturesTab::VFillPaperSizeCombo(HWND hCombo, CVPAGEPARAMS* pParams) {
  // the recent sizes with "More..." and "Custom", as the Paper/Quality
  // page lists them
  if (CCVPaperQualityTab* pPQ = FlPaperQuality(pParams)) {
    pPQ->VFillPaperSizeCombo(hCombo, &pPQ->m_Params);
    if (SendMessageW(hCombo, CB_GETCOUNT, 0, 0) > 0) return;
  }
  CCVUIContext& ctx = FlContext(pParams);
  ctx.IBindOptionToControl(DMPUB_FORMNAME, nullptr, hCombo, nullptr, OEMCUIP_DOCPROP, 1, FALSE, 0, nullptr);
  ctx.IBindOptionToControl(DMPUB_FORMNAME, nullptr, hCombo, nullptr, OEMCUIP_DOCPROP, 2, FALSE, 0, nullptr);
}

void CCVFeaturesTab::VApplyPaperSizeChoice(CVPAGEPARAMS* pParams) {
  // the form whose display name is the list's entry ("More..." and
  // "Custom" name none and store nothing)
  FlContext(pParams).IBindOptionToControl(DMPUB_FORMNAME, nullptr, HCtl(439), nullptr, OEMCUIP_DOCPROP, 3, FALSE, 0,
                                          nullptr);
}

void CCVFeaturesTab::VApplyPaperSizeRules(CVPAGEPARAMS*) {}
void CCVFeaturesTab::VUpdatePaperDimensionsText(CVPAGEPARAMS*) {}

int CCVFeaturesTab::IFindOptionIndexOfComboText(LPCWSTR pszFeature, BYTE bDMPubID, HWND hCombo, int iEntry,
                                                CVPAGEPARAMS* pParams) {
  CCVPaperQualityTab* pPQ = FlPaperQuality(pParams);
  if (pPQ == nullptr || iEntry < 0) return -1;
  return pPQ->IGetOptionIndexOfText(pszFeature, bDMPubID, hCombo, iEntry, &pPQ->m_Params);
}

BOOL CCVFeaturesTab::BSetRenderResolutionTexts(CVPAGEPARAMS*) { return FALSE; }
void CCVFeaturesTab::VRefreshCoversList(CCVUIContext*, BOOL) {}
BOOL CCVFeaturesTab::BHasDocumentPaperName(CVPAGEPARAMS*) { return FALSE; }
BOOL CCVFeaturesTab::BSelectDocumentPaper(CVPAGEPARAMS*) { return FALSE; }

void CCVFeaturesTab::VFillMediaTypeCombo(HWND hCombo, CVPAGEPARAMS* pParams) {
  CCVUIContext& ctx = FlContext(pParams);
  ctx.IBindOptionToControl(DMPUB_MEDIATYPE, nullptr, hCombo, nullptr, OEMCUIP_DOCPROP, 1, FALSE, 0, nullptr);
  ctx.IBindOptionToControl(DMPUB_MEDIATYPE, nullptr, hCombo, nullptr, OEMCUIP_DOCPROP, 2, FALSE, 0, nullptr);
}

void CCVFeaturesTab::VSelectCurrentMediaType(HWND hCombo, CVPAGEPARAMS* pParams) {
  FlContext(pParams).IBindOptionToControl(DMPUB_MEDIATYPE, nullptr, hCombo, nullptr, OEMCUIP_DOCPROP, 2, FALSE, 0,
                                          nullptr);
}

void CCVFeaturesTab::VSelectMediaTypeByName(LPCWSTR pszName, CVPAGEPARAMS* pParams) {
  CCVUIContext& ctx = FlContext(pParams);
  OPTITEM* pItem = ctx.PFindItem(u"MediaType");
  if (pItem != nullptr && ctx.m_pOEMUIParam != nullptr)
    CCVCommon::ISelectOptionByDisplayName(ctx.m_pOEMUIParam, pItem, pszName, 1);
}

void CCVFeaturesTab::VRememberChosenMediaType(LPCWSTR, CVPAGEPARAMS* pParams) {
  VSelectCurrentMediaType(HCtl(435), pParams);
}

void CCVFeaturesTab::VShowResolutionInfo(HWND, CVPAGEPARAMS*) {}
void CCVFeaturesTab::VFillFitToPaperCombo(CVPAGEPARAMS*) {}
void CCVFeaturesTab::VSyncResizingControls(HWND, CVPAGEPARAMS*, int) {}
void CCVFeaturesTab::VSyncLayoutControls(HWND, CVPAGEPARAMS*, int) {}
void CCVFeaturesTab::VCacheResizingHandles(HWND) {}
void CCVFeaturesTab::VCacheLayoutHandles(HWND) {}
void CCVFeaturesTab::VArrangeControls(CVPAGEPARAMS*) {}
void CCVFeaturesTab::VShowLayoutOptions(CVPAGEPARAMS*) {}
BOOL CCVFeaturesTab::BIsPosterEntrySelected(HWND, CVPAGEPARAMS*) { return m_fPosterEntrySelected; }
void CCVFeaturesTab::VApplyDiscLabelMediaLimits(CVPAGEPARAMS*) {}
void CCVFeaturesTab::VUpdateBorderlessCenter(CVPAGEPARAMS*) {}
void CCVFeaturesTab::VInitLayoutControls(CVPAGEPARAMS*) {}
void CCVFeaturesTab::VInitResizingControls(CVPAGEPARAMS*) {}
void CCVFeaturesTab::VEnablePageOrderControls(CVPAGEPARAMS*) {}
void CCVFeaturesTab::VApplyDuplexLock(CVPAGEPARAMS*) {}
BOOL CCVFeaturesTab::BGetPaperSizeNames(CVPAGEPARAMS*) { return FALSE; }
BOOL CCVFeaturesTab::BOnLayoutCommand(HWND, CVPAGEPARAMS*, WORD, WORD) { return FALSE; }
