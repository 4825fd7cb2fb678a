// Little-endian bytes: loads and stores at offsets already checked, a reader
// that checks every read against the end of its data (and says where it
// stopped), and a writer that appends.
// Layer: internal to the platform
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cvx::base {

// An allocator whose containers leave the bytes they grow by unset: for a
// buffer whose new bytes are written right after it grows (a record, a page
// read back), so that they are not cleared first for nothing.
template <class T>
struct UninitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitAllocator<U>;
  };
  UninitAllocator() = default;
  template <class U>
  UninitAllocator(const UninitAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
// Bytes that resize() leaves unset.
using ByteBuffer = std::vector<uint8_t, UninitAllocator<uint8_t>>;

// Maps in at once the pages of [p, p + n), a large block about to be written
// through (a page read in, a recording): a block that large is one the
// allocator maps afresh, and the kernel would otherwise take a fault for each
// of its pages as it is first written (a few milliseconds for a page of
// 2 MB). Blocks under 256 KB are left alone.
void MapInForWriting(void* p, size_t n);

inline uint16_t LoadLe16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
inline uint32_t LoadLe32(const uint8_t* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
inline uint64_t LoadLe64(const uint8_t* p) { return LoadLe32(p) | ((uint64_t)LoadLe32(p + 4) << 32); }
inline int16_t LoadLeI16(const uint8_t* p) { return (int16_t)LoadLe16(p); }
inline int32_t LoadLeI32(const uint8_t* p) { return (int32_t)LoadLe32(p); }
inline float LoadLeF32(const uint8_t* p) {
  uint32_t v = LoadLe32(p);
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}
inline uint32_t LoadBe32(const uint8_t* p) {
  return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | (uint32_t)p[3];
}
inline void StoreLe16(uint8_t* p, uint16_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}
inline void StoreLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}
inline void StoreLe64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = (uint8_t)(v >> (8 * i));
}
inline void AppendLe16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back((uint8_t)v);
  out.push_back((uint8_t)(v >> 8));
}
inline void AppendLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back((uint8_t)(v >> (8 * i)));
}
inline void AppendLe64(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back((uint8_t)(v >> (8 * i)));
}

// Reads forward through `n` bytes. A read that would pass the end fails,
// reads nothing and keeps the first failure in `error` with its offset
// (counted from `base`, the data's place in its file).
class ByteReader {
 public:
  ByteReader(const void* p, size_t n, size_t base = 0) : p_(static_cast<const uint8_t*>(p)), n_(p ? n : 0), base_(base) {}
  std::string error;

  bool Done() const { return pos_ == n_; }
  size_t Pos() const { return pos_; }
  size_t Offset() const { return base_ + pos_; }
  size_t Left() const { return n_ - pos_; }
  bool Has(size_t k) const { return n_ - pos_ >= k; }

  bool U8(uint8_t* v);
  bool U16(uint16_t* v);
  bool U32(uint32_t* v);
  bool I32(int32_t* v);
  bool U64(uint64_t* v);
  bool Skip(size_t k);
  bool Seek(size_t pos);
  // A view of the next `k` bytes.
  bool Take(size_t k, const uint8_t** view);
  bool Bytes(size_t k, std::vector<uint8_t>* out);
  // A 32-bit count and that many bytes.
  bool CountedBytes(std::vector<uint8_t>* out);
  // A 32-bit count and that many UTF-16 code units, at most `maxChars`;
  // `what` names the text in the error.
  bool CountedString16(std::u16string* s, size_t maxChars, const char* what);
  bool Fail(const std::string& what);

 private:
  const uint8_t* p_;
  size_t n_;
  size_t pos_ = 0;
  size_t base_;
};

class ByteWriter {
 public:
  std::vector<uint8_t> out;
  void U8(uint8_t v) { out.push_back(v); }
  void U16(uint16_t v) { AppendLe16(out, v); }
  void U32(uint32_t v) { AppendLe32(out, v); }
  void I32(int32_t v) { AppendLe32(out, (uint32_t)v); }
  void U64(uint64_t v) { AppendLe64(out, v); }
  void Append(const void* p, size_t n);
  void CountedBytes(const std::vector<uint8_t>& b);
  void CountedString16(std::u16string_view s);
  void PadTo(size_t multiple);
};

// A parser's failure: `text` into `*error` when the caller asked for it;
// returns false for `return SetError(...)`.
inline bool SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

}  // namespace cvx::base
