// Paths and strokes handed to the renderers: engine paths (made with the
// platform's path functions) walked into a renderer's slots. A recording
// renderer shows the records and points each slot receives; the vector
// renderer's stream, read back with the reader of streamdecoder.h, shows
// what reaches the printer; a renderer without line drawing gets its
// strokes as rectangles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commonrenderextn/frontend/rendersettings.h"
#include "commonrenderextn/render/tests/capture_buffer.h"
#include "commonrenderextn/render/tests/job_settings.h"
#include "commonrenderextn/render/tests/streamdecoder.h"
#include "commonrenderextn/render/vectorrenderer.h"
#include "commonrenderextn/render/xlate_path.h"
#include "platform/windows.h"

namespace {

// Coordinates are printed as raw fixed-point units, 16 to the pixel, so pixel (5,4) reads "80,64"
// in the expected strings. Rectangles, printed by Rc, stay in whole pixels.
std::string Pt(const POINTFIX& p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
std::string Pts(DWORD c, const POINTFIX* p) {
  std::string s;
  for (DWORD i = 0; i < c; ++i) s += (i ? " " : "") + Pt(p[i]);
  return s;
}
std::string Rc(const RECTL& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// Records every slot with its arguments; Begin slots take the operation
// unless told to decline; End slots ask for `passes` passes.
class CRecordingRenderer : public CRenderer {
 public:
  // Setting m_dwCaps here decides which path the translation code takes: with the vector
  // renderer's caps it calls the stroke and fill slots, with 0xA0 it falls back to rectangles. The
  // page rectangle matters too: the clipped stroke test expects it as the clip of the stroke
  // record, although the engine's clip is far smaller.
  explicit CRecordingRenderer(DWORD caps, DWORD passes = 1) : m_passes(passes) {
    m_dwCaps = caps;
    RECTL page{0, 0, 1000, 800};
    VSetPageRect(&page);
  }
  std::vector<std::string> calls;
  // Returned by the begin slots for rectangles, strokes and fills. Setting it to 0 makes the
  // recorder decline, but the begin call is still recorded first.
  int answer = kRenderTaken;
  // Pass number seen by the latest begin slot. The end slots get no brush or pen, so End() has to
  // work from this copy.
  DWORD lastPass = 0;

  DWORD IQueryPatternFormat(PATTERNQUERY*) override { return 0; }
  // The begin slot already carries the first batch of rectangles, so they are recorded here.
  // VFillRects records what follows under "morerects", which keeps the two apart in the log.
  int IBeginFillRects(BRUSHINFO* b, DWORD c, RECTL* r) override {
    lastPass = b->dwPass;
    std::string s = "fillrects pass" + std::to_string(b->dwPass);
    for (DWORD i = 0; i < c; ++i) s += " " + Rc(r[i]);
    calls.push_back(s);
    return answer;
  }
  void VFillRects(DWORD c, RECTL* r) override {
    std::string s = "morerects";
    for (DWORD i = 0; i < c; ++i) s += " " + Rc(r[i]);
    calls.push_back(s);
  }
  BOOL BEndFillRects() override { return End(); }
  // The points given here are the opening chunk of the path. The suffix " curves" comes from the
  // pen's fBeziers flag, which tells the renderer that curve points will follow even though this
  // chunk may hold just the start point.
  int IBeginStroke(PENINFO* p, RECTL* clip, DWORD c, POINTFIX* pts) override {
    lastPass = p->brush.dwPass;
    calls.push_back("stroke pass" + std::to_string(p->brush.dwPass) + " clip " + Rc(*clip) + " [" + Pts(c, pts) +
                    "]" + (p->fBeziers ? " curves" : ""));
    return answer;
  }
  BOOL BEndStroke() override {
    calls.push_back("endstroke");
    return End();
  }
  void VMoveTo(POINTFIX* p) override { calls.push_back("move " + Pt(*p)); }
  void VCloseFigure() override { calls.push_back("close"); }
  void VLineTo(DWORD c, POINTFIX* p) override { calls.push_back("line [" + Pts(c, p) + "]"); }
  void VBezierTo(DWORD c, POINTFIX* p) override { calls.push_back("bezier [" + Pts(c, p) + "]"); }
  int IBeginFill(BRUSHINFO* b, RECTL* clip, DWORD c, POINTFIX* pts) override {
    lastPass = b->dwPass;
    calls.push_back("fill pass" + std::to_string(b->dwPass) + " mode" + std::to_string(b->dwFillMode) + " clip " +
                    Rc(*clip) + " [" + Pts(c, pts) + "]");
    return answer;
  }
  BOOL BEndFill() override {
    calls.push_back("endfill");
    return End();
  }
  // Pen and brush have a pass counter of their own, and both are printed so that a counter left
  // behind shows up as a mismatch such as 0/1. The clip is not recorded here.
  int IBeginStrokeAndFill(PENINFO* p, BRUSHINFO* b, RECTL*, DWORD c, POINTFIX* pts) override {
    lastPass = b->dwPass;
    calls.push_back("strokefill pass" + std::to_string(p->brush.dwPass) + "/" + std::to_string(b->dwPass) + " [" +
                    Pts(c, pts) + "]");
    return answer;
  }
  BOOL BEndStrokeAndFill() override {
    calls.push_back("endstrokefill");
    return End();
  }
  int IPrepareImage(IMAGEINFO*) override { return 0; }
  int IBeginImage(IMAGEDESC*, IMAGEDESC*, IMAGEINFO*) override { return 0; }
  BOOL BEndImage() override { return FALSE; }
  void VDrawImageBand(IMAGEBAND*) override {}
  void VQueryTextMode(TEXTQUERY*) override {}
  int IBeginText(BRUSHINFO*, TEXTQUERY*, RECTL*) override { return 0; }
  int IDrawGlyph(HGLYPH, LONG, LONG) override { return 0; }
  void VDownloadGlyph(GLYPHIMAGE*) override {}
  void VDrawImageSource(IMAGESOURCEBAND*) override {}
  int VEndText() override { return 0; }

 private:
  // TRUE asks the caller for another pass. With m_passes = 2 the answer is TRUE after pass 1 (1 <
  // 2) and FALSE after pass 2; with the default of 1 the first end slot already stops the loop.
  BOOL End() { return lastPass < m_passes; }
  DWORD m_passes;
};

// An engine path built with the platform's path functions.
struct EnginePath {
  // The engine path belongs to this object and is deleted with it. Builders therefore take an
  // EnginePath by reference, and a path has to outlive the call that walks it.
  EnginePath() : ppo(EngCreatePath()) {}
  ~EnginePath() { EngDeletePath(ppo); }
  // Starts a new figure at a raw fixed-point position. Unlike the point lists, which go through
  // F(), the two numbers are not pixels: Move(160, 160) is pixel (10,10).
  EnginePath& Move(LONG x, LONG y) {
    PATHOBJ_bMoveTo(ppo, POINTFIX{x, y});
    return *this;
  }
  // The vector is taken by value, so data() yields the writable pointer that the path function's
  // parameter asks for, while callers can still pass a braced list.
  EnginePath& Lines(std::vector<POINTFIX> p) {
    PATHOBJ_bPolyLineTo(ppo, p.data(), (ULONG)p.size());
    return *this;
  }
  // Points come in groups of three, two control points and an end point, continuing from the
  // current position. The six points used below therefore make two curves.
  EnginePath& Curves(std::vector<POINTFIX> p) {
    PATHOBJ_bPolyBezierTo(ppo, p.data(), (ULONG)p.size());
    return *this;
  }
  EnginePath& Close() {
    PATHOBJ_bCloseFigure(ppo);
    return *this;
  }
  PATHOBJ* ppo;
};

// Whole pixels to the engine's 28.4 fixed point: F(5, 4) gives 80,64.
POINTFIX F(LONG x, LONG y) { return POINTFIX{x * 16, y * 16}; }

// A plain one-colour pen: zeroing leaves it without dashes or style. The miter limit is in
// thousandths, so 10000 means 10.0, and the equal bytes of 0xCCCC ask for the same raster
// operation with and without a mask.
PENINFO SolidPen(DWORD width = 1) {
  PENINFO p{};
  p.dwJoin = PENJOIN_ROUND;
  p.dwEnd = PENEND_ROUND;
  p.dwWidth = width;
  p.dwMiterLimit = 10000;
  p.plDashes = p.alDashes;
  p.brush.dwRop4 = 0xCCCC;
  p.brush.dwFillMode = 1;
  return p;
}

}  // namespace

// Closing a figure has two parts: the start point is repeated as a last line end, and VCloseFigure
// is called just when another figure follows. The end of the stroke finishes the last figure.
TEST(PathWalk, StrokesReachTheRendererAsFiguresWithExplicitEndsAndCloses) {
  struct Case {
    const char* name;
    std::function<void(EnginePath&)> build;
    std::vector<std::string> calls;
  };
  const RECTL band{0, 0, 1000, 800};
  const std::vector<Case> cases = {
      {"a closed rectangle: five points, no separate close",
       [](EnginePath& p) { p.Move(16, 16).Lines({F(5, 1), F(5, 4), F(1, 4)}).Close(); },
       {"stroke pass1 clip 0,0,1000,800 [16,16 80,16 80,64 16,64 16,16]", "endstroke"}},
      {"two closed figures: one close, between them",
       [](EnginePath& p) {
         // The first figure travels whole in the begin slot, closing point included. The second
         // starts with VMoveTo, and its closing point 160,160 arrives in a VLineTo of its own
         // after the two corners.
         p.Move(0, 0).Lines({F(2, 0), F(2, 2)}).Close();
         p.Move(160, 160).Lines({F(12, 10), F(12, 12)}).Close();
       },
       {"stroke pass1 clip 0,0,1000,800 [0,0 32,0 32,32 0,0]", "close", "move 160,160", "line [192,160 192,192]",
        "line [160,160]", "endstroke"}},
      {"a start point and six curve points: the begin slot gets the start only",
       [](EnginePath& p) { p.Move(0, 0).Curves({F(1, 0), F(2, 0), F(3, 0), F(3, 1), F(3, 2), F(3, 3)}); },
       {"stroke pass1 clip 0,0,1000,800 [0,0] curves", "bezier [16,0 32,0 48,0 48,16 48,32 48,48]", "endstroke"}},
      {"an open polyline", [](EnginePath& p) { p.Move(0, 0).Lines({F(10, 0)}); },
       {"stroke pass1 clip 0,0,1000,800 [0,0 160,0]", "endstroke"}},
  };
  // Recorder, enumerator and path are built anew for each case, because the call log only grows
  // and a path keeps the figures added to it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CRecordingRenderer r(CVectorRenderer::kCaps);
    CClipEnumerator e(&band, nullptr);
    EnginePath path;
    c.build(path);
    PENINFO pen = SolidPen();
    // The arguments choose the operation: no brush and a pen means stroke, a brush alone means
    // fill, both mean stroke and fill. The last argument is an optional origin.
    ASSERT_TRUE(BEnumPathToRenderer(&r, &e, path.ppo, nullptr, &pen, nullptr));
    EXPECT_EQ(r.calls, c.calls) << streamtest::Join(r.calls);
  }
}

TEST(PathWalk, FillsPassesOriginsAndDeclines) {
  const RECTL band{0, 0, 1000, 800};
  EnginePath path;
  // One triangle serves several blocks, and the two-pass fill walks it twice in one call, so the
  // walk has to start again from the first point each time.
  path.Move(0, 0).Lines({F(4, 0), F(4, 4)}).Close();
  // a fill taken in two passes, the origin moving every point
  {
    // With two passes wanted, the first BEndFill returns TRUE and the whole path is sent again
    // with the brush's pass counter at 2.
    CRecordingRenderer r(CVectorRenderer::kCaps, 2);
    CClipEnumerator e(&band, nullptr);
    BRUSHINFO fill{};
    fill.dwFillMode = 0;
    // The origin is in whole pixels while the path is in sixteenths: 10,20 becomes 160,320, which
    // moves the corner 64,64 to 224,384.
    POINTL origin{10, 20};
    ASSERT_TRUE(BEnumPathToRenderer(&r, &e, path.ppo, &fill, nullptr, &origin));
    EXPECT_EQ(r.calls, (std::vector<std::string>{
                           "fill pass1 mode0 clip 0,0,1000,800 [160,320 224,320 224,384 160,320]", "endfill",
                           "fill pass2 mode0 clip 0,0,1000,800 [160,320 224,320 224,384 160,320]", "endfill"}))
        << streamtest::Join(r.calls);
  }
  // stroke and fill: both records count the passes
  {
    // Both records start with a zero pass counter and must read 1 when the begin slot is called.
    CRecordingRenderer r(CVectorRenderer::kCaps);
    CClipEnumerator e(&band, nullptr);
    BRUSHINFO fill{};
    PENINFO pen = SolidPen();
    ASSERT_TRUE(BEnumPathToRenderer(&r, &e, path.ppo, &fill, &pen, nullptr));
    EXPECT_EQ(r.calls, (std::vector<std::string>{"strokefill pass1/1 [0,0 64,0 64,64 0,0]", "endstrokefill"}));
  }
  // a renderer that declines: FALSE, nothing more
  {
    CRecordingRenderer r(CVectorRenderer::kCaps);
    // A declined begin ends the walk at once. No end slot may follow, since the renderer never
    // started the operation; hence exactly one recorded call.
    r.answer = 0;
    CClipEnumerator e(&band, nullptr);
    PENINFO pen = SolidPen();
    EXPECT_FALSE(BEnumPathToRenderer(&r, &e, path.ppo, nullptr, &pen, nullptr));
    EXPECT_EQ(r.calls.size(), 1u);
  }
  // an empty path draws nothing and succeeds
  {
    // With no points there is nothing to open an operation with, so the begin slot stays uncalled.
    // The result is still TRUE, so the caller does not treat the empty path as a failure.
    EnginePath empty;
    CRecordingRenderer r(CVectorRenderer::kCaps);
    CClipEnumerator e(&band, nullptr);
    PENINFO pen = SolidPen();
    EXPECT_TRUE(BEnumPathToRenderer(&r, &e, empty.ppo, nullptr, &pen, nullptr));
    EXPECT_TRUE(r.calls.empty());
  }
}

TEST(PathWalk, LongChunksUseTheirOwnBuffer) {
  const RECTL band{0, 0, 1000, 800};
  // The start point and the closing point come on top of the n line ends, so the begin slot has to
  // receive 31, 32 and 102 points.
  for (int n : {29, 30, 100}) {
    SCOPED_TRACE(n);
    std::vector<POINTFIX> pts;
    // The row alternates between 0 and 1 while the column grows, so no two points are equal and a
    // lost, repeated or swapped point changes the expected text.
    for (int i = 1; i <= n; ++i) pts.push_back(F(i, i & 1));
    EnginePath path;
    path.Move(0, 0).Lines(pts).Close();
    CRecordingRenderer r(CVectorRenderer::kCaps);
    CClipEnumerator e(&band, nullptr);
    PENINFO pen = SolidPen();
    ASSERT_TRUE(BEnumPathToRenderer(&r, &e, path.ppo, nullptr, &pen, nullptr));
    // Just the begin and end slots: however long the chunk is, it is not split into a begin and
    // later VLineTo calls.
    ASSERT_EQ(r.calls.size(), 2u);
    // every point and the closing one
    std::string expected = "0,0";
    for (const POINTFIX& p : pts) expected += " " + Pt(p);
    expected += " 0,0";
    // The brackets belong to the searched text, so the point list has to match from its first to
    // its last point and not merely contain the expected ones.
    EXPECT_NE(r.calls[0].find("[" + expected + "]"), std::string::npos) << r.calls[0];
  }
}

TEST(PathWalk, WithoutLineDrawingStrokesBecomeRectanglesOfThePen) {
  const RECTL band{0, 0, 1000, 800};
  CRecordingRenderer r(0xA0);  // fills rectangles, draws no lines
  CClipEnumerator e(&band, nullptr);
  EnginePath path;
  path.Move(0, 0).Lines({F(10, 0)});
  PENINFO pen = SolidPen();
  ASSERT_TRUE(BEnumPathToRenderer(&r, &e, path.ppo, nullptr, &pen, nullptr));
  // A one-pixel line from column 0 to column 10 leaves out its end point: columns 0 to 9 are
  // filled, which as a rectangle with exclusive edges is 0,0,10,1.
  EXPECT_EQ(r.calls, (std::vector<std::string>{"fillrects pass1 0,0,10,1"})) << streamtest::Join(r.calls);
  // a pen the rasteriser cannot draw is declined
  PENINFO wide = SolidPen(3);
  // The refusal comes before any slot is called, so the caller can draw the stroke another way
  // without finding part of it already on the page.
  CRecordingRenderer r2(0xA0);
  EXPECT_FALSE(BEnumPathToRenderer(&r2, &e, path.ppo, nullptr, &wide, nullptr));
  EXPECT_TRUE(r2.calls.empty());
}

// Segments given as a plain point array use the same pass loop as paths. The bounds are handed on
// as the clip, and the points must arrive unchanged in the second pass.
TEST(PathWalk, LineSegmentsPassByPass) {
  CRecordingRenderer r(CVectorRenderer::kCaps, 2);
  PENINFO pen = SolidPen();
  RECTL bounds{0, 0, 100, 100};
  POINTFIX pts[2] = {F(1, 1), F(5, 1)};
  ASSERT_TRUE(BEnumLineSegments(&r, &pen, &bounds, 2, pts));
  EXPECT_EQ(r.calls, (std::vector<std::string>{"stroke pass1 clip 0,0,100,100 [16,16 80,16]", "endstroke",
                                               "stroke pass2 clip 0,0,100,100 [16,16 80,16]", "endstroke"}));
}

TEST(Pens, CosmeticAndGeometricAttributes) {
  // cosmetic: round joins and ends, the alternate style, at most 20 entries
  PENINFO pen{};
  LINEATTRS la{};
  la.fl = LA_ALTERNATE;
  la.elWidth.l = 1;
  // The float limit is stored in thousandths, so 10.0 must come out as 10000.
  la.eMiterLimit = 10.0f;
  VSetCosmeticPen(&pen, &la, kMaxDashes, pen.alDashes);
  EXPECT_EQ(pen.dwJoin, 4u);
  EXPECT_EQ(pen.dwEnd, 4u);
  EXPECT_EQ(pen.dwWidth, 1u);
  EXPECT_EQ(pen.dwMiterLimit, 10000u);
  EXPECT_EQ(pen.dwStyle, 4u);
  // The alternate style has no dash array of its own: it is written as two entries of length 1,
  // one pixel on and one off.
  ASSERT_EQ(pen.cDashes, 2u);
  EXPECT_EQ(pen.alDashes[0], 1);
  EXPECT_EQ(pen.alDashes[1], 1);
  std::vector<FLOAT_LONG> styles(25);
  // Entry i holds i + 1, so finding 20 at index 19 shows that the first 20 entries were kept in
  // order and the last five dropped.
  for (int i = 0; i < 25; ++i) styles[i].l = i + 1;
  la.fl = LA_STARTGAP;
  la.cstyle = 25;
  la.pstyle = styles.data();
  VSetCosmeticPen(&pen, &la, kMaxDashes, pen.alDashes);
  EXPECT_EQ(pen.dwStyle, 5u);
  EXPECT_EQ(pen.cDashes, 20u);
  EXPECT_EQ(pen.alDashes[19], 20);

  // geometric: codes of the joins and ends, width scaled by the transform
  // and rounded half away from zero; a transform the engine cannot give
  // as a scale is refused
  LINEATTRS g{};
  g.fl = LA_GEOMETRIC;
  g.iJoin = JOIN_MITER;
  g.iEndCap = ENDCAP_BUTT;
  // A geometric width uses the float member of the union, a cosmetic one the integer member.
  // Without a transform the width is just rounded: 0.5 gives 1, and 2.4 below gives 2.
  g.elWidth.e = 0.5f;
  g.eMiterLimit = 4.0f;
  PENINFO gp{};
  ASSERT_TRUE(BSetGeometricPen(&gp, &g, nullptr, kMaxDashes, gp.alDashes));
  EXPECT_EQ(gp.dwJoin, 2u);
  EXPECT_EQ(gp.dwEnd, 1u);
  EXPECT_EQ(gp.dwWidth, 1u);  // 0.5 rounds away from zero
  EXPECT_EQ(gp.dwMiterLimit, 4000u);
  EXPECT_EQ(gp.dwStyle, 0u);
  // The same pen record is filled a second time, so join, end and width must be overwritten and
  // not combined with the earlier values.
  g.iJoin = JOIN_BEVEL;
  g.iEndCap = ENDCAP_SQUARE;
  g.elWidth.e = 2.4f;
  ASSERT_TRUE(BSetGeometricPen(&gp, &g, nullptr, kMaxDashes, gp.alDashes));
  EXPECT_EQ(gp.dwJoin, 5u);
  EXPECT_EQ(gp.dwEnd, 2u);
  EXPECT_EQ(gp.dwWidth, 2u);
}

TEST(VectorStrokes, ARectanglePathIsOneFigureInTheStream) {
  JobSettings job;
  CRenderSettings& settings = job.settings;
  CVectorRenderer r(&settings);
  CCaptureBuffer out;
  ASSERT_TRUE(StartFirstPage(r, out));

  const RECTL band{0, 0, 4760, 6814};
  CClipEnumerator e(&band, nullptr);
  EnginePath path;
  // Move takes raw units, hence the factor 16: the figure starts at pixel (10,20) and runs 40
  // pixels along each side. The last side, 0,-40, comes from closing it.
  path.Move(10 * 16, 20 * 16).Lines({F(50, 20), F(50, 60), F(10, 60)}).Close();
  PENINFO pen = SolidPen(3);
  // Colours hold red in the lowest byte, so 0x0000FF must arrive as the pen colour 255,0,0.
  pen.brush.dwColor = 0x0000FF;
  ASSERT_TRUE(BEnumPathToRenderer(&r, &e, path.ppo, nullptr, &pen, nullptr));
  std::vector<std::string> t = streamtest::Decode(out.Take(), streamtest::Mode::GL);
  ASSERT_FALSE(t.empty());
  // moved to the corner (page offset 100, 100), then four relative sides
  EXPECT_EQ(t.back(), "PE[<=110,120 40,0 0,40 -40,0 0,-40]") << streamtest::Join(t);
  EXPECT_NE(std::find(t.begin(), t.end(), "PC2,255,0,0"), t.end()) << streamtest::Join(t);
}

TEST(ClippedStrokes, TheEnginesVisibleRunsBecomeSeparateLines) {
  EnginePath path;
  path.Move(0, 0).Lines({F(10, 0), F(10, 10)});
  CLIPOBJ* pco = EngCreateClip();
  ASSERT_NE(pco, nullptr);
  // The complexity has to be set for the engine to clip against the bounds. The blocks below share
  // this clip object and change its bounds, so their order matters.
  pco->iDComplexity = DC_RECT;
  pco->rclBounds = RECTL{2, 0, 11, 4};
  LINEATTRS cosmetic{};
  cosmetic.elWidth.l = 1;
  // the first line's pixels 2..9 and the second's 0..3 (rows 0 to 3)
  {
    CRecordingRenderer r(CVectorRenderer::kCaps);
    PENINFO pen = SolidPen();
    ASSERT_TRUE(BStrokePathToRenderer(&r, pco, nullptr, path.ppo, &pen, &cosmetic));
    // Run ends are the last visible pixels: columns 2 to 9 give 32 to 144, and rows 0 to 3 at
    // column 10 give 160,0 to 160,48. Each run is closed so that the next does not join it.
    EXPECT_EQ(r.calls, (std::vector<std::string>{"stroke pass1 clip 0,0,1000,800 [32,0 144,0]", "close",
                                                 "move 160,0", "line [160,48]", "close", "endstroke"}))
        << streamtest::Join(r.calls);
  }
  // a renderer without line drawing gets the runs as rectangles
  {
    CRecordingRenderer r(0xA0);
    PENINFO pen = SolidPen();
    ASSERT_TRUE(BStrokePathToRenderer(&r, pco, nullptr, path.ppo, &pen, &cosmetic));
    // Both runs travel in one begin call. The horizontal run is one row high and the vertical one,
    // at column 10, one column wide.
    EXPECT_EQ(r.calls, (std::vector<std::string>{"fillrects pass1 2,0,9,1 10,0,11,3"})) << streamtest::Join(r.calls);
  }
  // nothing visible: a cosmetic line is done, a geometric one is left to the engine
  pco->rclBounds = RECTL{500, 500, 600, 600};
  {
    CRecordingRenderer r(CVectorRenderer::kCaps);
    PENINFO pen = SolidPen();
    EXPECT_TRUE(BStrokePathToRenderer(&r, pco, nullptr, path.ppo, &pen, &cosmetic));
    LINEATTRS geometric{};
    geometric.fl = LA_GEOMETRIC;
    geometric.elWidth.e = 3.0f;
    EXPECT_FALSE(BStrokePathToRenderer(&r, pco, nullptr, path.ppo, &pen, &geometric));
    EXPECT_TRUE(r.calls.empty()) << streamtest::Join(r.calls);
    // styled geometric lines and curves are not taken
    geometric.fl |= LA_STYLED;
    // These bounds contain the whole path, so the refusals that follow come from the line style
    // and the curve and not from an empty visible area.
    pco->rclBounds = RECTL{0, 0, 100, 100};
    EXPECT_FALSE(BStrokePathToRenderer(&r, pco, nullptr, path.ppo, &pen, &geometric));
    EnginePath curve;
    curve.Move(0, 0).Curves({F(1, 0), F(2, 1), F(3, 3)});
    EXPECT_FALSE(BStrokePathToRenderer(&r, pco, nullptr, curve.ppo, &pen, &cosmetic));
    EXPECT_TRUE(r.calls.empty());
  }
  // a last line shorter than one pixel draws nothing
  {
    EnginePath tiny;
    // The second line goes from 96,0 to 100,3, a quarter of a pixel, and reaches no further pixel.
    // The first line covers pixels 0 to 5, so its run ends at 5 * 16 = 80.
    tiny.Move(0, 0).Lines({F(6, 0), POINTFIX{6 * 16 + 4, 3}});
    pco->rclBounds = RECTL{0, 0, 100, 100};
    CRecordingRenderer r(CVectorRenderer::kCaps);
    PENINFO pen = SolidPen();
    EXPECT_TRUE(BStrokePathToRenderer(&r, pco, nullptr, tiny.ppo, &pen, &cosmetic));
    EXPECT_EQ(r.calls, (std::vector<std::string>{"stroke pass1 clip 0,0,1000,800 [0,0 80,0]", "close", "endstroke"}))
        << streamtest::Join(r.calls);
  }
  EngDeleteClip(pco);
}
