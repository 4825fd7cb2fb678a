// A lock for tables that every drawing call reads and writes for a few
// instructions, and that threads seldom want at the same moment (the engine's
// object registry, the handle table: see objecttable.h). Taking it is one
// atomic exchange and giving it back a plain store, where a mutex costs two
// atomic operations a call. A thread that finds it taken spins briefly, then
// yields its turn.
#pragma once

#include <atomic>
#include <thread>

namespace cvx::base {

// Waits for ready() to hold by asking it again and again, telling the
// processor that it spins in between; every 64 tries the thread gives its
// turn away, so that more waiting threads than processors still make
// progress. Before it does, keepWaiting() is asked: when it answers false the
// wait ends with ready()'s answer then.
template <class Ready, class KeepWaiting>
bool SpinUntil(Ready ready, KeepWaiting keepWaiting) {
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (ready()) return true;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    if (!keepWaiting()) return ready();
    std::this_thread::yield();
  }
}

class SpinLock {
 public:
  void lock() noexcept {
    while (taken_.exchange(true, std::memory_order_acquire))
      SpinUntil([this] { return !taken_.load(std::memory_order_relaxed); }, [] { return true; });
  }
  bool try_lock() noexcept {
    return !taken_.load(std::memory_order_relaxed) && !taken_.exchange(true, std::memory_order_acquire);
  }
  void unlock() noexcept { taken_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> taken_{false};
};

}  // namespace cvx::base
