// Diagnostic output. OutputDebugString text is captured (tests read it
// through platform/testing.h) and echoed to stderr when the environment of
// the host sets CVX_DEBUG_OUTPUT=1.
#pragma once

#include "platform/base/wintypes.h"

extern "C" {
void OutputDebugStringW(LPCWSTR lpOutputString);
void OutputDebugStringA(LPCSTR lpOutputString);
BOOL IsDebuggerPresent();
}
