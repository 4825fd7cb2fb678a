/*
 * Keeps the shared state of the common helper object and gives it text, printer and version
 * lookups. The UI language is held once for the module and shared by all instances, while the
 * destructor releases what a single instance gathered. The lookups ask the system for a size,
 * allocate a zero-filled LocalAlloc buffer and then call again to fill it. Buffers handed out
 * through a pointer belong to the caller, and that pointer is cleared first, so it stays null when
 * a later step fails.
 */
#include "common/cvcommon.h"

#include <cstring>

#include "common/appdetector.h"
#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/memory.h"
#include "platform/base/module.h"
#include "platform/base/sysinfo.h"
#include "platform/base/version.h"
#include "platform/base/wstring.h"
#include "platform/spooler/winspool.h"

namespace {

// The module's UI-language cache; no lock (a LANGID is written whole).
LANGID g_wUILanguage = 0x0409;
// Set by the first read and by VSetUILanguage alike, so a language recorded before the first query
// is not replaced by the user's default.
bool g_fUILanguageRead = false;

// Code pages whose conversions take no flags.
bool IsFlaglessCodePage(UINT uCodePage) { return uCodePage == CP_UTF8 || uCodePage == CP_UTF7; }

}  // namespace

// Both rows list the same four features; only the option index differs, 0 when the application
// manages colours and 1 when the printer does.
const CVCOLORMGMTROW g_aColorMgmtKeywords[2] = {
    {u"ApplicationManagedColors", {{u"CVRGB", 0}, {u"CVCMYK", 0}, {u"CVInputColorSpace", 0}, {u"CVColorMgmt", 0}}},
    {u"PrinterManagedColors", {{u"CVRGB", 1}, {u"CVCMYK", 1}, {u"CVInputColorSpace", 1}, {u"CVColorMgmt", 1}}},
};

CCVCommon::CCVCommon() = default;

CCVCommon::~CCVCommon() {
  if (m_pScratch != nullptr) LocalFree(m_pScratch);
  m_pScratch = nullptr;
  if (m_pszStringMember != nullptr) LocalFree(m_pszStringMember);
  m_pszStringMember = nullptr;
  delete m_pAppDetector;
  m_pAppDetector = nullptr;
  // A module that was merely borrowed keeps its reference; only an owned one is released here.
  if (m_hOptionalModule != nullptr && m_fOwnsOptionalModule) {
    FreeLibrary(m_hOptionalModule);
    m_hOptionalModule = nullptr;
    m_fOwnsOptionalModule = FALSE;
  }
  VFreeOptionListCache();
}

// ---- UI language

LANGID CCVCommon::WGetUILanguage() {
  if (!g_fUILanguageRead) {
    g_wUILanguage = GetUserDefaultUILanguage();
    g_fUILanguageRead = true;
  }
  return g_wUILanguage;
}

void CCVCommon::VSetUILanguage(LANGID wLanguage) {
  g_wUILanguage = wLanguage;
  g_fUILanguageRead = true;
}

// ---- text conversions

BOOL CCVCommon::BWideToNarrow(LPCWSTR pszWide, LPSTR* ppszNarrow, UINT uCodePage) {
  if (ppszNarrow == nullptr) return FALSE;
  *ppszNarrow = nullptr;
  if (pszWide == nullptr) return FALSE;
  // The length -1 makes the count include the terminator. The flags and both default-character
  // arguments stay zero because the UTF-8 and UTF-7 conversions reject other values.
  int cb = WideCharToMultiByte(uCodePage, 0, pszWide, -1, nullptr, 0, nullptr, nullptr);
  if (cb <= 0) return FALSE;
  int cbBuffer = cb * 2 + 2;
  LPSTR psz = static_cast<LPSTR>(LocalAlloc(LPTR, cbBuffer));
  if (psz == nullptr) return FALSE;
  if (WideCharToMultiByte(uCodePage, 0, pszWide, -1, psz, cbBuffer, nullptr, nullptr) <= 0) {
    LocalFree(psz);
    return FALSE;
  }
  *ppszNarrow = psz;
  return TRUE;
}

BOOL CCVCommon::BNarrowToWide(LPWSTR* ppszWide, LPCSTR pszNarrow, UINT uCodePage) {
  if (ppszWide == nullptr) return FALSE;
  *ppszWide = nullptr;
  if (pszNarrow == nullptr) return FALSE;
  // MB_PRECOMPOSED would make the UTF-8 and UTF-7 conversions fail with an invalid-flags error.
  DWORD dwFlags = IsFlaglessCodePage(uCodePage) ? 0 : MB_PRECOMPOSED;
  int cch = MultiByteToWideChar(uCodePage, dwFlags, pszNarrow, -1, nullptr, 0);
  if (cch <= 0) return FALSE;
  // One WCHAR beyond the counted terminator: "abc" gives cch 4 and a buffer of 5 WCHARs, 10 bytes.
  LPWSTR psz = static_cast<LPWSTR>(LocalAlloc(LPTR, (cch + 1) * sizeof(WCHAR)));
  if (psz == nullptr) return FALSE;
  if (MultiByteToWideChar(uCodePage, dwFlags, pszNarrow, -1, psz, cch + 1) <= 0) {
    LocalFree(psz);
    return FALSE;
  }
  *ppszWide = psz;
  return TRUE;
}

// ---- printer data and information

namespace {

// A null pszKey selects plain printer data, any other key the keyed call; both share the same
// two-pass read.
BOOL BReadValue(HANDLE hPrinter, LPCWSTR pszKey, LPCWSTR pszValue, BYTE** ppData) {
  if (ppData == nullptr) return FALSE;
  *ppData = nullptr;
  if (hPrinter == nullptr || pszValue == nullptr) return FALSE;
  auto read = [&](BYTE* pb, DWORD cb, DWORD* pcbNeeded) {
    DWORD dwType = 0;
    return pszKey != nullptr ? GetPrinterDataExW(hPrinter, pszKey, pszValue, &dwType, pb, cb, pcbNeeded)
                             : GetPrinterDataW(hPrinter, const_cast<LPWSTR>(pszValue), &dwType, pb, cb, pcbNeeded);
  };
  DWORD cbNeeded = 0;
  // The sizing call must answer ERROR_MORE_DATA, so an existing but empty value counts as
  // unreadable.
  if (read(nullptr, 0, &cbNeeded) != ERROR_MORE_DATA || cbNeeded == 0) return FALSE;
  DWORD cbBuffer = cbNeeded * 2 + 2;
  BYTE* pb = static_cast<BYTE*>(LocalAlloc(LPTR, cbBuffer));
  if (pb == nullptr) return FALSE;
  // Only cbNeeded bytes are offered, which keeps the rest of the buffer zero: a 10-byte value gets
  // 22 bytes, the last 12 untouched. A value that grew since the sizing call fails here and is not
  // retried.
  if (read(pb, cbNeeded, &cbNeeded) != ERROR_SUCCESS) {
    LocalFree(pb);
    return FALSE;
  }
  *ppData = pb;
  return TRUE;
}

}  // namespace

BOOL BReadPrinterData(HANDLE hPrinter, LPCWSTR pszValue, BYTE** ppData) {
  return BReadValue(hPrinter, nullptr, pszValue, ppData);
}

BOOL BReadPrinterDataEx(HANDLE hPrinter, LPCWSTR pszKey, LPCWSTR pszValue, BYTE** ppData) {
  // Refused here because BReadValue would take a null key as a request for plain printer data.
  if (pszKey == nullptr) {
    if (ppData != nullptr) *ppData = nullptr;
    return FALSE;
  }
  return BReadValue(hPrinter, pszKey, pszValue, ppData);
}

BOOL BReadPrinterDataDword(HANDLE hPrinter, LPCWSTR pszValue, DWORD* pdwValue) {
  if (hPrinter == nullptr || pszValue == nullptr || pdwValue == nullptr) return FALSE;
  DWORD dwType = 0, dwValue = 0, cbNeeded = 0;
  DWORD dwStatus = GetPrinterDataW(hPrinter, const_cast<LPWSTR>(pszValue), &dwType, reinterpret_cast<BYTE*>(&dwValue),
                                   sizeof(dwValue), &cbNeeded);
  // The type is not examined, only the size: a 2-byte value is read without error but rejected.
  // The result goes through a local, so *pdwValue keeps its old content on failure.
  if (dwStatus != ERROR_SUCCESS || cbNeeded != sizeof(DWORD)) return FALSE;
  *pdwValue = dwValue;
  return TRUE;
}

DWORD CCVCommon::IGetPrinterDataEx(HANDLE hPrinter, const void* pContext, const void* pContext2, LPCWSTR pszKey,
                                   LPCWSTR pszValue, BYTE* pbOut, DWORD cbOut) {
  // The contexts are only tested for null; nothing is read through them.
  if (pContext == nullptr || pContext2 == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return ERROR_INVALID_HANDLE;
  }
  // The needed size stays local, so a caller that gets ERROR_MORE_DATA does not learn how large
  // its buffer must be.
  DWORD dwType = 0, cbNeeded = 0;
  return GetPrinterDataExW(hPrinter, pszKey, pszValue, &dwType, pbOut, cbOut, &cbNeeded);
}

BOOL CCVCommon::BGetPrinterName(HANDLE hPrinter, LPWSTR* ppszName) {
  if (ppszName == nullptr) return FALSE;
  *ppszName = nullptr;
  DWORD cbNeeded = 0;
  // This call is expected to fail; only the size it reports matters.
  GetPrinterW(hPrinter, 2, nullptr, 0, &cbNeeded);
  if (cbNeeded == 0) return FALSE;
  BYTE* pb = static_cast<BYTE*>(LocalAlloc(LPTR, cbNeeded));
  if (pb == nullptr) return FALSE;
  BOOL fOk = FALSE;
  if (GetPrinterW(hPrinter, 2, pb, cbNeeded, &cbNeeded)) {
    const PRINTER_INFO_2W* pInfo = reinterpret_cast<const PRINTER_INFO_2W*>(pb);
    if (pInfo->pPrinterName != nullptr) {
      size_t cch = wcslen(pInfo->pPrinterName);
      // The name points into the printer record, so it needs its own copy before that record is
      // freed.
      LPWSTR psz = static_cast<LPWSTR>(LocalAlloc(LPTR, (cch + 1) * sizeof(WCHAR)));
      if (psz != nullptr) {
        std::memcpy(psz, pInfo->pPrinterName, cch * sizeof(WCHAR));
        *ppszName = psz;
        fOk = TRUE;
      }
    }
  }
  LocalFree(pb);
  return fOk;
}

BOOL CCVCommon::IGetDriverInfo3(HANDLE hPrinter, DRIVER_INFO_3W** ppInfo) {
  if (ppInfo == nullptr) return FALSE;
  *ppInfo = nullptr;
  DWORD cbNeeded = 0;
  GetPrinterDriverW(hPrinter, nullptr, 3, nullptr, 0, &cbNeeded);
  if (cbNeeded == 0) return FALSE;
  BYTE* pb = static_cast<BYTE*>(LocalAlloc(LPTR, cbNeeded));
  if (pb == nullptr) return FALSE;
  BOOL fOk = GetPrinterDriverW(hPrinter, nullptr, 3, pb, cbNeeded, &cbNeeded);
  if (!fOk) {
    LocalFree(pb);
    // none
    return FALSE;
  }
  *ppInfo = reinterpret_cast<DRIVER_INFO_3W*>(pb);
  return fOk;
}

BOOL CCVCommon::BHasDriverPrivateDevmode(const PRINTER_INFO_2W* pInfo) {
  if (pInfo == nullptr || pInfo->pDevMode == nullptr) return FALSE;
  const DEVMODEW* pdm = pInfo->pDevMode;
  // The private part starts dmSize bytes into the record and must hold at least the 4 signature
  // bytes before they are read.
  if (pdm->dmDriverExtra < sizeof(DWORD)) return FALSE;
  DWORD dwSignature = 0;
  // Copied bytewise because dmSize need not leave the signature on a DWORD boundary.
  std::memcpy(&dwSignature, reinterpret_cast<const BYTE*>(pdm) + pdm->dmSize, sizeof(dwSignature));
  return dwSignature == CV_SIGNATURE_PRIV;
}

BOOL CCVCommon::BGetFileVersionString(LPCWSTR pszFile, LPSTR pszVersion, BOOL* pfHasVersion) {
  if (pszVersion != nullptr) pszVersion[0] = '\0';
  if (pszFile == nullptr || pszVersion == nullptr) return FALSE;
  DWORD dwHandle = 0;
  DWORD cb = GetFileVersionInfoSizeW(pszFile, &dwHandle);
  if (cb == 0) return FALSE;
  // Set as soon as version data is found, so it can be TRUE although the function later returns
  // FALSE with an empty text. It is never set to FALSE; the caller must initialise it.
  if (pfHasVersion != nullptr) *pfHasVersion = TRUE;
  BYTE* pb = static_cast<BYTE*>(LocalAlloc(LPTR, cb));
  if (pb == nullptr) return FALSE;
  BOOL fOk = FALSE;
  VS_FIXEDFILEINFO* pFixed = nullptr;
  UINT uLen = 0;
  if (GetFileVersionInfoW(pszFile, 0, cb, pb) &&
      VerQueryValueW(pb, u"\\", reinterpret_cast<LPVOID*>(&pFixed), &uLen) && pFixed != nullptr &&
      uLen >= sizeof(VS_FIXEDFILEINFO)) {
    StringCchPrintfA(pszVersion, 256, "%u.%u.%u.%u", HIWORD(pFixed->dwFileVersionMS), LOWORD(pFixed->dwFileVersionMS),
                     HIWORD(pFixed->dwFileVersionLS), LOWORD(pFixed->dwFileVersionLS));
    fOk = TRUE;
  }
  LocalFree(pb);
  return fOk;
}
