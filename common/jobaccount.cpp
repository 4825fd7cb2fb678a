#include "common/jobaccount.h"

#include "platform/base/memory.h"
#include "platform/base/profile.h"
#include "platform/base/sysinfo.h"
#include "platform/base/wstring.h"

namespace {

constexpr WCHAR kIniFile[] = u"cvxnwuser.ini";
constexpr WCHAR kSection[] = u"NWUSERNAME";

LPWSTR PDuplicate(LPCWSTR psz, size_t cch) {
  LPWSTR p = static_cast<LPWSTR>(LocalAlloc(LPTR, (cch + 1) * sizeof(WCHAR)));
  if (p != nullptr) {
    for (size_t i = 0; i < cch; i++) p[i] = psz[i];
  }
  return p;
}

void VReplace(LPWSTR* ppsz, LPWSTR pszNew) {
  if (*ppsz != nullptr) LocalFree(*ppsz);
  *ppsz = pszNew;
}

}  // namespace

BOOL BGetNetWareUserName(LPWSTR* ppszName, BOOL fSave) {
  if (ppszName == nullptr) return FALSE;

  WCHAR szName[258] = {};
  DWORD cch = GetEnvironmentVariableW(u"NWUSERNAME", szName, 258);
  if (cch > 0 && cch < 258) {
    LPWSTR pszCopy = PDuplicate(szName, cch);
    if (pszCopy == nullptr) return FALSE;
    VReplace(ppszName, pszCopy);
    if (fSave) {
      WritePrivateProfileStringW(kSection, u"NOVELL", u"1", kIniFile);
      WritePrivateProfileStringW(kSection, u"NWUSERNAME", szName, kIniFile);
      WritePrivateProfileStringW(nullptr, nullptr, nullptr, kIniFile);
    }
    return TRUE;
  }

  if (fSave) {
    WCHAR szUser[2];
    DWORD cchUser = GetEnvironmentVariableW(u"USERNAME", szUser, 2);
    if (cchUser > 0 && GetPrivateProfileIntW(kSection, u"NOVELL", 0, kIniFile) != 0) {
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
  VReplace(ppszName, nullptr);
  return FALSE;
}
