// The watermark part of the page picture: what the page sketch draws on the
// pages, filled from a watermark section by CCVUIBase::VFillWatermarkPreview.
#pragma once

#include "platform/base/wintypes.h"

struct CVWATERMARKPREVIEW {
  WCHAR szText[512];  // at most 255 characters used
  WCHAR szFont[512];  // at most 255 characters used (the sketch takes 31)
  int nShade;         // darkness 0..9; any other value: no watermark
  int nColor;         // 0 gray, 1 red, 2 yellow, 3 green, 4 cyan, 5 blue, 6 magenta
  int nStyle;         // 0 regular, 1 bold, 2 italic, 3 bold italic
  int nSize;          // points
  int nAngle;         // degrees, counter-clockwise
  int nLength;        // characters of szText
  BOOL bOwnAngle;     // the section's angle mode was not 0 (diagonal)
};
