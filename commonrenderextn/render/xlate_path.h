// Paths and strokes for the renderers: the pen record built from the
// engine's line attributes and transform, and the walk of a PATHOBJ into a
// renderer's path slots in 1/16 pixel, pass by pass (polylines as point
// lists, Bezier runs as curves, sub-paths ended and closed explicitly).
// Under a complex clip a stroke is cut by the engine into its visible runs.
// A renderer that does not stroke lines itself gets its strokes as
// rectangles from the line rasteriser.
#pragma once

#include "commonrenderextn/frontend/renderer.h"
#include "commonrenderextn/render/xlate_brush.h"

// Pen codes of PENINFO.
enum : DWORD { PENJOIN_MITER = 2, PENJOIN_ROUND = 4, PENJOIN_BEVEL = 5, PENJOIN_NONE = 6 };
enum : DWORD { PENEND_BUTT = 1, PENEND_SQUARE = 2, PENEND_ROUND = 4 };
enum : DWORD { PENSTYLE_SOLID = 0, PENSTYLE_DASH_FIRST = 4, PENSTYLE_GAP_FIRST = 5 };
inline constexpr DWORD kMaxDashes = 20;

// The pen's brush (options 0) and its line attributes: geometric lines
// through BSetGeometricPen with the transform, cosmetic ones through
// VSetCosmeticPen. FALSE when the brush cannot be realised or the transform
// is refused.
BOOL BSetupStrokeBrush(PENINFO* pPen, CRenderer* pRenderer, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, DWORD dwRop4,
                       CColorContext* pContext, LINEATTRS* pla, XFORMOBJ* pxo);
// Round joins and ends, width in pixels, dash styles in style units.
void VSetCosmeticPen(PENINFO* pPen, const LINEATTRS* pla, DWORD cMaxEntries, LONG* plEntries);
// Joins, ends, width and dashes in world units scaled to pixels by the
// transform's x scale; FALSE for a general (rotating or shearing) transform.
BOOL BSetGeometricPen(PENINFO* pPen, const LINEATTRS* pla, XFORMOBJ* pxo, DWORD cMaxEntries, LONG* plEntries);

// Walks the path into the renderer: a fill (pPen NULL), a stroke (pFill
// NULL) or both, bounded by the enumerator's bounds; pptlOrigin (pixels,
// NULL for none) moves every point. FALSE when a begin slot declines or
// memory runs out.
BOOL BEnumPathToRenderer(CRenderer* pRenderer, CClipEnumerator* pEnum, PATHOBJ* ppo, BRUSHINFO* pFill, PENINFO* pPen,
                         const POINTL* pptlOrigin);
// A stroke under a complex clip: the engine's visible runs of every line.
BOOL BStrokePathToRenderer(CRenderer* pRenderer, CLIPOBJ* pco, SURFOBJ* pso, PATHOBJ* ppo, PENINFO* pPen,
                           LINEATTRS* pla);
// A polyline of points as one stroke, pass by pass.
BOOL BEnumLineSegments(CRenderer* pRenderer, PENINFO* pPen, RECTL* prclBounds, DWORD cPoints, POINTFIX* pptfx);
