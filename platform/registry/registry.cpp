// The registry calls over the in-memory tree of registry_tree.h.
//
// One mutex guards everything. Each call first makes sure the tree is the one
// of the current system folder (tests and `cvx --root` may change it while the
// process runs): when the folder changed, the old tree is dropped (its open
// handles then answer ERROR_KEY_DELETED) and the file of the new folder is
// read. Each change is saved before the call returns; when the save fails the
// change is undone and the call answers ERROR_REGISTRY_IO_FAILED.
//
// Processes share a system folder's registry. Each call holds the folder's
// registry.lock (a file lock), whose first eight bytes count the saves made
// to registry.dat. When another process saved since this one last looked,
// the file is read again before the call goes on: a change is then made to
// the tree as it stands and saved whole, so it never writes back an older
// copy over what another process changed. Open handles follow their keys
// into the tree read again (a key another process deleted answers
// ERROR_KEY_DELETED), and volatile keys, which are never saved, stay.
#include "platform/registry/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/debug.h"
#include "platform/base/error.h"
#include "platform/base/faults.h"
#include "platform/base/filestamp.h"
#include "platform/base/paths.h"
#include "platform/base/sysinfo.h"
#include "platform/base/wstring.h"
#include "platform/base/wtime.h"
#include "platform/registry/registry_tree.h"
#include "platform/testing.h"

namespace cvx::registry {
namespace {

constexpr char16_t kWow64Node[] = u"Wow6432Node";
// HKEY_CURRENT_USER is this key of HKEY_USERS.
constexpr char16_t kCurrentUserSid[] = u"S-1-5-21-1004336348-1177238915-682003330-1001";
// The product name the system gives itself (its version is the default of
// GetVersionExW: 6.1, build 7601).
constexpr char16_t kProductName[] = u"Windows 7 Professional";
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER;
constexpr REGSAM kKeyRights = 0x3F;

FILETIME Now() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  return ft;
}

void Trace(const std::string& text) {
  std::u16string w = cvx::base::Utf8ToWide("registry: " + text + "\n");
  OutputDebugStringW(w.c_str());
}

// Splits a relative key path into its components.
LONG SplitPath(LPCWSTR sub, std::vector<std::u16string_view>* parts) {
  if (!sub || !*sub) return ERROR_SUCCESS;
  std::u16string_view s(sub);
  if (s[0] == u'\\') return ERROR_BAD_PATHNAME;
  size_t start = 0;
  while (start < s.size()) {
    size_t end = s.find(u'\\', start);
    if (end == std::u16string_view::npos) end = s.size();
    if (end == start) return ERROR_BAD_PATHNAME;
    if (end - start > kMaxKeyNameChars) return ERROR_INVALID_PARAMETER;
    parts->push_back(s.substr(start, end - start));
    start = end + 1;
  }
  return ERROR_SUCCESS;
}

void SetDeleted(Key* key, bool deleted) {
  key->deleted = deleted;
  for (auto& c : key->children) SetDeleted(c.get(), deleted);
}

// Breaks a removed subtree apart; handles keep the single keys they hold.
void Dismantle(Key* key) {
  for (auto& c : key->children) Dismantle(c.get());
  key->parent = nullptr;
  key->deleted = true;
  key->children.clear();
  key->childIndex.clear();
  key->values.clear();
  key->valueIndex.clear();
}

bool HasPinned(const Key* key) {
  if (key->pinned) return true;
  for (const auto& c : key->children)
    if (HasPinned(c.get())) return true;
  return false;
}

size_t Depth(const Key* key) {
  size_t d = 0;
  for (const Key* k = key->parent; k; k = k->parent) ++d;
  return d;
}

class Registry {
 public:
  static Registry& Get() {
    static Registry* instance = new Registry;  // outlives every static destructor
    return *instance;
  }

  std::mutex mu;

  // Holds the mutex for a call, and the folder's file lock once
  // EnsureLoaded took it.
  class Access {
   public:
    explicit Access(Registry& r) : r_(r), lock_(r.mu) {}
    ~Access() { r_.UnlockFile(); }
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;

   private:
    Registry& r_;
    std::lock_guard<std::mutex> lock_;
  };

  // ---- state of the tree
  LONG EnsureLoaded() {
    std::string root = cvx::base::SystemRoot();
    const uint64_t count = LockFile(root);
    if (!loaded_ || root != root_ || (count != seen_ && !hives_.machine)) {
      // (a file refused before is read again once another process saved one)
      Load(root);
      seen_ = count;
    } else if (count != seen_) {
      Refresh();
      seen_ = count;
    }
    return unavailable_;
  }

  // For a call that only reads. The tree in memory answers while no other
  // process saved since it was read, which the count of saves tells without
  // taking the folder's lock: a save renames its file into place and only
  // then counts, so a count read before that answers as before the save,
  // whose call has not returned yet. Anything else takes the lock
  // (EnsureLoaded). A registry call of a driver's sheet mostly reads.
  LONG EnsureCurrent() {
    if (loaded_ && !fileLocked_ && lockFd_ >= 0 && lockPath_.size() == root_.size() + kLockName.size() &&
        lockPath_.compare(0, root_.size(), root_) == 0 && cvx::base::SystemRoot() == root_) {
      uint8_t b[8];
      const uint64_t count = ::pread(lockFd_, b, sizeof b, 0) == static_cast<ssize_t>(sizeof b) ? CountOf(b) : 0;
      if (count == seen_) return unavailable_;
    }
    return EnsureLoaded();
  }

  // ---- the folder's lock and its count of saves
  // Takes the lock of `root`'s registry (once per call); the count of saves
  // it holds. Without a folder, or one that cannot be written, there is no
  // lock (0): only this process's threads are kept apart.
  uint64_t LockFile(const std::string& root) {
    if (fileLocked_) return SaveCount();
    const std::string path = root + std::string(kLockName);
    // A child made by fork shares its parent's lock: it takes one of its own.
    if (lockFd_ >= 0 && (lockPid_ != ::getpid() || lockPath_ != path)) {
      if (lockPid_ == ::getpid()) ::close(lockFd_);
      lockFd_ = -1;
    }
    if (lockFd_ < 0) {
      struct stat st;
      if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
      lockFd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
      lockPid_ = ::getpid();
      lockPath_ = path;
      if (lockFd_ < 0) return 0;
    }
    while (::flock(lockFd_, LOCK_EX) != 0 && errno == EINTR) {
    }
    fileLocked_ = true;
    return SaveCount();
  }

  void UnlockFile() {
    if (!fileLocked_) return;
    ::flock(lockFd_, LOCK_UN);
    fileLocked_ = false;
  }

  static constexpr std::string_view kLockName = "/registry.lock";
  static uint64_t CountOf(const uint8_t* b) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | b[i];
    return v;
  }
  uint64_t SaveCount() const {
    uint8_t b[8];
    if (!fileLocked_ || ::pread(lockFd_, b, sizeof b, 0) != static_cast<ssize_t>(sizeof b)) return 0;
    return CountOf(b);
  }

  // A save of this process: the others read the file again.
  void CountSave() {
    if (!fileLocked_) return;
    seen_ = SaveCount() + 1;
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(seen_ >> (8 * i));
    (void)!::pwrite(lockFd_, b, sizeof b, 0);
  }

  // The key at `path` below `top`, null when there is none.
  static Key* Find(Key* top, const std::vector<std::u16string>& path) {
    Key* k = top;
    for (size_t i = 0; k && i < path.size(); ++i) k = k->FindChild(path[i]);
    return k;
  }

  // The volatile subtrees below `key`, taken out of the tree, with the path
  // of the key each hung from.
  struct Graft {
    std::vector<std::u16string> parentPath;
    std::shared_ptr<Key> key;
  };
  static void TakeVolatile(Key* key, std::vector<std::u16string>& path, std::vector<Graft>* out) {
    std::vector<Key*> taken;
    for (const auto& c : key->children) {
      if (c->isVolatile) {
        taken.push_back(c.get());
        continue;
      }
      path.push_back(c->name);
      TakeVolatile(c.get(), path, out);
      path.pop_back();
    }
    for (Key* c : taken) out->push_back(Graft{path, key->RemoveChild(c)});
  }

  // Reads the file again after another process saved it.
  void Refresh() {
    std::vector<BYTE> bytes;
    const std::string path = FilePath();
    int err = ReadWholeFile(path, &bytes);
    Hives hives;
    if (err == ENOENT) {
      hives.machine = std::make_shared<Key>();
      hives.users = std::make_shared<Key>();
    } else if (err != 0) {
      Trace("cannot read " + path + " again, the tree in memory stays: " + std::strerror(err));
      return;
    } else {
      std::string why;
      if (!ParseHives(bytes, &hives, &why)) {
        Trace("registry file " + path + " refused, the tree in memory stays: " + why);
        return;
      }
    }
    // Where each handle's key stands (those inside volatile keys keep theirs).
    struct Bound {
      uintptr_t id;
      bool users;
      std::vector<std::u16string> path;
    };
    std::vector<Bound> bound;
    for (const auto& [id, handle] : handles_) {
      const Key* k = handle.key.get();
      if (k->deleted) continue;
      bool inVolatile = false;
      std::vector<std::u16string> names;
      for (; k->parent; k = k->parent) {
        inVolatile = inVolatile || k->isVolatile;
        names.push_back(k->name);
      }
      if (inVolatile || (k != hives_.machine.get() && k != hives_.users.get())) continue;
      bound.push_back(Bound{id, k == hives_.users.get(), {names.rbegin(), names.rend()}});
    }
    std::vector<Graft> machineGrafts, userGrafts;
    std::vector<std::u16string> walk;
    TakeVolatile(hives_.machine.get(), walk, &machineGrafts);
    TakeVolatile(hives_.users.get(), walk, &userGrafts);
    DropTree();
    hives_ = std::move(hives);
    BuildSkeleton();
    const std::pair<std::vector<Graft>*, Key*> tops[] = {{&machineGrafts, hives_.machine.get()},
                                                         {&userGrafts, hives_.users.get()}};
    for (const auto& [grafts, top] : tops) {
      for (Graft& g : *grafts) {
        Key* parent = Find(top, g.parentPath);
        if (parent && !parent->FindChild(g.key->name)) parent->InsertChild(std::move(g.key), parent->children.size());
        else SetDeleted(g.key.get(), true);
      }
    }
    for (const Bound& b : bound)
      if (Key* k = Find(b.users ? hives_.users.get() : hives_.machine.get(), b.path)) handles_[b.id].key = SharedOf(k);
  }

  void Load(const std::string& root) {
    SyncFolder();
    DropTree();
    root_ = root;
    loaded_ = true;
    unavailable_ = ERROR_SUCCESS;
    loadError_.clear();
    std::string path = FilePath();
    std::vector<BYTE> bytes;
    int err = ReadWholeFile(path, &bytes);
    Hives hives;
    if (err == ENOENT) {
      hives.machine = std::make_shared<Key>();
      hives.users = std::make_shared<Key>();
    } else if (err != 0) {
      Refuse(ERROR_CANTREAD, "cannot read " + path + ": " + std::strerror(err));
      return;
    } else {
      std::string why;
      if (!ParseHives(bytes, &hives, &why)) {
        Refuse(ERROR_REGISTRY_CORRUPT, "registry file " + path + " refused, left unchanged: " + why);
        return;
      }
    }
    hives_ = std::move(hives);
    BuildSkeleton();
  }

  void Refuse(LONG code, const std::string& why) {
    unavailable_ = code;
    loadError_ = why;
    Trace(why);
  }

  void DropTree() {
    if (hives_.machine) SetDeleted(hives_.machine.get(), true);
    if (hives_.users) SetDeleted(hives_.users.get(), true);
    hives_ = Hives();
    software_ = classes_ = currentUser_ = currentConfig_ = nullptr;
  }

  void Unload() {
    DropTree();
    loaded_ = false;
    unavailable_ = ERROR_SUCCESS;
    loadError_.clear();
  }

  std::string FilePath() const { return root_ + "/registry.dat"; }

  // ---- the identity of a file found sound
  static std::string IdentityStamp(const struct stat& st) {
    return "cvx-registry-checked" + cvx::base::StampOf(st).Text() + "\n";
  }
  static std::string ReadStamp(const std::string& path) {
    char buf[256];
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::string();
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) < 0 && errno == EINTR) {
    }
    ::close(fd);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
  }
  // Written whole or not at all; a folder it cannot be written to only
  // reads the file every time.
  static void WriteStamp(const std::string& path, const std::string& stamp) {
    const std::string tmp = path + ".tmp." + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const bool ok = ::write(fd, stamp.data(), stamp.size()) == ssize_t(stamp.size());
    if (::close(fd) != 0 || !ok || ::rename(tmp.c_str(), path.c_str()) != 0) ::unlink(tmp.c_str());
  }

  static int ReadWholeFile(const std::string& path, std::vector<BYTE>* out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    // Read straight into the buffer, sized by the file (a file that grows
    // meanwhile is read to its end all the same).
    struct stat st {};
    size_t size = ::fstat(fd, &st) == 0 && st.st_size > 0 ? size_t(st.st_size) : 0;
    out->resize(size + 1);
    size_t done = 0;
    for (;;) {
      if (done == out->size()) out->resize(out->size() * 2);
      ssize_t n = ::read(fd, out->data() + done, out->size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        int e = errno;
        ::close(fd);
        out->clear();
        return e;
      }
      if (n == 0) break;
      done += size_t(n);
    }
    ::close(fd);
    out->resize(done);
    return 0;
  }

  // A key of the skeleton, made when the tree lacks it; pinned keys (those
  // behind predefined keys) cannot be deleted.
  static Key* Ensure(Key* parent, std::u16string_view name, bool pinned = true) {
    Key* k = parent->FindChild(name);
    if (!k) {
      auto child = std::make_shared<Key>();
      child->name = name;
      child->lastWrite = Now();
      k = parent->InsertChild(std::move(child), parent->children.size());
    }
    if (pinned) k->pinned = true;
    return k;
  }

  // The keys every tree has; those behind predefined keys cannot be deleted.
  void BuildSkeleton() {
    Key* m = hives_.machine.get();
    Key* u = hives_.users.get();
    m->name = u"HKEY_LOCAL_MACHINE";
    u->name = u"HKEY_USERS";
    m->pinned = u->pinned = true;
    software_ = Ensure(m, u"SOFTWARE");
    classes_ = Ensure(software_, u"Classes");
    Ensure(software_, kWow64Node);
    currentConfig_ =
        Ensure(Ensure(Ensure(Ensure(m, u"SYSTEM"), u"CurrentControlSet"), u"Hardware Profiles"), u"Current");
    Ensure(Ensure(u, u".DEFAULT"), u"Software");
    currentUser_ = Ensure(u, kCurrentUserSid);
    Ensure(currentUser_, u"Software");
    // The system's own description of itself, in both views, as setup
    // leaves it (also in a tree saved before it was part of the skeleton).
    for (Key* root : {software_, software_->FindChild(kWow64Node)}) {
      Key* version = Ensure(Ensure(Ensure(root, u"Microsoft", false), u"Windows NT", false), u"CurrentVersion", false);
      if (!version->FindValue(u"ProductName")) SetString(version, u"ProductName", kProductName);
    }
  }

  static void SetString(Key* key, std::u16string_view name, std::u16string_view text) {
    auto v = std::make_unique<Value>();
    v->name = name;
    v->type = REG_SZ;
    v->data.resize((text.size() + 1) * sizeof(char16_t));
    std::memcpy(v->data.data(), text.data(), text.size() * sizeof(char16_t));
    key->InsertValue(std::move(v), key->values.size());
  }

  bool InMachineHive(const Key* key) const {
    const Key* k = key;
    while (k->parent) k = k->parent;
    return k == hives_.machine.get();
  }

  // ---- handles
  struct Handle {
    std::shared_ptr<Key> key;
    REGSAM access;
  };

  // Rights granted for `sam` on a key; standard users get no write rights in
  // HKEY_LOCAL_MACHINE.
  LONG Grant(REGSAM sam, const Key* key, REGSAM* granted) const {
    REGSAM r = sam & (kKeyRights | STANDARD_RIGHTS_ALL);
    if (sam & GENERIC_READ) r |= KEY_READ;
    if (sam & GENERIC_WRITE) r |= KEY_WRITE;
    if (sam & GENERIC_EXECUTE) r |= KEY_EXECUTE;
    if (sam & GENERIC_ALL) r |= KEY_ALL_ACCESS;
    bool restricted = standardUser_ && InMachineHive(key);
    if (sam & MAXIMUM_ALLOWED) r |= restricted ? KEY_READ : KEY_ALL_ACCESS;
    if (restricted && (r & kWriteRights)) return ERROR_ACCESS_DENIED;
    *granted = r;
    return ERROR_SUCCESS;
  }

  std::shared_ptr<Key> SharedOf(Key* key) {
    if (key == hives_.machine.get()) return hives_.machine;
    if (key == hives_.users.get()) return hives_.users;
    for (auto& c : key->parent->children)
      if (c.get() == key) return c;
    return nullptr;
  }

  HKEY NewHandle(Key* key, REGSAM access) {
    uintptr_t id = nextHandle_;
    nextHandle_ += 4;
    handles_[id] = Handle{SharedOf(key), access};
    return reinterpret_cast<HKEY>(id);
  }

  // The key behind a handle and the rights it carries.
  LONG Resolve(HKEY h, Key** key, REGSAM* access) {
    Key* k = nullptr;
    if (h == HKEY_LOCAL_MACHINE) k = hives_.machine.get();
    else if (h == HKEY_USERS) k = hives_.users.get();
    else if (h == HKEY_CURRENT_USER) k = currentUser_;
    else if (h == HKEY_CLASSES_ROOT) k = classes_;
    else if (h == HKEY_CURRENT_CONFIG) k = currentConfig_;
    if (k) {
      *key = k;
      *access = (standardUser_ && InMachineHive(k)) ? KEY_READ : KEY_ALL_ACCESS;
      return ERROR_SUCCESS;
    }
    auto it = handles_.find(reinterpret_cast<uintptr_t>(h));
    if (it == handles_.end()) return ERROR_INVALID_HANDLE;
    if (it->second.key->deleted) return ERROR_KEY_DELETED;
    *key = it->second.key.get();
    *access = it->second.access;
    return ERROR_SUCCESS;
  }

  LONG ResolveFor(HKEY h, REGSAM needed, Key** key) {
    REGSAM access = 0;
    LONG r = Resolve(h, key, &access);
    if (r != ERROR_SUCCESS) return r;
    if ((access & needed) != needed) return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
  }

  // ---- walking paths. In the 32-bit view, a step from HKLM\SOFTWARE into
  // anything but Wow6432Node goes through Wow6432Node.
  LONG Walk(Key* start, const std::vector<std::u16string_view>& parts, bool wow32, Key** out) const {
    Key* cur = start;
    for (auto p : parts) {
      if (wow32 && cur == software_ && !cvx::base::EqualsNoCase(p, kWow64Node)) {
        cur = cur->FindChild(kWow64Node);
        if (!cur) return ERROR_FILE_NOT_FOUND;
      }
      cur = cur->FindChild(p);
      if (!cur) return ERROR_FILE_NOT_FOUND;
    }
    if (wow32 && cur == software_) {
      cur = cur->FindChild(kWow64Node);
      if (!cur) return ERROR_FILE_NOT_FOUND;
    }
    *out = cur;
    return ERROR_SUCCESS;
  }

  // Creates what is missing of the path. *first is the topmost key created
  // (null when all existed), for undoing.
  LONG WalkCreate(Key* start, const std::vector<std::u16string_view>& parts, bool wow32, bool isVolatile,
                  LPCWSTR keyClass, Key** out, Key** first) {
    *first = nullptr;
    // The path with the 32-bit redirection spelled out.
    std::vector<std::u16string_view> path;
    Key* probe = start;
    for (auto p : parts) {
      if (wow32 && probe == software_ && !cvx::base::EqualsNoCase(p, kWow64Node)) {
        path.push_back(kWow64Node);
        probe = probe->FindChild(kWow64Node);
      }
      path.push_back(p);
      probe = probe ? probe->FindChild(p) : nullptr;
    }
    if (wow32 && probe == software_) path.push_back(kWow64Node);
    Key* cur = start;
    size_t i = 0;
    for (; i < path.size(); ++i) {
      Key* next = cur->FindChild(path[i]);
      if (!next) break;
      cur = next;
    }
    if (i == path.size()) {
      *out = cur;
      return ERROR_SUCCESS;
    }
    if (standardUser_ && InMachineHive(cur)) return ERROR_ACCESS_DENIED;
    if (cur->isVolatile && !isVolatile) return ERROR_CHILD_MUST_BE_VOLATILE;
    if (Depth(cur) + (path.size() - i) > kMaxDepth) return ERROR_INVALID_PARAMETER;
    FILETIME now = Now();
    cur->lastWrite = now;
    for (; i < path.size(); ++i) {
      auto child = std::make_shared<Key>();
      child->name = path[i];
      child->isVolatile = isVolatile;
      child->lastWrite = now;
      Key* k = cur->InsertChild(std::move(child), cur->children.size());
      if (!*first) *first = k;
      cur = k;
    }
    if (keyClass) cur->keyClass = keyClass;
    *out = cur;
    return ERROR_SUCCESS;
  }

  // ---- saving
  LONG Save() {
    if (cvx::base::InjectedFailure("RegistrySave")) {
      Trace("cannot save " + FilePath() + ": failure injected by the test controls");
      return ERROR_REGISTRY_IO_FAILED;
    }
    std::vector<BYTE> bytes = SerializeHives(hives_);
    std::string path = FilePath();
    std::string tmp = path + ".tmp." + std::to_string(::getpid());
    std::error_code ec;
    std::filesystem::create_directories(root_, ec);
    LockFile(root_);
    auto fail = [&](const char* step, int err) {
      ::unlink(tmp.c_str());
      Trace(std::string("cannot save ") + path + " (" + step + "): " + std::strerror(err));
      return ERROR_REGISTRY_IO_FAILED;
    };
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail("create", errno);
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        int e = errno;
        ::close(fd);
        return fail("write", e);
      }
      done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) {
      int e = errno;
      ::close(fd);
      return fail("fsync", e);
    }
    if (::close(fd) != 0) return fail("close", errno);
    if (::rename(tmp.c_str(), path.c_str()) != 0) return fail("rename", errno);
    CountSave();
    // The folder entry reaches the disk at RegFlushKey; until then a power
    // cut can only bring back the previous complete file.
    folderSyncPending_ = true;
    return ERROR_SUCCESS;
  }

  void SyncFolder() {
    if (!folderSyncPending_) return;
    int dir = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
    folderSyncPending_ = false;
  }

  // ---- the calls
  LONG OpenKey(HKEY h, LPCWSTR sub, REGSAM sam, PHKEY out) {
    if (!out) return ERROR_INVALID_PARAMETER;
    *out = nullptr;
    Access lock(*this);
    if (LONG e = EnsureCurrent()) return e;
    Key* start;
    REGSAM ignored;
    if (LONG e = Resolve(h, &start, &ignored)) return e;
    std::vector<std::u16string_view> parts;
    if (LONG e = SplitPath(sub, &parts)) return e;
    Key* key;
    if (LONG e = Walk(start, parts, (sam & KEY_WOW64_RES) == KEY_WOW64_32KEY, &key)) return e;
    REGSAM granted;
    if (LONG e = Grant(sam, key, &granted)) return e;
    *out = NewHandle(key, granted);
    return ERROR_SUCCESS;
  }

  LONG CreateKey(HKEY h, LPCWSTR sub, LPCWSTR keyClass, DWORD options, REGSAM sam, PHKEY out, LPDWORD disposition) {
    if (!out) return ERROR_INVALID_PARAMETER;
    *out = nullptr;
    if (options & ~(REG_OPTION_VOLATILE | REG_OPTION_BACKUP_RESTORE | REG_OPTION_OPEN_LINK))
      return ERROR_INVALID_PARAMETER;
    Access lock(*this);
    if (LONG e = EnsureLoaded()) return e;
    Key* start;
    REGSAM ignored;
    if (LONG e = Resolve(h, &start, &ignored)) return e;
    std::vector<std::u16string_view> parts;
    if (LONG e = SplitPath(sub, &parts)) return e;
    bool wow32 = (sam & KEY_WOW64_RES) == KEY_WOW64_32KEY;
    Key* key = nullptr;
    Key* first = nullptr;
    if (LONG e = WalkCreate(start, parts, wow32, (options & REG_OPTION_VOLATILE) != 0, keyClass, &key, &first))
      return e;
    REGSAM granted;
    LONG e = Grant(sam, key, &granted);
    if (e == ERROR_SUCCESS && first) e = Save();
    if (e != ERROR_SUCCESS) {
      if (first) {
        std::shared_ptr<Key> removed = first->parent->RemoveChild(first);
        Dismantle(removed.get());
      }
      return e;
    }
    if (disposition) *disposition = first ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *out = NewHandle(key, granted);
    return ERROR_SUCCESS;
  }

  LONG CloseKey(HKEY h) {
    Access lock(*this);
    if (h == HKEY_LOCAL_MACHINE || h == HKEY_USERS || h == HKEY_CURRENT_USER || h == HKEY_CLASSES_ROOT ||
        h == HKEY_CURRENT_CONFIG)
      return ERROR_SUCCESS;
    return handles_.erase(reinterpret_cast<uintptr_t>(h)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
  }

  LONG FlushKey(HKEY h) {
    Access lock(*this);
    if (LONG e = EnsureLoaded()) return e;
    Key* key;
    REGSAM ignored;
    if (LONG e = Resolve(h, &key, &ignored)) return e;
    SyncFolder();
    return ERROR_SUCCESS;
  }

  // Removes `target` with everything below it, saved; undone on failure.
  LONG RemoveSubtree(Key* target) {
    if (target->pinned || HasPinned(target)) return ERROR_ACCESS_DENIED;
    if (standardUser_ && InMachineHive(target)) return ERROR_ACCESS_DENIED;
    Key* parent = target->parent;
    size_t pos = parent->ChildPosition(target);
    std::shared_ptr<Key> owned = parent->RemoveChild(target);
    SetDeleted(owned.get(), true);
    FILETIME before = parent->lastWrite;
    parent->lastWrite = Now();
    if (LONG e = Save()) {
      SetDeleted(owned.get(), false);
      parent->InsertChild(std::move(owned), pos);
      parent->lastWrite = before;
      return e;
    }
    Dismantle(owned.get());
    return ERROR_SUCCESS;
  }

  LONG DeleteKey(HKEY h, LPCWSTR sub, REGSAM sam) {
    if (!sub) return ERROR_INVALID_PARAMETER;
    Access lock(*this);
    if (LONG e = EnsureLoaded()) return e;
    Key* start;
    REGSAM access;
    if (LONG e = Resolve(h, &start, &access)) return e;
    std::vector<std::u16string_view> parts;
    if (LONG e = SplitPath(sub, &parts)) return e;
    Key* target;
    if (LONG e = Walk(start, parts, (sam & KEY_WOW64_RES) == KEY_WOW64_32KEY, &target)) return e;
    // Deleting the key of the handle itself needs DELETE on that handle.
    if (parts.empty() && !(access & DELETE)) return ERROR_ACCESS_DENIED;
    if (!target->children.empty()) return ERROR_ACCESS_DENIED;
    return RemoveSubtree(target);
  }

  LONG DeleteTree(HKEY h, LPCWSTR sub) {
    Access lock(*this);
    if (LONG e = EnsureLoaded()) return e;
    Key* start;
    REGSAM access;
    if (LONG e = Resolve(h, &start, &access)) return e;
    if (sub && *sub) {
      std::vector<std::u16string_view> parts;
      if (LONG e = SplitPath(sub, &parts)) return e;
      Key* target;
      if (LONG e = Walk(start, parts, false, &target)) return e;
      return RemoveSubtree(target);
    }
    // No sub key: empty hKey itself, keeping the key.
    if ((access & (KEY_SET_VALUE | KEY_ENUMERATE_SUB_KEYS)) != (KEY_SET_VALUE | KEY_ENUMERATE_SUB_KEYS))
      return ERROR_ACCESS_DENIED;
    for (const auto& c : start->children)
      if (HasPinned(c.get())) return ERROR_ACCESS_DENIED;
    std::vector<std::shared_ptr<Key>> children = std::move(start->children);
    std::vector<std::unique_ptr<Value>> values = std::move(start->values);
    start->children.clear();
    start->values.clear();
    start->Reindex();
    for (auto& c : children) SetDeleted(c.get(), true);
    FILETIME before = start->lastWrite;
    start->lastWrite = Now();
    if (LONG e = Save()) {
      for (auto& c : children) SetDeleted(c.get(), false);
      start->children = std::move(children);
      start->values = std::move(values);
      start->Reindex();
      start->lastWrite = before;
      return e;
    }
    for (auto& c : children) Dismantle(c.get());
    return ERROR_SUCCESS;
  }

  LONG SetValue(HKEY h, LPCWSTR name, DWORD type, const BYTE* data, DWORD size) {
    if (size && !data) return ERROR_NOACCESS;
    std::u16string_view n = name ? std::u16string_view(name) : std::u16string_view();
    if (n.size() > kMaxValueNameChars) return ERROR_INVALID_PARAMETER;
    Access lock(*this);
    if (LONG e = EnsureLoaded()) return e;
    Key* key;
    if (LONG e = ResolveFor(h, KEY_SET_VALUE, &key)) return e;
    std::vector<BYTE> bytes(data, data + size);
    FILETIME before = key->lastWrite;
    key->lastWrite = Now();
    Value* v = key->FindValue(n);
    LONG e;
    if (v) {
      DWORD oldType = v->type;
      std::swap(v->data, bytes);
      v->type = type;
      e = Save();
      if (e) {
        std::swap(v->data, bytes);
        v->type = oldType;
      }
    } else {
      auto nv = std::make_unique<Value>();
      nv->name = n;
      nv->type = type;
      nv->data = std::move(bytes);
      v = key->InsertValue(std::move(nv), key->values.size());
      e = Save();
      if (e) key->RemoveValue(v);
    }
    if (e) key->lastWrite = before;
    return e;
  }

  LONG DeleteValue(HKEY h, LPCWSTR name) {
    std::u16string_view n = name ? std::u16string_view(name) : std::u16string_view();
    Access lock(*this);
    if (LONG e = EnsureLoaded()) return e;
    Key* key;
    if (LONG e = ResolveFor(h, KEY_SET_VALUE, &key)) return e;
    Value* v = key->FindValue(n);
    if (!v) return ERROR_FILE_NOT_FOUND;
    size_t pos = key->ValuePosition(v);
    std::unique_ptr<Value> owned = key->RemoveValue(v);
    FILETIME before = key->lastWrite;
    key->lastWrite = Now();
    if (LONG e = Save()) {
      key->InsertValue(std::move(owned), pos);
      key->lastWrite = before;
      return e;
    }
    return ERROR_SUCCESS;
  }

  static LONG CopyData(const Value& v, LPDWORD type, LPBYTE data, LPDWORD size) {
    if (type) *type = v.type;
    DWORD need = static_cast<DWORD>(v.data.size());
    if (!size) return ERROR_SUCCESS;
    if (!data) {
      *size = need;
      return ERROR_SUCCESS;
    }
    if (*size < need) {
      *size = need;
      return ERROR_MORE_DATA;
    }
    if (need) std::memcpy(data, v.data.data(), need);
    *size = need;
    return ERROR_SUCCESS;
  }

  LONG QueryValue(HKEY h, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size) {
    if (reserved || (data && !size)) return ERROR_INVALID_PARAMETER;
    std::u16string_view n = name ? std::u16string_view(name) : std::u16string_view();
    Access lock(*this);
    if (LONG e = EnsureCurrent()) return e;
    Key* key;
    if (LONG e = ResolveFor(h, KEY_QUERY_VALUE, &key)) return e;
    Value* v = key->FindValue(n);
    if (!v) return ERROR_FILE_NOT_FOUND;
    return CopyData(*v, type, data, size);
  }

  LONG GetValue(HKEY h, LPCWSTR sub, LPCWSTR name, DWORD flags, LPDWORD type, PVOID data, LPDWORD size);

  LONG EnumKey(HKEY h, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD reserved, LPWSTR keyClass,
               LPDWORD classChars, FILETIME* lastWrite) {
    if (!name || !nameChars || reserved || (keyClass && !classChars)) return ERROR_INVALID_PARAMETER;
    Access lock(*this);
    if (LONG e = EnsureCurrent()) return e;
    Key* key;
    if (LONG e = ResolveFor(h, KEY_ENUMERATE_SUB_KEYS, &key)) return e;
    if (index >= key->children.size()) return ERROR_NO_MORE_ITEMS;
    const Key& child = *key->children[index];
    if (child.name.size() + 1 > *nameChars) return ERROR_MORE_DATA;
    if (keyClass && child.keyClass.size() + 1 > *classChars) {
      *classChars = static_cast<DWORD>(child.keyClass.size());
      return ERROR_MORE_DATA;
    }
    std::memcpy(name, child.name.c_str(), (child.name.size() + 1) * sizeof(WCHAR));
    *nameChars = static_cast<DWORD>(child.name.size());
    if (keyClass) std::memcpy(keyClass, child.keyClass.c_str(), (child.keyClass.size() + 1) * sizeof(WCHAR));
    if (classChars) *classChars = static_cast<DWORD>(child.keyClass.size());
    if (lastWrite) *lastWrite = child.lastWrite;
    return ERROR_SUCCESS;
  }

  LONG EnumValue(HKEY h, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD reserved, LPDWORD type, LPBYTE data,
                 LPDWORD size) {
    if (!name || !nameChars || reserved || (data && !size)) return ERROR_INVALID_PARAMETER;
    Access lock(*this);
    if (LONG e = EnsureCurrent()) return e;
    Key* key;
    if (LONG e = ResolveFor(h, KEY_QUERY_VALUE, &key)) return e;
    if (index >= key->values.size()) return ERROR_NO_MORE_ITEMS;
    const Value& v = *key->values[index];
    if (v.name.size() + 1 > *nameChars) return ERROR_MORE_DATA;
    std::memcpy(name, v.name.c_str(), (v.name.size() + 1) * sizeof(WCHAR));
    *nameChars = static_cast<DWORD>(v.name.size());
    return CopyData(v, type, data, size);
  }

  LONG QueryInfo(HKEY h, LPWSTR keyClass, LPDWORD classChars, LPDWORD reserved, LPDWORD subKeys,
                 LPDWORD maxSubKeyLen, LPDWORD maxClassLen, LPDWORD values, LPDWORD maxValueNameLen,
                 LPDWORD maxValueLen, LPDWORD securityDescriptor, FILETIME* lastWrite) {
    if (reserved || (keyClass && !classChars)) return ERROR_INVALID_PARAMETER;
    Access lock(*this);
    if (LONG e = EnsureCurrent()) return e;
    Key* key;
    if (LONG e = ResolveFor(h, KEY_QUERY_VALUE, &key)) return e;
    if (keyClass) {
      if (key->keyClass.size() + 1 > *classChars) {
        *classChars = static_cast<DWORD>(key->keyClass.size());
        return ERROR_MORE_DATA;
      }
      std::memcpy(keyClass, key->keyClass.c_str(), (key->keyClass.size() + 1) * sizeof(WCHAR));
    }
    if (classChars) *classChars = static_cast<DWORD>(key->keyClass.size());
    size_t maxSub = 0, maxCls = 0, maxName = 0, maxData = 0;
    for (const auto& c : key->children) {
      maxSub = std::max(maxSub, c->name.size());
      maxCls = std::max(maxCls, c->keyClass.size());
    }
    for (const auto& v : key->values) {
      maxName = std::max(maxName, v->name.size());
      maxData = std::max(maxData, v->data.size());
    }
    if (subKeys) *subKeys = static_cast<DWORD>(key->children.size());
    if (maxSubKeyLen) *maxSubKeyLen = static_cast<DWORD>(maxSub);
    if (maxClassLen) *maxClassLen = static_cast<DWORD>(maxCls);
    if (values) *values = static_cast<DWORD>(key->values.size());
    if (maxValueNameLen) *maxValueNameLen = static_cast<DWORD>(maxName);
    if (maxValueLen) *maxValueLen = static_cast<DWORD>(maxData);
    if (securityDescriptor) *securityDescriptor = 0;
    if (lastWrite) *lastWrite = key->lastWrite;
    return ERROR_SUCCESS;
  }

  // ---- test controls
  void SetStandardUser(bool on) {
    Access lock(*this);
    standardUser_ = on;
  }
  void Reload() {
    Access lock(*this);
    Unload();
  }
  std::string LoadError() {
    Access lock(*this);
    EnsureLoaded();
    return loadError_;
  }
  std::string PathOfFile() {
    Access lock(*this);
    return cvx::base::SystemRoot() + "/registry.dat";
  }

  // Whether the folder's registry file can be used, reading it whole only
  // when it is not the file that was last found sound: that file's identity
  // is kept beside it once it has settled (a change made to it later, even
  // within the same clock tick, gives it a newer change time).
  LONG CheckFile() {
    Access lock(*this);
    const std::string root = cvx::base::SystemRoot();
    LockFile(root);
    if (loaded_ && root == root_) return EnsureLoaded();
    const std::string path = root + "/registry.dat", stampPath = root + "/registry.checked";
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0) return EnsureLoaded();
    const std::string stamp = IdentityStamp(before);
    if (ReadStamp(stampPath) == stamp) return ERROR_SUCCESS;
    const LONG e = EnsureLoaded();
    struct stat after {};
    if (e == ERROR_SUCCESS && ::stat(path.c_str(), &after) == 0 && IdentityStamp(after) == stamp &&
        cvx::base::Settled(cvx::base::StampOf(after)))
      WriteStamp(stampPath, stamp);
    return e;
  }

 private:
  bool loaded_ = false;
  std::string root_;
  LONG unavailable_ = ERROR_SUCCESS;
  std::string loadError_;
  Hives hives_;
  Key* software_ = nullptr;
  Key* classes_ = nullptr;
  Key* currentUser_ = nullptr;
  Key* currentConfig_ = nullptr;
  std::unordered_map<uintptr_t, Handle> handles_;
  uintptr_t nextHandle_ = 0x1000;
  bool standardUser_ = false;
  bool folderSyncPending_ = false;
  // the folder's registry.lock
  int lockFd_ = -1;
  pid_t lockPid_ = 0;
  std::string lockPath_;
  bool fileLocked_ = false;
  uint64_t seen_ = 0;  // the count of saves the tree in memory reflects
};

// ---- RegGetValueW

DWORD TypeFlag(DWORD type) {
  switch (type) {
    case REG_NONE: return RRF_RT_REG_NONE;
    case REG_SZ: return RRF_RT_REG_SZ;
    case REG_EXPAND_SZ: return RRF_RT_REG_EXPAND_SZ;
    case REG_BINARY: return RRF_RT_REG_BINARY;
    case REG_DWORD: return RRF_RT_REG_DWORD;
    case REG_MULTI_SZ: return RRF_RT_REG_MULTI_SZ;
    case REG_QWORD: return RRF_RT_REG_QWORD;
    default: return 0;
  }
}

std::u16string AsText(const std::vector<BYTE>& data) {
  std::u16string s(data.size() / 2, u'\0');
  if (!s.empty()) std::memcpy(s.data(), data.data(), s.size() * 2);
  return s;
}

std::vector<BYTE> AsBytes(const std::u16string& s) {
  std::vector<BYTE> b(s.size() * 2);
  if (!b.empty()) std::memcpy(b.data(), s.data(), b.size());
  return b;
}

LONG Registry::GetValue(HKEY h, LPCWSTR sub, LPCWSTR name, DWORD flags, LPDWORD type, PVOID data, LPDWORD size) {
  if ((data && !size) || !(flags & RRF_RT_ANY)) return ERROR_INVALID_PARAMETER;
  // Asking for REG_EXPAND_SZ itself makes sense only unexpanded (RRF_RT_ANY
  // is fine: the text comes back expanded).
  if ((flags & RRF_RT_REG_EXPAND_SZ) && !(flags & RRF_NOEXPAND) && (flags & RRF_RT_ANY) != RRF_RT_ANY)
    return ERROR_INVALID_PARAMETER;
  DWORD capacity = size ? *size : 0;
  auto zero = [&] {
    if ((flags & RRF_ZEROONFAILURE) && data && capacity) std::memset(data, 0, capacity);
  };
  Value copy;
  {
    Access lock(*this);
    LONG e = EnsureCurrent();
    Key* key = nullptr;
    REGSAM access = 0;
    if (!e) e = Resolve(h, &key, &access);
    if (!e && sub && *sub) {
      std::vector<std::u16string_view> parts;
      e = SplitPath(sub, &parts);
      Key* target = nullptr;
      if (!e) e = Walk(key, parts, (flags & RRF_SUBKEY_WOW6432KEY) != 0, &target);
      if (!e) e = Grant(KEY_QUERY_VALUE, target, &access);
      key = target;
    }
    if (!e && !(access & KEY_QUERY_VALUE)) e = ERROR_ACCESS_DENIED;
    Value* v = nullptr;
    if (!e) {
      v = key->FindValue(name ? std::u16string_view(name) : std::u16string_view());
      if (!v) e = ERROR_FILE_NOT_FOUND;
    }
    if (e) {
      zero();
      return e;
    }
    copy = *v;
  }
  DWORD allowed = flags & RRF_RT_ANY;
  if (allowed != RRF_RT_ANY && !(TypeFlag(copy.type) & allowed)) {
    zero();
    return ERROR_UNSUPPORTED_TYPE;
  }
  // Binary data read as a DWORD or QWORD must have that size.
  if (copy.type == REG_BINARY && (allowed == RRF_RT_DWORD || allowed == RRF_RT_QWORD) &&
      copy.data.size() != (allowed == RRF_RT_DWORD ? 4u : 8u)) {
    zero();
    return ERROR_DATATYPE_MISMATCH;
  }
  if (copy.type == REG_SZ || copy.type == REG_EXPAND_SZ || copy.type == REG_MULTI_SZ) {
    std::u16string s = AsText(copy.data);
    if (copy.type == REG_EXPAND_SZ && !(flags & RRF_NOEXPAND)) {
      std::u16string src(s.c_str());  // up to the first NUL
      DWORD n = ExpandEnvironmentStringsW(src.c_str(), nullptr, 0);
      std::u16string out(n ? n : 1, u'\0');
      if (n) ExpandEnvironmentStringsW(src.c_str(), out.data(), n);
      s = std::u16string(out.c_str());
    }
    if (s.empty() || s.back() != u'\0') s.push_back(u'\0');
    if (copy.type == REG_MULTI_SZ && (s.size() < 2 || s[s.size() - 2] != u'\0')) s.push_back(u'\0');
    copy.data = AsBytes(s);
  }
  LONG e = CopyData(copy, type, static_cast<LPBYTE>(data), size);
  if (e) zero();
  return e;
}

}  // namespace
}  // namespace cvx::registry

using cvx::registry::Registry;

// A failure injected by the test controls for a call answers the injected code.
#define CVX_REG_INJECT(api) \
  do {                      \
    if (cvx::base::InjectedFailure(api)) return static_cast<LONG>(GetLastError()); \
  } while (0)

extern "C" {

LONG WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  if (phkResult) *phkResult = nullptr;
  CVX_REG_INJECT("RegOpenKeyExW");
  return Registry::Get().OpenKey(hKey, lpSubKey, samDesired, phkResult);
}

LONG WINAPI RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  if (phkResult) *phkResult = nullptr;
  CVX_REG_INJECT("RegOpenKeyW");
  return Registry::Get().OpenKey(hKey, lpSubKey, MAXIMUM_ALLOWED, phkResult);
}

LONG WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR lpClass, DWORD dwOptions, REGSAM samDesired,
                            const SECURITY_ATTRIBUTES*, PHKEY phkResult, LPDWORD lpdwDisposition) {
  if (phkResult) *phkResult = nullptr;
  CVX_REG_INJECT("RegCreateKeyExW");
  return Registry::Get().CreateKey(hKey, lpSubKey, lpClass, dwOptions, samDesired, phkResult, lpdwDisposition);
}

LONG WINAPI RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  if (phkResult) *phkResult = nullptr;
  CVX_REG_INJECT("RegCreateKeyW");
  return Registry::Get().CreateKey(hKey, lpSubKey, nullptr, REG_OPTION_NON_VOLATILE, MAXIMUM_ALLOWED, phkResult,
                                   nullptr);
}

LONG WINAPI RegCloseKey(HKEY hKey) { return Registry::Get().CloseKey(hKey); }

LONG WINAPI RegFlushKey(HKEY hKey) { return Registry::Get().FlushKey(hKey); }

LONG WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) { return Registry::Get().DeleteKey(hKey, lpSubKey, 0); }

LONG WINAPI RegDeleteKeyExW(HKEY hKey, LPCWSTR lpSubKey, REGSAM samDesired, DWORD) {
  CVX_REG_INJECT("RegDeleteKeyExW");
  CVX_REG_INJECT("RegDeleteKeyW");
  CVX_REG_INJECT("RegFlushKey");
  return Registry::Get().DeleteKey(hKey, lpSubKey, samDesired);
}

LONG WINAPI RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) { return Registry::Get().DeleteTree(hKey, lpSubKey); }

LONG WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) { return Registry::Get().DeleteValue(hKey, lpValueName); }

LONG WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  CVX_REG_INJECT("RegSetValueExW");
  CVX_REG_INJECT("RegDeleteValueW");
  CVX_REG_INJECT("RegDeleteTreeW");
  return Registry::Get().SetValue(hKey, lpValueName, dwType, lpData, cbData);
}

LONG WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                             LPDWORD lpcbData) {
  CVX_REG_INJECT("RegQueryValueExW");
  return Registry::Get().QueryValue(hKey, lpValueName, lpReserved, lpType, lpData, lpcbData);
}

LONG WINAPI RegGetValueW(HKEY hKey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags, LPDWORD pdwType, PVOID pvData,
                         LPDWORD pcbData) {
  CVX_REG_INJECT("RegGetValueW");
  return Registry::Get().GetValue(hKey, lpSubKey, lpValue, dwFlags, pdwType, pvData, pcbData);
}

LONG WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                          LPWSTR lpClass, LPDWORD lpcchClass, FILETIME* lpftLastWriteTime) {
  CVX_REG_INJECT("RegEnumKeyExW");
  return Registry::Get().EnumKey(hKey, dwIndex, lpName, lpcchName, lpReserved, lpClass, lpcchClass, lpftLastWriteTime);
}

LONG WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                          LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  CVX_REG_INJECT("RegEnumValueW");
  return Registry::Get().EnumValue(hKey, dwIndex, lpValueName, lpcchValueName, lpReserved, lpType, lpData, lpcbData);
}

LONG WINAPI RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                             LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                             LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                             FILETIME* lpftLastWriteTime) {
  CVX_REG_INJECT("RegQueryInfoKeyW");
  return Registry::Get().QueryInfo(hKey, lpClass, lpcchClass, lpReserved, lpcSubKeys, lpcbMaxSubKeyLen,
                                   lpcbMaxClassLen, lpcValues, lpcbMaxValueNameLen, lpcbMaxValueLen,
                                   lpcbSecurityDescriptor, lpftLastWriteTime);
}

}  // extern "C"

namespace cvx::testing {

void SetRegistryStandardUser(bool standardUser) { Registry::Get().SetStandardUser(standardUser); }
void ReloadRegistry() { Registry::Get().Reload(); }
std::string RegistryLoadError() { return Registry::Get().LoadError(); }
std::string RegistryFilePath() { return Registry::Get().PathOfFile(); }

}  // namespace cvx::testing

namespace cvx::registry {

LONG CheckFile() { return Registry::Get().CheckFile(); }

}  // namespace cvx::registry
