// cvx dialog's drawing half: a dialog template built by the window manager
// and its picture written (drawing.h).
#include "platform/testing.h"
#include "platform/windows.h"
#include "tools/cvx/drawing.h"

namespace {

INT_PTR CALLBACK Quiet(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

}  // namespace

extern "C" __attribute__((visibility("default"))) CvxToolDialogStep CvxToolDrawDialog(
    const std::u16string& modulePath, LPCWSTR templateName, const std::string& png, int* width, int* height,
    DWORD* error) {
  *error = ERROR_SUCCESS;
  HMODULE mod = LoadLibraryExW(modulePath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!mod) {
    *error = GetLastError();
    return CvxToolDialogStep::kLoadModule;
  }
  HWND host = nullptr;
  HWND dlg = CreateDialogParamW(mod, templateName, nullptr, Quiet, 0);
  if (!dlg && GetLastError() == ERROR_TLW_WITH_WSCHILD) {
    // A child template (a property page) is shown inside a plain window of its size.
    host = CreateWindowExW(WS_EX_CONTROLPARENT, u"Static", u"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 1280,
                           1024, nullptr, nullptr, nullptr, nullptr);
    dlg = host ? CreateDialogParamW(mod, templateName, host, Quiet, 0) : nullptr;
  }
  if (!dlg) {
    *error = GetLastError();
    if (host) DestroyWindow(host);
    FreeLibrary(mod);
    return CvxToolDialogStep::kBuildDialog;
  }
  HWND shown = dlg;
  if (host) {
    RECT r;
    GetWindowRect(dlg, &r);
    SetWindowPos(host, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(dlg, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    shown = host;
  }
  ShowWindow(dlg, SW_SHOW);
  cvx::testing::PumpMessages();
  bool ok = cvx::testing::SaveWindowPicture(shown, png);
  RECT r;
  GetWindowRect(shown, &r);
  *width = r.right - r.left;
  *height = r.bottom - r.top;
  DestroyWindow(host ? host : dlg);
  FreeLibrary(mod);
  return ok ? CvxToolDialogStep::kDone : CvxToolDialogStep::kWritePicture;
}
