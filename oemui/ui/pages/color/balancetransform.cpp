// The balance preview transform: gamma table, zone set-up and the two
// per-pixel stages.
#include "oemui/ui/pages/color/balancetransform.h"

#include <algorithm>
#include <cmath>

namespace {

// Gammas by step + 50: 0.50 .. 1.00 in hundredths for -50..0, then
// 1.02 .. 2.00 in fiftieths for 1..50.
struct GammaTable {
  float af[101];
  GammaTable() {
    for (int i = 0; i <= 50; ++i) af[i] = (float)(0.5 + 0.01 * i);
    // Starts at 1 because index 50 is already exactly 1.0 from the first loop. Step 0 must give
    // exactly 1.0f, since VSetGammas compares with it to leave the stage off.
    for (int j = 1; j <= 50; ++j) af[50 + j] = (float)(1.0 + 0.02 * j);
  }
};
const GammaTable& Gammas() {
  static const GammaTable table;
  return table;
}

// The six hue anchors of the tint: angle, channel (0 red, 1 green, 2 blue)
// and the direction it is shifted in.
struct HueAnchor {
  float fAngle;
  int iChannel;
  float fSign;
};
constexpr HueAnchor kAnchors[6] = {
    {40, 0, 1}, {90, 2, -1}, {140, 1, 1}, {220, 0, -1}, {270, 2, 1}, {320, 1, -1},
};

float LimitChannel(float f) { return f < 0 ? 0.0f : (f > 255 ? 255.0f : f); }

}  // namespace

CCVBalanceTransform::CCVBalanceTransform() { VResetZones(); }
CCVBalanceTransform::~CCVBalanceTransform() = default;

float CCVBalanceTransform::FTableGamma(int iStep) { return Gammas().af[std::clamp(iStep, kStepMin, kStepMax) + 50]; }

void CCVBalanceTransform::VResetZones() {
  m_aZones[0] = {25, 0, 0};
  m_aZones[1] = {50, 0, 0};
  m_aZones[2] = {75, 0, 0};
}

// Multiplies the lightness gamma into each channel, so the products range from 0.25 to 4. Opposite
// steps can cancel: lightness -50 gives 0.5 and red 50 gives 2.0, which makes 1.0 and leaves red
// alone.
void CCVBalanceTransform::VSetGammas(int iLightness, int iRed, int iGreen, int iBlue) {
  const float fLight = FTableGamma(iLightness);
  m_afGamma[0] = fLight * FTableGamma(iRed);
  m_afGamma[1] = fLight * FTableGamma(iGreen);
  m_afGamma[2] = fLight * FTableGamma(iBlue);
  m_fGammas = m_afGamma[0] != 1.0f || m_afGamma[1] != 1.0f || m_afGamma[2] != 1.0f;
}

void CCVBalanceTransform::VSetZones(int iHighPercent, int iHighX, int iHighY, int iMidPercent, int iMidX, int iMidY,
                                    int iShadowPercent, int iShadowX, int iShadowY) {
  int aiPercent[3] = {std::clamp(iHighPercent, 0, 100), std::clamp(iMidPercent, 0, 100),
                      std::clamp(iShadowPercent, 0, 100)};
  // The shadow limit wins and pulls the others down, midtone first. Percents of 60, 50 and 40
  // become 40, 40 and 40, so the thresholds never decrease and VApplyZones can test them in order.
  aiPercent[1] = std::min(aiPercent[1], aiPercent[2]);
  aiPercent[0] = std::min(aiPercent[0], aiPercent[1]);
  const int aiIn[6] = {iHighX, iHighY, iMidX, iMidY, iShadowX, iShadowY};
  int aiPoint[6];
  bool fAnyTint = false;
  for (int i = 0; i < 6; ++i) {
    aiPoint[i] = std::clamp(aiIn[i], kPointMin, kPointMax);
    fAnyTint |= aiPoint[i] != 0;
  }
  // Thresholds and points keep their old values here; they are not read while m_fZones is FALSE.
  if (!fAnyTint) {
    m_fZones = FALSE;
    return;
  }
  // Percent becomes a gray level: 25, 50 and 75 give 63, 127 and 191. Keeping to 1..254 leaves the
  // first and last intervals a length above zero.
  for (int z = 0; z < 3; ++z) m_aiThreshold[z] = std::clamp((int)((float)aiPercent[z] * 2.55f), 1, 254);
  std::copy(aiPoint, aiPoint + 6, m_aiPoint);
  m_fZones = TRUE;
}

void CCVBalanceTransform::VApplyGammas(int* piRed, int* piGreen, int* piBlue) const {
  int* apv[3] = {piRed, piGreen, piBlue};
  for (int c = 0; c < 3; ++c) {
    const int v = *apv[c];
    if (v == 0 || m_afGamma[c] == 0.0f) continue;
    // A gamma above 1 brightens: level 64 with gamma 2 becomes 255 * sqrt(64/255), about 127.7,
    // stored as 127. Levels 0 and 255 map to themselves.
    const float f = 255.0f * std::pow((float)v / 255.0f, 1.0f / m_afGamma[c]);
    *apv[c] = (int)LimitChannel(f);
  }
}

void CCVBalanceTransform::VInterpolateZone(int iGray, int iStart, int iEnd, int iX1, int iY1, int iX2, int iY2,
                                           float* pfMagnitude, float* pfAngle) {
  // The points are blended as x and y rather than as angles, so the tint passes through the
  // wheel's middle between opposite hues.
  const float t = iEnd != iStart ? (float)(iGray - iStart) / (float)(iEnd - iStart) : 0.0f;
  const float x = (float)iX1 + t * (float)(iX2 - iX1);
  const float y = (float)iY1 + t * (float)(iY2 - iY1);
  *pfMagnitude = std::sqrt(x * x + y * y);
  // atan2 gives -180..180 degrees; the loop below lifts negatives, because the anchor search
  // expects angles from 0 upwards.
  float a = std::atan2(y, x) * 180.0f / (float)3.141592653589793;
  while (a < 0) a += 360.0f;
  *pfAngle = a;
}

void CCVBalanceTransform::VApplyZones(int* piRed, int* piGreen, int* piBlue) const {
  const int c = 255 - *piRed, m = 255 - *piGreen, y = 255 - *piBlue;
  const int iHigh = std::max({c, m, y});
  const int iLow = std::min({c, m, y});  // the gray level: 0 white, 255 black
  // Ratio of smallest to largest ink amount: 1 for gray, 0 for a pure colour. White would divide
  // by zero and takes 1, but its magnitude is 0 anyway, as the curve starts at the wheel's centre.
  // It also ends there, so black is unchanged too.
  const float fNeutral = iHigh == 0 ? 1.0f : (float)iLow / (float)iHigh;

  const int* t = m_aiThreshold;
  const int* p = m_aiPoint;
  float fMag = 0, fAngle = 0;
  if (iLow <= t[0]) VInterpolateZone(iLow, 0, t[0], 0, 0, p[0], p[1], &fMag, &fAngle);
  else if (iLow <= t[1]) VInterpolateZone(iLow, t[0], t[1], p[0], p[1], p[2], p[3], &fMag, &fAngle);
  else if (iLow <= t[2]) VInterpolateZone(iLow, t[1], t[2], p[2], p[3], p[4], p[5], &fMag, &fAngle);
  else VInterpolateZone(iLow, t[2], 255, p[4], p[5], 0, 0, &fMag, &fAngle);
  fMag *= fNeutral;  // saturated colours take little of the tint

  int u = 0;
  while (u < 6 && kAnchors[u].fAngle <= fAngle) ++u;
  // Angles from 320 up, and those below 40, fall between the last anchor and the first. Angle 10
  // is handled as 370 between 320 and 400.
  u %= 6;
  const int l = u == 0 ? 5 : u - 1;
  float fUpper = kAnchors[u].fAngle;
  if (u == 0) {
    fUpper += 360.0f;
    if (kAnchors[l].fAngle > fAngle) fAngle += 360.0f;
  }
  // Share of the upper anchor. Angle 65 lies halfway between 40 and 90, so a magnitude of 20 adds
  // 10 to red and takes 10 from blue. Neighbouring anchors use different channels, so the two
  // assignments below don't overwrite each other.
  const float wu = (fAngle - kAnchors[l].fAngle) / (fUpper - kAnchors[l].fAngle);
  const float wl = 1.0f - wu;
  float afShift[3] = {};
  afShift[kAnchors[l].iChannel] = wl * fMag * kAnchors[l].fSign;
  afShift[kAnchors[u].iChannel] = wu * fMag * kAnchors[u].fSign;
  *piRed = (int)LimitChannel((float)*piRed + afShift[0]);
  *piGreen = (int)LimitChannel((float)*piGreen + afShift[1]);
  *piBlue = (int)LimitChannel((float)*piBlue + afShift[2]);
}

void CCVBalanceTransform::VTransformPixel(unsigned uRed, unsigned uGreen, unsigned uBlue, int* piRed, int* piGreen,
                                          int* piBlue) const {
  int r = (int)std::min(uRed, 255u), g = (int)std::min(uGreen, 255u), b = (int)std::min(uBlue, 255u);
  // Gammas run first, so the zones are chosen by the gray level after the lightness change.
  if (m_fGammas) VApplyGammas(&r, &g, &b);
  if (m_fZones) VApplyZones(&r, &g, &b);
  if (piRed != nullptr) *piRed = r;
  if (piGreen != nullptr) *piGreen = g;
  if (piBlue != nullptr) *piBlue = b;
}
