// The plain Printing Shortcuts page's summary controls: the shortcut's
// items at their places (drop-downs, check boxes, push buttons, the Scaling
// and Copies groups), and what a change of one does to the settings. The
// page uses the fixed keywords "InputBin", "PaperSize", "Orientation" and
// "CVPrintInGrayScale"; it has no locks, no hidden items and no slider.
#include <string>

#include "common/cvcommon.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/pages/shortcuts/shortcutstabs.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/windows.h"

namespace {

// Makes a summary control for each offered item of the shortcut and carries a change of one into
// the printer settings. VLayoutSummaryItems creates the controls and stores their ids in the
// records of m_ppItems; VOnControlChanged later finds the handler by the item's kind and keyword.
// The handlers look options up by display text and write the choice to the option items, the UI
// state in the context, or both. VSyncOrientationItem goes the other way, from the UI state back
// to the item and its drop-down.
LPCWSTR PlainSelectedKeyword(const CCVDocFeatureItem& item) {
  return item.iSelected >= 0 && item.iSelected < item.cOptions && item.ppszOptions != nullptr &&
                 item.ppszOptions[item.iSelected] != nullptr
             ? item.ppszOptions[item.iSelected]
             : u"";
}

// An item is offered when the printer names one of its options.
bool PlainOffered(const CCVDocFeatureItem& item) {
  // A missing flag array, a null cell and a nonzero cell each count as not offered. With the cells
  // null, 3, 0 the third one makes the item offered; an item with no options never is.
  for (int j = 0; j < item.cOptions; ++j)
    if (item.ppdwFlags != nullptr && item.ppdwFlags[j] != nullptr && *item.ppdwFlags[j] == 0) return true;
  return false;
}

}  // namespace

// ---- the controls

void CCVPrintingShortcutsTab::VFillComboControl(CVPAGEPARAMS* pParams, LPCWSTR pszFeature, LPWSTR* ppszOptions,
                                               LPWSTR* ppszDisplay, DWORD** ppdwFlags, int iSelected, int n,
                                               int iControlId) {
  HWND hCombo = m_hDlg != nullptr ? GetDlgItem(m_hDlg, iControlId) : nullptr;
  if (hCombo == nullptr || pszFeature == nullptr) return;
  // The paper source and duplex lists have filling routines of their own, so both branches return
  // before the general reset and fill below.
  if (lstrcmpW(pszFeature, u"InputBin") == 0) {
    VFillSourceCombo(pParams, pszFeature, ppszOptions, ppszDisplay, ppdwFlags, iSelected, n, iControlId);
    return;
  }
  if (lstrcmpW(pszFeature, u"Duplex") == 0) {
    VFillDuplexSummary(pParams, pszFeature, ppszOptions, ppszDisplay, ppdwFlags, iSelected, n, iControlId);
    return;
  }
  // The old entries go first, since this also runs on a drop-down that may already be filled and
  // would otherwise show them twice.
  SendMessageW(hCombo, CB_RESETCONTENT, 0, 0);
  VAddOfferedEntries(hCombo, ppszDisplay, ppdwFlags, iSelected, n, FALSE);
}

// The index i is both the item's position in m_ppItems and the number of its place on the page.
// With fApply each item's setting is applied in the same pass, after its ids are stored, because
// the handlers get the control id from the record.
void CCVPrintingShortcutsTab::VLayoutSummaryItems(HINSTANCE hModule, HFONT hFont, CVPAGEPARAMS* pParams, BOOL fApply) {
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  if (pContext == nullptr || m_hDlg == nullptr) return;
  for (int i = 0; i < m_cItems; ++i) {
    CCVDocFeatureItem* pItem = m_ppItems[i];
    if (pItem == nullptr) continue;
    CCVDocFeatureItem& item = *pItem;
    // Ids left from an earlier layout are dropped before anything can skip the item. Zero then
    // means "no control" to the code that refills a drop-down or redraws a picture.
    item.iControlId = item.iLabelId = item.iHolderId = 0;
    if (i == 6) VSetInsertAfterControl(IDC_BTN_PREVIEW_LAND);
    // An item that is not offered loses its picture and gets no control. The continue also passes
    // over the apply step at the end, so such an item changes no setting.
    if (!PlainOffered(item)) {
      ShowWindow(GetDlgItem(m_hDlg, IPictureHolderId(i)), SW_HIDE);
      continue;
    }
    int iMain = 0, iLabel = 0;
    switch (item.iKind) {
      case CV_ITEM_COMBO:
        VCreateComboControl(hModule, hFont, item.iLabelStringId, IControlHolderId(i), &iMain, &iLabel);
        if (iMain != 0)
          VFillComboControl(pParams, item.szKeyword, item.ppszOptions, item.ppszDisplay, item.ppdwFlags, item.iSelected,
                            item.cOptions, iMain);
        break;
      case CV_ITEM_CHECKBOX:
        VCreateCheckBoxControl(hModule, hFont, item.iLabelStringId, IControlHolderId(i), &iMain);
        if (iMain != 0) VSetEnabledItem(pParams, pItem, item.ppszOptions, item.iSelected, item.cOptions, iMain);
        break;
      case CV_ITEM_BUTTON:
        VCreateButtonControl(hModule, hFont, item.iLabelStringId, IControlHolderId(i), &iMain);
        // The button is off while the quality group is PQGroup_3 or PQGroup_4.
        // VOnPrintQualityChanged repeats this test, so the two must be changed together.
        if (iMain != 0 && lstrcmpiW(item.szKeyword, u"DigitalPhotography") == 0) {
          const std::u16string group = pContext->SCurrentOption(u"PrintQualityGroup");
          EnableWindow(GetDlgItem(m_hDlg, iMain),
                       cvxui::SameText(group, u"PQGroup_3") || cvxui::SameText(group, u"PQGroup_4") ? FALSE : TRUE);
        }
        break;
      case CV_ITEM_NUMBER:
        // Scaling and Copies have fixed picture holders of their own, so the holder of this place
        // stays hidden.
        ShowWindow(GetDlgItem(m_hDlg, IPictureHolderId(i)), SW_HIDE);
        VSetNumericItems(pParams, pItem, item.ppszDisplay, i, fApply);
        break;
      default:
        break;
    }
    // Number items are left out because iMain is still 0 for them; storing it would wipe ids that
    // belong to their fixed controls.
    if (item.iKind != CV_ITEM_NUMBER && iMain != 0) {
      item.iControlId = iMain;
      item.iLabelId = iLabel;
      item.iHolderId = IPictureHolderId(i);
    }
    if (fApply) VOnControlChanged(pParams, i);
  }
}

// ---- the handlers

void CCVPrintingShortcutsTab::VOnControlChanged(CVPAGEPARAMS* pParams, int iItem) {
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  if (pContext == nullptr || PParam(pParams) == nullptr || iItem < 0 || iItem >= m_cItems || m_ppItems[iItem] == nullptr)
    return;
  CCVDocFeatureItem& item = *m_ppItems[iItem];
  LPCWSTR k = item.szKeyword;
  auto is = [k](LPCWSTR psz) { return lstrcmpiW(k, psz) == 0; };
  bool fOrientation = false;
  switch (item.iKind) {
    case CV_ITEM_CHECKBOX:
      if (is(u"BorderlessAutoFit")) VOnBorderlessAutoFit(pParams, iItem, item.iControlId);
      else if (is(u"Collate")) VOnCopiesChanged(u"Collate", pParams, item.iControlId);
      break;
    case CV_ITEM_NUMBER:
      if (is(u"Scaling")) VOnScalingChanged(pParams, FALSE);
      else if (is(u"Copies")) VOnCopiesChanged(u"Copies", pParams, item.iControlId);
      break;
    case CV_ITEM_COMBO:
      if (is(u"InputBin")) VOnInputBinChanged(pParams, iItem, item.iControlId);
      else if (is(u"MediaType")) VOnMediaTypeChanged(pParams, iItem, item.iControlId);
      else if (is(u"PaperSize")) {
        // While dwShortcutModified is nonzero the paper size is not applied here; only the picture
        // is redrawn.
        if (pContext->m_UIState.dwShortcutModified == 0) VOnPaperSizeChanged(pParams, iItem, item.iControlId);
      } else if (is(u"PrintQuality")) VOnPrintQualityChanged(pParams, iItem, item.iControlId);
      else if (is(u"Orientation")) fOrientation = VOnOrientationChanged(pParams, iItem, item.iControlId) != FALSE;
      else if (is(u"CVPrintInGrayScale")) VOnColorModeChanged(pParams, iItem, item.iControlId);
      else if (is(u"Duplex")) VOnDuplexChanged(pParams, iItem, item.iControlId);
      else if (is(u"PagesPerSheet")) VOnPagesPerSheetChanged(pParams, iItem, item.iControlId);
      else if (is(u"PosterPrinting")) VOnPosterChanged(pParams, iItem, item.iControlId);
      break;
    default:
      break;
  }
  // The redraw is requested after the handler has run, so that the picture is painted from the new
  // selection.
  if (m_hDlg != nullptr && item.iHolderId != 0) InvalidateRect(GetDlgItem(m_hDlg, item.iHolderId), nullptr, TRUE);
  if (fOrientation) VInvalidatePaperPicture();
}

BOOL CCVPrintingShortcutsTab::VOnInputBinChanged(CVPAGEPARAMS* pParams, int iItem, int) {
  OEMCUIPPARAM* p = PParam(pParams);
  CCVDocFeatureItem& item = *m_ppItems[iItem];
  const std::u16string text = SChosenText(item);
  // The text links the two lists, since a position in the shortcut's options need not be the
  // position among the printer's sources. A negative position leaves the printer's source item
  // alone, while the item's own selection is still set.
  const int iPosition = IGetOptionIndexByText(pParams, nullptr, DMPUB_DEFSOURCE, text.c_str());
  VRecordSource(pParams, (SHORT)IGetTrayId(pParams, iPosition));
  if (iPosition >= 0) CCVCommon::ISelectItemOptionByDMPubID(p, DMPUB_DEFSOURCE, -1, iPosition);
  BSelectItemOptionByText(item.szKeyword, text.c_str(), pParams);
  return TRUE;
}

BOOL CCVPrintingShortcutsTab::VOnOrientationChanged(CVPAGEPARAMS* pParams, int iItem, int) {
  OEMCUIPPARAM* p = PParam(pParams);
  CCVDocFeatureItem& item = *m_ppItems[iItem];
  BSelectItemOptionByText(item.szKeyword, SChosenText(item).c_str(), pParams);
  // The selection by text comes before this line because the keyword is read through iSelected.
  // Every keyword but "Portrait" counts as landscape, including the empty text returned when
  // nothing valid is selected.
  const bool fLandscape = lstrcmpiW(PlainSelectedKeyword(item), u"Portrait") != 0;
  PContext(pParams)->m_UIState.sOrientation = fLandscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  OPTITEM* pOwn = nullptr;
  if (CCVCommon::IFindOEMItemByDMPubID(p, 103, &pOwn) == CV_OPT_OK && pOwn != nullptr) {
    // Sel is written directly here, so the changed flag has to be set along with it.
    pOwn->Sel = fLandscape ? 1 : 0;
    pOwn->Flags |= OPTIF_CHANGED;
  }
  CCVCommon::ISelectItemOptionByDMPubID(p, DMPUB_ORIENTATION, -1, fLandscape ? 1 : 0);
  return TRUE;
}

BOOL CCVPrintingShortcutsTab::VOnMediaTypeChanged(CVPAGEPARAMS* pParams, int iItem, int) {
  OEMCUIPPARAM* p = PParam(pParams);
  CCVDocFeatureItem& item = *m_ppItems[iItem];
  const std::u16string text = SChosenText(item);
  const int iPosition = IGetOptionIndexByText(pParams, nullptr, DMPUB_MEDIATYPE, text.c_str());
  VRecordMediaType(pParams, iPosition);
  // As with the paper source, a text the printer does not list leaves its media item alone.
  if (iPosition >= 0) CCVCommon::ISelectItemOptionByDMPubID(p, DMPUB_MEDIATYPE, -1, iPosition);
  BSelectItemOptionByText(u"MediaType", text.c_str(), pParams);
  return TRUE;
}

BOOL CCVPrintingShortcutsTab::VOnPaperSizeChanged(CVPAGEPARAMS* pParams, int iItem, int) {
  OEMCUIPPARAM* p = PParam(pParams);
  CCVUIContext* pContext = PContext(pParams);
  CCVDocFeatureItem& item = *m_ppItems[iItem];
  const std::u16string text = SChosenText(item);
  OPTITEM* pForm = nullptr;
  // The form is selected before anything else is touched: a missing form item or an unknown paper
  // name returns FALSE with the item and the UI state unchanged.
  if (CCVCommon::IFindOptItemByDMPubID(p, DMPUB_FORMNAME, -1, &pForm) != CV_OPT_OK || pForm == nullptr) return FALSE;
  if (CCVCommon::ISelectOptionByDisplayName(p, pForm, text.c_str(), kDocMode) != CV_OPT_OK) return FALSE;
  BSelectItemOptionByText(item.szKeyword, text.c_str(), pParams);
  // The fit size follows the paper only while fitting to another size is off; otherwise the size
  // chosen for fitting is kept.
  if (pContext->m_UIState.dwFitToOtherSize == 0 && m_pPublicDM != nullptr)
    pContext->m_UIState.sFitPaperSize = m_pPublicDM->dmPaperSize;
  // the sources the new paper can come from
  int iSource = 0;
  if (BFindItemIndex(u"InputBin", &iSource) && m_ppItems[iSource] != nullptr) {
    CCVDocFeatureItem& source = *m_ppItems[iSource];
    if (source.iControlId != 0)
      VFillSourceCombo(pParams, source.szKeyword, source.ppszOptions, source.ppszDisplay, source.ppdwFlags,
                       source.iSelected, source.cOptions, source.iControlId);
    // Going through VOnControlChanged applies the source again for the new paper and redraws its
    // picture, even when the source has no control.
    VOnControlChanged(pParams, iSource);
  }
  return TRUE;
}

// Returns TRUE only when the quality group took the chosen text. The item's own selection and the
// state of the photo button are brought up to date in either case.
BOOL CCVPrintingShortcutsTab::VOnPrintQualityChanged(CVPAGEPARAMS* pParams, int iItem, int) {
  OEMCUIPPARAM* p = PParam(pParams);
  CCVUIContext* pContext = PContext(pParams);
  CCVOemUI* pPlugin = PPlugin(pParams);
  CCVDocFeatureItem& item = *m_ppItems[iItem];
  const std::u16string text = SChosenText(item);
  BOOL fResult = FALSE;
  OPTITEM* pGroup = nullptr;
  if (CCVCommon::IFindFeatureOptItem(p, u"PrintQualityGroup", &pGroup) == CV_OPT_OK && pGroup != nullptr &&
      CCVCommon::ISelectOptionByDisplayName(p, pGroup, text.c_str(), kDocMode) == CV_OPT_OK) {
    fResult = TRUE;
    if (pPlugin != nullptr && pPlugin->m_XmlRules.BIsLoaded()) {
      if (pContext->BHasCurrentOption(u"PrintQualityGroup")) {
        // The macros run after the group option has been selected, so they work on the new quality
        // and not on the previous one.
        pPlugin->m_XmlRules.BRunFeatureMacros(u"PrintQualityGroup", nullptr, p);
        if (cvxui::SameText(text, u"Maximum dpi"))
          pPlugin->m_XmlRules.BCallMacro(u"macro_pop_up_4800_1200_warning", nullptr, p);
      }
      pContext->m_UIState.sPrintQualityGroup =
          (SHORT)IGetOptionIndexByText(pParams, u"PrintQualityGroup", 0, text.c_str());
    }
  }
  BSelectItemOptionByText(u"PrintQuality", text.c_str(), pParams);
  int iPhoto = 0;
  if (m_hDlg != nullptr && BFindItemIndex(u"DigitalPhotography", &iPhoto) && m_ppItems[iPhoto] != nullptr) {
    const std::u16string group = pContext->SCurrentOption(u"PrintQualityGroup");
    EnableWindow(GetDlgItem(m_hDlg, m_ppItems[iPhoto]->iControlId),
                 cvxui::SameText(group, u"PQGroup_3") || cvxui::SameText(group, u"PQGroup_4") ? FALSE : TRUE);
  }
  return fResult;
}

BOOL CCVPrintingShortcutsTab::VOnColorModeChanged(CVPAGEPARAMS* pParams, int iItem, int) {
  OEMCUIPPARAM* p = PParam(pParams);
  CCVDocFeatureItem& item = *m_ppItems[iItem];
  BSelectItemOptionByText(u"CVPrintInGrayScale", SChosenText(item).c_str(), pParams);
  PRIVATEDEVMODE& ui = PContext(pParams)->m_UIState;
  LPCWSTR pszKeyword = PlainSelectedKeyword(item);
  // Sepia and grayscale exclude each other, so each branch sets one and resets the other. "FALSE"
  // gives dwPrintAsGray 0 with sepia off, "CVPrintInSepia" gives 0 with sepia on, and any other
  // keyword gives 1 with sepia off.
  if (lstrcmpiW(pszKeyword, u"CVPrintInSepia") != 0) {
    ui.dwColorWord196 = 0;
    ui.dwPrintAsGray = lstrcmpiW(pszKeyword, u"FALSE") == 0 ? 0 : 1;
    CCVCommon::ISelectOptionByKeyword(p, u"CVPrintInGrayScale", pszKeyword, kDocMode);
    CCVCommon::ISelectOptionIndex(p, u"CVPrintInSepia", 0, kDocMode);
  } else {
    ui.dwColorWord196 = 1;
    ui.dwPrintAsGray = 0;
    CCVCommon::ISelectOptionIndex(p, u"CVPrintInSepia", 1, kDocMode);
    CCVCommon::ISelectOptionIndex(p, u"CVPrintInGrayScale", 0, kDocMode);
  }
  VSelectColorFromGrayscale(pParams);
  return TRUE;
}

BOOL CCVPrintingShortcutsTab::VOnDuplexChanged(CVPAGEPARAMS* pParams, int iItem, int) {
  CCVUIContext* pContext = PContext(pParams);
  OEMCUIPPARAM* p = PParam(pParams);
  CCVDocFeatureItem& item = *m_ppItems[iItem];
  BSelectItemOptionByText(u"Duplex", SChosenText(item).c_str(), pParams);
  PRIVATEDEVMODE& ui = pContext->m_UIState;
  LPCWSTR pszOption = PlainSelectedKeyword(item);
  if (lstrcmpiW(pszOption, u"None") == 0) {
    ui.sDuplex = DMDUP_SIMPLEX;
    // A booklet needs both sides, so choosing "None" ends it and returns to one page per sheet.
    // Fitting and scaling are switched off too, unless the paper is larger than the range, when
    // they must stay.
    if (pContext->m_iBookletSelection != 0) {
      pContext->m_iBookletSelection = 0;
      ui.dwPagesPerSheet = 1;
      if (!pContext->BIsPaperLargerThanRange(PPapers(pParams))) {
        ui.dwFitToOtherSize = 0;
        ui.dwScalePage = 0;
      }
    }
  } else if (lstrcmpiW(pszOption, u"Vertical") == 0 || lstrcmpiW(pszOption, u"Horizontal") == 0) {
    // a binding edge chosen reaches the job as the simplified page carries it
    const bool fLong = lstrcmpiW(pszOption, u"Vertical") == 0;
    ui.sDuplex = fLong ? DMDUP_VERTICAL : DMDUP_HORIZONTAL;
    ui.dwNupOrientationSwitch = fLong ? 0 : 1;
    // The option index is 0 for one-sided, 1 for long edge and 2 for short edge. "Horizontal" thus
    // gives DMDUP_HORIZONTAL, orientation switch 1 and index 2.
    CCVCommon::ISelectItemOptionByDMPubID(p, DMPUB_DUPLEX, -1, fLong ? 1 : 2);
  }
  // Copied after the branches, so that a booklet just ended by "None" is stored as 0.
  ui.sBooklet = (SHORT)pContext->m_iBookletSelection;
  if (ui.dwPDLType == CV_PDL_PCL3)
    pContext->ISetPageOrderItems(ui.sDuplex == DMDUP_VERTICAL || ui.sDuplex == DMDUP_HORIZONTAL ? 1 : 0);
  return TRUE;
}

void CCVPrintingShortcutsTab::VSyncOrientationItem(CVPAGEPARAMS* pParams) {
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  int i = 0;
  if (pContext == nullptr || !BFindItemIndex(u"Orientation", &i) || m_ppItems[i] == nullptr) return;
  CCVDocFeatureItem& item = *m_ppItems[i];
  const bool fPortrait = lstrcmpiW(PlainSelectedKeyword(item), u"Portrait") == 0;
  if (fPortrait == (pContext->m_UIState.sOrientation == DMORIENT_PORTRAIT)) return;
  // Reached only when the item and the UI state disagree. The flip relies on the two orientations
  // being options 0 and 1; no handler is called, so the settings are not written again.
  item.iSelected = item.iSelected == 0 ? 1 : 0;
  if (m_hDlg != nullptr && item.iControlId != 0) {
    HWND h = GetDlgItem(m_hDlg, item.iControlId);
    if (item.iSelected < item.cOptions && item.ppszDisplay != nullptr && item.ppszDisplay[item.iSelected] != nullptr) {
      // The entry is found by its text because options that are not offered may be absent from the
      // list, which shifts positions. CB_SETCURSEL sends no CBN_SELCHANGE, so this does not come
      // back as a user's change.
      const LRESULT at = SendMessageW(h, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)item.ppszDisplay[item.iSelected]);
      if (at != CB_ERR) SendMessageW(h, CB_SETCURSEL, (WPARAM)at, 0);
    }
    if (item.iHolderId != 0) InvalidateRect(GetDlgItem(m_hDlg, item.iHolderId), nullptr, TRUE);
  }
}

void CCVPrintingShortcutsTab::VInvalidatePaperPicture() {
  int i = 0;
  // A holder id of 0 means the paper size item has not been laid out, and there is no picture to
  // redraw.
  if (m_hDlg != nullptr && BFindItemIndex(u"PaperSize", &i) && m_ppItems[i] != nullptr && m_ppItems[i]->iHolderId != 0)
    InvalidateRect(GetDlgItem(m_hDlg, m_ppItems[i]->iHolderId), nullptr, TRUE);
}
