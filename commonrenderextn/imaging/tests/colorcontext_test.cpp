/*
 * Checks how a colour context converts colours and shares its table and halftone screen, and what
 * the threshold matrices contain. The context tests load a table made of curves alone, hand it to
 * one or more contexts and follow both the converted values and the reference counts. Setup tests
 * fill three contexts from one COLORSETUP and compare pointers to see which objects are shared.
 * Matrix tests read the global arrays directly and check their value counts, spread and first
 * entries.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "commonrenderextn/imaging/colorcontext.h"

namespace {

// The table comes back without a counted reference, as the sharing test below shows: two holders
// give a count of 2. It must therefore be handed to a context, which frees it on the last release.
CColorTable* CurvesOnlyTable() {
  CColorTable* table = nullptr;
  EXPECT_EQ(IColorTableLoad(nullptr, 0, &table, -1, 100, kDefaultColorAdjust, 0), COLORTABLE_OK);
  return table;
}

TEST(ColorContext, StartsWithTheDefaultScreenAndNoTable) {
  CColorContext a, b;
  EXPECT_GT(b.DWId(), a.DWId());
  EXPECT_EQ(a.PColorTable(), nullptr);
  EXPECT_EQ(a.PScreen(), nullptr);
  EXPECT_EQ(a.BScreenKind(), 11);
  // The context has a usable matrix even while PScreen is null. Size, mask and shift describe the
  // same power of two: 8, 8 - 1 and 3.
  EXPECT_EQ(a.PbMatrix(), g_abClusteredB);
  EXPECT_EQ(a.DWMatrixSize(), 8u);
  EXPECT_EQ(a.DWMask(), 7u);
  EXPECT_EQ(a.DWShift(), 3u);
  DWORD c = 0x12345678;
  EXPECT_EQ(a.DWConvertColor(&c), 0x00345678u);  // no table: unchanged but for the top byte
}

TEST(ColorContext, ModesQuantiseOrThreshold) {
  // Four-level mode maps each channel to 00, 54, A8 or FF; EF and F0 sit on either side of the
  // last step. Black-and-white mode keeps only full white and ignores the top byte, so FFFFFE
  // turns black while 12FFFFFF stays white.
  struct Case {
    DWORD mode, in, out;
  } cases[] = {
      {COLORMODE_FOUR_LEVELS, 0x00C0A050, 0x00A85400},
      {COLORMODE_FOUR_LEVELS, 0x00F0EF53, 0x00FFA800},
      {COLORMODE_FOUR_LEVELS, 0x00FFFFFF, 0x00FFFFFF},
      {COLORMODE_BLACK_WHITE, 0x00FFFFFE, 0x00000000},
      {COLORMODE_BLACK_WHITE, 0x00FFFFFF, 0x00FFFFFF},
      {COLORMODE_BLACK_WHITE, 0x12FFFFFF, 0x00FFFFFF},
      {COLORMODE_BLACK_WHITE, 0x00000001, 0x00000000},
  };
  for (const Case& c : cases) {
    CColorContext context;
    context.VSetColorTable(CurvesOnlyTable(), TRUE);  // the modes do not consult the table
    context.VSetMode(c.mode);
    DWORD x = c.in;
    // The result is both returned and written back through the pointer, so both are checked.
    EXPECT_EQ(context.DWConvertColor(&x), c.out) << std::hex << c.in;
    EXPECT_EQ(x, c.out);
  }
  // The per-pixel conversion ignores the mode.
  CColorContext context;
  // VConvertTableColor is the route that skips the mode: black-and-white mode would have turned
  // this colour into 0.
  context.VSetMode(COLORMODE_BLACK_WHITE);
  DWORD x = 0x00123456;
  context.VConvertTableColor(&x);
  EXPECT_EQ(x, 0x00123456u);
}

TEST(ColorContext, GreyJobTakesTheGreyLevelButKeepsBlackAndWhite) {
  CColorContext context;
  context.VSetColorTable(CurvesOnlyTable(), TRUE);
  // Red is the lowest byte and blue the third, so 0x000080FF is red 255 with green 128, and
  // 0x00FF0000 is pure blue.
  std::vector<DWORD> colours = {0x000080FF, 0x00000000, 0x00FFFFFF, 0x00FF0000};
  context.VConvertColors(colours.data(), DWORD(colours.size()));
  // (25 * 255 + 62 * 128 + 50) / 100 = 143; blue 255 alone gives (13 * 255 + 50) / 100 = 33.
  EXPECT_EQ(colours, (std::vector<DWORD>{0x008F8F8F, 0, 0x00FFFFFF, 0x00212121}));

  CColorContext colour;
  // The same kind of table without the grey flag leaves the colour as it was, so the grey result
  // above comes from the flag.
  colour.VSetColorTable(CurvesOnlyTable(), FALSE);
  DWORD c = 0x000080FF;
  EXPECT_EQ(colour.DWConvertColor(&c), 0x000080FFu);
}

TEST(ColorContext, TablesAreSharedAndFreedWithTheLastHolder) {
  CColorTable* table = CurvesOnlyTable();
  {
    // The contexts live in an inner scope so that their destructors run inside the test; after the
    // brace, table points to freed memory and must not be used. The count goes 1, 2, stays at 2 on
    // the repeated set, then drops to 1.
    CColorContext a, b;
    a.VSetColorTable(table, FALSE);
    b.VCopyFrom(a);
    EXPECT_EQ(b.PColorTable(), table);
    EXPECT_EQ(table->cRef, 2);
    a.VSetColorTable(table, FALSE);  // setting the same table again keeps it alive
    EXPECT_EQ(table->cRef, 2);
    a.VSetColorTable(nullptr, FALSE);
    EXPECT_EQ(table->cRef, 1);
  }  // b's destructor frees it (checked by the sanitizer build)
}

TEST(HalftoneScreens, TypesSelectMatrixSizeAndKind) {
  // Type 9 is not a known screen: it gets the same result as type 1, and the selection still
  // returns TRUE. As the sizes are powers of two, a coordinate ANDed with size - 1 wraps around
  // the matrix.
  struct Case {
    DWORD type;
    const BYTE* matrix;
    DWORD size, shift;
    BYTE kind;
  } cases[] = {
      {0, g_abDispersed128, 128, 7, 13}, {1, g_abClusteredB, 8, 3, 11}, {2, g_abClusteredA, 8, 3, 7},
      {3, g_abDispersed256, 256, 8, 13}, {9, g_abClusteredB, 8, 3, 11},
  };
  for (const Case& c : cases) {
    CColorContext context;
    EXPECT_TRUE(context.BSelectHalftoneScreen(c.type));
    ASSERT_NE(context.PScreen(), nullptr);
    EXPECT_EQ(context.PScreen()->cRef, 1);
    EXPECT_EQ(context.PbMatrix(), c.matrix) << c.type;
    EXPECT_EQ(context.DWMatrixSize(), c.size);
    EXPECT_EQ(context.DWMask(), c.size - 1);
    EXPECT_EQ(context.DWShift(), c.shift);
    EXPECT_EQ(context.BScreenKind(), c.kind);
  }
}

TEST(HalftoneScreens, UnknownSizeIsHandledAsEight) {
  CHalftoneScreen* screen = new CHalftoneScreen;
  // 32 is not among the sizes the context knows, so size, mask and shift fall back together; they
  // must agree for matrix lookups to work.
  screen->dwSize = 32;
  screen->pbMatrix = g_abDispersed128;
  screen->bKind = 13;
  CColorContext context;
  context.VSetHalftoneScreen(screen);
  EXPECT_EQ(context.DWMatrixSize(), 8u);
  EXPECT_EQ(context.DWMask(), 7u);
  EXPECT_EQ(context.DWShift(), 3u);
  context.VSetHalftoneScreen(nullptr);  // frees the screen
  EXPECT_EQ(context.PbMatrix(), g_abClusteredB);
  EXPECT_EQ(context.BScreenKind(), 11);
}

TEST(ColorSetup, DefaultsShareOneScreenAndOneCurvesTable) {
  CColorContext text, graphics, image;
  COLORSETUP setup;
  setup.dwMode = COLORMODE_FOUR_LEVELS;
  // Equal settings lead to one screen and one table for all three contexts. A count of exactly 3
  // also shows that the setup keeps no reference of its own, which would leak.
  ASSERT_TRUE(BSetupColorContexts(text, graphics, image, setup));
  ASSERT_NE(text.PScreen(), nullptr);
  EXPECT_EQ(graphics.PScreen(), text.PScreen());
  EXPECT_EQ(image.PScreen(), text.PScreen());
  EXPECT_EQ(text.PScreen()->cRef, 3);
  ASSERT_NE(text.PColorTable(), nullptr);
  EXPECT_EQ(graphics.PColorTable(), text.PColorTable());
  EXPECT_EQ(image.PColorTable(), text.PColorTable());
  EXPECT_EQ(text.PColorTable()->cRef, 3);
  EXPECT_EQ(text.DWMode(), COLORMODE_FOUR_LEVELS);
  EXPECT_EQ(graphics.DWMode(), COLORMODE_FOUR_LEVELS);
  EXPECT_EQ(image.DWMode(), COLORMODE_TABLE);
  // The requested mode reaches text and graphics only. In four-level mode this colour would become
  // 00A85400; the image context returns it unchanged.
  DWORD c = 0x00C0A050;
  EXPECT_EQ(image.DWConvertColor(&c), 0x00C0A050u);

  VReleaseColorContexts(text, graphics, image);
  for (CColorContext* ctx : {&text, &graphics, &image}) {
    EXPECT_EQ(ctx->PColorTable(), nullptr);
    EXPECT_EQ(ctx->PScreen(), nullptr);
  }
}

TEST(ColorSetup, DifferentTypesAndGammasGetTheirOwnObjects) {
  CColorContext text, graphics, image;
  COLORSETUP setup;
  // Index 0 is text, 1 graphics and 2 image. Graphics differs from text, so it gets its own screen
  // and table, and image joins graphics: text's table has one holder, graphics' table two.
  setup.adwScreenType[0] = 2;
  setup.adwScreenType[1] = 0;
  setup.adwScreenType[2] = 0;  // equal to graphics: shares graphics' screen
  setup.asGamma[1] = 150;
  setup.asGamma[2] = 150;      // equal to graphics: shares graphics' table
  setup.fGrey = TRUE;
  ASSERT_TRUE(BSetupColorContexts(text, graphics, image, setup));
  EXPECT_NE(graphics.PScreen(), text.PScreen());
  EXPECT_EQ(image.PScreen(), graphics.PScreen());
  EXPECT_EQ(text.BScreenKind(), 7);
  EXPECT_EQ(graphics.PScreen()->cRef, 2);
  EXPECT_NE(graphics.PColorTable(), text.PColorTable());
  EXPECT_EQ(image.PColorTable(), graphics.PColorTable());
  EXPECT_EQ(text.PColorTable()->cRef, 1);
  EXPECT_EQ(graphics.PColorTable()->cRef, 2);
  EXPECT_TRUE(image.BIsGrey());
}

TEST(ColorSetup, AMissingTableFileFailsTheSetup) {
  CColorContext text, graphics, image;
  COLORSETUP setup;
  // A selector of 1 needs the table file, unlike the default selectors, with which the setups
  // above succeed without a path. After the failure the text context must hold no table.
  setup.asSelector[0] = 1;
  setup.pszTablePath = u"/nonexistent/cvx/colour.cis";
  EXPECT_FALSE(BSetupColorContexts(text, graphics, image, setup));
  EXPECT_EQ(text.PColorTable(), nullptr);
}

// ---- threshold matrices

void ExpectRankMatrix(const BYTE* m) {
  // Rank r is stored as 4r + 2, so the 64 ranks run from 2 to 254. The assertion on the remainder
  // rejects any other byte, 0, 1 and 255 included, before it can index outside seen.
  std::vector<int> seen(64, 0);
  for (int i = 0; i < 64; ++i) {
    ASSERT_EQ((m[i] - 2) % 4, 0);
    ++seen[(m[i] - 2) / 4];
  }
  for (int r = 0; r < 64; ++r) EXPECT_EQ(seen[r], 1) << r;
}

TEST(ThresholdMatrices, ClusteredMatricesHoldEveryRankOnce) {
  ExpectRankMatrix(g_abClusteredA);
  ExpectRankMatrix(g_abClusteredB);
  const BYTE firstA[8] = {254, 238, 174, 34, 2, 18, 146, 206};
  const BYTE firstB[8] = {2, 18, 146, 242, 174, 214, 178, 50};
  EXPECT_TRUE(std::equal(firstA, firstA + 8, g_abClusteredA));
  EXPECT_TRUE(std::equal(firstB, firstB + 8, g_abClusteredB));
  EXPECT_EQ(g_abClusteredB[63], 4 * 32 + 2);
}

double MeanNeighbourDifference(const BYTE* m, int n) {
  long total = 0, count = 0;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Each pair of right or lower neighbours is counted once, without wrapping at the border.
      // The comma keeps ++count under the if; as a separate statement it would also count at the
      // last column or row.
      if (x + 1 < n) total += std::abs(m[y * n + x] - m[y * n + x + 1]), ++count;
      if (y + 1 < n) total += std::abs(m[y * n + x] - m[(y + 1) * n + x]), ++count;
    }
  return double(total) / double(count);
}

TEST(ThresholdMatrices, Dispersed128HasALinearDispersedResponse) {
  const BYTE* m = g_abDispersed128;
  std::vector<int> count(256, 0);
  for (int i = 0; i < 128 * 128; ++i) ++count[m[i]];
  EXPECT_EQ(count[0], 0);
  for (int v = 1; v <= 255; ++v) {
    // 16384 cells over 255 values leave 64 to spare after 64 each: the 63 multiples of 4 up to 252
    // take one apiece, and 217 takes the last.
    const bool extra = (v % 4 == 0 && v >= 4 && v <= 252) || v == 217;
    EXPECT_EQ(count[v], extra ? 65 : 64) << v;
  }
  const double mean = MeanNeighbourDifference(m, 128);
  // Independent, evenly spread byte values would differ by about 85 on average, so a mean near 100
  // shows that neighbours are pushed apart.
  EXPECT_GT(mean, 98.0);
  EXPECT_LT(mean, 108.0);
  // Values up to 64 fill about a quarter of the matrix, or 16 cells in each 8 by 8 block; a margin
  // of 3 either way rules out local clumps.
  for (int by = 0; by < 128; by += 8)
    for (int bx = 0; bx < 128; bx += 8) {
      int low = 0;
      for (int y = by; y < by + 8; ++y)
        for (int x = bx; x < bx + 8; ++x) low += m[y * 128 + x] <= 64;
      EXPECT_GE(low, 13);
      EXPECT_LE(low, 19);
    }
  const BYTE first[8] = {67, 165, 231, 144, 116, 181, 98, 141};
  EXPECT_TRUE(std::equal(first, first + 8, m));
}

TEST(ThresholdMatrices, Dispersed256FollowsItsToneCurve) {
  const BYTE* m = g_abDispersed256;
  std::vector<long> atOrBelow(256, 0);
  for (int i = 0; i < 256 * 256; ++i) ++atOrBelow[m[i]];
  // Turns the counts into running totals in place, which works only in ascending order because
  // each step adds the finished total before it.
  for (int v = 1; v < 256; ++v) atOrBelow[v] += atOrBelow[v - 1];
  EXPECT_EQ(atOrBelow[0], 0);
  // Percent of cells at or below each value. The curve is not linear: 64 already covers 43.5
  // percent, where an even spread would give about 25. The tolerance of 0.05 percent is about 32
  // of the 65536 cells.
  const std::pair<int, double> curve[] = {{1, 0.9},   {16, 14.1},  {32, 25.1},  {64, 43.5},
                                          {96, 58.8}, {128, 70.5}, {160, 79.7}, {192, 87.6},
                                          {224, 94.3}, {254, 99.8}, {255, 100.0}};
  for (const auto& [v, percent] : curve) EXPECT_NEAR(100.0 * atOrBelow[v] / 65536.0, percent, 0.05) << v;
  EXPECT_GT(MeanNeighbourDifference(m, 256), 85.0);
  const BYTE first[8] = {26, 45, 36, 6, 41, 72, 3, 58};
  EXPECT_TRUE(std::equal(first, first + 8, m));
}

}  // namespace
