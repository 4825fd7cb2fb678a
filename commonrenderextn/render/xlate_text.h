// Text for the renderers: a string of glyphs in an engine font drawn in one
// of three ways, chosen per call from the font and the renderer: glyph
// outlines as paths, glyph bitmaps as small 1-bit images painted with the
// text brush, or glyphs the renderer downloads once and then places by
// handle. The opaque rectangle is filled before the glyphs, the extra
// rectangles (underline, strike-out) after them. Device fonts are not
// drawn here.
#pragma once

#include "commonrenderextn/frontend/renderer.h"

// Most extra rectangles of one call read before the terminating all-zero one.
inline constexpr int kMaxExtraRects = 4;

// The string through the renderer, once per clip rectangle of pEnum. FALSE
// for a device font, a missing string, font or brush, a font without
// metrics, a brush the renderer cannot take, or a glyph that cannot be
// fetched or drawn (what was drawn stays).
BOOL BTextOutToRenderer(CRenderer* pRenderer, DHPDEV dhpdev, CClipEnumerator* pEnum, STROBJ* pstro, FONTOBJ* pfo,
                        RECTL* prclExtra, RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque,
                        POINTL* pptlBrushOrg, DWORD dwRop4, CColorContext* pContext);

// The query the renderer answers for a font: cell of cxMax by cxMax pixels,
// rotation 0, mode 1, magnification 1. FALSE without metrics.
BOOL BFillTextQuery(FONTOBJ* pfo, TEXTQUERY* pQuery);
// The glyph mode of a font on the renderer: outlines for fonts that do not
// return bitmaps or that the engine makes bold, else the renderer's choice.
DWORD DWChooseGlyphMode(CRenderer* pRenderer, FONTOBJ* pfo, TEXTQUERY* pQuery);
