// Staple, stitch, punch and fold marks on the Letter portrait sheet
// (40, 30)-(114, 109): W = 74, H = 79. Each row names pixels that must hold
// the green band, a black staple or a red hole, and pixels that must not.
#include <vector>

#include "oemui/ui/sketch/tests/sketch_fixture.h"

namespace {

using sketch_test::kBlack;
using sketch_test::kGreen;
using sketch_test::kRed;
using sketch_test::SketchTest;

// Paints one sheet per table row and probes single pixels to check where finishing marks land. A
// row's settings are copied over a default state, the sketch is painted, and its marks are then
// read back from the window. Probe positions are written relative to the sheet's edges, in the
// same truncating integer arithmetic that gives the expected pixels, so they hold for the portrait
// sheet only. Landscape and inward folding are checked by hand after the fold table.
constexpr int L = 40, T = 30, R = 114, B = 109, W = 74, H = 79;

// The default for present lets a row list expected pixels briefly; only pixels that must lack the
// colour spell out false.
struct Mark {
  int x, y;
  COLORREF colour;
  bool present = true;
};

// Rows are filled by position, so the field order here must match every table below. Swapping two
// int fields would still compile and quietly test something else.
struct FinishingCase {
  const char* name;
  int staple, staplerKind;
  BOOL rotate180, accessory;
  // The edge and the holes are separate settings: punch 1 with unit 0 still expects the left band
  // but no holes. Rows without punching pass 0 and -1.
  int punch, punchUnit, fold;
  SHORT orientation;
  std::vector<Mark> marks;
};

class Finishing : public SketchTest {
 protected:
  void Check(const FinishingCase& c) {
    SCOPED_TRACE(c.name);
    // Start again from the defaults, so that a setting from the previous row cannot leak into this
    // one.
    state = DefaultState();
    state.nStaple = c.staple;
    state.nStaplerKind = c.staplerKind;
    state.bRotate180 = c.rotate180;
    state.bAccessoryMarks = c.accessory;
    state.nPunch = c.punch;
    state.nPunchUnit = c.punchUnit;
    state.nFold = c.fold;
    state.nOrientation = c.orientation;
    Paint();
    for (const Mark& m : c.marks) {
      // staples and holes are drawn with wide pens: a pixel next to the
      // line's centre will do; bands are checked exactly
      bool found = m.colour == kGreen ? Same(Pixel(m.x, m.y), m.colour) : Near(m.x, m.y, m.colour);
      // Comparing with present covers both directions in one check. EXPECT rather than ASSERT lets
      // the remaining pixels of the row be reported too.
      EXPECT_EQ(found, m.present) << "(" << m.x << ", " << m.y << ")";
    }
  }
};

// With H / 4 = 19, code 2 is probed at y 30 + 19 + 2 = 51 and 109 - 19 - 2 = 88. The middle staple
// of code 3 is probed at 30 + 33 + 4 + 2 = 69. On the top edge W / 4 = 18 gives x 63 and 91.
// Absent marks between staples or on the opposite corner catch a staple drawn too long or a
// rotation that was ignored.
TEST_F(Finishing, StapleCodesPutTheirBandsAndStaplesOnTheTabledEdges) {
  const std::vector<FinishingCase> cases = {
      {"0 draws nothing", 0, 0, FALSE, TRUE, 0, -1, 0, 1, {{L + 1, T + 2, kGreen, false}}},
      {"1 top-left corner", 1, 0, FALSE, TRUE, 0, -1, 0, 1,
       {{L + 1, T + 2, kGreen}, {L + 4, T + 5, kBlack}, {R - 2, B - 3, kGreen, false}}},
      {"1 rotated: bottom-right", 1, 0, TRUE, TRUE, 0, -1, 0, 1,
       {{R - 6, B - 8, kGreen}, {R - 4, B - 5, kBlack}, {L + 1, T + 2, kGreen, false}}},
      {"2 left edge at quarters", 2, 0, FALSE, TRUE, 0, -1, 0, 1,
       {{L + 1, T + 40, kGreen}, {L + 4, T + H / 4 + 2, kBlack}, {L + 4, B - H / 4 - 2, kBlack},
        {L + 5, T + 40, kBlack, false}}},
      {"2 rotated: right edge, same heights", 2, 0, TRUE, TRUE, 0, -1, 0, 1,
       {{R - 6, T + 40, kGreen}, {R - 4, T + H / 4 + 2, kBlack}, {R - 4, B - H / 4 - 2, kBlack}}},
      {"3 three on the left", 3, 0, FALSE, TRUE, 0, -1, 0, 1,
       {{L + 4, T + 5, kBlack}, {L + 4, T + (H - 12) / 2 + 4 + 2, kBlack}, {L + 4, B - 5, kBlack}}},
      // step max(8, (79 - 28) / 5) = 10: staples at T+2, T+16, ..., T+72
      {"6 six on the left", 6, 0, FALSE, TRUE, 0, -1, 0, 1,
       {{L + 4, T + 4, kBlack}, {L + 4, T + 16 + 2, kBlack}, {L + 4, T + 72 + 2, kBlack},
        {L + 5, T + 11, kBlack, false}}},
      {"7 custom: band with dotted lines, no staples", 7, 0, FALSE, TRUE, 0, -1, 0, 1,
       {{L + 1, T + 40, kGreen}, {L + 4, T + 5, kBlack, false}}},
      {"8 angled with accessory marks", 8, 0, FALSE, TRUE, 0, -1, 0, 1,
       {{L + 1, T + 2, kGreen}, {L + 4, T + 4, kBlack}, {L + 4, T + 7, kBlack, false}}},
      {"8 without accessory marks is code 1", 8, 0, FALSE, FALSE, 0, -1, 0, 1,
       {{L + 4, T + 6, kBlack}}},
      {"9 stitches on the horizontal centre line", 9, 0, FALSE, TRUE, 0, -1, 0, 1,
       {{L + W / 3, T + H / 2, kBlack}, {R - W / 3, T + H / 2, kBlack}, {L + 1, T + 2, kGreen, false}}},
      {"10 top-right, 3 from the edge", 10, 0, FALSE, TRUE, 0, -1, 0, 1,
       {{R - 6, T + 2, kGreen}, {R - 3, T + 5, kBlack}}},
      {"10 rotated: bottom-left", 10, 0, TRUE, TRUE, 0, -1, 0, 1,
       {{L + 2, B - 8, kGreen}, {L + 3, B - 5, kBlack}, {R - 6, T + 2, kGreen, false}}},
      {"11 right edge at quarters", 11, 0, FALSE, TRUE, 0, -1, 0, 1,
       {{R - 6, T + 40, kGreen}, {R - 3, T + H / 4 + 2, kBlack}, {R - 3, B - H / 4 - 2, kBlack}}},
      {"12 top edge", 12, 0, FALSE, TRUE, 0, -1, 0, 1,
       {{L + 30, T + 2, kGreen}, {L + W / 4 + 5, T + 3, kBlack}, {R - W / 4 - 5, T + 3, kBlack}}},
      {"12 rotated: bottom edge", 12, 0, TRUE, TRUE, 0, -1, 0, 1,
       {{L + 30, B - 6, kGreen}, {L + W / 4 + 5, B - 3, kBlack}, {L + 30, T + 2, kGreen, false}}},
      {"13 three on top", 13, 0, FALSE, TRUE, 0, -1, 0, 1,
       {{L + 5, T + 3, kBlack}, {L + (W - 12) / 2 + 9, T + 3, kBlack}, {R - 5, T + 3, kBlack}}},
      {"stapler unit: one 6-pixel staple, band to T+11", 1, 1, FALSE, TRUE, 0, -1, 0, 1,
       {{L + 1, T + 9, kGreen}, {L + 4, T + 8, kBlack}}},
      {"stapler unit ignores rotation for code 1", 1, 1, TRUE, TRUE, 0, -1, 0, 1,
       {{L + 4, T + 8, kBlack}, {R - 4, B - 5, kBlack, false}}},
      {"mailbox stapler: one horizontal staple, no band", 1, 2, FALSE, TRUE, 0, -1, 0, 1,
       {{L + 7, T + 4, kBlack}, {L + 1, T + 2, kGreen, false}}},
      {"mailbox stapler needs accessory marks", 1, 2, FALSE, FALSE, 0, -1, 0, 1,
       {{L + 7, T + 4, kBlack, false}}},
      {"4 is never produced: nothing", 4, 0, FALSE, TRUE, 0, -1, 0, 1, {{L + 1, T + 2, kGreen, false}}},
      {"5 is never produced: nothing", 5, 0, FALSE, TRUE, 0, -1, 0, 1, {{L + 1, T + 2, kGreen, false}}},
      {"14 is out of range: nothing", 14, 0, FALSE, TRUE, 0, -1, 0, 1, {{L + 1, T + 2, kGreen, false}}},
      {"-1 is out of range: nothing", -1, 0, FALSE, TRUE, 0, -1, 0, 1, {{L + 1, T + 2, kGreen, false}}},
  };
  for (const auto& c : cases) {
    Check(c);
    // Out-of-range codes must also be stored as 0, not merely draw nothing. Codes 4 and 5 lie
    // inside the range, so for them only the empty picture is checked. The member is read after
    // Check because the new state is handed over there.
    if (c.staple < 0 || c.staple > 13) {
      EXPECT_EQ(sketch.m_nStaple, 0);
    }
  }
}

// Multiply before dividing: 3 * H / 4 is 237 / 4 = 59, while 3 * (H / 4) would be 57 and move the
// probe two pixels. In the same way 4 * W / 5 is 59, not 56, which puts the last top hole at x 99.
TEST_F(Finishing, PunchHolesSitOnTheirEdgeAtTheTabledPositions) {
  const std::vector<FinishingCase> cases = {
      // two holes, 8 in from the quarter points: y 57 and 81
      {"left, two holes", 0, 0, FALSE, TRUE, 1, 1, 0, 1,
       {{L + 1, T + 40, kGreen}, {L + 2, T + H / 4 + 8, kRed}, {L + 2, T + 3 * H / 4 - 8, kRed},
        {L + 2, T + 40, kRed, false}}},
      // three holes on the right: y 41, 69 and 97
      {"right, three holes", 0, 0, FALSE, TRUE, 2, 2, 0, 1,
       {{R - 6, T + 40, kGreen}, {R - 2, T + H / 4 - 8, kRed}, {R - 2, T + H / 2, kRed},
        {R - 2, T + 3 * H / 4 + 8, kRed}}},
      // four holes along the top: x 54, 69, 84, 99
      {"top, four holes", 0, 0, FALSE, TRUE, 3, 3, 0, 1,
       {{L + 22, T + 2, kGreen}, {L + W / 5, T + 2, kRed}, {L + 4 * W / 5, T + 2, kRed}}},
      {"top rotated: bottom edge", 0, 0, TRUE, TRUE, 3, 3, 0, 1,
       {{L + 22, B - 6, kGreen}, {L + W / 5, B - 3, kRed}, {L + W / 5, T + 2, kRed, false}}},
      {"unit not installed: band only", 0, 0, FALSE, TRUE, 1, 0, 0, 1,
       {{L + 1, T + 40, kGreen}, {L + 2, T + H / 4 + 8, kRed, false}}},
      {"staples on the same edge take the band's place", 2, 0, FALSE, TRUE, 1, 1, 0, 1,
       {{L + 2, T + H / 4 + 8, kRed}, {L + 4, T + H / 4 + 2, kBlack}}},
      {"corner staple is drawn again over the punch band", 1, 2, FALSE, TRUE, 1, 1, 0, 1,
       {{L + 4, T + 5, kBlack}, {L + 7, T + 4, kBlack}}},
  };
  for (const auto& c : cases) Check(c);
}

// The green probes sit two pixels above the fold line, at y 54 and 80 for thirds and y 67 for the
// half, because bands are compared exactly and the dotted line runs along the middle.
TEST_F(Finishing, FoldLinesLieAtThirdsOrHalvesAcrossTheShownOrientation) {
  const std::vector<FinishingCase> cases = {
      // portrait: horizontal bands at T + H/3 = 56 and T + 2H/3 = 82
      {"tri-fold", 0, 0, FALSE, TRUE, 0, -1, 1, 1,
       {{L + 30, T + H / 3 - 2, kGreen}, {L + 30, T + 2 * H / 3 - 2, kGreen}, {L + 30, T + H / 2, kGreen, false}}},
      {"half fold", 0, 0, FALSE, TRUE, 0, -1, 6, 1,
       {{L + 30, T + H / 2 - 2, kGreen}, {L + 30, T + H / 3 - 2, kGreen, false}}},
      // fold and stitch: the two stitch marks only
      {"fold and stitch", 0, 0, FALSE, TRUE, 0, -1, 8, 1,
       {{L + W / 3, T + H / 2, kBlack}, {L + 30, T + H / 2 - 2, kGreen, false}}},
      {"13 is no fold", 0, 0, FALSE, TRUE, 0, -1, 13, 1, {{L + 30, T + H / 2 - 2, kGreen, false}}},
  };
  for (const auto& c : cases) Check(c);

  // landscape: vertical bands; Letter landscape is (35, 39)-(120, 100), W 85
  state = DefaultState();
  // This state bypasses Check, and the coordinates are written out, because L, T, R and B describe
  // the portrait sheet.
  state.nOrientation = 2;
  state.nFold = 6;
  Paint();
  // The fold is at x 35 + 42 = 77, so this reads the band at x 75, beside the dotted line. The
  // count below takes column 77 alone over the sheet's 61 rows.
  EXPECT_TRUE(Same(Pixel(35 + 85 / 2 - 2, 60), kGreen));
  // the dotted fold line on the band's middle column
  EXPECT_GT(Count(35 + 85 / 2, 39, 35 + 85 / 2 + 1, 100, kBlack), 10);

  // half fold (9) blanks the sheet unless folded inward
  state = DefaultState();
  state.nFold = 9;
  Paint();
  // The area is shrunk by one pixel on each side to leave out the sheet's outline.
  EXPECT_EQ(Count(L + 1, T + 1, R - 1, B - 1, RGB(0, 0, 255)), 0);  // no glyph, no chart bar
  // Only this flag changes between the two paints, so the difference in blue pixels comes from it
  // alone.
  state.bFoldInward = TRUE;
  Paint();
  // This also shows that the zero count above was not simply due to looking in the wrong place or
  // for the wrong colour.
  EXPECT_GT(Count(L + 1, T + 1, R - 1, B - 1, RGB(0, 0, 255)), 0);
}

}  // namespace
