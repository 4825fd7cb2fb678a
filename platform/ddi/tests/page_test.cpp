// The sample documents played by the render core's page player onto an
// engine bitmap: every record is understood and the pages come out drawn.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/ddi/pageplayer.h"
#include "platform/ddi/engine.h"
#include "platform/ddi/tests/engine_bitmap.h"
#include "testsupport/system_folder.h"

namespace {

using cvxtest::SampleDocument;

// a letter page at 600 dpi
struct Page : ddi_test::EngineBitmap {
  Page() : EngineBitmap(5100, 6600) {}
};

TEST(PagePlayer, SampleDocumentsAreDrawnWholly) {
  struct Probe {
    LONG x, y;
    uint32_t color;
  };
  struct Case {
    const char* name;
    std::vector<Probe> probes;
  } cases[] = {
      // a bar, the inside of the white marker, and the hatched box with the
      // page showing between its lines
      {"shapes.emf", {{1200, 2500, 0xB6752E}, {4000, 5000, 0xFFFFFF}, {10, 10, 0xFFFFFF}}},
      {"text.emf", {{10, 10, 0xFFFFFF}}},
      // the sky at the top left of the picture, red 110, green 160, blue 235
      // (the bitmap is bottom-up and is drawn upright)
      {"photo.emf", {{760, 1010, 0xEBA06E}}},
  };
  for (auto& k : cases) {
    Page page;
    cvx::ddi::PageTarget t;
    cvx::ddi::DdiFunctions none;
    t.pso = page.so;
    t.drv = &none;
    t.gcaps = 0xFFFFFFFF;
    cvx::ddi::PageStats st;
    std::vector<uint8_t> emf = SampleDocument(k.name);
    ASSERT_TRUE(cvx::ddi::PlayPage(emf.data(), emf.size(), t, &st)) << k.name << ": " << st.error;
    EXPECT_EQ(st.failed, 0u) << k.name;
    EXPECT_EQ(st.skipped, 0u) << k.name;
    EXPECT_GT(st.calls, 2u) << k.name;
    for (auto& p : k.probes) EXPECT_EQ(page.At(p.x, p.y), p.color) << k.name << " at " << p.x << "," << p.y;
    // something dark was drawn
    size_t dark = 0;
    for (LONG y = 0; y < 6600; y += 7)
      for (LONG x = 0; x < 5100; x += 7) dark += page.At(x, y) == 0;
    EXPECT_GT(dark, 20u) << k.name;
  }
  // a damaged page is refused with a reason
  std::vector<uint8_t> cut = SampleDocument("shapes.emf");
  cut.resize(cut.size() / 2);
  Page page;
  cvx::ddi::PageTarget t;
  cvx::ddi::DdiFunctions none;
  t.pso = page.so;
  t.drv = &none;
  cvx::ddi::PageStats st;
  EXPECT_FALSE(cvx::ddi::PlayPage(cut.data(), cut.size(), t, &st));
  EXPECT_FALSE(st.error.empty());
}

TEST(PagePlayer, TransparentHatchesLeaveThePageBetweenTheirLines) {
  // a hatched pattern whose gaps are transparent, painted over grey
  HSURF h = (HSURF)EngCreateBitmap({16, 16}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ* so = EngLockSurface(h);
  memset(so->pvBits, 0x80, so->cjBits);
  cvx::ddi::BrushImpl b;
  b.paint.kind = cvx::ddi::BrushPaint::kPattern;
  b.paint.pw = b.paint.ph = 2;
  b.paint.pixels = {0, 0, 0, 0};
  b.paint.transparent = {0, 1, 1, 0};
  b.bo.iSolidColor = BRUSH_NOT_SOLID;
  ASSERT_TRUE(EngPaint(so, nullptr, &b.bo, nullptr, R2_COPYPEN | R2_COPYPEN << 8));
  const uint8_t* row = static_cast<const uint8_t*>(so->pvScan0);
  EXPECT_EQ(row[0], 0);     // (0,0) painted black
  EXPECT_EQ(row[3], 0x80);  // (1,0) left as it was
  EngUnlockSurface(so);
  EngDeleteSurface(h);
}

}  // namespace
