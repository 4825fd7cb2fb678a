// Preview page capture: in the preview-only pass every page becomes a 24-bit
// BMP file "[j<job>]-[p<page>].bmp" in the temporary folder, which the print
// processor and the preview viewer read afterwards. In object mode the
// drawing calls are redrawn by the engine onto a page surface of our own; in
// bitmap mode the core's bands are scaled and appended to the page file.
#pragma once

#include <string>
#include <vector>

#include "commonrenderextn/frontend/rendersettings.h"
#include "platform/gdi/wingdi.h"

class CRenderSettings;

// Sizes of the page file's headers.
inline constexpr DWORD kBmpFileHeaderSize = 14;
inline constexpr DWORD kBmpInfoHeaderSize = 40;
// Object-mode files carry four fill bytes after the headers.
inline constexpr DWORD kBmpObjectPixelOffset = 58;
inline constexpr DWORD kBmpBandPixelOffset = 54;

// "[j%04d]-[p%02d].bmp" into pszOut (cch WCHARs); FALSE when it does not fit.
BOOL BFormatPreviewFileName(DWORD dwJobId, DWORD dwPage, LPWSTR pszOut, DWORD cch);
// The full path of a page file in the temporary folder.
BOOL BGetPreviewFilePath(DWORD dwJobId, DWORD dwPage, std::u16string* pPath);

// The information header of an engine surface: its size (height positive),
// bit count from its format and its byte size.
void VFillBitmapInfoHeader(const SURFOBJ* pso, BITMAPINFOHEADER* pbih);
// Exchanges the first and third byte of every 24-bit pixel.
void VSwapRgbRows(const BITMAPINFOHEADER* pbih, BYTE* pb);
// Turns every pixel of a single-plane 24-bit image grey (only with fGray).
BYTE* PConvertRowsToGray(const BITMAPINFOHEADER* pbih, BYTE* pb, BOOL fGray);

class CPreviewCapture {
 public:
  CPreviewCapture() = default;
  ~CPreviewCapture();
  CPreviewCapture(const CPreviewCapture&) = delete;
  CPreviewCapture& operator=(const CPreviewCapture&) = delete;

  // ---- document
  BOOL BStartDoc(SURFOBJ* pso, RENDERSTATE* pState, LPCWSTR pszDocName, DWORD dwJobId);
  BOOL BEndDoc();

  // ---- object mode: one page surface from BStartPage to BSendPage
  BOOL BStartPage(SURFOBJ* pso, RENDERSTATE* pState);
  BOOL BSendPage(SURFOBJ* pso, RENDERSTATE* pState, BOOL fGray);
  SURFOBJ* PPageSurface() const { return m_psoPage; }

  // The engine's drawing functions with the page surface as the destination.
  BOOL VEngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
                  POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4);
  BOOL VEngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                      COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                      ULONG iMode);
  BOOL VEngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                    POINTL* pptlSrc);
  BOOL VEngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                   BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix);
  BOOL VEngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                      LINEATTRS* plineattrs, MIX mix);
  BOOL VEngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                    FLONG flOptions);
  BOOL VEngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                             LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                             FLONG flOptions);
  BOOL VEngLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2, RECTL* prclBounds,
                  MIX mix);
  BOOL VEngStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                         COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                         ULONG iMode, BRUSHOBJ* pbo, DWORD rop4);
  BOOL VEngPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo,
                  COLORADJUSTMENT* pca, POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl, POINTL* pptl, ULONG iMode);
  BOOL VEngAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                      RECTL* prclSrc, BLENDOBJ* pBlendObj);
  // Brushes are realised by the engine itself on the page surface.
  BOOL VEngRealizeBrush() { return TRUE; }

  // ---- bitmap mode: one band appended to the page file; a strip of a page
  // banded across (side by side, right to left) goes into the page at its
  // left edge xBand, and the page file is written with the page's last strip
  BOOL BWriteBand(SURFOBJ* pso, CRenderSettings* pSettings, LONG xBand, BOOL fLastBand, BOOL fGray);
  // Scales a top-down 24-bit band (header and rows) for the preview with the
  // halftone stretch through a display DC; the header then describes the
  // scaled rows (negative height). Without a display DC nothing changes.
  BOOL BScaleBandForPreview(BITMAPINFOHEADER* pbih, std::vector<BYTE>* pRows, LONG iMaxPixels,
                            LONG iPreviewResolution);

  // ---- what the document has reached (pages count from 1 per document)
  DWORD DWObjectPage() const { return m_dwObjectPage; }
  DWORD DWBandPage() const { return m_dwBandPage; }
  // Goes on with the page numbers of the document's capture before a reset
  // (0 keeps the number), at the first band of the next page.
  void VContinueNumbering(DWORD dwObjectPage, DWORD dwBandPage) {
    if (dwObjectPage != 0) m_dwObjectPage = dwObjectPage;
    if (dwBandPage != 0) m_dwBandPage = dwBandPage;
    m_dwBandNumber = 1;
  }
  DWORD DWBandNumber() const { return m_dwBandNumber; }
  LONG IDisplayResolution() const { return m_iDisplayRes; }
  double DDisplayScale() const { return m_dDisplayScale; }
  double DPreviewScale() const { return m_dPreviewScale; }

 private:
  void VFreePage();
  // The factor the bands are scaled by for the preview (1: kept as drawn).
  double DBandScale(LONG iPreviewResolution) const;
  // The pixel budget of one page file (pixels).
  long long LLPixelBudget(const RENDERSTATE* pState) const;

  LONG m_iDisplayRes = 0;
  double m_dDisplayScale = 0;
  double m_dPreviewScale = 0;
  LONG m_iMaxMPixels = 25;
  HBITMAP m_hPage = nullptr;
  SURFOBJ* m_psoPage = nullptr;
  DWORD m_dwJobId = 0;
  // object mode
  DWORD m_dwObjectPage = 1;
  // bitmap mode: the page and band of the next band, and the page file so far
  DWORD m_dwBandPage = 1;
  DWORD m_dwBandNumber = 1;
  LONG m_iRowTotal = 0;
  LONG m_iFileWidth = 0;
  LONG m_iFileRows = 0;
  DWORD m_dwFileImage = 0;
  BOOL m_fPageFailed = FALSE;
  // a page banded across: its scaled rows, gathered strip by strip
  std::vector<BYTE> m_acrossRows;
  long long m_iAcrossWidth = 0;
  long long m_iAcrossHeight = 0;
};

// The bitmap-mode band writer the band walk calls after each band of the
// preview-only pass; FALSE when the band could not be written.
BOOL VWritePreviewBand(SURFOBJ* pso, CRenderSettings* pSettings, LONG xBand, BOOL fLastBand, BOOL fGray);
