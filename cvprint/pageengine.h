// The engine object shared by the page engines, the page context of cell
// placement and the playback of one logical page into its cell.
#pragma once

#include "cvprint/emfjob.h"

namespace cvx::cvprint {

// The placement state of the page being played.
struct CCVPageContext {
  CCVPageContext(CCVEmfJob* job, HANDLE spool, HDC dc) : pJob(job), hSpool(spool), hdc(dc) {}
  CCVEmfJob* pJob;
  HANDLE hSpool;
  HDC hdc;
  RECT rcCell{-1, -1, -1, -1};
  RECT rcBorder{-1, -1, -1, -1};
  BOOL bCellTurned = FALSE;
  int iOrientCase = 1;
};

class CCVPageEngine {
 public:
  CCVPageEngine(CCVEmfJob* job, HANDLE spool, HDC dc, PDEVMODEW sheetDevmode)
      : pJob(job), hSpool(spool), hdc(dc), pSheetDevmode(sheetDevmode) {}
  CCVEmfJob* pJob;
  HANDLE hSpool;
  HDC hdc;
  PDEVMODEW pSheetDevmode;
  BOOL bFirstPass = FALSE;
  CCVPageContext* pPageContext = nullptr;
};

// The DEVMODE of a page and of the page before it; FALSE when the page's is
// missing or either is shorter than a DEVMODE through dmYResolution.
BOOL PGetPageDevmode(HANDLE hSpool, DWORD page, PDEVMODEW* current, PDEVMODEW* previous);
// The device makes `copies` copies of what follows.
BOOL BSetDeviceCopies(CCVPageEngine* engine, DWORD copies);
// Applies a page's DEVMODE to the sheet that starts with it.
BOOL BSetSheetDevmode(CCVPageEngine* engine, DWORD page, BOOL* changed, PDEVMODEW jobDevmode, DWORD kind);
void VEmitFrontCoverSheets(CCVPageEngine* engine, DWORD copies);
void VEmitBackCoverSheets(CCVPageEngine* engine, DWORD copies);
void VDeleteEngineState(CCVPageEngine* engine);
// Plays one page into cell `cellIndex` (1-based) of a sheet of `cells`
// cells; the DC's world transform is the identity again afterwards.
BOOL BPlayLogicalPage(CCVPageContext* context, HANDLE pageHandle, PDEVMODEW devmode, DWORD cells, DWORD page,
                      DWORD cellIndex, int orientCase, DWORD cellPage);

}  // namespace cvx::cvprint
