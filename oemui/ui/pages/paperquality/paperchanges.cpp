// The Paper/Quality page's answers to a new choice in its paper-source,
// paper-type and paper-size combos: the option is selected, dependent
// options and lists follow, and the plug-in's constraint check may refuse
// the choice, in which case the previous entry is selected again and the
// handler runs once more for it with the checks held off.
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/formstore.h"
#include "common/optionaccess.h"
#include "common/uibase.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/pages/paperquality/treepopups.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/windows.h"

namespace {

// The parameter block carries untyped pointers, and the slot number alone fixes the type: 1 is the
// UI context, 4 the XML rules, 5 the plug-in. A changed slot order would still compile here, so
// the casts must be changed with it.
CCVUIContext* PcContext(CVPAGEPARAMS* b) { return b != nullptr ? static_cast<CCVUIContext*>(b->apv[1]) : nullptr; }
CCVXmlRules* PcRules(CVPAGEPARAMS* b) { return b != nullptr ? static_cast<CCVXmlRules*>(b->apv[4]) : nullptr; }
CCVOemUI* PcPlugin(CVPAGEPARAMS* b) { return b != nullptr ? static_cast<CCVOemUI*>(b->apv[5]) : nullptr; }
// Rules can exist without a loaded document, so macro calls are made conditional on this test and
// not on the pointer alone.
bool PcRulesLoaded(CVPAGEPARAMS* b) { return PcRules(b) != nullptr && PcRules(b)->BIsLoaded(); }

OPTITEM* PcItem(OEMCUIPPARAM* p, BYTE bDMPubID) {
  OPTITEM* pItem = nullptr;
  if (p == nullptr || CCVCommon::IFindOptItemByDMPubID(p, bDMPubID, 0, &pItem) != CV_OPT_OK) return nullptr;
  return pItem;
}
LPCWSTR PcSelectedName(const OPTITEM* pItem) { return pItem != nullptr ? PszOptionText(pItem, pItem->Sel) : nullptr; }
// Sel is checked against both ends of the option array before it is used as an index, since an
// item may have no valid selection. Such an item counts as not disabled.
bool PcSelectedDisabled(const OPTITEM* pItem) {
  return pItem != nullptr && pItem->pOptType != nullptr && pItem->Sel >= 0 && pItem->Sel < pItem->pOptType->Count &&
         (pItem->pOptType->pOptParam[pItem->Sel].Flags & OPTPF_DISABLED) != 0;
}

// A saved combo text: a LocalAlloc'd copy of the text's length plus one.
void PcKeepText(LPWSTR* ppsz, const std::u16string& text) {
  // The old copy is released first, so the text passed in must not point into it. If the
  // allocation fails the saved pointer is left null, and PcText then reads it as an empty string.
  if (*ppsz != nullptr) LocalFree(*ppsz);
  *ppsz = static_cast<LPWSTR>(LocalAlloc(LPTR, (text.size() + 1) * sizeof(WCHAR)));
  // The count given to lstrcpynW includes the terminating null; with text.size() alone the last
  // character would be cut off.
  if (*ppsz != nullptr) lstrcpynW(*ppsz, text.c_str(), (int)text.size() + 1);
}
LPCWSTR PcText(LPCWSTR psz) { return psz != nullptr ? psz : u""; }

HINSTANCE PcTemplateModule() { return reinterpret_cast<HINSTANCE>(HGetPluginModule()); }

// The staple feature's option 0 when both its selection and the given
// item's are marked disabled.
void PcStapleRule(CCVUIContext* c, OPTITEM* pOther) {
  PRIVATEDEVMODE* pWork = c->PWorkDevmode();
  // PostScript printers name the staple feature differently, so the name is chosen from the
  // working DEVMODE each time. Without a working DEVMODE the non-PostScript name is used.
  const LPCWSTR pszStaple = pWork != nullptr && pWork->dwPDLType == CV_PDL_PS ? u"StapleLocation" : u"Stapling";
  OPTITEM* pStaple = c->PFindItem(pszStaple);
  if (pOther != nullptr && pStaple != nullptr && PcSelectedDisabled(pOther) && PcSelectedDisabled(pStaple))
    CCVCommon::ISelectOptionIndex(c->m_pOEMUIParam, pszStaple, 0, 1);
}

// The covers feature keyword of the list's selected entry.
std::u16string PcCoverKeyword(CCVUIContext* c, HWND hList) {
  // With no row selected the result is empty, and the handlers then leave the companion features
  // untouched.
  if (SendMessageW(hList, LB_GETCURSEL, 0, 0) == LB_ERR) return {};
  return CCVPaperQualityTab::SKeywordOfDisplayName(c, u"CVCovers", ListSelectedText(hList).c_str());
}

// Selects the option of a companion feature whose display name is the
// combo's text, option 0 when none has it.
void PcSelectCompanion(CCVUIContext* c, const std::u16string& feature, HWND hCombo) {
  OEMCUIPPARAM* p = c->m_pOEMUIParam;
  OPTITEM* pItem = c->PFindItem(feature.c_str());
  const std::u16string text = ComboSelectedText(hCombo);
  // An empty combo text or a name the companion does not offer falls through to option 0, so the
  // companion never keeps a choice that disagrees with the combo.
  if (pItem != nullptr && !text.empty() &&
      CCVCommon::ISelectOptionByDisplayName(p, pItem, text.c_str(), 1) == CV_OPT_OK)
    return;
  CCVCommon::ISelectOptionIndex(p, feature.c_str(), 0, 1);
}

// Whether the form the sheet names is one of the store's borderless
// (oversize) twins.
bool PcBorderlessFormNamed(OEMCUIPPARAM* p) {
  // The document's form is looked up by name, not by paper id, so a document without a form name
  // counts as not borderless. The paper-size handler asks before and after the commit to notice a
  // change between the two.
  CCVFormStore* pStore = CCVFormStore::PGetInstance();
  if (p == nullptr || p->pPublicDM == nullptr || pStore == nullptr || p->pPublicDM->dmFormName[0] == 0) return false;
  CVFORMENTRY form{};
  SHORT sId = -1;
  return pStore->BFindFormByName(p->pPublicDM->dmFormName, p->hPrinter, &form, &sId) &&
         (form.wFormFlags & CV_FORMFLAG_BORDERLESS) != 0;
}

void PcEnableVisible(HWND hDlg, int id, BOOL fEnable) {
  HWND h = GetDlgItem(hDlg, id);
  // Hidden controls are skipped, so a control the printer does not use keeps its enabled state.
  if (h != nullptr && IsWindowVisible(h)) EnableWindow(h, fEnable);
}

}  // namespace

// A refused choice is undone: the saved entry is selected again and the
// handler runs once more for it without the checks.
BOOL CCVPaperQualityTab::BCheckListChoice(HWND hDlg, CVPAGEPARAMS* pBlock, LPCWSTR pszFeature) {
  CCVOemUI* pPlugin = PcPlugin(pBlock);
  if (pPlugin == nullptr) return TRUE;
  // The decision comes from iCancel, not from the function's return value. It starts at 0, so a
  // check that does not touch it accepts the choice, as does a missing plug-in.
  int iCancel = 0;
  pPlugin->BCheckFeatureConstraint(pszFeature, hDlg, &iCancel);
  return iCancel == 0;
}

// ---- 433, paper source

void CCVPaperQualityTab::VOnPaperSourceSelChange(HWND hDlg, CVPAGEPARAMS* pBlock) {
  CCVUIContext* c = PcContext(pBlock);
  if (c == nullptr || c->m_pOEMUIParam == nullptr) return;
  OEMCUIPPARAM* p = c->m_pOEMUIParam;
  VOnCoverListSelChange(pBlock);
  // Slot 1 holds the document's own source. In the covers branch it is borrowed to carry a cover's
  // source through VSetInputBinOption, so its value is kept here and put back afterwards.
  const int remembered = m_aiSlotSource[1];
  // Printers with page exceptions have the different-paper check box hidden, so they always take
  // the plain path whatever the box says.
  const bool fCovers = !c->BHasPageExceptions() && SendMessageW(m_hDifferentPaper, BM_GETCHECK, 0, 0) == BST_CHECKED;
  if (!fCovers) {
    VSetInputBinOption(pBlock);
    BGetInputSourceOption(pBlock);
    VOnSourceChanged(pBlock);
  } else {
    const std::u16string keyword = PcCoverKeyword(c, m_hCoverList);
    if (!keyword.empty()) PcSelectCompanion(c, keyword + u"_InputBin", m_hSourceCombo);
    const int kind = ISelectedCoverKind(pBlock);
    if (kind == 0 || kind == 2 || kind == 3 || kind == 4) {
      // Cover kinds and slots are numbered alike except that 2 and 3 are swapped: kind 2 uses slot
      // 3 and kind 3 uses slot 2. Kind 1 has its own branch, because its slot is slot 1 itself and
      // nothing needs copying.
      static constexpr int kSlot[7] = {0, 1, 3, 2, 4, 5, 6};
      m_aiSlotSource[1] = m_aiSlotSource[kSlot[kind]];
      VSetInputBinOption(pBlock);
      BGetInputSourceOption(pBlock);
    } else if (kind == 6 || kind == 5) {
      int index = 0;
      // The feeder kinds only record an option index in a member. If the feature cannot be read,
      // the index recorded earlier stays.
      if (CCVCommon::IGetFeatureOptionIndex(p, kind == 6 ? u"Front_Cover_from_Feeder_InputBin" : u"Back_Cover_from_Feeder_InputBin",
                                            &index) == CV_OPT_OK)
        (kind == 6 ? m_iFrontFeederIndex : m_iBackFeederIndex) = index;
    } else if (kind == 1) {
      VSetInputBinOption(pBlock);
      BGetInputSourceOption(pBlock);
    }
  }
  // Without this the cover's source would stay behind as the document's own source. It has to
  // happen before the cover lists are refreshed below.
  m_aiSlotSource[1] = remembered;
  VOnCoverListSelChange2(pBlock);
  VFillCoversCombo(c, FALSE);
  if (CCVXmlRules* pRules = PcRules(pBlock)) {
    const LRESULT sel = SendMessageW(m_hSourceCombo, CB_GETCURSEL, 0, 0);
    // The rules get the combo row as the input-bin index, with row 0 standing in when nothing is
    // selected.
    pRules->m_iInputBinIndex = sel == CB_ERR ? 0 : (INT)sel;
  }
  VFillCoverSourceCombo(pBlock);
  // roll controls follow a roll or a sheet source
  LPWSTR pszSource = nullptr;
  // Only a selection named exactly "Sheet" counts as a sheet source. A source that cannot be read
  // is handled like a roll, which leaves the roll controls usable.
  const bool fSheet = CCVCommon::IGetItemSelectionNameByDMPubID(p, DMPUB_DEFSOURCE, &pszSource) == CV_OPT_OK &&
                      pszSource != nullptr && lstrcmpW(pszSource, u"Sheet") == 0;
  if (pszSource != nullptr) LocalFree(pszSource);
  for (int id : {719, 717, 904}) {
    // For a sheet source the boxes are also unchecked, so that no roll setting stays on behind a
    // disabled control. Going back to a roll enables the visible ones but does not restore their
    // old check marks.
    if (fSheet) {
      CheckDlgButton(hDlg, id, BST_UNCHECKED);
      EnableWindow(GetDlgItem(hDlg, id), FALSE);
    } else {
      PcEnableVisible(hDlg, id, TRUE);
    }
  }
  VNotifySheetIfChanged(hDlg, pBlock);
  // The guard is TRUE for a choice made by the user and FALSE during the nested run that restores
  // the previous one. Without it a previous entry that is also refused would call this handler
  // again and again.
  if (m_fConstraintGuard) {
    VSetInputBinOption(pBlock);
    PRIVATEDEVMODE* pWork = c->PWorkDevmode();
    const LPCWSTR pszFeature = pWork != nullptr && pWork->dwPDLType == CV_PDL_PS ? u"InputSlot" : u"InputBin";
    if (!BCheckListChoice(hDlg, pBlock, pszFeature)) {
      m_fConstraintGuard = FALSE;
      // Selecting a combo row by message does not send the change notification, so the handler has
      // to be called directly for the restored entry.
      if (SendMessageW(m_hSourceCombo, CB_SELECTSTRING, (WPARAM)-1,
                       reinterpret_cast<LPARAM>(PcText(m_pszSavedPaperSource))) != CB_ERR)
        VOnPaperSourceSelChange(hDlg, pBlock);
      m_fConstraintGuard = TRUE;
    } else {
      // The text is saved only after the choice was accepted, so it names the last accepted source
      // whenever a later choice is refused. The two checks that follow cannot undo the choice, as
      // their results are not used.
      PcKeepText(&m_pszSavedPaperSource, ComboSelectedText(m_hSourceCombo));
      BCheckListChoice(hDlg, pBlock, u"CVPrintWithMargins");
      BCheckListChoice(hDlg, pBlock, u"CVSaveRollPaper");
    }
  }
  InvalidateRect(hDlg, nullptr, TRUE);
}

// ---- 435, paper type

void CCVPaperQualityTab::VOnMediaTypeSelChange(HWND hDlg, CVPAGEPARAMS* pBlock) {
  CCVUIContext* c = PcContext(pBlock);
  if (c == nullptr || c->m_pOEMUIParam == nullptr) return;
  OEMCUIPPARAM* p = c->m_pOEMUIParam;
  // Read before anything is selected. The banner rule further down compares it with the new type
  // to notice that the document leaves a banner paper.
  const std::u16string oldType = c->SCurrentOption(u"MediaType");
  // the colour-management program defines a custom paper
  if (c->BIsWidebedPrinter() && BBuildColorCenterCommand(pBlock, static_cast<CCVOemUI*>(pBlock->apv[5]))) {
    const std::u16string selected = ComboSelectedText(m_hTypeCombo);
    // Both command entries are recognised by their text. The "Add Custom Paper" string must
    // therefore be built exactly as VFillMediaTypeCombo2 builds it, including the three dots, or
    // the entry would be treated as a paper type.
    const std::u16string add = cvxui::LoadText(*c, 5634, u"Add Custom Paper") + u"...";
    const std::u16string refresh = cvxui::LoadText(*c, 5768, u"Refresh Custom Paper List");
    if (cvxui::SameText(selected, add.c_str())) {
      if (m_AddCustomMediaDlg.IShowModal(hDlg, PcTemplateModule(), pBlock) == IDOK &&
          BBuildColorCenterCommand(pBlock, static_cast<CCVOemUI*>(pBlock->apv[5]))) {
        BLaunchCommandLine(m_szColorCommand);
        // The entry just chosen is a command and not a type, so the combo goes back to the type
        // the document still has.
        VReselectMediaType(m_hTypeCombo, pBlock);
        // The refresh entry is added once, even if several custom papers are defined before the
        // list is refreshed.
        if (SendMessageW(m_hTypeCombo, CB_FINDSTRINGEXACT, (WPARAM)-1, reinterpret_cast<LPARAM>(refresh.c_str())) ==
            CB_ERR)
          SendMessageW(m_hTypeCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(refresh.c_str()));
      } else {
        VReselectMediaType(m_hTypeCombo, pBlock);
      }
      // Neither command entry changes the MediaType option, so the handler ends before the
      // selection, the macros and the constraint checks.
      return;
    }
    if (selected == refresh) {
      if (PcRulesLoaded(pBlock))
        static_cast<CCVXmlRules*>(pBlock->apv[4])->BCallMacro(u"macro_pop_up_Refresh_Custom_Paperlist", nullptr, p);
      const LRESULT at =
          SendMessageW(m_hTypeCombo, CB_FINDSTRINGEXACT, (WPARAM)-1, reinterpret_cast<LPARAM>(refresh.c_str()));
      // The refresh entry serves once: it is removed after the macro has run and comes back when
      // another custom paper is added. The plug-in's user paper list is rebuilt only if the entry
      // was still there.
      if (at != CB_ERR) {
        SendMessageW(m_hTypeCombo, CB_DELETESTRING, (WPARAM)at, 0);
        VReselectMediaType(m_hTypeCombo, pBlock);
        if (auto* pPlugin = static_cast<CCVOemUI*>(pBlock->apv[5])) pPlugin->VBuildUserPaperList(p->hPrinter);
      }
      return;
    }
  }
  bool fPopupWanted = false;
  if (m_fMediaTypeTreePopup) {
    const LRESULT sel = SendMessageW(m_hTypeCombo, CB_GETCURSEL, 0, 0);
    // Large-format lists are tested for the loaded "More..." text. Elsewhere the last row is the
    // pop-up entry: with 5 rows that is row 4, so no row may be appended after it.
    if (c->BIsWidebedPrinter()) {
      WCHAR szMore[300] = {};
      fPopupWanted = c->BLoadString(3119, szMore) && ComboSelectedText(m_hTypeCombo) == szMore;
    } else {
      fPopupWanted = sel != CB_ERR && sel == SendMessageW(m_hTypeCombo, CB_GETCOUNT, 0, 0) - 1;
    }
    if (fPopupWanted && PcRulesLoaded(pBlock)) {
      const WORD id = c->m_fRightToLeft ? IDD_DLG_MEDIATYPE_TREEVIEW_POPUP_RTL : IDD_DLG_MEDIATYPE_TREEVIEW_POPUP;
      const INT_PTR r = DialogBoxParamW(PcTemplateModule(), MAKEINTRESOURCEW(id), hDlg, CCVMediaTypePopup::IDlgProc,
                                        reinterpret_cast<LPARAM>(pBlock));
      // Result 1 means the pop-up changed the choice, and the combo is rebuilt from the stored
      // types. With any other result the current type is selected again, so that "More..." does
      // not stay selected.
      if (r == 1) VFillMediaTypeCombo2(m_hTypeCombo, pBlock);
      else VReselectMediaType(m_hTypeCombo, pBlock);
    }
  }
  VOnCoverListSelChange(pBlock);
  const int remembered = m_aiSlotType[1];
  const bool fCovers = !c->BHasPageExceptions() && SendMessageW(m_hDifferentPaper, BM_GETCHECK, 0, 0) == BST_CHECKED;
  // Without different covers the kind is set to 1, the document's own paper, so one test on the
  // kind can serve both cases further down.
  const int kind = fCovers ? ISelectedCoverKind(pBlock) : 1;
  if (fCovers) {
    const std::u16string keyword = PcCoverKeyword(c, m_hCoverList);
    if (!keyword.empty()) PcSelectCompanion(c, keyword + u"_MediaType", m_hTypeCombo);
    if (kind == 0 || kind == 2 || kind == 3 || kind == 4) {
      // The same swap of 2 and 3 as for the sources: kind 3 reads slot 2. The cover's type passes
      // through slot 1 only for the call below, and the remembered value returns to the slot after
      // the branches.
      static constexpr int kSlot[7] = {0, 1, 3, 2, 4, 5, 6};
      m_aiSlotType[1] = m_aiSlotType[kSlot[kind]];
      CCVCommon::ISelectItemOptionByDMPubID(p, DMPUB_MEDIATYPE, -1, m_aiSlotType[1]);
    } else if (kind == 1) {
      CCVCommon::ISelectItemOptionByDMPubID(p, DMPUB_MEDIATYPE, -1, m_aiSlotType[1]);
    }
  } else {
    CCVCommon::ISelectItemOptionByDMPubID(p, DMPUB_MEDIATYPE, -1, m_aiSlotType[1]);
  }
  m_aiSlotType[1] = remembered;
  if (!fPopupWanted) IGetSourceOptionIndex(pBlock, ComboSelectedText(m_hTypeCombo).c_str());

  CCVXmlRules* pRules = PcRules(pBlock);
  {
    const bool fLoaded = PcRulesLoaded(pBlock);
    // Read again after the selection, since the macros have to be given the type now in force and
    // not oldType.
    const std::u16string type = c->SCurrentOption(u"MediaType");
    // VSelectMediaTypeItem both tests and prepares: it hands the keyword to the rules before the
    // macros run, and fails when the combo row is no real type. A cover's type does not start the
    // document's macros.
    if (fLoaded && (!fCovers || kind == 1) && VSelectMediaTypeItem(hDlg, pBlock)) {
      pRules->BRunFeatureMacros(u"MediaType", type.c_str(), p);
      if (c->SCurrentOption(u"PrintQuality") == u"4800x1200") pRules->BCallMacro(u"macro_pop_up_4800_1200_warning", nullptr, p);
    }
    if (fLoaded && c->PFindItem(u"FaceControl") != nullptr)
      pRules->BCallMacro(u"macro_MediaType_to_FaceControl", type.c_str(), p);
    if (fLoaded && !c->BIsBannerPaperSelected()) {
      pRules->BCallMacro(u"macro_BannerMediaType_to_BannerPaperSize", type.c_str(), p);
      pRules->BCallMacro(u"macro_BannerMediaType_to_BannerPaperSize", type.c_str(), p);
    }
    // Runs only on the step from a banner type to another type; a change between two ordinary
    // types, or between two banner types, leaves the paper size alone.
    if (fLoaded && CVIsBannerPaperKeyword(oldType.c_str()) && !CVIsBannerPaperKeyword(type.c_str()) && (!fCovers || kind == 1))
      pRules->BCallMacro(u"macro_Mediatype_to_PaperSize", type.c_str(), p);
    if (type == u"ANY") CCVCommon::ISelectOptionIndex(p, u"CVMaximumDetail", 0, 1);
    // The macros above may have changed the paper size, so the size list and its dimension text
    // are brought up to date before the covers and the constraint check.
    VOnPaperSizeChanged(pBlock);
  }
  const std::u16string type = c->SCurrentOption(u"MediaType");
  const std::u16string space = c->SCurrentOption(u"CVInputColorSpace");
  // Two of the colour spaces do not go together with the automatic paper type, so the colour space
  // returns to its option 0. The type keeps priority because it is what the user has just chosen.
  if ((space == u"MANAGEDBYAPPLN" || space == u"ICM") && type == u"AUTOMATIC")
    CCVCommon::ISelectOptionIndex(p, u"CVInputColorSpace", 0, 1);
  VFillCoverSourceCombo(pBlock);
  VOnCoverListSelChange2(pBlock);
  VFillCoversCombo(c, FALSE);
  PcStapleRule(c, PcItem(p, DMPUB_MEDIATYPE));
  VNotifySheetIfChanged(hDlg, pBlock);
  if (m_fConstraintGuard) {
    // The previous type is selected and the handler runs once more with the guard off. If the list
    // still holds that type, selecting it is enough; otherwise it is first put back as row 0.
    if (!BCheckListChoice(hDlg, pBlock, u"MediaType")) {
      m_fConstraintGuard = FALSE;
      if (SendMessageW(m_hTypeCombo, CB_FINDSTRINGEXACT, (WPARAM)-1, reinterpret_cast<LPARAM>(PcText(m_pszSavedMediaType))) ==
              CB_ERR &&
          PcText(m_pszSavedMediaType)[0] != 0) {
        // the refused list no longer holds the previous type: it takes the
        // place of the refused one
        SendMessageW(m_hTypeCombo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(PcText(m_pszSavedMediaType)));
        SendMessageW(m_hTypeCombo, CB_SETCURSEL, 0, 0);
        if (LPCWSTR pszCurrent = PcSelectedName(PcItem(p, DMPUB_MEDIATYPE))) {
          // The search starts behind row 0 and wraps round, so a copy further down is found before
          // the row just inserted. The test for row 0 keeps that new row from being deleted when
          // it is the only match.
          const LRESULT at = SendMessageW(m_hTypeCombo, CB_FINDSTRINGEXACT, 0, reinterpret_cast<LPARAM>(pszCurrent));
          if (at != CB_ERR && at != 0) SendMessageW(m_hTypeCombo, CB_DELETESTRING, (WPARAM)at, 0);
        }
        VOnMediaTypeSelChange(hDlg, pBlock);
      } else if (SendMessageW(m_hTypeCombo, CB_SELECTSTRING, (WPARAM)-1,
                              reinterpret_cast<LPARAM>(PcText(m_pszSavedMediaType))) != CB_ERR) {
        VOnMediaTypeSelChange(hDlg, pBlock);
      }
      m_fConstraintGuard = TRUE;
    } else {
      PcKeepText(&m_pszSavedMediaType, ComboSelectedText(m_hTypeCombo));
      BCheckListChoice(hDlg, pBlock, u"CVPrintWithMargins");
      BCheckListChoice(hDlg, pBlock, u"CVLayoutType");
      InvalidateRect(m_hTypeCombo, nullptr, TRUE);
    }
  }
  InvalidateRect(hDlg, nullptr, TRUE);
}

// ---- 439, paper size

void CCVPaperQualityTab::VOnPaperSizeSelChange(HWND hDlg, CVPAGEPARAMS* pBlock) {
  CCVUIContext* c = PcContext(pBlock);
  if (c == nullptr || c->m_pOEMUIParam == nullptr) return;
  OEMCUIPPARAM* p = c->m_pOEMUIParam;
  VSetPaperSizeChangedFlag(TRUE);
  PRIVATEDEVMODE* pWork = c->PWorkDevmode();
  // The feature name depends on the printer language and is used for both the old and the new
  // size; mixing the two names would make the banner comparison below meaningless.
  const LPCWSTR pszFeature = pWork != nullptr && pWork->dwPDLType == CV_PDL_PS ? u"PageSize" : u"PaperSize";
  const std::u16string oldSize = c->SCurrentOption(pszFeature);
  OPTITEM* pForm = PcItem(p, DMPUB_FORMNAME);
  // The combo already shows the new row, but the option item has not been committed yet, so its
  // selection still names the previous size.
  const std::u16string oldName = PcSelectedName(pForm) != nullptr ? PcSelectedName(pForm) : u"";
  const bool fWasBorderless = PcBorderlessFormNamed(p);
  // The size handler saves the previous name at the start, not after acceptance as the other two
  // handlers do. The nested run has the guard off and so does not overwrite the name it is
  // restoring.
  if (m_fConstraintGuard) PcKeepText(&m_pszSavedPaperSize, oldName);

  if (m_fPaperSizeTreePopup && PcRulesLoaded(pBlock) && ComboSelectedText(m_hSizeCombo) == cvxui::LoadText(c, 3119, u"More...")) {
    const bool fQkd = c->BHasQKDPaperSizeTreeview() != FALSE;
    const WORD id = fQkd ? (c->m_fRightToLeft ? IDD_DLG_QKD_PAPERSIZE_TREEVIEW_POPUP_RTL : IDD_DLG_QKD_PAPERSIZE_TREEVIEW_POPUP)
                         : (c->m_fRightToLeft ? IDD_DLG_PAPERSIZE_TREEVIEW_POPUP_RTL : IDD_DLG_PAPERSIZE_TREEVIEW_POPUP);
    const INT_PTR r = DialogBoxParamW(PcTemplateModule(), MAKEINTRESOURCEW(id), hDlg, CCVPaperSizePopup::IDlgProc,
                                      reinterpret_cast<LPARAM>(pBlock));
    if (fQkd) {
      // On these printers a cancelled pop-up sets m_fDefaultSize, which VFillPaperSizeCombo reads.
      // The word is cleared because VSelectCustomSizeItem stops early while it is not 0, and the
      // recent sizes would not be updated.
      m_fDefaultSize = r == 1 ? FALSE : TRUE;
      c->PState()->dwPaperQualityWord = 0;
      if (r == 1) VFillPaperSizeCombo(m_hSizeCombo, pBlock);
      else VCommitPaperSizeChoice(pBlock);
    } else if (r == 1) {
      VFillPaperSizeCombo(m_hSizeCombo, pBlock);
    } else {
      // Cancel: the size shown before "More..." is selected again (by its
      // display name, which is what the combo lists)
      const LRESULT at = SendMessageW(m_hSizeCombo, CB_FINDSTRINGEXACT, (WPARAM)-1, reinterpret_cast<LPARAM>(oldName.c_str()));
      SendMessageW(m_hSizeCombo, CB_SETCURSEL, at == CB_ERR ? 0 : (WPARAM)at, 0);
    }
  }
  // The commit reads whichever row the combo now has selected. The pop-up branches above therefore
  // have to leave a paper selected and not "More...".
  VCommitPaperSizeChoice(pBlock);
  // Must follow the commit, as the recent-sizes list is updated from the committed paper id and
  // option index, not from the combo text.
  VSelectCustomSizeItem(pBlock);
  if (m_fConstraintGuard) {
    if (!BCheckListChoice(hDlg, pBlock, u"PageSize")) {
      m_fConstraintGuard = FALSE;
      LRESULT at = SendMessageW(m_hSizeCombo, CB_SELECTSTRING, (WPARAM)-1, reinterpret_cast<LPARAM>(PcText(m_pszSavedPaperSize)));
      if (at != CB_ERR) {
        // CB_SELECTSTRING matches by prefix, so a search for "Letter" may stop at "Letter Small".
        // If the whole text differs, a second search continues from the row after that one.
        if (ComboSelectedText(m_hSizeCombo) != PcText(m_pszSavedPaperSize))
          SendMessageW(m_hSizeCombo, CB_SELECTSTRING, (WPARAM)at, reinterpret_cast<LPARAM>(PcText(m_pszSavedPaperSize)));
        VOnPaperSizeSelChange(hDlg, pBlock);
      }
      m_fConstraintGuard = TRUE;
      BCheckListChoice(hDlg, pBlock, u"PageSize");
    } else {
      InvalidateRect(m_hSizeCombo, nullptr, TRUE);
    }
  }
  // After a refusal the nested run has already committed the previous size, so everything from
  // here on reads the restored size and works for both outcomes.
  VSelectPaperSize(pBlock);
  const std::u16string newSize = c->SCurrentOption(pszFeature);
  const bool fIsBorderless = PcBorderlessFormNamed(p);
  VSetPaperSizeDimensionsText(pBlock);
  CCVXmlRules* pRules = PcRules(pBlock);
  const std::u16string staple = c->SCurrentOption(pWork != nullptr && pWork->dwPDLType == CV_PDL_PS ? u"StapleLocation" : u"Stapling");
  if (!staple.empty() && PcRulesLoaded(pBlock)) pRules->BCallMacro(u"macro_StaplingConstraints", staple.c_str(), p);
  c->VUpdateMediaWidthSensor(1, newSize.c_str());
  PcStapleRule(c, pForm);
  if (PcRulesLoaded(pBlock)) {
    // The counterpart of the banner rule in the type handler: only leaving a banner size lets the
    // macro adjust the paper type.
    if (CVIsBannerPaperKeyword(oldSize.c_str()) && !CVIsBannerPaperKeyword(newSize.c_str()))
      pRules->BCallMacro(u"macro_PaperSize_to_Mediatype", newSize.c_str(), p);
    pRules->BRunFeatureMacros(pszFeature, newSize.c_str(), p);
    if (c->BIsUnnamedBannerPaper(newSize.c_str(), ComboSelectedText(m_hSizeCombo).c_str()))
      pRules->BCallMacro(u"macro_custom_paper_size", newSize.c_str(), p);
    // The macros may have chosen another type, so the type list is refreshed after them and not
    // before.
    VOnMediaTypeChanged(pBlock);
  }
  VFillCoverSourceCombo(pBlock);
  VOnCoverListSelChange2(pBlock);
  VFillCoversCombo(c, FALSE);
  VOnCoverListSelChange(pBlock);
  c->VResolveCustomSizeDuplex();
  VOnCoverChecked(pBlock);
  VNotifySheetIfChanged(hDlg, pBlock);
  const bool fWide = c->BIsWidebedPrinter() != FALSE;
  if (fWide) {
    // "Oversize/Margins..." is no paper: it opens the layout and margins
    // dialog, and the list shows the paper again
    if (ComboSelectedText(m_hSizeCombo) == cvxui::LoadText(c, 6537, u"Oversize/Margins...")) {
      // A positive result means the margins were changed and the sheet is told. In either case the
      // list is rebuilt and its paper committed, because the entry the user picked names no paper.
      if (m_LayoutMarginsDlg.IShowModal(hDlg, PcTemplateModule(), pBlock) > 0) VNotifySheetIfChanged(hDlg, pBlock);
      VFillPaperSizeCombo(m_hSizeCombo, pBlock);
      VCommitPaperSizeChoice(pBlock);
    }
    VUpdatePreviewState(pBlock);
  }
  // the paper options and the quality group the new paper has
  VUpdatePaperOptionControls(pBlock);
  VUpdatePrintQualityControls(pBlock);
  if (fWide) {
    // a stored form is named by its place in the store
    CCVFormStore* pStore = CCVFormStore::PGetInstance();
    DEVMODEW* pPublic = p->pPublicDM;
    const SHORT iForm = pStore != nullptr && pPublic != nullptr ? pStore->SFindFormIndex(pPublic->dmFormName, 1, p->hPrinter) : -1;
    // Store indexes start at 0 and are told apart from standard ids by the added base: the form at
    // index 3 gets the id CV_STORED_FORM_BASE + 3. A negative index means no stored form, and the
    // id stays.
    if (iForm >= 0) pPublic->dmPaperSize = SHORT(CV_STORED_FORM_BASE + iForm);
    // Going onto or off a borderless (oversize) paper, the document is
    // printed on the paper chosen: a paper it was to be fitted to no
    // longer holds, and a percentage stays.
    if (fWasBorderless != fIsBorderless) {
      // The fit size and flag have to be reset before IGetScalingType is called below, since the
      // option index is worked out from them.
      PRIVATEDEVMODE* pState = c->PState();
      pState->sFitPaperSize = pState->sPaperSize;
      pState->dwFitToOtherSize = 0;
      // Control 890 disappears only when nothing is scaled. At 75 percent it stays, because the
      // percentage still applies to the new paper.
      if (pState->sScaling == 100) {
        ShowWindow(HCtl(890), SW_HIDE);
        EnableWindow(HCtl(890), FALSE);
      }
      CCVCommon::ISelectOptionIndex(p, u"CVPSDocumentOptions",
                                    CCVUIContext::IGetScalingType(pState->dwFitToOtherSize, pState->sScaling),
                                    OEMCUIP_DOCPROP);
    }
    // the sheet the paper is printed on and the document's own size follow
    // the paper
    VSetSizeLabels(pBlock, TRUE, TRUE);
    VRedraw(hDlg, pBlock, 889, 0, FALSE);
    VRedraw(hDlg, pBlock, 890, 0, FALSE);
  }
  InvalidateRect(hDlg, nullptr, TRUE);
}
