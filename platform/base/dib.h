// DIB headers: the one reader of BITMAPCOREHEADER / BITMAPINFOHEADER (and
// its larger forms) for the whole platform. The resource loaders check packed
// DIBs with it here; the drawing areas read the headers they draw through it.
// Layer: internal to the platform
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/wintypes.h"


namespace cvx::base {

// Bytes per row of a DIB: rows are padded to 4 bytes.
inline uint64_t DibRowBytes(uint64_t width, unsigned bitCount) { return ((width * bitCount + 31) / 32) * 4; }

// The fields of a DIB header as stored (little-endian, unaligned).
struct DibHeader {
  uint32_t size = 0;  // 12 for the core header, 40 or more for the info header
  int32_t width = 0;
  int32_t height = 0;  // negative: top-down rows
  uint16_t planes = 0;
  uint16_t bitCount = 0;
  uint32_t compression = BI_RGB;  // always BI_RGB for the core header
  uint32_t sizeImage = 0;
  uint32_t clrUsed = 0;

  bool Core() const { return size == 12; }
  bool TopDown() const { return height < 0; }
  uint32_t Rows() const { return height < 0 ? 0u - (uint32_t)height : (uint32_t)height; }
  // Bytes of one colour table entry: RGBTRIPLE after the core header, RGBQUAD
  // (or a WORD palette index, at the caller's choice) after the others.
  size_t EntryBytes() const { return Core() ? 3 : 4; }
  // The entries the colour table holds: clrUsed, or where that is 0 the
  // full palette of a bit count up to 8 (none above).
  uint64_t TableEntries() const {
    if (!Core() && clrUsed) return clrUsed;
    return bitCount <= 8 ? uint64_t(1) << bitCount : 0;
  }
  // The three bit masks a plain 40-byte header with BI_BITFIELDS carries
  // after it (larger headers hold them inside).
  size_t MaskBytes() const { return size == 40 && compression == BI_BITFIELDS ? 12 : 0; }
  // Where the masks start, counted from the header's first byte (0 for none).
  size_t MaskOffset() const { return compression == BI_BITFIELDS && size >= 40 ? 40 : 0; }
  uint64_t RowBytes() const { return DibRowBytes(uint64_t(width < 0 ? -(int64_t)width : width), bitCount); }
};

// Reads the header at the start of `size` bytes. False when the bytes are
// shorter than 12, or than the header's own size, or the size is neither 12
// nor at least 40.
bool ReadDibHeader(const void* data, size_t size, DibHeader* out);

// What a packed DIB (header, colour table, bits) holds.
struct DibInfo {
  int width = 0;
  int height = 0;        // rows of the picture (for an icon image: half the stored height)
  bool topDown = false;  // negative stored height
  WORD bitCount = 0;
  DWORD compression = BI_RGB;
  size_t headerSize = 0;      // 12, 40, 52, 56, 108 or 124
  size_t colorTableSize = 0;  // bytes after the header before the bits (masks and palette)
  size_t bitsSize = 0;        // bytes of pixel data (for an icon image: colour and mask rows)
  size_t TotalSize() const { return headerSize + colorTableSize + bitsSize; }
};
// Checks a packed DIB of `size` bytes: a known header, sane dimensions, and
// a colour table and bits that fit. `iconImage`: the stored height counts
// the colour rows and the 1-bit mask rows (the icon resource form). PNG icon
// images are recognised by their signature (bitCount 32, sizes from IHDR).
bool CheckDib(const void* data, size_t size, bool iconImage, DibInfo* info, std::string* error = nullptr);

}  // namespace cvx::base
