// The layout view: the current page on a picture of the media roll, at the
// roll's scale, with a page frame for the part the canvas shows at 100 %.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "printpreviewer/viewerwindows.h"

namespace cvx::preview {

namespace {

constexpr COLORREF kViewGrey = RGB(0xCC, 0xCC, 0xCC);

void Fill(HDC hdc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(hdc, &r, b);
  DeleteObject(b);
}

// The roll picture in a 200 x 200 picture space.
void DrawRollPicture(HDC hdc, RECT* roll) {
  // All shapes below are offsets from this paper rectangle; the roll's end, for example, is an
  // ellipse from 10,0 to 25,25.
  const RECT P{25, 12, 193, 200};
  *roll = P;
  RECT all{0, 0, 200, 200};
  Fill(hdc, all, RGB(255, 255, 255));
  HPEN grey = CreatePen(PS_SOLID, 1, RGB(0x80, 0x80, 0x80));
  HPEN grey2 = CreatePen(PS_SOLID, 2, RGB(0x80, 0x80, 0x80));
  HGDIOBJ oldPen = SelectObject(hdc, grey);
  HBRUSH core = CreateSolidBrush(RGB(0xC0, 0xC0, 0xC0));
  HBRUSH shadow = CreateSolidBrush(RGB(0x5A, 0x5A, 0x5A));
  // The roll's end and its core.
  HGDIOBJ oldBrush = SelectObject(hdc, GetStockObject(WHITE_BRUSH));
  Ellipse(hdc, P.left - 15, P.top - 12, P.left, P.top + 13);
  // The core and its shadow are painted over the larger ellipse, so the order from large to small
  // matters.
  SelectObject(hdc, core);
  Ellipse(hdc, P.left - 10, P.top - 4, P.left - 5, P.top + 5);
  SelectObject(hdc, shadow);
  Ellipse(hdc, P.left - 9, P.top - 2, P.left - 6, P.top + 3);
  SelectObject(hdc, grey2);
  MoveToEx(hdc, P.left - 8, P.top - 12, nullptr);
  LineTo(hdc, P.right - 4, P.top - 12);
  // The paper's curl at the right end, its edges and its bottom line.
  SelectObject(hdc, grey);
  // Arcs run counter-clockwise by default, so going from 199,12 to 192,0 draws just the upper
  // right quarter of the ellipse.
  Arc(hdc, P.right - 8, P.top - 12, P.right + 6, P.top + 13, P.right + 6, P.top, P.right - 1, P.top - 12);
  MoveToEx(hdc, P.left, P.top, nullptr);
  LineTo(hdc, P.left, P.bottom - 1);
  LineTo(hdc, P.right - 1, P.bottom - 1);
  LineTo(hdc, P.right - 1, P.top);
  MoveToEx(hdc, P.left, P.top + 12, nullptr);
  LineTo(hdc, P.right - 1, P.top + 12);
  // The old objects go back first, because GDI does not delete a pen or brush properly while it is
  // selected.
  SelectObject(hdc, oldBrush);
  SelectObject(hdc, oldPen);
  DeleteObject(grey);
  DeleteObject(grey2);
  DeleteObject(core);
  DeleteObject(shadow);
}

}  // namespace

CCVLayoutView::CCVLayoutView() { InitializeCriticalSection(&lock); }
CCVLayoutView::~CCVLayoutView() { DeleteCriticalSection(&lock); }

// Changes store, page and picture choice under the lock VPaint holds, so a paint never mixes old
// and new values. The view does not delete the store, which must stay alive while it is set here.
void CCVLayoutView::VSetStore(CCVPageStore* s) {
  EnterCriticalSection(&lock);
  store = s;
  page = 0;
  illustration = s ? s->Description().reserved2932 : 0;
  LeaveCriticalSection(&lock);
  if (hwnd) InvalidateRect(hwnd, nullptr, TRUE);
}

// Leaves the old frame in previousFrame so that the next VDrawFrame only erases it. The empty
// frame also makes VPaint place a new one at the page's bottom right corner.
void CCVLayoutView::VSaveAndClearRect() {
  previousFrame = frame;
  frame = RECT{};
}

// Draws in XOR mode, so drawing a rectangle a second time removes it. Equal rectangles are drawn
// once, which toggles the frame; different ones erase the old and show the new. previousFrame must
// therefore match what is on the screen.
void CCVLayoutView::VDrawFrame(HDC hdc) {
  if (IsRectEmpty(&frame) && IsRectEmpty(&previousFrame)) return;
  const int saved = SaveDC(hdc);
  IntersectClipRect(hdc, paperArea.left, paperArea.top, paperArea.right, paperArea.bottom);
  HPEN pen = CreatePen(PS_SOLID, 2, RGB(0x00, 0xFF, 0xFF));
  SelectObject(hdc, pen);
  SelectObject(hdc, GetStockObject(NULL_BRUSH));
  // On white, cyan XOR gives red (00FFFF with FFFFFF is FF0000), and a second pass gives white
  // again.
  SetROP2(hdc, R2_XORPEN);
  WCHAR text[128];
  if (EqualRect(&frame, &previousFrame)) {
    Rectangle(hdc, frame.left, frame.top, frame.right, frame.bottom);
    wsprintfW(text, u"one = %d, %d, %d, %d\n", frame.left, frame.top, frame.right, frame.bottom);
    OutputDebugStringW(text);
  } else {
    if (!IsRectEmpty(&previousFrame))
      Rectangle(hdc, previousFrame.left, previousFrame.top, previousFrame.right, previousFrame.bottom);
    if (!IsRectEmpty(&frame)) Rectangle(hdc, frame.left, frame.top, frame.right, frame.bottom);
    wsprintfW(text, u"Old = %d, %d, %d, %d\n", previousFrame.left, previousFrame.top, previousFrame.right,
              previousFrame.bottom);
    OutputDebugStringW(text);
    wsprintfW(text, u"new = %d, %d, %d, %d\n", frame.left, frame.top, frame.right, frame.bottom);
    OutputDebugStringW(text);
  }
  // Restoring the DC also deselects the pen, which has to happen before it is deleted.
  RestoreDC(hdc, saved);
  DeleteObject(pen);
}

void CCVLayoutView::VPaint(HDC hdc) {
  EnterCriticalSection(&lock);
  RECT client;
  GetClientRect(hwnd, &client);
  Fill(hdc, client, RGB(255, 255, 255));
  const int cw = std::max<int>(client.right, 1), ch = std::max<int>(client.bottom, 1);
  double R = 24;
  int u = 3000, bh = 3000;
  double d = 0, e = 0;
  if (store && store->PageCount() > 0) {
    // Turns tenths of a millimetre into inches: 6096 gives 24, which is also the default above.
    if (store->mediaWidth > 0) R = store->mediaWidth / 254.0;
    Image img;
    if (BLoadBitmapFile(store->PGetPageBitmapPath(page).c_str(), &img)) {
      u = img.width;
      bh = img.height;
    }
    const int idx = page % std::max(store->PageCount(), 1);
    const CCVPreviewPage& p = store->Page(idx);
    const double res = std::max(store->resolution, 1);
    d = p.width / res;
    e = p.height / res;
  } else {
    d = e = 3000 / 96.0;
  }
  // This height only decides the page's orientation. With blank removal on, it comes from the
  // store's pageHeight for pages below 100.
  int c = bh;
  if (store && store->Description().removeBlank == 1 && page < 100) c = store->pageHeight[page];
  // From here d is the short side and e the long one, in inches; the bitmap's shape decides below
  // which of them lies across the roll.
  if (d > e) std::swap(d, e);
  // Scales the picture's paper area to the client: 400 x 400 pixels give 50,24,390,400.
  paperArea = RECT{25 * cw / 200, 12 * ch / 200, 195 * cw / 200, 200 * ch / 200};
  HDC screen = GetDC(nullptr);
  int s = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  if (s == 0) s = 1;
  const double t = static_cast<double>(paperArea.right - paperArea.left) / s;
  // The length of roll that fits in the paper area at the roll's scale. In that 400 x 400 client
  // with a 24 inch roll it is 376 / 340 * 24, about 26.5 inches.
  const double V = t > 0 ? ((paperArea.bottom - paperArea.top) / static_cast<double>(s)) / t * R : 0;
  bool passWidth, passLength;
  double w, h;
  // A bitmap wider than high lies with its long side across the roll; a square one takes the other
  // branch. For a 12 x 18 inch upright page on a 24 inch roll and a paper area 340 wide, w is 170
  // and h is 255, and neither pass flag is set.
  if (std::abs(c) < std::abs(u)) {
    w = e / R * t * s;
    h = e > 0 ? d / e * w : paperArea.bottom;
    passWidth = R <= e;
    passLength = d >= V;
  } else {
    w = d / R * t * s;
    h = d > 0 ? e / d * w : paperArea.bottom;
    passWidth = R <= d;
    passLength = e >= V;
  }
  // The cap keeps the conversion to int and the rectangle sums in range for very long pages.
  const int pw = static_cast<int>(std::min(w, 100000.0)), ph = static_cast<int>(std::min(h, 100000.0));
  // The page sits at the bottom right, one pixel inside the paper's right edge; the example above
  // gives 219,145,389,400.
  pageRect = RECT{paperArea.right - 1 - pw, paperArea.bottom - ph, paperArea.right - 1, paperArea.bottom};
  if (illustration) {
    HDC mem = CreateCompatibleDC(hdc);
    HBITMAP bmp = CreateCompatibleBitmap(hdc, 200, 200);
    HGDIOBJ old = SelectObject(mem, bmp);
    DrawRollPicture(mem, &rollRect);
    SetStretchBltMode(hdc, HALFTONE);
    StretchBlt(hdc, 0, 0, cw, ch, mem, 0, 0, 200, 200, SRCCOPY);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
  } else {
    Fill(hdc, client, kViewGrey);
  }
  // The outline.
  const int x = passWidth ? paperArea.left + 1 : pageRect.left + 1;
  // A page that runs past the visible paper starts its outline at the paper's edge, and the line
  // on that side is left out below.
  const int y = passLength ? paperArea.top + 1 : pageRect.top + 1;
  if (!illustration) {
    RECT inside{x, y, pageRect.right - 1, pageRect.bottom - 1};
    Fill(hdc, inside, RGB(255, 255, 255));
  }
  MoveToEx(hdc, x, pageRect.bottom - 1, nullptr);
  LineTo(hdc, pageRect.right - 1, pageRect.bottom - 1);
  LineTo(hdc, pageRect.right - 1, y);
  if (!passLength) LineTo(hdc, x, y);
  if (!passWidth) {
    MoveToEx(hdc, x, y, nullptr);
    LineTo(hdc, x, pageRect.bottom - 1);
  }
  // The page itself, turned by half a turn.
  if (store && store->PageCount() > 0) {
    RECT clip{x, y, pageRect.right, pageRect.bottom};
    const int inset = store->value4628 ? 1 : 2, far = store->value4628 ? 2 : 3;
    // The picture is kept inside the outline so that it does not paint over the lines; a side
    // without a line needs no inset on the left or top.
    if (!passLength) clip.top += inset;
    if (!passWidth) clip.left += inset;
    clip.right -= far;
    clip.bottom -= far;
    Image img;
    if (clip.right > clip.left && clip.bottom > clip.top && pw > 0 && ph > 0 &&
        store->BPreparePage(page, store->PGetPageBitmapPath(page), page, &img) && !img.Empty()) {
      VTurnImage(&img, Turn::Half);
      // DIB rows are padded to four bytes: 101 pixels take 303 bytes and a stride of 304. Rows are
      // copied one by one for this reason.
      const size_t stride = (static_cast<size_t>(img.width) * 3 + 3) & ~size_t(3);
      std::vector<BYTE> bits(stride * static_cast<size_t>(img.height));
      for (int r = 0; r < img.height; ++r)
        memcpy(bits.data() + stride * r, img.Row(r), static_cast<size_t>(img.width) * 3);
      BITMAPINFO bi{};
      bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
      bi.bmiHeader.biWidth = img.width;
      // A negative height marks the rows as stored from the top down.
      bi.bmiHeader.biHeight = -img.height;
      bi.bmiHeader.biPlanes = 1;
      bi.bmiHeader.biBitCount = 24;
      const int saved = SaveDC(hdc);
      IntersectClipRect(hdc, clip.left, clip.top, clip.right, clip.bottom);
      SetStretchBltMode(hdc, HALFTONE);
      StretchDIBits(hdc, pageRect.left, pageRect.top, pw, ph, 0, 0, img.width, img.height, bits.data(), &bi,
                    DIB_RGB_COLORS, SRCCOPY);
      RestoreDC(hdc, saved);
    }
  }
  // The cutter's marks, unless the job turns the cutter off: the scissors
  // left of the roll at the page's top edge, and the cut line across the
  // roll there (left out when the scissors would sit at the very top).
  if (illustration && store && !store->Description().disableCutter) {
    HBITMAP scissors = LoadBitmapW(module, MAKEINTRESOURCEW(136));
    HBITMAP cut = LoadBitmapW(module, MAKEINTRESOURCEW(137));
    BITMAP bs{}, bc{};
    if (scissors && GetObjectW(scissors, sizeof bs, &bs)) {
      // Centres the scissors on the page's top edge. With a bitmap 20 high, a page top of 145
      // gives 135; a page top of 20 gives 10, which counts as too high, so the scissors move to 40
      // % of the client height.
      int top = pageRect.top - bs.bmHeight / 2;
      const bool high = top <= 15;
      if (high) top = ch * 40 / 100;
      HDC mem = CreateCompatibleDC(hdc);
      HGDIOBJ old = SelectObject(mem, scissors);
      TransparentBlt(hdc, rollRect.left - bs.bmWidth, top, bs.bmWidth, bs.bmHeight, mem, 0, 0, bs.bmWidth,
                     bs.bmHeight, RGB(255, 255, 255));
      if (!high && cut && GetObjectW(cut, sizeof bc, &bc)) {
        SelectObject(mem, cut);
        TransparentBlt(hdc, rollRect.left, pageRect.top - bc.bmHeight, bc.bmWidth, bc.bmHeight, mem, 0, 0, bc.bmWidth,
                       bc.bmHeight, RGB(255, 255, 255));
      }
      SelectObject(mem, old);
      DeleteDC(mem);
    }
    if (scissors) DeleteObject(scissors);
    if (cut) DeleteObject(cut);
  }
  ownerPageRect = pageRect;
  if (tracking) {
    // The full repaint has wiped the frame, so both rectangles are made equal and VDrawFrame draws
    // it exactly once. A newly placed frame gets an empty previous one, with the same effect.
    previousFrame = frame;
    if (IsRectEmpty(&frame)) {
      frame = RECT{pageRect.right - frameWidth, pageRect.bottom - frameHeight, pageRect.right, pageRect.bottom};
      previousFrame = RECT{};
    }
    if (frameShown) VDrawFrame(hdc);
  }
  LeaveCriticalSection(&lock);
}

// Moves the frame by a scroll of dx, dy within a picture of px by py, scaled to the page here: 100
// of 1700 on a page 170 wide is 10 pixels. An axis with a size of zero or less does not move.
void CCVLayoutView::VUpdateFrame(int dx, int dy, int px, int py) {
  if (!tracking) return;
  previousFrame = frame;
  const int pw = pageRect.right - pageRect.left, ph = pageRect.bottom - pageRect.top;
  if (px > 0) frame.right += static_cast<int>(static_cast<double>(pw) / px * dx);
  if (py > 0) frame.bottom += static_cast<int>(static_cast<double>(ph) / py * dy);
  frame.right = std::min(frame.right, pageRect.right);
  frame.bottom = std::min(frame.bottom, pageRect.bottom);
  // The left and top follow from the fixed frame size, so limiting the right and bottom cannot
  // shrink the frame. The left and top limits come last and win if the frame is larger than the
  // page.
  frame.left = frame.right - frameWidth;
  frame.top = frame.bottom - frameHeight;
  if (frame.left < pageRect.left) OffsetRect(&frame, pageRect.left - frame.left, 0);
  if (frame.top < pageRect.top) OffsetRect(&frame, 0, pageRect.top - frame.top);
  if (frameShown && hwnd) {
    HDC hdc = GetDC(hwnd);
    VDrawFrame(hdc);
    ReleaseDC(hwnd, hdc);
  }
}

LRESULT CCVLayoutView::WndProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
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
    default:
      break;
  }
  if (!tracking) return DefWindowProcW(h, msg, wParam, lParam);
  // The coordinates are signed: while the mouse is captured, a point left of or above the window
  // is negative.
  const POINT pt{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
  switch (msg) {
    case WM_LBUTTONDOWN:
      lastPoint = pt;
      if (frameShown && PtInRect(&frame, pt)) {
        dragging = true;
        SetCapture(h);
        oldCursor = SetCursor(LoadCursorW(nullptr, IDC_CROSS));
      }
      return 0;
    case WM_MOUSEMOVE:
      // Moves outside the paper are skipped and lastPoint is kept, so the frame catches up when
      // the pointer returns.
      if (dragging && GetCapture() == h && frameShown && PtInRect(&paperArea, pt)) {
        previousFrame = frame;
        OffsetRect(&frame, pt.x - lastPoint.x, pt.y - lastPoint.y);
        lastPoint = pt;
        const int minLeft = std::max(pageRect.left, paperArea.left), minTop = std::max(pageRect.top, paperArea.top);
        if (frame.left < minLeft) OffsetRect(&frame, minLeft - frame.left, 0);
        if (frame.top < minTop) OffsetRect(&frame, 0, minTop - frame.top);
        if (frame.right > pageRect.right) OffsetRect(&frame, pageRect.right - frame.right, 0);
        if (frame.bottom > pageRect.bottom) OffsetRect(&frame, 0, pageRect.bottom - frame.bottom);
        // A frame held at a limit would equal the previous one, and VDrawFrame would then erase
        // it. Shifting it by one pixel makes it erase and redraw.
        if (EqualRect(&frame, &previousFrame)) OffsetRect(&frame, 1, 1);
        HDC hdc = GetDC(h);
        VDrawFrame(hdc);
        ReleaseDC(h, hdc);
      }
      return 0;
    case WM_LBUTTONUP:
      if (dragging && GetCapture() == h && frameShown) {
        dragging = false;
        ReleaseCapture();
        previousFrame = frame;
        if (PtInRect(&paperArea, pt)) {
          OffsetRect(&frame, pt.x - lastPoint.x, pt.y - lastPoint.y);
        } else {
          HDC hdc = GetDC(h);
          // previousFrame equals frame here, so this single XOR pass removes the frame; the
          // repaint then draws it again.
          VDrawFrame(hdc);
          ReleaseDC(h, hdc);
          InvalidateRect(h, nullptr, TRUE);
        }
        if (oldCursor) SetCursor(oldCursor);
        SendMessageW(GetParent(h), kMsgFrameDragged, 0, 0);
      }
      return 0;
    default:
      return DefWindowProcW(h, msg, wParam, lParam);
  }
}

}  // namespace cvx::preview
