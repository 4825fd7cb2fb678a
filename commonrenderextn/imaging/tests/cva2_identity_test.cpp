// The CVA2 encoder, the block merge and the filter pipeline against their
// previous implementation: identical pixels and bytes over rows of every kind,
// every layout and a range of thresholds.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <iterator>
#include <random>
#include <utility>
#include <vector>

#include "commonrenderextn/imaging/blockmerge.h"
#include "commonrenderextn/imaging/cva2codec.h"
#include "commonrenderextn/imaging/filterpipeline.h"
#include "commonrenderextn/render/tests/reference_encoders.h"

namespace {

using Bytes = std::vector<BYTE>;
using Row = std::vector<DWORD>;

struct LayoutCase {
  const CPixelFormatDesc* fmt;
  DWORD white, mask;
  DWORD (*encode)(const DWORD*, const DWORD*, DWORD, DWORD&, BYTE*);
};

const LayoutCase kLayouts[] = {
    {&g_fmtBGRX, 0x00FFFFFF, 0x00FFFFFF, &reference::EncodeCva2<reference::LayoutBGRX>},
    {&g_fmtXRGB, 0xFFFFFF00, 0xFFFFFF00, &reference::EncodeCva2<reference::LayoutXRGB>},
    {&g_fmtCMYK, 0, 0xFFFFFFFF, &reference::EncodeCva2<reference::LayoutCMYK>},
    {&g_fmtKCMY, 0, 0xFFFFFFFF, &reference::EncodeCva2<reference::LayoutKCMY>},
};

// Widths around the 64-pixel words of the encoder's masks are among them.
const DWORD kWidths[] = {1,  2,  3,  4,   5,   6,   7,   8,   9,   10,  11,  12,   13,  16,
                         17, 31, 63, 64,  65,  66,  127, 128, 129, 130, 255, 256, 257, 263,
                         300, 320, 1030, 4960};

TEST(Cva2Identity, EncoderMatchesThePreviousOneOnEveryLayoutAndRowKind) {
  std::mt19937 rng(1321);
  // and around the windows of eight words in which the encoder works its
  // masks out (a row's second and third window)
  std::vector<DWORD> widths(std::begin(kWidths), std::end(kWidths));
  widths.insert(widths.end(), {511, 512, 513, 1023, 1024, 1025, 1087});
  for (const LayoutCase& lc : kLayouts) {
    for (DWORD n : widths) {
      Row seed(n, lc.white);
      DWORD cacheWant = lc.white, cacheGot = lc.white;
      Bytes prevBytes;
      Bytes want(CFilterStage().DWOutputBound(4 * n)), got(want.size());
      for (int y = 0; y < (n > 1000 ? 20 : 60); ++y) {
        const Row row = reference::MakePixels(rng, int(rng() % reference::kKinds), n, prevBytes, lc.white, lc.mask);
        const DWORD cbWant = lc.encode(row.data(), seed.data(), n, cacheWant, want.data());
        const DWORD cbGot = EncodeCva2Row(*lc.fmt, row.data(), seed.data(), n, &cacheGot, got.data());
        ASSERT_EQ(Bytes(got.begin(), got.begin() + cbGot), Bytes(want.begin(), want.begin() + cbWant))
            << "layout " << (&lc - kLayouts) << " width " << n << " row " << y;
        ASSERT_EQ(cacheGot, cacheWant);
        seed = row;
      }
    }
  }
}

// A row of short commands against its seed row, as a merged photograph
// gives them: stretches of one to nine pixels, each a seed copy, a run of a
// new colour, of the cache (the pixel before), of the seed's right
// neighbour or of the left neighbour, or literal pixels, whatever the
// 64-pixel words' edges. Some words are of other shapes, which the encoder
// writes command by command in between: more than sixteen commands (runs of
// two between single pixels), a literal of eight pixels or more, a run or a
// seed copy longer than one extension byte holds, paper alone.
Row ShortCommandsRow(std::mt19937& rng, const Row& seed, DWORD white, DWORD mask) {
  const DWORD n = DWORD(seed.size());
  Row r(n);
  auto colour = [&]() { return DWORD(rng()) & mask; };
  DWORD x = 0;
  while (x < n) {
    const DWORD shape = rng() % 64;
    DWORD len;
    if (shape == 0) {  // more than sixteen commands a word
      for (DWORD end = std::min(n, x + 40 + DWORD(rng() % 60)); x < end; ++x)
        r[x] = x % 3 == 2 ? colour() : x % 3 == 1 && x > 0 ? r[x - 1] : colour();
      continue;
    }
    if (shape == 1) {
      len = 8 + rng() % 12;  // a long literal
      for (DWORD k = 0; k < len && x < n; ++k, ++x) r[x] = colour();
      continue;
    }
    if (shape == 2) {
      len = 250 + rng() % 30;  // seed copies or a run past one extension byte
      const bool copy = rng() % 2 != 0;
      const DWORD c = colour();
      for (DWORD k = 0; k < len && x < n; ++k, ++x) r[x] = copy ? seed[x] : c;
      continue;
    }
    if (shape == 3) {
      len = 1 + rng() % 40;  // paper
      for (DWORD k = 0; k < len && x < n; ++k, ++x) r[x] = white;
      continue;
    }
    const DWORD kind = rng() % 6;
    len = kind == 5 ? 1 + rng() % 3 : 2 + rng() % 8;
    DWORD c = colour();
    if (kind == 1 && x > 0) c = r[x - 1];                 // the cache, or the left neighbour
    if (kind == 2 && x + 1 < n) c = seed[x + 1];          // the seed's right neighbour
    if (kind == 3 && x > 0 && x < n) c = r[x - 1] ^ 0x0101;  // close to the one before
    for (DWORD k = 0; k < len && x < n; ++k, ++x) r[x] = kind == 4 ? seed[x] : kind == 5 ? colour() : c;
  }
  return r;
}

// Rows of many short commands a word (with the byte compress, written a
// word at a time) on every layout, each row encoded against the one before.
TEST(Cva2Identity, RowsOfManyShortCommandsMatchThePreviousEncoder) {
  std::mt19937 rng(1324);
  for (const LayoutCase& lc : kLayouts) {
    for (DWORD n : {130u, 200u, 257u, 1030u, 4960u}) {
      Row seed(n, lc.white);
      DWORD cacheWant = lc.white, cacheGot = lc.white;
      Bytes want(CFilterStage().DWOutputBound(4 * n)), got(want.size());
      for (int y = 0; y < 40; ++y) {
        Row row = ShortCommandsRow(rng, seed, lc.white, lc.mask);
        // Runs that start at a word's first pixel, of the colour of the
        // pixel before it, which equals its seed pixel.
        if (y % 3 == 0)
          for (DWORD e = 64; e + 2 < n; e += 64 * 3) {
            seed[e - 1] = row[e - 1] = row[e] = row[e + 1] = 0x3C5A7800 & lc.mask;
            seed[e] = seed[e + 1] = lc.white;
          }
        // The row's first command after a seed copy of about one extension
        // byte's reach (255 to 260 pixels), in a word of many commands.
        if (y % 4 == 1 && n > 400) {
          const DWORD copy = 255 + DWORD(y / 4) % 6;
          std::copy(seed.begin(), seed.begin() + copy, row.begin());
          row[copy] = ~seed[copy] & lc.mask;
        }
        const DWORD cbWant = lc.encode(row.data(), seed.data(), n, cacheWant, want.data());
        const DWORD cbGot = EncodeCva2Row(*lc.fmt, row.data(), seed.data(), n, &cacheGot, got.data());
        ASSERT_EQ(Bytes(got.begin(), got.begin() + cbGot), Bytes(want.begin(), want.begin() + cbWant))
            << "layout " << (&lc - kLayouts) << " width " << n << " row " << y;
        ASSERT_EQ(cacheGot, cacheWant);
        seed = std::move(row);
      }
    }
  }
}

// The previous merge and the stage, each over a ring of four rows of its own.
struct MergeRings {
  MergeRings(int layout, DWORD n, DWORD T, DWORD maskMode)
      : want(4, Row(n)),
        got(4, Row(n)),
        wantRing{want[0].data(), want[1].data(), want[2].data(), want[3].data()},
        gotRing{got[0].data(), got[1].data(), got[2].data(), got[3].data()},
        ref(layout, n, wantRing, T, maskMode) {
    const CMergeParams params(T, maskMode);
    ok = stage.BInit(*kLayouts[layout].fmt, n, gotRing, &params);
  }
  // Adds the row to both; their ready counts.
  std::pair<DWORD, DWORD> Add(const Row& row) {
    want[(ref.Head() + ref.Held()) & 3] = row;
    got[(stage.DWHead() + stage.DWRowsHeld()) & 3] = row;
    const DWORD readyWant = ref.RowAdded();
    return {readyWant, stage.DWRowAdded()};
  }
  void Remove() { ref.RowRemoved(), stage.VRowRemoved(); }

  std::vector<Row> want, got;
  DWORD* wantRing[4];
  DWORD* gotRing[4];
  reference::Merge ref;
  CBlockMergeStage stage;
  bool ok = false;
};

// With whole blocks the stage merges a block's first two rows only with
// the other two, or when a row is about to be taken out early (VMergeHeld):
// rows are compared where they are handed on.
TEST(Cva2Identity, BlockMergeMatchesThePreviousOne) {
  std::mt19937 rng(1322);
  const DWORD thresholds[] = {0, 1, 2, 3, 5, 16, 21, 40, 100, 255, 600};
  for (bool whole : {false, true}) {
    for (int layout = 0; layout < 4; ++layout) {
      const LayoutCase& lc = kLayouts[layout];
      for (DWORD maskMode : {1u, 2u}) {
        for (DWORD n : kWidths) {
          if (n == 4960 && maskMode == 1) continue;
          for (DWORD T : thresholds) {
            MergeRings m(layout, n, T, maskMode);
            ASSERT_TRUE(m.ok);
            m.stage.VSetWholeBlocks(whole);
            Bytes prevBytes;
            for (int y = 0; y < 42; ++y) {
              const auto [readyWant, readyGot] =
                  m.Add(reference::MakePixels(rng, int(rng() % reference::kKinds), n, prevBytes, lc.white, lc.mask));
              ASSERT_EQ(readyGot, readyWant);
              // Blocks are taken out whole, and now and then a row early.
              const DWORD take = readyWant == 4 ? 4 : rng() % 16 == 0 ? 1 : 0;
              if (take == 1) m.stage.VMergeHeld();
              if (!whole || take > 0) {
                ASSERT_EQ(m.got, m.want) << "whole " << whole << " layout " << layout << " mask mode " << maskMode
                                         << " width " << n << " T " << T << " row " << y;
              }
              for (DWORD k = 0; k < take; ++k) m.Remove();
            }
          }
        }
      }
    }
  }
}

// Blocks whose pixels are white or of one other colour (which the stage
// passes by with whole blocks), beside blocks of the same with one pixel of
// a close colour or the colour with bits outside the merge mask (which it
// must merge), through every phase, on rows of text strokes.
TEST(Cva2Identity, BlockMergeOfBlocksOfOneColourMatchesThePreviousOne) {
  std::mt19937 rng(1360);
  enum Kind { kOneColour, kOneOtherPixel, kUnmaskedColour, kWhite, kKinds };
  for (int layout = 0; layout < 4; ++layout) {
    const LayoutCase& lc = kLayouts[layout];
    for (DWORD maskMode : {1u, 2u}) {
      const DWORD mergeMask = maskMode == 2 ? lc.mask : layout == 0 ? 0x00FFFFFE : layout == 1 ? 0xFEFFFF00
                                                      : layout == 2 ? 0xFFFEFFFF : 0xFEFFFFFF;
      for (DWORD n : {5u, 13u, 40u, 130u}) {
        for (DWORD T : {2u, 21u}) {
          MergeRings m(layout, n, T, maskMode);
          ASSERT_TRUE(m.ok);
          m.stage.VSetWholeBlocks(true);
          for (DWORD block = 0; block < 24; ++block) {
            const Kind kind = Kind(rng() % kKinds);
            DWORD ink = (0x30303030 + rng() % 64 * 0x01020304) & mergeMask;
            if (kind == kUnmaskedColour) ink |= ~mergeMask & lc.mask;
            std::vector<Row> rows(4, Row(n, lc.white));
            for (DWORD k = 0; k < 4 && kind != kWhite; ++k)
              for (DWORD x = 0; x < n; ++x)
                if (rng() % 3 != 0) rows[k][x] = ink;
            if (kind == kOneOtherPixel) rows[rng() % 4][rng() % n] = (ink ^ 0x01010101) & mergeMask;
            for (const Row& row : rows) {
              const auto [readyWant, readyGot] = m.Add(row);
              ASSERT_EQ(readyGot, readyWant);
            }
            ASSERT_EQ(m.got, m.want) << "layout " << layout << " mask mode " << maskMode << " width " << n << " T "
                                     << T << " block " << block << " kind " << kind;
            for (DWORD k = 0; k < 4; ++k) m.Remove();
          }
        }
      }
    }
  }
}

// Blocks merged near their ink alone (the stretches of columns with ink
// handed over) against whole blocks merged by the previous stage: strokes of
// two far families of close colours (rows 0 and 3 of a block from one,
// rows 1 and 2 from the other, or mixed) so that columns pair up and down
// and sideways, runs of four form across groups of eight columns and pairs
// of rows 1 and 2 join, between white gaps of every length. The stretches
// are the ink's own edges, sometimes split where two of them meet inside a
// group of eight or widened over white. A stroke lies in all four rows of
// its block, or (partial) in one, two or three of them, white in the others.
TEST(Cva2Identity, BlockMergeNearTheInkMatchesThePreviousOne) {
  std::mt19937 rng(1340);
  // The rows of a partial stroke, a bit each from row 0.
  const unsigned kPartialRows[] = {0x1, 0x2, 0x4, 0x8, 0x3, 0x5, 0x6, 0x9, 0xA, 0xC, 0x7, 0xB, 0xD, 0xE};
  // Strokes in every row, in some rows, or running down the block: each
  // column's pixel in all four rows, mostly that of the column before, else
  // one step away from it in a channel (a shape of unlike pixels) or far.
  enum Strokes { kWhole, kPartial, kDown };
  for (Strokes strokes : {kWhole, kPartial, kDown}) {
    const bool partial = strokes == kPartial;
    for (int layout = 0; layout < 4; ++layout) {
      const LayoutCase& lc = kLayouts[layout];
      for (DWORD n : {17u, 40u, 64u, 130u, 300u, 1030u}) {
        for (DWORD T : {2u, 5u, 21u, 40u}) {
          std::vector<Row> want(4, Row(n)), got(4, Row(n));
          DWORD* wantRing[4] = {want[0].data(), want[1].data(), want[2].data(), want[3].data()};
          DWORD* gotRows[4] = {got[0].data(), got[1].data(), got[2].data(), got[3].data()};
          reference::Merge ref(layout, n, wantRing, T, 2);
          CBlockMergeStage stage;
          const CMergeParams params(T, 2);
          ASSERT_TRUE(stage.BInit(*lc.fmt, n, gotRows, &params));
          auto colour = [&](DWORD base) {
            DWORD w = 0;
            for (int c = 0; c < 4; ++c) w |= std::min<DWORD>(base + rng() % (T / 2 + 3), 255) << (8 * c);
            return w & lc.mask;
          };
          for (DWORD block = 0; block < 24; ++block) {
            const DWORD far[2] = {DWORD(rng() % 64), DWORD(128 + rng() % 64)};
            const bool mixed = rng() % 3 == 0;
            std::vector<Row> rows(4, Row(n, lc.white));
            DWORD down = colour(far[0]);
            for (DWORD x = rng() % 9; x < n;) {
              const DWORD len = 1 + rng() % 20;
              if (strokes == kDown) {
                if (rng() % 2 == 0) {
                  // Pairs side by side in rows of unlike inks, then the stroke down.
                  const DWORD lead = 2 + rng() % 6;
                  for (DWORD i = x; i < std::min(n, x + lead); ++i)
                    for (DWORD k = 0; k < 4; ++k) rows[k][i] = colour(far[k == 1 || k == 2]);
                  x += lead;
                }
                for (DWORD i = x; i < std::min(n, x + len); ++i) {
                  const DWORD pick = rng() % 8;
                  if (pick == 0) down = colour(far[rng() % 2]);
                  if (pick == 1) down = (down ^ 1u << (8 * (rng() % 4))) & lc.mask;
                  for (DWORD k = 0; k < 4; ++k) rows[k][i] = down;
                }
                x += len + (rng() % 2 ? rng() % 8 : 8 + rng() % 48);
                continue;
              }
              const unsigned inRows = partial ? kPartialRows[rng() % std::size(kPartialRows)] : 0xF;
              for (DWORD k = 0; k < 4; ++k)
                for (DWORD i = x; i < std::min(n, x + len) && (inRows >> k & 1) != 0; ++i)
                  rows[k][i] = colour(far[mixed ? rng() % 2 : (k == 1 || k == 2)]);
              x += len + (rng() % 2 ? rng() % 8 : 8 + rng() % 48);
            }
            // The ink's stretches, split or widened now and then.
            std::vector<DWORD> from, to;
            for (DWORD x = 0; x < n;) {
              auto ink = [&](DWORD c) { return rows[0][c] != lc.white || rows[1][c] != lc.white ||
                                               rows[2][c] != lc.white || rows[3][c] != lc.white; };
              if (!ink(x)) {
                ++x;
                continue;
              }
              DWORD e = x;
              while (e < n && ink(e)) ++e;
              const DWORD a = rng() % 4 == 0 ? x - std::min<DWORD>(x, rng() % 6) : x;
              const DWORD b = rng() % 4 == 0 ? std::min<DWORD>(n, e + DWORD(rng() % 6)) : e;
              if (!from.empty() && a <= to.back()) {
                to.back() = b;
              } else if (b - a > 2 && rng() % 3 == 0) {
                const DWORD split = a + 1 + rng() % (b - a - 1);
                from.push_back(a), to.push_back(split), from.push_back(split), to.push_back(b);
              } else {
                from.push_back(a), to.push_back(b);
              }
              x = e;
            }
            for (DWORD k = 0; k < 4; ++k) {
              want[(ref.Head() + ref.Held()) & 3] = rows[k];
              got[k] = rows[k];
              ref.RowAdded();
            }
            CBlockMergeStage::COLUMNSPANS spans;
            spans.pFrom = from.data();
            spans.pTo = to.data();
            spans.c = DWORD(from.size());
            stage.VMergeRows(gotRows, 4, block, &spans);
            for (DWORD k = 0; k < 4; ++k) {
              ASSERT_EQ(got[k], want[(ref.Head() + k) & 3])
                  << "strokes " << strokes << " layout " << layout << " width " << n << " T " << T << " block "
                  << block << " row " << k;
            }
            for (DWORD k = 0; k < 4; ++k) ref.RowRemoved();
          }
        }
      }
    }
  }
}

// Row pairs white from the block's offset on, after blocks whose pairs left
// marks all over the row: white in every column, or with ink left of the
// offset only (which no pass reaches) or in the offset's column alone (a
// vertical pair of close inks), above, below or beside a pair with ink,
// through every phase.
TEST(Cva2Identity, BlockMergeOfRowPairsWhiteFromTheOffsetMatchesThePreviousOne) {
  std::mt19937 rng(1350);
  enum Pair { kWhitePair, kInkBeforeOffset, kInkAtOffset, kInkEverywhere };
  for (int layout = 0; layout < 4; ++layout) {
    const LayoutCase& lc = kLayouts[layout];
    for (DWORD n : {5u, 8u, 13u, 40u, 130u}) {
      for (DWORD T : {1u, 2u, 21u}) {
        std::vector<Row> want(4, Row(n)), got(4, Row(n));
        DWORD* wantRing[4] = {want[0].data(), want[1].data(), want[2].data(), want[3].data()};
        DWORD* gotRing[4] = {got[0].data(), got[1].data(), got[2].data(), got[3].data()};
        reference::Merge ref(layout, n, wantRing, T, 1);
        CBlockMergeStage stage;
        const CMergeParams params(T, 1);
        ASSERT_TRUE(stage.BInit(*lc.fmt, n, gotRing, &params));
        auto ink = [&] { return DWORD(0x40404040 + rng() % 8 * 0x01010101) & lc.mask; };
        for (DWORD block = 0; block < 24; ++block) {
          const DWORD o = std::min(CBlockMergeStage::kPhaseOffsets[stage.DWPhase()], n);
          for (int half = 0; half < 2; ++half) {
            const Pair kind = Pair(rng() % 4);
            for (int r = 0; r < 2; ++r) {
              Row row(n, lc.white);
              for (DWORD x = 0; x < n; ++x) {
                const bool inked =
                    kind == kInkEverywhere || (kind == kInkBeforeOffset && x < o) || (kind == kInkAtOffset && x == o);
                if (inked) row[x] = ink();
              }
              want[(ref.Head() + ref.Held()) & 3] = row;
              got[(stage.DWHead() + stage.DWRowsHeld()) & 3] = row;
              ASSERT_EQ(stage.DWRowAdded(), ref.RowAdded());
            }
          }
          ASSERT_EQ(got, want) << "layout " << layout << " width " << n << " T " << T << " block " << block;
          for (DWORD k = 0; k < 4; ++k) ref.RowRemoved(), stage.VRowRemoved();
        }
      }
    }
  }
}

// Rows as a page gives them to the merge: a colour field shared by
// neighbouring rows with small differences per pixel, so that most columns
// pair up and distances fall just below and above each threshold, broken by
// white stretches of every length and alignment, in one row or in both.
Row CorrelatedRow(std::mt19937& rng, const Row& field, DWORD white, DWORD mask) {
  const DWORD n = DWORD(field.size());
  Row row(n);
  const int spread = 1 + int(rng() % 24);
  for (DWORD x = 0; x < n; ++x) {
    DWORD w = 0;
    for (int c = 0; c < 4; ++c) {
      const int v = int((field[x] >> (8 * c)) & 0xFF) + int(rng() % DWORD(2 * spread + 1)) - spread;
      w |= DWORD(std::clamp(v, 0, 255)) << (8 * c);
    }
    row[x] = w & mask;
  }
  for (int stretches = int(rng() % 6); stretches > 0 && n > 0; --stretches) {
    const DWORD at = rng() % n, len = std::min<DWORD>(n - at, 1 + rng() % 19);
    std::fill(row.begin() + at, row.begin() + at + len, white);
  }
  return row;
}

TEST(Cva2Identity, BlockMergeMatchesThePreviousOneOnCorrelatedRows) {
  std::mt19937 rng(1324);
  for (int layout = 0; layout < 4; ++layout) {
    const LayoutCase& lc = kLayouts[layout];
    for (DWORD n : kWidths) {
      for (DWORD T : {2u, 5u, 9u, 16u, 21u, 40u}) {
        std::vector<Row> want(4, Row(n)), got(4, Row(n));
        DWORD* wantRing[4] = {want[0].data(), want[1].data(), want[2].data(), want[3].data()};
        DWORD* gotRing[4] = {got[0].data(), got[1].data(), got[2].data(), got[3].data()};
        reference::Merge ref(layout, n, wantRing, T, 2);
        CBlockMergeStage stage;
        const CMergeParams params(T, 2);
        ASSERT_TRUE(stage.BInit(*lc.fmt, n, gotRing, &params));
        // A slowly changing field, and now and then flat ink or a new field.
        Row field(n);
        for (int y = 0; y < 48; ++y) {
          if (y % 8 == 0) {
            DWORD c = DWORD(rng());
            const bool flat = rng() % 3 == 0;
            for (DWORD x = 0; x < n; ++x) {
              if (!flat && rng() % 4 == 0) c ^= 1u << (rng() % 32);
              field[x] = c;
            }
          }
          const Row row = CorrelatedRow(rng, field, lc.white, lc.mask);
          want[(ref.Head() + ref.Held()) & 3] = row;
          got[(stage.DWHead() + stage.DWRowsHeld()) & 3] = row;
          const DWORD readyWant = ref.RowAdded(), readyGot = stage.DWRowAdded();
          ASSERT_EQ(readyGot, readyWant);
          ASSERT_EQ(got, want) << "layout " << layout << " width " << n << " T " << T << " row " << y;
          if (readyWant == 4)
            for (DWORD k = 0; k < 4; ++k) ref.RowRemoved(), stage.VRowRemoved();
        }
      }
    }
  }
}

// The pipeline as it was: convert into a ring of four rows, merge, encode each
// row against the seed as it is taken out.
class ReferencePipeline {
 public:
  ReferencePipeline(int inLayout, DWORD n, BYTE fill, DWORD T)
      : in_(inLayout), n_(n), ring_(4, Row(n)), seed_(n) {
    static const int kWork[6] = {0, 1, 0, 1, 2, 3};  // BGR, RGB, BGRX, XRGB, CMYK, KCMY
    lc_ = &kLayouts[kWork[inLayout]];
    for (int i = 0; i < 4; ++i) ptrs_[i] = ring_[i].data();
    merge_ = std::make_unique<reference::Merge>(kWork[inLayout], n, ptrs_, T, 2);
    std::fill(seed_.begin(), seed_.end(), DWORD(fill) * 0x01010101u & lc_->mask);
    cache_ = lc_->white;
  }
  DWORD Push(const Bytes& in) {
    Row& row = ring_[(read_ + pending_) % 4];
    const DWORD cbPixel = in_ < 2 ? 3 : 4;
    const DWORD have = std::min<DWORD>(DWORD(in.size()) / cbPixel, n_);
    for (DWORD k = 0; k < n_; ++k) {
      if (k >= have) {
        row[k] = lc_->white;
        continue;
      }
      const BYTE* p = in.data() + cbPixel * k;
      DWORD w = in_ == 0   ? DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16
                : in_ == 1 ? DWORD(p[0]) << 8 | DWORD(p[1]) << 16 | DWORD(p[2]) << 24
                           : DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
      row[k] = w & lc_->mask;
    }
    ++pending_;
    return merge_->RowAdded();
  }
  Bytes Pop() {
    Row work(ring_[read_]);
    for (DWORD& w : work) w &= lc_->mask;
    Bytes out(CFilterStage().DWOutputBound(4 * n_));
    const DWORD cb = lc_->encode(work.data(), seed_.data(), n_, cache_, out.data());
    if (cb != 0) seed_ = work;
    out.resize(cb);
    read_ = (read_ + 1) % 4;
    --pending_;
    merge_->RowRemoved();
    return out;
  }
  DWORD Pending() const { return pending_; }

 private:
  int in_;
  DWORD n_;
  const LayoutCase* lc_;
  std::vector<Row> ring_;
  DWORD* ptrs_[4];
  Row seed_;
  DWORD cache_;
  DWORD read_ = 0, pending_ = 0;
  std::unique_ptr<reference::Merge> merge_;
};

// Without workers, rows are also taken out early now and then, which makes
// later blocks start at other rows. With workers, every way of taking rows
// out gives what the ring gives: rows as they are reported, or early ones
// (which hand the page to the ring).
TEST(Cva2Identity, PipelineMatchesThePreviousOne) {
  struct Case {
    DWORD workers;
    int earlyOneIn;  // 0: never
  };
  for (const Case c : {Case{0, 12}, Case{3, 0}, Case{1, 40}}) {
    std::mt19937 rng(1323 + c.workers);
    const CPixelFormatDesc* inputs[6] = {&g_fmtBGR, &g_fmtRGB, &g_fmtBGRX, &g_fmtXRGB, &g_fmtCMYK, &g_fmtKCMY};
    for (int in = 0; in < 6; ++in) {
      for (DWORD n : kWidths) {
        for (DWORD T : {0u, 1u, 2u, 21u, 60u, 255u}) {
          const BYTE fill = in < 4 ? 0xFF : 0;
          ReferencePipeline ref(in, n, fill, T);
          CFilterPipeline pipe;
          const CPipelineParams params(fill, T, c.workers);
          ASSERT_TRUE(pipe.BInit(TRUE, *inputs[in], n, &params));
          ASSERT_EQ(pipe.DWWorkers(), c.workers);
          const DWORD cbPixel = in < 2 ? 3 : 4;
          Bytes prevBytes;
          // Rows the reference had ready, taken out of it at once as its
          // contract asks, that the pipeline has not handed out yet.
          std::deque<Bytes> expected;
          auto popBoth = [&](const char* when, int y) {
            DWORD cb = 0;
            const BYTE* p = pipe.PPopRow(&cb);
            Bytes want;
            if (expected.empty()) {
              want = ref.Pop();
            } else {
              want = std::move(expected.front());
              expected.pop_front();
            }
            ASSERT_EQ(Bytes(p, p + cb), want) << when << " input " << in << " width " << n << " T " << T
                                              << " workers " << c.workers << " row " << y;
          };
          const int rows = n > 1000 ? 16 : 30;
          for (int y = 0; y < rows; ++y) {
            // White / colour words of the input layout, serialised.
            const DWORD white = in == 1 || in == 3 ? 0xFFFFFF00 : in < 4 ? 0x00FFFFFF : 0;
            Row px = reference::MakePixels(rng, int(rng() % reference::kKinds), n, prevBytes, white, 0xFFFFFFFF);
            Bytes bytes;
            for (DWORD w : px) {
              if (in == 1) w >>= 8;
              for (DWORD b = 0; b < cbPixel; ++b) bytes.push_back(BYTE(w >> (8 * b)));
            }
            if (rng() % 10 == 0) bytes.resize(rng() % (bytes.size() + 1));  // a short row
            DWORD ready = 0, code = 0;
            ASSERT_EQ(pipe.IPushRow(bytes.data(), 0, DWORD(bytes.size()), &ready, &code), 0);
            const DWORD refReady = ref.Push(bytes);
            if (c.workers == 0) {
              ASSERT_EQ(ready, refReady);
            }
            for (DWORD k = 0; k < refReady; ++k) expected.push_back(ref.Pop());
            ASSERT_LE(ready, expected.size());
            for (DWORD k = 0; k < ready; ++k) popBoth("block", y);
            if (c.earlyOneIn != 0 && ready == 0 && pipe.DWPendingRows() > 0 && rng() % c.earlyOneIn == 0)
              popBoth("early", y);
          }
          ASSERT_EQ(pipe.DWPendingRows(), expected.size() + ref.Pending());
          while (pipe.DWPendingRows() > 0) popBoth("end", rows);
          ASSERT_EQ(ref.Pending(), 0u);
          ASSERT_EQ(pipe.DWPendingRows(), 0u);
        }
      }
    }
  }
}

}  // namespace
