// CVJOBSTORAGEDATA: the record the UI plug-in hands by value to the
// document-event dialog DLL's VJobStorageDialog when a job that goes to the
// printer's job storage starts. 2712 bytes, little-endian, strings UTF-16
// with their terminating zero; it holds no pointer or handle, so 32-bit and
// 64-bit builds share the layout.
#pragma once

#include <cstddef>

#include "platform/base/wintypes.h"

inline constexpr DWORD CV_JOBSTORAGE_NAME_CCH = 17;  // 16 characters and a zero
inline constexpr DWORD CV_JOBSTORAGE_PATH_CCH = 256;
inline constexpr DWORD CV_JOBSTORAGE_GUID_CCH = 38;

struct CVJOBSTORAGEDATA {
  /*    0 */ WCHAR szUserName[CV_JOBSTORAGE_NAME_CCH];
  /*   34 */ WCHAR szJobName[CV_JOBSTORAGE_NAME_CCH];
  /*   68 */ WCHAR szPrinterName[CV_JOBSTORAGE_PATH_CCH];
  /*  580 */ WCHAR szPortName[CV_JOBSTORAGE_PATH_CCH];
  /* 1092 */ WCHAR szLocation[CV_JOBSTORAGE_PATH_CCH];
  /* 1604 */ WCHAR szUserGuid[CV_JOBSTORAGE_GUID_CCH];  // the printer's per-user root
  /* 1680 */ DWORD dwJobNameRange1;  // both 1: the job name is offered with "(1-99)"
  /* 1684 */ DWORD dwJobNameRange2;
  /* 1688 */ WCHAR szStringModule[CV_JOBSTORAGE_PATH_CCH];
  /* 2200 */ WCHAR szHelpFile[CV_JOBSTORAGE_PATH_CCH];
};
static_assert(sizeof(CVJOBSTORAGEDATA) == 2712);
static_assert(offsetof(CVJOBSTORAGEDATA, szJobName) == 34);
static_assert(offsetof(CVJOBSTORAGEDATA, szPrinterName) == 68);
static_assert(offsetof(CVJOBSTORAGEDATA, szPortName) == 580);
static_assert(offsetof(CVJOBSTORAGEDATA, szLocation) == 1092);
static_assert(offsetof(CVJOBSTORAGEDATA, szUserGuid) == 1604);
static_assert(offsetof(CVJOBSTORAGEDATA, dwJobNameRange1) == 1680);
static_assert(offsetof(CVJOBSTORAGEDATA, dwJobNameRange2) == 1684);
static_assert(offsetof(CVJOBSTORAGEDATA, szStringModule) == 1688);
static_assert(offsetof(CVJOBSTORAGEDATA, szHelpFile) == 2200);

// The export of the document-event dialog DLL: starts the prompt on a thread
// of its own and returns at once (the thread's handle, kept by the DLL).
typedef HANDLE(WINAPI* PFN_VJOBSTORAGEDIALOG)(CVJOBSTORAGEDATA data);
inline constexpr char CV_VJOBSTORAGEDIALOG_EXPORT[] = "VJobStorageDialog";

// The per-user value (REG_BINARY, one byte) under HKCU "Software\Corvane\" +
// the record's subkey: 1 shows the notice, 0 not any more.
inline constexpr WCHAR CV_SHOW_JOBSTORAGE_VALUE[] = u"ShowJobStorageDlg";
