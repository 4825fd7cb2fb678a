// How the sample printer's colour tables are made.
//
// Grid: 17 x 17 x 17 nodes per output channel; node i of a dimension stands
// for input level 16 * i (node 16 for 255), red driving dimension 0, green 1,
// blue 2. Every node value is computed from that input colour:
//
// 1. sRGB decoding: each channel to linear light with the sRGB transfer curve
//    (linear below 0.04045, else ((v + 0.055) / 1.055)^2.4).
// 2. Device RGB sets: a 3 x 3 matrix whose rows sum to 1 (so neutrals stay
//    neutral) raises saturation to make up for the dull primaries of the inks
//    (diagonal 1.12 for graphics and text, 1.05 for photos); the result is
//    clipped to 0..1 and encoded with the printer's tone response, a power
//    of 1 / 2.4 (graphics) or 1 / 2.3 (photos) instead of sRGB's curve, which
//    lightens the mid-tones against the dot gain of ink on paper.
// 3. CMYK set: from the graphics set's device RGB, the complements c, m, y.
//    Black generation: black starts at 35 % of the grey component
//    g = min(c, m, y), k = ((g - 0.35) / 0.65)^1.4 above it, and 80 % of k is
//    taken out of c, m and y (under-colour removal). Grey balance: equal
//    amounts of the three inks print a warm grey, so what is left of magenta
//    and yellow is scaled by 0.90 and 0.86. Total ink is limited to 280 %:
//    c, m and y are scaled down together when c + m + y + k exceeds 2.8.
// 4. Grey curve blocks (three-table sets): entry v is the device level for
//    the neutral input v by steps 1 and 2, so greys bypass the grid and stay
//    exactly neutral.
//
// File layout: directory (64 big-endian offsets) at 0; set s at the offset in
// entry s, its grey block at entry s + kGreyDistance. Sets 0 and 1 have
// big-endian headers, set 2 a little-endian header (both orders occur).
#include "models/colortables/colortablebuilder.h"

#include <algorithm>
#include <cmath>

namespace cvx::colortables {
namespace {

constexpr int kPoints = 17;

double DecodeSrgb(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

uint8_t ToByte(double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

double NodeLevel(int i) { return std::min(16 * i, 255) / 255.0; }

struct DeviceRgb {
  double saturation;  // diagonal of the matrix
  double gamma;       // printer tone response
  void Convert(const double in[3], double out[3]) const {
    const double lin[3] = {DecodeSrgb(in[0]), DecodeSrgb(in[1]), DecodeSrgb(in[2])};
    const double off = (1.0 - saturation) / 2.0;
    for (int c = 0; c < 3; ++c) {
      double v = 0;
      for (int k = 0; k < 3; ++k) v += (k == c ? saturation : off) * lin[k];
      out[c] = std::pow(std::clamp(v, 0.0, 1.0), 1.0 / gamma);
    }
  }
};

constexpr DeviceRgb kGraphics{1.12, 2.4};
constexpr DeviceRgb kPhoto{1.05, 2.3};

void ToCmyk(const double in[3], double cmyk[4]) {
  double rgb[3];
  kGraphics.Convert(in, rgb);
  double c = 1.0 - rgb[0], m = 1.0 - rgb[1], y = 1.0 - rgb[2];
  const double g = std::min({c, m, y});
  const double k = g <= 0.35 ? 0.0 : std::pow((g - 0.35) / 0.65, 1.4);
  c = std::max(0.0, c - 0.8 * k);
  m = std::max(0.0, m - 0.8 * k) * 0.90;
  y = std::max(0.0, y - 0.8 * k) * 0.86;
  const double total = c + m + y + k;
  if (total > 2.8) {
    const double scale = (2.8 - k) / (c + m + y);
    c *= scale;
    m *= scale;
    y *= scale;
  }
  cmyk[0] = c;
  cmyk[1] = m;
  cmyk[2] = y;
  cmyk[3] = k;
}

void Put16(std::vector<uint8_t>& f, size_t at, uint16_t v, bool bigEndian) {
  f[at] = uint8_t(bigEndian ? v >> 8 : v);
  f[at + 1] = uint8_t(bigEndian ? v : v >> 8);
}

void Put32Be(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (24 - 8 * i));
}

void AppendSet(std::vector<uint8_t>& f, int selector, int tables, bool bigEndian,
               const std::vector<std::vector<uint8_t>>& grids, const std::vector<uint8_t>& grey) {
  Put32Be(f, 4 * selector, uint32_t(f.size()));
  const size_t h = f.size();
  f.resize(h + 512, 0);
  const uint8_t sig[4] = {0x43, 0x49, 0x53, 0x20};
  for (int i = 0; i < 4; ++i) f[h + i] = bigEndian ? sig[i] : sig[3 - i];
  for (int t = 0; t < 4; ++t)
    for (int d = 0; d < 3; ++d) Put16(f, h + 6 + 8 * t + 2 * d, t < tables ? kPoints : 0, bigEndian);
  Put16(f, h + 50, uint16_t(tables), bigEndian);
  Put16(f, h + 52, 3, bigEndian);
  for (const auto& grid : grids) f.insert(f.end(), grid.begin(), grid.end());
  if (!grey.empty()) {
    Put32Be(f, 4 * (selector + kGreyDistance), uint32_t(f.size()));
    f.insert(f.end(), grey.begin(), grey.end());
  }
}

template <class Fn>
std::vector<std::vector<uint8_t>> Grids(int tables, Fn convert) {
  std::vector<std::vector<uint8_t>> grids(tables, std::vector<uint8_t>(kPoints * kPoints * kPoints));
  for (int r = 0; r < kPoints; ++r)
    for (int g = 0; g < kPoints; ++g)
      for (int b = 0; b < kPoints; ++b) {
        const double in[3] = {NodeLevel(r), NodeLevel(g), NodeLevel(b)};
        double out[4] = {};
        convert(in, out);
        for (int t = 0; t < tables; ++t) grids[t][(r * kPoints + g) * kPoints + b] = ToByte(out[t]);
      }
  return grids;
}

std::vector<uint8_t> GreyBlock(const DeviceRgb& device) {
  std::vector<uint8_t> block(256);
  for (int v = 0; v < 256; ++v) {
    const double in[3] = {v / 255.0, v / 255.0, v / 255.0};
    double out[3];
    device.Convert(in, out);
    block[v] = ToByte(out[0]);
  }
  return block;
}

}  // namespace

std::vector<uint8_t> BuildColorTableFile() {
  std::vector<uint8_t> f(256, 0);
  AppendSet(f, kSetGraphicsRgb, 3, true, Grids(3, [](const double* in, double* out) { kGraphics.Convert(in, out); }),
            GreyBlock(kGraphics));
  AppendSet(f, kSetCmyk, 4, true, Grids(4, ToCmyk), {});
  AppendSet(f, kSetPhotoRgb, 3, false, Grids(3, [](const double* in, double* out) { kPhoto.Convert(in, out); }),
            GreyBlock(kPhoto));
  return f;
}

}  // namespace cvx::colortables
