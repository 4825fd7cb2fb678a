/*
 * Reads and edits INI text. A call loads the whole file into a list of lines and looks up the
 * section and key there; it then copies the answer to the caller's buffer, or changes the lines
 * and writes the whole file back. Nothing is cached between calls. The ANSI entry points convert
 * their strings and go through the wide ones. One mutex is held from the load to the end of the
 * work, so edits within a process do not overwrite each other. It is not recursive: code running
 * under it must not call these functions.
 */
#include "platform/base/profile.h"

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/files.h"
#include "platform/base/wstring.h"

using cvx::base::Fail;

namespace cvx::base {
namespace {

// Remembered from Decode to Encode, so that a rewrite puts back the same byte-order mark and
// character form.
enum class Encoding { kAnsi, kUtf8, kUtf16 };

// The lines hold no line ends. The default, ANSI and no lines, also stands for a file that does
// not exist yet.
struct IniText {
  Encoding encoding = Encoding::kAnsi;
  std::vector<std::u16string> lines;
};

// Allocated once and not deleted, so that calls made while static objects are destroyed at exit
// still find a live mutex.
std::mutex& IniLock() {
  static auto* m = new std::mutex;
  return *m;
}

// A bare file name lives in the Windows folder.
std::u16string ProfilePath(LPCWSTR file) {
  std::u16string f(file);
  // A drive letter counts as a folder: "app.ini" becomes "C:\Windows\app.ini", while "C:app.ini"
  // is kept as given.
  if (f.find_first_of(u"\\/") == std::u16string::npos && !(f.size() >= 2 && f[1] == u':'))
    return u"C:\\Windows\\" + f;
  return f;
}

IniText Decode(const std::string& bytes) {
  IniText ini;
  std::u16string text;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
    ini.encoding = Encoding::kUtf16;
    // Low byte first: 41 00 gives U+0041. An odd byte at the end has no partner and is dropped.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text.push_back(WCHAR(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    ini.encoding = Encoding::kUtf8;
    text = Utf8ToWide(std::string_view(bytes).substr(3));
  } else {
    text = AnsiToWide(bytes);
  }
  std::u16string line;
  for (WCHAR c : text) {
    if (c == u'\n') {
      // One CR before the LF belongs to the line end; a CR elsewhere stays in the text.
      if (!line.empty() && line.back() == u'\r') line.pop_back();
      ini.lines.push_back(line);
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  // Keeps a last line that has no LF. A file that does end in LF gains no extra empty line.
  if (!line.empty()) ini.lines.push_back(line);
  return ini;
}

// Windows sets the flag when a character had to be replaced by the default one, which means the
// text would be lost in ANSI.
bool FitsAnsi(const std::u16string& s) {
  BOOL used = FALSE;
  std::string a(s.size() * 2 + 1, '\0');
  // A length of zero is an error for WideCharToMultiByte, so empty text is answered without the
  // call.
  if (s.empty()) return true;
  WideCharToMultiByte(CP_ACP, 0, s.data(), int(s.size()), a.data(), int(a.size()), nullptr, &used);
  return !used;
}

// Line ends come out as CR LF whatever the file had before, and the last line gets one too.
std::string Encode(const IniText& ini) {
  std::u16string text;
  for (const auto& l : ini.lines) text += l + u"\r\n";
  switch (ini.encoding) {
    case Encoding::kUtf16: {
      std::string out = "\xFF\xFE";
      for (WCHAR c : text) {
        // Low byte first, matching Decode: U+20AC is written as AC 20.
        out.push_back(char(c & 0xFF));
        out.push_back(char(c >> 8));
      }
      return out;
    }
    case Encoding::kUtf8:
      return "\xEF\xBB\xBF" + WideToUtf8(text);
    default:
      return WideToAnsi(text);
  }
}

std::u16string Trim(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == u' ' || s[b] == u'\t')) ++b;
  while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t' || s[e - 1] == u'\r')) --e;
  return std::u16string(s.substr(b, e - b));
}

// Text after the bracket is ignored: "[ Fonts ] x" names "Fonts". Without a closing bracket the
// rest of the line is the name.
bool SectionName(const std::u16string& line, std::u16string* name) {
  std::u16string t = Trim(line);
  if (t.empty() || t[0] != u'[') return false;
  size_t close = t.find(u']');
  *name = Trim(t.substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1));
  return true;
}

// Splits at the first equals sign, so "a=b=c" is key "a" with value "b=c". Comments, headers,
// lines without "=" and empty keys answer false.
bool KeyValue(const std::u16string& line, std::u16string* key, std::u16string* value) {
  std::u16string t = Trim(line);
  if (t.empty() || t[0] == u';' || t[0] == u'[') return false;
  size_t eq = t.find(u'=');
  if (eq == std::u16string::npos) return false;
  *key = Trim(t.substr(0, eq));
  std::u16string v = Trim(t.substr(eq + 1));
  // The quotes go after trimming, so blanks inside them survive. The length test keeps a lone
  // quote from being taken as a pair.
  if (v.size() >= 2 && (v[0] == u'"' || v[0] == u'\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
  *value = v;
  return !key->empty();
}

// Line range [begin, end) of the first section called `name`; begin is the
// header line. false when there is none.
bool FindSection(const IniText& ini, const std::u16string& name, size_t* begin, size_t* end) {
  for (size_t i = 0; i < ini.lines.size(); ++i) {
    std::u16string s;
    // The search stops at the first match, so a later section with the same name is neither read
    // nor changed.
    if (SectionName(ini.lines[i], &s) && EqualsNoCase(s, name)) {
      size_t j = i + 1;
      std::u16string other;
      while (j < ini.lines.size() && !SectionName(ini.lines[j], &other)) ++j;
      *begin = i;
      *end = j;
      return true;
    }
  }
  return false;
}

bool Load(LPCWSTR file, IniText* ini, bool* exists) {
  std::string bytes;
  std::u16string path = ProfilePath(file);
  *exists = ReadWholeFile(path.c_str(), &bytes);
  if (!*exists) {
    // A missing file or folder counts as an empty file. Other failures return false and leave the
    // thread error for the caller.
    DWORD e = GetLastError();
    if (e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND) return false;
    *ini = IniText{};
    return true;
  }
  *ini = Decode(bytes);
  return true;
}

// Copies a double-NUL list: on truncation nSize-2 characters and two NULs.
DWORD CopyList(const std::u16string& list, LPWSTR out, DWORD size) {
  // The list already has a NUL after each item, so one more ends it: "a\0b\0" is 4 characters and
  // needs a size of 5.
  if (list.size() + 1 <= size) {
    std::memcpy(out, list.data(), list.size() * sizeof(WCHAR));
    out[list.size()] = 0;
    // An empty list has no item NUL to build on, so the second one is added here when there is
    // room.
    if (list.empty() && size >= 2) out[1] = 0;
    return DWORD(list.size());
  }
  if (size < 2) {
    out[0] = 0;
    return 0;
  }
  // With size 4, "a\0b\0" is cut to its first 2 characters, NULs go to positions 2 and 3, and the
  // answer is 2.
  std::memcpy(out, list.data(), (size - 2) * sizeof(WCHAR));
  out[size - 2] = 0;
  out[size - 1] = 0;
  return size - 2;
}

// The size must be at least 1, since size - 1 would wrap at zero; the callers return early for
// that. "abcdef" with size 4 gives "abc" and 3.
DWORD CopyValue(const std::u16string& value, LPWSTR out, DWORD size) {
  DWORD n = DWORD(std::min<size_t>(value.size(), size - 1));
  std::memcpy(out, value.data(), n * sizeof(WCHAR));
  out[n] = 0;
  return n;
}

}  // namespace
}  // namespace cvx::base

using namespace cvx::base;

DWORD GetPrivateProfileStringW(LPCWSTR app, LPCWSTR key, LPCWSTR def, LPWSTR out, DWORD size, LPCWSTR file) {
  if (!out || size == 0) return 0;
  // Emptied before the checks, so that the early failures below leave a terminated string.
  out[0] = 0;
  if (!file || !*file) return SetLastError(ERROR_INVALID_PARAMETER), 0;
  std::lock_guard<std::mutex> g(IniLock());
  IniText ini;
  bool exists = false;
  if (!Load(file, &ini, &exists)) return 0;
  if (!app) {
    std::u16string list;
    for (const auto& line : ini.lines) {
      std::u16string name;
      if (SectionName(line, &name)) list += name + u'\0';
    }
    return CopyList(list, out, size);
  }
  size_t begin = 0, end = 0;
  bool found = FindSection(ini, app, &begin, &end);
  if (!key) {
    std::u16string list;
    if (found)
      for (size_t i = begin + 1; i < end; ++i) {
        std::u16string k, v;
        if (KeyValue(ini.lines[i], &k, &v)) list += k + u'\0';
      }
    return CopyList(list, out, size);
  }
  if (found)
    for (size_t i = begin + 1; i < end; ++i) {
      std::u16string k, v;
      if (KeyValue(ini.lines[i], &k, &v) && EqualsNoCase(k, key)) {
        // The thread error tells a stored value from the default, which is returned with
        // ERROR_FILE_NOT_FOUND even when both texts are equal.
        SetLastError(ERROR_SUCCESS);
        return CopyValue(v, out, size);
      }
    }
  std::u16string d = def ? std::u16string(def) : std::u16string();
  while (!d.empty() && d.back() == u' ') d.pop_back();
  SetLastError(ERROR_FILE_NOT_FOUND);
  return CopyValue(d, out, size);
}

DWORD GetPrivateProfileStringA(LPCSTR app, LPCSTR key, LPCSTR def, LPSTR out, DWORD size, LPCSTR file) {
  if (!out || size == 0) return 0;
  out[0] = 0;
  if (!file) return SetLastError(ERROR_INVALID_PARAMETER), 0;
  // NULL and empty mean different things to the wide call, so NULL is remembered through the
  // original pointers and passed on as NULL below.
  std::u16string wApp = app ? AnsiToWide(app) : u"", wKey = key ? AnsiToWide(key) : u"",
                 wDef = def ? AnsiToWide(def) : u"", wFile = AnsiToWide(file);
  std::vector<WCHAR> wide(size_t(size) + 1);
  DWORD n = GetPrivateProfileStringW(app ? wApp.c_str() : nullptr, key ? wKey.c_str() : nullptr,
                                     def ? wDef.c_str() : nullptr, wide.data(), size, wFile.c_str());
  bool list = !app || !key;
  // A list takes one character more than the count, its closing NUL. That fits, because the count
  // is at most size - 1.
  std::u16string text(wide.data(), list ? n + 1 : n);
  std::string bytes = WideToAnsi(text);
  // One byte per character in the ANSI page: the lengths carry over.
  size_t copy = std::min<size_t>(bytes.size(), size - 1);
  std::memcpy(out, bytes.data(), copy);
  out[copy] = 0;
  // When the list is shorter than the buffer, a further NUL keeps its double ending even if the
  // list is empty.
  if (list && size >= 2 && copy + 1 < size) out[copy + 1] = 0;
  return n;
}

UINT GetPrivateProfileIntW(LPCWSTR app, LPCWSTR key, INT def, LPCWSTR file) {
  if (!app || !key) return UINT(def);
  WCHAR buf[64];
  // A marker default tells a missing key from one that is present but empty or zero; an empty
  // value gives 0, not the default.
  static const WCHAR kMissing[] = u"\x01";
  GetPrivateProfileStringW(app, key, kMissing, buf, 64, file);
  if (buf[0] == 0x01 && buf[1] == 0) return UINT(def);
  const WCHAR* p = buf;
  bool negative = false;
  if (*p == u'-') {
    negative = true;
    ++p;
  } else if (*p == u'+') {
    ++p;
  }
  // Unsigned, so too many digits wrap instead of overflowing. Reading stops at the first
  // non-digit: "12px" is 12, and "-5" is 4294967291, the bits of -5.
  uint32_t v = 0;
  while (*p >= u'0' && *p <= u'9') v = v * 10 + uint32_t(*p++ - u'0');
  return negative ? UINT(0u - v) : UINT(v);
}

UINT GetPrivateProfileIntA(LPCSTR app, LPCSTR key, INT def, LPCSTR file) {
  if (!app || !key || !file) return UINT(def);
  return GetPrivateProfileIntW(AnsiToWide(app).c_str(), AnsiToWide(key).c_str(), def, AnsiToWide(file).c_str());
}

DWORD GetPrivateProfileSectionW(LPCWSTR app, LPWSTR out, DWORD size, LPCWSTR file) {
  if (!out || size == 0) return 0;
  out[0] = 0;
  if (!app || !file) return SetLastError(ERROR_INVALID_PARAMETER), 0;
  std::lock_guard<std::mutex> g(IniLock());
  IniText ini;
  bool exists = false;
  if (!Load(file, &ini, &exists)) return 0;
  size_t begin = 0, end = 0;
  std::u16string list;
  if (FindSection(ini, app, &begin, &end))
    for (size_t i = begin + 1; i < end; ++i) {
      std::u16string k, v;
      // Rebuilt from the parsed parts, so comments drop out and blanks and quotes are gone: k =
      // "v" is listed as k=v.
      if (KeyValue(ini.lines[i], &k, &v)) list += k + u"=" + v + u'\0';
    }
  return CopyList(list, out, size);
}

DWORD GetPrivateProfileSectionNamesW(LPWSTR out, DWORD size, LPCWSTR file) {
  return GetPrivateProfileStringW(nullptr, nullptr, nullptr, out, size, file);
}

namespace {
// The edit function runs under the lock, between load and write, and has no way to report failure.
// createsText is false for deletions, so that they do not create a missing file.
BOOL Modify(LPCWSTR file, const std::function<void(IniText&)>& change, bool createsText) {
  std::lock_guard<std::mutex> g(IniLock());
  IniText ini;
  bool exists = false;
  if (!Load(file, &ini, &exists)) return FALSE;
  if (!exists && !createsText) return TRUE;  // nothing to delete
  change(ini);
  // Checked after the edit and before encoding, over all lines, because the encoding applies to
  // the whole file.
  if (ini.encoding == Encoding::kAnsi)
    for (const auto& l : ini.lines)
      if (!FitsAnsi(l)) {
        // The ANSI page cannot hold this text: keep it whole in UTF-16.
        ini.encoding = Encoding::kUtf16;
        break;
      }
  std::u16string path = ProfilePath(file);
  return WriteWholeFile(path.c_str(), Encode(ini)) ? TRUE : FALSE;
}
}  // namespace

BOOL WritePrivateProfileStringW(LPCWSTR app, LPCWSTR key, LPCWSTR value, LPCWSTR file) {
  if (!file || !*file) return Fail(ERROR_INVALID_PARAMETER);
  if (!app) return key || value ? Fail(ERROR_INVALID_PARAMETER) : TRUE;  // a cache flush: nothing cached here
  std::u16string a(app);
  // The lambda borrows the arguments by reference, which holds because Modify runs it before
  // returning.
  return Modify(
      file,
      [&](IniText& ini) {
        size_t begin = 0, end = 0;
        bool found = FindSection(ini, a, &begin, &end);
        if (!key) {
          if (found) ini.lines.erase(ini.lines.begin() + long(begin), ini.lines.begin() + long(end));
          return;
        }
        if (found)
          for (size_t i = begin + 1; i < end; ++i) {
            std::u16string k, v;
            if (KeyValue(ini.lines[i], &k, &v) && EqualsNoCase(k, key)) {
              // The key keeps its spelling from the file. The loop ends right after the change,
              // since an erase would make the end index stale.
              if (value)
                ini.lines[i] = k + u"=" + value;
              else
                ini.lines.erase(ini.lines.begin() + long(i));
              return;
            }
          }
        if (!value) return;
        std::u16string line = std::u16string(key) + u"=" + value;
        if (!found) {
          ini.lines.push_back(u"[" + a + u"]");
          ini.lines.push_back(line);
          return;
        }
        // After the section's last non-blank line.
        size_t at = end;
        while (at > begin + 1 && Trim(ini.lines[at - 1]).empty()) --at;
        // With the header at 0, "a=1" at 1 and a blank line at 2, the new line goes in at 2, so
        // the gap before the next section stays.
        ini.lines.insert(ini.lines.begin() + long(at), line);
      },
      key && value);
}

BOOL WritePrivateProfileStringA(LPCSTR app, LPCSTR key, LPCSTR value, LPCSTR file) {
  if (!file) return Fail(ERROR_INVALID_PARAMETER);
  std::u16string wApp = app ? AnsiToWide(app) : u"", wKey = key ? AnsiToWide(key) : u"",
                 wValue = value ? AnsiToWide(value) : u"", wFile = AnsiToWide(file);
  return WritePrivateProfileStringW(app ? wApp.c_str() : nullptr, key ? wKey.c_str() : nullptr,
                                    value ? wValue.c_str() : nullptr, wFile.c_str());
}

BOOL WritePrivateProfileSectionW(LPCWSTR app, LPCWSTR text, LPCWSTR file) {
  if (!app || !file || !*file) return Fail(ERROR_INVALID_PARAMETER);
  std::u16string a(app);
  std::vector<std::u16string> entries;
  // Steps over each string and its NUL until an empty string ends the list. NULL text gives no
  // entries.
  for (const WCHAR* p = text; p && *p; p += WLen(p) + 1) entries.emplace_back(p);
  return Modify(
      file,
      [&](IniText& ini) {
        size_t begin = 0, end = 0;
        bool found = FindSection(ini, a, &begin, &end);
        if (found) ini.lines.erase(ini.lines.begin() + long(begin), ini.lines.begin() + long(end));
        // NULL text ends here as a deletion, while an empty list goes on and leaves a bare header.
        if (!text) return;
        std::vector<std::u16string> section = {u"[" + a + u"]"};
        section.insert(section.end(), entries.begin(), entries.end());
        // The erase took nothing before begin, so that index still marks the old place, and the
        // section keeps its position in the file.
        ini.lines.insert(found ? ini.lines.begin() + long(begin) : ini.lines.end(), section.begin(), section.end());
      },
      text != nullptr);
}
