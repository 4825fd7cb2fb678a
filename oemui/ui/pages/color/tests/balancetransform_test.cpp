// The balance preview transform against values worked out from its gamma
// table and zone formulas.
#include <gtest/gtest.h>

#include <array>

#include "oemui/ui/pages/color/balancetransform.h"

namespace {

using Rgb = std::array<int, 3>;

Rgb Apply(const CCVBalanceTransform& t, Rgb in) {
  Rgb out{};
  t.VTransformPixel((unsigned)in[0], (unsigned)in[1], (unsigned)in[2], &out[0], &out[1], &out[2]);
  return out;
}

TEST(BalanceTransform, GammaStage) {
  const struct {
    const char* what;
    int lightness, red, green, blue;
    Rgb in, out;
  } cases[] = {
      // 255 x (128/255)^(1/2) = 180.7
      {"lighter", 50, 0, 0, 0, {128, 128, 128}, {180, 180, 180}},
      // red 0.5 x 2.0 = 1: unchanged; green and blue 255 x (128/255)^2 = 64.3
      {"red balanced out", -50, 50, 0, 0, {128, 128, 128}, {128, 64, 64}},
      // red step -20: gamma 0.80, 255 x (100/255)^1.25 = 79.1
      {"more cyan", 0, -20, 0, 0, {100, 100, 100}, {79, 100, 100}},
      // blue step +10: gamma 1.20, 255 x (100/255)^(1/1.2) = 116.9
      {"more blue", 0, 0, 0, 10, {100, 50, 100}, {100, 50, 116}},
      {"zero stays zero", 50, 0, 0, 0, {0, 0, 255}, {0, 0, 255}},
      // steps past the table's ends take its ends
      {"clamped", 80, 0, 0, 0, {128, 128, 128}, {180, 180, 180}},
  };
  for (const auto& c : cases) {
    CCVBalanceTransform t;
    t.VSetGammas(c.lightness, c.red, c.green, c.blue);
    EXPECT_TRUE(t.BGammasOn()) << c.what;
    EXPECT_EQ(Apply(t, c.in), c.out) << c.what;
  }
  CCVBalanceTransform t;
  EXPECT_EQ(Apply(t, {10, 20, 30}), (Rgb{10, 20, 30}));  // fresh: no stage on
  t.VSetGammas(0, 0, 0, 0);
  EXPECT_FALSE(t.BGammasOn());
  EXPECT_FLOAT_EQ(CCVBalanceTransform::FTableGamma(-50), 0.50f);
  EXPECT_FLOAT_EQ(CCVBalanceTransform::FTableGamma(-1), 0.99f);
  EXPECT_FLOAT_EQ(CCVBalanceTransform::FTableGamma(1), 1.02f);
  EXPECT_FLOAT_EQ(CCVBalanceTransform::FTableGamma(50), 2.00f);
}

TEST(BalanceTransform, ZoneThresholdsAndOrder) {
  const struct {
    int high, mid, shadow;
    int t1, t2, t3;
  } cases[] = {
      {25, 50, 75, 63, 127, 191},
      {0, 50, 100, 1, 127, 254},
      // midtone at most shadow, highlight at most midtone
      {60, 70, 30, 76, 76, 76},
      {-10, 150, 120, 1, 254, 254},
  };
  for (const auto& c : cases) {
    CCVBalanceTransform t;
    t.VSetZones(c.high, 5, 0, c.mid, 0, 0, c.shadow, 0, 0);
    ASSERT_TRUE(t.BZonesOn());
    EXPECT_EQ(t.IThreshold(0), c.t1) << c.high;
    EXPECT_EQ(t.IThreshold(1), c.t2) << c.mid;
    EXPECT_EQ(t.IThreshold(2), c.t3) << c.shadow;
  }
  // no tint anywhere: the stage is off and the thresholds stay
  CCVBalanceTransform t;
  t.VSetZones(25, 5, 0, 50, 0, 0, 75, 0, 0);
  t.VSetZones(10, 0, 0, 20, 0, 0, 30, 0, 0);
  EXPECT_FALSE(t.BZonesOn());
  EXPECT_EQ(t.IThreshold(0), 63);
  EXPECT_EQ(Apply(t, {200, 200, 200}), (Rgb{200, 200, 200}));
}

TEST(BalanceTransform, ZoneTint) {
  const struct {
    const char* what;
    int zones[9];
    Rgb in, out;
  } cases[] = {
      // gray level 55 in the first segment: t = 55/63, point (17.46, 0) at
      // angle 0 = 360, halfway between the anchors 320 (green -) and 400
      // (red +): 8.73 each
      {"highlight red", {25, 20, 0, 50, 0, 0, 75, 0, 0}, {200, 200, 200}, {208, 191, 200}},
      // the same point on a pixel of neutrality 55/155
      {"less neutral", {25, 20, 0, 50, 0, 0, 75, 0, 0}, {200, 150, 100}, {203, 146, 100}},
      {"white untouched", {25, 20, 0, 50, 0, 0, 75, 0, 0}, {255, 255, 255}, {255, 255, 255}},
      {"pure red untouched", {25, 20, 0, 50, 0, 0, 75, 0, 0}, {255, 0, 0}, {255, 0, 0}},
      // gray level 230 beyond the shadow threshold 191: t = 39/64 from
      // (10, -30) toward (0, 0): (3.906, -11.719), magnitude 12.35 at
      // 288.43 degrees, between 270 (blue +, 0.631) and 320 (green -, 0.369)
      {"shadow", {25, 0, 0, 50, 0, 0, 75, 10, -30}, {25, 25, 25}, {25, 20, 32}},
      // gray level 127 is the midtone threshold: the midtone point itself,
      // (0, 30) at 90 degrees, sits on the anchor 90 (blue -) and takes it
      // whole
      {"midtone at its threshold", {25, 0, 0, 50, 0, 30, 75, 0, 0}, {128, 128, 128}, {128, 128, 98}},
  };
  for (const auto& c : cases) {
    CCVBalanceTransform t;
    const int* z = c.zones;
    t.VSetZones(z[0], z[1], z[2], z[3], z[4], z[5], z[6], z[7], z[8]);
    EXPECT_EQ(Apply(t, c.in), c.out) << c.what;
  }
}

TEST(BalanceTransform, AngleHalfwayBetweenRedAndBlueAnchors) {
  // a point near 65 degrees splits its magnitude about evenly between a
  // red increase and a blue decrease. The midtone point (20, 43), at
  // 65.06 degrees, is taken unchanged at gray level 127 (the threshold).
  CCVBalanceTransform t;
  t.VSetZones(25, 0, 0, 50, 20, 43, 75, 0, 0);
  Rgb out = Apply(t, {128, 128, 128});
  // magnitude 47.42; wu = 25.06/50 = 0.501: blue -23.77, red +23.65
  EXPECT_EQ(out, (Rgb{151, 128, 104}));
}

TEST(BalanceTransform, GammaThenZones) {
  CCVBalanceTransform t;
  t.VSetGammas(50, 0, 0, 0);                     // 128 -> 180
  t.VSetZones(25, 20, 0, 50, 0, 0, 75, 0, 0);  // level 75 lies in the midtone segment
  // level 255 - 180 = 75: t = (75 - 63)/(127 - 63) = 0.1875 from (20, 0)
  // to (0, 0): x = 16.25 at angle 0: red +8.125, green -8.125
  EXPECT_EQ(Apply(t, {128, 128, 128}), (Rgb{188, 171, 180}));
}

}  // namespace
