#include "commonrenderextn/render/bitmaprenderer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "commonrenderextn/imaging/colorcontext.h"
#include "commonrenderextn/imaging/imagesource.h"
#include "commonrenderextn/render/xlate_blit.h"
#include "commonrenderextn/render/xlate_images.h"

namespace {

int BitsOfType(BYTE t) {
  switch (t) {
    case PIXTYPE_1BPP:
    case PIXTYPE_PLANES3:
    case PIXTYPE_PLANES4: return 1;
    case PIXTYPE_4BPP: return 4;
    case PIXTYPE_8BPP:
    case PIXTYPE_GREY8: return 8;
    case PIXTYPE_16BPP: return 16;
    case PIXTYPE_24BPP:
    case PIXTYPE_RGB24: return 24;
    case PIXTYPE_32BPP: return 32;
    default: return 1;
  }
}

int PlanesOfType(BYTE t) {
  switch (t) {
    case PIXTYPE_1BPP:
    case PIXTYPE_4BPP:
    case PIXTYPE_8BPP:
    case PIXTYPE_GREY8:
    case PIXTYPE_16BPP:
    case PIXTYPE_24BPP:
    case PIXTYPE_RGB24:
    case PIXTYPE_32BPP: return 1;
    case PIXTYPE_PLANES4: return 4;
    default: return 3;
  }
}

int BitsOfBitmapFormat(ULONG f) {
  switch (f) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    default: return 0;
  }
}

}  // namespace

CBitmapBandRenderer::CBitmapBandRenderer(CRenderSettings*, BYTE bPixelType)
    : m_bType(bPixelType), m_cPlanes(BYTE(PlanesOfType(bPixelType))), m_cBits(BYTE(BitsOfType(bPixelType))) {}

CBitmapBandRenderer::~CBitmapBandRenderer() = default;

void CBitmapBandRenderer::VSetPageRect(const RECTL* prcl) {
  if (prcl == nullptr) return;
  m_ptOrigin = POINTL{prcl->left, prcl->top};
  const LONGLONG w = std::max<LONGLONG>(LONGLONG(prcl->right) - prcl->left, 0);
  const LONGLONG h = std::max<LONGLONG>(LONGLONG(prcl->bottom) - prcl->top, 0);
  bool fFailed = false;
  if (w > m_cxAlloc || h > m_cyAlloc || m_pbOwn == nullptr) {
    const LONGLONG cx = std::max<LONGLONG>(w, m_cxAlloc), cy = std::max<LONGLONG>(h, m_cyAlloc);
    const ULONGLONG stride = (ULONGLONG(cx) * m_cBits / 32 * 4 + 4) * m_cPlanes;
    const ULONGLONG needed = stride * ULONGLONG(cy);
    if (stride > 0x7FFFFFFF || needed > kMaxBufferBytes) {
      fFailed = true;
    } else {
      if (m_cbOwn < needed || m_pbOwn == nullptr) {
        // Left untouched here: a band that is drawn in the core's surface
        // never reads it, and its pages are not faulted in for nothing.
        m_pbOwn.reset(new (std::nothrow) BYTE[needed ? needed : 1]);
        m_cbOwn = m_pbOwn ? needed : 0;
        m_cbWhite = 0;
      }
      fFailed = m_pbOwn == nullptr;
      if (!fFailed) {
        m_cxAlloc = LONG(cx);
        m_cyAlloc = LONG(cy);
        m_lStride = LONG(stride);
      }
    }
  }
  if (fFailed) {
    m_pbOwn.reset();
    m_cbOwn = 0;
    m_cbWhite = 0;
    m_pbBits = nullptr;
    m_cbBits = 0;
    m_cxAlloc = m_cyAlloc = 0;
    m_lStride = 0;
    m_rclArea = RECTL{0, 0, 0, 0};
    const RECTL empty = {prcl->left, prcl->top, prcl->left, prcl->top};
    CRenderer::VSetPageRect(&empty);
    return;
  }
  // The band reads from the renderer's own buffer until a surface is taken;
  // its rows are made white when a band first reads them (BRenderBand).
  m_lStride = LONG((ULONGLONG(m_cxAlloc) * m_cBits / 32 * 4 + 4) * m_cPlanes);
  m_pbBits = m_pbOwn.get();
  m_cbBits = m_cbOwn;
  m_cxSurface = m_cxAlloc;
  m_cySurface = m_cyAlloc;
  CRenderer::VSetPageRect(prcl);
  m_rclArea = RECTL{0, 0, LONG(w), LONG(h)};
}

void CBitmapBandRenderer::VTakeBandSurface(SURFOBJ* pso) {
  if (pso == nullptr || pso->pvBits == nullptr) return;
  m_pbBits = static_cast<BYTE*>(pso->pvBits);
  m_cbBits = pso->cjBits;
  m_lStride = pso->lDelta;
  m_cxSurface = pso->sizlBitmap.cx;
  m_cySurface = pso->sizlBitmap.cy;
  // A surface of another depth cannot be read as this renderer's pixels.
  if (m_cPlanes != 1 || BitsOfBitmapFormat(pso->iBitmapFormat) != m_cBits) {
    m_pbBits = nullptr;
    m_cbBits = 0;
  }
}

BOOL CBitmapBandRenderer::BRenderBand(CRenderer* pTarget, CColorContext* pContext) {
  if (m_rclArea.right <= m_rclArea.left || m_rclArea.bottom <= m_rclArea.top) return TRUE;
  if (pTarget == nullptr || m_pbBits == nullptr) return FALSE;
  // Read no more than the pixels hold.
  const LONG cx = std::min(m_rclArea.right, m_cxSurface), cy = std::min(m_rclArea.bottom, m_cySurface);
  if (cx <= 0 || cy <= 0) return FALSE;
  const ULONGLONG absStride = ULONGLONG(m_lStride < 0 ? -LONGLONG(m_lStride) : m_lStride);
  if (absStride * ULONGLONG(cy) > m_cbBits ||
      absStride * 8 < ULONGLONG(cx) * m_cBits * m_cPlanes)
    return FALSE;
  if (m_pbBits == m_pbOwn.get()) {
    // Nothing writes into the own buffer, so rows once made white stay so:
    // only rows no band has read yet are cleared. With four planes white is
    // all zeros.
    const ULONGLONG cbRead = absStride * ULONGLONG(cy);
    if (cbRead > m_cbWhite) {
      std::memset(m_pbOwn.get() + m_cbWhite, m_cPlanes == 4 ? 0x00 : 0xFF, size_t(cbRead - m_cbWhite));
      m_cbWhite = cbRead;
    }
  }

  // The band as an image description over the pixels (used in place).
  IMAGEDESC desc;
  VInitImageDesc(&desc);
  desc.pSource = new (std::nothrow) CBitmapImageSource;
  if (desc.pSource == nullptr) return FALSE;
  static_cast<CBitmapImageSource*>(desc.pSource)->VSetBitmap(cx, cy, m_cBits, m_cPlanes, m_lStride, m_pbBits);
  desc.rclSource = RECTL{LONG(m_rclArea.left & ~LONG(15)), m_rclArea.top, cx, cy};
  desc.bPixelType = m_bType;

  // One plain copy of the band at its place on the page.
  CColorContext localContext;
  IMAGEINFO info;
  VInitImageInfo(&info);
  info.brush.dwPass = 1;
  info.brush.dwRop4 = 0xCCCC;
  info.brush.dwFillMode = 1;
  info.brush.pColorContext = pContext != nullptr ? pContext : &localContext;
  info.rclDest = RECTL{m_ptOrigin.x + desc.rclSource.left, m_ptOrigin.y + desc.rclSource.top, m_ptOrigin.x + cx,
                       m_ptOrigin.y + cy};
  info.dwSourceWidth = DWORD(cx - desc.rclSource.left);
  info.dwSourceHeight = DWORD(cy - desc.rclSource.top);
  info.bPixelType = m_bType;
  BOOL fOk = TRUE;
  if (m_cBits == 1 && m_cPlanes == 1) {
    fOk = BSetImagePalette(&desc, 2, IMAGEPAL_BLACK_WHITE);
    info.dwMono = 0;
  }
  if (fOk) {
    pTarget->IPrepareImage(&info);
    fOk = CPixelFormat::IBitsPerPixel(info.bPixelType) != 0 &&
          BAttachPixelConverter(&desc, m_bType, info.bPixelType, info.brush.pColorContext, nullptr);
  }
  if (fOk) {
    // Drawn the way every image is, clipped to the band.
    CClipEnumerator clip(&info.rclDest, nullptr);
    fOk = BDrawImage(pTarget, &desc, nullptr, &clip, &info);
  }
  VFreeImageDesc(&desc);
  return fOk;
}
