// Font and string objects: faces found through fontconfig, glyph bitmaps
// and outlines from FreeType, IFIMETRICS, and the enumeration of a
// string's glyph positions.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <mutex>

#include "platform/base/error.h"
#include "platform/ddi/engine.h"
#include "platform/gfx/fontface.h"
#include "platform/gfx/glyphs.h"

namespace cvx::ddi {

// Turns font requests into realised fonts and hands out their glyphs as bitmaps or paths.
// RealizeFont picks a long-lived face record, fills the FONTOBJ, its IFIMETRICS block and its
// transform, and attaches a bitmap store. GlyphData then renders a glyph on first demand and
// caches it, and StrImpl::FillDefs points a string's positions at the cached data for the STROBJ
// enumeration. Fonts share FreeType faces, so size and transform belong to whoever set them last:
// they are set again under FtMu before a glyph is loaded. Where a glyph cache lock is needed too,
// it is taken before FtMu.
struct FaceFile {
  std::string path;
  FT_Face face = nullptr;
  FaceMetrics m;
  std::u16string family, style;
  bool bold = false, mono = false, serif = false;
  // Empty until first asked for. Face records are not freed, so the pointer given to a driver
  // outlives the font object.
  std::vector<uint8_t> fileBytes;  // FONTOBJ_pvTrueTypeFontFile
  // The glyph index of each of the first 256 characters, plus one (0: not
  // looked up yet), read without the FreeType lock: a face's character map
  // does not change, and most text is in this range.
  std::atomic<uint32_t> latinIndex[256]{};
};

// Callers keep the addresses of bitsData and pathData, whose gdf points into `bits` or `path`, so
// an entry must stay in place and unchanged once filled. Entries of a shared store hold bitmaps,
// those of a font's own map hold paths.
struct GlyphEntry {
  GLYPHDATA bitsData{};
  GLYPHDATA pathData{};
  std::vector<uint8_t> bits;  // GLYPHBITS
  std::unique_ptr<PathImpl> path;
  // Set last, once the data is complete. A failed attempt leaves them false, so the next request
  // tries again.
  bool haveBits = false, havePath = false;
};

// Glyph bitmaps depend only on the face and the realisation (size, stretch,
// angle, simulated italic and bold), not on the page or the job: a store is
// shared by every font realised alike, so that a job's pages render each
// glyph once instead of once a page.
struct GlyphBitsStore {
  // Guards the map and the filling of its entries; a finished entry is read without it.
  std::mutex mu;
  std::map<HGLYPH, std::unique_ptr<GlyphEntry>> glyphs;
};

namespace {

// The stores of the fonts realised last, most recent first. Fonts larger
// than kSharedEmLimit pixels (whose bitmaps are large) keep theirs to
// themselves.
constexpr size_t kSharedStores = 32;
constexpr double kSharedEmLimit = 512;
// Must hold every setting that changes a rendered bitmap, or fonts that differ would share glyphs.
// The doubles are compared exactly: em sizes 12 and 12.01 get separate stores.
struct StoreKey {
  const FaceFile* face;
  double emPx, xScale, angle;
  bool italic, simBold;
  bool operator==(const StoreKey&) const = default;
};
std::shared_ptr<GlyphBitsStore> BitsStoreFor(const StoreKey& key) {
  // Written as a negation so that a NaN size also gets a private store.
  if (!(key.emPx <= kSharedEmLimit)) return std::make_shared<GlyphBitsStore>();
  // Allocated once and not destroyed, so that a font realised during program exit still finds the
  // lock and the list.
  static std::mutex* mu = new std::mutex;
  static auto* recent = new std::list<std::pair<StoreKey, std::shared_ptr<GlyphBitsStore>>>;
  std::lock_guard<std::mutex> lock(*mu);
  for (auto it = recent->begin(); it != recent->end(); ++it) {
    if (it->first == key) {
      // Moves the list node to the front without copying it, which keeps the order most recent
      // first.
      recent->splice(recent->begin(), *recent, it);
      return recent->front().second;
    }
  }
  recent->emplace_front(key, std::make_shared<GlyphBitsStore>());
  // Drops only the list's reference: fonts still holding the store keep their glyphs, while a
  // later font with the same key starts a new one.
  if (recent->size() > kSharedStores) recent->pop_back();
  return recent->front().second;
}

// FreeType faces are shared by every font object: one lock for all of them.
std::recursive_mutex& FtMu() {
  static std::recursive_mutex* m = new std::recursive_mutex;
  return *m;
}

using gfx::Family;

// The face of a family in the file the system keeps it in; null when there
// is no such file.
FaceFile* LoadFace(Family fam, bool bold) {
  static auto* faces = new std::map<std::string, FaceFile*>;
  std::lock_guard<std::recursive_mutex> lock(FtMu());
  std::string path = gfx::FaceFilePath(fam, bold);
  // A new path inserts a null entry. When opening fails it stays null, so the next request tries
  // the file again.
  FaceFile*& f = (*faces)[path];
  if (f) return f;
  FT_Face face = nullptr;
  gfx::FaceMetrics m;
  if (!gfx::OpenFace(fam, bold, &face, &m)) return nullptr;
  auto* ff = new FaceFile;
  ff->path = gfx::FaceFilePath(fam, bold);
  ff->face = face;
  ff->bold = bold;
  ff->mono = fam == Family::Mono;
  ff->serif = fam == Family::Serif;
  ff->family = gfx::FamilyName(fam);
  ff->style = bold ? u"Bold" : u"Book";
  ff->m = m;
  f = ff;
  return f;
}

// A bold request the family has no bold face for is served by its regular
// face (the engine then makes it bold); a family without faces by Sans.
FaceFile* FaceFor(const LOGFONTW& lf) {
  Family fam = gfx::ChooseFamily(lf);
  FaceFile* f = LoadFace(fam, gfx::IsBold(lf));
  if (!f && gfx::IsBold(lf)) f = LoadFace(fam, false);
  // Null is returned only when the regular Sans face cannot be loaded either, so callers must
  // check.
  if (!f) f = LoadFace(Family::Sans, false);
  return f;
}

// The widening of a simulated bold glyph outline, in 26.6 units of a face
// sized to the em (as Prepare sizes it): about a 24th of the em.
FT_Pos EmboldenStrength(const FontImpl* f) { return (FT_Pos)std::lround(f->emPx * 64 / 24); }

// Size and transform of a font object on its face (under FtMu).
bool Prepare(FontImpl* f) {
  FT_Face face = f->face->face;
  // At 72 dpi a point is a pixel, so the em height passes straight through in 26.6: 12.5 pixels
  // become 800.
  if (FT_Set_Char_Size(face, 0, (FT_F26Dot6)std::lround(f->emPx * 64), 72, 72) != 0) return false;
  double c = std::cos(f->angle), s = std::sin(f->angle);
  // A slant of one fifth of the height, about 11 degrees.
  double shear = f->italic ? 0.2 : 0.0;
  // glyph space (y up): stretch x, shear, then turn
  double a = f->xScale, b = shear, cc = 0, d = 1;
  // The rotation multiplied by the stretch and shear, in 16.16. Upright italic text without
  // stretch gives xx = 65536, xy = 13107, yx = 0, yy = 65536.
  FT_Matrix mat;
  mat.xx = (FT_Fixed)std::lround((c * a - s * cc) * 65536);
  mat.xy = (FT_Fixed)std::lround((c * b - s * d) * 65536);
  mat.yx = (FT_Fixed)std::lround((s * a + c * cc) * 65536);
  mat.yy = (FT_Fixed)std::lround((s * b + c * d) * 65536);
  // FreeType applies this when a glyph is loaded and keeps it on the face afterwards, so the next
  // font using the face must replace it.
  FT_Set_Transform(face, &mat, nullptr);
  return true;
}

// Collects an outline through FreeType's decompose callbacks, with `u` pointing at the sink. A
// nonzero return stops the decomposition and makes it fail.
struct OutlineSink {
  PathGeometry g;
  // Current point in FreeType's own units, before Fix rounds it; Conic needs it as the start of
  // its curve.
  FT_Vector last{0, 0};
  // 26.6 with y up becomes 28.4 with y down: one pixel, 64 units, becomes 16. The division
  // truncates toward zero.
  static POINTFIX Fix(const FT_Vector* v) { return {(FIX)(v->x / 4), (FIX)(-v->y / 4)}; }
  static int Move(const FT_Vector* to, void* u) {
    auto* o = static_cast<OutlineSink*>(u);
    PathFigure f;
    f.pts.push_back(Fix(to));
    f.kinds.push_back(0);
    // Glyph contours close implicitly; FreeType sends no closing callback.
    f.closed = true;
    o->g.figs.push_back(std::move(f));
    o->last = *to;
    return 0;
  }
  static int Line(const FT_Vector* to, void* u) {
    auto* o = static_cast<OutlineSink*>(u);
    // A segment needs a figure begun by Move; without one, back() would be invalid.
    if (o->g.figs.empty()) return 1;
    o->g.figs.back().pts.push_back(Fix(to));
    o->g.figs.back().kinds.push_back(1);
    o->last = *to;
    return 0;
  }
  static int Conic(const FT_Vector* c, const FT_Vector* to, void* u) {
    auto* o = static_cast<OutlineSink*>(u);
    if (o->g.figs.empty()) return 1;
    FT_Vector p0 = o->last;
    // Raises the quadratic curve to an equal cubic, each control point lying two thirds of the way
    // from an end to `c`. In one axis, from 0 through 96 to 192 gives 64 and 128.
    FT_Vector c1{p0.x + 2 * (c->x - p0.x) / 3, p0.y + 2 * (c->y - p0.y) / 3};
    FT_Vector c2{to->x + 2 * (c->x - to->x) / 3, to->y + 2 * (c->y - to->y) / 3};
    return Cubic(&c1, &c2, to, u);
  }
  static int Cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
    auto* o = static_cast<OutlineSink*>(u);
    if (o->g.figs.empty()) return 1;
    auto& f = o->g.figs.back();
    // Each curve adds three points of kind 2, the grouping PathFigure expects.
    for (const FT_Vector* v : {c1, c2, to}) {
      f.pts.push_back(Fix(v));
      f.kinds.push_back(2);
    }
    o->last = *to;
    return 0;
  }
};

}  // namespace

// Registers the address of the embedded FONTOBJ, which is how FontOf gets from a driver's pointer
// back to this record; hence the record cannot be copied.
FontImpl::FontImpl() { TrackObject(&fo, kFontMagic, this); }
FontImpl::~FontImpl() { UntrackObject(&fo); }
StrImpl::StrImpl() { TrackObject(&so, kStrMagic, this); }
StrImpl::~StrImpl() { UntrackObject(&so); }

FontImpl* FontOf(FONTOBJ* pfo) { return static_cast<FontImpl*>(TrackedObject(pfo, kFontMagic)); }
StrImpl* StrOf(STROBJ* pstro) { return static_cast<StrImpl*>(TrackedObject(pstro, kStrMagic)); }

// On failure `out` is left untouched.
bool FaceMetricsOf(const LOGFONTW& lf, FaceMetrics* out) {
  FaceFile* f = FaceFor(lf);
  if (!f) return false;
  *out = f->m;
  return true;
}

std::unique_ptr<FontImpl> RealizeFont(const LOGFONTW& lf, double emPx, double xScale, double angleRad, SIZE dpi,
                                      ULONG uniq) {
  FaceFile* face = FaceFor(lf);
  // glyph bitmaps of larger fonts would not fit in memory
  if (!face || !(emPx > 0) || emPx > 12000 || !(xScale < 100)) return nullptr;
  auto f = std::make_unique<FontImpl>();
  f->face = face;
  f->emPx = emPx;
  // A stretch of zero or less counts as none. The store key below uses this corrected value, so
  // such fonts share with unstretched ones.
  f->xScale = xScale > 0 ? xScale : 1;
  f->angle = angleRad;
  f->italic = lf.lfItalic != 0;
  f->simBold = gfx::IsBold(lf) && !face->bold;
  f->bits = BitsStoreFor({face, f->emPx, f->xScale, f->angle, f->italic, f->simBold});
  const FaceMetrics& m = face->m;
  // Device pixels per font unit: a 32 pixel em on a face of 2048 units gives 1/64.
  double scale = emPx / m.upem;
  FONTOBJ& fo = f->fo;
  fo.iUniq = uniq;
  fo.iFace = face->mono ? 3 : face->serif ? 2 : 1;
  // Rounded up with one spare pixel, and based on at least the em width.
  fo.cxMax = (ULONG)std::ceil(std::max(m.bboxWidth, m.upem) * scale * f->xScale) + 1;
  // a bold request served by a face without its own bold is made bold by the engine
  fo.flFontType = FO_TYPE_TRUETYPE | (f->italic ? FO_SIM_ITALIC : 0) | (f->simBold ? FO_SIM_BOLD : 0) | FO_EM_HEIGHT;
  // The record's address serves as the identifier; it stays unique because face records are not
  // freed.
  fo.iTTUniq = (ULONG_PTR)face;
  fo.iFile = (ULONG_PTR)face;
  fo.sizLogResPpi = dpi;
  // Em height in points: 50 pixels at 600 dpi are 6 points. Zero when the resolution is unknown.
  fo.ulStyleSize = dpi.cy > 0 ? (ULONG)std::lround(emPx * 72 / dpi.cy) : 0;
  fo.pvProducer = f.get();
  // IFIMETRICS followed by the family, style and face names
  std::u16string family = face->family, style = face->style, faceName = face->family;
  if (face->bold) faceName += u" Bold";
  // Names start at the next multiple of 8. The offsets count bytes from the start of the block,
  // and each name has room for its terminator: 11 characters take 24 bytes.
  size_t base = (sizeof(IFIMETRICS) + 7) & ~(size_t)7;
  size_t famOff = base, styleOff = famOff + (family.size() + 1) * 2, faceOff = styleOff + (style.size() + 1) * 2,
         uniqOff = faceOff + (faceName.size() + 1) * 2, total = uniqOff + (faceName.size() + 1) * 2;
  // The zero fill supplies the terminators, since the copies below leave them out.
  f->ifi.assign(total, 0);
  IFIMETRICS ifi{};
  ifi.cjThis = (ULONG)total;
  ifi.dpwszFamilyName = (LONG_PTR)famOff;
  ifi.dpwszStyleName = (LONG_PTR)styleOff;
  ifi.dpwszFaceName = (LONG_PTR)faceOff;
  ifi.dpwszUniqueName = (LONG_PTR)uniqOff;
  ifi.jWinCharSet = ANSI_CHARSET;
  ifi.jWinPitchAndFamily = (BYTE)(face->mono ? (FIXED_PITCH | FF_MODERN) : (VARIABLE_PITCH | (face->serif ? FF_ROMAN : FF_SWISS)));
  ifi.usWinWeight = face->bold ? 700 : 400;
  ifi.flInfo = FM_INFO_TECH_TRUETYPE | FM_INFO_ARB_XFORMS | FM_INFO_RETURNS_OUTLINES | FM_INFO_RETURNS_BITMAPS |
               FM_INFO_1BPP | FM_INFO_RIGHT_HANDED | (face->mono ? FM_INFO_OPTICALLY_FIXED_PITCH : 0);
  ifi.fsSelection = (USHORT)((face->bold ? FM_SEL_BOLD : 0) | (f->italic ? FM_SEL_ITALIC : 0) |
                             (!face->bold && !f->italic ? FM_SEL_REGULAR : 0));
  // FWORD is a signed 16-bit type, so larger values are capped instead of wrapping negative.
  ifi.fwdUnitsPerEm = (FWORD)std::min(m.upem, 32767);
  ifi.fwdWinAscender = (FWORD)m.winAscent;
  ifi.fwdWinDescender = (FWORD)m.winDescent;
  ifi.fwdMacAscender = (FWORD)m.winAscent;
  // The Windows descent is a positive distance below the baseline, while the Mac and typographic
  // ones are coordinates with y up, hence the sign.
  ifi.fwdMacDescender = (FWORD)-m.winDescent;
  ifi.fwdTypoAscender = (FWORD)m.winAscent;
  ifi.fwdTypoDescender = (FWORD)-m.winDescent;
  ifi.fwdAveCharWidth = (FWORD)m.avgWidth;
  ifi.fwdMaxCharInc = (FWORD)std::min(m.bboxWidth, 32767);
  ifi.fwdUnderscoreSize = (FWORD)m.ulThick;
  ifi.fwdUnderscorePosition = (FWORD)m.ulPos;
  ifi.fwdStrikeoutSize = (FWORD)m.strikeThick;
  ifi.fwdStrikeoutPosition = (FWORD)m.strikePos;
  ifi.chFirstChar = 0x20;
  ifi.chLastChar = 0xFF;
  ifi.chDefaultChar = '?';
  ifi.chBreakChar = ' ';
  ifi.wcFirstChar = 0x20;
  ifi.wcLastChar = 0xFFFC;
  ifi.wcDefaultChar = u'?';
  ifi.wcBreakChar = u' ';
  ifi.ptlBaseline = {1, 0};
  ifi.ptlAspect = {1, 1};
  ifi.ptlCaret = {0, 1};
  // In font units with y up, so the top is yMax and is larger than the bottom.
  ifi.rclFontBox = {(LONG)face->face->bbox.xMin, (LONG)face->face->bbox.yMax, (LONG)face->face->bbox.xMax,
                    (LONG)face->face->bbox.yMin};
  memcpy(ifi.achVendId, "CVX ", 4);
  memcpy(f->ifi.data(), &ifi, sizeof ifi);
  memcpy(f->ifi.data() + famOff, family.c_str(), family.size() * 2);
  memcpy(f->ifi.data() + styleOff, style.c_str(), style.size() * 2);
  memcpy(f->ifi.data() + faceOff, faceName.c_str(), faceName.size() * 2);
  memcpy(f->ifi.data() + uniqOff, faceName.c_str(), faceName.size() * 2);
  // notional (font units, y up) to device (y down)
  double c = std::cos(angleRad), s = std::sin(angleRad);
  // With angle 0 and a scale of 1/64 this is {1/64, 0, 0, -1/64}: a point 640 units above the
  // baseline lands at device y -10.
  f->xform.m = {(FLOATL)(c * scale * f->xScale), (FLOATL)(-s * scale * f->xScale), (FLOATL)(-s * scale),
                (FLOATL)(-c * scale), 0, 0};
  return f;
}

HGLYPH GlyphIndex(FontImpl* f, char32_t ch) {
  if (!f || !f->face) return 0;
  std::atomic<uint32_t>* known = ch < 256 ? &f->face->latinIndex[ch] : nullptr;
  // Relaxed order is enough: the value stands alone, and threads racing on one character store the
  // same result.
  if (known)
    if (const uint32_t v = known->load(std::memory_order_relaxed)) return v - 1;
  std::lock_guard<std::recursive_mutex> lock(FtMu());
  const HGLYPH hg = (HGLYPH)FT_Get_Char_Index(f->face->face, ch);
  // Index 0, no glyph, is stored as 1, so misses are remembered too. The test keeps the added one
  // from wrapping to 0, the mark for not looked up.
  if (known && hg < 0xFFFFFFFFu) known->store(uint32_t(hg) + 1, std::memory_order_relaxed);
  return hg;
}

int GlyphAdvanceUnits(FontImpl* f, HGLYPH hg) {
  std::lock_guard<std::recursive_mutex> lock(FtMu());
  if (!f || !f->face) return 0;
  // Removes the transform the last Prepare left on the face, which would otherwise turn or stretch
  // the advance.
  FT_Set_Transform(f->face->face, nullptr, nullptr);
  if (FT_Load_Glyph(f->face->face, hg, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return 0;
  return (int)f->face->face->glyph->advance.x;
}

// The result points into a cache and belongs to it: bitmaps live as long as the store, paths as
// long as the font.
GLYPHDATA* GlyphData(FontImpl* f, HGLYPH hg, ULONG mode) {
  if (!f || !f->face || !f->bits || (mode != FO_GLYPHBITS && mode != FO_PATHOBJ)) return nullptr;
  // Bitmaps are shared between fonts and need the store's lock; paths carry an enumeration cursor,
  // so each font keeps its own under its own lock.
  std::lock_guard<std::mutex> fl(mode == FO_GLYPHBITS ? f->bits->mu : f->mu);
  std::unique_ptr<GlyphEntry>& e = mode == FO_GLYPHBITS ? f->bits->glyphs[hg] : f->glyphs[hg];
  if (!e) e = std::make_unique<GlyphEntry>();
  if (mode == FO_GLYPHBITS && e->haveBits) return &e->bitsData;
  if (mode == FO_PATHOBJ && e->havePath) return &e->pathData;
  std::lock_guard<std::recursive_mutex> lock(FtMu());
  FT_Face face = f->face->face;
  if (!Prepare(f)) return nullptr;
  if (mode == FO_GLYPHBITS) {
    gfx::GlyphCoverage cov;
    if (!gfx::RenderGlyph(face, hg, false, &cov, f->simBold ? EmboldenStrength(f) : 0)) return nullptr;
    LONG w = cov.width, h = cov.height;
    LONG ox = cov.left, oy = cov.top;
    std::vector<uint8_t> rows = gfx::OneBitRows(cov);
    // A glyph without ink, such as a space, becomes one clear pixel at the origin, so that drivers
    // still get a valid bitmap along with the advance.
    if (w <= 0 || h <= 0) {
      w = h = 1;
      ox = oy = 0;
      rows.assign(1, 0);
    }
    // Rows are padded to whole bytes: 10 pixels take 2.
    size_t stride = (size_t)(w + 7) / 8;
    e->bits.assign(offsetof(GLYPHBITS, aj) + stride * (size_t)h + 1, 0);
    auto* gb = reinterpret_cast<GLYPHBITS*>(e->bits.data());
    gb->ptlOrigin = {ox, oy};
    gb->sizlBitmap = {w, h};
    memcpy(e->bits.data() + offsetof(GLYPHBITS, aj), rows.data(), rows.size());
    GLYPHDATA& gd = e->bitsData;
    gd.gdf.pgb = gb;
    gd.hg = hg;
    double adv = std::hypot((double)cov.advanceX, (double)cov.advanceY);
    // The length of the advance vector is the advance along the baseline at any angle. Dividing by
    // 4 takes 26.6 to 28.4: 640, ten pixels, becomes 160.
    gd.fxD = (FIX)std::lround(adv / 4);
    gd.fxA = (FIX)(ox * 16);
    gd.fxAB = (FIX)((ox + w) * 16);
    // Ink extents count upward from the baseline, the bitmap's rows downward. With oy = -12 and h
    // = 15 the top is 192 and the bottom -48.
    gd.fxInkTop = (FIX)(-oy * 16);
    gd.fxInkBottom = (FIX)((-oy - h) * 16);
    gd.rclInk = {ox, oy, ox + w, oy + h};
    // 26.6 to 32.32: 64 << 26 is 2^32, one pixel.
    gd.ptqD.x.QuadPart = (LONGLONG)cov.advanceX << 26;
    gd.ptqD.y.QuadPart = (LONGLONG)-cov.advanceY << 26;
    e->haveBits = true;
    return &gd;
  }
  // Asks for the unhinted outline and skips embedded bitmaps, which have no path.
  if (FT_Load_Glyph(face, hg, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return nullptr;
  FT_GlyphSlot slot = face->glyph;
  OutlineSink sink;
  // A glyph in another format yields an empty path, not a failure.
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    // The load has already applied the transform, so the widening acts on the stretched and turned
    // outline.
    if (f->simBold) FT_Outline_Embolden(&slot->outline, EmboldenStrength(f));
    FT_Outline_Funcs fn{};
    fn.move_to = &OutlineSink::Move;
    fn.line_to = &OutlineSink::Line;
    fn.conic_to = &OutlineSink::Conic;
    fn.cubic_to = &OutlineSink::Cubic;
    if (FT_Outline_Decompose(&slot->outline, &fn, &sink) != 0) return nullptr;
  }
  e->path = MakePath(std::move(sink.g));
  GLYPHDATA& gd = e->pathData;
  gd.gdf.ppo = &e->path->po;
  gd.hg = hg;
  double adv = std::hypot((double)slot->advance.x, (double)slot->advance.y);
  gd.fxD = (FIX)std::lround(adv / 4);
  RECTFX b = e->path->g.Bounds();
  // The shift rounds down to whole pixels, also below zero, and the added one makes right and
  // bottom exclusive: xRight 40, or 2.5 pixels, gives 3. The bounds include control points, so the
  // box may exceed the ink.
  gd.rclInk = {b.xLeft >> 4, b.yTop >> 4, (b.xRight >> 4) + 1, (b.yBottom >> 4) + 1};
  gd.ptqD.x.QuadPart = (LONGLONG)slot->advance.x << 26;
  gd.ptqD.y.QuadPart = (LONGLONG)-slot->advance.y << 26;
  e->havePath = true;
  return &gd;
}

bool StrImpl::FillDefs() {
  // Sized before any address is taken, because the positions keep pointers into this vector.
  // Resizing it or `gp` later requires another call.
  defs.assign(gp.size(), GLYPHDEF{});
  ULONG m = mode == FO_PATHOBJ ? FO_PATHOBJ : FO_GLYPHBITS;
  for (size_t i = 0; i < gp.size(); ++i) {
    GLYPHDATA* gd = GlyphData(font, gp[i].hg, m);
    // Stops at the first glyph that fails, with `so` not yet updated; the string must not be used
    // for drawing then.
    if (!gd) return false;
    defs[i] = gd->gdf;
    gp[i].pgdf = &defs[i];
  }
  so.pgp = gp.empty() ? nullptr : gp.data();
  so.cGlyphs = (ULONG)gp.size();
  return true;
}

}  // namespace cvx::ddi

using namespace cvx::ddi;

extern "C" {

VOID STROBJ_vEnumStart(STROBJ* pstro) {
  if (StrImpl* s = StrOf(pstro)) s->pos = 0;
}

BOOL STROBJ_bEnum(STROBJ* pstro, ULONG* pc, PGLYPHPOS* ppgpos) {
  StrImpl* s = StrOf(pstro);
  if (!s || !pc || !ppgpos) {
    SetError(ERROR_INVALID_PARAMETER);
    // Distinct from both TRUE and FALSE, so a caller can tell an error from the last batch.
    return (BOOL)DDI_ERROR;
  }
  // Batches of at most 256: 600 positions come as 256, 256 and 88. The inner min keeps the
  // subtraction from wrapping if the cursor is past the end.
  size_t n = std::min<size_t>(s->gp.size() - std::min(s->pos, s->gp.size()), 256);
  *pc = (ULONG)n;
  *ppgpos = n ? &s->gp[s->pos] : nullptr;
  s->pos += n;
  // TRUE means more remain. The batch that comes with FALSE still holds positions to draw, unless
  // its count is 0.
  return s->pos < s->gp.size() ? TRUE : FALSE;
}

// Shares its cursor with STROBJ_bEnum, so mixing the two continues one enumeration.
BOOL STROBJ_bEnumPositionsOnly(STROBJ* pstro, ULONG* pc, PGLYPHPOS* ppgpos) { return STROBJ_bEnum(pstro, pc, ppgpos); }

DWORD STROBJ_dwGetCodePage(STROBJ*) { return 1252; }

IFIMETRICS* FONTOBJ_pifi(FONTOBJ* pfo) {
  FontImpl* f = FontOf(pfo);
  if (!f || f->ifi.size() < sizeof(IFIMETRICS)) return nullptr;
  // The block stays owned by the font object and goes away with it.
  return reinterpret_cast<IFIMETRICS*>(f->ifi.data());
}

ULONG FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, PVOID* ppvGlyph) {
  FontImpl* f = FontOf(pfo);
  if (!f || cGlyph == 0 || !phg || !ppvGlyph || (iMode != FO_GLYPHBITS && iMode != FO_PATHOBJ)) {
    SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Only the first handle is served, whatever cGlyph says, and the count returned is 1.
  GLYPHDATA* gd = GlyphData(f, phg[0], iMode);
  if (!gd) {
    SetError(ERROR_INVALID_DATA);
    return 0;
  }
  *ppvGlyph = gd;
  return 1;
}

XFORMOBJ* FONTOBJ_pxoGetXform(FONTOBJ* pfo) {
  FontImpl* f = FontOf(pfo);
  return f ? &f->xform.xo : nullptr;
}

PVOID FONTOBJ_pvTrueTypeFontFile(FONTOBJ* pfo, ULONG* pcjFile) {
  FontImpl* f = FontOf(pfo);
  if (!f || !f->face) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::recursive_mutex> lock(FtMu());
  FaceFile* face = f->face;
  // Read once and then kept, under FtMu because fonts share the record. A file that could not be
  // read leaves it empty, so the next call tries again.
  if (face->fileBytes.empty()) {
    std::ifstream in(face->path, std::ios::binary);
    face->fileBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (face->fileBytes.empty()) {
    SetError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  if (pcjFile) *pcjFile = (ULONG)face->fileBytes.size();
  return face->fileBytes.data();
}

}  // extern "C"
