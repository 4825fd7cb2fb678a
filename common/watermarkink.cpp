// Where and in which ink a watermark is drawn (common/watermarkpreview.h).
#include <cmath>

#include "common/watermarkpreview.h"

namespace {

// Turns a shade and colour number into an ink, and finds where rotated text must start to be
// centred on a point; the two functions share no state.
constexpr double kWatermarkPi = 3.14159265358979323846;
constexpr int kWatermarkShades[10] = {215, 185, 165, 135, 120, 100, 70, 50, 30, 0};

}  // namespace

COLORREF CrWatermarkInk(int shade, int colour) {
  const int v = kWatermarkShades[shade >= 0 && shade <= 9 ? shade : 0];
  int r = v, g = v, b = v;
  switch (colour) {
    case 1: r = 255; break;
    case 2: r = g = 255; break;
    case 3: g = 255; break;
    case 4: g = b = 255; break;
    case 5: b = 255; break;
    case 6: r = b = 255; break;
    default: break;
  }
  return RGB(r, g, b);
}

void VCenteredTextStart(double w, double t, double angleDeg, int cx, int cy, int* x, int* y) {
  const double r = std::hypot(w / 2, t / 2);
  // The direction from the middle to the unrotated top-left corner, with y upwards: w 80 and t 60
  // give r 50, a start 40 left and 30 above.
  const double phi = w == 0 ? 0.0 : kWatermarkPi - std::atan((t / 2) / (w / 2));
  double theta = std::fmod(angleDeg * kWatermarkPi / 180.0 + phi, 2 * kWatermarkPi);
  if (theta < 0) theta += 2 * kWatermarkPi;
  *x = cx + (int)(r * std::cos(theta));
  *y = cy - (int)(r * std::sin(theta));
}
