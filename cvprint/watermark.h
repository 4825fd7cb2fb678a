// Text drawn by the processor under a page: the watermark of every job that
// has one (framed by escapes 3884 / 3885 so that the render plug-in knows an
// overlay is being drawn): at the top left corner in PostScript and PCL,
// and for the raster and vector languages, whose printers have none of
// their own, centred on the page's cell at its angle, size and ink; and a
// one-character stamp in a TrueType face for
// PCL5 jobs whose watermark text goes beyond Latin-1.
#pragma once

#include "cvprint/cells.h"

namespace cvx::cvprint {

// Whether page `page` gets the watermark: only the first with "first page
// only", else every page, and of a booklet the first page of each side.
bool BPageGetsWatermark(CCVEmfJob* job, DWORD page);
// The languages whose watermark is drawn centred into the page's cell (the
// others get it at the top left corner).
bool BPdlTakesCellWatermark(LONG pdl);
// The watermark of a raster or vector job, centred on the page's cell
// (device pixels): at the cell's diagonal, level or the angle chosen, the
// size chosen (shrunk with a page that shares its sheet), the ink of its
// darkness and colour, clipped to the cell, at the preview resolution in a
// CV-GL/2 preview pass; FALSE when nothing was drawn.
BOOL BDrawCellWatermark(CCVPageContext* context);
// Draws the watermark when page `page` gets one; FALSE when it gets none or
// drawing failed (then escape 3885 follows).
BOOL BDrawPageOverlay(CCVPageContext* context, const DEVMODEW* devmode, DWORD page);
// The watermark text at (100, 100) device pixels in the job's face, size and
// style, drawn at the identity transform (both scaled to the preview
// resolution in a CV-GL/2 preview pass).
BOOL BDrawWatermark(CCVPageContext* context, const DEVMODEW* devmode);
// A single blank in a TrueType face, turned with the page for 2 and 6 cells.
BOOL VDrawStampText(CCVPageContext* context, DWORD cells);

// The watermark font's height for a print quality (dots per inch).
LONG LWatermarkHeight(SHORT printQuality, LONG variant);

}  // namespace cvx::cvprint
