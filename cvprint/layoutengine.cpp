// The layout engine: the orders of reverse, N-up and two-pass jobs, and the
// side player they share with the booklet engine.
#include "cvprint/layoutengine.h"

#include <algorithm>
#include <cstdint>
#include <deque>

#include "cvprint/logicalpage.h"
#include "cvprint/pageengine.h"
#include "cvprint/plainengine.h"
#include "cvprint/twopass.h"

namespace cvx::cvprint {

// ------------------------------------------------------------ orders

const DWORD* PCellOrderTable(DWORD n, DWORD order, bool threeColumns, bool twoReversed) {
  // Static storage lets callers keep the returned pointer. Each row lists, cell by cell, which
  // page of the side goes there: {1, 3, 2, 4} puts page 3 of the side at the top right and page 2
  // at the bottom left.
  static const DWORD kTwo[] = {1, 2}, kTwoReversed[] = {2, 1};
  static const DWORD kFour[3][4] = {{1, 3, 2, 4}, {2, 1, 4, 3}, {3, 1, 4, 2}};
  static const DWORD kSixThree[3][6] = {{1, 3, 5, 2, 4, 6}, {3, 2, 1, 6, 5, 4}, {5, 3, 1, 6, 4, 2}};
  static const DWORD kSixTwo[3][6] = {{1, 4, 2, 5, 3, 6}, {2, 1, 4, 3, 6, 5}, {4, 1, 5, 2, 6, 3}};
  static const DWORD kNine[3][9] = {
      {1, 4, 7, 2, 5, 8, 3, 6, 9}, {3, 2, 1, 6, 5, 4, 9, 8, 7}, {7, 4, 1, 8, 5, 2, 9, 6, 3}};
  static const DWORD kSixteen[3][16] = {{1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16},
                                        {4, 3, 2, 1, 8, 7, 6, 5, 12, 11, 10, 9, 16, 15, 14, 13},
                                        {13, 9, 5, 1, 14, 10, 6, 2, 15, 11, 7, 3, 16, 12, 8, 4}};
  // Must come before the subtraction: order 0 would wrap around and index far outside the tables.
  // A negative setting cast to DWORD is also above 3 and ends here.
  if (order < 1 || order > 3) return nullptr;
  const DWORD o = order - 1;
  switch (n) {
    case 2:
      // The reversed pair counts only for orders 2 and 3; order 1 keeps 1 2 whatever the flag
      // says.
      return order == 1 ? kTwo : twoReversed ? kTwoReversed : kTwo;
    case 4:
      return kFour[o];
    case 6:
      return threeColumns ? kSixThree[o] : kSixTwo[o];
    case 9:
      return kNine[o];
    case 16:
      return kSixteen[o];
    default:
      return nullptr;
  }
}

std::vector<DWORD> BuildSheetOrder(DWORD pageCount, DWORD pagesPerSide, bool reverse) {
  std::vector<DWORD> out;
  const DWORD n = std::max<DWORD>(pagesPerSide, 1);
  // The counter is 64 bits wide because with a page count near the DWORD limit a 32-bit one would
  // wrap and never pass it. Ten pages at 4 per side give 1, 5, 9; no pages give an empty list.
  for (uint64_t first = 1; first <= pageCount; first += n) out.push_back(static_cast<DWORD>(first));
  if (reverse) std::reverse(out.begin(), out.end());
  return out;
}

std::vector<CVLAYOUTSHEET> BuildLayoutSheets(DWORD pageCount, DWORD pagesPerSide, bool duplex, bool reverse,
                                             const DWORD* table) {
  // The upper bound is the size of the fixed page array that the cell loop writes to.
  const DWORD n = std::clamp<DWORD>(pagesPerSide, 1, kMaxCellsPerSide);
  std::vector<CVLAYOUTSIDE> sides;
  // The sides are asked for in document order even for a reverse job. Reversing here would pair
  // the wrong front and back; only whole sheets are turned round, at the end.
  for (DWORD first : BuildSheetOrder(pageCount, n, false)) {
    CVLAYOUTSIDE side;
    side.cells = n;
    for (DWORD c = 0; c < n; ++c) {
      // With first = 5, the table 1 3 2 4 and seven pages, the cells become 5, 7, 6 and 0, since
      // page 8 does not exist. The sum is taken in 64 bits so that it cannot wrap to a low page
      // number.
      const uint64_t page = static_cast<uint64_t>(first) + (table ? table[c] : c + 1) - 1;
      side.pages[c] = page <= pageCount ? static_cast<DWORD>(page) : 0;
    }
    sides.push_back(side);
  }
  std::vector<CVLAYOUTSHEET> sheets;
  for (size_t i = 0; i < sides.size(); i += duplex ? 2 : 1) {
    CVLAYOUTSHEET sheet;
    sheet.front = sides[i];
    if (duplex) {
      sheet.hasBack = true;
      // A missing back still gets the cell count, with all its pages 0, so Blank() holds for it.
      // Five pages at 2 per side in duplex give the sheets (1-2, 3-4) and (5, blank); reversed,
      // the sheet with page 5 comes first.
      sheet.back.cells = n;
      if (i + 1 < sides.size()) sheet.back = sides[i + 1];
    }
    sheets.push_back(sheet);
  }
  if (reverse) std::reverse(sheets.begin(), sheets.end());
  return sheets;
}

// Both lists are built by stepping over two sides at a time, and the codes then turn them round.
// Each code goes with a pass, not with a side: frontCode orders the first pass and backCode the
// second, even when the backs are printed first.
CVTWOPASSORDER BuildTwoPassOrder(DWORD pageCount, DWORD pagesPerSide, bool backsFirst, DWORD frontCode,
                                 DWORD backCode) {
  CVTWOPASSORDER out;
  const int64_t p = pageCount, n = std::max<DWORD>(pagesPerSide, 1);
  if (p == 0) return out;
  // The page count rounded up to whole sides: 10 pages at 4 per side give 12, so three sides. An
  // odd number of sides means that the last sheet has no back of its own.
  const int64_t d = (p + n - 1) / n * n;
  const bool odd = (d / n) % 2 == 1;
  std::deque<DWORD> backs, fronts;
  // Pushing to the front leaves the backs in descending order: five single pages give 4, 2, and
  // the blank marker 6 then goes ahead of them.
  for (int64_t b = n + 1; b <= p && p > 1; b += 2 * n) backs.push_front(static_cast<DWORD>(b));
  if (odd) backs.push_front(static_cast<DWORD>(p + 1));
  // Backs start out descending, so code 2 makes them ascending. This runs after the blank marker
  // is added, so the marker moves with its sheet: 6, 4, 2 becomes 2, 4, 6.
  if ((backsFirst ? frontCode : backCode) == 2) std::reverse(backs.begin(), backs.end());
  // Starts at the front of the last sheet, which is the last side for an odd count and the one
  // before it for an even count. Walking down while pushing to the front leaves the fronts
  // ascending, 1, 3, 5 for five pages; code 1 reverses them.
  for (int64_t f = odd ? d - n + 1 : d - 2 * n + 1; f >= 1; f -= 2 * n) fronts.push_front(static_cast<DWORD>(f));
  if (backsFirst) {
    out.firstPass.assign(backs.begin(), backs.end());
    out.secondPass.assign(fronts.begin(), fronts.end());
    if (backCode == 1) std::reverse(out.secondPass.begin(), out.secondPass.end());
  } else {
    out.firstPass.assign(fronts.begin(), fronts.end());
    if (frontCode == 1) std::reverse(out.firstPass.begin(), out.firstPass.end());
    out.secondPass.assign(backs.begin(), backs.end());
  }
  return out;
}

// Walks the pages in document order and tracks in nextFront whether the next side would be a
// front. Blank sides are inserted before a page is added, so the list can later be played
// backwards with fronts and backs still matched.
std::vector<CVPAGEGROUP> BuildPageGroups(const std::vector<CVPAGEMEDIA>& pages, bool duplex) {
  std::vector<CVPAGEGROUP> groups;
  bool nextFront = true;
  CVPAGEMEDIA prev{};
  auto add = [&](DWORD kind, DWORD page, DWORD media, DWORD source, DWORD paper) {
    CVPAGEGROUP g;
    g.dwIndex = static_cast<DWORD>(groups.size() + 1);
    g.dwKind = kind;
    g.dwPage = page;
    g.dwMediaType = media;
    g.dwSource = source;
    g.dwPaperSize = paper;
    groups.push_back(g);
  };
  for (DWORD i = 1; i <= pages.size(); ++i) {
    const CVPAGEMEDIA& m = pages[i - 1];
    const DWORD before = i > 1 ? i - 1 : 1;  // the page whose DEVMODE sets up a blank side
    // A page on other paper, media or source cannot share the sheet begun by the page before it.
    // In duplex, with page 1 and page 2 on different papers, the groups are page 1, a blank back
    // set up from page 1, then page 2 on a new front.
    if (duplex && i > 1 && !nextFront &&
        (m.paper != prev.paper || m.media != prev.media || m.source != prev.source)) {
      add(kGroupBlankMediaChange, before, prev.media, prev.source, prev.paper);
      nextFront = true;
    }
    if (m.separator) {
      if (duplex && !nextFront) add(kGroupBlankBeforeSeparator, before, prev.media, prev.source, prev.paper);
      // In duplex a separator takes both sides of its sheet, so it adds two groups and the next
      // side is a front again.
      for (int k = 0; k < (duplex ? 2 : 1); ++k)
        add(kGroupSeparator, before, m.separatorMedia, m.separatorSource, prev.paper);
      nextFront = true;
      prev.source = m.separatorSource;
    }
    if (duplex && m.startSide == CV_SPECIAL_DETAIL_ODD && !nextFront) {
      add(kGroupBlankBeforeFront, before, prev.media, prev.source, prev.paper);
      nextFront = true;
    } else if (duplex && m.startSide == CV_SPECIAL_DETAIL_EVEN && nextFront) {
      // This blank front takes the media of the coming page, not of the previous one, because that
      // page is printed on the back of the same sheet.
      add(kGroupBlankFront, i, m.media, m.source, m.paper);
      nextFront = false;
    }
    add(kGroupPage, i, m.media, m.source, m.paper);
    // Flips in simplex too, which does no harm because each test of nextFront also asks for
    // duplex.
    nextFront = !nextFront;
    prev = m;
  }
  return groups;
}

// ------------------------------------------------------------ playing

namespace {

bool SmartDuplexSkipsBack(const CCVEmfJob& job) {
  // True when the whole job fits on one side, such as three pages at 4 per side; its empty back is
  // then left out.
  return job.settings.iSmartDuplexOneSide && job.dwPageCount <= std::max<DWORD>(job.dwPagesPerSide, 1);
}

// The first sheet of the second pass tells the render plug-in that the
// pass starts.
void VSendPassStartIfDue(CCVPageEngine* engine) {
  // Called right after an EMF page is started, by blank and printed sides alike, since a pass can
  // open with a blank back. The due mark is cleared even when the record went out earlier, so
  // later pages do not send it.
  if (!engine->bSecondPassStart) return;
  if (!engine->bPassStartSent) {
    engine->pJob->dwSheetFlag = 1;
    engine->pJob->IPrivateEscape(CV_ESC_PASS_INFO);
  }
  engine->bSecondPassStart = FALSE;
}

// A one-page job that lost two-pass printing sends the pass record with
// its page.
void VSendSinglePagePassRecord(CCVEmfJob& job) {
  if (!job.bTwoPassSinglePage) return;
  job.IPrivateEscape(CV_ESC_PASS_INFO);
  // Cleared after the first send, so repeated sides and further copies do not send the record
  // again.
  job.bTwoPassSinglePage = FALSE;
}

// After a side on simplex letterhead media (or any side the sheet rules
// marked): the blank back, then the sheets return to simplex.
BOOL BFinishMarkedSide(CCVPageEngine* engine, DWORD devPage, DWORD blanks) {
  CCVEmfJob& job = *engine->pJob;
  // An unmarked side has nothing to finish. When the blank sheets fail, both marks stay set,
  // because they are cleared only at the end.
  if (!job.bBlankSidePending && !job.bLetterheadSheet) return TRUE;
  if (!job.VEmitBlankSheets(blanks)) return FALSE;
  if (engine->pSheetDevmode) engine->pSheetDevmode->dmDuplex = DMDUP_SIMPLEX;
  PDEVMODEW dm = nullptr, prev = nullptr;
  if (devPage && PGetPageDevmode(engine->hSpool, devPage, &dm, &prev)) {
    dm->dmDuplex = DMDUP_SIMPLEX;
    job.BResetDC(dm);
  } else if (engine->pSheetDevmode) {
    job.BResetDC(engine->pSheetDevmode);
  }
  job.bBlankSidePending = FALSE;
  job.bLetterheadSheet = FALSE;
  return TRUE;
}

}  // namespace

BOOL BStartSecondPass(CCVPageEngine* engine) {
  CCVEmfJob& job = *engine->pJob;
  engine->bFirstPass = FALSE;
  engine->bSecondPassStart = TRUE;
  engine->bPassStartSent = FALSE;
  // Leaving bPassStartSent at FALSE makes VSendPassStartIfDue send the record with the first
  // sheet.
  if (job.settings.bPreview == 1 && job.bPreviewPending) return TRUE;
  job.dwSheetFlag = 1;
  // Clears any older error, so that a leftover ERROR_CANCELLED is not taken for the user's
  // refusal. Other failures of the escape do not stop the job.
  SetLastError(ERROR_SUCCESS);
  if (!job.IPrivateEscape(CV_ESC_PASS_INFO) && GetLastError() == ERROR_CANCELLED) {
    engine->bSecondPassStart = FALSE;
    return FALSE;
  }
  engine->bPassStartSent = TRUE;
  return TRUE;
}

BOOL BEndFirstPass(CCVPageEngine* engine, bool fBacksToCome) {
  if (fBacksToCome) return BStartSecondPass(engine);
  engine->bFirstPass = FALSE;
  engine->bSecondPassStart = TRUE;
  return TRUE;
}

BOOL BPlayBlankSide(CCVPageEngine* engine, DWORD count) {
  CCVEmfJob& job = *engine->pJob;
  const DWORD repeat = DwPageRepeat(job);
  for (DWORD rep = 0; rep < repeat; ++rep) {
    job.VResetCellInfo();
    // A count of 0 still plays one page. The total is the count times the page repeat, for example
    // 4 cells repeated twice give 8 blank pages.
    for (DWORD i = 0; i < std::max<DWORD>(count, 1); ++i) {
      if (!GdiStartPageEMF(engine->hSpool)) return FALSE;
      VSendPassStartIfDue(engine);
      if (!GdiEndPageEMF(engine->hSpool, job.dwEndPageFlags)) return FALSE;
    }
  }
  return TRUE;
}

BOOL BPlayLayoutSide(CCVPageEngine* engine, const CVSIDEPLAY& play) {
  CCVEmfJob& job = *engine->pJob;
  const HANDLE spool = engine->hSpool;
  const CVLAYOUTSIDE& side = *play.side;
  const DWORD composed = std::max<DWORD>(play.composed, 1);
  const DWORD cells = std::clamp<DWORD>(side.cells, 1, kMaxCellsPerSide);
  // Stays 0 when there is no devPage, which switches off the orientation comparison below.
  SHORT reference = 0;
  if (play.devPage) {
    // A sheet that cannot be set up is not printed with another's settings.
    BOOL changed = FALSE;
    if (play.setUp && !BSetSheetDevmode(engine, play.devPage, &changed, job.pJobDevmode, play.kind)) return FALSE;
    PDEVMODEW dm = nullptr, prev = nullptr;
    if (!PGetPageDevmode(spool, play.devPage, &dm, &prev)) return FALSE;
    reference = dm->dmOrientation;
  }
  job.VResetCellInfo();
  const DWORD repeat = DwPageRepeat(job);
  for (DWORD rep = 0; rep < repeat; ++rep) {
    // One EMF page encloses all cells here; otherwise each cell opens and closes its own. Four
    // cells repeated twice make 2 EMF pages in the first case and 8 in the second.
    if (composed > 1) {
      if (!GdiStartPageEMF(spool)) return FALSE;
      VSendPassStartIfDue(engine);
    }
    for (DWORD c = 0; c < cells; ++c) {
      // Started before looking at the cell's page, so an empty cell still yields an EMF page and
      // the device's count of cells per side stays right.
      if (composed == 1) {
        if (!GdiStartPageEMF(spool)) return FALSE;
        VSendPassStartIfDue(engine);
      }
      if (const DWORD page = side.pages[c]) {
        DWORD type = 0;
        HANDLE handle = GdiGetPageHandle(spool, page, &type);
        if (!handle) return FALSE;
        PDEVMODEW dm = nullptr, prev = nullptr;
        if (!PGetPageDevmode(spool, page, &dm, &prev)) return FALSE;
        int orientCase = play.baseCase;
        // A page turned against the reference changes its case: base 1 becomes 4, base 2 or 3
        // becomes 5.
        if (reference && dm->dmOrientation != reference) orientCase = orientCase == 1 ? 4 : 5;
        const DWORD label = play.labels ? play.labels[c] : page;
        if (!BPlayLogicalPage(engine->pPageContext, handle, dm, composed, label, composed == 1 ? 1 : c + 1,
                              orientCase, play.labels ? page : 0))
          return FALSE;
      }
      if (composed == 1) {
        VSendSinglePagePassRecord(job);
        if (!GdiEndPageEMF(spool, job.dwEndPageFlags)) return FALSE;
      }
    }
    if (composed > 1) {
      VSendSinglePagePassRecord(job);
      if (!GdiEndPageEMF(spool, job.dwEndPageFlags)) return FALSE;
    }
  }
  // Passes on as many blanks as the side had EMF pages in one repeat.
  return BFinishMarkedSide(engine, play.devPage, composed == 1 ? cells : 1);
}

BOOL BStartLayoutRun(CCVPageEngine* engine) {
  CCVEmfJob& job = *engine->pJob;
  engine->dwPagesPerSide = job.dwPagesPerSide;
  // A page count already set on the engine is kept; the job is asked only when it is 0.
  if (!engine->dwPageCount) engine->dwPageCount = job.DWPageCount();
  if (!engine->dwPageCount) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  if (!BCreatePageContext(engine)) return FALSE;
  if (job.pHandle) {
    job.pHandle->VWaitWhilePaused();
    // Checked after the wait, because the job may be cancelled while it is paused.
    if (job.pHandle->BAborted()) {
      SetLastError(ERROR_PRINT_CANCELLED);
      return FALSE;
    }
  }
  return TRUE;
}

BOOL BForEachCopyChunk(CCVPageEngine* engine, DWORD copies, bool smartDuplexLastOnly,
                       const std::function<BOOL(DWORD chunk)>& play) {
  CCVEmfJob& job = *engine->pJob;
  const DWORD device = std::max<DWORD>(job.dwDeviceCopies, 1);
  const LONG oneSided = job.settings.iSmartDuplexOneSide, odd = job.settings.iSmartDuplexOdd;
  const DWORD total = std::max<DWORD>(copies, 1);
  BOOL ok = TRUE;
  for (DWORD left = total; left > 0 && ok;) {
    // Five copies on a device that makes 2 at a time run as chunks of 2, 2 and 1.
    const DWORD chunk = std::min(device, left);
    if (smartDuplexLastOnly) {
      if (chunk != left) {
        job.settings.iSmartDuplexOneSide = job.settings.iSmartDuplexOdd = 0;
      } else {
        // With two or more copies the one-sided setting takes the value of the odd setting even in
        // the last chunk; only a single copy keeps its own.
        job.settings.iSmartDuplexOneSide = total < 2 ? oneSided : odd;
        job.settings.iSmartDuplexOdd = odd;
      }
    }
    ok = BSetDeviceCopies(engine, chunk) && play(chunk);
    left -= chunk;
  }
  // Restored after a failed chunk as well, since the loop overwrote the job's own settings.
  if (smartDuplexLastOnly) {
    job.settings.iSmartDuplexOneSide = oneSided;
    job.settings.iSmartDuplexOdd = odd;
  }
  return ok;
}

namespace {

enum class Variant { Simple, ComposedHere, CellOrder };

}  // namespace

// Only the flags for two and six cells depend on orientation and printer language; 4, 9 and 16
// cells go by the order alone. Null comes back for an unsupported count or order, and the caller
// must treat that as an error.
const DWORD* PSelectCellOrder(CCVPageEngine* engine, const DEVMODEW* dm) {
  CCVEmfJob& job = *engine->pJob;
  const CVJOBSETTINGS& s = job.settings;
  const bool portrait = dm->dmOrientation == DMORIENT_PORTRAIT;
  bool twoReversed = false, threeColumns = false;
  if (job.dwPagesPerSide == 2) {
    if (!s.bLargeFormat || s.iPdlType == CV_PDL_PS) {
      twoReversed = portrait;
    } else {
      twoReversed = !portrait;
      if (s.bRotateOnRoll) twoReversed = !twoReversed;
    }
  } else if (job.dwPagesPerSide == 6) {
    if (s.iPdlType == CV_PDL_PS) threeColumns = portrait;
    else if (s.iPdlType != CV_PDL_INVALID) threeColumns = (job.BAreCellsTurned() != FALSE) != (dm->dmOrientation == DMORIENT_LANDSCAPE);
    if (s.bRotateOnRoll) threeColumns = !threeColumns;
  }
  return PCellOrderTable(job.dwPagesPerSide, static_cast<DWORD>(s.iNupOrder), threeColumns, twoReversed);
}

namespace {

// Sheet kind of a side: first sheet, last page on its own media, or other.
DWORD SheetKind(const CCVEmfJob& job, const CVLAYOUTSIDE& side, DWORD firstSheetPages) {
  // The first-sheet test comes before the last-page test, so a job that fits on one sheet counts
  // as a first sheet. In duplex at 4 per side pages 1 to 8 belong to it, so both its sides get the
  // same kind.
  const DWORD first = side.First(), pages = job.dwPageCount;
  if (first && first <= firstSheetPages) return kSheetFirstPage;
  if (job.settings.bLastPageOwnMedia)
    for (DWORD c = 0; c < side.cells; ++c)
      if (side.pages[c] == pages) return kSheetLastPage;
  return kSheetOtherPages;
}

// Covers: the leading cover (back cover in reverse order) and the closing one.
void VEmitCover(CCVPageEngine* engine, bool front, DWORD copies) {
  const CVJOBSETTINGS& s = engine->pJob->settings;
  if (!s.bPerPageMedia) return;
  if (front && s.bFrontCover) VEmitFrontCoverSheets(engine, copies);
  if (!front && s.bBackCover) VEmitBackCoverSheets(engine, copies);
}

BOOL BRunSheetsEngine(CCVPageEngine* engine, Variant variant) {
  if (!BStartLayoutRun(engine)) return FALSE;
  CCVEmfJob& job = *engine->pJob;
  const DWORD pages = engine->dwPageCount;
  const DWORD n = std::max<DWORD>(job.dwPagesPerSide, 1);
  const bool reverse = job.bReverse != FALSE;
  const bool duplex = engine->bDuplex != FALSE;
  // The driver composes the pages of a side unless the processor does.
  const DWORD composed = variant == Variant::Simple ? 1 : std::max<DWORD>(job.dwNup, 1);
  // When the driver puts several pages on a side, the side keeps n cells, each played as an EMF
  // page of its own; otherwise a side is one page.
  const DWORD sideCells = variant == Variant::Simple ? (job.dwDrvPagesPerSide > 1 ? n : 1) : n;
  // No table is passed even for a chosen cell order: that depends on the DEVMODE of each side's
  // first page, so playSide refills the cells just before playing.
  std::vector<CVLAYOUTSHEET> sheets = BuildLayoutSheets(pages, sideCells, duplex, reverse, nullptr);
  const DWORD firstSheetPages = duplex ? 2 * n : n;
  const int baseCase = IBaseOrientCase(job);

  auto playSide = [&](CVLAYOUTSIDE& side) -> BOOL {
    if (variant == Variant::CellOrder && !side.Blank()) {
      // the cells follow the order chosen from the side's first page
      const DWORD first = side.First();
      PDEVMODEW dm = nullptr, prev = nullptr;
      if (!PGetPageDevmode(engine->hSpool, first, &dm, &prev)) return FALSE;
      const DWORD* table = PSelectCellOrder(engine, dm);
      if (!table) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      for (DWORD c = 0; c < n; ++c) {
        const uint64_t page = static_cast<uint64_t>(first) + table[c] - 1;
        side.pages[c] = page <= pages ? static_cast<DWORD>(page) : 0;
      }
    }
    CVSIDEPLAY play;
    play.side = &side;
    play.devPage = side.First();
    play.kind = SheetKind(job, side, firstSheetPages);
    play.composed = composed;
    play.baseCase = baseCase;
    return BPlayLayoutSide(engine, play);
  };
  auto playSheet = [&](const CVLAYOUTSHEET& planned) -> BOOL {
    // Works on a copy because the plan is replayed for each chunk of copies. A swap kept in the
    // plan would be undone by the next replay.
    CVLAYOUTSHEET sheet = planned;
    // Duplex pages on two paper sizes: the second page's side goes first.
    if (variant == Variant::Simple && sheet.hasBack && n == 1 && !job.settings.bScaleToPaper && sheet.back.pages[0]) {
      PDEVMODEW a = nullptr, b = nullptr, prev = nullptr;
      if (PGetPageDevmode(engine->hSpool, sheet.front.pages[0], &a, &prev) &&
          PGetPageDevmode(engine->hSpool, sheet.back.pages[0], &b, &prev) && a->dmPaperSize != b->dmPaperSize)
        std::swap(sheet.front, sheet.back);
    }
    if (!playSide(sheet.front)) return FALSE;
    if (!sheet.hasBack) return TRUE;
    if (!sheet.back.Blank()) return playSide(sheet.back);
    if (SmartDuplexSkipsBack(job)) return TRUE;
    return BPlayBlankSide(engine, composed == 1 ? sideCells : 1);
  };

  // Reverse order: the back cover leads and the front cover closes.
  const bool leadFront = !reverse;
  const DWORD copies = std::max<DWORD>(job.dwCopies, 1);
  // Collated, the whole job runs once per chunk; otherwise each sheet gets all its copies before
  // the next. Three copies of sheets A and B, one at a time, give A B A B A B or A A A B B B.
  if (engine->bCollate) {
    return BForEachCopyChunk(engine, copies, true, [&](DWORD) -> BOOL {
      VEmitCover(engine, leadFront, 1);
      for (const CVLAYOUTSHEET& sheet : sheets)
        if (!playSheet(sheet)) return FALSE;
      VEmitCover(engine, !leadFront, 1);
      return TRUE;
    });
  }
  VEmitCover(engine, leadFront, copies);
  for (const CVLAYOUTSHEET& sheet : sheets)
    if (!BForEachCopyChunk(engine, copies, false, [&](DWORD) { return playSheet(sheet); })) return FALSE;
  VEmitCover(engine, !leadFront, copies);
  return TRUE;
}

}  // namespace

// The order of the tests decides: two-pass wins over a chosen cell order, and a cell order is
// honoured in document order too. Past the reverse test the job is known to be reversed, and page
// entries matter only when the pages are not composed here.
BOOL BRunLayoutEngine(CCVPageEngine* engine) {
  if (!engine || !engine->pJob) return FALSE;
  CCVEmfJob& job = *engine->pJob;
  if (job.settings.bTwoPass) return BRunTwoPassEngine(engine);
  if (job.dwPagesPerSide != 1 && job.settings.iNupOrder != 0) return BRunSheetsEngine(engine, Variant::CellOrder);
  if (!job.bReverse) {
    // Nothing here for a job in document order: the plain engine plays it.
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (job.dwDrvPagesPerSide == 1 && job.dwPagesPerSide != 1) return BRunSheetsEngine(engine, Variant::ComposedHere);
  if (job.specialPages.bHasPageEntries) return BRunPageListEngine(engine);
  return BRunSheetsEngine(engine, Variant::Simple);
}

}  // namespace cvx::cvprint
