// Timers: kept by the queue of the thread that owns the window (or that set
// a timer without one) and delivered by its message loop as WM_TIMER.
#include <algorithm>

#include "platform/base/error.h"
#include "platform/base/sync.h"
#include "platform/base/wtime.h"
#include "platform/user/internal.h"

namespace cvx::user {

// Keeps timers in a thread's queue and turns a due one into a WM_TIMER message. SetTimer,
// KillTimer and AdvanceTimers lock the calling thread's queue and edit its list, while TakeTimer
// scans the queue it is given without locking it and reports through wait how long the nearest
// timer it passed over still has to run.
bool TakeTimer(Queue& q, MSG* out, HWND filter, UINT lo, UINT hi, UINT remove, DWORD* wait) {
  *wait = INFINITE;
  if ((lo || hi) && (WM_TIMER < lo || WM_TIMER > hi)) return false;
  DWORD now = GetTickCount();
  for (auto it = q.timers.begin(); it != q.timers.end();) {
    if (it->hwnd && !Peek(it->hwnd)) {
      it = q.timers.erase(it);
      continue;
    }
    if (filter && it->hwnd != filter && !IsChild(filter, it->hwnd)) {
      ++it;
      continue;
    }
    // The signed difference survives the wrap of the tick count: due 5 with now 0xFFFFFFFB leaves
    // 10 ms.
    LONG left = (LONG)(it->due - now);
    if (left <= 0) {
      *out = MSG{it->hwnd, WM_TIMER, it->id, (LPARAM)it->proc, now, q.msgPos};
      // Counting from now folds missed periods into one message; a mere peek leaves the timer due.
      if (remove & PM_REMOVE) it->due = now + it->elapse;
      return true;
    }
    *wait = std::min<DWORD>(*wait, (DWORD)left);
    ++it;
  }
  return false;
}

}  // namespace cvx::user

using namespace cvx::user;

extern "C" {

UINT_PTR WINAPI SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  QueuePtr q;
  if (hwnd) {
    auto w = Get(hwnd);
    if (!w) return 0;
    if (w->tid != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
  }
  q = CurrentQueue();
  // An elapse of 0 becomes 10 ms, and the upper bound keeps the signed difference in TakeTimer
  // from turning negative.
  elapse = std::clamp<UINT>(elapse, 10, 0x7FFFFFFF);
  std::lock_guard<std::mutex> lk(q->m);
  if (!hwnd) {
    // a timer without a window gets an id of its own
    UINT_PTR next = 0x7000;
    for (auto& t : q->timers)
      if (!t.hwnd) next = std::max(next, t.id + 1);
    id = next;
  }
  for (auto& t : q->timers)
    if (t.hwnd == hwnd && t.id == id) {
      t.elapse = elapse;
      t.due = GetTickCount() + elapse;
      t.proc = proc;
      q->Wake();
      return hwnd ? 1 : id;
    }
  q->timers.push_back(Timer{hwnd, id, elapse, GetTickCount() + elapse, proc});
  q->Wake();
  return hwnd ? 1 : id;
}

BOOL WINAPI KillTimer(HWND hwnd, UINT_PTR id) {
  QueuePtr q = CurrentQueue();
  std::lock_guard<std::mutex> lk(q->m);
  auto it = std::find_if(q->timers.begin(), q->timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == q->timers.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);  // no such timer
    return FALSE;
  }
  q->timers.erase(it);
  return TRUE;
}

}  // extern "C"

namespace cvx::testing {

void AdvanceTimers(DWORD milliseconds) {
  QueuePtr q = CurrentQueue();
  std::lock_guard<std::mutex> lk(q->m);
  // To TakeTimer an earlier due time looks the same as time having passed.
  for (auto& t : q->timers) t.due -= milliseconds;
  q->Wake();
}

}  // namespace cvx::testing
