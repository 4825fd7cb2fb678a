/*
 * Exercises events, semaphores, mutexes, handles, critical sections, thread-local slots and a spin
 * lock with real threads. Workers receive their input through the thread's pointer argument or a
 * capture, and results come back through shared state or the exit code. Tests wait for their
 * threads to end before reading final results, since shared state lives on the test's own stack.
 * Zero timeouts probe whether an object is signalled without blocking.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/kobject.h"
#include "platform/base/spinlock.h"
#include "platform/windows.h"

namespace {

// State shared by the test and its two waiting threads; it lives on the test's stack, so both
// threads must end before the test returns.
struct Waiters {
  HANDLE event;
  HANDLE done;  // semaphore: one count per waiter that woke
  LONG woke;
};

DWORD WINAPI WaitOnce(LPVOID p) {
  auto* w = static_cast<Waiters*>(p);
  if (WaitForSingleObject(w->event, INFINITE) != WAIT_OBJECT_0) return 1;
  // Both threads update this field, hence the interlocked increment, and it comes before the
  // release so that a counted wake-up is already recorded.
  InterlockedIncrement(&w->woke);
  ReleaseSemaphore(w->done, 1, nullptr);
  return 0;
}

TEST(Sync, AutoResetEventWakesExactlyOneWaiter) {
  Waiters w{CreateEventW(nullptr, FALSE, FALSE, nullptr), CreateSemaphoreW(nullptr, 0, 2, nullptr), 0};
  HANDLE threads[2] = {CreateThread(nullptr, 0, WaitOnce, &w, 0, nullptr),
                       CreateThread(nullptr, 0, WaitOnce, &w, 0, nullptr)};
  ASSERT_TRUE(threads[0] && threads[1]);
  ASSERT_TRUE(SetEvent(w.event));
  // Waiting here keeps the two sets apart: setting an event that is still set has no further
  // effect, so two quick calls could wake one thread and leave the other blocked forever.
  ASSERT_EQ(WaitForSingleObject(w.done, INFINITE), WAIT_OBJECT_0);
  ASSERT_TRUE(SetEvent(w.event));
  ASSERT_EQ(WaitForSingleObject(w.done, INFINITE), WAIT_OBJECT_0);
  ASSERT_EQ(WaitForMultipleObjects(2, threads, TRUE, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(w.woke, 2);
  // Had the first SetEvent released both waiters, the second would still be pending.
  EXPECT_EQ(WaitForSingleObject(w.event, 0), WAIT_TIMEOUT);
  for (HANDLE h : {threads[0], threads[1], w.event, w.done}) EXPECT_TRUE(CloseHandle(h));
}

TEST(Sync, TimeoutsAndWaitAll) {
  HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE autoSet = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(manual, 20), WAIT_TIMEOUT);
  HANDLE both[2] = {autoSet, manual};
  // Waiting for all takes nothing until all are signalled.
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
  // Returns the index of the signalled handle, here 0; that the event is still set shows the
  // failed wait-all did not consume it.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);  // auto reset
  SetEvent(manual);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);  // manual stays set
  HANDLE same[2] = {manual, manual};
  EXPECT_EQ(WaitForMultipleObjects(2, same, TRUE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  CloseHandle(manual);
  CloseHandle(autoSet);
}

TEST(Sync, ThreadExitCodes) {
  // The thread returns its argument, 42, as exit code; created suspended, it cannot finish before
  // the checks on an unfinished thread.
  HANDLE t = CreateThread(nullptr, 4096, [](LPVOID p) -> DWORD { return DWORD(reinterpret_cast<UINT_PTR>(p)); },
                          reinterpret_cast<LPVOID>(UINT_PTR(42)), CREATE_SUSPENDED, nullptr);
  ASSERT_NE(t, nullptr);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, DWORD(STILL_ACTIVE));
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
  EXPECT_EQ(ResumeThread(t), 1u);
  ASSERT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 42u);
  CloseHandle(t);

  HANDLE e = CreateThread(
      nullptr, 0,
      [](LPVOID) -> DWORD {
        ExitThread(7);
      },
      nullptr, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(e, INFINITE), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeThread(e, &code));
  EXPECT_EQ(code, 7u);
  CloseHandle(e);
}

TEST(Sync, NamedObjects) {
  HANDLE first = CreateMutexW(nullptr, TRUE, u"Local\\cvx-test-mutex");
  ASSERT_NE(first, nullptr);
  // Creating a mutex that exists also yields a valid handle, so only the last error tells new from
  // existing, and it must be read before another call changes it.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
  HANDLE second = CreateMutexW(nullptr, FALSE, u"cvx-test-mutex");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  // Both handles name the mutex this thread owns: another thread cannot take it.
  HANDLE other = CreateThread(
      nullptr, 0, [](LPVOID h) -> DWORD { return WaitForSingleObject(static_cast<HANDLE>(h), 0); }, second, 0,
      nullptr);
  // The probe thread returns its wait result as exit code, so WAIT_TIMEOUT means the mutex was
  // held.
  WaitForSingleObject(other, INFINITE);
  DWORD code = 0;
  GetExitCodeThread(other, &code);
  EXPECT_EQ(code, WAIT_TIMEOUT);
  CloseHandle(other);
  // A name held by another kind of object.
  EXPECT_EQ(CreateEventW(nullptr, FALSE, FALSE, u"cvx-test-mutex"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"cvx-no-such-event"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(ReleaseMutex(first));
  CloseHandle(first);
  CloseHandle(second);
  // The name goes with the last handle.
  HANDLE again = CreateMutexW(nullptr, FALSE, u"cvx-test-mutex");
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
  CloseHandle(again);
}

TEST(Sync, MutexOwnershipAndAbandonment) {
  HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
  EXPECT_FALSE(ReleaseMutex(m));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_OWNER));
  HANDLE t = CreateThread(
      nullptr, 0, [](LPVOID h) -> DWORD { return WaitForSingleObject(static_cast<HANDLE>(h), INFINITE); }, m, 0,
      nullptr);
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  // The owner ended without releasing it.
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_ABANDONED_0);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // recursive
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_FALSE(ReleaseMutex(m));
  CloseHandle(m);
}

TEST(Sync, SemaphoreCounts) {
  HANDLE s = CreateSemaphoreW(nullptr, 1, 2, nullptr);
  LONG previous = -1;
  EXPECT_TRUE(ReleaseSemaphore(s, 1, &previous));
  EXPECT_EQ(previous, 1);
  // The count already stands at the maximum of 2; the refused release leaves it there, so two
  // waits succeed and the third times out.
  EXPECT_FALSE(ReleaseSemaphore(s, 1, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_TOO_MANY_POSTS));
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
  CloseHandle(s);
  EXPECT_EQ(CreateSemaphoreW(nullptr, 3, 2, nullptr), nullptr);
}

TEST(Sync, HandlesCloseOnce) {
  size_t before = cvx::base::OpenHandleCount();
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE copy = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), e, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS));
  EXPECT_TRUE(CloseHandle(e));
  EXPECT_TRUE(SetEvent(copy));  // the object lives while a handle does
  EXPECT_FALSE(CloseHandle(e));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(CloseHandle(copy));
  EXPECT_EQ(cvx::base::OpenHandleCount(), before);

  HANDLE self = nullptr;
  // GetCurrentThread gives a pseudo handle that means whichever thread uses it; duplicating turns
  // it into a real handle to this thread.
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  EXPECT_EQ(GetThreadId(self), GetCurrentThreadId());
  EXPECT_EQ(WaitForSingleObject(self, 0), WAIT_TIMEOUT);  // this thread runs
  CloseHandle(self);
}

struct Counter {
  CRITICAL_SECTION cs;
  int value = 0;
};

// Adds 20000 to the shared value. The section is entered twice and left twice per round, because
// it becomes free for the other thread only when the leaves match the enters.
DWORD WINAPI CountUp(LPVOID p) {
  auto* c = static_cast<Counter*>(p);
  for (int i = 0; i < 20000; ++i) {
    EnterCriticalSection(&c->cs);
    EnterCriticalSection(&c->cs);  // recursive
    // Reading and writing in two steps means overlapping threads would lose increments and miss
    // the expected 40000.
    int v = c->value;
    c->value = v + 1;
    LeaveCriticalSection(&c->cs);
    LeaveCriticalSection(&c->cs);
  }
  return 0;
}

TEST(Sync, CriticalSectionExcludes) {
  Counter c;
  InitializeCriticalSection(&c.cs);
  HANDLE t[2] = {CreateThread(nullptr, 0, CountUp, &c, 0, nullptr), CreateThread(nullptr, 0, CountUp, &c, 0, nullptr)};
  WaitForMultipleObjects(2, t, TRUE, INFINITE);
  EXPECT_EQ(c.value, 40000);
  EXPECT_TRUE(TryEnterCriticalSection(&c.cs));
  LeaveCriticalSection(&c.cs);
  DeleteCriticalSection(&c.cs);
  CloseHandle(t[0]);
  CloseHandle(t[1]);
}

TEST(Sync, ThreadLocalSlots) {
  DWORD slot = TlsAlloc();
  ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
  int value = 5;
  TlsSetValue(slot, &value);
  // The slot index travels in the pointer argument; the new thread has stored nothing there, so it
  // reads null and returns 0.
  HANDLE t = CreateThread(
      nullptr, 0, [](LPVOID s) -> DWORD { return TlsGetValue(DWORD(reinterpret_cast<UINT_PTR>(s))) ? 1 : 0; },
      reinterpret_cast<LPVOID>(UINT_PTR(slot)), 0, nullptr);
  WaitForSingleObject(t, INFINITE);
  DWORD code = 9;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, 0u);  // each thread has its own value
  EXPECT_EQ(TlsGetValue(slot), &value);
  EXPECT_TRUE(TlsFree(slot));
  CloseHandle(t);
}

// Threads taking the lock in turn: never two inside at once, and every
// change made inside is kept (more threads than cores, so that a holder is
// put aside while others wait for it).
TEST(Sync, SpinLockLetsOneThreadInAtATime) {
  cvx::base::SpinLock lock;
  long counter = 0;  // guarded by the lock
  std::atomic<int> inside{0}, most{0};
  // hardware_concurrency may return 0, so at least four threads are used; with 8 hardware threads
  // there are 16.
  const int kThreads = int(std::max(4u, 2 * std::thread::hardware_concurrency())), kRounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        std::lock_guard<cvx::base::SpinLock> hold(lock);
        // fetch_add returns the earlier value, so adding one counts this thread; a result above 1
        // means two are inside.
        const int now = inside.fetch_add(1) + 1;
        if (now > most.load()) most.store(now);
        ++counter;
        inside.fetch_sub(1);
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(counter, long(kThreads) * kRounds);
  EXPECT_EQ(most.load(), 1);
  ASSERT_TRUE(lock.try_lock());
  // The lock is not recursive: even its holder is refused a second time, and one unlock frees it.
  EXPECT_FALSE(lock.try_lock());
  lock.unlock();
  EXPECT_TRUE(lock.try_lock());
  lock.unlock();
}

}  // namespace
