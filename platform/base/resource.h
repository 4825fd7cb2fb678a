// Resources of modules: string tables, dialog templates, menus, bitmaps,
// icons, version information and blobs of any type, found by type, name and
// language the way the platform finds them.
//
// A module carries its resources in the ELF section ".cvxrsrc"
// (platform/base/resource_format.h), written by the resource compiler from
// C++ tables (platform/base/resource_table.h, CMake cvx_add_resources).
// The same calls serve modules loaded normally, loaded as data files
// (LOAD_LIBRARY_AS_DATAFILE / DONT_RESOLVE_DLL_REFERENCES: read straight
// from the file, no code runs) and the running program (hModule NULL).
#pragma once

#include <string>
#include <vector>

#include "platform/base/resource_templates.h"
#include "platform/base/wintypes.h"

#define RT_CURSOR MAKEINTRESOURCEW(1)
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_FONTDIR MAKEINTRESOURCEW(7)
#define RT_FONT MAKEINTRESOURCEW(8)
#define RT_ACCELERATOR MAKEINTRESOURCEW(9)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_MESSAGETABLE MAKEINTRESOURCEW(11)
#define RT_GROUP_CURSOR MAKEINTRESOURCEW(12)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)
#define RT_VERSION MAKEINTRESOURCEW(16)
#define RT_DLGINCLUDE MAKEINTRESOURCEW(17)
#define RT_HTML MAKEINTRESOURCEW(23)
#define RT_MANIFEST MAKEINTRESOURCEW(24)

#ifndef ERROR_RESOURCE_ENUM_USER_STOP
#define ERROR_RESOURCE_ENUM_USER_STOP 15106L
#endif

typedef BOOL(CALLBACK* ENUMRESTYPEPROCW)(HMODULE hModule, LPWSTR lpType, LONG_PTR lParam);
typedef BOOL(CALLBACK* ENUMRESNAMEPROCW)(HMODULE hModule, LPCWSTR lpType, LPWSTR lpName, LONG_PTR lParam);
typedef BOOL(CALLBACK* ENUMRESLANGPROCW)(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage,
                                         LONG_PTR lParam);

extern "C" {
// Types and names are MAKEINTRESOURCEW ids, "#123" (the id 123) or strings
// (matched without regard to ASCII case). hModule NULL is the running program.
//
// FindResourceW (and FindResourceExW with a language whose primary language
// is LANG_NEUTRAL) picks the language in this order: neutral (0), the UI
// language (GetUserDefaultUILanguage), its primary language with any
// sublanguage, the system UI language, 0x0409, any English, then the first
// language the resource has. FindResourceExW with any other language answers
// that language, else its neutral sublanguage, else neutral (0); otherwise
// it fails with ERROR_RESOURCE_LANG_NOT_FOUND.
// Errors: ERROR_RESOURCE_DATA_NOT_FOUND (the module has no resources),
// ERROR_RESOURCE_TYPE_NOT_FOUND, ERROR_RESOURCE_NAME_NOT_FOUND,
// ERROR_RESOURCE_LANG_NOT_FOUND, ERROR_INVALID_HANDLE (not a loaded module).
HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType);
HRSRC FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage);
// The resource's bytes stay valid while the module stays loaded.
HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo);
LPVOID LockResource(HGLOBAL hResData);
DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo);
BOOL FreeResource(HGLOBAL hResData);  // nothing to free: always FALSE

// String uID from block uID / 16 + 1 (16 counted strings each), language as
// FindResourceW picks it. Copies at most cchBufferMax - 1 characters and a
// terminator and answers the count copied; 0 when the string is missing or
// empty. With cchBufferMax 0, *(LPCWSTR*)lpBuffer receives a read-only
// pointer to the string in the resource (not terminated) and the answer is
// its full length.
int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);
// The same in the ANSI code page.
int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);

// Enumeration in the stored order: named types and names first (by name),
// then ids ascending; languages ascending. A callback answering FALSE stops
// the walk: the call then answers FALSE with ERROR_RESOURCE_ENUM_USER_STOP.
// Named types and names reach the callback as terminated strings that stay
// valid while the module stays loaded.
BOOL EnumResourceTypesW(HMODULE hModule, ENUMRESTYPEPROCW lpEnumFunc, LONG_PTR lParam);
BOOL EnumResourceNamesW(HMODULE hModule, LPCWSTR lpType, ENUMRESNAMEPROCW lpEnumFunc, LONG_PTR lParam);
BOOL EnumResourceLanguagesW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, ENUMRESLANGPROCW lpEnumFunc,
                            LONG_PTR lParam);
}

namespace cvx::base {

// The data behind LoadBitmapW: the RT_BITMAP resource as a packed DIB
// (BITMAPINFOHEADER or BITMAPCOREHEADER, colour table, bits), checked with
// CheckDib. FALSE with the thread error set (the FindResourceW errors, or
// ERROR_INVALID_DATA for a damaged bitmap). The GDI stand-in wraps it in an
// HBITMAP.
BOOL LoadBitmapDib(HINSTANCE hInstance, LPCWSTR lpBitmapName, std::vector<BYTE>* dib);

// The data behind LoadIconW: from the RT_GROUP_ICON directory `lpIconName`
// the image that best fits cx x cy (the same size with the most colours,
// else the nearest larger, else the largest), as its RT_ICON bytes: a DIB
// whose height counts the colour and the mask rows, or a PNG. `info`
// receives the image's size and bit count.
BOOL LoadIconImage(HINSTANCE hInstance, LPCWSTR lpIconName, int cx, int cy, std::vector<BYTE>* image,
                   DibInfo* info = nullptr);

// RT_DIALOG and RT_MENU resources read into their C++ form (the window
// manager builds dialogs and menus from these). ERROR_INVALID_DATA when the
// template is damaged.
BOOL LoadDialogTemplate(HINSTANCE hInstance, LPCWSTR lpTemplateName, DialogTemplate* dlg);
BOOL LoadMenuTemplate(HINSTANCE hInstance, LPCWSTR lpMenuName, MenuTemplate* menu);

}  // namespace cvx::base
