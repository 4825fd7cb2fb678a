// Page exceptions on the Paper/Quality page: printers with the
// "CVPageExceptions" item show a list of exception kinds (cover, printed and
// blank insertions, chapter pages) in place of the different-paper list.
// An entry that the layout rules out is drawn grey with the warning icon
// (item data bit 0 clear) and the constraint button appears; a configured
// exception (word 8100) gets the configured mark (bit 1).
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/optionaccess.h"
#include "common/uibase.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/core/uicontext.h"
#include "platform/windows.h"

namespace {

// Both flags live in the list row's item data and are tested separately, so a row can be
// configured and unavailable at once: data 2 alone means just that.
constexpr LONG_PTR kExceptionAvailable = 0x1;
constexpr LONG_PTR kExceptionConfigured = 0x2;

CCVUIContext* PeContext(CVPAGEPARAMS* b) { return b != nullptr ? static_cast<CCVUIContext*>(b->apv[1]) : nullptr; }

// The kind bit of an exception keyword.
int PeKindOfKeyword(LPCWSTR pszKeyword) {
  // Each keyword gets a distinct bit, so the result can be tested directly against the configured
  // kinds in word 8100. Null and unknown keywords give 0, which callers treat as "no kind". The
  // comparison ignores case.
  if (pszKeyword == nullptr) return 0;
  if (lstrcmpiW(pszKeyword, u"CoverInsertion") == 0) return 8;
  if (lstrcmpiW(pszKeyword, u"PrintedInsertion") == 0) return 4;
  if (lstrcmpiW(pszKeyword, u"BlankInsertion") == 0) return 2;
  if (lstrcmpiW(pszKeyword, u"ChapterPages") == 0) return 1;
  return 0;
}

// The keywords and display names of "CVPageExceptions", both in option
// order; false when either cannot be read.
bool PeReadOptions(CCVUIContext* c, std::vector<std::u16string>* pKeywords, std::vector<std::u16string>* pNames) {
  OEMCUIPPARAM* p = c != nullptr ? c->m_pOEMUIParam : nullptr;
  if (p == nullptr) return false;
  LPWSTR* ppszKeys = nullptr;
  LPWSTR* ppszNames = nullptr;
  DWORD cKeys = 0, cNames = 0;
  const bool fKeys = c->IGetOptionKeywordsCached(p, u"CVPageExceptions", &ppszKeys, &cKeys, OEMCUIP_DOCPROP) == CV_OPT_OK;
  const bool fNames = CCVCommon::IGetOptionDisplayNames(p, u"CVPageExceptions", &ppszNames, &cNames) == CV_OPT_OK;
  // A null entry is stored as an empty string instead of being skipped, so that keyword i and name
  // i still belong to the same option.
  for (DWORD i = 0; fKeys && i < cKeys; i++) pKeywords->push_back(ppszKeys[i] != nullptr ? ppszKeys[i] : u"");
  for (DWORD i = 0; fNames && i < cNames; i++) pNames->push_back(ppszNames[i] != nullptr ? ppszNames[i] : u"");
  // Both arrays are released even when one of the two reads failed, because the other may have
  // delivered its array already.
  if (ppszKeys != nullptr) CCVCommon::VFreeStringArray(ppszKeys, cKeys);
  if (ppszNames != nullptr) CCVCommon::VFreeStringArray(ppszNames, cNames);
  return fKeys && fNames;
}

void PeShow(HWND h, bool fOn) {
  if (h == nullptr) return;
  EnableWindow(h, fOn ? TRUE : FALSE);
  ShowWindow(h, fOn ? SW_SHOW : SW_HIDE);
}

}  // namespace

void CCVPaperQualityTab::VSwapInPageExceptionControls() {
  // The three different-paper controls and the exception controls exclude each other. The
  // constraint button starts hidden here, and VFillPageExceptionsList shows it again once it knows
  // that some kind is ruled out.
  PeShow(m_hCoverList, false);
  PeShow(m_hDifferentPaper, false);
  PeShow(m_hCoverPrinted, false);
  PeShow(m_hExceptionsLabel, true);
  PeShow(m_hExceptionsList, true);
  PeShow(m_hExceptionsSettings, true);
  PeShow(m_hExceptionsConstraint, false);
}

// Adds each name with just the available bit. The layout and the configured kinds are not looked
// at here; VFillPageExceptionsList empties the list and works out both.
void CCVPaperQualityTab::VUpdatePageExceptionsControls(CVPAGEPARAMS* pBlock) {
  CCVUIContext* c = PeContext(pBlock);
  if (c == nullptr || !c->BHasPageExceptions()) return;
  VSwapInPageExceptionControls();
  std::vector<std::u16string> keywords, names;
  if (!PeReadOptions(c, &keywords, &names)) return;
  for (const std::u16string& name : names) {
    LRESULT i = SendMessageW(m_hExceptionsList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    if (i >= 0) SendMessageW(m_hExceptionsList, LB_SETITEMDATA, (WPARAM)i, kExceptionAvailable);
  }
}

void CCVPaperQualityTab::VFillPageExceptionsList(CVPAGEPARAMS* pBlock) {
  CCVUIContext* c = PeContext(pBlock);
  if (c == nullptr) return;
  VSwapInPageExceptionControls();
  const PRIVATEDEVMODE* pState = c->PState();
  const DWORD dwConfigured = pState->adwValues8092[2];  // 8100: the configured kinds
  // From 2 to 6 pages per sheet count as N-up for these rules; 1, or a value above 6, does not.
  const bool fNup = pState->dwPagesPerSheet >= 2 && pState->dwPagesPerSheet <= 6;
  const bool fManual = pState->dwManualDuplex != 0;
  const bool fBooklet = pState->sBooklet != 0;
  bool fAnyUnavailable = false;
  std::vector<std::u16string> keywords, names;
  if (PeReadOptions(c, &keywords, &names)) {
    SendMessageW(m_hExceptionsList, LB_RESETCONTENT, 0, 0);
    for (size_t i = 0; i < names.size(); i++) {
      const int kind = i < keywords.size() ? PeKindOfKeyword(keywords[i].c_str()) : 0;
      bool fAvailable = true;
      // Insertions (4 and 2) are ruled out by any of the three layouts. Chapter pages tolerate
      // N-up inside a booklet: with 4 pages per sheet and a booklet, kind 1 stays available while
      // kinds 4 and 2 do not. Covers (8) and unknown keywords stay available.
      if (kind == 4 || kind == 2) fAvailable = !(fNup || fManual || fBooklet);
      else if (kind == 1) fAvailable = !(fManual || (fNup && !fBooklet));
      LONG_PTR data = fAvailable ? kExceptionAvailable : 0;
      if (kind != 0 && (dwConfigured & (DWORD)kind) != 0) data |= kExceptionConfigured;
      if (!fAvailable) fAnyUnavailable = true;
      // The data goes to the row the list box reports, not to row i, as a sorted list may place
      // the text elsewhere. A negative result means that nothing was added.
      LRESULT at = SendMessageW(m_hExceptionsList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(names[i].c_str()));
      if (at >= 0) SendMessageW(m_hExceptionsList, LB_SETITEMDATA, (WPARAM)at, data);
    }
  }
  // When the remembered kind has no row the lookup gives -1, and LB_SETCURSEL with -1 clears the
  // selection.
  SendMessageW(m_hExceptionsList, LB_SETCURSEL, (WPARAM)IFindPageExceptionEntry(m_iPageExceptionKind, pBlock), 0);
  PeShow(m_hExceptionsConstraint, fAnyUnavailable);
}

// Turns a list row into its kind bit. The row is matched by its text, not its position, so the
// order of the list need not follow the option order. An index outside the list, or a text that no
// option has, gives 0.
int CCVPaperQualityTab::VShowPageExceptionsState(int iIndex, CVPAGEPARAMS* pBlock) {
  CCVUIContext* c = PeContext(pBlock);
  if (c == nullptr || m_hExceptionsList == nullptr) return 0;
  const LRESULT n = SendMessageW(m_hExceptionsList, LB_GETCOUNT, 0, 0);
  if (n <= 0 || iIndex < 0 || iIndex >= n) return 0;
  const std::u16string text = ListEntryText(m_hExceptionsList, iIndex);
  std::vector<std::u16string> keywords, names;
  if (!PeReadOptions(c, &keywords, &names)) return 0;
  for (size_t i = 0; i < names.size() && i < keywords.size(); i++)
    if (names[i] == text) return PeKindOfKeyword(keywords[i].c_str());
  return 0;
}

// The reverse of VShowPageExceptionsState: from a kind bit to a list row, going through the
// option's display name. The result is a row in the list box, not an option index, and -1 stands
// for no kind, no such option or no such row.
int CCVPaperQualityTab::IFindPageExceptionEntry(int iKind, CVPAGEPARAMS* pBlock) {
  CCVUIContext* c = PeContext(pBlock);
  std::vector<std::u16string> keywords, names;
  if (c == nullptr || m_hExceptionsList == nullptr || iKind == 0 || !PeReadOptions(c, &keywords, &names)) return -1;
  for (size_t i = 0; i < keywords.size() && i < names.size(); i++) {
    if (PeKindOfKeyword(keywords[i].c_str()) != iKind) continue;
    LRESULT at = SendMessageW(m_hExceptionsList, LB_FINDSTRING, (WPARAM)-1, reinterpret_cast<LPARAM>(names[i].c_str()));
    return at == LB_ERR ? -1 : (int)at;
  }
  return -1;
}
