// The scaling sources: edge-directed enlargement (whole images and
// rectangles that do not start on a multiple of the factor, in every
// orientation), nearest-neighbour stretching and glyph smoothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commonrenderextn/imaging/scaledsource.h"
#include "commonrenderextn/imaging/tests/testpixels.h"

namespace {

using imagingtest::ReadBits;
using imagingtest::Rows;

TEST(ScaledImageSource, CellSplitAlongTheDiagonalOfSmallerDifference) {
  // A = 0, B' = 100 (upper row), C = 100, D = 0 (lower row), N = 4: a tie
  // splits along A-D; row 3 takes the lower gradient -100 for its steps.
  const BYTE upper[2] = {0, 100}, lower[2] = {100, 0};
  BYTE out[4][5] = {};
  CScaledImageSource::VInterpolateRows(upper, lower, 2, 1, 4, &out[0][0], 5, 0);
  EXPECT_EQ(std::vector<int>(out[0], out[0] + 5), (std::vector<int>{0, 25, 50, 75, 100}));
  EXPECT_EQ(std::vector<int>(out[3], out[3] + 5), (std::vector<int>{75, 50, 25, 0, 25}));
  // |B' - C| < |A - D|: split along B'-C, row 1 takes the upper gradient for N - 1 = 3 steps
  const BYTE u2[2] = {0, 40}, l2[2] = {100, 90};
  CScaledImageSource::VInterpolateRows(u2, l2, 2, 1, 4, &out[0][0], 5, 0);
  EXPECT_EQ(std::vector<int>(out[1], out[1] + 5), (std::vector<int>{25, 35, 45, 55, 52}));
}

TEST(ScaledImageSource, WholeImagePutsEachPixelInTheMiddleOfItsBlock) {
  BYTE grey[2] = {0, 100};
  CBitmapImageSource bmp;
  bmp.VSetBitmap(2, 1, 8, 1, 4, grey);
  CScaledImageSource src(&bmp, 8);
  src.dwFactor = 2;
  ASSERT_TRUE(src.BBegin(nullptr));
  EXPECT_EQ(src.rcl.right, 4);
  EXPECT_EQ(src.rcl.bottom, 2);
  EXPECT_EQ(imagingtest::ReadRows(src), (Rows{{0, 0, 50, 100}, {0, 0, 50, 100}}));

  // three channels interpolate independently
  BYTE bgr[6] = {0, 0, 0, 100, 50, 200};
  bmp.VSetBitmap(2, 1, 24, 1, 8, bgr);
  CScaledImageSource src24(&bmp, 24);
  src24.dwFactor = 2;
  ASSERT_TRUE(src24.BBegin(nullptr));
  EXPECT_EQ(imagingtest::ReadRows(src24, 3)[0], (std::vector<int>{0, 0, 0, 0, 0, 0, 50, 25, 100, 100, 50, 200}));
}

// A 5 x 5 ramp whose enlargement by 4 is exact: pixel (x, y) = 8x + 40y, so
// the enlarged pixel (X, Y) inside the image is 2X + 10Y.
struct Ramp {
  BYTE bits[5][8] = {};
  Ramp() {
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 5; ++x) bits[y][x] = BYTE(8 * x + 40 * y);
  }
};

TEST(ScaledImageSource, RectanglesStartAtTheirOwnFirstRowAndColumnInEveryOrientation) {
  struct Case {
    RECTL rcl;
    BOOL mirror, flip;
    LONG angle;
  } cases[] = {
      {{0, 0, 4, 4}, 0, 0, 0},    {{1, 2, 7, 9}, 0, 0, 0},   {{3, 5, 9, 11}, 0, 0, 0},  {{5, 1, 6, 3}, 0, 0, 0},
      {{2, 3, 16, 16}, 0, 0, 0},  {{1, 2, 7, 9}, 1, 0, 0},   {{3, 5, 9, 11}, 0, 1, 0},  {{2, 3, 16, 16}, 1, 1, 0},
      {{4, 4, 8, 8}, 0, 1, 0},    {{1, 2, 7, 9}, 0, 0, 90},  {{3, 5, 9, 11}, 1, 0, 90}, {{2, 3, 16, 16}, 0, 1, 90},
      {{5, 1, 6, 3}, 1, 1, 90},   {{4, 4, 8, 8}, 0, 0, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rect " << c.rcl.left << "," << c.rcl.top << "," << c.rcl.right << ","
                                    << c.rcl.bottom << " mirror " << c.mirror << " flip " << c.flip << " angle "
                                    << c.angle);
    Ramp ramp;
    CBitmapImageSource bmp;
    bmp.VSetBitmap(5, 5, 8, 1, 8, &ramp.bits[0][0]);
    CScaledImageSource src(&bmp, 8);
    src.dwFactor = 4;
    ORIENTATION o = {c.mirror, c.flip, c.angle, nullptr};
    src.VSetOrientation(&o);
    ASSERT_TRUE(src.BBegin(&c.rcl));
    Rows rows = imagingtest::ReadRows(src);
    const LONG w = c.rcl.right - c.rcl.left, h = c.rcl.bottom - c.rcl.top;
    const bool turned = c.angle == 90;
    ASSERT_EQ(LONG(rows.size()), turned ? w : h);
    bool all = true;
    for (size_t k = 0; k < rows.size(); ++k) {
      ASSERT_EQ(LONG(rows[k].size()), turned ? h : w);
      for (size_t j = 0; j < rows[k].size(); ++j) {
        LONG X, Y;
        if (!turned) {
          Y = c.flip ? c.rcl.bottom - 1 - LONG(k) : c.rcl.top + LONG(k);
          X = c.mirror ? c.rcl.right - 1 - LONG(j) : c.rcl.left + LONG(j);
        } else {
          X = c.mirror ? c.rcl.left + LONG(k) : c.rcl.right - 1 - LONG(k);
          Y = c.flip ? c.rcl.bottom - 1 - LONG(j) : c.rcl.top + LONG(j);
        }
        if (rows[k][j] != 2 * X + 10 * Y) {
          ADD_FAILURE() << "row " << k << " pixel " << j << ": " << rows[k][j] << " for (" << X << "," << Y << ")";
          all = false;
        }
        if (!all) break;
      }
      if (!all) break;
    }
  }
}

TEST(ScaledImageSource, RectanglesReachingTheEdgeRepeatTheEdgePixels) {
  // Read whole, pixel (X, Y) of the ramp enlarged by 4 holds source
  // position ((X - 2) / 4, (Y - 2) / 4), the edges repeated; a rectangle
  // that reaches the right and bottom edges is padded the same way at its
  // ends.
  auto clamp = [](LONG v, LONG lo, LONG hi) { return std::min(std::max(v, lo), hi); };
  struct Case {
    RECTL rcl;
    LONG lo;  // the first enlarged position the rectangle interpolates from
  } cases[] = {{{0, 0, 20, 20}, 0}, {{8, 8, 20, 20}, 8}};
  for (const Case& c : cases) {
    Ramp ramp;
    CBitmapImageSource bmp;
    bmp.VSetBitmap(5, 5, 8, 1, 8, &ramp.bits[0][0]);
    CScaledImageSource src(&bmp, 8);
    src.dwFactor = 4;
    ASSERT_TRUE(src.BBegin(&c.rcl));
    Rows rows = imagingtest::ReadRows(src);
    ASSERT_EQ(LONG(rows.size()), c.rcl.bottom - c.rcl.top);
    for (size_t k = 0; k < rows.size(); ++k)
      for (size_t j = 0; j < rows[k].size(); ++j) {
        const LONG X = c.rcl.left + LONG(j), Y = c.rcl.top + LONG(k);
        ASSERT_EQ(rows[k][j], 2 * clamp(X - 2, c.lo, 16) + 10 * clamp(Y - 2, c.lo, 16)) << X << "," << Y;
      }
  }
  // a rectangle beyond the enlarged image is cut to it
  Ramp ramp;
  CBitmapImageSource bmp;
  bmp.VSetBitmap(5, 5, 8, 1, 8, &ramp.bits[0][0]);
  CScaledImageSource src(&bmp, 8);
  src.dwFactor = 4;
  const RECTL beyond = {18, 18, 40, 40};
  ASSERT_TRUE(src.BBegin(&beyond));
  EXPECT_EQ(imagingtest::ReadRows(src), (Rows{{192, 192}, {192, 192}}));
  CScaledImageSource none(nullptr, 8);
  EXPECT_FALSE(none.BBegin(nullptr));
}

TEST(StretchStepper, EachOutputPixelTakesTheSourcePixelUnderItsCentre) {
  struct Case {
    LONG S, D, start, end;
    LONG first, srcEnd;
    std::vector<LONG> counts;  // per source pixel from `first`
  } cases[] = {
      {3, 7, 0, 7, 0, 3, {2, 3, 2}},
      {7, 3, 0, 3, 1, 7, {1, 0, 0, 1, 0, 1}},  // pixels 1, 4 and 6 are taken
      {3, 7, 1, 7, 0, 3, {1, 3, 2}},           // a range not starting at 0
      {3, 7, 3, 6, 1, 3, {2, 1}},
      {7, 3, 1, 3, 3, 7, {0, 1, 0, 1}},
      {4, 4, 1, 3, 1, 3, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.S << " onto " << c.D << " [" << c.start << "," << c.end << ")");
    STRETCHSTEPPER st = {};
    LONG first = -1, end = -1;
    st.VSetup(c.S, c.D, c.start, c.end, &first, &end);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(end, c.srcEnd);
    std::vector<LONG> counts;
    for (LONG a = first; a < end; ++a) counts.push_back(st.IStep());
    EXPECT_EQ(counts, c.counts);
  }
}

TEST(TransformedImageSource, StretchesRowsAndRepeatsThemWithoutCopying) {
  struct Case {
    const char* name;
    BYTE row[8];
    LONG S, D;
    RECTL* prcl;
    BOOL mirror;
    std::vector<int> expected;
  };
  RECTL middle = {2, 0, 5, 3};
  Case cases[] = {
      {"3 onto 7", {10, 20, 30}, 3, 7, nullptr, FALSE, {10, 10, 20, 20, 20, 30, 30}},
      {"7 onto 3", {0, 10, 20, 30, 40, 50, 60}, 7, 3, nullptr, FALSE, {10, 40, 60}},
      {"part of 3 onto 7", {10, 20, 30}, 3, 7, &middle, FALSE, {20, 20, 20}},
      {"3 onto 7 mirrored", {10, 20, 30}, 3, 7, nullptr, TRUE, {30, 30, 20, 20, 20, 10, 10}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    CBitmapImageSource bmp;
    bmp.VSetBitmap(c.S, 1, 8, 1, 8, c.row);
    CTransformedImageSource src(&bmp, 8);
    const RECTL all = {0, 0, c.S, 1};
    src.VSetup(&all, c.D, 3);
    ORIENTATION o = {c.mirror, FALSE, 0, nullptr};
    src.VSetOrientation(&o);
    ASSERT_TRUE(src.BBegin(c.prcl));
    ROWBLOCK* p = src.PNextRowBlock();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->lStride, 0);  // the one source row gives all three output rows
    EXPECT_EQ(p->cRows, 3u);
    EXPECT_EQ(std::vector<int>(p->apbPlanes[0], p->apbPlanes[0] + c.expected.size()), c.expected);
    EXPECT_EQ(src.PNextRowBlock(), nullptr);
  }
}

TEST(TransformedImageSource, CopiesBitsAndNibbles) {
  BYTE bits[4] = {0xA0};  // 1 0 1
  CBitmapImageSource bmp;
  bmp.VSetBitmap(3, 1, 1, 1, 4, bits);
  CTransformedImageSource src(&bmp, 1);
  const RECTL all = {0, 0, 3, 1};
  src.VSetup(&all, 7, 1);
  ASSERT_TRUE(src.BBegin(nullptr));
  EXPECT_EQ(ReadBits(src), (std::vector<std::string>{"1100011"}));

  BYTE nibbles[4] = {0x12, 0x30};  // 1 2 3
  CBitmapImageSource bmp4;
  bmp4.VSetBitmap(3, 1, 4, 1, 4, nibbles);
  CTransformedImageSource src4(&bmp4, 4);
  src4.VSetup(&all, 7, 1);
  ASSERT_TRUE(src4.BBegin(nullptr));
  ROWBLOCK* p = src4.PNextRowBlock();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->apbPlanes[0][0], 0x11);
  EXPECT_EQ(p->apbPlanes[0][1], 0x22);
  EXPECT_EQ(p->apbPlanes[0][2], 0x23);
  EXPECT_EQ(p->apbPlanes[0][3] & 0xF0, 0x30);
}

TEST(BufferedImageSource, SmoothingKernelHoldsTheMeasuredWeights) {
  // Factor 2, sub-position (1, 1), centre window row: the weight of each
  // column is the entry whose pattern has only that column clear.
  const DWORD expected[5] = {1357744, 196957761, 754481453, 313214604, 6873580};
  for (DWORD j = 0; j < 5; ++j)
    EXPECT_EQ(CBufferedImageSource::DWKernelEntry(2, 1, 1, 2, 31 & ~(1u << (4 - j))), expected[j]) << j;
  // every sub-position weighs 2^31 in all, and nothing when no column is background
  for (DWORD N = 2; N <= 4; ++N)
    for (DWORD s = 0; s < N; ++s)
      for (DWORD m = 0; m < N; ++m) {
        long long total = 0;
        for (DWORD k = 0; k < 5; ++k) {
          total += CBufferedImageSource::DWKernelEntry(N, s, m, k, 0);
          EXPECT_EQ(CBufferedImageSource::DWKernelEntry(N, s, m, k, 31), 0u);
        }
        EXPECT_NEAR(double(total), 2147483648.0, 16.0) << N << " " << s << " " << m;
      }
}

TEST(BufferedImageSource, SmoothedGlyphsKeepTheirSizeAndASquareStaysSquare) {
  // 12 x 12 with a 6 x 6 square at (3, 3): enlarged by 2 it covers exactly
  // [6, 18) in both directions (the kernel keeps 1-pixel-deep edges inside
  // and clears the corner outside).
  std::vector<BYTE> mem(12 * 4, 0);
  for (int y = 3; y < 9; ++y)
    for (int x = 3; x < 9; ++x) mem[y * 4 + x / 8] |= BYTE(0x80 >> (x % 8));
  CBitmapImageSource bmp;
  bmp.VSetBitmap(12, 12, 1, 1, 4, mem.data());
  CBufferedImageSource src(1);
  src.pWrapped = &bmp;
  src.dwFactor = 2;
  const RECTL all = {0, 0, 12, 12};
  ASSERT_TRUE(src.BBegin(&all));
  std::vector<std::string> rows = ReadBits(src);
  ASSERT_EQ(rows.size(), 24u);
  for (int Y = 0; Y < 24; ++Y) {
    std::string expected(24, '0');
    if (Y >= 6 && Y < 18) std::fill(expected.begin() + 6, expected.begin() + 18, '1');
    EXPECT_EQ(rows[Y], expected) << Y;
  }
}

TEST(BufferedImageSource, EveryGlyphRowGivesItsOutputRows) {
  struct Case {
    std::vector<std::string> glyph;
    DWORD N;
    size_t rows;
  } cases[] = {{{"0110", "0110"}, 3, 6}, {{"0110", "0110", "0110"}, 3, 9}, {{"1"}, 4, 4}};
  for (const Case& c : cases) {
    std::vector<BYTE> mem(c.glyph.size() * 4, 0);
    for (size_t y = 0; y < c.glyph.size(); ++y)
      for (size_t x = 0; x < c.glyph[y].size(); ++x)
        if (c.glyph[y][x] == '1') mem[y * 4 + x / 8] |= BYTE(0x80 >> (x % 8));
    CBitmapImageSource bmp;
    bmp.VSetBitmap(LONG(c.glyph[0].size()), LONG(c.glyph.size()), 1, 1, 4, mem.data());
    CBufferedImageSource src(1);
    src.pWrapped = &bmp;
    src.dwFactor = c.N;
    const RECTL all = {0, 0, LONG(c.glyph[0].size()), LONG(c.glyph.size())};
    ASSERT_TRUE(src.BBegin(&all));
    std::vector<std::string> rows = ReadBits(src);
    EXPECT_EQ(rows.size(), c.rows);
    EXPECT_EQ(rows[0].size(), c.glyph[0].size() * c.N);
  }
}

TEST(BufferedImageSource, ReplicatesWithoutSmoothingAndRefusesOtherFactors) {
  BYTE mem[8] = {0xA0, 0, 0, 0, 0x40, 0, 0, 0};  // "101", "010"
  CBitmapImageSource bmp;
  bmp.VSetBitmap(3, 2, 1, 1, 4, mem);
  CBufferedImageSource plain(0);
  plain.pWrapped = &bmp;
  plain.dwFactor = 2;
  const RECTL all = {0, 0, 3, 2};
  ASSERT_TRUE(plain.BBegin(&all));
  EXPECT_EQ(ReadBits(plain), (std::vector<std::string>{"110011", "110011", "001100", "001100"}));
  // a rectangle not at the origin is replicated from its own first pixel
  const RECTL right = {1, 0, 3, 2};
  ASSERT_TRUE(plain.BBegin(&right));
  EXPECT_EQ(ReadBits(plain), (std::vector<std::string>{"0011", "0011", "1100", "1100"}));

  CBufferedImageSource smooth(1);
  smooth.pWrapped = &bmp;
  smooth.dwFactor = 5;
  EXPECT_FALSE(smooth.BBegin(&all));
  EXPECT_EQ(smooth.PNextRowBlock(), nullptr);
  CBufferedImageSource unwrapped(1);
  EXPECT_FALSE(unwrapped.BBegin(&all));
}

}  // namespace
