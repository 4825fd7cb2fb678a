#include "common/duplexdata.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "common/component.h"
#include "common/cvcommon.h"
#include "platform/base/kobject.h"
#include "platform/base/memory.h"
#include "platform/base/module.h"
#include "platform/base/wstring.h"

namespace {

// An entry of the process's handle table that names a printer handle. Every
// module of the process sees the same table, so the value a module writes
// into a record resolves in the module that receives it.
constexpr char kAliasKind[] = "printer handle (32-bit value)";

class CPrinterHandleValue : public cvx::base::KObject {
 public:
  explicit CPrinterHandleValue(HANDLE hPrinter) : m_hPrinter(hPrinter) {}
  const char* KindName() const override { return kAliasKind; }
  bool ClosableByCloseHandle() const override { return false; }
  HANDLE HPrinter() const { return m_hPrinter; }

 private:
  HANDLE m_hPrinter;
};

std::mutex g_aliasLock;
std::map<HANDLE, DWORD>& Aliases() {
  static std::map<HANDLE, DWORD> s_aliases;
  return s_aliases;
}

}  // namespace

DWORD DwPrinterToDuplexData(HANDLE hPrinter) {
  if (hPrinter == nullptr) return 0;
  std::lock_guard<std::mutex> lock(g_aliasLock);
  auto& aliases = Aliases();
  auto it = aliases.find(hPrinter);
  if (it != aliases.end()) {
    // Still ours? (another module may not remove it, but be sure)
    auto object = cvx::base::ReferenceHandle(reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(it->second)));
    if (object && std::strcmp(object->KindName(), kAliasKind) == 0 &&
        static_cast<CPrinterHandleValue*>(object.get())->HPrinter() == hPrinter) {
      return it->second;
    }
    aliases.erase(it);
  }
  HANDLE hValue = cvx::base::InsertHandle(std::make_shared<CPrinterHandleValue>(hPrinter));
  ULONG_PTR value = reinterpret_cast<ULONG_PTR>(hValue);
  if (hValue == nullptr || value > 0xFFFFFFFFu) return 0;
  aliases[hPrinter] = static_cast<DWORD>(value);
  return static_cast<DWORD>(value);
}

HANDLE HPrinterFromDuplexData(DWORD dwValue) {
  if (dwValue == 0) return nullptr;
  DWORD dwError = GetLastError();
  auto object = cvx::base::ReferenceHandle(reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(dwValue)));
  SetLastError(dwError);
  if (!object || std::strcmp(object->KindName(), kAliasKind) != 0) return nullptr;
  return static_cast<CPrinterHandleValue*>(object.get())->HPrinter();
}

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

void CCVCommon::VShowManualDuplexDialog(HANDLE hPrinter, CVDUPLEXDATA data, HMODULE hEvents, BOOL fAsync) {
  // A record with any id missing describes no dialog.
  if (data.dwStep1Bitmap == 0 || data.dwStep1String == 0 || data.dwStep2Bitmap == 0 || data.dwStep2String == 0 ||
      data.dwStep3Bitmap == 0 || data.dwStep3String == 0) {
    return;
  }
  data.dwPrinter = DwPrinterToDuplexData(hPrinter);
  VComponentPath(hPrinter, CV_KEY_STRINGS, CV_DEFAULT_STRINGS, data.szStringModule);
  VComponentPath(hPrinter, CV_KEY_UIRESOURCES, CV_DEFAULT_UIRESOURCES, data.szBitmapModule);
  // The help file path stays as the record brought it.
  data.szHelpFile[CV_DUPLEX_PATH_CCH - 1] = 0;
  if (hEvents == nullptr) return;
  auto pfnDisplay = reinterpret_cast<PFN_VDISPLAYDIALOG>(GetProcAddress(hEvents, CV_VDISPLAYDIALOG_EXPORT));
  if (pfnDisplay == nullptr) return;
  pfnDisplay(data, fAsync, hEvents);
}
