// The identity of a file as the file system keeps it, for caches that skip
// reading a file whole when it is the one they last found sound.
// Layer: internal to the platform
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace cvx::base {

// Device, inode, size, and the modification and change times to the
// nanosecond. Nobody can set a change time: any write to the file after its
// stamp was taken gives it another stamp, even with its times put back, and
// a file put in its place is another inode.
struct FileStamp {
  uint64_t dev = 0, ino = 0, size = 0;
  int64_t mtimeSec = 0, mtimeNsec = 0, ctimeSec = 0, ctimeNsec = 0;
  bool operator==(const FileStamp&) const = default;

  // The seven numbers, each after a space (" dev ino size ...").
  std::string Text() const;
  // Reads the numbers Text() wrote from the start of `text`; the rest of it
  // is left in `text`. False when they are not there.
  static bool Parse(std::string_view* text, FileStamp* out);
};

FileStamp StampOf(const struct stat& st);

// Whether the file changed last in a second at least two whole seconds
// before the system's clock (more than one second ago), so that a file
// system keeping times to two seconds shows any later write. Only such a
// file's stamp is worth keeping.
bool Settled(const FileStamp& stamp);

}  // namespace cvx::base
