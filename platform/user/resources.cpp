// Icons, cursors and menus.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/base/error.h"
#include "platform/base/resource.h"
#include "platform/gdi/wingdi.h"
#include "platform/gfx/cairolib.h"
#include "platform/testing.h"
#include "platform/user/internal.h"

namespace cvx::user {
namespace {

// An icon or cursor: straight (not premultiplied) 0xAARRGGBB pixels, top row first.
struct Icon {
  int cx = 0;
  int cy = 0;
  // Pixel (x, y) is at y * cx + x, so the vector holds cx * cy entries with no row padding.
  std::vector<uint32_t> argb;
  bool cursor = false;
  bool shared = false;  // standard and LR_SHARED images live as long as the process
};

// One mutex guards both maps and the counter. The images are held by shared_ptr, so code that has
// looked one up can go on using it after another thread destroys the handle.
struct IconTable {
  std::mutex m;
  std::map<HICON, std::shared_ptr<Icon>> map;
  // Keyed by (is cursor, id), because an icon and a cursor may have the same number and are drawn
  // differently.
  std::map<std::pair<bool, ULONG_PTR>, HICON> standard;
  uintptr_t next = 0x20010;
};
// The table is created on first use and never deleted, so it can still be used while static
// objects are being destroyed at exit.
IconTable& Icons() {
  static auto* t = new IconTable;
  return *t;
}

// Takes the table's mutex itself, and that mutex is not recursive: a caller already holding it
// would deadlock. Handles come from a counter that only goes up, so the handle of a destroyed icon
// is not handed out again.
HICON AddIcon(std::shared_ptr<Icon> icon) {
  auto& t = Icons();
  std::lock_guard<std::mutex> lk(t.m);
  HICON h = (HICON)t.next;
  t.next += 4;
  t.map[h] = std::move(icon);
  return h;
}

// Returns null for an unknown handle without setting the last error; callers that must report one
// do it themselves.
std::shared_ptr<Icon> FindIcon(HICON h) {
  auto& t = Icons();
  std::lock_guard<std::mutex> lk(t.m);
  auto it = t.map.find(h);
  return it == t.map.end() ? nullptr : it->second;
}

// The system's own icons and cursors, drawn: a disc in the icon's colour
// with its mark, or an arrow-like shape for cursors.
std::shared_ptr<Icon> StandardImage(bool cursor, ULONG_PTR id) {
  auto ic = std::make_shared<Icon>();
  ic->cx = ic->cy = 32;
  ic->cursor = cursor;
  ic->shared = true;
  ic->argb.assign(32 * 32, 0);
  cairo_surface_t* s = cvx::gfx::Cairo().image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32);
  cairo_t* cr = cvx::gfx::Cairo().create(s);
  if (cursor) {
    cvx::gfx::Cairo().move_to(cr, 2, 2);
    cvx::gfx::Cairo().line_to(cr, 2, 24);
    cvx::gfx::Cairo().line_to(cr, 8, 18);
    cvx::gfx::Cairo().line_to(cr, 16, 18);
    cvx::gfx::Cairo().close_path(cr);
    cvx::gfx::Cairo().set_source_rgb(cr, 1, 1, 1);
    cvx::gfx::Cairo().fill_preserve(cr);
    cvx::gfx::Cairo().set_source_rgb(cr, 0, 0, 0);
    cvx::gfx::Cairo().set_line_width(cr, 1);
    cvx::gfx::Cairo().stroke(cr);
    if (id == 32649) {  // the hand: a finger above the arrow's tail
      cvx::gfx::Cairo().rectangle(cr, 18, 4, 5, 14);
      cvx::gfx::Cairo().fill(cr);
    }
  } else {
    double r = 0, g = 0, b = 0;
    switch (id) {
      case 32513: r = 0.85, g = 0.1, b = 0.1; break;   // error
      case 32514: r = 0.1, g = 0.35, b = 0.8; break;   // question
      case 32515: r = 0.95, g = 0.75, b = 0.1; break;  // warning
      case 32516: r = 0.1, g = 0.35, b = 0.8; break;   // information
      default: r = 0.3, g = 0.5, b = 0.7; break;
    }
    cvx::gfx::Cairo().arc(cr, 16, 16, 14, 0, 2 * M_PI);
    cvx::gfx::Cairo().set_source_rgb(cr, r, g, b);
    cvx::gfx::Cairo().fill(cr);
    cvx::gfx::Cairo().set_source_rgb(cr, 1, 1, 1);
    // A 4 x 10 bar with a 4 x 4 dot below it forms the white mark on the disc, the same one for
    // each id.
    cvx::gfx::Cairo().rectangle(cr, 14, 8, 4, 10);
    cvx::gfx::Cairo().rectangle(cr, 14, 21, 4, 4);
    cvx::gfx::Cairo().fill(cr);
  }
  cvx::gfx::Cairo().destroy(cr);
  // Cairo may hold back drawing, so the surface has to be flushed before its pixels are read
  // directly.
  cvx::gfx::Cairo().surface_flush(s);
  const unsigned char* data = cvx::gfx::Cairo().image_surface_get_data(s);
  int stride = cvx::gfx::Cairo().image_surface_get_stride(s);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      uint32_t p;
      std::memcpy(&p, data + y * stride + x * 4, 4);
      uint32_t a = p >> 24;
      // Cairo stores colour multiplied by alpha, while Icon wants it straight. With alpha 128 a
      // stored red of 64 becomes 64 * 255 / 128 = 127. Alpha 0 is left out because it would divide
      // by zero, and alpha 255 needs no change.
      if (a && a < 255) {  // un-premultiply
        uint32_t rr = ((p >> 16) & 0xFF) * 255 / a, gg = ((p >> 8) & 0xFF) * 255 / a, bb = (p & 0xFF) * 255 / a;
        p = (a << 24) | (std::min(rr, 255u) << 16) | (std::min(gg, 255u) << 8) | std::min(bb, 255u);
      }
      ic->argb[y * 32 + x] = p;
    }
  cvx::gfx::Cairo().surface_destroy(s);
  return ic;
}

// Returns the one shared handle for a system image, drawing it on first request. Only numeric
// names in the ranges below are known; a string name or another number fails with
// ERROR_RESOURCE_NAME_NOT_FOUND.
HICON Standard(bool cursor, LPCWSTR name) {
  if (!IS_INTRESOURCE(name)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  ULONG_PTR id = (ULONG_PTR)name;
  bool known = cursor ? (id >= 32512 && id <= 32651) : (id >= 32512 && id <= 32518);
  if (!known) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  auto& t = Icons();
  {
    // The lock covers only the lookup. It must be released before AddIcon, which locks the same
    // mutex.
    std::lock_guard<std::mutex> lk(t.m);
    auto it = t.standard.find({cursor, id});
    if (it != t.standard.end()) return it->second;
  }
  HICON h = AddIcon(StandardImage(cursor, id));
  std::lock_guard<std::mutex> lk(t.m);
  // Two threads may both have drawn the image by now. The emplace keeps the entry that got there
  // first, and returning it->second gives both callers the same handle.
  auto [it, added] = t.standard.emplace(std::make_pair(cursor, id), h);
  return it->second;
}

// Cairo's read callback for a PNG in memory. The closure is the pair (next byte, bytes left),
// moved forward by each read; a request for more than is left fails and consumes nothing.
cairo_status_t ReadBytes(void* closure, unsigned char* data, unsigned int length) {
  auto* src = (std::pair<const BYTE*, size_t>*)closure;
  if (length > src->second) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, src->first, length);
  src->first += length;
  src->second -= length;
  return CAIRO_STATUS_SUCCESS;
}

// An RT_ICON image (a DIB whose height counts colour and mask rows, or a
// PNG) as pixels.
std::shared_ptr<Icon> DecodeIconImage(const std::vector<BYTE>& img, const cvx::base::DibInfo& info) {
  auto ic = std::make_shared<Icon>();
  static const BYTE png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // The signature tells a PNG from a DIB. The size test comes first so that memcmp does not read
  // past a shorter image.
  if (img.size() >= 8 && std::memcmp(img.data(), png, 8) == 0) {
    std::pair<const BYTE*, size_t> src{img.data(), img.size()};
    cairo_surface_t* s = cvx::gfx::Cairo().image_surface_create_from_png_stream(ReadBytes, &src);
    if (cvx::gfx::Cairo().surface_status(s) != CAIRO_STATUS_SUCCESS) {
      cvx::gfx::Cairo().surface_destroy(s);
      return nullptr;
    }
    ic->cx = cvx::gfx::Cairo().image_surface_get_width(s);
    ic->cy = cvx::gfx::Cairo().image_surface_get_height(s);
    ic->argb.resize(size_t(ic->cx) * ic->cy);
    const unsigned char* data = cvx::gfx::Cairo().image_surface_get_data(s);
    int stride = cvx::gfx::Cairo().image_surface_get_stride(s);
    for (int y = 0; y < ic->cy; ++y)
      for (int x = 0; x < ic->cx; ++x) {
        uint32_t p;
        std::memcpy(&p, data + y * stride + x * 4, 4);
        uint32_t a = p >> 24;
        if (a && a < 255) {
          uint32_t rr = ((p >> 16) & 0xFF) * 255 / a, gg = ((p >> 8) & 0xFF) * 255 / a, bb = (p & 0xFF) * 255 / a;
          p = (a << 24) | (std::min(rr, 255u) << 16) | (std::min(gg, 255u) << 8) | std::min(bb, 255u);
        }
        ic->argb[size_t(y) * ic->cx + x] = p;
      }
    cvx::gfx::Cairo().surface_destroy(s);
    return ic;
  }
  // Only uncompressed DIBs of these depths are decoded; for others the null result makes
  // LoadIconFrom report ERROR_INVALID_DATA.
  if (info.compression != BI_RGB || (info.bitCount != 32 && info.bitCount != 24 && info.bitCount != 8 &&
                                     info.bitCount != 4 && info.bitCount != 1))
    return nullptr;
  int w = info.width, h = info.height;
  ic->cx = w;
  ic->cy = h;
  ic->argb.assign(size_t(w) * h, 0);
  // The parts lie one after another: header, colour table, h colour rows, then h rows of a 1-bit
  // mask. Here h counts the colour rows alone.
  const BYTE* table = img.data() + info.headerSize;
  const BYTE* bits = table + info.colorTableSize;
  DWORD cstride = cvx::gdi::DibStride(w, info.bitCount), mstride = cvx::gdi::DibStride(w, 1);
  const BYTE* mask = bits + size_t(cstride) * h;
  // The end of the mask is the end of all the data needed, so this one test covers both blocks;
  // the loops below index the rows without further checks. A 32 x 32 image at 4 bits needs 16 * 32
  // + 4 * 32 = 640 bytes after its colour table.
  if ((size_t)(mask - img.data()) + size_t(mstride) * h > img.size()) return nullptr;
  bool anyAlpha = false;
  for (int y = 0; y < h; ++y) {
    // DIB rows are normally stored bottom row first, while argb is top row first: with h = 32,
    // output row 0 is read from stored row 31. The mask rows follow the same order.
    const BYTE* row = bits + size_t(info.topDown ? y : h - 1 - y) * cstride;
    const BYTE* mrow = mask + size_t(info.topDown ? y : h - 1 - y) * mstride;
    for (int x = 0; x < w; ++x) {
      uint32_t p = 0;
      auto pal = [&](int i) -> uint32_t {
        // Table entries are 4 bytes each, in the order blue, green, red, unused. An index past the
        // table gives black: a 64-byte table holds entries 0 to 15, and index 16 would need byte
        // 67.
        if ((size_t)(i * 4 + 3) >= info.colorTableSize) return 0;
        const BYTE* q = table + i * 4;
        return (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0];
      };
      switch (info.bitCount) {
        case 32: p = row[x * 4] | (row[x * 4 + 1] << 8) | (row[x * 4 + 2] << 16) | (uint32_t(row[x * 4 + 3]) << 24); break;
        case 24: p = row[x * 3] | (row[x * 3 + 1] << 8) | (row[x * 3 + 2] << 16); break;
        case 8: p = pal(row[x]); break;
        // Two pixels share a byte, the left one (even x) in the high four bits.
        case 4: p = pal((row[x / 2] >> ((x & 1) ? 0 : 4)) & 0xF); break;
        // Eight pixels share a byte with the leftmost in the top bit, hence the shift by 7 - (x &
        // 7). The mask below is read the same way.
        case 1: p = pal((row[x / 8] >> (7 - (x & 7))) & 1); break;
      }
      if (info.bitCount == 32 && (p >> 24)) anyAlpha = true;
      bool transparent = (mrow[x / 8] >> (7 - (x & 7))) & 1;
      // Depths below 32 bits carry no alpha, so the mask bit alone decides: 1 is fully
      // transparent, 0 fully opaque.
      if (info.bitCount != 32) p = (p & 0xFFFFFF) | (transparent ? 0 : 0xFF000000u);
      ic->argb[size_t(y) * w + x] = p;
      // In an image whose alpha bytes are all zero, this notes the mask's answer in the lowest
      // alpha bit: a pixel to be shown goes from 0x00RRGGBB to 0x01RRGGBB, and the pass after the
      // loops makes it 0xFFRRGGBB.
      if (info.bitCount == 32 && !anyAlpha && !transparent) ic->argb[size_t(y) * w + x] |= 0x01000000u;
    }
  }
  if (info.bitCount == 32 && !anyAlpha) {
    // no alpha channel: the mask decides
    for (auto& p : ic->argb) p = (p & 0x01000000u) ? (p | 0xFF000000u) : (p & 0xFFFFFF);
  }
  return ic;
}

// Without an instance the name is one of the system's own images and the size is ignored.
// Otherwise each call decodes the resource again and returns a new handle that is not shared,
// which stays in the table until DestroyIcon.
HICON LoadIconFrom(HINSTANCE inst, LPCWSTR name, int cx, int cy, bool cursor) {
  if (!inst) return Standard(cursor, name);
  std::vector<BYTE> img;
  cvx::base::DibInfo info;
  if (!cvx::base::LoadIconImage(inst, name, cx, cy, &img, &info)) return nullptr;
  auto ic = DecodeIconImage(img, info);
  if (!ic) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  ic->cursor = cursor;
  return AddIcon(ic);
}

// ---- menus
struct MenuItemData {
  UINT flags = 0;
  UINT_PTR id = 0;
  std::u16string text;
  // Set for MF_POPUP items, whose id then holds the same handle as a number instead of a command.
  HMENU sub = nullptr;
};
struct Menu {
  bool popup = false;
  std::vector<MenuItemData> items;
};
// The mutex is recursive because the menu functions hold it while calling FindMenu, FindItem and
// each other, which lock it again.
struct MenuTable {
  std::recursive_mutex m;
  std::map<HMENU, std::shared_ptr<Menu>> map;
  uintptr_t next = 0x30010;
};
MenuTable& Menus() {
  static auto* t = new MenuTable;
  return *t;
}
// Sets ERROR_INVALID_MENU_HANDLE when the handle is unknown, so callers can simply return their
// failure value.
std::shared_ptr<Menu> FindMenu(HMENU h) {
  auto& t = Menus();
  std::lock_guard<std::recursive_mutex> lk(t.m);
  auto it = t.map.find(h);
  if (it == t.map.end()) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return nullptr;
  }
  return it->second;
}
HMENU NewMenu(bool popup) {
  auto& t = Menus();
  std::lock_guard<std::recursive_mutex> lk(t.m);
  HMENU h = (HMENU)t.next;
  t.next += 4;
  auto m = std::make_shared<Menu>();
  m->popup = popup;
  t.map[h] = m;
  return h;
}

// The item `item` names (by command, searching sub-menus, or by position).
MenuItemData* FindItem(HMENU h, UINT item, UINT flags, HMENU* owner = nullptr, size_t* index = nullptr) {
  // The pointer returned leads into the menu's item vector. Callers must hold the table lock while
  // they use it, and adding or removing items in that menu makes it invalid.
  auto m = FindMenu(h);
  if (!m) return nullptr;
  if (flags & MF_BYPOSITION) {
    // The unsigned comparison also rejects negative positions that callers have cast: -1 becomes
    // 4294967295.
    if (item >= m->items.size()) return nullptr;
    if (owner) *owner = h;
    if (index) *index = item;
    return &m->items[item];
  }
  for (size_t i = 0; i < m->items.size(); ++i) {
    auto& it = m->items[i];
    // Pop-up items are skipped because their id is a menu handle, which could equal a command by
    // chance.
    if (!(it.flags & MF_POPUP) && it.id == item) {
      if (owner) *owner = h;
      if (index) *index = i;
      return &it;
    }
    // The search is depth first, so a match inside this sub-menu wins over one in a later item of
    // this menu. The owner and index reported are then those of the sub-menu, not of the menu the
    // search began in.
    if (it.sub)
      if (auto* r = FindItem(it.sub, item, flags, owner, index)) return r;
  }
  return nullptr;
}

// Appends the template's items to a menu that already exists, creating a new pop-up menu for each
// nested level.
void BuildMenu(HMENU h, const std::vector<cvx::base::MenuItem>& items) {
  auto m = FindMenu(h);
  for (auto& i : items) {
    MenuItemData d;
    // MF_END only marks the last item of a template level. It has the same value as MF_HILITE, so
    // keeping it would make that item look highlighted.
    d.flags = i.flags & ~MF_END;
    d.id = i.id;
    d.text = i.text;
    if (i.flags & MF_POPUP) {
      d.sub = NewMenu(true);
      d.id = (UINT_PTR)d.sub;
      BuildMenu(d.sub, i.children);
    }
    // Templates write a separator as an item with no text and id 0; it gets the flag here so that
    // later checks of MF_SEPARATOR recognise it.
    if (d.text.empty() && !(d.flags & MF_POPUP) && d.id == 0) d.flags |= MF_SEPARATOR;
    m->items.push_back(d);
  }
}

std::mutex& MenuAnswerMutex() {
  static auto* m = new std::mutex;
  return *m;
}
// Scripted menu choices, oldest first. Hold MenuAnswerMutex around any use.
std::deque<UINT>& MenuAnswers() {
  static auto* d = new std::deque<UINT>;
  return *d;
}

}  // namespace

// Draws an icon at x, y in cx x cy pixels.
bool DrawIconTo(HDC hdc, int x, int y, HICON icon, int cx, int cy) {
  auto ic = FindIcon(icon);
  if (!ic) return false;
  if (cx <= 0) cx = ic->cx;
  if (cy <= 0) cy = ic->cy;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = ic->cx;
  // A negative height makes the bitmap top-down, so argb can be copied in its own order.
  bi.bmiHeader.biHeight = -ic->cy;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bmp || !bits) return false;
  auto* px = (uint32_t*)bits;
  for (size_t i = 0; i < ic->argb.size(); ++i) {
    uint32_t p = ic->argb[i], a = p >> 24;
    // AlphaBlend with AC_SRC_ALPHA expects colour already multiplied by alpha: red 200 at alpha
    // 128 becomes 200 * 128 / 255 = 100.
    uint32_t r = ((p >> 16) & 0xFF) * a / 255, g = ((p >> 8) & 0xFF) * a / 255, b = (p & 0xFF) * a / 255;
    px[i] = (a << 24) | (r << 16) | (g << 8) | b;
  }
  HDC mem = CreateCompatibleDC(hdc);
  HGDIOBJ old = SelectObject(mem, bmp);
  BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  BOOL ok = AlphaBlend(hdc, x, y, cx, cy, mem, 0, 0, ic->cx, ic->cy, bf);
  // The bitmap must be out of the DC before it can be deleted, so the old one is selected back
  // first.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bmp);
  return ok;
}

}  // namespace cvx::user

using namespace cvx::user;
using cvx::base::Fail;

extern "C" {

HICON WINAPI LoadIconW(HINSTANCE instance, LPCWSTR name) {
  return LoadIconFrom(instance, name, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), false);
}

HCURSOR WINAPI LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  return LoadIconFrom(instance, name, GetSystemMetrics(SM_CXCURSOR), GetSystemMetrics(SM_CYCURSOR), true);
}

HANDLE WINAPI LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
  if (flags & LR_LOADFROMFILE) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  switch (type) {
    case IMAGE_BITMAP: return (HANDLE)LoadBitmapW(instance, name);
    case IMAGE_ICON:
    case IMAGE_CURSOR: {
      bool cursor = type == IMAGE_CURSOR;
      // A zero size means the system metric with LR_DEFAULTSIZE, and 32 without it. Width and
      // height are settled separately.
      if (!cx) cx = (flags & LR_DEFAULTSIZE) ? GetSystemMetrics(cursor ? SM_CXCURSOR : SM_CXICON) : 0;
      if (!cy) cy = (flags & LR_DEFAULTSIZE) ? GetSystemMetrics(cursor ? SM_CYCURSOR : SM_CYICON) : 0;
      return (HANDLE)LoadIconFrom(instance, name, cx ? cx : 32, cy ? cy : 32, cursor);
    }
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
}

// Erasing drops only the table's reference; a drawing call that already looked the icon up keeps
// the pixels until it is done.
BOOL WINAPI DestroyIcon(HICON icon) {
  auto& t = Icons();
  std::lock_guard<std::mutex> lk(t.m);
  auto it = t.map.find(icon);
  if (it == t.map.end()) return Fail(ERROR_INVALID_HANDLE);
  if (it->second->shared) return TRUE;  // shared images stay
  t.map.erase(it);
  return TRUE;
}

BOOL WINAPI DestroyCursor(HCURSOR cursor) { return DestroyIcon(cursor); }

HICON WINAPI CopyIcon(HICON icon) {
  auto ic = FindIcon(icon);
  if (!ic) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Copies the pixels too. Clearing shared lets the copy of a standard icon be destroyed, which
  // the original cannot be.
  auto copy = std::make_shared<Icon>(*ic);
  copy->shared = false;
  return AddIcon(copy);
}

BOOL WINAPI DrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT, HBRUSH flicker, UINT flags) {
  auto ic = FindIcon(icon);
  if (!ic || !hdc) return Fail(ERROR_INVALID_HANDLE);
  // The size is settled in order: the caller's value, then the system metric if DI_DEFAULTSIZE is
  // set, then the image's own size. This must come before the brush fill, which needs the final
  // rectangle.
  if ((flags & DI_DEFAULTSIZE) && !cx) cx = GetSystemMetrics(ic->cursor ? SM_CXCURSOR : SM_CXICON);
  if ((flags & DI_DEFAULTSIZE) && !cy) cy = GetSystemMetrics(ic->cursor ? SM_CYCURSOR : SM_CYICON);
  if (!cx) cx = ic->cx;
  if (!cy) cy = ic->cy;
  if (flicker) {
    RECT r{x, y, x + cx, y + cy};
    FillRect(hdc, &r, flicker);
  }
  // With neither bit set nothing is drawn beyond the brush fill, and that counts as success.
  if (!(flags & DI_IMAGE) && !(flags & DI_MASK)) return TRUE;
  return DrawIconTo(hdc, x, y, icon, cx, cy) ? TRUE : FALSE;
}

// Zero sizes with DI_DEFAULTSIZE make this draw at the system metric size, whatever the image's
// own size is.
BOOL WINAPI DrawIcon(HDC hdc, int x, int y, HICON icon) {
  return DrawIconEx(hdc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}

// ---------------------------------------------------------------------- menus

HMENU WINAPI CreateMenu(void) { return NewMenu(false); }
HMENU WINAPI CreatePopupMenu(void) { return NewMenu(true); }

// Takes the whole tree of sub-menus with it, children first. A sub-menu that should survive has to
// be detached with RemoveMenu beforehand.
BOOL WINAPI DestroyMenu(HMENU menu) {
  auto m = FindMenu(menu);
  if (!m) return FALSE;
  for (auto& i : m->items)
    if (i.sub) DestroyMenu(i.sub);
  auto& t = Menus();
  std::lock_guard<std::recursive_mutex> lk(t.m);
  t.map.erase(menu);
  return TRUE;
}

HMENU WINAPI LoadMenuW(HINSTANCE instance, LPCWSTR name) {
  cvx::base::MenuTemplate tmpl;
  // The template is read before a menu is created, so a failed load leaves no empty menu in the
  // table.
  if (!cvx::base::LoadMenuTemplate(instance, name, &tmpl)) return nullptr;
  HMENU h = NewMenu(false);
  std::lock_guard<std::recursive_mutex> lk(Menus().m);
  BuildMenu(h, tmpl.items);
  return h;
}

HMENU WINAPI GetMenu(HWND hwnd) {
  auto w = Get(hwnd);
  if (!w || w->parent) return nullptr;
  return w->menu;
}

// Only windows without a parent can have a menu. A null menu takes the current one away; the menu
// replaced is not destroyed and its handle stays valid.
BOOL WINAPI SetMenu(HWND hwnd, HMENU menu) {
  auto w = Get(hwnd);
  if (!w) return FALSE;
  if (w->parent) return Fail(ERROR_INVALID_PARAMETER);
  if (menu && !FindMenu(menu)) return FALSE;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    w->menu = menu;
  }
  ResizeSurface(hwnd);
  return TRUE;
}

HMENU WINAPI GetSubMenu(HMENU menu, int pos) {
  std::lock_guard<std::recursive_mutex> lk(Menus().m);
  auto* it = FindItem(menu, (UINT)pos, MF_BYPOSITION);
  return it && (it->flags & MF_POPUP) ? it->sub : nullptr;
}

int WINAPI GetMenuItemCount(HMENU menu) {
  std::lock_guard<std::recursive_mutex> lk(Menus().m);
  auto m = FindMenu(menu);
  return m ? (int)m->items.size() : -1;
}

UINT WINAPI GetMenuItemID(HMENU menu, int pos) {
  std::lock_guard<std::recursive_mutex> lk(Menus().m);
  auto* it = FindItem(menu, (UINT)pos, MF_BYPOSITION);
  if (!it) return (UINT)-1;
  return (it->flags & MF_POPUP) ? (UINT)-1 : (UINT)it->id;
}

UINT WINAPI GetMenuState(HMENU menu, UINT item, UINT flags) {
  std::lock_guard<std::recursive_mutex> lk(Menus().m);
  auto* it = FindItem(menu, item, flags);
  if (!it) return (UINT)-1;
  if (it->flags & MF_POPUP) {
    auto sub = FindMenu(it->sub);
    // For a pop-up item the count of its sub-menu goes above the low byte of flags: three items
    // under a plain MF_POPUP (0x10) give 0x310.
    return (UINT)((sub ? sub->items.size() : 0) << 8) | (it->flags & 0xFF);
  }
  return it->flags;
}

int WINAPI GetMenuStringW(HMENU menu, UINT item, LPWSTR text, int count, UINT flags) {
  std::lock_guard<std::recursive_mutex> lk(Menus().m);
  auto* it = FindItem(menu, item, flags);
  if (!it) return 0;
  // Without a buffer the answer is the full length, not counting the terminator.
  if (!text || count <= 0) return (int)it->text.size();
  // count includes the terminator, so "Open" with count 4 is cut to "Ope" and 3 is returned.
  int n = std::min<int>((int)it->text.size(), count - 1);
  std::memcpy(text, it->text.data(), n * sizeof(WCHAR));
  text[n] = 0;
  return n;
}

static MenuItemData MakeItem(UINT flags, UINT_PTR id, LPCWSTR text) {
  MenuItemData d;
  // These bits say how a call addresses or changes an item and are not part of its state, so they
  // are not stored.
  d.flags = flags & ~(MF_BYPOSITION | MF_APPEND | MF_CHANGE | MF_DELETE | MF_REMOVE);
  d.id = id;
  if (flags & MF_POPUP) d.sub = (HMENU)id;
  // For separators, bitmaps and owner-drawn items the text argument need not point to a string, so
  // it must not be read as one.
  if (!(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) && text) d.text = text;
  return d;
}

BOOL WINAPI AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text) {
  std::lock_guard<std::recursive_mutex> lk(Menus().m);
  auto m = FindMenu(menu);
  if (!m) return FALSE;
  if ((flags & MF_POPUP) && !FindMenu((HMENU)id)) return FALSE;
  m->items.push_back(MakeItem(flags, id, text));
  return TRUE;
}

BOOL WINAPI InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCWSTR text) {
  std::lock_guard<std::recursive_mutex> lk(Menus().m);
  auto m = FindMenu(menu);
  if (!m) return FALSE;
  // A position at or past the end, -1 included, appends: in a menu of three items, position 3
  // does.
  if ((flags & MF_BYPOSITION) && (position == (UINT)-1 || position >= m->items.size()))
    return AppendMenuW(menu, flags, id, text);
  HMENU owner = nullptr;
  size_t index = 0;
  if (!FindItem(menu, position, flags, &owner, &index)) return Fail(ERROR_MENU_ITEM_NOT_FOUND);
  // A search by command may have found the item in a sub-menu, so the new one goes in front of it
  // there and not in the menu passed in.
  auto om = FindMenu(owner);
  om->items.insert(om->items.begin() + index, MakeItem(flags, id, text));
  return TRUE;
}

// Replaces the item as a whole: a check mark or grayed state not repeated in flags is lost.
BOOL WINAPI ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCWSTR text) {
  std::lock_guard<std::recursive_mutex> lk(Menus().m);
  auto* it = FindItem(menu, position, flags);
  if (!it) return Fail(ERROR_MENU_ITEM_NOT_FOUND);
  *it = MakeItem(flags, id, text);
  return TRUE;
}

// Detaches the item but leaves its sub-menu alive, so the handle can be used again. DeleteMenu
// destroys it as well.
BOOL WINAPI RemoveMenu(HMENU menu, UINT position, UINT flags) {
  std::lock_guard<std::recursive_mutex> lk(Menus().m);
  HMENU owner = nullptr;
  size_t index = 0;
  if (!FindItem(menu, position, flags, &owner, &index)) return Fail(ERROR_MENU_ITEM_NOT_FOUND);
  auto om = FindMenu(owner);
  om->items.erase(om->items.begin() + index);
  return TRUE;
}

BOOL WINAPI DeleteMenu(HMENU menu, UINT position, UINT flags) {
  std::lock_guard<std::recursive_mutex> lk(Menus().m);
  HMENU owner = nullptr;
  size_t index = 0;
  auto* it = FindItem(menu, position, flags, &owner, &index);
  if (!it) return Fail(ERROR_MENU_ITEM_NOT_FOUND);
  // Read before the erase below, after which the item pointer is no longer valid.
  HMENU sub = (it->flags & MF_POPUP) ? it->sub : nullptr;
  auto om = FindMenu(owner);
  om->items.erase(om->items.begin() + index);
  if (sub) DestroyMenu(sub);
  return TRUE;
}

UINT WINAPI EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  std::lock_guard<std::recursive_mutex> lk(Menus().m);
  auto* it = FindItem(menu, item, enable & MF_BYPOSITION);
  if (!it) return (UINT)-1;
  UINT old = it->flags & (MF_GRAYED | MF_DISABLED);
  // MF_ENABLED is zero, so clearing both bits and adding none enables the item. The return value
  // is the state before the change.
  it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return old;
}

DWORD WINAPI CheckMenuItem(HMENU menu, UINT item, UINT check) {
  std::lock_guard<std::recursive_mutex> lk(Menus().m);
  auto* it = FindItem(menu, item, check & MF_BYPOSITION);
  if (!it) return (DWORD)-1;
  DWORD old = it->flags & MF_CHECKED;
  it->flags = (it->flags & ~MF_CHECKED) | (check & MF_CHECKED);
  return old;
}

BOOL WINAPI DrawMenuBar(HWND hwnd) {
  if (!Get(hwnd)) return FALSE;
  return TRUE;
}

// The command a person picks from a pop-up menu comes from the script (none
// left: the menu is dismissed). Grayed and unknown commands are not picked.
BOOL WINAPI TrackPopupMenu(HMENU menu, UINT flags, int, int, int, HWND hwnd, const RECT*) {
  if (!FindMenu(menu)) return FALSE;
  if (!Get(hwnd)) return FALSE;
  // These messages are sent with no table lock held. The handler may change the menu here, which
  // is why the picked command is checked only afterwards.
  if (!(flags & TPM_NONOTIFY)) {
    SendMessageW(hwnd, WM_ENTERMENULOOP, TRUE, 0);
    SendMessageW(hwnd, WM_INITMENUPOPUP, (WPARAM)menu, 0);
  }
  UINT pick = 0;
  {
    std::lock_guard<std::mutex> lk(MenuAnswerMutex());
    if (!MenuAnswers().empty()) {
      // Each call uses up at most one answer, even one rejected below. A scripted 0 acts as a
      // dismissal.
      pick = MenuAnswers().front();
      MenuAnswers().pop_front();
    }
  }
  if (pick) {
    std::lock_guard<std::recursive_mutex> lk(Menus().m);
    auto* it = FindItem(menu, pick, MF_BYCOMMAND);
    if (!it || (it->flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR))) pick = 0;
  }
  if (!(flags & TPM_NONOTIFY)) SendMessageW(hwnd, WM_EXITMENULOOP, TRUE, 0);
  // The caller gets the command itself, 0 for a dismissed menu, and no WM_COMMAND is posted.
  if (flags & TPM_RETURNCMD) return (BOOL)pick;
  // Posted, not sent, so the command is handled after this call has returned. A dismissed menu
  // still returns TRUE.
  if (pick) PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(pick, 0), 0);
  return TRUE;
}

}  // extern "C"

namespace cvx::testing {

// Queue the answer before the code that opens the menu runs, since TrackPopupMenu does not wait
// for one.
void PushMenuAnswer(UINT command) {
  std::lock_guard<std::mutex> lk(MenuAnswerMutex());
  MenuAnswers().push_back(command);
}

// Drops unused answers, which would otherwise be taken by the next menu shown.
void ClearMenuAnswers() {
  std::lock_guard<std::mutex> lk(MenuAnswerMutex());
  MenuAnswers().clear();
}

}  // namespace cvx::testing
