// Page geometry, the resolution scale, the band walk, the band budget and
// the PDEV adjustment of stored forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "commonrenderextn/frontend/oempdev.h"
#include "commonrenderextn/frontend/tests/fakecore.h"
#include "platform/testing.h"

using namespace fetest;

TEST(RenderGeometry, ObjectModeLetterAt600WithCoreMargins) {
  Plugin plugin;
  FakeDevice dev(kLetter, 600);
  dev.SetCoreMargins(100, 100, 100, 100);
  ASSERT_EQ(plugin.Enable(dev), S_OK);
  auto* pdev = static_cast<COemPdev*>(dev.devobj.pdevOEM);
  const FORMGEOMETRY* g = pdev->pSettings->pFormGeometry;
  ASSERT_NE(g, nullptr);
  // 100 pixels of core margin are 43 tenths of a millimetre, 102 pixels again
  EXPECT_EQ(g->iPrintableWidth, 4897);
  EXPECT_EQ(g->iPrintableHeight, 6397);
  EXPECT_EQ(g->iMarginLeft, 102);
  EXPECT_EQ(g->iMarginTop, 102);
  EXPECT_EQ(g->iMarginRight, 102);
  EXPECT_EQ(g->iMarginBottom, 102);
  EXPECT_EQ(g->bHasMargins, 1);
  EXPECT_EQ(g->iRotation, 0);
  const GDIINFO& gi = dev.gdi;
  EXPECT_EQ(gi.ulHorzRes, 4897u);
  EXPECT_EQ(gi.ulVertRes, 6397u);
  EXPECT_EQ(gi.ulHorzSize, 207u);
  EXPECT_EQ(gi.ulVertSize, 271u);
  EXPECT_EQ(gi.ulLogPixelsX, 600u);
  EXPECT_EQ(gi.ulLogPixelsY, 600u);
  EXPECT_EQ(gi.ulAspectXY, 848u);
  EXPECT_EQ(gi.denStyleStep, 24);
  EXPECT_EQ(gi.ptlPhysOffset.x, 102);
  EXPECT_EQ(gi.ptlPhysOffset.y, 102);
  EXPECT_EQ(gi.szlPhysSize.cx, 5100);
  EXPECT_EQ(gi.szlPhysSize.cy, 6600);
  EXPECT_EQ(pdev->pSettings->scale.iDivisor, 1);
  EXPECT_EQ(pdev->pSettings->scale.iGdiResolution, 600);
  EXPECT_EQ(pdev->pSettings->sScalePercent, 100);
  plugin.Disable(dev);
}

TEST(RenderGeometry, PageWithoutCoreMarginsGetsOneExtraPixel) {
  Plugin plugin;
  FakeDevice dev(kLetter, 600);
  ASSERT_EQ(plugin.Enable(dev), S_OK);
  // 2159 tenths at 600 dpi round up to 5100 pixels, plus one
  EXPECT_EQ(dev.gdi.ulHorzRes, 5101u);
  EXPECT_EQ(dev.gdi.szlPhysSize.cx, 5101);
  EXPECT_EQ(dev.gdi.ptlPhysOffset.x, 0);
  plugin.Disable(dev);
}

TEST(RenderGeometry, ResolutionScale) {
  const struct {
    LONG c, h, sx, sy, D;
    int mode;
    LONG a;
    LONG div, gdi;
  } cases[] = {
      {4800, 6600, 1000, 1000, 600, 0, 1, 1, 600},   // 100 %
      {9600, 13200, 1000, 1000, 1200, 0, 2, 2, 600},  // printer at twice the core's resolution
      {4800, 6600, 2000, 2000, 600, 2, 1, 2, 600},   // 200 %: every unit covers two pixels
      {40000, 6600, 1500, 1500, 600, 2, 1, 3, 300},  // too wide for 16000 units
  };
  for (auto& c : cases) {
    CResolutionScale s;
    s.VCompute(c.c, c.h, c.sx, c.sy, c.D, c.mode, c.a);
    EXPECT_EQ(s.iDivisor, c.div) << c.c << " " << c.sx;
    EXPECT_EQ(s.iGdiResolution, c.gdi) << c.c << " " << c.sx;
    EXPECT_EQ(s.iDeviceResolution, c.D);
  }
}

namespace {

// Settings of a bitmap-mode page of the given size at 600 dpi.
struct BandFixture {
  BandFixture(LONG w, LONG h, SHORT paperId) : dev(kLetter, 600) {
    plugin.helper.options["CVSendJobAsBitmap"] = "BitmapMode";
    dev.Private().sPaperSize = paperId;
    dev.Private().dwCustomWidth = 210000;
    dev.Private().dwCustomLength = 297000;
    dev.Pack();
    EXPECT_EQ(plugin.Enable(dev), S_OK);
    s = static_cast<COemPdev*>(dev.devobj.pdevOEM)->pSettings;
    s->gdiInfo.ulHorzRes = (ULONG)w;
    s->gdiInfo.ulVertRes = (ULONG)h;
  }
  ~BandFixture() { plugin.Disable(dev); }
  Plugin plugin;
  FakeDevice dev;
  CRenderSettings* s = nullptr;
};

}  // namespace

TEST(RenderBands, WalkDownAndAcrossThePage) {
  const struct {
    LONG w, h, bw, bh;
    SHORT paper;
    LONG total, direction;
  } cases[] = {{4800, 6600, 4800, 1024, DMPAPER_LETTER, 7, 1},
               {6600, 4800, 1024, 4800, DMPAPER_LETTER, 7, 2},
               {6600, 4800, 1024, 4800, 5000, 1, 1}};  // a stored form always counts down the page
  for (auto& c : cases) {
    BandFixture f(c.w, c.h, c.paper);
    SURFOBJ band{};
    band.sizlBitmap = SIZEL{c.bw, c.bh};
    CBandIterator it;
    it.VBeginPage(f.s, &band);
    EXPECT_EQ(it.iBandTotal, c.total) << c.w;
    EXPECT_EQ(f.s->pState->iBandDirection, c.direction) << c.w;
    EXPECT_EQ(f.s->pState->iBandCount, c.total);
  }
  BandFixture f(4800, 6600, DMPAPER_LETTER);
  SURFOBJ band{};
  band.sizlBitmap = SIZEL{4800, 1024};
  CBandIterator it;
  it.VBeginPage(f.s, &band);
  it.VSetBandOrigin(POINTL{0, 0});
  CRectangle r;
  it.VGetBandRect(&r);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.bottom, 1024);
  for (int i = 1; i < 7; ++i) it.VNextBand(&r);
  // the last band is cut at the page
  EXPECT_EQ(r.top, 6144);
  EXPECT_EQ(r.bottom, 6600);
  it.VNextBand(&r);
  EXPECT_EQ(r.left, -1);
  EXPECT_EQ(r.top, -1);
  EXPECT_EQ(r.right, -1);
  EXPECT_EQ(r.bottom, -1);
  // a band whose origin the core puts at (-1, -1) is an ordinary band, cut
  // to the page; the walk ends only after the page's last band
  it.VBeginPage(f.s, &band);
  it.VSetBandOrigin(POINTL{-1, -1});
  it.VGetBandRect(&r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 4799);
  EXPECT_EQ(r.bottom, 1023);
  EXPECT_FALSE(it.BPageDone());
  for (int i = 1; i < 7; ++i) {
    it.VNextBand(&r);
    EXPECT_EQ(r.top, 1024 * i - 1) << i;  // from -1, one band height further each time
  }
  EXPECT_FALSE(it.BPageDone());
  it.VNextBand(&r);
  EXPECT_TRUE(it.BPageDone());
  EXPECT_EQ(r.left, -1);
  EXPECT_EQ(r.bottom, -1);
  // without a band bitmap the page is one band from (0, 0)
  CBandIterator whole;
  whole.VBeginPage(f.s, nullptr);
  EXPECT_EQ(whole.iBandTotal, 0);
  whole.VGetBandRect(&r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 4800);
  EXPECT_EQ(r.bottom, 6600);
}

TEST(RenderBands, RectangleIntersection) {
  CRectangle a(10, 10, 20, 20);
  EXPECT_FALSE(a.BIntersect(RECTL{20, 0, 30, 30}));
  EXPECT_EQ(a.left + a.top + a.right + a.bottom, 0);
  CRectangle b(20, 30, 10, 5);
  b.VNormalize();
  EXPECT_TRUE(b.BIntersect(RECTL{0, 0, 15, 100}));
  EXPECT_EQ(b.left, 10);
  EXPECT_EQ(b.top, 5);
  EXPECT_EQ(b.right, 15);
  EXPECT_EQ(b.bottom, 30);
}

TEST(RenderBands, BandHeightFromTheMemoryBudget) {
  FakeDevice dev(kA4, 600);
  struct Case {
    DWORDLONG memory;
    DWORD maxBand;
    HRESULT hr;
    DWORD height;
  } cases[] = {
      {50ull << 20, 40, S_OK, 32},     // 7 bands of 1002 lines, held to 40, down to 32
      {1245000, 100, S_OK, 16},        // 280 bands of 25 lines
      {200000, 100, E_NOTIMPL, 0},     // below 16 lines no band size is given
  };
  for (auto& c : cases) {
    cvx::testing::SetPhysicalMemory(c.memory);
    DWORD h = 0;
    EXPECT_EQ(HComputeBandSize(&dev.devobj, 14880, 7015, c.maxBand, &h), c.hr) << c.memory;
    EXPECT_EQ(h, c.height) << c.memory;
  }
  cvx::testing::SetPhysicalMemory(0);
  DWORD h = 0;
  EXPECT_EQ(HComputeBandSize(&dev.devobj, 0, 7015, 100, &h), E_NOTIMPL);
}

TEST(RenderBands, StoredFormReplacesTheCoresLineSizeAndPageHeight) {
  // stored A4 form at 600 dpi: 4960 pixels x 3 bytes, 7015 lines
  FakeDevice dev(kA4, 600);
  dev.Public().dmPaperSize = 5000;
  dev.Private().sPaperSize = 5000;
  dev.Private().dwCustomWidth = 210000;
  dev.Private().dwCustomLength = 297000;
  dev.Pack();
  cvx::testing::SetPhysicalMemory(50ull << 20);
  DWORD a = 0, b = 0;
  // the core's own figures are ignored: the result equals that of the form's
  EXPECT_EQ(HComputeBandSize(&dev.devobj, 999, 99, 4000, &a), S_OK);
  EXPECT_EQ(HComputeBandSize(&dev.devobj, 14880, 7015, 4000, &b), S_OK);
  FakeDevice plain(kA4, 600);
  DWORD c = 0;
  EXPECT_EQ(HComputeBandSize(&plain.devobj, 14880, 7015, 4000, &c), S_OK);
  cvx::testing::SetPhysicalMemory(0);
  EXPECT_EQ(a, c);
  EXPECT_EQ(b, c);
  EXPECT_EQ(c, 992u);  // 7015 / 7 = 1002 lines, down to a multiple of 16
}

TEST(RenderAdjustment, StoredA4FormAt600) {
  Plugin plugin;
  FakeDevice dev(kA4, 600);
  dev.Public().dmPaperSize = 5000;
  dev.Private().sPaperSize = 5000;
  dev.Private().dwCustomWidth = 210000;
  dev.Private().dwCustomLength = 297000;
  dev.Pack();
  LONG buf[4] = {};
  BOOL done = FALSE;
  ASSERT_EQ(plugin.obj->GetPDEVAdjustment(&dev.devobj, PDEV_ADJUST_PHYSICAL_SIZE_TYPE, buf, sizeof buf, &done), S_OK);
  EXPECT_TRUE(done);
  EXPECT_EQ(buf[0], 4960);
  EXPECT_EQ(buf[1], 7015);
  // a buffer too small for the record is not written
  LONG small[1] = {-1};
  EXPECT_EQ(plugin.obj->GetPDEVAdjustment(&dev.devobj, PDEV_ADJUST_IMAGEABLE_AREA_TYPE, small, sizeof small, &done),
            S_FALSE);
  EXPECT_EQ(small[0], -1);
  // the bin's margins: 36/720 inch at 600 dpi are 30 pixels
  plugin.helper.options["InputBin"] = "Roll";
  plugin.helper.options["CVPaperMarginValueRoll"] = "36_36_36_36";
  ASSERT_EQ(plugin.obj->GetPDEVAdjustment(&dev.devobj, PDEV_ADJUST_IMAGEABLE_AREA_TYPE, buf, sizeof buf, &done), S_OK);
  EXPECT_EQ(buf[2], 4900);
  EXPECT_EQ(buf[3], 6955);
  // standard papers are the core's own; other types are not done
  FakeDevice letter(kLetter, 600);
  EXPECT_EQ(plugin.obj->GetPDEVAdjustment(&letter.devobj, PDEV_ADJUST_PHYSICAL_SIZE_TYPE, buf, sizeof buf, &done),
            E_NOTIMPL);
  EXPECT_EQ(plugin.obj->GetPDEVAdjustment(&dev.devobj, 4, buf, sizeof buf, &done), S_FALSE);
  // a quality code in place of the resolution gives no size
  dev.Public().dmPrintQuality = DMRES_HIGH;
  buf[0] = -1;
  EXPECT_EQ(plugin.obj->GetPDEVAdjustment(&dev.devobj, PDEV_ADJUST_PHYSICAL_SIZE_TYPE, buf, sizeof buf, &done), S_FALSE);
  EXPECT_FALSE(done);
  EXPECT_EQ(buf[0], -1);
}

namespace {

// A core that answers a name longer than the caller's buffer the way the
// real one does: the start of the name in the buffer, the size it needs,
// and a failure.
class CuttingHelper : public FakeHelper {
 public:
  STDMETHOD(DrvGetDriverSetting)(PVOID, PCSTR Feature, PVOID pOutput, DWORD cbSize, PDWORD pcbNeeded,
                                 PDWORD pdwOptionsReturned) override {
    auto it = options.find(Feature);
    if (it == options.end()) return E_INVALIDARG;
    const DWORD need = (DWORD)it->second.size() + 1;
    if (pcbNeeded) *pcbNeeded = need;
    if (pdwOptionsReturned) *pdwOptionsReturned = 1;
    memcpy(pOutput, it->second.c_str(), std::min(cbSize, need));
    return need > cbSize ? HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER) : S_OK;
  }
};

}  // namespace

TEST(RenderOptions, AnswerThatDoesNotFitIsNoValue) {
  FakeDevice dev(kLetter, 600);
  CuttingHelper helper;
  helper.options["CVShort"] = "TRUE";
  helper.options["CVLong"] = std::string(300, 'A');
  WCHAR value[kOptionCch];
  EXPECT_EQ(IGetOptionFromHelper(&dev.devobj, &helper, u"CVShort", value), 1);
  EXPECT_EQ(std::u16string(value), u"TRUE");
  EXPECT_EQ(IGetOptionFromHelper(&dev.devobj, &helper, u"CVLong", value), -1);
  EXPECT_EQ(value[0], 0);
  EXPECT_EQ(IGetOptionFromHelper(&dev.devobj, &helper, u"CVMissing", value), -1);
}
