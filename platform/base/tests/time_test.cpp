/*
 * Checks date conversion, zone rules, the test clock, the import of the host's zone and the
 * performance and thread counters. Small builders make dates, yearly rules and two zones, one per
 * hemisphere, which the tests feed to the Win32 calls. The clock and zone set through cvx::testing
 * outlast a test, so the fixture returns to the host's own after each one.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/testing.h"
#include "platform/windows.h"

namespace {

// Values are not checked, so impossible dates such as 29 February 2009 can be built on purpose.
// wDayOfWeek stays 0 whatever the date.
SYSTEMTIME St(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  SYSTEMTIME st{};
  st.wYear = WORD(y);
  st.wMonth = WORD(mo);
  st.wDay = WORD(d);
  st.wHour = WORD(h);
  st.wMinute = WORD(mi);
  st.wSecond = WORD(s);
  st.wMilliseconds = WORD(ms);
  return st;
}

// A yearly rule: the `week`-th (5 = last) `weekday` of `month` at `hour`.
SYSTEMTIME Rule(int month, int week, int weekday, int hour) {
  // wYear stays 0, which marks a yearly rule instead of a single date; only then is wDay a week
  // count. Rule(3, 5, 0, 2) is the last Sunday of March at 02:00.
  SYSTEMTIME r{};
  r.wMonth = WORD(month);
  r.wDay = WORD(week);
  r.wDayOfWeek = WORD(weekday);
  r.wHour = WORD(hour);
  return r;
}

// Biases are minutes to add to local time to get UTC, so -60 is UTC+1 and the daylight part makes
// it -120, UTC+2. Switch hours are in the local time in force just before: 02:00 standard and
// 03:00 daylight are both 01:00 UTC.
TIME_ZONE_INFORMATION CentralEurope() {
  TIME_ZONE_INFORMATION z = cvx::testing::FixedTimeZone(-60, u"W. Europe Standard Time");
  z.DaylightBias = -60;
  z.DaylightDate = Rule(3, 5, 0, 2);
  z.StandardDate = Rule(10, 5, 0, 3);
  return z;
}

// Daylight time starts in October and ends in April, so its period runs across the new year and a
// plain "between the two dates" test would be wrong.
TIME_ZONE_INFORMATION Sydney() {
  TIME_ZONE_INFORMATION z = cvx::testing::FixedTimeZone(-600, u"AUS Eastern Standard Time");
  z.DaylightBias = -60;
  z.DaylightDate = Rule(10, 1, 0, 2);
  z.StandardDate = Rule(4, 1, 0, 3);
  return z;
}

class Time : public ::testing::Test {
 protected:
  void TearDown() override {
    cvx::testing::UseHostClock();
    cvx::testing::UseHostTimeZone();
  }
};

TEST_F(Time, FileTimeAndSystemTimeConvert) {
  FILETIME ft{};
  SYSTEMTIME in = St(2009, 7, 4, 12, 34, 56, 789);
  ASSERT_TRUE(SystemTimeToFileTime(&in, &ft));
  // Counts 100 ns units since 1601; the 789 ms are the final 7890000.
  EXPECT_EQ(cvx::base::FileTimeToU64(ft), 128911844967890000ULL);
  SYSTEMTIME out{};
  ASSERT_TRUE(FileTimeToSystemTime(&ft, &out));
  EXPECT_EQ(out.wYear, 2009);
  // The input said 0, so the weekday was computed from the date.
  EXPECT_EQ(out.wDayOfWeek, 6);  // Saturday
  EXPECT_EQ(out.wMilliseconds, 789);
  FILETIME zero{0, 0};
  ASSERT_TRUE(FileTimeToSystemTime(&zero, &out));
  EXPECT_EQ(out.wYear, 1601);
  EXPECT_EQ(out.wDayOfWeek, 1);  // Monday

  // One date each for a missing leap day, month 13, a 31st in a 30-day month, a year before 1601
  // and hour 24.
  for (SYSTEMTIME bad : {St(2009, 2, 29), St(2009, 13, 1), St(2009, 4, 31), St(1600, 12, 31), St(2009, 1, 1, 24)})
    EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft)) << bad.wYear << "-" << bad.wMonth << "-" << bad.wDay;
  SYSTEMTIME leap = St(2008, 2, 29);
  EXPECT_TRUE(SystemTimeToFileTime(&leap, &ft));
  FILETIME later = ft;
  later.dwLowDateTime += 1;
  EXPECT_EQ(CompareFileTime(&ft, &later), -1);
  EXPECT_EQ(CompareFileTime(&later, &ft), 1);
  EXPECT_EQ(CompareFileTime(&ft, &ft), 0);
}

TEST_F(Time, ZoneRulesAtTheirEdges) {
  // The switch cases sit on either side of 01:00 UTC. In March 00:59 is 01:59 local and one minute
  // later it is 03:00; in October 02:59 is followed by 02:00.
  struct Case {
    TIME_ZONE_INFORMATION zone;
    SYSTEMTIME utc;
    int localDay, localHour, localMinute;
  } cases[] = {
      {CentralEurope(), St(2009, 1, 15, 10), 15, 11, 0},
      {CentralEurope(), St(2009, 7, 4, 10), 4, 12, 0},
      {CentralEurope(), St(2009, 3, 29, 0, 59), 29, 1, 59},  // last Sunday of March
      {CentralEurope(), St(2009, 3, 29, 1, 0), 29, 3, 0},
      {CentralEurope(), St(2009, 10, 25, 0, 59), 25, 2, 59},  // last Sunday of October
      {CentralEurope(), St(2009, 10, 25, 1, 0), 25, 2, 0},
      {Sydney(), St(2009, 1, 15, 0), 15, 11, 0},  // southern summer
      {Sydney(), St(2009, 7, 15, 0), 15, 10, 0},
  };
  for (const auto& c : cases) {
    SYSTEMTIME local{};
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(&c.zone, &c.utc, &local));
    EXPECT_EQ(local.wDay, c.localDay) << c.utc.wMonth << "/" << c.utc.wDay << " " << c.utc.wHour;
    EXPECT_EQ(local.wHour, c.localHour) << c.utc.wMonth << "/" << c.utc.wDay << " " << c.utc.wHour;
    EXPECT_EQ(local.wMinute, c.localMinute);
    SYSTEMTIME back{};
    ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(&c.zone, &local, &back));
    // Only the 00:59 UTC row is exempt. The 01:00 row is still checked, so a repeated 02:00 must
    // be read as standard time.
    if (!(c.utc.wMonth == 10 && c.utc.wHour == 0)) {  // 02:xx happens twice that night
      EXPECT_EQ(back.wHour, c.utc.wHour);
    }
  }
}

TEST_F(Time, TestClockDrivesLocalTimeAndCurrentBias) {
  cvx::testing::SetTimeZone(CentralEurope());
  cvx::testing::SetFixedTime(St(2009, 7, 4, 22, 30));
  SYSTEMTIME now{}, local{};
  GetSystemTime(&now);
  GetLocalTime(&local);
  EXPECT_EQ(now.wHour, 22);
  // 22:30 UTC plus two hours is 00:30 on the next day.
  EXPECT_EQ(local.wDay, 5);
  EXPECT_EQ(local.wHour, 0);
  TIME_ZONE_INFORMATION z{};
  EXPECT_EQ(GetTimeZoneInformation(&z), DWORD(TIME_ZONE_ID_DAYLIGHT));
  // Bias leaves out the daylight part, even while daylight time is in force.
  EXPECT_EQ(z.Bias, -60);
  // FileTimeToLocalFileTime applies the bias in force now, even to a winter date.
  SYSTEMTIME winter = St(2009, 1, 15, 10);
  FILETIME ft{}, lft{};
  SystemTimeToFileTime(&winter, &ft);
  ASSERT_TRUE(FileTimeToLocalFileTime(&ft, &lft));
  SYSTEMTIME shown{};
  FileTimeToSystemTime(&lft, &shown);
  // July's two hours give 12; January's own rule would have given 11.
  EXPECT_EQ(shown.wHour, 12);

  // A zone without switch dates reports TIME_ZONE_ID_UNKNOWN, and a bias of 300 turns 22:30 into
  // 17:30.
  cvx::testing::SetTimeZone(cvx::testing::FixedTimeZone(300));
  EXPECT_EQ(GetTimeZoneInformation(&z), DWORD(TIME_ZONE_ID_UNKNOWN));
  GetLocalTime(&local);
  EXPECT_EQ(local.wHour, 17);
}

TEST_F(Time, HostZoneBecomesYearlyRules) {
  if (access("/usr/share/zoneinfo/Europe/Berlin", R_OK) != 0) GTEST_SKIP() << "no zone data";
  const char* old = getenv("TZ");
  // Copied because setenv may invalidate the pointer getenv returned.
  std::string saved = old ? old : "";
  setenv("TZ", "Europe/Berlin", 1);
  cvx::testing::UseHostTimeZone();
  TIME_ZONE_INFORMATION z{};
  GetTimeZoneInformation(&z);
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  // Makes the C library pick up the restored TZ.
  tzset();
  EXPECT_EQ(z.Bias, -60);
  EXPECT_EQ(z.DaylightBias, -60);
  EXPECT_EQ(z.DaylightDate.wMonth, 3);
  EXPECT_EQ(z.DaylightDate.wDay, 5);
  EXPECT_EQ(z.DaylightDate.wDayOfWeek, 0);
  EXPECT_EQ(z.DaylightDate.wHour, 2);
  EXPECT_EQ(z.StandardDate.wMonth, 10);
  EXPECT_EQ(z.StandardDate.wDay, 5);
  EXPECT_EQ(z.StandardDate.wHour, 3);
}

TEST_F(Time, CountersAndThreadTimes) {
  LARGE_INTEGER f{}, a{}, b{};
  ASSERT_TRUE(QueryPerformanceFrequency(&f));
  EXPECT_EQ(f.QuadPart, 10000000);
  QueryPerformanceCounter(&a);
  // volatile keeps the loop from being optimized away. The counter may still not have moved, hence
  // GE below.
  volatile double sink = 0;
  for (int i = 0; i < 100000; ++i) sink = sink + i * 0.5;
  QueryPerformanceCounter(&b);
  EXPECT_GE(b.QuadPart, a.QuadPart);
  FILETIME created{}, exited{}, kernel{}, user{};
  ASSERT_TRUE(GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user));
  EXPECT_EQ(cvx::base::FileTimeToU64(exited), 0u);
  EXPECT_GT(cvx::base::FileTimeToU64(created), 0u);
  HANDLE t = CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, 0, nullptr);
  // The exit time is set only once the thread has ended; read too early it could be 0 and fail the
  // comparison.
  WaitForSingleObject(t, INFINITE);
  ASSERT_TRUE(GetThreadTimes(t, &created, &exited, &kernel, &user));
  EXPECT_GE(cvx::base::FileTimeToU64(exited), cvx::base::FileTimeToU64(created));
  CloseHandle(t);
}

}  // namespace
