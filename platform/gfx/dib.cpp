/*
 * Checks DIB headers against the byte limit they come with and turns them into a layout of stride,
 * masks and palette. DibInfoSize and ReadDibInfo share ReadDrawable, so both accept the same
 * headers. ExpandCoreDib stands apart: it rewrites core-header data, which that check refuses,
 * into the 40-byte form.
 */
#include "platform/gfx/dib.h"

#include <algorithm>
#include <cstring>

namespace cvx::gfx {

namespace {

bool DrawableHeader(const base::DibHeader& h) {
  if (h.Core() || h.width <= 0 || h.height == 0 || h.width > 65536 || h.height > 65536 || h.height < -65536 ||
      h.planes != 1)
    return false;
  switch (h.bitCount) {
    case 1:
    case 4:
    case 8:
    case 24: return h.compression == BI_RGB;
    case 16:
    case 32: return h.compression == BI_RGB || h.compression == BI_BITFIELDS;
  }
  return false;
}

// The palette we draw with: as many entries as the table holds, at most the
// bit count's full palette; none above 8 bits per pixel.
DWORD ColorCount(const base::DibHeader& h) {
  if (h.bitCount > 8) return 0;
  // A table shorter than the full palette is kept short, so a pixel value can lie beyond the
  // palette's end.
  return (DWORD)std::min<uint64_t>(h.TableEntries(), uint64_t(1) << h.bitCount);
}

// The twenty static colours of the default palette, 0x00RRGGBB.
constexpr uint32_t kSystemColors[20] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080,
                                        0xC0C0C0, 0xC0DCC0, 0xA6CAF0, 0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000,
                                        0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

}  // namespace

size_t DibImageSize(const BITMAPINFOHEADER& h) {
  if (h.biWidth <= 0 || h.biHeight == 0) return 0;
  // Widened before the negation, because the most negative 32-bit height has no positive 32-bit
  // counterpart.
  uint64_t rows = (uint64_t)(h.biHeight < 0 ? -(int64_t)h.biHeight : h.biHeight);
  uint64_t n = base::DibRowBytes((uint64_t)h.biWidth, h.biBitCount) * rows;
  return n > ((uint64_t)1 << 31) ? 0 : (size_t)n;
}

namespace {

// The header of a BITMAPINFO we draw and the bytes of it with its tables.
size_t ReadDrawable(const BITMAPINFO* info, UINT usage, size_t limit, base::DibHeader* h) {
  if (!info || limit < sizeof(BITMAPINFOHEADER) || !base::ReadDibHeader(info, limit, h) || !DrawableHeader(*h))
    return 0;
  // The three masks follow a plain header and are part of every larger one.
  if (h->compression == BI_BITFIELDS && h->size > 40 && h->size < 52) return 0;
  // A 40-byte header with 256 colours and no masks takes 40 + 256 * 4 = 1064 bytes, or 552 with
  // DIB_PAL_COLORS.
  size_t n = h->size + h->MaskBytes() + (size_t)ColorCount(*h) * (usage == DIB_PAL_COLORS ? 2 : 4);
  return n <= limit ? n : 0;
}

}  // namespace

size_t DibInfoSize(const BITMAPINFO* info, UINT usage, size_t limit) {
  base::DibHeader h;
  return ReadDrawable(info, usage, limit, &h);
}

bool ReadDibInfo(const BITMAPINFO* info, UINT usage, size_t limit, DibLayout* out) {
  base::DibHeader h;
  size_t infoSize = ReadDrawable(info, usage, limit, &h);
  if (!infoSize) return false;
  DibLayout d;
  memcpy(&d.header, info, sizeof(d.header));
  d.width = h.width;
  d.height = (int)h.Rows();
  d.topDown = h.TopDown();
  d.bpp = h.bitCount;
  d.stride = (size_t)h.RowBytes();
  d.infoSize = infoSize;
  // Can be 0 although the read succeeds: 65536 x 65536 pixels at 32 bpp pass the header check but
  // exceed the 2 GiB cap.
  d.imageSize = DibImageSize(d.header);
  const uint8_t* bytes = (const uint8_t*)info;
  const uint8_t* table = bytes + h.size + h.MaskBytes();
  if (d.bpp == 16 || d.bpp == 32) {
    if (h.compression == BI_BITFIELDS) {
      // Copied bytewise, since the caller's buffer need not be aligned for 32-bit reads.
      memcpy(d.masks, bytes + h.MaskOffset(), 12);
    } else if (d.bpp == 16) {
      d.masks[0] = 0x7C00, d.masks[1] = 0x03E0, d.masks[2] = 0x001F;
    } else {
      d.masks[0] = 0xFF0000, d.masks[1] = 0xFF00, d.masks[2] = 0xFF;
    }
  }
  DWORD colors = ColorCount(h);
  d.palette.reserve(colors);
  for (DWORD i = 0; i < colors; ++i) {
    if (usage == DIB_PAL_COLORS) {
      WORD idx;
      memcpy(&idx, table + i * 2, 2);
      // Indices past the twenty static colours wrap round: 23 reads entry 3, 0x808000.
      d.palette.push_back(kSystemColors[idx % 20]);
    } else {
      RGBQUAD q;
      memcpy(&q, table + i * 4, 4);
      d.palette.push_back(((uint32_t)q.rgbRed << 16) | ((uint32_t)q.rgbGreen << 8) | q.rgbBlue);
    }
  }
  *out = std::move(d);
  return true;
}

bool ExpandCoreDib(const void* data, size_t size, std::vector<uint8_t>* out) {
  out->clear();
  base::DibHeader core;
  if (!base::ReadDibHeader(data, size, &core) || !core.Core()) return false;
  const uint8_t* p = (const uint8_t*)data;
  BITMAPINFOHEADER h{40, core.width, core.height, core.planes, core.bitCount, BI_RGB, 0, 0, 0, 0, 0};
  size_t colors = (size_t)core.TableEntries();
  if (12 + colors * 3 > size) return true;
  // Each colour entry grows from 3 to 4 bytes, so with 16 colours the pixels move from offset 60
  // to offset 104.
  out->resize(40 + colors * 4);
  memcpy(out->data(), &h, 40);
  for (size_t i = 0; i < colors; ++i) {
    // Both entry forms store blue, green, red in that order; only the reserved fourth byte has to
    // be added.
    memcpy(&(*out)[40 + i * 4], p + 12 + i * 3, 3);
    (*out)[40 + i * 4 + 3] = 0;
  }
  out->insert(out->end(), p + 12 + colors * 3, p + size);
  return true;
}

}  // namespace cvx::gfx
