// Recording of GDI calls as enhanced-metafile records (metafile DCs and the
// pages of printer DCs). Internal to platform/gdi.
// Layer: internal to platform/gdi
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/base/bytes.h"
#include "platform/gdi/internal.h"

namespace cvx::gdi {

class EmfRecorder {
 public:
  // `device` is the reference device (pixels and millimetres of the page);
  // `frame` in 0.01 mm, or null to take the drawing's bounds.
  EmfRecorder(const DeviceInfo& device, const RECT* frame, std::u16string description);

  void Add(uint32_t type, const void* body, size_t size);
  // A record of `size` body bytes whose body the caller writes in place
  // (all of it, before the next record): a bitmap goes into the page
  // without a copy of its own. The padding after the body is cleared.
  uint8_t* Append(uint32_t type, size_t size);
  // Room for `more` bytes of records beyond those recorded, taken at once
  // (a metafile played into the recording records about its own size).
  void Reserve(size_t more);
  void Add0(uint32_t type) { Add(type, nullptr, 0); }
  void AddU32(uint32_t type, uint32_t v) { Add(type, &v, 4); }
  void AddPoint(uint32_t type, LONG x, LONG y) {
    LONG v[2] = {x, y};
    Add(type, v, 8);
  }
  void AddRect(uint32_t type, LONG l, LONG t, LONG r, LONG b) {
    LONG v[4] = {l, t, r, b};
    Add(type, v, 16);
  }
  // Points with the bounds first (POLYLINE, POLYGON, POLYBEZIER...): the
  // 16-bit form when every coordinate fits.
  void AddPoly(uint32_t type32, uint32_t type16, const POINT* pts, DWORD count);
  void AddPolyPoly(uint32_t type32, uint32_t type16, const POINT* pts, const DWORD* counts, DWORD polys);

  // Makes sure the object has a metafile handle (emits its creation record)
  // and selects it.
  void Select(const ObjPtr& obj);
  void Delete(const ObjPtr& obj);

  void AddBounds(double x0, double y0, double x1, double y1);
  // The whole metafile: the header is written in front of the records,
  // where its room was kept from the start, and the bytes are handed over.
  base::ByteBuffer Finish();
  size_t Records() const { return records_; }

 private:
  uint32_t Create(const ObjPtr& obj);
  size_t HeaderSize() const;
  // room for `capacity` bytes
  void Grow(size_t capacity);
  // the pages of the room up to `end` and a little beyond mapped in at once
  // (a large buffer's pages would each cost a fault as they are first written)
  void MapIn(size_t end);
  base::ByteBuffer buf_;  // the header's room, then the records
  size_t mapped_ = 0;     // the room's bytes below this are mapped in
  size_t records_ = 0;
  std::map<const Object*, std::pair<ObjPtr, uint32_t>> handles_;
  std::vector<bool> slots_;
  uint32_t peak_ = 0;
  DeviceInfo dev_;
  bool haveFrame_ = false;
  RECT frame_{};
  bool haveBounds_ = false;
  RECT bounds_{0, 0, -1, -1};
  std::u16string desc_;
};

}  // namespace cvx::gdi
