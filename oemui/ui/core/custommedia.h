// The user's custom media: media types a paper-adding tool defines under
// HKCU "Software\Corvane\AddNewPaper\MediaList", one sub-key each (at most
// the first 40 in enumeration order) with the texts "Name", "ICCProfile",
// "Category" and "Quality".
#pragma once

#include "platform/windows.h"

inline constexpr DWORD CV_CUSTOM_MEDIA_MAX = 40;
inline constexpr LPCWSTR CV_CUSTOM_MEDIA_KEY = u"Software\\Corvane\\AddNewPaper\\MediaList";

class CCVCustomMediaList {
 public:
  struct Entry {
    DWORD dwQuality = 0;  // 2 "Normal", 1 "Best", 5 "MaxDPI", 0 anything else
    LPWSTR pszName = nullptr;
    LPWSTR pszProfile = nullptr;
    LPWSTR pszCategory = nullptr;
    LPWSTR pszQuality = nullptr;
  };

  CCVCustomMediaList() = default;
  ~CCVCustomMediaList() { BDestroy(); }
  CCVCustomMediaList(const CCVCustomMediaList&) = delete;
  CCVCustomMediaList& operator=(const CCVCustomMediaList&) = delete;

  // Empties the list and reads the registry again. A missing key is an
  // empty list; a sub-key that cannot be read fails the load (count 0).
  BOOL BLoad();
  BOOL BGetCount(DWORD* pc) const;
  // The name of entry i (below the count) into a buffer of cch characters;
  // FALSE when it has none or it does not fit.
  BOOL BGetName(DWORD i, LPWSTR pszOut, DWORD cch) const;
  const Entry& At(DWORD i) const { return m_aEntries[i]; }
  // Frees every text; always TRUE.
  BOOL BDestroy();
  // A heap copy of the text (at most 259 characters) in place of the field's.
  static BOOL BSetString(LPWSTR* ppszField, LPCWSTR pszText);

 private:
  BOOL BReadRegistry();

  DWORD m_cCapacity = CV_CUSTOM_MEDIA_MAX;
  DWORD m_cCount = 0;
  Entry m_aEntries[CV_CUSTOM_MEDIA_MAX];
};
