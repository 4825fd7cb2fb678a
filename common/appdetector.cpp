#include "common/appdetector.h"

#include <cstring>

#include "common/cvcommon.h"
#include "platform/base/codepage.h"
#include "platform/base/memory.h"
#include "platform/base/module.h"
#include "platform/base/version.h"
#include "platform/base/wstring.h"
#include "platform/registry/registry.h"
#include "platform/base/accounts.h"

const CVAPPTABLEROW g_aAppTable[CV_APP_TABLE_ROWS] = {
    {u"QUARKXPRESS", CV_ANY_VERSION, CV_ANY_VERSION, CV_ROW_ACTIVE, 0x00000000},
    {u"PHOTOED", CV_ANY_VERSION, CV_ANY_VERSION, CV_ROW_ACTIVE, 0x00000020},
    {u"QUARKXPRESS PASSPORT", CV_ANY_VERSION, CV_ANY_VERSION, CV_ROW_ACTIVE, 0x00000000},
    {u"EXCEL", CV_ANY_VERSION, CV_ANY_VERSION, CV_ROW_ACTIVE, 0x80008000},
    {u"PHOTOPNT", CV_ANY_VERSION, CV_ANY_VERSION, CV_ROW_ACTIVE, 0x00001000},
    {u"PHOTOSHP", CV_ANY_VERSION, CV_ANY_VERSION, CV_ROW_ACTIVE, 0x200B0001},
    {u"PHOTOSHOP", CV_ANY_VERSION, CV_ANY_VERSION, CV_ROW_ACTIVE, 0x200B0001},
    {u"POWERPNT", CV_ANY_VERSION, CV_ANY_VERSION, CV_ROW_ACTIVE, 0x80001000},
    {u"ACRORD32", CV_ANY_VERSION, CV_ANY_VERSION, CV_ROW_ACTIVE, 0x00000200},
    {u"ACROBAT", CV_ANY_VERSION, CV_ANY_VERSION, CV_ROW_ACTIVE, 0x0E020000},
    {u"ACAD", CV_ANY_VERSION, CV_ANY_VERSION, CV_ROW_ACTIVE, 0x00000100},
    {u"devcaps2", CV_ANY_VERSION, CV_ANY_VERSION, CV_ROW_ACTIVE, 0x00010000},
    {u"NOTEPAD", 0x0003000A, CV_ANY_VERSION, CV_ROW_ACTIVE, 0x0C000002},
    {u"NOTEPAD", 0x0003000B, 0x0000FFFF, CV_ROW_ACTIVE, 0x0C000002},
    {u"CORELDRW", CV_ANY_VERSION, CV_ANY_VERSION, CV_ROW_ACTIVE, 0x0C030090},
    {u"SPOOLSV", CV_ANY_VERSION, CV_ANY_VERSION, CV_ROW_ACTIVE, 0x20004000},
    {u"WINWORD", CV_ANY_VERSION, CV_ANY_VERSION, CV_ROW_ACTIVE, 0x9C000200},
    {u"MSPUB", CV_ANY_VERSION, CV_ANY_VERSION, CV_ROW_ACTIVE, 0x80000000},
    {u"MSACCESS", CV_ANY_VERSION, CV_ANY_VERSION, CV_ROW_ACTIVE, 0x10000200},
    {u"ADOBE_IL", 0x00040000, 0x00000000, CV_ROW_ACTIVE, 0x0C210000},
    {u"FREEHAND 8", CV_ANY_VERSION, CV_ANY_VERSION, CV_ROW_ACTIVE, 0x00010018},
    {u"FREEHAND 9", CV_ANY_VERSION, CV_ANY_VERSION, CV_ROW_ACTIVE, 0x00010018},
    {u"ILLUSTRA", 0x0004000A, 0x00000000, CV_ROW_ACTIVE, 0x0C210021},
    {u"ILLUSTRA", CV_ANY_VERSION, CV_ANY_VERSION, CV_ROW_ACTIVE, 0x00010021},
    {u"ImageReady", CV_ANY_VERSION, CV_ANY_VERSION, CV_ROW_ACTIVE, 0x00010000},
    {u"MAPINFOW", CV_ANY_VERSION, CV_ANY_VERSION, CV_ROW_ACTIVE, 0x00010000},
    {u"VectorWorks Viewer", CV_ANY_VERSION, CV_ANY_VERSION, CV_ROW_ACTIVE, 0x00010000},
    {u"InDesign", CV_ANY_VERSION, CV_ANY_VERSION, CV_ROW_ACTIVE, 0x00010000},
    {u"OUTLOOK", CV_ANY_VERSION, CV_ANY_VERSION, CV_ROW_ACTIVE, 0x40000000},
};

namespace {

LPWSTR PCopyWide(LPCWSTR psz, size_t cchMax) {
  size_t cch = wcsnlen(psz, cchMax);
  LPWSTR p = static_cast<LPWSTR>(LocalAlloc(LPTR, (cch + 1) * sizeof(WCHAR)));
  if (p != nullptr) std::memcpy(p, psz, cch * sizeof(WCHAR));
  return p;
}

template <class T>
void VFreeText(T*& p) {
  if (p != nullptr) LocalFree(p);
  p = nullptr;
}

// Replaces a stored text unless it is already equal; at most 260 characters.
BOOL BReplaceText(LPWSTR* ppsz, LPCWSTR pszNew) {
  if (pszNew == nullptr || *pszNew == 0) return FALSE;
  if (*ppsz != nullptr && wcscmp(*ppsz, pszNew) == 0) return TRUE;
  VFreeText(*ppsz);
  *ppsz = PCopyWide(pszNew, CCVAppDetector::kcchText);
  return *ppsz != nullptr;
}

// The upper-cased name up to its last '.'; the whole name when it has none
// and fWithoutDot, else null.
LPWSTR PMakeAppName(LPCWSTR pszName, bool fWithoutDot) {
  LPCWSTR pszDot = wcsrchr(pszName, u'.');
  if (pszDot == nullptr && !fWithoutDot) return nullptr;
  size_t cch = pszDot != nullptr ? static_cast<size_t>(pszDot - pszName) : wcslen(pszName);
  LPWSTR p = static_cast<LPWSTR>(LocalAlloc(LPTR, (cch + 1) * sizeof(WCHAR)));
  if (p == nullptr) return nullptr;
  std::memcpy(p, pszName, cch * sizeof(WCHAR));
  CharUpperW(p);
  return p;
}

constexpr LPCWSTR kVersionStringNames[12] = {
    u"FileDescription", u"Comments",        u"InternalName",     u"ProductName",
    u"CompanyName",     u"LegalCopyright",  u"ProductVersion",   u"LegalTrademarks",
    u"PrivateBuild",    u"FileVersion",     u"OriginalFilename", u"SpecialBuild",
};

}  // namespace

CCVAppDetector::CCVAppDetector() : m_pTable(g_aAppTable), m_cRows(CV_APP_TABLE_ROWS), m_dwFlags(kFlagsNotComputed) {}

CCVAppDetector::~CCVAppDetector() { VClear(); }

void CCVAppDetector::VClear() {
  VFreeText(m_pszBaseName);
  VFreeText(m_pszModulePath);
  VFreeText(m_pszAppName);
  VFreeText(m_pszFileDescription);
  VFreeText(m_pszGroups);
  VFreeText(m_pszMoreGroups);
  m_pTable = nullptr;
  m_cRows = 0;
  m_dwFlags = kFlagsNotComputed;
  m_dwVersionMS = m_dwVersionLS = 0;
}

BOOL CCVAppDetector::BDetect() {
  m_dwFlags = kFlagsNotComputed;
  if (m_pTable == nullptr) {
    m_pTable = g_aAppTable;
    m_cRows = CV_APP_TABLE_ROWS;
  }
  VFreeText(m_pszGroups);
  VFreeText(m_pszMoreGroups);
  m_pszGroups = static_cast<LPWSTR>(LocalAlloc(LPTR, kcchGroups * sizeof(WCHAR)));
  m_pszMoreGroups = static_cast<LPWSTR>(LocalAlloc(LPTR, kcchGroups * sizeof(WCHAR)));
  if (m_pszGroups == nullptr || m_pszMoreGroups == nullptr) return FALSE;

  WCHAR szPath[kcchText] = {};
  DWORD cch = GetModuleFileNameW(nullptr, szPath, kcchText);
  if (cch == 0 || cch >= kcchText) return FALSE;
  return BSetBaseName(szPath) && BSetModulePath(szPath) && BReadVersionStrings(0) &&
         BResolveGroupMembership(m_pszGroups, m_pszMoreGroups);
}

DWORD CCVAppDetector::DWLookup(LPCWSTR pszAppName, DWORD dwMajor, DWORD dwMinor) const {
  if (pszAppName == nullptr || m_pTable == nullptr) return 0;
  for (DWORD i = 0; i < m_cRows; i++) {
    if (BMatchRow(pszAppName, dwMajor, dwMinor, i)) return m_pTable[i].dwQuirks;
  }
  return 0;
}

DWORD CCVAppDetector::DWGetAppFlags() {
  if (m_dwFlags != kFlagsNotComputed) return m_dwFlags;
  m_dwFlags = DWLookup(m_pszAppName, m_dwVersionMS, m_dwVersionLS);
  return m_dwFlags;
}

DWORD CCVAppDetector::BSetAppNameA(LPCSTR pszModule) {
  LPWSTR pszWide = nullptr;
  if (!CCVCommon::BNarrowToWide(&pszWide, pszModule, CP_ACP)) return 0;
  LPWSTR pszApp = PMakeAppName(pszWide, true);
  LocalFree(pszWide);
  if (pszApp == nullptr) return 0;
  DWORD dw = DWLookup(pszApp, 0, 0);
  LocalFree(pszApp);
  return dw;
}

BOOL CCVAppDetector::BMatchRow(LPCWSTR pszAppName, DWORD dwMajor, DWORD dwMinor, DWORD iRow) const {
  if (m_pTable == nullptr || iRow >= m_cRows || pszAppName == nullptr) return FALSE;
  const CVAPPTABLEROW& row = m_pTable[iRow];
  if ((row.dwRowFlags & CV_ROW_ACTIVE) == 0 || _wcsicmp(row.pszName, pszAppName) != 0) return FALSE;
  if (dwMajor == CV_ANY_VERSION && dwMinor == CV_ANY_VERSION) return TRUE;
  if (row.dwMajor == CV_ANY_VERSION && row.dwMinor == CV_ANY_VERSION) return TRUE;
  if (row.dwMajor == dwMajor && row.dwMinor == CV_ANY_VERSION) return TRUE;
  return row.dwMajor == dwMajor && row.dwMinor == dwMinor;
}

BOOL CCVAppDetector::BSetBaseName(LPCWSTR pszPath) {
  VFreeText(m_pszBaseName);
  VFreeText(m_pszAppName);
  if (pszPath == nullptr) return FALSE;
  LPCWSTR pszSlash = wcsrchr(pszPath, u'\\');
  if (pszSlash == nullptr) return FALSE;
  LPCWSTR pszName = pszSlash + 1;
  if (!CCVCommon::BWideToNarrow(pszName, &m_pszBaseName, CP_UTF8)) return FALSE;
  m_pszAppName = PMakeAppName(pszName, false);
  return m_pszAppName != nullptr;
}

BOOL CCVAppDetector::BSetModulePath(LPCWSTR pszPath) { return BReplaceText(&m_pszModulePath, pszPath); }

BOOL CCVAppDetector::BSetFileDescription(LPCWSTR pszText) { return BReplaceText(&m_pszFileDescription, pszText); }

BOOL CCVAppDetector::BReadVersionStrings(DWORD dwIndex) {
  if (m_pszModulePath == nullptr || dwIndex >= 12) return FALSE;
  DWORD dwHandle = 0;
  DWORD cb = GetFileVersionInfoSizeW(m_pszModulePath, &dwHandle);
  if (cb == 0) return FALSE;
  BYTE* pb = static_cast<BYTE*>(LocalAlloc(LPTR, cb));
  if (pb == nullptr) return FALSE;
  BOOL fOk = FALSE;
  VS_FIXEDFILEINFO* pFixed = nullptr;
  UINT uLen = 0;
  if (GetFileVersionInfoW(m_pszModulePath, 0, cb, pb) &&
      VerQueryValueW(pb, u"\\", reinterpret_cast<LPVOID*>(&pFixed), &uLen)) {
    fOk = TRUE;
    if (pFixed != nullptr && uLen >= sizeof(VS_FIXEDFILEINFO)) {
      m_dwVersionMS = pFixed->dwFileVersionMS;
      m_dwVersionLS = pFixed->dwFileVersionLS;
    }
    WORD wLanguage = 0x0409, wCodePage = 0x04E4;
    WORD* pwTranslation = nullptr;
    if (VerQueryValueW(pb, u"\\VarFileInfo\\Translation", reinterpret_cast<LPVOID*>(&pwTranslation), &uLen) &&
        pwTranslation != nullptr && uLen >= 4) {
      wLanguage = pwTranslation[0];
      wCodePage = pwTranslation[1];
    }
    WCHAR szQuery[80];
    StringCchPrintfW(szQuery, 80, u"\\StringFileInfo\\%04x%04x\\%s", wLanguage, wCodePage,
                     kVersionStringNames[dwIndex]);
    LPWSTR pszValue = nullptr;
    if (VerQueryValueW(pb, szQuery, reinterpret_cast<LPVOID*>(&pszValue), &uLen) && pszValue != nullptr &&
        uLen > 0) {
      WCHAR szText[kcchText] = {};
      lstrcpynW(szText, pszValue, static_cast<int>(uLen < kcchText ? uLen + 1 : kcchText));
      BSetFileDescription(szText);
    }
  }
  LocalFree(pb);
  return fOk;
}

BOOL CCVAppDetector::BResolveGroupMembership(LPWSTR pszGroups, LPWSTR pszMoreGroups) {
  if (pszGroups == nullptr || pszMoreGroups == nullptr) return FALSE;
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows\\CurrentVersion\\Group Policy\\GroupMembership",
                    0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS) {
    return FALSE;
  }
  DWORD dwCount = 0, dwType = 0, cb = sizeof(dwCount);
  if (RegQueryValueExW(hKey, u"Count", nullptr, &dwType, reinterpret_cast<BYTE*>(&dwCount), &cb) != ERROR_SUCCESS ||
      dwType != REG_DWORD) {
    dwCount = 0;
  }
  BOOL fAdded = FALSE;
  for (DWORD i = 0; i < dwCount && i < 1000; i++) {
    WCHAR szValueName[32];
    StringCchPrintfW(szValueName, 32, u"Group%u", i);
    WCHAR szSid[kcchText + 1] = {};
    cb = kcchText * sizeof(WCHAR);
    if (RegQueryValueExW(hKey, szValueName, nullptr, &dwType, reinterpret_cast<BYTE*>(szSid), &cb) != ERROR_SUCCESS)
      continue;
    PSID pSid = nullptr;
    if (!ConvertStringSidToSidW(szSid, &pSid)) continue;
    // Sizes first, then the names.
    DWORD cchName = 0, cchDomain = 0;
    SID_NAME_USE eUse = SidTypeUnknown;
    LookupAccountSidW(nullptr, pSid, nullptr, &cchName, nullptr, &cchDomain, &eUse);
    LPWSTR pszName = cchName > 0 ? static_cast<LPWSTR>(LocalAlloc(LPTR, cchName * sizeof(WCHAR))) : nullptr;
    LPWSTR pszDomain = cchDomain > 0 ? static_cast<LPWSTR>(LocalAlloc(LPTR, cchDomain * sizeof(WCHAR))) : nullptr;
    BOOL fFound = pszName != nullptr && pszDomain != nullptr &&
                  LookupAccountSidW(nullptr, pSid, pszName, &cchName, pszDomain, &cchDomain, &eUse);
    LocalFree(pSid);
    if (pszDomain != nullptr) LocalFree(pszDomain);
    if (!fFound || !(eUse == SidTypeGroup || (pszName[0] != 0 && cchDomain > 0))) {
      if (pszName != nullptr) LocalFree(pszName);
      continue;
    }
    size_t cchText = wcslen(pszName);
    LPWSTR pszChosen = pszGroups;
    if (wcslen(pszGroups) + 1 + cchText > kcchGroups - 1) {
      pszChosen = pszMoreGroups;
      if (wcslen(pszMoreGroups) + 1 + cchText > kcchGroups - 1) {
        LocalFree(pszName);
        break;
      }
    }
    if (i > 0) StringCchCatW(pszChosen, kcchGroups, u";");
    StringCchCatW(pszChosen, kcchGroups, pszName);
    LocalFree(pszName);
    fAdded = TRUE;
  }
  RegCloseKey(hKey);
  return fAdded;
}
