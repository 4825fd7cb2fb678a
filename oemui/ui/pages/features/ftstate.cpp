// The Features page's controls, the pending UI state and the sheet's change
// mark kept in step: the paper source and type with the page's paper
// entries, the print-quality group, PicMend and borderless printing, the
// paper-saving lists, and the comparison that tells the sheet and the
// quick-set manager whether the page changed anything.
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/help.h"
#include "common/optionaccess.h"
#include "common/uibase.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/features/featurestab.h"
#include "oemui/ui/pages/layout/layouttabs.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/quicksets/quicksetmanager.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/windows.h"

namespace {

// Keeps the page's controls, its entry slots and the pending UI state in step, and reports
// differences to the sheet. The slots hold list positions while the state holds bin and media ids,
// so values pass through four conversions in either direction. VSyncControls loads the controls
// with mode 0 and reads them back with mode 2. Slot 1 also serves as the working slot, because
// VSetInputBinOption commits the source from it. VNotifySheetIfChanged compares the result with
// the sheet's DEVMODE and cached selections. Control handles must be cached before any of this, as
// everything goes through HCtl.
constexpr DWORD kFsMode = OEMCUIP_DOCPROP;
// entry slots: 0 first page, 1 other pages, 2 back cover, 3 last page,
// 4 front cover, 5 back and 6 front cover from feeder
constexpr int kFsFirst = 0, kFsOther = 1, kFsBack = 2, kFsLast = 3, kFsFront = 4, kFsBackFeeder = 5,
              kFsFrontFeeder = 6;

// Dereferenced without a test: the record must already hold a context, which IPageProc checks
// before it starts the set-up.
CCVUIContext& FsContext(CVPAGEPARAMS* p) { return *static_cast<CCVUIContext*>(p->apv[1]); }
// Unlike the context this may be null, so the helpers that read its tables test it first.
CVSHEETINFO* FsInfo(CVPAGEPARAMS* p) { return static_cast<CVSHEETINFO*>(p->apv[3]); }
CCVXmlRules* FsRules(CVPAGEPARAMS* p) { return static_cast<CCVXmlRules*>(p->apv[4]); }

// Returns null both when the printer has no such item and when there is no parameter block, so
// callers need only one test.
OPTITEM* FsPublicItem(CCVUIContext& ctx, BYTE bDMPubID) {
  OPTITEM* pItem = nullptr;
  if (ctx.m_pOEMUIParam == nullptr || CCVCommon::IFindOptItemByDMPubID(ctx.m_pOEMUIParam, bDMPubID, -1, &pItem) != CV_OPT_OK)
    return nullptr;
  return pItem;
}

// The 24-character name of bin i.
std::u16string FsBinName(const CVSHEETINFO* pInfo, DWORD i) {
  // An index past the table gives an empty name, which callers treat as no match.
  if (pInfo == nullptr || pInfo->pBinNames == nullptr || i >= pInfo->cBins) return {};
  // The names lie in fixed fields of 24 characters, so bin 2 starts at character 48. A name that
  // fills its field has no terminator, hence the bound on the loop below.
  const WCHAR* p = pInfo->pBinNames + i * 24;
  size_t n = 0;
  while (n < 24 && p[n] != 0) n++;
  return std::u16string(p, n);
}
// An empty first name counts as no names at all; the source list then gets no entry of its own for
// the first bin.
bool FsHasBinNames(const CVSHEETINFO* pInfo) {
  return pInfo != nullptr && pInfo->pBinNames != nullptr && pInfo->cBins > 0 && pInfo->pBinNames[0] != 0;
}

void FsCheck(HWND hwnd, bool fOn) { SendMessageW(hwnd, BM_SETCHECK, fOn ? BST_CHECKED : BST_UNCHECKED, 0); }
bool FsChecked(HWND hwnd) { return SendMessageW(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// Binds a feature by name with the selection cached for it as the comparison value. Callers here
// pass 1 or 5 to fill a list, 2 to show the option, 3 to store the control and 4 to compare.
int FsBind(CCVUIContext& ctx, LPCWSTR pszFeature, HWND hwnd, int iAction, BOOL fCheck, BOOL* pfChanged = nullptr) {
  return ctx.IBindOptionToControl(0, pszFeature, hwnd, pfChanged, kFsMode, iAction, fCheck,
                                  ctx.ICachedSelection(pszFeature), nullptr);
}

}  // namespace

// ---- positions and DEVMODE values

int CCVFeaturesTab::IFindSourcePositionOfBin(int iBin, CVPAGEPARAMS* pParams) {
  // Turns a bin id from the DEVMODE into a source position by way of the bin's name. With ids 7, 1
  // and 4, bin 4 has the third name, and the answer is the position of the option with that text.
  CCVUIContext& ctx = FsContext(pParams);
  const CVSHEETINFO* pInfo = FsInfo(pParams);
  OPTITEM* pItem = FsPublicItem(ctx, DMPUB_DEFSOURCE);
  if (pItem == nullptr || pInfo == nullptr || pInfo->pwBinIds == nullptr || pInfo->cBins == 0) return 0;
  // The first bin is looked up in the list control itself, where it has an entry added by hand.
  // The source list must therefore be filled before this is called.
  if (iBin == pInfo->pwBinIds[0]) {
    const std::u16string first = FsBinName(pInfo, 0);
    return first.empty() ? -1 : CCVCommon::IFindComboItemByText(first.c_str(), HCtl(433));
  }
  for (DWORD i = 0; i < pInfo->cBins; i++) {
    // The DEVMODE keeps ids in a signed SHORT. The cast turns a value such as -32767 back into
    // 0x8001 so that it can match the unsigned table.
    if (pInfo->pwBinIds[i] != (WORD)iBin) continue;
    const std::u16string name = FsBinName(pInfo, i);
    for (LONG o = 0; pItem->pOptType != nullptr && o < pItem->pOptType->Count; o++) {
      LPCWSTR psz = pItem->pOptType->pOptParam[o].pData;
      // An option without text ends the search with -1, which IRefillSourceCombo takes as nothing
      // to select. Texts that are not names are merely skipped.
      if (psz == nullptr) return -1;
      if (!BIsNameText(psz)) continue;
      if (cvxui::SameText(name, psz)) return (int)o;
    }
  }
  // A bin that is not known falls back to position 0, the first bin's entry.
  return 0;
}

// The way back from a source position to a bin id. Any position that cannot be matched, including
// -1 from a list without a selection, gives the first bin's id, so the DEVMODE still receives an
// id from the table.
int CCVFeaturesTab::IGetBinOfSourcePosition(int iPosition, CVPAGEPARAMS* pParams) {
  CCVUIContext& ctx = FsContext(pParams);
  const CVSHEETINFO* pInfo = FsInfo(pParams);
  if (pInfo == nullptr || pInfo->pwBinIds == nullptr || pInfo->cBins == 0) return 0;
  OPTITEM* pItem = FsPublicItem(ctx, DMPUB_DEFSOURCE);
  if (pItem != nullptr && iPosition != -1 && iPosition >= 0 && (DWORD)iPosition < pInfo->cBins) {
    // Names are compared on their first 22 characters only, so an option text longer than the
    // 24-character table field still matches. Two bins alike that far count as the same, and the
    // earlier one is returned.
    const std::u16string first = FsBinName(pInfo, 0).substr(0, 22);
    LPCWSTR pszOption = PszOptionText(pItem, iPosition);
    const std::u16string option = pszOption != nullptr ? std::u16string(pszOption).substr(0, 22) : std::u16string();
    for (DWORD i = 0; i < pInfo->cBins; i++) {
      const std::u16string name = FsBinName(pInfo, i).substr(0, 22);
      // Position 0 stands for the first bin by definition, so its own name is used and not the
      // text of the driver's first option.
      if ((iPosition == 0 && first == name) || (iPosition != 0 && pszOption != nullptr && option == name))
        return pInfo->pwBinIds[i];
    }
  }
  return pInfo->pwBinIds[0];
}

// Takes the id table and the media item's options to run in parallel, so an index into one is a
// position in the other. An id that is missing, or whose option has no text, gives position 0.
int CCVFeaturesTab::IFindMediaPositionOfId(int iId, CVPAGEPARAMS* pParams) {
  const CVSHEETINFO* pInfo = FsInfo(pParams);
  OPTITEM* pItem = FsPublicItem(FsContext(pParams), DMPUB_MEDIATYPE);
  if (pItem == nullptr || pInfo == nullptr || pInfo->pdwMediaTypeIds == nullptr) return 0;
  for (DWORD i = 0; i < pInfo->cMediaTypes; i++)
    if (pInfo->pdwMediaTypeIds[i] == (DWORD)iId && PszOptionText(pItem, (LONG)i) != nullptr) return (int)i;
  return 0;
}

// Reverses IFindMediaPositionOfId, but an id unknown to the table does not survive the round trip:
// it becomes position 0 and comes back as the first id.
int CCVFeaturesTab::IGetMediaIdOfPosition(int iPosition, CVPAGEPARAMS* pParams) {
  const CVSHEETINFO* pInfo = FsInfo(pParams);
  if (pInfo == nullptr || pInfo->pdwMediaTypeIds == nullptr || pInfo->cMediaTypes == 0) return 0;
  // positions come from the three conversions above; one outside the list
  // (a combo without a selection) reads the first id
  if (FsPublicItem(FsContext(pParams), DMPUB_MEDIATYPE) == nullptr || iPosition < 0 ||
      (DWORD)iPosition >= pInfo->cMediaTypes)
    return (int)pInfo->pdwMediaTypeIds[0];
  return (int)pInfo->pdwMediaTypeIds[iPosition];
}

// ---- the source and type lists

int CCVFeaturesTab::IFillSourceTypeAndPicMendCombos(CVPAGEPARAMS* pParams) {
  CCVUIContext& ctx = FsContext(pParams);
  const CVSHEETINFO* pInfo = FsInfo(pParams);
  HWND hSource = HCtl(433);
  // The list is emptied first, then the first bin's name goes in by hand ahead of the driver's
  // options. That order is what lets entry 0 stand for source position 0 elsewhere.
  SendMessageW(hSource, CB_RESETCONTENT, 0, 0);
  if (FsHasBinNames(pInfo)) {
    const std::u16string first = FsBinName(pInfo, 0);
    SendMessageW(hSource, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(first.c_str()));
  }
  ctx.IBindOptionToControl(DMPUB_DEFSOURCE, nullptr, hSource, nullptr, 1, 5, FALSE, 0, nullptr);
  if (m_fMediaTypeTreePopup) {
    if (m_pSheetParam != nullptr) {
      DWORD dw = 0, cb = 0, type = 0;
      // The value read is not used further here. When it is missing a 0 is written, so that the
      // printer has one from then on.
      if (GetPrinterDataW(m_pSheetParam->hPrinter, const_cast<LPWSTR>(u"MediaType"), &type,
                          reinterpret_cast<LPBYTE>(&dw), sizeof dw, &cb) != ERROR_SUCCESS) {
        dw = 0;
        SetPrinterDataW(m_pSheetParam->hPrinter, const_cast<LPWSTR>(u"MediaType"), REG_DWORD,
                        reinterpret_cast<LPBYTE>(&dw), sizeof dw);
      }
    }
    VFillMediaTypeCombo(HCtl(435), pParams);
  } else {
    ctx.IBindOptionToControl(DMPUB_MEDIATYPE, nullptr, HCtl(435), nullptr, kFsMode, 1, FALSE, 0, nullptr);
  }
  // The PicMend binding is the last of the three, and its code is what the caller gets; failures
  // in the source or type lists are not reported.
  return FsBind(ctx, u"CVPicMend", HCtl(961), 1, FALSE);
}

void CCVFeaturesTab::VFillFrontFeederCombos(CVPAGEPARAMS* pParams) {
  CCVUIContext& ctx = FsContext(pParams);
  // The source list is left empty for this entry, whereas the back-cover version below fills it
  // from its own feeder feature.
  SendMessageW(HCtl(433), CB_RESETCONTENT, 0, 0);
  ctx.IBindOptionToControl(DMPUB_MEDIATYPE, nullptr, HCtl(435), nullptr, kFsMode, 1, FALSE, 0, nullptr);
  // Borderless paper takes the borderless option with it, so the option is set here and does not
  // wait for the next full load.
  if (ctx.BIsBorderlessPaperSelected() && ctx.m_pOEMUIParam != nullptr)
    CCVCommon::ISelectOptionIndex(ctx.m_pOEMUIParam, u"CVBorderLessPhoto", 1, 1);
}

void CCVFeaturesTab::VFillBackFeederCombos(CVPAGEPARAMS* pParams) {
  CCVUIContext& ctx = FsContext(pParams);
  SendMessageW(HCtl(433), CB_RESETCONTENT, 0, 0);
  // The feeder's bins come from a feature item of their own and not from the driver's source item,
  // so no entry is added by hand for the first bin.
  ctx.IBindOptionToControl(0, u"Back_Cover_from_Feeder_InputBin", HCtl(433), nullptr, 1, 5, FALSE, 0, nullptr);
  ctx.IBindOptionToControl(DMPUB_MEDIATYPE, nullptr, HCtl(435), nullptr, kFsMode, 1, FALSE, 0, nullptr);
  if (ctx.BIsBorderlessPaperSelected() && ctx.m_pOEMUIParam != nullptr)
    CCVCommon::ISelectOptionIndex(ctx.m_pOEMUIParam, u"CVBorderLessPhoto", 1, 1);
}

// Matches by text, because list entries and option positions need not line up: the source list has
// an extra entry in front. A text that is not found leaves the current selection as it was.
void CCVFeaturesTab::VSelectSourceAndTypeEntries(CVPAGEPARAMS* pParams, int iSource, int iMedia, BOOL fFromList) {
  (void)fFromList;  // both kinds select the plain entry on this page
  CCVUIContext& ctx = FsContext(pParams);
  const CVSHEETINFO* pInfo = FsInfo(pParams);
  HWND hSource = HCtl(433), hType = HCtl(435);
  // the source entry: position 0 is the first bin's entry
  OPTITEM* pSource = FsPublicItem(ctx, DMPUB_DEFSOURCE);
  std::u16string want;
  // Position 0 takes its name from the bin table, as that is the text the list was given for its
  // first entry.
  if (iSource == 0) want = FsBinName(pInfo, 0);
  else if (LPCWSTR psz = PszOptionText(pSource, iSource)) want = psz;
  if (!want.empty()) {
    const int i = CCVCommon::IFindComboItemByText(want.c_str(), hSource);
    if (i >= 0) SendMessageW(hSource, CB_SETCURSEL, (WPARAM)i, 0);
  }
  // the type entry of the media position passed in
  OPTITEM* pMedia = FsPublicItem(ctx, DMPUB_MEDIATYPE);
  LPCWSTR pszMedia = PszOptionText(pMedia, iMedia);
  if (pszMedia == nullptr) return;
  const LRESULT n = SendMessageW(hType, CB_GETCOUNT, 0, 0);
  // The loop does not stop at a match, so of two entries with the same text the later one stays
  // selected.
  for (LRESULT i = 0; i < n; i++)
    if (ComboEntryText(hType, i) == pszMedia) SendMessageW(hType, CB_SETCURSEL, (WPARAM)i, 0);
}

// Reads both lists once and gives first, other and last pages the same paper. With no selection,
// or no Paper/Quality page to ask, the positions are -1; the conversions then store the first
// bin's and the first type's ids.
void CCVFeaturesTab::VReadSourceAndTypeCombos(CVPAGEPARAMS* pParams) {
  PRIVATEDEVMODE* s = FsContext(pParams).PState();
  HWND hSource = HCtl(433), hType = HCtl(435);
  const int source = IFindOptionIndexOfComboText(nullptr, DMPUB_DEFSOURCE, hSource,
                                                 (int)SendMessageW(hSource, CB_GETCURSEL, 0, 0), pParams);
  const int type = IFindOptionIndexOfComboText(nullptr, DMPUB_MEDIATYPE, hType,
                                               (int)SendMessageW(hType, CB_GETCURSEL, 0, 0), pParams);
  m_aiEntrySource[kFsOther] = source;
  m_aiEntryMedia[kFsOther] = type;
  for (int slot : {kFsFirst, kFsLast}) {
    m_aiEntrySource[slot] = source;
    m_aiEntryMedia[slot] = type;
    m_aiEntryMediaId[slot] = IGetMediaIdOfPosition(type, pParams);
  }
  m_aiEntryMediaId[kFsOther] = IGetMediaIdOfPosition(type, pParams);
  s->sFirstPageMediaType = (SHORT)m_aiEntryMediaId[kFsFirst];
  // Slots keep positions and the state keeps ids, so each source passes through the conversion on
  // its way out.
  s->sFirstPageSource = (SHORT)IGetBinOfSourcePosition(m_aiEntrySource[kFsFirst], pParams);
  // Element 0 of aSourceMedia is the last page's pair; VInitControlsFromOptions reads it back into
  // the same slot.
  s->aSourceMedia[0].sSource = (SHORT)IGetBinOfSourcePosition(m_aiEntrySource[kFsLast], pParams);
  s->aSourceMedia[0].sMediaType = (SHORT)m_aiEntryMediaId[kFsLast];
  s->sCombinedMediaType = (SHORT)m_aiEntryMediaId[kFsOther];
  s->sCombinedSource = (SHORT)IGetBinOfSourcePosition(m_aiEntrySource[kFsOther], pParams);
}

// Rebuilds the source list and selects the other-pages entry again. The rebuild alone would leave
// the list without a selection.
LRESULT CCVFeaturesTab::IRefillSourceCombo(CVPAGEPARAMS* pParams) {
  CCVUIContext& ctx = FsContext(pParams);
  const CVSHEETINFO* pInfo = FsInfo(pParams);
  CCVXmlRules* pRules = FsRules(pParams);
  OPTITEM* pItem = FsPublicItem(ctx, DMPUB_DEFSOURCE);
  if (pItem == nullptr) return 0;
  HWND hSource = HCtl(433);
  SendMessageW(hSource, CB_RESETCONTENT, 0, 0);
  const std::u16string first = FsBinName(pInfo, 0);
  if (FsHasBinNames(pInfo)) SendMessageW(hSource, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(first.c_str()));
  ctx.IBindOptionToControl(DMPUB_DEFSOURCE, nullptr, hSource, nullptr, 1, 5, FALSE, 0, nullptr);
  // A reference, so that the correction below also changes the slot and later commits use the
  // replacement source.
  int& position = m_aiEntrySource[kFsOther];
  // a source the constraints mark is replaced by the first entry
  if (position >= 0 && pItem->pOptType != nullptr && position < pItem->pOptType->Count &&
      (pItem->pOptType->pOptParam[position].Flags & OPTPF_OVERLAY_WARNING_ICON) != 0)
    position = 0;
  LRESULT r = 0;
  if (BReselectSourceFlag()) {
    // Cleared before use, so the remembered bin is selected for one refill and the next goes back
    // to the slot.
    VSetReselectSourceFlag(FALSE);
    LRESULT entry = 0;
    // Index 0 serves as nothing remembered, and the list then goes to its first entry.
    const int remembered = pRules != nullptr ? pRules->m_iInputBinIndex : 0;
    if (position != -1 && remembered != 0) {
      LPCWSTR psz = PszOptionText(pItem, remembered);
      const LRESULT found =
          psz != nullptr ? SendMessageW(hSource, CB_FINDSTRINGEXACT, (WPARAM)-1, reinterpret_cast<LPARAM>(psz)) : CB_ERR;
      // A remembered name that is no longer in the list falls back to the first entry and does not
      // clear the selection.
      entry = found == CB_ERR ? 0 : found;
    }
    // Only the list's selection moves to the remembered bin; the slot is not updated from it here.
    return SendMessageW(hSource, CB_SETCURSEL, (WPARAM)entry, 0);
  }
  // position -1 (an option without a name met on the way) selects nothing;
  // position 0 is the first bin's own entry, whatever the driver calls its
  // first option
  LPCWSTR pszOption = PszOptionText(pItem, position);
  if (position < 0 || (position != 0 && pszOption == nullptr)) return 0;
  const LRESULT n = SendMessageW(hSource, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; i++) {
    const std::u16string text = ComboEntryText(hSource, i);
    if (text.empty()) continue;
    // Entry 0 is reserved for position 0. For position 3 the search takes the text of option 3 and
    // considers only entries from 1 on, so an equal text in the first entry is not taken by
    // mistake.
    if ((position == 0 && i == 0 && text == first) || (position != 0 && i != 0 && pszOption != nullptr && text == pszOption)) {
      r = SendMessageW(hSource, CB_SETCURSEL, (WPARAM)i, 0);
      break;
    }
  }
  return r;
}

void CCVFeaturesTab::VOnSourceChanged(CVPAGEPARAMS* pParams) {
  // The type is carried over the refill by its id, since a position may mean another type once the
  // lists are rebuilt. If the id is gone, the type falls back to position 0.
  const int id = IGetMediaIdOfPosition(m_aiEntryMedia[kFsOther], pParams);
  IFillSourceTypeAndPicMendCombos(pParams);
  m_aiEntryMedia[kFsOther] = IFindMediaPositionOfId(id, pParams);
  VSelectSourceAndTypeEntries(pParams, m_aiEntrySource[kFsOther], m_aiEntryMedia[kFsOther], TRUE);
}

// Commits the source in slot 1 and no other, which is why VApplyEntry borrows that slot. A
// position of -1, or one past the bin table, leaves the item as it is.
void CCVFeaturesTab::VSetInputBinOption(CVPAGEPARAMS* pParams) {
  CCVUIContext& ctx = FsContext(pParams);
  const CVSHEETINFO* pInfo = FsInfo(pParams);
  const int position = m_aiEntrySource[kFsOther];
  if (ctx.m_pOEMUIParam == nullptr || pInfo == nullptr || position < 0 || (DWORD)position >= pInfo->cBins) return;
  CCVCommon::ISelectItemOptionByDMPubID(ctx.m_pOEMUIParam, DMPUB_DEFSOURCE, -1, position);
}

// The media counterpart of VSetInputBinOption, also fixed to slot 1. It passes the position on
// without a range test and returns the selection's code.
int CCVFeaturesTab::ISelectOtherPagesMedia(CVPAGEPARAMS* pParams) {
  CCVUIContext& ctx = FsContext(pParams);
  if (ctx.m_pOEMUIParam == nullptr) return CV_OPT_BAD_ARGUMENT;
  return CCVCommon::ISelectItemOptionByDMPubID(ctx.m_pOEMUIParam, DMPUB_MEDIATYPE, -1, m_aiEntryMedia[kFsOther]);
}

// Puts one entry's paper into the options and the two lists. Kind and slot numbers differ: kind 3
// is the back cover in slot 2, and kind 2 the last page in slot 3. Kind 1, the other pages, is
// refused, as slot 1 already holds it.
void CCVFeaturesTab::VApplyEntry(CVPAGEPARAMS* pParams, int iKind) {
  CCVUIContext& ctx = FsContext(pParams);
  static constexpr int kSlotOfKind[7] = {kFsFirst, kFsOther, kFsLast, kFsBack, kFsFront, kFsBackFeeder, kFsFrontFeeder};
  if (iKind < 0 || iKind > 6 || iKind == 1 || ctx.m_pOEMUIParam == nullptr) return;
  const int slot = kSlotOfKind[iKind];
  // Slot 1 is lent to the entry, since VSetInputBinOption reads nothing else, and gets its own
  // value back once the lists are set.
  const int saved = m_aiEntrySource[kFsOther];
  m_aiEntrySource[kFsOther] = m_aiEntrySource[slot];
  CCVCommon::ISelectItemOptionByDMPubID(ctx.m_pOEMUIParam, DMPUB_MEDIATYPE, -1, m_aiEntryMedia[slot]);
  VSetInputBinOption(pParams);
  if (iKind == 6) VFillFrontFeederCombos(pParams);
  else if (iKind == 5) VFillBackFeederCombos(pParams);
  else IFillSourceTypeAndPicMendCombos(pParams);
  VSelectSourceAndTypeEntries(pParams, m_aiEntrySource[slot], m_aiEntryMedia[slot], TRUE);
  m_aiEntrySource[kFsOther] = saved;
  // After the back cover the options return to the other pages' paper while the lists go on
  // showing the cover's. For the other kinds the options keep the entry's paper.
  if (iKind == 3) {
    ISelectOtherPagesMedia(pParams);
    VSetInputBinOption(pParams);
  }
}

// Sets the covers to the main paper and the other and last pages to the first page's entry. Slot 0
// is the source of that copy, so it has to be loaded beforehand.
void CCVFeaturesTab::VResetCoverEntries(CVPAGEPARAMS* pParams) {
  const PRIVATEDEVMODE* s = FsContext(pParams).PState();
  const int source = IFindSourcePositionOfBin(s->sPaperSource, pParams);
  const int media = IFindMediaPositionOfId(s->sMediaType, pParams);
  // Only the two plain covers get a source. The feeder entries below take the media alone, and
  // their source slots are not touched.
  for (int slot : {kFsBack, kFsFront}) m_aiEntrySource[slot] = source;
  for (int slot : {kFsBack, kFsFront, kFsBackFeeder, kFsFrontFeeder}) {
    m_aiEntryMedia[slot] = media;
    // The id is taken straight from the state and not converted back from the position, so a type
    // missing from the list keeps its own id here.
    m_aiEntryMediaId[slot] = s->sMediaType;
  }
  for (int slot : {kFsOther, kFsLast}) {
    m_aiEntrySource[slot] = m_aiEntrySource[kFsFirst];
    m_aiEntryMedia[slot] = m_aiEntryMedia[kFsFirst];
    m_aiEntryMediaId[slot] = IGetMediaIdOfPosition(m_aiEntryMedia[kFsFirst], pParams);
  }
  m_aiEntryMediaId[kFsFirst] = IGetMediaIdOfPosition(m_aiEntryMedia[kFsFirst], pParams);
}

LRESULT CCVFeaturesTab::IResetCoversList(CVPAGEPARAMS*) {
  return 0;  // the page has no covers list
}

// Raises the lock flags and does not lower them: a lock once seen stays for the life of the page
// object. A locked type also holds back the paper-size macros for languages other than PostScript.
void CCVFeaturesTab::VReadPreconfigLocks(CVPAGEPARAMS* pParams) {
  OEMCUIPPARAM* p = FsContext(pParams).m_pOEMUIParam;
  if (p == nullptr) return;
  if (CCVUIContext::BIsPreconfigValueLocked(p->hPrinter, u"PCFLockData\\Printing", u"InputBin", nullptr))
    m_fSourceLocked = TRUE;
  if (CCVUIContext::BIsPreconfigValueLocked(p->hPrinter, u"PCFLockData\\Printing", u"MediaType", nullptr))
    m_fTypeLocked = TRUE;
}

namespace {
// Maps the combo's selected display name to the feature's keyword into the
// rules' text; FALSE when the name names no option.
BOOL FsStoreKeyword(CCVUIContext& ctx, HWND hCombo, LPCWSTR pszFeature, LPWSTR pszOut) {
  if (ctx.m_pOEMUIParam == nullptr) return FALSE;
  const std::u16string text = ComboSelectedText(hCombo);
  if (text.empty()) return FALSE;
  // The rules work with keywords, which do not depend on the display language, so the text shown
  // in the list has to be translated first.
  const std::u16string keyword = CCVPaperQualityTab::SKeywordOfDisplayName(&ctx, pszFeature, text.c_str());
  if (keyword.empty()) return FALSE;
  // Cuts the keyword at 255 characters plus the terminator, so the buffer passed in must hold 256.
  // A null buffer stores nothing, and the call still answers whether the selected name has a
  // keyword.
  if (pszOut != nullptr) lstrcpynW(pszOut, keyword.c_str(), 256);
  return TRUE;
}
}  // namespace

BOOL CCVFeaturesTab::BStoreMediaTypeKeyword(HWND, CVPAGEPARAMS* pParams) {
  CCVXmlRules* pRules = FsRules(pParams);
  return FsStoreKeyword(FsContext(pParams), HCtl(435), u"MediaType",
                        pRules != nullptr ? pRules->m_Quality.szMediaTypeValue : nullptr);
}

BOOL CCVFeaturesTab::BStorePQGroupKeyword(HWND, CVPAGEPARAMS* pParams) {
  CCVXmlRules* pRules = FsRules(pParams);
  return FsStoreKeyword(FsContext(pParams), HCtl(382), u"PrintQualityGroup",
                        pRules != nullptr ? pRules->m_Quality.szExportValue : nullptr);
}

// ---- the print-quality group

void CCVFeaturesTab::VLayoutPrintQualityGroup(CVPAGEPARAMS* pParams) {
  CCVUIContext& ctx = FsContext(pParams);
  CCVXmlRules* pRules = FsRules(pParams);
  // A printer without the quality group gets the list hidden as well as disabled, and the rules
  // are told so through their quality state.
  const bool fGroup = ctx.PFindItem(u"PrintQualityGroup") != nullptr;
  // without the group the description's quality state says hidden
  if (!fGroup && pRules != nullptr && pRules->BIsLoaded()) pRules->m_Quality.iQualityGroupState = 1;
  ShowWindow(HCtl(382), fGroup ? SW_SHOW : SW_HIDE);
  EnableWindow(HCtl(382), fGroup ? TRUE : FALSE);
}

void CCVFeaturesTab::VUpdatePrintQualityControls(CVPAGEPARAMS* pParams) {
  CCVUIContext& ctx = FsContext(pParams);
  VLayoutPrintQualityGroup(pParams);
  if (ctx.PFindItem(u"PrintQualityGroup") == nullptr) return;
  HWND hCombo = HCtl(382);
  // Emptied before the fill because action 5 is also used behind entries added by hand, as in the
  // source list. The option's own selection is shown afterwards with action 2.
  SendMessageW(hCombo, CB_RESETCONTENT, 0, 0);
  FsBind(ctx, u"PrintQualityGroup", hCombo, 5, FALSE);
  FsBind(ctx, u"PrintQualityGroup", hCombo, 2, FALSE);
  const std::u16string group = ctx.SCurrentOption(u"PrintQualityGroup");
  // Without a current group there is nothing to judge PicMend by, and its controls stay as they
  // were.
  if (group.empty()) return;
  // The same test as in BSelectQualityFromCombo, but here only the controls change; the PicMend
  // option keeps its value.
  const BOOL fOn = BIsPicMendOffGroup(group) ? FALSE : TRUE;
  EnableWindow(HCtl(961), fOn);
  EnableWindow(HCtl(962), fOn);
}

// Makes the type list follow the media option. With the tree popup only the selection is renewed;
// otherwise the list is filled again first, since its entries may have changed with the paper.
void CCVFeaturesTab::VRefreshMediaTypeCombo(CVPAGEPARAMS* pParams) {
  CCVUIContext& ctx = FsContext(pParams);
  if (m_fMediaTypeTreePopup) {
    OPTITEM* pItem = nullptr;
    if (ctx.m_pOEMUIParam != nullptr && CCVCommon::IFindFeatureOptItem(ctx.m_pOEMUIParam, u"MediaType", &pItem) == CV_OPT_OK)
      if (LPCWSTR psz = PszOptionText(pItem, pItem->Sel)) VRememberChosenMediaType(psz, pParams);
    return;
  }
  ctx.IBindOptionToControl(DMPUB_MEDIATYPE, nullptr, HCtl(435), nullptr, kFsMode, 1, FALSE, 0, nullptr);
  ctx.IBindOptionToControl(DMPUB_MEDIATYPE, nullptr, HCtl(435), nullptr, kFsMode, 2, FALSE, 0, nullptr);
}

// Refills the size list and selects the current form. If that form is not listed the page moves to
// Letter, runs its macros, and refreshes type and quality. Everything below the first return
// belongs to that fallback.
void CCVFeaturesTab::VOnPaperSizeChanged(CVPAGEPARAMS* pParams) {
  CCVUIContext& ctx = FsContext(pParams);
  CCVXmlRules* pRules = FsRules(pParams);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  HWND hSize = HCtl(439);
  VUpdatePaperDimensionsText(pParams);
  // Asked again on each call, so the list is filled in the way that applies now and not the way
  // found when the dialog opened.
  m_fPaperSizeTreePopup = ctx.BIsPaperSizeTreeviewPopup();
  if (m_fPaperSizeTreePopup) VFillPaperSizeCombo(hSize, pParams);
  else ctx.IBindOptionToControl(DMPUB_FORMNAME, nullptr, hSize, nullptr, kFsMode, 1, FALSE, 0, nullptr);
  if (p == nullptr) return;
  LPWSTR pszName = nullptr;
  int found = -1;
  if (CCVCommon::IGetItemSelectionNameByDMPubID(p, DMPUB_FORMNAME, &pszName) == CV_OPT_OK && pszName != nullptr)
    found = CCVCommon::IFindComboItemByText(pszName, hSize);
  // The name is handed over in local memory and freed here whether or not the lookup succeeded;
  // after this only the index is used.
  if (pszName != nullptr) LocalFree(pszName);
  if (found >= 0) {
    SendMessageW(hSize, CB_SETCURSEL, (WPARAM)found, 0);
    return;
  }
  // the paper is not in the list: Letter, when the printer has it
  OPTITEM* pForm = FsPublicItem(ctx, DMPUB_FORMNAME);
  CVOPTIONSEARCH search{};
  search.pParam = p;
  // Without a work DEVMODE the feature is taken to be the non-PostScript one, PaperSize.
  search.pszFeature = ctx.PWorkDevmode() != nullptr && ctx.PWorkDevmode()->dwPDLType == CV_PDL_PS ? u"PageSize" : u"PaperSize";
  search.pszOption = u"LETTER";
  search.pItem = pForm;
  const int letter = CCVCommon::IFindOptionIndexByKeyword(&search);
  // A printer without Letter keeps its form selection, and the list is left without a matching
  // entry.
  if (pForm == nullptr || letter < 0) return;
  pForm->Sel = letter;
  if (LPCWSTR psz = PszOptionText(pForm, letter)) {
    const int i = CCVCommon::IFindComboItemByText(psz, hSize);
    // If Letter is an option but not in the list, the index is -1, which clears the combo's
    // selection.
    SendMessageW(hSize, CB_SETCURSEL, (WPARAM)i, 0);
  }
  VApplyPaperSizeRules(pParams);
  VUpdatePaperDimensionsText(pParams);
  const bool ps = ctx.PWorkDevmode() != nullptr && ctx.PWorkDevmode()->dwPDLType == CV_PDL_PS;
  if (pRules != nullptr) {
    // PostScript runs the Letter macros in any case; the other languages do so only while the
    // paper type is not locked.
    if (ps) pRules->BRunFeatureMacros(u"PageSize", u"LETTER", p);
    else if (!m_fTypeLocked) pRules->BRunFeatureMacros(u"PaperSize", u"LETTER", p);
  }
  // The macros may have moved the type and the quality group, so both lists are brought in line
  // with the options again.
  VRefreshMediaTypeCombo(pParams);
  VUpdatePrintQualityControls(pParams);
}

// Keeps the borderless box in the context as 1 or 0. It has to be called after the box has its
// final state, as both callers do at the end of their borderless step.
void CCVFeaturesTab::VSnapshotCheckStates(CVPAGEPARAMS* pParams) {
  FsContext(pParams).m_SavedSelections.iBorderLessPhoto = FsChecked(HCtl(460)) ? 1 : 0;
}

// ---- the paper-saving lists

void CCVFeaturesTab::VFillLayoutCombos(CVPAGEPARAMS* pParams) {
  CCVUIContext& ctx = FsContext(pParams);
  const auto* pdm = static_cast<const PRIVATEDEVMODE*>(m_pSheetParam->pOEMDM);
  // Adds to the end of the list and empties nothing, so the order of the calls fixes each entry's
  // index.
  auto add = [&](HWND hCombo, UINT uId) {
    WCHAR sz[256] = {};
    if (!BLoadString(uId, sz)) sz[0] = 0;  // a missing string adds an empty entry
    SendMessageW(hCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(sz));
  };
  for (UINT id = 700; id <= 703; id++) add(HCtl(261), id);
  add(HCtl(389), 763);
  add(HCtl(389), 764);
  // This entry comes last, so leaving it out does not shift the two before it.
  if (pdm->dwEMFLevel != 2) add(HCtl(389), 765);
  for (UINT id = 3300; id <= 3305; id++) add(HCtl(390), id);
  // The two entries after this one depend on the printer. With both, the automatic unit is entry
  // 2; without the manual option it moves up to entry 1, so an index in this list has no fixed
  // meaning.
  add(HCtl(918), 1117);
  OPTITEM* pItem = nullptr;
  if (ctx.m_pOEMUIParam != nullptr &&
      CCVCommon::IFindFeatureOptItem(ctx.m_pOEMUIParam, u"CVPrintOnBothSidesManually", &pItem) != CV_OPT_NOT_FOUND)
    add(HCtl(918), 146);
  if (ctx.m_pOEMUIParam != nullptr &&
      CCVCommon::IFindFeatureOptItem(ctx.m_pOEMUIParam, u"CVUseAutoDuplexUnit", &pItem) == CV_OPT_OK &&
      ctx.BIsDuplexUnitAvailable(FALSE))
    add(HCtl(918), 4823);
}

// ---- controls from and into the options

void CCVFeaturesTab::VSyncControls(HWND hDlg, CVPAGEPARAMS* pParams, int iMode) {
  // Mode 0 loads the controls and mode 2 stores them; any other value does nothing.
  if (iMode == 0) {
    VInitControlsFromOptions(pParams);
    auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[5]);
    // The quick-set list is refreshed after the load, when options and controls agree again.
    if (pPlugin != nullptr) pPlugin->m_QuickSets.VRefreshCombo(nullptr, nullptr, nullptr);
  } else if (iMode == 2) {
    VReadControlsToOptions(hDlg, pParams);
  }
}

// Loads the whole page from the UI state: the source list, the slots, the covers, the lists'
// selections, and then the options that depend on the paper. It is not a pure read, since it also
// corrects options and entries of the state that do not fit the page.
void CCVFeaturesTab::VInitControlsFromOptions(CVPAGEPARAMS* pParams) {
  CCVUIContext& ctx = FsContext(pParams);
  auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[5]);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  auto* pdm = static_cast<PRIVATEDEVMODE*>(m_pSheetParam->pOEMDM);
  if (p == nullptr || pdm == nullptr) return;
  PRIVATEDEVMODE* s = ctx.PState();
  const CVSHEETINFO* pInfo = FsInfo(pParams);
  // 1. the source list
  HWND hSource = HCtl(433);
  // Has to come before the slots are loaded, because the first bin's position is looked up in this
  // list.
  SendMessageW(hSource, CB_RESETCONTENT, 0, 0);
  if (FsHasBinNames(pInfo)) {
    const std::u16string first = FsBinName(pInfo, 0);
    SendMessageW(hSource, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(first.c_str()));
  }
  ctx.IBindOptionToControl(DMPUB_DEFSOURCE, nullptr, hSource, nullptr, 1, 5, FALSE, 0, nullptr);
  // 2 - 4. the entries' sources and media from the UI state
  m_aiEntrySource[kFsFirst] = IFindSourcePositionOfBin(s->sFirstPageSource, pParams);
  m_aiEntrySource[kFsOther] = IFindSourcePositionOfBin(s->sCombinedSource, pParams);
  m_aiEntrySource[kFsLast] = IFindSourcePositionOfBin(s->aSourceMedia[0].sSource, pParams);
  m_aiEntrySource[kFsBack] = IFindSourcePositionOfBin(s->sBackCoverSource, pParams);
  m_aiEntrySource[kFsFront] = IFindSourcePositionOfBin(s->aSourceMedia[1].sSource, pParams);
  m_aiEntryMedia[kFsFirst] = IFindMediaPositionOfId(s->sFirstPageMediaType, pParams);
  m_aiEntryMedia[kFsOther] = IFindMediaPositionOfId(s->sCombinedMediaType, pParams);
  m_aiEntryMedia[kFsLast] = IFindMediaPositionOfId(s->aSourceMedia[0].sMediaType, pParams);
  for (int slot : {kFsFirst, kFsOther, kFsLast}) m_aiEntryMediaId[slot] = IGetMediaIdOfPosition(m_aiEntryMedia[slot], pParams);
  // The ids differ when the state names a type the printer does not list: the slot then holds
  // position 0, and the media item is set to match it.
  if (s->sCombinedMediaType != m_aiEntryMediaId[kFsOther]) ISelectOtherPagesMedia(pParams);
  // 5, 7. covers: on this page they keep the main paper unless the
  // DEVMODE arrived with them on
  const int mainSource = IFindSourcePositionOfBin(s->sPaperSource, pParams);
  // The main paper stands in for each cover whose own flag is off, so the slots hold usable
  // positions even without covers.
  const int mainMedia = IFindMediaPositionOfId(s->sMediaType, pParams);
  if (s->dwBackCover != 0) {
    m_aiEntryMedia[kFsBack] = IFindMediaPositionOfId(s->sBackCoverMediaType, pParams);
    // VApplyEntry leaves the lists showing the cover, and the next call fills them afresh. The
    // selection that finally shows is made in step 11.
    VApplyEntry(pParams, 3);
    IFillSourceTypeAndPicMendCombos(pParams);
  } else {
    m_aiEntrySource[kFsBack] = mainSource;
    m_aiEntryMedia[kFsBack] = mainMedia;
  }
  if (s->dwMediaWord7280 != 0) {
    m_aiEntryMedia[kFsFront] = IFindMediaPositionOfId(s->aSourceMedia[1].sMediaType, pParams);
    VApplyEntry(pParams, 4);
    IFillSourceTypeAndPicMendCombos(pParams);
  } else {
    m_aiEntrySource[kFsFront] = mainSource;
    m_aiEntryMedia[kFsFront] = mainMedia;
  }
  // 8 - 10.
  m_aiEntryMediaId[kFsFront] = IGetMediaIdOfPosition(m_aiEntryMedia[kFsFront], pParams);
  // Only the media of the feeder entry is loaded here. Its source slot is used by VApplyEntry as
  // it stands.
  m_aiEntryMedia[kFsBackFeeder] =
      s->dwMediaWord7276 != 0 ? IFindMediaPositionOfId(s->aSourceMedia[3].sMediaType, pParams) : mainMedia;
  if (s->dwMediaWord7276 != 0) {
    VApplyEntry(pParams, 5);
    VFillBackFeederCombos(pParams);
  }
  m_aiEntryMediaId[kFsBackFeeder] = IGetMediaIdOfPosition(m_aiEntryMedia[kFsBackFeeder], pParams);
  m_aiEntryMedia[kFsFrontFeeder] =
      s->dwMediaWord7284 != 0 ? IFindMediaPositionOfId(s->aSourceMedia[2].sMediaType, pParams) : mainMedia;
  if (s->dwMediaWord7284 != 0) {
    VApplyEntry(pParams, 6);
    VFillFrontFeederCombos(pParams);
  }
  // 11. different paper
  if (s->dwDifferentFirstPage == 0) {
    // With one paper for the whole document the lists show the other pages' entry, and the
    // first-page slot is made equal to it below.
    VSelectSourceAndTypeEntries(pParams, m_aiEntrySource[kFsOther], m_aiEntryMedia[kFsOther], FALSE);
    // Unused feeder features go back to their first option, so that an earlier feeder choice does
    // not stay in the options.
    for (LPCWSTR f : {u"Back_Cover_from_Feeder_InputBin", u"Front_Cover_from_Feeder_InputBin"})
      if (ctx.PFindItem(f) != nullptr) CCVCommon::ISelectOptionIndex(p, f, 0, 1);
    m_aiEntrySource[kFsFirst] = m_aiEntrySource[kFsOther];
    m_aiEntryMedia[kFsFirst] = m_aiEntryMedia[kFsOther];
  } else if (s->dwMediaWord7284 != 0) {
    // The front cover is shown in place of the first page here, and the feeder version takes
    // precedence over the plain one.
    VApplyEntry(pParams, 6);
    VSelectSourceAndTypeEntries(pParams, m_aiEntrySource[kFsFrontFeeder], m_aiEntryMedia[kFsFrontFeeder], FALSE);
  } else {
    VApplyEntry(pParams, 4);
    VSelectSourceAndTypeEntries(pParams, m_aiEntrySource[kFsFront], m_aiEntryMedia[kFsFront], FALSE);
  }
  // 12. the paper size
  m_aiEntryMediaId[kFsFirst] = IGetMediaIdOfPosition(m_aiEntryMedia[kFsFirst], pParams);
  // Action 2 only selects the current form; the entries were filled earlier by VOnPaperSizeChanged
  // or the set-up.
  ctx.IBindOptionToControl(DMPUB_FORMNAME, nullptr, HCtl(439), nullptr, kFsMode, 2, FALSE, 0, nullptr);
  VUpdatePaperDimensionsText(pParams);
  // 13. PicMend
  FsBind(ctx, u"CVPicMend", HCtl(961), 2, FALSE);
  // 18. bitmap mode turns autorotation off away from the page's own road
  if (cvxui::SameText(ctx.SCurrentOption(u"CVSendJobAsBitmap"), u"VelvetMode24bpp") && pdm->dwEMFLevel != 3) {
    // The option and the DEVMODE field just below are cleared together, because changing one alone
    // would leave them contradicting each other.
    if (ctx.PFindItem(u"CVAutorotate") != nullptr) CCVCommon::ISelectOptionIndex(p, u"CVAutorotate", 0, 1);
    pdm->dwMediaWord3124 = 0;
  }
  // 19. borderless printing
  if (ctx.BHasCurrentOption(u"CVBorderLessPhoto")) {
    HWND hBox = HCtl(460);
    // With the option on, the box shows it and can be changed only if there is a document paper to
    // return to.
    if (cvxui::SameText(ctx.SCurrentOption(u"CVBorderLessPhoto"), u"TRUE")) {
      FsBind(ctx, u"CVBorderLessPhoto", hBox, 2, TRUE);
      EnableWindow(hBox, BHasDocumentPaperName(pParams));
    } else if (ctx.BIsBorderlessPaperSelected()) {
      if (BHasDocumentPaperName(pParams)) {
        // The option is off but the paper is still a borderless one, so the paper gives way: the
        // document paper is selected and the size list refreshed before the box is set.
        BSelectDocumentPaper(pParams);
        VOnPaperSizeChanged(pParams);
        FsCheck(hBox, false);
        EnableWindow(hBox, TRUE);
      } else {
        // Without a document paper name the context is asked for the borderless paper's
        // counterpart. The name is then tested again to decide whether the box is enabled.
        if (pPlugin != nullptr) ctx.VSelectBorderlessCounterpart(pPlugin, FsRules(pParams));
        VOnPaperSizeChanged(pParams);
        FsCheck(hBox, false);
        EnableWindow(hBox, BHasDocumentPaperName(pParams));
      }
    } else if (BHasDocumentPaperName(pParams)) {
      const std::u16string gray =
          ctx.SCurrentOption(pdm->dwPDLType == CV_PDL_PS ? u"JCLCVPrintInGrayScale" : u"CVPrintInGrayScale");
      // With no grey option to read, the box keeps its state. Otherwise it is cleared, and
      // disabled only while the choice is BlackOnly.
      if (!gray.empty()) {
        FsCheck(hBox, false);
        EnableWindow(hBox, gray != u"BlackOnly");
      }
    } else {
      // Neither the option nor the paper is borderless and no document paper name exists, so there
      // is nothing the box could switch to.
      FsCheck(hBox, false);
      EnableWindow(hBox, FALSE);
    }
  }
  // 20.
  VUpdatePrintQualityControls(pParams);
  // 22. paper beyond the printer's range prints no poster
  if (pPlugin != nullptr && pPlugin->m_pFinishingTab != nullptr && ctx.BIsPaperLargerThanRange(FsInfo(pParams)))
    pPlugin->m_pFinishingTab->m_fPosterOn = FALSE;
  // 23. the resolution labels stay hidden on the simplified sheet
  const bool fLabels = BSetRenderResolutionTexts(pParams) && !ctx.BHasCurrentOption(u"CVSimplifiedUI");
  // Labels and values are hidden and disabled as one set, so that no half of a pair is left on the
  // page.
  for (int id : {547, 542, 549, 574, 564, 567}) {
    ShowWindow(HCtl(id), fLabels ? SW_SHOW : SW_HIDE);
    EnableWindow(HCtl(id), fLabels ? TRUE : FALSE);
  }
  // 24. printing help (the page has no button for it)
  m_fPrintingHelp = ctx.BIsPrintingHelpAvailable(p, CV_HELP_PAPERQUALITY);
  // 25.
  VRefreshCoversList(&ctx, TRUE);
  VArrangeControls(pParams);
  // Taken after the borderless step, so the snapshot holds the box as the user sees it.
  VSnapshotCheckStates(pParams);
  // 26. the administrator's locks
  BYTE* pData = nullptr;
  // The locks are read only when the printer carries the marker value. Its data does not matter,
  // but the buffer has to be freed.
  if (BReadPrinterData(m_pSheetParam->hPrinter, u"PCFExist", &pData)) {
    VReadPreconfigLocks(pParams);
    LocalFree(pData);
  }
}

// The way back from VInitControlsFromOptions, run when the page is left. Paper is read first,
// because the source and type commits below take their positions from the slots that reading
// fills.
void CCVFeaturesTab::VReadControlsToOptions(HWND hDlg, CVPAGEPARAMS* pParams) {
  CCVUIContext& ctx = FsContext(pParams);
  CCVXmlRules* pRules = FsRules(pParams);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  auto* pdm = static_cast<PRIVATEDEVMODE*>(m_pSheetParam->pOEMDM);
  if (p == nullptr || pdm == nullptr) return;
  PRIVATEDEVMODE* s = ctx.PState();
  // 1. the page's paper: every page prints on it
  VReadSourceAndTypeCombos(pParams);
  // 2. the page offers no different paper
  s->dwDifferentFirstPage = 0;
  // 4. the source into the source item
  VSetInputBinOption(pParams);
  // 5. the paper type, committed to the core driver at once; the warning
  // mark of the option is taken off for the commit and put back
  if (OPTITEM* pMedia = FsPublicItem(ctx, DMPUB_MEDIATYPE)) {
    const int media = m_aiEntryMedia[kFsOther];
    // Position -1 means that the list named no option, and an unchanged position needs no commit.
    // The upper bound protects the index into the option array.
    if (media >= 0 && pMedia->pOptType != nullptr && media < pMedia->pOptType->Count && media != pMedia->Sel) {
      OPTPARAM& param = pMedia->pOptType->pOptParam[media];
      // Remembers the mark as a bit: if it was set, it is masked out for the commit and OR-ed back
      // afterwards; if it was clear, the OR adds nothing.
      const BYTE marked = param.Flags & OPTPF_OVERLAY_WARNING_ICON;
      param.Flags &= (BYTE)~OPTPF_OVERLAY_WARNING_ICON;
      // The core driver is told the earlier selection along with the item, so it must be saved
      // before Sel is overwritten.
      const LONG previous = pMedia->Sel;
      pMedia->Sel = media;
      // Marks the item as altered before the core driver is called with it.
      pMedia->Flags |= OPTIF_CHANGED;
      // The selection above stands even if the chain of pointers is incomplete; only the notice to
      // the core driver is left out.
      if (p->poemuiobj != nullptr && p->poemuiobj->pOemUIProcs != nullptr &&
          p->poemuiobj->pOemUIProcs->DrvUpdateUISetting != nullptr)
        p->poemuiobj->pOemUIProcs->DrvUpdateUISetting(p->poemuiobj, pMedia, (DWORD)previous, 1);
      param.Flags |= marked;
    }
  }
  // 6. the paper size
  VApplyPaperSizeChoice(pParams);
  // 9. the print-quality group
  if (pRules != nullptr && pRules->BIsLoaded()) {
    HWND hQuality = HCtl(382);
    const int group = IFindOptionIndexOfComboText(u"PrintQualityGroup", 0, hQuality,
                                                  (int)SendMessageW(hQuality, CB_GETCURSEL, 0, 0), pParams);
    // A list without a matching entry gives -1, and the state then keeps the group it had.
    if (group >= 0) s->sPrintQualityGroup = (SHORT)group;
  }
  // 10. a booklet has no back cover
  if (s->sBooklet != 0) s->dwBackCover = 0;
  // 11. borderless and PicMend
  FsBind(ctx, u"CVBorderLessPhoto", HCtl(460), 3, TRUE);
  FsBind(ctx, u"CVPicMend", HCtl(961), 3, FALSE);
  // Renews the saved borderless state right after the box was stored, so the two agree.
  VSnapshotCheckStates(pParams);
  // 12. the sheet opens on this page next time
  pdm->lStartPage = -999;
  // 14. PCL 3 takes its colour mode from the quality group
  if (pdm->dwPDLType == CV_PDL_PCL3) ctx.VSetColorModeForQualityGroup();
  (void)hDlg;
}

// ---- the change mark

BOOL CCVFeaturesTab::VNotifySheetIfChanged(HWND hDlg, CVPAGEPARAMS* pParams) {
  // Compares the page with the sheet's DEVMODE in three groups: paper and quality, resizing, and
  // paper saving. The flag only ever goes up, so each group's notice includes the groups before
  // it, and the last one carries the full result.
  CCVUIContext& ctx = FsContext(pParams);
  auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[5]);
  const auto* pdm = static_cast<const PRIVATEDEVMODE*>(m_pSheetParam->pOEMDM);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  if (pdm == nullptr || p == nullptr) return FALSE;
  PRIVATEDEVMODE* s = ctx.PState();
  bool changed = false;
  auto notify = [&] {
    // A quick set just applied keeps the sheet marked as changed even if no single control
    // differs.
    const bool quickSetApplied = pPlugin != nullptr && pPlugin->m_QuickSets.m_bSheetChanged == 1;
    SendMessageW(GetParent(hDlg), (changed || quickSetApplied) ? PSM_CHANGED : PSM_UNCHANGED,
                 reinterpret_cast<WPARAM>(hDlg), 0);
  };
  auto test = [&](LPCWSTR pszFeature, HWND hwnd, BOOL fCheck, bool fOnlyWhenBound) {
    BOOL f = FALSE;
    // Action 4 compares the control with the cached selection and reports through the flag. With
    // fOnlyWhenBound set, a difference counts only if the binding itself succeeded, so a feature
    // the printer lacks cannot mark the sheet.
    const int code = FsBind(ctx, pszFeature, hwnd, 4, fCheck, &f);
    if (f && (!fOnlyWhenBound || code == CV_OPT_OK)) changed = true;
  };
  // the paper and quality group
  changed = changed || ctx.BPaperEntriesDiffer(*pdm);
  test(u"CVBorderLessPhoto", HCtl(460), TRUE, false);
  test(u"CVPicMend", HCtl(961), FALSE, true);
  if (ctx.PFindItem(u"PrintQualityGroup") != nullptr) test(u"PrintQualityGroup", HCtl(382), FALSE, true);
  changed = changed || pdm->sOrientation != s->sOrientation;
  {
    BOOL f = FALSE;
    // The paper has no feature name of its own here, so its earlier selection is cached under the
    // key @paper.
    ctx.IBindOptionToControl(DMPUB_FORMNAME, nullptr, HCtl(439), &f, kFsMode, 4, FALSE, ctx.ICachedSelection(u"@paper"),
                             nullptr);
    if (f) changed = true;
  }
  notify();
  // resizing
  // (the paper to fit on counts only while fitting is on, before or now: the
  // group names one for the list even when it is off)
  const bool fFitting = pdm->dwFitToOtherSize != 0 || s->dwFitToOtherSize != 0;
  changed = changed || pdm->dwFitToOtherSize != s->dwFitToOtherSize ||
            (fFitting && pdm->sFitPaperSize != s->sFitPaperSize) || pdm->dwScalePage != s->dwScalePage ||
            pdm->sOrientation != s->sOrientation;
  notify();
  // paper saving
  changed = changed || pdm->dwPagesPerSheet != s->dwPagesPerSheet;
  // Borders and page order mean nothing with one page per sheet, so a difference there counts only
  // from two pages on.
  if (s->dwPagesPerSheet != 1)
    changed = changed || pdm->dwNupBorders != s->dwNupBorders || pdm->sNupPageOrder != s->sNupPageOrder;
  if (ctx.BHasRotate180Item()) changed = changed || pdm->dwRotated180 != s->dwRotated180;
  if (ctx.BHasTransverseItem()) changed = changed || pdm->dwTransverse != s->dwTransverse;
  changed = changed || pdm->dwMirror != s->dwMirror;
  {
    OPTITEM* pItem = nullptr;
    // Preserve layout matters only for two-sided printing, so with sDuplex 1 the box is not
    // compared.
    if (s->sDuplex != 1 && CCVCommon::IFindFeatureOptItem(p, u"CVAutoDuplexScaling", &pItem) == CV_OPT_OK)
      changed = changed || (m_fPreserveLayout ? 1 : 0) != ctx.ICachedSelection(u"CVAutoDuplexScaling");
  }
  changed = changed || pdm->sDuplex != s->sDuplex || pdm->dwNupOrientationSwitch != s->dwNupOrientationSwitch ||
            pdm->dwStraightPaperPath != s->dwStraightPaperPath || pdm->sBooklet != s->sBooklet;
  if (ctx.BIsPosterPrintingAvailable()) {
    // The flag is reduced to 0 or 1, because the cached selection is an option index.
    changed = changed || (m_fPosterEntrySelected ? 1 : 0) != ctx.ICachedSelection(u"CVPosterPrinting");
    test(u"CVPosterPrintingOption", HCtl(390), FALSE, true);
  }
  test(u"CVPrintPreview", HCtl(729), TRUE, true);
  // The orientation is also held against the public DEVMODE, which can differ from the private
  // one.
  changed = changed || pdm->sOrientation != s->sOrientation ||
            (m_pSheetParam->pPublicDM != nullptr && s->sOrientation != m_pSheetParam->pPublicDM->dmOrientation);
  notify();
  // the poster grid the quick sets compare
  if (pPlugin != nullptr) pPlugin->m_QuickSets.m_nPosterGrid = CCVUIContext::IMapSketchLayoutCode(m_iPosterType);
  // the quick set in use
  if (pdm->dwShowShortcutsPage != 0 && pPlugin != nullptr && pPlugin->m_QuickSets.BPageDiffersFromSet(*s, 12))
    s->dwShortcutModified = 1;
  // Reports the page's own differences only. A quick set just applied, or one the page no longer
  // matches, does not turn the result to TRUE.
  return changed ? TRUE : FALSE;
}
