// The row compressors against their previous implementation: identical
// output over rows of every kind and length, and nothing written past the
// n + 1 bytes a compressor may use.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "commonrenderextn/render/rowcompress.h"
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

}  // namespace
