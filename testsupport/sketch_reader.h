// Reading back a picture of the page sketch: where the first page's bar
// chart and letter glyph lie, which way that page reads, the black frame of
// the sheet around them, and whether a paper roll is drawn. The sketch draws
// the chart as four bars standing side by side (red, yellow, green, blue)
// at the page's bottom left and the blue capital E at its top left; the page
// reads the way the line from the red bar to the green one (its right) and
// the line from the chart to the glyph (its top) point.
#pragma once

#include <string>
#include <vector>

#include "platform/windows.h"

namespace cvxtest {

// Pixels of a window or bitmap, rows top to bottom (COLORREF 0x00BBGGRR).
struct SketchPixels {
  int width = 0, height = 0;
  std::vector<COLORREF> px;
  COLORREF at(int x, int y) const { return px[(size_t)y * (size_t)width + (size_t)x] & 0xFFFFFF; }
};

// The pixels a window shows (its client area).
SketchPixels WindowPixels(HWND hwnd);

enum class PageTurn {
  kUnread,                  // no chart or no glyph found
  kUpright,                 // top up, right to the right
  kQuarterClockwise,        // top to the right
  kHalf,                    // top down
  kQuarterCounterClockwise, // top to the left
  kMirrored,                // right and top do not make a turned page
};

struct SketchPage {
  PageTurn turn = PageTurn::kUnread;
  RECT chart{};       // the four bars, right and bottom excluded
  RECT glyph{};       // the blue letter
  RECT frame{};       // the sheet's frame around both (black, or the roll's gray paper edge where
                      // it lies on the page's edge); empty when a side is missing
  bool roll = false;  // a paper roll (its spindle caps) is drawn
};

SketchPage ReadSketchPage(const SketchPixels& pixels);
std::string TurnName(PageTurn turn);
// For failure messages: the turn, the boxes found and the roll.
std::string Describe(const SketchPage& page);

}  // namespace cvxtest
