// The pictures of the manual-duplex instructions, drawn here: for each of
// the three steps one picture per layout of the sample model (the stack
// delivered face down or face up, turned around or not). Bitmap ids: step
// 1 310-313, step 2 320-323, step 3 330-333, in the order face down, face
// down turned, face up, face up turned.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/base/resource_table.h"
using namespace cvx::rc;

namespace {

// The size of the picture controls (105 x 62 dialog units) on a display of
// 96 dots per inch.
constexpr int kWidth = 184;
constexpr int kHeight = 102;
// The scene is drawn for 156 x 100 pixels and centred.
constexpr double kShiftX = 14;

struct Pt {
  double x, y;
};

constexpr COLORREF Rgb(int r, int g, int b) { return COLORREF(r | g << 8 | b << 16); }

const COLORREF kFace = Rgb(240, 240, 240);
const COLORREF kBodyTop = Rgb(196, 200, 206);
const COLORREF kBodyFront = Rgb(150, 155, 163);
const COLORREF kBodySide = Rgb(118, 123, 131);
const COLORREF kSlot = Rgb(70, 74, 80);
const COLORREF kPaper = Rgb(255, 255, 255);
const COLORREF kEdge = Rgb(110, 110, 110);
const COLORREF kInk = Rgb(90, 90, 90);
const COLORREF kArrow = Rgb(0, 102, 204);
const COLORREF kTurn = Rgb(230, 120, 0);
const COLORREF kGo = Rgb(40, 170, 70);

// A picture drawn with 4 x 4 samples per pixel, shapes blended over it.
class Picture {
 public:
  Picture() : px_(size_t(kWidth) * kHeight, kFace) {}

  // Shapes are given in scene coordinates (kShiftX to the left of the
  // picture's).
  template <typename Inside>
  void Shape(double x0, double y0, double x1, double y1, COLORREF c, Inside inside) {
    x0 += kShiftX;
    x1 += kShiftX;
    const int ix0 = std::max(0, int(std::floor(x0))), iy0 = std::max(0, int(std::floor(y0)));
    const int ix1 = std::min(kWidth - 1, int(std::ceil(x1))), iy1 = std::min(kHeight - 1, int(std::ceil(y1)));
    for (int y = iy0; y <= iy1; ++y) {
      for (int x = ix0; x <= ix1; ++x) {
        int n = 0;
        for (int sy = 0; sy < 4; ++sy)
          for (int sx = 0; sx < 4; ++sx) n += inside(x - kShiftX + (sx + 0.5) / 4, y + (sy + 0.5) / 4) ? 1 : 0;
        if (n) Blend(x, y, c, n / 16.0);
      }
    }
  }

  void Polygon(const std::vector<Pt>& pts, COLORREF c) {
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (const Pt& p : pts) {
      x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    Shape(x0, y0, x1, y1, c, [&](double x, double y) {
      bool in = false;
      for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
        if ((pts[i].y > y) != (pts[j].y > y) &&
            x < (pts[j].x - pts[i].x) * (y - pts[i].y) / (pts[j].y - pts[i].y) + pts[i].x)
          in = !in;
      }
      return in;
    });
  }

  void Line(Pt a, Pt b, double width, COLORREF c) {
    const double r = width / 2;
    Shape(std::min(a.x, b.x) - r, std::min(a.y, b.y) - r, std::max(a.x, b.x) + r, std::max(a.y, b.y) + r, c,
          [&](double x, double y) {
            const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
            double t = len2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / len2 : 0;
            t = std::clamp(t, 0.0, 1.0);
            const double ex = a.x + t * dx - x, ey = a.y + t * dy - y;
            return ex * ex + ey * ey <= r * r;
          });
  }

  void Outline(const std::vector<Pt>& pts, double width, COLORREF c) {
    for (size_t i = 0; i < pts.size(); ++i) Line(pts[i], pts[(i + 1) % pts.size()], width, c);
  }

  void Disc(Pt o, double r, COLORREF c) {
    Shape(o.x - r, o.y - r, o.x + r, o.y + r, c,
          [&](double x, double y) { return (x - o.x) * (x - o.x) + (y - o.y) * (y - o.y) <= r * r; });
  }

  // A straight arrow from a to b, its head at b.
  void Arrow(Pt a, Pt b, COLORREF c) {
    const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
    const double ux = dx / len, uy = dy / len;
    const Pt base{b.x - ux * 9, b.y - uy * 9};
    Line(a, base, 4, c);
    Polygon({b, {base.x - uy * 6, base.y + ux * 6}, {base.x + uy * 6, base.y - ux * 6}}, c);
  }

  // Three quarters of a circle, clockwise, with its head: the stack turned.
  void TurnMark(Pt o, double r, COLORREF c) {
    const double pi = std::acos(-1.0);
    Pt last{};
    for (int i = 0; i <= 24; ++i) {
      const double a = -pi / 2 + i * (1.5 * pi / 24);
      const Pt p{o.x + r * std::cos(a), o.y + r * std::sin(a)};
      if (i) Line(last, p, 3, c);
      last = p;
    }
    Polygon({{last.x - 5, last.y - 5}, {last.x + 5, last.y - 5}, {last.x, last.y + 3}}, c);
  }

  std::vector<BYTE> Dib() const { return MakeDib24(kWidth, kHeight, px_); }

 private:
  void Blend(int x, int y, COLORREF c, double a) {
    COLORREF& d = px_[size_t(y) * kWidth + x];
    auto mix = [&](int shift) {
      const int s = (c >> shift) & 0xFF, t = (d >> shift) & 0xFF;
      return COLORREF(int(std::lround(t + (s - t) * a))) << shift;
    };
    d = mix(0) | mix(8) | mix(16);
  }

  std::vector<COLORREF> px_;
};

// The printer, seen from the front and a little from above; its output bin
// on top, Tray 1 at the front below.
void DrawPrinter(Picture& p, bool panel) {
  p.Polygon({{22, 46}, {40, 32}, {146, 32}, {128, 46}}, kBodyTop);
  p.Polygon({{128, 46}, {146, 32}, {146, 78}, {128, 92}}, kBodySide);
  p.Polygon({{22, 46}, {128, 46}, {128, 92}, {22, 92}}, kBodyFront);
  p.Polygon({{44, 42}, {54, 35}, {124, 35}, {114, 42}}, kSlot);  // output bin
  p.Polygon({{34, 74}, {116, 74}, {116, 86}, {34, 86}}, Rgb(128, 133, 141));  // Tray 1
  p.Line({62, 80}, {88, 80}, 3, kSlot);
  if (panel) {
    p.Polygon({{30, 52}, {66, 52}, {66, 64}, {30, 64}}, Rgb(60, 90, 110));  // display
    p.Disc({84, 58}, 4, Rgb(200, 200, 200));
    p.Disc({98, 58}, 4, Rgb(200, 200, 200));
  }
}

// A stack of three sheets lying flat, seen from above; `printed` shows text
// lines on its top sheet, `top` marks the top edge of the pages.
void DrawStack(Picture& p, Pt at, bool printed) {
  for (int i = 2; i >= 0; --i) {
    const double x = at.x + i * 2, y = at.y + i * 2;
    std::vector<Pt> sheet{{x + 10, y}, {x + 50, y}, {x + 40, y + 16}, {x, y + 16}};
    p.Polygon(sheet, kPaper);
    p.Outline(sheet, 1, kEdge);
  }
  if (printed) {
    for (int r = 0; r < 3; ++r) {
      const double y = at.y + 4 + r * 4;
      p.Line({at.x + 12 - r * 2.5, y}, {at.x + 38 - r * 2.5, y}, 1.2, kInk);
    }
  }
}

Picture StepOne(bool faceUp, bool turned) {
  Picture p;
  DrawPrinter(p, false);
  DrawStack(p, {60, 6}, faceUp);
  p.Arrow({40, 34}, {40, 8}, kArrow);  // out of the bin
  if (faceUp) p.Arrow({122, 24}, {122, 4}, kTurn);  // over: printed side down
  if (turned) p.TurnMark({132, 14}, 9, kTurn);
  return p;
}

Picture StepTwo(bool faceUp, bool turned) {
  Picture p;
  DrawPrinter(p, false);
  DrawStack(p, {2, 72}, !faceUp);
  p.Arrow({56, 88}, {74, 82}, kArrow);  // into Tray 1
  if (turned) p.TurnMark({140, 86}, 9, kTurn);
  return p;
}

Picture StepThree(bool waiting) {
  Picture p;
  DrawPrinter(p, true);
  const Pt button{waiting ? 98.0 : 84.0, 58};
  p.Disc(button, 7, kGo);
  p.Disc(button, 4, Rgb(170, 235, 180));
  p.Arrow({button.x + 30, button.y - 40}, {button.x + 7, button.y - 8}, kArrow);
  return p;
}

}  // namespace

CVX_RESOURCE_TABLE(DuplexPictures, rc) {
  for (int mode = 0; mode < 4; ++mode) {
    const bool faceUp = mode >= 2, turned = mode % 2 == 1;
    rc.Bitmap(310 + mode, LANG_NEUTRAL, StepOne(faceUp, turned).Dib());
    rc.Bitmap(320 + mode, LANG_NEUTRAL, StepTwo(faceUp, turned).Dib());
    rc.Bitmap(330 + mode, LANG_NEUTRAL, StepThree(faceUp).Dib());
  }
}
