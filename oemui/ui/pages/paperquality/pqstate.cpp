// The Paper/Quality page's controls, the pending UI state and the sheet's
// change mark kept in step: controls from the options, controls into the
// options, and the comparison that tells the sheet whether the page
// changed anything.
#include <string>

#include "common/cvcommon.h"
#include "common/formstore.h"
#include "common/help.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/layout/layouttabs.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/quicksets/quicksetmanager.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/windows.h"

namespace {

constexpr DWORD kPQStateMode = OEMCUIP_DOCPROP;

// The binding of one feature (by keyword) on a check box.
int PQBindCheck(CCVUIContext& ctx, LPCWSTR pszFeature, HWND hwnd, int iAction, BOOL* pfChanged = nullptr) {
  return ctx.IBindOptionToControl(0, pszFeature, hwnd, pfChanged, kPQStateMode, iAction, TRUE,
                                  ctx.ICachedSelection(pszFeature), nullptr);
}

void PQCheck(HWND hwnd, bool fOn) { SendMessageW(hwnd, BM_SETCHECK, fOn ? BST_CHECKED : BST_UNCHECKED, 0); }
bool PQChecked(HWND hwnd) { return SendMessageW(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void PQShowEnable(HWND hwnd, bool fOn) {
  ShowWindow(hwnd, fOn ? SW_SHOW : SW_HIDE);
  EnableWindow(hwnd, fOn ? TRUE : FALSE);
}

// An item's selection, -1 without the item.
int PQItemSel(CCVUIContext& ctx, LPCWSTR pszFeature) {
  OPTITEM* pItem = ctx.PFindItem(pszFeature);
  return pItem != nullptr ? (int)pItem->Sel : -1;
}

}  // namespace

void CCVPaperQualityTab::VSyncControls(HWND hDlg, CVPAGEPARAMS* pParams, int iMode) {
  if (iMode == 0) VInitControlsFromOptions(pParams);
  else if (iMode == 2) VReadControlsToOptions(hDlg, pParams);
}

LRESULT CCVPaperQualityTab::VResetCoverList(CVPAGEPARAMS*) {
  return SendMessageW(HCtl(427), LB_RESETCONTENT, 0, 0);
}

void CCVPaperQualityTab::VSnapshotCheckStates(CVPAGEPARAMS* pParams) {
  if (pParams == nullptr || pParams->apv[1] == nullptr) return;
  CVSAVEDSELECTIONS& s = static_cast<CCVUIContext*>(pParams->apv[1])->m_SavedSelections;
  s.iEconomode = PQChecked(HCtl(384)) ? 1 : 0;
  s.iPrintFinish = PQChecked(HCtl(392)) ? 1 : 0;
  s.iBorderLessPhoto = PQChecked(HCtl(460)) ? 1 : 0;
  s.iBorderLessAutoFit = PQChecked(HCtl(462)) ? 1 : 0;
  s.iMaximumDetail = PQChecked(HCtl(680)) ? 1 : 0;
  s.iOptimizeFor = PQChecked(HCtl(711)) ? 0 : 1;
}

int CCVPaperQualityTab::VSetOption(CVPAGEPARAMS* pParams) {
  if (pParams == nullptr || pParams->apv[1] == nullptr) return CV_OPT_BAD_ARGUMENT;
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  if (ctx.m_pOEMUIParam == nullptr) return CV_OPT_BAD_ARGUMENT;
  return CCVCommon::ISelectItemOptionByDMPubID(ctx.m_pOEMUIParam, DMPUB_MEDIATYPE, -1, m_iMediaTypePos);
}

// ---- controls from the options

void CCVPaperQualityTab::VInitControlsFromOptions(CVPAGEPARAMS* pParams) {
  if (pParams == nullptr || pParams->apv[1] == nullptr || m_pSheetParam == nullptr) return;
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[5]);
  auto* pInfo = static_cast<CVSHEETINFO*>(pParams->apv[3]);
  auto* pdm = static_cast<PRIVATEDEVMODE*>(m_pSheetParam->pOEMDM);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  if (p == nullptr || pdm == nullptr) return;
  const PRIVATEDEVMODE* s = ctx.PState();
  const bool ps = s->dwPDLType == CV_PDL_PS;
  const bool fExceptions = ctx.BHasPageExceptions() != FALSE;

  // 5. back cover
  PQCheck(HCtl(431), s->dwBackCover != 0);
  // 6. extended margins from the cached selection
  const int iMargin = ctx.ICachedSelection(u"CVMarginType");
  if (iMargin == 1 || iMargin == 0) PQCheck(HCtl(677), iMargin == 1);
  // 11. different paper for some pages
  if (s->dwDifferentFirstPage == 0 || fExceptions) {
    PQCheck(HCtl(430), false);
    EnableWindow(HCtl(427), FALSE);
    for (LPCWSTR f : {u"Back_Cover_from_Feeder_InputBin", u"Front_Cover_from_Feeder_InputBin"})
      if (ctx.PFindItem(f) != nullptr) CCVCommon::ISelectOptionIndex(p, f, 0, kPQStateMode);
  } else {
    PQCheck(HCtl(430), true);
    EnableWindow(HCtl(427), TRUE);
  }
  // 13. the plain check boxes
  PQBindCheck(ctx, ps ? u"JCLEconomode" : u"Economode", HCtl(384), 2);
  PQBindCheck(ctx, u"OHTInterleave", HCtl(976), 2);
  PQBindCheck(ctx, u"PrintFinish", HCtl(392), 2);
  PQBindCheck(ctx, u"CVQuietPrinting", HCtl(720), 2);
  if (PQBindCheck(ctx, u"CVMaximumDetail", HCtl(680), 2) != CV_OPT_OK) ShowWindow(HCtl(680), SW_HIDE);
  // 14. the preview box
  if (ctx.PFindItem(u"CVPrintPreview") != nullptr) {
    std::u16string preview = ctx.SCurrentOption(u"CVPrintPreview");
    if (!preview.empty()) PQCheck(HCtl(729), cvxui::SameText(preview, u"TRUE"));
  }
  // 15. optimize for
  if (!ctx.BHasCurrentOption(u"CVOptimizeFor")) {
    for (int id : {714, 711, 712}) {
      ShowWindow(HCtl(id), SW_HIDE);
      EnableWindow(HCtl(id), FALSE);
    }
  } else {
    std::u16string optimize = ctx.SCurrentOption(u"CVOptimizeFor");
    if (optimize == u"OptimizeText") {
      PQCheck(HCtl(711), true);
      PQCheck(HCtl(712), false);
    } else if (optimize == u"OptimizeImage") {
      PQCheck(HCtl(711), false);
      PQCheck(HCtl(712), true);
    }
  }
  // 16. roll paper boxes
  PQBindCheck(ctx, u"CVDisableAutoCutter", HCtl(719), 2);
  PQBindCheck(ctx, u"CVSaveRollPaper", HCtl(717), 2);
  PQBindCheck(ctx, u"CVAutorotate", HCtl(904), 2);
  PQBindCheck(ctx, u"CVEnableCropLines", HCtl(1079), 2);
  // 17. a sheet feeder has no roll choices
  if (ctx.BHasCurrentOption(u"InputSlot")) {
    if (ctx.SCurrentOption(u"InputSlot") == u"Sheet") {
      EnableWindow(HCtl(719), FALSE);
      EnableWindow(HCtl(717), FALSE);
      PQCheck(HCtl(904), false);
      EnableWindow(HCtl(904), FALSE);
    } else {
      for (int id : {719, 717, 904}) EnableWindow(HCtl(id), TRUE);
    }
  }
  // 18. bitmap mode rotates only on the EMF road
  if (ctx.SCurrentOption(u"CVSendJobAsBitmap") == u"VelvetMode24bpp") {
    if (pdm->dwEMFLevel == 3) {
      EnableWindow(HCtl(904), TRUE);
    } else {
      EnableWindow(HCtl(904), FALSE);
      if (ctx.PFindItem(u"CVAutorotate") != nullptr) CCVCommon::ISelectOptionIndex(p, u"CVAutorotate", 0, kPQStateMode);
      pdm->dwMediaWord3124 = 0;
    }
  }
  // 19. borderless printing
  if (ctx.BHasCurrentOption(u"CVBorderLessPhoto")) {
    const BOOL fCounterpart = BHasBorderlessCounterpart(pParams);
    if (ctx.SCurrentOption(u"CVBorderLessPhoto") == u"TRUE") {
      PQBindCheck(ctx, u"CVBorderLessPhoto", HCtl(460), 2);
      PQBindCheck(ctx, u"CVBorderLessAutoFit", HCtl(462), 2);
      EnableWindow(HCtl(460), fCounterpart);
      EnableWindow(HCtl(462), TRUE);
    } else {
      if (ctx.BIsBorderlessPaperSelected() && !fCounterpart && pPlugin != nullptr)
        ctx.VSelectBorderlessCounterpart(pPlugin, static_cast<CCVXmlRules*>(pParams->apv[4]));
      PQCheck(HCtl(460), false);
      EnableWindow(HCtl(460), BHasBorderlessCounterpart(pParams));
      PQCheck(HCtl(462), false);
      EnableWindow(HCtl(462), FALSE);
    }
  }
  // 20. the print-quality group
  VUpdatePrintQualityControls(pParams);
  // 21. without page exceptions the covers list is built again
  if (!fExceptions) SendMessageW(HCtl(427), LB_RESETCONTENT, 0, 0);
  // 22. paper beyond the printer's range prints no poster
  if (pPlugin != nullptr && pPlugin->m_pFinishingTab != nullptr && ctx.BIsPaperLargerThanRange(pInfo))
    pPlugin->m_pFinishingTab->m_fPosterOn = FALSE;
  // 23. the resolution texts
  // (the standard and custom choices of the quality group show none)
  const bool fResolution = VFillResolutionTexts(pParams) != FALSE && !BHasQKDPQSettings(pParams);
  for (int id : {547, 542, 549, 574, 564, 567}) PQShowEnable(HCtl(id), fResolution);
  // 24. printing help
  m_fPrintingHelp = ctx.BIsPrintingHelpAvailable(p, CV_HELP_PAPERQUALITY);
  PQShowEnable(GetDlgItem(m_hDlg, 413), m_fPrintingHelp != FALSE);
  // 25. the covers list, or the page exceptions where the printer has them
  VFillCoversCombo(&ctx, TRUE);
  if (fExceptions) VFillPageExceptionsList(pParams);
  VSnapshotCheckStates(pParams);
}

// ---- controls into the options

void CCVPaperQualityTab::VReadControlsToOptions(HWND, CVPAGEPARAMS* pParams) {
  if (pParams == nullptr || pParams->apv[1] == nullptr || m_pSheetParam == nullptr) return;
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  auto* pRules = static_cast<CCVXmlRules*>(pParams->apv[4]);
  auto* pdm = static_cast<PRIVATEDEVMODE*>(m_pSheetParam->pOEMDM);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  if (p == nullptr || pdm == nullptr) return;
  PRIVATEDEVMODE* s = ctx.PState();
  // 2. different paper
  s->dwDifferentFirstPage = (!ctx.BHasPageExceptions() && PQChecked(HCtl(430))) ? 1 : 0;
  // 3. the user media name
  lstrcpynW(s->szUserMedia, pdm->szUserMedia, 256);
  // 6. the paper size chosen in the list
  VCommitPaperSizeChoice(pParams);
  // 7. scaling to the page's own paper is no scaling
  if (s->sFitPaperSize == s->sPaperSize) s->dwFitToOtherSize = 0;
  // 8. the plain check boxes
  PQBindCheck(ctx, s->dwPDLType == CV_PDL_PS ? u"JCLEconomode" : u"Economode", HCtl(384), 3);
  PQBindCheck(ctx, u"OHTInterleave", HCtl(976), 3);
  PQBindCheck(ctx, u"CVQuietPrinting", HCtl(720), 3);
  PQBindCheck(ctx, u"PrintFinish", HCtl(392), 3);
  // 9. the print-quality choice
  if (pRules != nullptr && pRules->BIsLoaded()) {
    if (ctx.PFindItem(u"CVQKDPQSettings") != nullptr) {
      s->sPrintQualityGroup = (SHORT)SendMessageW(HCtl(953), TBM_GETPOS, 0, 0);
    } else {
      const int iGroup = ctx.IFindOptionByWindowText(HCtl(382), u"PrintQualityGroup");
      if (iGroup >= 0) s->sPrintQualityGroup = (SHORT)iGroup;
    }
  }
  // 10. a booklet has no back cover
  if (s->sBooklet != 0) s->dwBackCover = 0;
  // 11. borderless and roll boxes
  for (auto [pszFeature, id] : {std::pair<LPCWSTR, int>{u"CVBorderLessPhoto", 460}, {u"CVBorderLessAutoFit", 462},
                                {u"CVSaveRollPaper", 717}, {u"CVDisableAutoCutter", 719}, {u"CVAutorotate", 904},
                                {u"CVEnableCropLines", 1079}})
    PQBindCheck(ctx, pszFeature, HCtl(id), 3);
  VSnapshotCheckStates(pParams);
  // 12. the sheet opens on this page next time
  s->lStartPage = 832;
  // 13. borderless printing has no margins to centre in
  if (PQChecked(HCtl(460))) {
    for (LPCWSTR f : {u"CVCenterOnPage", u"CVEmulateTonerlineMargins", u"CVSymmetricMargins", u"CVMinimizeMargins"})
      if (ctx.PFindItem(f) != nullptr) CCVCommon::ISelectOptionIndex(p, f, 0, kPQStateMode);
    ctx.m_fSymmetricMargins = FALSE;
    ctx.m_fMinimizeMargins = FALSE;
  }
  // 14. PCL3 takes its colour mode from the quality group
  if (pdm->dwPDLType == CV_PDL_PCL3) ctx.VSetColorModeForQualityGroup();
}

// ---- the change mark

void CCVPaperQualityTab::VNotifySheetIfChanged(HWND hDlg, CVPAGEPARAMS* pParams) {
  if (pParams == nullptr || pParams->apv[1] == nullptr || m_pSheetParam == nullptr) return;
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[5]);
  const auto* pdm = static_cast<const PRIVATEDEVMODE*>(m_pSheetParam->pOEMDM);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  if (pdm == nullptr || p == nullptr) return;
  PRIVATEDEVMODE* s = ctx.PState();
  bool changed = false;
  // 1 - 3. the paper entries: their sources, their media where the page
  // shows the media type for the driver, and their switches
  changed = changed || ctx.BPaperEntriesDiffer(*pdm);
  // 4. special pages edited
  changed = changed || m_fPageExceptionsEdited;
  auto test = [&](LPCWSTR pszFeature, int id, bool fOnlyWhenBound) {
    BOOL f = FALSE;
    const int code = PQBindCheck(ctx, pszFeature, HCtl(id), 4, &f);
    if (f && (!fOnlyWhenBound || code == CV_OPT_OK)) changed = true;
  };
  // 5. check boxes against the cached selections
  test(u"OHTInterleave", 976, false);
  test(pdm->dwPDLType == CV_PDL_PS ? u"JCLEconomode" : u"Economode", 384, false);
  test(u"CVMarginType", 677, false);
  // 6. items without a control
  for (LPCWSTR f : {u"CVPrintWithMargins", u"CVBorderless"}) {
    OPTITEM* pItem = nullptr;
    if (CCVCommon::IFindFeatureOptItem(p, f, &pItem) == CV_OPT_OK && pItem != nullptr &&
        (int)pItem->Sel != ctx.ICachedSelection(f))
      changed = true;
  }
  // 7.
  test(u"CVQKDPQSettings", 715, false);
  test(u"CVBorderLessPhoto", 460, false);
  test(u"CVBorderLessAutoFit", 462, false);
  test(u"CVQuietPrinting", 720, false);
  test(u"PrintFinish", 392, false);
  // 8. the print-quality features the page offers
  if (ctx.PFindItem(u"PrintQualityGroup") != nullptr) {
    BOOL f = FALSE;
    if (ctx.IBindOptionToControl(0, u"PrintQualityGroup", HCtl(382), &f, kPQStateMode, 4, FALSE,
                                 ctx.ICachedSelection(u"PrintQualityGroup"), nullptr) == CV_OPT_OK && f)
      changed = true;
  }
  if (ctx.PFindItem(u"CVMaximumDetail") != nullptr) test(u"CVMaximumDetail", 680, true);
  if (ctx.PFindItem(u"CVOptimizeFor") != nullptr) test(u"CVOptimizeFor", 712, true);
  // 9. the image-enhancement dialog
  if (m_fImageEnhancementModified) {
    changed = true;
    m_fImageEnhancementModified = FALSE;
  }
  // 10. orientation
  changed = changed || pdm->sOrientation != s->sOrientation;
  // 11. roll boxes and the preview box
  test(u"CVSaveRollPaper", 717, true);
  test(u"CVDisableAutoCutter", 719, true);
  test(u"CVAutorotate", 904, true);
  if (ctx.PFindItem(u"CVPrintPreview") != nullptr) test(u"CVPrintPreview", 729, false);
  // 12. the paper size; a named borderless twin or user form always counts
  {
    BOOL f = FALSE;
    ctx.IBindOptionToControl(DMPUB_FORMNAME, nullptr, HCtl(439), &f, kPQStateMode, 4, FALSE,
                             ctx.ICachedSelection(u"@paper"), nullptr);
    if (f) {
      changed = true;
    } else if (m_pSheetParam->pPublicDM != nullptr) {
      SHORT form = m_pSheetParam->pPublicDM->dmPaperSize;
      if (form < 5000) form = (SHORT)(form - 1);
      CCVFormStore* pStore = CCVFormStore::PGetInstance();
      CVFORMENTRY record{};
      if (pStore != nullptr &&
          (pStore->BIsBorderlessForm(form, p->hPrinter) || pStore->BIsUserCustomForm(form, p->hPrinter)) &&
          pStore->BGetForm(form, p->hPrinter, &record) && record.szName[0] != 0)
        changed = true;
    }
  }
  // 13. the quality slider's items
  if (IsWindowEnabled(HCtl(953))) {
    for (LPCWSTR f : {u"StandardPrintQuality", u"CVSlider"}) {
      const int sel = PQItemSel(ctx, f);
      if (sel != -1 && sel != ctx.ICachedSelection(f)) changed = true;
    }
  }
  // 14. the custom print-quality options
  changed = changed || m_fCustomPQChanged;
  // 15. the sheet's mark; a quick set applied keeps it changed
  const bool quickSetApplied = pPlugin != nullptr && pPlugin->m_QuickSets.m_bSheetChanged == 1;
  SendMessageW(GetParent(hDlg), (changed || quickSetApplied) ? PSM_CHANGED : PSM_UNCHANGED,
               reinterpret_cast<WPARAM>(hDlg), 0);
  // 16. the quick-set comparison
  if (pdm->dwShowShortcutsPage != 0 && pPlugin != nullptr && pPlugin->m_QuickSets.BPageDiffersFromSet(*s, 7))
    s->dwShortcutModified = 1;
}
