// A small registry file image made by the registry's own writer: the seed of
// the registry file fuzz target.
#pragma once

#include <cstdint>
#include <vector>

namespace cvx::registry {
std::vector<uint8_t> SampleRegistryFile();
}
