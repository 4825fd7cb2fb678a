// cvxfilter's entry: loading the system UI DLL beside it, and the driver UI
// entry points that pass through unchanged.
#include <cstring>

#include "filterui/filterui.h"

namespace cvx::filterui {
namespace {

// Set at process attach and cleared at detach only.
HINSTANCE g_hInstance = nullptr;
// Holds the one reference taken at attach. While it is null, the entry points below answer their
// failure values.
HMODULE g_hSystemUi = nullptr;

// Counts the terminating null, so the longest own path that works has 255 characters.
constexpr DWORD kOwnNameRoom = 256;
constexpr size_t kPathRoom = 260;  // with its terminating null
constexpr WCHAR kSystemUiName[] = u"unidrvui.dll";

// Builds a full path from the filter's own file name, so the system UI DLL comes from the same
// folder and not from the loader's search path.
BOOL BLoadSystemUi(HINSTANCE hInstance) {
  WCHAR szOwn[kOwnNameRoom] = {};
  DWORD cch = GetModuleFileNameW(hInstance, szOwn, kOwnNameRoom);
  // A return value equal to the room means the name was cut off, and a cut name would give a wrong
  // folder.
  if (cch == 0 || cch >= kOwnNameRoom) return FALSE;
  size_t cchFolder = 0;
  // Ends one past the last backslash: "C:\filter\cvxfilter.dll" gives 10, which keeps
  // "C:\filter\". Without a backslash it stays 0 and the bare name is loaded.
  for (size_t i = 0; i < cch; ++i)
    if (szOwn[i] == u'\\') cchFolder = i + 1;
  const size_t cchName = sizeof kSystemUiName / sizeof(WCHAR) - 1;
  // The name needs 12 characters and a null, so a folder part of 247 characters still fits and one
  // of 248 is refused.
  if (cchFolder + cchName + 1 > kPathRoom) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return FALSE;
  }
  WCHAR szPath[kPathRoom] = {};
  memcpy(szPath, szOwn, cchFolder * sizeof(WCHAR));
  memcpy(szPath + cchFolder, kSystemUiName, (cchName + 1) * sizeof(WCHAR));
  g_hSystemUi = LoadLibraryW(szPath);
  return g_hSystemUi != nullptr;
}

}  // namespace

HMODULE HSystemUiModule() { return g_hSystemUi; }

FARPROC PfnSystemUiProc(const char* name) {
  FARPROC proc = g_hSystemUi ? GetProcAddress(g_hSystemUi, name) : nullptr;
  // Sets the same error for a missing DLL and a missing export, so callers have one code to
  // expect.
  if (!proc) SetLastError(ERROR_PROC_NOT_FOUND);
  return proc;
}

}  // namespace cvx::filterui

using namespace cvx::filterui;

CVX_EXPORT BOOL DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
  switch (dwReason) {
    case DLL_PROCESS_ATTACH:
      g_hInstance = hInstance;
      // FALSE makes the load of the filter itself fail, so it can't stay loaded without the system
      // UI DLL.
      return BLoadSystemUi(hInstance);
    case DLL_PROCESS_DETACH:
      // The handle is null when the attach failed, and then there is nothing to free.
      if (g_hSystemUi) FreeLibrary(g_hSystemUi);
      g_hSystemUi = nullptr;
      return TRUE;
    default:
      return TRUE;
  }
}

// ---- entry points passed through unchanged. A system UI DLL without the
// export answers the entry point's failure value (ERROR_PROC_NOT_FOUND).

CVX_EXPORT BOOL WINAPI DevQueryPrintEx(PDEVQUERYPRINT_INFO pDQPInfo) {
  // The function type is spelled out by hand and the cast is unchecked: it has to match the
  // export's parameters and calling convention exactly. The same holds for the entry points below.
  auto fn = SystemUiProc<BOOL(WINAPI*)(PDEVQUERYPRINT_INFO)>("DevQueryPrintEx");
  return fn ? fn(pDQPInfo) : FALSE;
}

CVX_EXPORT BOOL WINAPI DrvConvertDevMode(LPWSTR pPrinterName, PDEVMODEW pdmIn, PDEVMODEW pdmOut, PLONG pcbNeeded,
                                          DWORD fMode) {
  auto fn = SystemUiProc<BOOL(WINAPI*)(LPWSTR, PDEVMODEW, PDEVMODEW, PLONG, DWORD)>("DrvConvertDevMode");
  return fn ? fn(pPrinterName, pdmIn, pdmOut, pcbNeeded, fMode) : FALSE;
}

CVX_EXPORT LONG WINAPI DrvDevicePropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) {
  auto fn = SystemUiProc<PFN_DrvDevicePropertySheets>("DrvDevicePropertySheets");
  // This value tells the caller to read the last error, which the failed lookup has just set.
  return fn ? fn(pPSUIInfo, lParam) : ERR_CPSUI_GETLASTERROR;
}

CVX_EXPORT INT WINAPI DrvDocumentEvent(HANDLE hPrinter, HDC hdc, INT iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut,
                                        PVOID pvOut) {
  auto fn = SystemUiProc<INT(WINAPI*)(HANDLE, HDC, INT, ULONG, PVOID, ULONG, PVOID)>("DrvDocumentEvent");
  return fn ? fn(hPrinter, hdc, iEsc, cbIn, pvIn, cbOut, pvOut) : DOCUMENTEVENT_FAILURE;
}

CVX_EXPORT BOOL WINAPI DrvDriverEvent(DWORD dwDriverEvent, DWORD dwLevel, LPBYTE pDriverInfo, LPARAM lParam) {
  auto fn = SystemUiProc<BOOL(WINAPI*)(DWORD, DWORD, LPBYTE, LPARAM)>("DrvDriverEvent");
  return fn ? fn(dwDriverEvent, dwLevel, pDriverInfo, lParam) : FALSE;
}

CVX_EXPORT BOOL WINAPI DrvPrinterEvent(LPWSTR pPrinterName, INT DriverEvent, DWORD Flags, LPARAM lParam) {
  auto fn = SystemUiProc<BOOL(WINAPI*)(LPWSTR, INT, DWORD, LPARAM)>("DrvPrinterEvent");
  return fn ? fn(pPrinterName, DriverEvent, Flags, lParam) : FALSE;
}

CVX_EXPORT BOOL WINAPI DrvQueryColorProfile(HANDLE hPrinter, PDEVMODEW pdmSrc, ULONG ulQueryMode, VOID* pvProfileData,
                                             ULONG* pcbProfileData, FLONG* pflProfileData) {
  auto fn =
      SystemUiProc<BOOL(WINAPI*)(HANDLE, PDEVMODEW, ULONG, VOID*, ULONG*, FLONG*)>("DrvQueryColorProfile");
  return fn ? fn(hPrinter, pdmSrc, ulQueryMode, pvProfileData, pcbProfileData, pflProfileData) : FALSE;
}

CVX_EXPORT BOOL WINAPI DrvQueryJobAttributes(HANDLE hPrinter, PDEVMODEW pDevMode, DWORD dwLevel,
                                              LPBYTE lpAttributeInfo) {
  auto fn = SystemUiProc<BOOL(WINAPI*)(HANDLE, PDEVMODEW, DWORD, LPBYTE)>("DrvQueryJobAttributes");
  return fn ? fn(hPrinter, pDevMode, dwLevel, lpAttributeInfo) : FALSE;
}

CVX_EXPORT DWORD WINAPI DrvSplDeviceCaps(HANDLE hPrinter, PWSTR pDeviceName, WORD wCapability, PVOID pOutput,
                                          DWORD cchBufSize, PDEVMODEW pDevmode) {
  auto fn = SystemUiProc<DWORD(WINAPI*)(HANDLE, PWSTR, WORD, PVOID, DWORD, PDEVMODEW)>("DrvSplDeviceCaps");
  // The cast turns GDI_ERROR into the unsigned return type; callers see the all-ones value.
  return fn ? fn(hPrinter, pDeviceName, wCapability, pOutput, cchBufSize, pDevmode) : (DWORD)GDI_ERROR;
}

CVX_EXPORT BOOL WINAPI DrvUpgradePrinter(DWORD dwLevel, LPBYTE pDriverUpgradeInfo) {
  auto fn = SystemUiProc<BOOL(WINAPI*)(DWORD, LPBYTE)>("DrvUpgradePrinter");
  return fn ? fn(dwLevel, pDriverUpgradeInfo) : FALSE;
}
