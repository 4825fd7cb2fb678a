// The calls of the pre-configuration library ("cvxcfg32.DLL", shipped beside
// the driver with a ".cfg" configuration file, or an ".exp" file for the
// export-only mode) and of the ticket-manager DLL that a process names for
// its own configuration. Both are outside the package; the UI plug-in loads
// them by path and resolves these exports by name. Text is UTF-16; output
// buffers are the callers' and hold the sizes given here.
#pragma once

#include "platform/base/wintypes.h"

// Output buffer sizes, in characters.
inline constexpr int CV_PCF_VALUE_CCH = 256;
inline constexpr int CV_PCF_LIST_CCH = 1024;
// The list text of an empty list.
inline constexpr const char16_t* CV_PCF_EMPTY_LIST = u"]@[";

typedef int(WINAPI* PFN_PCFStartConfig)(LPCWSTR pszConfigName, int iReason, LPWSTR pszOut, int iReserved);
typedef HRESULT(WINAPI* PFN_PCFRegisterServer)();
typedef int(WINAPI* PFN_PCFSetContext)(LPCWSTR pszContext);
typedef int(WINAPI* PFN_PCFEnumListToken)(LPWSTR pszName, LPCWSTR pszList);
typedef int(WINAPI* PFN_PCFGet)(LPCWSTR pszItem, LPWSTR pszValue);
typedef int(WINAPI* PFN_PCFEnumFeatures)(LPCWSTR pszItem, LPWSTR pszList);
typedef int(WINAPI* PFN_PCFGetContext)(LPWSTR pszContext);
typedef int(WINAPI* PFN_PCFGetNamedFeatureAttribute)(LPCWSTR pszItem, LPCWSTR pszAttribute, LPWSTR pszValue);
typedef int(WINAPI* PFN_PCFStartExport)(LPCWSTR pszPrinter, LPCWSTR pszKind, int iFlags);
typedef int(WINAPI* PFN_PCFSet)(LPCWSTR pszItem, LPCWSTR pszValue);
typedef int(WINAPI* PFN_PCFSetExport)(LPCWSTR pszItem, LPCWSTR pszValue);
typedef int(WINAPI* PFN_PCFEnd)();
typedef int(WINAPI* PFN_PCFGetLastCOMError)();
typedef int(WINAPI* PFN_PCFGetContextPRV)(LPWSTR pszContext);
typedef int(WINAPI* PFN_PCFSetContextPRV)(LPCWSTR pszContext);
typedef int(WINAPI* PFN_PCFSetContextRelative)(LPCWSTR pszItem);

// The library's 18 exports in the order the table keeps them.
inline constexpr int CV_PCF_ENTRY_COUNT = 18;
inline constexpr const char* g_apszPCFEntryNames[CV_PCF_ENTRY_COUNT] = {
    "PCFStartConfig",   "DllRegisterServer",   "DllUnregisterServer", "PCFSetContext",
    "PCFEnumListToken", "PCFGet",              "PCFEnumFeatures",     "PCFGetContext",
    "PCFGetNamedFeatureAttribute", "PCFStartExport", "PCFSet",        "PCFSetExport",
    "PCFEndExport",     "PCFGetLastCOMError",  "PCFGetContextPRV",    "PCFSetContextPRV",
    "PCFSetContextRelative", "PCFEndConfig"};

struct CVPCFENTRYPOINTS {
  PFN_PCFStartConfig pfnStartConfig;
  PFN_PCFRegisterServer pfnRegisterServer;
  PFN_PCFRegisterServer pfnUnregisterServer;
  PFN_PCFSetContext pfnSetContext;
  PFN_PCFEnumListToken pfnEnumListToken;
  PFN_PCFGet pfnGet;
  PFN_PCFEnumFeatures pfnEnumFeatures;
  PFN_PCFGetContext pfnGetContext;
  PFN_PCFGetNamedFeatureAttribute pfnGetNamedFeatureAttribute;
  PFN_PCFStartExport pfnStartExport;
  PFN_PCFSet pfnSet;
  PFN_PCFSetExport pfnSetExport;
  PFN_PCFEnd pfnEndExport;
  PFN_PCFGetLastCOMError pfnGetLastCOMError;
  PFN_PCFGetContextPRV pfnGetContextPRV;
  PFN_PCFSetContextPRV pfnSetContextPRV;
  PFN_PCFSetContextRelative pfnSetContextRelative;
  PFN_PCFEnd pfnEndConfig;
};
static_assert(sizeof(CVPCFENTRYPOINTS) == CV_PCF_ENTRY_COUNT * sizeof(void*));

// The ticket manager: StartAnnotation(ticket path, printer name),
// EndAnnotation(ticket path), Annotate(item, value, 0 applied / -1 not).
typedef int(WINAPI* PFN_StartAnnotation)(LPCWSTR pszTicketPath, LPCWSTR pszPrinter);
typedef int(WINAPI* PFN_EndAnnotation)(LPCWSTR pszTicketPath);
typedef int(WINAPI* PFN_Annotate)(LPCWSTR pszItem, LPCWSTR pszValue, int iStatus);
