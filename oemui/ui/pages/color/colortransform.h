// CCVColorTransform: the "After:" picture of the Advanced Color Settings
// dialog. One 8-bit RGB pixel goes through brightness, ink amounts, colour
// tone and saturation, each driven by a step of -50..50 (0: no change).
// Brightness, saturation and the four inks are 256-entry curves rebuilt only
// when their own step changes; the colour tone moves the white point the
// pixel leaves the Lab-like space with. On-screen preview only: nothing here
// touches print data.
#pragma once

#include "platform/windows.h"

class CCVColorTransform {
 public:
  CCVColorTransform();
  virtual ~CCVColorTransform();
  // Brings the curves in line with the steps (in this order: saturation,
  // brightness, colour tone, black, cyan, magenta, yellow). FALSE when a
  // curve step lies outside -50..50; pixels then pass unchanged until a
  // later update succeeds.
  BOOL BUpdate(signed char chSaturation, signed char chBrightness, signed char chColorTone, signed char chBlack, signed char chCyan, signed char chMagenta,
               signed char chYellow);
  // Transforms one pixel in place, red first.
  virtual void VTransformPixel(BYTE* pbRed, BYTE* pbGreen, BYTE* pbBlue);

  // ---- the stages, public for the dialog's picture code and for tests
  // The tone curve of a step: identity at 0, bent down below, up above.
  static BOOL BBuildToneCurve(int iStep, BYTE* pbCurve);
  void VSetToneWhitePoint(int iStep);
  void VApplyInkCurves(int* piRed, int* piGreen, int* piBlue) const;
  void VApplyColorTone(int* piRed, int* piGreen, int* piBlue) const;
  void VRgbToHueSaturation(int* piRed, int* piGreen, int* piBlue) const;

  double DTargetWhiteX() const { return m_dTargetWhiteX; }
  double DTargetWhiteZ() const { return m_dTargetWhiteZ; }
  BOOL BValid() const { return m_fValid; }

 private:
  enum { kSaturation, kBrightness, kColorTone, kBlack, kCyan, kMagenta, kYellow, kStepCount };

  BYTE m_abSaturation[256] = {};
  BYTE m_abBrightness[256] = {};
  BYTE m_abBlack[256] = {};
  BYTE m_abCyan[256] = {};
  BYTE m_abMagenta[256] = {};
  BYTE m_abYellow[256] = {};
  double m_dTargetWhiteX = 0.9502;
  double m_dTargetWhiteZ = 1.0875;
  BOOL m_fValid = FALSE;
  signed char m_achCached[kStepCount] = {};
};
