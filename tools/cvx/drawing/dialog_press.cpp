// A control pressed and the dialog it opens looked at (dialog_press.h).
#include "tools/cvx/drawing/dialog_press.h"

#include "platform/testing.h"

namespace cvx::tool {

bool PressAndLook(HWND control, const std::function<void(HWND dialog)>& look) {
  bool opened = false;
  cvx::testing::PushModalScript([&](HWND dialog) {
    opened = true;
    look(dialog);
    // the person closes the dialog without changing anything
    cvx::testing::CloseFromCaption(dialog);
    cvx::testing::PumpMessages();
    if (IsWindow(dialog) && IsWindowVisible(dialog))
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)GetDlgItem(dialog, IDCANCEL));
  });
  cvx::testing::ClickWindow(control);
  cvx::testing::PumpMessages();
  // a press that opened nothing leaves its script unused
  if (!opened) cvx::testing::ClearModalScripts();
  return opened;
}

}  // namespace cvx::tool
