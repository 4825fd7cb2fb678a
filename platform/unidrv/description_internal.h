// Shared by the description parser and the parsed-form cache; not for use
// outside platform/unidrv.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unidrv/description.h"

namespace cvx::unidrv {

// A file a description was read from, as the parsed form records it: the
// name an *Include gave (empty for the description itself), the path it was
// found at, and its size and checksums when it was read.
struct SourceFile {
  std::string name;
  std::string path;
  uint64_t size = 0;
  uint32_t crc = 0;
  uint32_t adler = 0;
  // The file's modification time and the time it was read (nanoseconds
  // since 1970). A file read well after its last change and still carrying
  // that time and size is taken as unchanged without reading it again;
  // one changed shortly before it was read (its time may not move when it
  // changes again that quickly) is always compared by its contents.
  int64_t modified = 0;
  int64_t read = 0;
  bool operator==(const SourceFile&) const = default;
};

// The key a feature keyword is indexed by (ASCII lower case).
std::string LowerKeyword(std::string_view text);

SourceFile Fingerprint(std::string name, std::string path, std::string_view text);

// The path an *Include of `name` in `including_file` reads: the file of that
// name in the same folder, else one whose name differs only in case.
std::string ResolveInclude(const std::string& including_file, const std::string& name);

// Reads a whole file of at most `max_size` bytes; false with `error` set when
// it cannot.
bool ReadWholeFile(const std::string& path, size_t max_size, std::string& text, std::string& error);

// Parses the description file at `path` (no cache) and lists its sources.
LoadResult ParseFile(const std::string& path, std::vector<SourceFile>* sources);

// The parsed form: the bytes of a description and its sources, and back.
// Decode checks the header, the checksums and every count, index and value
// before it uses them; null (with `error` set) for anything unsound.
std::vector<uint8_t> EncodeDescription(const PrinterDescription& d, const std::vector<SourceFile>& sources);
std::unique_ptr<PrinterDescription> DecodeDescription(std::string_view bytes, std::vector<SourceFile>& sources,
                                                      std::string& error);

}  // namespace cvx::unidrv
