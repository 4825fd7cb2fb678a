// The launchers of the services page: the device's web pages, the support
// web site, help files, the printer utility and the maker's tools.
#include <cstring>
#include <string>

#include "common/optionaccess.h"
#include "platform/device/devicecomm.h"
#include "platform/shell/shellapi.h"
#include "services/services.h"

namespace {

// Counts characters without the terminator, so a string cut to this length still fits a
// 260-character buffer.
constexpr size_t kcchLaunch = 259;  // address and command buffers

std::u16string Cut(std::u16string s) {
  if (s.size() > kcchLaunch) s.resize(kcchLaunch);
  return s;
}

// Reads the unnamed default value of a key under HKEY_CLASSES_ROOT. The output is assigned only on
// success, so on failure the caller's string keeps what it held. The value's type is fetched but
// not checked.
bool ReadClassesDefault(LPCWSTR pszKey, std::u16string* pOut) {
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, pszKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return false;
  // The array holds 262 bytes but the query may fill only 260, so the last character stays zero
  // and the text is terminated even if the stored value is not.
  WCHAR sz[131] = {};
  DWORD cb = 260, dwType = 0;
  bool f = RegQueryValueExW(hKey, nullptr, nullptr, &dwType, reinterpret_cast<BYTE*>(sz), &cb) == ERROR_SUCCESS;
  RegCloseKey(hKey);
  if (f) *pOut = sz;
  return f;
}

// Reads one REG_SZ value from HKEY_LOCAL_MACHINE. cbOut is in bytes, not characters, and must be
// at least the size of one WCHAR, because that much is held back for the terminator. If the key
// does not open, the output buffer is left untouched.
bool ReadMachineString(LPCWSTR pszKey, LPCWSTR pszValue, LPWSTR pszOut, DWORD cbOut) {
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, pszKey, 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS) return false;
  DWORD dwType = 0, cb = cbOut - sizeof(WCHAR);
  // Clearing the whole buffer first, together with the two bytes kept out of cb, guarantees a
  // terminator: registry strings may be stored without one.
  std::memset(pszOut, 0, cbOut);
  bool f = RegQueryValueExW(hKey, pszValue, nullptr, &dwType, reinterpret_cast<BYTE*>(pszOut), &cb) == ERROR_SUCCESS &&
           dwType == REG_SZ;
  RegCloseKey(hKey);
  return f;
}

bool HasExe(const std::u16string& s) {
  return s.find(u".exe") != std::u16string::npos || s.find(u".EXE") != std::u16string::npos;
}

}  // namespace

// Looks up the command in the plain key first, then in the Wow6432Node key, where a 64-bit system
// keeps the entries of 32-bit programs. Returns TRUE when either holds the value.
BOOL BGetPrinterUtilityCommand(LPWSTR pszOut, DWORD cchOut) {
  if (pszOut == nullptr || cchOut == 0) return FALSE;
  // A key that fails to open leaves the buffer alone, so it is emptied here for callers that use
  // the text without looking at the result.
  pszOut[0] = 0;
  // The size is in bytes and capped at 256. A buffer of 129 characters is 258 bytes, so 256 is
  // passed on, and ReadMachineString then reads at most 254 bytes, or 127 characters.
  DWORD cb = cchOut * sizeof(WCHAR) < 256 ? cchOut * sizeof(WCHAR) : 256;
  return ReadMachineString(u"SOFTWARE\\Corvane\\CV Printer Utility", u"RunPU", pszOut, cb) ||
         ReadMachineString(u"SOFTWARE\\Wow6432Node\\Corvane\\CV Printer Utility", u"RunPU", pszOut, cb);
}

// Classifies the printer's port by searching its name for known fragments. Returns 0 both when the
// printer cannot be queried and when no fragment matches, so callers cannot tell these two apart.
int CCVServicesPage::IGetPortKind(HANDLE hPrinter) {
  PRINTER_INFO_2W* pInfo = nullptr;
  if (!CCVCommon::BGetPrinterInfo2(hPrinter, nullptr, nullptr, &pInfo) || pInfo == nullptr) return 0;
  std::u16string port = pInfo->pPortName != nullptr ? pInfo->pPortName : u"";
  // The port name was copied above because pPortName points into this block and dies with it.
  LocalFree(pInfo);
  // The fragments below are in capitals, so the name is raised to capitals first; only a to z are
  // changed.
  for (char16_t& c : port)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  // The order decides, since the first fragment found anywhere in the name wins. "USB001" gives 4,
  // "c:\out.prn" becomes "C:\OUT.PRN" and gives 8 through its ":\", and a port list with both
  // LPT1: and LPT2: gives 1.
  const struct {
    const char16_t* psz;
    int iKind;
  } kinds[] = {{u"LPT1:", 1}, {u"LPT2:", 2}, {u"LPT3:", 3}, {u"USB", 4}, {u"DOT4", 5}, {u"FILE:", 6}, {u":\\", 8}};
  for (const auto& k : kinds)
    if (port.find(k.psz) != std::u16string::npos) return k.iKind;
  return 0;
}

// Reachable means that a device session can be created, opened on this printer's name and made to
// accept a SetOptions call. A failure at any of these steps gives FALSE. COM must already be
// initialized on the calling thread, or CoCreateInstance fails.
BOOL CCVServicesPage::BIsDeviceReachable() {
  ICVDeviceSession* pSession = nullptr;
  if (FAILED(CoCreateInstance(CLSID_CVDeviceSession, nullptr, CLSCTX_ALL, IID_ICVDeviceSession,
                              reinterpret_cast<void**>(&pSession))) ||
      pSession == nullptr)
    return FALSE;
  PRINTER_INFO_2W* pInfo = nullptr;
  BOOL f = FALSE;
  if (CCVCommon::BGetPrinterInfo2(m_pOemCUIPParam != nullptr ? m_pOemCUIPParam->hPrinter : nullptr, nullptr, nullptr,
                                  &pInfo) &&
      pInfo != nullptr && SUCCEEDED(pSession->Open(pInfo->pPrinterName)))
    f = SUCCEEDED(pSession->SetOptions(0, 0, 1, -1, -1, -1, -1));
  // Freed only after Open has used the printer name inside it; the session is released on success
  // and failure alike.
  if (pInfo != nullptr) LocalFree(pInfo);
  pSession->Release();
  return f;
}

// Needs both a display name for the option and a machine key of that name. Success also sets
// m_fToolboxRegistered, which makes IToolboxCommand take the registered program, so call this one
// first. The flag is not cleared here on failure.
BOOL CCVServicesPage::BHasToolboxOption() {
  WCHAR szName[256];
  if (PszOptionDisplayName(u"LaunchNebroToolBox", szName, 256) == nullptr) return FALSE;
  std::u16string key = std::u16string(u"SOFTWARE\\Corvane\\CV Printers\\") + szName;
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) return FALSE;
  RegCloseKey(hKey);
  m_fToolboxRegistered = 1;
  return TRUE;
}

// The same two tests as BHasToolboxOption, for the LaunchCVHN option, but without recording the
// result in a member.
BOOL CCVServicesPage::BHasHelpNowOption() {
  WCHAR szName[256];
  if (PszOptionDisplayName(u"LaunchCVHN", szName, 256) == nullptr) return FALSE;
  std::u16string key = std::u16string(u"SOFTWARE\\Corvane\\CV Printers\\") + szName;
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) return FALSE;
  RegCloseKey(hKey);
  return TRUE;
}

// Builds the command from the Executable value of the option's key. A value such as "C:\Apps\help"
// becomes C:\Apps\help.exe "-p". Returns 1 when pszOut was written, and 0, with pszOut untouched,
// when the option, its key or the value is absent.
int CCVServicesPage::IHelpNowCommand(LPWSTR pszOut, size_t cch) {
  WCHAR szName[256], szExe[260];
  if (!BHasHelpNowOption() || PszOptionDisplayName(u"LaunchCVHN", szName, 256) == nullptr) return 0;
  std::u16string key = std::u16string(u"SOFTWARE\\Corvane\\CV Printers\\") + szName;
  if (!ReadMachineString(key.c_str(), u"Executable", szExe, sizeof szExe)) return 0;
  std::u16string cmd = szExe;
  // The suffix has to be settled before the argument is appended, or it would land behind "-p".
  if (!HasExe(cmd)) cmd += u".exe";
  cmd += u" \"-p\"";
  lstrcpynW(pszOut, cmd.c_str(), static_cast<int>(cch));
  return 1;
}

// Has two sources for the command: the option's registered Executable when m_fToolboxRegistered is
// set, else the ToolboxPath stored under the driver's name, with the quoted printer name and the
// launcher text as arguments. Returns 0 without touching pszOut when the chosen source has no
// entry.
int CCVServicesPage::IToolboxCommand(LPWSTR pszOut, size_t cch) {
  WCHAR sz[260];
  std::u16string cmd;
  if (m_fToolboxRegistered) {
    WCHAR szName[256];
    if (PszOptionDisplayName(u"LaunchNebroToolBox", szName, 256) == nullptr) return 0;
    std::u16string key = std::u16string(u"SOFTWARE\\Corvane\\CV Printers\\") + szName;
    if (!ReadMachineString(key.c_str(), u"Executable", sz, sizeof sz)) return 0;
    cmd = sz;
    if (!HasExe(cmd)) cmd += u".exe";
  } else {
    PRINTER_INFO_2W* pInfo = nullptr;
    HANDLE hPrinter = m_pOemCUIPParam->hPrinter;
    if (!CCVCommon::BGetPrinterInfo2(hPrinter, nullptr, nullptr, &pInfo) || pInfo == nullptr) return 0;
    std::u16string printer = pInfo->pPrinterName != nullptr ? pInfo->pPrinterName : u"";
    std::u16string driver = pInfo->pDriverName != nullptr ? pInfo->pDriverName : u"";
    LocalFree(pInfo);
    std::u16string key = u"SOFTWARE\\Corvane\\CVIM Printing System Config\\" + driver;
    if (!ReadMachineString(key.c_str(), u"ToolboxPath", sz, sizeof sz)) return 0;
    std::u16string program = sz;
    // A path without a colon has no drive letter and is taken as relative to the "3" subdirectory
    // of the printer driver directory.
    if (program.find(u':') == std::u16string::npos) {
      WCHAR szDir[260] = {};
      DWORD cbNeeded = 0;
      GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(szDir), sizeof szDir, &cbNeeded);
      program = std::u16string(szDir) + u"\\3\\" + program;
    }
    cmd = program + u" \"" + printer + u"\" " + (m_pszLauncherText != nullptr ? m_pszLauncherText : u"");
    if (!HasExe(cmd)) cmd += u".exe";
  }
  lstrcpynW(pszOut, cmd.c_str(), static_cast<int>(cch));
  return 1;
}

int CCVServicesPage::IHelpFileService(int iControl, LPWSTR pszOut, size_t cch) {
  WCHAR szName[256];
  // Control 388 tries HLPWithLights first and falls back to SuppInfo; other controls go straight
  // to SuppInfo. Whichever call succeeds last leaves its list in szName.
  if (!(iControl == 388 && PszOptionDisplayName(u"HLPWithLights", szName, 256) != nullptr) &&
      PszOptionDisplayName(u"SuppInfo", szName, 256) == nullptr)
    return 0;
  WCHAR szDir[260] = {};
  DWORD cbNeeded = 0;
  if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(szDir), sizeof szDir, &cbNeeded))
    return 0;
  std::u16string dir = std::u16string(szDir) + u"\\3\\";
  std::u16string names = szName, file;
  size_t start = 0;
  for (;;) {
    size_t end = names.find(u',', start);
    std::u16string part = names.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
    // Only names of files in the driver directory.
    if (part.find(u'\\') != std::u16string::npos || part.find(u'/') != std::u16string::npos ||
        part.find(u"..") != std::u16string::npos)
      return 0;
    // A .chm entry must be followed by the .cab that contains it. In "help.chm,help.cab" the comma
    // is at 8, so the cabinet name starts at 9 and runs to the end. The extracted copy is the
    // result, and later entries are not looked at.
    if (part.find(u".chm") != std::u16string::npos) {
      size_t next = end == std::u16string::npos ? std::u16string::npos : names.find(u',', end + 1);
      std::u16string cab = end == std::u16string::npos
                               ? std::u16string()
                               : names.substr(end + 1, next == std::u16string::npos ? std::u16string::npos : next - end - 1);
      WCHAR szExtracted[260] = {};
      if (cab.find(u".cab") == std::u16string::npos ||
          !CCVCommon::BExtractLocalizedFile(m_pOemCUIPParam->hPrinter, cab.c_str(), part.c_str(), szExtracted))
        return 0;
      file = szExtracted;
      break;
    }
    std::u16string path = dir + part;
    // Opened only to prove that the file exists and can be read. One missing companion file, such
    // as a picture of the page, makes the whole service unavailable.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    CloseHandle(h);
    // There is no break here, so the remaining entries are still checked, and with several .htm
    // entries the last one wins.
    if (iControl == 388 && part.find(u".htm") != std::u16string::npos) file = path;
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
  if (file.empty()) return 0;
  lstrcpynW(pszOut, file.c_str(), static_cast<int>(cch));
  return 1;
}

// Overwrites the two-letter language and country codes in the address with the user's. Both
// replacements are as long as what they replace, so the text never grows. An address without a
// complete h_lang= parameter, or with "en" in it, is left unchanged, country included.
void CCVServicesPage::VLocalizeSupportAddress(LPWSTR pszAddress, size_t) {
  if (pszAddress == nullptr) return;
  // The first call returns the length with the terminator, 3 for a two-letter code, and the second
  // fills a string of that size.
  int cch = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SISO3166CTRYNAME, nullptr, 0);
  if (cch <= 0) return;
  std::u16string country(static_cast<size_t>(cch), u'\0');
  GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SISO3166CTRYNAME, country.data(), cch);
  WCHAR szLanguage[4] = {};
  CCVCommon::VGetLanguageCode(GetUserDefaultUILanguage(), szLanguage);
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
  for (WCHAR& c : szLanguage) c = lower(c);
  for (char16_t& c : country) c = lower(c);
  std::u16string address = pszAddress;
  size_t lang = address.find(u"h_lang="), cc = address.find(u"h_cc=");
  // "h_lang=" has 7 characters, so the code sits at offsets 7 and 8 and the text must reach offset
  // 9. In "h_lang=xx&h_cc=yy" the country tag starts at 10, and its code is written to 15 and 16.
  if (lang == std::u16string::npos || lang + 9 > address.size()) return;
  if (lower(address[lang + 7]) == u'e' && lower(address[lang + 8]) == u'n') return;
  pszAddress[lang + 7] = szLanguage[0];
  pszAddress[lang + 8] = szLanguage[1];
  if (cc != std::u16string::npos && cc + 7 <= address.size() && country.size() >= 2) {
    pszAddress[cc + 5] = country[0];
    pszAddress[cc + 6] = country[1];
  }
}

// Runs the action of one control. The message texts and the browser command are prepared first,
// then the switch picks the target. The return value is 0 on every path; failures reach the user
// through message boxes, not the caller.
int CCVServicesPage::BLaunchService(int iControl, LPCWSTR pszTarget, LPCWSTR pszExtra) {
  WCHAR szText[256] = {}, szCaption[256] = {};
  if (m_pComponent == nullptr || m_pComponent->ILoadString(235, szText, 256) == 0)
    lstrcpynW(szText, u"Unable to perform the operation", 256);
  UINT uCaption = iControl == 427 ? 271 : iControl == 388 ? 170 : 273;
  if (m_pComponent == nullptr || m_pComponent->ILoadString(uCaption, szCaption, 256) == 0)
    lstrcpynW(szCaption, u"Device Services", 256);
  auto error = [&]() { MessageBoxW(nullptr, szText, szCaption, MB_ICONERROR); };
  auto toolError = [&]() {
    WCHAR t[256] = {}, c[256] = {};
    if (m_pComponent->ILoadString(274, t, 256) == 0) lstrcpynW(t, szText, 256);
    if (m_pComponent->ILoadString(273, c, 256) == 0) lstrcpynW(c, szCaption, 256);
    MessageBoxW(nullptr, t, c, MB_ICONERROR);
  };

  // The browser: a known default browser, and its command without options.
  std::u16string application, browser;
  // A missing key lets the call go on, while a name outside these four ends it with the error box.
  // This stands before the switch and therefore applies to every control.
  if (ReadClassesDefault(u"http\\shell\\open\\ddeexec\\Application", &application) && application != u"Opera" &&
      application != u"NSShell" && application != u"Firefox" && application != u"IExplore") {
    error();
    return 0;
  }
  std::u16string command;
  if (ReadClassesDefault(u"http\\shell\\open\\command", &command)) {
    if (command.empty()) {
      error();
      return 0;
    }
    size_t first = command.find_first_not_of(u'-');
    std::u16string rest = first == std::u16string::npos ? std::u16string() : command.substr(first);
    // Keeps the command up to its first option. From "C:\Apps\web.exe" -url "%1" it keeps the
    // quoted path and the space after it, and that space separates the program from the address
    // appended later.
    browser = rest.substr(0, rest.find(u'-'));
  } else {
    browser = application;
  }

  auto start = [&](const std::u16string& commandLine) -> bool {
    // CreateProcessW may write into its command line, so it is given a private, writable copy.
    std::u16string line = Cut(commandLine);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    // Closing the handles does not end the process; it only stops this one from holding on to it.
    if (pi.hThread != nullptr) CloseHandle(pi.hThread);
    if (pi.hProcess != nullptr) CloseHandle(pi.hProcess);
    return true;
  };
  // The first address goes on the browser's command line, later ones through the shell. The first
  // call shows its own error and returns true regardless, so a false result means that the shell
  // refused a later address.
  auto open = [&](const std::u16string& address) -> bool {
    std::u16string a = Cut(address);
    if (!m_fBrowserStarted) {
      if (!start(browser + a)) error();
      m_fBrowserStarted = 1;
      return true;
    }
    // ShellExecuteW reports success with a value above 32.
    return reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, u"open", a.c_str(), nullptr, nullptr, SW_SHOWNORMAL)) > 32;
  };
  const std::u16string target = pszTarget != nullptr ? pszTarget : u"";
  auto text = [&](int i) -> const char16_t* { return m_apszServiceTexts[i]; };
  auto utility = [&](const char16_t* pszTab) {
    WCHAR szCommand[129] = {};
    BGetPrinterUtilityCommand(szCommand, 129);
    PRINTER_INFO_2W* pInfo = nullptr;
    std::u16string name;
    if (CCVCommon::BGetPrinterInfo2(m_pOemCUIPParam->hPrinter, nullptr, nullptr, &pInfo) && pInfo != nullptr &&
        pInfo->pPrinterName != nullptr)
      name = std::u16string(pInfo->pPrinterName).substr(0, 255);
    if (pInfo != nullptr) LocalFree(pInfo);
    if (!start(std::u16string(szCommand) + u" " + u"?name=" + name + pszTab)) error();
  };
  // The way to the device's pages: through the link handler for a USB
  // printer whose web server cannot be reached, else over http.
  auto prefix = [&](bool* pfUsbOnly) -> std::u16string {
    PRINTER_INFO_2W* pInfo = nullptr;
    std::u16string port;
    if (CCVCommon::BGetPrinterInfo2(m_pOemCUIPParam->hPrinter, nullptr, nullptr, &pInfo) && pInfo != nullptr &&
        pInfo->pPortName != nullptr)
      port = pInfo->pPortName;
    if (pInfo != nullptr) LocalFree(pInfo);
    for (char16_t& c : port)
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    *pfUsbOnly = port.find(u"USB") != std::u16string::npos && !m_fWebServerReachable;
    if (*pfUsbOnly) return u"cvxlink://BIDI~" + port + u"~80";
    return m_fWebServerReachable ? u"http://" : u"";
  };

  switch (iControl) {
    case 392:
      open(u"http://" + target);
      break;
    case 208: case 221: case 222: case 224: case 225:
      open(u"http://" + target + (pszExtra == nullptr ? u"/?type=supplies" : pszExtra));
      break;
    case 209:
      open(u"http://" + target + (text(kTextMedia) == nullptr ? u"/?type=supplies_paper" : text(kTextMedia)));
      break;
    case 210: {
      const char16_t* q = text(kTextQueueManage);
      // An empty text and a single space both count as no query, so the device's start page opens.
      open(u"http://" + target + (q != nullptr && q[0] != 0 && std::u16string(q) != u" " ? q : u""));
      break;
    }
    case 213:
      open(u"http://" + target + (text(kTextUserHelp) == nullptr ? u"/cv/device/webAccess/help.htm" : text(kTextUserHelp)));
      break;
    case 214:
      open(u"http://" + target +
           (text(kTextTrouble) == nullptr ? u"/cv/device/webAccess/printernet.htm" : text(kTextTrouble)));
      break;
    case 1001: case 105: case 120: {
      bool fUsb = false;
      std::u16string address = prefix(&fUsb);
      // A colon marks an IPv6 address, which needs brackets in a URL so that its colons are not
      // read as a port separator.
      address += target.find(u':') != std::u16string::npos ? u"[" + target + u"]" : target;
      if (fUsb || m_fWebServerReachable)
        address += text(kTextDoc) == nullptr ? u"/cv/device/webAccess/help.htm" : text(kTextDoc);
      open(address);
      break;
    }
    case 118: case 407: {
      bool fUsb = false;
      std::u16string address = prefix(&fUsb) + target;
      if (!fUsb) address += text(kTextIQ) == nullptr ? u"/cv/device/webAccess/help.htm" : text(kTextIQ);
      open(address);
      break;
    }
    case 207:
      if (InternetAttemptConnect(0) != ERROR_SUCCESS) error();
      else open(target);
      break;
    case 427: {
      WCHAR sz[260];
      // VLocalizeSupportAddress edits in place, so it works on a local copy. This case starts the
      // browser directly and leaves m_fBrowserStarted as it was.
      lstrcpynW(sz, target.c_str(), 260);
      VLocalizeSupportAddress(sz, 260);
      if (!start(browser + sz)) error();
      break;
    }
    case 388: case 400:
      if (target.find(u".chm") != std::u16string::npos) {
        // Compiled help opens in the help viewer at a context number, 3000 for control 388 and
        // 5000 for 400.
        HtmlHelpW(nullptr, target.c_str(), HH_HELP_CONTEXT, iControl == 388 ? 3000 : 5000);
      } else if (!open(target) && iControl == 388 && m_fBrowserStarted) {
        error();
      }
      break;
    case 103: case 216: case 403: utility(u"&tabid=overview"); break;
    case 104: case 217: case 1000: utility(u"&tabid=support"); break;
    case 106: case 215: case 893: utility(u"&tabid=colorcenter_tab"); break;
    case 108: case 223: case 409: utility(u"&tabid=jobs_tab"); break;
    case 421:
      if (!start(target)) toolError();
      break;
    case 218:
      // Shares its flag with the browser launches above, so a browser already started also sends
      // this target to the shell.
      if (!m_fBrowserStarted) {
        if (!start(target)) toolError();
        m_fBrowserStarted = 1;
      } else {
        ShellExecuteW(nullptr, u"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
      }
      break;
    default:
      if (!start(target)) error();
      break;
  }
  return 0;
}
