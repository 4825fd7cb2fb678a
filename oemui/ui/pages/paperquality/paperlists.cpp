// The Paper/Quality page's paper-size and paper-type lists: the plain
// option lists of most printers, the short lists of recently used sizes and
// types (kept in the private DEVMODE) that end in "More..." on printers
// that ask for tree pop-ups, the default sizes of the helper document, the
// size-dimension text, the document size paired with a borderless size and
// the stored form that matches a loaded roll.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/formstore.h"
#include "common/optionaccess.h"
#include "common/uibase.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/windows.h"

namespace {

// Upper limit for the places used in the recent sizes and types. The counts the context reports go
// through PlClampPlaces before they index either history.
constexpr int kRecentPlaces = 8;
// The row length of the type history. The pointer named places in VFillMediaTypeList is declared
// with it, so the code compiles only while it equals the array's own row length. Longer names are
// cut to 127 characters.
constexpr int kTypeNameCch = 128;

CCVUIContext* PlContext(CVPAGEPARAMS* b) { return b != nullptr ? static_cast<CCVUIContext*>(b->apv[1]) : nullptr; }
CVSHEETINFO* PlSheetInfo(CVPAGEPARAMS* b) { return b != nullptr ? static_cast<CVSHEETINFO*>(b->apv[3]) : nullptr; }
CCVXmlRules* PlRules(CVPAGEPARAMS* b) { return b != nullptr ? static_cast<CCVXmlRules*>(b->apv[4]) : nullptr; }
CCVOemUI* PlPlugin(CVPAGEPARAMS* b) { return b != nullptr ? static_cast<CCVOemUI*>(b->apv[5]) : nullptr; }
// A null result covers a missing block, a missing context and a missing parameter alike, so
// callers need just one test.
OEMCUIPPARAM* PlParam(CVPAGEPARAMS* b) {
  CCVUIContext* c = PlContext(b);
  return c != nullptr ? c->m_pOEMUIParam : nullptr;
}


// A missing item counts as having no options, so loops over it simply do not run.
int PlOptionCount(const OPTITEM* pItem) {
  return pItem != nullptr && pItem->pOptType != nullptr ? pItem->pOptType->Count : 0;
}

OPTITEM* PlPublicItem(OEMCUIPPARAM* p, BYTE bDMPubID) {
  OPTITEM* pItem = nullptr;
  if (p == nullptr || CCVCommon::IFindOptItemByDMPubID(p, bDMPubID, 0, &pItem) != CV_OPT_OK) return nullptr;
  return pItem;
}

// With no context or no working DEVMODE the name falls back to "PaperSize", so the result is never
// empty.
std::u16string PlSizeFeature(CCVUIContext* c) {
  PRIVATEDEVMODE* pdm = c != nullptr ? c->PWorkDevmode() : nullptr;
  return pdm != nullptr && pdm->dwPDLType == CV_PDL_PS ? u"PageSize" : u"PaperSize";
}

// A null or unknown text selects row 0 and does not clear the selection, so a filled combo always
// ends up showing something.
void PlSelectExact(HWND hCombo, LPCWSTR pszText) {
  LRESULT i = pszText != nullptr ? SendMessageW(hCombo, CB_FINDSTRINGEXACT, (WPARAM)-1, reinterpret_cast<LPARAM>(pszText))
                                 : CB_ERR;
  SendMessageW(hCombo, CB_SETCURSEL, i == CB_ERR ? 0 : (WPARAM)i, 0);
}

// The store index of a DEVMODE paper id: standard sizes are printer form
// id - 1, stored forms keep their id.
SHORT PlStoreIndex(SHORT sId) { return sId < CV_STORED_FORM_BASE ? SHORT(sId - 1) : sId; }

// The store, when it holds forms for this printer's user.
CCVFormStore* PlStore(OEMCUIPPARAM* p) {
  CCVFormStore* pStore = CCVFormStore::PGetInstance();
  if (pStore == nullptr || p == nullptr || pStore->SGetFormCount(2, p->hPrinter) <= 0) return nullptr;
  return pStore;
}

// Expects a store index, not a DEVMODE id. The recent sizes can be passed as they are, because
// stored forms have the same number in both.
bool PlIsStoredSize(CCVFormStore* pStore, OEMCUIPPARAM* p, SHORT sIndex) {
  return pStore != nullptr && (pStore->BIsBorderlessForm(sIndex, p->hPrinter) || pStore->BIsUserCustomForm(sIndex, p->hPrinter));
}

bool PlHasForm(CCVFormStore* pStore, OEMCUIPPARAM* p, SHORT sIndex) {
  CVFORMENTRY form{};
  return pStore != nullptr && sIndex >= 0 && pStore->BGetForm(sIndex, p->hPrinter, &form);
}

// The document's current size as the store sees it: TRUE for a borderless
// twin or a per-user custom form, with its record.
bool PlCurrentStoredForm(OEMCUIPPARAM* p, CVFORMENTRY* pForm) {
  if (p == nullptr || p->pPublicDM == nullptr) return false;
  CCVFormStore* pStore = PlStore(p);
  // The DEVMODE id is converted first: the standard id 9 is looked up as index 8, while a stored
  // form keeps its number. Passing the raw id would read the neighbouring standard form.
  const SHORT sIndex = PlStoreIndex(p->pPublicDM->dmPaperSize);
  return PlIsStoredSize(pStore, p, sIndex) && pStore->BGetForm(sIndex, p->hPrinter, pForm);
}

// The option keywords of a feature in option order.
std::vector<std::u16string> PlKeywords(OEMCUIPPARAM* p, LPCWSTR pszFeature) {
  std::vector<std::u16string> out;
  LPWSTR* ppsz = nullptr;
  DWORD c = 0;
  if (CCVCommon::IGetOptionKeywords(p, pszFeature, &ppsz, &c, OEMCUIP_DOCPROP) == CV_OPT_OK)
    for (DWORD i = 0; i < c; i++) out.push_back(ppsz[i] != nullptr ? ppsz[i] : u"");
  if (ppsz != nullptr) CCVCommon::VFreeStringArray(ppsz, c);
  return out;
}

// Commits an item's new selection; an option carrying the constraint mark
// loses it for the commit so that the core takes the choice.
void PlCommitSelection(OEMCUIPPARAM* p, OPTITEM* pItem, LONG lSel) {
  // The previous index has to be read before Sel is overwritten, as the update call wants it.
  // There is no range check here: the caller must pass an index inside the item's option array.
  const LONG lPrevious = pItem->Sel;
  pItem->Sel = lSel;
  pItem->Flags |= OPTIF_CHANGED;
  OPTPARAM& op = pItem->pOptType->pOptParam[lSel];
  const bool fMarked = (op.Flags & OPTPF_OVERLAY_WARNING_ICON) != 0;
  if (fMarked) op.Flags &= ~OPTPF_OVERLAY_WARNING_ICON;
  CCVCommon::LUpdateUISetting(p, pItem, (DWORD)lPrevious, OEMCUIP_DOCPROP);
  // The mark is only lifted for the length of the commit. Without putting it back the option would
  // lose its warning icon although the constraint still holds.
  if (fMarked) op.Flags |= OPTPF_OVERLAY_WARNING_ICON;
}

// Keeps a count inside the history arrays: -1 becomes 0, 5 stays 5 and 12 becomes 8.
int PlClampPlaces(int n) { return n < 0 ? 0 : (n > kRecentPlaces ? kRecentPlaces : n); }

}  // namespace

// Has to run before the list methods, which use these handles and do not look the controls up
// again. A control that the dialog template lacks leaves a null handle, which PeShow and several
// methods test for.
void CCVPaperQualityTab::VAttachListControls(HWND hDlg) {
  m_hListsDialog = hDlg;
  m_hSizeCombo = GetDlgItem(hDlg, 439);
  m_hSizeLabel = GetDlgItem(hDlg, 437);
  m_hSizeDimensions = GetDlgItem(hDlg, 440);
  m_hTypeCombo = GetDlgItem(hDlg, 435);
  m_hTypeLabel = GetDlgItem(hDlg, 434);
  m_hSourceCombo = GetDlgItem(hDlg, 433);
  m_hSourceLabel = GetDlgItem(hDlg, 432);
  m_hCoverList = GetDlgItem(hDlg, 427);
  m_hDifferentPaper = GetDlgItem(hDlg, 430);
  m_hCoverPrinted = GetDlgItem(hDlg, 431);
  m_hExceptionsLabel = GetDlgItem(hDlg, 438);
  m_hExceptionsList = GetDlgItem(hDlg, 436);
  m_hExceptionsSettings = GetDlgItem(hDlg, 493);
  m_hExceptionsConstraint = GetDlgItem(hDlg, 1003);
}

// ---- recognising options

std::u16string CCVPaperQualityTab::SKeywordOfDisplayName(CCVUIContext* pContext, LPCWSTR pszFeature, LPCWSTR pszName) {
  OEMCUIPPARAM* p = pContext != nullptr ? pContext->m_pOEMUIParam : nullptr;
  if (p == nullptr || pszName == nullptr) return {};
  LPWSTR* ppszKeys = nullptr;
  LPWSTR* ppszNames = nullptr;
  DWORD cKeys = 0, cNames = 0;
  std::u16string keyword;
  // Keywords and names come from two separate calls and are paired by index, so different counts
  // make the pairing meaningless and give an empty result. Names are compared without regard to
  // case, and the first match wins.
  if (pContext->IGetOptionKeywordsCached(p, pszFeature, &ppszKeys, &cKeys, OEMCUIP_DOCPROP) == CV_OPT_OK &&
      CCVCommon::IGetOptionDisplayNames(p, pszFeature, &ppszNames, &cNames) == CV_OPT_OK && cKeys == cNames) {
    for (DWORD i = 0; i < cNames; i++)
      if (ppszNames[i] != nullptr && ppszKeys[i] != nullptr && lstrcmpiW(ppszNames[i], pszName) == 0) {
        keyword = ppszKeys[i];
        break;
      }
  }
  // Reached on success and failure alike, as the first call may have delivered its array when the
  // second one failed. The keyword was copied before, so it outlives the arrays.
  if (ppszKeys != nullptr) CCVCommon::VFreeStringArray(ppszKeys, cKeys);
  if (ppszNames != nullptr) CCVCommon::VFreeStringArray(ppszNames, cNames);
  return keyword;
}

// Tells whether a display name is still one of the printer's types; nothing is set.
// VFillMediaTypeList uses it to find stored types that the printer no longer offers. The
// comparison is case-sensitive.
BOOL CCVPaperQualityTab::BIsMediaTypeSet(CVPAGEPARAMS* pBlock, LPCWSTR pszName) {
  OPTITEM* pItem = PlPublicItem(PlParam(pBlock), DMPUB_MEDIATYPE);
  if (pItem == nullptr || pszName == nullptr) return FALSE;
  for (int i = 0; i < PlOptionCount(pItem); i++) {
    LPCWSTR psz = PszOptionText(pItem, i);
    if (psz != nullptr && lstrcmpW(psz, pszName) == 0) return TRUE;
  }
  return FALSE;
}

// No selection is changed: the combo's row is translated to its MediaType keyword, which is copied
// to the rules for the quality macros. FALSE means the row names no type, as with "More...", and
// the caller then skips the macros.
BOOL CCVPaperQualityTab::VSelectMediaTypeItem(HWND hDlg, CVPAGEPARAMS* pBlock) {
  CCVUIContext* c = PlContext(pBlock);
  CCVXmlRules* pRules = PlRules(pBlock);
  OEMCUIPPARAM* p = PlParam(pBlock);
  HWND hCombo = hDlg != nullptr ? GetDlgItem(hDlg, 435) : m_hTypeCombo;
  if (c == nullptr || p == nullptr || hCombo == nullptr) return FALSE;
  LRESULT sel = SendMessageW(hCombo, CB_GETCURSEL, 0, 0);
  if (sel == CB_ERR) return FALSE;
  const std::u16string keyword = SKeywordOfDisplayName(c, u"MediaType", ComboEntryText(hCombo, sel).c_str());
  if (keyword.empty()) return FALSE;
  if (pRules != nullptr) lstrcpynW(pRules->m_Quality.szMediaTypeValue, keyword.c_str(), CV_QUALITY_VALUE_CCH);
  return TRUE;
}

// ---- the recent-types list

int CCVPaperQualityTab::VFillMediaSubList(CVPAGEPARAMS* pBlock, LPCWSTR pszName) {
  // Fills empty places of the type history with the option of the same index and leaves the others
  // alone. With 3 empty places and the options A, B, C the history becomes A, B, C; the result is
  // then 1 for A and 0 for B. VOnMediaTypeChanged skips the recording when it gets 1.
  CCVUIContext* c = PlContext(pBlock);
  OPTITEM* pItem = PlPublicItem(PlParam(pBlock), DMPUB_MEDIATYPE);
  if (c == nullptr || pItem == nullptr) return 1;
  PRIVATEDEVMODE* pState = c->PState();
  const int N = PlClampPlaces(c->IGetMediaTreeviewCount());
  for (int i = 0; i < N; i++) {
    LPCWSTR psz = PszOptionText(pItem, i);
    if (pState->aszMediaHistory[i][0] == 0 && psz != nullptr) lstrcpynW(pState->aszMediaHistory[i], psz, kTypeNameCch);
  }
  return pszName != nullptr && lstrcmpiW(pszName, pState->aszMediaHistory[0]) == 0 ? 1 : 0;
}

void CCVPaperQualityTab::VFillMediaTypeList(CVPAGEPARAMS* pBlock, LPCWSTR pszName) {
  CCVUIContext* c = PlContext(pBlock);
  OEMCUIPPARAM* p = PlParam(pBlock);
  if (c == nullptr || p == nullptr) return;
  PRIVATEDEVMODE* pState = c->PState();
  WCHAR (*places)[kTypeNameCch] = pState->aszMediaHistory;
  const int N = PlClampPlaces(c->IGetMediaTreeviewCount());
  const BOOL fWide = c->BIsWidebedPrinter();

  // Repair: places whose type is no option any more (empty ones too) take
  // the first options that are in no place yet. Only the places found
  // missing by this recording are filled.
  std::vector<int> missing;
  // All 8 places are checked here, not only the N that the printer shows.
  for (int i = 0; i < kRecentPlaces; i++) {
    if (!BIsMediaTypeSet(pBlock, places[i])) {
      missing.push_back(i);
      m_fTypeListRepair = TRUE;
    }
  }
  m_iMissingTypePlaces = (int)missing.size();
  // While the repair flag is set, the recording and the refill of the combo below are both
  // skipped, so the repaired places are not shifted in the same call.
  if (m_fTypeListRepair && m_iMissingTypePlaces > 0) {
    OPTITEM* pItem = PlPublicItem(p, DMPUB_MEDIATYPE);
    // Only the first 8 options are candidates, and the gaps are filled from the last one
    // backwards: with places 2 and 5 missing, the first unlisted option goes to 5 and the next to
    // 2. An option already in some place is passed over so that it does not appear twice.
    for (int l = 0; l < kRecentPlaces && l < PlOptionCount(pItem) && m_iMissingTypePlaces > 0; l++) {
      LPCWSTR psz = PszOptionText(pItem, l);
      if (psz == nullptr) continue;
      bool fListed = false;
      for (int i = 0; i < kRecentPlaces && !fListed; i++) fListed = lstrcmpW(places[i], psz) == 0;
      if (fListed) continue;
      lstrcpynW(places[missing.back()], psz, kTypeNameCch);
      missing.pop_back();
      m_iMissingTypePlaces--;
    }
  }

  if (pszName != nullptr && lstrcmpW(pszName, u" ") != 0 && m_fMediaTypeTreePopup) {
    // Returns true when no place was free, so the result answers "is the history full" and not
    // "was it stored". With N equal to 0 it reports full, which is why the shifts below test N as
    // well.
    auto putInFreePlace = [&]() {
      for (int i = 0; i < N; i++) {
        if (places[i][0] == 0) {
          lstrcpynW(places[i], pszName, kTypeNameCch);
          return false;
        }
      }
      return true;  // full
    };
    bool fFound = false, fFull = false;
    const LRESULT cEntries = SendMessageW(m_hTypeCombo, CB_GETCOUNT, 0, 0);
    // The last row is left out of the search because VFillMediaTypeCombo2 ends the list with
    // "More...".
    for (LRESULT i = 0; i + 1 < cEntries && !fFound; i++) fFound = ComboEntryText(m_hTypeCombo, i) == pszName;
    if (!fFound && !m_fTypeListRepair) {
      for (int i = 0; i < N && !fFound; i++) fFound = places[i][0] != 0 && lstrcmpW(places[i], pszName) == 0;
      if (!fFound) fFull = putInFreePlace();
    }
    if (fFound && !m_fLoadedType && fWide && !m_fTypeListRepair) fFull = putInFreePlace();
    if (fFull && !m_fTypeListRepair && ((fWide && !fFound) || !fWide) && N > 0) {
      // The oldest type is at place 0 and the newest at N - 1. With A, B, C stored and D chosen,
      // the places become B, C, D.
      for (int i = 0; i + 1 < N; i++) lstrcpynW(places[i], places[i + 1], kTypeNameCch);
      lstrcpynW(places[N - 1], pszName, kTypeNameCch);
    }
    if (fFull && fFound && fWide && N > 0) {
      // On large-format printers a type that is already stored moves to the newest place. With A,
      // B, C stored and A chosen again the order becomes B, C, A; a type that is already last
      // needs no move.
      int bound = (int)(cEntries > 0 ? cEntries - 1 : 0);
      if (bound > N) bound = N;
      int j = bound;
      for (int i = 0; i < bound; i++)
        if (lstrcmpW(places[i], pszName) == 0) {
          j = i;
          break;
        }
      if (j + 1 != N && j < N) {
        for (int i = j; i + 1 < N; i++) lstrcpynW(places[i], places[i + 1], kTypeNameCch);
        lstrcpynW(places[N - 1], pszName, kTypeNameCch);
      }
    }
  }
  if (!m_fTypeListRepair) VFillMediaTypeCombo2(m_hTypeCombo, pBlock);
  // Selects the name even when the combo was not refilled. If the name has no row, the first one
  // is selected.
  PlSelectExact(m_hTypeCombo, pszName);
}

void CCVPaperQualityTab::VFillMediaTypeCombo2(HWND hCombo, CVPAGEPARAMS* pBlock) {
  CCVUIContext* c = PlContext(pBlock);
  CVSHEETINFO* pInfo = PlSheetInfo(pBlock);
  OEMCUIPPARAM* p = PlParam(pBlock);
  if (c == nullptr || p == nullptr || hCombo == nullptr) return;
  const int N = PlClampPlaces(c->IGetMediaTreeviewCount());
  const bool fCustomAllowed = !c->BHasCurrentOption(u"CVNoCustomMediaSupport");
  // Checked before the combo is emptied, so a list without tree pop-up or without type ids keeps
  // its present rows.
  if (pInfo == nullptr || pInfo->pdwMediaTypeIds == nullptr || !m_fMediaTypeTreePopup) return;
  SendMessageW(hCombo, CB_RESETCONTENT, 0, 0);
  OPTITEM* pItem = PlPublicItem(p, DMPUB_MEDIATYPE);
  PRIVATEDEVMODE* pState = c->PState();
  LPCWSTR pszCurrent = nullptr;
  bool fCurrentFound = false;
  for (DWORD i = 0; i < pInfo->cMediaTypes; i++) {
    // sMediaType is signed, and the cast to WORD stops the sign from spreading: -1 is compared as
    // 0xFFFF and not 0xFFFFFFFF. The position in the id table is then used as option index, so
    // both must be in the same order.
    if (pInfo->pdwMediaTypeIds[i] == (DWORD)(WORD)pState->sMediaType) {
      pszCurrent = PszOptionText(pItem, (LONG)i);
      fCurrentFound = true;
      break;
    }
  }
  std::u16string first;
  // The current type leads the list, except on printers with the named feature, where it appears
  // only if it is among the recent types. If no id matches the document's type, option 0 leads
  // instead.
  if (fCurrentFound && pszCurrent != nullptr && !c->BHasCurrentOption(u"CVQKDMediaTypeTreeviewCount")) first = pszCurrent;
  else if (!fCurrentFound && PszOptionText(pItem, 0) != nullptr) first = PszOptionText(pItem, 0);
  if (!first.empty()) SendMessageW(hCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(first.c_str()));
  // The recent types in option order; the entry already shown first is not
  // listed twice.
  for (int o = 0; o < PlOptionCount(pItem); o++) {
    LPCWSTR psz = PszOptionText(pItem, o);
    if (psz == nullptr || first == psz) continue;
    for (int i = 0; i < N; i++) {
      if (lstrcmpW(pState->aszMediaHistory[i], psz) == 0) {
        SendMessageW(hCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(psz));
        break;
      }
    }
  }
  // The add-custom-paper entry: large-format printers whose printer data
  // can be written and that can start the colour-management program.
  if (c->BIsWidebedPrinter() && fCustomAllowed) {
    HANDLE hOpened = nullptr;
    BOOL fOpened = FALSE;
    const bool fWritable = CCVCommon::BIsLocalPrinter(p->hPrinter) ||
                           !CCVCommon::BOpenPrinterForWrite(p->hPrinter, p->pPrinterName, p->pPublicDM, &hOpened,
                                                            &fOpened);
    if (fWritable && BBuildColorCenterCommand(pBlock, static_cast<CCVOemUI*>(pBlock->apv[5]))) {
      const std::u16string entry = cvxui::LoadText(c, 5634, u"Add Custom Paper") + u"...";
      const LRESULT n = SendMessageW(hCombo, CB_GETCOUNT, 0, 0);
      WCHAR szLast[300] = {};
      // The text is fetched only if it fits the buffer of 300 with its terminating null. A longer
      // last row leaves szLast empty, which differs from the entry, so the entry is added.
      if (n > 0 && SendMessageW(hCombo, CB_GETLBTEXTLEN, (WPARAM)(n - 1), 0) < 300)
        SendMessageW(hCombo, CB_GETLBTEXT, (WPARAM)(n - 1), reinterpret_cast<LPARAM>(szLast));
      if (!cvxui::SameText(szLast, entry.c_str()))
        SendMessageW(hCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
    }
    // The handle is closed only after the command was built, and only when the call above reported
    // that it opened one.
    if (fOpened && hOpened != nullptr) ClosePrinter(hOpened);
  }
  std::u16string more = cvxui::LoadText(c, 3119, u"More...");
  // "More..." goes in last on purpose: VOnMediaTypeSelChange treats the last row as the pop-up
  // entry on printers that are not large-format, and VFillMediaTypeList leaves the last row out of
  // its search.
  SendMessageW(hCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(more.c_str()));
  PlSelectExact(hCombo, PszOptionText(pItem, pItem != nullptr ? pItem->Sel : -1));
}

// Undoes a combo choice that was not a type by selecting the item's committed option again. Plain
// lists are left alone.
void CCVPaperQualityTab::VReselectMediaType(HWND hCombo, CVPAGEPARAMS* pBlock) {
  if (!m_fMediaTypeTreePopup || hCombo == nullptr) return;
  OPTITEM* pItem = PlPublicItem(PlParam(pBlock), DMPUB_MEDIATYPE);
  PlSelectExact(hCombo, PszOptionText(pItem, pItem != nullptr ? pItem->Sel : -1));
}

void CCVPaperQualityTab::VOnMediaTypeChanged(CVPAGEPARAMS* pBlock) {
  CCVUIContext* c = PlContext(pBlock);
  if (c == nullptr) return;
  // Plain lists are bound straight to the option and keep no history, so none of the recent-type
  // steps apply to them.
  if (!m_fMediaTypeTreePopup) {
    BOOL fChanged = FALSE;
    c->IBindOptionToControl(DMPUB_MEDIATYPE, nullptr, m_hTypeCombo, &fChanged, OEMCUIP_DOCPROP, 1, FALSE, 0, nullptr);
    c->IBindOptionToControl(DMPUB_MEDIATYPE, nullptr, m_hTypeCombo, &fChanged, OEMCUIP_DOCPROP, 2, FALSE, 0, nullptr);
    return;
  }
  OPTITEM* pItem = PlPublicItem(PlParam(pBlock), DMPUB_MEDIATYPE);
  if (pItem == nullptr) return;
  std::u16string name = PszOptionText(pItem, pItem->Sel) != nullptr ? PszOptionText(pItem, pItem->Sel) : u"";
  // On large-format printers the empty places are filled first. If the current type is then the
  // first place, the list is neither recorded nor refilled by this call.
  if (c->BIsWidebedPrinter()) m_fLoadedType = VFillMediaSubList(pBlock, name.c_str());
  if (!m_fLoadedType) VFillMediaTypeList(pBlock, name.c_str());
}

// ---- the recent-sizes list

void CCVPaperQualityTab::VSelectCustomSizeItem(CVPAGEPARAMS* pBlock) {
  CCVUIContext* c = PlContext(pBlock);
  OEMCUIPPARAM* p = PlParam(pBlock);
  if (c == nullptr || p == nullptr || p->pPublicDM == nullptr) return;
  PRIVATEDEVMODE* pState = c->PState();
  // The history mixes two kinds of number: values below CV_STORED_FORM_BASE are option indexes and
  // values from it upwards are stored form ids. Code that reads it has to tell them apart before
  // using an entry as an index.
  SHORT* a = pState->asPaperSizeHistory;
  CCVFormStore* pStore = PlStore(p);
  OPTITEM* pItem = PlPublicItem(p, DMPUB_FORMNAME);
  const SHORT sId = p->pPublicDM->dmPaperSize;
  CVFORMENTRY form{};
  const bool fStored = PlIsStoredSize(pStore, p, PlStoreIndex(sId)) && pStore->BGetForm(PlStoreIndex(sId), p->hPrinter, &form);
  if (pState->dwPaperQualityWord != 0) return;
  const int n = PlClampPlaces(c->IGetPaperTreeviewCount());
  const int cOptions = PlOptionCount(pItem);
  // A size that has disappeared is closed up from the right. With 4 places 5, x, 7, 8 and x gone,
  // the result is 5, 7, 8, 8; the repeated last value does no harm in the list, as
  // VFillPaperSizeCombo shows a run of equal entries once.
  if (pStore != nullptr) {
    for (int i = 0; i < n; i++) {
      const SHORT v = a[i];
      const bool fFails = v < 0 || !PlHasForm(pStore, p, v) || (v < CV_STORED_FORM_BASE && v >= cOptions);
      if (!fFails) continue;
      if (i == n - 1) a[i] = -1;
      else
        for (int j = i; j + 1 < n; j++) a[j] = a[j + 1];
    }
  }
  // An empty combo stops the recording, so this method has to be called before the combo is reset
  // and not after. The clean-up above has been done by then.
  if (m_hSizeCombo == nullptr || SendMessageW(m_hSizeCombo, CB_GETCOUNT, 0, 0) <= 0 || pItem == nullptr || n == 0) return;
  LPCWSTR pszName = fStored ? form.szName : PszOptionText(pItem, pItem->Sel);
  const SHORT sKey = fStored ? sId : (SHORT)pItem->Sel;
  LRESULT at = pszName != nullptr ? SendMessageW(m_hSizeCombo, CB_FINDSTRINGEXACT, (WPARAM)-1, reinterpret_cast<LPARAM>(pszName))
                                  : CB_ERR;
  // A size the combo does not show enters at the front and the last one drops out: 3, 5, 7 with
  // the new size 9 becomes 9, 3, 5.
  if (at == CB_ERR) {
    for (int i = n - 1; i >= 1; i--) a[i] = a[i - 1];
    a[0] = sKey;
    return;
  }
  int k = -1;
  for (int i = 0; i < n && k < 0; i++)
    if (a[i] == sKey) k = i;
  if (k < 0) return;
  const SHORT v = a[k];
  // A size that is already stored moves to the front: 3, 5, 7 with 7 chosen becomes 7, 3, 5. The
  // value is kept in v because the shift overwrites its place. A size that is shown but not stored
  // changes nothing.
  for (int i = k; i >= 1; i--) a[i] = a[i - 1];
  a[0] = v;
}

void CCVPaperQualityTab::VFillPaperSizeCombo(HWND hCombo, CVPAGEPARAMS* pBlock) {
  CCVUIContext* c = PlContext(pBlock);
  OEMCUIPPARAM* p = PlParam(pBlock);
  if (c == nullptr || p == nullptr || p->pPublicDM == nullptr || hCombo == nullptr) return;
  CVFORMENTRY current{};
  const bool fStored = PlCurrentStoredForm(p, &current);
  OPTITEM* pItem = PlPublicItem(p, DMPUB_FORMNAME);
  if (pItem == nullptr) return;
  const BOOL fWide = c->BIsWidebedPrinter();
  const std::u16string feature = PlSizeFeature(c);
  // The size feature's value (its current option unless the rules hand
  // another) as a display name.
  WCHAR szValue[256] = {};
  // The buffer is both input and output of the rules call: it starts with the current option and
  // is left as it is unless the rules replace it.
  lstrcpynW(szValue, c->SCurrentOption(feature.c_str()).c_str(), 256);
  c->VGetOptionViaRules(PlPlugin(pBlock), feature.c_str(), szValue);
  std::u16string d;
  LPWSTR pszName = nullptr;
  if (szValue[0] != 0 && c->IGetOptionDisplayNameEx(p, feature.c_str(), szValue, &pszName) == CV_OPT_OK && pszName != nullptr)
    d = pszName;
  if (pszName != nullptr) LocalFree(pszName);
  LPCWSTR pszSelected = PszOptionText(pItem, pItem->Sel);

  // The recent sizes are updated while the combo still holds its old rows, because
  // VSelectCustomSizeItem compares the size with them. The update is skipped while both
  // default-size flags are set.
  if (!(m_fDefaultSize && m_fSameForm)) {
    if ((!d.empty() && (pszSelected == nullptr || d != pszSelected)) || fWide) VSelectCustomSizeItem(pBlock);
  }
  if (pszSelected == nullptr) return;
  SendMessageW(hCombo, CB_RESETCONTENT, 0, 0);
  LRESULT pos = 0;
  const bool fAddCurrent = !d.empty() && !fWide;
  // The current size goes in first, yet ends up below the recent ones, because each of those is
  // inserted at a counted row starting from 0. With Legal current and A4 and A3 stored, the rows
  // are A4, A3, Legal and then "More...".
  if (fAddCurrent) SendMessageW(hCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(d.c_str()));
  const SHORT* a = c->PState()->asPaperSizeHistory;
  const int n = PlClampPlaces(c->IGetPaperTreeviewCount());
  CCVFormStore* pStore = PlStore(p);
  for (int i = 0; i < n; i++) {
    if (i != n - 1 && a[i] == a[i + 1]) continue;  // a run of equal entries shows once
    const SHORT f = a[i];
    std::u16string text;
    // The stored forms are tried first, as their ids would be out of range as option indexes. An
    // entry that fits neither case leaves the text empty and is passed over, which also covers
    // unused places holding -1.
    if (PlIsStoredSize(pStore, p, f)) {
      CVFORMENTRY form{};
      if (pStore->BGetForm(f, p->hPrinter, &form)) text = form.szName;
    } else if (f >= 0 && f < PlOptionCount(pItem) && PszOptionText(pItem, f) != nullptr) {
      text = PszOptionText(pItem, f);
    }
    // the current size added above is not listed twice
    if (text.empty() || (fAddCurrent && text == d)) continue;
    SendMessageW(hCombo, CB_INSERTSTRING, (WPARAM)pos++, reinterpret_cast<LPARAM>(text.c_str()));
  }
  std::u16string more = cvxui::LoadText(c, 3119, u"More...");
  // Position -1 appends the row without sorting, so the command entries stay below the papers.
  SendMessageW(hCombo, CB_INSERTSTRING, (WPARAM)-1, reinterpret_cast<LPARAM>(more.c_str()));
  if (fWide && c->BHasCurrentOption(u"CVPrintWithMargins")) {
    std::u16string margins = cvxui::LoadText(c, 6537, u"Oversize/Margins...");
    SendMessageW(hCombo, CB_INSERTSTRING, (WPARAM)-1, reinterpret_cast<LPARAM>(margins.c_str()));
  }
  // A stored size is selected by its form name, because the option item's selection does not name
  // it.
  PlSelectExact(hCombo, fStored && current.szName[0] != 0 ? current.szName : pszSelected);
}

void CCVPaperQualityTab::VSelectSizeByName(CVPAGEPARAMS* pBlock, LPCWSTR pszName) {
  if (m_hSizeCombo == nullptr || pszName == nullptr) return;
  if (m_fPaperSizeTreePopup) {
    // the size goes to the front of the recent sizes (which the list shows
    // and the settings keep) while the list does not hold it yet
    if (SendMessageW(m_hSizeCombo, CB_FINDSTRINGEXACT, (WPARAM)-1, reinterpret_cast<LPARAM>(pszName)) == CB_ERR)
      VSelectCustomSizeItem(pBlock);
    VFillPaperSizeCombo(m_hSizeCombo, pBlock);
  }
  LRESULT at = SendMessageW(m_hSizeCombo, CB_FINDSTRINGEXACT, (WPARAM)-1, reinterpret_cast<LPARAM>(pszName));
  // A size that is still missing after the refill gets a row of its own, so the name passed in is
  // shown even when the history did not take it.
  if (at == CB_ERR) at = SendMessageW(m_hSizeCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(pszName));
  if (at >= 0) SendMessageW(m_hSizeCombo, CB_SETCURSEL, (WPARAM)at, 0);
}

// ---- default sizes

namespace {

// The default size keywords of the helper document ("CVDefaultPaperSize").
bool PlDefaultSizeKeywords(CCVXmlRules* pRules, std::vector<std::u16string>* pOut) {
  if (pRules == nullptr || !pRules->BIsLoaded()) return false;
  IXMLDOMNode* pFirst = nullptr;
  if (!pRules->BFindGroup(&pFirst, pRules, u"CVDefaultPaperSize") || pFirst == nullptr) return false;
  LPWSTR* ppsz1 = nullptr;
  LPWSTR* ppsz2 = nullptr;
  DWORD c1 = 0, c2 = 0;
  const bool fRead = pRules->BGetGroupLists(pFirst, &ppsz1, &ppsz2, &c1, &c2) == 1;
  // The node is released as soon as its lists are read; the arrays are separate and are freed
  // below, after the keywords have been copied. The second list is not used, but it has to be
  // freed too.
  pFirst->Release();
  for (DWORD i = 0; fRead && i < c1; i++) pOut->push_back(ppsz1[i] != nullptr ? ppsz1[i] : u"");
  if (ppsz1 != nullptr) CCVCommon::VFreeStringArray(ppsz1, c1);
  if (ppsz2 != nullptr) CCVCommon::VFreeStringArray(ppsz2, c2);
  return fRead && ppsz1 != nullptr;
}

// The position is at the same time the option index, because PlKeywords keeps option order and
// stores null keywords as empty strings.
int PlIndexOfKeyword(const std::vector<std::u16string>& keywords, const std::u16string& k) {
  for (size_t i = 0; i < keywords.size(); i++)
    if (keywords[i] == k) return (int)i;
  return -1;
}

}  // namespace

// Writes default sizes into the recent sizes and returns no index: TRUE only means that the
// defaults could be read. Keywords the printer lacks are passed over without leaving a gap. With
// defaults at options 0, none and 4, places 0 and 1 receive 0 and 4, and the later places keep
// their values.
BOOL CCVPaperQualityTab::IGetDefaultPaperSizeIndex(CVPAGEPARAMS* pBlock) {
  CCVUIContext* c = PlContext(pBlock);
  OEMCUIPPARAM* p = PlParam(pBlock);
  std::vector<std::u16string> defaults;
  if (c == nullptr || p == nullptr || !PlDefaultSizeKeywords(PlRules(pBlock), &defaults)) return FALSE;
  DWORD first = 0, second = 0;
  c->VGetPaperSizeTreeviewRange(&first, &second);
  const std::vector<std::u16string> keywords = PlKeywords(p, PlSizeFeature(c).c_str());
  SHORT* a = c->PState()->asPaperSizeHistory;
  int place = 0;
  for (size_t i = 0; i < defaults.size() && i < (size_t)PlClampPlaces((int)first) && place < kRecentPlaces; i++) {
    int o = PlIndexOfKeyword(keywords, defaults[i]);
    if (o >= 0) a[place++] = (SHORT)o;
  }
  return TRUE;
}

void CCVPaperQualityTab::ISelectDefaultPaperSize(CVPAGEPARAMS* pBlock) {
  CCVUIContext* c = PlContext(pBlock);
  OEMCUIPPARAM* p = PlParam(pBlock);
  if (c == nullptr || p == nullptr || !m_fPaperSizeTreePopup) return;
  DWORD dwFirst = 0, dwSecond = 0;
  c->VGetPaperSizeTreeviewRange(&dwFirst, &dwSecond);
  const int first = PlClampPlaces((int)dwFirst), second = PlClampPlaces((int)dwSecond);
  SHORT* a = c->PState()->asPaperSizeHistory;
  CCVFormStore* pStore = PlStore(p);
  const int cOptions = PlOptionCount(PlPublicItem(p, DMPUB_FORMNAME));
  // Decides which later entries may move forward: an option index below the option count, or a
  // stored id whose form still exists. The value -1 marks a free place.
  auto valid = [&](SHORT v) {
    return v != -1 && ((v >= 0 && v < cOptions) || (v >= CV_STORED_FORM_BASE && PlHasForm(pStore, p, v)));
  };
  int removed = 0;
  // Gaps are closed by pulling up the next valid entry, also from places beyond the visible ones.
  // With 4 places 2, x, 6, 3 and nothing valid behind them, the result is 2, 6, 3, -1, and removed
  // ends at 1.
  for (int i = 0; i < second; i++) {
    const SHORT v = a[i];
    const bool fFails = v == -1 || !PlHasForm(pStore, p, v) || (v < CV_STORED_FORM_BASE && v >= cOptions);
    if (!fFails) continue;
    a[i] = -1;
    removed++;
    for (int j = i + 1; j < kRecentPlaces; j++) {
      if (!valid(a[j])) continue;
      a[i] = a[j];
      a[j] = -1;
      removed--;
      break;
    }
  }
  std::vector<std::u16string> defaults;
  // Defaults are added only when fewer than first entries survived. With second 5, first 3 and 3
  // removed, 2 entries are kept; 2 is less than 3, so one default goes to place 2 and the loop
  // stops.
  if (second - first < removed && PlDefaultSizeKeywords(PlRules(pBlock), &defaults)) {
    const std::vector<std::u16string> keywords = PlKeywords(p, PlSizeFeature(c).c_str());
    int k = second - removed;
    const int kept = second - removed;
    for (size_t d = 0; d < defaults.size() && (int)d < first && k < first && k < kRecentPlaces; d++) {
      const int o = PlIndexOfKeyword(keywords, defaults[d]);
      if (o < 0) continue;
      bool fListed = false;
      // A default is compared only with the surviving entries, so a size the user already has is
      // not added again.
      for (int i = 0; i < kept && !fListed; i++) fListed = a[i] == o;
      if (!fListed) a[k++] = (SHORT)o;
    }
  }
  VRepairResizeTarget(pBlock);
}

void CCVPaperQualityTab::VRepairResizeTarget(CVPAGEPARAMS* pBlock) {
  CCVUIContext* c = PlContext(pBlock);
  OEMCUIPPARAM* p = PlParam(pBlock);
  if (c == nullptr || p == nullptr || p->pPublicDM == nullptr) return;
  PRIVATEDEVMODE* pState = c->PState();
  // Repairs the paper a document is fitted to when its form no longer exists. Without fitting
  // there is nothing to repair, and without a usable store the target cannot be judged, so it
  // stays.
  if (pState->dwFitToOtherSize == 0) return;
  CCVFormStore* pStore = PlStore(p);
  if (pStore == nullptr || PlHasForm(pStore, p, PlStoreIndex(pState->sFitPaperSize))) return;
  pState->sFitPaperSize = p->pPublicDM->dmPaperSize;
  // The working DEVMODE is changed together with the stored settings; otherwise the two would name
  // different target papers.
  if (PRIVATEDEVMODE* pWork = c->PWorkDevmode()) pWork->sFitPaperSize = p->pPublicDM->dmPaperSize;
  m_sDefaultPaperId = p->pPublicDM->dmPaperSize;
}

BOOL CCVPaperQualityTab::VSelectDefaultSize(CVPAGEPARAMS* pBlock) {
  CCVUIContext* c = PlContext(pBlock);
  if (c == nullptr) return FALSE;
  DWORD dwFirst = 0, dwSecond = 0;
  c->VGetPaperSizeTreeviewRange(&dwFirst, &dwSecond);
  const int second = PlClampPlaces((int)dwSecond);
  SHORT* a = c->PState()->asPaperSizeHistory;
  // Decides from the first used place whether the history is real. Two equal neighbours, as in 0,
  // 0, 0, 0, mean that it was never filled, and it is cleared for the defaults. A differing
  // neighbour, as in 5, 2, means real entries, and FALSE leaves them alone. All places at -1 also
  // lead to the defaults.
  for (int i = 0; i <= second - 2; i++) {
    if (a[i] == -1) continue;
    if (i == second - 2 || a[i] != a[i + 1]) return FALSE;
    for (int j = 0; j < second; j++) a[j] = -1;
    break;
  }
  IGetDefaultPaperSizeIndex(pBlock);
  return TRUE;
}

// ---- committing a size

void CCVPaperQualityTab::VCommitPaperSizeChoice(CVPAGEPARAMS* pBlock) {
  CCVUIContext* c = PlContext(pBlock);
  OEMCUIPPARAM* p = PlParam(pBlock);
  if (c == nullptr || p == nullptr || p->pPublicDM == nullptr) return;
  OPTITEM* pItem = PlPublicItem(p, DMPUB_FORMNAME);
  if (pItem == nullptr || m_hSizeCombo == nullptr) return;
  const LRESULT sel = SendMessageW(m_hSizeCombo, CB_GETCURSEL, 0, 0);
  if (sel == CB_ERR) return;
  DEVMODEW* pPublic = p->pPublicDM;
  PRIVATEDEVMODE* pState = c->PState();
  CCVFormStore* pStore = CCVFormStore::PGetInstance();
  // The combo text is looked up among the item's options first. The result -1 means the row is not
  // one of them, so it may be a stored form, which is then looked up by name.
  const int o = CCVCommon::IFindOptionIndexOfComboText((int)sel, m_hSizeCombo, pItem);
  if (o == -1) {
    const std::u16string text = ComboEntryText(m_hSizeCombo, sel);
    const SHORT i = pStore != nullptr ? pStore->SFindFormIndex(text.c_str(), 1, p->hPrinter) : -1;
    if (i >= 0) {
      pPublic->dmPaperSize = SHORT(CV_STORED_FORM_BASE + i);
      pState->sPaperSize = pPublic->dmPaperSize;
      // A DEVMODE form name has 32 characters including the terminating null, so longer names are
      // cut.
      lstrcpynW(pPublic->dmFormName, text.c_str(), 32);
      // the settings carry the stored size's dimensions with its id
      CVFORMENTRY form{};
      if (pStore->BGetForm(pPublic->dmPaperSize, p->hPrinter, &form)) {
        // The store counts in thousandths of a millimetre and DEVMODE in tenths, hence the
        // division by 100: 215900 becomes 2159, the width of Letter.
        pState->sPaperWidth = pPublic->dmPaperWidth = SHORT(form.Size.cx / 100);
        pState->sPaperLength = pPublic->dmPaperLength = SHORT(form.Size.cy / 100);
      }
    }
  } else {
    PlCommitSelection(p, pItem, o);
    // Read after the commit and not before, so that the settings take the id the document has once
    // the new option is in force.
    pState->sPaperSize = pPublic->dmPaperSize;
  }
  // While the document is not being fitted to another paper, its target follows the chosen size. A
  // borderless size does not become the target here, and a size beyond the printer's range is left
  // to VUpdateSelectedPaperId.
  if (pState->dwFitToOtherSize == 0) {
    if (c->BIsPaperLargerThanRange(PlSheetInfo(pBlock))) c->VUpdateSelectedPaperId();
    else if (!c->BIsBorderlessPaperSelected()) pState->sFitPaperSize = pPublic->dmPaperSize;
  }
  // Looked up again by form name for both branches, because an option of the printer can be a
  // stored form as well. In that case its store id replaces the standard one.
  const SHORT i = pStore != nullptr ? pStore->SFindFormIndex(pPublic->dmFormName, 1, p->hPrinter) : -1;
  if (i >= 0) {
    const SHORT sId = SHORT(CV_STORED_FORM_BASE + i);
    pPublic->dmPaperSize = sId;
    if (pState->dwFitToOtherSize == 0) {
      pState->sFitPaperSize = sId;
      CVFORMENTRY form{};
      // At 100 percent the custom size follows the form. These fields take the store's own unit,
      // so nothing is divided here, unlike for the DEVMODE sizes above.
      if (pState->sScaling == 100 && pStore->BGetForm(sId, p->hPrinter, &form)) {
        pState->dwCustomWidth = (DWORD)form.Size.cx;
        pState->dwCustomLength = (DWORD)form.Size.cy;
      }
    }
  }
}

// Passes the committed size on to the plug-in; the combo is not touched. PostScript printers get
// the option's display name, stored forms get their form name with the store id as index, and
// other sizes get the keyword with the option index. VCommitPaperSizeChoice has to run first.
void CCVPaperQualityTab::VSelectPaperSize(CVPAGEPARAMS* pBlock) {
  CCVUIContext* c = PlContext(pBlock);
  OEMCUIPPARAM* p = PlParam(pBlock);
  CCVOemUI* pPlugin = PlPlugin(pBlock);
  if (c == nullptr || p == nullptr || p->pPublicDM == nullptr || pPlugin == nullptr) return;
  OPTITEM* pItem = PlPublicItem(p, DMPUB_FORMNAME);
  const int iSel = pItem != nullptr ? (int)pItem->Sel : 0;
  PRIVATEDEVMODE* pWork = c->PWorkDevmode();
  if (pWork != nullptr && pWork->dwPDLType == CV_PDL_PS) {
    LPCWSTR pszName = PszOptionText(pItem, iSel);
    if (c->BHasCurrentOption(u"PageSize") && pszName != nullptr) pPlugin->VApplyDocUISetting(u"PageSize", pszName, iSel);
    return;
  }
  CCVFormStore* pStore = CCVFormStore::PGetInstance();
  const SHORT i = pStore != nullptr ? pStore->SFindFormIndex(p->pPublicDM->dmFormName, 1, p->hPrinter) : -1;
  if (i >= 0) {
    CVFORMENTRY form{};
    p->pPublicDM->dmPaperSize = SHORT(CV_STORED_FORM_BASE + i);
    if (pStore->BGetForm(p->pPublicDM->dmPaperSize, p->hPrinter, &form))
      pPlugin->VApplyDocUISetting(u"PaperSize", form.szName, CV_STORED_FORM_BASE + i);
    return;
  }
  const std::u16string keyword = c->SCurrentOption(u"PaperSize");
  if (!keyword.empty()) pPlugin->VApplyDocUISetting(u"PaperSize", keyword.c_str(), iSel);
}

// Brings the size list in line with a size that may have been changed elsewhere, for example by a
// macro. If the current size can be found and selected in the combo the method ends there;
// otherwise the document itself is set back to Letter.
void CCVPaperQualityTab::VOnPaperSizeChanged(CVPAGEPARAMS* pBlock) {
  CCVUIContext* c = PlContext(pBlock);
  OEMCUIPPARAM* p = PlParam(pBlock);
  if (c == nullptr || p == nullptr) return;
  VSetPaperSizeDimensionsText(pBlock);
  m_fPaperSizeTreePopup = c->BIsPaperSizeTreeviewPopup();
  if (m_fPaperSizeTreePopup) {
    VFillPaperSizeCombo(m_hSizeCombo, pBlock);
  } else {
    BOOL fChanged = FALSE;
    c->IBindOptionToControl(DMPUB_FORMNAME, nullptr, m_hSizeCombo, &fChanged, OEMCUIP_DOCPROP, 1, FALSE, 0, nullptr);
  }
  OPTITEM* pItem = PlPublicItem(p, DMPUB_FORMNAME);
  CVFORMENTRY form{};
  std::u16string name;
  // A stored form's name takes precedence over the item's selection, which does not describe such
  // a size.
  if (PlCurrentStoredForm(p, &form) && form.szName[0] != 0) name = form.szName;
  else if (PszOptionText(pItem, pItem != nullptr ? pItem->Sel : -1) != nullptr) name = PszOptionText(pItem, pItem->Sel);
  const int at = name.empty() ? -1 : CCVCommon::IFindComboItemByText(name.c_str(), m_hSizeCombo);
  if (at >= 0 && SendMessageW(m_hSizeCombo, CB_SETCURSEL, (WPARAM)at, 0) != CB_ERR) return;
  if (m_hSizeCombo == nullptr || pItem == nullptr) return;
  // Nothing to show: the size goes back to Letter.
  const std::u16string feature = PlSizeFeature(c);
  CVOPTIONSEARCH search{};
  search.pParam = p;
  search.pszFeature = feature.c_str();
  search.pszOption = u"LETTER";
  search.pItem = pItem;
  const int iLetter = CCVCommon::IFindOptionIndexByKeyword(&search);
  if (iLetter >= 0 && iLetter < PlOptionCount(pItem)) {
    // Committed only if Letter is not selected already, so the update call is not made for an
    // unchanged option.
    if (pItem->Sel != iLetter) PlCommitSelection(p, pItem, iLetter);
    SendMessageW(m_hSizeCombo, CB_SETCURSEL, (WPARAM)iLetter, 0);
  }
  if (m_hListsDialog != nullptr) InvalidateRect(m_hListsDialog, nullptr, TRUE);
  // The text set at the start described the size that could not be shown, so it is built again for
  // Letter. The macros then run as for a choice by the user, and the type list is refreshed after
  // them.
  VSetPaperSizeDimensionsText(pBlock);
  CCVXmlRules* pRules = PlRules(pBlock);
  if (pRules != nullptr && pRules->BIsLoaded()) pRules->BRunFeatureMacros(feature.c_str(), u"LETTER", p);
  VOnMediaTypeChanged(pBlock);
}

// ---- the borderless pair

BOOL CCVPaperQualityTab::BGetDocumentPaperSizeName(CVPAGEPARAMS* pBlock, LPWSTR pszName) {
  CCVUIContext* c = PlContext(pBlock);
  CCVXmlRules* pRules = PlRules(pBlock);
  if (c == nullptr || pszName == nullptr) return FALSE;
  const std::u16string keyword = c->SCurrentOption(u"PaperSize");
  if (pRules == nullptr || !pRules->BIsLoaded() || keyword.empty()) return FALSE;
  IXMLDOMNode* pFirst = pRules->PFirstBorderless();
  if (pFirst == nullptr) return FALSE;
  WCHAR szOther[256] = {};
  float l = 0, r = 0, t = 0, bt = 0;
  // The search also delivers four margins, which are not needed here. The caller's buffer must
  // hold 256 characters, and it is written only on success, so on FALSE it keeps its old content.
  const BOOL found = pRules->BFindBorderlessPaper(pFirst, keyword.c_str(), szOther, &l, &r, &t, &bt);
  pFirst->Release();
  if (!found) return FALSE;
  lstrcpynW(pszName, szOther, 256);
  return TRUE;
}

BOOL CCVPaperQualityTab::BIsBorderlessCounterpart(CVPAGEPARAMS* pBlock) {
  WCHAR sz[256] = {};
  return BGetDocumentPaperSizeName(pBlock, sz) && sz[0] != 0;
}

// Switches the document to the size paired with the current one, going through the combo so that
// VCommitPaperSizeChoice can be used as for a choice by hand. FALSE means there is no pair or it
// could not be selected.
BOOL CCVPaperQualityTab::VOnPaperSizeSelected(CVPAGEPARAMS* pBlock) {
  CCVUIContext* c = PlContext(pBlock);
  OEMCUIPPARAM* p = PlParam(pBlock);
  if (c == nullptr || p == nullptr || m_hSizeCombo == nullptr) return FALSE;
  WCHAR szPair[256] = {};
  if (!BGetDocumentPaperSizeName(pBlock, szPair) || szPair[0] == 0) return FALSE;
  OPTITEM* pItem = PlPublicItem(p, DMPUB_FORMNAME);
  if (m_fPaperSizeTreePopup) {
    const std::vector<std::u16string> keywords = PlKeywords(p, u"PaperSize");
    for (size_t i = 0; i < keywords.size(); i++) {
      if (keywords[i] != szPair) continue;
      LPCWSTR pszName = PszOptionText(pItem, (LONG)i);
      if (pszName == nullptr) return FALSE;
      // The recent sizes may not contain the paired size, so it gets a temporary row for the
      // commit to read. The refill two steps later rebuilds the list without that extra row.
      LRESULT at = SendMessageW(m_hSizeCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(pszName));
      SendMessageW(m_hSizeCombo, CB_SETCURSEL, (WPARAM)at, 0);
      VCommitPaperSizeChoice(pBlock);
      VSelectPaperSize(pBlock);
      VFillPaperSizeCombo(m_hSizeCombo, pBlock);
      return TRUE;
    }
    return FALSE;
  }
  const LRESULT n = SendMessageW(m_hSizeCombo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; i++) {
    const std::u16string text = ComboEntryText(m_hSizeCombo, i);
    // Rows show display names while the pair is a keyword, so each row is translated before the
    // comparison. A row that is no paper translates to an empty keyword and cannot match.
    if (SKeywordOfDisplayName(c, u"PaperSize", text.c_str()) != szPair) continue;
    if (SendMessageW(m_hSizeCombo, CB_SETCURSEL, (WPARAM)i, 0) == CB_ERR) return FALSE;
    VCommitPaperSizeChoice(pBlock);
    VSelectPaperSize(pBlock);
    return TRUE;
  }
  return FALSE;
}

// ---- the size-dimension text

void CCVPaperQualityTab::VSetPaperSizeDimensionsText(CVPAGEPARAMS* pBlock) {
  CCVUIContext* c = PlContext(pBlock);
  OEMCUIPPARAM* p = PlParam(pBlock);
  CVSHEETINFO* pInfo = PlSheetInfo(pBlock);
  if (c == nullptr || p == nullptr || p->pPublicDM == nullptr || pInfo == nullptr) return;
  CCVFormStore* pStore = CCVFormStore::PGetInstance();
  const SHORT iForm = pStore != nullptr ? pStore->SFindFormIndex(p->pPublicDM->dmFormName, 1, p->hPrinter) : -1;
  // A stored form is given its store id before the dimensions are asked for, since the lookup goes
  // by id.
  if (iForm >= 0) p->pPublicDM->dmPaperSize = SHORT(CV_STORED_FORM_BASE + iForm);
  CVPAPERTABLE table{pInfo->cPapers, pInfo->pwPaperIds, pInfo->pPaperSizes};
  LONG lWidth = 0, lLength = 0;
  if (!c->BGetPaperDimensions(p->pPublicDM->dmPaperSize, &lWidth, &lLength, &table)) return;
  PRIVATEDEVMODE* pState = c->PState();
  const std::u16string unit =
      pState->dwMetric != 0 ? cvxui::LoadText(c, 3334, u"mm") : cvxui::LoadText(c, 3333, u"inches");
  std::u16string w, h;
  if (pState->dwMetric != 0) {
    // Rounds to whole millimetres, with an exact half going down: 215.9 gives 216, 279.4 gives 279
    // and 10.5 gives 10.
    auto round = [](float x) {
      const float up = std::ceil(x);
      return (int)(up - x >= 0.5f ? std::floor(x) : up);
    };
    w = cvx::base::Utf8ToWide(std::to_string(round((float)lWidth / 10.0f)));
    h = cvx::base::Utf8ToWide(std::to_string(round((float)lLength / 10.0f)));
  } else {
    LPWSTR psz = nullptr;
    // The dimensions are in tenths of a millimetre and an inch has 254 of these: 2159 gives 8.5
    // and 2794 gives 11.
    if (CCVUIBase::BFormatNumber((float)lWidth / 254.0f, &psz) && psz != nullptr) w = psz;
    if (psz != nullptr) LocalFree(psz);
    psz = nullptr;
    if (CCVUIBase::BFormatNumber((float)lLength / 254.0f, &psz) && psz != nullptr) h = psz;
    if (psz != nullptr) LocalFree(psz);
  }
  PRIVATEDEVMODE* pWork = c->PWorkDevmode();
  const DWORD dwPdl = pWork != nullptr ? pWork->dwPDLType : 0;
  // On large-format printers the width comes first, except for orientation 2 in one of the three
  // listed languages; dwTransverse reverses the result. With PCL3, orientation 2 and dwTransverse
  // 0 the length comes first. Other printers go by the orientation alone.
  const bool fException = pState->sOrientation == 2 && (dwPdl == CV_PDL_PCL3 || dwPdl == CV_PDL_CVGL2 || dwPdl == CV_PDL_PCL3GUI);
  bool fWidthFirst;
  if (c->BIsWidebedPrinter()) fWidthFirst = pState->dwTransverse != 0 ? fException : !fException;
  else fWidthFirst = pState->sOrientation == 1;
  const std::u16string numbers = fWidthFirst ? w + u" \u00D7 " + h : h + u" \u00D7 " + w;
  const std::u16string text = numbers + u" " + unit;
  lstrcpynW(m_szSizeDimensions, text.c_str(), 256);
  if (m_hSizeDimensions != nullptr) {
    SetWindowTextW(m_hSizeDimensions, m_szSizeDimensions);
    InvalidateRect(m_hSizeDimensions, nullptr, TRUE);
  }
}

// ---- forms of loaded rolls

BOOL CCVPaperQualityTab::VAddRollSizes(double dWidth, double dLength, LPWSTR pszName, BOOL* pfRotated) {
  // Searches the printer's forms and the stored ones for a loaded roll's size; nothing is added.
  // The page's own parameter block is used, so m_Params must be filled in before the call.
  OEMCUIPPARAM* p = PlParam(&m_Params);
  CCVFormStore* pStore = CCVFormStore::PGetInstance();
  if (pStore == nullptr || p == nullptr) return FALSE;
  // The inputs are in inches and are converted to the store's thousandths of a millimetre: 8.5 by
  // 11 becomes 215900 by 279400.
  const double w = dWidth * 25400.0, l = dLength * 25400.0;
  const int cPrinter = pStore->SGetFormCount(0, p->hPrinter);
  const int cStored = pStore->SGetFormCount(1, p->hPrinter);
  for (int i = 0; i < cPrinter + cStored; i++) {
    // One counter runs over both groups. With 100 printer forms, i = 102 is the stored form at
    // CV_STORED_FORM_BASE + 2.
    const SHORT sIndex = i < cPrinter ? SHORT(i) : SHORT(CV_STORED_FORM_BASE + (i - cPrinter));
    CVFORMENTRY form{};
    if (!pStore->BGetForm(sIndex, p->hPrinter, &form)) continue;
    const double fw = form.Size.cx, fl = form.Size.cy;
    BOOL fRotated;
    // The width may differ by 1 mm and the length by 3 mm. Each form is tried upright before it is
    // tried turned, and the first form that fits either way ends the search, so a turned match can
    // win over an upright one later in the list.
    if (std::fabs(w - fw) <= 1000.0 && std::fabs(l - fl) <= 3000.0) fRotated = FALSE;
    else if (std::fabs(w - fl) <= 1000.0 && std::fabs(l - fw) <= 3000.0) fRotated = TRUE;
    else continue;
    // Both outputs are optional and are written only on a match. The name buffer must hold 256
    // characters.
    if (pszName != nullptr) lstrcpynW(pszName, form.szName, 256);
    if (pfRotated != nullptr) *pfRotated = fRotated;
    return TRUE;
  }
  return FALSE;
}
