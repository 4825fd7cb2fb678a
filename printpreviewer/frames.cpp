// The window-object framework and the full preview frame: menu, toolbar
// with its zoom box, canvas with rulers and status bar.
#include <algorithm>
#include <cstring>

#include "printpreviewer/viewerwindows.h"

namespace cvx::preview {

// ------------------------------------------------------------ framework

void CCVBaseWindow::VFillClass(WNDCLASSW* wc) {
  // Both flags invalidate the whole client area on a resize, so content laid out from the client
  // size is redrawn in full and not just where new area appears.
  wc->style = CS_HREDRAW | CS_VREDRAW;
  wc->lpfnWndProc = StaticWndProc;
  wc->hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // A small integer here is read as a system colour index plus one, not as a brush handle, so
  // there is no brush to create or delete.
  wc->hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(4));
  wc->lpszMenuName = nullptr;
  wc->cbClsExtra = wc->cbWndExtra = 0;
}

// Stores the handle as soon as WM_CREATE arrives: CreateWindowExW has not returned yet, so hwnd
// would otherwise still be unset while the handler runs.
LRESULT CCVBaseWindow::WndProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) hwnd = h;
  return DefWindowProcW(h, msg, wParam, lParam);
}

// Registers the window class on first use and then creates the window with this object attached.
// The class name joins baseName and the low 32 bits of the module address, so "Canvas" in a module
// at 0x00400000 becomes "Canvas_00400000". The suffix and terminator take 10 of the 128
// characters, so baseName may have at most 118. Returns null if registration or creation fails.
HWND CCVBaseWindow::HWNDCreateClassWindow(DWORD exStyle, const char16_t* baseName, const WCHAR* title, DWORD style,
                                          int x, int y, int width, int height, HWND parent, HMENU menu,
                                          HMODULE module) {
  WCHAR name[128];
  wsprintfW(name, u"%s_%08lx", baseName, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(module)));
  WNDCLASSW existing{};
  // A second window with the same base name and module reuses the registered class, so VFillClass
  // has an effect only for the first one.
  if (!GetClassInfoW(module, name, &existing)) {
    WNDCLASSW wc{};
    VFillClass(&wc);
    wc.lpszClassName = name;
    wc.hInstance = module;
    if (!RegisterClassW(&wc)) return nullptr;
  }
  // Must be set before CreateWindowExW, because WM_CREATE runs inside that call and its handlers
  // create child windows with classModule.
  classModule = module;
  // The last argument hands this object to StaticWndProc, which picks it up from the CREATESTRUCT
  // in WM_NCCREATE.
  hwnd = CreateWindowExW(exStyle, name, title, style, x, y, width, height, parent, menu, module, this);
  return hwnd;
}

// Finds the object through the window's user data and passes the message to its WndProc. The
// object must therefore outlive the window, or the window must be destroyed first.
LRESULT CALLBACK CCVBaseWindow::StaticWndProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CCVBaseWindow*>(GetWindowLongPtrW(h, GWLP_USERDATA));
  if (!self) {
    // Some messages, such as WM_GETMINMAXINFO, can arrive before WM_NCCREATE. No object is known
    // then, so they get default handling.
    if (msg != WM_NCCREATE) return DefWindowProcW(h, msg, wParam, lParam);
    const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    self = static_cast<CCVBaseWindow*>(cs->lpCreateParams);
    if (!self) return DefWindowProcW(h, msg, wParam, lParam);
    SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  // WM_NCDESTROY is the last message a window gets. Clearing the slot and the handle here means
  // neither side keeps a stale pointer to the other; WndProc does not see this message.
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(h, GWLP_USERDATA, 0);
    if (self->hwnd == h) self->hwnd = nullptr;
    return DefWindowProcW(h, msg, wParam, lParam);
  }
  return self->WndProc(h, msg, wParam, lParam);
}

// ------------------------------------------------------------ frame base

CCVWindow::CCVWindow(HMODULE module) : viewerModule(module) {
  InitializeCriticalSection(&lock);
  inches = WGetResolvedLanguage() == 1033 ? 1 : 0;
  // The canvas gets the address of the member, not its value: the status bar does not exist until
  // WM_CREATE, and the canvas then sees the handle without being told.
  canvas.statusBar = &statusBar;
  canvas.module = module;
}

// The canvas window has to go while the canvas object still exists, since its messages are
// delivered through a pointer to that object. DestroyWindow works only on the thread that created
// the window, so the frame must be deleted on that thread.
CCVWindow::~CCVWindow() {
  if (canvas.hwnd && IsWindow(canvas.hwnd)) DestroyWindow(canvas.hwnd);
  DeleteCriticalSection(&lock);
}

void CCVWindow::BSetTitle(const WCHAR* text) { title = text ? text : u""; }

LRESULT CCVWindow::WndProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) {
    hwnd = h;
    if (viewerModule) {
      HICON icon = LoadIconW(viewerModule, MAKEINTRESOURCEW(kIconFrame));
      if (icon) SendMessageW(h, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    }
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);
    // Created with zero size; the bar takes its real place when the frame handles WM_SIZE.
    statusBar = CreateWindowExW(0, STATUSCLASSNAMEW, u"", WS_CHILD | WS_VISIBLE | CCS_BOTTOM, 0, 0, 0, 0, h,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStatusBarId)), classModule, nullptr);
    DragAcceptFiles(h, TRUE);
    return 0;
  }
  // Messages both frames answer alike.
  switch (msg) {
    // Draws the rulers at once through a window DC, without invalidating anything or waiting for
    // WM_PAINT.
    case kMsgRulers: {
      HDC hdc = GetDC(h);
      VPaintRulers(hdc);
      ReleaseDC(h, hdc);
      return 0;
    }
    case WM_ENTERSIZEMOVE:
      // Counts nested size or move loops and clears the painted mark. When the last loop ends, the
      // canvas is redrawn only if the mark has been set in the meantime.
      ++canvas.sizeMoveDepth;
      canvas.painted = false;
      return 0;
    case WM_EXITSIZEMOVE:
      // The test for a depth above zero keeps an unmatched exit message from driving the counter
      // negative.
      if (canvas.sizeMoveDepth > 0 && --canvas.sizeMoveDepth == 0 && canvas.painted && canvas.hwnd)
        InvalidateRect(canvas.hwnd, nullptr, TRUE);
      return 0;
    case WM_DROPFILES: {
      auto drop = reinterpret_cast<HDROP>(wParam);
      WCHAR path[MAX_PATH];
      // Only the first of the dropped files is taken, and it goes to the shell's print verb.
      // DragFinish follows whether or not the query succeeded, because it frees the memory behind
      // the drop handle.
      if (DragQueryFileW(drop, 0, path, MAX_PATH)) {
        OutputDebugStringW(path);
        OutputDebugStringW(u"\r\n");
        ShellExecuteW(h, u"print", path, nullptr, nullptr, SW_HIDE);
      }
      DragFinish(drop);
      return 0;
    }
    case WM_QUERYNEWPALETTE:
      return canvas.hwnd ? SendMessageW(canvas.hwnd, msg, wParam, lParam) : 0;
    case WM_PALETTECHANGED:
      // wParam names the window that changed the palette. A change made by the frame itself is not
      // passed on, so it cannot answer its own change.
      if (reinterpret_cast<HWND>(wParam) != h && canvas.hwnd) SendMessageW(canvas.hwnd, msg, wParam, lParam);
      return 0;
    default:
      return DefWindowProcW(h, msg, wParam, lParam);
  }
}

// Swaps the store under the frame lock and returns the previous one, which is not deleted here. A
// null store detaches. Touching the title, menu and toolbar is left to VFinishStoreAttach, reached
// through the posted message, so the caller need not be on the window's thread.
CCVPageStore* CCVWindow::VSetPageStore(CCVPageStore* s, const WCHAR* prefix, HMODULE module) {
  EnterCriticalSection(&lock);
  CCVPageStore* before = store;
  store = s;
  inches = 1;
  canvas.module = module;
  // 96 dots per inch is used while there is no canvas window to ask.
  int dpi = 96;
  if (canvas.hwnd) {
    HDC dc = GetDC(canvas.hwnd);
    dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(canvas.hwnd, dc);
  }
  canvas.VAttachStore(s, dpi);
  titlePrefix = prefix ? prefix : u"";
  LeaveCriticalSection(&lock);
  // The window work is done by the viewer's thread.
  if (hwnd) PostMessageW(hwnd, kMsgStoreAttached, 0, 0);
  return before;
}

// Second half of VSetPageStore, run when the posted message arrives. It works with whatever store
// is current by then, so two quick swaps both end up showing the later one.
void CCVWindow::VFinishStoreAttach() {
  EnterCriticalSection(&lock);
  CCVPageStore* s = store;
  if (s) {
    // The canvas lock is taken inside the frame lock. Code that needs both must keep this order,
    // or two threads could wait for each other.
    EnterCriticalSection(&canvas.lock);
    canvas.VApplyZoom(0, 0);
    canvas.VUpdateScrollBars();
    canvas.VShowPageStatus();
    LeaveCriticalSection(&canvas.lock);
  }
  LeaveCriticalSection(&lock);
  // Both locks are released before the window calls below. With no store the old title, menu and
  // toolbar stay as they are.
  if (!s) return;
  // A prefix "Preview" and a document "Report" give "Preview - Report"; the result is cut to 255
  // characters.
  std::u16string t = titlePrefix + u" - " + s->Description().szDocumentName;
  if (t.size() > 255) t.resize(255);
  BSetTitle(t.c_str());
  if (hwnd) SetWindowTextW(hwnd, title.c_str());
  VOnPageStoreSet(s);
  if (canvas.hwnd) InvalidateRect(canvas.hwnd, nullptr, TRUE);
  if (hwnd) InvalidateRect(hwnd, nullptr, TRUE);
}

void CCVWindow::VPaintRulers(HDC hdc) { canvas.VDrawRulers(hdc, leftStrip, topStrip, inches != 0); }

// Returns true for any of the four paging keys, whether or not the canvas had a sheet to move to.
// Home and End pass kPageStepEnd with opposite signs in place of a count of sheets.
bool CCVWindow::BOnPageKey(UINT vk) {
  int step = 0;
  switch (vk) {
    case VK_PRIOR:
      step = -1;
      break;
    case VK_NEXT:
      step = 1;
      break;
    case VK_END:
      step = kPageStepEnd;
      break;
    case VK_HOME:
      step = -kPageStepEnd;
      break;
    default:
      return false;
  }
  canvas.BMoveToSheet(step);
  return true;
}

// ------------------------------------------------------------ full frame

void CCVPreviewFrame::VGetClientLayout() {
  // Cuts the client area into two ruler strips and the canvas. With an 800 x 600 client, a toolbar
  // 30 high, a status bar 20 high and a menu height of 20, topStrip is 0,30,800,53, leftStrip is
  // 0,30,23,580 and canvasRect is 24,54,799,579. The strips overlap in the top left corner.
  RECT rc{};
  GetClientRect(hwnd, &rc);
  if (toolbar) {
    RECT tb;
    // These are screen coordinates, but only the height is used, so no conversion to client
    // coordinates is needed.
    GetWindowRect(toolbar, &tb);
    rc.top += tb.bottom - tb.top;
  }
  if (statusBar) {
    RECT sb;
    GetWindowRect(statusBar, &sb);
    rc.bottom -= sb.bottom - sb.top;
  }
  const int m = GetSystemMetrics(SM_CYMENU);
  topStrip = RECT{rc.left, rc.top, rc.right, rc.top + m + 3};
  leftStrip = RECT{rc.left, rc.top, rc.left + m + 3, rc.bottom};
  canvasRect = RECT{rc.left + m + 4, rc.top + m + 4, rc.right - 1, rc.bottom - 1};
}

bool CCVPreviewFrame::BCreateToolbar() {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES};
  InitCommonControlsEx(&icc);
  toolbar = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER | TBSTYLE_TOOLTIPS, 0, 0,
                            0, 0, hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kToolbarId)), classModule,
                            nullptr);
  if (!toolbar) return false;
  // The control needs the structure size before any button is added, as it uses it to tell which
  // version of TBBUTTON the caller has.
  SendMessageW(toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  TBADDBITMAP standard{HINST_COMMCTRL, IDB_STD_SMALL_COLOR};
  SendMessageW(toolbar, TB_ADDBITMAP, 0, reinterpret_cast<LPARAM>(&standard));
  int added = 0;
  if (viewerModule) {
    TBADDBITMAP own{viewerModule, kBitmapToolbar};
    // The reply is the index of the first image just added. If it is 15, First uses image 15 and
    // Print image 19. A failure gives -1, which is turned into 0 so that the sums below stay valid
    // indexes.
    added = static_cast<int>(SendMessageW(toolbar, TB_ADDBITMAP, 5, reinterpret_cast<LPARAM>(&own)));
    if (added < 0) added = 0;
  }
  const std::u16string printText = ViewerString(4616, u"Print");
  const std::u16string cancelText = ViewerString(4361, u"Cancel Printing");
  // TB_ADDSTRINGW expects a list of strings ended by an extra zero. One zero is appended and c_str
  // supplies the other; the temporary string lives until the call has returned.
  const INT_PTR printString = SendMessageW(toolbar, TB_ADDSTRINGW, 0,
                                           reinterpret_cast<LPARAM>((printText + u'\0').c_str()));
  const INT_PTR cancelString = SendMessageW(toolbar, TB_ADDSTRINGW, 0,
                                            reinterpret_cast<LPARAM>((cancelText + u'\0').c_str()));
  auto button = [](int image, int command, BYTE style, INT_PTR text) {
    TBBUTTON b{};
    b.iBitmap = image;
    b.idCommand = command;
    b.fsState = TBSTATE_ENABLED;
    b.fsStyle = style;
    b.iString = text;
    return b;
  };
  auto sep = [] {
    TBBUTTON b{};
    b.fsStyle = BTNS_SEP;
    return b;
  };
  TBBUTTON buttons[] = {
      sep(),
      button(added + 4, kCmdPrint, BTNS_BUTTON, printString),
      button(STD_DELETE, kCmdCancel, BTNS_BUTTON, cancelString),
      sep(),
      sep(),
      button(STD_FILESAVE, kCmdSaveAs, BTNS_BUTTON, -1),
      sep(),
      button(added + 0, kCmdFirst, BTNS_BUTTON, -1),
      button(added + 1, kCmdPrevious, BTNS_BUTTON, -1),
      button(added + 2, kCmdNext, BTNS_BUTTON, -1),
      button(added + 3, kCmdLast, BTNS_BUTTON, -1),
  };
  SendMessageW(toolbar, TB_ADDBUTTONSW, sizeof buttons / sizeof buttons[0], reinterpret_cast<LPARAM>(buttons));
  SendMessageW(toolbar, TB_AUTOSIZE, 0, 0);
  // Print and Cancel stay off until the pages are there.
  SendMessageW(toolbar, TB_ENABLEBUTTON, kCmdPrint, FALSE);
  SendMessageW(toolbar, TB_ENABLEBUTTON, kCmdCancel, FALSE);
  RECT last{};
  const int count = static_cast<int>(SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0));
  SendMessageW(toolbar, TB_GETITEMRECT, count - 1, reinterpret_cast<LPARAM>(&last));
  // The box is sized from the last button: one spanning 200 to 223 puts it at 231 with a width of
  // 184. The minimum of 16 keeps it usable if the rectangle could not be read.
  const int bw = std::max<int>(last.right - last.left, 16);
  zoomBox = CreateWindowExW(0, u"COMBOBOX", nullptr, WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL,
                            last.right + 8, last.top - 1, 8 * bw, 150, toolbar,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kZoomBoxId)), classModule, nullptr);
  if (zoomBox) {
    SendMessageW(zoomBox, WM_SETFONT, SendMessageW(toolbar, WM_GETFONT, 0, 0), FALSE);
    // VOnCommand uses the list index directly as the zoom command, so the order of these two
    // entries must match commands 0 and 1.
    SendMessageW(zoomBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u" Whole View"));
    SendMessageW(zoomBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u" Detailed View"));
    SendMessageW(zoomBox, CB_SETCURSEL, 0, 0);
  }
  return true;
}

// Turns a zoom command into a mode and a percentage for the canvas. Only mode 1 carries a
// percentage; an unlisted command ends up as mode 3, the same as the whole page.
void CCVPreviewFrame::VSetZoomFromMenu(UINT command) {
  int mode = 1, percent = 0;
  switch (command) {
    case kCmdZoom1000: percent = 1000; break;
    case kCmdZoom500: percent = 500; break;
    case kCmdZoom250: percent = 250; break;
    case kCmdZoom125: percent = 125; break;
    case kCmdZoom100: percent = 100; break;
    case kCmdZoom50: percent = 50; break;
    case kCmdZoom25: percent = 25; break;
    case kCmdZoom10: percent = 10; break;
    case kCmdPageWidth: mode = 2; break;
    case kCmdTwoPages: mode = 4; break;
    default: mode = 3; break;
  }
  canvas.VApplyZoom(mode, percent);
  if (canvas.hwnd) InvalidateRect(canvas.hwnd, nullptr, TRUE);
  if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
}

void CCVPreviewFrame::VOnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT command = LOWORD(wParam);
  if (command == kZoomBoxId) {
    if (HIWORD(wParam) == CBN_SELENDOK || HIWORD(wParam) == CBN_SELCHANGE) {
      const int sel = static_cast<int>(SendMessageW(zoomBox, CB_GETCURSEL, 0, 0));
      // CB_GETCURSEL gives -1 when nothing is selected, and the current zoom is then kept.
      if (sel >= 0) {
        zoomCommand = static_cast<UINT>(sel);
        VSetZoomFromMenu(zoomCommand);
      }
    }
    return;
  }
  switch (command) {
    case kCmdWholePage:
    case kCmdZoom250:
    case kCmdZoom1000:
    case kCmdZoom500:
    case kCmdZoom125:
    case kCmdZoom100:
    case kCmdZoom50:
    case kCmdZoom25:
    case kCmdZoom10:
    case kCmdPageWidth:
    case kCmdTwoPages:
      zoomCommand = command;
      VSetZoomFromMenu(command);
      // The box has entries for commands 0 and 1 only; any other zoom clears its selection.
      // CB_SETCURSEL sends no selection notice, so this does not come back here.
      if (zoomBox) SendMessageW(zoomBox, CB_SETCURSEL, command <= 1 ? command : static_cast<WPARAM>(-1), 0);
      return;
    case kCmdCancel:
    case kCmdExit:
      // The choice is stored before the close is posted. Posting lets this handler finish before
      // the window is destroyed.
      printFlag = 0;
      PostMessageW(hwnd, WM_CLOSE, 0, 0);
      return;
    case kCmdPrint:
      printFlag = 1;
      PostMessageW(hwnd, WM_CLOSE, 0, 0);
      return;
    case kCmdSaveAs:
      // Holding the frame lock keeps VSetPageStore from swapping the store while the sheet is
      // being saved.
      EnterCriticalSection(&lock);
      if (store) canvas.VSaveCurrentSheet();
      LeaveCriticalSection(&lock);
      return;
    case kCmdPrevious:
      canvas.BMoveToSheet(-1);
      return;
    case kCmdNext:
      canvas.BMoveToSheet(zoomCommand == kCmdTwoPages ? 2 : 1);
      return;
    case kCmdLast:
      canvas.BMoveToSheet(kPageStepEnd);
      return;
    case kCmdFirst:
      canvas.BMoveToSheet(-kPageStepEnd);
      return;
    default:
      DefWindowProcW(hwnd, WM_COMMAND, wParam, lParam);
  }
}

void CCVPreviewFrame::VOnPageStoreSet(CCVPageStore* s) {
  // The switch to the whole page happens for the first duplex store only, so a zoom the user picks
  // afterwards survives later stores.
  if (s->BIsDuplex() && !duplexZoomDone) {
    duplexZoomDone = true;
    zoomCommand = kCmdWholePage;
    canvas.VApplyZoom(3, 0);
  }
  if (menu) {
    // The printer name is text, never a format.
    std::u16string item = ViewerString(4341, u"&Print to %s");
    // Only the first "%s" is replaced: "&Print to %s" with printer "Office" gives "&Print to
    // Office". A text without the mark gets the name appended.
    const size_t at = item.find(u"%s");
    if (at != std::u16string::npos) item.replace(at, 2, s->szPrinterName);
    else item += s->szPrinterName;
    if (item.size() > 259) item.resize(259);
    HMENU file = GetSubMenu(menu, 0);
    // Addressed by position, and the item receives the id kCmdPrint here, which the EnableMenuItem
    // call below relies on.
    if (file) ModifyMenuW(file, 0, MF_BYPOSITION | MF_STRING, kCmdPrint, item.c_str());
  }
  if (toolbar) {
    SendMessageW(toolbar, TB_ENABLEBUTTON, kCmdPrint, TRUE);
    SendMessageW(toolbar, TB_ENABLEBUTTON, kCmdCancel, TRUE);
  }
  if (menu) {
    auto replace = [&](UINT item, UINT flags, UINT id, const char16_t* fallback, HMENU in) {
      WCHAR text[256];
      // If the string cannot be loaded, the item keeps the text it already has.
      if (BLoadViewerString(id, text, 256) > 0) ModifyMenuW(in, item, flags | MF_STRING, item, text);
      (void)fallback;
    };
    HMENU file = GetSubMenu(menu, 0);
    if (file) {
      replace(kCmdCancel, MF_BYCOMMAND, 4342, u"&Cancel Printing", file);
      replace(kCmdExit, MF_BYCOMMAND, 4345, u"&Exit", file);
      EnableMenuItem(file, kCmdPrint, MF_BYCOMMAND | MF_ENABLED);
      EnableMenuItem(file, kCmdCancel, MF_BYCOMMAND | MF_ENABLED);
      EnableMenuItem(file, kCmdExit, MF_BYCOMMAND | MF_ENABLED);
    }
    DrawMenuBar(hwnd);
  }
}

LRESULT CCVPreviewFrame::WndProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      // The base handler goes first: it sets hwnd and creates the status bar, which the toolbar
      // and layout steps need. The canvas comes last because its rectangle depends on both bars.
      CCVWindow::WndProc(h, msg, wParam, lParam);
      menu = GetMenu(h);
      BCreateToolbar();
      VGetClientLayout();
      canvas.HWNDCreateClassWindow(WS_EX_CLIENTEDGE, u"Canvas", nullptr, WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL,
                                   canvasRect.left, canvasRect.top, canvasRect.right - canvasRect.left,
                                   canvasRect.bottom - canvasRect.top, h, nullptr, classModule);
      canvas.compact = false;
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_CLOSE:
      DestroyWindow(h);
      return 0;
    case WM_SIZE: {
      const int w = LOWORD(lParam), ht = HIWORD(lParam);
      if (toolbar) SendMessageW(toolbar, TB_AUTOSIZE, 0, 0);
      // Both bars are resized before VGetClientLayout, which measures their current heights.
      VLayoutStatusBar(statusBar, h, w, ht);
      VGetClientLayout();
      if (canvas.hwnd)
        MoveWindow(canvas.hwnd, canvasRect.left, canvasRect.top, canvasRect.right - canvasRect.left,
                   canvasRect.bottom - canvasRect.top, TRUE);
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(h, &ps);
      VPaintRulers(hdc);
      EndPaint(h, &ps);
      return 0;
    }
    case kMsgStoreAttached:
      if (lParam) {
        SendMessageW(statusBar, SB_SETTEXTW, 0,
                     reinterpret_cast<LPARAM>(u"The preview pages could not be read."));
        return 0;
      }
      VFinishStoreAttach();
      return 0;
    case WM_GETMINMAXINFO: {
      auto* mm = reinterpret_cast<MINMAXINFO*>(lParam);
      mm->ptMinTrackSize = POINT{320, 240};
      return 0;
    }
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(lParam);
      if (hdr && hdr->code == TTN_GETDISPINFOW) {
        auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
        UINT id = 0;
        const char16_t* fallback = u"";
        switch (info->hdr.idFrom) {
          case kCmdCancel: id = 4361; fallback = u"Cancel Printing"; break;
          case kCmdSaveAs: id = 4362; fallback = u"Save as Bitmap Files"; break;
          case kCmdPrint: id = 4616; fallback = u"Print"; break;
          case kCmdPrevious: id = 4364; fallback = u"Display the Previous Page"; break;
          case kCmdNext: id = 4365; fallback = u"Display the Next Page"; break;
          case kCmdLast: id = 4366; fallback = u"Display the Last Page"; break;
          case kCmdFirst: id = 4363; fallback = u"Display the First Page"; break;
          default: break;
        }
        if (id) {
          // The tooltip reads the text after this handler returns, so it is kept in a member and
          // not in a local string.
          tipText = ViewerString(id, fallback);
          info->lpszText = const_cast<LPWSTR>(tipText.c_str());
        }
      }
      return 0;
    }
    case WM_KEYUP:
      BOnPageKey(static_cast<UINT>(wParam));
      return 0;
    case WM_COMMAND:
      VOnCommand(wParam, lParam);
      return 0;
    case WM_ENTERMENULOOP:
      if (menu) {
        static const UINT kZooms[] = {kCmdZoom1000, kCmdZoom500, kCmdZoom250, kCmdZoom125, kCmdZoom100, kCmdZoom50,
                                      kCmdZoom25, kCmdZoom10, kCmdPageWidth, kCmdWholePage, kCmdTwoPages};
        // Brings the check marks up to date just before the menu is shown, so changes made through
        // the zoom box or a duplex store appear too.
        for (UINT z : kZooms) CheckMenuItem(menu, z, MF_BYCOMMAND | (z == zoomCommand ? MF_CHECKED : MF_UNCHECKED));
      }
      return 0;
    default:
      return CCVWindow::WndProc(h, msg, wParam, lParam);
  }
}

}  // namespace cvx::preview
