// A stopwatch for diagnostics: the calling thread's kernel and user times and
// the performance counter at a start and a stop point, traced to the
// debugger output.
#pragma once

#include "platform/base/wintypes.h"

class CCVPerfTimer {
 public:
  CCVPerfTimer() { VClear(); }

  void VClear();
  void VStart();
  void VStop();
  double DGetStartSeconds() const;
  double DGetStopSeconds() const;
  double DGetElapsedSeconds() const;
  // One OutputDebugStringW line per enabled flag: start and stop in seconds,
  // the elapsed time in milliseconds, three decimals each.
  void VTrace(LPCWSTR pszLabel, BOOL fStart, BOOL fStop, BOOL fDelta) const;

  ULONGLONG KernelDelta() const { return m_ullKernelDelta; }
  ULONGLONG UserDelta() const { return m_ullUserDelta; }
  ULONGLONG CpuDelta() const { return m_ullCpuDelta; }

 private:
  FILETIME m_ftKernelStart;
  FILETIME m_ftKernelStop;
  FILETIME m_ftUserStart;
  FILETIME m_ftUserStop;
  ULONGLONG m_ullKernelDelta;
  ULONGLONG m_ullUserDelta;
  ULONGLONG m_ullCpuDelta;
  LARGE_INTEGER m_liCounterStart;
  LARGE_INTEGER m_liCounterStop;
};
