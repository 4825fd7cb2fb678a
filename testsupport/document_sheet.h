// The document sheet of a printer opened through a UI core module, with the
// recording UI plug-in (testui) installed as the printer's plug-in: a test
// runs its checks inside the plug-in's CommonUIProp, on the sheet's own
// parameter block and items.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/unidrv/printoemui.h"
#include "platform/unidrv/testplugin/testui.h"

namespace cvxtest {

// Opens the document sheet of `printer` (named `name`) through the exports
// of `core` on the printer's default DEVMODE; `body` runs in CommonUIProp
// (through `state`) with the sheet's parameter block. The sheet is then
// cancelled; *devmode, when asked for, gets the DEVMODE the sheet worked on.
void InDocumentSheet(HMODULE core, HANDLE printer, const std::u16string& name, TestUiState* state,
                     const std::function<void(OEMCUIPPARAM*)>& body, std::vector<uint8_t>* devmode = nullptr);

}  // namespace cvxtest
