// Thread objects, shared by the sync and time parts of the base area.
// Layer: internal to platform/base
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <memory>

#include "platform/base/kobject.h"

namespace cvx::base {

class ThreadObject : public KObject {
 public:
  const char* KindName() const override { return "thread"; }
  bool Waitable() const override { return true; }
  bool Signalled(DWORD) const override { return finished; }

  // Under the wait lock.
  DWORD tid = 0;
  pthread_t thread{};
  bool finished = false;
  DWORD exitCode = 259;  // STILL_ACTIVE
  DWORD suspendCount = 0;
  int priority = 0;
  ULONGLONG creationTime = 0;  // FILETIME units
  ULONGLONG exitTime = 0;
  // CPU time left behind when the thread ended (100 ns units).
  ULONGLONG finalUserTime = 0;
  ULONGLONG finalKernelTime = 0;
};

std::shared_ptr<ThreadObject> CurrentThread();
// The condition blocked waits sleep on (paired with LockWaitState).
std::condition_variable& WaitCondition();

}  // namespace cvx::base
