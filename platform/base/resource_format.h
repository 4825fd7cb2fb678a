// The layout of a module's resource tables, as the resource compiler writes
// them into the ELF section ".cvxrsrc" of a shared object and as the loader
// reads them back, from the mapped image or straight from the file.
//
// Everything is little-endian; offsets count from the start of the blob.
//
//   header   32 bytes   RsrcHeader
//   entries  20 bytes each, sorted by (type, name, language), no duplicates
//   names    WORD length + UTF-16 units (no terminator), 2-byte aligned
//   data     each resource's bytes, 8-byte aligned
//
// A type or a name is either an integer id (1..65535) or, with kRsrcNamed
// set, the offset of a counted name. Named keys sort before ids; names
// compare with ASCII letters folded to upper case (RsrcCompareNames), ids
// numerically; languages ascend.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace cvx::rsrc {

inline constexpr char kRsrcSection[] = ".cvxrsrc";
inline constexpr char kRsrcMagic[8] = {'C', 'V', 'X', 'R', 'S', 'R', 'C', 0};
inline constexpr uint32_t kRsrcVersion = 1;
inline constexpr uint32_t kRsrcNamed = 0x80000000u;
inline constexpr uint32_t kRsrcDataAlign = 8;

struct RsrcHeader {
  char magic[8];
  uint32_t version;
  uint32_t headerSize;   // 32
  uint32_t totalSize;    // of the whole blob
  uint32_t entryCount;
  uint32_t entryOffset;  // of the entry array
  uint32_t reserved;     // 0
};
static_assert(sizeof(RsrcHeader) == 32);

struct RsrcEntry {
  uint32_t type;  // id, or kRsrcNamed | name offset
  uint32_t name;  // id, or kRsrcNamed | name offset
  uint16_t language;
  uint16_t reserved;  // 0
  uint32_t dataOffset;
  uint32_t dataSize;
};
static_assert(sizeof(RsrcEntry) == 20);

// Case-folding used for resource names (type and resource names given as
// strings): ASCII letters compare without regard to case, other units as
// they are.
inline char16_t RsrcFold(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

inline int RsrcCompareNames(std::u16string_view a, std::u16string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    char16_t x = RsrcFold(a[i]), y = RsrcFold(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// A type or resource name in sortable form.
struct RsrcKey {
  bool named = false;
  uint16_t id = 0;
  std::u16string_view name;
};

// Named keys first (by folded name), then ids.
inline int RsrcCompareKeys(const RsrcKey& a, const RsrcKey& b) {
  if (a.named != b.named) return a.named ? -1 : 1;
  if (a.named) return RsrcCompareNames(a.name, b.name);
  if (a.id == b.id) return 0;
  return a.id < b.id ? -1 : 1;
}

}  // namespace cvx::rsrc
