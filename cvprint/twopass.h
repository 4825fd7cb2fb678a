// Two variants of the layout engine with an order of their own: two-pass
// printing for printers without a duplex unit (one kind of side in a first
// pass, the turned stack fed again for the other), and page groups for
// reverse jobs with per-page media, separator sheets or start-side requests.
#pragma once

#include "platform/windows.h"

namespace cvx::cvprint {

class CCVPageEngine;

BOOL BRunTwoPassEngine(CCVPageEngine* engine);
BOOL BRunPageListEngine(CCVPageEngine* engine);

}  // namespace cvx::cvprint
