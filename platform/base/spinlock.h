// A lock for tables that every drawing call reads and writes for a few
// instructions, and that threads seldom want at the same moment (the engine's
// object registry, the handle table). Taking it is one atomic exchange and
// giving it back a plain store, where a mutex costs two atomic operations a
// call. A thread that finds it taken spins briefly, then yields its turn.
#pragma once

#include <atomic>
#include <thread>

namespace cvx::base {

class SpinLock {
 public:
  void lock() noexcept {
    int spins = 0;
    while (taken_.exchange(true, std::memory_order_acquire)) {
      while (taken_.load(std::memory_order_relaxed)) {
        if (++spins < 64) {
#if defined(__x86_64__) || defined(__i386__)
          __builtin_ia32_pause();
#endif
        } else {
          std::this_thread::yield();
        }
      }
    }
  }
  bool try_lock() noexcept {
    return !taken_.load(std::memory_order_relaxed) && !taken_.exchange(true, std::memory_order_acquire);
  }
  void unlock() noexcept { taken_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> taken_{false};
};

}  // namespace cvx::base
