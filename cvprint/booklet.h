// The booklet engine: four pages on every sheet, two on each side, so that
// the folded stack reads in page order; with blank positions for pages that
// must start on a given side, and in two passes for printers without a
// duplex unit.
#pragma once

#include <array>
#include <utility>
#include <vector>

#include "cvprint/specialpages.h"
#include "platform/windows.h"

namespace cvx::cvprint {

class CCVPageEngine;

// The booklet positions of sheet `sheet` (0-based) of a booklet of `total`
// positions (a multiple of 4): {front left, front right, back left, back
// right}. `binding` 1 left edge, 2 right edge; `duplexKind` 1 long edge, 2
// short edge. All 0 for another binding.
std::array<DWORD, 4> BookletSheetPositions(DWORD total, DWORD sheet, DWORD binding, DWORD duplexKind, bool reverse);

// The booklet positions of a job of `pageCount` pages: true marks a blank
// position, inserted before a page that must start on the other side, or
// padding up to a multiple of 4 positions (the size of the result).
std::vector<bool> BookletBlankPositions(DWORD pageCount, const std::vector<CVSTARTREQUEST>& starts);

// Two-pass booklets: the sides (left, right position) of each pass in the
// order they are printed.
struct CVBOOKLETPASSES {
  std::vector<std::pair<DWORD, DWORD>> firstPass;
  std::vector<std::pair<DWORD, DWORD>> secondPass;
};
CVBOOKLETPASSES BuildBookletTwoPassOrder(DWORD total, DWORD binding, bool backsFirst, DWORD frontCode,
                                         DWORD backCode);

BOOL BRunBookletEngine(CCVPageEngine* engine);

}  // namespace cvx::cvprint
