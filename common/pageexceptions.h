// CVPAGEEXCEPTIONDATA: what the Paper/Quality page hands to the printer's
// page-exceptions module when the user opens the special-pages settings.
// The module is named by the printer description ("CVPageExceptionsFile",
// its export by "CVPageExceptionsInterface"); the export takes a pointer to
// this record and answers non-zero when the user changed the special pages.
// Natural 64-bit layout: pointer fields are 8 bytes.
#pragma once

#include <cstddef>

#include "platform/base/wintypes.h"

struct OEMUIPSPARAM;
struct OEMCUIPPARAM;

inline constexpr int CV_PAGEEXCEPTION_TEXT_CCH = 260;

struct CVPAGEEXCEPTIONDATA {
  OEMUIPSPARAM* pSheetParam;      // the page's sheet parameter block
  OEMCUIPPARAM* pOEMUIParam;      // the UI context's parameter block
  DWORD dwPageExceptionsState;    // of the selected special-pages entry, 0 when none
  DWORD dwReserved;
  HWND hwndPage;
  DWORD dwMediaType;              // DEVMODE media value of the page's paper type
  DWORD dwPaperSource;            // DEVMODE bin value of the page's paper source
  DWORD dwTwoSided;               // 1 when printing on both sides
  DWORD dwManualDuplex;           // 1 with two-sided printing by hand
  DWORD dwSeveralPagesPerSheet;   // 1 with 2 to 6 pages per sheet
  DWORD dwBooklet;                // 1 with booklet printing
  WCHAR szHelpPath[CV_PAGEEXCEPTION_TEXT_CCH];    // the help file of the working DEVMODE
  WCHAR szStringModule[CV_PAGEEXCEPTION_TEXT_CCH];  // full path of the string-resource module
  WCHAR szPaperText[CV_PAGEEXCEPTION_TEXT_CCH];   // the paper table's leading text
  void* pUIState;                 // the UI context's state block, which the module may update
  DWORD dwOne;                    // always 1
  DWORD dwLowEnd;                 // 1 with the simple page-exceptions variant
};
static_assert(offsetof(CVPAGEEXCEPTIONDATA, dwPageExceptionsState) == 16);
static_assert(offsetof(CVPAGEEXCEPTIONDATA, hwndPage) == 24);
static_assert(offsetof(CVPAGEEXCEPTIONDATA, dwMediaType) == 32);
static_assert(offsetof(CVPAGEEXCEPTIONDATA, dwBooklet) == 52);
static_assert(offsetof(CVPAGEEXCEPTIONDATA, szHelpPath) == 56);
static_assert(offsetof(CVPAGEEXCEPTIONDATA, szStringModule) == 576);
static_assert(offsetof(CVPAGEEXCEPTIONDATA, szPaperText) == 1096);
static_assert(offsetof(CVPAGEEXCEPTIONDATA, pUIState) == 1616);
static_assert(offsetof(CVPAGEEXCEPTIONDATA, dwOne) == 1624);
static_assert(offsetof(CVPAGEEXCEPTIONDATA, dwLowEnd) == 1628);
static_assert(sizeof(CVPAGEEXCEPTIONDATA) == 1632);

typedef BOOL(WINAPI* PFN_PAGEEXCEPTIONS)(CVPAGEEXCEPTIONDATA* pData);
