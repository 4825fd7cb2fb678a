// 32-bit values for handles. A record that keeps a handle in a 32-bit field
// (shared between the modules of a process) stores the value HandleValue32
// gives; any module of the process turns it back into the handle.
#pragma once

#include "platform/base/wintypes.h"

namespace cvx::base {

// The value for `handle`: the same value while it stays registered, 0 for
// NULL or when no value can be made.
DWORD HandleValue32(HANDLE handle);
// The handle a value stands for; NULL (the thread error left as it was) when
// it stands for none.
HANDLE HandleFromValue32(DWORD value);

}  // namespace cvx::base
