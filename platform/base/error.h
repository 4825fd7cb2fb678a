// The per-thread last error, as every Windows call of the platform layer
// reports it.
#pragma once

#include "platform/base/wintypes.h"

extern "C" {
DWORD GetLastError();
void SetLastError(DWORD dwErrCode);
}

namespace cvx::base {
// Sets the thread error and returns FALSE: `return cvx::base::Fail(ERROR_X);`
inline BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}
// The Win32 error for a POSIX errno value.
DWORD ErrorFromErrno(int err);
}  // namespace cvx::base
