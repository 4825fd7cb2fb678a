// cvxprocessor: the print processor of the driver's queues. The spooler
// enumerates its datatypes, opens one handle per job, despools the job on its
// job thread and may pause, resume or cancel it from another thread.
#pragma once

#include <atomic>
#include <mutex>

#include "platform/windows.h"

namespace cvx::cvprint {

// Datatype indexes: the position of a name in the datatype table.
enum : DWORD {
  kDatatypeRaw = 0,
  kDatatypeRawFFAppended = 1,
  kDatatypeRawFFAuto = 2,
  kDatatypeEmf1003 = 3,
  kDatatypeEmf1006 = 4,
  kDatatypeEmf1007 = 5,
  kDatatypeEmf1008 = 6,
  kDatatypeText = 7,
  kDatatypeCount = 8,  // a name that is not in the table
};

inline constexpr DWORD kProcessorSignature = 0x5051;
// dwStatus bits
inline constexpr DWORD kStatusAborted = 0x1;
inline constexpr DWORD kStatusPaused = 0x8;
// The most copies the processor repeats itself (a DEVMODE's dmCopies range).
inline constexpr DWORD kMaxProcessorCopies = 32767;
// BParseProcessorParameters: the keyword is not in the list (ERROR_NO_DATA).
inline constexpr WORD kParameterNotFound = 232;

// The handle of one job, from OpenPrintProcessor to ClosePrintProcessor.
// The status word is read by the job thread and written by the control
// thread; the printer DC of a playing EMF job is published under `dcLock`,
// and a cancel reaches it (CancelDC) only while holding that lock.
struct CVPROCESSORDATA {
  DWORD dwSignature = 0;
  DWORD cbSize = 0;
  std::atomic<DWORD> dwStatus{0};
  HANDLE hPauseEvent = nullptr;  // manual reset; reset while paused
  HANDLE hCancelEvent = nullptr;  // manual reset; set by cancel
  DWORD dwDatatype = kDatatypeCount;
  HANDLE hPrinter = nullptr;  // RAW datatypes only
  LPWSTR pszPrinterName = nullptr;
  LPWSTR pszDocumentName = nullptr;
  LPWSTR pszOutputFile = nullptr;
  LPWSTR pszDatatype = nullptr;
  LPWSTR pszParameters = nullptr;
  DWORD dwJobId = 0;
  DWORD dwCopies = 1;
  DWORD dwTabSize = 8;
  HDC hdcText = nullptr;  // TEXT datatype only
  PDEVMODEW pDevMode = nullptr;  // EMF datatypes only
  LPWSTR pszOpenPrinterName = nullptr;
  std::mutex dcLock;
  HDC hdcEmf = nullptr;  // the printer DC of the EMF job while it plays

  // Publishes (or clears, with null) the DC that a cancel must reach.
  void VSetEmfDC(HDC hdc) {
    std::lock_guard<std::mutex> lock(dcLock);
    hdcEmf = hdc;
  }
  bool BPaused() const { return (dwStatus.load() & kStatusPaused) != 0; }
  bool BAborted() const { return (dwStatus.load() & kStatusAborted) != 0; }
  // Waits while the job is paused (the pause event is set again by resume
  // and cancel).
  void VWaitWhilePaused() const {
    if (BPaused() && hPauseEvent) WaitForSingleObject(hPauseEvent, INFINITE);
  }
};

// The datatype table in index order.
extern const char16_t* const kDatatypes[kDatatypeCount];
// The index of a datatype name (case-insensitive); kDatatypeCount when unknown.
DWORD DwDatatypeIndex(LPCWSTR pszName);

// The handle when it is one of ours; otherwise ERROR_INVALID_HANDLE and null.
CVPROCESSORDATA* PValidateProcessorHandle(HANDLE h);
void VFreeProcessorHandle(CVPROCESSORDATA* p);
// A global-heap copy of a wide string; null for null (and on failure).
LPWSTR PDuplicateString(LPCWSTR psz);

// Reads the decimal value of `keyword` from a "KEY=value;KEY=value;" list.
// Returns 0 (found), 87 (bad argument), 122 (value size below 4) or 232
// (not found); *pcbValue is 4 when found, else 0. A value too large for a
// LONG is clamped to LONG_MAX.
WORD BParseProcessorParameters(LPCWSTR pszParameters, LPCWSTR pszKeyword, DWORD dwType, LPDWORD pcbValue,
                               LPVOID pValue);

// PRINTER_INFO_2 in a global-heap buffer the caller frees; null with the
// error set.
PRINTER_INFO_2W* PGetPrinterInfo2(HANDLE hPrinter);

// Despoolers (RAW and TEXT: rawtext.cpp; EMF: emfjob.cpp).
BOOL BPrintRawJob(CVPROCESSORDATA* p, LPWSTR pszDataName, DWORD dwKind);
BOOL BPrintTextJob(CVPROCESSORDATA* p, LPWSTR pszDataName);

}  // namespace cvx::cvprint

// The exports, as the spooler calls them.
CVX_EXPORT BOOL EnumPrintProcessorDatatypesW(LPWSTR pName, LPWSTR pPrintProcessorName, DWORD Level, LPBYTE pDatatypes,
                                             DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned);
CVX_EXPORT HANDLE OpenPrintProcessor(LPWSTR pPrinterName, PPRINTPROCESSOROPENDATA pPrintProcessorOpenData);
CVX_EXPORT BOOL PrintDocumentOnPrintProcessor(HANDLE hPrintProcessor, LPWSTR pDocumentName);
CVX_EXPORT BOOL ClosePrintProcessor(HANDLE hPrintProcessor);
CVX_EXPORT BOOL ControlPrintProcessor(HANDLE hPrintProcessor, DWORD Command);
CVX_EXPORT DWORD GetPrintProcessorCapabilities(LPWSTR pValueName, DWORD dwAttributes, LPBYTE pData, DWORD nSize,
                                               LPDWORD pcbNeeded);
