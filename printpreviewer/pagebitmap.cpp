// Page bitmaps: reading the files the render plug-in writes, and turning,
// mirroring, cropping and thresholding them before they are drawn.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "printpreviewer/previewer.h"

namespace cvx::preview {

namespace {

// No page bitmap side is longer than this (a 100-inch page at 1200 dpi
// fits many times over); larger headers are taken as damaged.
constexpr int64_t kMaxSide = 1 << 17;
// Two sides at the side limit would still give 2^34 pixels, so the product has its own cap. At
// four bytes a pixel it keeps the pixel data within 1 GiB.
constexpr uint64_t kMaxPixels = uint64_t(1) << 28;

// Builds the value byte by byte, low byte first, because header fields such as the one at offset
// 10 are not aligned for a 32-bit read. Widening before the shift keeps a high top byte out of an
// int's sign bit.
uint32_t U32(const BYTE* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t U16(const BYTE* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

// The header bytes and the file size come separately because BLoadBitmapFile has read just the
// first 54 bytes when it asks, while BDecodePageBitmap holds the whole file and passes one size
// for both. The fields of out are written after the last test, so a refused header leaves them as
// they were.
bool BCheckPageBitmapHeader(const BYTE* head, size_t headSize, uint64_t fileSize, PageBitmapHeader* out) {
  if (!head || headSize < 54 || fileSize < 54) return false;
  if (head[0] != 'B' || head[1] != 'M') return false;
  if (U32(head + 14) != 40 || U16(head + 26) != 1) return false;
  const uint16_t bits = U16(head + 28);
  if (bits != 24 && bits != 32) return false;
  // Compression must be 0, plain rows, since the decoder finds each row by multiplying the stride.
  if (U32(head + 30) != 0) return false;
  const int32_t width = static_cast<int32_t>(U32(head + 18));
  const int32_t height = static_cast<int32_t>(U32(head + 22));
  if (width <= 0 || width > kMaxSide) return false;
  // Widened before taking the absolute value, because the lowest 32-bit height has no positive
  // counterpart in 32 bits.
  const int64_t rows = std::llabs(static_cast<int64_t>(height));
  if (rows == 0 || rows > kMaxSide) return false;
  if (static_cast<uint64_t>(width) * static_cast<uint64_t>(rows) > kMaxPixels) return false;
  const uint64_t bpp = bits / 8;
  // Rows in the file are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes, and
  // (15 + 3) & ~3 gives 16.
  const uint64_t stride = (static_cast<uint64_t>(width) * bpp + 3) & ~uint64_t(3);
  const uint64_t offset = U32(head + 10);
  if (offset < 54 || offset > fileSize) return false;
  // The last row needs only its pixels, not its padding.
  const uint64_t need = offset + stride * static_cast<uint64_t>(rows - 1) + static_cast<uint64_t>(width) * bpp;
  // The pixel cap and the 32-bit offset keep this sum far below the 64-bit limit, so it cannot
  // wrap round and pass by mistake.
  if (need > fileSize) return false;
  out->width = width;
  // The sign is kept, as it tells the decoder which way up the rows are stored.
  out->height = height;
  out->bytesPerPixel = static_cast<int>(bpp);
  out->bitsOffset = static_cast<DWORD>(offset);
  out->stride = stride;
  return true;
}

// Runs the header check again, this time against the bytes really held, which is what keeps the
// row copies below inside data. The picture is built in a local and moved out at the end, so out
// is unchanged on failure.
bool BDecodePageBitmap(const BYTE* data, size_t size, Image* out) {
  PageBitmapHeader h;
  if (!BCheckPageBitmapHeader(data, size, size, &h)) return false;
  const int rows = static_cast<int>(std::llabs(static_cast<int64_t>(h.height)));
  Image img;
  img.width = h.width;
  img.height = rows;
  img.bgr.resize(static_cast<size_t>(h.width) * 3 * static_cast<size_t>(rows));
  for (int k = 0; k < rows; ++k) {
    // Rows in file order; a positive height stores the bottom row first.
    const BYTE* src = data + h.bitsOffset + h.stride * static_cast<uint64_t>(k);
    // With three rows and a positive height, file row 0 goes to picture row 2 and file row 2 to
    // picture row 0.
    BYTE* dst = img.Row(h.height > 0 ? rows - 1 - k : k);
    // Copies three bytes a pixel whatever the source depth, so the fourth byte of a 32-bit pixel
    // is dropped.
    for (int x = 0; x < h.width; ++x) memcpy(dst + x * 3, src + static_cast<size_t>(x) * h.bytesPerPixel, 3);
  }
  *out = std::move(img);
  return true;
}

// Reads in two steps: the 54-byte header first, then a buffer sized from the checked header. A
// failure in either step clears ok and still reaches CloseHandle, and out is then left alone.
bool BLoadBitmapFile(const WCHAR* path, Image* out) {
  if (!path || !*path) return false;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  // Sharing for writing lets the open succeed while another process still holds the file open to
  // write it; the size tests then decide whether enough of it is there.
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 54;
  BYTE head[54];
  DWORD got = 0;
  PageBitmapHeader h;
  ok = ok && ReadFile(file, head, sizeof head, &got, nullptr) && got == sizeof head &&
       BCheckPageBitmapHeader(head, sizeof head, static_cast<uint64_t>(size.QuadPart), &h);
  std::vector<BYTE> bytes;
  if (ok) {
    // Everything up to the end of the last row, in one read.
    const uint64_t rows = static_cast<uint64_t>(std::llabs(static_cast<int64_t>(h.height)));
    const uint64_t end = h.bitsOffset + h.stride * (rows - 1) + static_cast<uint64_t>(h.width) * h.bytesPerPixel;
    bytes.resize(static_cast<size_t>(end));
    // The file position already stands after the header, so those 54 bytes are copied from head
    // and the next read carries on behind them.
    memcpy(bytes.data(), head, sizeof head);
    const DWORD rest = static_cast<DWORD>(end - sizeof head);
    ok = ReadFile(file, bytes.data() + sizeof head, rest, &got, nullptr) && got == rest;
  }
  CloseHandle(file);
  return ok && BDecodePageBitmap(bytes.data(), bytes.size(), out);
}

// Writes into a second picture, because a quarter turn swaps the sides and a pixel's target may
// not have been read yet.
void VTurnImage(Image* img, Turn turn) {
  if (turn == Turn::None || img->Empty()) return;
  const int w = img->width, h = img->height;
  Image r;
  if (turn == Turn::Half) {
    r.width = w;
    r.height = h;
  } else {
    r.width = h;
    r.height = w;
  }
  // Rows in bgr carry no padding, so the turned picture needs the same number of bytes even with
  // its sides swapped.
  r.bgr.resize(img->bgr.size());
  for (int y = 0; y < h; ++y) {
    const BYTE* src = img->Row(y);
    for (int x = 0; x < w; ++x) {
      int dx, dy;
      switch (turn) {
        // In a picture 3 wide and 2 high, the top left pixel (0, 0) goes to (0, 2), the bottom
        // left corner.
        case Turn::Pos:  // counter-clockwise on the screen
          dx = y;
          dy = w - 1 - x;
          break;
        // In the same 3 by 2 picture, (0, 0) goes to (1, 0), the top right corner.
        case Turn::Neg:  // clockwise
          dx = h - 1 - y;
          dy = x;
          break;
        default:
          dx = w - 1 - x;
          dy = h - 1 - y;
          break;
      }
      memcpy(r.Row(dy) + dx * 3, src + x * 3, 3);
    }
  }
  *img = std::move(r);
}

// Swaps pixels from both ends of the row inward, three bytes at a time so the colour order
// survives; the middle column of an odd width stays put.
void VMirrorImage(Image* img) {
  for (int y = 0; y < img->height; ++y) {
    BYTE* row = img->Row(y);
    for (int a = 0, b = img->width - 1; a < b; ++a, --b)
      for (int c = 0; c < 3; ++c) std::swap(row[a * 3 + c], row[b * 3 + c]);
  }
}

// Leaves just black and white: a pixel turns white when all three channels reach 240, so 240, 240,
// 239 becomes black.
void VThresholdNearWhite(Image* img) {
  for (size_t i = 0; i + 2 < img->bgr.size(); i += 3) {
    const BYTE v = img->bgr[i] >= 240 && img->bgr[i + 1] >= 240 && img->bgr[i + 2] >= 240 ? 255 : 0;
    img->bgr[i] = img->bgr[i + 1] = img->bgr[i + 2] = v;
  }
}

// Takes rowCount rows from firstRow and repeats or skips rows to fill targetHeight; the width is
// untouched. A target height out of range leaves the picture as it is.
void VCropRowsStretch(Image* img, int targetHeight, int firstRow, int rowCount) {
  if (targetHeight <= 0 || targetHeight > kMaxSide || img->Empty()) return;
  firstRow = std::clamp(firstRow, 0, img->height - 1);
  // Clamped after firstRow, since the rows left depend on where the band starts.
  rowCount = std::clamp(rowCount, 1, img->height - firstRow);
  Image r;
  r.width = img->width;
  r.height = targetHeight;
  r.bgr.resize(static_cast<size_t>(r.width) * 3 * static_cast<size_t>(targetHeight));
  for (int y = 0; y < targetHeight; ++y) {
    // Two rows from row 10 stretched to four give 10, 10, 11, 11. As y stays below targetHeight,
    // the quotient stays below rowCount; the 64-bit product avoids overflow.
    const int src = firstRow + static_cast<int>(static_cast<int64_t>(y) * rowCount / targetHeight);
    memcpy(r.Row(y), img->Row(src), static_cast<size_t>(r.width) * 3);
  }
  *img = std::move(r);
}

// The area may start at negative coordinates or reach past the picture; whatever has no source
// pixel keeps the white it was filled with.
void VCropArea(Image* img, int x, int y, int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return;
  Image r;
  r.width = width;
  r.height = height;
  r.bgr.assign(static_cast<size_t>(width) * 3 * static_cast<size_t>(height), 0xFF);
  for (int row = 0; row < height; ++row) {
    const int sy = y + row;
    if (sy < 0 || sy >= img->height) continue;
    for (int col = 0; col < width; ++col) {
      const int sx = x + col;
      if (sx < 0 || sx >= img->width) continue;
      memcpy(r.Row(row) + col * 3, img->Row(sy) + sx * 3, 3);
    }
  }
  *img = std::move(r);
}

void VResizeCanvas(Image* img, int width, int height) { VCropArea(img, 0, 0, width, height); }

// The tests run in order and the first match wins, so moving one changes the result for inputs
// that match several.
Turn TurnForPage(const TurnInputs& in) {
  const int D = in.duplex, J = in.manualDuplex, S = in.shortEdge, L = in.longEdge, M = in.mirror, N = in.nup,
            F = in.rule;
  const bool special = N == 2 || N == 6;
  if (in.landscape) {
    // The rule value counts just for 2 or 6 pages a side; other layouts behave as if it were 1.
    // With nup 1 and both edge flags 0, a landscape page thus passes the first test and gets Pos.
    const int G = !special ? 1 : F;
    const bool plainMirror = M == 0 || !special;
    if (G == 0 && S == 0 && L == 0 && plainMirror) return Turn::Neg;
    if (J == 1 && S != 0 && G == 0 && plainMirror) return Turn::Neg;
    if (J == 1 && L != 0 && G == 0 && plainMirror) return Turn::Neg;
    if (D != 1 && J == 0 && G == 0 && L != 0 && (N == 1 || N == 4)) return Turn::Neg;
    if (S == 0 && L == 0) return Turn::Pos;
    if (J == 1 && special && M != 0) return Turn::Pos;
    if (J == 1 && G == 1) return Turn::Pos;
    if (D != 1 && J == 0 && G == 1 && L != 0 && (N == 1 || N == 4)) return Turn::Pos;
    if (D != 1 && J == 0 && F == 1 && (S != 0 || L != 0)) return in.even ? Turn::Pos : Turn::Neg;
    if (D != 1 && J == 0 && F == 0 && (S != 0 || L != 0)) {
      if (in.even || N == 2) return Turn::Neg;
      return Turn::Pos;
    }
    return Turn::None;
  }
  // A portrait page is turned by half or not at all. With duplex 2, manualDuplex 0, nup 2, rule 0
  // and both edge flags 0, an even page gets Half and an odd one None.
  const bool half = (D != 1 && J == 0 && in.even && N > 1 && F == 0 && S == 0) ||
                    (D != 1 && J == 0 && in.even && N > 1 && F == 0 && L == 0) ||
                    (J == 1 && N > 1 && in.even && F == 0 && L == 0 && S == 0) ||
                    (D != 1 && J == 0 && in.even && N == 1 && F == 0 && L != 0) ||
                    (D != 1 && J == 0 && N == 2 && F == 1 && S != 0 && !in.even);
  return half ? Turn::Half : Turn::None;
}

// Fits the rule's turn to how the picture really lies. A crosswise picture ends with a quarter
// turn and one that already lies like its sheet ends with None or Half, so the two agree
// afterwards.
Turn TurnOfDrawnPage(Turn rule, bool crosswise) {
  if (crosswise) {
    if (rule == Turn::None) return Turn::Pos;
    if (rule == Turn::Half) return Turn::Neg;
    return rule;
  }
  if (rule == Turn::Pos) return Turn::None;
  if (rule == Turn::Neg) return Turn::Half;
  return rule;
}

// Moves the edges the way VTurnImage moves the pixels. The new values are read from m, not r, so
// that one assignment does not spoil the next.
PageMargins TurnMargins(const PageMargins& m, Turn turn, bool mirrored) {
  PageMargins r = m;
  switch (turn) {
    case Turn::Pos:  // the top edge goes to the left
      r.left = m.top, r.bottom = m.left, r.right = m.bottom, r.top = m.right;
      break;
    case Turn::Neg:  // the top edge goes to the right
      r.right = m.top, r.top = m.left, r.left = m.bottom, r.bottom = m.right;
      break;
    case Turn::Half:
      r.left = m.right, r.right = m.left, r.top = m.bottom, r.bottom = m.top;
      break;
    default:
      break;
  }
  // Swapped after the turn, the order in which BPreparePage turns and then mirrors the picture.
  if (mirrored) std::swap(r.left, r.right);
  return r;
}

}  // namespace cvx::preview
