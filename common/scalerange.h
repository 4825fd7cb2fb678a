// The percentages a page is printed at, and the settings that carry one.
// The print processor scales a page by 25 up to 400 percent, up to 1000 on
// a large-format printer; the option tree's Scaling item, a print ticket's
// scale and a job's option offer the same range.
#pragma once

#include <algorithm>

#include "common/devmode.h"
#include "platform/base/wintypes.h"

inline constexpr LONG kCVScaleLeast = 25;

// The largest percentage: on a large-format printer (printer class
// "CVWidebed") 1000, on the others 400.
inline constexpr LONG LCVScaleMost(bool fLargeFormat) { return fLargeFormat ? 1000 : 400; }

// A percentage asked for, brought into the printer's range.
inline constexpr LONG LCVScaleInRange(LONG lPercent, bool fLargeFormat) {
  return std::clamp<LONG>(lPercent, kCVScaleLeast, LCVScaleMost(fLargeFormat));
}

// The page printed at a percentage of its size, not on another paper: the
// private part's resizing fields.
inline void VCVSetScalePercent(PRIVATEDEVMODE* pdm, LONG lPercent) {
  pdm->dwFitToOtherSize = 0;
  pdm->sScaling = (SHORT)lPercent;
  pdm->sLayoutScaling = (SHORT)lPercent;
  pdm->flScalingFactor = (FLOAT)lPercent / 100.0f;
  if (lPercent != 100) pdm->dwScalePage = 0;
}
