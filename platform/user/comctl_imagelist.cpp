// Image lists: images of one size kept as bitmaps, with masks when the
// list was made with ILC_MASK; drawn transparently through the mask.
#include <algorithm>
#include <mutex>
#include <set>

#include "platform/base/error.h"
#include "platform/user/controls.h"

namespace cvx::user::ctl {
namespace {

// images and masks always have the same length and share one index. A mask is null if its image
// was added while ILC_MASK was off.
struct ImageList {
  int cx = 0, cy = 0;
  UINT flags = 0;
  int grow = 4;
  COLORREF bk = CLR_NONE;
  std::vector<HBITMAP> images;
  std::vector<HBITMAP> masks;  // white where the image is transparent
};

// Allocated once and never freed, like the set below, so that calls made while the process shuts
// down still find them alive.
std::mutex& M() {
  static auto* m = new std::mutex;
  return *m;
}
std::set<ImageList*>& Live() {
  static auto* s = new std::set<ImageList*>;
  return *s;
}

// The handle is looked up by value and not dereferenced, so a null or destroyed one gives null.
// The lock covers only this lookup; the caller must keep the list from being destroyed while it
// uses the pointer.
ImageList* From(HIMAGELIST h) {
  std::lock_guard<std::mutex> lk(M());
  auto* l = (ImageList*)h;
  return Live().count(l) ? l : nullptr;
}

// A bitmap made compatible with a fresh memory DC would be monochrome, hence the screen DC. The
// caller owns the result.
HBITMAP NewBitmap(int cx, int cy) {
  HDC screen = GetDC(nullptr);
  HBITMAP b = CreateCompatibleBitmap(screen, cx, cy);
  ReleaseDC(nullptr, screen);
  return b;
}

// Adds one cell cut from `src` at x; `maskColor` (or a mask bitmap) marks
// the transparent pixels.
void AddCell(ImageList* l, HDC src, HDC srcMask, int x, COLORREF maskColor, bool useColor) {
  HBITMAP img = NewBitmap(l->cx, l->cy);
  HDC d = CreateCompatibleDC(nullptr);
  HGDIOBJ o = SelectObject(d, img);
  BitBlt(d, 0, 0, l->cx, l->cy, src, x, 0, SRCCOPY);
  HBITMAP mask = nullptr;
  if (l->flags & ILC_MASK) {
    mask = NewBitmap(l->cx, l->cy);
    HDC m = CreateCompatibleDC(nullptr);
    HGDIOBJ om = SelectObject(m, mask);
    RECT all{0, 0, l->cx, l->cy};
    // Black means opaque, so the mask starts with the whole cell visible and the loop whitens the
    // transparent pixels.
    FillRect(m, &all, (HBRUSH)GetStockObject(BLACK_BRUSH));
    for (int yy = 0; yy < l->cy; ++yy)
      for (int xx = 0; xx < l->cx; ++xx) {
        // The colour test reads the cell already cut out, at xx; the mask bitmap is still the
        // whole strip and needs x + xx. With neither a colour nor a mask bitmap the cell stays
        // opaque.
        bool clear = useColor ? (GetPixel(d, xx, yy) & 0xFFFFFF) == (maskColor & 0xFFFFFF)
                              : (srcMask && (GetPixel(srcMask, x + xx, yy) & 0xFFFFFF) != 0);
        if (clear) {
          SetPixel(m, xx, yy, RGB(255, 255, 255));
          // Transparent pixels must be black in the image, because ImageList_Draw ORs it onto the
          // target and any other value would show.
          SetPixel(d, xx, yy, RGB(0, 0, 0));
        }
      }
    SelectObject(m, om);
    DeleteDC(m);
  }
  // A bitmap can be selected into only one DC at a time, so it is released here before
  // ImageList_Draw selects it again.
  SelectObject(d, o);
  DeleteDC(d);
  // Both vectors grow together, with a null mask if need be, to keep their indices equal.
  l->images.push_back(img);
  l->masks.push_back(mask);
}

// Cuts the strip into cells and returns the index of the first one added, or -1 if there was none.
// The pixels are copied, so the caller keeps its bitmaps.
int AddStrip(ImageList* l, HBITMAP image, HBITMAP mask, COLORREF color, bool useColor) {
  BITMAP bm{};
  if (!image || !GetObjectW(image, sizeof bm, &bm) || l->cx <= 0) return -1;
  int first = (int)l->images.size();
  HDC src = CreateCompatibleDC(nullptr);
  HGDIOBJ os = SelectObject(src, image);
  HDC sm = nullptr;
  HGDIOBJ om = nullptr;
  if (mask) {
    sm = CreateCompatibleDC(nullptr);
    om = SelectObject(sm, mask);
  }
  // Only whole cells count: a strip 50 wide with cx 16 gives cells at 0, 16 and 32, and the last 2
  // columns are dropped.
  for (int x = 0; x + l->cx <= bm.bmWidth; x += l->cx) AddCell(l, src, sm, x, color, useColor);
  if (sm) {
    SelectObject(sm, om);
    DeleteDC(sm);
  }
  SelectObject(src, os);
  DeleteDC(src);
  return (int)l->images.size() > first ? first : -1;
}

}  // namespace
}  // namespace cvx::user::ctl

using namespace cvx::user::ctl;

extern "C" {

HIMAGELIST WINAPI ImageList_Create(int cx, int cy, UINT flags, int initial, int grow) {
  if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096 || initial < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* l = new ImageList;
  l->cx = cx;
  l->cy = cy;
  l->flags = flags;
  l->grow = std::max(grow, 1);
  l->images.reserve(initial);
  std::lock_guard<std::mutex> lk(M());
  // The list is published last, when its fields are set, since From accepts it from here on.
  Live().insert(l);
  return (HIMAGELIST)l;
}

BOOL WINAPI ImageList_Destroy(HIMAGELIST list) {
  ImageList* l = From(list);
  if (!l) return cvx::base::Fail(ERROR_INVALID_HANDLE);
  {
    std::lock_guard<std::mutex> lk(M());
    // Taking the handle out of the set first makes later lookups fail before the bitmaps go away;
    // destroying it twice gives ERROR_INVALID_HANDLE.
    Live().erase(l);
  }
  for (HBITMAP b : l->images) DeleteObject(b);
  for (HBITMAP b : l->masks)
    if (b) DeleteObject(b);
  delete l;
  return TRUE;
}

int WINAPI ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
  ImageList* l = From(list);
  return l ? AddStrip(l, image, mask, 0, false) : -1;
}

int WINAPI ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask) {
  ImageList* l = From(list);
  return l ? AddStrip(l, image, nullptr, mask, true) : -1;
}

int WINAPI ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon) {
  ImageList* l = From(list);
  if (!l || !icon || index < -1 || index >= (int)l->images.size()) return -1;
  // the icon drawn over a colour it does not use, which then becomes the mask
  const COLORREF key = RGB(255, 0, 255);
  HBITMAP strip = NewBitmap(l->cx, l->cy);
  HDC d = CreateCompatibleDC(nullptr);
  HGDIOBJ o = SelectObject(d, strip);
  RECT all{0, 0, l->cx, l->cy};
  FillColor(d, all, key);
  DrawIconEx(d, 0, 0, icon, l->cx, l->cy, 0, nullptr, DI_NORMAL);
  // The strip has to leave this DC before AddStrip selects it into its own.
  SelectObject(d, o);
  DeleteDC(d);
  UINT saved = l->flags;
  // AddCell builds a mask only under ILC_MASK; without one the key colour would be drawn around
  // the icon.
  l->flags |= ILC_MASK;
  int at = AddStrip(l, strip, nullptr, key, true);
  l->flags = saved | ILC_MASK;
  DeleteObject(strip);
  if (at < 0 || index == -1) return at;
  // The new image was appended, so it trades places with the old one, which is then freed at the
  // end. With three images and index 1, the new one lands at 3, moves to 1, and the old one is
  // deleted from 3.
  std::swap(l->images[index], l->images.back());
  std::swap(l->masks[index], l->masks.back());
  DeleteObject(l->images.back());
  if (l->masks.back()) DeleteObject(l->masks.back());
  l->images.pop_back();
  l->masks.pop_back();
  return index;
}

BOOL WINAPI ImageList_Remove(HIMAGELIST list, int index) {
  ImageList* l = From(list);
  if (!l || index < -1 || index >= (int)l->images.size()) return FALSE;
  auto drop = [&](size_t i) {
    DeleteObject(l->images[i]);
    if (l->masks[i]) DeleteObject(l->masks[i]);
  };
  if (index == -1) {
    for (size_t i = 0; i < l->images.size(); ++i) drop(i);
    l->images.clear();
    l->masks.clear();
    return TRUE;
  }
  drop(index);
  // Later images move down by one, so indices that callers hold beyond this one change meaning.
  l->images.erase(l->images.begin() + index);
  l->masks.erase(l->masks.begin() + index);
  return TRUE;
}

int WINAPI ImageList_GetImageCount(HIMAGELIST list) {
  ImageList* l = From(list);
  return l ? (int)l->images.size() : 0;
}

BOOL WINAPI ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
  ImageList* l = From(list);
  // On failure the outputs are left untouched, so a caller that ignores the result must set them
  // beforehand, as the combo's code does.
  if (!l || !cx || !cy) return FALSE;
  *cx = l->cx;
  *cy = l->cy;
  return TRUE;
}

COLORREF WINAPI ImageList_SetBkColor(HIMAGELIST list, COLORREF color) {
  ImageList* l = From(list);
  if (!l) return CLR_NONE;
  COLORREF old = l->bk;
  l->bk = color;
  return old;
}

BOOL WINAPI ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style) {
  ImageList* l = From(list);
  if (!l || !dc || index < 0 || index >= (int)l->images.size()) return FALSE;
  HDC src = CreateCompatibleDC(dc);
  HGDIOBJ o = SelectObject(src, l->images[index]);
  HBITMAP mask = l->masks[index];
  bool transparent = mask && (l->bk == CLR_NONE || (style & ILD_TRANSPARENT));
  // With a background colour set and no ILD_TRANSPARENT, the cell is filled first and the image
  // then drawn through its mask on top.
  if (mask && !transparent) {
    RECT r{x, y, x + l->cx, y + l->cy};
    FillColor(dc, r, l->bk);
    transparent = true;
  }
  if (transparent) {
    HDC m = CreateCompatibleDC(dc);
    HGDIOBJ om = SelectObject(m, mask);
    // AND with the mask keeps the target where it is white and blacks it out where it is black; OR
    // then adds the image. A transparent pixel is thus target AND white OR black, the target
    // itself, and an opaque one is 0 OR image.
    BitBlt(dc, x, y, l->cx, l->cy, m, 0, 0, SRCAND);
    BitBlt(dc, x, y, l->cx, l->cy, src, 0, 0, SRCPAINT);
    SelectObject(m, om);
    DeleteDC(m);
  } else {
    BitBlt(dc, x, y, l->cx, l->cy, src, 0, 0, SRCCOPY);
  }
  if (style & ILD_SELECTED) {
    RECT r{x, y, x + l->cx, y + l->cy};
    FrameRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
  }
  SelectObject(src, o);
  DeleteDC(src);
  return TRUE;
}

}  // extern "C"
