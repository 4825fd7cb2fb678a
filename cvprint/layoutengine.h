// The layout engine: EMF jobs printed in reverse order, in two passes
// (manual duplex: all sides of one kind first, then the stack turned over
// and fed again), or N-up with a chosen cell order; and, for reverse jobs
// with per-page media, separators or start-side requests, as page groups
// played from the last to the first.
//
// Each variant first works out its order as plain data (the sheets, their
// sides and the page of every cell), then plays it side by side through the
// logical page playback. The order builders take no DC, so their results
// can be checked on their own.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "cvprint/emfjob.h"

namespace cvx::cvprint {

class CCVPageEngine;

inline constexpr DWORD kMaxCellsPerSide = 16;

// One sheet side: the page of each cell (0: the cell stays empty). A side
// whose cells are all empty is a blank side.
struct CVLAYOUTSIDE {
  std::array<DWORD, kMaxCellsPerSide> pages{};
  DWORD cells = 1;
  bool Blank() const {
    for (DWORD i = 0; i < cells; ++i)
      if (pages[i]) return false;
    return true;
  }
  DWORD First() const {  // the first page on the side in page order, 0 when blank
    DWORD best = 0;
    for (DWORD i = 0; i < cells; ++i)
      if (pages[i] && (!best || pages[i] < best)) best = pages[i];
    return best;
  }
};

// One physical sheet: its front and, in duplex, its back.
struct CVLAYOUTSHEET {
  CVLAYOUTSIDE front;
  CVLAYOUTSIDE back;
  bool hasBack = false;
};

// The page offsets (1-based, within the side) that go into the cells of a
// side, cells numbered row by row from the top left: N = 2, 4, 6, 9 or 16
// and order 1 (down, then across), 2 (across from the right) or 3 (down,
// then across from the right). `threeColumns` picks the 2 x 3 grid of six
// cells; `twoReversed` gives 2 1 for two cells. Null for any other N or
// order.
const DWORD* PCellOrderTable(DWORD n, DWORD order, bool threeColumns, bool twoReversed);

// The cell order of a side of the job from its first page's DEVMODE
// (the job's pages per side and cell order); null when there is none.
const DWORD* PSelectCellOrder(CCVPageEngine* engine, const DEVMODEW* dm);

// The first pages of the sheet sides 1, 1 + N, 1 + 2N, ... up to P, in
// printing order (last to first when reversed).
std::vector<DWORD> BuildSheetOrder(DWORD pageCount, DWORD pagesPerSide, bool reverse);

// The sheets of a job of P pages with N pages per side in printing order:
// sides taken in pairs in duplex (the last sheet of an odd number of sides
// has an empty back), the whole order reversed for reverse printing. Cells
// are filled through `table` (null: row by row); pages above P leave their
// cell empty.
std::vector<CVLAYOUTSHEET> BuildLayoutSheets(DWORD pageCount, DWORD pagesPerSide, bool duplex, bool reverse,
                                             const DWORD* table);

// Two-pass printing: the first pages of the sides each pass prints, in the
// order it prints them; P + 1 stands for the blank back of the last sheet.
// `frontCode` and `backCode` are the job's side codes (0 .. 3).
struct CVTWOPASSORDER {
  std::vector<DWORD> firstPass;
  std::vector<DWORD> secondPass;
};
CVTWOPASSORDER BuildTwoPassOrder(DWORD pageCount, DWORD pagesPerSide, bool backsFirst, DWORD frontCode,
                                 DWORD backCode);

// Between the two passes of a job printed on both sides by hand: the pass
// record that starts the second pass goes to the driver before any of its
// sheets, and the driver asks the user to turn the stack over. FALSE when
// the user would rather not print the second sides: the job then ends with
// the first ones. In the preview pass nobody is
// asked; the first sheet sends the record as usual.
BOOL BStartSecondPass(CCVPageEngine* engine);
// The end of the first pass of a job printed in two: with backs to come the
// second pass starts (BStartSecondPass: FALSE when the user stopped the
// job there); without them only the pass marks move on, and the job ends
// with the first sides.
BOOL BEndFirstPass(CCVPageEngine* engine, bool fBacksToCome);

// Page groups of a reverse job with per-page media: one group per printed
// side, blank sides added where a sheet would mix papers or a page would
// start on the wrong side.
enum : DWORD {
  kGroupPage = 0,
  kGroupBlankBeforeSeparator = 1,
  kGroupSeparator = 2,
  kGroupBlankBeforeFront = 3,
  kGroupBlankFront = 4,
  kGroupBlankMediaChange = 5,
};
struct CVPAGEGROUP {
  DWORD dwIndex = 0;  // 1-based position in document order
  DWORD dwKind = kGroupPage;
  DWORD dwPage = 0;   // the page of a page group; for others the page whose DEVMODE sets up the side
  DWORD dwMediaType = 0, dwSource = 0, dwPaperSize = 0;
};
// What the page groups are built from, per page (index page - 1).
struct CVPAGEMEDIA {
  DWORD media = 0, source = 0, paper = 0;
  bool separator = false;
  DWORD separatorMedia = 0, separatorSource = 0;
  DWORD startSide = 0;  // 64 front, 128 back
};
std::vector<CVPAGEGROUP> BuildPageGroups(const std::vector<CVPAGEMEDIA>& pages, bool duplex);

// The engine's entry point; the variant follows the job (see the source).
BOOL BRunLayoutEngine(CCVPageEngine* engine);

// ---- shared with the booklet engine

// Plays one side: the sheet set up from the DEVMODE of `devPage` (none for
// 0) as a sheet of `kind`, then every cell's page in cells of `composed`
// cells per EMF page (1: each cell is an EMF page of its own, which the
// device composes). `labels`, when given, are the page numbers the playback
// is told (a booklet's positions); `baseCase` the orientation case of a
// page with the reference orientation. FALSE at the first failure.
struct CVSIDEPLAY {
  const CVLAYOUTSIDE* side = nullptr;
  const DWORD* labels = nullptr;
  DWORD devPage = 0;
  bool setUp = true;  // false: the sheet is set up already, devPage only gives the reference orientation
  DWORD kind = 0;
  DWORD composed = 1;
  int baseCase = 1;  // 1, 2 or 3; a page turned against the reference gets 4 (from 1) or 5
};
BOOL BPlayLayoutSide(CCVPageEngine* engine, const CVSIDEPLAY& play);
// A side with nothing on it: `count` blank EMF pages, repeated like a side.
BOOL BPlayBlankSide(CCVPageEngine* engine, DWORD count);
// Creates the page context and waits while the job is paused; FALSE when
// it cannot start (cancelled, no memory, no pages).
BOOL BStartLayoutRun(CCVPageEngine* engine);
// Copies in chunks of at most the device's copies, the device set to each
// chunk before `play` runs. With `smartDuplexLastOnly` (collated runs) the
// smart-duplex values hold only for the last chunk: an earlier copy keeps
// its blank back sides so that copies do not run into each other.
BOOL BForEachCopyChunk(CCVPageEngine* engine, DWORD copies, bool smartDuplexLastOnly,
                       const std::function<BOOL(DWORD chunk)>& play);

}  // namespace cvx::cvprint
