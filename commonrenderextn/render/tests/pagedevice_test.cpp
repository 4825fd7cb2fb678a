/*
 * Feeds a page device through its public calls and compares the bytes that reach a capture buffer
 * with hand-written PCL and CV-GL/2. A test that needs a known language first writes an empty
 * string in it, then makes the calls under test. Taking the buffer's contents also empties it, so
 * each expectation covers just what was written since the last take. Calls repeated with the same
 * argument check that the device remembers its state and stays silent. Brush tests build pattern
 * blocks in memory and follow them through download, caching and selection.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "commonrenderextn/render/pagedevice.h"
#include "commonrenderextn/render/tests/capture_buffer.h"
#include "commonrenderextn/render/tests/pcl_decoders.h"

namespace {

using namespace pcltest;

struct PageDeviceTest : ::testing::Test {
  PageDeviceTest() { dev.VSetOutput(&out); }
  // An empty text sends no bytes of its own but still settles the language, which the tests use as
  // set-up.
  void Write(const char* text, int lang) { dev.BWrite(text, DWORD(strlen(text)), lang); }
  // Declared before the device, so it outlives the device that writes to it.
  CCaptureBuffer out;
  CPageDevice dev;
};

TEST_F(PageDeviceTest, WritesSwitchTheLanguageOnlyWhenItChanges) {
  Write("A", OUTLANG_PCL);  // undecided: the first write decides without an escape
  Write("B", OUTLANG_PCL);
  Write("IN;", OUTLANG_CVGL2);
  Write("SP1;", OUTLANG_CVGL2);
  // Neutral text goes out in whichever language is current, so no escape surrounds the N.
  Write("N", OUTLANG_NEUTRAL);
  Write("C", OUTLANG_PCL);
  EXPECT_EQ(out.Take(), "AB" + Esc("%1B") + "IN;SP1;N" + Esc("%1A") + "C");
  EXPECT_EQ(dev.ILanguageState(), LANGSTATE_PCL);
}

TEST_F(PageDeviceTest, SwitchingOffWritesNoEscapes) {
  dev.VSetLanguageState(LANGSTATE_OFF);
  Write("A", OUTLANG_PCL);
  Write("B", OUTLANG_CVGL2);
  EXPECT_EQ(out.Take(), "AB");
}

TEST_F(PageDeviceTest, LeavingPclEndsAnOpenImageAndPopsThePalette) {
  Write("", OUTLANG_PCL);
  dev.VConfigureImageData(3, 8, 8, 8, 8, TRUE);
  dev.VConfigureImageData(1, 8, 8, 8, 8, FALSE);
  dev.VBeginRaster(SIZE{1, 1}, SIZE{1, 1}, FALSE);
  out.Take();
  Write("X", OUTLANG_CVGL2);
  // The image end and palette pop are PCL commands, so they must precede the switch to CV-GL/2.
  EXPECT_EQ(out.Take(), Esc("*rC") + Esc("*p1P") + Esc("%1B") + "X");
}

TEST_F(PageDeviceTest, PclTransparencyFollowsOnEveryReturnToPcl) {
  Write("", OUTLANG_CVGL2);
  dev.VSetTransparencyMode(0);  // in CV-GL/2: TR0
  // Drops the TR0 already written, leaving only what the return to PCL adds.
  out.Take();
  Write("P", OUTLANG_PCL);
  EXPECT_EQ(out.Take(), Esc("%1A") + Esc("*v1O") + "P");
}

TEST_F(PageDeviceTest, ClipWindowChangeInPclGoesOutInVectorLanguage) {
  Write("", OUTLANG_PCL);
  const RECTL rc = {0, 0, 100, 50};
  dev.VSetClipWindow(rc);
  dev.VSetClipWindow(rc);
  // The rectangle excludes its right and bottom edges while IW names the last pixels, hence 99 and
  // 49. The second, equal call adds nothing.
  EXPECT_EQ(out.Take(), Esc("%1B") + "IW0,0,99,49" + Esc("%1A"));
  EXPECT_EQ(dev.ILanguageState(), LANGSTATE_PCL);
}

// A binary code less one is a four-bit truth table, and each pair of its bits is doubled because
// the source plays no part. Code 7 gives 6, binary 01 10, which becomes 0101 1010, or 90.
TEST_F(PageDeviceTest, BinaryRopsMapToTernaryOnesInTheCurrentLanguage) {
  struct Case {
    int state;
    DWORD rop2;
    std::string expected;
  } cases[] = {
      {LANGSTATE_PCL, 13, Esc("*l240O")},
      {LANGSTATE_PCL, 1, Esc("*l0O")},
      {LANGSTATE_PCL, 16, Esc("*l255O")},
      {LANGSTATE_PCL, 7, Esc("*l90O")},
      {LANGSTATE_CVGL2, 13, "MC1,240"},
  };
  for (const Case& c : cases) {
    // A fresh device for each case, so that no raster operation remembered from the previous one
    // suppresses the output.
    CCaptureBuffer buf;
    CPageDevice d;
    d.VSetOutput(&buf);
    d.VSetLanguageState(c.state);
    d.VSetRop2(c.rop2);
    d.VSetRop2(c.rop2);
    EXPECT_EQ(buf.Take(), c.expected) << c.rop2;
  }
}

TEST_F(PageDeviceTest, NulPaddingGoesStraightOut) {
  Write("", OUTLANG_CVGL2);
  // The argument counts bytes and the result counts blocks of eight: 131072 / 8 = 16384. A
  // remainder is dropped, so 15 gives one block and 8 bytes.
  EXPECT_EQ(dev.VWriteNulPadding(131072), 16384u);
  EXPECT_EQ(out.Take(), std::string(131072, '\0'));
  EXPECT_EQ(dev.VWriteNulPadding(15), 1u);
  EXPECT_EQ(out.Take(), std::string(8, '\0'));
}

TEST_F(PageDeviceTest, MovesUseTheCurrentLanguage) {
  Write("", OUTLANG_PCL);
  dev.VMoveTo(POINTL{10, 20});
  dev.VMoveTo(POINTL{10, 20});
  EXPECT_EQ(out.Take(), Esc("*p10x20Y"));
}

// ---- brush patterns

// A realised pattern block: the header, 24-bit rows (blue, green, red) and
// optional 1-bit mask rows.
struct Pattern {
  Pattern(DWORD id, DWORD cx, DWORD cy, const std::vector<DWORD>& colours, const std::vector<BYTE>& mask = {}) {
    // Colour rows are padded to four bytes: two pixels take 6 bytes and a stride of 8. A mask row
    // is always four bytes.
    const DWORD stride = (3 * cx + 3) & ~3u, maskStride = 4;
    // Room for the 40-byte header, colour rows and mask rows, rounded up to whole DWORDs; the
    // mask's room is reserved even when there is none.
    block.resize((40 + stride * cy + maskStride * cy + 3) / 4);
    auto* p = reinterpret_cast<REALIZEDPATTERN*>(block.data());
    *p = REALIZEDPATTERN{cx, cy, id, mask.empty() ? 0u : 1u, 5, 0, 0xFFFF, stride, stride * cy, maskStride};
    BYTE* rows = reinterpret_cast<BYTE*>(p + 1);
    for (DWORD y = 0; y < cy; ++y)
      for (DWORD x = 0; x < cx; ++x) {
        // Colours hold red in the low byte, so kBlue, 0xFF0000, is stored as FF 00 00.
        const DWORD c = colours[y * cx + x];
        BYTE* px = rows + y * stride + 3 * x;
        px[0] = BYTE(c >> 16), px[1] = BYTE(c >> 8), px[2] = BYTE(c);
      }
    // One mask byte per row, so a mask covers at most eight pixels across; the top bit is the
    // leftmost pixel.
    for (DWORD y = 0; y < mask.size(); ++y) rows[stride * cy + y * maskStride] = mask[y];
  }
  const REALIZEDPATTERN* Get() const { return reinterpret_cast<const REALIZEDPATTERN*>(block.data()); }
  std::vector<DWORD> block;
};

constexpr DWORD kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;

TEST_F(PageDeviceTest, OneBitPatternMapsColoursToIndicesAndOverflowToTheFirst) {
  Write("", OUTLANG_PCL);
  const Pattern p(7, 2, 2, {kRed, kGreen, kBlue, kRed});
  CPatternPalette* r = dev.PDownloadBrushPattern(p.Get(), 0, 1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->lId, 33);
  // Red takes index 0 and green index 1; blue finds no free index and falls to 0. The first row is
  // thus bits 01, or 0x40, and the second 0x00, each padded to two bytes. With the 8-byte header
  // that makes 12.
  EXPECT_EQ(out.Take(), Esc("*c33G") + Esc("*c12W") + std::string("\x01\x00\x01\x00\x00\x02\x00\x02", 8) +
                            std::string("\x40\x00\x00\x00", 4));
  ASSERT_EQ(r->cColors, 2);
  EXPECT_EQ(dev.PDownloadBrushPattern(p.Get(), 0, 1), r) << "cached";
  EXPECT_EQ(out.Take(), "");
  dev.VSelectPatternPcl(r);
  EXPECT_EQ(out.Take(), Esc("*p0P") + Esc("*v255a0b0c0i0a255b0c1I") + Esc("*v4T"));
}

TEST_F(PageDeviceTest, MaskedTwentyFourBitPatternTakesTheKeyColourWhereNotDrawn) {
  Write("", OUTLANG_PCL);
  // Key colour is white; a white pixel that is drawn is lowered by 0x000101.
  const Pattern p(9, 2, 1, {0xFFFFFF, kBlue}, {0x80});
  // Mask 0x80 draws only the first pixel, so the blue second one never reaches the stream.
  CPatternPalette* r = dev.PDownloadBrushPattern(p.Get(), 1, 24);
  ASSERT_NE(r, nullptr);
  const std::vector<PclItem> items = ParsePcl(out.Take());
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].key, "*cW");
  const Bytes expected = {22, 0, 24, 0, 0, 1, 0, 2, 1, 0x2C, 1, 0x2C,  // header: the count covers the rows too
                          0xFF, 0xFE, 0xFE,                           // drawn white: B, G, R of 0xFFFEFE
                          0xFF, 0xFF, 0xFF};                          // not drawn: the key colour
  EXPECT_EQ(items[1].data, expected);
}

TEST_F(PageDeviceTest, NinthPatternReplacesTheOldestRecordInTurn) {
  Write("", OUTLANG_PCL);
  std::vector<Pattern> patterns;
  // The patterns look alike and differ only in their identifiers, yet each must get its own
  // record.
  for (DWORD i = 0; i < 10; ++i) patterns.emplace_back(100 + i, 1, 1, std::vector<DWORD>{kRed});
  std::vector<LONG> ids;
  for (const Pattern& p : patterns) ids.push_back(dev.PDownloadBrushPattern(p.Get(), 0, 24)->lId);
  // Eight records are used in rotation, starting at 33 and wrapping from 39 to 32, so the ninth
  // pattern reuses 33.
  EXPECT_EQ(ids, (std::vector<LONG>{33, 34, 35, 36, 37, 38, 39, 32, 33, 34}));
  out.Take();
  // The tenth took the record of the second: the second is downloaded again.
  dev.PDownloadBrushPattern(patterns[1].Get(), 0, 24);
  EXPECT_NE(out.Take(), "");
  // The repeated download took the third pattern's record, next in turn, so the tenth is still
  // cached and writes nothing.
  dev.PDownloadBrushPattern(patterns[9].Get(), 0, 24);
  EXPECT_EQ(out.Take(), "");
}

TEST_F(PageDeviceTest, BadPatternsAreRefused) {
  const Pattern big(1, 129, 1, std::vector<DWORD>(129, kRed));
  EXPECT_EQ(dev.PDownloadBrushPattern(big.Get(), 0, 0), nullptr) << "too wide for a vector raster fill";
  EXPECT_EQ(dev.PDownloadBrushPattern(nullptr, 0, 24), nullptr);
  const Pattern unmasked(2, 1, 1, {kRed});
  // Asks for mask mode 2 on a block without mask rows; the download succeeds with the mode reset
  // to 0.
  CPatternPalette* r = dev.PDownloadBrushPattern(unmasked.Get(), 2, 24);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->iMask, 0) << "no mask rows: drawn everywhere";
}

}  // namespace
