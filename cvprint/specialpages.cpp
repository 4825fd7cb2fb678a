/*
 * Turns a plug-in request for special pages into per-page records and looks those records up
 * again. BSetup rebuilds the table and then sends the request down one of two paths: covers and
 * first/last paper go straight into the four fixed slots, and everything else is read as page-list
 * text that ends in VApplyEntryToPage for each page named. The two BGet lookups read only what was
 * recorded and change nothing. Page numbers are 1-based throughout, and dwPageCount bounds both
 * recording and lookup, so BSetup has to run first.
 */
#include "cvprint/specialpages.h"

#include <algorithm>
#include <new>

namespace cvx::cvprint {

namespace {

// The request's page list as a terminated string: the record comes from the
// render plug-in, so its text is cut to the field whatever it holds.
struct PageText {
  WCHAR sz[CV_SPECIAL_TEXT_CCH] = {};
  explicit PageText(const CVSPECIALPAGESPEC& request) {
    // Stopping one short of the field leaves the last element at its initial zero, so the copy is
    // terminated even when the record's text fills the whole field.
    for (DWORD i = 0; i + 1 < CV_SPECIAL_TEXT_CCH && request.szPages[i] != 0; ++i) sz[i] = request.szPages[i];
  }
};

// Folds ASCII letters only. A text shorter than the word stops at its own terminator, which
// matches no letter, so nothing past it is read. What follows the word in the text is ignored.
bool StartsWithNoCase(const WCHAR* text, const WCHAR* word) {
  for (; *word; ++text, ++word) {
    WCHAR a = *text, b = *word;
    if (a >= u'a' && a <= u'z') a = (WCHAR)(a - u'a' + u'A');
    if (b >= u'a' && b <= u'z') b = (WCHAR)(b - u'a' + u'A');
    if (a != b) return false;
  }
  return true;
}

bool IsSeparator(WCHAR c) { return c == u',' || c == u'-'; }

// The leading decimal digits of one item (blanks before them skipped); an
// item that does not start with a digit reads as 0. Very long numbers stop
// growing past any page count.
DWORD ReadNumber(const WCHAR* p, const WCHAR* end) {
  while (p < end && (*p == u' ' || *p == u'\t')) ++p;
  DWORD n = 0;
  // The cap also keeps the arithmetic inside 32 bits: 0x10000000 * 10 + 9 is 2684354569, still
  // below 2^32.
  for (; p < end && *p >= u'0' && *p <= u'9'; ++p) n = std::min<DWORD>(n * 10 + (DWORD)(*p - u'0'), 0x10000000u);
  return n;
}

}  // namespace

BOOL CCVSpecialPages::BSetup(DWORD pageCount, const CVSPECIALPAGESPEC& request) {
  table.clear();
  table.shrink_to_fit();
  // The count stays 0 until the new table exists, so after a failed allocation PEntry finds no
  // page.
  dwPageCount = 0;
  try {
    table.assign(pageCount, CCVSpecialPageEntry{});
  } catch (const std::bad_alloc&) {
    table.clear();
    VClearPageTable();
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  dwPageCount = pageCount;
  // assign has already zeroed the entries; the call matters here for the four slots, which would
  // otherwise keep an earlier request.
  VClearPageTable();
  if (request.dwKind == CV_SPECIAL_COVER ||
      (request.dwKind == CV_SPECIAL_PAGE_MEDIA &&
       (request.dwDetail == CV_SPECIAL_DETAIL_FIRST || request.dwDetail == CV_SPECIAL_DETAIL_LAST)))
    VApplyPageOverride(request);
  else
    BParsePageList(request);
  return TRUE;
}

void CCVSpecialPages::VClearPageTable() {
  std::fill(table.begin(), table.end(), CCVSpecialPageEntry{});
  frontCover = backCover = firstPage = lastPage = CCVSpecialPageEntry{};
}

void CCVSpecialPages::VApplyPageOverride(const CVSPECIALPAGESPEC& request) {
  // Cover paper uses the separator fields of its slot, and the bit in dwExtra tells front from
  // back.
  auto cover = [&](CCVSpecialPageEntry& slot, DWORD bit) {
    slot.dwSeparatorMedia = request.dwMedia;
    slot.dwSeparatorSource = request.dwSource;
    slot.dwFlags = kSpecialCover;
    slot.dwExtra |= bit;
  };
  auto page = [&](CCVSpecialPageEntry& slot) {
    slot.dwPageMedia = request.dwMedia;
    slot.dwPageSource = request.dwSource;
    slot.dwFlags |= kSpecialPageMedia;
    bHasPageEntries = TRUE;
  };
  if (request.dwKind == CV_SPECIAL_COVER) {
    if (request.dwDetail & 0x1) cover(frontCover, 0x1);
    if (request.dwDetail & 0x2) cover(backCover, 0x2);
    // Detail 4 alone asks for both covers, so it fills both slots just as bits 1 and 2 together
    // would.
    if (request.dwDetail & 0x4) {
      cover(frontCover, 0x1);
      cover(backCover, 0x2);
    }
  } else if (request.dwKind == CV_SPECIAL_PAGE_MEDIA) {
    if (request.dwDetail == CV_SPECIAL_DETAIL_FIRST) page(firstPage);
    if (request.dwDetail == CV_SPECIAL_DETAIL_LAST) page(lastPage);
  }
}

// Tests for the two words first, then walks the text item by item, cutting at commas and hyphens.
// With "2,5-7" in a 6-page job it records page 2, then pages 5 and 6; page 7 is past the end and
// dropped.
BOOL CCVSpecialPages::BParsePageList(const CVSPECIALPAGESPEC& request) {
  PageText text(request);
  const WCHAR* p = text.sz;
  auto slot = [&](CCVSpecialPageEntry& s) {
    if (dwPageCount > 0 && request.dwKind == CV_SPECIAL_PAGE_MEDIA) {
      s.dwPageMedia = request.dwMedia;
      s.dwPageSource = request.dwSource;
      s.dwFlags |= kSpecialPageMedia;
    }
  };
  if (StartsWithNoCase(p, u"First")) {
    slot(firstPage);
    return TRUE;
  }
  if (StartsWithNoCase(p, u"Last")) {
    slot(lastPage);
    return TRUE;
  }
  const WCHAR* end = p + lstrlenW(p);
  auto item = [&](const WCHAR* from) {
    const WCHAR* q = from;
    while (q < end && !IsSeparator(*q)) ++q;
    return q;
  };
  auto range = [&](DWORD a, DWORD b) {
    // The ends may come in either order: "7-5" covers the same pages as "5-7".
    DWORD lo = std::min(a, b), hi = std::max(a, b);
    // An end without digits reads as 0, so "5-" or "-3" drops the range instead of running from or
    // to a guessed page.
    if (lo == 0 || a == b) return;
    // The page count ends the loop early, so "3-99999999" costs no more steps than the job has
    // pages.
    for (DWORD page = lo; page <= hi && page <= dwPageCount; ++page) VApplyEntryToPage(page, request);
  };
  while (p < end) {
    const WCHAR* sep = item(p);
    DWORD first = ReadNumber(p, sep);
    if (sep == end || *sep == u',') {
      // An empty item, as between the commas of "2,,5", reads as 0 and is skipped here.
      if (first >= 1 && first <= dwPageCount) VApplyEntryToPage(first, request);
      p = sep == end ? end : sep + 1;
      continue;
    }
    // a range: first "-" second
    const WCHAR* sep2 = item(sep + 1);
    range(first, ReadNumber(sep + 1, sep2));
    if (sep2 == end) break;
    p = sep2 + 1;
  }
  return TRUE;
}

// Media and source are overwritten by a later request of the same kind, while the flag bits add
// up, so one page can carry both a separator sheet and its own paper.
void CCVSpecialPages::VApplyEntryToPage(DWORD page, const CVSPECIALPAGESPEC& request) {
  if (page < 1 || page > dwPageCount || page > table.size()) return;
  CCVSpecialPageEntry& e = table[page - 1];
  switch (request.dwKind) {
    case CV_SPECIAL_SEPARATOR:
      e.dwSeparatorMedia = request.dwMedia;
      e.dwSeparatorSource = request.dwSource;
      e.dwFlags |= kSpecialSeparator;
      bHasPageEntries = TRUE;
      break;
    case CV_SPECIAL_PAGE_MEDIA:
      e.dwPageMedia = request.dwMedia;
      e.dwPageSource = request.dwSource;
      e.dwFlags |= kSpecialPageMedia;
      bHasPageEntries = TRUE;
      break;
    case CV_SPECIAL_START_SIDE:
      if (request.dwDetail == CV_SPECIAL_DETAIL_ODD || request.dwDetail == CV_SPECIAL_DETAIL_EVEN) {
        e.dwFlags |= kSpecialStartSide;
        e.dwExtra = request.dwDetail;
      }
      bHasPageEntries = TRUE;
      VAddStartRequest(page, request.dwDetail);
      break;
    default:
      break;
  }
}

// lower_bound finds the first request not below the page, which keeps the list ascending: with 3
// and 8 listed, 5 goes in before 8. Since the list survives BSetup, a page may already be there;
// its detail is then replaced, not listed twice.
void CCVSpecialPages::VAddStartRequest(DWORD page, DWORD detail) {
  auto at = std::lower_bound(startList.begin(), startList.end(), page,
                             [](const CVSTARTREQUEST& r, DWORD p) { return r.dwPage < p; });
  if (at != startList.end() && at->dwPage == page) {
    at->dwDetail = detail;
    return;
  }
  try {
    startList.insert(at, CVSTARTREQUEST{page, detail});
  } catch (const std::bad_alloc&) {
    // the page is left out of the list; what was recorded stays
  }
}

// The pointer leads into the table itself, so it must not be kept across another BSetup, which
// rebuilds the table.
const CCVSpecialPageEntry* CCVSpecialPages::PEntry(DWORD page) const {
  if (page < 1 || page > dwPageCount || page > table.size()) return nullptr;
  return &table[page - 1];
}

// In a one-page job page 1 is also the last page, and the first-page slot wins because it is
// tested first. Either output pointer may be null, and neither output is written when the result
// is FALSE.
BOOL CCVSpecialPages::BGetSpecialPageEntry(DWORD page, DWORD* media, DWORD* source) const {
  if (page > dwPageCount) return FALSE;
  const CCVSpecialPageEntry* from = nullptr;
  if (page == 1 && (firstPage.dwFlags & kSpecialPageMedia))
    from = &firstPage;
  else if (page == dwPageCount && (lastPage.dwFlags & kSpecialPageMedia))
    from = &lastPage;
  else if (const CCVSpecialPageEntry* e = PEntry(page); e && (e->dwFlags & kSpecialPageMedia))
    from = e;
  if (from == nullptr) return FALSE;
  if (media) *media = from->dwPageMedia;
  if (source) *source = from->dwPageSource;
  return TRUE;
}

BOOL CCVSpecialPages::BGetPageTableEntry(DWORD page, DWORD* media, DWORD* source) const {
  const CCVSpecialPageEntry* e = PEntry(page);
  // An entry may exist for other reasons, such as its own paper, so the flag decides whether the
  // separator fields mean anything.
  if (e == nullptr || !(e->dwFlags & kSpecialSeparator)) return FALSE;
  if (media) *media = e->dwSeparatorMedia;
  if (source) *source = e->dwSeparatorSource;
  return TRUE;
}

}  // namespace cvx::cvprint
