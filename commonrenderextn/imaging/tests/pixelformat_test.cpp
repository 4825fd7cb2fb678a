#include <gtest/gtest.h>

#include <algorithm>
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

// Method 10's rows: each group of 32 pixels is marked where it holds a word
// other than paper white (0xFFFFFE once bit 0 of blue is cleared). Given
// what the output holds already, a group may be left as it is only where it
// is white in the row and marked white there; every other word must come
// out expanded, whatever the output held (here: a word no row gives).
TEST(FormatConverter, RowsFoundInkedByGroupAndWrittenWhereTheOutputDiffers) {
  constexpr DWORD kWhiteWord = 0x00FFFFFE, kStale = 0xDEADBEEF;
  constexpr DWORD kGroup = CRowFormatConverter::kInkGroup;
  std::mt19937 rng(5);
  for (DWORD n : {1u, 31u, 32u, 70u, 2048u + 37u, 4096u + 64u + 5u, 4960u}) {
    const DWORD groups = (n + kGroup - 1) / kGroup, inkWords = (groups + 63) / 64;
    for (bool outInk : {false, true}) {
      std::unique_ptr<BYTE[]> row(new BYTE[3 * n]);
      std::vector<DWORD> out(n);
      std::vector<uint64_t> before(inkWords, 0), wantInk(inkWords, 0), ink(inkWords, 0);
      bool wantAny = false;
      for (DWORD g = 0; g < groups; ++g) {
        // Every mix of white or inked input over white or stale output.
        const bool inked = rng() % 2 != 0, stale = rng() % 2 != 0;
        for (DWORD k = g * kGroup; k < std::min(n, (g + 1) * kGroup); ++k) {
          // 0xFE in blue is white too once its bit 0 is cleared.
          row[3 * k] = k % 3 == 0 ? 0xFE : 0xFF;
          row[3 * k + 1] = row[3 * k + 2] = 0xFF;
          out[k] = stale ? kStale : kWhiteWord;
        }
        if (inked) row[3 * (g * kGroup + rng() % std::min(kGroup, n - g * kGroup)) + 1] = BYTE(rng() % 255);
        if (stale) before[g / 64] |= 1ull << (g % 64);
      }
      for (DWORD k = 0; k < n; ++k) {
        const DWORD want = (DWORD(row[3 * k]) | DWORD(row[3 * k + 1]) << 8 | DWORD(row[3 * k + 2]) << 16) & kWhiteWord;
        if (want != kWhiteWord) wantInk[k / kGroup / 64] |= 1ull << (k / kGroup % 64), wantAny = true;
      }
      const bool any = CRowFormatConverter::BExpandPixelsFindingInk(row.get(), n, out.data(), 0, kWhiteWord,
                                                                    ink.data(), outInk ? before.data() : nullptr);
      EXPECT_EQ(any, wantAny) << n;
      EXPECT_EQ(ink, wantInk) << n;
      for (DWORD k = 0; k < n; ++k) {
        const DWORD want = (DWORD(row[3 * k]) | DWORD(row[3 * k + 1]) << 8 | DWORD(row[3 * k + 2]) << 16) & kWhiteWord;
        ASSERT_EQ(out[k], want) << "width " << n << " pixel " << k << (outInk ? " over marked output" : "");
      }
    }
  }
}

}  // namespace
