// The compact preview frame: the masthead with Print and Cancel, the canvas
// with rulers, and the right-hand pane with the job settings list and the
// layout view.
#include <algorithm>
#include <cstring>

#include "printpreviewer/viewerwindows.h"

namespace cvx::preview {

namespace {

constexpr COLORREF kGrey = RGB(0xCC, 0xCC, 0xCC);
constexpr COLORREF kBand = RGB(79, 175, 0);
constexpr int kBandHeight = 48;  // without the band's bitmap

// Button faces by button (Print, which Cancel shares, first, previous, next,
// last page) and state (normal, hover, pressed, disabled).
constexpr int kFaceIds[5][4] = {{112, 122, 114, 115}, {117, 113, 123, 124}, {119, 131, 132, 133},
                                {120, 128, 129, 130}, {121, 125, 126, 127}};

// Gives a size of 0 by 0 for a null handle or a failed query. The callers build on that:
// DrawBitmap draws nothing, the masthead falls back to kBandHeight, and VPaint lets a missing logo
// or band picture take up no width.
SIZE BitmapSize(HBITMAP b) {
  BITMAP bm{};
  if (!b || !GetObjectW(b, sizeof bm, &bm)) return SIZE{0, 0};
  return SIZE{bm.bmWidth, bm.bmHeight};
}

// Draws `b` whole into (x, y, w, h) of `hdc`.
void DrawBitmap(HDC hdc, HBITMAP b, int x, int y, int w, int h) {
  const SIZE size = BitmapSize(b);
  if (size.cx <= 0 || size.cy <= 0) return;
  HDC mem = CreateCompatibleDC(hdc);
  HGDIOBJ old = SelectObject(mem, b);
  // The source is the whole bitmap, so the picture is scaled to w by h. VPaint passes the bitmap's
  // own size for an unscaled copy, while button faces are stretched to the button.
  StretchBlt(hdc, x, y, w, h, mem, 0, 0, size.cx, size.cy, SRCCOPY);
  // The bitmap has to leave the memory DC before the DC is deleted, because its owner keeps it for
  // later paints and a bitmap still selected elsewhere cannot be selected again.
  SelectObject(mem, old);
  DeleteDC(mem);
}

void FillColor(HDC hdc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(hdc, &r, b);
  DeleteObject(b);
}

// The masthead's process-wide button state.
struct MastheadButtons {
  // Slots follow the order in which BCreate makes the buttons: Print, Cancel, then first,
  // previous, next and last page. The control id of a button is its slot plus one.
  HWND buttons[6] = {};
  bool hover[6] = {};
  // One procedure serves the six windows because they share the BUTTON class.
  WNDPROC saved = nullptr;
};
MastheadButtons& Buttons() {
  static MastheadButtons b;
  return b;
}

// Maps a window to its slot, or to -1 when it is none of the six. The subclass procedure and
// WM_DRAWITEM both test for -1 before using the slot.
int ButtonIndex(HWND h) {
  for (int i = 0; i < 6; ++i)
    if (Buttons().buttons[i] == h) return i;
  return -1;
}

// Tracks hover for the owner-drawn buttons, then hands every message on so that the button keeps
// its normal behaviour. Hover begins here but ends in two places: on a press, and in the
// masthead's own WM_MOUSEMOVE once the pointer is back on the pane.
LRESULT CALLBACK LButtonSubclassProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  const int i = ButtonIndex(h);
  if (i >= 0) {
    // Testing the flag first limits the repaint to the moment the pointer arrives, not to each
    // further move.
    if (msg == WM_MOUSEMOVE && !Buttons().hover[i]) {
      Buttons().hover[i] = true;
      InvalidateRect(h, nullptr, FALSE);
    } else if (msg == WM_LBUTTONDOWN && Buttons().hover[i]) {
      // The pressed face wins over hover while the button is down. With hover cleared, the button
      // shows its normal face after release until the next mouse move sets the flag again.
      Buttons().hover[i] = false;
      InvalidateRect(h, nullptr, FALSE);
    }
  }
  // The default procedure covers messages that arrive before BCreate has stored the class
  // procedure.
  return Buttons().saved ? CallWindowProcW(Buttons().saved, h, msg, wParam, lParam)
                         : DefWindowProcW(h, msg, wParam, lParam);
}

}  // namespace

// ------------------------------------------------------------ settings list

void CCVSettingsList::VSetListColumns(HWND l) {
  // Kept so that VUpdateOrientationRow can find the list later.
  list = l;
  // The column structures point into these strings, so the strings must outlive the loop that
  // sends them.
  const std::u16string titles[2] = {ViewerString(5491, u""), ViewerString(5492, u"")};
  for (int i = 0; i < 2; ++i) {
    LVCOLUMNW c{};
    c.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    c.fmt = LVCFMT_LEFT;
    c.cx = 148;
    c.pszText = const_cast<LPWSTR>(titles[i].c_str());
    c.iSubItem = i;
    SendMessageW(l, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&c));
  }
}

namespace {

// A negative id means no value and gives an empty cell. VFillSettingsList handles -1 for the paper
// type itself, before it gets here.
std::u16string IdValue(int id) {
  if (id == -1 || id < 0) return u"";
  return ViewerString(static_cast<UINT>(id), u"");
}

// Appends one row. The label must be inserted first, because the second column can be set only on
// an item that exists, and it is set at the index the insertion returned.
void AddRow(HWND list, const std::u16string& label, const std::u16string& value) {
  const int row = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.iItem = row;
  item.pszText = const_cast<LPWSTR>(label.c_str());
  const int at = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
  LVITEMW sub{};
  sub.iSubItem = 1;
  sub.pszText = const_cast<LPWSTR>(value.c_str());
  SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&sub));
}

}  // namespace

// Turns desc and orientation into rows, so both must be filled in before the call, as
// VOnPageStoreSet does. Rows are appended to what the list already holds; nothing is removed
// first.
void CCVSettingsList::VFillSettingsList(HWND l) {
  list = l;
  if (!l) return;
  SendMessageW(l, LVM_SETBKCOLOR, 0, RGB(0xDD, 0xDD, 0xDD));
  SendMessageW(l, LVM_SETTEXTBKCOLOR, 0, RGB(0xDD, 0xDD, 0xDD));
  // Redrawing is held back while rows go in, so the list does not repaint for each one. The
  // matching TRUE at the end is required, or the list would stay frozen.
  SendMessageW(l, WM_SETREDRAW, FALSE, 0);
  const std::u16string yes = ViewerString(1068, u"");
  // Orientation 1 picks one text and any other value the other. VUpdateOrientationRow makes the
  // same choice, and the two must stay in step.
  const std::u16string orientationText = orientation == 1 ? ViewerString(3072, u"") : ViewerString(3073, u"");
  // -1 stands for a custom paper type. Other negative ids still come out empty through IdValue.
  std::u16string paperType = desc.idPaperType == -1 ? ViewerString(1018, u"Custom") : IdValue(desc.idPaperType);
  WCHAR percent[32];
  wsprintfW(percent, u"%d", desc.scalePercent);
  // One candidate row: `shown` decides whether it is added at all, so an option that is off leaves
  // no line instead of an empty one.
  struct Row {
    UINT id;
    const char16_t* fallback;
    bool shown;
    std::u16string value;
  };
  // Table order is display order. Values are built for hidden rows too, which is harmless because
  // they are plain strings. Scaling appears only when it differs from 100: a scalePercent of 75
  // gives "75" followed by string 6246.
  const Row rows[] = {
      {5475, u"Document Name", true, desc.szDocumentName},
      {5476, u"Document Size", true, desc.szDocumentSize},
      {3021, u"Orientation", true, orientationText},
      {5477, u"Margins/Layout", true, IdValue(desc.idMarginsLayout)},
      {3023, u"Paper Source", true, IdValue(desc.idPaperSource)},
      {3154, u"Paper Type", true, paperType},
      {5482, u"Quality Level", true, IdValue(desc.idQuality)},
      {5483, u"Gloss Enhancer", true, IdValue(desc.idGloss)},
      {5485, u"Maximum Detail", desc.maximumDetail == 1, yes},
      {5486, u"More Passes", desc.morePasses == 1, yes},
      {5630, u"Disable Automatic Cutter", desc.disableCutter == 1, yes},
      {6989, u"Remove top/bottom Blank Areas", desc.removeBlank == 1, yes},
      {5489, u"Rotate by 90 degrees", desc.rotate90 == 1, yes},
      {5490, u"Scaling", desc.scalePercent != 100, std::u16string(percent) + ViewerString(6246, u"")},
      {6530, u"Color Management", true, IdValue(desc.idColorManagement)},
      {5785, u"Emulated Printer", desc.emulatedShown != 0, IdValue(desc.idEmulatedPrinter)},
      {1065, u"Mirror image", desc.mirrorImage == 1, yes},
  };
  for (const Row& r : rows)
    if (r.shown) AddRow(l, ViewerString(r.id, r.fallback), r.value);
  SendMessageW(l, WM_SETREDRAW, TRUE, 0);
}

// Refreshes one cell after a page change instead of refilling the list. The row is found by its
// label, so the id and fallback used here must match those in VFillSettingsList. If no label
// matches, the list is left as it is.
void CCVSettingsList::VUpdateOrientationRow() {
  if (!list) return;
  const std::u16string label = ViewerString(3021, u"Orientation");
  const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < rows; ++i) {
    // Cleared for each row, so a read that delivers nothing compares as empty text and not as the
    // previous row's label.
    WCHAR text[257] = {};
    LVITEMW item{};
    item.iSubItem = 0;
    item.pszText = text;
    item.cchTextMax = 256;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    if (label != text) continue;
    const std::u16string value = orientation == 1 ? ViewerString(3072, u"") : ViewerString(3073, u"");
    LVITEMW sub{};
    sub.iSubItem = 1;
    sub.pszText = const_cast<LPWSTR>(value.c_str());
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&sub));
    return;
  }
}

// ------------------------------------------------------------ content pane

LRESULT CCVContentPane::WndProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      hwnd = h;
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(h, &ps);
      RECT rc;
      GetClientRect(h, &rc);
      FillColor(hdc, rc, kGrey);
      EndPaint(h, &ps);
      return 0;
    }
    case kMsgFrameDragged:
      // The layout view is a child of this pane and not of the frame, so the message is passed up
      // one level to CCVCompactFrame, which moves the canvas.
      return SendMessageW(GetParent(h), msg, wParam, lParam);
    default:
      return DefWindowProcW(h, msg, wParam, lParam);
  }
}

// Gives the upper part of the pane, used for the settings list, with a margin of 5 on each outer
// side. For a client height of 505 the bottom is 505 - 500 * 0.6 = 205, roughly the top 40
// percent.
void CCVContentPane::VGetInnerRect(RECT* r) {
  RECT rc{};
  if (hwnd) GetClientRect(hwnd, &rc);
  r->left = rc.left + 5;
  r->right = rc.right - 5;
  r->top = rc.top + 5;
  r->bottom = rc.bottom - static_cast<int>((rc.bottom - rc.top - 5) * 0.6);
}

// Gives the rest of the pane, used for the layout view, starting 5 below the list. With the same
// height of 505 it runs from 210 to 500. It derives from VGetInnerRect, so changing the split
// there moves both.
void CCVContentPane::VGetContentRect(RECT* r) {
  RECT inner;
  VGetInnerRect(&inner);
  RECT rc{};
  if (hwnd) GetClientRect(hwnd, &rc);
  *r = RECT{inner.left, inner.bottom + 5, inner.right, rc.bottom - 5};
}

// ------------------------------------------------------------ masthead

CCVMastheadPane::~CCVMastheadPane() {
  // The combo box was given this font through WM_SETFONT, which does not pass ownership, so it is
  // freed here.
  if (font) DeleteObject(font);
  for (auto& button : faces)
    for (HBITMAP& b : button)
      if (b) DeleteObject(b);
  if (band) DeleteObject(band);
  if (logo) DeleteObject(logo);
}

// Loads the pictures, creates the pane and then its controls. The pictures come first because the
// band's height sets the pane's height, which the window is created with and which the frame's
// VLayout reads afterwards.
bool CCVMastheadPane::BCreate(HWND parent, const RECT& client, HMODULE m) {
  module = m;
  // Registers the tooltip class used further down.
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES};
  InitCommonControlsEx(&icc);
  font = CreateFontW(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, PROOF_QUALITY, 0, u"Arial");
  band = LoadBitmapW(m, MAKEINTRESOURCEW(134));
  bandHeight = BitmapSize(band).cy > 0 ? BitmapSize(band).cy : kBandHeight;
  // The 42 below the band hold the button row. With the fallback band of 48 the pane is 90 high
  // and the buttons run from 61 to 81.
  height = bandHeight + 42;
  // A face that fails to load stays null, and WM_DRAWITEM then paints a flat colour instead.
  for (int b = 0; b < 5; ++b)
    for (int st = 0; st < 4; ++st) faces[b][st] = LoadBitmapW(m, MAKEINTRESOURCEW(kFaceIds[b][st]));
  logo = LoadBitmapW(m, MAKEINTRESOURCEW(135));
  if (!HWNDCreateClassWindow(0, u"MastHeadPane", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, client.right - client.left,
                             height, parent, nullptr, m))
    return false;
  caption = ViewerString(4337, u"Print Preview");
  HDC dc = GetDC(hwnd);
  // The texts must be measured in the font they are drawn with, or the button width would not fit
  // them.
  HGDIOBJ old = SelectObject(dc, font);
  const std::u16string print = ViewerString(5493, u"Print"), cancel = ViewerString(6044, u"Cancel");
  SIZE a{}, b{};
  GetTextExtentPoint32W(dc, print.c_str(), static_cast<int>(print.size()), &a);
  GetTextExtentPoint32W(dc, cancel.c_str(), static_cast<int>(cancel.size()), &b);
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  // Print and Cancel share the width of the longer text plus 20 of padding, which keeps translated
  // captions from being cut off.
  const int textWidth = std::max(a.cx, b.cx) + 20;
  const int y = bandHeight + 13;
  int x = 10;
  const char16_t* names[6] = {u"Print", u"Cancel", u"", u"", u"", u""};
  for (int i = 0; i < 6; ++i) {
    const int w = i < 2 ? textWidth : 20;
    buttons[i] = CreateWindowExW(0, u"BUTTON", names[i], WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, x, y, w, 20, hwnd,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(i + 1)), m, nullptr);
    // Recorded before the subclass is installed, so LButtonSubclassProc can find the slot from its
    // first message.
    Buttons().buttons[i] = buttons[i];
    Buttons().hover[i] = false;
    if (buttons[i]) {
      WNDPROC previous = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(buttons[i], GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LButtonSubclassProc)));
      // Storing the subclass procedure as its own predecessor would make it call itself without
      // end.
      if (previous && previous != LButtonSubclassProc) Buttons().saved = previous;
    }
    // With a textWidth of 60 the buttons start at 10, 80, 160, 190, 220 and 250, leaving x at 280.
    x += i == 0 ? w + 10 : i == 1 ? w + 20 : 30;
  }
  // Tooltips for the six buttons.
  tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, 0, 0, 0,
                            0, hwnd, nullptr, m, nullptr);
  if (tooltip) {
    static const UINT ids[6] = {4616, 4361, 4363, 4364, 4365, 4366};
    static const char16_t* fallbacks[6] = {u"Print",
                                           u"Cancel Printing",
                                           u"Display the First Page",
                                           u"Display the Previous Page",
                                           u"Display the Next Page",
                                           u"Display the Last Page"};
    for (int i = 0; i < 6; ++i) {
      if (!buttons[i]) continue;
      std::u16string text = ViewerString(ids[i], fallbacks[i]);
      TOOLINFOW ti{};
      ti.cbSize = sizeof ti;
      // The tooltip hooks the button's window to see its mouse messages, so nothing here has to
      // relay them.
      ti.uFlags = TTF_SUBCLASS;
      ti.hwnd = buttons[i];
      ti.uId = static_cast<UINT_PTR>(i + 1);
      GetClientRect(buttons[i], &ti.rect);
      ti.lpszText = const_cast<LPWSTR>(text.c_str());
      SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    }
    // Setting a maximum width also lets long tips wrap onto several lines.
    SendMessageW(tooltip, TTM_SETMAXTIPWIDTH, 0, 350);
  }
  // Repeats the sum of the button loop: a textWidth of 60 gives 10 + 120 + 10 + 20 + 90 + 30 =
  // 280. A change to the button spacing has to be made in both places.
  const int comboX = 10 + 2 * textWidth + 10 + 20 + 3 * 30 + 30;
  // The height of 100 includes the dropped-down list, not just the closed box.
  combo = CreateWindowExW(0, u"COMBOBOX", nullptr, WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL, comboX, y,
                          100, 100, hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(7)), m, nullptr);
  if (combo) {
    SendMessageW(combo, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    const std::u16string whole = ViewerString(4376, u"Whole Page"), detail = ViewerString(5494, u"Detailed View");
    // The order matters: the selected index is sent to the frame as the view choice, where 1 means
    // the detailed view.
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(whole.c_str()));
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(detail.c_str()));
    // Selecting by message raises no CBN_SELCHANGE, so the frame is not told about this initial
    // choice.
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
  }
  return true;
}

// Appends to the end of the unsorted list. Called once after BCreate, it gives the new entry index
// 2, which VOnCommand reads as the two-page view.
void CCVMastheadPane::VAddViewChoice(const std::u16string& text) {
  if (combo) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// The buttons are invalidated as well, because their disabled look is drawn by WM_DRAWITEM.
void CCVMastheadPane::VEnable(bool enable) {
  if (combo) EnableWindow(combo, enable);
  for (HWND b : buttons)
    if (b) {
      EnableWindow(b, enable);
      InvalidateRect(b, nullptr, TRUE);
    }
}

// Paints back to front: grey ground, green band, logo, caption, band picture, then the white strip
// and edges. Without a logo the caption simply starts at 27.
void CCVMastheadPane::VPaint(HDC hdc) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  FillColor(hdc, rc, kGrey);
  RECT bar{rc.left, rc.top, rc.right, rc.top + bandHeight};
  FillColor(hdc, bar, kBand);
  // the logo, then the caption up to where the band's picture begins
  const SIZE logoSize = BitmapSize(logo), bandSize = BitmapSize(band);
  DrawBitmap(hdc, logo, rc.left + 17, rc.top + 15, logoSize.cx, logoSize.cy);
  HFONT big = CreateFontW(-24, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, u"Arial");
  HGDIOBJ old = SelectObject(hdc, big);
  SetTextColor(hdc, RGB(255, 255, 255));
  SetBkMode(hdc, TRANSPARENT);
  RECT text{rc.left + 17 + logoSize.cx + 10, rc.top, rc.right - bandSize.cx, rc.top + bandHeight};
  DrawTextW(hdc, caption.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
  // The font must be out of the DC before it is deleted.
  SelectObject(hdc, old);
  DeleteObject(big);
  DrawBitmap(hdc, band, rc.right - bandSize.cx, rc.top, bandSize.cx, bandSize.cy);
  RECT strip{rc.left, bar.bottom, rc.right, bar.bottom + 6};
  FillColor(hdc, strip, RGB(255, 255, 255));
  // These edges are 6 wide, like the margin VLayout leaves at both sides, so the white border runs
  // on down the frame.
  RECT leftEdge{rc.left, bar.bottom, rc.left + 6, rc.bottom};
  RECT rightEdge{rc.right - 6, bar.bottom, rc.right, rc.bottom};
  FillColor(hdc, leftEdge, RGB(255, 255, 255));
  FillColor(hdc, rightEdge, RGB(255, 255, 255));
}

LRESULT CCVMastheadPane::WndProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      hwnd = h;
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(h, &ps);
      VPaint(hdc);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_MOUSEMOVE:
      // The pane gets mouse moves only while the pointer is off the buttons, so any button still
      // marked as hovered has been left.
      for (int i = 0; i < 6; ++i)
        if (Buttons().hover[i]) {
          Buttons().hover[i] = false;
          if (Buttons().buttons[i]) InvalidateRect(Buttons().buttons[i], nullptr, FALSE);
        }
      return 0;
    case WM_DRAWITEM: {
      auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      const int i = ButtonIndex(di->hwndItem);
      const bool disabled = (di->itemState & ODS_DISABLED) != 0;
      // the pressed face while selected, else hover, else disabled, else normal
      const int state = (di->itemState & ODS_SELECTED) ? 2 : (i >= 0 && Buttons().hover[i]) ? 1 : disabled ? 3 : 0;
      // Print and Cancel share face row 0, and the page buttons shift down by one: slot 5, last
      // page, uses row 4.
      const int button = i <= 1 ? 0 : i - 1;
      HBITMAP face = i >= 0 ? faces[button][state] : nullptr;
      if (face) {
        DrawBitmap(di->hDC, face, di->rcItem.left, di->rcItem.top, di->rcItem.right - di->rcItem.left,
                   di->rcItem.bottom - di->rcItem.top);
      } else {
        static const COLORREF colours[4] = {RGB(0x3C, 0x8C, 0x00), RGB(0x5A, 0xB4, 0x1E), RGB(0x2A, 0x64, 0x00),
                                            RGB(0xA0, 0xA0, 0xA0)};
        FillColor(di->hDC, di->rcItem, colours[state]);
      }
      // Print and Cancel carry their texts; the page buttons' arrows are in
      // their faces
      if (i == 0 || i == 1 || !face) {
        SetBkMode(di->hDC, TRANSPARENT);
        SetTextColor(di->hDC, disabled ? RGB(0xEB, 0xEB, 0xEB) : RGB(255, 255, 255));
        HGDIOBJ old = SelectObject(di->hDC, font);
        // Drawn only when a page button has no face, indexed from slot 2.
        static const char16_t* arrows[4] = {u"|<", u"<", u">", u">|"};
        std::u16string text = i == 0   ? ViewerString(5493, u"Print")
                              : i == 1 ? ViewerString(6044, u"Cancel")
                              : i >= 2 ? std::u16string(arrows[i - 2])
                                       : std::u16string();
        RECT r = di->rcItem;
        DrawTextW(di->hDC, text.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        SelectObject(di->hDC, old);
      }
      return TRUE;
    }
    case WM_COMMAND: {
      const UINT id = LOWORD(wParam);
      // Clicks go on to the frame as a bare id, without the notification code or control handle.
      if (id >= 1 && id <= 6 && HIWORD(wParam) == BN_CLICKED) {
        SendMessageW(GetParent(h), WM_COMMAND, id, 0);
        return 0;
      }
      if (id == 7 && HIWORD(wParam) == CBN_SELCHANGE) {
        const int sel = static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
        // Choosing the current entry again also raises CBN_SELCHANGE; comparing with the last
        // selection spares the frame a needless zoom and repaint.
        if (sel != lastSelection) {
          lastSelection = sel;
          SendMessageW(GetParent(h), WM_COMMAND, kMastView, sel);
        }
        return 0;
      }
      return 0;
    }
    default:
      return DefWindowProcW(h, msg, wParam, lParam);
  }
}

// ------------------------------------------------------------ compact frame

bool CCVCompactFrame::BCreatePanes() {
  // The order matters: the masthead fixes the height VLayout needs, VLayout fixes the rectangles
  // of canvas and pane, and the content pane must exist before its inner rectangles are read and
  // its two children created. These sizes are provisional, as WM_CREATE resizes the frame right
  // afterwards.
  RECT client;
  GetClientRect(hwnd, &client);
  masthead.BCreate(hwnd, client, viewerModule);
  VLayout(client.right, client.bottom);
  canvas.HWNDCreateClassWindow(WS_EX_CLIENTEDGE, u"Canvas", nullptr, WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL,
                               canvasRect.left, canvasRect.top, canvasRect.right - canvasRect.left,
                               canvasRect.bottom - canvasRect.top, hwnd, nullptr, classModule);
  canvas.compact = true;
  content.HWNDCreateClassWindow(0, u"ContentPane", nullptr, WS_CHILD | WS_VISIBLE, paneRect.left, paneRect.top,
                                paneRect.right - paneRect.left, paneRect.bottom - paneRect.top, hwnd, nullptr,
                                classModule);
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&icc);
  RECT inner, lower;
  content.VGetInnerRect(&inner);
  content.VGetContentRect(&lower);
  listWindow = CreateWindowExW(0, WC_LISTVIEWW, nullptr, WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_NOSORTHEADER,
                               inner.left, inner.top, inner.right - inner.left, inner.bottom - inner.top, content.hwnd,
                               nullptr, classModule, nullptr);
  if (listWindow) {
    SendMessageW(listWindow, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    // A report list needs its columns before rows can show, and the rows come later, in
    // VOnPageStoreSet.
    content.settings.VSetListColumns(listWindow);
  }
  layout.module = viewerModule;
  layout.HWNDCreateClassWindow(0, u"LayoutView", nullptr, WS_CHILD | WS_VISIBLE, lower.left, lower.top,
                               lower.right - lower.left, lower.bottom - lower.top, content.hwnd, nullptr, classModule);
  return true;
}

// Computes the rectangles from the client size and moves no window. It needs the masthead's height
// and the status bar's current size.
void CCVCompactFrame::VLayout(int width, int height) {
  int statusHeight = 0;
  if (statusBar) {
    RECT sb;
    GetWindowRect(statusBar, &sb);
    statusHeight = sb.bottom - sb.top;
  }
  // The pane takes a quarter of the width at first and whenever the frame is maximized; otherwise
  // its width is kept. For a width of 1200 that is 300, so paneRect runs from 894 to 1194.
  if (paneWidth == 0 || IsZoomed(hwnd)) paneWidth = width / 4;
  RECT area{6, masthead.height + 6, width - 6, height - statusHeight - 12};
  paneRect = RECT{area.right - paneWidth, area.top, area.right, area.bottom};
  // The strips above and left of the canvas scale with the system menu height. With m = 20 and
  // area.top = 96, topStrip ends at 119 and the canvas starts at 120.
  const int m = GetSystemMetrics(SM_CYMENU);
  topStrip = RECT{area.left, area.top, paneRect.left - 1, area.top + m + 3};
  leftStrip = RECT{area.left, area.top, area.left + m + 3, area.bottom};
  canvasRect = RECT{area.left + m + 4, area.top + m + 4, paneRect.left - 1, area.bottom - 1};
}

void CCVCompactFrame::VResize(int width, int height, UINT) {
  // Must come before VLayout, which measures the status bar.
  VLayoutStatusBar(statusBar, hwnd, width, height);
  if (masthead.hwnd) MoveWindow(masthead.hwnd, 0, 0, width, masthead.height, TRUE);
  VLayout(width, height);
  // The pane is moved before its inner rectangles are read, since they come from its client area;
  // otherwise the list and layout view would be sized for the old pane.
  if (content.hwnd)
    MoveWindow(content.hwnd, paneRect.left, paneRect.top, paneRect.right - paneRect.left,
               paneRect.bottom - paneRect.top, TRUE);
  RECT inner, lower;
  content.VGetInnerRect(&inner);
  content.VGetContentRect(&lower);
  if (listWindow) MoveWindow(listWindow, inner.left, inner.top, inner.right - inner.left, inner.bottom - inner.top, TRUE);
  if (layout.hwnd)
    MoveWindow(layout.hwnd, lower.left, lower.top, lower.right - lower.left, lower.bottom - lower.top, TRUE);
  if (canvas.hwnd)
    MoveWindow(canvas.hwnd, canvasRect.left, canvasRect.top, canvasRect.right - canvasRect.left,
               canvasRect.bottom - canvasRect.top, TRUE);
  layout.VSaveAndClearRect();
  if (content.hwnd) InvalidateRect(content.hwnd, nullptr, TRUE);
}

void CCVCompactFrame::VEnableCommands(bool enable) {
  masthead.VEnable(enable);
  if (layout.hwnd) EnableWindow(layout.hwnd, enable);
  // A disabled frame also blocks input to its children, so enabling a single button has no effect
  // until the frame itself is enabled.
  if (hwnd) EnableWindow(hwnd, enable);
}

// Takes in the loaded pages; `s` must not be null. Orientation, from the first page, and the job
// description are copied before the list is filled from them.
void CCVCompactFrame::VOnPageStoreSet(CCVPageStore* s) {
  layout.VSetStore(s);
  content.settings.orientation = s->IPageOrientation(0);
  s->VCopyJobDescription(&content.settings.desc);
  content.settings.VFillSettingsList(listWindow);
  // The two-page view is offered only when there is a second page to show.
  if (s->PageCount() > 1) masthead.VAddViewChoice(ViewerString(4377, u"Two Pages"));
  InvalidateRect(hwnd, nullptr, TRUE);
}

// Brings the layout view and the orientation row into line with the canvas, which holds the
// current page. Both the page buttons and the page keys end here, and nothing is redrawn if the
// page is unchanged.
void CCVCompactFrame::VAfterPageStep() {
  if (canvas.currentPage == layout.page) return;
  layout.page = canvas.currentPage;
  content.settings.orientation = canvas.IGetPageOrientation(canvas.currentPage, false);
  content.settings.VUpdateOrientationRow();
  layout.VSaveAndClearRect();
  if (layout.hwnd) InvalidateRect(layout.hwnd, nullptr, TRUE);
  if (content.hwnd) InvalidateRect(content.hwnd, nullptr, TRUE);
}

void CCVCompactFrame::VOnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case kMastPrint:
      // The answer is stored before closing, and WM_CLOSE is posted, not sent: the click is still
      // being handled inside the button's own message, and the window should not be destroyed
      // beneath it.
      printFlag = 1;
      PostMessageW(hwnd, WM_CLOSE, 0, 0);
      return;
    case kMastCancel:
      printFlag = 0;
      PostMessageW(hwnd, WM_CLOSE, 0, 0);
      return;
    case kMastFirst:
    case kMastPrevious:
    case kMastNext:
    case kMastLast: {
      // Indexed by distance from kMastFirst, so the four command ids must stay consecutive and in
      // this order.
      static const int steps[4] = {-kPageStepEnd, -1, 1, kPageStepEnd};
      if (canvas.BMoveToSheet(steps[LOWORD(wParam) - kMastFirst])) VAfterPageStep();
      return;
    }
    case kMastView: {
      const int choice = static_cast<int>(lParam);
      if (choice == 1) {
        canvas.VApplyZoom(1, 100);
        layout.tracking = true;
        int px, py, uw, uh;
        canvas.VGetCanvasExtent(&px, &py, &uw, &uh);
        const int pw = layout.pageRect.right - layout.pageRect.left, ph = layout.pageRect.bottom - layout.pageRect.top;
        // The frame takes the share uw / px of the page rectangle. For pw = 200, uw = 400 and px =
        // 1000 it is 80 wide. Multiplying first keeps the integer division from giving 0, the min
        // stops the frame outgrowing the page, and 20 stands in when there is no extent to divide
        // by.
        layout.frameWidth = std::max(1, px > 0 ? pw * std::min(uw, px) / px : 20);
        layout.frameHeight = std::max(1, py > 0 ? ph * std::min(uh, py) / py : 20);
      } else {
        // Choice 2 is the two-page entry; whatever else is not the detailed view falls to the
        // whole page.
        canvas.VApplyZoom(choice == 2 ? 4 : 3, 0);
        layout.tracking = false;
      }
      layout.VSaveAndClearRect();
      if (canvas.hwnd) InvalidateRect(canvas.hwnd, nullptr, TRUE);
      if (layout.hwnd) InvalidateRect(layout.hwnd, nullptr, TRUE);
      if (content.hwnd) InvalidateRect(content.hwnd, nullptr, TRUE);
      return;
    }
    default:
      DefWindowProcW(hwnd, WM_COMMAND, wParam, lParam);
  }
}

LRESULT CCVCompactFrame::WndProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      CCVWindow::WndProc(h, msg, wParam, lParam);
      BCreatePanes();
      RECT desk;
      GetWindowRect(GetDesktopWindow(), &desk);
      // On a desktop of 1920 by 1080 the frame opens at 1728 by 972.
      const int w = static_cast<int>((desk.right - desk.left) * 0.9), ht = static_cast<int>((desk.bottom - desk.top) * 0.9);
      // The right-hand pane takes a quarter of the width the frame opens with.
      paneWidth = 0;
      // The size change sends WM_SIZE at once, so VResize lays out the panes, and works out
      // paneWidth anew, before the frame is shown.
      SetWindowPos(h, nullptr, 0, 0, w, ht, SWP_NOZORDER);
      ShowWindow(h, SW_SHOW);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_CLOSE:
      // Closing by the title bar leaves printFlag as it was, since only the Print and Cancel
      // commands set it.
      DestroyWindow(h);
      return 0;
    case WM_SIZE:
      VResize(LOWORD(lParam), HIWORD(lParam), static_cast<UINT>(wParam));
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(h, &ps);
      RECT rc;
      GetClientRect(h, &rc);
      FillColor(hdc, rc, RGB(255, 255, 255));
      // Grey lies behind rulers, canvas and pane, leaving white margins around them. The rulers
      // are painted last so that the fill does not cover them.
      RECT band{6, paneRect.top, paneRect.right, paneRect.bottom};
      FillColor(hdc, band, kGrey);
      VPaintRulers(hdc);
      EndPaint(h, &ps);
      return 0;
    }
    case kMsgStoreAttached:
      if (lParam) {
        // No pages: Cancel is the one thing left to do.
        SendMessageW(statusBar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(u"The preview pages could not be read."));
        // The button alone would not be enough, because a disabled frame keeps the mouse from its
        // children.
        EnableWindow(h, TRUE);
        if (masthead.buttons[1]) EnableWindow(masthead.buttons[1], TRUE);
        return 0;
      }
      VFinishStoreAttach();
      return 0;
    case WM_GETMINMAXINFO: {
      auto* mm = reinterpret_cast<MINMAXINFO*>(lParam);
      mm->ptMinTrackSize = POINT{400, 300};
      return 0;
    }
    case WM_SIZING: {
      RECT* r = reinterpret_cast<RECT*>(lParam);
      // Replacing the proposed rectangle with the current one makes dragging a border have no
      // effect. Maximizing does not pass through this message and still works.
      GetWindowRect(h, r);
      return TRUE;
    }
    case WM_KEYUP:
      if (BOnPageKey(static_cast<UINT>(wParam))) VAfterPageStep();
      return 0;
    case WM_COMMAND:
      VOnCommand(wParam, lParam);
      return 0;
    case kMsgFrameDragged:
      // Dragging the frame in the layout view scrolls the canvas; kMsgCanvasScrolled below carries
      // the opposite direction, keeping the two views together.
      canvas.VTrackLayoutFrame(layout.ownerPageRect, layout.frame);
      return 0;
    case kMsgCanvasScrolled: {
      int px, py, uw, uh;
      canvas.VGetCanvasExtent(&px, &py, &uw, &uh);
      // The positions are packed as 16-bit halves, and the cast to SHORT keeps their sign: 0xFFFF
      // becomes -1, not 65535.
      layout.VUpdateFrame(static_cast<SHORT>(LOWORD(wParam)), static_cast<SHORT>(HIWORD(wParam)), px, py);
      return 0;
    }
    default:
      return CCVWindow::WndProc(h, msg, wParam, lParam);
  }
}

}  // namespace cvx::preview
