// CCVBalanceTransform: the "After:" picture of the colour and gray balance
// dialogs. Two stages: per-channel gamma curves from a lightness step and
// (colour dialog) one balance step per channel, and a tint by gray level
// (gray dialog): the highlight, midtone and shadow zones each carry a point
// on a colour wheel, a pixel takes the point interpolated for its gray
// level, weighted by how neutral it is. Single precision throughout; a fresh
// transform leaves pixels unchanged until a set-up turns a stage on.
#pragma once

#include <array>

#include "platform/windows.h"

class CCVBalanceTransform {
 public:
  struct Zone {
    int iPercent;  // where the zone ends, 0..100 of the gray scale
    int iX;        // its point on the wheel, -50..50
    int iY;
  };

  CCVBalanceTransform();
  ~CCVBalanceTransform();

  // Zones back to (25, 0, 0), (50, 0, 0), (75, 0, 0).
  void VResetZones();
  // The three gammas from the steps (each clamped to -50..50).
  void VSetGammas(int iLightness, int iRed, int iGreen, int iBlue);
  // Thresholds and points of the zones; all points 0 turns the stage off.
  void VSetZones(int iHighPercent, int iHighX, int iHighY, int iMidPercent, int iMidX, int iMidY, int iShadowPercent,
                 int iShadowX, int iShadowY);
  void VTransformPixel(unsigned uRed, unsigned uGreen, unsigned uBlue, int* piRed, int* piGreen, int* piBlue) const;

  // ---- the steps and zones the owner keeps here and passes to the set-ups
  int m_iLightness = 0;
  int m_aiChannel[3] = {};  // cyan-red, magenta-green, yellow-blue
  Zone m_aZones[3];         // highlight, midtone, shadow

  // ---- state after the set-ups (read by tests)
  BOOL BZonesOn() const { return m_fZones; }
  BOOL BGammasOn() const { return m_fGammas; }
  float FGamma(int iChannel) const { return m_afGamma[iChannel]; }
  int IThreshold(int iZone) const { return m_aiThreshold[iZone]; }
  static float FTableGamma(int iStep);

 private:
  void VApplyGammas(int* piRed, int* piGreen, int* piBlue) const;
  void VApplyZones(int* piRed, int* piGreen, int* piBlue) const;
  static void VInterpolateZone(int iGray, int iStart, int iEnd, int iX1, int iY1, int iX2, int iY2,
                               float* pfMagnitude, float* pfAngle);

  static constexpr int kStepMax = 50, kStepMin = -50;
  static constexpr int kPointMax = 50, kPointMin = -50;
  BOOL m_fZones = FALSE;
  BOOL m_fGammas = FALSE;
  float m_afGamma[3] = {1.0f, 1.0f, 1.0f};
  int m_aiThreshold[3] = {};
  int m_aiPoint[6] = {};  // x, y of highlight, midtone, shadow
};
