// The page player of the render core: reads a page (an enhanced metafile in
// device pixels), keeps the drawing state the records build up (transforms,
// objects, clipping, paths, text settings) and turns every drawing record
// into a call of the driver's DDI function on the target surface, with the
// engine's objects: a filled rectangle becomes DrvBitBlt with the brush, an
// area DrvFillPath, a line DrvStrokePath (or DrvLineTo), text DrvTextOut with
// one GLYPHPOS per character, a bitmap DrvBitBlt or DrvStretchBlt. Functions
// the driver does not hook, or that it refuses, are drawn by the engine.
#include <uemf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <variant>

#include "platform/base/bytes.h"
#include "platform/ddi/pageplayer.h"
#include "platform/gfx/metafile.h"

namespace cvx::ddi {

DdiFunctions DdiFunctions::FromTable(const DRVFN* fn, ULONG count) {
  DdiFunctions d;
  for (ULONG i = 0; fn && i < count; ++i) {
    PFN p = fn[i].pfn;
    switch (fn[i].iFunc) {
      case INDEX_DrvRealizeBrush: d.realizeBrush = (PFN_DrvRealizeBrush)p; break;
      case INDEX_DrvCopyBits: d.copyBits = (PFN_DrvCopyBits)p; break;
      case INDEX_DrvBitBlt: d.bitBlt = (PFN_DrvBitBlt)p; break;
      case INDEX_DrvStretchBlt: d.stretchBlt = (PFN_DrvStretchBlt)p; break;
      case INDEX_DrvPlgBlt: d.plgBlt = (PFN_DrvPlgBlt)p; break;
      case INDEX_DrvStretchBltROP: d.stretchBltROP = (PFN_DrvStretchBltROP)p; break;
      case INDEX_DrvTransparentBlt: d.transparentBlt = (PFN_DrvTransparentBlt)p; break;
      case INDEX_DrvAlphaBlend: d.alphaBlend = (PFN_DrvAlphaBlend)p; break;
      case INDEX_DrvGradientFill: d.gradientFill = (PFN_DrvGradientFill)p; break;
      case INDEX_DrvTextOut: d.textOut = (PFN_DrvTextOut)p; break;
      case INDEX_DrvStrokePath: d.strokePath = (PFN_DrvStrokePath)p; break;
      case INDEX_DrvFillPath: d.fillPath = (PFN_DrvFillPath)p; break;
      case INDEX_DrvStrokeAndFillPath: d.strokeAndFillPath = (PFN_DrvStrokeAndFillPath)p; break;
      case INDEX_DrvPaint: d.paint = (PFN_DrvPaint)p; break;
      case INDEX_DrvLineTo: d.lineTo = (PFN_DrvLineTo)p; break;
      case INDEX_DrvStartPage: d.startPage = (PFN_DrvStartPage)p; break;
      case INDEX_DrvSendPage: d.sendPage = (PFN_DrvSendPage)p; break;
      case INDEX_DrvEscape: d.escape = (PFN_DrvEscape)p; break;
      case INDEX_DrvStartDoc: d.startDoc = (PFN_DrvStartDoc)p; break;
      case INDEX_DrvEndDoc: d.endDoc = (PFN_DrvEndDoc)p; break;
      case INDEX_DrvNextBand: d.nextBand = (PFN_DrvNextBand)p; break;
      case INDEX_DrvStartBanding: d.startBanding = (PFN_DrvStartBanding)p; break;
      case INDEX_DrvGetGlyphMode: d.getGlyphMode = (PFN_DrvGetGlyphMode)p; break;
    }
  }
  return d;
}

std::vector<DRVFN> DdiFunctions::Table() const {
  std::vector<DRVFN> t;
  auto add = [&](ULONG i, auto f) {
    if (f) t.push_back({i, (PFN)f});
  };
  add(INDEX_DrvRealizeBrush, realizeBrush);
  add(INDEX_DrvCopyBits, copyBits);
  add(INDEX_DrvBitBlt, bitBlt);
  add(INDEX_DrvStretchBlt, stretchBlt);
  add(INDEX_DrvPlgBlt, plgBlt);
  add(INDEX_DrvStretchBltROP, stretchBltROP);
  add(INDEX_DrvTransparentBlt, transparentBlt);
  add(INDEX_DrvAlphaBlend, alphaBlend);
  add(INDEX_DrvGradientFill, gradientFill);
  add(INDEX_DrvTextOut, textOut);
  add(INDEX_DrvStrokePath, strokePath);
  add(INDEX_DrvFillPath, fillPath);
  add(INDEX_DrvStrokeAndFillPath, strokeAndFillPath);
  add(INDEX_DrvPaint, paint);
  add(INDEX_DrvLineTo, lineTo);
  add(INDEX_DrvStartPage, startPage);
  add(INDEX_DrvSendPage, sendPage);
  add(INDEX_DrvEscape, escape);
  add(INDEX_DrvStartDoc, startDoc);
  add(INDEX_DrvEndDoc, endDoc);
  add(INDEX_DrvNextBand, nextBand);
  add(INDEX_DrvStartBanding, startBanding);
  add(INDEX_DrvGetGlyphMode, getGlyphMode);
  return t;
}

namespace {

constexpr int kMwtSet = 4;
constexpr ULONG kStockWhiteBrush = 0, kStockLtGrayBrush = 1, kStockGrayBrush = 2, kStockDkGrayBrush = 3,
                kStockBlackBrush = 4, kStockNullBrush = 5, kStockWhitePen = 6, kStockBlackPen = 7, kStockNullPen = 8,
                kStockDcBrush = 18, kStockDcPen = 19;


// Device coordinates from doubles, kept to a range where every later sum fits.
LONG Px(double v) {
  if (!std::isfinite(v)) return 0;
  return (LONG)std::lround(std::clamp(v, -1e8, 1e8));
}
LONG PxFloor(double v) { return std::isfinite(v) ? (LONG)std::floor(std::clamp(v, -1e8, 1e8)) : 0; }
LONG PxCeil(double v) { return std::isfinite(v) ? (LONG)std::ceil(std::clamp(v, -1e8, 1e8)) : 0; }
FIX Fx(double v) { return (FIX)Px(v * 16); }

using gfx::Mat;
using Pt = gfx::PtD;
using DPath = gfx::Path;
using gfx::BoxMap;

struct PenSpec {
  DWORD style = PS_SOLID;
  double width = 0;  // logical units; 0 = one pixel
  COLORREF color = 0;
  bool ext = false;
  UINT brushStyle = BS_SOLID;
  ULONG hatch = 0;
  std::vector<DWORD> user;
  int Style() const { return (int)(style & PS_STYLE_MASK); }
  bool Null() const { return Style() == PS_NULL; }
  bool Geometric() const { return (style & PS_TYPE_MASK) == PS_GEOMETRIC || (!ext && width > 1); }
};

struct BrushSpec {
  UINT style = BS_SOLID;
  COLORREF color = 0xFFFFFF;
  ULONG hatch = 0;
  std::vector<uint8_t> dib;  // packed: BITMAPINFO then bits
  UINT usage = DIB_RGB_COLORS;
  bool mono = false;         // a monochrome pattern drawn in the text and background colours
  bool Null() const { return style == BS_NULL; }
};

struct State {
  PenSpec pen;
  BrushSpec brush;
  LOGFONTW font{};
  COLORREF text = 0, bk = 0xFFFFFF;
  int bkMode = OPAQUE, rop2 = R2_COPYPEN, polyFill = ALTERNATE, stretch = BLACKONWHITE;
  UINT align = 0;
  int arcDir = AD_COUNTERCLOCKWISE;
  POINT brushOrg{0, 0};
  double miter = 10;
  Mat world;
  int mapMode = MM_TEXT;
  POINT winOrg{0, 0}, vpOrg{0, 0};
  SIZE winExt{1, 1}, vpExt{1, 1};
  Pt cur{0, 0};  // logical
  std::optional<Region> clip;
};

using Object = std::variant<std::monostate, PenSpec, BrushSpec, LOGFONTW>;

// A drawing call's objects, kept alive for the call.
struct Call {
  ClipImpl clip;
  std::unique_ptr<PathImpl> path;
  std::unique_ptr<BrushImpl> brush, brush2;
  XformImpl xform;
  LINEATTRS la{};
  std::vector<FLOAT_LONG> style;
};

class Player {
 public:
  Player(PageTarget& t, PageStats* s) : t_(t), st_(s) {
    area_ = {0, 0, t.pso->sizlBitmap.cx, t.pso->sizlBitmap.cy};
    if (!RectEmpty(t.area)) area_ = IntersectRects(area_, t.area);
    state_.font.lfHeight = -16;
    state_.font.lfWeight = FW_NORMAL;
    const char16_t* face = u"DejaVu Sans";
    for (int i = 0; face[i]; ++i) state_.font.lfFaceName[i] = face[i];
  }
  bool Run(const uint8_t* data, size_t size);

 private:
  PageTarget& t_;
  PageStats* st_;
  RECTL area_;
  State state_;
  std::vector<State> saved_;
  std::optional<Region> meta_;
  std::vector<Object> objects_;
  bool pathOpen_ = false;
  DPath path_;

  bool Fail(const std::string& m) {
    st_->error = m;
    return false;
  }
  bool Record(const gfx::MetaRecord& rec);

  // ---- coordinates
  Mat PageMat() const;
  Mat LogToDev() const {
    Mat m = state_.world.Then(PageMat());
    m.e -= t_.origin.x;
    m.f -= t_.origin.y;
    return m;
  }
  Pt Dev(double x, double y) const {
    Pt p;
    LogToDev().Apply(x, y, &p.x, &p.y);
    return p;
  }
  double DevScale() const {
    Mat m = LogToDev();
    return std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
  }
  RECTL DevRect(LONG l, LONG t, LONG r, LONG b) const {
    Pt p = Dev(l, t), q = Dev(r, b);
    return NormalizeRect({Px(p.x), Px(p.y), Px(q.x), Px(q.y)});
  }
  void ShapeBox(LONG l, LONG t, LONG r, LONG b, Pt* c, bool* axis) const;
  double InsideFrameInset() const;

  // ---- clipping
  Region Visible() const {
    Region v = Region::FromRect(area_);
    if (meta_) v = v.Intersect(*meta_);
    if (state_.clip) v = v.Intersect(*state_.clip);
    return v;
  }
  // Sets the call's clip object for an operation over `bounds`; FALSE when
  // nothing of it is visible.
  bool Clip(Call& c, const RECTL& bounds) {
    Region v = Visible();
    RECTL b = IntersectRects(NormalizeRect(bounds), area_);
    if (RectEmpty(b)) return false;
    SetClipRegion(&c.clip, v, b);
    return !c.clip.rgn.Empty();
  }
  void CombineClip(const Region& r, int mode);

  // ---- objects
  std::unique_ptr<BrushImpl> MakeBrush(const BrushSpec& b);
  std::unique_ptr<BrushImpl> SolidBrush(COLORREF c);
  std::unique_ptr<BrushImpl> PenBrush(const PenSpec& p);
  void PenAttributes(Call& c, const PenSpec& p);
  const Object* Obj(uint32_t ih, Object* stock) const;
  POINTL BrushOrg() const { return {state_.brushOrg.x - t_.origin.x, state_.brushOrg.y - t_.origin.y}; }
  MIX Mix() const { return (MIX)(state_.rop2 | state_.rop2 << 8); }
  FLONG FillMode() const { return state_.polyFill == WINDING ? FP_WINDINGMODE : FP_ALTERNATEMODE; }
  bool Hooked(FLONG h) const { return (t_.hooks & h) != 0; }

  // ---- drawing
  std::unique_ptr<PathImpl> ToPathObj(const DPath& p, bool forDriver) const;
  void Draw(DPath& p, bool fill, bool stroke);
  void FillPathCall(const DPath& p);
  void StrokePathCall(const DPath& p);
  bool FillRegionWithBrush(const Region& rgn, BrushImpl* b, POINTL org, ROP4 rop4);
  void RectangleCall(LONG l, LONG t, LONG r, LONG b);
  void LineCall(Pt a, Pt b);
  void Arc(const uint8_t* v, int kind);
  void Poly(const std::vector<POINT>& pts, uint32_t type);
  void PolyPoly(const std::vector<POINT>& pts, const std::vector<uint32_t>& counts, bool polygon);
  bool Text(const uint8_t* r, uint32_t n, bool wide);
  bool Bitmap(const uint8_t* rec, uint32_t recSize, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits,
              uint32_t cbBits, uint32_t usage, HSURF* hs, SURFOBJ** pso, std::unique_ptr<XlateImpl>* xlate);
  void Blit(const uint8_t* r, uint32_t n, uint32_t type);
  void StretchDib(const uint8_t* r, uint32_t n, bool setDibits);
  void PatBlt(RECTL dst, DWORD rop);
  void Gradient(const uint8_t* b, uint32_t bn);
  void FillRgn(const Region& rgn, const BrushSpec& desc);
  void Count(bool ok) {
    ++st_->calls;
    if (!ok) ++st_->failed;
  }
};

// ------------------------------------------------------------ coordinates
Mat Player::PageMat() const {
  const State& s = state_;
  double sx = 1, sy = 1;
  double dx = t_.dpi.cx, dy = t_.dpi.cy;
  switch (s.mapMode) {
    case MM_LOMETRIC: sx = dx / 254.0, sy = -dy / 254.0; break;
    case MM_HIMETRIC: sx = dx / 2540.0, sy = -dy / 2540.0; break;
    case MM_LOENGLISH: sx = dx / 100.0, sy = -dy / 100.0; break;
    case MM_HIENGLISH: sx = dx / 1000.0, sy = -dy / 1000.0; break;
    case MM_TWIPS: sx = dx / 1440.0, sy = -dy / 1440.0; break;
    case MM_ISOTROPIC:
    case MM_ANISOTROPIC:
      sx = s.winExt.cx ? (double)s.vpExt.cx / s.winExt.cx : 1;
      sy = s.winExt.cy ? (double)s.vpExt.cy / s.winExt.cy : 1;
      if (s.mapMode == MM_ISOTROPIC) {
        double m = std::min(std::fabs(sx), std::fabs(sy));
        sx = sx < 0 ? -m : m;
        sy = sy < 0 ? -m : m;
      }
      break;
    default: break;
  }
  return {sx, 0, 0, sy, s.vpOrg.x - s.winOrg.x * sx, s.vpOrg.y - s.winOrg.y * sy};
}

void Player::ShapeBox(LONG l, LONG t, LONG r, LONG b, Pt* c, bool* axis) const {
  // the compatible mode's edges: right and bottom are not part of the shape
  gfx::BoxCorners(LogToDev(), l, t, r, b, true, c, axis);
}

double Player::InsideFrameInset() const {
  const PenSpec& p = state_.pen;
  if (p.Style() != PS_INSIDEFRAME || !p.Geometric()) return 0;
  double w = std::max(1.0, p.width * DevScale());
  return (w - 1) / 2.0;
}



// ------------------------------------------------------------ clipping
void Player::CombineClip(const Region& r, int mode) {
  Region cur = state_.clip ? *state_.clip : Region::FromRect(area_);
  switch (mode) {
    case RGN_AND: state_.clip = cur.Intersect(r); break;
    case RGN_OR: state_.clip = cur.Union(r); break;
    case RGN_XOR: state_.clip = cur.Xor(r); break;
    case RGN_DIFF: state_.clip = cur.Subtract(r); break;
    case RGN_COPY: state_.clip = r; break;
  }
}

// RGNDATA (device units) as a region on the surface.
bool RegionData(const uint8_t* p, uint32_t cb, POINTL origin, Region* out) {
  if (cb < 32) return false;
  uint32_t size = base::LoadLe32(p), count = base::LoadLe32(p + 8);
  if (size < 32 || size > cb || (uint64_t)count * 16 > cb - size) return false;
  std::vector<RECTL> rects(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* q = p + size + 16 * i;
    rects[i] = {base::LoadLeI32(q) - origin.x, base::LoadLeI32(q + 4) - origin.y, base::LoadLeI32(q + 8) - origin.x, base::LoadLeI32(q + 12) - origin.y};
  }
  *out = Region::FromRects(rects.data(), rects.size());
  return true;
}

// ------------------------------------------------------------ objects
const Object* Player::Obj(uint32_t ih, Object* stock) const {
  if (ih & ENHMETA_STOCK_OBJECT) {
    ULONG i = ih & 0x7FFFFFFF;
    BrushSpec b;
    PenSpec p;
    switch (i) {
      case kStockWhiteBrush: b.color = 0xFFFFFF; *stock = b; return stock;
      case kStockLtGrayBrush: b.color = 0xC0C0C0; *stock = b; return stock;
      case kStockGrayBrush: b.color = 0x808080; *stock = b; return stock;
      case kStockDkGrayBrush: b.color = 0x404040; *stock = b; return stock;
      case kStockBlackBrush: b.color = 0; *stock = b; return stock;
      case kStockNullBrush: b.style = BS_NULL; *stock = b; return stock;
      case kStockDcBrush: b.color = 0xFFFFFF; *stock = b; return stock;
      case kStockWhitePen: p.color = 0xFFFFFF; *stock = p; return stock;
      case kStockBlackPen:
      case kStockDcPen: p.color = 0; *stock = p; return stock;
      case kStockNullPen: p.style = PS_NULL; *stock = p; return stock;
      default:
        if (i >= 10 && i <= 17) {
          LOGFONTW lf{};
          lf.lfHeight = -16;
          lf.lfWeight = FW_NORMAL;
          if (i == 10 || i == 11 || i == 16) lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
          *stock = lf;
          return stock;
        }
        return nullptr;
    }
  }
  if (ih >= objects_.size() || std::holds_alternative<std::monostate>(objects_[ih])) return nullptr;
  return &objects_[ih];
}

std::unique_ptr<BrushImpl> Player::SolidBrush(COLORREF c) {
  auto b = std::make_unique<BrushImpl>();
  c &= 0xFFFFFF;
  b->paint.kind = BrushPaint::kSolid;
  b->paint.color = c;
  b->bo.iSolidColor = t_.palette.FromColor(c);
  b->appColor = c;
  b->target = t_.pso;
  return b;
}

namespace {


// Colour table of a DIB as engine colours; false when it is damaged.
bool DibColors(const BITMAPINFOHEADER& h, const uint8_t* table, size_t tableBytes, UINT usage,
               std::vector<uint32_t>* out) {
  int bpp = h.biBitCount;
  if (bpp > 8) return true;
  size_t n = h.biClrUsed ? h.biClrUsed : (size_t)1 << bpp;
  n = std::min<size_t>(n, (size_t)1 << bpp);
  size_t entry = usage == DIB_PAL_COLORS ? 2 : 4;
  if (n * entry > tableBytes) return false;
  for (size_t i = 0; i < n; ++i) {
    if (usage == DIB_PAL_COLORS) {
      // indices into a logical palette the page does not carry: a grey ramp
      uint32_t v = (uint32_t)(i * 255 / std::max<size_t>(1, ((size_t)1 << bpp) - 1));
      out->push_back(v | v << 8 | v << 16);
    } else {
      const uint8_t* q = table + 4 * i;
      out->push_back((uint32_t)q[2] | (uint32_t)q[1] << 8 | (uint32_t)q[0] << 16);
    }
  }
  while (out->size() < ((size_t)1 << bpp)) out->push_back(0);
  return true;
}

struct DibInfo {
  BITMAPINFOHEADER h{};
  LONG width = 0, height = 0;
  bool topDown = false;
  ULONG format = 0;
  size_t stride = 0;
  PaletteDesc pal;
};

// Reads a BITMAPINFO (header, masks, colour table) of `cb` bytes.
bool ParseDib(const uint8_t* bmi, size_t cb, UINT usage, DibInfo* d) {
  if (cb < 40) return false;
  memcpy(&d->h, bmi, sizeof(BITMAPINFOHEADER));
  const BITMAPINFOHEADER& h = d->h;
  if (h.biSize < 40 || h.biSize > cb || h.biPlanes != 1 || h.biWidth <= 0 || h.biHeight == 0 ||
      h.biWidth > 65536 || std::abs((long)h.biHeight) > 65536)
    return false;
  d->width = h.biWidth;
  d->height = std::abs((long)h.biHeight);
  d->topDown = h.biHeight < 0;
  switch (h.biBitCount) {
    case 1: d->format = BMF_1BPP; break;
    case 4: d->format = BMF_4BPP; break;
    case 8: d->format = BMF_8BPP; break;
    case 16: d->format = BMF_16BPP; break;
    case 24: d->format = BMF_24BPP; break;
    case 32: d->format = BMF_32BPP; break;
    default: return false;
  }
  if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && (h.biBitCount == 16 || h.biBitCount == 32)))
    return false;
  d->stride = ((size_t)d->width * h.biBitCount + 31) / 32 * 4;
  size_t after = h.biSize;
  if (h.biCompression == BI_BITFIELDS) {
    uint32_t masks[3];
    if (h.biSize >= 52) {
      memcpy(masks, bmi + 40, 12);
    } else {
      if (cb < after + 12) return false;
      memcpy(masks, bmi + after, 12);
      after += 12;
    }
    if (!masks[0] || !masks[1] || !masks[2]) return false;
    d->pal.mode = PAL_BITFIELDS;
    // masks are red, green, blue
    memcpy(d->pal.masks, masks, 12);
  } else if (h.biBitCount == 16) {
    d->pal.mode = PAL_BITFIELDS;
    d->pal.masks[0] = 0x7C00;
    d->pal.masks[1] = 0x03E0;
    d->pal.masks[2] = 0x001F;
  } else if (h.biBitCount >= 24) {
    d->pal.mode = PAL_BGR;
  } else {
    d->pal.mode = PAL_INDEXED;
    if (!DibColors(h, bmi + after, cb - after, usage, &d->pal.colors)) return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<BrushImpl> Player::MakeBrush(const BrushSpec& desc) {
  if (desc.Null()) return nullptr;
  if (desc.style == BS_SOLID) return SolidBrush(desc.color);
  auto b = std::make_unique<BrushImpl>();
  b->target = t_.pso;
  b->bo.iSolidColor = BRUSH_NOT_SOLID;
  b->appColor = BRUSH_NOT_SOLID;
  BrushPaint& p = b->paint;
  p.kind = BrushPaint::kPattern;
  if (desc.style == BS_HATCHED) {
    ULONG hs = desc.hatch < 6 ? desc.hatch : 0;
    b->hatch = hs;
    b->appColor = desc.color & 0xFFFFFF;
    HSURF driverPattern = t_.hatch[hs];
    SURFOBJ* dp = driverPattern ? EngLockSurface(driverPattern) : nullptr;
    PixelTarget dt;
    if (dp && TargetOf(dp, &dt) && dt.bpp == 1) {
      // the driver's own hatch pattern
      p.pw = dt.width;
      p.ph = dt.height;
      for (LONG y = 0; y < p.ph; ++y)
        for (LONG x = 0; x < p.pw; ++x) {
          bool line = dt.GetIndex(x, y) != 0;
          p.pixels.push_back(line ? desc.color & 0xFFFFFF : state_.bk & 0xFFFFFF);
          p.transparent.push_back(!line && state_.bkMode == TRANSPARENT);
        }
      b->pattern = dp;
      dp = nullptr;
    } else {
      // the standard pattern, scaled to the device (about 12 lines per inch)
      int k = std::max(1, (int)(t_.dpi.cx / 96));
      p.pw = p.ph = 8 * k;
      for (int y = 0; y < p.ph; ++y)
        for (int x = 0; x < p.pw; ++x) {
          bool line = gfx::HatchBit(hs, x / k, y / k);
          p.pixels.push_back(line ? desc.color & 0xFFFFFF : state_.bk & 0xFFFFFF);
          p.transparent.push_back(!line && state_.bkMode == TRANSPARENT);
        }
      HSURF h = (HSURF)EngCreateBitmap({p.pw, p.ph}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
      SURFOBJ* s = h ? EngLockSurface(h) : nullptr;
      PixelTarget pt;
      if (s && TargetOf(s, &pt)) {
        for (int y = 0; y < p.ph; ++y)
          for (int x = 0; x < p.pw; ++x) pt.PutIndex(x, y, p.transparent[(size_t)y * p.pw + x] || p.pixels[(size_t)y * p.pw + x] != (desc.color & 0xFFFFFF) ? 0 : 1);
        b->patternHandle = h;
        b->pattern = s;
      } else if (h) {
        EngDeleteSurface(h);
      }
    }
    if (dp) EngUnlockSurface(dp);
    PaletteDesc two;
    two.mode = PAL_INDEXED;
    two.colors = {state_.bk & 0xFFFFFF, desc.color & 0xFFFFFF};
    b->xlateOwn = MakeXlate(two, t_.palette);
    b->patternXlate = &b->xlateOwn->xo;
    return b;
  }
  // a DIB pattern
  if (desc.dib.size() < 40) return nullptr;
  DibInfo d;
  size_t infoSize = desc.dib.size();
  if (!ParseDib(desc.dib.data(), infoSize, desc.usage, &d)) return nullptr;
  size_t tableBytes = d.h.biBitCount <= 8 ? d.pal.colors.size() * (desc.usage == DIB_PAL_COLORS ? 2 : 4) : 0;
  if (d.h.biCompression == BI_BITFIELDS && d.h.biSize < 52) tableBytes = 12;
  size_t bitsOff = d.h.biSize + tableBytes;
  size_t imageBytes = d.stride * (size_t)d.height;
  if (bitsOff + imageBytes > desc.dib.size() || (int64_t)d.width * d.height > (1 << 22)) return nullptr;
  if (desc.mono && d.h.biBitCount == 1) d.pal.colors = {state_.text & 0xFFFFFF, state_.bk & 0xFFFFFF};
  HSURF h = (HSURF)EngCreateBitmap({d.width, d.height}, (LONG)d.stride, d.format, d.topDown ? BMF_TOPDOWN : 0, nullptr);
  SURFOBJ* s = h ? EngLockSurface(h) : nullptr;
  if (!s) {
    if (h) EngDeleteSurface(h);
    return nullptr;
  }
  memcpy(s->pvBits, desc.dib.data() + bitsOff, imageBytes);
  if (SurfaceImpl* si = SurfaceOf(s)) {
    si->palette = d.pal;
    si->hasPalette = true;
  }
  b->patternHandle = h;
  b->pattern = s;
  b->xlateOwn = MakeXlate(d.pal, t_.palette);
  b->patternXlate = &b->xlateOwn->xo;
  PixelTarget pt;
  TargetOf(s, &pt);
  p.pw = d.width;
  p.ph = d.height;
  for (LONG y = 0; y < p.ph; ++y)
    for (LONG x = 0; x < p.pw; ++x) p.pixels.push_back(d.pal.ToColor(pt.GetIndex(x, y)));
  return b;
}

std::unique_ptr<BrushImpl> Player::PenBrush(const PenSpec& p) {
  if (p.ext && p.brushStyle == BS_HATCHED) {
    BrushSpec b;
    b.style = BS_HATCHED;
    b.color = p.color;
    b.hatch = p.hatch;
    return MakeBrush(b);
  }
  return SolidBrush(p.color);
}

void Player::PenAttributes(Call& c, const PenSpec& p) {
  LINEATTRS& la = c.la;
  la = LINEATTRS{};
  double unit = std::max(1.0, t_.dpi.cx / 96.0);
  auto styled = [&](std::initializer_list<double> v, double scale, bool geometric) {
    la.fl |= LA_STYLED;
    for (double d : v) {
      FLOAT_LONG fl;
      if (geometric)
        fl.e = (FLOATL)(d * scale);
      else
        fl.l = (LONG)std::max(1.0, std::lround(d * scale) * 1.0);
      c.style.push_back(fl);
    }
  };
  bool geometric = p.Geometric();
  if (geometric) {
    la.fl = LA_GEOMETRIC;
    DWORD join = p.style & PS_JOIN_MASK, cap = p.style & PS_ENDCAP_MASK;
    la.iJoin = join == PS_JOIN_BEVEL ? JOIN_BEVEL : join == PS_JOIN_MITER ? JOIN_MITER : JOIN_ROUND;
    la.iEndCap = cap == PS_ENDCAP_SQUARE ? ENDCAP_SQUARE : cap == PS_ENDCAP_FLAT ? ENDCAP_BUTT : ENDCAP_ROUND;
    la.elWidth.e = (FLOATL)std::max(p.width, 1.0 / std::max(1e-9, DevScale()));
    la.eMiterLimit = (FLOATL)state_.miter;
    Mat m = LogToDev();
    c.xform.m = {(FLOATL)m.a, (FLOATL)m.b, (FLOATL)m.c, (FLOATL)m.d, 0, 0};
  } else {
    la.elWidth.l = 1;
    la.iJoin = JOIN_ROUND;
    la.iEndCap = ENDCAP_ROUND;
    la.eMiterLimit = (FLOATL)state_.miter;
  }
  double w = geometric ? p.width : unit;
  switch (p.Style()) {
    case PS_DASH: styled({geometric ? 3.0 : 18.0, geometric ? 1.0 : 6.0}, w, geometric); break;
    case PS_DOT: styled({geometric ? 1.0 : 3.0, geometric ? 1.0 : 3.0}, w, geometric); break;
    case PS_DASHDOT: styled({geometric ? 3.0 : 9.0, geometric ? 1.0 : 6.0, geometric ? 1.0 : 3.0, geometric ? 1.0 : 6.0}, w, geometric); break;
    case PS_DASHDOTDOT:
      styled({geometric ? 3.0 : 9.0, geometric ? 1.0 : 3.0, geometric ? 1.0 : 3.0, geometric ? 1.0 : 3.0,
              geometric ? 1.0 : 3.0, geometric ? 1.0 : 3.0},
             w, geometric);
      break;
    case PS_ALTERNATE:
      if (!geometric) la.fl |= LA_ALTERNATE;
      break;
    case PS_USERSTYLE:
      if (!p.user.empty()) {
        la.fl |= LA_STYLED;
        for (DWORD v : p.user) {
          FLOAT_LONG fl;
          if (geometric)
            fl.e = (FLOATL)v;
          else
            fl.l = (LONG)v;
          c.style.push_back(fl);
        }
      }
      break;
  }
  if (!c.style.empty()) {
    la.cstyle = (ULONG)c.style.size();
    la.pstyle = c.style.data();
  }
}

// ------------------------------------------------------------ drawing
std::unique_ptr<PathImpl> Player::ToPathObj(const DPath& p, bool forDriver) const {
  PathGeometry g;
  for (auto& f : p.figs) {
    if (f.pts.empty()) continue;
    PathFigure o;
    o.closed = f.closed;
    for (size_t i = 0; i < f.pts.size(); ++i) {
      if (!std::isfinite(f.pts[i].x) || !std::isfinite(f.pts[i].y)) continue;
      double x = std::clamp(f.pts[i].x, -1e7, 1e7), y = std::clamp(f.pts[i].y, -1e7, 1e7);
      o.pts.push_back({Fx(x), Fx(y)});
      o.kinds.push_back(o.pts.size() == 1 ? 0 : f.kinds[i]);
    }
    g.figs.push_back(std::move(o));
  }
  // a device without curves gets them as lines
  if (forDriver && !(t_.gcaps & GCAPS_BEZIERS) && g.HasCurves()) g = g.Flattened();
  return MakePath(std::move(g));
}

RECTL PathBounds(const PathImpl* p, LONG margin) {
  RECTFX b = p->g.Bounds();
  return {(b.xLeft >> 4) - margin, (b.yTop >> 4) - margin, (b.xRight >> 4) + margin + 1,
          (b.yBottom >> 4) + margin + 1};
}

bool Player::FillRegionWithBrush(const Region& rgn, BrushImpl* b, POINTL org, ROP4 rop4) {
  if (rgn.Empty()) return true;
  Call c;
  RECTL bounds = rgn.Bounds();
  Region v = Visible().Intersect(rgn);
  if (v.Empty()) return true;
  SetClipRegion(&c.clip, v, bounds);
  if (Hooked(HOOK_BITBLT) && t_.drv->bitBlt &&
      t_.drv->bitBlt(t_.pso, nullptr, nullptr, &c.clip.co, nullptr, &bounds, nullptr, nullptr, &b->bo, &org, rop4))
    return true;
  return EngBitBlt(t_.pso, nullptr, nullptr, &c.clip.co, nullptr, &bounds, nullptr, nullptr, &b->bo, &org, rop4) !=
         FALSE;
}

void Player::FillPathCall(const DPath& dp) {
  std::unique_ptr<BrushImpl> brush = MakeBrush(state_.brush);
  if (!brush) return;
  Call c;
  c.path = ToPathObj(dp, true);
  RECTL bounds = PathBounds(c.path.get(), 1);
  if (!Clip(c, bounds)) return;
  POINTL org = BrushOrg();
  FLONG mode = FillMode();
  bool supported = (mode == FP_WINDINGMODE ? (t_.gcaps & GCAPS_WINDINGFILL) : (t_.gcaps & GCAPS_ALTERNATEFILL)) != 0;
  if (Hooked(HOOK_FILLPATH) && t_.drv->fillPath && supported &&
      t_.drv->fillPath(t_.pso, &c.path->po, &c.clip.co, &brush->bo, &org, Mix(), mode)) {
    Count(true);
    return;
  }
  if (Hooked(HOOK_FILLPATH) || Hooked(HOOK_BITBLT)) {
    // the area as a region painted through the driver's blit
    Mask m = FillCoverage(c.path->g, mode, c.clip.co.rclBounds);
    Count(FillRegionWithBrush(RegionFromMask(m).Intersect(c.clip.rgn), brush.get(), org, MixToRop4(Mix())));
    return;
  }
  Count(EngFillPath(t_.pso, &c.path->po, &c.clip.co, &brush->bo, &org, Mix(), mode) != FALSE);
}

void Player::StrokePathCall(const DPath& dp) {
  const PenSpec& pen = state_.pen;
  if (pen.Null()) return;
  std::unique_ptr<BrushImpl> brush = PenBrush(pen);
  if (!brush) return;
  Call c;
  c.path = ToPathObj(dp, true);
  PenAttributes(c, pen);
  StrokeSpec desc = StrokeOf(&c.la, &c.xform.xo);
  LONG margin = PxCeil(desc.width * std::max(1.0, desc.miter)) + 2;
  RECTL bounds = PathBounds(c.path.get(), margin);
  if (!Clip(c, bounds)) return;
  POINTL org = BrushOrg();
  XFORMOBJ* pxo = (c.la.fl & LA_GEOMETRIC) ? &c.xform.xo : nullptr;
  bool wideOk = !(c.la.fl & LA_GEOMETRIC) || (t_.gcaps & GCAPS_GEOMETRICWIDE);
  if (Hooked(HOOK_STROKEPATH) && t_.drv->strokePath && wideOk &&
      t_.drv->strokePath(t_.pso, &c.path->po, &c.clip.co, pxo, &brush->bo, &org, &c.la, Mix())) {
    Count(true);
    return;
  }
  if (Hooked(HOOK_STROKEPATH) || Hooked(HOOK_BITBLT)) {
    Mask m = StrokeCoverage(c.path->g, desc, c.clip.co.rclBounds);
    Count(FillRegionWithBrush(RegionFromMask(m).Intersect(c.clip.rgn), brush.get(), org, MixToRop4(Mix())));
    return;
  }
  Count(EngStrokePath(t_.pso, &c.path->po, &c.clip.co, pxo, &brush->bo, &org, &c.la, Mix()) != FALSE);
}

void Player::Draw(DPath& p, bool fill, bool stroke) {
  if (pathOpen_) {
    for (auto& f : p.figs) path_.figs.push_back(std::move(f));
    return;
  }
  if (p.Empty()) return;
  bool doFill = fill && !state_.brush.Null();
  bool doStroke = stroke && !state_.pen.Null();
  if (doFill && doStroke && Hooked(HOOK_STROKEANDFILLPATH) && t_.drv->strokeAndFillPath) {
    std::unique_ptr<BrushImpl> fb = MakeBrush(state_.brush), sb = PenBrush(state_.pen);
    Call c;
    c.path = ToPathObj(p, true);
    PenAttributes(c, state_.pen);
    StrokeSpec desc = StrokeOf(&c.la, &c.xform.xo);
    RECTL bounds = PathBounds(c.path.get(), PxCeil(desc.width * std::max(1.0, desc.miter)) + 2);
    if (fb && sb && Clip(c, bounds)) {
      POINTL org = BrushOrg();
      XFORMOBJ* pxo = (c.la.fl & LA_GEOMETRIC) ? &c.xform.xo : nullptr;
      if (t_.drv->strokeAndFillPath(t_.pso, &c.path->po, &c.clip.co, pxo, &sb->bo, &c.la, &fb->bo, &org, Mix(),
                                    FillMode())) {
        Count(true);
        return;
      }
    } else if (fb && sb) {
      return;  // not visible
    }
  }
  if (doFill) FillPathCall(p);
  if (doStroke) StrokePathCall(p);
}

void Player::RectangleCall(LONG l, LONG t, LONG r, LONG b) {
  Pt c[4];
  bool axis;
  ShapeBox(l, t, r, b, c, &axis);
  gfx::InsetBox(c, InsideFrameInset());
  DPath p;
  p.MoveTo(c[0]);
  p.LineTo(c[1]);
  p.LineTo(c[2]);
  p.LineTo(c[3]);
  p.Close();
  if (pathOpen_ || !axis) {
    Draw(p, true, true);
    return;
  }
  // A filled rectangle is a blit with the brush over the pixels inside its
  // outline (right and bottom edge excluded); the outline is a stroke.
  if (!state_.brush.Null()) {
    std::unique_ptr<BrushImpl> brush = MakeBrush(state_.brush);
    RECTL rc{Px(c[0].x), Px(c[0].y), Px(c[2].x),
             Px(c[2].y)};
    if (brush && !RectEmpty(rc)) {
      Call call;
      if (Clip(call, rc)) {
        POINTL org = BrushOrg();
        ROP4 rop4 = MixToRop4(Mix());
        bool ok = false;
        if (Hooked(HOOK_BITBLT) && t_.drv->bitBlt)
          ok = t_.drv->bitBlt(t_.pso, nullptr, nullptr, &call.clip.co, nullptr, &rc, nullptr, nullptr, &brush->bo, &org,
                              rop4) != FALSE;
        if (!ok)
          ok = EngBitBlt(t_.pso, nullptr, nullptr, &call.clip.co, nullptr, &rc, nullptr, nullptr, &brush->bo, &org,
                         rop4) != FALSE;
        Count(ok);
      }
    }
  }
  if (!state_.pen.Null()) StrokePathCall(p);
}

void Player::LineCall(Pt a, Pt b) {
  const PenSpec& pen = state_.pen;
  if (pen.Null()) return;
  bool simple = !pen.Geometric() && pen.Style() == PS_SOLID && !(pen.ext && pen.brushStyle != BS_SOLID);
  if (simple && Hooked(HOOK_LINETO) && t_.drv->lineTo) {
    LONG x1 = Px(a.x), y1 = Px(a.y), x2 = Px(b.x),
         y2 = Px(b.y);
    RECTL bounds{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1, std::max(y1, y2) + 1};
    Call c;
    if (!Clip(c, bounds)) return;
    std::unique_ptr<BrushImpl> brush = PenBrush(pen);
    if (brush && t_.drv->lineTo(t_.pso, &c.clip.co, &brush->bo, x1, y1, x2, y2, &bounds, Mix())) {
      Count(true);
      return;
    }
  }
  DPath p;
  p.MoveTo(a);
  p.LineTo(b);
  StrokePathCall(p);
}

void Player::Arc(const uint8_t* v, int kind) {
  // kind: 0 arc, 1 arc-to, 2 chord, 3 pie
  LONG l = base::LoadLeI32(v), t = base::LoadLeI32(v + 4), r = base::LoadLeI32(v + 8), b = base::LoadLeI32(v + 12);
  LONG xs = base::LoadLeI32(v + 16), ys = base::LoadLeI32(v + 20), xe = base::LoadLeI32(v + 24), ye = base::LoadLeI32(v + 28);
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  double cx = (l + r) / 2.0, cy = (t + b) / 2.0, rx = (r - l) / 2.0, ry = (b - t) / 2.0;
  if (rx <= 0 || ry <= 0) return;
  auto angle = [&](LONG x, LONG y) { return std::atan2(-(y - cy) / ry, (x - cx) / rx); };
  double a0 = angle(xs, ys), a1 = angle(xe, ye);
  if (state_.arcDir == AD_COUNTERCLOCKWISE) {
    while (a1 <= a0) a1 += 2 * M_PI;
  } else {
    while (a1 >= a0) a1 -= 2 * M_PI;
  }
  Pt c[4];
  bool axis;
  ShapeBox(l, t, r, b, c, &axis);
  BoxMap bm = BoxMap::Of(c);
  DPath p;
  if (kind == 1) {
    p.MoveTo(Dev(state_.cur.x, state_.cur.y));
    gfx::AddArc(p, bm, a0, a1, false);
    state_.cur = {cx + rx * std::cos(a1), cy - ry * std::sin(a1)};
  } else {
    gfx::AddArc(p, bm, a0, a1, true);
  }
  if (kind == 2) p.Close();
  if (kind == 3) {
    p.LineTo(bm.At(0.5, 0.5));
    p.Close();
  }
  if (pathOpen_ && kind == 1 && !path_.figs.empty() && !path_.figs.back().closed) {
    auto& f = p.figs.front();
    for (size_t i = 1; i < f.pts.size(); ++i) {
      path_.figs.back().pts.push_back(f.pts[i]);
      path_.figs.back().kinds.push_back(f.kinds[i]);
    }
    return;
  }
  Draw(p, kind >= 2, true);
}

void Player::Poly(const std::vector<POINT>& pts, uint32_t type) {
  if (pts.empty()) return;
  switch (type) {
    case U_EMR_POLYGON: {
      if (pts.size() < 2) return;
      DPath p;
      p.MoveTo(Dev(pts[0].x, pts[0].y));
      for (size_t i = 1; i < pts.size(); ++i) p.LineTo(Dev(pts[i].x, pts[i].y));
      p.Close();
      Draw(p, true, true);
      break;
    }
    case U_EMR_POLYLINE: {
      if (pts.size() == 2 && !pathOpen_) {
        LineCall(Dev(pts[0].x, pts[0].y), Dev(pts[1].x, pts[1].y));
        return;
      }
      DPath p;
      p.MoveTo(Dev(pts[0].x, pts[0].y));
      for (size_t i = 1; i < pts.size(); ++i) p.LineTo(Dev(pts[i].x, pts[i].y));
      Draw(p, false, true);
      break;
    }
    case U_EMR_POLYBEZIER: {
      DPath p;
      p.MoveTo(Dev(pts[0].x, pts[0].y));
      for (size_t i = 1; i + 2 < pts.size(); i += 3)
        p.BezierTo(Dev(pts[i].x, pts[i].y), Dev(pts[i + 1].x, pts[i + 1].y), Dev(pts[i + 2].x, pts[i + 2].y));
      Draw(p, false, true);
      break;
    }
    case U_EMR_POLYLINETO:
    case U_EMR_POLYBEZIERTO: {
      DPath p;
      Pt start = Dev(state_.cur.x, state_.cur.y);
      bool extend = pathOpen_ && !path_.figs.empty() && !path_.figs.back().closed;
      DPath& target = extend ? path_ : p;
      if (!extend) target.MoveTo(start);
      if (type == U_EMR_POLYLINETO) {
        for (auto& q : pts) target.LineTo(Dev(q.x, q.y));
        state_.cur = {(double)pts.back().x, (double)pts.back().y};
      } else {
        size_t n = pts.size() / 3 * 3;
        for (size_t i = 0; i + 2 < n; i += 3)
          target.BezierTo(Dev(pts[i].x, pts[i].y), Dev(pts[i + 1].x, pts[i + 1].y), Dev(pts[i + 2].x, pts[i + 2].y));
        if (n) state_.cur = {(double)pts[n - 1].x, (double)pts[n - 1].y};
      }
      if (!extend) Draw(p, false, true);
      break;
    }
  }
}

void Player::PolyPoly(const std::vector<POINT>& pts, const std::vector<uint32_t>& counts, bool polygon) {
  DPath p;
  size_t at = 0;
  for (uint32_t n : counts) {
    if (n == 0 || at + n > pts.size()) break;
    p.MoveTo(Dev(pts[at].x, pts[at].y));
    for (size_t i = 1; i < n; ++i) p.LineTo(Dev(pts[at + i].x, pts[at + i].y));
    if (polygon) p.Close();
    at += n;
  }
  Draw(p, polygon, true);
}

// ------------------------------------------------------------ text
bool Player::Text(const uint8_t* r, uint32_t n, bool wide) {
  const uint8_t* b = r + 8;
  LONG x = base::LoadLeI32(b + 28), y = base::LoadLeI32(b + 32);
  uint32_t count = base::LoadLe32(b + 36), offStr = base::LoadLe32(b + 40), opts = base::LoadLe32(b + 44);
  RECTL rc{base::LoadLeI32(b + 48), base::LoadLeI32(b + 52), base::LoadLeI32(b + 56), base::LoadLeI32(b + 60)};
  uint32_t offDx = base::LoadLe32(b + 64);
  uint64_t strBytes = (uint64_t)count * (wide ? 2 : 1);
  if ((uint64_t)offStr + strBytes > n) return Fail("a text string runs past its record");
  std::u16string text;
  for (uint32_t i = 0; i < count; ++i) {
    if (wide) {
      char16_t c;
      memcpy(&c, r + offStr + 2 * i, 2);
      text.push_back(c);
    } else {
      text.push_back((char16_t)r[offStr + i]);
    }
  }
  std::vector<LONG> dx;
  if (offDx && count) {
    uint64_t step = (opts & ETO_PDY) ? 8 : 4;
    if ((uint64_t)offDx + count * step > n) return Fail("character spacing runs past its record");
    for (uint32_t i = 0; i < count; ++i) dx.push_back(base::LoadLeI32(r + offDx + (size_t)i * step));
  }
  if (pathOpen_ || text.empty()) return true;

  const LOGFONTW& lf = state_.font;
  FaceMetrics fm;
  if (!FaceMetricsOf(lf, &fm)) {
    Count(false);
    return true;
  }
  int cell = std::max(1, fm.winAscent + fm.winDescent);
  double emLog = lf.lfHeight < 0 ? -(double)lf.lfHeight : lf.lfHeight > 0 ? (double)lf.lfHeight * fm.upem / cell
                                                                            : 16.0 * fm.upem / cell;
  double scaleLog = emLog / fm.upem;
  double xs = 1;
  if (lf.lfWidth > 0 && fm.avgWidth > 0) xs = lf.lfWidth / (fm.avgWidth * scaleLog);
  double esc = lf.lfEscapement / 10.0 * M_PI / 180.0;
  Pt dir{std::cos(esc), -std::sin(esc)}, down{std::sin(esc), std::cos(esc)};  // logical, y down
  Mat m = LogToDev();
  if (!m.Finite()) return true;
  auto lin = [&](Pt v) { return Pt{m.a * v.x + m.c * v.y, m.b * v.x + m.d * v.y}; };
  Pt ddir = lin(dir), ddown = lin(down);
  double lenDir = std::hypot(ddir.x, ddir.y), lenDown = std::hypot(ddown.x, ddown.y);
  if (lenDir <= 0 || lenDown <= 0) return true;
  double emDev = emLog * lenDown;
  double xScaleDev = xs * lenDir / lenDown;
  double angle = std::atan2(-ddir.y, ddir.x);
  if (std::fabs(angle) < 1e-9) angle = 0;
  SIZE dpi = t_.dpi;

  // the font, realised once per document
  std::string key((const char*)&lf, sizeof lf);
  char buf[96];
  snprintf(buf, sizeof buf, "|%.4f|%.5f|%.6f", emDev, xScaleDev, angle);
  key += buf;
  FontCache local;
  FontCache& cache = t_.fonts ? *t_.fonts : local;
  FontCache::Entry& fe = cache.fonts[key];
  if (!fe.font) fe.font = RealizeFont(lf, emDev, xScaleDev, angle, dpi);
  if (!fe.font) {
    Count(false);
    return true;
  }
  FontImpl* font = fe.font.get();
  if (!fe.modeAsked && Hooked(HOOK_TEXTOUT) && t_.drv->getGlyphMode) {
    fe.glyphMode = t_.drv->getGlyphMode(t_.dhpdev, &font->fo);
    fe.modeAsked = true;
  }

  // glyphs and advances (logical units, as the application laid them out)
  StrImpl s;
  s.font = font;
  s.mode = fe.glyphMode;
  s.text = text;
  std::vector<HGLYPH> glyphs;
  std::vector<double> adv;
  for (uint32_t i = 0; i < count; ++i) {
    char32_t ch = text[i];
    HGLYPH hg = (opts & ETO_GLYPH_INDEX) ? (HGLYPH)ch : GlyphIndex(font, ch);
    glyphs.push_back(hg);
    if (!dx.empty())
      adv.push_back(dx[i]);
    else
      adv.push_back((double)std::lround(GlyphAdvanceUnits(font, hg) * scaleLog * xs));
  }
  double total = 0;
  for (double a : adv) total += a;
  double ascent = std::lround(fm.winAscent * scaleLog), descent = std::lround(fm.winDescent * scaleLog);
  Pt ref = (state_.align & TA_UPDATECP) ? state_.cur : Pt{(double)x, (double)y};
  double shift = 0;
  switch (state_.align & TA_CENTER) {
    case TA_CENTER: shift = -total / 2; break;
    case TA_RIGHT: shift = -total; break;
  }
  double lift = 0;  // from the reference point down to the base line
  switch (state_.align & TA_BASELINE) {
    case TA_BASELINE: lift = 0; break;
    case TA_BOTTOM: lift = -descent; break;
    default: lift = ascent;
  }
  Pt base{ref.x + dir.x * shift + down.x * lift, ref.y + dir.y * shift + down.y * lift};
  double pos = 0;
  RECTL bk{0, 0, 0, 0};
  auto devPoint = [&](double along, double below) {
    return Dev(base.x + dir.x * along + down.x * below, base.y + dir.y * along + down.y * below);
  };
  {
    Pt cs[4] = {devPoint(0, -ascent), devPoint(total, -ascent), devPoint(0, descent), devPoint(total, descent)};
    double x0 = cs[0].x, x1 = cs[0].x, y0 = cs[0].y, y1 = cs[0].y;
    for (Pt q : cs) {
      x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
    }
    bk = {Px(x0), Px(y0), Px(x1), Px(y1)};
  }
  for (uint32_t i = 0; i < count; ++i) {
    Pt d = devPoint(pos, 0);
    s.gp.push_back({glyphs[i], nullptr, {Px(d.x), Px(d.y)}});
    pos += adv[i];
  }
  if (state_.align & TA_UPDATECP) {
    // the current position moves past the string: right for left-aligned
    // text, left for right-aligned, not at all for centred text
    double move = (state_.align & TA_CENTER) == TA_CENTER ? 0 : (state_.align & TA_CENTER) == TA_RIGHT ? -total : total;
    state_.cur = {ref.x + dir.x * move, ref.y + dir.y * move};
  }
  if (!s.FillDefs()) {
    Count(false);
    return true;
  }
  s.so.flAccel = (angle == 0 ? SO_HORIZONTAL : 0) | (dx.empty() ? SO_FLAG_DEFAULT_PLACEMENT : 0);
  s.so.ulCharInc = 0;
  s.so.rclBkGround = bk;
  s.so.pwszOrg = s.text.data();

  // clipping, background and the lines of underlined or struck-out text
  RECTL rcDev = DevRect(rc.left, rc.top, rc.right, rc.bottom);
  bool hasRect = !RectEmpty(rcDev) && (opts & (ETO_OPAQUE | ETO_CLIPPED));
  RECTL opaque{0, 0, 0, 0};
  bool doOpaque = false;
  if ((opts & ETO_OPAQUE) && hasRect) {
    opaque = rcDev;
    doOpaque = true;
  } else if (state_.bkMode == OPAQUE) {
    opaque = bk;
    doOpaque = true;
  }
  std::vector<RECTL> extra;
  if ((lf.lfUnderline || lf.lfStrikeOut) && angle == 0) {
    auto line = [&](double posBelow, double thick) {
      Pt a = devPoint(0, posBelow), bb = devPoint(total, posBelow + std::max(thick, 1.0 / lenDown));
      extra.push_back(NormalizeRect({Px(a.x), Px(a.y), Px(bb.x),
                                     std::max(Px(bb.y), Px(a.y) + 1)}));
    };
    if (lf.lfUnderline) line(-fm.ulPos * scaleLog, std::max(1, fm.ulThick) * scaleLog);
    if (lf.lfStrikeOut) line(-fm.strikePos * scaleLog, std::max(1, fm.strikeThick) * scaleLog);
  }
  RECTL bounds = UnionRects(bk, doOpaque ? opaque : RECTL{0, 0, 0, 0});
  LONG pad = (LONG)font->fo.cxMax + 2;
  bounds = {bounds.left - pad, bounds.top - pad, bounds.right + pad, bounds.bottom + pad};
  if ((opts & ETO_CLIPPED) && hasRect) bounds = IntersectRects(bounds, rcDev);
  Call c;
  std::optional<Region> savedClip = state_.clip;
  if ((opts & ETO_CLIPPED) && hasRect) CombineClip(Region::FromRect(rcDev), RGN_AND);
  bool visible = Clip(c, bounds);
  state_.clip = savedClip;
  if (!visible) return true;
  std::unique_ptr<BrushImpl> fore = SolidBrush(state_.text), back = SolidBrush(state_.bk);
  POINTL org{0, 0};
  MIX mix = R2_COPYPEN | R2_COPYPEN << 8;
  // a device that does not paint opaque boxes or text lines gets them as blits
  if (doOpaque && !(t_.gcaps & GCAPS_OPAQUERECT) && Hooked(HOOK_TEXTOUT)) {
    Count(FillRegionWithBrush(c.clip.rgn.IntersectRect(opaque), back.get(), org, 0xF0F0));
    doOpaque = false;
  }
  if (!extra.empty() && !(t_.gcaps & GCAPS_HORIZSTRIKE) && Hooked(HOOK_TEXTOUT)) {
    for (const RECTL& e : extra) Count(FillRegionWithBrush(c.clip.rgn.IntersectRect(e), fore.get(), org, 0xF0F0));
    extra.clear();
  }
  std::vector<RECTL> extraZ = extra;
  if (!extraZ.empty()) extraZ.push_back({0, 0, 0, 0});
  RECTL* prclExtra = extraZ.empty() ? nullptr : extraZ.data();
  RECTL* prclOpaque = doOpaque ? &opaque : nullptr;
  if (Hooked(HOOK_TEXTOUT) && t_.drv->textOut &&
      t_.drv->textOut(t_.pso, &s.so, &font->fo, &c.clip.co, prclExtra, prclOpaque, &fore->bo, &back->bo, &org, mix)) {
    Count(true);
    return true;
  }
  Count(EngTextOut(t_.pso, &s.so, &font->fo, &c.clip.co, prclExtra, prclOpaque, &fore->bo, &back->bo, &org, mix) !=
        FALSE);
  return true;
}

// ------------------------------------------------------------ bitmaps
bool Player::Bitmap(const uint8_t* rec, uint32_t recSize, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits,
                    uint32_t cbBits, uint32_t usage, HSURF* hs, SURFOBJ** pso, std::unique_ptr<XlateImpl>* xlate) {
  *hs = nullptr;
  *pso = nullptr;
  if ((uint64_t)offBmi + cbBmi > recSize || (uint64_t)offBits + cbBits > recSize) return false;
  DibInfo d;
  if (!ParseDib(rec + offBmi, cbBmi, usage, &d)) return false;
  size_t image = d.stride * (size_t)d.height;
  if (image > cbBits) return false;
  HSURF h = (HSURF)EngCreateBitmap({d.width, d.height}, (LONG)d.stride, d.format, d.topDown ? BMF_TOPDOWN : 0, nullptr);
  SURFOBJ* s = h ? EngLockSurface(h) : nullptr;
  if (!s) {
    if (h) EngDeleteSurface(h);
    return false;
  }
  memcpy(s->pvBits, rec + offBits, image);
  if (SurfaceImpl* si = SurfaceOf(s)) {
    si->palette = d.pal;
    si->hasPalette = true;
  }
  *hs = h;
  *pso = s;
  *xlate = MakeXlate(d.pal, t_.palette);
  return true;
}

namespace {
struct SurfaceHolder {
  HSURF h = nullptr;
  SURFOBJ* s = nullptr;
  ~SurfaceHolder() {
    if (s) EngUnlockSurface(s);
    if (h) EngDeleteSurface(h);
  }
};
}  // namespace

void Player::PatBlt(RECTL dst, DWORD rop) {
  BYTE r3 = (BYTE)(rop >> 16);
  std::unique_ptr<BrushImpl> brush;
  if (((r3 ^ (r3 >> 4)) & 0x0F) != 0) {
    brush = MakeBrush(state_.brush);
    if (!brush) return;
  }
  Call c;
  if (!Clip(c, dst)) return;
  POINTL org = BrushOrg();
  ROP4 rop4 = r3 | (ROP4)r3 << 8;
  BRUSHOBJ* pbo = brush ? &brush->bo : nullptr;
  if (Hooked(HOOK_BITBLT) && t_.drv->bitBlt &&
      t_.drv->bitBlt(t_.pso, nullptr, nullptr, &c.clip.co, nullptr, &dst, nullptr, nullptr, pbo, &org, rop4)) {
    Count(true);
    return;
  }
  Count(EngBitBlt(t_.pso, nullptr, nullptr, &c.clip.co, nullptr, &dst, nullptr, nullptr, pbo, &org, rop4) != FALSE);
}

// Destination of a bitmap: its device rectangle (right < left when mirrored)
// or, for a turned or sheared transform, a parallelogram.
struct Placement {
  bool axis = true;
  RECTL rect{0, 0, 0, 0};
  POINTFIX plg[3]{};
  RECTL bounds{0, 0, 0, 0};
};

void Player::Blit(const uint8_t* r, uint32_t n, uint32_t type) {
  const uint8_t* b = r + 8;
  bool isBit = type == U_EMR_BITBLT;
  LONG x = base::LoadLeI32(b + 16), y = base::LoadLeI32(b + 20), w = base::LoadLeI32(b + 24), hh = base::LoadLeI32(b + 28);
  uint32_t rop = base::LoadLe32(b + 32);
  LONG xs = base::LoadLeI32(b + 36), ys = base::LoadLeI32(b + 40);
  uint32_t usage = base::LoadLe32(b + 72), offBmi = base::LoadLe32(b + 76), cbBmi = base::LoadLe32(b + 80), offBits = base::LoadLe32(b + 84),
           cbBits = base::LoadLe32(b + 88);
  LONG ws = isBit ? w : base::LoadLeI32(b + 92), hs = isBit ? hh : base::LoadLeI32(b + 96);
  if (pathOpen_) return;
  Mat m = LogToDev();
  Placement pl;
  pl.axis = m.IsAxisAligned();
  Pt p0 = Dev(x, y), p1 = Dev(x + w, y), p2 = Dev(x, y + hh), p3 = Dev(x + w, y + hh);
  pl.rect = {Px(p0.x), Px(p0.y), Px(p3.x), Px(p3.y)};
  pl.plg[0] = {Fx(p0.x), Fx(p0.y)};
  pl.plg[1] = {Fx(p1.x), Fx(p1.y)};
  pl.plg[2] = {Fx(p2.x), Fx(p2.y)};
  double bx0 = std::min({p0.x, p1.x, p2.x, p3.x}), bx1 = std::max({p0.x, p1.x, p2.x, p3.x});
  double by0 = std::min({p0.y, p1.y, p2.y, p3.y}), by1 = std::max({p0.y, p1.y, p2.y, p3.y});
  pl.bounds = {PxFloor(bx0), PxFloor(by0), PxCeil(bx1) + 1, PxCeil(by1) + 1};
  if (!cbBmi) {
    if (pl.axis) PatBlt(NormalizeRect(pl.rect), rop);
    return;
  }
  SurfaceHolder src;
  std::unique_ptr<XlateImpl> xl;
  if (!Bitmap(r, n, offBmi, cbBmi, offBits, cbBits, usage, &src.h, &src.s, &xl)) {
    st_->error.clear();
    Count(false);
    return;
  }
  Call c;
  if (!Clip(c, pl.bounds)) return;
  RECTL srect{xs, ys, xs + ws, ys + hs};
  POINTL org = BrushOrg();
  BYTE r3 = (BYTE)(rop >> 16);
  ROP4 rop4 = r3 | (ROP4)r3 << 8;
  if (type == U_EMR_ALPHABLEND) {
    BLENDOBJ bo;
    memcpy(&bo.BlendFunction, &rop, 4);
    RECTL d = pl.rect;
    if (Hooked(HOOK_ALPHABLEND) && t_.drv->alphaBlend &&
        t_.drv->alphaBlend(t_.pso, src.s, &c.clip.co, &xl->xo, &d, &srect, &bo)) {
      Count(true);
      return;
    }
    Count(EngAlphaBlend(t_.pso, src.s, &c.clip.co, &xl->xo, &d, &srect, &bo) != FALSE);
    return;
  }
  if (type == U_EMR_TRANSPARENTBLT) {
    const PaletteDesc& sp = SurfacePalette(src.s);
    ULONG trans = sp.FromColor(rop & 0xFFFFFF);
    RECTL d = pl.rect;
    if (Hooked(HOOK_TRANSPARENTBLT) && t_.drv->transparentBlt &&
        t_.drv->transparentBlt(t_.pso, src.s, &c.clip.co, &xl->xo, &d, &srect, trans, 0)) {
      Count(true);
      return;
    }
    Count(EngTransparentBlt(t_.pso, src.s, &c.clip.co, &xl->xo, &d, &srect, trans, 0) != FALSE);
    return;
  }
  std::unique_ptr<BrushImpl> brush;
  if (((r3 ^ (r3 >> 4)) & 0x0F) != 0) brush = MakeBrush(state_.brush);
  BRUSHOBJ* pbo = brush ? &brush->bo : nullptr;
  if (!pl.axis) {
    RECTL sr = NormalizeRect(srect);
    if (Hooked(HOOK_PLGBLT) && t_.drv->plgBlt &&
        t_.drv->plgBlt(t_.pso, src.s, nullptr, &c.clip.co, &xl->xo, nullptr, &org, pl.plg, &sr, nullptr,
                       (ULONG)state_.stretch)) {
      Count(true);
      return;
    }
    Count(EngPlgBlt(t_.pso, src.s, nullptr, &c.clip.co, &xl->xo, nullptr, &org, pl.plg, &sr, nullptr,
                    (ULONG)state_.stretch) != FALSE);
    return;
  }
  RECTL d = pl.rect;
  bool sameSize = d.right - d.left == ws && d.bottom - d.top == hs && ws > 0 && hs > 0;
  if (sameSize) {
    POINTL sp{xs, ys};
    RECTL dn = d;
    if (Hooked(HOOK_BITBLT) && t_.drv->bitBlt &&
        t_.drv->bitBlt(t_.pso, src.s, nullptr, &c.clip.co, &xl->xo, &dn, &sp, nullptr, pbo, &org, rop4)) {
      Count(true);
      return;
    }
    Count(EngBitBlt(t_.pso, src.s, nullptr, &c.clip.co, &xl->xo, &dn, &sp, nullptr, pbo, &org, rop4) != FALSE);
    return;
  }
  ULONG mode = (ULONG)state_.stretch;
  if (r3 == 0xCC) {
    if (Hooked(HOOK_STRETCHBLT) && t_.drv->stretchBlt &&
        t_.drv->stretchBlt(t_.pso, src.s, nullptr, &c.clip.co, &xl->xo, nullptr, &org, &d, &srect, nullptr, mode)) {
      Count(true);
      return;
    }
    Count(EngStretchBlt(t_.pso, src.s, nullptr, &c.clip.co, &xl->xo, nullptr, &org, &d, &srect, nullptr, mode) !=
          FALSE);
    return;
  }
  if (Hooked(HOOK_STRETCHBLTROP) && t_.drv->stretchBltROP &&
      t_.drv->stretchBltROP(t_.pso, src.s, nullptr, &c.clip.co, &xl->xo, nullptr, &org, &d, &srect, nullptr, mode, pbo,
                            rop4)) {
    Count(true);
    return;
  }
  Count(EngStretchBltROP(t_.pso, src.s, nullptr, &c.clip.co, &xl->xo, nullptr, &org, &d, &srect, nullptr, mode, pbo,
                         rop4) != FALSE);
}

void Player::StretchDib(const uint8_t* r, uint32_t n, bool setDibits) {
  const uint8_t* b = r + 8;
  LONG x = base::LoadLeI32(b + 16), y = base::LoadLeI32(b + 20), xs = base::LoadLeI32(b + 24), ys = base::LoadLeI32(b + 28), ws = base::LoadLeI32(b + 32), hs = base::LoadLeI32(b + 36);
  uint32_t offBmi = base::LoadLe32(b + 40), cbBmi = base::LoadLe32(b + 44), offBits = base::LoadLe32(b + 48), cbBits = base::LoadLe32(b + 52), usage = base::LoadLe32(b + 56);
  uint32_t rop = setDibits ? SRCCOPY : base::LoadLe32(b + 60);
  LONG w = setDibits ? ws : base::LoadLeI32(b + 64), hh = setDibits ? hs : base::LoadLeI32(b + 68);
  if (pathOpen_) return;
  if (!cbBmi) {
    PatBlt(DevRect(x, y, x + w, y + hh), rop);
    return;
  }
  SurfaceHolder src;
  std::unique_ptr<XlateImpl> xl;
  if (!Bitmap(r, n, offBmi, cbBmi, offBits, cbBits, usage, &src.h, &src.s, &xl)) {
    Count(false);
    return;
  }
  // a bottom-up DIB counts its source rows from the bottom
  LONG height = src.s->sizlBitmap.cy;
  if (!(src.s->fjBitmap & BMF_TOPDOWN)) ys = height - ys - hs;
  Mat m = LogToDev();
  Pt p0 = Dev(x, y), p3 = Dev(x + w, y + hh);
  RECTL d{Px(p0.x), Px(p0.y), Px(p3.x), Px(p3.y)};
  RECTL srect{xs, ys, xs + ws, ys + hs};
  if (!m.IsAxisAligned()) {
    Pt p1 = Dev(x + w, y), p2 = Dev(x, y + hh);
    POINTFIX plg[3] = {{Fx(p0.x), Fx(p0.y)},
                       {Fx(p1.x), Fx(p1.y)},
                       {Fx(p2.x), Fx(p2.y)}};
    RECTL bounds{PxFloor(std::min({p0.x, p1.x, p2.x, p3.x})), PxFloor(std::min({p0.y, p1.y, p2.y, p3.y})),
                 PxCeil(std::max({p0.x, p1.x, p2.x, p3.x})) + 1,
                 PxCeil(std::max({p0.y, p1.y, p2.y, p3.y})) + 1};
    Call c;
    if (!Clip(c, bounds)) return;
    POINTL org = BrushOrg();
    RECTL sr = NormalizeRect(srect);
    if (Hooked(HOOK_PLGBLT) && t_.drv->plgBlt &&
        t_.drv->plgBlt(t_.pso, src.s, nullptr, &c.clip.co, &xl->xo, nullptr, &org, plg, &sr, nullptr,
                       (ULONG)state_.stretch)) {
      Count(true);
      return;
    }
    Count(EngPlgBlt(t_.pso, src.s, nullptr, &c.clip.co, &xl->xo, nullptr, &org, plg, &sr, nullptr,
                    (ULONG)state_.stretch) != FALSE);
    return;
  }
  Call c;
  if (!Clip(c, NormalizeRect(d))) return;
  POINTL org = BrushOrg();
  BYTE r3 = (BYTE)(rop >> 16);
  ROP4 rop4 = r3 | (ROP4)r3 << 8;
  std::unique_ptr<BrushImpl> brush;
  if (((r3 ^ (r3 >> 4)) & 0x0F) != 0) brush = MakeBrush(state_.brush);
  BRUSHOBJ* pbo = brush ? &brush->bo : nullptr;
  bool sameSize = d.right - d.left == ws && d.bottom - d.top == hs && ws > 0 && hs > 0;
  if (sameSize) {
    POINTL sp{xs, ys};
    if (Hooked(HOOK_BITBLT) && t_.drv->bitBlt &&
        t_.drv->bitBlt(t_.pso, src.s, nullptr, &c.clip.co, &xl->xo, &d, &sp, nullptr, pbo, &org, rop4)) {
      Count(true);
      return;
    }
    Count(EngBitBlt(t_.pso, src.s, nullptr, &c.clip.co, &xl->xo, &d, &sp, nullptr, pbo, &org, rop4) != FALSE);
    return;
  }
  ULONG mode = (ULONG)state_.stretch;
  if (r3 == 0xCC) {
    if (Hooked(HOOK_STRETCHBLT) && t_.drv->stretchBlt &&
        t_.drv->stretchBlt(t_.pso, src.s, nullptr, &c.clip.co, &xl->xo, nullptr, &org, &d, &srect, nullptr, mode)) {
      Count(true);
      return;
    }
    Count(EngStretchBlt(t_.pso, src.s, nullptr, &c.clip.co, &xl->xo, nullptr, &org, &d, &srect, nullptr, mode) !=
          FALSE);
    return;
  }
  if (Hooked(HOOK_STRETCHBLTROP) && t_.drv->stretchBltROP &&
      t_.drv->stretchBltROP(t_.pso, src.s, nullptr, &c.clip.co, &xl->xo, nullptr, &org, &d, &srect, nullptr, mode, pbo,
                            rop4)) {
    Count(true);
    return;
  }
  Count(EngStretchBltROP(t_.pso, src.s, nullptr, &c.clip.co, &xl->xo, nullptr, &org, &d, &srect, nullptr, mode, pbo,
                         rop4) != FALSE);
}

void Player::Gradient(const uint8_t* b, uint32_t bn) {
  uint32_t nv = base::LoadLe32(b + 16), nm = base::LoadLe32(b + 20), mode = base::LoadLe32(b + 24);
  if (mode > GRADIENT_FILL_TRIANGLE || !nv || !nm) return;
  uint64_t meshBytes = (uint64_t)nm * (mode == GRADIENT_FILL_TRIANGLE ? 12 : 8);
  if ((uint64_t)nv * sizeof(TRIVERTEX) + meshBytes > bn - 28) return;
  std::vector<TRIVERTEX> v(nv);
  memcpy(v.data(), b + 28, nv * sizeof(TRIVERTEX));
  std::vector<uint8_t> mesh((size_t)meshBytes);
  memcpy(mesh.data(), b + 28 + nv * sizeof(TRIVERTEX), (size_t)meshBytes);
  RECTL ext{0, 0, 0, 0};
  bool first = true;
  for (auto& q : v) {
    Pt d = Dev(q.x, q.y);
    q.x = Px(d.x);
    q.y = Px(d.y);
    RECTL one{q.x, q.y, q.x + 1, q.y + 1};
    ext = first ? one : UnionRects(ext, one);
    first = false;
  }
  if (pathOpen_) return;
  Call c;
  if (!Clip(c, ext)) return;
  PaletteDesc rgb;
  rgb.mode = PAL_RGB;
  std::unique_ptr<XlateImpl> xl = MakeXlate(rgb, t_.palette);
  POINTL dither{0, 0};
  if (Hooked(HOOK_GRADIENTFILL) && t_.drv->gradientFill &&
      t_.drv->gradientFill(t_.pso, &c.clip.co, &xl->xo, v.data(), nv, mesh.data(), nm, &ext, &dither, mode)) {
    Count(true);
    return;
  }
  Count(EngGradientFill(t_.pso, &c.clip.co, &xl->xo, v.data(), nv, mesh.data(), nm, &ext, &dither, mode) != FALSE);
}

void Player::FillRgn(const Region& rgn, const BrushSpec& desc) {
  std::unique_ptr<BrushImpl> brush = MakeBrush(desc);
  if (!brush || rgn.Empty()) return;
  Region v = Visible().Intersect(rgn);
  if (v.Empty()) return;
  POINTL org = BrushOrg();
  if (Hooked(HOOK_PAINT) && t_.drv->paint) {
    Call c;
    SetClipRegion(&c.clip, v, v.Bounds());
    c.clip.co.iDComplexity = c.clip.rgn.rects.size() == 1 ? DC_RECT : DC_COMPLEX;
    if (t_.drv->paint(t_.pso, &c.clip.co, &brush->bo, &org, Mix())) {
      Count(true);
      return;
    }
  }
  Count(FillRegionWithBrush(v, brush.get(), org, MixToRop4(Mix())));
}

// ------------------------------------------------------------ records
bool Player::Run(const uint8_t* data, size_t size) {
  gfx::MetaReader reader;
  std::string why;
  if (!reader.Open(data, size, &why)) return Fail("the page is not an enhanced metafile: " + why);
  objects_.assign(reader.Handles(), std::monostate{});
  gfx::MetaRecord rec;
  while (reader.Next(&rec)) {
    ++st_->records;
    if (!Record(rec)) {
      if (st_->error.empty())
        st_->error = "record " + std::to_string(rec.index) + " (type " + std::to_string(rec.type) + ") is damaged";
      return false;
    }
  }
  if (reader.Failed()) return Fail(reader.Error());
  return true;
}

bool Player::Record(const gfx::MetaRecord& rec) {
  uint32_t type = rec.type, n = rec.size;
  const uint8_t* r = rec.bytes;
  const uint8_t* b = r + 8;
  uint32_t bn = n - 8;
  auto need = [&](uint32_t k) { return bn >= k; };
  State& s = state_;
  switch (type) {
    case U_EMR_HEADER:
    case U_EMR_EOF:
    case U_EMR_COMMENT:
    case U_EMR_SETMAPPERFLAGS:
    case U_EMR_SETICMMODE:
    case U_EMR_SETCOLORADJUSTMENT:
    case U_EMR_REALIZEPALETTE:
    case U_EMR_SELECTPALETTE:
    case U_EMR_CREATEPALETTE:
    case U_EMR_SETLAYOUT: return true;
    case U_EMR_SAVEDC:
      saved_.push_back(s);
      return true;
    case U_EMR_RESTOREDC: {
      if (!need(4)) return false;
      int32_t k = rec.I32(0);
      size_t target = k < 0 ? (size_t)std::max<int64_t>(0, (int64_t)saved_.size() + k) : (size_t)std::max(0, k - 1);
      if (k == 0 || target >= saved_.size()) return true;
      s = saved_[target];
      saved_.resize(target);
      return true;
    }
    case U_EMR_SETWORLDTRANSFORM: {
      if (!need(24)) return false;
      Mat m{rec.F32(0), rec.F32(4), rec.F32(8), rec.F32(12), rec.F32(16), rec.F32(20)};
      if (m.Finite()) s.world = m;
      return true;
    }
    case U_EMR_MODIFYWORLDTRANSFORM: {
      if (!need(28)) return false;
      Mat m{rec.F32(0), rec.F32(4), rec.F32(8), rec.F32(12), rec.F32(16), rec.F32(20)};
      if (!m.Finite()) return true;
      switch (rec.I32(24)) {
        case MWT_IDENTITY: s.world = Mat{}; break;
        case MWT_LEFTMULTIPLY: s.world = m.Then(s.world); break;
        case MWT_RIGHTMULTIPLY: s.world = s.world.Then(m); break;
        case kMwtSet: s.world = m; break;
      }
      return true;
    }
    case U_EMR_SETMAPMODE: s.mapMode = rec.I32(0); return true;
    case U_EMR_SETWINDOWEXTEX:
      if (rec.I32(0) && rec.I32(4)) s.winExt = {rec.I32(0), rec.I32(4)};
      return true;
    case U_EMR_SETWINDOWORGEX: s.winOrg = {rec.I32(0), rec.I32(4)}; return true;
    case U_EMR_SETVIEWPORTEXTEX:
      if (rec.I32(0) && rec.I32(4)) s.vpExt = {rec.I32(0), rec.I32(4)};
      return true;
    case U_EMR_SETVIEWPORTORGEX: s.vpOrg = {rec.I32(0), rec.I32(4)}; return true;
    case U_EMR_SCALEVIEWPORTEXTEX:
    case U_EMR_SCALEWINDOWEXTEX: {
      if (!need(16)) return false;
      LONG xn = rec.I32(0), xd = rec.I32(4), yn = rec.I32(8), yd = rec.I32(12);
      if (!xd || !yd) return true;
      SIZE& e = type == U_EMR_SCALEVIEWPORTEXTEX ? s.vpExt : s.winExt;
      LONG cx = (LONG)((int64_t)e.cx * xn / xd), cy = (LONG)((int64_t)e.cy * yn / yd);
      if (cx && cy) e = {cx, cy};
      return true;
    }
    case U_EMR_SETBRUSHORGEX: s.brushOrg = {rec.I32(0), rec.I32(4)}; return true;
    case U_EMR_SETBKMODE: s.bkMode = rec.I32(0) == TRANSPARENT ? TRANSPARENT : OPAQUE; return true;
    case U_EMR_SETPOLYFILLMODE: s.polyFill = rec.I32(0) == WINDING ? WINDING : ALTERNATE; return true;
    case U_EMR_SETROP2:
      if (rec.I32(0) >= R2_BLACK && rec.I32(0) <= R2_WHITE) s.rop2 = rec.I32(0);
      return true;
    case U_EMR_SETSTRETCHBLTMODE:
      if (rec.I32(0) >= 1 && rec.I32(0) <= 4) s.stretch = rec.I32(0);
      return true;
    case U_EMR_SETTEXTALIGN: s.align = rec.U32(0); return true;
    case U_EMR_SETTEXTCOLOR: s.text = rec.U32(0) & 0xFFFFFF; return true;
    case U_EMR_SETBKCOLOR: s.bk = rec.U32(0) & 0xFFFFFF; return true;
    case U_EMR_SETARCDIRECTION: s.arcDir = rec.I32(0) == AD_CLOCKWISE ? AD_CLOCKWISE : AD_COUNTERCLOCKWISE; return true;
    case U_EMR_SETMITERLIMIT: {
      float f = rec.F32(0);
      // written as a float by most, as an integer by some writers
      double v = std::isfinite(f) && f >= 1 && f < 1e6 ? f : (double)rec.U32(0);
      if (v >= 1 && v < 1e6) s.miter = v;
      return true;
    }
    case U_EMR_MOVETOEX:
      s.cur = {(double)rec.I32(0), (double)rec.I32(4)};
      if (pathOpen_) path_.MoveTo(Dev(s.cur.x, s.cur.y));
      return true;
    case U_EMR_LINETO: {
      Pt to{(double)rec.I32(0), (double)rec.I32(4)};
      if (pathOpen_) {
        if (path_.figs.empty() || path_.figs.back().closed) path_.MoveTo(Dev(s.cur.x, s.cur.y));
        path_.LineTo(Dev(to.x, to.y));
      } else {
        LineCall(Dev(s.cur.x, s.cur.y), Dev(to.x, to.y));
      }
      s.cur = to;
      return true;
    }
    case U_EMR_SETPIXELV: {
      if (!need(12) || pathOpen_) return true;
      Pt p = Dev(rec.I32(0), rec.I32(4));
      RECTL d{Px(p.x), Px(p.y), Px(p.x) + 1, Px(p.y) + 1};
      std::unique_ptr<BrushImpl> br = SolidBrush(rec.U32(8));
      Call c;
      if (!Clip(c, d)) return true;
      POINTL org{0, 0};
      bool ok = Hooked(HOOK_BITBLT) && t_.drv->bitBlt &&
                t_.drv->bitBlt(t_.pso, nullptr, nullptr, &c.clip.co, nullptr, &d, nullptr, nullptr, &br->bo, &org, 0xF0F0);
      if (!ok) ok = EngBitBlt(t_.pso, nullptr, nullptr, &c.clip.co, nullptr, &d, nullptr, nullptr, &br->bo, &org, 0xF0F0);
      Count(ok);
      return true;
    }
    case U_EMR_RECTANGLE:
      RectangleCall(rec.I32(0), rec.I32(4), rec.I32(8), rec.I32(12));
      return true;
    case U_EMR_ELLIPSE: {
      Pt c[4];
      bool axis;
      ShapeBox(rec.I32(0), rec.I32(4), rec.I32(8), rec.I32(12), c, &axis);
      gfx::InsetBox(c, InsideFrameInset());
      BoxMap bm = BoxMap::Of(c);
      DPath p;
      gfx::AddEllipse(p, bm);
      Draw(p, true, true);
      return true;
    }
    case U_EMR_ROUNDRECT: {
      if (!need(24)) return false;
      LONG l = rec.I32(0), t = rec.I32(4), rr = rec.I32(8), bb = rec.I32(12), w = rec.I32(16), h = rec.I32(20);
      Pt c[4];
      bool axis;
      ShapeBox(l, t, rr, bb, c, &axis);
      gfx::InsetBox(c, InsideFrameInset());
      BoxMap bm = BoxMap::Of(c);
      double bw = std::fabs((double)(rr - l)), bh = std::fabs((double)(bb - t));
      double ru = bw > 0 ? std::min(0.5, std::fabs(w) / 2.0 / bw) : 0;
      double rv = bh > 0 ? std::min(0.5, std::fabs(h) / 2.0 / bh) : 0;
      DPath p;
      gfx::AddRoundRect(p, bm, ru, rv);
      Draw(p, true, true);
      return true;
    }
    case U_EMR_ARC:
    case U_EMR_ARCTO:
    case U_EMR_CHORD:
    case U_EMR_PIE:
      if (!need(32)) return false;
      Arc(b, type == U_EMR_ARC ? 0 : type == U_EMR_ARCTO ? 1 : type == U_EMR_CHORD ? 2 : 3);
      return true;
    case U_EMR_POLYBEZIER:
    case U_EMR_POLYGON:
    case U_EMR_POLYLINE:
    case U_EMR_POLYBEZIERTO:
    case U_EMR_POLYLINETO:
    case U_EMR_POLYBEZIER16:
    case U_EMR_POLYGON16:
    case U_EMR_POLYLINE16:
    case U_EMR_POLYBEZIERTO16:
    case U_EMR_POLYLINETO16: {
      if (!need(20)) return false;
      bool small = type >= U_EMR_POLYBEZIER16;
      uint32_t count = rec.U32(16);
      if ((uint64_t)count * (small ? 4 : 8) > bn - 20) return false;
      std::vector<POINT> pts(count);
      for (uint32_t i = 0; i < count; ++i)
        pts[i] = small ? POINT{rec.I16(20 + 4 * i), rec.I16(22 + 4 * i)} : POINT{rec.I32(20 + 8 * i), rec.I32(24 + 8 * i)};
      Poly(pts, small ? type - (U_EMR_POLYBEZIER16 - U_EMR_POLYBEZIER) : type);
      return true;
    }
    case U_EMR_POLYPOLYLINE:
    case U_EMR_POLYPOLYGON:
    case U_EMR_POLYPOLYLINE16:
    case U_EMR_POLYPOLYGON16: {
      if (!need(24)) return false;
      bool small = type >= U_EMR_POLYPOLYLINE16;
      uint32_t nPolys = rec.U32(16), total = rec.U32(20);
      uint64_t bytes = (uint64_t)nPolys * 4 + (uint64_t)total * (small ? 4 : 8);
      if (bytes > bn - 24) return false;
      std::vector<uint32_t> counts(nPolys);
      for (uint32_t i = 0; i < nPolys; ++i) counts[i] = rec.U32(24 + 4 * i);
      const uint8_t* p = b + 24 + 4 * nPolys;
      std::vector<POINT> pts(total);
      for (uint32_t i = 0; i < total; ++i)
        pts[i] = small ? POINT{base::LoadLeI16(p + 4 * i), base::LoadLeI16(p + 2 + 4 * i)} : POINT{base::LoadLeI32(p + 8 * i), base::LoadLeI32(p + 4 + 8 * i)};
      PolyPoly(pts, counts, type == U_EMR_POLYPOLYGON || type == U_EMR_POLYPOLYGON16);
      return true;
    }
    case U_EMR_BEGINPATH:
      pathOpen_ = true;
      path_ = DPath{};
      return true;
    case U_EMR_ENDPATH: pathOpen_ = false; return true;
    case U_EMR_ABORTPATH:
      pathOpen_ = false;
      path_ = DPath{};
      return true;
    case U_EMR_CLOSEFIGURE:
      if (pathOpen_) path_.Close();
      return true;
    case U_EMR_FLATTENPATH: {
      if (pathOpen_) return true;
      DPath flat;
      std::unique_ptr<PathImpl> pi = ToPathObj(path_, false);
      PathGeometry g = pi->g.Flattened();
      for (auto& f : g.figs) {
        if (f.pts.empty()) continue;
        flat.MoveTo({f.pts[0].x / 16.0, f.pts[0].y / 16.0});
        for (size_t i = 1; i < f.pts.size(); ++i) flat.LineTo({f.pts[i].x / 16.0, f.pts[i].y / 16.0});
        if (f.closed) flat.Close();
      }
      path_ = flat;
      return true;
    }
    case U_EMR_WIDENPATH: ++st_->skipped; return true;
    case U_EMR_FILLPATH:
    case U_EMR_STROKEPATH:
    case U_EMR_STROKEANDFILLPATH: {
      if (pathOpen_) return true;
      DPath p = path_;
      path_ = DPath{};
      if (type == U_EMR_FILLPATH)
        for (auto& f : p.figs) f.closed = true;
      if (type == U_EMR_STROKEANDFILLPATH)
        for (auto& f : p.figs) f.closed = true;
      Draw(p, type != U_EMR_STROKEPATH, type != U_EMR_FILLPATH);
      return true;
    }
    case U_EMR_SELECTCLIPPATH: {
      if (pathOpen_) return true;
      DPath p = path_;
      path_ = DPath{};
      for (auto& f : p.figs) f.closed = true;
      std::unique_ptr<PathImpl> pi = ToPathObj(p, false);
      Mask m = FillCoverage(pi->g, s.polyFill == WINDING ? FP_WINDINGMODE : FP_ALTERNATEMODE, area_);
      CombineClip(RegionFromMask(m), rec.I32(0));
      return true;
    }
    case U_EMR_INTERSECTCLIPRECT:
    case U_EMR_EXCLUDECLIPRECT: {
      if (!need(16)) return false;
      RECTL d = DevRect(rec.I32(0), rec.I32(4), rec.I32(8), rec.I32(12));
      CombineClip(Region::FromRect(d), type == U_EMR_INTERSECTCLIPRECT ? RGN_AND : RGN_DIFF);
      return true;
    }
    case U_EMR_OFFSETCLIPRGN: {
      if (s.clip) {
        Mat m = LogToDev();
        s.clip->Offset(Px(rec.I32(0) * m.a), Px(rec.I32(4) * m.d));
      }
      return true;
    }
    case U_EMR_SETMETARGN:
      if (s.clip) {
        meta_ = meta_ ? meta_->Intersect(*s.clip) : *s.clip;
        s.clip.reset();
      }
      return true;
    case U_EMR_EXTSELECTCLIPRGN: {
      if (!need(8)) return false;
      uint32_t cb = rec.U32(0), mode = rec.U32(4);
      if (cb > bn - 8) return Fail("a clip region runs past its record");
      if (cb == 0) {
        if (mode == RGN_COPY) s.clip.reset();
        return true;
      }
      Region rg;
      if (!RegionData(b + 8, cb, t_.origin, &rg)) return Fail("a clip region is damaged");
      CombineClip(rg, (int)mode);
      return true;
    }
    case U_EMR_FILLRGN:
    case U_EMR_PAINTRGN: {
      bool fill = type == U_EMR_FILLRGN;
      uint32_t head = fill ? 24 : 20;
      if (!need(head)) return false;
      uint32_t cb = rec.U32(16);
      if (cb > bn - head) return false;
      Region rg;
      if (!RegionData(b + head, cb, t_.origin, &rg)) return Fail("a region is damaged");
      if (pathOpen_) return true;
      if (fill) {
        Object stock;
        const Object* o = Obj(rec.U32(20), &stock);
        if (!o || !std::holds_alternative<BrushSpec>(*o)) return true;
        FillRgn(rg, std::get<BrushSpec>(*o));
      } else {
        FillRgn(rg, s.brush);
      }
      return true;
    }
    case U_EMR_CREATEPEN: {
      if (!need(20)) return false;
      uint32_t ih = rec.U32(0);
      PenSpec p;
      p.style = rec.U32(4);
      p.width = rec.I32(8);
      p.color = rec.U32(16) & 0xFFFFFF;
      if (ih && ih < objects_.size()) objects_[ih] = p;
      return true;
    }
    case U_EMR_EXTCREATEPEN: {
      if (!need(44)) return false;
      uint32_t ih = rec.U32(0);
      PenSpec p;
      p.ext = true;
      p.style = rec.U32(20);
      p.width = rec.U32(24);
      p.brushStyle = rec.U32(28);
      p.color = rec.U32(32) & 0xFFFFFF;
      p.hatch = rec.U32(36);
      uint32_t nEntries = rec.U32(40);
      if ((uint64_t)nEntries * 4 > bn - 44) return false;
      for (uint32_t i = 0; i < nEntries && i < 64; ++i) p.user.push_back(rec.U32(44 + 4 * i));
      if ((p.style & PS_TYPE_MASK) == PS_COSMETIC) p.width = 0;
      if (ih && ih < objects_.size()) objects_[ih] = p;
      return true;
    }
    case U_EMR_CREATEBRUSHINDIRECT: {
      if (!need(16)) return false;
      uint32_t ih = rec.U32(0);
      BrushSpec br;
      br.style = rec.U32(4);
      br.color = rec.U32(8) & 0xFFFFFF;
      br.hatch = rec.U32(12);
      if (br.style != BS_SOLID && br.style != BS_HATCHED && br.style != BS_NULL) br.style = BS_SOLID;
      if (ih && ih < objects_.size()) objects_[ih] = br;
      return true;
    }
    case U_EMR_CREATEDIBPATTERNBRUSHPT:
    case U_EMR_CREATEMONOBRUSH: {
      if (!need(24)) return false;
      uint32_t ih = rec.U32(0), usage = rec.U32(4), offBmi = rec.U32(8), cbBmi = rec.U32(12), offBits = rec.U32(16),
               cbBits = rec.U32(20);
      if ((uint64_t)offBmi + cbBmi > n || (uint64_t)offBits + cbBits > n || cbBmi < 40)
        return Fail("a pattern brush bitmap is damaged");
      BrushSpec br;
      br.style = BS_DIBPATTERNPT;
      br.usage = usage;
      br.mono = type == U_EMR_CREATEMONOBRUSH;
      br.dib.assign(r + offBmi, r + offBmi + cbBmi);
      br.dib.insert(br.dib.end(), r + offBits, r + offBits + cbBits);
      if (ih && ih < objects_.size()) objects_[ih] = std::move(br);
      return true;
    }
    case U_EMR_EXTCREATEFONTINDIRECTW: {
      if (!need(4 + sizeof(LOGFONTW) - 64)) return false;
      uint32_t ih = rec.U32(0);
      LOGFONTW lf{};
      memcpy(&lf, b + 4, std::min<size_t>(sizeof lf, bn - 4));
      lf.lfFaceName[LF_FACESIZE - 1] = 0;
      if (ih && ih < objects_.size()) objects_[ih] = lf;
      return true;
    }
    case U_EMR_SELECTOBJECT: {
      Object stock;
      const Object* o = Obj(rec.U32(0), &stock);
      if (!o) return true;
      if (auto* p = std::get_if<PenSpec>(o)) s.pen = *p;
      if (auto* br = std::get_if<BrushSpec>(o)) s.brush = *br;
      if (auto* f = std::get_if<LOGFONTW>(o)) s.font = *f;
      return true;
    }
    case U_EMR_DELETEOBJECT: {
      uint32_t ih = rec.U32(0);
      if (ih < objects_.size()) objects_[ih] = std::monostate{};
      return true;
    }
    case U_EMR_EXTTEXTOUTW:
    case U_EMR_EXTTEXTOUTA:
      if (!need(68)) return false;
      return Text(r, n, type == U_EMR_EXTTEXTOUTW);
    case U_EMR_BITBLT:
    case U_EMR_STRETCHBLT:
    case U_EMR_ALPHABLEND:
    case U_EMR_TRANSPARENTBLT:
      if (!need(type == U_EMR_BITBLT ? 92 : 100)) return false;
      Blit(r, n, type);
      return true;
    case U_EMR_STRETCHDIBITS:
      if (!need(72)) return false;
      StretchDib(r, n, false);
      return true;
    case U_EMR_SETDIBITSTODEVICE:
      if (!need(68)) return false;
      StretchDib(r, n, true);
      return true;
    case U_EMR_GRADIENTFILL:
      if (!need(28)) return false;
      Gradient(b, bn);
      return true;
    case U_EMR_EXTESCAPE:
    case U_EMR_DRAWESCAPE: {
      if (!need(8)) return false;
      uint32_t code = rec.U32(0), cb = rec.U32(4);
      if (cb > bn - 8) return Fail("escape data runs past its record");
      if (t_.escape) t_.escape(code, cb, const_cast<uint8_t*>(b + 8));
      return true;
    }
  }
  ++st_->skipped;
  return true;
}

}  // namespace

bool PlayPage(const uint8_t* emf, size_t size, PageTarget& target, PageStats* stats) {
  PageStats local;
  PageStats* s = stats ? stats : &local;
  *s = PageStats{};
  if (!target.pso || !target.drv) {
    s->error = "no surface to draw the page on";
    return false;
  }
  Player p(target, s);
  return p.Run(emf, size);
}

}  // namespace cvx::ddi
