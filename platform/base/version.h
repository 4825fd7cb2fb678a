// File version information: the version resource (RT_VERSION, id 1) of a
// module file, read without running the module's code, and the queries on it.
//
// The block GetFileVersionInfoW copies out is the platform's VS_VERSIONINFO
// layout: nested blocks of {WORD wLength, WORD wValueLength, WORD wType,
// key, value, children}, each 32-bit aligned; the root's value is
// VS_FIXEDFILEINFO; the children are "StringFileInfo" (one table per
// language and code page, keyed like "040904E4", holding the string items)
// and "VarFileInfo" (the "Translation" list of language/code-page pairs).
#pragma once

#include "platform/base/wintypes.h"

#define VS_VERSION_INFO 1
#define VS_FFI_SIGNATURE 0xFEEF04BDu
#define VS_FFI_STRUCVERSION 0x00010000u
#define VS_FFI_FILEFLAGSMASK 0x0000003Fu

#define VS_FF_DEBUG 0x00000001u
#define VS_FF_PRERELEASE 0x00000002u
#define VS_FF_PATCHED 0x00000004u
#define VS_FF_PRIVATEBUILD 0x00000008u
#define VS_FF_INFOINFERRED 0x00000010u
#define VS_FF_SPECIALBUILD 0x00000020u

#define VOS_UNKNOWN 0x00000000u
#define VOS_NT 0x00040000u
#define VOS__WINDOWS32 0x00000004u
#define VOS_NT_WINDOWS32 0x00040004u

#define VFT_UNKNOWN 0x00000000u
#define VFT_APP 0x00000001u
#define VFT_DLL 0x00000002u
#define VFT_DRV 0x00000003u
#define VFT_FONT 0x00000004u
#define VFT_STATIC_LIB 0x00000007u
#define VFT2_UNKNOWN 0x00000000u
#define VFT2_DRV_PRINTER 0x00000001u

struct VS_FIXEDFILEINFO {
  DWORD dwSignature;     // VS_FFI_SIGNATURE
  DWORD dwStrucVersion;  // VS_FFI_STRUCVERSION
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

extern "C" {
// Size in bytes of the file's version block; 0 with the thread error set when
// the file is missing (ERROR_FILE_NOT_FOUND), is not a module or is damaged
// (ERROR_BAD_FORMAT), has no resources (ERROR_RESOURCE_DATA_NOT_FOUND) or no
// version resource (ERROR_RESOURCE_TYPE_NOT_FOUND). *lpdwHandle is set to 0.
// "name.dll" names are resolved as LoadLibraryExW resolves them; the file's
// code never runs.
DWORD GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle);
// Copies the version block (at most dwLen bytes; a shorter copy is cut so
// that VerQueryValueW never reads past it). dwHandle is ignored.
BOOL GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData);
// Queries a block copied by GetFileVersionInfoW:
//   "\"                                  the VS_FIXEDFILEINFO, *puLen = 52 (bytes)
//   "\VarFileInfo\Translation"           the DWORD pairs (language low word,
//                                        code page high word), *puLen in bytes
//   "\StringFileInfo\040904E4\FileVersion" a string item, *puLen in characters
//                                        including the terminator
// Keys match without regard to case. FALSE with ERROR_RESOURCE_TYPE_NOT_FOUND
// when the path names nothing, ERROR_INVALID_DATA when the block is damaged.
BOOL VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen);
}
