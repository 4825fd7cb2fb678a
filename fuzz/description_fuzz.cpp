// The printer description parser (includes resolve in a folder that does
// not exist).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/unidrv/description.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cvx::unidrv::PrinterDescription::Parse(std::string_view((const char*)data, size), "/nonexistent/fuzz.gpd");
  return 0;
}
