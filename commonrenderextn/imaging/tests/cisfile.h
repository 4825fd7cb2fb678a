// Test helper: builds "CIS " colour-table files byte by byte.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cistest {

// bigEndian, dimensions and dataKind reach only the header; points[0][0] also sizes the node data.
// tableCount must stay at 4 or below, the number of slots in the header.
struct TableSet {
  bool bigEndian = true;
  uint16_t tableCount = 3;
  uint16_t dimensions = 3;
  uint16_t points[4][4] = {{17, 17, 17, 0}, {17, 17, 17, 0}, {17, 17, 17, 0}, {17, 17, 17, 0}};
  uint16_t dataKind[4] = {0, 0, 0, 0};
  // value of table t at node (r, g, b)
  std::function<uint8_t(int t, int r, int g, int b)> node = [](int, int, int, int) { return 0; };
  std::vector<uint8_t> grey;  // 256 bytes, or empty
};

// Overwrites four bytes in place, so f must already reach at + 4. Directory offsets stay
// big-endian even for a set whose bigEndian is false.
inline void Put32Be(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  f[at] = uint8_t(v >> 24);
  f[at + 1] = uint8_t(v >> 16);
  f[at + 2] = uint8_t(v >> 8);
  f[at + 3] = uint8_t(v);
}

inline std::vector<uint8_t> Header(const TableSet& s) {
  std::vector<uint8_t> h(512, 0);
  auto put16 = [&](size_t at, uint16_t v) {
    if (s.bigEndian) {
      h[at] = uint8_t(v >> 8);
      h[at + 1] = uint8_t(v);
    } else {
      h[at] = uint8_t(v);
      h[at + 1] = uint8_t(v >> 8);
    }
  };
  const uint8_t be[4] = {0x43, 0x49, 0x53, 0x20};
  for (int i = 0; i < 4; ++i) h[i] = s.bigEndian ? be[i] : be[3 - i];
  // Fills all four slots whatever tableCount says; table 1, dimension 2 lands at 6 + 8 + 4 = 18.
  for (int t = 0; t < 4; ++t)
    for (int d = 0; d < 4; ++d) put16(6 + 8 * t + 2 * d, s.points[t][d]);
  put16(50, s.tableCount);
  put16(52, s.dimensions);
  for (int t = 0; t < 4; ++t) put16(56 + 2 * t, s.dataKind[t]);
  return h;
}

// A file with the given sets at selectors 0.. and their grey blocks at
// directory entry s + greyDistance.
inline std::vector<uint8_t> File(const std::vector<TableSet>& sets, int greyDistance = 16) {
  // The directory has 64 entries of four bytes, so s + greyDistance must stay below 64. An entry
  // left at 0 means no block was written for it.
  std::vector<uint8_t> f(256, 0);
  for (size_t s = 0; s < sets.size(); ++s) {
    // The offset is taken before the header is appended, so the first set starts at 256.
    Put32Be(f, 4 * s, uint32_t(f.size()));
    const auto h = Header(sets[s]);
    f.insert(f.end(), h.begin(), h.end());
    // One edge length serves all axes and tables, with b varying fastest: 17 points give 4913
    // bytes a table.
    const int p = sets[s].points[0][0];
    for (int t = 0; t < sets[s].tableCount; ++t)
      for (int r = 0; r < p; ++r)
        for (int g = 0; g < p; ++g)
          for (int b = 0; b < p; ++b) f.push_back(sets[s].node(t, r, g, b));
    if (!sets[s].grey.empty()) {
      Put32Be(f, 4 * (s + greyDistance), uint32_t(f.size()));
      f.insert(f.end(), sets[s].grey.begin(), sets[s].grey.end());
    }
  }
  return f;
}

}  // namespace cistest
