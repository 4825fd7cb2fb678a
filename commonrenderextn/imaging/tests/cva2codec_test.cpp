/*
 * Checks a row codec that describes each row of 32-bit pixels by its difference from the row
 * before it. Expected streams are built byte by byte from small pixel words and compared with what
 * an encoder emits, so the wire format is fixed here and not only the round trip. Encoder and
 * decoder each carry a seed row and one cached pixel from row to row, so rows must be pushed in
 * order and both sides must start from the same fill. The decoder is also run alone on short,
 * overlong and random streams.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "commonrenderextn/imaging/cva2codec.h"
#include "commonrenderextn/imaging/tests/testpixels.h"

namespace {

using Bytes = std::vector<BYTE>;
using Row = std::vector<DWORD>;

using imagingtest::kWhite;
using imagingtest::Xrgb;
// Neighbouring pixels must differ for the hand-worked streams to hold, because two equal ones in a
// row could be coded as a run.
const DWORD A = Xrgb(0x10, 0x20, 0x30), B = Xrgb(0x40, 0x50, 0x60), C = Xrgb(0x70, 0x80, 0x90),
            D = Xrgb(0xA0, 0xB0, 0xC0), G = Xrgb(1, 2, 3), H = Xrgb(4, 5, 6), X = Xrgb(7, 8, 9), Y = Xrgb(9, 9, 9),
            Z = Xrgb(0xAB, 0xCD, 0xEF);

// Stream form of a new XRGB pixel: the low byte of the word is filler and is not sent, so a pixel
// costs three bytes.
Bytes Pix(DWORD p) { return {BYTE(p >> 8), BYTE(p >> 16), BYTE(p >> 24)}; }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// An encoder set up the way the raster job sets it up (fill 0xFF, codec
// buffers), fed rows of XRGB words.
class Encoder {
 public:
  // The fill sets the seed row that the first row is compared with. 0xFF makes it white for XRGB,
  // while the ink formats in these tests pass 0. A refused BInit only clears ok, so a test that
  // depends on it has to check it.
  explicit Encoder(DWORD n, const CPixelFormatDesc& fmt = g_fmtXRGB, BYTE fill = 0xFF) : n_(n) {
    const CCodecParams params(nullptr, fill, nullptr, TRUE);
    ok = codec.BInit(TRUE, fmt, n, &params);
  }
  // Pushes one row and pops its stream at once, checking that exactly one row was pending in
  // between. The row may be longer than n_, but the size limit is computed from n_ pixels of 4
  // bytes. The result is a copy, so it stays valid after later pushes.
  Bytes Push(const Row& row) {
    DWORD ready = 0, code = 0;
    EXPECT_EQ(codec.IPushRow(reinterpret_cast<const BYTE*>(row.data()), 0, DWORD(row.size() * 4), &ready, &code), 0);
    EXPECT_EQ(ready, 1u);
    EXPECT_EQ(code, 7u);
    EXPECT_EQ(codec.DWPendingRows(), 1u);
    DWORD cb = 0;
    const BYTE* p = codec.PPopRow(&cb);
    EXPECT_EQ(codec.DWPendingRows(), 0u);
    EXPECT_LE(cb, codec.DWOutputBound(4 * n_));
    return Bytes(p, p + cb);
  }
  CFilterStage codec;
  bool ok = false;

 private:
  DWORD n_;
};

// The bound is 115 percent of the input, rounded up, plus 100: one byte gives 1.15, rounded to 2,
// so 102. The largest input must saturate, since a wrapped sum would yield a tiny buffer size.
TEST(Cva2Codec, OutputBoundAddsAHundred) {
  CFilterStage codec;
  EXPECT_EQ(codec.DWOutputBound(0), 100u);
  EXPECT_EQ(codec.DWOutputBound(100), 215u);
  EXPECT_EQ(codec.DWOutputBound(1), 102u);
  EXPECT_EQ(codec.DWOutputBound(0xFFFFFFFF), 0xFFFFFFFFu);
}

TEST(Cva2Codec, OnlyThirtyTwoBitLayoutsAreAccepted) {
  const CCodecParams params;
  for (const CPixelFormatDesc* fmt : {&g_fmtRGB, &g_fmtBGR}) {
    CFilterStage codec;
    EXPECT_FALSE(codec.BInit(TRUE, *fmt, 8, &params));
  }
  for (const CPixelFormatDesc* fmt : {&g_fmtBGRX, &g_fmtXRGB, &g_fmtCMYK, &g_fmtKCMY}) {
    CFilterStage codec;
    EXPECT_TRUE(codec.BInit(TRUE, *fmt, 8, &params));
  }
  // Even with an accepted format, BInit must refuse missing parameters and a row of zero pixels.
  CFilterStage codec;
  EXPECT_FALSE(codec.BInit(TRUE, g_fmtXRGB, 8, nullptr));
  EXPECT_FALSE(codec.BInit(TRUE, g_fmtXRGB, 0, &params));
}

// The last pixel of a row is sent in full even if the seed row already holds it, so a one-pixel
// row is a zero command byte and the pixel.
TEST(Cva2Codec, OnePixelRowIsALiteralOfANewPixel) {
  Encoder rgb(1);
  EXPECT_EQ(rgb.Push({A}), Cat({{0x00}, Pix(A)}));
  EXPECT_EQ(rgb.Push({A}), Cat({{0x00}, Pix(A)})) << "even when it equals the seed";
  Encoder ink(1, g_fmtCMYK, 0);
  // C, M, Y, K in memory; K, C, M, Y in the stream.
  EXPECT_EQ(ink.Push({0x44332211}), (Bytes{0x00, 0x44, 0x11, 0x22, 0x33}));
  Encoder kcmy(1, g_fmtKCMY, 0);
  EXPECT_EQ(kcmy.Push({0x44332211}), (Bytes{0x00, 0x11, 0x22, 0x33, 0x44}));
  // The word 0x00112233 lies in memory as 33 22 11 00, yet the stream carries 11 22 33: colour
  // order in the stream does not depend on the memory layout, and the filler is dropped.
  Encoder bgrx(1, g_fmtBGRX);
  EXPECT_EQ(bgrx.Push({0x00112233}), (Bytes{0x00, 0x11, 0x22, 0x33}));
}

// Rows encoded one after another by one encoder: seed row and cache carry.
struct StreamCase {
  const char* what;
  // All rows of a case need the same length, because the first one sets the encoder's width.
  std::vector<Row> rows;
  // One entry per row. An empty entry means the row is pushed only to set up the seed and cache,
  // and its stream is not compared.
  std::vector<Bytes> expected;
};

// In the command byte, 0x80 marks a run, 0x60 selects the source of the first pixel (0x00 new,
// 0x20 west, 0x40 north-east, 0x60 cache), 0x18 holds the seed-copy count and 0x07 the length,
// counted from 1 for literals and from 2 for runs. A field at its maximum, 3 or 7, is continued in
// extension bytes. So 0x4A is one seed copy, then a literal of three whose first pixel comes from
// the north-east, leaving two to be sent.
TEST(Cva2Codec, HandWorkedStreams) {
  // Extension bytes sit where the decoder needs them: those of the seed count directly after the
  // command, those of a run after its pixel, those of a literal after its eighth pixel. In the
  // cache case 0xE8 copies one white seed pixel, then repeats the cached X twice.
  const StreamCase cases[] = {
      {"row equal to the seed: seed copy then the last pixel",
       {{A, B, C, D}, {A, B, C, D}},
       {Bytes{}, Cat({{0x18, 0x00}, Pix(D)})}},
      {"first row: white pixels are seed copies", {{kWhite, kWhite, kWhite, kWhite}}, {Cat({{0x18, 0x00}, Pix(kWhite)})}},
      {"five equal pixels: one run of a new colour", {{A, A, A, A, A}}, {Cat({{0x83}, Pix(A)})}},
      {"run of nine: length field 7 and extension 0", {Row(9, A)}, {Cat({{0x87}, Pix(A), {0x00}})}},
      {"literal of eight: count byte 0 after the eighth pixel",
       {{A, B, C, D, G, H, X, Z}},
       {Cat({{0x07}, Pix(A), Pix(B), Pix(C), Pix(D), Pix(G), Pix(H), Pix(X), Pix(Z), {0x00}})}},
      {"seed count 3: extension 0", {{kWhite, kWhite, kWhite, X, Y}}, {Cat({{0x19, 0x00}, Pix(X), Pix(Y)})}},
      {"run then literal reaching the end, then north-east and west",
       {{A, A, B, C}, {A, B, C, C}, {B, B, D, D}},
       {Cat({{0x80}, Pix(A), {0x01}, Pix(B), Pix(C)}), Cat({{0x4A}, Pix(C), Pix(C)}), Cat({{0xC0, 0x01}, Pix(D), Pix(D)})}},
      {"west source after a seed copy",
       {{A, G, G, G}, {A, A, A, H}},
       {Cat({{0x00}, Pix(A), {0x81}, Pix(G)}), Cat({{0xA8, 0x00}, Pix(H)})}},
      {"cache source", {{X, X, kWhite, X, X, Z}}, {Cat({{0x80}, Pix(X), {0xE8, 0x00}, Pix(Z)})}},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.what);
    Encoder enc(DWORD(c.rows[0].size()));
    ASSERT_TRUE(enc.ok);
    for (size_t i = 0; i < c.rows.size(); ++i) {
      const Bytes got = enc.Push(c.rows[i]);
      if (!c.expected[i].empty()) {
        EXPECT_EQ(got, c.expected[i]) << "row " << i;
      }
    }
  }
}

// An extension byte of 255 says that another follows, so a count that ends exactly on 255 needs a
// closing 0. Here 258 seed copies are 3 in the field, 255 and 0.
TEST(Cva2Codec, LongSeedCountsAndLiteralsUseExtensionBytes) {
  Row row(260, kWhite);
  row[258] = X;
  row[259] = Y;
  Encoder enc(260);
  EXPECT_EQ(enc.Push(row), Cat({{0x19, 255, 0}, Pix(X), Pix(Y)}));

  // A literal of 8 + 255 + 3 pixels: count bytes 255 after the eighth pixel
  // and 3 after the next 255.
  Row lit(266);
  // Adjacent pixels always differ and none is white, so neither a run nor a seed copy can split
  // the literal.
  for (DWORD i = 0; i < lit.size(); ++i) lit[i] = Xrgb(i & 0xFF, (i >> 8) + 1, 7);
  Encoder enc2(266);
  const Bytes s = enc2.Push(lit);
  ASSERT_EQ(s.size(), 1 + 266 * 3 + 2u);
  EXPECT_EQ(s[0], 0x07);
  EXPECT_EQ(s[1 + 8 * 3], 255);
  EXPECT_EQ(s[1 + 8 * 3 + 1 + 255 * 3], 3);
}

// Mixes the cases the encoder distinguishes: of six draws, one gives a fresh colour, two copy the
// row above, one repeats the pixel to the left and two take a palette colour. An empty prev, as
// for the first row, falls back to the palette.
Row RandomRow(std::mt19937& rng, DWORD n, const Row& prev, const CPixelFormatDesc& fmt) {
  // Filler bytes are kept at zero because the round trip compares whole words, while the stream
  // does not carry the filler.
  const DWORD mask = fmt.BEquals(g_fmtXRGB) ? 0xFFFFFF00 : fmt.BEquals(g_fmtBGRX) ? 0x00FFFFFF : 0xFFFFFFFF;
  const DWORD palette[4] = {DWORD(rng()) & mask, DWORD(rng()) & mask, DWORD(rng()) & mask, DWWhiteWord(fmt)};
  Row row(n);
  for (DWORD i = 0; i < n; ++i) {
    switch (rng() % 6) {
      case 0: row[i] = DWORD(rng()) & mask; break;
      case 1:
      case 2: row[i] = i < prev.size() ? prev[i] : palette[0]; break;  // seed copies
      case 3: row[i] = i > 0 ? row[i - 1] : palette[1]; break;         // runs
      default: row[i] = palette[rng() % 4]; break;
    }
  }
  return row;
}

TEST(Cva2Codec, EveryRowRoundTripsWithinTheBound) {
  std::mt19937 rng(1234);
  for (const CPixelFormatDesc* fmt : {&g_fmtXRGB, &g_fmtBGRX, &g_fmtCMYK, &g_fmtKCMY}) {
    const DWORD maxLen = fmt == &g_fmtXRGB ? 2000 : 300;
    for (DWORD n = 1; n <= maxLen; ++n) {
      const BYTE fill = fmt->BIsAdditive() ? 0xFF : 0x00;
      const CCodecParams params(nullptr, fill, nullptr, TRUE);
      CFilterStage enc, dec;
      ASSERT_TRUE(enc.BInit(TRUE, *fmt, n, &params));
      ASSERT_TRUE(dec.BInit(FALSE, *fmt, n, &params));
      Row prev;
      // The first row is coded against the fill, the later two against real seed rows and a
      // carried cache, so state that drifts between the two sides shows up.
      for (int r = 0; r < 3; ++r) {
        const Row row = RandomRow(rng, n, prev, *fmt);
        DWORD ready, code;
        enc.IPushRow(reinterpret_cast<const BYTE*>(row.data()), 0, n * 4, &ready, &code);
        DWORD cb = 0;
        const BYTE* p = enc.PPopRow(&cb);
        ASSERT_LE(cb, (115 * 4 * n + 99) / 100 + 100);
        const Bytes stream(p, p + cb);  // exact-size copy for the sanitizer
        dec.IPushRow(stream.data(), 0, cb, &ready, &code);
        DWORD cbRow = 0;
        const DWORD* out = reinterpret_cast<const DWORD*>(dec.PPopRow(&cbRow));
        ASSERT_EQ(cbRow, 4 * n);
        ASSERT_EQ(Row(out, out + n), row) << "length " << n << " row " << r;
        ASSERT_EQ(Row(enc.PSeedRow(), enc.PSeedRow() + n), row);
        // Equal pixels alone are not enough: a cache that differs here would make a later row
        // decode wrongly.
        ASSERT_EQ(dec.DWCache(), enc.DWCache());
        prev = row;
      }
    }
  }
}

// A row handed over with IPushWorkRowTake is encoded as IPushRow encodes it,
// becomes the seed row, and the old seed row's buffer comes back; a row equal
// to the seed row is left with the caller.
TEST(Cva2Codec, TakenRowBecomesTheSeedRow) {
  std::mt19937 rng(4321);
  const DWORD n = 300;
  Encoder copying(n), taking(n);
  ASSERT_TRUE(copying.ok && taking.ok);
  Row prev;
  for (int r = 0; r < 12; ++r) {
    // Rows 3, 7 and 11 repeat their predecessor, which exercises the path where no buffers are
    // exchanged.
    const Row row = r % 4 == 3 ? prev : RandomRow(rng, n, prev, g_fmtXRGB);
    const Bytes want = copying.Push(row);
    // The call takes no length, so the buffer must hold a full row of n words. It must come from
    // new[] as well, since ownership can pass to the codec and the buffer returned is freed with
    // delete[].
    DWORD* buffer = new DWORD[n];
    std::memcpy(buffer, row.data(), 4 * n);
    const DWORD* oldSeed = taking.codec.PSeedRow();
    // The call may overwrite buffer, so the original pointer is kept to tell an exchange from a
    // row left in place.
    DWORD* given = buffer;
    ASSERT_EQ(taking.codec.IPushWorkRowTake(&buffer), 0);
    DWORD cb = 0;
    const BYTE* p = taking.codec.PPopRow(&cb);
    ASSERT_EQ(Bytes(p, p + cb), want) << "row " << r;
    ASSERT_EQ(Row(taking.codec.PSeedRow(), taking.codec.PSeedRow() + n), row);
    if (row == prev) {
      EXPECT_EQ(buffer, given);
    } else {
      EXPECT_EQ(taking.codec.PSeedRow(), given);
      EXPECT_EQ(buffer, oldSeed);
    }
    delete[] buffer;  // the codec's old seed row, now ours
    prev = row;
  }
}

TEST(Cva2Codec, PushedByteCountNeverOverrunsTheRow) {
  const DWORD n = 5;
  Encoder enc(n);
  // More bytes than the row holds: only the row's pixels are encoded (and
  // become the seed); filler bytes do not count.
  Row longer(n + 40, A);
  // Only the low filler byte changes. The five pixels must still form one run, and the seed row
  // must come out with the filler cleared.
  for (DWORD i = 0; i < n; ++i) longer[i] |= 0x5A;
  EXPECT_EQ(enc.Push(longer), Cat({{0x83}, Pix(A)}));
  EXPECT_EQ(Row(enc.codec.PSeedRow(), enc.codec.PSeedRow() + n), Row(n, A));
  // Fewer bytes: the rest of the row is paper white.
  std::unique_ptr<BYTE[]> shortRow(new BYTE[8]);
  std::memcpy(shortRow.get(), Row{B, B}.data(), 8);
  DWORD ready, code, cb = 0;
  EXPECT_EQ(enc.codec.IPushRow(shortRow.get(), 0, 8, &ready, &code), 0);
  enc.codec.PPopRow(&cb);
  EXPECT_EQ(Row(enc.codec.PSeedRow(), enc.codec.PSeedRow() + n), (Row{B, B, kWhite, kWhite, kWhite}));
  // With nothing pending, a pop returns null and resets the size left by the previous pop.
  EXPECT_EQ(enc.codec.PPopRow(&cb), nullptr);
  EXPECT_EQ(cb, 0u);
}

// Decodes a stream into a row that starts as `seed`.
Row Decode(const Bytes& stream, Row seed, DWORD cache = kWhite) {
  DecodeCva2Row(g_fmtXRGB, stream.empty() ? nullptr : stream.data(), DWORD(stream.size()), seed.data(),
                DWORD(seed.size()), &cache);
  return seed;
}

// A neighbour outside the row reads as white. 0x50 is two seed copies and a one-pixel literal from
// the north-east; at column 2 of 3 that neighbour would be column 3, so white is written.
TEST(Cva2Decoder, MissingNeighboursCountAsPaper) {
  const Row seed = {A, B, C};
  // West at the first column: a run of 2 from the west.
  EXPECT_EQ(Decode({0xA0}, seed), (Row{kWhite, kWhite, C}));
  // North-east at the last column, after a seed copy of two.
  EXPECT_EQ(Decode({0x50}, seed), (Row{A, B, kWhite}));
  // Cache at the start of a row is the cache carried in.
  EXPECT_EQ(Decode({0x60}, seed, D), (Row{D, B, C}));
}

// Counts are clipped to the row and incomplete pixels are not written. The first stream asks for 9
// + 3 * 255 + 9 = 783 pixels and fills just 7, while a literal cut off after two whole pixels
// keeps those two and leaves the rest as the seed.
TEST(Cva2Decoder, HostileStreamsStayInsideTheRow) {
  const Row seed(7, A);
  struct Case {
    const char* what;
    Bytes stream;
    Row expected;
  } cases[] = {
      {"run longer than the row", {0x87, 0x01, 0x02, 0x03, 255, 255, 255, 9}, Row(7, Xrgb(1, 2, 3))},
      {"huge seed count", {0x18, 255, 255, 255, 255, 0x00, 1, 2, 3}, seed},
      {"literal longer than the row", Cat({{0x07}, Pix(B), Pix(B), Pix(B), Pix(B), Pix(B), Pix(B), Pix(B), Pix(B)}),
       Row(7, B)},
      {"stream ends inside a pixel", {0x00, 0x11, 0x22}, seed},
      {"stream ends inside the extension", {0x18}, seed},
      {"literal count bytes missing", Cat({{0x07}, Pix(C), Pix(C)}), Row{C, C, A, A, A, A, A}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Decode(c.stream, seed), c.expected);
  }
  // Random garbage of every length decodes without touching anything else.
  std::mt19937 rng(99);
  for (int i = 0; i < 3000; ++i) {
    Bytes garbage(rng() % 64);
    for (BYTE& b : garbage) b = BYTE(rng());
    const DWORD n = 1 + DWORD(i % 9);
    // The allocation is exactly n pixels, with n from 1 to 9, so a write beyond the row hits the
    // end of the block. No output is compared; the loop matters mainly under a sanitizer.
    std::unique_ptr<DWORD[]> exact(new DWORD[n]());
    DWORD cache = 0;
    DecodeCva2Row(g_fmtCMYK, garbage.data(), DWORD(garbage.size()), exact.get(), n, &cache);
  }
}

}  // namespace
