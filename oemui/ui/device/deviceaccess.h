// The device part's answers to the rules (ICVDeviceAccess of the UI
// context): the installer component among the driver's files, the spooler's
// bidirectional questions and the update from the printer properties.
#pragma once

#include "oemui/ui/core/uicontext.h"

// The one instance; it keeps no state of its own.
ICVDeviceAccess* PGetDeviceAccess();
