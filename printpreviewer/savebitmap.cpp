// Save As: the current sheet drawn into a 24-bit DIB section and written as
// a bitmap file in the smallest of the depths 1, 4, 8 and 24 that holds all
// its colours.
#include <algorithm>
#include <cstring>

#include "printpreviewer/previewer.h"

namespace cvx::preview {

namespace {

constexpr DWORD kBlack = 0;
constexpr DWORD kWhite = 0xFFFFFF;

DWORD KeyOf(const BYTE* p) { return DWORD(p[0]) << 16 | DWORD(p[1]) << 8 | DWORD(p[2]); }

size_t SourceStride(LONG width) { return static_cast<size_t>(width) * 3 + static_cast<size_t>(width % 4); }
size_t TargetStride(LONG width, int depth) { return ((static_cast<size_t>(width) * depth + 31) / 32) * 4; }

void PutU16(BYTE* p, WORD v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}
void PutU32(BYTE* p, DWORD v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

bool WriteAll(HANDLE file, const void* data, size_t size, DWORD* error) {
  DWORD written = 0;
  if (WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) && written == size) return true;
  *error = GetLastError();
  if (!*error) *error = ERROR_WRITE_FAULT;
  return false;
}

int IndexOf(const std::vector<DWORD>& palette, size_t entries, DWORD key) {
  for (size_t i = 0; i < entries && i < palette.size(); ++i)
    if (palette[i] == key) return static_cast<int>(i);
  return 0;
}

// Writes the rows at depth 1, 4 or 8; 0 or the error code.
DWORD IWriteRows(HANDLE file, const BITMAPINFOHEADER& h, const BYTE* bits, int depth,
                 const std::vector<DWORD>& palette) {
  const LONG width = h.biWidth;
  const LONG rows = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  const size_t entries = depth == 4 ? 16 : 256;
  std::vector<BYTE> row;
  try {
    row.resize(TargetStride(width, depth));
  } catch (...) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  const BYTE* src = bits;
  for (LONG y = 0; y < rows; ++y, src += SourceStride(width)) {
    std::fill(row.begin(), row.end(), 0);
    for (LONG x = 0; x < width; ++x) {
      const BYTE* p = src + static_cast<size_t>(x) * 3;
      if (depth == 1) {
        if (p[0] || p[1] || p[2]) row[static_cast<size_t>(x) / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
      } else if (depth == 4) {
        const int index = IndexOf(palette, entries, KeyOf(p));
        row[static_cast<size_t>(x) / 2] |= static_cast<BYTE>(x % 2 ? index : index << 4);
      } else {
        row[static_cast<size_t>(x)] = static_cast<BYTE>(IndexOf(palette, entries, KeyOf(p)));
      }
    }
    DWORD error = 0;
    if (!WriteAll(file, row.data(), row.size(), &error)) return error;
  }
  return 0;
}

}  // namespace

int IChooseBitmapDepth(const BITMAPINFOHEADER& h, const BYTE* bits, std::vector<DWORD>* palette) {
  palette->assign({kBlack, kWhite});
  const LONG width = h.biWidth;
  const LONG rows = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  const BYTE* src = bits;
  for (LONG y = 0; y < rows; ++y, src += SourceStride(width))
    for (LONG x = 0; x < width; ++x) {
      const DWORD key = KeyOf(src + static_cast<size_t>(x) * 3);
      if (key == kBlack || key == kWhite) continue;
      if (std::find(palette->begin(), palette->end(), key) != palette->end()) continue;
      if (palette->size() == 256) return 24;  // a 257th colour
      palette->push_back(key);
    }
  const size_t c = palette->size();
  return c <= 2 ? 1 : c <= 16 ? 4 : 8;
}

DWORD DWWriteBitmapFile(const WCHAR* path, const BITMAPINFOHEADER& header, const BYTE* bits) {
  if (!path || !bits || header.biWidth <= 0 || header.biHeight == 0) return ERROR_INVALID_PARAMETER;
  std::vector<DWORD> palette;
  const int depth = IChooseBitmapDepth(header, bits, &palette);
  const DWORD entries = depth == 1 ? 2 : depth == 4 ? 16 : depth == 8 ? 256 : 0;
  const LONG rows = header.biHeight < 0 ? -header.biHeight : header.biHeight;
  const uint64_t pixelBytes = static_cast<uint64_t>(TargetStride(header.biWidth, depth)) * static_cast<uint64_t>(rows);
  const DWORD offBits = 54 + 4 * entries;
  if (pixelBytes + offBits > 0xFFFFFFFFull) return ERROR_ARITHMETIC_OVERFLOW;
  HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    return e ? e : ERROR_ACCESS_DENIED;
  }
  BYTE head[54] = {};
  head[0] = 'B';
  head[1] = 'M';
  PutU32(head + 2, static_cast<DWORD>(offBits + pixelBytes));
  PutU32(head + 10, offBits);
  PutU32(head + 14, 40);
  PutU32(head + 18, static_cast<DWORD>(header.biWidth));
  PutU32(head + 22, static_cast<DWORD>(header.biHeight));
  PutU16(head + 26, 1);
  PutU16(head + 28, static_cast<WORD>(depth));
  DWORD error = 0;
  bool ok = WriteAll(file, head, sizeof head, &error);
  if (ok && entries) {
    std::vector<BYTE> table(static_cast<size_t>(entries) * 4, 0);
    for (size_t i = 0; i < palette.size() && i < entries; ++i) {
      table[i * 4 + 0] = static_cast<BYTE>(palette[i] >> 16);  // blue
      table[i * 4 + 1] = static_cast<BYTE>(palette[i] >> 8);   // green
      table[i * 4 + 2] = static_cast<BYTE>(palette[i]);        // red
    }
    ok = WriteAll(file, table.data(), table.size(), &error);
  }
  if (ok) {
    if (depth == 24) ok = WriteAll(file, bits, static_cast<size_t>(pixelBytes), &error);
    else if ((error = IWriteRows(file, header, bits, depth, palette)) != 0) ok = false;
  }
  CloseHandle(file);
  return ok ? 0 : (error ? error : ERROR_WRITE_FAULT);
}

void VShowSystemError(DWORD error) {
  WCHAR text[520] = {};
  if (!FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, 519, nullptr))
    wsprintfW(text, u"Error %u", static_cast<unsigned>(error));
  const std::u16string caption = OwnString(11, u"cv preview");
  MessageBoxW(nullptr, text, caption.c_str(), MB_ICONERROR);
}

namespace {

BOOL BAskSaveFileName(const WCHAR* title, WCHAR* file) {
  std::u16string filter = OwnString(17, u"Image Files") + u" (*.bmp)";
  filter.push_back(0);
  filter += u"*.bmp";
  filter.push_back(0);
  filter.push_back(0);
  file[0] = 0;
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = nullptr;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = MAX_PATH;
  ofn.lpstrTitle = title;
  ofn.lpstrDefExt = u"bmp";
  ofn.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
  return GetSaveFileNameW(&ofn);
}

}  // namespace

bool BSavePageAsBitmap(CVDRAWCONTEXT* dc, int page, int width, int height) {
  CVSAVEAS& s = dc->save;
  if (s.hdc) return true;
  std::u16string format = OwnString(16, u"Save Page %d to Bitmap (%d dpi)");
  WCHAR title[256];
  // The title's format is our own resource; a damaged one is not used.
  if (std::count(format.begin(), format.end(), u'%') != 2) format = u"Save Page %d to Bitmap (%d dpi)";
  wsprintfW(title, format.c_str(), page + 1, s.resolution);
  if (!BAskSaveFileName(title, s.szFile)) return false;
  s.header = BITMAPINFOHEADER{};
  s.header.biSize = sizeof(BITMAPINFOHEADER);
  s.header.biWidth = std::max(width, 1);
  s.header.biHeight = std::max(height, 1);
  s.header.biPlanes = 1;
  s.header.biBitCount = 24;
  s.saving = true;
  s.hdc = CreateCompatibleDC(nullptr);
  BITMAPINFO bi{};
  bi.bmiHeader = s.header;
  void* bits = nullptr;
  s.bitmap = s.hdc ? CreateDIBSection(s.hdc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
  if (!s.hdc || !s.bitmap || !bits) {
    if (s.bitmap) DeleteObject(s.bitmap);
    if (s.hdc) DeleteDC(s.hdc);
    s = CVSAVEAS{};
    VShowSystemError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  s.bits = static_cast<BYTE*>(bits);
  s.oldBitmap = SelectObject(s.hdc, s.bitmap);
  SetStretchBltMode(s.hdc, HALFTONE);
  SetGraphicsMode(s.hdc, GM_COMPATIBLE);
  SetMapMode(s.hdc, MM_TEXT);
  SetWindowOrgEx(s.hdc, 0, 0, nullptr);
  SetViewportOrgEx(s.hdc, 0, 0, nullptr);
  PatBlt(s.hdc, 0, 0, s.header.biWidth, s.header.biHeight, WHITENESS);
  return true;
}

void VFinishSaveAs(CVDRAWCONTEXT* dc) {
  CVSAVEAS& s = dc->save;
  if (!s.hdc) return;
  GdiFlush();
  const DWORD error = DWWriteBitmapFile(s.szFile, s.header, s.bits);
  SelectObject(s.hdc, s.oldBitmap);
  DeleteObject(s.bitmap);
  DeleteDC(s.hdc);
  const int resolution = s.resolution;
  s = CVSAVEAS{};
  s.resolution = resolution;
  if (error) VShowSystemError(error);
}

}  // namespace cvx::preview
