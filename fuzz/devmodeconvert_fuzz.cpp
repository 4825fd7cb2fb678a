// The DEVMODE converters: an old private working image and a public DEVMODE,
// both taken from the input, converted into a new image and packed. The old
// image is the input unpacked when it is a packed block, else its raw bytes,
// since converters see the fields of whatever image an application kept.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/cvcommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto pub = std::make_unique<DEVMODEW>();
  size_t cbPublic = size < sizeof(DEVMODEW) ? size : sizeof(DEVMODEW);
  std::memcpy(pub.get(), data, cbPublic);
  pub->dmSize = sizeof(DEVMODEW);
  const uint8_t* rest = data + cbPublic;
  size_t cbRest = size - cbPublic;

  auto old = std::make_unique<PRIVATEDEVMODE>();
  std::vector<uint8_t> packed(rest, rest + cbRest);
  if (packed.size() < CV_PACKED_DEVMODE_SIZE) packed.resize(CV_PACKED_DEVMODE_SIZE, 0);
  DWORD cb = 0;
  if (CCVCommon::BDecompressPrivateBlock(packed.data(), nullptr, &cb) && cb == sizeof(PRIVATEDEVMODE)) {
    CCVCommon::BDecompressPrivateBlock(packed.data(), old.get(), &cb);
  } else {
    std::memcpy(old.get(), rest, cbRest < sizeof(PRIVATEDEVMODE) ? cbRest : sizeof(PRIVATEDEVMODE));
  }

  auto fresh = std::make_unique<PRIVATEDEVMODE>();
  if (CCVCommon::BConvertPrivateDevmode(fresh.get(), pub.get(), old.get(), nullptr)) {
    std::vector<uint8_t> out(CV_PACKED_DEVMODE_SIZE);
    CCVCommon::BCompressPrivateBlock(fresh.get(), out.data());
  }
  return 0;
}
