// The captions of a dialog's shown controls that do not fit the room their
// control draws them in: a person sees them cut off.
#pragma once

#include <string>
#include <vector>

#include "platform/user/winuser.h"

namespace cvxtest {

// One line per cut caption of a visible control within `window` (a page, a
// dialog or the whole sheet): the control's id,
// its text, the pixels the text needs and the pixels it has. Check boxes and
// radio buttons draw their text beside the box on one line (several with
// BS_MULTILINE), labels on one line or wrapped to their width (then the
// lines must fit the height); push buttons, group boxes and owner-drawn
// controls are not looked at.
std::vector<std::string> CutCaptions(HWND window);

}  // namespace cvxtest
