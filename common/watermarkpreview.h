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

// The ink a watermark is drawn in, on the page picture and on the printed
// page alike: darkness 0..9 gives the channel value of its light component
// (215, 185, 165, 135, 120, 100, 70, 50, 30, 0), and the colour (0 gray,
// 1 red, 2 yellow, 3 green, 4 cyan, 5 blue, 6 magenta, any other gray)
// takes its own channels full. A darkness outside 0..9 is taken as 0.
COLORREF CrWatermarkInk(int shade, int colour);

// The start point of a text w wide and t high (its height with the font's
// external leading) drawn at angleDeg degrees counter-clockwise, such that
// its middle lies on (cx, cy).
void VCenteredTextStart(double w, double t, double angleDeg, int cx, int cy, int* x, int* y);
