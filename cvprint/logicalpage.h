// Playback of one EMF page into its cell: the world transform that turns,
// scales or shifts it, the cell record for the render plug-in (escape
// 3883), the watermark or stamp under the page, and the play call itself, or
// the poster path that plays one page as a grid of enlarged tiles, each on
// a sheet of its own. The engine around it starts and ends the sheets.
//
// The DC's world transform is set to the rotation and then right-multiplied
// by the translation (points are turned first, moved second); every routine
// here leaves the DC at the identity transform when it returns.
#pragma once

#include "cvprint/cells.h"

namespace cvx::cvprint {

// Rotation kinds of BSetRotationTransform.
enum : int {
  kRotateQuarter = 1,       // (0, -1, 1, 0)
  kRotateQuarterBack = 2,   // (0, 1, -1, 0); kinds 4 and 5 turn the same way
  kRotateUpsideDown = 3,    // 179.9 degrees
};

// Plays page `page` (handle from GdiGetPageHandle, DEVMODE `devmode`) into
// cell `cellIndex` (1-based) of a sheet of `cells` cells; `orientCase` 1, 3,
// 4 or 5; `cellPage` picks the per-page metrics (0: `page`).
BOOL BPlayLogicalPage(CCVPageContext* context, HANDLE pageHandle, PDEVMODEW devmode, DWORD cells, DWORD page,
                      DWORD cellIndex, int orientCase, DWORD cellPage);
BOOL BSetRotationTransform(CCVPageContext* context, int kind, float dx, float dy);
BOOL BApplyPageScaling(CCVPageContext* context);
BOOL BApplyMarginShift(CCVPageContext* context);
BOOL BApplyRotate90(CCVPageContext* context);
BOOL BCenterOnPhysicalPage(CCVPageContext* context);
// Fills the cell's entry of the cell record and sends it; draws the
// watermark or the stamp when the job asks for one.
BOOL BSendCellInfo(CCVPageContext* context, const DEVMODEW* devmode, DWORD page, DWORD cellIndex, DWORD cells);
BOOL BPlayPosterTiles(CCVPageContext* context, HANDLE pageHandle, const DEVMODEW* devmode, DWORD page);

// A poster's grid: 3, 4 or 5 tiles a side for the grid setting 1, 2 or 3,
// otherwise 2.
int IPosterGridSize(LONG gridSetting);
// The tiles of that grid flagged for printing (flags row by row); each is
// printed on a sheet of its own.
DWORD DWPosterTilesChosen(LONG gridSetting, const LONG* tiles);

}  // namespace cvx::cvprint
