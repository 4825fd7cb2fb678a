// The common controls' classes. They are registered with the standard
// controls, before the first window is made; InitCommonControlsEx checks
// its argument and reports them present.
#include "platform/base/error.h"
#include "platform/user/controls.h"

namespace cvx::user::ctl {

void RegisterTrackbar();
void RegisterUpDown();
void RegisterTooltip();
void RegisterTreeView();
void RegisterListView();
void RegisterComboEx();
void RegisterBars();
void RegisterTabControl();

void RegisterCommonControls() {
  RegisterTrackbar();
  RegisterUpDown();
  RegisterTooltip();
  RegisterTreeView();
  RegisterListView();
  RegisterComboEx();
  RegisterBars();
  RegisterTabControl();
}

}  // namespace cvx::user::ctl

extern "C" {

BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* icc) {
  if (!icc || icc->dwSize != sizeof(INITCOMMONCONTROLSEX)) return cvx::base::Fail(ERROR_INVALID_PARAMETER);
  cvx::user::EnsureControlClasses();
  return TRUE;
}

void WINAPI InitCommonControls(void) { cvx::user::EnsureControlClasses(); }

}  // extern "C"
