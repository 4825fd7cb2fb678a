// A clip for the renderer tests whose region hands out the given rectangles,
// `room` per batch, as the engine's complex clips do.
#pragma once

#include <vector>

#include "commonrenderextn/imaging/clipenum.h"

class CListedClip : public CClipEnumerator {
 public:
  CListedClip(const RECTL& bounds, std::vector<RECTL> rects, ULONG room = 32) : m_rects(std::move(rects)), m_room(room) {
    m_co.iDComplexity = DC_COMPLEX;
    m_co.rclBounds = bounds;
    VSetBounds(&bounds, &m_co);
  }
  void VEnumStart() override { m_pos = 0; }
  BOOL BEnum() override {
    m_batch.c = 0;
    while (m_batch.c < m_room && m_pos < m_rects.size()) m_batch.arcl[m_batch.c++] = m_rects[m_pos++];
    return m_pos < m_rects.size();
  }

 private:
  CLIPOBJ m_co = {};
  std::vector<RECTL> m_rects;
  ULONG m_room;
  size_t m_pos = 0;
};
