// Clock, time zones and FILETIME/SYSTEMTIME conversions. FILETIME counts
// 100 ns units since 1601-01-01 UTC. The system clock and the time zone can be
// fixed or shifted through platform/testing.h; by default they follow the
// host (the host's zone rules as seen for the current year).
#pragma once

#include "platform/base/wintypes.h"

#define TIME_ZONE_ID_INVALID ((DWORD)0xFFFFFFFF)
#define TIME_ZONE_ID_UNKNOWN 0
#define TIME_ZONE_ID_STANDARD 1
#define TIME_ZONE_ID_DAYLIGHT 2

// StandardDate/DaylightDate: wYear 0 means a yearly rule (wDay 1..5 is the
// week of the month, 5 = the last; wDayOfWeek the weekday); wMonth 0 means
// the zone has no daylight saving time.
struct TIME_ZONE_INFORMATION {
  LONG Bias;  // minutes, UTC = local + Bias
  WCHAR StandardName[32];
  SYSTEMTIME StandardDate;
  LONG StandardBias;
  WCHAR DaylightName[32];
  SYSTEMTIME DaylightDate;
  LONG DaylightBias;
};
typedef TIME_ZONE_INFORMATION* PTIME_ZONE_INFORMATION;
typedef TIME_ZONE_INFORMATION* LPTIME_ZONE_INFORMATION;
static_assert(sizeof(TIME_ZONE_INFORMATION) == 172);

extern "C" {
void GetSystemTime(LPSYSTEMTIME lpSystemTime);
void GetLocalTime(LPSYSTEMTIME lpSystemTime);
void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime);
BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);
// Checks every field (month 1..12, day within the month, hour < 24, ...);
// wDayOfWeek is ignored.
BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime);
// Use the bias in force now (not at the given time), as on the original.
BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime);
BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime);
// Use the zone's rules at the given time; NULL zone = the current zone.
BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* lpTimeZoneInformation,
                                     const SYSTEMTIME* lpUniversalTime, LPSYSTEMTIME lpLocalTime);
BOOL TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION* lpTimeZoneInformation,
                                     const SYSTEMTIME* lpLocalTime, LPSYSTEMTIME lpUniversalTime);
DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION lpTimeZoneInformation);
LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2);

// Milliseconds since an arbitrary start (monotonic; not moved by the test clock).
DWORD GetTickCount();
ULONGLONG GetTickCount64();
// Monotonic counter at 10 MHz.
BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency);
// CPU times in 100 ns units (kernel/user); creation time as a FILETIME.
BOOL GetThreadTimes(HANDLE hThread, LPFILETIME lpCreationTime, LPFILETIME lpExitTime, LPFILETIME lpKernelTime,
                    LPFILETIME lpUserTime);
BOOL GetProcessTimes(HANDLE hProcess, LPFILETIME lpCreationTime, LPFILETIME lpExitTime, LPFILETIME lpKernelTime,
                     LPFILETIME lpUserTime);
}

namespace cvx::base {
// FILETIME <-> 64-bit count, and POSIX seconds/nanoseconds -> FILETIME.
inline ULONGLONG FileTimeToU64(const FILETIME& ft) {
  return (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
inline FILETIME U64ToFileTime(ULONGLONG v) { return FILETIME{DWORD(v), DWORD(v >> 32)}; }
FILETIME FileTimeFromUnix(int64_t seconds, int64_t nanoseconds);
// The FILETIME as POSIX seconds and nanoseconds.
void FileTimeToUnix(const FILETIME& ft, int64_t* seconds, int64_t* nanoseconds);
// The current system time (as GetSystemTimeAsFileTime).
ULONGLONG Now();
}  // namespace cvx::base
