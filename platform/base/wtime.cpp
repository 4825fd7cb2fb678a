/*
 * Serves one clock and one time zone to a whole process and converts between tick counts, calendar
 * fields and local time. Time readings start in Now(), which takes the host clock or the one set
 * by the test controls, and conversions go through ToSystemTime and FromSystemTime. Local time is
 * worked out by subtracting the bias that BiasAt finds from the zone's yearly rules. Clock mode
 * and zone sit in one TimeState behind a mutex that is not recursive, so code holding it must not
 * call Now() or CurrentZone(). Tick counters and CPU times bypass that state.
 */
#include "platform/base/wtime.h"

#include <sys/resource.h>
#include <time.h>

#include <cstring>
#include <mutex>

#include "platform/base/error.h"
#include "platform/base/kobject.h"
#include "platform/base/thread_internal.h"
#include "platform/testing.h"

using cvx::base::Fail;

namespace cvx::base {
namespace {

constexpr ULONGLONG kTicksPerSecond = 10000000ULL;
constexpr ULONGLONG kTicksPerMinute = 60 * kTicksPerSecond;
constexpr ULONGLONG kTicksPerDay = 86400 * kTicksPerSecond;
constexpr int64_t kUnixEpochSeconds = 11644473600LL;  // 1601-01-01 to 1970-01-01

enum class ClockMode { kHost, kFixed, kOffset };

// The lock guards every other field. `fixed` counts in kFixed mode and `offset` in kOffset mode;
// `zone` can be read once hostZoneKnown is set or hostZone is false.
struct TimeState {
  std::mutex lock;
  ClockMode mode = ClockMode::kHost;
  ULONGLONG fixed = 0;
  int64_t offset = 0;
  bool hostZone = true;
  bool hostZoneKnown = false;
  TIME_ZONE_INFORMATION zone{};
};

// The state is created on first use and never deleted, so it can be reached from static
// initialisers and during process exit, whatever the order of construction.
TimeState& Times() {
  static auto* state = new TimeState;
  return *state;
}

// The nanosecond part is cut down to whole 100 ns ticks, not rounded. The epoch shift is added in
// seconds, before scaling.
ULONGLONG HostNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return ULONGLONG(ts.tv_sec + kUnixEpochSeconds) * kTicksPerSecond + ULONGLONG(ts.tv_nsec) / 100;
}

// ---- calendar
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}
// Days since 1601-01-01 for a civil date.
int64_t DaysFromCivil(int y, int m, int d) {
  // Howard Hinnant's algorithm, shifted to the 1601 epoch.
  y -= m <= 2;
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls last. The `y - 399` makes the division round down for negative years.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Day of the March-based year, from 0: March 1 gives (0 + 2) / 5 = 0 and January 1 gives (153 *
  // 10 + 2) / 5 = 306. For 1970-01-01 era is 4 and doe 135080, so the result is 584388 + 135080 -
  // 719468 + 134774 = 134774.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + 134774;  // 134774 days from 1601 to 1970
}
// The inverse of DaysFromCivil, and it must keep the same two constants. It splits the days into
// 400-year eras of 146097 days, then finds year, month and day within the era.
void CivilFromDays(int64_t days, int* y, int* m, int* d) {
  int64_t z = days - 134774 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes out the leap days gathered so far before dividing by 365; without this the last days of
  // some years would be counted into the next.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = yoe + era * 400;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months from March: 0 is March, 9 December, 10 January and 11 February. The last two belong to
  // the next civil year, which is why the year is raised when the month is 1 or 2.
  const int64_t mp = (5 * doy + 2) / 153;
  *d = int(doy - (153 * mp + 2) / 5 + 1);
  *m = int(mp < 10 ? mp + 3 : mp - 9);
  *y = int(yy + (*m <= 2));
}

SYSTEMTIME ToSystemTime(ULONGLONG ft) {
  SYSTEMTIME st{};
  int64_t days = int64_t(ft / kTicksPerDay);
  ULONGLONG rest = ft % kTicksPerDay;
  int y, m, d;
  CivilFromDays(days, &y, &m, &d);
  st.wYear = WORD(y);
  st.wMonth = WORD(m);
  st.wDay = WORD(d);
  // Day 0 gives (0 + 1) % 7 = 1, Monday in a count where Sunday is 0. RuleTime uses the same
  // formula, so the two must agree.
  st.wDayOfWeek = WORD((days + 1) % 7);  // 1601-01-01 was a Monday
  st.wHour = WORD(rest / (3600 * kTicksPerSecond));
  st.wMinute = WORD(rest / kTicksPerMinute % 60);
  st.wSecond = WORD(rest / kTicksPerSecond % 60);
  st.wMilliseconds = WORD(rest / 10000 % 1000);
  return st;
}

bool FromSystemTime(const SYSTEMTIME& st, ULONGLONG* ft) {
  // The month is checked before DaysInMonth is called, which keeps its table index within 0 to 11.
  // On failure *ft is left untouched, and SetFixedTime relies on that.
  if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
      st.wDay > DaysInMonth(st.wYear, st.wMonth) || st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59 ||
      st.wMilliseconds > 999)
    return false;
  int64_t days = DaysFromCivil(st.wYear, st.wMonth, st.wDay);
  *ft = ULONGLONG(days) * kTicksPerDay + ULONGLONG(st.wHour) * 3600 * kTicksPerSecond +
        ULONGLONG(st.wMinute) * kTicksPerMinute + ULONGLONG(st.wSecond) * kTicksPerSecond +
        ULONGLONG(st.wMilliseconds) * 10000;
  return true;
}

// ---- zone rules
// The local time (in the clock the rule is written in) at which the rule
// fires in `year`.
ULONGLONG RuleTime(const SYSTEMTIME& rule, int year) {
  int day;
  // A rule with a year names a plain day of the month. Only its month, day and time are used, and
  // the day is cut to the month's length, so February 29 becomes 28 in a common year.
  if (rule.wYear != 0) {
    day = std::min<int>(rule.wDay, DaysInMonth(year, rule.wMonth));
  } else {
    int64_t first = DaysFromCivil(year, rule.wMonth, 1);
    int firstDow = int((first + 1) % 7);
    // Finds the first matching weekday, then adds whole weeks. For the last Sunday (wDayOfWeek 0,
    // wDay 5) of April 2024, which began on a Monday, this gives 1 + 6 + 28 = 35, and the loop
    // below steps back to 28.
    day = 1 + (rule.wDayOfWeek - firstDow + 7) % 7 + 7 * (std::max<int>(rule.wDay, 1) - 1);
    while (day > DaysInMonth(year, rule.wMonth)) day -= 7;
  }
  ULONGLONG t = ULONGLONG(DaysFromCivil(year, rule.wMonth, day)) * kTicksPerDay;
  return t + ULONGLONG(rule.wHour) * 3600 * kTicksPerSecond + ULONGLONG(rule.wMinute) * kTicksPerMinute +
         ULONGLONG(rule.wSecond) * kTicksPerSecond + ULONGLONG(rule.wMilliseconds) * 10000;
}

int64_t Minutes(LONG m) { return int64_t(m) * int64_t(kTicksPerMinute); }

// Both rule times are turned into UTC before comparing, so the answer doesn't depend on an
// ambiguous local hour. A zone lacking either date has no daylight time.
bool InDaylight(const TIME_ZONE_INFORMATION& z, ULONGLONG utc) {
  if (z.DaylightDate.wMonth == 0 || z.StandardDate.wMonth == 0) return false;
  ULONGLONG localStandard = ULONGLONG(int64_t(utc) - Minutes(z.Bias + z.StandardBias));
  // The rules are yearly, so the year must be the local one: near New Year it can differ from the
  // UTC year.
  int year = ToSystemTime(localStandard).wYear;
  // The start of daylight time is written in standard time, its end in daylight time.
  ULONGLONG dstStart = ULONGLONG(int64_t(RuleTime(z.DaylightDate, year)) + Minutes(z.Bias + z.StandardBias));
  // With Bias -60 and DaylightBias -60, an end written as 03:00 becomes 01:00 UTC. The start uses
  // StandardBias instead, so 02:00 also becomes 01:00 UTC.
  ULONGLONG dstEnd = ULONGLONG(int64_t(RuleTime(z.StandardDate, year)) + Minutes(z.Bias + z.DaylightBias));
  if (dstStart < dstEnd) return utc >= dstStart && utc < dstEnd;
  // Here daylight time runs across New Year, so the year holds one stretch of standard time in the
  // middle and everything outside it is daylight time.
  return !(utc >= dstEnd && utc < dstStart);  // southern hemisphere
}

LONG BiasAt(const TIME_ZONE_INFORMATION& z, ULONGLONG utc) {
  return z.Bias + (InDaylight(z, utc) ? z.DaylightBias : z.StandardBias);
}

// Writes at most 31 characters and a terminator, so `out` needs room for 32. Each byte is widened
// as it stands, and a null name gives an empty string.
void CopyName(WCHAR* out, const char* name) {
  size_t i = 0;
  for (; name && name[i] && i < 31; ++i) out[i] = WCHAR(static_cast<unsigned char>(name[i]));
  out[i] = 0;
}

// A rule "the n-th (5 = last) weekday of the month at hh:mm" for a local time.
SYSTEMTIME RuleFor(const struct tm& local) {
  SYSTEMTIME r{};
  r.wMonth = WORD(local.tm_mon + 1);
  r.wDayOfWeek = WORD(local.tm_wday);
  int week = (local.tm_mday - 1) / 7 + 1;
  // A date in the month's final seven days is recorded as "last", so the rule holds in other years
  // too. In a 31-day month the 25th gives 25 + 7 = 32 and becomes 5, while the 24th stays at week
  // 4.
  if (local.tm_mday + 7 > DaysInMonth(local.tm_year + 1900, local.tm_mon + 1)) week = 5;
  r.wDay = WORD(week);
  r.wHour = WORD(local.tm_hour);
  r.wMinute = WORD(local.tm_min);
  return r;
}

// The host's zone as rules for the current year.
TIME_ZONE_INFORMATION HostZone() {
  // CurrentZone calls this with the state lock held, so the year comes from time() rather than
  // Now(). A fixed or shifted test clock therefore has no effect on which year's rules are read.
  TIME_ZONE_INFORMATION z{};
  tzset();
  time_t now = time(nullptr);
  struct tm t {};
  localtime_r(&now, &t);
  int year = t.tm_year + 1900;
  struct tm jan {}, jul {};
  jan.tm_year = jul.tm_year = year - 1900;
  jan.tm_mday = jul.tm_mday = 1;
  jul.tm_mon = 6;
  // A negative tm_isdst makes mktime work out for itself whether daylight time applies on these
  // dates.
  jan.tm_isdst = jul.tm_isdst = -1;
  time_t tj = mktime(&jan), tjul = mktime(&jul);
  struct tm lj {}, ljul {};
  localtime_r(&tj, &lj);
  localtime_r(&tjul, &ljul);
  // January 1 and July 1 stand for the two halves of the year. The smaller offset is taken as
  // standard time, which works in both hemispheres and does not depend on tm_isdst.
  long stdOff = std::min(lj.tm_gmtoff, ljul.tm_gmtoff);
  long dstOff = std::max(lj.tm_gmtoff, ljul.tm_gmtoff);
  // tm_gmtoff is seconds east of UTC while Bias is minutes to add to local time, hence the sign
  // change: 3600 becomes -60.
  z.Bias = LONG(-stdOff / 60);
  const struct tm& stdTm = lj.tm_gmtoff == stdOff ? lj : ljul;
  const struct tm& dstTm = lj.tm_gmtoff == stdOff ? ljul : lj;
  CopyName(z.StandardName, stdTm.tm_zone);
  // With equal offsets the rule dates stay zero, and InDaylight takes a zero month as no daylight
  // time.
  if (stdOff == dstOff) {
    CopyName(z.DaylightName, stdTm.tm_zone);
    if (stdOff == 0 && (!stdTm.tm_zone || !std::strcmp(stdTm.tm_zone, "UTC") || !std::strcmp(stdTm.tm_zone, "GMT")))
      CopyName(z.StandardName, "Coordinated Universal Time");
    return z;
  }
  CopyName(z.DaylightName, dstTm.tm_zone);
  z.DaylightBias = LONG(-(dstOff - stdOff) / 60);
  // Find the two changes by stepping through the year an hour at a time.
  time_t start = tj;
  struct tm prev {};
  localtime_r(&start, &prev);
  for (time_t s = start + 3600; s < start + 367 * 86400; s += 3600) {
    struct tm cur {};
    localtime_r(&s, &cur);
    if (cur.tm_gmtoff != prev.tm_gmtoff) {
      // The moment of change, written in the clock in force before it.
      time_t change = s;
      // The hourly scan only shows that the change lies in the past hour, so this looks for the
      // first minute with the new offset. If no earlier minute has it, the change is at `s`
      // itself.
      for (time_t probe = s - 3600; probe < s; probe += 60) {
        struct tm p {};
        localtime_r(&probe, &p);
        if (p.tm_gmtoff == cur.tm_gmtoff) {
          change = probe;
          break;
        }
      }
      // Adding the old offset and reading the sum with gmtime_r gives the wall clock as it stood
      // before the change. A change at 01:00 UTC from offset 3600 is written as 02:00, the form
      // RuleTime expects.
      time_t before = change + (prev.tm_gmtoff - 0);
      struct tm wall {};
      gmtime_r(&before, &wall);
      if (cur.tm_gmtoff == dstOff)
        z.DaylightDate = RuleFor(wall);
      else
        z.StandardDate = RuleFor(wall);
    }
    prev = cur;
  }
  return z;
}

// The host zone is worked out on first need, since it scans a whole year, and kept until
// UseHostTimeZone clears it. The caller gets a copy and can use it without the lock.
TIME_ZONE_INFORMATION CurrentZone() {
  auto& s = Times();
  std::lock_guard<std::mutex> g(s.lock);
  if (s.hostZone && !s.hostZoneKnown) {
    s.zone = HostZone();
    s.hostZoneKnown = true;
  }
  return s.zone;
}

ULONGLONG ProcessStart() {
  static ULONGLONG start = HostNow();
  return start;
}
// Forces the start time to be taken during static initialisation; otherwise it would be the moment
// of the first GetProcessTimes call.
[[maybe_unused]] const ULONGLONG kProcessStartInit = ProcessStart();

ULONGLONG TimevalTicks(const timeval& tv) {
  return ULONGLONG(tv.tv_sec) * kTicksPerSecond + ULONGLONG(tv.tv_usec) * 10;
}

}  // namespace

ULONGLONG Now() {
  auto& s = Times();
  std::lock_guard<std::mutex> g(s.lock);
  switch (s.mode) {
    case ClockMode::kFixed:
      return s.fixed;
    case ClockMode::kOffset:
      // The sum is done in signed arithmetic because the offset may be negative.
      return ULONGLONG(int64_t(HostNow()) + s.offset);
    default:
      return HostNow();
  }
}

FILETIME FileTimeFromUnix(int64_t seconds, int64_t nanoseconds) {
  // Unix second 0 gives 116444736000000000 ticks. Times before 1601 come out negative and are
  // clamped to 0 below.
  int64_t ticks = (seconds + kUnixEpochSeconds) * int64_t(kTicksPerSecond) + nanoseconds / 100;
  return U64ToFileTime(ticks < 0 ? 0 : ULONGLONG(ticks));
}

// Nanoseconds are never negative, also before 1970: half a second before the Unix epoch gives
// seconds -1 and nanoseconds 500000000.
void FileTimeToUnix(const FILETIME& ft, int64_t* seconds, int64_t* nanoseconds) {
  ULONGLONG v = FileTimeToU64(ft);
  *seconds = int64_t(v / kTicksPerSecond) - kUnixEpochSeconds;
  *nanoseconds = int64_t(v % kTicksPerSecond) * 100;
}

}  // namespace cvx::base

using namespace cvx::base;

void GetSystemTimeAsFileTime(LPFILETIME ft) {
  if (ft) *ft = U64ToFileTime(Now());
}
void GetSystemTime(LPSYSTEMTIME st) {
  if (st) *st = ToSystemTime(Now());
}
void GetLocalTime(LPSYSTEMTIME st) {
  if (!st) return;
  // One reading serves both for choosing the bias and for the conversion, so a change of offset
  // between two readings cannot mix them.
  ULONGLONG utc = Now();
  *st = ToSystemTime(ULONGLONG(int64_t(utc) - Minutes(BiasAt(CurrentZone(), utc))));
}

BOOL FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st) {
  if (!ft || !st) return Fail(ERROR_INVALID_PARAMETER);
  ULONGLONG v = FileTimeToU64(*ft);
  // Values with the top bit set would turn negative in signed 64-bit arithmetic, so they are
  // refused.
  if (v >= 0x8000000000000000ULL) return Fail(ERROR_INVALID_PARAMETER);
  *st = ToSystemTime(v);
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft) {
  if (!st || !ft) return Fail(ERROR_INVALID_PARAMETER);
  ULONGLONG v;
  if (!FromSystemTime(*st, &v)) return Fail(ERROR_INVALID_PARAMETER);
  *ft = U64ToFileTime(v);
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* ft, LPFILETIME local) {
  if (!ft || !local) return Fail(ERROR_INVALID_PARAMETER);
  LONG bias = BiasAt(CurrentZone(), Now());
  *local = U64ToFileTime(ULONGLONG(int64_t(FileTimeToU64(*ft)) - Minutes(bias)));
  return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME ft) {
  if (!ft || !local) return Fail(ERROR_INVALID_PARAMETER);
  LONG bias = BiasAt(CurrentZone(), Now());
  *ft = U64ToFileTime(ULONGLONG(int64_t(FileTimeToU64(*local)) + Minutes(bias)));
  return TRUE;
}

BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* utc, LPSYSTEMTIME local) {
  if (!utc || !local) return Fail(ERROR_INVALID_PARAMETER);
  ULONGLONG u;
  if (!FromSystemTime(*utc, &u)) return Fail(ERROR_INVALID_PARAMETER);
  TIME_ZONE_INFORMATION z = zone ? *zone : CurrentZone();
  *local = ToSystemTime(ULONGLONG(int64_t(u) - Minutes(BiasAt(z, u))));
  return TRUE;
}

BOOL TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* local, LPSYSTEMTIME utc) {
  if (!utc || !local) return Fail(ERROR_INVALID_PARAMETER);
  ULONGLONG l;
  if (!FromSystemTime(*local, &l)) return Fail(ERROR_INVALID_PARAMETER);
  TIME_ZONE_INFORMATION z = zone ? *zone : CurrentZone();
  // Try standard time first; use daylight time when that reading falls in it.
  ULONGLONG asStandard = ULONGLONG(int64_t(l) + Minutes(z.Bias + z.StandardBias));
  ULONGLONG result = asStandard;
  // With Bias -60 and DaylightBias -60, noon in July reads as 11:00 UTC in standard time, falls in
  // daylight time and becomes 10:00 UTC. In the hour repeated at the end of daylight time, the
  // standard reading wins.
  if (InDaylight(z, asStandard)) result = ULONGLONG(int64_t(l) + Minutes(z.Bias + z.DaylightBias));
  *utc = ToSystemTime(result);
  return TRUE;
}

DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION out) {
  if (!out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return TIME_ZONE_ID_INVALID;
  }
  *out = CurrentZone();
  if (out->DaylightDate.wMonth == 0) return TIME_ZONE_ID_UNKNOWN;
  return InDaylight(*out, Now()) ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

// Both pointers must be valid, as they are read unchecked. The halves are joined first so that the
// comparison covers all 64 bits.
LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
  ULONGLONG x = FileTimeToU64(*a), y = FileTimeToU64(*b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

namespace {
ULONGLONG Monotonic100ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ULONGLONG(ts.tv_sec) * 10000000ULL + ULONGLONG(ts.tv_nsec) / 100;
}
}  // namespace

// Keeps the low 32 bits, so the value wraps to 0 after about 49.7 days.
DWORD GetTickCount() { return DWORD(GetTickCount64()); }
ULONGLONG GetTickCount64() { return Monotonic100ns() / 10000; }
BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) return Fail(ERROR_INVALID_PARAMETER);
  count->QuadPart = LONGLONG(Monotonic100ns());
  return TRUE;
}
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) return Fail(ERROR_INVALID_PARAMETER);
  // Must match the unit of Monotonic100ns: 10000000 counts of 100 ns make one second.
  frequency->QuadPart = 10000000;
  return TRUE;
}

BOOL GetThreadTimes(HANDLE h, LPFILETIME creation, LPFILETIME exitTime, LPFILETIME kernel, LPFILETIME user) {
  auto thread = ReferenceHandleAs<ThreadObject>(h);
  if (!thread) return FALSE;
  if (!creation || !exitTime || !kernel || !user) return Fail(ERROR_INVALID_PARAMETER);
  ULONGLONG k = 0, u = 0;
  auto lock = LockWaitState();
  // A finished thread has no clock left to ask, so the totals saved at its end are reported.
  if (thread->finished) {
    k = thread->finalKernelTime;
    u = thread->finalUserTime;
  } else if (thread->tid == CurrentThreadId()) {
    struct rusage usage {};
    if (getrusage(RUSAGE_THREAD, &usage) == 0) {
      u = TimevalTicks(usage.ru_utime);
      k = TimevalTicks(usage.ru_stime);
    }
  } else {
    // The thread cannot end while the wait lock is held (its end is recorded
    // under it), so its clock is still valid here.
    clockid_t clock;
    timespec ts{};
    // This clock gives a single total for the thread, so all of it is reported as user time and
    // kernel time stays 0. If either call fails, both stay 0.
    if (pthread_getcpuclockid(thread->thread, &clock) == 0 && clock_gettime(clock, &ts) == 0)
      u = ULONGLONG(ts.tv_sec) * 10000000ULL + ULONGLONG(ts.tv_nsec) / 100;
  }
  *creation = U64ToFileTime(thread->creationTime);
  *exitTime = U64ToFileTime(thread->finished ? thread->exitTime : 0);
  *kernel = U64ToFileTime(k);
  *user = U64ToFileTime(u);
  return TRUE;
}

BOOL GetProcessTimes(HANDLE h, LPFILETIME creation, LPFILETIME exitTime, LPFILETIME kernel, LPFILETIME user) {
  auto process = ReferenceHandle(h);
  // Only a handle to the calling process is accepted, since getrusage(RUSAGE_SELF) can report on
  // no other.
  if (!process || process != CurrentProcessObject()) return Fail(ERROR_INVALID_HANDLE);
  if (!creation || !exitTime || !kernel || !user) return Fail(ERROR_INVALID_PARAMETER);
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  *creation = U64ToFileTime(ProcessStart());
  *exitTime = U64ToFileTime(0);
  *kernel = U64ToFileTime(TimevalTicks(usage.ru_stime));
  *user = U64ToFileTime(TimevalTicks(usage.ru_utime));
  return TRUE;
}

// ================================================================ test controls

namespace cvx::testing {

void SetFixedTime(const SYSTEMTIME& utc) {
  // Stays 0 when the date is invalid, which fixes the clock at 1601-01-01.
  ULONGLONG v = 0;
  FromSystemTime(utc, &v);
  auto& s = Times();
  std::lock_guard<std::mutex> g(s.lock);
  s.mode = ClockMode::kFixed;
  s.fixed = v;
}

void SetTimeOffset(int64_t offset100ns) {
  auto& s = Times();
  std::lock_guard<std::mutex> g(s.lock);
  s.mode = ClockMode::kOffset;
  // Replaces an earlier offset rather than adding to it; 36000000000 puts the clock one hour
  // ahead.
  s.offset = offset100ns;
}

void UseHostClock() {
  auto& s = Times();
  std::lock_guard<std::mutex> g(s.lock);
  s.mode = ClockMode::kHost;
}

void SetTimeZone(const TIME_ZONE_INFORMATION& zone) {
  auto& s = Times();
  std::lock_guard<std::mutex> g(s.lock);
  s.hostZone = false;
  s.zone = zone;
}

void UseHostTimeZone() {
  auto& s = Times();
  std::lock_guard<std::mutex> g(s.lock);
  s.hostZone = true;
  // SetTimeZone overwrites the cached host zone, so it has to be worked out again. HostZone also
  // calls tzset, so a changed TZ setting is picked up.
  s.hostZoneKnown = false;
}

TIME_ZONE_INFORMATION FixedTimeZone(LONG biasMinutes, const std::u16string& name) {
  TIME_ZONE_INFORMATION z{};
  z.Bias = biasMinutes;
  // Leaves the last of the 32 characters at zero as the terminator. The rule dates stay zero as
  // well, so the zone has no daylight time.
  size_t n = std::min<size_t>(name.size(), 31);
  std::memcpy(z.StandardName, name.data(), n * sizeof(WCHAR));
  std::memcpy(z.DaylightName, name.data(), n * sizeof(WCHAR));
  return z;
}

}  // namespace cvx::testing
