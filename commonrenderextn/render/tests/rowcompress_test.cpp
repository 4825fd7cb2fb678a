/*
 * Checks the row compressors and the adaptive method 10 encoder with fixed byte sequences and with
 * seeded random rows that are decoded again. The byte compressors return the number of bytes
 * written, and a result of n + 1 for a row of n bytes means the row was not worth compressing. The
 * method 10 tests follow a fixed order: VSetup, then VAddRow, then IEncodeRow by row index. That
 * encoder carries state between calls, because each encoded row becomes the seed for the next, so
 * a decoder must start from the same black row and see the rows in the same order.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "commonrenderextn/render/rowcompress.h"
#include "commonrenderextn/render/tests/pcl_decoders.h"

namespace {

using namespace pcltest;

// The caller's generator is advanced, so a fixed seed reproduces the whole sequence of rows. Style
// 1 copies the previous byte about seven times in eight and otherwise draws from 0 to 3, which
// gives long runs.
Bytes Random(std::mt19937& rng, size_t n, int style) {
  Bytes row(n);
  for (size_t i = 0; i < n; ++i) {
    switch (style) {
      case 0: row[i] = BYTE(rng()); break;                                  // noise
      case 1: row[i] = i > 0 && rng() % 8 ? row[i - 1] : BYTE(rng() % 4); break;  // runs
      default: row[i] = rng() % 3 ? 0 : BYTE(rng()); break;                 // sparse
    }
  }
  // Gives about half of the run rows a zero tail, the case PackBits leaves out. The n > 3 test
  // keeps end() - 3 inside the row.
  if (style == 1 && n > 3 && rng() % 2) std::fill(row.end() - 3, row.end(), 0);
  return row;
}

// Output is pairs of repeat count minus one and value. One byte counts up to 256 (255), so 257
// equal bytes need a second pair with count 0.
TEST(RunLength, RepeatsSplitAt256) {
  Bytes out(300);
  const Bytes row256(256, 0x42);
  ASSERT_EQ(ICompressRunLength(row256.data(), 256, out.data()), 2);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 2), (Bytes{255, 0x42}));
  const Bytes row257(257, 0x42);
  Bytes out257(258);
  ASSERT_EQ(ICompressRunLength(row257.data(), 257, out257.data()), 4);
  EXPECT_EQ(Bytes(out257.begin(), out257.begin() + 4), (Bytes{255, 0x42, 0, 0x42}));
}

// Five different bytes would take five pairs, 10 bytes, so the result is 5 + 1 = 6.
TEST(RunLength, GivesUpWhenNotWorthIt) {
  const Bytes row = {1, 2, 3, 4, 5};
  Bytes out(6);
  EXPECT_EQ(ICompressRunLength(row.data(), 5, out.data()), 6);
}

// A literal header is its length minus one, and a repeat header is 257 minus its length: four 3s
// give 257 - 4 = 0xFD. A pair at the start becomes a repeat (0xFF), but inside a literal it stays,
// since a repeat would take two bytes as well and split the literal.
TEST(PackBits, HandWorkedRows) {
  struct Case {
    Bytes row, expected;
  } cases[] = {
      {{1, 2, 3, 3, 3, 3, 4, 0, 0}, {0x01, 1, 2, 0xFD, 3, 0x00, 4}},
      {{5, 0, 0, 0}, {0x00, 5}},                    // zero tail left out
      {{0, 0, 0, 0, 0, 0}, {}},                     // all zero: nothing
      {{7, 7, 1, 2, 9, 9, 9, 9}, {0xFF, 7, 0x01, 1, 2, 0xFD, 9}},
      {{1, 2, 2, 3, 4, 5, 6, 7, 8, 8, 0, 0, 0}, {0x09, 1, 2, 2, 3, 4, 5, 6, 7, 8, 8}},  // pairs stay in literals
  };
  for (const Case& c : cases) {
    Bytes out(c.row.size() + 1);
    const INT n = ICompressPackBits(c.row.data(), DWORD(c.row.size()), out.data());
    ASSERT_LE(n, INT(c.row.size()));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + n), c.expected);
  }
}

TEST(PackBits, LongRepeatsAndLiteralsAreSplit) {
  Bytes row(130, 9);
  Bytes out(131);
  // Both forms hold at most 128 bytes, so 130 splits into 128 (257 - 128 = 0x81) and 2 (0xFF).
  ASSERT_EQ(ICompressPackBits(row.data(), 130, out.data()), 4);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes{0x81, 9, 0xFF, 9}));

  Bytes lit(200);
  for (size_t i = 0; i < lit.size(); ++i) lit[i] = BYTE(i + 1);
  lit.insert(lit.end(), {50, 50, 50, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  Bytes out2(lit.size() + 1);
  const INT n = ICompressPackBits(lit.data(), DWORD(lit.size()), out2.data());
  // The 200 literal bytes split into 128 and 72, each part behind its header, then two bytes cover
  // the four 50s. The ten zeros add nothing.
  ASSERT_EQ(n, 1 + 128 + 1 + 72 + 2);
  EXPECT_EQ(out2[0], 127);
  EXPECT_EQ(out2[129], 71);
  EXPECT_EQ(out2[129 + 73], 0xFD);

  // 127 different bytes, then ten equal ones: the 128th byte would fill the
  // literal but starts a repeat, so the literal keeps 127 and the repeat all ten.
  Bytes edge(127);
  for (size_t i = 0; i < edge.size(); ++i) edge[i] = BYTE(i + 1);
  edge.insert(edge.end(), 10, 200);
  edge.push_back(5);
  Bytes out3(edge.size() + 1);
  ASSERT_EQ(ICompressPackBits(edge.data(), DWORD(edge.size()), out3.data()), 1 + 127 + 2 + 2);
  EXPECT_EQ(out3[0], 126);
  EXPECT_EQ(Bytes(out3.begin() + 128, out3.begin() + 132), (Bytes{0xF7, 200, 0x00, 5}));
}

// One header plus four literal bytes would be 5 bytes, longer than the row.
TEST(PackBits, GivesUpBeforeReachingTheRowLength) {
  const Bytes row = {1, 2, 3, 4};
  Bytes out(5);
  EXPECT_EQ(ICompressPackBits(row.data(), 4, out.data()), 5);
}

// The command byte holds the number of changed bytes minus one in its top three bits and the
// offset in the low five. Offset 31 means extension bytes follow and are added, and a 255 means
// one more follows: 286 = 31 + 255 + 0. Offsets count from the end of the previous change, so
// after byte 31 the change at 286 is 254 away, 31 + 223. Nine changes need two commands, as one
// holds eight.
TEST(DeltaRow, OffsetsFrom31UseExtensionBytes) {
  const Bytes seed(300, 0);
  struct Case {
    std::vector<size_t> changed;
    Bytes expected;
  } cases[] = {
      {{30}, {30, 9}},
      {{31}, {31, 0, 9}},
      {{286}, {31, 255, 0, 9}},
      {{31, 286}, {31, 0, 9, 31, 223, 9}},
      {{0, 1, 2, 3, 4, 5, 6, 7, 8}, {0xE0, 9, 9, 9, 9, 9, 9, 9, 9, 0x00, 9}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    Bytes row = seed;
    for (size_t i : c.changed) row[i] = 9;
    Bytes out(301);
    const INT n = ICompressDeltaRow(row.data(), 300, out.data(), seed.data());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + n), c.expected);
  }
  const Bytes noisy = {1, 2, 3};
  const Bytes zero(3, 0);
  Bytes out(4);
  EXPECT_EQ(ICompressDeltaRow(noisy.data(), 3, out.data(), zero.data()), 4);
}

// Every compressor's output decodes to the row, with at most n + 1 bytes
// written (the output buffers are exact-size for the sanitizer build).
TEST(ByteCompressors, StandardDecodersReproduceEveryRow) {
  std::mt19937 rng(42);
  int compressed[3] = {0, 0, 0};
  for (int iter = 0; iter < 3000; ++iter) {
    const size_t n = 1 + rng() % 700;
    const Bytes row = Random(rng, n, iter % 3);
    Bytes seed = Random(rng, n, 2);
    // On odd rounds the seed differs from the row in exactly one byte, so delta row has a case it
    // compresses well.
    if (iter % 2) seed = row, seed[rng() % n] ^= 0x5A;
    std::vector<BYTE> out(n + 1);

    const INT r1 = ICompressRunLength(row.data(), DWORD(n), out.data());
    ASSERT_LE(r1, INT(n + 1));
    if (r1 <= INT(n)) {
      ASSERT_EQ(DecodeRunLength(Bytes(out.begin(), out.begin() + r1)), row);
      ++compressed[0];
    }
    const INT r2 = ICompressPackBits(row.data(), DWORD(n), out.data());
    ASSERT_LE(r2, INT(n + 1));
    if (r2 <= INT(n)) {
      // The decoder needs n because the zero tail is not in the data.
      ASSERT_EQ(DecodePackBits(Bytes(out.begin(), out.begin() + r2), n), row);
      ++compressed[1];
    }
    const INT r3 = ICompressDeltaRow(row.data(), DWORD(n), out.data(), seed.data());
    ASSERT_LE(r3, INT(n + 1));
    if (r3 <= INT(n)) {
      ASSERT_EQ(DecodeDeltaRow(Bytes(out.begin(), out.begin() + r3), seed), row);
      ++compressed[2];
    }
  }
  // Without this, a compressor that always gave up would pass the loop.
  for (int c : compressed) EXPECT_GT(c, 500);
}

// ---- method 10

struct Pixel {
  BYTE b, g, r;
};
// The encoder's pixel form: blue in the low byte, red in the third, with bit 0 of blue cleared.
DWORD Stored(BYTE b, BYTE g, BYTE r) { return (DWORD(b) | DWORD(g) << 8 | DWORD(r) << 16) & 0xFFFFFE; }

SIZE Size(LONG cx, LONG cy) { return SIZE{cx, cy}; }

// The expected values fit a loss of 3 per unit of enlargement above 1 on the larger axis, stopping
// at 0: 16 - 3 * (2 - 1) = 13 and 20 - 3 * 6 = 2. A source height of 0 leaves the hint unchanged.
TEST(Method10, ThresholdFollowsHintAndEnlargement) {
  CAdaptiveCompressor enc;
  struct Case {
    SIZE src, dst;
    DWORD hint, threshold;
  } cases[] = {
      {Size(100, 100), Size(100, 100), 21, 21}, {Size(100, 100), Size(200, 150), 16, 13},
      {Size(100, 100), Size(100, 700), 20, 2},  {Size(10, 10), Size(80, 80), 21, 0},
      {Size(10, 10), Size(200, 10), 21, 0},     {Size(10, 0), Size(10, 10), 16, 16},
  };
  for (const Case& c : cases) {
    enc.VSetup(c.src, c.dst, c.hint, 0);
    EXPECT_EQ(enc.DWThreshold(), c.threshold);
  }
}

// Bit 15 marks the form, then come five signed bits each for red, green and half of blue. Here dR
// 5, dG -2 and dB -20 (stored as -10) give 0x97D6. Equal pixels still give 0x8000, so 0 is free to
// mean that the difference does not fit.
TEST(Method10, PixelDeltaForm) {
  const DWORD seed = Stored(100, 100, 100);
  EXPECT_EQ(CAdaptiveCompressor::WPixelDelta(Stored(80, 98, 105), seed), 0x97D6);
  EXPECT_EQ(CAdaptiveCompressor::WPixelDelta(seed, seed), 0x8000);
  EXPECT_NE(CAdaptiveCompressor::WPixelDelta(Stored(70, 84, 115), seed), 0);   // dB -30, dG -16, dR 15
  EXPECT_NE(CAdaptiveCompressor::WPixelDelta(Stored(130, 115, 84), seed), 0);  // dB 30, dG 15, dR -16
  EXPECT_EQ(CAdaptiveCompressor::WPixelDelta(Stored(100, 100, 116), seed), 0);
  EXPECT_EQ(CAdaptiveCompressor::WPixelDelta(Stored(100, 83, 100), seed), 0);
  EXPECT_EQ(CAdaptiveCompressor::WPixelDelta(Stored(132, 100, 100), seed), 0);
  EXPECT_EQ(CAdaptiveCompressor::WPixelDelta(Stored(66, 100, 100), seed), 0);
}

class Method10Test : public ::testing::Test {
 protected:
  void Start(DWORD w) {
    width = w;
    enc.VSetup(Size(LONG(w), 100), Size(LONG(w) * 8, 800), 21, 0);  // lossless, black seed
    ASSERT_EQ(enc.DWThreshold(), 0u);
  }
  // The vector must hold width pixels. They are passed as raw bytes, which is why Pixel must be
  // three bytes without padding.
  void Add(const std::vector<Pixel>& px) { enc.VAddRow(reinterpret_cast<const BYTE*>(px.data())); }
  Bytes Encode(DWORD index) {
    Bytes out(CAdaptiveCompressor::DWOutputBound(width));
    const INT n = enc.IEncodeRow(index, out.data(), DWORD(out.size()));
    return Bytes(out.begin(), out.begin() + n);
  }
  static_assert(sizeof(Pixel) == 3);
  CAdaptiveCompressor enc;
  DWORD width = 0;
};

TEST_F(Method10Test, RunOfNineAndRowEqualToTheSeed) {
  Start(9);
  const Pixel p{0x20, 0x40, 0x60};
  // The shift by 17 leaves the first byte's top bit clear, while a delta has it set, so a decoder
  // can tell the two forms apart.
  Add(std::vector<Pixel>(9, p));
  // A run of 9 new pixels: length field 7 and extension 0; the pixel is far
  // from the black seed, so it takes three bytes (v >> 17, v >> 9, v >> 1).
  EXPECT_EQ(Encode(0), (Bytes{0x87, 0x30, 0x20, 0x10, 0x00}));
  // The row is now the seed: the same row again gives nothing.
  Add(std::vector<Pixel>(9, p));
  EXPECT_EQ(Encode(1), Bytes{});
  EXPECT_EQ(Encode(2), Bytes{}) << "missing row";
  EXPECT_EQ(Encode(7), Bytes{}) << "no such row";
}

TEST_F(Method10Test, LiteralOfEightCarriesACountByte) {
  Start(10);
  const Pixel p{0x20, 0x40, 0x60};
  Add(std::vector<Pixel>(10, p));
  EXPECT_EQ(Encode(0), (Bytes{0x87, 0x30, 0x20, 0x10, 0x01}));
  // Eight pixels near their seed pixels (delta form), then two equal to the
  // seed, which end the row without a command.
  std::vector<Pixel> lit(10, p);
  // Blue rises by 2 per pixel, so the halved deltas run from 1 to 8 and no two neighbours are
  // equal, which keeps them one literal.
  for (int k = 0; k < 8; ++k) lit[k] = Pixel{BYTE(0x20 + 2 * (k + 1)), 0x40, 0x60};
  Add(lit);
  Bytes expected = {0x07};
  for (int k = 0; k < 8; ++k) {
    const WORD d = WORD(0x8000 | (k + 1));
    expected.push_back(BYTE(d >> 8));
    expected.push_back(BYTE(d));
  }
  expected.push_back(0x00);
  EXPECT_EQ(Encode(1), expected);
}

TEST_F(Method10Test, RowsRoundTripAgainstTheSeed) {
  std::mt19937 rng(77);
  for (DWORD w : {1u, 2u, 3u, 8u, 9u, 37u, 300u, 1000u}) {
    Start(w);
    // Stands in for the seed held by the receiver. It starts black like the encoder's and is
    // replaced by every decoded row.
    std::vector<DWORD> printer(w, 0);
    std::vector<Pixel> prev(w, Pixel{0, 0, 0});
    for (int r = 0; r < 24; ++r) {
      std::vector<Pixel> row(w);
      const Pixel palette[3] = {{BYTE(rng()), BYTE(rng()), BYTE(rng())}, {255, 255, 255}, {1, 2, 3}};
      for (DWORD i = 0; i < w; ++i) {
        switch (rng() % 5) {
          case 0: row[i] = Pixel{BYTE(rng()), BYTE(rng()), BYTE(rng())}; break;
          case 1: row[i] = prev[i]; break;
          // The byte casts wrap, so a small step near 0 or 255 can become a large difference that
          // needs the three-byte form.
          case 2: row[i] = Pixel{BYTE(prev[i].b + rng() % 9), BYTE(prev[i].g - rng() % 5), prev[i].r}; break;
          case 3: row[i] = i ? row[i - 1] : palette[0]; break;
          default: row[i] = palette[rng() % 3]; break;
        }
      }
      Add(row);
      // Rows are held in groups of four, so each is encoded before the next group reuses its
      // index.
      const DWORD index = DWORD(r % 4);
      const Bytes out = Encode(index);
      ASSERT_LE(out.size(), CAdaptiveCompressor::DWOutputBound(w));
      printer = DecodeMethod10(out, printer);
      // Compares with the encoder's own row rather than the input, as bit 0 of blue is already
      // dropped there.
      ASSERT_EQ(printer, std::vector<DWORD>(enc.PRow(index), enc.PRow(index) + w)) << "width " << w << " row " << r;
      ASSERT_EQ(printer, std::vector<DWORD>(enc.PSeedRow(), enc.PSeedRow() + w));
      prev = row;
    }
  }
}

TEST(Method10Filter, MergesNearColoursButNotWhite) {
  CAdaptiveCompressor enc;
  enc.VSetup(Size(4, 4), Size(4, 4), 21, 0);
  ASSERT_EQ(enc.DWThreshold(), 21u);
  const Pixel grey{100, 100, 100}, near{104, 100, 100}, white{255, 255, 255}, almost{252, 255, 255};
  const std::vector<Pixel> rows[4] = {
      {grey, white, white, white}, {near, almost, white, white}, {grey, white, white, white}, {grey, white, white, white}};
  // All four rows go in before any is read, because the merge works on a column across the group.
  for (const auto& r : rows) enc.VAddRow(reinterpret_cast<const BYTE*>(r.data()));
  // Column 0 becomes one 1x4 column: rows 0/1 average to blue 102, rows 2/3
  // to 100, and those to 101, stored as 100 (bit 0 of blue is dropped).
  // Column 1 holds white and is left alone.
  for (DWORD k = 0; k < 4; ++k) {
    EXPECT_EQ(enc.PRow(k)[0], Stored(100, 100, 100)) << k;
    // Blue 252 is only 3 from white, well under the threshold of 21, so it is the white rule that
    // keeps it separate.
    EXPECT_EQ(enc.PRow(k)[1], k == 1 ? Stored(252, 255, 255) : 0xFFFFFEu) << k;
  }
}

}  // namespace
