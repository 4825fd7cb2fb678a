// The plug-in's readers of the tray-to-form table and of the stored tray
// and media lists, on bytes of any shape. The input is copied into a buffer
// of exactly its size, so that a read past the value is caught.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "oemui/ui/core/devcaps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<BYTE> value(data, data + size);
  cvxui::ParseTrayFormTable(value.data(), value.size(), false);
  cvxui::ParseTrayFormTable(value.data(), value.size(), true);
  // the first byte picks the entry count of a list read from the rest
  if (size > 0) {
    std::vector<BYTE> list(data + 1, data + size);
    std::vector<cvxui::CVINFOENTRY> entries;
    cvxui::ParseInfoList(list.data(), list.size(), data[0], 23, &entries);
    cvxui::ParseInfoList(list.data(), list.size(), 0xFFFFFFFFu - data[0], 63, &entries);
  }
  return 0;
}
