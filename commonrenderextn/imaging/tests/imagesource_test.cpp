// Bitmap image sources and the pixel converter: clipping, turns, mirror and
// flip, bottom-up bitmaps, sub-byte rectangles and pixel conversion, checked
// against small bitmaps whose delivered rows are written out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "commonrenderextn/imaging/colorcontext.h"
#include "commonrenderextn/imaging/imagesource.h"
#include "commonrenderextn/imaging/tests/testpixels.h"
#include "platform/ddi/winddi.h"

namespace {

using imagingtest::ReadBits;
using imagingtest::Rows;

// A 4 x 3 bitmap of 8-bit pixels, value 10 * row + column, rows 4-byte aligned.
struct Grid {
  BYTE bits[3][4] = {{0, 1, 2, 3}, {10, 11, 12, 13}, {20, 21, 22, 23}};
};

TEST(BitmapImageSource, DeliversClippedTurnedMirroredAndFlippedRows) {
  struct Case {
    const char* name;
    RECTL rcl;
    BOOL mirror, flip;
    LONG angle;
    Rows expected;
  } cases[] = {
      {"whole", {0, 0, 4, 3}, 0, 0, 0, {{0, 1, 2, 3}, {10, 11, 12, 13}, {20, 21, 22, 23}}},
      {"sub-rectangle", {1, 1, 3, 3}, 0, 0, 0, {{11, 12}, {21, 22}}},
      {"clipped to the image", {-5, 2, 2, 9}, 0, 0, 0, {{20, 21}}},
      {"flip: bottom row first", {0, 0, 4, 3}, 0, 1, 0, {{20, 21, 22, 23}, {10, 11, 12, 13}, {0, 1, 2, 3}}},
      {"mirror", {0, 0, 4, 3}, 1, 0, 0, {{3, 2, 1, 0}, {13, 12, 11, 10}, {23, 22, 21, 20}}},
      {"mirror and flip of a sub-rectangle", {1, 1, 4, 3}, 1, 1, 0, {{23, 22, 21}, {13, 12, 11}}},
      {"turned: rightmost column first, top to bottom",
       {0, 0, 4, 3},
       0,
       0,
       90,
       {{3, 13, 23}, {2, 12, 22}, {1, 11, 21}, {0, 10, 20}}},
      {"turned and mirrored: leftmost column first",
       {0, 0, 4, 3},
       1,
       0,
       90,
       {{0, 10, 20}, {1, 11, 21}, {2, 12, 22}, {3, 13, 23}}},
      {"turned and flipped: columns read bottom to top", {0, 0, 4, 3}, 0, 1, 90, {{23, 13, 3}, {22, 12, 2}, {21, 11, 1}, {20, 10, 0}}},
      {"turned sub-rectangle", {1, 0, 3, 2}, 0, 0, 90, {{2, 12}, {1, 11}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Grid g;
    CBitmapImageSource src;
    src.VSetBitmap(4, 3, 8, 1, 4, &g.bits[0][0]);
    ORIENTATION o = {c.mirror, c.flip, c.angle, nullptr};
    src.VSetOrientation(&o);
    ASSERT_TRUE(src.BBegin(&c.rcl));
    EXPECT_EQ(imagingtest::ReadRows(src), c.expected);
    EXPECT_EQ(src.cRowsRemaining, 0u);
  }
}

TEST(BitmapImageSource, BottomUpBitmapDeliversItsTopRowFirst) {
  // In memory the last row comes first: the given pointer is the lowest address.
  BYTE mem[3][4] = {{20, 21, 22, 23}, {10, 11, 12, 13}, {0, 1, 2, 3}};
  CBitmapImageSource src;
  src.VSetBitmap(4, 3, 8, 1, -4, &mem[0][0]);
  EXPECT_EQ(src.PGetBits(), &mem[2][0]);
  ASSERT_TRUE(src.BBegin(nullptr));
  EXPECT_EQ(imagingtest::ReadRows(src), (Rows{{0, 1, 2, 3}, {10, 11, 12, 13}, {20, 21, 22, 23}}));
  ORIENTATION turned = {FALSE, FALSE, 90, nullptr};
  src.VSetOrientation(&turned);
  ASSERT_TRUE(src.BBegin(nullptr));
  EXPECT_EQ(imagingtest::ReadRows(src)[0], (std::vector<int>{3, 13, 23}));
}

TEST(BitmapImageSource, EmptyRectangleDeliversNothing) {
  Grid g;
  CBitmapImageSource src;
  src.VSetBitmap(4, 3, 8, 1, 4, &g.bits[0][0]);
  const RECTL outside = {4, 0, 9, 3}, empty = {1, 1, 1, 3};
  EXPECT_FALSE(src.BBegin(&outside));
  EXPECT_EQ(src.PNextRowBlock(), nullptr);
  EXPECT_FALSE(src.BBegin(&empty));
  EXPECT_EQ(src.PNextRowBlock(), nullptr);
  CBitmapImageSource none;  // no bitmap set
  EXPECT_FALSE(none.BBegin(nullptr));
}

// 1-bit rows given as text; every row is padded to 4 bytes.
struct BitImage {
  std::vector<BYTE> mem;
  LONG cx, cy;
  explicit BitImage(const std::vector<std::string>& rows) : cx(LONG(rows[0].size())), cy(LONG(rows.size())) {
    mem.assign(size_t(cy) * 4, 0);
    for (LONG y = 0; y < cy; ++y)
      for (LONG x = 0; x < cx; ++x)
        if (rows[y][x] == '1') mem[y * 4 + x / 8] |= BYTE(0x80 >> (x % 8));
  }
};

TEST(BitmapImageSource, OneBitRowsStartAtTheRectanglesFirstPixel) {
  const std::vector<std::string> image = {"0001011011000101", "1110100100111010"};
  struct Case {
    const char* name;
    RECTL rcl;
    BOOL mirror, flip;
    LONG angle;
    std::vector<std::string> expected;
  } cases[] = {
      {"starts at x = 3", {3, 0, 12, 2}, 0, 0, 0, {"101101100", "010010011"}},
      {"starts at x = 3, mirrored", {3, 0, 12, 2}, 1, 0, 0, {"001101101", "110010010"}},
      {"byte-aligned and mirrored", {0, 0, 16, 1}, 1, 0, 0, {"1010001101101000"}},
      {"flipped", {9, 0, 14, 2}, 0, 1, 0, {"01110", "10001"}},
      {"turned from x = 5", {5, 0, 9, 2}, 0, 0, 90, {"10", "01", "10", "10"}},
      {"turned and mirrored from x = 5", {5, 0, 9, 2}, 1, 0, 90, {"10", "10", "01", "10"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BitImage img(image);
    CBitmapImageSource src;
    src.VSetBitmap(img.cx, img.cy, 1, 1, 4, img.mem.data());
    ORIENTATION o = {c.mirror, c.flip, c.angle, nullptr};
    src.VSetOrientation(&o);
    ASSERT_TRUE(src.BBegin(&c.rcl));
    EXPECT_EQ(ReadBits(src), c.expected);
  }
}

// Blocks of 16 rows and 32 turned columns: a larger bitmap crosses them.
TEST(BitmapImageSource, TurnedRowsAcrossSeveralBlocks) {
  const LONG cx = 70, cy = 37;
  std::vector<BYTE> mem(size_t(cx) * cy);
  for (LONG y = 0; y < cy; ++y)
    for (LONG x = 0; x < cx; ++x) mem[y * cx + x] = BYTE(x * 3 + y * 5);
  CBitmapImageSource src;
  src.VSetBitmap(cx, cy, 8, 1, cx, mem.data());
  ORIENTATION o = {FALSE, TRUE, 90, nullptr};
  src.VSetOrientation(&o);
  const RECTL r = {2, 1, 68, 36};
  ASSERT_TRUE(src.BBegin(&r));
  Rows rows = imagingtest::ReadRows(src);
  ASSERT_EQ(rows.size(), 66u);
  bool all = true;
  for (size_t k = 0; k < rows.size(); ++k) {
    const LONG x = 67 - LONG(k);  // right to left
    for (size_t j = 0; j < rows[k].size(); ++j) {
      const LONG y = 35 - LONG(j);  // flipped: bottom to top
      all = all && rows[k][j] == BYTE(x * 3 + y * 5);
    }
  }
  EXPECT_TRUE(all);
}

// Pixel i of a row of the given depth, as an integer.
DWORD PixelAt(const BYTE* row, DWORD bits, LONG i) {
  if (bits >= 8) {
    DWORD v = 0;
    for (DWORD b = 0; b < bits / 8; ++b) v = v << 8 | row[size_t(i) * (bits / 8) + b];
    return v;
  }
  const size_t bit = size_t(i) * bits;
  return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
}

// Every depth, orientation and a set of rectangles (odd offsets included):
// delivered pixel j of row k is the image pixel that the orientation puts
// there.
TEST(BitmapImageSource, EveryDepthAndOrientationDeliversThePixelsItNames) {
  const LONG cx = 37, cy = 21, stride = 116;  // 37 pixels of 24 bits, 4-byte aligned
  const RECTL rects[] = {{0, 0, 37, 21}, {3, 1, 30, 20}, {5, 2, 6, 19}, {1, 7, 36, 8}, {9, 4, 26, 17}};
  const DWORD depths[] = {1, 4, 8, 24};
  for (DWORD bits : depths) {
    std::vector<BYTE> mem(size_t(stride) * cy);
    for (size_t i = 0; i < mem.size(); ++i) mem[i] = BYTE(i * 131 + (i >> 7) * 29 + 7);
    for (int orient = 0; orient < 8; ++orient) {
      const BOOL mirror = orient & 1, flip = (orient >> 1) & 1;
      const LONG angle = (orient & 4) ? 90 : 0;
      for (const RECTL& rc : rects) {
        SCOPED_TRACE(testing::Message() << bits << " bits, mirror " << mirror << " flip " << flip << " angle "
                                        << angle << " rect " << rc.left << "," << rc.top);
        CBitmapImageSource src;
        src.VSetBitmap(cx, cy, bits, 1, stride, mem.data());
        ORIENTATION o = {mirror, flip, angle, nullptr};
        src.VSetOrientation(&o);
        ASSERT_TRUE(src.BBegin(&rc));
        LONG k = 0;
        bool same = true;
        for (CRowIterator it(&src); !it.BDone() && same; it.VNextRow(), ++k) {
          for (LONG j = 0; j < it.iWidth && same; ++j) {
            LONG x, y;
            if (angle == 90) {
              x = mirror ? rc.left + k : rc.right - 1 - k;
              y = flip ? rc.bottom - 1 - j : rc.top + j;
            } else {
              x = mirror ? rc.right - 1 - j : rc.left + j;
              y = flip ? rc.bottom - 1 - k : rc.top + k;
            }
            const DWORD got = PixelAt(it.PRow()->apbPlanes[0], bits, j);
            const DWORD want = PixelAt(mem.data() + size_t(y) * stride, bits, x);
            if (got != want) {
              ADD_FAILURE() << "row " << k << " pixel " << j;
              same = false;
            }
          }
        }
        EXPECT_EQ(k, angle == 90 ? rc.right - rc.left : rc.bottom - rc.top);
      }
    }
  }
}

TEST(PixelConverter, ReadsEachSourceTypeAndWritesEachTargetType) {
  const DWORD palette[2] = {0x000000FF, 0x0000FF00};
  const DWORD palette16[16] = {0, 0x00010203, 0x00040506};
  ULONG xlateTable[2] = {0, 0x00112233};
  XLATEOBJ xlo = {};
  xlo.flXlate = XO_TABLE;
  xlo.cEntries = 2;
  xlo.pulXlate = xlateTable;
  struct Case {
    const char* name;
    CPixelConverter cv;
    BYTE target;
    std::vector<BYTE> in;
    DWORD pixels;
    std::vector<BYTE> expected;
  } cases[] = {
      {"1 bit through the palette", CPixelConverter(PIXTYPE_1BPP, palette, 2), PIXTYPE_RGB24, {0x80}, 2,
       {0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00}},
      {"index beyond the palette reads white", CPixelConverter(PIXTYPE_1BPP, palette, 1), PIXTYPE_RGB24, {0x40}, 2,
       {0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF}},
      {"4 bits: high nibble first", CPixelConverter(PIXTYPE_4BPP, palette16, 16), PIXTYPE_24BPP, {0x12}, 2,
       {0x01, 0x02, 0x03, 0x04, 0x05, 0x06}},
      {"16 bits through the translation", CPixelConverter(PIXTYPE_16BPP, nullptr, &xlo), PIXTYPE_RGB24, {0x01, 0x00},
       1, {0x33, 0x22, 0x11}},
      {"blue-first to red-first", CPixelConverter(PIXTYPE_24BPP, nullptr), PIXTYPE_RGB24, {1, 2, 3}, 1, {3, 2, 1}},
      {"red-first to blue-first", CPixelConverter(PIXTYPE_RGB24, nullptr), PIXTYPE_24BPP, {1, 2, 3}, 1, {3, 2, 1}},
      {"grey to blue-first", CPixelConverter(PIXTYPE_GREY8, nullptr), PIXTYPE_24BPP, {0x40}, 1, {0x40, 0x40, 0x40}},
      {"grey target takes the low byte", CPixelConverter(PIXTYPE_RGB24, nullptr), PIXTYPE_GREY8, {0x11, 0x22, 0x33},
       1, {0x11}},
      {"32-bit target, low byte first", CPixelConverter(PIXTYPE_RGB24, nullptr), PIXTYPE_32BPP, {1, 2, 3}, 1,
       {1, 2, 3, 0}},
      {"one-plane bits read white", CPixelConverter(PIXTYPE_PLANES4, nullptr), PIXTYPE_RGB24, {0x00}, 1,
       {0xFF, 0xFF, 0xFF}},
      {"unknown type reads white", CPixelConverter(7, nullptr), PIXTYPE_24BPP, {0x00}, 1, {0xFF, 0xFF, 0xFF}},
      {"a 1-bit target writes nothing", CPixelConverter(PIXTYPE_RGB24, nullptr), PIXTYPE_1BPP, {1, 2, 3}, 1,
       {0xEE, 0xEE, 0xEE}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.cv.bTargetType = c.target;
    std::vector<BYTE> out(c.expected.size(), 0xEE);
    ROWBLOCK src = {LONG(c.in.size()), 1, 1, {c.in.data(), nullptr, nullptr, nullptr}};
    ROWBLOCK dst = {LONG(out.size()), 1, 1, {out.data(), nullptr, nullptr, nullptr}};
    c.cv.VConvertRows(&dst, &src, c.pixels);
    EXPECT_EQ(out, c.expected);
  }
}

// The three-byte road keeps the last colour looked up and the one before it
// (text alternates between two). Rows that come back to a colour one or two
// colours later, in runs short and long and across the 256-pixel stretches
// a row is converted in, give what each pixel gives through the sample
// printer's grey and colour tables on its own.
TEST(PixelConverter, ColoursThatComeBackConvertAsEachPixelThroughTheTable) {
  const std::string file = std::string(CVX_SOURCE_DIR) + "/models/colortables/cvxcolor.cis";
  const std::u16string path(file.begin(), file.end());
  auto rgb = [](DWORD r, DWORD g, DWORD b) { return r | g << 8 | b << 16; };
  const DWORD A = rgb(200, 60, 60), B = rgb(30, 90, 160), C = rgb(128, 128, 128), K = 0, W = 0xFFFFFF;
  // A with only its blue or its red one step on: the first byte or the last
  // of the pixel differs from A's, the others are equal
  const DWORD Ab = rgb(200, 60, 61), Ar = rgb(201, 60, 60);
  // colours of whole bytes that are neither black nor white
  const DWORD M = rgb(255, 0, 255), Y = rgb(255, 255, 0);
  auto repeat = [](std::vector<DWORD> unit, size_t times) {
    std::vector<DWORD> row;
    for (size_t i = 0; i < times; ++i) row.insert(row.end(), unit.begin(), unit.end());
    return row;
  };
  std::vector<DWORD> text = repeat({W}, 40);
  for (DWORD c : {K, W, K, K, A, K, A, W, W, K}) text.push_back(c);
  text.resize(text.size() + 37, W);
  text.insert(text.end(), {A, B, A});
  const struct {
    const char* name;
    std::vector<DWORD> colours;
  } patterns[] = {
      {"A B A B", repeat({A, B}, 40)},
      {"A A B B", repeat({A, A, B, B}, 20)},
      {"A B C A C B: back after two others", repeat({A, B, C, A, C, B}, 12)},
      {"A B B A: back after a run of another", repeat({A, B, B, A, A, A, B}, 10)},
      {"black text on white, runs long and short", text},
      {"A B A B over the 256-pixel stretch", repeat({A, B}, 150)},
      {"A B C over the 256-pixel stretch", repeat({A, B, C}, 100)},
      {"A beside colours one channel apart", repeat({A, A, A, Ab, A, A, A, A, Ar, Ar, A, Ab, Ab, Ab, Ar}, 30)},
      {"black and white beside colours of whole bytes",
       repeat({W, W, K, K, W, W, W, W, W, W, W, W, K, W, W, W, W, W, W, W, W, W, M, K, K, W, Y, W, W, W, W, W}, 12)},
  };
  const struct {
    const char* name;
    BYTE in, out;
  } roads[] = {
      {"blue-first to red-first", PIXTYPE_24BPP, PIXTYPE_RGB24},
      {"red-first to blue-first", PIXTYPE_RGB24, PIXTYPE_24BPP},
      {"blue-first to 32 bits", PIXTYPE_24BPP, PIXTYPE_32BPP},
  };
  for (BOOL grey : {TRUE, FALSE}) {
    CColorContext context;
    COLORTABLEREQUEST request;
    request.sSelector = 1;  // the graphics set
    request.pszPath = path.c_str();
    request.wGreyDistance = 16;
    request.fGrey = grey;
    ASSERT_TRUE(context.BLoadColorTable(request, 100, nullptr)) << file;
    CColorTable* table = context.PColorTable();
    // One colour through the table: black and white as they are; a grey
    // job's colours through the grey curve at their grey level
    // (25 R + 62 G + 13 B + 50) / 100; the others through the grid.
    auto through = [&](DWORD c) {
      if (c == 0 || c == 0xFFFFFF) return c;
      if (grey) {
        const DWORD v = table->abCurve[0][(25 * (c & 0xFF) + 62 * (c >> 8 & 0xFF) + 13 * (c >> 16) + 50) / 100];
        return v | v << 8 | v << 16;
      }
      DWORD x = c;
      table->VConvertRgb(&x);
      return x;
    };
    std::map<DWORD, DWORD> expected;
    for (DWORD c : {A, B, C, K, W, Ab, Ar, M, Y}) expected[c] = through(c);
    ASSERT_NE(expected[A], expected[B]);
    ASSERT_NE(expected[A], A);
    for (const auto& road : roads)
      for (const auto& p : patterns) {
        SCOPED_TRACE(std::string(grey ? "grey table, " : "colour table, ") + road.name + ", " + p.name);
        // two rows, the second a pixel later than the first, so that the
        // colours the first row ends on go before those the second starts on
        const DWORD pixels = DWORD(p.colours.size());
        const size_t cbOut = CPixelFormat::IBitsPerPixel(road.out) / 8;
        std::vector<BYTE> in(2 * 3 * size_t(pixels));
        std::vector<BYTE> want(2 * cbOut * pixels);
        for (size_t r = 0; r < 2; ++r)
          for (DWORD i = 0; i < pixels; ++i) {
            const DWORD c = p.colours[(i + r) % pixels], x = expected[c];
            BYTE* pbIn = &in[(r * pixels + i) * 3];
            BYTE* pbWant = &want[(r * pixels + i) * cbOut];
            const BYTE abIn[3] = {BYTE(c), BYTE(c >> 8), BYTE(c >> 16)};
            const BYTE abOut[3] = {BYTE(x), BYTE(x >> 8), BYTE(x >> 16)};
            for (int k = 0; k < 3; ++k) {
              pbIn[k] = road.in == PIXTYPE_24BPP ? abIn[2 - k] : abIn[k];
              pbWant[k] = road.out == PIXTYPE_24BPP ? abOut[2 - k] : abOut[k];
            }
          }
        std::vector<BYTE> out(want.size(), 0xEE);
        ROWBLOCK src = {LONG(3 * pixels), 2, 1, {in.data(), nullptr, nullptr, nullptr}};
        ROWBLOCK dst = {LONG(cbOut * pixels), 2, 1, {out.data(), nullptr, nullptr, nullptr}};
        CPixelConverter cv(road.in, &context);
        cv.bTargetType = road.out;
        cv.VConvertRows(&dst, &src, pixels);
        for (size_t i = 0; i < want.size(); i += cbOut)
          ASSERT_TRUE(std::equal(want.begin() + i, want.begin() + i + cbOut, out.begin() + i))
              << "pixel " << i / cbOut % pixels << " of row " << i / cbOut / pixels;
      }
  }
}

// Rows, and stretches of rows, equal to the ones before them are converted
// like any others, in separate buffers and in place (the output one row
// before the input).
TEST(PixelConverter, RepeatedRowsConvertLikeTheOthers) {
  // Blue-first rows of `pixels` pixels; byte i of row r is make(r, i).
  struct Case {
    const char* name;
    DWORD pixels;
    size_t rows;
    BYTE (*make)(size_t r, DWORD i);
  } cases[] = {
      {"whole rows: A, A, B, A, B, B", 2, 6,
       [](size_t r, DWORD i) { return BYTE((r == 2 || r >= 4 ? 10 : 1) + i); }},
      {"one pixel changes in the second run of 256, then in the first", 300, 4,
       [](size_t r, DWORD i) { return BYTE((r == 1 && i == 280 * 3 + 1) || (r == 2 && i == 10 * 3) ? 0x55 : i * 7); }},
      // runs 1, 2, 3, ... pixels long, white and a colour in turn, starting
      // one pixel later on each row: runs of every length up to 60, short
      // ones and ones the converter compares eight pixels at a time
      {"runs of one colour of every length", 1900, 3,
       [](size_t r, DWORD i) {
         const DWORD pixel = i / 3 + DWORD(r);
         DWORD run = 0;
         while ((run + 1) * (run + 2) / 2 <= pixel) ++run;
         return run % 2 ? BYTE(0xFF) : BYTE(run * 5 + i % 3);
       }},
  };
  for (const Case& c : cases) {
    const size_t cbRow = size_t(c.pixels) * 3;
    const LONG stride = LONG(cbRow + 4);
    std::vector<std::vector<BYTE>> in(c.rows, std::vector<BYTE>(cbRow));
    for (size_t r = 0; r < c.rows; ++r)
      for (DWORD i = 0; i < cbRow; ++i) in[r][i] = c.make(r, i);
    for (bool inPlace : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (inPlace ? ", in place" : ", separate buffers"));
      // Row 0 of the memory is where output row 0 goes in place.
      std::vector<BYTE> mem(size_t(stride) * (c.rows + 1), 0xEE), out(size_t(stride) * c.rows, 0xEE);
      for (size_t r = 0; r < c.rows; ++r) std::copy(in[r].begin(), in[r].end(), mem.begin() + (r + 1) * stride);
      ROWBLOCK src = {stride, DWORD(c.rows), 1, {mem.data() + stride, nullptr, nullptr, nullptr}};
      ROWBLOCK dst = {stride, DWORD(c.rows), 1, {inPlace ? mem.data() : out.data(), nullptr, nullptr, nullptr}};
      CPixelConverter cv(PIXTYPE_24BPP, nullptr);
      cv.bTargetType = PIXTYPE_RGB24;
      cv.VConvertRows(&dst, &src, c.pixels);
      const BYTE* pb = dst.apbPlanes[0];
      for (size_t r = 0; r < c.rows; ++r) {
        std::vector<BYTE> expected(cbRow);
        for (size_t i = 0; i < cbRow; i += 3) {
          expected[i] = in[r][i + 2];
          expected[i + 1] = in[r][i + 1];
          expected[i + 2] = in[r][i];
        }
        EXPECT_EQ(std::vector<BYTE>(pb + r * stride, pb + r * stride + cbRow), expected) << "row " << r;
      }
    }
  }
}

TEST(PixelConverter, ThreePlanesGiveOneChannelEach) {
  BYTE r = 0x80, g = 0x00, b = 0x80;  // plane bits (1, 0, 1) of pixel 0
  ROWBLOCK src = {1, 1, 3, {&r, &g, &b, nullptr}};
  BYTE out[4] = {};
  ROWBLOCK dst = {4, 1, 1, {out, nullptr, nullptr, nullptr}};
  CPixelConverter cv(PIXTYPE_PLANES3, nullptr);
  cv.bTargetType = PIXTYPE_32BPP;
  cv.VConvertRows(&dst, &src, 1);
  DWORD c;
  memcpy(&c, out, 4);
  EXPECT_EQ(c, 0x00FF00FFu);
}

TEST(BitmapImageSource, PlanesOfARowAreShiftedTogetherAndConvertedToColours) {
  // One byte per plane per row: red, green, blue.
  BYTE mem[2][3] = {{0x10, 0x08, 0x1C}, {0x00, 0x00, 0x00}};
  CPixelConverter cv(PIXTYPE_PLANES3, nullptr);
  cv.bTargetType = PIXTYPE_RGB24;
  CBitmapImageSource src;
  src.VSetBitmap(8, 2, 1, 3, 3, &mem[0][0]);
  ORIENTATION o = {FALSE, FALSE, 0, &cv};
  src.VSetOrientation(&o);
  const RECTL r = {3, 0, 6, 2};
  ASSERT_TRUE(src.BBegin(&r));
  Rows rows;
  for (CRowIterator it(&src); !it.BDone(); it.VNextRow()) {
    const BYTE* p = it.PRow()->apbPlanes[0];
    rows.emplace_back(p, p + 9);
  }
  EXPECT_EQ(rows, (Rows{{0xFF, 0, 0xFF, 0, 0xFF, 0xFF, 0, 0, 0xFF}, {0, 0, 0, 0, 0, 0, 0, 0, 0}}));
}

TEST(BitmapImageSource, ConverterRunsInPlaceOnTurnedAndShiftedRows) {
  // 1-bit source turned and converted to 24 bits: every buffered row grows
  // threefold within the same buffer.
  BitImage img({"1000", "0100", "0010"});
  const DWORD palette[2] = {0x00000000, 0x00FFFFFF};
  CPixelConverter cv(PIXTYPE_1BPP, palette, 2);
  cv.bTargetType = PIXTYPE_GREY8;
  CBitmapImageSource src;
  src.VSetBitmap(img.cx, img.cy, 1, 1, 4, img.mem.data());
  ORIENTATION o = {FALSE, FALSE, 90, &cv};
  src.VSetOrientation(&o);
  ASSERT_TRUE(src.BBegin(nullptr));
  EXPECT_EQ(IImageSourceRowBytes(&src, &cv), 3);
  EXPECT_EQ(imagingtest::ReadRows(src), (Rows{{0, 0, 0}, {0, 0, 255}, {0, 255, 0}, {255, 0, 0}}));
  // and an unturned rectangle starting inside a byte
  ORIENTATION flat = {FALSE, FALSE, 0, &cv};
  src.VSetOrientation(&flat);
  const RECTL r = {1, 0, 4, 3};
  ASSERT_TRUE(src.BBegin(&r));
  EXPECT_EQ(imagingtest::ReadRows(src), (Rows{{0, 0, 0}, {255, 0, 0}, {0, 255, 0}}));
}

TEST(BitmapImageSource, RedFirstRowsKeepTheirColoursInAColourJobUnlessForced) {
  BYTE mem[2][6] = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
  struct Case {
    const char* name;
    BOOL grey, force;
    BYTE target;
    bool unconverted;
  } cases[] = {
      {"colour job: the bitmap itself", FALSE, FALSE, PIXTYPE_RGB24, true},
      {"forced", FALSE, TRUE, PIXTYPE_RGB24, false},
      {"grey job", TRUE, FALSE, PIXTYPE_RGB24, false},
      {"another target type is always converted", FALSE, FALSE, PIXTYPE_24BPP, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CColorContext ctx;
    ctx.VSetColorTable(nullptr, c.grey);
    CPixelConverter cv(PIXTYPE_RGB24, &ctx);
    cv.bTargetType = c.target;
    CBitmapImageSource src;
    src.VSetBitmap(2, 2, 24, 1, 6, &mem[0][0]);
    ORIENTATION o = {FALSE, FALSE, 0, &cv};
    src.VSetOrientation(&o);
    src.fForceConversion = c.force;
    ASSERT_TRUE(src.BBegin(nullptr));
    ROWBLOCK* p = src.PNextRowBlock();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->apbPlanes[0] == &mem[0][0], c.unconverted);
    const BYTE expected = c.target == PIXTYPE_24BPP ? 3 : 1;
    EXPECT_EQ(p->apbPlanes[0][0], expected);
  }
}

TEST(ImageRows, CopyPacksOrSpacesRowsAndRefusesBadStrides) {
  Grid g;
  struct Case {
    LONG stride;
    std::vector<BYTE> expected;
  } cases[] = {
      {0, {1, 2, 11, 12, 21, 22, 0xEE, 0xEE, 0xEE}},
      {3, {1, 2, 0xEE, 11, 12, 0xEE, 21, 22, 0xEE}},
      {1, std::vector<BYTE>(9, 0xEE)},   // below the row bytes
      {-3, std::vector<BYTE>(9, 0xEE)},  // negative
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stride);
    CBitmapImageSource src;
    src.VSetBitmap(4, 3, 8, 1, 4, &g.bits[0][0]);
    const RECTL r = {1, 0, 3, 3};
    ASSERT_TRUE(src.BBegin(&r));
    EXPECT_EQ(IImageSourceRowBytes(&src, nullptr), 2);
    std::vector<BYTE> out(9, 0xEE);
    VCopyImageRows(&src, out.data(), 2, 0, c.stride);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(ImageRows, RowBytesFollowTheConverterAndTheTurn) {
  Grid g;
  CBitmapImageSource src;
  src.VSetBitmap(4, 3, 8, 1, 4, &g.bits[0][0]);
  ORIENTATION o = {FALSE, FALSE, 90, nullptr};
  src.VSetOrientation(&o);
  ASSERT_TRUE(src.BBegin(nullptr));
  EXPECT_EQ(IImageSourceRowBytes(&src, nullptr), 3);  // the height when turned
  const DWORD palette[256] = {};
  CPixelConverter cv(PIXTYPE_8BPP, palette, 256);
  cv.bTargetType = PIXTYPE_24BPP;
  EXPECT_EQ(IImageSourceRowBytes(&src, &cv), 9);
  EXPECT_EQ(IRowBytesForPixels(&cv, 5), 120);
  // sizes times depths do not wrap around in 32 bits
  EXPECT_EQ(IRowBytesForPixels(&cv, 0x7FFFFFFF), 0x7FFFFFFFll * 24);
}

}  // namespace
