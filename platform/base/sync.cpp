/*
 * Events, semaphores, mutexes and threads are kept here as shared objects behind handles, built on
 * pthreads and the C++ library. WaitFor holds the one wait state lock while it asks its objects
 * Signalled and then lets Satisfy take what was granted; functions such as SetEvent and
 * ReleaseMutex change state through ChangeWaitState, so that blocked waits look again. A new
 * thread publishes its id in ThreadMain, waits to be resumed and runs its routine; its
 * thread-local ThreadSelf reports the end. Critical sections, thread-local slots and the test
 * clock of Sleep have locks of their own and take no part in WaitFor.
 */
#include "platform/base/sync.h"
#include "platform/base/module.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/faults.h"
#include "platform/base/kobject.h"
#include "platform/base/thread_internal.h"
#include "platform/base/wtime.h"
#include "platform/testing.h"

using cvx::base::Fail;
using cvx::base::KObject;

namespace cvx::base {
namespace {

// ---------------------------------------------------------------- objects

class EventObject : public KObject {
 public:
  EventObject(bool manual, bool state) : manual(manual), state(state) {}
  const char* KindName() const override { return "event"; }
  bool Waitable() const override { return true; }
  bool Signalled(DWORD) const override { return state; }
  // An auto-reset event is used up by the one wait it releases; a manual one stays set until
  // ResetEvent. The result says whether the object was abandoned, which an event can't be.
  bool Satisfy(DWORD) override {
    if (!manual) state = false;
    return false;
  }
  const bool manual;
  bool state;
};

class SemaphoreObject : public KObject {
 public:
  SemaphoreObject(LONG count, LONG maximum) : count(count), maximum(maximum) {}
  const char* KindName() const override { return "semaphore"; }
  bool Waitable() const override { return true; }
  bool Signalled(DWORD) const override { return count > 0; }
  // Call only while Signalled holds and under the same lock hold, or the count would drop below
  // zero.
  bool Satisfy(DWORD) override {
    --count;
    return false;
  }
  LONG count;
  const LONG maximum;
};

class MutexObject;
void NoteOwned(const std::shared_ptr<MutexObject>& mutex);

// Owned by a thread id, with 0 for free. The owner finds the mutex signalled again and goes one
// level deeper, so it must call ReleaseMutex once for each wait granted. Must live in a
// shared_ptr, because Satisfy hands one to NoteOwned.
class MutexObject : public KObject, public std::enable_shared_from_this<MutexObject> {
 public:
  const char* KindName() const override { return "mutex"; }
  bool Waitable() const override { return true; }
  bool Signalled(DWORD tid) const override { return owner == 0 || owner == tid; }
  bool Satisfy(DWORD tid) override {
    // Only a change of owner is noted; a repeated wait by the owner just raises recursion.
    if (owner != tid) {
      owner = tid;
      NoteOwned(shared_from_this());
    }
    ++recursion;
    // Abandonment is reported once, to the first thread that takes the mutex afterwards, and then
    // forgotten.
    bool wasAbandoned = abandoned;
    abandoned = false;
    return wasAbandoned;
  }
  DWORD owner = 0;
  DWORD recursion = 0;
  bool abandoned = false;
};

// ---------------------------------------------------------------- per-thread record

struct ThreadSelf {
  std::shared_ptr<ThreadObject> object;
  // Mutexes this thread has taken, as weak references so that the list doesn't keep a closed mutex
  // alive. Released ones may still be in it.
  std::vector<std::weak_ptr<MutexObject>> owned;

  // Runs on the ending thread itself, which is why RUSAGE_THREAD measures the right one. Waits on
  // the thread object are released from here, not when the thread's routine returns.
  ~ThreadSelf() {
    if (!object) return;
    ULONGLONG user = 0, kernel = 0;
    struct rusage usage {};
    if (getrusage(RUSAGE_THREAD, &usage) == 0) {
      // Times are kept in units of 100 ns: 2 s and 500 us give 2 * 10000000 + 500 * 10 = 20005000.
      // If getrusage fails both stay 0.
      user = ULONGLONG(usage.ru_utime.tv_sec) * 10000000 + ULONGLONG(usage.ru_utime.tv_usec) * 10;
      kernel = ULONGLONG(usage.ru_stime.tv_sec) * 10000000 + ULONGLONG(usage.ru_stime.tv_usec) * 10;
    }
    ULONGLONG now = Now();
    DWORD tid = object->tid;
    // Mutexes and the finished mark change in one step, so a thread that sees this one ended also
    // finds its mutexes already abandoned.
    ChangeWaitState([&] {
      // The owner test skips mutexes that were released since, or that another thread has taken in
      // the meantime.
      for (auto& weak : owned)
        if (auto m = weak.lock(); m && m->owner == tid) {
          m->owner = 0;
          m->recursion = 0;
          m->abandoned = true;
        }
      object->finished = true;
      object->exitTime = now;
      object->finalUserTime = user;
      object->finalKernelTime = kernel;
    });
  }
};

ThreadSelf& Self() {
  thread_local ThreadSelf self;
  return self;
}

// Drops entries whose mutex is gone before adding the new one. Works on the calling thread's list,
// so it must run on the thread that becomes the owner.
void NoteOwned(const std::shared_ptr<MutexObject>& mutex) {
  auto& owned = Self().owned;
  for (auto it = owned.begin(); it != owned.end();)
    it = it->expired() ? owned.erase(it) : std::next(it);
  owned.push_back(mutex);
}

// ---------------------------------------------------------------- helpers


template <class T>
HANDLE CreateNamed(LPCWSTR name, const std::function<std::shared_ptr<T>()>& make) {
  // A null or empty name makes an object that can't be found by name. The last error is cleared on
  // success because callers test it for ERROR_ALREADY_EXISTS.
  if (!name || !*name) {
    auto object = make();
    HANDLE h = InsertHandle(object);
    if (h) SetLastError(ERROR_SUCCESS);
    return h;
  }
  bool existed = false;
  auto object = FindOrAddNamedObject(
      name, [&]() -> std::shared_ptr<KObject> { return make(); }, &existed);
  // The name may belong to an object of another kind; a handle to it would fail in each later call
  // that expects a T.
  if (existed && !std::dynamic_pointer_cast<T>(object)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HANDLE h = InsertHandle(object);
  // When the name existed, the arguments captured in make have no effect: the caller gets the
  // object with the state it already has.
  if (h) SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

template <class T>
HANDLE OpenNamed(LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto object = FindNamedObject(name);
  if (!object) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  if (!std::dynamic_pointer_cast<T>(object)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return InsertHandle(object);
}

// Null and "" both become an empty string, so the callers test the original pointer again to pass
// null on as null.
std::u16string Widen(LPCSTR name) { return name ? AnsiToWide(name) : std::u16string(); }

}  // namespace

// Threads started by CreateThread get their object from ThreadMain. For others, such as the main
// thread, one is made on the first call here, and ThreadSelf then reports their end too.
std::shared_ptr<ThreadObject> CurrentThread() {
  auto& self = Self();
  if (!self.object) {
    auto object = std::make_shared<ThreadObject>();
    object->tid = CurrentThreadId();
    object->thread = pthread_self();
    object->creationTime = Now();
    self.object = object;
  }
  return self.object;
}

// ---------------------------------------------------------------- waits

DWORD WaitFor(DWORD count, const HANDLE* handles, bool all, DWORD ms) {
  // Handles are checked before anything is waited for, so a bad one at the end of the list fails
  // the call without taking any object.
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // These references keep the objects alive for the whole wait, even if another thread closes the
  // handles meanwhile.
  std::vector<std::shared_ptr<KObject>> objects;
  objects.reserve(count);
  for (DWORD i = 0; i < count; ++i) {
    auto object = ReferenceHandle(handles[i]);
    if (!object || !object->Waitable()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    // Waiting for all can't take one object twice: a semaphore with count 1 listed twice would
    // look ready both times and end at -1. Objects are compared, not handles, so two handles to
    // the same object count as a duplicate too.
    if (all)
      for (const auto& seen : objects)
        if (seen == object) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return WAIT_FAILED;
        }
    objects.push_back(std::move(object));
  }
  DWORD tid = CurrentThreadId();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  auto lock = LockWaitState();
  for (;;) {
    if (!all) {
      // The lowest signalled index wins and only that object is taken; the others keep their
      // state. An abandoned mutex at index 2 answers 0x80 + 2 = 0x82.
      for (DWORD i = 0; i < count; ++i)
        if (objects[i]->Signalled(tid)) return (objects[i]->Satisfy(tid) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
    } else {
      // First only ask, then take: nothing is consumed until each object is ready, and the lock
      // held across both loops keeps other waits from taking one in between.
      bool ready = true;
      for (auto& o : objects) ready = ready && o->Signalled(tid);
      if (ready) {
        bool abandoned = false;
        // Satisfy has to stand left of ||. The other way round, the first abandoned mutex would
        // cut the expression short and the objects after it would never be taken.
        for (auto& o : objects) abandoned = o->Satisfy(tid) || abandoned;
        return abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0;
      }
    }
    // A zero timeout tests the objects once and never blocks.
    if (ms == 0) return WAIT_TIMEOUT;
    if (ms == INFINITE) {
      // Waiting gives up the lock until a state change. A wakeup may concern other objects or
      // none, so the loop tests again from the start.
      WaitCondition().wait(lock);
    } else if (WaitCondition().wait_until(lock, deadline) == std::cv_status::timeout &&
               std::chrono::steady_clock::now() >= deadline) {
      // One last look: the state may have changed just as the time ran out.
      if (!all) {
        for (DWORD i = 0; i < count; ++i)
          if (objects[i]->Signalled(tid))
            return (objects[i]->Satisfy(tid) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
      }
      return WAIT_TIMEOUT;
    }
  }
}

}  // namespace cvx::base

using namespace cvx::base;

// ================================================================ critical sections

namespace {
// The real lock behind a CRITICAL_SECTION. owner is atomic because LeaveCriticalSection reads it
// before knowing whether it holds the mutex; recursion is touched only by the holder.
struct CsImpl {
  std::recursive_mutex mutex;
  std::atomic<DWORD> owner{0};
  LONG recursion = 0;
};

CsImpl* Impl(LPCRITICAL_SECTION cs) {
  auto* slot = reinterpret_cast<std::atomic<CsImpl*>*>(&cs->DebugInfo);
  CsImpl* impl = slot->load(std::memory_order_acquire);
  if (impl) return impl;
  // A zero-filled section that was never initialised: make its lock now.
  auto* fresh = new CsImpl;
  // When two threads get here together, one pointer is stored. The loser's exchange loads the
  // winner's pointer into impl, so it deletes its own lock and both use the same one.
  if (slot->compare_exchange_strong(impl, fresh, std::memory_order_acq_rel)) return fresh;
  delete fresh;
  return impl;
}
// Impl views the plain DebugInfo pointer as an atomic one, which needs both to have the same size.
static_assert(sizeof(std::atomic<CsImpl*>) == sizeof(void*));
}  // namespace

// Locking works through DebugInfo alone; the other fields get starting values that entering and
// leaving don't update. Don't call it on a section in use, since the pointer to its lock is
// overwritten.
void InitializeCriticalSection(LPCRITICAL_SECTION cs) {
  cs->DebugInfo = new CsImpl;
  cs->LockCount = -1;
  cs->RecursionCount = 0;
  cs->OwningThread = nullptr;
  cs->LockSemaphore = nullptr;
  cs->SpinCount = 0;
}
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spin) {
  InitializeCriticalSection(cs);
  cs->SpinCount = spin;
  return TRUE;
}
BOOL InitializeCriticalSectionEx(LPCRITICAL_SECTION cs, DWORD spin, DWORD) {
  return InitializeCriticalSectionAndSpinCount(cs, spin);
}
// No thread may hold or be waiting for the section. With DebugInfo null again, a later
// EnterCriticalSection would make a new lock through Impl.
void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
  delete static_cast<CsImpl*>(cs->DebugInfo);
  cs->DebugInfo = nullptr;
}
void EnterCriticalSection(LPCRITICAL_SECTION cs) {
  CsImpl* impl = Impl(cs);
  impl->mutex.lock();
  impl->owner.store(CurrentThreadId(), std::memory_order_relaxed);
  ++impl->recursion;
}
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
  CsImpl* impl = Impl(cs);
  if (!impl->mutex.try_lock()) return FALSE;
  impl->owner.store(CurrentThreadId(), std::memory_order_relaxed);
  ++impl->recursion;
  return TRUE;
}
void LeaveCriticalSection(LPCRITICAL_SECTION cs) {
  CsImpl* impl = Impl(cs);
  // Leaving a section the thread does not hold would corrupt it: ignored.
  if (impl->owner.load(std::memory_order_relaxed) != CurrentThreadId() || impl->recursion == 0) return;
  // The owner is cleared before the unlock. Afterwards another thread may already have entered,
  // and the store would wipe out its id.
  if (--impl->recursion == 0) impl->owner.store(0, std::memory_order_relaxed);
  impl->mutex.unlock();
}

// ================================================================ events

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manual, BOOL initial, LPCWSTR name) {
  return CreateNamed<EventObject>(name, [&] { return std::make_shared<EventObject>(manual, initial); });
}
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES sa, BOOL manual, BOOL initial, LPCSTR name) {
  std::u16string wide = Widen(name);
  return CreateEventW(sa, manual, initial, name ? wide.c_str() : nullptr);
}
HANDLE CreateEventExW(LPSECURITY_ATTRIBUTES sa, LPCWSTR name, DWORD flags, DWORD) {
  return CreateEventW(sa, (flags & CREATE_EVENT_MANUAL_RESET) != 0, (flags & CREATE_EVENT_INITIAL_SET) != 0, name);
}
HANDLE OpenEventW(DWORD, BOOL, LPCWSTR name) { return OpenNamed<EventObject>(name); }

namespace {
BOOL SetEventState(HANDLE h, bool state) {
  auto event = ReferenceHandleAs<EventObject>(h);
  if (!event) return FALSE;
  ChangeWaitState([&] { event->state = state; });
  return TRUE;
}
}  // namespace

BOOL SetEvent(HANDLE h) { return SetEventState(h, true); }
BOOL ResetEvent(HANDLE h) { return SetEventState(h, false); }

// ================================================================ semaphores

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initial, LONG maximum, LPCWSTR name) {
  if (maximum <= 0 || initial < 0 || initial > maximum) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateNamed<SemaphoreObject>(name, [&] { return std::make_shared<SemaphoreObject>(initial, maximum); });
}
HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES sa, LONG initial, LONG maximum, LPCSTR name) {
  std::u16string wide = Widen(name);
  return CreateSemaphoreW(sa, initial, maximum, name ? wide.c_str() : nullptr);
}
HANDLE OpenSemaphoreW(DWORD, BOOL, LPCWSTR name) { return OpenNamed<SemaphoreObject>(name); }

// The whole count is added or none of it; on a refusal *previous isn't written.
BOOL ReleaseSemaphore(HANDLE h, LONG count, LPLONG previous) {
  auto sem = ReferenceHandleAs<SemaphoreObject>(h);
  if (!sem) return FALSE;
  if (count <= 0) return Fail(ERROR_INVALID_PARAMETER);
  bool ok = true;
  ChangeWaitState([&] {
    // Written as a subtraction so that the sum can't overflow. With maximum 5 and count 4,
    // releasing 2 tests 4 > 3 and is refused, while releasing 1 tests 4 > 4 and passes.
    if (sem->count > sem->maximum - count) {
      ok = false;
      return;
    }
    if (previous) *previous = sem->count;
    sem->count += count;
  });
  return ok ? TRUE : Fail(ERROR_TOO_MANY_POSTS);
}

// ================================================================ mutexes

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
  bool created = false;
  std::shared_ptr<MutexObject> made;
  HANDLE h = CreateNamed<MutexObject>(name, [&] {
    made = std::make_shared<MutexObject>();
    created = true;
    return made;
  });
  // created is set only if the factory ran, so a mutex that already existed is opened without
  // being taken, whatever initialOwner says. Satisfy is the step a granted wait makes: it sets
  // recursion to 1 and notes the mutex for abandonment.
  if (h && created && initialOwner) {
    DWORD tid = CurrentThreadId();
    ChangeWaitState([&] { made->Satisfy(tid); });
    SetLastError(ERROR_SUCCESS);
  }
  return h;
}
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES sa, BOOL initialOwner, LPCSTR name) {
  std::u16string wide = Widen(name);
  return CreateMutexW(sa, initialOwner, name ? wide.c_str() : nullptr);
}
HANDLE CreateMutexExW(LPSECURITY_ATTRIBUTES sa, LPCWSTR name, DWORD flags, DWORD) {
  return CreateMutexW(sa, (flags & CREATE_MUTEX_INITIAL_OWNER) != 0, name);
}
HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR name) { return OpenNamed<MutexObject>(name); }

BOOL ReleaseMutex(HANDLE h) {
  auto mutex = ReferenceHandleAs<MutexObject>(h);
  if (!mutex) return FALSE;
  DWORD tid = CurrentThreadId();
  bool ok = true;
  ChangeWaitState([&] {
    if (mutex->owner != tid || mutex->recursion == 0) {
      ok = false;
      return;
    }
    // The mutex becomes free only at the last level. Its entry in the thread's owned list stays,
    // and the owner test in ~ThreadSelf passes over it.
    if (--mutex->recursion == 0) mutex->owner = 0;
  });
  return ok ? TRUE : Fail(ERROR_NOT_OWNER);
}

// ================================================================ waits

DWORD WaitForSingleObject(HANDLE h, DWORD ms) { return WaitFor(1, &h, false, ms); }
DWORD WaitForSingleObjectEx(HANDLE h, DWORD ms, BOOL) { return WaitFor(1, &h, false, ms); }
DWORD WaitForMultipleObjects(DWORD n, const HANDLE* hs, BOOL all, DWORD ms) { return WaitFor(n, hs, all, ms); }
DWORD WaitForMultipleObjectsEx(DWORD n, const HANDLE* hs, BOOL all, DWORD ms, BOOL) {
  return WaitFor(n, hs, all, ms);
}

// Signals by the kind of object, a semaphore by one. Signalling and waiting are two separate
// steps, and a wait that fails or times out doesn't take the signal back.
DWORD SignalObjectAndWait(HANDLE toSignal, HANDLE toWait, DWORD ms, BOOL) {
  auto object = ReferenceHandle(toSignal);
  if (!object) return WAIT_FAILED;
  BOOL ok;
  if (std::dynamic_pointer_cast<EventObject>(object))
    ok = SetEvent(toSignal);
  else if (std::dynamic_pointer_cast<SemaphoreObject>(object))
    ok = ReleaseSemaphore(toSignal, 1, nullptr);
  else if (std::dynamic_pointer_cast<MutexObject>(object))
    ok = ReleaseMutex(toSignal);
  else
    ok = Fail(ERROR_INVALID_HANDLE);
  if (!ok) return WAIT_FAILED;
  return WaitFor(1, &toWait, false, ms);
}

// ================================================================ handles

BOOL CloseHandle(HANDLE h) {
  // These two are fixed values, not entries of the handle table, so there is nothing to remove.
  if (h == GetCurrentThread() || h == GetCurrentProcess()) return TRUE;
  auto object = ReferenceHandle(h);
  if (!object) return FALSE;
  if (!object->ClosableByCloseHandle()) return Fail(ERROR_INVALID_HANDLE);
  // Our own reference goes first, so that it doesn't keep the object alive beyond the removal.
  object.reset();
  if (!RemoveHandle(h)) return Fail(ERROR_INVALID_HANDLE);
  return TRUE;
}

// Both handles share one object, so a change through one is seen through the other. Only this
// process is accepted on either side. With a null target and DUPLICATE_CLOSE_SOURCE the call just
// closes the source.
BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target, DWORD, BOOL,
                     DWORD options) {
  auto isSelf = [](HANDLE p) {
    auto object = ReferenceHandle(p);
    return object && object == CurrentProcessObject();
  };
  if (!isSelf(sourceProcess) || !isSelf(targetProcess)) return Fail(ERROR_INVALID_HANDLE);
  auto object = ReferenceHandle(source);
  if (!object) return FALSE;
  if (target) {
    HANDLE copy = InsertHandle(object);
    if (!copy) return FALSE;
    *target = copy;
  }
  if (options & DUPLICATE_CLOSE_SOURCE) CloseHandle(source);
  return TRUE;
}

// ================================================================ threads

namespace {
// Passed from CreateThread to ThreadMain, which owns and deletes it once the thread has started.
struct StartInfo {
  std::shared_ptr<ThreadObject> object;
  LPTHREAD_START_ROUTINE routine;
  LPVOID parameter;
};

void* ThreadMain(void* arg) {
  std::unique_ptr<StartInfo> info(static_cast<StartInfo*>(arg));
  auto object = info->object;
  {
    auto lock = LockWaitState();
    object->tid = CurrentThreadId();
    object->thread = pthread_self();
  }
  // Wakes the creator, which waits in CreateThread for tid to be set.
  NotifyWaiters();
  // From here CurrentThread finds this object instead of making a second one, and ~ThreadSelf will
  // mark it finished.
  Self().object = object;
  {
    auto lock = LockWaitState();
    // A thread created suspended stops here, with its id already published, until ResumeThread
    // brings the count to 0.
    WaitCondition().wait(lock, [&] { return object->suspendCount == 0; });
  }
  // Loaded modules see the thread start and end (DLL_THREAD_ATTACH/DETACH).
  // Attach runs after the handshake: the loader lock may be held by the
  // creating thread until CreateThread returns.
  ThreadAttachModules();
  DWORD code = info->routine(info->parameter);
  ThreadDetachModules();
  // Stored before the thread is marked finished, so whoever waited for the end reads the final
  // code.
  ChangeWaitState([&] { object->exitCode = code; });
  // The thread-local record marks the thread finished as the thread ends.
  return nullptr;
}
}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE routine, LPVOID parameter,
                    DWORD flags, LPDWORD threadId) {
  if (!routine) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (InjectedFailure("CreateThread")) return nullptr;
  auto object = std::make_shared<ThreadObject>();
  object->creationTime = Now();
  object->suspendCount = (flags & CREATE_SUSPENDED) ? 1 : 0;
  // The handle comes before the thread, so running out of handles can't leave a thread running
  // that the caller knows nothing of.
  HANDLE h = InsertHandle(object);
  if (!h) return nullptr;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  // Small requested stacks are rounded up (the original rounds to its
  // allocation granularity; this system needs more for its own frames).
  constexpr SIZE_T kMinimumStack = SIZE_T(1) << 20;
  // A request of 1 MiB or less leaves the pthread default in place; only a larger one is applied.
  if (stackSize > kMinimumStack) pthread_attr_setstacksize(&attr, stackSize);
  auto* info = new StartInfo{object, routine, parameter};
  pthread_t thread;
  int err = pthread_create(&thread, &attr, ThreadMain, info);
  pthread_attr_destroy(&attr);
  // No thread took over the start information, so it is deleted here and the handle is withdrawn.
  if (err != 0) {
    delete info;
    RemoveHandle(h);
    SetLastError(ErrorFromErrno(err));
    return nullptr;
  }
  // The id is set by the new thread itself. Waiting for it means *threadId and GetThreadId are
  // valid as soon as the caller has the handle, for a suspended thread too.
  auto lock = LockWaitState();
  WaitCondition().wait(lock, [&] { return object->tid != 0; });
  if (threadId) *threadId = object->tid;
  return h;
}

BOOL GetExitCodeThread(HANDLE h, LPDWORD code) {
  auto thread = ReferenceHandleAs<ThreadObject>(h);
  if (!thread) return FALSE;
  if (!code) return Fail(ERROR_INVALID_PARAMETER);
  auto lock = LockWaitState();
  *code = thread->exitCode;
  return TRUE;
}

// CurrentThread makes sure there is an object to report through. The code is stored first, because
// pthread_exit runs the thread-local destructors and ~ThreadSelf then releases the waiters.
void ExitThread(DWORD code) {
  auto object = CurrentThread();
  if (Self().object) ThreadDetachModules();
  ChangeWaitState([&] { object->exitCode = code; });
  pthread_exit(nullptr);
}

// Returns the count before the call: 1 means the thread starts now, 0 that it wasn't suspended,
// and DWORD(-1) a bad handle.
DWORD ResumeThread(HANDLE h) {
  auto thread = ReferenceHandleAs<ThreadObject>(h);
  if (!thread) return DWORD(-1);
  DWORD previous = 0;
  ChangeWaitState([&] {
    previous = thread->suspendCount;
    if (thread->suspendCount) --thread->suspendCount;
  });
  return previous;
}

DWORD GetCurrentThreadId() { return CurrentThreadId(); }
DWORD GetThreadId(HANDLE h) {
  auto thread = ReferenceHandleAs<ThreadObject>(h);
  if (!thread) return 0;
  auto lock = LockWaitState();
  return thread->tid;
}
HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(intptr_t(-2)); }
HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(intptr_t(-1)); }
DWORD GetCurrentProcessId() { return DWORD(getpid()); }

BOOL GetProcessAffinityMask(HANDLE hProcess, PDWORD_PTR lpProcessAffinityMask, PDWORD_PTR lpSystemAffinityMask) {
  if (!lpProcessAffinityMask || !lpSystemAffinityMask) return Fail(ERROR_INVALID_PARAMETER);
  if (hProcess != GetCurrentProcess()) return Fail(ERROR_INVALID_HANDLE);
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf answers -1 on failure, which becomes one processor.
  const int cpus = int(std::clamp<long>(online, 1, 64));
  // Four processors give (1 << 4) - 1 = 0xF. 64 is handled apart because shifting a 64-bit value
  // by 64 is undefined.
  DWORD_PTR system = cpus >= 64 ? ~DWORD_PTR(0) : (DWORD_PTR(1) << cpus) - 1;
  DWORD_PTR process = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    for (int i = 0; i < 64 && i < CPU_SETSIZE; ++i)
      if (CPU_ISSET(i, &set)) process |= DWORD_PTR(1) << i;
    // Processor numbers can have gaps, so an allowed one may lie above the online count: 4 online
    // with number 5 allowed gives 0xF | 0x20 = 0x2F. This keeps the process mask within the system
    // mask.
    system |= process;
  } else {
    process = system;
  }
  *lpProcessAffinityMask = process;
  *lpSystemAffinityMask = system;
  return TRUE;
}

BOOL SetThreadPriority(HANDLE h, int priority) {
  auto thread = ReferenceHandleAs<ThreadObject>(h);
  if (!thread) return FALSE;
  // Accepts -2 to 2 and the two outliers -15 and 15; a value such as 3 is refused.
  if (!(priority >= THREAD_PRIORITY_LOWEST && priority <= THREAD_PRIORITY_HIGHEST) &&
      priority != THREAD_PRIORITY_IDLE && priority != THREAD_PRIORITY_TIME_CRITICAL)
    return Fail(ERROR_INVALID_PARAMETER);
  // Recorded; the host scheduler is not changed.
  auto lock = LockWaitState();
  thread->priority = priority;
  return TRUE;
}
int GetThreadPriority(HANDLE h) {
  auto thread = ReferenceHandleAs<ThreadObject>(h);
  if (!thread) return 0x7FFFFFFF;  // THREAD_PRIORITY_ERROR_RETURN
  auto lock = LockWaitState();
  return thread->priority;
}

namespace {

// The test clock of Sleep (cvx::testing::UseManualSleepClock): while it is
// on, a Sleep lasts until the clock has been moved on by its duration.
struct SleepClock {
  std::mutex lock;
  std::condition_variable moved;
  bool manual = false;
  uint64_t now = 0;  // milliseconds moved on so far
  int sleepers = 0;  // threads waiting for it
};
// Never destroyed, so threads still sleeping while the process exits don't lose it.
SleepClock& TheSleepClock() {
  static auto* clock = new SleepClock;
  return *clock;
}

}  // namespace

void Sleep(DWORD ms) {
  if (ms == 0) {
    sched_yield();
    return;
  }
  if (ms == INFINITE) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  {
    SleepClock& clock = TheSleepClock();
    std::unique_lock<std::mutex> hold(clock.lock);
    if (clock.manual) {
      // With the clock at 100, Sleep(50) lasts until 150. If it is moved to 120 and manual mode
      // then ends, the remaining 30 ms are slept for real, after the lock has been released.
      const uint64_t until = clock.now + ms;
      ++clock.sleepers;
      clock.moved.wait(hold, [&] { return !clock.manual || clock.now >= until; });
      --clock.sleepers;
      if (clock.now >= until) return;
      // The clock went back to the host's: the rest of the wait is real.
      ms = static_cast<DWORD>(until - clock.now);
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

namespace cvx::testing {

// Turning manual mode off wakes the sleepers so that they finish on the host's time. Turning it on
// doesn't reach a Sleep already running on host time, and the clock's reading isn't reset.
void UseManualSleepClock(bool manual) {
  SleepClock& clock = TheSleepClock();
  {
    std::lock_guard<std::mutex> hold(clock.lock);
    clock.manual = manual;
  }
  clock.moved.notify_all();
}

// A sleeper is counted under the same lock hold in which it fixes its end time, so a test can wait
// for the count and then advance the clock, knowing the advance applies to it. A released sleeper
// stays counted until it has woken.
int ManualSleepClockSleepers() {
  SleepClock& clock = TheSleepClock();
  std::lock_guard<std::mutex> hold(clock.lock);
  return clock.sleepers;
}

// Only sleeps already begun are shortened; a later one counts from the new reading.
void AdvanceSleepClock(DWORD milliseconds) {
  SleepClock& clock = TheSleepClock();
  {
    std::lock_guard<std::mutex> hold(clock.lock);
    clock.now += milliseconds;
  }
  clock.moved.notify_all();
}

}  // namespace cvx::testing
DWORD SleepEx(DWORD ms, BOOL) {
  Sleep(ms);
  return 0;
}
BOOL SwitchToThread() { return sched_yield() == 0; }

// ================================================================ thread-local storage

namespace {
constexpr DWORD kTlsSlots = 1088;
// Shared record of which slots are taken. Each allocation raises the slot's generation, which
// makes values from earlier uses invalid in every thread without visiting the threads.
struct TlsTable {
  std::mutex lock;
  bool used[kTlsSlots] = {};
  uint64_t generation[kTlsSlots] = {};
};
TlsTable& Tls() {
  static auto* table = new TlsTable;
  return *table;
}
struct TlsValue {
  uint64_t generation = 0;
  void* value = nullptr;
};
// Each thread's own values, sized for all slots on first use. Only the owning thread touches them,
// so no lock is needed.
std::vector<TlsValue>& ThreadTls() {
  thread_local std::vector<TlsValue> values(kTlsSlots);
  return values;
}
}  // namespace

DWORD TlsAlloc() {
  auto& t = Tls();
  std::lock_guard<std::mutex> g(t.lock);
  for (DWORD i = 0; i < kTlsSlots; ++i)
    if (!t.used[i]) {
      t.used[i] = true;
      ++t.generation[i];  // values left from a former owner read as NULL
      return i;
    }
  SetLastError(ERROR_NO_MORE_ITEMS);
  return TLS_OUT_OF_INDEXES;
}
// Stored pointers aren't released; what they point to remains the caller's business.
BOOL TlsFree(DWORD index) {
  auto& t = Tls();
  std::lock_guard<std::mutex> g(t.lock);
  if (index >= kTlsSlots || !t.used[index]) return Fail(ERROR_INVALID_PARAMETER);
  t.used[index] = false;
  return TRUE;
}
LPVOID TlsGetValue(DWORD index) {
  auto& t = Tls();
  uint64_t generation;
  {
    std::lock_guard<std::mutex> g(t.lock);
    if (index >= kTlsSlots || !t.used[index]) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    generation = t.generation[index];
  }
  // NULL is also a valid stored value, so the last error tells an empty slot from a bad index.
  SetLastError(ERROR_SUCCESS);
  auto& v = ThreadTls()[index];
  // A thread that stored under generation 1 reads NULL once the slot has been freed and allocated
  // again as generation 2. Unset values have generation 0, which no allocated slot has.
  return v.generation == generation ? v.value : nullptr;
}
BOOL TlsSetValue(DWORD index, LPVOID value) {
  auto& t = Tls();
  uint64_t generation;
  {
    std::lock_guard<std::mutex> g(t.lock);
    if (index >= kTlsSlots || !t.used[index]) return Fail(ERROR_INVALID_PARAMETER);
    generation = t.generation[index];
  }
  ThreadTls()[index] = TlsValue{generation, value};
  return TRUE;
}
