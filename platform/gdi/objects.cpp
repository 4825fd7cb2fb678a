// Handle table, stock objects and the object calls: pens, brushes, fonts,
// palettes, bitmaps, GetObject, DeleteObject.
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/objecttable.h"
#include "platform/gdi/internal.h"
#include "platform/testing.h"

namespace cvx::gdi {

// Keeps graphics objects behind numeric handles and makes the pens, brushes, fonts and palettes
// that callers know by them. A create call checks its arguments, fills a shared object and
// registers it; later calls look the handle up and hold a shared reference, so an object deleted
// meanwhile lives until its last holder lets go. The handle table and the stock objects are shared
// by all threads and are never freed. Stock objects are made at the first request and survive
// deletion. Bitmap pixels lie in surfaces, whose row layout is also worked out here.
void SetError(DWORD code) { SetLastError(code); }

namespace {

// The counter stands apart from the table so that a handle value can be drawn without holding the
// table's lock.
struct HandleTable {
  base::ObjectTable<ObjPtr> objects;
  std::atomic<uintptr_t> next{0x10000};
};

HandleTable& Table() {
  // Allocated once and never deleted, so that handles can still be looked up while other static
  // objects are being destroyed at exit.
  static HandleTable* t = new HandleTable;
  return *t;
}

}  // namespace

HGDIOBJ RegisterObject(ObjPtr obj) {
  auto& t = Table();
  // Handles rise in steps of 4 and are not reused after a delete, so a stale handle finds nothing
  // instead of a newer object. The first one is 0x10000 + 4 = 0x10004. Relaxed order is enough
  // because the counter only has to give distinct numbers.
  const uintptr_t h = t.next.fetch_add(4, std::memory_order_relaxed) + 4;
  // Set before the object enters the table, so that a thread that finds it there also sees its
  // handle.
  obj->handle = (HGDIOBJ)h;
  t.objects.Put(h, std::move(obj));
  return (HGDIOBJ)h;
}

int LiveObjectCount() {
  int n = 0;
  // Counts whatever kind is registered, DCs and metafiles included; the null test covers an empty
  // table entry.
  Table().objects.ForEach([&n](uintptr_t, const ObjPtr& o) { n += o && !o->stock; });
  return n;
}

ObjPtr LookupObject(HGDIOBJ h) {
  if (!h) return nullptr;
  return Table().objects.Find((uintptr_t)h);
}

// LookupAs takes a single kind, but both pen calls make a PenObj that differs only in its kind, so
// the cast holds for either.
std::shared_ptr<PenObj> LookupPen(HGDIOBJ h) {
  ObjPtr o = LookupObject(h);
  if (!o || (o->kind != Kind::Pen && o->kind != Kind::ExtPen)) return nullptr;
  return std::static_pointer_cast<PenObj>(o);
}

// Drops only the table's reference. Code that looked the object up earlier keeps it alive through
// its own.
void UnregisterObject(HGDIOBJ h) {
  ObjPtr keep = Table().objects.Take((uintptr_t)h);  // destroyed outside the table's lock
}

std::shared_ptr<DC> LookupAnyDC(HDC h) {
  auto dc = LookupAs<DC>((HGDIOBJ)h, Kind::DC);
  if (!dc) SetError(ERROR_INVALID_HANDLE);
  return dc;
}

// A missing handle keeps the error set by LookupAnyDC; only a DC that exists but was cancelled
// gets the print error.
std::shared_ptr<DC> LookupDC(HDC h) {
  auto dc = LookupAnyDC(h);
  if (dc && dc->cancelled) {
    SetError(ERROR_PRINT_CANCELLED);
    return nullptr;
  }
  return dc;
}

namespace {

// Builds the object without registering it; StockObject does that once per index. An unknown index
// gives null.
ObjPtr MakeStock(int index) {
  auto solidBrush = [](COLORREF c) {
    auto b = std::make_shared<BrushObj>();
    b->color = c;
    return b;
  };
  auto pen = [](int style, COLORREF c) {
    auto p = std::make_shared<PenObj>();
    p->style = (DWORD)style;
    p->color = c;
    return p;
  };
  auto font = [](const char16_t* face, LONG height, BYTE pitch) {
    auto f = std::make_shared<FontObj>();
    f->lf.lfHeight = height;
    f->lf.lfWeight = FW_NORMAL;
    f->lf.lfCharSet = ANSI_CHARSET;
    f->lf.lfPitchAndFamily = pitch;
    // The LOGFONTW starts zeroed and the copy stops one short of the array, so the name always
    // ends in a zero.
    for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) f->lf.lfFaceName[i] = face[i];
    return f;
  };
  ObjPtr o;
  switch (index) {
    case WHITE_BRUSH: o = solidBrush(0xFFFFFF); break;
    case LTGRAY_BRUSH: o = solidBrush(0xC0C0C0); break;
    case GRAY_BRUSH: o = solidBrush(0x808080); break;
    case DKGRAY_BRUSH: o = solidBrush(0x404040); break;
    case BLACK_BRUSH: o = solidBrush(0); break;
    case NULL_BRUSH: {
      auto b = std::make_shared<BrushObj>();
      b->style = BS_NULL;
      o = b;
      break;
    }
    case DC_BRUSH: o = solidBrush(0xFFFFFF); break;
    case WHITE_PEN: o = pen(PS_SOLID, 0xFFFFFF); break;
    case BLACK_PEN: o = pen(PS_SOLID, 0); break;
    case NULL_PEN: o = pen(PS_NULL, 0); break;
    case DC_PEN: o = pen(PS_SOLID, 0); break;
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case SYSTEM_FIXED_FONT: o = font(u"Courier New", 16, FIXED_PITCH | FF_MODERN); break;
    case ANSI_VAR_FONT:
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT: o = font(u"System", 16, VARIABLE_PITCH | FF_SWISS); break;
    // A negative height asks for the character height, while the positive ones above ask for the
    // cell height, which includes internal leading.
    case DEFAULT_GUI_FONT: o = font(u"MS Shell Dlg", -11, VARIABLE_PITCH | FF_SWISS); break;
    case DEFAULT_PALETTE: {
      auto p = std::make_shared<PaletteObj>();
      static const uint32_t sys[20] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080,
                                       0xC0C0C0, 0xC0DCC0, 0xA6CAF0, 0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000,
                                       0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
      // These constants are 0xRRGGBB, not the 0x00BBGGRR of a COLORREF: 0xA6CAF0 becomes red 0xA6,
      // green 0xCA, blue 0xF0.
      for (uint32_t c : sys) p->entries.push_back({(BYTE)(c >> 16), (BYTE)(c >> 8), (BYTE)c, 0});
      o = p;
      break;
    }
    default: return nullptr;
  }
  // Must be set before the object is registered: the mark keeps it out of LiveObjectCount and
  // makes DeleteObject leave it alone.
  o->stock = true;
  o->stockIndex = index;
  return o;
}

}  // namespace

ObjPtr StockObject(int index) {
  static std::mutex mu;
  static std::map<int, ObjPtr>* stock = new std::map<int, ObjPtr>;
  // Held from the search to the insertion, so that two threads asking for the same index at once
  // get one object with one handle.
  std::lock_guard<std::mutex> lock(mu);
  auto it = stock->find(index);
  if (it != stock->end()) return it->second;
  ObjPtr o = MakeStock(index);
  if (!o) return nullptr;
  RegisterObject(o);
  (*stock)[index] = o;
  return o;
}

// Never destroyed, like the screen's surface: each new memory DC copies it,
// on any thread, up to the program's last moment.
std::shared_ptr<BitmapObj> DefaultBitmap() {
  // The initializer of a local static runs once even when several threads arrive together, so a
  // single bitmap is registered.
  static const auto* bmp = new std::shared_ptr<BitmapObj>([] {
    auto b = std::make_shared<BitmapObj>();
    b->surf = std::make_shared<Surface>();
    b->surf->Alloc(1, 1, 1, true, 2);
    b->surf->palette = {0x000000, 0xFFFFFF};
    b->stock = true;
    RegisterObject(b);
    return b;
  }());
  return *bmp;
}

// ------------------------------------------------------------ Surface
bool Surface::Alloc(int w, int h, int bitsPerPixel, bool top, int rowAlign) {
  // Bounding both sides at 65536 keeps the 64-bit size arithmetic below from overflowing.
  if (w <= 0 || h <= 0 || w > 65536 || h > 65536) return false;
  width = w;
  height = h;
  bpp = bitsPerPixel;
  topDown = top;
  uint64_t bitsPerRow = (uint64_t)w * (uint64_t)bitsPerPixel;
  uint64_t align = (uint64_t)rowAlign * 8;
  // Rounds a row up to whole units of `rowAlign` bytes. Three pixels of 24 bits with rowAlign 4
  // are 72 bits; (72 + 31) / 32 = 3 units, so the stride is 12 bytes. Ten 1-bit pixels with
  // rowAlign 2 take one unit, 2 bytes.
  stride = (int)(((bitsPerRow + align - 1) / align) * (uint64_t)rowAlign);
  uint64_t total = (uint64_t)stride * (uint64_t)h;
  if (total > (uint64_t)1 << 31) return false;
  storage.assign((size_t)total, 0);
  // `bits` points into `storage`, so the vector must not be resized on its own, and a plain copy
  // of a Surface would still point at the original's pixels.
  bits = storage.data();
  // 16-bit pixels start out as 5-5-5, with the top bit unused; other depths get the masks of
  // 0x00RRGGBB.
  if (bpp == 16) SetMasks(0x7C00, 0x03E0, 0x001F);
  else SetMasks(0xFF0000, 0x00FF00, 0x0000FF);
  return true;
}

uint8_t Surface::Alpha(int x, int y) const {
  // Formats without a spare byte count as opaque.
  if (bpp != 32) return 255;
  return Row(y)[x * 4 + 3];
}

void Surface::Fill(uint32_t rgb) {
  // The shortcut stores whole pixels with a zero top byte, so Alpha reads 0 after it. Other
  // formats go through Put, which converts the colour for each pixel.
  if (bpp == 32 && Direct()) {
    uint32_t v = rgb & 0xFFFFFF;
    for (int y = 0; y < height; ++y) {
      uint8_t* row = Row(y);
      for (int x = 0; x < width; ++x) memcpy(row + x * 4, &v, 4);
    }
    return;
  }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) Put(x, y, rgb);
}

}  // namespace cvx::gdi

using namespace cvx::gdi;

// ------------------------------------------------------------ object calls
extern "C" {

// The same index gives the same handle each time. An unknown index gives null and leaves the last
// error as it was.
HGDIOBJ WINAPI GetStockObject(int index) {
  ObjPtr o = StockObject(index);
  return o ? o->handle : nullptr;
}

DWORD WINAPI GetObjectType(HGDIOBJ h) {
  ObjPtr o = LookupObject(h);
  if (!o) {
    SetError(ERROR_INVALID_HANDLE);
    return 0;
  }
  switch (o->kind) {
    case Kind::Pen: return OBJ_PEN;
    case Kind::ExtPen: return OBJ_EXTPEN;
    case Kind::Brush: return OBJ_BRUSH;
    case Kind::Font: return OBJ_FONT;
    case Kind::Bitmap: return OBJ_BITMAP;
    case Kind::Region: return OBJ_REGION;
    case Kind::Palette: return OBJ_PAL;
    case Kind::EnhMetaFile: return OBJ_ENHMETAFILE;
    case Kind::DC: {
      auto dc = std::static_pointer_cast<DC>(o);
      // Only memory and metafile DCs have types of their own; display, window, printer and
      // information DCs all report OBJ_DC.
      if (dc->dcKind == DCKind::Memory) return OBJ_MEMDC;
      if (dc->dcKind == DCKind::Metafile) return OBJ_ENHMETADC;
      return OBJ_DC;
    }
  }
  return 0;
}

HPEN WINAPI CreatePen(int style, int width, COLORREF color) {
  // User-defined and alternate styles lie past PS_INSIDEFRAME and can be had only from
  // ExtCreatePen.
  if (style < PS_SOLID || style > PS_INSIDEFRAME) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto p = std::make_shared<PenObj>();
  p->style = (DWORD)style;
  p->width = width < 0 ? -width : width;
  // The top byte of a COLORREF can carry palette flags; only the colour itself is kept.
  p->color = color & 0xFFFFFF;
  return (HPEN)RegisterObject(p);
}

HPEN WINAPI CreatePenIndirect(const LOGPEN* lp) {
  if (!lp) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Only the x of the width point counts; y is ignored.
  return CreatePen((int)lp->lopnStyle, lp->lopnWidth.x, lp->lopnColor);
}

HPEN WINAPI ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount, const DWORD* styles) {
  // A user style needs 1 to 16 lengths and an array to read them from, and a cosmetic pen must be
  // exactly 1 wide.
  if (!brush || (style & PS_STYLE_MASK) > PS_ALTERNATE ||
      ((style & PS_STYLE_MASK) == PS_USERSTYLE && (styleCount == 0 || styleCount > 16 || !styles)) ||
      ((style & PS_TYPE_MASK) == PS_COSMETIC && width != 1)) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto p = std::make_shared<PenObj>();
  // PenObj starts as Kind::Pen. The kind has to change before registration, because GetObjectType
  // and GetObjectW choose the record by it.
  p->kind = Kind::ExtPen;
  p->ext = true;
  p->style = style;
  p->width = (int)width;
  p->color = brush->lbColor & 0xFFFFFF;
  p->brushStyle = brush->lbStyle;
  p->hatch = brush->lbHatch;
  if ((style & PS_STYLE_MASK) == PS_USERSTYLE) p->userStyle.assign(styles, styles + styleCount);
  if (brush->lbStyle == BS_PATTERN || brush->lbStyle == BS_DIBPATTERNPT) {
    // the pen keeps its own pattern brush, made as a brush of that kind is
    HBRUSH hb = CreateBrushIndirect(brush);
    // The reference has to be taken before the handle is deleted. After that the brush has no
    // handle and lives as long as the pen.
    p->brush = LookupAs<BrushObj>((HGDIOBJ)hb, Kind::Brush);
    if (hb) DeleteObject(hb);
    if (!p->brush) {
      // Replaces whatever error the brush call left, so that a bad pattern is reported as a bad
      // argument of this call.
      SetError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    // For pattern brushes lbHatch was the caller's bitmap handle or DIB pointer, which may not
    // outlive this call.
    p->hatch = 0;
  }
  // A null brush draws nothing, so the line style becomes PS_NULL while the cap, join and type
  // bits stay.
  if (brush->lbStyle == BS_NULL) p->style = (p->style & ~PS_STYLE_MASK) | PS_NULL;
  return (HPEN)RegisterObject(p);
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
  auto b = std::make_shared<BrushObj>();
  b->color = color & 0xFFFFFF;
  return (HBRUSH)RegisterObject(b);
}

HBRUSH WINAPI CreateHatchBrush(int hatch, COLORREF color) {
  // past HS_DIAGCROSS: the solid and dithered colours metafiles carry (up
  // to 11), which paint as solid brushes
  constexpr int kLastHatch = 11;
  if (hatch < HS_HORIZONTAL || hatch > kLastHatch) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto b = std::make_shared<BrushObj>();
  b->style = BS_HATCHED;
  // The number is kept as given, so GetObjectW reports it unchanged, even for the values that
  // paint solid.
  b->hatch = (ULONG_PTR)hatch;
  b->color = color & 0xFFFFFF;
  return (HBRUSH)RegisterObject(b);
}

HBRUSH WINAPI CreatePatternBrush(HBITMAP bitmap) {
  auto bmp = LookupAs<BitmapObj>((HGDIOBJ)bitmap, Kind::Bitmap);
  if (!bmp) {
    SetError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto b = std::make_shared<BrushObj>();
  b->style = BS_PATTERN;
  // The brush keeps its own copy of the pixels.
  b->pattern = std::make_shared<Surface>();
  const Surface& src = *bmp->surf;
  // The copy is 32-bit and top-down whatever the source format, with palette colours already
  // resolved by Get.
  b->pattern->Alloc(src.width, src.height, 32, true, 4);
  for (int y = 0; y < src.height; ++y)
    for (int x = 0; x < src.width; ++x) b->pattern->Put(x, y, src.Get(x, y));
  // Only a 1-bit device bitmap takes the DC's text and background colours; a 1-bit DIB section has
  // its own colour table.
  b->monoPattern = bmp->surf->bpp == 1 && !bmp->dib;
  return (HBRUSH)RegisterObject(b);
}

}  // extern "C"

namespace cvx::gdi {
// Reads a packed DIB (header, colours, pixels) into a new surface; checks
// every size against `size`.
std::shared_ptr<Surface> SurfaceFromPackedDib(const void* data, size_t size, UINT usage, size_t* used);
std::shared_ptr<Surface> SurfaceFromDib(const BITMAPINFO* info, const void* bits, size_t bitsSize, UINT usage);
}  // namespace cvx::gdi

extern "C" {

HBRUSH WINAPI CreateDIBPatternBrushPt(const void* packedDib, UINT usage) {
  if (!packedDib) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const auto* bih = (const BITMAPINFOHEADER*)packedDib;
  size_t infoSize = DibInfoSize((const BITMAPINFO*)packedDib, usage, 1 << 20);
  if (!infoSize) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The call passes no length, so the size comes from the DIB's header, and the caller's memory
  // must hold all of it. An uncompressed 8 x 8 DIB of 24 bits with a 40-byte header and no colour
  // table takes 40 + 8 * 24 = 232 bytes.
  size_t total = infoSize + DibImageSize(*bih);
  auto surf = SurfaceFromPackedDib(packedDib, total, usage, nullptr);
  if (!surf) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto b = std::make_shared<BrushObj>();
  b->style = BS_DIBPATTERNPT;
  b->pattern = surf;
  b->packedDib.assign((const uint8_t*)packedDib, (const uint8_t*)packedDib + total);
  // Kept with the raw bytes, since it tells whether their colour table holds colours or palette
  // indexes.
  b->dibUsage = usage;
  return (HBRUSH)RegisterObject(b);
}

// The meaning of lbHatch follows the style: a hatch number, a bitmap handle or a pointer to a
// packed DIB. For a DIB, lbColor carries the colour usage instead of a colour.
HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  switch (lb->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(lb->lbColor);
    // Hands out the shared stock brush; a caller may still delete it like any other, as
    // DeleteObject does nothing to stock objects.
    case BS_NULL: return (HBRUSH)GetStockObject(NULL_BRUSH);
    case BS_HATCHED: return CreateHatchBrush((int)lb->lbHatch, lb->lbColor);
    case BS_PATTERN: return CreatePatternBrush((HBITMAP)lb->lbHatch);
    case BS_DIBPATTERNPT: return CreateDIBPatternBrushPt((const void*)lb->lbHatch, (UINT)lb->lbColor);
  }
  SetError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lf) {
  if (!lf) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto f = std::make_shared<FontObj>();
  f->lf = *lf;
  // The caller's name may fill the whole array without a terminator.
  f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  return (HFONT)RegisterObject(f);
}

HFONT WINAPI CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                         DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                         DWORD quality, DWORD pitchAndFamily, LPCWSTR face) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  // Tested against zero before narrowing: a plain cast to BYTE would turn a flag of 256 into 0.
  lf.lfItalic = (BYTE)(italic != 0);
  lf.lfUnderline = (BYTE)(underline != 0);
  lf.lfStrikeOut = (BYTE)(strikeOut != 0);
  lf.lfCharSet = (BYTE)charSet;
  lf.lfOutPrecision = (BYTE)outPrecision;
  lf.lfClipPrecision = (BYTE)clipPrecision;
  lf.lfQuality = (BYTE)quality;
  lf.lfPitchAndFamily = (BYTE)pitchAndFamily;
  if (face)
    for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
  return CreateFontIndirectW(&lf);
}

HPALETTE WINAPI CreatePalette(const LOGPALETTE* lp) {
  if (!lp || lp->palVersion != 0x300 || lp->palNumEntries == 0) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto p = std::make_shared<PaletteObj>();
  // The entries follow the header in the caller's memory, which must hold palNumEntries of them.
  p->entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
  return (HPALETTE)RegisterObject(p);
}

HPALETTE WINAPI CreateHalftonePalette(HDC) {
  auto p = std::make_shared<PaletteObj>();
  // 6 x 6 x 6 colour cube plus a ramp of greys.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) p->entries.push_back({(BYTE)(r * 51), (BYTE)(g * 51), (BYTE)(b * 51), 0});
  // The cube gives 216 entries, and these 20 bring the palette to 236. The ramp runs from 255 / 21
  // = 12 to 5100 / 21 = 242, leaving out black and white, which the cube already has.
  for (int i = 1; i <= 20; ++i) {
    BYTE v = (BYTE)(i * 255 / 21);
    p->entries.push_back({v, v, v, 0});
  }
  return (HPALETTE)RegisterObject(p);
}

UINT WINAPI GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
  auto p = LookupAs<PaletteObj>((HGDIOBJ)palette, Kind::Palette);
  if (!p) {
    SetError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // Without a buffer the answer is the size of the whole palette, whatever `start` and `count`
  // say.
  if (!entries) return (UINT)p->entries.size();
  UINT n = 0;
  // Stops at the end of the palette or of the request, whichever comes first: of 20 entries, start
  // 18 and count 5 copy 2.
  for (UINT i = start; i < p->entries.size() && n < count; ++i) entries[n++] = p->entries[i];
  return n;
}

int WINAPI GetObjectW(HGDIOBJ h, int size, LPVOID out) {
  ObjPtr o = LookupObject(h);
  if (!o) {
    SetError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // Copies as much of the record as the buffer takes.
  auto give = [&](const void* data, int full) -> int {
    if (!out) return full;
    if (size <= 0) return 0;
    int n = size < full ? size : full;
    memcpy(out, data, (size_t)n);
    return n;
  };
  switch (o->kind) {
    case Kind::Pen: {
      auto p = std::static_pointer_cast<PenObj>(o);
      LOGPEN lp{(UINT)p->style, {p->width, 0}, p->color};
      return give(&lp, sizeof(lp));
    }
    case Kind::ExtPen: {
      auto p = std::static_pointer_cast<PenObj>(o);
      // The record grows with the dash lengths but is never smaller than the struct, which
      // declares one entry. With an 8-byte ULONG_PTR the entries begin at 28: three need 40 bytes,
      // and none is raised from 28 to 32.
      size_t full = offsetof(EXTLOGPEN, elpStyleEntry) + sizeof(DWORD) * p->userStyle.size();
      if (full < sizeof(EXTLOGPEN)) full = sizeof(EXTLOGPEN);
      std::vector<uint8_t> buf(full, 0);
      auto* e = (EXTLOGPEN*)buf.data();
      e->elpPenStyle = p->style;
      e->elpWidth = (DWORD)p->width;
      e->elpBrushStyle = p->brushStyle;
      e->elpColor = p->color;
      e->elpHatch = p->hatch;
      e->elpNumEntries = (DWORD)p->userStyle.size();
      for (size_t i = 0; i < p->userStyle.size(); ++i) e->elpStyleEntry[i] = p->userStyle[i];
      return give(buf.data(), (int)full);
    }
    case Kind::Brush: {
      auto b = std::static_pointer_cast<BrushObj>(o);
      LOGBRUSH lb{b->style, b->color, b->hatch};
      return give(&lb, sizeof(lb));
    }
    case Kind::Font: {
      auto f = std::static_pointer_cast<FontObj>(o);
      return give(&f->lf, sizeof(LOGFONTW));
    }
    case Kind::Palette: {
      auto p = std::static_pointer_cast<PaletteObj>(o);
      // Gives only the number of entries; the colours come from GetPaletteEntries.
      WORD n = (WORD)p->entries.size();
      return give(&n, sizeof(WORD));
    }
    case Kind::Bitmap: {
      auto b = std::static_pointer_cast<BitmapObj>(o);
      const Surface& s = *b->surf;
      BITMAP bm{};
      bm.bmWidth = s.width;
      bm.bmHeight = s.height;
      // A device bitmap reports rows rounded to 16 bits, whatever its surface uses: 17 one-bit
      // pixels give (17 + 15) / 16 * 2 = 4 bytes. A DIB section reports its real stride, because
      // the caller can reach its pixels through bmBits.
      bm.bmWidthBytes = b->dib ? s.stride : (LONG)(((s.width * s.bpp + 15) / 16) * 2);
      bm.bmPlanes = 1;
      bm.bmBitsPixel = (WORD)s.bpp;
      bm.bmBits = b->dib ? s.bits : nullptr;
      // A DIB section fills the larger record when the buffer has room for it or when only the
      // size is asked for; a smaller buffer gets the plain BITMAP.
      if (b->dib && (!out || size >= (int)sizeof(DIBSECTION))) {
        DIBSECTION ds{};
        ds.dsBm = bm;
        ds.dsBmih = b->dibHeader;
        // Computed from the surface, so it is right even where the header given at creation left
        // it zero.
        ds.dsBmih.biSizeImage = (DWORD)((size_t)s.stride * s.height);
        ds.dsBitfields[0] = s.bpp == 16 || s.bpp == 32 ? s.masks[0] : 0;
        ds.dsBitfields[1] = s.bpp == 16 || s.bpp == 32 ? s.masks[1] : 0;
        ds.dsBitfields[2] = s.bpp == 16 || s.bpp == 32 ? s.masks[2] : 0;
        if (!out) return sizeof(DIBSECTION);
        memcpy(out, &ds, sizeof(ds));
        return sizeof(DIBSECTION);
      }
      // Unlike the other kinds, a bitmap is not cut to a short buffer.
      if (out && size < (int)sizeof(BITMAP)) {
        SetError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      return give(&bm, sizeof(BITMAP));
    }
    default: break;
  }
  SetError(ERROR_INVALID_HANDLE);
  return 0;
}

BOOL WINAPI DeleteObject(HGDIOBJ h) {
  ObjPtr o = LookupObject(h);
  // DCs and metafiles are ended by their own calls, DeleteDC and DeleteEnhMetaFile.
  if (!o || o->kind == Kind::DC || o->kind == Kind::EnhMetaFile) {
    SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Reports success but keeps the object, since every user of that stock index shares it.
  if (o->stock) return TRUE;
  if (o->kind == Kind::Bitmap && std::static_pointer_cast<BitmapObj>(o)->selectedIn) {
    // A bitmap selected into a DC cannot be deleted.
    return FALSE;
  }
  // Pens, brushes, fonts and palettes still selected into a DC live on until
  // they are deselected; the handle is gone at once.
  UnregisterObject(h);
  return TRUE;
}

}  // extern "C"

namespace cvx::testing {
// Taken before and after some work, the count shows how many handles it left undeleted, provided
// no other thread makes or deletes objects meanwhile.
int LiveGdiObjects() { return cvx::gdi::LiveObjectCount(); }
}  // namespace cvx::testing
