/*
 * Builds a small tree in memory, one key with a four-byte value under the machine root and an
 * empty users root, and returns its serialized bytes.
 */
#include "platform/registry/fuzz/registry_seed.h"

#include "platform/registry/registry_tree.h"

namespace cvx::registry {

std::vector<uint8_t> SampleRegistryFile() {
  Hives h;
  h.machine = std::make_shared<Key>();
  h.users = std::make_shared<Key>();
  auto k = std::make_shared<Key>();
  k->name = u"Software";
  auto v = std::make_unique<Value>();
  v->name = u"Setting";
  v->type = 4;  // REG_DWORD
  v->data = {1, 0, 0, 0};
  k->InsertValue(std::move(v), 0);
  h.machine->InsertChild(k, 0);
  return SerializeHives(h);
}

}  // namespace cvx::registry
