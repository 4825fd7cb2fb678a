// The page's clickable controls: service buttons and link icons show the
// hand cursor, link labels look like hyperlinks (underlined while the
// pointer is over them).
#include "services/services.h"

namespace {

// Names of the window properties that carry each control's state. The state lives on the window
// itself, so one procedure serves many labels without a table.
constexpr char16_t kOriginalProc[] = u"_Hyperlink_Original_Proc_";
constexpr char16_t kOriginalFont[] = u"_Hyperlink_Original_Font_";
constexpr char16_t kUnderlineFont[] = u"_Hyperlink_Underline_Font_";
constexpr char16_t kFromStatic[] = u"_Hyperlink_From_Static_";

// The buttons' own procedure: they are all buttons of one class.
WNDPROC g_pfnButtonProc = nullptr;

HCURSOR HandCursor() {
  // IDC_HAND may be unavailable, and the arrow then keeps the pointer visible.
  HCURSOR h = LoadCursorW(nullptr, IDC_HAND);
  return h != nullptr ? h : LoadCursorW(nullptr, IDC_ARROW);
}

// Sets the cursor, then passes the message on, so the button still handles its own mouse input.
LRESULT CALLBACK HandCursorProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_MOUSEMOVE || uMsg == WM_LBUTTONDOWN) SetCursor(HandCursor());
  return g_pfnButtonProc != nullptr ? CallWindowProcW(g_pfnButtonProc, hwnd, uMsg, wParam, lParam)
                                    : DefWindowProcW(hwnd, uMsg, wParam, lParam);
}

LRESULT CALLBACK HandCursorLinkProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto pfn = reinterpret_cast<WNDPROC>(GetPropW(hwnd, kOriginalProc));
  if (uMsg == WM_SETCURSOR) {
    SetCursor(HandCursor());
    // TRUE ends cursor handling; otherwise the default processing would put the class cursor back.
    return TRUE;
  }
  return pfn != nullptr ? CallWindowProcW(pfn, hwnd, uMsg, wParam, lParam) : DefWindowProcW(hwnd, uMsg, wParam, lParam);
}

// Uses mouse capture to notice the pointer leaving. The first move underlines the label and takes
// the capture, so that later moves arrive even from outside, and the first one beyond the window
// rectangle restores the font and lets the capture go.
LRESULT CALLBACK HyperlinkProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto pfn = reinterpret_cast<WNDPROC>(GetPropW(hwnd, kOriginalProc));
  switch (uMsg) {
    case WM_SETCURSOR:
      SetCursor(HandCursor());
      return TRUE;
    case WM_MOUSEMOVE:
      if (GetCapture() != hwnd) {
        SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(GetPropW(hwnd, kUnderlineFont)), FALSE);
        // WM_SETFONT is sent with FALSE, meaning no redraw, so the repaint must be requested
        // separately.
        InvalidateRect(hwnd, nullptr, FALSE);
        SetCapture(hwnd);
      } else {
        // The coordinates are read as unsigned words. One pixel left of the label arrives as
        // 65535, which still lies outside the rectangle.
        POINT pt{static_cast<LONG>(LOWORD(lParam)), static_cast<LONG>(HIWORD(lParam))};
        ClientToScreen(hwnd, &pt);
        RECT rc{};
        GetWindowRect(hwnd, &rc);
        if (!PtInRect(&rc, pt)) {
          SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(GetPropW(hwnd, kOriginalFont)), FALSE);
          InvalidateRect(hwnd, nullptr, FALSE);
          ReleaseCapture();
        }
      }
      break;
    case WM_DESTROY: {
      // The label leaves with its own procedure and font.
      SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pfn));
      RemovePropW(hwnd, kOriginalProc);
      SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(GetPropW(hwnd, kOriginalFont)), FALSE);
      RemovePropW(hwnd, kOriginalFont);
      if (HANDLE hFont = GetPropW(hwnd, kUnderlineFont)) DeleteObject(static_cast<HGDIOBJ>(hFont));
      RemovePropW(hwnd, kUnderlineFont);
      RemovePropW(hwnd, kFromStatic);
      break;
    }
    default:
      break;
  }
  return pfn != nullptr ? CallWindowProcW(pfn, hwnd, uMsg, wParam, lParam) : DefWindowProcW(hwnd, uMsg, wParam, lParam);
}

}  // namespace

BOOL BSubclassHandCursor(HWND hwnd) {
  if (hwnd == nullptr) return FALSE;
  // Without SS_NOTIFY a static control sends its parent no click notifications.
  SetWindowLongPtrW(hwnd, GWL_STYLE, GetWindowLongPtrW(hwnd, GWL_STYLE) | SS_NOTIFY);
  if (GetPropW(hwnd, kOriginalProc) != nullptr) return TRUE;  // once per control
  // Stored before the procedure is swapped, because HandCursorLinkProc looks it up on every
  // message.
  SetPropW(hwnd, kOriginalProc, reinterpret_cast<HANDLE>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC)));
  SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(HandCursorLinkProc));
  return TRUE;
}

// Shares the original-procedure property with BSubclassHandCursor, so a control handled by either
// function is not subclassed again by the other. The later call still returns TRUE, and the first
// behaviour stays.
BOOL BMakeHyperlink(HWND hwnd) {
  if (hwnd == nullptr) return FALSE;
  SetWindowLongPtrW(hwnd, GWL_STYLE, GetWindowLongPtrW(hwnd, GWL_STYLE) | SS_NOTIFY);
  if (GetPropW(hwnd, kOriginalProc) != nullptr) return TRUE;
  SetPropW(hwnd, kOriginalProc, reinterpret_cast<HANDLE>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC)));
  SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(HyperlinkProc));
  auto hFont = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
  SetPropW(hwnd, kOriginalFont, hFont);
  LOGFONTW lf{};
  // The underlined font is a copy of the label's own with one attribute changed. The window
  // property owns it until WM_DESTROY deletes it.
  if (hFont != nullptr && GetObjectW(hFont, sizeof lf, &lf) == sizeof lf) {
    lf.lfUnderline = 1;
    SetPropW(hwnd, kUnderlineFont, CreateFontIndirectW(&lf));
  }
  SetPropW(hwnd, kFromStatic, reinterpret_cast<HANDLE>(1));
  return TRUE;
}

// An id that is not in the dialog gives a null window, which both helpers below and here turn into
// a no-op.
void VMakeDlgItemHyperlink(HWND hwndDialog, int id) { BMakeHyperlink(GetDlgItem(hwndDialog, id)); }
void VSubclassDlgItemHandCursor(HWND hwndDialog, int id) { BSubclassHandCursor(GetDlgItem(hwndDialog, id)); }

void VSubclassHandCursorButton(HWND hwnd) {
  // The second test prevents storing HandCursorProc as its own predecessor, which would make it
  // call itself without end.
  if (hwnd == nullptr || GetWindowLongPtrW(hwnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(HandCursorProc)) return;
  g_pfnButtonProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(HandCursorProc)));
}
