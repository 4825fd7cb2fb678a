// Paper source and covers on the Paper/Quality page. Each entry of the
// different-paper list (first page, other pages, last page and the covers)
// keeps its own paper source and paper type in a slot of the page; the UI
// state keeps the bin value and the paper-type id of each entry. The maps
// between source options, bins and paper-type ids work on the printer's
// DeviceCapabilities lists of the sheet information.
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/loadedinput.h"
#include "common/optionaccess.h"
#include "common/uibase.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/windows.h"

namespace {

// Raised when the paper size changed; the next refill of the source combo
// lowers it and keeps the source a macro chose for the new size.
bool g_fPaperSizeChanged = false;

// The page block carries its objects as untyped pointers: context in apv[1], sheet information in
// apv[3], rules in apv[4], plug-in in apv[5]. The casts are unchecked, so these positions must
// match whatever fills the block. A null block gives null, which lets callers test the result
// alone.
CCVUIContext* PsContext(CVPAGEPARAMS* b) { return b != nullptr ? static_cast<CCVUIContext*>(b->apv[1]) : nullptr; }
CVSHEETINFO* PsInfo(CVPAGEPARAMS* b) { return b != nullptr ? static_cast<CVSHEETINFO*>(b->apv[3]) : nullptr; }
CCVXmlRules* PsRules(CVPAGEPARAMS* b) { return b != nullptr ? static_cast<CCVXmlRules*>(b->apv[4]) : nullptr; }
CCVOemUI* PsPlugin(CVPAGEPARAMS* b) { return b != nullptr ? static_cast<CCVOemUI*>(b->apv[5]) : nullptr; }
OEMCUIPPARAM* PsParam(CVPAGEPARAMS* b) {
  CCVUIContext* c = PsContext(b);
  return c != nullptr ? c->m_pOEMUIParam : nullptr;
}

// A null parameter block and a failed lookup both come back as null, so callers can nest this with
// PsParam and test once.
OPTITEM* PsItem(OEMCUIPPARAM* p, BYTE bDMPubID) {
  OPTITEM* pItem = nullptr;
  if (p == nullptr || CCVCommon::IFindOptItemByDMPubID(p, bDMPubID, 0, &pItem) != CV_OPT_OK) return nullptr;
  return pItem;
}

// The index is checked against the option count before the array is read, so an index such as -1
// simply counts as unmarked.
bool PsMarked(const OPTITEM* pItem, LONG i) {
  return pItem != nullptr && pItem->pOptType != nullptr && i >= 0 && i < pItem->pOptType->Count &&
         (pItem->pOptType->pOptParam[i].Flags & OPTPF_OVERLAY_WARNING_ICON) != 0;
}


// The bin name i of the sheet information (24 characters each).
std::u16string PsBinName(const CVSHEETINFO* pInfo, DWORD i) {
  if (pInfo == nullptr || pInfo->pBinNames == nullptr || i >= pInfo->cBins) return {};
  // Names sit in fixed records without separators, so name 2 starts at character 48. A name that
  // fills all 24 characters has no terminator, which is why the length is counted with a limit
  // instead of reading to a zero.
  const WCHAR* p = pInfo->pBinNames + 24 * i;
  size_t n = 0;
  while (n < 24 && p[n] != 0) n++;
  return std::u16string(p, n);
}
bool PsHasBinNames(const CVSHEETINFO* pInfo) { return pInfo != nullptr && pInfo->pBinNames != nullptr && pInfo->cBins > 0; }

// A missing check box counts as unchecked, so a page without the different-paper box behaves as if
// one source and type served the whole document.
bool PsChecked(HWND h) { return h != nullptr && SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// The current option of a feature as its display name.
std::u16string PsCurrentDisplayName(CCVUIContext* c, LPCWSTR pszFeature) {
  OEMCUIPPARAM* p = c->m_pOEMUIParam;
  std::u16string keyword = c->SCurrentOption(pszFeature);
  if (keyword.empty()) return {};
  LPWSTR psz = nullptr;
  std::u16string name;
  // The returned text is copied before the buffer is released with LocalFree. The buffer is also
  // released when the call reports failure but still set the pointer.
  if (c->IGetOptionDisplayNameEx(p, pszFeature, keyword.c_str(), &psz) == CV_OPT_OK && psz != nullptr) name = psz;
  if (psz != nullptr) LocalFree(psz);
  return name;
}

// One entry's string resource id, with the English text that stands in when the resource can't be
// loaded.
struct PsEntryText {
  UINT uId;
  LPCWSTR pszEnglish;
};
// By entry kind: 0 first page, 1 other pages, 2 last page, 3 back cover,
// 4 front cover, 5 back cover from feeder, 6 front cover from feeder.
constexpr PsEntryText kEntryTexts[7] = {{766, u"First Page"},  {780, u"Other Pages"},
                                        {4003, u"Last Page"},  {834, u"Back Cover"},
                                        {4001, u"Front Cover"}, {4002, u"Back Cover from Feeder"},
                                        {4000, u"Front Cover from Feeder"}};
// The page slot of each kind (kinds 2 and 3 use slots 3 and 2).
constexpr int kSlotOfKind[7] = {0, 1, 3, 2, 4, 5, 6};

// The bin and type-id words of an entry kind in the UI state.
SHORT* PsBinWord(PRIVATEDEVMODE* s, int kind) {
  // The aSourceMedia elements do not follow the kind order: kinds 2, 4, 6 and 5 use elements 0, 1,
  // 2 and 3. A kind outside 0 to 6 gives null, so a caller that dereferences the result must have
  // checked the kind first.
  switch (kind) {
    case 0: return &s->sFirstPageSource;
    case 1: return &s->sCombinedSource;
    case 2: return &s->aSourceMedia[0].sSource;
    case 3: return &s->sBackCoverSource;
    case 4: return &s->aSourceMedia[1].sSource;
    case 5: return &s->aSourceMedia[3].sSource;
    case 6: return &s->aSourceMedia[2].sSource;
    default: return nullptr;
  }
}
SHORT* PsTypeWord(PRIVATEDEVMODE* s, int kind) {
  // The elements must be paired with the kinds exactly as in PsBinWord; otherwise an entry's
  // source and type would land in different records.
  switch (kind) {
    case 0: return &s->sFirstPageMediaType;
    case 1: return &s->sCombinedMediaType;
    case 2: return &s->aSourceMedia[0].sMediaType;
    case 3: return &s->sBackCoverMediaType;
    case 4: return &s->aSourceMedia[1].sMediaType;
    case 5: return &s->aSourceMedia[3].sMediaType;
    case 6: return &s->aSourceMedia[2].sMediaType;
    default: return nullptr;
  }
}
// The printed word of a cover kind (3 to 6).
DWORD* PsPrintedWord(PRIVATEDEVMODE* s, int kind) {
  // Null for the page kinds 0 to 2 and for -1 is part of the contract: the check handlers use it
  // to ignore entries that have no such word.
  switch (kind) {
    case 3: return &s->dwBackCover;
    case 4: return &s->dwMediaWord7280;
    case 5: return &s->dwMediaWord7276;
    case 6: return &s->dwMediaWord7284;
    default: return nullptr;
  }
}

}  // namespace

// The flag lives at file scope rather than in the page object, so all pages in the process share
// it. It stays raised until VFillCoverSourceCombo reaches the step that lowers it.
void CCVPaperQualityTab::VSetPaperSizeChangedFlag(BOOL fOn) { g_fPaperSizeChanged = fOn != FALSE; }

// ---- index maps

int CCVPaperQualityTab::IGetInputBinIndex(int iIndex, CVPAGEPARAMS* pBlock) {
  // Turns a source option index into a bin id. Marked options have no place in the bin list, so
  // the position is the index less the marked options before it: with options 1 and 2 marked,
  // index 4 reads pwBinIds[2]. Without a bin list the result is 0; with an unusable index it is
  // the first bin id.
  CVSHEETINFO* pInfo = PsInfo(pBlock);
  if (pInfo == nullptr || pInfo->pwBinIds == nullptr || pInfo->cBins == 0) return 0;
  OPTITEM* pItem = PsItem(PsParam(pBlock), DMPUB_DEFSOURCE);
  if (pItem == nullptr || iIndex < 0 || (DWORD)iIndex >= pInfo->cBins) return pInfo->pwBinIds[0];
  int pos = iIndex;
  for (int i = 0; i < iIndex; i++)
    if (PsMarked(pItem, i)) pos--;
  return pos >= 0 && (DWORD)pos < pInfo->cBins ? pInfo->pwBinIds[pos] : pInfo->pwBinIds[0];
}

int CCVPaperQualityTab::IFindInputSlotIndexOfBin(int iBin, CVPAGEPARAMS* pBlock) {
  // The reverse of IGetInputBinIndex, found by trial: entries of the source combo are turned into
  // option indexes and each one's bin is compared with iBin. It passes the live combo to the
  // lookup, so it belongs after the combo has been filled. A result of 0 can mean the first option
  // or no match.
  CVSHEETINFO* pInfo = PsInfo(pBlock);
  OPTITEM* pItem = PsItem(PsParam(pBlock), DMPUB_DEFSOURCE);
  if (pInfo == nullptr || pInfo->pwBinIds == nullptr || pInfo->cBins == 0 || pItem == nullptr) return 0;
  for (DWORD i = 0; i + 1 < pInfo->cBins; i++) {
    const int o = CCVCommon::IFindOptionIndexOfComboText((int)i, m_hSourceCombo, pItem);
    if (IGetInputBinIndex(o, pBlock) == iBin) return o;
  }
  return 0;
}

int CCVPaperQualityTab::IFindMediaTypeIndexById(int iId, CVPAGEPARAMS* pBlock) {
  // The id list runs parallel to the type options, so the position of the id is the option index.
  // Ids whose option has no text are passed over. As with the bins, 0 stands both for the first
  // type and for an id that was not found.
  CVSHEETINFO* pInfo = PsInfo(pBlock);
  OPTITEM* pItem = PsItem(PsParam(pBlock), DMPUB_MEDIATYPE);
  if (pItem == nullptr || pInfo == nullptr || pInfo->pdwMediaTypeIds == nullptr) return 0;
  for (DWORD i = 0; i < pInfo->cMediaTypes; i++)
    if (pInfo->pdwMediaTypeIds[i] == (DWORD)iId && PszOptionText(pItem, (LONG)i) != nullptr) return (int)i;
  return 0;
}

int CCVPaperQualityTab::IGetMediaTypeIdAt(int iIndex, CVPAGEPARAMS* pBlock) {
  CVSHEETINFO* pInfo = PsInfo(pBlock);
  // Slots hold option indexes while the UI state holds ids; this is the step from the first to the
  // second. A result of 0 here means there is no id list at all.
  if (pInfo == nullptr || pInfo->pdwMediaTypeIds == nullptr || pInfo->cMediaTypes == 0) return 0;
  OPTITEM* pItem = PsItem(PsParam(pBlock), DMPUB_MEDIATYPE);
  // an index outside the list reads the first id, as a missing item does
  if (pItem == nullptr || iIndex < 0 || (DWORD)iIndex >= pInfo->cMediaTypes) return (int)pInfo->pdwMediaTypeIds[0];
  return (int)pInfo->pdwMediaTypeIds[iIndex];
}

int CCVPaperQualityTab::IGetOptionIndexOfText(LPCWSTR pszFeature, BYTE bDMPubID, HWND hCombo, int iComboIndex,
                                              CVPAGEPARAMS* pBlock) {
  CCVUIContext* c = PsContext(pBlock);
  OEMCUIPPARAM* p = PsParam(pBlock);
  if (c == nullptr || p == nullptr) return -1;
  // A nonzero bDMPubID decides the item and pszFeature is then not used for the lookup; the name
  // counts only when the id is 0.
  OPTITEM* pItem = (bDMPubID & 0xFF) != 0 ? PsItem(p, bDMPubID) : c->PFindItem(pszFeature);
  if (pItem == nullptr || pItem->pOptType == nullptr || hCombo == nullptr) return -1;
  const bool fSource = bDMPubID == DMPUB_DEFSOURCE || (pszFeature != nullptr && lstrcmpW(pszFeature, u"InputBin") == 0);
  CVSHEETINFO* pInfo = PsInfo(pBlock);
  // Without bin names the text of source option 0 can't be compared, so the first source is
  // reported instead of a failure.
  if (fSource && !PsHasBinNames(pInfo)) return 0;
  // A combo without a selection passes -1 here, the length request then returns an error, and the
  // caller gets -1.
  if (SendMessageW(hCombo, CB_GETLBTEXTLEN, (WPARAM)iComboIndex, 0) < 0) return -1;
  const std::u16string text = ComboEntryText(hCombo, iComboIndex);
  for (int i = 0; i < pItem->pOptType->Count; i++) {
    // Source option 0 is known by the first bin name, not by its own option text.
    // VFillPaperSourceForCover relies on the same convention for the first combo entry, so the two
    // must change together.
    const std::u16string name = fSource && i == 0 ? PsBinName(pInfo, 0)
                                                  : (PszOptionText(pItem, i) != nullptr ? PszOptionText(pItem, i) : u"");
    if (!name.empty() && name == text) return i;
  }
  // When the text matches no option, the first one that has text and is neither marked nor hidden
  // is taken, so a stale entry still leads to a selectable choice.
  for (int i = 0; i < pItem->pOptType->Count; i++)
    if (PszOptionText(pItem, i) != nullptr && (pItem->pOptType->pOptParam[i].Flags & (OPTPF_OVERLAY_WARNING_ICON | OPTPF_HIDE)) == 0)
      return i;
  return -1;
}

// ---- the entry kinds

int CCVPaperQualityTab::IGetCoverEntryKind(LPCWSTR pszText, CCVUIContext* pContext) {
  // Null and unknown texts both give kind 0, the same as the first page, so a caller can't use the
  // result to tell whether a text was recognised.
  if (pszText == nullptr) return 0;
  WCHAR sz[300] = {};
  lstrcpynW(sz, pszText, 300);
  // The marker prefix has to go before the comparison, because the entry texts have none. It is
  // stripped from a local copy, since the caller's text is const.
  CCVUIContext::BStripMarkerPrefix(sz);
  for (int kind = 0; kind < 7; kind++) {
    WCHAR szEntry[300] = {};
    // Each entry is compared in the loaded language and falls back to English on its own, so one
    // missing string does not affect the other six.
    if (pContext == nullptr || !pContext->BLoadString(kEntryTexts[kind].uId, szEntry))
      lstrcpynW(szEntry, kEntryTexts[kind].pszEnglish, 300);
    if (lstrcmpW(sz, szEntry) == 0) return kind;
  }
  return 0;
}

int CCVPaperQualityTab::ISelectedCoverKind(CVPAGEPARAMS* pBlock) {
  LRESULT sel = SendMessageW(m_hCoverList, LB_GETCURSEL, 0, 0);
  // No list and no selection both give -1, which is distinct from kind 0. Callers test the range
  // before using the kind as an index into kSlotOfKind.
  if (m_hCoverList == nullptr || sel == LB_ERR) return -1;
  return IGetCoverEntryKind(ListEntryText(m_hCoverList, sel).c_str(), PsContext(pBlock));
}

// ---- the document's source and type in the slots

void CCVPaperQualityTab::VSelectSourceCombo(CVPAGEPARAMS* pBlock) {
  CCVUIContext* c = PsContext(pBlock);
  if (c == nullptr) return;
  PRIVATEDEVMODE* s = c->PState();
  // Slots work with option indexes, so the document's bin and type id are translated once and then
  // copied to the cover slots.
  const int source = IFindInputSlotIndexOfBin(s->sPaperSource, pBlock);
  const int type = IFindMediaTypeIndexById(s->sMediaType, pBlock);
  // Only slots 2 and 4, the back and front cover, take the document's source. The feeder slots 5
  // and 6 get the type below but keep their source.
  for (int slot : {2, 4}) m_aiSlotSource[slot] = source;
  for (int slot : {2, 4, 5, 6}) {
    m_aiSlotType[slot] = type;
    m_aiSlotTypeId[slot] = s->sMediaType;
  }
  if (m_hCoverPrinted != nullptr) SendMessageW(m_hCoverPrinted, BM_SETCHECK, BST_UNCHECKED, 0);
  // Slots 1 and 3, other pages and last page, copy slot 0. The source and type index of slot 0 are
  // read and not set here, so they must be valid before this call.
  for (int slot : {1, 3}) {
    m_aiSlotSource[slot] = m_aiSlotSource[0];
    m_aiSlotType[slot] = m_aiSlotType[0];
    m_aiSlotTypeId[slot] = IGetMediaTypeIdAt(m_aiSlotType[0], pBlock);
  }
  m_aiSlotTypeId[0] = IGetMediaTypeIdAt(m_aiSlotType[0], pBlock);
}

void CCVPaperQualityTab::BIsFeatureLocked(CVPAGEPARAMS* pBlock) {
  OEMCUIPPARAM* p = PsParam(pBlock);
  if (p == nullptr) return;
  // Both checks can only raise their flag. A lock found once stays in force for this page object
  // until other code clears the member.
  if (CCVUIContext::BIsPreconfigValueLocked(p->hPrinter, u"PCFLockData\\Printing", u"InputBin", nullptr))
    m_fSourceLocked = TRUE;
  if (CCVUIContext::BIsPreconfigValueLocked(p->hPrinter, u"PCFLockData\\Printing", u"MediaType", nullptr))
    m_fTypeLocked = TRUE;
}

// ---- the source and type combos

void CCVPaperQualityTab::VRefillTypeCombo(CVPAGEPARAMS* pBlock) {
  CCVUIContext* c = PsContext(pBlock);
  OEMCUIPPARAM* p = PsParam(pBlock);
  if (c == nullptr || p == nullptr) return;
  if (m_fMediaTypeTreePopup) {
    // Makes sure the printer has a MediaType value before the tree-style combo is filled: if the
    // read fails, a DWORD of 0 is stored.
    DWORD dw = 0, cb = sizeof dw, type = 0;
    WCHAR szValue[] = u"MediaType";
    if (GetPrinterDataW(p->hPrinter, szValue, &type, reinterpret_cast<BYTE*>(&dw), sizeof dw, &cb) != ERROR_SUCCESS) {
      // A failed read may leave something in the variable, so it is cleared before being written
      // back.
      dw = 0;
      SetPrinterDataW(p->hPrinter, szValue, REG_DWORD, reinterpret_cast<BYTE*>(&dw), sizeof dw);
    }
    VFillMediaTypeCombo2(m_hTypeCombo, pBlock);
    return;
  }
  BOOL fChanged = FALSE;
  c->IBindOptionToControl(DMPUB_MEDIATYPE, nullptr, m_hTypeCombo, &fChanged, OEMCUIP_DOCPROP, 1, FALSE, 0, nullptr);
}

void CCVPaperQualityTab::VFillMediaTypeCombo(CVPAGEPARAMS* pBlock) {
  CCVUIContext* c = PsContext(pBlock);
  if (c == nullptr) return;
  // Refills both combos, source first and then type. Clearing the source combo also drops its
  // selection, so VOnSourceChanged and VApplyCoverEntry call VFillPaperSourceForCover afterwards
  // to select the entry again.
  SendMessageW(m_hSourceCombo, CB_RESETCONTENT, 0, 0);
  BOOL fChanged = FALSE;
  c->IBindOptionToControl(DMPUB_DEFSOURCE, nullptr, m_hSourceCombo, &fChanged, OEMCUIP_DOCPROP, 5, FALSE, 0, nullptr);
  VRefillTypeCombo(pBlock);
}

void CCVPaperQualityTab::VFillCoverMediaTypeCombo(CVPAGEPARAMS* pBlock) {
  CCVUIContext* c = PsContext(pBlock);
  if (c == nullptr) return;
  SendMessageW(m_hSourceCombo, CB_RESETCONTENT, 0, 0);
  VRefillTypeCombo(pBlock);
  if (c->BIsBorderlessPaperSelected()) CCVCommon::ISelectOptionIndex(c->m_pOEMUIParam, u"CVBorderLessPhoto", 1, 1);
}

void CCVPaperQualityTab::VFillBackCoverMediaTypeCombo(CVPAGEPARAMS* pBlock) {
  CCVUIContext* c = PsContext(pBlock);
  if (c == nullptr) return;
  SendMessageW(m_hSourceCombo, CB_RESETCONTENT, 0, 0);
  BOOL fChanged = FALSE;
  // The back cover feeder has a source feature of its own, so the combo is bound by feature name
  // with an id of 0 instead of to the ordinary source item.
  c->IBindOptionToControl(0, u"Back_Cover_from_Feeder_InputBin", m_hSourceCombo, &fChanged, OEMCUIP_DOCPROP, 5, FALSE, 0,
                          nullptr);
  VRefillTypeCombo(pBlock);
  // Borderless paper also needs the matching print option, so option 1 of CVBorderLessPhoto is
  // selected along with the refill.
  if (c->BIsBorderlessPaperSelected()) CCVCommon::ISelectOptionIndex(c->m_pOEMUIParam, u"CVBorderLessPhoto", 1, 1);
}

// Selects entries in combos that are already filled; it adds none. Passing -1 as iSource or iType
// leaves the ordinary source or the type selection as it is.
void CCVPaperQualityTab::VFillPaperSourceForCover(CVPAGEPARAMS* pBlock, int iSource, int iType, BOOL fFromList) {
  CCVUIContext* c = PsContext(pBlock);
  OEMCUIPPARAM* p = PsParam(pBlock);
  CVSHEETINFO* pInfo = PsInfo(pBlock);
  if (c == nullptr || p == nullptr || !PsHasBinNames(pInfo)) return;
  // Page exceptions make the list selection meaningless, so the kind becomes -1 and the ordinary
  // source path is taken, just as when the call does not come from the list.
  const int kind = !fFromList || c->BHasPageExceptions() ? -1 : ISelectedCoverKind(pBlock);
  if (kind == 5 || kind == 6) {
    const std::u16string name =
        PsCurrentDisplayName(c, kind == 5 ? u"Back_Cover_from_Feeder_InputBin" : u"Front_Cover_from_Feeder_InputBin");
    // Feeder entries show the current option of their own feature, not iSource. CB_SELECTSTRING
    // looks for an entry that begins with the name, starting from the top.
    if (!name.empty()) SendMessageW(m_hSourceCombo, CB_SELECTSTRING, (WPARAM)-1, reinterpret_cast<LPARAM>(name.c_str()));
  } else if (OPTITEM* pSource = PsItem(p, DMPUB_DEFSOURCE); pSource != nullptr && iSource != -1) {
    const LRESULT n = SendMessageW(m_hSourceCombo, CB_GETCOUNT, 0, 0);
    const std::u16string firstBin = PsBinName(pInfo, 0);
    LPCWSTR pszOption = PszOptionText(pSource, iSource);
    for (LRESULT i = 0; i < n; i++) {
      const std::u16string text = ComboEntryText(m_hSourceCombo, i);
      // The first entry is compared only for option 0, and by bin name; the other options are
      // searched from entry 1 by option text. So for iSource 3 a first entry with the same text is
      // passed over.
      if ((iSource == 0 && i == 0 && text == firstBin) || (iSource != 0 && i != 0 && pszOption != nullptr && text == pszOption)) {
        SendMessageW(m_hSourceCombo, CB_SETCURSEL, (WPARAM)i, 0);
        break;
      }
    }
  }
  OPTITEM* pType = PsItem(p, DMPUB_MEDIATYPE);
  // Here iType only decides whether a type is selected; which one comes from the item's current
  // Sel. That is why VApplyCoverEntry sets Sel before it calls this method.
  if (pType != nullptr && iType != -1) {
    LPCWSTR pszName = PszOptionText(pType, pType->Sel);
    const LRESULT n = SendMessageW(m_hTypeCombo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; pszName != nullptr && i < n; i++)
      if (ComboEntryText(m_hTypeCombo, i) == pszName) SendMessageW(m_hTypeCombo, CB_SETCURSEL, (WPARAM)i, 0);
  }
}

void CCVPaperQualityTab::VSetInputBinOption(CVPAGEPARAMS* pBlock) {
  CVSHEETINFO* pInfo = PsInfo(pBlock);
  OEMCUIPPARAM* p = PsParam(pBlock);
  // Slot 1 is the source that gets applied. An index outside the bin list leaves the driver's
  // source unchanged.
  if (pInfo == nullptr || p == nullptr || m_aiSlotSource[1] < 0 || (DWORD)m_aiSlotSource[1] >= pInfo->cBins) return;
  CCVCommon::ISelectItemOptionByDMPubID(p, DMPUB_DEFSOURCE, -1, m_aiSlotSource[1]);
  // a source that names an input is the input the printer is told it feeds
  cvxui::SheetColorOptions options(p);
  CVFollowChosenInput(&options);
}

void CCVPaperQualityTab::BGetInputSourceOption(CVPAGEPARAMS* pBlock) {
  CCVUIContext* c = PsContext(pBlock);
  CCVOemUI* pPlugin = PsPlugin(pBlock);
  if (c == nullptr || pPlugin == nullptr) return;
  PRIVATEDEVMODE* pWork = c->PWorkDevmode();
  // PostScript keeps the source under InputSlot, the other page languages under InputBin. Without
  // a work devmode InputBin is used.
  const LPCWSTR pszFeature = pWork != nullptr && pWork->dwPDLType == CV_PDL_PS ? u"InputSlot" : u"InputBin";
  const std::u16string keyword = c->SCurrentOption(pszFeature);
  // The current source is handed on to the plug-in's document settings. An empty keyword means
  // there is no current option, and nothing is applied.
  if (!keyword.empty()) pPlugin->VApplyDocUISetting(pszFeature, keyword.c_str(), 0);
}

void CCVPaperQualityTab::VOnSourceChanged(CVPAGEPARAMS* pBlock) {
  // The type id is saved before the refill because an option index may point to another type
  // afterwards. The index is then looked up again from the id, so slot 1 keeps the same paper
  // type.
  const int id = IGetMediaTypeIdAt(m_aiSlotType[1], pBlock);
  VFillMediaTypeCombo(pBlock);
  m_aiSlotType[1] = IFindMediaTypeIndexById(id, pBlock);
  m_aiSlotTypeId[1] = id;
  VFillPaperSourceForCover(pBlock, m_aiSlotSource[1], m_aiSlotType[1], TRUE);
}

int CCVPaperQualityTab::VFillCoverSourceCombo(CVPAGEPARAMS* pBlock) {
  CCVUIContext* c = PsContext(pBlock);
  OEMCUIPPARAM* p = PsParam(pBlock);
  CVSHEETINFO* pInfo = PsInfo(pBlock);
  OPTITEM* pSource = PsItem(p, DMPUB_DEFSOURCE);
  if (c == nullptr || !PsHasBinNames(pInfo) || pSource == nullptr) return 0;
  // With page exceptions the list selection is ignored and slot 1 supplies the source, the same as
  // when different paper is off.
  const bool fExceptions = c->BHasPageExceptions() != FALSE;
  const int kind = fExceptions ? -1 : ISelectedCoverKind(pBlock);
  SendMessageW(m_hSourceCombo, CB_RESETCONTENT, 0, 0);
  BOOL fChanged = FALSE;
  auto fillSource = [&](int slot) {
    c->IBindOptionToControl(DMPUB_DEFSOURCE, nullptr, m_hSourceCombo, &fChanged, OEMCUIP_DOCPROP, 5, FALSE, 0, nullptr);
    // A marked option can't stay chosen. The slot itself is set to 0, not just the displayed
    // entry, so later applies and stores see the replacement too.
    if (PsMarked(pSource, m_aiSlotSource[slot])) m_aiSlotSource[slot] = 0;
    return m_aiSlotSource[slot];
  };
  int shown;
  if (fExceptions || !PsChecked(m_hDifferentPaper)) {
    shown = fillSource(1);
  } else if (kind >= 0 && kind <= 4) {
    shown = fillSource(kSlotOfKind[kind]);
  } else if (kind == 5 || kind == 6) {
    const LPCWSTR pszFeature = kind == 5 ? u"Back_Cover_from_Feeder_InputBin" : u"Front_Cover_from_Feeder_InputBin";
    c->IBindOptionToControl(0, pszFeature, m_hSourceCombo, &fChanged, OEMCUIP_DOCPROP, 5, FALSE, 0, nullptr);
    // The first entry is taken out of the feeder's list, so it is not offered for a cover from the
    // feeder.
    SendMessageW(m_hSourceCombo, CB_DELETESTRING, 0, 0);
    PRIVATEDEVMODE* s = c->PState();
    SHORT* pBin = PsBinWord(s, kind);
    // A bin word of 0 counts as no choice yet. The feeder index, the state word and the feature's
    // option are all set to 2 together, before the display name is read below, so the combo shows
    // the new choice.
    if (*pBin == 0) {
      (kind == 5 ? m_iBackFeederIndex : m_iFrontFeederIndex) = 2;
      *pBin = 2;
      CCVCommon::ISelectOptionIndex(p, pszFeature, 2, 1);
    }
    const std::u16string name = PsCurrentDisplayName(c, pszFeature);
    if (!name.empty()) SendMessageW(m_hSourceCombo, CB_SELECTSTRING, (WPARAM)-1, reinterpret_cast<LPARAM>(name.c_str()));
    return 0;
  } else {
    // Different paper is on but no entry is selected. The combo was cleared above and stays empty,
    // and a raised paper-size flag stays up for a later call.
    return 0;
  }
  CCVXmlRules* pRules = PsRules(pBlock);
  if (g_fPaperSizeChanged) {
    // Lowering the flag here makes the size-change rule apply to one refill; the next one goes on
    // to the ordinary lookup below. Only slot 1's source can survive the change, and only when the
    // rules hold a nonzero input bin index.
    g_fPaperSizeChanged = false;
    LPCWSTR pszName = PszOptionText(pSource, m_aiSlotSource[1]);
    const bool fMacroChose = pRules != nullptr && pRules->m_iInputBinIndex != 0;
    if (shown >= 0 && fMacroChose && pszName != nullptr)
      SendMessageW(m_hSourceCombo, CB_SELECTSTRING, (WPARAM)-1, reinterpret_cast<LPARAM>(pszName));
    else
      SendMessageW(m_hSourceCombo, CB_SETCURSEL, 0, 0);
    return 0;
  }
  // Indexes below 2, including -1, show the first entry, so the text search that follows can start
  // at entry 1.
  if (shown < 2) {
    SendMessageW(m_hSourceCombo, CB_SETCURSEL, 0, 0);
    return 0;
  }
  LPCWSTR pszName = PszOptionText(pSource, shown);
  const LRESULT n = SendMessageW(m_hSourceCombo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 1; pszName != nullptr && i < n; i++) {
    if (ComboEntryText(m_hSourceCombo, i) == pszName) {
      SendMessageW(m_hSourceCombo, CB_SETCURSEL, (WPARAM)i, 0);
      break;
    }
  }
  return 0;
}

// ---- storing and applying the entries' choices

void CCVPaperQualityTab::VOnCoverListSelChange(CVPAGEPARAMS* pBlock) {
  CCVUIContext* c = PsContext(pBlock);
  OEMCUIPPARAM* p = PsParam(pBlock);
  if (c == nullptr || p == nullptr) return;
  PRIVATEDEVMODE* s = c->PState();
  // Stores what the combos show into the slots and the UI state. It reads the live selections, so
  // it has to run before a refill clears them.
  LRESULT S = SendMessageW(m_hSourceCombo, CB_GETCURSEL, 0, 0);
  // A missing source selection is read as the first entry. A missing type selection is not
  // replaced: its index becomes -1, and IGetMediaTypeIdAt then supplies the first type id.
  if (S == CB_ERR) S = 0;
  const LRESULT T = SendMessageW(m_hTypeCombo, CB_GETCURSEL, 0, 0);
  const int source = IGetOptionIndexOfText(nullptr, DMPUB_DEFSOURCE, m_hSourceCombo, (int)S, pBlock);
  const int type = IGetOptionIndexOfText(nullptr, DMPUB_MEDIATYPE, m_hTypeCombo, (int)T, pBlock);
  // One choice serves the whole document here, so it goes to slot 1 and is copied to slots 0 and
  // 3. The cover slots keep their values for when different paper is switched on again.
  if (c->BHasPageExceptions() || !PsChecked(m_hDifferentPaper)) {
    m_aiSlotSource[1] = source;
    m_aiSlotType[1] = type;
    for (int slot : {0, 3}) {
      m_aiSlotSource[slot] = m_aiSlotSource[1];
      m_aiSlotType[slot] = m_aiSlotType[1];
      m_aiSlotTypeId[slot] = IGetMediaTypeIdAt(m_aiSlotType[slot], pBlock);
    }
    s->sFirstPageMediaType = (SHORT)m_aiSlotTypeId[0];
    s->sFirstPageSource = (SHORT)IGetInputBinIndex(m_aiSlotSource[0], pBlock);
    // The last page's type id is taken from slot 0, which equals slot 3 at this point because the
    // loop above filled both from slot 1.
    s->aSourceMedia[0].sMediaType = (SHORT)m_aiSlotTypeId[0];
    s->aSourceMedia[0].sSource = (SHORT)IGetInputBinIndex(m_aiSlotSource[3], pBlock);
    m_aiSlotTypeId[1] = IGetMediaTypeIdAt(m_aiSlotType[1], pBlock);
    s->sCombinedMediaType = (SHORT)m_aiSlotTypeId[1];
    s->sCombinedSource = (SHORT)IGetInputBinIndex(m_aiSlotSource[1], pBlock);
    return;
  }
  const int kind = ISelectedCoverKind(pBlock);
  if (kind >= 0 && kind <= 4) {
    // Kinds 2 and 3 swap places in the slots, so slot arrays need the mapped number while the
    // state words are addressed by the kind itself.
    const int slot = kSlotOfKind[kind];
    m_aiSlotSource[slot] = source;
    m_aiSlotType[slot] = type;
    m_aiSlotTypeId[slot] = IGetMediaTypeIdAt(type, pBlock);
    *PsTypeWord(s, kind) = (SHORT)m_aiSlotTypeId[slot];
    *PsBinWord(s, kind) = (SHORT)IGetInputBinIndex(source, pBlock);
  } else if (kind == 5 || kind == 6) {
    int index = 0;
    // For feeder entries the type combo's choice is not stored; the type id already in the slot is
    // written to the state. Kinds 5 and 6 equal their slot numbers, so the kind can index the slot
    // arrays directly.
    if (CCVCommon::IGetFeatureOptionIndex(p, kind == 5 ? u"Back_Cover_from_Feeder_InputBin" : u"Front_Cover_from_Feeder_InputBin",
                                          &index) == CV_OPT_OK)
      (kind == 5 ? m_iBackFeederIndex : m_iFrontFeederIndex) = index;
    *PsTypeWord(s, kind) = (SHORT)m_aiSlotTypeId[kind];
    *PsBinWord(s, kind) = (SHORT)IGetInputBinIndex(m_aiSlotSource[kind], pBlock);
  }
}

void CCVPaperQualityTab::VApplyCoverEntry(CVPAGEPARAMS* pBlock, int iKind) {
  OEMCUIPPARAM* p = PsParam(pBlock);
  OPTITEM* pType = PsItem(p, DMPUB_MEDIATYPE);
  if (pType == nullptr) return;
  // The kind is used as an index without a check, so the caller must pass 0 to 6.
  const int slot = kSlotOfKind[iKind];
  pType->Sel = m_aiSlotType[slot];
  // VSetInputBinOption applies slot 1 only, so the entry's source is lent to slot 1 for the
  // duration of the refill and then put back. Leaving early between these steps would overwrite
  // the source of the other pages.
  const int saved = m_aiSlotSource[1];
  m_aiSlotSource[1] = m_aiSlotSource[slot];
  VSetInputBinOption(pBlock);
  if (iKind == 5) VFillBackCoverMediaTypeCombo(pBlock);
  else if (iKind == 6) VFillCoverMediaTypeCombo(pBlock);
  else VFillMediaTypeCombo(pBlock);
  VFillPaperSourceForCover(pBlock, m_aiSlotSource[slot], m_aiSlotType[slot], TRUE);
  m_aiSlotSource[1] = saved;
  // For the back cover the combos keep showing its values, but the type and source items go back
  // to those of the other pages. This must follow the restore of slot 1, or the cover's source
  // would be applied a second time.
  if (iKind == 3) {
    pType->Sel = m_aiSlotType[1];
    VSetInputBinOption(pBlock);
  }
  // Comes last, so the plug-in receives the source that is finally in effect, after any return to
  // slot 1.
  BGetInputSourceOption(pBlock);
}

void CCVPaperQualityTab::VOnCoverMediaChanged(CVPAGEPARAMS* pBlock) {
  OEMCUIPPARAM* p = PsParam(pBlock);
  OPTITEM* pType = PsItem(p, DMPUB_MEDIATYPE);
  const int kind = ISelectedCoverKind(pBlock);
  if (kind < 0 || kind > 6) return;
  const int slot = kSlotOfKind[kind];
  // The other pages already live in slot 1, so source and type are selected directly, without the
  // temporary exchange that VApplyCoverEntry makes.
  if (kind == 1) {
    CCVCommon::ISelectItemOptionByDMPubID(p, DMPUB_DEFSOURCE, -1, m_aiSlotSource[1]);
    CCVCommon::ISelectItemOptionByDMPubID(p, DMPUB_MEDIATYPE, -1, m_aiSlotType[1]);
    VFillMediaTypeCombo(pBlock);
  } else {
    VApplyCoverEntry(pBlock, kind);
  }
  VFillPaperSourceForCover(pBlock, m_aiSlotSource[slot], m_aiSlotType[slot], TRUE);
  if (pType != nullptr) {
    LPCWSTR pszName = PszOptionText(pType, m_aiSlotType[slot]);
    if (pszName != nullptr) VFillMediaTypeList(pBlock, pszName);
  }
  // The MediaType feature is set again only when the entry's type differs from that of the other
  // pages. For kind 1 both sides are the same slot, so nothing happens.
  if (m_aiSlotType[slot] != m_aiSlotType[1]) CCVCommon::ISelectOptionIndex(p, u"MediaType", m_aiSlotType[slot], 1);
}

int CCVPaperQualityTab::VOnCoverListSelChange2(CVPAGEPARAMS* pBlock) {
  CCVUIContext* c = PsContext(pBlock);
  if (c == nullptr || c->BHasPageExceptions() || !PsChecked(m_hDifferentPaper)) return 0;
  const int kind = ISelectedCoverKind(pBlock);
  if (kind == 5 || kind == 6) return 0;
  PRIVATEDEVMODE* s = c->PState();
  // The document's bin and type id are turned into option indexes first, because the slots hold
  // indexes.
  const int B = IFindInputSlotIndexOfBin(s->sPaperSource, pBlock);
  const int P = IFindMediaTypeIndexById(s->sMediaType, pBlock);
  // An entry differs when its source or its type is not the document's. With document source 0 and
  // type 1, a first page slot of source 2 and type 1 sets the mark, while 0 and 1 clears it.
  m_fFirstPageDiffers = m_aiSlotSource[0] != B || m_aiSlotType[0] != P;
  m_fOtherPagesDiffers = m_aiSlotSource[1] != B || m_aiSlotType[1] != P;
  m_fLastPageDiffers = m_aiSlotSource[3] != B || m_aiSlotType[3] != P;
  return 0;
}

void CCVPaperQualityTab::VOnCoverChecked(CVPAGEPARAMS* pBlock) {
  CCVUIContext* c = PsContext(pBlock);
  if (c == nullptr || c->BHasPageExceptions() || !PsChecked(m_hDifferentPaper)) return;
  const int kind = ISelectedCoverKind(pBlock);
  // Feeder covers don't take a type from this combo, so it and its label are disabled for them. A
  // type lock disables them for the other entries too.
  const BOOL fEnable = !(kind == 5 || kind == 6 || m_fTypeLocked);
  EnableWindow(m_hTypeCombo, fEnable);
  EnableWindow(m_hTypeLabel, fEnable);
}

void CCVPaperQualityTab::VOnBackCoverChecked(CVPAGEPARAMS* pBlock, int iValue) {
  CCVUIContext* c = PsContext(pBlock);
  if (c == nullptr) return;
  const int kind = ISelectedCoverKind(pBlock);
  // The page kinds keep their mark in the page object, while cover kinds write to the UI state.
  // With no entry selected, PsPrintedWord gives null and nothing is written.
  if (kind == 0) m_fFirstPageDiffers = iValue;
  else if (kind == 1) m_fOtherPagesDiffers = iValue;
  else if (kind == 2) m_fLastPageDiffers = iValue;
  else if (DWORD* pdw = PsPrintedWord(c->PState(), kind)) *pdw = (DWORD)iValue;
}

void CCVPaperQualityTab::VOnCoverListDblClk(CVPAGEPARAMS* pBlock, int iValue) {
  CCVUIContext* c = PsContext(pBlock);
  if (c == nullptr || !PsChecked(m_hDifferentPaper) || c->BHasPageExceptions()) return;
  // Only covers react: for the page kinds and for an empty selection the word is null, and the
  // value is dropped.
  if (DWORD* pdw = PsPrintedWord(c->PState(), ISelectedCoverKind(pBlock))) *pdw = (DWORD)iValue;
}

int CCVPaperQualityTab::IGetSelectedEntryMediaIndex(CVPAGEPARAMS* pBlock) {
  CCVUIContext* c = PsContext(pBlock);
  // Slot 1 answers whenever the list does not apply, and also when no entry is selected.
  if (c == nullptr || !PsChecked(m_hDifferentPaper) || c->BHasPageExceptions()) return m_aiSlotType[1];
  const int kind = ISelectedCoverKind(pBlock);
  return kind >= 0 && kind <= 6 ? m_aiSlotType[kSlotOfKind[kind]] : m_aiSlotType[1];
}

void CCVPaperQualityTab::VFocusCoverList(CVPAGEPARAMS* pBlock, HWND hDlg) {
  CCVUIContext* c = PsContext(pBlock);
  (void)hDlg;
  if (c == nullptr || !PsChecked(m_hDifferentPaper) || c->BHasPageExceptions()) return;
  SetFocus(m_hCoverList);
  const LRESULT n = SendMessageW(m_hCoverList, LB_GETCOUNT, 0, 0);
  // The starting entry depends on the list length: 5 entries select index 1, fewer select 0, and 6
  // or more select 2. Setting the selection by message sends no change notification, so the
  // handler is called directly afterwards.
  SendMessageW(m_hCoverList, LB_SETCURSEL, n == 5 ? 1 : (n < 6 ? 0 : 2), 0);
  VOnCoverMediaChanged(pBlock);
}

// ---- the list

int CCVPaperQualityTab::VAddCoverItems(CCVUIContext* pContext, BOOL fAdd, LPCWSTR pszText, int iIndex) {
  if (pContext == nullptr || pszText == nullptr) return 0;
  PRIVATEDEVMODE* s = pContext->PState();
  const bool fBooklet = s->sBooklet != 0;
  const int kind = IGetCoverEntryKind(pszText, pContext);
  bool fSkip = false;
  // The mark is updated even if the entry is then skipped. In a booklet the last page is left out,
  // and so are the two back covers unless their word is set; front covers stay in the list.
  switch (kind) {
    case 2: fSkip = fBooklet; break;
    case 3:
      m_fBackCoverMark = s->dwBackCover != 0;
      fSkip = !m_fBackCoverMark && fBooklet;
      break;
    case 4: m_fFrontCoverMark = s->dwMediaWord7280 != 0; break;
    case 5:
      m_fBackFeederMark = s->dwMediaWord7276 != 0;
      fSkip = !m_fBackFeederMark && fBooklet;
      break;
    case 6: m_fFrontFeederMark = s->dwMediaWord7284 != 0; break;
    default: break;
  }
  if (fAdd) {
    if (!fSkip) SendMessageW(m_hCoverList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(pszText));
    return 0;
  }
  // A list box can't change an entry's text in place, so the entry is deleted and inserted at the
  // same index. The deletion loses the selection, which is why it is set again.
  SendMessageW(m_hCoverList, LB_DELETESTRING, (WPARAM)iIndex, 0);
  SendMessageW(m_hCoverList, LB_INSERTSTRING, (WPARAM)iIndex, reinterpret_cast<LPARAM>(pszText));
  SendMessageW(m_hCoverList, LB_SETCURSEL, (WPARAM)iIndex, 0);
  return 0;
}

int CCVPaperQualityTab::VFillCoversCombo(CCVUIContext* pContext, BOOL fRefill) {
  if (pContext == nullptr) return 0;
  PRIVATEDEVMODE* s = pContext->PState();
  if (s->dwDifferentFirstPage != 0) {
    const LRESULT sel = SendMessageW(m_hCoverList, LB_GETCURSEL, 0, 0);
    if (fRefill) {
      SendMessageW(m_hCoverList, LB_RESETCONTENT, 0, 0);
      OPTITEM* pItem = pContext->PFindItem(u"CVCovers");
      for (int i = 0; pItem != nullptr && pItem->pOptType != nullptr && i < pItem->pOptType->Count; i++) {
        const OPTPARAM& op = pItem->pOptType->pOptParam[i];
        // Options without text, marked options and hidden ones don't reach the list, so a list
        // index need not equal the option index.
        if (PszOptionText(pItem, i) == nullptr || (op.Flags & (OPTPF_OVERLAY_WARNING_ICON | OPTPF_HIDE)) != 0) continue;
        VAddCoverItems(pContext, TRUE, op.pData, i);
      }
    } else if (sel != LB_ERR) {
      // Putting the selected entry back with its own text updates its mark. The temporary string
      // lives until the call returns, so passing its c_str() is valid.
      VAddCoverItems(pContext, FALSE, ListEntryText(m_hCoverList, sel).c_str(), (int)sel);
    }
    return 0;
  }
  // With different paper off, the marks are rebuilt from nothing and can come only from the page
  // exceptions.
  m_fFrontFeederMark = m_fFrontCoverMark = m_fBackCoverMark = m_fBackFeederMark = FALSE;
  const DWORD dwKinds = s->adwValues8092[2];  // 8100: page-exception kinds
  const DWORD dwCovers = s->adwValues8092[3];  // 8104: cover flags
  // The cover flags count only when the exception kinds include bit 8. Flag 1 marks the front
  // cover, 2 the back cover and 4 both, so a value of 4 alone sets the two marks.
  if (pContext->BHasPageExceptions() && (dwKinds & 8) != 0) {
    m_fFrontCoverMark = (dwCovers & 1) != 0 || (dwCovers & 4) != 0;
    m_fBackCoverMark = (dwCovers & 2) != 0 || (dwCovers & 4) != 0;
  }
  return 0;
}

void CCVPaperQualityTab::VResetCoverFeederOptions(CVPAGEPARAMS* pBlock) {
  CCVUIContext* c = PsContext(pBlock);
  if (c == nullptr) return;
  if (c->PState()->dwDifferentFirstPage != 0) {
    SendMessageW(m_hDifferentPaper, BM_SETCHECK, BST_CHECKED, 0);
  } else {
    // Page exceptions may be what keeps the box checked, so it is cleared only when there are
    // none. Both feeder sources go back to option 0 in either case.
    if (!c->BHasPageExceptions()) SendMessageW(m_hDifferentPaper, BM_SETCHECK, BST_UNCHECKED, 0);
    CCVCommon::ISelectOptionIndex(c->m_pOEMUIParam, u"Back_Cover_from_Feeder_InputBin", 0, 1);
    CCVCommon::ISelectOptionIndex(c->m_pOEMUIParam, u"Front_Cover_from_Feeder_InputBin", 0, 1);
  }
  // Follows the check box and option changes. With different paper on it rebuilds the list;
  // otherwise it only recomputes the cover marks.
  VFillCoversCombo(c, TRUE);
}

int CCVPaperQualityTab::VDrawCoverListItem(LPCWSTR pszFeature, const DRAWITEMSTRUCT* pDraw, HWND hList,
                                           CCVUIContext* pContext) {
  if (pContext == nullptr || pContext->m_pOEMUIParam == nullptr || pDraw == nullptr) return 0;
  OPTITEM* pItem = pContext->PFindItem(pszFeature);
  if (pItem == nullptr || pItem->pOptType == nullptr) return 0;
  // Windows sends an item id of -1 for an empty list box that has the focus; there is no entry to
  // draw then.
  if (pDraw->itemID == (UINT)-1 || (int)pDraw->itemID > pItem->pOptType->Count) return 0;
  HDC hdc = pDraw->hDC;
  RECT rc = pDraw->rcItem;
  const bool fSelected = (pDraw->itemState & ODS_SELECTED) != 0;
  const COLORREF crText = GetSysColor(fSelected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
  const COLORREF crBack = GetSysColor(fSelected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
  // The previous colours are kept and put back at the end, because the device context belongs to
  // the list box.
  const COLORREF crOldText = SetTextColor(hdc, crText);
  const COLORREF crOldBack = SetBkColor(hdc, crBack);
  HBRUSH hBrush = CreateSolidBrush(crBack);
  FillRect(hdc, &rc, hBrush);
  DeleteObject(hBrush);
  const std::u16string text = ListEntryText(hList, (LRESULT)pDraw->itemID);
  TEXTMETRICW tm{};
  GetTextMetricsW(hdc, &tm);
  // Leaves room for the mark at the left edge: with a base unit width of 8 the text starts 2 * 2 +
  // 27 = 31 pixels in, next to the 32-pixel icon.
  const int x = rc.left + 2 * (LOWORD(GetDialogBaseUnits()) / 4) + 27;
  // Centres the line vertically: a 32-pixel row with 16-pixel text starts 8 pixels down.
  const int y = rc.top + ((rc.bottom - rc.top) - tm.tmHeight) / 2;
  ExtTextOutW(hdc, x, y, ETO_CLIPPED | ETO_OPAQUE, &rc, text.c_str(), (UINT)text.size(), nullptr);
  if (pDraw->itemState & ODS_FOCUS) DrawFocusRect(hdc, &rc);
  PRIVATEDEVMODE* s = pContext->PState();
  // Page entries take their mark from the page's own flags, cover entries directly from the UI
  // state, so a changed cover word shows at the next redraw.
  bool fMark = false;
  if (text == u"First Page") fMark = m_fFirstPageDiffers;
  else if (text == u"Other Pages") fMark = m_fOtherPagesDiffers;
  else if (text == u"Back Cover") fMark = s->dwBackCover != 0;
  else if (text == u"Last Page") fMark = m_fLastPageDiffers;
  else if (text == u"Front Cover") fMark = s->dwMediaWord7280 != 0;
  else if (text == u"Back Cover from Feeder") fMark = s->dwMediaWord7276 != 0;
  else if (text == u"Front Cover from Feeder") fMark = s->dwMediaWord7284 != 0;
  if (fMark) {
    // The icon is loaded at the first marked entry and kept for later draws. If the module doesn't
    // have it, the system information icon is used. LoadIconW returns shared icons, so no
    // DestroyIcon is needed.
    if (m_hCoverMarkIcon == nullptr) {
      // the page's UI-resource module (the optional-module slot)
      m_hCoverMarkIcon = LoadIconW(m_hOptionalModule, MAKEINTRESOURCEW(226));
      if (m_hCoverMarkIcon == nullptr) m_hCoverMarkIcon = LoadIconW(nullptr, IDI_INFORMATION);
    }
    // Drawn after the text because ExtTextOutW with ETO_OPAQUE fills the whole row and would wipe
    // out an icon drawn earlier.
    if (m_hCoverMarkIcon != nullptr) DrawIconEx(hdc, rc.left, rc.top, m_hCoverMarkIcon, 32, 32, 0, nullptr, DI_NORMAL);
  }
  SetTextColor(hdc, crOldText);
  SetBkColor(hdc, crOldBack);
  return 0;
}
