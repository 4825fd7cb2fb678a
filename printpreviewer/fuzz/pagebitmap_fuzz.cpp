// Page bitmaps: the bytes are taken as a page bitmap file; a picture that
// is accepted is thresholded, turned, mirrored and cropped the ways the
// viewer prepares a page, with sizes taken from its first bytes.
#include <cstddef>
#include <cstdint>

#include "printpreviewer/previewer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace cvx::preview;
  Image img;
  if (!BDecodePageBitmap(data, size, &img)) return 0;
  if (img.width * static_cast<int64_t>(img.height) > (1 << 22)) return 0;  // keep each run short
  const int a = size > 54 ? data[54] : 1, b = size > 55 ? data[55] : 1;
  VThresholdNearWhite(&img);
  VTurnImage(&img, static_cast<Turn>(a % 4));
  VMirrorImage(&img);
  VCropRowsStretch(&img, b + 1, a - 8, b - 4);
  VCropArea(&img, a - 16, b - 16, a + 1, b + 1);
  VResizeCanvas(&img, b + 3, a + 3);
  return 0;
}
