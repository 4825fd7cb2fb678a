// Image descriptions of the translation layer: every bitmap that reaches a
// renderer (a blit source or mask, a brush pattern, a glyph, merged strips)
// is first described by an IMAGEDESC: which rectangle of which pixels, read
// through which image source chain, converted to which pixel type through
// which palette and colour context.
//
// A caller always releases a built description with VFreeImageDesc, on
// success and on failure.
#pragma once

#include "commonrenderextn/frontend/renderer.h"

class CPixelConverter;

// A fresh description: empty rectangle, no sources, no palette, pixel type 5.
void VInitImageDesc(IMAGEDESC* pDesc);

// Pixel type of a bitmap format (BMF_1BPP .. BMF_32BPP give 1 .. 6); 0 for
// any other format.
BYTE BPixelTypeOfFormat(ULONG iBitmapFormat);

// Describes the rectangle *prclSrc of a bitmap surface, delivered in pixel
// type bWanted. A 24-bit surface whose colours are already in the device's
// byte order (the translation maps 0xFF to 0xFF; without a translation: the
// surface belongs to a device) is read as red-first. Indexed surfaces take
// their palette from the translation table (converted by the colour
// context), or black and white without a translation. FALSE, with the
// description released, when the surface cannot be read.
BOOL BBuildImageDesc(SURFOBJ* pso, XLATEOBJ* pxlo, const RECTL* prclSrc, CColorContext* pContext, BYTE bWanted,
                     IMAGEDESC* pDesc);

// Palette kinds of BSetImagePalette.
enum : DWORD { IMAGEPAL_BLACK_WHITE = 0, IMAGEPAL_WHITE_BLACK = 1, IMAGEPAL_NEW = 2 };
// Kind 0: the built-in black-white palette; kind 1: white-black; any other
// kind: a new palette of cEntries entries (contents left to the caller).
// Count 0 clears the palette and succeeds.
BOOL BSetImagePalette(IMAGEDESC* pDesc, DWORD cEntries, DWORD dwKind);
// TRUE when the palette is one of the two built-in ones (never written).
BOOL BIsBuiltInPalette(const DWORD* pPalette);

// Chooses and attaches the pixel converter from bSource to bWanted (none
// when they are equal, unless the colours must pass through a loaded colour
// table).
BOOL BAttachPixelConverter(IMAGEDESC* pDesc, BYTE bSource, BYTE bWanted, CColorContext* pContext, XLATEOBJ* pxlo);

// Makes the description deliver exactly cx by cy pixels: an integer
// enlargement in front of the source when dwEnlargeX is above 1 (skipped
// when it cannot be made), then a stretch when the size still differs.
// FALSE for an empty target or when the stretch cannot be made.
BOOL BFitImageDesc(const SIZEL* pTarget, IMAGEDESC* pDesc, DWORD dwEnlargeX, DWORD dwEnlargeY);

// Releases everything the description owns (the pixel type stays).
void VFreeImageDesc(IMAGEDESC* pDesc);

inline CPixelConverter* PConverterOf(const IMAGEDESC* pDesc) {
  return pDesc != nullptr ? static_cast<CPixelConverter*>(pDesc->pConversion) : nullptr;
}
