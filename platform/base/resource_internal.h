// Inside the platform layer: the parsed resource tables of one module and
// the reader of the ".cvxrsrc" section of an ELF file. Used by the module
// loader, the resource and version calls and their tests.
// Layer: internal to platform/base
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace cvx::base {

struct ResourceEntry {
  bool typeNamed = false;
  WORD typeId = 0;
  std::u16string typeName;
  bool nameNamed = false;
  WORD nameId = 0;
  std::u16string name;
  WORD language = 0;
  const BYTE* data = nullptr;
  DWORD size = 0;
};

// The resources of one module, immutable once parsed. HRSRC values are
// pointers to its entries.
class ResourceTable {
 public:
  // Parses a section's contents; every offset and length is checked. `data`
  // must stay valid as long as the table, unless `owned` holds it (then
  // `data` points into `owned`). Null with *error set for a damaged blob.
  static std::shared_ptr<const ResourceTable> Parse(const BYTE* data, size_t size, std::vector<BYTE> owned,
                                                    std::string* error);

  const std::vector<ResourceEntry>& entries() const { return entries_; }
  // Whether `hrsrc` is one of this table's entries.
  bool OwnsEntry(const void* hrsrc) const;
  // Whether `p` points into the table's data.
  bool ContainsData(const void* p) const;

 private:
  std::vector<BYTE> owned_;
  const BYTE* base_ = nullptr;
  size_t size_ = 0;
  std::vector<ResourceEntry> entries_;
};

// Where a file's resource section lies.
struct ResourceSectionInfo {
  bool found = false;
  uint64_t fileOffset = 0;
  uint64_t size = 0;
  uint64_t address = 0;   // virtual address in the image
  bool mapped = false;    // allocatable and inside a loadable segment
};

// Reads the ELF headers of the file (bounds-checked against its size) and
// locates the section. ERROR_SUCCESS (info->found false when the file has no
// resource section), ERROR_FILE_NOT_FOUND / ERROR_ACCESS_DENIED when it
// cannot be opened, ERROR_BAD_EXE_FORMAT when it is not a 64-bit
// little-endian ELF object or its headers are damaged (*message says why).
DWORD LocateResourceSection(const std::string& path, ResourceSectionInfo* info, std::string* message);

// The resources of a file read straight from it (no code runs). *table is
// null when the file has no resource section. Errors as
// LocateResourceSection, and ERROR_BAD_EXE_FORMAT for a damaged section.
DWORD ReadFileResources(const std::string& path, std::shared_ptr<const ResourceTable>* table, std::string* message);

// The resources of a module mapped by the system loader at `loadBias`: the
// section is used in place when it is mapped, else read from the file.
DWORD MappedModuleResources(const std::string& path, uintptr_t loadBias, std::shared_ptr<const ResourceTable>* table,
                            std::string* message);

// FindResourceExW on a table (language rules of resource.h); null with the
// thread error set when missing.
const ResourceEntry* FindResourceEntry(const ResourceTable& table, LPCWSTR type, LPCWSTR name, WORD language);

// Module side (module.cpp): the resources of a module handle (NULL: the
// running program). ERROR_INVALID_HANDLE for an unknown handle; a module
// without resources gives ERROR_SUCCESS and a null table.
DWORD ModuleResourceTable(HMODULE module, std::shared_ptr<const ResourceTable>* table);
// The table holding the entry `hrsrc`, looked for in `hint` first, then in
// every loaded module; null when no module holds it.
std::shared_ptr<const ResourceTable> ResourceTableOfEntry(HMODULE hint, const void* hrsrc);

}  // namespace cvx::base
