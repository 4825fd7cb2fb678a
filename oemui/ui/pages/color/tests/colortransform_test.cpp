// The colour preview transform against values worked out from its curves
// and formulas: tone curves, white points of the colour-tone steps, and
// pixels through each stage alone.
#include <gtest/gtest.h>

#include <array>

#include "oemui/ui/pages/color/colortransform.h"

namespace {

using Pixel = std::array<int, 3>;

struct Steps {
  int saturation = 0, brightness = 0, tone = 0, black = 0, cyan = 0, magenta = 0, yellow = 0;
};

Pixel Through(CCVColorTransform& t, Pixel p) {
  BYTE r = (BYTE)p[0], g = (BYTE)p[1], b = (BYTE)p[2];
  t.VTransformPixel(&r, &g, &b);
  return {r, g, b};
}

BOOL Update(CCVColorTransform& t, const Steps& s) {
  return t.BUpdate((signed char)s.saturation, (signed char)s.brightness, (signed char)s.tone, (signed char)s.black, (signed char)s.cyan,
                   (signed char)s.magenta, (signed char)s.yellow);
}

TEST(ColorTransform, ToneCurves) {
  // square base: Q[128] = 16513, Q[127] = 16256, Q[64] = 4128; inverse
  // base: P[1] = 513, P[127] = 65536 - Q[128] = 49023
  const struct {
    int step, in, out;
  } cases[] = {
      {-50, 128, 64}, {-50, 255, 255}, {-50, 0, 0},   {-50, 127, 63}, {-50, 64, 16},
      {50, 1, 2},     {50, 255, 255},  {50, 127, 191}, {50, 0, 0},
      {-25, 128, 96},  // (0.5 x 128 x 256 + 0.5 x 16513) / 256 = 96.25
      {0, 77, 77},
  };
  for (const auto& c : cases) {
    BYTE curve[256] = {};
    ASSERT_TRUE(CCVColorTransform::BBuildToneCurve(c.step, curve));
    EXPECT_EQ(curve[c.in], c.out) << "step " << c.step << " at " << c.in;
  }
  BYTE untouched[256] = {9};
  EXPECT_FALSE(CCVColorTransform::BBuildToneCurve(51, untouched));
  EXPECT_FALSE(CCVColorTransform::BBuildToneCurve(-51, untouched));
  EXPECT_FALSE(CCVColorTransform::BBuildToneCurve(10, nullptr));
  EXPECT_EQ(untouched[0], 9);
}

TEST(ColorTransform, WhitePointOfToneStep) {
  const struct {
    int step;
    double x, z;
  } cases[] = {
      {0, 0.9502, 1.0875},
      {50, 0.9763, 0.7199},
      {-50, 0.9523, 1.3855},  // the fixed coolest pair, not row 8
      {-25, 0.9495, 1.2251},
      {25, 0.9656, 0.9203},
      {10, 0.8 * 0.9523 + 0.2 * 0.9502, 0.8 * 1.008 + 0.2 * 1.0875},  // x = 3.2
      {-49, 0.08 * 0.9502 + 0.92 * 0.951, 0.08 * 1.284 + 0.92 * 1.3374},  // x = 7.92: rows 7 and 8
      {120, 0.9763, 0.7199},  // outside the scale: the warm end
      {-120, 0.9523, 1.3855},
  };
  for (const auto& c : cases) {
    CCVColorTransform t;
    t.VSetToneWhitePoint(c.step);
    EXPECT_NEAR(t.DTargetWhiteX(), c.x, 1e-12) << c.step;
    EXPECT_NEAR(t.DTargetWhiteZ(), c.z, 1e-12) << c.step;
  }
}

TEST(ColorTransform, PixelsThroughEachStage) {
  const struct {
    const char* what;
    Steps steps;
    Pixel in, out;
  } cases[] = {
      {"no steps", {}, {12, 200, 77}, {12, 200, 77}},
      {"brightness -50", {.brightness = -50}, {128, 255, 0}, {64, 255, 0}},
      {"brightness +50", {.brightness = 50}, {1, 127, 255}, {2, 191, 255}},
      // C = cyan[127] = 191, M = Y = K = 127, black[127] = 127
      {"cyan +50", {.cyan = 50}, {128, 128, 128}, {64, 128, 128}},
      // K = 127 becomes black[127] = 63 at -50
      {"black -50", {.black = -50}, {128, 128, 128}, {192, 192, 192}},
      // yellow[255 - 200] = yellow[55]: (0.5 x 55 x 256 + 0.5 x P[55]) / 256
      // with P[55] = 65536 - Q[200] = 65536 - 40315 = 25221: 76.75
      {"yellow +25", {.yellow = 25}, {255, 255, 200}, {255, 255, 179}},
      {"tone +50 keeps white", {.tone = 50}, {255, 255, 255}, {255, 255, 255}},
      {"tone +50 keeps black", {.tone = 50}, {0, 0, 0}, {0, 0, 0}},
      {"tone +50 warms gray", {.tone = 50}, {128, 128, 128}, {160, 122, 76}},
      {"tone -50 cools gray", {.tone = -50}, {128, 128, 128}, {110, 129, 167}},
      {"tone -50 near white", {.tone = -50}, {250, 250, 250}, {242, 250, 251}},
      {"saturation keeps gray", {.saturation = 50}, {128, 128, 128}, {128, 128, 128}},
      {"saturation keeps black", {.saturation = -50}, {0, 0, 0}, {0, 0, 0}},
      // S = 0.25, n = 64, hue 0: saturation[64] = 16 at -50, 112 at +50
      {"saturation -50 mutes", {.saturation = -50}, {200, 100, 100}, {150, 125, 125}},
      {"saturation +50 livens", {.saturation = 50}, {200, 100, 100}, {250, 75, 75}},
      // hue 144.5 (second sector), n = 149
      {"saturation +25 green", {.saturation = 25}, {40, 160, 90}, {28, 173, 89}},
      // hue 230.5 with B > G (third sector), n = 176
      {"saturation -20 blue", {.saturation = -20}, {30, 60, 200}, {38, 65, 187}},
  };
  for (const auto& c : cases) {
    CCVColorTransform t;
    ASSERT_TRUE(Update(t, c.steps)) << c.what;
    EXPECT_EQ(Through(t, c.in), c.out) << c.what;
  }
}

TEST(ColorTransform, StagesRunInOrderOnEachOthersOutput) {
  // brightness -50 makes 128 into 64; then cyan +50 works on 64:
  // C = cyan[191] = P[191] / 256 with P[191] = 65536 - Q[64] = 61408: 239.875
  CCVColorTransform t;
  ASSERT_TRUE(Update(t, {.brightness = -50, .cyan = 50}));
  // M = Y = K = 191; R = 255 - (239 - 191 + 191) = 16
  EXPECT_EQ(Through(t, {128, 128, 128}), (Pixel{16, 64, 64}));
}

TEST(ColorTransform, RefusedStepsLeavePixelsAlone) {
  CCVColorTransform t;
  EXPECT_FALSE(t.BValid());
  EXPECT_EQ(Through(t, {1, 2, 3}), (Pixel{1, 2, 3}));  // never updated

  ASSERT_TRUE(Update(t, {.brightness = -50}));
  EXPECT_EQ(Through(t, {128, 128, 128}), (Pixel{64, 64, 64}));
  // a bad ink step ends the update before the flag is set, although the
  // brightness curve is fine
  EXPECT_FALSE(Update(t, {.brightness = -50, .magenta = 51}));
  EXPECT_EQ(Through(t, {128, 128, 128}), (Pixel{128, 128, 128}));
  // the inks were not taken: going back to 0 needs no ink curve, and the
  // transform works again
  ASSERT_TRUE(Update(t, {.brightness = -50}));
  EXPECT_EQ(Through(t, {128, 128, 128}), (Pixel{64, 64, 64}));

  // a rejected brightness keeps the old one cached, so it is tried again
  EXPECT_FALSE(Update(t, {.saturation = 50, .brightness = 51}));
  EXPECT_EQ(Through(t, {200, 100, 100}), (Pixel{200, 100, 100}));
  ASSERT_TRUE(Update(t, {.saturation = 50}));
  EXPECT_EQ(Through(t, {200, 100, 100}), (Pixel{250, 75, 75}));
}

}  // namespace
