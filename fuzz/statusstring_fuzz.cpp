// The printer's status text (printer data "CVSTSSTR"): the input is the
// stored value as the device left it; every query kind is asked of it, and
// the raw input is decoded directly as a status field as well.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/cvcommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Copies of exactly the input's size, so that a read past the end shows.
  std::vector<BYTE> value(data, data + size);
  CCVCommon common;
  for (int kind : {1, 2, 3, 4, 5, 6, 7, 10, 20, 30}) common.IQueryStatusText(value.data(), DWORD(value.size()), kind);
  std::vector<char> field(data, data + size);
  CVDEVSTATUS status;
  if (CCVCommon::BParseStatusField(field.data(), field.size(), &status)) {
    common.IGetStatusKind30(&status);
    for (int kind = 1; kind <= 6; kind++) common.IGetStatusByKind(&status, kind);
  }
  return 0;
}
