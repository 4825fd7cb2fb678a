/*
 * Brackets a stretch of work between VStart and VStop, then turns the stored readings into tick
 * differences or seconds. VStop must run on the same thread as VStart, because both read the times
 * of the current thread and the difference is taken between them. The CPU deltas are worked out
 * once in VStop, while the seconds are converted from the raw counters at each call.
 */
#include "common/perftimer.h"

#include <cstring>

#include "platform/base/debug.h"
#include "platform/base/sync.h"
#include "platform/base/wstring.h"
#include "platform/base/wtime.h"

namespace {

// Joins the two halves into one count of 100-nanosecond units so that times can be subtracted:
// high 1 and low 5 give 4294967301.
ULONGLONG Ull(const FILETIME& ft) { return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

// Answers 0.0 when no frequency can be had, which avoids a division by zero. At 10,000,000 counts
// a second, 25,000,000 counts give 2.5.
double Seconds(LONGLONG llCounter) {
  LARGE_INTEGER liFrequency = {};
  if (!QueryPerformanceFrequency(&liFrequency) || liFrequency.QuadPart == 0) return 0.0;
  return static_cast<double>(llCounter) / static_cast<double>(liFrequency.QuadPart);
}

}  // namespace

void CCVPerfTimer::VClear() {
  std::memset(&m_ftKernelStart, 0, sizeof(m_ftKernelStart));
  m_ftKernelStop = m_ftUserStart = m_ftUserStop = m_ftKernelStart;
  m_ullKernelDelta = m_ullUserDelta = m_ullCpuDelta = 0;
  m_liCounterStart.QuadPart = 0;
  m_liCounterStop.QuadPart = 0;
}

void CCVPerfTimer::VStart() {
  FILETIME ftCreation, ftExit;
  GetThreadTimes(GetCurrentThread(), &ftCreation, &ftExit, &m_ftKernelStart, &m_ftUserStart);
  // Read last here and first in VStop, so the elapsed time leaves out both GetThreadTimes calls.
  QueryPerformanceCounter(&m_liCounterStart);
}

void CCVPerfTimer::VStop() {
  QueryPerformanceCounter(&m_liCounterStop);
  FILETIME ftCreation, ftExit;
  GetThreadTimes(GetCurrentThread(), &ftCreation, &ftExit, &m_ftKernelStop, &m_ftUserStop);
  m_ullKernelDelta = Ull(m_ftKernelStop) - Ull(m_ftKernelStart);
  m_ullUserDelta = Ull(m_ftUserStop) - Ull(m_ftUserStart);
  m_ullCpuDelta = m_ullKernelDelta + m_ullUserDelta;
}

double CCVPerfTimer::DGetStartSeconds() const { return Seconds(m_liCounterStart.QuadPart); }

double CCVPerfTimer::DGetStopSeconds() const { return Seconds(m_liCounterStop.QuadPart); }

// Meaningful only after VStop; until then the stop counter holds zero or the value of an earlier
// run.
double CCVPerfTimer::DGetElapsedSeconds() const {
  return Seconds(m_liCounterStop.QuadPart - m_liCounterStart.QuadPart);
}

void CCVPerfTimer::VTrace(LPCWSTR pszLabel, BOOL fStart, BOOL fStop, BOOL fDelta) const {
  WCHAR szLine[260];
  LPCWSTR psz = pszLabel != nullptr ? pszLabel : u"";
  if (fStart) {
    StringCchPrintfW(szLine, 260, u"%s - QueryPerf Start Time: = %.3lf s", psz, DGetStartSeconds());
    OutputDebugStringW(szLine);
  }
  if (fStop) {
    StringCchPrintfW(szLine, 260, u"%s - QueryPerf Stop Time: = %.3lf s", psz, DGetStopSeconds());
    OutputDebugStringW(szLine);
  }
  if (fDelta) {
    StringCchPrintfW(szLine, 260, u"%s - QueryPerf Delta Time: = %.3lf ms", psz, DGetElapsedSeconds() * 1000.0);
    OutputDebugStringW(szLine);
  }
}
