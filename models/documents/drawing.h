// The drawing of the sample documents, written once against a small canvas
// of GDI-like calls: letter-size pages at 600 dpi in device pixels. One back
// end records it as an enhanced metafile (make_documents.cpp, which writes
// the committed .emf files), another draws it with cairo (cairo_canvas.h,
// for the print benchmark's peer).
//
// Text advances come from the platform's font metrics, as an application
// printing through GDI would record them, whatever the back end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/wingdi.h"

namespace cvxdocs {

constexpr int kDpi = 600;
constexpr int kPageW = 5100, kPageH = 6600;  // 8.5 x 11 inches

// Handles of the canvas's objects; stock objects are kStock | the GDI stock
// object number.
constexpr uint32_t kStock = 0x80000000u;

struct Point {
  int x, y;
};

class Canvas {
 public:
  Canvas();
  virtual ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // Objects: a handle to select and delete.
  virtual uint32_t Pen(int style, int width, COLORREF c) = 0;
  virtual uint32_t Brush(COLORREF c, int style = BS_SOLID, int hatch = 0) = 0;
  // A font of `height` (negative: character height) in pixels, also the
  // font text is measured with from now on.
  uint32_t Font(int height, int weight, const char* face);
  virtual void Select(uint32_t handle) = 0;
  virtual void Delete(uint32_t handle) = 0;

  // State.
  virtual void BackgroundMode(int mode) = 0;
  virtual void TextAlign(unsigned align) = 0;
  virtual void TextColor(COLORREF c) = 0;
  virtual void StretchMode(int mode) = 0;

  // Drawing with the selected pen and brush.
  virtual void MoveTo(int x, int y) = 0;
  virtual void LineTo(int x, int y) = 0;
  virtual void Polyline(const std::vector<Point>& points) = 0;
  virtual void PolyBezier(const std::vector<Point>& points) = 0;
  virtual void Rectangle(int l, int t, int r, int b) = 0;
  virtual void RoundRect(int l, int t, int r, int b, int w, int h) = 0;
  virtual void Ellipse(int l, int t, int r, int b) = 0;
  // The pie of the ellipse in the box from the ray through `start`
  // counter-clockwise to the ray through `end`.
  virtual void Pie(int l, int t, int r, int b, Point start, Point end) = 0;
  // A closed polygon, filled with the brush and outlined with the pen.
  virtual void Polygon(const std::vector<Point>& points) = 0;
  // A bottom-up 24-bit DIB (rows padded to 4 bytes) of w x h pixels
  // stretched to the destination box.
  virtual void StretchDib(int x, int y, int dw, int dh, int w, int h, const std::vector<uint8_t>& bits) = 0;

  // Text at (x, y) with the selected font, each character advanced by the
  // platform's metrics; the width of a text; words set into lines of at
  // most `width`, returning the y below them.
  void Text(int x, int y, const std::u16string& s);
  int Width(const std::u16string& s);
  int Paragraph(int x, int y, int width, int lineHeight, const std::u16string& text);

  // The page is complete.
  virtual void Finish() = 0;

 protected:
  virtual uint32_t MakeFont(int height, int weight, const char* face) = 0;
  // `dx` holds each character's advance; `extent` the text's size.
  virtual void ShowText(int x, int y, const std::u16string& s, const std::vector<uint32_t>& dx, SIZE extent) = 0;

 private:
  HDC ref_ = nullptr;  // a memory DC at the page's scale, for measuring
  HFONT font_ = nullptr;
};

// The pages: a one-page letter, a chart page, a photo-like picture.
void TextPage(Canvas& c);
void ShapesPage(Canvas& c);
void PhotoPage(Canvas& c);

struct Document {
  const char* file;  // the metafile's name in models/documents
  void (*draw)(Canvas&);
};
inline constexpr Document kDocuments[] = {{"text.emf", TextPage}, {"shapes.emf", ShapesPage}, {"photo.emf", PhotoPage}};

// Larger pages that stand for real documents, each heavy in one kind of
// record: a map of 12,540 line segments, a ledger of 21,000 text records, a
// shaded mesh of 79,200 polygons, 63 small pictures, one 951 x 849 picture.
// Not committed: make_sample_documents --large FOLDER writes them.
void MapPage(Canvas& c);
void LedgerPage(Canvas& c);
void MeshPage(Canvas& c);
void IconsPage(Canvas& c);
void ScanPage(Canvas& c);
inline constexpr Document kLargeDocuments[] = {{"map.emf", MapPage},
                                               {"ledger.emf", LedgerPage},
                                               {"mesh.emf", MeshPage},
                                               {"icons.emf", IconsPage},
                                               {"scan.emf", ScanPage}};

}  // namespace cvxdocs
