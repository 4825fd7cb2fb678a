// The calling-application detector: which program is using the driver, and
// the flags its entry in the application table gives. The helper object makes
// one on first need and owns it.
//
// The application name is the executable's base name without its extension,
// upper-cased. A table row matches when its name equals the application name
// without regard to case and its version columns accept the executable's
// file version (major = dwFileVersionMS, minor = dwFileVersionLS of the fixed
// version; 0, 0 when the file has none; -1 accepts any).
#pragma once

#include "platform/base/wintypes.h"

// The quirk flags that the deliverables test are the CV_APPFLAG_* values of
// common/devmode.h (they travel in the private DEVMODE).
inline constexpr DWORD CV_ANY_VERSION = 0xFFFFFFFF;
inline constexpr DWORD CV_ROW_ACTIVE = 0x00000004;

struct CVAPPTABLEROW {
  LPCWSTR pszName;
  DWORD dwMajor;  // CV_ANY_VERSION: any
  DWORD dwMinor;
  DWORD dwRowFlags;  // CV_ROW_ACTIVE in every row
  DWORD dwQuirks;
};
inline constexpr DWORD CV_APP_TABLE_ROWS = 29;
extern const CVAPPTABLEROW g_aAppTable[CV_APP_TABLE_ROWS];

class CCVAppDetector {
 public:
  static constexpr DWORD kcchText = 260;
  static constexpr DWORD kcchGroups = 80;
  static constexpr DWORD kFlagsNotComputed = 0xFFFFFFFE;  // -2

  CCVAppDetector();
  virtual ~CCVAppDetector();
  CCVAppDetector(const CCVAppDetector&) = delete;
  CCVAppDetector& operator=(const CCVAppDetector&) = delete;

  // Frees every string; no table, flags not computed.
  void VClear();
  // Fills the detector for the current process: executable path (base name,
  // module path), its file description and file version, and the user's
  // group names. TRUE when every step succeeded; what the steps that ran
  // filled stays filled either way.
  BOOL BDetect();
  // Quirk flags of the current process, computed once and cached.
  DWORD DWGetAppFlags();
  // Quirk flags of another application given by a narrow (ANSI) file name,
  // matched by name alone; not cached.
  DWORD BSetAppNameA(LPCSTR pszModule);
  BOOL BMatchRow(LPCWSTR pszAppName, DWORD dwMajor, DWORD dwMinor, DWORD iRow) const;

  // From an executable path: the narrow (UTF-8) base name with its extension
  // and the upper-case application name. FALSE without a backslash, or (no
  // application name) without a '.'.
  BOOL BSetBaseName(LPCWSTR pszPath);
  LPCSTR SZGetBaseName() const { return m_pszBaseName; }
  BOOL BSetModulePath(LPCWSTR pszPath);
  LPCWSTR WSZGetModulePath() const { return m_pszModulePath; }
  LPCWSTR WSZGetAppName() const { return m_pszAppName; }
  // One version-resource string (0 FileDescription, 1 Comments, 2
  // InternalName, 3 ProductName, 4 CompanyName, 5 LegalCopyright, 6
  // ProductVersion, 7 LegalTrademarks, 8 PrivateBuild, 9 FileVersion, 10
  // OriginalFilename, 11 SpecialBuild) of the executable into the file
  // description; also takes the fixed file version. FALSE when the file has
  // no version information.
  BOOL BReadVersionStrings(DWORD dwIndex);
  BOOL BSetFileDescription(LPCWSTR pszText);
  LPCWSTR WSZGetFileDescription() const { return m_pszFileDescription; }
  // The user's groups (HKCU "...\Group Policy\GroupMembership") as
  // ";"-separated names in the two 80-WCHAR buffers.
  BOOL BResolveGroupMembership(LPWSTR pszGroups, LPWSTR pszMoreGroups);
  LPCWSTR WSZGetGroupNames() const { return m_pszGroups; }
  LPCWSTR WSZGetMoreGroupNames() const { return m_pszMoreGroups; }

  DWORD DWGetVersionMajor() const { return m_dwVersionMS; }
  DWORD DWGetVersionMinor() const { return m_dwVersionLS; }

 private:
  DWORD DWLookup(LPCWSTR pszAppName, DWORD dwMajor, DWORD dwMinor) const;

  const CVAPPTABLEROW* m_pTable;
  DWORD m_cRows;
  DWORD m_dwFlags;
  LPSTR m_pszBaseName = nullptr;         // LocalAlloc'd
  LPWSTR m_pszModulePath = nullptr;      // LocalAlloc'd
  LPWSTR m_pszAppName = nullptr;         // LocalAlloc'd
  LPWSTR m_pszFileDescription = nullptr; // LocalAlloc'd
  LPWSTR m_pszGroups = nullptr;          // LocalAlloc'd, 80 WCHARs
  LPWSTR m_pszMoreGroups = nullptr;      // LocalAlloc'd, 80 WCHARs
  DWORD m_dwVersionMS = 0;
  DWORD m_dwVersionLS = 0;
};
