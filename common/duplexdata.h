// CVDUPLEXDATA: the record that describes the manual-duplex instructions to
// the document-event dialogs (cvxevents' VDisplayDialog, passed by value).
// The render plug-in fills its step ids (it travels at offset 100 of the
// answer to private escape 3900); the UI plug-in completes the module and
// help paths and the printer and hands it over.
//
// It is a cross-module record with a fixed layout of 1576 bytes on every
// build. The printer field is 32 bits wide: it holds a 32-bit handle value
// that stands for the printer handle (DwPrinterToDuplexData), not the
// pointer-sized handle itself; HPrinterFromDuplexData turns it back.
#pragma once

#include <cstddef>

#include "platform/base/wintypes.h"

inline constexpr DWORD CV_DUPLEX_PATH_CCH = 256;

struct CVDUPLEXDATA {
  /*    0 */ WCHAR szStringModule[CV_DUPLEX_PATH_CCH];  // full path of the string-resource DLL
  /*  512 */ WCHAR szHelpFile[CV_DUPLEX_PATH_CCH];      // localized help file of the Help button
  /* 1024 */ WCHAR szBitmapModule[CV_DUPLEX_PATH_CCH];  // full path of the UI-resource DLL (pictures)
  /* 1536 */ DWORD dwStep1Bitmap;
  /* 1540 */ DWORD dwStep1String;
  /* 1544 */ DWORD dwStep2Bitmap;
  /* 1548 */ DWORD dwStep2String;
  /* 1552 */ DWORD dwStep3Bitmap;
  /* 1556 */ DWORD dwStep3String;
  /* 1560 */ DWORD dwRequested;    // 1: the writer asks for the dialog
  /* 1564 */ DWORD dwModal;        // non-zero: modal with "C&ontinue"; zero: modeless with "&OK"
  /* 1568 */ DWORD dwIntroChoice;  // non-zero: introduction 5022 (the printer prompts); zero: 3314
  /* 1572 */ DWORD dwPrinter;      // 32-bit value standing for the printer handle
};
static_assert(sizeof(CVDUPLEXDATA) == 1576);
static_assert(offsetof(CVDUPLEXDATA, szHelpFile) == 512);
static_assert(offsetof(CVDUPLEXDATA, szBitmapModule) == 1024);
static_assert(offsetof(CVDUPLEXDATA, dwStep1Bitmap) == 1536);
static_assert(offsetof(CVDUPLEXDATA, dwStep1String) == 1540);
static_assert(offsetof(CVDUPLEXDATA, dwStep2Bitmap) == 1544);
static_assert(offsetof(CVDUPLEXDATA, dwStep2String) == 1548);
static_assert(offsetof(CVDUPLEXDATA, dwStep3Bitmap) == 1552);
static_assert(offsetof(CVDUPLEXDATA, dwStep3String) == 1556);
static_assert(offsetof(CVDUPLEXDATA, dwRequested) == 1560);
static_assert(offsetof(CVDUPLEXDATA, dwModal) == 1564);
static_assert(offsetof(CVDUPLEXDATA, dwIntroChoice) == 1568);
static_assert(offsetof(CVDUPLEXDATA, dwPrinter) == 1572);

// cvxevents' export: the record by value, whether to use the asynchronous
// print UI, and a value passed on to the asynchronous request sender (the
// caller's handle of the cvxevents module). FALSE only when the user
// answered the waiting dialog with Cancel: the job is not to print its
// second sides.
typedef BOOL(WINAPI* PFN_VDISPLAYDIALOG)(CVDUPLEXDATA data, BOOL fAsync, HANDLE hValue);
inline constexpr char CV_VDISPLAYDIALOG_EXPORT[] = "VDisplayDialog";

// The 32-bit value that stands for a printer handle in the record (0 for
// null). It is an entry of the process's handle table, shared by every
// module of the process, and lasts as long as the process; one printer
// handle always gets the same value.
DWORD DwPrinterToDuplexData(HANDLE hPrinter);
// The printer handle a record's value stands for; null when it stands for
// none.
HANDLE HPrinterFromDuplexData(DWORD dwValue);

// Loads the document-event dialog DLL of the printer's driver: the file that
// "Component_F_E" of the component INI names (default "cvxevents.DLL") in the
// driver directory. Null when it is missing. The caller frees it once no
// dialog of it can still be running.
HMODULE HLoadEventsModule(HANDLE hPrinter);
