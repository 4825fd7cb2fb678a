/*
 * Drives CRasterDevice through a test subclass that collects its output in a string, then checks
 * the PCL stream it produced. Short commands are compared byte for byte, while raster rows and
 * glyph bitmaps are decoded or reassembled and compared with the source pixels. The device
 * remembers what it has already sent, so many tests run setup calls, empty the string and then
 * look only at what the next calls add. Call order inside a test therefore matters: the same call
 * can write a full command, a shorter one or nothing, depending on what came before it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "commonrenderextn/render/pcldevice.h"
#include "commonrenderextn/render/tests/pcl_decoders.h"

namespace {

using namespace pcltest;

// A device whose byte sink is a string; every write must be tagged as PCL.
class TestDevice : public CRasterDevice {
 public:
  BOOL BWrite(const void* pv, DWORD cb, int iLanguage) override {
    EXPECT_EQ(iLanguage, OUTLANG_PCL);
    out.append(static_cast<const char*>(pv), cb);
    return TRUE;
  }
  void VSetCurrentPosition(const POINTL* ppt) override { cur = *ppt; }
  const POINTL* PGetCurrentPosition() override { return &cur; }
  int IGetPatternTransparency() override { return transparency; }

  // Empties only the string. What the device remembers about fonts, colours and layouts stays, so
  // output after a Take shows just the difference from that state.
  std::string Take() {
    std::string s;
    s.swap(out);
    return s;
  }

  std::string out;
  POINTL cur = {};
  // Matches the state the device starts in, where asking for a transparent pattern writes nothing.
  // The entering-PCL case sets 0 to force a command.
  int transparency = 1;
};

// The expected string is compared with all that is left in the sink after act, so a case that
// needs setup has to call Take itself.
struct CommandCase {
  const char* name;
  std::function<void(TestDevice&)> act;
  std::string expected;
};

TEST(PclDevice, CommandBytes) {
  // Lengths in the commands count the binary bytes that follow. The font header's 70 is 16 + 48 +
  // 4 + 2, with 0x0258 = 600 dpi. The 24-bit pattern's 204 is a 12-byte header plus 8 * 8 * 3
  // pixel bytes; the 1-bit pattern's 20 is 8 plus three rows of 4 bytes, as 20 pixels are padded
  // to 32 bits.
  const CommandCase cases[] = {
      {"configure image data, short form", [](TestDevice& d) { d.VConfigureImageData(3, 8, 8, 8, 8, TRUE); },
       Esc("*v6W") + B({0, 3, 8, 8, 8, 8})},
      {"configure image data, long form", [](TestDevice& d) { d.VConfigureImageData(0, 8, 1, 1, 1, TRUE); },
       Esc("*v18W") + B({0, 0, 8, 1, 1, 1, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0, 0, 0})},
      {"by-plane modes need one bit per primary", [](TestDevice& d) { d.VConfigureImageData(2, 4, 1, 1, 1, TRUE); },
       ""},
      {"a second layout pushes the palette, the base one pops it",
       [](TestDevice& d) {
         d.VConfigureImageData(3, 8, 8, 8, 8, TRUE);
         d.Take();
         d.VConfigureImageData(1, 8, 8, 8, 8, FALSE);
         // Repeating the current layout writes nothing, and going back to the base layout needs
         // only the palette pop, without another configure command.
         d.VConfigureImageData(1, 8, 8, 8, 8, FALSE);
         d.VConfigureImageData(3, 8, 8, 8, 8, FALSE);
       },
       Esc("*p0P") + Esc("*v6W") + B({0, 1, 8, 8, 8, 8}) + Esc("*p1P")},
      {"font header at 600 dpi", [](TestDevice& d) { d.VDefineFont(5, 600); },
       Esc("*c5D") + Esc(")s70W") + B({0, 0x44, 0x14, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2}) + std::string(48, '\0') +
           B({0x02, 0x58, 0x02, 0x58}) + std::string(2, '\0')},
      {"the same font again writes nothing",
       [](TestDevice& d) {
         d.VDefineFont(5, 600);
         d.Take();
         d.VDefineFont(5, 600);
       },
       ""},
      {"foreground colour once for two equal calls",
       [](TestDevice& d) {
         // Red is in the low byte, so 0x00332211 goes out as 17, 34, 51. The colour is loaded into
         // entry 0 of palette 0, which is then left again with *p1P.
         d.VSetForegroundColor(0x00332211);
         d.VSetForegroundColor(0x00332211);
       },
       Esc("*v0T") + Esc("*p0P") + Esc("*v17a34b51c0I") + Esc("*v0S") + Esc("*p1P")},
      {"the same foreground after another pattern selects solid again",
       [](TestDevice& d) {
         d.VSetForegroundColor(0x00332211);
         // Selecting a pattern replaces the solid fill but not the remembered colour, so the
         // second colour call has to send *v0T alone.
         d.VSelectPattern(4);
         d.Take();
         d.VSetForegroundColor(0x00332211);
       },
       Esc("*v0T")},
      {"palette: only changed entries, the last one always",
       [](TestDevice& d) {
         const DWORD first[3] = {0x000000FF, 0x0000FF00, 0x00FF0000};
         d.VSetPalette(3, first, 0, FALSE);
         d.Take();
         const DWORD second[3] = {0x00010203, 0x0000FF00, 0x00FF0000};
         d.VSetPalette(3, second, 0, FALSE);
       },
       Esc("*v3a2b1c0i0a0b255c2I")},
      {"palette: red and blue swapped, grey without colours",
       [](TestDevice& d) {
         // With the swap flag, red is taken from the third byte: 0x11 = 17 comes first and 0x33 =
         // 51 last, at index 5. The null table below makes each entry a grey equal to its index.
         const DWORD c[1] = {0x00112233};
         d.VSetPalette(1, c, 5, TRUE);
         d.VSetPalette(2, nullptr, 0, FALSE);
       },
       Esc("*p0P") + Esc("*v17a34b51c5I") + Esc("*v0a0b0c0i1a1b1c1I")},
      {"palette entries beyond a two-colour palette are left out",
       [](TestDevice& d) {
         // One bit per index leaves entries 0 and 1. Four colours starting at index 1 therefore
         // shrink to the first one, value 1, which is red 1.
         d.VConfigureImageData(1, 1, 8, 8, 8, TRUE);
         d.Take();
         const DWORD c[4] = {1, 2, 3, 4};
         d.VSetPalette(4, c, 1, FALSE);
       },
       Esc("*p0P") + Esc("*v1a0b0c1I")},
      {"tall source: width only", [](TestDevice& d) { d.VSetSourceSize(100, 65534); }, Esc("*r100S")},
      {"source size once", [](TestDevice& d) {
         // 65533 is still announced as a height, whereas 65534 in the case above drops it. The
         // second, equal call writes nothing.
         d.VSetSourceSize(100, 65533);
         d.VSetSourceSize(100, 65533);
       },
       Esc("*r100s65533T")},
      {"destination in decipoints", [](TestDevice& d) { d.VSetDestinationSize(300, 150); }, Esc("*t720h360V")},
      {"destination of a huge image does not overflow", [](TestDevice& d) { d.VSetDestinationSize(2000000000, 1); },
       Esc("*t4800000000h2V")},
      {"move inside the step", [](TestDevice& d) { d.VMoveTo(POINTL{100, 200}); }, Esc("*p100x200Y")},
      {"move far right: origin, then relative steps", [](TestDevice& d) { d.VMoveTo(POINTL{40000, 10}); },
       Esc("*p0x0Y") + Esc("*p+32767x+10Y") + Esc("*p+7233X")},
      {"relative move up and left",
       [](TestDevice& d) {
         // A relative step is limited to 32767, so -70000 is split into -32767, -32767 and -4466.
         // The whole vertical move of -100 fits into the first step.
         d.cur = POINTL{70000, 500};
         d.VSetRelative(TRUE);
         d.VMoveTo(POINTL{0, 400});
       },
       Esc("*p-32767x-100Y") + Esc("*p-32767X") + Esc("*p-4466X")},
      {"printable characters", [](TestDevice& d) {
         // 33 is the lowest code shown going out as it is; the space, 32, is already sent as
         // transparent data in the next case.
         d.VPrintChar('A');
         d.VPrintChar(33);
       },
       "A!"},
      {"control characters and high bytes are transparent data", [](TestDevice& d) {
         d.VPrintChar(10);
         d.VPrintChar(32);
         d.VPrintChar(200);
       },
       Esc("&p1X") + "\n" + Esc("&p1X") + " " + Esc("&p1X") + "\xC8"},
      {"transparencies start transparent", [](TestDevice& d) {
         // The two TRUE calls match the starting state and write nothing. FALSE is sent as 1, so
         // the command value is the inverse of the argument, and the repeated FALSE is dropped.
         d.VSetSourceTransparency(TRUE);
         d.VSetPatternTransparency(TRUE);
         d.VSetSourceTransparency(FALSE);
         d.VSetPatternTransparency(FALSE);
         d.VSetPatternTransparency(FALSE);
       },
       Esc("*v1N") + Esc("*v1O")},
      {"key colour starts white", [](TestDevice& d) {
         // White equals the starting key and is not sent. 0x0000FF has red in its low byte, giving
         // 255, 0, 0.
         d.VSetKeyColor(0xFFFFFF);
         d.VSetKeyColor(0x0000FF);
       },
       Esc("*v255a0b0cP")},
      {"simple colour", [](TestDevice& d) {
         d.VSetSimpleColor(-3);
         d.VSetSimpleColor(-3);
       },
       Esc("*p0P") + Esc("*r-3U")},
      {"24-bit pattern header", [](TestDevice& d) { d.VDownloadPatternHeader(33, SIZE{8, 8}, 22, 24); },
       Esc("*c33G") + Esc("*c204W") + B({22, 0, 24, 0, 0, 8, 0, 8, 1, 0x2C, 1, 0x2C})},
      {"1-bit pattern header", [](TestDevice& d) { d.VDownloadPatternHeader(32, SIZE{20, 3}, 1, 1); },
       Esc("*c32G") + Esc("*c20W") + B({1, 0, 1, 0, 0, 3, 0, 20})},
      {"logical operation always", [](TestDevice& d) {
         // Only the low byte is sent, so 0x1F0 becomes 240. Unlike the colour and transparency
         // calls, an equal value is written again.
         d.VSetLogicalOperation(0x1F0);
         d.VSetLogicalOperation(0xF0);
       },
       Esc("*l240O") + Esc("*l240O")},
      {"entering PCL brings the pattern transparency in line", [](TestDevice& d) {
         d.transparency = 0;
         d.VEnterPcl();
       },
       Esc("%1A") + Esc("*v1O")},
      {"pattern reference far off the page goes to the origin", [](TestDevice& d) {
         d.VSetPatternReference(POINTL{5, 5});
       },
       Esc("*p0x0Y") + Esc("*pR")},
      {"motion and render algorithm", [](TestDevice& d) {
         d.VWriteMotionMode(TRUE);
         d.VWriteMotionMode(FALSE);
         // The algorithm is also cut to its low byte: 0x103 is sent as 3, and the following 3
         // counts as unchanged.
         d.VSetRenderAlgorithm(0x103);
         d.VSetRenderAlgorithm(3);
       },
       Esc("&a1N") + Esc("&a0N") + Esc("*t3J")},
  };
  for (const CommandCase& c : cases) {
    // A fresh device per case keeps remembered state from suppressing commands in the next one.
    TestDevice d;
    c.act(d);
    EXPECT_EQ(d.out, c.expected) << c.name;
  }
}

// ---- raster images, decoded with the methods' public definitions

using Rows = std::vector<Bytes>;

// Rows cycle through four shapes that suit different compression methods. Each starts as a copy of
// the row before, and the fixed seed makes failures repeatable.
Rows SampleRows(DWORD n, DWORD count, unsigned seed) {
  std::mt19937 rng(seed);
  Rows rows;
  Bytes prev(n, 0);
  for (DWORD r = 0; r < count; ++r) {
    Bytes row = prev;
    switch (r % 4) {
      case 0: for (BYTE& b : row) b = BYTE(rng()); break;            // noise
      // XOR with a nonzero value guarantees that exactly one byte differs from the previous row.
      case 1: row[rng() % n] ^= 0x55; break;                          // one change
      case 2: std::fill(row.begin(), row.end(), BYTE(rng())); break;  // flat
      default: for (DWORD i = 0; i < n; ++i) row[i] = i < n / 2 ? 0 : BYTE(i / 7); break;
    }
    rows.push_back(row);
    prev = row;
  }
  return rows;
}

// Replays the raster transfers of a stream the way a printer does: each row
// decoded by its method against the seed row (the previous decoded row).
Rows DecodeRaster(const std::vector<PclItem>& items, DWORD n) {
  Rows rows;
  // The seed row is all zeros before the first transfer, so a delta row at the top is decoded
  // against zeros.
  Bytes seed(n, 0);
  long method = 0;
  for (const PclItem& it : items) {
    // The method stays in force until another *bM item, so rows without one use the last method
    // named.
    if (it.key == "*bM") method = it.Num();
    if (it.key != "*bW") continue;
    Bytes row;
    switch (method) {
      // A transfer may be shorter than the row; the missing bytes on the right are zeros.
      case 0: row = it.data, row.resize(n, 0); break;
      case 1: row = DecodeRunLength(it.data), row.resize(n, 0); break;
      case 2: row = DecodePackBits(it.data, n); break;
      case 3: row = DecodeDeltaRow(it.data, seed); break;
      default: ADD_FAILURE() << "method " << method; return rows;
    }
    rows.push_back(row);
    // Updated after each method, not just delta, because a delta row may follow a row sent in
    // another way.
    seed = row;
  }
  return rows;
}

TEST(PclDevice, RasterRowsDecodeInEveryCompressionMode) {
  // 40 pixels of 3 bytes make 120-byte rows.
  const DWORD w = 40, n = 3 * w;
  const Rows rows = SampleRows(n, 12, 7);
  for (LONG mode : {PCLCOMP_NONE, PCLCOMP_RUNLENGTH, PCLCOMP_TIFF, PCLCOMP_DELTA, PCLCOMP_AUTO_DENSE,
                    PCLCOMP_AUTO_SPARSE}) {
    TestDevice d;
    d.VConfigureImageData(3, 8, 8, 8, 8, TRUE);
    d.VSetCompressionMode(mode);
    d.cur = POINTL{10, 20};
    // Drops the configuration bytes so that the stream begins with the raster start checked below.
    d.Take();
    d.VBeginRaster(SIZE{LONG(w), 12}, SIZE{LONG(w), 12}, FALSE);
    for (const Bytes& r : rows) d.ICompressRow(r.data(), 0);
    d.VEndRaster();
    const std::string s = d.Take();
    const std::string head = Esc("*r40s12T") + Esc("*r1A");
    EXPECT_EQ(s.substr(0, head.size()), head) << mode;
    EXPECT_EQ(s.substr(s.size() - 4), Esc("*rC")) << mode;
    EXPECT_EQ(DecodeRaster(ParsePcl(s), n), rows) << mode;
    EXPECT_EQ(d.cur.x, 10);
    EXPECT_EQ(d.cur.y, 32) << "the cursor moves below the image";
  }
}

TEST(PclDevice, ScaledRasterAnnouncesItsSizeAndStartsWithScaling) {
  TestDevice d;
  d.VConfigureImageData(3, 8, 8, 8, 8, TRUE);
  d.VSetUpwardMotion(TRUE);
  d.cur = POINTL{0, 500};
  d.Take();
  // The destination 600 by 300 becomes 1440 by 720 decipoints, a factor of 2.4. Scaling also
  // starts the raster with *r3A instead of *r1A.
  d.VBeginRaster(SIZE{2, 1}, SIZE{600, 300}, TRUE);
  const BYTE row[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(d.ICompressRow(row, 0), 6);
  d.VEndRaster();
  EXPECT_EQ(d.out, Esc("-b6B") + Esc("*r2s1T") + Esc("*t1440h720V") + Esc("*r3A") + Esc("*b0m6W") +
                       B({1, 2, 3, 4, 5, 6}) + Esc("*rC"));
  EXPECT_EQ(d.cur.y, 200) << "upward motion subtracts the destination height";
}

TEST(PclDevice, ThreePlaneRowsUseVForAllButTheLastPlane) {
  TestDevice d;
  d.VConfigureImageData(0, 8, 1, 1, 1, TRUE);
  d.Take();
  d.VBeginRaster(SIZE{16, 1}, SIZE{16, 1}, FALSE);
  const BYTE plane[2] = {0xF0, 0x0F};
  // 16 pixels at one bit take 2 bytes per plane. The method is named only with the first plane, W
  // closes the row after the third, and the fourth call adds nothing.
  for (DWORD p = 0; p < 4; ++p) d.ICompressRow(plane, p);  // plane 3 is beyond the mode
  d.VEndRaster();
  EXPECT_EQ(d.out, Esc("*r16s1T") + Esc("*r1A") + Esc("*b0m2V") + "\xF0\x0F" + Esc("*b2V") + "\xF0\x0F" +
                       Esc("*b2W") + "\xF0\x0F" + Esc("*rC"));
}

TEST(PclDevice, MethodTenRowsGoOutInBlocksOfFour) {
  const DWORD w = 8;
  TestDevice d;
  d.VConfigureImageData(3, 8, 8, 8, 8, TRUE);
  d.VSetCompressionMode(PCLCOMP_ADAPTIVE);
  d.Take();
  // Expanded 8 times: the encoder is lossless.
  d.VBeginRaster(SIZE{LONG(w), 6}, SIZE{LONG(8 * w), 48}, FALSE);
  Rows rows;
  for (DWORD r = 0; r < 6; ++r) {
    Bytes row(3 * w);
    // Clearing the low bit keeps the samples within what the comparison mask 0xFFFFFE below
    // preserves.
    for (DWORD i = 0; i < row.size(); ++i) row[i] = BYTE((i * 37 + r * 11) & 0xFE);
    rows.push_back(row);
  }
  // A return of 0 means the row is stored but nothing is written; the fourth row completes the
  // block and releases all four.
  for (DWORD r = 0; r < 3; ++r) EXPECT_EQ(d.ICompressRow(rows[r].data(), 0), 0) << "held back";
  EXPECT_GT(d.ICompressRow(rows[3].data(), 0), 0);
  d.ICompressRow(rows[4].data(), 0);
  d.ICompressRow(rows[5].data(), 0);
  d.VEndRaster();  // the partial block goes out here
  // Holds the last decoded row, which serves as the seed for the next; it starts as zeros.
  std::vector<DWORD> printer(w, 0);
  DWORD decoded = 0;
  for (const PclItem& it : ParsePcl(d.out)) {
    if (it.key == "*bM") {
      EXPECT_EQ(it.value, "10");
    }
    if (it.key != "*bW") continue;
    printer = DecodeMethod10(it.data, printer);
    std::vector<DWORD> want(w);
    for (DWORD x = 0; x < w; ++x) {
      const BYTE* p = rows[decoded].data() + 3 * x;
      want[x] = (DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16) & 0xFFFFFE;
    }
    EXPECT_EQ(printer, want) << "row " << decoded;
    ++decoded;
  }
  // Four rows come from the full block and two from the partial one that VEndRaster flushes.
  EXPECT_EQ(decoded, 6u);
}

TEST(PclDevice, LeavingPclEndsTheImageAndRestoresThePalette) {
  TestDevice d;
  d.VConfigureImageData(3, 8, 8, 8, 8, TRUE);
  d.VConfigureImageData(1, 8, 8, 8, 8, FALSE);
  // Left open on purpose: VLeavePcl has to end the raster first and then pop the palette.
  d.VBeginRaster(SIZE{1, 1}, SIZE{1, 1}, FALSE);
  d.Take();
  d.VLeavePcl(TRUE);
  EXPECT_EQ(d.out, Esc("*rC") + Esc("*p1P"));
  EXPECT_EQ(d.LColorMode(), 3);
  EXPECT_EQ(d.LBitsPerPixel(), 24);
  d.Take();
  d.VConfigureImageData(3, 8, 8, 8, 8, FALSE);
  EXPECT_EQ(d.out, "") << "the base layout is current again";
}

// ---- glyphs

struct GlyphBlock {
  Bytes header;
  Bytes data;
};

// Expects the stream of a single glyph. The first block has a 16-byte header and later ones 2
// bytes, so a second glyph in the same stream would be split wrongly.
std::vector<GlyphBlock> GlyphBlocks(const std::string& s) {
  std::vector<GlyphBlock> blocks;
  for (const PclItem& it : ParsePcl(s)) {
    if (it.key != "(sW") continue;
    EXPECT_LT(it.data.size(), 32767u);
    const size_t h = blocks.empty() ? 16 : 2;
    blocks.push_back(GlyphBlock{Bytes(it.data.begin(), it.data.begin() + h), Bytes(it.data.begin() + h, it.data.end())});
  }
  return blocks;
}

TEST(PclDevice, GlyphLargerThanABlockIsSentInSeveralBlocks) {
  // 2048 by 200 is 51200 bytes and needs two blocks. 300000 by 1 is a single row of 37500 bytes,
  // so the row itself has to be cut.
  struct Case {
    LONG cx, cy;
    size_t blocks;
  } cases[] = {{2048, 200, 2}, {300000, 1, 2}, {8, 3, 1}};
  for (const Case& c : cases) {
    const LONG stride = (c.cx + 7) / 8;
    Bytes bits(size_t(stride) * c.cy);
    for (size_t i = 0; i < bits.size(); ++i) bits[i] = BYTE(i * 13);
    TestDevice d;
    d.VSelectFont(3);
    d.Take();
    // The font was selected before Take, yet its number is expected again at the front of the
    // glyph definition.
    d.VDefineGlyph(65, SIZE{c.cx, c.cy}, POINTL{-2, 7}, bits.data(), stride, 1, FALSE);
    const std::vector<GlyphBlock> blocks = GlyphBlocks(d.out);
    const std::string head = Esc("*c3D") + Esc("*c65E");
    EXPECT_EQ(d.out.substr(0, head.size()), head);
    ASSERT_EQ(blocks.size(), c.blocks) << c.cx;
    const LONG rounded = std::min<LONG>((c.cx + 7) / 8 * 8, 0xFFFF);  // the field holds 16 bits
    const BYTE w0 = BYTE(rounded >> 8), w1 = BYTE(rounded);
    // The offset -2 is stored as 0xFF 0xFE, high byte first. The fourth byte is 1 for plain
    // bitmaps and 2 for run lengths.
    EXPECT_EQ(blocks[0].header, (Bytes{4, 0, 14, 1, 0, 0, 0xFF, 0xFE, 0, 7, w0, w1, BYTE(c.cy >> 8), BYTE(c.cy), 0, 0}))
        << c.cx;
    Bytes all;
    for (size_t i = 0; i < blocks.size(); ++i) {
      if (i > 0) {
        EXPECT_EQ(blocks[i].header, (Bytes{4, 0xFF}));
      }
      all.insert(all.end(), blocks[i].data.begin(), blocks[i].data.end());
    }
    EXPECT_EQ(all, bits) << c.cx;
  }
  // Whole rows per block while rows fit: 127 rows of 256 bytes in the first.
  TestDevice d;
  Bytes bits(256 * 200, 0xAA);
  // 127 rows are 32512 bytes; one more would give 32768 and exceed the block limit.
  d.VDefineGlyph(1, SIZE{2048, 200}, POINTL{0, 0}, bits.data(), 256, 1, FALSE);
  EXPECT_EQ(GlyphBlocks(d.out)[0].data.size(), 127u * 256);
  // Rows shorter than the glyph cannot be read: nothing at all is sent.
  TestDevice shortRows;
  // 20 pixels need 3 bytes per row, but the stride is only 2.
  shortRows.VDefineGlyph(2, SIZE{20, 2}, POINTL{0, 0}, bits.data(), 2, 1, FALSE);
  EXPECT_EQ(shortRows.out, "");
}

TEST(PclDevice, CompressedGlyphRowsAreRunLengthsWithRepeats) {
  struct Case {
    const char* name;
    LONG cx, cy, scale;
    Bytes bits;  // rows of (cx + 7) / 8 bytes
    // A row begins with the number of extra equal rows, then alternates white and black runs. 0x3C
    // twice gives 1, then 2, 4, 2. At scale 3, two rows of 0x0F become six, hence 5 repeats and
    // runs of 12. 600 black pixels are 255 + 255 + 90, with zero-length white runs between them.
    Bytes data;
  } cases[] = {
      {"equal rows merge into the repeat byte", 8, 2, 1, {0x3C, 0x3C}, {1, 2, 4, 2}},
      {"leading black gives a white run of 0", 8, 1, 1, {0xC0}, {0, 0, 2, 6}},
      {"scale multiplies runs and repeats", 8, 2, 3, {0x0F, 0x0F}, {5, 12, 12}},
      {"long runs split into 255, 0 pairs", 600, 1, 1, Bytes(75, 0xFF), {0, 0, 255, 0, 255, 0, 90}},
  };
  for (const Case& c : cases) {
    TestDevice d;
    d.VDefineGlyph(66, SIZE{c.cx, c.cy}, POINTL{0, 0}, c.bits.data(), (c.cx + 7) / 8, c.scale, TRUE);
    const std::vector<GlyphBlock> blocks = GlyphBlocks(d.out);
    ASSERT_EQ(blocks.size(), 1u) << c.name;
    EXPECT_EQ(blocks[0].header[3], 2) << c.name;
    EXPECT_EQ(blocks[0].data, c.data) << c.name;
  }
}

}  // namespace
