// Stand-in for the pre-configuration library an administrator ships beside
// the driver. It reads and writes a configuration file of this project's own
// text format (described in the README, "Pre-configuration"):
//
//   # comment
//   [Printing]
//   PaperSize = A4
//   Duplex = TRUE ; Lock
//   Layout
//     NUpChoice = TwoUp ; Lock = True
//   [Physical]
//   Memory = 64
//
// Sections in brackets; one item a line, "name = value" or a bare name that
// holds a list; items indented deeper than the line before them belong to
// that item's list; attributes follow the value after ";" ("Lock" alone
// means Lock = True). The file is found through the printer: the export-only
// copy recorded as "ConfigFile" for the printer, else the ".cfg" file among
// the dependent files of the printer's driver. An export writes the values
// it is given back into the same file, keeping everything else of it.
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/preconfiglib.h"
#include "platform/windows.h"

namespace {

// A section or an item, forming a tree. Children are held by pointer so that their addresses stay
// valid while the vectors grow; the parser's stack and the session's context keep raw pointers to
// them.
struct CfgItem {
  std::u16string name;
  std::u16string value;
  // Tells "Name =" with an empty value from a bare name; reading the value of a bare name fails.
  bool hasValue = false;
  std::vector<std::pair<std::u16string, std::u16string>> attributes;
  std::vector<std::unique_ptr<CfgItem>> children;
  int line = -1;  // line of the file
  // Counted in characters, a tab as one; a section has -1.
  int indent = 0;
};

// Ignores case. The length is compared first because lstrcmpiW stops at a zero character.
bool SameText(const std::u16string& a, const std::u16string& b) { return a.size() == b.size() && lstrcmpiW(a.c_str(), b.c_str()) == 0; }

std::u16string Trim(const std::u16string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == u' ' || s[b] == u'\t' || s[b] == u'\r')) b++;
  while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t' || s[e - 1] == u'\r')) e--;
  return s.substr(b, e - b);
}

// A name or value may hold none of the characters the format itself uses.
bool PlainText(const std::u16string& s, bool name) {
  // The comma is barred because feature lists are joined with it, and "/" in names because it
  // separates the parts of a context path.
  for (char16_t c : s)
    if (c < 0x20 || c == u';' || c == u'#' || c == u',' || (name && (c == u'=' || c == u'[' || c == u']' || c == u'/')))
      return false;
  return true;
}

// The lines are kept as read, comments and blank lines included, so that writing back changes only
// the lines of edited items.
struct Config {
  std::u16string path;
  std::vector<std::u16string> lines;
  std::vector<std::unique_ptr<CfgItem>> sections;  // "[Name]" lines; children are the items
  bool dirty = false;

  CfgItem* Section(const std::u16string& name) {
    for (auto& s : sections)
      if (SameText(s->name, name)) return s.get();
    return nullptr;
  }
};

// Parses the text; false (and nothing kept) for a damaged file.
bool Parse(const std::u16string& text, Config* config) {
  std::vector<std::u16string> lines;
  size_t start = 0;
  // The comparison includes the end, so a text ending in a line break yields a last empty line:
  // "a\n" gives "a" and "". Joining the lines again then restores the break.
  while (start <= text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  // Everything is built in local variables and moved into the configuration at the end, so a
  // damaged file leaves it untouched.
  std::vector<std::unique_ptr<CfgItem>> sections;
  std::vector<CfgItem*> stack;  // open items, outermost first
  for (size_t n = 0; n < lines.size(); n++) {
    std::u16string raw = lines[n];
    if (!raw.empty() && raw.back() == u'\r') raw.pop_back();
    std::u16string t = Trim(raw);
    if (t.empty() || t[0] == u'#') continue;
    if (t[0] == u'[') {
      if (t.back() != u']' || t.size() < 3) return false;
      auto s = std::make_unique<CfgItem>();
      s->name = Trim(t.substr(1, t.size() - 2));
      if (s->name.empty() || !PlainText(s->name, true)) return false;
      // A section may occur once in a file, whatever its case. Repeated item names are accepted,
      // and lookups find the first.
      for (auto& other : sections)
        if (SameText(other->name, s->name)) return false;
      s->line = (int)n;
      s->indent = -1;
      sections.push_back(std::move(s));
      // A new section closes all open items and becomes the parent of what follows.
      stack.assign(1, sections.back().get());
      continue;
    }
    if (stack.empty()) return false;  // an item before any section
    int indent = 0;
    while (indent < (int)raw.size() && (raw[indent] == u' ' || raw[indent] == u'\t')) indent++;
    auto item = std::make_unique<CfgItem>();
    item->line = (int)n;
    item->indent = indent;
    std::u16string body = t, attrs;
    size_t semi = t.find(u';');
    // Attributes are cut off before "=" is searched, so in "Layout ; Lock = True" the sign belongs
    // to Lock and Layout stays a bare name.
    if (semi != std::u16string::npos) {
      body = Trim(t.substr(0, semi));
      attrs = t.substr(semi + 1);
    }
    size_t eq = body.find(u'=');
    item->name = Trim(eq == std::u16string::npos ? body : body.substr(0, eq));
    if (eq != std::u16string::npos) {
      item->value = Trim(body.substr(eq + 1));
      item->hasValue = true;
    }
    // A comment needs a line of its own: in "PaperSize = A4 # note" the "#" ends up in the value
    // and the whole file is refused.
    if (item->name.empty() || !PlainText(item->name, true) || !PlainText(item->value, false)) return false;
    while (!attrs.empty()) {
      size_t next = attrs.find(u';');
      std::u16string a = Trim(attrs.substr(0, next));
      attrs = next == std::u16string::npos ? std::u16string() : attrs.substr(next + 1);
      if (a.empty()) continue;
      size_t aeq = a.find(u'=');
      std::u16string an = Trim(aeq == std::u16string::npos ? a : a.substr(0, aeq));
      std::u16string av = aeq == std::u16string::npos ? std::u16string(u"True") : Trim(a.substr(aeq + 1));
      if (an.empty() || !PlainText(an, true)) return false;
      item->attributes.emplace_back(an, av);
    }
    // The parent: the innermost open item indented less than this one.
    while (stack.size() > 1 && stack.back()->indent >= indent) stack.pop_back();
    // The section at the bottom of the stack is never popped, so a parent exists. In the example
    // above, NUpChoice at indent 2 goes under Layout at indent 0; a following item at indent 0
    // pops both and goes under the section.
    CfgItem* parent = stack.back();
    // The pointer is taken before the item is moved into its parent, which owns it from then on.
    CfgItem* raw_item = item.get();
    parent->children.push_back(std::move(item));
    stack.push_back(raw_item);
  }
  config->lines = std::move(lines);
  config->sections = std::move(sections);
  return true;
}

bool ReadWholeFile(const std::u16string& path, std::string* bytes) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD size = GetFileSize(h, nullptr);
  // Files over 1 MiB are refused, as is a size that cannot be read.
  bool ok = size != INVALID_FILE_SIZE && size <= (1u << 20);
  if (ok) {
    bytes->assign(size, '\0');
    DWORD read = 0;
    // An empty file counts as read; it parses to a configuration without sections.
    ok = size == 0 || (ReadFile(h, bytes->data(), size, &read, nullptr) && read == size);
  }
  CloseHandle(h);
  return ok;
}

std::u16string FromUtf8(const std::string& bytes, bool* ok) {
  *ok = true;
  if (bytes.empty()) return {};
  // Malformed UTF-8 makes the conversion fail instead of putting replacement characters into the
  // text, which an export would then write back.
  int cch = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), (int)bytes.size(), nullptr, 0);
  if (cch <= 0) {
    *ok = false;
    return {};
  }
  std::u16string text((size_t)cch, u'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), (int)bytes.size(), text.data(), cch);
  return text;
}

std::string ToUtf8(const std::u16string& text) {
  if (text.empty()) return {};
  int cb = WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0, nullptr, nullptr);
  std::string bytes(cb > 0 ? (size_t)cb : 0, '\0');
  if (cb > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), bytes.data(), cb, nullptr, nullptr);
  return bytes;
}

bool EndsWithNoCase(const std::u16string& s, const std::u16string& tail) {
  return s.size() >= tail.size() && SameText(s.substr(s.size() - tail.size()), tail);
}

// The configuration file of a printer: the export-only copy recorded for it,
// else the ".cfg" file its driver lists.
std::u16string FindConfigFile(const std::u16string& printer) {
  if (printer.empty() || printer.size() > 200) return {};
  std::u16string key = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\" + printer;
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE, &hKey) == ERROR_SUCCESS) {
    // One byte more than the query may fill, so that the terminator fits even after 260 bytes; the
    // binary value need not end in a zero.
    char path[261] = {};
    DWORD type = 0, cb = 260;
    LONG rc = RegQueryValueExW(hKey, u"ConfigFile", nullptr, &type, reinterpret_cast<LPBYTE>(path), &cb);
    RegCloseKey(hKey);
    if (rc == ERROR_SUCCESS && type == REG_BINARY && cb > 0 && cb <= 260) {
      path[cb] = 0;
      WCHAR wide[261] = {};
      if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide, 261) > 0) return wide;
    }
  }
  // OpenPrinterW takes a writable name, hence the copy.
  std::u16string name = printer;
  HANDLE h = nullptr;
  if (!OpenPrinterW(name.data(), &h, nullptr)) return {};
  DWORD need = 0;
  // The first call only asks for the size; the second fills the buffer, inside which the strings
  // of the structure lie.
  GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &need);
  std::vector<BYTE> buffer(need ? need : 1);
  std::u16string found;
  if (need && GetPrinterDriverW(h, nullptr, 3, buffer.data(), need, &need)) {
    const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
    // The dependent files are zero-terminated strings in a row, ended by an empty one; the first
    // that ends in ".cfg" is taken.
    for (LPCWSTR p = info->pDependentFiles; p && *p; p += lstrlenW(p) + 1)
      if (EndsWithNoCase(p, u".cfg")) {
        found = p;
        break;
      }
  }
  ClosePrinter(h);
  return found;
}

// The state shared by all exported calls, one session at a time. The context points into the
// configuration's tree, so both must live and end together.
struct Session {
  Config config;
  CfgItem* context = nullptr;   // the list the item calls work on
  std::u16string contextPath;
  // Keyed by the address of the caller's buffer, not by its text, so several lists can be walked
  // side by side.
  std::map<const WCHAR*, size_t> cursors;  // list buffers and their next token
  bool exporting = false;
};
std::unique_ptr<Session> g_session;

// Ends the previous session first, so after a failure no session is open and the item calls return
// 0.
bool Open(const std::u16string& printer, bool exporting) {
  g_session.reset();
  std::u16string path = FindConfigFile(printer);
  if (path.empty()) return false;
  std::string bytes;
  if (!ReadWholeFile(path, &bytes)) return false;
  // A UTF-8 byte order mark is dropped, since it would otherwise become part of the first line; an
  // export therefore writes the file without it.
  if (bytes.size() >= 3 && (unsigned char)bytes[0] == 0xEF && (unsigned char)bytes[1] == 0xBB &&
      (unsigned char)bytes[2] == 0xBF)
    bytes.erase(0, 3);
  bool ok = false;
  std::u16string text = FromUtf8(bytes, &ok);
  auto s = std::make_unique<Session>();
  if (!ok || !Parse(text, &s->config)) return false;
  s->config.path = path;
  s->exporting = exporting;
  g_session = std::move(s);
  return true;
}

// The capacity counts the terminator, so a capacity of 5 takes four characters. A text that does
// not fit gives an empty string and false, never a truncated value.
bool Copy(LPWSTR out, int cch, const std::u16string& text) {
  if (out == nullptr) return false;
  if ((int)text.size() >= cch) {
    out[0] = 0;
    return false;
  }
  std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return true;
}

// Accepts a null list, which is what the session's context is until one has been set.
CfgItem* Child(CfgItem* list, const std::u16string& name) {
  if (list == nullptr) return nullptr;
  for (auto& c : list->children)
    if (SameText(c->name, name)) return c.get();
  return nullptr;
}

// "Section" or "Section/Item/..." from the top.
bool SetContext(const std::u16string& path) {
  if (!g_session) return false;
  CfgItem* at = nullptr;
  size_t start = 0;
  bool first = true;
  while (start <= path.size()) {
    size_t slash = path.find(u'/', start);
    std::u16string part = path.substr(start, slash == std::u16string::npos ? std::u16string::npos : slash - start);
    // Past the last part the start is put beyond the end of the path, which ends the loop.
    start = slash == std::u16string::npos ? path.size() + 1 : slash + 1;
    if (part.empty()) {
      if (first) return false;
      continue;  // a trailing "/"
    }
    // The first part names a section, the later ones items below it.
    at = first ? g_session->config.Section(part) : Child(at, part);
    first = false;
    if (at == nullptr) return false;
  }
  if (at == nullptr) return false;
  // Stored after the whole path has been resolved, so a wrong path leaves the former context in
  // force.
  g_session->context = at;
  g_session->contextPath = path;
  return true;
}

bool WriteBack(Config& config) {
  std::u16string text;
  for (size_t i = 0; i < config.lines.size(); i++) {
    text += config.lines[i];
    if (i + 1 < config.lines.size()) text += u'\n';
  }
  std::string bytes = ToUtf8(text);
  // The text goes into a temporary file beside the original, which is replaced only after a
  // complete write; a failed write leaves the old configuration as it was.
  std::u16string temp = config.path + u".new";
  HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = bytes.empty() || (WriteFile(h, bytes.data(), (DWORD)bytes.size(), &written, nullptr) && written == bytes.size());
  CloseHandle(h);
  if (!ok || !MoveFileExW(temp.c_str(), config.path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileW(temp.c_str());
    return false;
  }
  return true;
}

// The item's line with its value replaced, indentation and attributes kept.
std::u16string RewriteLine(const CfgItem& item, const std::u16string& line) {
  // The indent is a count of characters in this very line, so tabs and blanks are copied
  // unchanged. Setting FourUp turns "  NUpChoice = TwoUp ; Lock = True" into "  NUpChoice = FourUp
  // ; Lock = True".
  std::u16string out(line.substr(0, (size_t)item.indent));
  out += item.name + u" = " + item.value;
  size_t semi = line.find(u';');
  if (semi != std::u16string::npos) out += u" " + Trim(line.substr(semi));
  return out;
}

}  // namespace

CVX_EXPORT HRESULT WINAPI DllRegisterServer() { return S_OK; }
CVX_EXPORT HRESULT WINAPI DllUnregisterServer() { return S_OK; }

CVX_EXPORT int WINAPI PCFStartConfig(LPCWSTR pszConfigName, int iReason, LPWSTR pszOut, int) {
  if (pszConfigName == nullptr || !Open(pszConfigName, false)) return 0;
  // The message is a by-product: the result of the copy is ignored, so a missing buffer or an
  // overlong path does not fail the start.
  Copy(pszOut, CV_PCF_VALUE_CCH, (iReason == 3 ? u"upgrade: " : u"install: ") + g_session->config.path);
  return 1;
}

CVX_EXPORT int WINAPI PCFEndConfig() {
  g_session.reset();
  return 1;
}

CVX_EXPORT int WINAPI PCFSetContext(LPCWSTR pszContext) { return pszContext && SetContext(pszContext) ? 1 : 0; }

CVX_EXPORT int WINAPI PCFSetContextRelative(LPCWSTR pszItem) {
  if (!g_session || pszItem == nullptr) return 0;
  CfgItem* child = Child(g_session->context, pszItem);
  if (child == nullptr) return 0;
  g_session->context = child;
  // If the path was set as "Printing/", this gives "Printing//Layout", which still resolves
  // because empty parts after the first are skipped.
  g_session->contextPath += std::u16string(u"/") + pszItem;
  return 1;
}

CVX_EXPORT int WINAPI PCFGetContext(LPWSTR pszContext) {
  return g_session && Copy(pszContext, CV_PCF_VALUE_CCH, g_session->contextPath) ? 1 : 0;
}

// "factory/physical/", "current/Printing/", ...: the file has one set of
// items, so both name the section.
CVX_EXPORT int WINAPI PCFSetContextPRV(LPCWSTR pszContext) {
  if (!g_session || pszContext == nullptr) return 0;
  std::u16string c = pszContext;
  size_t slash = c.find(u'/');
  if (slash == std::u16string::npos) return 0;
  std::u16string kind = c.substr(0, slash);
  if (!SameText(kind, u"factory") && !SameText(kind, u"current")) return 0;
  return SetContext(c.substr(slash + 1)) ? 1 : 0;
}

CVX_EXPORT int WINAPI PCFGetContextPRV(LPWSTR pszContext) { return PCFGetContext(pszContext); }

CVX_EXPORT int WINAPI PCFEnumFeatures(LPCWSTR pszItem, LPWSTR pszList) {
  if (!g_session || pszList == nullptr) return 0;
  // No name or an empty one lists the current context itself.
  CfgItem* list = (pszItem == nullptr || *pszItem == 0) ? g_session->context : Child(g_session->context, pszItem);
  if (list == nullptr) return 0;
  std::u16string text;
  for (auto& c : list->children) text += (text.empty() ? u"" : u",") + c->name;
  // An empty list gets a marker text, so the caller can tell it from a failed call; the token call
  // knows the marker and returns no token for it.
  if (text.empty()) text = CV_PCF_EMPTY_LIST;
  if (!Copy(pszList, CV_PCF_LIST_CCH, text)) return 0;
  // Refilling a buffer starts its walk again from the first name.
  g_session->cursors[pszList] = 0;
  return 1;
}

// Hands out one name a call until it returns 0. The caller must pass the same buffer each time, as
// the position belongs to its address; a buffer not seen before starts at the first name.
CVX_EXPORT int WINAPI PCFEnumListToken(LPWSTR pszName, LPCWSTR pszList) {
  if (!g_session || pszName == nullptr || pszList == nullptr) return 0;
  std::u16string list = pszList;
  if (list == CV_PCF_EMPTY_LIST) return 0;
  size_t& at = g_session->cursors[pszList];
  std::vector<std::u16string> tokens;
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(u',', start);
    if (comma == std::u16string::npos) comma = list.size();
    if (comma > start) tokens.push_back(list.substr(start, comma - start));
    start = comma + 1;
  }
  if (at >= tokens.size()) return 0;
  // The position moves on even when the name does not fit the output buffer.
  return Copy(pszName, CV_PCF_VALUE_CCH, tokens[at++]) ? 1 : 0;
}

CVX_EXPORT int WINAPI PCFGet(LPCWSTR pszItem, LPWSTR pszValue) {
  if (!g_session || pszItem == nullptr) return 0;
  CfgItem* item = Child(g_session->context, pszItem);
  if (item == nullptr || !item->hasValue) return 0;
  return Copy(pszValue, CV_PCF_VALUE_CCH, item->value) ? 1 : 0;
}

CVX_EXPORT int WINAPI PCFGetNamedFeatureAttribute(LPCWSTR pszItem, LPCWSTR pszAttribute, LPWSTR pszValue) {
  // Cleared before any check, so a failed call leaves an empty string rather than an old value.
  if (pszValue != nullptr) pszValue[0] = 0;
  if (!g_session || pszItem == nullptr || pszAttribute == nullptr) return 0;
  CfgItem* item = Child(g_session->context, pszItem);
  if (item == nullptr) return 0;
  for (auto& [name, value] : item->attributes)
    if (SameText(name, pszAttribute)) return Copy(pszValue, CV_PCF_VALUE_CCH, value) ? 1 : 0;
  // An attribute that is not given reads as "False" with success; only a missing item is a
  // failure.
  return Copy(pszValue, CV_PCF_VALUE_CCH, u"False") ? 1 : 0;
}

CVX_EXPORT int WINAPI PCFStartExport(LPCWSTR pszPrinter, LPCWSTR pszKind, int) {
  if (pszPrinter == nullptr || pszKind == nullptr || !SameText(pszKind, u"PCF_DRIVER")) return 0;
  return Open(pszPrinter, true) ? 1 : 0;
}

CVX_EXPORT int WINAPI PCFSetExport(LPCWSTR pszItem, LPCWSTR pszValue) {
  if (!g_session || !g_session->exporting || pszItem == nullptr || pszValue == nullptr) return 0;
  std::u16string value = Trim(pszValue);
  if (value.size() >= CV_PCF_VALUE_CCH || !PlainText(value, false)) return 0;
  CfgItem* item = Child(g_session->context, pszItem);
  if (item == nullptr) return 0;
  // An unchanged value does not mark the configuration, so an export without real changes leaves
  // the file alone.
  if (item->hasValue && item->value == value) return 1;
  item->value = value;
  item->hasValue = true;
  // The line is replaced in place and the number of lines stays the same, which keeps the line
  // numbers of all other items valid.
  auto& line = g_session->config.lines[(size_t)item->line];
  line = RewriteLine(*item, line);
  g_session->config.dirty = true;
  return 1;
}

// Bound to the same rule as the export call: in a session opened for configuring it returns 0.
CVX_EXPORT int WINAPI PCFSet(LPCWSTR pszItem, LPCWSTR pszValue) { return PCFSetExport(pszItem, pszValue); }

CVX_EXPORT int WINAPI PCFEndExport() {
  int result = 1;
  // Values reach the file here and nowhere else; ending through PCFEndConfig or opening another
  // session drops them. With nothing changed, or no session at all, the result is 1.
  if (g_session && g_session->exporting && g_session->config.dirty) result = WriteBack(g_session->config) ? 1 : 0;
  g_session.reset();
  return result;
}

CVX_EXPORT int WINAPI PCFGetLastCOMError() { return 0; }
