// Metafile playback onto a small bitmap, and the check made before queuing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gdi/wingdi.h"
#include "platform/gfx/metafile.h"

// Checks the raw input, then plays it whatever the check's verdict, provided SetEnhMetaFileBits
// returns a handle for it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string why;
  cvx::gfx::MetaReader::Check(data, size, &why);
  HENHMETAFILE emf = SetEnhMetaFileBits((UINT)size, data);
  if (!emf) return 0;
  // Built at the first input that yields a metafile and reused afterwards, so pixels drawn by one
  // input remain for the next.
  static HDC dc = [] {
    HDC d = CreateCompatibleDC(nullptr);
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 96, 96, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    SelectObject(d, CreateDIBSection(d, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    return d;
  }();
  RECT frame{0, 0, 96, 96};
  PlayEnhMetaFile(dc, emf, &frame);
  DeleteEnhMetaFile(emf);
  return 0;
}
