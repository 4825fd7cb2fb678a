// Two-pass (manual duplex) printing and reverse page groups.
#include "cvprint/twopass.h"

#include <algorithm>
#include <cstdint>

#include "cvprint/layoutengine.h"
#include "cvprint/pageengine.h"

namespace cvx::cvprint {

namespace {

// One side of a pass: the blank back of the last sheet, or the side whose
// first page is `a`.
BOOL BPlayTwoPassSide(CCVPageEngine* engine, DWORD a) {
  CCVEmfJob& job = *engine->pJob;
  const DWORD pages = engine->dwPageCount;
  // Clamped to at least 1, so the divisions by 2 * n below can't divide by zero.
  const DWORD n = std::clamp<DWORD>(job.dwPagesPerSide, 1, kMaxCellsPerSide);
  if (a > pages) {
    // the blank back of the last sheet, on the last page's sheet settings
    job.VResetCellInfo();
    return BEmitBlankSheets(engine, pages, 0);
  }
  DWORD kind = kSheetOtherPages;
  if (job.settings.bPerPageMedia) {
    // Counts the full sheets ahead of the last one; an exact fit gives one back, so the last sheet
    // is never empty. With n = 2, 8 pages give 8 / 4 = 2, reduced to 1, and sides from page 5 on
    // are the last sheet; 9 pages give 2, and it starts at page 9.
    DWORD lastSheets = pages / (2 * n);
    if (pages % (2 * n) == 0 && lastSheets) --lastSheets;
    // Pages 1 and n + 1 open the two sides of the first sheet. This test comes first, so a job of
    // one sheet counts as first, not last.
    if (a == 1 || a == n + 1) kind = kSheetFirstPage;
    else if (job.settings.bLastPageOwnMedia && a >= 2 * n * lastSheets + 1) kind = kSheetLastPage;
  }
  // A null table means plain ascending order in the cells.
  const DWORD* table = nullptr;
  if (n > 1 && job.settings.iNupOrder) {
    PDEVMODEW dm = nullptr, prev = nullptr;
    if (!PGetPageDevmode(engine->hSpool, a, &dm, &prev)) return FALSE;
    table = PSelectCellOrder(engine, dm);
    if (!table) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  CVLAYOUTSIDE side;
  side.cells = n;
  for (DWORD c = 0; c < n; ++c) {
    // Table entries count from 1: a = 5 with entry 3 gives page 7. The sum is 64 bits wide so that
    // it can't wrap, and cells past the last page get 0.
    const uint64_t page = static_cast<uint64_t>(a) + (table ? table[c] : c + 1) - 1;
    side.pages[c] = page <= pages ? static_cast<DWORD>(page) : 0;
  }
  CVSIDEPLAY play;
  play.side = &side;
  play.devPage = a;
  play.kind = kind;
  play.composed = std::max<DWORD>(job.dwNup, 1);
  // A turned side takes precedence over bTurnSides, and the job's own orientation counts only when
  // neither applies.
  play.baseCase = BIsSideTurned(engine) ? 3 : job.settings.bTurnSides ? 1 : IBaseOrientCase(job);
  return BPlayLayoutSide(engine, play);
}

void VCover(CCVPageEngine* engine, bool front, DWORD copies) {
  const CVJOBSETTINGS& s = engine->pJob->settings;
  if (!s.bPerPageMedia) return;
  if (front && s.bFrontCover) VEmitFrontCoverSheets(engine, copies);
  if (!front && s.bBackCover) VEmitBackCoverSheets(engine, copies);
}

}  // namespace

// Plays the two lists of BuildTwoPassOrder one after the other, with BEndFirstPass between them.
// When that call returns false the run ends there and still reports success; a failed side returns
// FALSE.
BOOL BRunTwoPassEngine(CCVPageEngine* engine) {
  if (!BStartLayoutRun(engine)) return FALSE;
  CCVEmfJob& job = *engine->pJob;
  const DWORD pages = engine->dwPageCount;
  const bool backsFirst = job.settings.iTwoPassStart != 0;
  const CVTWOPASSORDER order =
      BuildTwoPassOrder(pages, job.dwPagesPerSide, backsFirst, job.dwFrontOrder, job.dwBackOrder);
  const DWORD copies = std::max<DWORD>(job.dwCopies, 1);
  engine->bFirstPass = TRUE;
  engine->bSecondPassStart = FALSE;
  for (int pass = 0; pass < 2; ++pass) {
    const std::vector<DWORD>& list = pass == 0 ? order.firstPass : order.secondPass;
    const DWORD x = pass == 0 ? job.dwFrontOrder : job.dwBackOrder;
    // The cover codes are 2 and 3 for the first pass if backsFirst is set and for the second if it
    // isn't, otherwise 0 and 1. With backsFirst false and dwFrontOrder 1, the first pass opens
    // with the back cover and closes with the front one.
    const DWORD e = (backsFirst == (pass == 0)) ? 2 : 0;
    // Covers lead or close a pass by the side codes of the paper path.
    auto coversAtStart = [&](DWORD n) {
      if (x == e) VCover(engine, true, n);
      if (x == e + 1) VCover(engine, false, n);
    };
    auto coversAtEnd = [&](DWORD n) {
      if (x == e + 1) VCover(engine, true, n);
      if (x == e && !(pass == 1 && list.empty())) VCover(engine, false, n);
    };
    auto side = [&](DWORD a) {
      // Whatever lies past the last page becomes pages + 1, which BPlayTwoPassSide turns into a
      // blank.
      const BOOL ok = BPlayTwoPassSide(engine, std::min(a, pages + 1));
      // Cleared after each side, so that only the first side of the second pass can see it set.
      engine->bSecondPassStart = FALSE;
      return ok;
    };
    BOOL ok = TRUE;
    // Collated, each chunk plays the whole list with single covers; otherwise each side is
    // repeated for its copies before the next, and the covers get the full count at once.
    if (engine->bCollate) {
      ok = BForEachCopyChunk(engine, copies, false, [&](DWORD) -> BOOL {
        coversAtStart(1);
        for (DWORD a : list)
          if (!side(a)) return FALSE;
        coversAtEnd(1);
        return TRUE;
      });
    } else {
      coversAtStart(copies);
      for (DWORD a : list)
        if (!(ok = BForEachCopyChunk(engine, copies, false, [&](DWORD) { return side(a); }))) break;
      if (ok) coversAtEnd(copies);
    }
    if (!ok) return FALSE;
    // The second pass starts once the user has turned the stack over.
    if (pass == 0 && !BEndFirstPass(engine, !order.secondPass.empty())) return TRUE;
  }
  // An empty second list never runs the lambda that clears this flag.
  engine->bSecondPassStart = FALSE;
  return TRUE;
}

// Collects each page's media, groups the pages, pairs the groups into sheets and plays the sheets
// last first.
BOOL BRunPageListEngine(CCVPageEngine* engine) {
  if (!BStartLayoutRun(engine)) return FALSE;
  CCVEmfJob& job = *engine->pJob;
  const CVJOBSETTINGS& s = job.settings;
  const DWORD pages = engine->dwPageCount;
  const bool duplex = engine->bDuplex != FALSE;
  std::vector<CVPAGEMEDIA> media(pages);
  for (DWORD i = 1; i <= pages; ++i) {
    CVPAGEMEDIA& m = media[i - 1];
    PDEVMODEW dm = nullptr, prev = nullptr;
    if (!PGetPageDevmode(engine->hSpool, i, &dm, &prev)) return FALSE;
    // With bScaleToPaper every page carries the same paper value, whatever size its devmode names.
    m.paper = s.bScaleToPaper ? 0 : static_cast<DWORD>(dm->dmPaperSize);
    if (job.specialPages.BGetSpecialPageEntry(i, &m.media, &m.source)) {
      if (i == 1 && s.bPerPageMedia) {
        m.media = static_cast<DWORD>(s.iFirstMedia);
        m.source = static_cast<DWORD>(s.iFirstSource);
      }
    } else {
      m.media = static_cast<DWORD>(s.iOtherMedia);
      m.source = static_cast<DWORD>(s.iOtherSource);
    }
    m.separator = job.specialPages.BGetPageTableEntry(i, &m.separatorMedia, &m.separatorSource) != FALSE;
    const CCVSpecialPageEntry* entry = job.specialPages.PEntry(i);
    if (entry && (entry->dwFlags & kSpecialStartSide)) m.startSide = entry->dwExtra;
  }
  const std::vector<CVPAGEGROUP> groups = BuildPageGroups(media, duplex);
  // Sheets of one group (simplex) or a front and a back group, last first.
  std::vector<std::pair<const CVPAGEGROUP*, const CVPAGEGROUP*>> sheets;
  // In duplex, 5 groups make the sheets (0, 1), (2, 3) and (4, none). The pointers stay valid
  // because groups is const and outlives sheets.
  for (size_t i = 0; i < groups.size(); i += duplex ? 2 : 1)
    sheets.emplace_back(&groups[i], duplex && i + 1 < groups.size() ? &groups[i + 1] : nullptr);
  // Only the sheets are reversed; within each, the front still plays before the back.
  std::reverse(sheets.begin(), sheets.end());

  // Both sides take media and source from the front group, since they share one piece of paper.
  auto playGroup = [&](const CVPAGEGROUP& g, const CVPAGEGROUP& front) -> BOOL {
    BOOL changed = FALSE;
    if (g.dwKind != kGroupPage) {
      // A blank side on the sheet's paper.
      if (!BSetPerSheetDevmode(engine, g.dwPage, 0, nullptr, &changed, job.pJobDevmode, front.dwMediaType,
                               front.dwSource, 0))
        return FALSE;
      return BPlayBlankSide(engine, 1);
    }
    const DWORD kind = g.dwPage == 1 ? kSheetFirstPage
                       : (g.dwPage == pages && s.bLastPageOwnMedia) ? kSheetLastPage
                                                                     : kSheetOtherPages;
    if (!BSetPerPageDevmode(engine, g.dwPage, 0, &changed, job.pJobDevmode, kind, front.dwMediaType, front.dwSource,
                            0))
      return FALSE;
    CVLAYOUTSIDE side;
    side.pages[0] = g.dwPage;
    CVSIDEPLAY play;
    play.side = &side;
    play.baseCase = IBaseOrientCase(job);
    return BPlayLayoutSide(engine, play);
  };
  auto playSheet = [&](const std::pair<const CVPAGEGROUP*, const CVPAGEGROUP*>& sheet) -> BOOL {
    if (!playGroup(*sheet.first, *sheet.first)) return FALSE;
    if (!duplex) return TRUE;
    // Without this blank back, the next sheet's front would land on this sheet.
    if (!sheet.second) return BPlayBlankSide(engine, 1);
    return playGroup(*sheet.second, *sheet.first);
  };
  const DWORD copies = std::max<DWORD>(job.dwCopies, 1);
  if (engine->bCollate) {
    return BForEachCopyChunk(engine, copies, true, [&](DWORD) -> BOOL {
      // Sheets run last to first, so the back cover leads and the front cover closes.
      VCover(engine, false, 1);
      for (const auto& sheet : sheets)
        if (!playSheet(sheet)) return FALSE;
      VCover(engine, true, 1);
      return TRUE;
    });
  }
  VCover(engine, false, copies);
  // The chunk repeats the whole sheet, keeping front and back together in every copy.
  for (const auto& sheet : sheets)
    if (!BForEachCopyChunk(engine, copies, false, [&](DWORD) { return playSheet(sheet); })) return FALSE;
  VCover(engine, true, copies);
  return TRUE;
}

}  // namespace cvx::cvprint
