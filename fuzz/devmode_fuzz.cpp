// The packed private DEVMODE part: measured, then unpacked.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/cvcommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // a packed block is at least 6012 bytes: shorter input is padded
  std::vector<uint8_t> packed(data, data + size);
  if (packed.size() < 6012) packed.resize(6012, 0);
  CCVCommon::BIsCompressedBlockCurrent(packed.data());
  DWORD cb = 0;
  if (!CCVCommon::BDecompressPrivateBlock(packed.data(), nullptr, &cb) || cb > (1u << 20)) return 0;
  std::vector<uint8_t> image(cb);
  CCVCommon::BDecompressPrivateBlock(packed.data(), image.data(), &cb);
  return 0;
}
