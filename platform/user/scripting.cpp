// What a modal script uses to set a dialog's controls the way a person
// would (the control changes and its parent hears of it as from a person),
// and to see which controls a dialog shows.
#include <algorithm>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/wstring.h"
#include "platform/testing.h"
#include "platform/user/commctrl.h"
#include "platform/user/internal.h"
#include "platform/user/winctrl.h"

#ifndef BS_TYPEMASK
#define BS_TYPEMASK 0x0000000FL
#endif

namespace cvx::testing {

namespace {

std::u16string ClassOf(HWND h) {
  WCHAR name[64] = {};
  GetClassNameW(h, name, 64);
  return name;
}

bool SameText(const std::u16string& a, const std::u16string& b) {
  return lstrcmpiW(a.c_str(), b.c_str()) == 0;
}

bool Number(const std::u16string& text, int* out) {
  std::string s = cvx::base::WideToUtf8(text);
  if (s.empty()) return false;
  char* end = nullptr;
  long v = strtol(s.c_str(), &end, 10);
  if (!end || *end) return false;
  *out = (int)v;
  return true;
}

}  // namespace

bool SetDialogControl(HWND dialog, int id, const std::u16string& value) {
  HWND c = GetDlgItem(dialog, id);
  if (!c || !IsWindowEnabled(c)) return false;
  std::u16string cls = ClassOf(c);
  auto command = [&](WORD code) { SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, code), (LPARAM)c); };
  if (SameText(cls, u"ComboBox")) {
    LRESULT row = SendMessageW(c, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)value.c_str());
    if (row < 0) return false;
    SendMessageW(c, CB_SETCURSEL, (WPARAM)row, 0);
    command(CBN_SELCHANGE);
    return true;
  }
  if (SameText(cls, u"ListBox")) {
    LRESULT row = SendMessageW(c, LB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)value.c_str());
    if (row < 0) return false;
    SendMessageW(c, LB_SETCURSEL, (WPARAM)row, 0);
    if (GetWindowLongW(c, GWL_STYLE) & LBS_NOTIFY) command(LBN_SELCHANGE);
    return true;
  }
  if (SameText(cls, u"Edit")) return SetWindowTextW(c, value.c_str()) != FALSE;  // the edit sends EN_CHANGE
  if (SameText(cls, u"Button")) {
    DWORD type = (DWORD)GetWindowLongW(c, GWL_STYLE) & BS_TYPEMASK;
    if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE) {
      int want = 0;
      if (!Number(value, &want)) want = SameText(value, u"on") || SameText(value, u"true") ? 1 : 0;
      if ((int)SendMessageW(c, BM_GETCHECK, 0, 0) != want) SendMessageW(c, BM_CLICK, 0, 0);
      return (int)SendMessageW(c, BM_GETCHECK, 0, 0) == want;
    }
    // a radio button is chosen (its group's others are cleared by choosing
    // one of them): "1", "on" or nothing; a push button is pressed
    if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
      int want = 1;
      if (!value.empty() && !Number(value, &want)) want = SameText(value, u"on") || SameText(value, u"true") ? 1 : 0;
      if (want != 1) return false;
    }
    SendMessageW(c, BM_CLICK, 0, 0);
    return true;
  }
  if (SameText(cls, WC_TREEVIEWW)) {
    // the first item of that text, depth first, becomes the selection (the
    // tree tells its parent as a click on the item does)
    std::vector<HTREEITEM> todo{(HTREEITEM)SendMessageW(c, TVM_GETNEXTITEM, TVGN_ROOT, 0)};
    while (!todo.empty()) {
      HTREEITEM h = todo.back();
      todo.pop_back();
      if (h == nullptr) continue;
      todo.push_back((HTREEITEM)SendMessageW(c, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)h));
      todo.push_back((HTREEITEM)SendMessageW(c, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)h));
      WCHAR text[260] = {};
      TVITEMW item{};
      item.mask = TVIF_TEXT;
      item.hItem = h;
      item.pszText = text;
      item.cchTextMax = 260;
      if (SendMessageW(c, TVM_GETITEMW, 0, (LPARAM)&item) && value == text)
        return SendMessageW(c, TVM_SELECTITEM, TVGN_CARET, (LPARAM)h) != 0;
    }
    return false;
  }
  int v = 0;
  if (SameText(cls, TRACKBAR_CLASSW) && Number(value, &v)) {
    SendMessageW(c, TBM_SETPOS, TRUE, v);
    SendMessageW(dialog, (GetWindowLongW(c, GWL_STYLE) & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL,
                 MAKEWPARAM(TB_THUMBPOSITION, (WORD)v), (LPARAM)c);
    return true;
  }
  if (SameText(cls, u"ScrollBar") && Number(value, &v)) {
    SendMessageW(dialog, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, (WORD)v), (LPARAM)c);
    return true;
  }
  if (SameText(cls, UPDOWN_CLASSW) && Number(value, &v)) {
    SendMessageW(c, UDM_SETPOS32, 0, v);
    if (HWND buddy = (HWND)SendMessageW(c, UDM_GETBUDDY, 0, 0))
      SetWindowTextW(buddy, cvx::base::Utf8ToWide(std::to_string(v)).c_str());
    return true;
  }
  return false;
}

std::vector<ControlRecord> VisibleControls(HWND dialog) {
  std::vector<ControlRecord> out;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (!(GetWindowLongW(c, GWL_STYLE) & WS_VISIBLE)) continue;
    ControlRecord r;
    r.hwnd = c;
    r.id = GetDlgCtrlID(c);
    r.className = ClassOf(c);
    r.style = (DWORD)GetWindowLongW(c, GWL_STYLE);
    GetWindowRect(c, &r.rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r.rect), 2);
    // a mirrored dialog maps the corners the other way round
    if (r.rect.left > r.rect.right) std::swap(r.rect.left, r.rect.right);
    WCHAR text[512] = {};
    if (SameText(r.className, u"ComboBox")) {
      LRESULT row = SendMessageW(c, CB_GETCURSEL, 0, 0);
      if (row >= 0 && SendMessageW(c, CB_GETLBTEXTLEN, (WPARAM)row, 0) < 512)
        SendMessageW(c, CB_GETLBTEXT, (WPARAM)row, (LPARAM)text);
      else
        GetWindowTextW(c, text, 512);
    } else if (SameText(r.className, u"ListBox")) {
      LRESULT row = SendMessageW(c, LB_GETCURSEL, 0, 0);
      if (row < 0 && SendMessageW(c, LB_GETCOUNT, 0, 0) > 0) row = 0;
      if (row >= 0 && SendMessageW(c, LB_GETTEXTLEN, (WPARAM)row, 0) < 512)
        SendMessageW(c, LB_GETTEXT, (WPARAM)row, (LPARAM)text);
    } else {
      GetWindowTextW(c, text, 512);
    }
    r.text = text;
    out.push_back(r);
  }
  return out;
}

HWND FindDialogControl(HWND dialog, const std::u16string& idOrCaption) {
  int id = 0;
  const bool byId = Number(idOrCaption, &id);
  auto plain = [](std::u16string t) {
    std::u16string out;
    for (size_t i = 0; i < t.size(); ++i) {
      if (t[i] == u'&') {
        if (i + 1 < t.size() && t[i + 1] == u'&') out += t[++i];  // "&&" is one "&"
        continue;
      }
      out += t[i];
    }
    // blanks at either end are no part of the caption a person reads
    const size_t first = out.find_first_not_of(u' ');
    if (first == std::u16string::npos) return std::u16string();
    return out.substr(first, out.find_last_not_of(u' ') - first + 1);
  };
  // a person goes for the control that can be used: the first enabled one
  // that matches, else the first that matches
  HWND found = nullptr;
  for (const ControlRecord& c : VisibleControls(dialog)) {
    if (!(byId ? c.id == id : SameText(plain(c.text), plain(idOrCaption)))) continue;
    if (!(c.style & WS_DISABLED)) return c.hwnd;
    if (found == nullptr) found = c.hwnd;
  }
  return found;
}

}  // namespace cvx::testing
