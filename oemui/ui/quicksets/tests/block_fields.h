// Where each DEVMODE field a quick set keeps lies in its settings block:
// DEVMODE offset, block offset, the field's width in the DEVMODE and the
// width of its slot in the block (16-bit and 8-bit fields in 32-bit slots
// are sign-extended). Worked out from the block's layout table.
#pragma once

#include <cstddef>
#include <vector>

namespace qstest {

struct BlockField {
  size_t dm, block;
  int width;
  int slot;
};

inline std::vector<BlockField> BlockFields() {
  std::vector<BlockField> fields = {
      {50, 0, 2, 2},      {48, 2, 2, 2},      {52, 4, 2, 2},      {3068, 8, 4, 4},    {3072, 12, 2, 4},
      {3074, 16, 2, 4},   {3076, 20, 4, 4},   {3080, 24, 2, 4},   {3092, 28, 2, 4},   {3094, 32, 2, 4},
      {3096, 36, 2, 4},   {3098, 40, 2, 4},   {1848, 44, 4, 4},   {1852, 48, 2, 4},   {1856, 52, 4, 4},
      {1860, 56, 4, 4},   {1864, 60, 4, 4},   {1868, 64, 2, 4},   {1872, 68, 4, 4},   {1876, 72, 4, 4},
      {1880, 76, 4, 4},   {1884, 80, 4, 4},   {1812, 600, 4, 4},  {1816, 604, 2, 4},  {1820, 608, 4, 4},
      {1824, 612, 2, 4},  {1836, 616, 4, 4},  {1844, 620, 4, 4},  {1912, 628, 4, 4},  {1916, 632, 4, 4},
      {2948, 1664, 4, 4}, {3028, 1668, 4, 4}, {3032, 1672, 4, 4}, {3036, 1676, 4, 4}, {3048, 1680, 4, 4},
      {132, 1684, 4, 4},  {188, 1688, 4, 4},  {196, 1692, 4, 4},  {200, 1696, 2, 4},  {204, 1700, 4, 4},
      {208, 1704, 4, 4},  {7276, 1868, 4, 4}, {7280, 1872, 4, 4}, {7284, 1876, 4, 4}, {3124, 1944, 4, 4},
      {5260, 2020, 2, 2}, {5264, 2024, 4, 4}, {219, 2028, 1, 1},  {220, 2029, 1, 1},  {232, 2040, 4, 4},
  };
  for (int i = 0; i < 7; ++i) fields.push_back({size_t(212 + i), size_t(1708 + 4 * i), 1, 4});
  for (int i = 0; i < 8; ++i) fields.push_back({size_t(221 + i), size_t(2030 + i), 1, 1});
  for (int i = 0; i < 25; ++i) fields.push_back({size_t(7160 + 4 * i), size_t(1736 + 4 * i), 4, 4});
  for (int i = 0; i < 8; ++i) fields.push_back({size_t(7260 + 2 * i), size_t(1836 + 4 * i), 2, 4});
  for (int i = 0; i < 9; ++i) fields.push_back({size_t(8036 + 4 * i), size_t(1948 + 4 * i), 4, 4});
  for (int i = 0; i < 4; ++i) fields.push_back({size_t(8092 + 4 * i), size_t(2004 + 4 * i), 4, 4});
  return fields;
}

// The value the block's slot should hold for the DEVMODE's bytes.
inline unsigned SlotValue(const unsigned char* dm, const BlockField& f) {
  unsigned v = 0;
  for (int b = 0; b < f.width; ++b) v |= unsigned(dm[f.dm + size_t(b)]) << (8 * b);
  if (f.width == 1) v = unsigned(int(static_cast<signed char>(v)));
  if (f.width == 2) v = unsigned(int(static_cast<short>(v)));
  if (f.slot < 4) v &= (1u << (8 * f.slot)) - 1;
  return v;
}

inline unsigned SlotBytes(const unsigned char* block, const BlockField& f) {
  unsigned v = 0;
  for (int b = 0; b < f.slot; ++b) v |= unsigned(block[f.block + size_t(b)]) << (8 * b);
  return v;
}

}  // namespace qstest
