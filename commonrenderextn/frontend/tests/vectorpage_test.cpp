// Pages printed on the sample printer's vector road through the render
// core: the drawing hooks hand the page's shapes, text and pictures to the
// vector renderer, and the plot carries them. The plot is read with the
// stream reader of the public command syntax; in PE, a "9" item starts a
// group of rectangles given as x, y, width and height.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

#include "commonrenderextn/frontend/tests/renderjob.h"
#include "commonrenderextn/render/tests/pcl_decoders.h"
#include "commonrenderextn/render/tests/streamdecoder.h"
#include "platform/base/paths.h"
#include "platform/gdi/wingdi.h"
#include "platform/spooler/printerprops.h"
#include "platform/testing.h"
#include "platform/windows.h"
#include "testsupport/pjl.h"

namespace {

const std::u16string kPrinter = u"CVX Office";

// The plot of a one-page job: the CV-GL/2 commands between the PJL header's
// language line and the job's end.
std::vector<std::string> PlotOf(const std::string& stream) {
  const std::optional<std::string> body = cvxtest::LanguageBody(stream);
  if (!body) return {};
  return streamtest::Decode(*body, streamtest::Mode::GL);
}

// Prints a page drawn by `draw` on the printer DC, despools it and returns
// the plot.
template <class F>
std::vector<std::string> PrintPage(const std::string& folder, F draw,
                                   const std::vector<cvx::spooler::PrinterProperty>& properties = {}) {
  const std::u16string port = u"C:\\Out\\page.prn";
  std::string why = cvtest::InstallRenderPrinter(folder, port);
  if (!why.empty()) {
    ADD_FAILURE() << why;
    return {};
  }
  if (!properties.empty()) {
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    std::u16string name = kPrinter;
    if (!OpenPrinterW(name.data(), &h, &all) || cvx::spooler::SetPrinterProperties(h, properties) != ERROR_SUCCESS)
      ADD_FAILURE() << "cannot set the printer's properties";
    if (h) ClosePrinter(h);
  }
  HDC dc = CreateDCW(nullptr, kPrinter.c_str(), nullptr, nullptr);
  DOCINFOW di{sizeof(DOCINFOW), u"Page", nullptr, nullptr, 0};
  int job = dc ? StartDocW(dc, &di) : 0;
  if (job <= 0 || StartPage(dc) <= 0) {
    ADD_FAILURE() << "cannot start the page";
    return {};
  }
  draw(dc);
  EndPage(dc);
  EndDoc(dc);
  DeleteDC(dc);
  why = cvtest::DespoolFirstPage(kPrinter, job, di.lpszDocName);
  if (!why.empty()) {
    ADD_FAILURE() << why;
    return {};
  }
  const std::string stream = cvtest::ReadPortOutput(port);
  cvx::testing::SetSystemRoot(cvtest::TempRoot());
  return PlotOf(stream);
}

std::vector<std::string> PrintDocument(const std::string& folder, const std::string& name) {
  const std::string path = cvtest::SourceDir() + "/models/documents/" + name;
  return PrintPage(folder, [&](HDC dc) {
    HENHMETAFILE emf = GetEnhMetaFileW(cvx::base::WindowsPath(path).c_str());
    ASSERT_NE(emf, nullptr) << path;
    RECT page{0, 0, 5100, 6600};
    PlayEnhMetaFile(dc, emf, &page);
    DeleteEnhMetaFile(emf);
  });
}

struct Rect {
  long x, y, w, h;
};

// The rectangles of the plot's PE commands, each with the pen colour in
// force ("r,g,b" of the last PC).
struct PlotRect {
  Rect r;
  std::string colour;
  size_t token;
};

std::vector<PlotRect> Rectangles(const std::vector<std::string>& v) {
  std::vector<PlotRect> out;
  std::string colour;
  for (size_t i = 0; i < v.size(); ++i) {
    const std::string& t = v[i];
    if (t.rfind("PC", 0) == 0) {
      const size_t comma = t.find(',');
      colour = comma == std::string::npos ? "" : t.substr(comma + 1);
      if (!colour.empty() && colour.back() == ';') colour.pop_back();
    }
    if (t.rfind("PE[", 0) != 0) continue;
    std::istringstream items(t.substr(3, t.find(']') - 3));
    std::string item;
    bool group = false;
    while (items >> item) {
      if (item == "9") {
        group = true;
        continue;
      }
      const std::string nums = item[0] == '=' ? item.substr(1) : item;
      long n[4];
      if (group && sscanf(nums.c_str(), "%ld,%ld,%ld,%ld", &n[0], &n[1], &n[2], &n[3]) == 4 &&
          std::count(nums.begin(), nums.end(), ',') == 3) {
        out.push_back({{n[0], n[1], n[2], n[3]}, colour, i});
      } else {
        group = false;
      }
    }
  }
  return out;
}

size_t Count(const std::vector<std::string>& v, const std::string& prefix) {
  return (size_t)std::count_if(v.begin(), v.end(), [&](const std::string& t) { return t.rfind(prefix, 0) == 0; });
}

// Index of the first (or last) token with the prefix; v.size() when none.
size_t First(const std::vector<std::string>& v, const std::string& prefix) {
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i].rfind(prefix, 0) == 0) return i;
  return v.size();
}
size_t Last(const std::vector<std::string>& v, const std::string& prefix) {
  for (size_t i = v.size(); i-- > 0;)
    if (v[i].rfind(prefix, 0) == 0) return i;
  return v.size();
}

bool Near(const Rect& got, const Rect& want, long tolerance) {
  return std::labs(got.x - want.x) <= tolerance && std::labs(got.y - want.y) <= tolerance &&
         std::labs(got.w - want.w) <= tolerance && std::labs(got.h - want.h) <= tolerance;
}

std::string Show(const Rect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.w) + "," + std::to_string(r.h);
}

// A line of text in DejaVu Sans `height` pixels high.
void Text(HDC dc, int x, int y, int height, const std::u16string& s, bool bars = false, const RECT* opaque = nullptr) {
  LOGFONTW lf{};
  lf.lfHeight = -height;
  lf.lfUnderline = bars;
  lf.lfStrikeOut = bars;
  const std::u16string face = u"DejaVu Sans";
  face.copy(lf.lfFaceName, face.size());
  HFONT f = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc, f);
  ExtTextOutW(dc, x, y, opaque ? ETO_OPAQUE : 0, opaque, s.data(), (UINT)s.size(), nullptr);
  SelectObject(dc, old);
  DeleteObject(f);
}

}  // namespace

// The chart page: its four bars are rectangle fills at their places in
// their colours, the pie's four slices and the legend's two shapes filled
// polygons, the four dashed guides lines across the chart, and its labels
// downloaded glyphs.
TEST(VectorPage, ShapesDocumentCarriesItsChart) {
  const std::vector<std::string> v = PrintDocument("vp_shapes", "shapes.emf");
  ASSERT_FALSE(v.empty());
  // the page is played at its own size: one pixel of the document is one
  // pixel of the page, give or take the metafile frame's rounding
  const std::vector<PlotRect> rects = Rectangles(v);
  const long heights[4] = {1200, 1750, 900, 1500};
  const char* colours[4] = {"46,117,182", "197,90,17", "112,173,71", "255,192,0"};
  ASSERT_EQ(rects.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    const Rect want{1100 + i * 850, 3100 - heights[i], 500, heights[i]};
    EXPECT_TRUE(Near(rects[i].r, want, 16)) << "bar " << i << ": " << Show(rects[i].r);
    EXPECT_EQ(rects[i].colour, colours[i]) << "bar " << i;
  }
  EXPECT_EQ(Count(v, "PM0"), 6u);
  EXPECT_EQ(Count(v, "FP"), 6u);
  // the guides: horizontal lines of 3700 pixels from x 800
  size_t guides = 0;
  for (const std::string& t : v) {
    long x = 0, y = 0, dx = 0, dy = -1;
    if (sscanf(t.c_str(), "PE[<=%ld,%ld %ld,%ld];", &x, &y, &dx, &dy) == 4 && dy == 0 && std::labs(dx - 3700) <= 16 &&
        std::labs(x - 800) <= 8)
      ++guides;
  }
  EXPECT_EQ(guides, 4u);
  EXPECT_GT(Count(v, "BR"), 0u) << "the trend curve and the pie's arcs as Bezier runs";
  EXPECT_GT(Count(v, "ESC(s"), 10u) << "the labels' glyphs";
  EXPECT_GT(Count(v, "TXT["), 10u);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The characters of a metafile's text records (EMR_EXTTEXTOUTW, type 84:
// the record header, bounds, graphics mode and two scales, then the text
// record whose character count follows its reference point, at offset 44).
size_t MetafileCharacters(const std::string& emf) {
  size_t n = 0;
  for (size_t at = 0; at + 8 <= emf.size();) {
    auto u32 = [&](size_t o) {
      uint32_t v = 0;
      for (int i = 3; i >= 0; --i) v = v << 8 | (uint8_t)emf[o + i];
      return v;
    };
    const uint32_t type = u32(at), size = u32(at + 4);
    if (size < 8 || at + size > emf.size()) break;
    if (type == 84 && size >= 48) n += u32(at + 44);
    at += size;
  }
  return n;
}

// The letter page: every character of its text is a downloaded glyph
// printed by code in the soft font it was downloaded to, nothing of it
// filled as outlines or sent as pictures, and the heading's rule a line
// under it.
TEST(VectorPage, TextDocumentCarriesItsGlyphsAndRule) {
  const std::vector<std::string> v = PrintDocument("vp_text", "text.emf");
  ASSERT_FALSE(v.empty());
  pcltest::SoftFontReader fonts;
  size_t inked = 0;
  for (const std::string& t : v)
    for (const pcltest::SoftFontReader::Printed& p : fonts.Feed(t))
      if (p.pGlyph != nullptr)
        for (const pcltest::Bytes& row : p.pGlyph->rows)
          if (std::any_of(row.begin(), row.end(), [](BYTE b) { return b != 0; })) {
            ++inked;
            break;
          }
  EXPECT_TRUE(fonts.errors.empty()) << fonts.errors.size() << " faults, the first: " << fonts.errors.front();
  const size_t characters = MetafileCharacters(ReadFile(cvtest::SourceDir() + "/models/documents/text.emf"));
  EXPECT_GT(characters, 500u);
  EXPECT_EQ(fonts.prints, characters);
  // the letters, each font's glyphs downloaded once and printed from then on
  EXPECT_GT(inked, characters / 2);
  EXPECT_GT(fonts.characters, 60u);
  EXPECT_LT(fonts.characters, characters / 2);
  // one soft font for each of the letter's four fonts (title, body,
  // signature, footer), not one for each string drawn in it
  EXPECT_EQ(fonts.headers, 4u);
  EXPECT_EQ(Count(v, "FP"), 0u);
  EXPECT_EQ(Count(v, "ESC*r1A"), 0u);
  size_t rule = 0;
  for (const std::string& t : v) {
    long x = 0, y = 0, dx = 0, dy = -1;
    if (sscanf(t.c_str(), "PE[<=%ld,%ld %ld,%ld];", &x, &y, &dx, &dy) == 4 && dy == 0 && std::labs(x - 750) <= 8 &&
        std::labs(y - 900) <= 8 && std::labs(dx - 3600) <= 16)
      ++rule;
  }
  EXPECT_EQ(rule, 1u);
}

// How the glyphs of a string reach the plot: downloaded once per glyph and
// printed by code; too big to download, filled as outlines; with downloads
// off (the printer's disk takes the job), each glyph a small picture.
TEST(VectorText, GlyphsAreDownloadedFilledOrSentAsPictures) {
  struct Case {
    const char* name;
    int height;
    std::vector<cvx::spooler::PrinterProperty> printer;
    size_t downloads, fills, pictures;
  } cases[] = {
      {"downloaded", 100, {}, 4, 0, 0},  // "Hello": four glyphs, five prints
      {"outlines", 1500, {}, 0, 5, 0},
      {"pictures", 100, {{"PrinterHardDisk", "INSTALLED"}}, 0, 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> v =
        PrintPage(std::string("vt_") + c.name, [&](HDC dc) { Text(dc, 300, 300, c.height, u"Hello"); }, c.printer);
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(Count(v, "ESC(s"), c.downloads);
    EXPECT_EQ(Count(v, "TXT["), c.downloads ? 5u : 0u);
    EXPECT_EQ(Count(v, "FP"), c.fills);
    EXPECT_EQ(Count(v, "ESC*r1A"), c.pictures);
    EXPECT_EQ(Count(v, "ESC*rC"), c.pictures);
  }
}

// A string on an opaque box with underline and strike-out: the box is
// filled in the background colour before any glyph, the two bars in the
// text colour after the last.
TEST(VectorText, OpaqueBoxBeforeTheGlyphsAndBarsAfter) {
  const RECT box{280, 290, 1200, 450};
  const std::vector<std::string> v = PrintPage("vt_bars", [&](HDC dc) {
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(255, 255, 0));
    SetTextColor(dc, RGB(0, 0, 255));
    Text(dc, 300, 300, 100, u"Hello", true, &box);
  });
  ASSERT_FALSE(v.empty());
  const std::vector<PlotRect> rects = Rectangles(v);
  ASSERT_EQ(rects.size(), 3u);
  const size_t firstGlyph = First(v, "ESC(s"), lastGlyph = Last(v, "TXT[");
  ASSERT_LT(lastGlyph, v.size());
  EXPECT_TRUE(Near(rects[0].r, Rect{280, 290, 920, 160}, 2)) << Show(rects[0].r);
  EXPECT_EQ(rects[0].colour, "255,255,0");
  EXPECT_LT(rects[0].token, firstGlyph);
  for (int i = 1; i < 3; ++i) {
    EXPECT_GT(rects[i].token, lastGlyph);
    EXPECT_EQ(rects[i].colour, "0,0,255");
    // bars as long as the string, a few pixels thick, inside the box
    EXPECT_GT(rects[i].r.w, 200);
    EXPECT_LT(rects[i].r.h, 12);
    EXPECT_GE(rects[i].r.x, 300);
    EXPECT_GT(rects[i].r.y, 300);
    EXPECT_LT(rects[i].r.y, 450);
  }
  // the underline below the strike-out
  EXPECT_NE(rects[1].r.y, rects[2].r.y);
}
