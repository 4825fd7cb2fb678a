// The XML document reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/xml/internal.h"

// The string view carries its own length, so zero bytes reach the parser; the result is ignored.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cvx::xml::LoadError error;
  cvx::xml::ParseBytes(std::string_view((const char*)data, size), false, &error);
  return 0;
}
