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
    r.VSetOutput(&out);
    RECTL page{0, 0, 4760, 6814};
    r.VSetPageRect(&page);
    r.VBeginJob();
    ASSERT_TRUE(r.BBeginPage(1));
    out.Take();

    EngineString str(200, c.dpi, u"I", {POINTL{1000, 2000}});
    ASSERT_NE(str.t.pfo, nullptr);
    str.t.pfo->cxMax = c.cxMax;  // large cells are never downloaded: outlines
    if (c.bold) str.t.pfo->flFontType |= FO_SIM_BOLD;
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
