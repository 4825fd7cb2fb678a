#include "common/duplexdata.h"

#include "common/component.h"
#include "common/cvcommon.h"
#include "platform/base/handlevalue.h"
#include "platform/base/memory.h"
#include "platform/base/module.h"
#include "platform/base/wstring.h"

// The record keeps the printer handle in a 32-bit field; the platform gives
// a value for it that every module of the process resolves.
DWORD DwPrinterToDuplexData(HANDLE hPrinter) { return cvx::base::HandleValue32(hPrinter); }

HANDLE HPrinterFromDuplexData(DWORD dwValue) { return cvx::base::HandleFromValue32(dwValue); }

HMODULE HLoadEventsModule(HANDLE hPrinter) {
  WCHAR szName[CV_COMPONENT_NAME_CCH];
  BGetComponentName(hPrinter, CV_KEY_EVENTS, CV_DEFAULT_EVENTS, szName);
  LPWSTR pszPath = nullptr;
  if (!CCVCommon::BGetDriverFilePath(hPrinter, &pszPath, szName)) return nullptr;
  HMODULE hModule = LoadLibraryExW(pszPath, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  LocalFree(pszPath);
  return hModule;
}

namespace {

// The full path of a component in the driver directory, else its bare name.
void VComponentPath(HANDLE hPrinter, LPCWSTR pszKey, LPCWSTR pszDefault, WCHAR* pszOut) {
  WCHAR szName[CV_COMPONENT_NAME_CCH];
  BGetComponentName(hPrinter, pszKey, pszDefault, szName);
  LPWSTR pszPath = nullptr;
  if (CCVCommon::BGetDriverFilePath(hPrinter, &pszPath, szName)) {
    lstrcpynW(pszOut, pszPath, CV_DUPLEX_PATH_CCH);
    LocalFree(pszPath);
  } else {
    lstrcpynW(pszOut, szName, CV_DUPLEX_PATH_CCH);
  }
}

}  // namespace

BOOL CCVCommon::VShowManualDuplexDialog(HANDLE hPrinter, CVDUPLEXDATA data, HMODULE hEvents, BOOL fAsync) {
  // A record with any id missing describes no dialog.
  if (data.dwStep1Bitmap == 0 || data.dwStep1String == 0 || data.dwStep2Bitmap == 0 || data.dwStep2String == 0 ||
      data.dwStep3Bitmap == 0 || data.dwStep3String == 0) {
    return TRUE;
  }
  data.dwPrinter = DwPrinterToDuplexData(hPrinter);
  VComponentPath(hPrinter, CV_KEY_STRINGS, CV_DEFAULT_STRINGS, data.szStringModule);
  VComponentPath(hPrinter, CV_KEY_UIRESOURCES, CV_DEFAULT_UIRESOURCES, data.szBitmapModule);
  // The localized help file when it can be found; else what the record brought.
  LPWSTR pszHelp = nullptr;
  if (BGetLocalizedHelpPath(hPrinter, &pszHelp)) lstrcpynW(data.szHelpFile, pszHelp, CV_DUPLEX_PATH_CCH);
  if (pszHelp != nullptr) LocalFree(pszHelp);
  data.szHelpFile[CV_DUPLEX_PATH_CCH - 1] = 0;
  if (hEvents == nullptr) return TRUE;
  auto pfnDisplay = reinterpret_cast<PFN_VDISPLAYDIALOG>(GetProcAddress(hEvents, CV_VDISPLAYDIALOG_EXPORT));
  if (pfnDisplay == nullptr) return TRUE;
  return pfnDisplay(data, fAsync, hEvents);
}
