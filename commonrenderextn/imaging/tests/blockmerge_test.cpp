#include <gtest/gtest.h>

#include <vector>

#include "commonrenderextn/imaging/blockmerge.h"
#include "commonrenderextn/imaging/tests/testpixels.h"

namespace {

using Row = std::vector<DWORD>;
using imagingtest::kWhite;
using imagingtest::Xrgb;

// Drives a block-merge stage the way the pipeline does: rows are stored in a
// ring of four and handed on, oldest first, when a block is complete.
class MergeHarness {
 public:
  MergeHarness(DWORD width, DWORD threshold, const CPixelFormatDesc& fmt = g_fmtXRGB, DWORD maskMode = 2)
      : width_(width), storage_(4, Row(width)) {
    for (int i = 0; i < 4; ++i) ring_[i] = storage_[i].data();
    const CMergeParams params(threshold, maskMode);
    ok = stage.BInit(fmt, width, ring_, &params);
  }
  // Adds the rows; returns the ready counts.
  std::vector<DWORD> Add(const std::vector<Row>& rows) {
    std::vector<DWORD> ready;
    for (const Row& r : rows) {
      storage_[(stage.DWHead() + stage.DWRowsHeld()) & 3] = r;
      ready.push_back(stage.DWRowAdded());
    }
    return ready;
  }
  // Hands on the rows held, oldest first.
  std::vector<Row> Take() {
    std::vector<Row> out;
    while (stage.DWRowsHeld() > 0) {
      out.push_back(storage_[stage.DWHead()]);
      stage.VRowRemoved();
    }
    return out;
  }
  std::vector<Row> Block(const std::vector<Row>& rows) {
    Add(rows);
    return Take();
  }
  CBlockMergeStage stage;
  bool ok = false;

 private:
  DWORD width_;
  std::vector<Row> storage_;
  DWORD* ring_[4];
};

TEST(BlockMerge, ThresholdZeroPassesRowsThroughUnchanged) {
  MergeHarness h(6, 0);
  ASSERT_TRUE(h.ok);
  const std::vector<Row> rows = {Row(6, Xrgb(10, 10, 10)), Row(6, Xrgb(11, 10, 10)), Row(6, Xrgb(12, 10, 10)),
                                 Row(6, Xrgb(13, 10, 10))};
  EXPECT_EQ(h.Add(rows), (std::vector<DWORD>{0, 0, 0, 4}));
  EXPECT_EQ(h.Take(), rows);
  EXPECT_EQ(h.stage.DWPhase(), 0u);
}

TEST(BlockMerge, VerticalPairAveragesBothPixels) {
  MergeHarness h(8, 16);
  std::vector<Row> rows(4, Row(8, kWhite));
  rows[0][3] = Xrgb(100, 100, 100);
  rows[1][3] = Xrgb(110, 100, 100);
  std::vector<Row> expected(4, Row(8, kWhite));
  expected[0][3] = expected[1][3] = Xrgb(105, 100, 100);
  EXPECT_EQ(h.Block(rows), expected);
  EXPECT_EQ(h.stage.DWPhase(), 1u);
}

TEST(BlockMerge, DistanceMustBeBelowTheThreshold) {
  // D = 4 * |dG| / 8: |dG| 31 gives 15 (merged), 32 gives 16 (not merged).
  for (const auto& [dg, merged] : {std::pair{31u, true}, std::pair{32u, false}}) {
    MergeHarness h(2, 16);
    std::vector<Row> rows(4, Row(2, kWhite));
    rows[0][0] = Xrgb(50, 100, 50);
    rows[1][0] = Xrgb(50, 100 + dg, 50);
    const auto out = h.Block(rows);
    EXPECT_EQ(out[0][0] == out[1][0], merged) << dg;
  }
}

TEST(BlockMerge, WhitePixelStopsEveryMergeInItsColumn) {
  MergeHarness h(4, 200);
  std::vector<Row> rows(4, Row(4, kWhite));
  rows[1][0] = Xrgb(250, 250, 250);  // near-white under white
  rows[0][1] = Xrgb(250, 250, 251);  // near-white above white
  EXPECT_EQ(h.Block(rows), rows);
}

TEST(BlockMerge, ThresholdOneAveragesOwnersWithoutSpreading) {
  MergeHarness h(2, 1);
  std::vector<Row> rows(4, Row(2, kWhite));
  rows[0][0] = Xrgb(100, 100, 100);
  rows[1][0] = Xrgb(102, 100, 100);  // distance 6 / 8 = 0
  const auto out = h.Block(rows);
  EXPECT_EQ(out[0][0], Xrgb(101, 100, 100));
  EXPECT_EQ(out[1][0], Xrgb(102, 100, 100));
  EXPECT_EQ(h.stage.DWPhase(), 0u);
}

// Red 100 + (column & 1) + 2 * (row & 1), plus 1 in columns 4..7 and 12..15:
// every 4x4 block averages to 101 or 102, and neighbouring 4x4 blocks (distance
// 0 <= T/16) join into 8x4 blocks holding 101.
std::vector<Row> Textured(DWORD width) {
  std::vector<Row> rows(4, Row(width));
  for (DWORD r = 0; r < 4; ++r)
    for (DWORD c = 0; c < width; ++c)
      rows[r][c] = Xrgb(100 + (c & 1) + 2 * (r & 1) + ((c >> 2) & 1), 100, 100);
  return rows;
}

TEST(BlockMerge, FlatAreasBecomeEightByFourBlocksFromThePhaseOffset) {
  MergeHarness h(16, 16);
  EXPECT_EQ(h.Block(Textured(16)), std::vector<Row>(4, Row(16, Xrgb(101, 100, 100))));

  // Second block: the grid starts at column 5. Columns 0..4 keep their
  // values; 5..8 and 9..12 form 4x4 blocks (102 and 101) that join into an
  // 8x4 block (101); 13..14 are 2x2 blocks per row pair and 15 vertical
  // pairs, as the block pass stops four columns before the end.
  const auto input = Textured(16);
  const auto out = h.Block(input);
  for (DWORD r = 0; r < 4; ++r) {
    Row expected = input[r];
    for (DWORD c = 5; c <= 12; ++c) expected[c] = Xrgb(101, 100, 100);
    expected[13] = expected[14] = Xrgb(102, 100, 100);
    expected[15] = Xrgb(103, 100, 100);
    EXPECT_EQ(out[r], expected) << "row " << r;
  }
  EXPECT_EQ(h.stage.DWPhase(), 2u);
}

// A 4x4 block joins only a 4x4 block right beside it: white columns between
// them end the row of blocks, even where the block is close enough to white
// to have joined a block of white.
TEST(BlockMerge, WhiteColumnsEndARowOfFourByFourBlocks) {
  const struct {
    DWORD whiteFrom, whiteTo;  // white columns between a dark block and a near-white one
  } cases[] = {{4, 16}, {4, 24}, {4, 32}};
  const DWORD kWidth = 56;
  for (const auto& c : cases) {
    for (const bool whole : {false, true}) {
      SCOPED_TRACE(testing::Message() << "white " << c.whiteFrom << ".." << c.whiteTo << (whole ? ", whole" : ""));
      Row row(kWidth, kWhite);
      for (DWORD x = 0; x < c.whiteFrom; ++x) row[x] = Xrgb(100, 100, 100);
      // D to white: (3 + 4 + 2) / 8 = 1, which T / 16 would accept.
      for (DWORD x = c.whiteTo; x < c.whiteTo + 4; ++x) row[x] = Xrgb(254, 254, 254);
      MergeHarness h(kWidth, 16);
      h.stage.VSetWholeBlocks(whole);
      EXPECT_EQ(h.Block(std::vector<Row>(4, row)), std::vector<Row>(4, row));
    }
  }
}

TEST(BlockMerge, PhaseRunsThroughItsOffsetsAndRepeatsEveryEightBlocks) {
  MergeHarness h(16, 16);
  const DWORD offsets[8] = {0, 5, 2, 7, 1, 4, 6, 3};
  for (int block = 0; block < 8; ++block) {
    EXPECT_EQ(CBlockMergeStage::kPhaseOffsets[h.stage.DWPhase()], offsets[block]);
    h.Block(Textured(16));
  }
  EXPECT_EQ(h.stage.DWPhase(), 0u);
  EXPECT_EQ(h.Block(Textured(16)), std::vector<Row>(4, Row(16, Xrgb(101, 100, 100))));
}

TEST(BlockMerge, PartialBlockKeepsOnlyTheFirstPairPass) {
  MergeHarness h(4, 16);
  std::vector<Row> rows(3, Row(4, Xrgb(100, 100, 100)));
  rows[1] = Row(4, Xrgb(104, 100, 100));
  EXPECT_EQ(h.Add(rows), (std::vector<DWORD>{0, 0, 0}));
  const auto out = h.Take();
  // Owners got the averages (a 4x2 block owned by column 0, its 2x2 value
  // also in column 2); nothing was spread to the other pixels.
  EXPECT_EQ(out[0], (Row{Xrgb(102, 100, 100), Xrgb(100, 100, 100), Xrgb(102, 100, 100), Xrgb(100, 100, 100)}));
  EXPECT_EQ(out[1], Row(4, Xrgb(104, 100, 100)));
  EXPECT_EQ(out[2], Row(4, Xrgb(100, 100, 100)));
}

TEST(BlockMerge, InkLayoutsMergeWithTheirOwnDistance) {
  // C, M, Y, K words: D = (3|dC| + 6|dM| + |dY| + 6|dK|) / 16.
  MergeHarness h(1, 16, g_fmtCMYK);
  ASSERT_TRUE(h.ok);
  const auto out = h.Block({Row{0x10203040}, Row{0x10203060}, Row{0}, Row{0}});
  // dC = 0x20: 96 / 16 = 6 < 16: both become C 0x50, M 0x30, Y 0x20, K 0x10.
  EXPECT_EQ(out[0][0], 0x10203050u);
  EXPECT_EQ(out[1][0], 0x10203050u);
  MergeHarness kcmy(1, 16, g_fmtKCMY);
  EXPECT_TRUE(kcmy.ok);
  MergeHarness rgb24(1, 16, g_fmtRGB);
  EXPECT_FALSE(rgb24.ok);
}

}  // namespace
