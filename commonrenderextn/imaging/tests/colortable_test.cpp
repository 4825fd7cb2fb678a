#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commonrenderextn/imaging/colorcontext.h"
#include "commonrenderextn/imaging/colortable.h"
#include "commonrenderextn/imaging/tests/cisfile.h"

namespace {

using colortable::kExp;
using colortable::kLn;

constexpr DWORD Rgb(DWORD r, DWORD g, DWORD b) { return r | g << 8 | b << 16; }

TEST(ColorCurves, FixedPointTables) {
  EXPECT_EQ(kLn[0], 0);
  EXPECT_EQ(kLn[1], 0);
  EXPECT_EQ(kLn[2], 2839);
  EXPECT_EQ(kLn[127], 19842);
  EXPECT_EQ(kLn[255], 22697);
  const LONG exps[7] = {53, 145, 394, 1072, 2913, 7919, 21526};
  for (int k = 0; k < 7; ++k) EXPECT_EQ(kExp[k], exps[k]);
  EXPECT_EQ(colortable::LExp(22697), 255);
  EXPECT_EQ(colortable::LExp(0), 1);
  EXPECT_EQ(colortable::LExp(-5000), 0);
}

struct CurveCase {
  SHORT gamma, contrast, contextGamma;
  int input, expected;
};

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
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(curves[ch][c.input], c.expected);
  }
}

TEST(ColorCurves, GainsScaleEachChannelAndKeepTheTop) {
  BYTE curves[3][256];
  colortable::VBuildCurves(curves, 100, COLORADJUST{100, 100, 200, 50, 100});
  EXPECT_EQ(curves[0][100], 200);
  EXPECT_EQ(curves[0][128], 255);  // 256 is clamped
  EXPECT_EQ(curves[1][100], 50);
  EXPECT_EQ(curves[1][255], 255);
  EXPECT_EQ(curves[2][100], 100);
}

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
  CColorTable* table = reinterpret_cast<CColorTable*>(1);
  EXPECT_EQ(IColorTableLoad(nullptr, 0, &table, 32, 100, kDefaultColorAdjust, 0), COLORTABLE_BAD_FILE);
  EXPECT_EQ(table, nullptr);
}

// ---- tables read from files

// Each output channel falls from 255 to 0 along its own input: node i holds
// 255 - min(255, 16 i), so input 255 (node 16) gives 0 and input v below 240
// gives 255 - v.
uint8_t Inverted(int t, int r, int g, int b) {
  const int i = t == 0 ? r : t == 1 ? g : b;
  return uint8_t(255 - std::min(255, 16 * i));
}

cistest::TableSet RgbSet(bool bigEndian, bool withGrey) {
  cistest::TableSet s;
  s.bigEndian = bigEndian;
  s.node = Inverted;
  if (withGrey)
    for (int i = 0; i < 256; ++i) s.grey.push_back(uint8_t(255 - i));
  return s;
}

cistest::TableSet CmykSet() {
  cistest::TableSet s;
  s.tableCount = 4;
  s.node = [](int t, int r, int g, int b) { return t == 3 ? uint8_t(10) : Inverted(t, r, g, b); };
  return s;
}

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
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::string s = path.string();
    return std::u16string(s.begin(), s.end());
  }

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
  EXPECT_EQ(stream.DWRead(buf, 16), 3u);
  EXPECT_EQ(buf[0], 7);
  EXPECT_EQ(stream.DWRead(buf, 1), 0u) << "at the end";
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
  t->VConvertRgb(&x);
  EXPECT_EQ(x, Rgb(0, 126, 254));

  // Colours differing only in bit 0 share one cache entry and one value,
  // each keeping its own bit 0 when no channel is saturated.
  DWORD c1 = Rgb(128, 64, 32), c2 = Rgb(129, 65, 33);
  t->VConvertRgb(&c1);
  EXPECT_EQ(c1, Rgb(126, 190, 222));
  std::memset(t->apbGrid[0], 8, CColorTable::kGridSize);  // a cache hit no longer reads the grid
  t->VConvertRgb(&c2);
  EXPECT_EQ(c2, Rgb(127, 191, 223));
  DWORD miss = Rgb(40, 64, 32);  // another entry: reads the changed grid
  t->VConvertRgb(&miss);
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

  ASSERT_EQ(Load(path, 0, &t, 0, 0), COLORTABLE_OK);
  EXPECT_EQ(t->pbGreyBlock, nullptr);
  VFreeColorTable(&t, TRUE);
}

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
  EXPECT_EQ(c, 0x00707070u);
}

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

TEST_F(ColorTableFile, ContextLoadsByOneBasedSelector) {
  const auto path = Write("two.cis", cistest::File({RgbSet(true, false), CmykSet()}));
  CColorContext context;
  COLORTABLEREQUEST request;
  request.pszPath = path.c_str();
  request.sSelector = 2;
  ASSERT_TRUE(context.BLoadColorTable(request, 100, nullptr));
  EXPECT_EQ(context.PColorTable()->wTableCount, 4);
  EXPECT_EQ(context.PColorTable()->cRef, 1);

  const std::u16string missing = path + u".missing";
  request.pszPath = missing.c_str();
  EXPECT_FALSE(context.BLoadColorTable(request, 100, nullptr));
  EXPECT_EQ(context.PColorTable(), nullptr);
  // Selector 0 opens nothing: curves only, even without a file.
  request.sSelector = 0;
  EXPECT_TRUE(context.BLoadColorTable(request, 100, nullptr));
  EXPECT_EQ(context.PColorTable()->wTableCount, 0);
}

TEST_F(ColorTableFile, DamagedFilesAreRefusedWithNothingKept) {
  const std::vector<uint8_t> good = cistest::File({RgbSet(true, true)});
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
  cistest::Put32Be(offsetBeyondEnd, 0, 0xFFFFFF00u);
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
