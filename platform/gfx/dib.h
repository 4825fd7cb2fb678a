// DIB headers as the drawing areas take them: a BITMAPINFO read (through
// base::ReadDibHeader) and checked against the bytes it comes in, and the
// layout of the pixels behind it. Internal to the platform.
// Layer: internal to the platform
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/base/dib.h"
#include "platform/gdi/wingdi.h"

namespace cvx::gfx {

// The bytes of pixels behind a header: rows padded to 4 bytes; 0 for a
// header without pixels or one whose pixels would pass 2 GiB.
size_t DibImageSize(const BITMAPINFOHEADER& h);

// The bytes of a BITMAPINFO of at most `limit` bytes: the header, the three
// bit masks a plain header with BI_BITFIELDS carries after it, and the colour
// table (RGBQUADs, or WORD indices into the default palette for
// DIB_PAL_COLORS). 0 for a header we do not draw (not at least 40 bytes, no
// plane, a size beyond 65536 pixels, a bit count or compression other than
// uncompressed 1, 4, 8, 24 bpp or uncompressed / bit-field 16 and 32 bpp) or
// one whose tables run past `limit`.
size_t DibInfoSize(const BITMAPINFO* info, UINT usage, size_t limit);

// A BITMAPINFO read: its size and rows, and how its pixel values read.
struct DibLayout {
  BITMAPINFOHEADER header{};
  int width = 0, height = 0;  // height in rows (positive)
  bool topDown = false;       // a negative stored height
  int bpp = 0;
  size_t stride = 0;
  size_t infoSize = 0;   // DibInfoSize
  size_t imageSize = 0;  // DibImageSize
  // 16 and 32 bits per pixel: red, green and blue masks (5-5-5 and 8-8-8
  // unless given as bit fields).
  uint32_t masks[3] = {0, 0, 0};
  // Up to 8 bits per pixel: the colour table as 0x00RRGGBB.
  std::vector<uint32_t> palette;
};
// Reads a BITMAPINFO of at most `limit` bytes; false where DibInfoSize is 0.
bool ReadDibInfo(const BITMAPINFO* info, UINT usage, size_t limit, DibLayout* out);

// A packed DIB with the old core header (12 bytes, 3-byte colour entries)
// written as one with a plain info header, pixels copied after it. False when
// the data does not start with a core header; true with `out` empty when it
// does but its colour table runs past `size`.
bool ExpandCoreDib(const void* data, size_t size, std::vector<uint8_t>* out);

}  // namespace cvx::gfx
