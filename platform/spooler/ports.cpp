// Ports: where a printer's jobs go. A file path, "FILE:" (the output file
// named by the document), "host:port" (a TCP listener such as a printer's raw
// port), device names (LPT1:, COM1:, USB001, DOT4_001, 1394_1, ...) kept as
// files of the ports folder, and "NUL:".
#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/file.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/paths.h"
#include "platform/base/wstring.h"
#include "platform/spooler/internal.h"
#include "platform/spooler/store.h"

namespace cvx::spooler {
namespace {

// The limit holds for one address, not for the job: a host with three addresses that do not answer
// can take 30 seconds before the job fails.
const int kConnectTimeoutMs = 10000;
// Turned into whole seconds for the socket option. Keep it at 1000 or more: less would become 0,
// which means no timeout there.
const int kSendTimeoutMs = 30000;

// Only ASCII digits pass, and an empty string does not, so "LPT1:" is not taken for a TCP port
// with nothing after the colon.
bool IsDigits(std::u16string_view s) {
  if (s.empty()) return false;
  for (char16_t c : s)
    if (c < u'0' || c > u'9') return false;
  return true;
}

// Shared by TCP hosts and device names. A colon is not among these characters: ParseTcp admits it
// only between brackets, and IsDeviceName takes off one at the end before it looks.
bool IsHostChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' ||
         c == u'-' || c == u'_';
}

// "host:port" or "[v6 address]:port".
bool ParseTcp(std::u16string_view port, std::string* host, std::string* service) {
  // The last colon parts host and port, so "[fe80::1]:9100" gives "[fe80::1]" and "9100". A colon
  // in first place leaves no host and is refused.
  size_t colon = port.rfind(u':');
  if (colon == std::u16string_view::npos || colon == 0) return false;
  std::u16string_view h = port.substr(0, colon);
  std::u16string_view p = port.substr(colon + 1);
  // Five digits at most keep the number at 99999 or below, so the sum cannot overflow before the
  // range is checked.
  if (!IsDigits(p) || p.size() > 5) return false;
  unsigned number = 0;
  for (char16_t c : p) number = number * 10 + (c - u'0');
  if (number == 0 || number > 65535) return false;
  // The brackets go because getaddrinfo takes the bare address. Without them "::1:9100" fails in
  // the other branch, where a colon is no host character.
  if (h.size() > 2 && h.front() == u'[' && h.back() == u']') {
    h = h.substr(1, h.size() - 2);
    for (char16_t c : h)
      if (!(IsHostChar(c) || c == u':')) return false;
  } else {
    for (char16_t c : h)
      if (!IsHostChar(c)) return false;
  }
  *host = Narrow(h);
  *service = Narrow(p);
  return true;
}

// LPT1:, COM3:, USB001, DOT4_001, 1394_1, IP_10.0.0.5, NE00: ...
bool IsDeviceName(std::u16string_view port) {
  // One trailing colon is optional and does not count towards the 64 characters; ":" alone becomes
  // empty and is refused.
  if (!port.empty() && port.back() == u':') port.remove_suffix(1);
  if (port.empty() || port.size() > 64) return false;
  for (char16_t c : port)
    if (!IsHostChar(c)) return false;
  return true;
}

// Fills the reason and returns the matching error code, so that a caller can report a failed
// system call in one return statement.
DWORD Errno(int err, std::string* reason, const std::string& what) {
  *reason = what + ": " + strerror(err);
  return cvx::base::ErrorFromErrno(err);
}

// True also when there is nothing to make: a bare file name, or a file right under "/". For
// "/tmp/a/b.prn" it makes "/tmp/a".
bool ParentDirs(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos || slash == 0 || MakeDirs(path.substr(0, slash));
}

// Works through a fixed buffer, so a large job is never held in memory. On failure the target
// keeps what was already written; SendToFile then deletes the part.
bool CopyAll(int from, int to, std::string* reason) {
  char buf[65536];
  for (;;) {
    ssize_t n = read(from, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *reason = std::string("reading the spool file: ") + strerror(errno);
      return false;
    }
    if (n == 0) return true;
    // One write may take fewer bytes than asked, so the rest of the buffer is offered again from
    // where it stopped.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(to, buf + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        *reason = std::string("writing the port: ") + strerror(errno);
        return false;
      }
      done += w;
    }
  }
}

// Empty data succeeds without a write, as happens for a job with no suffix.
bool WriteAll(int fd, const std::string& data, std::string* reason) {
  for (size_t done = 0; done < data.size();) {
    ssize_t w = write(fd, data.data() + done, data.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) {
      *reason = std::string("writing the port: ") + strerror(errno);
      return false;
    }
    done += static_cast<size_t>(w);
  }
  return true;
}

// A file port's job is written as "<file>.part<pid>-<n>" beside the file.
const char kPartInfix[] = ".part";
// A part older than this whose writer's lock is free is abandoned even when
// a process of its writer's id runs (the id was given again).
const int kPartAgeSeconds = 60;

// With base "out.prn", the name "out.prn.part812-3" gives pid 812. Anything but digits, one dash
// and digits after the infix is refused, so other files beside the target are not touched.
bool ParsePartName(const std::string& name, const std::string& base, long* pid) {
  const std::string prefix = base + kPartInfix;
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string rest = name.substr(prefix.size());
  const size_t dash = rest.find('-');
  // Both numbers must be there, and at most nine digits before the dash keep std::stol within a
  // 32-bit long.
  if (dash == 0 || dash == std::string::npos || dash + 1 == rest.size() || dash > 9) return false;
  for (size_t i = 0; i < rest.size(); ++i)
    if (i != dash && (rest[i] < '0' || rest[i] > '9')) return false;
  *pid = std::stol(rest.substr(0, dash));
  return true;
}

// Removes the parts of `path` that their writers left: no writer holds
// them, and their process is gone (or they are too old to be in the making).
void RemoveAbandoned(const std::string& path) {
  // A path with no slash is looked for in the current folder, and "/x" in the root, where cutting
  // at the slash would leave an empty folder name.
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  // The names are gathered first and the folder closed, so that nothing is deleted from a folder
  // while it is being read.
  std::vector<std::pair<std::string, long>> parts;
  while (dirent* e = readdir(dir)) {
    long pid = 0;
    if (ParsePartName(e->d_name, base, &pid)) parts.emplace_back(folder + "/" + e->d_name, pid);
  }
  closedir(dir);
  for (const auto& [part, pid] : parts) {
    // A symbolic link is not followed, and O_NONBLOCK keeps the open from waiting on a FIFO of
    // that name; the S_ISREG test below then drops whatever is not a regular file.
    int fd = open(part.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st;
    // a writer at work holds its part
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // Judged only once the lock is ours. A part of process 812 goes at once when 812 no longer
      // runs; while some 812 runs, it goes when last written more than 60 seconds ago.
      const bool gone = pid <= 0 || ProcessStartTime(static_cast<DWORD>(pid)) == 0;
      if (gone || time(nullptr) - st.st_mtime > kPartAgeSeconds) unlink(part.c_str());
    }
    close(fd);
  }
}

// A file receives the whole job or nothing: written beside it, then renamed
// over it (a file port), or appended under an exclusive lock (a device port).
DWORD SendToFile(const std::string& path, bool append, const std::string& dataFile, const std::string& suffix,
                 std::string* reason) {
  if (!ParentDirs(path)) return Errno(errno, reason, "cannot create the folder of " + path);
  int in = open(dataFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Errno(errno, reason, "cannot open the spool file");
  DWORD error = ERROR_SUCCESS;
  if (append) {
    int out = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (out < 0) {
      error = Errno(errno, reason, "cannot open " + path);
    } else {
      // Gather first, so that a failed read leaves the device file untouched.
      std::string all;
      char buf[65536];
      ssize_t n;
      // An interrupted read goes round again without adding anything. The loop ends with n at 0
      // for the end of the file or below 0 for an error, which the next test tells apart.
      while ((n = read(in, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) all.append(buf, static_cast<size_t>(n));
      if (n < 0) {
        error = Errno(errno, reason, "reading the spool file");
      } else {
        // One job after the other, whoever else appends to the device.
        while (flock(out, LOCK_EX) != 0 && errno == EINTR) {
        }
        // Job and suffix are written as one string under one lock, so no other job that takes the
        // lock can come between them.
        if (!WriteAll(out, all + suffix, reason)) error = ERROR_WRITE_FAULT;
        flock(out, LOCK_UN);
      }
      close(out);
    }
  } else {
    RemoveAbandoned(path);
    // The process id keeps processes apart, and this counter keeps apart the jobs that one process
    // sends to the same file at the same time.
    static std::atomic<unsigned> serial{0};
    std::string tmp = path + kPartInfix + std::to_string(getpid()) + "-" + std::to_string(serial++);
    int out = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out < 0 && errno == EEXIST) {
      // left by an earlier process of the same id: no writer of ours
      unlink(tmp.c_str());
      out = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    }
    // Held until the part is renamed over the file: a part that nobody
    // holds was left by a writer that ended.
    while (out >= 0 && flock(out, LOCK_EX) != 0 && errno == EINTR) {
    }
    if (out < 0) {
      error = Errno(errno, reason, "cannot create " + path);
    } else {
      // The suffix follows only a complete copy, and the reason stays that of the first step that
      // failed.
      bool ok = CopyAll(in, out, reason) && WriteAll(out, suffix, reason);
      // Some file systems report a failed write only at close, so its result counts before the
      // rename. An earlier failure keeps its own reason.
      if (close(out) != 0 && ok) {
        ok = false;
        *reason = std::string("writing the port: ") + strerror(errno);
      }
      // The part lies in the folder of its target, so the rename stays on one file system and
      // replaces the old file in one step: a reader finds the old content or the whole new job.
      if (ok && rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        *reason = "cannot replace " + path + ": " + strerror(errno);
      }
      if (!ok) {
        unlink(tmp.c_str());
        error = ERROR_WRITE_FAULT;
      }
    }
  }
  close(in);
  return error;
}

// Returns a connected, blocking socket that the caller must close, or -1 with the reason. The
// socket starts non-blocking only so that poll can limit the wait.
int ConnectWithTimeout(const addrinfo* ai, std::string* reason) {
  int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
  if (fd < 0) {
    *reason = std::string("socket: ") + strerror(errno);
    return -1;
  }
  if (connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
    if (errno != EINPROGRESS) {
      *reason = strerror(errno);
      close(fd);
      return -1;
    }
    pollfd p{fd, POLLOUT, 0};
    int r;
    do r = poll(&p, 1, kConnectTimeoutMs);
    while (r < 0 && errno == EINTR);
    int err = 0;
    socklen_t len = sizeof err;
    if (r <= 0) {
      *reason = r == 0 ? "no answer" : strerror(errno);
      close(fd);
      return -1;
    }
    // The socket becomes writable when the connection fails as well as when it succeeds; only
    // SO_ERROR tells which.
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
    if (err) {
      *reason = strerror(err);
      close(fd);
      return -1;
    }
  }
  // Blocking again, so that the send timeout set below governs each send instead of an immediate
  // EAGAIN.
  int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  timeval tv{kSendTimeoutMs / 1000, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  return fd;
}

DWORD SendToTcp(const std::string& host, const std::string& service, const std::string& dataFile,
                const std::string& suffix, std::string* reason) {
  std::string data;
  // The whole job is read before the connection is made, so a spool file that cannot be read sends
  // nothing to the printer.
  if (!ReadFileBytes(dataFile, &data)) return Errno(errno, reason, "cannot read the spool file");
  data += suffix;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (rc != 0) {
    *reason = "cannot resolve " + host + ": " + gai_strerror(rc);
    return ERROR_BAD_NET_NAME;
  }
  int fd = -1;
  std::string why;
  // The addresses are tried in the resolver's order until one connects; when none does, the reason
  // is that of the last one tried.
  for (addrinfo* ai = list; ai && fd < 0; ai = ai->ai_next) fd = ConnectWithTimeout(ai, &why);
  freeaddrinfo(list);
  if (fd < 0) {
    *reason = "cannot connect to " + host + ":" + service + ": " + why;
    return ERROR_NOT_READY;
  }
  DWORD error = ERROR_SUCCESS;
  for (size_t done = 0; done < data.size();) {
    // Without MSG_NOSIGNAL a peer that closed the connection would raise SIGPIPE, which by default
    // ends the process; this way it is an ordinary error. A send that times out also lands in the
    // error branch.
    ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *reason = "sending to " + host + ":" + service + ": " + strerror(errno);
      error = ERROR_WRITE_FAULT;
      break;
    }
    done += static_cast<size_t>(n);
  }
  shutdown(fd, SHUT_WR);
  close(fd);
  return error;
}

}  // namespace

// The order matters: "FILE:" and "NUL:" would also pass as device names, so they are tested first.
// The target is meaningful only when this returns true.
bool ClassifyPort(State& state, std::u16string_view port, PortTarget* out) {
  *out = PortTarget{};
  if (port.empty() || port.size() > 259) return false;
  for (char16_t c : port)
    if (c < 0x20) return false;
  if (cvx::base::EqualsNoCase(port, u"FILE:")) {
    out->kind = PortKind::FilePrompt;
    return true;
  }
  if (cvx::base::EqualsNoCase(port, u"NUL:") || cvx::base::EqualsNoCase(port, u"NUL")) {
    out->kind = PortKind::Null;
    return true;
  }
  // A file path: "C:\...", "\\server\share\...", "\x\y" or a POSIX path.
  bool windowsPath = (port.size() > 2 && port[1] == u':' && (port[2] == u'\\' || port[2] == u'/')) ||
                     port.front() == u'\\';
  // The separator after the drive colon decides: "C:\x" is a path, while "C:9100" goes on to
  // ParseTcp as host "C", port 9100.
  if (windowsPath || port.front() == u'/') {
    if (port.back() == u'\\' || port.back() == u'/') return false;
    out->kind = PortKind::FilePath;
    out->path = cvx::base::NativePath(std::u16string(port));
    return !out->path.empty();
  }
  if (ParseTcp(port, &out->host, &out->service)) {
    out->kind = PortKind::Tcp;
    return true;
  }
  if (IsDeviceName(port)) {
    std::u16string name(port);
    // "lpt1", "LPT1" and "LPT1:" all lead to the file LPT1, so their jobs share one file and one
    // lock.
    if (name.back() == u':') name.pop_back();
    out->kind = PortKind::Device;
    out->path = state.PortsDir() + "/" + Narrow(cvx::base::ToUpper(name));
    return true;
  }
  return false;
}

// Only file ports write parts; a device port appends in place and the others write no file.
void RemoveAbandonedParts(const PortTarget& target) {
  if (target.kind == PortKind::FilePath) RemoveAbandoned(target.path);
}

DWORD SendDataToPort(const PortTarget& target, const std::string& dataFile, const std::string& suffix,
                     std::string* reason) {
  switch (target.kind) {
    // Succeeds without opening the spool file, so even a missing one goes unnoticed here.
    case PortKind::Null: return ERROR_SUCCESS;
    case PortKind::FilePath: return SendToFile(target.path, false, dataFile, suffix, reason);
    case PortKind::Device: return SendToFile(target.path, true, dataFile, suffix, reason);
    case PortKind::Tcp: return SendToTcp(target.host, target.service, dataFile, suffix, reason);
    case PortKind::FilePrompt:
      *reason = "no output file was named for port FILE:";
      return ERROR_INVALID_PARAMETER;
  }
  return ERROR_INVALID_PARAMETER;
}

}  // namespace cvx::spooler

using namespace cvx::spooler;

extern "C" BOOL EnumPortsW(LPWSTR pName, DWORD Level, LPBYTE pPort, DWORD cbBuf, LPDWORD pcbNeeded,
                           LPDWORD pcReturned) {
  if (pcReturned) *pcReturned = 0;
  if (pName && *pName) return cvx::base::Fail(ERROR_INVALID_NAME);
  if (Level != 1) return cvx::base::Fail(ERROR_INVALID_LEVEL);
  std::vector<std::u16string> ports = {u"LPT1:", u"LPT2:", u"LPT3:", u"COM1:", u"COM2:", u"COM3:", u"COM4:", u"FILE:"};
  {
    // Held only while the ports are copied into the list; the packing below works on that copy.
    Locked s;
    for (auto& p : s->printers) {
      bool known = false;
      // A port is listed once however many printers use it. Case is ignored, and the spelling met
      // first stays.
      for (const auto& q : ports) known = known || cvx::base::EqualsNoCase(q, p->port);
      if (!known) ports.push_back(p->port);
    }
  }
  BOOL ok = PackRecords(ports.size(), sizeof(PORT_INFO_1W), pPort, cbBuf, pcbNeeded, [&](Packer& pk, BYTE* out, size_t i) {
    reinterpret_cast<PORT_INFO_1W*>(out)->pName = pk.Str(ports[i]);
  });
  // The count stays 0 unless all records were packed, so a caller with too small a buffer does not
  // read entries that are not there.
  if (ok && pcReturned) *pcReturned = static_cast<DWORD>(ports.size());
  return ok;
}
