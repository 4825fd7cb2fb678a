// Layer: internal to platform/device
// Object identifiers as dotted decimal text, for the device area and its
// SNMP wire module (any unsigned type of at least 32 bits per component).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cvx::device {

// The components of a dotted identifier: 2 to 128 decimal numbers below
// 2^32; false (and *out cleared or partial) for any other text.
template <class Sub>
bool ParseOidText(std::string_view text, std::vector<Sub>* out) {
  static_assert(sizeof(Sub) >= 4);
  out->clear();
  if (text.empty() || text.size() > 1024) return false;
  size_t i = 0;
  while (i <= text.size()) {
    size_t end = text.find('.', i);
    if (end == std::string_view::npos) end = text.size();
    if (end == i || end - i > 10) return false;
    uint64_t v = 0;
    for (size_t k = i; k < end; ++k) {
      if (text[k] < '0' || text[k] > '9') return false;
      v = v * 10 + static_cast<uint64_t>(text[k] - '0');
    }
    if (v > 0xFFFFFFFFull) return false;
    out->push_back(static_cast<Sub>(v));
    if (out->size() > 128) return false;
    i = end + 1;
  }
  return out->size() >= 2;
}

template <class Sub>
std::string OidText(const Sub* name, size_t length) {
  std::string s;
  for (size_t i = 0; i < length; ++i) {
    if (i) s += '.';
    s += std::to_string(static_cast<unsigned long>(name[i]));
  }
  return s;
}

}  // namespace cvx::device
