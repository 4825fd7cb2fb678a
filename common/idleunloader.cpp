#include "common/idleunloader.h"

#include <cstdlib>
#include <new>

#include "platform/base/module.h"
#include "platform/base/sync.h"

CCVIdleUnloader::CCVIdleUnloader(DWORD dwIntervalMs) : m_dwInterval(dwIntervalMs == 0 ? 500 : dwIntervalMs) {
  m_hLock = CreateSemaphoreW(nullptr, 1, 1, nullptr);
  m_hStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

CCVIdleUnloader::~CCVIdleUnloader() {
  // An unloader that lives inside the module it holds goes with that
  // module's exit handlers: at process exit the module is still running them,
  // so a thread still watching ends without dropping its reference (dropping
  // it would unmap the code that is returning here). When the module is
  // unloaded normally, the thread has dropped the reference already.
  if (m_hLock != nullptr && WaitForSingleObject(m_hLock, INFINITE) == WAIT_OBJECT_0) {
    HMODULE hOwn = nullptr;
    if (m_hExtraReference != nullptr &&
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(this), &hOwn) &&
        hOwn == m_hExtraReference)
      m_fKeepReference = TRUE;
    ReleaseSemaphore(m_hLock, 1, nullptr);
  }
  // The thread must not wait on a lock that is already closed.
  VStop();
  if (m_hLock != nullptr) CloseHandle(m_hLock);
  m_hLock = nullptr;
  if (m_hStopEvent != nullptr) CloseHandle(m_hStopEvent);
  m_hStopEvent = nullptr;
}

BOOL CCVIdleUnloader::BStart(HMODULE hModule) {
  if (m_hLock == nullptr || WaitForSingleObject(m_hLock, INFINITE) != WAIT_OBJECT_0) return FALSE;
  BOOL fResult = FALSE;
  if (m_hExtraReference == nullptr) {
    DWORD cch = GetModuleFileNameA(hModule, m_szModulePath, MAX_PATH);
    if (cch != 0 && cch < MAX_PATH) fResult = BStartThread();
  }
  ReleaseSemaphore(m_hLock, 1, nullptr);
  return fResult;
}

// Runs under the lock held by BStart.
BOOL CCVIdleUnloader::BStartThread() {
  if (m_hExtraReference != nullptr) return FALSE;
  m_hExtraReference = LoadLibraryA(m_szModulePath);
  if (m_hExtraReference == nullptr) return FALSE;
  HANDLE hSelf = GetCurrentProcess();
  if (m_hLoadingThread != nullptr) CloseHandle(m_hLoadingThread);
  m_hLoadingThread = nullptr;
  if (!DuplicateHandle(hSelf, GetCurrentThread(), hSelf, &m_hLoadingThread, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    m_hLoadingThread = nullptr;
  }
  if (m_hStopEvent != nullptr) ResetEvent(m_hStopEvent);
  if (m_hThread != nullptr) CloseHandle(m_hThread);
  m_hThread = CreateThread(nullptr, 4096, UIdleUnloadThreadProc, this, 0, &m_dwThreadId);
  if (m_hThread != nullptr) return TRUE;
  m_dwThreadId = 0;
  FreeLibrary(m_hExtraReference);
  m_hExtraReference = nullptr;
  if (m_hLoadingThread != nullptr) CloseHandle(m_hLoadingThread);
  m_hLoadingThread = nullptr;
  return FALSE;
}

BOOL CCVIdleUnloader::BMarkActivity() {
  if (m_hLock == nullptr || WaitForSingleObject(m_hLock, INFINITE) != WAIT_OBJECT_0) return FALSE;
  m_lActivity = 1;
  ReleaseSemaphore(m_hLock, 1, nullptr);
  return TRUE;
}

BOOL CCVIdleUnloader::BHoldsReference() {
  if (m_hLock == nullptr || WaitForSingleObject(m_hLock, INFINITE) != WAIT_OBJECT_0) return FALSE;
  BOOL fHolds = m_hExtraReference != nullptr;
  ReleaseSemaphore(m_hLock, 1, nullptr);
  return fHolds;
}

void CCVIdleUnloader::VStop() {
  if (m_hLock == nullptr || WaitForSingleObject(m_hLock, INFINITE) != WAIT_OBJECT_0) return;
  DWORD dwThreadId = m_dwThreadId;
  HANDLE hThread = m_hThread;
  m_hThread = nullptr;
  ReleaseSemaphore(m_hLock, 1, nullptr);
  if (hThread == nullptr) return;
  // The thread's own exit (FreeLibraryAndExitThread of the last reference)
  // may run the module's exit and so this: it is ending already.
  if (dwThreadId != 0 && dwThreadId != GetCurrentThreadId()) {
    if (m_hStopEvent != nullptr) SetEvent(m_hStopEvent);
    WaitForSingleObject(hThread, INFINITE);
  }
  CloseHandle(hThread);
}

DWORD WINAPI CCVIdleUnloader::UIdleUnloadThreadProc(LPVOID pParam) {
  auto* self = static_cast<CCVIdleUnloader*>(pParam);
  if (WaitForSingleObject(self->m_hLock, INFINITE) == WAIT_OBJECT_0) {
    for (;;) {
      HANDLE hLoading = self->m_hLoadingThread;
      DWORD dwInterval = self->m_dwInterval;
      ReleaseSemaphore(self->m_hLock, 1, nullptr);
      // Wake after the interval; the loading thread's end or a stop ends
      // the watch at once.
      HANDLE ah[2];
      DWORD n = 0;
      if (self->m_hStopEvent != nullptr) ah[n++] = self->m_hStopEvent;
      if (hLoading != nullptr) ah[n++] = hLoading;
      DWORD dwWait = n == 0 ? (Sleep(dwInterval), WAIT_TIMEOUT) : WaitForMultipleObjects(n, ah, FALSE, dwInterval);
      if (WaitForSingleObject(self->m_hLock, INFINITE) != WAIT_OBJECT_0) break;
      if (dwWait != WAIT_TIMEOUT) break;
      LONG lBefore = self->m_lActivity;
      self->m_lActivity = lBefore - 1;
      if (lBefore == 0) break;
    }
  }
  // Exit with the lock held (or without it when the wait failed).
  HMODULE hReference = self->m_hExtraReference;
  const BOOL fKeep = self->m_fKeepReference;
  self->m_hExtraReference = nullptr;
  self->m_dwThreadId = 0;
  HANDLE hLoading = self->m_hLoadingThread;
  self->m_hLoadingThread = nullptr;
  self->m_lActivity = 0;
  ReleaseSemaphore(self->m_hLock, 1, nullptr);
  if (hLoading != nullptr) CloseHandle(hLoading);
  if (fKeep) ExitThread(0);
  FreeLibraryAndExitThread(hReference, 0);
}

// ---- the module-wide object

namespace {
alignas(CCVIdleUnloader) unsigned char g_abUnloader[sizeof(CCVIdleUnloader)];
CCVIdleUnloader* g_pUnloader = nullptr;
}  // namespace

void UInitIdleUnloader() {
  if (g_pUnloader != nullptr) return;
  g_pUnloader = new (g_abUnloader) CCVIdleUnloader(1000);
  std::atexit(UTermIdleUnloader);
}

void UTermIdleUnloader() {
  if (g_pUnloader == nullptr) return;
  g_pUnloader->~CCVIdleUnloader();
  g_pUnloader = nullptr;
}

CCVIdleUnloader* PGetIdleUnloader() { return g_pUnloader; }
