// The EMF job driver and the state of one EMF job: the job's and pages'
// DEVMODEs, the spooler's job attributes and the render plug-in's job
// settings merged into one set of decisions (copies, collation, N-up, page
// order, duplex binding, two-pass printing, scaling, media), and the private
// escapes that carry them to and from the render plug-in.
#pragma once

#include <utility>
#include <vector>

#include "common/devmode.h"
#include "common/escaperecords.h"
#include "cvprint/processor.h"
#include "cvprint/specialpages.h"
#include "platform/windows.h"

namespace cvx::cvprint {

// What PrintDocumentOnPrintProcessor keeps for one EMF document (zeroed
// before the job driver runs).
struct CVEMFSPOOLSTATE {
  HANDLE hSpool;
  HDC hdc;
  PDEVMODEW pJobDevmode;  // global heap; freed by the caller after the job
  SHORT sJobPrintQuality;
  DWORD dwPreviewThreadId;
  HANDLE hPreviewThread;
  HANDLE hInfoFile;
  XFORM xfSaved;  // the DC's world transform when the job began
  BOOL bSavedTransform;
};

// DEVMODEs shorter than this do not reach dmYResolution / dmCollate.
inline constexpr WORD kDevmodeThroughYResolution = 98;
inline constexpr WORD kDevmodeThroughCollate = 102;
// The most pages of a spool file the job state sizes its tables for.
inline constexpr DWORD kMaxJobPages = 1u << 20;
// Values of one page in the page-metrics table.
inline constexpr size_t kPageMetricsValues = 13;

// The state of one EMF job, shared by the set-up, the escapes and the page
// engines.
class CCVEmfJob {
 public:
  CCVEmfJob(CVPROCESSORDATA* pHandle, PDEVMODEW pJobDevmode);
  ~CCVEmfJob();
  CCVEmfJob(const CCVEmfJob&) = delete;
  CCVEmfJob& operator=(const CCVEmfJob&) = delete;

  // Settles the job before a playback pass; FALSE when it cannot be played.
  BOOL BSetupJob(HANDLE hSpool, HDC hdc);
  // The page count of the spool file (read once; 0 while unknown or when
  // the job needs none).
  DWORD DWGetPageCount();
  // The page count, read now when it is not known yet (bounded).
  DWORD DWPageCount();
  // Blank sheet sides: start/end page pairs, stopping at the first failure.
  BOOL VEmitBlankSheets(DWORD count);
  BOOL BIsScalablePdl() const;
  BOOL BIsScalingActive() const;
  // A CV-GL/2 job drawing objects in its preview pass: what the processor
  // draws on a page is scaled to the preview resolution.
  bool BIsPreviewObjectPass() const;
  // Resets the DC with a DEVMODE and returns it to the advanced graphics mode.
  BOOL BResetDC(PDEVMODEW pdm);
  // Pages the render plug-in leaves to the processor to turn on the roll,
  // one to a sheet: the page is played turned onto the sheet that comes off
  // the roll, the page's sheet turned a quarter (played onto the page's own
  // sheet, the turned page would be squeezed into it).
  BOOL BSheetsTurnedOnRoll() const;
  // Resets the DC for a sheet whose page has the DEVMODE `pdm`: with that
  // DEVMODE, or, when pages are turned on the roll, with a copy of it in
  // the other orientation. The orientation the sheet has goes to *orientation.
  BOOL BResetSheetDC(PDEVMODEW pdm, SHORT* orientation = nullptr);

  // ---- private escapes to the render plug-in
  int IPrivateEscape(int code);
  BOOL BSendSheetCounts();
  int BGetPreviewSettings();
  void VSetDefaultSettings();
  void VResetCellInfo();

  // ---- set-up steps
  BOOL VReadLayoutParameters();
  void VReadPageSources(PDEVMODEW pdm1, PDEVMODEW pdm2);
  BOOL BIsPageOversize(const DEVMODEW* pdm);
  void VSetOversizeScaling(PDEVMODEW pdm1);
  BOOL BBuildPageMetrics();
  // FALSE when the DC cannot be reset with the finished DEVMODE.
  BOOL VFinishJobDevmode(PDEVMODEW pdm);
  BOOL BAreCellsTurned();
  DWORD IGetDuplexBinding(SHORT sOrientation, BOOL bCellsTurned) const;
  void VComputeDuplexSides();
  // True when no page follows page `page` (ERROR_NO_MORE_ITEMS).
  BOOL BNoPageAfter(DWORD page);
  // The preview pass plays the pages with DEVMODEs and attributes of its
  // own (its resolution, the copies it leaves to the device, the copies of
  // one sheet): the job's and its pages' DEVMODEs and the job attributes
  // are kept before that pass changes them, and put back before the pages
  // are played for the printer, which then prints the job as spooled.
  void VKeepSpooledState();
  void VRestoreSpooledState();

  // ---- fields
  int iScreenDpi = 96;
  int iPrinterDpi = 600;
  ATTRIBUTE_INFO_3 attributes{};
  DWORD dwPagesPerSide = 1;
  DWORD dwDrvPagesPerSide = 1;
  DWORD dwNup = 1;
  DWORD dwCopies = 1;
  DWORD dwDeviceCopies = 1;
  BOOL bReverse = FALSE;
  BOOL bNoBorders = TRUE;
  BOOL bDuplex = FALSE;
  DWORD dwDuplexKind = 0;
  BOOL bCollate = FALSE;
  BOOL bBooklet = FALSE;
  BOOL bAttributesChanged = FALSE;
  BOOL bBannerPaper = FALSE;
  BOOL bBlankSidePending = FALSE;
  CVPROCESSORDATA* pHandle = nullptr;
  PDEVMODEW pJobDevmode = nullptr;
  PDEVMODEW pCurDevmode = nullptr;
  HANDLE hSpool = nullptr;
  HDC hdc = nullptr;
  DWORD dwPageCount = 0;
  DWORD dwEndPageFlags = 0;
  CCVSpecialPages specialPages;  // covers and the per-page media table
  BOOL bTwoPassDropped = FALSE;
  DWORD* pPageMetrics = nullptr;  // kPageMetricsValues per page (floats at 4, 5, 10, 11)
  DWORD dwMetricsPages = 0;
  SHORT sOrientation = 1;
  SHORT sPaperSize = 0;
  SHORT sFirstOrientation = 1;
  BOOL bFirstSheetSet = FALSE;
  CVJOBSETTINGS settings{};
  BYTE previewReply[CV_PREVIEW_REPLY_SIZE] = {};
  CVPRINTAREA printArea{};
  CVPASSINFO passInfo{};
  CVCELLINFO cellInfo{};
  DWORD dwSheetFlag = 0;
  BOOL bFrontFirst = FALSE;
  BOOL bBackFirst = FALSE;
  DWORD dwFrontOrder = 0;
  DWORD dwBackOrder = 0;
  DWORD dwSheetRepeat = 0;
  BOOL bPreviewPending = TRUE;
  DWORD dwCopiesDone = 0;
  BOOL bCopyLatch = FALSE;
  DWORD dwLastSheet = 0;
  void* pPreviewList = nullptr;
  int iOversizeWidth = 0;
  int iOversizeLength = 0;
  BOOL bWidthClipped = FALSE;
  BOOL bLengthClipped = FALSE;
  BOOL bPosterLastSheet = FALSE;
  BOOL bLetterheadSheet = FALSE;  // the current sheet prints on letterhead media
  BOOL bTwoPassSinglePage = FALSE;  // one-page two-pass job: the pass record goes with the page
  // The image shift chosen for the job (whole millimetres, right and down
  // positive): on the fronts of the sheets and on their backs.
  struct ImageShift {
    BOOL bFront = FALSE, bBack = FALSE;
    LONG frontX = 0, frontY = 0, backX = 0, backY = 0;
  } imageShift;
  // Reads imageShift from the private part of the job's DEVMODE; none when
  // it carries no private part of this version or it does not unpack.
  void VReadImageShift();
  // What VKeepSpooledState kept: each DEVMODE once, with its bytes.
  std::vector<std::pair<PDEVMODEW, std::vector<BYTE>>> keptDevmodes;
  ATTRIBUTE_INFO_3 keptAttributes{};
  std::vector<BYTE> turnedSheet;  // the DEVMODE of a sheet turned on the roll

 private:
  DEVMODEW* PPageDevmode(DWORD page, PDEVMODEW* previous = nullptr);
};

// Plays one EMF job: TRUE when it was printed; FALSE when it failed, with
// the failing call's last error.
BOOL BPrintEmfJob(CVEMFSPOOLSTATE* pState, CVPROCESSORDATA* pHandle, LPWSTR pszDataName);
// Ends a job: GdiEndDocEMF when asked, the spool handle deleted, the saved
// world transform restored when asked; the last error is kept (0 on success).
void VAbortEmfJob(CVEMFSPOOLSTATE* pState, BOOL bEndDoc, BOOL bRestoreTransform, BOOL bSuccess);
BOOL BGetJobDevMode(CVEMFSPOOLSTATE* pState, CVPROCESSORDATA* pHandle);
int IGetMinimumResolution(HANDLE hPrinter, DWORD count);
// The minimum of the printer's first "CVResolutionsCount" resolutions; 0
// without them.
int IGetJobMinimumResolution(LPWSTR pszPrinterName);

}  // namespace cvx::cvprint
