/*
 * Measures and places text for the back ends and draws the sample pages through the Canvas calls.
 * Font makes a font twice, in the back end and on a private memory DC; Width, Text and Paragraph
 * measure on that DC, and Text passes the advances on to ShowText. The page functions are plain
 * sequences of select and draw calls that end with Finish. Their noise starts from fixed seeds, so
 * the pictures come out the same on each run. Where a page deletes a pen or brush, it first
 * selects a stock object in its place.
 */
#include "models/documents/drawing.h"

#include <algorithm>
#include <cmath>

namespace cvxdocs {

Canvas::Canvas() { ref_ = CreateCompatibleDC(nullptr); }

Canvas::~Canvas() {
  // The DC goes first, because the font is still selected into it.
  DeleteDC(ref_);
  if (font_) DeleteObject(font_);
}

// Measuring follows the font created last, not the one selected last. A page therefore creates a
// font, selects it and sets its text before creating another; going back to an older handle would
// draw one font with the advances of another.
uint32_t Canvas::Font(int height, int weight, const char* face) {
  const uint32_t handle = MakeFont(height, weight, face);
  // the same font on the measuring DC
  LOGFONTW w{};
  w.lfHeight = height;
  w.lfWeight = weight;
  // Stops at 31 characters so that the zeroed last element of the 32 ends the name. The cast
  // widens byte by byte, which suits ASCII names.
  for (int i = 0; face[i] && i < 31; ++i) w.lfFaceName[i] = (WCHAR)face[i];
  if (font_) DeleteObject(font_);
  font_ = CreateFontIndirectW(&w);
  SelectObject(ref_, font_);
  return handle;
}

int Canvas::Width(const std::u16string& s) {
  SIZE sz{0, 0};
  GetTextExtentPoint32W(ref_, s.data(), (int)s.size(), &sz);
  return sz.cx;
}

void Canvas::Text(int x, int y, const std::u16string& s) {
  std::vector<INT> cum(s.size());
  SIZE sz;
  // With no fit count asked for, the maximum extent of 0 is ignored and the whole text is
  // measured. cum holds running widths, so the advances are differences: 50, 90, 130 gives 50, 40,
  // 40.
  GetTextExtentExPointW(ref_, s.data(), (int)s.size(), 0, nullptr, cum.data(), &sz);
  std::vector<uint32_t> dx(s.size());
  for (size_t i = 0; i < s.size(); ++i) dx[i] = (uint32_t)(cum[i] - (i ? cum[i - 1] : 0));
  ShowText(x, y, s, dx, sz);
}

// Fills lines greedily: a word joins the line while the trial text fits, else the line is set and
// the word starts the next one. Empty text sets nothing and returns y unchanged.
int Canvas::Paragraph(int x, int y, int width, int lineHeight, const std::u16string& text) {
  std::u16string line;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find(u' ', i);
    if (j == std::u16string::npos) j = text.size();
    std::u16string word = text.substr(i, j - i);
    std::u16string trial = line.empty() ? word : line + u" " + word;
    // A first word is taken without the width test, so a word wider than the line gets a line of
    // its own instead of an empty line before it.
    if (!line.empty() && Width(trial) > width) {
      Text(x, y, line);
      y += lineHeight;
      line = word;
    } else {
      line = trial;
    }
    i = j + 1;
  }
  // The loop sets a line only when the next word overflows it, so the last line is still waiting
  // here.
  if (!line.empty()) {
    Text(x, y, line);
    y += lineHeight;
  }
  return y;
}

void TextPage(Canvas& p) {
  // Margins of 750 pixels are 1.25 inches and leave a text width of 3600 pixels, or 6 inches.
  const int left = 750, width = kPageW - 2 * 750;
  p.BackgroundMode(TRANSPARENT);
  p.TextAlign(TA_TOP | TA_LEFT);
  // Character heights are pixels at 600 dpi: 200 is 24 points, the 92 of the body about 11 and the
  // 67 of the footer about 8.
  uint32_t title = p.Font(-200, 700, "DejaVu Sans");
  p.Select(title);
  p.TextColor(RGB(0x1F, 0x3A, 0x60));
  p.Text(left, 600, u"Northwind Bicycle Works");
  uint32_t rule = p.Pen(PS_SOLID, 8, RGB(0x1F, 0x3A, 0x60));
  p.Select(rule);
  p.MoveTo(left, 900);
  p.LineTo(left + width, 900);
  uint32_t body = p.Font(-92, 400, "DejaVu Serif");
  p.Select(body);
  p.TextColor(RGB(0, 0, 0));
  int y = 1100;
  p.Text(left, y, u"14 March 2026");
  y += 250;
  p.Text(left, y, u"Dear customer,");
  y += 220;
  const char16_t* paras[] = {
      u"Thank you for your order of the Touring 28 frame set. Your frame has been brazed, inspected and painted in "
      u"the colour you chose, and it leaves our workshop this week together with the parts listed below.",
      u"Every frame is measured on the alignment table before it is painted; the measurements of yours are "
      u"enclosed. Please keep them with the warranty card: they help us if the frame ever needs attention.",
      u"The headset and the bottom bracket are fitted and adjusted. The wheels are trued and tensioned, but "
      u"spokes settle during the first hundred kilometres, so we recommend a check after the first rides.",
      u"If anything is not as you expect, call our workshop or write to us. We are glad to help."};
  // Paragraph returns the y below its last line, so the next one starts 90 pixels further down,
  // whatever number of lines was set.
  for (const char16_t* para : paras) y = p.Paragraph(left, y, width, 130, para) + 90;
  y += 100;
  p.Text(left, y, u"With kind regards,");
  y += 300;
  uint32_t sig = p.Font(-92, 700, "DejaVu Serif");
  p.Select(sig);
  p.Text(left, y, u"Martha Lindqvist, workshop manager");
  uint32_t foot = p.Font(-67, 400, "DejaVu Sans");
  p.Select(foot);
  p.TextColor(RGB(0x60, 0x60, 0x60));
  p.Text(left, kPageH - 600, u"Northwind Bicycle Works - Harbour Road 12 - page 1 of 1");
  p.Finish();
}

void ShapesPage(Canvas& p) {
  p.BackgroundMode(TRANSPARENT);
  uint32_t title = p.Font(-150, 700, "DejaVu Sans");
  p.Select(title);
  p.Text(600, 500, u"Sales by quarter");
  // axes
  uint32_t axis = p.Pen(PS_SOLID, 6, RGB(0, 0, 0));
  p.Select(axis);
  p.Polyline({{800, 900}, {800, 3100}, {4500, 3100}});
  // dashed guides
  uint32_t guide = p.Pen(PS_DASH, 0, RGB(0x90, 0x90, 0x90));
  p.Select(guide);
  // Guides at 1100, 1600, 2100 and 2600; 3100 is left out because the axis runs there.
  for (int gy = 1100; gy < 3100; gy += 500) {
    p.MoveTo(800, gy);
    p.LineTo(4500, gy);
  }
  // bars
  const int heights[4] = {1200, 1750, 900, 1500};
  const COLORREF colours[4] = {RGB(0x2E, 0x75, 0xB6), RGB(0xC5, 0x5A, 0x11), RGB(0x70, 0xAD, 0x47),
                               RGB(0xFF, 0xC0, 0x00)};
  uint32_t outline = p.Pen(PS_SOLID, 4, RGB(0x20, 0x20, 0x20));
  p.Select(outline);
  uint32_t label = p.Font(-80, 400, "DejaVu Sans");
  p.Select(label);
  for (int i = 0; i < 4; ++i) {
    uint32_t b = p.Brush(colours[i]);
    p.Select(b);
    // Bars are 500 wide at a pitch of 850 and stand on the axis at y = 3100. The first spans x
    // 1100 to 1600 with its top at 3100 - 1200 = 1900.
    int x = 1100 + i * 850;
    p.Rectangle(x, 3100 - heights[i], x + 500, 3100);
    std::u16string q = u"Q" + std::u16string(1, (char16_t)(u'1' + i));
    p.Text(x + 180, 3180, q);
    // GDI does not delete a brush that is selected into a DC, so the stock brush takes its place
    // first.
    p.Select(kStock | WHITE_BRUSH);
    p.Delete(b);
  }
  // trend curve
  uint32_t trend = p.Pen(PS_SOLID, 12, RGB(0xC0, 0x00, 0x00));
  p.Select(trend);
  p.PolyBezier({{1350, 2000}, {2200, 1000}, {3300, 2600}, {4250, 1500}});
  // pie of the year's share
  p.Select(outline);
  p.Select(p.Font(-120, 700, "DejaVu Sans"));
  p.Text(600, 3700, u"Share by region");
  const int cx = 2000, cy = 5000, r = 1000;
  // The shares add up to 1, so the last slice ends where the first began.
  const double shares[4] = {0.42, 0.27, 0.19, 0.12};
  double a = 0;
  for (int i = 0; i < 4; ++i) {
    double b2 = a + shares[i] * 2 * M_PI;
    uint32_t br = p.Brush(colours[i]);
    p.Select(br);
    // Sine is subtracted because y grows downwards, which makes the slices follow each other
    // counter-clockwise. The first goes from (3000, 5000) to an angle of 0.42 * 2 pi = 2.64, the
    // point (1124, 4519).
    p.Pie(cx - r, cy - r, cx + r, cy + r, {cx + (int)(r * cos(a)), cy - (int)(r * sin(a))},
          {cx + (int)(r * cos(b2)), cy - (int)(r * sin(b2))});
    p.Select(kStock | WHITE_BRUSH);
    p.Delete(br);
    a = b2;
  }
  // legend: hatched box, rounded frame, ellipse marker
  uint32_t hatch = p.Brush(RGB(0x40, 0x40, 0x40), BS_HATCHED, HS_DIAGCROSS);
  p.Select(hatch);
  p.RoundRect(3400, 4100, 4600, 5900, 200, 200);
  uint32_t marker = p.Brush(RGB(0xFF, 0xFF, 0xFF));
  p.Select(marker);
  p.Ellipse(3700, 4700, 4300, 5300);
  p.Select(p.Font(-80, 400, "DejaVu Sans"));
  p.Text(600, 6200, u"Figures are in thousands of units; the curve shows the moving trend.");
  p.Finish();
}

void PhotoPage(Canvas& p) {
  // a 240 x 160 landscape: sky, sun, hills, a lake with its reflection
  const int w = 240, h = 160;
  size_t stride = ((size_t)w * 3 + 3) & ~(size_t)3;
  std::vector<uint8_t> px(stride * h, 0);
  uint32_t seed = 12345;
  // Gives -8 to 8. It takes the upper bits because the low bits of such a generator repeat after
  // short periods. Adding or dropping a call changes the noise of the pixels that follow.
  auto noise = [&]() {
    seed = seed * 1103515245u + 12345u;
    return (int)((seed >> 16) % 17) - 8;
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double r, g, b;
      // The ridge stays between 48 and 92 and the far line between 72 and 92, so there is always a
      // strip of hills above the lake, which starts at row 110.
      double ridge = 70 + 14 * sin(x * 0.045) + 8 * sin(x * 0.13 + 1.0);
      double far = 82 + 10 * sin(x * 0.03 + 2.0);
      if (y < far && y < ridge) {  // sky
        double t = y / 80.0;
        r = 110 + 100 * t;
        g = 160 + 70 * t;
        b = 235 - 10 * t;
        // The sun is a disc of radius 14 around (180, 30). Its glow fades to nothing at 30: at
        // distance 20 it adds 40 to red and 30 to green.
        double d = std::hypot(x - 180.0, y - 30.0);
        if (d < 14) r = 255, g = 236, b = 160;
        else if (d < 30) r += (30 - d) * 4, g += (30 - d) * 3;
      } else if (y < 110) {  // hills
        bool nearHill = y >= ridge;
        r = nearHill ? 60 : 95;
        g = nearHill ? 120 : 135;
        b = nearHill ? 50 : 110;
        r += noise();
        g += noise();
      } else {  // lake: the hills mirrored, darker and bluer
        int my = 2 * 110 - y;
        double mr = my < ridge ? 60 : 95;
        r = 0.5 * mr + 20;
        g = 0.6 * 130 + 10;
        b = 150 + (y - 110);
        b += noise();
      }
      uint8_t* q = &px[(size_t)(h - 1 - y) * stride + (size_t)x * 3];  // bottom-up
      // The values are limited before the cast, because converting a double outside the byte range
      // is undefined.
      q[0] = (uint8_t)std::fmax(0, std::fmin(255, b));
      q[1] = (uint8_t)std::fmax(0, std::fmin(255, g));
      q[2] = (uint8_t)std::fmax(0, std::fmin(255, r));
    }
  }
  p.BackgroundMode(TRANSPARENT);
  p.StretchMode(STRETCH_HALFTONE);
  // 3600 / 240 and 2400 / 160 are both 15, so the picture keeps its proportions.
  const int x = 750, y = 1000, dw = 3600, dh = 2400;
  p.StretchDib(x, y, dw, dh, w, h, px);
  uint32_t frame = p.Pen(PS_SOLID, 10, RGB(0x30, 0x30, 0x30));
  p.Select(frame);
  // With a filling brush, the frame's rectangle would paint over the picture.
  p.Select(kStock | NULL_BRUSH);
  p.Rectangle(x - 20, y - 20, x + dw + 20, y + dh + 20);
  p.Select(p.Font(-100, 400, "DejaVu Serif"));
  p.Text(x, y + dh + 150, u"Evening at the lake, early autumn.");
  p.Finish();
}

// ---- larger pages, standing for real documents: many line segments, many
// text records, many polygons, many bitmaps, one large bitmap.

namespace {

uint32_t LargeNext(uint32_t& seed) {
  seed = seed * 1103515245u + 12345u;
  return seed >> 16;
}

// A w x h bottom-up 24-bit DIB of a smooth pattern with a little noise.
std::vector<uint8_t> LargePicture(int w, int h, uint32_t seed) {
  const size_t stride = ((size_t)w * 3 + 3) & ~(size_t)3;
  std::vector<uint8_t> px(stride * h, 0);
  // Taken from the seed before the noise advances it, so the seed also picks the pattern: 1000
  // gives fx = 0.02 + 6 * 0.004 = 0.044 and fy = 0.03.
  const double fx = 0.02 + (seed % 7) * 0.004, fy = 0.03 + (seed % 5) * 0.003;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* q = &px[(size_t)y * stride + (size_t)x * 3];
      // One noise value from -6 to 6 serves all three channels, so it changes the brightness and
      // hardly the hue.
      const int n = (int)(LargeNext(seed) % 13) - 6;
      q[0] = (uint8_t)std::clamp(int(128 + 100 * sin(x * fx) * cos(y * fy)) + n, 0, 255);
      q[1] = (uint8_t)std::clamp(int(128 + 90 * sin((x + y) * fy)) + n, 0, 255);
      q[2] = (uint8_t)std::clamp(int(128 + 110 * cos(x * fy - y * fx)) + n, 0, 255);
    }
  return px;
}

}  // namespace

void MapPage(Canvas& p) {
  // 60 contour lines of 210 points each: 12,540 line segments
  p.BackgroundMode(TRANSPARENT);
  p.Select(kStock | NULL_BRUSH);
  for (int c = 0; c < 60; ++c) {
    const double cx = 900 + (c % 4) * 1100, cy = 1000 + (c / 4 % 5) * 1150, r = 180 + (c / 20) * 230 + (c % 3) * 40;
    uint32_t pen = p.Pen(PS_SOLID, 3 + c % 3, RGB(40 + c * 3, 90, 200 - c * 2));
    p.Select(pen);
    std::vector<Point> line;
    // Point 209 is a full turn and comes back to point 0, so the open polyline looks closed; 210
    // points make 209 segments.
    for (int i = 0; i <= 209; ++i) {
      const double a = 2 * M_PI * i / 209;
      const double rr = r * (1 + 0.18 * sin(3 * a + c) + 0.07 * sin(7 * a + 2 * c));
      line.push_back({int(cx + rr * cos(a)), int(cy + rr * sin(a))});
    }
    p.Polyline(line);
    p.Select(kStock | BLACK_PEN);
    p.Delete(pen);
  }
  p.Finish();
}

void LedgerPage(Canvas& p) {
  // 140 rows of 150 small numbers: 21,000 text records
  p.BackgroundMode(TRANSPARENT);
  p.TextColor(RGB(0, 0, 0));
  p.Select(p.Font(-28, 400, "DejaVu Sans"));
  uint32_t seed = 99;
  for (int row = 0; row < 140; ++row)
    for (int col = 0; col < 150; ++col) {
      // The elements of a braced list are evaluated in order, so the digits are drawn in a fixed
      // sequence. The zeros end the string for the conversion to std::u16string.
      char16_t t[4] = {char16_t(u'0' + LargeNext(seed) % 10), char16_t(u'0' + LargeNext(seed) % 10), 0, 0};
      p.Text(150 + col * 32, 200 + row * 44, t);
    }
  p.Finish();
}

void MeshPage(Canvas& p) {
  // a shaded surface of 200 x 198 cells, two triangles each: 79,200 polygons
  p.Select(kStock | NULL_PEN);
  uint32_t brushes[16];
  for (int i = 0; i < 16; ++i) brushes[i] = p.Brush(RGB(20 + i * 14, 60 + i * 10, 200 - i * 11));
  int current = -1;
  const int cell = 24, left = 150, top = 300;
  for (int j = 0; j < 198; ++j)
    for (int i = 0; i < 200; ++i) {
      const int x = left + i * cell, y = top + j * cell;
      for (int half = 0; half < 2; ++half) {
        const double h = sin(i * 0.07 + half) * cos(j * 0.05) + 0.3 * sin((i + j) * 0.11);
        // h lies between -1.3 and 1.3, which maps to 0 to 16: h = 0 gives shade 8, and the top
        // value 16 is clamped to the last brush, 15.
        const int shade = std::clamp(int((h + 1.3) / 2.6 * 16), 0, 15);
        // A brush is selected only when the shade changes, which saves select calls; -1 forces the
        // first one.
        if (shade != current) p.Select(brushes[current = shade]);
        if (half == 0) p.Polygon({{x, y}, {x + cell, y}, {x, y + cell}});
        else p.Polygon({{x + cell, y}, {x + cell, y + cell}, {x, y + cell}});
      }
    }
  p.Select(kStock | WHITE_BRUSH);
  for (uint32_t b : brushes) p.Delete(b);
  p.Finish();
}

void IconsPage(Canvas& p) {
  // 63 small pictures, each stretched to a tile
  p.BackgroundMode(TRANSPARENT);
  p.StretchMode(STRETCH_HALFTONE);
  for (int k = 0; k < 63; ++k) {
    const int w = 48 + (k % 5) * 8, h = 48 + (k % 3) * 8;
    // Tiles of 480 at a pitch of 540 by 560 make 9 columns and 7 rows, the last column ending at x
    // = 4950. Source sizes vary from 48 x 48 to 80 x 64, each with its own seed.
    p.StretchDib(150 + (k % 9) * 540, 300 + (k / 9) * 560, 480, 480, w, h, LargePicture(w, h, 1000 + k));
  }
  p.Finish();
}

void ScanPage(Canvas& p) {
  // one 951 x 849 picture across the page
  p.BackgroundMode(TRANSPARENT);
  p.StretchMode(STRETCH_HALFTONE);
  // 4800 / 951 and 4285 / 849 are both about 5.05, so the picture is not distorted. Its rows of
  // 2853 bytes need padding, unlike those of the smaller pictures.
  p.StretchDib(150, 300, 4800, 4285, 951, 849, LargePicture(951, 849, 7));
  p.Finish();
}

}  // namespace cvxdocs
