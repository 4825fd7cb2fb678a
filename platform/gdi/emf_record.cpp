// The EMF recorder: records in the public EMF layout, the metafile handle
// table, and the header written when the recording ends.
#include "platform/gdi/emf_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <uemf.h>

namespace cvx::gdi {

EmfRecorder::EmfRecorder(const DeviceInfo& device, const RECT* frame, std::u16string description)
    : dev_(device), desc_(std::move(description)) {
  if (frame && frame->right > frame->left && frame->bottom > frame->top) {
    haveFrame_ = true;
    frame_ = *frame;
  }
  slots_.push_back(true);  // index 0 is reserved
  buf_.resize(HeaderSize());
}

size_t EmfRecorder::HeaderSize() const {
  size_t descBytes = desc_.empty() ? 0 : (desc_.size() + 2) * 2;  // name, NUL, NUL
  return sizeof(ENHMETAHEADER) + ((descBytes + 3) & ~(size_t)3);
}

uint8_t* EmfRecorder::Append(uint32_t type, size_t size) {
  size_t padded = (size + 3) & ~(size_t)3;
  uint32_t total = (uint32_t)(8 + padded);
  size_t at = buf_.size();
  // grown as a vector grows, so that a page of many records is not moved
  // once per record (resize alone would take the size asked for)
  if (at + total > buf_.capacity()) Grow(std::max(at + total, 2 * buf_.capacity()));
  if (at + total > mapped_) MapIn(at + total);
  buf_.resize(at + total);
  memcpy(&buf_[at], &type, 4);
  memcpy(&buf_[at + 4], &total, 4);
  if (padded > size) memset(&buf_[at + 8 + size], 0, padded - size);
  ++records_;
  return &buf_[at + 8];
}

void EmfRecorder::Reserve(size_t more) {
  if (more > buf_.max_size() - buf_.size()) return;
  if (buf_.size() + more > buf_.capacity()) Grow(buf_.size() + more);
  if (buf_.size() + more > mapped_) MapIn(buf_.size() + more);
}

void EmfRecorder::Grow(size_t capacity) {
  buf_.reserve(capacity);
  mapped_ = buf_.size();  // a new block: what was copied into it is mapped
}

void EmfRecorder::MapIn(size_t end) {
  // a megabyte beyond the bytes asked for, no more: the doubled room of a
  // grown buffer is mapped as the records reach it, not all at once
  constexpr size_t kAhead = size_t{1} << 20;
  const size_t to = std::min(buf_.capacity(), end + kAhead);
  if (to <= mapped_) return;
  base::MapInForWriting(buf_.data() + mapped_, to - mapped_);
  mapped_ = to;
}

void EmfRecorder::Add(uint32_t type, const void* body, size_t size) {
  uint8_t* at = Append(type, size);
  if (size) memcpy(at, body, size);
}

namespace {

// The inclusive bounds of the points (left, top, right, bottom; 0, 0, -1, -1
// for none) into the first 16 bytes of a record's body; true when every
// point fits the 16-bit form of the record.
bool PutPointBounds(const POINT* pts, DWORD count, uint8_t* out) {
  bool small = true;
  LONG x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  for (DWORD i = 0; i < count; ++i) {
    if (pts[i].x < -32768 || pts[i].x > 32767 || pts[i].y < -32768 || pts[i].y > 32767) small = false;
    if (i == 0) {
      x0 = x1 = pts[i].x;
      y0 = y1 = pts[i].y;
    } else {
      x0 = std::min(x0, pts[i].x);
      x1 = std::max(x1, pts[i].x);
      y0 = std::min(y0, pts[i].y);
      y1 = std::max(y1, pts[i].y);
    }
  }
  LONG b[4] = {x0, y0, x1, y1};
  memcpy(out, b, 16);
  return small;
}

// The points at the end of a record's body, as 16-bit pairs when `small`.
// The points in the record's form at `out`.
void PutPoints(const POINT* pts, DWORD count, bool small, uint8_t* out) {
  for (DWORD i = 0; i < count; ++i) {
    if (small) {
      int16_t v[2] = {(int16_t)pts[i].x, (int16_t)pts[i].y};
      memcpy(out + (size_t)i * 4, v, 4);
    } else {
      int32_t v[2] = {pts[i].x, pts[i].y};
      memcpy(out + (size_t)i * 8, v, 8);
    }
  }
}

}  // namespace

void EmfRecorder::AddPoly(uint32_t type32, uint32_t type16, const POINT* pts, DWORD count) {
  uint8_t head[20];
  const bool small = PutPointBounds(pts, count, head);
  memcpy(head + 16, &count, 4);
  uint8_t* body = Append(small ? type16 : type32, sizeof head + (size_t)count * (small ? 4 : 8));
  memcpy(body, head, sizeof head);
  PutPoints(pts, count, small, body + sizeof head);
}

void EmfRecorder::AddPolyPoly(uint32_t type32, uint32_t type16, const POINT* pts, const DWORD* counts, DWORD polys) {
  DWORD total = 0;
  for (DWORD i = 0; i < polys; ++i) total += counts[i];
  uint8_t head[24];
  const bool small = PutPointBounds(pts, total, head);
  memcpy(head + 16, &polys, 4);
  memcpy(head + 20, &total, 4);
  uint8_t* body = Append(small ? type16 : type32, sizeof head + (size_t)polys * 4 + (size_t)total * (small ? 4 : 8));
  memcpy(body, head, sizeof head);
  if (polys) memcpy(body + sizeof head, counts, (size_t)polys * 4);
  PutPoints(pts, total, small, body + sizeof head + (size_t)polys * 4);
}

namespace {

// A pattern's surface as a packed 32-bit DIB (which keeps the alpha bytes).
std::vector<uint8_t> DibFromSurface(const Surface& s) {
  const int w = s.width, h = s.height;
  BITMAPINFOHEADER bih{};
  bih.biSize = 40;
  bih.biWidth = w;
  bih.biHeight = h;
  bih.biPlanes = 1;
  bih.biBitCount = 32;
  bih.biCompression = BI_RGB;
  bih.biSizeImage = (DWORD)w * (DWORD)h * 4;
  std::vector<uint8_t> out(40 + (size_t)w * h * 4);
  memcpy(out.data(), &bih, 40);
  for (int r = 0; r < h; ++r) {
    uint8_t* row = out.data() + 40 + (size_t)(h - 1 - r) * w * 4;  // bottom-up
    for (int c = 0; c < w; ++c) {
      uint32_t v = s.Get(c, r) | ((uint32_t)s.Alpha(c, r) << 24);
      memcpy(row + c * 4, &v, 4);
    }
  }
  return out;
}

// A pattern brush's bitmap as the records carry it: a packed DIB, and the
// size of its header with the colour table.
void BrushDib(const BrushObj& br, std::vector<uint8_t>* dib, size_t* infoSize) {
  *dib = br.packedDib;
  *infoSize = 40;
  if (dib->empty() && br.pattern)
    *dib = DibFromSurface(*br.pattern);
  else if (!dib->empty())
    *infoSize = DibInfoSize((const BITMAPINFO*)dib->data(), br.dibUsage, dib->size());
  if (dib->empty()) *infoSize = 0;
}

}  // namespace

uint32_t EmfRecorder::Create(const ObjPtr& o) {
  uint32_t idx = 0;
  for (uint32_t i = 1; i < slots_.size(); ++i)
    if (!slots_[i]) {
      idx = i;
      break;
    }
  if (!idx) {
    idx = (uint32_t)slots_.size();
    slots_.push_back(false);
  }
  slots_[idx] = true;
  peak_ = std::max(peak_, idx);
  switch (o->kind) {
    case Kind::Pen: {
      auto p = std::static_pointer_cast<PenObj>(o);
      struct {
        uint32_t ih;
        uint32_t style;
        int32_t wx, wy;
        uint32_t color;
      } b{idx, p->style, p->width, 0, p->color};
      Add(U_EMR_CREATEPEN, &b, sizeof(b));
      break;
    }
    case Kind::ExtPen: {
      auto p = std::static_pointer_cast<PenObj>(o);
      // ihPen, offBmi, cbBmi, offBits, cbBits, then EXTLOGPEN32, then a
      // pattern brush's bitmap
      size_t fixed = 20 + 24 + 4 * p->userStyle.size();
      std::vector<uint8_t> dib;
      size_t infoSize = 0;
      if (p->brush) BrushDib(*p->brush, &dib, &infoSize);
      std::vector<uint8_t> b(fixed, 0);
      uint32_t off = (uint32_t)(8 + fixed);
      uint32_t v[11] = {idx,
                        dib.empty() ? 0 : off,
                        (uint32_t)infoSize,
                        dib.empty() ? 0 : off + (uint32_t)infoSize,
                        (uint32_t)(dib.size() - infoSize),
                        p->style,
                        (uint32_t)p->width,
                        dib.empty() ? p->brushStyle : (UINT)BS_DIBPATTERNPT,
                        dib.empty() ? p->color : p->brush->dibUsage,
                        (uint32_t)p->hatch,
                        (uint32_t)p->userStyle.size()};
      memcpy(b.data(), v, sizeof(v));
      for (size_t i = 0; i < p->userStyle.size(); ++i) memcpy(b.data() + 44 + 4 * i, &p->userStyle[i], 4);
      b.insert(b.end(), dib.begin(), dib.end());
      Add(U_EMR_EXTCREATEPEN, b.data(), b.size());
      break;
    }
    case Kind::Brush: {
      auto br = std::static_pointer_cast<BrushObj>(o);
      if (br->style == BS_DIBPATTERNPT || br->style == BS_PATTERN || br->style == BS_DIBPATTERN) {
        std::vector<uint8_t> dib;
        size_t infoSize = 0;
        BrushDib(*br, &dib, &infoSize);
        // ihBrush, iUsage, offBmi, cbBmi, offBits, cbBits
        uint32_t v[6] = {idx, br->dibUsage, 32, (uint32_t)infoSize, (uint32_t)(32 + infoSize),
                         (uint32_t)(dib.size() - infoSize)};
        std::vector<uint8_t> b((uint8_t*)v, (uint8_t*)v + 24);
        b.insert(b.end(), dib.begin(), dib.end());
        Add(U_EMR_CREATEDIBPATTERNBRUSHPT, b.data(), b.size());
      } else {
        struct {
          uint32_t ih;
          uint32_t style;
          uint32_t color;
          uint32_t hatch;
        } b{idx, br->style, br->color, (uint32_t)br->hatch};
        Add(U_EMR_CREATEBRUSHINDIRECT, &b, sizeof(b));
      }
      break;
    }
    case Kind::Font: {
      auto f = std::static_pointer_cast<FontObj>(o);
      // ihFont then a LOGFONTW (the short form readers accept)
      std::vector<uint8_t> b(4 + sizeof(LOGFONTW));
      memcpy(b.data(), &idx, 4);
      memcpy(b.data() + 4, &f->lf, sizeof(LOGFONTW));
      Add(U_EMR_EXTCREATEFONTINDIRECTW, b.data(), b.size());
      break;
    }
    case Kind::Palette: {
      auto p = std::static_pointer_cast<PaletteObj>(o);
      std::vector<uint8_t> b(8 + 4 * p->entries.size());
      uint16_t ver = 0x300, n = (uint16_t)p->entries.size();
      memcpy(b.data(), &idx, 4);
      memcpy(b.data() + 4, &ver, 2);
      memcpy(b.data() + 6, &n, 2);
      if (n) memcpy(b.data() + 8, p->entries.data(), 4 * p->entries.size());
      Add(U_EMR_CREATEPALETTE, b.data(), b.size());
      break;
    }
    default: slots_[idx] = false; return 0;
  }
  handles_[o.get()] = {o, idx};
  return idx;
}

void EmfRecorder::Select(const ObjPtr& o) {
  if (!o) return;
  uint32_t ih;
  if (o->stock) {
    ih = ENHMETA_STOCK_OBJECT | (uint32_t)o->stockIndex;
  } else {
    auto it = handles_.find(o.get());
    ih = it != handles_.end() ? it->second.second : Create(o);
    if (!ih) return;
  }
  AddU32(o->kind == Kind::Palette ? U_EMR_SELECTPALETTE : U_EMR_SELECTOBJECT, ih);
}

void EmfRecorder::Delete(const ObjPtr& o) {
  auto it = handles_.find(o.get());
  if (it == handles_.end()) return;
  AddU32(U_EMR_DELETEOBJECT, it->second.second);
  slots_[it->second.second] = false;
  handles_.erase(it);
}

void EmfRecorder::AddBounds(double x0, double y0, double x1, double y1) {
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
  // far outside any device the bounds stop where a LONG still holds them
  auto c = [](double v) { return (LONG)std::max(-2147483648.0, std::min(2147483647.0, v)); };
  RECT r{c(std::floor(std::min(x0, x1))), c(std::floor(std::min(y0, y1))), c(std::ceil(std::max(x0, x1))),
         c(std::ceil(std::max(y0, y1)))};
  if (!haveBounds_) {
    bounds_ = r;
    haveBounds_ = true;
  } else {
    bounds_.left = std::min(bounds_.left, r.left);
    bounds_.top = std::min(bounds_.top, r.top);
    bounds_.right = std::max(bounds_.right, r.right);
    bounds_.bottom = std::max(bounds_.bottom, r.bottom);
  }
}

base::ByteBuffer EmfRecorder::Finish() {
  // EOF: nPalEntries, offPalEntries, nSizeLast
  uint32_t eof[3] = {0, 16, 20};
  Add(U_EMR_EOF, eof, sizeof(eof));
  ENHMETAHEADER h{};
  h.iType = U_EMR_HEADER;
  size_t descBytes = desc_.empty() ? 0 : (desc_.size() + 2) * 2;  // name, NUL, NUL
  size_t headSize = HeaderSize();
  h.nSize = (DWORD)headSize;
  double pxPerMmX = dev_.mmWidth > 0 ? dev_.width / dev_.mmWidth : dev_.dpiX / 25.4;
  double pxPerMmY = dev_.mmHeight > 0 ? dev_.height / dev_.mmHeight : dev_.dpiY / 25.4;
  if (haveBounds_)
    h.rclBounds = bounds_;
  else
    h.rclBounds = {0, 0, -1, -1};
  if (haveFrame_) {
    h.rclFrame = frame_;
  } else if (haveBounds_) {
    // hundredths of a millimetre, in doubles and clamped to what a LONG holds
    auto f = [](double v) { return (LONG)std::lround(std::max(-2147483648.0, std::min(2147483647.0, v))); };
    h.rclFrame = {f(bounds_.left * 100.0 / pxPerMmX), f(bounds_.top * 100.0 / pxPerMmY),
                  f(bounds_.right * 100.0 / pxPerMmX), f(bounds_.bottom * 100.0 / pxPerMmY)};
  } else {
    h.rclFrame = {0, 0, 0, 0};
  }
  h.dSignature = ENHMETA_SIGNATURE;
  h.nVersion = 0x10000;
  h.nBytes = (DWORD)buf_.size();
  h.nRecords = (DWORD)(records_ + 1);
  h.nHandles = (WORD)(peak_ + 1);
  h.nDescription = (DWORD)(descBytes / 2);
  h.offDescription = descBytes ? (DWORD)sizeof(ENHMETAHEADER) : 0;
  h.nPalEntries = 0;
  h.szlDevice = {dev_.width, dev_.height};
  h.szlMillimeters = {(LONG)std::lround(dev_.mmWidth), (LONG)std::lround(dev_.mmHeight)};
  h.szlMicrometers = {(LONG)std::lround(dev_.mmWidth * 1000), (LONG)std::lround(dev_.mmHeight * 1000)};
  memset(buf_.data(), 0, headSize);
  memcpy(buf_.data(), &h, sizeof(h));
  if (descBytes) memcpy(buf_.data() + sizeof(h), desc_.data(), desc_.size() * 2);
  base::ByteBuffer out = std::move(buf_);
  buf_.clear();
  mapped_ = 0;
  return out;
}

}  // namespace cvx::gdi
