// DCs that draw on an output device instead of pixels of their own: the
// render core's DDI device under the printer DC. Lines, curves, shapes, paths,
// rectangle fills and text reach the device through the device seam; bitmap
// transfers do not yet and fail with ERROR_NOT_SUPPORTED.
// Layer: internal to the platform
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/gdi/printdevice.h"
#include "platform/gdi/wingdi.h"
#include "platform/gfx/device.h"

namespace cvx::gdi {

// Which records of a page a playing takes: each of the page's own records
// and those of the spooled pages it plays whole (not those of a picture
// inside them) is asked for before it is played, and reported when it has
// been; `part` is 0 for the page's records, n for its n-th embedded page's.
// `onlyDraws`: the record only draws, changing nothing of the DC that the
// records after it see (a shape, a line of text that does not move the
// current position, a bitmap; not inside a path bracket), so that passing
// it over leaves the rest of the page as it was.
class RecordGate {
 public:
  virtual ~RecordGate() = default;
  virtual bool Take(size_t part, size_t index, bool onlyDraws) = 0;  // false: passed over
  virtual void Played(size_t part, size_t index, bool onlyDraws) = 0;
};

// A DC of width x height device pixels at dpiX x dpiY (GetDeviceCaps answers
// as a raster printer's); NULL when the device is missing.
HDC CreateDeviceDC(std::shared_ptr<gfx::Device> device, int width, int height, int dpiX, int dpiY);
// Plays a metafile onto a DC in the metafile's own device units: a page the
// printer DC recorded lands on the pixels it was drawn for, with the spooled
// pages it plays whole. False with `why` set when the metafile is damaged.
// `records` counts the records read, `skipped` those of kinds the player
// does not carry out.
bool PlayInDeviceUnits(HDC dc, const uint8_t* emf, size_t size, std::string* why, size_t* records = nullptr,
                       size_t* skipped = nullptr, RecordGate* gate = nullptr,
                       std::span<const EmbeddedPage> embedded = {});

}  // namespace cvx::gdi
