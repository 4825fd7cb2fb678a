// The kernel-object handle table. Every object a HANDLE names (files, events,
// semaphores, mutexes, threads, and kinds other areas add) derives from
// KObject and is entered into the table with InsertHandle. CloseHandle drops
// one handle; the object's destructor runs when the last handle and the last
// internal reference are gone, so "close" work belongs in the destructor.
//
// Waitable kinds override Waitable/Signalled/Satisfy. Their state is read and
// changed only under the wait lock; after changing it, call NotifyWaiters()
// (or use ChangeWaitState) so that blocked WaitFor* calls re-check.
// Layer: internal to the platform
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/wintypes.h"

namespace cvx::base {

class KObject {
 public:
  virtual ~KObject() = default;
  // A short name of the kind, for diagnostics ("file", "event", ...).
  virtual const char* KindName() const = 0;
  // FALSE when CloseHandle must refuse the handle (it has its own closer,
  // like a find handle or a printer handle).
  virtual bool ClosableByCloseHandle() const { return true; }

  // ---- waitable objects (called with the wait lock held)
  virtual bool Waitable() const { return false; }
  // Whether a wait by thread `tid` would be satisfied now.
  virtual bool Signalled(DWORD tid) const {
    (void)tid;
    return false;
  }
  // A wait by `tid` was satisfied: take what the object gives (reset an
  // auto-reset event, take a semaphore count, own a mutex). Returns TRUE when
  // the object was abandoned (a mutex whose owner ended), else FALSE.
  virtual bool Satisfy(DWORD tid) {
    (void)tid;
    return false;
  }
};

// Enters the object into the table; NULL (and ERROR_NOT_ENOUGH_MEMORY) when
// the table is full.
HANDLE InsertHandle(std::shared_ptr<KObject> object);
// The object a handle names, or nullptr (the thread error is then
// ERROR_INVALID_HANDLE). The pseudo-handles of GetCurrentThread and
// GetCurrentProcess resolve to the current thread and process objects.
std::shared_ptr<KObject> ReferenceHandle(HANDLE handle);
void SetInvalidHandleError();
template <class T>
std::shared_ptr<T> ReferenceHandleAs(HANDLE handle) {
  auto object = std::dynamic_pointer_cast<T>(ReferenceHandle(handle));
  if (!object) SetInvalidHandleError();
  return object;
}
// Removes a handle from the table regardless of ClosableByCloseHandle (for
// closers of special kinds such as FindClose). FALSE when it is unknown.
bool RemoveHandle(HANDLE handle);
// Number of handles now open (for leak checks in tests).
size_t OpenHandleCount();

// ---- wait state
std::unique_lock<std::mutex> LockWaitState();
// Wakes every blocked wait to re-check; call with the wait lock held or not.
void NotifyWaiters();
// Runs `change` under the wait lock, then wakes the waiters.
void ChangeWaitState(const std::function<void()>& change);

// ---- named objects (events, mutexes, semaphores, and other kinds)
// Looks a name up in the object namespace; nullptr when none lives.
std::shared_ptr<KObject> FindNamedObject(const std::u16string& name);
// Records a live named object (kept until its last reference goes).
void AddNamedObject(const std::u16string& name, const std::shared_ptr<KObject>& object);
// Atomically: the live object holding `name` (*existed = true), or a new one
// made by `make` and recorded under the name (*existed = false).
std::shared_ptr<KObject> FindOrAddNamedObject(const std::u16string& name,
                                              const std::function<std::shared_ptr<KObject>()>& make,
                                              bool* existed);

// The current thread's id as GetCurrentThreadId reports it.
DWORD CurrentThreadId();
// The object standing for the current thread (created on first use for
// threads the platform did not start) and for this process.
std::shared_ptr<KObject> CurrentThreadObject();
std::shared_ptr<KObject> CurrentProcessObject();

}  // namespace cvx::base
