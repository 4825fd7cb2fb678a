// The hook table handed to the core in EnableDriver: 23 entries in a fixed
// order (the render state keeps the core's own entry of hook i at index i).
#pragma once

#include "commonrenderextn/frontend/rendersettings.h"

const DRVFN* PGetHookTable();
