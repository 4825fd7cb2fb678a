// The print-processor interface of the graphics device interface: the job
// attributes and the EMF spool functions with which a print processor plays
// the pages of an EMF job into the job's printer DC. Public: print
// processors include it (through platform/windows.h).
#pragma once

#include "platform/base/wintypes.h"
#include "platform/gdi/wingdi.h"

// page types (GdiGetPageHandle)
#define EMF_PP_NORMAL 0x01
#define EMF_PP_FORM 0x02
// GdiEndPageEMF
#define EMF_PP_COLOR_OPTIMIZATION 0x01
// page order flags
#define NORMAL_PRINT 0x00000000
#define REVERSE_PRINT 0x00000001
#define BOOKLET_PRINT 0x00000002
// N-up border flags
#define BORDER_PRINT 0x00000000
#define NO_BORDER_PRINT 0x00000001
// colour optimisation
#define NO_COLOR_OPTIMIZATION 0x00000000
#define COLOR_OPTIMIZATION 0x00000001

// EMF spool file record types
#define EMRI_METAFILE 0x00000001
#define EMRI_ENGINE_FONT 0x00000002
#define EMRI_DEVMODE 0x00000003
#define EMRI_TYPE1_FONT 0x00000004
#define EMRI_PRESTARTPAGE 0x00000005
#define EMRI_DESIGNVECTOR 0x00000006
#define EMRI_SUBSET_FONT 0x00000007
#define EMRI_DELTA_FONT 0x00000008
#define EMRI_FORM_METAFILE 0x00000009
#define EMRI_BW_METAFILE 0x0000000A
#define EMRI_BW_FORM_METAFILE 0x0000000B
#define EMRI_METAFILE_DATA 0x0000000C
#define EMRI_METAFILE_EXT 0x0000000D
#define EMRI_BW_METAFILE_EXT 0x0000000E
#define EMRI_ENGINE_FONT_EXT 0x0000000F
#define EMRI_TYPE1_FONT_EXT 0x00000010
#define EMRI_DESIGNVECTOR_EXT 0x00000011
#define EMRI_SUBSET_FONT_EXT 0x00000012
#define EMRI_DELTA_FONT_EXT 0x00000013
#define EMRI_PS_JOB_DATA 0x00000014
#define EMRI_EMBED_FONT_EXT 0x00000015
#define EMF_SPOOL_VERSION 0x00010000u

struct ATTRIBUTE_INFO_1 {
  DWORD dwJobNumberOfPagesPerSide;
  DWORD dwDrvNumberOfPagesPerSide;
  DWORD dwNupBorderFlags;
  DWORD dwJobPageOrderFlags;
  DWORD dwDrvPageOrderFlags;
  DWORD dwJobNumberOfCopies;
  DWORD dwDrvNumberOfCopies;
};
struct ATTRIBUTE_INFO_2 {
  DWORD dwJobNumberOfPagesPerSide;
  DWORD dwDrvNumberOfPagesPerSide;
  DWORD dwNupBorderFlags;
  DWORD dwJobPageOrderFlags;
  DWORD dwDrvPageOrderFlags;
  DWORD dwJobNumberOfCopies;
  DWORD dwDrvNumberOfCopies;
  DWORD dwColorOptimization;
};
struct ATTRIBUTE_INFO_3 {
  DWORD dwJobNumberOfPagesPerSide;
  DWORD dwDrvNumberOfPagesPerSide;
  DWORD dwNupBorderFlags;
  DWORD dwJobPageOrderFlags;
  DWORD dwDrvPageOrderFlags;
  DWORD dwJobNumberOfCopies;
  DWORD dwDrvNumberOfCopies;
  DWORD dwColorOptimization;
  short dmPrintQuality;
  short dmYResolution;
};
typedef ATTRIBUTE_INFO_3* PATTRIBUTE_INFO_3;
static_assert(sizeof(ATTRIBUTE_INFO_3) == 36);

// The driver UI module's answer, when it exports it.
typedef BOOL(WINAPI* PFN_DrvQueryJobAttributes)(HANDLE hPrinter, PDEVMODEW pDevMode, DWORD dwLevel,
                                                  LPBYTE lpAttributeInfo);

extern "C" {

// The job attributes for a printer and a job DEVMODE: copies, N-up, page
// order and colour optimisation as the job asks and as the driver does them
// (the driver UI module's DrvQueryJobAttributes when it exports one; else
// one page per side, normal order, the DEVMODE's copies made by the device).
BOOL WINAPI GetJobAttributes(LPWSTR pPrinterName, LPDEVMODEW pDevmode, PATTRIBUTE_INFO_3 pAttributeInfo);

// `pwszDocName` is the job's data name ("<printer>, Job <id>") or the path
// of an EMF spool file.
HANDLE WINAPI GdiGetSpoolFileHandle(LPWSTR pwszPrinterName, LPDEVMODEW pDevmode, LPWSTR pwszDocName);
BOOL WINAPI GdiDeleteSpoolFileHandle(HANDLE SpoolFileHandle);
DWORD WINAPI GdiGetPageCount(HANDLE SpoolFileHandle);
HDC WINAPI GdiGetDC(HANDLE SpoolFileHandle);
// Page numbers from 1; past the last page: NULL with ERROR_NO_MORE_ITEMS.
HANDLE WINAPI GdiGetPageHandle(HANDLE SpoolFileHandle, DWORD Page, LPDWORD pdwPageType);
BOOL WINAPI GdiStartDocEMF(HANDLE SpoolFileHandle, DOCINFOW* pDocInfo);
BOOL WINAPI GdiStartPageEMF(HANDLE SpoolFileHandle);
// Plays the page into the DC's current coordinates: the page's frame onto
// prectDocument, a frame line on prectBorder, clipped to prectClip in device
// pixels (either may be NULL, or empty for none).
BOOL WINAPI GdiPlayPageEMF(HANDLE SpoolFileHandle, HANDLE hemf, RECT* prectDocument, RECT* prectBorder,
                           RECT* prectClip);
BOOL WINAPI GdiEndPageEMF(HANDLE SpoolFileHandle, DWORD dwOptimization);
BOOL WINAPI GdiEndDocEMF(HANDLE SpoolFileHandle);
// The DEVMODE in force for a page and that of the page before (NULL for the
// first page). The records stay valid until the handle is deleted.
BOOL WINAPI GdiGetDevmodeForPage(HANDLE SpoolFileHandle, DWORD dwPageNumber, PDEVMODEW* pCurrDM, PDEVMODEW* pLastDM);
BOOL WINAPI GdiResetDCEMF(HANDLE SpoolFileHandle, PDEVMODEW pCurrDM);

}  // extern "C"
