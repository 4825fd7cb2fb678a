// CCVUIBase: the base of every property page, dialog object and the UI
// context. It adds to the helper object the little state a piece of UI needs
// (default paper, a text buffer, the sheet's parameter block, a one-shot roll
// width) and the routines the pages share: strings in every built-in
// language, help topics, the printer-data lists and the settings writers.
#pragma once

#include "common/cvcommon.h"
#include "platform/base/wintypes.h"

struct OEMCUIPPARAM;  // the sheet's parameter block (the UI core's)

// ---- the 25 built-in UI languages, in their fixed order (the order indexes
// every per-language table).
struct CVBUILTINLANGUAGE {
  WORD wPrimary;
  WORD wSub;
  LANGID wLanguage;  // wSub << 10 | wPrimary
};
inline constexpr int CV_BUILTIN_LANGUAGE_COUNT = 25;
extern const CVBUILTINLANGUAGE g_aBuiltInLanguages[CV_BUILTIN_LANGUAGE_COUNT];

// String of the localized " [none]".
inline constexpr UINT CV_IDS_NONE = 874;

// ---- printer-data lists of trays and media types: records of the name's
// UTF-16 units, a 16-bit terminator, a zero pad byte and the DWORD id, one
// after another, then zeros up to (count + 1) x the record size.
inline constexpr DWORD CV_TRAYINFO_RECORD_CB = 52;
inline constexpr DWORD CV_MEDIAINFO_RECORD_CB = 132;
inline constexpr DWORD CV_TRAYNAME_MAX_CCH = 23;
inline constexpr DWORD CV_MEDIANAME_MAX_CCH = 63;
// Builds a list into a zero-filled LocalAlloc'd buffer of (n + 1) x cbRecord
// bytes (*pcb). Names of up to cchNameMax characters are kept whole; longer
// ones are cut to it, so that no record runs past the list. Names are read
// at most cchNameField characters each, cchNameField apart.
BOOL BBuildInfoList(const WCHAR* pNames, DWORD cchNameField, const DWORD* pdwIds, DWORD n, DWORD cbRecord,
                    DWORD cchNameMax, BYTE** ppList, DWORD* pcb);

// ---- the configuration identifier: "CV", then the last three base-32
// digits of each of the two hashes of the computer name joined with five
// GUIDs (the one below is the hash itself, modulus given).
DWORD DwConfigIdHash(LPCWSTR psz, DWORD dwModulus);
inline constexpr DWORD CV_CONFIGID_CCH = 277;

struct CVUIBASE_PLAIN {};  // selects the plain constructor

class CCVUIBase : public CCVCommon {
 public:
  // Full: clears the fields, sets the default paper to Letter and resets the
  // UI-language cache to the user's UI language.
  CCVUIBase();
  // Plain: the helper object only (the plug-in's own helper, helpers on the stack).
  explicit CCVUIBase(CVUIBASE_PLAIN);
  ~CCVUIBase() override;

  // ---- strings (common/stringres.cpp)
  // Loads the string-resource module for a printer given by name.
  BOOL BLoadStringResourceModule(LPCWSTR pszPrinter);
  // pszBuffer holds 300 WCHARs; TRUE when a non-empty string was found (the
  // buffer is untouched otherwise).
  BOOL BLoadString(UINT uId, LPWSTR pszBuffer);
  // 25 LocalAlloc'd strings of 256 WCHARs, one per built-in language, in a
  // LocalAlloc'd array (VFreeStringArray with 25). TRUE only when the string
  // block was found in every language.
  static BOOL BLoadStringAllLanguages(HMODULE hModule, UINT uId, LPWSTR** pppszOut);
  // The text equals (ignoring case) the localized " [none]" of one language.
  static BOOL BIsNoneInAnyLanguage(LPCWSTR pszText, HMODULE hModule);

  // ---- help topics (common/help.cpp)
  // "<topic>.html" for the control: IDOK 15802, IDCANCEL 15803, else the
  // first entry of the table with the control's id (topic -1: none).
  static BOOL BGetHelpTopic(HWND hwndControl, const int (*paTable)[2], int cEntries, LPWSTR pszOut, int cchOut);

  // ---- printer-data lists and settings writers (common/printerlists.cpp)
  static void BSaveTrayInfo(LPCWSTR pszPrinter);
  static void BSaveMediaInfo(LPCWSTR pszPrinter);
  static BOOL BStampInstallDate(LPCWSTR pszPrinter);
  static BOOL BEnsureRestrictedUserGuid(LPCWSTR pszPrinter);
  static BOOL BWriteSetting(HANDLE hPrinter, BOOL fPerUser, LPCWSTR pszSubKey, LPCWSTR pszValue, const BYTE* pbData,
                            DWORD cbData, DWORD dwType);
  // *ppbData is LocalAlloc'd; *pcbData is set on every path (0 on failure).
  static BOOL BReadDefaultUserSetting(HANDLE hPrinter, LPCWSTR pszSubKey, LPCWSTR pszValue, BYTE** ppbData,
                                      DWORD* pcbData);
  static void VDeleteUserKeyTree(LPCWSTR pszSubKey);
  static BOOL BWriteRegistryValue(HKEY hRoot, LPCWSTR pszSubKey, LPCWSTR pszValue, DWORD dwType, const BYTE* pbData,
                                  DWORD cbData);
  // pszOut holds CV_CONFIGID_CCH WCHARs.
  static void VMakeConfigId(LPWSTR pszOut);

  // ---- fields
  int m_iDefaultPaper = 1;  // DMPAPER_LETTER
  WCHAR m_szText[256] = {};
  OEMCUIPPARAM* m_pOEMUIParam = nullptr;
  float m_fRollWidthOnce = 0.0f;
};
