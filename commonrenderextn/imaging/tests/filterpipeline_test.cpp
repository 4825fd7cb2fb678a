/*
 * Runs image rows through CFilterPipeline and checks what comes out: how many rows a push reports
 * ready, the encoded bytes, and the pixels those bytes decode to. A page helper pushes raw RGB
 * rows, pops encoded ones and feeds them to a separate decoding stage, so the results can be
 * compared with the converted input or with a block merge done by hand. Tests of refusals,
 * decoding mode, layouts and release drive a pipeline directly. The worker tests use the output
 * made without workers as their reference, since threads may change when rows appear but not their
 * content or order.
 */
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <random>
#include <vector>

#include "commonrenderextn/imaging/blockmerge.h"
#include "commonrenderextn/imaging/filterpipeline.h"
#include "commonrenderextn/imaging/tests/testpixels.h"
#include "platform/base/sync.h"

namespace {

using Bytes = std::vector<BYTE>;
using Row = std::vector<DWORD>;
using imagingtest::kWhite;

// A smooth row holds bytes within 2 of one random base (wrapping past 255), so neighbouring pixels
// are close enough to merge. A rough row is random, with at least a quarter of its bytes expected
// to be 255.
Bytes RgbRow(std::mt19937& rng, DWORD n, bool smooth) {
  Bytes row(3 * n);
  BYTE base = BYTE(rng());
  for (DWORD i = 0; i < 3 * n; ++i) row[i] = smooth ? BYTE(base + (rng() % 3)) : BYTE(rng() % 4 == 0 ? 255 : rng());
  return row;
}

// Builds the words the decoder should give: red in bits 8 to 15, green in 16 to 23, blue in 24 to
// 31, low byte zero. Bytes 0x11, 0x22, 0x33 become 0x33221100.
Row ToXrgb(const Bytes& rgb) {
  Row out(rgb.size() / 3);
  for (size_t k = 0; k < out.size(); ++k)
    out[k] = DWORD(rgb[3 * k]) << 8 | DWORD(rgb[3 * k + 1]) << 16 | DWORD(rgb[3 * k + 2]) << 24;
  return out;
}

// Encodes a page through the pipeline, taking rows out as the ready counts
// allow (or at once), and decodes every encoded row with a separate codec.
struct PageRun {
  // The ready count reported by each push, in push order.
  std::vector<DWORD> ready;
  std::vector<Bytes> encoded;
  std::vector<Row> decoded;
  // Rows still held after the last push, read before the final pops empty the pipeline.
  DWORD pendingAtEnd = 0;
};

PageRun RunPage(const std::vector<Bytes>& rows, DWORD n, DWORD threshold, bool popAtOnce = false,
                DWORD workers = 0, DWORD heavyBlockUs = 0) {
  PageRun run;
  CFilterPipeline pipe;
  const CPipelineParams params(0xFF, threshold, workers, heavyBlockUs);
  // EXPECT is used throughout this helper because gtest's ASSERT macros need a function returning
  // void; a failure here is recorded and the run goes on.
  EXPECT_TRUE(pipe.BInit(TRUE, g_fmtRGB, n, &params));
  CFilterStage decoder;
  const CCodecParams codec(nullptr, 0xFF, nullptr, TRUE);
  EXPECT_TRUE(decoder.BInit(FALSE, g_fmtXRGB, n, &codec));
  // Pops rows in order and decodes them with the page's single decoder. Both forms are copied into
  // the result, because the pipeline and the decoder are gone once the helper returns.
  auto take = [&](DWORD count) {
    for (DWORD i = 0; i < count; ++i) {
      DWORD cb = 0;
      const BYTE* p = pipe.PPopRow(&cb);
      EXPECT_NE(p, nullptr);
      run.encoded.emplace_back(p, p + cb);
      DWORD r, c;
      decoder.IPushRow(run.encoded.back().data(), 0, cb, &r, &c);
      DWORD cbRow = 0;
      const DWORD* w = reinterpret_cast<const DWORD*>(decoder.PPopRow(&cbRow));
      run.decoded.emplace_back(w, w + n);
    }
  };
  for (const Bytes& row : rows) {
    // 99 is a count no push here should report, so a push that left it unset would show up in the
    // recorded counts.
    DWORD ready = 99, code = 0;
    EXPECT_EQ(pipe.IPushRow(row.data(), 0, DWORD(row.size()), &ready, &code), 0);
    EXPECT_EQ(code, 7u);
    run.ready.push_back(ready);
    // Popping after each push, whatever the ready count says, keeps a block of four from ever
    // filling.
    take(popAtOnce ? 1 : ready);
  }
  // These rows were never reported as ready: an incomplete last block or, with workers, also
  // blocks still on their way. They can be popped all the same.
  run.pendingAtEnd = pipe.DWPendingRows();
  take(run.pendingAtEnd);
  EXPECT_EQ(pipe.DWPendingRows(), 0u);
  pipe.BRelease();
  return run;
}

TEST(FilterPipeline, TenRowsAreHandedOnInBlocksOfFour) {
  std::mt19937 rng(3);
  std::vector<Bytes> rows;
  for (int i = 0; i < 10; ++i) rows.push_back(RgbRow(rng, 9, false));
  const PageRun run = RunPage(rows, 9, 16);
  // The fourth and eighth pushes complete a block; rows nine and ten stay behind as the two
  // pending rows.
  EXPECT_EQ(run.ready, (std::vector<DWORD>{0, 0, 0, 4, 0, 0, 0, 4, 0, 0}));
  EXPECT_EQ(run.pendingAtEnd, 2u);
  EXPECT_EQ(run.encoded.size(), 10u);
}

TEST(FilterPipeline, ThresholdZeroIsLossless) {
  std::mt19937 rng(4);
  std::vector<Bytes> rows;
  // Eleven rows leave three in an unfinished block, so the lossless check covers the final pops as
  // well as whole blocks.
  for (int i = 0; i < 11; ++i) rows.push_back(RgbRow(rng, 37, i % 2 == 0));
  const PageRun run = RunPage(rows, 37, 0);
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(run.decoded[i], ToXrgb(rows[i])) << i;
}

TEST(FilterPipeline, RowsTakenOutAtOnceAreNeverMerged) {
  std::mt19937 rng(5);
  std::vector<Bytes> rows;
  for (int i = 0; i < 8; ++i) rows.push_back(RgbRow(rng, 16, true));
  // Smooth rows with threshold 21 are open to merging, so an exact match shows that it is the
  // early pops that prevent it.
  const PageRun run = RunPage(rows, 16, 21, true);
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(run.decoded[i], ToXrgb(rows[i])) << i;
}

// With a threshold the printer receives exactly the merged rows: the same
// rows run through a block-merge stage of their own.
TEST(FilterPipeline, LossyPagesDecodeToTheMergedRows) {
  std::mt19937 rng(6);
  const DWORD n = 40;
  std::vector<Bytes> rows;
  for (int i = 0; i < 14; ++i) rows.push_back(RgbRow(rng, n, true));
  const PageRun run = RunPage(rows, n, 20);

  // The merge stage works directly on these four buffers through the pointers, so the merged
  // pixels are read back from the same ring.
  std::vector<Row> ring(4, Row(n));
  DWORD* ptrs[4] = {ring[0].data(), ring[1].data(), ring[2].data(), ring[3].data()};
  CBlockMergeStage merge;
  const CMergeParams params(20, 2);
  ASSERT_TRUE(merge.BInit(g_fmtXRGB, n, ptrs, &params));
  std::vector<Row> expected;
  bool changed = false;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row converted = ToXrgb(rows[i]);
    // The next free slot follows the rows held, wrapping at four: head 2 with 3 rows held gives 5
    // & 3 = 1. The row must be in place before the stage is told of it, since that call may merge
    // the block.
    std::copy(converted.begin(), converted.end(), ptrs[(merge.DWHead() + merge.DWRowsHeld()) & 3]);
    const DWORD ready = merge.DWRowAdded();
    // A complete block is drained at once; after the last row, whatever is held is drained too.
    // Fourteen rows give three blocks of four, then two rows.
    const DWORD count = ready != 0 ? ready : (i + 1 == rows.size() ? merge.DWRowsHeld() : 0);
    for (DWORD k = 0; k < count; ++k) {
      // Copy the row before removing it: removal advances the head and frees the slot for a later
      // row.
      expected.push_back(ring[merge.DWHead()]);
      merge.VRowRemoved();
    }
  }
  ASSERT_EQ(expected.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(run.decoded[i], expected[i]) << i;
    // Without at least one altered row, the comparison would also pass for a pipeline that never
    // merged.
    changed = changed || expected[i] != ToXrgb(rows[i]);
  }
  EXPECT_TRUE(changed) << "the page should have had something to merge";
}

TEST(FilterPipeline, AllWhiteFirstRowIsASeedCopy) {
  const std::vector<Bytes> rows = {Bytes(3 * 6, 0xFF)};
  const PageRun run = RunPage(rows, 6, 16);
  EXPECT_EQ(run.encoded[0], (Bytes{0x18, 0x02, 0xFF, 0xFF, 0xFF}));
}

TEST(FilterPipeline, AFifthRowIsRefusedUntilTheBlockIsTakenOut) {
  CFilterPipeline pipe;
  const CPipelineParams params(0xFF, 16);
  ASSERT_TRUE(pipe.BInit(TRUE, g_fmtRGB, 2, &params));
  const Bytes row(6, 0x40);
  DWORD ready = 0, code = 0;
  for (int i = 0; i < 4; ++i) ASSERT_EQ(pipe.IPushRow(row.data(), 0, 6, &ready, &code), 0);
  EXPECT_EQ(ready, 4u);
  // A refused push returns a negative value, resets the ready count to 0 and leaves the four held
  // rows untouched.
  EXPECT_LT(pipe.IPushRow(row.data(), 0, 6, &ready, &code), 0);
  EXPECT_EQ(ready, 0u);
  EXPECT_EQ(pipe.DWPendingRows(), 4u);
  DWORD cb = 0;
  for (int i = 0; i < 4; ++i) EXPECT_NE(pipe.PPopRow(&cb), nullptr);
  // Popping an empty pipeline gives null and a length of 0, and the next push is accepted again.
  EXPECT_EQ(pipe.PPopRow(&cb), nullptr);
  EXPECT_EQ(cb, 0u);
  EXPECT_EQ(pipe.IPushRow(row.data(), 0, 6, &ready, &code), 0);
}

TEST(FilterPipeline, DecodingModeHandsBackWorkingLayoutWords) {
  CFilterPipeline pipe;
  const CPipelineParams params(0xFF, 16);
  ASSERT_TRUE(pipe.BInit(FALSE, g_fmtRGB, 3, &params));
  const Bytes stream = {0x81, 0x11, 0x22, 0x33};  // run of 3 new pixels
  DWORD ready = 0, code = 0;
  EXPECT_EQ(pipe.IPushRow(stream.data(), 0, 4, &ready, &code), 0);
  // When decoding, a row is ready as soon as it is pushed; there is no waiting for a block of
  // four.
  EXPECT_EQ(ready, 1u);
  EXPECT_EQ(pipe.DWPendingRows(), 1u);
  DWORD cb = 0;
  const DWORD* w = reinterpret_cast<const DWORD*>(pipe.PPopRow(&cb));
  EXPECT_EQ(cb, 12u);
  EXPECT_EQ(Row(w, w + 3), Row(3, 0x33221100u));
  EXPECT_EQ(pipe.DWPendingRows(), 0u);
}

TEST(FilterPipeline, LayoutsAreNegotiated) {
  const CPipelineParams params(0x00, 16);
  CFilterPipeline cmyk;
  ASSERT_TRUE(cmyk.BInit(TRUE, g_fmtCMYK, 4, &params));
  // CMYK is worked on as it is, while three-byte BGR is widened to the four-byte BGRX layout.
  EXPECT_TRUE(cmyk.PWorkingFormat()->BEquals(g_fmtCMYK));
  CFilterPipeline bgr;
  ASSERT_TRUE(bgr.BInit(TRUE, g_fmtBGR, 4, &params));
  EXPECT_TRUE(bgr.PWorkingFormat()->BEquals(g_fmtBGRX));

  // Each colour sits in a plane of its own here, a layout that initialisation turns down.
  const PIXELCOMPONENT planeMajor[3] = {{'R', 8, 1, 0, 0}, {'G', 8, 1, 0, 0}, {'B', 8, 1, 0, 0}};
  CFilterPipeline planar;
  EXPECT_FALSE(planar.BInit(TRUE, CPixelFormatDesc(planeMajor, 3, 0, 1), 4, &params));
  // After the failed initialisation the pipeline must refuse rows rather than accept them.
  DWORD ready = 0, code = 0;
  const Bytes row(12, 1);
  EXPECT_LT(planar.IPushRow(row.data(), 0, 12, &ready, &code), 0);
  // Parameters of another stage's type must be rejected even though the RGB layout itself is
  // accepted.
  const CCodecParams wrong;
  EXPECT_FALSE(planar.BInit(TRUE, g_fmtRGB, 4, &wrong));
}

// With workers, rows come out later but in order and as the caller's thread
// alone makes them, however many workers there are.
TEST(FilterPipeline, WorkersHandOutTheRowsOfTheRing) {
  std::mt19937 rng(8);
  const DWORD n = 300;
  std::vector<Bytes> rows;
  // 61 rows make fifteen blocks and one row over, mixing smooth and rough rows.
  for (int i = 0; i < 61; ++i) rows.push_back(RgbRow(rng, n, i % 3 != 0));
  for (DWORD threshold : {0u, 21u}) {
    const PageRun ring = RunPage(rows, n, threshold);
    for (DWORD workers : {1u, 2u, 5u}) {
      const PageRun run = RunPage(rows, n, threshold, false, workers);
      EXPECT_EQ(run.encoded, ring.encoded) << "threshold " << threshold << " workers " << workers;
      // Rows are reported in whole blocks, never before the ring reports them.
      DWORD reported = 0, ringReported = 0;
      for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(run.ready[i] % 4, 0u) << i;
        reported += run.ready[i];
        ringReported += ring.ready[i];
        // Running totals are compared, not single pushes, because workers may report a block
        // several pushes after the ring does.
        EXPECT_LE(reported, ringReported) << i;
      }
      EXPECT_GT(reported, 0u);
      EXPECT_EQ(reported + run.pendingAtEnd, rows.size());
    }
  }
}

// Blocks that never take long enough to be worth the workers stay on the
// ring: rows are ready as each block is complete.
TEST(FilterPipeline, LightBlocksStayOnTheRing) {
  std::mt19937 rng(10);
  std::vector<Bytes> rows;
  for (int i = 0; i < 22; ++i) rows.push_back(RgbRow(rng, 64, true));
  const PageRun ring = RunPage(rows, 64, 21);
  // The limit of ten million microseconds is ten seconds, far beyond what four rows of 64 pixels
  // take, so the three workers should change nothing.
  const PageRun run = RunPage(rows, 64, 21, false, 3, 10000000);
  EXPECT_EQ(run.ready, ring.ready);
  EXPECT_EQ(run.encoded, ring.encoded);
}

TEST(FilterPipeline, WithWorkersAPushIsRefusedUntilTheReportedRowsAreTakenOut) {
  CFilterPipeline pipe;
  const CPipelineParams params(0xFF, 16, 1);
  ASSERT_TRUE(pipe.BInit(TRUE, g_fmtRGB, 8, &params));
  ASSERT_EQ(pipe.DWWorkers(), 1u);
  const Bytes row(24, 0x40);
  DWORD ready = 0, code = 0, pushed = 0;
  // How many pushes pass before the worker's first block is reported depends on timing, so push
  // until it is; the cap of 100 keeps a fault from looping forever.
  while (ready == 0) {
    ASSERT_EQ(pipe.IPushRow(row.data(), 0, 24, &ready, &code), 0);
    ASSERT_LT(++pushed, 100u);
  }
  EXPECT_EQ(ready, 4u);
  EXPECT_LT(pipe.IPushRow(row.data(), 0, 24, &ready, &code), 0);
  // Pending rows include those not yet reported, so the count equals all accepted pushes.
  EXPECT_EQ(pipe.DWPendingRows(), pushed);
  DWORD cb = 0;
  for (int i = 0; i < 4; ++i) EXPECT_NE(pipe.PPopRow(&cb), nullptr);
  EXPECT_EQ(pipe.IPushRow(row.data(), 0, 24, &ready, &code), 0);
  // Four rows left and one came in: with 12 pushed before, 9 remain.
  EXPECT_EQ(pipe.DWPendingRows(), pushed - 3);
}

// A page given up half-way, with blocks still waiting for the workers, is
// released without waiting for them to finish; the pipeline then takes a
// new page.
TEST(FilterPipeline, APageGivenUpHalfWayIsReleased) {
  std::mt19937 rng(9);
  std::vector<Bytes> rows;
  for (int i = 0; i < 40; ++i) rows.push_back(RgbRow(rng, 2000, true));
  CFilterPipeline pipe;
  const CPipelineParams params(0xFF, 21, 4);
  // The same pipeline is reused, so each round also checks that the release before it left nothing
  // behind.
  for (int page = 0; page < 3; ++page) {
    ASSERT_TRUE(pipe.BInit(TRUE, g_fmtRGB, 2000, &params));
    DWORD ready = 0, code = 0;
    for (const Bytes& row : rows)
      if (pipe.IPushRow(row.data(), 0, DWORD(row.size()), &ready, &code) != 0) break;
    // No row is popped, so pushes stop once a reported block blocks them. More than four pending
    // rows means other blocks were still in hand at the release.
    EXPECT_GT(pipe.DWPendingRows(), 4u);
    EXPECT_TRUE(pipe.BRelease());
    EXPECT_EQ(pipe.DWPendingRows(), 0u);
    EXPECT_EQ(pipe.DWWorkers(), 0u);
  }
  const PageRun ring = RunPage(rows, 2000, 21);
  EXPECT_EQ(RunPage(rows, 2000, 21, false, 4).encoded, ring.encoded);
}


// The job's automatic workers follow the processors the process may run on:
// pinned to one, two or three of them it takes none, none and two.
TEST(FilterPipeline, AutomaticWorkersFollowTheProcessorsItMayRunOn) {
  // The original mask is kept so that it can be restored after each case.
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  std::vector<int> allowed;
  for (int i = 0; i < CPU_SETSIZE && allowed.size() < 3; ++i)
    if (CPU_ISSET(i, &all)) allowed.push_back(i);
  if (allowed.size() < 3) GTEST_SKIP() << "fewer than three processors to pin to";
  const struct {
    size_t pinned;
    DWORD workers;
  } cases[] = {{1, 0}, {2, 0}, {3, 2}};
  for (const auto& c : cases) {
    cpu_set_t some;
    CPU_ZERO(&some);
    for (size_t i = 0; i < c.pinned; ++i) CPU_SET(allowed[i], &some);
    ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    DWORD_PTR process = 0, system = 0;
    // The results are only stored while the thread is pinned. A failing ASSERT here would leave
    // the test at once, with the narrowed mask still in force for the tests after it.
    const BOOL known = GetProcessAffinityMask(GetCurrentProcess(), &process, &system);
    CFilterPipeline pipe;
    const CPipelineParams params(0xFF, 21, CPipelineParams::kAutoWorkers, CPipelineParams::kHeavyBlockUs);
    const BOOL ok = pipe.BInit(TRUE, g_fmtRGB, 64, &params);
    const DWORD workers = pipe.DWWorkers();
    pipe.BRelease();
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    ASSERT_TRUE(known);
    EXPECT_EQ(size_t(__builtin_popcountll(process)), c.pinned);
    // The process mask may not name a processor that the system mask lacks.
    EXPECT_EQ(process & ~system, 0u);
    ASSERT_TRUE(ok);
    EXPECT_EQ(workers, c.workers) << c.pinned << " processors";
  }
}

}  // namespace
