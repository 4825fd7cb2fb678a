// The spool file reader.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/emfspool.h"

// Parses the same bytes twice, into separate SpoolFile objects, first with the last argument left
// at its default, then with true.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  cvx::gdi::SpoolFile sf;
  std::string why;
  cvx::gdi::ParseSpoolFile(bytes, &sf, &why);
  cvx::gdi::SpoolFile growing;
  cvx::gdi::ParseSpoolFile(bytes, &growing, &why, true);
  return 0;
}
