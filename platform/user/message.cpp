// Messages: synchronous sends (carried out by the thread that owns the
// window), per-thread queues of posted messages, the message loop calls and
// the default window procedure.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

#include "platform/base/error.h"
#include "platform/base/sync.h"
#include "platform/base/wstring.h"
#include "platform/base/wtime.h"
#include "platform/gdi/wingdi.h"
#include "platform/user/internal.h"

namespace cvx::user {

namespace {

// The mutex guards only the map from thread ID to queue; each queue's contents are under its own
// mutex.
struct Queues {
  std::mutex m;
  std::unordered_map<DWORD, QueuePtr> map;
};
Queues& AllQueues() {
  // Allocated and never freed, so threads that end while the process is shutting down can still
  // remove themselves in ThreadEnded.
  static Queues* q = new Queues;
  return *q;
}

// Runs under the sender's mutex, the one WaitForReply holds when it reads done, so the result is
// complete once done is seen. The first answer wins: after ReplyMessage, the value the window
// procedure returns is dropped here.
void Complete(const std::shared_ptr<SentMessage>& sm, LRESULT result) {
  if (sm->notify || !sm->sender) return;
  std::lock_guard<std::mutex> lk(sm->sender->m);
  if (sm->done) return;
  sm->result = result;
  sm->done = true;
  sm->sender->Wake();
}

// The thread ended: its pending senders get 0 and its windows go away.
void ThreadEnded(const QueuePtr& q) {
  std::deque<std::shared_ptr<SentMessage>> pending;
  {
    std::lock_guard<std::mutex> lk(q->m);
    // Set under the same lock as the swap. A concurrent Enqueue either got its message in before
    // and has it answered below, or sees dead and fails; none is left waiting.
    q->dead = true;
    pending.swap(q->sent);
  }
  // Answered after q->m is released, because Complete locks the sender's queue and two queue locks
  // should not be held at once.
  for (auto& sm : pending) Complete(sm, 0);
  {
    auto& all = AllQueues();
    std::lock_guard<std::mutex> lk(all.m);
    auto it = all.map.find(q->tid);
    // The entry is compared as well as found, since the system may reuse a thread ID and a newer
    // queue must not be removed.
    if (it != all.map.end() && it->second == q) all.map.erase(it);
  }
  auto hs = WindowsOfThread(q->tid);
  for (auto it = hs.rbegin(); it != hs.rend(); ++it) {
    ForgetWindow(*it);
    OnWindowGone(*it, q->tid);
  }
}

// Its thread_local instance keeps the thread's queue, and its destructor is what runs ThreadEnded
// when the thread exits.
struct Holder {
  QueuePtr q;
  ~Holder() {
    if (q) ThreadEnded(q);
  }
};
thread_local Holder t_holder;

// One table shared by all threads. In each byte 0x80 means the key is down, and the lowest bit
// flips with every new press.
struct KeyTable {
  std::mutex m;
  std::array<BYTE, 256> state{};
};
KeyTable& Keys() {
  static KeyTable* k = new KeyTable;
  return *k;
}

// Called when a message is removed from a queue, so the key state follows what the program has
// read and not the moment a key was struck.
void TrackKeys(const MSG& msg) {
  // The character messages lie between the key messages in number, so they are excluded by name.
  if (msg.message < WM_KEYDOWN || msg.message > WM_SYSKEYUP || msg.message == WM_CHAR || msg.message == WM_SYSCHAR)
    return;
  bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
  auto& k = Keys();
  std::lock_guard<std::mutex> lk(k.m);
  BYTE vk = (BYTE)msg.wParam;
  auto set = [&](BYTE key) {
    if (down) {
      // The toggle flips only when the key was up, so auto-repeat leaves it alone. From 0, a press
      // gives 0x81, a repeat keeps 0x81, the release leaves 0x01, and the next press and release
      // give 0x80 and 0.
      if (!(k.state[key] & 0x80)) k.state[key] ^= 1;
      k.state[key] |= 0x80;
    } else {
      k.state[key] &= ~0x80;
    }
  };
  set(vk);
  // A left or right modifier also sets the general key, which is what TranslateMessage asks for.
  if (vk == VK_LSHIFT || vk == VK_RSHIFT) set(VK_SHIFT);
  if (vk == VK_LCONTROL || vk == VK_RCONTROL) set(VK_CONTROL);
  if (vk == VK_LMENU || vk == VK_RMENU) set(VK_MENU);
}

bool MatchesFilter(const MSG& m, HWND filter, UINT lo, UINT hi) {
  // Both limits 0 means no range at all.
  if (lo || hi) {
    if (m.message < lo || m.message > hi) return false;
  }
  // A filter of -1 lets through only messages without a window, those posted to the thread.
  if (filter == (HWND)(LONG_PTR)-1) return m.hwnd == nullptr;
  // A window filter covers its descendants too.
  if (filter && m.hwnd != filter && !IsChild(filter, m.hwnd)) return false;
  return true;
}

// The first message of `list` that passes the filter. Input messages bound
// for the focus take their window now.
bool TakeFrom(Queue& q, std::deque<MSG>& list, MSG* out, HWND filter, UINT lo, UINT hi, UINT remove) {
  // The caller holds q.m, as the list and the queue fields are changed here.
  for (auto it = list.begin(); it != list.end();) {
    if (it->hwnd == kInputFocus) {
      HWND target = q.focus ? q.focus : q.active;
      // With no live window to receive it, the input is dropped; leaving it in the list would have
      // it examined on every later call.
      if (!target || !Peek(target)) {
        it = list.erase(it);
        continue;
      }
      // Written into the list itself, so a message that fails the filter now stays bound to this
      // window even if the focus moves later.
      it->hwnd = target;
    }
    if (!MatchesFilter(*it, filter, lo, hi)) {
      ++it;
      continue;
    }
    *out = *it;
    if (remove & PM_REMOVE) list.erase(it);
    // Recorded for GetMessageTime and GetMessagePos, also when the message is only peeked at.
    q.msgTime = out->time;
    q.msgPos = out->pt;
    // Only on removal; otherwise peeking and then taking the same key message would count it
    // twice.
    if (remove & PM_REMOVE) TrackKeys(*out);
    return true;
  }
  return false;
}

// One step of GetMessage/PeekMessage: sent messages are carried out first,
// then a posted message, then WM_QUIT, then a due WM_PAINT.
bool NextMessage(const QueuePtr& q, MSG* out, HWND filter, UINT lo, UINT hi, UINT remove, bool wait) {
  for (;;) {
    // Called without the queue lock, because window procedures run inside it and may post or send
    // themselves.
    ProcessSentMessages(*q);
    uint64_t seen;
    {
      std::lock_guard<std::mutex> lk(q->m);
      // Read under the lock before the lists are examined. Whatever arrives after this point
      // changes wake, so the wait at the end returns at once and nothing is missed.
      seen = q->wake;
      // A message sent since the call above still goes before posted ones, so the round starts
      // again.
      if (!q->sent.empty()) continue;
      // Posted messages go before input. A character posted by TranslateMessage is therefore read
      // before the next key waiting in input.
      if (TakeFrom(*q, q->posted, out, filter, lo, hi, remove)) return true;
      if (TakeFrom(*q, q->input, out, filter, lo, hi, remove)) return true;
      // Quitting is a flag and not a queue entry, so it is reported only when neither list holds a
      // message that passes the filter. A peek without PM_REMOVE leaves it set.
      if (q->quit && ((!lo && !hi) || (WM_QUIT >= lo && WM_QUIT <= hi))) {
        *out = MSG{nullptr, WM_QUIT, (WPARAM)q->quitCode, 0, GetTickCount(), {}};
        if (remove & PM_REMOVE) q->quit = false;
        return true;
      }
    }
    HWND paint = nullptr;
    if ((!lo && !hi) || (WM_PAINT >= lo && WM_PAINT <= hi)) {
      // There is no entry to remove for WM_PAINT: it is made up from the window's state, and
      // remove plays no part. A filter of -1 excludes it, as it always belongs to a window.
      if (NextPaintWindow(q->tid, filter == (HWND)(LONG_PTR)-1 ? nullptr : filter, &paint) &&
          filter != (HWND)(LONG_PTR)-1) {
        *out = MSG{paint, WM_PAINT, 0, 0, GetTickCount(), {}};
        return true;
      }
    }
    DWORD next = INFINITE;
    {
      std::lock_guard<std::mutex> lk(q->m);
      // Timers come last, when nothing else is ready; next bounds the sleep below and stays
      // INFINITE if it is not set.
      if (filter != (HWND)(LONG_PTR)-1 && TakeTimer(*q, out, filter, lo, hi, remove, &next)) return true;
    }
    if (!wait) return false;
    std::unique_lock<std::mutex> lk(q->m);
    if (next == INFINITE)
      q->cv.wait(lk, [&] { return q->wake != seen; });
    else
      q->cv.wait_for(lk, std::chrono::milliseconds(std::max<DWORD>(next, 1)), [&] { return q->wake != seen; });
  }
}

std::mutex& RegMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::map<std::u16string, UINT>& Registered() {
  static auto* r = new std::map<std::u16string, UINT>;
  return *r;
}

POINT& CursorPos() {
  static POINT p{0, 0};
  return p;
}

}  // namespace

// Creates the queue on a thread's first use and enters it in the map. Until then QueueOf finds
// nothing and the thread can be neither posted nor sent to.
QueuePtr CurrentQueue() {
  if (!t_holder.q) {
    auto q = std::make_shared<Queue>();
    q->tid = GetCurrentThreadId();
    auto& all = AllQueues();
    std::lock_guard<std::mutex> lk(all.m);
    all.map[q->tid] = q;
    t_holder.q = q;
  }
  return t_holder.q;
}

// Null for a thread that has no queue or has ended. The shared pointer keeps the queue alive after
// the map lock is released, even if its thread ends meanwhile; callers that add to it check dead.
QueuePtr QueueOf(DWORD tid) {
  auto& all = AllQueues();
  std::lock_guard<std::mutex> lk(all.m);
  auto it = all.map.find(tid);
  return it == all.map.end() ? nullptr : it->second;
}

// Must run on the thread that owns q, as the window procedures are called here and receiving is
// used without a lock. The queue lock is held only to take one message out, so a procedure may
// send, post or wait, which can lead back into this function.
void ProcessSentMessages(Queue& q) {
  for (;;) {
    std::shared_ptr<SentMessage> sm;
    {
      std::lock_guard<std::mutex> lk(q.m);
      if (q.sent.empty()) return;
      sm = q.sent.front();
      q.sent.pop_front();
    }
    // A stack, because a procedure can receive another sent message while it waits. InSendMessage
    // and ReplyMessage look at its last element.
    q.receiving.push_back(sm);
    // The window may have been destroyed since the message was queued; the sender then gets 0.
    LRESULT r = Peek(sm->hwnd) ? CallProc(sm->hwnd, sm->msg, sm->wParam, sm->lParam) : 0;
    q.receiving.pop_back();
    Complete(sm, r);
  }
}

// Queues nothing; it only makes the owning thread leave its wait and check again, for instance for
// a window that now needs painting.
void WakeOwner(HWND hwnd) {
  auto w = Peek(hwnd);
  if (!w) return;
  auto q = QueueOf(w->tid);
  if (!q) return;
  std::lock_guard<std::mutex> lk(q->m);
  q->Wake();
}

LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WindowPtr w = Peek(hwnd);
  if (!w) return 0;
  WNDPROC proc;
  {
    // Only the pointer is read under the lock. The procedure runs without it, so a slow one does
    // not hold up other threads working with windows.
    std::lock_guard<std::recursive_mutex> lock(Lock());
    proc = w->proc;
  }
  if (!proc) return DefWindowProcW(hwnd, msg, wParam, lParam);
  return proc(hwnd, msg, wParam, lParam);
}

POINT CurrentCursorPos() { return CursorPos(); }
void SetCurrentCursorPos(POINT p) { CursorPos() = p; }

}  // namespace cvx::user

using namespace cvx::user;
using cvx::base::Fail;

namespace {

// Returns null if the owning thread has no queue or has ended, so that callers fail at once and do
// not wait for an answer that cannot come.
std::shared_ptr<SentMessage> Enqueue(const WindowPtr& w, UINT msg, WPARAM wParam, LPARAM lParam, bool notify) {
  QueuePtr target = QueueOf(w->tid);
  if (!target) return nullptr;
  auto sm = std::make_shared<SentMessage>();
  sm->hwnd = w->h;
  sm->msg = msg;
  sm->wParam = wParam;
  sm->lParam = lParam;
  sm->notify = notify;
  if (!notify) {
    // Keeps the sender's queue alive as long as the message exists, so a receiver that answers
    // late never touches a freed one.
    sm->senderHold = CurrentQueue();
    sm->sender = sm->senderHold.get();
  }
  std::lock_guard<std::mutex> lk(target->m);
  if (target->dead) return nullptr;
  target->sent.push_back(sm);
  target->Wake();
  return sm;
}

// Waits for the answer, carrying out what other threads send to this one
// meanwhile. False when the time ran out.
bool WaitForReply(const std::shared_ptr<SentMessage>& sm, UINT timeout) {
  Queue& me = *sm->sender;
  // A fixed point in time, so wakes for other reasons do not lengthen the wait.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
  for (;;) {
    // Without this, two threads sending to each other would both wait forever. The lock must not
    // be held here.
    ProcessSentMessages(me);
    std::unique_lock<std::mutex> lk(me.m);
    if (sm->done) return true;
    // Checked under the same lock as done and before seen is read, so a message that came in after
    // the call above is handled before sleeping.
    if (!me.sent.empty()) continue;
    uint64_t seen = me.wake;
    if (timeout == INFINITE) {
      me.cv.wait(lk, [&] { return me.wake != seen; });
    } else if (!me.cv.wait_until(lk, deadline, [&] { return me.wake != seen; })) {
      // The answer may have come just as the time ran out, and then it still counts.
      if (sm->done) return true;
      sm->notify = true;  // a late answer goes nowhere
      return false;
    }
  }
}

// Does not create a queue for the target: it fails when the thread has none or has ended. Time and
// cursor position are stamped now, not when the message is read.
bool PostTo(DWORD tid, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  QueuePtr q = QueueOf(tid);
  if (!q) return false;
  std::lock_guard<std::mutex> lk(q->m);
  if (q->dead) return false;
  q->posted.push_back(MSG{hwnd, msg, wParam, lParam, GetTickCount(), CurrentCursorPos()});
  q->Wake();
  return true;
}

std::vector<HWND> TopLevels() {
  std::vector<HWND> out;
  std::lock_guard<std::recursive_mutex> lock(Lock());
  // A copy, so the broadcasts can run window procedures without the lock while windows come and
  // go.
  if (auto d = Peek(Desktop())) out = d->children;
  return out;
}

}  // namespace

extern "C" {

LRESULT WINAPI CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!proc) return 0;
  return proc(hwnd, msg, wParam, lParam);
}

LRESULT WINAPI SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!hwnd) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (hwnd == HWND_BROADCAST) {
    // Each window is waited for in turn and the answers are discarded.
    for (HWND h : TopLevels()) SendMessageW(h, msg, wParam, lParam);
    return 1;
  }
  WindowPtr w = Get(hwnd);
  if (!w) return 0;
  // On the window's own thread this is a plain call, which overtakes everything in the queue. The
  // desktop window's procedure runs on whichever thread is calling.
  if (w->tid == GetCurrentThreadId() || IsDesktop(hwnd)) return CallProc(hwnd, msg, wParam, lParam);
  auto sm = Enqueue(w, msg, wParam, lParam, false);
  if (!sm) return 0;
  WaitForReply(sm, INFINITE);
  return sm->result;
}

LRESULT WINAPI SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT, UINT timeout,
                                   PDWORD_PTR result) {
  WindowPtr w = Get(hwnd);
  if (!w) return 0;
  // The time limit has no effect on the caller's own windows, as the call runs directly.
  if (w->tid == GetCurrentThreadId()) {
    LRESULT r = CallProc(hwnd, msg, wParam, lParam);
    if (result) *result = (DWORD_PTR)r;
    return 1;
  }
  auto sm = Enqueue(w, msg, wParam, lParam, false);
  if (!sm) return 0;
  if (!WaitForReply(sm, timeout)) {
    SetLastError(ERROR_TIMEOUT);
    return 0;
  }
  // Written only on success. The return value tells whether an answer came, so an answer of 0 is
  // not mistaken for a failure.
  if (result) *result = (DWORD_PTR)sm->result;
  return 1;
}

BOOL WINAPI SendNotifyMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WindowPtr w = Get(hwnd);
  if (!w) return FALSE;
  if (w->tid == GetCurrentThreadId()) {
    CallProc(hwnd, msg, wParam, lParam);
    return TRUE;
  }
  // For another thread's window it returns once the message is queued; with notify set there is no
  // sender to wake and no result.
  return Enqueue(w, msg, wParam, lParam, true) ? TRUE : Fail(ERROR_INVALID_THREAD_ID);
}

BOOL WINAPI PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Without a window the message goes to the calling thread's own queue and is read with a null
  // hwnd.
  if (!hwnd) return PostThreadMessageW(GetCurrentThreadId(), msg, wParam, lParam);
  if (hwnd == HWND_BROADCAST) {
    for (HWND h : TopLevels()) PostMessageW(h, msg, wParam, lParam);
    return TRUE;
  }
  WindowPtr w = Get(hwnd);
  if (!w) return FALSE;
  if (!PostTo(w->tid, hwnd, msg, wParam, lParam)) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  return TRUE;
}

BOOL WINAPI PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Makes sure the caller has a queue, so a thread can post to itself before its first GetMessage.
  // Another thread without one gives an error.
  if (threadId == GetCurrentThreadId()) CurrentQueue();
  if (!PostTo(threadId, nullptr, msg, wParam, lParam)) return Fail(ERROR_INVALID_THREAD_ID);
  return TRUE;
}

void WINAPI PostQuitMessage(int exitCode) {
  QueuePtr q = CurrentQueue();
  std::lock_guard<std::mutex> lk(q->m);
  // Only raises a flag, so messages already posted are still delivered before WM_QUIT.
  q->quit = true;
  q->quitCode = exitCode;
  q->Wake();
}

BOOL WINAPI GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (!msg) return Fail(ERROR_INVALID_PARAMETER);
  // The value -1 is a filter and not a handle, so it skips the window check.
  if (hwnd && hwnd != (HWND)(LONG_PTR)-1 && !IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    // The third result, neither TRUE nor FALSE: a loop that tests only for nonzero would go on
    // after the error with msg not filled in.
    return -1;
  }
  NextMessage(CurrentQueue(), msg, hwnd, filterMin, filterMax, PM_REMOVE, true);
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL WINAPI PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove) {
  if (!msg) return Fail(ERROR_INVALID_PARAMETER);
  return NextMessage(CurrentQueue(), msg, hwnd, filterMin, filterMax, remove, false) ? TRUE : FALSE;
}

BOOL WINAPI WaitMessage(void) {
  QueuePtr q = CurrentQueue();
  MSG m;
  // Looks without removing, but still carries out waiting sent messages on the way.
  if (NextMessage(q, &m, nullptr, 0, 0, PM_NOREMOVE, false)) return TRUE;
  std::unique_lock<std::mutex> lk(q->m);
  uint64_t seen = q->wake;
  // Checked again under the lock, because something may have arrived between the look above and
  // reading wake.
  if (!q->posted.empty() || !q->input.empty() || !q->sent.empty() || q->quit) return TRUE;
  q->cv.wait(lk, [&] { return q->wake != seen; });
  return TRUE;
}

DWORD WINAPI GetQueueStatus(UINT flags) {
  QueuePtr q = CurrentQueue();
  DWORD bits = 0;
  {
    std::lock_guard<std::mutex> lk(q->m);
    if (!q->sent.empty()) bits |= QS_SENDMESSAGE;
    for (auto& m : q->input) bits |= (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) ? QS_KEY : QS_MOUSEBUTTON;
    for (auto& m : q->posted) {
      if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST)
        bits |= QS_KEY;
      else if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST)
        bits |= m.message == WM_MOUSEMOVE ? QS_MOUSEMOVE : QS_MOUSEBUTTON;
      else
        bits |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    }
    // A pending quit is reported as a posted message, since it is kept outside the lists.
    if (q->quit) bits |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
  }
  HWND p;
  if (NextPaintWindow(q->tid, nullptr, &p)) bits |= QS_PAINT;
  bits &= flags;
  // Both words carry the same bits; what is newly arrived is not told apart from what was already
  // waiting.
  return MAKELONG(bits, bits);
}

DWORD WINAPI MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                       DWORD wakeMask) {
  auto start = std::chrono::steady_clock::now();
  QueuePtr q = CurrentQueue();
  for (;;) {
    if (count) {
      // Handles are tried first without waiting, so a signalled one is reported ahead of messages.
      DWORD r = WaitForMultipleObjects(count, handles, waitAll, 0);
      if (r != WAIT_TIMEOUT) return r;
    }
    // The index just past the handles means that a message is waiting: with 2 handles the result
    // is WAIT_OBJECT_0 + 2.
    if (LOWORD(GetQueueStatus(wakeMask))) return WAIT_OBJECT_0 + count;
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // Tested after both checks, so a timeout of 0 still looks once at handles and messages.
    if (milliseconds != INFINITE && (DWORD)elapsed.count() >= milliseconds) return WAIT_TIMEOUT;
    // A wait on handles does not notice the queue, so it is cut into slices of 5 ms with a look at
    // the queue after each. Without handles the thread sleeps on the queue itself and a new
    // message ends the slice early.
    DWORD slice = 5;
    if (count) {
      DWORD r = WaitForMultipleObjects(count, handles, waitAll, slice);
      if (r != WAIT_TIMEOUT) return r;
    } else {
      std::unique_lock<std::mutex> lk(q->m);
      uint64_t seen = q->wake;
      q->cv.wait_for(lk, std::chrono::milliseconds(slice), [&] { return q->wake != seen; });
    }
  }
}

BOOL WINAPI TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  UINT vk = (UINT)msg->wParam;
  bool shift = GetKeyState(VK_SHIFT) < 0;
  WCHAR ch = 0;
  // Letter keys carry the upper-case code: 0x41 stays "A" with Shift and becomes "a" without.
  if (vk >= 'A' && vk <= 'Z')
    ch = shift ? (WCHAR)vk : (WCHAR)(vk - 'A' + 'a');
  else if (vk >= '0' && vk <= '9')
    ch = (WCHAR)vk;
  else if (vk == VK_SPACE)
    ch = u' ';
  else if (vk == VK_RETURN)
    ch = u'\r';
  else if (vk == VK_ESCAPE)
    ch = 0x1b;
  else if (vk == VK_BACK)
    ch = 8;
  else if (vk == VK_TAB)
    ch = u'\t';
  if (!ch) return FALSE;
  UINT m = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  QueuePtr q = CurrentQueue();
  std::lock_guard<std::mutex> lk(q->m);
  // Carries the window, time and position of the key message, so the character appears to belong
  // to the same moment.
  q->posted.push_back(MSG{msg->hwnd, m, ch, msg->lParam, msg->time, msg->pt});
  q->Wake();
  return TRUE;
}

LRESULT WINAPI DispatchMessageW(const MSG* msg) {
  // A timer with a callback bypasses the window procedure. A window that no longer exists stops
  // the call, while a timer without a window is still served.
  if (msg && msg->message == WM_TIMER && msg->lParam && (!msg->hwnd || IsWindow(msg->hwnd)))
    return ((TIMERPROC)msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount()), 0;
  if (!msg || !msg->hwnd) return 0;
  WindowPtr w = Get(msg->hwnd);
  if (!w) return 0;
  // A procedure may run only on the thread that owns the window, so a message for another thread's
  // window is refused.
  if (w->tid != GetCurrentThreadId()) {
    SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
    return 0;
  }
  return CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

UINT WINAPI RegisterWindowMessageW(LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::mutex> lk(RegMutex());
  auto& r = Registered();
  // Names differing only in case get the same number.
  std::u16string key = cvx::base::ToUpper(name);
  auto it = r.find(key);
  if (it != r.end()) return it->second;
  // Numbers start at 0xC000 and the last one handed out is 0xFFFE, so they stay within 16 bits.
  if (r.size() >= 0x3FFF) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  // Entries are never removed, so the size is always the next free number: the first name gets
  // 0xC000, the second 0xC001.
  UINT v = 0xC000 + (UINT)r.size();
  r[key] = v;
  return v;
}

BOOL WINAPI InSendMessage(void) { return CurrentQueue()->receiving.empty() ? FALSE : TRUE; }

DWORD WINAPI InSendMessageEx(LPVOID) {
  auto q = CurrentQueue();
  if (q->receiving.empty()) return ISMEX_NOSEND;
  auto& sm = q->receiving.back();
  bool replied;
  // A message from SendNotifyMessageW has no sender, hence no reply to ask about.
  if (sm->sender) {
    std::lock_guard<std::mutex> lk(sm->sender->m);
    replied = sm->done;
  } else {
    replied = false;
  }
  return ISMEX_SEND | (replied ? ISMEX_REPLIED : 0);
}

BOOL WINAPI ReplyMessage(LRESULT result) {
  auto q = CurrentQueue();
  if (q->receiving.empty()) return FALSE;
  // Releases the sender while the procedure goes on running; only the innermost message being
  // handled is answered.
  Complete(q->receiving.back(), result);
  return TRUE;
}

DWORD WINAPI GetMessageTime(void) { return CurrentQueue()->msgTime; }
DWORD WINAPI GetMessagePos(void) {
  POINT p = CurrentQueue()->msgPos;
  // Each coordinate is cut to a signed 16-bit half, so x = -5 is stored as 0xFFFB and GET_X_LPARAM
  // reads it back as -5.
  return MAKELONG((WORD)(SHORT)p.x, (WORD)(SHORT)p.y);
}

SHORT WINAPI GetKeyState(int key) {
  auto& k = Keys();
  std::lock_guard<std::mutex> lk(k.m);
  BYTE s = k.state[(BYTE)key];
  // The top bit makes the SHORT negative while the key is down, which callers test with < 0; bit 0
  // is the toggle state.
  return (SHORT)(((s & 0x80) ? 0x8000 : 0) | (s & 1));
}

SHORT WINAPI GetAsyncKeyState(int key) { return (SHORT)(GetKeyState(key) & 0x8000); }

// --------------------------------------------------- default window procedure

LRESULT WINAPI DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WindowPtr w = Peek(hwnd);
  if (!w) return 0;
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = (CREATESTRUCTW*)lParam;
      // The name may be a resource number in place of a pointer, which must not be read as text.
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        w->text = cs->lpszName;
      }
      return TRUE;
    }
    case WM_SETTEXT: {
      {
        // Held for the assignment only and released before the redraw is requested.
        std::lock_guard<std::recursive_mutex> lock(Lock());
        w->text = lParam ? std::u16string((LPCWSTR)lParam) : std::u16string();
      }
      if (!w->parent) InvalidateRect(hwnd, nullptr, FALSE);
      return TRUE;
    }
    case WM_GETTEXT: {
      if (!wParam || !lParam) return 0;
      std::lock_guard<std::recursive_mutex> lock(Lock());
      // wParam counts the terminator: a buffer of 5 takes 4 characters and the 0. The check above
      // keeps wParam - 1 from wrapping when it is 0.
      size_t n = std::min<size_t>(w->text.size(), wParam - 1);
      std::memcpy((void*)lParam, w->text.data(), n * sizeof(WCHAR));
      ((WCHAR*)lParam)[n] = 0;
      return (LRESULT)n;
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard<std::recursive_mutex> lock(Lock());
      return (LRESULT)w->text.size();
    }
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Begin and end with nothing drawn, to mark the area as painted; otherwise WM_PAINT would be
      // reported again and again.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH b = (HBRUSH)GetClassLongPtrW(hwnd, GCLP_HBRBACKGROUND);
      if (!b) return 0;
      // A class may give a system colour index plus 1 in place of a brush, the extra 1 keeping
      // index 0 apart from no brush. COLOR_WINDOW + 1, for example, is turned back into
      // COLOR_WINDOW.
      if ((ULONG_PTR)b <= COLOR_MENUBAR + 1) b = GetSysColorBrush((int)(ULONG_PTR)b - 1);
      RECT r;
      GetClientRect(hwnd, &r);
      FillRect((HDC)wParam, &r, b);
      return 1;
    }
    case WM_SETCURSOR:
      // The parent is asked first and can settle the cursor by returning nonzero.
      if ((w->style & WS_CHILD) && w->parent && SendMessageW(w->parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
      if (LOWORD(lParam) == HTCLIENT) {
        HCURSOR c = (HCURSOR)GetClassLongPtrW(hwnd, GCLP_HCURSOR);
        if (c) {
          SetCursor(c);
          return TRUE;
        }
        return FALSE;
      }
      // HTERROR is negative, so the word must be read as signed to match it.
      if ((SHORT)LOWORD(lParam) == HTERROR) return FALSE;
      SetCursor(LoadCursorW(nullptr, IDC_ARROW));
      return TRUE;
    case WM_RBUTTONUP: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // The click arrives in client coordinates, while WM_CONTEXTMENU carries screen coordinates.
      ClientToScreen(hwnd, &p);
      SendMessageW(hwnd, WM_CONTEXTMENU, (WPARAM)hwnd, MAKELPARAM(p.x, p.y));
      return 0;
    }
    case WM_CONTEXTMENU:
      // Passed on from child to parent until a window handles it or one that is not a child is
      // reached.
      if ((w->style & WS_CHILD) && w->parent) SendMessageW(w->parent, WM_CONTEXTMENU, wParam, lParam);
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_F1) {
        HELPINFO hi{};
        hi.cbSize = sizeof hi;
        hi.iContextType = HELPINFO_WINDOW;
        hi.iCtrlId = (w->style & WS_CHILD) ? (int)w->id : 0;
        hi.hItemHandle = hwnd;
        hi.dwContextId = GetWindowContextHelpId(hwnd);
        GetCursorPos(&hi.MousePos);
        SendMessageW(hwnd, WM_HELP, 0, (LPARAM)&hi);
      }
      return 0;
    case WM_SYSKEYDOWN:
      // Goes by way of WM_SYSCOMMAND to WM_CLOSE and then DestroyWindow, so a window can step in
      // at each stage.
      if (wParam == VK_F4 && !(w->style & WS_CHILD)) SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_HELP:
      if ((w->style & WS_CHILD) && w->parent) return SendMessageW(w->parent, WM_HELP, wParam, lParam);
      return 0;
    case WM_NCLBUTTONUP:
      // a click on the close box closes the window as its menu's Close does
      if (wParam == HTCLOSE) SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of a system command are reserved for the system and have to be masked
      // off before comparing.
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageW(hwnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_WINDOWPOSCHANGED: {
      auto* wp = (WINDOWPOS*)lParam;
      // WM_SIZE and WM_MOVE originate here, so a window that handles WM_WINDOWPOSCHANGED without
      // passing it on receives neither from this path.
      if (wp && !(wp->flags & SWP_NOSIZE)) {
        RECT cr;
        GetClientRect(hwnd, &cr);
        SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(cr.right, cr.bottom));
      }
      if (wp && !(wp->flags & SWP_NOMOVE)) {
        POINT p{0, 0};
        ClientToScreen(hwnd, &p);
        // A child reports its position in the parent's client coordinates, other windows theirs on
        // the screen.
        if (w->parent) ScreenToClient(w->parent, &p);
        SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(p.x, p.y));
      }
      return 0;
    }
    case WM_NCHITTEST: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      RECT wr = WindowScreenRect(*w), cr = ClientScreenRect(*w);
      if (!PtInRect(&wr, p)) return HTNOWHERE;
      if (PtInRect(&cr, p)) return HTCLIENT;
      RECT box;
      // Tested before the caption, because a point in the box above the client area would
      // otherwise count as caption.
      if (CloseBoxScreenRect(*w, &box) && PtInRect(&box, p)) return HTCLOSE;
      // WS_CAPTION consists of two bits, one of which is WS_BORDER, so both must be present; a
      // plain border is no caption.
      if ((w->style & WS_CAPTION) == WS_CAPTION && p.y < cr.top) return HTCAPTION;
      return HTBORDER;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && !(w->style & WS_CHILD)) {
        HWND f = GetFocus();
        // Leaves the focus alone when it is already in this window or one of its descendants.
        if (!f || (f != hwnd && !IsChild(hwnd, f))) SetFocus(hwnd);
      }
      return 0;
    case WM_SETICON: {
      std::lock_guard<std::recursive_mutex> lock(Lock());
      // Every value other than ICON_BIG addresses the small icon.
      HICON& slot = wParam == ICON_BIG ? w->iconBig : w->iconSmall;
      HICON old = slot;
      slot = (HICON)lParam;
      return (LRESULT)old;
    }
    case WM_GETICON: {
      std::lock_guard<std::recursive_mutex> lock(Lock());
      return (LRESULT)(wParam == ICON_BIG ? w->iconBig : w->iconSmall);
    }
    case WM_SETREDRAW: {
      std::lock_guard<std::recursive_mutex> lock(Lock());
      w->redraw = wParam != 0;
      return 0;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      // Defaults for controls whose parent does not choose colours itself: the DC in wParam is set
      // up and the matching background brush returned. The brushes belong to the system, so the
      // control must not delete them.
      SetBkColor((HDC)wParam, GetSysColor(COLOR_3DFACE));
      SetTextColor((HDC)wParam, GetSysColor(COLOR_WINDOWTEXT));
      return (LRESULT)GetSysColorBrush(COLOR_3DFACE);
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
      SetBkColor((HDC)wParam, GetSysColor(COLOR_WINDOW));
      SetTextColor((HDC)wParam, GetSysColor(COLOR_WINDOWTEXT));
      return (LRESULT)GetSysColorBrush(msg == WM_CTLCOLORSCROLLBAR ? COLOR_SCROLLBAR : COLOR_WINDOW);
    default: return 0;
  }
}

}  // extern "C"
