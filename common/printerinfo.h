// Printer, port and locale information shared by the deliverables.
#pragma once

#include "platform/base/wintypes.h"

// TRUE when the user's locale measures in metric units: every country but
// those whose code is 0 to 2, 50 to 59 or 500 to 599 (letter-size paper).
// FALSE also when the country can't be read.
BOOL BIsMetricLocale();
