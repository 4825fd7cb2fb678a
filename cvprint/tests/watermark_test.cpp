// Watermark and stamp text under a page, read back from the page's metafile
// as the device gets it (EMR_EXTCREATEFONTINDIRECTW 82: LOGFONTW from byte
// 12; EMR_EXTTEXTOUTW 84: reference point at 36 and 40, character count at
// 44, text offset at 48).
#include <gtest/gtest.h>

#include <cstdlib>

#include "cvprint/logicalpage.h"
#include "cvprint/tests/sheetdevice.h"
#include "cvprint/watermark.h"

using namespace cvx::cvprint;
using namespace cvprinttest;

namespace {

struct Font {
  int32_t height = 0, escapement = 0, weight = 0;
  int italic = 0;
  std::u16string face;
};
struct Text {
  int32_t x = 0, y = 0;
  std::u16string text;
};

void ReadPage(const std::vector<uint8_t>& m, std::vector<Font>* fonts, std::vector<Text>* texts) {
  for (size_t off = 0; off + 8 <= m.size();) {
    const uint32_t type = (uint32_t)I32(m, off), size = (uint32_t)I32(m, off + 4);
    if (size < 8 || off + size > m.size()) break;
    if (type == 82 && size >= 12 + 92) {
      Font f;
      f.height = I32(m, off + 12);
      f.escapement = I32(m, off + 20);
      f.weight = I32(m, off + 28);
      f.italic = m[off + 32];
      for (size_t i = 0; i < 32; ++i) {
        char16_t c = (char16_t)(m[off + 40 + 2 * i] | (m[off + 41 + 2 * i] << 8));
        if (!c) break;
        f.face.push_back(c);
      }
      fonts->push_back(f);
    }
    if (type == 84 && size >= 76) {
      Text t;
      t.x = I32(m, off + 36);
      t.y = I32(m, off + 40);
      const uint32_t n = (uint32_t)I32(m, off + 44), at = (uint32_t)I32(m, off + 48);
      for (uint32_t i = 0; i < n && at + 2 * i + 1 < size; ++i)
        t.text.push_back((char16_t)(m[off + at + 2 * i] | (m[off + at + 2 * i + 1] << 8)));
      texts->push_back(t);
    }
    off += size;
  }
}

void SetText(WCHAR* field, const char16_t* text) {
  for (size_t i = 0; i < CV_SETTINGS_TEXT_CCH; ++i) {
    field[i] = text[i];
    if (!text[i]) break;
  }
}

class WatermarkTest : public SheetDeviceTest {
 protected:
  // Draws page `page`'s overlay on a sheet of its own, the page's cell
  // being `cell` (device pixels); true when drawn.
  bool Overlay(DWORD page, RECT cell = RECT{0, 0, 4800, 6600}) {
    CCVPageContext ctx(job_.get());
    ctx.rcCell = cell;
    EXPECT_TRUE(GdiStartPageEMF(spool_));
    const BOOL drawn = BDrawPageOverlay(&ctx, &jobDevmode_, page);
    EXPECT_TRUE(GdiEndPageEMF(spool_, 0));
    return drawn != FALSE;
  }
};

}  // namespace

TEST_F(WatermarkTest, TextDrawnAtTheTopLeftInTheJobsFace) {
  SpoolJob({A4Devmode()});
  CVJOBSETTINGS& s = job_->settings;
  s.iPdlType = CV_PDL_PS;
  s.bWatermark = 1;
  s.iWatermarkStyle = 3;  // bold italic
  SetText(s.szWatermarkText, u"DRAFT");
  SetText(s.szWatermarkFont, u"Courier New");
  // a transform the page had is kept
  XFORM moved{1, 0, 0, 1, 50, 70};
  ASSERT_TRUE(SetWorldTransform(dc_, &moved));
  ASSERT_TRUE(Overlay(1));
  XFORM after{};
  ASSERT_TRUE(GetWorldTransform(dc_, &after));
  EXPECT_EQ(after.eDx, 50.0f);
  EXPECT_EQ(after.eDy, 70.0f);

  EXPECT_EQ(Log().Escapes(CV_ESC_OVERLAY_BEGIN).size(), 1u);
  EXPECT_TRUE(Log().Escapes(CV_ESC_OVERLAY_FAILED).empty());
  auto pages = Log().Of(DeviceEvent::EndPage);
  ASSERT_EQ(pages.size(), 1u);
  std::vector<Font> fonts;
  std::vector<Text> texts;
  ReadPage(pages[0]->emf, &fonts, &texts);
  ASSERT_EQ(fonts.size(), 1u);
  EXPECT_EQ(fonts[0].height, -625);  // 600 dpi
  EXPECT_EQ(fonts[0].weight, 700);
  EXPECT_EQ(fonts[0].italic, 1);
  EXPECT_EQ(fonts[0].face, u"Courier New");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].x, 100);
  EXPECT_EQ(texts[0].y, 100);
  EXPECT_EQ(texts[0].text, u"DRAFT");

  // a face longer than a font name holds draws nothing and says so
  for (size_t i = 0; i < CV_SETTINGS_TEXT_CCH; ++i) s.szWatermarkFont[i] = u'F';  // no terminator either
  Log().events.clear();
  EXPECT_FALSE(Overlay(1));
  EXPECT_EQ(Log().Escapes(CV_ESC_OVERLAY_FAILED).size(), 1u);
  fonts.clear();
  texts.clear();
  ReadPage(Log().Of(DeviceEvent::EndPage)[0]->emf, &fonts, &texts);
  EXPECT_TRUE(texts.empty());
}

// A raster or vector job's watermark is drawn centred on the page's cell at
// its angle and size (points at the device's 600 dpi), in the gray of its
// darkness; a CV-GL/2 preview pass draws the cell at the preview resolution,
// and the watermark with it: its height and place shrink by the preview
// resolution over the job's, so the preview shows it as the sheet does.
TEST_F(WatermarkTest, RasterAndVectorJobsGetItCentredAtItsAngleAndSize) {
  SpoolJob({A4Devmode()});
  CVJOBSETTINGS& s = job_->settings;
  s.bWatermark = 1;
  SetText(s.szWatermarkText, u"DRAFT");
  s.aiWatermark[0] = 30;   // angle
  s.aiWatermark[1] = 72;   // points
  s.aiWatermark[2] = 2;    // the angle chosen
  s.aiWatermark[3] = 1;    // darkness: channel value 185
  struct Case {
    LONG pdl, preview, renderMode, previewDpi;
    RECT cell;
    int32_t height;
  } cases[] = {
      {CV_PDL_PCL3, 0, 0, 150, {0, 0, 4800, 6600}, -600},    // 72 points at 600 dpi
      {CV_PDL_CVGL2, 0, 0, 150, {0, 0, 4800, 6600}, -600},   // the printing pass
      {CV_PDL_CVGL2, 1, 0, 150, {0, 0, 1200, 1650}, -150},   // x 150 / 600
      {CV_PDL_CVGL2, 1, 2, 150, {0, 0, 4800, 6600}, -600},   // bitmap mode: the core's bands are at the job's resolution
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pdl) + " " + std::to_string(c.preview) + " " + std::to_string(c.renderMode));
    s.iPdlType = c.pdl;
    s.bPreview = c.preview;
    s.iRenderMode = c.renderMode;
    s.iPreviewDpi = c.previewDpi;
    Log().events.clear();
    ASSERT_TRUE(Overlay(1, c.cell));
    EXPECT_EQ(Log().Escapes(CV_ESC_OVERLAY_BEGIN).size(), 1u);
    std::vector<Font> fonts;
    std::vector<Text> texts;
    ReadPage(Log().Of(DeviceEvent::EndPage)[0]->emf, &fonts, &texts);
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_EQ(fonts[0].height, c.height);
    EXPECT_EQ(fonts[0].escapement, 300);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, u"DRAFT");
    // the text starts left of the cell's middle, about as high, so that it
    // runs through it at 30 degrees
    const int32_t cx = c.cell.right / 2, cy = c.cell.bottom / 2;
    EXPECT_LT(texts[0].x, cx + c.height);
    EXPECT_LT(std::abs(texts[0].y - cy), -c.height);
  }
}

TEST_F(WatermarkTest, WhichPagesGetIt) {
  SpoolJob({A4Devmode()});
  CVJOBSETTINGS& s = job_->settings;
  s.iPdlType = CV_PDL_PS;
  s.bWatermark = 1;
  SetText(s.szWatermarkText, u"X");
  struct Case {
    LONG firstOnly, booklet;
    DWORD perSide, pages, page;
    bool drawn;
  } cases[] = {
      {1, 0, 1, 3, 1, true},  {1, 0, 1, 3, 2, false}, {1, 1, 2, 6, 3, false},
      {0, 0, 4, 3, 3, true},  {0, 0, 1, 3, 4, false},
      // booklet, 2 per side, 6 pages: 1, 3, 5, and 2 since 6 mod 4 is not 3
      {0, 1, 2, 6, 1, true},  {0, 1, 2, 6, 2, true},  {0, 1, 2, 6, 3, true},
      {0, 1, 2, 6, 4, false}, {0, 1, 2, 6, 5, true},  {0, 1, 2, 7, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("page " + std::to_string(c.page) + " of " + std::to_string(c.pages));
    s.bWatermarkFirstOnly = c.firstOnly;
    s.iBooklet = c.booklet;
    job_->dwPagesPerSide = c.perSide;
    job_->dwPageCount = c.pages;
    Log().events.clear();
    EXPECT_EQ(Overlay(c.page), c.drawn);
    EXPECT_EQ(Log().Escapes(CV_ESC_OVERLAY_BEGIN).size(), c.drawn ? 1u : 0u);
  }
  struct Height {
    SHORT dpi;
    LONG variant, height;
  } heights[] = {{600, 0, -625}, {1200, 0, -1250}, {300, 0, -156}, {300, 1, -156}, {300, 2, -625}, {150, 0, -625}};
  for (const Height& h : heights) EXPECT_EQ(LWatermarkHeight(h.dpi, h.variant), h.height) << h.dpi << " dpi";
}

// A PCL5 job gets its watermark like every job, and a stamp behind it when
// the watermark text goes beyond Latin-1.
TEST_F(WatermarkTest, StampForTextBeyondLatin1) {
  SpoolJob({A4Devmode(), A4Devmode()});
  CVJOBSETTINGS& s = job_->settings;
  s.iPdlType = CV_PDL_PCL5;
  s.bWatermark = 1;
  job_->dwPagesPerSide = job_->dwNup = 2;
  struct Case {
    const char16_t* text;
    bool stamp;
  } cases[] = {{u"Entw\u00fcrf", false}, {u"\u4e00\u4e8c", true}};
  for (const Case& c : cases) {
    SetText(s.szWatermarkText, c.text);
    Log().events.clear();
    CCVPageContext ctx(job_.get());
    ASSERT_TRUE(GdiStartPageEMF(spool_));
    ASSERT_TRUE(VComputeCellTransform(&ctx, &jobDevmode_, 2, 1, 1));
    ASSERT_TRUE(BSendCellInfo(&ctx, &jobDevmode_, 1, 1, 2));
    ASSERT_TRUE(GdiEndPageEMF(spool_, 0));
    std::vector<Font> fonts;
    std::vector<Text> texts;
    ReadPage(Log().Of(DeviceEvent::EndPage)[0]->emf, &fonts, &texts);
    // the watermark itself, then the stamp behind it
    ASSERT_EQ(texts.size(), c.stamp ? 2u : 1u);
    EXPECT_EQ(texts[0].text, c.text);
    if (!c.stamp) continue;
    EXPECT_EQ(texts[1].text, u" ");
    EXPECT_EQ(texts[1].x, 100);
    ASSERT_EQ(fonts.size(), 2u);
    EXPECT_EQ(fonts[1].height, -10);
    EXPECT_EQ(fonts[1].escapement, 2700);  // pages turned on a 2-up sheet
  }
}
