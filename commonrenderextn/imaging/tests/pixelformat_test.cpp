#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "commonrenderextn/imaging/pixelformat.h"

namespace {

CPixelFormatDesc Layout(const char* letters, INT planar, INT planeMajor = 0, INT res = 0) {
  std::vector<PIXELCOMPONENT> c;
  for (const char* p = letters; *p; ++p) c.push_back(PIXELCOMPONENT{*p, 8, planeMajor, res, res});
  return CPixelFormatDesc(c.data(), DWORD(c.size()), planar, 1);
}

TEST(PixelFormat, EqualityIgnoresResolutionOnly) {
  EXPECT_TRUE(Layout("RGB", 0, 0, 600).BEquals(g_fmtRGB));
  EXPECT_EQ(PFindFormatPair(Layout("RGB", 0, 0, 600))->pfmtWork, &g_fmtXRGB);
  EXPECT_EQ(PFindFormatPair(Layout("RGB", 0, 1, 600)), nullptr);
  EXPECT_EQ(PFindFormatPair(Layout("RGB", 1, 0, 600)), nullptr);
  EXPECT_FALSE(g_fmtRGB.BEquals(g_fmtBGR));
  EXPECT_FALSE(CPixelFormatDesc().BEquals(g_fmtRGB));
  CPixelFormatDesc copy = g_fmtKCMY;
  EXPECT_TRUE(copy.BEquals(g_fmtKCMY));
  EXPECT_EQ(g_fmtBGR.DWBitsPerPixel(), 24u);
  EXPECT_EQ(g_fmtXRGB.DWBitsPerPixel(), 32u);
  EXPECT_EQ(CPixelFormatDesc().iPlanar, -1);
  EXPECT_EQ(CPixelFormatDesc().iLayout, 0);
}

TEST(PixelFormat, AdditiveLayouts) {
  EXPECT_TRUE(Layout("RGB", 0).BIsAdditive());
  EXPECT_FALSE(Layout("RGB", 1).BIsAdditive());
  EXPECT_FALSE(g_fmtCMYK.BIsAdditive());
  EXPECT_TRUE(Layout("I", 1).BIsAdditive());
  EXPECT_TRUE(Layout("IK", 0).BIsIntensity());
  EXPECT_FALSE(CPixelFormatDesc().BIsIntensity());
  EXPECT_FALSE(CPixelFormatDesc().BIsAdditive());
}

// Rows are exact-size heap blocks so that the sanitizer build catches any
// read outside them.
TEST(FormatConverter, TwentyFourBitRowsBecomeWordsWithoutReadingOutside) {
  struct Case {
    const CPixelFormatDesc* in;
    const CPixelFormatDesc* work;
    DWORD expected;
  } cases[] = {{&g_fmtBGR, &g_fmtBGRX, 0x00030201}, {&g_fmtRGB, &g_fmtXRGB, 0x03020100}};
  for (const Case& c : cases) {
    CRowFormatConverter conv;
    ASSERT_TRUE(conv.BInit(*c.in, 1, nullptr));
    EXPECT_EQ(conv.DWOutputRowBytes(), 4u);
    CPixelFormatDesc out;
    conv.VGetOutputFormat(out);
    EXPECT_TRUE(out.BEquals(*c.work));
    std::unique_ptr<BYTE[]> row(new BYTE[3]{1, 2, 3});
    std::unique_ptr<DWORD[]> word(new DWORD[1]{0xDEADBEEF});
    conv.VConvert(row.get(), word.get());
    EXPECT_EQ(word[0], c.expected);

    CRowFormatConverter empty;
    ASSERT_TRUE(empty.BInit(*c.in, 0, nullptr));
    empty.VConvert(row.get(), word.get());
    EXPECT_EQ(word[0], c.expected) << "nothing written for zero pixels";
  }
}

// Every width up to a few vectors and a page width, so that each pixel of
// the vector loops and of their tails is checked against the bytes.
TEST(FormatConverter, TwentyFourBitRowsOfEveryWidthKeepTheirBytes) {
  struct Case {
    const CPixelFormatDesc* in;
    int shift;
    DWORD mask;
  } cases[] = {{&g_fmtBGR, 0, 0x00FFFFFF}, {&g_fmtRGB, 8, 0xFFFFFF00}};
  std::mt19937 rng(77);
  std::vector<DWORD> widths;
  for (DWORD n = 1; n <= 40; ++n) widths.push_back(n);
  widths.push_back(4960);
  for (const Case& c : cases) {
    for (DWORD n : widths) {
      CRowFormatConverter conv;
      ASSERT_TRUE(conv.BInit(*c.in, n, nullptr));
      std::unique_ptr<BYTE[]> row(new BYTE[3 * n]);
      for (DWORD k = 0; k < 3 * n; ++k) row[k] = BYTE(rng());
      std::unique_ptr<DWORD[]> words(new DWORD[n]);
      conv.VConvert(row.get(), words.get());
      for (DWORD k = 0; k < n; ++k) {
        const DWORD want = ((DWORD(row[3 * k]) | DWORD(row[3 * k + 1]) << 8 | DWORD(row[3 * k + 2]) << 16) << c.shift) &
                           c.mask;
        ASSERT_EQ(words[k], want) << "width " << n << " pixel " << k;
      }
    }
  }
}

TEST(FormatConverter, ThirtyTwoBitRowsLoseOnlyTheirFillerByte) {
  struct Case {
    const CPixelFormatDesc* fmt;
    DWORD in, out;
  } cases[] = {{&g_fmtBGRX, 0xAA030201, 0x00030201},
               {&g_fmtXRGB, 0x030201AA, 0x03020100},
               {&g_fmtCMYK, 0xAA030201, 0xAA030201},
               {&g_fmtKCMY, 0x01020304, 0x01020304}};
  for (const Case& c : cases) {
    CRowFormatConverter conv;
    ASSERT_TRUE(conv.BInit(*c.fmt, 2, nullptr));
    const DWORD in[2] = {c.in, c.in};
    DWORD out[2] = {};
    conv.VConvert(reinterpret_cast<const BYTE*>(in), out);
    EXPECT_EQ(out[0], c.out);
    EXPECT_EQ(out[1], c.out);
  }
  CRowFormatConverter conv;
  EXPECT_FALSE(conv.BInit(Layout("RGB", 1), 4, nullptr));
}

TEST(FormatConverter, ShortInputRowsAreCompletedWithWhite) {
  CRowFormatConverter conv;
  ASSERT_TRUE(conv.BInit(g_fmtRGB, 3, nullptr));
  std::unique_ptr<BYTE[]> row(new BYTE[4]{1, 2, 3, 9});
  DWORD out[3] = {};
  conv.VConvert(row.get(), 4, out);
  EXPECT_EQ(out[0], 0x03020100u);
  EXPECT_EQ(out[1], 0xFFFFFF00u);
  EXPECT_EQ(out[2], 0xFFFFFF00u);
}

}  // namespace
