// Colour-table files: the input is written to a file and loaded as each of a
// few table sets, RGB and CMYK, colour and grey; a loaded table converts a
// handful of colours through its grid.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "commonrenderextn/imaging/colortable.h"
#include "platform/base/wstring.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/fuzz_colortable_" + std::to_string(getpid()) + ".cis";
  if (FILE* f = fopen(path.c_str(), "wb")) {
    fwrite(data, 1, size, f);
    fclose(f);
  } else {
    return 0;
  }
  std::u16string wpath(path.begin(), path.end());
  static const DWORD kColors[] = {0x000000, 0xFFFFFF, 0x0080FF, 0x123456, 0xFEFEFE};
  for (SHORT selector : {0, 1, 7}) {
    for (WORD grey : {0, 1}) {
      CFileStream stream(wpath.c_str());
      if (!stream.BOpen(CFileStream::kModeRead, -1)) return 0;
      CColorTable* table = nullptr;
      if (IColorTableLoad(&stream, 32, &table, selector, 100, kDefaultColorAdjust, grey) != COLORTABLE_OK) continue;
      for (DWORD c : kColors) {
        DWORD rgb = c, cmyk = c;
        table->VConvertRgb(&rgb);
        if (table->wTableCount == 4) table->VConvertRgbToCmyk(&cmyk);
      }
      VFreeColorTable(&table, TRUE);
    }
  }
  return 0;
}
