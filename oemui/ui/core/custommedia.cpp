// The user's custom media list, read from the registry.
#include "oemui/ui/core/custommedia.h"

#include <cstring>
#include <string>

namespace {

// Fills a list of limited capacity from the current user's registry, one subkey per medium. BLoad
// empties the list, then BReadRegistry stores each text through BSetString as a process-heap copy
// that the entry owns. The count is set only after a read without errors, and the getters go by
// it, so a failed load reads as an empty list.
constexpr size_t kcchMediaText = 256;

// A REG_SZ value of at most 255 characters; the empty text otherwise.
void ReadMediaText(HKEY hKey, LPCWSTR pszValue, WCHAR (&sz)[kcchMediaText], bool* pfRead) {
  std::memset(sz, 0, sizeof sz);
  // One character is held back: 512 - 2 = 510 bytes, so data without a terminator still ends at
  // the zeroed last character.
  DWORD dwType = 0, cb = sizeof sz - sizeof(WCHAR);
  *pfRead = RegQueryValueExW(hKey, pszValue, nullptr, &dwType, reinterpret_cast<BYTE*>(sz), &cb) == ERROR_SUCCESS &&
            dwType == REG_SZ;
  if (!*pfRead) std::memset(sz, 0, sizeof sz);
}

}  // namespace

BOOL CCVCustomMediaList::BSetString(LPWSTR* ppszField, LPCWSTR pszText) {
  if (ppszField == nullptr || pszText == nullptr) return FALSE;
  size_t cch = std::char_traits<char16_t>::length(pszText);
  if (cch > 259) return FALSE;
  auto* psz = static_cast<LPWSTR>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, (cch + 1) * sizeof(WCHAR)));
  if (psz == nullptr) return FALSE;
  std::memcpy(psz, pszText, cch * sizeof(WCHAR));
  // The old string goes only once the new copy exists, so a failed call leaves the field as it
  // was.
  if (*ppszField != nullptr) HeapFree(GetProcessHeap(), 0, *ppszField);
  *ppszField = psz;
  return TRUE;
}

BOOL CCVCustomMediaList::BDestroy() {
  // Covers every entry, not just the counted ones: a read that failed half way leaves strings the
  // count does not show.
  for (Entry& e : m_aEntries) {
    for (LPWSTR* pp : {&e.pszName, &e.pszProfile, &e.pszCategory, &e.pszQuality}) {
      if (*pp != nullptr) HeapFree(GetProcessHeap(), 0, *pp);
      *pp = nullptr;
    }
    e.dwQuality = 0;
  }
  return TRUE;
}

BOOL CCVCustomMediaList::BLoad() {
  BDestroy();
  m_cCount = 0;
  return BReadRegistry();
}

BOOL CCVCustomMediaList::BGetCount(DWORD* pc) const {
  if (pc == nullptr) return FALSE;
  *pc = m_cCount;
  return TRUE;
}

BOOL CCVCustomMediaList::BGetName(DWORD i, LPWSTR pszOut, DWORD cch) const {
  if (i >= m_cCount || pszOut == nullptr || m_aEntries[i].pszName == nullptr) return FALSE;
  size_t len = std::char_traits<char16_t>::length(m_aEntries[i].pszName);
  // cch includes the terminator: a name of 5 characters needs 6.
  if (len + 1 > cch) return FALSE;
  std::memcpy(pszOut, m_aEntries[i].pszName, (len + 1) * sizeof(WCHAR));
  return TRUE;
}

BOOL CCVCustomMediaList::BReadRegistry() {
  HKEY hList = nullptr;
  LONG l = RegOpenKeyExW(HKEY_CURRENT_USER, CV_CUSTOM_MEDIA_KEY, 0, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, &hList);
  // No key means no custom media, which is an empty list and not an error.
  if (l == ERROR_FILE_NOT_FOUND || l == ERROR_PATH_NOT_FOUND) return TRUE;
  if (l != ERROR_SUCCESS) return FALSE;
  DWORD c = 0;
  BOOL fOk = TRUE;
  for (DWORD i = 0; c < m_cCapacity; i++) {
    WCHAR szSub[256];
    // Set again on each turn, because RegEnumKeyExW replaces it with the length of the name.
    DWORD cchSub = 256;
    if (RegEnumKeyExW(hList, i, szSub, &cchSub, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY hMedia = nullptr;
    if (RegOpenKeyExW(hList, szSub, 0, KEY_QUERY_VALUE, &hMedia) != ERROR_SUCCESS) {
      fOk = FALSE;
      break;
    }
    Entry& e = m_aEntries[c];
    WCHAR szName[kcchMediaText], szProfile[kcchMediaText], szCategory[kcchMediaText], szQuality[kcchMediaText];
    bool fName = false, fProfile = false, fCategory = false, fQuality = false;
    ReadMediaText(hMedia, u"Name", szName, &fName);
    ReadMediaText(hMedia, u"ICCProfile", szProfile, &fProfile);
    ReadMediaText(hMedia, u"Category", szCategory, &fCategory);
    ReadMediaText(hMedia, u"Quality", szQuality, &fQuality);
    RegCloseKey(hMedia);
    if (!BSetString(&e.pszName, szName) || !BSetString(&e.pszProfile, szProfile) ||
        !BSetString(&e.pszCategory, szCategory) || !BSetString(&e.pszQuality, szQuality)) {
      fOk = FALSE;
      break;
    }
    // Any other quality, or none, keeps the 0 set by BDestroy.
    if (fQuality) {
      if (lstrcmpiW(szQuality, u"Normal") == 0)
        e.dwQuality = 2;
      else if (lstrcmpiW(szQuality, u"Best") == 0)
        e.dwQuality = 1;
      else if (lstrcmpiW(szQuality, u"MaxDPI") == 0)
        e.dwQuality = 5;
    }
    c++;
  }
  RegCloseKey(hList);
  if (fOk) m_cCount = c;
  return fOk;
}
