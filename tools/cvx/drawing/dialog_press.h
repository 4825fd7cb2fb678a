// A control of a headless page pressed as a person presses it, and the
// dialog it opens looked at before the person closes it unchanged.
#pragma once

#include <functional>

#include "platform/windows.h"

namespace cvx::tool {

// Presses `control` (a click); `look` gets the dialog it opens, which is
// then closed from its caption's close box, else with Cancel. False when
// the press opened no dialog.
bool PressAndLook(HWND control, const std::function<void(HWND dialog)>& look);

}  // namespace cvx::tool
