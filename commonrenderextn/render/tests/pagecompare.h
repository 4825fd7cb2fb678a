// Comparing a page read back from a printer stream with the page as the
// platform draws it: both as rows of R, G, B pixels, compared pixel by pixel
// within a colour distance, optionally allowing each pixel to find its match
// one pixel away (for streams that place edges on their own grid).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace pagetest {

using Pixel = std::array<uint8_t, 3>;  // R, G, B

inline constexpr Pixel kWhite = {0xFF, 0xFF, 0xFF};

struct Image {
  Image() = default;
  Image(int w, int h, Pixel fill = kWhite) : width(w), height(h), px(size_t(w) * size_t(h), fill) {}
  int width = 0, height = 0;
  std::vector<Pixel> px;  // rows top to bottom
  Pixel& at(int x, int y) { return px[size_t(y) * size_t(width) + size_t(x)]; }
  const Pixel& at(int x, int y) const { return px[size_t(y) * size_t(width) + size_t(x)]; }
  size_t Ink() const {
    return size_t(std::count_if(px.begin(), px.end(), [](const Pixel& p) { return p != kWhite; }));
  }
};

// The colour distance the raster road's lossy stage merges by: a weighted
// sum of the channel differences, (3 |dR| + 4 |dG| + 2 |dB|) / 8.
inline int MergeDistance(const Pixel& a, const Pixel& b) {
  return (3 * std::abs(a[0] - b[0]) + 4 * std::abs(a[1] - b[1]) + 2 * std::abs(a[2] - b[2])) / 8;
}

// A bound for the merged colour of a pixel: every merge level averages
// groups closer than the threshold T, T/2, T/4 ... of the level before, so
// a pixel moves less than T in all, plus one unit of integer rounding per
// channel and level (five levels at most).
inline int MergeTolerance(int threshold) { return threshold == 0 ? 0 : threshold + 6; }

struct Comparison {
  size_t compared = 0, differing = 0;
  int worst = 0;           // largest distance found
  int firstX = -1, firstY = -1;
  Pixel got{}, want{};     // at the first difference
  std::string Describe() const {
    auto hex = [](const Pixel& p) {
      char b[8];
      snprintf(b, sizeof b, "%02X%02X%02X", p[0], p[1], p[2]);
      return std::string(b);
    };
    if (!differing) return std::to_string(compared) + " pixels alike";
    return std::to_string(differing) + " of " + std::to_string(compared) + " pixels differ (worst distance " +
           std::to_string(worst) + "), first at " + std::to_string(firstX) + "," + std::to_string(firstY) + ": " +
           hex(got) + " for " + hex(want);
  }
};

// Pixel by pixel over the area both images cover: a pixel differs when its
// distance exceeds `tolerance`; with `reach` 1 it only differs when no
// pixel of the other image within one pixel (either way) is that close.
// With `inkOnly`, only the pixels of `got` that are not white are compared,
// each with `want` alone (for a page read back in part).
inline Comparison Compare(const Image& got, const Image& want, int tolerance, int reach = 0, bool inkOnly = false) {
  Comparison c;
  const int w = std::min(got.width, want.width), h = std::min(got.height, want.height);
  auto nearest = [&](const Image& a, const Image& b, int x, int y) {
    int best = MergeDistance(a.at(x, y), b.at(x, y));
    for (int dy = -reach; dy <= reach && best > tolerance; ++dy)
      for (int dx = -reach; dx <= reach && best > tolerance; ++dx) {
        const int u = x + dx, v = y + dy;
        if (u < 0 || v < 0 || u >= w || v >= h) continue;
        best = std::min(best, MergeDistance(a.at(x, y), b.at(u, v)));
      }
    return best;
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (inkOnly && got.at(x, y) == kWhite) continue;
      ++c.compared;
      int d = nearest(got, want, x, y);
      if (d <= tolerance && reach && !inkOnly) d = nearest(want, got, x, y);
      if (d <= tolerance) continue;
      c.worst = std::max(c.worst, d);
      if (c.differing++ == 0) c.firstX = x, c.firstY = y, c.got = got.at(x, y), c.want = want.at(x, y);
    }
  return c;
}

}  // namespace pagetest
