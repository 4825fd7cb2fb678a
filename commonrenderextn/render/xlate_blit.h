// Blits of the translation layer: a bit-block transfer of the engine
// (DrvBitBlt, DrvStretchBlt, DrvStretchBltROP, DrvCopyBits,
// DrvTransparentBlt) becomes an image request for the current renderer.
// The rectangles are worked out, the IMAGEINFO record is filled, the
// renderer says in which form it wants the pixels, the source (and a mask)
// is described and fed to the renderer one clip rectangle at a time, pass by
// pass. A mask the renderer does not take itself is applied by clipping:
// the background ROP where the mask is 0, the foreground ROP where it is 1.
// Runs of adjacent plain copies may instead be merged into one image
// (stripmerger.h).
//
// FALSE from any step means the engine must draw the call.
#pragma once

#include "commonrenderextn/frontend/renderer.h"

// A fresh image request: no pattern, fill mode 1, factors 1 and 1, 1-bit
// mapping 2, pixel type 5, no transparent colour.
void VInitImageInfo(IMAGEINFO* pInfo);

// Works out the source rectangle (from prclSrc, or from pptlSrc with the
// destination's size), the normalised destination with its mirror flags and
// the mask rectangle. A source reaching past the surface is clipped to it
// and the destination moved and narrowed to the part the clipped source
// covers. FALSE when a required argument is missing, the destination is
// empty, the source lies wholly outside its surface or the mask does not
// hold the source's extent.
BOOL BPrepareBlt(IMAGEINFO* pInfo, RECTL* prclSrcOut, RECTL* prclMaskOut, SURFOBJ* psoSrc, SURFOBJ* psoMask,
                 const POINTL* pptlSrc, const RECTL* prclSrc, const RECTL* prclDest, const POINTL* pptlMask);

// Builds the request's brush, source size, 1-bit mapping, masked flag and
// pixel type, and lets the renderer adjust it (IPrepareImage).
BOOL BBeginImageBlt(IMAGEINFO* pInfo, CRenderer* pRenderer, BRUSHOBJ* pbo, const POINTL* pptlBrush, DWORD dwRop4,
                    CColorContext* pContext, const RECTL* prclSrc, XLATEOBJ* pxlo, ULONG iSrcFormat,
                    BOOL fMask);

// Describes the source (and mask) and draws it, merges it into the pending
// strips, or starts a new merger with it.
BOOL BBlitSurface(CRenderer* pRenderer, SURFOBJ* psoSrc, SURFOBJ* psoMask, CClipEnumerator* pEnum, XLATEOBJ* pxlo,
                  IMAGEINFO* pInfo, const RECTL* prclSrc, const RECTL* prclMask);

// Draws a described image (and mask) through the clip enumerator.
BOOL BDrawImage(CRenderer* pRenderer, IMAGEDESC* pSource, IMAGEDESC* pMask, CClipEnumerator* pEnum,
                IMAGEINFO* pInfo);

// The pass loop of one image: IBeginImage, one VDrawImageBand per clip
// rectangle, BEndImage, again while the renderer asks.
void VDrawImagePasses(CRenderer* pRenderer, CClipEnumerator* pEnum, IMAGEINFO* pInfo, IMAGEDESC* pSource,
                      IMAGEDESC* pMask, const CCoordTransform* pSourceTransform,
                      const CCoordTransform* pMaskTransform);
