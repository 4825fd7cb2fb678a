// The viewer's windows: the window-object framework, the page canvas, the
// full and the compact frame with their panes.
#pragma once

#include <string>

#include "printpreviewer/previewer.h"

namespace cvx::preview {

// Commands of the full frame's menu and toolbar.
enum : UINT {
  kCmdWholePage = 0,
  kCmdZoom250 = 1,
  kCmdZoom1000 = 23,
  kCmdZoom500 = 24,
  kCmdZoom125 = 26,
  kCmdZoom100 = 27,
  kCmdZoom50 = 28,
  kCmdZoom25 = 29,
  kCmdZoom10 = 30,
  kCmdPageWidth = 31,
  kCmdTwoPages = 33,
  kCmdCancel = 35,
  kCmdSaveAs = 36,
  kCmdPrint = 38,
  kCmdPrevious = 39,
  kCmdNext = 40,
  kCmdLast = 41,
  kCmdFirst = 42,
  kCmdExit = 44,
};
// Commands the masthead pane sends to the compact frame.
enum : UINT {
  kMastPrint = 1,
  kMastCancel = 2,
  kMastFirst = 3,
  kMastPrevious = 4,
  kMastNext = 5,
  kMastLast = 6,
  kMastView = 7,
};
inline constexpr UINT kMsgRulers = WM_USER + 19;
inline constexpr UINT kMsgFrameDragged = WM_USER + 61;
inline constexpr UINT kMsgCanvasScrolled = WM_USER + 62;
// Posted by the loader once a store is attached: the window work that
// follows is done on the viewer's thread.
inline constexpr UINT kMsgStoreAttached = WM_APP + 1;
inline constexpr int kZoomBoxId = 200;
inline constexpr int kStatusBarId = 102;
inline constexpr int kToolbarId = 101;
inline constexpr int kPageStepEnd = 0xFFFF;

// Resources of the module.
enum : UINT {
  kMenuFrame = 20,
  kBitmapToolbar = 21,
  kIconFrame = 22,
  kStrCaption = 11,
  kStrSaveTitle = 16,
  kStrImageFiles = 17,
};

class CCVBaseWindow {
 public:
  virtual ~CCVBaseWindow() = default;
  virtual LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  virtual void VFillClass(WNDCLASSW* wc);
  HWND HWNDCreateClassWindow(DWORD exStyle, const char16_t* baseName, const WCHAR* title, DWORD style, int x, int y,
                             int width, int height, HWND parent, HMENU menu, HMODULE module);
  static LRESULT CALLBACK StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  HWND hwnd = nullptr;
  HMODULE classModule = nullptr;
};

class CCVWindow;

class CCVPageCanvas : public CCVBaseWindow {
 public:
  CCVPageCanvas();
  ~CCVPageCanvas() override;
  LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

  void VApplyZoom(int mode, int percent);
  void VComputeFitZoom(int across, bool whole);
  void VUpdateScrollBars();
  void VSetScrollRange(int bar, int total, int visible);
  int IGetSheetPosition(int* cell, int* x, int* y, int* width, int* height);
  bool BMoveToSheet(int delta);
  // Makes the sheet in a cell the current one and scrolls it into view
  // when it is not whole in view.
  void VScrollToSheet(int cell);
  // Scrolls so that the sheet at (x, y), w x h on the canvas, shows with
  // its margin along each axis it does not fit on; with `fOnlyWhenOutside`
  // a sheet already whole in view changes nothing.
  void VScrollSheetIntoView(int x, int y, int w, int h, bool fOnlyWhenOutside);
  // Moves the scroll bars to scrollX and scrollY, takes back the positions
  // they allow and repaints.
  void VApplyScroll();
  void VShowPageStatus();
  int IGetPageOrientation(int page, bool swap);
  void VTrackLayoutFrame(const RECT& page, const RECT& frame);
  void VGetCanvasExtent(int* pitchX, int* pitchY, int* usableWidth, int* usableHeight);
  void VDrawRulers(HDC hdc, const RECT& left, const RECT& top, bool inches);
  // Fills a drawing context for the whole client area.
  void VFillDrawContext(CVDRAWCONTEXT* dc, HDC hdc);
  // Draws the current sheet into a bitmap the user names (Save As).
  void VSaveCurrentSheet();
  // The current page step after a paint found the most visible cell.
  void VTakeCurrentCell(int cell);
  void VAttachStore(CCVPageStore* store, int screenDpi);

  HMODULE module = nullptr;
  HWND* statusBar = nullptr;
  int margin = 8;
  int gapX = 8, gapY = 8;
  int sheetWidth = 0, sheetHeight = 0;
  int cellsPerRow = 1;
  int currentCell = 0;
  int currentPage = 0;
  int totalWidth = -1, totalHeight = -1;
  int scrollX = 0, scrollY = 0;
  int sizeMoveDepth = 0, sizeMoveCount = 0;
  bool painted = false;
  bool paletteChanged = false;
  int screenDpi = 96;
  int resolution = 96;
  int zoom = 96;
  int zoomMode = 1;
  RECT lastFrame{};
  CCVPageStore* store = nullptr;
  HPALETTE palette = nullptr;
  bool compact = false;
  CRITICAL_SECTION lock;
};

class CCVWindow : public CCVBaseWindow {
 public:
  explicit CCVWindow(HMODULE viewerModule);
  ~CCVWindow() override;
  LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  virtual void VOnPageStoreSet(CCVPageStore* store) = 0;
  virtual void VEnableCommands(bool enable) = 0;
  // Called by the loader: keeps the store, hands it to the canvas and
  // returns the store held before.
  CCVPageStore* VSetPageStore(CCVPageStore* store, const WCHAR* titlePrefix, HMODULE module);
  void BSetTitle(const WCHAR* text);
  // The ruler strips and the page keys, shared by both frames.
  void VPaintRulers(HDC hdc);
  bool BOnPageKey(UINT vk);
  // Work that must happen on the viewer's thread after a store arrived.
  void VFinishStoreAttach();

  HMODULE viewerModule = nullptr;
  CCVPageCanvas canvas;
  CRITICAL_SECTION lock;
  std::u16string title;
  std::u16string titlePrefix;
  CCVPageStore* store = nullptr;
  HWND statusBar = nullptr;
  BYTE printFlag = 0;
  BYTE inches = 0;
  RECT leftStrip{}, topStrip{}, canvasRect{};
};

class CCVPreviewFrame : public CCVWindow {
 public:
  explicit CCVPreviewFrame(HMODULE viewerModule) : CCVWindow(viewerModule) {}
  LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void VOnPageStoreSet(CCVPageStore* store) override;
  void VEnableCommands(bool) override {}
  void VOnCommand(WPARAM wParam, LPARAM lParam);
  void VGetClientLayout();
  bool BCreateToolbar();
  void VSetZoomFromMenu(UINT command);

  HWND toolbar = nullptr;
  HWND zoomBox = nullptr;
  HMENU menu = nullptr;
  UINT zoomCommand = kCmdWholePage;
  bool duplexZoomDone = false;
  std::u16string tipText;
};

// The job settings list of the compact frame.
class CCVSettingsList {
 public:
  void VSetListColumns(HWND list);
  void VFillSettingsList(HWND list);
  void VUpdateOrientationRow();
  HWND list = nullptr;
  CVJOBDESCRIPTION desc;
  int orientation = 1;
};

class CCVContentPane : public CCVBaseWindow {
 public:
  LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void VGetInnerRect(RECT* r);
  void VGetContentRect(RECT* r);
  CCVSettingsList settings;
};

class CCVLayoutView : public CCVBaseWindow {
 public:
  CCVLayoutView();
  ~CCVLayoutView() override;
  LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void VPaint(HDC hdc);
  void VDrawFrame(HDC hdc);
  void VUpdateFrame(int dx, int dy, int pitchX, int pitchY);
  void VSaveAndClearRect();
  void VSetStore(CCVPageStore* store);

  HMODULE module = nullptr;
  bool tracking = false;
  bool frameShown = true;
  int illustration = 0;
  int frameWidth = 20, frameHeight = 20;
  CRITICAL_SECTION lock;
  POINT lastPoint{};
  bool dragging = false;
  HCURSOR oldCursor = nullptr;
  RECT frame{}, previousFrame{}, pageRect{}, ownerPageRect{}, paperArea{};
  CCVPageStore* store = nullptr;
  int page = 0;
  RECT rollRect{};
};

class CCVMastheadPane : public CCVBaseWindow {
 public:
  ~CCVMastheadPane() override;
  LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  bool BCreate(HWND parent, const RECT& client, HMODULE module);
  void VPaint(HDC hdc);
  void VEnable(bool enable);
  void VAddViewChoice(const std::u16string& text);

  HMODULE module = nullptr;
  HWND tooltip = nullptr;
  HWND combo = nullptr;
  HFONT font = nullptr;
  HWND buttons[6] = {};
  // button faces: Print (Cancel shares it), first, previous, next, last page;
  // normal, hover, pressed, disabled
  HBITMAP faces[5][4] = {};
  HBITMAP band = nullptr, logo = nullptr;
  std::u16string caption;
  int lastSelection = 0;
  int bandHeight = 0;
  int height = 0;
};

class CCVCompactFrame : public CCVWindow {
 public:
  explicit CCVCompactFrame(HMODULE viewerModule) : CCVWindow(viewerModule) {}
  LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void VOnPageStoreSet(CCVPageStore* store) override;
  void VEnableCommands(bool enable) override;
  bool BCreatePanes();
  void VLayout(int width, int height);
  void VResize(int width, int height, UINT type);
  void VOnCommand(WPARAM wParam, LPARAM lParam);
  void VAfterPageStep();

  CCVContentPane content;
  CCVLayoutView layout;
  CCVMastheadPane masthead;
  HWND listWindow = nullptr;
  int paneWidth = 0;
  RECT paneRect{};
};

// Which ticks (subdivision i of a unit) and numbers (unit e) a ruler draws
// at p pixels per unit.
bool BRulerTickShown(int i, int p, int subdivisions);
bool BRulerLabelShown(int e, int p);

// The full frame's status bar layout.
void VLayoutStatusBar(HWND statusBar, HWND frame, int width, int height);
// Scrolls a window by a scroll-bar request; TRUE when the view moved.
BOOL VScrollCanvas(HWND hwnd, int bar, int kind, int position, int dpi, int* kept);

}  // namespace cvx::preview
