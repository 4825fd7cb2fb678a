// The simplified Printing Shortcuts page's summary handlers: a choice made
// in a summary control (or an item applied when a shortcut is picked) is
// carried into the driver's options, the UI state and the neighbouring
// pages, each feature by its own rules: source, orientation, paper type,
// colour space, paper size, print quality, borderless fit, scaling, copies
// and collation, grayscale; and the layout items, whose settings exclude
// one another (duplex and booklet, pages per sheet, poster, scale to paper).
#include <string>

#include "common/cvcommon.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/layout/effectstab.h"
#include "oemui/ui/pages/layout/finishingtab.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/pages/shortcuts/shortcutstabs.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/windows.h"

namespace cvxsumhandlers {
namespace {

// What a handler works with; Ok() is false when the page block lacks any of it.
struct Refs {
  // The three pointers are borrowed from the page block; a handler neither owns nor releases them.
  CCVUIContext* pCtx = nullptr;
  OEMCUIPPARAM* p = nullptr;
  CCVOemUI* pPlugin = nullptr;
  bool Ok() const { return pCtx != nullptr && p != nullptr && pPlugin != nullptr; }
};

// A null block gives a Refs with all pointers null, so the handlers need just the one Ok() test
// for a missing block and for an incomplete one.
Refs RefsOf(CVPAGEPARAMS* pParams) {
  Refs r;
  if (pParams == nullptr) return r;
  r.pCtx = CCVShortcutsPageBase::PContext(pParams);
  r.p = CCVShortcutsPageBase::PParam(pParams);
  r.pPlugin = CCVShortcutsPageBase::PPlugin(pParams);
  return r;
}

// A number read from a text; -1 when it is not all digits (an empty text
// is 0). Large numbers stop growing at 100000.
int DigitsValue(const WCHAR* psz) {
  // A null pointer leaves the loop at once and gives 0, just like an empty text.
  int v = 0;
  for (; psz != nullptr && *psz != 0; ++psz) {
    if (*psz < u'0' || *psz > u'9') return -1;
    // The last step starts below 100000, so the result is at most 99999 * 10 + 9 = 999999 and the
    // int cannot overflow. The text 1234567 gives 123456: further digits are still checked but no
    // longer added.
    if (v < 100000) v = v * 10 + (*psz - u'0');
  }
  return v;
}

// Gives the keyword at iSelected, or an empty string when the index, the array or the entry is
// missing, so callers can compare without a null test. The pointer leads into the item's own array
// and is valid as long as that array.
LPCWSTR SelectedKeyword(const CCVDocFeatureItem& item) {
  return item.iSelected >= 0 && item.iSelected < item.cOptions && item.ppszOptions != nullptr &&
                 item.ppszOptions[item.iSelected] != nullptr
             ? item.ppszOptions[item.iSelected]
             : u"";
}

}  // namespace
}  // namespace cvxsumhandlers

using namespace cvxsumhandlers;

// ---- the dispatcher

void CCVPrintingShortcutsSUITab::VOnControlChanged(CVPAGEPARAMS* pParams, int iItem) {
  Refs r = RefsOf(pParams);
  // Callers pass item 0 without looking whether the page has items; this range check is what makes
  // that work. The handlers called below mostly index m_ppItems without testing again.
  if (!r.Ok() || iItem < 0 || iItem >= m_cItems || m_ppItems[iItem] == nullptr) return;
  CCVUIContext& ctx = *r.pCtx;
  CCVDocFeatureItem& item = *m_ppItems[iItem];
  const std::u16string factory = cvxui::LoadText(*this, 5977, u"Factory Defaults");
  // For this page language on a printer that is not wide-format, a shortcut based on the factory
  // defaults clears the record of a margins change. VOnDuplexChanged may then set the margins
  // option through the rules again.
  if (ctx.m_UIState.dwPDLType == CV_PDL_PCL3 && !ctx.BIsWidebedPrinter() && lstrcmpW(m_szBaseName, factory.c_str()) == 0)
    ctx.m_fMinimizeMarginsChanged = FALSE;
  LPCWSTR k = item.szKeyword;
  // Keywords are compared without regard to case. Features whose keyword can vary are compared
  // with members such as m_szSourceKey instead of literals.
  auto is = [k](LPCWSTR pszKeyword) { return lstrcmpiW(k, pszKeyword) == 0; };
  const int id = item.iControlId;
  const bool fCustomized = ctx.m_UIState.dwShortcutModified != 0;
  switch (item.iKind) {
    case CV_ITEM_CHECKBOX:
      if (is(u"BorderlessAutoFit")) VOnBorderlessAutoFit(pParams, iItem, id);
      else if (is(u"Collate")) VOnCopiesChanged(u"Collate", pParams, id);
      return;
    case CV_ITEM_NUMBER:
      // FALSE, as nobody is typing here: a value out of range is also corrected in the field.
      if (is(u"Scaling")) VOnScalingChanged(pParams, FALSE);
      else if (is(u"Copies")) VOnCopiesChanged(u"Copies", pParams, id);
      return;
    case CV_ITEM_SLIDER:
      // Sliders named StandardPrintQuality or CVSlider get no action here; VOnQualitySlider does
      // their work.
      if (is(u"PrintQuality")) VOnPrintQualityChanged(pParams, iItem, id);
      return;
    case CV_ITEM_HIDDEN:
      // A hidden item has no control and stands for a value fixed by the shortcut. That needs
      // exactly one option; with none or several there is no single value to apply.
      if (item.cOptions != 1) return;
      if (is(m_szSourceKey)) VOnInputBinChanged(pParams, iItem, id);
      else if (is(u"MediaType")) VOnMediaTypeChanged(pParams, iItem, id);
      else if (is(u"CVInputColorSpace")) VOnColorSpaceChanged(pParams, iItem, id);
      else if (is(m_szPaperSizeKey)) {
        // Once the settings have left the shortcut, its fixed paper size is not applied again,
        // since it would overwrite the paper chosen meanwhile.
        if (!fCustomized) VOnPaperSizeChanged(pParams, iItem, id);
      } else if (is(u"PrintQuality")) VOnPrintQualityChanged(pParams, iItem, id);
      else if (is(m_szOrientationKey)) VOnOrientationChanged(pParams, iItem, id);
      else if (is(m_szGrayscaleKey)) VOnColorModeChanged(pParams, iItem, id);
      else if (is(u"Duplex")) VOnDuplexChanged(pParams, iItem, id);
      else if (is(u"PagesPerSheet")) VOnPagesPerSheetChanged(pParams, iItem, id);
      else if (is(u"PosterPrinting")) VOnPosterChanged(pParams, iItem, id);
      else if (is(u"BorderlessAutoFit")) VOnBorderlessAutoFit(pParams, iItem, id);
      else if (is(u"Collate")) VOnCopiesChanged(u"Collate", pParams, id);
      else if (is(u"Scaling")) VOnScalingChanged(pParams, FALSE);
      else if (is(u"Copies")) VOnCopiesChanged(u"Copies", pParams, id);
      return;
    case CV_ITEM_COMBO:
      if (is(m_szStaplingKey)) {
        BOOL fChanged = FALSE;
        int iHelp = 0;
        HWND hCombo = m_hDlg != nullptr && id != 0 ? GetDlgItem(m_hDlg, id) : nullptr;
        // Stapling has no handler of its own: the context binds the option straight to the combo
        // box, so without a control nothing happens.
        if (hCombo != nullptr) ctx.IBindOptionToControl(0, k, hCombo, &fChanged, kDocMode, 3, FALSE, 0, &iHelp);
      } else if (is(m_szSourceKey)) VOnInputBinChanged(pParams, iItem, id);
      else if (is(u"MediaType")) VOnMediaTypeChanged(pParams, iItem, id);
      else if (is(u"CVInputColorSpace")) VOnColorSpaceChanged(pParams, iItem, id);
      else if (is(m_szPaperSizeKey)) VApplyPaperSizeChoice(pParams, iItem, id);
      else if (is(u"PrintQuality") || is(u"PrintQualityGroup")) VOnPrintQualityChanged(pParams, iItem, id);
      else if (is(m_szOrientationKey)) VOnOrientationChanged(pParams, iItem, id);
      else if (is(m_szGrayscaleKey)) VOnColorModeChanged(pParams, iItem, id);
      else if (is(u"Duplex")) VOnDuplexChanged(pParams, iItem, id);
      else if (is(u"PagesPerSheet")) VOnPagesPerSheetChanged(pParams, iItem, id);
      else if (is(u"PosterPrinting")) VOnPosterChanged(pParams, iItem, id);
      else if (is(u"CVPosterPrintingOptionSUI")) VOnPosterOptionSUI(pParams, iItem, id);
      else if (is(u"CVScaleToPaper")) VOnScaleToPaper(pParams, iItem, id);
      else if (is(u"CVColorMgmt")) VOnColorManagement(pParams, iItem, id);
      else if (is(u"CVColorOptions")) VOnColorOptions(pParams, iItem, id);
      return;
    default:  // a push button opens its dialog from the page procedure
      return;
  }
}

// ---- source, orientation, paper type, colour space

BOOL CCVPrintingShortcutsSUITab::VOnInputBinChanged(CVPAGEPARAMS* pParams, int iItem, int iControlId) {
  Refs r = RefsOf(pParams);
  if (!r.Ok()) return TRUE;
  CCVDocFeatureItem& item = *m_ppItems[iItem];
  const std::u16string text = SChosenText(item);
  VCheckSourceLock(pParams);
  // The lock flag is read straight after VCheckSourceLock, so that the control shows the lock as
  // it stands for the present settings.
  VShowLockedControl(m_fSourceLock, iControlId);
  // Finds the chosen text in the printer's list of sources. A negative position means that it is
  // not there: the driver's source item then keeps its selection, though a tray id is still
  // recorded.
  const int iPosition = IGetOptionIndexByText(pParams, nullptr, DMPUB_DEFSOURCE, text.c_str());
  VRecordSource(pParams, (SHORT)IGetTrayId(pParams, iPosition));
  if (iPosition >= 0) CCVCommon::ISelectItemOptionByDMPubID(r.p, DMPUB_DEFSOURCE, -1, iPosition);
  // The option is read back after the selection, so the document setting receives what the driver
  // now holds, not the text that was asked for.
  const std::u16string now = r.pCtx->SCurrentOption(m_szSourceKey);
  if (!now.empty()) r.pPlugin->VApplyDocUISetting(m_szSourceKey, now.c_str(), 0);
  BSelectItemOptionByText(item.szKeyword, text.c_str(), pParams);
  return TRUE;
}

BOOL CCVPrintingShortcutsSUITab::VOnOrientationChanged(CVPAGEPARAMS* pParams, int iItem, int) {
  Refs r = RefsOf(pParams);
  if (!r.Ok()) return TRUE;
  CCVUIContext& ctx = *r.pCtx;
  CCVDocFeatureItem& item = *m_ppItems[iItem];
  // Must come before SelectedKeyword, which reads the iSelected that this call updates.
  BSelectItemOptionByText(item.szKeyword, SChosenText(item).c_str(), pParams);
  // Everything but the portrait keyword counts as landscape, an item without a usable selection
  // included.
  const bool fLandscape = lstrcmpiW(SelectedKeyword(item), m_szPortraitKey) != 0;
  PRIVATEDEVMODE& ui = ctx.m_UIState;
  ui.sOrientation = fLandscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  const int iIndex = fLandscape ? 1 : 0;
  CCVCommon::ISelectOptionIndex(r.p, u"CVOrientation", iIndex, kDocMode);
  OPTITEM* pOwn = nullptr;
  if (CCVCommon::IFindOEMItemByDMPubID(r.p, 103, &pOwn) == CV_OPT_OK && pOwn != nullptr) {
    pOwn->Sel = iIndex;
    pOwn->Flags |= OPTIF_CHANGED;
  }
  CCVCommon::ISelectItemOptionByDMPubID(r.p, DMPUB_ORIENTATION, -1, iIndex);
  // PostScript drivers name the feature CVOrientation, the others Orientation. The option is
  // passed on under the name that suits the page language.
  LPCWSTR pszFeature = ui.dwPDLType == CV_PDL_PS ? u"CVOrientation" : u"Orientation";
  const std::u16string now = ctx.SCurrentOption(pszFeature);
  // Not passed on while a custom shortcut or a reset is being handled; the driver items above are
  // set in all cases.
  if (!now.empty() && !m_fCustom && !m_fResetting) r.pPlugin->VApplyDocUISetting(pszFeature, now.c_str(), 0);
  int iStapling = 0;
  m_hwndStapling = nullptr;
  if (m_hDlg != nullptr && BFindItemIndex(m_szStaplingKey, &iStapling) && m_ppItems[iStapling] != nullptr)
    m_hwndStapling = GetDlgItem(m_hDlg, m_ppItems[iStapling]->iControlId);
  if (m_hwndStapling != nullptr) VRunStaplingMacro(m_hwndStapling, pParams);
  // Which edge the pages turn on depends on the orientation, so a two-sided setting is worked out
  // again from pages per sheet, orientation and booklet. Single-sided needs no such step.
  if (ui.sDuplex != DMDUP_SIMPLEX) {
    ui.sDuplex = (SHORT)CCVUIBase::IGetDuplexForBinding((int)ui.dwPagesPerSheet, ui.sOrientation,
                                                        (int)ui.dwNupOrientationSwitch, ctx.m_iBookletSelection != 0);
    if (ctx.BIsManualDuplexAvailable()) ctx.VUpdateDuplexSelection();
    else ctx.ISelectDuplexItem(ui.sDuplex);
  }
  // Ends the exemption that VOnReset switched on, so items handled after the orientation pass
  // their settings on again.
  m_fResetting = FALSE;
  return TRUE;
}

BOOL CCVPrintingShortcutsSUITab::VOnMediaTypeChanged(CVPAGEPARAMS* pParams, int iItem, int iControlId) {
  Refs r = RefsOf(pParams);
  if (!r.Ok()) return TRUE;
  CCVUIContext& ctx = *r.pCtx;
  CCVDocFeatureItem& item = *m_ppItems[iItem];
  const std::u16string text = SChosenText(item);
  VCheckMediaTypeLock(pParams);
  if (ctx.m_fMediaItemHidden && m_hDlg != nullptr && iControlId != 0) {
    HWND h = GetDlgItem(m_hDlg, iControlId);
    // The control is switched off when the paper type is locked, or when the shortcut marks the
    // item as disabled. The mark does not count for custom shortcuts.
    const bool fOff = m_fMediaTypeLock || (lstrcmpiW(item.szDisabled, u"True") == 0 && !m_fCustom);
    EnableWindow(h, fOff ? FALSE : TRUE);
    ShowWindow(h, SW_SHOW);
  }
  const int iPosition = IGetOptionIndexByText(pParams, nullptr, DMPUB_MEDIATYPE, text.c_str());
  // Recorded even when the text was not found: VRecordMediaType then takes the printer's first
  // paper type, while the driver item below keeps its selection.
  VRecordMediaType(pParams, iPosition);
  PRIVATEDEVMODE& ui = ctx.m_UIState;
  if (iPosition >= 0) CCVCommon::ISelectItemOptionByDMPubID(r.p, DMPUB_MEDIATYPE, -1, iPosition);
  BSelectItemOptionByText(u"MediaType", text.c_str(), pParams);
  if (ctx.BIsMediaTypeTreeviewPopup() && !text.empty()) {
    auto& names = ui.aszMediaHistory;
    int iFound = -1;
    // The history holds eight names with the latest in front. A name already in it changes places
    // with the front one: picking D from A B C D gives D B C A. A new name pushes the others down
    // and the eighth drops out.
    for (int i = 0; i < 8 && iFound < 0; ++i)
      if (lstrcmpW(names[i], text.c_str()) == 0) iFound = i;
    if (iFound > 0) {
      lstrcpynW(names[iFound], names[0], 128);
    } else if (iFound < 0) {
      // Runs from the end towards the front, because copying in the other direction would fill all
      // the slots with the first name.
      for (int i = 7; i > 0; --i) lstrcpynW(names[i], names[i - 1], 128);
    }
    lstrcpynW(names[0], text.c_str(), 128);
  }
  int iConflict = 0;
  // Checked after the driver item and the summary item have the new paper type. The result is not
  // used here.
  r.pPlugin->BCheckFeatureConstraint(u"MediaType", m_hDlg, &iConflict);
  if (CCVPaperQualityTab* pPq = r.pPlugin->m_pPaperQualityTab) pPq->VSetPrintingResolutionText(&pPq->m_Params);
  // the quality slider follows the paper type's group
  for (int i = 0; i < m_cItems; ++i) {
    const CCVDocFeatureItem* pSlider = m_ppItems[i];
    if (pSlider == nullptr || pSlider->iKind != CV_ITEM_SLIDER || pSlider->iControlId == 0) continue;
    // This runs before the count and the default position are read from the rules below, so that
    // they are those of the new paper type.
    VRunSliderPosMacro(pParams);
    if (ctx.BHasCurrentOption(u"CVSlider") && m_hDlg != nullptr) {
      HWND hSlider = GetDlgItem(m_hDlg, pSlider->iControlId);
      const int count = r.pPlugin->m_XmlRules.m_iSliderCount;
      const int pos = r.pPlugin->m_XmlRules.m_iSliderDefaultPos;
      SendMessageW(hSlider, WM_SETFONT, SendMessageW(m_hDlg, WM_GETFONT, 0, 0), FALSE);
      // Positions run from 0, so a count of 5 gives the range 0 to 4. Without a usable count the
      // range is 0 to 1, which keeps the slider movable.
      SendMessageW(hSlider, TBM_SETRANGE, TRUE, MAKELPARAM(0, count > 0 ? count - 1 : 1));
      SendMessageW(hSlider, TBM_SETPOS, TRUE, pos);
      // The option takes the same position as the control before VRunSliderMacro runs, so that
      // slider, option and macro do not disagree.
      CCVCommon::ISelectOptionIndex(r.p, u"CVSlider", pos, kDocMode);
      VRunSliderMacro(pParams);
    }
    // Just the first slider that has a control is set.
    break;
  }
  return TRUE;
}

BOOL CCVPrintingShortcutsSUITab::VOnColorSpaceChanged(CVPAGEPARAMS* pParams, int iItem, int) {
  Refs r = RefsOf(pParams);
  if (!r.Ok()) return TRUE;
  CCVDocFeatureItem& item = *m_ppItems[iItem];
  const std::u16string text = SChosenText(item);
  // The position is looked up by the displayed text. If the driver does not list it, the summary
  // item still takes the choice but the driver's option is left alone.
  const int iPosition = IGetOptionIndexByText(pParams, u"CVInputColorSpace", 0, text.c_str());
  BSelectItemOptionByText(item.szKeyword, text.c_str(), pParams);
  if (iPosition >= 0) CCVCommon::ISelectOptionIndex(r.p, u"CVInputColorSpace", iPosition, kDocMode);
  return TRUE;
}

// ---- paper size and print quality

BOOL CCVPrintingShortcutsSUITab::VOnPaperSizeChanged(CVPAGEPARAMS* pParams, int iItem, int) {
  // Selects the paper by its displayed name and then brings the fit size, the preview, the source
  // list and the stapling into line with it. FALSE means that the paper was not selected; TRUE
  // that the whole chain has run.
  Refs r = RefsOf(pParams);
  if (!r.Ok() || iItem < 0 || iItem >= m_cItems || m_ppItems[iItem] == nullptr) return FALSE;
  CCVUIContext& ctx = *r.pCtx;
  CCVDocFeatureItem& item = *m_ppItems[iItem];
  const std::u16string text = SChosenText(item);
  OPTITEM* pForm = nullptr;
  if (CCVCommon::IFindOptItemByDMPubID(r.p, DMPUB_FORMNAME, -1, &pForm) != CV_OPT_OK || pForm == nullptr) return FALSE;
  if (CCVCommon::ISelectOptionByDisplayName(r.p, pForm, text.c_str(), kDocMode) != CV_OPT_OK) {
    // a paper the printer no longer has: the controls show the settings as they are
    VShowCurrentSettings(pParams);
    return FALSE;
  }
  BSelectItemOptionByText(item.szKeyword, text.c_str(), pParams);
  const std::u16string now = ctx.SCurrentOption(m_szPaperSizeKey);
  // As with the orientation, custom shortcuts and resets do not pass the paper on. pForm->Sel is
  // read after the selection above, so it is the index of the new paper.
  if (!now.empty() && !m_fCustom && !m_fResetting) r.pPlugin->VApplyDocUISetting(m_szPaperSizeKey, now.c_str(), pForm->Sel);
  VInvalidatePreview(true);
  PRIVATEDEVMODE& ui = ctx.m_UIState;
  // While the page is not fitted to another paper, the fit size has to follow the sheet. With
  // fitting on it is the user's target paper and must stay.
  if (ui.dwFitToOtherSize == 0) {
    // For a borderless paper the id comes from the document paper's name, not from the public
    // DEVMODE. Without a paper quality page or a name LETTER is looked up instead, and if that
    // fails the old fit size stays.
    if (ctx.BIsBorderlessPaperSelected()) {
      CCVPaperQualityTab* pPq = r.pPlugin->m_pPaperQualityTab;
      WCHAR szName[256] = {};
      const bool fName = pPq != nullptr && pPq->BGetDocumentPaperSizeName(&pPq->m_Params, szName) && szName[0] != 0;
      DWORD dwId = 0;
      if (ctx.BLookupPaperSizeId(fName ? szName : u"LETTER", &dwId)) ui.sFitPaperSize = (SHORT)dwId;
    } else if (ui.dwPDLType == CV_PDL_PS && m_pPublicDM != nullptr) {
      ui.sFitPaperSize = m_pPublicDM->dmPaperSize;
    } else if (m_pPublicDM != nullptr) {
      ui.sFitPaperSize = m_pPublicDM->dmPaperSize;
    }
  }
  int iSource = 0;
  // The sources on offer are filled in again after the paper has changed, and the source item is
  // then run through the dispatcher so that the driver gets a source matching the refilled list.
  if (BFindItemIndex(m_szSourceKey, &iSource) && m_ppItems[iSource] != nullptr) {
    CCVDocFeatureItem& source = *m_ppItems[iSource];
    if (source.iControlId != 0)
      VFillSourceCombo(pParams, source.szKeyword, source.ppszOptions, source.ppszDisplay, source.ppdwFlags,
                       source.iSelected, source.cOptions, source.iControlId);
    int iStapling = 0;
    m_hwndStapling = nullptr;
    if (m_hDlg != nullptr && BFindItemIndex(m_szStaplingKey, &iStapling) && m_ppItems[iStapling] != nullptr)
      m_hwndStapling = GetDlgItem(m_hDlg, m_ppItems[iStapling]->iControlId);
    if (m_hwndStapling != nullptr) VRunStaplingMacro(m_hwndStapling, pParams);
    // On a wide-format printer a source item without a control is left out; in the other cases it
    // is handled even when hidden.
    if (source.iControlId != 0 || !ctx.BIsWidebedPrinter()) VOnControlChanged(pParams, iSource);
  }
  return TRUE;
}

// Takes the choice along two routes: as a print quality group, whose macros set further options,
// and as an option of the item's own feature. Either may fail without stopping the other.
BOOL CCVPrintingShortcutsSUITab::VOnPrintQualityChanged(CVPAGEPARAMS* pParams, int iItem, int) {
  Refs r = RefsOf(pParams);
  if (!r.Ok()) return TRUE;
  CCVUIContext& ctx = *r.pCtx;
  CCVDocFeatureItem& item = *m_ppItems[iItem];
  const std::u16string text = SChosenText(item);
  OPTITEM* pGroup = nullptr;
  // The conditions run in order: the driver must have the group feature, it must accept the text
  // as one of its names, and the rules must be loaded. If one fails, the group and its recorded
  // index stay as they were.
  if (CCVCommon::IFindFeatureOptItem(r.p, u"PrintQualityGroup", &pGroup) == CV_OPT_OK && pGroup != nullptr &&
      CCVCommon::ISelectOptionByDisplayName(r.p, pGroup, text.c_str(), kDocMode) == CV_OPT_OK &&
      r.pPlugin->m_XmlRules.BIsLoaded()) {
    const std::u16string group = ctx.SCurrentOption(u"PrintQualityGroup");
    if (!group.empty()) {
      // These two groups exclude CVPicMend, so it is switched off before the group's macros run.
      // The same two groups grey out the photo button at the end of this method.
      if (cvxui::SameText(group, u"PQGroup_3") || cvxui::SameText(group, u"PQGroup_4"))
        CCVCommon::ISelectOptionIndex(r.p, u"CVPicMend", 0, kDocMode);
      r.pPlugin->m_XmlRules.BRunFeatureMacros(u"PrintQualityGroup", group.c_str(), r.p);
      // The warning is tied to the displayed text, so the text is compared with the same loaded
      // string and not with a fixed English one.
      if (cvxui::SameText(text, cvxui::LoadText(*this, 3424, u"Maximum dpi").c_str()))
        r.pPlugin->m_XmlRules.BCallMacro(u"macro_pop_up_4800_1200_warning", nullptr, r.p);
    }
    ctx.m_UIState.sPrintQualityGroup = (SHORT)IGetOptionIndexByText(pParams, u"PrintQualityGroup", 0, text.c_str());
  }
  // the item's own feature takes the choice too (the shortcut's quality
  // item names the options of "PrintQuality")
  LPWSTR pszKeyword = nullptr;
  if (IGetOptionKeywordByDisplayName(r.p, item.szKeyword, text.c_str(), &pszKeyword) == CV_OPT_OK && pszKeyword != nullptr)
    CCVCommon::ISelectOptionByKeyword(r.p, item.szKeyword, pszKeyword, kDocMode);
  // The keyword is a LocalAlloc string owned by this method, so it is released whether or not it
  // was used.
  if (pszKeyword != nullptr) LocalFree(pszKeyword);
  // Updates the item named PrintQuality even when the choice came from a PrintQualityGroup item.
  BSelectItemOptionByText(u"PrintQuality", text.c_str(), pParams);
  int iPhoto = 0;
  if (m_hDlg != nullptr && BFindItemIndex(u"DigitalPhotography", &iPhoto) && m_ppItems[iPhoto] != nullptr &&
      m_ppItems[iPhoto]->iControlId != 0) {
    // Read again here, as the selection and the macros above may have changed the group.
    const std::u16string group = ctx.SCurrentOption(u"PrintQualityGroup");
    EnableWindow(GetDlgItem(m_hDlg, m_ppItems[iPhoto]->iControlId),
                 cvxui::SameText(group, u"PQGroup_3") || cvxui::SameText(group, u"PQGroup_4") ? FALSE : TRUE);
  }
  return TRUE;
}

// ---- check boxes and numbers

BOOL CCVShortcutsPageBase::VOnBorderlessAutoFit(CVPAGEPARAMS* pParams, int iItem, int iControlId) {
  Refs r = RefsOf(pParams);
  if (!r.Ok()) return TRUE;
  CCVDocFeatureItem& item = *m_ppItems[iItem];
  HWND hBox = m_hDlg != nullptr && iControlId != 0 ? GetDlgItem(m_hDlg, iControlId) : nullptr;
  // The box is read just when the dialog is ready and the item has a visible control. Otherwise
  // iSelected already holds the shortcut's value, and reading a box that is not filled yet would
  // overwrite it.
  if (m_fDialogReady && hBox != nullptr && item.iKind != CV_ITEM_HIDDEN) {
    const bool fOn = SendMessageW(hBox, BM_GETCHECK, 0, 0) == BST_CHECKED;
    for (int j = 0; j < item.cOptions; ++j)
      if (item.ppszOptions[j] != nullptr && lstrcmpiW(item.ppszOptions[j], fOn ? u"Enabled" : u"Disabled") == 0)
        item.iSelected = j;
  }
  // Both routes meet here: the driver's value comes from the item's keyword, 1 for Enabled and 0
  // for anything else, a missing keyword included.
  const int v = lstrcmpiW(SelectedKeyword(item), u"Enabled") == 0 ? 1 : 0;
  CCVCommon::ISelectOptionIndex(r.p, u"CVBorderLessAutoFit", v, kDocMode);
  return TRUE;
}

// Reads the percentage from the field or from a hidden item, keeps it within 25 to 400 and stores
// it in the state. fTyping says that the user is still in the field, in which case a number out of
// range is corrected in the state but not on the screen.
void CCVShortcutsPageBase::VOnScalingChanged(CVPAGEPARAMS* pParams, BOOL fTyping) {
  Refs r = RefsOf(pParams);
  if (!r.Ok()) return;
  CCVUIContext& ctx = *r.pCtx;
  int iItem = 0;
  // a page without a Scaling item leaves the scaling alone
  const bool fItem = BFindItemIndex(u"Scaling", &iItem) && m_ppItems[iItem] != nullptr;
  if (!fItem) return;
  int v = 0;
  if (m_fDialogReady && m_hDlg != nullptr && m_hwndScaling != nullptr && m_ppItems[iItem]->iKind != CV_ITEM_HIDDEN) {
    WCHAR sz[256] = {};
    GetWindowTextW(m_hwndScaling, sz, 256);
    v = DigitsValue(sz);
    if (v < 0) {  // not a number: 100, the caret after it
      v = 100;
      SetWindowTextW(m_hwndScaling, u"100");
      SendMessageW(m_hwndScaling, EM_SETSEL, 3, 3);
    }
    // The number as typed is kept so that a correction can be noticed. Typing 450 stores 400 and
    // leaves 450 in the field; when the focus leaves, the field is set to 400. An emptied field
    // counts as 0 and stores 25.
    const int typed = v;
    if (v > 400) v = 400;
    if (v < 25) v = 25;
    if (v != typed && !fTyping) SetDlgItemInt(m_hDlg, IDC_TXT_FC_SCALING, (UINT)v, FALSE);
  } else {
    const CCVDocFeatureItem& item = *m_ppItems[iItem];
    // A hidden item carries its percentage as the text of its first option. Here a value out of
    // range becomes 100 instead of the nearest limit, so 450 gives 100 and not 400.
    v = item.cOptions > 0 && item.ppszOptions[0] != nullptr ? DigitsValue(item.ppszOptions[0]) : 0;
    if (v < 25 || v > 400) v = 100;
  }
  PRIVATEDEVMODE& ui = ctx.m_UIState;
  ui.sScaling = (SHORT)v;
  // The poster scale on the effects page depends on the scaling, so it is updated once the state
  // has the new value.
  if (CCVEffectsTab* pEffects = r.pPlugin->m_pEffectsPage) CCVEffectsTab::VUpdatePosterScale(pEffects, &pEffects->m_Params);
  if (ui.dwFitToOtherSize == 0 && m_pPublicDM != nullptr) ui.sFitPaperSize = m_pPublicDM->dmPaperSize;
}

// Serves both Copies and Collate. The number of copies is the item's selection itself, while
// collation is the check flag of the item found; both then go to the driver by the same update
// call.
void CCVShortcutsPageBase::VOnCopiesChanged(LPCWSTR pszFeature, CVPAGEPARAMS* pParams, int iControlId) {
  Refs r = RefsOf(pParams);
  if (!r.Ok() || m_cItems == 0 || pszFeature == nullptr) return;
  OPTITEM* pCopies = nullptr;
  if (!BFindItemOptItem(pszFeature, &pCopies, pParams) || pCopies == nullptr) return;
  // The old selection has to be kept before it is overwritten, because the update call at the end
  // takes it as an argument. For Collate it equals the present one, since just the flag changes.
  const LONG lPrevious = pCopies->Sel;
  int iItem = 0;
  // a page without the item leaves the copies alone
  const bool fItem = BFindItemIndex(pszFeature, &iItem) && m_ppItems[iItem] != nullptr;
  if (!fItem) return;
  // Controls are read just when the dialog is ready and the item is visible; in other cases the
  // shortcut's stored value counts.
  const bool fLive = m_fDialogReady && m_hDlg != nullptr && m_ppItems[iItem]->iKind != CV_ITEM_HIDDEN;
  if (lstrcmpiW(pszFeature, u"Copies") == 0) {
    int v = 0;
    if (fLive && m_hwndCopies != nullptr) {
      WCHAR sz[256] = {};
      GetWindowTextW(m_hwndCopies, sz, 256);
      v = DigitsValue(sz);
      if (v < 0) {  // not a number: one copy, the caret after it
        v = 1;
        SetWindowTextW(m_hwndCopies, u"1");
        SendMessageW(m_hwndCopies, EM_SETSEL, 3, 3);
      }
      // Numbers out of range become 1, not the nearest limit: 12000 copies turn into 1, not 9999.
      // An emptied field reads as 0 and is set to 1 too, even while the user is typing.
      if (v < 1 || v > 9999) {
        v = 1;
        SetDlgItemInt(m_hDlg, IDC_TXT_FC_COPIES, 1, FALSE);
      }
    } else {
      const CCVDocFeatureItem& item = *m_ppItems[iItem];
      // A hidden item holds the number as the text of its first option; without an option it means
      // one copy.
      v = item.cOptions > 0 && item.ppszOptions[0] != nullptr ? DigitsValue(item.ppszOptions[0]) : 1;
      if (v < 1 || v > 9999) v = 1;
    }
    pCopies->Sel = v;
  } else {
    bool fOn = false;
    HWND hBox = fLive && iControlId != 0 ? GetDlgItem(m_hDlg, iControlId) : nullptr;
    if (hBox != nullptr) {
      // The box decides, and the item's selection is moved to the matching option so that later
      // readers of iSelected see the same state. Without a box the selection itself decides.
      fOn = SendMessageW(hBox, BM_GETCHECK, 0, 0) == BST_CHECKED;
      CCVDocFeatureItem& item = *m_ppItems[iItem];
      for (int j = 0; j < item.cOptions; ++j)
        if (item.ppszOptions[j] != nullptr && lstrcmpiW(item.ppszOptions[j], fOn ? u"Enabled" : u"Disabled") == 0)
          item.iSelected = j;
    } else {
      fOn = lstrcmpiW(SelectedKeyword(*m_ppItems[iItem]), u"Enabled") == 0;
    }
    // Collation is kept in the item's extended check box flag, not in Sel. The other flag bits
    // have to be preserved, hence the mask.
    if (fOn) pCopies->Flags |= OPTIF_ECB_CHECKED;
    else pCopies->Flags &= ~(DWORD)OPTIF_ECB_CHECKED;
  }
  // The change is flagged before the update call, which works from the item as it stands here.
  pCopies->Flags |= OPTIF_CHANGED;
  CCVCommon::LUpdateUISetting(r.p, pCopies, (DWORD)lPrevious, OEMCUIP_DOCPROP);
}

// ---- grayscale and sepia

BOOL CCVPrintingShortcutsSUITab::VOnColorModeChanged(CVPAGEPARAMS* pParams, int iItem, int iControlId) {
  Refs r = RefsOf(pParams);
  if (!r.Ok()) return TRUE;
  CCVDocFeatureItem& item = *m_ppItems[iItem];
  const std::u16string text = SChosenText(item);
  VCheckColorLock(pParams);
  VShowLockedControl(m_fColorLock, iControlId);
  // Brings iSelected up to date first, as the sepia test below reads the item's keyword through
  // it.
  BSelectItemOptionByText(m_szGrayscaleKey, text.c_str(), pParams);
  PRIVATEDEVMODE& ui = r.pCtx->m_UIState;
  if (lstrcmpiW(SelectedKeyword(item), u"CVPrintInSepia") != 0) {
    ui.dwColorWord196 = 0;
    // A first answer from the displayed text alone, for the case that the driver knows no keyword
    // for it. When it does, the keyword decides below: FALSE means colour, anything else gray.
    const bool fColor = cvxui::SameText(text, u"FALSE") || cvxui::SameText(text, u"color") || cvxui::SameText(text, u"OFF");
    ui.dwPrintAsGray = fColor ? 0 : 1;
    LPWSTR pszKeyword = nullptr;
    if (IGetOptionKeywordByDisplayName(r.p, m_szGrayscaleKey, text.c_str(), &pszKeyword) == CV_OPT_OK &&
        pszKeyword != nullptr) {
      CCVCommon::ISelectOptionByKeyword(r.p, m_szGrayscaleKey, pszKeyword, kDocMode);
      // a grayscale option that says so decides the colour
      ui.dwPrintAsGray = lstrcmpiW(pszKeyword, u"FALSE") == 0 ? 0 : 1;
    }
    if (pszKeyword != nullptr) LocalFree(pszKeyword);
    CCVCommon::ISelectOptionIndex(r.p, u"CVPrintInSepia", 0, kDocMode);
  } else {
    // Sepia and grayscale exclude each other, so each branch sets its own option and clears the
    // other's.
    ui.dwColorWord196 = 1;
    ui.dwPrintAsGray = 0;
    CCVCommon::ISelectOptionIndex(r.p, u"CVPrintInSepia", 1, kDocMode);
    CCVCommon::ISelectOptionIndex(r.p, m_szGrayscaleKey, 0, kDocMode);
  }
  // Runs after both branches, since it derives the driver's colour items from dwPrintAsGray. Sepia
  // has set that to 0 and is therefore printed with colour on.
  VSelectColorFromGrayscale(pParams);
  return TRUE;
}

void CCVShortcutsPageBase::VSelectColorFromGrayscale(CVPAGEPARAMS* pParams) {
  Refs r = RefsOf(pParams);
  if (!r.Ok()) return;
  // Colour is the opposite of gray, and CVColorasGray the opposite of colour. With dwPrintAsGray 1
  // the two colour items get 0 and CVColorasGray gets 1; with 0 it is the other way round.
  const int iColor = r.pCtx->m_UIState.dwPrintAsGray == 0 ? 1 : 0;
  CCVCommon::ISelectItemOptionByDMPubID(r.p, DMPUB_COLOR, -1, iColor);
  CCVCommon::ISelectOptionIndex(r.p, u"ColorMode", iColor, kDocMode);
  CCVCommon::ISelectOptionIndex(r.p, u"CVColorasGray", 1 - iColor, kDocMode);
}

void CCVShortcutsPageBase::VRecordSource(CVPAGEPARAMS* pParams, SHORT sBinId) {
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  if (pContext == nullptr) return;
  PRIVATEDEVMODE& ui = pContext->m_UIState;
  ui.sPaperSource = sBinId;
  // The first page follows the general source unless it has settings of its own; a separate first
  // page keeps its tray.
  if (ui.dwDifferentFirstPage == 0) ui.sFirstPageSource = ui.sCombinedSource = sBinId;
}

void CCVShortcutsPageBase::VRecordMediaType(CVPAGEPARAMS* pParams, int iPosition) {
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  if (pContext == nullptr) return;
  // the media-type id of that position of the printer's list (its first
  // without the sheet's item)
  const CVSHEETINFO* pInfo = PPapers(pParams);
  DWORD dwId = 0;
  // A position outside the list falls back to entry 0: position 9 of 6 types takes the first.
  // Testing for a negative value comes before the cast to DWORD, which would turn -1 into a huge
  // number. Without a list the id is 0.
  if (pInfo != nullptr && pInfo->pdwMediaTypeIds != nullptr && pInfo->cMediaTypes > 0)
    dwId = pInfo->pdwMediaTypeIds[iPosition >= 0 && (DWORD)iPosition < pInfo->cMediaTypes ? iPosition : 0];
  PRIVATEDEVMODE& ui = pContext->m_UIState;
  ui.sMediaType = (SHORT)dwId;
  // The same rule as for the source: a first page with its own settings keeps its paper type.
  if (ui.dwDifferentFirstPage == 0) ui.sFirstPageMediaType = ui.sCombinedMediaType = (SHORT)dwId;
}

// ---- the orientation item after the page picture turned

void CCVPrintingShortcutsSUITab::VSyncOrientationItem(CVPAGEPARAMS* pParams) {
  // Called after the page picture was turned, when the state is right and the item may lag behind.
  // It changes the item, the override and the combo box, but no driver option.
  Refs r = RefsOf(pParams);
  if (!r.Ok()) return;
  CCVUIContext& ctx = *r.pCtx;
  int iItem = 0;
  if (!BFindItemIndex(m_szOrientationKey, &iItem) || m_ppItems[iItem] == nullptr) return;
  CCVDocFeatureItem& item = *m_ppItems[iItem];
  const bool fPortrait = lstrcmpiW(SelectedKeyword(item), m_szPortraitKey) == 0;
  const SHORT sNow = ctx.m_UIState.sOrientation;
  int iNew = -1;
  // If item and state disagree, the selection flips between 0 and 1: an item at 0 showing portrait
  // goes to 1 for a landscape state. If both are portrait it is set to 0; if both are landscape
  // iNew stays -1 and nothing changes.
  if ((!fPortrait && sNow == DMORIENT_PORTRAIT) || (fPortrait && sNow == DMORIENT_LANDSCAPE))
    iNew = item.iSelected == 0 ? 1 : 0;
  else if (fPortrait && sNow == DMORIENT_PORTRAIT)
    iNew = 0;
  // A hidden orientation item is a fixed value of the shortcut and is not rewritten.
  if (iNew >= 0 && iNew < item.cOptions && item.iKind == CV_ITEM_COMBO) {
    item.iSelected = iNew;
    VSetOverrideValue(item.szKeyword, iNew);
    if (m_hDlg != nullptr && item.iControlId != 0 && item.ppszDisplay != nullptr && item.ppszDisplay[iNew] != nullptr) {
      HWND hCombo = GetDlgItem(m_hDlg, item.iControlId);
      // The row is searched by its text because the combo box may not list the options in the
      // item's order. The option index is just the fallback when the text is not found.
      const LRESULT i = SendMessageW(hCombo, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)item.ppszDisplay[iNew]);
      SendMessageW(hCombo, CB_SETCURSEL, (WPARAM)(i == CB_ERR ? iNew : i), 0);
    }
  }
  int iDuplex = 0;
  // True when the Duplex item offers one of the two booklet bindings. If it does not while a
  // booklet is set, its combo box is filled again so that it can show the present state.
  const bool fBinding = BFindItemIndex(u"Duplex", &iDuplex) && m_ppItems[iDuplex] != nullptr &&
                        [&] {
                          const CCVDocFeatureItem& d = *m_ppItems[iDuplex];
                          for (int j = 0; j < d.cOptions; ++j)
                            if (d.ppszOptions[j] != nullptr && (lstrcmpiW(d.ppszOptions[j], u"LeftEdgeBinding") == 0 ||
                                                                lstrcmpiW(d.ppszOptions[j], u"RightEdgeBinding") == 0))
                              return true;
                          return false;
                        }();
  if (!fBinding && ctx.m_iBookletSelection != 0) VFillDuplexCombo(pParams);
}

BOOL CCVPrintingShortcutsSUITab::BHasPaperSizeItem(CVPAGEPARAMS*) {
  int i = 0;
  return BFindItemIndex(m_szPaperSizeKey, &i);
}

// ---- the layout items

BOOL CCVPrintingShortcutsSUITab::VOnDuplexChanged(CVPAGEPARAMS* pParams, int iItem, int iControlId) {
  Refs r = RefsOf(pParams);
  if (!r.Ok()) return TRUE;
  CCVUIContext& ctx = *r.pCtx;
  CCVDocFeatureItem& item = *m_ppItems[iItem];
  const std::u16string text = SChosenText(item);
  VCheckDuplexLock(pParams);
  VShowLockedControl(m_fDuplexLock, iControlId);
  std::u16string driverKeyword;
  LPWSTR pszKeyword = nullptr;
  if (IGetOptionKeywordByDisplayName(r.p, u"Duplex", text.c_str(), &pszKeyword) == CV_OPT_OK && pszKeyword != nullptr)
    driverKeyword = pszKeyword;
  if (pszKeyword != nullptr) LocalFree(pszKeyword);
  // Updates iSelected of the Duplex item, so the item's own keyword has to be read after this
  // call.
  BSelectItemOptionByText(u"Duplex", text.c_str(), pParams);
  LPCWSTR pszOption = SelectedKeyword(item);
  // the driver's keyword decides; without one (a choice the driver names
  // otherwise) the item's own
  const std::u16string keyword = driverKeyword.empty() ? std::u16string(pszOption) : driverKeyword;
  PRIVATEDEVMODE& ui = ctx.m_UIState;
  const CVSHEETINFO* pInfo = PPapers(pParams);
  // Leaving the booklet goes back to one page per sheet. Fitting to another size is given up as
  // well, unless the paper is larger than the range, where the fit is still needed.
  auto clearBooklet = [&] {
    ctx.m_iBookletSelection = 0;
    ui.dwPagesPerSheet = 1;
    if (!ctx.BIsPaperLargerThanRange(pInfo)) {
      ui.dwFitToOtherSize = 0;
      ui.dwScalePage = 0;
    }
  };
  // The two edge keywords set the binding and the driver's item: long edge gives option 1, short
  // edge option 2. This test stands apart from the chain below, which looks at the item's own
  // keyword and can replace the binding set here.
  if (lstrcmpiW(keyword.c_str(), m_szDuplexLongKey) == 0) {
    ui.sDuplex = DMDUP_VERTICAL;
    ui.dwNupOrientationSwitch = 0;
    CCVCommon::ISelectItemOptionByDMPubID(r.p, DMPUB_DUPLEX, -1, 1);
  } else if (lstrcmpiW(keyword.c_str(), m_szDuplexShortKey) == 0) {
    ui.sDuplex = DMDUP_HORIZONTAL;
    ui.dwNupOrientationSwitch = 1;
    CCVCommon::ISelectItemOptionByDMPubID(r.p, DMPUB_DUPLEX, -1, 2);
  }
  // None also ends a booklet. Here the fitting is dropped only when scaling from large paper is
  // installed and the paper lies within the range.
  if (lstrcmpiW(keyword.c_str(), u"None") == 0) {
    ui.sDuplex = DMDUP_SIMPLEX;
    if (ctx.m_iBookletSelection != 0) {
      ctx.m_iBookletSelection = 0;
      ui.dwPagesPerSheet = 1;
      if (ctx.BIsScaleFromLargePaperInstalled() && !ctx.BIsPaperLargerThanRange(pInfo)) {
        ui.dwFitToOtherSize = 0;
        ui.dwScalePage = 0;
      }
    }
    // Applies while the user has not changed the margins. If the option differs from its cached
    // selection, the rules are asked for the right one and an empty answer leaves it alone.
    if (!ctx.m_fMinimizeMarginsChanged && ctx.PFindItem(u"CVMinimizeMargins") != nullptr &&
        ctx.PFindItem(u"CVMinimizeMargins")->Sel != ctx.ICachedSelection(u"CVMinimizeMargins")) {
      WCHAR szOption[256] = {};
      ctx.VGetOptionViaRules(r.pPlugin, u"CVMinimizeMargins", szOption);
      if (szOption[0] != 0) CCVCommon::ISelectOptionByKeyword(r.p, u"CVMinimizeMargins", szOption, kDocMode);
    }
    ctx.ISelectDuplexItem(DMDUP_SIMPLEX);
    if (m_fUserChange) CCVCommon::ISelectOptionIndex(r.p, u"CVUseAutoDuplexUnit", 0, kDocMode);
    ctx.VUpdateDuplexSelection();
  } else if (lstrcmpiW(pszOption, u"Automatically") == 0) {
    // The binding edge is worked out from pages per sheet, orientation and booklet. Unlike
    // Manually, this choice hands the result to the driver and switches the duplex unit on.
    ui.sDuplex = (SHORT)CCVUIBase::IGetDuplexForBinding((int)ui.dwPagesPerSheet, ui.sOrientation,
                                                        (int)ui.dwNupOrientationSwitch, ctx.m_iBookletSelection != 0);
    ctx.ISelectDuplexItem(ui.sDuplex);
    CCVCommon::ISelectOptionIndex(r.p, u"CVUseAutoDuplexUnit", 1, kDocMode);
    CCVCommon::ISelectOptionIndex(r.p, u"CVAutoDuplexScaling", 1, kDocMode);
    ui.dwResizeWord1844 = 0;
    ctx.VUpdateDuplexSelection();
    ctx.VResolveCustomSizeDuplex();
  } else if (lstrcmpiW(pszOption, u"Manually") == 0) {
    if (ctx.m_iBookletSelection != 0) clearBooklet();
    ui.sDuplex = (SHORT)CCVUIBase::IGetDuplexForBinding((int)ui.dwPagesPerSheet, ui.sOrientation,
                                                        (int)ui.dwNupOrientationSwitch, ctx.m_iBookletSelection != 0);
    // The driver is told single-sided because the user turns the sheets. sDuplex in the state
    // still holds the binding, so the page can treat the job as two-sided.
    ctx.ISelectDuplexItem(DMDUP_SIMPLEX);
    CCVCommon::ISelectOptionIndex(r.p, u"CVUseAutoDuplexUnit", 0, kDocMode);
    CCVCommon::ISelectOptionIndex(r.p, u"CVAutoDuplexScaling", 1, kDocMode);
    ui.dwResizeWord1844 = 0;
    ctx.VUpdateDuplexSelection();
  } else if (lstrcmpiW(pszOption, u"LeftEdgeBinding") == 0 || lstrcmpiW(pszOption, u"RightEdgeBinding") == 0) {
    // The booklet number tells the binding: 1 for the left edge, 2 for the right. A booklet puts
    // two pages on each side, prints at 100 percent and turns on the short edge.
    ctx.m_iBookletSelection = lstrcmpiW(pszOption, u"LeftEdgeBinding") == 0 ? 1 : 2;
    ui.dwPagesPerSheet = 2;
    if (ui.dwFitToOtherSize != 0) ui.dwScalePage = 1;
    ui.sScaling = 100;
    ui.dwResizeWord1828 = ui.dwResizeWord1832 = 0;
    ui.dwNupOrientationSwitch = ui.sOrientation == DMORIENT_PORTRAIT ? 0 : 1;
    ui.sDuplex = DMDUP_HORIZONTAL;
    // Called after the booklet's fields are complete, since it brings the pages per sheet into
    // line with them.
    ctx.VSyncNupWithBooklet(pInfo);
    CCVCommon::ISelectOptionIndex(r.p, u"CVUseAutoDuplexUnit", 1, kDocMode);
  }
  if (ctx.m_fAlignMarginsForMD && ui.dwManualDuplex == 1) {
    CCVCommon::ISelectOptionIndex(r.p, u"CVAutoDuplexScaling", 1, kDocMode);
    ui.dwResizeWord1844 = 0;
  }
  // The state mirrors the context's booklet number. Copying it once at the end covers all the
  // branches, those that cleared it included.
  ui.sBooklet = (SHORT)ctx.m_iBookletSelection;
  if (ui.dwPDLType == CV_PDL_PCL3)
    ctx.ISetPageOrderItems(ui.sDuplex == DMDUP_VERTICAL || ui.sDuplex == DMDUP_HORIZONTAL ? 1 : 0);
  return TRUE;
}

BOOL CCVShortcutsPageBase::VOnPagesPerSheetChanged(CVPAGEPARAMS* pParams, int iItem, int iControlId) {
  Refs r = RefsOf(pParams);
  if (!r.Ok()) return TRUE;
  CCVUIContext& ctx = *r.pCtx;
  CCVDocFeatureItem& item = *m_ppItems[iItem];
  // The item's stored position counts for a hidden item or a dialog that is not ready; otherwise
  // the combo box replaces it below.
  int iPosition = item.iSelected;
  HWND hCombo = m_fDialogReady && m_hDlg != nullptr && iControlId != 0 && item.iKind != CV_ITEM_HIDDEN
                    ? GetDlgItem(m_hDlg, iControlId)
                    : nullptr;
  if (hCombo != nullptr) {
    iPosition = (int)SendMessageW(hCombo, CB_GETCURSEL, 0, 0);
    BSelectItemOptionByText(u"PagesPerSheet", SChosenText(item).c_str(), pParams);
  }
  // Turns the list position into a number of pages; the rest of the method works with that number
  // and not with the position.
  const int code = CCVCommon::INupIndexToChoice(iPosition);
  PRIVATEDEVMODE& ui = ctx.m_UIState;
  // A booklet has two pages per side, so any other number ends it. Two pages keep a booklet that
  // is already set.
  if (code != 2) ctx.m_iBookletSelection = 0;
  // Several pages per sheet cannot be combined with fitting or scaling, so both go back to
  // neutral. One page leaves them as they are.
  if (code != 1) {
    ui.dwFitToOtherSize = 0;
    ui.dwScalePage = 0;
    ui.sScaling = 100;
  }
  ui.dwPagesPerSheet = (DWORD)code;
  ui.sBooklet = (SHORT)ctx.m_iBookletSelection;
  if (ui.sDuplex != DMDUP_SIMPLEX) {
    // The binding depends on the number of pages, so a two-sided setting is worked out again once
    // the booklet has been decided.
    ui.sDuplex = (SHORT)CCVUIBase::IGetDuplexForBinding(code, ui.sOrientation, (int)ui.dwNupOrientationSwitch,
                                                        ctx.m_iBookletSelection != 0);
    if (ctx.BIsManualDuplexAvailable()) ctx.VUpdateDuplexSelection();
    else ctx.ISelectDuplexItem(ui.sDuplex);
  }
  ctx.VSyncNupWithBooklet(PPapers(pParams));
  return TRUE;
}

namespace cvxsumhandlers {
namespace {

// A poster on: all cells, no N-up or fitting, simplex, no watermark, one
// page per sheet, no margin options; the poster's layout in the option.
void PosterOn(CCVShortcutsPageBase& page, CVPAGEPARAMS* pParams, LPCWSTR pszLayout) {
  // Used without an Ok() test because both callers have already made it for the same block.
  Refs r = RefsOf(pParams);
  CCVUIContext& ctx = *r.pCtx;
  PRIVATEDEVMODE& ui = ctx.m_UIState;
  for (DWORD& cell : ui.adwPosterCells) cell = 1;
  ui.dwNupBorders = 0;
  ui.dwFitToOtherSize = 0;
  ui.dwScalePage = 0;
  ui.sScaling = 100;
  // The duplex and booklet settings are cleared before sBooklet is copied from the context further
  // down, so that the state does not keep an old booklet number.
  if (ui.sDuplex != DMDUP_SIMPLEX) {
    ui.sDuplex = DMDUP_SIMPLEX;
    ctx.m_iBookletSelection = 0;
    ctx.VUpdateDuplexSelection();
    ctx.ISelectDuplexItem(DMDUP_SIMPLEX);
  }
  // Runs before the poster options are selected at the end, so that those selections have the last
  // word over anything switched off here.
  ctx.VTurnOffPosterPrinting(TRUE, cvxui::LoadText(page, 874, u" [none]").c_str());
  ui.dwPagesPerSheet = 1;
  ui.sBooklet = (SHORT)ctx.m_iBookletSelection;
  for (LPCWSTR pszFeature : {u"CVEmulateTonerlineMargins", u"CVSymmetricMargins", u"CVMinimizeMargins"})
    CCVCommon::ISelectOptionIndex(r.p, pszFeature, 0, CCVShortcutsPageBase::kDocMode);
  // The margins are now off on the poster's behalf, not by the user's choice. The saved index
  // becomes 0 too, so VOnPosterOptionSUI selects 0 when the poster is switched off later.
  ctx.m_fMinimizeMarginsChanged = FALSE;
  ctx.m_iMinimizeMarginsSaved = 0;
  CCVCommon::ISelectOptionIndex(r.p, u"CVPosterPrinting", 1, CCVShortcutsPageBase::kDocMode);
  // The switch and the layout are two separate options; both are needed for a poster with the
  // chosen tiles.
  CCVCommon::ISelectOptionByKeyword(r.p, u"CVPosterPrintingOption", pszLayout, CCVShortcutsPageBase::kDocMode);
  ctx.VSyncNupWithBooklet(CCVShortcutsPageBase::PPapers(pParams));
}

}  // namespace
}  // namespace cvxsumhandlers

BOOL CCVShortcutsPageBase::VOnPosterChanged(CVPAGEPARAMS* pParams, int iItem, int iControlId) {
  Refs r = RefsOf(pParams);
  if (!r.Ok()) return TRUE;
  CCVDocFeatureItem& item = *m_ppItems[iItem];
  int iPosition = item.iSelected;
  HWND hCombo = m_fDialogReady && m_hDlg != nullptr && iControlId != 0 && item.iKind != CV_ITEM_HIDDEN
                    ? GetDlgItem(m_hDlg, iControlId)
                    : nullptr;
  if (hCombo != nullptr) {
    // Position 0 is the entry for no poster. The item is updated along with it, as SelectedKeyword
    // below passes the layout on from iSelected.
    iPosition = (int)SendMessageW(hCombo, CB_GETCURSEL, 0, 0);
    BSelectItemOptionByText(u"PosterPrinting", SChosenText(item).c_str(), pParams);
  }
  if (iPosition != 0) PosterOn(*this, pParams, SelectedKeyword(item));
  else CCVCommon::ISelectOptionIndex(r.p, u"CVPosterPrinting", 0, kDocMode);
  VInvalidatePreview(true);  // the page picture shows the poster's tiles
  return TRUE;
}

BOOL CCVPrintingShortcutsSUITab::VOnPosterOptionSUI(CVPAGEPARAMS* pParams, int iItem, int iControlId) {
  Refs r = RefsOf(pParams);
  if (!r.Ok()) return TRUE;
  CCVUIContext& ctx = *r.pCtx;
  CCVDocFeatureItem& item = *m_ppItems[iItem];
  int iPosition = item.iSelected;
  // Read before the combo box branch, as the text is needed again to select the driver's option by
  // its displayed name.
  const std::u16string text = SChosenText(item);
  HWND hCombo = m_fDialogReady && m_hDlg != nullptr && iControlId != 0 && item.iKind != CV_ITEM_HIDDEN
                    ? GetDlgItem(m_hDlg, iControlId)
                    : nullptr;
  if (hCombo != nullptr) {
    iPosition = (int)SendMessageW(hCombo, CB_GETCURSEL, 0, 0);
    BSelectItemOptionByText(u"CVPosterPrintingOptionSUI", text.c_str(), pParams);
  }
  if (iPosition != 0) {
    OPTITEM* pOption = nullptr;
    if (CCVCommon::IFindFeatureOptItem(r.p, u"CVPosterPrintingOptionSUI", &pOption) == CV_OPT_OK && pOption != nullptr)
      CCVCommon::ISelectOptionByDisplayName(r.p, pOption, text.c_str(), kDocMode);
    // The finishing page keeps its own poster flag, which is set here and cleared in the other
    // branch so that both pages agree. Without that page there is nothing to tell.
    if (r.pPlugin->m_pFinishingTab != nullptr) r.pPlugin->m_pFinishingTab->m_fPosterOn = TRUE;
    PosterOn(*this, pParams, SelectedKeyword(item));
  } else {
    CCVCommon::ISelectOptionIndex(r.p, u"CVPosterPrintingOptionSUI", 0, kDocMode);
    if (r.pPlugin->m_pFinishingTab != nullptr) r.pPlugin->m_pFinishingTab->m_fPosterOn = FALSE;
    CCVUIContext* pPersistent = ctx.PPersistentContext();
    // Gives back the margins choice saved in the context. The persistent context's options are
    // preferred, with the page's own as the fallback when there is none.
    CCVCommon::ISelectOptionIndex(pPersistent != nullptr && pPersistent->m_pOEMUIParam != nullptr
                                      ? pPersistent->m_pOEMUIParam
                                      : r.p,
                                  u"CVMinimizeMargins", ctx.m_iMinimizeMarginsSaved, kDocMode);
  }
  VInvalidatePreview(true);  // the page picture shows the poster's tiles
  return TRUE;
}

// Turns the chosen paper name into a target size for fitting. It returns TRUE for a known paper or
// Off; another text gives FALSE and leaves the state unchanged.
BOOL CCVPrintingShortcutsSUITab::VOnScaleToPaper(CVPAGEPARAMS* pParams, int iItem, int iControlId) {
  Refs r = RefsOf(pParams);
  if (!r.Ok()) return FALSE;
  CCVUIContext& ctx = *r.pCtx;
  CCVDocFeatureItem& item = *m_ppItems[iItem];
  const std::u16string text = SChosenText(item);
  if (m_fDialogReady && m_hDlg != nullptr && iControlId != 0)
    BSelectItemOptionByText(u"CVScaleToPaper", text.c_str(), pParams);
  BOOL fResult = FALSE;
  DWORD cIds = 0, cNames = 0;
  WORD* pwIds = nullptr;
  LPWSTR pNames = nullptr;
  // The paper is looked up only when the printer has a name and both of its lists could be
  // fetched. The lists are not read here and are released at the end.
  if (r.p->pPrinterName != nullptr &&
      CCVCommon::BGetPaperSizeIndices(r.p->pPrinterName, u"LPT1:", m_pPublicDM, &cIds, &pwIds) &&
      CCVCommon::BGetPaperSizeNames(r.p->pPrinterName, u"LPT1:", m_pPublicDM, &cNames, &pNames)) {
    DWORD dwId = 0;
    if (ctx.BLookupPaperSizeId(text.c_str(), &dwId)) {
      ctx.m_UIState.dwFitToOtherSize = 1;
      ctx.m_UIState.sFitPaperSize = (SHORT)dwId;
      fResult = TRUE;
    }
  }
  // Reached when the text is no known paper. Off ends the fitting but leaves sFitPaperSize, which
  // the scaling and paper handlers set again while fitting is off.
  if (!fResult && text == u"Off") {
    ctx.m_UIState.dwFitToOtherSize = 0;
    fResult = TRUE;
  }
  // Freed one by one, since the first list may have been fetched and the second not.
  if (pwIds != nullptr) LocalFree(pwIds);
  if (pNames != nullptr) LocalFree(pNames);
  return fResult;
}
