// Sheet DEVMODEs, device copies and the playback of a page into its cell.
#include "cvprint/pageengine.h"

#include <algorithm>
#include <cstring>
#include <cstdint>

namespace cvx::cvprint {

namespace {

const XFORM kIdentity{1, 0, 0, 1, 0, 0};

bool DevmodesDiffer(const DEVMODEW* a, const DEVMODEW* b) {
  if (a == b) return false;
  if (!a || !b) return true;
  size_t na = static_cast<size_t>(a->dmSize) + a->dmDriverExtra, nb = static_cast<size_t>(b->dmSize) + b->dmDriverExtra;
  return na != nb || memcmp(a, b, na) != 0;
}

// Rows and columns of a sheet of `cells` cells, W x H printable.
void Grid(DWORD cells, int64_t W, int64_t H, int* rows, int* cols) {
  switch (cells) {
    case 2: *rows = W > H ? 1 : 2; *cols = W > H ? 2 : 1; break;
    case 4: *rows = *cols = 2; break;
    case 6: *rows = W > H ? 2 : 3; *cols = W > H ? 3 : 2; break;
    case 9: *rows = *cols = 3; break;
    case 16: *rows = *cols = 4; break;
    default: *rows = *cols = 1; break;
  }
}

}  // namespace

BOOL PGetPageDevmode(HANDLE spool, DWORD page, PDEVMODEW* current, PDEVMODEW* previous) {
  if (!page) return FALSE;
  PDEVMODEW cur = nullptr, last = nullptr;
  if (!GdiGetDevmodeForPage(spool, page, &cur, &last)) return FALSE;
  if (!cur || cur->dmSize < kDevmodeThroughYResolution || (last && last->dmSize < kDevmodeThroughYResolution)) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  *current = cur;
  if (previous) *previous = last;
  return TRUE;
}

BOOL BSetDeviceCopies(CCVPageEngine* e, DWORD copies) {
  PDEVMODEW dm = e->pSheetDevmode;
  if (!dm) return FALSE;
  const SHORT value = static_cast<SHORT>(std::min<DWORD>(copies, 32767));
  if ((dm->dmFields & DM_COPIES) && dm->dmCopies == value) return TRUE;
  const DWORD fields = dm->dmFields;
  dm->dmCopies = value;
  dm->dmFields |= DM_COPIES;
  BOOL ok = e->pJob->BResetDC(dm);
  dm->dmFields = fields;
  return ok;
}

BOOL BSetSheetDevmode(CCVPageEngine* e, DWORD page, BOOL* changed, PDEVMODEW jobDevmode, DWORD) {
  PDEVMODEW dm = nullptr, previous = nullptr;
  if (!PGetPageDevmode(e->hSpool, page, &dm, &previous)) return FALSE;
  *changed = DevmodesDiffer(previous, dm);
  if (!*changed && page > 1) return TRUE;
  dm->dmPrintQuality = e->pSheetDevmode->dmPrintQuality;
  dm->dmYResolution = e->pSheetDevmode->dmYResolution;
  dm->dmCopies = e->pSheetDevmode->dmCopies;
  dm->dmFields |= e->pSheetDevmode->dmFields & DM_COPIES;
  if (dm->dmSize >= kDevmodeThroughCollate)
    dm->dmCollate = jobDevmode && jobDevmode->dmSize >= kDevmodeThroughCollate ? jobDevmode->dmCollate : 0;
  if (e->pJob->dwNup > 1 || e->pJob->bBooklet) dm->dmDuplex = e->pSheetDevmode->dmDuplex;
  return e->pJob->BResetDC(dm);
}

void VEmitFrontCoverSheets(CCVPageEngine*, DWORD) {}
void VEmitBackCoverSheets(CCVPageEngine*, DWORD) {}

void VDeleteEngineState(CCVPageEngine* e) {
  delete e->pPageContext;
  e->pPageContext = nullptr;
}

BOOL BPlayLogicalPage(CCVPageContext* c, HANDLE pageHandle, PDEVMODEW dm, DWORD cells, DWORD page, DWORD cellIndex,
                      int orientCase, DWORD) {
  CCVEmfJob& job = *c->pJob;
  c->iOrientCase = orientCase;
  const int64_t W = GetDeviceCaps(c->hdc, DESKTOPHORZRES), H = GetDeviceCaps(c->hdc, DESKTOPVERTRES);
  const int64_t PW = GetDeviceCaps(c->hdc, PHYSICALWIDTH), PH = GetDeviceCaps(c->hdc, PHYSICALHEIGHT);
  if (W <= 0 || H <= 0 || PW <= 0 || PH <= 0 || !cellIndex || cellIndex > cells || cells > CV_CELLS_MAX) {
    ModifyWorldTransform(c->hdc, &kIdentity, MWT_IDENTITY);
    return FALSE;
  }
  int rows = 1, cols = 1;
  Grid(cells, W, H, &rows, &cols);
  const int64_t k = cellIndex - 1;
  RECT cell{static_cast<LONG>(W * (k % cols) / cols), static_cast<LONG>(H * (k / cols) / rows),
            static_cast<LONG>(W * (k % cols + 1) / cols), static_cast<LONG>(H * (k / cols + 1) / rows)};
  if (cells > 1) {
    // The page keeps its own aspect within the cell.
    const int64_t w = cell.right - cell.left, h = cell.bottom - cell.top;
    if (PW * h > PH * w) {
      const int64_t fit = PH * w / PW;
      cell.top += static_cast<LONG>((h - fit) / 2);
      cell.bottom = cell.top + static_cast<LONG>(fit);
    } else {
      const int64_t fit = PW * h / PH;
      cell.left += static_cast<LONG>((w - fit) / 2);
      cell.right = cell.left + static_cast<LONG>(fit);
    }
  }
  c->rcCell = cell;
  RECT border{-1, -1, -1, -1};
  if (!job.bNoBorders) border = RECT{cell.left + 10, cell.top + 10, cell.right - 10, cell.bottom - 10};
  c->rcBorder = border;
  if (cells > 1 || job.settings.bWatermark) {
    CVCELLENTRY& entry = job.cellInfo.cells[cellIndex - 1];
    entry.iPage = static_cast<LONG>(page);
    entry.left = cell.left;
    entry.top = cell.top;
    entry.right = cell.right;
    entry.bottom = cell.bottom;
    entry.dwOrientation = static_cast<WORD>(dm ? dm->dmOrientation : 0);
    job.cellInfo.iPageCount = static_cast<LONG>(job.DWPageCount());
    job.cellInfo.fScale = 1.0f;
    job.IPrivateEscape(CV_ESC_CELL_INFO);
  }
  RECT* clip = nullptr;
  GdiPlayPageEMF(c->hSpool, pageHandle, &cell, border.right > border.left ? &border : nullptr, clip);
  return ModifyWorldTransform(c->hdc, &kIdentity, MWT_IDENTITY);
}

}  // namespace cvx::cvprint
