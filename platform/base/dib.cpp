/*
 * Reads bitmap headers from raw bytes and checks that a packed bitmap is whole. ReadDibHeader only
 * decodes the fields; CheckDib calls it and then tests planes, depth, dimensions, colour table and
 * pixel data in turn, stopping at the first failure with a message. The table and row sizes come
 * from DibHeader's own methods, and `info` is written only once the checks have passed.
 */
#include "platform/base/dib.h"

#include <cstring>

#include "platform/base/bytes.h"

namespace cvx::base {

bool ReadDibHeader(const void* data, size_t size, DibHeader* out) {
  const BYTE* p = static_cast<const BYTE*>(data);
  if (!p || size < 12) return false;
  DibHeader h;
  h.size = LoadLe32(p);
  if (h.size == 12) {
    h.width = LoadLe16(p + 4);
    h.height = LoadLe16(p + 6);  // a WORD: core pictures are always bottom-up
    h.planes = LoadLe16(p + 8);
    h.bitCount = LoadLe16(p + 10);
  } else if (h.size >= 40 && h.size <= size) {
    h.width = int32_t(LoadLe32(p + 4));
    h.height = int32_t(LoadLe32(p + 8));
    h.planes = LoadLe16(p + 12);
    h.bitCount = LoadLe16(p + 14);
    h.compression = LoadLe32(p + 16);
    h.sizeImage = LoadLe32(p + 20);
    h.clrUsed = LoadLe32(p + 32);
  } else {
    return false;
  }
  *out = h;
  return true;
}

bool CheckDib(const void* data, size_t size, bool iconImage, DibInfo* info, std::string* error) {
  const BYTE* p = static_cast<const BYTE*>(data);
  DibInfo d;
  if (!p || size < 12) return SetError(error, "the bitmap is too short for its header");
  static const BYTE kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // Tried before the header size is read, as a PNG has no DIB header and its signature would be
  // taken for an unknown size.
  if (iconImage && size >= 8 && std::memcmp(p, kPng, 8) == 0) {
    if (size < 24 || std::memcmp(p + 12, "IHDR", 4) != 0) return SetError(error, "damaged PNG icon image");
    // 8 signature bytes, a 4-byte chunk length and the 4-byte type put the big-endian width at 16
    // and the height at 20.
    DWORD w = LoadBe32(p + 16), h = LoadBe32(p + 20);
    if (w == 0 || h == 0 || w > 0x7FFF || h > 0x7FFF) return SetError(error, "PNG icon image with a bad size");
    d.width = int(w);
    d.height = int(h);
    d.bitCount = 32;
    d.compression = BI_PNG;
    d.bitsSize = size;
    if (info) *info = d;
    return true;
  }
  DWORD hs = LoadLe32(p);
  // Stricter than ReadDibHeader, which takes any size from 40 up that fits the data.
  if (hs != 12 && hs != 40 && hs != 52 && hs != 56 && hs != 108 && hs != 124)
    return SetError(error, "unknown bitmap header size " + std::to_string(hs));
  DibHeader h;
  if (!ReadDibHeader(p, size, &h)) return SetError(error, "the bitmap is too short for its header");
  d.headerSize = hs;
  d.bitCount = h.bitCount;
  d.compression = h.compression;
  if (h.planes != 1) return SetError(error, "a bitmap has exactly one plane");
  switch (d.bitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return SetError(error, "unsupported bit count " + std::to_string(d.bitCount));
  }
  // Bottom-up heights may reach 0xFFFF, the largest a core header's WORD can hold, while top-down
  // ones stop at 0x7FFF rows.
  if (h.width <= 0 || h.width > 0x7FFF || h.height == 0 || h.height < -0x7FFF || h.height > 0xFFFF)
    return SetError(error, "bitmap with a bad size");
  d.topDown = h.TopDown();
  uint64_t rows = h.Rows();
  if (iconImage) {
    if (d.topDown || rows % 2) return SetError(error, "an icon image stores colour and mask rows bottom-up");
    // A 32 x 32 icon is stored with height 64: 32 colour rows and 32 mask rows.
    rows /= 2;
  }
  d.width = h.width;
  d.height = int(rows);
  // Colour table: bit masks, then the palette.
  if (d.bitCount <= 8 && h.clrUsed > (1u << d.bitCount))
    return SetError(error, "the palette is larger than the bit count allows");
  if (h.clrUsed > 0x10000) return SetError(error, "the palette is too large");
  uint64_t table = h.TableEntries() * h.EntryBytes() + h.MaskBytes();
  d.colorTableSize = size_t(table);
  uint64_t bits;
  switch (d.compression) {
    case BI_RGB:
    case BI_BITFIELDS:
      if (d.compression == BI_BITFIELDS && d.bitCount != 16 && d.bitCount != 32)
        return SetError(error, "bit-field bitmaps have 16 or 32 bits per pixel");
      bits = h.RowBytes() * rows;
      // For a 32 x 32 icon at 4 bits, colour takes 16 * 32 = 512 bytes and the mask 4 * 32 = 128,
      // together 640.
      if (iconImage) bits += DibRowBytes(uint64_t(h.width), 1) * rows;
      break;
    case BI_RLE8:
    case BI_RLE4:
      if (iconImage || d.topDown) return SetError(error, "a compressed bitmap must be a bottom-up picture");
      if ((d.compression == BI_RLE8 && d.bitCount != 8) || (d.compression == BI_RLE4 && d.bitCount != 4))
        return SetError(error, "the compression does not match the bit count");
      // Run-length rows vary in length, so the size must come from the header.
      bits = h.sizeImage;
      if (bits == 0) return SetError(error, "a compressed bitmap must give its image size");
      break;
    default:
      return SetError(error, "unsupported bitmap compression " + std::to_string(d.compression));
  }
  d.bitsSize = size_t(bits);
  // Summed in 64 bits so that large dimensions cannot wrap around and pass.
  if (uint64_t(hs) + table + bits > size) return SetError(error, "the bitmap's pixel data is cut short");
  if (info) *info = d;
  return true;
}

}  // namespace cvx::base
