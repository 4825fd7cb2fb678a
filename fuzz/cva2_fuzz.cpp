// The CVA2 row decoder: the first byte picks the layout and the row width,
// the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "commonrenderextn/imaging/cva2codec.h"
#include "commonrenderextn/imaging/pixelformat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const CPixelFormatDesc* fmts[] = {&g_fmtBGRX, &g_fmtXRGB, &g_fmtCMYK};
  const CPixelFormatDesc& fmt = *fmts[data[0] % 3];
  DWORD n = 1 + data[1];
  std::vector<DWORD> row(n, 0x00FFFFFF), cache(1, 0);
  DecodeCva2Row(fmt, data + 2, (DWORD)(size - 2), row.data(), n, cache.data());
  return 0;
}
