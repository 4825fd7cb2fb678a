// The row compressors against their previous implementation: identical
// output over rows of every kind and length, and nothing written past the
// n + 1 bytes a compressor may use.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "commonrenderextn/render/rowcompress.h"
#include "commonrenderextn/render/tests/pcl_decoders.h"
#include "commonrenderextn/render/tests/reference_encoders.h"

namespace {

using Bytes = std::vector<BYTE>;
constexpr size_t kGuard = 64;

TEST(RowCompressIdentity, ByteMethodsMatchThePreviousEncoderOnEveryRowKind) {
  std::mt19937 rng(1301);
  for (size_t n : reference::RowLengths()) {
    const int rowsPerKind = n > 4096 ? 3 : 12;
    for (int kind = 0; kind < reference::kKinds; ++kind) {
      Bytes prev = reference::MakeBytes(rng, reference::kPhoto, n, {});
      for (int r = 0; r < rowsPerKind; ++r) {
        const Bytes row = reference::MakeBytes(rng, kind, n, prev);
        for (int method = 1; method <= 3; ++method) {
          Bytes want(n + 1 + kGuard, 0xA5), got(n + 1 + kGuard, 0x5A);
          INT cbWant, cbGot;
          DWORD used = 0xFFFFFFFF;
          if (method == 1) {
            cbWant = reference::ICompressRunLength(row.data(), DWORD(n), want.data());
            cbGot = ICompressRunLength(row.data(), DWORD(n), got.data(), &used);
          } else if (method == 2) {
            cbWant = reference::ICompressPackBits(row.data(), DWORD(n), want.data());
            cbGot = ICompressPackBits(row.data(), DWORD(n), got.data(), &used);
          } else {
            cbWant = reference::ICompressDeltaRow(row.data(), DWORD(n), want.data(), prev.data());
            cbGot = ICompressDeltaRow(row.data(), DWORD(n), got.data(), prev.data(), &used);
          }
          ASSERT_EQ(cbGot, cbWant) << "method " << method << " kind " << kind << " n " << n << " row " << r;
          // The input used: all of it, or where the method gave up.
          if (cbGot <= INT(n)) {
            ASSERT_EQ(used, DWORD(n));
          } else {
            ASSERT_LE(used, DWORD(n));
          }
          if (cbWant <= INT(n)) {
            ASSERT_TRUE(std::equal(want.begin(), want.begin() + cbWant, got.begin()))
                << "method " << method << " kind " << kind << " n " << n << " row " << r;
          }
          for (size_t k = n + 1; k < got.size(); ++k)
            ASSERT_EQ(got[k], 0x5A) << "method " << method << " wrote byte " << k << " of a row of " << n;
        }
        prev = row;
      }
    }
  }
}

// Busy bytes with no three equal in a row, so that literals end only where a
// row puts a run.
Bytes BusyBytes(std::mt19937& rng, size_t n) {
  Bytes row(n);
  const unsigned span = rng() % 2 ? 4 : 256;  // pairs common or rare
  for (size_t k = 0; k < n; ++k) {
    row[k] = BYTE(rng() % span);
    if (k >= 2 && row[k] == row[k - 1] && row[k] == row[k - 2]) row[k] = BYTE(row[k] + 1 + rng() % 3);
  }
  return row;
}

// Run length and PackBits against their previous encoders.
void ExpectRunsLikeThePreviousEncoders(const Bytes& row, const char* what, size_t a, size_t b) {
  const size_t n = row.size();
  for (int method = 1; method <= 2; ++method) {
    Bytes want(n + 1 + kGuard, 0xA5), got(n + 1 + kGuard, 0x5A);
    const INT cbWant = method == 1 ? reference::ICompressRunLength(row.data(), DWORD(n), want.data())
                                   : reference::ICompressPackBits(row.data(), DWORD(n), want.data());
    const INT cbGot = method == 1 ? ICompressRunLength(row.data(), DWORD(n), got.data())
                                  : ICompressPackBits(row.data(), DWORD(n), got.data());
    ASSERT_EQ(cbGot, cbWant) << "method " << method << " " << what << " " << a << " " << b << " n " << n;
    if (cbWant <= INT(n)) {
      ASSERT_TRUE(std::equal(want.begin(), want.begin() + cbWant, got.begin()))
          << "method " << method << " " << what << " " << a << " " << b;
    }
    for (size_t k = n + 1; k < got.size(); ++k)
      ASSERT_EQ(got[k], 0x5A) << "method " << method << " " << what << " wrote byte " << k << " of " << n;
  }
}

// Run ends are read from masks of 64 bytes, four to a window, and PackBits
// literals are looked at a vector at a time and stored before their end is
// known: runs of every length near the caps at every place within the first
// words and vectors of a busy stretch, literals ending a few bytes before the
// row's end or its zero tail, and rows whose encoding ends just below, at or
// above n.
TEST(RowCompressIdentity, RunsAtEveryPlaceOfABusyStretch) {
  std::mt19937 rng(1302);
  const size_t runs[] = {2, 3, 4, 5, 127, 128, 129, 130, 131, 255, 256, 257, 258, 385};
  for (size_t run : runs) {
    for (size_t at = 0; at < 300; ++at) {
      Bytes row = BusyBytes(rng, at + run + 200);
      const BYTE v = BYTE(rng() % 2 ? 0 : rng());
      std::fill(row.begin() + ptrdiff_t(at), row.begin() + ptrdiff_t(at + run), v);
      ExpectRunsLikeThePreviousEncoders(row, "run at", run, at);
      // The same run ending the row, as bytes or as the zero tail.
      row.resize(at + run);
      ExpectRunsLikeThePreviousEncoders(row, "run ending the row", run, at);
    }
  }
  for (size_t n = 1; n < 700; ++n) {
    Bytes row = BusyBytes(rng, n);
    ExpectRunsLikeThePreviousEncoders(row, "busy row", n, 0);
    // A short run or a zero tail some bytes before the end.
    const size_t back = rng() % std::min<size_t>(n, 140);
    const size_t len = 1 + rng() % 4;
    for (size_t k = n - back; k < std::min(n, n - back + len); ++k) row[k] = rng() % 2 ? 0 : row[n - back];
    ExpectRunsLikeThePreviousEncoders(row, "run before the end", n, back);
    if (back > 0) {
      std::fill(row.end() - ptrdiff_t(back), row.end(), 0);
      ExpectRunsLikeThePreviousEncoders(row, "zero tail", n, back);
    }
  }
  // A busy row that a run at its end saves just enough of: the encoding
  // lands on every length around n.
  for (size_t n : {200, 257, 1000, 4096, 14880}) {
    for (size_t run = 2; run < 2 + n / 100; ++run) {
      Bytes row = BusyBytes(rng, n);
      std::fill(row.end() - ptrdiff_t(run), row.end(), BYTE(0x80));
      ExpectRunsLikeThePreviousEncoders(row, "saving at the end", n, run);
    }
  }
}

// Delta rows are read from masks of 64 bytes, four to a window: stretches of
// changed bytes of every length near the command and word sizes, starting at
// every place of the first windows, a second stretch after gaps around the
// offset's extension steps, and rows whose encoding ends around n.
TEST(RowCompressIdentity, DeltaRowStretchesAcrossWordsAndWindows) {
  std::mt19937 rng(1303);
  auto expectSame = [](const Bytes& row, const Bytes& seed, const char* what, size_t a, size_t b) {
    const size_t n = row.size();
    Bytes want(n + 1 + kGuard, 0xA5), got(n + 1 + kGuard, 0x5A);
    const INT cbWant = reference::ICompressDeltaRow(row.data(), DWORD(n), want.data(), seed.data());
    const INT cbGot = ICompressDeltaRow(row.data(), DWORD(n), got.data(), seed.data());
    ASSERT_EQ(cbGot, cbWant) << what << " " << a << " " << b << " n " << n;
    if (cbWant <= INT(n)) {
      ASSERT_TRUE(std::equal(want.begin(), want.begin() + cbWant, got.begin())) << what << " " << a << " " << b;
    }
    for (size_t k = n + 1; k < got.size(); ++k) ASSERT_EQ(got[k], 0x5A) << what << " wrote byte " << k << " of " << n;
  };
  auto change = [&](Bytes& row, size_t at, size_t len) {
    for (size_t k = at; k < std::min(row.size(), at + len); ++k) row[k] = BYTE(row[k] + 1 + rng() % 255);
  };
  const size_t lengths[] = {1, 2, 7, 8, 9, 15, 16, 17, 63, 64, 65, 127, 128, 129, 255, 256, 257, 300, 600};
  const size_t gaps[] = {1, 30, 31, 32, 285, 286, 287, 541};
  for (size_t len : lengths) {
    for (size_t at = 0; at < 330; ++at) {
      Bytes seed(at + len + 700);
      for (BYTE& v : seed) v = BYTE(rng());
      Bytes row = seed;
      change(row, at, len);
      const size_t gap = gaps[rng() % (sizeof gaps / sizeof gaps[0])];
      change(row, at + len + gap, 1 + rng() % 20);
      expectSame(row, seed, "stretch", len, at);
      // The same stretch reaching the end of the row.
      row.resize(at + len);
      seed.resize(at + len);
      expectSame(row, seed, "stretch ending the row", len, at);
    }
  }
  // Every byte changed but a few: the encoding lands around n.
  for (size_t n : {9, 64, 200, 257, 1000, 14880}) {
    for (size_t kept = 0; kept < 2 + n / 40; ++kept) {
      Bytes seed(n);
      for (BYTE& v : seed) v = BYTE(rng());
      Bytes row = seed;
      change(row, 0, n);
      for (size_t k = 0; k < kept; ++k) {
        const size_t at = rng() % n;
        row[at] = seed[at];
      }
      expectSame(row, seed, "nearly all changed", n, kept);
    }
  }
}

// Rows where a scan that works a word of 64 pixels, or a window of four
// words, at a time could go wrong: runs, seed matches and literals that start,
// end or cross those edges, the longest counts a command field and its
// extension bytes carry, and the last pixel, which the scan treats apart.
// Each row is encoded (lossless) against a seed row the encoder was given
// first, compared with the previous encoder and decoded by the format's
// reader back to the row.
TEST(RowCompressIdentity, Method10RowsAtTheScansEdgesAndTheLongestCounts) {
  // Widths whose last pixel lies inside a word, starts one, ends one.
  for (const DWORD kW : {1100u, 1025u, 1024u}) {
    SCOPED_TRACE("width " + std::to_string(kW));
    constexpr DWORD kA = 0x204060, kNearA = 0x224262, kC = 0x806040, kWhite = 0xFFFFFE;
    // Distinct neighbours, none equal to kA, kC or white.
    auto lit = [](DWORD k) { return 0x100000 | ((k % 120) * 2) | (k / 120) << 9; };
    using Row = std::vector<DWORD>;
    auto fill = [](Row& r, DWORD from, DWORD len, DWORD v) {
      for (DWORD x = from; x < from + len && x < r.size(); ++x) r[x] = v;
    };
    auto literal = [&](Row& r, DWORD from, DWORD len) {
      for (DWORD k = 0; k < len && from + k < r.size(); ++k) r[from + k] = lit(k);
    };
    struct Case {
      std::string what;
      std::function<void(Row& seed, Row& row)> make;
      Bytes exact;  // the whole encoded row when given
    };
    const BYTE c0 = BYTE(kC >> 17), c1 = BYTE(kC >> 9), c2 = BYTE(kC >> 1);
    std::vector<Case> cases;
    for (DWORD at : {0u, 1u, 62u, 63u, 64u, 65u, 127u, 128u, 254u, 255u, 256u, 257u, 511u, 512u, kW - 65, kW - 64,
                     kW - 2, kW - 1}) {
      cases.push_back({"one pixel differs at " + std::to_string(at), [=](Row&, Row& r) { r[at] = kC; }, {}});
      cases.push_back({"one pixel near its seed at " + std::to_string(at), [=](Row&, Row& r) { r[at] = kNearA; }, {}});
    }
    for (DWORD from : {0u, 56u, 60u, 63u, 64u, 120u, 250u, 255u, 256u, 500u, kW - 66, kW - 20, kW - 9, kW - 2}) {
      for (DWORD len : {2u, 8u, 9u, 10u, 64u, 65u, 200u}) {
        cases.push_back({"run of " + std::to_string(len) + " from " + std::to_string(from),
                         [=](Row&, Row& r) { fill(r, from, len, kC); }, {}});
        cases.push_back({"literal of " + std::to_string(len) + " from " + std::to_string(from),
                         [=](Row&, Row& r) { literal(r, from, len); }, {}});
      }
    }
    // Longest counts: a run of 9 + 255 takes the extension bytes 255 and 0,
    // seed counts of 3 + 255 as well; literals carry a count byte of 255 and
    // then 0 after 8 + 255 pixels.
    for (DWORD len : {263u, 264u, 265u, 518u, 519u, 520u, kW}) {
      cases.push_back({"run of " + std::to_string(len), [=](Row&, Row& r) { fill(r, kW - len, len, kC); }, {}});
      cases.push_back({"literal of " + std::to_string(len), [=](Row&, Row& r) { literal(r, kW - len, len); }, {}});
    }
    for (DWORD seedLen : {2u, 3u, 257u, 258u, 259u, 513u, 514u}) {
      cases.push_back({"seed count " + std::to_string(seedLen), [=](Row&, Row& r) { fill(r, seedLen, 2, kC); }, {}});
      cases.push_back({"seed count " + std::to_string(seedLen) + " after 100 pixels", [=](Row& seed, Row& r) {
                         std::copy(seed.begin() + 100, seed.begin() + 100 + seedLen, r.begin() + 100);
                         fill(r, 100 + seedLen, 2, kC);
                       }, {}});
    }
    cases.push_back({"run of 264 after 10 seed pixels",
                     [=](Row&, Row& r) { fill(r, 10, 264, kC); },
                     {0x9F, 0x07, c0, c1, c2, 0xFF, 0x00}});
    cases.push_back({"run of 9 after 258 seed pixels",
                     [=](Row&, Row& r) { fill(r, 258, 9, kC); },
                     {0x9F, 0xFF, 0x00, c0, c1, c2, 0x00}});
    // Sources other than a new pixel: the cache, the seed's right neighbour
    // and the left neighbour, also across word edges.
    cases.push_back({"pixels taken from the cache", [=](Row&, Row& r) {
                       for (DWORD x = 30; x < kW; x += 61) fill(r, x, (x / 61) % 3 + 1, kC);
                     }, {}});
    cases.push_back({"pixels taken from the seed's right neighbour", [=](Row& seed, Row& r) {
                       for (DWORD x = 0; x < kW; ++x) seed[x] = lit(x);
                       for (DWORD x = 0; x + 1 < kW; ++x) r[x] = seed[x + 1];
                       r[kW - 1] = kC;
                     }, {}});
    cases.push_back({"pixels taken from the left neighbour", [=](Row&, Row& r) {
                       for (DWORD x = 5; x < kW; x += 64) {
                         literal(r, x, 3);
                         fill(r, x + 3, 2 + x % 7, lit(2));
                       }
                     }, {}});
    cases.push_back({"last pixel equals its left neighbour", [=](Row&, Row& r) { fill(r, kW - 70, 70, kC); }, {}});
    cases.push_back({"last pixel equals its seed pixel", [=](Row&, Row& r) { literal(r, kW - 70, 69); }, {}});
    cases.push_back({"literal whose last pixel equals its left neighbour", [=](Row&, Row& r) {
                       literal(r, kW - 70, 69);
                       r[kW - 1] = r[kW - 2];
                     }, {}});
    // A run or literal starts at the first pixel of a group of equal pixels
    // that differs from its seed pixel, wherever the group begins; word
    // edges at 64 between the group's start, that pixel and its end.
    cases.push_back({"run from within a group across a word edge", [=](Row& seed, Row& r) {
                       fill(seed, 56, 4, kC);
                       fill(r, 56, 16, kC);
                     }, {}});
    cases.push_back({"group whose last pixel alone differs, then a literal", [=](Row& seed, Row& r) {
                       fill(seed, 60, 4, kC);
                       fill(r, 60, 5, kC);
                       literal(r, 65, 4);
                     }, {}});
    cases.push_back({"literal from a group's last pixel across a word edge", [=](Row& seed, Row& r) {
                       fill(seed, 58, 5, kC);
                       fill(r, 58, 6, kC);
                       literal(r, 64, 3);
                     }, {}});
    // Three bytes a pixel nearly to the output bound, then short commands
    // of every kind in the last bytes the bound leaves.
    cases.push_back({"far pixels up to the output bound", [=](Row&, Row& r) {
                       for (DWORD x = 0; x + 7 < kW; ++x) r[x] = 0xE00000 | ((x * 2) & 0xFFFE);
                       fill(r, kW - 7, 2, kC);
                       r[kW - 4] = lit(1);
                       r[kW - 3] = kC;
                       r[kW - 1] = kNearA;
                     }, {}});
    cases.push_back({"white row on a white seed", [=](Row& seed, Row& r) {
                       seed.assign(kW, kWhite);
                       r.assign(kW, kWhite);
                     }, {}});
    cases.push_back({"alternate pixels across the whole row", [=](Row&, Row& r) {
                       for (DWORD x = 0; x < kW; ++x) r[x] = x % 2 ? kC : kNearA;
                     }, {}});

    auto bgr = [](const Row& px) {
      Bytes b(3 * px.size());
      for (size_t x = 0; x < px.size(); ++x)
        for (int c = 0; c < 3; ++c) b[3 * x + c] = BYTE(px[x] >> (8 * c));
      return b;
    };
    // Each case on a flat row, and on a busy one whose short runs and
    // literals of every source (a command every two or three pixels, as in
    // merged photographs) lie all around it: rows with many commands are
    // written another way than rows with few.
    auto busy = [&](Row& seed, Row& r) {
      for (DWORD x = 0; x < kW; ++x) {
        seed[x] = (x / 3) % 4 == 0 ? kC : kA;
        const DWORD k = (x / 2) % 9;
        r[x] = k < 2 ? kA : k < 4 ? kC : k < 6 ? kNearA : k == 6 ? lit(x) : k == 7 ? seed[x] : lit(x / 2);
      }
    };
    // And on a row of seven to sixteen commands a word, stretches of two to
    // nine pixels of colours near and far from their seed pixels, of the
    // cache, the seed's right neighbour and the left neighbour, and seed
    // copies, which with the byte compress is written a word at a time:
    // commands across word edges, words of literals or runs alone, and
    // words left to the walk among them (those of the cases above).
    auto stretches = [&](Row& seed, Row& r) {
      uint32_t state = 12345;
      auto next = [&]() { return (state = state * 1103515245u + 12345u) >> 16; };
      for (DWORD x = 0; x < kW; ++x) seed[x] = (x / 5) % 3 == 0 ? kC : lit(x % 97);
      for (DWORD x = 0; x < kW;) {
        const DWORD len = 2 + next() % 8, kind = next() % 8;
        for (DWORD k = 0; k < len && x < kW; ++k, ++x) {
          const bool lone = (x / 64) % 5 == 3;  // words of literals alone
          r[x] = lone ? lit(x) ^ 0x10000 : kind == 0 ? seed[x] : kind == 1 ? kC : kind == 2 ? kNearA
               : kind == 3 ? (x + 1 < kW ? seed[x + 1] : kA) : kind == 4 ? lit(x) : kind == 5 ? lit(x / 2 + 7)
               : kind == 6 ? (seed[x] ^ 0x020202) : (x > 0 ? r[x - 1] : kA);
        }
      }
      for (DWORD x = 64 * 7; x + 64 <= kW && x < 64 * 8; ++x) r[x] = (x / 4) % 2 ? kC : kNearA;  // runs alone
      // Runs that start at a word's first pixel, of the colour of the pixel
      // before it (which equals its seed pixel).
      for (DWORD e = 64 * 2; e + 2 < kW; e += 64 * 3) {
        seed[e - 1] = r[e - 1] = r[e] = r[e + 1] = 0x3C5A78;
        seed[e] = seed[e + 1] = kA;
      }
    };
    const SIZE src{LONG(kW), 2}, dst{LONG(kW) * 8, 16};  // enlarged 8 times: lossless
    for (int background = 0; background < 3; ++background)
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what + (background == 1 ? " on a busy row" : background == 2 ? " among stretches" : ""));
      Row seed(kW, kA), row(kW, kA);
      if (background == 1) busy(seed, row);
      if (background == 2) stretches(seed, row);
      c.make(seed, row);
      reference::Adaptive want(src, dst, 21, 0);
      CAdaptiveCompressor got;
      got.VSetup(src, dst, 21, 0);
      ASSERT_EQ(got.DWThreshold(), 0u);
      const Bytes seedBytes = bgr(seed), rowBytes = bgr(row);
      want.AddRow(seedBytes.data());
      want.AddRow(rowBytes.data());
      got.VAddRow(seedBytes.data());
      got.VAddRow(rowBytes.data());
      const DWORD bound = CAdaptiveCompressor::DWOutputBound(kW);
      Bytes out(bound + kGuard, 0x5A);
      Row printer(kW, 0);
      for (DWORD k = 0; k < 2; ++k) {
        const Bytes expected = want.EncodeRow(k);
        const INT cb = got.IEncodeRow(k, out.data(), bound);
        const Bytes encoded(out.begin(), out.begin() + cb);
        ASSERT_EQ(encoded, expected) << "row " << k;
        for (size_t g = bound; g < out.size(); ++g) ASSERT_EQ(out[g], 0x5A) << "wrote byte " << g;
        printer = pcltest::DecodeMethod10(encoded, printer);
        ASSERT_EQ(printer, k == 0 ? seed : row) << "row " << k;
        if (k == 1 && !background && !c.exact.empty()) {
          EXPECT_EQ(encoded, c.exact);
        }
      }
    }
  }
}

TEST(RowCompressIdentity, Method10MatchesThePreviousEncoderLosslessAndFiltered) {
  std::mt19937 rng(1310);
  const DWORD widths[] = {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 16, 17, 31, 64, 129, 263, 300, 1030, 4960};
  const DWORD hints[] = {0, 1, 2, 7, 21, 60, 255};
  for (DWORD w : widths) {
    for (DWORD hint : hints) {
      const LONG scale = LONG(1 + rng() % 3);
      const SIZE src{LONG(w), 40}, dst{LONG(w) * scale, 40 * scale};
      const BYTE fill = rng() % 2 ? 0xFF : 0;
      reference::Adaptive want(src, dst, hint, fill);
      CAdaptiveCompressor got;
      got.VSetup(src, dst, hint, fill);
      Bytes prevBytes;
      const DWORD bound = CAdaptiveCompressor::DWOutputBound(w);
      Bytes out(bound + kGuard, 0x5A);
      const int rows = w > 1000 ? 12 : 22;
      for (int y = 0; y < rows; ++y) {
        const int kind = int(rng() % reference::kKinds);
        const std::vector<DWORD> px = reference::MakePixels(rng, kind, w, prevBytes, 0x00FFFFFF, 0x00FFFFFF);
        Bytes bgr(3 * size_t(w));
        for (DWORD x = 0; x < w; ++x)
          for (int c = 0; c < 3; ++c) bgr[3 * x + c] = BYTE(px[x] >> (8 * c));
        want.AddRow(bgr.data());
        got.VAddRow(bgr.data());
        if (y % 4 == 3 || y == rows - 1) {
          for (DWORD k = 0; k <= DWORD(y % 4); ++k) {
            if (rng() % 8 == 0) continue;  // a row left out keeps the seed
            const Bytes expected = want.EncodeRow(k);
            const INT cb = got.IEncodeRow(k, out.data(), bound);
            ASSERT_EQ(Bytes(out.begin(), out.begin() + cb), expected)
                << "width " << w << " hint " << hint << " row " << y << " index " << k << " kind " << kind;
            for (size_t g = bound; g < out.size(); ++g)
              ASSERT_EQ(out[g], 0x5A) << "width " << w << " wrote byte " << g << " past the bound " << bound;
          }
        }
      }
    }
  }
}

// Rows encoded before their block is whole, also more than once: a row that
// was encoded is the seed row the next one is encoded against, and the
// pre-filter that merges it with the row below afterwards must leave that
// seed row as it was sent. Neighbouring rows of close colours, so that every
// pair of rows merges. Each step of an order adds the next row (a) or
// encodes a row of the block (its index); the image ends in a partial block.
TEST(RowCompressIdentity, Method10RowsEncodedBeforeTheirBlockIsWholeMatchThePreviousEncoder) {
  constexpr DWORD kW = 70;
  const SIZE src{LONG(kW), 16}, dst = src;
  for (const std::string order : {"a0a0aa0123", "a0a01aa0123", "aa1a0a3210", "a0a0a0a0123", "aa0a1a23"}) {
    SCOPED_TRACE(order);
    reference::Adaptive want(src, dst, 21, 0);
    CAdaptiveCompressor got;
    got.VSetup(src, dst, 21, 0);
    const DWORD bound = CAdaptiveCompressor::DWOutputBound(kW);
    Bytes out(bound + kGuard, 0x5A);
    DWORD y = 0;
    for (const std::string& steps : {order, order, order, std::string("a0a0")}) {
      for (const char step : steps) {
        if (step == 'a') {
          Bytes bgr(3 * kW);
          for (DWORD x = 0; x < kW; ++x) {
            bgr[3 * x] = BYTE(40 + 2 * x + 3 * y);
            bgr[3 * x + 1] = BYTE(90 + x + 4 * y);
            bgr[3 * x + 2] = BYTE(200 - x - 5 * y);
          }
          want.AddRow(bgr.data());
          got.VAddRow(bgr.data());
          ++y;
          continue;
        }
        const DWORD k = DWORD(step - '0');
        const INT cb = got.IEncodeRow(k, out.data(), bound);
        ASSERT_EQ(Bytes(out.begin(), out.begin() + cb), want.EncodeRow(k)) << "after row " << y << ", row " << k;
      }
    }
  }
}

// Blocks of white and one ink (also one close to white) leave the pre-filter
// as they went in and are passed by; the merge must still take the phase of
// every block after them, and a block that turns out not to be plain (a near
// colour or a second ink in a later row) is merged whole, also after rows of
// it were encoded early.
TEST(RowCompressIdentity, Method10BlocksOfWhiteAndOneInkMatchThePreviousEncoder) {
  std::mt19937 rng(1320);
  constexpr DWORD kInkA = 0x000000, kInkB = 0xC04030, kNearA = 0x040204, kLight = 0xF0F0F0, kWhitePx = 0xFFFFFF;
  enum Kind { kWhiteRow, kStrokesA, kStrokesB, kStrokesNearA, kStrokesLight, kFullA, kPhotoRow };
  // Rows of each block, some of them plain, some not.
  const std::vector<std::vector<Kind>> blocks = {
      {kWhiteRow, kWhiteRow, kWhiteRow, kWhiteRow}, {kStrokesA, kStrokesA, kStrokesA, kStrokesA},
      {kWhiteRow, kStrokesA, kFullA, kWhiteRow},    {kStrokesA, kStrokesA, kStrokesA, kStrokesNearA},
      {kStrokesA, kStrokesB, kStrokesA, kStrokesA}, {kStrokesB, kStrokesB, kWhiteRow, kStrokesB},
      {kFullA, kFullA, kStrokesNearA, kFullA},      {kPhotoRow, kPhotoRow, kStrokesA, kStrokesA},
      {kStrokesNearA, kStrokesNearA, kStrokesNearA, kStrokesNearA},
      {kStrokesLight, kStrokesLight, kWhiteRow, kStrokesLight}};
  const DWORD widths[] = {1, 3, 4, 5, 8, 9, 63, 64, 65, 130, 517};
  for (DWORD w : widths) {
    for (DWORD hint : {21u, 16u, 2u, 1u}) {
      const LONG scale = LONG(1 + rng() % 2);
      const SIZE src{LONG(w), 60}, dst{LONG(w) * scale, 60 * scale};
      reference::Adaptive want(src, dst, hint, 0xFF);
      CAdaptiveCompressor got;
      got.VSetup(src, dst, hint, 0xFF);
      const DWORD bound = CAdaptiveCompressor::DWOutputBound(w);
      Bytes out(bound + kGuard, 0x5A);
      std::vector<DWORD> strokes(w, 0);  // stroke columns shared by neighbouring rows
      auto encode = [&](DWORD k, int y) {
        const Bytes expected = want.EncodeRow(k);
        const INT cb = got.IEncodeRow(k, out.data(), bound);
        ASSERT_EQ(Bytes(out.begin(), out.begin() + cb), expected)
            << "width " << w << " hint " << hint << " row " << y << " index " << k;
      };
      int y = 0;
      for (int b = 0; b < 15; ++b) {
        const std::vector<Kind>& block = blocks[rng() % blocks.size()];
        const DWORD rows = b == 14 ? 1 + rng() % 3 : 4;  // the image ends in a partial block
        for (DWORD k = 0; k < rows; ++k, ++y) {
          if (rng() % 3 == 0)
            for (DWORD x = 0; x < w; ++x) strokes[x] = rng() % 3 == 0;
          std::vector<DWORD> px(w, kWhitePx);
          for (DWORD x = 0; x < w; ++x) {
            switch (block[k]) {
              case kWhiteRow: break;
              case kStrokesA: px[x] = strokes[x] ? kInkA : kWhitePx; break;
              case kStrokesB: px[x] = strokes[x] ? kInkB : kWhitePx; break;
              case kStrokesNearA: px[x] = strokes[x] ? (x % 5 == 2 ? kNearA : kInkA) : kWhitePx; break;
              case kStrokesLight: px[x] = strokes[x] ? kLight : kWhitePx; break;
              case kFullA: px[x] = kInkA; break;
              case kPhotoRow: px[x] = 0x406080 + DWORD(rng() % 6) * 0x010203; break;
            }
          }
          Bytes bgr(3 * size_t(w));
          for (DWORD x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) bgr[3 * x + c] = BYTE(px[x] >> (8 * c));
          want.AddRow(bgr.data());
          got.VAddRow(bgr.data());
          if (k < 3 && rng() % 4 == 0) encode(DWORD(rng() % (k + 1)), y);  // a row of the block sent early
          if (HasFatalFailure()) return;
        }
        for (DWORD k = 0; k < rows; ++k) encode(k, y);
        if (HasFatalFailure()) return;
      }
    }
  }
}

// Rows of sparse anti-aliased ink, where the compressor merges only near the
// ink it found in each block and passes white rows by: strokes with white
// gaps of every length around the merge's reach, ink at the ends of a row
// and in one row of a block only, rows equal to the one above within and
// across blocks, a row that differs from the one above in its last pixel
// only, white rows in every place of a block (also where ink was the block
// before), white stretches that end inside a group of eight pixels or a word
// of 64, flat patches of close greys (blocks of four rows joined side by
// side) beside columns that pair sideways, pixels that are white only once
// stored (blue 0xFE), and an image that follows another on the same
// compressor, its first row equal to the other's last, at the same and at
// another width. The widths reach that of a page at 600 dpi, whose rows of
// text hold more than one group of 64 words of 64 pixels.
TEST(RowCompressIdentity, Method10SparseInkRowsMatchThePreviousEncoder) {
  std::mt19937 rng(1330);
  using Row = std::vector<DWORD>;
  constexpr DWORD kPaper = 0xFFFFFF;
  // Ink on [from, from + len): dark inside, a grey at each edge.
  auto stroke = [&](Row& r, DWORD from, DWORD len) {
    for (DWORD x = from; x < std::min<DWORD>(from + len, DWORD(r.size())); ++x) {
      const bool edge = x == from || x + 1 == from + len;
      r[x] = (edge ? 0x40 + rng() % 0xA0 : rng() % 6) * 0x010101u;
    }
  };
  // Strokes with white gaps of the given lengths.
  auto strokes = [&](DWORD w, const std::vector<DWORD>& gaps) {
    Row r(w, kPaper);
    for (DWORD x = rng() % 10; x < w;) {
      const DWORD len = 1 + rng() % 7;
      stroke(r, x, len);
      x += len + gaps[rng() % gaps.size()];
    }
    return r;
  };
  // The same strokes with new greys at their edges: pairs that merge.
  auto regrey = [&](Row r) {
    for (size_t x = 0; x < r.size(); ++x)
      if (r[x] != kPaper && (x == 0 || r[x - 1] == kPaper || x + 1 == r.size() || r[x + 1] == kPaper))
        r[x] = std::clamp<int>(int(r[x] & 0xFF) + int(rng() % 21) - 10, 0, 0xF0) * 0x010101u;
    return r;
  };
  // Strokes whose edges are anti-aliased as text is: two pixels of greys
  // from near white to dark at each side, new ones in every row, the strokes
  // moving by a pixel now and then. Edge columns hold inks that do not pair
  // with the row below, light greys that pair with white beside them and
  // greys that pair with their neighbour, among pairs of dark pixels.
  auto smoothStrokes = [&](DWORD w, int rows) {
    static const DWORD ramp[] = {0xFC, 0xF6, 0xEE, 0xE4, 0xC8, 0xA0, 0x70, 0x40, 0x18};
    std::vector<DWORD> at, len;
    for (DWORD x = rng() % 12; x < w; x += len.back() + 1 + rng() % 12) {
      at.push_back(x);
      len.push_back(2 + rng() % 14);
    }
    std::vector<Row> out;
    for (int y = 0; y < rows; ++y) {
      Row r(w, kPaper);
      for (size_t k = 0; k < at.size(); ++k) {
        if (rng() % 5 == 0) at[k] = rng() % 2 ? at[k] + 1 : at[k] - (at[k] > 0);
        for (DWORD i = 0; i < len[k]; ++i) {
          const DWORD x = at[k] + i;
          if (x >= w) break;
          const DWORD edge = std::min(i, len[k] - 1 - i);
          r[x] = (edge < 2 ? ramp[(rng() % 5) + 4 * edge] : rng() % 6) * 0x010101u;
        }
      }
      out.push_back(std::move(r));
    }
    return out;
  };
  const std::vector<DWORD> nearGaps = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 16, 17, 18, 19, 20, 23, 24, 25, 26};
  const std::vector<DWORD> farGaps = {27, 31, 32, 33, 63, 64, 65, 100};
  struct Case {
    const char* what;
    std::function<std::vector<Row>(DWORD w)> make;
  };
  const std::vector<Case> cases = {
      {"strokes with white gaps around the merge's reach",
       [&](DWORD w) {
         std::vector<Row> rows;
         for (int y = 0; y < 24; ++y)
           rows.push_back(y % 4 == 0 ? strokes(w, y % 8 ? nearGaps : farGaps) : regrey(rows.back()));
         return rows;
       }},
      {"anti-aliased strokes", [&](DWORD w) { return smoothStrokes(w, 28); }},
      {"rows equal to the one above within and across blocks",
       [&](DWORD w) {
         std::vector<Row> rows;
         for (int y = 0; y < 26; ++y)
           rows.push_back(y > 0 && rng() % 2 ? rows.back() : y % 3 ? regrey(y > 0 ? rows.back() : strokes(w, nearGaps))
                                                                   : strokes(w, farGaps));
         return rows;
       }},
      {"rows that differ from the one above in the last pixel only",
       [&](DWORD w) {
         std::vector<Row> rows{strokes(w, nearGaps)};
         for (int y = 1; y < 22; ++y) {
           Row r = rows.back();
           r[w - 1] = rng() % 3 ? (rng() % 256) * 0x010101u : kPaper;
           rows.push_back(r);
         }
         return rows;
       }},
      {"white rows in every place of a block",
       [&](DWORD w) {
         std::vector<Row> rows;
         const unsigned white = unsigned(rng());
         for (int y = 0; y < 32; ++y)
           rows.push_back((white >> y) & 1 ? Row(w, kPaper) : strokes(w, rng() % 2 ? nearGaps : farGaps));
         return rows;
       }},
      {"white stretches that end inside a group of eight or a word",
       [&](DWORD w) {
         std::vector<Row> rows;
         const DWORD ends[] = {1, 5, 7, 8, 9, 15, 17, 60, 63, 64, 65, 70, 127, 128, 129, 511, 512, 513};
         for (int y = 0; y < 24; ++y) {
           Row r(w, kPaper);
           const DWORD at = std::min(w - 1, ends[rng() % std::size(ends)]);
           if (y % 2)
             stroke(r, at, w);  // white, then ink to the end
           else
             stroke(r, 0, at + 1);  // ink, then white to the end
           rows.push_back(r);
         }
         return rows;
       }},
      {"flat patches of close greys beside columns of horizontal pairs",
       [&](DWORD w) {
         // Patches of one grey give 4x4 blocks, joined into 8x4 blocks where
         // neighbours lie a level or two apart; between them, columns whose
         // rows alternate between two far greys pair sideways, at every place
         // of a group of eight, right before and after a patch.
         std::vector<Row> rows(24, Row(w, kPaper));
         for (DWORD x = rng() % 8; x < w;) {
           const DWORD len = 1 + rng() % 20;
           const bool flat = rng() % 3 != 0;
           const DWORD grey = rng() % 256;
           for (DWORD y = 0; y < rows.size(); ++y)
             for (DWORD i = x; i < std::min(w, x + len); ++i) {
               const DWORD g = flat ? std::min<DWORD>(grey + rng() % 2 + (i / 4 % 2) * (rng() % 3), 255)
                                    : (y % 2 ? grey : grey ^ 0x80);
               rows[y][i] = g * 0x010101u;
             }
           x += len + rng() % 6;
         }
         return rows;
       }},
      {"pairs side by side in rows far from the rows above and below",
       [&](DWORD w) {
         // Rows 0 and 3 of each block dark, rows 1 and 2 light: no column
         // pairs up or down, neighbours in a row pair sideways and join into
         // runs of four (also across groups of eight columns), and pairs of
         // rows 1 and 2 over each other into pairs of both rows. Strokes
         // start at every column of a group of eight, some end where the ink
         // of a block ends.
         std::vector<Row> rows(24, Row(w, kPaper));
         auto grey = [&](DWORD base) {
           DWORD px = 0;
           for (int c = 0; c < 3; ++c) px |= (base + rng() % 12) << (8 * c);
           return px;
         };
         for (DWORD x = rng() % 8; x < w;) {
           const DWORD len = 2 + rng() % 24;
           for (DWORD y = 0; y < rows.size(); ++y)
             for (DWORD i = x; i < std::min(w, x + len); ++i) rows[y][i] = grey(y % 4 == 0 || y % 4 == 3 ? 0x10 : 0xB0);
           x += len + (rng() % 3 ? rng() % 6 : 30 + rng() % 40);
         }
         return rows;
       }},
      {"light ink at the edges of words of white, which the merge spreads into them",
       [&](DWORD w) {
         // Strokes that start at a word's first column or end at its last
         // one, the word beside them white, the same columns in every row of
         // a block: near-white greys that pair sideways with white in the
         // upper row of each pair, dark ones below them, so that no column
         // pairs up or down.
         std::vector<Row> rows;
         for (int b = 0; b < 6; ++b) {
           std::vector<std::pair<DWORD, DWORD>> spans;  // first column, length
           for (DWORD edge = 64 * (1 + rng() % 2); edge < w; edge += 64 * (2 + rng() % 2)) {
             const DWORD len = 1 + rng() % 12;
             if (rng() % 2)
               spans.emplace_back(edge, len);  // from the first column of a word
             else
               spans.emplace_back(edge - std::min(len, edge), std::min(len, edge));  // to the last one
           }
           for (int k = 0; k < 4; ++k) {
             Row r(w, kPaper);
             for (const auto& [from, len] : spans)
               for (DWORD x = from; x < std::min(w, from + len); ++x)
                 r[x] = (k % 2 ? rng() % 40 : 0xF0 + rng() % 13) * 0x010101u;
             rows.push_back(r);
           }
         }
         return rows;
       }},
      {"pixels white only once stored, and ink in one row of a block",
       [&](DWORD w) {
         std::vector<Row> rows;
         for (int y = 0; y < 24; ++y) {
           Row r(w, kPaper);
           for (DWORD x = 0; x < w; ++x)
             if (rng() % 9 == 0) r[x] = rng() % 2 ? 0xFFFFFE : 0xFEFFFF;
           if (y % 4 == (y / 4) % 4) stroke(r, rng() % 2 ? 0 : w - 1 - rng() % std::min<DWORD>(w, 9), 1 + rng() % 9);
           rows.push_back(r);
         }
         return rows;
       }},
  };
  auto bgr = [](const Row& px) {
    Bytes b(3 * px.size());
    for (size_t x = 0; x < px.size(); ++x)
      for (int c = 0; c < 3; ++c) b[3 * x + c] = BYTE(px[x] >> (8 * c));
    return b;
  };
  // One image on `got`; the rows of a block are encoded when it is whole (a
  // row now and then earlier, or left out) and the rest at the end.
  auto image = [&](CAdaptiveCompressor& got, const std::vector<Row>& rows, DWORD hint, BYTE fill) {
    const DWORD w = DWORD(rows[0].size());
    const SIZE src{LONG(w), LONG(rows.size())};
    reference::Adaptive want(src, src, hint, fill);
    got.VSetup(src, src, hint, fill);
    const DWORD bound = CAdaptiveCompressor::DWOutputBound(w);
    Bytes out(bound + kGuard, 0x5A);
    auto encode = [&](DWORD k, size_t y) {
      const Bytes expected = want.EncodeRow(k);
      const INT cb = got.IEncodeRow(k, out.data(), bound);
      ASSERT_EQ(Bytes(out.begin(), out.begin() + cb), expected) << "width " << w << " hint " << hint << " row " << y
                                                                << " index " << k;
      for (size_t g = bound; g < out.size(); ++g) ASSERT_EQ(out[g], 0x5A) << "wrote byte " << g;
    };
    for (size_t y = 0; y < rows.size(); ++y) {
      const Bytes b = bgr(rows[y]);
      want.AddRow(b.data());
      got.VAddRow(b.data());
      const DWORD held = DWORD(y % 4);
      if (held < 3 && rng() % 6 == 0) encode(DWORD(rng() % (held + 1)), y);
      if (held == 3 || y + 1 == rows.size())
        for (DWORD k = 0; k <= held; ++k)
          if (rng() % 10 != 0) encode(k, y);
      if (::testing::Test::HasFatalFailure()) return;
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (DWORD w : {1u, 2u, 7u, 8u, 9u, 16u, 17u, 63u, 64u, 65u, 130u, 517u, 1030u, 4960u}) {
      for (DWORD hint : {21u, 60u, 2u, 1u, 0u}) {
        const BYTE fill = rng() % 2 ? 0xFF : 0;
        CAdaptiveCompressor got;
        const std::vector<Row> rows = c.make(w);
        image(got, rows, hint, fill);
        if (HasFatalFailure()) return;
        // The next image on the same compressor starts with the last row.
        for (DWORD w2 : {w, w + 9, w > 9 ? w - 9 : w}) {
          std::vector<Row> next = c.make(w2);
          if (w2 == w) next[0] = rows.back();
          image(got, next, hint, fill);
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

}  // namespace
