// Enhanced metafiles written with libUEMF's writer, for the tests.
#pragma once

#include <algorithm>
#include <climits>

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <uemf.h>

namespace cvxtest {

// A picture of w x h pixels on a reference device of 1000 x 1000 pixels
// and 254 x 254 mm (100 dpi), so that the frame maps pixel for pixel.
class EmfBuilder {
 public:
  EmfBuilder(int w, int h) {
    char tmpl[] = "/tmp/cvx-emf-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd >= 0) close(fd);
    path_ = tmpl;
    emf_start(path_.c_str(), 1 << 16, 1 << 16, &et_);
    emf_htable_create(64, 64, &eht_);
    U_RECTL bounds = rectl_set(pointl_set(0, 0), pointl_set(w - 1, h - 1));
    U_RECTL frame = rectl_set(pointl_set(0, 0), pointl_set(w * 254 / 10, h * 254 / 10));
    Add(U_EMRHEADER_set(bounds, frame, nullptr, 0, nullptr, sizel_set(1000, 1000), sizel_set(254, 254), 0));
  }
  ~EmfBuilder() {
    if (et_) emf_free(&et_);
    if (eht_) emf_htable_free(&eht_);
    unlink(path_.c_str());
  }
  void Add(char* rec) { emf_append((PU_ENHMETARECORD)rec, et_, U_REC_FREE); }
  uint32_t Pen(uint32_t style, int width, uint8_t r, uint8_t g, uint8_t b) {
    uint32_t ih = 0;
    Add(createpen_set(&ih, eht_, logpen_set(style, point_set(width, 0), colorref_set(r, g, b))));
    return ih;
  }
  uint32_t Brush(uint8_t r, uint8_t g, uint8_t b) {
    uint32_t ih = 0;
    Add(createbrushindirect_set(&ih, eht_, logbrush_set(U_BS_SOLID, colorref_set(r, g, b), 0)));
    return ih;
  }
  uint32_t HatchBrush(int32_t hatch, uint8_t r, uint8_t g, uint8_t b) {
    uint32_t ih = 0;
    Add(createbrushindirect_set(&ih, eht_, logbrush_set(U_BS_HATCHED, colorref_set(r, g, b), hatch)));
    return ih;
  }
  // A pen of ExtCreatePen: style with its type, end cap and join bits, and
  // a brush of `brushStyle` (solid or hatched).
  uint32_t ExtPen(uint32_t style, uint32_t width, uint32_t brushStyle, int32_t hatch, uint8_t r, uint8_t g,
                  uint8_t b) {
    PU_EXTLOGPEN elp = extlogpen_set(style, width, brushStyle, colorref_set(r, g, b), hatch, 0, nullptr);
    uint32_t ih = 0;
    Add(extcreatepen_set(&ih, eht_, nullptr, 0, nullptr, elp));
    free(elp);
    return ih;
  }
  // A geometric pen whose brush is a w x h 24-bit bottom-up DIB pattern,
  // carried in the pen's record.
  uint32_t PatternPen(uint32_t style, uint32_t width, int w, int h, std::vector<uint8_t> px) {
    U_BITMAPINFOHEADER bih = bitmapinfoheader_set(w, h, 1, 24, U_BI_RGB, (uint32_t)px.size(), 0, 0, 0, 0);
    PU_BITMAPINFO bmi = bitmapinfo_set(bih, nullptr);
    // for a DIB pattern the colour field says how the colour table is used
    PU_EXTLOGPEN elp = extlogpen_set(style, width, U_BS_DIBPATTERNPT, colorref_set(U_DIB_RGB_COLORS, 0, 0), 0, 0, nullptr);
    uint32_t ih = 0;
    Add(extcreatepen_set(&ih, eht_, bmi, (uint32_t)px.size(), (char*)px.data(), elp));
    free(elp);
    free(bmi);
    return ih;
  }
  // `escapement` in tenths of a degree.
  uint32_t Font(int height, const char* face, int escapement = 0) {
    uint16_t* f = U_Utf8ToUtf16le(face, 0, nullptr);
    U_LOGFONT lf = logfont_set(height, 0, escapement, escapement, 400, 0, 0, 0, U_ANSI_CHARSET, U_OUT_DEFAULT_PRECIS,
                               U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY, U_DEFAULT_PITCH, f);
    free(f);
    uint32_t ih = 0;
    Add(extcreatefontindirectw_set(&ih, eht_, (const char*)&lf, nullptr));
    return ih;
  }
  void Select(uint32_t ih) { Add(selectobject_set(ih, eht_)); }
  // The last pixel of a run of n from p, held within the int range (hostile
  // test pictures place bitmaps at the ends of the coordinate range).
  static int Last(int p, int n) {
    const long long last = static_cast<long long>(p) + n - 1;
    return static_cast<int>(std::clamp<long long>(last, INT_MIN, INT_MAX));
  }
  void Rectangle(int l, int t, int r, int b) {
    Add(U_EMRRECTANGLE_set(rectl_set(pointl_set(l, t), pointl_set(r, b))));
  }
  void TextColor(uint8_t r, uint8_t g, uint8_t b) { Add(U_EMRSETTEXTCOLOR_set(colorref_set(r, g, b))); }
  void BkMode(uint32_t mode) { Add(U_EMRSETBKMODE_set(mode)); }
  void Text(int x, int y, const std::u16string& s, std::vector<uint32_t> dx) {
    std::vector<uint16_t> u(s.begin(), s.end());
    char* t = emrtext_set(pointl_set(x, y), (U_NUM_STR)u.size(), 2, u.data(), 0,
                          rectl_set(pointl_set(0, 0), pointl_set(-1, -1)), dx.data());
    Add(U_EMREXTTEXTOUTW_set(rectl_set(pointl_set(0, 0), pointl_set(-1, -1)), U_GM_COMPATIBLE, 1.0f, 1.0f,
                             (PU_EMRTEXT)t));
    free(t);
  }
  void Bezier16(const std::vector<std::pair<int, int>>& pts) {
    std::vector<U_POINT16> p;
    for (auto& q : pts) p.push_back(point16_set((int16_t)q.first, (int16_t)q.second));
    Add(U_EMRPOLYBEZIER16_set(rectl_set(pointl_set(0, 0), pointl_set(-1, -1)), (uint32_t)p.size(), p.data()));
  }
  // A w x h 24-bit bottom-up DIB drawn into (x, y, dw, dh).
  void StretchDib(int x, int y, int dw, int dh, int w, int h, std::vector<uint8_t> px) {
    U_BITMAPINFOHEADER bih = bitmapinfoheader_set(w, h, 1, 24, U_BI_RGB, (uint32_t)px.size(), 0, 0, 0, 0);
    PU_BITMAPINFO bmi = bitmapinfo_set(bih, nullptr);
    Add(U_EMRSTRETCHDIBITS_set(rectl_set(pointl_set(x, y), pointl_set(Last(x, dw), Last(y, dh))), pointl_set(x, y),
                               pointl_set(dw, dh), pointl_set(0, 0), pointl_set(w, h), U_DIB_RGB_COLORS, U_SRCCOPY,
                               bmi, (uint32_t)px.size(), (char*)px.data()));
    free(bmi);
  }
  // Any record, written as given.
  void Raw(uint32_t type, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> r(8 + body.size());
    uint32_t n = (uint32_t)r.size();
    memcpy(r.data(), &type, 4);
    memcpy(r.data() + 4, &n, 4);
    if (!body.empty()) memcpy(r.data() + 8, body.data(), body.size());
    char* copy = (char*)malloc(r.size());
    memcpy(copy, r.data(), r.size());
    Add(copy);
  }
  std::vector<uint8_t> Finish() {
    Add(U_EMREOF_set(0, nullptr, et_));
    emf_finish(et_, eht_);
    emf_free(&et_);
    et_ = nullptr;
    std::ifstream f(path_, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }

 private:
  std::string path_;
  EMFTRACK* et_ = nullptr;
  EMFHANDLES* eht_ = nullptr;
};

}  // namespace cvxtest
