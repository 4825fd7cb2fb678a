// Tooltips. Each tooltip window keeps its own tools, delays and maximum
// width. Tools marked TTF_SUBCLASS have their windows' mouse messages
// relayed to the tooltip, whichever window they are (not only the
// tooltip's parent). The tip shows once the pointer rests on a tool for
// the initial delay, asks for its text then (TTN_GETDISPINFOW) when the
// tool's text is a callback, and goes after the automatic-pop delay.
// TTM_SETDELAYTIME reads the low 16 bits of lParam.
#include <algorithm>
#include <map>
#include <mutex>

#include "platform/base/resource.h"
#include "platform/base/wstring.h"
#include "platform/user/controls.h"

namespace cvx::user::ctl {
namespace {

// Both timers run on the tooltip window itself: the first from the pointer's last move on a tool
// until the tip shows, the second from then until it hides.
constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kPopTimer = 2;

// The text is owned here, in text; info.lpszText is null once the tool is added. With callback
// set, text is empty and the owner is asked each time the tip shows.
struct Tool {
  TOOLINFOW info{};
  std::u16string text;
  bool callback = false;
  bool resource = false;
};

// current is the tool the pointer was last found on and is set before the tip is visible; shown
// tells whether it is. As current is an index into tools, deleting a tool must shift it.
struct Tip : State {
  std::vector<Tool> tools;
  int delay[4] = {-1, -1, -1, -1};  // TTDT_* (index 0 unused); -1: the default
  int maxWidth = -1;
  bool active = true;
  COLORREF bk = CLR_DEFAULT, fg = CLR_DEFAULT;
  int current = -1;
  bool shown = false;
  // Kept so that a repaint draws the same text without asking the owner again.
  std::u16string shownText;
};

// Delays that are not set follow from the initial one. With a double-click time of 500 ms they are
// 500, 5000 for the automatic pop and 100 for the reshow; setting just the initial delay to 200
// makes the others 2000 and 40.
int Delay(const Tip* t, int which) {
  int initial = t->delay[TTDT_INITIAL] >= 0 ? t->delay[TTDT_INITIAL] : (int)GetDoubleClickTime();
  switch (which) {
    case TTDT_INITIAL: return initial;
    case TTDT_AUTOPOP: return t->delay[TTDT_AUTOPOP] >= 0 ? t->delay[TTDT_AUTOPOP] : initial * 10;
    case TTDT_RESHOW: return t->delay[TTDT_RESHOW] >= 0 ? t->delay[TTDT_RESHOW] : initial / 5;
    default: return initial;
  }
}

// ---- relaying the mouse messages of TTF_SUBCLASS tool windows
struct Hooked {
  // Also tells whether the window is already hooked: null means RelayProc has not been installed
  // on it.
  WNDPROC original = nullptr;
  std::vector<HWND> tips;
};
// The mutex and the map below are never deleted, so messages that arrive while static objects are
// being destroyed can still use them.
std::mutex& HookMutex() {
  static auto* m = new std::mutex;
  return *m;
}
std::map<HWND, Hooked>& Hooks() {
  static auto* m = new std::map<HWND, Hooked>;
  return *m;
}

LRESULT CALLBACK RelayProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // Worked on as a copy, so the lock is released before any message is sent. A handler reached
  // from here may add or delete tools, which takes the same non-recursive mutex.
  Hooked entry;
  {
    std::lock_guard<std::mutex> lk(HookMutex());
    auto it = Hooks().find(h);
    if (it == Hooks().end()) return DefWindowProcW(h, msg, wp, lp);
    entry = it->second;
    if (msg == WM_NCDESTROY) {
      Hooks().erase(it);
      // The old procedure is put back only while RelayProc is the current one; if something
      // subclassed the window later, writing here would cut it out of the chain.
      if ((WNDPROC)GetWindowLongPtrW(h, GWLP_WNDPROC) == RelayProc)
        SetWindowLongPtrW(h, GWLP_WNDPROC, (LONG_PTR)entry.original);
    }
  }
  // Button messages are relayed too, because TTM_RELAYEVENT hides the tip on whatever is not a
  // mouse move.
  if ((msg >= WM_MOUSEMOVE && msg <= 0x0209) || msg == WM_MOUSELEAVE) {
    MSG m{h, msg, wp, lp, GetMessageTime(), {}};
    GetCursorPos(&m.pt);
    for (HWND tip : entry.tips)
      if (IsWindow(tip)) SendMessageW(tip, TTM_RELAYEVENT, 0, (LPARAM)&m);
  }
  // Uses the copy, so the window's own procedure still gets WM_NCDESTROY after the map entry is
  // gone.
  return CallWindowProcW(entry.original, h, msg, wp, lp);
}

void Hook(HWND window, HWND tip) {
  if (!IsWindow(window)) return;
  std::lock_guard<std::mutex> lk(HookMutex());
  auto& e = Hooks()[window];
  // A window is subclassed once, however many tooltips use it. Doing it again would store
  // RelayProc as the original and make it call itself.
  if (!e.original) {
    e.original = (WNDPROC)GetWindowLongPtrW(window, GWLP_WNDPROC);
    SetWindowLongPtrW(window, GWLP_WNDPROC, (LONG_PTR)RelayProc);
  }
  // A tooltip with several tools in one window is listed once, else it would get each mouse
  // message several times.
  if (std::find(e.tips.begin(), e.tips.end(), tip) == e.tips.end()) e.tips.push_back(tip);
}

void Unhook(HWND window, HWND tip) {
  std::lock_guard<std::mutex> lk(HookMutex());
  auto it = Hooks().find(window);
  if (it == Hooks().end()) return;
  auto& v = it->second.tips;
  // RelayProc stays installed and the entry stays in the map even when no tooltip is left, since
  // the entry holds the procedure to forward to.
  v.erase(std::remove(v.begin(), v.end(), tip), v.end());
}

// With TTF_IDISHWND the tool is the window in uId, and hwnd is just the one notified; otherwise
// the tool is a rectangle inside hwnd.
HWND ToolWindow(const TOOLINFOW& i) { return (i.uFlags & TTF_IDISHWND) ? (HWND)i.uId : i.hwnd; }

// A tool is identified by hwnd and uId together; TTM_ADDTOOLW refuses a pair that is already
// present, so at most one matches.
int FindTool(const Tip* t, HWND hwnd, UINT_PTR id) {
  for (size_t i = 0; i < t->tools.size(); ++i)
    if (t->tools[i].info.hwnd == hwnd && t->tools[i].info.uId == id) return (int)i;
  return -1;
}

// Three forms of text: the callback marker, which must not be read as a pointer, a string resource
// loaded right away, or a string that is copied. Null leaves the text empty, and Show displays
// nothing for it.
void SetText(Tool* tool, LPWSTR text, HINSTANCE inst) {
  tool->callback = text == LPSTR_TEXTCALLBACKW;
  tool->resource = !tool->callback && text && IS_INTRESOURCE(text);
  tool->text.clear();
  if (tool->resource) {
    WCHAR buf[1024];
    int n = LoadStringW(inst, (UINT)(ULONG_PTR)text, buf, 1024);
    tool->text.assign(buf, std::max(n, 0));
  } else if (!tool->callback && text) {
    tool->text = text;
  }
}

// The tool under the pointer for a relayed message.
int ToolAt(const Tip* t, const MSG& m) {
  // The first match wins, so where rectangles overlap the tool added earlier is taken.
  for (size_t i = 0; i < t->tools.size(); ++i) {
    const auto& info = t->tools[i].info;
    if (info.uFlags & TTF_IDISHWND) {
      HWND w = (HWND)info.uId;
      // Messages from a child of the tool's window count as the tool's own.
      if (m.hwnd == w || IsChild(w, m.hwnd)) return (int)i;
      continue;
    }
    if (m.hwnd != info.hwnd) continue;
    // The coordinates are relative to the window that got the message, so they can be compared
    // with the rectangle only after the window check above.
    POINT p{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
    if (PtInRect(&info.rect, p)) return (int)i;
  }
  return -1;
}

std::u16string TextFor(HWND h, Tip* t, int i) {
  Tool& tool = t->tools[i];
  if (!tool.callback) return tool.text;
  NMTTDISPINFOW di{};
  di.hdr.hwndFrom = h;
  di.hdr.idFrom = tool.info.uId;
  di.hdr.code = TTN_GETDISPINFOW;
  di.uFlags = tool.info.uFlags;
  di.lParam = tool.info.lParam;
  SendMessageW(tool.info.hwnd, WM_NOTIFY, di.hdr.idFrom, (LPARAM)&di);
  // The owner can answer with a resource id, a pointer or the szText buffer. The result is a copy,
  // so lpszText may point into di itself.
  if (di.lpszText && IS_INTRESOURCE(di.lpszText)) {
    WCHAR buf[1024];
    int n = LoadStringW(di.hinst, (UINT)(ULONG_PTR)di.lpszText, buf, 1024);
    return std::u16string(buf, std::max(n, 0));
  }
  if (di.lpszText && di.lpszText != LPSTR_TEXTCALLBACKW) return di.lpszText;
  di.szText[79] = 0;
  return di.szText;
}

// Drops the prefix marks: "&File && Edit" becomes "File & Edit". Measuring and painting then pass
// DT_NOPREFIX, or the remaining ampersand would be taken as a mark again.
std::u16string Displayed(HWND h, const std::u16string& text) {
  if (Style(h) & TTS_NOPREFIX) return text;
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'&') {
      if (i + 1 < text.size() && text[i + 1] == u'&') out += u'&', ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

void Hide(HWND h, Tip* t, bool notify) {
  KillTimer(h, kPopTimer);
  if (!t->shown) return;
  // Cleared before TTN_POP is sent, so a handler that hides the tip again returns early above
  // instead of notifying twice. current is left for the caller to change.
  t->shown = false;
  ShowWindow(h, SW_HIDE);
  if (notify && t->current >= 0 && t->current < (int)t->tools.size()) {
    NMHDR n{h, t->tools[t->current].info.uId, TTN_POP};
    SendMessageW(t->tools[t->current].info.hwnd, WM_NOTIFY, n.idFrom, (LPARAM)&n);
  }
}

void Show(HWND h, Tip* t, int i) {
  if (i < 0 || i >= (int)t->tools.size() || !t->active) return;
  t->current = i;
  std::u16string text = TextFor(h, t, i);
  // Asking for the text may run the owner's code, which can destroy the tooltip. Empty text stops
  // here, before anything is placed or timed.
  if (!IsWindow(h) || text.empty()) return;
  t->shownText = Displayed(h, text);
  DefWindowProcW(h, WM_SETTEXT, 0, (LPARAM)t->shownText.c_str());
  NMHDR n{h, t->tools[i].info.uId, TTN_SHOW};
  // A nonzero answer means that the owner has positioned the tip; only its size is set then.
  bool placed = SendMessageW(t->tools[i].info.hwnd, WM_NOTIFY, n.idFrom, (LPARAM)&n) != 0;
  // the size the text needs, wrapped at the maximum width
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, FontOf(t));
  // Without a maximum width the text is measured as one line. DT_CALCRECT then adjusts the
  // rectangle to the text.
  RECT r{0, 0, t->maxWidth > 0 ? t->maxWidth : 4000, 0};
  DrawTextW(dc, t->shownText.c_str(), (int)t->shownText.size(), &r,
            DT_CALCRECT | DT_NOPREFIX | (t->maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE));
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // Leaves 4 pixels at each side and 3 above and below, the same margins WM_PAINT takes off again.
  // Text of 50 by 13 gives a window of 58 by 19.
  int cx = r.right - r.left + 8, cy = r.bottom - r.top + 6;
  POINT p;
  GetCursorPos(&p);
  UINT flags = SWP_NOACTIVATE | SWP_SHOWWINDOW | (placed ? SWP_NOMOVE : 0);
  SetWindowPos(h, HWND_TOPMOST, p.x, p.y + 20, cx, cy, flags);
  t->shown = true;
  InvalidateRect(h, nullptr, TRUE);
  // Setting a timer that is already running restarts it, so a tip whose text is updated stays for
  // the full delay again.
  SetTimer(h, kPopTimer, (UINT)Delay(t, TTDT_AUTOPOP), nullptr);
}

bool CopyInfo(const Tool& tool, TOOLINFOW* out) {
  if (!out || out->cbSize < offsetof(TOOLINFOW, lParam)) return false;
  // Saved because the assignment below overwrites the whole structure, including the caller's
  // buffer pointer and size.
  LPWSTR buffer = out->lpszText;
  UINT size = out->cbSize;
  *out = tool.info;
  out->cbSize = size;
  out->lpszText = buffer;
  if (buffer) {
    if (tool.callback) {
      out->lpszText = LPSTR_TEXTCALLBACKW;
    } else {
      // Copies at most 79 characters and a terminator, so the caller's buffer needs room for 80.
      size_t n = std::min<size_t>(tool.text.size(), 79);
      std::copy_n(tool.text.data(), n, buffer);
      buffer[n] = 0;
    }
  }
  return true;
}

LRESULT CALLBACK TooltipProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Tip* t = Of<Tip>(h);
  if (!t && msg != WM_NCCREATE) return DefWindowProcW(h, msg, wp, lp);
  switch (msg) {
    case WM_NCCREATE: {
      Attach(h, new Tip);
      // always a top-most pop-up
      SetWindowLongPtrW(h, GWL_EXSTYLE, GetWindowLongPtrW(h, GWL_EXSTYLE) | WS_EX_TOPMOST | WS_EX_TOOLWINDOW);
      return TRUE;
    }
    case WM_NCDESTROY: {
      // Done while the tool list still exists, as Detach ends the use of t.
      for (auto& tool : t->tools)
        if (tool.info.uFlags & TTF_SUBCLASS) Unhook(ToolWindow(tool.info), h);
      Detach(h);
      return 0;
    }
    // Lets the mouse through to the window below, so a tip under the pointer does not take the
    // mouse from its own tool.
    case WM_NCHITTEST: return HTTRANSPARENT;
    case WM_SETFONT: t->font = (HFONT)wp; return 0;
    case WM_GETFONT: return (LRESULT)t->font;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      if (dc) {
        RECT r;
        GetClientRect(h, &r);
        FillColor(dc, r, t->bk == CLR_DEFAULT ? GetSysColor(COLOR_INFOBK) : t->bk);
        FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
        SelectObject(dc, FontOf(t));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, t->fg == CLR_DEFAULT ? GetSysColor(COLOR_INFOTEXT) : t->fg);
        InflateRect(&r, -4, -3);
        // The wrapping flags must match those used for measuring in Show, else the lines would
        // break differently from the size computed.
        DrawTextW(dc, t->shownText.c_str(), (int)t->shownText.size(), &r,
                  DT_NOPREFIX | (t->maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE));
      }
      EndPaint(h, &ps);
      return 0;
    }
    case WM_TIMER:
      if (wp == kShowTimer) {
        // Windows timers repeat, so this one is stopped to show the tip once.
        KillTimer(h, kShowTimer);
        Show(h, t, t->current);
      } else if (wp == kPopTimer) {
        Hide(h, t, true);
      }
      return 0;
    case TTM_ACTIVATE:
      t->active = wp != 0;
      if (!t->active) Hide(h, t, true);
      return 0;
    case TTM_SETDELAYTIME: {
      // A low word of 0xFFFF, as in lParam -1, brings the default back.
      int v = LOWORD(lp) == 0xFFFF ? -1 : (int)LOWORD(lp);
      switch (wp) {
        // Sets all three at once: 300 gives 300, 3000 and 60.
        case TTDT_AUTOMATIC:
          t->delay[TTDT_INITIAL] = v;
          t->delay[TTDT_AUTOPOP] = v < 0 ? -1 : v * 10;
          t->delay[TTDT_RESHOW] = v < 0 ? -1 : v / 5;
          break;
        case TTDT_RESHOW:
        case TTDT_AUTOPOP:
        case TTDT_INITIAL: t->delay[wp] = v; break;
        default: break;
      }
      return 0;
    }
    case TTM_GETDELAYTIME: return Delay(t, (int)wp);
    case TTM_SETMAXTIPWIDTH: {
      int old = t->maxWidth;
      t->maxWidth = (int)lp;
      return old;
    }
    case TTM_GETMAXTIPWIDTH: return t->maxWidth;
    case TTM_SETTIPBKCOLOR: t->bk = (COLORREF)wp; return 0;
    case TTM_SETTIPTEXTCOLOR: t->fg = (COLORREF)wp; return 0;
    case TTM_GETTIPBKCOLOR: return t->bk == CLR_DEFAULT ? GetSysColor(COLOR_INFOBK) : t->bk;
    case TTM_GETTIPTEXTCOLOR: return t->fg == CLR_DEFAULT ? GetSysColor(COLOR_INFOTEXT) : t->fg;
    case TTM_ADDTOOLW: {
      auto* in = (const TOOLINFOW*)lp;
      if (!in || in->cbSize < offsetof(TOOLINFOW, lParam) || !in->hwnd) return FALSE;
      if (FindTool(t, in->hwnd, in->uId) >= 0) return FALSE;
      Tool tool;
      tool.info = *in;
      tool.info.cbSize = sizeof(TOOLINFOW);
      if (in->cbSize < sizeof(TOOLINFOW) - sizeof(void*)) tool.info.lParam = 0;
      SetText(&tool, in->lpszText, in->hinst);
      tool.info.lpszText = nullptr;
      t->tools.push_back(std::move(tool));
      if (in->uFlags & TTF_SUBCLASS) Hook(ToolWindow(in[0]), h);
      return TRUE;
    }
    case TTM_DELTOOLW: {
      auto* in = (const TOOLINFOW*)lp;
      if (!in) return 0;
      int i = FindTool(t, in->hwnd, in->uId);
      if (i < 0) return 0;
      if (i == t->current) {
        Hide(h, t, false);
        // A show timer that is still running then finds -1, and Show returns without doing
        // anything.
        t->current = -1;
      } else if (i < t->current) {
        --t->current;
      }
      if (t->tools[i].info.uFlags & TTF_SUBCLASS) Unhook(ToolWindow(t->tools[i].info), h);
      t->tools.erase(t->tools.begin() + i);
      return 0;
    }
    case TTM_GETTOOLCOUNT: return (LRESULT)t->tools.size();
    case TTM_ENUMTOOLSW: {
      if ((size_t)wp >= t->tools.size()) return FALSE;
      return CopyInfo(t->tools[wp], (TOOLINFOW*)lp);
    }
    case TTM_GETTOOLINFOW:
    case TTM_SETTOOLINFOW:
    case TTM_NEWTOOLRECTW:
    case TTM_UPDATETIPTEXTW:
    case TTM_GETTEXTW: {
      auto* in = (TOOLINFOW*)lp;
      if (!in) return FALSE;
      int i = FindTool(t, in->hwnd, in->uId);
      if (i < 0) return FALSE;
      Tool& tool = t->tools[i];
      switch (msg) {
        case TTM_GETTOOLINFOW: return CopyInfo(tool, in);
        case TTM_SETTOOLINFOW:
          // hwnd and uId are not copied: they are the key the tool was just found by.
          tool.info.uFlags = in->uFlags;
          tool.info.rect = in->rect;
          tool.info.hinst = in->hinst;
          tool.info.lParam = in->lParam;
          SetText(&tool, in->lpszText, in->hinst);
          return 0;
        case TTM_NEWTOOLRECTW: tool.info.rect = in->rect; return 0;
        case TTM_UPDATETIPTEXTW:
          SetText(&tool, in->lpszText, in->hinst);
          if (t->shown && i == t->current) Show(h, t, i);
          return 0;
        default: {
          if (!in->lpszText) return 0;
          // wParam is the buffer's size in characters, with 0 taken as 80. A size of 10 copies at
          // most 9 and the terminator.
          size_t room = wp ? (size_t)wp : 80;
          size_t n = std::min(tool.text.size(), room - 1);
          std::copy_n(tool.text.data(), n, in->lpszText);
          in->lpszText[n] = 0;
          return (LRESULT)n;
        }
      }
    }
    case TTM_GETCURRENTTOOLW:
      if (t->current < 0 || !t->shown) return FALSE;
      if (lp) CopyInfo(t->tools[t->current], (TOOLINFOW*)lp);
      return TRUE;
    case TTM_RELAYEVENT: {
      auto* m = (const MSG*)lp;
      if (!m || !t->active) return 0;
      if (m->message == WM_MOUSEMOVE) {
        int i = ToolAt(t, *m);
        // Moving within a tool whose tip is not yet visible goes on and restarts the timer, so the
        // delay counts from the last move.
        if (i == t->current && (t->shown || i < 0)) return 0;
        // Read before Hide clears it: going straight from a visible tip to another tool uses the
        // shorter reshow delay. Hide in turn runs before current changes, so TTN_POP goes to the
        // tool being left.
        bool wasShown = t->shown;
        Hide(h, t, true);
        t->current = i;
        if (i >= 0) SetTimer(h, kShowTimer, (UINT)Delay(t, wasShown ? TTDT_RESHOW : TTDT_INITIAL), nullptr);
        else KillTimer(h, kShowTimer);
      } else {
        KillTimer(h, kShowTimer);
        Hide(h, t, true);
        // After a button press current is kept, and the next move over that tool starts the
        // initial delay again.
        if (m->message == WM_MOUSELEAVE) t->current = -1;
      }
      return 0;
    }
    case TTM_POPUP: {
      // Shows the current tool without waiting. With none, the first tool whose window lies under
      // the pointer is taken; if there is no such tool, Show gets -1 and returns.
      int i = t->current;
      if (i < 0) {
        POINT p;
        GetCursorPos(&p);
        HWND under = WindowFromPoint(p);
        for (size_t k = 0; k < t->tools.size() && i < 0; ++k)
          if (ToolWindow(t->tools[k].info) == under) i = (int)k;
      }
      Show(h, t, i);
      return 0;
    }
    case TTM_POP: Hide(h, t, true); return 0;
    case TTM_UPDATE:
      // Runs the whole of Show again, so a callback tool is asked for fresh text and the tip is
      // resized.
      if (t->shown) Show(h, t, t->current);
      return 0;
    case TTM_WINDOWFROMPOINT: return (LRESULT)WindowFromPoint(*(POINT*)lp);
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

}  // namespace

void RegisterTooltip() { Register(TOOLTIPS_CLASSW, TooltipProc, CS_DBLCLKS | CS_SAVEBITS | CS_GLOBALCLASS); }

}  // namespace cvx::user::ctl
