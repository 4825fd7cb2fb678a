// The icons of the pages' status alerts: the status icon, and the warning
// and error icons of the alert windows (the warning also marks constrained
// list entries), drawn here as 32 x 32 images with
// an alpha channel (smoothed edges by 4 x 4 supersampling).
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/base/resource_table.h"

using namespace cvx::rc;

namespace {

constexpr int kSize = 32;

// One layer: coverage of a shape at a point, and its colour (0xRRGGBB).
struct Layer {
  std::function<bool(double, double)> inside;
  uint32_t rgb;
};

std::vector<DWORD> Draw(const std::vector<Layer>& layers) {
  std::vector<DWORD> px(kSize * kSize, 0);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      double a = 0, r = 0, g = 0, b = 0;
      for (const Layer& l : layers) {
        int hits = 0;
        for (int sy = 0; sy < 4; ++sy)
          for (int sx = 0; sx < 4; ++sx)
            if (l.inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4)) hits++;
        const double c = hits / 16.0;
        // "over" compositing of this layer on what is there
        r = ((l.rgb >> 16) & 0xFF) * c + r * (1 - c);
        g = ((l.rgb >> 8) & 0xFF) * c + g * (1 - c);
        b = (l.rgb & 0xFF) * c + b * (1 - c);
        a = c + a * (1 - c);
      }
      // colour channels above are premultiplied by coverage
      auto ch = [&](double v) { return DWORD(a > 0 ? std::lround(std::min(255.0, v / a)) : 0); };
      px[size_t(y) * kSize + x] = DWORD(std::lround(a * 255)) << 24 | ch(r) << 16 | ch(g) << 8 | ch(b);
    }
  return px;
}

bool InTriangle(double x, double y, double inset) {
  // apex (16, 2 + inset), base from (1 + inset, 29 - inset) to (31 - inset, 29 - inset)
  const double top = 2 + inset, bottom = 29 - inset;
  if (y < top || y > bottom) return false;
  const double half = (y - top) / (bottom - top) * (15 - inset);
  return std::fabs(x - 16) <= half;
}

std::vector<DWORD> Warning() {
  return Draw({
      {[](double x, double y) { return InTriangle(x, y, 0); }, 0x806000},
      {[](double x, double y) { return InTriangle(x, y, 1.6); }, 0xF8CC1C},
      {[](double x, double y) { return std::fabs(x - 16) <= 1.6 && y >= 10 && y <= 20.5; }, 0x000000},
      {[](double x, double y) { return std::hypot(x - 16, y - 24.5) <= 1.9; }, 0x000000},
  });
}

std::vector<DWORD> Error() {
  auto onBar = [](double x, double y, double sign) {
    // distance from the diagonal through the centre
    const double d = std::fabs((x - 16) - sign * (y - 16)) / std::sqrt(2.0);
    return d <= 1.9 && std::fabs(x - 16) <= 7.5 && std::fabs(y - 16) <= 7.5;
  };
  return Draw({
      {[](double x, double y) { return std::hypot(x - 16, y - 16) <= 15; }, 0x801010},
      {[](double x, double y) { return std::hypot(x - 16, y - 16) <= 13.6; }, 0xE03028},
      {[&](double x, double y) { return onBar(x, y, 1) || onBar(x, y, -1); }, 0xFFFFFF},
  });
}

}  // namespace

CVX_RESOURCE_TABLE(AlertIcons, rc) {
  const std::vector<DWORD> warning = Warning();
  // the mark of a constrained entry in the pages' owner-drawn lists
  rc.Icon(225, LANG_NEUTRAL, {MakeIconImage32(kSize, kSize, warning)});
  rc.Icon(335, LANG_NEUTRAL, {MakeIconImage32(kSize, kSize, warning)});
  rc.Icon(336, LANG_NEUTRAL, {MakeIconImage32(kSize, kSize, warning)});
  rc.Icon(337, LANG_NEUTRAL, {MakeIconImage32(kSize, kSize, Error())});
}
