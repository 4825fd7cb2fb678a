// Writes the sample documents: the pages of drawing.h recorded as enhanced
// metafiles, record by record with libUEMF's writer.
//
//   make_sample_documents OUTPUT_FOLDER
//
// text.emf    a one-page letter: heading, rule, paragraphs, footer
// shapes.emf  a chart page: axes, bars, a pie, dashed guides, a curve
// photo.emf   a photo-like picture (a generated landscape) with a caption
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <uemf.h>

#include "models/documents/drawing.h"

namespace {

using cvxdocs::kPageH;
using cvxdocs::kPageW;

U_COLORREF Colour(COLORREF c) { return colorref_set(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Each drawing call builds one libUEMF record and hands it to Add, which appends it to the page or
// drops it. The constructor puts the header record in first and Finish puts the end record last,
// so the drawing calls must fall between the two. written_ changes only in Finish: a page that
// never gets there reads as not written.
class EmfCanvas : public cvxdocs::Canvas {
 public:
  explicit EmfCanvas(const std::string& path) {
    // a file that cannot be made leaves the canvas without a page: its
    // records are made and dropped, and it says so (Written)
    if (emf_start(path.c_str(), 1 << 20, 1 << 20, &et_) != 0) {
      if (et_) emf_free(&et_);
      et_ = nullptr;
    }
    // The object table is made even when there is no page, because the pen, brush, font, select
    // and delete builders need it to hand out and look up numbers.
    emf_htable_create(128, 128, &eht_);
    const char* desc = "cvx sample documents";
    size_t n = 0;
    uint16_t* d = U_Utf8ToUtf16le(desc, 0, &n);
    std::vector<uint16_t> text(d, d + n);
    free(d);
    // An EMF description ends with two zero characters. The 20 characters of desc thus become 22
    // units, and the header is given that count.
    text.push_back(0);
    text.push_back(0);
    // The bounds are inclusive device pixels, hence the minus one. The frame is in hundredths of a
    // millimetre: 21590 by 27940 is 215.9 by 279.4 mm, a letter page. The last two sizes give the
    // reference device in pixels and in whole millimetres.
    Add(U_EMRHEADER_set(rectl_set(pointl_set(0, 0), pointl_set(kPageW - 1, kPageH - 1)),
                        rectl_set(pointl_set(0, 0), pointl_set(21590, 27940)), nullptr, (U_CBSTR)text.size(),
                        text.data(), sizel_set(kPageW, kPageH), sizel_set(216, 279), 0));
  }

  uint32_t Pen(int style, int width, COLORREF c) override {
    uint32_t ih = 0;
    // A logical pen takes its width from the x of the point; y is ignored. The builder stores the
    // new object's number in ih, and that number is what Select and Delete expect later.
    Add(createpen_set(&ih, eht_, logpen_set((uint32_t)style, point_set(width, 0), Colour(c))));
    return ih;
  }
  uint32_t Brush(COLORREF c, int style, int hatch) override {
    uint32_t ih = 0;
    Add(createbrushindirect_set(&ih, eht_, logbrush_set((uint32_t)style, Colour(c), hatch)));
    return ih;
  }
  void Select(uint32_t ih) override { Add(selectobject_set(ih, eht_)); }
  // The builder receives the address of the parameter, a local copy, so the caller's number does
  // not change. It must not be used again, since the table can give the freed slot to a later
  // object.
  void Delete(uint32_t ih) override { Add(deleteobject_set(&ih, eht_)); }
  void BackgroundMode(int mode) override { Add(U_EMRSETBKMODE_set((uint32_t)mode)); }
  void TextAlign(unsigned align) override { Add(U_EMRSETTEXTALIGN_set(align)); }
  void TextColor(COLORREF c) override { Add(U_EMRSETTEXTCOLOR_set(Colour(c))); }
  void StretchMode(int mode) override { Add(U_EMRSETSTRETCHBLTMODE_set((uint32_t)mode)); }
  void MoveTo(int x, int y) override { Add(U_EMRMOVETOEX_set(pointl_set(x, y))); }
  void LineTo(int x, int y) override { Add(U_EMRLINETO_set(pointl_set(x, y))); }
  void Polyline(const std::vector<cvxdocs::Point>& points) override {
    std::vector<U_POINT16> p = Points(points);
    Add(U_EMRPOLYLINE16_set(Bounds(points), (uint32_t)p.size(), p.data()));
  }
  void PolyBezier(const std::vector<cvxdocs::Point>& points) override {
    std::vector<U_POINT16> p = Points(points);
    // The points go in unchanged, so they must already have the Bezier layout: one start point,
    // then three for each curve, for example 7 points for two curves.
    Add(U_EMRPOLYBEZIER16_set(Bounds(points), (uint32_t)p.size(), p.data()));
  }
  void Polygon(const std::vector<cvxdocs::Point>& points) override {
    std::vector<U_POINT16> p = Points(points);
    Add(U_EMRPOLYGON16_set(Bounds(points), (uint32_t)p.size(), p.data()));
  }
  void Rectangle(int l, int t, int r, int b) override { Add(U_EMRRECTANGLE_set(R(l, t, r, b))); }
  void RoundRect(int l, int t, int r, int b, int w, int h) override {
    Add(U_EMRROUNDRECT_set(R(l, t, r, b), sizel_set(w, h)));
  }
  void Ellipse(int l, int t, int r, int b) override { Add(U_EMRELLIPSE_set(R(l, t, r, b))); }
  void Pie(int l, int t, int r, int b, cvxdocs::Point start, cvxdocs::Point end) override {
    Add(U_EMRPIE_set(R(l, t, r, b), pointl_set(start.x, start.y), pointl_set(end.x, end.y)));
  }
  void StretchDib(int x, int y, int dw, int dh, int w, int h, const std::vector<uint8_t>& bits) override {
    // A positive height means the bottom row comes first. At 24 bits a pixel each row is padded to
    // a multiple of 4 bytes, and bits must already be laid out that way.
    U_BITMAPINFOHEADER bih = bitmapinfoheader_set(w, h, 1, 24, U_BI_RGB, (uint32_t)bits.size(), 2835, 2835, 0, 0);
    PU_BITMAPINFO bmi = bitmapinfo_set(bih, nullptr);
    // The bounds include their last pixel: x = 10 with dw = 100 ends at 109. The record carries
    // its own copy of the header and pixels, so bmi can be freed right after.
    Add(U_EMRSTRETCHDIBITS_set(R(x, y, x + dw - 1, y + dh - 1), pointl_set(x, y), pointl_set(dw, dh),
                               pointl_set(0, 0), pointl_set(w, h), U_DIB_RGB_COLORS, U_SRCCOPY, bmi,
                               (uint32_t)bits.size(), (char*)bits.data()));
    free(bmi);
  }
  // The order matters: the end record goes in while the page is still open, then emf_finish
  // completes the header using the object table, and only then are the two released.
  void Finish() override {
    if (et_) {
      Add(U_EMREOF_set(0, nullptr, et_));
      written_ = emf_finish(et_, eht_) == 0;
      emf_free(&et_);
    }
    if (eht_) emf_htable_free(&eht_);
  }
  // Whether the page was written whole.
  bool Written() const { return written_; }

 protected:
  uint32_t MakeFont(int height, int weight, const char* face) override {
    uint16_t* f = U_Utf8ToUtf16le(face, 0, nullptr);
    // A width of 0 lets the font mapper choose the width that suits the height. The face name is
    // copied into the structure, so f is freed before the record is built.
    U_LOGFONT lf = logfont_set(height, 0, 0, 0, weight, 0, 0, 0, U_ANSI_CHARSET, U_OUT_TT_PRECIS,
                               U_CLIP_DEFAULT_PRECIS, U_PROOF_QUALITY, U_VARIABLE_PITCH | U_FF_SWISS, f);
    free(f);
    uint32_t ih = 0;
    Add(extcreatefontindirectw_set(&ih, eht_, (const char*)&lf, nullptr));
    return ih;
  }
  void ShowText(int x, int y, const std::u16string& s, const std::vector<uint32_t>& dx, SIZE sz) override {
    std::vector<uint16_t> u(s.begin(), s.end());
    std::vector<uint32_t> advances = dx;
    // The 2 is the size of a character in bytes, for UTF-16. The rectangle from 0,0 to -1,-1 is
    // empty, as no clipping or opaque box is asked for. dx must hold one advance for each UTF-16
    // unit of s, not for each visible character.
    char* t = emrtext_set(pointl_set(x, y), (U_NUM_STR)u.size(), 2, u.data(), 0,
                          rectl_set(pointl_set(0, 0), pointl_set(-1, -1)), advances.data());
    Add(U_EMREXTTEXTOUTW_set(rectl_set(pointl_set(x, y), pointl_set(x + sz.cx, y + sz.cy)), U_GM_COMPATIBLE, 1.0f,
                             1.0f, (PU_EMRTEXT)t));
    free(t);
  }

 private:
  // Takes ownership of rec in both branches: U_REC_FREE makes emf_append release it, and without a
  // page it is freed here. Callers must not touch a record after passing it in.
  void Add(char* rec) {
    if (et_) emf_append((PU_ENHMETARECORD)rec, et_, U_REC_FREE);
    else free(rec);
  }
  static U_RECTL R(int l, int t, int r, int b) { return rectl_set(pointl_set(l, t), pointl_set(r, b)); }
  static std::vector<U_POINT16> Points(const std::vector<cvxdocs::Point>& points) {
    std::vector<U_POINT16> out;
    // The 16-bit records hold coordinates from -32768 to 32767 only, so the page's points must
    // stay in that range.
    for (const auto& p : points) out.push_back(point16_set((int16_t)p.x, (int16_t)p.y));
    return out;
  }
  // Needs at least one point, as the box starts from points[0]. The points (5,9) and (2,11) give
  // left 2, top 9, right 5, bottom 11.
  static U_RECTL Bounds(const std::vector<cvxdocs::Point>& points) {
    int l = points[0].x, t = points[0].y, r = l, b = t;
    for (const auto& p : points) l = std::min(l, p.x), t = std::min(t, p.y), r = std::max(r, p.x), b = std::max(b, p.y);
    return R(l, t, r, b);
  }

  EMFTRACK* et_ = nullptr;
  EMFHANDLES* eht_ = nullptr;
  bool written_ = false;
};

// Draws the documents into the folder (made when missing); false with a
// message when a file could not be written.
bool WriteAll(const std::string& dir, const cvxdocs::Document* docs, size_t count) {
  std::error_code ec;
  // With ec passed in, a failure does not throw. It shows up below instead, when the canvas cannot
  // start its file, and is reported with that file's path.
  std::filesystem::create_directories(dir, ec);
  for (size_t i = 0; i < count; ++i) {
    const std::string path = dir + "/" + docs[i].file;
    EmfCanvas page(path);
    docs[i].draw(page);
    // The first failure ends the run; documents written before it stay in the folder.
    if (!page.Written()) {
      fprintf(stderr, "make_sample_documents: cannot write %s\n", path.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The option counts only with a folder after it: a lone --large makes argc 2 and is taken as the
  // folder's name. Exit code 2 means wrong usage, 1 a file that could not be written.
  const bool large = argc == 3 && std::string(argv[1]) == "--large";
  if (argc != 2 && !large) {
    fprintf(stderr, "usage: make_sample_documents [--large] OUTPUT_FOLDER\n");
    return 2;
  }
  std::string dir = argv[argc - 1];
  if (large) {
    if (!WriteAll(dir, cvxdocs::kLargeDocuments, std::size(cvxdocs::kLargeDocuments))) return 1;
    printf("wrote the larger pages in %s\n", dir.c_str());
    return 0;
  }
  if (!WriteAll(dir, cvxdocs::kDocuments, std::size(cvxdocs::kDocuments))) return 1;
  printf("wrote text.emf, shapes.emf and photo.emf in %s\n", dir.c_str());
  return 0;
}
