/*
 * Implements Win32 file, directory, search and system-folder calls on top of POSIX. Path calls
 * first turn the Windows name into a native path with NativePath, then map errno to a Win32 error
 * and leave it in the thread's last error. CreateFileW builds a FileObject, registers its access
 * and share mode in one process-wide table keyed by device and inode, and hands out a handle; the
 * object's destructor undoes the registration and closes the descriptor. Delete, rename, copy and
 * the whole-file helpers ask the same table before touching a path, so they respect open handles.
 * Searches take a sorted snapshot of a folder at the first call and serve later calls from it.
 */
#include "platform/base/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/faults.h"
#include "platform/base/kobject.h"
#include "platform/base/paths.h"
#include "platform/base/sync.h"
#include "platform/base/sysinfo.h"
#include "platform/base/wstring.h"
#include "platform/base/wtime.h"

using cvx::base::Fail;

namespace cvx::base {
namespace {

// ---------------------------------------------------------------- share modes

struct Access {
  // The three kinds of access that share modes can refuse. Aggregate order matters: callers write
  // Access{read, write, del} by position.
  bool read = false, write = false, del = false;
};

// Reduces a Win32 access mask to the three flags. Execute counts as read and append counts as
// write; attribute-only rights set nothing, so such an open asks for no data access.
Access AccessOf(DWORD desired) {
  Access a;
  if (desired & (GENERIC_ALL)) a.read = a.write = a.del = true;
  if (desired & (GENERIC_READ | FILE_READ_DATA | GENERIC_EXECUTE)) a.read = true;
  if (desired & (GENERIC_WRITE | FILE_WRITE_DATA | FILE_APPEND_DATA)) a.write = true;
  if (desired & DELETE) a.del = true;
  return a;
}

// Tests both directions: each side's access must be permitted by the other side's share mode.
// Example: a reader sharing only FILE_SHARE_READ meets a new writer that shares everything;
// a2.write is set and s1 lacks FILE_SHARE_WRITE, so the two conflict, although the writer would
// have tolerated the reader.
bool Conflicts(const Access& a1, DWORD s1, const Access& a2, DWORD s2) {
  return (a2.read && !(s1 & FILE_SHARE_READ)) || (a2.write && !(s1 & FILE_SHARE_WRITE)) ||
         (a2.del && !(s1 & FILE_SHARE_DELETE)) || (a1.read && !(s2 & FILE_SHARE_READ)) ||
         (a1.write && !(s2 & FILE_SHARE_WRITE)) || (a1.del && !(s2 & FILE_SHARE_DELETE));
}

// One live handle on a file. The id lets the destructor of its FileObject remove exactly this
// entry, even if other handles have the same access and share mode.
struct OpenEntry {
  uint64_t id;
  Access access;
  DWORD share;
};

using FileKey = std::pair<dev_t, ino_t>;

// Open handles grouped by device and inode rather than by name, so different spellings or hard
// links of one file meet in the same list. It knows only handles opened through CreateFileW in
// this process. The mutex guards both the map and nextId.
struct ShareTable {
  std::mutex lock;
  std::map<FileKey, std::vector<OpenEntry>> open;
  uint64_t nextId = 1;
};

// The table is allocated once and never freed, so a FileObject destroyed late in process shutdown
// can still unregister itself.
ShareTable& Shares() {
  static auto* table = new ShareTable;
  return *table;
}

// Fails when stat fails, which callers take to mean that there is no file to conflict with.
// Symbolic links are followed, so the key is that of the target.
bool KeyOf(const std::string& native, FileKey* key) {
  struct stat st;
  if (stat(native.c_str(), &st) != 0) return false;
  *key = {st.st_dev, st.st_ino};
  return true;
}

// Whether an access with the given share mode may be added to the file now
// (locked by the caller).
bool MayOpen(const FileKey& key, const Access& access, DWORD share) {
  // No entry for the key means no open handle, since the last handle to go erases the whole list.
  // Otherwise one conflicting entry is enough to refuse.
  auto& t = Shares();
  auto it = t.open.find(key);
  if (it == t.open.end()) return true;
  for (const auto& e : it->second)
    if (Conflicts(e.access, e.share, access, share)) return false;
  return true;
}

// An operation on a path (delete, rename, copy) that needs the given access
// without keeping the file open.
bool PathAllows(const std::string& native, const Access& access) {
  // The operation is checked with full sharing, so only the share modes of existing handles can
  // refuse it. Example: deleting a file that someone holds open without FILE_SHARE_DELETE gives
  // false. Nothing is registered, so the answer covers only the moment of the check, and the
  // caller's own open handles count like anyone else's.
  FileKey key;
  // A path that cannot be examined is allowed here; the caller's own system call then reports the
  // real error.
  if (!KeyOf(native, &key)) return true;
  auto& t = Shares();
  std::lock_guard<std::mutex> g(t.lock);
  return MayOpen(key, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
}

// ---------------------------------------------------------------- file objects

class FileObject : public KObject {
 public:
  // Runs when the last reference goes, which may be later than the removal of the handle if
  // another thread is still inside a call. An object whose fd is still -1 was never registered and
  // has nothing to undo.
  ~FileObject() override {
    if (fd >= 0) {
      {
        // The entry is removed while the descriptor is still open. The open descriptor keeps the
        // inode in use, so its number cannot pass to a new file while the old entry still stands
        // under that key.
        auto& t = Shares();
        std::lock_guard<std::mutex> g(t.lock);
        auto it = t.open.find(key);
        if (it != t.open.end()) {
          auto& v = it->second;
          v.erase(std::remove_if(v.begin(), v.end(), [&](const OpenEntry& e) { return e.id == id; }), v.end());
          if (v.empty()) t.open.erase(it);
        }
      }
      ::close(fd);
      // The name is removed after the close, by the path stored at opening. A destructor has no
      // way to report failure, so the results are not looked at.
      if (deleteOnClose) {
        if (directory)
          rmdir(native.c_str());
        else
          unlink(native.c_str());
      }
    }
  }
  const char* KindName() const override { return "file"; }

  // Stays -1 until the share check has passed; from then on this object owns the descriptor.
  int fd = -1;
  std::string native;
  FileKey key{};
  uint64_t id = 0;
  // The full requested mask, kept beside the reduced access because SetFileTime needs to see
  // FILE_WRITE_ATTRIBUTES, which Access does not record.
  DWORD desired = 0;
  Access access;
  // Set when append was requested without general write access; WriteFile then ignores the offset
  // and writes at the end of the file.
  bool appendOnly = false;
  bool directory = false;
  bool deleteOnClose = false;
  std::mutex lock;  // keeps the file pointer and the I/O of one handle together
};

// A search in progress: the matches collected by FindFirstFileW and the index of the one to hand
// out next. No directory stream stays open behind it.
class FindObject : public KObject {
 public:
  const char* KindName() const override { return "find"; }
  // Search handles are ended by FindClose, which removes the handle itself.
  bool ClosableByCloseHandle() const override { return false; }
  std::vector<WIN32_FIND_DATAW> entries;
  size_t next = 0;
};

// Gives a counted reference, so the descriptor stays open for the whole call even if another
// thread closes the handle meanwhile. On null the callers return failure without setting an error
// of their own.
std::shared_ptr<FileObject> FileOf(HANDLE h) {
  auto f = ReferenceHandleAs<FileObject>(h);
  return f;
}

// Chooses between the two "not found" errors by looking at the parent folder. For "/a/b/c" it
// checks "/a/b": if that is a directory, only the file is missing; if not, the path is. A name
// without a slash, or one directly under "/", has no parent worth checking.
DWORD MissingError(const std::string& native) {
  auto slash = native.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return ERROR_FILE_NOT_FOUND;
  struct stat st;
  std::string parent = native.substr(0, slash);
  if (stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
  return ERROR_FILE_NOT_FOUND;
}

// Besides the wildcards this catches the other characters <, >, | and the double quote, which
// POSIX would accept in a name but Windows does not.
bool HasWildcards(const WCHAR* path) {
  for (const WCHAR* p = path; *p; ++p)
    if (*p == u'*' || *p == u'?' || *p == u'<' || *p == u'>' || *p == u'|' || *p == u'"') return true;
  return false;
}

struct Times {
  FILETIME creation, access, write;
};

// Reads the times by descriptor when fd is not negative, and otherwise by path; the unused
// argument is ignored. If statx fails, all three times stay zero.
Times TimesOf(int fd, const char* path) {
  Times t{};
  struct statx sx {};
  int r = fd >= 0 ? statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx)
                  : statx(AT_FDCWD, path, 0, STATX_BASIC_STATS | STATX_BTIME, &sx);
  if (r != 0) return t;
  auto conv = [](const statx_timestamp& s) { return FileTimeFromUnix(s.tv_sec, s.tv_nsec); };
  t.access = conv(sx.stx_atime);
  t.write = conv(sx.stx_mtime);
  // Not every file system records a birth time. The mask says whether it was delivered; if not,
  // the last write time stands in for it.
  t.creation = (sx.stx_mask & STATX_BTIME) ? conv(sx.stx_btime) : t.write;
  return t;
}

// Read-only is derived from the owner's write bit alone. A regular file with mode 0444 gives
// ARCHIVE | READONLY, and one with 0644 gives just ARCHIVE.
DWORD AttributesOf(const struct stat& st) {
  DWORD a = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
  return a;
}

bool ReadOnly(const struct stat& st) { return !(st.st_mode & S_IWUSR); }

// Copies a file's bytes to a new file beside `to` and renames it over `to`.
bool CopyContents(const std::string& from, const std::string& to) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail(ErrorFromErrno(errno));
  struct stat st;
  // Taken from the open descriptor, so the times and mode belong to the very file whose bytes are
  // copied.
  fstat(in, &st);
  // Placing the temporary file beside the target keeps the final rename within one file system,
  // where it replaces the target in a single step. Process and thread id keep parallel copies to
  // the same target apart.
  std::string tmp = to + ".cvx-copy-" + std::to_string(getpid()) + "-" + std::to_string(CurrentThreadId());
  int out = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    // The source is already open at this point, so ENOENT here can only concern the target's
    // folder.
    DWORD e = errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno);
    close(in);
    return Fail(e);
  }
  std::vector<char> buf(1 << 16);
  bool ok = true;
  DWORD error = 0;
  for (;;) {
    ssize_t n = read(in, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      error = ErrorFromErrno(errno);
      break;
    }
    if (n == 0) break;
    // write() may accept fewer bytes than offered, so the rest of the block is offered again from
    // where it stopped.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(out, buf.data() + done, size_t(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        ok = false;
        error = ErrorFromErrno(errno);
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  if (ok) {
    // The copy keeps the last write time and the read-only state.
    timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(out, times);
    // Comes after the data and works on the descriptor, so a read-only source mode does not get in
    // the way of writing the copy.
    fchmod(out, st.st_mode & 07777);
  }
  close(in);
  // Some file systems report a write error only at close, so its result counts. The test of ok
  // keeps an earlier error from being overwritten.
  if (close(out) != 0 && ok) {
    ok = false;
    error = ErrorFromErrno(errno);
  }
  // Until this step the target is untouched; any failure before it leaves the old file as it was.
  if (ok && rename(tmp.c_str(), to.c_str()) != 0) {
    ok = false;
    error = ErrorFromErrno(errno);
  }
  if (!ok) {
    unlink(tmp.c_str());
    return Fail(error);
  }
  return true;
}

// Copies text out: the length without the terminator, or the size needed
// with it when the buffer is too small.
DWORD CopyPathOut(const std::u16string& text, LPWSTR buffer, DWORD size) {
  // The result tells the two cases apart. "C:\Windows" has 10 characters: with size 11 it is
  // copied and 10 is returned; with size 10, or without a buffer, nothing is written and 11 is
  // returned.
  if (!buffer || size < text.size() + 1) return DWORD(text.size() + 1);
  std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return DWORD(text.size());
}

// The ANSI form must be measured after the conversion, because its byte count can differ from the
// number of UTF-16 units.
DWORD CopyPathOutA(const std::u16string& text, LPSTR buffer, DWORD size) {
  std::string a = WideToAnsi(text);
  if (!buffer || size < a.size() + 1) return DWORD(a.size() + 1);
  std::memcpy(buffer, a.c_str(), a.size() + 1);
  return DWORD(a.size());
}

// Wildcard match without regard to case; "*" and "?".
bool Match(const WCHAR* p, const WCHAR* s) {
  // Plain characters are consumed in step; a "*" tries the rest of the pattern at each remaining
  // position. Example: "a*c" against "abcc" tries "c" on "bcc", on "cc" (one character left over)
  // and on "c", which matches.
  while (*p) {
    if (*p == u'*') {
      while (*p == u'*') ++p;
      // A trailing "*" accepts whatever is left, including nothing.
      if (!*p) return true;
      for (; *s; ++s)
        if (Match(p, s)) return true;
      // What follows the star needs at least one more character, so the end of the name cannot
      // match it.
      return false;
    }
    if (!*s) return false;
    if (*p != u'?' && ToUpper(*p) != ToUpper(*s)) return false;
    ++p;
    ++s;
  }
  return !*s;
}

bool MatchName(const std::u16string& pattern, const std::u16string& name) {
  // "*.*" means every name, with or without a dot, so it cannot go through Match, which would
  // insist on the dot. Example for the later rule: "readme.*" fails against "readme" at the dot,
  // then is retried as "readme" and matches.
  if (pattern == u"*.*" || pattern == u"*") return true;
  if (Match(pattern.c_str(), name.c_str())) return true;
  // "name.*" also matches "name" without an extension.
  if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, u".*") == 0 &&
      name.find(u'.') == std::u16string::npos)
    return Match(pattern.substr(0, pattern.size() - 2).c_str(), name.c_str());
  return false;
}

}  // namespace

// Returns false with the thread error set. The contents are cleared only once the file is open and
// sharing permits reading, so an earlier refusal leaves them alone; a read error midway leaves the
// part read so far.
bool ReadWholeFile(const WCHAR* path, std::string* contents) {
  std::string native = NativePath(path);
  int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(errno == ENOENT ? MissingError(native) : ErrorFromErrno(errno));
  // Whole-file reading registers no handle of its own, so it must ask whether existing handles
  // share reading.
  if (!PathAllows(native, Access{true, false, false})) {
    close(fd);
    return Fail(ERROR_SHARING_VIOLATION);
  }
  contents->clear();
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      DWORD e = ErrorFromErrno(errno);
      close(fd);
      return Fail(e);
    }
    if (n == 0) break;
    contents->append(buf, size_t(n));
  }
  close(fd);
  return true;
}

// Writes a temporary file beside the target and renames it over the target, so a reader finds
// either the old or the new contents, not a partly written file.
bool WriteWholeFile(const WCHAR* path, const std::string& contents) {
  std::string native = NativePath(path);
  // Asks for delete access as well as write access, because the rename takes the old file away
  // from under its name.
  if (!PathAllows(native, Access{false, true, true})) return Fail(ERROR_SHARING_VIOLATION);
  struct stat old;
  bool existed = stat(native.c_str(), &old) == 0;
  if (existed && S_ISDIR(old.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  // The rename depends on the permissions of the folder, not of the old file, so a read-only
  // target has to be refused explicitly.
  if (existed && ReadOnly(old)) return Fail(ERROR_ACCESS_DENIED);
  std::string tmp = native + ".cvx-new-" + std::to_string(getpid()) + "-" + std::to_string(CurrentThreadId());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
  size_t done = 0;
  while (done < contents.size()) {
    ssize_t w = write(fd, contents.data() + done, contents.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      DWORD e = ErrorFromErrno(errno);
      close(fd);
      unlink(tmp.c_str());
      return Fail(e);
    }
    done += size_t(w);
  }
  // The replacement is a new inode, so the old permissions must be carried over or they would fall
  // back to the defaults of creation.
  if (existed) fchmod(fd, old.st_mode & 07777);
  // The data is flushed before the rename, so that the final name is not switched to contents that
  // have not yet reached the disk.
  if (fsync(fd) != 0 || close(fd) != 0 || rename(tmp.c_str(), native.c_str()) != 0) {
    DWORD e = ErrorFromErrno(errno);
    unlink(tmp.c_str());
    return Fail(e);
  }
  return true;
}

}  // namespace cvx::base

using namespace cvx::base;

// ================================================================ handles

HANDLE CreateFileW(LPCWSTR name, DWORD desired, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE) {
  if (!name || !*name) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (InjectedFailure("CreateFileW")) return INVALID_HANDLE_VALUE;
  if (HasWildcards(name)) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  // TRUNCATE_EXISTING needs real write access; append access alone is not accepted.
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING ||
      (disposition == TRUNCATE_EXISTING && !(desired & (GENERIC_WRITE | FILE_WRITE_DATA | GENERIC_ALL)))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string native = NativePath(name);
  // Added before the access is derived, so that the share check also requires the other handles to
  // permit deletion.
  if (flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) desired |= DELETE;
  Access access = AccessOf(desired);

  struct stat st;
  bool existed = stat(native.c_str(), &st) == 0;
  bool directory = existed && S_ISDIR(st.st_mode);
  if (directory) {
    // A directory can only be opened, not emptied, and only when the caller passes
    // FILE_FLAG_BACKUP_SEMANTICS.
    if (!(flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) || disposition == CREATE_ALWAYS ||
        disposition == TRUNCATE_EXISTING) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    if (disposition == CREATE_NEW) {
      SetLastError(ERROR_FILE_EXISTS);
      return INVALID_HANDLE_VALUE;
    }
  } else if (existed) {
    if (disposition == CREATE_NEW) {
      SetLastError(ERROR_FILE_EXISTS);
      return INVALID_HANDLE_VALUE;
    }
    // open() knows nothing of a request to delete, nor of the later truncation for CREATE_ALWAYS,
    // so the read-only state is checked here against all three.
    if (ReadOnly(st) && (access.write || disposition == CREATE_ALWAYS || access.del)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
  } else if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) {
    SetLastError(MissingError(native));
    return INVALID_HANDLE_VALUE;
  }

  int oflags = O_CLOEXEC;
  if (directory)
    oflags |= O_RDONLY | O_DIRECTORY;
  else if (access.read && access.write)
    oflags |= O_RDWR;
  else if (access.write)
    oflags |= O_WRONLY;
  else
    oflags |= O_RDONLY;
  // If another process creates the file between the stat above and this call, O_EXCL makes the
  // open fail instead of quietly taking over that file.
  if (!existed) oflags |= O_CREAT | O_EXCL;
  // The mode applies to later opens. The descriptor that creates the file can write to it even
  // when the mode is 0444.
  mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  int fd = open(native.c_str(), oflags, mode);
  if (fd < 0) {
    DWORD e = errno == ENOENT ? MissingError(native) : (errno == EEXIST ? ERROR_FILE_EXISTS : ErrorFromErrno(errno));
    SetLastError(e);
    return INVALID_HANDLE_VALUE;
  }
  // Repeated on the descriptor, because a new file had no stat result before and the share key
  // must name the file actually opened.
  fstat(fd, &st);
  auto file = std::make_shared<FileObject>();
  file->native = native;
  file->key = {st.st_dev, st.st_ino};
  file->desired = desired;
  file->access = access;
  file->appendOnly = (desired & FILE_APPEND_DATA) && !(desired & (GENERIC_WRITE | FILE_WRITE_DATA | GENERIC_ALL));
  file->directory = directory;
  {
    // Check and registration happen under one hold of the lock; released in between, two
    // conflicting opens could both pass.
    auto& t = Shares();
    std::lock_guard<std::mutex> g(t.lock);
    if (!MayOpen(file->key, access, share)) {
      // Closed by hand, because file->fd is still -1 and the destructor therefore does nothing.
      close(fd);
      SetLastError(ERROR_SHARING_VIOLATION);
      return INVALID_HANDLE_VALUE;
    }
    file->id = t.nextId++;
    t.open[file->key].push_back(OpenEntry{file->id, access, share});
  }
  file->fd = fd;  // from here the object closes it
  file->deleteOnClose = (flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0;
  // Truncation waits until the share check has passed, so O_TRUNC is not used: an open refused for
  // sharing must leave the contents intact. Failing here is enough to return, since the object now
  // closes and unregisters itself.
  if (existed && !directory && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING)) {
    if (ftruncate(fd, 0) != 0) {
      SetLastError(ErrorFromErrno(errno));
      return INVALID_HANDLE_VALUE;
    }
  }
  HANDLE h = InsertHandle(file);
  if (!h) return INVALID_HANDLE_VALUE;
  // Success also reports through the last error: with CREATE_ALWAYS or OPEN_ALWAYS,
  // ERROR_ALREADY_EXISTS beside a valid handle tells the caller that the file was there before.
  SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                       : ERROR_SUCCESS);
  return h;
}

HANDLE CreateFileA(LPCSTR name, DWORD desired, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                   DWORD flags, HANDLE tmpl) {
  if (!name) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::u16string wide = AnsiToWide(name);
  return CreateFileW(wide.c_str(), desired, share, sa, disposition, flags, tmpl);
}

// Reading at or past the end is a success with zero bytes. An error midway returns FALSE with the
// count left at zero and the file pointer where it was.
BOOL ReadFile(HANDLE h, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED ov) {
  if (read) *read = 0;
  auto f = FileOf(h);
  if (!f) return FALSE;
  if (f->directory) return Fail(ERROR_INVALID_FUNCTION);
  if (!f->access.read) return Fail(ERROR_ACCESS_DENIED);
  if (!buffer && toRead) return Fail(ERROR_INVALID_PARAMETER);
  if (InjectedFailure("ReadFile")) return FALSE;
  // Finding the offset, the transfer and the move of the pointer form one unit; without the lock,
  // two threads on one handle could read the same range.
  std::lock_guard<std::mutex> g(f->lock);
  // The two halves form a 64-bit offset: OffsetHigh 1 and Offset 0 give 4294967296. Without an
  // OVERLAPPED the current file pointer is used.
  off_t offset = ov ? off_t((ULONGLONG(ov->OffsetHigh) << 32) | ov->Offset) : lseek(f->fd, 0, SEEK_CUR);
  DWORD total = 0;
  while (total < toRead) {
    ssize_t n = pread(f->fd, static_cast<char*>(buffer) + total, toRead - total, offset + off_t(total));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(ErrorFromErrno(errno));
    }
    if (n == 0) break;
    total += DWORD(n);
  }
  // pread does not move the file pointer, so it is set explicitly, also after a read at an
  // OVERLAPPED offset.
  lseek(f->fd, offset + off_t(total), SEEK_SET);
  if (read) *read = total;
  if (ov) ov->InternalHigh = total;
  return TRUE;
}

// Mirrors ReadFile, except that an error midway still reports the bytes already written and leaves
// the pointer behind them.
BOOL WriteFile(HANDLE h, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED ov) {
  if (written) *written = 0;
  auto f = FileOf(h);
  if (!f) return FALSE;
  if (f->directory) return Fail(ERROR_INVALID_FUNCTION);
  if (!f->access.write) return Fail(ERROR_ACCESS_DENIED);
  if (!buffer && toWrite) return Fail(ERROR_INVALID_PARAMETER);
  if (InjectedFailure("WriteFile")) return FALSE;
  std::lock_guard<std::mutex> g(f->lock);
  off_t offset;
  // An append-only handle looks up the end anew for each call and disregards both the pointer and
  // any OVERLAPPED offset.
  if (f->appendOnly)
    offset = lseek(f->fd, 0, SEEK_END);
  else
    offset = ov ? off_t((ULONGLONG(ov->OffsetHigh) << 32) | ov->Offset) : lseek(f->fd, 0, SEEK_CUR);
  DWORD total = 0;
  while (total < toWrite) {
    ssize_t n = pwrite(f->fd, static_cast<const char*>(buffer) + total, toWrite - total, offset + off_t(total));
    if (n < 0) {
      if (errno == EINTR) continue;
      lseek(f->fd, offset + off_t(total), SEEK_SET);
      if (written) *written = total;
      return Fail(ErrorFromErrno(errno));
    }
    total += DWORD(n);
  }
  lseek(f->fd, offset + off_t(total), SEEK_SET);
  if (written) *written = total;
  if (ov) ov->InternalHigh = total;
  return TRUE;
}

BOOL SetFilePointerEx(HANDLE h, LARGE_INTEGER distance, PLARGE_INTEGER newPointer, DWORD method) {
  auto f = FileOf(h);
  if (!f) return FALSE;
  // FILE_END is the highest valid method, and the remaining case, FILE_BEGIN, keeps the base at 0.
  if (method > FILE_END) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> g(f->lock);
  off_t base = 0;
  if (method == FILE_CURRENT) {
    base = lseek(f->fd, 0, SEEK_CUR);
  } else if (method == FILE_END) {
    struct stat st;
    fstat(f->fd, &st);
    base = st.st_size;
  }
  LONGLONG target = LONGLONG(base) + distance.QuadPart;
  // Moving before the start is an error and leaves the pointer unchanged. Moving past the end is
  // allowed; the file grows only when something is written there.
  if (target < 0) return Fail(ERROR_NEGATIVE_SEEK);
  if (lseek(f->fd, off_t(target), SEEK_SET) < 0) return Fail(ErrorFromErrno(errno));
  if (newPointer) newPointer->QuadPart = target;
  return TRUE;
}

DWORD SetFilePointer(HANDLE h, LONG low, PLONG high, DWORD method) {
  LARGE_INTEGER distance;
  // With a high part, the low part must be taken as unsigned, or its sign would spill into the
  // upper half: high 1 and low -1 give 0x1FFFFFFFF. Without one, low is a signed distance, so -10
  // moves back ten bytes.
  distance.QuadPart = high ? LONGLONG((ULONGLONG(DWORD(*high)) << 32) | DWORD(low)) : LONGLONG(low);
  LARGE_INTEGER result{};
  if (!SetFilePointerEx(h, distance, &result, method)) return INVALID_SET_FILE_POINTER;
  if (high) *high = result.u.HighPart;
  // INVALID_SET_FILE_POINTER can also be the low half of a valid position, so the caller has to
  // consult the last error; it is cleared here to mark success.
  SetLastError(NO_ERROR);
  return result.u.LowPart;
}

BOOL GetFileSizeEx(HANDLE h, PLARGE_INTEGER size) {
  auto f = FileOf(h);
  if (!f) return FALSE;
  if (!size) return Fail(ERROR_INVALID_PARAMETER);
  struct stat st;
  if (fstat(f->fd, &st) != 0) return Fail(ErrorFromErrno(errno));
  // The size POSIX reports for a directory describes its own storage, so 0 is given instead.
  size->QuadPart = f->directory ? 0 : LONGLONG(st.st_size);
  return TRUE;
}

DWORD GetFileSize(HANDLE h, LPDWORD high) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(h, &size)) return INVALID_FILE_SIZE;
  if (high) *high = DWORD(size.u.HighPart);
  // As in SetFilePointer, a valid low half may equal the failure value, and the cleared error
  // tells them apart.
  SetLastError(NO_ERROR);
  return size.u.LowPart;
}

BOOL SetEndOfFile(HANDLE h) {
  auto f = FileOf(h);
  if (!f) return FALSE;
  if (!f->access.write || f->directory) return Fail(ERROR_ACCESS_DENIED);
  std::lock_guard<std::mutex> g(f->lock);
  // The file is cut or extended to the current pointer, so callers position it first. The lock
  // keeps another thread from moving the pointer between the two steps.
  off_t pos = lseek(f->fd, 0, SEEK_CUR);
  if (ftruncate(f->fd, pos) != 0) return Fail(ErrorFromErrno(errno));
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE h) {
  auto f = FileOf(h);
  if (!f) return FALSE;
  if (!f->access.write) return Fail(ERROR_ACCESS_DENIED);
  // fsync answers EINVAL for descriptors that cannot be synchronised, such as some special files;
  // there is nothing to flush there, so it counts as success.
  if (fsync(f->fd) != 0 && errno != EINVAL) return Fail(ErrorFromErrno(errno));
  return TRUE;
}

DWORD GetFileType(HANDLE h) {
  auto f = FileOf(h);
  if (!f) return FILE_TYPE_UNKNOWN;
  struct stat st;
  if (fstat(f->fd, &st) != 0) return FILE_TYPE_UNKNOWN;
  // FILE_TYPE_UNKNOWN is returned on failure too, so success is marked by a cleared error.
  SetLastError(NO_ERROR);
  if (S_ISCHR(st.st_mode)) return FILE_TYPE_CHAR;
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return FILE_TYPE_PIPE;
  return FILE_TYPE_DISK;
}

BOOL GetFileTime(HANDLE h, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite) {
  auto f = FileOf(h);
  if (!f) return FALSE;
  Times t = TimesOf(f->fd, nullptr);
  if (creation) *creation = t.creation;
  if (lastAccess) *lastAccess = t.access;
  if (lastWrite) *lastWrite = t.write;
  return TRUE;
}

BOOL SetFileTime(HANDLE h, const FILETIME* creation, const FILETIME* lastAccess, const FILETIME* lastWrite) {
  auto f = FileOf(h);
  if (!f) return FALSE;
  (void)creation;  // not kept by this system
  // Tests the original mask, since a handle opened only for FILE_WRITE_ATTRIBUTES has no write
  // flag in its Access but may still set times.
  if (!(f->desired & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_ATTRIBUTES))) return Fail(ERROR_ACCESS_DENIED);
  auto conv = [](const FILETIME* ft) {
    // UTIME_OMIT tells futimens to leave that time untouched; it is the result for a null pointer
    // and for the two special values.
    timespec ts{0, UTIME_OMIT};
    // 0 and 0xFFFFFFFF/0xFFFFFFFF leave the time as it is.
    if (!ft || (ft->dwLowDateTime == 0 && ft->dwHighDateTime == 0) ||
        (ft->dwLowDateTime == 0xFFFFFFFF && ft->dwHighDateTime == 0xFFFFFFFF))
      return ts;
    int64_t s, ns;
    FileTimeToUnix(*ft, &s, &ns);
    ts.tv_sec = time_t(s);
    ts.tv_nsec = long(ns);
    return ts;
  };
  // futimens expects the access time first and the modification time second.
  timespec times[2] = {conv(lastAccess), conv(lastWrite)};
  if (futimens(f->fd, times) != 0) return Fail(ErrorFromErrno(errno));
  return TRUE;
}

// ================================================================ names

BOOL DeleteFileW(LPCWSTR name) {
  if (!name || !*name) return Fail(ERROR_PATH_NOT_FOUND);
  if (InjectedFailure("DeleteFileW")) return FALSE;
  std::string native = NativePath(name);
  struct stat st;
  // lstat looks at a symbolic link itself, which is also what unlink removes.
  if (lstat(native.c_str(), &st) != 0) return Fail(MissingError(native));
  // unlink asks only for permission on the folder, so a read-only file would vanish without this
  // check.
  if (S_ISDIR(st.st_mode) || ReadOnly(st)) return Fail(ERROR_ACCESS_DENIED);
  if (!PathAllows(native, Access{false, false, true})) return Fail(ERROR_SHARING_VIOLATION);
  if (unlink(native.c_str()) != 0) return Fail(ErrorFromErrno(errno));
  return TRUE;
}

BOOL DeleteFileA(LPCSTR name) {
  if (!name) return Fail(ERROR_PATH_NOT_FOUND);
  return DeleteFileW(AnsiToWide(name).c_str());
}

BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists) {
  if (!from || !to || !*from || !*to) return Fail(ERROR_PATH_NOT_FOUND);
  if (InjectedFailure("CopyFileW")) return FALSE;
  std::string src = NativePath(from), dst = NativePath(to);
  struct stat s, d;
  if (stat(src.c_str(), &s) != 0) return Fail(MissingError(src));
  if (S_ISDIR(s.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  bool dstExists = stat(dst.c_str(), &d) == 0;
  if (dstExists) {
    if (failIfExists) return Fail(ERROR_FILE_EXISTS);
    if (S_ISDIR(d.st_mode) || ReadOnly(d)) return Fail(ERROR_ACCESS_DENIED);
    // Source and target are one file under two names. Replacing it with a copy of itself is
    // refused, in the manner of a file already in use.
    if (d.st_dev == s.st_dev && d.st_ino == s.st_ino) return Fail(ERROR_SHARING_VIOLATION);
    if (!PathAllows(dst, Access{false, true, false})) return Fail(ERROR_SHARING_VIOLATION);
  }
  // Checked for an existing and a new target alike: a handle that does not share reading blocks
  // the copy.
  if (!PathAllows(src, Access{true, false, false})) return Fail(ERROR_SHARING_VIOLATION);
  return CopyContents(src, dst) ? TRUE : FALSE;
}

BOOL CopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists) {
  if (!from || !to) return Fail(ERROR_PATH_NOT_FOUND);
  return CopyFileW(AnsiToWide(from).c_str(), AnsiToWide(to).c_str(), failIfExists);
}

BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
  if (!from || !*from) return Fail(ERROR_PATH_NOT_FOUND);
  if (!to) return Fail(ERROR_NOT_SUPPORTED);  // delete at restart: no restart here
  if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) return Fail(ERROR_NOT_SUPPORTED);
  std::string src = NativePath(from), dst = NativePath(to);
  struct stat s, d;
  if (lstat(src.c_str(), &s) != 0) return Fail(MissingError(src));
  bool dstExists = lstat(dst.c_str(), &d) == 0;
  // A rename onto the same file skips the replace checks, so it works without
  // MOVEFILE_REPLACE_EXISTING.
  bool sameFile = dstExists && s.st_dev == d.st_dev && s.st_ino == d.st_ino;  // a change of case
  if (dstExists && !sameFile) {
    if (!(flags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS);
    // Only a plain file may replace a plain file; a directory on either side is refused, as is a
    // read-only target.
    if (S_ISDIR(d.st_mode) || S_ISDIR(s.st_mode) || ReadOnly(d)) return Fail(ERROR_ACCESS_DENIED);
    if (!PathAllows(dst, Access{false, false, true})) return Fail(ERROR_SHARING_VIOLATION);
  }
  // Renaming takes the source name away, so it needs the same sharing as a delete.
  if (!PathAllows(src, Access{false, false, true})) return Fail(ERROR_SHARING_VIOLATION);
  if (rename(src.c_str(), dst.c_str()) == 0) return TRUE;
  // rename cannot cross file systems. With MOVEFILE_COPY_ALLOWED a file is copied and its source
  // then removed; directories are not copied. When CopyContents fails it has already set the error
  // and the source stays.
  if (errno == EXDEV) {
    if (!(flags & MOVEFILE_COPY_ALLOWED) || S_ISDIR(s.st_mode)) return Fail(ERROR_NOT_SAME_DEVICE);
    if (!CopyContents(src, dst)) return FALSE;
    unlink(src.c_str());
    return TRUE;
  }
  return Fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
}

BOOL MoveFileW(LPCWSTR from, LPCWSTR to) { return MoveFileExW(from, to, MOVEFILE_COPY_ALLOWED); }

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES) {
  if (!path || !*path) return Fail(ERROR_PATH_NOT_FOUND);
  std::string native = NativePath(path);
  if (mkdir(native.c_str(), 0777) == 0) return TRUE;
  if (errno == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
  // A missing parent, or a plain file in its place, both count as a bad path.
  if (errno == ENOENT || errno == ENOTDIR) return Fail(ERROR_PATH_NOT_FOUND);
  return Fail(ErrorFromErrno(errno));
}

BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES sa) {
  if (!path) return Fail(ERROR_PATH_NOT_FOUND);
  return CreateDirectoryW(AnsiToWide(path).c_str(), sa);
}

BOOL RemoveDirectoryW(LPCWSTR path) {
  if (!path || !*path) return Fail(ERROR_PATH_NOT_FOUND);
  std::string native = NativePath(path);
  struct stat st;
  if (lstat(native.c_str(), &st) != 0) return Fail(MissingError(native));
  if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
  if (!PathAllows(native, Access{false, false, true})) return Fail(ERROR_SHARING_VIOLATION);
  // POSIX permits either errno value for a directory that still has entries.
  if (rmdir(native.c_str()) != 0) return Fail(errno == ENOTEMPTY || errno == EEXIST ? ERROR_DIR_NOT_EMPTY
                                                                                  : ErrorFromErrno(errno));
  return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  std::string native = NativePath(name);
  struct stat st;
  if (stat(native.c_str(), &st) != 0) {
    SetLastError(MissingError(native));
    return INVALID_FILE_ATTRIBUTES;
  }
  return AttributesOf(st);
}

DWORD GetFileAttributesA(LPCSTR name) {
  if (!name) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  return GetFileAttributesW(AnsiToWide(name).c_str());
}

BOOL GetFileAttributesExW(LPCWSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID info) {
  if (level != GetFileExInfoStandard || !info) return Fail(ERROR_INVALID_PARAMETER);
  if (!name || !*name) return Fail(ERROR_PATH_NOT_FOUND);
  std::string native = NativePath(name);
  struct stat st;
  if (stat(native.c_str(), &st) != 0) return Fail(MissingError(native));
  auto* data = static_cast<LPWIN32_FILE_ATTRIBUTE_DATA>(info);
  // The descriptor -1 makes TimesOf go by path.
  Times t = TimesOf(-1, native.c_str());
  data->dwFileAttributes = AttributesOf(st);
  data->ftCreationTime = t.creation;
  data->ftLastAccessTime = t.access;
  data->ftLastWriteTime = t.write;
  // The 64-bit size is split into halves: 5368709120 bytes give a high part of 1 and a low part of
  // 1073741824.
  ULONGLONG size = S_ISDIR(st.st_mode) ? 0 : ULONGLONG(st.st_size);
  data->nFileSizeHigh = DWORD(size >> 32);
  data->nFileSizeLow = DWORD(size);
  return TRUE;
}

BOOL SetFileAttributesW(LPCWSTR name, DWORD attributes) {
  if (!name || !*name) return Fail(ERROR_PATH_NOT_FOUND);
  std::string native = NativePath(name);
  struct stat st;
  if (stat(native.c_str(), &st) != 0) return Fail(MissingError(native));
  // Only the read-only attribute has an effect. Setting it clears all three write bits, while
  // removing it restores just the owner's: 0666 becomes 0444 and then 0644.
  mode_t mode = st.st_mode & 07777;
  if (attributes & FILE_ATTRIBUTE_READONLY)
    mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
  else
    mode |= S_IWUSR;
  if (chmod(native.c_str(), mode) != 0) return Fail(ErrorFromErrno(errno));
  return TRUE;
}

// ================================================================ enumeration

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
  // Collects and sorts all matches before returning, so files created or deleted later do not
  // change the running search.
  if (!pattern || !*pattern || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::u16string p(pattern);
  // Splits at the last separator, which stays with the folder: "C:\a\*.txt" becomes "C:\a\" and
  // "*.txt". Wildcards are honoured only in the last part; without a separator the current folder
  // is searched.
  size_t cut = p.find_last_of(u"\\/");
  std::u16string dir = cut == std::u16string::npos ? u"." : p.substr(0, cut + 1);
  std::u16string name = cut == std::u16string::npos ? p : p.substr(cut + 1);
  // A pattern ending in a separator names no entry to look for.
  if (name.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (dir.size() == 2 && dir[1] == u':') dir += u"\\";  // "C:name"
  std::string nativeDir = NativePath(dir);
  // The trailing slash is dropped so that the names built below and the length test for a drive
  // folder come out right; a lone "/" is kept.
  if (nativeDir.size() > 1 && nativeDir.back() == '/') nativeDir.pop_back();
  DIR* d = opendir(nativeDir.c_str());
  if (!d) {
    SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  // A drive's own folder lists no "." and "..".
  std::string root = SystemRoot();
  // True for a path that starts with the system root and is exactly two characters longer, which
  // is a slash and one more character.
  bool driveRoot = nativeDir.size() == root.size() + 2 && nativeDir.compare(0, root.size(), root) == 0;
  auto find = std::make_shared<FindObject>();
  while (dirent* e = readdir(d)) {
    std::u16string entry = Utf8ToWide(e->d_name);
    bool dots = entry == u"." || entry == u"..";
    if (dots && driveRoot) continue;
    if (!MatchName(name, entry)) continue;
    std::string full = nativeDir + "/" + e->d_name;
    struct stat st;
    if (stat(full.c_str(), &st) != 0) continue;  // a dangling link
    WIN32_FIND_DATAW w{};
    w.dwFileAttributes = AttributesOf(st);
    Times t = TimesOf(-1, full.c_str());
    w.ftCreationTime = t.creation;
    w.ftLastAccessTime = t.access;
    w.ftLastWriteTime = t.write;
    ULONGLONG size = S_ISDIR(st.st_mode) ? 0 : ULONGLONG(st.st_size);
    w.nFileSizeHigh = DWORD(size >> 32);
    w.nFileSizeLow = DWORD(size);
    // The record holds MAX_PATH units including the terminator, so the longest name that fits has
    // MAX_PATH - 1.
    if (entry.size() >= MAX_PATH) continue;  // not reachable through this record
    std::memcpy(w.cFileName, entry.c_str(), (entry.size() + 1) * sizeof(WCHAR));
    find->entries.push_back(w);
  }
  closedir(d);
  if (find->entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // readdir gives entries in no particular order; sorting without regard to case gives callers a
  // stable, alphabetical one.
  std::sort(find->entries.begin(), find->entries.end(), [](const WIN32_FIND_DATAW& a, const WIN32_FIND_DATAW& b) {
    return CompareNoCase(a.cFileName, b.cFileName) < 0;
  });
  *data = find->entries[0];
  // Entry 0 has already gone out through data, so FindNextFileW continues with the second.
  find->next = 1;
  HANDLE h = InsertHandle(find);
  if (!h) return INVALID_HANDLE_VALUE;
  SetLastError(ERROR_SUCCESS);
  return h;
}

BOOL FindNextFileW(HANDLE h, LPWIN32_FIND_DATAW data) {
  auto find = ReferenceHandleAs<FindObject>(h);
  if (!find) return FALSE;
  if (!data) return Fail(ERROR_INVALID_PARAMETER);
  // The end of the list is reported as an error, and repeated calls keep giving the same answer
  // because next stays put.
  if (find->next >= find->entries.size()) return Fail(ERROR_NO_MORE_FILES);
  *data = find->entries[find->next++];
  return TRUE;
}

BOOL FindClose(HANDLE h) {
  auto find = ReferenceHandleAs<FindObject>(h);
  if (!find) return FALSE;
  // Drops this function's own reference first, so that removing the handle can free the snapshot.
  // Fetching the object beforehand ensures that only a search handle gets this far.
  find.reset();
  return RemoveHandle(h) ? TRUE : Fail(ERROR_INVALID_HANDLE);
}

// ================================================================ system folders

namespace {
const std::u16string kWindowsDir = u"C:\\Windows";
const std::u16string kSystemDir = u"C:\\Windows\\System32";

// Takes the first of three environment variables that is set, falls back to the Windows folder,
// and returns a full path that ends in a separator.
std::u16string TempPath() {
  std::u16string path;
  for (const WCHAR* var : {u"TMP", u"TEMP", u"USERPROFILE"}) {
    WCHAR buf[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(var, buf, MAX_PATH);
    // 0 means unset or empty, and a value of MAX_PATH or more means that the text did not fit in
    // buf; in both cases the next variable is tried.
    if (n > 0 && n < MAX_PATH) {
      path = buf;
      break;
    }
  }
  if (path.empty()) path = kWindowsDir;
  path = FullWindowsPath(path);
  if (path.empty() || !(path.back() == u'\\' || path.back() == u'/')) path.push_back(u'\\');
  return path;
}
}  // namespace

DWORD GetTempPathW(DWORD size, LPWSTR buffer) {
  std::u16string path = TempPath();
  // The folder is created on the way, so a caller can put files there at once, even if the buffer
  // turns out too small.
  MakeNativeDirectories(NativePath(path));
  return CopyPathOut(path, buffer, size);
}

DWORD GetTempPathA(DWORD size, LPSTR buffer) {
  std::u16string path = TempPath();
  MakeNativeDirectories(NativePath(path));
  return CopyPathOutA(path, buffer, size);
}

UINT GetTempFileNameW(LPCWSTR path, LPCWSTR prefix, UINT unique, LPWSTR out) {
  if (!path || !out) return SetLastError(ERROR_INVALID_PARAMETER), 0;
  std::u16string dir(path);
  if (dir.empty()) dir = u".";
  struct stat st;
  // The folder must exist already; it is not created here.
  if (stat(NativePath(dir).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return SetLastError(ERROR_DIRECTORY), 0;
  if (dir.back() != u'\\' && dir.back() != u'/') dir.push_back(u'\\');
  std::u16string pre = prefix ? std::u16string(prefix).substr(0, 3) : std::u16string();
  // Puts together folder, up to three prefix characters, the number in upper-case hex and ".TMP":
  // folder "C:\T", prefix "abcdef" and 0x1A2B give "C:\T\abc1A2B.TMP".
  auto nameFor = [&](UINT n) { return dir + pre + FormatW(u"%X", n) + u".TMP"; };
  // With a number from the caller the name is only composed: no file is created and no check is
  // made whether it exists. The low 16 bits go into the name, while the number is returned whole.
  if (unique != 0) {
    std::u16string name = nameFor(unique & 0xFFFF);
    if (name.size() >= MAX_PATH) return SetLastError(ERROR_BUFFER_OVERFLOW), 0;
    std::memcpy(out, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
    return unique;
  }
  // Shared by all threads, hence atomic. Tick count and process id make it likely that different
  // processes start at different numbers.
  static std::atomic<UINT> counter{UINT(GetTickCount() ^ UINT(getpid()))};
  for (int attempt = 0; attempt < 0x10000; ++attempt) {
    UINT n = (counter++ & 0xFFFF);
    // 0 is the failure result, so it must not be used as a number.
    if (n == 0) continue;
    std::u16string name = nameFor(n);
    if (name.size() >= MAX_PATH) return SetLastError(ERROR_BUFFER_OVERFLOW), 0;
    // CREATE_NEW tests and claims the name in one step, so two callers cannot get the same one.
    // The empty file is left in place for the caller.
    HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      std::memcpy(out, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
      return n;
    }
    // Only a name already taken is worth another try; any other error would recur, and it is left
    // in place for the caller.
    if (GetLastError() != ERROR_FILE_EXISTS) return 0;
  }
  return SetLastError(ERROR_FILE_EXISTS), 0;
}

UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size) { return CopyPathOut(kWindowsDir, buffer, size); }
UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) { return CopyPathOutA(kWindowsDir, buffer, size); }
UINT GetSystemDirectoryW(LPWSTR buffer, UINT size) { return CopyPathOut(kSystemDir, buffer, size); }
UINT GetSystemDirectoryA(LPSTR buffer, UINT size) { return CopyPathOutA(kSystemDir, buffer, size); }
UINT GetSystemWindowsDirectoryW(LPWSTR buffer, UINT size) { return CopyPathOut(kWindowsDir, buffer, size); }

DWORD GetFullPathNameW(LPCWSTR name, DWORD size, LPWSTR buffer, LPWSTR* filePart) {
  if (!name || !*name) return SetLastError(ERROR_INVALID_NAME), 0;
  std::u16string full = FullWindowsPath(name);
  DWORD n = CopyPathOut(full, buffer, size);
  if (filePart) {
    *filePart = nullptr;
    // CopyPathOut returns exactly the text length only if it copied; a larger value means the
    // buffer holds nothing to point into. For "C:\a\b.txt" the last separator is at 4 and the
    // result is buffer + 5. A path ending in a separator has no file part and gives null.
    if (n == full.size()) {
      size_t cut = full.find_last_of(u"\\/");
      if (cut != std::u16string::npos && cut + 1 < full.size()) *filePart = buffer + cut + 1;
    }
  }
  return n;
}

// The path must exist. The stored spelling is obtained by going to the native path and back with
// WindowsPath.
DWORD GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD size) {
  if (!shortPath || !*shortPath) return SetLastError(ERROR_INVALID_PARAMETER), 0;
  std::string native = NativePath(shortPath);
  struct stat st;
  if (stat(native.c_str(), &st) != 0) return SetLastError(MissingError(native)), 0;
  std::u16string original(shortPath);
  std::u16string stored = WindowsPath(native);
  // Keep the caller's form for paths outside the system folder or relative ones.
  std::u16string result = stored;
  // If the way back leaves the native path unchanged, it has no drive form, and the caller's text
  // is used; so is a name without a drive letter, which would otherwise come back as a full path.
  if (stored == Utf8ToWide(native) || !(original.size() >= 2 && original[1] == u':')) result = original;
  // A trailing separator given by the caller is put back if the conversion lost it.
  if (!original.empty() && (original.back() == u'\\' || original.back() == u'/') &&
      !(result.back() == u'\\' || result.back() == u'/'))
    result.push_back(u'\\');
  return CopyPathOut(result, longPath, size);
}

DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer) {
  std::vector<char> buf(4096);
  // getcwd reports ERANGE when the path does not fit; the buffer doubles until it does, from 4096
  // to 8192 and so on.
  while (!getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) return SetLastError(ErrorFromErrno(errno)), 0;
    buf.resize(buf.size() * 2);
  }
  return CopyPathOut(WindowsPath(buf.data()), buffer, size);
}

BOOL SetCurrentDirectoryW(LPCWSTR path) {
  if (!path || !*path) return Fail(ERROR_INVALID_PARAMETER);
  std::string native = NativePath(path);
  struct stat st;
  if (stat(native.c_str(), &st) != 0) return Fail(MissingError(native));
  if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
  // The current directory belongs to the whole process, so this changes how relative names resolve
  // in every thread.
  if (chdir(native.c_str()) != 0) return Fail(ErrorFromErrno(errno));
  return TRUE;
}
