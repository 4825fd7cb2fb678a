/*
 * Turns the calls of a Canvas into cairo drawing and so writes a page function as a one-page PDF.
 * WritePdfPage creates the surface and the context, lends the context to a CairoCanvas, runs the
 * page function and then collects errors. Pens, brushes and fonts are kept in a map by handle;
 * selecting one copies it into the current state that the drawing calls read. Shape calls build a
 * path and pass it to Stroke or FillAndStroke, which use it up, so nothing is left over for the
 * next shape.
 */
#include "models/documents/cairo_canvas.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>
#include <map>

namespace cvxdocs {
namespace {

// One record serves all three kinds; `kind` tells which fields count: style, width and colour for
// a pen, style, hatch and colour for a brush, height, weight and face for a font.
struct Object {
  enum Kind { kPen, kBrush, kFont } kind = kPen;
  int style = 0, width = 0, hatch = 0;
  COLORREF colour = 0;
  int height = 0, weight = 0;
  std::string face;
};

Object PenOf(int style, int width, COLORREF c) {
  Object o;
  o.kind = Object::kPen, o.style = style, o.width = width, o.colour = c;
  return o;
}
Object BrushOf(int style, int hatch, COLORREF c) {
  Object o;
  o.kind = Object::kBrush, o.style = style, o.hatch = hatch, o.colour = c;
  return o;
}

void SetColour(cairo_t* cr, COLORREF c) {
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// The page in device pixels at 600 dpi on a PDF page measured in points.
class CairoCanvas : public Canvas {
 public:
  explicit CairoCanvas(cairo_t* cr) : cr_(cr) {
    // From here on one user unit is one device pixel, 72 / 600 = 0.12 points. Line widths, dashes
    // and font sizes pass through the same scale, so no method converts them.
    cairo_scale(cr_, 72.0 / kDpi, 72.0 / kDpi);
    // A new GDI device context also starts with a black pen and a white brush. There is no default
    // font: a page selects one before it shows text.
    pen_ = PenOf(PS_SOLID, 0, RGB(0, 0, 0));
    brush_ = BrushOf(BS_SOLID, 0, RGB(0xFF, 0xFF, 0xFF));
  }

  uint32_t Pen(int style, int width, COLORREF c) override { return Add(PenOf(style, width, c)); }
  uint32_t Brush(COLORREF c, int style, int hatch) override { return Add(BrushOf(style, hatch, c)); }
  void Select(uint32_t h) override {
    // The flag decides, not the number, since WHITE_BRUSH is 0. A stock object other than these
    // four leaves the selection as it is.
    if (h & kStock) {
      const uint32_t stock = h & ~kStock;
      if (stock == WHITE_BRUSH) brush_ = BrushOf(BS_SOLID, 0, RGB(0xFF, 0xFF, 0xFF));
      if (stock == NULL_BRUSH) brush_ = BrushOf(BS_NULL, 0, 0);
      if (stock == NULL_PEN) pen_ = PenOf(PS_NULL, 0, 0);
      if (stock == BLACK_PEN) pen_ = PenOf(PS_SOLID, 0, RGB(0, 0, 0));
      return;
    }
    auto it = objects_.find(h);
    if (it == objects_.end()) return;
    switch (it->second.kind) {
      case Object::kPen: pen_ = it->second; break;
      case Object::kBrush: brush_ = it->second; break;
      case Object::kFont: font_ = it->second; break;
    }
  }
  // The selection is a copy, so deleting a selected object does not change what is drawn next.
  void Delete(uint32_t h) override { objects_.erase(h); }
  void BackgroundMode(int) override {}
  void TextAlign(unsigned) override {}
  void TextColor(COLORREF c) override { text_ = c; }
  void StretchMode(int) override {}
  void MoveTo(int x, int y) override { at_ = {x, y}; }
  void LineTo(int x, int y) override {
    // at_ is kept apart from cairo's current point, because stroking clears the path and that
    // point with it.
    cairo_move_to(cr_, at_.x, at_.y);
    cairo_line_to(cr_, x, y);
    Stroke();
    at_ = {x, y};
  }
  void Polyline(const std::vector<Point>& points) override {
    for (size_t i = 0; i < points.size(); ++i)
      i ? cairo_line_to(cr_, points[i].x, points[i].y) : cairo_move_to(cr_, points[i].x, points[i].y);
    Stroke();
  }
  // Takes a start point, then groups of two control points and an end point: 4 points make one
  // curve. An incomplete last group is dropped; the list must not be empty, as points[0] is read.
  void PolyBezier(const std::vector<Point>& points) override {
    cairo_move_to(cr_, points[0].x, points[0].y);
    for (size_t i = 1; i + 2 < points.size(); i += 3)
      cairo_curve_to(cr_, points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, points[i + 2].x,
                     points[i + 2].y);
    Stroke();
  }
  void Polygon(const std::vector<Point>& points) override {
    for (size_t i = 0; i < points.size(); ++i)
      i ? cairo_line_to(cr_, points[i].x, points[i].y) : cairo_move_to(cr_, points[i].x, points[i].y);
    cairo_close_path(cr_);
    FillAndStroke();
  }
  void Rectangle(int l, int t, int r, int b) override {
    cairo_rectangle(cr_, l, t, r - l, b - t);
    FillAndStroke();
  }
  void RoundRect(int l, int t, int r, int b, int w, int h) override {
    const double rx = w / 2.0, ry = h / 2.0;
    cairo_save(cr_);
    cairo_new_sub_path(cr_);
    // The arcs go clockwise on the page from the top right corner. cairo_arc joins each one to the
    // end of the one before with a straight line, which makes the sides.
    Corner(r - rx, t + ry, rx, ry, -M_PI / 2, 0);
    Corner(r - rx, b - ry, rx, ry, 0, M_PI / 2);
    Corner(l + rx, b - ry, rx, ry, M_PI / 2, M_PI);
    Corner(l + rx, t + ry, rx, ry, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr_);
    cairo_restore(cr_);
    FillAndStroke();
  }
  void Ellipse(int l, int t, int r, int b) override {
    cairo_new_sub_path(cr_);
    Corner((l + r) / 2.0, (t + b) / 2.0, (r - l) / 2.0, (b - t) / 2.0, 0, 2 * M_PI);
    cairo_close_path(cr_);
    FillAndStroke();
  }
  void Pie(int l, int t, int r, int b, Point start, Point end) override {
    const double cx = (l + r) / 2.0, cy = (t + b) / 2.0;
    // counter-clockwise on the page is the negative direction with y down
    const double a0 = std::atan2(start.y - cy, start.x - cx), a1 = std::atan2(end.y - cy, end.x - cx);
    cairo_save(cr_);
    cairo_translate(cr_, cx, cy);
    cairo_scale(cr_, (r - l) / 2.0, (b - t) / 2.0);
    cairo_move_to(cr_, 0, 0);
    // cairo lowers the end angle by full turns until it is below the start: from -2.64 to 1.95 the
    // arc ends at 1.95 - 6.28 = -4.33.
    cairo_arc_negative(cr_, 0, 0, 1, a0, a1);
    cairo_close_path(cr_);
    // The scale is undone before the outline is drawn, else the pen width would grow with the
    // radii. The path is not part of the saved state and stays.
    cairo_restore(cr_);
    FillAndStroke();
  }
  void StretchDib(int x, int y, int dw, int dh, int w, int h, const std::vector<uint8_t>& bits) override {
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    // Rows are padded to 4 bytes: w = 951 takes 2853 bytes, rounded up to 2856. The row length of
    // the cairo image is its own and is asked for.
    const size_t stride = ((size_t)w * 3 + 3) & ~(size_t)3;
    uint8_t* data = cairo_image_surface_get_data(img);
    const int out = cairo_image_surface_get_stride(img);
    for (int row = 0; row < h; ++row) {
      const uint8_t* src = &bits[(size_t)(h - 1 - row) * stride];  // bottom-up
      uint32_t* dst = reinterpret_cast<uint32_t*>(data + (size_t)row * out);
      // The DIB bytes are blue, green, red; the cairo pixel is one 32-bit number with red in bits
      // 16 to 23.
      for (int i = 0; i < w; ++i) dst[i] = uint32_t(src[3 * i + 2]) << 16 | uint32_t(src[3 * i + 1]) << 8 | src[3 * i];
    }
    cairo_surface_mark_dirty(img);
    cairo_save(cr_);
    cairo_translate(cr_, x, y);
    cairo_scale(cr_, double(dw) / w, double(dh) / h);
    cairo_set_source_surface(cr_, img, 0, 0);
    cairo_paint(cr_);
    cairo_restore(cr_);
    cairo_surface_destroy(img);
  }
  void Finish() override { cairo_show_page(cr_); }

 protected:
  uint32_t MakeFont(int height, int weight, const char* face) override {
    Object o;
    o.kind = Object::kFont, o.height = height, o.weight = weight, o.face = face;
    return Add(o);
  }
  void ShowText(int x, int y, const std::u16string& s, const std::vector<uint32_t>& dx, SIZE) override {
    cairo_select_font_face(cr_, font_.face.c_str(), CAIRO_FONT_SLANT_NORMAL,
                           font_.weight >= 600 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    // a negative height is the character height: the em size
    cairo_set_font_size(cr_, std::abs(font_.height));
    cairo_font_extents_t fe;
    cairo_font_extents(cr_, &fe);
    SetColour(cr_, text_);
    double pen = x;
    for (size_t i = 0; i < s.size(); ++i) {
      // A UTF-16 unit takes at most three bytes, so the fourth stays zero as terminator. U+00E9
      // gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
      char utf8[4] = {0, 0, 0, 0};
      const char16_t c = s[i];
      if (c < 0x80) utf8[0] = char(c);
      else if (c < 0x800) utf8[0] = char(0xC0 | c >> 6), utf8[1] = char(0x80 | (c & 0x3F));
      else utf8[0] = char(0xE0 | c >> 12), utf8[1] = char(0x80 | ((c >> 6) & 0x3F)), utf8[2] = char(0x80 | (c & 0x3F));
      // y is the top of the text but cairo wants the baseline, hence the ascent. Characters are
      // placed one by one so that the advances in dx set the spacing, not cairo's own.
      cairo_move_to(cr_, pen, y + fe.ascent);
      cairo_show_text(cr_, utf8);
      pen += dx[i];
    }
  }

 private:
  uint32_t Add(const Object& o) {
    objects_[next_] = o;
    return next_++;
  }
  // Adds an elliptical arc to the path as part of a unit circle under a temporary scale. Both
  // radii must be nonzero, since a zero scale puts the context into an error state.
  void Corner(double cx, double cy, double rx, double ry, double a0, double a1) {
    cairo_save(cr_);
    cairo_translate(cr_, cx, cy);
    cairo_scale(cr_, rx, ry);
    cairo_arc(cr_, 0, 0, 1, a0, a1);
    cairo_restore(cr_);
  }
  void Stroke() {
    if (pen_.style == PS_NULL) {
      // A null pen must still clear the path, or the next shape would be added to it.
      cairo_new_path(cr_);
      return;
    }
    SetColour(cr_, pen_.colour);
    cairo_set_line_width(cr_, pen_.width > 0 ? pen_.width : 1);
    if (pen_.style == PS_DASH) {
      const double dash[2] = {18, 6};
      cairo_set_dash(cr_, dash, 2, 0);
    } else {
      // The dash pattern stays set on the context, so a solid pen has to reset it.
      cairo_set_dash(cr_, nullptr, 0, 0);
    }
    cairo_stroke(cr_);
  }
  // The fill goes first so that the outline lies on top, and it preserves the path for Stroke. A
  // null brush matches neither branch and leaves just the outline.
  void FillAndStroke() {
    if (brush_.style == BS_SOLID) {
      SetColour(cr_, brush_.colour);
      cairo_fill_preserve(cr_);
    } else if (brush_.style == BS_HATCHED) {
      // diagonal cross hatching on an 8-pixel grid
      cairo_surface_t* cell = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
      cairo_t* c = cairo_create(cell);
      // The cell starts out transparent, so the page shows through between the hatch lines.
      SetColour(c, brush_.colour);
      cairo_set_line_width(c, 1);
      cairo_move_to(c, 0, 0), cairo_line_to(c, 8, 8);
      cairo_move_to(c, 8, 0), cairo_line_to(c, 0, 8);
      cairo_stroke(c);
      cairo_destroy(c);
      cairo_pattern_t* pattern = cairo_pattern_create_for_surface(cell);
      cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
      cairo_set_source(cr_, pattern);
      cairo_fill_preserve(cr_);
      cairo_pattern_destroy(pattern);
      cairo_surface_destroy(cell);
    }
    Stroke();
  }

  cairo_t* cr_;
  std::map<uint32_t, Object> objects_;
  uint32_t next_ = 1;
  Object pen_, brush_, font_;
  COLORREF text_ = 0;
  Point at_{0, 0};
};

}  // namespace

std::string WritePdfPage(void (*draw)(Canvas&), const std::string& path) {
  // 5100 x 6600 pixels become 612 x 792 points.
  cairo_surface_t* pdf = cairo_pdf_surface_create(path.c_str(), kPageW * 72.0 / kDpi, kPageH * 72.0 / kDpi);
  if (cairo_surface_status(pdf) != CAIRO_STATUS_SUCCESS) {
    std::string why = cairo_status_to_string(cairo_surface_status(pdf));
    cairo_surface_destroy(pdf);
    return why;
  }
  cairo_t* cr = cairo_create(pdf);
  {
    CairoCanvas canvas(cr);
    draw(canvas);
  }
  std::string why;
  // An error sticks to the context, so one check after drawing covers all the calls before it.
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) why = cairo_status_to_string(cairo_status(cr));
  cairo_destroy(cr);
  // Finishing writes out what is left of the file, so the surface is checked after it to catch
  // write errors. A drawing error found earlier is the one reported.
  cairo_surface_finish(pdf);
  if (why.empty() && cairo_surface_status(pdf) != CAIRO_STATUS_SUCCESS)
    why = cairo_status_to_string(cairo_surface_status(pdf));
  cairo_surface_destroy(pdf);
  return why;
}

}  // namespace cvxdocs
