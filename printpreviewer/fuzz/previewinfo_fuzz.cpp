// Preview info files: the bytes are taken as the file the print processor
// wrote; a file that is accepted becomes a page store whose sheets are laid
// out for one and for three sheets across, without drawing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "printpreviewer/previewer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto block = std::make_unique<CCVPreviewParams>();
  memset(static_cast<void*>(block.get()), 0, sizeof *block);
  if (!cvx::preview::BParsePreviewInfo(data, size, block.get())) return 0;
  cvx::preview::CCVPageStore* store = cvx::preview::PBuildPageStore(block.get(), nullptr);
  if (store) {
    for (int across : {1, 3}) {
      std::vector<cvx::preview::CVDRAWNPAGE> drawn;
      cvx::preview::CVDRAWCONTEXT dc;
      dc.zoomNum = 96;
      dc.zoomDen = store->resolution;
      dc.visible = RECT{0, 0, 2000, 2000};
      dc.cellsPerRow = across;
      dc.record = &drawn;
      store->VGetMaxPageSize(&dc.sheetWidth, &dc.sheetHeight);
      store->BRenderSheets(&dc, false);
      store->ICountDisplayCells(true);
      for (int p = 0; p < store->PageCount() && p < 8; ++p) store->PGetPageBitmapPath(p);
    }
    delete store;
  }
  cvx::preview::VFreeRecordList(block.get());
  return 0;
}
