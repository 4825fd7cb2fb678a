// The Features page's commands of the paper and quality controls and of its
// buttons: print quality, paper type, paper source, paper size, borderless,
// PicMend, Resolution, Factory defaults, Printer services and Help. Each
// acts at once on the options, the pending UI state and the controls, and
// ends with the page's change check.
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/formstore.h"
#include "common/help.h"
#include "common/optionaccess.h"
#include "common/uibase.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/features/featuressupport.h"
#include "oemui/ui/pages/features/featurestab.h"
#include "oemui/ui/pages/layout/layouttabs.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/pages/paperquality/treepopups.h"
#include "oemui/ui/quicksets/quicksetmanager.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/windows.h"

namespace {

// The page's parameters carry untyped pointers in fixed slots: 1 is the UI context, 2 the page
// sketch, 4 the XML rules and 5 the plug-in. The context is dereferenced without a test, so slot 1
// must be filled before any command reaches the page. The order must match whatever fills the
// slots, since the casts check nothing.
CCVUIContext& FcContext(CVPAGEPARAMS* p) { return *static_cast<CCVUIContext*>(p->apv[1]); }
CCVXmlRules* FcRules(CVPAGEPARAMS* p) { return static_cast<CCVXmlRules*>(p->apv[4]); }
CCVOemUI* FcPlugin(CVPAGEPARAMS* p) { return static_cast<CCVOemUI*>(p->apv[5]); }
// The rules object can be absent, or present without its rules loaded. Code that goes on to call
// macros through the pointer relies on this test to cover both cases.
bool FcRulesLoaded(CVPAGEPARAMS* p) { return FcRules(p) != nullptr && FcRules(p)->BIsLoaded(); }

// The option of a public item carries the constraint mark.
bool FcSelectedMarked(const OPTITEM* pItem) {
  // The selection is checked against the option count before it is used as an index. With three
  // options, a Sel of -1 or 3 gives false instead of reading outside pOptParam.
  return pItem != nullptr && pItem->pOptType != nullptr && pItem->Sel >= 0 && pItem->Sel < pItem->pOptType->Count &&
         (pItem->pOptType->pOptParam[pItem->Sel].Flags & OPTPF_OVERLAY_WARNING_ICON) != 0;
}

// Option 0 of the staple feature when its choice and the other item's are
// both marked by the constraints.
void FcStapleCheck(CCVUIContext& ctx, BYTE bOther) {
  // The staple feature has a different name for PostScript than for the other languages, and a
  // missing working devmode falls to the latter. Both items must carry the mark before stapling
  // goes to option 0. A mark on the paper item alone, or on stapling alone, leaves the staple
  // choice as it is.
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  const PRIVATEDEVMODE* pWork = ctx.PWorkDevmode();
  LPCWSTR pszStaple = pWork != nullptr && pWork->dwPDLType == CV_PDL_PS ? u"StapleLocation" : u"Stapling";
  OPTITEM* pOther = ctx.PFindPublicItem(bOther);
  OPTITEM* pStaple = ctx.PFindItem(pszStaple);
  if (p != nullptr && pOther != nullptr && pStaple != nullptr && FcSelectedMarked(pOther) && FcSelectedMarked(pStaple))
    CCVCommon::ISelectOptionIndex(p, pszStaple, 0, 1);
}

// BM_SETCHECK sends no BN_CLICKED, so setting the borderless box from code does not run
// VOnBorderlessClicked again.
void FcCheck(HWND hwnd, bool fOn) { SendMessageW(hwnd, BM_SETCHECK, fOn ? BST_CHECKED : BST_UNCHECKED, 0); }

HINSTANCE FcTemplateModule() { return reinterpret_cast<HINSTANCE>(HGetPluginModule()); }

}  // namespace

// Routes a control's notification to its handler. Clicks and selection changes that no case takes
// fall through to BOnLayoutCommand, whose result is not used, and 0 is returned. Only the toolbox
// button passes back the result of its call. A new control of this page needs its case here, under
// the right notification code, or it ends up with the layout commands.
INT_PTR CCVFeaturesTab::IOnCommand(HWND hDlg, CVPAGEPARAMS* pParams, WORD wId, WORD wCode) {
  CCVUIContext& ctx = FcContext(pParams);
  // This notification comes just before the list opens, so a width set now already holds for the
  // list the user sees. It returns at once for any combo, so the layout commands do not receive
  // CBN_DROPDOWN from here.
  if (wCode == CBN_DROPDOWN) {
    if (wId == 433 || wId == 435 || wId == 439 || wId == 918) CCVUIBase::VFitComboDropWidth(HCtl(wId));
    return 0;
  }
  if (wCode == BN_CLICKED) {
    switch (wId) {
      case 409: {
        const auto* pdm = static_cast<const PRIVATEDEVMODE*>(m_pSheetParam->pOEMDM);
        CCVCommon::VShowHelpTopicForControl(HCtl(409), 409, 15400, pdm->szHelpPath);
        return 0;
      }
      case 460: VOnBorderlessClicked(hDlg, pParams); return 0;
      case 677: VOnFactoryDefaults(hDlg, pParams); return 0;
      case 678: return ctx.BLaunchToolbox(0);
      case 995: VShowResolutionInfo(hDlg, pParams); return 0;
      default: break;
    }
  } else if (wCode == CBN_SELCHANGE) {
    switch (wId) {
      case 382: VOnPrintQualityChanged(hDlg, pParams); return 0;
      case 433: VOnPaperSourceChanged(hDlg, pParams); return 0;
      case 435: VOnMediaTypeChanged(hDlg, pParams); return 0;
      case 439: VOnPaperSizeSelChanged(hDlg, pParams); return 0;
      case 961: VOnPicMendChanged(hDlg, pParams); return 0;
      default: break;
    }
  }
  BOnLayoutCommand(hDlg, pParams, wId, wCode);
  return 0;
}

// ---- 961, PicMend

void CCVFeaturesTab::VOnPicMendChanged(HWND hDlg, CVPAGEPARAMS* pParams) {
  CCVUIContext& ctx = FcContext(pParams);
  const LRESULT sel = SendMessageW(HCtl(961), CB_GETCURSEL, 0, 0);
  // The list position is used directly as the option index, so the entries of 961 must stand in
  // the same order as the options of CVPicMend. With nothing selected, CB_ERR leaves the option
  // alone, but the feature's macros and the change check still run.
  if (sel != CB_ERR && ctx.m_pOEMUIParam != nullptr) CCVCommon::ISelectOptionIndex(ctx.m_pOEMUIParam, u"CVPicMend", (int)sel, 1);
  if (FcRulesLoaded(pParams) && ctx.BHasCurrentOption(u"CVPicMend"))
    FcRules(pParams)->BRunFeatureMacros(u"CVPicMend", nullptr, ctx.m_pOEMUIParam);
  VNotifySheetIfChanged(hDlg, pParams);
}

// ---- 382, print quality

void CCVFeaturesTab::VOnPrintQualityChanged(HWND hDlg, CVPAGEPARAMS* pParams) {
  // The order in the first condition matters: BSelectQualityFromCombo runs even when no rules are
  // loaded, and only the macros and the refresh of the quality controls depend on the rules. The
  // colour space and the quality are read again after the macros, because those may have changed
  // them.
  CCVUIContext& ctx = FcContext(pParams);
  CCVXmlRules* pRules = FcRules(pParams);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  // 1, 2. the group of the chosen name; PicMend follows it; the group's macros
  if (BSelectQualityFromCombo(pParams) && FcRulesLoaded(pParams)) {
    pRules->BRunFeatureMacros(u"PrintQualityGroup", nullptr, p);
    if (cvxui::SameText(ctx.SCurrentOption(u"PrintQuality"), u"4800x1200"))
      pRules->BCallMacro(u"macro_pop_up_4800_1200_warning", nullptr, p);
    VUpdatePrintQualityControls(pParams);
  }
  // 3, 4. the colour space
  const std::u16string space = ctx.SCurrentOption(u"CVInputColorSpace");
  if (space == u"HUEGUARD") {
    ctx.IBindOptionToControl(0, u"CVPicMend", HCtl(961), nullptr, OEMCUIP_DOCPROP, 2, FALSE,
                             ctx.ICachedSelection(u"CVPicMend"), nullptr);
  } else if ((space == u"MANAGEDBYAPPLN" || space == u"ICM") && p != nullptr) {
    // Colour handled by the application or by ICM is kept only with the qualities 4800x1200 and
    // Best. For example, ICM with Best stays, while ICM with any other quality name sets the
    // colour space to option 0.
    const std::u16string quality = ctx.SCurrentOption(u"PrintQuality");
    if (!cvxui::SameText(quality, u"4800x1200") && !cvxui::SameText(quality, u"Best"))
      CCVCommon::ISelectOptionIndex(p, u"CVInputColorSpace", 0, 1);
  }
  // 5.
  HWND hQuality = HCtl(382);
  // The list position is translated through the entry's text into the index of the option, so here
  // the two orders need not agree. The index is then kept in the pending state as a SHORT.
  const int group = IFindOptionIndexOfComboText(u"PrintQualityGroup", 0, hQuality,
                                                (int)SendMessageW(hQuality, CB_GETCURSEL, 0, 0), pParams);
  ctx.PState()->sPrintQualityGroup = (SHORT)group;
  BSetRenderResolutionTexts(pParams);
  VNotifySheetIfChanged(hDlg, pParams);
}

// ---- 433, paper source

void CCVFeaturesTab::VOnPaperSourceChanged(HWND hDlg, CVPAGEPARAMS* pParams) {
  CCVUIContext& ctx = FcContext(pParams);
  CCVXmlRules* pRules = FcRules(pParams);
  CCVOemUI* pPlugin = FcPlugin(pParams);
  // 1.
  VReadSourceAndTypeCombos(pParams);
  VSetInputBinOption(pParams);
  VOnSourceChanged(pParams);
  VRefreshCoversList(&ctx, FALSE);
  // 2. the rules remember the list position
  const LRESULT sel = SendMessageW(HCtl(433), CB_GETCURSEL, 0, 0);
  // The position is read before IRefillSourceCombo rebuilds the list, so it is the place of the
  // entry the user picked. No selection is stored as 0, not as -1.
  if (pRules != nullptr) pRules->m_iInputBinIndex = sel == CB_ERR ? 0 : (int)sel;
  IRefillSourceCombo(pParams);
  CVROLLLIMITTEXTS limits;
  if (auto* pSketch = static_cast<CCVPageSketch*>(pParams->apv[2]))
    if (ctx.BBuildPaperSourceSummary(pRules, &limits)) {
      // The array only borrows pointers into the strings of limits. Those strings must stay
      // unchanged and alive until VSetRollLimits has returned.
      LPCWSTR a[5];
      for (int i = 0; i < 5; i++) a[i] = limits.aszText[i].c_str();
      pSketch->VSetRollLimits(&a[0], &a[1], &a[2], &a[3], &a[4]);
    }
  VNotifySheetIfChanged(hDlg, pParams);
  VInvalidateSketch(hDlg, pParams, TRUE);
  // 3.
  IFillSourceTypeAndPicMendCombos(pParams);
  VFillFitToPaperCombo(pParams);
  VSyncControls(hDlg, pParams, 0);
  VSyncResizingControls(hDlg, pParams, 0);
  VSyncLayoutControls(hDlg, pParams, 0);
  // 4, 5.
  if (ctx.SCurrentOption(u"MediaType") == u"CV_CD_LABELSKIN_PAPER") VApplyDiscLabelMediaLimits(pParams);
  // The change check and the redraw run a second time because the refills, the syncs and the
  // disc-label limits since the first pass may have altered options or controls.
  VNotifySheetIfChanged(hDlg, pParams);
  VInvalidateSketch(hDlg, pParams, TRUE);
  (void)pPlugin;
}

// ---- 435, paper type

void CCVFeaturesTab::VOnMediaTypeChanged(HWND hDlg, CVPAGEPARAMS* pParams) {
  CCVUIContext& ctx = FcContext(pParams);
  CCVXmlRules* pRules = FcRules(pParams);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  HWND hType = HCtl(435);
  // 1. the old type
  const std::u16string oldType = ctx.SCurrentOption(u"MediaType");
  // 2. "More..." opens the tree of paper types
  bool popup = false;
  // In this mode the last entry of the list is the one that opens the tree: with 6 entries that is
  // position 5. The separate CB_ERR test is needed for an empty list, where count - 1 is -1 and
  // would equal CB_ERR.
  if (m_fMediaTypeTreePopup) {
    const LRESULT sel = SendMessageW(hType, CB_GETCURSEL, 0, 0);
    const LRESULT count = SendMessageW(hType, CB_GETCOUNT, 0, 0);
    if (sel != CB_ERR && sel == count - 1 && FcRulesLoaded(pParams)) {
      popup = true;
      const WORD id = ctx.m_fRightToLeft ? 180 : 178;
      CCVPaperQualityTab* pPQ = FcPlugin(pParams)->m_pPaperQualityTab;
      // The dialog works on the Paper/Quality page's parameters, so that page object must exist.
      // Without it the result is 0 and is handled like a cancel: the current paper type is
      // selected again, so the list does not stay on the entry that opens the tree.
      const INT_PTR r = pPQ != nullptr ? DialogBoxParamW(FcTemplateModule(), MAKEINTRESOURCEW(id), hDlg,
                                                        &CCVMediaTypePopup::IDlgProc,
                                                        reinterpret_cast<LPARAM>(&pPQ->m_Params))
                                       : 0;
      if (r == IDOK) VFillMediaTypeCombo(hType, pParams);
      else VSelectCurrentMediaType(hType, pParams);
    }
  }
  // 3. the page's paper into the UI state and the media item; the page
  // keeps its own paper-type position
  VReadSourceAndTypeCombos(pParams);
  const int keep = m_aiEntryMedia[1];
  ISelectOtherPagesMedia(pParams);
  m_aiEntryMedia[1] = keep;
  // 4. the chosen name
  if (!popup) {
    // After the tree this step is skipped, since the branch above has already brought the list in
    // line with the options. Otherwise the name in the list decides, and an empty text selects
    // nothing.
    const std::u16string text = ComboSelectedText(hType);
    if (!text.empty()) VSelectMediaTypeByName(text.c_str(), pParams);
  }
  // 5. the rules of the new type; a fault in them does not stop the
  // re-checks that follow
  if (FcRulesLoaded(pParams) && p != nullptr) {
    // An exception skips the rest of this block, including the paper size update at its end, and
    // options set before it keep their new values. VSyncMediaDependentControls stands after the
    // block and so runs in either case.
    try {
      const std::u16string newType = ctx.SCurrentOption(u"MediaType");
      // The steps depend on each other from left to right: the quality group keyword is stored
      // only if the paper type keyword was, and the macros run only after both. With a different
      // first page in use, none of this happens.
      if (ctx.PState()->dwDifferentFirstPage == 0 && BStoreMediaTypeKeyword(hDlg, pParams) &&
          BStorePQGroupKeyword(hDlg, pParams)) {
        const bool mapping = ctx.BHasCurrentOption(u"CVPaperSourceMapping");
        if (mapping) IRefillSourceCombo(pParams);
        pRules->BRunFeatureMacros(u"MediaType", nullptr, p);
        if (mapping) {
          // The macros may have moved the paper source, so the list is bound to InputBin again and
          // then read back. Without the second read the page would go on with the source it had
          // before the macros.
          ctx.IBindOptionToControl(0, u"InputBin", HCtl(433), nullptr, OEMCUIP_DOCPROP, 2, FALSE,
                                   ctx.ICachedSelection(u"InputBin"), nullptr);
          VReadSourceAndTypeCombos(pParams);
        }
        if (cvxui::SameText(ctx.SCurrentOption(u"PrintQuality"), u"4800x1200"))
          pRules->BCallMacro(u"macro_pop_up_4800_1200_warning", nullptr, p);
      }
      ctx.IBindOptionToControl(0, u"CVPicMend", HCtl(961), nullptr, OEMCUIP_DOCPROP, 2, FALSE,
                               ctx.ICachedSelection(u"CVPicMend"), nullptr);
      // Read anew, because the macros above can have changed the paper type. newType keeps the
      // value from before them and is used further down for the comparison with the old type.
      const std::u16string type = ctx.SCurrentOption(u"MediaType");
      if (ctx.PFindItem(u"FaceControl") != nullptr && !type.empty())
        pRules->BCallMacro(u"macro_MediaType_to_FaceControl", type.c_str(), p);
      for (int i = 0; i < 2; i++)
        if (!type.empty() && !ctx.BIsBannerPaperSelected())
          pRules->BCallMacro(u"macro_BannerMediaType_to_BannerPaperSize", type.c_str(), p);
      VFillFitToPaperCombo(pParams);
      VSyncControls(hDlg, pParams, 0);
      VSyncResizingControls(hDlg, pParams, 0);
      HWND hFit = GetDlgItem(hDlg, 197);
      // An empty list gets the name of the current paper size as its only entry. CB_ADDSTRING
      // returns the position of the new entry, here 0, and that position is selected at once.
      if (hFit != nullptr && SendMessageW(hFit, CB_GETCOUNT, 0, 0) == 0) {
        const std::u16string size = ComboSelectedText(HCtl(439));
        SendMessageW(hFit, CB_SETCURSEL,
                     (WPARAM)SendMessageW(hFit, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(size.c_str())), 0);
      }
      if (ctx.SCurrentOption(u"MediaType") == u"CV_CD_LABELSKIN_PAPER") {
        VApplyDiscLabelMediaLimits(pParams);
        pRules->BCallMacro(u"macro_CD_DVD", u"CV_CD_LABELSKIN_PAPER", p);
      } else {
        EnableWindow(HCtl(390), TRUE);
        VEnablePageOrderControls(pParams);
        // With 918 on its first entry the remembered booklet choice is cleared and 389 is
        // disabled. This undoes nothing for the disc label type, which takes the other branch and
        // gets its own limits.
        if (SendMessageW(HCtl(918), CB_GETCURSEL, 0, 0) == 0) {
          ctx.m_iBookletSelection = 0;
          EnableWindow(HCtl(389), FALSE);
        }
      }
      VApplyPaperSizeRules(pParams);
      // The tests run from left to right, and the last one also selects the document's paper, so
      // that happens only when the paper is borderless, the option is still 0 and a document paper
      // name exists. If any test fails, a banner paper still gets the box cleared and disabled.
      OPTITEM* pBorderless = ctx.PFindItem(u"CVBorderLessPhoto");
      if (ctx.BIsBorderlessPaperSelected() && pBorderless != nullptr && pBorderless->Sel == 0 &&
          BHasDocumentPaperName(pParams) && BSelectDocumentPaper(pParams)) {
        ctx.IBindOptionToControl(0, u"CVBorderLessPhoto", HCtl(460), nullptr, OEMCUIP_DOCPROP, 2, TRUE,
                                 ctx.ICachedSelection(u"CVBorderLessPhoto"), nullptr);
      } else if (ctx.BIsBannerPaperSelected()) {
        FcCheck(HCtl(460), false);
        EnableWindow(HCtl(460), FALSE);
      }
      BSetRenderResolutionTexts(pParams);
      // Only the step from a banner paper type to another type calls this macro, which takes the
      // new type to a paper size. Banner to banner, or plain to glossy, passes by. The paper size
      // command has the opposite macro, from size to type.
      if (CVIsBannerPaperKeyword(oldType.c_str()) && !CVIsBannerPaperKeyword(newType.c_str()) && ctx.PState()->dwDifferentFirstPage == 0)
        pRules->BCallMacro(u"macro_Mediatype_to_PaperSize", newType.c_str(), p);
      VUpdatePrintQualityControls(pParams);
      VOnPaperSizeChanged(pParams);
    } catch (...) {
      // the re-checks below still run
    }
  }
  // 6.
  VSyncMediaDependentControls(hDlg, pParams);
}

// Last part of the paper type change, run after the macros so that its tests see the type that
// finally stands. It corrects grey and colour options that do not go with that type, then
// refreshes the source and cover lists, and always returns 0.
INT_PTR CCVFeaturesTab::VSyncMediaDependentControls(HWND hDlg, CVPAGEPARAMS* pParams) {
  CCVUIContext& ctx = FcContext(pParams);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  if (p != nullptr) {
    // 1. black-only printing on other paper than plain
    if (cvxui::SameText(ctx.SCurrentOption(u"CVBlackOnlyWithPlain"), u"TRUE") &&
        ctx.SCurrentOption(u"MediaType") != u"PLAIN" && ctx.SCurrentOption(u"CVPrintInGrayScale") == u"BlackOnly")
      ctx.ISelectHighQualityOption(u"CVPrintInGrayScale");
    // 2. the application's colours on automatic paper
    const std::u16string space = ctx.SCurrentOption(u"CVInputColorSpace");
    if ((space == u"MANAGEDBYAPPLN" || space == u"ICM") && ctx.SCurrentOption(u"MediaType") == u"AUTOMATIC")
      CCVCommon::ISelectOptionIndex(p, u"CVInputColorSpace", 0, 1);
  }
  // 3, 4.
  IRefillSourceCombo(pParams);
  VRefreshCoversList(&ctx, FALSE);
  FcStapleCheck(ctx, DMPUB_MEDIATYPE);
  // 5.
  VNotifySheetIfChanged(hDlg, pParams);
  VInvalidateSketch(hDlg, pParams, TRUE);
  return 0;
}

// ---- 439, paper size

void CCVFeaturesTab::VOnPaperSizeSelChanged(HWND hDlg, CVPAGEPARAMS* pParams) {
  CCVUIContext& ctx = FcContext(pParams);
  CCVXmlRules* pRules = FcRules(pParams);
  CCVOemUI* pPlugin = FcPlugin(pParams);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  const auto* pdm = static_cast<const PRIVATEDEVMODE*>(m_pSheetParam->pOEMDM);
  const bool ps = pdm->dwPDLType == CV_PDL_PS;
  // PostScript and the other languages name the paper size feature differently. Reads and macros
  // of the size below must go through this name, or they would look at a feature the current
  // language does not use.
  LPCWSTR pszPaper = ps ? u"PageSize" : u"PaperSize";
  HWND hSize = HCtl(439);
  // 1.
  VSetReselectSourceFlag(TRUE);
  // 2. "More..." opens the tree of sizes
  const std::u16string more = cvxui::LoadText(*this, 3119, nullptr);
  // Here the entry is known by its text, not by its position as in the paper type list. The test
  // for an empty string matters: if the text did not load, a list without a selection would
  // otherwise match it and open the tree.
  if (m_fPaperSizeTreePopup && !more.empty() && ComboSelectedText(hSize) == more && FcRulesLoaded(pParams)) {
    CCVPaperQualityTab* pPQ = pPlugin->m_pPaperQualityTab;
    const WORD id = ctx.m_fRightToLeft ? 911 : 910;
    const INT_PTR r = pPQ != nullptr ? DialogBoxParamW(FcTemplateModule(), MAKEINTRESOURCEW(id), hDlg,
                                                      &CCVPaperSizePopup::IDlgProc,
                                                      reinterpret_cast<LPARAM>(&pPQ->m_Params))
                                     : 0;
    if (r == IDOK) {
      VFillPaperSizeCombo(hSize, pParams);
    } else {
      // After a cancel the list is set back to the size the core still has selected. The name
      // comes as an allocated string that is freed here, even if the call reported a failure. A
      // name missing from the list leaves found at -1, which selects entry 0.
      LPWSTR pszName = nullptr;
      int found = -1;
      if (p != nullptr && CCVCommon::IGetItemSelectionNameByDMPubID(p, DMPUB_FORMNAME, &pszName) == CV_OPT_OK && pszName != nullptr)
        found = CCVCommon::IFindComboItemByText(pszName, hSize);
      if (pszName != nullptr) LocalFree(pszName);
      SendMessageW(hSize, CB_SETCURSEL, (WPARAM)(found >= 0 ? found : 0), 0);
    }
  }
  // 3. the size into the options and what follows it
  const std::u16string oldSize = ctx.SCurrentOption(pszPaper);
  // The size is read before and after this call, because the banner test further down needs both
  // values. Moving either read across the call would make the old and new size equal, and the
  // macro would never run.
  VApplyPaperSizeChoice(pParams);
  const std::u16string newSize = ctx.SCurrentOption(pszPaper);
  VApplyPaperSizeRules(pParams);
  VUpdatePaperDimensionsText(pParams);
  ctx.VUpdateMediaWidthSensor(1, newSize.c_str());
  // 4.
  FcStapleCheck(ctx, DMPUB_FORMNAME);
  // 5. the borderless box by the paper now chosen
  {
    HWND hBox = HCtl(460);
    // This becomes the index for CVBorderLessPhoto. It is 1 only for a borderless paper without
    // black-only printing; the other two branches leave 0. Black-only also disables the box,
    // whereas otherwise it can be used if a document paper name exists. The last branch also puts
    // back the saved margin choice.
    int value = 0;
    const std::u16string gray = ctx.SCurrentOption(ps ? u"JCLCVPrintInGrayScale" : u"CVPrintInGrayScale");
    if (gray == u"BlackOnly") {
      FcCheck(hBox, false);
      EnableWindow(hBox, FALSE);
    } else if (ctx.BIsBorderlessPaperSelected()) {
      FcCheck(hBox, true);
      EnableWindow(hBox, BHasDocumentPaperName(pParams));
      value = 1;
    } else {
      if (p != nullptr && ctx.PFindItem(u"CVMinimizeMargins") != nullptr)
        CCVCommon::ISelectOptionIndex(p, u"CVMinimizeMargins", ctx.m_iMinimizeMarginsSaved, 1);
      FcCheck(hBox, false);
      EnableWindow(hBox, BHasDocumentPaperName(pParams));
    }
    if (p != nullptr && ctx.PFindItem(u"CVBorderLessPhoto") != nullptr)
      CCVCommon::ISelectOptionIndex(p, u"CVBorderLessPhoto", value, 1);
  }
  // 6. the rules of the new size
  if (FcRulesLoaded(pParams) && p != nullptr) {
    if (CVIsBannerPaperKeyword(oldSize.c_str()) && !CVIsBannerPaperKeyword(newSize.c_str()))
      pRules->BCallMacro(u"macro_PaperSize_to_Mediatype", newSize.c_str(), p);
    const std::u16string size = ctx.SCurrentOption(pszPaper);
    // The size is read again above because the banner macro may have changed it. For PostScript a
    // non-empty size is enough to run the macros; for the other languages a locked type holds them
    // back.
    if (!size.empty() && (ps || !m_fTypeLocked)) pRules->BRunFeatureMacros(pszPaper, nullptr, p);
    const std::u16string text = ComboSelectedText(hSize);
    if (!text.empty() && ctx.BIsUnnamedBannerPaper(size.c_str(), text.c_str()))
      pRules->BCallMacro(u"macro_custom_paper_size", size.c_str(), p);
    BSetRenderResolutionTexts(pParams);
    VRefreshMediaTypeCombo(pParams);
    VUpdatePrintQualityControls(pParams);
  }
  // 7.
  IRefillSourceCombo(pParams);
  VRefreshCoversList(&ctx, FALSE);
  VReadSourceAndTypeCombos(pParams);
  ctx.VResolveCustomSizeDuplex();
  VArrangeControls(pParams);
  // 8. "Custom" opens the custom paper size dialog (through the
  // Paper/Quality page object, whose dialog it is)
  const std::u16string custom = cvxui::LoadText(*this, 1018, nullptr);
  if (cvxui::SameText(ComboSelectedText(hSize), custom.c_str()) && !custom.empty()) {
    // The result of the dialog is not looked at. The refills and syncs that follow run whether or
    // not a custom size was entered.
    if (CCVPaperQualityTab* pPQ = pPlugin->m_pPaperQualityTab)
      CCVCustomPaperSizeDlg::IShowModal(hDlg, FcTemplateModule(), &pPQ->m_Params);
  }
  // 9.
  IFillSourceTypeAndPicMendCombos(pParams);
  VFillFitToPaperCombo(pParams);
  VUpdateBorderlessCenter(pParams);
  VSyncResizingControls(hDlg, pParams, 0);
  HWND hFit = GetDlgItem(hDlg, 197);
  if (hFit != nullptr && SendMessageW(hFit, CB_GETCOUNT, 0, 0) == 0) {
    const std::u16string size = ComboSelectedText(hSize);
    SendMessageW(hFit, CB_SETCURSEL, (WPARAM)SendMessageW(hFit, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(size.c_str())),
                 0);
  }
  // 10, 11.
  if (CCVPaperQualityTab* pPQ = pPlugin->m_pPaperQualityTab) pPQ->VResetCoverFeederOptions(&pPQ->m_Params);
  VSyncResizingControls(hDlg, pParams, 0);
  VSyncControls(hDlg, pParams, 0);
  VSyncLayoutControls(hDlg, pParams, 0);
  VNotifySheetIfChanged(hDlg, pParams);
  VInvalidateSketch(hDlg, pParams, TRUE);
}

// ---- 460, borderless

void CCVFeaturesTab::VOnBorderlessClicked(HWND hDlg, CVPAGEPARAMS* pParams) {
  CCVUIContext& ctx = FcContext(pParams);
  CCVXmlRules* pRules = FcRules(pParams);
  CCVOemUI* pPlugin = FcPlugin(pParams);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  // Nearly every step below sets an option through these parameters, so without them the click
  // changes nothing.
  if (p == nullptr) return;
  const auto* pdm = static_cast<const PRIVATEDEVMODE*>(m_pSheetParam->pOEMDM);
  PRIVATEDEVMODE* s = ctx.PState();
  if (SendMessageW(HCtl(460), BM_GETCHECK, 0, 0) == BST_CHECKED) {
    if (BHasDocumentPaperName(pParams)) {
      BSelectDocumentPaper(pParams);
      VOnPaperSizeChanged(pParams);
      ctx.m_fMinimizeMarginsChanged = FALSE;
    }
    if (ctx.PFindItem(u"CVCenterOnPage") != nullptr) CCVCommon::ISelectOptionIndex(p, u"CVCenterOnPage", 0, 1);
    // When the edge-to-edge setup reports success, the tile button of the Finishing page is
    // disabled as well. That page object may not exist, hence the test before its member is used.
    if (ctx.BSetUpEdgeToEdgePage(u"CVPosterPrintingOptionSUI") && pPlugin->m_pFinishingTab != nullptr)
      EnableWindow(pPlugin->m_pFinishingTab->m_hTileButton, FALSE);
    VFillFitToPaperCombo(pParams);
  } else {
    if (ctx.PFindItem(u"CVMinimizeMargins") != nullptr)
      CCVCommon::ISelectOptionIndex(p, u"CVMinimizeMargins", ctx.m_iMinimizeMarginsSaved, 1);
    if (BHasDocumentPaperName(pParams)) {
      BSelectDocumentPaper(pParams);
      VOnPaperSizeChanged(pParams);
    }
    s->dwScalePage = 1;
  }
  // Both branches end here: the box is bound to the option again, so that it shows what the
  // selections above led to and not just the user's click.
  ctx.IBindOptionToControl(0, u"CVBorderLessPhoto", HCtl(460), nullptr, OEMCUIP_DOCPROP, 3, TRUE,
                           ctx.ICachedSelection(u"CVBorderLessPhoto"), nullptr);
  const bool ps = pdm->dwPDLType == CV_PDL_PS;
  if (ps) {
    if (ctx.BHasCurrentOption(u"PageSize")) {
      if (pRules != nullptr) pRules->BRunFeatureMacros(u"PageSize", nullptr, p);
      VRefreshMediaTypeCombo(pParams);
      VReadSourceAndTypeCombos(pParams);
      VUpdatePrintQualityControls(pParams);
    }
  } else if (ctx.BHasCurrentOption(u"PaperSize")) {
    if (pRules != nullptr && !m_fTypeLocked) pRules->BRunFeatureMacros(u"PaperSize", nullptr, p);
    VFillFitToPaperCombo(pParams);
    VSyncControls(hDlg, pParams, 0);
    VSyncResizingControls(hDlg, pParams, 0);
    VRefreshMediaTypeCombo(pParams);
    VReadSourceAndTypeCombos(pParams);
    VUpdatePrintQualityControls(pParams);
  }
  VSyncLayoutControls(hDlg, pParams, 0);
  VSyncResizingControls(hDlg, pParams, 0);
  VNotifySheetIfChanged(hDlg, pParams);
  VInvalidateSketch(hDlg, pParams, TRUE);
}

// ---- 677, factory defaults

void CCVFeaturesTab::VOnFactoryDefaults(HWND hDlg, CVPAGEPARAMS* pParams) {
  CCVUIContext& ctx = FcContext(pParams);
  CCVXmlRules* pRules = FcRules(pParams);
  CCVOemUI* pPlugin = FcPlugin(pParams);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  const auto* pdm = static_cast<const PRIVATEDEVMODE*>(m_pSheetParam->pOEMDM);
  // 1. asked first
  if (ctx.IShowConfirmBox(5157, 5162, 5163, MB_OKCANCEL, hDlg) != IDOK) return;
  CCVPaperQualityTab* pPQ = pPlugin->m_pPaperQualityTab;
  // Used twice: first with the page's controls filled from the options, later for the options
  // alone. The quick set is applied again after the macros, so it has the last word on the options
  // it sets. The three flags are cleared last, because the defaults do not count as the user's own
  // choices.
  auto applyDefaults = [&](bool fControls) {
    pPlugin->m_QuickSets.VApplySelectedColor(nullptr, nullptr, nullptr, pPlugin);
    if (pPQ != nullptr) VRunMediaTypeMacros(pRules, p);
    if (fControls) VInitControlsFromOptions(pParams);
    pPlugin->m_QuickSets.VApplySelectedColor(nullptr, nullptr, nullptr, pPlugin);
    ctx.m_fSymmetricMarginsSetByUser = FALSE;
    ctx.m_fMinimizeMarginsChanged = FALSE;
    ctx.m_fPreserveLayoutSetByUser = FALSE;
  };
  // The mark is only ever set here, not cleared, and no comparison is made while the shortcuts
  // page is hidden.
  auto quickSetCheck = [&] {
    if (pdm->dwShowShortcutsPage != 0 && pPlugin->m_QuickSets.BCheckPageAgainstSet(*ctx.PState()))
      ctx.PState()->dwShortcutModified = 1;
  };
  // A printer that is not local gets its preview turned off. The rule is run after each pass of
  // the defaults, since a pass may turn the preview on again.
  auto previewRule = [&] {
    if (p != nullptr && !CCVCommon::BIsLocalPrinter(p->hPrinter) && ctx.PFindItem(u"CVPrintPreview") != nullptr)
      CCVCommon::ISelectOptionByKeyword(p, u"CVPrintPreview", u"False", 1);
  };
  auto finishing = [&] {
    if (CCVFinishingTab* pFin = pPlugin->m_pFinishingTab) {
      pFin->VUpdateAll(&pFin->m_Params);
      EnableWindow(pFin->m_hTileButton, pFin->BSetPosterSelection(&ctx, nullptr));
    }
  };
  // 2 - 4.
  applyDefaults(true);
  // 5, 6.
  if (pRules != nullptr && ctx.BHasCurrentOption(u"PrintQualityGroup"))
    pRules->BRunFeatureMacros(u"PrintQualityGroup", nullptr, p);
  VUpdatePrintQualityControls(pParams);
  VRefreshCoversList(&ctx, TRUE);
  BSetRenderResolutionTexts(pParams);
  if (m_fMediaTypeTreePopup) {
    VFillMediaTypeCombo(HCtl(435), pParams);
    VSyncControls(hDlg, pParams, 0);
  }
  // 7, 8.
  finishing();
  IRefillSourceCombo(pParams);
  VArrangeControls(pParams);
  IRefillSourceCombo(pParams);
  pPlugin->m_QuickSets.VMarkChanged(hDlg);
  // 9 - 13.
  quickSetCheck();
  if (m_fPaperSizeTreePopup) VFillPaperSizeCombo(HCtl(439), pParams);
  // In contrast to the paper source command, the position is read after the list was refilled, so
  // it belongs to the source the defaults chose. No selection counts as 0.
  const LRESULT sel = SendMessageW(HCtl(433), CB_GETCURSEL, 0, 0);
  if (pRules != nullptr) pRules->m_iInputBinIndex = sel == CB_ERR ? 0 : (int)sel;
  previewRule();
  VInvalidateSketch(hDlg, pParams, FALSE);
  // 14, 15.
  applyDefaults(false);
  // The second pass of the defaults left the controls untouched, so the layout controls, and
  // further down the resizing controls, are initialised from the options separately.
  VInitLayoutControls(pParams);
  if (pPQ != nullptr) pPQ->VResetCoverFeederOptions(&pPQ->m_Params);
  BIsPosterEntrySelected(HCtl(390), pParams);
  // 16 - 18.
  if (ctx.SCurrentOption(u"MediaType") == u"CV_CD_LABELSKIN_PAPER") VApplyDiscLabelMediaLimits(pParams);
  quickSetCheck();
  previewRule();
  VFillFitToPaperCombo(pParams);
  VInitResizingControls(pParams);
  if (pPQ != nullptr) pPQ->VResetCoverFeederOptions(&pPQ->m_Params);
  finishing();
  VUpdateBorderlessCenter(pParams);
  // 19. a direct large-format bitmap printer prints at actual size
  switch (cvxfeat::FtDirectBitmapMode(pParams, pdm)) {
    // BM_CLICK acts like a click by the user: the notification comes back through IOnCommand
    // before SendMessageW returns. 500 has no case there, so it goes on to BOnLayoutCommand.
    // Result 0 only enables 499, and any other value changes neither control.
    case 1:
      SendMessageW(HCtl(500), BM_CLICK, 0, 0);
      break;
    case 0:
      EnableWindow(HCtl(499), TRUE);
      break;
    default:
      break;
  }
  // 20, 21.
  if (FcRulesLoaded(pParams) && ctx.BHasCurrentOption(u"CVPicMend")) pRules->BRunFeatureMacros(u"CVPicMend", nullptr, p);
  pPlugin->m_QuickSets.VMarkChanged(hDlg);
  VInvalidateSketch(hDlg, pParams, FALSE);
}
