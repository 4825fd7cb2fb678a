// The constraint markers the pages put beside a control that other choices
// hold back (the Paper/Quality page's special-pages marker, the Finishing
// page's markers): a warning triangle with an exclamation mark, drawn on
// olive, the colour the marker buttons key out. 369 normal and 370 pressed
// (one pixel down and to the right), 372 and 371 the same mirrored for
// right-to-left pages.
#include <cstdint>
#include <utility>

#include "platform/base/resource_table.h"
#include "resources/cvxuires/picture_canvas.h"

using namespace cvx::rc;

namespace {

constexpr uint32_t kMarkerKey = 0x808000;  // RGB(128, 128, 0)
constexpr uint32_t kMarkerFill = 0xFFD200;
constexpr uint32_t kMarkerEdge = 0x5A4600;
constexpr uint32_t kMarkerMark = 0x000000;
constexpr int kMarkerSize = 16;

PictureCanvas Marker(int shift, bool mirrored) {
  PictureCanvas p(kMarkerSize, kMarkerSize, kMarkerKey);
  // the triangle, row by row from its apex
  const int apex = 1 + shift, base = 14 + shift, centre = 7 + shift;
  for (int y = apex; y <= base; ++y) {
    const int half = (y - apex) / 2 + 1;
    p.Fill(centre - half + 1, y, centre + half + 1, y + 1, kMarkerFill);
  }
  p.Line(centre, apex, centre - 6, base, kMarkerEdge);
  p.Line(centre + 1, apex, centre + 7, base, kMarkerEdge);
  p.Line(centre - 6, base, centre + 7, base, kMarkerEdge);
  // the exclamation mark
  p.Fill(centre, apex + 4, centre + 2, apex + 9, kMarkerMark);
  p.Fill(centre, apex + 10, centre + 2, apex + 12, kMarkerMark);
  if (mirrored)
    for (int y = 0; y < p.h; ++y)
      for (int x = 0; x < p.w / 2; ++x) std::swap(p.px[(size_t)y * p.w + x], p.px[(size_t)y * p.w + p.w - 1 - x]);
  return p;
}

}  // namespace

CVX_RESOURCE_TABLE(ConstraintMarkers, rc) {
  rc.Bitmap(369, LANG_NEUTRAL, Marker(0, false).Dib());
  rc.Bitmap(370, LANG_NEUTRAL, Marker(1, false).Dib());
  rc.Bitmap(372, LANG_NEUTRAL, Marker(0, true).Dib());
  rc.Bitmap(371, LANG_NEUTRAL, Marker(1, true).Dib());
}
