// INI ("profile") files. A file name without a folder lives in the Windows
// folder. Files are read as UTF-16 (with its byte-order mark), UTF-8 (with
// its mark) or ANSI (Windows-1252); writes keep the file's encoding, and a new
// file is ANSI unless its text needs more, then UTF-16. Writes replace the
// file atomically. Sections and keys compare without regard to case.
#pragma once

#include "platform/base/wintypes.h"

extern "C" {
// lpAppName NULL: every section name; lpKeyName NULL: every key of the
// section (each terminated, the list ends with a second NUL). Answers the
// characters copied without the final terminator; on truncation nSize-1
// (nSize-2 for lists). Values lose surrounding blanks and one pair of
// matching quotes.
DWORD GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault, LPWSTR lpReturnedString,
                               DWORD nSize, LPCWSTR lpFileName);
DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                               DWORD nSize, LPCSTR lpFileName);
UINT GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName);
UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName);
// "key=value\0...\0\0" of one section.
DWORD GetPrivateProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName);
DWORD GetPrivateProfileSectionNamesW(LPWSTR lpszReturnBuffer, DWORD nSize, LPCWSTR lpFileName);
// lpKeyName NULL deletes the section; lpString NULL deletes the key.
BOOL WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString, LPCWSTR lpFileName);
BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName);
// Replaces a section with "key=value\0...\0\0"; NULL deletes it.
BOOL WritePrivateProfileSectionW(LPCWSTR lpAppName, LPCWSTR lpString, LPCWSTR lpFileName);
}
