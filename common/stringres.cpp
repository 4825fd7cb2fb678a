// Strings by UI language: the string-resource module, lookups in the cached
// UI language with the language fallback, one string in every built-in
// language, and the two-letter codes that name localized files.
#include <cstring>
#include <string_view>

#include "common/component.h"
#include "common/cvcommon.h"
#include "common/uibase.h"
#include "platform/base/error.h"
#include "platform/base/memory.h"
#include "platform/base/module.h"
#include "platform/base/resource.h"
#include "platform/base/sysinfo.h"
#include "platform/base/wstring.h"
#include "platform/spooler/winspool.h"

// The row order is a contract: string i from BLoadStringAllLanguages belongs to row i. The third
// value combines the first two as second * 1024 + first, so {10, 3} gives 0x0C0A.
const CVBUILTINLANGUAGE g_aBuiltInLanguages[CV_BUILTIN_LANGUAGE_COUNT] = {
    {9, 1, 0x0409},  {1, 1, 0x0401},  {5, 1, 0x0405},  {4, 2, 0x0804},  {4, 1, 0x0404},
    {6, 1, 0x0406},  {7, 7, 0x1C07},  {10, 3, 0x0C0A}, {12, 1, 0x040C}, {13, 1, 0x040D},
    {16, 1, 0x0410}, {17, 1, 0x0411}, {18, 1, 0x0412}, {14, 1, 0x040E}, {19, 1, 0x0413},
    {20, 1, 0x0414}, {21, 1, 0x0415}, {22, 1, 0x0416}, {25, 1, 0x0419}, {11, 1, 0x040B},
    {29, 1, 0x041D}, {30, 1, 0x041E}, {31, 1, 0x041F}, {8, 1, 0x0408},  {27, 1, 0x041B},
};

namespace {

// The low ten bits of a LANGID hold the primary language and the rest the sublanguage: 0x0C0A
// gives 10 and 3.
constexpr WORD kPrimaryMask = 0x3FF;
constexpr int kAllLanguagesCch = 256;

// Codes by primary language; 4 and 26 depend on the sublanguage.
struct LanguageCode {
  WORD wPrimary;
  const char16_t* pszCode;
};
constexpr LanguageCode kCodes[] = {
    {1, u"AR"},  {2, u"BG"},  {3, u"CA"},  {5, u"CS"},  {6, u"DA"},  {7, u"DE"},  {8, u"EL"},  {9, u"EN"},
    {10, u"ES"}, {11, u"FI"}, {12, u"FR"}, {13, u"HE"}, {14, u"HU"}, {16, u"IT"}, {17, u"JA"}, {18, u"KO"},
    {19, u"NL"}, {20, u"NO"}, {21, u"PL"}, {22, u"PT"}, {24, u"RO"}, {25, u"RU"}, {27, u"SK"}, {29, u"SV"},
    {30, u"TH"}, {31, u"TR"}, {33, u"ID"}, {34, u"UK"}, {36, u"SL"}, {37, u"ET"}, {38, u"LV"}, {39, u"LT"},
    {42, u"VI"}, {63, u"KK"},
};

// The entry at a position of a string block, found by walking the counted
// entries within the block's size. Null when the block ends first or the
// entry is empty; *pcch receives its length.
const WCHAR* PFindBlockEntry(const void* pBlock, DWORD cbBlock, UINT uPosition, WORD* pcch) {
  // Each entry is a 16-bit count followed by that many UTF-16 units, without a terminator. With
  // counts 2 and 1, entry 0 has its text at byte 2, and entry 1 has its count at byte 6 and its
  // text at byte 8.
  const BYTE* pb = static_cast<const BYTE*>(pBlock);
  DWORD off = 0;
  for (UINT i = 0; i < 16; i++) {
    if (off + 2 > cbBlock) return nullptr;
    WORD cch = WORD(pb[off] | pb[off + 1] << 8);
    off += 2;
    // The check above ensures off is within cbBlock, so this subtraction cannot wrap.
    if (DWORD(cch) * 2 > cbBlock - off) return nullptr;
    if (i == uPosition) {
      if (cch == 0) return nullptr;
      *pcch = cch;
      // Points into the resource itself; callers must copy or compare by *pcch, since the next
      // entry's count follows directly.
      return reinterpret_cast<const WCHAR*>(pb + off);
    }
    off += DWORD(cch) * 2;
  }
  return nullptr;
}

// The string block of an id in a language, with the fallback on a missing
// language: the fallback's language is then tried once.
HRSRC HFindStringBlock(HMODULE hModule, WORD wBlock, LANGID wLanguage, LANGID wWanted) {
  HRSRC hRes = FindResourceExW(hModule, RT_STRING, MAKEINTRESOURCEW(wBlock), wLanguage);
  if (hRes != nullptr) return hRes;
  // Other errors, such as a block the module does not have, end the search without touching the UI
  // language.
  if (GetLastError() != ERROR_RESOURCE_LANG_NOT_FOUND) return nullptr;
  // This also switches the cached UI language to the fallback, so a mere lookup can change what
  // later lookups use.
  LANGID wFallback = CCVCommon::VEnumStringLanguages(hModule, wWanted);
  return FindResourceExW(hModule, RT_STRING, MAKEINTRESOURCEW(wBlock), wFallback);
}

// ---- the fallback's enumeration
struct FallbackWalk {
  LANGID wWanted;
  LANGID wResult;
};

BOOL CALLBACK BEnumResLangProc(HMODULE, LPCWSTR, LPCWSTR, WORD wLanguage, LONG_PTR lParam) {
  auto* walk = reinterpret_cast<FallbackWalk*>(lParam);
  // The first language with the same primary part wins and ends the walk: a wanted 0x0C07 accepts
  // 0x0407. Without a match, each call writes 0x0409, which is then the final result.
  if ((wLanguage & kPrimaryMask) == (walk->wWanted & kPrimaryMask)) {
    walk->wResult = wLanguage;
    return FALSE;
  }
  walk->wResult = 0x0409;
  return TRUE;
}

BOOL CALLBACK BEnumResNameProc(HMODULE hModule, LPCWSTR pszType, LPWSTR pszName, LONG_PTR lParam) {
  // The languages of the first string block only.
  EnumResourceLanguagesW(hModule, pszType, pszName, BEnumResLangProc, lParam);
  // Stops after one block, so a language present only in later blocks is not considered.
  return FALSE;
}

BOOL CALLBACK BEnumResTypeProc(HMODULE hModule, LPWSTR pszType, LONG_PTR lParam) {
  // An integer type is a small number in a pointer's place and must not be read as text, hence the
  // IS_INTRESOURCE test before the string comparison.
  bool fStrings = IS_INTRESOURCE(pszType) ? pszType == RT_STRING : lstrcmpiW(pszType, u"RT_STRING") == 0;
  if (!fStrings) return TRUE;
  EnumResourceNamesW(hModule, pszType, BEnumResNameProc, lParam);
  return FALSE;
}

}  // namespace

// ---- CCVCommon

void CCVCommon::VLoadStringModule(HANDLE hPrinter) {
  WCHAR szName[CV_COMPONENT_NAME_CCH];
  BGetComponentName(hPrinter, CV_KEY_STRINGS, CV_DEFAULT_STRINGS, szName);
  LPWSTR pszPath = nullptr;
  // Without a driver path the bare file name is loaded, which leaves the directory to the system's
  // search order.
  LPCWSTR pszLoad = szName;
  if (BGetDriverFilePath(hPrinter, &pszPath, szName)) pszLoad = pszPath;
  // A module already held is kept. Loading as a data file gives access to resources without
  // running the module's code.
  if (m_hStringModule == nullptr) m_hStringModule = LoadLibraryExW(pszLoad, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  // pszLoad may point into this buffer, so it is freed only after the load.
  if (pszPath != nullptr) LocalFree(pszPath);
}

void CCVCommon::VFreeStringModule() {
  if (m_hStringModule != nullptr) FreeLibrary(m_hStringModule);
  // Clearing the handle lets a later load succeed and makes a second call do nothing.
  m_hStringModule = nullptr;
}

int CCVCommon::ILoadStringFromModule(HMODULE hModule, UINT uId, LPWSTR pszBuffer, int cchBuffer) {
  // Strings are stored in blocks of 16, numbered from 1: id 100 is entry 4 of block 7.
  WORD wBlock = WORD(uId / 16 + 1);
  // The cast wraps for large ids: 0xFFFF0 / 16 + 1 is 0x10000, which becomes 0, not a valid block.
  // A return of 0 leaves the buffer untouched.
  if (wBlock == 0 || hModule == nullptr || pszBuffer == nullptr || cchBuffer <= 0) return 0;
  LANGID wLanguage = WGetUILanguage();
  HRSRC hRes = HFindStringBlock(hModule, wBlock, wLanguage, wLanguage);
  if (hRes == nullptr) return 0;
  HGLOBAL hData = LoadResource(hModule, hRes);
  const void* pBlock = hData != nullptr ? LockResource(hData) : nullptr;
  if (pBlock == nullptr) return 0;
  WORD cch = 0;
  const WCHAR* pEntry = PFindBlockEntry(pBlock, SizeofResource(hModule, hRes), uId % 16, &cch);
  if (pEntry == nullptr) return 0;
  // One unit stays reserved for the terminator: a text of 600 units in a buffer of 512 is cut to
  // 511.
  int cchCopy = cch < cchBuffer - 1 ? cch : cchBuffer - 1;
  std::memcpy(pszBuffer, pEntry, size_t(cchCopy) * sizeof(WCHAR));
  pszBuffer[cchCopy] = 0;
  // The full length of the resource text, even when the copy was cut.
  return cch;
}

BOOL CCVCommon::BLoadString(UINT uId, LPWSTR pszBuffer) {
  // The caller's buffer must hold 512 units; no size is passed in.
  return ILoadStringFromModule(m_hStringModule, uId, pszBuffer, 512) > 0;
}

LANGID CCVCommon::VEnumStringLanguages(HMODULE hModule, LANGID wWanted) {
  // The starting value stands when the module has no string resources, as the callbacks then never
  // write a result.
  FallbackWalk walk{wWanted, 0x0409};
  EnumResourceTypesW(hModule, BEnumResTypeProc, reinterpret_cast<LONG_PTR>(&walk));
  // Later lookups start directly with the language found, without another enumeration.
  VSetUILanguage(walk.wResult);
  return walk.wResult;
}

void CCVCommon::VGetLanguageCode(LANGID wLanguage, LPWSTR pszCode) {
  if (pszCode == nullptr) return;
  WORD wPrimary = wLanguage & kPrimaryMask;
  WORD wSub = wLanguage >> 10;
  const char16_t* psz = u"EN";
  if (wPrimary == 4) {
    // 0x0404 has sublanguage 1 and gives HT; 0x0804 has 2 and gives HC.
    psz = wSub == 1 ? u"HT" : u"HC";
  } else if (wPrimary == 26) {
    psz = wSub == 1 ? u"HR" : u"SR";
  } else {
    for (const auto& code : kCodes) {
      // A primary language not in the table leaves the initial EN.
      if (code.wPrimary == wPrimary) psz = code.pszCode;
    }
  }
  // The limit of 4 units covers the two letters and the terminator.
  lstrcpynW(pszCode, psz, 4);
}

void CCVCommon::VFreeStringArray(LPWSTR* ppsz, DWORD c) {
  if (ppsz == nullptr) return;
  for (DWORD i = 0; i < c; i++) {
    // Empty slots are skipped, so an array whose allocation stopped halfway can be freed, provided
    // it began zero-filled.
    if (ppsz[i] != nullptr) LocalFree(ppsz[i]);
  }
  LocalFree(ppsz);
}

// ---- CCVUIBase

BOOL CCVUIBase::BLoadStringResourceModule(LPCWSTR pszPrinter) {
  HANDLE hPrinter = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(const_cast<LPWSTR>(pszPrinter), &hPrinter, &defaults)) {
    // A user without administrative rights on the printer is refused full access, so plain use
    // access is tried next.
    defaults.DesiredAccess = PRINTER_ACCESS_USE;
    if (!OpenPrinterW(const_cast<LPWSTR>(pszPrinter), &hPrinter, &defaults)) return FALSE;
  }
  DRIVER_INFO_3W* pInfo = nullptr;
  if (!IGetDriverInfo3(hPrinter, &pInfo) || pInfo == nullptr || pInfo->pDriverPath == nullptr) {
    if (pInfo != nullptr) LocalFree(pInfo);
    ClosePrinter(hPrinter);
    return FALSE;
  }
  // The directory of the driver path, up to and including its last
  // backslash, then the component's file name.
  WCHAR szPath[256 + CV_COMPONENT_NAME_CCH] = {};
  // At most 255 units of the path are kept, which leaves CV_COMPONENT_NAME_CCH units for the name.
  // The copy must come before pInfo is freed.
  lstrcpynW(szPath, pInfo->pDriverPath, 256);
  LocalFree(pInfo);
  WCHAR* pSlash = wcsrchr(szPath, u'\\');
  if (pSlash != nullptr) {
    pSlash[1] = 0;
  } else {
    // Without a backslash there is no directory, and the bare component name is loaded.
    szPath[0] = 0;
  }
  WCHAR szName[CV_COMPONENT_NAME_CCH];
  BGetComponentName(hPrinter, CV_KEY_STRINGS, CV_DEFAULT_STRINGS, szName);
  ClosePrinter(hPrinter);
  size_t cch = wcslen(szPath);
  // The name overwrites the old file name: "C:\drv\a.dll" was cut to "C:\drv\", so cch is 7 and
  // the limit is the rest of the array.
  lstrcpynW(szPath + cch, szName, int(sizeof(szPath) / sizeof(WCHAR) - cch));
  // Maps the module without running its entry point or loading its imports. Whether the load
  // worked shows only in m_hStringModule, not in the return value.
  if (m_hStringModule == nullptr) m_hStringModule = LoadLibraryExW(szPath, nullptr, DONT_RESOLVE_DLL_REFERENCES);
  return TRUE;
}

BOOL CCVUIBase::BLoadString(UINT uId, LPWSTR pszBuffer) {
  // Here the caller's buffer must hold 300 units, not the 512 of CCVCommon::BLoadString.
  return ILoadStringFromModule(m_hStringModule, uId, pszBuffer, 300) > 0;
}

BOOL CCVUIBase::BLoadStringAllLanguages(HMODULE hModule, UINT uId, LPWSTR** pppszOut) {
  if (pppszOut == nullptr) return FALSE;
  *pppszOut = nullptr;
  // Zero-filled, so that VFreeStringArray can tell unused slots when an allocation below fails.
  auto** ppsz = static_cast<LPWSTR*>(LocalAlloc(LPTR, CV_BUILTIN_LANGUAGE_COUNT * sizeof(LPWSTR)));
  if (ppsz == nullptr) return FALSE;
  for (int i = 0; i < CV_BUILTIN_LANGUAGE_COUNT; i++) {
    // Zero-filling makes a string that is not found an empty one, and terminates copied text,
    // since at most 255 of the 256 units are written.
    ppsz[i] = static_cast<LPWSTR>(LocalAlloc(LPTR, kAllLanguagesCch * sizeof(WCHAR)));
    if (ppsz[i] == nullptr) {
      VFreeStringArray(ppsz, CV_BUILTIN_LANGUAGE_COUNT);
      return FALSE;
    }
  }
  BOOL fAll = TRUE;
  WORD wBlock = WORD(uId / 16 + 1);
  for (int i = 0; i < CV_BUILTIN_LANGUAGE_COUNT; i++) {
    LANGID wLanguage = g_aBuiltInLanguages[i].wLanguage;
    HRSRC hRes = wBlock != 0 && hModule != nullptr ? HFindStringBlock(hModule, wBlock, wLanguage, wLanguage) : nullptr;
    HGLOBAL hData = hRes != nullptr ? LoadResource(hModule, hRes) : nullptr;
    const void* pBlock = hData != nullptr ? LockResource(hData) : nullptr;
    if (pBlock == nullptr) {
      // Only a missing block makes the result FALSE; the array is still handed out and the caller
      // must free it. An empty entry in a block that exists leaves the result alone.
      fAll = FALSE;
      continue;
    }
    WORD cch = 0;
    const WCHAR* pEntry = PFindBlockEntry(pBlock, SizeofResource(hModule, hRes), uId % 16, &cch);
    if (pEntry == nullptr) continue;
    int cchCopy = cch < kAllLanguagesCch - 1 ? cch : kAllLanguagesCch - 1;
    std::memcpy(ppsz[i], pEntry, size_t(cchCopy) * sizeof(WCHAR));
  }
  *pppszOut = ppsz;
  // The lookups above may have switched the cached UI language through the fallback, so it is set
  // to the user's default, not to its former value.
  VSetUILanguage(GetUserDefaultUILanguage());
  return fAll;
}

BOOL CCVUIBase::BIsNoWatermarkText(LPCWSTR pszText) {
  if (pszText == nullptr) return FALSE;
  WCHAR sz[300] = {};
  // The fixed text is accepted even with no module loaded. Both comparisons respect case.
  if (lstrcmpW(pszText, u" [none]") == 0 || (BLoadString(CV_IDS_NONE, sz) && lstrcmpW(pszText, sz) == 0)) return TRUE;
  if (m_hStringModule == nullptr) return FALSE;
  // each language's own block, without the fallback (which would switch
  // the UI language)
  const WORD wBlock = WORD(CV_IDS_NONE / 16 + 1);
  for (const CVBUILTINLANGUAGE& language : g_aBuiltInLanguages) {
    HRSRC hRes = FindResourceExW(m_hStringModule, RT_STRING, MAKEINTRESOURCEW(wBlock), language.wLanguage);
    HGLOBAL hData = hRes != nullptr ? LoadResource(m_hStringModule, hRes) : nullptr;
    const void* pBlock = hData != nullptr ? LockResource(hData) : nullptr;
    WORD cch = 0;
    const WCHAR* pEntry =
        pBlock != nullptr ? PFindBlockEntry(pBlock, SizeofResource(m_hStringModule, hRes), CV_IDS_NONE % 16, &cch) : nullptr;
    // The entry has no terminator, so it is compared by its counted length, unit for unit.
    if (pEntry != nullptr && std::u16string_view(pEntry, cch) == std::u16string_view(pszText)) return TRUE;
  }
  return FALSE;
}

BOOL CCVUIBase::BIsNoneInAnyLanguage(LPCWSTR pszText, HMODULE hModule) {
  LPWSTR* ppsz = nullptr;
  if (!BLoadStringAllLanguages(hModule, CV_IDS_NONE, &ppsz)) {
    // The array may exist although the call returned FALSE, and a null one is accepted, so it is
    // freed either way.
    VFreeStringArray(ppsz, CV_BUILTIN_LANGUAGE_COUNT);
    return FALSE;
  }
  BOOL fFound = FALSE;
  for (int i = 0; i < CV_BUILTIN_LANGUAGE_COUNT && !fFound; i++) {
    WCHAR sz[kAllLanguagesCch];
    lstrcpynW(sz, ppsz[i], kAllLanguagesCch);
    // Case is ignored here, unlike in BIsNoWatermarkText.
    fFound = pszText != nullptr && lstrcmpiW(pszText, sz) == 0;
  }
  VFreeStringArray(ppsz, CV_BUILTIN_LANGUAGE_COUNT);
  return fFound;
}
