// cvx device and cvx printers, the part that reads the device's alerts as
// the driver shows them: the printing preferences open headless on the
// page that carries the alert strip (the strip checks the device as the
// page shows), its lines are read, and the sheet is closed with OK for the
// settings the driver took from the device (nothing is stored).
#include <string>

#include "platform/base/codepage.h"
#include "platform/spooler/winspool.h"
#include "platform/testing.h"
#include "platform/user/prsht.h"
#include "platform/user/winuser.h"
#include "tools/cvx/drawing.h"
#include "tools/cvx/drawing/sheet_printer.h"

namespace {

// The refresh button beside a page's alert strip.
constexpr int kRefreshAlerts = 1989;

// The page's alert strip: the child window of a class of the driver's own
// (no class of the window manager) that scrolls its lines.
HWND AlertStrip(HWND page) {
  HWND found = nullptr;
  for (HWND child = GetWindow(page, GW_CHILD); child && !found; child = GetWindow(child, GW_HWNDNEXT)) {
    WCHAR name[256] = {};
    WNDCLASSEXW info{};
    info.cbSize = sizeof info;
    if (GetClassNameW(child, name, 256) > 0 && !GetClassInfoExW(nullptr, name, &info) &&
        (GetWindowLongW(child, GWL_STYLE) & WS_VSCROLL))
      found = child;
  }
  return found;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) DWORD CvxToolDeviceAlerts(const std::u16string& printer,
                                                                             const std::string& png,
                                                                             std::vector<std::string>* alerts,
                                                                             std::vector<uint8_t>* devmode,
                                                                             std::string* why) {
  cvx::tool::SheetPrinter sheetPrinter;
  if (DWORD error = sheetPrinter.Open(printer, why)) return error;
  bool found = false;
  std::string problem;
  cvx::testing::PushModalScript([&](HWND sheet) {
    auto pages = cvx::testing::SheetPages(sheet);
    for (int i = 0; i < (int)pages.size() && !found; ++i) {
      if (!cvx::testing::SelectSheetPage(sheet, i)) continue;
      HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
      HWND refresh = page ? GetDlgItem(page, kRefreshAlerts) : nullptr;
      HWND strip = refresh && IsWindowVisible(refresh) ? AlertStrip(page) : nullptr;
      if (!strip) continue;
      found = true;
      const int length = GetWindowTextLengthW(strip);
      std::u16string text(size_t(length) + 1, u'\0');
      text.resize(size_t(GetWindowTextW(strip, text.data(), length + 1)));
      for (size_t at = 0; at < text.size();) {
        size_t end = text.find(u'\n', at);
        if (end == std::u16string::npos) end = text.size();
        if (end > at) alerts->push_back(cvx::base::WideToUtf8(text.substr(at, end - at)));
        at = end + 1;
      }
      if (!png.empty() && !cvx::testing::SaveWindowPicture(sheet, png)) problem = "cannot write the picture " + png;
    }
    cvx::testing::PressSheetButton(sheet, PSBTN_OK);
  });
  if (sheetPrinter.Show() == IDOK) devmode->swap(sheetPrinter.Out());
  cvx::testing::ClearModalScripts();
  if (!problem.empty()) {
    *why = problem;
    return ERROR_WRITE_FAULT;
  }
  if (!found) {
    *why = "the printer's sheet shows no alerts";
    return ERROR_NOT_FOUND;
  }
  return ERROR_SUCCESS;
}
