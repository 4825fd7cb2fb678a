// Help files, help topics and localized files: the names of the files for
// the user's language, their extraction from the driver's cabinets into the
// temporary folder (refreshed whenever the cabinet is newer), the compiled
// help path, topics of dialog controls, and the product help program.
#include <cstring>
#include <string>

#include "common/component.h"
#include "common/cvcommon.h"
#include "common/help.h"
#include "common/optionaccess.h"
#include "common/uibase.h"
#include "platform/base/debug.h"
#include "platform/base/error.h"
#include "platform/base/files.h"
#include "platform/base/memory.h"
#include "platform/base/sysinfo.h"
#include "platform/base/wstring.h"
#include "platform/base/wtime.h"
#include "platform/registry/registry.h"
#include "platform/shell/shellapi.h"
#include "platform/spooler/winspool.h"
#include "platform/unidrv/printoemui.h"
#include "platform/user/winuser.h"

namespace {

// Also the size callers must give the output buffer of BExtractLocalizedFile, which is filled with
// up to this many characters, the terminator included.
constexpr DWORD kPathCch = 260;
constexpr DWORD kHelpKeyCch = 256;
constexpr WCHAR kHelpKeyRoot[] = u"SOFTWARE\\Corvane\\";
// The "::/" parts the compiled help file from a topic inside it. VSplitHelpFilePath later cuts the
// path there, so that another topic can be put in its place.
constexpr WCHAR kHelpTopicFile[] = u".CHM::/cvxhelp.txt";

// The help file's name: characters 1 to 3 of the help component's name, the
// code of the user's UI language, characters 6 to 8.
void VBuildHelpName(HANDLE hPrinter, LPWSTR pszName /* 30 WCHARs */) {
  WCHAR szComponent[CV_COMPONENT_NAME_CCH] = {};
  BGetComponentName(hPrinter, CV_KEY_HELPSTEM, CV_DEFAULT_HELPSTEM, szComponent);
  WCHAR szCode[4] = {};
  CCVCommon::VGetLanguageCode(GetUserDefaultUILanguage(), szCode);
  std::u16string name;
  size_t cch = wcslen(szComponent);
  name.append(szComponent, cch < 3 ? cch : 3);
  name += szCode;
  // Characters 4 and 5 give way to the language code: "abcdefgh" becomes "abc", the code, "fgh". A
  // name of five characters or fewer has no tail to add, and the check also keeps cch - 5 from
  // wrapping below zero.
  if (cch > 5) name.append(szComponent + 5, cch - 5 < 3 ? cch - 5 : 3);
  lstrcpynW(pszName, name.c_str(), CV_COMPONENT_NAME_CCH);
}

// The help component must be one of the driver's files.
BOOL BHelpPath(HANDLE hPrinter, LPCWSTR pszSuffix, LPWSTR* ppszPath) {
  if (ppszPath == nullptr) return FALSE;
  *ppszPath = nullptr;
  WCHAR szComponent[CV_COMPONENT_NAME_CCH] = {};
  BGetComponentName(hPrinter, CV_KEY_HELPSTEM, CV_DEFAULT_HELPSTEM, szComponent);
  // The check is on the component's own name, before the language code is put in. The path handed
  // back comes from BGetTempFilePath, so the caller frees it with LocalFree.
  if (!CCVCommon::BIsDependentFile(hPrinter, szComponent)) return FALSE;
  // The 24 extra characters are for the suffix; the longest one passed, kHelpTopicFile, takes 18
  // and the terminator. A longer suffix would be cut by the copy below.
  WCHAR szName[CV_COMPONENT_NAME_CCH + 24] = {};
  VBuildHelpName(hPrinter, szName);
  size_t cch = wcslen(szName);
  lstrcpynW(szName + cch, pszSuffix, int(sizeof(szName) / sizeof(WCHAR) - cch));
  return CCVCommon::BGetTempFilePath(ppszPath, szName);
}

// ---- cabinets

struct ExtractContext {
  // Both strings are borrowed from BExtract's arguments and are read by the callback while
  // SetupIterateCabinetW runs.
  LPCWSTR pszTarget;
  LPCWSTR pszWanted;
};

bool FileExists(LPCWSTR pszPath) { return GetFileAttributesW(pszPath) != INVALID_FILE_ATTRIBUTES; }

// Extracts one file of the cabinet into the target; TRUE when it is there.
BOOL BExtract(LPCWSTR pszCabinet, LPCWSTR pszWanted, LPCWSTR pszTarget) {
  ExtractContext context{pszTarget, pszWanted};
  if (!SetupIterateCabinetW(pszCabinet, 0, UExtractCabFileCallback, &context)) return FALSE;
  // The iteration also succeeds when no name in the cabinet matched, because the callback just
  // skips the other files. Only the target's presence shows that the wanted file came out.
  return FileExists(pszTarget);
}

BOOL BReadTimes(LPCWSTR pszFile, FILETIME* pftCreation, FILETIME* pftAccess, FILETIME* pftWrite) {
  HANDLE h = CreateFileW(pszFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  BOOL fOk = GetFileTime(h, pftCreation, pftAccess, pftWrite);
  CloseHandle(h);
  return fOk;
}

// The target gets the cabinet's three times.
void VStamp(LPCWSTR pszCabinet, LPCWSTR pszTarget) {
  FILETIME ftCreation, ftAccess, ftWrite;
  if (!BReadTimes(pszCabinet, &ftCreation, &ftAccess, &ftWrite)) return;
  HANDLE h = CreateFileW(pszTarget, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  // With the cabinet's own write time on the target, the next BIsOlder finds the two equal and
  // keeps the copy. Otherwise a file extracted with an earlier time could be deleted and extracted
  // again on each call. A failure here is not reported; the extracted file still counts.
  SetFileTime(h, &ftCreation, &ftAccess, &ftWrite);
  CloseHandle(h);
}

// The target is older than the cabinet.
bool BIsOlder(LPCWSTR pszCabinet, LPCWSTR pszTarget) {
  FILETIME ftCab, ftTarget, ftUnused1, ftUnused2;
  // Times that cannot be read count as "not older", so an existing copy is kept rather than
  // deleted on a guess.
  if (!BReadTimes(pszCabinet, &ftUnused1, &ftUnused2, &ftCab)) return false;
  if (!BReadTimes(pszTarget, &ftUnused1, &ftUnused2, &ftTarget)) return false;
  return CompareFileTime(&ftTarget, &ftCab) == -1;
}

// Makes sure the target holds the wanted file no older than the cabinet;
// TRUE when it does.
BOOL BEnsureExtracted(LPCWSTR pszCabinet, LPCWSTR pszWanted, LPCWSTR pszTarget) {
  if (FileExists(pszTarget)) {
    if (!BIsOlder(pszCabinet, pszTarget)) return TRUE;
    // The stale copy goes first: if the cabinet no longer holds the wanted file, BExtract's
    // presence check would otherwise be met by the old copy.
    DeleteFileW(pszTarget);
  }
  if (!BExtract(pszCabinet, pszWanted, pszTarget)) return FALSE;
  VStamp(pszCabinet, pszTarget);
  return TRUE;
}

// The option of "CVDisplayPrintingHelp" for a help kind.
LPCWSTR PszHelpKindOption(int iKind) {
  if (iKind == CV_HELP_DOCUI) return u"DocUIHelp";
  if (iKind == CV_HELP_PAPERQUALITY) return u"PaperQualityHelp";
  return nullptr;
}

// The index returned is also used in the parallel list of display names, so null keywords are
// stepped over but still counted. Case is ignored and the first match wins; -1 means no match.
int IFindKeyword(const LPCWSTR* ppszKeywords, DWORD c, LPCWSTR pszKeyword) {
  if (ppszKeywords == nullptr) return -1;
  for (DWORD i = 0; i < c; i++) {
    if (ppszKeywords[i] != nullptr && lstrcmpiW(ppszKeywords[i], pszKeyword) == 0) return int(i);
  }
  return -1;
}

// Opens the help key of the printer read-only and reads "ProductHelp".
BOOL BReadProductHelp(HANDLE hPrinter, const LPCWSTR* ppszKeywords, const LPCWSTR* ppszNames, DWORD c,
                      LPWSTR pszCommand /* kPathCch */) {
  WCHAR szKey[kHelpKeyCch];
  if (!CCVCommon::BBuildHelpRegistryPath(hPrinter, ppszKeywords, ppszNames, c, szKey)) return FALSE;
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, szKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return FALSE;
  DWORD dwType = 0;
  // One character less than the buffer is offered, and the buffer is zeroed first, so the text
  // ends in a null even if the registry data was stored without one. A value of more than 518
  // bytes makes the query fail, and the result is FALSE.
  DWORD cb = (kPathCch - 1) * sizeof(WCHAR);
  std::memset(pszCommand, 0, kPathCch * sizeof(WCHAR));
  LONG rc = RegQueryValueExW(hKey, u"ProductHelp", nullptr, &dwType, reinterpret_cast<BYTE*>(pszCommand), &cb);
  RegCloseKey(hKey);
  return rc == ERROR_SUCCESS && (dwType == REG_SZ || dwType == REG_EXPAND_SZ);
}

}  // namespace

// Called by SetupIterateCabinetW for each step of the iteration. Only the "file in cabinet" notice
// needs a decision: a name equal to the wanted one, ignoring case, is extracted under the full
// target path, and the rest are skipped. Other notices get NO_ERROR, which lets the iteration go
// on.
UINT CALLBACK UExtractCabFileCallback(PVOID pContext, UINT uNotification, UINT_PTR uParam1, UINT_PTR) {
  if (uNotification != SPFILENOTIFY_FILEINCABINET) return NO_ERROR;
  auto* context = static_cast<ExtractContext*>(pContext);
  auto* info = reinterpret_cast<FILE_IN_CABINET_INFO_W*>(uParam1);
  if (context == nullptr || info == nullptr || info->NameInCabinet == nullptr ||
      lstrcmpiW(info->NameInCabinet, context->pszWanted) != 0) {
    return FILEOP_SKIP;
  }
  lstrcpynW(info->FullTargetName, context->pszTarget, MAX_PATH);
  return FILEOP_DOIT;
}

BOOL CCVCommon::BGetTempFilePath(LPWSTR* ppszPath, LPCWSTR pszName) {
  if (ppszPath == nullptr) return FALSE;
  *ppszPath = nullptr;
  if (pszName == nullptr) return FALSE;
  auto* psz = static_cast<LPWSTR>(LocalAlloc(LPTR, kPathCch * sizeof(WCHAR)));
  if (psz == nullptr) return FALSE;
  DWORD cchTemp = GetTempPathW(kPathCch, psz);
  size_t cchName = wcslen(pszName);
  // GetTempPathW gives 0 on failure and a length of at least the buffer size when the path does
  // not fit. The last test keeps room for the terminator: a folder of 30 characters takes a name
  // of 229, but not of 230.
  if (cchTemp == 0 || cchTemp >= kPathCch || cchTemp + cchName >= kPathCch) {
    LocalFree(psz);
    return FALSE;
  }
  // The folder already ends in a backslash, so the name follows directly. The block was allocated
  // zeroed, which supplies the terminator. It always has kPathCch characters, and
  // BGetLocalizedHelpPath relies on that when it writes a longer path into it.
  std::memcpy(psz + cchTemp, pszName, cchName * sizeof(WCHAR));
  *ppszPath = psz;
  return TRUE;
}

void CCVCommon::VBuildLocalizedFileName(LPWSTR* ppszOut, LPCWSTR pszTemplate, LANGID wLanguage) {
  if (ppszOut == nullptr || pszTemplate == nullptr) return;
  WCHAR szCode[4] = {};
  VGetLanguageCode(wLanguage, szCode);
  std::u16string templ = pszTemplate;
  std::u16string result;
  // The code replaces everything from the first underscore through the second: "help_xx_.dll"
  // gives "help", the code, ".dll". With a single underscore the rest of the template is dropped,
  // and without one the template is used unchanged.
  size_t first = templ.find(u'_');
  if (first == std::u16string::npos) {
    result = templ;
  } else {
    result = templ.substr(0, first) + szCode;
    size_t second = templ.find(u'_', first + 1);
    if (second != std::u16string::npos) result += templ.substr(second + 1);
  }
  // Room for the code even when the template gives up fewer characters.
  auto* psz = static_cast<LPWSTR>(LocalAlloc(LPTR, (templ.size() + 4) * sizeof(WCHAR)));
  *ppszOut = psz;
  if (psz == nullptr) return;
  std::memcpy(psz, result.c_str(), result.size() * sizeof(WCHAR));
}

BOOL CCVCommon::BExtractLocalizedFile(HANDLE hPrinter, LPCWSTR pszCabinet, LPCWSTR pszTemplate, LPWSTR pszOut) {
  if (pszCabinet == nullptr || pszTemplate == nullptr || pszOut == nullptr) return FALSE;
  LPWSTR pszName = nullptr;
  LPWSTR pszCabPath = nullptr;
  LPWSTR pszTarget = nullptr;
  LPWSTR pszEnglish = nullptr;
  LPWSTR pszEnglishTarget = nullptr;
  BOOL fResult = FALSE;
  VBuildLocalizedFileName(&pszName, pszTemplate, WGetUILanguage());
  // Each step needs the one before it, and a failure leaves the later pointers null. They all
  // start as null, so the single loop at the end can free whatever was obtained on any path.
  // pszOut is written only on success.
  if (pszName != nullptr && BGetDriverFilePath(hPrinter, &pszCabPath, pszCabinet) &&
      BGetTempFilePath(&pszTarget, pszName)) {
    if (BEnsureExtracted(pszCabPath, pszName, pszTarget)) {
      lstrcpynW(pszOut, pszTarget, kPathCch);
      fResult = TRUE;
    } else {
      // English when the user's language cannot be had (also when a stale
      // copy was deleted and could not be extracted again).
      VBuildLocalizedFileName(&pszEnglish, pszTemplate, 0x0409);
      if (pszEnglish != nullptr && BGetTempFilePath(&pszEnglishTarget, pszEnglish) &&
          BEnsureExtracted(pszCabPath, pszEnglish, pszEnglishTarget)) {
        lstrcpynW(pszOut, pszEnglishTarget, kPathCch);
        fResult = TRUE;
      }
    }
  }
  for (LPWSTR psz : {pszName, pszCabPath, pszTarget, pszEnglish, pszEnglishTarget}) {
    if (psz != nullptr) LocalFree(psz);
  }
  return fResult;
}

BOOL CCVCommon::BGetLocalizedHelpPath(HANDLE hPrinter, LPWSTR* ppszPath) {
  if (!BHelpPath(hPrinter, kHelpTopicFile, ppszPath)) return FALSE;
  WCHAR szLong[kPathCch];
  DWORD cch = GetLongPathNameW(*ppszPath, szLong, kPathCch);
  // A result of 0 is a failure and 260 or more means the buffer was too small; in both cases the
  // path from BHelpPath stays as it is and still counts as success.
  if (cch > 0 && cch < kPathCch) lstrcpynW(*ppszPath, szLong, kPathCch);
  return TRUE;
}

BOOL CCVCommon::BGetLocalizedHelpFile(HANDLE hPrinter, LPWSTR* ppszPath) {
  if (!BHelpPath(hPrinter, u".HLP", ppszPath)) return FALSE;
  OutputDebugStringW(*ppszPath);
  return TRUE;
}

// ---- topics

namespace {

BOOL BLookUpTopic(HWND hwndControl, const int (*paTable)[2], int cEntries, LPWSTR pszOut, int cchOut,
                  bool fDialogButtons) {
  if (hwndControl == nullptr || pszOut == nullptr || cchOut <= 0) return FALSE;
  int iId = GetDlgCtrlID(hwndControl);
  if (iId == 0) return FALSE;
  // Failures from here on leave an empty string in the buffer; the earlier ones leave it
  // untouched.
  std::memset(pszOut, 0, size_t(cchOut) * sizeof(WCHAR));
  int iTopic = -1;
  // With fDialogButtons set, OK and Cancel get their common topics before the table is searched,
  // so table rows for these two identifiers have no effect. Without it they need a row like any
  // other control.
  if (fDialogButtons && iId == IDOK) {
    iTopic = CV_HELP_TOPIC_OK;
  } else if (fDialogButtons && iId == IDCANCEL) {
    iTopic = CV_HELP_TOPIC_CANCEL;
  } else {
    int i = 0;
    while (paTable != nullptr && i < cEntries && paTable[i][0] != iId) i++;
    if (paTable == nullptr || i >= cEntries) return FALSE;
    iTopic = paTable[i][1];
  }
  // A topic of -1 marks a control that is listed but has no help page.
  if (iTopic == -1) return FALSE;
  _snwprintf(pszOut, size_t(cchOut), u"%d.html", iTopic);
  // _snwprintf writes no terminator when the text fills the buffer, so the last character is set
  // by hand. Topic 12 gives "12.html".
  pszOut[cchOut - 1] = 0;
  return TRUE;
}

}  // namespace

BOOL CCVUIBase::BGetHelpTopic(HWND hwndControl, const int (*paTable)[2], int cEntries, LPWSTR pszOut, int cchOut) {
  return BLookUpTopic(hwndControl, paTable, cEntries, pszOut, cchOut, true);
}

BOOL CCVCommon::BGetHelpTopicForControl(HWND hwndControl, const int (*paTable)[2], int cEntries, LPWSTR pszOut,
                                        int cchOut) {
  return BLookUpTopic(hwndControl, paTable, cEntries, pszOut, cchOut, false);
}

void CCVCommon::VShowHelpTopicForControl(HWND hwndControl, int iControlId, int iTopic, LPCWSTR pszHelpPath) {
  // A one-row table lets the common lookup do the work: if the window's identifier is not
  // iControlId, no row fits and nothing is shown. The zero row cannot match, since the lookup
  // refuses identifier 0 beforehand.
  const int aTable[2][2] = {{iControlId, iTopic}, {0, 0}};
  WCHAR szTopic[64];
  if (!BGetHelpTopicForControl(hwndControl, aTable, 2, szTopic, 64)) return;
  WCHAR szFile[256];
  VSplitHelpFilePath(szFile, pszHelpPath);
  BShowHtmlHelpTopic(szFile, hwndControl, szTopic);
}

BOOL CCVUIBase::BShowControlHelp(HWND hwndControl, const int (*paTable)[2], int cEntries, LPCWSTR pszHelpPath,
                                 HWND hwndOwner) {
  if (hwndControl == nullptr || pszHelpPath == nullptr) return FALSE;
  WCHAR szTopic[64] = {};
  if (!BGetHelpTopic(hwndControl, paTable, cEntries, szTopic, 64)) return FALSE;
  WCHAR szFile[256] = {};
  VSplitHelpFilePath(szFile, pszHelpPath);
  return BShowHtmlHelpTopic(szFile, hwndOwner != nullptr ? hwndOwner : hwndControl, szTopic);
}

BOOL CCVUIBase::BShowHelpTopicNumber(int iTopic, LPCWSTR pszHelpPath, HWND hwndOwner) {
  if (iTopic == -1 || pszHelpPath == nullptr) return FALSE;
  WCHAR szTopic[64] = {};
  _snwprintf(szTopic, 64, u"%d.html", iTopic);
  szTopic[63] = 0;
  WCHAR szFile[256] = {};
  VSplitHelpFilePath(szFile, pszHelpPath);
  return BShowHtmlHelpTopic(szFile, hwndOwner, szTopic);
}

// Called for each child window of the dialog. The group box itself is passed over, and the first
// visible, disabled child whose screen rectangle holds the point ends the enumeration by returning
// FALSE.
BOOL CALLBACK BFindDisabledChildAtPointProc(HWND hwndChild, LPARAM lParam) {
  auto* pSearch = reinterpret_cast<CVDISABLEDCHILDSEARCH*>(lParam);
  if (pSearch == nullptr || hwndChild == pSearch->hwndSkip) return TRUE;
  RECT rc{};
  if (GetWindowRect(hwndChild, &rc) && PtInRect(&rc, pSearch->ptScreen) && !IsWindowEnabled(hwndChild) &&
      IsWindowVisible(hwndChild)) {
    pSearch->hwndFound = hwndChild;
    return FALSE;
  }
  return TRUE;
}

HWND CCVUIBase::HGetHelpTarget(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam, const int* paGroupBoxes) {
  HWND hwnd = nullptr;
  if (uMsg == WM_HELP) {
    const auto* pInfo = reinterpret_cast<const HELPINFO*>(lParam);
    if (pInfo == nullptr || pInfo->iContextType != HELPINFO_WINDOW) return nullptr;
    hwnd = static_cast<HWND>(pInfo->hItemHandle);
  } else if (uMsg == WM_CONTEXTMENU) {
    hwnd = reinterpret_cast<HWND>(wParam);
    // A disabled control gets no mouse input, so a right click on it arrives with the dialog
    // itself as the window. The control has to be found from the click position instead.
    if (hwnd == hDlg && hDlg != nullptr) {
      // The two halves are signed screen coordinates: on a monitor left of the primary one, 0xFFF6
      // must become -10, not 65526.
      const POINT ptScreen{(SHORT)LOWORD(lParam), (SHORT)HIWORD(lParam)};
      POINT ptClient = ptScreen;
      ScreenToClient(hDlg, &ptClient);
      hwnd = ChildWindowFromPoint(hDlg, ptClient);
      const int iId = hwnd != nullptr && hwnd != hDlg ? GetDlgCtrlID(hwnd) : 0;
      // A group box can lie over the controls it frames and be returned in their place. For the
      // boxes named in paGroupBoxes, a list ended by 0, a disabled child under the point is
      // preferred; if there is none, the box itself stays the target.
      for (const int* p = paGroupBoxes; p != nullptr && iId != 0 && *p != 0; p++) {
        if (*p != iId) continue;
        CVDISABLEDCHILDSEARCH search{nullptr, hwnd, ptScreen};
        EnumChildWindows(hDlg, BFindDisabledChildAtPointProc, reinterpret_cast<LPARAM>(&search));
        if (search.hwndFound != nullptr) hwnd = search.hwndFound;
        break;
      }
    }
  }
  // Help is given for controls only, so the dialog itself, a hidden window and any other message
  // all end as null.
  if (hwnd == nullptr || hwnd == hDlg || !IsWindowVisible(hwnd)) return nullptr;
  return hwnd;
}

void VSplitHelpFilePath(LPWSTR pszOut, LPCWSTR pszHelpPath) {
  if (pszOut == nullptr) return;
  // The output buffer must have 256 characters, whatever the length of the path.
  std::memset(pszOut, 0, 256 * sizeof(WCHAR));
  if (pszHelpPath == nullptr) return;
  lstrcpynW(pszOut, pszHelpPath, 256);
  // The character before the last ':' ends the file part.
  WCHAR* pColon = wcsrchr(pszOut, u':');
  if (pColon == nullptr) return;
  if (pColon == pszOut) {
    pszOut[0] = 0;
  } else {
    // For "C:\T\a.CHM::/cvxhelp.txt" the last colon is the second of the pair, so the null goes on
    // the first and "C:\T\a.CHM" remains. The path has to carry its "::" part, or the drive's
    // colon would be taken for the separator.
    pColon[-1] = 0;
  }
}

BOOL BShowHtmlHelpTopic(LPCWSTR pszHelpFile, HWND hwndOwner, LPCWSTR pszTopic) {
  if (pszHelpFile == nullptr || hwndOwner == nullptr || pszTopic == nullptr) return FALSE;
  WCHAR szPath[600];
  _snwprintf(szPath, 600, u"%s::/%s", pszHelpFile, pszTopic);
  szPath[599] = 0;
  // The topic's path has the form "C:\T\a.CHM::/12.html". What HtmlHelpW returns is not looked at,
  // so TRUE means that help was asked for, not that a window opened.
  HtmlHelpW(hwndOwner, szPath, HH_DISPLAY_TOPIC, 0);
  return TRUE;
}

// ---- product help

BOOL CCVCommon::BBuildHelpRegistryPath(HANDLE hPrinter, const LPCWSTR* ppszKeywords, const LPCWSTR* ppszNames,
                                       DWORD c, LPWSTR pszKey) {
  if (pszKey == nullptr || ppszNames == nullptr) return FALSE;
  int i = IFindKeyword(ppszKeywords, c, u"RegPath");
  if (i < 0 || ppszNames[i] == nullptr) return FALSE;
  std::u16string key = kHelpKeyRoot;
  std::u16string regPath = ppszNames[i];
  size_t start = 0;
  // Copies the path piece by piece and drops empty pieces, so leading, doubled and trailing
  // backslashes do no harm: "\A\\B" adds "A\B\". The printer's name then completes the key.
  while (start <= regPath.size()) {
    size_t end = regPath.find(u'\\', start);
    if (end == std::u16string::npos) end = regPath.size();
    if (end > start) key += regPath.substr(start, end - start) + u"\\";
    start = end + 1;
  }
  LPWSTR pszPrinter = nullptr;
  if (!BGetPrinterName(hPrinter, &pszPrinter) || pszPrinter == nullptr) return FALSE;
  key += pszPrinter;
  LocalFree(pszPrinter);
  // A key that is too long is refused rather than cut, since a cut one would name a different key.
  // pszKey must have kHelpKeyCch characters.
  if (key.size() >= kHelpKeyCch) return FALSE;
  lstrcpynW(pszKey, key.c_str(), kHelpKeyCch);
  return TRUE;
}

BOOL CCVCommon::BIsProductHelpRegistered(HANDLE hPrinter, const LPCWSTR* ppszKeywords, const LPCWSTR* ppszNames,
                                         DWORD c, int iKind) {
  LPCWSTR pszOption = PszHelpKindOption(iKind);
  // Two things are needed: the help kind among the printer's option keywords, and a readable
  // "ProductHelp" value under the key that the "RegPath" option leads to.
  if (pszOption == nullptr || IFindKeyword(ppszKeywords, c, pszOption) < 0) return FALSE;
  WCHAR szCommand[kPathCch];
  return BReadProductHelp(hPrinter, ppszKeywords, ppszNames, c, szCommand);
}

BOOL CCVCommon::BStartProductHelp(HANDLE hPrinter, const LPCWSTR* ppszKeywords, const LPCWSTR* ppszNames, DWORD c,
                                  int iKind) {
  LPCWSTR pszOption = PszHelpKindOption(iKind);
  int i = pszOption != nullptr ? IFindKeyword(ppszKeywords, c, pszOption) : -1;
  if (i < 0 || ppszNames == nullptr) return FALSE;
  WCHAR szCommand[kPathCch];
  if (!BReadProductHelp(hPrinter, ppszKeywords, ppszNames, c, szCommand)) return FALSE;
  size_t cch = wcslen(szCommand);
  // The option's display name is added to the command as its argument with nothing in between, so
  // the registry value has to end with the separating space. The command holds at most 259
  // characters, which leaves room for the terminator at least.
  if (ppszNames[i] != nullptr) lstrcpynW(szCommand + cch, ppszNames[i], int(kPathCch - cch));
  STARTUPINFOW si;
  std::memset(&si, 0, sizeof(si));
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi;
  std::memset(&pi, 0, sizeof(pi));
  // CreateProcessW may write into the command line, so it must be a buffer of our own and not a
  // constant. With no application name given, the program is taken from the start of the command.
  if (!CreateProcessW(nullptr, szCommand, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return FALSE;
  // Closing the handles does not end the program; it runs on by itself and nobody waits for it.
  if (pi.hThread != nullptr) CloseHandle(pi.hThread);
  if (pi.hProcess != nullptr) CloseHandle(pi.hProcess);
  return TRUE;
}

// ---- on the sheet's options

namespace {

struct OptionLists {
  LPWSTR* ppszKeywords = nullptr;
  DWORD cKeywords = 0;
  LPWSTR* ppszNames = nullptr;
  DWORD cNames = 0;
  // Frees both lists on every way out, also when only the keywords could be read. VFreeStringArray
  // is then called with null and 0 for a list that was never filled. A copy of this object would
  // free the same lists twice.
  ~OptionLists() {
    CCVCommon::VFreeStringArray(ppszKeywords, cKeywords);
    CCVCommon::VFreeStringArray(ppszNames, cNames);
  }
};

// Keywords (through the cache) and display names of a feature, index for
// index; FALSE unless both were read.
BOOL BReadOptionLists(CCVCommon* pCommon, OEMCUIPPARAM* p, LPCWSTR pszFeature, OptionLists* pLists) {
  if (pCommon->IGetOptionKeywordsCached(p, pszFeature, &pLists->ppszKeywords, &pLists->cKeywords,
                                        OEMCUIP_DOCPROP) != CV_OPT_OK) {
    return FALSE;
  }
  return CCVCommon::IGetOptionDisplayNames(p, pszFeature, &pLists->ppszNames, &pLists->cNames) == CV_OPT_OK;
}

// Limits a search to indexes that exist in both lists: with 5 keywords and 4 names, only the first
// 4 pairs are used.
DWORD DwCommon(const OptionLists& lists) { return lists.cKeywords < lists.cNames ? lists.cKeywords : lists.cNames; }

constexpr WCHAR kPrintingHelp[] = u"CVDisplayPrintingHelp";

}  // namespace

BOOL CCVCommon::BGetHelpRegistryPath(OEMCUIPPARAM* p, LPWSTR pszKey) {
  OptionLists lists;
  if (p == nullptr || !BReadOptionLists(this, p, kPrintingHelp, &lists)) return FALSE;
  return BBuildHelpRegistryPath(p->hPrinter, lists.ppszKeywords, lists.ppszNames, DwCommon(lists), pszKey);
}

BOOL CCVCommon::BIsPrintingHelpAvailable(OEMCUIPPARAM* p, int iKind) {
  OptionLists lists;
  if (p == nullptr || !BReadOptionLists(this, p, kPrintingHelp, &lists)) return FALSE;
  // VLaunchPrintingHelp goes through the same conditions again, so it starts nothing where this
  // answers FALSE.
  return BIsProductHelpRegistered(p->hPrinter, lists.ppszKeywords, lists.ppszNames, DwCommon(lists), iKind);
}

void CCVCommon::VLaunchPrintingHelp(OEMCUIPPARAM* p, int iKind) {
  OptionLists lists;
  if (p == nullptr || !BReadOptionLists(this, p, kPrintingHelp, &lists)) return;
  BStartProductHelp(p->hPrinter, lists.ppszKeywords, lists.ppszNames, DwCommon(lists), iKind);
}

void CCVCommon::VShowPrintingHelp(OEMCUIPPARAM* p, int iKind) { VLaunchPrintingHelp(p, iKind); }

namespace {

void VCheckData(CCVCommon* pCommon, int iKind, OEMCUIPPARAM* p, bool fSecond) {
  if (p == nullptr) return;
  LPCWSTR pszFeature = iKind == 1 ? u"CVDocPropResourceData" : u"CVPrnPropResourceData";
  OPTITEM* pItem = nullptr;
  // Only the presence of the feature on the sheet matters here; the item found is not used
  // further.
  if (CCVCommon::IFindFeatureOptItem(p, pszFeature, &pItem) != CV_OPT_OK) return;
  OptionLists lists;
  if (CCVCommon::IGetOptionDisplayNames(p, fSecond ? u"CVDocPropResourceData" : pszFeature, &lists.ppszNames,
                                        &lists.cNames) != CV_OPT_OK) {
    return;
  }
  // Nothing before installation has finished.
  DWORD dwComplete = 0, dwType = 0, cbNeeded = 0;
  // The value counts as present when it can be read and has the size of a DWORD; its number is not
  // examined.
  if (GetPrinterDataW(p->hPrinter, const_cast<LPWSTR>(u"InstallationComplete"), &dwType,
                      reinterpret_cast<BYTE*>(&dwComplete), sizeof(dwComplete), &cbNeeded) != ERROR_SUCCESS ||
      cbNeeded != sizeof(dwComplete)) {
    return;
  }
  // Name 0 is the cabinet, name 1 the first file template and name 2 the second, so the second
  // file needs a list of at least three names.
  DWORD iEntry = fSecond ? 2 : 1;
  if (lists.cNames <= iEntry || lists.ppszNames[0] == nullptr || lists.ppszNames[iEntry] == nullptr ||
      lists.ppszNames[0][0] == 0 || lists.ppszNames[iEntry][0] == 0) {
    return;
  }
  WCHAR szScratch[kPathCch];
  (void)pCommon;
  // The path is not needed here. The call is made for its effect: a current copy of the file in
  // the temporary folder.
  CCVCommon::BExtractLocalizedFile(p->hPrinter, lists.ppszNames[0], lists.ppszNames[iEntry], szScratch);
}

}  // namespace

void CCVCommon::VCheckResourceDataFile(int iKind, OEMCUIPPARAM* p) { VCheckData(this, iKind, p, false); }

// The second file is always named by the document feature "CVDocPropResourceData"; iKind only
// decides which feature must be on the sheet.
void CCVCommon::VCheckResourceDataFileEx(int iKind, OEMCUIPPARAM* p) { VCheckData(this, iKind, p, true); }
