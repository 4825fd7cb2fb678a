// Writes the sample documents: letter-size pages at 600 dpi as enhanced
// metafiles, made record by record with libUEMF's writer.
//
//   make_sample_documents OUTPUT_FOLDER
//
// text.emf    a one-page letter: heading, rule, paragraphs, footer
// shapes.emf  a chart page: axes, bars, a pie, dashed guides, a curve
// photo.emf   a photo-like picture (a generated landscape) with a caption
//
// Text advances come from the platform's font metrics, as an application
// printing through GDI would record them.
#include <stdio.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <uemf.h>

#include "platform/gdi/wingdi.h"

namespace {

constexpr int kDpi = 600;
constexpr int kPageW = 5100, kPageH = 6600;  // 8.5 x 11 inches

class Page {
 public:
  explicit Page(const std::string& path) : path_(path) {
    emf_start(path.c_str(), 1 << 20, 1 << 20, &et_);
    emf_htable_create(128, 128, &eht_);
    const char* desc = "cvx sample documents";
    size_t n = 0;
    uint16_t* d = U_Utf8ToUtf16le(desc, 0, &n);
    std::vector<uint16_t> text(d, d + n);
    free(d);
    text.push_back(0);
    text.push_back(0);
    Add(U_EMRHEADER_set(rectl_set(pointl_set(0, 0), pointl_set(kPageW - 1, kPageH - 1)),
                        rectl_set(pointl_set(0, 0), pointl_set(21590, 27940)), nullptr, (U_CBSTR)text.size(),
                        text.data(), sizel_set(kPageW, kPageH), sizel_set(216, 279), 0));
    // a reference DC for text measuring: a memory DC at the page's scale
    ref_ = CreateCompatibleDC(nullptr);
  }
  ~Page() { DeleteDC(ref_); }

  void Add(char* rec) { emf_append((PU_ENHMETARECORD)rec, et_, U_REC_FREE); }
  uint32_t Pen(uint32_t style, int width, U_COLORREF c) {
    uint32_t ih = 0;
    Add(createpen_set(&ih, eht_, logpen_set(style, point_set(width, 0), c)));
    return ih;
  }
  uint32_t Brush(U_COLORREF c, uint32_t style = U_BS_SOLID, int32_t hatch = 0) {
    uint32_t ih = 0;
    Add(createbrushindirect_set(&ih, eht_, logbrush_set(style, c, hatch)));
    return ih;
  }
  uint32_t Font(int height, int weight, const char* face) {
    uint16_t* f = U_Utf8ToUtf16le(face, 0, nullptr);
    U_LOGFONT lf = logfont_set(height, 0, 0, 0, weight, 0, 0, 0, U_ANSI_CHARSET, U_OUT_TT_PRECIS,
                               U_CLIP_DEFAULT_PRECIS, U_PROOF_QUALITY, U_VARIABLE_PITCH | U_FF_SWISS, f);
    free(f);
    uint32_t ih = 0;
    Add(extcreatefontindirectw_set(&ih, eht_, (const char*)&lf, nullptr));
    // the same font on the reference DC
    LOGFONTW w{};
    w.lfHeight = height;
    w.lfWeight = weight;
    for (int i = 0; face[i] && i < 31; ++i) w.lfFaceName[i] = (WCHAR)face[i];
    if (font_) DeleteObject(font_);
    font_ = CreateFontIndirectW(&w);
    SelectObject(ref_, font_);
    return ih;
  }
  void Select(uint32_t ih) { Add(selectobject_set(ih, eht_)); }
  void Delete(uint32_t ih) { Add(deleteobject_set(&ih, eht_)); }
  int Width(const std::u16string& s) {
    SIZE sz{0, 0};
    GetTextExtentPoint32W(ref_, s.data(), (int)s.size(), &sz);
    return sz.cx;
  }
  void Text(int x, int y, const std::u16string& s) {
    std::vector<INT> cum(s.size());
    SIZE sz;
    GetTextExtentExPointW(ref_, s.data(), (int)s.size(), 0, nullptr, cum.data(), &sz);
    std::vector<uint32_t> dx(s.size());
    for (size_t i = 0; i < s.size(); ++i) dx[i] = (uint32_t)(cum[i] - (i ? cum[i - 1] : 0));
    std::vector<uint16_t> u(s.begin(), s.end());
    char* t = emrtext_set(pointl_set(x, y), (U_NUM_STR)u.size(), 2, u.data(), 0,
                          rectl_set(pointl_set(0, 0), pointl_set(-1, -1)), dx.data());
    Add(U_EMREXTTEXTOUTW_set(rectl_set(pointl_set(x, y), pointl_set(x + sz.cx, y + sz.cy)), U_GM_COMPATIBLE, 1.0f,
                             1.0f, (PU_EMRTEXT)t));
    free(t);
  }
  // Words set into lines of at most `width`; returns the y below the text.
  int Paragraph(int x, int y, int width, int lineHeight, const std::u16string& text) {
    std::u16string line;
    size_t i = 0;
    while (i < text.size()) {
      size_t j = text.find(u' ', i);
      if (j == std::u16string::npos) j = text.size();
      std::u16string word = text.substr(i, j - i);
      std::u16string trial = line.empty() ? word : line + u" " + word;
      if (!line.empty() && Width(trial) > width) {
        Text(x, y, line);
        y += lineHeight;
        line = word;
      } else {
        line = trial;
      }
      i = j + 1;
    }
    if (!line.empty()) {
      Text(x, y, line);
      y += lineHeight;
    }
    return y;
  }
  U_RECTL R(int l, int t, int r, int b) { return rectl_set(pointl_set(l, t), pointl_set(r, b)); }
  void Finish() {
    Add(U_EMREOF_set(0, nullptr, et_));
    emf_finish(et_, eht_);
    emf_free(&et_);
    emf_htable_free(&eht_);
  }

 private:
  std::string path_;
  EMFTRACK* et_ = nullptr;
  EMFHANDLES* eht_ = nullptr;
  HDC ref_ = nullptr;
  HFONT font_ = nullptr;
};

void TextPage(const std::string& dir) {
  Page p(dir + "/text.emf");
  const int left = 750, width = kPageW - 2 * 750;
  p.Add(U_EMRSETBKMODE_set(U_TRANSPARENT));
  p.Add(U_EMRSETTEXTALIGN_set(U_TA_TOP | U_TA_LEFT));
  uint32_t title = p.Font(-200, 700, "DejaVu Sans");
  p.Select(title);
  p.Add(U_EMRSETTEXTCOLOR_set(colorref_set(0x1F, 0x3A, 0x60)));
  p.Text(left, 600, u"Northwind Bicycle Works");
  uint32_t rule = p.Pen(U_PS_SOLID, 8, colorref_set(0x1F, 0x3A, 0x60));
  p.Select(rule);
  p.Add(U_EMRMOVETOEX_set(pointl_set(left, 900)));
  p.Add(U_EMRLINETO_set(pointl_set(left + width, 900)));
  uint32_t body = p.Font(-92, 400, "DejaVu Serif");
  p.Select(body);
  p.Add(U_EMRSETTEXTCOLOR_set(colorref_set(0, 0, 0)));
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
  for (const char16_t* para : paras) y = p.Paragraph(left, y, width, 130, para) + 90;
  y += 100;
  p.Text(left, y, u"With kind regards,");
  y += 300;
  uint32_t sig = p.Font(-92, 700, "DejaVu Serif");
  p.Select(sig);
  p.Text(left, y, u"Martha Lindqvist, workshop manager");
  uint32_t foot = p.Font(-67, 400, "DejaVu Sans");
  p.Select(foot);
  p.Add(U_EMRSETTEXTCOLOR_set(colorref_set(0x60, 0x60, 0x60)));
  p.Text(left, kPageH - 600, u"Northwind Bicycle Works - Harbour Road 12 - page 1 of 1");
  p.Finish();
}

void ShapesPage(const std::string& dir) {
  Page p(dir + "/shapes.emf");
  p.Add(U_EMRSETBKMODE_set(U_TRANSPARENT));
  uint32_t title = p.Font(-150, 700, "DejaVu Sans");
  p.Select(title);
  p.Text(600, 500, u"Sales by quarter");
  // axes
  uint32_t axis = p.Pen(U_PS_SOLID, 6, colorref_set(0, 0, 0));
  p.Select(axis);
  U_POINT16 ax[3] = {point16_set(800, 900), point16_set(800, 3100), point16_set(4500, 3100)};
  p.Add(U_EMRPOLYLINE16_set(p.R(800, 900, 4500, 3100), 3, ax));
  // dashed guides
  uint32_t guide = p.Pen(U_PS_DASH, 0, colorref_set(0x90, 0x90, 0x90));
  p.Select(guide);
  for (int gy = 1100; gy < 3100; gy += 500) {
    p.Add(U_EMRMOVETOEX_set(pointl_set(800, gy)));
    p.Add(U_EMRLINETO_set(pointl_set(4500, gy)));
  }
  // bars
  const int heights[4] = {1200, 1750, 900, 1500};
  const U_COLORREF colours[4] = {colorref_set(0x2E, 0x75, 0xB6), colorref_set(0xC5, 0x5A, 0x11),
                                 colorref_set(0x70, 0xAD, 0x47), colorref_set(0xFF, 0xC0, 0x00)};
  uint32_t outline = p.Pen(U_PS_SOLID, 4, colorref_set(0x20, 0x20, 0x20));
  p.Select(outline);
  uint32_t label = p.Font(-80, 400, "DejaVu Sans");
  p.Select(label);
  for (int i = 0; i < 4; ++i) {
    uint32_t b = p.Brush(colours[i]);
    p.Select(b);
    int x = 1100 + i * 850;
    p.Add(U_EMRRECTANGLE_set(p.R(x, 3100 - heights[i], x + 500, 3100)));
    std::u16string q = u"Q" + std::u16string(1, (char16_t)(u'1' + i));
    p.Text(x + 180, 3180, q);
    p.Select(0x80000000u | U_WHITE_BRUSH);
    p.Delete(b);
  }
  // trend curve
  uint32_t trend = p.Pen(U_PS_SOLID, 12, colorref_set(0xC0, 0x00, 0x00));
  p.Select(trend);
  U_POINT16 bz[4] = {point16_set(1350, 2000), point16_set(2200, 1000), point16_set(3300, 2600),
                     point16_set(4250, 1500)};
  p.Add(U_EMRPOLYBEZIER16_set(p.R(1350, 1000, 4250, 2600), 4, bz));
  // pie of the year's share
  p.Select(outline);
  p.Select(p.Font(-120, 700, "DejaVu Sans"));
  p.Text(600, 3700, u"Share by region");
  const int cx = 2000, cy = 5000, r = 1000;
  const double shares[4] = {0.42, 0.27, 0.19, 0.12};
  double a = 0;
  for (int i = 0; i < 4; ++i) {
    double b2 = a + shares[i] * 2 * M_PI;
    uint32_t br = p.Brush(colours[i]);
    p.Select(br);
    p.Add(U_EMRPIE_set(p.R(cx - r, cy - r, cx + r, cy + r),
                       pointl_set(cx + (int)(r * cos(a)), cy - (int)(r * sin(a))),
                       pointl_set(cx + (int)(r * cos(b2)), cy - (int)(r * sin(b2)))));
    p.Select(0x80000000u | U_WHITE_BRUSH);
    p.Delete(br);
    a = b2;
  }
  // legend: hatched box, rounded frame, ellipse marker
  uint32_t hatch = p.Brush(colorref_set(0x40, 0x40, 0x40), U_BS_HATCHED, U_HS_DIAGCROSS);
  p.Select(hatch);
  p.Add(U_EMRROUNDRECT_set(p.R(3400, 4100, 4600, 5900), sizel_set(200, 200)));
  uint32_t marker = p.Brush(colorref_set(0xFF, 0xFF, 0xFF));
  p.Select(marker);
  p.Add(U_EMRELLIPSE_set(p.R(3700, 4700, 4300, 5300)));
  p.Select(p.Font(-80, 400, "DejaVu Sans"));
  p.Text(600, 6200, u"Figures are in thousands of units; the curve shows the moving trend.");
  p.Finish();
}

void PhotoPage(const std::string& dir) {
  // a 240 x 160 landscape: sky, sun, hills, a lake with its reflection
  const int w = 240, h = 160;
  size_t stride = ((size_t)w * 3 + 3) & ~(size_t)3;
  std::vector<uint8_t> px(stride * h, 0);
  uint32_t seed = 12345;
  auto noise = [&]() {
    seed = seed * 1103515245u + 12345u;
    return (int)((seed >> 16) % 17) - 8;
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double r, g, b;
      double ridge = 70 + 14 * sin(x * 0.045) + 8 * sin(x * 0.13 + 1.0);
      double far = 82 + 10 * sin(x * 0.03 + 2.0);
      if (y < far && y < ridge) {  // sky
        double t = y / 80.0;
        r = 110 + 100 * t;
        g = 160 + 70 * t;
        b = 235 - 10 * t;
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
      uint8_t* p = &px[(size_t)(h - 1 - y) * stride + (size_t)x * 3];  // bottom-up
      p[0] = (uint8_t)std::fmax(0, std::fmin(255, b));
      p[1] = (uint8_t)std::fmax(0, std::fmin(255, g));
      p[2] = (uint8_t)std::fmax(0, std::fmin(255, r));
    }
  }
  Page p(dir + "/photo.emf");
  p.Add(U_EMRSETBKMODE_set(U_TRANSPARENT));
  p.Add(U_EMRSETSTRETCHBLTMODE_set(U_STRETCH_HALFTONE));
  U_BITMAPINFOHEADER bih = bitmapinfoheader_set(w, h, 1, 24, U_BI_RGB, (uint32_t)px.size(), 2835, 2835, 0, 0);
  PU_BITMAPINFO bmi = bitmapinfo_set(bih, nullptr);
  const int x = 750, y = 1000, dw = 3600, dh = 2400;
  p.Add(U_EMRSTRETCHDIBITS_set(p.R(x, y, x + dw - 1, y + dh - 1), pointl_set(x, y), pointl_set(dw, dh),
                               pointl_set(0, 0), pointl_set(w, h), U_DIB_RGB_COLORS, U_SRCCOPY, bmi,
                               (uint32_t)px.size(), (char*)px.data()));
  free(bmi);
  uint32_t frame = p.Pen(U_PS_SOLID, 10, colorref_set(0x30, 0x30, 0x30));
  p.Select(frame);
  p.Select(0x80000000u | U_NULL_BRUSH);
  p.Add(U_EMRRECTANGLE_set(p.R(x - 20, y - 20, x + dw + 20, y + dh + 20)));
  p.Select(p.Font(-100, 400, "DejaVu Serif"));
  p.Text(x, y + dh + 150, u"Evening at the lake, early autumn.");
  p.Finish();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make_sample_documents OUTPUT_FOLDER\n");
    return 2;
  }
  std::string dir = argv[1];
  TextPage(dir);
  ShapesPage(dir);
  PhotoPage(dir);
  printf("wrote text.emf, shapes.emf and photo.emf in %s\n", dir.c_str());
  return 0;
}
