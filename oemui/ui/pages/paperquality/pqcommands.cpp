// What the Paper/Quality page does when the user acts on it: the check
// boxes, radio buttons and buttons, the quality list and slider, a click
// on the sketch, the constraint icon, the alert refresh; each change goes
// to the options at once, runs the feature's macros and tells the sheet.
#include <string>

#include "common/cvcommon.h"
#include "common/help.h"
#include "common/optionaccess.h"
#include "common/pageexceptions.h"
#include "common/uibase.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/layout/layouttabs.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/quicksets/quicksetmanager.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/windows.h"

namespace {

// The mode passed with the option selections by index, keyword or display name and with the
// control bindings below; ISelectItemOptionByDMPubID takes none.
constexpr DWORD kPQCmdMode = OEMCUIP_DOCPROP;

// A third (indeterminate) state counts as not checked. So does a control that HCtl cannot supply:
// SendMessageW to a null handle returns 0, which is BST_UNCHECKED.
bool PQCmdChecked(HWND hwnd) { return SendMessageW(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED; }

}  // namespace

// Runs the macros that belong to the selected quality group. Callers put it last in an && chain
// after selecting the group, so a printer without the group, or rules that are not loaded, also
// skips the slider macros and the control refresh that depend on them.
BOOL CCVPaperQualityTab::VRunQualityGroupMacros(CCVUIContext& ctx, CCVXmlRules* pRules) {
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  if (pRules == nullptr || !pRules->BIsLoaded() || !ctx.BHasCurrentOption(u"PrintQualityGroup")) return FALSE;
  pRules->BRunFeatureMacros(u"PrintQualityGroup", nullptr, p);
  // PrintQuality is read after the group's macros have run, so the warning goes by the quality
  // they leave behind, not by the one before the change.
  if (cvxui::SameText(ctx.SCurrentOption(u"PrintQuality"), u"4800x1200"))
    pRules->BCallMacro(u"macro_pop_up_4800_1200_warning", nullptr, p);
  return TRUE;
}

// Rebuilds the paper lists from the driver's items. BOnInitDialog calls it once and VOnSetActive
// calls it each time the page is shown, because other pages may have moved the selections. The
// slot values are set before any list is filled.
void CCVPaperQualityTab::VFillPaperListsFromItems(CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  // The lists are attached to one dialog window; a page window other than the remembered one needs
  // them attached again before they are filled.
  if (m_hListsDialog != m_hDlg) VAttachListControls(m_hDlg);
  // the page's own choice and the document's entries in the slots
  if (OPTITEM* pSource = ctx.PFindPublicItem(DMPUB_DEFSOURCE)) m_aiSlotSource[1] = (int)pSource->Sel;
  if (OPTITEM* pMedia = ctx.PFindPublicItem(DMPUB_MEDIATYPE)) m_aiSlotType[1] = (int)pMedia->Sel;
  // The id is derived from the position stored just above, so it has to follow it. Without a media
  // item the earlier position is looked up again.
  m_aiSlotTypeId[1] = IGetMediaTypeIdAt(m_aiSlotType[1], pParams);
  // the paper sizes: the recent sizes and "More..." in the tree pop-up
  // mode, else every size of the driver's item
  if (m_fPaperSizeTreePopup) {
    VFillPaperSizeCombo(HCtl(439), pParams);
  } else {
    // The two calls differ in their operation number: 1 fills the combo and 2 shows the current
    // selection, so the filling has to come first.
    ctx.IBindOptionToControl(DMPUB_FORMNAME, nullptr, HCtl(439), nullptr, kPQCmdMode, 1, FALSE, 0, nullptr);
    ctx.IBindOptionToControl(DMPUB_FORMNAME, nullptr, HCtl(439), nullptr, kPQCmdMode, 2, FALSE, 0, nullptr);
  }
  // the paper sources and types, their selections shown
  VFillMediaTypeCombo(pParams);
  // In the tree pop-up mode the selection is restored by the page's own method; otherwise the
  // item's selection is shown by the plain binding.
  if (m_fMediaTypeTreePopup) VReselectMediaType(HCtl(435), pParams);
  else ctx.IBindOptionToControl(DMPUB_MEDIATYPE, nullptr, HCtl(435), nullptr, kPQCmdMode, 2, FALSE, 0, nullptr);
  ctx.IBindOptionToControl(DMPUB_DEFSOURCE, nullptr, HCtl(433), nullptr, kPQCmdMode, 2, FALSE, 0, nullptr);
  VSetPaperSizeDimensionsText(pParams);
  // Kept for VOnPageExceptionsSettings, which turns this position into a media id through
  // DwMediaIdOfItemOption.
  if (OPTITEM* pMedia = ctx.PFindPublicItem(DMPUB_MEDIATYPE)) m_iMediaTypePos = (int)pMedia->Sel;
}

// ---- WM_COMMAND

BOOL CCVPaperQualityTab::BOnCommand(HWND hDlg, CVPAGEPARAMS* pParams, WORD wId, WORD wCode, HWND hwndControl) {
  (void)hwndControl;
  // IPageProc has already refused the message if the context, the rules, the plug-in or the
  // private DEVMODE is missing, so these are used without further checks. Slots 2 and 3, the
  // sketch and the sheet information, are not covered by that check and may be null.
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  auto* pRules = static_cast<CCVXmlRules*>(pParams->apv[4]);
  auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[5]);
  auto* pdm = static_cast<PRIVATEDEVMODE*>(m_pSheetParam->pOEMDM);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  if (p == nullptr) return FALSE;
  const bool ps = pdm->dwPDLType == CV_PDL_PS;
  // Operation 3 goes the other way from 1 and 2: it takes the control's state and writes it into
  // the feature.
  auto store = [&](LPCWSTR pszFeature, int id) {
    ctx.IBindOptionToControl(0, pszFeature, HCtl(id), nullptr, kPQCmdMode, 3, TRUE, 0, nullptr);
  };
  // Called after the options have been written, since the sheet is to compare the new settings
  // with the old ones.
  auto notify = [&] { VNotifySheetIfChanged(hDlg, pParams); };
  // Selects by index and does nothing when the printer has no such feature, so callers need no
  // check of their own.
  auto select = [&](LPCWSTR pszFeature, int iIndex) {
    if (ctx.PFindItem(pszFeature) != nullptr) CCVCommon::ISelectOptionIndex(p, pszFeature, iIndex, kPQCmdMode);
  };

  if (wCode == CBN_SELCHANGE) {
    switch (wId) {
      case 439:
      case 435:
      case 433:
        // the paper lists: the choice, its dependent rules and the
        // constraint check
        if (wId == 439) VOnPaperSizeSelChange(hDlg, pParams);
        else if (wId == 435) VOnMediaTypeSelChange(hDlg, pParams);
        else VOnPaperSourceSelChange(hDlg, pParams);
        VRedrawSketch(hDlg, pParams, TRUE);
        VRedraw(hDlg, pParams, 440, 0, TRUE);
        return TRUE;
      case 382: {
        // print quality by its display name
        const int sel = (int)SendMessageW(HCtl(382), CB_GETCURSEL, 0, 0);
        // With nothing selected the group and its macros are left alone, but the colour-space rule
        // and the resolution texts below still run.
        if (sel != CB_ERR) {
          const std::u16string text = ComboEntryText(HCtl(382), sel);
          OPTITEM* pGroup = ctx.PFindItem(u"PrintQualityGroup");
          // the macros' switch on the quality group sees the new choice
          VSelectPQGroupItem(hDlg, pParams);
          // The order is select, run macros, refresh controls, and each step needs the one before
          // to succeed. A display name that matches no option of the group leaves the controls as
          // they are.
          if (pGroup != nullptr &&
              CCVCommon::ISelectOptionByDisplayName(p, pGroup, text.c_str(), kPQCmdMode) == CV_OPT_OK &&
              VRunQualityGroupMacros(ctx, pRules))
            VUpdatePrintQualityControls(pParams);
        }
        // Both values are read after the macros, which may have changed the quality.
        const std::u16string space = ctx.SCurrentOption(u"CVInputColorSpace");
        const std::u16string quality = ctx.SCurrentOption(u"PrintQuality");
        // Colour managed by the application or by ICM is kept only at 4800x1200 or Best. For
        // example, ICM with a quality of Normal falls back to colour space 0, while ICM with Best
        // stays.
        if ((space == u"MANAGEDBYAPPLN" || space == u"ICM") && !cvxui::SameText(quality, u"4800x1200") &&
            !cvxui::SameText(quality, u"Best"))
          select(u"CVInputColorSpace", 0);
        const int iGroup = ctx.IFindOptionByWindowText(HCtl(382), u"PrintQualityGroup");
        // The state follows what the combo's text names in the group; a text that is not among the
        // options gives a negative index and keeps the former value.
        if (iGroup >= 0) ctx.PState()->sPrintQualityGroup = (SHORT)iGroup;
        VFillResolutionTexts(pParams);
        notify();
        return TRUE;
      }
      default:
        return FALSE;
    }
  }
  // A double click on the special-pages list opens the same settings as button 493.
  if (wCode == LBN_DBLCLK && wId == 436) {
    VOnPageExceptionsSettings(hDlg, pParams);
    return TRUE;
  }
  // The drop width is fitted as the list opens, so that it suits the entries now in it.
  // CBN_DROPDOWN is 7, the highest code IPageProc lets through, and FALSE leaves the message to
  // the default handling.
  if (wCode == CBN_DROPDOWN) {
    if (wId == 433 || wId == 435 || wId == 439) CCVUIBase::VFitComboDropWidth(HCtl(wId));
    return FALSE;
  }
  if (wCode == LBN_SELCHANGE && wId == 427) {
    // another entry of the different-paper list: its own source and type
    VOnCoverMediaChanged(pParams);
    VFillCoverSourceCombo(pParams);
    VOnCoverChecked(pParams);
    notify();
    VRedrawSketch(hDlg, pParams, FALSE);
    return TRUE;
  }
  if (wCode != BN_CLICKED) return FALSE;

  switch (wId) {
    case 675:
      // margins and layout
      if (m_LayoutMarginsDlg.IShowModal(hDlg, reinterpret_cast<HINSTANCE>(HGetPluginModule()), pParams) > 0) notify();
      // From here on the steps run whatever the dialog returned; just the notice to the sheet
      // depends on its result.
      VUpdatePreviewState(pParams);
      VSetSizeLabels(pParams, TRUE, FALSE);
      VRedraw(hDlg, pParams, 889, 0, FALSE);
      VRedrawSketch(hDlg, pParams, TRUE);
      return TRUE;
    case 563:
      // the photo adjustments; the page's change check learns of a change
      if (m_ImageEnhancementDlg.IShowModal(hDlg, reinterpret_cast<HINSTANCE>(HGetPluginModule()), pParams) == IDOK) {
        // The page's flag gathers changes over several openings of the dialog. The dialog's own
        // flag is cleared afterwards, so the next opening reports just what was changed in it.
        m_fImageEnhancementModified = m_fImageEnhancementModified || m_ImageEnhancementDlg.m_fModified;
        m_ImageEnhancementDlg.m_fModified = FALSE;
        notify();
      }
      return TRUE;
    case 492:
      // a custom size; a size saved there is selected in the size list
      // (refilled to hold it), and the size handler runs for what the list
      // selects
      if (CCVCustomPaperSizeDlg::IShowModal(hDlg, reinterpret_cast<HINSTANCE>(HGetPluginModule()), pParams) == IDOK &&
          m_CustomPaperDlg.m_szSavedName[0] != 0)
        VSelectSizeByName(pParams, m_CustomPaperDlg.m_szSavedName);
      // Sent even after Cancel. SendMessageW comes back through IPageProc and the case for 439
      // above, so the size handler and the redraws are finished before this case returns.
      SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(439, CBN_SELCHANGE), reinterpret_cast<LPARAM>(HCtl(439)));
      return TRUE;
    case 384:
      // PostScript keeps this setting under another feature name; the check box is the same.
      store(ps ? u"JCLEconomode" : u"Economode", 384);
      notify();
      VRedrawSketch(hDlg, pParams, FALSE);
      return TRUE;
    case 392:
      store(u"PrintFinish", 392);
      notify();
      return TRUE;
    case 462:
      store(u"CVBorderLessAutoFit", 462);
      notify();
      VRedrawSketch(hDlg, pParams, TRUE);
      VRedraw(hDlg, pParams, 440, 0, TRUE);
      return TRUE;
    case 677:
      // The box maps straight to the option index: checked gives 1, cleared gives 0.
      select(u"CVMarginType", PQCmdChecked(HCtl(677)) ? 1 : 0);
      notify();
      return TRUE;
    case 680:
      select(u"CVMaximumDetail", PQCmdChecked(HCtl(680)) ? 1 : 0);
      // The macro comes after the selection because it has to act on the new value; the sheet is
      // told last, once the macro's own changes are in.
      VRunOptimizeForMacro(pParams);
      notify();
      return TRUE;
    case 711:
    case 712:
      // 711 stands for the text keyword and 712 for the image keyword. The macro and the notice to
      // the sheet run even when the printer lacks the feature.
      if (ctx.PFindItem(u"CVOptimizeFor") != nullptr)
        CCVCommon::ISelectOptionByKeyword(p, u"CVOptimizeFor", wId == 711 ? u"OptimizeText" : u"OptimizeImage",
                                          kPQCmdMode);
      VRunOptimizeForMacro(pParams);
      notify();
      return TRUE;
    case 717:
      store(u"CVSaveRollPaper", 717);
      notify();
      VRedrawSketch(hDlg, pParams, TRUE);
      VRedraw(hDlg, pParams, 889, 0, FALSE);
      return TRUE;
    case 719:
      store(u"CVDisableAutoCutter", 719);
      notify();
      VRedrawSketch(hDlg, pParams, FALSE);
      return TRUE;
    case 720:
      store(u"CVQuietPrinting", 720);
      notify();
      return TRUE;
    case 976:
      store(u"OHTInterleave", 976);
      notify();
      return TRUE;
    case 904: {
      store(u"CVAutorotate", 904);
      const DWORD on = PQCmdChecked(HCtl(904)) ? 1 : 0;
      // The flag is held in both the private DEVMODE and the UI state, and the two are written
      // together so that they agree.
      pdm->dwMediaWord3124 = on;
      ctx.PState()->dwMediaWord3124 = on;
      notify();
      VRedrawSketch(hDlg, pParams, FALSE);
      return TRUE;
    }
    case 414:
      // the custom print-quality options; the sheet hears of the outcome
      // either way
      CCVCustomPQOptionsDlg::IShowModal(hDlg, reinterpret_cast<HINSTANCE>(HGetPluginModule()), pParams);
      notify();
      return TRUE;
    case 409:
      CCVCommon::VShowHelpTopicForControl(HCtl(409), 409, 15400, pdm->szHelpPath);
      return TRUE;
    case 413:
      ctx.VLaunchPrintingHelp(p, CV_HELP_PAPERQUALITY);
      return TRUE;
    case 674:
      // Forwards to the size button: BM_CLICK makes 440 send its own BN_CLICKED, which arrives at
      // the unit switch below.
      SetFocus(HCtl(440));
      SendMessageW(HCtl(440), BM_CLICK, 0, 0);
      return TRUE;
    case 729:
      VOnShowPreviewClicked(hDlg, pParams);
      return TRUE;
    case 460:
      VOnBorderlessClicked(hDlg, pParams);
      return TRUE;
    case 430: {
      // different paper for some pages: the covers list follows the box
      const bool on = PQCmdChecked(HCtl(430));
      EnableWindow(HCtl(427), on ? TRUE : FALSE);
      if (!on) {
        // A cleared box has to be undone in three places: the two feeder options, the words of the
        // UI state and the flags the sketch is drawn from. Missing one would leave a cover
        // printed, remembered or drawn.
        select(u"Back_Cover_from_Feeder_InputBin", 0);
        select(u"Front_Cover_from_Feeder_InputBin", 0);
        PRIVATEDEVMODE* s = ctx.PState();
        s->dwMediaWord7280 = s->dwBackCover = s->dwMediaWord7284 = s->dwMediaWord7276 = 0;
        m_SketchState.bFrontCover = m_SketchState.bBackCover = FALSE;
        m_SketchState.bFrontCoverFeeder = m_SketchState.bBackCoverFeeder = FALSE;
      }
      // Written before the cover lists are filled again below, so that they are built from the new
      // state.
      ctx.PState()->dwDifferentFirstPage = on ? 1 : 0;
      // the entries take the document's source and type again when the box
      // is cleared; when it is set the list opens on its first entry
      if (!on) VSelectSourceCombo(pParams);
      VFillCoversCombo(&ctx, TRUE);
      if (on) VFocusCoverList(pParams, hDlg);
      // IPageProc calls VUpdatePaperOptionControls once this command returns, because 430 is among
      // the ids it watches; it is not called here.
      VOnCoverChecked(pParams);
      VFillCoverSourceCombo(pParams);
      notify();
      VRedrawSketch(hDlg, pParams, FALSE);
      return TRUE;
    }
    case 441:
    case 442:
      VOnSketchClicked(hDlg, pParams);
      return TRUE;
    case 536:
    case 538:
      VOnOrientationRadio(hDlg, pParams, wId);
      return TRUE;
    case 713:
    case 715: {
      const bool standard = wId == 713;
      // Index 0 means the standard settings with the slider, index 1 the custom ones.
      // BOnInitDialog reads the same option to decide whether to run both slider macros or just
      // the position macro.
      select(u"CVQKDPQSettings", standard ? 0 : 1);
      for (int id : {953, 995}) EnableWindow(HCtl(id), standard ? TRUE : FALSE);
      // Static controls commonly share the id -1, and GetDlgItem returns the first child that has
      // it. It is greyed together with the slider controls.
      EnableWindow(GetDlgItem(hDlg, -1), standard ? TRUE : FALSE);
      EnableWindow(HCtl(414), standard ? FALSE : TRUE);
      // Both radios are set explicitly, so exactly one is checked whatever their state before the
      // click.
      SendMessageW(HCtl(713), BM_SETCHECK, standard ? BST_CHECKED : BST_UNCHECKED, 0);
      SendMessageW(HCtl(715), BM_SETCHECK, standard ? BST_UNCHECKED : BST_CHECKED, 0);
      if (standard) {
        // Going back to standard takes the quality from the slider again. If no position can be
        // worked out, the last one stored is used: with v = -1 and m_iSliderPos = 2, group option
        // 2 is selected.
        const int v = ISelectSliderPosition(pParams);
        if (ctx.PFindItem(u"PrintQualityGroup") != nullptr &&
            CCVCommon::ISelectOptionIndex(p, u"PrintQualityGroup", v >= 0 ? v : m_iSliderPos, kPQCmdMode) ==
                CV_OPT_OK &&
            VRunQualityGroupMacros(ctx, pRules)) {
          VRunSliderPosMacro(pParams);
          VRunSliderMacro(pParams);
          VUpdatePrintQualityControls(pParams);
        }
      }
      VUpdateStandardPQOptions(pParams);
      notify();
      if (standard && ctx.BHasCurrentOption(u"CVQKDGlossEnhancer")) {
        // the gloss enhancer of glossy media: whole page at best quality,
        // else what the factory defaults hold
        int f = 0;
        // f stays 0, the feature's first option, when there is no plug-in or the factory set holds
        // no value for this feature.
        if (auto* pSets = pPlugin != nullptr ? &pPlugin->m_QuickSets : nullptr) {
          WCHAR szOption[256] = {};
          if (pSets->BGetSetOption(u"Factory Defaults", u"CVQKDGlossEnhancer", szOption))
            f = IFindOptionIndexByName(pParams, u"CVQKDGlossEnhancer", szOption);
        }
        if (ctx.BIsMediaInGroup(u"CVGlossEnhancerMediaGroup", TRUE) || ctx.BIsMediaInGroup(u"AnyMediaGroup", TRUE)) {
          // For example, Best selects WholePage, while any other quality selects index f from
          // above. Media outside both groups keeps its present choice.
          if (ctx.SCurrentOption(u"PrintQuality") == u"Best")
            CCVCommon::ISelectOptionByKeyword(p, u"CVQKDGlossEnhancer", u"WholePage", kPQCmdMode);
          else
            select(u"CVQKDGlossEnhancer", f);
        }
        // Comes last because the quality and the gloss enhancer must be settled before this rule
        // is applied.
        ctx.VApplyMaximumDetailRule();
      }
      return TRUE;
    }
    case 1003: {
      const std::u16string caption = cvxui::LoadText(*this, 6037, u"Options cannot be combined");
      const std::u16string text = cvxui::LoadText(
          *this, 6038,
          u"Some options cannot be selected because incompatible finishing options have been chosen. Go to the "
          u"Finishing tab if you want to change those options.");
      // Each text is cut to 255 characters, so a longer translation loses its end.
      m_ConstraintButton.IMessageBox(caption.substr(0, 255).c_str(), text.substr(0, 255).c_str(), MB_ICONINFORMATION);
      return TRUE;
    }
    case 493:
      VOnPageExceptionsSettings(hDlg, pParams);
      return TRUE;
    case 440:
    case 889:
    case 890: {
      // inches or millimetres
      PRIVATEDEVMODE* s = ctx.PState();
      // Any nonzero value becomes 0 and 0 becomes 1, so a stored value other than 1 still switches
      // at the first click.
      s->dwMetric = s->dwMetric != 0 ? 0 : 1;
      if (wId == 440) {
        if (ctx.BIsWidebedPrinter()) VSetSizeLabels(pParams, TRUE, TRUE);
        VRedraw(hDlg, pParams, 440, 0, FALSE);
      } else {
        VSetSizeLabels(pParams, TRUE, TRUE);
        VRedraw(hDlg, pParams, 440, 0, TRUE);
      }
      return TRUE;
    }
    case 1989: {
      // The rolls are read again before the media status and the redraws, so the labels and the
      // sketch show the new state.
      if (!cvxui::SameText(ctx.SCurrentOption(u"AutoConfiguration"), u"NOTINSTALLED")) pPlugin->VRefreshInstalledRolls();
      pPlugin->BRefreshMediaStatus(0);
      VRedraw(hDlg, pParams, 889, 0, FALSE);
      VRedrawSketch(hDlg, pParams, TRUE);
      VRedraw(hDlg, pParams, 440, 0, TRUE);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// Writes the preview box into the feature that fits the preview kind: 1 uses CVPrintPreview and 0
// uses CVEWSPrintPreview. Any other kind, for which BOnInitDialog hides the box, selects nothing,
// but the sheet is still told. VOnOrientationRadio also calls this for landscape, so it reads the
// box itself and does not assume a click.
void CCVPaperQualityTab::VOnShowPreviewClicked(HWND hDlg, CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  const int on = SendMessageW(HCtl(729), BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
  LPCWSTR pszFeature = ctx.m_iPreviewKind == 1 ? u"CVPrintPreview" : ctx.m_iPreviewKind == 0 ? u"CVEWSPrintPreview" : nullptr;
  if (pszFeature != nullptr && ctx.PFindItem(pszFeature) != nullptr)
    CCVCommon::ISelectOptionIndex(p, pszFeature, on, kPQCmdMode);
  VNotifySheetIfChanged(hDlg, pParams);
}

// Takes the paper to its borderless or bordered twin first, then stores the box, then runs the
// paper's rules. The rules have to see both the new paper and the new option, so the steps cannot
// be swapped.
void CCVPaperQualityTab::VOnBorderlessClicked(HWND hDlg, CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  auto* pRules = static_cast<CCVXmlRules*>(pParams->apv[4]);
  auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[5]);
  auto* pdm = static_cast<PRIVATEDEVMODE*>(m_pSheetParam->pOEMDM);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  const bool on = SendMessageW(HCtl(460), BM_GETCHECK, 0, 0) == BST_CHECKED;
  // 1, 2. the paper's twin: borderless when the box is set, bordered again
  // when it is cleared
  if (BIsBorderlessCounterpart(pParams) && VOnPaperSizeSelected(pParams)) VOnPaperSizeChanged(pParams);
  SendMessageW(HCtl(462), BM_SETCHECK, BST_UNCHECKED, 0);
  // Automatic fitting applies to borderless printing, so its box can be used only while this one
  // is set.
  EnableWindow(HCtl(462), on ? TRUE : FALSE);
  // Centring is switched off for borderless pages; clearing the box later does not bring it back.
  if (on && ctx.PFindItem(u"CVCenterOnPage") != nullptr) CCVCommon::ISelectOptionIndex(p, u"CVCenterOnPage", 0, kPQCmdMode);
  // printed to the sheet's edges: one page a side, one-sided, full size
  if (on && ctx.BSetUpEdgeToEdgePage(u"CVPosterPrinting") && pPlugin->m_pFinishingTab != nullptr)
    EnableWindow(pPlugin->m_pFinishingTab->m_hTileButton, FALSE);
  // 3. the box into its option
  ctx.IBindOptionToControl(0, u"CVBorderLessPhoto", HCtl(460), nullptr, kPQCmdMode, 3, TRUE, 0, nullptr);
  // 4. the paper's rules, then what hangs on the paper
  LPCWSTR pszPaper = pdm->dwPDLType == CV_PDL_PS ? u"PageSize" : u"PaperSize";
  // PostScript gets past this check even without rules, in which case the macros are skipped but
  // the steps that follow the paper still run.
  if (ctx.BHasCurrentOption(pszPaper) && (pdm->dwPDLType == CV_PDL_PS || pRules != nullptr)) {
    if (pRules != nullptr && pRules->BIsLoaded()) pRules->BRunFeatureMacros(pszPaper, nullptr, p);
    VOnMediaTypeChanged(pParams);
    VOnCoverListSelChange(pParams);
    VUpdatePrintQualityControls(pParams);
  }
  VNotifySheetIfChanged(hDlg, pParams);
  VRedrawSketch(hDlg, pParams, TRUE);
  VRedraw(hDlg, pParams, 440, 0, TRUE);
  // The size list is owner-drawn and may now name the twin paper, so it is painted again.
  InvalidateRect(HCtl(439), nullptr, FALSE);
}

// Switches the orientation in the UI state and copies it outward to the PostScript feature, the
// two orientation items, the staple rules and the radios. All of these must agree before the sheet
// is told and the labels and the sketch are drawn.
void CCVPaperQualityTab::VOnSketchClicked(HWND hDlg, CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  auto* pRules = static_cast<CCVXmlRules*>(pParams->apv[4]);
  auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[5]);
  auto* pdm = static_cast<PRIVATEDEVMODE*>(m_pSheetParam->pOEMDM);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  PRIVATEDEVMODE* s = ctx.PState();
  // 1. the page turned over
  s->sOrientation = s->sOrientation == DMORIENT_LANDSCAPE ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
  // The items count from 0, unlike the DEVMODE constants: portrait is option 0 and landscape is
  // option 1.
  const int value = s->sOrientation == DMORIENT_LANDSCAPE ? 1 : 0;
  // 2. PostScript keeps its own orientation feature
  if (pdm->dwPDLType == CV_PDL_PS && ctx.BHasCurrentOption(u"CVOrientation")) {
    const std::u16string old = ctx.SCurrentOption(u"CVOrientation");
    // The feature is switched from its own keyword, not from value; a keyword that is neither of
    // these two leaves it unchanged.
    if (old == u"CVOrientationLandscape") CCVCommon::ISelectOptionIndex(p, u"CVOrientation", 0, kPQCmdMode);
    else if (old == u"CVOrientationPortrait") CCVCommon::ISelectOptionIndex(p, u"CVOrientation", 1, kPQCmdMode);
    pPlugin->VApplyDocUISetting(u"CVOrientation", old.c_str(), 0);
  }
  // 3, 4. the plug-in's and the system's orientation items
  OPTITEM* pOwn = nullptr;
  // The item is flagged as changed by hand, in addition to the selection made on the next line.
  if (CCVCommon::IFindOEMItemByDMPubID(p, 103, &pOwn) == CV_OPT_OK && pOwn != nullptr) pOwn->Flags |= OPTIF_CHANGED;
  CCVCommon::ISelectItemOptionByDMPubID(p, 103, -1, value);
  // Item 103 and the system's item must hold the same value: PQShowOrientationRadios sets the
  // radios from 103 alone when the page is opened or shown again.
  CCVCommon::ISelectItemOptionByDMPubID(p, DMPUB_ORIENTATION, -1, value);
  // The keyword is read after the selections above, so it is the new orientation that is passed
  // on.
  pPlugin->VApplyDocUISetting(u"Orientation", ctx.SCurrentOption(u"Orientation").c_str(), 0);
  // 5. the staples follow the orientation
  LPCWSTR pszStaple = pdm->dwPDLType == CV_PDL_PS ? u"StapleLocation" : u"Stapling";
  if (ctx.BHasCurrentOption(pszStaple) && pRules->BIsLoaded())
    pRules->BCallMacro(u"macro_StaplingConstraints", nullptr, p);
  // 6. the radios of large-format printers
  if (ctx.BIsWidebedPrinter()) {
    SendMessageW(HCtl(538), BM_SETCHECK, value == 1 ? BST_CHECKED : BST_UNCHECKED, 0);
    SendMessageW(HCtl(536), BM_SETCHECK, value == 1 ? BST_UNCHECKED : BST_CHECKED, 0);
  }
  // 7.
  VNotifySheetIfChanged(hDlg, pParams);
  VRedraw(hDlg, pParams, 440, 0, TRUE);
  if (ctx.BIsWidebedPrinter()) {
    VSetSizeLabels(pParams, TRUE, TRUE);
    VRedraw(hDlg, pParams, 889, 0, FALSE);
  }
  VRedrawSketch(hDlg, pParams, TRUE);
  // 8. the focus to the sketch window now shown
  const bool nup = s->dwPagesPerSheet == 2 || s->dwPagesPerSheet == 4;
  // Two or four pages on a sheet swap the shape. Portrait with one page gives true != false, so
  // 442 gets the focus; portrait with two pages gives true != true, so 441 does.
  const bool portraitShape = (value == 0) != nup;
  SetFocus(HCtl(portraitShape ? 442 : 441));
}

// Sets a definite orientation instead of switching it, so clicking the same radio twice gives the
// same result. The settings change only on large-format printers and when the radio really is
// checked.
void CCVPaperQualityTab::VOnOrientationRadio(HWND hDlg, CVPAGEPARAMS* pParams, int iId) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[5]);
  auto* pdm = static_cast<PRIVATEDEVMODE*>(m_pSheetParam->pOEMDM);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  const bool landscape = iId == 538;
  if (ctx.BIsWidebedPrinter() && SendMessageW(HCtl(iId), BM_GETCHECK, 0, 0) == BST_CHECKED) {
    const int value = landscape ? 1 : 0;
    OPTITEM* pOwn = nullptr;
    if (CCVCommon::IFindOEMItemByDMPubID(p, 103, &pOwn) == CV_OPT_OK && pOwn != nullptr) pOwn->Flags |= OPTIF_CHANGED;
    CCVCommon::ISelectItemOptionByDMPubID(p, 103, -1, value);
    CCVCommon::ISelectItemOptionByDMPubID(p, DMPUB_ORIENTATION, -1, value);
    // The state is written before the labels and the sketch are redrawn, since the label texts are
    // built from it.
    ctx.PState()->sOrientation = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    SendMessageW(HCtl(iId), BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(HCtl(landscape ? 536 : 538), BM_SETCHECK, BST_UNCHECKED, 0);
    VNotifySheetIfChanged(hDlg, pParams);
    VRedraw(hDlg, pParams, 440, 0, TRUE);
    VSetSizeLabels(pParams, TRUE, TRUE);
    VRedraw(hDlg, pParams, 889, 0, FALSE);
    VRedraw(hDlg, pParams, 890, 0, FALSE);
    VRedrawSketch(hDlg, pParams, TRUE);
    LPCWSTR pszOption = landscape ? u"CVOrientationLandscape" : u"CVOrientationPortrait";
    // PostScript is given the keyword of the clicked radio; the other languages are given whatever
    // the Orientation feature reads after the selections above.
    if (pdm->dwPDLType == CV_PDL_PS) {
      if (ctx.BHasCurrentOption(u"CVOrientation")) pPlugin->VApplyDocUISetting(u"CVOrientation", pszOption, 0);
      if (ctx.PFindItem(u"CVOrientation") != nullptr)
        CCVCommon::ISelectOptionByKeyword(p, u"CVOrientation", pszOption, kPQCmdMode);
    } else {
      pPlugin->VApplyDocUISetting(u"Orientation", ctx.SCurrentOption(u"Orientation").c_str(), 0);
    }
  }
  if (landscape) VOnShowPreviewClicked(hDlg, pParams);
}

// ---- WM_HSCROLL

void CCVPaperQualityTab::VOnSliderMoved(HWND hDlg, CVPAGEPARAMS* pParams, HWND hwndSlider) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  auto* pRules = static_cast<CCVXmlRules*>(pParams->apv[4]);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  // WM_HSCROLL can also come from a window's own scroll bar, with a null handle, or from another
  // control. Messages that are not from slider 953 are ignored.
  if (hwndSlider == nullptr || hwndSlider != HCtl(953) || p == nullptr) return;
  // 1, 2. the slider's option: its own stop, else the standard quality
  const int pos = (int)SendMessageW(hwndSlider, TBM_GETPOS, 0, 0);
  // Remembered as the fallback that BOnCommand uses when the standard settings are chosen again.
  m_iSliderPos = pos;
  // The second test runs only if CVSlider exists. A missing feature and a failed selection
  // therefore both lead to StandardPrintQuality at the same index.
  if (ctx.PFindItem(u"CVSlider") == nullptr ||
      CCVCommon::ISelectOptionIndex(p, u"CVSlider", pos, kPQCmdMode) != CV_OPT_OK)
    CCVCommon::ISelectOptionIndex(p, u"StandardPrintQuality", pos, kPQCmdMode);
  // 3. the quality group of the quality that position gives; beside the
  // stop, the standard quality names what now prints, so that the rules
  // below act on it
  const int v = ISelectSliderPosition(pParams);
  // A negative v falls back to the raw position: with v = -1 and the slider at 3, group option 3
  // is selected.
  if (ctx.PFindItem(u"PrintQualityGroup") != nullptr &&
      CCVCommon::ISelectOptionIndex(p, u"PrintQualityGroup", v >= 0 ? v : pos, kPQCmdMode) == CV_OPT_OK &&
      VRunQualityGroupMacros(ctx, pRules)) {
    // The position macro runs before the slider macro, as in BOnInitDialog. The standard quality
    // and the controls are updated after both, because they show what the macros decided.
    VRunSliderPosMacro(pParams);
    VRunSliderMacro(pParams);
    VSelectStandardQualityOfPrinted(pParams);
    VUpdatePrintQualityControls(pParams);
  }
  // 4.
  VUpdateStandardPQOptions(pParams);
  // 5. the gloss enhancer of glossy media
  if (ctx.BHasCurrentOption(u"CVQKDGlossEnhancer") &&
      (ctx.BIsMediaInGroup(u"CVGlossEnhancerMediaGroup", TRUE) || ctx.BIsMediaInGroup(u"AnyMediaGroup", TRUE))) {
    // Here the whole page is chosen at every quality, while the radio for the standard settings in
    // BOnCommand does so only at Best.
    CCVCommon::ISelectOptionByKeyword(p, u"CVQKDGlossEnhancer", u"WholePage", kPQCmdMode);
    if (auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[5]))
      pPlugin->BCheckFeatureConstraint(u"PrintQuality", hDlg, nullptr);
  }
  // 6.
  VNotifySheetIfChanged(hDlg, pParams);
  ctx.VApplyMaximumDetailRule();
}

// ---- the special pages, set in the printer's page-exceptions module

void CCVPaperQualityTab::VOnPageExceptionsSettings(HWND hDlg, CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  auto* pInfo = static_cast<CVSHEETINFO*>(pParams->apv[3]);
  auto* pdm = static_cast<PRIVATEDEVMODE*>(m_pSheetParam->pOEMDM);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  HANDLE hPrinter = m_pSheetParam->hPrinter;
  // 1, 2. the module and its export, both named by the printer description;
  // a name that does not fit the description's 260-byte field is refused
  const std::u16string file = ctx.SCurrentOption(u"CVPageExceptionsFile");
  const std::u16string entry = ctx.SCurrentOption(u"CVPageExceptionsInterface");
  // The lengths leave room for what is added: 255 characters plus ".dll" and the closing null make
  // 260, and an export name of 259 plus its null makes 260 too.
  if (file.empty() || entry.empty() || file.size() >= 256 || entry.size() >= 260) return;
  for (char16_t c : file)
    if (c == u'\\' || c == u'/' || c == u':') return;  // a base name only: the module lives in the driver folder
  LPWSTR pszPath = nullptr;
  if (!CCVCommon::BGetDriverFilePath(hPrinter, &pszPath, (file + u".dll").c_str()) || pszPath == nullptr) return;
  HMODULE hModule = LoadLibraryW(pszPath);
  // The path belongs to this method and is freed before the module is tested, so the early return
  // below does not leak it.
  LocalFree(pszPath);
  if (hModule == nullptr) return;
  std::string exportName;
  // GetProcAddress takes an 8-bit name. A character outside ASCII becomes '?', so it cannot be cut
  // down to some other valid letter.
  for (char16_t c : entry) exportName.push_back(c < 0x80 ? (char)c : '?');
  auto pfn = reinterpret_cast<PFN_PAGEEXCEPTIONS>(GetProcAddress(hModule, exportName.c_str()));
  // Once the module is loaded, every way out has to free it.
  if (pfn == nullptr) {
    FreeLibrary(hModule);
    return;
  }
  // 3. the record
  CVPAGEEXCEPTIONDATA data{};
  data.pSheetParam = m_pSheetParam;
  data.pOEMUIParam = p;
  data.dwPageExceptionsState = (DWORD)IGetSelectedPageExceptionsState(pParams);
  m_iPageExceptionsState = (int)data.dwPageExceptionsState;
  data.hwndPage = hDlg;
  // The list position is translated into a media id; 0 is passed when the position matches none.
  data.dwMediaType = DwMediaIdOfItemOption(pParams, m_iMediaTypePos);
  data.dwPaperSource = (DWORD)IGetInputBinIndex(m_aiSlotSource[1], pParams);
  const PRIVATEDEVMODE* s = ctx.PState();
  // The record wants plain 0 or 1, so both kinds of two-sided binding become 1.
  data.dwTwoSided = s->sDuplex != DMDUP_SIMPLEX ? 1 : 0;
  data.dwManualDuplex = s->dwManualDuplex == 1 ? 1 : 0;
  // Values from 2 to 6 give 1; a value of 1, or one above 6, gives 0.
  data.dwSeveralPagesPerSheet = s->dwPagesPerSheet >= 2 && s->dwPagesPerSheet <= 6 ? 1 : 0;
  data.dwBooklet = s->sBooklet != 0 ? 1 : 0;
  // lstrcpynW cuts a long path to the field and always ends it with a null.
  lstrcpynW(data.szHelpPath, pdm->szHelpPath, CV_PAGEEXCEPTION_TEXT_CCH);
  LPWSTR pszStrings = nullptr;
  if (CCVCommon::BGetDriverFilePath(hPrinter, &pszStrings, u"cvxstrings.DLL") && pszStrings != nullptr)
    lstrcpynW(data.szStringModule, pszStrings, CV_PAGEEXCEPTION_TEXT_CCH);
  else
    lstrcpynW(data.szStringModule, u"cvxstrings.DLL", CV_PAGEEXCEPTION_TEXT_CCH);
  // Tested apart from the call's result, so a path that was allocated although the call failed is
  // freed as well. The text has been copied into the record by now.
  if (pszStrings != nullptr) LocalFree(pszStrings);
  // Without sheet information the field stays empty, because the record was cleared when it was
  // created.
  if (pInfo != nullptr) lstrcpynW(data.szPaperText, pInfo->szPortName, CV_PAGEEXCEPTION_TEXT_CCH);
  // s is a const pointer, so the writable one is taken from the context again. The module works on
  // the page's live state, not on a copy.
  data.pUIState = s == &ctx.m_UIState ? &ctx.m_UIState : ctx.m_pUIState;
  data.dwOne = 1;
  data.dwLowEnd = ctx.BHasPageExceptionsLowEnd() ? 1 : 0;
  // 4. changed special pages: the page and the sheet learn it
  if (pfn(&data) != 0) {
    // LOnApply clears this flag again when the settings are applied.
    m_fPageExceptionsRefreshed = TRUE;
    m_fPageExceptionsEdited = TRUE;
    // Control 436 is not among the cached handles, so HCtl would return null here and the control
    // is looked up in the dialog.
    InvalidateRect(GetDlgItem(hDlg, 436), nullptr, TRUE);
    VRedrawSketch(hDlg, pParams, FALSE);
    VNotifySheetIfChanged(hDlg, pParams);
  }
  // 5.
  FreeLibrary(hModule);
}

// Searches backwards from a list position to a media id: each id of the sheet's table is asked for
// its position, and the first that matches wins. If the ids map to positions 2 and 4, an iOption
// of 4 returns the second id.
DWORD CCVPaperQualityTab::DwMediaIdOfItemOption(CVPAGEPARAMS* pParams, int iOption) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  auto* pInfo = static_cast<CVSHEETINFO*>(pParams->apv[3]);
  if (pInfo == nullptr || pInfo->pdwMediaTypeIds == nullptr) return 0;
  for (DWORD i = 0; i < pInfo->cMediaTypes; i++) {
    // Reset in each round, so a position from an earlier id cannot count for the next one.
    int index = -1;
    if (ctx.BFindMediaTypeIndex(pInfo->pdwMediaTypeIds[i], pInfo, &index) && index == iOption)
      return pInfo->pdwMediaTypeIds[i];
  }
  // 0 stands for both a missing table and a position that no id maps to; callers cannot tell the
  // two apart.
  return 0;
}
