// PFM files for the font tests, built from the format's field offsets: a
// header of 117 bytes, the width table of a proportional font, the 30-byte
// extension, the face name, an EXTTEXTMETRIC, a kerning table and the
// driver information with its selection data.
#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "platform/windows.h"

namespace pfmtest {

using Bytes = std::vector<BYTE>;

inline void Put16(Bytes& b, size_t at, unsigned v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = BYTE(v);
  b[at + 1] = BYTE(v >> 8);
}
inline void Put32(Bytes& b, size_t at, unsigned v) {
  if (b.size() < at + 4) b.resize(at + 4);
  for (int i = 0; i < 4; i++) b[at + i] = BYTE(v >> (8 * i));
}
inline unsigned Get16(const Bytes& b, size_t at) { return b[at] | (b[at + 1] << 8); }
inline unsigned Get32(const Bytes& b, size_t at) { return Get16(b, at) | (Get16(b, at + 2) << 16); }

struct PfmShape {
  BYTE first = 'A', last = 'C';
  BYTE pitch = 1;  // bit 0: proportional
  unsigned weight = 0;
  bool kerning = true;
  bool etm = true;
  std::string face = "Corvane Sans";
  std::string selection = "\x1B(s1p12v0s0b4099T";
};

inline Bytes MakePfm(const PfmShape& s) {
  Bytes b(117, 0);
  Put16(b, 0, 0x0100);
  Put16(b, 70, 300);  // dfVertRes
  Put16(b, 72, 300);  // dfHorizRes
  Put16(b, 74, 40);   // dfAscent
  Put16(b, 76, 8);    // dfInternalLeading
  Put16(b, 83, s.weight);
  Put16(b, 88, 50);   // dfPixHeight
  b[90] = s.pitch;
  Put16(b, 91, 24);   // dfAvgWidth
  Put16(b, 93, 30);   // dfMaxWidth
  b[95] = s.first;
  b[96] = s.last;
  if (s.pitch & 1)
    for (int i = 0; i <= s.last - s.first + 1; i++) Put16(b, b.size(), 20 + i);
  const size_t ext = b.size();
  b.resize(ext + 30, 0);
  const size_t face = b.size();
  for (char c : s.face) b.push_back(BYTE(c));
  b.push_back(0);
  Put32(b, 105, (unsigned)face);
  if (s.etm) {
    const size_t etm = b.size();
    b.resize(etm + 52, 0);
    Put16(b, etm + 12, 1000);  // etmMasterUnits
    Put16(b, etm + 32, 100);   // etmUnderlineOffset
    Put16(b, etm + 48, 3);     // etmKernPairs
    Put32(b, ext + 2, (unsigned)etm);
  }
  if (s.kerning) {
    const size_t kern = b.size();
    for (auto [x, y, amount] : {std::tuple{'B', 'A', -5}, {'A', 'B', -6}, {'A', 'A', -7}}) {
      b.push_back(BYTE(x));
      b.push_back(BYTE(y));
      Put16(b, b.size(), (unsigned)(amount & 0xFFFF));
    }
    b.insert(b.end(), {0, 0, 0, 0});
    Put32(b, ext + 14, (unsigned)kern);
  }
  const size_t driver = b.size();
  b.resize(driver + 28, 0);
  const size_t selection = b.size();
  for (char c : s.selection) b.push_back(BYTE(c));
  b.push_back(0);
  Put32(b, driver + 8, (unsigned)selection);
  Put32(b, ext + 22, (unsigned)driver);
  Put32(b, 2, (unsigned)b.size());  // dfSize
  return b;
}

}  // namespace pfmtest
