// Brushes of the translation layer (see xlate_brush.h).
#include "commonrenderextn/render/xlate_brush.h"

#include <array>
#include <atomic>
#include <cstring>
#include <vector>

#include "commonrenderextn/imaging/colorcontext.h"
#include "commonrenderextn/imaging/imagesource.h"
#include "commonrenderextn/render/xlate_images.h"

namespace {

// Turns GDI brushes into the record that renderers fill with, and patterns or hatches into one
// block of header, pattern rows and mask rows. The block is built in ordinary memory from image
// descriptions that convert, scale and rotate the pixels, then copied into memory the engine ties
// to the brush. A later fill takes it from pvRbrush and runs the record over the clip rectangles
// pass by pass. The counter here is the state shared between calls: being atomic, it gives blocks
// built at the same time different ids, starting at 1.
std::atomic<DWORD> g_dwPatternId{0};

using HatchBits = std::array<BYTE, 32>;

// The column wraps within the 16-pixel tile, negative ones too, so that diagonals join up from
// tile to tile: 16 lands on 0 and -1 on 15. Column 10 sets bit 0x20 of the row's second byte.
constexpr void SetBit(HatchBits& h, int row, int col) {
  col = (col % 16 + 16) % 16;
  h[size_t(row * 2 + col / 8)] |= BYTE(0x80 >> (col % 8));
}

// Lines are two pixels thick: horizontal (0), vertical (1), falling (2) and rising (3) diagonals,
// upright cross (4) and diagonal cross (5). The tables are worked out at compile time.
constexpr std::array<HatchBits, 6> MakeHatches() {
  std::array<HatchBits, 6> a{};
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 16; ++c) {
      if (r == 14 || r == 15) SetBit(a[0], r, c);
      if (r == 7 || r == 8) SetBit(a[4], r, c);
    }
    SetBit(a[1], r, 14), SetBit(a[1], r, 15);
    SetBit(a[4], r, 14), SetBit(a[4], r, 15);
    SetBit(a[2], r, r), SetBit(a[2], r, r + 1);
    SetBit(a[3], r, 14 - r), SetBit(a[3], r, 15 - r);
    SetBit(a[5], r, r), SetBit(a[5], r, r + 1);
    SetBit(a[5], r, 14 - r), SetBit(a[5], r, 15 - r);
  }
  return a;
}

constexpr std::array<HatchBits, 6> kHatches = MakeHatches();

BYTE SnapChannel(DWORD v) {
  if (v <= 42) return 0;
  if (v <= 132) return 84;
  if (v <= 195) return 180;
  if (v <= 232) return 210;
  return 255;
}

}  // namespace

const BYTE* PbHatchBits(ULONG iHatch) { return iHatch < 6 ? kHatches[iHatch].data() : nullptr; }

// The top byte passes through unchanged. 0x00C02B10 becomes 0x00B45400: 16 snaps to 0, 43 to 84
// and 192 to 180.
DWORD DWSnapColorToLevels(DWORD c) {
  return DWORD(SnapChannel(c & 0xFF)) | DWORD(SnapChannel((c >> 8) & 0xFF)) << 8 |
         DWORD(SnapChannel((c >> 16) & 0xFF)) << 16 | (c & 0xFF000000);
}

BOOL BRealizeBrushColor(BRUSHINFO* pInfo, CRenderer*, BRUSHOBJ* pbo, const POINTL* pptlOrigin, DWORD dwMix,
                        DWORD dwOptions, CColorContext* pContext) {
  if (pInfo == nullptr) return FALSE;
  pInfo->dwColor = 0;
  pInfo->pPattern = nullptr;
  pInfo->xOrigin = pInfo->yOrigin = 0;
  if (pbo != nullptr) {
    if (pbo->iSolidColor == BRUSH_NOT_SOLID) {
      // Without a stored block the engine is asked for one, which makes it call DrvRealizeBrush.
      void* p = pbo->pvRbrush != nullptr ? pbo->pvRbrush : BRUSHOBJ_pvGetRbrush(pbo);
      if (p != nullptr && static_cast<REALIZEDPATTERN*>(p)->dwPixelType == 0) return FALSE;
      pInfo->pPattern = p;
      if (pptlOrigin != nullptr) {
        pInfo->xOrigin = pptlOrigin->x;
        pInfo->yOrigin = pptlOrigin->y;
      }
    } else {
      // A copy is converted, so the brush keeps its own colour for the next call.
      DWORD c = pbo->iSolidColor;
      if (pContext != nullptr) pContext->DWConvertColor(&c);
      pInfo->dwColor = c;
    }
  }
  pInfo->dwRop4 = dwMix;
  pInfo->pColorContext = pContext;
  pInfo->dwFillMode = (dwOptions & 1) ? 0 : 1;
  return TRUE;
}

// Both sources must have been begun, since the delivered size sets the header and the mask offset.
// The memory at p must hold the header and h rows of pattern and mask together.
void VFillRealizedPattern(REALIZEDPATTERN* p, const PATTERNQUERY* pQuery, CImageSource* pSource, DWORD cbRow,
                          CImageSource* pMask, DWORD cbMaskRow) {
  if (p == nullptr || pQuery == nullptr || pSource == nullptr) return;
  const LONG w = pSource->IDeliveredWidth(), h = pSource->IDeliveredHeight();
  p->cx = DWORD(w);
  p->cy = DWORD(h);
  p->dwId = ++g_dwPatternId;
  p->fMask = 0;
  p->dwPixelType = pQuery->dwPixelType;
  p->dwRotation = pQuery->dwRotation;
  const DWORD bits = pSource->dwBitsPerPixel;
  p->dwPaletteCode = bits == 1 ? 2 : (bits == 4 || bits == 8) ? 256 : 0xFFFF;
  p->cbStride = cbRow;
  // Counted from the first pattern row, not from the start of the block.
  p->cbMaskOffset = cbRow * DWORD(h);
  p->cbMaskStride = cbMaskRow;
  BYTE* pbRows = reinterpret_cast<BYTE*>(p + 1);
  VCopyImageRows(pSource, pbRows, cbRow, 0, LONG(cbRow));
  // A mask of another size than the pattern is left out: fMask stays 0, though its stride and
  // offset are still recorded.
  if (pMask != nullptr && cbMaskRow != 0 && pMask->IDeliveredWidth() == w && pMask->IDeliveredHeight() == h) {
    VCopyImageRows(pMask, pbRows + p->cbMaskOffset, cbMaskRow, 0, LONG(cbMaskRow));
    p->fMask = 1;
  }
}

BOOL BRealizeBrushWorker(BRUSHOBJ* pbo, CRenderer* pRenderer, CColorContext* pContext, SURFOBJ* psoPattern,
                         SURFOBJ* psoMask, XLATEOBJ* pxlo, ULONG iHatch) {
  if (pbo == nullptr) return FALSE;
  // The size is known only once the pattern has been described and begun, so the block is built
  // here first and engine memory is requested for the finished size.
  std::vector<BYTE> block;
  if (!BBuildRealizedPattern(pRenderer, pContext, psoPattern, psoMask, pxlo, iHatch, &block)) return FALSE;
  void* pv = BRUSHOBJ_pvAllocRbrush(pbo, ULONG(block.size()));
  if (pv == nullptr) return FALSE;
  std::memcpy(pv, block.data(), block.size());
  pbo->pvRbrush = pv;
  return TRUE;
}

BOOL BBuildRealizedPattern(CRenderer* pRenderer, CColorContext* pContext, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                           XLATEOBJ* pxlo, ULONG iHatch, std::vector<BYTE>* pBlock) {
  if (pRenderer == nullptr || psoPattern == nullptr || pBlock == nullptr) return FALSE;
  if (psoMask != nullptr && psoMask->iBitmapFormat != BMF_1BPP) return FALSE;
  SURFOBJ hatch = {};
  // The hatch bitmap serves as pattern and as mask, so the mask is 1 exactly where a line runs.
  // The local SURFOBJ only has to last until the rows are copied below.
  if (iHatch < 6 && psoPattern->iBitmapFormat == BMF_1BPP) {
    hatch.sizlBitmap = SIZEL{16, 16};
    hatch.cjBits = 32;
    hatch.pvBits = hatch.pvScan0 = const_cast<BYTE*>(PbHatchBits(iHatch));
    hatch.lDelta = 2;
    hatch.iBitmapFormat = BMF_1BPP;
    hatch.iType = STYPE_BITMAP;
    hatch.fjBitmap = BMF_TOPDOWN;
    psoPattern = &hatch;
    psoMask = &hatch;
  }
  SIZEL target = psoPattern->sizlBitmap;
  // An 8 x 8 pattern is offered to the renderer at 16 x 16 and stretched to the size it settles
  // on.
  if (target.cx == 8 && target.cy == 8) target = SIZEL{16, 16};
  if (target.cx <= 0 || target.cy <= 0) return FALSE;

  // The query goes both ways: the renderer may change the size, and its pixel type and rotation
  // are read back from it.
  PATTERNQUERY query = {DWORD(target.cx), DWORD(target.cy), 0, 0};
  const DWORD dwType = pRenderer->IQueryPatternFormat(&query);
  if (query.dwWidth == 0 || query.dwHeight == 0 || query.dwWidth > 0x7FFFFFFF || query.dwHeight > 0x7FFFFFFF)
    return FALSE;
  target = SIZEL{LONG(query.dwWidth), LONG(query.dwHeight)};
  if (query.dwPixelType == 0) {
    // The renderer cannot take the pattern: fills with the brush are
    // declined (BRealizeBrushColor), so no pixel ever is read. The block
    // is the header alone.
    pBlock->assign(size_t(kRealizedPatternHeader), 0);
    auto* p = reinterpret_cast<REALIZEDPATTERN*>(pBlock->data());
    p->cx = query.dwWidth;
    p->cy = query.dwHeight;
    p->dwId = ++g_dwPatternId;
    p->dwRotation = query.dwRotation;
    const ULONG f = psoPattern->iBitmapFormat;
    p->dwPaletteCode = f == BMF_1BPP ? 2 : (f == BMF_4BPP || f == BMF_8BPP) ? 256 : 0xFFFF;
    return TRUE;
  }
  const BYTE bConvert = dwType != 0 ? BYTE(dwType) : BYTE(PIXTYPE_32BPP);

  IMAGEDESC pattern, mask;
  VInitImageDesc(&pattern);
  VInitImageDesc(&mask);
  const RECTL rclPattern = {0, 0, psoPattern->sizlBitmap.cx, psoPattern->sizlBitmap.cy};
  BOOL fOk = BBuildImageDesc(psoPattern, pxlo, &rclPattern, pContext, bConvert, &pattern) &&
             BFitImageDesc(&target, &pattern, 1, 1);
  // Only a table owned by the description may be changed; the built-in ones are shared constants.
  // If both colours snap to the same level they are kept as they are, or the pattern would vanish:
  // 0x000000 and 0x2A2A2A would both become 0.
  if (fOk && iHatch > 6 && pattern.cPalette == 2 && !BIsBuiltInPalette(pattern.pPalette)) {
    const DWORD a = DWSnapColorToLevels(pattern.pPalette[0]), b = DWSnapColorToLevels(pattern.pPalette[1]);
    if (a != b) {
      pattern.pPalette[0] = a;
      pattern.pPalette[1] = b;
    }
  }
  if (fOk && psoMask != nullptr) {
    const RECTL rclMask = {0, 0, psoMask->sizlBitmap.cx, psoMask->sizlBitmap.cy};
    fOk = BBuildImageDesc(psoMask, nullptr, &rclMask, pContext, PIXTYPE_1BPP, &mask) &&
          BFitImageDesc(&target, &mask, 1, 1);
  }
  BOOL fDone = FALSE;
  if (fOk) {
    // The orientation must be set before BBegin, which derives the row count from it. The mask
    // turns the same way but keeps its bits unconverted.
    ORIENTATION o = {FALSE, FALSE, LONG(query.dwRotation), PConverterOf(&pattern)};
    pattern.pSource->VSetOrientation(&o);
    fOk = pattern.pSource->BBegin(&pattern.rclSource);
    if (fOk && mask.pSource != nullptr) {
      o.pConverter = nullptr;
      mask.pSource->VSetOrientation(&o);
      fOk = mask.pSource->BBegin(&mask.rclSource);
    }
  }
  if (fOk) {
    const ULONGLONG cbRow = ULONGLONG(IImageSourceRowBytes(pattern.pSource, PConverterOf(&pattern)));
    const ULONGLONG cbMaskRow = mask.pSource != nullptr ? ULONGLONG(IImageSourceRowBytes(mask.pSource, nullptr)) : 0;
    const ULONGLONG cy = ULONGLONG(pattern.pSource->IDeliveredHeight());
    // Worked out in 64 bits and checked before any narrowing to DWORD. Rows of 64 and 4 bytes at
    // height 16 give 68 * 16 + 44 = 1132 bytes.
    const ULONGLONG cb = (cbRow + cbMaskRow) * cy + kRealizedPatternHeader;
    if (cbRow != 0 && cy != 0 && cbRow <= 0xFFFFFF && cbMaskRow <= 0xFFFFFF && cy <= 0xFFFFFF &&
        cb <= kMaxRealizedPatternBytes) {
      // Whole 32-bit words, so that the header can be read in place.
      pBlock->assign(size_t((cb + 3) & ~3ull), 0);
      VFillRealizedPattern(reinterpret_cast<REALIZEDPATTERN*>(pBlock->data()), &query, pattern.pSource,
                           DWORD(cbRow), mask.pSource, DWORD(cbMaskRow));
      // Drops the padding again, so that the engine is asked for the exact size.
      pBlock->resize(size_t(cb));
      fDone = TRUE;
    }
  }
  // Reached on success and failure alike; the returns above come before the descriptions own
  // anything.
  VFreeImageDesc(&pattern);
  VFreeImageDesc(&mask);
  return fDone;
}

BOOL BEnumClipRects(CRenderer* pRenderer, CClipEnumerator* pEnum, DWORD* pdwPass) {
  if (pRenderer == nullptr || pEnum == nullptr || pdwPass == nullptr) return FALSE;
  // The cast relies on the pass number being the first field of the record, so pdwPass must point
  // into a whole BRUSHINFO.
  BRUSHINFO* pBrush = reinterpret_cast<BRUSHINFO*>(pdwPass);
  *pdwPass = 0;
  for (;;) {
    pEnum->BReset();
    CLIPBATCH* pBatch = pEnum->PNextRect();
    if (pBatch == nullptr) return TRUE;
    // Counted before the renderer is called, so it sees 1 in the first pass; an empty clip leaves
    // 0 and calls no renderer slot.
    ++*pdwPass;
    if (pRenderer->IBeginFillRects(pBrush, pBatch->c, pBatch->arcl) != kRenderTaken) return FALSE;
    for (pBatch = pEnum->PNextRect(); pBatch != nullptr; pBatch = pEnum->PNextRect())
      pRenderer->VFillRects(pBatch->c, pBatch->arcl);
    if (!pRenderer->BEndFillRects()) return TRUE;
  }
}
