/*
 * Holds keys and values in owning vectors that keep the order, with maps from folded names to raw
 * pointers for lookup, and turns the two hives into one byte image and back. The insert and remove
 * methods change vector and map together, so the two agree between calls. SerializeHives writes
 * the tree depth first behind a checksummed header; ParseHives checks that header, then ReadKey
 * rebuilds the tree through the same insert methods. WriteKey and ReadKey must treat the fields in
 * the same order. Nothing here locks, so callers must keep threads off a tree that is being
 * changed.
 */
#include "platform/registry/registry_tree.h"

#include <cstring>

#include "platform/base/bytes.h"
#include "platform/base/checksum.h"
#include "platform/base/wstring.h"

namespace cvx::registry {

std::u16string Fold(std::u16string_view name) { return cvx::base::ToUpper(name); }

Key* Key::FindChild(std::u16string_view n) const {
  auto it = childIndex.find(Fold(n));
  return it == childIndex.end() ? nullptr : it->second;
}

Value* Key::FindValue(std::u16string_view n) const {
  auto it = valueIndex.find(Fold(n));
  return it == valueIndex.end() ? nullptr : it->second;
}

// Compares addresses, not names. An absent child gives children.size(), which RemoveChild takes to
// mean "not here".
size_t Key::ChildPosition(const Key* child) const {
  for (size_t i = 0; i < children.size(); ++i)
    if (children[i].get() == child) return i;
  return children.size();
}

size_t Key::ValuePosition(const Value* value) const {
  for (size_t i = 0; i < values.size(); ++i)
    if (values[i].get() == value) return i;
  return values.size();
}

// The raw pointer is taken before the move empties `child`. The name must be final by now, because
// the index stores its folded form and is not told about later renames.
Key* Key::InsertChild(std::shared_ptr<Key> child, size_t position) {
  Key* raw = child.get();
  raw->parent = this;
  childIndex[Fold(raw->name)] = raw;
  if (position > children.size()) position = children.size();
  children.insert(children.begin() + static_cast<std::ptrdiff_t>(position), std::move(child));
  return raw;
}

// Hands ownership to the caller, who can put the key back at its old position with InsertChild.
// The key's parent pointer and deleted mark are left as they were.
std::shared_ptr<Key> Key::RemoveChild(Key* child) {
  size_t pos = ChildPosition(child);
  if (pos == children.size()) return nullptr;
  std::shared_ptr<Key> owned = std::move(children[pos]);
  children.erase(children.begin() + static_cast<std::ptrdiff_t>(pos));
  // `owned` keeps the key alive here, so its name can still be read after the vector entry is
  // gone.
  childIndex.erase(Fold(child->name));
  return owned;
}

Value* Key::InsertValue(std::unique_ptr<Value> value, size_t position) {
  Value* raw = value.get();
  valueIndex[Fold(raw->name)] = raw;
  if (position > values.size()) position = values.size();
  values.insert(values.begin() + static_cast<std::ptrdiff_t>(position), std::move(value));
  return raw;
}

std::unique_ptr<Value> Key::RemoveValue(Value* value) {
  size_t pos = ValuePosition(value);
  if (pos == values.size()) return nullptr;
  std::unique_ptr<Value> owned = std::move(values[pos]);
  values.erase(values.begin() + static_cast<std::ptrdiff_t>(pos));
  valueIndex.erase(Fold(owned->name));
  return owned;
}

// Also points the children's parent at this key, which matters when the vector came from another
// Key object. If two names folded alike, the map would keep the later one.
void Key::Reindex() {
  childIndex.clear();
  for (auto& c : children) {
    c->parent = this;
    childIndex[Fold(c->name)] = c.get();
  }
  valueIndex.clear();
  for (auto& v : values) valueIndex[Fold(v->name)] = v.get();
}

// ---------------------------------------------------------------- file form

namespace {

constexpr BYTE kMagic[8] = {'C', 'V', 'X', 'R', 'E', 'G', '\r', '\n'};
constexpr DWORD kVersion = 1;
constexpr size_t kHeaderSize = 32;
constexpr char16_t kMachineName[] = u"HKEY_LOCAL_MACHINE";
constexpr char16_t kUsersName[] = u"HKEY_USERS";

using Writer = base::ByteWriter;

// Must skip the same children as the loop in WriteKey; a different count would make ReadKey
// misread the bytes that follow.
size_t SavedChildren(const Key& key) {
  size_t n = 0;
  for (const auto& c : key.children)
    if (!c->isVolatile) ++n;
  return n;
}

// The name comes in separately so that a hive root is written under its fixed file name, whatever
// its own name field holds.
void WriteKey(Writer& w, const Key& key, std::u16string_view name) {
  w.CountedString16(name);
  w.CountedString16(key.keyClass);
  w.U64((static_cast<uint64_t>(key.lastWrite.dwHighDateTime) << 32) | key.lastWrite.dwLowDateTime);
  w.U32(static_cast<DWORD>(key.values.size()));
  for (const auto& v : key.values) {
    w.CountedString16(v->name);
    w.U32(v->type);
    w.CountedBytes(v->data);
  }
  w.U32(static_cast<DWORD>(SavedChildren(key)));
  for (const auto& c : key.children)
    if (!c->isVolatile) WriteKey(w, *c, c->name);
}

using base::LoadLe32;
using base::LoadLe64;
using base::StoreLe32;
using base::StoreLe64;

DWORD Crc(const BYTE* p, size_t n) { return base::Crc32(p, n); }

// Reads the payload; every count is checked against the bytes left before
// anything is allocated for it.
using Reader = base::ByteReader;

// Smallest encoded key: name, class, time, value count, child count.
constexpr size_t kMinKeyBytes = 4 + 4 + 8 + 4 + 4;
// Smallest encoded value: name, type, data size.
constexpr size_t kMinValueBytes = 4 + 4 + 4;

// Fills `key` and everything below it. On false the key may be half filled, so the caller has to
// drop it. Top-level keys are hives, whose names ParseHives matches itself.
bool ReadKey(Reader& r, Key* key, size_t depth, bool topLevel) {
  // A hive root has depth 0, so depth 512 still passes and 513 fails. This also bounds the
  // recursion.
  if (depth > kMaxDepth) return r.Fail("keys nested deeper than allowed");
  if (!r.CountedString16(&key->name, topLevel ? 64 : kMaxKeyNameChars, "key name")) return false;
  if (!topLevel) {
    if (key->name.empty()) return r.Fail("empty key name");
    if (key->name.find(u'\\') != std::u16string::npos) return r.Fail("key name with a backslash");
  }
  if (!r.CountedString16(&key->keyClass, kMaxValueNameChars, "key class")) return false;
  uint64_t t = 0;
  if (!r.U64(&t)) return false;
  key->lastWrite.dwLowDateTime = static_cast<DWORD>(t);
  key->lastWrite.dwHighDateTime = static_cast<DWORD>(t >> 32);
  DWORD valueCount = 0;
  if (!r.U32(&valueCount)) return false;
  // With 30 bytes left, at most 30 / 12 = 2 values can follow, so a count of 3 fails before
  // reserve asks for memory.
  if (valueCount > r.Left() / kMinValueBytes) return r.Fail("value count larger than the data");
  key->values.reserve(valueCount);
  for (DWORD i = 0; i < valueCount; ++i) {
    auto v = std::make_unique<Value>();
    if (!r.CountedString16(&v->name, kMaxValueNameChars, "value name")) return false;
    if (!r.U32(&v->type) || !r.CountedBytes(&v->data)) return false;
    // The lookup folds case, so "Alpha" after "ALPHA" is a duplicate too. Inserting it would leave
    // two entries in the vector and one in the index.
    if (key->FindValue(v->name)) return r.Fail("duplicate value name");
    key->InsertValue(std::move(v), key->values.size());
  }
  DWORD childCount = 0;
  if (!r.U32(&childCount)) return false;
  if (childCount > r.Left() / kMinKeyBytes) return r.Fail("subkey count larger than the data");
  key->children.reserve(childCount);
  for (DWORD i = 0; i < childCount; ++i) {
    auto child = std::make_shared<Key>();
    if (!ReadKey(r, child.get(), depth + 1, false)) return false;
    if (key->FindChild(child->name)) return r.Fail("duplicate subkey name");
    key->InsertChild(std::move(child), key->children.size());
  }
  return true;
}

}  // namespace

std::vector<BYTE> SerializeHives(const Hives& hives) {
  Writer w;
  // Leaves room for the header, which is filled in last because it holds the payload's length and
  // checksum.
  w.out.resize(kHeaderSize);
  w.U32(2);
  WriteKey(w, *hives.machine, kMachineName);
  WriteKey(w, *hives.users, kUsersName);
  BYTE* h = w.out.data();
  std::memcpy(h, kMagic, 8);
  StoreLe32(h + 8, kVersion);
  StoreLe32(h + 12, kHeaderSize);
  StoreLe64(h + 16, w.out.size() - kHeaderSize);
  StoreLe32(h + 24, Crc(h + kHeaderSize, w.out.size() - kHeaderSize));
  // Comes last because it covers the first 28 bytes, including the payload checksum stored just
  // before.
  StoreLe32(h + 28, Crc(h, 28));
  return std::move(w.out);
}

bool ParseHives(const std::vector<BYTE>& file, Hives* hives, std::string* error) {
  // May be null for an empty file; the size check comes before the first read through it.
  const BYTE* h = file.data();
  if (file.size() < kHeaderSize) {
    *error = "file is truncated: " + std::to_string(file.size()) + " bytes, the header alone takes " +
             std::to_string(kHeaderSize);
    return false;
  }
  if (std::memcmp(h, kMagic, 8) != 0) {
    *error = "not a registry file (bad signature)";
    return false;
  }
  if (LoadLe32(h + 28) != Crc(h, 28)) {
    *error = "header checksum mismatch";
    return false;
  }
  if (LoadLe32(h + 8) != kVersion) {
    *error = "unsupported format version " + std::to_string(LoadLe32(h + 8));
    return false;
  }
  if (LoadLe32(h + 12) != kHeaderSize) {
    *error = "unexpected header size " + std::to_string(LoadLe32(h + 12));
    return false;
  }
  uint64_t length = LoadLe64(h + 16);
  // A 100-byte file must announce 68. A larger number is reported as truncated, a smaller one as
  // extra bytes.
  if (length != file.size() - kHeaderSize) {
    *error = (length > file.size() - kHeaderSize ? "file is truncated: " : "file has extra bytes: ") +
             std::string("header announces ") + std::to_string(length) + " bytes of data, file holds " +
             std::to_string(file.size() - kHeaderSize);
    return false;
  }
  if (LoadLe32(h + 24) != Crc(h + kHeaderSize, file.size() - kHeaderSize)) {
    *error = "data checksum mismatch";
    return false;
  }
  Reader r(h + kHeaderSize, file.size() - kHeaderSize, kHeaderSize);
  DWORD hiveCount = 0;
  if (!r.U32(&hiveCount)) {
    *error = r.error;
    return false;
  }
  // The tree is built in a local and moved out at the very end, which keeps *hives untouched on
  // failure.
  Hives parsed;
  for (DWORD i = 0; i < hiveCount; ++i) {
    if (r.Left() < kMinKeyBytes) {
      r.Fail("hive count larger than the data");
      break;
    }
    auto key = std::make_shared<Key>();
    if (!ReadKey(r, key.get(), 0, true)) break;
    std::shared_ptr<Key>* slot = key->name == kMachineName ? &parsed.machine
                                 : key->name == kUsersName ? &parsed.users
                                                           : nullptr;
    if (!slot) {
      r.Fail("unknown hive");
      break;
    }
    if (*slot) {
      r.Fail("hive stored twice");
      break;
    }
    *slot = std::move(key);
  }
  if (r.error.empty() && !r.Done()) r.Fail("extra data after the tree");
  if (!r.error.empty()) {
    *error = "malformed tree: " + r.error;
    return false;
  }
  // A hive the file does not contain becomes an empty key, so after success both pointers are set.
  if (!parsed.machine) parsed.machine = std::make_shared<Key>();
  if (!parsed.users) parsed.users = std::make_shared<Key>();
  *hives = std::move(parsed);
  return true;
}

}  // namespace cvx::registry
