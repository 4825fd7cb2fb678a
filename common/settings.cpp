// Registry and printer-data settings: the per-user root of a printer, the
// per-process flags, the toolbox synchronisation, the embedded web server's
// address, the serial number and the driver's name and version.
#include <cstring>
#include <string>

#include "common/component.h"
#include "common/cvcommon.h"
#include "common/formstore.h"
#include "common/printerinfo.h"
#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/memory.h"
#include "platform/base/sysinfo.h"
#include "platform/base/wstring.h"
#include "platform/com/com.h"
#include "platform/registry/registry.h"
#include "platform/spooler/winspool.h"

namespace {

// Size in WCHARs of the path, GUID and text buffers here. ReadMachineText clears this many in its
// output, so a smaller buffer must not be passed to it.
constexpr size_t kcchKey = 260;
// Ends in a backslash because the driver name is appended directly.
constexpr WCHAR kToolboxKey[] = u"SOFTWARE\\Corvane\\Lumagraph\\DQXToolBox\\";

// The per-user root of a printer, with "\" and the sub key when given.
bool UserRootPath(HANDLE hPrinter, LPCWSTR pszSubKey, std::u16string* pPath) {
  WCHAR szGuid[kcchKey];
  // The GUID ties the user's settings to one printer. Without it there is no path, and *pPath is
  // left untouched.
  if (!CCVCommon::BGetUserGuid(hPrinter, szGuid)) return false;
  *pPath = std::u16string(CV_USER_ROOT_KEY) + szGuid;
  if (pszSubKey != nullptr && *pszSubKey != 0) {
    *pPath += u'\\';
    *pPath += pszSubKey;
  }
  return true;
}

// A value read whole into a zero-filled LocalAlloc'd buffer with two spare
// zero bytes; *pcb is the value's size.
bool ReadKeyValue(HKEY hKey, LPCWSTR pszValue, BYTE** ppData, DWORD* pcb) {
  DWORD dwType = 0, cb = 0;
  // An empty value counts as a failure, so a caller that gets true has at least one byte to look
  // at.
  if (RegQueryValueExW(hKey, pszValue, nullptr, &dwType, nullptr, &cb) != ERROR_SUCCESS || cb == 0) return false;
  // Registry text may be stored without its terminator. The two spare bytes supply one: an
  // unterminated "TRUE" of 8 bytes sits in a buffer of 10 and can be compared as a string.
  BYTE* pb = static_cast<BYTE*>(LocalAlloc(LPTR, cb + 2));
  if (pb == nullptr) return false;
  // Passes the size without the spare bytes, so a value that has grown since the first query fails
  // instead of using up the room for the terminator.
  DWORD cbRead = cb;
  if (RegQueryValueExW(hKey, pszValue, nullptr, &dwType, pb, &cbRead) != ERROR_SUCCESS) {
    LocalFree(pb);
    return false;
  }
  *ppData = pb;
  if (pcb != nullptr) *pcb = cbRead;
  return true;
}

// A REG_SZ value of the machine registry into 260 WCHARs.
bool ReadMachineText(const std::u16string& key, LPCWSTR pszValue, LPWSTR pszOut) {
  // pszOut must have room for kcchKey WCHARs. It is empty after any failure.
  std::memset(pszOut, 0, kcchKey * sizeof(WCHAR));
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) return false;
  // One WCHAR less than the buffer: at most 518 of 520 bytes are filled, and the last element
  // stays zero as the terminator.
  DWORD dwType = 0, cb = (kcchKey - 1) * sizeof(WCHAR);
  LONG lResult = RegQueryValueExW(hKey, pszValue, nullptr, &dwType, reinterpret_cast<BYTE*>(pszOut), &cb);
  RegCloseKey(hKey);
  if (lResult != ERROR_SUCCESS || (dwType != REG_SZ && dwType != REG_EXPAND_SZ)) {
    // The query may already have copied data of another type, so the buffer is cleared again.
    std::memset(pszOut, 0, kcchKey * sizeof(WCHAR));
    return false;
  }
  return true;
}

// Creates the key when it is missing, so the caller needs write access to the machine registry.
// The stored size includes the terminator.
bool WriteMachineText(const std::u16string& key, LPCWSTR pszValue, LPCWSTR pszText) {
  HKEY hKey = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                      &hKey, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  LONG lResult = RegSetValueExW(hKey, pszValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(pszText),
                                static_cast<DWORD>((wcslen(pszText) + 1) * sizeof(WCHAR)));
  RegCloseKey(hKey);
  return lResult == ERROR_SUCCESS;
}

// The handle must carry the right to change the printer, which is why callers get theirs from
// WritableHandle.
bool WritePrinterText(HANDLE hPrinter, LPCWSTR pszValue, LPCWSTR pszText) {
  return SetPrinterDataW(hPrinter, const_cast<LPWSTR>(pszValue), REG_SZ,
                         reinterpret_cast<BYTE*>(const_cast<LPWSTR>(pszText)),
                         static_cast<DWORD>((wcslen(pszText) + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
}

// Printer data text, terminated, into a LocalAlloc'd buffer.
bool ReadPrinterText(HANDLE hPrinter, LPCWSTR pszValue, LPWSTR* ppszText) {
  BYTE* pb = nullptr;
  if (!BReadPrinterData(hPrinter, pszValue, &pb)) return false;
  *ppszText = reinterpret_cast<LPWSTR>(pb);
  return true;
}

// Is the printer writable? Answers the handle to write through; the caller
// closes *phOpened when it is set.
bool WritableHandle(HANDLE hPrinter, const PRINTER_INFO_2W* pInfo, HANDLE* phWrite, HANDLE* phOpened) {
  // BOpenPrinterForWrite answers TRUE for a read-only printer, so its result is turned round at
  // the end. *phOpened is set before that, so a caller must close it even when the answer is
  // false.
  BOOL fOpened = FALSE;
  HANDLE hOut = nullptr;
  BOOL fReadOnly =
      CCVCommon::BOpenPrinterForWrite(hPrinter, pInfo != nullptr ? pInfo->pPrinterName : nullptr, nullptr, &hOut,
                                      &fOpened);
  *phOpened = fOpened ? hOut : nullptr;
  *phWrite = hOut;
  return !fReadOnly;
}

}  // namespace

// pszGuid must hold kcchKey (260) WCHARs, since that is the size passed on.
BOOL CCVCommon::BGetUserGuid(HANDLE hPrinter, LPWSTR pszGuid) { return BReadUserGuid(hPrinter, pszGuid, kcchKey); }

// The sub key is taken as given below the common user root; no printer GUID is added, so a caller
// that wants per-printer data puts the GUID into pszSubKey. An empty sub key is refused, which
// keeps values out of the root itself. A null pbData is accepted with a size of 0.
BOOL CCVCommon::BWriteUserBinary(LPCWSTR pszSubKey, LPCWSTR pszValue, const BYTE* pbData, DWORD cbData) {
  if (pszSubKey == nullptr || pszValue == nullptr || (pbData == nullptr && cbData != 0)) return FALSE;
  std::u16string path = std::u16string(CV_USER_ROOT_KEY) + pszSubKey;
  // A path that does not fit is refused rather than written somewhere else.
  if (path.size() >= kcchKey || *pszSubKey == 0) return FALSE;
  HKEY hKey = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                      &hKey, nullptr) != ERROR_SUCCESS) {
    return FALSE;
  }
  LONG lResult = RegSetValueExW(hKey, pszValue, 0, REG_BINARY, pbData, cbData);
  RegCloseKey(hKey);
  return lResult == ERROR_SUCCESS;
}

// This read can write: a missing key is created, and a missing value is stored as the single byte
// 0x01 and then read back. The first call on a new printer therefore gives that byte and a size of
// 1. The caller frees *ppData with LocalFree.
BOOL CCVCommon::BReadUserPresetBinary(HANDLE hPrinter, LPCWSTR pszSubKey, LPCWSTR pszValue, BYTE** ppData,
                                      DWORD* pcbData) {
  if (ppData == nullptr || pszValue == nullptr) return FALSE;
  *ppData = nullptr;
  if (pcbData != nullptr) *pcbData = 0;
  std::u16string path;
  if (!UserRootPath(hPrinter, pszSubKey, &path)) return FALSE;
  HKEY hKey = nullptr;
  DWORD dwDisposition = 0;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                      &hKey, &dwDisposition) != ERROR_SUCCESS) {
    return FALSE;
  }
  DWORD dwType = 0, cb = 0;
  // A new key can't hold the value, so the query is skipped. For an existing key,
  // ERROR_FILE_NOT_FOUND alone leads to the default; another error must not overwrite what the
  // user has stored.
  if (dwDisposition == REG_CREATED_NEW_KEY ||
      RegQueryValueExW(hKey, pszValue, nullptr, &dwType, nullptr, &cb) == ERROR_FILE_NOT_FOUND) {
    const BYTE bDefault = 0x01;
    RegSetValueExW(hKey, pszValue, 0, REG_BINARY, &bDefault, 1);
  }
  // Also settles whether the default was stored: if that write failed, the value is missing here
  // and the answer is FALSE.
  BOOL fOk = ReadKeyValue(hKey, pszValue, ppData, pcbData);
  RegCloseKey(hKey);
  return fOk;
}

// Unlike BReadUserPresetBinary this creates nothing. The printer data is consulted if the user's
// key does not open; a key that opens without the value gives FALSE. The caller frees *ppData with
// LocalFree.
BOOL CCVCommon::BReadUserPrinterSetting(HANDLE hPrinter, LPCWSTR pszSubKey, LPCWSTR pszValue, BYTE** ppData,
                                        DWORD* pcbData) {
  if (ppData == nullptr || pszValue == nullptr) return FALSE;
  *ppData = nullptr;
  if (pcbData != nullptr) *pcbData = 0;
  if (hPrinter == nullptr) return FALSE;
  std::u16string path;
  if (!UserRootPath(hPrinter, pszSubKey, &path)) return FALSE;
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &hKey) == ERROR_SUCCESS) {
    BOOL fOk = ReadKeyValue(hKey, pszValue, ppData, pcbData);
    RegCloseKey(hKey);
    return fOk;
  }
  // The key does not open: the printer data of the same (plain) name.
  DWORD dwType = 0, cbNeeded = 0;
  // A query without a buffer reports the size through ERROR_MORE_DATA, so here that code is the
  // good case.
  if (GetPrinterDataW(hPrinter, const_cast<LPWSTR>(pszValue), &dwType, nullptr, 0, &cbNeeded) != ERROR_MORE_DATA ||
      cbNeeded == 0) {
    return FALSE;
  }
  // Two spare zero bytes, as in ReadKeyValue, so that text from either source ends in a
  // terminator.
  BYTE* pb = static_cast<BYTE*>(LocalAlloc(LPTR, cbNeeded + 2));
  if (pb == nullptr) return FALSE;
  DWORD cb = cbNeeded;
  if (GetPrinterDataW(hPrinter, const_cast<LPWSTR>(pszValue), &dwType, pb, cbNeeded, &cb) != ERROR_SUCCESS) {
    LocalFree(pb);
    return FALSE;
  }
  *ppData = pb;
  if (pcbData != nullptr) *pcbData = cb;
  return TRUE;
}

// ---- per-process flags

BOOL CCVCommon::BGetProcessId(DWORD* pdwId) {
  if (pdwId == nullptr) return FALSE;
  *pdwId = GetCurrentProcessId();
  return TRUE;
}

// Names the key after the marker GUID in the private devmode, or after the process id when there
// is none. Code that holds the same marker reaches the same key even from another process, while
// the id works within one process. Process 1234 without a marker gets a path ending in
// "CVProcID1234".
BOOL CCVCommon::BBuildProcessKeyPath(const PRIVATEDEVMODE* pdm, LPWSTR pszPath, size_t cchPath) {
  if (pszPath == nullptr || cchPath == 0) return FALSE;
  WCHAR szId[64] = {};
  const GUID* pMarker = pdm != nullptr ? PFindPrivateBlock(pdm, sizeof(PRIVATEDEVMODE), CV_TAG_ANY_MARKER) : nullptr;
  GUID marker = {};
  // Copied into a local GUID, so the comparison does not depend on how the block is aligned.
  if (pMarker != nullptr) std::memcpy(&marker, pMarker, sizeof(marker));
  // An all-zero marker counts as no marker; otherwise the devmodes carrying it would share one
  // key.
  if (pMarker != nullptr && !(marker == GUID{})) {
    StringFromGUID2(marker, szId, 64);
  } else {
    DWORD dwId = 0;
    BGetProcessId(&dwId);
    StringCchPrintfW(szId, 64, u"%lu", static_cast<unsigned long>(dwId));
  }
  // A path that does not fit makes the call fail, so a cut-off path is not taken for a key.
  return SUCCEEDED(StringCchPrintfW(pszPath, cchPath, u"%sCVProcID%s", CV_USER_ROOT_KEY, szId));
}

// A flag is set when its text is exactly "TRUE", in capitals. A missing key, a missing value or
// any other text reads as not set.
BOOL CCVCommon::BIsProcessFlagSet(const PRIVATEDEVMODE* pdm, LPCWSTR pszValue) {
  WCHAR szPath[kcchKey];
  if (pszValue == nullptr || !BBuildProcessKeyPath(pdm, szPath, kcchKey)) return FALSE;
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, szPath, 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS) return FALSE;
  BYTE* pb = nullptr;
  BOOL fSet = FALSE;
  if (ReadKeyValue(hKey, pszValue, &pb, nullptr)) {
    fSet = wcscmp(reinterpret_cast<LPCWSTR>(pb), u"TRUE") == 0;
    LocalFree(pb);
  }
  RegCloseKey(hKey);
  return fSet;
}

BOOL CCVCommon::BIsProcessingMarlow(const PRIVATEDEVMODE* pdm) { return BIsProcessFlagSet(pdm, u"ProcessingMarlow"); }

BOOL CCVCommon::BIsProcessingConvertDevmode(const PRIVATEDEVMODE* pdm) {
  return BIsProcessFlagSet(pdm, u"ProcessingConvertDevmode");
}

// ---- toolbox settings

BOOL CCVCommon::BSyncToolboxSettings(HANDLE hPrinter) {
  if (hPrinter == nullptr) return FALSE;
  PRINTER_INFO_2W* pInfo = nullptr;
  if (!BGetPrinterInfo2(hPrinter, nullptr, nullptr, &pInfo)) return FALSE;
  HANDLE hWrite = nullptr, hOpened = nullptr;
  bool fWritable = WritableHandle(hPrinter, pInfo, &hWrite, &hOpened);
  // A printer without a server name is local, and this picks the direction of the copy. A local
  // printer that can't be written to takes neither branch and gives FALSE.
  bool fLocal = pInfo->pServerName == nullptr;
  DRIVER_INFO_3W* pDriver = nullptr;
  BOOL fResult = FALSE;
  if (BGetDriverInfo3(hPrinter, nullptr, nullptr, &pDriver) && pDriver->pName != nullptr) {
    std::u16string toolboxKey = std::u16string(kToolboxKey) + pDriver->pName;
    std::u16string configKey = std::u16string(CV_SYSTEM_CONFIG_KEY) + pDriver->pName;
    if (fLocal && fWritable) {
      // Print server: machine registry -> printer data.
      WCHAR szText[kcchKey];
      // DefaultIniFile decides the result here. ToolboxPath is copied when present, and its
      // absence does not change the answer.
      if (ReadMachineText(toolboxKey, u"DefaultIniFile", szText) &&
          WritePrinterText(hWrite, u"DefaultIniFile", szText)) {
        fResult = TRUE;
        if (ReadMachineText(configKey, u"ToolboxPath", szText)) WritePrinterText(hWrite, u"ToolboxPath", szText);
      }
    } else if (!fLocal) {
      // Connection: printer data -> machine registry, whole paths.
      LPWSTR pszIni = nullptr;
      // Reading needs no write access, so the caller's handle serves and a read-only connection
      // can still be synchronised.
      if (ReadPrinterText(hPrinter, u"DefaultIniFile", &pszIni)) {
        if (WriteMachineText(toolboxKey, u"DefaultIniFile", pszIni)) {
          LPWSTR pszToolbox = nullptr;
          if (ReadPrinterText(hPrinter, u"ToolboxPath", &pszToolbox)) {
            // In this direction TRUE needs both values: if the printer has no ToolboxPath the
            // answer is FALSE, although DefaultIniFile has already been written.
            fResult = WriteMachineText(configKey, u"ToolboxPath", pszToolbox) ? TRUE : FALSE;
            LocalFree(pszToolbox);
          }
        }
        LocalFree(pszIni);
      }
    }
  }
  if (pDriver != nullptr) LocalFree(pDriver);
  // Closes a handle opened on the way here and nothing else; the caller's hPrinter stays open.
  if (hOpened != nullptr) ClosePrinter(hOpened);
  LocalFree(pInfo);
  return fResult;
}

// ---- embedded web server

BOOL CCVCommon::BUpdateEWSAddress(HANDLE hPrinter) {
  if (hPrinter == nullptr) return FALSE;
  PRINTER_INFO_2W* pInfo = nullptr;
  BGetPrinterInfo2(hPrinter, nullptr, nullptr, &pInfo);
  HANDLE hWrite = nullptr, hOpened = nullptr;
  // pInfo is tested in place of the query's result and guards the uses of it below, since && stops
  // at a null pointer.
  bool fWritable = pInfo != nullptr && WritableHandle(hPrinter, pInfo, &hWrite, &hOpened);
  BOOL fResult = FALSE;
  // Only a local, writable printer is updated; for a connection the stored address is left alone
  // and the answer is FALSE.
  if (fWritable && pInfo->pServerName == nullptr) {
    WCHAR szAddress[CV_PORT_ADDRESS_CCH + 2] = {};
    int iAnswer = pInfo->pPortName != nullptr ? IGetPortIPAddress(pInfo->pPortName, szAddress) : CV_PORTADDR_NONE;
    if (iAnswer == CV_PORTADDR_FOUND) {
      // The part after the comma is the flag that BIsEWSReachable reads, and "0" makes it answer
      // TRUE. The buffer is two WCHARs longer than an address to make room for it.
      StringCchCatW(szAddress, CV_PORT_ADDRESS_CCH + 2, u",0");
      fResult = WritePrinterText(hWrite, u"CVEWSIPAddress", szAddress) ? TRUE : FALSE;
    } else if (iAnswer == CV_PORTADDR_NONE) {
      DWORD dwStatus = DeletePrinterDataW(hWrite, const_cast<LPWSTR>(u"CVEWSIPAddress"));
      // A value that was not there is as good as deleted, so repeated calls on a port without an
      // address keep succeeding.
      fResult = dwStatus == ERROR_SUCCESS || dwStatus == ERROR_FILE_NOT_FOUND;
    }
    // CV_PORTADDR_NO_ANSWER: the device is off; the stored address stays.
  }
  if (hOpened != nullptr) ClosePrinter(hOpened);
  if (pInfo != nullptr) LocalFree(pInfo);
  return fResult;
}

// Does not contact the device. It judges by the flag that follows the address in the printer data,
// and a value without a comma counts as not reachable.
BOOL CCVCommon::BIsEWSReachable(HANDLE hPrinter) {
  if (hPrinter == nullptr) return FALSE;
  WCHAR szValue[131] = {};  // 260 bytes and a terminator
  DWORD dwType = 0, cbNeeded = 0;
  if (GetPrinterDataW(hPrinter, const_cast<LPWSTR>(u"CVEWSIPAddress"), &dwType, reinterpret_cast<BYTE*>(szValue), 260,
                      &cbNeeded) != ERROR_SUCCESS) {
    return FALSE;
  }
  // Splits at the first comma and compares all that follows, so a further field such as "0,1"
  // matches neither flag and gives FALSE.
  LPCWSTR pszComma = wcschr(szValue, u',');
  if (pszComma == nullptr) return FALSE;
  LPCWSTR pszFlag = pszComma + 1;
  if (wcscmp(pszFlag, u"0") == 0) return TRUE;
  if (wcscmp(pszFlag, u"1") != 0) return FALSE;
  // With flag "1" a printer that is not local is reachable, while a local one depends on the
  // Windows version checked below.
  if (!BIsLocalPrinter(hPrinter)) return TRUE;
  OSVERSIONINFOW version = {};
  // GetVersionExW fails unless the structure's size is filled in first.
  version.dwOSVersionInfoSize = sizeof(version);
  if (!GetVersionExW(&version)) return FALSE;
  // Accepts 5.1 and later: 5.0 gives FALSE, 5.1 and 6.0 give TRUE.
  return version.dwMajorVersion > 5 || (version.dwMajorVersion == 5 && version.dwMinorVersion >= 1);
}

// ---- serial number, driver name and version

BOOL CCVCommon::BRefreshSerialNumber(HANDLE hPrinter, const LPCWSTR* ppszDriverDataOptions, DWORD cOptions) {
  if (hPrinter == nullptr) return FALSE;
  PRINTER_INFO_2W* pInfo = nullptr;
  if (!BGetPrinterInfo2(hPrinter, nullptr, nullptr, &pInfo)) return FALSE;
  HANDLE hWrite = nullptr, hOpened = nullptr;
  bool fWritable = WritableHandle(hPrinter, pInfo, &hWrite, &hOpened);
  BOOL fResult = FALSE;
  if (fWritable) {
    bool fSerial = false, fDriverData = false;
    // Option names match in either case, null entries are passed over, and a null array selects
    // nothing.
    for (DWORD i = 0; ppszDriverDataOptions != nullptr && i < cOptions; i++) {
      if (ppszDriverDataOptions[i] == nullptr) continue;
      if (_wcsicmp(ppszDriverDataOptions[i], u"SerialNumber") == 0) fSerial = true;
      if (_wcsicmp(ppszDriverDataOptions[i], u"DriverData") == 0) fDriverData = true;
    }
    std::u16string port = pInfo->pPortName != nullptr ? pInfo->pPortName : u"";
    // Makes the search below independent of case: "usb001" becomes "USB001" and is found.
    CharUpperW(port.data());
    bool fJobFailed = false;
    if (port.find(u"LPT") != std::u16string::npos || port.find(u"USB") != std::u16string::npos) {
      // An empty RAW job: the device answers it with its serial number.
      DOC_INFO_1W doc{const_cast<LPWSTR>(u"SerialNumberJob"), const_cast<LPWSTR>(u""), const_cast<LPWSTR>(u"RAW")};
      // The job is sent whichever options were given. EndDocPrinter is reached only after a
      // successful start, and a failure of either also suppresses the driver data below.
      if (StartDocPrinterW(hPrinter, 1, reinterpret_cast<BYTE*>(&doc)) == 0 || !EndDocPrinter(hPrinter)) {
        fJobFailed = true;
      } else if (fSerial) {
        fResult = WritePrinterText(hWrite, u"SerialNumber", u"<unavailable>") ? TRUE : FALSE;
      }
    }
    // Ports other than LPT and USB skip the job and come straight here, so their driver data is
    // still written on request.
    if (!fJobFailed && fDriverData && BWriteDriverNameVersion(hPrinter)) fResult = TRUE;
  }
  if (hOpened != nullptr) ClosePrinter(hOpened);
  LocalFree(pInfo);
  return fResult;
}

// Looks through the driver's dependent files for its strings component and stores that file's
// version. TRUE means the version was written; DriverName is stored earlier and can be there even
// when the answer is FALSE.
BOOL CCVCommon::BWriteDriverNameVersion(HANDLE hPrinter) {
  PRINTER_INFO_2W* pInfo = nullptr;
  if (hPrinter == nullptr || !BGetPrinterInfo2(hPrinter, nullptr, nullptr, &pInfo)) return FALSE;
  BOOL fResult = FALSE;
  if (pInfo->pPrinterName != nullptr) {
    std::u16string key = std::u16string(CV_SYSTEM_CONFIG_KEY) + pInfo->pPrinterName;
    if (WriteMachineText(key, u"DriverName", pInfo->pPrinterName)) {
      WCHAR szStrings[CV_COMPONENT_NAME_CCH];
      BGetComponentName(hPrinter, CV_KEY_STRINGS, CV_DEFAULT_STRINGS, szStrings);
      DRIVER_INFO_3W* pDriver = nullptr;
      if (BGetDriverInfo3(hPrinter, nullptr, nullptr, &pDriver)) {
        // The files form one block of zero-terminated names that ends with an empty name, so each
        // step skips a name and its terminator.
        for (LPCWSTR psz = pDriver->pDependentFiles; psz != nullptr && *psz != 0; psz += wcslen(psz) + 1) {
          // The component name has no folder, so the comparison uses the part after the last
          // backslash; the version query below still gets the full path.
          LPCWSTR pszSlash = wcsrchr(psz, u'\\');
          LPCWSTR pszName = pszSlash != nullptr ? pszSlash + 1 : psz;
          if (_wcsicmp(pszName, szStrings) != 0) continue;
          char szVersion[256];
          if (BGetFileVersionString(psz, szVersion, nullptr)) {
            LPWSTR pszVersion = nullptr;
            // The version arrives as narrow text and is widened because WriteMachineText takes
            // WCHARs.
            if (BNarrowToWide(&pszVersion, szVersion, CP_ACP)) {
              fResult = WriteMachineText(key, u"DriverVersion", pszVersion) ? TRUE : FALSE;
              LocalFree(pszVersion);
            }
          }
          // The first matching file ends the search, even if its version could not be read.
          break;
        }
        LocalFree(pDriver);
      }
    }
  }
  LocalFree(pInfo);
  return fResult;
}

// Tells whether the value exists, not what it holds. Data longer than the 260-byte buffer makes
// the query fail and so gives FALSE.
BOOL CCVCommon::BQueryMakerRegValue(LPCWSTR pszValue) {
  if (pszValue == nullptr) return FALSE;
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, CV_BORDERLESS_FORMS_KEY, 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS) {
    return FALSE;
  }
  BYTE ab[260];
  DWORD dwType = 0, cb = sizeof(ab);
  LONG lResult = RegQueryValueExW(hKey, pszValue, nullptr, &dwType, ab, &cb);
  RegCloseKey(hKey);
  return lResult == ERROR_SUCCESS;
}
