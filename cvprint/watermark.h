// Text drawn by the processor under a page: the watermark of every job that
// has one (framed by escapes 3884 / 3885 so that the render plug-in knows an
// overlay is being drawn) and a one-character stamp in a TrueType face for
// PCL5 jobs whose watermark text goes beyond Latin-1.
#pragma once

#include "cvprint/cells.h"

namespace cvx::cvprint {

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
