// The tests' plotter against plots written by hand from the public
// definitions of PCL raster graphics: what it draws is what a printer draws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commonrenderextn/render/tests/plotter.h"

namespace {

std::string Esc(const std::string& command) { return "\x1b" + command; }

// Counts the inked pixels of the page within [x0, x1) x [y0, y1).
int InkIn(const pagetest::Image& page, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += page.at(x, y) != pagetest::kWhite;
  return n;
}

// Two pictures of one size, 8 by 2 pixels of 1-bit indexed colour, rows in
// PackBits (method 2), side by side: the size is given once, before the
// first. Ending a picture (ESC*rC) sets the compression method back to
// unencoded but keeps the source size, so the second picture gives only
// its method again and is drawn as fully as the first.
TEST(PlotterTest, TwoPicturesOfOneSizeAreBothDrawn) {
  std::string plot = Esc("%1A");
  // configure image data: RGB, indexed by pixel, 1 bit an index, 8 bits a primary
  plot += Esc("*v6W") + std::string("\x00\x01\x01\x08\x08\x08", 6);
  plot += Esc("*v255a255b255c0I") + Esc("*v0a0b0c1I");
  plot += Esc("*r8S") + Esc("*r2T");
  // one row: a literal run of one byte, all eight pixels index 1
  const std::string row = Esc("*b2W") + std::string("\x00\xFF", 2);
  for (int x : {0, 20}) {
    plot += Esc("*p" + std::to_string(x) + "x0Y") + Esc("*r1A") + Esc("*b2M") + row + row + Esc("*rC");
  }
  plot += Esc("%1B");

  streamtest::Plotter plotter(40, 10, 300);
  plotter.Draw(streamtest::Decode(plot, streamtest::Mode::GL));
  const pagetest::Image& page = plotter.Page();
  EXPECT_EQ(InkIn(page, 0, 0, 8, 2), 16) << "the first picture";
  EXPECT_EQ(InkIn(page, 20, 0, 28, 2), 16) << "the second picture";
  EXPECT_EQ(page.Ink(), 32u) << "nothing besides";
}

}  // namespace
