// Blits of the translation layer (see xlate_blit.h).
#include "commonrenderextn/render/xlate_blit.h"

#include <memory>
#include <new>

#include "commonrenderextn/imaging/imagesource.h"
#include "commonrenderextn/imaging/rectl.h"
#include "commonrenderextn/render/stripmerger.h"
#include "commonrenderextn/render/xlate_brush.h"
#include "commonrenderextn/render/xlate_images.h"

namespace {

// The part [lo, hi) of the destination span [d0, d1) that the clipped
// source span [c0, c1) of the source span [s0, s1) covers (right to left
// when mirrored).
void VCoverSpan(LONG s0, LONG s1, LONG c0, LONG c1, BOOL fMirror, LONG* pd0, LONG* pd1) {
  // The widths are 64-bit so that neither the subtraction nor the scaling below overflows a LONG.
  // The source span must not be empty, as sw is the divisor; BPrepareBlt checks that first.
  const LONGLONG sw = LONGLONG(s1) - s0, dw = LONGLONG(*pd1) - *pd0;
  LONGLONG cutLow = LONGLONG(c0) - s0, cutHigh = LONGLONG(s1) - c1;
  // Mirroring swaps the ends. Cutting 10 off the left of a source 100 wide, with a destination of
  // 0 to 200, leaves 20 to 200 normally and 0 to 180 when mirrored.
  if (fMirror) std::swap(cutLow, cutHigh);
  if (sw != dw) {
    // Adding half of sw rounds to the nearest pixel: (10 * 200 + 50) / 100 = 20.
    cutLow = (cutLow * dw + sw / 2) / sw;
    cutHigh = (cutHigh * dw + sw / 2) / sw;
  }
  *pd0 = LONG(*pd0 + cutLow);
  *pd1 = LONG(*pd1 - cutHigh);
}

// Makes the description deliver the pixel type the request now asks for.
BOOL BMatchConverter(IMAGEDESC* pDesc, const IMAGEINFO* pInfo, XLATEOBJ* pxlo) {
  // The delivered type is the converter's target when one is attached, else the type of the
  // surface itself.
  const CPixelConverter* p = PConverterOf(pDesc);
  const BYTE bNow = p != nullptr ? p->bTargetType : pDesc->bPixelType;
  if (bNow == pInfo->bPixelType) return TRUE;
  return BAttachPixelConverter(pDesc, pDesc->bPixelType, pInfo->bPixelType, pInfo->brush.pColorContext, pxlo);
}

}  // namespace

void VInitImageInfo(IMAGEINFO* pInfo) {
  if (pInfo == nullptr) return;
  *pInfo = IMAGEINFO{};
  pInfo->brush.dwFillMode = 1;
  pInfo->dwEnlargeX = pInfo->dwEnlargeY = 1;
  // 2 means neither plain nor inverted black and white; BBeginImageBlt replaces it with 0 or 1
  // where it can tell.
  pInfo->dwMono = 2;
  pInfo->bPixelType = PIXTYPE_24BPP;
  pInfo->dwTransparent = 0xFF000000;
}

// Clips a blit to its source surface and shrinks the destination to match. On FALSE the outputs
// may be partly filled and must not be used.
BOOL BPrepareBlt(IMAGEINFO* pInfo, RECTL* prclSrcOut, RECTL* prclMaskOut, SURFOBJ* psoSrc, SURFOBJ* psoMask,
                 const POINTL* pptlSrc, const RECTL* prclSrc, const RECTL* prclDest, const POINTL* pptlMask) {
  if (pInfo == nullptr || prclSrcOut == nullptr || psoSrc == nullptr || prclDest == nullptr) return FALSE;
  // A destination with its edges reversed asks for a mirrored image. The flags keep that, and the
  // rectangle is then put in order.
  pInfo->fMirrorX = prclDest->right < prclDest->left;
  pInfo->fMirrorY = prclDest->bottom < prclDest->top;
  RECTL d = *prclDest;
  if (pInfo->fMirrorX) std::swap(d.left, d.right);
  if (pInfo->fMirrorY) std::swap(d.top, d.bottom);
  if (d.right <= d.left || d.bottom <= d.top) return FALSE;
  RECTL s;
  if (prclSrc != nullptr) {
    s = *prclSrc;
    // A reversed source rectangle is only put in order; it does not count as mirroring.
    if (s.right < s.left) std::swap(s.left, s.right);
    if (s.bottom < s.top) std::swap(s.top, s.bottom);
  } else {
    if (pptlSrc == nullptr) return FALSE;
    // With just a source point the copy is one to one, so the source takes the destination's size.
    // The sums are 64-bit so that an end beyond the LONG range is refused rather than wrapped.
    const LONGLONG r = LONGLONG(pptlSrc->x) + RectWidth(d), b = LONGLONG(pptlSrc->y) + RectHeight(d);
    if (r > 0x7FFFFFFF || b > 0x7FFFFFFF) return FALSE;
    s = RECTL{pptlSrc->x, pptlSrc->y, LONG(r), LONG(b)};
  }
  if (s.right <= s.left || s.bottom <= s.top) return FALSE;
  const LONG cx = psoSrc->sizlBitmap.cx, cy = psoSrc->sizlBitmap.cy;
  // A source wholly outside the surface leaves nothing to draw.
  if (s.right <= 0 || s.bottom <= 0 || s.top >= cy || s.left >= cx) return FALSE;
  const RECTL c = {std::max<LONG>(s.left, 0), std::max<LONG>(s.top, 0), std::min(s.right, cx), std::min(s.bottom, cy)};
  // The clipped source lands where its part of the destination lies.
  VCoverSpan(s.left, s.right, c.left, c.right, pInfo->fMirrorX, &d.left, &d.right);
  VCoverSpan(s.top, s.bottom, c.top, c.bottom, pInfo->fMirrorY, &d.top, &d.bottom);
  // Rounding can use up a narrow destination even though some source is left.
  if (d.right <= d.left || d.bottom <= d.top) return FALSE;
  pInfo->rclDest = d;
  *prclSrcOut = c;
  if (psoMask == nullptr) return TRUE;
  if (pptlMask == nullptr || prclMaskOut == nullptr) return FALSE;
  // The mask point belongs to the source's first pixel before clipping.
  const LONGLONG mx = LONGLONG(pptlMask->x) + (c.left - s.left), my = LONGLONG(pptlMask->y) + (c.top - s.top);
  // The mask moves along with the clipped source: a mask point at x = 5 with a source starting at
  // -3 begins at 8. It is never clipped itself, so a mask too small for the source fails the call.
  const LONGLONG mr = mx + RectWidth(c), mb = my + RectHeight(c);
  if (mx < 0 || my < 0 || mr > psoMask->sizlBitmap.cx || mb > psoMask->sizlBitmap.cy) return FALSE;
  *prclMaskOut = RECTL{LONG(mx), LONG(my), LONG(mr), LONG(mb)};
  return TRUE;
}

BOOL BBeginImageBlt(IMAGEINFO* pInfo, CRenderer* pRenderer, BRUSHOBJ* pbo, const POINTL* pptlBrush, DWORD dwRop4,
                    CColorContext* pContext, const RECTL* prclSrc, XLATEOBJ* pxlo, ULONG iSrcFormat,
                    BOOL fMask) {
  if (pInfo == nullptr || pRenderer == nullptr || prclSrc == nullptr) return FALSE;
  // Must come before IPrepareImage, which may decide from the ROP in the brush.
  if (!BRealizeBrushColor(&pInfo->brush, pRenderer, pbo, pptlBrush, dwRop4, 0, pContext)) return FALSE;
  pInfo->dwSourceWidth = DWORD(std::max<LONG>(RectWidth(*prclSrc), 0));
  pInfo->dwSourceHeight = DWORD(std::max<LONG>(RectHeight(*prclSrc), 0));
  pInfo->dwMono = 2;
  if (iSrcFormat == BMF_1BPP) {
    if (pxlo == nullptr) {
      pInfo->dwMono = 0;
    } else {
      // Black for 0 and white for 1 gives 0, the reverse gives 1, and any other pair of colours
      // stays at 2.
      const ULONG c0 = XLATEOBJ_iXlate(pxlo, 0), c1 = XLATEOBJ_iXlate(pxlo, 1);
      if (c0 == 0 && c1 == 0xFFFFFF) pInfo->dwMono = 0;
      else if (c0 == 0xFFFFFF && c1 == 0) pInfo->dwMono = 1;
    }
  }
  // When both ROP3s are the same the mask cannot change the result, so it is dropped.
  pInfo->fMasked = fMask && BRopsDiffer(dwRop4);
  pInfo->bPixelType = BPixelTypeOfFormat(iSrcFormat);
  pInfo->dwRotation = 0;
  pInfo->dwEnlargeX = pInfo->dwEnlargeY = 1;
  // The renderer answers by changing pInfo: it may alter the pixel type, source size, rotation and
  // masking, and may allow strips to be merged.
  pRenderer->IPrepareImage(pInfo);
  return TRUE;
}

BOOL BBlitSurface(CRenderer* pRenderer, SURFOBJ* psoSrc, SURFOBJ* psoMask, CClipEnumerator* pEnum, XLATEOBJ* pxlo,
                  IMAGEINFO* pInfo, const RECTL* prclSrc, const RECTL* prclMask) {
  if (pRenderer == nullptr || psoSrc == nullptr || pEnum == nullptr || pInfo == nullptr) return FALSE;
  if (pInfo->fMasked && psoMask == nullptr) return FALSE;
  IMAGEDESC source, mask;
  VInitImageDesc(&source);
  VInitImageDesc(&mask);
  if (!BBuildImageDesc(psoSrc, pxlo, prclSrc, pInfo->brush.pColorContext, pInfo->bPixelType, &source)) return FALSE;
  BOOL fResult = FALSE;
  // A mask matters only when the two ROP3s differ; otherwise the image takes the path without a
  // mask.
  if (psoMask != nullptr && BRopsDiffer(pInfo->brush.dwRop4) && prclMask != nullptr) {
    VEndDrawContext(pRenderer);
    pRenderer->IPrepareImage(pInfo);
    // Preparing again may have changed the pixel type since the source was described, so its
    // converter is matched first.
    if (BMatchConverter(&source, pInfo, pxlo) &&
        BBuildImageDesc(psoMask, nullptr, prclMask, pInfo->brush.pColorContext, PIXTYPE_1BPP, &mask))
      fResult = BDrawImage(pRenderer, &source, &mask, pEnum, pInfo);
  } else {
    BOOL fMerged = FALSE;
    if (pInfo->fMergeStrips) {
      // Appending to the current merger is tried before the draw context is ended. Only when that
      // is refused is the context closed and a new merger started.
      if (pRenderer->pStrips == nullptr || !pRenderer->pStrips->BAppendStrip(&source, pInfo, pEnum)) {
        VEndDrawContext(pRenderer);
        pRenderer->IPrepareImage(pInfo);
        // The second preparation can withdraw the permission to merge, so the flag is tested
        // again.
        if (pInfo->fMergeStrips && BMatchConverter(&source, pInfo, pxlo)) {
          RECTL page;
          pRenderer->VGetPageRect(&page);
          pRenderer->pStrips = PCreateImageStripMerger(&source, pInfo, pEnum, &page);
          fMerged = pRenderer->pStrips != nullptr;
        }
      } else {
        fMerged = TRUE;
      }
      fResult = fMerged;
    }
    // Reached when merging was not allowed or could not start; the image is then drawn at once.
    if (!fMerged) {
      VEndDrawContext(pRenderer);
      // The description may have been fitted by a refused start: describe anew.
      VFreeImageDesc(&source);
      pRenderer->IPrepareImage(pInfo);
      if (BBuildImageDesc(psoSrc, pxlo, prclSrc, pInfo->brush.pColorContext, pInfo->bPixelType, &source))
        fResult = BDrawImage(pRenderer, &source, nullptr, pEnum, pInfo);
    }
  }
  VFreeImageDesc(&source);
  VFreeImageDesc(&mask);
  return fResult;
}

BOOL BDrawImage(CRenderer* pRenderer, IMAGEDESC* pSource, IMAGEDESC* pMask, CClipEnumerator* pEnum,
                IMAGEINFO* pInfo) {
  if (pRenderer == nullptr || pSource == nullptr || pEnum == nullptr || pInfo == nullptr) return FALSE;
  const SIZEL size = {LONG(pInfo->dwSourceWidth), LONG(pInfo->dwSourceHeight)};
  // Fits the source to the size the renderer settled on in IPrepareImage. The transform below is
  // set up from the fitted rectangle, so this must come first.
  if (!BFitImageDesc(&size, pSource, pInfo->dwEnlargeX, pInfo->dwEnlargeY)) return FALSE;
  if (pSource->pSource == nullptr) return FALSE;
  // The invert flag turns the mirroring round: mirrored and inverted gives no mirroring, while
  // either one alone mirrors.
  const BOOL fMirrorX = (pInfo->fMirrorX != 0) != (pInfo->fInvertMirror != 0);
  const BOOL fMirrorY = (pInfo->fMirrorY != 0) != (pInfo->fInvertMirror != 0);
  ORIENTATION o = {fMirrorX, fMirrorY, LONG(pInfo->dwRotation), PConverterOf(pSource)};
  pSource->pSource->VSetOrientation(&o);
  const BOOL fRotated = pInfo->dwRotation == 90;
  CCoordTransform xfSource;
  xfSource.VSetup(&pSource->rclSource, &pInfo->rclDest);
  if (pMask == nullptr) {
    pEnum->VSetSpanMode(&fRotated);
    VDrawImagePasses(pRenderer, pEnum, pInfo, pSource, nullptr, &xfSource, nullptr);
    return TRUE;
  }
  // The mask is fitted to the same size as the source so that their pixels correspond.
  if (!BFitImageDesc(&size, pMask, 1, 1) || pMask->pSource == nullptr) return FALSE;
  ORIENTATION om = {fMirrorX, fMirrorY, LONG(pInfo->dwRotation), nullptr};
  pMask->pSource->VSetOrientation(&om);
  CCoordTransform xfMask;
  xfMask.VSetup(&pMask->rclSource, &pInfo->rclDest);
  // Here the renderer combines the mask itself; otherwise the mask becomes a clip and the image is
  // drawn twice.
  if (pInfo->fMasked) {
    pEnum->VSetSpanMode(&fRotated);
    VDrawImagePasses(pRenderer, pEnum, pInfo, pSource, pMask, &xfSource, &xfMask);
    return TRUE;
  }
  const POINTL origin = {0, 0};
  std::unique_ptr<CMaskClipEnumerator> pMaskEnum(
      new (std::nothrow) CMaskClipEnumerator(pEnum, pMask->pSource, &om, &xfMask, &origin));
  if (!pMaskEnum) return FALSE;
  // Where the mask is 0: the background ROP3 alone.
  IMAGEINFO background = *pInfo;
  // ROP4 0xAACC splits into background 0xAA and foreground 0xCC, drawn as 0xAAAA and 0xCCCC. With
  // both bytes equal, neither draw depends on the mask again.
  const DWORD bg = (pInfo->brush.dwRop4 >> 8) & 0xFF, fg = pInfo->brush.dwRop4 & 0xFF;
  background.brush.dwRop4 = bg | bg << 8;
  // TRUE makes the enumerator deliver the runs where the mask is 0; the later call with FALSE
  // delivers those where it is 1.
  pMaskEnum->VBuildBitTable(TRUE);
  pMaskEnum->VSetSpanMode(&fRotated);
  VDrawImagePasses(pRenderer, pMaskEnum.get(), &background, pSource, nullptr, &xfSource, nullptr);
  // Where it is 1: the foreground ROP3 alone (a pass with the background
  // ROP3 there would change what the foreground reads).
  IMAGEINFO foreground = *pInfo;
  foreground.brush.dwRop4 = fg | fg << 8;
  pMaskEnum->VBuildBitTable(FALSE);
  pMaskEnum->VSetSpanMode(&fRotated);
  VDrawImagePasses(pRenderer, pMaskEnum.get(), &foreground, pSource, nullptr, &xfSource, nullptr);
  // The draws counted passes in their own copies, so the last count is handed back to the caller.
  pInfo->brush.dwPass = foreground.brush.dwPass;
  return TRUE;
}

void VDrawImagePasses(CRenderer* pRenderer, CClipEnumerator* pEnum, IMAGEINFO* pInfo, IMAGEDESC* pSource,
                      IMAGEDESC* pMask, const CCoordTransform* pSourceTransform,
                      const CCoordTransform* pMaskTransform) {
  if (pRenderer == nullptr || pEnum == nullptr || pInfo == nullptr || pSource == nullptr ||
      pSourceTransform == nullptr)
    return;
  if (pInfo->fMasked && (pMask == nullptr || pMaskTransform == nullptr)) return;
  RECTL page;
  pRenderer->VGetPageRect(&page);
  // Moved to start at 0,0, to agree with the page-relative clip rectangles.
  page = RECTL{0, 0, page.right - page.left, page.bottom - page.top};
  // Counting starts afresh for each call, as the renderer may choose its ROP3 by pass number.
  pInfo->brush.dwPass = 1;
  for (;;) {
    const int flags = pRenderer->IBeginImage(pSource, pInfo->fMasked ? pMask : nullptr, pInfo);
    if (flags == 0) return;
    const BOOL fRows = (flags & kImageWantsSource) != 0;
    const BOOL fMaskRows = (flags & kImageWantsMask) != 0 && pInfo->fMasked;
    // Each pass walks the whole clip again, so the enumerator has to start over.
    pEnum->BReset();
    for (CLIPBATCH* pBatch = pEnum->PNextRect(); pBatch != nullptr; pBatch = pEnum->PNextRect()) {
      IMAGEBAND band = {};
      band.pRows = fRows ? pSource->pSource : nullptr;
      band.pMask = fMaskRows ? pMask->pSource : nullptr;
      for (ULONG i = 0; i < pBatch->c; ++i) {
        const RECTL clip = pBatch->arcl[i];
        RECTL src = clip;
        pSourceTransform->PInverseTransformRect(&src);
        // A clip piece may cover no whole source pixel after the inverse transform, and then there
        // is nothing to send.
        if (src.right <= src.left || src.bottom <= src.top) continue;
        band.dwWidth = DWORD(src.right - src.left);
        band.dwHeight = DWORD(src.bottom - src.top);
        // Positions the source on this piece before the renderer pulls its rows; a piece that
        // cannot start is skipped and the others still draw.
        if (fRows && !pSource->pSource->BBegin(&src)) continue;
        if (fMaskRows) {
          RECTL m = clip;
          pMaskTransform->PInverseTransformRect(&m);
          if (!pMask->pSource->BBegin(&m)) continue;
        }
        RECTL dst = src;
        // Transformed back from whole source pixels, so the band's destination may differ from the
        // clip piece it came from.
        pSourceTransform->PTransformRect(&dst);
        band.rclDest = dst;
        const BOOL fWhole = dst.left == clip.left && dst.top == clip.top && dst.right == clip.right &&
                            dst.bottom == clip.bottom;
        // When the band fills its piece exactly, the page serves as the clip; otherwise the piece
        // itself must cut off the excess.
        band.rclClip = fWhole ? page : clip;
        pRenderer->VDrawImageBand(&band);
      }
    }
    // The renderer decides whether the same image is sent again. CVectorRenderer answers FALSE, so
    // it gets one round per call.
    if (!pRenderer->BEndImage()) return;
    ++pInfo->brush.dwPass;
  }
}
