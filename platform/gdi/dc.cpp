// Device contexts: creation, state, SaveDC/RestoreDC, attributes, mapping
// modes and world transforms, device capabilities, regions and clipping,
// and the window surfaces behind GetDC.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <uemf.h>

#include "platform/base/error.h"
#include "platform/base/faults.h"
#include "platform/base/wstring.h"
#include "platform/gdi/emf_record.h"
#include "platform/gdi/internal.h"
#include "platform/gdi/printsession.h"
#include "platform/gdi/emfplay.h"

namespace cvx::gdi {

namespace {

struct WindowSurfaces {
  std::mutex mu;
  std::map<HWND, std::shared_ptr<Surface>> map;
};
WindowSurfaces& Windows() {
  static WindowSurfaces* w = new WindowSurfaces;
  return *w;
}

// Never destroyed: a window that another thread still paints while the
// program ends takes its copy of the handle from here.
std::shared_ptr<Surface> ScreenSurface() {
  static const auto* s = new std::shared_ptr<Surface>([] {
    auto p = std::make_shared<Surface>();
    p->Alloc(1280, 1024, 32, true, 4);
    p->Fill(0xFFFFFF);
    return p;
  }());
  return *s;
}

DeviceInfo DisplayInfo() {
  DeviceInfo d;
  d.width = 1280;
  d.height = 1024;
  d.dpiX = d.dpiY = 96;
  d.bpp = 32;
  d.technology = DT_RASDISPLAY;
  d.mmWidth = 1280 * 25.4 / 96;
  d.mmHeight = 1024 * 25.4 / 96;
  return d;
}

}  // namespace

bool AttachWindowSurface(HWND hwnd, int width, int height) {
  if (!hwnd) return false;
  auto s = std::make_shared<Surface>();
  if (!s->Alloc(std::max(width, 1), std::max(height, 1), 32, true, 4)) return false;
  s->Fill(0xFFFFFF);
  auto& w = Windows();
  std::lock_guard<std::mutex> lock(w.mu);
  w.map[hwnd] = s;
  return true;
}

bool ResizeWindowSurface(HWND hwnd, int width, int height) {
  auto& w = Windows();
  std::lock_guard<std::mutex> lock(w.mu);
  auto it = w.map.find(hwnd);
  if (it == w.map.end()) return false;
  auto s = std::make_shared<Surface>();
  if (!s->Alloc(std::max(width, 1), std::max(height, 1), 32, true, 4)) return false;
  s->Fill(0xFFFFFF);
  const Surface& old = *it->second;
  for (int y = 0; y < std::min(old.height, s->height); ++y)
    for (int x = 0; x < std::min(old.width, s->width); ++x) s->Put(x, y, old.Get(x, y));
  it->second = s;
  return true;
}

void DetachWindowSurface(HWND hwnd) {
  auto& w = Windows();
  std::lock_guard<std::mutex> lock(w.mu);
  w.map.erase(hwnd);
}

bool HasWindowSurface(HWND hwnd) {
  auto& w = Windows();
  std::lock_guard<std::mutex> lock(w.mu);
  return w.map.count(hwnd) != 0;
}

DC::DC() : Object(Kind::DC) {}

DC::~DC() {
  if (bitmap && bitmap->selectedIn == this) bitmap->selectedIn = nullptr;
}

Surface* DC::surface() const {
  switch (dcKind) {
    case DCKind::Memory: return bitmap ? bitmap->surf.get() : nullptr;
    // the screen's pixels are made when a display DC first draws or is read
    case DCKind::Display: return own ? own.get() : ScreenSurface().get();
    case DCKind::Window: return own.get();
    default: return nullptr;
  }
}

Mat DC::PageMat() const {
  double sx = (double)st.vpExt.cx / (st.winExt.cx ? st.winExt.cx : 1);
  double sy = (double)st.vpExt.cy / (st.winExt.cy ? st.winExt.cy : 1);
  Mat m;
  m.a = sx;
  m.d = sy;
  m.e = st.vpOrg.x - st.winOrg.x * sx;
  m.f = st.vpOrg.y - st.winOrg.y * sy;
  return m;
}

Mat DC::LogToLayout(Addressing a) const {
  Mat m = st.world.Then(PageMat());
  // A DC laid out right to left counts x from its surface's right edge. An
  // edge between two columns lands on its mirror image, W - x; a pixel
  // addressed by its column lands on the mirror image of that pixel,
  // W - 1 - x.
  if (st.layout & LAYOUT_RTL)
    m = m.Then(Mat{-1, 0, 0, 1, (double)DeviceBounds().right - (a == Addressing::Pixels ? 1 : 0), 0});
  return m;
}

Mat DC::LogToDev(Addressing a) const { return LogToLayout(a).Then(base); }

PtD DC::ToDev(double x, double y, Addressing a) const {
  PtD p;
  LogToDev(a).Apply(x, y, &p.x, &p.y);
  return p;
}

PtD DC::DrawPt(double x, double y) const {
  PtD p = ToDev(x, y, Addressing::Pixels);
  if (WholePixels()) p = gfx::WholePixel(p);
  return p;
}

RECT DC::DeviceBounds() const {
  if (Surface* s = surface()) return {0, 0, s->width, s->height};
  return {0, 0, std::max(dev.width, 1), std::max(dev.height, 1)};
}

Rgn DC::EffectiveClip() const {
  Rgn r = Rgn::FromRect(DeviceBounds());
  if (st.clip) r = CombineRgns(r, *st.clip, RGN_AND);
  if (metaClip) r = CombineRgns(r, *metaClip, RGN_AND);
  return r;
}

void InitDefaultState(DC& dc) {
  dc.st = DCState{};
  dc.st.pen = StockObject(BLACK_PEN);
  dc.st.brush = StockObject(WHITE_BRUSH);
  dc.st.font = StockObject(SYSTEM_FONT);
  dc.st.palette = StockObject(DEFAULT_PALETTE);
}

bool LogRectToDevRect(const DC& dc, double l, double t, double r, double b, RECT* out) {
  Mat m = dc.LogToDev();
  if (!m.IsAxisAligned()) return false;
  double x0, y0, x1, y1;
  m.Apply(l, t, &x0, &y0);
  m.Apply(r, b, &x1, &y1);
  // far beyond any device, coordinates stop where a LONG still holds them
  auto px = [](double v) { return gfx::RoundLong(std::clamp(v, -1e9, 1e9)); };
  RECT d{px(std::min(x0, x1)), px(std::min(y0, y1)), px(std::max(x0, x1)), px(std::max(y0, y1))};
  *out = d;
  return true;
}

void AccumulateBounds(DC& dc, double x0, double y0, double x1, double y1) {
  if (dc.rec) dc.rec->AddBounds(x0, y0, x1, y1);
}

std::shared_ptr<DC> NewDC(DCKind kind, const DeviceInfo& info) {
  auto dc = std::make_shared<DC>();
  dc->dcKind = kind;
  dc->dev = info;
  InitDefaultState(*dc);
  return dc;
}

DeviceInfo DisplayDeviceInfo() { return DisplayInfo(); }

}  // namespace cvx::gdi

using namespace cvx::gdi;

namespace {

Rgn LogRectRegion(const DC& dc, int l, int t, int r, int b) {
  RECT d;
  if (LogRectToDevRect(dc, l, t, r, b, &d)) return Rgn::FromRect(d);
  Path p;
  p.MoveTo(dc.ToDev(l, t));
  p.LineTo(dc.ToDev(r, t));
  p.LineTo(dc.ToDev(r, b));
  p.LineTo(dc.ToDev(l, b));
  p.Close();
  // Pixel centres inside the turned rectangle.
  return RgnFromPath(p, ALTERNATE, dc.DeviceBounds());
}

int ClipResult(const DC& dc) { return RgnKind(dc.EffectiveClip()); }

std::u16string Str(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

bool IsDisplayName(LPCWSTR s) {
  if (!s) return false;
  std::u16string n(s);
  if (n.size() >= 4 && n.substr(0, 4) == u"\\\\.\\") n = n.substr(4);
  std::u16string up;
  for (char16_t c : n) up.push_back(c >= u'a' && c <= u'z' ? (char16_t)(c - 32) : c);
  return up.rfind(u"DISPLAY", 0) == 0;
}

}  // namespace

extern "C" {

// ------------------------------------------------------------ creation
HDC WINAPI CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const DEVMODEW* devmode) {
  if (cvx::base::InjectedFailure("CreateDCW")) return nullptr;
  if (IsDisplayName(driver) || (!device && IsDisplayName(driver)) || IsDisplayName(device)) {
    auto dc = NewDC(DCKind::Display, DisplayInfo());
    return (HDC)RegisterObject(dc);
  }
  if (!device || !*device) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreatePrinterDC(Str(device), Str(output), devmode, false);
}

HDC WINAPI CreateICW(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const DEVMODEW* devmode) {
  if (IsDisplayName(driver) || IsDisplayName(device)) return CreateDCW(driver, device, output, devmode);
  if (!device || !*device) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreatePrinterDC(Str(device), Str(output), devmode, true);
}

HDC WINAPI CreateCompatibleDC(HDC ref) {
  DeviceInfo info = DisplayInfo();
  if (ref) {
    auto r = LookupDC(ref);
    if (!r) return nullptr;
    info = r->dev;
    if (info.technology == DT_METAFILE) info.technology = DT_RASDISPLAY;
  }
  auto dc = NewDC(DCKind::Memory, info);
  dc->bitmap = DefaultBitmap();
  return (HDC)RegisterObject(dc);
}

BOOL WINAPI DeleteDC(HDC h) {
  auto dc = LookupAnyDC(h);
  if (!dc) return FALSE;
  if (dc->printer) {
    if (dc->printer->inDoc) dc->printer->Raise(h, DOCUMENTEVENT_ABORTDOC);
    EndPrinterDC(*dc);
    dc->printer->Raise(h, DOCUMENTEVENT_DELETEDC);
  }
  if (dc->bitmap && dc->bitmap->selectedIn == dc.get()) dc->bitmap->selectedIn = nullptr;
  dc->bitmap.reset();
  UnregisterObject((HGDIOBJ)h);
  return TRUE;
}

HDC WINAPI GetDC(HWND hwnd) {
  if (!hwnd) {
    auto dc = NewDC(DCKind::Display, DisplayInfo());
    return (HDC)RegisterObject(dc);
  }
  std::shared_ptr<Surface> s;
  {
    auto& w = Windows();
    std::lock_guard<std::mutex> lock(w.mu);
    auto it = w.map.find(hwnd);
    if (it != w.map.end()) s = it->second;
  }
  if (!s) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  DeviceInfo info = DisplayInfo();
  auto dc = NewDC(DCKind::Window, info);
  dc->own = s;
  dc->hwnd = hwnd;
  return (HDC)RegisterObject(dc);
}

int WINAPI ReleaseDC(HWND hwnd, HDC h) {
  auto dc = LookupAs<DC>((HGDIOBJ)h, Kind::DC);
  if (!dc || (dc->dcKind != DCKind::Window && dc->dcKind != DCKind::Display) || dc->hwnd != hwnd) return 0;
  UnregisterObject((HGDIOBJ)h);
  return 1;
}

BOOL WINAPI GdiFlush(void) { return TRUE; }

// ------------------------------------------------------------ save / restore
int WINAPI SaveDC(HDC h) {
  auto dc = LookupDC(h);
  if (!dc) return 0;
  if (dc->rec) dc->rec->Add0(U_EMR_SAVEDC);
  dc->saved.push_back(dc->st);
  dc->saved.back().savedMetaClip = dc->metaClip;
  return (int)dc->saved.size();
}

BOOL WINAPI RestoreDC(HDC h, int level) {
  auto dc = LookupDC(h);
  if (!dc) return FALSE;
  int n = (int)dc->saved.size();
  int target = level < 0 ? n + level + 1 : level;
  if (target < 1 || target > n || (size_t)target <= dc->saveFloor) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (dc->rec) dc->rec->AddU32(U_EMR_RESTOREDC, (uint32_t)(level < 0 ? level : target - n - 1));
  dc->st = dc->saved[(size_t)target - 1];
  dc->metaClip = dc->st.savedMetaClip;
  dc->st.savedMetaClip.reset();
  dc->saved.resize((size_t)target - 1);
  if (dc->rec) {
    dc->rec->Select(dc->st.pen);
    dc->rec->Select(dc->st.brush);
    dc->rec->Select(dc->st.font);
  }
  return TRUE;
}

// ------------------------------------------------------------ objects in DCs
HGDIOBJ WINAPI SelectObject(HDC h, HGDIOBJ obj) {
  auto dc = LookupDC(h);
  if (!dc) return nullptr;
  ObjPtr o = LookupObject(obj);
  if (!o) {
    SetError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  ObjPtr* slot = nullptr;
  switch (o->kind) {
    case Kind::Pen:
    case Kind::ExtPen: slot = &dc->st.pen; break;
    case Kind::Brush: slot = &dc->st.brush; break;
    case Kind::Font: slot = &dc->st.font; break;
    case Kind::Region: {
      int r = ExtSelectClipRgn(h, (HRGN)obj, RGN_COPY);
      return (HGDIOBJ)(intptr_t)r;
    }
    case Kind::Bitmap: {
      if (dc->dcKind != DCKind::Memory) {
        SetError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      auto bmp = std::static_pointer_cast<BitmapObj>(o);
      if (bmp->selectedIn && bmp->selectedIn != dc.get()) {
        SetError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      auto old = dc->bitmap;
      if (old && old->selectedIn == dc.get()) old->selectedIn = nullptr;
      dc->bitmap = bmp;
      if (!bmp->stock) bmp->selectedIn = dc.get();
      return old ? old->handle : nullptr;
    }
    default: SetError(ERROR_INVALID_HANDLE); return nullptr;
  }
  ObjPtr old = *slot;
  *slot = o;
  if (dc->rec) dc->rec->Select(o);
  return old ? old->handle : nullptr;
}

HGDIOBJ WINAPI GetCurrentObject(HDC h, UINT type) {
  auto dc = LookupDC(h);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN:
    case OBJ_EXTPEN: return dc->st.pen ? dc->st.pen->handle : nullptr;
    case OBJ_BRUSH: return dc->st.brush ? dc->st.brush->handle : nullptr;
    case OBJ_FONT: return dc->st.font ? dc->st.font->handle : nullptr;
    case OBJ_PAL: return dc->st.palette ? dc->st.palette->handle : nullptr;
    case OBJ_BITMAP: return dc->bitmap ? dc->bitmap->handle : nullptr;
  }
  SetError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

HPALETTE WINAPI SelectPalette(HDC h, HPALETTE palette, BOOL) {
  auto dc = LookupDC(h);
  if (!dc) return nullptr;
  auto p = LookupAs<PaletteObj>((HGDIOBJ)palette, Kind::Palette);
  if (!p) {
    SetError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  ObjPtr old = dc->st.palette;
  dc->st.palette = p;
  return old ? (HPALETTE)old->handle : nullptr;
}

UINT WINAPI RealizePalette(HDC h) {
  auto dc = LookupDC(h);
  if (!dc) return GDI_ERROR;
  return 0;  // true-colour devices: nothing to map
}

COLORREF WINAPI SetDCBrushColor(HDC h, COLORREF c) {
  auto dc = LookupDC(h);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->st.dcBrushColor;
  dc->st.dcBrushColor = c & 0xFFFFFF;
  return old;
}

COLORREF WINAPI SetDCPenColor(HDC h, COLORREF c) {
  auto dc = LookupDC(h);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->st.dcPenColor;
  dc->st.dcPenColor = c & 0xFFFFFF;
  return old;
}

// ------------------------------------------------------------ attributes
#define CVX_ATTR(Setter, Getter, field, type, recType, invalid)  \
  type WINAPI Setter(HDC h, type v) {                            \
    auto dc = LookupDC(h);                                       \
    if (!dc) return invalid;                                     \
    if (dc->rec) dc->rec->AddU32(recType, (uint32_t)v);          \
    type old = (type)dc->st.field;                               \
    dc->st.field = v;                                            \
    return old;                                                  \
  }                                                              \
  type WINAPI Getter(HDC h) {                                    \
    auto dc = LookupDC(h);                                       \
    if (!dc) return invalid;                                     \
    return (type)dc->st.field;                                   \
  }

COLORREF WINAPI SetTextColor(HDC h, COLORREF v) {
  auto dc = LookupDC(h);
  if (!dc) return CLR_INVALID;
  if (dc->rec) dc->rec->AddU32(U_EMR_SETTEXTCOLOR, v & 0xFFFFFF);
  COLORREF old = dc->st.textColor;
  dc->st.textColor = v & 0xFFFFFF;
  return old;
}
COLORREF WINAPI GetTextColor(HDC h) {
  auto dc = LookupDC(h);
  return dc ? dc->st.textColor : CLR_INVALID;
}
COLORREF WINAPI SetBkColor(HDC h, COLORREF v) {
  auto dc = LookupDC(h);
  if (!dc) return CLR_INVALID;
  if (dc->rec) dc->rec->AddU32(U_EMR_SETBKCOLOR, v & 0xFFFFFF);
  COLORREF old = dc->st.bkColor;
  dc->st.bkColor = v & 0xFFFFFF;
  return old;
}
COLORREF WINAPI GetBkColor(HDC h) {
  auto dc = LookupDC(h);
  return dc ? dc->st.bkColor : CLR_INVALID;
}

int WINAPI SetBkMode(HDC h, int mode) {
  auto dc = LookupDC(h);
  if (!dc) return 0;
  if (mode != TRANSPARENT && mode != OPAQUE) {
    SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (dc->rec) dc->rec->AddU32(U_EMR_SETBKMODE, (uint32_t)mode);
  int old = dc->st.bkMode;
  dc->st.bkMode = mode;
  return old;
}
int WINAPI GetBkMode(HDC h) {
  auto dc = LookupDC(h);
  return dc ? dc->st.bkMode : 0;
}
int WINAPI SetROP2(HDC h, int rop2) {
  auto dc = LookupDC(h);
  if (!dc) return 0;
  if (rop2 < R2_BLACK || rop2 > R2_WHITE) {
    SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (dc->rec) dc->rec->AddU32(U_EMR_SETROP2, (uint32_t)rop2);
  int old = dc->st.rop2;
  dc->st.rop2 = rop2;
  return old;
}
int WINAPI GetROP2(HDC h) {
  auto dc = LookupDC(h);
  return dc ? dc->st.rop2 : 0;
}
int WINAPI SetPolyFillMode(HDC h, int mode) {
  auto dc = LookupDC(h);
  if (!dc) return 0;
  if (mode != ALTERNATE && mode != WINDING) {
    SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (dc->rec) dc->rec->AddU32(U_EMR_SETPOLYFILLMODE, (uint32_t)mode);
  int old = dc->st.polyFill;
  dc->st.polyFill = mode;
  return old;
}
int WINAPI GetPolyFillMode(HDC h) {
  auto dc = LookupDC(h);
  return dc ? dc->st.polyFill : 0;
}
int WINAPI SetStretchBltMode(HDC h, int mode) {
  auto dc = LookupDC(h);
  if (!dc) return 0;
  if (mode < BLACKONWHITE || mode > HALFTONE) {
    SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (dc->rec) dc->rec->AddU32(U_EMR_SETSTRETCHBLTMODE, (uint32_t)mode);
  int old = dc->st.stretchMode;
  dc->st.stretchMode = mode;
  return old;
}
BOOL WINAPI SetColorAdjustment(HDC h, const COLORADJUSTMENT* ca) {
  auto dc = LookupDC(h);
  if (!dc) return FALSE;
  auto in = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
  if (!ca || ca->caSize != sizeof(COLORADJUSTMENT) || (ca->caFlags & ~(CA_NEGATIVE | CA_LOG_FILTER)) ||
      ca->caIlluminantIndex > ILLUMINANT_MAX_INDEX || !in(ca->caRedGamma, 2500, 65000) ||
      !in(ca->caGreenGamma, 2500, 65000) || !in(ca->caBlueGamma, 2500, 65000) || !in(ca->caReferenceBlack, 0, 4000) ||
      !in(ca->caReferenceWhite, 6000, 10000) || !in(ca->caContrast, -100, 100) || !in(ca->caBrightness, -100, 100) ||
      !in(ca->caColorfulness, -100, 100) || !in(ca->caRedGreenTint, -100, 100)) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (dc->rec) dc->rec->Add(U_EMR_SETCOLORADJUSTMENT, ca, sizeof(COLORADJUSTMENT));
  dc->st.colorAdjustment = *ca;
  return TRUE;
}
BOOL WINAPI GetColorAdjustment(HDC h, LPCOLORADJUSTMENT ca) {
  auto dc = LookupDC(h);
  if (!dc) return FALSE;
  if (!ca) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *ca = dc->st.colorAdjustment;
  return TRUE;
}
int WINAPI GetStretchBltMode(HDC h) {
  auto dc = LookupDC(h);
  return dc ? dc->st.stretchMode : 0;
}
UINT WINAPI SetTextAlign(HDC h, UINT align) {
  auto dc = LookupDC(h);
  if (!dc) return GDI_ERROR;
  if (dc->rec) dc->rec->AddU32(U_EMR_SETTEXTALIGN, align);
  UINT old = dc->st.textAlign;
  dc->st.textAlign = align & TA_MASK;
  return old;
}
UINT WINAPI GetTextAlign(HDC h) {
  auto dc = LookupDC(h);
  return dc ? dc->st.textAlign : GDI_ERROR;
}
int WINAPI SetArcDirection(HDC h, int dir) {
  auto dc = LookupDC(h);
  if (!dc) return 0;
  if (dir != AD_COUNTERCLOCKWISE && dir != AD_CLOCKWISE) {
    SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (dc->rec) dc->rec->AddU32(U_EMR_SETARCDIRECTION, (uint32_t)dir);
  int old = dc->st.arcDir;
  dc->st.arcDir = dir;
  return old;
}
int WINAPI GetArcDirection(HDC h) {
  auto dc = LookupDC(h);
  return dc ? dc->st.arcDir : 0;
}
BOOL WINAPI SetBrushOrgEx(HDC h, int x, int y, LPPOINT old) {
  auto dc = LookupDC(h);
  if (!dc) return FALSE;
  if (old) *old = dc->st.brushOrg;
  if (dc->rec) dc->rec->AddPoint(U_EMR_SETBRUSHORGEX, x, y);
  dc->st.brushOrg = {x, y};
  return TRUE;
}
BOOL WINAPI GetBrushOrgEx(HDC h, LPPOINT org) {
  auto dc = LookupDC(h);
  if (!dc || !org) return FALSE;
  *org = dc->st.brushOrg;
  return TRUE;
}
BOOL WINAPI SetMiterLimit(HDC h, FLOAT limit, FLOAT* old) {
  auto dc = LookupDC(h);
  if (!dc) return FALSE;
  if (limit < 1) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (old) *old = dc->st.miterLimit;
  if (dc->rec) dc->rec->AddU32(U_EMR_SETMITERLIMIT, (uint32_t)limit);
  dc->st.miterLimit = limit;
  return TRUE;
}
int WINAPI SetTextCharacterExtra(HDC h, int extra) {
  auto dc = LookupDC(h);
  if (!dc) return (int)0x80000000;
  int old = dc->st.charExtra;
  dc->st.charExtra = extra;
  return old;
}
int WINAPI GetTextCharacterExtra(HDC h) {
  auto dc = LookupDC(h);
  return dc ? dc->st.charExtra : (int)0x80000000;
}

// ------------------------------------------------------------ transforms
int WINAPI SetGraphicsMode(HDC h, int mode) {
  auto dc = LookupDC(h);
  if (!dc) return 0;
  if (mode != GM_COMPATIBLE && mode != GM_ADVANCED) {
    SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (mode == GM_COMPATIBLE && !dc->st.world.IsIdentity()) {
    // Back to the compatible mode only once the world transform is identity.
    SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int old = dc->st.graphicsMode;
  dc->st.graphicsMode = mode;
  return old;
}
int WINAPI GetGraphicsMode(HDC h) {
  auto dc = LookupDC(h);
  return dc ? dc->st.graphicsMode : 0;
}

BOOL WINAPI SetWorldTransform(HDC h, const XFORM* x) {
  auto dc = LookupDC(h);
  if (!dc) return FALSE;
  if (!x || dc->st.graphicsMode != GM_ADVANCED) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Mat m = MatFromXform(*x);
  if (m.Det() == 0 || !std::isfinite(m.Det())) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (dc->rec && !dc->playDepth) dc->rec->Add(U_EMR_SETWORLDTRANSFORM, x, sizeof(XFORM));
  dc->st.world = m;
  if (dc->playDepth) RecordPlaybackTransform(*dc);
  return TRUE;
}

BOOL WINAPI GetWorldTransform(HDC h, LPXFORM x) {
  auto dc = LookupDC(h);
  if (!dc || !x) return FALSE;
  *x = XformFromMat(dc->st.world);
  return TRUE;
}

BOOL WINAPI ModifyWorldTransform(HDC h, const XFORM* x, DWORD mode) {
  auto dc = LookupDC(h);
  if (!dc) return FALSE;
  if (dc->st.graphicsMode != GM_ADVANCED || (mode != MWT_IDENTITY && !x)) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Mat m;
  switch (mode) {
    case MWT_IDENTITY: m = Mat{}; break;
    case MWT_LEFTMULTIPLY: m = MatFromXform(*x).Then(dc->st.world); break;
    case MWT_RIGHTMULTIPLY: m = dc->st.world.Then(MatFromXform(*x)); break;
    default: SetError(ERROR_INVALID_PARAMETER); return FALSE;
  }
  if (m.Det() == 0 || !std::isfinite(m.Det())) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (dc->rec && !dc->playDepth) {
    struct {
      XFORM x;
      DWORD mode;
    } body{x ? *x : XFORM{1, 0, 0, 1, 0, 0}, mode};
    dc->rec->Add(U_EMR_MODIFYWORLDTRANSFORM, &body, sizeof(body));
  }
  dc->st.world = m;
  if (dc->playDepth) RecordPlaybackTransform(*dc);
  return TRUE;
}

BOOL WINAPI CombineTransform(LPXFORM out, const XFORM* a, const XFORM* b) {
  if (!out || !a || !b) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *out = XformFromMat(MatFromXform(*a).Then(MatFromXform(*b)));
  return TRUE;
}

}  // extern "C"

namespace {

void FixIsotropic(DC& dc) {
  if (dc.st.mapMode != MM_ISOTROPIC) return;
  // The device's size as it reports it (HORZSIZE, VERTSIZE): whole
  // millimetres, so a screen is not quite square even when its pixels are.
  double mmW = std::max<LONG>(gfx::RoundLong(dc.dev.mmWidth), 1), mmH = std::max<LONG>(gfx::RoundLong(dc.dev.mmHeight), 1);
  double resW = dc.dev.width > 0 ? dc.dev.width : 1, resH = dc.dev.height > 0 ? dc.dev.height : 1;
  double xdim = (double)dc.st.vpExt.cx * mmW / (dc.st.winExt.cx * resW);
  double ydim = (double)dc.st.vpExt.cy * mmH / (dc.st.winExt.cy * resH);
  if (xdim == 0 || ydim == 0) return;
  if (std::fabs(xdim) > std::fabs(ydim)) {
    double v = dc.st.vpExt.cx * std::fabs(ydim / xdim);
    dc.st.vpExt.cx = gfx::RoundLong(v) ? gfx::RoundLong(v) : (v < 0 ? -1 : 1);
  } else {
    double v = dc.st.vpExt.cy * std::fabs(xdim / ydim);
    dc.st.vpExt.cy = gfx::RoundLong(v) ? gfx::RoundLong(v) : (v < 0 ? -1 : 1);
  }
}

}  // namespace

extern "C" {

int WINAPI SetMapMode(HDC h, int mode) {
  auto dc = LookupDC(h);
  if (!dc) return 0;
  if (mode < MM_TEXT || mode > MM_ANISOTROPIC) {
    SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (dc->rec && !dc->playDepth) dc->rec->AddU32(U_EMR_SETMAPMODE, (uint32_t)mode);
  int old = dc->st.mapMode;
  double mmW = dc->dev.mmWidth, mmH = dc->dev.mmHeight;
  LONG w = dc->dev.width, ht = dc->dev.height;
  auto fixed = [&](double perMm) {
    dc->st.winExt = {gfx::RoundLong(mmW * perMm), gfx::RoundLong(mmH * perMm)};
    if (!dc->st.winExt.cx) dc->st.winExt.cx = 1;
    if (!dc->st.winExt.cy) dc->st.winExt.cy = 1;
    dc->st.vpExt = {w, -ht};
  };
  switch (mode) {
    case MM_TEXT:
      dc->st.winExt = {1, 1};
      dc->st.vpExt = {1, 1};
      break;
    case MM_LOMETRIC: fixed(10); break;
    case MM_HIMETRIC: fixed(100); break;
    case MM_LOENGLISH: fixed(100 / 25.4); break;
    case MM_HIENGLISH: fixed(1000 / 25.4); break;
    case MM_TWIPS: fixed(1440 / 25.4); break;
    case MM_ISOTROPIC:
      if (old != MM_ISOTROPIC && old != MM_ANISOTROPIC) fixed(10);
      break;
    case MM_ANISOTROPIC:
      break;
  }
  dc->st.mapMode = mode;
  FixIsotropic(*dc);
  if (dc->playDepth) RecordPlaybackTransform(*dc);
  return old;
}

int WINAPI GetMapMode(HDC h) {
  auto dc = LookupDC(h);
  return dc ? dc->st.mapMode : 0;
}

DWORD WINAPI GetLayout(HDC h) {
  auto dc = LookupDC(h);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return GDI_ERROR;
  }
  return dc->st.layout;
}

DWORD WINAPI SetLayout(HDC h, DWORD layout) {
  auto dc = LookupDC(h);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return GDI_ERROR;
  }
  const DWORD old = dc->st.layout;
  dc->st.layout = layout & (LAYOUT_RTL | LAYOUT_BITMAPORIENTATIONPRESERVED);
  return old;
}

namespace {

// The window's or the viewport's origin (`which`) of a DC, recorded as
// `record` into a metafile being made.
BOOL SetMappingOrigin(HDC h, POINT DCState::*which, uint32_t record, int x, int y, LPPOINT old) {
  auto dc = LookupDC(h);
  if (!dc) return FALSE;
  if (old) *old = dc->st.*which;
  if (dc->rec && !dc->playDepth) dc->rec->AddPoint(record, x, y);
  dc->st.*which = {x, y};
  if (dc->playDepth) RecordPlaybackTransform(*dc);
  return TRUE;
}

// The window's or the viewport's extent (`which`) of a DC, which counts only
// in the two mapping modes that scale by extents.
BOOL SetMappingExtent(HDC h, SIZE DCState::*which, uint32_t record, int x, int y, LPSIZE old) {
  auto dc = LookupDC(h);
  if (!dc) return FALSE;
  if (old) *old = dc->st.*which;
  if (dc->st.mapMode != MM_ISOTROPIC && dc->st.mapMode != MM_ANISOTROPIC) return TRUE;
  if (x == 0 || y == 0) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (dc->rec && !dc->playDepth) dc->rec->AddPoint(record, x, y);
  dc->st.*which = {x, y};
  FixIsotropic(*dc);
  if (dc->playDepth) RecordPlaybackTransform(*dc);
  return TRUE;
}

}  // namespace

BOOL WINAPI SetWindowOrgEx(HDC h, int x, int y, LPPOINT old) {
  return SetMappingOrigin(h, &DCState::winOrg, U_EMR_SETWINDOWORGEX, x, y, old);
}
BOOL WINAPI GetWindowOrgEx(HDC h, LPPOINT p) {
  auto dc = LookupDC(h);
  if (!dc || !p) return FALSE;
  *p = dc->st.winOrg;
  return TRUE;
}
BOOL WINAPI SetViewportOrgEx(HDC h, int x, int y, LPPOINT old) {
  return SetMappingOrigin(h, &DCState::vpOrg, U_EMR_SETVIEWPORTORGEX, x, y, old);
}
BOOL WINAPI GetViewportOrgEx(HDC h, LPPOINT p) {
  auto dc = LookupDC(h);
  if (!dc || !p) return FALSE;
  *p = dc->st.vpOrg;
  return TRUE;
}
BOOL WINAPI OffsetViewportOrgEx(HDC h, int dx, int dy, LPPOINT old) {
  auto dc = LookupDC(h);
  if (!dc) return FALSE;
  return SetViewportOrgEx(h, gfx::AddLong(dc->st.vpOrg.x, dx), gfx::AddLong(dc->st.vpOrg.y, dy), old);
}
BOOL WINAPI OffsetWindowOrgEx(HDC h, int dx, int dy, LPPOINT old) {
  auto dc = LookupDC(h);
  if (!dc) return FALSE;
  return SetWindowOrgEx(h, gfx::AddLong(dc->st.winOrg.x, dx), gfx::AddLong(dc->st.winOrg.y, dy), old);
}
BOOL WINAPI SetWindowExtEx(HDC h, int x, int y, LPSIZE old) {
  return SetMappingExtent(h, &DCState::winExt, U_EMR_SETWINDOWEXTEX, x, y, old);
}
BOOL WINAPI GetWindowExtEx(HDC h, LPSIZE s) {
  auto dc = LookupDC(h);
  if (!dc || !s) return FALSE;
  *s = dc->st.winExt;
  return TRUE;
}
BOOL WINAPI SetViewportExtEx(HDC h, int x, int y, LPSIZE old) {
  return SetMappingExtent(h, &DCState::vpExt, U_EMR_SETVIEWPORTEXTEX, x, y, old);
}
BOOL WINAPI GetViewportExtEx(HDC h, LPSIZE s) {
  auto dc = LookupDC(h);
  if (!dc || !s) return FALSE;
  *s = dc->st.vpExt;
  return TRUE;
}
BOOL WINAPI ScaleViewportExtEx(HDC h, int xn, int xd, int yn, int yd, LPSIZE old) {
  auto dc = LookupDC(h);
  if (!dc || !xd || !yd) return FALSE;
  SIZE e = dc->st.vpExt;
  return SetViewportExtEx(h, e.cx * xn / xd, e.cy * yn / yd, old);
}
BOOL WINAPI ScaleWindowExtEx(HDC h, int xn, int xd, int yn, int yd, LPSIZE old) {
  auto dc = LookupDC(h);
  if (!dc || !xd || !yd) return FALSE;
  SIZE e = dc->st.winExt;
  return SetWindowExtEx(h, e.cx * xn / xd, e.cy * yn / yd, old);
}

BOOL WINAPI LPtoDP(HDC h, LPPOINT pts, int n) {
  auto dc = LookupDC(h);
  if (!dc || (!pts && n)) return FALSE;
  Mat m = dc->LogToLayout();
  for (int i = 0; i < n; ++i) {
    double x, y;
    m.Apply(pts[i].x, pts[i].y, &x, &y);
    pts[i] = {gfx::RoundLong(x), gfx::RoundLong(y)};
  }
  return TRUE;
}

BOOL WINAPI DPtoLP(HDC h, LPPOINT pts, int n) {
  auto dc = LookupDC(h);
  if (!dc || (!pts && n)) return FALSE;
  Mat inv;
  if (!dc->LogToLayout().Invert(&inv)) return FALSE;
  for (int i = 0; i < n; ++i) {
    double x, y;
    inv.Apply(pts[i].x, pts[i].y, &x, &y);
    pts[i] = {gfx::RoundLong(x), gfx::RoundLong(y)};
  }
  return TRUE;
}

// ------------------------------------------------------------ device caps
int WINAPI GetDeviceCaps(HDC h, int index) {
  auto dc = LookupDC(h);
  if (!dc) return 0;
  const DeviceInfo& d = dc->dev;
  bool printer = d.technology == DT_RASPRINTER;
  switch (index) {
    case DRIVERVERSION: return 0x4000;
    case TECHNOLOGY: return d.technology;
    case HORZSIZE: return gfx::RoundLong(d.mmWidth);
    case VERTSIZE: return gfx::RoundLong(d.mmHeight);
    case HORZRES: return d.width;
    case VERTRES: return d.height;
    case DESKTOPHORZRES: return d.width;
    case DESKTOPVERTRES: return d.height;
    case BITSPIXEL: return d.bpp;
    case PLANES: return 1;
    case NUMBRUSHES:
    case NUMPENS: return -1;
    case NUMFONTS: return 0;
    case NUMCOLORS: return d.bpp <= 8 ? (1 << d.bpp) : -1;
    case ASPECTX:
    case ASPECTY: return 36;
    case ASPECTXY: return 51;
    case LOGPIXELSX: return d.dpiX;
    case LOGPIXELSY: return d.dpiY;
    case SIZEPALETTE:
    case NUMRESERVED: return 0;
    case COLORRES: return 24;
    case PHYSICALWIDTH: return printer ? d.physWidth : 0;
    case PHYSICALHEIGHT: return printer ? d.physHeight : 0;
    case PHYSICALOFFSETX: return printer ? d.offX : 0;
    case PHYSICALOFFSETY: return printer ? d.offY : 0;
    case SCALINGFACTORX:
    case SCALINGFACTORY: return 0;
    case VREFRESH: return printer ? 0 : 60;
    case RASTERCAPS:
      return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB |
             (printer ? RC_BANDING | RC_SCALING : 0);
    case SHADEBLENDCAPS: return SB_CONST_ALPHA | SB_PIXEL_ALPHA;
  }
  return 0;
}

// ------------------------------------------------------------ regions
HRGN WINAPI CreateRectRgn(int l, int t, int r, int b) {
  auto g = std::make_shared<RegionObj>();
  g->rgn = Rgn::FromRect({l, t, r, b});
  return (HRGN)RegisterObject(g);
}

HRGN WINAPI CreateRectRgnIndirect(const RECT* r) {
  if (!r) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateRectRgn(r->left, r->top, r->right, r->bottom);
}

HRGN WINAPI CreateEllipticRgn(int l, int t, int r, int b) {
  auto g = std::make_shared<RegionObj>();
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  if (r - l > 1 && b - t > 1) {
    // The ellipse inscribed in the rectangle less its right and bottom edges.
    double cx = (l + r - 1) / 2.0, cy = (t + b - 1) / 2.0, rx = (r - l) / 2.0, ry = (b - t) / 2.0;
    Path p;
    const double k = 0.5522847498;
    p.MoveTo({cx + rx, cy});
    p.BezierTo({cx + rx, cy + ry * k}, {cx + rx * k, cy + ry}, {cx, cy + ry});
    p.BezierTo({cx - rx * k, cy + ry}, {cx - rx, cy + ry * k}, {cx - rx, cy});
    p.BezierTo({cx - rx, cy - ry * k}, {cx - rx * k, cy - ry}, {cx, cy - ry});
    p.BezierTo({cx + rx * k, cy - ry}, {cx + rx, cy - ry * k}, {cx + rx, cy});
    p.Close();
    g->rgn = RgnFromPath(p, ALTERNATE);
  }
  return (HRGN)RegisterObject(g);
}

HRGN WINAPI CreatePolygonRgn(const POINT* pts, int n, int mode) {
  if (!pts || n < 0 || (mode != ALTERNATE && mode != WINDING)) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto g = std::make_shared<RegionObj>();
  if (n >= 3) {
    Path p;
    p.MoveTo({(double)pts[0].x, (double)pts[0].y});
    for (int i = 1; i < n; ++i) p.LineTo({(double)pts[i].x, (double)pts[i].y});
    p.Close();
    g->rgn = RgnFromPath(p, mode);
  }
  return (HRGN)RegisterObject(g);
}

BOOL WINAPI SetRectRgn(HRGN h, int l, int t, int r, int b) {
  auto g = LookupAs<RegionObj>((HGDIOBJ)h, Kind::Region);
  if (!g) {
    SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  g->rgn = Rgn::FromRect({l, t, r, b});
  return TRUE;
}

int WINAPI CombineRgn(HRGN dest, HRGN s1, HRGN s2, int mode) {
  auto d = LookupAs<RegionObj>((HGDIOBJ)dest, Kind::Region);
  auto a = LookupAs<RegionObj>((HGDIOBJ)s1, Kind::Region);
  auto b = mode == RGN_COPY ? a : LookupAs<RegionObj>((HGDIOBJ)s2, Kind::Region);
  if (!d || !a || !b || mode < RGN_AND || mode > RGN_COPY) {
    SetError(ERROR_INVALID_PARAMETER);
    return ERROR;
  }
  d->rgn = CombineRgns(a->rgn, b->rgn, mode);
  return RgnKind(d->rgn);
}

int WINAPI OffsetRgn(HRGN h, int dx, int dy) {
  auto g = LookupAs<RegionObj>((HGDIOBJ)h, Kind::Region);
  if (!g) return ERROR;
  g->rgn.Offset(dx, dy);
  return RgnKind(g->rgn);
}

int WINAPI GetRgnBox(HRGN h, LPRECT r) {
  auto g = LookupAs<RegionObj>((HGDIOBJ)h, Kind::Region);
  if (!g || !r) return ERROR;
  *r = g->rgn.Bounds();
  return RgnKind(g->rgn);
}

BOOL WINAPI PtInRegion(HRGN h, int x, int y) {
  auto g = LookupAs<RegionObj>((HGDIOBJ)h, Kind::Region);
  return g && g->rgn.Contains(x, y);
}

BOOL WINAPI RectInRegion(HRGN h, const RECT* r) {
  auto g = LookupAs<RegionObj>((HGDIOBJ)h, Kind::Region);
  return g && r && g->rgn.Intersects(*r);
}

BOOL WINAPI EqualRgn(HRGN a, HRGN b) {
  auto ga = LookupAs<RegionObj>((HGDIOBJ)a, Kind::Region);
  auto gb = LookupAs<RegionObj>((HGDIOBJ)b, Kind::Region);
  if (!ga || !gb) return ERROR;
  return ga->rgn == gb->rgn;
}

DWORD WINAPI GetRegionData(HRGN h, DWORD size, RGNDATA* data) {
  auto g = LookupAs<RegionObj>((HGDIOBJ)h, Kind::Region);
  if (!g) return 0;
  DWORD need = (DWORD)(sizeof(RGNDATAHEADER) + g->rgn.rects.size() * sizeof(RECT));
  if (!data) return need;
  if (size < need) {
    SetError(ERROR_MORE_DATA);
    return 0;
  }
  data->rdh.dwSize = sizeof(RGNDATAHEADER);
  data->rdh.iType = RDH_RECTANGLES;
  data->rdh.nCount = (DWORD)g->rgn.rects.size();
  data->rdh.nRgnSize = (DWORD)(g->rgn.rects.size() * sizeof(RECT));
  data->rdh.rcBound = g->rgn.Bounds();
  if (!g->rgn.rects.empty()) memcpy(data->Buffer, g->rgn.rects.data(), g->rgn.rects.size() * sizeof(RECT));
  return need;
}

HRGN WINAPI ExtCreateRegion(const XFORM* xf, DWORD size, const RGNDATA* data) {
  if (!gfx::RegionDataFits(reinterpret_cast<const uint8_t*>(data), size)) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<RECT> rs(data->rdh.nCount);
  if (!rs.empty()) memcpy(rs.data(), (const uint8_t*)data + data->rdh.dwSize, rs.size() * sizeof(RECT));
  Rgn acc = Rgn::FromRects(rs.data(), rs.size());
  if (xf) acc = gfx::TransformRegion(acc, MatFromXform(*xf), 0, gfx::kAnyPixel);
  auto g = std::make_shared<RegionObj>();
  g->rgn = acc;
  return (HRGN)RegisterObject(g);
}

// ------------------------------------------------------------ clipping
int WINAPI ExtSelectClipRgn(HDC h, HRGN hr, int mode) {
  auto dc = LookupDC(h);
  if (!dc) return ERROR;
  std::shared_ptr<RegionObj> g;
  if (hr) {
    g = LookupAs<RegionObj>((HGDIOBJ)hr, Kind::Region);
    if (!g) {
      SetError(ERROR_INVALID_HANDLE);
      return ERROR;
    }
  } else if (mode != RGN_COPY) {
    SetError(ERROR_INVALID_PARAMETER);
    return ERROR;
  }
  if (mode < RGN_AND || mode > RGN_COPY) {
    SetError(ERROR_INVALID_PARAMETER);
    return ERROR;
  }
  if (!g) {
    if (dc->rec) {
      uint32_t body[2] = {0, (uint32_t)mode};
      dc->rec->Add(U_EMR_EXTSELECTCLIPRGN, body, 8);
    }
    dc->st.clip.reset();
    return ClipResult(*dc);
  }
  // Regions given to the DC are in device units of the DC's own device; a
  // metafile being played places them with its playback transform.
  Rgn r = g->rgn;
  if (dc->playDepth && !dc->base.IsIdentity()) {
    // pixel edges, not centres: shift by half a pixel
    r = gfx::TransformRegion(r, dc->base, -0.5, dc->DeviceBounds());
  }
  {
    const Rgn& placed = r;
  if (dc->rec) {
      std::vector<uint8_t> body(8, 0);
      uint32_t cb = 0;
      if (g) {
        const Rgn& gr = placed;
        cb = (uint32_t)(sizeof(RGNDATAHEADER) + gr.rects.size() * sizeof(RECT));
        RGNDATAHEADER hd{sizeof(RGNDATAHEADER), RDH_RECTANGLES, (DWORD)gr.rects.size(),
                         (DWORD)(gr.rects.size() * sizeof(RECT)), gr.Bounds()};
        body.resize(8 + cb);
        memcpy(&body[8], &hd, sizeof(hd));
        if (!gr.rects.empty()) memcpy(&body[8 + sizeof(hd)], gr.rects.data(), gr.rects.size() * sizeof(RECT));
      }
      uint32_t m32 = (uint32_t)mode;
      memcpy(&body[0], &cb, 4);
      memcpy(&body[4], &m32, 4);
      dc->rec->Add(U_EMR_EXTSELECTCLIPRGN, body.data(), body.size());
    }
  }
  if (mode == RGN_COPY || !dc->st.clip) {
    if (mode == RGN_COPY || mode == RGN_AND || mode == RGN_OR)
      dc->st.clip = r;
    else if (mode == RGN_DIFF)
      dc->st.clip = CombineRgns(Rgn::FromRect(dc->DeviceBounds()), r, RGN_DIFF);
    else
      dc->st.clip = CombineRgns(Rgn::FromRect(dc->DeviceBounds()), r, RGN_XOR);
  } else {
    dc->st.clip = CombineRgns(*dc->st.clip, r, mode);
  }
  return ClipResult(*dc);
}

int WINAPI SelectClipRgn(HDC h, HRGN r) { return ExtSelectClipRgn(h, r, RGN_COPY); }

int WINAPI IntersectClipRect(HDC h, int l, int t, int r, int b) {
  auto dc = LookupDC(h);
  if (!dc) return ERROR;
  if (dc->rec) dc->rec->AddRect(U_EMR_INTERSECTCLIPRECT, l, t, r, b);
  Rgn add = LogRectRegion(*dc, l, t, r, b);
  dc->st.clip = dc->st.clip ? CombineRgns(*dc->st.clip, add, RGN_AND) : add;
  return ClipResult(*dc);
}

int WINAPI ExcludeClipRect(HDC h, int l, int t, int r, int b) {
  auto dc = LookupDC(h);
  if (!dc) return ERROR;
  if (dc->rec) dc->rec->AddRect(U_EMR_EXCLUDECLIPRECT, l, t, r, b);
  Rgn sub = LogRectRegion(*dc, l, t, r, b);
  Rgn cur = dc->st.clip ? *dc->st.clip : Rgn::FromRect(dc->DeviceBounds());
  dc->st.clip = CombineRgns(cur, sub, RGN_DIFF);
  return ClipResult(*dc);
}

int WINAPI OffsetClipRgn(HDC h, int dx, int dy) {
  auto dc = LookupDC(h);
  if (!dc) return ERROR;
  if (dc->rec) dc->rec->AddPoint(U_EMR_OFFSETCLIPRGN, dx, dy);
  if (dc->st.clip) {
    Mat m = dc->LogToDev();
    dc->st.clip->Offset(gfx::RoundLong(dx * m.a), gfx::RoundLong(dy * m.d));
  }
  return ClipResult(*dc);
}

int WINAPI GetClipBox(HDC h, LPRECT out) {
  auto dc = LookupDC(h);
  if (!dc || !out) return ERROR;
  Rgn c = dc->EffectiveClip();
  RECT b = c.Bounds();
  Mat inv;
  if (dc->LogToDev().Invert(&inv)) {
    double x0, y0, x1, y1;
    inv.Apply(b.left, b.top, &x0, &y0);
    inv.Apply(b.right, b.bottom, &x1, &y1);
    *out = {gfx::RoundLong(std::min(x0, x1)), gfx::RoundLong(std::min(y0, y1)),
            gfx::RoundLong(std::max(x0, x1)), gfx::RoundLong(std::max(y0, y1))};
  } else {
    *out = b;
  }
  return RgnKind(c);
}

int WINAPI GetClipRgn(HDC h, HRGN hr) {
  auto dc = LookupDC(h);
  auto g = LookupAs<RegionObj>((HGDIOBJ)hr, Kind::Region);
  if (!dc || !g) return -1;
  if (!dc->st.clip) return 0;
  g->rgn = *dc->st.clip;
  return 1;
}

BOOL WINAPI PtVisible(HDC h, int x, int y) {
  auto dc = LookupDC(h);
  if (!dc) return FALSE;
  PtD p = dc->ToDev(x, y, DC::Addressing::Pixels);
  return dc->EffectiveClip().Contains(gfx::RoundLong(p.x), gfx::RoundLong(p.y));
}

}  // extern "C"
