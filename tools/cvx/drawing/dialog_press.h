// A control of a headless page pressed as a person presses it, and the
// dialog it opens looked at before the person closes it unchanged; the
// page of a headless sheet that shows the tree of items, found as a person
// finds it.
#pragma once

#include <functional>

#include "platform/windows.h"

namespace cvx::tool {

// Presses `control` (a click); `look` gets the dialog it opens, which is
// then closed from its caption's close box, else with Cancel. False when
// the press opened no dialog.
bool PressAndLook(HWND control, const std::function<void(HWND dialog)>& look);

// Selects the sheet's pages in turn until one shows the tree of items and
// returns it (that page stays selected); nullptr when no page does.
HWND SelectPageOfItems(HWND sheet);

}  // namespace cvx::tool
