// Resources: the section reader (ELF headers and the resource blob, both
// bounds-checked) and the FindResource / LoadString family.
#include "platform/base/resource.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <type_traits>

#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/module.h"
#include "platform/base/resource_format.h"
#include "platform/base/resource_internal.h"
#include "platform/base/sysinfo.h"

namespace cvx::base {
namespace {

using rsrc::RsrcKey;

// Copies the bytes because the address may not be aligned for a direct read of the wider type.
WORD Rd16(const BYTE* p) {
  WORD v;
  std::memcpy(&v, p, 2);
  return v;
}
DWORD Rd32(const BYTE* p) {
  DWORD v;
  std::memcpy(&v, p, 4);
  return v;
}

// ---- the blob

bool DecodeKey(const BYTE* base, size_t total, DWORD key, bool* named, WORD* id, std::u16string* name,
               std::string* error) {
  if (!(key & rsrc::kRsrcNamed)) {
    // Without the name flag the value itself is the id. Zero is refused, as is anything that would
    // lose bits in a WORD.
    if (key == 0 || key > 0xFFFF) {
      *error = "a resource id is out of range";
      return false;
    }
    *named = false;
    *id = WORD(key);
    return true;
  }
  // With the flag, the other bits are an offset from the start of the section. It is held in 64
  // bits so that the sums below cannot wrap.
  uint64_t at = key & ~rsrc::kRsrcNamed;
  if (at % 2 || at + 2 > total) {
    *error = "a resource name lies outside the section";
    return false;
  }
  WORD length = Rd16(base + at);
  // A name is a length word followed by that many UTF-16 units. A length of 5 at offset 100 needs
  // 100 + 2 + 10 = 112 bytes in the section; an empty name is refused.
  if (length == 0 || at + 2 + uint64_t(length) * 2 > total) {
    *error = "a resource name lies outside the section";
    return false;
  }
  name->resize(length);
  for (WORD i = 0; i < length; ++i) (*name)[i] = char16_t(Rd16(base + at + 2 + 2 * i));
  *named = true;
  return true;
}

// Puts the entry's type in the form ArgKey produces, so stored entries and caller arguments go
// through the same comparison.
RsrcKey TypeKey(const ResourceEntry& e) {
  RsrcKey k;
  k.named = e.typeNamed;
  k.id = e.typeId;
  k.name = e.typeName;
  return k;
}
RsrcKey NameKey(const ResourceEntry& e) {
  RsrcKey k;
  k.named = e.nameNamed;
  k.id = e.nameId;
  k.name = e.name;
  return k;
}

// Orders by type, then name, then language. Parse insists on this order, and the binary searches
// in TypeRange and NameRange depend on it.
int CompareEntries(const ResourceEntry& a, const ResourceEntry& b) {
  int c = rsrc::RsrcCompareKeys(TypeKey(a), TypeKey(b));
  if (c) return c;
  c = rsrc::RsrcCompareKeys(NameKey(a), NameKey(b));
  if (c) return c;
  if (a.language == b.language) return 0;
  return a.language < b.language ? -1 : 1;
}

// ---- ELF

class Fd {
 public:
  // Takes over the descriptor and closes it on every way out of a function. Copying is disabled
  // because two owners would close the same number twice.
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads exactly the given size or fails. pread may deliver less than asked, so the loop continues
// from where it stopped.
bool ReadAt(int fd, uint64_t offset, void* out, size_t size) {
  BYTE* p = static_cast<BYTE*>(out);
  while (size) {
    ssize_t n = ::pread(fd, p, size, off_t(offset));
    // A signal interrupted the call before any data arrived, so the same read is repeated.
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ended early, for example because it shrank after its size was taken.
    if (n <= 0) return false;
    p += n;
    offset += uint64_t(n);
    size -= size_t(n);
  }
  return true;
}

// Compares by subtraction because offset + size could wrap: 0xFFFFFFFFFFFFFFF0 + 0x20 is 0x10,
// which would seem to fit. The first test keeps the subtraction from going below zero.
bool InFile(uint64_t offset, uint64_t size, uint64_t fileSize) {
  return offset <= fileSize && size <= fileSize - offset;
}

// Returns the error code, so that a check can report and leave in one statement. The message is
// optional.
DWORD Damaged(std::string* message, const std::string& path, const std::string& why) {
  if (message) *message = path + ": " + why;
  return ERROR_BAD_EXE_FORMAT;
}

DWORD OpenError(int err) {
  if (err == ENOENT || err == ENOTDIR) return ERROR_FILE_NOT_FOUND;
  if (err == EACCES || err == EPERM) return ERROR_ACCESS_DENIED;
  return ErrorFromErrno(err);
}

// Success with info->found false means a sound module without resources; broken headers give
// ERROR_BAD_EXE_FORMAT. The order matters: each size or offset is checked against the file before
// it is used to read or allocate.
DWORD LocateIn(int fd, const std::string& path, ResourceSectionInfo* info, std::string* message) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return OpenError(errno);
  if (!S_ISREG(st.st_mode)) return Damaged(message, path, "not a regular file");
  const uint64_t fileSize = uint64_t(st.st_size);
  Elf64_Ehdr eh;
  if (fileSize < sizeof eh || !ReadAt(fd, 0, &eh, sizeof eh)) return Damaged(message, path, "not a module (too short)");
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0) return Damaged(message, path, "not a module (no ELF header)");
  if (eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB)
    return Damaged(message, path, "not a 64-bit little-endian module");
  if (eh.e_type != ET_DYN && eh.e_type != ET_EXEC) return Damaged(message, path, "not a shared object or program");
  *info = ResourceSectionInfo();
  if (eh.e_shoff == 0) return ERROR_SUCCESS;  // no section headers: no resources
  if (eh.e_shentsize != sizeof(Elf64_Shdr)) return Damaged(message, path, "damaged section headers (entry size)");
  // The first header is read on its own because ELF keeps the real counts there when they do not
  // fit the file header: sh_size holds the section count if e_shnum is 0, and sh_link the name
  // table index if e_shstrndx is SHN_XINDEX.
  Elf64_Shdr first;
  if (!InFile(eh.e_shoff, sizeof first, fileSize) || !ReadAt(fd, eh.e_shoff, &first, sizeof first))
    return Damaged(message, path, "damaged section headers (outside the file)");
  uint64_t count = eh.e_shnum ? eh.e_shnum : first.sh_size;
  uint64_t strIndex = eh.e_shstrndx == SHN_XINDEX ? first.sh_link : eh.e_shstrndx;
  // The limit of 1048576 headers of 64 bytes bounds the allocation below at 64 MiB and keeps the
  // product from overflowing.
  if (count == 0 || count > (1u << 20) || !InFile(eh.e_shoff, count * sizeof(Elf64_Shdr), fileSize))
    return Damaged(message, path, "damaged section headers (count)");
  std::vector<Elf64_Shdr> sections(count);
  if (!ReadAt(fd, eh.e_shoff, sections.data(), count * sizeof(Elf64_Shdr)))
    return Damaged(message, path, "damaged section headers (read)");
  if (strIndex == SHN_UNDEF || strIndex >= count) return Damaged(message, path, "damaged section headers (names)");
  const Elf64_Shdr& strtab = sections[strIndex];
  if (strtab.sh_type != SHT_STRTAB || strtab.sh_size > (64u << 20) ||
      !InFile(strtab.sh_offset, strtab.sh_size, fileSize))
    return Damaged(message, path, "damaged section name table");
  std::vector<char> names(strtab.sh_size);
  if (!names.empty() && !ReadAt(fd, strtab.sh_offset, names.data(), names.size()))
    return Damaged(message, path, "damaged section name table (read)");
  const size_t wantLen = sizeof(rsrc::kRsrcSection);  // with the terminator
  const Elf64_Shdr* found = nullptr;
  for (const Elf64_Shdr& s : sections) {
    // The null section carries no usable name and may be skipped; for other types a name offset
    // beyond the table means damage.
    if (s.sh_name >= names.size()) {
      if (s.sh_type == SHT_NULL) continue;
      return Damaged(message, path, "damaged section headers (a name lies outside the name table)");
    }
    // The remaining length is tested first so that the comparison stays inside the table.
    // Comparing the terminator too keeps a longer name with the same beginning from matching.
    if (names.size() - s.sh_name >= wantLen && std::memcmp(&names[s.sh_name], rsrc::kRsrcSection, wantLen) == 0) {
      // The search goes on after a match to catch a second section, since nothing would say which
      // of them counts.
      if (found) return Damaged(message, path, "two resource sections");
      found = &s;
    }
  }
  if (!found) return ERROR_SUCCESS;
  // SHT_PROGBITS means the contents are stored in the file; a section of type SHT_NOBITS would
  // have no bytes to read.
  if (found->sh_type != SHT_PROGBITS || !InFile(found->sh_offset, found->sh_size, fileSize))
    return Damaged(message, path, "the resource section lies outside the file");
  info->found = true;
  info->fileOffset = found->sh_offset;
  info->size = found->sh_size;
  info->address = found->sh_addr;
  // Decides whether the section can be read from memory once the module is loaded. A failure here
  // is not an error: mapped stays false and MappedModuleResources reads the file instead.
  if ((found->sh_flags & SHF_ALLOC) && eh.e_phoff && eh.e_phentsize == sizeof(Elf64_Phdr) && eh.e_phnum &&
      InFile(eh.e_phoff, uint64_t(eh.e_phnum) * sizeof(Elf64_Phdr), fileSize)) {
    std::vector<Elf64_Phdr> segments(eh.e_phnum);
    if (ReadAt(fd, eh.e_phoff, segments.data(), segments.size() * sizeof(Elf64_Phdr))) {
      for (const Elf64_Phdr& ph : segments) {
        // The whole section must lie in the file-backed part of a readable segment, at the same
        // distance in memory and in the file. Segment address 0x2000, offset 0x1000 and file size
        // 0x500 cover a section at address 0x2100, offset 0x1100, size 0x100: the distance is
        // 0x100 both ways and at most 0x400.
        if (ph.p_type == PT_LOAD && (ph.p_flags & PF_R) && found->sh_addr >= ph.p_vaddr &&
            found->sh_size <= ph.p_filesz && found->sh_addr - ph.p_vaddr <= ph.p_filesz - found->sh_size &&
            found->sh_offset - ph.p_offset == found->sh_addr - ph.p_vaddr) {
          info->mapped = true;
          break;
        }
      }
    }
  }
  return ERROR_SUCCESS;
}

// ---- lookups

// A type or name argument: an id, "#123", or a string.
bool ArgKey(LPCWSTR arg, RsrcKey* key, std::u16string* storage) {
  // Small values in the pointer are ids, not addresses, and must not be read as text. Id 0, which
  // is also NULL, is refused.
  if (IS_INTRESOURCE(arg)) {
    key->named = false;
    key->id = WORD(reinterpret_cast<ULONG_PTR>(arg));
    return key->id != 0;
  }
  storage->assign(arg);
  if (storage->empty()) return false;
  // "#123" is id 123, while "#12x" and a lone "#" remain names.
  if ((*storage)[0] == u'#' && storage->size() > 1) {
    DWORD v = 0;
    bool digits = true;
    for (size_t i = 1; i < storage->size() && digits; ++i) {
      char16_t c = (*storage)[i];
      // The size test comes before the multiplication, so v stays at or below 655359 and cannot
      // overflow.
      if (c < u'0' || c > u'9' || v > 0xFFFF)
        digits = false;
      else
        v = v * 10 + (c - u'0');
    }
    if (digits) {
      key->named = false;
      key->id = WORD(v);
      return v != 0 && v <= 0xFFFF;
    }
  }
  key->named = true;
  key->name = *storage;
  return true;
}

using Range = std::pair<std::vector<ResourceEntry>::const_iterator, std::vector<ResourceEntry>::const_iterator>;

// equal_range calls the comparison with the entry on either side, so the lambda looks at the type
// of its first argument to see which side needs converting. The iterators point into the table and
// are good only while it lives.
Range TypeRange(const ResourceTable& t, const RsrcKey& type) {
  return std::equal_range(t.entries().begin(), t.entries().end(), type, [](const auto& a, const auto& b) {
    if constexpr (std::is_same_v<std::decay_t<decltype(a)>, ResourceEntry>)
      return rsrc::RsrcCompareKeys(TypeKey(a), b) < 0;
    else
      return rsrc::RsrcCompareKeys(a, TypeKey(b)) < 0;
  });
}

// Needs the range of a single type, because names are sorted only within their type.
Range NameRange(Range type, const RsrcKey& name) {
  return std::equal_range(type.first, type.second, name, [](const auto& a, const auto& b) {
    if constexpr (std::is_same_v<std::decay_t<decltype(a)>, ResourceEntry>)
      return rsrc::RsrcCompareKeys(NameKey(a), b) < 0;
    else
      return rsrc::RsrcCompareKeys(a, NameKey(b)) < 0;
  });
}

// Chooses among the entries of one type and name. A definite language has a short list of
// fallbacks and may fail; a neutral request ends by taking whatever is there.
const ResourceEntry* PickLanguage(Range names, WORD language) {
  auto exact = [&](WORD lang) -> const ResourceEntry* {
    for (auto it = names.first; it != names.second; ++it)
      if (it->language == lang) return &*it;
    return nullptr;
  };
  // Ignores the sublanguage and takes the first match, the lowest language value, since the
  // entries are sorted.
  auto primary = [&](WORD lang) -> const ResourceEntry* {
    for (auto it = names.first; it != names.second; ++it)
      if (PRIMARYLANGID(it->language) == PRIMARYLANGID(lang)) return &*it;
    return nullptr;
  };
  const ResourceEntry* e = nullptr;
  // For Austrian German, 0x0C07, this tries 0x0C07, then 0x0007, then neutral 0x0000. Another
  // regional German is not taken.
  if (PRIMARYLANGID(language) != LANG_NEUTRAL) {
    if ((e = exact(language))) return e;
    if ((e = exact(MAKELANGID(PRIMARYLANGID(language), SUBLANG_NEUTRAL)))) return e;
    return exact(MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
  }
  if ((e = exact(MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)))) return e;
  // SUBLANG_SYS_DEFAULT asks for the system's language, so the user's language is passed over.
  if (SUBLANGID(language) != SUBLANG_SYS_DEFAULT) {
    WORD ui = GetUserDefaultUILanguage();
    if ((e = exact(ui)) || (e = primary(ui))) return e;
  }
  WORD sys = GetSystemDefaultUILanguage();
  if ((e = exact(sys)) || (e = primary(sys))) return e;
  if ((e = exact(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US))) || (e = primary(LANG_ENGLISH))) return e;
  // A non-empty range gives a result for a neutral request, so such a lookup does not fail for its
  // language.
  return names.first != names.second ? &*names.first : nullptr;
}

// The table of a module, or FALSE with the thread error set.
bool TableOf(HMODULE module, std::shared_ptr<const ResourceTable>* table) {
  DWORD err = ModuleResourceTable(module, table);
  if (err != ERROR_SUCCESS) return Fail(err);
  // The module was read without error but has no resource section.
  if (!*table) return Fail(ERROR_RESOURCE_DATA_NOT_FOUND);
  return true;
}

// Narrows by type, then name, then language, and the step that comes up empty decides the thread
// error. The result points into the table and does not keep it alive.
const ResourceEntry* Find(const ResourceTable& t, LPCWSTR type, LPCWSTR name, WORD language) {
  RsrcKey typeKey, nameKey;
  std::u16string typeText, nameText;
  if (!type || !ArgKey(type, &typeKey, &typeText)) return Fail(ERROR_RESOURCE_TYPE_NOT_FOUND), nullptr;
  Range types = TypeRange(t, typeKey);
  if (types.first == types.second) return Fail(ERROR_RESOURCE_TYPE_NOT_FOUND), nullptr;
  if (!name || !ArgKey(name, &nameKey, &nameText)) return Fail(ERROR_RESOURCE_NAME_NOT_FOUND), nullptr;
  Range names = NameRange(types, nameKey);
  if (names.first == names.second) return Fail(ERROR_RESOURCE_NAME_NOT_FOUND), nullptr;
  const ResourceEntry* e = PickLanguage(names, language);
  if (!e) return Fail(ERROR_RESOURCE_LANG_NOT_FOUND), nullptr;
  return e;
}

// A string of a block: pointer and length, or false when the block is
// damaged.
bool StringInBlock(const ResourceEntry& e, UINT index, const WCHAR** text, int* length) {
  size_t at = 0;
  for (UINT i = 0;; ++i) {
    // Sizes below 2 are excluded first because e.size - 2 would wrap. This check also ends the
    // loop when the index lies past the last string.
    if (e.size < 2 || at > e.size - 2) return false;
    WORD n = Rd16(e.data + at);
    if (size_t(n) * 2 > e.size - at - 2) return false;
    if (i == index) {
      *text = reinterpret_cast<const WCHAR*>(e.data + at + 2);
      *length = n;
      return true;
    }
    // Strings lie one after another, each behind its length word. With "" and "Hi" in a block,
    // index 1 skips 2 bytes, finds length 2 there and text at byte 4. An empty string still takes
    // its 2 bytes.
    at += 2 + size_t(n) * 2;
  }
}

// The form handed to enumeration callbacks. For a named key it points into the entry's own string,
// so it is valid only while the table is.
LPWSTR KeyPointer(bool named, WORD id, const std::u16string& name) {
  return named ? const_cast<LPWSTR>(name.c_str()) : MAKEINTRESOURCEW(id);
}

}  // namespace

// ---- ResourceTable

std::shared_ptr<const ResourceTable> ResourceTable::Parse(const BYTE* data, size_t size, std::vector<BYTE> owned,
                                                          std::string* error) {
  std::string why;
  auto fail = [&](const std::string& text) -> std::shared_ptr<const ResourceTable> {
    if (error) *error = "damaged resource section: " + text;
    return nullptr;
  };
  if (!data || size < sizeof(rsrc::RsrcHeader)) return fail("too short for its header");
  if (std::memcmp(data, rsrc::kRsrcMagic, 8) != 0) return fail("bad signature");
  DWORD version = Rd32(data + 8), headerSize = Rd32(data + 12), total = Rd32(data + 16);
  DWORD count = Rd32(data + 20), entryOffset = Rd32(data + 24);
  if (version != rsrc::kRsrcVersion) return fail("unknown version " + std::to_string(version));
  // The section may be longer than the blob, for instance through padding. From here on the bounds
  // are taken from total, not size.
  if (total > size || headerSize < sizeof(rsrc::RsrcHeader) || headerSize > total)
    return fail("the sizes in the header do not fit the section");
  // Worked out in 64 bits, because count times the entry size could wrap in 32 and pass the test.
  if (entryOffset < headerSize || entryOffset % 4 ||
      uint64_t(entryOffset) + uint64_t(count) * sizeof(rsrc::RsrcEntry) > total)
    return fail("the entry table lies outside the section");
  auto table = std::shared_ptr<ResourceTable>(new ResourceTable());
  table->owned_ = std::move(owned);  // a moved vector keeps its buffer: `data` stays valid
  table->base_ = data;
  table->size_ = total;
  // Reserved after the table is known to fit in the section, so a false count cannot cause a huge
  // allocation.
  table->entries_.reserve(count);
  for (DWORD i = 0; i < count; ++i) {
    const BYTE* p = data + entryOffset + i * sizeof(rsrc::RsrcEntry);
    ResourceEntry e;
    if (!DecodeKey(data, total, Rd32(p), &e.typeNamed, &e.typeId, &e.typeName, &why) ||
        !DecodeKey(data, total, Rd32(p + 4), &e.nameNamed, &e.nameId, &e.name, &why))
      return fail("entry " + std::to_string(i) + ": " + why);
    e.language = Rd16(p + 8);
    DWORD offset = Rd32(p + 12), length = Rd32(p + 16);
    // Widened before adding, so that a large offset and length cannot wrap around to a small sum.
    if (uint64_t(offset) + length > total) return fail("entry " + std::to_string(i) + ": data outside the section");
    // Even offsets let UTF-16 text be used in place; StringInBlock hands out such pointers.
    if (offset % 2) return fail("entry " + std::to_string(i) + ": misaligned data");
    // Points into the section without copying, so the entry is good only as long as those bytes
    // are.
    e.data = data + offset;
    e.size = length;
    // Equality is refused along with wrong order, so type, name and language together identify one
    // entry, and binary search is valid.
    if (!table->entries_.empty() && CompareEntries(table->entries_.back(), e) >= 0)
      return fail("entries out of order or repeated");
    table->entries_.push_back(std::move(e));
  }
  return table;
}

// Tests a handle without reading through it. Addresses are compared as integers because the
// pointer may belong to something else, and the remainder test turns away pointers into the middle
// of an entry.
bool ResourceTable::OwnsEntry(const void* hrsrc) const {
  if (entries_.empty()) return false;
  auto p = reinterpret_cast<uintptr_t>(hrsrc);
  auto b = reinterpret_cast<uintptr_t>(entries_.data());
  auto e = reinterpret_cast<uintptr_t>(entries_.data() + entries_.size());
  return p >= b && p < e && (p - b) % sizeof(ResourceEntry) == 0;
}

bool ResourceTable::ContainsData(const void* p) const {
  auto q = static_cast<const BYTE*>(p);
  return base_ && q >= base_ && q < base_ + size_;
}

// ---- files

DWORD LocateResourceSection(const std::string& path, ResourceSectionInfo* info, std::string* message) {
  // O_CLOEXEC keeps the descriptor from passing to a program started by another thread meanwhile.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    // Saved at once, since building the message may change errno.
    int err = errno;
    if (message) *message = path + ": " + std::strerror(err);
    return OpenError(err);
  }
  return LocateIn(fd.get(), path, info, message);
}

DWORD ReadFileResources(const std::string& path, std::shared_ptr<const ResourceTable>* table, std::string* message) {
  // Cleared first, so a failure or a file without resources leaves the caller with a null table
  // and not an old one.
  table->reset();
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    int err = errno;
    if (message) *message = path + ": " + std::strerror(err);
    return OpenError(err);
  }
  ResourceSectionInfo info;
  DWORD err = LocateIn(fd.get(), path, &info, message);
  // Also the way out for a module without resources: the result is then success with a null table.
  if (err != ERROR_SUCCESS || !info.found) return err;
  // Bounds the buffer below at 1 GiB, whatever size a sparse file claims.
  if (info.size > (1u << 30)) return Damaged(message, path, "the resource section is too large");
  std::vector<BYTE> bytes(size_t(info.size));
  if (!bytes.empty() && !ReadAt(fd.get(), info.fileOffset, bytes.data(), bytes.size()))
    return Damaged(message, path, "the resource section cannot be read");
  // Pointer and size are taken before the move, which leaves bytes empty; the buffer itself goes
  // on to live in the table.
  const BYTE* data = bytes.data();
  size_t size = bytes.size();
  std::string why;
  *table = ResourceTable::Parse(data, size, std::move(bytes), &why);
  if (!*table) return Damaged(message, path, why);
  return ERROR_SUCCESS;
}

// Uses the bytes the loader has already mapped and copies no resource data. The resulting table
// owns nothing, so it must not be used after the module is unloaded.
DWORD MappedModuleResources(const std::string& path, uintptr_t loadBias, std::shared_ptr<const ResourceTable>* table,
                            std::string* message) {
  table->reset();
  ResourceSectionInfo info;
  DWORD err = LocateResourceSection(path, &info, message);
  if (err != ERROR_SUCCESS || !info.found) return err;
  // The section address is relative to where the module was linked; adding the load bias gives its
  // place in this process.
  const uintptr_t at = loadBias + uintptr_t(info.address);
  // Not mapped, or not on an 8-byte boundary: the table is built from its own copy of the file's
  // bytes instead.
  if (!info.mapped || at % 8) return ReadFileResources(path, table, message);
  std::string why;
  *table = ResourceTable::Parse(reinterpret_cast<const BYTE*>(at), size_t(info.size), {}, &why);
  if (!*table) return Damaged(message, path, why);
  return ERROR_SUCCESS;
}

const ResourceEntry* FindResourceEntry(const ResourceTable& table, LPCWSTR type, LPCWSTR name, WORD language) {
  return Find(table, type, name, language);
}

// ---- the data behind LoadBitmapW, LoadIconW and the template loaders

BOOL LoadBitmapDib(HINSTANCE hInstance, LPCWSTR lpBitmapName, std::vector<BYTE>* dib) {
  HRSRC res = FindResourceW(hInstance, lpBitmapName, RT_BITMAP);
  if (!res) return FALSE;
  // An HRSRC is the address of a ResourceEntry in the module's table, so the cast gives back data
  // and size.
  auto* e = reinterpret_cast<const ResourceEntry*>(res);
  DibInfo info;
  if (!CheckDib(e->data, e->size, false, &info)) return Fail(ERROR_INVALID_DATA);
  // Copies what the bitmap itself occupies, leaving out extra bytes at the end of the resource.
  // The caller's copy does not depend on the module.
  dib->assign(e->data, e->data + info.TotalSize());
  return TRUE;
}

// An icon is stored in two parts: a group listing the available sizes, and one RT_ICON resource
// for each picture. This picks a size from the group and then loads that picture.
BOOL LoadIconImage(HINSTANCE hInstance, LPCWSTR lpIconName, int cx, int cy, std::vector<BYTE>* image, DibInfo* info) {
  HRSRC res = FindResourceW(hInstance, lpIconName, RT_GROUP_ICON);
  if (!res) return FALSE;
  auto* group = reinterpret_cast<const ResourceEntry*>(res);
  // The group starts with three words: zero, the type, which is 1 for icons, and the number of
  // pictures.
  if (group->size < 6 || Rd16(group->data) != 0 || Rd16(group->data + 2) != 1) return Fail(ERROR_INVALID_DATA);
  size_t count = Rd16(group->data + 4);
  // Each picture has a 14-byte record after the 6-byte header, so two pictures need 34 bytes.
  if (count == 0 || group->size < 6 + 14 * count) return Fail(ERROR_INVALID_DATA);
  if (cx <= 0) cx = 32;
  if (cy <= 0) cy = 32;
  struct Candidate {
    int width, height, bits;
    WORD id;
  };
  std::vector<Candidate> all;
  for (size_t i = 0; i < count; ++i) {
    const BYTE* p = group->data + 6 + 14 * i;
    // Width and height are single bytes, where 0 stands for 256. The colour depth is at byte 6 and
    // the id of the RT_ICON resource at byte 12.
    all.push_back({p[0] ? p[0] : 256, p[1] ? p[1] : 256, Rd16(p + 6), Rd16(p + 12)});
  }
  auto better = [](const Candidate& a, const Candidate& b) { return a.bits > b.bits; };
  // Asked for 20x20 with 16, 32 and 48 on offer, no size is equal and 32 is the narrowest that
  // covers it; asked for 64, it falls to 48. The pointer stays good because the list no longer
  // grows.
  const Candidate* pick = nullptr;
  for (const Candidate& c : all)  // the same size, most colours
    if (c.width == cx && c.height == cy && (!pick || better(c, *pick))) pick = &c;
  if (!pick)  // the nearest larger
    for (const Candidate& c : all)
      if (c.width >= cx && c.height >= cy &&
          (!pick || c.width < pick->width || (c.width == pick->width && better(c, *pick))))
        pick = &c;
  if (!pick)  // the largest
    for (const Candidate& c : all)
      if (!pick || c.width > pick->width || (c.width == pick->width && better(c, *pick))) pick = &c;
  // The group's own language is tried first, so that the picture matches the group it was chosen
  // from; the neutral search follows if that finds nothing.
  HRSRC icon = FindResourceExW(hInstance, RT_ICON, MAKEINTRESOURCEW(pick->id), group->language);
  if (!icon) icon = FindResourceW(hInstance, MAKEINTRESOURCEW(pick->id), RT_ICON);
  if (!icon) return FALSE;
  auto* e = reinterpret_cast<const ResourceEntry*>(icon);
  DibInfo di;
  if (!CheckDib(e->data, e->size, true, &di)) return Fail(ERROR_INVALID_DATA);
  // Takes the whole resource, unlike LoadBitmapDib, which stops at the computed size.
  image->assign(e->data, e->data + e->size);
  if (info) *info = di;
  return TRUE;
}

BOOL LoadDialogTemplate(HINSTANCE hInstance, LPCWSTR lpTemplateName, DialogTemplate* dlg) {
  // A failed lookup keeps the thread error set by FindResourceW; ERROR_INVALID_DATA is reserved
  // for a template that was found but does not parse.
  HRSRC res = FindResourceW(hInstance, lpTemplateName, RT_DIALOG);
  if (!res) return FALSE;
  auto* e = reinterpret_cast<const ResourceEntry*>(res);
  if (!ParseDialogTemplate(e->data, e->size, dlg)) return Fail(ERROR_INVALID_DATA);
  return TRUE;
}

BOOL LoadMenuTemplate(HINSTANCE hInstance, LPCWSTR lpMenuName, MenuTemplate* menu) {
  HRSRC res = FindResourceW(hInstance, lpMenuName, RT_MENU);
  if (!res) return FALSE;
  auto* e = reinterpret_cast<const ResourceEntry*>(res);
  if (!ParseMenuTemplate(e->data, e->size, menu)) return Fail(ERROR_INVALID_DATA);
  return TRUE;
}

}  // namespace cvx::base

using cvx::base::Fail;
using cvx::base::ResourceEntry;
using cvx::base::ResourceTable;

extern "C" {

// The local table reference ends with the call. The handle is a bare pointer into the entries and
// does not itself keep them alive.
HRSRC FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage) {
  std::shared_ptr<const ResourceTable> table;
  if (!cvx::base::TableOf(hModule, &table)) return nullptr;
  const ResourceEntry* e = cvx::base::Find(*table, lpType, lpName, wLanguage);
  return reinterpret_cast<HRSRC>(const_cast<ResourceEntry*>(e));
}

// Takes name before type, the reverse of FindResourceExW, and asks for the neutral language, which
// starts the longer fallback search in PickLanguage.
HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
  return FindResourceExW(hModule, lpType, lpName, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
}

HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo) {
  if (!hResInfo) return Fail(ERROR_INVALID_HANDLE), nullptr;
  // The handle is checked against the module before anything is read through it, since it comes
  // from the caller as a plain pointer.
  if (!cvx::base::ResourceTableOfEntry(hModule, hResInfo)) return Fail(ERROR_INVALID_HANDLE), nullptr;
  auto* e = reinterpret_cast<const ResourceEntry*>(hResInfo);
  return const_cast<BYTE*>(e->data);
}

// LoadResource already returns the address of the data, so there is nothing to lock or convert.
LPVOID LockResource(HGLOBAL hResData) { return hResData; }

DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo) {
  if (!hResInfo || !cvx::base::ResourceTableOfEntry(hModule, hResInfo)) return Fail(ERROR_INVALID_HANDLE), 0;
  return reinterpret_cast<const ResourceEntry*>(hResInfo)->size;
}

// The data belongs to the module's table, so there is nothing to release; FALSE is how this call
// reports success.
BOOL FreeResource(HGLOBAL) { return FALSE; }

int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
  if (!lpBuffer) return Fail(ERROR_INVALID_PARAMETER), 0;
  // Strings are stored in blocks of 16, numbered from 1. Id 100 is in block (100 >> 4) + 1 = 7, at
  // index 100 & 15 = 4.
  HRSRC res = FindResourceW(hInstance, MAKEINTRESOURCEW((LOWORD(uID) >> 4) + 1), RT_STRING);
  if (!res) return 0;
  const WCHAR* text = nullptr;
  int length = 0;
  if (!cvx::base::StringInBlock(*reinterpret_cast<const ResourceEntry*>(res), uID & 15, &text, &length))
    return Fail(ERROR_INVALID_DATA), 0;
  // Size 0 asks for no copy: the buffer is taken as a pointer variable and receives the address of
  // the text. That text has no terminator, so the returned length is needed to read it.
  if (cchBufferMax == 0) {
    *reinterpret_cast<LPCWSTR*>(lpBuffer) = text;
    return length;
  }
  if (cchBufferMax < 0) return Fail(ERROR_INVALID_PARAMETER), 0;
  int n = std::min(length, cchBufferMax - 1);
  std::memcpy(lpBuffer, text, size_t(n) * sizeof(WCHAR));
  lpBuffer[n] = 0;
  return n;
}

int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
  if (!lpBuffer || cchBufferMax <= 0) return Fail(ERROR_INVALID_PARAMETER), 0;
  LPCWSTR text = nullptr;
  // Uses the pointer form to get the text at full length, so that shortening happens once, in
  // bytes, after the conversion.
  int length = LoadStringW(hInstance, uID, reinterpret_cast<LPWSTR>(&text), 0);
  if (length <= 0 || !text) {
    lpBuffer[0] = 0;
    return 0;
  }
  std::string narrow = cvx::base::WideToAnsi(std::u16string_view(text, size_t(length)));
  int n = std::min(int(narrow.size()), cchBufferMax - 1);
  std::memcpy(lpBuffer, narrow.data(), size_t(n));
  lpBuffer[n] = 0;
  return n;
}

BOOL EnumResourceTypesW(HMODULE hModule, ENUMRESTYPEPROCW lpEnumFunc, LONG_PTR lParam) {
  if (!lpEnumFunc) return Fail(ERROR_INVALID_PARAMETER);
  // Held for the whole enumeration, so the entries and the names passed to the callback stay alive
  // while it runs.
  std::shared_ptr<const ResourceTable> table;
  if (!cvx::base::TableOf(hModule, &table)) return FALSE;
  const auto& entries = table->entries();
  // The loop has no step of its own: entries of one type lie together, and the inner loop moves
  // past them all, so a type is reported once.
  for (size_t i = 0; i < entries.size();) {
    const ResourceEntry& e = entries[i];
    // A callback that returns FALSE stops the enumeration, and the call then fails with its own
    // error code.
    if (!lpEnumFunc(hModule, cvx::base::KeyPointer(e.typeNamed, e.typeId, e.typeName), lParam))
      return Fail(ERROR_RESOURCE_ENUM_USER_STOP);
    while (i < entries.size() &&
           cvx::rsrc::RsrcCompareKeys(cvx::base::TypeKey(entries[i]), cvx::base::TypeKey(e)) == 0)
      ++i;
  }
  return TRUE;
}

BOOL EnumResourceNamesW(HMODULE hModule, LPCWSTR lpType, ENUMRESNAMEPROCW lpEnumFunc, LONG_PTR lParam) {
  if (!lpEnumFunc) return Fail(ERROR_INVALID_PARAMETER);
  std::shared_ptr<const ResourceTable> table;
  if (!cvx::base::TableOf(hModule, &table)) return FALSE;
  cvx::rsrc::RsrcKey typeKey;
  std::u16string typeText;
  if (!lpType || !cvx::base::ArgKey(lpType, &typeKey, &typeText)) return Fail(ERROR_RESOURCE_TYPE_NOT_FOUND);
  auto range = cvx::base::TypeRange(*table, typeKey);
  if (range.first == range.second) return Fail(ERROR_RESOURCE_TYPE_NOT_FOUND);
  // A name may be present in several languages; those entries are neighbours and are skipped
  // together, so the name is reported once.
  for (auto it = range.first; it != range.second;) {
    const ResourceEntry& e = *it;
    if (!lpEnumFunc(hModule, lpType, cvx::base::KeyPointer(e.nameNamed, e.nameId, e.name), lParam))
      return Fail(ERROR_RESOURCE_ENUM_USER_STOP);
    while (it != range.second && cvx::rsrc::RsrcCompareKeys(cvx::base::NameKey(*it), cvx::base::NameKey(e)) == 0)
      ++it;
  }
  return TRUE;
}

BOOL EnumResourceLanguagesW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, ENUMRESLANGPROCW lpEnumFunc,
                            LONG_PTR lParam) {
  if (!lpEnumFunc) return Fail(ERROR_INVALID_PARAMETER);
  std::shared_ptr<const ResourceTable> table;
  if (!cvx::base::TableOf(hModule, &table)) return FALSE;
  cvx::rsrc::RsrcKey typeKey, nameKey;
  std::u16string typeText, nameText;
  if (!lpType || !cvx::base::ArgKey(lpType, &typeKey, &typeText)) return Fail(ERROR_RESOURCE_TYPE_NOT_FOUND);
  auto types = cvx::base::TypeRange(*table, typeKey);
  if (types.first == types.second) return Fail(ERROR_RESOURCE_TYPE_NOT_FOUND);
  if (!lpName || !cvx::base::ArgKey(lpName, &nameKey, &nameText)) return Fail(ERROR_RESOURCE_NAME_NOT_FOUND);
  auto names = cvx::base::NameRange(types, nameKey);
  if (names.first == names.second) return Fail(ERROR_RESOURCE_NAME_NOT_FOUND);
  // No skipping is needed here: Parse refuses repeated entries, so a language occurs once for a
  // type and name, in ascending order.
  for (auto it = names.first; it != names.second; ++it)
    if (!lpEnumFunc(hModule, lpType, lpName, it->language, lParam)) return Fail(ERROR_RESOURCE_ENUM_USER_STOP);
  return TRUE;
}

}  // extern "C"
