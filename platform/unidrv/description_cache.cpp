// The parsed form of a printer description (<name>.bud beside a description
// kept in the system folder): written after a successful parse, read in place
// of the text while it is sound and its source files are unchanged. The
// layout is in description_format.md. Nothing in the file is trusted: the
// header, the checksums, every count, index and value are checked before use,
// and anything unsound makes the description be parsed anew.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/base/checksum.h"
#include "platform/base/paths.h"
#include "platform/unidrv/description.h"
#include "platform/unidrv/description_internal.h"

namespace cvx::unidrv {

namespace {

// Saves a parsed printer description as a binary record and loads it back in place of a new parse.
// EncodeDescription puts a 32-byte header before a payload built by Writer; DecodeDescription
// checks that header and hands the payload to DescriptionCacheReader, which reads the fields in
// the order Writer wrote them, so the two must change together. LoadWithSources tries the record
// first, has SourcesUnchanged compare it with the source files, and otherwise calls ParseFile and
// writes a new record. LoadShared keeps descriptions in a map under a mutex and checks them
// against the same fingerprints.
constexpr char kMagic[8] = {'C', 'V', 'X', 'B', 'U', 'D', '\r', '\n'};
// Raise this whenever the order, width or meaning of a field changes: DecodeDescription refuses a
// file with another number, and that refusal leads to a new parse and a rewritten record.
constexpr uint32_t kVersion = 4;
constexpr size_t kHeaderSize = 32;
constexpr size_t kMaxCacheSize = 64u << 20;
constexpr size_t kMaxSourceSize = 8u << 20;  // as the parser allows
// Stands in the file index of a location whose file name is not in the description's file list;
// the name itself then follows as text. It can't collide with a real index, since the reader tests
// for it first.
constexpr uint32_t kInlineFile = 0xFFFFFFFFu;

uint32_t Crc(const uint8_t* p, size_t n) { return cvx::base::Crc32(p, n); }

uint32_t Get32(const uint8_t* p) {
  // The bytes are in little-endian order whatever the host uses. The top byte is widened to
  // unsigned before the shift, because p[3] would otherwise be promoted to int and a value of 0x80
  // or more would shift into the sign bit.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t Get64(const uint8_t* p) { return Get32(p) | (static_cast<uint64_t>(Get32(p + 4)) << 32); }
void Put32(uint8_t* p, uint32_t v) {
  // Low byte first, to match Get32: 0x01020304 is stored as 04 03 02 01.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// ---- writing

class Writer {
 public:
  // Keeps a reference to the file list and no copy, so the description it came from must outlive
  // the writer.
  explicit Writer(const std::vector<std::string>& files) : files_(files) {}
  std::vector<uint8_t> out;

  void U8(uint8_t v) { out.push_back(v); }
  void U32(uint32_t v) {
    uint8_t b[4];
    Put32(b, v);
    out.insert(out.end(), b, b + 4);
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void U64(uint64_t v) {
    uint8_t b[8];
    Put64(b, v);
    out.insert(out.end(), b, b + 8);
  }
  void I64(int64_t v) { U64(static_cast<uint64_t>(v)); }
  void Str(std::string_view s) {
    U32(static_cast<uint32_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
  }
  void Pair(const UnitPair& p) {
    I64(p.x);
    I64(p.y);
  }
  // Stores a location as an index into the file list, so that a path used by hundreds of
  // attributes is written once. A name missing from the list is written in full after the
  // kInlineFile marker. If a file was included twice, the first index is used for both, which
  // gives the same name back.
  void Where(const SourceLocation& where) {
    uint32_t index = kInlineFile;
    for (size_t i = 0; i < files_.size(); ++i) {
      if (files_[i] == where.file.str()) {
        index = static_cast<uint32_t>(i);
        break;
      }
    }
    U32(index);
    if (index == kInlineFile) Str(where.file.str());
    I32(where.line);
  }
  void Attr(const Attribute& a) {
    Str(a.name);
    U8(static_cast<uint8_t>(a.value.kind));
    Str(a.value.text);
    Pair(a.value.pair);
    U32(static_cast<uint32_t>(a.value.items.size()));
    for (const std::string& item : a.value.items) Str(item);
    Where(a.where);
  }
  void Attrs(const std::vector<Attribute>& list) {
    U32(static_cast<uint32_t>(list.size()));
    for (const Attribute& a : list) Attr(a);
  }
  void Cmd(const Command& c) {
    Str(c.name);
    U8(c.section ? 1 : 0);
    // The section byte is written even when there is no section, as 0, so the fields after it stay
    // at the same distance. The reader consumes it either way and uses the flag to decide.
    U8(c.section ? static_cast<uint8_t>(*c.section) : 0);
    I32(c.order);
    U32(static_cast<uint32_t>(c.parts.size()));
    for (const CommandPart& p : c.parts) {
      Str(p.bytes);
      I32(p.variable);
    }
    U8(c.callback_id ? 1 : 0);
    U32(c.callback_id.value_or(0));
    U32(static_cast<uint32_t>(c.params.size()));
    for (int v : c.params) I32(v);
    U32(static_cast<uint32_t>(c.unless_selected.size()));
    for (const auto& [feature, option] : c.unless_selected) {
      Str(feature);
      Str(option);
    }
    U8(c.no_page_eject ? 1 : 0);
    Where(c.where);
  }
  void Cmds(const std::vector<Command>& list) {
    U32(static_cast<uint32_t>(list.size()));
    for (const Command& c : list) Cmd(c);
  }
  void OptPair(const std::optional<UnitPair>& p) {
    U8(p ? 1 : 0);
    // An absent pair still takes its 16 bytes, as zeros. With the flag that makes 17 bytes in both
    // cases, the figure kMinOptionBytes counts on.
    Pair(p.value_or(UnitPair{}));
  }
  void OptInt(const std::optional<int>& v) {
    U8(v ? 1 : 0);
    I32(v.value_or(0));
  }
  // The order of these calls is the order ReadOption reads in. A new field needs a line in both,
  // an addition to kMinOptionBytes and a new kVersion.
  void Opt(const Option& o) {
    Str(o.keyword);
    Str(o.name);
    I32(o.name_id);
    Where(o.where);
    OptPair(o.page_dimensions);
    OptPair(o.printable_area);
    OptPair(o.printable_origin);
    OptPair(o.min_size);
    OptPair(o.max_size);
    U8(o.max_printable_width ? 1 : 0);
    I64(o.max_printable_width.value_or(0));
    OptPair(o.dpi);
    OptPair(o.text_dpi);
    OptInt(o.paper_id);
    OptInt(o.bin_id);
    OptInt(o.media_type_id);
    Attrs(o.attributes);
    Cmds(o.commands);
  }
  void Index(const OptionIndex& i) {
    U32(static_cast<uint32_t>(i.feature));
    U32(static_cast<uint32_t>(i.option));
  }

 private:
  const std::vector<std::string>& files_;
};

}  // namespace

// ---- reading

class DescriptionCacheReader {
 public:
  // Reads from the caller's buffer without copying it, so the bytes must stay alive until Read
  // returns. The strings it fills in are copies and do not depend on the buffer afterwards.
  DescriptionCacheReader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  std::string error;

  // Reads the payload front to back, then checks the model as a whole with Check. On failure it
  // returns null with `error` set, and `sources` may already be partly filled, so callers must not
  // use it then.
  std::unique_ptr<PrinterDescription> Read(std::vector<SourceFile>& sources) {
    auto d = std::unique_ptr<PrinterDescription>(new PrinterDescription());
    uint32_t count = 0;
    // The smallest source record: two text lengths, the 8-byte size, two 4-byte checksums and two
    // 8-byte times, 40 bytes in total.
    if (!Count(4 + 4 + 8 + 4 + 4 + 8 + 8, count)) return nullptr;
    sources.assign(count, {});
    for (SourceFile& s : sources) {
      if (!Str(s.name) || !Str(s.path) || !U64(s.size) || !U32(s.crc) || !U32(s.adler) || !I64(s.modified) ||
          !I64(s.read)) {
        return nullptr;
      }
    }
    uint32_t type = 0;
    if (!Str(d->model_name_) || !U32(type) || !Pair(d->master_units_) || !Str(d->resource_dll_) ||
        !I32(d->max_copies_) || !I32(d->landscape_rotation_)) {
      return nullptr;
    }
    // Compared as a plain number before the cast, so the enum never holds a value outside its
    // list. kTty has to remain the last enumerator for this test to work.
    if (type > static_cast<uint32_t>(PrinterType::kTty)) return Bad("printer type out of range");
    d->printer_type_ = static_cast<PrinterType>(type);
    if (!Count(4, count)) return nullptr;
    d->files_.assign(count, {});
    for (std::string& f : d->files_)
      if (!Str(f)) return nullptr;
    // Must be filled before the first attribute is read, because Where looks its file indices up
    // here.
    file_names_.assign(d->files_.begin(), d->files_.end());
    if (!Attrs(d->attributes_)) return nullptr;
    if (!Count(kMinFeatureBytes, count)) return nullptr;
    d->features_.resize(count);
    for (Feature& f : d->features_)
      if (!ReadFeature(f)) return nullptr;
    if (!Cmds(d->commands_)) return nullptr;
    // Two option indices of 8 bytes each and a location of at least 8, so a constraint takes 24
    // bytes or more.
    if (!Count(4 * 4 + kMinWhereBytes, count)) return nullptr;
    d->constraints_.resize(count);
    for (Constraint& c : d->constraints_)
      if (!Index(c.owner) || !Index(c.other) || !Where(c.where)) return nullptr;
    if (!Count(4 + kMinWhereBytes, count)) return nullptr;
    d->invalid_combinations_.resize(count);
    for (InvalidCombination& c : d->invalid_combinations_) {
      uint32_t members = 0;
      if (!Count(8, members)) return nullptr;
      c.members.resize(members);
      for (OptionIndex& m : c.members)
        if (!Index(m)) return nullptr;
      if (!Where(c.where)) return nullptr;
    }
    // A payload that was understood correctly is used up to its last byte. Anything left over
    // means that writer and reader disagree about the layout.
    if (pos_ != n_) return Bad("extra bytes after the description");
    if (!Check(*d, sources)) return nullptr;
    // The keyword index is not stored; it is rebuilt from the features once they have passed
    // Check.
    d->RebuildIndex();
    // The index is a map, so two features with the same key leave it with fewer entries than there
    // are features. ParseFeature refuses such duplicates in the text, and this keeps the same rule
    // for the record.
    if (d->feature_index_.size() != d->features_.size()) return Bad("a feature keyword appears twice");
    return d;
  }

 private:
  // The smallest sizes in bytes an element can have, with empty texts and empty lists. They must
  // not exceed what Writer really writes, or Count would refuse good records. A location, for
  // example, is a 4-byte index and a 4-byte line.
  static constexpr size_t kMinWhereBytes = 4 + 4;
  static constexpr size_t kMinAttributeBytes = 4 + 1 + 4 + 16 + 4 + kMinWhereBytes;
  static constexpr size_t kMinCommandBytes = 4 + 1 + 1 + 4 + 4 + 1 + 4 + 4 + 4 + kMinWhereBytes;
  // Seven optional pairs of 17 bytes, the optional width of 9, three optional integers of 5 and
  // the two list counts, after the texts, name id and location: 171 bytes.
  static constexpr size_t kMinOptionBytes = 4 + 4 + 4 + kMinWhereBytes + 7 * 17 + 9 + 3 * 5 + 4 + 4;
  static constexpr size_t kMinFeatureBytes = 4 + 4 + 4 + 1 + 1 + 1 + 4 + 4 + 4 + kMinWhereBytes;

  std::nullptr_t Bad(const std::string& what) {
    // The first message is kept. A failure passes up through several callers, and the innermost
    // one knows the cause best.
    if (error.empty()) error = what;
    return nullptr;
  }
  bool Fail(const std::string& what) {
    if (error.empty()) error = what + " at payload offset " + std::to_string(pos_);
    return false;
  }
  // pos_ never passes n_, because each read compares its length with this value before moving on;
  // so the subtraction can't wrap.
  size_t Left() const { return n_ - pos_; }

  bool U8(uint8_t& v) {
    if (Left() < 1) return Fail("unexpected end of data");
    v = p_[pos_++];
    return true;
  }
  bool Flag(bool& v) {
    uint8_t b = 0;
    if (!U8(b)) return false;
    // Writer stores 0 or 1, so another value shows that the reader is no longer at the start of a
    // field.
    if (b > 1) return Fail("flag out of range");
    v = b != 0;
    return true;
  }
  bool U32(uint32_t& v) {
    if (Left() < 4) return Fail("unexpected end of data");
    v = Get32(p_ + pos_);
    pos_ += 4;
    return true;
  }
  bool I32(int& v) {
    uint32_t u = 0;
    if (!U32(u)) return false;
    // Undoes the cast in Writer::I32: -1 was stored as 0xFFFFFFFF and comes back as -1.
    v = static_cast<int32_t>(u);
    return true;
  }
  bool U64(uint64_t& v) {
    if (Left() < 8) return Fail("unexpected end of data");
    v = Get64(p_ + pos_);
    pos_ += 8;
    return true;
  }
  bool I64(int64_t& v) {
    uint64_t u = 0;
    if (!U64(u)) return false;
    v = static_cast<int64_t>(u);
    return true;
  }
  bool Str(std::string& s) {
    uint32_t len = 0;
    if (!U32(len)) return false;
    // The length is compared with what is left and not added to pos_, so a huge length can't
    // overflow the sum.
    if (len > Left()) return Fail("text runs past the end of data");
    s.assign(reinterpret_cast<const char*>(p_ + pos_), len);
    pos_ += len;
    return true;
  }
  // A count of elements of at least `min_bytes` each, checked against the
  // bytes left before anything is allocated for them.
  bool Count(size_t min_bytes, uint32_t& n) {
    if (!U32(n)) return false;
    // Dividing avoids the overflow that n * min_bytes could have. With 300 bytes left and features
    // of at least 35 bytes, up to 8 are accepted and 9 are refused before a resize asks for
    // memory.
    if (n > Left() / min_bytes) return Fail("count larger than the data");
    return true;
  }
  bool Pair(UnitPair& p) { return I64(p.x) && I64(p.y); }
  bool OptPair(std::optional<UnitPair>& p) {
    bool present = false;
    UnitPair v;
    // The pair is read even when the flag is 0, to step over the zeros Writer put there.
    if (!Flag(present) || !Pair(v)) return false;
    if (present) p = v;
    return true;
  }
  bool OptInt(std::optional<int>& v) {
    bool present = false;
    int x = 0;
    if (!Flag(present) || !I32(x)) return false;
    if (present) v = x;
    return true;
  }
  // Counterpart of Writer::Where. A listed file shares one SourceFileName among its locations,
  // while an inline name gets its own.
  bool Where(SourceLocation& where) {
    uint32_t index = 0;
    if (!U32(index)) return false;
    if (index == kInlineFile) {
      std::string file;
      if (!Str(file)) return false;
      where.file = SourceFileName(std::move(file));
    } else if (index < file_names_.size()) {
      where.file = file_names_[index];
    } else {
      return Fail("file index out of range");
    }
    return I32(where.line);
  }
  bool Attr(Attribute& a) {
    uint8_t kind = 0;
    if (!Str(a.name) || !U8(kind)) return false;
    if (kind > static_cast<uint8_t>(Value::Kind::kList)) return Fail("value kind out of range");
    a.value.kind = static_cast<Value::Kind>(kind);
    uint32_t items = 0;
    if (!Str(a.value.text) || !Pair(a.value.pair) || !Count(4, items)) return false;
    a.value.items.resize(items);
    for (std::string& item : a.value.items)
      if (!Str(item)) return false;
    return Where(a.where);
  }
  bool Attrs(std::vector<Attribute>& list) {
    uint32_t count = 0;
    if (!Count(kMinAttributeBytes, count)) return false;
    list.resize(count);
    for (Attribute& a : list)
      if (!Attr(a)) return false;
    return true;
  }
  // Accepts an index only if StandardVariableName has a name for it, so the limit follows the
  // table of variables without a second constant here.
  bool Variable(int& v) {
    if (!I32(v)) return false;
    if (StandardVariableName(v).empty()) return Fail("variable index out of range");
    return true;
  }
  bool Cmd(Command& c) {
    bool has_section = false, has_callback = false;
    uint8_t section = 0;
    uint32_t count = 0, callback = 0;
    if (!Str(c.name) || !Flag(has_section) || !U8(section) || !I32(c.order) || !Count(4 + 4, count)) return false;
    // Checked even when the flag says there is no section; Writer stores 0 then, which passes.
    if (section > static_cast<uint8_t>(CommandSection::kJobFinish)) return Fail("command section out of range");
    if (has_section) c.section = static_cast<CommandSection>(section);
    c.parts.resize(count);
    for (CommandPart& p : c.parts) {
      if (!Str(p.bytes) || !I32(p.variable)) return false;
      // -1 marks a part made of literal bytes, as DecodeCmd sets it; other values must be indices
      // of standard variables.
      if (p.variable != -1 && StandardVariableName(p.variable).empty()) return Fail("variable index out of range");
    }
    if (!Flag(has_callback) || !U32(callback) || !Count(4, count)) return false;
    if (has_callback) c.callback_id = callback;
    c.params.resize(count);
    for (int& v : c.params)
      if (!Variable(v)) return false;
    if (!Count(4 + 4, count)) return false;
    c.unless_selected.resize(count);
    for (auto& [feature, option] : c.unless_selected)
      if (!Str(feature) || !Str(option)) return false;
    return Flag(c.no_page_eject) && Where(c.where);
  }
  bool Cmds(std::vector<Command>& list) {
    uint32_t count = 0;
    if (!Count(kMinCommandBytes, count)) return false;
    list.resize(count);
    for (Command& c : list)
      if (!Cmd(c)) return false;
    return true;
  }
  bool ReadOption(Option& o) {
    bool has_width = false;
    int64_t width = 0;
    if (!Str(o.keyword) || !Str(o.name) || !I32(o.name_id) || !Where(o.where) || !OptPair(o.page_dimensions) ||
        !OptPair(o.printable_area) || !OptPair(o.printable_origin) || !OptPair(o.min_size) || !OptPair(o.max_size) ||
        !Flag(has_width) || !I64(width) || !OptPair(o.dpi) || !OptPair(o.text_dpi) || !OptInt(o.paper_id) ||
        !OptInt(o.bin_id) || !OptInt(o.media_type_id) || !Attrs(o.attributes) || !Cmds(o.commands)) {
      return false;
    }
    if (has_width) o.max_printable_width = width;
    return true;
  }
  // Reads one feature together with its options. A feature needs at least one option and a default
  // inside the list, the same guarantees ParseFeature gives, so that code using default_index
  // needs no check of its own.
  bool ReadFeature(Feature& f) {
    uint8_t type = 0;
    uint32_t default_index = 0, count = 0;
    if (!Str(f.keyword) || !Str(f.name) || !I32(f.name_id) || !U8(type) || !Flag(f.installable) ||
        !Flag(f.conceal_from_ui) || !U32(default_index) || !Count(kMinOptionBytes, count)) {
      return false;
    }
    if (type > static_cast<uint8_t>(FeatureType::kJob)) return Fail("feature type out of range");
    f.type = static_cast<FeatureType>(type);
    if (count == 0) return Fail("feature without options");
    if (default_index >= count) return Fail("default option out of range");
    f.default_index = default_index;
    f.options.resize(count);
    for (Option& o : f.options)
      if (!ReadOption(o)) return false;
    return Attrs(f.attributes) && Where(f.where);
  }
  bool Index(OptionIndex& i) {
    uint32_t f = 0, o = 0;
    if (!U32(f) || !U32(o)) return false;
    i = {f, o};
    return true;
  }

  // What the model's users rely on: the sources match the files, the units
  // can be divided by, and every option index points at an option.
  bool Check(const PrinterDescription& d, const std::vector<SourceFile>& sources) {
    if (d.files_.empty() || sources.size() != d.files_.size()) return Fail("sources do not match the files");
    for (size_t i = 0; i < sources.size(); ++i) {
      // The first source is the description itself and has no include name; the others came from
      // an *Include and must have one. Both lists were filled side by side in ParseText, so their
      // paths agree position by position.
      if (sources[i].path != d.files_[i] || sources[i].name.empty() != (i == 0)) {
        return Fail("sources do not match the files");
      }
    }
    if (d.master_units_.x <= 0 || d.master_units_.y <= 0) return Fail("master units out of range");
    // The same limits ParseRoot sets for *MaxCopies, and the three rotations below are the ones it
    // can produce. If a range changes there, change it here too, or good records will be refused
    // and parsed again on each load.
    if (d.max_copies_ < 1 || d.max_copies_ > 32767) return Fail("copies out of range");
    if (d.landscape_rotation_ != 0 && d.landscape_rotation_ != 90 && d.landscape_rotation_ != 270) {
      return Fail("rotation out of range");
    }
    if (d.features_.empty()) return Fail("no features");
    const auto valid = [&d](const OptionIndex& i) {
      return i.feature < d.features_.size() && i.option < d.features_[i.feature].options.size();
    };
    for (const Constraint& c : d.constraints_)
      if (!valid(c.owner) || !valid(c.other)) return Fail("constraint out of range");
    for (const InvalidCombination& c : d.invalid_combinations_) {
      for (const OptionIndex& m : c.members)
        if (!valid(m)) return Fail("invalid combination out of range");
    }
    return true;
  }

  const uint8_t* p_;
  size_t n_;
  size_t pos_ = 0;
  std::vector<SourceFileName> file_names_;  // one shared name per file
};

namespace {

// The seconds are widened to 64 bits before multiplying: 1.7 billion seconds times a billion is
// far outside 32 bits.
int64_t Nanoseconds(const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

// How long after its last change a file must have been read for its time
// and size to stand for its contents: well above the coarsest clock tick a
// file system stamps times with.
constexpr int64_t kSettledNs = 2000000000;

}  // namespace

SourceFile Fingerprint(std::string name, std::string path, std::string_view text) {
  // Both times start at 0. If the file can't be examined below they stay so, and SourcesUnchanged
  // then compares it by its contents.
  SourceFile s{std::move(name), std::move(path), text.size(), 0, 0};
  s.crc = cvx::base::Crc32(text.data(), text.size());
  s.adler = cvx::base::Adler32(text.data(), text.size());
  // Taken after the text was read: a change meanwhile makes the time recent,
  // and a recent time is never trusted.
  struct stat st;
  timespec now;
  if (stat(s.path.c_str(), &st) == 0 && clock_gettime(CLOCK_REALTIME, &now) == 0) {
    s.modified = Nanoseconds(st.st_mtim);
    s.read = Nanoseconds(now);
  }
  return s;
}

// Builds the record in memory: room for the header, then the payload, then the header fields,
// which depend on the finished payload. The calls here must follow the order in
// DescriptionCacheReader::Read.
std::vector<uint8_t> EncodeDescription(const PrinterDescription& d, const std::vector<SourceFile>& sources) {
  Writer w(d.Files());
  w.out.resize(kHeaderSize);
  w.U32(static_cast<uint32_t>(sources.size()));
  for (const SourceFile& s : sources) {
    w.Str(s.name);
    w.Str(s.path);
    w.U64(s.size);
    w.U32(s.crc);
    w.U32(s.adler);
    w.I64(s.modified);
    w.I64(s.read);
  }
  w.Str(d.ModelName());
  w.U32(static_cast<uint32_t>(d.GetPrinterType()));
  w.Pair(d.MasterUnits());
  w.Str(d.ResourceDll());
  w.I32(d.MaxCopies());
  w.I32(d.LandscapeRotation());
  w.U32(static_cast<uint32_t>(d.Files().size()));
  for (const std::string& f : d.Files()) w.Str(f);
  w.Attrs(d.Attributes());
  w.U32(static_cast<uint32_t>(d.Features().size()));
  for (const Feature& f : d.Features()) {
    w.Str(f.keyword);
    w.Str(f.name);
    w.I32(f.name_id);
    w.U8(static_cast<uint8_t>(f.type));
    w.U8(f.installable ? 1 : 0);
    w.U8(f.conceal_from_ui ? 1 : 0);
    w.U32(static_cast<uint32_t>(f.default_index));
    w.U32(static_cast<uint32_t>(f.options.size()));
    for (const Option& o : f.options) w.Opt(o);
    w.Attrs(f.attributes);
    w.Where(f.where);
  }
  w.Cmds(d.Commands());
  w.U32(static_cast<uint32_t>(d.Constraints().size()));
  for (const Constraint& c : d.Constraints()) {
    w.Index(c.owner);
    w.Index(c.other);
    w.Where(c.where);
  }
  w.U32(static_cast<uint32_t>(d.InvalidCombinations().size()));
  for (const InvalidCombination& c : d.InvalidCombinations()) {
    w.U32(static_cast<uint32_t>(c.members.size()));
    for (const OptionIndex& m : c.members) w.Index(m);
    w.Where(c.where);
  }
  // Taken after the last append, since a growing vector moves its bytes and would leave an earlier
  // pointer dangling.
  uint8_t* h = w.out.data();
  std::memcpy(h, kMagic, sizeof kMagic);
  Put32(h + 8, kVersion);
  Put32(h + 12, kHeaderSize);
  Put64(h + 16, w.out.size() - kHeaderSize);
  Put32(h + 24, Crc(h + kHeaderSize, w.out.size() - kHeaderSize));
  // Comes last because it covers the 28 bytes before it, including the payload checksum just
  // stored.
  Put32(h + 28, Crc(h, 28));
  // The result is a member of a local object, which the language would copy on a plain return; the
  // move avoids copying the whole buffer.
  return std::move(w.out);
}

// Checks from the outside in: enough bytes for a header, the marker, the header's own checksum,
// and then the fields that checksum covers. The version comes before the length and data checks,
// so a record of another version is reported as such.
std::unique_ptr<PrinterDescription> DecodeDescription(std::string_view bytes, std::vector<SourceFile>& sources,
                                                      std::string& error) {
  const auto* h = reinterpret_cast<const uint8_t*>(bytes.data());
  if (bytes.size() < kHeaderSize) {
    error = "shorter than its header";
    return nullptr;
  }
  if (std::memcmp(h, kMagic, sizeof kMagic) != 0) {
    error = "not a parsed description";
    return nullptr;
  }
  if (Get32(h + 28) != Crc(h, 28)) {
    error = "header checksum mismatch";
    return nullptr;
  }
  if (Get32(h + 8) != kVersion || Get32(h + 12) != kHeaderSize) {
    error = "other format version";
    return nullptr;
  }
  // The length must match exactly, so both a cut-off file and one with bytes added are refused
  // before the payload is read.
  if (Get64(h + 16) != bytes.size() - kHeaderSize) {
    error = "length does not match the file";
    return nullptr;
  }
  if (Get32(h + 24) != Crc(h + kHeaderSize, bytes.size() - kHeaderSize)) {
    error = "data checksum mismatch";
    return nullptr;
  }
  DescriptionCacheReader reader(h + kHeaderSize, bytes.size() - kHeaderSize);
  auto d = reader.Read(sources);
  if (!d) error = reader.error;
  return d;
}

namespace {

// Whether the description at `path` made from `sources` would be made the
// same from the files as they are now: each still found where it was, with
// the same bytes. A source compared by its contents gets its new time in
// `sources`; *settled is set when that makes it one compared by time next.
bool SourcesUnchanged(const std::string& path, std::vector<SourceFile>& sources, bool* settled) {
  // Two descriptions that differ only in their extension share one cache name, so the record must
  // have been made from this very path.
  if (sources.empty() || sources[0].path != path) return false;
  std::string text, why;
  for (SourceFile& s : sources) {
    // An include now found at another path (a file added whose name matches
    // exactly) reads a different text.
    if (!s.name.empty() && ResolveInclude(path, s.name) != s.path) return false;
    struct stat st;
    if (stat(s.path.c_str(), &st) != 0) return false;
    // Time and size stand in for the contents only if the file had been unchanged for two seconds
    // when it was read. One read 0.5 seconds after its change fails this and is read again, even
    // if its time still matches.
    if (s.modified != 0 && s.read - s.modified >= kSettledNs && Nanoseconds(st.st_mtim) == s.modified &&
        static_cast<uint64_t>(st.st_size) == s.size) {
      continue;
    }
    if (!ReadWholeFile(s.path, kMaxSourceSize, text, why)) return false;
    SourceFile now = Fingerprint(s.name, s.path, text);
    if (now.size != s.size || now.crc != s.crc || now.adler != s.adler) return false;
    // Now the file has been still long enough for the next load to go by time. If Fingerprint
    // could not get the times, both are 0 and the difference falls short.
    if (now.read - now.modified >= kSettledNs) *settled = true;
    s = std::move(now);
  }
  return true;
}

// Writes the parsed form next to the description; a folder that cannot be
// written only costs the next reader a parse.
void WriteCache(const std::string& cache, const PrinterDescription& d, const std::vector<SourceFile>& sources) {
  const std::vector<uint8_t> bytes = EncodeDescription(d, sources);
  // The data goes to a temporary file in the same folder and is then renamed over the cache, so a
  // reader finds the old record or the new one and not half of one. The process id keeps two
  // processes from using one temporary name.
  const std::string temp = cache + ".tmp-" + std::to_string(getpid());
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that it runs whatever fwrite returned; it can also report an error that
  // only shows when buffered data is flushed. If any step fails, the temporary file is removed.
  if (std::fclose(f) != 0 || !written || std::rename(temp.c_str(), cache.c_str()) != 0) std::remove(temp.c_str());
}

// Null means "parse the text", whether the record is missing, damaged or out of date; the reason
// in `why` is dropped.
std::unique_ptr<PrinterDescription> ReadCache(const std::string& cache, const std::string& path,
                                              std::vector<SourceFile>* sources) {
  std::string bytes, why;
  if (!ReadWholeFile(cache, kMaxCacheSize, bytes, why)) return nullptr;
  auto d = DecodeDescription(bytes, *sources, why);
  bool settled = false;
  if (!d || !SourcesUnchanged(path, *sources, &settled)) return nullptr;
  // Sources that were read too soon after a change are compared by their
  // contents on every load until the parsed form records them as settled.
  if (settled) WriteCache(cache, *d, *sources);
  return d;
}

}  // namespace

// Gives the cache name for a description below the system root, or an empty string for other
// paths, which are then neither read from nor written to a cache.
std::string PrinterDescription::CachePath(const std::string& path) {
  std::string root = cvx::base::SystemRoot();
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  // The character after the root must be a slash: with root "/sys", the path "/system/a.gpd"
  // begins with the same letters but has 't' there and gets no cache. The length test comes first
  // and keeps that index within the path.
  if (root.empty() || path.size() <= root.size() + 1 || path.compare(0, root.size(), root) != 0 ||
      path[root.size()] != '/') {
    return {};
  }
  std::filesystem::path cache(path);
  // Such a description would be its own cache, and writing the record would overwrite the text.
  if (cache.extension() == ".bud") return {};
  cache.replace_extension(".bud");
  return cache.string();
}

namespace {

LoadResult LoadWithSources(const std::string& path, std::vector<SourceFile>* sources) {
  const std::string cache = PrinterDescription::CachePath(path);
  if (!cache.empty()) {
    if (auto d = ReadCache(cache, path, sources)) {
      LoadResult result;
      result.description = std::move(d);
      return result;
    }
  }
  // A refused record may have left entries in the list.
  sources->clear();
  LoadResult result = ParseFile(path, sources);
  // A failed parse leaves no record, so its error is found afresh on the next load.
  if (result && !cache.empty()) WriteCache(cache, *result.description, *sources);
  return result;
}

}  // namespace

LoadResult PrinterDescription::Load(const std::string& path) {
  std::vector<SourceFile> sources;
  return LoadWithSources(path, &sources);
}

// Returns the description held in memory while its sources are unchanged, and loads it again
// otherwise. The lock is held during the load too, so threads asking for the same path wait for
// one parse. Descriptions handed out earlier stay alive through their shared_ptr when the entry is
// replaced.
std::shared_ptr<const PrinterDescription> PrinterDescription::LoadShared(const std::string& path,
                                                                         DescriptionError* error) {
  struct Entry {
    std::vector<SourceFile> sources;
    std::shared_ptr<const PrinterDescription> description;
  };
  static std::mutex mutex;
  // Allocated once and not freed, so the map still exists for code that runs while the process is
  // shutting down.
  static auto* loaded = new std::map<std::string, Entry>;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = loaded->find(path);
  // Checking the sources reads a few small text files; decoding the parsed
  // form again is what this saves.
  bool settled = false;
  if (it != loaded->end() && SourcesUnchanged(path, it->second.sources, &settled)) return it->second.description;
  std::vector<SourceFile> sources;
  LoadResult result = LoadWithSources(path, &sources);
  if (!result) {
    // The old description no longer matches its files, so it is dropped and the caller gets the
    // error.
    if (it != loaded->end()) loaded->erase(it);
    if (error != nullptr) *error = std::move(result.error);
    return nullptr;
  }
  Entry& entry = (*loaded)[path];
  entry.sources = std::move(sources);
  entry.description = std::shared_ptr<const PrinterDescription>(std::move(result.description));
  return entry.description;
}

}  // namespace cvx::unidrv
