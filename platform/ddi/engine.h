// Internal model of the graphics engine: regions, the engine's records
// behind the driver objects, devices, pixel access and the drawing core
// shared by the Eng* functions and the render core. Not for callers outside
// platform/ddi.
// Layer: internal to platform/ddi
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ddi/winddi.h"
#include "platform/gfx/fontface.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/pixels.h"
#include "platform/gfx/raster.h"
#include "platform/gfx/region.h"

namespace cvx::ddi {

namespace gfx = ::cvx::gfx;

// ------------------------------------------------------------ kernel
// The engine's own colour: 0x00BBGGRR (red in the low byte, as a COLORREF).
using gfx::IntersectRects;
using gfx::Mask;
using gfx::NormalizeRect;
using gfx::RectEmpty;
using gfx::RegionFromMask;
using gfx::Rop3;
using gfx::SwapRB;
using gfx::UnionRects;
using Region = gfx::Region;
using StrokeSpec = gfx::Stroke;

// How the colour indices of a surface or device read: PAL_RGB (index =
// 0x00BBGGRR), PAL_BGR (0x00RRGGBB), PAL_BITFIELDS (masks) or PAL_INDEXED.
struct PaletteDesc {
  ULONG mode = PAL_BGR;
  std::vector<uint32_t> colors;  // PAL_INDEXED: 0x00BBGGRR entries
  uint32_t masks[3] = {0, 0, 0}; // PAL_BITFIELDS: red, green, blue
  uint32_t ToColor(ULONG index) const;
  ULONG FromColor(uint32_t color) const;  // nearest entry for indexed palettes
  bool operator==(const PaletteDesc& o) const;
};
// The palette behind an HPALETTE made by EngCreatePalette; false when unknown.
bool LookupPalette(HPALETTE hpal, PaletteDesc* out);
// Default colours of a surface format that has no device: 1 bpp black and
// white, 4 bpp the sixteen standard colours, 8 bpp a 3-3-2 cube, 16 bpp 5-5-5,
// 24 and 32 bpp blue first.
PaletteDesc DefaultPalette(ULONG iFormat);
int BitsPerPixel(ULONG iFormat);

// ------------------------------------------------------------ paths
// One figure of a path in 28.4: kinds 0 start, 1 line, 2 Bezier (three points per curve).
struct PathFigure {
  std::vector<POINTFIX> pts;
  std::vector<uint8_t> kinds;
  bool closed = false;
};
struct PathGeometry {
  std::vector<PathFigure> figs;
  bool ellipse = false;
  bool HasCurves() const;
  bool Empty() const;
  RECTFX Bounds() const;  // of the points (control points included)
  // Curves replaced by lines (flatness about a quarter of a pixel).
  PathGeometry Flattened() const;
  void Offset(LONG dx, LONG dy);  // whole pixels
};

// ------------------------------------------------------------ engine records
// The engine's records are known by the address of the driver object they
// carry: a pointer that the engine did not hand out is never dereferenced
// as one of its records.
void TrackObject(const void* obj, uint32_t kind, void* impl);
void UntrackObject(const void* obj);
void* TrackedObject(const void* obj, uint32_t kind);

constexpr uint32_t kSurfaceMagic = 0x53555246;  // 'SURF'
constexpr uint32_t kClipMagic = 0x434C4950;
constexpr uint32_t kPathMagic = 0x50415448;
constexpr uint32_t kBrushMagic = 0x42525348;
constexpr uint32_t kXlateMagic = 0x584C4154;
constexpr uint32_t kFontMagic = 0x464F4E54;
constexpr uint32_t kStrMagic = 0x53545252;
constexpr uint32_t kXformMagic = 0x58464F52;

struct PixelTarget;
struct SurfaceImpl {
  SURFOBJ so{};
  SurfaceImpl();
  ~SurfaceImpl();
  SurfaceImpl(const SurfaceImpl&) = delete;
  SurfaceImpl& operator=(const SurfaceImpl&) = delete;
  struct FreeBits {
    size_t size;  // bytes the block holds (value-initialised: 0)
    void operator()(uint8_t* p) const;
  };
  std::unique_ptr<uint8_t[], FreeBits> own;  // pixel memory the engine allocated
  FLONG hooks = 0;
  bool banding = false;
  bool hasPalette = false;   // set when associated with a device
  PaletteDesc palette;       // colours of the pixel values
  int locks = 0;
  bool deletePending = false;
  // The pixels of a surface made by MakeDrawnSurface: draws the rectangle of
  // the surface that the target covers (its origin at the rectangle's corner,
  // in the surface's pixels). False: they could not be drawn.
  std::function<bool(PixelTarget&)> drawOnRead;
};
// A surface of `format` without pixel memory, for a bitmap too large to keep
// whole: its pixels are drawn by its drawOnRead whenever the engine reads
// them (EngCopyBits, and every other blit from it). Drivers see a
// device-format bitmap (STYPE_DEVBITMAP) of the engine's (dhsurf NULL) and
// copy its pixels out with EngCopyBits.
HSURF MakeDrawnSurface(SIZEL size, ULONG format);
// The engine's record of a surface object (NULL for objects it did not make).
SurfaceImpl* SurfaceOf(SURFOBJ* pso);
// Colours of a surface's pixel values: the device's when associated, else
// the format's default.
const PaletteDesc& SurfacePalette(SURFOBJ* pso);

struct ClipImpl {
  CLIPOBJ co{};
  Region rgn;             // the region (DC_RECT and DC_COMPLEX)
  std::vector<RECTL> order;
  size_t pos = 0;
  bool started = false;
  ClipImpl();
  ~ClipImpl();
  ClipImpl(const ClipImpl&) = delete;
  ClipImpl& operator=(const ClipImpl&) = delete;
};
ClipImpl* ClipOf(CLIPOBJ* pco);
// Gives a clip object the part of `rgn` that matters for drawing into
// `opBounds`: DC_TRIVIAL when the operation lies wholly inside one
// rectangle of it, DC_RECT for one rectangle, DC_COMPLEX otherwise.
void SetClipRegion(ClipImpl* c, const Region& rgn, const RECTL& opBounds);
// The same for a region of one rectangle `r` (empty: no pixel).
void SetClipRect(ClipImpl* c, const RECTL& r, const RECTL& opBounds);
// The pixels a clip object lets through within `area` (NULL: `area` alone).
Region ClipRegion(CLIPOBJ* pco, const RECTL& area);

struct PathImpl {
  PATHOBJ po{};
  PathImpl();
  ~PathImpl();
  PathImpl(const PathImpl&) = delete;
  PathImpl& operator=(const PathImpl&) = delete;
  PathGeometry g;
  // enumeration
  size_t fig = 0, pt = 0;
  std::vector<POINTFIX> chunk;
  // clip lines
  struct ClipLineState {
    bool active = false;
    std::vector<std::pair<POINTFIX, POINTFIX>> lines;
    size_t line = 0;
    size_t run = 0;
    std::vector<RUN> runs;  // of the current line
    bool runsReady = false;
    Region clip;
    LONG style = 0;
  } cl;
  void Update();  // fl and cCurves from the geometry
  // Made as a fresh one for the geometry it holds: enumeration and clip
  // lines from the start, fl and cCurves from the geometry.
  void Restart();
};
PathImpl* PathOf(PATHOBJ* ppo);
std::unique_ptr<PathImpl> MakePath(PathGeometry g);

struct XformImpl {
  XFORMOBJ xo{};
  XformImpl();
  ~XformImpl();
  XformImpl(const XformImpl&) = delete;
  XformImpl& operator=(const XformImpl&) = delete;
  XFORML m{1, 0, 0, 1, 0, 0};
};
XformImpl* XformOf(XFORMOBJ* pxo);

struct XlateImpl {
  XLATEOBJ xo{};
  XlateImpl();
  ~XlateImpl();
  XlateImpl(const XlateImpl&) = delete;
  XlateImpl& operator=(const XlateImpl&) = delete;
  PaletteDesc src, dst;
  std::vector<ULONG> table;
};
XlateImpl* XlateOf(XLATEOBJ* pxlo);
// Translation from `src` colours into `dst` colour indices: a table for
// indexed sources, trivial when both are the same.
std::unique_ptr<XlateImpl> MakeXlate(const PaletteDesc& src, const PaletteDesc& dst);
// Source pixel values of one blit as engine colours, through pxlo (into
// the destination's palette) or the source's own colours. The translation
// is looked up once and the last value's colour is kept.
class SourceColors {
 public:
  SourceColors(XLATEOBJ* pxlo, const PaletteDesc& srcPal, const PaletteDesc& dstPal);
  uint32_t operator()(ULONG value) {
    if (!kept_ || value != value_) {
      value_ = value;
      color_ = Look(value);
      kept_ = true;
    }
    return color_;
  }

 private:
  uint32_t Look(ULONG value) const;
  XLATEOBJ* pxlo_;
  XlateImpl* xlate_;
  const PaletteDesc& src_;
  const PaletteDesc& dst_;
  bool kept_ = false;
  ULONG value_ = 0;
  uint32_t color_ = 0;
};

// What a brush paints, as the engine draws it.
struct BrushPaint {
  enum Kind { kNone, kSolid, kPattern } kind = kNone;
  uint32_t color = 0;                 // engine colour (solid)
  int pw = 0, ph = 0;                 // pattern size
  std::vector<uint32_t> pixels;       // engine colours, pw * ph
  std::vector<uint8_t> transparent;   // 1 where the pattern leaves the page as it is
  bool At(LONG x, LONG y, POINTL org, uint32_t* out) const;
};

struct BrushImpl {
  BRUSHOBJ bo{};
  BrushImpl();
  ~BrushImpl();
  BrushImpl(const BrushImpl&) = delete;
  BrushImpl& operator=(const BrushImpl&) = delete;
  BrushPaint paint;
  ULONG appColor = 0xFFFFFFFF;   // BRUSHOBJ_ulGetBrushColor
  // realisation by the driver
  std::vector<uint8_t> rbrush;
  SURFOBJ* target = nullptr;      // the surface being drawn on
  SURFOBJ* pattern = nullptr;     // the pattern as a surface, for DrvRealizeBrush
  SURFOBJ* mask = nullptr;
  XLATEOBJ* patternXlate = nullptr;
  ULONG hatch = 0xFFFFFFFF;
  bool realizeTried = false;
  // what the record owns: the pattern and mask surfaces (locked as
  // `pattern` and `mask`) and the pattern's colour translation
  HSURF patternHandle = nullptr, maskHandle = nullptr;
  std::unique_ptr<XlateImpl> xlateOwn;
};
BrushImpl* BrushOf(BRUSHOBJ* pbo);
// The paint of a brush object; a brush the engine did not make paints its
// solid colour (or nothing for a pattern).
BrushPaint PaintOf(BRUSHOBJ* pbo, const PaletteDesc& dst);

// ------------------------------------------------------------ devices
// What the engine knows of a driver's device (registered by the render core).
struct EngineDevice {
  DHPDEV dhpdev = nullptr;
  PaletteDesc palette;  // the device's colours (DEVINFO.hpalDefault)
  FLONG hooks = 0;      // drawing the driver does on its device surface
  PFN_DrvRealizeBrush realizeBrush = nullptr;
  PFN_DrvBitBlt bitBlt = nullptr;
  std::function<bool()> aborted;
  int punting = 0;      // nesting of engine drawing handed back to the driver
  void* owner = nullptr;
};
HDEV RegisterDevice(const EngineDevice& dev);
void UnregisterDevice(HDEV hdev);
// The live record of a device; NULL when unknown. Valid until unregistered.
EngineDevice* DeviceOf(HDEV hdev);

// ------------------------------------------------------------ pixels
// Pixels of a surface (or of a bitmap standing in for part of a device
// surface), addressed in device coordinates.
// The pixels a drawing wrote, kept as the bits of a 1-bit mask (rows of
// `stride` bytes, the first pixel of a byte in its high bit; (originX,
// originY) is the pixel of the first bit): a written pixel's bit is
// cleared, the others stay set.
struct TouchMask {
  uint8_t* bits = nullptr;
  ptrdiff_t stride = 0;
  LONG originX = 0, originY = 0;
  bool any = false;  // some pixel was written
  void Mark(LONG x, LONG y) {
    const LONG i = x - originX;
    bits[(ptrdiff_t)(y - originY) * stride + (i >> 3)] &= (uint8_t) ~(0x80u >> (i & 7));
    any = true;
  }
  // Pixels x0 .. x1 - 1 of row y.
  void MarkRun(LONG y, LONG x0, LONG x1);
};

struct PixelTarget {
  uint8_t* scan0 = nullptr;  // row of y = originY
  LONG delta = 0;
  gfx::PixelFormat format;   // how the pixel values read
  PaletteDesc pal;           // the same colours, as the engine translates them
  LONG originX = 0, originY = 0;
  LONG width = 0, height = 0;
  TouchMask* touched = nullptr;  // marked on every write
  RECTL Bounds() const { return {originX, originY, originX + width, originY + height}; }
  int Bpp() const { return format.bpp; }
  ULONG GetIndex(LONG x, LONG y) const {
    return gfx::ReadPixelValue(scan0 + (ptrdiff_t)(y - originY) * delta, x - originX, format.bpp);
  }
  void PutIndex(LONG x, LONG y, ULONG v) {
    gfx::WritePixelValue(scan0 + (ptrdiff_t)(y - originY) * delta, x - originX, format.bpp, v);
    if (touched) touched->Mark(x, y);
  }
  // Pixels x0 .. x1 - 1 of row y set to the value v, as PutIndex on each.
  void FillIndex(LONG y, LONG x0, LONG x1, ULONG v);
  uint32_t Get(LONG x, LONG y) const { return SwapRB(format.ToRgb(GetIndex(x, y))); }
  void Put(LONG x, LONG y, uint32_t color) {
    // neighbouring pixels mostly take the same colour: its value is kept
    if (!putKept || color != putColor) {
      putColor = color;
      putValue = format.FromRgb(SwapRB(color));
      putKept = true;
    }
    PutIndex(x, y, putValue);
  }

 private:
  bool putKept = false;
  uint32_t putColor = 0;
  ULONG putValue = 0;
};
// The pixel format of `bpp` bits per pixel whose values read as `pal`'s.
gfx::PixelFormat FormatOf(int bpp, const PaletteDesc& pal);
bool TargetOf(SURFOBJ* pso, PixelTarget* t);
ULONG ReadPixel(SURFOBJ* pso, LONG x, LONG y);  // raw value

// A mix (two binary raster operations) as a ROP4.
ROP4 MixToRop4(MIX mix);

// ------------------------------------------------------------ rasterising
// Coverage of a path within `area` (fill mode FP_ALTERNATEMODE or FP_WINDINGMODE).
Mask FillCoverage(const PathGeometry& g, FLONG mode, const RECTL& area);
Mask StrokeCoverage(const PathGeometry& g, const StrokeSpec& s, const RECTL& area);
StrokeSpec StrokeOf(LINEATTRS* pla, XFORMOBJ* pxo);

// Row buffers PaintSpan reuses from span to span, and the pattern of the
// brush it last painted with in the form it works in (valid while that
// brush lives and does not change: one drawing call).
struct SpanScratch {
  std::vector<uint32_t> dst, pat;
  std::vector<uint8_t> holes;
  const BrushPaint* patternOf = nullptr;
  bool patternBytewise = false;
  std::vector<uint32_t> pattern;
};
// Pixels x0 .. x1 - 1 of row y painted with `paint` (its pattern laid from
// `org`) through `rop`, a ROP3 without a source: one raster-operation call
// for the run. Where the brush has no pixel (a transparent pattern pixel,
// no brush) the page stays as it is, for every operation with
// `holesAlways`, else for those that read the pattern.
void PaintSpan(PixelTarget& t, LONG y, LONG x0, LONG x1, BYTE rop, const BrushPaint& paint, POINTL org,
               bool holesAlways, SpanScratch& scratch);
// Lays `paint` through the covered pixels of `m` (all pixels of `m`'s box
// for a whole mask) that `clip` lets through, with the low byte of a ROP4;
// transparent pattern pixels leave the destination.
void PaintCoverage(PixelTarget& t, const Region& clip, const Mask& m, const BrushPaint& paint, POINTL org,
                   ROP4 rop4);
void PaintRegion(PixelTarget& t, const Region& rgn, const BrushPaint& paint, POINTL org, ROP4 rop4);

// Engine drawing handed to a device-managed surface: draws with `draw` into
// a bitmap of the device's format covering `bounds`, then gives the driver
// the touched pixels through its DrvBitBlt (source with a mask). FALSE when
// the device has no DrvBitBlt, when this is already a hand-over, or when
// nothing could be drawn. `rowsApart`: every pixel `draw` writes depends
// only on its own place, so that a band of rows drawn alone comes out as in
// the whole; a large bitmap of such a drawing is not kept whole but drawn
// again, strip by strip, as the driver reads it (MakeDrawnSurface).
bool PuntToDevice(SURFOBJ* pso, CLIPOBJ* pco, RECTL bounds, const std::function<bool(PixelTarget&, const Region&)>& draw,
                  bool rowsApart = false);

// ------------------------------------------------------------ blits
// One axis of a stretch, worked out once per blit: for each destination
// column (row) from `first` on, the source pixel under its centre (which may
// lie outside the source) and the source pixels [lo, hi) it takes
// (gfx::StretchSpan; lo == hi: none).
struct StretchAxis {
  LONG first = 0;
  std::vector<LONG> pick, lo, hi;
  bool single = true;  // none takes more than one pixel
  template <class Centre>
  void Build(LONG from, LONG to, Centre&& centre, double size, gfx::StretchCombine how, LONG limit) {
    first = from;
    const size_t n = (size_t)std::max<LONG>(0, to - from);
    pick.resize(n), lo.resize(n), hi.resize(n);
    single = true;
    for (size_t i = 0; i < n; ++i) {
      const double c = centre(from + (LONG)i);
      pick[i] = gfx::FloorLong(c);
      gfx::StretchSpan(c, size, how, limit, &lo[i], &hi[i]);
      single = single && hi[i] - lo[i] <= 1;
    }
  }
};

// A stretched blit with a ROP4 as the engine draws it: source pixels
// translated through `colors`, the mask pixel of source pixel (sx, sy) at
// (sx + maskDx, sy + maskDy) choosing the low byte of the ROP4 where it is
// set (and outside the mask), the high byte where it is clear.
struct StretchJob {
  const PixelTarget* src = nullptr;
  SourceColors* colors = nullptr;
  const PixelTarget* mask = nullptr;
  int64_t maskDx = 0, maskDy = 0;  // the offsets of boxes that may reach the LONG range's ends
  ROP4 rop4 = 0xCCCC;
  const BrushPaint* paint = nullptr;
  POINTL org{0, 0};
  gfx::StretchCombine how = gfx::StretchCombine::Pick;
  const StretchAxis* xs = nullptr;  // over the destination columns drawn
  const StretchAxis* ys = nullptr;  // over the destination rows drawn
};
// Draws the blit into `d` within `clip` with row loops chosen once for the
// blit (a copy, masked or not, of whole rows; other raster operations with a
// solid or no brush pixel by pixel over the source row). False, nothing
// drawn, for a blit they do not take (a patterned brush), which the caller
// draws pixel by pixel (as every blit while gfx::GeneralBlitsOnly()).
bool StretchRows(PixelTarget& t, const Region& clip, const RECTL& d, const StretchJob& job);
// A blit without a source into `d` within `clip`, by runs of a row that
// take the same raster operation (PaintSpan): `mask` (or none) chooses the
// byte of the ROP4 for pixel (x, y) at (x + maskDx, y + maskDy), a pattern
// is laid from `org`. False, nothing drawn, while gfx::GeneralBlitsOnly().
bool PatternRows(PixelTarget& t, const Region& clip, const RECTL& d, const PixelTarget* mask, int64_t maskDx, int64_t maskDy,
                 ROP4 rop4, const BrushPaint& paint, POINTL org);

// ------------------------------------------------------------ fonts
struct FaceFile;
struct GlyphEntry;
struct GlyphBitsStore;  // glyph bitmaps of one realisation, shared by the fonts realised alike
struct FontImpl {
  FONTOBJ fo{};
  FontImpl();
  ~FontImpl();
  FontImpl(const FontImpl&) = delete;
  FontImpl& operator=(const FontImpl&) = delete;
  FaceFile* face = nullptr;
  double emPx = 16;            // em height in device pixels
  double xScale = 1;           // horizontal stretch
  double angle = 0;            // baseline angle in radians (counter-clockwise)
  bool italic = false;
  bool simBold = false;        // bold asked of a face without its own bold
  std::vector<uint8_t> ifi;    // IFIMETRICS and its names
  XformImpl xform;
  std::map<HGLYPH, std::unique_ptr<GlyphEntry>> glyphs;  // outlines (their paths keep a cursor)
  std::mutex mu;
  std::shared_ptr<GlyphBitsStore> bits;  // bitmaps, read only once made
};
FontImpl* FontOf(FONTOBJ* pfo);
// The face a LOGFONT selects (DejaVu Sans, Serif or Sans Mono, bold from
// weight 600) and its metrics in font units.
using FaceMetrics = gfx::FaceMetrics;
bool FaceMetricsOf(const LOGFONTW& lf, FaceMetrics* out);
// A realised font for a LOGFONT: em height in device pixels, horizontal
// stretch, base line angle (radians, counter-clockwise) and device
// resolution; `uniq` identifies the realisation (FONTOBJ iUniq).
std::unique_ptr<FontImpl> RealizeFont(const LOGFONTW& lf, double emPx, double xScale, double angleRad, SIZE dpi,
                                      ULONG uniq);
// Glyph index of a character; 0 when the font has none.
HGLYPH GlyphIndex(FontImpl* f, char32_t ch);
// Advance of a glyph in font units (unhinted).
int GlyphAdvanceUnits(FontImpl* f, HGLYPH hg);
GLYPHDATA* GlyphData(FontImpl* f, HGLYPH hg, ULONG mode);

struct StrImpl {
  STROBJ so{};
  StrImpl();
  ~StrImpl();
  StrImpl(const StrImpl&) = delete;
  StrImpl& operator=(const StrImpl&) = delete;
  FontImpl* font = nullptr;
  ULONG mode = FO_GLYPHBITS;       // what pgdf points at
  std::vector<GLYPHPOS> gp;
  std::vector<GLYPHDEF> defs;
  std::u16string text;
  size_t pos = 0;
  bool FillDefs();  // pgdf of every glyph in `mode`
};
StrImpl* StrOf(STROBJ* pstro);

// Draws a string's glyphs (their bitmaps) with `fore` through `clip`.
void DrawGlyphs(PixelTarget& t, const Region& clip, STROBJ* pstro, FONTOBJ* pfo, const BrushPaint& fore,
                POINTL org, ROP4 rop4);

// ------------------------------------------------------------ errors
void SetError(DWORD code);

}  // namespace cvx::ddi
