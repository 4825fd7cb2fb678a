// Resource modules: the input is read as a module file (its ELF headers and
// resource section) and, separately, as a resource section's contents; every
// entry of a table that parses is looked up again by its keys.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/resource_internal.h"

namespace {

void Walk(const cvx::base::ResourceTable& table) {
  for (const cvx::base::ResourceEntry& e : table.entries()) {
    LPCWSTR type = e.typeNamed ? e.typeName.c_str() : reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(e.typeId));
    LPCWSTR name = e.nameNamed ? e.name.c_str() : reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(e.nameId));
    const cvx::base::ResourceEntry* found = cvx::base::FindResourceEntry(table, type, name, e.language);
    if (found != nullptr && found->size != 0) {
      volatile BYTE sink = found->data[found->size - 1];
      (void)sink;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  if (auto table = cvx::base::ResourceTable::Parse(data, size, {}, &error)) Walk(*table);

  static const std::string path = "/tmp/fuzz_resource_" + std::to_string(getpid()) + ".so";
  if (FILE* f = fopen(path.c_str(), "wb")) {
    fwrite(data, 1, size, f);
    fclose(f);
    std::shared_ptr<const cvx::base::ResourceTable> fileTable;
    if (cvx::base::ReadFileResources(path, &fileTable, &error) == 0 && fileTable) Walk(*fileTable);
  }
  return 0;
}
