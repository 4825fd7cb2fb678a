/*
 * Finds labels, check boxes and radio buttons whose text needs more room than they have. Collect
 * walks the child windows depth first, works out from class and style how a control draws its
 * text, and has Measure compute the size this takes. CutCaptions returns one line per misfit, and
 * an empty list when everything measured fits.
 */
#include "testsupport/captions.h"

#include <string>

#include "platform/windows.h"

namespace cvxtest {
namespace {

std::string Narrow(const std::u16string& w) {
  std::string s;
  for (char16_t c : w) s.push_back(c < 0x80 ? (char)c : '?');
  return s;
}

// The text's extent in the control's own font, measured the way it is drawn
// (`format` with DT_CALCRECT, the width limited to `width` when it wraps).
SIZE Measure(HWND h, const std::u16string& text, UINT format, int width) {
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)));
  RECT m{0, 0, width, 0};
  DrawTextW(dc, text.c_str(), (int)text.size(), &m, format | DT_CALCRECT);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  return SIZE{m.right - m.left, m.bottom - m.top};
}

void Collect(HWND parent, std::vector<std::string>* cut) {
  for (HWND h = GetWindow(parent, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) {
    // A hidden control is skipped with its whole subtree, since its children cannot be seen
    // either.
    if (!IsWindowVisible(h)) continue;
    // Children are visited before the class is looked at, so containers of other classes are still
    // searched.
    Collect(h, cut);
    WCHAR cls[32] = {};
    GetClassNameW(h, cls, 32);
    WCHAR buf[512] = {};
    const int cch = GetWindowTextW(h, buf, 512);
    if (cch <= 0) continue;
    const std::u16string text(buf, (size_t)cch), kind(cls);
    const DWORD style = (DWORD)GetWindowLongPtrW(h, GWL_STYLE);
    RECT rc{};
    GetClientRect(h, &rc);
    int width = rc.right - rc.left, height = rc.bottom - rc.top;
    UINT format = DT_SINGLELINE;
    if (kind == u"Button") {
      const DWORD type = style & BS_TYPEMASK;
      const bool box = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE ||
                       type == BS_AUTO3STATE || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
      if (!box || (style & (BS_PUSHLIKE | BS_BITMAP | BS_ICON))) continue;
      // the box and the gap of four pixels before the text
      width -= GetSystemMetrics(SM_CXMENUCHECK) + 4;
      if (style & BS_MULTILINE) format = DT_WORDBREAK;
    } else if (kind == u"Static") {
      const DWORD type = style & SS_TYPEMASK;
      if (type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP) format = DT_SINGLELINE;
      else if (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT) format = DT_WORDBREAK;
      else continue;
      if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
      if ((style & SS_ENDELLIPSIS) == SS_ENDELLIPSIS) continue;  // it shortens itself visibly
    } else {
      continue;
    }
    const SIZE need = Measure(h, text, format | DT_EXPANDTABS, width);
    // Wrapped text must fit both ways, because one long word can exceed the width; a single line
    // is checked for width only. In a control of 100 x 16 pixels, a single line of 90 x 18 passes,
    // while wrapped text of that size is reported.
    const bool fits = (format & DT_WORDBREAK) ? need.cy <= height && need.cx <= width : need.cx <= width;
    if (!fits)
      cut->push_back("control " + std::to_string(GetDlgCtrlID(h)) + " \"" + Narrow(text) + "\" needs " +
                    std::to_string(need.cx) + "x" + std::to_string(need.cy) + " pixels, has " +
                    std::to_string(width) + "x" + std::to_string(height));
  }
}

}  // namespace

std::vector<std::string> CutCaptions(HWND window) {
  std::vector<std::string> cut;
  Collect(window, &cut);
  return cut;
}

}  // namespace cvxtest
