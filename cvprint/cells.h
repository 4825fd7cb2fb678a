// Where a logical page goes on the sheet: the printable area divided into
// 1, 2, 4, 6, 9 or 16 cells in one of four orders, whether the page is
// turned by 90 degrees in its cell, its centring with its own aspect ratio,
// the inset for its unprintable margins, the border rectangle, and the
// placement of a page scaled onto another paper or onto half a booklet
// sheet.
//
// Lengths are device pixels of the sheet. When the horizontal and vertical
// resolutions differ and more than one cell is asked for, the computation
// runs in a working unit shared by both axes (horizontal values times the
// vertical resolution and vice versa) and the final cell is divided back.
#pragma once

#include <algorithm>
#include <cstdint>

#include "common/escaperecords.h"
#include "platform/windows.h"

namespace cvx::cvprint {

class CCVEmfJob;

// The placement state of one page engine run.
struct CCVPageContext {
  CCVEmfJob* pJob = nullptr;
  HANDLE hSpool = nullptr;
  HDC hdc = nullptr;
  RECT rcCell{};          // the rectangle the page is played into
  RECT rcBorder{};        // the border frame (cell inset by 10 pixels)
  RECT rcScaledClip{};    // clip while a scale percentage is active
  RECT rcTurnedFrame{};   // frame of a page turned by 90 degrees
  XFORM xfTranslate{1, 0, 0, 1, 0, 0};
  XFORM xfRotate{1, 0, 0, 1, 0, 0};
  BOOL bCellTurned = FALSE;
  int iOrientCase = 1;    // 1 plain, 2 turned the other way, 3 upside down,
                          // 4 / 5 plain / upside down with a page orientation
                          // other than the sheet's
  float fMarginShift = 0;
  int iSheetWidth = 0, iSheetHeight = 0;  // printable, working unit
  int iPhysWidth = 0, iPhysHeight = 0;    // physical, working unit
  HGDIOBJ hObject = nullptr;              // made while playing; deleted with the context

  CCVPageContext() = default;
  explicit CCVPageContext(CCVEmfJob* job);  // the job's spool handle and DC
  CCVPageContext(CCVEmfJob* job, HANDLE spool, HDC dc);
  ~CCVPageContext();
  CCVPageContext(const CCVPageContext&) = delete;
  CCVPageContext& operator=(const CCVPageContext&) = delete;
};

inline constexpr int kCellBorderInset = 10;

// A 64-bit working value brought into a LONG coordinate.
inline LONG ClampLong(int64_t v) { return (LONG)std::clamp<int64_t>(v, INT32_MIN, INT32_MAX); }

// Settings that switch the symmetric-margin (printable-area reply) mode.
inline bool SymmetricMode(const CVJOBSETTINGS& s) { return s.bMarginEmulation != 0 || s.iAutoDuplexScaling == 1; }

inline constexpr int kBookletGutter = 15;

// TRUE when `cells` is one of 1, 2, 4, 6, 9 and 16.
bool BIsCellCount(DWORD cells);

// Computes rcCell, rcBorder, bCellTurned, the four sizes and the header of
// the job's cell record for page `page` (1-based; selects the per-page
// metrics) in cell `cellIndex` (1-based) of a sheet of `cells` cells.
// FALSE when a resolution or physical size of the DC is 0, or `cells` is
// not a cell count.
BOOL VComputeCellTransform(CCVPageContext* ctx, const DEVMODEW* devmode, DWORD cells, DWORD page, DWORD cellIndex);

// Placement of a page scaled onto a target paper; writes the fitted scale
// into the cell record.
void VPlaceCellForPage(CCVPageContext* ctx, float marginW, float marginH, DWORD page, DWORD cellIndex);

// The per-page values the placement reads.
struct CVPAGEPLACE {
  int cxPrintable = 0, cyPrintable = 0;  // printable width and height
  float fPhysWidth = 0, fPhysHeight = 0;  // physical width and height
};
void VCenterPageInCell(CCVPageContext* ctx, const CVPAGEPLACE& page);
float FFitPageToCell(CCVPageContext* ctx, const CVPAGEPLACE& page, float marginW, float marginH);
float FComputeCellScale(CCVPageContext* ctx, DWORD page, float marginW, float marginH, DWORD cellIndex);
void VPlaceCellCase1(CCVPageContext* ctx, const CVPAGEPLACE& page, float s, float marginW, float marginH);
void VPlaceCellCase2(CCVPageContext* ctx, const CVPAGEPLACE& page, float s, float marginW, float marginH);
void VPlaceCellCase3(CCVPageContext* ctx, const CVPAGEPLACE& page, float s, float marginW, float marginH,
                     DWORD cellIndex);
void VPlaceCellCase4(CCVPageContext* ctx, const CVPAGEPLACE& page, float s, float marginW, float marginH,
                     DWORD cellIndex);

// x translation of a turned cell (y is 0).
void VGetCellOrigin(const CCVPageContext* ctx, LONG* y, LONG* x, DWORD cells, DWORD cellIndex);

}  // namespace cvx::cvprint
