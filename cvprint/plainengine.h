// The plain page engine (document order, side by side) and its per-page
// media path.
#pragma once

#include "cvprint/emfjob.h"

namespace cvx::cvprint {

class CCVPageEngine;
struct CCVPageContext;

// What the plain engine reads of the shared engine object.
struct CCVEngineView {
  explicit CCVEngineView(CCVPageEngine* engine);
  CCVPageEngine* engine;
  CCVEmfJob* job;
  HANDLE spool;
  PDEVMODEW sheetDevmode() const;
  CCVPageContext* context() const;
};

// How many times each sheet side is played in a row (the sheet repeat of
// the render plug-in); at least once.
DWORD DwPageRepeat(const CCVEmfJob& job);
// Creates the engine's page context (once per run).
BOOL BCreatePageContext(CCVPageEngine* engine);

BOOL BRunPlainEngine(CCVPageEngine* engine);
// Plays the sheets of one group from `startPage`: the next group's first
// page, or 0 when it stopped (*finished: the end of the document was reached).
DWORD BPlayPlainSheets(CCVPageEngine* engine, DWORD startPage, BOOL* finished);
// The per-page media path (covers, paper per page, separators, pages that
// start a side), one page per side.
BOOL BRunPerPageMediaEngine(CCVPageEngine* engine);
DWORD BPlayPerPageMediaSheets(CCVPageEngine* engine, DWORD startPage, BOOL* finished, BOOL nextHasEntry);
BOOL BPlayPageCopies(CCVPageEngine* engine, HANDLE pageHandle, PDEVMODEW devmode, DWORD page, DWORD reserved,
                     int orientCase);
BOOL BPlaySpecialSheet(CCVPageEngine* engine, DWORD page, DWORD mediaType, DWORD source);
// The blank back side of a last sheet that has only its front.
BOOL VEmitPaddingSheets(CCVPageEngine* engine, DWORD nextPage, DWORD pageInSide, int side, DWORD pagesPerSide);

}  // namespace cvx::cvprint
