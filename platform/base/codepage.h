// Code-page conversions. The "ANSI" code page (CP_ACP) is Windows-1252;
// CP_UTF8 is UTF-8. Also 20127 (US-ASCII) and 28591 (ISO 8859-1).
#pragma once

#include <string>
#include <string_view>

#include "platform/base/wintypes.h"

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_SYMBOL 42
#define CP_UTF7 65000
#define CP_UTF8 65001
#define CP_WINDOWS_1252 1252
#define CP_US_ASCII 20127
#define CP_ISO_8859_1 28591

#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008

#define WC_COMPOSITECHECK 0x00000200
#define WC_DISCARDNS 0x00000010
#define WC_SEPCHARS 0x00000020
#define WC_DEFAULTCHAR 0x00000040
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_NO_BEST_FIT_CHARS 0x00000400

extern "C" {
// Lengths of -1 mean NUL-terminated (the terminator is converted and
// counted). A zero output size asks for the size needed. A short buffer gives
// 0 with ERROR_INSUFFICIENT_BUFFER.
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr,
                        int cchWideChar);
// Characters the code page lacks become lpDefaultChar (default '?') and set
// *lpUsedDefaultChar; both must be NULL for CP_UTF8.
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar, LPSTR lpMultiByteStr,
                        int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar);
UINT GetACP();
UINT GetOEMCP();
BOOL IsValidCodePage(UINT CodePage);
BOOL IsDBCSLeadByte(BYTE TestChar);
BOOL IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar);
}

namespace cvx::base {
// Convenience conversions for owned text (invalid input becomes U+FFFD / '?').
std::u16string Utf8ToWide(std::string_view s);
std::string WideToUtf8(std::u16string_view s);
std::u16string AnsiToWide(std::string_view s);
std::string WideToAnsi(std::u16string_view s);
inline std::string WideToUtf8(const WCHAR* s) { return s ? WideToUtf8(std::u16string_view(s)) : std::string(); }
inline std::u16string Utf8ToWide(const char* s) { return s ? Utf8ToWide(std::string_view(s)) : std::u16string(); }
}  // namespace cvx::base
