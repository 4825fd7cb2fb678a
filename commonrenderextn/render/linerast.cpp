// The line rasteriser (see linerast.h).
#include "commonrenderextn/render/linerast.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// A coordinate in 1/16 pixel snapped to the nearest whole pixel.
LONGLONG Snap(LONGLONG v) { return ((v + 8) >> 4) << 4; }

LONGLONG Abs(LONGLONG v) { return v < 0 ? -v : v; }

// Dash lengths are given in style units of two device pixels.
constexpr LONGLONG kStyleUnit = 32;

}  // namespace

// The root is taken in long double and then settled by the two loops, since rounding could leave
// it one off. A vector of 480 by 640 gives 800, one of 16 by 16 gives 22.
LONGLONG CLineRasterizer::IIntegerLength(LONGLONG dx, LONGLONG dy) {
  dx = Abs(dx);
  dy = Abs(dy);
  if (dx == 0) return dy;
  if (dy == 0) return dx;
  const long double sq = (long double)dx * dx + (long double)dy * dy;
  LONGLONG r = (LONGLONG)std::sqrt(sq);
  // settle on floor(sqrt) exactly
  while (r > 0 && (long double)r * r > sq) --r;
  while ((long double)(r + 1) * (r + 1) <= sq) ++r;
  return r;
}

// ---------------------------------------------------------------- feeding

int CLineRasterizer::IBegin(PENINFO* pPen, const RECTL* prclBounds, DWORD cPoints, const POINTFIX* pptfx) {
  if (pPen == nullptr || prclBounds == nullptr) return 0;
  if (pPen->fBeziers || pPen->dwWidth > 2) return 0;
  // The pen is kept by pointer and read again whenever VAddPoints starts a polyline, so it must
  // outlive the feeding. Polylines already in m_lines stay there; a new stroke is appended to
  // them.
  m_pPen = pPen;
  m_rclFeedBounds = *prclBounds;
  VSetBounds(prclBounds, nullptr);
  m_fHasPoint = FALSE;
  m_fOpen = FALSE;
  VAddPoints(cPoints, pptfx);
  return kRenderTaken;
}

void CLineRasterizer::VMoveTo(const POINTFIX* pptfx) {
  if (pptfx == nullptr) return;
  // Only the point is remembered. A polyline is created when further points arrive, so a move on
  // its own draws nothing.
  m_ptCurrent = *pptfx;
  m_fHasPoint = TRUE;
  m_fOpen = FALSE;
}

void CLineRasterizer::VLineTo(DWORD cPoints, const POINTFIX* pptfx) { VAddPoints(cPoints, pptfx); }

void CLineRasterizer::VEndSubpath() {
  // With the point forgotten, points fed next without a VMoveTo start a polyline at their own
  // first point. No closing segment is added.
  m_fHasPoint = FALSE;
  m_fOpen = FALSE;
}

int CLineRasterizer::IEnd() {
  m_fHasPoint = FALSE;
  m_fOpen = FALSE;
  return 0;
}

void CLineRasterizer::VAddPoints(DWORD cPoints, const POINTFIX* pptfx) {
  if (cPoints == 0 || pptfx == nullptr || m_pPen == nullptr) return;
  try {
    // While a polyline is open its last point already serves as the start of the next segment;
    // otherwise the remembered point has to be put in front.
    if (m_fOpen && !m_lines.empty()) {
      m_lines.back().points.insert(m_lines.back().points.end(), pptfx, pptfx + cPoints);
    } else {
      POLYLINE line;
      line.points.reserve(cPoints + 1);
      if (m_fHasPoint) line.points.push_back(m_ptCurrent);
      line.points.insert(line.points.end(), pptfx, pptfx + cPoints);
      line.bounds = {m_rclFeedBounds.left, m_rclFeedBounds.top, m_rclFeedBounds.right, m_rclFeedBounds.bottom};
      line.dwWidth = m_pPen->dwWidth == 0 ? 1 : m_pPen->dwWidth;
      line.dwStyle = m_pPen->dwStyle;
      if (line.dwStyle == 4 || line.dwStyle == 5) {
        const LONG* p = m_pPen->plDashes != nullptr ? m_pPen->plDashes : m_pPen->alDashes;
        const DWORD c = std::min<DWORD>(m_pPen->cDashes, 20);
        LONGLONG sum = 0;
        for (DWORD i = 0; i < c; ++i) {
          // An entry of 3 becomes 96, which is six pixels; a negative entry counts as zero.
          const LONGLONG v = p[i] < 0 ? 0 : (LONGLONG)p[i] * kStyleUnit;
          line.dashes.push_back(v);
          sum += v;
        }
        // a style without any length draws as a solid line
        if (sum == 0) {
          // With only zero lengths, VSkipStyle and VNextElement would never use up a segment and
          // the walk would not end.
          line.dashes.clear();
          line.dwStyle = 0;
        }
      } else {
        line.dwStyle = 0;
      }
      m_lines.push_back(std::move(line));
      m_fOpen = TRUE;
    }
    m_ptCurrent = pptfx[cPoints - 1];
    m_fHasPoint = TRUE;
  } catch (const std::bad_alloc&) {
    // the points are dropped
  }
}

// ---------------------------------------------------------------- enumeration

void CLineRasterizer::VEnumStart() {
  m_iLine = 0;
  m_iPoint = 0;
  m_fLineLoaded = FALSE;
  m_cSegPixels = 0;
  m_cElemPixels = 0;
  m_fRun = FALSE;
  m_iDash = 0;
  m_fGap = FALSE;
  m_left = 0;
  m_fStyled = FALSE;
  if (!m_lines.empty() && !m_lines[0].dashes.empty()) {
    m_fGap = m_lines[0].dwStyle == 5;
    m_left = m_lines[0].dashes[0];
  }
}

BOOL CLineRasterizer::BLoadPolyline() {
  for (;;) {
    if (m_iLine >= m_lines.size()) return FALSE;
    const POLYLINE& line = m_lines[m_iLine];
    if (!m_fLineLoaded) {
      m_fStyled = !line.dashes.empty();
      // The dash position is not restarted for each polyline: it runs on from the previous one,
      // and only an index beyond this polyline's dashes goes back to the first.
      if (m_fStyled && m_iDash >= line.dashes.size()) {
        m_iDash = 0;
        m_left = line.dashes[0];
      }
      m_fLineLoaded = TRUE;
    }
    // Once advanced, m_iPoint names the end of the segment: three points give segments ending at 1
    // and 2. A polyline of one point has no segment.
    if (m_iPoint + 1 >= line.points.size()) {
      ++m_iLine;
      m_iPoint = 0;
      m_fLineLoaded = FALSE;
      continue;
    }
    ++m_iPoint;
    if (BStartSegment()) return TRUE;
  }
}

void CLineRasterizer::VSkipStyle(LONGLONG len) {
  if (!m_fStyled || len <= 0) return;
  const std::vector<LONGLONG>& d = m_lines[m_iLine].dashes;
  LONGLONG period = 0;
  for (LONGLONG v : d) period += v;
  if (d.size() & 1) period *= 2;  // the gap flag comes back after two rounds
  // Whole periods change nothing and are dropped. With dashes 96 and 32, the first still full, a
  // length of 1000 shrinks to 96 + 904 % 128 = 104, which ends 8 into the gap and leaves 24 of it.
  if (period > 0 && len > m_left + period) len = m_left + (len - m_left) % period;
  while (len > 0) {
    if (len < m_left) {
      m_left -= len;
      return;
    }
    len -= m_left;
    m_iDash = (m_iDash + 1) % d.size();
    m_fGap = !m_fGap;
    m_left = d[m_iDash];
  }
}

BOOL CLineRasterizer::BStartSegment() {
  const POLYLINE& line = m_lines[m_iLine];
  double px = line.points[m_iPoint - 1].x, py = line.points[m_iPoint - 1].y;
  double qx = line.points[m_iPoint].x, qy = line.points[m_iPoint].y;
  const LONGLONG fullLength = IIntegerLength((LONGLONG)qx - (LONGLONG)px, (LONGLONG)qy - (LONGLONG)py);
  // Only the part near the bounds is walked (a margin of the thickening and
  // the snapping): the rest would be cut away by the enumerator anyway.
  const double m = 64;
  const double left = (double)line.bounds.left * 16 - m, right = (double)line.bounds.right * 16 + m;
  const double top = (double)line.bounds.top * 16 - m, bottom = (double)line.bounds.bottom * 16 + m;
  double t0 = 0, t1 = 1;
  const double dx = qx - px, dy = qy - py;
  // Parametric clipping: each edge narrows the visible part t0..t1 of the segment. A negative p
  // enters across the edge and raises t0, a positive one leaves and lowers t1; with p zero the
  // segment runs parallel and survives only if it lies inside.
  auto clipEdge = [&](double p, double q) {
    if (p == 0) return q >= 0;
    const double r = q / p;
    if (p < 0) {
      if (r > t1) return false;
      if (r > t0) t0 = r;
    } else {
      if (r < t0) return false;
      if (r < t1) t1 = r;
    }
    return true;
  };
  if (!(clipEdge(-dx, px - left) && clipEdge(dx, right - px) && clipEdge(-dy, py - top) &&
        clipEdge(dy, bottom - py))) {
    // An invisible segment still uses up its dash length, or the dashes after it would shift.
    VSkipStyle(fullLength);
    return FALSE;
  }
  if (t0 > 0 || t1 < 1) {
    // The part cut off in front consumes its share of the pattern before the walk begins at the
    // clipped point.
    VSkipStyle((LONGLONG)(t0 * (double)fullLength));
    const double nx0 = px + t0 * dx, ny0 = py + t0 * dy, nx1 = px + t1 * dx, ny1 = py + t1 * dy;
    px = std::floor(nx0);
    py = std::floor(ny0);
    qx = std::floor(nx1);
    qy = std::floor(ny1);
  }
  const LONGLONG sx0 = Snap((LONGLONG)px), sy0 = Snap((LONGLONG)py);
  const LONGLONG sx1 = Snap((LONGLONG)qx), sy1 = Snap((LONGLONG)qy);
  const LONGLONG ddx = sx1 - sx0, ddy = sy1 - sy0;
  m_sx = ddx < 0 ? -16 : 16;
  m_sy = ddy < 0 ? -16 : 16;
  m_fXMajor = Abs(ddy) < Abs(ddx);
  m_major = std::max(Abs(ddx), Abs(ddy));
  m_minor = std::min(Abs(ddx), Abs(ddy));
  // Bresenham's error term. A major distance of 160 and a minor one of 32 start it at -96, and
  // BEnum then collects runs of 3, 5 and 2 pixels.
  m_err = 2 * m_minor - m_major;
  // The end pixel is left to the next segment, so a distance of 160 makes ten pixels; a segment
  // without length still gets one.
  m_cSegPixels = std::max<LONGLONG>(m_major, 16) / 16;
  m_x = (LONG)sx0;
  m_y = (LONG)sy0;
  m_euclid = IIntegerLength((LONGLONG)qx - (LONGLONG)px, (LONGLONG)qy - (LONGLONG)py);
  m_pos = 0;
  m_majorPos = 0;
  m_cElemPixels = 0;
  m_fRun = FALSE;
  return TRUE;
}

// The next dash or gap of the current segment (the whole segment for solid
// pens): how many pixels along the major axis it covers.
void CLineRasterizer::VNextElement() {
  // A zero length would be a divisor below, so its single pixel is decided by the current element
  // alone.
  if (!m_fStyled || m_euclid == 0) {
    m_cElemPixels = m_cSegPixels;
    m_fDrawing = !m_fStyled || !m_fGap;
    return;
  }
  const std::vector<LONGLONG>& d = m_lines[m_iLine].dashes;
  // Pixels already walked plus those left: the full major distance of the segment.
  const LONGLONG total = m_cSegPixels * 16 + m_majorPos;
  const LONGLONG end = m_pos + m_left;
  LONGLONG majorEnd;
  BOOL finished;
  if (end < m_euclid) {
    // Dashes are measured along the line but walked along the major axis: with a major distance of
    // 640 and a length of 800, a dash ending at 160 ends at 128, after eight pixels.
    majorEnd = std::min(Snap(end * m_major / m_euclid), total);
    m_pos = end;
    finished = TRUE;
  } else {
    // The element reaches the end of the segment and takes all remaining pixels; what is left of
    // it carries over into the next segment.
    majorEnd = total;
    m_left -= m_euclid - m_pos;
    m_pos = m_euclid;
    finished = m_left == 0;
  }
  if (majorEnd < m_majorPos) majorEnd = m_majorPos;
  m_cElemPixels = (majorEnd - m_majorPos) / 16;
  m_majorPos += m_cElemPixels * 16;
  m_fDrawing = !m_fGap;
  if (finished) {
    m_iDash = (m_iDash + 1) % d.size();
    m_fGap = !m_fGap;
    m_left = d[m_iDash];
  }
}

void CLineRasterizer::VEmit(LONG x0, LONG y0, LONG x1, LONG y1) {
  // Leftward and upward runs arrive end first, hence the swaps below.
  if (m_batch.c >= 32) return;
  if (x1 < x0) std::swap(x0, x1);
  if (y1 < y0) std::swap(y0, y1);
  const POLYLINE& line = m_lines[m_iLine];
  if (line.dwWidth == 2) {
    const LONG thick = 16;
    if (m_fXMajor) {
      if (m_sy <= 0)
        y1 += thick;
      else
        y0 -= thick;
    } else {
      if (m_sx <= 0)
        x1 += thick;
      else
        x0 -= thick;
    }
  }
  // Right and bottom are exclusive: a run from x 160 to 208 at y 32 becomes 10, 2, 14, 3.
  m_batch.arcl[m_batch.c++] = RECTL{x0 >> 4, y0 >> 4, (x1 >> 4) + 1, (y1 >> 4) + 1};
}

void CLineRasterizer::VFlushRun() {
  // Runs in a gap are walked like the others but dropped here.
  if (m_fRun && m_fDrawing) VEmit(m_rx0, m_ry0, m_rx1, m_ry1);
  m_fRun = FALSE;
}

BOOL CLineRasterizer::BEnum() {
  m_batch.c = 0;
  for (;;) {
    // The whole walk lives in members, so the next call resumes exactly where a full batch
    // stopped.
    if (m_batch.c >= kBatchLimit) return TRUE;
    if (m_cSegPixels == 0) {
      // The run must go out before the next segment is loaded, because VEmit reads the direction
      // and polyline of the old one.
      VFlushRun();
      if (m_batch.c >= kBatchLimit) return TRUE;
      if (!BLoadPolyline()) return m_batch.c > 0;
      continue;
    }
    if (m_cElemPixels == 0) {
      // Flushed first, since VNextElement changes m_fDrawing, which still belongs to the finished
      // element.
      VFlushRun();
      VNextElement();
      continue;
    }
    if (!m_fRun) {
      m_rx0 = m_x;
      m_ry0 = m_y;
      m_fRun = TRUE;
    }
    if (m_minor == 0) {
      // straight along one axis: the whole element at once
      const LONGLONG n = std::min(m_cSegPixels, m_cElemPixels);
      const LONGLONG step = (m_fXMajor ? m_sx : m_sy);
      if (m_fXMajor) {
        m_rx1 = (LONG)(m_x + (n - 1) * step);
        m_ry1 = m_y;
        m_x = (LONG)(m_x + n * step);
      } else {
        m_rx1 = m_x;
        m_ry1 = (LONG)(m_y + (n - 1) * step);
        m_y = (LONG)(m_y + n * step);
      }
      m_cSegPixels -= n;
      m_cElemPixels -= n;
      continue;
    }
    // one pixel of a slanted segment
    m_rx1 = m_x;
    m_ry1 = m_y;
    --m_cSegPixels;
    --m_cElemPixels;
    // The next pixel moves along the minor axis too, so the run ends with this one.
    if (m_err >= 1) {
      VFlushRun();
      m_err -= 2 * (m_major - m_minor);
      if (m_fXMajor)
        m_y += m_sy;
      else
        m_x += m_sx;
    } else {
      m_err += 2 * m_minor;
    }
    if (m_fXMajor)
      m_x += m_sx;
    else
      m_y += m_sy;
  }
}
