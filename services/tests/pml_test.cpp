// The PML set requests of the alignment settings and the device answers
// kept in printer data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/services.h"

namespace {

std::string Encode(int code, std::vector<int> values) {
  std::vector<BYTE> buffer(256);
  BYTE* p = buffer.data();
  if (!BAppendAlignmentSetting(code, values.data(), static_cast<WORD>(values.size()), &p, buffer.data() + buffer.size()))
    return "refused";
  return std::string(reinterpret_cast<char*>(buffer.data()), static_cast<size_t>(p - buffer.data()));
}

std::string Frame(std::initializer_list<int> request) {
  std::string s = "\x1b&b" + std::to_string(request.size() + 4) + "WPML ";
  for (int b : request) s.push_back(static_cast<char>(b));
  return s;
}

// Values are sent in their shortest big-endian form: signed integers keep
// their sign bit, enumerations drop leading zeros, 0 has no bytes.
TEST(PmlSetRequest, ValuesInTheirShortestForm) {
  const struct {
    int code;
    std::vector<int> values;
    std::string expected;
  } cases[] = {
      {103, {0, -60}, Frame({4, 0, 7, 1, 4, 1, 5, 3, 2, 5, 8, 1, 0xC4})},
      {103, {0, 0}, Frame({4, 0, 7, 1, 4, 1, 5, 3, 2, 5, 8, 0})},
      {104, {0, 128}, Frame({4, 0, 7, 1, 4, 1, 5, 3, 2, 6, 8, 2, 0x00, 0x80})},
      {104, {0, -128}, Frame({4, 0, 7, 1, 4, 1, 5, 3, 2, 6, 8, 1, 0x80})},
      {104, {0, -129}, Frame({4, 0, 7, 1, 4, 1, 5, 3, 2, 6, 8, 2, 0xFF, 0x7F})},
      {105, {70000, -1}, Frame({4, 0, 7, 1, 4, 1, 5, 3, 1, 7, 8, 3, 0x01, 0x11, 0x70}) +
                             Frame({4, 0, 7, 1, 4, 1, 5, 3, 2, 7, 8, 1, 0xFF})},
      {101, {}, Frame({4, 0, 6, 1, 4, 1, 5, 1, 1, 4, 1, 0x64})},
      {102, {}, Frame({4, 0, 6, 1, 4, 1, 5, 1, 1, 4, 1, 0xC8})},
      {106, {1, 2}, "refused"},
  };
  for (const auto& c : cases) EXPECT_EQ(Encode(c.code, c.values), c.expected) << c.code;
}

TEST(PmlSetRequest, NothingIsWrittenPastTheBuffer) {
  std::vector<BYTE> buffer(20, 0xAA);
  BYTE* p = buffer.data();
  const int values[2] = {0, -60};
  // The frame needs 11 + 13 bytes.
  EXPECT_FALSE(BAppendAlignmentSetting(103, values, 2, &p, buffer.data() + 20));
  EXPECT_EQ(p, buffer.data());
  EXPECT_EQ(buffer, std::vector<BYTE>(20, 0xAA));
}

}  // namespace
