// Preview page capture: the page surface of object mode, the band writer of
// bitmap mode, the page files and their names.
#include "commonrenderextn/frontend/preview.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "common/cvcommon.h"
#include "common/formstore.h"
#include "commonrenderextn/frontend/oempdev.h"
#include "platform/windows.h"

namespace {

// This limit applies when the caller gives no positive chunk size. A band 5000 pixels wide is then
// scaled 819 rows at a time (4096000 / 5000).
constexpr LONG kDefaultBandingPixels = 4096000;
// A megapixel here is 2 to the 20th pixels, so a limit of 100 allows 104857600 pixels.
constexpr long long kMegapixel = 1048576;

// Bytes of one row of a DIB: whole DWORDs.
long long LLStride(long long width, int bits) { return ((width * bits + 31) / 32) * 4; }

// Writing byte by byte fixes the little-endian file layout whatever the packing of the structures;
// 0x4D42 comes out as 42 4D, the letters BM.
void PutWord(BYTE* p, WORD v) {
  p[0] = (BYTE)v;
  p[1] = (BYTE)(v >> 8);
}
void PutDword(BYTE* p, DWORD v) {
  for (int i = 0; i < 4; ++i) p[i] = (BYTE)(v >> (8 * i));
}

// The file header and information header, little-endian, into 54 bytes.
void VPutHeaders(BYTE* p, DWORD bfSize, DWORD bfOffBits, const BITMAPINFOHEADER& h) {
  // Clearing first also sets the reserved bytes 6 to 9 of the file header, which no call below
  // writes.
  memset(p, 0, kBmpFileHeaderSize + kBmpInfoHeaderSize);
  PutWord(p + 0, 0x4D42);
  PutDword(p + 2, bfSize);
  PutDword(p + 10, bfOffBits);
  BYTE* q = p + kBmpFileHeaderSize;
  PutDword(q + 0, h.biSize);
  PutDword(q + 4, (DWORD)h.biWidth);
  PutDword(q + 8, (DWORD)h.biHeight);
  PutWord(q + 12, h.biPlanes);
  PutWord(q + 14, h.biBitCount);
  PutDword(q + 16, h.biCompression);
  PutDword(q + 20, h.biSizeImage);
  PutDword(q + 24, (DWORD)h.biXPelsPerMeter);
  PutDword(q + 28, (DWORD)h.biYPelsPerMeter);
  PutDword(q + 32, h.biClrUsed);
  PutDword(q + 36, h.biClrImportant);
}

// WriteFile takes a DWORD count, so larger buffers go out in pieces of at most 1 GiB. A short
// write counts as a failure, and zero bytes succeed without a call.
BOOL BWriteAll(HANDLE h, const void* pv, size_t cb) {
  const BYTE* p = static_cast<const BYTE*>(pv);
  while (cb > 0) {
    DWORD part = (DWORD)std::min<size_t>(cb, 1u << 30), done = 0;
    if (!WriteFile(h, p, part, &done, nullptr) || done != part) return FALSE;
    p += part;
    cb -= part;
  }
  return TRUE;
}

// A failed write leaves no partial page behind.
BOOL BFailWrite(HANDLE h, const std::u16string& path) {
  // The error code is read before the cleanup, because closing and deleting may replace it. The
  // handle must be closed before the delete: the page files are opened without sharing, so an open
  // one could not be removed.
  DWORD e = GetLastError();
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  DeleteFileW(path.c_str());
  SetLastError(e != 0 ? e : ERROR_WRITE_FAULT);
  return FALSE;
}

// The surface's dhpdev is taken to be the PDEVOBJ itself; a null surface gives null, which the
// callers check.
PDEVOBJ PdevobjOf(SURFOBJ* pso) { return pso != nullptr ? reinterpret_cast<PDEVOBJ>(pso->dhpdev) : nullptr; }

using cvx::base::Fail;

}  // namespace

// ---------------------------------------------------------------- names
BOOL BFormatPreviewFileName(DWORD dwJobId, DWORD dwPage, LPWSTR pszOut, DWORD cch) {
  if (pszOut == nullptr || cch == 0) return FALSE;
  char sz[64];
  // The widths are minimums: job 7, page 2 gives "[j0007]-[p02].bmp", 17 characters, and larger
  // numbers only lengthen the name. Even two ten-digit numbers need 31 characters, within the
  // limit of 50.
  int n = snprintf(sz, sizeof sz, "[j%04u]-[p%02u].bmp", (unsigned)dwJobId, (unsigned)dwPage);
  if (n < 0 || (DWORD)n >= cch || n >= 50) {
    pszOut[0] = 0;
    return FALSE;
  }
  // The loop runs up to and including n so that the terminating zero is copied too. Plain widening
  // is enough because the name is pure ASCII.
  for (int i = 0; i <= n; ++i) pszOut[i] = (WCHAR)sz[i];
  return TRUE;
}

// The same job and page must give the same path each time, since BWriteBand builds it anew for
// every band to find the file it began. On failure *pPath stays as it was, which lets that method
// tell an unbuilt path by its being empty.
BOOL BGetPreviewFilePath(DWORD dwJobId, DWORD dwPage, std::u16string* pPath) {
  WCHAR szName[50];
  WCHAR szDir[MAX_PATH];
  if (pPath == nullptr || !BFormatPreviewFileName(dwJobId, dwPage, szName, 50)) return FALSE;
  DWORD n = GetTempPathW(MAX_PATH, szDir);
  // A result of MAX_PATH or more is the size needed, not a length written, so szDir would hold no
  // usable path.
  if (n == 0 || n >= MAX_PATH) return FALSE;
  *pPath = std::u16string(szDir, n) + szName;
  return TRUE;
}

// ---------------------------------------------------------------- pixels
void VFillBitmapInfoHeader(const SURFOBJ* pso, BITMAPINFOHEADER* pbih) {
  if (pbih == nullptr) return;
  *pbih = BITMAPINFOHEADER{};
  pbih->biSize = kBmpInfoHeaderSize;
  pbih->biPlanes = 1;
  // Without a surface the header keeps just its size and plane count; the width, height and bit
  // count stay zero.
  if (pso == nullptr) return;
  pbih->biWidth = pso->sizlBitmap.cx;
  pbih->biHeight = pso->sizlBitmap.cy;
  switch (pso->iBitmapFormat) {
    case BMF_1BPP: pbih->biBitCount = 1; break;
    case BMF_4BPP: pbih->biBitCount = 4; break;
    case BMF_8BPP: pbih->biBitCount = 8; break;
    case BMF_16BPP: pbih->biBitCount = 16; break;
    case BMF_24BPP: pbih->biBitCount = 24; break;
    case BMF_32BPP: pbih->biBitCount = 32; break;
    // Formats without a fixed pixel size here get a bit count of 0, which makes the two pixel
    // routines below leave the data alone.
    default: pbih->biBitCount = 0; break;
  }
  pbih->biCompression = BI_RGB;
  pbih->biSizeImage = pso->cjBits;
}

// Exchanges the first and third byte of each pixel in place, so a second call would undo the
// first. The height's sign only tells the row order, so its absolute value gives the row count;
// the padding at the row ends is not touched.
void VSwapRgbRows(const BITMAPINFOHEADER* pbih, BYTE* pb) {
  if (pbih == nullptr || pb == nullptr || pbih->biWidth <= 0 || pbih->biHeight == 0 || pbih->biBitCount != 24)
    return;
  long long stride = LLStride(pbih->biWidth, pbih->biBitCount);
  long long rows = pbih->biHeight < 0 ? -(long long)pbih->biHeight : pbih->biHeight;
  for (long long y = 0; y < rows; ++y) {
    BYTE* p = pb + y * stride;
    for (LONG x = 0; x < pbih->biWidth; ++x, p += 3) std::swap(p[0], p[2]);
  }
}

// Works in place and returns the same buffer, converted or not. It takes the third byte as red and
// the first as blue, so it must run after VSwapRgbRows has put the pixels into bitmap order.
BYTE* PConvertRowsToGray(const BITMAPINFOHEADER* pbih, BYTE* pb, BOOL fGray) {
  if (!fGray || pbih == nullptr || pb == nullptr || pbih->biPlanes != 1 || pbih->biBitCount != 24 ||
      pbih->biWidth <= 0)
    return pb;
  long long stride = (((long long)pbih->biWidth * 3 + 3) / 4) * 4;
  long long rows = pbih->biHeight < 0 ? -(long long)pbih->biHeight : pbih->biHeight;
  for (long long y = 0; y < rows; ++y) {
    BYTE* p = pb + y * stride;
    for (LONG x = 0; x < pbih->biWidth; ++x, p += 3) {
      // The weights add up to 256 and the 128 rounds, so white stays 255 and black 0. Pure red (0,
      // 0, 255) gives (77 * 255 + 128) / 256 = 77.
      BYTE g = (BYTE)((77u * p[2] + 151u * p[1] + 28u * p[0] + 128u) / 256u);
      p[0] = p[1] = p[2] = g;
    }
  }
  return pb;
}

// ---------------------------------------------------------------- document
CPreviewCapture::~CPreviewCapture() { VFreePage(); }

// A positive limit in the state wins over the stored one. The state may be null, as when
// BScaleBandForPreview asks; the limit kept by BStartDoc then counts.
long long CPreviewCapture::LLPixelBudget(const RENDERSTATE* pState) const {
  long long m = pState != nullptr && pState->iPreviewMaxMPixels > 0 ? pState->iPreviewMaxMPixels : m_iMaxMPixels;
  return m * kMegapixel;
}

BOOL CPreviewCapture::BStartDoc(SURFOBJ* pso, RENDERSTATE* pState, LPCWSTR, DWORD dwJobId) {
  m_dwJobId = dwJobId;
  if (pState != nullptr && pState->iPreviewMaxMPixels > 0) m_iMaxMPixels = pState->iPreviewMaxMPixels;
  // The screen is needed only for its resolution. If no screen context can be had, the document
  // still starts, and the scales are not computed.
  HDC hdc = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  if (hdc == nullptr) return TRUE;
  m_iDisplayRes = GetDeviceCaps(hdc, LOGPIXELSX);
  DeleteDC(hdc);
  PDEVOBJ pdevobj = PdevobjOf(pso);
  const DEVMODEW* dm = pdevobj != nullptr ? pdevobj->pPublicDM : nullptr;
  // (a quality code in place of a resolution gives no scale: bands stay as drawn)
  if (dm != nullptr && dm->dmYResolution > 0) {
    // Both scales are taken against the vertical print resolution. At 600 dpi a 96 dpi screen
    // gives 0.16, and a preview resolution of 150 gives 0.25.
    m_dDisplayScale = (double)m_iDisplayRes / dm->dmYResolution;
    if (pState != nullptr) m_dPreviewScale = (double)pState->iPreviewResolution / dm->dmYResolution;
  }
  return TRUE;
}

// Drops a page that was started but never sent.
BOOL CPreviewCapture::BEndDoc() {
  VFreePage();
  return TRUE;
}

// ---------------------------------------------------------------- object mode
void CPreviewCapture::VFreePage() {
  // The surface is unlocked before its bitmap is deleted. Clearing both members makes repeated
  // calls harmless, which matters because the page is freed at send, at document end, before a new
  // page and in the destructor.
  if (m_psoPage != nullptr) EngUnlockSurface(m_psoPage);
  if (m_hPage != nullptr) EngDeleteSurface((HSURF)m_hPage);
  m_psoPage = nullptr;
  m_hPage = nullptr;
}

// Creates the white 24-bit page that the VEng methods draw on and BSendPage writes out. Its size
// comes from the stored form when one is in use unscaled, otherwise from the device surface, in
// both cases brought to the preview resolution.
BOOL CPreviewCapture::BStartPage(SURFOBJ* pso, RENDERSTATE* pState) {
  PDEVOBJ pdevobj = PdevobjOf(pso);
  if (pdevobj == nullptr || pState == nullptr) return Fail(ERROR_INVALID_DATA);
  // The unpacked private part belongs to this method and must be released with LocalFree on each
  // path that follows, including the early error return.
  PRIVATEDEVMODE* pdm = PUnpackPrivatePart(pdevobj->pOEMDM);
  if (pdm == nullptr) return Fail(ERROR_INVALID_DATA);
  const DEVMODEW* dm = pdevobj->pPublicDM;
  COemPdev* pPdev = static_cast<COemPdev*>(pdevobj->pdevOEM);
  CRenderSettings* pSettings = pPdev != nullptr ? pPdev->pSettings : nullptr;
  // Widths at the device's horizontal resolution, heights at its vertical one.
  long long resX = pState->iCaptureResX;
  long long resY = pSettings != nullptr && pSettings->gdiInfo.ulLogPixelsY > 0 ? pSettings->gdiInfo.ulLogPixelsY : resX;
  long long preview = pState->iPreviewResolution;
  long long w = 0, h = 0;
  BOOL fSized = FALSE;
  if (resX > 0 && preview > 0 && pdm->sPaperSize >= CV_STORED_FORM_BASE && pdm->sScaling == 100 && dm != nullptr) {
    if (pSettings == nullptr) {
      LocalFree(pdm);
      return Fail(ERROR_INVALID_DATA);
    }
    LONG pw = 0, ph = 0;
    if (CCVCommon::BGetPaperSizeForScaling(pdevobj->hPrinter, dm, dm->dmPaperSize, &pw, &ph, pdm)) {
      // The sides are exchanged before the conversion because each axis has its own resolution.
      if (dm->dmOrientation == DMORIENT_LANDSCAPE) std::swap(pw, ph);
      const GDIINFO& g = pSettings->gdiInfo;
      // Paper sizes are in tenths of a millimetre, 254 to the inch: 2100 at 600 dpi gives 4960
      // device pixels.
      long long a = pw * resX / 254, b = ph * resY / 254;
      // The difference between the device's drawable and physical width is added, normally a
      // negative number that takes off the margins. With 4800 drawable of 4960 physical, a 4960
      // pixel form gives 4800, and at a preview resolution of 150 a page 1200 wide. The cast keeps
      // the unsigned field from wrapping.
      w = (a + (long long)g.ulHorzRes - g.szlPhysSize.cx) * preview / resX;
      h = (b + (long long)g.ulVertRes - g.szlPhysSize.cy) * preview / resY;
      fSized = TRUE;
    }
  }
  LocalFree(pdm);
  // This also covers a form whose size could not be found. If either resolution is missing, w and
  // h stay zero and the check below refuses the page.
  if (!fSized && resX > 0 && preview > 0) {
    w = (long long)pso->sizlBitmap.cx * preview / resX;
    h = (long long)pso->sizlBitmap.cy * preview / resY;
  }
  // The page must exist and stay within the preview's pixel budget.
  if (w <= 0 || h <= 0 || w > LLPixelBudget(pState) / h) return Fail(ERROR_INVALID_DATA);
  // An earlier page that was never sent is dropped only after the new size has been accepted.
  VFreePage();
  // The bitmap has no top-down flag, so its rows lie bottom first, matching the positive height
  // BSendPage writes. Zeroing is skipped because the whole buffer is filled with white below.
  HBITMAP hbm = EngCreateBitmap(SIZEL{(LONG)w, (LONG)h}, 0, BMF_24BPP, BMF_NOZEROINIT, nullptr);
  if (hbm == nullptr) return FALSE;
  // Hook flags of zero let GDI draw into the bitmap itself instead of calling the driver back for
  // it.
  if (!EngAssociateSurface((HSURF)hbm, pso->hdev, 0)) {
    EngDeleteSurface((HSURF)hbm);
    return FALSE;
  }
  SURFOBJ* psoPage = EngLockSurface((HSURF)hbm);
  if (psoPage == nullptr || psoPage->pvBits == nullptr) {
    if (psoPage != nullptr) EngUnlockSurface(psoPage);
    EngDeleteSurface((HSURF)hbm);
    return FALSE;
  }
  memset(psoPage->pvBits, 0xFF, psoPage->cjBits);
  // The members are set only when everything has succeeded, so VFreePage finds either a locked
  // surface with its bitmap or nothing.
  m_hPage = hbm;
  m_psoPage = psoPage;
  return TRUE;
}

// Finishes the page of BStartPage: the pixels are converted in place, written as one file, and the
// surface is released. Another BStartPage is needed before anything more can be drawn.
BOOL CPreviewCapture::BSendPage(SURFOBJ*, RENDERSTATE* pState, BOOL fGray) {
  if (m_psoPage == nullptr || pState == nullptr) return Fail(ERROR_INVALID_DATA);
  BITMAPINFOHEADER bih;
  VFillBitmapInfoHeader(m_psoPage, &bih);
  BYTE* pb = static_cast<BYTE*>(m_psoPage->pvBits);
  VSwapRgbRows(&bih, pb);
  PConvertRowsToGray(&bih, pb, fGray);
  // The number moves on before anything can fail, so a page that cannot be written does not shift
  // the names of later ones.
  DWORD dwPage = m_dwObjectPage++;
  std::u16string path;
  BOOL ok = BGetPreviewFilePath(pState->dwJobId, dwPage, &path);
  if (ok) {
    BYTE head[kBmpObjectPixelOffset];
    VPutHeaders(head, bih.biSizeImage + kBmpObjectPixelOffset, kBmpObjectPixelOffset, bih);
    // The two headers fill bytes 0 to 53; these four form a white RGBQUAD entry behind them, its
    // reserved byte zero.
    head[54] = head[55] = head[56] = 0xFF;
    head[57] = 0x00;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // If the file could not be created there is nothing to delete. A failed close passes
    // INVALID_HANDLE_VALUE on, so the handle is not closed twice.
    if (h == INVALID_HANDLE_VALUE) ok = FALSE;
    else if (!BWriteAll(h, head, sizeof head) || !BWriteAll(h, pb, bih.biSizeImage)) ok = BFailWrite(h, path);
    else ok = CloseHandle(h) ? TRUE : BFailWrite(INVALID_HANDLE_VALUE, path);
  }
  VFreePage();
  return ok;
}

// This and the other VEng methods ignore the surface they are given and draw on the preview page,
// failing when no page is open. Rectangles, points and clips pass through unchanged, so the caller
// must already have them in the page's pixels.
BOOL CPreviewCapture::VEngBitBlt(SURFOBJ*, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                 RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                                 ROP4 rop4) {
  if (m_psoPage == nullptr) return Fail(ERROR_INVALID_DATA);
  return EngBitBlt(m_psoPage, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
}

BOOL CPreviewCapture::VEngStretchBlt(SURFOBJ*, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                     COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                                     POINTL* pptlMask, ULONG iMode) {
  if (m_psoPage == nullptr) return Fail(ERROR_INVALID_DATA);
  return EngStretchBlt(m_psoPage, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode);
}

BOOL CPreviewCapture::VEngCopyBits(SURFOBJ*, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                                   POINTL* pptlSrc) {
  if (m_psoPage == nullptr) return Fail(ERROR_INVALID_DATA);
  return EngCopyBits(m_psoPage, psoSrc, pco, pxlo, prclDest, pptlSrc);
}

BOOL CPreviewCapture::VEngTextOut(SURFOBJ*, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                                  RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                                  MIX mix) {
  if (m_psoPage == nullptr) return Fail(ERROR_INVALID_DATA);
  return EngTextOut(m_psoPage, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix);
}

BOOL CPreviewCapture::VEngStrokePath(SURFOBJ*, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                                     POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix) {
  if (m_psoPage == nullptr) return Fail(ERROR_INVALID_DATA);
  return EngStrokePath(m_psoPage, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix);
}

BOOL CPreviewCapture::VEngFillPath(SURFOBJ*, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                                   MIX mix, FLONG flOptions) {
  if (m_psoPage == nullptr) return Fail(ERROR_INVALID_DATA);
  return EngFillPath(m_psoPage, ppo, pco, pbo, pptlBrushOrg, mix, flOptions);
}

BOOL CPreviewCapture::VEngStrokeAndFillPath(SURFOBJ*, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                            BRUSHOBJ* pboStroke, LINEATTRS* plineattrs, BRUSHOBJ* pboFill,
                                            POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions) {
  if (m_psoPage == nullptr) return Fail(ERROR_INVALID_DATA);
  return EngStrokeAndFillPath(m_psoPage, ppo, pco, pxo, pboStroke, plineattrs, pboFill, pptlBrushOrg, mixFill,
                              flOptions);
}

BOOL CPreviewCapture::VEngLineTo(SURFOBJ*, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2,
                                 RECTL* prclBounds, MIX mix) {
  if (m_psoPage == nullptr) return Fail(ERROR_INVALID_DATA);
  return EngLineTo(m_psoPage, pco, pbo, x1, y1, x2, y2, prclBounds, mix);
}

BOOL CPreviewCapture::VEngStretchBltROP(SURFOBJ*, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                        COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                                        POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4) {
  if (m_psoPage == nullptr) return Fail(ERROR_INVALID_DATA);
  return EngStretchBltROP(m_psoPage, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode,
                          pbo, rop4);
}

BOOL CPreviewCapture::VEngPlgBlt(SURFOBJ*, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                 COLORADJUSTMENT* pca, POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl,
                                 POINTL* pptl, ULONG iMode) {
  if (m_psoPage == nullptr) return Fail(ERROR_INVALID_DATA);
  return EngPlgBlt(m_psoPage, psoSrc, psoMsk, pco, pxlo, pca, pptlBrushOrg, pptfx, prcl, pptl, iMode);
}

BOOL CPreviewCapture::VEngAlphaBlend(SURFOBJ*, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                                     RECTL* prclSrc, BLENDOBJ* pBlendObj) {
  if (m_psoPage == nullptr) return Fail(ERROR_INVALID_DATA);
  return EngAlphaBlend(m_psoPage, psoSrc, pco, pxlo, prclDest, prclSrc, pBlendObj);
}

// ---------------------------------------------------------------- bitmap mode
double CPreviewCapture::DBandScale(LONG iPreviewResolution) const {
  // The choice of scale must match the one in BScaleBandForPreview, because BWriteBand uses this
  // value to place strips scaled there. Without a screen resolution or a positive scale the result
  // is 1.0, for bands that stay as drawn.
  const double F = iPreviewResolution != 0 ? m_dPreviewScale : m_dDisplayScale;
  return m_iDisplayRes != 0 && F > 0 ? F : 1.0;
}

// Scales a 24-bit band, top row first, through GDI bitmaps in chunks of rows, and replaces both
// the rows and the header. When it fails, or leaves the band as drawn, neither has been changed.
BOOL CPreviewCapture::BScaleBandForPreview(BITMAPINFOHEADER* pbih, std::vector<BYTE>* pRows, LONG iMaxPixels,
                                           LONG iPreviewResolution) {
  if (pbih == nullptr || pRows == nullptr) return Fail(ERROR_INVALID_DATA);
  if (m_iDisplayRes == 0) return TRUE;  // no display: the band stays as drawn
  const double F = iPreviewResolution != 0 ? m_dPreviewScale : m_dDisplayScale;
  const long long W = pbih->biWidth;
  const long long R = pbih->biHeight < 0 ? -(long long)pbih->biHeight : pbih->biHeight;
  if (W <= 0 || R <= 0 || !(F > 0)) return TRUE;
  const long long limit = iMaxPixels > 0 ? iMaxPixels : kDefaultBandingPixels;
  // Chunks of at most the limit's pixels, and never less than one row.
  const long long chunk = W * R > limit ? std::max<long long>(1, limit / W) : R;
  // With 5000 x 2000 pixels and the default limit a chunk is 819 rows, which gives 3 chunks, the
  // last of 362 rows.
  const long long chunks = (R + chunk - 1) / chunk;
  const long long last = R - (chunks - 1) * chunk;
  const long long SW = (long long)(W * F);
  // The full chunks together and the last one are scaled and cut off separately. In that example
  // at 0.25, 1638 rows give 409 and 362 give 90, so 499 in all.
  const long long SH = (long long)((R - last) * F) + (long long)(last * F);
  const long long srcStride = LLStride(W, 24);
  const long long dstStride = LLStride(SW, 24);
  if (SW <= 0 || SH <= 0) {
    // The band shrinks to nothing.
    pbih->biWidth = SW > 0 ? (LONG)SW : 1;
    // No rows remain, so BWriteBand adds nothing to the file for this band; the width stays at
    // least 1.
    pbih->biHeight = 0;
    pbih->biSizeImage = 0;
    pRows->clear();
    return TRUE;
  }
  // GDI takes int sizes, hence the first two limits. Dividing the budget by the height avoids an
  // overflow in the product.
  if (SW > 0x7FFFFFFF || SH > 0x7FFFFFFF || SW > LLPixelBudget(nullptr) / SH) return Fail(ERROR_INVALID_DATA);
  HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  if (display == nullptr) return TRUE;
  BOOL ok = FALSE;
  HDC dstDC = CreateCompatibleDC(display);
  HDC srcDC = CreateCompatibleDC(display);
  HBITMAP dst = CreateCompatibleBitmap(display, (int)SW, (int)SH);
  std::vector<BYTE> out;
  if (dstDC != nullptr && srcDC != nullptr && dst != nullptr) {
    HGDIOBJ oldDst = SelectObject(dstDC, dst);
    SetStretchBltMode(dstDC, HALFTONE);
    long long y = 0, done = 0;
    const long long chunkHeight = (long long)(chunk * F);
    ok = TRUE;
    for (long long c = 0; c < chunks && ok; ++c) {
      const long long rows = c + 1 < chunks ? chunk : last;
      // Full chunks have a truncated height, so the last takes whatever is left. In the example
      // two chunks of 204 rows reach row 408 and the last fills 91, ending exactly at 499.
      const long long sh = c + 1 < chunks ? chunkHeight : SH - y;
      struct {
        BITMAPINFOHEADER h;
        RGBQUAD pad[1];
      } info{};
      info.h.biSize = kBmpInfoHeaderSize;
      info.h.biWidth = (LONG)W;
      // A negative height marks the rows as top first, the order in which the band holds them.
      info.h.biHeight = -(LONG)rows;
      info.h.biPlanes = 1;
      info.h.biBitCount = 24;
      info.h.biCompression = BI_RGB;
      info.h.biSizeImage = (DWORD)(srcStride * rows);
      HBITMAP src = CreateCompatibleBitmap(display, (int)W, (int)rows);
      // SetDIBits needs a bitmap that is not selected into a device context, so the rows are
      // loaded before the selection below.
      ok = src != nullptr && SetDIBits(display, src, 0, (UINT)rows, pRows->data() + done * srcStride,
                                       reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS) == (int)rows;
      // A chunk that scales to no rows is not drawn, but its source rows still count as done.
      if (ok && sh > 0) {
        HGDIOBJ oldSrc = SelectObject(srcDC, src);
        // HALFTONE stretching requires the brush origin to be set after the mode.
        SetBrushOrgEx(dstDC, 0, (int)y, nullptr);
        ok = StretchBlt(dstDC, 0, (int)y, (int)SW, (int)sh, srcDC, 0, 0, (int)W, (int)rows, SRCCOPY);
        SelectObject(srcDC, oldSrc);
      }
      if (src != nullptr) DeleteObject(src);
      y += std::max<long long>(sh, 0);
      done += rows;
    }
    // The target must be out of its context before GetDIBits reads it and before it is deleted.
    SelectObject(dstDC, oldDst);
    if (ok) {
      struct {
        BITMAPINFOHEADER h;
        RGBQUAD pad[4];
      } info{};
      info.h.biSize = kBmpInfoHeaderSize;
      info.h.biWidth = (LONG)SW;
      info.h.biHeight = -(LONG)SH;
      info.h.biPlanes = 1;
      info.h.biBitCount = 24;
      info.h.biCompression = BI_RGB;
      out.assign((size_t)(dstStride * SH), 0xFF);
      ok = GetDIBits(display, dst, 0, (UINT)SH, out.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS) ==
           (int)SH;
    }
  }
  if (dst != nullptr) DeleteObject(dst);
  if (srcDC != nullptr) DeleteDC(srcDC);
  if (dstDC != nullptr) DeleteDC(dstDC);
  DeleteDC(display);
  if (!ok) return Fail(ERROR_INVALID_DATA);
  pbih->biWidth = (LONG)SW;
  pbih->biHeight = -(LONG)SH;
  pbih->biCompression = BI_RGB;
  pbih->biSizeImage = (DWORD)(dstStride * SH);
  pRows->swap(out);
  return TRUE;
}

// Adds one band to the current page's file, or collects a strip of a turned page in memory until
// the last one comes. Bands must arrive in order, with fLastBand on the page's final one, because
// that flag starts the next page's numbering.
BOOL CPreviewCapture::BWriteBand(SURFOBJ* pso, CRenderSettings* pSettings, LONG xBand, BOOL fLastBand,
                                  BOOL fGray) {
  RENDERSTATE* pState = pSettings != nullptr ? pSettings->pState : nullptr;
  if (pso == nullptr || pState == nullptr || pso->pvScan0 == nullptr || pso->iBitmapFormat != BMF_24BPP ||
      pso->sizlBitmap.cx <= 0 || pso->sizlBitmap.cy <= 0)
    return Fail(ERROR_INVALID_DATA);
  const DWORD dwBand = m_dwBandNumber;
  const DWORD dwPage = m_dwBandPage;
  // The band counters move with every band, written or not, so that the
  // page files keep the numbers of their pages.
  auto advance = [&] {
    if (fLastBand) {
      m_dwBandNumber = 1;
      ++m_dwBandPage;
    } else {
      ++m_dwBandNumber;
    }
  };
  // The first band clears what the previous page left, including its failure mark, so one bad page
  // does not stop the next.
  if (dwBand == 1) {
    m_iRowTotal = 0;
    m_iFileRows = 0;
    m_iFileWidth = 0;
    m_dwFileImage = 0;
    m_fPageFailed = FALSE;
    m_acrossRows.clear();
    m_iAcrossWidth = m_iAcrossHeight = 0;
  }
  // Once a band has failed, the rest of its page is refused: later bands would otherwise go into a
  // file that lacks rows.
  if (m_fPageFailed) {
    advance();
    return Fail(ERROR_WRITE_FAULT);
  }
  std::u16string path;
  // The error is set last because deleting the file may change it.
  auto fail = [&](DWORD e) {
    if (!path.empty()) DeleteFileW(path.c_str());
    m_fPageFailed = TRUE;
    advance();
    SetLastError(e);
    return FALSE;
  };
  if (!BGetPreviewFilePath(pState->dwJobId, dwPage, &path)) return fail(ERROR_BAD_PATHNAME);

  // The rows inside the page, top row first.
  SIZEPAIR page{0, 0};
  pSettings->VGetPageSize(&page);
  BITMAPINFOHEADER bih;
  VFillBitmapInfoHeader(pso, &bih);
  // The core bands a turned page in strips of the page's height side by
  // side, the rightmost first: each strip has its place across the page.
  const bool across = pState->iBandDirection == 2 && page.cx > 0;
  long long rows = bih.biHeight;
  if (across) {
    if (page.cy > 0) rows = std::min<long long>(rows, page.cy);
  } else {
    // Rows below the page's end are cut off: with a height of 6600 and 6000 rows already seen, a
    // band of 1000 keeps 600. The total counts rows before scaling, unlike m_iFileRows, which
    // counts those in the file.
    if (page.cy > 0 && (long long)m_iRowTotal + rows > page.cy) rows = std::max<long long>(0, page.cy - m_iRowTotal);
    m_iRowTotal += (LONG)rows;
  }
  const long long stride = LLStride(bih.biWidth, 24);
  const long long surfStride = pso->lDelta < 0 ? -(long long)pso->lDelta : pso->lDelta;
  // The copy below reads three bytes per pixel from each scan line, so a shorter line is refused.
  // The line step may be negative; stepping from pvScan0 still gives the top row first.
  if (surfStride < bih.biWidth * 3LL) return fail(ERROR_INVALID_DATA);
  std::vector<BYTE> band((size_t)(stride * rows), 0);
  for (long long y = 0; y < rows; ++y)
    memcpy(band.data() + y * stride, static_cast<BYTE*>(pso->pvScan0) + y * pso->lDelta, (size_t)bih.biWidth * 3);
  bih.biHeight = -(LONG)rows;
  bih.biSizeImage = (DWORD)(stride * rows);

  // The swap comes first because both GDI and the gray weights expect blue, green, red.
  VSwapRgbRows(&bih, band.data());
  if (rows > 0 && !BScaleBandForPreview(&bih, &band, pState->iBandingMaxPixels, pState->iPreviewResolution))
    return fail(ERROR_INVALID_DATA);
  PConvertRowsToGray(&bih, band.data(), fGray);
  if (bih.biHeight > 0) bih.biHeight = -bih.biHeight;
  if (across) {
    // The strip goes into the page at its place; the columns it covers are
    // those from its left edge to its right one, both at the preview's
    // scale (a strip that scaling made a column short repeats its last).
    const double F = DBandScale(pState->iPreviewResolution);
    const long long stripW = bih.biWidth, stripH = -(long long)bih.biHeight;
    const long long stripStride = LLStride(stripW, 24);
    // An empty buffer marks the page's first strip. It fixes the page's size, and the white fill
    // stays wherever no strip lands.
    if (m_acrossRows.empty()) {
      m_iAcrossWidth = std::max<long long>(1, (long long)(page.cx * F));
      m_iAcrossHeight = stripH;
      if (m_iAcrossHeight <= 0 || m_iAcrossWidth > LLPixelBudget(pState) / m_iAcrossHeight)
        return fail(ERROR_INVALID_DATA);
      m_acrossRows.assign((size_t)(LLStride(m_iAcrossWidth, 24) * m_iAcrossHeight), 0xFF);
    }
    const long long pageStride = LLStride(m_iAcrossWidth, 24);
    // Both edges are scaled from page positions, so a strip's right edge falls where its
    // neighbour's left one does. At 0.25, a strip 101 wide at 103 covers columns 25 to 50, 26 in
    // all, while it scaled to 25; its last column is used twice.
    const long long x0 = std::min<long long>(m_iAcrossWidth, (long long)(xBand * F));
    const long long x1 = std::min<long long>(m_iAcrossWidth, (long long)((xBand + (long long)pso->sizlBitmap.cx) * F));
    if (stripW > 0)
      for (long long y = 0; y < std::min(stripH, m_iAcrossHeight); ++y)
        for (long long x = x0; x < x1; ++x)
          memcpy(m_acrossRows.data() + y * pageStride + x * 3,
                 band.data() + y * stripStride + std::min(x - x0, stripW - 1) * 3, 3);
    // Until the last strip the page exists only in memory, and no file is touched.
    if (!fLastBand) {
      advance();
      return TRUE;
    }
    // The page is whole: it is written as one band.
    band.swap(m_acrossRows);
    // After the swap this holds the last strip's rows; emptying it frees the test for a first
    // strip.
    m_acrossRows.clear();
    bih.biWidth = (LONG)m_iAcrossWidth;
    bih.biHeight = -(LONG)m_iAcrossHeight;
    bih.biSizeImage = (DWORD)(pageStride * m_iAcrossHeight);
    // The whole page now stands in for a first band, so the width check passes and the file totals
    // start from zero.
    m_iFileWidth = bih.biWidth;
    m_iFileRows = 0;
    m_dwFileImage = 0;
  }
  const long long bandRows = -(long long)bih.biHeight;

  // One page file of one width within the pixel budget.
  if (dwBand == 1 && !across) m_iFileWidth = bih.biWidth;
  if (bandRows > 0 && bih.biWidth != m_iFileWidth) return fail(ERROR_INVALID_DATA);
  // The new totals stay local until the file has been closed, so the members describe only what
  // was written.
  const long long fileRows = (long long)m_iFileRows + bandRows;
  const long long fileImage = (long long)m_dwFileImage + bih.biSizeImage;
  // The pixel budget covers the whole page, not one band, and the file size must fit the header's
  // 32-bit field.
  if ((m_iFileWidth > 0 && fileRows > LLPixelBudget(pState) / m_iFileWidth) ||
      fileImage + kBmpBandPixelOffset > 0xFFFFFFFFLL)
    return fail(ERROR_INVALID_DATA);

  // The first band replaces any older file of that name; later bands need the file to be there
  // still. A turned page is written once, at its last strip, so it creates the file then.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                         dwBand == 1 || across ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(GetLastError());
  BITMAPINFOHEADER head = bih;
  head.biWidth = m_iFileWidth;
  head.biHeight = -(LONG)fileRows;
  head.biSizeImage = (DWORD)fileImage;
  BYTE headers[kBmpBandPixelOffset];
  VPutHeaders(headers, (DWORD)(fileImage + kBmpBandPixelOffset), kBmpBandPixelOffset, head);
  // The rows go after what the file holds, then the headers count them.
  LARGE_INTEGER at{};
  // For example, a first band of 1650 x 204 pixels has rows of 4952 bytes, so the second starts
  // 1010208 bytes after the pixel offset.
  at.QuadPart = (LONGLONG)kBmpBandPixelOffset + m_dwFileImage;
  LARGE_INTEGER zero{};
  // The headers are written last, so they do not count rows that failed to reach the file.
  BOOL ok = SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && BWriteAll(h, band.data(), bih.biSizeImage) &&
            SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) && BWriteAll(h, headers, sizeof headers);
  // BFailWrite closes the handle and restores the error code, which is then handed on to fail.
  if (!ok) {
    BFailWrite(h, path);
    return fail(GetLastError());
  }
  if (!CloseHandle(h)) return fail(ERROR_WRITE_FAULT);
  m_iFileRows = (LONG)fileRows;
  m_dwFileImage = (DWORD)fileImage;
  advance();
  return TRUE;
}

// Reaches the capture object through the settings' state, and fails if either the state or the
// object is absent.
BOOL VWritePreviewBand(SURFOBJ* pso, CRenderSettings* pSettings, LONG xBand, BOOL fLastBand, BOOL fGray) {
  RENDERSTATE* pState = pSettings != nullptr ? pSettings->pState : nullptr;
  if (pState == nullptr || pState->pPreviewCapture == nullptr) return Fail(ERROR_INVALID_DATA);
  return pState->pPreviewCapture->BWriteBand(pso, pSettings, xBand, fLastBand, fGray);
}
