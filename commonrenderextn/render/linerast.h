// The line rasteriser: strokes for a renderer that fills rectangles but
// does not draw lines. It takes the polylines of a stroke in 1/16 pixel
// (through the same calls as a renderer's stroke slots) and, enumerated as a
// clip enumerator, hands out one device-pixel rectangle per straight run of
// a Bresenham walk, honouring dash styles and pens of one or two pixels.
// BEnumClipRects then fills those rectangles with the pen's brush.
#pragma once

#include <vector>

#include "commonrenderextn/frontend/renderer.h"

class CLineRasterizer : public CClipEnumerator {
 public:
  CLineRasterizer() = default;
  ~CLineRasterizer() override = default;

  // Every enumeration goes through BEnum.
  BOOL BHasClipObj() override { return TRUE; }
  void VEnumStart() override;
  BOOL BAcceptRect(CLIPOBJ*) override { return FALSE; }
  BOOL BEnum() override;

  // The feeding side, in the order of a renderer's stroke slots. IBegin
  // declines (0) pens on paths with curves and pens wider than two pixels;
  // otherwise it bounds the enumeration by prclBounds and starts a polyline
  // with the points (kRenderTaken).
  int IBegin(PENINFO* pPen, const RECTL* prclBounds, DWORD cPoints, const POINTFIX* pptfx);
  void VMoveTo(const POINTFIX* pptfx);
  void VLineTo(DWORD cPoints, const POINTFIX* pptfx);
  void VEndSubpath();
  int IEnd();

  // floor(sqrt(dx * dx + dy * dy)).
  static LONGLONG IIntegerLength(LONGLONG dx, LONGLONG dy);

  // Largest number of rectangles one batch holds.
  static constexpr ULONG kBatchLimit = 31;

 private:
  struct POLYLINE {
    std::vector<POINTFIX> points;
    RECTL bounds{};  // 1/16 pixel
    DWORD dwWidth = 1;
    DWORD dwStyle = 0;
    std::vector<LONGLONG> dashes;  // 1/16 pixel along the line
  };

  void VAddPoints(DWORD cPoints, const POINTFIX* pptfx);
  BOOL BLoadPolyline();
  BOOL BStartSegment();
  void VNextElement();
  void VSkipStyle(LONGLONG len);
  void VWalk();
  void VFlushRun();
  void VEmit(LONG x0, LONG y0, LONG x1, LONG y1);

  // feeding
  PENINFO* m_pPen = nullptr;
  RECTL m_rclFeedBounds{};
  BOOL m_fHasPoint = FALSE;
  POINTFIX m_ptCurrent{};
  BOOL m_fOpen = FALSE;
  std::vector<POLYLINE> m_lines;

  // enumeration
  size_t m_iLine = 0;     // polyline being walked
  size_t m_iPoint = 0;    // start point of the next segment
  BOOL m_fLineLoaded = FALSE;
  // segment
  LONGLONG m_cSegPixels = 0;  // pixels left in the segment
  LONG m_x = 0, m_y = 0;      // next pixel, 1/16
  LONG m_sx = 16, m_sy = 16;
  LONGLONG m_major = 0, m_minor = 0, m_err = 0;
  BOOL m_fXMajor = TRUE;
  // the run being collected
  BOOL m_fRun = FALSE;
  LONG m_rx0 = 0, m_ry0 = 0, m_rx1 = 0, m_ry1 = 0;
  // dashes: the element (dash or gap) being drawn persists across segments
  size_t m_iDash = 0;
  BOOL m_fGap = FALSE;
  LONGLONG m_left = 0;      // of the current element, 1/16 along the line
  LONGLONG m_euclid = 0;    // segment length (unsnapped), 1/16
  LONGLONG m_pos = 0;       // along the segment, 1/16 Euclidean
  LONGLONG m_majorPos = 0;  // along the segment's major axis, 1/16, snapped
  LONGLONG m_cElemPixels = 0;
  BOOL m_fStyled = FALSE;
  BOOL m_fDrawing = TRUE;  // the current element is a dash (not a gap)
};
