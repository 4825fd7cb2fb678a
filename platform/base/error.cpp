#include "platform/base/error.h"

#include <cerrno>
#include <map>
#include <mutex>
#include <string>

#include "platform/base/faults.h"
#include "platform/testing.h"

namespace {
thread_local DWORD g_lastError = ERROR_SUCCESS;
}

DWORD GetLastError() { return g_lastError; }
void SetLastError(DWORD dwErrCode) { g_lastError = dwErrCode; }

namespace cvx::base {

DWORD ErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG:
      return 206;  // ERROR_FILENAME_EXCED_RANGE
    case EXDEV:
      return 17;  // ERROR_NOT_SAME_DEVICE
    case EBUSY:
    case ETXTBSY:
      return ERROR_SHARING_VIOLATION;
    case EPIPE:
      return ERROR_BROKEN_PIPE;
    case ELOOP:
      return ERROR_CANTOPEN;
    case ETIMEDOUT:
      return ERROR_TIMEOUT;
    default:
      return ERROR_GEN_FAILURE;
  }
}

// ---- failure injection
namespace {
struct Injection {
  DWORD error;
  int count;
  int skip;
};
std::mutex& InjectionLock() {
  static auto* m = new std::mutex;
  return *m;
}
std::map<std::string, Injection>& Injections() {
  static auto* m = new std::map<std::string, Injection>;
  return *m;
}
}  // namespace

bool InjectedFailure(const char* api) {
  std::lock_guard<std::mutex> lock(InjectionLock());
  auto& table = Injections();
  if (table.empty()) return false;
  auto it = table.find(api);
  if (it == table.end()) return false;
  if (it->second.skip > 0) {
    --it->second.skip;
    return false;
  }
  DWORD error = it->second.error;
  if (--it->second.count <= 0) table.erase(it);
  SetLastError(error);
  return true;
}

void InjectFailureImpl(const std::string& api, DWORD error, int count, int skip) {
  std::lock_guard<std::mutex> lock(InjectionLock());
  if (count <= 0) {
    Injections().erase(api);
    return;
  }
  Injections()[api] = Injection{error, count, skip};
}

void ClearInjectionsImpl() {
  std::lock_guard<std::mutex> lock(InjectionLock());
  Injections().clear();
}

}  // namespace cvx::base

namespace cvx::testing {
void InjectFailure(const std::string& api, DWORD error, int count, int skip) {
  cvx::base::InjectFailureImpl(api, error, count, skip);
}
void ClearInjectedFailures() { cvx::base::ClearInjectionsImpl(); }
}  // namespace cvx::testing
