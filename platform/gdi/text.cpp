// Fonts and text: realisation of LOGFONTs on the bundled DejaVu faces,
// metrics, extents, TextOut/ExtTextOut/DrawText, font enumeration.
//
// Only the six faces of the core DejaVu package are used (Sans, Serif, Sans
// Mono, each regular and bold; italics are slanted), so that metrics and
// layout are the same on every machine.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

#include <uemf.h>

#include "platform/base/codepage.h"
#include "platform/gdi/emf_record.h"
#include "platform/gdi/internal.h"
#include "platform/gfx/cairolib.h"
#include "platform/gfx/fontface.h"
#include "platform/gfx/glyphs.h"

namespace cvx::gdi {

namespace {

std::recursive_mutex& FontMutex() {
  static std::recursive_mutex* m = new std::recursive_mutex;
  return *m;
}

enum Family { kSans, kSerif, kMono };


struct FaceFile {
  FT_Face face = nullptr;  // metrics and advances
  FT_Face draw = nullptr;  // sized and turned for drawing
  gfx::FaceMetrics m;
  std::unordered_map<char32_t, int> advance;  // font units
};

FaceFile* LoadFace(Family fam, bool bold) {
  static FaceFile* faces[3][2] = {};
  FaceFile*& f = faces[fam][bold ? 1 : 0];
  if (f) return f;
  FT_Face face = nullptr, drawFace = nullptr;
  gfx::FaceMetrics m;
  if (!gfx::OpenFace((gfx::Family)fam, bold, &face, &m)) return nullptr;
  // Drawing has a face of its own: the sizes and transforms set on it must
  // not reach the metrics read here.
  if (!gfx::OpenFace((gfx::Family)fam, bold, &drawFace, nullptr)) {
    FT_Done_Face(face);
    return nullptr;
  }
  f = new FaceFile;
  f->face = face;
  f->draw = drawFace;
  f->m = m;
  return f;
}

std::u16string Lower(const WCHAR* s) {
  std::u16string r;
  for (; s && *s; ++s) r.push_back(*s >= u'A' && *s <= u'Z' ? (char16_t)(*s + 32) : *s);
  return r;
}

Family ChooseFamily(const LOGFONTW& lf) { return (Family)gfx::ChooseFamily(lf); }

// Faces offered to applications: the DejaVu families and the common face
// names they stand in for.
struct Offered {
  const char16_t* name;
  Family fam;
};
const Offered kOffered[] = {{u"Arial", kSans},           {u"Courier New", kMono},     {u"DejaVu Sans", kSans},
                            {u"DejaVu Sans Mono", kMono}, {u"DejaVu Serif", kSerif}, {u"Times New Roman", kSerif}};

}  // namespace

struct RealFont {
  LOGFONTW lf{};
  FaceFile* file = nullptr;
  Family fam = kSans;
  bool bold = false, italic = false;
  double em = 16;      // logical units
  double xs = 1;       // horizontal stretch from lfWidth
  double scale = 1;    // logical units per font unit
  std::u16string face;
  TEXTMETRICW tm{};
  int Advance(char32_t ch) {
    auto it = file->advance.find(ch);
    int adv;
    if (it != file->advance.end()) {
      adv = it->second;
    } else {
      adv = 0;
      if (FT_Load_Char(file->face, ch, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0)
        adv = (int)file->face->glyph->advance.x;
      else if (FT_Load_Char(file->face, u'?', FT_LOAD_NO_SCALE) == 0)
        adv = (int)file->face->glyph->advance.x;
      file->advance[ch] = adv;
    }
    return gfx::RoundLong(adv * scale * xs);
  }
};

std::shared_ptr<RealFont> RealizeFont(const LOGFONTW& lf) {
  std::lock_guard<std::recursive_mutex> lock(FontMutex());
  static std::map<std::string, std::shared_ptr<RealFont>>* cache = new std::map<std::string, std::shared_ptr<RealFont>>;
  // the font asked for last, before the cache (each text call asks again)
  static LOGFONTW* lastAsked = new LOGFONTW{};
  static std::shared_ptr<RealFont>* last = new std::shared_ptr<RealFont>;
  if (*last && std::memcmp(lastAsked, &lf, sizeof(LOGFONTW)) == 0) return *last;
  std::string key((const char*)&lf, sizeof(LOGFONTW));
  auto it = cache->find(key);
  if (it != cache->end()) {
    *lastAsked = lf;
    *last = it->second;
    return it->second;
  }
  auto f = std::make_shared<RealFont>();
  f->lf = lf;
  f->fam = ChooseFamily(lf);
  f->bold = lf.lfWeight >= 600;
  f->italic = lf.lfItalic != 0;
  f->file = LoadFace(f->fam, f->bold);
  if (!f->file && f->bold) f->file = LoadFace(f->fam, false);  // the engine makes it bold
  if (!f->file) f->file = LoadFace(kSans, false);
  if (!f->file) return nullptr;
  const gfx::FaceMetrics& ff = f->file->m;
  int cell = ff.winAscent + ff.winDescent;
  if (lf.lfHeight < 0)
    f->em = -(double)lf.lfHeight;
  else if (lf.lfHeight > 0)
    f->em = (double)lf.lfHeight * ff.upem / cell;
  else
    f->em = 16.0 * ff.upem / cell;
  f->scale = f->em / ff.upem;
  double naturalAvg = ff.avgWidth * f->scale;
  if (lf.lfWidth > 0 && naturalAvg > 0) f->xs = lf.lfWidth / naturalAvg;
  // the face name reported back
  std::u16string want = Lower(lf.lfFaceName);
  f->face = gfx::FamilyName((gfx::Family)f->fam);
  for (const auto& o : kOffered)
    if (Lower((const WCHAR*)o.name) == want && o.fam == f->fam) f->face = o.name;
  TEXTMETRICW& tm = f->tm;
  tm.tmAscent = (LONG)std::lround(ff.winAscent * f->scale);
  tm.tmDescent = (LONG)std::lround(ff.winDescent * f->scale);
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  tm.tmInternalLeading = tm.tmHeight - (LONG)std::lround(f->em);
  if (tm.tmInternalLeading < 0) tm.tmInternalLeading = 0;
  int ext = ff.lineGap - (cell - (ff.hheaAscent - ff.hheaDescent));
  tm.tmExternalLeading = ext > 0 ? (LONG)std::lround(ext * f->scale) : 0;
  tm.tmAveCharWidth = (LONG)std::lround(naturalAvg * f->xs);
  tm.tmMaxCharWidth = (LONG)std::lround(ff.bboxWidth * f->scale * f->xs);
  tm.tmWeight = f->bold ? FW_BOLD : FW_NORMAL;
  tm.tmOverhang = 0;
  tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;
  tm.tmFirstChar = 0x20;
  tm.tmLastChar = 0xFFFC;
  tm.tmDefaultChar = 0x1F;
  tm.tmBreakChar = 0x20;
  tm.tmItalic = f->italic ? 1 : 0;
  tm.tmUnderlined = lf.lfUnderline ? 1 : 0;
  tm.tmStruckOut = lf.lfStrikeOut ? 1 : 0;
  tm.tmPitchAndFamily = (BYTE)(TMPF_VECTOR | TMPF_TRUETYPE | (f->fam == kMono ? 0 : TMPF_FIXED_PITCH) |
                               (f->fam == kMono ? FF_MODERN : f->fam == kSerif ? FF_ROMAN : FF_SWISS));
  tm.tmCharSet = lf.lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : lf.lfCharSet;
  (*cache)[key] = f;
  return f;
}

namespace {

// A font asked for without a height gets the default one: a 16-pixel cell
// on a 96-dpi screen, the same 12 points (six lines to the inch) on any
// other device, so that a printer's default font is as readable as the
// screen's.
LOGFONTW WithDefaultHeight(const DC& dc, LOGFONTW lf) {
  if (lf.lfHeight == 0) {
    const int dpi = dc.dev.dpiY > 0 ? dc.dev.dpiY : 96;
    lf.lfHeight = std::max(1, (16 * dpi + 48) / 96);
  }
  return lf;
}

std::shared_ptr<RealFont> DCFont(const DC& dc) {
  auto fo = std::static_pointer_cast<FontObj>(dc.st.font);
  LOGFONTW lf = fo ? fo->lf : LOGFONTW{};
  return RealizeFont(WithDefaultHeight(dc, lf));
}

// UTF-16 to code points. `starts` (when asked for) gets the unit each code
// point starts at (for dx), and stays empty while every code point is one
// unit (the i-th then starts at unit i, StartOf): most text has no
// surrogate pair.
void CodePointsInto(const WCHAR* s, UINT n, std::vector<char32_t>* codePoints, std::vector<UINT>* starts) {
  std::vector<char32_t>& out = *codePoints;
  out.clear();
  out.reserve(n);
  for (UINT i = 0; i < n; ++i) {
    char32_t c = s[i];
    UINT at = i;
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
      // the first pair: the code points before it start at their own index
      if (starts && starts->empty()) {
        starts->reserve(n);
        for (UINT k = 0; k < (UINT)out.size(); ++k) starts->push_back(k);
      }
    }
    if (starts && !starts->empty()) starts->push_back(at);
    out.push_back(c);
  }
}

std::vector<char32_t> CodePoints(const WCHAR* s, UINT n, std::vector<UINT>* starts) {
  std::vector<char32_t> out;
  CodePointsInto(s, n, &out, starts);
  return out;
}

// The buffers of a thread's text calls, kept from call to call, so that a
// page of many text records allocates none for each; a call made while they
// are in use (a device drawing text of its own) gets buffers of its own.
struct TextScratch {
  std::vector<UINT> starts;
  std::vector<char32_t> cps;
  std::vector<double> adv;
  gfx::GlyphRun run;
  bool inUse = false;
};

// The unit code point i starts at, from the starts CodePoints gave.
UINT StartOf(const std::vector<UINT>& starts, size_t i) { return starts.empty() ? (UINT)i : starts[i]; }

std::vector<int> Advances(const DC& dc, RealFont& f, const WCHAR* s, UINT n) {
  std::lock_guard<std::recursive_mutex> lock(FontMutex());
  std::vector<int> adv;
  for (char32_t c : CodePoints(s, n, nullptr)) adv.push_back(gfx::AddLong(f.Advance(c), dc.st.charExtra));
  return adv;
}

}  // namespace

// Text space to device space, from the DC's mapping `d` (LogToDev). In the
// compatible graphics mode only the
// reference point follows the mapping: the glyphs keep their upright shape
// whatever the signs of the extents (or a mirroring world transform), scaled
// by the mapping's size along each axis.
Mat TextToDev(const DC& dc, Mat d, int x, int y) {
  if (dc.st.graphicsMode == GM_ADVANCED || d.Det() == 0) return d;
  double rx, ry;
  d.Apply(x, y, &rx, &ry);
  if (d.IsAxisAligned()) {
    double sx = std::fabs(d.a), sy = std::fabs(d.d);
    return Mat{sx, 0, 0, sy, rx - sx * x, ry - sy * y};
  }
  if (d.Det() > 0) return d;
  // turned and mirrored: mirror back about the base line through the point
  return Mat{1, 0, 0, -1, 0, 2.0 * y}.Then(d);
}

bool DrawText_(DC& dc, int x, int y, UINT options, const RECT* rect, const WCHAR* text, UINT count, const INT* dx) {
  // (taken before the font is looked up: the look-up takes it again at no cost)
  std::lock_guard<std::recursive_mutex> lock(FontMutex());
  auto font = DCFont(dc);
  if (!font) return false;
  thread_local TextScratch kept;
  std::unique_ptr<TextScratch> own;
  TextScratch& scratch = kept.inUse ? *(own = std::make_unique<TextScratch>()) : kept;
  struct InUse {
    TextScratch& s;
    explicit InUse(TextScratch& t) : s(t) { s.inUse = true; }
    ~InUse() { s.inUse = false; }
  } inUse(scratch);
  std::vector<UINT>& starts = scratch.starts;
  starts.clear();
  std::vector<char32_t>& cps = scratch.cps;
  CodePointsInto(text, count, &cps, &starts);
  std::vector<double>& adv = scratch.adv;
  adv.clear();
  adv.reserve(cps.size());
  for (size_t i = 0; i < cps.size(); ++i) {
    if (dx) {
      // dx is per UTF-16 unit; a surrogate pair uses the sum of its two
      const UINT at = StartOf(starts, i);
      double a = dx[at];
      if (i + 1 < cps.size() ? StartOf(starts, i + 1) - at == 2 : count - at == 2) a += dx[at + 1];
      adv.push_back(a);
    } else {
      adv.push_back((double)font->Advance(cps[i]) + dc.st.charExtra);
    }
  }
  double total = 0;
  for (double a : adv) total += a;
  const TEXTMETRICW& tm = font->tm;
  UINT align = dc.st.textAlign;
  if (align & TA_UPDATECP) {
    x = dc.st.cur.x;
    y = dc.st.cur.y;
  }
  const Mat logToDev = dc.LogToDev();
  double esc = font->lf.lfEscapement / 10.0 * M_PI / 180.0;
  // In the compatible mode the glyphs stay upright, but the base line runs
  // where the mapping takes the escapement's direction: a mapping that
  // mirrors one axis (y up the page) turns it the other way, so that a
  // title at 270 degrees runs up from its reference point.
  if (dc.st.graphicsMode != GM_ADVANCED && logToDev.Det() < 0) esc = -esc;
  // baseline direction and the "down" direction, in logical units (y down);
  // a level line (most text) needs no sine or cosine
  double bx = 1, by = -esc, dnx = esc, dny = 1;
  if (esc != 0) bx = std::cos(esc), by = -std::sin(esc), dnx = std::sin(esc), dny = std::cos(esc);
  double startAlong = 0;
  // Laid out right to left, a line reads on from its reference point
  // towards the left edge: the left and right alignments trade places.
  UINT horizontal = align & TA_CENTER;
  if ((dc.st.layout & LAYOUT_RTL) && horizontal != TA_CENTER) horizontal = horizontal == TA_RIGHT ? TA_LEFT : TA_RIGHT;
  switch (horizontal) {
    case TA_CENTER: startAlong = -total / 2; break;
    case TA_RIGHT: startAlong = -total; break;
    default: break;
  }
  double baseDown = 0;
  switch (align & TA_BASELINE) {
    case TA_BASELINE: baseDown = 0; break;
    case TA_BOTTOM: baseDown = -tm.tmDescent; break;
    default: baseDown = tm.tmAscent; break;
  }
  double ox = x + bx * startAlong + dnx * baseDown, oy = y + by * startAlong + dny * baseDown;
  const Mat L = TextToDev(dc, logToDev, x, y);
  auto toDev = [&](double px, double py) {
    PtD p;
    L.Apply(px, py, &p.x, &p.y);
    return p;
  };
  if (align & TA_UPDATECP) {
    double nx = x + bx * total, ny = y + by * total;
    if ((align & TA_CENTER) == TA_RIGHT) {
      nx = x - bx * total;
      ny = y - by * total;
    }
    if ((align & TA_CENTER) != TA_CENTER) dc.st.cur = {(LONG)std::lround(nx), (LONG)std::lround(ny)};
  }
  // the text cell, for the background and the bounds
  auto cellCorner = [&](double along, double down) {
    return toDev(ox + bx * along + dnx * down, oy + by * along + dny * down);
  };
  PtD cell[4] = {cellCorner(0, -tm.tmAscent), cellCorner(total, -tm.tmAscent), cellCorner(total, tm.tmDescent),
                 cellCorner(0, tm.tmDescent)};
  double bx0 = cell[0].x, bx1 = cell[0].x, by0 = cell[0].y, by1 = cell[0].y;
  for (auto& p : cell) {
    bx0 = std::min(bx0, p.x);
    bx1 = std::max(bx1, p.x);
    by0 = std::min(by0, p.y);
    by1 = std::max(by1, p.y);
  }
  std::optional<Rgn> savedClip = dc.st.clip;
  bool clipped = false;
  if (rect && (options & ETO_CLIPPED)) {
    Path rp;
    rp.MoveTo(dc.ToDev(rect->left, rect->top));
    rp.LineTo(dc.ToDev(rect->right, rect->top));
    rp.LineTo(dc.ToDev(rect->right, rect->bottom));
    rp.LineTo(dc.ToDev(rect->left, rect->bottom));
    rp.Close();
    RECT dr;
    Rgn r = LogRectToDevRect(dc, rect->left, rect->top, rect->right, rect->bottom, &dr) ? Rgn::FromRect(dr)
                                                                                          : RgnFromPath(rp, ALTERNATE);
    dc.st.clip = dc.st.clip ? CombineRgns(*dc.st.clip, r, RGN_AND) : r;
    clipped = true;
  }
  // On a device the background and the bars travel with the glyphs, so that
  // a driver can take them in one call.
  bool withRun = dc.device && count;
  gfx::Path background;
  if (rect && (options & ETO_OPAQUE) && withRun) {
    background.MoveTo(dc.ToDev(rect->left, rect->top));
    background.LineTo(dc.ToDev(rect->right, rect->top));
    background.LineTo(dc.ToDev(rect->right, rect->bottom));
    background.LineTo(dc.ToDev(rect->left, rect->bottom));
    background.Close();
  } else if (rect && (options & ETO_OPAQUE)) {
    auto bk = std::make_shared<BrushObj>();
    bk->color = dc.st.bkColor;
    const RECT q = gfx::HeldRect(*rect);
    PatBltWith(dc, q.left, q.top, q.right - q.left, q.bottom - q.top, PATCOPY, bk, false);
  } else if (dc.st.bkMode == OPAQUE && withRun) {
    background.MoveTo(cell[0]);
    background.LineTo(cell[1]);
    background.LineTo(cell[2]);
    background.LineTo(cell[3]);
    background.Close();
  } else if (dc.st.bkMode == OPAQUE && count) {
    Path cp;
    cp.MoveTo(cell[0]);
    cp.LineTo(cell[1]);
    cp.LineTo(cell[2]);
    cp.LineTo(cell[3]);
    cp.Close();
    if (dc.HasRaster())
      Composite(dc, gfx::FillMask(cp, false, dc.EffectiveClip().Bounds()), Paint::Solid(RgbFromColorref(dc.st.bkColor)),
                R2_COPYPEN);
    else if (dc.device)
      dc.device->FillPath(cp, false, Paint::Solid(RgbFromColorref(dc.st.bkColor)), R2_COPYPEN, dc.EffectiveClip());
  }
  // Underline and strike-out: bars along the base line, `down` below it,
  // as wide as the text, in device pixels.
  auto textBars = [&] {
    std::vector<gfx::Path> bars;
    auto bar = [&](double down, double thick) {
      thick = std::max(thick, 1.0);
      gfx::Path p;
      p.MoveTo(cellCorner(0, down - thick / 2));
      p.LineTo(cellCorner(total, down - thick / 2));
      p.LineTo(cellCorner(total, down + thick / 2));
      p.LineTo(cellCorner(0, down + thick / 2));
      p.Close();
      bars.push_back(std::move(p));
    };
    const gfx::FaceMetrics& m = font->file->m;
    if (font->lf.lfUnderline) bar(-m.ulPos * font->scale, m.ulThick * font->scale);
    if (font->lf.lfStrikeOut) bar(-m.strikePos * font->scale, m.strikeThick * font->scale);
    return bars;
  };
  AccumulateBounds(dc, bx0, by0, bx1, by1);
  if (dc.device && count) {
    // the glyphs go to the device in device pixels
    const Mat& d = L;
    double vx = d.a * bx + d.c * by, vy = d.b * bx + d.d * by;  // the base line, one logical unit long
    double scale = std::sqrt(std::fabs(d.Det()));
    // (every field set anew: the run is the thread's, kept from the last call)
    gfx::GlyphRun& run = scratch.run;
    run.font = font->lf;
    run.em = font->em * scale;
    run.xScale = scale > 0 ? font->xs * std::hypot(vx, vy) / scale : font->xs;
    run.angle = std::atan2(-vy, vx);
    run.glyphIndices = (options & ETO_GLYPH_INDEX) != 0;
    double along = 0;
    run.origins.clear();
    run.origins.reserve(cps.size());
    for (size_t i = 0; i < cps.size(); ++i) {
      run.origins.push_back(toDev(ox + bx * along, oy + by * along));
      along += adv[i];
    }
    run.chars.swap(cps);
    run.box = {gfx::ToLong(std::floor(bx0)), gfx::ToLong(std::floor(by0)), gfx::ToLong(std::ceil(bx1)),
               gfx::ToLong(std::ceil(by1))};
    run.color = RgbFromColorref(dc.st.textColor);
    run.text.assign(text, count);
    run.background = std::move(background);
    run.backgroundColor = RgbFromColorref(dc.st.bkColor);
    run.bars = textBars();
    bool ok = dc.device->DrawGlyphs(run, dc.EffectiveClip());
    if (!ok) SetError(ERROR_NOT_SUPPORTED);
    if (clipped) dc.st.clip = savedClip;
    return ok;
  }
  if (dc.HasRaster() && count) {
    RECT clipBox = dc.EffectiveClip().Bounds();
    double margin = font->em * std::sqrt(std::fabs(L.Det())) + 2;
    RECT area{gfx::ToLong(std::floor(bx0 - margin)), gfx::ToLong(std::floor(by0 - margin)),
              gfx::ToLong(std::ceil(bx1 + margin)), gfx::ToLong(std::ceil(by1 + margin))};
    area = {std::max(area.left, clipBox.left), std::max(area.top, clipBox.top), std::min(area.right, clipBox.right),
            std::min(area.bottom, clipBox.bottom)};
    if (area.right > area.left && area.bottom > area.top) {
      Mask m;
      m.x = area.left;
      m.y = area.top;
      m.w = area.right - area.left;
      m.h = area.bottom - area.top;
      cairo_surface_t* s = cvx::gfx::Cairo().image_surface_create(CAIRO_FORMAT_A8, m.w, m.h);
      cairo_t* cr = cvx::gfx::Cairo().create(s);
      bool aa = font->lf.lfQuality != NONANTIALIASED_QUALITY;
      cvx::gfx::Cairo().set_antialias(cr, aa ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
      // glyph space (em square, y down) to device pixels: stretched, slanted
      // for italics, turned by the escapement, then through the DC's mapping
      const Mat& d = L;
      double c = std::cos(-esc), sn = std::sin(-esc);
      double fxx = font->em * font->xs, fxy = font->italic ? -0.2 * font->em : 0, fyy = font->em;
      // rotation after the font matrix: (u, v) -> R F (u, v)
      double r11 = c * fxx, r12 = c * fxy - sn * fyy, r21 = sn * fxx, r22 = sn * fxy + c * fyy;
      double m11 = d.a * r11 + d.c * r21, m12 = d.a * r12 + d.c * r22;
      double m21 = d.b * r11 + d.d * r21, m22 = d.b * r12 + d.d * r22;
      double ppem = std::sqrt(std::fabs(m11 * m22 - m12 * m21));
      FT_Face face = font->file->draw;
      FT_F26Dot6 size = (FT_F26Dot6)std::lround(ppem * 64);
      cvx::gfx::Cairo().surface_flush(s);
      uint8_t* data = cvx::gfx::Cairo().image_surface_get_data(s);
      int stride = cvx::gfx::Cairo().image_surface_get_stride(s);
      if (size > 0 && FT_Set_Char_Size(face, 0, size, 72, 72) == 0) {
        // the outline at `size` (x right, y up) to device pixels (y down)
        double e = size / 64.0;
        FT_Matrix t{(FT_Fixed)std::lround(m11 / e * 65536), (FT_Fixed)std::lround(-m12 / e * 65536),
                    (FT_Fixed)std::lround(-m21 / e * 65536), (FT_Fixed)std::lround(m22 / e * 65536)};
        FT_Set_Transform(face, &t, nullptr);
        double along = 0;
        for (size_t i = 0; i < cps.size(); ++i) {
          unsigned index = options & ETO_GLYPH_INDEX ? cps[i] : FT_Get_Char_Index(font->file->face, cps[i]);
          double gx = ox + bx * along, gy = oy + by * along;
          along += adv[i];
          gfx::GlyphCoverage g;
          if (!gfx::RenderGlyph(face, index, aa, &g)) continue;
          // glyphs sit on whole pixels: the origin rounded
          const int64_t px = (int64_t)gfx::FloorLong(d.a * gx + d.c * gy + d.e + 0.5) + g.left - m.x;
          const int64_t py = (int64_t)gfx::FloorLong(d.b * gx + d.d * gy + d.f + 0.5) + g.top - m.y;
          for (LONG y = 0; y < g.height; ++y) {
            if (py + y < 0 || py + y >= m.h) continue;
            uint8_t* row = data + (size_t)(py + y) * stride;
            for (LONG x = 0; x < g.width; ++x) {
              if (px + x < 0 || px + x >= m.w) continue;
              unsigned cov = g.a[(size_t)y * g.width + x], under = row[px + x];
              row[px + x] = (uint8_t)(cov + under - (cov * under + 127) / 255);
            }
          }
        }
        FT_Set_Transform(face, nullptr, nullptr);
      }
      cvx::gfx::Cairo().surface_mark_dirty(s);
      // underline and strike-out, in device pixels
      cvx::gfx::Cairo().identity_matrix(cr);
      cvx::gfx::Cairo().translate(cr, -m.x, -m.y);
      for (const gfx::Path& bar : textBars()) {
        cvx::gfx::Cairo().new_path(cr);
        for (const auto& fig : bar.figs) {
          for (size_t i = 0; i < fig.pts.size(); ++i) {
            if (i == 0) cvx::gfx::Cairo().move_to(cr, fig.pts[i].x, fig.pts[i].y);
            else cvx::gfx::Cairo().line_to(cr, fig.pts[i].x, fig.pts[i].y);
          }
          cvx::gfx::Cairo().close_path(cr);
        }
        cvx::gfx::Cairo().fill(cr);
      }
      cvx::gfx::Cairo().destroy(cr);
      cvx::gfx::Cairo().surface_flush(s);
      m.a.resize((size_t)m.w * m.h);
      for (int r = 0; r < m.h; ++r) memcpy(&m.a[(size_t)r * m.w], data + (size_t)r * stride, (size_t)m.w);
      cvx::gfx::Cairo().surface_destroy(s);
      Composite(dc, m, Paint::Solid(RgbFromColorref(dc.st.textColor)), R2_COPYPEN);
    }
  }
  if (clipped) dc.st.clip = savedClip;
  return true;
}

}  // namespace cvx::gdi

using namespace cvx::gdi;

namespace {

void RecordText(DC& dc, int x, int y, UINT options, const RECT* rect, const WCHAR* text, UINT count, const INT* dx) {
  if (!dc.rec) return;
  std::vector<int> adv;  // the advances worked out when the caller gives none
  if (!dx) {
    auto f = DCFont(dc);
    if (f) {
      std::vector<UINT> starts;
      auto cps = CodePoints(text, count, &starts);
      adv.assign(count, 0);
      std::lock_guard<std::recursive_mutex> lock(FontMutex());
      for (size_t i = 0; i < cps.size(); ++i) adv[StartOf(starts, i)] = gfx::AddLong(f->Advance(cps[i]), dc.st.charExtra);
    } else {
      adv.assign(count, 0);
    }
  }
  const INT* advances = dx ? dx : adv.data();
  // bounds, graphics mode, scales, then the text block: reference point,
  // count, string offset, options, rectangle, dx offset; string; dx.
  size_t strBytes = ((size_t)count * 2 + 3) & ~(size_t)3;
  const size_t head = 76;
  std::vector<uint8_t> rec(head + strBytes + (size_t)count * 4, 0);
  auto put = [&](size_t off, uint32_t v) { memcpy(rec.data() + off, &v, 4); };
  int32_t bounds[4] = {0, 0, -1, -1};
  memcpy(rec.data() + 8, bounds, 16);
  put(24, (uint32_t)dc.st.graphicsMode);
  float one = 0;
  memcpy(rec.data() + 28, &one, 4);
  memcpy(rec.data() + 32, &one, 4);
  put(36, (uint32_t)x);
  put(40, (uint32_t)y);
  put(44, count);
  put(48, (uint32_t)head);
  put(52, options);
  if (rect) memcpy(rec.data() + 56, rect, 16);
  put(72, (uint32_t)(head + strBytes));
  if (count) memcpy(rec.data() + head, text, (size_t)count * 2);
  if (count) memcpy(rec.data() + head + strBytes, advances, (size_t)count * 4);
  dc.rec->Add(U_EMR_EXTTEXTOUTW, rec.data() + 8, rec.size() - 8);
}

}  // namespace

extern "C" {

BOOL WINAPI ExtTextOutW(HDC h, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                        const INT* dx) {
  auto dc = LookupDC(h);
  if (!dc) return FALSE;
  if (!text && count) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (dc->rec) RecordText(*dc, x, y, options, rect, text, count, dx);
  if (dc->pathOpen) return TRUE;  // text outlines are not added to paths
  return DrawText_(*dc, x, y, options, rect, text, count, dx) ? TRUE : FALSE;
}

BOOL WINAPI TextOutW(HDC h, int x, int y, LPCWSTR text, int count) {
  if (count < 0) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return ExtTextOutW(h, x, y, 0, nullptr, text, (UINT)count, nullptr);
}

BOOL WINAPI GetTextExtentExPointW(HDC h, LPCWSTR text, int count, int maxExtent, LPINT fit, LPINT dx, LPSIZE size) {
  auto dc = LookupDC(h);
  if (!dc) return FALSE;
  if (!size || count < 0 || (!text && count)) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto f = DCFont(*dc);
  if (!f) return FALSE;
  std::vector<UINT> starts;
  std::vector<char32_t> cps;
  {
    std::lock_guard<std::recursive_mutex> lock(FontMutex());
    cps = CodePoints(text, (UINT)count, &starts);
  }
  std::vector<int> adv = Advances(*dc, *f, text, (UINT)count);
  int total = 0, fitted = 0;
  std::vector<int> perUnit((size_t)count, 0);
  for (size_t i = 0; i < adv.size(); ++i) {
    total = gfx::AddLong(total, adv[i]);
    UINT end = i + 1 < adv.size() ? StartOf(starts, i + 1) : (UINT)count;
    for (UINT k = StartOf(starts, i); k < end; ++k) perUnit[k] = total;
    if (total <= maxExtent) fitted = (int)end;
  }
  if (fit) *fit = fitted;
  if (dx)
    for (int i = 0; i < count; ++i) dx[i] = perUnit[(size_t)i];
  size->cx = total;
  size->cy = f->tm.tmHeight;
  return TRUE;
}

BOOL WINAPI GetTextExtentPoint32W(HDC h, LPCWSTR text, int count, LPSIZE size) {
  return GetTextExtentExPointW(h, text, count, 0x7FFFFFFF, nullptr, nullptr, size);
}

BOOL WINAPI GetTextMetricsW(HDC h, LPTEXTMETRICW tm) {
  auto dc = LookupDC(h);
  if (!dc) return FALSE;
  if (!tm) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto f = DCFont(*dc);
  if (!f) return FALSE;
  *tm = f->tm;
  return TRUE;
}

int WINAPI GetTextFaceW(HDC h, int count, LPWSTR face) {
  auto dc = LookupDC(h);
  if (!dc) return 0;
  auto f = DCFont(*dc);
  if (!f) return 0;
  if (!face) return (int)f->face.size() + 1;
  if (count <= 0) return 0;
  int n = std::min<int>(count - 1, (int)f->face.size());
  memcpy(face, f->face.data(), (size_t)n * 2);
  face[n] = 0;
  return n;
}

BOOL WINAPI GetCharWidth32W(HDC h, UINT first, UINT last, LPINT widths) {
  auto dc = LookupDC(h);
  if (!dc || !widths || last < first) return FALSE;
  auto f = DCFont(*dc);
  if (!f) return FALSE;
  std::lock_guard<std::recursive_mutex> lock(FontMutex());
  for (UINT c = first; c <= last; ++c) widths[c - first] = f->Advance(c);
  return TRUE;
}

}  // extern "C"

namespace {

int EnumCommon(HDC h, const char16_t* onlyFace, FONTENUMPROCW proc, LPARAM lp, bool ex) {
  if (!proc) return 0;
  (void)h;
  int last = 1;
  for (const auto& o : kOffered) {
    if (onlyFace && *onlyFace && Lower((const WCHAR*)onlyFace) != Lower((const WCHAR*)o.name)) continue;
    LOGFONTW lf{};
    for (int i = 0; o.name[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = o.name[i];
    lf.lfHeight = -16;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = ANSI_CHARSET;
    lf.lfOutPrecision = OUT_STROKE_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = DRAFT_QUALITY;
    auto f = RealizeFont(lf);
    if (!f) continue;
    lf.lfHeight = f->tm.tmHeight;
    lf.lfWidth = f->tm.tmAveCharWidth;
    lf.lfPitchAndFamily = (BYTE)((o.fam == kMono ? FIXED_PITCH : VARIABLE_PITCH) |
                                 (o.fam == kMono ? FF_MODERN : o.fam == kSerif ? FF_ROMAN : FF_SWISS));
    ENUMLOGFONTEXW elf{};
    elf.elfLogFont = lf;
    std::u16string full = o.name;
    for (size_t i = 0; i < full.size() && i < LF_FULLFACESIZE - 1; ++i) elf.elfFullName[i] = full[i];
    const char16_t* style = u"Regular";
    for (int i = 0; style[i]; ++i) elf.elfStyle[i] = style[i];
    const char16_t* script = u"Western";
    for (int i = 0; script[i]; ++i) elf.elfScript[i] = script[i];
    NEWTEXTMETRICEXW ntm{};
    ntm.ntmTm.tm = f->tm;
    ntm.ntmTm.ntmSizeEM = 2048;
    ntm.ntmTm.ntmCellHeight = (UINT)f->tm.tmHeight;
    ntm.ntmTm.ntmAvgWidth = (UINT)f->tm.tmAveCharWidth;
    ntm.ntmFontSig.fsCsb[0] = 1;
    last = ex ? proc((const LOGFONTW*)&elf, (const TEXTMETRICW*)&ntm, TRUETYPE_FONTTYPE, lp)
              : proc(&lf, &f->tm, TRUETYPE_FONTTYPE, lp);
    if (!last) break;
  }
  return last;
}

}  // namespace

extern "C" {

int WINAPI EnumFontsW(HDC h, LPCWSTR face, FONTENUMPROCW proc, LPARAM lp) {
  if (!LookupDC(h)) return 0;
  return EnumCommon(h, face, proc, lp, false);
}

int WINAPI EnumFontFamiliesExW(HDC h, LPLOGFONTW lf, FONTENUMPROCW proc, LPARAM lp, DWORD) {
  if (!LookupDC(h)) return 0;
  if (lf && lf->lfCharSet != DEFAULT_CHARSET && lf->lfCharSet != ANSI_CHARSET) return 1;
  return EnumCommon(h, lf ? lf->lfFaceName : nullptr, proc, lp, true);
}

// ------------------------------------------------------------ DrawText
int WINAPI DrawTextW(HDC h, LPCWSTR text, int count, LPRECT rect, UINT fmt) {
  auto dc = LookupDC(h);
  if (!dc || !rect || !text) {
    SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string s = count < 0 ? std::u16string(text) : std::u16string(text, (size_t)count);
  // prefix characters
  std::u16string shown;
  for (size_t i = 0; i < s.size(); ++i) {
    if (!(fmt & DT_NOPREFIX) && s[i] == u'&') {
      if (i + 1 < s.size() && s[i + 1] == u'&') {
        shown.push_back(u'&');
        ++i;
      }
      continue;
    }
    shown.push_back(s[i]);
  }
  if (fmt & DT_PREFIXONLY) return 0;
  TEXTMETRICW tm;
  GetTextMetricsW(h, &tm);
  int lineH = tm.tmHeight + ((fmt & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
  auto width = [&](const std::u16string& t) {
    SIZE sz{0, 0};
    GetTextExtentPoint32W(h, t.data(), (int)t.size(), &sz);
    return (int)sz.cx;
  };
  auto expandTabs = [&](std::u16string t) {
    if (!(fmt & DT_EXPANDTABS)) return t;
    std::u16string o;
    for (char16_t c : t) {
      if (c == u'\t') o += u"        ";
      else o.push_back(c);
    }
    return o;
  };
  // the rectangle may reach the ends of the LONG range
  int maxW = gfx::SatLong(gfx::RectWidth(*rect));
  std::vector<std::u16string> lines;
  if (fmt & DT_SINGLELINE) {
    std::u16string one;
    for (char16_t c : shown)
      if (c != u'\r' && c != u'\n') one.push_back(c);
    lines.push_back(expandTabs(one));
  } else {
    std::u16string cur;
    std::vector<std::u16string> raw;
    for (size_t i = 0; i < shown.size(); ++i) {
      if (shown[i] == u'\r') {
        if (i + 1 < shown.size() && shown[i + 1] == u'\n') ++i;
        raw.push_back(cur);
        cur.clear();
      } else if (shown[i] == u'\n') {
        raw.push_back(cur);
        cur.clear();
      } else {
        cur.push_back(shown[i]);
      }
    }
    raw.push_back(cur);
    for (auto& r0 : raw) {
      std::u16string r = expandTabs(r0);
      if (!(fmt & DT_WORDBREAK) || width(r) <= maxW) {
        lines.push_back(r);
        continue;
      }
      // break between words; a single word wider than the line stays whole
      std::u16string line;
      size_t i = 0;
      while (i < r.size()) {
        size_t j = i;
        while (j < r.size() && r[j] != u' ') ++j;
        std::u16string word = r.substr(i, j - i);
        std::u16string trial = line.empty() ? word : line + u" " + word;
        if (!line.empty() && width(trial) > maxW) {
          lines.push_back(line);
          line = word;
        } else {
          line = trial;
        }
        i = j;
        while (i < r.size() && r[i] == u' ') ++i;
      }
      lines.push_back(line);
    }
  }
  if (fmt & DT_END_ELLIPSIS || fmt & DT_WORD_ELLIPSIS || fmt & DT_PATH_ELLIPSIS) {
    for (auto& l : lines) {
      if (width(l) <= maxW) continue;
      std::u16string t = l;
      while (!t.empty() && width(t + u"...") > maxW) t.pop_back();
      l = t + u"...";
    }
  }
  int widest = 0;
  for (auto& l : lines) widest = std::max(widest, width(l));
  int totalH = lineH * (int)lines.size();
  if (fmt & DT_CALCRECT) {
    rect->right = gfx::AddLong(rect->left, (fmt & DT_WORDBREAK) && !(fmt & DT_SINGLELINE) ? std::min(widest, std::max(maxW, widest)) : widest);
    rect->bottom = gfx::AddLong(rect->top, totalH);
    return totalH;
  }
  int y = rect->top;
  if (fmt & DT_SINGLELINE) {
    if (fmt & DT_VCENTER) y = gfx::AddLong(rect->top, (gfx::RectHeight(*rect) - lineH) / 2);
    else if (fmt & DT_BOTTOM) y = gfx::SubLong(rect->bottom, lineH);
  }
  UINT oldAlign = SetTextAlign(h, TA_LEFT | TA_TOP);
  for (auto& l : lines) {
    int w = width(l);
    int x = rect->left;
    if (fmt & DT_CENTER) x = gfx::AddLong(rect->left, ((int64_t)maxW - w) / 2);
    else if (fmt & DT_RIGHT) x = gfx::SubLong(rect->right, w);
    ExtTextOutW(h, x, y, (fmt & DT_NOCLIP) ? 0 : ETO_CLIPPED, rect, l.data(), (UINT)l.size(), nullptr);
    y = gfx::AddLong(y, lineH);
  }
  SetTextAlign(h, oldAlign);
  return totalH;
}

}  // extern "C"

namespace {

struct CharsetCodePage {
  BYTE charset;
  UINT codePage;
  int bit;  // in fsCsb[0]
};
const CharsetCodePage kCharsets[] = {
    {ANSI_CHARSET, 1252, 0},      {EASTEUROPE_CHARSET, 1250, 1}, {RUSSIAN_CHARSET, 1251, 2},
    {GREEK_CHARSET, 1253, 3},     {TURKISH_CHARSET, 1254, 4},    {HEBREW_CHARSET, 1255, 5},
    {ARABIC_CHARSET, 1256, 6},    {BALTIC_CHARSET, 1257, 7},     {163, 1258, 8},
    {222, 874, 16},               {SHIFTJIS_CHARSET, 932, 17},   {GB2312_CHARSET, 936, 18},
    {HANGUL_CHARSET, 949, 19},    {CHINESEBIG5_CHARSET, 950, 20}, {130, 1361, 21},
    {SYMBOL_CHARSET, CP_SYMBOL, 31}};

}  // namespace

extern "C" {

BOOL WINAPI TranslateCharsetInfo(DWORD* src, CHARSETINFO* cs, DWORD flags) {
  if (!cs || (flags != TCI_SRCCHARSET && flags != TCI_SRCCODEPAGE && flags != TCI_SRCFONTSIG) ||
      (flags == TCI_SRCFONTSIG && !src)) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // the character set and the code page come as the pointer's value
  ULONG_PTR value = reinterpret_cast<ULONG_PTR>(src);
  for (const CharsetCodePage& c : kCharsets) {
    bool match = flags == TCI_SRCCHARSET    ? value == c.charset
                 : flags == TCI_SRCCODEPAGE ? value == c.codePage
                                            : (src[0] & (1u << c.bit)) != 0;
    if (!match) continue;
    *cs = CHARSETINFO{};
    cs->ciCharset = c.charset;
    cs->ciACP = c.codePage;
    cs->fs.fsCsb[0] = 1u << c.bit;
    return TRUE;
  }
  SetError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

BOOL WINAPI TextOutA(HDC h, int x, int y, LPCSTR text, int count) {
  auto dc = LookupDC(h);
  if (!dc) return FALSE;
  if (count < 0 || (!text && count)) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  UINT cp = CP_ACP;
  if (auto fo = std::static_pointer_cast<FontObj>(dc->st.font)) {
    CHARSETINFO ci;
    if (fo->lf.lfCharSet != DEFAULT_CHARSET &&
        TranslateCharsetInfo(reinterpret_cast<DWORD*>((ULONG_PTR)fo->lf.lfCharSet), &ci, TCI_SRCCHARSET) &&
        ci.ciACP != CP_SYMBOL && IsValidCodePage(ci.ciACP))
      cp = ci.ciACP;
  }
  std::u16string wide;
  if (count) {
    int n = MultiByteToWideChar(cp, 0, text, count, nullptr, 0);
    if (n <= 0) return FALSE;
    wide.resize((size_t)n);
    MultiByteToWideChar(cp, 0, text, count, wide.data(), n);
  }
  return TextOutW(h, x, y, wide.c_str(), (int)wide.size());
}

}  // extern "C"
