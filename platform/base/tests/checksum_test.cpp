#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/base/checksum.h"

namespace {

using cvx::base::Adler32;
using cvx::base::Crc32;

// The check values of the two definitions: CRC-32 of "123456789" is
// CBF43926; Adler-32 of "Wikipedia" is 11E60398 (RFC 1950's sums: a = 1 +
// the bytes = 920 = 0x398, b = the running a's = 4582 = 0x11E6).
TEST(Checksums, CheckValues) {
  struct Case {
    std::string text;
    uint32_t crc, adler;
  } cases[] = {
      {"", 0x00000000u, 0x00000001u},
      {"a", 0xE8B7BE43u, 0x00620062u},
      {"123456789", 0xCBF43926u, 0x091E01DEu},
      {"Wikipedia", 0xADAAC02Eu, 0x11E60398u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Crc32(c.text.data(), c.text.size()), c.crc) << c.text;
    EXPECT_EQ(Adler32(c.text.data(), c.text.size()), c.adler) << c.text;
  }
}

// Stored records carry these sums, so they must be zlib's to the bit, at
// every length and alignment (the eight-byte steps, their tails, the
// Adler-32 runs of 5552 bytes), and taken in pieces as whole.
TEST(Checksums, SameAsZlibAtEveryLengthAndInPieces) {
  std::vector<uint8_t> data(3 * 5552 + 77);
  std::mt19937 random(7);
  for (auto& b : data) b = static_cast<uint8_t>(random());
  for (size_t offset : {0u, 1u, 3u, 7u})
    for (size_t n : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 255u, 5551u, 5552u, 5553u, 11104u, 16000u}) {
      const uint8_t* p = data.data() + offset;
      EXPECT_EQ(Crc32(p, n), crc32(0, p, static_cast<uInt>(n))) << offset << " " << n;
      EXPECT_EQ(Adler32(p, n), adler32(1, p, static_cast<uInt>(n))) << offset << " " << n;
    }
  const size_t cut = 5000;
  EXPECT_EQ(Crc32(data.data() + cut, data.size() - cut, Crc32(data.data(), cut)), Crc32(data.data(), data.size()));
  EXPECT_EQ(Adler32(data.data() + cut, data.size() - cut, Adler32(data.data(), cut)),
            Adler32(data.data(), data.size()));
  // a run of 0xFF bytes: the largest sums before they are reduced
  std::vector<uint8_t> ones(2 * 5552 + 3, 0xFF);
  EXPECT_EQ(Adler32(ones.data(), ones.size()), adler32(1, ones.data(), static_cast<uInt>(ones.size())));
}

}  // namespace
