// Brushes of the translation layer: a BRUSHOBJ becomes the renderers'
// BRUSHINFO record; pattern brushes are realised once (DrvRealizeBrush) into
// a REALIZEDPATTERN block that the engine keeps with the brush; the clip
// rectangles of a call are filled with a brush through the renderer's
// rectangle slots, pass by pass.
#pragma once

#include <vector>

#include "commonrenderextn/frontend/renderer.h"
#include "commonrenderextn/render/pagedevice.h"

// Size of the pattern block's header as the block is allocated (the ten
// header fields and a spare word).
inline constexpr ULONGLONG kRealizedPatternHeader = 44;
// Largest realised pattern block.
inline constexpr ULONGLONG kMaxRealizedPatternBytes = 16ull << 20;

// Fills *pInfo from the brush: no brush paints nothing; a pattern brush
// (iSolidColor all ones) takes its realised pattern (realising it when
// needed) and the brush origin; a solid brush its colour through the colour
// context. The mix and context are stored; the fill mode is 0 (even-odd)
// when bit 0 of dwOptions is set, else 1. FALSE when the pattern was
// realised for a renderer that cannot take it (pixel type 0). The renderer
// is not used.
BOOL BRealizeBrushColor(BRUSHINFO* pInfo, CRenderer* pRenderer, BRUSHOBJ* pbo, const POINTL* pptlOrigin,
                        DWORD dwMix, DWORD dwOptions, CColorContext* pContext);

// The body of DrvRealizeBrush: describes the pattern (or the built-in hatch
// bitmap), asks the renderer in which form it takes it, and stores the
// realised block in the brush.
BOOL BRealizeBrushWorker(BRUSHOBJ* pbo, CRenderer* pRenderer, CColorContext* pContext, SURFOBJ* psoPattern,
                         SURFOBJ* psoMask, XLATEOBJ* pxlo, ULONG iHatch);

// The realised block of a pattern (the work of BRealizeBrushWorker before
// the block is stored in the brush): (pattern row bytes + mask row bytes) x
// height + 44 bytes.
BOOL BBuildRealizedPattern(CRenderer* pRenderer, CColorContext* pContext, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                           XLATEOBJ* pxlo, ULONG iHatch, std::vector<BYTE>* pBlock);

// Each 8-bit channel snapped to the nearest of 0, 84, 180, 210 and 255
// (halfway values snap down).
DWORD DWSnapColorToLevels(DWORD dwColor);

// Writes the block's header and rows from the begun pattern (and mask)
// sources.
void VFillRealizedPattern(REALIZEDPATTERN* pPattern, const PATTERNQUERY* pQuery, CImageSource* pSource,
                          DWORD cbRow, CImageSource* pMask, DWORD cbMaskRow);

// Fills every clip rectangle of the enumerator with the brush (or pen)
// record whose first field *pdwPass is: one IBeginFillRects with the first
// batch, VFillRects for the others, BEndFillRects, again while the renderer
// asks for another pass. TRUE when the clip is empty or all passes ran;
// FALSE without renderer or enumerator or when the renderer declines.
BOOL BEnumClipRects(CRenderer* pRenderer, CClipEnumerator* pEnum, DWORD* pdwPass);

// The six built-in hatch bitmaps (16 x 16, two bytes per row, top row
// first, most significant bit leftmost).
const BYTE* PbHatchBits(ULONG iHatch);
