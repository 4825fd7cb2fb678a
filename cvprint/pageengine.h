// The engine object that every page engine shares, and the DEVMODEs with
// which the printer DC is reset for each sheet: the page's own, changed for
// scaling to another paper, enlarged papers beyond the printer's largest
// width or the DEVMODE's 16-bit lengths, covers and different-paper pages,
// the passes of two-pass duplex, a forced media type or source, and simplex
// letterhead media that must run through the duplexer. Blank sheets (covers,
// blank sides) are emitted here too.
//
// Every reset goes through GdiResetDCEMF followed by GM_ADVANCED (the job's
// BResetDC).
#pragma once

#include "cvprint/cells.h"
#include "cvprint/emfjob.h"
#include "cvprint/logicalpage.h"

namespace cvx::cvprint {

// Sheet kinds of BSetSheetDevmode.
enum : DWORD {
  kSheetFirstPage = 1,
  kSheetOtherPages = 2,
  kSheetLastPage = 3,
};

class CCVPageEngine {
 public:
  CCVPageEngine(CCVEmfJob* job, HANDLE spool, HDC dc, PDEVMODEW sheetDevmode);
  ~CCVPageEngine();
  CCVPageEngine(const CCVPageEngine&) = delete;
  CCVPageEngine& operator=(const CCVPageEngine&) = delete;

  CCVEmfJob* pJob;
  HANDLE hSpool;
  HDC hdc;
  PDEVMODEW pSheetDevmode;        // first page's (or the job's); edited for blank sheets and copies
  DWORD dwResetCount = 0;         // sheets counted for the per-copy reset rule
  DWORD dwLastMarginPage = 0;
  SHORT sLastPaperSize = -1, sLastPaperLength = -1, sLastPaperWidth = -1;
  BOOL bFlip = TRUE;
  DWORD dwLastMediaType = 0, dwLastSource = 0, dwLastOrientation = 0;
  BOOL bFirstPass = FALSE;        // two-pass engines: first pass
  BOOL bSecondPassStart = FALSE;  // the next sheet sends the pass record with pass start 1
  BOOL bPassStartSent = FALSE;    // ... unless it went before the pass (BStartSecondPass)
  BOOL bOrientFlipped = FALSE;
  DWORD dwGroupFirstPage = 0;
  BOOL bGroupFirstSeen = FALSE;
  BOOL bDuplex = FALSE, bCollate = FALSE;
  DWORD dwPageCount = 0;
  BOOL bFlipNext = TRUE, bOrientToggle = TRUE;
  DWORD dwDuplexMode = 0;         // first dmDuplex other than simplex met in a page DEVMODE
  CCVPageContext* pPageContext = nullptr;  // created by the engine, deleted by VDeleteEngineState
  DWORD dwPagesPerSide = 0;
  BOOL bOtherPagesReset = FALSE;  // the other pages' media rule reset the DC once
};

// The DEVMODE of a page and of the page before it; FALSE for page 0, when the
// page's is missing, or when either is shorter than a DEVMODE through
// dmYResolution.
BOOL PGetPageDevmode(HANDLE hSpool, DWORD page, PDEVMODEW* current, PDEVMODEW* previous);
// TRUE when two DEVMODEs would print differently (dmTTOption is not looked at).
BOOL BDevmodesDiffer(const CCVPageEngine* engine, const DEVMODEW* a, const DEVMODEW* b);

// The device makes `copies` copies of what follows.
BOOL BSetDeviceCopies(CCVPageEngine* engine, DWORD copies);
// Applies the DEVMODE of `page` to the sheet that starts with it; `kind` is
// one of kSheet* (covers and different paper). *changed when the DC was
// reset with something new.
BOOL BSetSheetDevmode(CCVPageEngine* engine, DWORD page, BOOL* changed, PDEVMODEW jobDevmode, DWORD kind);
void VSetSheetDevmodeCase1(CCVPageEngine* engine, PDEVMODEW pdm, DWORD kind, BOOL* changed);
void VSetSheetDevmodeCase2(CCVPageEngine* engine, PDEVMODEW pdm, BOOL* changed);
void VSetSheetDevmodeCase3(CCVPageEngine* engine, PDEVMODEW pdm, DWORD kind, BOOL* changed);
// A forced media type, and the source that replaces DMBIN_FORMSOURCE.
BOOL BApplyPageSourceOverride(CCVPageEngine* engine, PDEVMODEW pdm, BOOL* changed);

// Cover sheets before / after the document, `copies` times.
void VEmitFrontCoverSheets(CCVPageEngine* engine, DWORD copies);
void VEmitBackCoverSheets(CCVPageEngine* engine, DWORD copies);
// Blank sheets of the layout engines before `page`.
BOOL BEmitBlankSheets(CCVPageEngine* engine, DWORD page, DWORD page2);
BOOL BSetOwnSheetDevmode(CCVPageEngine* engine, DWORD page);
// Whether the side being printed is turned upside down.
BOOL BIsSideTurned(const CCVPageEngine* engine);
// The orientation case the pages of a side start from: 3 (upside down)
// when the job turns its pages by 180 degrees, else 1.
int IBaseOrientCase(const CCVEmfJob& job);
// Margin adjustment of a page on a custom paper size (DMPAPER_USER).
BOOL BAdjustPageDevmode(CCVPageEngine* engine, PDEVMODEW pdm, DWORD page, BOOL* changed);

// The per-page media path: a page's (or a special sheet's) own media,
// source and orientation.
BOOL BSetPerPageDevmode(CCVPageEngine* engine, DWORD page, DWORD reserved, BOOL* changed, PDEVMODEW jobDevmode,
                        DWORD kind, DWORD mediaType, DWORD source, DWORD orientation);
BOOL BSetPerSheetDevmode(CCVPageEngine* engine, DWORD page, DWORD page2, PDEVMODEW pdm, BOOL* changed,
                         PDEVMODEW jobDevmode, DWORD mediaType, DWORD source, DWORD orientation);

// Deletes the page context (and the GDI object it made).
void VDeleteEngineState(CCVPageEngine* engine);

}  // namespace cvx::cvprint
