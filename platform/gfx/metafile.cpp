/*
 * Walks an enhanced metafile held in memory, record by record, and judges the contents of single
 * records apart from that walk. Open has to accept the data before Next hands anything out.
 * Records point into the caller's buffer, which is not copied, so it must outlive the reader and
 * its records. The first failure is kept and ends the walk, while a record refused by
 * CheckContents leaves the reader's state alone. Check joins the two and stops at the first fault
 * of either kind.
 */
#include "platform/gfx/metafile.h"

#include <uemf.h>
#include <uemf_safe.h>

#include <algorithm>
#include <cstring>

#include "platform/base/bytes.h"
#include "platform/gfx/region.h"

namespace cvx::gfx {

namespace {
// Open, Handles and Bytes read header fields at offsets up to 56 with no bounds check of their
// own; they rely on this minimum.
constexpr size_t kHeaderMin = 88;
constexpr uint32_t kSignature = 0x464D4520;  // " EMF"

// Records whose contents CheckContents checks in full, as playback reads
// them: their bitmaps may carry colour tables shorter than the bit depth
// implies, which the generic checks refuse.
bool OwnContentChecks(uint32_t type) {
  switch (type) {
    case U_EMR_BITBLT:
    case U_EMR_STRETCHBLT:
    case U_EMR_ALPHABLEND:
    case U_EMR_TRANSPARENTBLT:
    case U_EMR_STRETCHDIBITS:
    case U_EMR_SETDIBITSTODEVICE:
    case U_EMR_CREATEDIBPATTERNBRUSHPT:
    case U_EMR_CREATEMONOBRUSH:
    case U_EMR_EXTTEXTOUTA:
    case U_EMR_EXTTEXTOUTW:
    case U_EMR_SMALLTEXTOUT:
    case U_EMR_EXTESCAPE:
    case U_EMR_DRAWESCAPE: return true;
  }
  return false;
}
}  // namespace

uint32_t MetaRecord::U32(uint32_t off) const {
  // The sum is made in 64 bits because an offset near the top of 32 bits would wrap to a small
  // number and pass the test.
  return (uint64_t)off + 4 <= bodySize() ? base::LoadLe32(body() + off) : 0;
}

int16_t MetaRecord::I16(uint32_t off) const {
  return (uint64_t)off + 2 <= bodySize() ? (int16_t)base::LoadLe16(body() + off) : 0;
}

float MetaRecord::F32(uint32_t off) const {
  // The bits are copied, not converted; a field past the end gives 0.0 through U32.
  uint32_t v = U32(off);
  float f;
  memcpy(&f, &v, 4);
  return f;
}

RECT MetaRecord::Rect(uint32_t off) const { return {I32(off), I32(off + 4), I32(off + 8), I32(off + 12)}; }

bool MetaReader::Fail(const std::string& why) {
  // The first reason stays, so a later failure cannot hide where the chain broke.
  if (error_.empty()) error_ = why;
  done_ = true;
  return false;
}

bool MetaReader::Open(const uint8_t* d, size_t n, std::string* why) {
  *this = MetaReader{};
  // On failure data_ stays null, so Next returns false, Handles gives 1 and Bytes gives 0.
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
  // The handle count is the low 16 bits of this DWORD; a count of 0 is raised to 1.
  return data_ ? std::max<uint32_t>(base::LoadLe32(data_ + 56) & 0xFFFF, 1) : 1;
}

size_t MetaReader::Bytes() const {
  if (!data_) return 0;
  uint32_t nBytes = base::LoadLe32(data_ + 48);
  // Next does not use this count: it walks to the end-of-file record or the end of the data.
  return nBytes >= kHeaderMin && nBytes <= size_ ? nBytes : size_;
}

bool MetaReader::Next(MetaRecord* r) {
  if (done_ || !data_) return false;
  if (off_ >= size_) return Fail("the metafile has no end-of-file record");
  // The test above has shown off_ below size_, so the subtraction cannot wrap.
  if (size_ - off_ < 8) return Fail("the metafile ends inside a record header at byte " + std::to_string(off_));
  // A size below 8 is refused next: bodySize() would wrap, and a size of 0 would leave the walk on
  // the same record for ever.
  uint32_t type = base::LoadLe32(data_ + off_), n = base::LoadLe32(data_ + off_ + 4);
  // the messages are made only for a record that fails
  if (n < 8 || n % 4) return Fail("record " + std::to_string(index_) + " has a bad size " + std::to_string(n));
  // Compared with the bytes left rather than by adding n to off_, so a huge size cannot overflow
  // the sum.
  if (n > size_ - off_)
    return Fail("record " + std::to_string(index_) + " (type " + std::to_string(type) +
                ") runs past the end of the metafile");
  const uint8_t* p = data_ + off_;
  r->type = type;
  r->size = n;
  r->bytes = p;
  r->index = index_++;
  off_ += n;
  // The end-of-file record is itself handed out. The following call returns false with no error
  // set, which is how callers tell a finished walk from a broken one; bytes after it are not
  // looked at.
  if (type == U_EMR_EOF) done_ = true;
  return true;
}

namespace {

bool Bad(std::string* why, const char* m) {
  if (why) *why = m;
  return false;
}

// A bitmap at offBmi/cbBmi and offBits/cbBits of the record. The colour
// table may be shorter than the bit depth implies; the bits must hold
// `rows` rows (all of them when rows is 0).
bool CheckBitmap(const MetaRecord& r, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits, uint32_t cbBits,
                 uint64_t rows, std::string* why) {
  if (!cbBmi) return true;  // no bitmap: a pattern operation
  // Offsets count from the start of the record, its eight-byte header included, so they are
  // compared with r.size and must be at least 8. Forty bytes cover the header fields read below.
  if (cbBmi < 40 || (uint64_t)offBmi + cbBmi > r.size || (uint64_t)offBits + cbBits > r.size || offBmi < 8)
    return Bad(why, "a bitmap runs past its record");
  const uint8_t* h = r.bytes + offBmi;
  uint32_t biSize = base::LoadLe32(h), compression = base::LoadLe32(h + 16);
  int32_t width = (int32_t)base::LoadLe32(h + 4), height = (int32_t)base::LoadLe32(h + 8);
  uint16_t planes = base::LoadLe16(h + 12), bits = base::LoadLe16(h + 14);
  // A negative height marks rows stored top-down. The limits keep the size sum below far inside 64
  // bits, though it can exceed 32.
  if (biSize < 40 || biSize > cbBmi || width <= 0 || width > 65536 || height == 0 || height > 65536 ||
      height < -65536 || planes != 1)
    return Bad(why, "a bitmap has a header we cannot read");
  // A JPEG or PNG image (biSizeImage bytes of it, within the record): the
  // record is whole, and playback leaves it out (EmbeddedImage).
  if (compression == 4 || compression == 5) return true;
  bool rgb = compression == 0, fields = compression == 3;
  // Depths of 1, 4, 8 and 24 bits must be uncompressed; 16 and 32 may also carry colour masks.
  // Run-length coded bitmaps are refused here.
  if (!((bits == 1 || bits == 4 || bits == 8 || bits == 24) ? rgb : (bits == 16 || bits == 32) && (rgb || fields)))
    return Bad(why, "a bitmap has a format we cannot read");
  // the three masks follow a plain header, and are part of any larger one
  if (fields && ((biSize == 40 && cbBmi < 52) || (biSize > 40 && biSize < 52)))
    return Bad(why, "a bitmap's colour masks run past its header");
  // rows of whole DWORDs
  uint64_t stride = ((uint64_t)width * bits + 31) / 32 * 4;
  uint64_t height64 = height < 0 ? -(int64_t)height : height;
  if (!rows) rows = height64;
  // For example, 10 pixels of 24 bits are 240 bits, rounded up to 32 bytes a row, so 5 rows need
  // cbBits of at least 160.
  if (stride * rows > cbBits) return Bad(why, "a bitmap's bits run past its record");
  return true;
}

bool CheckText(const MetaRecord& r, uint32_t offStr, uint32_t count, uint32_t unit, uint32_t offDx, uint32_t dxUnit,
               std::string* why) {
  // With no characters the offsets are ignored, whatever they hold.
  if (count && (offStr < 8 || (uint64_t)offStr + (uint64_t)count * unit > r.size))
    return Bad(why, "a text string runs past its record");
  // A spacing offset of 0 means the record has no spacing, which is allowed.
  if (count && offDx && (offDx < 8 || (uint64_t)offDx + (uint64_t)count * dxUnit > r.size))
    return Bad(why, "character spacing runs past its record");
  return true;
}

}  // namespace

bool MetaReader::CheckContents(const MetaRecord& r, std::string* why) {
  // The generic libuemf check comes first for the types not listed in OwnContentChecks. The header
  // is left out of it, and a type outside the known range passes.
  if (r.type >= U_EMR_MIN && r.type <= U_EMR_MAX && r.type != U_EMR_HEADER && !OwnContentChecks(r.type) &&
      !U_emf_record_safe((const char*)r.bytes))
    return Bad(why, "its contents run past its size");
  // Sizes given to need, like the offsets given to U32, count from the body, eight bytes into the
  // record. It must come before the reads, since U32 gives 0 for a missing field and that could
  // pass for "no bitmap".
  auto need = [&](uint32_t n) { return r.Has(n) ? true : Bad(why, "the record is too short for its fields"); };
  switch (r.type) {
    case U_EMR_BITBLT:
      // The four bitmap fields lie at 76 to 91, hence the 92 bytes.
      return need(92) && CheckBitmap(r, r.U32(76), r.U32(80), r.U32(84), r.U32(88), 0, why);
    case U_EMR_STRETCHBLT:
    case U_EMR_ALPHABLEND:
    case U_EMR_TRANSPARENTBLT:
      return need(100) && CheckBitmap(r, r.U32(76), r.U32(80), r.U32(84), r.U32(88), 0, why);
    case U_EMR_STRETCHDIBITS:
      return need(72) && CheckBitmap(r, r.U32(40), r.U32(44), r.U32(48), r.U32(52), 0, why);
    case U_EMR_SETDIBITSTODEVICE: {
      if (!need(68)) return false;
      uint32_t offBmi = r.U32(40), cbBmi = r.U32(44), start = r.U32(60), lines = r.U32(64);
      if (!cbBmi) return Bad(why, "a bitmap record has no bitmap");
      // Asking for one row checks the header before the height is read from it; the rows really
      // needed are known only after that.
      if (!CheckBitmap(r, offBmi, cbBmi, r.U32(48), r.U32(52), 1, why)) return false;
      int32_t height = (int32_t)base::LoadLe32(r.bytes + offBmi + 8);
      uint64_t h64 = height < 0 ? -(int64_t)height : height;
      if (!lines || start >= h64) return true;  // no line of the bitmap is drawn
      if ((uint64_t)start + lines > h64) return Bad(why, "a scan range runs past its bitmap");
      // The bits hold just the scan lines sent, not the whole bitmap. With a height of 100, start
      // 20 and 10 lines, ten rows are enough; start 20 and 90 lines would reach 110 and is refused
      // above.
      return CheckBitmap(r, offBmi, cbBmi, r.U32(48), r.U32(52), lines, why);
    }
    case U_EMR_CREATEDIBPATTERNBRUSHPT:
    case U_EMR_CREATEMONOBRUSH:
      if (!need(24)) return false;
      // CheckBitmap accepts a missing bitmap for the blits, so a brush, which needs one, is tested
      // first.
      if (!r.U32(12)) return Bad(why, "a pattern brush has no bitmap");
      return CheckBitmap(r, r.U32(8), r.U32(12), r.U32(16), r.U32(20), 0, why);
    case U_EMR_EXTTEXTOUTA:
    case U_EMR_EXTTEXTOUTW: {
      if (!need(52)) return false;
      uint32_t opts = r.U32(44);
      bool noRect = (opts & 0x100) != 0;  // no rectangle in the record
      if (!need(noRect ? 52 : 68)) return false;
      // Without the 16-byte rectangle the spacing offset moves from 64 to 48. Option 0x2000 gives
      // each character two spacing values, 8 bytes instead of 4.
      return CheckText(r, r.U32(40), r.U32(36), r.type == U_EMR_EXTTEXTOUTW ? 2 : 1, r.U32(noRect ? 48 : 64),
                       (opts & 0x2000) ? 8 : 4, why);
    }
    case U_EMR_SMALLTEXTOUT: {
      if (!need(28)) return false;
      uint32_t opts = r.U32(12), at = (opts & 0x100) ? 28 : 44;
      if (!need(at)) return false;
      // The text has no offset field: it follows the fixed part directly. Adding 8 turns the body
      // offset into a record offset, so text at body offset 28 is passed as 36.
      return CheckText(r, 8 + at, r.U32(8), (opts & 0x200) ? 1 : 2, 0, 0, why);
    }
    case U_EMR_POLYPOLYLINE:
    case U_EMR_POLYPOLYGON:
    case U_EMR_POLYPOLYLINE16:
    case U_EMR_POLYPOLYGON16: {
      // bounds, the number of polygons and of points, the counts, the points
      if (!need(24)) return false;
      // Relies on both 16-bit types being numbered above the 32-bit ones; their points take 4
      // bytes instead of 8.
      bool small = r.type >= U_EMR_POLYPOLYLINE16;
      uint32_t polys = r.U32(16), count = r.U32(20);
      if ((uint64_t)polys * 4 + (uint64_t)count * (small ? 4 : 8) > r.bodySize() - 24)
        return Bad(why, "a point count runs past its record");
      // Summed in 64 bits so that large counts cannot wrap round to the expected total. The size
      // test above also keeps the loop within the record.
      uint64_t sum = 0;
      for (uint32_t i = 0; i < polys; ++i) sum += r.U32(24 + 4 * i);
      if (sum != count) return Bad(why, "polygon counts do not add up to the point count");
      return true;
    }
    case U_EMR_EXTSELECTCLIPRGN: {
      // region size, mode, then the region (none when its size is 0)
      if (!need(8)) return false;
      uint32_t cb = r.U32(0);
      // The subtraction cannot wrap, since need(8) has passed.
      if (cb > r.bodySize() - 8) return Bad(why, "a clip region runs past its record");
      if (cb && !RegionDataFits(r.body() + 8, cb)) return Bad(why, "a clip region is damaged");
      return true;
    }
    case U_EMR_FILLRGN:
    case U_EMR_FRAMERGN:
    case U_EMR_INVERTRGN:
    case U_EMR_PAINTRGN: {
      // bounds, region size, [brush, [frame width and height]], the region
      uint32_t at = r.type == U_EMR_FRAMERGN ? 32 : r.type == U_EMR_FILLRGN ? 24 : 20;
      if (!need(at)) return false;
      uint32_t cb = r.U32(16);
      if (cb > r.bodySize() - at) return Bad(why, "a region runs past its record");
      // Unlike the clip region above, a region of size 0 is not let through here but goes to
      // RegionDataFits as well.
      if (!RegionDataFits(r.body() + at, cb)) return Bad(why, "a region is damaged");
      return true;
    }
    case U_EMR_EXTESCAPE:
    case U_EMR_DRAWESCAPE: {
      // the escape's code and data size, then its data
      if (!need(8)) return false;
      if (r.U32(4) > r.bodySize() - 8) return Bad(why, "escape data runs past its record");
      return true;
    }
  }
  return true;
}

// Does not depend on CheckContents having run: it tests the lengths itself and answers false for a
// record too short to tell.
bool MetaReader::EmbeddedImage(const MetaRecord& r) {
  uint32_t offBmi = 0, cbBmi = 0;
  switch (r.type) {
    case U_EMR_BITBLT:
      if (!r.Has(92)) return false;
      offBmi = r.U32(76), cbBmi = r.U32(80);
      break;
    case U_EMR_STRETCHBLT:
    case U_EMR_ALPHABLEND:
    case U_EMR_TRANSPARENTBLT:
      if (!r.Has(100)) return false;
      offBmi = r.U32(76), cbBmi = r.U32(80);
      break;
    case U_EMR_STRETCHDIBITS:
    case U_EMR_SETDIBITSTODEVICE:
      // Both types keep the bitmap offset and size at 40 and 44, so the shorter minimum of the two
      // serves for both.
      if (!r.Has(68)) return false;
      offBmi = r.U32(40), cbBmi = r.U32(44);
      break;
    case U_EMR_CREATEDIBPATTERNBRUSHPT:
      if (!r.Has(24)) return false;
      offBmi = r.U32(8), cbBmi = r.U32(12);
      break;
    default:
      return false;
  }
  if (cbBmi < 40 || offBmi < 8 || (uint64_t)offBmi + cbBmi > r.size) return false;
  const uint32_t compression = base::LoadLe32(r.bytes + offBmi + 16);
  return compression == 4 || compression == 5;
}

bool MetaReader::Check(const uint8_t* data, size_t size, std::string* why) {
  MetaReader rd;
  if (!rd.Open(data, size, why)) return false;
  MetaRecord r;
  // Next returns false both after the end-of-file record and on a broken chain; Failed() below
  // separates the two.
  while (rd.Next(&r)) {
    std::string w;
    if (!CheckContents(r, &w)) {
      if (why) *why = "record " + std::to_string(r.index) + " (type " + std::to_string(r.type) + "): " + w;
      return false;
    }
  }
  if (rd.Failed()) {
    if (why) *why = rd.Error();
    return false;
  }
  return true;
}

}  // namespace cvx::gfx
