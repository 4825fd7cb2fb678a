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

// The start of a plot with pictures of `width` by `height` pixels of 1-bit
// indexed colour, index 0 white and 1 black: image data configured as RGB,
// indexed by pixel, 1 bit an index, 8 bits a primary, then the source size.
std::string OneBitPictures(int width, int height) {
  return Esc("%1A") + Esc("*v6W") + std::string("\x00\x01\x01\x08\x08\x08", 6) + Esc("*v255a255b255c0I") +
         Esc("*v0a0b0c1I") + Esc("*r" + std::to_string(width) + "S") + Esc("*r" + std::to_string(height) + "T");
}

// Drawn at 300 dpi on a page of `width` by 10 pixels.
pagetest::Image Drawn(const std::string& plot, int width) {
  streamtest::Plotter plotter(width, 10, 300);
  plotter.Draw(streamtest::Decode(plot, streamtest::Mode::GL));
  return plotter.Page();
}

// Two pictures of one size, 8 by 2 pixels of 1-bit indexed colour, rows in
// PackBits (method 2), side by side: the size is given once, before the
// first. Ending a picture (ESC*rC) sets the compression method back to
// unencoded but keeps the source size, so the second picture gives only
// its method again and is drawn as fully as the first.
TEST(PlotterTest, TwoPicturesOfOneSizeAreBothDrawn) {
  std::string plot = OneBitPictures(8, 2);
  // one row: a literal run of one byte, all eight pixels index 1
  const std::string row = Esc("*b2W") + std::string("\x00\xFF", 2);
  for (int x : {0, 20}) {
    plot += Esc("*p" + std::to_string(x) + "x0Y") + Esc("*r1A") + Esc("*b2M") + row + row + Esc("*rC");
  }
  plot += Esc("%1B");

  const pagetest::Image page = Drawn(plot, 40);
  EXPECT_EQ(InkIn(page, 0, 0, 8, 2), 16) << "the first picture";
  EXPECT_EQ(InkIn(page, 20, 0, 28, 2), 16) << "the second picture";
  EXPECT_EQ(page.Ink(), 32u) << "nothing besides";
}

// A picture in PackBits (method 2), then one that gives no method: ending
// the first (ESC*rC) set the method back to unencoded, so the second's rows
// are its bytes as they stand. Both pictures are 16 by 2 pixels of 1-bit
// indexed colour. The second's row, 01 F0 0F, unencoded inks pixels 7 to 11
// (its third byte lies past the picture's 16 pixels); read as PackBits it
// would be a literal run of F0 0F, pixels 0 to 3 and 12 to 15.
TEST(PlotterTest, APictureAfterAnEndedOneIsUnencodedUnlessItSaysOtherwise) {
  std::string plot = OneBitPictures(16, 2);
  // first picture, method 2: a literal run of one byte, pixels 0 to 7
  const std::string packed = Esc("*b2W") + std::string("\x00\xFF", 2);
  plot += Esc("*p0x0Y") + Esc("*r1A") + Esc("*b2M") + packed + packed + Esc("*rC");
  const std::string unencoded = Esc("*b3W") + std::string("\x01\xF0\x0F", 3);
  plot += Esc("*p40x0Y") + Esc("*r1A") + unencoded + unencoded + Esc("*rC");
  plot += Esc("%1B");

  const pagetest::Image page = Drawn(plot, 80);
  EXPECT_EQ(InkIn(page, 0, 0, 8, 2), 16) << "the first picture";
  EXPECT_EQ(InkIn(page, 8, 0, 16, 2), 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(page.at(40 + x, y) != pagetest::kWhite, x >= 7 && x <= 11) << "second picture, pixel " << x << "," << y;
  EXPECT_EQ(page.Ink(), 26u) << "nothing besides";
}

// Unencoded rows of a 24-bit picture (RGB, direct by pixel, 8 bits a
// primary), 4 by 3 pixels. A row shorter than the picture is filled up
// with zero bytes: the pixels past its end are black, and a pixel cut
// within its three bytes keeps the bytes it has (80 then zeros: dark red).
// A full row after it is drawn as its bytes stand.
TEST(PlotterTest, AShortUnencodedColourRowIsFilledWithZeros) {
  std::string plot = Esc("%1A") + Esc("*v6W") + std::string("\x00\x03\x08\x08\x08\x08", 6) + Esc("*r4S") +
                     Esc("*r3T") + Esc("*p0x0Y") + Esc("*r1A") + Esc("*b0M");
  plot += Esc("*b6W") + std::string("\xFF\x00\x00\x00\xFF\x00", 6);  // red, green
  plot += Esc("*b4W") + std::string("\x00\x00\xFF\x80", 4);          // blue, 80 cut short
  plot += Esc("*b12W") + std::string(12, '\xFF');                        // four white pixels
  plot += Esc("*rC") + Esc("%1B");

  const pagetest::Image page = Drawn(plot, 10);
  const pagetest::Pixel kBlack{0, 0, 0}, kRed{0xFF, 0, 0}, kGreen{0, 0xFF, 0}, kBlue{0, 0, 0xFF}, kDark{0x80, 0, 0};
  const pagetest::Pixel expected[3][4] = {{kRed, kGreen, kBlack, kBlack},
                                          {kBlue, kDark, kBlack, kBlack},
                                          {pagetest::kWhite, pagetest::kWhite, pagetest::kWhite, pagetest::kWhite}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(page.at(x, y), expected[y][x]) << "pixel " << x << "," << y;
  EXPECT_EQ(page.Ink(), 8u) << "nothing besides";
}

// The plot's coordinate system turned by RO, counterclockwise by its angle
// and moved so that the turned plot lies where it lay, on a portrait plot
// (PS 2032,1016: 2 inches along the feed, 1 across) and one wider than
// long (PS 1016,2032), whose device axes run along their longer side: a
// 10 by 10 picture at the top left of the plot's set-up (P1 at the top left
// corner of the turned plot, y down, 100 units an inch) lands, on the sheet
// drawn at 100 dpi across the roll and down its feed, at the top left where
// the plot reads upright (the portrait plot turned 90, the wide one 180),
// and elsewhere turned: a further half turn takes it to the opposite
// corner, a quarter turn to a neighbouring one.
TEST(PlotterTest, TheCoordinateSystemTurnsAsRotateSays) {
  const struct {
    const char* ps;
    int angle, across, down;  // the sheet, pixels
    int left, top;            // where the picture lands
  } cases[] = {
      {"2032,1016", 90, 100, 200, 10, 10},  {"2032,1016", 270, 100, 200, 80, 180},
      {"2032,1016", 0, 100, 200, 80, 10},   {"2032,1016", 180, 100, 200, 10, 180},
      {"1016,2032", 180, 200, 100, 10, 10}, {"1016,2032", 0, 200, 100, 180, 80},
      {"1016,2032", 90, 200, 100, 180, 10}, {"1016,2032", 270, 200, 100, 10, 80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("PS") + c.ps + " RO" + std::to_string(c.angle));
    std::string plot = "IN;PS" + std::string(c.ps) + ";RO" + std::to_string(c.angle) +
                       ";SC;IP0,0,1016,-1016;IR0,100;SC0,100,0,100;" + Esc("%1A");
    plot += Esc("*v6W") + std::string("\x00\x01\x01\x08\x08\x08", 6);
    plot += Esc("*v255a255b255c0I") + Esc("*v0a0b0c1I");
    plot += Esc("*r10S") + Esc("*r10T") + Esc("*p10x10Y") + Esc("*r1A") + Esc("*b2M");
    for (int row = 0; row < 10; ++row) plot += Esc("*b3W") + std::string("\x01\xFF\xC0", 3);
    plot += Esc("*rC") + Esc("%1B");
    streamtest::Plotter plotter(c.across, c.down, 100);
    plotter.Draw(streamtest::Decode(plot, streamtest::Mode::GL));
    const pagetest::Image& page = plotter.Page();
    EXPECT_EQ(InkIn(page, c.left, c.top, c.left + 10, c.top + 10), 100);
    EXPECT_EQ(page.Ink(), 100u) << "nothing besides";
  }
}

}  // namespace
