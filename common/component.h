// The component table: the package's optional files are looked up by key in
// the section "ComponentFiles" of the driver's component INI (a dependent
// file of the installed driver), with the package's own file name as the
// built-in default. And CCVComponentModule, the binding of a DLL that lies in
// the driver directory (the device-services page).
//
// Caller pattern: construct a CCVComponentIni, BFindComponentIni for the
// printer; on TRUE BGetComponentFileName with the key and its default, on
// FALSE take the default. BGetComponentName does exactly that.
#pragma once

#include "common/memblock.h"
#include "platform/base/module.h"
#include "platform/base/wintypes.h"

// A component name buffer: 30 WCHARs, terminator included. A value of 29
// characters or more counts as absent (the default applies).
inline constexpr DWORD CV_COMPONENT_NAME_CCH = 30;

// Keys of "ComponentFiles" and their built-in defaults.
inline constexpr WCHAR CV_COMPONENT_SECTION[] = u"ComponentFiles";
inline constexpr WCHAR CV_KEY_UIRESOURCES[] = u"Component_R_A";      // UI-resource DLL
inline constexpr WCHAR CV_KEY_STRINGS[] = u"Component_R_B";          // string-resource DLL
inline constexpr WCHAR CV_KEY_SERVICES[] = u"Component_R_C";         // services companion
inline constexpr WCHAR CV_KEY_HELPSTEM[] = u"Component_R_D";         // stem of the help files
inline constexpr WCHAR CV_KEY_COMMANDSTREAMS[] = u"Component_R_E";   // maintenance command streams
inline constexpr WCHAR CV_KEY_PRINTPROCESSOR[] = u"Component_F_B";   // print processor
inline constexpr WCHAR CV_KEY_EVENTS[] = u"Component_F_E";           // document-event dialogs
inline constexpr WCHAR CV_KEY_COPYEVENT[] = u"Component_F_G";        // copy-file event DLL
inline constexpr WCHAR CV_DEFAULT_UIRESOURCES[] = u"cvxuires.DLL";
inline constexpr WCHAR CV_DEFAULT_STRINGS[] = u"cvxstrings.DLL";
inline constexpr WCHAR CV_DEFAULT_SERVICES[] = u"cvxsvc.DLL";
inline constexpr WCHAR CV_DEFAULT_HELPSTEM[] = u"cvxstrings.DLL";
inline constexpr WCHAR CV_DEFAULT_COMMANDSTREAMS[] = u"cvxrender.DLL";
inline constexpr WCHAR CV_DEFAULT_PRINTPROCESSOR[] = u"cvxprocessor.DLL";
inline constexpr WCHAR CV_DEFAULT_EVENTS[] = u"cvxevents.DLL";
inline constexpr WCHAR CV_DEFAULT_COPYEVENT[] = u"cvxcopyevt.DLL";

// Finds and reads the component INI of one printer; lives on the caller's
// stack for one lookup.
class CCVComponentIni {
 public:
  static constexpr DWORD kcchPath = 260;

  CCVComponentIni();

  // TRUE when the printer's driver lists a component INI: the first
  // dependent file whose name, upper-cased, contains ".INI". The stored path
  // is that upper-cased text. FALSE for a null handle, an unreadable driver
  // record, an empty list or no match.
  BOOL BFindComponentIni(HANDLE hPrinter);
  // Reads the key of "ComponentFiles" into pszOut (30 WCHARs). TRUE when the
  // buffer got the profile's answer (the value, or the default when key or
  // file are missing); FALSE when the value was too long and the buffer got
  // the default. FALSE without touching the buffer for a null argument, a
  // default longer than 30 characters, or no stored INI path.
  BOOL BGetComponentFileName(LPWSTR pszOut, LPCWSTR pszDefault, LPCWSTR pszKey) const;

  LPCWSTR PszPath() const { return m_szPath; }

 private:
  WCHAR m_szPath[kcchPath];
};

// The caller pattern in one call: the component's file name for a printer
// into pszOut (30 WCHARs), from its INI when there is one, else the default.
// TRUE when the name came from the INI.
BOOL BGetComponentName(HANDLE hPrinter, LPCWSTR pszKey, LPCWSTR pszDefault, LPWSTR pszOut);

// The driver directory (DRIVER_INFO_2's driver path up to its last
// backslash). Returns its length in characters, 0 on any failure (a driver
// path without a backslash included). With a buffer of cchOut characters the
// directory is copied with its terminator; a buffer too small for it gives 0
// and ERROR_INSUFFICIENT_BUFFER.
int IGetDriverDirectory(HANDLE hPrinter, LPWSTR pszOut, size_t cchOut);
// The same for a printer given by name (opened with no defaults).
int IGetDriverDirectoryByName(LPCWSTR pszPrinter, LPWSTR pszOut, size_t cchOut);

// FreeLibrary of a component: 0, or CVMEM_E_FREELIBRARY (-2801) when it
// fails.
int IFreeComponentLibrary(HMODULE hModule);

// The binding of one DLL of the driver directory. Its module path is the
// driver directory, "\", the base name and ".dll"; its companion path is the
// driver directory, "\" and the file name "Component_R_C" gives (default
// "cvxsvc.DLL"). The companion is mapped without running its code; exports
// come only from the module. The object is handed by pointer to the services
// DLL, which calls the same methods on it: both sides are built from this
// one definition, so the field order is shared.
class CCVComponentModule {
 public:
  // Builds both paths and loads nothing. A null argument, an unknown driver
  // directory, a path longer than 259 characters or a failed allocation
  // leaves the object empty (BIsValid FALSE).
  CCVComponentModule(LPCWSTR pszPrinterName, LPCSTR pszBaseName);
  // An independent copy of another binding's two paths (its modules are
  // not shared: the copy loads its own on first use). A source that is not
  // valid, or a failed allocation (ERROR_NOT_ENOUGH_MEMORY), gives an empty
  // copy.
  CCVComponentModule(const CCVComponentModule& source);
  ~CCVComponentModule();
  CCVComponentModule& operator=(const CCVComponentModule&) = delete;

  // Both blocks exist and pass their heap check, both paths are set and
  // still have their stored lengths.
  BOOL BIsValid();
  // (Re)loads the module (LOAD_WITH_ALTERED_SEARCH_PATH) and maps the
  // companion (DONT_RESOLVE_DLL_REFERENCES); nothing when not valid.
  void VLoad();
  // An export of the module, loading it on first use; null on any failure.
  FARPROC PGetProcAddress(LPCSTR pszName);
  // Frees both modules and both paths; the object is empty afterwards.
  void VUnload();
  // The dialog template `id` of the module (loading both modules on first
  // use), valid while the module stays loaded; null on any failure.
  const void* PLoadDialogTemplate(UINT id);
  // The string `id` of the companion in the user's UI language (with the
  // language fallback) into pszBuffer (cchBuffer characters, terminated):
  // its full length, 0 when it is missing or empty.
  int ILoadString(UINT id, LPWSTR pszBuffer, int cchBuffer);

  LPCWSTR PszModulePath() const { return m_pszModulePath; }
  LPCWSTR PszCompanionPath() const { return m_pszCompanionPath; }
  HMODULE HModule() const { return m_hModule; }
  HMODULE HCompanion() const { return m_hCompanion; }

 private:
  void VEmpty();

  [[maybe_unused]] DWORD m_cbStruct;  // the record's size, as the layout keeps it
  LPWSTR m_pszModulePath = nullptr;
  HMODULE m_hModule = nullptr;
  DWORD m_cchModulePath = 0;
  CCVMemBlock* m_pModuleBlock = nullptr;
  LPWSTR m_pszCompanionPath = nullptr;
  HMODULE m_hCompanion = nullptr;
  DWORD m_cchCompanionPath = 0;
  CCVMemBlock* m_pCompanionBlock = nullptr;
};
