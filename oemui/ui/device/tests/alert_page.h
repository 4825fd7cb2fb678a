// A property page's stand-in for the alert-window tests: a window with the
// refresh-alerts button and the alert window's placeholder, which starts an
// alert's command when the alert window reports a click on its link (as
// the pages do) and records the message.
#pragma once

#include <string>
#include <vector>

#include "oemui/ui/core/oemui.h"
#include "oemui/ui/device/alertwnd.h"
#include "platform/windows.h"

namespace alerttest {

struct LinkMessage {
  WPARAM index;
  std::u16string command;
};

class AlertPage {
 public:
  explicit AlertPage(DWORD exStyle = 0) {
    instance_ = reinterpret_cast<HINSTANCE>(GetModuleHandleW(nullptr));
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Proc;
    wc.hInstance = instance_;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(INT_PTR(COLOR_BTNFACE + 1));
    wc.lpszClassName = u"CVAlertTestPage";
    RegisterClassExW(&wc);
    hwnd_ = CreateWindowExW(exStyle, u"CVAlertTestPage", u"Paper/Quality", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                            440, 220, nullptr, nullptr, instance_, nullptr);
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    CreateWindowExW(0, u"BUTTON", u"Refresh", WS_CHILD | WS_VISIBLE, 330, 150, 80, 24, hwnd_,
                    reinterpret_cast<HMENU>(INT_PTR(IDC_BUTTON_REFRESHALERTS)), instance_, nullptr);
  }
  ~AlertPage() {
    if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  }
  AlertPage(const AlertPage&) = delete;
  AlertPage& operator=(const AlertPage&) = delete;

  HWND hwnd() const { return hwnd_; }
  HINSTANCE instance() const { return instance_; }
  const std::vector<LinkMessage>& links() const { return links_; }

  // The placeholder's rectangle in the page, the placeholder destroyed
  // (what the pages do before creating the alert window).
  RECT TakePlaceholder(int left, int top, int right, int bottom) {
    HWND placeholder = CreateWindowExW(0, u"STATIC", u"", WS_CHILD, left, top, right - left, bottom - top, hwnd_,
                                       reinterpret_cast<HMENU>(INT_PTR(IDC_STATIC_ALERTWND)), instance_, nullptr);
    RECT rc{};
    GetWindowRect(placeholder, &rc);
    MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&rc), 2);
    DestroyWindow(placeholder);
    return rc;
  }

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<AlertPage*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == CV_WM_ALERTLINK && self != nullptr) {
      const LPCWSTR command = reinterpret_cast<LPCWSTR>(lParam);
      self->links_.push_back({wParam, command != nullptr ? command : u""});
      BLaunchProgram(command);
      return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }

  HINSTANCE instance_ = nullptr;
  HWND hwnd_ = nullptr;
  std::vector<LinkMessage> links_;
};

}  // namespace alerttest
