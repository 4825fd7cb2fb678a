// The per-thread last error, as every Windows call of the platform layer
// reports it.
#pragma once

#include "platform/base/wintypes.h"

#include <cstdarg>
#include <string>

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF
#define ERROR_MR_MID_NOT_FOUND 317L

extern "C" {
DWORD GetLastError();
void SetLastError(DWORD dwErrCode);
// FROM_SYSTEM: the text of a Win32 error code (English, ending in CR LF);
// FROM_STRING: lpSource with the inserts %1..%99 (each "%n!fmt!" formats
// with the printf conventions of wstring.h, default !s!), %n line break,
// %% percent, %0 end without the final line break. ALLOCATE_BUFFER stores a
// LocalAlloc'd text (at least nSize characters) in *(LPWSTR*)lpBuffer.
// Answers the characters stored without the terminator; 0 with the thread
// error set (ERROR_MR_MID_NOT_FOUND for an unknown code).
DWORD FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPWSTR lpBuffer,
                     DWORD nSize, va_list* Arguments);
}

namespace cvx::base {
// Sets the thread error and returns FALSE: `return cvx::base::Fail(ERROR_X);`
inline BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}
// The Win32 error for a POSIX errno value.
DWORD ErrorFromErrno(int err);
// An HRESULT as it is written in messages: "0x" and eight upper-case hex digits.
std::string HresultText(HRESULT hr);
}  // namespace cvx::base
