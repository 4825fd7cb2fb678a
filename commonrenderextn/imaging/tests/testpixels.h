// Pixels and rows as the imaging tests write and read them.
#pragma once

#include <string>
#include <vector>

#include "commonrenderextn/imaging/imagesource.h"
#include "platform/base/wintypes.h"

namespace imagingtest {

// A 32-bit pixel of the raster filters' XRGB layout (X in the lowest byte).
constexpr DWORD Xrgb(DWORD r, DWORD g, DWORD b) { return r << 8 | g << 16 | b << 24; }
inline constexpr DWORD kWhite = 0xFFFFFF00;

using Rows = std::vector<std::vector<int>>;

// Every delivered row of a begun source with cbPixel bytes per pixel.
inline Rows ReadRows(CImageSource& src, int cbPixel = 1) {
  Rows out;
  for (CRowIterator it(&src); !it.BDone(); it.VNextRow()) {
    const BYTE* p = it.PRow()->apbPlanes[0];
    out.emplace_back(p, p + size_t(it.iWidth) * cbPixel);
  }
  return out;
}

// Every delivered row of a begun 1-bit source, as '0'/'1' text.
inline std::vector<std::string> ReadBits(CImageSource& src) {
  std::vector<std::string> out;
  for (CRowIterator it(&src); !it.BDone(); it.VNextRow()) {
    const BYTE* p = it.PRow()->apbPlanes[0];
    std::string s;
    for (LONG i = 0; i < it.iWidth; ++i) s += ((p[i / 8] >> (7 - i % 8)) & 1) ? '1' : '0';
    out.push_back(s);
  }
  return out;
}

}  // namespace imagingtest
