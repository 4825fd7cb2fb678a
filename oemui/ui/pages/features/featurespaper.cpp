// The Features page's paper size and paper type lists: the short lists of
// remembered sizes and types that end in "More..." (and "Custom"), the
// size choice committed with the resizing, poster and two-sided rules it
// brings, the size-dimension text, the document size paired with a
// borderless paper, the option behind a list entry and the cover flags the
// page picture reads.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/help.h"
#include "common/optionaccess.h"
#include "common/uibase.h"
#include "oemui/ui/pages/features/featuressupport.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/pages/paperquality/treepopups.h"
#include "platform/base/codepage.h"

using namespace cvxfeat;

namespace {

// Upper limit for the number of remembered sizes or types, applied to the counts from the UI
// context before they are used to index the history arrays.
constexpr int kFpPlaces = 8;
// Length of one remembered type name including its terminator. It must equal the inner dimension
// of aszMediaHistory, or the array pointer in VRememberChosenMediaType does not compile.
constexpr int kFpTypeCch = 128;

// Brings a count into 0 to 8: -1 becomes 0 and 12 becomes 8. With 0 the history loops do nothing.
int FpClamp(int n) { return n < 0 ? 0 : (n > kFpPlaces ? kFpPlaces : n); }

// Dereferences the context without a test, so the parameter block has to be usable. The item may
// be missing, which the result shows as null.
OPTITEM* FpPublic(CVPAGEPARAMS* p, BYTE b) { return FtCtx(p)->PFindPublicItem(b); }

void FpSelectExactOrFirst(HWND hCombo, LPCWSTR psz) {
  const int i = FtFindExact(hCombo, psz);
  // Falling back to entry 0 keeps a filled list from standing without a selection when the text is
  // not in it.
  SendMessageW(hCombo, CB_SETCURSEL, i >= 0 ? (WPARAM)i : 0, 0);
}

}  // namespace

// ---- the paper-size list

void CCVFeaturesLists::VFillPaperSizeCombo(HWND hCombo, CVPAGEPARAMS* pParams) {
  // Builds the short list in a fixed order: the current size, the remembered sizes, "More..." and,
  // if the printer has the option, "Custom". The selection is set last, when all the entries are
  // in place.
  if (!FtUsable(pParams) || hCombo == nullptr) return;
  CCVUIContext* c = FtCtx(pParams);
  OEMCUIPPARAM* p = FtParam(pParams);
  OPTITEM* pItem = FpPublic(pParams, DMPUB_FORMNAME);
  if (pItem == nullptr) return;
  WCHAR szValue[256] = {};
  lstrcpynW(szValue, c->SCurrentOption(u"PaperSize").c_str(), 256);
  // The rules get the keyword in the same buffer and may replace it, so the display name is looked
  // up after this call.
  c->VGetOptionViaRules(FtPlugin(pParams), u"PaperSize", szValue);
  std::u16string d;
  LPWSTR pszName = nullptr;
  if (szValue[0] != 0 && c->IGetOptionDisplayNameEx(p, u"PaperSize", szValue, &pszName) == CV_OPT_OK &&
      pszName != nullptr)
    d = pszName;
  // The name is a LocalAlloc block owned by the caller. It has been copied into d by now and is
  // released even if the lookup reported failure.
  if (pszName != nullptr) LocalFree(pszName);
  LPCWSTR pszSelected = PszOptionText(pItem, pItem->Sel);
  if (!d.empty() && pszSelected != nullptr) {
    // A difference means the rules' size is not the one selected in the driver's item. The repair
    // has to come before the list is emptied, because it looks in the page's size list for the
    // selected name and stops early when that list has no entries.
    if (d != pszSelected) VRepairRememberedSizes(pParams);
    SendMessageW(hCombo, CB_RESETCONTENT, 0, 0);
    SendMessageW(hCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(d.c_str()));
  }
  CVOPTIONSEARCH search{p, szValue, u"PaperSize", nullptr};
  const int iCurrent = szValue[0] != 0 ? CCVCommon::IFindOptionIndexByKeyword(&search) : -1;
  SHORT* a = c->PState()->asPaperSizeHistory;
  const int n = FpClamp(c->IGetPaperTreeviewCount());
  for (int i = 0; i < n; i++) {
    // History entries are option indexes, with -1 for an empty place. An index beyond the present
    // options, such as 40 when there are 40, is cleared in the settings themselves and not just
    // skipped.
    if (a[i] >= FtOptionCount(pItem)) a[i] = -1;
    if (a[i] == -1 || a[i] == iCurrent) continue;
    LPCWSTR psz = PszOptionText(pItem, a[i]);
    // Options are compared by text, so two indexes with the same name, or a name already added as
    // the current size, give a single entry.
    if (psz != nullptr && FtFindExact(hCombo, psz) < 0)
      SendMessageW(hCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(psz));
  }
  const std::u16string more = cvxui::LoadText(c, 3119, u"More...");
  // Inserting at -1 appends without sorting, which keeps this entry behind the sizes even in a
  // list that has the sort style.
  SendMessageW(hCombo, CB_INSERTSTRING, (WPARAM)-1, reinterpret_cast<LPARAM>(more.c_str()));
  if (c->BHasCurrentOption(u"CVConsumerCustomPaper")) {
    const std::u16string custom = cvxui::LoadText(c, 1018, u"Custom");
    SendMessageW(hCombo, CB_INSERTSTRING, (WPARAM)-1, reinterpret_cast<LPARAM>(custom.c_str()));
  }
  // Selects by the driver's item and not by the rules' value. If that name is not in the list,
  // entry 0 is taken.
  FpSelectExactOrFirst(hCombo, PszOptionText(pItem, pItem->Sel));
}

// Brings the size history in line with the selected option, with the most recent size at index 0.
// It changes the settings and reads the size list without altering it.
void CCVFeaturesLists::VRepairRememberedSizes(CVPAGEPARAMS* pParams) {
  CCVUIContext* c = FtCtx(pParams);
  OPTITEM* pItem = FpPublic(pParams, DMPUB_FORMNAME);
  if (c == nullptr || pItem == nullptr) return;
  SHORT* a = c->PState()->asPaperSizeHistory;
  const int n = FpClamp(c->IGetPaperTreeviewCount());
  if (n == 0) return;
  for (int i = 0; i < n; i++) {
    if (a[i] <= FtOptionCount(pItem)) continue;
    for (int k = i; k + 1 < n; k++) a[k] = a[k + 1];
    a[n - 1] = -1;
  }
  HWND hSize = H(IDC_CBO_MEDIA_SIZE_IS);
  // During the first fill the list is still empty, so the history is not reordered on the strength
  // of it.
  if (hSize == nullptr || SendMessageW(hSize, CB_GETCOUNT, 0, 0) <= 0) return;
  LPCWSTR t = PszOptionText(pItem, pItem->Sel);
  const SHORT s = (SHORT)pItem->Sel;
  if (t == nullptr || FtFindExact(hSize, t) < 0) {
    // A size missing from the list goes to the front and the last place drops out. With three
    // places holding 5, 9, 2 and option 7 selected, the result is 7, 5, 9.
    for (int k = n - 1; k > 0; k--) a[k] = a[k - 1];
    a[0] = s;
    return;
  }
  // A size already listed moves to the front if the history has it: 5, 9, 2 with option 2 selected
  // becomes 2, 5, 9. If the history lacks it, k stays 0 and nothing moves.
  int k = 0;
  for (int i = 0; i < n; i++)
    if (a[i] == s) {
      k = i;
      break;
    }
  const SHORT v = a[k];
  for (int i = k; i > 0; i--) a[i] = a[i - 1];
  a[0] = v;
}

// ---- a size chosen in the list

void CCVFeaturesLists::VApplyPaperSizeChoice(CVPAGEPARAMS* pParams) {
  // Commits the size selected in the list, then decides which document size goes with it. The
  // list's selection is the input, so a caller must set that first, as BSelectDocumentPaper does.
  if (!FtUsable(pParams)) return;
  CCVUIContext* c = FtCtx(pParams);
  OEMCUIPPARAM* p = FtParam(pParams);
  PRIVATEDEVMODE* s = c->PState();
  OPTITEM* pItem = FpPublic(pParams, DMPUB_FORMNAME);
  HWND hSize = H(IDC_CBO_MEDIA_SIZE_IS);
  const int iSel = ComboSel(hSize);
  if (pItem == nullptr || iSel < 0) return;
  const int o = CCVCommon::IFindOptionIndexOfComboText(iSel, hSize, pItem);
  // An entry that stands for no option commits nothing, yet the steps below still run for the size
  // selected before.
  if (o >= 0) FtCommit(p, pItem, o, o);
  // With the document set to print on another paper the document size is a choice of its own, so a
  // new paper must not overwrite it.
  if (s->dwFitToOtherSize) return;
  // For an oversized paper the document size is left alone here. The resizing that such a paper
  // brings is set by VApplyPaperSizeRules.
  if (c->BIsPaperLargerThanRange(FtInfo(pParams))) {
    c->VUpdateSelectedPaperId();
    return;
  }
  if (!c->BIsBorderlessPaperSelected()) {
    // For an ordinary paper the document size simply follows the paper size.
    if (p->pPublicDM != nullptr) s->sFitPaperSize = p->pPublicDM->dmPaperSize;
    return;
  }
  HWND hFit = H(IDC_CBO_DEST_PAPER_SIZE);
  WCHAR szDoc[256] = {};
  int iEntry = -1;
  // A borderless paper is paired with a document size given as a keyword, while the list holds
  // display names. Each entry is therefore turned back into its keyword and compared without
  // regard to case.
  if (BGetDocumentPaperName(pParams, szDoc) && szDoc[0] != 0) {
    const int cEntries = cvxfin::ComboCount(hFit);
    for (int i = 0; i < cEntries && iEntry < 0; i++) {
      const std::u16string k =
          CCVPaperQualityTab::SKeywordOfDisplayName(c, u"PaperSize", ComboEntryText(hFit, i).c_str());
      if (!k.empty() && lstrcmpiW(k.c_str(), szDoc) == 0) iEntry = i;
    }
  }
  // With no paired size in the list an entry named LETTER is tried, and after that entry 0.
  if (iEntry < 0) iEntry = FtFindExact(hFit, u"LETTER");
  cvxfin::ComboSet(hFit, iEntry >= 0 ? iEntry : 0);
  // The value is derived from the list's selection, so the selection has to be set before this
  // line.
  s->sFitPaperSize = IFindPaperIndexByName(pParams, ComboSel(hFit));
}

void CCVFeaturesLists::VApplyPaperSizeRules(CVPAGEPARAMS* pParams) {
  if (!FtUsable(pParams) || FpPublic(pParams, DMPUB_FORMNAME) == nullptr) return;
  CCVUIContext* c = FtCtx(pParams);
  PRIVATEDEVMODE* s = c->PState();
  CCVFinishingTab* pFin = FtFinishing(pParams);
  // The Finishing page or its tile button may not exist yet, so both are tested before the button
  // is disabled.
  auto tilesOff = [&] {
    if (pFin != nullptr && pFin->m_hTileButton != nullptr) EnableWindow(pFin->m_hTileButton, FALSE);
  };
  // An oversized paper forces the document onto another paper with scaling, and turns poster
  // printing off.
  if (c->BIsPaperLargerThanRange(FtInfo(pParams))) {
    c->VUpdateSelectedPaperId();
    s->dwFitToOtherSize = 1;
    s->dwScalePage = 1;
    // A booklet keeps its own page count, so the reset to one page per sheet applies just when no
    // booklet is set.
    if (s->sBooklet == 0) s->dwPagesPerSheet = 1;
    cvxfin::Select(pParams, u"CVPosterPrinting", 0);
    tilesOff();
  }
  // Tested for every size, not just the oversized ones, because an edge-to-edge page can rule out
  // tiles by itself.
  if (c->BSetUpEdgeToEdgePage(u"CVPosterPrintingOptionSUI")) tilesOff();
}

// ---- the size-dimension text (kept by the page, not shown)

void CCVFeaturesLists::VUpdatePaperDimensionsText(CVPAGEPARAMS* pParams) {
  if (!FtUsable(pParams)) return;
  CCVUIContext* c = FtCtx(pParams);
  OEMCUIPPARAM* p = FtParam(pParams);
  CVSHEETINFO* pInfo = FtInfo(pParams);
  if (p->pPublicDM == nullptr || pInfo == nullptr) return;
  CVPAPERTABLE table{pInfo->cPapers, pInfo->pwPaperIds, pInfo->pPaperSizes};
  LONG lWidth = 0, lLength = 0;
  // The dimensions come in tenths of a millimetre. If the size is unknown the method leaves and
  // the previous text stays.
  if (!c->BGetPaperDimensions(p->pPublicDM->dmPaperSize, &lWidth, &lLength, &table)) return;
  PRIVATEDEVMODE* s = c->PState();
  const bool fMetric = s->dwMetric != 0;
  const std::u16string unit = fMetric ? cvxui::LoadText(c, 3334, u"mm") : cvxui::LoadText(c, 3333, u"inches");
  std::u16string w, h;
  if (fMetric) {
    // to the nearest millimetre, a half rounded down
    auto round = [](double x) {
      // For 215.9 the ceiling is 216 and the gap 0.1, giving 216. For 279.4 the gap is 0.6, giving
      // 279. For 210.5 the gap is exactly 0.5, giving 210.
      const double up = std::ceil(x);
      return (int)(up - x >= 0.5 ? std::floor(x) : up);
    };
    w = cvx::base::Utf8ToWide(std::to_string(round(lWidth / 10.0)));
    h = cvx::base::Utf8ToWide(std::to_string(round(lLength / 10.0)));
  } else {
    LPWSTR psz = nullptr;
    // An inch is 254 tenths of a millimetre, so a width of 2159 becomes 8.5.
    const bool fW = CCVUIBase::BFormatNumber((float)lWidth / 254.0f, &psz) && psz != nullptr;
    if (fW) w = psz;
    if (psz != nullptr) LocalFree(psz);
    // Cleared because the block was just freed. Without this a failed second call could lead to
    // the same block being freed twice.
    psz = nullptr;
    const bool fH = CCVUIBase::BFormatNumber((float)lLength / 254.0f, &psz) && psz != nullptr;
    if (fH) h = psz;
    if (psz != nullptr) LocalFree(psz);
    // Both numbers must be formatted before the stored text is replaced, so a failure leaves the
    // old text whole.
    if (!fW || !fH) return;
  }
  const bool fLandscape = s->sOrientation == DMORIENT_LANDSCAPE;
  bool fWidthFirst;
  // On a wide-bed printer the order depends on the language as well. With transverse set, the
  // width leads just for landscape in CVGL2; without it, the width leads except for landscape in
  // CVGL2.
  if (c->BIsWidebedPrinter()) {
    const bool fGL = c->m_dwPDLType == CV_PDL_CVGL2;
    fWidthFirst = s->dwTransverse != 0 ? (fLandscape && fGL) : (!fLandscape || !fGL);
  } else {
    // On other printers portrait puts the width first, so 2100 by 2970 reads 210 × 297 mm, and 297
    // × 210 mm in landscape.
    fWidthFirst = !fLandscape;
  }
  const std::u16string text = (fWidthFirst ? w + u" \u00D7 " + h : h + u" \u00D7 " + w) + u" " + unit;
  lstrcpynW(m_szPaperDimensions, text.c_str(), 256);
}

// ---- the paper-type list

void CCVFeaturesLists::VFillMediaTypeCombo(HWND hCombo, CVPAGEPARAMS* pParams) {
  // Builds the short type list: the current type, the remembered types and "More...". With the
  // pop-up flag off it leaves the list untouched, since the page then binds the driver's full list
  // itself.
  if (!m_fMediaTypePopup || !FtUsable(pParams) || hCombo == nullptr) return;
  CCVUIContext* c = FtCtx(pParams);
  CVSHEETINFO* pInfo = FtInfo(pParams);
  SendMessageW(hCombo, CB_RESETCONTENT, 0, 0);
  OPTITEM* pItem = FpPublic(pParams, DMPUB_MEDIATYPE);
  if (pItem != nullptr) {
    PRIVATEDEVMODE* s = c->PState();
    int iAt = -1;
    // The position of the id in the sheet's table is used as the option index. The cast through
    // WORD stops sign extension: a stored -1 compares as 65535 and not as 4294967295.
    if (pInfo != nullptr && pInfo->pdwMediaTypeIds != nullptr)
      for (DWORD i = 0; i < pInfo->cMediaTypes && iAt < 0; i++)
        if (pInfo->pdwMediaTypeIds[i] == (DWORD)(WORD)s->sMediaType) iAt = (int)i;
    LPCWSTR pszFirst = iAt >= 0 ? PszOptionText(pItem, iAt) : PszOptionText(pItem, 0);
    if (pszFirst != nullptr) SendMessageW(hCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(pszFirst));
    const int N = FpClamp(c->IGetMediaTreeviewCount());
    // The outer loop runs over the options, so remembered types appear in the driver's order and
    // not in the order they were chosen. A remembered name the driver no longer offers is not
    // shown but stays in the history.
    for (int o = 0; o < FtOptionCount(pItem); o++) {
      LPCWSTR psz = PszOptionText(pItem, o);
      if (psz == nullptr || (pszFirst != nullptr && lstrcmpW(psz, pszFirst) == 0)) continue;
      for (int i = 0; i < N; i++)
        if (lstrcmpW(s->aszMediaHistory[i], psz) == 0) {
          SendMessageW(hCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(psz));
          // Stops at the first match so that a name held in two places is added once.
          break;
        }
    }
  }
  const std::u16string more = cvxui::LoadText(c, 3119, u"More...");
  SendMessageW(hCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(more.c_str()));
  FpSelectExactOrFirst(hCombo, pItem != nullptr ? PszOptionText(pItem, pItem->Sel) : nullptr);
}

void CCVFeaturesLists::VSelectCurrentMediaType(HWND hCombo, CVPAGEPARAMS* pParams) {
  if (!m_fMediaTypePopup || !FtUsable(pParams) || hCombo == nullptr) return;
  OPTITEM* pItem = FpPublic(pParams, DMPUB_MEDIATYPE);
  FpSelectExactOrFirst(hCombo, pItem != nullptr ? PszOptionText(pItem, pItem->Sel) : nullptr);
}

// Commits the first type whose display name equals the text exactly, case included. FALSE means no
// option matched and nothing was changed.
BOOL CCVFeaturesLists::VSelectMediaTypeByName(CVPAGEPARAMS* pParams, LPCWSTR pszName) {
  if (!FtUsable(pParams) || pszName == nullptr) return FALSE;
  OPTITEM* pItem = FpPublic(pParams, DMPUB_MEDIATYPE);
  for (int o = 0; o < FtOptionCount(pItem); o++) {
    LPCWSTR psz = PszOptionText(pItem, o);
    if (psz == nullptr || lstrcmpW(psz, pszName) != 0) continue;
    FtCommit(FtParam(pParams), pItem, o, 0);
    return TRUE;
  }
  return FALSE;
}

void CCVFeaturesLists::VRememberChosenMediaType(CVPAGEPARAMS* pParams, LPCWSTR pszName) {
  if (!FtUsable(pParams) || pszName == nullptr) return;
  CCVUIContext* c = FtCtx(pParams);
  HWND hType = H(IDC_CBO_MEDIA_TYPE_IS);
  if (m_fMediaTypePopup && pszName[0] != 0) {
    WCHAR(*places)[kFpTypeCch] = c->PState()->aszMediaHistory;
    const int N = FpClamp(c->IGetMediaTreeviewCount());
    bool fKnown = false;
    const int cEntries = cvxfin::ComboCount(hType);
    // The last entry is left out of the search because it is "More..." and not a type.
    for (int i = 0; i + 1 < cEntries && !fKnown; i++) fKnown = ComboEntryText(hType, i) == pszName;
    // The history is searched too, as it can hold a name the list does not show.
    for (int i = 0; i < N && !fKnown; i++) fKnown = places[i][0] != 0 && lstrcmpW(places[i], pszName) == 0;
    if (!fKnown && N > 0) {
      int iFree = -1;
      for (int i = 0; i < N && iFree < 0; i++)
        if (places[i][0] == 0) iFree = i;
      // With no free place the oldest name drops out at the front: A, B, C plus D becomes B, C, D.
      // Unlike the size history, the newest entry is at the end.
      if (iFree < 0) {
        for (int i = 0; i + 1 < N; i++) lstrcpynW(places[i], places[i + 1], kFpTypeCch);
        iFree = N - 1;
      }
      lstrcpynW(places[iFree], pszName, kFpTypeCch);
    }
  }
  // Refilled even when the name was known, so that the list and its selection are rebuilt after
  // "More..." was picked. The selection by name has to follow, because the fill sets one of its
  // own.
  VFillMediaTypeCombo(hType, pParams);
  FpSelectExactOrFirst(hType, pszName);
}

// ---- the document size of a borderless paper

BOOL CCVFeaturesLists::BGetDocumentPaperName(CVPAGEPARAMS* pParams, LPWSTR pszName) {
  CCVOemUI* pPlugin = FtPlugin(pParams);
  if (pPlugin == nullptr || pPlugin->m_pPaperQualityTab == nullptr) return FALSE;
  return pPlugin->m_pPaperQualityTab->BGetDocumentPaperSizeName(pParams, pszName);
}

BOOL CCVFeaturesLists::BHasDocumentPaperName(CVPAGEPARAMS* pParams) {
  WCHAR sz[256] = {};
  // A successful call can still give an empty name, so both are tested before a pairing is
  // reported.
  return BGetDocumentPaperName(pParams, sz) && sz[0] != 0;
}

BOOL CCVFeaturesLists::BSelectDocumentPaper(CVPAGEPARAMS* pParams) {
  WCHAR szDoc[256] = {};
  if (!FtUsable(pParams) || !BGetDocumentPaperName(pParams, szDoc) || szDoc[0] == 0) return FALSE;
  CCVUIContext* c = FtCtx(pParams);
  HWND hSize = H(IDC_CBO_MEDIA_SIZE_IS);
  if (hSize == nullptr) return FALSE;
  // The short list may lack the paired size, so the search goes over the driver's options instead
  // of the list's entries.
  if (m_fPaperSizePopup) {
    OPTITEM* pItem = FpPublic(pParams, DMPUB_FORMNAME);
    for (int o = 0; o < FtOptionCount(pItem); o++) {
      LPCWSTR psz = PszOptionText(pItem, o);
      if (psz == nullptr || CCVPaperQualityTab::SKeywordOfDisplayName(c, u"PaperSize", psz) != szDoc) continue;
      // The size is added just so that it can be selected, because VApplyPaperSizeChoice reads its
      // input from the list. The refill afterwards restores the usual order with "More..." behind
      // the sizes.
      const LRESULT at = SendMessageW(hSize, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(psz));
      SendMessageW(hSize, CB_SETCURSEL, at >= 0 ? (WPARAM)at : 0, 0);
      VApplyPaperSizeChoice(pParams);
      VFillPaperSizeCombo(hSize, pParams);
      return TRUE;
    }
    return FALSE;
  }
  // Without the pop-up the paired size is looked for among the entries themselves, so there is
  // nothing to add or refill.
  const int n = cvxfin::ComboCount(hSize);
  for (int i = 0; i < n; i++) {
    if (CCVPaperQualityTab::SKeywordOfDisplayName(c, u"PaperSize", ComboEntryText(hSize, i).c_str()) != szDoc) continue;
    if (SendMessageW(hSize, CB_SETCURSEL, (WPARAM)i, 0) == CB_ERR) return FALSE;
    VApplyPaperSizeChoice(pParams);
    return TRUE;
  }
  return FALSE;
}

// ---- the option behind a list entry

int CCVFeaturesLists::IFindOptionIndexOfComboText(CVPAGEPARAMS* pParams, LPCWSTR pszFeature, BYTE bDMPubID,
                                                  HWND hCombo, int iIndex) {
  if (!FtUsable(pParams)) return -1;
  CCVUIContext* c = FtCtx(pParams);
  // A non-zero public id takes precedence, and the feature keyword is used just when the id is 0.
  OPTITEM* pItem = bDMPubID != 0 ? c->PFindPublicItem(bDMPubID) : c->PFindItem(pszFeature);
  if (pItem == nullptr || hCombo == nullptr || iIndex < 0) return -1;
  const std::u16string text = ComboEntryText(hCombo, iIndex);
  if (text.empty()) return -1;
  const bool fBin = bDMPubID == DMPUB_DEFSOURCE || (pszFeature != nullptr && lstrcmpW(pszFeature, u"InputBin") == 0);
  CVSHEETINFO* pInfo = FtInfo(pParams);
  for (int o = 0; o < FtOptionCount(pItem); o++) {
    // The first bin is matched by the name from the sheet's bin table, not by its option text.
    // Such names take up to 24 units and may lack a terminator, hence the buffer of 25.
    if (fBin && o == 0) {
      if (pInfo != nullptr && pInfo->pBinNames != nullptr && pInfo->cBins > 0) {
        WCHAR szBin[25] = {};
        lstrcpynW(szBin, pInfo->pBinNames, 25);
        if (text == szBin) return 0;
      }
      // Option 0 of the input bin is passed over here so that its display name is not compared as
      // well.
      continue;
    }
    LPCWSTR psz = PszOptionText(pItem, o);
    if (psz != nullptr && text == psz) return o;
  }
  // A text that matches nothing still gives the first visible option, so a result of 0 or more
  // does not prove a match.
  for (int o = 0; o < FtOptionCount(pItem); o++)
    if (FtVisible(pItem, o)) return o;
  return -1;
}

// ---- grayscale with two-sided printing

void CCVFeaturesLists::BIsBlackOnlyGrayscale(CVPAGEPARAMS* pParams) {
  // Returns nothing in spite of its name and may change a setting: when printing in grayscale with
  // BlackOnly chosen, it switches the feature to its high-quality option.
  if (!FtUsable(pParams)) return;
  LPCWSTR pszGray = cvxfin::GrayscaleFeature(pParams);
  if (FtCtx(pParams)->PState()->dwPrintAsGray != 0 && cvxfin::OptIs(pParams, pszGray, u"BlackOnly"))
    FtCtx(pParams)->ISelectHighQualityOption(pszGray);
}

// ---- the Resolution button

void CCVFeaturesLists::VShowResolutionInfo(HWND hDlg, CVPAGEPARAMS* pParams) {
  CCVUIContext* c = FtCtx(pParams);
  CCVXmlRules* pRules = FtRules(pParams);
  if (c == nullptr || (c->PFindItem(u"PQDPI") == nullptr && !c->BHasCurrentOption(u"PQDPI"))) return;
  const std::u16string caption = cvxui::LoadText(c, 3024, u"Resolution");
  const std::u16string sep = cvxui::LoadText(c, 3994, u":");
  const UINT auLabels[3] = {3991, 3992, 3993};
  const LPCWSTR apszFallbacks[3] = {u"Black render dpi", u"Color input dpi", u"Color output"};
  std::u16string message;
  for (int i = 0; i < 3; i++) {
    std::u16string value;
    WCHAR sz[512] = {};
    // An id of 0 means no text was named for this row. The row then keeps its label with an empty
    // value, so the box has three rows either way.
    if (pRules != nullptr && pRules->m_aiMacroResourceIds[i] != 0 && c->BLoadString((UINT)pRules->m_aiMacroResourceIds[i], sz))
      value = sz;
    message += cvxui::LoadText(c, auLabels[i], apszFallbacks[i]) + sep + u"\t\t" + value + u"\n";
  }
  // Limits the message to 511 units, cutting from the end.
  if (message.size() > 511) message.resize(511);
  MessageBoxW(hDlg, message.c_str(), caption.c_str(), MB_OK);
}

// ---- covers: the page has no covers list; only the flags the page
// picture reads follow the settings

void CCVFeaturesLists::VRefreshCoversList(CVPAGEPARAMS* pParams, BOOL fRebuild) {
  if (!FtUsable(pParams)) return;
  CCVUIContext* c = FtCtx(pParams);
  // Without a different first page there are no covers to show, so the four flags are cleared and
  // the cover options are not looked at.
  if (c->PState()->dwDifferentFirstPage == 0) {
    for (int& i : m_aiCoverEntry) i = 0;
    return;
  }
  OPTITEM* pCovers = c->PFindItem(u"CVCovers");
  // Each visible cover option updates the flag of its own kind. A hidden option is skipped, and
  // its flag keeps the earlier value.
  for (int o = 0; o < FtOptionCount(pCovers); o++)
    if (FtVisible(pCovers, o)) VSetCoverEntry(pParams, fRebuild ? PszOptionText(pCovers, o) : u"");
}

void CCVFeaturesLists::VSetCoverEntry(CVPAGEPARAMS* pParams, LPCWSTR pszText) {
  CCVOemUI* pPlugin = FtPlugin(pParams);
  if (!FtUsable(pParams) || pPlugin == nullptr || pPlugin->m_pPaperQualityTab == nullptr) return;
  CCVUIContext* c = FtCtx(pParams);
  const PRIVATEDEVMODE* s = c->PState();
  const int iKind = pPlugin->m_pPaperQualityTab->IGetCoverEntryKind(pszText, c);
  // flags in the order front from feeder, front, back, back from feeder
  int iSlot = -1, iValue = 0;
  // The kind numbers do not follow the order of the flags, so each is mapped by hand: kind 6 fills
  // place 0 and kind 3 fills place 2. An unknown kind changes nothing.
  switch (iKind) {
    case 3: iSlot = 2; iValue = s->dwBackCover != 0; break;
    case 4: iSlot = 1; iValue = s->dwMediaWord7280 != 0; break;
    case 5: iSlot = 3; iValue = s->dwMediaWord7276 != 0; break;
    case 6: iSlot = 0; iValue = s->dwMediaWord7284 != 0; break;
    default: return;
  }
  m_aiCoverEntry[iSlot] = iValue;
}

// ---- the paper-type tree pop-up

INT_PTR CCVFeaturesLists::IShowMediaTypePopup(HWND hwndOwner, HINSTANCE hModule, CVPAGEPARAMS* pParams) {
  CCVUIContext* c = FtCtx(pParams);
  if (c == nullptr || FtRules(pParams) == nullptr) return -1;
  // Set before the dialog is created, because WM_INITDIALOG arrives inside the call below and
  // reads it. The dialog is modal, so the block stays valid until the call returns, and the
  // pointer is cleared then.
  m_pPopupParams = pParams;
  const WORD wTemplate = c->m_fRightToLeft ? IDD_DLG_MEDIATYPE_TREEVIEW_POPUP_RTL : IDD_DLG_MEDIATYPE_TREEVIEW_POPUP;
  const INT_PTR r = DialogBoxParamW(hModule, MAKEINTRESOURCEW(wTemplate), hwndOwner, IMediaTypePopupProc,
                                    reinterpret_cast<LPARAM>(this));
  m_pPopupParams = nullptr;
  return r;
}

INT_PTR CALLBACK CCVFeaturesLists::IMediaTypePopupProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_INITDIALOG) {
    auto* pGroup = reinterpret_cast<CCVFeaturesLists*>(lParam);
    CVPAGEPARAMS* b = pGroup != nullptr ? pGroup->m_pPopupParams : nullptr;
    if (b == nullptr || FtCtx(b) == nullptr || FtRules(b) == nullptr) {
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
    }
    CCVUIContext* c = FtCtx(b);
    c->VSetWindowTextFromId(849, GetDlgItem(hDlg, IDOK), u"OK");
    c->VSetWindowTextFromId(850, GetDlgItem(hDlg, IDCANCEL), u"Cancel");
    c->VSetWindowTextFromId(3152, hDlg, u"Type is:");
    CVSHEETINFO* pInfo = FtInfo(b);
    PRIVATEDEVMODE* pWork = c->PWorkDevmode();
    CVTREEPOPUPDATA data{c, pWork != nullptr ? pWork->dwPDLType : 0, pInfo != nullptr ? pInfo->pwPaperIds : nullptr,
                         pInfo != nullptr ? pInfo->cPapers : 0, nullptr, nullptr};
    FtRules(b)->BFillMediaTypeTree(GetDlgItem(hDlg, IDC_TREE_MEDIATYPE_POPUP), &data);
    // Later messages find the group through this value. It is still zero for messages sent before
    // WM_INITDIALOG, which is why the code below tests for null.
    SetWindowLongPtrW(hDlg, DWLP_USER, lParam);
    return FALSE;
  }
  auto* pGroup = reinterpret_cast<CCVFeaturesLists*>(GetWindowLongPtrW(hDlg, DWLP_USER));
  CVPAGEPARAMS* b = pGroup != nullptr ? pGroup->m_pPopupParams : nullptr;
  // Messages the dialog does not handle leave before the data check, so they do not set the last
  // error.
  if (uMsg != WM_COMMAND && uMsg != WM_HELP && uMsg != WM_CONTEXTMENU) return FALSE;
  if (b == nullptr || FtCtx(b) == nullptr || FtRules(b) == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  CCVUIContext* c = FtCtx(b);
  if (uMsg == WM_COMMAND) {
    // The high word is the notification code, and 0 is a button click.
    if (HIWORD(wParam) != 0) return FALSE;
    if (LOWORD(wParam) == IDOK) {
      HWND hTree = GetDlgItem(hDlg, IDC_TREE_MEDIATYPE_POPUP);
      WCHAR sz[128] = {};
      TVITEMW item{};
      item.mask = TVIF_TEXT | TVIF_HANDLE;
      item.hItem = reinterpret_cast<HTREEITEM>(SendMessageW(hTree, TVM_GETNEXTITEM, TVGN_CARET, 0));
      item.pszText = sz;
      item.cchTextMax = 128;
      // The type is remembered just when the name matched a driver type and was committed. An
      // entry whose text is no type's name changes nothing, though the dialog still closes with
      // IDOK.
      if (item.hItem != nullptr && SendMessageW(hTree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) &&
          pGroup->VSelectMediaTypeByName(b, sz))
        pGroup->VRememberChosenMediaType(b, sz);
      EndDialog(hDlg, IDOK);
      return TRUE;
    }
    if (LOWORD(wParam) == IDCANCEL) {
      EndDialog(hDlg, IDCANCEL);
      return TRUE;
    }
    return FALSE;
  }
  int iHelp = -1;
  // Asks for the help index of the paper type option, which the table then ties to the tree. The
  // starting value of -1 remains if none is supplied.
  c->IBindOptionToControl(DMPUB_MEDIATYPE, nullptr, nullptr, nullptr, OEMCUIP_DOCPROP, 6, FALSE, 0, &iHelp);
  const int table[2][2] = {{IDC_TREE_MEDIATYPE_POPUP, iHelp}, {0, 0}};
  // The two messages name their control differently: WM_HELP in the HELPINFO behind lParam,
  // WM_CONTEXTMENU as the window handle in wParam.
  HWND hControl = uMsg == WM_HELP ? static_cast<HWND>(reinterpret_cast<const HELPINFO*>(lParam)->hItemHandle)
                                  : reinterpret_cast<HWND>(wParam);
  PRIVATEDEVMODE* pWork = c->PWorkDevmode();
  WCHAR szTopic[64] = {};
  if (pWork != nullptr && hControl != nullptr && CCVUIBase::BGetHelpTopic(hControl, table, 2, szTopic, 64)) {
    WCHAR szFile[256] = {};
    VSplitHelpFilePath(szFile, pWork->szHelpPath);
    BShowHtmlHelpTopic(szFile, hControl, szTopic);
  }
  // Both help messages count as handled even when no topic was found for the control.
  return TRUE;
}
