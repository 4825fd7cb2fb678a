// cvx dialog: a dialog template of a module drawn to a PNG picture, as the
// window manager shows it (its controls empty, as a dialog procedure that
// does nothing leaves them). A child template (a property page) is shown
// inside a plain window of its size.
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/testing.h"
#include "platform/windows.h"
#include "tools/cvx/command.h"

namespace cvx::tool {
namespace {

INT_PTR CALLBACK Quiet(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

LPCWSTR TemplateName(const std::string& text, std::u16string* holder) {
  char* end = nullptr;
  errno = 0;
  unsigned long id = strtoul(text.c_str(), &end, 0);
  if (!text.empty() && end && !*end && errno == 0) {
    if (id == 0 || id > 0xFFFF) throw Error("the template id must be 1 to 65535");
    return MAKEINTRESOURCEW((WORD)id);
  }
  *holder = Wide(text);
  return holder->c_str();
}

int Run(Args& args) {
  auto png = args.Option("--png");
  std::string module = args.Next("module");
  std::string id = args.Next("template id");
  args.Done();
  if (!png || png->empty()) throw Error("missing --png FILE");
  std::u16string path = Wide(module);
  HMODULE mod = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!mod) throw Error("cannot load \"" + module + "\": " + ErrorText(GetLastError()));
  std::u16string nameHolder;
  LPCWSTR name = TemplateName(id, &nameHolder);
  HWND host = nullptr;
  HWND dlg = CreateDialogParamW(mod, name, nullptr, Quiet, 0);
  if (!dlg && GetLastError() == ERROR_TLW_WITH_WSCHILD) {
    host = CreateWindowExW(WS_EX_CONTROLPARENT, u"Static", u"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 1280,
                           1024, nullptr, nullptr, nullptr, nullptr);
    dlg = host ? CreateDialogParamW(mod, name, host, Quiet, 0) : nullptr;
  }
  if (!dlg) {
    DWORD err = GetLastError();
    if (host) DestroyWindow(host);
    FreeLibrary(mod);
    throw Error("cannot build dialog " + id + " of \"" + module + "\": " + ErrorText(err));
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
  bool ok = cvx::testing::SaveWindowPicture(shown, *png);
  RECT r;
  GetWindowRect(shown, &r);
  DestroyWindow(host ? host : dlg);
  FreeLibrary(mod);
  if (!ok) throw Error("cannot write \"" + *png + "\"");
  printf("%s: %d x %d pixels\n", png->c_str(), (int)(r.right - r.left), (int)(r.bottom - r.top));
  return 0;
}

}  // namespace
}  // namespace cvx::tool

CVX_COMMAND(dialog, "dialog MODULE TEMPLATE-ID --png FILE", "draw a dialog template of a module to a PNG picture",
            cvx::tool::Run);
