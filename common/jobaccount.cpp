/*
 * Works out the texts that identify a print job: its user, a printable name and the user's domain.
 * A NetWare name found in the environment can be saved to an ini file, and the job-record reader
 * later puts the saved name in place of the spooler's user name. Job naming tries the document
 * title, then the submission date from the job record, then a fixed word, moving on while the
 * buffer is empty. Strings and records returned through pointer parameters are LocalAlloc blocks
 * the caller frees; job names and domains go into the caller's own buffers.
 */
#include "common/jobaccount.h"

#include <cstring>
#include <string>

#include "common/cvcommon.h"
#include "platform/base/codepage.h"
#include "platform/base/memory.h"
#include "platform/base/profile.h"
#include "platform/base/sysinfo.h"
#include "platform/base/wstring.h"
#include "platform/base/wtime.h"
#include "platform/base/sync.h"
#include "platform/registry/registry.h"
#include "platform/base/accounts.h"
#include "platform/spooler/winspool.h"

namespace {

// A bare file name makes the profile functions use the Windows directory. BGetJobInfo2 spells the
// same file, section and key as narrow literals, so a change here must be made there too.
constexpr WCHAR kIniFile[] = u"cvxnwuser.ini";
constexpr WCHAR kSection[] = u"NWUSERNAME";

// LPTR zeroes the block, so the extra element is already the terminator.
LPWSTR PDuplicate(LPCWSTR psz, size_t cch) {
  LPWSTR p = static_cast<LPWSTR>(LocalAlloc(LPTR, (cch + 1) * sizeof(WCHAR)));
  if (p != nullptr) {
    for (size_t i = 0; i < cch; i++) p[i] = psz[i];
  }
  return p;
}

// Takes over pszNew and frees the old string, so *ppsz must be null or a LocalAlloc block on
// entry, not uninitialised.
void VReplace(LPWSTR* ppsz, LPWSTR pszNew) {
  if (*ppsz != nullptr) LocalFree(*ppsz);
  *ppsz = pszNew;
}

}  // namespace

// The NWUSERNAME environment variable wins over the Windows logon name. With fSave the ini file
// follows the environment: the name is stored when the variable is set, and a stored one is
// removed when it is not.
BOOL BGetNetWareUserName(LPWSTR* ppszName, BOOL fSave) {
  if (ppszName == nullptr) return FALSE;

  WCHAR szName[258] = {};
  DWORD cch = GetEnvironmentVariableW(u"NWUSERNAME", szName, 258);
  // A value that does not fit makes the call return the size it needs, at least 258, so a missing
  // and an overlong variable both fall through to the Windows name.
  if (cch > 0 && cch < 258) {
    LPWSTR pszCopy = PDuplicate(szName, cch);
    if (pszCopy == nullptr) return FALSE;
    VReplace(ppszName, pszCopy);
    if (fSave) {
      WritePrivateProfileStringW(kSection, u"NOVELL", u"1", kIniFile);
      WritePrivateProfileStringW(kSection, u"NWUSERNAME", szName, kIniFile);
      // The call with three nulls flushes the cached ini file to disk.
      WritePrivateProfileStringW(nullptr, nullptr, nullptr, kIniFile);
    }
    return TRUE;
  }

  if (fSave) {
    // Only the presence of USERNAME matters, so two characters are enough: for "alice" the call
    // returns the needed size 6, which still passes the test for more than 0.
    WCHAR szUser[2];
    DWORD cchUser = GetEnvironmentVariableW(u"USERNAME", szUser, 2);
    if (cchUser > 0 && GetPrivateProfileIntW(kSection, u"NOVELL", 0, kIniFile) != 0) {
      // A null key deletes the whole section, so BGetJobInfo2 no longer finds a stale name.
      WritePrivateProfileStringW(kSection, nullptr, nullptr, kIniFile);
      WritePrivateProfileStringW(nullptr, nullptr, nullptr, kIniFile);
    }
  }

  DWORD cchUser = 257;
  if (GetUserNameW(szName, &cchUser) && szName[0] != 0) {
    LPWSTR pszCopy = PDuplicate(szName, wcsnlen(szName, 257));
    if (pszCopy != nullptr) {
      VReplace(ppszName, pszCopy);
      return TRUE;
    }
  }
  // When no name is found, the caller's old string is freed and the pointer becomes null.
  VReplace(ppszName, nullptr);
  return FALSE;
}

// ---- job names

namespace {

// Application prefixes removed from long document names, in this order.
constexpr LPCWSTR kDocumentPrefixes[] = {
    u"Microsoft Word - ",   u"Microsoft PowerPoint - ", u"Microsoft Outlook - ",   u"Harvard Graphics - ",
    u"Word Pro - ",         u"1-2-3 - ",                u"Lotus Organizer - ",     u"Freelance Graphics - ",
    u"iGrafx Designer 1 - ", u"iGrafx Image ",
};

// Ranges that a UTF-8 PJL string does not carry (inclusive).
constexpr struct {
  WCHAR chFirst;
  WCHAR chLast;
} kUtf8Ranges[] = {
    {0x007F, 0x009F}, {0x0218, 0x02FF}, {0x0346, 0x035F}, {0x0362, 0x0400}, {0x04FA, 0x0EDB},
    {0x0EDE, 0x10FF}, {0x11FA, 0x1DFF}, {0x1EFA, 0x1FFF}, {0x2047, 0x209F}, {0x20AD, 0x20CF},
    {0x20E2, 0x245F}, {0x24EB, 0x2FFF}, {0x31A0, 0x31FF}, {0x3244, 0x325F}, {0x32B1, 0x32BF},
    {0x33FF, 0x4DFF}, {0xA000, 0xABFF}, {0xD7A4, 0xF8FF}, {0xFA2E, 0xFF00}, {0xFFEF, 0xFFFF},
};

// Single code points that a UTF-8 PJL string does not carry (ascending).
constexpr WCHAR kUtf8Singles[] = {
    0x0022, 0x002F, 0x01F6, 0x01F7, 0x01F8, 0x01F9, 0x040D, 0x0450, 0x045D, 0x0487, 0x0488, 0x0489, 0x048A, 0x048B,
    0x048C, 0x048D, 0x048E, 0x048F, 0x04C5, 0x04C6, 0x04C9, 0x04CA, 0x04CD, 0x04CE, 0x04CF, 0x04EC, 0x04ED, 0x04F6,
    0x04F7, 0x115A, 0x115B, 0x115C, 0x115D, 0x115E, 0x115F, 0x1160, 0x11A3, 0x11A4, 0x11A5, 0x11A6, 0x11A7, 0x1E9C,
    0x1E9D, 0x1E9E, 0x1E9F, 0x200B, 0x200C, 0x200D, 0x200E, 0x200F, 0x2028, 0x2029, 0x202A, 0x202B, 0x202C, 0x202D,
    0x202E, 0x202F, 0x3038, 0x3039, 0x303A, 0x303B, 0x303C, 0x303D, 0x303E, 0x3040, 0x3095, 0x3096, 0x3097, 0x3098,
    0x309F, 0x30A0, 0x30FF, 0x3100, 0x3101, 0x3102, 0x3103, 0x3104, 0x312D, 0x312E, 0x312F, 0x3130, 0x3165, 0x318F,
    0x321D, 0x321E, 0x321F, 0x327C, 0x327D, 0x327E, 0x32CC, 0x32CD, 0x32CE, 0x32CF, 0x32FF, 0x3377, 0x3378, 0x3379,
    0x337A, 0x33DE, 0x33DF, 0xFF5F, 0xFF60, 0xFFBF, 0xFFC0, 0xFFC1, 0xFFC8, 0xFFC9, 0xFFD0, 0xFFD1, 0xFFD8, 0xFFD9,
    0xFFDD, 0xFFDE, 0xFFDF, 0xFFE7,
};
// Stops the build when an entry is lost or added by accident while the table is edited.
static_assert(sizeof(kUtf8Singles) / sizeof(kUtf8Singles[0]) == 116);

// Binary search over the half-open range [lo, hi); it relies on the table staying in ascending
// order.
bool IsBinaryMember(WCHAR ch) {
  size_t lo = 0, hi = sizeof(kUtf8Singles) / sizeof(kUtf8Singles[0]);
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (kUtf8Singles[mid] == ch) return true;
    if (kUtf8Singles[mid] < ch) lo = mid + 1;
    else hi = mid;
  }
  return false;
}

// The range 0xD7A4 to 0xF8FF includes the surrogates, so a character outside the basic plane
// counts as two unsafe units and becomes two tildes.
bool IsUtf8Unsafe(WCHAR ch) {
  if (ch < 0x20 || ch == 0x22) return true;
  for (const auto& r : kUtf8Ranges) {
    if (ch >= r.chFirst && ch <= r.chLast) return true;
  }
  return IsBinaryMember(ch);
}

// Cuts the text to CV_JOB_NAME_CCH - 1 characters; the target must hold CV_JOB_NAME_CCH.
void VCopyJobName(LPWSTR pszJobName, LPCWSTR pszText) {
  size_t cch = wcsnlen(pszText, CV_JOB_NAME_CCH - 1);
  for (size_t i = 0; i < cch; i++) pszJobName[i] = pszText[i];
  pszJobName[cch] = 0;
}

}  // namespace

// Works in place and keeps the length, one tilde for each unsafe character. A null or unknown
// encoding gets the strictest set, 0x20 to 0x7E without the double quote. The result tells whether
// something was replaced, not whether the call succeeded.
BOOL CCVCommon::BSanitizePJLText(LPWSTR pszText, LPCWSTR pszEncoding) {
  if (pszText == nullptr) return FALSE;
  enum { k7Bit, k8Bit, kUtf8 } eEncoding = k7Bit;
  if (pszEncoding != nullptr && _wcsicmp(pszEncoding, CV_ENCODING_UTF8) == 0) eEncoding = kUtf8;
  else if (pszEncoding != nullptr && _wcsicmp(pszEncoding, CV_ENCODING_8BIT) == 0) eEncoding = k8Bit;
  BOOL fReplaced = FALSE;
  bool fOnlyTildes = true;
  for (LPWSTR p = pszText; *p != 0; p++) {
    WCHAR ch = *p;
    bool fUnsafe;
    switch (eEncoding) {
      case kUtf8: fUnsafe = IsUtf8Unsafe(ch); break;
      case k8Bit: fUnsafe = ch < 0x20 || ch > 0xFF || ch == 0x22; break;
      default: fUnsafe = ch < 0x20 || ch > 0x7E || ch == 0x22; break;
    }
    if (fUnsafe) {
      *p = u'~';
      fReplaced = TRUE;
    }
    if (*p != u'~') fOnlyTildes = false;
  }
  // A text with nothing readable left is emptied, which sends VMakeJobName to its next source: in
  // 7-bit, two Chinese characters become "~~" and then "". A text that was only tildes from the
  // start is kept.
  if (fReplaced && fOnlyTildes) pszText[0] = 0;
  return fReplaced;
}

// Rewrites the locale's short date with slashes and two-digit parts, so "5.7.2024" becomes
// "05/07/2024". The order of day, month and year stays that of the locale.
BOOL CCVCommon::BFormatShortDate(const SYSTEMTIME* pst, LPWSTR* ppszDate) {
  if (ppszDate == nullptr) return FALSE;
  *ppszDate = nullptr;
  if (pst == nullptr) return FALSE;
  int cch = GetDateFormatW(LOCALE_USER_DEFAULT, LOCALE_NOUSEROVERRIDE, pst, nullptr, nullptr, 0);
  if (cch <= 0) return FALSE;
  std::u16string text(static_cast<size_t>(cch), u'\0');
  if (GetDateFormatW(LOCALE_USER_DEFAULT, LOCALE_NOUSEROVERRIDE, pst, nullptr, text.data(), cch) <= 0) return FALSE;
  // The reported size counts the terminator, which must not end up in the last part.
  text.resize(wcsnlen(text.c_str(), text.size()));
  std::u16string result;
  size_t iPart = 0, start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of(u"/-.", start);
    if (end == std::u16string::npos) end = text.size();
    std::u16string part = text.substr(start, end - start);
    if (part.size() == 1) part.insert(part.begin(), u'0');
    // Only the first three parts are joined with a slash, so the empty part after a trailing
    // separator, as in "5.7.2024.", adds nothing.
    if (iPart > 0 && iPart < 3) result += u'/';
    result += part;
    iPart++;
    start = end + 1;
  }
  LPWSTR psz = static_cast<LPWSTR>(LocalAlloc(LPTR, (result.size() + 1) * sizeof(WCHAR)));
  if (psz == nullptr) return FALSE;
  std::memcpy(psz, result.c_str(), result.size() * sizeof(WCHAR));
  *ppszDate = psz;
  return TRUE;
}

// The strings of a JOB_INFO_2W lie in the same block as the record, so one LocalFree releases
// everything and no string may be used after it.
BOOL CCVCommon::BGetJobInfo2(HANDLE hPrinter, DWORD dwJobId, JOB_INFO_2W** ppInfo) {
  if (ppInfo == nullptr) return FALSE;
  *ppInfo = nullptr;
  if (hPrinter == nullptr) return FALSE;
  DWORD cbNeeded = 0;
  GetJobW(hPrinter, dwJobId, 2, nullptr, 0, &cbNeeded);
  if (cbNeeded < sizeof(JOB_INFO_2W)) return FALSE;

  // A NetWare user recorded for this machine stands for the job's user; it
  // goes behind the record in the same block.
  char szNetWare[128] = {};
  GetPrivateProfileStringA("NWUSERNAME", "NWUSERNAME", "", szNetWare, sizeof(szNetWare), "cvxnwuser.ini");
  LPWSTR pszNetWare = nullptr;
  if (szNetWare[0] != 0) BNarrowToWide(&pszNetWare, szNetWare, CP_ACP);
  // Rounds up to a multiple of 8, for example 613 to 616, so the appended name starts aligned and
  // clear of the spooler's data.
  size_t cbRecord = (static_cast<size_t>(cbNeeded) + 7) & ~size_t(7);
  size_t cbName = pszNetWare != nullptr ? (wcslen(pszNetWare) + 1) * sizeof(WCHAR) : 0;

  BYTE* pb = static_cast<BYTE*>(LocalAlloc(LPTR, cbRecord + cbName));
  BOOL fOk = FALSE;
  // Fails if the job has gone or its data has outgrown the block since the size was asked.
  if (pb != nullptr && GetJobW(hPrinter, dwJobId, 2, pb, cbNeeded, &cbNeeded)) {
    JOB_INFO_2W* pInfo = reinterpret_cast<JOB_INFO_2W*>(pb);
    if (pInfo->pDocument != nullptr) {
      // Only the pointer moves forward inside the block: "C:\docs\a.txt" is reported as "a.txt".
      LPWSTR psz = wcsrchr(pInfo->pDocument, u'/');
      if (psz != nullptr) pInfo->pDocument = psz + 1;
      psz = wcsrchr(pInfo->pDocument, u'\\');
      if (psz != nullptr) pInfo->pDocument = psz + 1;
    }
    if (pszNetWare != nullptr) {
      LPWSTR pszUser = reinterpret_cast<LPWSTR>(pb + cbRecord);
      std::memcpy(pszUser, pszNetWare, cbName);
      pInfo->pUserName = pszUser;
    }
    *ppInfo = pInfo;
    fOk = TRUE;
  } else if (pb != nullptr) {
    LocalFree(pb);
  }
  if (pszNetWare != nullptr) LocalFree(pszNetWare);
  return fOk;
}

BOOL CCVCommon::BIsRawOrTextJob(HANDLE hPrinter, DWORD dwJobId) {
  JOB_INFO_2W* pInfo = nullptr;
  if (!BGetJobInfo2(hPrinter, dwJobId, &pInfo)) return FALSE;
  BOOL fRaw = FALSE;
  if (pInfo->pDatatype != nullptr) {
    std::u16string datatype = pInfo->pDatatype;
    CharUpperW(datatype.data());
    // Variants such as "RAW [FF auto]" count as raw, while TEXT must match exactly; "NT EMF 1.008"
    // is neither.
    fRaw = datatype.find(u"RAW") != std::u16string::npos || datatype == u"TEXT";
  }
  LocalFree(pInfo);
  return fRaw;
}

void CCVCommon::VMakeJobName(HANDLE hPrinter, DWORD dwJobId, LPCWSTR pszDocument, LPWSTR pszJobName,
                             LPCWSTR pszEncoding) {
  if (pszJobName == nullptr) return;
  pszJobName[0] = 0;

  // 1. From the document name.
  if (pszDocument != nullptr) {
    LPCWSTR psz = pszDocument;
    // Short titles keep their application prefix and path. A long one loses at most one prefix,
    // and its path only if it is still too long after that.
    if (wcslen(psz) > CV_JOB_NAME_CCH) {
      for (LPCWSTR pszPrefix : kDocumentPrefixes) {
        size_t cchPrefix = wcslen(pszPrefix);
        if (wcsncmp(psz, pszPrefix, cchPrefix) == 0) {
          psz += cchPrefix;
          break;
        }
      }
    }
    if (wcslen(psz) > CV_JOB_NAME_CCH) {
      LPCWSTR pszSlash = wcsrchr(psz, u'/');
      if (pszSlash != nullptr) psz = pszSlash + 1;
      pszSlash = wcsrchr(psz, u'\\');
      if (pszSlash != nullptr) psz = pszSlash + 1;
    }
    VCopyJobName(pszJobName, psz);
    BSanitizePJLText(pszJobName, pszEncoding);
  }

  // 2. From the time the job was submitted.
  if (pszJobName[0] == 0 && hPrinter != nullptr && dwJobId != 0) {
    JOB_INFO_2W* pInfo = nullptr;
    if (BGetJobInfo2(hPrinter, dwJobId, &pInfo)) {
      SYSTEMTIME stLocal = {};
      LPWSTR pszDate = nullptr;
      // The spooler reports Submitted in UTC; the null zone selects the machine's current time
      // zone.
      if (SystemTimeToTzSpecificLocalTime(nullptr, &pInfo->Submitted, &stLocal) &&
          BFormatShortDate(&stLocal, &pszDate)) {
        WCHAR szText[64] = {};
        StringCchPrintfW(szText, 64, u"%s %02.02d:%02.02d", pszDate, stLocal.wHour, stLocal.wMinute);
        VCopyJobName(pszJobName, szText);
        // The date is filtered too: UTF-8 refuses the slash, so "05/07/2024 09:05" becomes
        // "05~07~2024 09:05", while the other encodings keep it.
        BSanitizePJLText(pszJobName, pszEncoding);
        LocalFree(pszDate);
      }
      LocalFree(pInfo);
    }
  }

  // 3. The last resort.
  if (pszJobName[0] == 0) VCopyJobName(pszJobName, u"UNTITLED");
}

// ---- domain

BOOL CCVCommon::BGetDomainName(LPWSTR pszDomain, HANDLE hPrinter) {
  // The buffer must hold 256 characters. hPrinter is used only by the last fallback, when the
  // process token cannot be opened.
  if (pszDomain == nullptr) return FALSE;
  OSVERSIONINFOW version = {};
  version.dwOSVersionInfoSize = sizeof(version);
  GetVersionExW(&version);
  if (version.dwMajorVersion < 6) {
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", 0, KEY_READ,
                      &hKey) != ERROR_SUCCESS) {
      return FALSE;
    }
    BOOL fOk = FALSE;
    for (LPCWSTR pszValue : {u"DefaultDomainName", u"CachePrimaryDomain"}) {
      WCHAR szValue[129] = {};  // 256 bytes and a terminator
      // The query overwrites cb, so it is set again for each value. The limit of 256 bytes leaves
      // the last element of szValue zero, which ends data stored without a terminator.
      DWORD dwType = 0, cb = 256;
      if (RegQueryValueExW(hKey, pszValue, nullptr, &dwType, reinterpret_cast<BYTE*>(szValue), &cb) ==
              ERROR_SUCCESS &&
          (dwType == REG_SZ || dwType == REG_EXPAND_SZ)) {
        lstrcpynW(pszDomain, szValue, 256);
        fOk = TRUE;
        break;
      }
    }
    RegCloseKey(hKey);
    return fOk;
  }
  // Windows 6 and later take the domain of the process token's user.
  HANDLE hToken = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &hToken)) {
    BOOL fRead = FALSE;
    DWORD cbNeeded = 0;
    // This first call is expected to fail; it only yields the size, as the SID's length varies.
    GetTokenInformation(hToken, TokenUser, nullptr, 0, &cbNeeded);
    BYTE* pbUser = cbNeeded > 0 ? static_cast<BYTE*>(LocalAlloc(LPTR, cbNeeded)) : nullptr;
    if (pbUser != nullptr && GetTokenInformation(hToken, TokenUser, pbUser, cbNeeded, &cbNeeded)) {
      fRead = TRUE;
      WCHAR szName[256] = {}, szDomain[256] = {};
      DWORD cchName = 256, cchDomain = 256;
      SID_NAME_USE eUse = SidTypeUnknown;
      if (LookupAccountSidW(nullptr, reinterpret_cast<TOKEN_USER*>(pbUser)->User.Sid, szName, &cchName, szDomain,
                            &cchDomain, &eUse)) {
        lstrcpynW(pszDomain, szDomain, 256);
      }
    }
    if (pbUser != nullptr) LocalFree(pbUser);
    CloseHandle(hToken);
    return fRead;
  }
  // Without a token: the per-user job-accounting value.
  BYTE* pb = nullptr;
  DWORD cb = 0;
  if (!BReadUserPrinterSetting(hPrinter, u"CVJobAccount", u"Domain Name", &pb, &cb)) return FALSE;
  LPCWSTR pszValue = reinterpret_cast<LPCWSTR>(pb);
  // Registry data may lack a terminator, so the search stops at the bytes read.
  size_t cch = wcsnlen(pszValue, cb / sizeof(WCHAR));
  // At most 255 characters are accepted, which leaves room for the terminator; an empty value
  // counts as a failure.
  BOOL fOk = cch > 0 && cch <= 255;
  if (fOk) {
    std::memcpy(pszDomain, pszValue, cch * sizeof(WCHAR));
    pszDomain[cch] = 0;
  }
  LocalFree(pb);
  return fOk;
}
