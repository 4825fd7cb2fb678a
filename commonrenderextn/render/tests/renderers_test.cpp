/*
 * Feeds two renderers by hand and compares what arrives at a target that records its calls. The
 * band renderer first gets a page rectangle, then optionally a surface of the core for that band,
 * and replays the result to the target as an image. The scaling renderer has its target attached
 * first and then forwards calls with coordinates multiplied by its factor, while the caller's own
 * structures must come back unchanged. The target copies rows, dashes and points during the call,
 * because the tests look at them only after the call has returned. Each test builds its own
 * renderer and target, so no state passes between tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commonrenderextn/imaging/imagesource.h"
#include "commonrenderextn/render/bitmaprenderer.h"
#include "commonrenderextn/render/scalingrenderer.h"

namespace {

// A target that keeps what it receives and takes every operation.
class RecordingTarget : public CDeviceRenderer {
 public:
  // The scaling test reads this same value back through the renderer, which shows that the
  // capabilities come from the attached target.
  RecordingTarget() { m_dwCaps = 0xA0; }
  DWORD IQueryPatternFormat(PATTERNQUERY*) override { return 0; }
  int IBeginFillRects(BRUSHINFO* b, DWORD c, RECTL* r) override {
    brush = *b;
    // Begin replaces the list and VFillRects appends to it, so after one begin and one further
    // call the list holds both calls' rectangles in order.
    rects.assign(r, r + c);
    return 2;
  }
  void VFillRects(DWORD c, RECTL* r) override { rects.insert(rects.end(), r, r + c); }
  BOOL BEndFillRects() override { return FALSE; }
  int IBeginStroke(PENINFO* p, RECTL* clip, DWORD c, POINTFIX* pts) override {
    pen = *p;
    // The struct copy above copies plDashes as a pointer only. The lengths are taken here, during
    // the call, since the memory behind the pointer may belong to a temporary of the caller.
    dashes.assign(p->plDashes, p->plDashes + p->cDashes);
    // A null clip leaves the rectangle of an earlier stroke in place.
    if (clip) this->clip = *clip;
    points.assign(pts, pts + c);
    return 2;
  }
  BOOL BEndStroke() override { return FALSE; }
  void VMoveTo(POINTFIX* p) override { points.push_back(*p); }
  void VCloseFigure() override {}
  void VLineTo(DWORD c, POINTFIX* p) override { points.insert(points.end(), p, p + c); }
  void VBezierTo(DWORD c, POINTFIX* p) override { points.insert(points.end(), p, p + c); }
  int IBeginFill(BRUSHINFO* b, RECTL*, DWORD c, POINTFIX* pts) override {
    brush = *b;
    points.assign(pts, pts + c);
    return 2;
  }
  BOOL BEndFill() override { return FALSE; }
  int IBeginStrokeAndFill(PENINFO* p, BRUSHINFO*, RECTL*, DWORD c, POINTFIX* pts) override {
    pen = *p;
    points.assign(pts, pts + c);
    return 2;
  }
  BOOL BEndStrokeAndFill() override { return FALSE; }
  int IPrepareImage(IMAGEINFO* info) override {
    // The answer goes back through the caller's structure, and the rows of the band that follows
    // are expected in this pixel type.
    info->bPixelType = wantType;
    calls += "prepare ";
    return 5;
  }
  int IBeginImage(IMAGEDESC*, IMAGEDESC*, IMAGEINFO* info) override {
    image = *info;
    calls += "begin ";
    return 2;
  }
  BOOL BEndImage() override {
    calls += "end ";
    return FALSE;
  }
  void VDrawImageBand(IMAGEBAND* band) override {
    calls += "band ";
    bands.push_back(*band);
    // Only the rows of the latest band are kept, whereas the band descriptions pile up. Rows are
    // copied now because the stored band holds just a pointer to their source.
    rows.clear();
    for (CRowIterator it(band->pRows); !it.BDone(); it.VNextRow()) {
      const BYTE* p = it.PRow()->apbPlanes[0];
      // Three bytes a pixel from a single plane: this fits 24-bit rows only, and leaves out any
      // padding at the end of a row.
      rows.emplace_back(p, p + 3 * it.iWidth);
    }
  }
  void VQueryTextMode(TEXTQUERY* q) override {
    // The cell size is noted here as the target sees it, because the scaling renderer gives the
    // caller its unscaled size back afterwards.
    seenCell = q->cxCell;
    q->dwMode = GLYPHMODE_DOWNLOAD;
  }
  int IBeginText(BRUSHINFO*, TEXTQUERY*, RECTL*) override { return 2; }
  int IDrawGlyph(HGLYPH, LONG x, LONG y) override {
    glyph = POINTL{x, y};
    return 0;
  }
  void VDownloadGlyph(GLYPHIMAGE* g) override {
    glyphImage = *g;
    // The rows are read during the call; the glyphImage copy keeps no more than the pointer to
    // them.
    OneBitRows(g->pRows);
  }
  void VDrawImageSource(IMAGESOURCEBAND* b) override {
    bands.push_back(*b->pBand);
    OneBitRows(b->pBand->pRows);
  }
  // The rows of a 1-bit source as it delivers them, or none when it
  // delivers nothing.
  void OneBitRows(CImageSource* src) {
    rows.clear();
    if (src == nullptr) return;
    for (CRowIterator it(src); !it.BDone(); it.VNextRow()) {
      const BYTE* p = it.PRow()->apbPlanes[0];
      // Pixels are rounded up to whole bytes: 16 pixels give 2 bytes, 9 would give 2 as well.
      rows.emplace_back(p, p + (it.iWidth + 7) / 8);
    }
  }
  int VEndText() override { return 0; }
  void VBeginJob() override {}
  void VEndJob() override {}
  BOOL BBeginPage(DWORD) override { return TRUE; }
  BOOL BEndPage(DWORD, BOOL) override { return TRUE; }

  BYTE wantType = PIXTYPE_24BPP;
  std::string calls;
  BRUSHINFO brush = {};
  PENINFO pen = {};
  std::vector<LONG> dashes;
  RECTL clip = {};
  std::vector<RECTL> rects;
  std::vector<POINTFIX> points;
  IMAGEINFO image = {};
  // The pRows pointers in these copies are not to be followed after the call; the pixels are in
  // rows.
  std::vector<IMAGEBAND> bands;
  std::vector<std::vector<BYTE>> rows;
  LONG seenCell = 0;
  POINTL glyph = {};
  GLYPHIMAGE glyphImage = {};
};

// Argument-dependent lookup does not reach into an unnamed namespace, so gtest's comparison
// templates would not find this operator. The tests therefore write a == b inside EXPECT_TRUE.
bool operator==(const RECTL& a, const RECTL& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
bool operator==(const POINTFIX& a, const POINTFIX& b) { return a.x == b.x && a.y == b.y; }

// A 24-bit top-down band surface of the core, red first.
struct Surface {
  // Rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and get a stride of 16.
  // The size of bits is computed from stride, so stride must stay declared before it.
  Surface(LONG cx, LONG cy) : stride((cx * 3 + 3) & ~3), bits(size_t(stride) * cy, 0) {
    so.sizlBitmap = SIZEL{cx, cy};
    so.cjBits = ULONG(bits.size());
    // The surface points into bits, so bits must not be resized later, and a copied Surface would
    // still point at the bytes of the original.
    so.pvBits = so.pvScan0 = bits.data();
    so.lDelta = stride;
    so.iBitmapFormat = BMF_24BPP;
  }
  void Set(LONG x, LONG y, BYTE r, BYTE g, BYTE b) {
    BYTE* p = bits.data() + size_t(y) * stride + 3 * x;
    p[0] = r, p[1] = g, p[2] = b;
  }
  LONG stride;
  std::vector<BYTE> bits;
  SURFOBJ so = {};
};

// ---- bitmap renderer

TEST(BitmapRenderer, ReplaysTheBandAsOneImageInTheTargetsPixelType) {
  CBitmapBandRenderer r(nullptr, PIXTYPE_RGB24);
  const RECTL band = {100, 200, 104, 203};
  r.VSetPageRect(&band);
  Surface s(4, 3);
  s.Set(0, 0, 0xFF, 0, 0);  // red
  s.Set(3, 2, 0, 0, 0xFF);  // blue
  // Three different channel values in one column make any exchange of channels visible: 10, 20, 30
  // must arrive as 30, 20, 10.
  for (LONG y = 0; y < 3; ++y) s.Set(1, y, 10, 20, 30);
  const std::vector<BYTE> before = s.bits;
  r.VTakeBandSurface(&s.so);
  RecordingTarget t;
  ASSERT_TRUE(r.BRenderBand(&t, nullptr));
  EXPECT_EQ(t.calls, "prepare begin band end ");
  EXPECT_EQ(t.image.brush.dwPass, 1u);
  EXPECT_EQ(t.image.brush.dwRop4, 0xCCCCu);
  // The surface counts its pixels from the band's corner, while the image must land at the band's
  // place on the page.
  EXPECT_TRUE(t.image.rclDest == band);
  EXPECT_EQ(t.image.dwSourceWidth, 4u);
  EXPECT_EQ(t.image.dwSourceHeight, 3u);
  ASSERT_EQ(t.bands.size(), 1u);
  EXPECT_TRUE(t.bands[0].rclDest == band);
  ASSERT_EQ(t.rows.size(), 3u);
  // Blue, green, red bytes as the target asked.
  EXPECT_EQ(t.rows[0], (std::vector<BYTE>{0, 0, 0xFF, 30, 20, 10, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(t.rows[2], (std::vector<BYTE>{0, 0, 0, 30, 20, 10, 0, 0, 0, 0xFF, 0, 0}));
  EXPECT_EQ(s.bits, before) << "the core's surface is only read";
}

TEST(BitmapRenderer, OwnBufferGrowsAndNeverTouchesATakenSurface) {
  CBitmapBandRenderer r(nullptr, PIXTYPE_RGB24);
  const RECTL first = {0, 0, 1000, 2};
  r.VSetPageRect(&first);
  // The 3000 bytes of pixels are already a multiple of four, yet the own buffer's rows are four
  // bytes longer; 1200 pixels likewise give 3604 below. A Surface of this width has a stride of
  // 3000, so the two kinds of memory cannot share one stride.
  EXPECT_EQ(r.LStride(), 3004) << "24 bits, 1000 pixels";
  Surface s(1000, 2);
  s.Set(5, 1, 1, 2, 3);
  const std::vector<BYTE> before = s.bits;
  r.VTakeBandSurface(&s.so);
  EXPECT_TRUE(r.BUsesSurface());
  for (const RECTL& next : {RECTL{0, 2, 1000, 4}, RECTL{0, 4, 1200, 8}}) {
    // A taken surface serves one band only: setting the next rectangle returns to the own buffer.
    // If making the buffer white still went to the old surface, the comparison below would fail.
    // The second rectangle is both wider and taller, which makes the buffer grow.
    r.VSetPageRect(&next);
    EXPECT_FALSE(r.BUsesSurface());
    EXPECT_EQ(s.bits, before);
  }
  EXPECT_EQ(r.LStride(), 3604);
  // The own buffer starts white.
  RecordingTarget t;
  ASSERT_TRUE(r.BRenderBand(&t, nullptr));
  ASSERT_EQ(t.rows.size(), 4u);
  EXPECT_EQ(t.rows[3], std::vector<BYTE>(3600, 0xFF));
}

TEST(BitmapRenderer, OwnBufferReadsWhiteAfterTakenSurfacesAndTallerBands) {
  CBitmapBandRenderer r(nullptr, PIXTYPE_RGB24);
  // Rows of 12 MB, so that the buffer is fresh memory of the system (zeros,
  // not white) and rows never made white would show.
  const LONG cx = 4 << 20;
  const size_t cbRow = size_t(cx) * 3;
  // The buffer is made for three rows; a band of one reads it first.
  const RECTL tall = {0, 0, cx, 3}, low = {0, 0, cx, 1};
  r.VSetPageRect(&tall);
  // Nothing is rendered for the tall band before this, so the buffer has room for three rows while
  // only one is needed. Rows two and three must still turn white when a later band uses them.
  r.VSetPageRect(&low);
  RecordingTarget first;
  ASSERT_TRUE(r.BRenderBand(&first, nullptr));
  ASSERT_EQ(first.rows.size(), 1u);
  // A band drawn in the core's surface in between leaves the buffer as it was.
  r.VSetPageRect(&tall);
  Surface s(4, 3);
  r.VTakeBandSurface(&s.so);
  RecordingTarget drawn;
  ASSERT_TRUE(r.BRenderBand(&drawn, nullptr));
  // A band of all three rows reads white throughout.
  r.VSetPageRect(&tall);
  RecordingTarget t;
  ASSERT_TRUE(r.BRenderBand(&t, nullptr));
  ASSERT_EQ(t.rows.size(), 3u);
  for (size_t y = 0; y < t.rows.size(); ++y) {
    ASSERT_EQ(t.rows[y].size(), cbRow);
    EXPECT_TRUE(std::all_of(t.rows[y].begin(), t.rows[y].end(), [](BYTE b) { return b == 0xFF; })) << "row " << y;
  }
}

TEST(BitmapRenderer, EmptyBandDrawsNothingAndSucceeds) {
  CBitmapBandRenderer r(nullptr, PIXTYPE_RGB24);
  const RECTL band = {10, 10, 10, 50};
  r.VSetPageRect(&band);
  RecordingTarget t;
  EXPECT_TRUE(r.BRenderBand(&t, nullptr));
  // The width is 0 although the height is 40. Not even the prepare call may reach the target, and
  // the band still counts as rendered.
  EXPECT_EQ(t.calls, "");
}

TEST(BitmapRenderer, SurfaceOfAnotherDepthOrTooSmallIsNotRead) {
  CBitmapBandRenderer r(nullptr, PIXTYPE_RGB24);
  const RECTL band = {0, 0, 8, 8};
  r.VSetPageRect(&band);
  Surface small(4, 4);
  r.VTakeBandSurface(&small.so);
  RecordingTarget t;
  ASSERT_TRUE(r.BRenderBand(&t, nullptr));
  EXPECT_EQ(t.rows.size(), 4u) << "only the rows the surface holds";
  Surface mono(8, 8);
  // Only the format tag changes; the memory remains that of a 24-bit surface. The refusal thus has
  // to come from the tag and not from the size.
  mono.so.iBitmapFormat = BMF_1BPP;
  r.VSetPageRect(&band);
  r.VTakeBandSurface(&mono.so);
  EXPECT_FALSE(r.BRenderBand(&t, nullptr));
}

// ---- scaling renderer

TEST(ScalingRenderer, StrokesMoveIntoThePixelMiddleFillsDoNot) {
  CScalingForwardRenderer s(2, 300);
  RecordingTarget t;
  s.VSetTarget(&t);
  EXPECT_EQ(s.DWCaps(), 0xA0u);
  POINTFIX pts[2] = {{16, 16}, {32, 0}};
  PENINFO pen = {};
  pen.dwWidth = 3;
  pen.dwStyle = 4;
  pen.cDashes = 2;
  pen.alDashes[0] = 5, pen.alDashes[1] = 7;
  // The pointer leads into this very pen, so a plain copy of the pen would still lead to 5 and 7.
  // The target must be given scaled lengths to read 10 and 14.
  pen.plDashes = pen.alDashes;
  pen.brush.xOrigin = 4;
  RECTL clip = {1, 2, 3, 4};
  // The second pass sends the same arrays again. Had the first pass scaled them in place, the
  // points would arrive multiplied twice.
  for (DWORD pass = 1; pass <= 2; ++pass) {
    pen.brush.dwPass = pass;
    ASSERT_EQ(s.IBeginStroke(&pen, &clip, 2, pts), 2);
    // A stroke coordinate is multiplied by 2 and then moved by 16: 16 becomes 48, and 0 becomes
    // 16. The fill below is multiplied only, so 16 becomes 32 and 0 stays 0.
    EXPECT_TRUE(t.points[0] == (POINTFIX{48, 48})) << pass;
    EXPECT_TRUE(t.points[1] == (POINTFIX{80, 16})) << pass;
  }
  EXPECT_EQ(pts[0].x, 16) << "the caller's points are left alone";
  EXPECT_EQ(pen.dwWidth, 3u);
  EXPECT_EQ(t.pen.dwWidth, 6u);
  EXPECT_EQ(t.dashes, (std::vector<LONG>{10, 14}));
  EXPECT_EQ(t.pen.brush.xOrigin, 8);
  EXPECT_TRUE(t.clip == (RECTL{2, 4, 6, 8}));
  BRUSHINFO brush = {};
  ASSERT_EQ(s.IBeginFill(&brush, nullptr, 1, pts), 2);
  EXPECT_TRUE(t.points[0] == (POINTFIX{32, 32}));
  // VLineTo is not told which kind of path it continues, so the renderer has to remember it from
  // the last begin. The shift of the strokes before must be gone here.
  s.VLineTo(1, pts + 1);
  EXPECT_TRUE(t.points.back() == (POINTFIX{64, 0}));
}

TEST(ScalingRenderer, PageRectangleGoesOutScaledAndComesBackDivided) {
  CScalingForwardRenderer s(3, 300);
  RecordingTarget t;
  s.VSetTarget(&t);
  const RECTL page = {0, 0, 100, 50};
  s.VSetPageRect(&page);
  RECTL got;
  t.VGetPageRect(&got);
  EXPECT_TRUE(got == (RECTL{0, 0, 300, 150}));
  s.VGetPageRect(&got);
  EXPECT_TRUE(got == page);
}

TEST(ScalingRenderer, RectanglesImagesAndGlyphsAreMultiplied) {
  CScalingForwardRenderer s(2, 300);
  RecordingTarget t;
  s.VSetTarget(&t);
  BRUSHINFO brush = {};
  brush.yOrigin = 3;
  RECTL rc[2] = {{1, 1, 2, 2}, {0, 0, 5, 5}};
  ASSERT_EQ(s.IBeginFillRects(&brush, 1, rc), 2);
  // The begin call above was given a count of 1, so the second rectangle reaches the target
  // through this call alone.
  s.VFillRects(1, rc + 1);
  ASSERT_EQ(t.rects.size(), 2u);
  EXPECT_TRUE(t.rects[0] == (RECTL{2, 2, 4, 4}));
  EXPECT_TRUE(t.rects[1] == (RECTL{0, 0, 10, 10}));
  EXPECT_EQ(t.brush.yOrigin, 6);
  EXPECT_EQ(s.IDrawGlyph(1, 7, 9), 0);
  EXPECT_EQ(t.glyph.x, 14);
  EXPECT_EQ(t.glyph.y, 18);
  IMAGEINFO info = {};
  info.rclDest = RECTL{10, 10, 20, 20};
  s.IPrepareImage(&info);
  // The same info passes through both calls. If the prepare call left its scaled rectangle behind,
  // this one would double it again to 40..80.
  s.IBeginImage(nullptr, nullptr, &info);
  EXPECT_TRUE(t.image.rclDest == (RECTL{20, 20, 40, 40}));
  EXPECT_TRUE(info.rclDest == (RECTL{10, 10, 20, 20}));
  IMAGEBAND band = {10, 10, {10, 10, 20, 20}, {0, 0, 50, 50}, nullptr, nullptr};
  s.VDrawImageBand(&band);
  ASSERT_EQ(t.bands.size(), 1u);
  EXPECT_TRUE(t.bands[0].rclDest == (RECTL{20, 20, 40, 40}));
  EXPECT_TRUE(t.bands[0].rclClip == (RECTL{0, 0, 100, 100}));
  EXPECT_EQ(t.bands[0].dwWidth, 10u) << "the source size is the rows' own";
}

// Glyph bitmaps and glyph pictures reach the target enlarged by the factor
// and ready to be read from their first row.
TEST(ScalingRenderer, GlyphRowsReachTheTargetEnlarged) {
  CScalingForwardRenderer s(2, 300);
  RecordingTarget t;
  s.VSetTarget(&t);
  BYTE bits[] = {0x81, 0, 0, 0, 0x7E, 0, 0, 0};  // 8 x 2, rows 4 bytes apart
  // Each pixel becomes two across and each row two down: 0x81 is 10000001 and widens to 11000000
  // 00000011, or C0 03; 0x7E widens to 3F FC.
  const std::vector<std::vector<BYTE>> doubled = {{0xC0, 0x03}, {0xC0, 0x03}, {0x3F, 0xFC}, {0x3F, 0xFC}};
  CBitmapImageSource glyph;
  glyph.VSetBitmap(8, 2, 1, 1, 4, bits);
  ASSERT_TRUE(glyph.BBegin(nullptr));
  GLYPHIMAGE gi{0x41, 1, -2, &glyph, 1, 0, 0};
  s.VDownloadGlyph(&gi);
  EXPECT_EQ(t.glyphImage.x, 2);
  EXPECT_EQ(t.glyphImage.y, -4);
  EXPECT_EQ(t.rows, doubled);
  // a glyph drawn as a picture
  CBitmapImageSource picture;
  // A second source over the same bits, since the first has been read to its end by the download.
  picture.VSetBitmap(8, 2, 1, 1, 4, bits);
  ASSERT_TRUE(picture.BBegin(nullptr));
  IMAGEBAND band = {8, 2, {10, 10, 18, 12}, {0, 0, 50, 50}, &picture, nullptr};
  IMAGESOURCEBAND piece = {&band, 0};
  s.VDrawImageSource(&piece);
  ASSERT_EQ(t.bands.size(), 1u);
  // Here the size grows together with the rows, unlike in VDrawImageBand, where the rows pass
  // unchanged and keep their own width.
  EXPECT_EQ(t.bands[0].dwWidth, 16u);
  EXPECT_EQ(t.bands[0].dwHeight, 4u);
  EXPECT_EQ(t.rows, doubled);
}

TEST(ScalingRenderer, LargeGlyphCellsAskForMagnification) {
  struct Case {
    LONG factor, cell;
    DWORD magnification;
  } cases[] = {{2, 200, 1}, {5, 200, 0}, {2, 40, 0}, {4, 100, 1}, {3, 90, 0}};
  // The scaled cells are 400, 1000, 80, 400 and 270, and only the two of 400 ask for
  // magnification. Neither the small ones nor the largest, at factor 5, do so.
  for (const Case& c : cases) {
    CScalingForwardRenderer s(c.factor, 300);
    RecordingTarget t;
    s.VSetTarget(&t);
    TEXTQUERY q = {1, c.cell, c.cell, 0, 1, 7};
    s.VQueryTextMode(&q);
    EXPECT_EQ(t.seenCell, c.cell * c.factor);
    EXPECT_EQ(q.cxCell, c.cell);
    EXPECT_EQ(q.dwMagnification, c.magnification) << c.factor << " " << c.cell;
  }
}

TEST(ScalingRenderer, WithoutATargetEverythingDeclines) {
  CScalingForwardRenderer s(2, 300);
  BRUSHINFO brush = {};
  PENINFO pen = {};
  RECTL rc = {0, 0, 1, 1};
  POINTFIX pt = {0, 0};
  // The declining value differs by call: fills give 1, strokes and the pattern query give 0.
  // Neither is the 2 that the recording target answers a begin with.
  EXPECT_EQ(s.IBeginFillRects(&brush, 1, &rc), 1);
  EXPECT_EQ(s.IBeginFill(&brush, nullptr, 1, &pt), 1);
  EXPECT_EQ(s.IBeginStroke(&pen, nullptr, 1, &pt), 0);
  EXPECT_EQ(s.IQueryPatternFormat(nullptr), 0u);
  EXPECT_FALSE(s.BBeginPage(1));
}

}  // namespace
