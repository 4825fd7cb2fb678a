// Reading back the PNG pictures the system writes (windows, sheets, the
// preview viewer), for the tests: 8-bit greyscale, RGB, palette-free RGBA
// and grey with alpha, not interlaced, as the PNG format defines them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace cvxtest {

struct PngPicture {
  int width = 0, height = 0;
  std::vector<std::array<uint8_t, 3>> px;  // R, G, B; rows top to bottom
  const std::array<uint8_t, 3>& at(int x, int y) const { return px[size_t(y) * size_t(width) + size_t(x)]; }
};

// The picture of a PNG file; false with *why when it cannot be read.
bool ReadPng(const std::string& path, PngPicture* out, std::string* why);

}  // namespace cvxtest
