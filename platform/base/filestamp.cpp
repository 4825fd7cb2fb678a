/*
 * Turns a file's stat data into a stamp that can be written as text, read back and compared, and
 * judges whether a stamp is old enough to keep.
 */
#include "platform/base/filestamp.h"

#include <charconv>

#include "platform/base/wtime.h"

namespace cvx::base {

std::string FileStamp::Text() const {
  // Signed times go out as their unsigned 64-bit pattern: -1 is written as 18446744073709551615,
  // and the cast in Parse makes it -1 again.
  const uint64_t fields[] = {dev,      ino,           size,          uint64_t(mtimeSec),
                             uint64_t(mtimeNsec), uint64_t(ctimeSec), uint64_t(ctimeNsec)};
  std::string out;
  for (uint64_t v : fields) out += " " + std::to_string(v);
  return out;
}

bool FileStamp::Parse(std::string_view* text, FileStamp* out) {
  uint64_t fields[7];
  // Parsing works on a copy, so a failure at any field leaves both `text` and `out` untouched.
  std::string_view rest = *text;
  for (uint64_t& v : fields) {
    if (rest.empty() || rest[0] != ' ') return false;
    rest.remove_prefix(1);
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), v);
    if (ec != std::errc() || end == rest.data()) return false;
    rest.remove_prefix(size_t(end - rest.data()));
  }
  *out = FileStamp{fields[0],          fields[1],          fields[2],         int64_t(fields[3]),
                   int64_t(fields[4]), int64_t(fields[5]), int64_t(fields[6])};
  *text = rest;
  return true;
}

FileStamp StampOf(const struct stat& st) {
  return FileStamp{uint64_t(st.st_dev),         uint64_t(st.st_ino),          uint64_t(st.st_size),
                   int64_t(st.st_mtim.tv_sec),  int64_t(st.st_mtim.tv_nsec), int64_t(st.st_ctim.tv_sec),
                   int64_t(st.st_ctim.tv_nsec)};
}

bool Settled(const FileStamp& stamp) {
  // Converts 100 ns units since 1601 to seconds since 1970. With the clock at second 100, a change
  // at 98 is settled and one at 99 is not.
  const int64_t seconds = int64_t(Now() / 10000000) - 11644473600LL;
  return stamp.ctimeSec <= seconds - 2;
}

}  // namespace cvx::base
