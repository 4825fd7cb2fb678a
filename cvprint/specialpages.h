// The special pages of one EMF job: covers, first- and last-page paper,
// pages printed on other paper, separator sheets before listed pages, and
// listed pages that must start on an odd or even side. The render plug-in
// hands one request (CVSPECIALPAGESPEC) over in the job settings; the job
// set-up turns it into a per-page table that the page engines read.
#pragma once

#include <vector>

#include "common/escaperecords.h"
#include "platform/windows.h"

namespace cvx::cvprint {

// What is recorded for one page (or for a cover / first / last slot).
struct CCVSpecialPageEntry {
  DWORD dwSeparatorMedia;   // separator sheet media; a cover slot's media
  DWORD dwPageMedia;        // media of the page itself
  DWORD dwSeparatorSource;  // separator sheet source; a cover slot's source
  DWORD dwPageSource;       // source of the page itself
  DWORD dwFlags;            // kSpecial* bits
  DWORD dwExtra;            // 64 / 128 for a start-side request; cover bits 1 front, 2 back
};
static_assert(sizeof(CCVSpecialPageEntry) == 24);

inline constexpr DWORD kSpecialStartSide = 0x1;
inline constexpr DWORD kSpecialSeparator = 0x2;
inline constexpr DWORD kSpecialPageMedia = 0x4;
inline constexpr DWORD kSpecialCover = 0x8;

// A page that must start on an odd (64) or even (128) position.
struct CVSTARTREQUEST {
  DWORD dwPage;
  DWORD dwDetail;
};

class CCVSpecialPages {
 public:
  CCVSpecialPages() = default;
  virtual ~CCVSpecialPages() = default;
  CCVSpecialPages(const CCVSpecialPages&) = delete;
  CCVSpecialPages& operator=(const CCVSpecialPages&) = delete;

  // The job set-up: a fresh zero-filled table of `pageCount` entries, the
  // slots cleared, and `request` recorded once (covers and first/last page
  // requests as overrides, everything else as a page list). The start list
  // and the page-entries flag are kept from earlier set-ups. FALSE, with no
  // table, when the table cannot be allocated.
  BOOL BSetup(DWORD pageCount, const CVSPECIALPAGESPEC& request);

  // Zeroes the table entries and the four slots; the start list and
  // bHasPageEntries stay.
  void VClearPageTable();
  // A cover (kind 8) or a first/last page request (kind 4, detail 8 / 16).
  void VApplyPageOverride(const CVSPECIALPAGESPEC& request);
  // "First", "Last" or a list of pages and ranges ("2,5-7"); records each
  // page named that lies within the job.
  BOOL BParsePageList(const CVSPECIALPAGESPEC& request);
  // Records `request` for one page (1 .. page count; others are ignored).
  void VApplyEntryToPage(DWORD page, const CVSPECIALPAGESPEC& request);

  // The media and source a page is printed on, when anything asks for it:
  // first page, last page, then the page's own entry.
  BOOL BGetSpecialPageEntry(DWORD page, DWORD* media, DWORD* source) const;
  // The separator sheet before a page, when one is asked for.
  BOOL BGetPageTableEntry(DWORD page, DWORD* media, DWORD* source) const;

  // The entry of a page (1-based); null outside the table.
  const CCVSpecialPageEntry* PEntry(DWORD page) const;

  DWORD dwPageCount = 0;
  std::vector<CCVSpecialPageEntry> table;  // index = page - 1
  CCVSpecialPageEntry frontCover{};
  CCVSpecialPageEntry backCover{};
  CCVSpecialPageEntry firstPage{};
  CCVSpecialPageEntry lastPage{};
  std::vector<CVSTARTREQUEST> startList;  // ascending pages, one request per page
  BOOL bHasPageEntries = FALSE;

 private:
  void VAddStartRequest(DWORD page, DWORD detail);
};

}  // namespace cvx::cvprint
