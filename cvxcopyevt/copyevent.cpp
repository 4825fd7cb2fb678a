// cvxcopyevt: the copy-file event DLL that the spooler calls when a
// computer connects to a shared printer of this driver. On the client side
// it registers the device-communication components, lets the component
// installer set up the printer's automatic-configuration components, and
// records which dependent file is the extension-module list.
#include <cstring>
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "platform/windows.h"

namespace {

// The client spooler's call; the server's (2) and any other do nothing.
constexpr DWORD kClientSpooler = 1;
// How long one registration may take before the next one runs.
constexpr DWORD kRegistrationWaitMs = 60 * 1000;
constexpr int kInstallerMode = 5;
constexpr size_t kMaxDependentName = 259;

const WCHAR* const kRegistrations[] = {
    u"regsvr32 /s cvxbmiapi.dll", u"regsvr32 /s cvxbprops.dll", u"regsvr32 /s cvxbidips.dll",
    u"regsvr32 /s cvxbidi.dll",   u"regsvr32 /s cvxbpro.dll",
};

typedef int(WINAPI* PFN_InstallAcxBidiComponents)(int mode, LPCSTR printerName, LPVOID reserved1, LPVOID reserved2);

void VRegisterComponents() {
  for (const WCHAR* command : kRegistrations) {
    std::u16string line = command;  // CreateProcessW may write into it
    STARTUPINFOW startup{};
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &process)) {
      continue;
    }
    // A registration that hangs must not hold up the printer connection.
    WaitForSingleObject(process.hProcess, kRegistrationWaitMs);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
}

void VRunComponentInstaller(LPCWSTR pszPrinterName) {
  WCHAR szDirectory[MAX_PATH] = {};
  DWORD cbNeeded = 0;
  if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(szDirectory), sizeof szDirectory,
                                  &cbNeeded)) {
    return;
  }
  std::u16string path = std::u16string(szDirectory) + u"\\3" + u"\\cvxioinst.dll";
  WIN32_FIND_DATAW found{};
  HANDLE hFind = FindFirstFileW(path.c_str(), &found);
  if (hFind == INVALID_HANDLE_VALUE) return;
  FindClose(hFind);
  HMODULE hInstaller = LoadLibraryW(path.c_str());
  if (!hInstaller) return;
  LPSTR pszNarrow = nullptr;
  if (CCVCommon::BWideToNarrow(pszPrinterName, &pszNarrow, CP_ACP)) {
    auto install = reinterpret_cast<PFN_InstallAcxBidiComponents>(GetProcAddress(hInstaller, "InstallAcxBidiComponents"));
    if (install) install(kInstallerMode, pszNarrow, nullptr, nullptr);
    LocalFree(pszNarrow);
  }
  FreeLibrary(hInstaller);
}

// The file name (upper case, no folder) of the first dependent file whose
// extension is ".DEM"; empty when there is none.
std::u16string ExtensionListName(const DRIVER_INFO_3W* info) {
  for (const WCHAR* entry = info->pDependentFiles; entry && *entry; entry += std::char_traits<char16_t>::length(entry) + 1) {
    std::u16string name(entry, std::min(std::char_traits<char16_t>::length(entry), kMaxDependentName));
    for (auto& c : name)
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos || name.compare(dot, std::u16string::npos, u".DEM") != 0) continue;
    size_t slash = name.rfind(u'\\');
    return slash == std::u16string::npos ? name : name.substr(slash + 1);
  }
  return {};
}

void VRecordExtensionList(HANDLE hPrinter) {
  DWORD cbNeeded = 0;
  GetPrinterDriverW(hPrinter, nullptr, 3, nullptr, 0, &cbNeeded);
  if (cbNeeded == 0) return;
  std::vector<BYTE> buffer(cbNeeded);
  if (!GetPrinterDriverW(hPrinter, nullptr, 3, buffer.data(), cbNeeded, &cbNeeded)) return;
  const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
  const std::u16string file = ExtensionListName(info);
  if (file.empty() || !info->pEnvironment || !info->pName) return;
  std::u16string keyName = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\";
  keyName += info->pEnvironment;
  keyName += u"\\DRIVERS\\Version-3\\";
  keyName += info->pName;
  HKEY hKey = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY, nullptr, &hKey, nullptr) != ERROR_SUCCESS) {
    return;
  }
  RegSetValueExW(hKey, u"DEMFileName", 0, REG_SZ, reinterpret_cast<const BYTE*>(file.c_str()),
                 static_cast<DWORD>((file.size() + 1) * sizeof(WCHAR)));
  RegCloseKey(hKey);
}

}  // namespace

CVX_EXPORT BOOL DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

CVX_EXPORT BOOL WINAPI SpoolerCopyFileEvent(LPWSTR, LPWSTR, DWORD) { return TRUE; }

CVX_EXPORT DWORD WINAPI GenerateCopyFilePaths(LPCWSTR pszPrinterName, LPCWSTR, LPBYTE, DWORD, LPWSTR, LPDWORD,
                                               LPWSTR, LPDWORD, DWORD dwFlags) {
  if (dwFlags != kClientSpooler) return ERROR_SUCCESS;
  HANDLE hPrinter = nullptr;
  if (!pszPrinterName || !OpenPrinterW(const_cast<LPWSTR>(pszPrinterName), &hPrinter, nullptr) || !hPrinter)
    return ERROR_SUCCESS;
  VRegisterComponents();
  VRunComponentInstaller(pszPrinterName);
  VRecordExtensionList(hPrinter);
  ClosePrinter(hPrinter);
  return ERROR_SUCCESS;
}
