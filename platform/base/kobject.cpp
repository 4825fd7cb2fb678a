/*
 * Keeps the process-wide state behind handles: a table from handle values to objects, a mutex and
 * condition variable for waits, and a map of object names. The table owns its objects through
 * shared pointers, while the name map holds weak ones, so a name alone keeps nothing alive. Each
 * of the three has its own lock. A change to waitable state is made under the wait lock and
 * followed by NotifyWaiters, which wakes the threads blocked on the condition.
 */
#include "platform/base/kobject.h"

#include <unistd.h>
#include <sys/syscall.h>

#include <condition_variable>
#include <map>
#include <unordered_map>

#include "platform/base/error.h"
#include "platform/base/thread_internal.h"

namespace cvx::base {

namespace {

// Handle values run from 0x100 to 0x3FFFFFFC in steps of 4, so none is null, equals a
// pseudo-handle or needs more than 32 bits.
constexpr uintptr_t kFirstHandle = 0x100;
constexpr uintptr_t kLastHandle = 0x3FFFFFFC;
const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(intptr_t(-1));
const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(intptr_t(-2));

struct HandleTable {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<KObject>> objects;
  uintptr_t next = kFirstHandle;
};

HandleTable& Table() {
  // Allocated once and not freed, so handles can still be used by code that runs during static
  // destruction.
  static auto* table = new HandleTable;
  return *table;
}

struct WaitState {
  std::mutex lock;
  std::condition_variable changed;
};

WaitState& Waits() {
  static auto* state = new WaitState;
  return *state;
}

struct Names {
  std::mutex lock;
  std::map<std::u16string, std::weak_ptr<KObject>> objects;
};

Names& NameSpace() {
  static auto* names = new Names;
  return *names;
}

// Drops a leading "Local\", matched in exact case, so "Local\x" and "x" name one object. Any other
// prefix stays part of the name.
std::u16string NormalName(const std::u16string& name) {
  static const std::u16string kLocal = u"Local\\";
  if (name.compare(0, kLocal.size(), kLocal) == 0) return name.substr(kLocal.size());
  return name;
}

class ProcessObject : public KObject {
 public:
  const char* KindName() const override { return "process"; }
  bool Waitable() const override { return true; }
  bool Signalled(DWORD) const override { return false; }  // this process is running
};

}  // namespace

HANDLE InsertHandle(std::shared_ptr<KObject> object) {
  if (!object) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  // The search goes on from the last value given out, so a closed handle's value is not reused
  // until the counter wraps from 0x3FFFFFFC to 0x100. Values still open are skipped, and the bound
  // on tries keeps a full table from looping forever.
  for (uintptr_t tries = 0; tries < (kLastHandle - kFirstHandle) / 4; ++tries) {
    uintptr_t value = t.next;
    t.next = value >= kLastHandle ? kFirstHandle : value + 4;
    if (t.objects.count(value)) continue;
    t.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
  }
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return nullptr;
}

void SetInvalidHandleError() { SetLastError(ERROR_INVALID_HANDLE); }

std::shared_ptr<KObject> ReferenceHandle(HANDLE handle) {
  // Pseudo-handles have no table entry, so they are answered before the lookup.
  if (handle == kCurrentThread) return CurrentThreadObject();
  if (handle == kCurrentProcess) return CurrentProcessObject();
  auto& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  if (it == t.objects.end()) {
    SetInvalidHandleError();
    return nullptr;
  }
  // The returned reference keeps the object alive even if another thread closes the handle
  // meanwhile.
  return it->second;
}

bool RemoveHandle(HANDLE handle) {
  // Declared before the guard, hence destroyed after it: an object's destructor may then use the
  // handle table without deadlocking on its lock.
  std::shared_ptr<KObject> dropped;  // released after the table lock
  auto& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  if (it == t.objects.end()) return false;
  dropped = std::move(it->second);
  t.objects.erase(it);
  return true;
}

size_t OpenHandleCount() {
  auto& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  return t.objects.size();
}

std::unique_lock<std::mutex> LockWaitState() { return std::unique_lock<std::mutex>(Waits().lock); }

void NotifyWaiters() { Waits().changed.notify_all(); }

void ChangeWaitState(const std::function<void()>& change) {
  {
    auto lock = LockWaitState();
    change();
  }
  // Waking after the lock is released lets the woken threads take it without first blocking on
  // this one.
  NotifyWaiters();
}

std::condition_variable& WaitCondition() { return Waits().changed; }

std::shared_ptr<KObject> FindNamedObject(const std::u16string& name) {
  auto& n = NameSpace();
  std::lock_guard<std::mutex> g(n.lock);
  auto it = n.objects.find(NormalName(name));
  if (it == n.objects.end()) return nullptr;
  auto object = it->second.lock();
  if (!object) n.objects.erase(it);
  return object;
}

void AddNamedObject(const std::u16string& name, const std::shared_ptr<KObject>& object) {
  auto& n = NameSpace();
  std::lock_guard<std::mutex> g(n.lock);
  // Forget names whose objects are gone while we are here.
  for (auto it = n.objects.begin(); it != n.objects.end();)
    it = it->second.expired() ? n.objects.erase(it) : std::next(it);
  n.objects[NormalName(name)] = object;
}

std::shared_ptr<KObject> FindOrAddNamedObject(const std::u16string& name,
                                              const std::function<std::shared_ptr<KObject>()>& make,
                                              bool* existed) {
  auto& n = NameSpace();
  std::lock_guard<std::mutex> g(n.lock);
  std::u16string key = NormalName(name);
  auto it = n.objects.find(key);
  if (it != n.objects.end()) {
    if (auto object = it->second.lock()) {
      *existed = true;
      return object;
    }
  }
  *existed = false;
  // `make` runs with the name lock held, so two callers with the same name cannot both create an
  // object. It must not call the named-object functions itself, because the mutex is not
  // recursive. If it returns null, nothing is recorded and the caller gets null.
  auto object = make();
  if (object) {
    for (auto i = n.objects.begin(); i != n.objects.end();)
      i = i->second.expired() ? n.objects.erase(i) : std::next(i);
    n.objects[key] = object;
  }
  return object;
}

DWORD CurrentThreadId() {
  thread_local DWORD id = DWORD(::syscall(SYS_gettid));
  return id;
}

std::shared_ptr<KObject> CurrentThreadObject() { return CurrentThread(); }

std::shared_ptr<KObject> CurrentProcessObject() {
  static auto* process = new std::shared_ptr<KObject>(std::make_shared<ProcessObject>());
  return *process;
}

}  // namespace cvx::base
