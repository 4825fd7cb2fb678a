#include "platform/base/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/wstring.h"

namespace cvx::base {

namespace {

struct RootState {
  std::mutex lock;
  std::string root;  // empty: not set explicitly
};

RootState& Root() {
  static auto* state = new RootState;
  return *state;
}

bool IsSeparator(WCHAR c) { return c == u'\\' || c == u'/'; }

bool IsDriveLetter(WCHAR c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

std::vector<std::u16string> Split(std::u16string_view s) {
  std::vector<std::u16string> parts;
  std::u16string cur;
  for (WCHAR c : s) {
    if (IsSeparator(c)) {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  parts.push_back(cur);
  return parts;
}

// Resolves "." and "..", drops empty parts and the trailing dots and blanks
// Windows ignores in names; ".." never climbs above the start.
std::vector<std::u16string> Normalise(const std::vector<std::u16string>& parts, bool keepLeadingDotDot) {
  std::vector<std::u16string> out;
  for (std::u16string part : parts) {
    if (part.empty() || part == u".") continue;
    if (part == u"..") {
      if (!out.empty() && out.back() != u"..")
        out.pop_back();
      else if (keepLeadingDotDot)
        out.push_back(part);
      continue;
    }
    while (!part.empty() && (part.back() == u'.' || part.back() == u' ')) part.pop_back();
    if (part.empty()) continue;
    out.push_back(part);
  }
  return out;
}

bool Exists(const std::string& native) {
  struct stat st;
  return lstat(native.c_str(), &st) == 0;
}

// The entry of `dir` whose name equals `name` without regard to case.
bool FindNoCase(const std::string& dir, const std::u16string& name, std::string* found) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  bool ok = false;
  while (dirent* e = readdir(d)) {
    if (EqualsNoCase(Utf8ToWide(e->d_name), name)) {
      *found = e->d_name;
      ok = true;
      break;
    }
  }
  closedir(d);
  return ok;
}

std::string Join(const std::string& base, const std::string& name) {
  if (base.empty()) return name;
  if (base.back() == '/') return base + name;
  return base + "/" + name;
}

// Appends components to a native base, matching existing ones without
// regard to case; after the first missing one the rest keep their case.
// *placed (when given) tells whether the path found, or its folder, exists.
std::string Resolve(std::string base, const std::vector<std::u16string>& parts, bool* placed = nullptr) {
  if (placed) *placed = false;
  // Most paths name their folders with the very case they have: when the
  // path exists as it stands, so does every folder on its way under these
  // names, and the search part by part would take just these. One look then
  // does for all; when only the last part is missing as it stands, its
  // folder is searched alone.
  if (!parts.empty() && std::find(parts.begin(), parts.end(), u"..") == parts.end()) {
    std::string dir = base;
    for (size_t i = 0; i + 1 < parts.size(); ++i) dir = Join(dir, WideToUtf8(parts[i]));
    const std::string exact = Join(dir, WideToUtf8(parts.back()));
    if (Exists(exact)) {
      if (placed) *placed = true;
      return exact;
    }
    if (parts.size() > 1 && Exists(dir)) {
      if (placed) *placed = true;
      std::string found;
      return FindNoCase(dir, parts.back(), &found) ? Join(dir, found) : exact;
    }
  }
  bool searching = true;
  for (const auto& part : parts) {
    if (part == u"..") {
      base = Join(base, "..");
      continue;
    }
    std::string name = WideToUtf8(part);
    if (searching) {
      std::string exact = Join(base, name);
      if (Exists(exact)) {
        base = exact;
        continue;
      }
      std::string found;
      if (FindNoCase(base, part, &found)) {
        base = Join(base, found);
        continue;
      }
      searching = false;
    }
    base = Join(base, name);
  }
  return base;
}

std::string CurrentDirectory() {
  std::vector<char> buf(4096);
  while (!getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) return ".";
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

enum class Form { kDrive, kUnc, kRooted, kPosix, kRelative };

struct Parsed {
  Form form;
  WCHAR drive = u'C';
  std::u16string server, share;
  std::vector<std::u16string> parts;  // still to normalise
  bool trailingSeparator = false;
};

Parsed Parse(std::u16string p) {
  Parsed r;
  if (p.rfind(u"\\\\?\\UNC\\", 0) == 0)
    p = u"\\\\" + p.substr(8);
  else if (p.rfind(u"\\\\?\\", 0) == 0 || p.rfind(u"\\\\.\\", 0) == 0)
    p = p.substr(4);
  r.trailingSeparator = !p.empty() && IsSeparator(p.back());
  bool hasBackslash = p.find(u'\\') != std::u16string::npos;
  if (p.size() >= 2 && IsDriveLetter(p[0]) && p[1] == u':') {
    r.form = Form::kDrive;
    r.drive = ToUpper(p[0]);
    r.parts = Split(p.substr(2));
  } else if (p.size() >= 2 && IsSeparator(p[0]) && IsSeparator(p[1]) && hasBackslash) {
    r.form = Form::kUnc;
    auto parts = Split(p.substr(2));
    if (!parts.empty()) {
      r.server = parts[0];
      parts.erase(parts.begin());
    }
    if (!parts.empty()) {
      r.share = parts[0];
      parts.erase(parts.begin());
    }
    r.parts = parts;
  } else if (!p.empty() && p[0] == u'/' && !hasBackslash) {
    r.form = Form::kPosix;
    r.parts = Split(p);
  } else if (!p.empty() && IsSeparator(p[0])) {
    r.form = Form::kRooted;
    r.parts = Split(p);
  } else {
    r.form = Form::kRelative;
    r.parts = Split(p);
  }
  return r;
}

}  // namespace

std::string SystemRoot() {
  {
    auto& r = Root();
    std::lock_guard<std::mutex> g(r.lock);
    if (!r.root.empty()) return r.root;
  }
  if (const char* env = getenv("CVX_ROOT"); env && *env) return env;
  if (const char* xdg = getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return std::string(xdg) + "/cvx";
  const char* home = getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share/cvx";
}

void SetSystemRoot(const std::string& root) {
  auto& r = Root();
  std::lock_guard<std::mutex> g(r.lock);
  r.root = root;
  while (r.root.size() > 1 && r.root.back() == '/') r.root.pop_back();
}

std::string NativePath(const std::u16string& path) {
  if (path.empty()) return std::string();
  Parsed p = Parse(path);
  std::string root = SystemRoot();
  switch (p.form) {
    case Form::kPosix: {
      // A native path: used as it stands.
      return WideToUtf8(path);
    }
    case Form::kRelative:
      return Resolve(CurrentDirectory(), Normalise(p.parts, true));
    case Form::kUnc: {
      std::vector<std::u16string> parts = {u"UNC", p.server, p.share};
      auto rest = Normalise(p.parts, false);
      parts.insert(parts.end(), rest.begin(), rest.end());
      return Resolve(root, parts);
    }
    case Form::kDrive:
    case Form::kRooted: {
      std::vector<std::u16string> parts = {std::u16string(1, p.drive)};
      auto rest = Normalise(p.parts, false);
      parts.insert(parts.end(), rest.begin(), rest.end());
      // The drive folder is always the capital letter; the system drive is
      // always there, as on the original.
      std::string base = Join(root, WideToUtf8(parts[0]));
      parts.erase(parts.begin());
      bool placed = false;
      std::string native = Resolve(base, parts, &placed);
      // Nothing can be found in a drive folder that is not there, so making
      // it after the search changes no answer.
      if (p.drive == u'C' && !placed && !Exists(base)) MakeNativeDirectories(base);
      return native;
    }
  }
  return std::string();
}

std::string NativePath(const WCHAR* path) { return path ? NativePath(std::u16string(path)) : std::string(); }

std::u16string WindowsPath(const std::string& native) {
  std::string root = SystemRoot();
  if (native.size() > root.size() + 1 && native.compare(0, root.size(), root) == 0 && native[root.size()] == '/') {
    std::string rest = native.substr(root.size() + 1);
    auto slash = rest.find('/');
    std::string first = rest.substr(0, slash);
    std::string tail = slash == std::string::npos ? "" : rest.substr(slash + 1);
    std::u16string wtail = Utf8ToWide(tail);
    for (auto& c : wtail)
      if (c == u'/') c = u'\\';
    if (first.size() == 1 && first[0] >= 'A' && first[0] <= 'Z')
      return std::u16string(1, WCHAR(first[0])) + u":\\" + wtail;
    if (first == "UNC" && !wtail.empty()) return u"\\\\" + wtail;
  }
  return Utf8ToWide(native);
}

std::u16string FullWindowsPath(const std::u16string& path) {
  Parsed p = Parse(path);
  std::u16string prefix;
  WCHAR sep = u'\\';
  std::vector<std::u16string> parts;
  if (p.form == Form::kRelative || (p.form == Form::kRooted)) {
    std::u16string cwd = WindowsPath(CurrentDirectory());
    Parsed c = Parse(cwd);
    if (p.form == Form::kRooted) {
      // The root of the current drive.
      if (c.form == Form::kDrive) p.drive = c.drive;
      p.form = Form::kDrive;
    } else {
      c.parts.insert(c.parts.end(), p.parts.begin(), p.parts.end());
      c.trailingSeparator = p.trailingSeparator;
      p = c;
    }
  }
  switch (p.form) {
    case Form::kDrive:
      prefix = std::u16string(1, p.drive) + u":\\";
      parts = Normalise(p.parts, false);
      break;
    case Form::kUnc:
      prefix = u"\\\\" + p.server + u"\\" + p.share + u"\\";
      parts = Normalise(p.parts, false);
      break;
    default:
      prefix = u"/";
      sep = u'/';
      parts = Normalise(p.parts, false);
      break;
  }
  std::u16string out = prefix;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out.push_back(sep);
    out += parts[i];
  }
  if (p.trailingSeparator && !parts.empty()) out.push_back(sep);
  return out;
}

bool MakeNativeDirectories(const std::string& native) {
  if (native.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  std::string cur;
  size_t pos = 0;
  while (pos <= native.size()) {
    size_t next = native.find('/', pos);
    if (next == std::string::npos) next = native.size();
    cur = native.substr(0, next);
    if (!cur.empty() && mkdir(cur.c_str(), 0777) != 0 && errno != EEXIST) {
      SetLastError(ErrorFromErrno(errno));
      return false;
    }
    pos = next + 1;
  }
  struct stat st;
  if (stat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Fail(ERROR_PATH_NOT_FOUND);
  return true;
}

}  // namespace cvx::base
