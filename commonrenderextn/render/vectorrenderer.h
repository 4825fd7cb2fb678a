// The vector renderer: the main renderer of a PDEV on the vector road. It
// implements every slot of the renderer interface by driving one page
// device: rectangles, strokes and path fills become CV-GL/2 commands, images
// become PCL raster with row compression inside the CV-GL/2 page, and text
// becomes downloaded PCL bitmap glyphs or is handed back to the translation
// layer as paths or images.
#pragma once

#include "commonrenderextn/frontend/renderer.h"
#include "commonrenderextn/imaging/downloadtable.h"
#include "commonrenderextn/render/pagedevice.h"

class CPatternPalette;

class CVectorRenderer : public CDeviceRenderer {
 public:
  // Capability flags of the vector renderer: every drawing road.
  static constexpr DWORD kCaps = 0x1FF;
  // NUL bytes at the start of a job.
  static constexpr DWORD kJobPadding = 131072;
  // Largest glyph bitmap the printer takes as a download.
  static constexpr LONGLONG kMaxGlyphBytes = 65534;

  explicit CVectorRenderer(CRenderSettings* pSettings);
  ~CVectorRenderer() override;

  void VSetOutput(COutputBuffer* pOutput) override;
  void VSetPageRect(const RECTL* prcl) override;

  DWORD IQueryPatternFormat(PATTERNQUERY* pQuery) override;
  int IBeginFillRects(BRUSHINFO* pBrush, DWORD cRects, RECTL* prcl) override;
  void VFillRects(DWORD cRects, RECTL* prcl) override;
  BOOL BEndFillRects() override;
  int IBeginStroke(PENINFO* pPen, RECTL* prclClip, DWORD cPoints, POINTFIX* pptfx) override;
  BOOL BEndStroke() override;
  void VMoveTo(POINTFIX* pptfx) override;
  void VCloseFigure() override;
  void VLineTo(DWORD cPoints, POINTFIX* pptfx) override;
  void VBezierTo(DWORD cPoints, POINTFIX* pptfx) override;
  int IBeginFill(BRUSHINFO* pBrush, RECTL* prclClip, DWORD cPoints, POINTFIX* pptfx) override;
  BOOL BEndFill() override;
  int IBeginStrokeAndFill(PENINFO* pPen, BRUSHINFO* pBrush, RECTL* prclClip, DWORD cPoints,
                          POINTFIX* pptfx) override;
  BOOL BEndStrokeAndFill() override;
  int IPrepareImage(IMAGEINFO* pInfo) override;
  int IBeginImage(IMAGEDESC* pSource, IMAGEDESC* pMask, IMAGEINFO* pInfo) override;
  BOOL BEndImage() override;
  void VDrawImageBand(IMAGEBAND* pBand) override;
  void VQueryTextMode(TEXTQUERY* pQuery) override;
  int IBeginText(BRUSHINFO* pBrush, TEXTQUERY* pQuery, RECTL* prclClip) override;
  int IDrawGlyph(HGLYPH hGlyph, LONG x, LONG y) override;
  void VDownloadGlyph(GLYPHIMAGE* pGlyph) override;
  void VDrawImageSource(IMAGESOURCEBAND* pBand) override;
  int VEndText() override;

  void VBeginJob() override;
  void VEndJob() override;
  BOOL BBeginPage(DWORD dwPage) override;
  BOOL BEndPage(DWORD dwCopies, BOOL fEject) override;

  CPageDevice& Device() { return m_device; }

 private:
  BOOL BRotated();
  POINTL PtConvert(const POINTFIX& ptfx);
  void VSelectPassAndRop(const BRUSHINFO& brush);
  BOOL BAnotherPass() const;
  CPatternPalette* PUsePattern(const BRUSHINFO& brush);
  void VSetLineAttributes(const PENINFO* pPen);
  void VFirstPoints(DWORD cPoints, POINTFIX* pptfx, BOOL fPolygon);
  void VFillPolygon();
  void VFreeGlyphTable();
  void VForgetPendingGlyph();

  CPageDevice m_device;
  CRenderSettings* m_pSettings;
  BRUSHINFO* m_pBrush = nullptr;
  PENINFO* m_pPen = nullptr;
  IMAGEINFO* m_pImage = nullptr;
  BOOL m_fPathFill = FALSE;
  DOWNLOADTABLE* m_pGlyphs = nullptr;
  BOOL m_fDownloadGlyphs = FALSE;
  ULONG m_iFont = 0;
  // The glyph IDrawGlyph marked as sent and asked for; it counts as sent
  // once VDownloadGlyph has written it, and is forgotten when it was not.
  BOOL m_fGlyphPending = FALSE;
  HGLYPH m_hPendingGlyph = 0;
  ULONG m_iPendingFont = 0;
  BOOL m_fOptimizeText = FALSE;
};
