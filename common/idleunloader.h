// CCVIdleUnloader: keeps the UI module loaded while it is in use and lets it
// go after a quiet interval. At process attach the module loads its own file
// once more (the extra reference) and starts a small thread; every interface
// method of the plug-in object marks activity; the thread wakes once per
// interval and drops the extra reference with FreeLibraryAndExitThread when a
// whole interval passed without a mark, or when the thread that loaded the
// module has ended.
#pragma once

#include "platform/base/wintypes.h"

class CCVIdleUnloader {
 public:
  // An interval of 0 means 500 ms.
  explicit CCVIdleUnloader(DWORD dwIntervalMs);
  // Stops a running idle thread (without waiting when called on that thread
  // itself) before the lock is closed.
  ~CCVIdleUnloader();
  CCVIdleUnloader(const CCVIdleUnloader&) = delete;
  CCVIdleUnloader& operator=(const CCVIdleUnloader&) = delete;

  // Called at process attach with the module's own handle: takes the extra
  // reference and starts the idle thread. FALSE when a reference is already
  // held, the module's file name cannot be read, or the thread cannot start.
  BOOL BStart(HMODULE hModule);
  // Every interface method of the plug-in object calls it first.
  BOOL BMarkActivity();

  DWORD DwInterval() const { return m_dwInterval; }
  // TRUE while the idle thread holds the extra reference.
  BOOL BHoldsReference();
  // Ends a running idle thread and waits for it (unless called on it); the
  // thread then drops the extra reference as on any other exit.
  void VStop();

 private:
  BOOL BStartThread();
  static DWORD WINAPI UIdleUnloadThreadProc(LPVOID pParam);

  char m_szModulePath[MAX_PATH] = {};
  HMODULE m_hExtraReference = nullptr;
  HANDLE m_hLock = nullptr;          // semaphore, count 1, maximum 1
  HANDLE m_hStopEvent = nullptr;     // manual reset; set by VStop
  LONG m_lActivity = 0;
  HANDLE m_hLoadingThread = nullptr;
  DWORD m_dwThreadId = 0;
  HANDLE m_hThread = nullptr;        // kept so that VStop can wait for the thread
  DWORD m_dwInterval = 500;
  BOOL m_fKeepReference = FALSE;     // set by the destructor: end without dropping the reference
};

// The module-wide unloader: UInitIdleUnloader builds it with 1000 ms (from a
// static initialiser of the module) and registers UTermIdleUnloader with
// atexit; PGetIdleUnloader answers it, null before it was built.
void UInitIdleUnloader();
void UTermIdleUnloader();
CCVIdleUnloader* PGetIdleUnloader();
