// What the control classes share: their per-window state, notifications to
// the parent, fonts, colours from the parent (WM_CTLCOLOR*), and a few
// drawing helpers. Only the files of platform/user include this header.
#pragma once

#include <string>

#include "platform/gdi/wingdi.h"
#include "platform/user/commctrl.h"
#include "platform/user/internal.h"

namespace cvx::user::ctl {

// The state of one control window; the class keeps a pointer to it in its
// first window bytes and deletes it at WM_NCDESTROY.
struct State {
  virtual ~State() = default;
  HFONT font = nullptr;
};

constexpr int kStateBytes = sizeof(void*);

// The class's window procedure sees its state through this; null before
// WM_NCCREATE and after WM_NCDESTROY.
template <class T>
T* Of(HWND h) {
  return static_cast<T*>(reinterpret_cast<State*>(GetWindowLongPtrW(h, 0)));
}
void Attach(HWND h, State* s);
// Deletes the state at WM_NCDESTROY (answers the message for the caller).
void Detach(HWND h);

// A system control class with kStateBytes of window data.
void Register(const char16_t* name, WNDPROC proc, UINT style = CS_DBLCLKS | CS_GLOBALCLASS,
              LPCWSTR cursor = IDC_ARROW, int extraBytes = 0);

// WM_COMMAND(id, code) to the parent, sent (so the handler runs before this
// returns).
void Command(HWND h, WORD code);
// WM_NOTIFY to the parent with the header filled in; the parent's answer.
LRESULT Notify(HWND h, NMHDR* hdr, UINT code);
// The parent (or owner of a pop-up) that receives the notifications.
HWND NotifyTarget(HWND h);

DWORD Style(HWND h);
int Id(HWND h);
// The font set with WM_SETFONT, else the default GUI font.
HFONT FontOf(const State* s);
// Selects the control's font and colours into `dc` for drawing and returns
// the background brush the parent picks (WM_CTLCOLOR* `msg`).
HBRUSH Prepare(HWND h, HDC dc, const State* s, UINT msg);
// Height of a text line in the control's font.
int LineHeight(HWND h, const State* s);
int TextWidth(HWND h, const State* s, const std::u16string& text);

// Whether the window shows as enabled (its own and its parent's state).
bool Enabled(HWND h);

// WM_PAINT: `paint` draws between BeginPaint and EndPaint.
LRESULT OnPaint(HWND h, void (*paint)(HWND, HDC));

// Filled rectangle in a system colour.
void Fill(HDC dc, const RECT& r, int sysColor);
void FillColor(HDC dc, const RECT& r, COLORREF c);
void Line(HDC dc, int x1, int y1, int x2, int y2, COLORREF c, int width = 1);
// A small arrow (0 up, 1 down, 2 left, 3 right) centred in `r`.
void Arrow(HDC dc, const RECT& r, int dir, bool enabled);
// A raised (or pressed) button face with an arrow.
void ArrowButton(HDC dc, const RECT& r, int dir, bool pressed, bool enabled);

// A DrawText format's horizontal alignment as it reads in `h`: in a
// mirrored control left and right are counted from its right edge, so that
// DT_LEFT draws against the right edge and DT_RIGHT against the left one;
// centred text stays centred.
UINT FromLeadingEdge(HWND h, UINT format);
// A part of the control given from its leading edge (as its mouse
// coordinates count) where it is drawn: in a mirrored control the same part
// measured from the client area's right edge.
RECT AsDrawn(HWND h, const RECT& r);
// A DC laid out as the control reads while it lives (right to left in a
// mirrored control, where an owner's drawing from the leading edge lands
// mirrored, its text still reading on), as it was afterwards.
class LayoutAsRead {
 public:
  LayoutAsRead(HWND h, HDC dc);
  ~LayoutAsRead();
  LayoutAsRead(const LayoutAsRead&) = delete;
  LayoutAsRead& operator=(const LayoutAsRead&) = delete;

 private:
  HDC dc_;
  DWORD old_;
};

// The text of a window as the window manager keeps it.
std::u16string TextOf(HWND h);

// The drop-down list of a combo box: a list box of this class, created with
// its combo as the creation parameter; it reports to the combo with
// WM_COMMAND(0, LBN_*) and kComboListDone when a mouse pick ends.
inline constexpr char16_t kComboListClass[] = u"ComboLBox";
constexpr WORD kComboListDone = 0x7F00;

// Called at start-up from the control files.
void RegisterButton();
void RegisterStatic();
void RegisterEdit();
void RegisterListBox();
void RegisterComboBox();
void RegisterScrollBar();
void RegisterCommonControls();

// Case-insensitive prefix and exact searches of list entries, starting
// after `start` and wrapping (start -1: from the top).
int FindEntry(const std::vector<std::u16string>& texts, int start, const std::u16string& what, bool exact);

}  // namespace cvx::user::ctl

namespace cvx::user {
// Registers every control class once (called before windows are made or
// classes looked up).
void EnsureControlClasses();
}  // namespace cvx::user
