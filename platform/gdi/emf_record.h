// Recording of GDI calls as enhanced-metafile records (metafile DCs and the
// pages of printer DCs). Internal to platform/gdi.
// Layer: internal to platform/gdi
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/gdi/internal.h"

namespace cvx::gdi {

class EmfRecorder {
 public:
  // `device` is the reference device (pixels and millimetres of the page);
  // `frame` in 0.01 mm, or null to take the drawing's bounds.
  EmfRecorder(const DeviceInfo& device, const RECT* frame, std::u16string description);

  void Add(uint32_t type, const void* body, size_t size);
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
  // A packed DIB of a surface region for the bitmap records.
  static std::vector<uint8_t> DibFromSurface(const Surface& s, int x, int y, int w, int h, size_t* infoSize);

  void AddBounds(double x0, double y0, double x1, double y1);
  std::vector<uint8_t> Finish();
  size_t Records() const { return records_; }

 private:
  uint32_t Create(const ObjPtr& obj);
  std::vector<uint8_t> buf_;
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
