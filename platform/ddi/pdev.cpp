// A device (PDEV) of the render core: the DEVMODE the plug-in sees, the
// device geometry (GDIINFO) and capabilities (DEVINFO), EnablePDEV and
// DriverDMS, the surface the pages are drawn on, and the core's own DDI
// functions.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/base/debug.h"
#include "platform/base/error.h"
#include "platform/ddi/rendercore_internal.h"

namespace cvx::ddi {

namespace {

// The mutex is allocated once and never deleted, so a Pdev destroyed during program exit can still
// lock it.
std::mutex& PdevMu() {
  static std::mutex* m = new std::mutex;
  return *m;
}
// Maps the address of a Pdev's embedded devobj to the Pdev that owns it. Hold PdevMu for each
// access; the returned reference carries no lock of its own.
std::map<const DEVOBJ*, Pdev*>& Pdevs() {
  static auto* p = new std::map<const DEVOBJ*, Pdev*>;
  return *p;
}

}  // namespace

// Registering in the constructor lets PdevOf find the device while MakePdev is still filling it,
// when the plug-in already gets &devobj. The key is a member's address, so a Pdev must stay where
// it was created.
Pdev::Pdev() {
  std::lock_guard<std::mutex> lock(PdevMu());
  Pdevs()[&devobj] = this;
}

// Only the map entry is removed here. The surface, the engine device, the palette and the
// plug-in's PDEV are released by DestroyPdev, which has to run first.
Pdev::~Pdev() {
  std::lock_guard<std::mutex> lock(PdevMu());
  Pdevs().erase(&devobj);
}

// The pointer is compared with the registered keys and never dereferenced, so an unknown address
// gives nullptr. The lock covers the lookup only: the caller must keep the Pdev alive while using
// it.
Pdev* PdevOf(PDEVOBJ pdevobj) {
  if (!pdevobj) return nullptr;
  std::lock_guard<std::mutex> lock(PdevMu());
  auto it = Pdevs().find(pdevobj);
  return it == Pdevs().end() ? nullptr : it->second;
}

// Works because EnableSurface stores the address of devobj in the surface's dhpdev.
Pdev* PdevOfSurface(SURFOBJ* pso) { return pso ? PdevOf(reinterpret_cast<PDEVOBJ>(pso->dhpdev)) : nullptr; }

// ------------------------------------------------------------ geometry
namespace {

// Sizes are in device pixels: the whole sheet (phys), the printable area's offset on it (off) and
// its extent (horz, vert). The 600 dpi stands when neither an option nor the DEVMODE gives a
// resolution.
struct Geometry {
  LONG dpiX = 600, dpiY = 600;
  LONG physW = 0, physH = 0, offX = 0, offY = 0, horz = 0, vert = 0;
};

// Rounds to the nearest pixel by adding half the divisor; the product is 64-bit so it does not
// overflow a LONG. Example: 2100 tenths of a millimetre at 600 dpi give (1260000 + 127) / 254 =
// 4961. A divisor of zero or less gives 0.
LONG ToPixels(int64_t v, int64_t dpi, int64_t perInch) { return perInch > 0 ? (LONG)((v * dpi + perInch / 2) / perInch) : 0; }

// Everything is worked out for the upright sheet first and turned once at the end, so each source
// of sizes has to deliver portrait values.
Geometry PageGeometry(const JobOptions& opts, const DEVMODEW& dm) {
  Geometry g;
  const auto* d = opts.Description();
  const unidrv::Option* res = opts.Selected("Resolution");
  if (res && res->dpi && res->dpi->x > 0 && res->dpi->y > 0 && res->dpi->x <= 9600 && res->dpi->y <= 9600) {
    g.dpiX = (LONG)res->dpi->x;
    g.dpiY = (LONG)res->dpi->y;
  } else {
    // The DEVMODE counts only when the Resolution option gives nothing usable. Negative print
    // qualities are symbolic levels such as DMRES_HIGH, not dpi, and are skipped. The quality sets
    // both axes, then dmYResolution overrides the vertical one, so the order matters.
    if ((dm.dmFields & DM_PRINTQUALITY) && dm.dmPrintQuality > 0) g.dpiX = g.dpiY = dm.dmPrintQuality;
    if ((dm.dmFields & DM_YRESOLUTION) && dm.dmYResolution > 0) g.dpiY = dm.dmYResolution;
  }
  const unidrv::Option* paper = opts.Selected("PaperSize");
  bool done = false;
  if (d && paper) {
    int64_t mx = d->MasterUnits().x, my = d->MasterUnits().y;
    // A custom sheet takes its size from the DEVMODE, in tenths of a millimetre (254 to the inch),
    // and is printable to its edges. If either dimension is missing, done stays false and the
    // default metrics are used.
    if (paper->IsCustomSize()) {
      if ((dm.dmFields & DM_PAPERWIDTH) && (dm.dmFields & DM_PAPERLENGTH) && dm.dmPaperWidth > 0 &&
          dm.dmPaperLength > 0) {
        g.physW = ToPixels(dm.dmPaperWidth, g.dpiX, 254);
        g.physH = ToPixels(dm.dmPaperLength, g.dpiY, 254);
        g.horz = g.physW;
        g.vert = g.physH;
        done = true;
      }
    } else if (paper->page_dimensions && mx > 0 && my > 0) {
      // Option sizes are in master units per inch. With 1200 units, a width of 10200 at 600 dpi
      // becomes 5100 pixels. Without a printable area the full page is taken, and without an
      // origin the offset is 0.
      g.physW = ToPixels(paper->page_dimensions->x, g.dpiX, mx);
      g.physH = ToPixels(paper->page_dimensions->y, g.dpiY, my);
      unidrv::UnitPair area = paper->printable_area.value_or(*paper->page_dimensions);
      unidrv::UnitPair origin = paper->printable_origin.value_or(unidrv::UnitPair{0, 0});
      g.offX = ToPixels(origin.x, g.dpiX, mx);
      g.offY = ToPixels(origin.y, g.dpiY, my);
      g.horz = ToPixels(area.x, g.dpiX, mx);
      g.vert = ToPixels(area.y, g.dpiY, my);
      done = true;
    }
  }
  // The fallback replaces the resolution as well as the sizes. The landscape swap below is undone
  // here because the common code at the end turns the sheet, and it must be turned only once.
  if (!done) {
    cvx::gdi::PrinterMetrics m = cvx::gdi::DefaultPrinterMetrics(&dm);
    // DefaultPrinterMetrics has already turned the sheet for landscape
    bool landscape = (dm.dmFields & DM_ORIENTATION) && dm.dmOrientation == DMORIENT_LANDSCAPE;
    g.dpiX = m.dpiX;
    g.dpiY = m.dpiY;
    g.physW = landscape ? m.physHeight : m.physWidth;
    g.physH = landscape ? m.physWidth : m.physHeight;
    g.offX = landscape ? m.offY : m.offX;
    g.offY = landscape ? m.offX : m.offY;
    g.horz = landscape ? m.vertRes : m.horzRes;
    g.vert = landscape ? m.horzRes : m.vertRes;
  }
  // keep the printable area on the sheet
  g.offX = std::clamp<LONG>(g.offX, 0, std::max<LONG>(0, g.physW - 1));
  g.offY = std::clamp<LONG>(g.offY, 0, std::max<LONG>(0, g.physH - 1));
  // The extents are limited after the offsets because their upper bound depends on them: a 5100
  // pixel sheet with an offset of 100 leaves at most 5000. The lower bound of 1 keeps the area
  // from being empty.
  g.horz = std::clamp<LONG>(g.horz, 1, std::max<LONG>(1, g.physW - g.offX));
  g.vert = std::clamp<LONG>(g.vert, 1, std::max<LONG>(1, g.physH - g.offY));
  bool landscape = (dm.dmFields & DM_ORIENTATION) && dm.dmOrientation == DMORIENT_LANDSCAPE;
  // The Orientation option decides only when the DEVMODE does not state an orientation; any
  // keyword other than PORTRAIT then counts as landscape.
  if (const unidrv::Option* o = opts.Selected("Orientation"); o && !(dm.dmFields & DM_ORIENTATION))
    landscape = !unidrv::KeywordEquals(o->keyword, "PORTRAIT");
  if (landscape) {
    // The right and bottom margins of the upright sheet become left or top margins after the turn.
    // Take a 5100 x 6600 sheet with offset 120, 50 and area 4850 x 6450: mr is 130 and mb is 100.
    // A rotation of 270 gives the offset 50, 130; any other value gives 100, 120.
    LONG mr = g.physW - g.offX - g.horz, mb = g.physH - g.offY - g.vert;
    int rot = d ? d->LandscapeRotation() : 90;
    Geometry l = g;
    l.dpiX = g.dpiY;
    l.dpiY = g.dpiX;
    l.physW = g.physH;
    l.physH = g.physW;
    l.horz = g.vert;
    l.vert = g.horz;
    if (rot == 270) {
      l.offX = g.offY;
      l.offY = mr;
    } else {
      l.offX = mb;
      l.offY = g.offX;
    }
    g = l;
  }
  return g;
}

// These values are only a proposal: EnablePDEV hands them to the plug-in, which may change them,
// and GdiInfoUsable then checks the result.
void FillGdiInfo(const Geometry& g, GDIINFO* gi) {
  *gi = GDIINFO{};
  gi->ulVersion = GDI_DRIVER_VERSION;
  gi->ulTechnology = DT_RASPRINTER;
  // Millimetres of the printable area, not of the sheet: 4800 pixels at 600 dpi are 8 inches,
  // 203.2 mm, stored as 203.
  gi->ulHorzSize = (ULONG)std::lround(g.horz * 25.4 / g.dpiX);
  gi->ulVertSize = (ULONG)std::lround(g.vert * 25.4 / g.dpiY);
  gi->ulHorzRes = (ULONG)g.horz;
  gi->ulVertRes = (ULONG)g.vert;
  gi->cBitsPixel = 24;
  gi->cPlanes = 1;
  // All bits set is GDI's way of saying that the device has no small, fixed number of colours.
  gi->ulNumColors = (ULONG)-1;
  gi->ulLogPixelsX = (ULONG)g.dpiX;
  gi->ulLogPixelsY = (ULONG)g.dpiY;
  gi->ulDACRed = gi->ulDACGreen = gi->ulDACBlue = 8;
  // The aspect values are crossed on purpose, since a pixel's width shrinks as the horizontal dpi
  // grows. At 600 x 1200 dpi a pixel is twice as wide as it is high, which gives 1200 to 600.
  gi->ulAspectX = (ULONG)g.dpiY;
  gi->ulAspectY = (ULONG)g.dpiX;
  gi->ulAspectXY = (ULONG)std::lround(std::hypot((double)g.dpiX, (double)g.dpiY));
  gi->xStyleStep = 1;
  gi->yStyleStep = 1;
  // With steps of 1, a styled line advances one style unit every denStyleStep pixels, 600 / 96 = 6
  // at 600 dpi. The lower bound keeps the denominator from becoming 0 below 96 dpi.
  gi->denStyleStep = std::max<LONG>(1, g.dpiX / 96);
  gi->ptlPhysOffset = {g.offX, g.offY};
  gi->szlPhysSize = {g.physW, g.physH};
  // sRGB primaries and white point, gamma 2.2 (LDECI4: 1.0 = 10000)
  gi->ciDevice.Red = {6400, 3300, 10000};
  gi->ciDevice.Green = {3000, 6000, 10000};
  gi->ciDevice.Blue = {1500, 600, 10000};
  gi->ciDevice.Cyan = {2250, 3290, 10000};
  gi->ciDevice.Magenta = {3210, 1540, 10000};
  gi->ciDevice.Yellow = {4190, 5050, 10000};
  gi->ciDevice.AlignmentWhite = {3127, 3290, 10000};
  gi->ciDevice.RedGamma = gi->ciDevice.GreenGamma = gi->ciDevice.BlueGamma = 22000;
  gi->ulDevicePelsDPI = (ULONG)g.dpiX;
  gi->ulPrimaryOrder = PRIMARY_ORDER_CBA;
  gi->ulHTPatternSize = HT_PATSIZE_DEFAULT;
  gi->ulHTOutputFormat = HT_FORMAT_24BPP;
}

void DefaultFont(LOGFONTW* lf, LONG height, bool fixed) {
  *lf = LOGFONTW{};
  // A negative lfHeight asks for the character height rather than the cell height.
  lf->lfHeight = -height;
  lf->lfWeight = FW_NORMAL;
  lf->lfCharSet = ANSI_CHARSET;
  lf->lfPitchAndFamily = fixed ? (FIXED_PITCH | FF_MODERN) : (VARIABLE_PITCH | FF_SWISS);
  const char16_t* face = fixed ? u"DejaVu Sans Mono" : u"DejaVu Sans";
  // Copying stops one short of the array's end; the terminating zero comes from clearing the
  // structure above.
  for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) lf->lfFaceName[i] = face[i];
}

// Bounds what the plug-in left in the GDIINFO before surfaces are sized from it. The casts to LONG
// turn huge unsigned values negative, so the lower limit of 1 rejects them too.
bool GdiInfoUsable(const GDIINFO& g) {
  auto in = [](LONG v, LONG lo, LONG hi) { return v >= lo && v <= hi; };
  return in((LONG)g.ulHorzRes, 1, 200000) && in((LONG)g.ulVertRes, 1, 200000) && in((LONG)g.ulLogPixelsX, 1, 10000) &&
         in((LONG)g.ulLogPixelsY, 1, 10000) && in(g.szlPhysSize.cx, 1, 400000) && in(g.szlPhysSize.cy, 1, 400000) &&
         g.ptlPhysOffset.x >= 0 && g.ptlPhysOffset.y >= 0;
}

// False, with the error, when the printer's saved properties could not be
// read: a job printed without them would print with wrong options.
bool PrinterReadable(const JobOptions& options, std::string* error) {
  if (!options.PrinterError()) return true;
  *error = "the printer's saved properties cannot be read";
  SetLastError(options.PrinterError());
  return false;
}

}  // namespace

// ------------------------------------------------------------ the device
std::unique_ptr<Pdev> MakePdev(RenderDevice* device, const std::shared_ptr<PluginHost>& host,
                               const std::vector<uint8_t>& dm, std::string* error) {
  // The steps build on each other: the DEVMODE is settled first, the geometry follows from it, the
  // plug-in's EnablePDEV may change that geometry, and only then is the engine's device
  // registered. Failures return nullptr with a text in error. The surface is made separately by
  // EnableSurface.
  auto p = std::make_unique<Pdev>();
  p->device = device;
  p->host = host;
  p->input = dm;
  FillDrvProcs(&p->procs);
  p->devobj.dwSize = sizeof(DEVOBJ);
  p->devobj.hPrinter = device->printerHandle();
  p->devobj.hOEM = (HANDLE)host->module;
  p->devobj.pDrvProcs = &p->procs;

  // ---- the DEVMODE: public part, the core's part, the plug-in's part
  const DEVMODEW* in = dm.size() >= offsetof(DEVMODEW, dmFields) + 4 ? reinterpret_cast<const DEVMODEW*>(dm.data())
                                                                     : nullptr;
  DEVMODEW pub{};
  // Copies no more than the buffer holds, the sender's dmSize claims, or this structure has room
  // for; fields beyond that stay zero. When the buffer ends before dmFields does, in is null and
  // the whole public part stays zero.
  if (in) memcpy(&pub, in, std::min<size_t>({dm.size(), (size_t)in->dmSize, sizeof pub}));
  pub.dmSize = sizeof(DEVMODEW);
  pub.dmDriverExtra = 0;
  // A snapshot for the plug-in's input. Its output goes to pub, so the two must not be the same
  // object.
  DEVMODEW pubIn = pub;
  p->options = JobOptions(device->description(), in, dm.size(), device->printer());
  if (!PrinterReadable(p->options, error)) return nullptr;
  // the plug-in works on a DEVMODE that already carries the choices
  p->devmode.assign((const uint8_t*)&pub, (const uint8_t*)&pub + sizeof pub);
  // Points into the vector's storage. The final assignment to devmode further down can move that
  // storage, which is why the pointer is set again there.
  p->devobj.pPublicDM = reinterpret_cast<DEVMODEW*>(p->devmode.data());
  std::vector<uint8_t> corePart = p->options.EncodePart();
  std::vector<uint8_t> oem;
  // The size of the plug-in's part is asked for once and kept in the host, so later devices of the
  // same plug-in skip the question.
  if (!host->sizeKnown) {
    OEMDMPARAM q{};
    q.cbSize = sizeof q;
    q.pdriverobj = &p->devobj;
    q.hPrinter = device->printerHandle();
    q.hModule = (HANDLE)host->module;
    // a plug-in without a DEVMODE part of its own does not do DevMode
    HRESULT hr = host->Implemented("DevMode") ? host->uni->DevMode(OEMDM_SIZE, &q) : E_NOTIMPL;
    if (hr == E_NOTIMPL) {
      q.cbBufSize = 0;
      hr = S_OK;
    }
    if (FAILED(hr)) {
      *error = "DevMode (size) of the render plug-in failed (" + base::HresultText(hr) + ")";
      return nullptr;
    }
    // A part, if there is one, must at least hold its header. The upper limit exists because
    // dmDriverExtra is a 16-bit field that also has to cover the core's part; 1024 bytes are kept
    // spare.
    if (q.cbBufSize && (q.cbBufSize < sizeof(OEM_DMEXTRAHEADER) ||
                        q.cbBufSize > 0xFFFF - sizeof(DEVMODEW) - corePart.size() - 1024)) {
      *error = "DevMode of the render plug-in asks for a DEVMODE part of " + std::to_string(q.cbBufSize) + " bytes";
      return nullptr;
    }
    host->dmSize = q.cbBufSize;
    host->sizeKnown = true;
  }
  if (host->dmSize) {
    // The buffer is filled with the plug-in's defaults first, and the incoming part is merged over
    // them afterwards. Both calls may also change the public fields through pPublicDMOut.
    oem.assign(host->dmSize, 0);
    OEMDMPARAM q{};
    q.cbSize = sizeof q;
    q.pdriverobj = &p->devobj;
    q.hPrinter = device->printerHandle();
    q.hModule = (HANDLE)host->module;
    q.pPublicDMIn = &pubIn;
    q.pPublicDMOut = &pub;
    q.pOEMDMOut = oem.data();
    q.cbBufSize = host->dmSize;
    HRESULT hr = host->uni->DevMode(OEMDM_DEFAULT, &q);
    if (FAILED(hr)) {
      *error = "DevMode (defaults) of the render plug-in failed (" + base::HresultText(hr) + ")";
      return nullptr;
    }
    // the plug-in's part the incoming DEVMODE carries, right after the core's
    std::vector<uint8_t> inPart;
    size_t at = 0, size = 0;
    if (unidrv::FindPluginDevmodePart(dm.data(), dm.size(), &at, &size) && size >= host->dmSize) {
      OEM_DMEXTRAHEADER h;
      memcpy(&h, dm.data() + at, sizeof h);
      // The part is used only if both its size and its signature match this plug-in; a part left
      // by another plug-in is ignored and the defaults stay.
      if (h.dwSize == host->dmSize && h.dwSignature == host->signature)
        inPart.assign(dm.data() + at, dm.data() + at + host->dmSize);
    }
    if (!inPart.empty()) {
      OEM_DMEXTRAHEADER h;
      memcpy(&h, inPart.data(), sizeof h);
      q.pOEMDMIn = inPart.data();
      // A part written by the same version can be merged directly; any other version has to be
      // converted by the plug-in.
      DWORD mode = h.dwVersion == host->version ? OEMDM_MERGE : OEMDM_CONVERT;
      // A call that fails may already have written some of oem, so the defaults are saved and put
      // back whole.
      std::vector<uint8_t> defaults = oem;
      hr = host->uni->DevMode(mode, &q);
      if (FAILED(hr)) {
        // keep the defaults
        oem = defaults;
        OutputDebugStringW(u"render core: the render plug-in refused the DEVMODE's part; its defaults are used\n");
      }
    }
  }
  pub.dmSize = sizeof(DEVMODEW);
  size_t extra = corePart.size() + oem.size();
  if (extra > 0xFFFF) {
    *error = "the DEVMODE's driver extra would exceed 65535 bytes";
    return nullptr;
  }
  pub.dmDriverExtra = (WORD)extra;
  // Final layout in one block: public part, core's part, plug-in's part. pPublicDM and pOEMDM
  // point into this vector, so it must not be resized after they are set.
  p->devmode.assign((const uint8_t*)&pub, (const uint8_t*)&pub + sizeof pub);
  p->devmode.insert(p->devmode.end(), corePart.begin(), corePart.end());
  p->devmode.insert(p->devmode.end(), oem.begin(), oem.end());
  p->devobj.pPublicDM = reinterpret_cast<DEVMODEW*>(p->devmode.data());
  p->devobj.pOEMDM = oem.empty() ? nullptr : p->devmode.data() + sizeof pub + corePart.size();
  // the plug-in may have changed public fields: the choices follow them;
  // the printer's own features (installable parts, printer properties) are
  // what is saved for the printer
  p->options = JobOptions(device->description(), p->devobj.pPublicDM, p->devmode.size(), device->printer());
  if (!PrinterReadable(p->options, error)) return nullptr;

  // ---- the hook table, once per plug-in
  if (!host->EnableDriver(error)) return nullptr;

  // ---- geometry, with the plug-in's adjustments
  Geometry g = PageGeometry(p->options, pub);
  if (host->uni2 && host->Implemented("GetPDEVAdjustment")) {
    PDEVADJUSTPAGE adj{};
    BOOL done = FALSE;
    // The sheet is adjusted before the imageable area because the area is limited by it. A changed
    // sheet can be smaller than before, so the offset and extents are fitted again: with a new
    // width of 3000 and an offset of 100, horz is at most 2900.
    if (host->uni2->GetPDEVAdjustment(&p->devobj, PDEV_ADJUST_PHYSICAL_SIZE_TYPE, &adj, sizeof adj, &done) == S_OK &&
        done && adj.szlPhysSize.cx > 0 && adj.szlPhysSize.cy > 0 && adj.szlPhysSize.cx <= 400000 &&
        adj.szlPhysSize.cy <= 400000) {
      g.physW = adj.szlPhysSize.cx;
      g.physH = adj.szlPhysSize.cy;
      g.offX = std::min(g.offX, g.physW - 1);
      g.offY = std::min(g.offY, g.physH - 1);
      g.horz = std::clamp<LONG>(g.horz, 1, g.physW - g.offX);
      g.vert = std::clamp<LONG>(g.vert, 1, g.physH - g.offY);
    }
    // The flag and the structure are cleared so that an answer to the first question cannot be
    // mistaken for an answer to the second.
    done = FALSE;
    adj = PDEVADJUSTPAGE{};
    if (host->uni2->GetPDEVAdjustment(&p->devobj, PDEV_ADJUST_IMAGEABLE_AREA_TYPE, &adj, sizeof adj, &done) == S_OK &&
        done && adj.szlImageableSize.cx > 0 && adj.szlImageableSize.cy > 0) {
      g.horz = std::min<LONG>(adj.szlImageableSize.cx, g.physW - g.offX);
      g.vert = std::min<LONG>(adj.szlImageableSize.cy, g.physH - g.offY);
    }
  }
  FillGdiInfo(g, &p->gdi);
  DEVINFO& di = p->devinfo;
  di.flGraphicsCaps = GCAPS_BEZIERS | GCAPS_GEOMETRICWIDE | GCAPS_ALTERNATEFILL | GCAPS_WINDINGFILL |
                      GCAPS_HORIZSTRIKE | GCAPS_VERTSTRIKE | GCAPS_OPAQUERECT;
  // Ten points in device pixels, a point being 1/72 inch: 600 * 10 / 72 = 83. The result is kept
  // at 1 or more.
  LONG fontPx = std::max<LONG>(1, g.dpiY * 10 / 72);
  DefaultFont(&di.lfDefaultFont, fontPx, false);
  DefaultFont(&di.lfAnsiVarFont, fontPx, false);
  DefaultFont(&di.lfAnsiFixFont, fontPx, true);
  di.cFonts = 0;
  di.iDitherFormat = BMF_24BPP;
  // Kept in a field of its own because the plug-in may put another palette into hpalDefault;
  // cleanup deletes only the one made here.
  p->corePalette = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
  di.hpalDefault = p->corePalette;

  // ---- EnablePDEV with the core's own DDI functions
  std::vector<DRVFN> coreTable = CoreFunctions().Table();
  // The table is a local vector and disappears when this function returns, so coreDed is valid
  // only during the EnablePDEV call.
  DRVENABLEDATA coreDed{DDI_DRIVER_VERSION_NT5, (ULONG)coreTable.size(), coreTable.data()};
  std::u16string name = device->printer();
  PDEVOEM oemPdev = nullptr;
  // Cleared so that an error code read after a failure comes from this call and not from an
  // earlier one.
  SetLastError(0);
  HRESULT hr = host->uni->EnablePDEV(&p->devobj, name.data(), HS_DDI_MAX, p->patterns, sizeof(GDIINFO), &p->gdi,
                                     sizeof(DEVINFO), &p->devinfo, &coreDed, &oemPdev);
  if (FAILED(hr)) {
    // Read at once, before deleting the palette or building the message can change it. If the
    // plug-in set no code, ERROR_GEN_FAILURE is reported.
    DWORD e = GetLastError();
    *error = "EnablePDEV of the render plug-in failed (" + base::HresultText(hr) + ", error " + std::to_string(e) + ")";
    if (p->corePalette) EngDeletePalette(p->corePalette);
    p->corePalette = nullptr;
    SetLastError(e ? e : ERROR_GEN_FAILURE);
    return nullptr;
  }
  p->devobj.pdevOEM = oemPdev;
  // From here on DestroyPdev must call the plug-in's DisablePDEV. The flag is set only after
  // success, so a plug-in whose EnablePDEV failed is not disabled.
  p->enabled = true;
  if (!GdiInfoUsable(p->gdi)) {
    *error = "EnablePDEV of the render plug-in left a device geometry that cannot be used";
    // EnablePDEV has succeeded, so the full cleanup is needed here. The error code is set
    // afterwards because the cleanup may overwrite it.
    DestroyPdev(p.get());
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  if (!LookupPalette(p->devinfo.hpalDefault, &p->palette)) p->palette.mode = PAL_RGB;

  // ---- the engine's device
  EngineDevice ed;
  // The same address that the Pdev map uses as its key, so PdevOf can turn the engine's handle
  // back into a Pdev.
  ed.dhpdev = reinterpret_cast<DHPDEV>(&p->devobj);
  ed.palette = p->palette;
  ed.realizeBrush = host->hooks.realizeBrush ? host->hooks.realizeBrush : CoreFunctions().realizeBrush;
  // Captures the plain device pointer, so the device must outlive this registration.
  ed.aborted = [device] { return device->Aborted(); };
  ed.owner = p.get();
  p->hdev = RegisterDevice(ed);
  p->devobj.hEngine = (HANDLE)p->hdev;
  return p;
}

// The core's largest band. A page's bands cost their bytes in memory for the
// whole job (a surface the size of a letter page at 600 dpi is 96 MB); more
// bands cost more passes over the page's records.
constexpr int64_t kLargestBandBytes = int64_t{6} << 20;
// The largest strip of a landscape page banded across (a strip spans the
// page's whole height). Where strips divide a page changes nothing printed,
// as for upright bands; strips keep the 8 MiB bands had before those were
// made smaller.
constexpr int64_t kLargestStripBytes = int64_t{8} << 20;

// Needs a Pdev from MakePdev, as it uses hdev and the final GDIINFO. It makes one of three
// surfaces: a device-managed one, strips across a landscape page, or upright bands. When it
// returns false, no surface is left behind.
bool EnableSurface(Pdev* p, std::string* error) {
  const std::shared_ptr<PluginHost>& host = p->host;
  // ---- DriverDMS: a device-managed surface, or bands drawn by the core
  DWORD hooks = 0, need = 0;
  HRESULT hr = host->uni->DriverDMS(&p->devobj, &hooks, sizeof hooks, &need);
  p->objectMode = hr == S_OK && (hooks & HOOK_FLAGS) != 0;
  p->dmsHooks = p->objectMode ? (hooks & HOOK_FLAGS) : 0;
  // The device was registered before the hooks were known, so they are written into the engine's
  // live record, ahead of creating the surface.
  EngineDevice* live = DeviceOf(p->hdev);
  live->hooks = p->dmsHooks;
  live->bitBlt = (p->dmsHooks & HOOK_BITBLT) ? host->hooks.bitBlt : nullptr;
  SIZEL page{(LONG)p->gdi.ulHorzRes, (LONG)p->gdi.ulVertRes};
  if (p->objectMode) {
    // The surface's handle carries the Pdev itself, unlike dhpdev, which carries the address of
    // devobj.
    p->hsurf = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(p), page, BMF_24BPP);
    if (p->hsurf) EngAssociateSurface(p->hsurf, p->hdev, p->dmsHooks);
  } else {
    ULONG fmt = p->devinfo.iDitherFormat;
    // A dither format without a known pixel size falls back to 24 bits, since the sizes below are
    // computed from it.
    p->bandFormat = BitsPerPixel(fmt) ? fmt : BMF_24BPP;
    const DEVMODEW* pub = p->devobj.pPublicDM;
    const unidrv::PrinterDescription* d = p->options.Description();
    p->bandAcross = pub && (pub->dmFields & DM_ORIENTATION) && pub->dmOrientation == DMORIENT_LANDSCAPE && d &&
                    d->LandscapeRotation() != 0 && page.cx > 1;
    if (p->bandAcross) {
      // strips of the page's height: at most the largest strip, at least 16 columns,
      // narrower than the page so that the driver sees them side by side
      int64_t columnBytes = std::max<int64_t>(1, (int64_t)page.cy * BitsPerPixel(p->bandFormat) / 8 + 4);
      // For a page of 6600 x 5100 at 24 bits, a column costs 5100 * 3 + 4 = 15304 bytes, and
      // 8388608 / 15304 gives strips of 548 columns.
      p->bandWidth = (LONG)std::clamp<int64_t>(kLargestStripBytes / columnBytes, 16, page.cx - 1);
      p->bandWidth = std::min<LONG>(p->bandWidth, page.cx - 1);
      p->bandHeight = page.cy;
      p->hsurf = (HSURF)EngCreateBitmap({p->bandWidth, page.cy}, 0, p->bandFormat, BMF_TOPDOWN | BMF_NOZEROINIT,
                                        nullptr);
      if (p->hsurf) {
        EngAssociateSurface(p->hsurf, p->hdev, 0);
        EngMarkBandingSurface(p->hsurf);
      }
    }
  }
  if (!p->objectMode && !p->bandAcross) {
    // Bitmap rows are padded to 32 bits: 5100 pixels of 24 bits are 122400 bits, or 3825 words, or
    // 15300 bytes. The product is formed in 64 bits.
    LONG rowBytes = (LONG)(((int64_t)page.cx * BitsPerPixel(p->bandFormat) + 31) / 32 * 4);
    // the core's own band: at most the largest band, at least 16 lines; the largest
    // band it lets the plug-in ask for, so that a page needs no more memory
    // than this (each band plays only the records that draw on it)
    LONG own = (LONG)std::clamp<int64_t>(kLargestBandBytes / std::max<LONG>(1, rowBytes), 16, page.cy);
    // With rows of 15300 bytes, 6291456 / 15300 gives 411 lines, so a page of 6600 lines takes 17
    // bands. A page shorter than the band gets a single band of its own height.
    own = std::min(own, page.cy);
    p->bandHeight = own;
    if (host->uni2 && host->Implemented("SetBandSize")) {
      DWORD asked = 0;
      if (host->uni2->SetBandSize(&p->devobj, p->bandFormat, (DWORD)rowBytes, (DWORD)page.cy, (DWORD)own, &asked) ==
          S_OK) {
        if (asked >= 1)
          p->bandHeight = (LONG)std::min<DWORD>(asked, (DWORD)own);
        else
          OutputDebugStringW(u"render core: the render plug-in asked for bands of no lines; the core's own are used\n");
      }
    }
    if (host->Implemented("MemoryUsage") && host->Implemented("ImageProcessing")) {
      OEMMEMORYUSAGE mu{};
      // The plug-in's memory limit can only lower the height. A limit below one row is ignored, as
      // it would give bands of no lines. Example: 1000000 bytes at 15300 per row allow 65 lines.
      if (SUCCEEDED(host->uni->MemoryUsage(&p->devobj, &mu)) && mu.dwMaxBandSize >= (DWORD)rowBytes)
        p->bandHeight = std::min<LONG>(p->bandHeight, (LONG)(mu.dwMaxBandSize / (DWORD)rowBytes));
    }
    // (not zeroed: each band is made white before it is drawn)
    p->hsurf = (HSURF)EngCreateBitmap({page.cx, p->bandHeight}, 0, p->bandFormat, BMF_TOPDOWN | BMF_NOZEROINIT,
                                      nullptr);
    if (p->hsurf) {
      EngAssociateSurface(p->hsurf, p->hdev, 0);
      EngMarkBandingSurface(p->hsurf);
    }
  }
  p->pso = p->hsurf ? EngLockSurface(p->hsurf) : nullptr;
  if (!p->pso) {
    *error = "the core could not make the device's surface";
    // The handle is cleared after deletion so that a later DestroyPdev does not delete the surface
    // again.
    if (p->hsurf) EngDeleteSurface(p->hsurf);
    p->hsurf = nullptr;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  // The core's DDI functions receive only a SURFOBJ; this is the link PdevOfSurface follows to
  // reach the Pdev.
  p->pso->dhpdev = reinterpret_cast<DHPDEV>(&p->devobj);
  p->bandDirty = {0, 0, p->pso->sizlBitmap.cx, p->pso->sizlBitmap.cy};  // not cleared yet
  return true;
}

// Accepts null and partly built devices. Each handle is cleared once released, so a second call
// does nothing. The plug-in is disabled while the engine device and the palette still exist. The
// Pdev object itself is not freed.
void DestroyPdev(Pdev* p) {
  if (!p) return;
  // the surface goes before the device it belongs to
  if (p->pso) EngUnlockSurface(p->pso);
  p->pso = nullptr;
  if (p->hsurf) EngDeleteSurface(p->hsurf);
  p->hsurf = nullptr;
  if (p->enabled && p->host) p->host->uni->DisablePDEV(&p->devobj);
  p->enabled = false;
  if (p->hdev) UnregisterDevice(p->hdev);
  p->hdev = nullptr;
  if (p->corePalette) EngDeletePalette(p->corePalette);
  p->corePalette = nullptr;
}

// ------------------------------------------------------------ the core's DDI functions
namespace {

BOOL APIENTRY CoreRealizeBrush(BRUSHOBJ* pbo, SURFOBJ*, SURFOBJ* psoPattern, SURFOBJ*, XLATEOBJ*, ULONG) {
  // the core draws patterns from the engine's own record of the brush; its
  // realisation notes the pattern size
  if (!pbo || !psoPattern) return FALSE;
  // The memory belongs to the engine's brush, so nothing here frees it.
  SIZEL* s = static_cast<SIZEL*>(BRUSHOBJ_pvAllocRbrush(pbo, sizeof(SIZEL)));
  if (!s) return FALSE;
  *s = psoPattern->sizlBitmap;
  return TRUE;
}

// Draws nothing itself; it finds the device behind the surface and tells it that the plug-in
// passed the page start on to the core.
BOOL APIENTRY CoreStartPage(SURFOBJ* pso) {
  Pdev* p = PdevOfSurface(pso);
  if (!p) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  p->device->PageStartedByCore(p);
  return TRUE;
}

BOOL APIENTRY CoreSendPage(SURFOBJ* pso) {
  Pdev* p = PdevOfSurface(pso);
  if (!p) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  p->device->PageSentByCore(p);
  return TRUE;
}

// Does not open a document; it only confirms that the device is already in one. An unknown surface
// and a missing document get different error codes.
BOOL APIENTRY CoreStartDoc(SURFOBJ* pso, LPWSTR, DWORD) {
  Pdev* p = PdevOfSurface(pso);
  if (!p || !p->device->InDoc()) {
    SetLastError(p ? ERROR_SPL_NO_STARTDOC : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

BOOL APIENTRY CoreEndDoc(SURFOBJ* pso, FLONG fl) {
  Pdev* p = PdevOfSurface(pso);
  if (!p) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The second argument tells the device whether the document was aborted instead of finished.
  p->device->DocEndedByCore(p, (fl & ED_ABORTDOC) != 0);
  return TRUE;
}

// The escape that asks which paper the device took.
constexpr ULONG kEscPaperAccepted = 3902;

// Returns 0 when no paper can be named. A custom size has to lie within the option's limits, where
// given; other papers report the option's own id before the DEVMODE's dmPaperSize is tried.
DWORD PaperTaken(Pdev* p) {
  const DEVMODEW* dm = p->devobj.pPublicDM;
  const unidrv::Option* paper = p->options.Selected("PaperSize");
  const unidrv::PrinterDescription* d = p->options.Description();
  if (dm && paper && paper->IsCustomSize() && d) {
    if (!(dm->dmFields & DM_PAPERWIDTH) || !(dm->dmFields & DM_PAPERLENGTH) || dm->dmPaperWidth <= 0 ||
        dm->dmPaperLength <= 0)
      return 0;
    // tenths of a millimetre in master units
    int64_t w = (int64_t)dm->dmPaperWidth * d->MasterUnits().x / 254;
    // The division drops the fraction: 2970 tenths of a millimetre at 1200 units per inch become
    // 14031.
    int64_t l = (int64_t)dm->dmPaperLength * d->MasterUnits().y / 254;
    if (paper->min_size && (w < paper->min_size->x || l < paper->min_size->y)) return 0;
    if (paper->max_size && (w > paper->max_size->x || l > paper->max_size->y)) return 0;
    return DMPAPER_USER;
  }
  if (paper && paper->paper_id) return (DWORD)*paper->paper_id;
  return dm && (dm->dmFields & DM_PAPERSIZE) ? (DWORD)dm->dmPaperSize : 0;
}

ULONG APIENTRY CoreEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
  Pdev* p = PdevOfSurface(pso);
  if (!p) return 0;
  switch (iEsc) {
    case QUERYESCSUPPORT: {
      if (cjIn < sizeof(DWORD) || !pvIn) return 0;
      DWORD asked;
      // Copied byte by byte because the caller's buffer need not be aligned for a DWORD.
      memcpy(&asked, pvIn, sizeof asked);
      return asked == QUERYESCSUPPORT || asked == PASSTHROUGH || asked == kEscPaperAccepted ? 1 : 0;
    }
    case kEscPaperAccepted: {
      // the paper the device took for its DEVMODE: DMPAPER_USER when a
      // custom size was asked for and fits the printer's custom-size range
      if (cjOut < sizeof(DWORD) || !pvOut) return 0;
      DWORD paper = PaperTaken(p);
      memcpy(pvOut, &paper, sizeof paper);
      return 1;
    }
    case PASSTHROUGH: {
      // a WORD count and that many bytes for the printer
      if (cjIn < sizeof(WORD) || !pvIn) return 0;
      WORD n;
      memcpy(&n, pvIn, sizeof n);
      // The count comes from the caller, so it is checked against the real buffer: with cjIn of
      // 10, at most 8 data bytes are accepted. A larger count fails and nothing is written.
      if ((ULONG)n + sizeof(WORD) > cjIn) return 0;
      if (!p->device->Write(p, static_cast<BYTE*>(pvIn) + sizeof(WORD), n)) return 0;
      return n;
    }
  }
  return 0;
}

// Sets the first band's origin and hands it to the caller; CoreNextBand moves on from there. With
// a page 6600 wide and strips of 548, the first strip starts at 6052. Surfaces in object mode have
// no bands and are refused.
BOOL APIENTRY CoreStartBanding(SURFOBJ* pso, POINTL* pptl) {
  Pdev* p = PdevOfSurface(pso);
  if (!p || !pptl || p->objectMode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // across: the rightmost strip first
  p->band = {p->bandAcross ? std::max<LONG>(0, (LONG)p->gdi.ulHorzRes - p->bandWidth) : 0, 0};
  *pptl = p->band;
  return TRUE;
}

BOOL APIENTRY CoreNextBand(SURFOBJ* pso, POINTL* pptl) {
  Pdev* p = PdevOfSurface(pso);
  if (!p || !pptl || p->objectMode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (p->bandAcross) {
    // The strip at 0 is the leftmost, so the page is complete. An origin of -1, -1 tells the
    // caller that no band follows.
    if (p->band.x <= 0) {
      *pptl = {-1, -1};
      p->device->PageSentByCore(p);
    } else {
      // The last step is cut off at 0, so the final strip may overlap the one before: after a
      // strip starting at 24, the next starts at 0 and covers 524 of the same columns again.
      p->band.x = std::max<LONG>(0, p->band.x - p->bandWidth);
      *pptl = p->band;
    }
    return TRUE;
  }
  // Must run before band.y moves on, while p->band still names the band that was just drawn.
  p->device->HandBand(p);
  p->band.y += p->bandHeight;
  // With 411 lines per band and 6600 lines, the band at 6576 is the last: the next start, 6987,
  // lies past the page.
  if (p->band.y >= (LONG)p->gdi.ulVertRes) {
    *pptl = {-1, -1};
    p->device->PageSentByCore(p);
  } else {
    *pptl = p->band;
  }
  return TRUE;
}

// Asks for glyphs as bitmaps, whatever the font.
ULONG APIENTRY CoreGetGlyphMode(DHPDEV, FONTOBJ*) { return FO_GLYPHBITS; }

// Drawing calls go straight to the engine's own functions; the Core functions stand where the Pdev
// or its device has to take part, or where the core gives an answer of its own.
DdiFunctions MakeCoreFunctions() {
  DdiFunctions d;
  d.realizeBrush = CoreRealizeBrush;
  d.copyBits = EngCopyBits;
  d.bitBlt = EngBitBlt;
  d.stretchBlt = EngStretchBlt;
  d.plgBlt = EngPlgBlt;
  d.stretchBltROP = EngStretchBltROP;
  d.transparentBlt = EngTransparentBlt;
  d.alphaBlend = EngAlphaBlend;
  d.gradientFill = EngGradientFill;
  d.textOut = EngTextOut;
  d.strokePath = EngStrokePath;
  d.fillPath = EngFillPath;
  d.strokeAndFillPath = EngStrokeAndFillPath;
  d.paint = EngPaint;
  d.lineTo = EngLineTo;
  d.startPage = CoreStartPage;
  d.sendPage = CoreSendPage;
  d.escape = CoreEscape;
  d.startDoc = CoreStartDoc;
  d.endDoc = CoreEndDoc;
  d.nextBand = CoreNextBand;
  d.startBanding = CoreStartBanding;
  d.getGlyphMode = CoreGetGlyphMode;
  return d;
}

}  // namespace

// Built on first use and never freed, so the reference stays valid until the process ends.
// MakePdev takes from it both the table for the plug-in and the default brush function.
const DdiFunctions& CoreFunctions() {
  static const DdiFunctions* f = new DdiFunctions(MakeCoreFunctions());
  return *f;
}

}  // namespace cvx::ddi
