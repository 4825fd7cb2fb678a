// A control pressed and the dialog it opens looked at, and a sheet's page
// of items found (dialog_press.h).
#include "tools/cvx/drawing/dialog_press.h"

#include "platform/cpsui/compstui.h"
#include "platform/testing.h"
#include "platform/user/prsht.h"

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

HWND SelectPageOfItems(HWND sheet) {
  const int count = (int)cvx::testing::SheetPages(sheet).size();
  for (int i = 0; i < count; ++i) {
    if (!cvx::testing::SelectSheetPage(sheet, i)) continue;
    HWND current = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
    if (current && GetDlgItem(current, IDC_CPSUI_TREEVIEW)) return current;
  }
  return nullptr;
}

}  // namespace cvx::tool
