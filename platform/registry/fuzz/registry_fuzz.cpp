// The registry file reader; what it accepts is written back and read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/registry/registry_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<BYTE> file(data, data + size);
  cvx::registry::Hives hives;
  std::string why;
  if (!cvx::registry::ParseHives(file, &hives, &why)) return 0;
  cvx::registry::Hives again;
  if (!cvx::registry::ParseHives(cvx::registry::SerializeHives(hives), &again, &why)) abort();
  return 0;
}
