// The registry's in-memory tree and its file form. Internal to the registry
// area; other areas use registry.h.
// Layer: internal to platform/registry
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/wintypes.h"

namespace cvx::registry {

// Limits of the real system, also enforced when a file is read.
inline constexpr size_t kMaxKeyNameChars = 255;
inline constexpr size_t kMaxValueNameChars = 16383;
inline constexpr size_t kMaxDepth = 512;

struct Value {
  std::u16string name;  // as created; "" is the default value
  DWORD type = 0;
  std::vector<BYTE> data;
};

// A key. Children and values keep their creation order; the indexes map the
// upper-cased name to the entry. A key removed from the tree is marked
// deleted, and handles that still hold it answer ERROR_KEY_DELETED.
struct Key {
  std::u16string name;
  std::u16string keyClass;
  Key* parent = nullptr;  // never followed once deleted
  bool deleted = false;
  bool isVolatile = false;  // not saved
  bool pinned = false;      // stands behind a predefined key; cannot be deleted
  FILETIME lastWrite{};
  std::vector<std::shared_ptr<Key>> children;
  std::unordered_map<std::u16string, Key*> childIndex;
  std::vector<std::unique_ptr<Value>> values;
  std::unordered_map<std::u16string, Value*> valueIndex;

  Key* FindChild(std::u16string_view name) const;
  Value* FindValue(std::u16string_view name) const;
  size_t ChildPosition(const Key* child) const;
  size_t ValuePosition(const Value* value) const;
  // Adds at `position` (clamped to the end); the name must be free.
  Key* InsertChild(std::shared_ptr<Key> child, size_t position);
  std::shared_ptr<Key> RemoveChild(Key* child);
  Value* InsertValue(std::unique_ptr<Value> value, size_t position);
  std::unique_ptr<Value> RemoveValue(Value* value);
  // Builds the indexes again after the vectors were swapped in whole.
  void Reindex();
};

// The folded form of a name used in the indexes.
std::u16string Fold(std::u16string_view name);

// The hives kept in the file.
struct Hives {
  std::shared_ptr<Key> machine;  // HKEY_LOCAL_MACHINE
  std::shared_ptr<Key> users;    // HKEY_USERS
};

// File form: a 32-byte header (magic "CVXREG\r\n", version, header size,
// payload length, CRC-32 of the payload, CRC-32 of the header's first 28
// bytes) followed by the payload, all little-endian. Volatile keys are left
// out.
std::vector<BYTE> SerializeHives(const Hives& hives);
// Checks and reads a whole file image. On failure returns false with the
// reason in *error and leaves *hives untouched.
bool ParseHives(const std::vector<BYTE>& file, Hives* hives, std::string* error);

}  // namespace cvx::registry
