// The colour preview transform: curves, white points and the per-pixel
// stages. All arithmetic is in double precision; conversions to integers
// truncate toward zero unless a rounding is written out.
#include "oemui/ui/pages/color/colortransform.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Turns slider steps into lookup curves and a target white point, then runs single pixels through
// them. BUpdate rebuilds just the parts whose step differs from the cached one and sets the valid
// flag; VTransformPixel leaves pixels alone while that flag is FALSE, so an update has to succeed
// first. A pixel passes brightness, inks, colour tone and saturation in that order, and each stage
// hands on values within 0..255, which the next one can use as table indexes. A stage whose cached
// steps are 0 is skipped.
constexpr double kInv255 = 0.00392156862745098;
constexpr double kOneThird = 0.3333333333333333;

// 65536 x (i/255)^2 rounded half up (the darkening base) and its mirror
// 65536 - square[255 - i] (the lightening base), 8.8 fixed point.
struct ToneBases {
  uint32_t square[256];
  uint32_t inverse[256];
  ToneBases() {
    for (int i = 0; i < 256; ++i) square[i] = (uint32_t)std::floor(65536.0 * i * i / 65025.0 + 0.5);
    // Needs the finished square table, since inverse[0] already reads square[255]. That entry is
    // 65536, one more than 16 bits can hold.
    for (int i = 0; i < 256; ++i) inverse[i] = 65536 - square[255 - i];
  }
};

const ToneBases& Bases() {
  static const ToneBases bases;
  return bases;
}

// White points of the colour-tone steps, warmest first (X, Z; Y is 1).
constexpr double kToneWhite[9][2] = {
    {0.9763, 0.7199}, {0.9638, 0.8241}, {0.9656, 0.9203}, {0.9523, 1.008},  {0.9502, 1.0875},
    {0.9496, 1.1598}, {0.9495, 1.2251}, {0.9502, 1.284},  {0.951, 1.3374},
};

int ClampByte(double d) {
  if (!(d > 0)) return 0;  // also NaN
  // The comparison comes before the cast because converting a double outside the range of int is
  // undefined.
  return d >= 255 ? 255 : (int)d;
}
int ClampByteInt(int i) { return std::clamp(i, 0, 255); }
double Clamp01(double d) { return d < 0 ? 0 : (d > 1 ? 1 : d); }

}  // namespace

CCVColorTransform::CCVColorTransform() = default;
CCVColorTransform::~CCVColorTransform() = default;

// Blends the identity with a base curve; the weight w grows by 0.02 a step and reaches 1 at 50. At
// step -25 and i = 128 the base is 16513, so v = (0.5 x 32768 + 0.5 x 16513) / 256 = 96.25 and the
// entry is 96. At step -50 entry 255 comes to 256, which the clamp brings back to 255.
BOOL CCVColorTransform::BBuildToneCurve(int iStep, BYTE* pbCurve) {
  if (iStep < -50 || iStep > 50 || pbCurve == nullptr) return FALSE;
  if (iStep == 0) {
    for (int i = 0; i < 256; ++i) pbCurve[i] = (BYTE)i;
    return TRUE;
  }
  const double w = std::abs(iStep) * 0.02;
  const uint32_t* pBase = iStep < 0 ? Bases().square : Bases().inverse;
  for (int i = 0; i < 256; ++i) {
    const double v = ((1 - w) * i * 256 + w * pBase[i]) * 0.00390625;
    pbCurve[i] = (BYTE)ClampByte(std::trunc(v));
  }
  return TRUE;
}

void CCVColorTransform::VSetToneWhitePoint(int iStep) {
  // a step outside -50..50 can only come from a damaged stored setting: it
  // takes the nearer end of the scale rather than leaving the table
  iStep = std::clamp(iStep, -50, 50);
  // Step 50 gives row 0 and step 0 gives row 4, the same white that VApplyColorTone divides by.
  // Step 10 gives 3.2, so rows 3 and 4 mix 0.8 to 0.2: X = 0.95188, Z = 1.0239.
  const double x = 4 - 0.08 * iStep;
  const int n = (int)x;
  // Step -50 lands on the last row, where n + 1 would read past the table, so this end has a fixed
  // white.
  if (n >= 8) {
    m_dTargetWhiteX = 0.9523;
    m_dTargetWhiteZ = 1.3855;
    return;
  }
  const double f = x - n;
  m_dTargetWhiteX = (1 - f) * kToneWhite[n][0] + f * kToneWhite[n + 1][0];
  m_dTargetWhiteZ = (1 - f) * kToneWhite[n][1] + f * kToneWhite[n + 1][1];
}

// Takes the ink common to all three as black and puts its curve value back in its place. With the
// colour inks at 0 and black at 50, pixel 100, 150, 200 has inks 155, 105, 55; the common 55
// becomes 98, and the pixel ends as 57, 107, 157.
void CCVColorTransform::VApplyInkCurves(int* piRed, int* piGreen, int* piBlue) const {
  const int c = m_abCyan[ClampByteInt(255 - *piRed)];
  const int m = m_abMagenta[ClampByteInt(255 - *piGreen)];
  const int y = m_abYellow[ClampByteInt(255 - *piBlue)];
  const int k = std::min({c, m, y});
  const int k2 = m_abBlack[k];
  *piRed = ClampByteInt(255 - (c - k + k2));
  *piGreen = ClampByteInt(255 - (m - k + k2));
  *piBlue = ClampByteInt(255 - (y - k + k2));
}

void CCVColorTransform::VApplyColorTone(int* piRed, int* piGreen, int* piBlue) const {
  const double r = *piRed * kInv255, g = *piGreen * kInv255, b = *piBlue * kInv255;
  const double X = 0.4306 * r + 0.3415 * g + 0.1784 * b;
  const double Y = 0.222 * r + 0.7067 * g + 0.0713 * b;
  const double Z = 0.0202 * r + 0.1295 * g + 0.9394 * b;
  // the source white point is fixed, whatever the step
  const double fy = std::pow(Y, kOneThird);
  const double fx = std::pow(X * 1.0524100189433803, kOneThird);
  const double fz = std::pow(Z * 0.9195402298850575, kOneThird);
  const double a = 500 * (fx - fy);
  const double bb = 200 * (fy - fz);
  // Y itself goes unchanged into the output matrix; only X and Z are rescaled to the target white.
  const double fy2 = Y <= 0.008856 ? 7.787 * Y + 0.13793103448275862 : fy;
  auto back = [](double v) { return v > 0.2068927064827586 ? v * v * v : (v - 0.13793103448275862) * 0.1284191601386927; };
  const double X3 = back(fy2 + 0.002 * a) * m_dTargetWhiteX;
  const double Z3 = back(fy2 - 0.005 * bb) * m_dTargetWhiteZ;
  const double R1 = Clamp01(3.0627 * X3 - 1.3928 * Y - 0.4759 * Z3);
  const double G1 = Clamp01(1.8756 * Y + 0.0417 * Z3 - 0.9689 * X3);
  const double B1 = Clamp01(0.0585 * X3 - 0.2286 * Y + 1.069 * Z3);
  // near white the original shows through, so paper stays paper
  double t = ((r + g + b) - 2.73) * 3.7037037037037033;
  // t reaches 1 at pure white, where the sum is 3, and is negative below a sum of 2.73. Grey 240
  // sums to about 2.82 and keeps about 35% of its original value.
  if (t < 0) t = 0;
  *piRed = ClampByte(std::trunc(255 * ((1 - t) * R1 + t * r)));
  *piGreen = ClampByte(std::trunc(255 * ((1 - t) * G1 + t * g)));
  *piBlue = ClampByte(std::trunc(255 * ((1 - t) * B1 + t * b)));
}

// Goes to hue and saturation and back to RGB, keeping the channel sum apart from rounding and
// clamping. At step -50, pixel 200, 100, 100 has hue 0 and saturation 0.25 (index 64); the curve
// gives 16, and the result is 150, 125, 125.
void CCVColorTransform::VRgbToHueSaturation(int* piRed, int* piGreen, int* piBlue) const {
  const int R = *piRed, G = *piGreen, B = *piBlue;
  const int sum = R + G + B;
  const double I = sum * kOneThird;
  const int m = std::min({R, G, B});
  const double S = sum == 0 ? 0 : 1 - m / I;
  const long long D = (long long)(R - G) * (R - G) + (long long)(R - B) * (G - B);
  double H = 0;
  // D is 0 only when the three channels are equal; such a grey has no hue, and the division below
  // would fail.
  if (D != 0) {
    // rounding can carry the cosine a hair past 1; arccos has no answer there
    const double c = std::clamp(0.5 * (2 * R - G - B) / std::sqrt((double)D), -1.0, 1.0);
    H = std::acos(c) * 57.3;
  }
  // The arccosine covers only half the circle; more blue than green means the other half.
  if (B > G) H = 360 - H;
  const int n = std::clamp((int)(S * 255 + 0.5), 0, 255);
  const int s = n != 0 ? m_abSaturation[n] : 0;
  const double s1 = s * kInv255;
  // The inverse of the 57.3 used above, so an angle converts back to the same radians.
  constexpr double k = 0.017452006980802792;
  double r, g, b;
  if (H <= 120) {
    b = (1 - s1) / 3;
    r = (1 + s1 * std::cos(H * k) / std::cos((60 - H) * k)) / 3;
    g = 1 - (r + b);
  } else if (H <= 240) {
    const double H1 = H - 120;
    r = (1 - s1) / 3;
    g = (1 + s1 * std::cos(H1 * k) / std::cos((60 - H1) * k)) / 3;
    b = 1 - (r + g);
  } else {
    const double H1 = H - 240;
    g = (1 - s1) / 3;
    b = (1 + s1 * std::cos(H1 * k) / std::cos((60 - H1) * k)) / 3;
    r = 1 - (g + b);
  }
  *piRed = ClampByte(std::trunc(sum * r + 0.5));
  *piGreen = ClampByte(std::trunc(sum * g + 0.5));
  *piBlue = ClampByte(std::trunc(sum * b + 0.5));
}

BOOL CCVColorTransform::BUpdate(signed char chSaturation, signed char chBrightness, signed char chColorTone, signed char chBlack, signed char chCyan,
                                signed char chMagenta, signed char chYellow) {
  // Stays FALSE on the early return for the inks, so a refused step stops all pixel changes.
  m_fValid = FALSE;
  BOOL fOk = TRUE;
  if (chBrightness != m_achCached[kBrightness]) {
    if (BBuildToneCurve(chBrightness, m_abBrightness)) m_achCached[kBrightness] = chBrightness;
    else fOk = FALSE;
  }
  if (chSaturation != m_achCached[kSaturation]) {
    if (BBuildToneCurve(chSaturation, m_abSaturation)) m_achCached[kSaturation] = chSaturation;
    else fOk = FALSE;
  }
  // This part cannot fail, because the step is clamped instead of refused.
  if (chColorTone != m_achCached[kColorTone]) {
    VSetToneWhitePoint(chColorTone);
    m_achCached[kColorTone] = chColorTone;
  }
  // One changed ink rebuilds all four curves: the arrays start zero-filled, and VApplyInkCurves
  // reads every one, so inks at step 0 need their identity curve too.
  if (chBlack != m_achCached[kBlack] || chCyan != m_achCached[kCyan] || chMagenta != m_achCached[kMagenta] ||
      chYellow != m_achCached[kYellow]) {
    // the four ink curves go together; the first refusal ends the update
    if (!BBuildToneCurve(chBlack, m_abBlack) || !BBuildToneCurve(chCyan, m_abCyan) ||
        !BBuildToneCurve(chMagenta, m_abMagenta) || !BBuildToneCurve(chYellow, m_abYellow))
      return FALSE;
    m_achCached[kBlack] = chBlack;
    m_achCached[kCyan] = chCyan;
    m_achCached[kMagenta] = chMagenta;
    m_achCached[kYellow] = chYellow;
  }
  m_fValid = fOk;
  return fOk;
}

void CCVColorTransform::VTransformPixel(BYTE* pbRed, BYTE* pbGreen, BYTE* pbBlue) {
  if (!m_fValid || pbRed == nullptr || pbGreen == nullptr || pbBlue == nullptr) return;
  int r = *pbRed, g = *pbGreen, b = *pbBlue;
  // The test is needed for more than speed: at step 0 the curve may never have been built, and its
  // zeros would turn the pixel black.
  if (m_achCached[kBrightness] != 0) {
    r = m_abBrightness[r];
    g = m_abBrightness[g];
    b = m_abBrightness[b];
  }
  if (m_achCached[kBlack] != 0 || m_achCached[kCyan] != 0 || m_achCached[kMagenta] != 0 || m_achCached[kYellow] != 0)
    VApplyInkCurves(&r, &g, &b);
  if (m_achCached[kColorTone] != 0) VApplyColorTone(&r, &g, &b);
  if (m_achCached[kSaturation] != 0) VRgbToHueSaturation(&r, &g, &b);
  *pbRed = (BYTE)r;
  *pbGreen = (BYTE)g;
  *pbBlue = (BYTE)b;
}
