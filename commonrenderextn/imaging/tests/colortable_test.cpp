/*
 * Checks that colour tables are built, loaded and applied correctly, from the fixed-point curves
 * up to whole files of grids. Test sets with node values given by a simple function are written to
 * a temporary file, read through a file stream into a table, and the converted colours are
 * compared with hand-worked numbers or with an independent formula. That formula reads the loaded
 * table's own curves, so curve values are pinned separately by the first tests. Conversions
 * overwrite the colour in place, and a table obtained from the loader is freed before its pointer
 * is loaded again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "commonrenderextn/imaging/colorcontext.h"
#include "commonrenderextn/imaging/colortable.h"
#include "commonrenderextn/imaging/tests/cisfile.h"

namespace {

using colortable::kExp;
using colortable::kLn;

// Red sits in the lowest byte and blue in the third, so Rgb(255, 128, 0) is 0x000080FF.
constexpr DWORD Rgb(DWORD r, DWORD g, DWORD b) { return r | g << 8 | b << 16; }

TEST(ColorCurves, FixedPointTables) {
  // The logarithm of 0 does not exist, so entry 0 holds 0 like entry 1. The other pinned values
  // are 4096 times the natural logarithm, rounded: 4096 * 0.6931 = 2839 for entry 2.
  EXPECT_EQ(kLn[0], 0);
  EXPECT_EQ(kLn[1], 0);
  EXPECT_EQ(kLn[2], 2839);
  EXPECT_EQ(kLn[127], 19842);
  EXPECT_EQ(kLn[255], 22697);
  const LONG exps[7] = {53, 145, 394, 1072, 2913, 7919, 21526};
  for (int k = 0; k < 7; ++k) EXPECT_EQ(kExp[k], exps[k]);
  // The exponential undoes the logarithm: 22697 is kLn[255] and comes back as 255. An argument of
  // 0 gives 1, and one far enough below 0 rounds down to 0.
  EXPECT_EQ(colortable::LExp(22697), 255);
  EXPECT_EQ(colortable::LExp(0), 1);
  EXPECT_EQ(colortable::LExp(-5000), 0);
}

// Gamma, contrast and context gamma are percentages, with 100 leaving the input as it is.
struct CurveCase {
  SHORT gamma, contrast, contextGamma;
  int input, expected;
};

// With contrast 100 the values follow 255 * (input / 255) ^ (gamma / 100), rounded. Gamma 50 turns
// 64 into 255 * sqrt(64 / 255) = 127.7, so 128; gamma 200 turns 128 into 128 * 128 / 255 = 64.3,
// so 64.
TEST(ColorCurves, WorkedValues) {
  const CurveCase cases[] = {
      {50, 100, 100, 1, 16},   {50, 100, 100, 16, 64},  {50, 100, 100, 64, 128}, {50, 100, 100, 128, 181},
      {50, 100, 100, 192, 221}, {200, 100, 100, 1, 0},  {200, 100, 100, 16, 1},  {200, 100, 100, 64, 16},
      {200, 100, 100, 128, 64}, {200, 100, 100, 192, 145},
      {100, 50, 100, 1, 11},   {100, 50, 100, 2, 16},
      // the context gamma scales the record's gamma: 100 * 50 / 100 = 50
      {100, 100, 50, 128, 181}, {100, 100, 100, 77, 77},  {100, 100, 100, 0, 0},  {50, 50, 100, 255, 255},
      // from 1000 on everything but the ends is black
      {1000, 100, 100, 200, 0},
  };
  for (const CurveCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "gamma " << c.gamma << " contrast " << c.contrast << " ctx " << c.contextGamma
                                    << " input " << c.input);
    BYTE curves[3][256];
    colortable::VBuildCurves(curves, c.contextGamma, COLORADJUST{c.gamma, c.contrast, 100, 100, 100});
    // The three gains are 100, so the channels must agree.
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(curves[ch][c.input], c.expected);
  }
}

// A gain multiplies the curve as a percentage: at input 100, gains of 200, 50 and 100 give 200, 50
// and 100.
TEST(ColorCurves, GainsScaleEachChannelAndKeepTheTop) {
  BYTE curves[3][256];
  colortable::VBuildCurves(curves, 100, COLORADJUST{100, 100, 200, 50, 100});
  EXPECT_EQ(curves[0][100], 200);
  EXPECT_EQ(curves[0][128], 255);  // 256 is clamped
  EXPECT_EQ(curves[1][100], 50);
  // The last entry is held at 255 whatever the gain; scaling alone would give 127 here.
  EXPECT_EQ(curves[1][255], 255);
  EXPECT_EQ(curves[2][100], 100);
}

// Selector -1 asks for no table from a file, which is why a null stream is acceptable. The result
// has curves but no grid, and with neutral adjustments those curves are the identity.
TEST(ColorTableLoad, CurvesOnlyTableTouchesNoFileAndConvertsToItself) {
  CColorTable* table = nullptr;
  ASSERT_EQ(IColorTableLoad(nullptr, 0, &table, -1, 100, kDefaultColorAdjust, 0), COLORTABLE_OK);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->wGridDepth, 0);
  EXPECT_EQ(table->wTableCount, 0);
  EXPECT_EQ(table->pCache, nullptr);
  for (DWORD c : {0x000000u, 0x123456u, 0xFFFFFFu, 0x00FF80u}) {
    DWORD x = c;
    table->VConvertRgb(&x);
    EXPECT_EQ(x, c);
  }
  // Without a grid, CMYK is the complement: white is no ink, black full CMY.
  DWORD white = 0xFFFFFF, black = 0;
  table->VConvertRgbToCmyk(&white);
  table->VConvertRgbToCmyk(&black);
  EXPECT_EQ(white, 0u);
  EXPECT_EQ(black, 0x00FFFFFFu);
  VFreeColorTable(&table, TRUE);
  EXPECT_EQ(table, nullptr);
}

// A loaded table keeps 255 for input 255 alone, because a curve value of 255 means the last grid
// node exactly. Entry 200 with gain 300 would be 600 and is held at 254, whereas VBuildCurves by
// itself clamps to 255.
TEST(ColorTableLoad, CurvesOnlyReachTheTopOnlyAtTheLastEntry) {
  CColorTable* table = nullptr;
  ASSERT_EQ(IColorTableLoad(nullptr, 0, &table, -1, 100, COLORADJUST{100, 100, 300, 300, 300}, 0), COLORTABLE_OK);
  for (auto& curve : table->abCurve) {
    for (int i = 0; i < 255; ++i) EXPECT_LT(curve[i], 255) << i;
    EXPECT_EQ(curve[255], 255);
    EXPECT_EQ(curve[200], 254);
  }
  VFreeColorTable(&table, TRUE);
}

TEST(ColorTableLoad, SelectorBeyondTheDirectoryIsRefused) {
  // A non-null start value shows that a refused load writes null to the pointer instead of leaving
  // it untouched.
  CColorTable* table = reinterpret_cast<CColorTable*>(1);
  EXPECT_EQ(IColorTableLoad(nullptr, 0, &table, 32, 100, kDefaultColorAdjust, 0), COLORTABLE_BAD_FILE);
  EXPECT_EQ(table, nullptr);
}

// ---- tables read from files

// Each output channel falls from 255 to 0 along its own input: node i holds
// 255 - min(255, 16 i), so input 255 (node 16) gives 0 and input v below 240
// gives 255 - v.
uint8_t Inverted(int t, int r, int g, int b) {
  // Tables 0, 1 and 2 follow red, green and blue respectively, so a mixed-up axis or table shows
  // in the result.
  const int i = t == 0 ? r : t == 1 ? g : b;
  // Without the limit, node 16 would give 255 - 256 = -1, which wraps to 255 instead of 0.
  return uint8_t(255 - std::min(255, 16 * i));
}

// The optional grey block holds 255 - i without steps, so it differs slightly from the grid's
// interpolated values and a test can tell which one was used.
cistest::TableSet RgbSet(bool bigEndian, bool withGrey) {
  cistest::TableSet s;
  s.bigEndian = bigEndian;
  s.node = Inverted;
  if (withGrey)
    for (int i = 0; i < 256; ++i) s.grey.push_back(uint8_t(255 - i));
  return s;
}

// The fourth table is 10 at each node, so the top byte of a converted colour is 0x0A whatever the
// input.
cistest::TableSet CmykSet() {
  cistest::TableSet s;
  s.tableCount = 4;
  s.node = [](int t, int r, int g, int b) { return t == 3 ? uint8_t(10) : Inverted(t, r, g, b); };
  return s;
}

// Gives each test a directory of its own, named after the random seed and the test, so that equal
// file names in different tests do not collide. The directory is removed with its contents
// afterwards.
class ColorTableFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("cvx_colortable_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::u16string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const auto path = dir / name;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement
    // and can be read as soon as the path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::string s = path.string();
    // Widens the path byte by byte, which keeps its meaning for ASCII paths only.
    return std::u16string(s.begin(), s.end());
  }

  // Returns -1 when the file cannot be opened, otherwise the loader's result. The stream ends with
  // this call, so the loaded table must hold its own data and not depend on the stream.
  SHORT Load(const std::u16string& path, SHORT selector, CColorTable** table, WORD grey = 0, WORD distance = 16) {
    CFileStream stream(path.c_str());
    if (!stream.BOpen(CFileStream::kModeRead, -1)) return -1;
    return IColorTableLoad(&stream, distance, table, selector, 100, kDefaultColorAdjust, grey);
  }

  std::filesystem::path dir;
};

TEST_F(ColorTableFile, FileStreamReadsWithinTheFile) {
  const auto path = Write("ten.bin", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  CFileStream stream(path.c_str());
  BYTE buf[16] = {};
  EXPECT_EQ(stream.DWRead(buf, 4), 0u) << "not opened for reading";
  ASSERT_TRUE(stream.BOpen(CFileStream::kModeRead, -1));
  EXPECT_EQ(stream.DWGetSize(), 10u);
  stream.LSeek(7);
  // A read across the end is shortened, not refused: from position 7 of 10 bytes, 3 remain.
  EXPECT_EQ(stream.DWRead(buf, 16), 3u);
  EXPECT_EQ(buf[0], 7);
  EXPECT_EQ(stream.DWRead(buf, 1), 0u) << "at the end";
  // Seeking past the end is allowed; the read there simply yields nothing, and rewinding makes the
  // stream usable again.
  stream.LSeek(50);
  EXPECT_EQ(stream.DWRead(buf, 1), 0u) << "beyond the end";
  stream.LRewind();
  EXPECT_EQ(stream.DWRead(buf, 2), 2u);
  EXPECT_EQ(buf[1], 1);

  // A path longer than 261 characters leaves the name empty: no open.
  std::u16string longPath = path;
  while (longPath.size() <= CFileStream::kMaxPath) longPath.insert(longPath.size() - 7, u"/x/..");
  CFileStream tooLong(longPath.c_str());
  EXPECT_EQ(tooLong.PszPath()[0], 0);
  EXPECT_FALSE(tooLong.BOpen(CFileStream::kModeRead, -1));
  CFileStream missing((path + u"x").c_str());
  EXPECT_FALSE(missing.BOpen(CFileStream::kModeRead, -1));
}

// The same set is written in both byte orders, so curves, grids and grey block must match byte for
// byte after loading.
TEST_F(ColorTableFile, BothByteOrdersLoadTheSameTables) {
  const auto be = Write("be.cis", cistest::File({RgbSet(true, true)}));
  const auto le = Write("le.cis", cistest::File({RgbSet(false, true)}));
  CColorTable* a = nullptr;
  CColorTable* b = nullptr;
  ASSERT_EQ(Load(be, 0, &a), COLORTABLE_OK);
  ASSERT_EQ(Load(le, 0, &b), COLORTABLE_OK);
  EXPECT_EQ(a->wGridDepth, 4);
  EXPECT_EQ(a->wTableCount, 3);
  EXPECT_EQ(b->wGridDepth, a->wGridDepth);
  EXPECT_EQ(b->wTableCount, a->wTableCount);
  EXPECT_EQ(0, std::memcmp(a->abCurve, b->abCurve, sizeof a->abCurve));
  for (int t = 0; t < 3; ++t) EXPECT_EQ(0, std::memcmp(a->apbGrid[t], b->apbGrid[t], CColorTable::kGridSize));
  EXPECT_EQ(0, std::memcmp(a->pbGreyBlock, b->pbGreyBlock, 256));
  // Blue varies fastest in a grid of 17 points a side: node (r, g, b) lies at r * 289 + g * 17 +
  // b, and the strides hold the first two products ready.
  for (DWORD i = 0; i < 17; ++i) {
    EXPECT_EQ(a->pdwRedStride[i], i * 289);
    EXPECT_EQ(a->pdwGreenStride[i], i * 17);
  }
  EXPECT_EQ(a->apbGrid[3], nullptr);
  VFreeColorTable(&a, TRUE);
  VFreeColorTable(&b, TRUE);
}

TEST_F(ColorTableFile, RgbConversionInterpolatesAndCachesByUpperBits) {
  const auto path = Write("rgb.cis", cistest::File({RgbSet(true, false)}));
  CColorTable* t = nullptr;
  ASSERT_EQ(Load(path, 0, &t), COLORTABLE_OK);
  // 255 lands exactly on node 16 (0); 128 | 1 = 129 gives 126; 0 | 1 gives 254.
  DWORD x = Rgb(255, 128, 0);
  // Red comes out as 0, so the whole result is kept as interpolated. Putting the input's lowest
  // bits back would turn red into 1.
  t->VConvertRgb(&x);
  EXPECT_EQ(x, Rgb(0, 126, 254));

  // Colours differing only in bit 0 share one cache entry and one value,
  // each keeping its own bit 0 when no channel is saturated.
  DWORD c1 = Rgb(128, 64, 32), c2 = Rgb(129, 65, 33);
  t->VConvertRgb(&c1);
  EXPECT_EQ(c1, Rgb(126, 190, 222));
  // A cache hit no longer reads the grid (nor the interleaved copy of it,
  // dropped here so that the next miss copies the changed grid).
  std::memset(t->apbGrid[0], 8, CColorTable::kGridSize);
  // The pointer must be cleared along with the delete, or the table would go on using freed
  // memory.
  delete[] t->pbNodes;
  t->pbNodes = nullptr;
  t->VConvertRgb(&c2);
  // The cached 126, 190 and 222 take the input's set lowest bits and become 127, 191 and 223.
  EXPECT_EQ(c2, Rgb(127, 191, 223));
  DWORD miss = Rgb(40, 64, 32);  // another entry: reads the changed grid
  t->VConvertRgb(&miss);
  // Interpolating between equal nodes of 8 gives 8, and the even input 40 leaves the lowest bit
  // clear.
  EXPECT_EQ(miss & 0xFF, 8u);
  VFreeColorTable(&t, TRUE);
}

TEST_F(ColorTableFile, GreyBlockServesNeutralColoursAndDistanceZeroMeansNone) {
  const auto path = Write("grey.cis", cistest::File({RgbSet(true, true)}));
  CColorTable* t = nullptr;
  ASSERT_EQ(Load(path, 0, &t), COLORTABLE_OK);
  ASSERT_NE(t->pbGreyBlock, nullptr);
  DWORD neutral = Rgb(100, 100, 100);
  t->VConvertRgb(&neutral);
  EXPECT_EQ(neutral, Rgb(155, 155, 155));  // block[100] = 155, not the grid's 154/155 mix
  VFreeColorTable(&t, TRUE);

  // The fourth argument is the grey flag and the last one the distance, here 0 in place of the
  // default 16.
  ASSERT_EQ(Load(path, 0, &t, 0, 0), COLORTABLE_OK);
  EXPECT_EQ(t->pbGreyBlock, nullptr);
  VFreeColorTable(&t, TRUE);
}

// A grey table needs one curve only: the block is folded into the first, where entry 143 becomes
// 255 - 143 = 112, and the second stays as it was. Grids, cache and the separate block are then
// not kept.
TEST_F(ColorTableFile, GreyTableKeepsOnlyCurvesWithTheBlockFolded) {
  const auto path = Write("grey.cis", cistest::File({RgbSet(true, true)}));
  CColorTable* t = nullptr;
  ASSERT_EQ(Load(path, 0, &t, 1), COLORTABLE_OK);
  EXPECT_EQ(t->wGridDepth, 0);
  EXPECT_EQ(t->wTableCount, 0);
  EXPECT_EQ(t->pCache, nullptr);
  EXPECT_EQ(t->pbGreyBlock, nullptr);
  for (DWORD g = 0; g < 3; ++g) EXPECT_EQ(t->apbGrid[g], nullptr);
  EXPECT_EQ(t->abCurve[0][143], 112);
  EXPECT_EQ(t->abCurve[1][143], 143);

  CColorContext context;
  context.VSetColorTable(t, TRUE);
  DWORD c = 0x000080FF;
  context.DWConvertColor(&c);
  // 0x70 is 112, the folded curve's entry 143, placed in all three channels.
  EXPECT_EQ(c, 0x00707070u);
}

// With a grid, black and white go through the tables like other colours and so carry the fourth
// table's 10. Input 128 gives exactly node 8, 255 - 128 = 127: unlike the RGB conversion, this one
// does not set the lowest input bits first.
TEST_F(ColorTableFile, CmykSetConvertsBlackAndWhiteToo) {
  const auto path = Write("cmyk.cis", cistest::File({RgbSet(true, false), CmykSet()}));
  CColorTable* t = nullptr;
  ASSERT_EQ(Load(path, 1, &t), COLORTABLE_OK);
  EXPECT_EQ(t->wTableCount, 4);
  CColorContext context;
  context.VSetColorTable(t, FALSE);
  const std::pair<DWORD, DWORD> cases[] = {
      {0x000000, 0x0AFFFFFF}, {0xFFFFFF, 0x0A000000}, {Rgb(128, 128, 128), 0x0A7F7F7F}, {Rgb(255, 0, 64), 0x0ABFFF00}};
  for (const auto& [in, out] : cases) {
    DWORD c = in;
    EXPECT_EQ(context.DWConvertColor(&c), out) << std::hex << in;
    EXPECT_EQ(c, out);
  }
}

// RGB to CMYK worked out directly from the interpolation rules: the input
// through the curves, cell v >> 4 and fraction v & 15 (255: cell 15,
// fraction 16), then red, green and blue steps with arithmetic shifts.
DWORD FormulaCmyk(const BYTE curves[3][256], const std::function<uint8_t(int, int, int, int)>& node, DWORD c) {
  int cell[3], frac[3];
  for (int ch = 0; ch < 3; ++ch) {
    const int v = curves[ch][(c >> (8 * ch)) & 0xFF];
    // Treating 255 as cell 15 with fraction 16 reaches node 16 exactly and still keeps r + 1
    // within the grid. The plain split would give fraction 15 and stop short of the last node.
    cell[ch] = v == 255 ? 15 : v >> 4;
    frac[ch] = v == 255 ? 16 : v & 15;
  }
  const auto [r, g, b] = cell;
  DWORD out = 0;
  for (int t = 0; t < 4; ++t) {
    // Interpolates along red on one of the cell's four edges. The result stays scaled by 16, so no
    // precision is lost before the green and blue steps.
    auto edge = [&](int dg, int db) {
      const int a = node(t, r, g + dg, b + db), z = node(t, r + 1, g + dg, b + db);
      return 16 * a + frac[0] * (z - a);
    };
    const int e00 = edge(0, 0), e10 = edge(1, 0), e01 = edge(0, 1), e11 = edge(1, 1);
    // The shift rounds towards minus infinity: a product of -1 becomes -1, not 0. The order of the
    // axes therefore affects the result and must match the conversion under test.
    const int p = e00 + ((frac[1] * (e10 - e00)) >> 4);
    const int q = e01 + ((frac[1] * (e11 - e01)) >> 4);
    const int v = p + ((frac[2] * (q - p)) >> 4);
    // Adding 8 rounds to the nearest value while the scale of 16 is removed: 2016 + 8 = 2024 gives
    // 126.
    out |= DWORD((v + 8) >> 4) << (8 * t);
  }
  return out;
}

// RGB to RGB from the same rules: the lowest input bits set before the
// curves, the grid's result keeping the input's lowest bits unless a channel
// is 0 or 255.
DWORD FormulaRgb(const BYTE curves[3][256], const std::function<uint8_t(int, int, int, int)>& node, DWORD c) {
  // Setting the lowest bits first makes colours that differ only there give one value, which is
  // what allows them to share a cache entry.
  const DWORD v = FormulaCmyk(curves, node, c | 0x010101) & 0xFFFFFF;
  for (int ch = 0; ch < 3; ++ch) {
    const DWORD x = (v >> (8 * ch)) & 0xFF;
    // A single channel at 0 or 255 is enough to leave all three as interpolated.
    if (x == 0 || x == 255) return v;
  }
  return (c & 0x010101) | (v & 0xFEFEFE);
}

TEST_F(ColorTableFile, ConversionsFollowTheInterpolationOnAnyGridAndColour) {
  // Random nodes; nodes alternating between 0 and 255 (the largest steps the
  // arithmetic meets); a smooth grid.
  std::vector<uint8_t> noise(4 * 17 * 17 * 17);
  // A fixed seed keeps the noise and the colours the same from run to run, so a failure can be
  // repeated.
  std::mt19937 rng(53);
  for (uint8_t& v : noise) v = uint8_t(rng());
  struct Grid {
    const char* what;
    std::function<uint8_t(int, int, int, int)> node;
  } grids[] = {
      {"random", [&](int t, int r, int g, int b) { return noise[((t * 17 + r) * 17 + g) * 17 + b]; }},
      {"alternating", [](int t, int r, int g, int b) { return uint8_t((r + g + b + t) % 2 ? 255 : 0); }},
      {"smooth", [](int t, int r, int g, int b) { return uint8_t(std::min(255, (t + 1) * (r + 2 * g + 3 * b) / 2)); }},
  };
  // Colours: random ones, and every mix of the values around cell edges.
  std::vector<DWORD> colours;
  for (int i = 0; i < 200000; ++i) colours.push_back(rng() & 0xFFFFFF);
  // These values lie on and beside cell borders such as 16, 128 and 240, and include 254 and 255,
  // where the fraction changes its rule. Twelve values per channel give 1728 mixes.
  const DWORD edges[] = {0, 1, 15, 16, 17, 127, 128, 239, 240, 241, 254, 255};
  for (DWORD r : edges)
    for (DWORD g : edges)
      for (DWORD b : edges) colours.push_back(Rgb(r, g, b));
  // Gamma 70 bends the curves, so a conversion that skipped them would agree with the formula at
  // gamma 100 only.
  for (SHORT gamma : {SHORT(100), SHORT(70)}) {
    for (const Grid& grid : grids) {
      SCOPED_TRACE(testing::Message() << grid.what << " grid, gamma " << gamma);
      cistest::TableSet rgb, cmyk;
      // Both sets share one node function, so the two selectors test the same grid through the two
      // conversions.
      rgb.node = cmyk.node = grid.node;
      cmyk.tableCount = 4;
      const auto path = Write("sets.cis", cistest::File({rgb, cmyk}));
      for (SHORT selector : {0, 1}) {
        CFileStream stream(path.c_str());
        ASSERT_TRUE(stream.BOpen(CFileStream::kModeRead, -1));
        CColorTable* t = nullptr;
        ASSERT_EQ(IColorTableLoad(&stream, 16, &t, selector, 100, COLORADJUST{gamma, 100, 100, 100, 100}, 0),
                  COLORTABLE_OK);
        // Twice over: the second pass meets colours the cache holds.
        int wrong = 0;
        for (int pass = 0; pass < 2; ++pass) {
          for (DWORD c : colours) {
            DWORD x = c;
            DWORD expected;
            if (selector == 1) {
              t->VConvertRgbToCmyk(&x);
              expected = FormulaCmyk(t->abCurve, grid.node, c);
            } else {
              t->VConvertRgb(&x);
              expected = FormulaRgb(t->abCurve, grid.node, c);
            }
            // Counts each mismatch but prints the first five only, since a broken conversion could
            // fail for most of the colours.
            if (x != expected && ++wrong <= 5)
              ADD_FAILURE() << (selector ? "CMYK " : "RGB ") << std::hex << c << ": " << x << " instead of " << expected;
          }
        }
        EXPECT_EQ(wrong, 0);
        VFreeColorTable(&t, TRUE);
      }
    }
  }
}

TEST_F(ColorTableFile, ContextLoadsByOneBasedSelector) {
  const auto path = Write("two.cis", cistest::File({RgbSet(true, false), CmykSet()}));
  CColorContext context;
  COLORTABLEREQUEST request;
  request.pszPath = path.c_str();
  // The request counts from 1, so 2 picks the second set, which IColorTableLoad calls 1.
  request.sSelector = 2;
  ASSERT_TRUE(context.BLoadColorTable(request, 100, nullptr));
  EXPECT_EQ(context.PColorTable()->wTableCount, 4);
  EXPECT_EQ(context.PColorTable()->cRef, 1);

  const std::u16string missing = path + u".missing";
  request.pszPath = missing.c_str();
  EXPECT_FALSE(context.BLoadColorTable(request, 100, nullptr));
  // A failed load leaves the context without a table; the one loaded before is not kept.
  EXPECT_EQ(context.PColorTable(), nullptr);
  // Selector 0 opens nothing: curves only, even without a file.
  request.sSelector = 0;
  EXPECT_TRUE(context.BLoadColorTable(request, 100, nullptr));
  EXPECT_EQ(context.PColorTable()->wTableCount, 0);
}

TEST_F(ColorTableFile, DamagedFilesAreRefusedWithNothingKept) {
  const std::vector<uint8_t> good = cistest::File({RgbSet(true, true)});
  // Overwrites a 16-bit big-endian field of the first set, which starts after the 256 bytes of the
  // directory. The file is taken by value, so the good one stays intact and calls can be nested to
  // change several fields.
  auto set16 = [](std::vector<uint8_t> f, size_t at, uint16_t v) {
    f[256 + at] = uint8_t(v >> 8);
    f[256 + at + 1] = uint8_t(v);
    return f;
  };
  struct Damage {
    const char* what;
    std::vector<uint8_t> file;
    SHORT selector;
  };
  std::vector<uint8_t> badSignature = good;
  badSignature[256] = 'X';
  std::vector<uint8_t> offsetBeyondEnd = good;
  // The directory begins with the first set's offset, so this sends the loader far past the end of
  // the file.
  cistest::Put32Be(offsetBeyondEnd, 0, 0xFFFFFF00u);
  // The three grids end here and the grey block follows. Cutting 100 bytes earlier leaves the last
  // grid incomplete, while cutting 10 bytes off the whole file damages the grey block alone.
  const size_t gridEnd = 256 + 512 + 3 * CColorTable::kGridSize;
  const Damage damages[] = {
      {"signature", badSignature, 0},
      {"four dimensions", set16(good, 52, 4), 0},
      {"two dimensions", set16(good, 52, 2), 0},
      {"five tables", set16(good, 50, 5), 0},
      {"9 points", set16(set16(set16(good, 6, 9), 14, 9), 22, 9), 0},
      {"unequal table sizes", set16(good, 6 + 16 + 2, 16), 0},
      {"bit-packed data", set16(good, 56, 2), 0},
      {"truncated grid", std::vector<uint8_t>(good.begin(), good.begin() + gridEnd - 100), 0},
      {"truncated grey block", std::vector<uint8_t>(good.begin(), good.end() - 10), 0},
      {"short directory", std::vector<uint8_t>(good.begin(), good.begin() + 100), 0},
      {"offset beyond the end", offsetBeyondEnd, 0},
      {"empty directory entry", good, 5},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    const auto path = Write("bad.cis", d.file);
    CColorTable* t = reinterpret_cast<CColorTable*>(1);
    EXPECT_EQ(Load(path, d.selector, &t), COLORTABLE_BAD_FILE);
    EXPECT_EQ(t, nullptr);
  }
}

}  // namespace
