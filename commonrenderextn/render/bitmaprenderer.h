// The bitmap renderer of bitmap mode: the core driver draws each band into
// its own band surface; this renderer takes that surface and replays it, as
// one SRCCOPY image, into the main renderer (or the scaling renderer in
// front of it). Its drawing slots take nothing, so every drawing call is
// left to the core.
//
// It never writes into a band surface: the surface belongs to the core and
// is only read. The renderer's own buffer (used when no surface was taken
// for a band) only grows; it is never drawn in, so it is made white once,
// row by row as bands first read it.
#pragma once

#include <memory>

#include "commonrenderextn/frontend/renderer.h"

class CBitmapBandRenderer final : public CBitmapRenderer {
 public:
  // Band buffers larger than this are refused (treated as no memory).
  static constexpr ULONGLONG kMaxBufferBytes = 1ull << 31;

  CBitmapBandRenderer(CRenderSettings* pSettings, BYTE bPixelType);
  ~CBitmapBandRenderer() override;

  void VSetPageRect(const RECTL* prcl) override;
  DWORD IQueryPatternFormat(PATTERNQUERY*) override { return 0; }
  int IBeginFillRects(BRUSHINFO*, DWORD, RECTL*) override { return 1; }
  void VFillRects(DWORD, RECTL*) override {}
  BOOL BEndFillRects() override { return FALSE; }
  int IBeginStroke(PENINFO*, RECTL*, DWORD, POINTFIX*) override { return 0; }
  BOOL BEndStroke() override { return FALSE; }
  void VMoveTo(POINTFIX*) override {}
  void VCloseFigure() override {}
  void VLineTo(DWORD, POINTFIX*) override {}
  void VBezierTo(DWORD, POINTFIX*) override {}
  int IBeginFill(BRUSHINFO*, RECTL*, DWORD, POINTFIX*) override { return 1; }
  BOOL BEndFill() override { return FALSE; }
  int IBeginStrokeAndFill(PENINFO*, BRUSHINFO*, RECTL*, DWORD, POINTFIX*) override { return 0; }
  BOOL BEndStrokeAndFill() override { return FALSE; }
  int IPrepareImage(IMAGEINFO*) override { return 0; }
  int IBeginImage(IMAGEDESC*, IMAGEDESC*, IMAGEINFO*) override { return 0; }
  BOOL BEndImage() override { return FALSE; }
  void VDrawImageBand(IMAGEBAND*) override {}
  void VQueryTextMode(TEXTQUERY*) override {}
  int IBeginText(BRUSHINFO*, TEXTQUERY*, RECTL*) override { return 0; }
  int IDrawGlyph(HGLYPH, LONG, LONG) override { return 1; }
  void VDownloadGlyph(GLYPHIMAGE*) override {}
  void VDrawImageSource(IMAGESOURCEBAND*) override {}
  int VEndText() override { return 0; }
  // Not a page renderer: the page and job slots belong to the main renderer.
  void VBeginJob() override {}
  void VEndJob() override {}
  BOOL BBeginPage(DWORD) override { return FALSE; }
  BOOL BEndPage(DWORD, BOOL) override { return FALSE; }

  // Reads the band from the core's surface (used in place, never written).
  void VTakeBandSurface(SURFOBJ* pso) override;
  // Sends the band to the target as one image; TRUE for an empty band.
  BOOL BRenderBand(CRenderer* pTarget, CColorContext* pContext) override;

  BYTE BPixelType() const { return m_bType; }
  LONG LStride() const { return m_lStride; }
  const BYTE* PbBits() const { return m_pbBits; }
  BOOL BUsesSurface() const { return m_pbBits != nullptr && m_pbBits != m_pbOwn.get(); }
  const RECTL& RclBandArea() const { return m_rclArea; }

 private:
  std::unique_ptr<BYTE[]> m_pbOwn;  // the renderer's own buffer
  ULONGLONG m_cbOwn = 0;
  ULONGLONG m_cbWhite = 0;          // bytes at its start already made white
  BYTE* m_pbBits = nullptr;         // the pixels of the current band
  ULONGLONG m_cbBits = 0;
  LONG m_lStride = 0;
  LONG m_cxAlloc = 0;
  LONG m_cyAlloc = 0;
  LONG m_cxSurface = 0;             // size of a taken surface
  LONG m_cySurface = 0;
  POINTL m_ptOrigin = {};
  BYTE m_bType;
  BYTE m_cPlanes;
  BYTE m_cBits;
  RECTL m_rclArea = {};
};
