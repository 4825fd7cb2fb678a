#include "platform/gfx/dib.h"

#include <cstring>

namespace cvx::gfx {

namespace {

bool DrawableHeader(const BITMAPINFOHEADER& h) {
  if (h.biSize < 40 || h.biWidth <= 0 || h.biHeight == 0 || h.biWidth > 65536 || h.biHeight > 65536 ||
      h.biHeight < -65536 || h.biPlanes != 1)
    return false;
  switch (h.biBitCount) {
    case 1:
    case 4:
    case 8:
    case 24: return h.biCompression == BI_RGB;
    case 16:
    case 32: return h.biCompression == BI_RGB || h.biCompression == BI_BITFIELDS;
  }
  return false;
}

DWORD ColorCount(const BITMAPINFOHEADER& h) {
  if (h.biBitCount > 8) return 0;
  DWORD max = 1u << h.biBitCount;
  return h.biClrUsed && h.biClrUsed < max ? h.biClrUsed : max;
}

// The twenty static colours of the default palette, 0x00RRGGBB.
constexpr uint32_t kSystemColors[20] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080,
                                        0xC0C0C0, 0xC0DCC0, 0xA6CAF0, 0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000,
                                        0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

}  // namespace

size_t DibImageSize(const BITMAPINFOHEADER& h) {
  if (h.biWidth <= 0 || h.biHeight == 0) return 0;
  uint64_t rows = (uint64_t)(h.biHeight < 0 ? -(int64_t)h.biHeight : h.biHeight);
  uint64_t n = (uint64_t)gdi::DibStride(h.biWidth, h.biBitCount) * rows;
  return n > ((uint64_t)1 << 31) ? 0 : (size_t)n;
}

size_t DibInfoSize(const BITMAPINFO* info, UINT usage, size_t limit) {
  if (!info || limit < sizeof(BITMAPINFOHEADER)) return 0;
  BITMAPINFOHEADER h;
  memcpy(&h, info, sizeof(h));
  if (!DrawableHeader(h) || h.biSize > limit) return 0;
  size_t n = h.biSize;
  // The three masks follow a plain header and are part of every larger one.
  if (h.biCompression == BI_BITFIELDS && h.biSize > 40 && h.biSize < 52) return 0;
  if (h.biCompression == BI_BITFIELDS && h.biSize == 40) n += 12;
  n += (size_t)ColorCount(h) * (usage == DIB_PAL_COLORS ? 2 : 4);
  return n <= limit ? n : 0;
}

bool ReadDibInfo(const BITMAPINFO* info, UINT usage, size_t limit, DibLayout* out) {
  size_t infoSize = DibInfoSize(info, usage, limit);
  if (!infoSize) return false;
  DibLayout d;
  memcpy(&d.header, info, sizeof(d.header));
  const BITMAPINFOHEADER& h = d.header;
  d.width = h.biWidth;
  d.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  d.topDown = h.biHeight < 0;
  d.bpp = h.biBitCount;
  d.stride = gdi::DibStride(h.biWidth, h.biBitCount);
  d.infoSize = infoSize;
  d.imageSize = DibImageSize(h);
  const uint8_t* base = (const uint8_t*)info;
  const uint8_t* table = base + h.biSize;
  if (d.bpp == 16 || d.bpp == 32) {
    if (h.biCompression == BI_BITFIELDS) {
      memcpy(d.masks, h.biSize == 40 ? table : base + 40, 12);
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
  uint32_t headerSize = 0;
  if (size < 12) return false;
  memcpy(&headerSize, data, 4);
  if (headerSize != 12) return false;
  const uint8_t* p = (const uint8_t*)data;
  WORD cw, ch, planes, bits;
  memcpy(&cw, p + 4, 2);
  memcpy(&ch, p + 6, 2);
  memcpy(&planes, p + 8, 2);
  memcpy(&bits, p + 10, 2);
  BITMAPINFOHEADER h{40, cw, ch, planes, bits, BI_RGB, 0, 0, 0, 0, 0};
  size_t colors = bits <= 8 ? (size_t)1 << bits : 0;
  if (12 + colors * 3 > size) return true;
  out->resize(40 + colors * 4);
  memcpy(out->data(), &h, 40);
  for (size_t i = 0; i < colors; ++i) {
    memcpy(&(*out)[40 + i * 4], p + 12 + i * 3, 3);
    (*out)[40 + i * 4 + 3] = 0;
  }
  out->insert(out->end(), p + 12 + colors * 3, p + size);
  return true;
}

}  // namespace cvx::gfx
