#include "platform/gfx/metafile.h"

#include <uemf.h>
#include <uemf_safe.h>

#include <algorithm>
#include <cstring>

#include "platform/base/bytes.h"

namespace cvx::gfx {

namespace {
constexpr size_t kHeaderMin = 88;
constexpr uint32_t kSignature = 0x464D4520;  // " EMF"
}  // namespace

uint32_t MetaRecord::U32(uint32_t off) const {
  return (uint64_t)off + 4 <= bodySize() ? base::LoadLe32(body() + off) : 0;
}

int16_t MetaRecord::I16(uint32_t off) const {
  return (uint64_t)off + 2 <= bodySize() ? (int16_t)base::LoadLe16(body() + off) : 0;
}

float MetaRecord::F32(uint32_t off) const {
  uint32_t v = U32(off);
  float f;
  memcpy(&f, &v, 4);
  return f;
}

RECT MetaRecord::Rect(uint32_t off) const { return {I32(off), I32(off + 4), I32(off + 8), I32(off + 12)}; }

bool MetaReader::Fail(const std::string& why) {
  if (error_.empty()) error_ = why;
  done_ = true;
  return false;
}

bool MetaReader::Open(const uint8_t* d, size_t n, std::string* why) {
  *this = MetaReader{};
  auto fail = [&](const char* m) {
    error_ = m;
    done_ = true;
    if (why) *why = m;
    return false;
  };
  if (!d || n < kHeaderMin) return fail("the data is too short for a metafile header");
  if (base::LoadLe32(d) != U_EMR_HEADER) return fail("the data does not start with a metafile header");
  uint32_t hs = base::LoadLe32(d + 4);
  if (hs < kHeaderMin || hs > n || hs % 4) return fail("the metafile header has a bad size");
  if (base::LoadLe32(d + 40) != kSignature) return fail("the metafile signature is missing");
  data_ = d;
  size_ = n;
  return true;
}

uint32_t MetaReader::Handles() const {
  return data_ ? std::max<uint32_t>(base::LoadLe32(data_ + 56) & 0xFFFF, 1) : 1;
}

size_t MetaReader::Bytes() const {
  if (!data_) return 0;
  uint32_t nBytes = base::LoadLe32(data_ + 48);
  return nBytes >= kHeaderMin && nBytes <= size_ ? nBytes : size_;
}

bool MetaReader::Next(MetaRecord* r) {
  if (done_ || !data_) return false;
  std::string at = "record " + std::to_string(index_);
  if (off_ >= size_) return Fail("the metafile has no end-of-file record");
  if (size_ - off_ < 8) return Fail("the metafile ends inside a record header at byte " + std::to_string(off_));
  uint32_t type = base::LoadLe32(data_ + off_), n = base::LoadLe32(data_ + off_ + 4);
  if (n < 8 || n % 4) return Fail(at + " has a bad size " + std::to_string(n));
  std::string kind = at + " (type " + std::to_string(type) + ")";
  if (n > size_ - off_) return Fail(kind + " runs past the end of the metafile");
  const uint8_t* p = data_ + off_;
  if (type >= U_EMR_MIN && type <= U_EMR_MAX && type != U_EMR_HEADER && !U_emf_record_safe((const char*)p))
    return Fail(kind + " is damaged: its contents run past its size");
  r->type = type;
  r->size = n;
  r->bytes = p;
  r->index = index_++;
  off_ += n;
  if (type == U_EMR_EOF) done_ = true;
  return true;
}

bool MetaReader::Check(const uint8_t* data, size_t size, std::string* why) {
  MetaReader rd;
  if (!rd.Open(data, size, why)) return false;
  MetaRecord r;
  while (rd.Next(&r)) {
  }
  if (rd.Failed()) {
    if (why) *why = rd.Error();
    return false;
  }
  return true;
}

}  // namespace cvx::gfx
