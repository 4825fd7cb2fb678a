// DIB headers: the one reader of core and info headers, and the packed-DIB
// check the resource loaders use, against headers written out by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/base/dib.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// BITMAPCOREHEADER: size, WORD width, WORD height, planes, bit count.
Bytes Core(uint16_t w, uint16_t h, uint16_t bits, size_t total) {
  Bytes b(total, 0);
  Put32(b, 0, 12);
  Put16(b, 4, w);
  Put16(b, 6, h);
  Put16(b, 8, 1);
  Put16(b, 10, bits);
  return b;
}

// BITMAPINFOHEADER (or a larger one of `size` bytes).
Bytes Info(uint32_t size, int32_t w, int32_t h, uint16_t bits, uint32_t compression, uint32_t used, size_t total) {
  Bytes b(total, 0);
  Put32(b, 0, size);
  Put32(b, 4, uint32_t(w));
  Put32(b, 8, uint32_t(h));
  Put16(b, 12, 1);
  Put16(b, 14, bits);
  Put32(b, 16, compression);
  Put32(b, 32, used);
  return b;
}

TEST(DibHeader, ReadsCoreAndInfoHeaders) {
  cvx::base::DibHeader h;
  // A core header's height is a WORD: 0x9000 rows, bottom-up, not a top-down picture.
  ASSERT_TRUE(cvx::base::ReadDibHeader(Core(3, 0x9000, 8, 12).data(), 12, &h));
  EXPECT_TRUE(h.Core());
  EXPECT_FALSE(h.TopDown());
  EXPECT_EQ(h.Rows(), 0x9000u);
  EXPECT_EQ(h.TableEntries() * h.EntryBytes(), 256u * 3);
  EXPECT_EQ(h.RowBytes(), 4u);  // 3 bytes padded to 4

  ASSERT_TRUE(cvx::base::ReadDibHeader(Info(40, 5, -2, 16, BI_BITFIELDS, 0, 40).data(), 40, &h));
  EXPECT_TRUE(h.TopDown());
  EXPECT_EQ(h.Rows(), 2u);
  EXPECT_EQ(h.MaskBytes(), 12u);   // masks follow a plain header
  EXPECT_EQ(h.MaskOffset(), 40u);
  EXPECT_EQ(h.TableEntries(), 0u);
  EXPECT_EQ(h.RowBytes(), 12u);    // 10 bytes padded

  ASSERT_TRUE(cvx::base::ReadDibHeader(Info(108, 1, 1, 32, BI_BITFIELDS, 0, 108).data(), 108, &h));
  EXPECT_EQ(h.MaskBytes(), 0u);  // inside the larger header
  EXPECT_EQ(h.MaskOffset(), 40u);

  ASSERT_TRUE(cvx::base::ReadDibHeader(Info(40, 1, 1, 4, BI_RGB, 3, 40).data(), 40, &h));
  EXPECT_EQ(h.TableEntries(), 3u);
}

TEST(DibHeader, RejectsHeadersTheBytesDoNotHold) {
  cvx::base::DibHeader h;
  EXPECT_FALSE(cvx::base::ReadDibHeader(Core(1, 1, 1, 12).data(), 11, &h));
  EXPECT_FALSE(cvx::base::ReadDibHeader(Info(40, 1, 1, 1, BI_RGB, 0, 40).data(), 39, &h));
  EXPECT_FALSE(cvx::base::ReadDibHeader(Info(124, 1, 1, 1, BI_RGB, 0, 100).data(), 100, &h));
  EXPECT_FALSE(cvx::base::ReadDibHeader(Info(20, 1, 1, 1, BI_RGB, 0, 40).data(), 40, &h));
  EXPECT_FALSE(cvx::base::ReadDibHeader(nullptr, 40, &h));
}

TEST(DibHeader, PackedDibCheck) {
  struct Case {
    const char* what;
    Bytes dib;
    bool icon;
    bool ok;
    size_t table, bits;
  } cases[] = {
      // 1 bpp, 9 x 2: 2 palette entries, rows of 4 bytes
      {"plain 1 bpp", Info(40, 9, 2, 1, BI_RGB, 0, 40 + 8 + 8), false, true, 8, 8},
      {"pixels cut short", Info(40, 9, 2, 1, BI_RGB, 0, 40 + 8 + 7), false, false, 0, 0},
      {"core 4 bpp", Core(2, 1, 4, 12 + 48 + 4), false, true, 48, 4},
      {"bit fields after a plain header", Info(40, 1, 1, 32, BI_BITFIELDS, 0, 40 + 12 + 4), false, true, 12, 4},
      {"bit fields at 24 bpp", Info(40, 1, 1, 24, BI_BITFIELDS, 0, 40 + 12 + 4), false, false, 0, 0},
      {"palette beyond the bit count", Info(40, 1, 1, 1, BI_RGB, 3, 40 + 12 + 4), false, false, 0, 0},
      {"optimisation table at 24 bpp", Info(40, 1, 1, 24, BI_RGB, 2, 40 + 8 + 4), false, true, 8, 4},
      {"unknown header size", Info(44, 1, 1, 1, BI_RGB, 0, 64), false, false, 0, 0},
      {"two planes", [] { Bytes b = Info(40, 1, 1, 8, BI_RGB, 0, 2000); b[12] = 2; return b; }(), false, false, 0, 0},
      // icon image 2 x 2 at 32 bpp: stored height 4, colour rows 8 bytes, mask rows 4 bytes
      {"icon image", Info(40, 2, 4, 32, BI_RGB, 0, 40 + 16 + 8), true, true, 0, 24},
      {"top-down icon image", Info(40, 2, -4, 32, BI_RGB, 0, 40 + 16 + 8), true, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cvx::base::DibInfo info;
    std::string error;
    EXPECT_EQ(cvx::base::CheckDib(c.dib.data(), c.dib.size(), c.icon, &info, &error), c.ok);
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(info.colorTableSize, c.table);
    EXPECT_EQ(info.bitsSize, c.bits);
  }
}

}  // namespace
