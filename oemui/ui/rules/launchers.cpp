// Programs outside the driver started from the pages: the printer's
// toolbox, a given command line, a launch through the web browser, and the
// OK/Cancel confirmation the pages ask before restoring factory defaults.
#include <string>

#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/uicontext.h"
#include "platform/registry/registry.h"
#include "platform/shell/shellapi.h"
#include "platform/spooler/winspool.h"

namespace {

// Both roots end in a backslash because a name is appended directly: the toolbox's display name
// here, the driver's name for the other.
const LPCWSTR kLaunchToolboxRoot = u"SOFTWARE\\Corvane\\CV Printers\\";
const LPCWSTR kLaunchToolboxConfig = u"SOFTWARE\\Corvane\\CVIM Printing System Config\\";

// A REG_SZ value of at most 259 characters; empty when it cannot be read.
std::u16string LaunchReadText(HKEY hRoot, const std::u16string& key, LPCWSTR pszValue, REGSAM samExtra = 0,
                              bool* pfRead = nullptr) {
  // Lets a caller tell a value that could not be read from one that was read and is empty, since
  // both return an empty text.
  if (pfRead != nullptr) *pfRead = false;
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(hRoot, key.c_str(), 0, KEY_READ | samExtra, &hKey) != ERROR_SUCCESS) return {};
  WCHAR sz[260] = {};
  // One character is held back from the zeroed buffer, so the text ends properly even if the
  // stored value has no terminator. That leaves 518 bytes, or 259 characters; a longer value fails
  // the query and counts as unread.
  DWORD cb = sizeof sz - sizeof(WCHAR);
  DWORD type = 0;
  LONG rc = RegQueryValueExW(hKey, pszValue, nullptr, &type, reinterpret_cast<LPBYTE>(sz), &cb);
  RegCloseKey(hKey);
  // REG_EXPAND_SZ is accepted as well, but variables in it are returned unexpanded.
  if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
  if (pfRead != nullptr) *pfRead = true;
  return sz;
}

// Adds the extension if neither spelling occurs in the path: "C:\Tools\box" becomes
// "C:\Tools\box.exe".
void LaunchAppendExe(std::u16string* pPath) {
  if (pPath->find(u".exe") == std::u16string::npos && pPath->find(u".EXE") == std::u16string::npos) *pPath += u".exe";
}

// The display name of an option of "PSServicesOption"; empty when none.
std::u16string LaunchServiceName(CCVUIContext& ctx, LPCWSTR pszOption) {
  LPWSTR psz = nullptr;
  std::u16string s;
  if (ctx.IGetOptionDisplayNameEx(ctx.m_pOEMUIParam, u"PSServicesOption", pszOption, &psz) == CV_OPT_OK && psz != nullptr)
    s = psz;
  if (psz != nullptr) LocalFree(psz);
  return s;
}

}  // namespace

// Starts the program without waiting for it; closing the two handles does not end it. An empty
// command gives FALSE without a message.
BOOL BLaunchCommandLine(LPCWSTR pszCommandLine) {
  if (pszCommandLine == nullptr || pszCommandLine[0] == 0) return FALSE;
  // CreateProcessW may write into the command line it is given, so it gets a copy of its own.
  std::u16string command = pszCommandLine;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  BOOL fStarted = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  if (fStarted) {
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  } else {
    MessageBoxW(nullptr, u"", u"Launching of PU has Failed", MB_OK);
  }
  return fStarted;
}

// The toolbox counts as installed when a registry key with its display name exists; the values in
// the key are not checked here.
BOOL CCVUIContext::BHasNebroToolbox() {
  if (m_pOEMUIParam == nullptr) return FALSE;
  std::u16string name = LaunchServiceName(*this, u"LaunchNebroToolBox");
  // With an empty name the path would be the root key itself, and its presence would pass for an
  // installed toolbox.
  if (name.empty()) return FALSE;
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, (kLaunchToolboxRoot + name).c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
    return FALSE;
  RegCloseKey(hKey);
  return TRUE;
}

// Prefers the toolbox found by BHasNebroToolbox. Without one it builds a command from the path
// stored for this driver, followed by the quoted printer name and the display name of the service
// option.
BOOL CCVUIContext::BLaunchToolbox(int iValue) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr) return FALSE;
  if (BHasNebroToolbox()) {
    std::u16string name = LaunchServiceName(*this, u"LaunchNebroToolBox");
    bool read = false;
    std::u16string program = LaunchReadText(HKEY_LOCAL_MACHINE, kLaunchToolboxRoot + name, u"Executable", 0, &read);
    if (read && !program.empty()) {
      LaunchAppendExe(&program);
      BLaunchWithBrowserCheck(iValue, (u"\"" + program + u"\"").c_str());
    }
    return FALSE;
  }
  LPWSTR pszPrinter = nullptr;
  DRIVER_INFO_3W* pDriver = nullptr;
  BOOL fLaunched = FALSE;
  if (CCVCommon::BGetPrinterName(p->hPrinter, &pszPrinter) && pszPrinter != nullptr &&
      CCVCommon::IGetDriverInfo3(p->hPrinter, &pDriver) && pDriver != nullptr && pDriver->pName != nullptr) {
    const std::u16string argument = LaunchServiceName(*this, u"LaunchToolBox");
    const std::u16string key = kLaunchToolboxConfig + std::u16string(pDriver->pName);
    bool read = false;
    std::u16string path = LaunchReadText(HKEY_LOCAL_MACHINE, key, u"ToolboxPath", 0, &read);
    // The 32-bit registry view is tried only if the first read failed; a value that was read but
    // is empty ends the search.
    if (!read) path = LaunchReadText(HKEY_LOCAL_MACHINE, key, u"ToolboxPath", KEY_WOW64_32KEY, &read);
    if (read && !path.empty()) {
      std::u16string program = path;
      bool found = true;
      // A path without a colon is taken as relative to the driver directory: "tools\box" becomes
      // that directory plus "\3\tools\box.exe".
      if (path.find(u':') == std::u16string::npos) {
        WCHAR szDir[MAX_PATH] = {};
        DWORD cb = 0;
        if (GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(szDir), sizeof szDir, &cb))
          program = std::u16string(szDir) + u"\\3\\" + path;
        else
          found = false;
      }
      if (found) {
        LaunchAppendExe(&program);
        std::u16string command = u"\"" + program + u"\" \"" + pszPrinter + u"\" " + argument;
        // A command of more than 259 characters is not launched.
        if (command.size() <= 259) {
          BLaunchWithBrowserCheck(iValue, command.c_str());
          fLaunched = TRUE;
        }
      }
    }
  }
  // Freed here at the end because the command still uses the printer name above.
  if (pszPrinter != nullptr) LocalFree(pszPrinter);
  if (pDriver != nullptr) LocalFree(pDriver);
  return fLaunched;
}

BOOL CCVUIContext::BLaunchWithBrowserCheck(int iValue, LPCWSTR pszCommandLine) {
  (void)iValue;
  const LPCWSTR kError = u"Unable to perform the operation";
  // Whatever web browser handles the http links starts the program; only a
  // registered but empty open command means there is none to start.
  bool read = false;
  std::u16string open = LaunchReadText(HKEY_CLASSES_ROOT, u"http\\shell\\open\\command", nullptr, 0, &read);
  // A missing or unreadable key does not stop the launch, which is why the read flag is tested
  // along with the empty text.
  if (read && open.empty()) {
    MessageBoxW(nullptr, kError, u"Printer Services", MB_ICONERROR);
    return FALSE;
  }
  if (pszCommandLine == nullptr || pszCommandLine[0] == 0) return FALSE;
  std::u16string command = pszCommandLine;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    MessageBoxW(nullptr, u"The program could not be started.", u"Printer Services", MB_ICONERROR);
    return FALSE;
  }
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return TRUE;
}

// Builds the box from three string resources, each with a built-in fallback, and returns the
// button code of MessageBoxW.
int CCVUIContext::IShowConfirmBox(UINT uTitle, UINT uText1, UINT uText2, UINT uType, HWND hwndOwner) {
  WCHAR sz[512] = {};
  std::u16string loaded = BLoadString(uTitle, sz) ? std::u16string(sz) : std::u16string(u"Factory Defaults");
  // the mnemonic marker goes, and a suffix in parentheses is cut off
  std::u16string title;
  // "&Factory Defaults (F)" becomes "Factory Defaults " with the space before the parenthesis
  // kept.
  for (char16_t c : loaded) {
    if (c == u'(') break;
    if (c != u'&') title += c;
  }
  // The buffer is shared by the three loads, so each text is copied out before the next one
  // overwrites it.
  std::u16string text1 = BLoadString(uText1, sz) ? std::u16string(sz) : std::u16string(u"Hello");
  std::u16string text2 = BLoadString(uText2, sz) ? std::u16string(sz) : std::u16string(u"There");
  std::u16string message = text1 + u" \n \n " + text2;
  if (message.size() > 511) message.resize(511);
  return MessageBoxW(hwndOwner, message.c_str(), title.c_str(), uType);
}
