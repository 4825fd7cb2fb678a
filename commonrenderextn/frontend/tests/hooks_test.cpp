// Drawing hooks: the mix packed into a ROP4, the road each hook takes (the
// renderer through the translation layer, the engine, or nothing), gradient
// fills in strips, and the glyph-mode answer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commonrenderextn/frontend/hooks.h"
#include "commonrenderextn/frontend/oempdev.h"
#include "commonrenderextn/frontend/preview.h"
#include "commonrenderextn/frontend/tests/fakecore.h"
#include "platform/testing.h"
#include "testsupport/system_folder.h"

using namespace fetest;

namespace {

std::string Rect(const RECTL& r) {
  char s[64];
  snprintf(s, sizeof s, "%ld,%ld,%ld,%ld", (long)r.left, (long)r.top, (long)r.right, (long)r.bottom);
  return s;
}

// A renderer that writes down the slots the translation layer reaches and
// draws nothing. Images are declined at their begin slot (one line per
// image: its ROP4 and destination).
class CRecorder : public CRenderer {
 public:
  explicit CRecorder(DWORD caps, RECTL page = {0, 0, 5100, 6600}) {
    m_dwCaps = caps;
    VSetPageRect(&page);
  }
  DWORD IQueryPatternFormat(PATTERNQUERY*) override { return 0; }
  int IBeginFillRects(BRUSHINFO* b, DWORD c, RECTL* r) override {
    char s[96];
    snprintf(s, sizeof s, "fill rop %04X colour %06X", (unsigned)b->dwRop4, (unsigned)b->dwColor);
    Note(std::string(s) + " at " + (c > 0 ? Rect(r[0]) : std::string("-")));
    return kRenderTaken;
  }
  void VFillRects(DWORD, RECTL*) override {}
  BOOL BEndFillRects() override { return FALSE; }
  int IBeginStroke(PENINFO* p, RECTL* clip, DWORD c, POINTFIX* pts) override {
    char s[128];
    snprintf(s, sizeof s, "stroke rop %04X width %u clip %s points", (unsigned)p->brush.dwRop4, (unsigned)p->dwWidth,
             Rect(*clip).c_str());
    std::string line = s;
    for (DWORD i = 0; i < c; ++i) line += " " + std::to_string(pts[i].x) + "," + std::to_string(pts[i].y);
    Note(line);
    return kRenderTaken;
  }
  BOOL BEndStroke() override { return FALSE; }
  void VMoveTo(POINTFIX*) override {}
  void VCloseFigure() override {}
  void VLineTo(DWORD, POINTFIX*) override {}
  void VBezierTo(DWORD, POINTFIX*) override {}
  int IBeginFill(BRUSHINFO* b, RECTL*, DWORD, POINTFIX*) override {
    char s[64];
    snprintf(s, sizeof s, "path fill rop %04X mode %u", (unsigned)b->dwRop4, (unsigned)b->dwFillMode);
    Note(s);
    return kRenderTaken;
  }
  BOOL BEndFill() override { return FALSE; }
  int IBeginStrokeAndFill(PENINFO*, BRUSHINFO*, RECTL*, DWORD, POINTFIX*) override {
    Note("path stroke and fill");
    return kRenderTaken;
  }
  BOOL BEndStrokeAndFill() override { return FALSE; }
  int IPrepareImage(IMAGEINFO*) override { return 0; }
  int IBeginImage(IMAGEDESC*, IMAGEDESC* mask, IMAGEINFO* i) override {
    char s[64];
    snprintf(s, sizeof s, "image rop %04X%s at ", (unsigned)i->brush.dwRop4, mask != nullptr ? " masked" : "");
    std::string line = s + Rect(i->rclDest);
    if (i->dwTransparent != 0xFF000000) {
      snprintf(s, sizeof s, " key %06X", (unsigned)i->dwTransparent);
      line += s;
    }
    Note(line);
    return 0;
  }
  BOOL BEndImage() override { return FALSE; }
  void VDrawImageBand(IMAGEBAND*) override {}
  void VQueryTextMode(TEXTQUERY* q) override {
    asked.push_back(*q);
    q->dwMode = textMode;
  }
  int IBeginText(BRUSHINFO*, TEXTQUERY*, RECTL*) override { return 0; }
  int IDrawGlyph(HGLYPH, LONG, LONG) override { return 0; }
  void VDownloadGlyph(GLYPHIMAGE*) override {}
  void VDrawImageSource(IMAGESOURCEBAND*) override {}
  int VEndText() override { return 0; }

  void Note(const std::string& s) { log.push_back(s); }
  std::vector<std::string> log;
  DWORD textMode = GLYPHMODE_IMAGES;
  std::vector<TEXTQUERY> asked;  // the glyph-mode queries, as they came
};

// A 24-bit engine bitmap on the device, white (red, green, blue in pixel
// order: the device's palette is RGB).
struct Bitmap {
  Bitmap(HDEV hdev, LONG w, LONG h, ULONG format = BMF_24BPP) {
    hsurf = (HSURF)EngCreateBitmap(SIZEL{w, h}, 0, format, BMF_TOPDOWN, nullptr);
    EngAssociateSurface(hsurf, hdev, 0);
    pso = EngLockSurface(hsurf);
    memset(pso->pvBits, 0xFF, pso->cjBits);
  }
  ~Bitmap() {
    EngUnlockSurface(pso);
    EngDeleteSurface(hsurf);
  }
  const BYTE* Pixel(LONG x, LONG y) const {
    return static_cast<const BYTE*>(pso->pvScan0) + (ptrdiff_t)y * pso->lDelta + 3 * x;
  }
  bool White() const {
    for (ULONG i = 0; i < pso->cjBits; ++i)
      if (static_cast<const BYTE*>(pso->pvBits)[i] != 0xFF) return false;
    return true;
  }
  HSURF hsurf = nullptr;
  SURFOBJ* pso = nullptr;
};

// A path of one closed rectangle, in pixels.
struct RectPath {
  RectPath(LONG l, LONG t, LONG r, LONG b) {
    ppo = EngCreatePath();
    PATHOBJ_bMoveTo(ppo, POINTFIX{l * 16, t * 16});
    POINTFIX pts[3] = {{r * 16, t * 16}, {r * 16, b * 16}, {l * 16, b * 16}};
    PATHOBJ_bPolyLineTo(ppo, pts, 3);
    PATHOBJ_bCloseFigure(ppo);
  }
  ~RectPath() { EngDeletePath(ppo); }
  PATHOBJ* ppo = nullptr;
};

// The plug-in on a fake core's device: an enabled PDEV, the hook table, an
// engine device for the engine's bitmaps, and the PDEV's current renderer
// replaced by a recorder while a test wants one.
class HookTest : public cvxtest::SystemFolderTest {
 protected:
  void SetUp() override {
    cvxtest::SystemFolderTest::SetUp();
    SetEnvironmentVariableW(u"TMP", u"C:\\Temp");
    ASSERT_EQ(plugin_.Enable(dev_), S_OK);
    hdev_ = cvx::testing::MakeEngineDevice(reinterpret_cast<DHPDEV>(&dev_.devobj), PAL_RGB);
    dev_.surface.hdev = hdev_;
    dev_.surface.sizlBitmap = SIZEL{(LONG)dev_.gdi.ulHorzRes, (LONG)dev_.gdi.ulVertRes};
    dev_.surface.iBitmapFormat = BMF_24BPP;
    hooks_ = std::make_unique<HookTable>(plugin_.obj);
    pdev_ = static_cast<COemPdev*>(dev_.devobj.pdevOEM);
    ASSERT_NE(pdev_, nullptr);
    state_ = pdev_->PState();
    own_ = pdev_->pDrawTarget;
  }
  void TearDown() override {
    if (pdev_ != nullptr) pdev_->pDrawTarget = own_;
    recorder_.reset();
    plugin_.Disable(dev_);
    cvx::testing::FreeEngineDevice(hdev_);
    cvx::testing::SetPhysicalMemory(0);
    SetEnvironmentVariableW(u"TMP", nullptr);
    cvxtest::SystemFolderTest::TearDown();
  }
  // Starts a document and a page in the preview pass at 600 dpi on a
  // surface of `size`; the page the preview capture draws on, or null.
  SURFOBJ* StartPreviewPage(SIZEL size, const char16_t* name, DWORD jobId) {
    state_->bRealPass = 0;
    state_->iPreviewResolution = 600;
    dev_.surface.sizlBitmap = size;
    std::u16string doc = name;
    if (!Hook<PFN_DrvStartDoc>(INDEX_DrvStartDoc)(&dev_.surface, doc.data(), jobId)) return nullptr;
    if (!Hook<PFN_DrvStartPage>(INDEX_DrvStartPage)(&dev_.surface)) return nullptr;
    return state_->pPreviewCapture->PPageSurface();
  }
  CRecorder& Record(DWORD caps) {
    recorder_ = std::make_unique<CRecorder>(caps);
    pdev_->pDrawTarget = recorder_.get();
    return *recorder_;
  }
  template <class F>
  F Hook(ULONG index) {
    return hooks_->Get<F>(index);
  }
  BOOL BitBlt(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, RECTL dest, BRUSHOBJ* pbo, ROP4 rop4) {
    POINTL origin{0, 0};
    return Hook<PFN_DrvBitBlt>(INDEX_DrvBitBlt)(trg, src, mask, pco, nullptr, &dest, src ? &origin : nullptr,
                                                mask ? &origin : nullptr, pbo, &origin, rop4);
  }
  BOOL Gradient(SURFOBJ* pso, std::vector<TRIVERTEX> v, const void* mesh, ULONG n, ULONG mode, RECTL extents) {
    POINTL dither{0, 0};
    return Hook<PFN_DrvGradientFill>(INDEX_DrvGradientFill)(pso, nullptr, nullptr, v.data(), (ULONG)v.size(),
                                                            const_cast<void*>(mesh), n, &extents, &dither, mode);
  }

  Plugin plugin_;
  FakeDevice dev_;
  HDEV hdev_ = nullptr;
  std::unique_ptr<HookTable> hooks_;
  COemPdev* pdev_ = nullptr;
  RENDERSTATE* state_ = nullptr;
  CRenderer* own_ = nullptr;
  std::unique_ptr<CRecorder> recorder_;
};

TEST(MixToRop4, EachBinaryOperationBecomesItsBrushRop3) {
  // R2_BLACK .. R2_WHITE as the ROP3 of the same operation between the
  // brush (P) and the destination (D): 0x00, DPon 0x05, DPna 0x0A, Pn 0x0F,
  // PDna 0x50, Dn 0x55, DPx 0x5A, DPan 0x5F, DPa 0xA0, DPxn 0xA5, D 0xAA,
  // DPno 0xAF, P 0xF0, PDno 0xF5, DPo 0xFA, 0xFF.
  const BYTE rop3[17] = {0, 0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F,
                         0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};
  for (DWORD r = 1; r <= 16; ++r)
    EXPECT_EQ(DWPackIndexPair((MIX)(r | r << 8)), (DWORD)(rop3[r] | rop3[r] << 8)) << "ROP2 " << r;
  // the foreground in the low byte, the background in the next
  struct {
    MIX mix;
    DWORD rop4;
  } pairs[] = {{0x0D0D, 0xF0F0}, {0x0B0D, 0xAAF0}, {0x0606, 0x5555}, {0x0D0B, 0xF0AA}, {0x0110, 0x00FF}};
  for (auto& c : pairs) EXPECT_EQ(DWPackIndexPair(c.mix), c.rop4) << std::hex << c.mix;
}

// Which road a drawing call takes: the renderer's slots, the engine's
// drawing on its own bitmap, or FALSE with nothing drawn.
TEST_F(HookTest, EachHookTakesTheRendererTheEngineOrNothing) {
  Bitmap engine(hdev_, 64, 64);
  Bitmap source(hdev_, 8, 8);
  memset(source.pso->pvBits, 0x40, source.pso->cjBits);
  Bitmap mask(hdev_, 8, 8, BMF_1BPP);
  BRUSHOBJ red{0x0000FF, nullptr, 0};  // red in the RGB device palette
  CLIPOBJ complex{};
  complex.iDComplexity = DC_COMPLEX;
  complex.iFComplexity = FC_COMPLEX;
  complex.rclBounds = RECTL{0, 0, 64, 64};
  CLIPOBJ rect{};
  rect.iDComplexity = DC_RECT;
  rect.rclBounds = RECTL{2, 3, 40, 50};
  SURFOBJ* device = &dev_.surface;
  POINTL origin{0, 0};
  RectPath square(10, 10, 20, 20);

  struct Case {
    const char* name;
    DWORD caps;
    SURFOBJ* surface;
    std::function<BOOL(SURFOBJ*)> call;
    BOOL result;
    std::vector<std::string> log;  // the renderer's slots
    bool engineDrew;               // pixels of the engine bitmap changed
  } cases[] = {
      {"paint through the renderer", 0x40, device,
       [&](SURFOBJ* s) { return Hook<PFN_DrvPaint>(INDEX_DrvPaint)(s, &rect, &red, &origin, 0x0D0D); }, TRUE,
       {"fill rop F0F0 colour 0000FF at 2,3,40,50"}, false},
      {"paint without the capability on the device", 0x80, device,
       [&](SURFOBJ* s) { return Hook<PFN_DrvPaint>(INDEX_DrvPaint)(s, &rect, &red, &origin, 0x0D0D); }, FALSE,
       {}, false},
      {"paint without the capability on an engine bitmap", 0x80, engine.pso,
       [&](SURFOBJ* s) { return Hook<PFN_DrvPaint>(INDEX_DrvPaint)(s, &rect, &red, &origin, 0x0D0D); }, TRUE,
       {}, true},
      {"brush blit: the destination normalised", 0x40, device,
       [&](SURFOBJ* s) { return BitBlt(s, nullptr, nullptr, nullptr, {30, 40, 10, 20}, &red, 0x5A5A); }, TRUE,
       {"fill rop 5A5A colour 0000FF at 10,20,30,40"}, false},
      {"masked brush blit: the engine on the caller's surface", 0x40, engine.pso,
       [&](SURFOBJ* s) { return BitBlt(s, nullptr, mask.pso, nullptr, {0, 0, 8, 8}, &red, 0xAAF0); }, TRUE, {},
       true},
      {"blit with a source", 0x40, device,
       [&](SURFOBJ* s) { return BitBlt(s, source.pso, nullptr, nullptr, {100, 200, 108, 208}, nullptr, 0xCCCC); },
       TRUE, {"image rop CCCC at 100,200,108,208"}, false},
      {"blit without the capability on an engine bitmap", 0x80, engine.pso,
       [&](SURFOBJ* s) { return BitBlt(s, source.pso, nullptr, nullptr, {0, 0, 8, 8}, &red, 0x0F0F); }, TRUE, {},
       true},
      {"fill through the renderer, alternate mode", 0x02, device,
       [&](SURFOBJ* s) {
         return Hook<PFN_DrvFillPath>(INDEX_DrvFillPath)(s, square.ppo, nullptr, &red, &origin, 0x0D0D,
                                                         FP_ALTERNATEMODE);
       },
       TRUE, {"path fill rop F0F0 mode 0"}, false},
      {"fill under a complex clip", 0x06, device,
       [&](SURFOBJ* s) {
         return Hook<PFN_DrvFillPath>(INDEX_DrvFillPath)(s, square.ppo, &complex, &red, &origin, 0x0D0D,
                                                         FP_WINDINGMODE);
       },
       FALSE, {}, false},
      {"fill without a filling renderer on an engine bitmap", 0x40, engine.pso,
       [&](SURFOBJ* s) {
         return Hook<PFN_DrvFillPath>(INDEX_DrvFillPath)(s, square.ppo, nullptr, &red, &origin, 0x0D0D,
                                                         FP_WINDINGMODE);
       },
       TRUE, {}, true},
      {"line on the device: sixteenths, bounded by the clip", 0, device,
       [&](SURFOBJ* s) { return Hook<PFN_DrvLineTo>(INDEX_DrvLineTo)(s, &rect, &red, 1, 1, 5, 1, nullptr, 0x0D0D); },
       TRUE, {"stroke rop F0F0 width 1 clip 2,3,40,50 points 16,16 80,16"}, false},
      {"line on the device under a complex clip", 0x1FF, device,
       [&](SURFOBJ* s) {
         return Hook<PFN_DrvLineTo>(INDEX_DrvLineTo)(s, &complex, &red, 1, 1, 5, 1, nullptr, 0x0D0D);
       },
       FALSE, {}, false},
      {"line on an engine bitmap: always the engine", 0x1FF, engine.pso,
       [&](SURFOBJ* s) { return Hook<PFN_DrvLineTo>(INDEX_DrvLineTo)(s, nullptr, &red, 1, 1, 5, 1, nullptr, 0x0D0D); },
       TRUE, {}, true},
      {"stretch with a colour adjustment: the engine", 0x1FF, engine.pso,
       [&](SURFOBJ* s) {
         COLORADJUSTMENT ca{};
         RECTL d{0, 0, 16, 16}, r{0, 0, 8, 8};
         return Hook<PFN_DrvStretchBlt>(INDEX_DrvStretchBlt)(s, source.pso, nullptr, nullptr, nullptr, &ca, nullptr,
                                                             &d, &r, nullptr, HALFTONE);
       },
       TRUE, {}, true},
      {"stretch through the renderer", 0x80, device,
       [&](SURFOBJ* s) {
         RECTL d{0, 0, 16, 16}, r{0, 0, 8, 8};
         return Hook<PFN_DrvStretchBlt>(INDEX_DrvStretchBlt)(s, source.pso, nullptr, nullptr, nullptr, nullptr,
                                                             nullptr, &d, &r, nullptr, HALFTONE);
       },
       TRUE, {"image rop CCCC at 0,0,16,16"}, false},
      {"transparent blit: the key colour blue first", 0x180, device,
       [&](SURFOBJ* s) {
         RECTL d{0, 0, 8, 8}, r{0, 0, 8, 8};
         return Hook<PFN_DrvTransparentBlt>(INDEX_DrvTransparentBlt)(s, source.pso, nullptr, nullptr, &d, &r,
                                                                     0x112233, 0);
       },
       TRUE, {"image rop CCCC at 0,0,8,8 key 332211"}, false},
      {"a blend the engine cannot make fails", 0x1FF, engine.pso,
       [&](SURFOBJ* s) {
         RECTL d{0, 0, 8, 8};
         return Hook<PFN_DrvAlphaBlend>(INDEX_DrvAlphaBlend)(s, nullptr, nullptr, nullptr, &d, &d, nullptr);
       },
       FALSE, {}, false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    memset(engine.pso->pvBits, 0xFF, engine.pso->cjBits);
    CRecorder& r = Record(c.caps);
    EXPECT_EQ(c.call(c.surface), c.result);
    EXPECT_EQ(r.log, c.log);
    EXPECT_EQ(!engine.White(), c.engineDrew);
  }
}

TEST_F(HookTest, MissingRendererOrSettingsDrawNothing) {
  BRUSHOBJ red{0x0000FF, nullptr, 0};
  POINTL origin{0, 0};
  auto paint = Hook<PFN_DrvPaint>(INDEX_DrvPaint);
  pdev_->pDrawTarget = nullptr;
  EXPECT_FALSE(paint(&dev_.surface, nullptr, &red, &origin, 0x0D0D));

  CRecorder& r = Record(0x1FF);
  PRIVATEDEVMODE* settings = pdev_->pSettings->pDevmode;
  pdev_->pSettings->pDevmode = nullptr;
  SetLastError(0);
  EXPECT_FALSE(paint(&dev_.surface, nullptr, &red, &origin, 0x0D0D));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
  pdev_->pSettings->pDevmode = settings;
  EXPECT_TRUE(r.log.empty());

  // a surface of no PDEV
  SURFOBJ stray{};
  SetLastError(0);
  EXPECT_FALSE(paint(&stray, nullptr, &red, &origin, 0x0D0D));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
}

// The glyph mode needs the PDEV and the font's metrics; the renderer's
// choice for real fonts is what the printed pages show (vectorpage_test).
TEST_F(HookTest, GlyphModeWithoutPdevOrMetrics) {
  auto mode = Hook<PFN_DrvGetGlyphMode>(INDEX_DrvGetGlyphMode);
  FONTOBJ bare{};  // not the engine's: no metrics
  EXPECT_EQ(mode(reinterpret_cast<DHPDEV>(&dev_.devobj), &bare), FO_PATHOBJ);
  EXPECT_EQ(mode(reinterpret_cast<DHPDEV>(&dev_.devobj), nullptr), FO_PATHOBJ);
  DEVOBJ other{};
  SetLastError(0);
  EXPECT_EQ(mode(reinterpret_cast<DHPDEV>(&other), &bare), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
}

// For a font that returns bitmaps the glyph mode is the current renderer's
// choice, asked with the font's identity, its widest cell both ways, no
// rotation and mode 1 preset: 1 gives glyph bitmaps, 2 glyph handles, any
// other outlines. A simulated-bold font, or one without bitmaps, takes
// outlines without asking.
TEST_F(HookTest, GlyphModeIsTheRenderersChoiceForFontsWithBitmaps) {
  auto mode = Hook<PFN_DrvGetGlyphMode>(INDEX_DrvGetGlyphMode);
  CRecorder& r = Record(0);
  LOGFONTW lf{};
  lf.lfHeight = -40;
  lf.lfWeight = 400;
  cvx::testing::EngineText text = cvx::testing::MakeEngineText(lf, 40, 600, u"A", {POINTL{0, 0}}, FO_GLYPHBITS);
  ASSERT_NE(text.pfo, nullptr);
  IFIMETRICS* ifi = FONTOBJ_pifi(text.pfo);
  ASSERT_NE(ifi, nullptr);
  ifi->flInfo |= FM_INFO_RETURNS_BITMAPS;
  const DHPDEV dhpdev = reinterpret_cast<DHPDEV>(&dev_.devobj);
  const struct {
    DWORD choice;
    ULONG expected;
  } cases[] = {{GLYPHMODE_IMAGES, FO_GLYPHBITS}, {GLYPHMODE_DOWNLOAD, FO_HGLYPHS}, {GLYPHMODE_OUTLINES, FO_PATHOBJ},
               {7, FO_PATHOBJ}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choice);
    r.textMode = c.choice;
    r.asked.clear();
    EXPECT_EQ(mode(dhpdev, text.pfo), c.expected);
    ASSERT_EQ(r.asked.size(), 1u);
    EXPECT_EQ(r.asked[0].iUniq, text.pfo->iUniq);
    EXPECT_EQ(r.asked[0].cxCell, (LONG)text.pfo->cxMax);
    EXPECT_EQ(r.asked[0].cyCell, (LONG)text.pfo->cxMax);
    EXPECT_EQ(r.asked[0].dwRotation, 0u);
    EXPECT_EQ(r.asked[0].dwMode, (DWORD)GLYPHMODE_IMAGES);
  }
  r.textMode = GLYPHMODE_DOWNLOAD;
  r.asked.clear();
  text.pfo->flFontType |= FO_SIM_BOLD;
  EXPECT_EQ(mode(dhpdev, text.pfo), FO_PATHOBJ);
  text.pfo->flFontType &= ~(FLONG)FO_SIM_BOLD;
  ifi->flInfo &= ~(FLONG)FM_INFO_RETURNS_BITMAPS;
  EXPECT_EQ(mode(dhpdev, text.pfo), FO_PATHOBJ);
  EXPECT_TRUE(r.asked.empty());
  cvx::testing::FreeEngineText(text);
}

// A gradient on the device is drawn strip by strip, each strip as one blit
// of the colours through the element's mask (ROP4 0xCCAA). A strip takes
// 15 % of the physical memory: rows of 4 x ceil(24 x W / 32) + (W / 32) x 4
// + 4 bytes.
TEST_F(HookTest, GradientOnTheDeviceIsDrawnInStripsThroughMaskedBlits) {
  struct Case {
    const char* name;
    DWORDLONG memory;
    RECTL box;  // the two vertices
    std::vector<std::string> log;
  } cases[] = {
      // W 1000: 3000 + 128 bytes a row; 15 % of 20853334 is 3128000: 1000 rows
      {"5000 rows in strips of 1000", 20853334, {0, 0, 999, 4999},
       {"image rop CCAA masked at 0,0,1000,1000", "image rop CCAA masked at 0,1000,1000,2000",
        "image rop CCAA masked at 0,2000,1000,3000", "image rop CCAA masked at 0,3000,1000,4000",
        "image rop CCAA masked at 0,4000,1000,5000"}},
      // the budget holds less than one row: strips of one row still advance
      {"one row a strip when the budget holds none", 100, {300, 20, 339, 22},
       {"image rop CCAA masked at 300,20,340,21", "image rop CCAA masked at 300,21,340,22",
        "image rop CCAA masked at 300,22,340,23"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cvx::testing::SetPhysicalMemory(c.memory);
    CRecorder& r = Record(0x1FF);
    std::vector<TRIVERTEX> v = {{c.box.left, c.box.top, 0xFF00, 0, 0, 0}, {c.box.right, c.box.bottom, 0, 0, 0xFF00, 0}};
    GRADIENT_RECT mesh{0, 1};
    EXPECT_TRUE(Gradient(&dev_.surface, v, &mesh, 1, GRADIENT_FILL_RECT_V, c.box));
    EXPECT_EQ(r.log, c.log);
  }
}

TEST_F(HookTest, GradientWithBadArgumentsDrawsNothing) {
  CRecorder& r = Record(0x1FF);
  std::vector<TRIVERTEX> v = {{0, 0, 0, 0, 0, 0}, {10, 10, 0, 0, 0, 0}, {0, 10, 0, 0, 0, 0}};
  GRADIENT_RECT rects[2] = {{0, 1}, {1, 3}};  // the second names no vertex
  GRADIENT_TRIANGLE tri{0, 1, 7};
  EXPECT_FALSE(Gradient(&dev_.surface, v, rects, 2, GRADIENT_FILL_RECT_H, {0, 0, 10, 10}));
  EXPECT_FALSE(Gradient(&dev_.surface, v, &tri, 1, GRADIENT_FILL_TRIANGLE, {0, 0, 10, 10}));
  EXPECT_FALSE(Gradient(&dev_.surface, v, rects, 1, 7, {0, 0, 10, 10}));
  EXPECT_FALSE(Gradient(&dev_.surface, {}, rects, 1, GRADIENT_FILL_RECT_H, {0, 0, 10, 10}));
  EXPECT_TRUE(r.log.empty());
}

// In the preview pass every drawing call lands on the preview page through
// the engine, also those without a step of their own there (a paint, a
// transparent blit), and nothing reaches the renderer.
TEST_F(HookTest, PreviewPassDrawsEveryCallOnThePage) {
  CRecorder& r = Record(0x1FF);
  SURFOBJ* page = StartPreviewPage(SIZEL{60, 40}, u"preview", 4);
  ASSERT_NE(page, nullptr);
  auto at = [&](LONG x, LONG y) {
    const BYTE* p = static_cast<const BYTE*>(page->pvScan0) + y * page->lDelta + 3 * x;
    return (DWORD)(p[0] | p[1] << 8 | p[2] << 16);
  };
  BRUSHOBJ red{0x0000FF, nullptr, 0};
  POINTL origin{0, 0};
  CLIPOBJ left{};
  left.iDComplexity = DC_RECT;
  left.rclBounds = RECTL{0, 0, 10, 40};
  EXPECT_TRUE(Hook<PFN_DrvPaint>(INDEX_DrvPaint)(&dev_.surface, &left, &red, &origin, 0x0D0D));
  // a green picture whose white pixels stay transparent
  Bitmap picture(hdev_, 10, 10);
  for (LONG y = 0; y < 10; ++y)
    for (LONG x = 0; x < 5; ++x) memcpy(const_cast<BYTE*>(picture.Pixel(x, y)), "\x00\xFF\x00", 3);
  RECTL d{20, 0, 30, 10}, src{0, 0, 10, 10};
  EXPECT_TRUE(Hook<PFN_DrvTransparentBlt>(INDEX_DrvTransparentBlt)(&dev_.surface, picture.pso, nullptr, nullptr, &d,
                                                                    &src, 0xFFFFFF, 0));
  EXPECT_TRUE(BitBlt(&dev_.surface, nullptr, nullptr, nullptr, {40, 20, 50, 30}, &red, 0xF0F0));
  EXPECT_EQ(at(5, 30), 0x0000FFu);   // painted
  EXPECT_EQ(at(22, 5), 0x00FF00u);   // the picture's green half
  EXPECT_EQ(at(27, 5), 0xFFFFFFu);   // its transparent half
  EXPECT_EQ(at(45, 25), 0x0000FFu);  // the brush blit
  EXPECT_EQ(at(15, 5), 0xFFFFFFu);
  EXPECT_TRUE(r.log.empty());
  ASSERT_TRUE(Hook<PFN_DrvSendPage>(INDEX_DrvSendPage)(&dev_.surface));
  ASSERT_TRUE(Hook<PFN_DrvEndDoc>(INDEX_DrvEndDoc)(&dev_.surface, 0));
}

// In the preview pass the strips land on the preview page through the
// engine: the page must show the gradient exactly as the engine draws it in
// one piece, and leave what lies outside the element as it was.
TEST_F(HookTest, GradientStripsComposeTheEnginesPicture) {
  // the page file at the device's resolution
  SURFOBJ* page = StartPreviewPage(SIZEL{120, 90}, u"gradient", 3);
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->sizlBitmap.cx, 120);
  // something already on the page inside the triangle's box but outside
  // the triangle
  BYTE* mark = static_cast<BYTE*>(page->pvScan0) + 70 * page->lDelta + 3 * 100;
  mark[0] = 1, mark[1] = 2, mark[2] = 3;

  std::vector<TRIVERTEX> v = {{10, 5, 0xFF00, 0, 0, 0}, {110, 20, 0, 0xFF00, 0, 0}, {30, 80, 0, 0, 0xFF00, 0},
                              {50, 30, 0x8000, 0x8000, 0x2000, 0}, {90, 60, 0x1000, 0xC000, 0xF000, 0}};
  GRADIENT_TRIANGLE tri{0, 1, 2};
  GRADIENT_RECT box{3, 4};
  // strips of 7 rows (W 101: 304 + 16 bytes a row)
  cvx::testing::SetPhysicalMemory(7 * 320 * 100 / 15 + 1);
  ASSERT_TRUE(Gradient(&dev_.surface, v, &tri, 1, GRADIENT_FILL_TRIANGLE, {10, 5, 110, 80}));
  ASSERT_TRUE(Gradient(&dev_.surface, v, &box, 1, GRADIENT_FILL_RECT_H, {50, 30, 90, 60}));

  Bitmap reference(hdev_, 120, 90);
  BYTE* refMark = const_cast<BYTE*>(reference.Pixel(100, 70));
  refMark[0] = 1, refMark[1] = 2, refMark[2] = 3;
  RECTL all{0, 0, 120, 90};
  POINTL dither{0, 0};
  ASSERT_TRUE(EngGradientFill(reference.pso, nullptr, nullptr, v.data(), 5, &tri, 1, &all, &dither,
                              GRADIENT_FILL_TRIANGLE));
  ASSERT_TRUE(EngGradientFill(reference.pso, nullptr, nullptr, v.data(), 5, &box, 1, &all, &dither,
                              GRADIENT_FILL_RECT_H));
  int differ = 0;
  for (LONG y = 0; y < 90; ++y)
    for (LONG x = 0; x < 120; ++x) {
      const BYTE* p = static_cast<const BYTE*>(page->pvScan0) + y * page->lDelta + 3 * x;
      if (memcmp(p, reference.Pixel(x, y), 3) != 0 && differ++ < 5)
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << (int)p[0] << " " << (int)p[1] << " " << (int)p[2]
                      << " against " << (int)reference.Pixel(x, y)[0] << " " << (int)reference.Pixel(x, y)[1] << " "
                      << (int)reference.Pixel(x, y)[2];
    }
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(mark[0] | mark[1] << 8 | mark[2] << 16, 0x030201);
  ASSERT_TRUE(Hook<PFN_DrvSendPage>(INDEX_DrvSendPage)(&dev_.surface));
  ASSERT_TRUE(Hook<PFN_DrvEndDoc>(INDEX_DrvEndDoc)(&dev_.surface, 0));
}

}  // namespace
