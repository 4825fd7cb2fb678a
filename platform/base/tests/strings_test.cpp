/*
 * Checks the Windows string calls of the platform layer: bounded copying and formatting,
 * linguistic comparison, case mapping and the wide runtime helpers. Where output can be cut short,
 * the return code is checked together with the text left in the buffer. The tests share no state,
 * so they can run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/windows.h"

namespace {

using std::u16string;

TEST(Strings, LstrFamily) {
  WCHAR buf[6];
  lstrcpynW(buf, u"abcdefgh", 6);
  EXPECT_EQ(u16string(buf), u"abcde");
  EXPECT_EQ(lstrlenW(nullptr), 0);
  EXPECT_EQ(lstrlenW(buf), 5);
  lstrcpyW(buf, u"ab");
  lstrcatW(buf, u"cd");
  EXPECT_EQ(u16string(buf), u"abcd");
  char narrow[4];
  lstrcpynA(narrow, "xyz123", 4);
  EXPECT_STREQ(narrow, "xyz");
}

TEST(Strings, StringCchCopyAndCat) {
  struct Case {
    size_t cch;
    const WCHAR* src;
    HRESULT hr;
    const WCHAR* result;
  } cases[] = {
      {8, u"abc", S_OK, u"abc"},
      {4, u"abc", S_OK, u"abc"},                          // exact fit
      {3, u"abc", STRSAFE_E_INSUFFICIENT_BUFFER, u"ab"},  // truncated, terminated
      {1, u"abc", STRSAFE_E_INSUFFICIENT_BUFFER, u""},
  };
  for (const auto& c : cases) {
    WCHAR buf[8];
    // With no zero left in the array, the comparison below passes only if the call wrote its own
    // terminator.
    std::fill(std::begin(buf), std::end(buf), u'#');
    EXPECT_EQ(StringCchCopyW(buf, c.cch, c.src), c.hr) << c.cch;
    EXPECT_EQ(u16string(buf), c.result) << c.cch;
  }
  WCHAR buf[6] = u"ab";
  // With a size of zero there is no room even for a terminator, so the buffer keeps its old "ab".
  EXPECT_EQ(StringCchCopyW(buf, 0, u"x"), STRSAFE_E_INVALID_PARAMETER);
  EXPECT_EQ(u16string(buf), u"ab");
  // Six units leave room for three characters after "ab" plus the terminator, so "cde" is appended
  // and "f" is dropped.
  EXPECT_EQ(StringCchCatW(buf, 6, u"cdef"), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(u16string(buf), u"abcde");
  EXPECT_EQ(StringCbCopyW(buf, 4, u"xyz"), STRSAFE_E_INSUFFICIENT_BUFFER);  // 2 characters
  EXPECT_EQ(u16string(buf), u"x");

  // Starting from 99 shows that the failed call below really stores zero rather than leaving the
  // length alone.
  size_t len = 99;
  const WCHAR unterminated[3] = {u'a', u'b', u'c'};
  EXPECT_EQ(StringCchLengthW(unterminated, 3, &len), STRSAFE_E_INVALID_PARAMETER);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(StringCchLengthA("abcd", 10, &len), S_OK);
  EXPECT_EQ(len, 4u);
}

TEST(Strings, FormattingConversions) {
  using cvx::base::FormatW;
  EXPECT_EQ(FormatW(u"%s - %d %u", u"name", -5, 7u), u"name - -5 7");
  EXPECT_EQ(FormatW(u"%lu|%ld|%x|%X", 4000000000u, LONG(-7), 255, 0xABCu), u"4000000000|-7|ff|ABC");
  EXPECT_EQ(FormatW(u"[j%04d]-[p%02d].bmp", 12, 3), u"[j0012]-[p03].bmp");
  EXPECT_EQ(FormatW(u"%04x-", 0x2a), u"002a-");
  EXPECT_EQ(FormatW(u"%.2f|%1.2lf|%.3lf s", 3.14159, 2.5, 0.125), u"3.14|2.50|0.125 s");
  // On an integer the precision is a minimum digit count, so 5 becomes 05; 2.5 with no decimals
  // rounds to its even neighbour, 2.
  EXPECT_EQ(FormatW(u"%1.2ld|%1.0f", LONG(5), 2.5), u"05|2");
  // In a wide format %S takes a narrow string, and its byte E9 becomes the single character
  // U+00E9.
  EXPECT_EQ(FormatW(u"%c%c|%ls|%hs|%S", u'Z', u'\u00e9', u"wide", "narrow", "\xe9t\xe9"),
            u"Z\u00e9|wide|narrow|\u00e9t\u00e9");
  EXPECT_EQ(FormatW(u"[%-5s][%5s][%.2s][%*d]", u"ab", u"ab", u"abcdef", 4, 9), u"[ab   ][   ab][ab][   9]");
  EXPECT_EQ(FormatW(u"%I64d|%lld|%zu|%%", LONGLONG(-1) << 40, 1LL, size_t(3)), u"-1099511627776|1|3|%");
  EXPECT_EQ(FormatW(u"%s", static_cast<const WCHAR*>(nullptr)), u"(null)");
  // In the narrow formatter %S means a wide string instead, and U+00FC comes out as the single
  // byte FC.
  EXPECT_EQ(cvx::base::FormatA("%s=%S", "key", u"\u00fc"), "key=\xfc");
}

TEST(Strings, BoundedFormatting) {
  WCHAR small[5];
  EXPECT_EQ(StringCchPrintfW(small, 5, u"%d", 123456), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(u16string(small), u"1234");
  // Cut output is reported as -1, yet the buffer still holds a terminated prefix; output that fits
  // returns its length, as with 42 below.
  EXPECT_EQ(swprintf(small, 5, u"%s", u"toolong"), -1);
  EXPECT_EQ(u16string(small), u"tool");
  EXPECT_EQ(swprintf(small, 5, u"%d", 42), 2);

  // wsprintfW stops at 1024 characters including the terminator.
  u16string big(2000, u'x');
  std::vector<WCHAR> out(2000, u'#');
  EXPECT_EQ(wsprintfW(out.data(), u"%s", big.c_str()), 1023);
  EXPECT_EQ(out[1023], 0);
  EXPECT_EQ(out[1024], u'#');
}

TEST(Strings, CompareStringOrdersLikeAWordSort) {
  struct Case {
    const WCHAR* a;
    const WCHAR* b;
    DWORD flags;
    int expected;
  } cases[] = {
      {u"abc", u"ABC", NORM_IGNORECASE, CSTR_EQUAL},
      {u"a", u"B", 0, CSTR_LESS_THAN},            // letters, not code units
      {u"a", u"A", 0, CSTR_LESS_THAN},            // small before capital
      {u"\u00e9t\u00e9", u"ETE", NORM_IGNORECASE | NORM_IGNORENONSPACE, CSTR_EQUAL},
      {u"\u00e9", u"f", 0, CSTR_LESS_THAN},       // accents are a second level
      {u"coop", u"co-op", 0, CSTR_LESS_THAN},     // the hyphen only breaks ties
      {u"co-op", u"cop", 0, CSTR_LESS_THAN},
      {u"9", u"a", 0, CSTR_LESS_THAN},
      {u"file10", u"file2", 0, CSTR_LESS_THAN},
      {u"file10", u"file2", SORT_DIGITSASNUMBERS, CSTR_GREATER_THAN},
      {u"a.b", u"ab", NORM_IGNORESYMBOLS, CSTR_EQUAL},
      {u"Stra\u00dfe", u"STRASSE", NORM_IGNORECASE, CSTR_EQUAL},
      {u"a-z", u"ab", 0, CSTR_GREATER_THAN},      // an ignored hyphen is not a symbol
      {u"a-z", u"ab", SORT_STRINGSORT, CSTR_LESS_THAN},  // ... unless it is one
      {u"x9", u"x10", SORT_DIGITSASNUMBERS, CSTR_LESS_THAN},
      {u"a.z", u"ab", NORM_IGNORESYMBOLS, CSTR_GREATER_THAN},
      {u"_b", u"a", 0, CSTR_LESS_THAN},           // symbols before letters
      {u"ab\u00e9", u"ab\u00e9", 0, CSTR_EQUAL},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, c.flags, c.a, -1, c.b, -1), c.expected)
        << cvx::base::WideToUtf8(c.a) << " vs " << cvx::base::WideToUtf8(c.b);
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, u"abX", 2, u"ab", -1), CSTR_EQUAL);
  EXPECT_EQ(lstrcmpiW(u"Letter", u"LETTER"), 0);
  EXPECT_LT(lstrcmpW(u"apple", u"Banana"), 0);
  // Ordinal comparison uses code unit values: a is 0x61 and B is 0x42, the reverse of the word
  // order above.
  EXPECT_EQ(CompareStringOrdinal(u"a", -1, u"B", -1, FALSE), CSTR_GREATER_THAN);
}

TEST(Strings, CaseMapping) {
  WCHAR text[] = u"stra\u00dfe \u00e9t\u00e9 \u0101 \u043c\u0438\u0440";
  // The text is changed in place, and the sharp s stays a single unit instead of growing to SS.
  CharUpperW(text);
  EXPECT_EQ(u16string(text), u"STRA\u00dfE \u00c9T\u00c9 \u0100 \u041c\u0418\u0420");
  CharLowerW(text);
  EXPECT_EQ(u16string(text), u"stra\u00dfe \u00e9t\u00e9 \u0101 \u043c\u0438\u0440");
  // A character passed in the low word of the pointer.
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(CharUpperW(reinterpret_cast<LPWSTR>(ULONG_PTR(u'q')))), ULONG_PTR(u'Q'));
  EXPECT_TRUE(IsCharAlphaW(u'\u00e9'));
  EXPECT_FALSE(IsCharAlphaW(u'7'));
}

TEST(Strings, RuntimeHelpers) {
  EXPECT_EQ(_wtol(u"  -42abc"), -42);
  EXPECT_EQ(_wtoi(u"x"), 0);
  WCHAR* end = nullptr;
  // The digits 1F give 16 + 15 = 31, and end stops at the z, four units in, past the 0x prefix.
  const WCHAR* num = u"0x1Fz";
  EXPECT_EQ(wcstol(num, &end, 16), 31);
  EXPECT_EQ(end, num + 4);
  EXPECT_EQ(_wcsicmp(u"Abc", u"aBC"), 0);
  EXPECT_LT(wcscmp(u"a", u"b"), 0);
  const WCHAR* path = u"C:\\dir\\file.txt";
  EXPECT_EQ(u16string(wcsrchr(path, u'\\')), u"\\file.txt");
  EXPECT_EQ(u16string(wcsstr(path, u"file")), u"file.txt");
  WCHAR dest[4];
  EXPECT_EQ(wcscpy_s(dest, 4, u"abcd"), 34);  // ERANGE, destination emptied
  EXPECT_EQ(dest[0], 0);
  // With _TRUNCATE the copy keeps the three characters that fit and returns 80, rather than
  // emptying the buffer as wcscpy_s did.
  EXPECT_EQ(wcsncpy_s(dest, 4, u"abcd", _TRUNCATE), 80);
  EXPECT_EQ(u16string(dest), u"abc");
}

}  // namespace
