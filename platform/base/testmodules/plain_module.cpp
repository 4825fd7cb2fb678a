// Test module: one export, no DllMain, no resources.
#include "platform/base/wintypes.h"

CVX_EXPORT int PlainAnswer() { return 42; }
