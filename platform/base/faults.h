// Failure injection for the platform's own calls (set from platform/testing.h).
// Layer: internal to the platform
#pragma once

#include "platform/base/wintypes.h"

namespace cvx::base {
// TRUE when a failure was injected for this call of `api`; the thread error
// is then set to the injected error and the caller must fail.
bool InjectedFailure(const char* api);
}  // namespace cvx::base
