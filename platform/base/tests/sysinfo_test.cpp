/*
 * Exercises the Win32 system-information calls (version, locale, formatting, names, environment,
 * debug output) against values that tests set through cvx::testing. A typical test reads a
 * default, changes the setting, then reads it again through the public call. Settings outlast a
 * test body, so the fixture resets the base afterwards; otherwise the checks on defaults would
 * depend on test order.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/testing.h"
#include "platform/windows.h"

namespace {

class SysInfo : public ::testing::Test {
 protected:
  void TearDown() override { cvx::testing::ResetBase(); }
  // Calls twice: the first call, with no buffer, returns the length including the terminator, and
  // the second fills a string of that length. For "US" n is 3 and the result is cut to 2. A failed
  // lookup yields "<error>", which makes the caller's comparison fail with readable text.
  static std::u16string Locale(LCID lcid, LCTYPE type) {
    int n = GetLocaleInfoW(lcid, type, nullptr, 0);
    if (n <= 0) return u"<error>";
    std::u16string s(size_t(n), u'\0');
    EXPECT_EQ(GetLocaleInfoW(lcid, type, s.data(), n), n);
    s.resize(size_t(n - 1));
    return s;
  }
};

TEST_F(SysInfo, VersionFollowsTheSetting) {
  OSVERSIONINFOEXW ex{};
  ex.dwOSVersionInfoSize = sizeof ex;
  // The extended record begins with the same members as OSVERSIONINFOW, which is what makes the
  // cast work. The size member tells the call which of the two it was given, so it must be set
  // first.
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&ex)));
  EXPECT_EQ(ex.dwMajorVersion, 6u);
  EXPECT_EQ(ex.dwMinorVersion, 1u);
  EXPECT_EQ(ex.dwBuildNumber, 7601u);
  EXPECT_EQ(ex.dwPlatformId, DWORD(VER_PLATFORM_WIN32_NT));
  EXPECT_EQ(std::u16string(ex.szCSDVersion), u"Service Pack 1");
  EXPECT_EQ(ex.wServicePackMajor, 1);
  EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);
  SYSTEM_INFO si{};
  GetNativeSystemInfo(&si);
  EXPECT_EQ(si.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);

  cvx::testing::OsVersion xp;
  xp.major = 5;
  xp.minor = 1;
  xp.build = 2600;
  xp.servicePack = u"Service Pack 3";
  xp.is64Bit = false;
  cvx::testing::SetOsVersion(xp);
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
  ASSERT_TRUE(GetVersionExW(&v));
  EXPECT_EQ(v.dwMajorVersion, 5u);
  EXPECT_EQ(std::u16string(v.szCSDVersion), u"Service Pack 3");
  // Major version in the low byte, minor in the next, build in the high word: 5, 1 and 2600 give
  // 0x0A280105.
  EXPECT_EQ(GetVersion(), 5u | (1u << 8) | (2600u << 16));
  GetNativeSystemInfo(&si);
  EXPECT_EQ(si.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_INTEL);

  // 12 is the size of neither version record, so the call has to refuse it.
  v.dwOSVersionInfoSize = 12;
  EXPECT_FALSE(GetVersionExW(&v));
}

TEST_F(SysInfo, LanguagesAndLocaleItems) {
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0409);
  EXPECT_EQ(Locale(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY), u"1");
  EXPECT_EQ(Locale(LOCALE_USER_DEFAULT, LOCALE_SISO3166CTRYNAME), u"US");
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME, nullptr, 0), 3);  // "en" + terminator

  // The two settings get different values, so a call that reads the wrong one shows up.
  cvx::testing::SetUiLanguage(0x0411);
  cvx::testing::SetUserLocale(0x0407);
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0411);
  EXPECT_EQ(GetUserDefaultLangID(), 0x0407);
  // LOCALE_NOUSEROVERRIDE is a flag bit on top of the item number and must not disturb the lookup.
  EXPECT_EQ(Locale(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY | LOCALE_NOUSEROVERRIDE), u"49");
  EXPECT_EQ(Locale(LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME), u"de");
  // An explicit LCID wins over the user locale, which is still German here.
  EXPECT_EQ(Locale(0x0411, LOCALE_SISO3166CTRYNAME), u"JP");
  EXPECT_EQ(Locale(MAKELCID(MAKELANGID(LANG_FRENCH, SUBLANG_NEUTRAL), 0), LOCALE_ICOUNTRY), u"33");
  DWORD number = 0;
  // With LOCALE_RETURN_NUMBER the buffer receives a DWORD, but its size is still given in
  // characters: 4 bytes are 2 WCHARs, for the argument and the result alike.
  EXPECT_EQ(GetLocaleInfoW(0x0409, LOCALE_IMEASURE | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&number), 2), 2);
  EXPECT_EQ(number, 1u);
  WCHAR small[2];
  EXPECT_EQ(GetLocaleInfoW(0x0409, LOCALE_SENGLANGUAGE, small, 2), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(GetLocaleInfoW(0x0409, 0xFFFF, small, 2), 0);
  EXPECT_EQ(GetLocaleInfoW(0x7777, LOCALE_ICOUNTRY, small, 2), 0);
}

TEST_F(SysInfo, DateAndNumberFormats) {
  // The third member is the day of week, left at 0 (Sunday) although the date is a Saturday.
  // "dddd" must therefore work the weekday out from the date.
  SYSTEMTIME date{2009, 7, 0, 4, 0, 0, 0, 0};
  WCHAR buf[64];
  struct Case {
    LCID lcid;
    // A null format selects the locale's short date. Quoted text is copied as it stands, so the d
    // in 'day' is no day number, and a doubled quote gives one apostrophe.
    const WCHAR* format;
    const WCHAR* expected;
  } dates[] = {
      {0x0409, nullptr, u"7/4/2009"},
      {0x0407, nullptr, u"04.07.2009"},
      {0x0411, nullptr, u"2009/07/04"},
      {0x0409, u"dddd, MMM d ''yy", u"Saturday, Jul 4 '09"},
      {0x0409, u"'day' d", u"day 4"},
  };
  for (const auto& c : dates) {
    ASSERT_GT(GetDateFormatW(c.lcid, 0, &date, c.format, buf, 64), 0);
    EXPECT_EQ(std::u16string(buf), c.expected);
  }
  SYSTEMTIME bad{2009, 2, 0, 30, 0, 0, 0, 0};
  EXPECT_EQ(GetDateFormatW(0x0409, 0, &bad, nullptr, buf, 64), 0);

  // The null format passed below means the locale's own separators and two decimals. The rows
  // cover rounding a half away from zero (-0.125 to -0.13), a carry that creates a new group
  // (999.999 to 1,000.00) and a missing leading zero.
  struct Number {
    LCID lcid;
    const WCHAR* value;
    const WCHAR* expected;
  } numbers[] = {
      {0x0409, u"1234567.5", u"1,234,567.50"},
      {0x0407, u"1234.5", u"1.234,50"},
      {0x0409, u"-0.125", u"-0.13"},
      {0x0409, u"999.999", u"1,000.00"},
      {0x0409, u".5", u"0.50"},
  };
  for (const auto& c : numbers) {
    ASSERT_GT(GetNumberFormatW(c.lcid, 0, c.value, nullptr, buf, 64), 0) << cvx::base::WideToUtf8(c.value);
    EXPECT_EQ(std::u16string(buf), c.expected);
  }
  EXPECT_EQ(GetNumberFormatW(0x0409, 0, u"12a", nullptr, buf, 64), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(SysInfo, UserAndComputerNames) {
  cvx::testing::SetUserName(u"jsmith");
  cvx::testing::SetComputerName(u"OFFICE-PC");
  WCHAR buf[32];
  // Sizes count characters. "jsmith" needs 6 plus the terminator, so 3 fails and the needed 7 is
  // written back.
  DWORD size = 3;
  EXPECT_FALSE(GetUserNameW(buf, &size));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(size, 7u);
  size = 32;
  ASSERT_TRUE(GetUserNameW(buf, &size));
  EXPECT_EQ(size, 7u);  // with the terminator
  EXPECT_EQ(std::u16string(buf), u"jsmith");
  size = 32;
  ASSERT_TRUE(GetComputerNameW(buf, &size));
  EXPECT_EQ(size, 9u);  // without it
  EXPECT_EQ(std::u16string(buf), u"OFFICE-PC");
  // On failure the computer name call reports 10, with the terminator, though on success it
  // reported 9. Its error code also differs from the one GetUserNameW sets.
  size = 4;
  EXPECT_FALSE(GetComputerNameW(buf, &size));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_BUFFER_OVERFLOW));
  EXPECT_EQ(size, 10u);
  // The name set above also shows through the environment, so the two sources agree.
  DWORD n = GetEnvironmentVariableW(u"username", buf, 32);
  EXPECT_EQ(std::u16string(buf, n), u"jsmith");
}

TEST_F(SysInfo, Environment) {
  WCHAR buf[64];
  EXPECT_EQ(GetEnvironmentVariableW(u"systemroot", buf, 64), 10u);
  EXPECT_EQ(std::u16string(buf), u"C:\\Windows");
  EXPECT_EQ(GetEnvironmentVariableW(u"SystemRoot", buf, 5), 11u);  // size needed
  EXPECT_EQ(GetEnvironmentVariableW(u"HOME", buf, 64), 0u);  // not the host's environment
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ENVVAR_NOT_FOUND));

  cvx::testing::SetEnvironmentValue(u"CVX_Mode", u"test");
  // The count includes the terminator: 29 characters plus 1. An undefined name and a lone percent
  // sign stay in the text unchanged.
  EXPECT_EQ(ExpandEnvironmentStringsW(u"%cvx_mode%-%windir%\\x %NOPE% 100%", buf, 64), 30u);
  EXPECT_EQ(std::u16string(buf), u"test-C:\\Windows\\x %NOPE% 100%");
  EXPECT_EQ(ExpandEnvironmentStringsW(u"%cvx_mode%", buf, 2), 5u);
  // A null value deletes the variable, and the lookup below ignores case.
  ASSERT_TRUE(SetEnvironmentVariableW(u"CVX_MODE", nullptr));
  EXPECT_EQ(GetEnvironmentVariableW(u"cvx_mode", buf, 64), 0u);
  EXPECT_FALSE(SetEnvironmentVariableW(u"A=B", u"x"));
  cvx::testing::SetEnvironmentValue(u"TEMP", u"D:\\Scratch");
  // Puts the default TEMP back; its 15 characters cannot be the 10 of "D:\Scratch".
  cvx::testing::ResetEnvironment();
  EXPECT_EQ(GetEnvironmentVariableW(u"TEMP", buf, 64), 15u);
}

TEST_F(SysInfo, DebugOutputIsCaptured) {
  // Drops lines left by earlier code, which would spoil the count below.
  cvx::testing::ClearDebugOutput();
  OutputDebugStringW(u"first");
  OutputDebugStringA("second \xe9");
  EXPECT_EQ(cvx::testing::DebugOutput().size(), 2u);
  // Taking the lines also empties the store, whereas DebugOutput above only looks at it.
  auto lines = cvx::testing::TakeDebugOutput();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], u"first");
  EXPECT_EQ(lines[1], u"second \u00e9");
  EXPECT_TRUE(cvx::testing::DebugOutput().empty());
}

}  // namespace
