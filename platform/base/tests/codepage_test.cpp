/*
 * Pins the behaviour of WideCharToMultiByte and MultiByteToWideChar, and of the Utf8ToWide and
 * WideToUtf8 helpers, for the ANSI code page and UTF-8. The expected values fix CP_ACP as
 * Windows-1252, so the tests do not depend on the machine's locale. A source length of -1 means
 * "up to and including the terminator", which is why those counts are one more than the visible
 * characters.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/windows.h"

namespace {

// U+20AC has a byte in the code page and U+0100 has none, so the second becomes the default
// character and raises the flag.
TEST(CodePage, AnsiEuroAndDefaultChar) {
  const WCHAR text[] = {0x20AC, 0x0100, u'A', 0};
  char out[8] = {};
  BOOL usedDefault = FALSE;
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, out, sizeof out, nullptr, &usedDefault), 4);
  EXPECT_EQ(static_cast<unsigned char>(out[0]), 0x80);
  EXPECT_EQ(out[1], '?');
  EXPECT_EQ(out[2], 'A');
  EXPECT_EQ(out[3], '\0');
  EXPECT_TRUE(usedDefault);

  // A caller's default character, and the flag cleared when nothing is missing.
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, text, 2, out, sizeof out, "#", &usedDefault), 2);
  EXPECT_EQ(out[1], '#');
  // The flag is still TRUE from the calls before, so reading FALSE afterwards proves that this
  // call wrote it.
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, u"plain", -1, out, sizeof out, nullptr, &usedDefault), 6);
  EXPECT_FALSE(usedDefault);
}

TEST(CodePage, Windows1252RoundTripOfEveryDefinedByte) {
  std::string bytes;
  // Five byte values have no character in the table and are left out, which leaves 250 bytes, each
  // converting to one unit.
  for (int b = 1; b < 256; ++b)
    if (b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D) bytes.push_back(char(b));
  WCHAR wide[300] = {};
  int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), wide, 300);
  ASSERT_EQ(n, int(bytes.size()));
  // The published table for the 27 defined bytes 0x80..0x9F, and a byte
  // that stands for itself.
  const struct {
    unsigned char byte;
    WCHAR wide;
  } table[] = {{0x80, 0x20AC}, {0x82, 0x201A}, {0x83, 0x0192}, {0x84, 0x201E}, {0x85, 0x2026}, {0x86, 0x2020},
               {0x87, 0x2021}, {0x88, 0x02C6}, {0x89, 0x2030}, {0x8A, 0x0160}, {0x8B, 0x2039}, {0x8C, 0x0152},
               {0x8E, 0x017D}, {0x91, 0x2018}, {0x92, 0x2019}, {0x93, 0x201C}, {0x94, 0x201D}, {0x95, 0x2022},
               {0x96, 0x2013}, {0x97, 0x2014}, {0x98, 0x02DC}, {0x99, 0x2122}, {0x9A, 0x0161}, {0x9B, 0x203A},
               {0x9C, 0x0153}, {0x9E, 0x017E}, {0x9F, 0x0178}, {0xE9, 0x00E9}};
  for (const auto& row : table) {
    // The skipped bytes shift positions, so the index must be searched for: 0xE9 sits at 233 - 1 -
    // 5 = 227. One unit per byte makes it valid in wide too.
    size_t at = bytes.find(char(row.byte));
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(wide[at], row.wide) << std::hex << int(row.byte);
  }
  char back[300] = {};
  BOOL usedDefault = TRUE;
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, n, back, 300, nullptr, &usedDefault), n);
  EXPECT_FALSE(usedDefault);
  EXPECT_EQ(std::string(back, size_t(n)), bytes);
}

TEST(CodePage, SizeQueryCountsTheTerminator) {
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xC3\xA9t\xC3\xA9", -1, nullptr, 0), 4);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abc", -1, nullptr, 0, nullptr, nullptr), 4);
  // Each e-acute takes two bytes in UTF-8: 2 + 1 + 2, plus the terminator, is 6.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00e9t\u00e9", -1, nullptr, 0, nullptr, nullptr), 6);
  // Explicit lengths convert exactly that many units, no terminator.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 2, nullptr, 0), 2);
}

TEST(CodePage, ErrorsAreReported) {
  WCHAR small[2];
  SetLastError(0);
  // Three letters and the terminator need four units, so a buffer of two fails with 0 instead of
  // returning a shortened result.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, small, 2), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));

  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFFz", -1, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
  WCHAR out[8] = {};
  // Without the strict flag the bad byte becomes U+FFFD, giving a, U+FFFD, z and the terminator.
  ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a\xFFz", -1, out, 8), 4);
  EXPECT_EQ(out[1], 0xFFFD);

  BOOL used;
  // UTF-8 has no use for a default character, so asking for the used-default flag is itself an
  // error.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", -1, nullptr, 0, nullptr, &used), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(MultiByteToWideChar(12345, 0, "a", -1, out, 8), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  const WCHAR lone[] = {u'a', 0xD800, 0};
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, -1, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(CodePage, Utf8SupplementaryCharactersUseSurrogatePairs) {
  const char* utf8 = "\xF0\x9F\x98\x80";  // U+1F600
  // 0x1F600 - 0x10000 = 0xF600; its top ten bits, 0x3D, give 0xD83D and its low ten, 0x200, give
  // 0xDE00.
  std::u16string wide = cvx::base::Utf8ToWide(utf8);
  ASSERT_EQ(wide.size(), 2u);
  EXPECT_EQ(wide[0], 0xD83D);
  EXPECT_EQ(wide[1], 0xDE00);
  EXPECT_EQ(cvx::base::WideToUtf8(wide), utf8);
  // Overlong forms and encoded surrogates are not characters.
  EXPECT_EQ(cvx::base::Utf8ToWide("\xC0\xAF"), u"\uFFFD\uFFFD");
  EXPECT_EQ(cvx::base::Utf8ToWide("\xED\xA0\x80").find(u'\xD800'), std::u16string::npos);
}

}  // namespace
