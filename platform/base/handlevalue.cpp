/*
 * Gives a handle a 32-bit number by inserting an entry object that holds it into the handle table
 * and using the entry's own handle as the number. HandleValue32 remembers the number for each
 * handle, so repeated calls agree. HandleFromValue32 resolves through the handle table alone and
 * uses neither the map nor its lock.
 */
#include "platform/base/handlevalue.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/base/error.h"
#include "platform/base/kobject.h"

namespace cvx::base {

namespace {

// An entry of the process's handle table that names another handle: every
// module of the process sees the same table, so the entry's handle value
// resolves in whichever module reads it.
constexpr char kKind[] = "handle (32-bit value)";

class HandleValue final : public KObject {
 public:
  explicit HandleValue(HANDLE target) : target_(target) {}
  const char* KindName() const override { return kKind; }
  bool ClosableByCloseHandle() const override { return false; }
  HANDLE target() const { return target_; }

 private:
  HANDLE target_;
};

std::mutex& Lock() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::map<HANDLE, DWORD>& Values() {
  static auto* m = new std::map<HANDLE, DWORD>;
  return *m;
}

std::shared_ptr<HandleValue> Entry(DWORD value) {
  auto object = ReferenceHandle(reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(value)));
  // Comparing the text, not the pointer, also accepts an entry whose kind string lives in another
  // module. The static cast relies on no other kind using this text.
  if (!object || std::strcmp(object->KindName(), kKind) != 0) return nullptr;
  return std::static_pointer_cast<HandleValue>(object);
}

}  // namespace

DWORD HandleValue32(HANDLE handle) {
  if (!handle) return 0;
  std::lock_guard<std::mutex> lock(Lock());
  auto& values = Values();
  auto it = values.find(handle);
  if (it != values.end()) {
    // Looking up a stale number sets the thread error, so the caller's error is put back
    // afterwards.
    DWORD error = GetLastError();
    auto entry = Entry(it->second);
    SetLastError(error);
    // A remembered number may since have been closed or reused, so it counts only while its entry
    // still targets this handle.
    if (entry && entry->target() == handle) return it->second;
    values.erase(it);
  }
  HANDLE entry = InsertHandle(std::make_shared<HandleValue>(handle));
  ULONG_PTR value = reinterpret_cast<ULONG_PTR>(entry);
  if (!entry || value > 0xFFFFFFFFu) return 0;
  values[handle] = static_cast<DWORD>(value);
  return static_cast<DWORD>(value);
}

HANDLE HandleFromValue32(DWORD value) {
  if (!value) return nullptr;
  DWORD error = GetLastError();
  auto entry = Entry(value);
  SetLastError(error);
  return entry ? entry->target() : nullptr;
}

}  // namespace cvx::base
