/*
 * Answers questions about a printer, its driver files, its print processor and its port by asking
 * the spooler and the registry. Spooler records mostly follow one path: ask for the size,
 * allocate, ask again, take what is needed and free the block. Records, paths, keys and names
 * handed to a caller come from LocalAlloc, and the caller releases them with LocalFree. A port
 * address is sought by port name, which leads to no lookup, to a 1394 device query or to the port
 * monitors' registry keys. The one piece of object state used here, m_pszStringMember, caches the
 * driver environment's name.
 */
#include "common/printerinfo.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "common/cvcommon.h"
#include "platform/base/debug.h"
#include "platform/base/error.h"
#include "platform/base/files.h"
#include "platform/base/memory.h"
#include "platform/base/module.h"
#include "platform/base/sysinfo.h"
#include "platform/base/version.h"
#include "platform/base/wstring.h"
#include "platform/registry/registry.h"
#include "platform/spooler/winspool.h"

// Judges by the user's country code: 0 to 2, 50 to 59 and 500 to 599 count as not metric, the rest
// as metric. Code 49 thus gives TRUE and 52 gives FALSE.
BOOL BIsMetricLocale() {
  int cch = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, nullptr, 0);
  if (cch <= 0) return FALSE;
  WCHAR szCountry[16] = {};
  // Stays 1, and so not metric, when the code does not fit the buffer or the second call fails.
  long lCountry = 1;
  if (cch <= 16 && GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, szCountry, 16) > 0) {
    lCountry = wcstol(szCountry, nullptr, 10);
  }
  if ((lCountry >= 0 && lCountry <= 2) || (lCountry >= 50 && lCountry <= 59) || (lCountry >= 500 && lCountry <= 599)) {
    return FALSE;
  }
  return TRUE;
}

namespace {

constexpr size_t kcchRegText = 260;

// A REG_SZ value read into 260 WCHARs, always terminated.
BOOL BReadRegText(HKEY hKey, LPCWSTR pszValue, LPWSTR pszOut) {
  // Clearing the whole buffer and offering one character less than it holds keeps the text
  // terminated even when the stored value lacks its NUL.
  std::memset(pszOut, 0, kcchRegText * sizeof(WCHAR));
  DWORD dwType = 0, cb = (kcchRegText - 1) * sizeof(WCHAR);
  if (RegQueryValueExW(hKey, pszValue, nullptr, &dwType, reinterpret_cast<BYTE*>(pszOut), &cb) != ERROR_SUCCESS) {
    std::memset(pszOut, 0, kcchRegText * sizeof(WCHAR));
    return FALSE;
  }
  // A value of another type counts as read but gives an empty text. Callers therefore test both
  // the result and the first character; BGetNetworkPortAddress treats a missing value and an empty
  // one differently.
  if (dwType != REG_SZ && dwType != REG_EXPAND_SZ) pszOut[0] = 0;
  return TRUE;
}

// Structure of the SCSI pass-through request (natural layout of this build).
struct SCSI_PASS_THROUGH_DIRECT {
  USHORT Length;
  UCHAR ScsiStatus;
  UCHAR PathId;
  UCHAR TargetId;
  UCHAR Lun;
  UCHAR CdbLength;
  UCHAR SenseInfoLength;
  UCHAR DataIn;
  ULONG DataTransferLength;
  ULONG TimeOutValue;
  PVOID DataBuffer;
  ULONG SenseInfoOffset;
  UCHAR Cdb[16];
};
constexpr DWORD IOCTL_SCSI_PASS_THROUGH_DIRECT = 0x0004D014;
constexpr UCHAR SCSI_IOCTL_DATA_IN = 1;
// The sense data follows the record; on builds with 8-byte pointers the
// record is 56 bytes, so the sense area starts there rather than at 48.
constexpr ULONG kSenseOffset = (sizeof(SCSI_PASS_THROUGH_DIRECT) + 7) & ~size_t(7);
constexpr ULONG kSenseLength = 24;
// The request buffer in IQuery1394DeviceIPAddress is 80 bytes: the record's 56 and the 24 of sense
// data fill it exactly.
static_assert(kSenseOffset + kSenseLength <= 80);

// Device control of this system's device files. Ports and devices are plain
// files here; none takes a SCSI request, as a file that is not a SCSI device
// does not on any system.
BOOL BSendDeviceControl(HANDLE hDevice, DWORD dwCode, void* pBuffer, DWORD cbBuffer) {
  // Bad arguments and a refused request both give FALSE; only the last error tells them apart.
  if (hDevice == nullptr || hDevice == INVALID_HANDLE_VALUE || pBuffer == nullptr || cbBuffer == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  (void)dwCode;
  SetLastError(ERROR_INVALID_FUNCTION);
  return FALSE;
}

}  // namespace

// ---- printer records

BOOL CCVCommon::BReadPrinterRecord(HANDLE hPrinter, LPCWSTR pszPrinter, const DEVMODEW* pDevmode,
                                   BOOL (*read)(HANDLE, LPBYTE, DWORD, LPDWORD), BYTE** ppRecord) {
  // Shared reader for spooler records. The read parameter is a plain function pointer, so a lambda
  // passed for it cannot capture anything, and the information level has to be fixed inside it.
  if (ppRecord == nullptr) return FALSE;
  *ppRecord = nullptr;
  // Stays null when the caller supplied a handle, so that only a handle opened here is closed at
  // the end.
  HANDLE hOpened = nullptr;
  if (hPrinter == nullptr) {
    if (pszPrinter == nullptr) return FALSE;
    PRINTER_DEFAULTSW defaults{nullptr, const_cast<DEVMODEW*>(pDevmode), PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(const_cast<LPWSTR>(pszPrinter), &hOpened, &defaults)) return FALSE;
    hPrinter = hOpened;
  }
  BOOL fOk = FALSE;
  DWORD cbNeeded = 0;
  // This call is made only for the size, so its result is ignored; a size left at 0 means there is
  // nothing to read.
  read(hPrinter, nullptr, 0, &cbNeeded);
  if (cbNeeded != 0) {
    BYTE* pb = static_cast<BYTE*>(LocalAlloc(LPTR, cbNeeded));
    if (pb != nullptr) {
      // If the record has grown since the size was asked for, this read fails, the block is freed
      // and the caller gets FALSE with a null record.
      if (read(hPrinter, pb, cbNeeded, &cbNeeded)) {
        *ppRecord = pb;
        fOk = TRUE;
      } else {
        LocalFree(pb);
      }
    }
  }
  if (hOpened != nullptr) ClosePrinter(hOpened);
  return fOk;
}

// On success the caller owns *ppInfo and frees it with LocalFree; on failure it is null. The
// strings lie in the same block as the record, so they must be used or copied before that.
BOOL CCVCommon::BGetPrinterInfo2(HANDLE hPrinter, LPCWSTR pszPrinter, const DEVMODEW* pDevmode,
                                 PRINTER_INFO_2W** ppInfo) {
  if (ppInfo == nullptr) return FALSE;
  BYTE* pb = nullptr;
  const BOOL fOk = BReadPrinterRecord(
      hPrinter, pszPrinter, pDevmode,
      [](HANDLE h, LPBYTE pbOut, DWORD cb, LPDWORD pcb) { return GetPrinterW(h, 2, pbOut, cb, pcb); }, &pb);
  *ppInfo = reinterpret_cast<PRINTER_INFO_2W*>(pb);
  return fOk;
}

// A printer without a server name is taken as local. FALSE can also mean that the record could not
// be read.
BOOL CCVCommon::BIsLocalPrinter(HANDLE hPrinter) {
  PRINTER_INFO_2W* pInfo = nullptr;
  if (hPrinter == nullptr || !BGetPrinterInfo2(hPrinter, nullptr, nullptr, &pInfo)) return FALSE;
  BOOL fLocal = pInfo->pServerName == nullptr;
  LocalFree(pInfo);
  return fLocal;
}

// The answer is reversed compared with its neighbours: FALSE means *phOut can be written, TRUE
// means it cannot. The caller's handle is tried first, and the printer is opened by name only if
// that fails. *pfOpened tells the caller whether *phOut is a new handle it has to close.
BOOL CCVCommon::BOpenPrinterForWrite(HANDLE hPrinter, LPCWSTR pszPrinter, const DEVMODEW* pDevmode, HANDLE* phOut,
                                     BOOL* pfOpened) {
  if (phOut == nullptr || pfOpened == nullptr) return TRUE;
  *phOut = hPrinter;
  *pfOpened = FALSE;
  // Write access is tested by really writing: a zero is stored under CVDUMMY in the printer's
  // data, and it stays there afterwards.
  auto writable = [](HANDLE h) {
    DWORD dwZero = 0;
    return h != nullptr && SetPrinterDataW(h, const_cast<LPWSTR>(u"CVDUMMY"), REG_DWORD,
                                           reinterpret_cast<BYTE*>(&dwZero), sizeof(dwZero)) == ERROR_SUCCESS;
  };
  if (writable(hPrinter)) return FALSE;
  if (pszPrinter == nullptr) return TRUE;
  HANDLE hNew = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, const_cast<DEVMODEW*>(pDevmode), PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(const_cast<LPWSTR>(pszPrinter), &hNew, &defaults)) return TRUE;
  *pfOpened = TRUE;
  *phOut = hNew;
  // The new handle may open and still refuse the write. The answer is then TRUE with *pfOpened
  // set, so the caller has to look at that flag even on failure.
  return writable(hNew) ? FALSE : TRUE;
}

// Looks for known parts in the upper-cased port name. "usb001" becomes "USB001" and gives
// CV_PORT_USB, while "C:\out.prn" contains ":\" and gives CV_PORT_FILEPATH. An unreadable printer
// or an unknown name gives CV_PORT_OTHER.
int CCVCommon::IGetPortType(HANDLE hPrinter) {
  PRINTER_INFO_2W* pInfo = nullptr;
  if (hPrinter == nullptr || !BGetPrinterInfo2(hPrinter, nullptr, nullptr, &pInfo)) return CV_PORT_OTHER;
  int iType = CV_PORT_OTHER;
  if (pInfo->pPortName != nullptr) {
    std::u16string port = pInfo->pPortName;
    CharUpperW(port.data());
    static const struct {
      LPCWSTR pszPart;
      int iType;
    } kClasses[] = {{u"LPT1:", CV_PORT_LPT1}, {u"LPT2:", CV_PORT_LPT2}, {u"LPT3:", CV_PORT_LPT3},
                    {u"USB", CV_PORT_USB},    {u"DOT4", CV_PORT_DOT4},  {u"FILE:", CV_PORT_FILE},
                    {u":\\", CV_PORT_FILEPATH}};
    // The first match in table order wins, so a port text naming both LPT1: and LPT2: counts as
    // LPT1.
    for (const auto& c : kClasses) {
      if (port.find(c.pszPart) != std::u16string::npos) {
        iType = c.iType;
        break;
      }
    }
  }
  LocalFree(pInfo);
  return iType;
}

// Fetches the record for BHasDriverPrivateDevmode, which makes the decision; FALSE also covers a
// record that cannot be read.
BOOL CCVCommon::BHasPostScriptPrivateDevmode(HANDLE hPrinter) {
  PRINTER_INFO_2W* pInfo = nullptr;
  if (hPrinter == nullptr || !BGetPrinterInfo2(hPrinter, nullptr, nullptr, &pInfo)) return FALSE;
  BOOL fHas = BHasDriverPrivateDevmode(pInfo);
  LocalFree(pInfo);
  return fHas;
}

// ---- driver files

BOOL CCVCommon::BGetDriverFilePath(HANDLE hPrinter, LPWSTR* ppszPath, LPCWSTR pszFile) {
  // Puts pszFile into the directory of the printer's driver: "C:\drv\a.dll" with "b.hlp" gives
  // "C:\drv\b.hlp". A null pszFile gives the directory itself, without a closing backslash.
  if (ppszPath == nullptr) return FALSE;
  *ppszPath = nullptr;
  DRIVER_INFO_3W* pInfo = nullptr;
  if (!BGetDriverInfo3(hPrinter, nullptr, nullptr, &pInfo)) return FALSE;
  BOOL fOk = FALSE;
  LPCWSTR pszDriver = pInfo->pDriverPath;
  LPCWSTR pszSlash = pszDriver != nullptr ? wcsrchr(pszDriver, u'\\') : nullptr;
  // A driver path without a backslash, or with just a leading one, has no directory part to build
  // on.
  if (pszSlash != nullptr && pszSlash != pszDriver) {
    std::u16string path(pszDriver, static_cast<size_t>(pszSlash - pszDriver));
    if (pszFile != nullptr) {
      path += u'\\';
      path += pszFile;
    }
    // Longer paths are refused, so a result always fits 256 characters with its NUL.
    if (path.size() <= 255) {
      LPWSTR psz = static_cast<LPWSTR>(LocalAlloc(LPTR, (path.size() + 1) * sizeof(WCHAR)));
      if (psz != nullptr) {
        // The terminator is not copied because LPTR has already zeroed the block; the other string
        // copies here rely on the same.
        std::memcpy(psz, path.c_str(), path.size() * sizeof(WCHAR));
        *ppszPath = psz;
        fOk = TRUE;
      }
    }
  }
  LocalFree(pInfo);
  return fOk;
}

// Matches without regard to case and on any part of an entry, so "ui.dll" is found in "CVXUI.DLL".
// Callers wanting an exact file must pass a name that is distinctive enough.
BOOL CCVCommon::BIsDependentFile(HANDLE hPrinter, LPCWSTR pszFile) {
  if (pszFile == nullptr || *pszFile == 0) return FALSE;
  DRIVER_INFO_3W* pInfo = nullptr;
  if (!BGetDriverInfo3(hPrinter, nullptr, nullptr, &pInfo)) return FALSE;
  std::u16string wanted = pszFile;
  CharUpperW(wanted.data());
  BOOL fFound = FALSE;
  if (pInfo->pDependentFiles != nullptr) {
    // The list is a run of terminated strings closed by an empty one; stepping by length plus one
    // lands on the next entry.
    for (LPCWSTR psz = pInfo->pDependentFiles; *psz != 0 && !fFound; psz += wcslen(psz) + 1) {
      WCHAR szEntry[260];
      lstrcpynW(szEntry, psz, 260);
      CharUpperW(szEntry);
      fFound = wcsstr(szEntry, wanted.c_str()) != nullptr;
    }
  }
  LocalFree(pInfo);
  return fFound;
}

// Keeps its own copy, and a null clears the member. The old text is freed before the new one is
// read, so psz must not point into the present member.
void CCVCommon::VSetStringMember(LPCWSTR psz) {
  if (m_pszStringMember != nullptr) LocalFree(m_pszStringMember);
  m_pszStringMember = nullptr;
  if (psz == nullptr) return;
  size_t cch = wcslen(psz);
  m_pszStringMember = static_cast<LPWSTR>(LocalAlloc(LPTR, (cch + 1) * sizeof(WCHAR)));
  if (m_pszStringMember != nullptr) std::memcpy(m_pszStringMember, psz, cch * sizeof(WCHAR));
}

// Builds the driver's registry key rather than a file directory. The environment name is fetched
// from the first usable handle and then reused, so later calls build on that name whatever printer
// they pass. A call with no driver name or no output pointer can still fill the cache, though it
// returns FALSE.
BOOL CCVCommon::BGetDriverDirectory(HANDLE hPrinter, LPCWSTR pszDriver, LPWSTR* ppszKey) {
  if (ppszKey != nullptr) *ppszKey = nullptr;
  if (m_pszStringMember == nullptr && hPrinter != nullptr) {
    DWORD cbNeeded = 0;
    // With no buffer the call has to fail for lack of space; any other outcome gives no usable
    // size.
    if (!GetPrinterDriverW(hPrinter, nullptr, 2, nullptr, 0, &cbNeeded) &&
        GetLastError() == ERROR_INSUFFICIENT_BUFFER && cbNeeded != 0) {
      BYTE* pb = static_cast<BYTE*>(LocalAlloc(LPTR, cbNeeded));
      if (pb != nullptr) {
        if (GetPrinterDriverW(hPrinter, nullptr, 2, pb, cbNeeded, &cbNeeded)) {
          VSetStringMember(reinterpret_cast<const DRIVER_INFO_2W*>(pb)->pEnvironment);
        }
        LocalFree(pb);
      }
    }
  }
  if (m_pszStringMember == nullptr || pszDriver == nullptr || ppszKey == nullptr) return FALSE;
  std::u16string key = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\";
  key += m_pszStringMember;
  key += u"\\Drivers\\version-3\\";
  key += pszDriver;
  LPWSTR psz = static_cast<LPWSTR>(LocalAlloc(LPTR, (key.size() + 1) * sizeof(WCHAR)));
  if (psz == nullptr) return FALSE;
  std::memcpy(psz, key.c_str(), key.size() * sizeof(WCHAR));
  *ppszKey = psz;
  return TRUE;
}

// ---- print processor

BOOL CCVCommon::BGetPrintProcCaps(HANDLE hPrinter, PRINTPROCESSOR_CAPS_1* pCaps) {
  // Copies the fixed leading structure out of the printer data value, leaving *pCaps untouched on
  // failure.
  if (hPrinter == nullptr || pCaps == nullptr) return FALSE;
  LPWSTR pszValue = const_cast<LPWSTR>(u"PrintProcCaps_EMF");
  DWORD dwType = 0, cbNeeded = 0;
  DWORD dwStatus = GetPrinterDataW(hPrinter, pszValue, &dwType, nullptr, 0, &cbNeeded);
  // Both statuses are accepted for the size query, but a value shorter than the structure is
  // refused, as the copy below would read past its end.
  if ((dwStatus != ERROR_MORE_DATA && dwStatus != ERROR_SUCCESS) || cbNeeded < sizeof(PRINTPROCESSOR_CAPS_1)) {
    return FALSE;
  }
  BYTE* pb = static_cast<BYTE*>(LocalAlloc(LPTR, cbNeeded));
  if (pb == nullptr) return FALSE;
  // The size is checked again because the value can change between the two calls.
  BOOL fOk = GetPrinterDataW(hPrinter, pszValue, &dwType, pb, cbNeeded, &cbNeeded) == ERROR_SUCCESS &&
             cbNeeded >= sizeof(PRINTPROCESSOR_CAPS_1);
  if (fOk) std::memcpy(pCaps, pb, sizeof(PRINTPROCESSOR_CAPS_1));
  LocalFree(pb);
  return fOk;
}

// FALSE covers both a processor that cannot reverse the page order and one whose capabilities
// cannot be read.
BOOL CCVCommon::BCanPrintProcReverse(HANDLE hPrinter) {
  PRINTPROCESSOR_CAPS_1 caps = {};
  return BGetPrintProcCaps(hPrinter, &caps) && (caps.dwPageOrderFlags & REVERSE_PRINT) != 0;
}

// Appends the major version of the driver's UI file to a fixed prefix, so different major versions
// get different names. When the version cannot be found the number is 0 and a name is still built.
// The result is null only if its allocation fails; otherwise the caller frees it.
LPWSTR CCVCommon::PBuildPerVersionObjectName(HANDLE hPrinter) {
  DWORD dwMajor = 0;
  DRIVER_INFO_3W* pInfo = nullptr;
  if (BGetDriverInfo3(hPrinter, nullptr, nullptr, &pInfo)) {
    if (pInfo->pDependentFiles != nullptr) {
      for (LPCWSTR psz = pInfo->pDependentFiles; *psz != 0; psz += wcslen(psz) + 1) {
        // The match is case-sensitive, and the first matching file decides: the loop ends there
        // even if its version cannot be read.
        if (wcsstr(psz, u"cvxui") == nullptr) continue;
        DWORD dwHandle = 0;
        DWORD cb = GetFileVersionInfoSizeW(psz, &dwHandle);
        BYTE* pb = cb != 0 ? static_cast<BYTE*>(LocalAlloc(LPTR, cb)) : nullptr;
        VS_FIXEDFILEINFO* pFixed = nullptr;
        UINT uLen = 0;
        if (pb != nullptr && GetFileVersionInfoW(psz, 0, cb, pb) &&
            VerQueryValueW(pb, u"\\", reinterpret_cast<LPVOID*>(&pFixed), &uLen) && pFixed != nullptr &&
            uLen >= sizeof(VS_FIXEDFILEINFO)) {
          // The high word is the major number: 0x00030005 gives 3. pFixed points into pb, so it
          // has to be read before pb is freed.
          dwMajor = HIWORD(pFixed->dwFileVersionMS);
        }
        if (pb != nullptr) LocalFree(pb);
        break;
      }
    }
    LocalFree(pInfo);
  }
  LPWSTR pszName = static_cast<LPWSTR>(LocalAlloc(LPTR, 256 * sizeof(WCHAR)));
  if (pszName != nullptr) {
    StringCchPrintfW(pszName, 256, u"%s_%d", u"A583A43E_6FD9_4DBF_97D6_B23A5DBBDFBBk4m", static_cast<int>(dwMajor));
  }
  return pszName;
}

// ---- cluster

BOOL BIsClusterPrintServer(LPCWSTR pszPrinter) {
  // Only a name of the form \\server\printer has a server part to ask about. A plain printer name,
  // or \\server with no further backslash, gives FALSE without loading anything.
  if (pszPrinter == nullptr || pszPrinter[0] != u'\\' || pszPrinter[1] != u'\\') return FALSE;
  LPCWSTR pszServer = pszPrinter + 2;
  LPCWSTR pszEnd = wcschr(pszServer, u'\\');
  if (pszEnd == nullptr || pszEnd == pszServer) return FALSE;
  std::u16string server(pszServer, static_cast<size_t>(pszEnd - pszServer));

  // Loaded at run time, so a system without this library simply answers FALSE.
  HMODULE hClusApi = LoadLibraryW(u"Clusapi.dll");
  if (hClusApi == nullptr) return FALSE;
  typedef HANDLE(WINAPI * OpenClusterProc)(LPCWSTR);
  typedef BOOL(WINAPI * CloseClusterProc)(HANDLE);
  auto pfnOpen = reinterpret_cast<OpenClusterProc>(GetProcAddress(hClusApi, "OpenCluster"));
  auto pfnClose = reinterpret_cast<CloseClusterProc>(GetProcAddress(hClusApi, "CloseCluster"));
  BOOL fCluster = FALSE;
  if (pfnOpen != nullptr && pfnClose != nullptr) {
    HANDLE hCluster = pfnOpen(server.c_str());
    if (hCluster != nullptr) {
      OutputDebugStringW(u"OpenCluster succeeded");
      fCluster = TRUE;
      // The handle served only to show that the cluster answers; a failed close is traced and does
      // not change the result.
      OutputDebugStringW(pfnClose(hCluster) ? u"CloseCluster succeeded" : u"CloseCluster failed");
    } else {
      OutputDebugStringW(server.c_str());
      OutputDebugStringW(u"OpenCluster failed");
    }
  }
  // Both function pointers are invalid from here on, so the cluster handle has to be closed before
  // this.
  FreeLibrary(hClusApi);
  return fCluster;
}

// ---- port addresses

int CCVCommon::IGetPortIPAddress(LPCWSTR pszPort, LPWSTR pszAddress) {
  // Sorts ports by name. The local ports must match in full and the USB and 1394 ones by prefix,
  // all without regard to case. pszAddress must have room for CV_PORT_ADDRESS_CCH characters.
  if (pszPort == nullptr || pszAddress == nullptr) return CV_PORTADDR_NONE;
  static const LPCWSTR kLocalPorts[] = {u"FILE:", u"LPT1:", u"LPT2:", u"LPT3:",
                                        u"COM1:", u"COM2:", u"COM3:", u"COM4:"};
  for (LPCWSTR psz : kLocalPorts) {
    if (_wcsicmp(pszPort, psz) == 0) return CV_PORTADDR_NONE;
  }
  if (_wcsnicmp(pszPort, u"USB", 3) == 0) return CV_PORTADDR_NONE;
  if (_wcsnicmp(pszPort, u"1394_", 5) == 0) {
    WCHAR szPath[260] = {};
    if (!BGet1394DevicePath(pszPort, szPath)) return CV_PORTADDR_NONE;
    return IQuery1394DeviceIPAddress(szPath, pszAddress);
  }
  return BGetNetworkPortAddress(pszPort, pszAddress);
}

// Goes through the port monitors' Ports keys for one named exactly like pszPort, then takes the
// first non-empty text among IPV6AddressEx, IPAddress, HostName and CVNetworkPrinterID. Returns 1
// with the address or 0 without; the text may be a host name or an identifier rather than a
// numeric address.
int CCVCommon::BGetNetworkPortAddress(LPCWSTR pszPort, LPWSTR pszAddress) {
  if (pszPort == nullptr || pszAddress == nullptr) return 0;
  HKEY hMonitors = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors", 0, KEY_READ,
                    &hMonitors) != ERROR_SUCCESS) {
    return 0;
  }
  int iAnswer = 0;
  bool fDone = false;
  // The limit of 1000 bounds the enumeration; normally it ends when RegEnumKeyExW finds no further
  // key.
  for (DWORD iMonitor = 0; iMonitor < 1000 && !fDone; iMonitor++) {
    WCHAR szMonitor[260];
    DWORD cchMonitor = 260;
    if (RegEnumKeyExW(hMonitors, iMonitor, szMonitor, &cchMonitor, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    std::u16string portsPath = std::u16string(szMonitor) + u"\\Ports";
    HKEY hPorts = nullptr;
    // A monitor without a readable Ports key is skipped, not treated as a failure.
    if (RegOpenKeyExW(hMonitors, portsPath.c_str(), 0, KEY_READ, &hPorts) != ERROR_SUCCESS) continue;
    for (DWORD iPort = 0; iPort < 1000 && !fDone; iPort++) {
      WCHAR szPort[260];
      DWORD cchPort = 260;
      if (RegEnumKeyExW(hPorts, iPort, szPort, &cchPort, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      if (wcscmp(szPort, pszPort) != 0) continue;
      HKEY hPort = nullptr;
      if (RegOpenKeyExW(hPorts, szPort, 0, KEY_READ, &hPort) != ERROR_SUCCESS) break;
      WCHAR szValue[kcchRegText];
      auto found = [&]() {
        lstrcpynW(pszAddress, szValue, CV_PORT_ADDRESS_CCH);
        iAnswer = 1;
        fDone = true;
      };
      // Whether a value is missing or empty steers the search. A missing IPAddress sends it on to
      // the next monitor, while an empty one leads to HostName: with IPAddress empty and HostName
      // "prn1", the answer is "prn1".
      if (BReadRegText(hPort, u"IPV6AddressEx", szValue) && szValue[0] != 0) {
        found();
      } else if (!BReadRegText(hPort, u"IPAddress", szValue)) {
        // Not a port of this monitor's kind: passed over.
      } else if (szValue[0] != 0) {
        found();
      } else if (!BReadRegText(hPort, u"HostName", szValue)) {
        // IPAddress exists, so this is the right kind of port, but it has no HostName: the whole
        // search ends with 0.
        fDone = true;
      } else if (szValue[0] != 0) {
        found();
      } else if (BReadRegText(hPort, u"CVNetworkPrinterID", szValue) && szValue[0] != 0) {
        found();
      } else {
        fDone = true;
      }
      RegCloseKey(hPort);
      // A key name occurs once under its parent, so the remaining ports of this monitor need no
      // look.
      break;
    }
    RegCloseKey(hPorts);
  }
  RegCloseKey(hMonitors);
  return iAnswer;
}

// Turns a port name such as "1394_2" into the device path registered for port number 2. pszPath
// must hold 260 characters and is emptied before the search, so it is an empty text when no device
// fits.
BOOL CCVCommon::BGet1394DevicePath(LPCWSTR pszPort, LPWSTR pszPath) {
  if (pszPort == nullptr || pszPath == nullptr) return FALSE;
  pszPath[0] = 0;
  if (wcsncmp(pszPort, u"1394_", 5) != 0) return FALSE;
  LPCWSTR psz = pszPort + 5;
  // At least one digit is required, so a bare "1394_" is not mistaken for port 0. Text after the
  // digits is ignored.
  if (*psz < u'0' || *psz > u'9') return FALSE;
  DWORD dwPort = 0;
  for (; *psz >= u'0' && *psz <= u'9'; psz++) {
    dwPort = dwPort * 10 + static_cast<DWORD>(*psz - u'0');
    if (dwPort > 0x7FFFFFFF) return FALSE;
  }

  HKEY hClass = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                    u"SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\{28d78fad-5a12-11d1-ae5b-0000f803a8c2}", 0,
                    KEY_READ, &hClass) != ERROR_SUCCESS) {
    return FALSE;
  }
  BOOL fFound = FALSE;
  for (DWORD i = 0; i < 1000 && !fFound; i++) {
    WCHAR szDevice[260];
    DWORD cchDevice = 260;
    if (RegEnumKeyExW(hClass, i, szDevice, &cchDevice, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    std::u16string params = std::u16string(szDevice) + u"\\#\\Device Parameters";
    WCHAR szBase[kcchRegText] = {};
    DWORD dwType = 0, cb = (kcchRegText - 1) * sizeof(WCHAR);
    // A device must pass three tests in turn: this base name, the wanted port number, and a
    // symbolic link containing SBP2. A failed test moves on to the next device.
    if (IReadRegistryValue(hClass, params.c_str(), u"Base Name", &dwType, reinterpret_cast<BYTE*>(szBase), &cb) !=
            ERROR_SUCCESS ||
        dwType != REG_SZ || wcscmp(szBase, u"1394_") != 0) {
      continue;
    }
    DWORD dwNumber = 0;
    // The size is both input and output, so it is set anew before each read; otherwise the
    // previous value's length would be taken as the buffer size.
    cb = sizeof(dwNumber);
    if (IReadRegistryValue(hClass, params.c_str(), u"Port Number", &dwType, reinterpret_cast<BYTE*>(&dwNumber),
                           &cb) != ERROR_SUCCESS ||
        dwType != REG_DWORD || dwNumber != dwPort) {
      continue;
    }
    std::u16string link = std::u16string(szDevice) + u"\\#";
    WCHAR szLink[kcchRegText] = {};
    cb = (kcchRegText - 1) * sizeof(WCHAR);
    if (IReadRegistryValue(hClass, link.c_str(), u"SymbolicLink", &dwType, reinterpret_cast<BYTE*>(szLink), &cb) ==
            ERROR_SUCCESS &&
        dwType == REG_SZ && wcsstr(szLink, u"SBP2") != nullptr) {
      lstrcpynW(pszPath, szLink, 260);
      fFound = TRUE;
    }
  }
  RegCloseKey(hClass);
  return fFound;
}

// Gives 1 for an open device and CV_PORTADDR_NO_ANSWER otherwise, so callers compare with 1. Given
// an output pointer, a failure leaves INVALID_HANDLE_VALUE in it, which BCloseDeviceFile accepts.
int CCVCommon::IOpenDeviceFile(LPCWSTR pszPath, HANDLE* phDevice) {
  if (phDevice == nullptr) return CV_PORTADDR_NO_ANSWER;
  *phDevice = INVALID_HANDLE_VALUE;
  if (pszPath == nullptr) return CV_PORTADDR_NO_ANSWER;
  *phDevice = CreateFileW(pszPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
  return *phDevice != INVALID_HANDLE_VALUE ? 1 : CV_PORTADDR_NO_ANSWER;
}

// Resets the caller's handle after closing, so a second call finds nothing to close and returns
// FALSE.
BOOL CCVCommon::BCloseDeviceFile(HANDLE* phDevice) {
  if (phDevice == nullptr || *phDevice == INVALID_HANDLE_VALUE || *phDevice == nullptr) return FALSE;
  BOOL fOk = CloseHandle(*phDevice);
  *phDevice = INVALID_HANDLE_VALUE;
  return fOk;
}

// Opens the device, sends one inquiry and writes an address only when the answer carries one;
// otherwise pszAddress is left as it was.
int CCVCommon::IQuery1394DeviceIPAddress(LPCWSTR pszPath, LPWSTR pszAddress) {
  if (pszAddress == nullptr) return CV_PORTADDR_NO_ANSWER;
  HANDLE hDevice = INVALID_HANDLE_VALUE;
  if (IOpenDeviceFile(pszPath, &hDevice) != 1) return CV_PORTADDR_NO_ANSWER;

  BYTE* pbData = static_cast<BYTE*>(LocalAlloc(LPTR, 512));
  int iAnswer = CV_PORTADDR_NO_ANSWER;
  if (pbData != nullptr) {
    BYTE abRequest[80] = {};
    SCSI_PASS_THROUGH_DIRECT sptd = {};
    sptd.Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
    sptd.PathId = 0;
    sptd.TargetId = 1;
    sptd.Lun = 0;
    sptd.CdbLength = 6;
    sptd.SenseInfoLength = kSenseLength;
    sptd.DataIn = SCSI_IOCTL_DATA_IN;
    sptd.DataTransferLength = 512;
    sptd.TimeOutValue = 2;
    sptd.DataBuffer = pbData;
    sptd.SenseInfoOffset = kSenseOffset;
    const UCHAR abInquiry[6] = {0x12, 0, 0, 0, 0x20, 0};  // INQUIRY, 32 bytes
    std::memcpy(sptd.Cdb, abInquiry, sizeof(abInquiry));
    // The record goes to the front of the larger zeroed buffer, leaving the area behind it for the
    // sense data that SenseInfoOffset points to.
    std::memcpy(abRequest, &sptd, sizeof(sptd));
    if (BSendDeviceControl(hDevice, IOCTL_SCSI_PASS_THROUGH_DIRECT, abRequest, sizeof(abRequest)) &&
        (pbData[36] | pbData[37] | pbData[38] | pbData[39]) != 0) {
      StringCchPrintfW(pszAddress, CV_PORT_ADDRESS_CCH, u"%u.%u.%u.%u", pbData[36], pbData[37], pbData[38],
                       pbData[39]);
      iAnswer = CV_PORTADDR_FOUND;
    }
    LocalFree(pbData);
  }
  // Reached on success, on a refused request and on a failed allocation alike, so the device does
  // not stay open.
  BCloseDeviceFile(&hDevice);
  return iAnswer;
}

// Opens the subkey just for one read. A subkey that cannot be opened gives 5 whatever the cause,
// so the result is good for a comparison with ERROR_SUCCESS, not for telling why it failed. On
// entry *pcbData must hold the buffer's size in bytes.
LONG CCVCommon::IReadRegistryValue(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValue, DWORD* pdwType, BYTE* pbData,
                                   DWORD* pcbData) {
  HKEY hSub = nullptr;
  if (RegOpenKeyW(hKey, pszSubKey, &hSub) != ERROR_SUCCESS) return 5;
  LONG lResult = RegQueryValueExW(hSub, pszValue, nullptr, pdwType, pbData, pcbData);
  RegCloseKey(hSub);
  return lResult;
}
