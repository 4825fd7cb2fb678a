/*
 * Makes a DC that draws on a gfx::Device and describes itself as a 24-bit raster printer, and
 * plays metafile bytes onto a DC found by its handle.
 */
#include "platform/gdi/devicedc.h"

#include "platform/gdi/emfplay.h"
#include "platform/gdi/internal.h"

namespace cvx::gdi {

HDC CreateDeviceDC(std::shared_ptr<gfx::Device> device, int width, int height, int dpiX, int dpiY) {
  if (!device || width <= 0 || height <= 0 || dpiX <= 0 || dpiY <= 0) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  DeviceInfo info;
  info.width = info.physWidth = width;
  info.height = info.physHeight = height;
  info.dpiX = dpiX;
  info.dpiY = dpiY;
  info.bpp = 24;
  info.technology = DT_RASPRINTER;
  // 25.4 mm to the inch: 3000 pixels at 300 dpi come to 254 mm.
  info.mmWidth = width * 25.4 / dpiX;
  info.mmHeight = height * 25.4 / dpiY;
  auto dc = NewDC(DCKind::Device, info);
  dc->device = std::move(device);
  return (HDC)RegisterObject(dc);
}

bool PlayInDeviceUnits(HDC h, const uint8_t* emf, size_t size, std::string* why, size_t* records, size_t* skipped,
                       RecordGate* gate, std::span<const EmbeddedPage> embedded) {
  auto dc = LookupDC(h);
  if (!dc) {
    if (why) *why = "no such DC";
    return false;
  }
  bool ok = PlayEmfBytes(*dc, h, emf, size, nullptr, nullptr, why, gate, embedded);
  // The statistics are not tied to a DC, so they are read straight after the playing.
  PlayStats stats = LastPlayStats();
  if (records) *records = stats.played + stats.skipped;
  if (skipped) *skipped = stats.skipped;
  return ok;
}

}  // namespace cvx::gdi
