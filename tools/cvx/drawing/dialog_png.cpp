// cvx dialog's drawing half (drawing.h). A template of the package holds no
// texts: the page or dialog code that shows it sets them from the string
// tables as it initialises. So the template is looked for where the package
// shows it, on the printing-preferences sheets of the installed printers:
// a page built from it, or the dialog a button of a page opens. Found, it
// is pictured as shown there, its texts set by its own code; not found, it
// is drawn as the window manager builds it, its controls empty.
#include <functional>

#include "platform/base/codepage.h"
#include "platform/base/resource.h"
#include "platform/spooler/winspool.h"
#include "platform/testing.h"
#include "platform/user/prsht.h"
#include "platform/windows.h"
#include "tools/cvx/drawing.h"
#include "tools/cvx/drawing/dialog_press.h"
#include "tools/cvx/drawing/sheet_printer.h"

namespace {

INT_PTR CALLBACK Quiet(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

std::string Caption(HWND h) {
  WCHAR text[256] = {};
  GetWindowTextW(h, text, 256);
  return cvx::base::WideToUtf8(text);
}

std::vector<std::u16string> LocalPrinters() {
  std::vector<std::u16string> names;
  DWORD need = 0, count = 0;
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &need, &count);
  std::vector<BYTE> buf(need ? need : 1);
  if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, buf.data(), need, &need, &count)) return names;
  const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(buf.data());
  for (DWORD i = 0; i < count; ++i)
    if (info[i].pPrinterName) names.push_back(info[i].pPrinterName);
  return names;
}

// What a search found: the window `picture` was written from, and where.
struct Found {
  bool found = false;
  bool written = false;
  int width = 0, height = 0;
  std::string where;
};

void Take(HWND window, const std::string& png, const std::string& where, Found* found) {
  UpdateWindow(window);
  cvx::testing::PumpMessages();
  found->found = true;
  found->written = cvx::testing::SaveWindowPicture(window, png);
  RECT r;
  GetWindowRect(window, &r);
  found->width = r.right - r.left;
  found->height = r.bottom - r.top;
  found->where = where;
}

// The printer's sheet, cancelled in the end: its pages first, then the
// dialogs their push buttons open.
void SearchSheet(const std::u16string& printer, uint64_t key, const std::string& png, Found* found) {
  cvx::tool::SheetPrinter sheetPrinter;
  std::string why;
  if (sheetPrinter.Open(printer, &why) != ERROR_SUCCESS) return;
  const std::string name = "\"" + cvx::base::WideToUtf8(printer) + "\"";
  cvx::testing::PushModalScript([&](HWND sheet) {
    const auto pages = cvx::testing::SheetPages(sheet);
    auto show = [&](size_t i) -> HWND {
      if (!cvx::testing::SelectSheetPage(sheet, (int)i)) return nullptr;
      return (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
    };
    for (size_t i = 0; i < pages.size() && !found->found; ++i) {
      HWND page = show(i);
      if (page && cvx::testing::DialogTemplateKey(page) == key)
        Take(page, png, "the page \"" + cvx::base::WideToUtf8(pages[i].title) + "\" of " + name + "'s printing preferences", found);
    }
    for (size_t i = 0; i < pages.size() && !found->found; ++i) {
      HWND page = show(i);
      if (!page) continue;
      UpdateWindow(page);
      cvx::testing::PumpMessages();
      for (const auto& c : cvx::testing::VisibleControls(page)) {
        if (found->found) break;
        const DWORD type = c.style & 0xF;
        if (lstrcmpiW(c.className.c_str(), u"Button") != 0 || (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON) ||
            !IsWindowEnabled(c.hwnd))
          continue;
        cvx::tool::PressAndLook(c.hwnd, [&](HWND dialog) {
          if (cvx::testing::DialogTemplateKey(dialog) == key)
            Take(dialog, png,
                 "the dialog \"" + Caption(dialog) + "\" of the button \"" + cvx::base::WideToUtf8(c.text) + "\" on the page \"" +
                     cvx::base::WideToUtf8(pages[i].title) + "\" of " + name + "'s printing preferences",
                 found);
        });
        // a button that turned the sheet to another page: back to this one
        if ((HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0) != page) show(i);
      }
    }
    cvx::testing::PressSheetButton(sheet, PSBTN_CANCEL);
  });
  sheetPrinter.Show();
  cvx::testing::ClearModalScripts();
}

// The template drawn as the window manager builds it, its procedure doing
// nothing: a child template (a property page) inside a plain window of its
// size.
CvxToolDialogStep DrawBare(HMODULE mod, LPCWSTR templateName, const std::string& png, Found* found, DWORD* error) {
  HWND host = nullptr;
  HWND dlg = CreateDialogParamW(mod, templateName, nullptr, Quiet, 0);
  if (!dlg && GetLastError() == ERROR_TLW_WITH_WSCHILD) {
    host = CreateWindowExW(WS_EX_CONTROLPARENT, u"Static", u"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 1280,
                           1024, nullptr, nullptr, nullptr, nullptr);
    dlg = host ? CreateDialogParamW(mod, templateName, host, Quiet, 0) : nullptr;
  }
  if (!dlg) {
    *error = GetLastError();
    if (host) DestroyWindow(host);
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
  Take(shown, png, "", found);
  DestroyWindow(host ? host : dlg);
  return found->written ? CvxToolDialogStep::kDone : CvxToolDialogStep::kWritePicture;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) CvxToolDialogStep CvxToolDrawDialog(
    const std::u16string& modulePath, LPCWSTR templateName, const std::string& png, int* width, int* height,
    std::string* shownOn, DWORD* error) {
  *error = ERROR_SUCCESS;
  shownOn->clear();
  HMODULE mod = LoadLibraryExW(modulePath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!mod) {
    *error = GetLastError();
    return CvxToolDialogStep::kLoadModule;
  }
  if (!FindResourceW(mod, templateName, RT_DIALOG)) {
    *error = GetLastError();
    FreeLibrary(mod);
    return CvxToolDialogStep::kNoTemplate;
  }
  const uint64_t key = cvx::testing::DialogTemplateKey(mod, templateName);
  if (!key) {
    *error = ERROR_INVALID_DATA;
    FreeLibrary(mod);
    return CvxToolDialogStep::kBuildDialog;
  }
  // A right-to-left template shows on the sheets in a right-to-left UI
  // language.
  Found found;
  cvx::base::DialogTemplate t;
  const bool rtl = cvx::base::LoadDialogTemplate(mod, templateName, &t) && (t.exStyle & WS_EX_LAYOUTRTL);
  const LANGID language = GetUserDefaultUILanguage();
  if (rtl) cvx::testing::SetUiLanguage(0x040D);
  for (const std::u16string& printer : LocalPrinters()) {
    SearchSheet(printer, key, png, &found);
    if (found.found) break;
  }
  if (rtl) cvx::testing::SetUiLanguage(language);
  CvxToolDialogStep step = CvxToolDialogStep::kDone;
  if (!found.found) step = DrawBare(mod, templateName, png, &found, error);
  else if (!found.written) step = CvxToolDialogStep::kWritePicture;
  *width = found.width;
  *height = found.height;
  *shownOn = found.where;
  FreeLibrary(mod);
  return step;
}
