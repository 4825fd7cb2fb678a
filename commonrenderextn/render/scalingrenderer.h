// The scaling renderer: when GDI draws the page at a resolution lower than
// the printer's by an integer factor, this renderer sits in front of the
// main renderer and forwards every slot with all coordinates, sizes and
// widths multiplied by the factor; images and glyphs are enlarged by
// wrapping their rows in enlarging image sources. What the target writes
// back into the caller's records is divided back, and the caller's records
// and arrays are never changed.
#pragma once

#include <memory>
#include <vector>

#include "commonrenderextn/frontend/renderer.h"

class CImageSource;

class CScalingForwardRenderer final : public CScalingRenderer {
 public:
  explicit CScalingForwardRenderer(CRenderSettings* pSettings);
  // For renderers built without settings: the factor and the GDI resolution.
  CScalingForwardRenderer(LONG lFactor, LONG lGdiResolution);
  ~CScalingForwardRenderer() override;

  void VSetTarget(CRenderer* pTarget) override;
  CRenderer* PTarget() const { return m_pTarget; }
  LONG LFactor() const { return m_f; }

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
  // Page and job slots go to a target that is a device renderer.
  void VBeginJob() override;
  void VEndJob() override;
  BOOL BBeginPage(DWORD dwPage) override;
  BOOL BEndPage(DWORD dwCopies, BOOL fEject) override;

 private:
  LONG Scale(LONG v) const { return LONG(LONGLONG(v) * m_f); }
  RECTL ScaleRect(const RECTL& r) const { return RECTL{Scale(r.left), Scale(r.top), Scale(r.right), Scale(r.bottom)}; }
  RECTL DivideRect(const RECTL& r) const {
    return RECTL{r.left / m_f, r.top / m_f, r.right / m_f, r.bottom / m_f};
  }
  // Scaled copies of the caller's arrays, kept for one call.
  RECTL* PScaledRects(DWORD c, const RECTL* prcl);
  POINTFIX* PScaledPoints(DWORD c, const POINTFIX* ppt);
  void VCopyBrush(const BRUSHINFO* pBrush);
  void VCopyPen(const PENINFO* pPen, LONG lWidthNumerator);
  CDeviceRenderer* PDeviceTarget() const { return dynamic_cast<CDeviceRenderer*>(m_pTarget); }

  CRenderer* m_pTarget = nullptr;
  LONG m_f = 1;
  WORD m_wWidthPercent = 100;
  WORD m_wGdiResolution = 300;
  PENINFO m_pen = {};
  BRUSHINFO m_brush = {};
  IMAGEINFO* m_pImage = nullptr;
  BOOL m_fHalfPixel = FALSE;
  std::vector<RECTL> m_rects;
  std::vector<POINTFIX> m_points;
};
