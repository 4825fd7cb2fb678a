/*
 * Reads and writes little-endian data and prepares large blocks for writing. Each read checks the
 * bytes left before moving the position, and longer reads build on shorter ones: CountedBytes
 * calls U32, then Bytes, which calls Take. The writer's counted forms put a 32-bit count first,
 * which is what the reader's counted forms expect.
 */
#include "platform/base/bytes.h"

#include <sys/mman.h>

#include <cstring>

namespace cvx::base {

// Later failures don't replace the first message, so the error names where reading first went
// wrong.
bool ByteReader::Fail(const std::string& what) {
  if (error.empty()) error = what + " at offset " + std::to_string(Offset());
  return false;
}

bool ByteReader::U8(uint8_t* v) {
  if (!Has(1)) return Fail("unexpected end of data");
  *v = p_[pos_++];
  return true;
}

bool ByteReader::U16(uint16_t* v) {
  if (!Has(2)) return Fail("unexpected end of data");
  *v = LoadLe16(p_ + pos_);
  pos_ += 2;
  return true;
}

bool ByteReader::U32(uint32_t* v) {
  if (!Has(4)) return Fail("unexpected end of data");
  *v = LoadLe32(p_ + pos_);
  pos_ += 4;
  return true;
}

bool ByteReader::I32(int32_t* v) {
  uint32_t u;
  if (!U32(&u)) return false;
  *v = (int32_t)u;
  return true;
}

bool ByteReader::U64(uint64_t* v) {
  if (!Has(8)) return Fail("unexpected end of data");
  *v = LoadLe64(p_ + pos_);
  pos_ += 8;
  return true;
}

bool ByteReader::Skip(size_t k) {
  if (!Has(k)) return Fail("unexpected end of data");
  pos_ += k;
  return true;
}

bool ByteReader::Seek(size_t pos) {
  if (pos > n_) return Fail("position past the end of data");
  pos_ = pos;
  return true;
}

bool ByteReader::Take(size_t k, const uint8_t** view) {
  if (!Has(k)) return Fail("unexpected end of data");
  *view = p_ + pos_;
  pos_ += k;
  return true;
}

bool ByteReader::Bytes(size_t k, std::vector<uint8_t>* out) {
  const uint8_t* v = nullptr;
  if (!Take(k, &v)) return false;
  out->assign(v, v + k);
  return true;
}

bool ByteReader::CountedBytes(std::vector<uint8_t>* out) {
  uint32_t len = 0;
  if (!U32(&len)) return false;
  // The count is already consumed here, so on failure the position stays four bytes past where the
  // call began.
  if (!Has(len)) return Fail("data runs past the end");
  return Bytes(len, out);
}

bool ByteReader::CountedString16(std::u16string* s, size_t maxChars, const char* what) {
  uint32_t len = 0;
  if (!U32(&len)) return false;
  if (len > maxChars) return Fail(std::string(what) + " longer than allowed");
  // Halving the bytes left avoids doubling an untrusted count. With 7 bytes left, 7 / 2 = 3, so a
  // count of 4 fails before anything is resized.
  if (Left() / 2 < len) return Fail(std::string(what) + " runs past the end of data");
  s->resize(len);
  for (uint32_t i = 0; i < len; ++i) (*s)[i] = (char16_t)LoadLe16(p_ + pos_ + 2 * (size_t)i);
  pos_ += 2 * (size_t)len;
  return true;
}

void ByteWriter::Append(const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  if (n) out.insert(out.end(), b, b + n);
}

void ByteWriter::CountedBytes(const std::vector<uint8_t>& b) {
  U32((uint32_t)b.size());
  out.insert(out.end(), b.begin(), b.end());
}

void ByteWriter::CountedString16(std::u16string_view s) {
  U32((uint32_t)s.size());
  for (char16_t c : s) U16((uint16_t)c);
}

void ByteWriter::PadTo(size_t multiple) {
  while (multiple > 1 && out.size() % multiple) out.push_back(0);
}

void MapInForWriting(void* p, size_t n) {
  constexpr uintptr_t kPage = 4096;
  if (!p || n < (size_t{256} << 10)) return;
  const auto at = reinterpret_cast<uintptr_t>(p);
  // Rounds the start up and the end down, so only pages wholly inside the block are touched:
  // 0x40000 bytes at 0x1100 give 0x2000 to 0x41000.
  const uintptr_t from = (at + kPage - 1) & ~(kPage - 1), to = (at + n) & ~(kPage - 1);
  // a system without it takes the faults as before
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}

}  // namespace cvx::base
