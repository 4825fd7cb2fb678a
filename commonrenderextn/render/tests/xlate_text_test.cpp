// Text handed to the renderers: the calls refused before anything is drawn.
// (Strings in engine fonts reach BTextOutToRenderer only through the render
// core's DrvTextOut.)
#include <gtest/gtest.h>

#include "commonrenderextn/render/tests/capture_buffer.h"
#include "commonrenderextn/render/vectorrenderer.h"
#include "commonrenderextn/render/xlate_text.h"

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
