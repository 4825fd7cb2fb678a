// Saving the current settings as a quick set, deleting and applying sets,
// the Save and Delete buttons' reactions to typing, and the dialog that asks
// for a new set's name.
#include <cstring>
#include <string>

#include "common/formstore.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/quicksets/quicksetmanager.h"
#include "platform/cpsui/compstui.h"
#include "platform/unidrv/printoemui.h"
#include "platform/windows.h"

namespace {

// Moves printer settings between the UI state and the manager's list of named sets. Saving settles
// on a name in m_szCurrentName, asking through a modal dialog when none was given, then copies the
// settings block, captures the option pairs and writes the set to its store. Applying runs the
// other way: the block goes into the UI state first, then the pairs go onto the option items, and
// the steps that read those results follow. The name in m_szCurrentName and the flag
// m_bSetSelected are shared by these paths and decide how the Save and Delete buttons are enabled.
PRIVATEDEVMODE* ApplyImage(OEMCUIPPARAM* p) {
  return p != nullptr ? static_cast<PRIVATEDEVMODE*>(p->pOEMDM) : nullptr;
}

// Ids under which VApplyPublicItemPair looks up the orientation and page-order items with
// IFindOEMItemByDMPubID. They must stay non-zero, because BIsPublicDevmodeFeature uses 0 for "not
// a public feature".
constexpr BYTE kOrientationItem = 103;
constexpr BYTE kPageOrderItem = 104;

}  // namespace

// ---- saving

BOOL CCVQuickSetManager::BSaveCurrentAs(HWND hwndOwner, LPCWSTR pszName, HWND hwndSave, HWND hwndDelete,
                                        PRIVATEDEVMODE* pState, BOOL fRightToLeft) {
  // Works in the order name, conflict checks, record, store, counters, buttons. The checks that
  // refuse a save come before the first change to a set, so a refused or cancelled save leaves the
  // list and the store as they were, though m_szCurrentName already holds the new name.
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (ApplyImage(p) == nullptr || pState == nullptr) return FALSE;
  lstrcpynW(m_szCurrentName, pszName != nullptr ? pszName : u"", CV_QS_NAME_CCH);
  // The prompt text counts as no name: VShowNamePrompt puts it into the combo box with Save
  // enabled, and saving from that state leads to the dialog. On OK the dialog leaves the typed
  // name in m_szCurrentName, which is why nothing is copied back here.
  if (m_szCurrentName[0] == 0 || lstrcmpW(m_szCurrentName, m_szPrompt) == 0) {
    INT_PTR answer = DialogBoxParamW(static_cast<HINSTANCE>(p->hModule),
                                     MAKEINTRESOURCEW(fRightToLeft ? IDD_DLG_PRESET_NAME_RTL : IDD_DLG_PRESET_NAME),
                                     hwndOwner, IDlgProc, reinterpret_cast<LPARAM>(this));
    // DialogBoxParamW returns -1 or 0 when the dialog cannot be shown, so a failure ends the save
    // just as Cancel does.
    if (answer != IDOK) {
      m_bSetSelected = FALSE;
      return FALSE;
    }
  }
  CCVQuickSet* pSet = PFindQuickSet(m_szCurrentName);
  const bool fReplace = pSet != nullptr;
  // Tested before the replace question, so that the user is not offered to overwrite a read-only
  // set.
  if (pSet != nullptr && (pSet->dwFlags & QSF_READONLY)) {
    IShowMessage(hwndOwner, 3014,
                 u"A Print Task Quick Set with that name already exists and cannot be renamed. Please use another "
                 u"name.",
                 MB_ICONERROR);
    m_bSetSelected = FALSE;
    return FALSE;
  }
  if (pSet != nullptr) {
    if (IShowMessage(hwndOwner, 3015,
                     u"A Print Task Quick Set with that name already exists. Do you want to replace it with the "
                     u"current settings?",
                     MB_YESNO | MB_ICONQUESTION) != IDYES) {
      m_bSetSelected = FALSE;
      return FALSE;
    }
  } else {
    // The limit applies to new names. With the list full, an existing set can still be replaced,
    // since that does not raise the count.
    if (m_nSetCount >= CV_QS_MAX_SETS) {
      IShowMessage(hwndOwner, 5414,
                   u"The maximum number of Printing Shortcuts has been saved on your computer. You must delete some "
                   u"before more can be saved.",
                   MB_ICONWARNING);
      m_bSetSelected = FALSE;
      return FALSE;
    }
    if (BIsPromptName(m_szCurrentName) || BIsReservedName(m_szCurrentName)) {
      IShowMessage(hwndOwner, 875,
                   u"This name can not be saved because the name is either reserved, in use or zero-length.",
                   MB_ICONWARNING);
      m_bSetSelected = FALSE;
      return FALSE;
    }
    // The last step that can fail before the set is filled; the count and the next index are still
    // unchanged here.
    pSet = PAllocQuickSet();
    if (pSet == nullptr) {
      m_bSetSelected = FALSE;
      return FALSE;
    }
  }
  // The last argument gives the direction: 0 copies from the UI state into the set, 1 in VApplySet
  // copies from the set into the state. The argument order is the same in both calls.
  VCopyDevmodeFields(pState, &pSet->Settings, 0);
  lstrcpynW(pSet->szName, m_szCurrentName, CV_QS_NAME_CCH);
  // A replaced set still owns its old pairs. They are freed before the capture writes to the same
  // list pointer, so they neither leak nor mix with the new ones.
  VFreePairList(&pSet->pPairs);
  pSet->dwPairCount = DWCaptureCurrentPairs(&pSet->pPairs, TRUE);
  // The set was hidden because of its old contents, so its flags are cleared and the test is made
  // again on the settings just captured. This has to follow the copy and the capture. QSF_USER is
  // added afterwards, as clearing the flags would remove it.
  if (fReplace && (pSet->dwFlags & QSF_HIDDEN)) {
    pSet->dwFlags = 0;
    VHideIfNotApplicable(pSet);
  }
  m_bSetSelected = TRUE;
  pSet->dwFlags |= QSF_USER;
  pSet->dwVersion = CV_QS_VERSION;
  pSet->dwNameChars = CV_QS_NAME_CCH;
  pSet->dwSettingsSize = CV_QS_SETTINGS_SIZE;
  BWriteQuickSet(pSet, fReplace ? TRUE : FALSE);
  // A replaced set is already counted. For a new one the count and the next index of the store in
  // use go up by one, and VWriteMaxIndexCount runs after that so that it works with the raised
  // index.
  if (!fReplace) {
    ++m_nSetCount;
    if (m_bPerUserStore)
      ++m_nNextIndexUser;
    else
      ++m_nNextIndexPrinter;
    VWriteMaxIndexCount();
  }
  // With m_bSetSelected and QSF_USER now set, this disables Save, enables Delete and moves the
  // focus there.
  VUpdateSaveDeleteButtons(hwndSave, hwndDelete);
  return TRUE;
}

// ---- deleting

void CCVQuickSetManager::VDeleteSelected(HWND hwndOwner, HWND hwndCombo, HWND hwndSave, HWND hwndDelete) {
  if (ApplyImage(m_pOEMUIParam) == nullptr || hwndCombo == nullptr) return;
  // Text typed into the edit field without a matching selection gives CB_ERR, and then nothing is
  // deleted.
  LRESULT sel = SendMessageW(hwndCombo, CB_GETCURSEL, 0, 0);
  if (sel == CB_ERR) return;
  WCHAR sz[CV_QS_NAME_CCH + 1] = {};
  // CB_GETLBTEXT takes no buffer size, so the length has to be checked first. The longest accepted
  // name has CV_QS_NAME_CCH - 1 characters, which leaves room for the terminator.
  if (SendMessageW(hwndCombo, CB_GETLBTEXTLEN, WPARAM(sel), 0) > LRESULT(CV_QS_NAME_CCH - 1)) return;
  SendMessageW(hwndCombo, CB_GETLBTEXT, WPARAM(sel), reinterpret_cast<LPARAM>(sz));
  lstrcpynW(m_szCurrentName, sz, CV_QS_NAME_CCH);
  CCVQuickSet* pSet = PFindQuickSet(m_szCurrentName);
  if (pSet == nullptr) return;
  if (IShowMessage(hwndOwner, 3011, u"Are you sure you want to delete the selected item?",
                   MB_OKCANCEL | MB_ICONWARNING) != IDOK) {
    m_bSetSelected = TRUE;
    return;
  }
  // The stored value goes first, because the call needs the record that VFreeQuickSet releases.
  // After that pSet must not be used.
  BDeleteQuickSetValue(pSet);
  VFreeQuickSet(pSet);
  SendMessageW(hwndCombo, CB_DELETESTRING, WPARAM(sel), 0);
  VShowNamePrompt(hwndCombo, hwndSave, hwndDelete);
  // Takes the prompt text just shown as the current name, so that the deleted set's name does not
  // linger in m_szCurrentName.
  WCHAR szText[CV_QS_NAME_CCH] = {};
  GetWindowTextW(hwndCombo, szText, CV_QS_NAME_CCH);
  lstrcpynW(m_szCurrentName, szText, CV_QS_NAME_CCH);
  --m_nSetCount;
  SetFocus(hwndCombo);
  m_bSetDeleted = TRUE;
}

// Deletes by name without asking and without touching a combo box or buttons; a caller that wants
// a confirmation must ask beforehand. An unknown name changes neither the count nor m_bSetDeleted.
void CCVQuickSetManager::VDeleteSelectedSUI(HWND hwndUnused, LPCWSTR pszName) {
  (void)hwndUnused;
  if (ApplyImage(m_pOEMUIParam) == nullptr) return;
  lstrcpynW(m_szCurrentName, pszName != nullptr ? pszName : u"", CV_QS_NAME_CCH);
  CCVQuickSet* pSet = PFindQuickSet(m_szCurrentName);
  if (pSet == nullptr) return;
  BDeleteQuickSetValue(pSet);
  VFreeQuickSet(pSet);
  --m_nSetCount;
  m_bSetDeleted = TRUE;
}

// ---- applying

void CCVQuickSetManager::VApplySet(CCVQuickSet* pSet, PRIVATEDEVMODE* pState, CCVOemUI* pPlugin) {
  // The order of the steps matters. The settings block comes first because the watermark and the
  // media type are looked up from the values it brings. The pairs come next because
  // VRefreshHueGuardNodes reads the selections they make. Without a plug-in the steps after the
  // pairs are left out.
  if (pSet == nullptr || pState == nullptr) return;
  VCopyDevmodeFields(pState, &pSet->Settings, 1);
  // the watermark editor is the one of the sheet's Effects page
  if (pPlugin != nullptr) pPlugin->VSelectSetWatermark(pState);
  LPWSTR* ppF = nullptr;
  LPWSTR* ppO = nullptr;
  DWORD c = 0;
  // The same count sizes the arrays, bounds the loop that applies them and frees them, so the list
  // must not change in between.
  for (CVQUICKSETPAIR* q = pSet->pPairs; q != nullptr; q = q->pNext) ++c;
  if (IPairsToArrays(pSet->pPairs, &ppF, &ppO, c, nullptr) == CV_OPT_OK) {
    VApplyPairsToDevmode(pState, ppF, ppO, c);
    CCVCommon::VFreeStringArray(ppF, c);
    CCVCommon::VFreeStringArray(ppO, c);
  }
  if (pPlugin != nullptr) {
    if (pPlugin->m_UIContext.BIsMediaTypeTreeviewPopup()) VApplyMediaTypeMRU(pPlugin, pState);
    VSyncPostScriptMirror(pPlugin);
    VRefreshHueGuardNodes(&pPlugin->m_UIContext);
  }
}

// Brings the media type of the settings just applied into the recent list and onto the media item.
// It relies on VApplySet having copied the settings block into pState.
void CCVQuickSetManager::VApplyMediaTypeMRU(CCVOemUI* pPlugin, PRIVATEDEVMODE* pState) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (pPlugin == nullptr || pState == nullptr || p == nullptr || p->poemuiobj == nullptr) return;
  CCVUIContext& u = pPlugin->m_UIContext;
  if (!u.BIsMediaTypeTreeviewPopup()) return;
  OPTITEM* pItem = nullptr;
  if (CCVCommon::IFindOptItemByDMPubID(p, DMPUB_MEDIATYPE, 0, &pItem) != CV_OPT_OK || pItem == nullptr ||
      pItem->pOptType == nullptr)
    return;
  // The media type's name: the option whose id (the plug-in's id table
  // parallels the item's options) is the settings' media type.
  auto optionName = [&](int i) { return PszOptionText(pItem, i); };
  WCHAR szName[256] = {};
  const CVSHEETINFO& info = pPlugin->m_SheetInfo;
  // Compares the low 16 bits of the ids. With ids 1, 3, 2 and a combined media type of 3, index 1
  // matches and the name is the text of the item's second option.
  for (DWORD j = 0; info.pdwMediaTypeIds != nullptr && j < info.cMediaTypes; j++) {
    if ((WORD)info.pdwMediaTypeIds[j] != (WORD)pState->sCombinedMediaType) continue;
    if (LPCWSTR psz = optionName((int)j)) lstrcpynW(szName, psz, 256);
    break;
  }
  // Without a name, or when the combined type equals the plain media type, the recent list and the
  // item stay as they are.
  if (szName[0] == 0 || pState->sCombinedMediaType == pState->sMediaType) return;
  // The recent list: a name already there stays where it is; a new one
  // takes the first empty slot or, with all full, goes last.
  constexpr int kSlots = (int)(sizeof pState->aszMediaHistory / sizeof pState->aszMediaHistory[0]);
  constexpr int kSlotCch = (int)(sizeof pState->aszMediaHistory[0] / sizeof(WCHAR));
  int n = u.IGetMediaTreeviewCount();
  // Keeps the count between 0 and the number of slots, so that the loops below stay inside
  // aszMediaHistory. A count of 0 skips the list but still selects the item.
  n = n < 0 ? 0 : (n > kSlots ? kSlots : n);
  WCHAR(*slots)[kSlotCch] = pState->aszMediaHistory;
  bool fListed = false;
  for (int i = 0; i < n && !fListed; i++) fListed = slots[i][0] != 0 && lstrcmpW(slots[i], szName) == 0;
  if (!fListed && n > 0) {
    int free = -1;
    for (int i = 0; i < n && free < 0; i++)
      if (slots[i][0] == 0) free = i;
    if (free < 0) {
      // Shifts from the front, so each name is copied before its slot is overwritten, and the
      // oldest entry drops out. Plain, Transparency, Premium with Glossy added becomes
      // Transparency, Premium, Glossy. With one slot the loop does not run and that slot is
      // overwritten.
      for (int i = 0; i + 1 < n; i++) lstrcpynW(slots[i], slots[i + 1], kSlotCch);
      free = n - 1;
    }
    lstrcpynW(slots[free], szName, kSlotCch);
  }
  // Finds the option by its text and takes the first match. The selection and the changed flag are
  // set before LUpdateUISetting, which is handed the item in its new state.
  for (int i = 0; i < pItem->pOptType->Count; i++) {
    LPCWSTR psz = optionName(i);
    if (psz == nullptr || lstrcmpW(psz, szName) != 0) continue;
    pItem->Sel = i;
    pItem->Flags |= OPTIF_CHANGED;
    CCVCommon::LUpdateUISetting(p, pItem, 0, OEMCUIP_DOCPROP);
    break;
  }
}

// Carries the selections of the option items back into the HueGuard nodes. The list must hold each
// group node (kind 1) ahead of its members (kind 2), since a member's feature name is built from
// the last group seen: group Text and member Halftone give CVHueGuard_Text_Halftone. Members ahead
// of the first group are passed over, and a feature that is not found leaves its node unchanged.
void CCVQuickSetManager::VRefreshHueGuardNodes(CCVUIContext* pContext) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr || pContext == nullptr) return;
  std::u16string prefix;
  for (HueGuardOptionNode* n = pContext->m_pPresetHead; n != nullptr; n = n->pNext) {
    if (n->iKind == 1) {
      prefix = std::u16string(u"CVHueGuard_") + n->szName;
    } else if (n->iKind == 2 && !prefix.empty()) {
      const std::u16string feature = prefix + u"_" + n->szName;
      OPTITEM* pItem = nullptr;
      if (CCVCommon::IFindFeatureOptItem(p, feature.c_str(), &pItem) == CV_OPT_OK && pItem != nullptr)
        n->iIndex = (int)pItem->Sel - 3;
    }
  }
}

// Checks the arguments and leaves the lookup to m_DocUISettings; bad arguments give FALSE.
BOOL CCVQuickSetManager::BFindMemberEntry(LPCWSTR pszSetting, LPCWSTR pszFeature, LPWSTR pszValue, int cch) {
  if (pszSetting == nullptr || pszFeature == nullptr || pszValue == nullptr || cch <= 0) return FALSE;
  return m_DocUISettings.BGetPersistentValue(pszSetting, pszFeature, pszValue, cch);
}

// Returns the value's index instead of its text. The buffer arguments must still pass the same
// checks as in BFindMemberEntry, though nothing is written to the buffer; bad arguments give 0.
int CCVQuickSetManager::BFindMemberEntry2(LPCWSTR pszSetting, LPCWSTR pszFeature, LPWSTR pszValue, int cch) {
  if (pszSetting == nullptr || pszFeature == nullptr || pszValue == nullptr || cch <= 0) return 0;
  return m_DocUISettings.IGetPersistentIndex(pszSetting, pszFeature);
}

// The handles decide where the name comes from. A window with both buttons is read as a combo box,
// a window lacking either button as a list box, and no window means the factory set. A combo box
// passed without its buttons would therefore receive list box messages.
void CCVQuickSetManager::VApplySelected(HWND hwnd, HWND hwndSave, HWND hwndDelete, CCVOemUI* pPlugin) {
  if (ApplyImage(m_pOEMUIParam) == nullptr) return;
  const bool fCombo = hwnd != nullptr && hwndSave != nullptr && hwndDelete != nullptr;
  LRESULT sel = CB_ERR;
  WCHAR sz[CV_QS_NAME_CCH + 1] = {};
  if (fCombo) {
    sel = SendMessageW(hwnd, CB_GETCURSEL, 0, 0);
    if (sel != CB_ERR && SendMessageW(hwnd, CB_GETLBTEXTLEN, WPARAM(sel), 0) <= LRESULT(CV_QS_NAME_CCH - 1))
      SendMessageW(hwnd, CB_GETLBTEXT, WPARAM(sel), reinterpret_cast<LPARAM>(sz));
  } else if (hwnd != nullptr) {
    sel = SendMessageW(hwnd, LB_GETCURSEL, 0, 0);
    if (sel != LB_ERR && SendMessageW(hwnd, LB_GETTEXTLEN, WPARAM(sel), 0) <= LRESULT(CV_QS_NAME_CCH - 1))
      SendMessageW(hwnd, LB_GETTEXT, WPARAM(sel), reinterpret_cast<LPARAM>(sz));
  } else {
    lstrcpynW(sz, m_szFactoryName, CV_QS_NAME_CCH);
  }
  // The name and the flag are set before the lookup and stay set even when no such set exists.
  lstrcpynW(m_szCurrentName, sz, CV_QS_NAME_CCH);
  m_bSetSelected = TRUE;
  CCVQuickSet* pSet = PFindQuickSet(m_szCurrentName);
  if (pSet == nullptr) return;
  if (pPlugin != nullptr) VSetCurrentPlugin(pPlugin);
  // With a plug-in the set goes into that plug-in's UI state, otherwise into the manager's own
  // m_UIState.
  PRIVATEDEVMODE* pState = pPlugin != nullptr ? &pPlugin->m_UIContext.m_UIState : &m_UIState;
  VApplySet(pSet, pState, pPlugin);
  if (fCombo) {
    if (sel != CB_ERR) SendMessageW(hwnd, CB_SETCURSEL, WPARAM(sel), 0);
    VUpdateSaveDeleteButtons(hwndSave, hwndDelete);
  }
}

// Applies a set by the name given, without controls. Unlike VApplySelected it leaves
// m_szCurrentName alone, so code that reads that name afterwards still sees the earlier one.
void CCVQuickSetManager::VApplySelectedSUI(LPCWSTR pszName, CCVOemUI* pPlugin) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (ApplyImage(p) == nullptr) return;
  m_bSetSelected = TRUE;
  CCVQuickSet* pSet = PFindQuickSet(pszName);
  if (pSet == nullptr) return;
  if (pPlugin != nullptr) VSetCurrentPlugin(pPlugin);
  PRIVATEDEVMODE* pState = pPlugin != nullptr ? &pPlugin->m_UIContext.m_UIState : &m_UIState;
  VApplySet(pSet, pState, pPlugin);
  OPTITEM* pSource = nullptr;
  if (CCVCommon::IFindOptItemByDMPubID(p, DMPUB_DEFSOURCE, 0, &pSource) == CV_OPT_OK && pSource != nullptr &&
      pSource->Sel == 1) {
    CCVCommon::ISelectItemOptionByDMPubID(p, DMPUB_DEFSOURCE, 0, 1);
  }
}

void CCVQuickSetManager::VApplySelectedColor(HWND hwndCombo, HWND hwndSave, HWND hwndDelete, CCVOemUI* pPlugin) {
  if (ApplyImage(m_pOEMUIParam) == nullptr) return;
  LRESULT sel = CB_ERR;
  if (hwndCombo != nullptr) {
    WCHAR sz[CV_QS_NAME_CCH + 1] = {};
    sel = SendMessageW(hwndCombo, CB_GETCURSEL, 0, 0);
    if (sel != CB_ERR && SendMessageW(hwndCombo, CB_GETLBTEXTLEN, WPARAM(sel), 0) <= LRESULT(CV_QS_NAME_CCH - 1))
      SendMessageW(hwndCombo, CB_GETLBTEXT, WPARAM(sel), reinterpret_cast<LPARAM>(sz));
    lstrcpynW(m_szCurrentName, sz, CV_QS_NAME_CCH);
  } else {
    lstrcpynW(m_szCurrentName, m_szFactoryName, CV_QS_NAME_CCH);
  }
  m_bSetSelected = TRUE;
  WCHAR szDefault[512] = {};
  // The name loaded from the string module takes precedence over the one read above, which remains
  // when there is no module or the string cannot be loaded.
  if (m_hStringModule != nullptr &&
      CCVCommon::ILoadStringFromModule(m_hStringModule, CV_IDS_QS_DEFAULT_SET, szDefault, 512) > 0)
    lstrcpynW(m_szCurrentName, szDefault, CV_QS_NAME_CCH);
  CCVQuickSet* pSet = PFindQuickSet(m_szCurrentName);
  PRIVATEDEVMODE* pState = pPlugin != nullptr ? &pPlugin->m_UIContext.m_UIState : &m_UIState;
  if (pSet != nullptr) VApplySet(pSet, pState, pPlugin);
  if (hwndCombo != nullptr && hwndSave != nullptr && hwndDelete != nullptr) {
    if (sel != CB_ERR) SendMessageW(hwndCombo, CB_SETCURSEL, WPARAM(sel), 0);
    VUpdateSaveDeleteButtons(hwndSave, hwndDelete);
  }
}

// Save stays enabled although no name is typed, because BSaveCurrentAs answers the prompt text
// with the name dialog. m_szCurrentName is not changed here; VDeleteSelected updates it after the
// call.
void CCVQuickSetManager::VShowNamePrompt(HWND hwndCombo, HWND hwndSave, HWND hwndDelete) {
  if (hwndCombo != nullptr) SetWindowTextW(hwndCombo, m_szPrompt);
  if (hwndSave != nullptr) EnableWindow(hwndSave, TRUE);
  if (hwndDelete != nullptr) EnableWindow(hwndDelete, FALSE);
  m_bSetSelected = FALSE;
}

// Typed text is not a selection, even if it spells an existing set, so Delete is disabled either
// way. An invalid name also clears m_szCurrentName, so that a later button update does not go by
// the previous name.
void CCVQuickSetManager::VOnNameEdited(HWND hwndCombo, HWND hwndSave, HWND hwndDelete) {
  WCHAR sz[CV_QS_NAME_CCH] = {};
  if (hwndCombo != nullptr) GetWindowTextW(hwndCombo, sz, CV_QS_NAME_CCH);
  if (BIsValidPresetName(sz)) {
    if (hwndSave != nullptr) EnableWindow(hwndSave, TRUE);
    if (hwndDelete != nullptr) EnableWindow(hwndDelete, FALSE);
    lstrcpynW(m_szCurrentName, sz, CV_QS_NAME_CCH);
  } else {
    if (hwndSave != nullptr) EnableWindow(hwndSave, FALSE);
    if (hwndDelete != nullptr) EnableWindow(hwndDelete, FALSE);
    m_szCurrentName[0] = 0;
  }
  m_bSetSelected = FALSE;
}

// Sends each pair down one of three routes: public features to their items, stored custom paper
// sizes to the form item by display name, and the rest by keyword. A missing option counts as an
// empty text. The results land on the option items, not in pState.
void CCVQuickSetManager::VApplyPairsToDevmode(PRIVATEDEVMODE* pState, LPWSTR* ppszFeatures, LPWSTR* ppszOptions,
                                              DWORD c) {
  (void)pState;
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr || p->poemuiobj == nullptr || ppszFeatures == nullptr || ppszOptions == nullptr) return;
  for (DWORD i = 0; i < c; ++i) {
    LPCWSTR f = ppszFeatures[i];
    LPCWSTR o = ppszOptions[i] != nullptr ? ppszOptions[i] : u"";
    if (f == nullptr) continue;
    BYTE bId = 0;
    if (BIsPublicDevmodeFeature(f, &bId)) {
      VApplyPublicItemPair(bId, o);
    } else if ((lstrcmpiW(f, u"PageSize") == 0 || lstrcmpiW(f, u"PaperSize") == 0) && BIsStoredCustomSize(o)) {
      OPTITEM* pForm = nullptr;
      if (CCVCommon::IFindOptItemByDMPubID(p, DMPUB_FORMNAME, 0, &pForm) == CV_OPT_OK && pForm != nullptr)
        CCVCommon::ISelectOptionByDisplayName(p, pForm, o, OEMCUIP_DOCPROP);
    } else {
      // A feature this printer does not have is passed over.
      CCVCommon::ISelectOptionByKeyword(p, f, o, OEMCUIP_DOCPROP);
    }
  }
}

// Compares without regard to case. Copies and Collate share one id, so the caller has to tell them
// apart by the option text. For other features the id is set to 0 and the result is FALSE.
BOOL CCVQuickSetManager::BIsPublicDevmodeFeature(LPCWSTR pszFeature, BYTE* pbDMPubID) {
  BYTE b = 0;
  if (pszFeature != nullptr) {
    if (lstrcmpiW(pszFeature, u"Orientation") == 0)
      b = kOrientationItem;
    else if (lstrcmpiW(pszFeature, u"Copies") == 0 || lstrcmpiW(pszFeature, u"Collate") == 0)
      b = DMPUB_COPIES_COLLATE;
    else if (lstrcmpiW(pszFeature, u"PageOrder") == 0)
      b = kPageOrderItem;
    else if (lstrcmpiW(pszFeature, u"Duplex") == 0)
      b = DMPUB_DUPLEX;
  }
  if (pbDMPubID != nullptr) *pbDMPubID = b;
  return b != 0;
}

void CCVQuickSetManager::VApplyPublicItemPair(BYTE bDMPubID, LPCWSTR pszOption) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  PRIVATEDEVMODE* pdm = ApplyImage(p);
  if (p == nullptr || p->poemuiobj == nullptr || pdm == nullptr || pszOption == nullptr) return;
  // Duplex counts as a public feature, so its pair does not reach the keyword route either and
  // selects nothing here.
  if (bDMPubID == DMPUB_DUPLEX) return;
  if (bDMPubID == kOrientationItem || bDMPubID == kPageOrderItem) {
    OPTITEM* pItem = nullptr;
    if (CCVCommon::IFindOEMItemByDMPubID(p, bDMPubID, &pItem) != CV_OPT_OK || pItem == nullptr) return;
    LONG lValue = 0;
    if (bDMPubID == kOrientationItem) {
      // CVOrientationPortrait is accepted for PostScript only. Any text not recognised as portrait
      // gives 1.
      const bool fPortrait = lstrcmpiW(pszOption, u"PORTRAIT") == 0 ||
                             (pdm->dwPDLType == CV_PDL_PS && lstrcmpiW(pszOption, u"CVOrientationPortrait") == 0);
      lValue = fPortrait ? 0 : 1;
    } else {
      // A page order is stored as a decimal number; it goes to the public page-order item here and
      // to the plug-in's own item below. Text without a leading number gives 0.
      lValue = LONG(wcstol(pszOption, nullptr, 10));
      CCVCommon::ISelectItemOptionByDMPubID(p, DMPUB_PAGEORDER, 0, lValue);
    }
    pItem->Sel = lValue;
    pItem->Flags |= OPTIF_CHANGED;
    return;
  }
  if (bDMPubID == DMPUB_COPIES_COLLATE) {
    OPTITEM* pItem = nullptr;
    if (CCVCommon::IFindOptItemByDMPubID(p, DMPUB_COPIES_COLLATE, 0, &pItem) != CV_OPT_OK || pItem == nullptr) return;
    // Kept before the change because LUpdateUISetting is passed the previous selection. OFF and ON
    // switch the collate check box and leave the copy count alone; other text is read as the
    // count, so "3" sets Sel to 3.
    const LONG lPrevious = pItem->Sel;
    if (lstrcmpiW(pszOption, u"OFF") == 0)
      pItem->Flags &= ~OPTIF_ECB_CHECKED;
    else if (lstrcmpiW(pszOption, u"ON") == 0)
      pItem->Flags |= OPTIF_ECB_CHECKED;
    else
      pItem->Sel = LONG(wcstol(pszOption, nullptr, 10));
    pItem->Flags |= OPTIF_CHANGED;
    CCVCommon::LUpdateUISetting(p, pItem, DWORD(lPrevious), OEMCUIP_DOCPROP);
  }
}

BOOL CCVQuickSetManager::BIsStoredCustomSize(LPCWSTR pszPaper) { return BIsUserFormName(pszPaper); }

// ---- the name dialog

INT_PTR CALLBACK CCVQuickSetManager::IDlgProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_INITDIALOG: {
      // lParam is the manager that BSaveCurrentAs passed to DialogBoxParamW. It is kept in
      // DWLP_USER for later messages; a WM_COMMAND that arrives before that finds null and is
      // rejected.
      auto* pManager = reinterpret_cast<CCVQuickSetManager*>(lParam);
      if (pManager == nullptr) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
      }
      pManager->VSetNameDlgTexts(hwnd);
      SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
      return TRUE;
    }
    case WM_COMMAND: {
      auto* pManager = reinterpret_cast<CCVQuickSetManager*>(GetWindowLongPtrW(hwnd, DWLP_USER));
      if (pManager == nullptr) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
      }
      const WORD wId = LOWORD(wParam);
      const WORD wCode = HIWORD(wParam);
      if (wCode == 0 && wId == IDOK) {
        // The name must be read while the edit field exists: BSaveCurrentAs looks at
        // m_szCurrentName after the dialog is gone.
        pManager->VGetTypedName();
        EndDialog(hwnd, IDOK);
        return TRUE;
      }
      if (wCode == 0 && wId == IDCANCEL) {
        EndDialog(hwnd, IDCANCEL);
        return TRUE;
      }
      if (wCode == EN_CHANGE && wId == IDC_TXT_PRESET_NAME) {
        WCHAR sz[CV_QS_NAME_CCH] = {};
        GetDlgItemTextW(hwnd, IDC_TXT_PRESET_NAME, sz, CV_QS_NAME_CCH);
        // OK starts disabled and follows the typed text, so the dialog is confirmed with a name
        // that BIsValidPresetName accepts.
        EnableWindow(GetDlgItem(hwnd, IDOK), BIsValidPresetName(sz));
        return TRUE;
      }
      return FALSE;
    }
    case WM_CLOSE:
      EndDialog(hwnd, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

// Keeps the control handles in the manager for VGetTypedName; they are valid while the dialog is
// open. The literal texts are passed along with the string ids.
void CCVQuickSetManager::VSetNameDlgTexts(HWND hwndDlg) {
  m_hNameEdit = GetDlgItem(hwndDlg, IDC_TXT_PRESET_NAME);
  m_hNameLabel = GetDlgItem(hwndDlg, IDC_STA_PRESET_NAME);
  m_hNameGroup = GetDlgItem(hwndDlg, IDC_GB_PRESET_NAME);
  m_hNameOK = GetDlgItem(hwndDlg, IDOK);
  m_hNameCancel = GetDlgItem(hwndDlg, IDCANCEL);
  VSetWindowTextFromId(3008, hwndDlg, u"Print Task Quicksets");
  VSetWindowTextFromId(3012, m_hNameLabel, u"Please type a name for the new Print Task Quick Set:");
  VSetWindowTextFromId(3013, m_hNameGroup, u"Name");
  VSetWindowTextFromId(849, m_hNameOK, u"OK");
  VSetWindowTextFromId(850, m_hNameCancel, u"Cancel");
  EnableWindow(m_hNameOK, FALSE);
  // Leaves room for the terminator, so a typed name fits the CV_QS_NAME_CCH buffers without being
  // cut.
  if (m_hNameEdit != nullptr) SendMessageW(m_hNameEdit, EM_LIMITTEXT, CV_QS_NAME_CCH - 1, 0);
}

void CCVQuickSetManager::VGetTypedName() {
  WCHAR sz[CV_QS_NAME_CCH] = {};
  if (m_hNameEdit != nullptr) GetWindowTextW(m_hNameEdit, sz, CV_QS_NAME_CCH);
  lstrcpynW(m_szCurrentName, sz, CV_QS_NAME_CCH);
}
