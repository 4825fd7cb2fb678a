// Small scope guards for the sketch's drawing routines: an object a routine
// creates is deleted when the routine ends, and what it selects into a DC is
// selected back first (guards unwind in reverse order of declaration, so
// declare the owned object before its selection).
#pragma once

#include "platform/windows.h"

namespace cvx::sketch {

class GdiObject {
 public:
  explicit GdiObject(HGDIOBJ h) : h_(h) {}
  ~GdiObject() {
    if (h_) DeleteObject(h_);
  }
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
  HGDIOBJ get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  HGDIOBJ h_;
};

class Selection {
 public:
  Selection(HDC dc, HGDIOBJ h) : dc_(dc), old_(h ? SelectObject(dc, h) : nullptr) {}
  ~Selection() {
    if (old_) SelectObject(dc_, old_);
  }
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

class MemoryDC {
 public:
  explicit MemoryDC(HDC like) : h_(CreateCompatibleDC(like)) {}
  ~MemoryDC() {
    if (h_) DeleteDC(h_);
  }
  MemoryDC(const MemoryDC&) = delete;
  MemoryDC& operator=(const MemoryDC&) = delete;
  HDC get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  HDC h_;
};

inline void Line(HDC dc, int x1, int y1, int x2, int y2) {
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
}

}  // namespace cvx::sketch
