// Internal model of the graphics stand-in: handle table, objects, pixel
// surfaces, regions, device contexts and their state. Not for callers outside
// platform/gdi.
// Layer: internal to platform/gdi
#pragma once

#include <atomic>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/gdi/wingdi.h"
#include "platform/gdi/printdevice.h"
#include "platform/gfx/device.h"
#include "platform/gfx/dib.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/pixels.h"
#include "platform/gfx/raster.h"
#include "platform/gfx/region.h"

namespace cvx::gdi {

namespace gfx = ::cvx::gfx;

void SetError(DWORD code);

// ------------------------------------------------------------ kernel
// Internal pixels are 0x00RRGGBB; COLORREF is 0x00BBGGRR.
inline uint32_t RgbFromColorref(COLORREF c) { return gfx::SwapRB(c & 0xFFFFFF); }
inline COLORREF ColorrefFromRgb(uint32_t p) { return gfx::SwapRB(p & 0xFFFFFF); }

using gfx::DibImageSize;
using gfx::DibInfoSize;
using gfx::Mask;
using gfx::Mat;
using gfx::Path;
using gfx::PtD;
using Rgn = gfx::Region;
inline Mat MatFromXform(const XFORM& x) { return {x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy}; }
inline XFORM XformFromMat(const Mat& m) { return {(FLOAT)m.a, (FLOAT)m.b, (FLOAT)m.c, (FLOAT)m.d, (FLOAT)m.e, (FLOAT)m.f}; }
// A combination by RGN_AND .. RGN_COPY.
Rgn CombineRgns(const Rgn& a, const Rgn& b, int mode);
int RgnKind(const Rgn& r);  // NULLREGION, SIMPLEREGION, COMPLEXREGION
// The pixels of a device path filled with ALTERNATE or WINDING.
Rgn RgnFromPath(const Path& path, int fillMode, const RECT& limit = gfx::kAnyPixel);

// ------------------------------------------------------------ surfaces
// Pixels of a bitmap: rows of its format, top-down or bottom-up.
struct Surface : gfx::PixelFormat {
  int width = 0, height = 0, stride = 0;
  bool topDown = true;
  uint8_t* bits = nullptr;
  std::vector<uint8_t> storage;

  bool Alloc(int w, int h, int bitsPerPixel, bool top, int rowAlign);
  uint8_t* Row(int y) const { return bits + (size_t)(topDown ? y : height - 1 - y) * stride; }
  uint32_t Get(int x, int y) const { return ToRgb(gfx::ReadPixelValue(Row(y), x, bpp)); }
  void Put(int x, int y, uint32_t rgb) { gfx::WritePixelValue(Row(y), x, bpp, FromRgb(rgb)); }
  uint8_t Alpha(int x, int y) const;  // the top byte of 32-bit pixels
  void Fill(uint32_t rgb);
};

// ------------------------------------------------------------ objects
enum class Kind { Pen, ExtPen, Brush, Font, Bitmap, Region, Palette, DC, EnhMetaFile };

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  Kind kind;
  bool stock = false;
  int stockIndex = -1;
  HGDIOBJ handle = nullptr;
};
using ObjPtr = std::shared_ptr<Object>;

struct BrushObj;
struct PenObj : Object {
  PenObj() : Object(Kind::Pen) {}
  DWORD style = PS_SOLID;  // with end cap, join and type bits
  int width = 0;           // logical units; 0 = one device pixel
  COLORREF color = 0;
  bool ext = false;
  std::vector<DWORD> userStyle;
  UINT brushStyle = BS_SOLID;
  ULONG_PTR hatch = 0;
  // a geometric pen of a pattern brush: the brush it strokes with
  std::shared_ptr<BrushObj> brush;
  int Style() const { return style & PS_STYLE_MASK; }
  bool Geometric() const { return (style & PS_TYPE_MASK) == PS_GEOMETRIC || (!ext && width > 1); }
};

struct BitmapObj;
struct BrushObj : Object {
  BrushObj() : Object(Kind::Brush) {}
  UINT style = BS_SOLID;
  COLORREF color = 0;
  ULONG_PTR hatch = 0;
  std::shared_ptr<Surface> pattern;  // BS_PATTERN / BS_DIBPATTERN
  bool monoPattern = false;          // 1-bit pattern: text / background colours
  std::vector<uint8_t> packedDib;    // the DIB as given, for metafile records
  UINT dibUsage = DIB_RGB_COLORS;
};

struct FontObj : Object {
  FontObj() : Object(Kind::Font) {}
  LOGFONTW lf{};
};

struct DC;
struct BitmapObj : Object {
  BitmapObj() : Object(Kind::Bitmap) {}
  std::shared_ptr<Surface> surf;
  bool dib = false;
  BITMAPINFOHEADER dibHeader{};
  DC* selectedIn = nullptr;
};

struct RegionObj : Object {
  RegionObj() : Object(Kind::Region) {}
  Rgn rgn;
};

struct PaletteObj : Object {
  PaletteObj() : Object(Kind::Palette) {}
  std::vector<PALETTEENTRY> entries;
};

struct EmfObj : Object {
  EmfObj() : Object(Kind::EnhMetaFile) {}
  std::vector<uint8_t> bytes;
};

HGDIOBJ RegisterObject(ObjPtr obj);
// Non-stock objects in the handle table.
int LiveObjectCount();
ObjPtr LookupObject(HGDIOBJ h);
template <class T>
std::shared_ptr<T> LookupAs(HGDIOBJ h, Kind k) {
  ObjPtr o = LookupObject(h);
  if (!o || o->kind != k) return nullptr;
  return std::static_pointer_cast<T>(o);
}
// A second kind accepted (pens made by CreatePen and ExtCreatePen).
std::shared_ptr<PenObj> LookupPen(HGDIOBJ h);
void UnregisterObject(HGDIOBJ h);
ObjPtr StockObject(int index);
std::shared_ptr<BitmapObj> DefaultBitmap();  // 1x1 monochrome
// A DIB section over pixels the caller keeps (read in place, not copied):
// the source bitmap of a metafile record while it is played. Null when the
// DIB is not one that can be read in place.
HBITMAP DibSectionOver(const BITMAPINFO* info, size_t infoLimit, const void* bits, size_t bitsSize, UINT usage);

// ------------------------------------------------------------ fonts
struct FontMetrics;  // fonts.cpp
struct RealFont;
std::shared_ptr<RealFont> RealizeFont(const LOGFONTW& lf);

// ------------------------------------------------------------ DCs
enum class DCKind { Display, Window, Memory, Metafile, Printer, PrinterIC, Info, Device };

struct DeviceInfo {
  int width = 0, height = 0;  // printable / surface pixels (HORZRES, VERTRES)
  int dpiX = 96, dpiY = 96;
  int physWidth = 0, physHeight = 0, offX = 0, offY = 0;
  int bpp = 32;
  int technology = DT_RASDISPLAY;
  double mmWidth = 0, mmHeight = 0;  // HORZSIZE, VERTSIZE
};

struct DCState {
  ObjPtr pen, brush, font, palette;
  COLORREF textColor = 0, bkColor = 0xFFFFFF;
  int bkMode = OPAQUE, rop2 = R2_COPYPEN, polyFill = ALTERNATE, stretchMode = BLACKONWHITE;
  COLORADJUSTMENT colorAdjustment{sizeof(COLORADJUSTMENT), 0, 0, 10000, 10000, 10000, 0, 10000, 0, 0, 0, 0};
  UINT textAlign = 0;
  DWORD layout = 0;  // LAYOUT_RTL: x runs from the right edge of the DC's surface
  int arcDir = AD_COUNTERCLOCKWISE;
  POINT brushOrg{0, 0};
  float miterLimit = 10.0f;
  int charExtra = 0;
  int graphicsMode = GM_COMPATIBLE;
  Mat world;
  int mapMode = MM_TEXT;
  POINT winOrg{0, 0}, vpOrg{0, 0};
  SIZE winExt{1, 1}, vpExt{1, 1};
  POINT cur{0, 0};
  std::optional<Rgn> clip;  // device coordinates
  // SaveDC keeps the DC's meta region here, and RestoreDC puts it back.
  std::optional<Rgn> savedMetaClip;
  COLORREF dcBrushColor = 0xFFFFFF, dcPenColor = 0;
};

class EmfRecorder;      // emf_record.cpp
struct PrinterSession;  // printdc.cpp

struct DC : Object {
  DC();
  ~DC() override;
  DCKind dcKind = DCKind::Memory;
  DCState st;
  std::vector<DCState> saved;
  std::shared_ptr<BitmapObj> bitmap;  // memory DCs
  std::shared_ptr<Surface> own;       // display and window DCs
  HWND hwnd = nullptr;
  DeviceInfo dev;
  // EMF playback: device transform and clip of the player around the records.
  Mat base;
  std::optional<Rgn> metaClip;
  int playDepth = 0;
  size_t saveFloor = 0;  // during playback: states saved before it stay out of reach
  std::vector<Mat> playOuter;  // the DC's own page mapping around each playback
  std::string metaFile;         // metafile DCs: the file written at the end
  // path bracket
  bool pathOpen = false, pathDone = false;
  Path path;
  std::unique_ptr<EmfRecorder> rec;
  std::unique_ptr<PrinterSession> printer;
  // CancelDC: the DC's calls fail from then on (set from any thread).
  std::atomic<bool> cancelled{false};
  // Device DCs: the output device the drawing goes to (no pixels of its own).
  std::shared_ptr<gfx::Device> device;

  Surface* surface() const;
  Mat PageMat() const;     // window -> viewport
  // What a coordinate names: an edge between pixels (a filled area's
  // bounds, a text reference point) or the pixel itself (SetPixel, the
  // points a line passes through). The two differ only where the DC is laid
  // out right to left.
  enum class Addressing { Edges, Pixels };
  Mat LogToLayout(Addressing a = Addressing::Edges) const;  // world, page, the right-to-left layout
  Mat LogToDev(Addressing a = Addressing::Edges) const;     // world, page, layout, base
  PtD ToDev(double x, double y, Addressing a = Addressing::Edges) const;
  // Points that are filled or drawn land on whole device pixels in the
  // compatible graphics mode; a playing metafile's records do not say their
  // mode and draw the same way. Elsewhere they keep their fractions.
  bool WholePixels() const { return st.graphicsMode == GM_COMPATIBLE || playDepth > 0; }
  PtD DrawPt(double x, double y) const;
  bool HasRaster() const { return surface() != nullptr; }
  // Effective clip in device pixels: clip, meta clip and surface bounds.
  Rgn EffectiveClip() const;
  RECT DeviceBounds() const;
};

// A DC by its handle; NULL (ERROR_INVALID_HANDLE) when there is none, and
// NULL (ERROR_PRINT_CANCELLED) for a DC cancelled with CancelDC.
std::shared_ptr<DC> LookupDC(HDC h);
// The same, cancelled or not (for what still works after a cancel).
std::shared_ptr<DC> LookupAnyDC(HDC h);
void InitDefaultState(DC& dc);
std::shared_ptr<DC> NewDC(DCKind kind, const DeviceInfo& info);
DeviceInfo DisplayDeviceInfo();

// ------------------------------------------------------------ raster core
// What a fill or stroke lays down.
using Paint = gfx::Brush;

Paint BrushPaint(const DC& dc, const ObjPtr& brush);
Paint PenPaint(const DC& dc, const PenObj& pen);

// Lays `paint` through `mask` with ROP2 into the DC's surface within its clip.
void Composite(DC& dc, const Mask& mask, const Paint& paint, int rop2);
// The raster back end of the device seam: draws into the DC's pixels.
class RasterDevice final : public gfx::Device {
 public:
  explicit RasterDevice(DC& dc) : dc_(dc) {}
  bool FillPath(const Path& path, bool winding, const Paint& brush, int rop2, const Rgn& clip) override;
  bool StrokePath(const Path& path, const gfx::Stroke& stroke, const Paint& pen, int rop2, const Rgn& clip) override;
  bool FillRect(const RECT& rect, const Paint& brush, uint8_t rop3, const Rgn& clip) override;

 private:
  DC& dc_;
};
// The device a DC draws on: its output device, the raster device over its
// pixels, or none (false) for DCs that only record.
class DeviceOf {
 public:
  explicit DeviceOf(DC& dc) : raster_(dc), device_(dc.device ? dc.device.get() : dc.HasRaster() ? &raster_ : nullptr) {}
  explicit operator bool() const { return device_ != nullptr; }
  gfx::Device* operator->() const { return device_; }

 private:
  RasterDevice raster_;
  gfx::Device* device_;
};// Rectangle fill fast path (device rectangle).
void FillDeviceRect(DC& dc, const RECT& r, const Paint& paint, int rop2);
gfx::Stroke PenStroke(const DC& dc, const PenObj& pen);
// Adds the device bounds of a drawing to a recording DC.
void AccumulateBounds(DC& dc, double x0, double y0, double x1, double y1);

BOOL PatBltWith(DC& dc, int x, int y, int w, int h, DWORD rop, const ObjPtr& brush, bool record);
// Drawing entry points shared by the API calls and the metafile player.
bool FillAndStroke(DC& dc, const Path& path, bool fill, bool stroke);

// Device rectangle of a logical rectangle (axis-aligned transforms only);
// false otherwise.
bool LogRectToDevRect(const DC& dc, double l, double t, double r, double b, RECT* out);

// ------------------------------------------------------------ text
bool DrawText_(DC& dc, int x, int y, UINT options, const RECT* rect, const WCHAR* text, UINT count, const INT* dx);

// ------------------------------------------------------------ metafiles
HENHMETAFILE MakeEmf(std::vector<uint8_t> bytes);
std::shared_ptr<EmfObj> LookupEmf(HENHMETAFILE h);
// Checks the header and every record's size against the end of the data.
bool ValidateEmf(const uint8_t* data, size_t size, std::string* why);
// The map from a metafile's picture frame (in its reference device's
// pixels) to `frame`, in logical units; the identity when there is no frame.
Mat FrameMap(const uint8_t* data, const RECT* frame);
// Plays EMF bytes into a DC; `frame` is the target in logical units (null:
// the picture's own frame in device units of the target). `embedded`: pages
// played whole among the records (see EmbeddedPage); `part` tells the gate
// which metafile's records it is asked for (0 the page, n its n-th
// embedded page).
class RecordGate;  // devicedc.h
bool PlayEmfBytes(DC& dc, HDC hdc, const uint8_t* data, size_t size, const RECT* frame, const RECT* clip,
                  std::string* why, RecordGate* gate = nullptr, std::span<const EmbeddedPage> embedded = {},
                  size_t part = 0);


}  // namespace cvx::gdi
