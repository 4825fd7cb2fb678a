// The spooler's state and its files: loading, checking and saving.
#include "platform/spooler/store.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sstream>

#include "platform/base/bytes.h"
#include "platform/base/checksum.h"
#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/faults.h"
#include "platform/base/module.h"
#include "platform/base/paths.h"
#include "platform/base/wstring.h"
#include "platform/spooler/internal.h"
#include "platform/spooler/jobs.h"

namespace cvx::spooler {

// ---------------------------------------------------------------- text forms

std::string Narrow(std::u16string_view text) { return cvx::base::WideToUtf8(text); }
std::u16string Widen(std::string_view text) { return cvx::base::Utf8ToWide(text); }

namespace {

const char kHex[] = "0123456789abcdef";

// A token of a state file: UTF-8 with every byte outside the printable ASCII
// range (and '%') written as %XX; the empty text is a lone "%".
std::string Esc(std::u16string_view text) {
  if (text.empty()) return "%";
  std::string utf8 = Narrow(text);
  std::string out;
  out.reserve(utf8.size());
  for (unsigned char c : utf8) {
    if (c > 0x20 && c < 0x7f && c != '%') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Unesc(std::string_view token, std::u16string* out) {
  if (token == "%") {
    out->clear();
    return true;
  }
  // most tokens are plain ASCII: each byte is its character
  if (std::all_of(token.begin(), token.end(), [](char c) { return c != '%' && static_cast<unsigned char>(c) < 0x80; })) {
    out->assign(token.begin(), token.end());
    return true;
  }
  std::string utf8;
  utf8.reserve(token.size());
  unsigned high = 0;  // a byte above ASCII was found
  for (size_t i = 0; i < token.size(); ++i) {
    if (token[i] != '%') {
      utf8.push_back(token[i]);
      high |= static_cast<unsigned char>(token[i]) & 0x80;
      continue;
    }
    if (i + 2 >= token.size()) return false;
    int hi = HexDigit(token[i + 1]);
    int lo = HexDigit(token[i + 2]);
    if (hi < 0 || lo < 0) return false;
    utf8.push_back(static_cast<char>(hi * 16 + lo));
    high |= static_cast<unsigned>(hi * 16 + lo) & 0x80;
    i += 2;
  }
  if (high) *out = Widen(utf8);
  else out->assign(utf8.begin(), utf8.end());
  return true;
}

std::string Hex(const std::vector<BYTE>& bytes) {
  if (bytes.empty()) return "-";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (BYTE b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

// Checks that `token` is hex digits, two a byte, and writes the bytes to
// `to` when it is given (token.size() / 2 of them).
bool HexDigits(std::string_view token, BYTE* to) {
  if (token.size() % 2) return false;
  // a digit's value, 0x10 and above for anything else
  static const auto kValue = [] {
    std::array<uint8_t, 256> v;
    for (int c = 0; c < 256; ++c) v[size_t(c)] = static_cast<uint8_t>(HexDigit(static_cast<char>(c)) & 0xFF);
    return v;
  }();
  const auto* in = reinterpret_cast<const uint8_t*>(token.data());
  unsigned bad = 0;
  size_t i = 0;
  const size_t n = token.size() / 2;
#if defined(__SSE2__)
  // sixteen digits at a time: a digit's value is its low four bits, plus 9
  // for a letter; every byte is checked to be a digit or a letter a-f, A-F
  const __m128i zero = _mm_set1_epi8('0' - 1), nine = _mm_set1_epi8('9' + 1);
  const __m128i lowA = _mm_set1_epi8('a' - 1), lowF = _mm_set1_epi8('f' + 1), caseBit = _mm_set1_epi8(0x20);
  const __m128i low4 = _mm_set1_epi8(0x0F), nineIfLetter = _mm_set1_epi8(9), lowByte = _mm_set1_epi16(0x00FF);
  __m128i wrong = _mm_setzero_si128();
  for (; i + 8 <= n; i += 8) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
    const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(c, zero), _mm_cmplt_epi8(c, nine));
    const __m128i lower = _mm_or_si128(c, caseBit);
    const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(lower, lowA), _mm_cmplt_epi8(lower, lowF));
    wrong = _mm_or_si128(wrong, _mm_andnot_si128(_mm_or_si128(digit, letter), _mm_set1_epi8(-1)));
    if (to == nullptr) continue;
    const __m128i v = _mm_add_epi8(_mm_and_si128(c, low4), _mm_and_si128(letter, nineIfLetter));
    // in each 16-bit lane the first digit is the low byte: it is the high nibble
    const __m128i pair = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(v, lowByte), 4), _mm_srli_epi16(v, 8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to + i), _mm_packus_epi16(pair, pair));
  }
  if (_mm_movemask_epi8(wrong)) bad = 0xF0;
#endif
  for (; i < n; ++i) {
    const unsigned hi = kValue[in[2 * i]], lo = kValue[in[2 * i + 1]];
    bad |= hi | lo;
    if (to) to[i] = static_cast<BYTE>(hi << 4 | (lo & 15));
  }
  return (bad & 0xF0) == 0;
}

bool Unhex(std::string_view token, std::vector<BYTE>* out) {
  out->clear();
  if (token == "-") return true;
  if (token.size() % 2) return false;
  out->resize(token.size() / 2);
  if (!HexDigits(token, out->data())) {
    out->clear();
    return false;
  }
  return true;
}

bool ParseU64(std::string_view token, uint64_t* out) {
  if (token.empty() || token.size() > 20) return false;
  uint64_t v = 0;
  for (char c : token) {
    if (c < '0' || c > '9') return false;
    uint64_t next = v * 10 + static_cast<uint64_t>(c - '0');
    if (next / 10 != v) return false;
    v = next;
  }
  *out = v;
  return true;
}

bool ParseU32(std::string_view token, DWORD* out) {
  uint64_t v;
  if (!ParseU64(token, &v) || v > 0xFFFFFFFFull) return false;
  *out = static_cast<DWORD>(v);
  return true;
}

bool ParseI32(std::string_view token, LONG* out) {
  bool negative = !token.empty() && token[0] == '-';
  uint64_t v;
  if (!ParseU64(negative ? token.substr(1) : token, &v) || v > 0x80000000ull) return false;
  if (!negative && v > 0x7FFFFFFFull) return false;
  *out = negative ? static_cast<LONG>(-static_cast<int64_t>(v)) : static_cast<LONG>(v);
  return true;
}

// The tokens of a line, into `out` (whose room is kept from line to line).
void Split(std::string_view line, std::vector<std::string_view>* out) {
  out->clear();
  size_t start = 0;
  while (start <= line.size()) {
    size_t end = line.find(' ', start);
    if (end == std::string_view::npos) end = line.size();
    out->push_back(line.substr(start, end - start));
    start = end + 1;
  }
}

// Reads a state file line by line; the first line must be "<magic> 1".
class Reader {
 public:
  // `line`: the lines of the file before `text` (a part of a file read
  // from its middle).
  Reader(std::string path, std::string text, int line = 0)
      : path_(std::move(path)),
        owner_(std::make_shared<const std::string>(std::move(text))),
        text_(*owner_),
        line_(line) {}

  // The text read, which views into it keep alive.
  const std::shared_ptr<const std::string>& Text() const { return owner_; }

  bool Header(const char* magic) {
    std::vector<std::string_view> t;
    if (!Next(&t) || t.size() != 2 || t[0] != magic) return Fail("not a spooler file of this kind");
    if (t[1] != "1") return Fail("unknown format version");
    return true;
  }
  bool Next(std::vector<std::string_view>* tokens) {
    while (pos_ < text_.size()) {
      size_t end = text_.find('\n', pos_);
      if (end == std::string::npos) end = text_.size();
      std::string_view line(text_.data() + pos_, end - pos_);
      lineStart_ = pos_;
      pos_ = end + 1;
      ++line_;
      if (line.empty()) continue;
      Split(line, tokens);
      return true;
    }
    return false;
  }
  bool Fail(const std::string& reason) {
    if (error_.empty()) error_ = path_ + ": line " + std::to_string(line_) + ": " + reason;
    return false;
  }
  const std::string& Error() const { return error_; }
  // The line Next() gave last: where it starts in the text, and its number.
  size_t LineStart() const { return lineStart_; }
  int Line() const { return line_; }
  size_t Size() const { return text_.size(); }

 private:
  std::string path_;
  std::shared_ptr<const std::string> owner_;
  std::string_view text_;
  size_t pos_ = 0, lineStart_ = 0;
  int line_ = 0;
  std::string error_;
};

class Writer {
 public:
  explicit Writer(const char* magic) { out_ << magic << " 1\n"; }
  Writer& Line(const char* field) {
    out_ << field;
    return *this;
  }
  Writer& S(std::u16string_view text) {
    out_ << ' ' << Esc(text);
    return *this;
  }
  Writer& N(uint64_t n) {
    out_ << ' ' << n;
    return *this;
  }
  Writer& I(int64_t n) {
    out_ << ' ' << n;
    return *this;
  }
  Writer& H(const std::vector<BYTE>& bytes) {
    out_ << ' ' << Hex(bytes);
    return *this;
  }
  Writer& End() {
    out_ << '\n';
    return *this;
  }
  std::string Text() const { return out_.str(); }

 private:
  std::ostringstream out_;
};

// ---------------------------------------------------------------- file names

std::string PrinterFileName(std::u16string_view name) {
  std::string utf8 = Narrow(cvx::base::ToLower(name));
  std::string out;
  for (unsigned char c : utf8) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == ' ' ||
        (c == '.' && !out.empty())) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out + ".printer";
}

std::vector<std::string> ListDir(const std::string& dir, const std::string& suffix) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n.size() > suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
      names.push_back(n);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

bool IsDir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ---------------------------------------------------------------- printers

void WriteKey(Writer& w, const DataKey& key, const std::u16string& path) {
  if (!path.empty()) w.Line("key").S(path).End();
  for (const DataValue& v : key.values) w.Line("value").S(v.name).N(v.type).H(v.data).End();
  for (const DataKey& sub : key.keys) WriteKey(w, sub, path.empty() ? sub.name : path + u"\\" + sub.name);
}

std::string PrinterText(const PrinterRecord& p) {
  Writer w("cvx-printer");
  w.Line("name").S(p.name).End();
  w.Line("share").S(p.share).End();
  w.Line("port").S(p.port).End();
  w.Line("driver").S(p.driver).End();
  w.Line("comment").S(p.comment).End();
  w.Line("location").S(p.location).End();
  w.Line("sepfile").S(p.sepFile).End();
  w.Line("processor").S(p.printProcessor).End();
  w.Line("datatype").S(p.datatype).End();
  w.Line("parameters").S(p.parameters).End();
  w.Line("attributes").N(p.attributes).End();
  w.Line("priority").N(p.priority).End();
  w.Line("default-priority").N(p.defaultPriority).End();
  w.Line("start-time").N(p.startTime).End();
  w.Line("until-time").N(p.untilTime).End();
  w.Line("status").N(p.status).End();
  w.Line("devmode").H(p.devmode).End();
  w.Line("user-devmode").H(p.userDevmode).End();
  WriteKey(w, p.Data(), u"");
  return w.Text();
}

bool ValidKeyPart(std::u16string_view part) { return !part.empty() && part.find(u'\\') == std::u16string_view::npos; }

// A stored DEVMODE: empty, or a public part of at least the fields up to
// dmFields whose sizes add up to the bytes stored.
bool StoredDevmodeFits(const std::vector<BYTE>& dm) {
  if (dm.empty()) return true;
  if (dm.size() < offsetof(DEVMODEW, dmFields) + sizeof(DWORD)) return false;
  WORD size = base::LoadLe16(dm.data() + offsetof(DEVMODEW, dmSize));
  WORD extra = base::LoadLe16(dm.data() + offsetof(DEVMODEW, dmDriverExtra));
  return size >= offsetof(DEVMODEW, dmFields) + sizeof(DWORD) && size_t(size) + extra == dm.size();
}

// A line of printer data into `root`: "key <path>" makes `current` that key
// (with the keys above it), "value <name> <type> <hex digits>" adds a value
// to it. Values are checked; with `decode` their bytes are decoded, else
// their digits stay in the reader's text (DataValue::pendingHex).
bool ParseDataLine(Reader& r, const std::vector<std::string_view>& t, DataKey& root, DataKey*& current,
                   bool decode) {
  if (t[0] == "key") {
    std::u16string path;
    if (t.size() != 2 || !Unesc(t[1], &path) || path.empty()) return r.Fail("bad key");
    current = &root;
    size_t start = 0;
    while (start <= path.size()) {
      size_t end = path.find(u'\\', start);
      if (end == std::u16string::npos) end = path.size();
      std::u16string part = path.substr(start, end - start);
      if (!ValidKeyPart(part)) return r.Fail("bad key name");
      DataKey* next = current->FindKey(part);
      if (!next) {
        current->keys.push_back(DataKey{part, {}, {}});
        next = &current->keys.back();
      }
      current = next;
      start = end + 1;
    }
    return true;
  }
  DataValue v;
  if (t.size() != 4 || !Unesc(t[1], &v.name) || !ParseU32(t[2], &v.type) ||
      !(decode ? Unhex(t[3], &v.data) : t[3] == "-" || HexDigits(t[3], nullptr)))
    return r.Fail("bad value");
  if (!decode && t[3] != "-") v.pendingHex = t[3];
  if (current->FindValue(v.name)) return r.Fail("value stored twice");
  current->values.push_back(std::move(v));
  return true;
}

bool IsDataLine(std::string_view field) { return field == "key" || field == "value"; }

// Where a record's data starts in its file (see the printers' notes).
struct PrinterLayout {
  uint64_t dataStart = 0;  // the first data line; the file's size when there is none
  int headLines = 0;       // the lines before it
  bool headFirst = true;   // no field of the record follows its data
};

bool ParsePrinter(Reader& r, PrinterRecord* p, PrinterLayout* layout) {
  if (!r.Header("cvx-printer")) return false;
  std::vector<std::string_view> t;
  DataKey root;
  DataKey* current = &root;
  bool haveName = false, inData = false;
  *layout = PrinterLayout{r.Size(), 0, true};
  while (r.Next(&t)) {
    std::string_view f = t[0];
    if (IsDataLine(f)) {
      if (!inData) *layout = PrinterLayout{r.LineStart(), r.Line() - 1, true};
      inData = true;
      // checked now, decoded when the printer's data is first asked for
      if (!ParseDataLine(r, t, root, current, false)) return false;
      continue;
    }
    if (inData) layout->headFirst = false;
    auto str = [&](std::u16string* out) {
      if (t.size() != 2 || !Unesc(t[1], out)) return r.Fail("bad value of " + std::string(f));
      return true;
    };
    auto num = [&](DWORD* out) {
      if (t.size() != 2 || !ParseU32(t[1], out)) return r.Fail("bad number for " + std::string(f));
      return true;
    };
    bool ok = true;
    if (f == "name") {
      ok = str(&p->name) && (haveName = !p->name.empty());
      if (!haveName) return r.Fail("empty printer name");
    } else if (f == "share") ok = str(&p->share);
    else if (f == "port") ok = str(&p->port);
    else if (f == "driver") ok = str(&p->driver);
    else if (f == "comment") ok = str(&p->comment);
    else if (f == "location") ok = str(&p->location);
    else if (f == "sepfile") ok = str(&p->sepFile);
    else if (f == "processor") ok = str(&p->printProcessor);
    else if (f == "datatype") ok = str(&p->datatype);
    else if (f == "parameters") ok = str(&p->parameters);
    else if (f == "attributes") ok = num(&p->attributes);
    else if (f == "priority") ok = num(&p->priority);
    else if (f == "default-priority") ok = num(&p->defaultPriority);
    else if (f == "start-time") ok = num(&p->startTime);
    else if (f == "until-time") ok = num(&p->untilTime);
    else if (f == "status") ok = num(&p->status);
    else if (f == "devmode" || f == "user-devmode") {
      std::vector<BYTE>* dm = f == "devmode" ? &p->devmode : &p->userDevmode;
      if (t.size() != 2 || !Unhex(t[1], dm)) return r.Fail("bad DEVMODE data");
      if (!StoredDevmodeFits(*dm)) return r.Fail("DEVMODE sizes do not match its data");
    } else {
      return r.Fail("unknown field \"" + std::string(f) + "\"");
    }
    if (!ok) return false;
  }
  if (!inData) layout->headLines = r.Line();
  if (!haveName) return r.Fail("no printer name");
  if (!r.Error().empty()) return false;
  p->SetPendingData(std::move(root), r.Text());
  return true;
}

// ---------------------------------------------------------------- drivers

std::string DriversText(const std::vector<DriverRecord>& drivers) {
  Writer w("cvx-drivers");
  for (const DriverRecord& d : drivers) {
    w.Line("driver").S(d.name).End();
    w.Line("version").N(d.version).End();
    w.Line("environment").S(d.environment).End();
    w.Line("driver-path").S(d.driverPath).End();
    w.Line("data-file").S(d.dataFile).End();
    w.Line("config-file").S(d.configFile).End();
    w.Line("help-file").S(d.helpFile).End();
    for (const auto& f : d.dependentFiles) w.Line("dependent-file").S(f).End();
    w.Line("monitor").S(d.monitorName).End();
    w.Line("default-datatype").S(d.defaultDatatype).End();
    for (const auto& n : d.previousNames) w.Line("previous-name").S(n).End();
    w.Line("date").N(d.date.dwLowDateTime).N(d.date.dwHighDateTime).End();
    w.Line("driver-version").N(d.driverVersion).End();
    w.Line("manufacturer").S(d.manufacturer).End();
    w.Line("oem-url").S(d.oemUrl).End();
    w.Line("hardware-id").S(d.hardwareId).End();
    w.Line("provider").S(d.provider).End();
  }
  return w.Text();
}

bool ParseDrivers(Reader& r, std::vector<DriverRecord>* drivers) {
  if (!r.Header("cvx-drivers")) return false;
  std::vector<std::string_view> t;
  DriverRecord* d = nullptr;
  while (r.Next(&t)) {
    std::string_view f = t[0];
    if (f == "driver") {
      drivers->emplace_back();
      d = &drivers->back();
      if (t.size() != 2 || !Unesc(t[1], &d->name) || d->name.empty()) return r.Fail("bad driver name");
      continue;
    }
    if (!d) return r.Fail("field before the first driver");
    auto str = [&](std::u16string* out) { return t.size() == 2 && Unesc(t[1], out); };
    bool ok;
    if (f == "version") ok = t.size() == 2 && ParseU32(t[1], &d->version);
    else if (f == "environment") ok = str(&d->environment);
    else if (f == "driver-path") ok = str(&d->driverPath);
    else if (f == "data-file") ok = str(&d->dataFile);
    else if (f == "config-file") ok = str(&d->configFile);
    else if (f == "help-file") ok = str(&d->helpFile);
    else if (f == "dependent-file") {
      std::u16string s;
      ok = str(&s) && !s.empty();
      d->dependentFiles.push_back(s);
    } else if (f == "monitor") ok = str(&d->monitorName);
    else if (f == "default-datatype") ok = str(&d->defaultDatatype);
    else if (f == "previous-name") {
      std::u16string s;
      ok = str(&s) && !s.empty();
      d->previousNames.push_back(s);
    } else if (f == "date") {
      ok = t.size() == 3 && ParseU32(t[1], &d->date.dwLowDateTime) && ParseU32(t[2], &d->date.dwHighDateTime);
    } else if (f == "driver-version") {
      uint64_t v = 0;
      ok = t.size() == 2 && ParseU64(t[1], &v);
      d->driverVersion = v;
    } else if (f == "manufacturer") ok = str(&d->manufacturer);
    else if (f == "oem-url") ok = str(&d->oemUrl);
    else if (f == "hardware-id") ok = str(&d->hardwareId);
    else if (f == "provider") ok = str(&d->provider);
    else return r.Fail("unknown field \"" + std::string(f) + "\"");
    if (!ok) return r.Fail("bad value of " + std::string(f));
  }
  return r.Error().empty();
}

// ---------------------------------------------------------------- forms

std::string FormsText(const std::vector<FormRecord>& forms) {
  Writer w("cvx-forms");
  for (const FormRecord& f : forms) {
    w.Line("form").S(f.name).N(f.flags).I(f.size.cx).I(f.size.cy).I(f.area.left).I(f.area.top).I(f.area.right)
        .I(f.area.bottom).End();
  }
  return w.Text();
}

bool ParseForms(Reader& r, std::vector<FormRecord>* forms) {
  if (!r.Header("cvx-forms")) return false;
  std::vector<std::string_view> t;
  while (r.Next(&t)) {
    FormRecord f;
    if (t[0] != "form") return r.Fail("unknown field \"" + std::string(t[0]) + "\"");
    if (t.size() != 9 || !Unesc(t[1], &f.name) || f.name.empty() || !ParseU32(t[2], &f.flags) ||
        !ParseI32(t[3], &f.size.cx) || !ParseI32(t[4], &f.size.cy) || !ParseI32(t[5], &f.area.left) ||
        !ParseI32(t[6], &f.area.top) || !ParseI32(t[7], &f.area.right) || !ParseI32(t[8], &f.area.bottom))
      return r.Fail("bad form");
    forms->push_back(std::move(f));
  }
  return r.Error().empty();
}

// ---------------------------------------------------------------- jobs

// The file name of a job's record: its id in at least five digits.
std::string JobRecordName(DWORD jobId) {
  char digits[16];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, jobId);
  const size_t n = size_t(end - digits);
  std::string name(n < 5 ? 5 - n : 0, '0');
  name.append(digits, n);
  name += ".SHD";
  return name;
}

std::string JobText(const JobRecord& j) {
  Writer w("cvx-job");
  w.Line("id").N(j.id).End();
  w.Line("printer").S(j.printer).End();
  w.Line("machine").S(j.machine).End();
  w.Line("user").S(j.user).End();
  w.Line("document").S(j.document).End();
  w.Line("notify").S(j.notifyName).End();
  w.Line("datatype").S(j.datatype).End();
  w.Line("processor").S(j.printProcessor).End();
  w.Line("parameters").S(j.parameters).End();
  w.Line("driver").S(j.driver).End();
  w.Line("output-file").S(j.outputFile).End();
  w.Line("status-text").S(j.statusText).End();
  w.Line("devmode").H(j.devmode.bytes()).End();
  w.Line("status").N(j.status).End();
  w.Line("priority").N(j.priority).End();
  w.Line("total-pages").N(j.totalPages).End();
  w.Line("pages-printed").N(j.pagesPrinted).End();
  w.Line("size").N(j.size).End();
  w.Line("bytes-printed").N(j.bytesPrinted).End();
  for (uint64_t o : j.pageOffsets) w.Line("page").N(o).End();
  const SYSTEMTIME& s = j.submitted;
  w.Line("submitted").N(s.wYear).N(s.wMonth).N(s.wDayOfWeek).N(s.wDay).N(s.wHour).N(s.wMinute).N(s.wSecond)
      .N(s.wMilliseconds).End();
  w.Line("time").N(j.time).End();
  w.Line("open").N(j.open ? 1 : 0).End();
  w.Line("delivered").N(j.delivered ? 1 : 0).End();
  if (j.processId) w.Line("process").N(j.processId).N(j.processStart).End();
  w.Line("despooling").N(j.despooling ? 1 : 0).End();
  return w.Text();
}

bool ParseJob(Reader& r, JobRecord* j) {
  if (!r.Header("cvx-job")) return false;
  std::vector<std::string_view> t;
  while (r.Next(&t)) {
    std::string_view f = t[0];
    auto str = [&](std::u16string* out) { return t.size() == 2 && Unesc(t[1], out); };
    auto num = [&](DWORD* out) { return t.size() == 2 && ParseU32(t[1], out); };
    bool ok;
    DWORD flag = 0;
    if (f == "id") ok = num(&j->id) && j->id != 0;
    else if (f == "printer") ok = str(&j->printer);
    else if (f == "machine") ok = str(&j->machine);
    else if (f == "user") ok = str(&j->user);
    else if (f == "document") ok = str(&j->document);
    else if (f == "notify") ok = str(&j->notifyName);
    else if (f == "datatype") ok = str(&j->datatype);
    else if (f == "processor") ok = str(&j->printProcessor);
    else if (f == "parameters") ok = str(&j->parameters);
    else if (f == "driver") ok = str(&j->driver);
    else if (f == "output-file") ok = str(&j->outputFile);
    else if (f == "status-text") ok = str(&j->statusText);
    else if (f == "devmode") {
      std::vector<BYTE> dm;
      ok = t.size() == 2 && Unhex(t[1], &dm) && StoredDevmodeFits(dm);
      j->devmode = std::move(dm);
    }
    else if (f == "status") ok = num(&j->status);
    else if (f == "priority") ok = num(&j->priority);
    else if (f == "total-pages") ok = num(&j->totalPages);
    else if (f == "pages-printed") ok = num(&j->pagesPrinted);
    else if (f == "size") ok = t.size() == 2 && ParseU64(t[1], &j->size);
    else if (f == "bytes-printed") ok = t.size() == 2 && ParseU64(t[1], &j->bytesPrinted);
    else if (f == "page") {
      uint64_t o = 0;
      ok = t.size() == 2 && ParseU64(t[1], &o);
      j->pageOffsets.push_back(o);
    } else if (f == "submitted") {
      DWORD v[8];
      ok = t.size() == 9;
      for (int i = 0; ok && i < 8; ++i) ok = ParseU32(t[i + 1], &v[i]) && v[i] <= 0xFFFF;
      if (ok) {
        SYSTEMTIME& s = j->submitted;
        s.wYear = WORD(v[0]), s.wMonth = WORD(v[1]), s.wDayOfWeek = WORD(v[2]), s.wDay = WORD(v[3]);
        s.wHour = WORD(v[4]), s.wMinute = WORD(v[5]), s.wSecond = WORD(v[6]), s.wMilliseconds = WORD(v[7]);
      }
    } else if (f == "time") ok = num(&j->time);
    else if (f == "open") {
      ok = num(&flag);
      j->open = flag != 0;
    } else if (f == "delivered") {
      ok = num(&flag);
      j->delivered = flag != 0;
    } else if (f == "process") {
      ok = t.size() == 3 && ParseU32(t[1], &j->processId) && j->processId != 0 && ParseU64(t[2], &j->processStart);
    } else if (f == "despooling") {
      ok = num(&flag);
      j->despooling = flag != 0;
    } else return r.Fail("unknown field \"" + std::string(f) + "\"");
    if (!ok) return r.Fail("bad value of " + std::string(f));
  }
  if (j->id == 0) return r.Fail("no job id");
  return r.Error().empty();
}

// ---------------------------------------------------------------- loading

std::string Join(const std::string& dir, const std::string& name) { return dir + "/" + name; }

// Where a printer's default DEVMODE is kept (see LoadDefaultDevmode).
std::string DevmodeFilePath(const State& s, const std::u16string& printer) {
  std::string record = PrinterFileName(printer);
  return Join(s.PrintersDir(), record.substr(0, record.size() - 8) + ".devmode");
}

// Puts jobs in the order of their ids (of their submission), moving none
// when they already are.
void SortJobs(std::vector<JobRecord>* jobs) {
  auto byId = [](const JobRecord& a, const JobRecord& b) { return a.id < b.id; };
  if (!std::is_sorted(jobs->begin(), jobs->end(), byId)) std::sort(jobs->begin(), jobs->end(), byId);
}

// A job of another process, as this process finds it in the files. One
// that process was despooling when it ended failed (it is not printed again:
// a job that makes its despooler crash must not do it to every later one);
// one it submitted and never took to its print processor would wait for
// ever, since the process that submits a job is the one that prints it, and
// fails too. A paused job waits for whoever resumes it. This process's own
// jobs, and jobs printed, open or failed, are left as they are (checked
// first: a printed job costs no look-up of a process).
void EndOrphan(State& s, JobRecord& j) {
  // (an open job is despooled only while it is written, by its writer)
  if (j.delivered || (j.open && !j.despooling) || (j.status & JOB_STATUS_ERROR) || OfThisProcess(j)) return;
  const bool runs = ProcessRuns(j);
  if (j.despooling && runs) {
    j.status |= JOB_STATUS_PRINTING;  // in memory only, as for this process's own
    return;
  }
  std::u16string reason;
  if (j.despooling) {
    reason = u"the process that was printing it (" + Widen(std::to_string(j.processId)) +
             u") ended before the job was printed";
  } else if (j.processId && !runs && !(j.status & JOB_STATUS_PAUSED) && !IsBuiltinProcessor(j.printProcessor)) {
    reason = u"the process that submitted it (" + Widen(std::to_string(j.processId)) +
             u") ended before the job was printed";
  } else {
    return;
  }
  if (j.despooling) {
    // what it was writing at a file port is no output
    PortTarget target;
    if (TargetOf(s, j, &target) == ERROR_SUCCESS) RemoveAbandonedParts(target);
  }
  j.despooling = false;
  j.open = false;
  j.status = (j.status & ~(JOB_STATUS_PRINTING | JOB_STATUS_SPOOLING)) | JOB_STATUS_ERROR;
  j.statusText = reason;
  unlink(JobOutputPath(s, j.id).c_str());
  // Another process that finds it first writes the same.
  SaveJob(s, j);
}

// Whether this process follows the other processes' saves (see FolderLock).
bool FollowsChangeCount(const State& s);

// ---------------------------------------------------------------- kept jobs' index

// Start-up reads every job's record, and with a hundred printed jobs kept
// most of that is their DEVMODEs written out in hex, and then parsing their
// text. The index ("config/jobs.idx") is a binary copy of the records as
// they were last read: for each, its file's identity (inode, size,
// modification time) and the record's fields without its DEVMODE as they
// stand in memory (taken back without parsing text), and each distinct
// DEVMODE once. A record whose file still has that identity is taken from
// the index; any other is read from its file, and the index is then written
// again. Records are always saved as new files (WriteFileAtomic), so a
// saved record never keeps an identity the index knows, with one exception:
// a file written in the same clock tick as one it replaced could match it.
// Only records whose files are older than a few seconds when the index is
// written go into it, so a later file always differs in its modification
// time. A damaged or unreadable index is read past, and so is an entry that
// does not hold the job its file is named for.
namespace {

constexpr char kJobIndexMagic[8] = {'C', 'V', 'X', 'J', 'I', 'D', 'X', '2'};
constexpr int64_t kJobIndexSettledSeconds = 3;

struct FileIdentity {
  uint64_t ino = 0, size = 0;
  int64_t sec = 0, nsec = 0;
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const struct stat& st) {
  return FileIdentity{static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_size),
                      static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<int64_t>(st.st_mtim.tv_nsec)};
}

struct JobIndex {
  struct Entry {
    FileIdentity id;
    std::string record;            // JobBytes: the record, its DEVMODE left out
    uint32_t devmode = UINT32_MAX; // into devmodes; UINT32_MAX: none
  };
  std::map<std::string, Entry> entries;  // by record file name
  std::vector<std::shared_ptr<const std::vector<BYTE>>> devmodes;
};

// The index's little-endian numbers and counted strings, written and read.
struct IndexWriter {
  std::string out;
  void U8(uint8_t v) { out.push_back(static_cast<char>(v)); }
  void U16(uint16_t v) { U8(uint8_t(v)), U8(uint8_t(v >> 8)); }
  void U32(uint32_t v) {
    uint8_t b[4];
    cvx::base::StoreLe32(b, v);
    out.append(reinterpret_cast<const char*>(b), 4);
  }
  void U64(uint64_t v) {
    uint8_t b[8];
    cvx::base::StoreLe64(b, v);
    out.append(reinterpret_cast<const char*>(b), 8);
  }
  void Text(std::string_view t) {
    U32(static_cast<uint32_t>(t.size()));
    out.append(t);
  }
  void Wide(std::u16string_view t) {
    U32(static_cast<uint32_t>(t.size()));
    for (char16_t c : t) U16(c);
  }
};

// Each read fails, and leaves the value alone, past the end of the bytes.
struct IndexReader {
  const uint8_t* d;
  size_t at, n;
  explicit IndexReader(std::string_view bytes)
      : d(reinterpret_cast<const uint8_t*>(bytes.data())), at(0), n(bytes.size()) {}
  bool Need(size_t k) const { return n - at >= k; }
  bool U8(uint8_t* v) {
    if (!Need(1)) return false;
    *v = d[at++];
    return true;
  }
  bool U16(uint16_t* v) {
    if (!Need(2)) return false;
    *v = cvx::base::LoadLe16(d + at);
    at += 2;
    return true;
  }
  bool U32(uint32_t* v) {
    if (!Need(4)) return false;
    *v = cvx::base::LoadLe32(d + at);
    at += 4;
    return true;
  }
  bool U64(uint64_t* v) {
    if (!Need(8)) return false;
    *v = cvx::base::LoadLe64(d + at);
    at += 8;
    return true;
  }
  bool Text(std::string_view* out) {
    uint32_t len;
    if (!U32(&len) || !Need(len)) return false;
    *out = std::string_view(reinterpret_cast<const char*>(d + at), len);
    at += len;
    return true;
  }
  bool Wide(std::u16string* out) {
    uint32_t len;
    if (!U32(&len) || (n - at) / 2 < len) return false;
    out->resize(len);
    if constexpr (std::endian::native == std::endian::little) {
      if (len) memcpy(out->data(), d + at, 2 * size_t(len));
    } else {
      for (uint32_t i = 0; i < len; ++i) (*out)[i] = char16_t(cvx::base::LoadLe16(d + at + 2 * i));
    }
    at += 2 * size_t(len);
    return true;
  }
  bool AtEnd() const { return at == n; }
};

// A record's fields but its DEVMODE, for the index.
std::string JobBytes(const JobRecord& j) {
  IndexWriter w;
  w.U32(j.id);
  for (const std::u16string* t : {&j.printer, &j.machine, &j.user, &j.document, &j.notifyName, &j.datatype,
                                  &j.printProcessor, &j.parameters, &j.driver, &j.outputFile, &j.statusText})
    w.Wide(*t);
  for (DWORD v : {j.status, j.priority, j.totalPages, j.pagesPrinted, j.time, j.processId}) w.U32(v);
  for (uint64_t v : {j.size, j.bytesPrinted, j.processStart}) w.U64(v);
  w.U32(static_cast<uint32_t>(j.pageOffsets.size()));
  for (uint64_t o : j.pageOffsets) w.U64(o);
  const SYSTEMTIME& t = j.submitted;
  for (WORD v : {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds}) w.U16(v);
  w.U8(uint8_t((j.open ? 1 : 0) | (j.delivered ? 2 : 0) | (j.despooling ? 4 : 0)));
  return std::move(w.out);
}

// The record JobBytes wrote; false when the bytes are not such a record.
bool ReadJobBytes(std::string_view bytes, JobRecord* j) {
  IndexReader r(bytes);
  if (!r.U32(&j->id) || j->id == 0) return false;
  for (std::u16string* t : {&j->printer, &j->machine, &j->user, &j->document, &j->notifyName, &j->datatype,
                            &j->printProcessor, &j->parameters, &j->driver, &j->outputFile, &j->statusText})
    if (!r.Wide(t)) return false;
  for (DWORD* v : {&j->status, &j->priority, &j->totalPages, &j->pagesPrinted, &j->time, &j->processId})
    if (!r.U32(v)) return false;
  for (uint64_t* v : {&j->size, &j->bytesPrinted, &j->processStart})
    if (!r.U64(v)) return false;
  uint32_t pages;
  if (!r.U32(&pages) || (r.n - r.at) / 8 < pages) return false;
  j->pageOffsets.resize(pages);
  for (uint64_t& o : j->pageOffsets) r.U64(&o);
  SYSTEMTIME& t = j->submitted;
  for (WORD* v : {&t.wYear, &t.wMonth, &t.wDayOfWeek, &t.wDay, &t.wHour, &t.wMinute, &t.wSecond, &t.wMilliseconds})
    if (!r.U16(v)) return false;
  uint8_t flags;
  if (!r.U8(&flags) || flags > 7 || !r.AtEnd()) return false;
  j->open = flags & 1;
  j->delivered = flags & 2;
  j->despooling = flags & 4;
  return true;
}

std::string JobIndexPath(const State& s) { return s.ConfigDir() + "/jobs.idx"; }

bool ReadJobIndex(const State& s, JobIndex* index) {
  std::string bytes;
  if (!ReadFileBytes(JobIndexPath(s), &bytes)) return false;
  IndexReader r(bytes);
  if (!r.Need(8) || memcmp(r.d, kJobIndexMagic, 8) != 0) return false;
  r.at = 8;
  JobIndex read;
  uint32_t count;
  if (!r.U32(&count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    std::string_view dm;
    if (!r.Text(&dm) || dm.empty()) return false;
    auto bytesOf = std::make_shared<const std::vector<BYTE>>(dm.begin(), dm.end());
    if (!StoredDevmodeFits(*bytesOf)) return false;
    read.devmodes.push_back(std::move(bytesOf));
  }
  if (!r.U32(&count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    std::string_view name, record;
    JobIndex::Entry e;
    uint64_t sec, nsec;
    if (!r.Text(&name) || !r.U64(&e.id.ino) || !r.U64(&e.id.size) || !r.U64(&sec) || !r.U64(&nsec) ||
        !r.Text(&record) || !r.U32(&e.devmode))
      return false;
    if (e.devmode != UINT32_MAX && e.devmode >= read.devmodes.size()) return false;
    e.id.sec = static_cast<int64_t>(sec);
    e.id.nsec = static_cast<int64_t>(nsec);
    e.record = record;
    read.entries.emplace_hint(read.entries.end(), name, std::move(e));
  }
  if (!r.AtEnd()) return false;
  *index = std::move(read);
  return true;
}

std::string JobIndexBytes(const JobIndex& index) {
  IndexWriter w;
  w.out.assign(kJobIndexMagic, 8);
  w.U32(static_cast<uint32_t>(index.devmodes.size()));
  for (const auto& dm : index.devmodes) w.Text(std::string_view(reinterpret_cast<const char*>(dm->data()), dm->size()));
  w.U32(static_cast<uint32_t>(index.entries.size()));
  for (const auto& [name, e] : index.entries) {
    w.Text(name);
    w.U64(e.id.ino);
    w.U64(e.id.size);
    w.U64(static_cast<uint64_t>(e.id.sec));
    w.U64(static_cast<uint64_t>(e.id.nsec));
    w.Text(e.record);
    w.U32(e.devmode);
  }
  return std::move(w.out);
}

// Adds a record read from its file to the index being made, when its file
// is old enough to be told from any later one.
bool Settled(const FileIdentity& id, int64_t now) { return id.sec <= now - kJobIndexSettledSeconds; }

uint32_t IndexDevmode(JobIndex* index, const std::vector<BYTE>& devmode) {
  if (devmode.empty()) return UINT32_MAX;
  for (size_t i = 0; i < index->devmodes.size(); ++i)
    if (*index->devmodes[i] == devmode) return static_cast<uint32_t>(i);
  index->devmodes.push_back(std::make_shared<const std::vector<BYTE>>(devmode));
  return static_cast<uint32_t>(index->devmodes.size() - 1);
}

void IndexJob(JobIndex* index, const std::string& name, const FileIdentity& id, const JobRecord& j) {
  JobIndex::Entry e;
  e.id = id;
  e.record = JobBytes(j);
  e.devmode = IndexDevmode(index, j.devmode);
  index->entries[name] = std::move(e);
}

// Reads a file with its state as it was read (fstat of the file read).
bool ReadFileWithStat(const std::string& path, std::string* contents, struct stat* st) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fstat(fd, st) == 0;
  contents->clear();
  if (ok) contents->reserve(static_cast<size_t>(st->st_size));
  char buf[65536];
  while (ok) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    contents->append(buf, static_cast<size_t>(n));
  }
  int err = errno;
  close(fd);
  errno = err;
  return ok;
}

// Reads `size` bytes of an open file from `offset`; false when it has fewer.
bool ReadAt(int fd, uint64_t offset, size_t size, std::string* out) {
  out->resize(size);
  size_t done = 0;
  while (done < size) {
    ssize_t n = pread(fd, out->data() + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// ---------------------------------------------------------------- printers' notes

// Reading every printer's record whole and checking each of its values is
// most of the work of a start with a few printers (their preset pools are
// large). "config/printers.checked" notes the stamp (cvx::base::FileStamp)
// of each record file that was read whole and found sound once it had
// settled, with where its data starts. A file that still has its stamp was
// not written since: its record is read up to its data, and the data is
// read from the file, checked and decoded when first asked for
// (PrinterRecord::DataInFile), under the same stamp. Any other file is read
// whole. A damaged or unreadable note is read past (every file is then read
// whole), and a note is kept only for a file whose fields all come before
// its data, as the spooler writes them.
//   cvx-printers-checked 1
//   <data start> <lines before it> <stamp> <file name>
struct PrinterNote {
  cvx::base::FileStamp stamp;
  uint64_t dataStart = 0;
  int headLines = 0;
  bool operator==(const PrinterNote&) const = default;
};
using PrinterNotes = std::map<std::string, PrinterNote>;  // by file name

constexpr char kPrinterNotesMagic[] = "cvx-printers-checked 1";

std::string PrinterNotesPath(const State& s) { return s.ConfigDir() + "/printers.checked"; }

PrinterNotes ReadPrinterNotes(const State& s) {
  std::string text;
  if (!ReadFileBytes(PrinterNotesPath(s), &text)) return {};
  std::string_view rest = text;
  auto line = [&rest] {
    size_t end = rest.find('\n');
    std::string_view l = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    return l;
  };
  if (line() != kPrinterNotesMagic) return {};
  PrinterNotes notes;
  while (!rest.empty()) {
    std::string_view l = line();
    PrinterNote note;
    auto number = [&l](auto* v) {
      auto [end, ec] = std::from_chars(l.data(), l.data() + l.size(), *v);
      if (ec != std::errc() || end == l.data()) return false;
      l.remove_prefix(size_t(end - l.data()));
      return true;
    };
    if (!number(&note.dataStart) || l.empty() || l[0] != ' ' || (l.remove_prefix(1), !number(&note.headLines)) ||
        note.headLines < 0 || !cvx::base::FileStamp::Parse(&l, &note.stamp) || l.size() < 2 || l[0] != ' ' ||
        note.dataStart > note.stamp.size)
      return {};
    notes[std::string(l.substr(1))] = note;
  }
  return notes;
}

std::string PrinterNotesText(const PrinterNotes& notes) {
  std::string out = std::string(kPrinterNotesMagic) + "\n";
  for (const auto& [name, note] : notes)
    out += std::to_string(note.dataStart) + " " + std::to_string(note.headLines) + note.stamp.Text() + " " + name +
           "\n";
  return out;
}

// The record of a file that still has the stamp noted for it, read up to
// its data; null when the file changed (or its head no longer parses) and
// must be read whole.
std::unique_ptr<PrinterRecord> ReadNotedPrinter(const State& s, const std::string& path, const PrinterNote& note) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  std::string head;
  const bool same = fstat(fd, &st) == 0 && cvx::base::StampOf(st) == note.stamp &&
                    ReadAt(fd, 0, static_cast<size_t>(note.dataStart), &head);
  close(fd);
  if (!same) return nullptr;
  Reader r(path, std::move(head));
  auto p = std::make_unique<PrinterRecord>();
  PrinterLayout layout;
  if (!ParsePrinter(r, p.get(), &layout) || layout.dataStart != note.dataStart || layout.headLines != note.headLines)
    return nullptr;
  p->SetDataInFile({path, PrinterNotesPath(s), note.stamp, note.dataStart, note.headLines});
  return p;
}

// The data of a record read up to its data (see ReadNotedPrinter).
bool ReadDataInFile(const PrinterRecord::DataInFile& f, DataKey* root, std::string* problem) {
  int fd = open(f.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *problem = f.path + ": cannot be read: " + strerror(errno);
    return false;
  }
  struct stat st {}, after {};
  std::string text;
  const bool before = fstat(fd, &st) == 0 && cvx::base::StampOf(st) == f.stamp;
  const bool read = before && ReadAt(fd, f.offset, static_cast<size_t>(f.stamp.size - f.offset), &text);
  // a write while it was read shows in the stamp after it
  const bool same = before && (!read || (fstat(fd, &after) == 0 && cvx::base::StampOf(after) == f.stamp));
  close(fd);
  if (!same) {
    *problem = f.path + ": changed since the spooler read it, by a program other than the spooler";
    return false;
  }
  if (!read) {
    *problem = f.path + ": cannot be read";
    return false;
  }
  Reader r(f.path, std::move(text), f.line);
  std::vector<std::string_view> t;
  DataKey* current = root;
  while (r.Next(&t)) {
    if (!IsDataLine(t[0]) ? r.Fail("unknown field \"" + std::string(t[0]) + "\"")
                          : ParseDataLine(r, t, *root, current, true))
      continue;
    *problem = r.Error();
    return false;
  }
  return true;
}

}  // namespace

void LoadState(State& s) {
  std::string text;
  // Meta data.
  std::string meta = Join(s.ConfigDir(), "spooler.dat");
  if (ReadFileBytes(meta, &text)) {
    Reader r(meta, std::move(text));
    bool ok = r.Header("cvx-spooler");
    std::vector<std::string_view> t;
    while (ok && r.Next(&t)) {
      if (t[0] == "next-job" && t.size() == 2 && ParseU32(t[1], &s.nextJobId) && s.nextJobId != 0) continue;
      if (t[0] == "default-printer" && t.size() == 2 && Unesc(t[1], &s.defaultPrinter)) continue;
      ok = r.Fail("bad line");
    }
    if (!ok) {
      s.problems.push_back(r.Error());
      s.nextJobId = 1;
    }
  }
  std::string drivers = Join(s.ConfigDir(), "drivers.dat");
  if (ReadFileBytes(drivers, &text)) {
    Reader r(drivers, std::move(text));
    std::vector<DriverRecord> list;
    if (ParseDrivers(r, &list)) s.drivers = std::move(list);
    else s.problems.push_back(r.Error());
  }
  std::string forms = Join(s.ConfigDir(), "forms.dat");
  if (ReadFileBytes(forms, &text)) {
    Reader r(forms, std::move(text));
    std::vector<FormRecord> list;
    if (ParseForms(r, &list)) s.forms = std::move(list);
    else s.problems.push_back(r.Error());
  }
  const PrinterNotes notes = ReadPrinterNotes(s);
  // A record's data is left in its file only where this process reads the
  // files again after another process's save: one that cannot follow the
  // change count (it cannot open the lock file for writing) would find
  // that save's new stamp and take it for a change behind the spooler's back.
  const bool lazy = FollowsChangeCount(s);
  PrinterNotes notesNow;
  for (const std::string& name : ListDir(s.PrintersDir(), ".printer")) {
    std::string path = Join(s.PrintersDir(), name);
    auto noted = notes.find(name);
    std::unique_ptr<PrinterRecord> p;
    if (lazy && noted != notes.end() && (p = ReadNotedPrinter(s, path, noted->second))) notesNow[name] = noted->second;
    if (!p) {
      struct stat st {};
      if (!ReadFileWithStat(path, &text, &st)) {
        s.problems.push_back(path + ": cannot be read: " + strerror(errno));
        continue;
      }
      Reader r(path, std::move(text));
      p = std::make_unique<PrinterRecord>();
      PrinterLayout layout;
      if (!ParsePrinter(r, p.get(), &layout)) {
        s.problems.push_back(r.Error());
        continue;
      }
      // noted when nothing wrote it meanwhile
      const cvx::base::FileStamp stamp = cvx::base::StampOf(st);
      struct stat after {};
      if (layout.headFirst && cvx::base::Settled(stamp) && ::stat(path.c_str(), &after) == 0 &&
          cvx::base::StampOf(after) == stamp && PrinterFileName(p->name) == name)
        notesNow[name] = PrinterNote{stamp, layout.dataStart, layout.headLines};
    }
    if (PrinterFileName(p->name) != name) {
      s.problems.push_back(path + ": the file does not belong to printer \"" + Narrow(p->name) + "\"");
      continue;
    }
    p->serial = s.nextSerial++;
    s.printers.push_back(std::move(p));
  }
  // A folder the note cannot be written to reads every record whole.
  if (notesNow != notes) WriteFileAtomic(PrinterNotesPath(s), PrinterNotesText(notesNow));
  JobIndex index, next;
  const bool haveIndex = ReadJobIndex(s, &index);
  bool indexChanged = false;
  std::vector<uint32_t> devmodeAt;  // an index DEVMODE's place in the next one
  const int64_t now = static_cast<int64_t>(time(nullptr));
  const std::string jobsDir = s.JobsDir();
  const std::vector<std::string> jobFiles = ListDir(jobsDir, ".SHD");
  s.jobs.reserve(s.jobs.size() + jobFiles.size());
  // Each record's file is looked at by its name in the folder held open: the
  // path is not walked from the root again for every job.
  const int jobsFd = jobFiles.empty() ? -1 : open(jobsDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (const std::string& name : jobFiles) {
    std::string path = Join(jobsDir, name);
    JobRecord j;
    auto indexed = index.entries.find(name);
    struct stat st {};
    bool fromIndex = indexed != index.entries.end() &&
                     (jobsFd >= 0 ? fstatat(jobsFd, name.c_str(), &st, 0) : stat(path.c_str(), &st)) == 0 &&
                     IdentityOf(st) == indexed->second.id;
    if (fromIndex) {
      fromIndex = ReadJobBytes(indexed->second.record, &j) && JobRecordName(j.id) == name;
      if (fromIndex && indexed->second.devmode != UINT32_MAX) j.devmode = SharedBytes(index.devmodes[indexed->second.devmode]);
    }
    FileIdentity id;
    if (fromIndex) {
      id = indexed->second.id;
    } else {
      j = JobRecord{};
      if (!ReadFileWithStat(path, &text, &st)) continue;
      id = IdentityOf(st);
      Reader r(path, text);
      if (!ParseJob(r, &j)) {
        s.problems.push_back(r.Error());
        continue;
      }
    }
    if (JobRecordName(j.id) != name) {
      s.problems.push_back(path + ": the record names another job");
      continue;
    }
    if (j.id >= s.nextJobId) s.nextJobId = j.id + 1;
    if (j.open && !ProcessRuns(j)) {
      // The program that was writing it ended before EndDocPrinter: the
      // document is incomplete and is dropped, as an aborted job.
      RemoveJobFiles(s, j.id);
      continue;
    }
    if (Settled(id, now)) {
      if (fromIndex) {
        // Carried over as it was read.
        JobIndex::Entry& e = indexed->second;
        const uint32_t old = e.devmode;
        if (old != UINT32_MAX) {
          if (devmodeAt.size() <= old) devmodeAt.resize(old + 1, UINT32_MAX);
          if (devmodeAt[old] == UINT32_MAX) devmodeAt[old] = IndexDevmode(&next, *index.devmodes[old]);
          e.devmode = devmodeAt[old];
        }
        next.entries[name] = std::move(e);
      } else {
        IndexJob(&next, name, id, j);
        indexChanged = true;
      }
    }
    EndOrphan(s, j);
    s.jobs.push_back(std::move(j));
  }
  if (jobsFd >= 0) close(jobsFd);
  // The files' order is the ids' up to 99999.
  SortJobs(&s.jobs);
  // Written again when it no longer holds what was read: records read from
  // their files that it can hold now, or records gone. A folder the index
  // cannot be written to only reads every record.
  if (indexChanged || next.entries.size() != index.entries.size() || (!haveIndex && !next.entries.empty()))
    WriteFileAtomic(JobIndexPath(s), JobIndexBytes(next));
}

std::recursive_mutex g_storeMutex;
State* g_state = nullptr;
bool g_loaded = false;  // g_state was read from the files

// The file lock processes share on a system folder, and the change count
// kept in it: each save adds one, so a process that takes the lock sees
// whether another saved something since it last held it.
struct FolderLock {
  int fd = -1;
  pid_t pid = 0;       // the process that opened fd (a forked child opens its own)
  std::string path;
  int depth = 0;       // Locked objects alive in this process
  uint64_t seen = 0;   // the change count the state in memory reflects
  // The file's first bytes mapped (shared), once it holds a count: the
  // count is read there, where every process's write of it shows.
  const uint8_t* count = nullptr;
};
FolderLock g_folder;

// This process's id. The lock is taken hundreds of times a job and each
// time asks whether the process is still the one that opened the lock file:
// the id is kept, and forgotten in a child made by fork.
std::atomic<pid_t> g_pid{0};
void ForgetPid() { g_pid.store(0, std::memory_order_relaxed); }
const int g_forgetPidInChild = pthread_atfork(nullptr, nullptr, ForgetPid);
pid_t ThisPid() {
  pid_t p = g_pid.load(std::memory_order_relaxed);
  if (p == 0) {
    p = getpid();
    g_pid.store(p, std::memory_order_relaxed);
  }
  return p;
}

// Whether this process holds the lock file of the state's folder open (for
// writing), and so sees the change count of other processes' saves.
bool FollowsChangeCount(const State& s) {
  return g_folder.fd >= 0 && g_folder.pid == ThisPid() && g_folder.path == s.spoolDir + "/spooler.lock";
}

// Read with the file lock held.
uint64_t ChangeCount() {
  uint8_t b[8];
  if (g_folder.count) {
    memcpy(b, g_folder.count, 8);
    return cvx::base::LoadLe64(b);
  }
  if (g_folder.fd < 0 || pread(g_folder.fd, b, 8, 0) != 8) return 0;
  // The file holds its count now, and nothing makes it shorter again.
  void* mapped = mmap(nullptr, 8, PROT_READ, MAP_SHARED, g_folder.fd, 0);
  if (mapped != MAP_FAILED) g_folder.count = static_cast<const uint8_t*>(mapped);
  return cvx::base::LoadLe64(b);
}

// A save of this process: the others read the files again.
void Changed() {
  if (g_folder.fd < 0 || g_folder.depth == 0) return;
  uint8_t b[8];
  cvx::base::StoreLe64(b, ++g_folder.seen);
  (void)!pwrite(g_folder.fd, b, 8, 0);
}

void NewState(const std::string& root) {
  delete g_state;
  g_state = new State;
  g_loaded = false;
  State& s = *g_state;
  s.root = root;
  WCHAR sys[MAX_PATH] = {};
  UINT n = GetSystemDirectoryW(sys, MAX_PATH);
  std::u16string sysDir = n > 0 && n < MAX_PATH ? std::u16string(sys, n) : std::u16string(u"C:\\Windows\\System32");
  s.spoolDirW = sysDir + u"\\spool";
  s.spoolDir = cvx::base::NativePath(s.spoolDirW);
}

// Whether this process keeps its own record of a job over the files: while
// it writes or despools the job, what it knows is newer.
bool KeepsOwn(const JobRecord& j) {
  return OfThisProcess(j) && (j.open || j.despooling || (j.status & (JOB_STATUS_PRINTING | JOB_STATUS_DELETING)));
}

// Reads the files again after another process changed them. Printers keep
// their identity (open handles stay valid), the driver's default DEVMODEs
// made by this process stay.
void Refresh(State& s) {
  State fresh;
  fresh.root = s.root;
  fresh.spoolDir = s.spoolDir;
  fresh.spoolDirW = s.spoolDirW;
  fresh.nextSerial = s.nextSerial;
  LoadState(fresh);
  std::vector<std::unique_ptr<PrinterRecord>> printers;
  for (auto& p : fresh.printers) {
    auto old = std::find_if(s.printers.begin(), s.printers.end(), [&](const std::unique_ptr<PrinterRecord>& q) {
      return q && cvx::base::EqualsNoCase(q->name, p->name);
    });
    if (old == s.printers.end()) {
      printers.push_back(std::move(p));
      continue;
    }
    const uint64_t serial = (*old)->serial;
    **old = std::move(*p);
    (*old)->serial = serial;
    printers.push_back(std::move(*old));
  }
  s.printers = std::move(printers);
  s.nextSerial = fresh.nextSerial;
  s.drivers = std::move(fresh.drivers);
  s.forms = std::move(fresh.forms);
  s.defaultPrinter = std::move(fresh.defaultPrinter);
  s.problems = std::move(fresh.problems);
  s.nextJobId = std::max(s.nextJobId, fresh.nextJobId);
  std::vector<JobRecord> jobs;
  std::vector<DWORD> controlled;
  for (JobRecord& j : fresh.jobs) {
    JobRecord* own = s.FindJob(j.id);
    if (!own || !KeepsOwn(*own)) {
      jobs.push_back(std::move(j));
      continue;
    }
    // What another process asked of the job (SetJobW saves a pause, a
    // resume or a cancel to its record) reaches the job where it runs; a
    // cancel stays.
    const DWORD before = own->status;
    own->status = (own->status & ~JOB_STATUS_PAUSED) | (j.status & (JOB_STATUS_PAUSED | JOB_STATUS_DELETING));
    if (own->status != before) controlled.push_back(own->id);
    jobs.push_back(std::move(*own));
  }
  for (JobRecord& j : s.jobs)
    if (j.id != 0 && KeepsOwn(j) && !fresh.FindJob(j.id)) jobs.push_back(std::move(j));
  SortJobs(&jobs);
  s.jobs = std::move(jobs);
  for (DWORD id : controlled) NoteJobChange(id);
}

uint64_t ThisProcessStart() {
  static pid_t pid = 0;
  static uint64_t start = 0;
  if (pid != ThisPid()) {
    pid = ThisPid();
    start = ProcessStartTime(static_cast<DWORD>(pid));
  }
  return start;
}

}  // namespace

// ---------------------------------------------------------------- state

DataKey* DataKey::FindKey(std::u16string_view keyName) {
  for (DataKey& k : keys)
    if (cvx::base::EqualsNoCase(k.name, keyName)) return &k;
  return nullptr;
}

DataValue* DataKey::FindValue(std::u16string_view valueName) {
  for (DataValue& v : values)
    if (cvx::base::EqualsNoCase(v.name, valueName)) return &v;
  return nullptr;
}

namespace {

void DecodeKey(DataKey& key) {
  for (DataValue& v : key.values) {
    if (v.pendingHex.empty()) continue;
    Unhex(v.pendingHex, &v.data);  // checked when the record was read
    v.pendingHex = {};
  }
  for (DataKey& k : key.keys) DecodeKey(k);
}

}  // namespace

void PrinterRecord::LoadPending() const {
  if (dataText_) {
    DecodeKey(data_);
    dataText_.reset();
  }
  if (!dataFile_) return;
  const std::shared_ptr<const DataInFile> file = std::move(dataFile_);
  dataFile_.reset();
  DataKey root;
  if (ReadDataInFile(*file, &root, &dataProblem_)) {
    data_ = std::move(root);
    return;
  }
  // The next start reads every record whole, and reports this one.
  unlink(file->notes.c_str());
}

PrinterRecord* State::FindPrinter(std::u16string_view name) {
  for (auto& p : printers)
    if (cvx::base::EqualsNoCase(p->name, name)) return p.get();
  return nullptr;
}

PrinterRecord* State::FindPrinterBySerial(uint64_t serial) {
  for (auto& p : printers)
    if (p->serial == serial) return p.get();
  return nullptr;
}

DriverRecord* State::FindDriver(std::u16string_view name) {
  for (auto& d : drivers)
    if (cvx::base::EqualsNoCase(d.name, name)) return &d;
  return nullptr;
}

JobRecord* State::FindJob(DWORD id) {
  for (auto& j : jobs)
    if (j.id == id) return &j;
  return nullptr;
}

Locked::Locked() : lock_(g_storeMutex) {
  std::string root = cvx::base::SystemRoot();
  if (!g_state || g_state->root != root) {
    NewState(root);
    // A state read while an outer Locked of another folder is alive.
    if (g_folder.depth > 0) {
      LoadState(*g_state);
      g_loaded = true;
    }
  }
  state_ = g_state;
  if (g_folder.depth++ > 0) return;
  const std::string path = state_->spoolDir + "/spooler.lock";
  if (g_folder.pid != ThisPid() || g_folder.path != path || g_folder.fd < 0) {
    // A child made by fork shares its parent's lock: it takes one of its own.
    if (g_folder.fd >= 0 && g_folder.pid == ThisPid()) close(g_folder.fd);
    if (g_folder.count) munmap(const_cast<uint8_t*>(g_folder.count), 8);
    g_folder.count = nullptr;
    MakeDirs(state_->spoolDir);
    g_folder.fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    g_folder.pid = ThisPid();
    g_folder.path = path;
    g_loaded = g_loaded && g_folder.fd < 0;  // read again under the lock
  }
  // Without the file (a folder that cannot be written) only this process's
  // threads are kept out.
  if (g_folder.fd >= 0) {
    while (flock(g_folder.fd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  const uint64_t count = ChangeCount();
  if (!g_loaded) {
    g_folder.seen = count;
    LoadState(*state_);
    g_loaded = true;
  } else if (count != g_folder.seen) {
    g_folder.seen = count;
    Refresh(*state_);
  }
}

Locked::~Locked() {
  if (--g_folder.depth == 0 && g_folder.fd >= 0) flock(g_folder.fd, LOCK_UN);
}

uint64_t ProcessStartTime(DWORD pid) {
  if (pid == 0) return 0;
  std::string stat;
  if (!ReadFileBytes("/proc/" + std::to_string(pid) + "/stat", &stat)) return 0;
  // "pid (name) state ppid ...": the name may hold anything, so fields are
  // counted after its last ')'. The start time is field 22.
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  uint64_t start = 0;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 3 && (field == "Z" || field == "X")) return 0;
    if (i == 22 && !ParseU64(field, &start)) return 0;
  }
  return start;
}

void StampThisProcess(JobRecord& job) {
  job.processId = static_cast<DWORD>(ThisPid());
  job.processStart = ThisProcessStart();
}

bool OfThisProcess(const JobRecord& job) {
  return job.processId == static_cast<DWORD>(ThisPid()) && job.processStart == ThisProcessStart();
}

bool ProcessRuns(const JobRecord& job) {
  if (job.processId == 0) return false;
  if (OfThisProcess(job)) return true;
  const uint64_t start = ProcessStartTime(job.processId);
  return start != 0 && start == job.processStart;
}

bool MayDespool(const JobRecord& job) { return !job.despooling && (OfThisProcess(job) || !ProcessRuns(job)); }

PrinterDespoolLock::PrinterDespoolLock(const std::u16string& printer) {
  std::string path;
  {
    Locked s;
    MakeDirs(s->JobsDir());
    std::string record = PrinterFileName(printer);
    path = Join(s->JobsDir(), record.substr(0, record.size() - 8) + ".lock");
  }
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) return;
  while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
  }
}

PrinterDespoolLock::~PrinterDespoolLock() {
  if (fd_ >= 0) close(fd_);
}

// ---------------------------------------------------------------- files

bool MakeDirs(const std::string& path) {
  if (path.empty() || IsDir(path)) return true;
  size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeDirs(path.substr(0, slash))) return false;
  return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

DWORD WriteFileAtomic(const std::string& path, const std::string& contents) {
  size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && !MakeDirs(path.substr(0, slash))) return cvx::base::ErrorFromErrno(errno);
  std::string tmp = path + ".new" + std::to_string(getpid());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return cvx::base::ErrorFromErrno(errno);
  size_t done = 0;
  while (done < contents.size()) {
    ssize_t n = write(fd, contents.data() + done, contents.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      close(fd);
      unlink(tmp.c_str());
      return cvx::base::ErrorFromErrno(err);
    }
    done += static_cast<size_t>(n);
  }
  if (close(fd) != 0 || rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    unlink(tmp.c_str());
    return cvx::base::ErrorFromErrno(err);
  }
  return ERROR_SUCCESS;
}

bool ReadFileBytes(const std::string& path, std::string* contents) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // read straight into the text, sized for the file as it stands (and
  // grown should it grow meanwhile)
  struct stat st {};
  size_t size = 0;
  contents->resize(fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 65536);
  for (;;) {
    if (size == contents->size()) contents->resize(2 * size);
    ssize_t n = read(fd, contents->data() + size, contents->size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      close(fd);
      contents->clear();
      errno = err;
      return false;
    }
    if (n == 0) break;
    size += static_cast<size_t>(n);
  }
  close(fd);
  contents->resize(size);
  return true;
}

DWORD SavePrinter(State& state, const PrinterRecord& printer) {
  // A record whose data could not be read would be saved without it.
  if (DWORD error = printer.DataError()) return error;
  Changed();
  return WriteFileAtomic(Join(state.PrintersDir(), PrinterFileName(printer.name)), PrinterText(printer));
}

DWORD RemovePrinterFile(State& state, const std::u16string& name) {
  Changed();
  std::string path = Join(state.PrintersDir(), PrinterFileName(name));
  if (unlink(path.c_str()) != 0 && errno != ENOENT) return cvx::base::ErrorFromErrno(errno);
  unlink(DevmodeFilePath(state, name).c_str());
  return ERROR_SUCCESS;
}

DWORD SaveDrivers(State& state, const std::vector<DriverRecord>& drivers) {
  Changed();
  return WriteFileAtomic(Join(state.ConfigDir(), "drivers.dat"), DriversText(drivers));
}

DWORD SaveForms(State& state, const std::vector<FormRecord>& forms) {
  Changed();
  return WriteFileAtomic(Join(state.ConfigDir(), "forms.dat"), FormsText(forms));
}

DWORD SaveMeta(State& state, DWORD nextJobId, const std::u16string& defaultPrinter) {
  Changed();
  Writer w("cvx-spooler");
  w.Line("next-job").N(nextJobId).End();
  if (!defaultPrinter.empty()) w.Line("default-printer").S(defaultPrinter).End();
  return WriteFileAtomic(Join(state.ConfigDir(), "spooler.dat"), w.Text());
}

std::string JobRecordPath(const State& state, DWORD jobId) { return Join(state.JobsDir(), JobRecordName(jobId)); }

std::string JobDataPath(const State& state, DWORD jobId) {
  char name[32];
  snprintf(name, sizeof name, "%05u.SPL", jobId);
  return Join(state.JobsDir(), name);
}

DWORD SaveJob(State& state, const JobRecord& job) {
  // Printing is a state of the process that prints the job (it holds the
  // job's record in memory meanwhile), not of the record.
  if (job.status & JOB_STATUS_PRINTING) {
    JobRecord stored = job;
    stored.status &= ~JOB_STATUS_PRINTING;
    return SaveJob(state, stored);
  }
  if (cvx::base::InjectedFailure("SaveJob")) return GetLastError();
  Changed();
  DWORD error = WriteFileAtomic(JobRecordPath(state, job.id), JobText(job));
  NoteJobChange(job.id);
  return error;
}

void RemoveJobFiles(State& state, DWORD jobId) {
  Changed();
  unlink(JobRecordPath(state, jobId).c_str());
  unlink(JobDataPath(state, jobId).c_str());
  // what its print processor made of it so far
  unlink(JobOutputPath(state, jobId).c_str());
  NoteJobChange(jobId);
}

namespace {
// The waits of this process for job changes, by job.
struct JobWaits {
  std::mutex mu;
  std::multimap<DWORD, JobChangeWait*> waits;
};
JobWaits& TheJobWaits() {
  static auto* w = new JobWaits;  // outlives threads still ending at exit
  return *w;
}
}  // namespace

void NoteJobChange(DWORD jobId) {
  JobWaits& w = TheJobWaits();
  std::lock_guard<std::mutex> lock(w.mu);
  for (auto [it, end] = w.waits.equal_range(jobId); it != end; ++it) {
    it->second->changed_ = true;
    it->second->wake_.notify_one();
  }
}

JobChangeWait::JobChangeWait(DWORD jobId) : jobId_(jobId) {
  JobWaits& w = TheJobWaits();
  std::lock_guard<std::mutex> lock(w.mu);
  w.waits.emplace(jobId_, this);
}

JobChangeWait::~JobChangeWait() {
  JobWaits& w = TheJobWaits();
  std::lock_guard<std::mutex> lock(w.mu);
  for (auto [it, end] = w.waits.equal_range(jobId_); it != end; ++it)
    if (it->second == this) {
      w.waits.erase(it);
      break;
    }
}

bool JobChangeWait::Wait(DWORD timeoutMs) {
  JobWaits& w = TheJobWaits();
  std::unique_lock<std::mutex> lock(w.mu);
  const bool changed = wake_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return changed_; });
  changed_ = false;
  return changed;
}

std::vector<std::string> Problems() {
  Locked s;
  std::vector<std::string> problems = s->problems;
  for (const auto& p : s->printers)
    if (!p->DataProblem().empty()) problems.push_back(p->DataProblem());
  return problems;
}

bool StoreExists() {
  Locked s;
  return IsDir(s->ConfigDir()) || IsDir(s->JobsDir());
}

// The registry's standard-user mode: the machine hive refuses write access,
// and such a user cannot administer printers either.
bool StandardUserMode() {
  HKEY key = nullptr;
  LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"", 0, KEY_SET_VALUE, &key);
  if (rc == ERROR_SUCCESS) RegCloseKey(key);
  return rc == ERROR_ACCESS_DENIED;
}

// ---------------------------------------------------------------- default DEVMODEs

// The driver's default DEVMODE of a printer, kept beside the printer's record
// in "<record>.devmode": "CVXDEVM1", the files it was made from (the
// spooler's library, the printer's record, the driver list and the driver's
// files: each its path, size and modification time), the DEVMODE, and a
// CRC-32 of all that. It
// holds while every one of those files is unchanged. It is only written when
// they all were last changed two seconds or more before: a file changed
// more recently could change again without its time moving.

namespace {

constexpr char kDevmodeMagic[8] = {'C', 'V', 'X', 'D', 'E', 'V', 'M', '1'};
constexpr int64_t kSettledNs = 2000000000;

// The files a printer's default DEVMODE is made from, with their sizes and
// times (a missing one with size -1); false when one cannot be looked at.
bool DevmodeSources(State& s, const PrinterRecord& printer, std::string* out, int64_t* newest) {
  std::vector<std::string> paths = {Join(s.PrintersDir(), PrinterFileName(printer.name)),
                                    Join(s.ConfigDir(), "drivers.dat")};
  // The spooler's own library (it makes the DEVMODE of a driver without a UI
  // module, and hosts the UI core) comes first; a library is replaced as a
  // whole, so it need not have settled.
  Dl_info self{};
  if (dladdr(reinterpret_cast<void*>(&LoadDefaultDevmode), &self) == 0 || self.dli_fname == nullptr) return false;
  paths.insert(paths.begin(), self.dli_fname);
  const DriverRecord* d = s.FindDriver(printer.driver);
  if (!d) return false;
  // Modules are named "x.dll" and found as the loader finds them; a file
  // that is missing counts as such (it may come later).
  auto add = [&](const std::u16string& file) {
    std::string native;
    if (cvx::base::ResolveModuleFile(file.c_str(), &native) != ERROR_SUCCESS) native = cvx::base::NativePath(file);
    paths.push_back(native);
  };
  for (const std::u16string* f : {&d->driverPath, &d->dataFile, &d->configFile, &d->helpFile})
    if (!f->empty()) add(*f);
  for (const auto& f : d->dependentFiles) add(f);
  *newest = 0;
  out->clear();
  uint8_t n[8];
  cvx::base::StoreLe32(n, static_cast<uint32_t>(paths.size()));
  out->append(reinterpret_cast<char*>(n), 4);
  for (const std::string& path : paths) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) return false;
      st = {};
      st.st_size = -1;
    }
    const int64_t modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    if (&path != &paths.front()) *newest = std::max(*newest, modified);
    cvx::base::StoreLe32(n, static_cast<uint32_t>(path.size()));
    out->append(reinterpret_cast<char*>(n), 4);
    out->append(path);
    cvx::base::StoreLe64(n, static_cast<uint64_t>(st.st_size));
    out->append(reinterpret_cast<char*>(n), 8);
    cvx::base::StoreLe64(n, static_cast<uint64_t>(modified));
    out->append(reinterpret_cast<char*>(n), 8);
  }
  return true;
}

uint32_t DevmodeCrc(const std::string& bytes, size_t n) {
  return cvx::base::Crc32(bytes.data(), n);
}

}  // namespace

std::vector<BYTE> LoadDefaultDevmode(State& s, const PrinterRecord& printer) {
  std::string bytes, sources;
  int64_t newest = 0;
  if (!ReadFileBytes(DevmodeFilePath(s, printer.name), &bytes) || !DevmodeSources(s, printer, &sources, &newest))
    return {};
  const size_t head = sizeof kDevmodeMagic + sources.size();
  if (bytes.size() < head + 8 || std::memcmp(bytes.data(), kDevmodeMagic, sizeof kDevmodeMagic) != 0 ||
      bytes.compare(sizeof kDevmodeMagic, sources.size(), sources) != 0) {
    return {};
  }
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint32_t size = cvx::base::LoadLe32(p + head);
  if (size < offsetof(DEVMODEW, dmFields) || bytes.size() != head + 4 + size + 4 ||
      cvx::base::LoadLe32(p + head + 4 + size) != DevmodeCrc(bytes, head + 4 + size)) {
    return {};
  }
  std::vector<BYTE> devmode(p + head + 4, p + head + 4 + size);
  const auto* dm = reinterpret_cast<const DEVMODEW*>(devmode.data());
  if (size_t(dm->dmSize) + dm->dmDriverExtra != size) return {};
  return devmode;
}

void SaveDefaultDevmode(State& s, const PrinterRecord& printer, const std::vector<BYTE>& devmode) {
  std::string sources;
  int64_t newest = 0;
  timespec now;
  if (devmode.empty() || !DevmodeSources(s, printer, &sources, &newest) || clock_gettime(CLOCK_REALTIME, &now) != 0 ||
      int64_t(now.tv_sec) * 1000000000 + now.tv_nsec - newest < kSettledNs) {
    return;
  }
  std::string bytes(kDevmodeMagic, sizeof kDevmodeMagic);
  bytes += sources;
  uint8_t n[4];
  cvx::base::StoreLe32(n, static_cast<uint32_t>(devmode.size()));
  bytes.append(reinterpret_cast<char*>(n), 4);
  bytes.append(reinterpret_cast<const char*>(devmode.data()), devmode.size());
  cvx::base::StoreLe32(n, DevmodeCrc(bytes, bytes.size()));
  bytes.append(reinterpret_cast<char*>(n), 4);
  // Only a faster start is lost when it cannot be written.
  WriteFileAtomic(DevmodeFilePath(s, printer.name), bytes);
}

}  // namespace cvx::spooler
