/*
 * Checks the committed colour-table file against a fresh build and then through the colour context
 * that reads it. The fixture loads one table set at a time, and single colours are converted to
 * test paper white, neutral greys, saturation, ink amounts and black generation. The expectations
 * follow from the builder's formulas but are mostly written as inequalities, since colours between
 * grid nodes are interpolated. The last test combines the sets, screens and colour modes in a full
 * set-up.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "commonrenderextn/imaging/colorcontext.h"
#include "models/colortables/colortablebuilder.h"

namespace {

using namespace cvx::colortables;

const std::string kFile = CVX_COLORTABLE_FILE;

// Red sits in the lowest byte. The same byte positions hold cyan, magenta and yellow after a CMYK
// conversion, with black in the top byte.
constexpr DWORD Rgb(DWORD r, DWORD g, DWORD b) { return r | g << 8 | b << 16; }
DWORD R(DWORD c) { return c & 0xFF; }
DWORD G(DWORD c) { return (c >> 8) & 0xFF; }
DWORD B(DWORD c) { return (c >> 16) & 0xFF; }

TEST(SampleColorTables, CommittedFileMatchesTheGenerator) {
  std::ifstream in(kFile, std::ios::binary);
  ASSERT_TRUE(in) << kFile;
  const std::vector<uint8_t> committed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Node values come from floating-point colour maths: another maths library
  // may round a value the other way, nothing more.
  const std::vector<uint8_t> built = BuildColorTableFile();
  // The sizes must match before the loop, which indexes both vectors by the length of the built
  // one.
  ASSERT_EQ(committed.size(), built.size()) << "run the update_colortables target";
  size_t differing = 0;
  for (size_t i = 0; i < built.size(); ++i) {
    ASSERT_LE(std::abs(int(committed[i]) - int(built[i])), 1) << "byte " << i << ": run the update_colortables target";
    differing += committed[i] != built[i];
  }
  // Single steps of rounding are tolerated in fewer than one byte in a hundred; more than that
  // points to changed formulas rather than another maths library.
  EXPECT_LT(differing, built.size() / 100);
}

class SampleTables : public ::testing::Test {
 protected:
  void Load(CColorContext& context, int set, BOOL grey) {
    COLORTABLEREQUEST request;
    request.sSelector = SHORT(set + 1);
    request.pszPath = path.c_str();
    request.wGreyDistance = kGreyDistance;
    request.fGrey = grey;
    // A fatal assertion in a helper leaves only the helper, so after a failed load the calling
    // test still runs on.
    ASSERT_TRUE(context.BLoadColorTable(request, 100, nullptr));
  }
  std::u16string path{kFile.begin(), kFile.end()};
};

TEST_F(SampleTables, DeviceRgbSetsKeepPaperAndNeutrals) {
  for (int set : {kSetGraphicsRgb, kSetPhotoRgb}) {
    SCOPED_TRACE(set);
    CColorContext context;
    Load(context, set, FALSE);
    ASSERT_EQ(context.PColorTable()->wTableCount, 3);
    ASSERT_NE(context.PColorTable()->pbGreyBlock, nullptr);
    DWORD white = 0xFFFFFF, black = 0;
    EXPECT_EQ(context.DWConvertColor(&white), 0xFFFFFFu);
    EXPECT_EQ(context.DWConvertColor(&black), 0u);
    // Greys go through the grey block: exactly neutral, and lighter than the
    // input (the tone response makes up for dot gain).
    for (DWORD v : {32u, 96u, 128u, 200u}) {
      DWORD c = Rgb(v, v, v);
      context.DWConvertColor(&c);
      EXPECT_EQ(R(c), G(c));
      EXPECT_EQ(G(c), B(c));
      EXPECT_GT(R(c), v);
    }
    // Saturated colours keep their hue and get more saturated.
    DWORD red = Rgb(200, 60, 60);
    context.DWConvertColor(&red);
    EXPECT_GT(R(red), G(red) + 100);
    // Green and blue enter with the same level and the matrix gives them mirrored weights, so they
    // must come out equal. Computed directly with the graphics set, (200, 60, 60) becomes about
    // (212, 42, 42).
    EXPECT_EQ(G(red), B(red));
  }
}

TEST_F(SampleTables, CmykSetIsGreyBalancedWithBlackGeneration) {
  CColorContext context;
  Load(context, kSetCmyk, FALSE);
  ASSERT_EQ(context.PColorTable()->wTableCount, 4);
  auto cmyk = [&](DWORD rgb) {
    context.DWConvertColor(&rgb);
    return rgb;
  };
  EXPECT_EQ(cmyk(0xFFFFFF), 0u) << "paper takes no ink";
  const DWORD black = cmyk(0);
  // For black input all three complements are 1, so k is 1 and 80 % of it is removed: c = 0.2, m =
  // 0.18, y = 0.172. The sum of about 1.55 stays well below the ink limit.
  EXPECT_GT(black >> 24, 200u) << "black is mostly black ink";
  const DWORD total = (black & 0xFF) + ((black >> 8) & 0xFF) + ((black >> 16) & 0xFF) + (black >> 24);
  // The extra 2 allows for rounding, up to half a level in each of the four channels.
  EXPECT_LE(total, 2.8 * 255 + 2);
  const DWORD grey = cmyk(Rgb(128, 128, 128));
  const DWORD c = grey & 0xFF, m = (grey >> 8) & 0xFF, y = (grey >> 16) & 0xFF;
  // The grey balance factors 1, 0.90 and 0.86 set this order of cyan, magenta and yellow.
  EXPECT_GT(c, m);
  EXPECT_GT(m, y);
  EXPECT_GT(y, 0u);
  const DWORD light = cmyk(Rgb(230, 230, 230));
  // Level 230 leaves a grey component of about 0.09, far below the 0.35 at which black starts.
  EXPECT_EQ(light >> 24, 0u) << "no black in light greys";
  const DWORD blue = cmyk(Rgb(0, 0, 255));
  // Pure blue has complements 1, 1 and 0, so no black is generated; magenta is scaled to 0.90,
  // about 229, and yellow stays 0.
  EXPECT_GT(blue & 0xFF, 200u);
  EXPECT_GT((blue >> 8) & 0xFF, 150u);
  EXPECT_EQ((blue >> 16) & 0xFF, 0u);
}

TEST_F(SampleTables, GreyJobsUseTheFoldedGreyCurve) {
  CColorContext context;
  Load(context, kSetGraphicsRgb, TRUE);
  // With grey requested, no grid is kept and the conversion works from a single curve.
  EXPECT_EQ(context.PColorTable()->wGridDepth, 0);
  DWORD c = 0x000080FF;  // grey level 143
  context.DWConvertColor(&c);
  EXPECT_EQ(R(c), G(c));
  EXPECT_GT(R(c), 143u);
}

TEST_F(SampleTables, EveryScreenAndModeCanBeSetUpWithTheTables) {
  for (DWORD mode : {COLORMODE_TABLE, COLORMODE_BLACK_WHITE, COLORMODE_FOUR_LEVELS}) {
    for (DWORD screen : {0u, 1u, 2u, 3u}) {
      CColorContext text, graphics, image;
      COLORSETUP setup;
      setup.dwMode = mode;
      setup.adwScreenType[0] = screen;
      // Rotating the screen types gives the three contexts different screens in one set-up: screen
      // 3 yields 3, 0 and 1.
      setup.adwScreenType[1] = (screen + 1) % 4;
      setup.adwScreenType[2] = (screen + 2) % 4;
      setup.asSelector[0] = kSetGraphicsRgb + 1;
      setup.asSelector[1] = kSetCmyk + 1;
      setup.asSelector[2] = kSetPhotoRgb + 1;
      setup.pszTablePath = path.c_str();
      setup.wGreyDistance = kGreyDistance;
      ASSERT_TRUE(BSetupColorContexts(text, graphics, image, setup)) << mode << " " << screen;
      EXPECT_EQ(graphics.PColorTable()->wTableCount, 4);
      EXPECT_EQ(text.DWMode(), mode);
    }
  }
}

}  // namespace
