// The plain page engine: an EMF job in document order, side by side, with
// N-up sheets composed here or by the device, copies with or without
// collation in chunks of device copies, covers and blank back sides.
#include <algorithm>
#include <cstring>
#include <new>

#include "cvprint/plainengine.h"

#include "cvprint/pageengine.h"

namespace cvx::cvprint {

// The job and spool handle are copied once here, while the sheet DEVMODE and page context below
// are read through the engine at each call. A view built before BCreatePageContext, as in
// BRunEngine, therefore still sees the context made later.
CCVEngineView::CCVEngineView(CCVPageEngine* e) : engine(e), job(e->pJob), spool(e->hSpool) {}
PDEVMODEW CCVEngineView::sheetDevmode() const { return engine->pSheetDevmode; }
CCVPageContext* CCVEngineView::context() const { return engine->pPageContext; }

// How often each side is played again. The setting counts only in repeat mode 1 without a poster:
// a negative value gives 2, 0 gives 1, and 5000 is cut to 1000.
DWORD DwPageRepeat(const CCVEmfJob& job) {
  if (job.settings.iRepeatMode != 1 || job.settings.bPoster) return 1;
  LONG r = job.settings.iSheetRepeat;
  if (r < 0) return 2;
  return static_cast<DWORD>(std::clamp<LONG>(r, 1, 1000));
}

// May be called again for the same engine: an existing context is kept. The allocation does not
// throw, so a failure reaches the caller as FALSE with the last error set.
BOOL BCreatePageContext(CCVPageEngine* e) {
  if (e->pPageContext) return TRUE;
  e->pPageContext = new (std::nothrow) CCVPageContext(e->pJob, e->hSpool, e->hdc);
  if (!e->pPageContext) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return e->pPageContext != nullptr;
}

namespace {

constexpr int kFront = 0;
constexpr int kBack = 1;

bool BPreviewOnlyPass(const CCVEmfJob& job) { return job.bPreviewPending && job.settings.bPreview == 1; }

// A cleared cell record at the start of a sheet side (the preview flag of
// the pass stays).
void VClearCellRecord(CCVEmfJob* job) {
  // The memset would wipe the flag, and BRunEngine reads it when it decides who makes the copies.
  LONG preview = job->cellInfo.bPreview;
  memset(&job->cellInfo, 0, sizeof job->cellInfo);
  job->cellInfo.bPreview = preview;
}

BOOL BEmitBlankPages(CCVEngineView& e, DWORD count) { return e.job->VEmitBlankSheets(count); }

}  // namespace

// Fills the empty back of the last duplex sheet. nextPage is one past the last page played, so
// nextPage - 1 is the number of pages. Returns TRUE also when nothing is needed or a setting
// suppresses the blank.
BOOL VEmitPaddingSheets(CCVPageEngine* engine, DWORD nextPage, DWORD pageInSide, int side, DWORD pagesPerSide) {
  CCVEngineView e(engine);
  CCVEmfJob& job = *e.job;
  // The last sheet has a front but no back in two cases: the document ended on the front after at
  // least one page, or the back was reached and found no page.
  const bool frontOnly = (side == kFront && pageInSide > 0) || (side == kBack && pageInSide == 0);
  if (!frontOnly) return TRUE;
  // With 2 pages per side, a 5-page document ends with nextPage 6; 5 is more than 2, so the
  // odd-page setting decides. The one-sided setting applies only when everything fits on one side.
  const LONG suppress = nextPage - 1 <= pagesPerSide ? job.settings.iSmartDuplexOneSide : job.settings.iSmartDuplexOdd;
  if (suppress) return TRUE;
  // With dwNup 1 each logical page is a spool page of its own, so a blank side takes pagesPerSide
  // of them. When the cells are composed here, a side is a single spool page.
  return BEmitBlankPages(e, job.dwNup == 1 ? pagesPerSide : 1);
}

// Plays one sheet, front and back in duplex, from startPage and returns the page the next sheet
// starts with. A return of 0 means the end of the document when *finished is TRUE, and a failure
// when it is FALSE.
DWORD BPlayPlainSheets(CCVPageEngine* engine, DWORD startPage, BOOL* finished) {
  CCVEngineView e(engine);
  CCVEmfJob& job = *e.job;
  *finished = FALSE;
  const int baseCase = IBaseOrientCase(job);
  if (!e.spool) return 0;
  // N is the number of pages on a side and C the number of cells composed here; C is 1 when each
  // page goes out as its own spool page.
  const DWORD N = std::max<DWORD>(job.dwPagesPerSide, 1);
  const DWORD C = std::max<DWORD>(job.dwNup, 1);
  const DWORD repeat = DwPageRepeat(job);
  const int sides = job.bDuplex ? 2 : 1;
  DWORD page = startPage;
  for (int side = kFront; side < sides && !*finished; ++side) {
    VClearCellRecord(&job);
    const DWORD sideStart = page;
    DWORD nextPage = page, played = 0;
    SHORT ownMedia = -1;
    // Each repetition starts again from sideStart, so all of them play the same pages and leave
    // the same nextPage.
    for (DWORD rep = 0; rep < repeat; ++rep) {
      DWORD j = sideStart;
      played = 0;
      SHORT sheetOrientation = 0;
      for (DWORD i = 1; i <= N; ++i, ++j) {
        DWORD type = 0;
        HANDLE pageHandle = GdiGetPageHandle(e.spool, j, &type);
        if (!pageHandle) {
          // Running out of pages is the normal end; another error stops the job.
          if (GetLastError() != ERROR_NO_MORE_ITEMS) return 0;
          *finished = TRUE;
          break;
        }
        PDEVMODEW dm = nullptr, previous = nullptr;
        // The first page of a side sets the DEVMODE for the whole side, and the reset has to come
        // before GdiStartPageEMF.
        if (i == 1) {
          if (!PGetPageDevmode(e.spool, j, &dm, &previous)) return 0;
          sheetOrientation = dm->dmOrientation;
          DWORD kind = 0;
          if (job.settings.bPerPageMedia) {
            const DWORD pages = job.DWPageCount();
            const DWORD firstSheet = job.bDuplex ? 2 * N : N;
            const DWORD perSheet = job.bDuplex ? 2 * N : N;
            // Page numbers are made zero-based before dividing. In duplex with N = 2 a sheet holds
            // 4 pages; of 10 pages, the last sheet has index 9 / 4 = 2, which page 9 gives too (8
            // / 4 = 2). The first sheet wins when it is also the last.
            const bool lastSheet = pages && (j - 1) / perSheet == (pages - 1) / perSheet;
            kind = j <= firstSheet ? 1 : lastSheet && job.settings.bLastPageOwnMedia ? 3 : 2;
          }
          BOOL changed = FALSE;
          if (!BSetSheetDevmode(engine, j, &changed, job.pJobDevmode, kind)) return 0;
        }
        if (job.bDuplex && job.settings.bOddPageSwitch && rep == 0) {
          PDEVMODEW sheet = e.sheetDevmode();
          if (sheet) {
            if (ownMedia < 0) ownMedia = static_cast<SHORT>(sheet->dmMediaType);
            sheet->dmMediaType = (j % 2) ? static_cast<DWORD>(job.settings.iOddPageMedia) : static_cast<DWORD>(ownMedia);
            job.BResetDC(sheet);
          }
        }
        // With C = 4 one spool page is opened at i = 1, takes cells 1 to 4 and is closed after the
        // loop. With C = 1 each page is opened and closed within the loop.
        if ((i == 1 || C == 1) && !GdiStartPageEMF(e.spool)) return 0;
        // Only the first page of the side has fetched its DEVMODE so far; for the others dm is
        // still null.
        if (!PGetPageDevmode(e.spool, j, &dm, &previous)) return 0;
        int orientCase = baseCase;
        // A page whose orientation differs from that of the side's first page is turned: case 4
        // from base 1, case 5 from the upside-down base 3.
        if (dm->dmOrientation != sheetOrientation) orientCase = baseCase == 1 ? 4 : 5;
        if (!BPlayLogicalPage(e.context(), pageHandle, dm, C, j, C == 1 ? 1 : i, orientCase, 0)) return 0;
        ++played;
        if (C == 1) {
          // The pass record goes out inside the open page, before it ends, and clearing the flag
          // keeps it from being repeated on the next page.
          if (job.bTwoPassSinglePage) {
            job.IPrivateEscape(CV_ESC_PASS_INFO);
            job.bTwoPassSinglePage = FALSE;
          }
          if (!GdiEndPageEMF(e.spool, job.dwEndPageFlags)) return 0;
        }
      }
      // j is not advanced past a missing page, so this is the first page not yet played.
      nextPage = j;
      // The side of a document that ended within it.
      if (C == 1 && N > 1 && *finished && played >= 1 && !BEmitBlankPages(e, N - played)) return 0;
      // If no page was played, none was opened, and there is nothing to close.
      if (C > 1 && played >= 1 && !GdiEndPageEMF(e.spool, job.dwEndPageFlags)) return 0;
      if (job.bLetterheadSheet) {
        // Letterhead runs through the duplexer: the back stays blank, then
        // the sheets return to simplex.
        if (!BEmitBlankPages(e, C == 1 ? N : 1)) return 0;
        if (PDEVMODEW sheet = e.sheetDevmode()) {
          sheet->dmDuplex = DMDUP_SIMPLEX;
          PDEVMODEW dm = nullptr, previous = nullptr;
          if (PGetPageDevmode(e.spool, sideStart, &dm, &previous)) dm->dmDuplex = DMDUP_SIMPLEX;
          job.BResetDC(sheet);
        }
        job.bLetterheadSheet = FALSE;
      }
    }
    page = nextPage;
    // A document that fits on one side gets no blank back. Otherwise the blank is emitted once per
    // repetition, to match the repeated fronts.
    if (*finished && job.bDuplex && job.DWPageCount() > N && !BPreviewOnlyPass(job)) {
      for (DWORD rep = 0; rep < repeat; ++rep)
        if (!VEmitPaddingSheets(engine, nextPage, played, side, N)) return 0;
    }
  }
  if (*finished) return 0;
  // Looks one page ahead, so that a document ending exactly with a full sheet is reported as
  // finished now and the caller does not start an empty sheet.
  DWORD type = 0;
  if (GdiGetPageHandle(e.spool, page, &type)) return page;
  *finished = TRUE;
  return 0;
}

namespace {

// The media type, source and sheet kind of a page on the per-page media path.
void PageMedia(CCVEmfJob& job, DWORD page, DWORD* media, DWORD* source, DWORD* kind) {
  // A page with a special entry gets its own media and source, and kind 1, 3 or 2 for first, last
  // or other; a single page counts as first. Pages without an entry share the other-pages settings
  // and kind 0.
  DWORD m = 0, src = 0;
  if (job.specialPages.BGetSpecialPageEntry(page, &m, &src)) {
    *media = m;
    *source = src;
    *kind = page == 1 ? 1 : page == job.DWPageCount() ? 3 : 2;
  } else {
    *media = static_cast<DWORD>(job.settings.iOtherMedia);
    *source = static_cast<DWORD>(job.settings.iOtherSource);
    *kind = 0;
  }
}

// Whether a page asks to start on a front (64) or back (128) side.
DWORD DwStartSide(const CCVEmfJob& job, DWORD page) {
  const CCVSpecialPageEntry* entry = job.specialPages.PEntry(page);
  return entry && (entry->dwFlags & kSpecialStartSide) ? entry->dwExtra & (CV_SPECIAL_DETAIL_ODD | CV_SPECIAL_DETAIL_EVEN)
                                                       : 0;
}

// One engine run: covers, then the document by sheet groups, in chunks of
// device copies, collated or not.
BOOL BRunEngine(CCVPageEngine* engine, bool perPage) {
  CCVEngineView e(engine);
  CCVEmfJob& job = *e.job;
  // Device copies are made here when the device cannot repeat what it got.
  if (job.settings.bDeviceCopiesSwitch &&
      ((job.cellInfo.bPreview && !job.bCollate) || job.settings.iRenderMode == 2) && job.dwDeviceCopies > 1) {
    // With device copies at 1, the loops below send the data again for each copy.
    job.attributes.dwDrvNumberOfCopies = 1;
    job.dwDeviceCopies = 1;
  }
  if (!BCreatePageContext(engine)) return FALSE;
  // The abort test follows the wait because a job can be cancelled while it is paused.
  job.pHandle->VWaitWhilePaused();
  if (job.pHandle->BAborted()) {
    SetLastError(ERROR_PRINT_CANCELLED);
    return FALSE;
  }
  // Zero counts are raised to 1. A device count of 0 would make every chunk 0, and the copy loops
  // would never end.
  const DWORD copies = std::max<DWORD>(job.dwCopies, 1);
  const DWORD device = std::max<DWORD>(job.dwDeviceCopies, 1);
  const bool covers = job.settings.bPerPageMedia != 0;
  BOOL finished = FALSE;
  // A separator sheet before a group's first page.
  auto separator = [&](DWORD page, DWORD times) {
    DWORD media = 0, source = 0;
    if (!perPage || !job.specialPages.BGetPageTableEntry(page, &media, &source)) return TRUE;
    for (DWORD i = 0; i < times; ++i)
      if (!BPlaySpecialSheet(engine, page, media, source)) return FALSE;
    return TRUE;
  };
  auto sheets = [&](DWORD start) {
    if (!perPage) return BPlayPlainSheets(engine, start, &finished);
    DWORD media = 0, source = 0;
    // In duplex, start + 1 is the page that would fall on the back of this sheet.
    const BOOL nextHasEntry = job.bDuplex && job.specialPages.BGetPageTableEntry(start + 1, &media, &source);
    return BPlayPerPageMediaSheets(engine, start, &finished, nextHasEntry);
  };
  if (job.bCollate) {
    // Kept aside because the loop overwrites the settings that VEmitPaddingSheets reads.
    const LONG oneSided = job.settings.iSmartDuplexOneSide, odd = job.settings.iSmartDuplexOdd;
    for (DWORD left = copies; left > 0;) {
      // Five copies on a device that makes 2 go out as chunks of 2, 2 and 1, each a full run
      // through the document.
      const DWORD chunk = std::min(device, left);
      const bool last = chunk == left;
      if (!last) {
        // Before another run the blank back must not be suppressed, or the next copy's first page
        // would land on the back of this copy's last sheet.
        job.settings.iSmartDuplexOneSide = job.settings.iSmartDuplexOdd = 0;
      } else {
        job.settings.iSmartDuplexOneSide = copies < 2 ? oneSided : odd;
        job.settings.iSmartDuplexOdd = odd;
      }
      if (!BSetDeviceCopies(engine, chunk)) return FALSE;
      if (covers && job.settings.bFrontCover) VEmitFrontCoverSheets(engine, chunk);
      for (DWORD start = 1; start;) {
        if (!separator(start, 1)) return FALSE;
        DWORD next = sheets(start);
        if (next && next <= start) return FALSE;  // no progress: a broken spool file
        start = next;
      }
      // The loop also ends when a sheet failed, and only finished tells that from the end of the
      // document.
      if (!finished) return FALSE;
      if (covers && job.settings.bBackCover) VEmitBackCoverSheets(engine, chunk);
      left -= chunk;
    }
    return TRUE;
  }
  if (covers && job.settings.bFrontCover) VEmitFrontCoverSheets(engine, copies);
  for (DWORD start = 1; start;) {
    DWORD next = 0;
    // Uncollated, a sheet group is sent for all copies before the next one begins. Each chunk
    // replays from the same start, so next is the same after each.
    for (DWORD left = copies; left > 0;) {
      const DWORD chunk = std::min(device, left);
      if (!BSetDeviceCopies(engine, chunk)) return FALSE;
      // The separator of an uncollated group goes with each copy.
      if (!separator(start, chunk == copies ? copies : 1)) return FALSE;
      next = sheets(start);
      if (!next && !finished) return FALSE;
      left -= chunk;
    }
    if (next && next <= start) return FALSE;
    start = next;
  }
  if (covers && job.settings.bBackCover) VEmitBackCoverSheets(engine, copies);
  return TRUE;
}

}  // namespace

// Prints a blank sheet on the given media. In duplex both sides are emitted, so the page that
// follows begins on a new front.
BOOL BPlaySpecialSheet(CCVPageEngine* engine, DWORD page, DWORD mediaType, DWORD source) {
  CCVEngineView e(engine);
  CCVEmfJob& job = *e.job;
  PDEVMODEW dm = nullptr, previous = nullptr;
  if (!PGetPageDevmode(e.spool, page, &dm, &previous)) return FALSE;
  BOOL changed = FALSE;
  if (!BSetPerSheetDevmode(engine, page, 0, dm, &changed, job.pJobDevmode, mediaType, source,
                           static_cast<DWORD>(dm->dmOrientation)))
    return FALSE;
  if (!job.VEmitBlankSheets(job.bDuplex ? 2 : 1)) return FALSE;
  // The back-side test in BPlayPerPageMediaSheets compares the next page with these values.
  engine->dwLastMediaType = mediaType;
  engine->dwLastSource = source;
  engine->dwLastOrientation = static_cast<DWORD>(dm->dmOrientation);
  return TRUE;
}

BOOL BPlayPageCopies(CCVPageEngine* engine, HANDLE pageHandle, PDEVMODEW dm, DWORD page, DWORD, int orientCase) {
  CCVEngineView e(engine);
  CCVEmfJob& job = *e.job;
  // Must be worked out before dwLastOrientation is overwritten below. A value of 0 means that no
  // page came before, so nothing is turned.
  const bool turned = engine->dwLastOrientation && engine->dwLastOrientation != static_cast<DWORD>(dm->dmOrientation);
  engine->dwLastMediaType = dm->dmMediaType;
  engine->dwLastSource = static_cast<DWORD>(dm->dmDefaultSource);
  engine->dwLastOrientation = static_cast<DWORD>(dm->dmOrientation);
  if (!GdiStartPageEMF(e.spool)) return FALSE;
  if (turned) orientCase = orientCase == 1 ? 4 : orientCase == 3 ? 5 : orientCase;
  if (!BPlayLogicalPage(e.context(), pageHandle, dm, 1, page, 1, orientCase, 0)) return FALSE;
  if (job.bTwoPassSinglePage) {
    job.IPrivateEscape(CV_ESC_PASS_INFO);
    job.bTwoPassSinglePage = FALSE;
  }
  if (!GdiEndPageEMF(e.spool, job.dwEndPageFlags)) return FALSE;
  engine->bFlip = !engine->bFlip;
  return TRUE;
}

// Plays one sheet with one page per side, choosing media for each page. The return value and
// *finished work as in BPlayPlainSheets, but a page can be handed back unplayed to start the next
// sheet.
DWORD BPlayPerPageMediaSheets(CCVPageEngine* engine, DWORD startPage, BOOL* finished, BOOL nextHasEntry) {
  CCVEngineView e(engine);
  CCVEmfJob& job = *e.job;
  *finished = FALSE;
  if (job.dwPagesPerSide != 1 || !e.spool) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  const int baseCase = IBaseOrientCase(job);
  const DWORD repeat = DwPageRepeat(job);
  const int sides = job.bDuplex ? 2 : 1;
  DWORD page = startPage, played = 0;
  int endedSide = kFront;
  for (int side = kFront; side < sides && !*finished; ++side) {
    VClearCellRecord(&job);
    played = 0;
    endedSide = side;
    DWORD type = 0;
    HANDLE pageHandle = GdiGetPageHandle(e.spool, page, &type);
    if (!pageHandle) {
      if (GetLastError() != ERROR_NO_MORE_ITEMS) return 0;
      *finished = TRUE;
      break;
    }
    PDEVMODEW dm = nullptr, previous = nullptr;
    if (!PGetPageDevmode(e.spool, page, &dm, &previous)) return 0;
    DWORD media = 0, source = 0, kind = 0;
    PageMedia(job, page, &media, &source, &kind);
    const DWORD startSide = DwStartSide(job, page);
    if (job.bDuplex && side == kBack) {
      // A page on other media, or one that must start a sheet, does not go
      // on the back of this one: a blank back closes the sheet.
      const bool differs = media != engine->dwLastMediaType || source != engine->dwLastSource ||
                           (!job.settings.bScaleToPaper && static_cast<DWORD>(dm->dmOrientation) != engine->dwLastOrientation);
      // If page 4 is on the front and page 5 wants other media, the back is left blank and 5 is
      // returned, so page 5 opens the next sheet. Orientation counts as a difference only when
      // pages are not scaled to the paper.
      if (differs || (startSide & CV_SPECIAL_DETAIL_ODD)) {
        if (!job.VEmitBlankSheets(1)) return 0;
        return page;
      }
    }
    if (job.bDuplex && side == kFront && (startSide & CV_SPECIAL_DETAIL_EVEN)) {
      // A page that must start on a back side: the front stays blank.
      if (!job.VEmitBlankSheets(1)) return 0;
      // The page is not advanced, so the back side takes this same page. Recording its values here
      // makes it match there; otherwise the back would be left blank too and the same page
      // returned, which BRunEngine treats as no progress.
      engine->dwLastMediaType = media;
      engine->dwLastSource = source;
      engine->dwLastOrientation = static_cast<DWORD>(dm->dmOrientation);
      continue;
    }
    BOOL changed = FALSE;
    if (!BSetPerPageDevmode(engine, page, 0, &changed, job.pJobDevmode, kind, media, source,
                            static_cast<DWORD>(dm->dmOrientation)))
      return 0;
    for (DWORD rep = 0; rep < repeat; ++rep) {
      if (!PGetPageDevmode(e.spool, page, &dm, &previous)) return 0;
      if (!BPlayPageCopies(engine, pageHandle, dm, page, 0, baseCase)) return 0;
    }
    // Replaces what BPlayPageCopies recorded from the DEVMODE with the values PageMedia chose,
    // since those are what the next page is compared with. The orientation it recorded stays.
    engine->dwLastMediaType = media;
    engine->dwLastSource = source;
    ++played;
    ++page;
    if (nextHasEntry && side == kBack && !job.VEmitBlankSheets(1)) return 0;
  }
  // With 3 pages in duplex, page 3 fills a front and the back finds none, so page is 4 and nothing
  // was played on that side. The padding then depends on the odd-page setting.
  if (*finished) {
    // The document ended at the back of its last sheet.
    if (job.bDuplex && endedSide == kBack && played == 0 && job.DWPageCount() > 1 && !BPreviewOnlyPass(job) &&
        !VEmitPaddingSheets(engine, page, 0, kBack, 1))
      return 0;
    return 0;
  }
  DWORD type = 0;
  if (GdiGetPageHandle(e.spool, page, &type)) return page;
  if (GetLastError() != ERROR_NO_MORE_ITEMS) return 0;
  *finished = TRUE;
  return 0;
}

// This path needs one page per side; with another count the first sheet fails with
// ERROR_NOT_SUPPORTED.
BOOL BRunPerPageMediaEngine(CCVPageEngine* engine) { return BRunEngine(engine, true); }

BOOL BRunPlainEngine(CCVPageEngine* engine) {
  CCVEngineView e(engine);
  // Covers and paper per page range take the per-page media path.
  if (e.job->settings.bPerPageMedia) return BRunPerPageMediaEngine(engine);
  return BRunEngine(engine, false);
}

}  // namespace cvx::cvprint
