// The one reader of enhanced metafiles (files, pages of spool files): checks
// the header, then each record against its own size and the end of the data
// as it walks, and hands out records whose fields read within their bounds.
// Internal to the platform.
// Layer: internal to the platform
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/wintypes.h"

namespace cvx::gfx {

// One record: its type and bytes (the eight-byte record header included).
struct MetaRecord {
  uint32_t type = 0, size = 0;
  const uint8_t* bytes = nullptr;
  size_t index = 0;  // its place in the metafile, from 0

  const uint8_t* body() const { return bytes + 8; }
  uint32_t bodySize() const { return size - 8; }
  bool Has(uint32_t n) const { return bodySize() >= n; }
  // Body fields at a byte offset; 0 when they lie past the record's end.
  uint32_t U32(uint32_t off) const;
  int32_t I32(uint32_t off) const { return (int32_t)U32(off); }
  int16_t I16(uint32_t off) const;
  float F32(uint32_t off) const;
  RECT Rect(uint32_t off) const;
};

class MetaReader {
 public:
  // Checks the header (type, size, signature); false with `why` set when the
  // data is no enhanced metafile.
  bool Open(const uint8_t* data, size_t size, std::string* why);
  // Entries of the object table the records use (at least one).
  uint32_t Handles() const;
  // The header's own byte count when it fits the data, else the data's size.
  size_t Bytes() const;
  // The next record, up to and including the end-of-file record. False after
  // it, or when the chain of records is broken (a size past the end of the
  // data): then Error() says why. A record's contents are not looked at
  // here: a record whose own fields run past its size is handed out all the
  // same (the chain of records goes on), and CheckContents refuses it.
  bool Next(MetaRecord* r);
  bool Failed() const { return !error_.empty(); }
  const std::string& Error() const { return error_; }
  const uint8_t* data() const { return data_; }

  // Header and every record, up to an end-of-file record, each one's
  // contents checked as playback checks them (CheckContents).
  static bool Check(const uint8_t* data, size_t size, std::string* why);
  // Whether a record's own fields (counts, offsets) stay within its size,
  // and what it points at within itself: bitmaps (header, colour table,
  // bits, scan ranges) and text (characters and spacing). A record that
  // fails is left out when played. (Checked when a record is played, not
  // as it is read: a band's player reads past most of a page's records.)
  static bool CheckContents(const MetaRecord& r, std::string* why);
  // Whether a bitmap record's picture is a JPEG or PNG image (compression
  // BI_JPEG or BI_PNG), which only a printer that takes such images would
  // draw: the player leaves the record out and counts it as skipped.
  static bool EmbeddedImage(const MetaRecord& r);

 private:
  bool Fail(const std::string& why);
  const uint8_t* data_ = nullptr;
  size_t size_ = 0, off_ = 0, index_ = 0;
  bool done_ = false;
  std::string error_;
};

}  // namespace cvx::gfx
