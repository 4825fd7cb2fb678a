// Text handed to the renderers: the calls refused before anything is drawn,
// and strings in engine fonts (realised by the platform's engine, as the
// render core hands them to DrvTextOut) drawn into the vector renderer, its
// stream read back with the reader of streamdecoder.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commonrenderextn/render/tests/capture_buffer.h"
#include "commonrenderextn/render/tests/job_settings.h"
#include "commonrenderextn/render/tests/listed_clip.h"
#include "commonrenderextn/render/tests/streamdecoder.h"
#include "commonrenderextn/render/vectorrenderer.h"
#include "commonrenderextn/render/xlate_text.h"
#include "platform/testing.h"

TEST(TextOut, RefusedCallsDrawNothing) {
  CVectorRenderer r(nullptr);
  CCaptureBuffer out;
  r.VSetOutput(&out);
  RECTL page{0, 0, 1000, 1000};
  r.VSetPageRect(&page);
  CClipEnumerator e(&page, nullptr);
  GLYPHPOS gp{1, nullptr, {10, 10}};
  STROBJ str{};
  str.cGlyphs = 1;
  str.pgp = &gp;
  str.flAccel = SO_HORIZONTAL;
  FONTOBJ font{};
  BRUSHOBJ fore{0x000000, nullptr, 0}, back{0xFFFFFF, nullptr, 0};
  POINTL org{0, 0};
  // a device font
  font.flFontType = FO_TYPE_DEVICE;
  EXPECT_FALSE(BTextOutToRenderer(&r, nullptr, &e, &str, &font, nullptr, nullptr, &fore, &back, &org, 0xF0F0, nullptr));
  // missing string, font or brushes
  font.flFontType = FO_TYPE_TRUETYPE;
  EXPECT_FALSE(BTextOutToRenderer(&r, nullptr, &e, nullptr, &font, nullptr, nullptr, &fore, &back, &org, 0xF0F0, nullptr));
  EXPECT_FALSE(BTextOutToRenderer(&r, nullptr, &e, &str, nullptr, nullptr, nullptr, &fore, &back, &org, 0xF0F0, nullptr));
  EXPECT_FALSE(BTextOutToRenderer(&r, nullptr, &e, &str, &font, nullptr, nullptr, nullptr, &back, &org, 0xF0F0, nullptr));
  // a font the engine has no metrics for
  EXPECT_FALSE(BTextOutToRenderer(&r, nullptr, &e, &str, &font, nullptr, nullptr, &fore, &back, &org, 0xF0F0, nullptr));
  TEXTQUERY q{};
  EXPECT_FALSE(BFillTextQuery(&font, &q));
  EXPECT_EQ(DWChooseGlyphMode(&r, &font, &q), (DWORD)GLYPHMODE_OUTLINES);
  EXPECT_EQ(out.Take(), "");
}

namespace {

// A string in an engine font, freed with the test.
struct EngineString {
  EngineString(LONG emPixels, LONG dpi, const std::u16string& text, std::vector<POINTL> at) {
    LOGFONTW lf{};
    lf.lfHeight = -emPixels;
    lf.lfWeight = 400;
    t = cvx::testing::MakeEngineText(lf, emPixels, dpi, text, at, FO_PATHOBJ);
  }
  ~EngineString() { cvx::testing::FreeEngineText(t); }
  cvx::testing::EngineText t;
};

// The vector renderer, recording the text slots the translation layer calls.
class CTextRecorder : public CVectorRenderer {
 public:
  using CVectorRenderer::CVectorRenderer;
  int IBeginFillRects(BRUSHINFO* b, DWORD c, RECTL* r) override {
    for (DWORD i = 0; i < c; ++i) Log("rect " + Rc(r[i]));
    return CVectorRenderer::IBeginFillRects(b, c, r);
  }
  int IBeginFill(BRUSHINFO* b, RECTL* clip, DWORD c, POINTFIX* p) override {
    Log("outline at " + Pt(p[0]) + " clip " + Rc(*clip));
    return CVectorRenderer::IBeginFill(b, clip, c, p);
  }
  void VDrawImageSource(IMAGESOURCEBAND* b) override {
    Log("image " + Rc(b->pBand->rclDest) + " clip " + Rc(b->pBand->rclClip));
    CVectorRenderer::VDrawImageSource(b);
  }
  int IBeginText(BRUSHINFO* b, TEXTQUERY* q, RECTL* clip) override {
    Log("text");
    return CVectorRenderer::IBeginText(b, q, clip);
  }
  int IDrawGlyph(HGLYPH hg, LONG x, LONG y) override {
    const int r = CVectorRenderer::IDrawGlyph(hg, x, y);
    Log("glyph " + std::to_string(x) + "," + std::to_string(y) + (r == 1 ? " new" : " known"));
    return r;
  }
  void VDownloadGlyph(GLYPHIMAGE* g) override {
    Log("download");
    CVectorRenderer::VDownloadGlyph(g);
  }
  int VEndText() override {
    Log("end text");
    return CVectorRenderer::VEndText();
  }
  std::vector<std::string> calls;

 private:
  void Log(const std::string& s) { calls.push_back(s); }
  static std::string Rc(const RECTL& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
  }
  static std::string Pt(const POINTFIX& p) { return std::to_string(p.x / 16) + "," + std::to_string(p.y / 16); }
};

// A started page of the recording renderer.
struct TextPage {
  explicit TextPage(bool hardDisk) : r(&job.settings) {
    job.settings.pState->bLargeJobMode = hardDisk;
    r.VSetOutput(&out);
    r.VSetPageRect(&page);
    r.VBeginJob();
    EXPECT_TRUE(r.BBeginPage(1));
    out.Take();
  }
  BOOL Draw(EngineString& s, CClipEnumerator* clip = nullptr, RECTL* extra = nullptr, RECTL* opaque = nullptr) {
    CClipEnumerator whole(&page, nullptr);
    BRUSHOBJ fore{0x000000, nullptr, 0}, back{0xFFFFFF, nullptr, 0};
    POINTL org{0, 0};
    return BTextOutToRenderer(&r, nullptr, clip != nullptr ? clip : &whole, s.t.pstro, s.t.pfo, extra, opaque, &fore,
                              &back, &org, 0xCCCC, nullptr);
  }
  JobSettings job;
  RECTL page{0, 0, 4760, 6814};
  CTextRecorder r;
  CCaptureBuffer out{0x10000};
};

// The engine's glyph data of a string's glyph.
GLYPHDATA* Glyph(EngineString& s, ULONG i, ULONG mode) {
  HGLYPH hg = s.t.pstro->pgp[i].hg;
  PVOID pv = nullptr;
  return FONTOBJ_cGetGlyphs(s.t.pfo, mode, 1, &hg, &pv) == 1 ? static_cast<GLYPHDATA*>(pv) : nullptr;
}

// The first number of a recorded call (the left edge of an image, the x of
// an outline's first point).
long FirstNumber(const std::string& call) { return std::stol(call.substr(call.find_first_of("-0123456789"))); }

size_t IndexOf(const std::vector<std::string>& v, const std::string& prefix, size_t from = 0) {
  for (size_t i = from; i < v.size(); ++i)
    if (v[i].compare(0, prefix.size(), prefix) == 0) return i;
  return std::string::npos;
}

}  // namespace

TEST(TextOut, BoldSimulatedGlyphsAreFilledThenOutlinedWithThePenOfTheirResolution) {
  // Pen width min(font resolution x 9 / 300, cxMax / 64 + 1) pixels, written
  // at the job's 600 dpi as millimetres: (2540 w + 2840) div 600 hundredths.
  struct Case {
    const char* name;
    LONG dpi;
    ULONG cxMax;
    bool bold;
    const char* width;  // nullptr: filled only
  } cases[] = {
      {"600 dpi: 18 pixels", 600, 2000, true, "PW0.80,"},      // min(18, 32)
      {"narrow cell: cxMax / 64 + 1", 600, 640, true, "PW0.51,"},  // min(18, 11)
      {"300 dpi font: 9 pixels", 300, 2000, true, "PW0.42,"},  // min(9, 32)
      {"not bold: filled, no outline", 600, 2000, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JobSettings job;
    CVectorRenderer r(&job.settings);
    CCaptureBuffer out(0x10000);
    ASSERT_TRUE(StartFirstPage(r, out));

    EngineString str(200, c.dpi, u"I", {POINTL{1000, 2000}});
    ASSERT_NE(str.t.pfo, nullptr);
    str.t.pfo->cxMax = c.cxMax;  // large cells are never downloaded: outlines
    if (c.bold) str.t.pfo->flFontType |= FO_SIM_BOLD;
    RECTL page{0, 0, 4760, 6814};
    CClipEnumerator e(&page, nullptr);
    BRUSHOBJ fore{0x000000, nullptr, 0}, back{0xFFFFFF, nullptr, 0};
    POINTL org{0, 0};
    ASSERT_TRUE(BTextOutToRenderer(&r, nullptr, &e, str.t.pstro, str.t.pfo, nullptr, nullptr, &fore, &back, &org,
                                   0xCCCC, nullptr));
    const std::vector<std::string> t = streamtest::Decode(out.Take(), streamtest::Mode::GL);
    // the glyph's outline as a polygon, filled (winding), then edged
    const size_t polygon = IndexOf(t, "PM0"), fill = IndexOf(t, "FP1");
    ASSERT_NE(polygon, std::string::npos) << streamtest::Join(t);
    ASSERT_NE(fill, std::string::npos) << streamtest::Join(t);
    EXPECT_LT(polygon, fill);
    if (c.width != nullptr) {
      EXPECT_NE(IndexOf(t, c.width, fill), std::string::npos) << streamtest::Join(t);
      EXPECT_EQ(t.back(), "EP") << streamtest::Join(t);
    } else {
      EXPECT_EQ(fill + 1, t.size()) << streamtest::Join(t);
      EXPECT_EQ(IndexOf(t, "EP"), std::string::npos);
    }
  }
}

TEST(TextOut, EachGlyphModeReachesTheRendererThroughItsOwnSlots) {
  // Two equal glyphs 100 pixels apart, each at its own position.
  struct Case {
    const char* name;
    bool hardDisk;  // no downloads with a printer disk
    ULONG cxMax;    // 0: the font's own (small) cell
    std::vector<std::string> kinds;
  } cases[] = {
      {"downloaded once, then placed by handle", false, 0,
       {"text", "glyph 1000,2000 new", "download", "glyph 1100,2000 known", "end text"}},
      {"small cells with a printer disk: 1-bit images", true, 0, {"image", "image"}},
      {"large cells: outlines", false, 2000, {"outline", "outline"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextPage p(c.hardDisk);
    EngineString str(40, 600, u"II", {POINTL{1000, 2000}, POINTL{1100, 2000}});
    ASSERT_NE(str.t.pfo, nullptr);
    if (c.cxMax != 0) str.t.pfo->cxMax = c.cxMax;
    ASSERT_TRUE(p.Draw(str));
    std::vector<std::string> kinds;  // images and outlines without their places
    for (const std::string& call : p.r.calls)
      kinds.push_back(call.rfind("image", 0) == 0 || call.rfind("outline", 0) == 0 ? call.substr(0, call.find(' '))
                                                                                   : call);
    ASSERT_EQ(kinds, c.kinds) << streamtest::Join(p.r.calls);
    if (c.kinds[0] == "text") continue;
    // the second glyph is the first moved by 100 pixels
    EXPECT_EQ(FirstNumber(p.r.calls[1]) - FirstNumber(p.r.calls[0]), 100) << streamtest::Join(p.r.calls);
  }
}

TEST(TextOut, GlyphsWithoutAnIncrementAdvanceByTheirOwnWidth) {
  // Positions follow the first glyph's (only its position is given); the
  // string has no fixed increment, so each glyph advances by its own
  // width: the bitmap's for images, the glyph's advance for outlines.
  for (bool outlines : {false, true}) {
    SCOPED_TRACE(outlines ? "outlines" : "images");
    TextPage p(true);
    EngineString str(40, 600, u"WI", {POINTL{1000, 2000}, POINTL{0, 0}});
    ASSERT_NE(str.t.pfo, nullptr);
    if (outlines) str.t.pfo->cxMax = 2000;
    str.t.pstro->flAccel = SO_HORIZONTAL | SO_CHAR_INC_EQUAL_BM_BASE;
    str.t.pstro->ulCharInc = 0;
    ASSERT_TRUE(p.Draw(str));
    ASSERT_EQ(p.r.calls.size(), 2u) << streamtest::Join(p.r.calls);
    LONG advance = 0, first = 0, second = 0;
    if (outlines) {
      GLYPHDATA* w = Glyph(str, 0, FO_PATHOBJ);
      ASSERT_NE(w, nullptr);
      advance = (w->fxD + 8) >> 4;
      // each outline starts at its glyph's own first point
      PATHDATA pd{};
      PATHOBJ_vEnumStart(w->gdf.ppo);
      PATHOBJ_bEnum(w->gdf.ppo, &pd);
      first = 1000 + (pd.pptfx[0].x >> 4);
      GLYPHDATA* i = Glyph(str, 1, FO_PATHOBJ);
      PATHOBJ_vEnumStart(i->gdf.ppo);
      PATHOBJ_bEnum(i->gdf.ppo, &pd);
      second = 1000 + advance + (pd.pptfx[0].x >> 4);
    } else {
      GLYPHDATA* w = Glyph(str, 0, FO_GLYPHBITS);
      GLYPHDATA* i = Glyph(str, 1, FO_GLYPHBITS);
      ASSERT_NE(w, nullptr);
      ASSERT_NE(i, nullptr);
      advance = w->gdf.pgb->sizlBitmap.cx;
      first = 1000 + w->gdf.pgb->ptlOrigin.x;
      second = 1000 + advance + i->gdf.pgb->ptlOrigin.x;
    }
    EXPECT_GT(advance, 10);
    EXPECT_EQ(FirstNumber(p.r.calls[0]), first) << p.r.calls[0];
    EXPECT_EQ(FirstNumber(p.r.calls[1]), second) << p.r.calls[1];
  }
}

TEST(TextOut, OpaqueBoxFirstThenTheStringOncePerClipRectangleThenTheBars) {
  TextPage p(false);
  EngineString str(40, 600, u"I", {POINTL{1000, 2000}});
  ASSERT_NE(str.t.pfo, nullptr);
  str.t.pfo->cxMax = 2000;  // drawn as an outline
  CListedClip clip({900, 1900, 1300, 2100}, {{900, 1900, 1005, 2100}, {1005, 1900, 1300, 2100}});
  RECTL opaque{990, 1950, 1040, 2010};
  // underline and strike-out, then the terminator
  RECTL extra[] = {{995, 2005, 1030, 2008}, {995, 1980, 1030, 1982}, {0, 0, 0, 0}};
  ASSERT_TRUE(p.Draw(str, &clip, extra, &opaque));
  std::vector<std::string> calls = p.r.calls;
  ASSERT_EQ(calls.size(), 8u) << streamtest::Join(calls);
  for (size_t i : {2, 3}) calls[i] = calls[i].substr(calls[i].find(" clip "));
  EXPECT_EQ(calls, (std::vector<std::string>{
                       // the box, cut by both clip rectangles
                       "rect 990,1950,1005,2010", "rect 1005,1950,1040,2010",
                       // the glyph once per clip rectangle
                       " clip 900,1900,1005,2100", " clip 1005,1900,1300,2100",
                       // then the bars
                       "rect 995,2005,1005,2008", "rect 1005,2005,1030,2008", "rect 995,1980,1005,1982",
                       "rect 1005,1980,1030,1982"}))
      << streamtest::Join(p.r.calls);
}
