// DCs that draw on an output device instead of pixels of their own: the
// render core's DDI device under the printer DC. Lines, curves, shapes, paths,
// rectangle fills and text reach the device through the device seam; bitmap
// transfers do not yet and fail with ERROR_NOT_SUPPORTED.
// Layer: internal to the platform
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gdi/wingdi.h"
#include "platform/gfx/device.h"

namespace cvx::gdi {

// A DC of width x height device pixels at dpiX x dpiY (GetDeviceCaps answers
// as a raster printer's); NULL when the device is missing.
HDC CreateDeviceDC(std::shared_ptr<gfx::Device> device, int width, int height, int dpiX, int dpiY);
// Plays a metafile onto a DC in the metafile's own device units: a page the
// printer DC recorded lands on the pixels it was drawn for. False with `why`
// set when the metafile is damaged. `records` counts the records read,
// `skipped` those of kinds the player does not carry out.
bool PlayInDeviceUnits(HDC dc, const uint8_t* emf, size_t size, std::string* why, size_t* records = nullptr,
                       size_t* skipped = nullptr);

}  // namespace cvx::gdi
