// The live objects of a kind by a key of their own (an address, a handle
// value): the tables every drawing call looks up, adds to and removes from
// (the engine's object registry, the GDI handle table). Open addressing with
// linear probing, so that an entry costs no allocation of its own.
//
// Looking up, filing and removing an entry take the spin lock for one probe
// sequence. Nothing that can take longer happens under it: when the table is
// half full it grows to twice its slots, and that (allocating the new slots,
// moving the entries over) and the walk over every entry run under a mutex
// instead, with the table marked busy; values handed back and the old slots
// are freed after either lock is let go. The mark is
// set and cleared under the spin lock, so while it stands no other thread is
// inside the table: one that then takes the spin lock and finds the mark lets
// go of it and sleeps on the mutex until the long section has ended.
// Layer: internal to the platform
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/base/spinlock.h"

namespace cvx::base {

template <class V>
class ObjectTable {
 public:
  ObjectTable() = default;
  ObjectTable(const ObjectTable&) = delete;
  ObjectTable& operator=(const ObjectTable&) = delete;

  // Files v under key (never 0). A value filed under it before is handed
  // back, so that it is destroyed outside the lock.
  V Put(uintptr_t key, V v) {
    for (;;) {
      {
        ShortSection hold(*this);
        if ((live_ + 1) * 2 <= slots_.size()) return Insert(key, std::move(v));
      }
      Grow();
    }
  }

  // The value filed under key, or V{} when there is none.
  V Find(uintptr_t key) const {
    ShortSection hold(*this);
    if (slots_.empty()) return V{};
    for (size_t i = Home(key); slots_[i].key; i = (i + 1) & Mask())
      if (slots_[i].key == key) return slots_[i].value;
    return V{};
  }

  // Removes the value filed under key and hands it back (V{} when there is
  // none), so that it is destroyed outside the lock.
  V Take(uintptr_t key) {
    V taken{};
    ShortSection hold(*this);
    if (slots_.empty()) return taken;
    size_t i = Home(key);
    while (slots_[i].key != key) {
      if (!slots_[i].key) return taken;
      i = (i + 1) & Mask();
    }
    taken = std::exchange(slots_[i].value, V{});
    // the entries after it that would no longer be found move up
    for (size_t j = (i + 1) & Mask(); slots_[j].key; j = (j + 1) & Mask()) {
      const size_t home = Home(slots_[j].key);
      const bool between = i <= j ? (i < home && home <= j) : (i < home || home <= j);
      if (!between) {
        slots_[i].key = slots_[j].key;
        slots_[i].value = std::exchange(slots_[j].value, V{});
        i = j;
      }
    }
    slots_[i].key = 0;
    --live_;
    return taken;
  }

  // Calls f(key, value) for each entry, with the table held still: f must
  // not use this table.
  template <class F>
  void ForEach(F f) const {
    LongSection hold(*this);
    for (const Slot& s : slots_)
      if (s.key) f(s.key, s.value);
  }

 private:
  struct Slot {
    uintptr_t key = 0;  // 0: free
    V value{};
  };

  // The spin lock, taken when the table is not busy.
  class ShortSection {
   public:
    explicit ShortSection(const ObjectTable& t) : t_(t) {
      t_.spin_.lock();
      while (t_.busy_) {
        t_.spin_.unlock();
        { std::lock_guard<std::mutex> wait(t_.long_); }
        t_.spin_.lock();
      }
    }
    ~ShortSection() { t_.spin_.unlock(); }
    ShortSection(const ShortSection&) = delete;
    ShortSection& operator=(const ShortSection&) = delete;

   private:
    const ObjectTable& t_;
  };

  // The mutex, with the table marked busy.
  class LongSection {
   public:
    explicit LongSection(const ObjectTable& t) : t_(t) {
      t_.long_.lock();
      std::lock_guard<SpinLock> mark(t_.spin_);
      t_.busy_ = true;
    }
    ~LongSection() {
      {
        std::lock_guard<SpinLock> mark(t_.spin_);
        t_.busy_ = false;
      }
      t_.long_.unlock();
    }
    LongSection(const LongSection&) = delete;
    LongSection& operator=(const LongSection&) = delete;

   private:
    const ObjectTable& t_;
  };

  size_t Mask() const { return slots_.size() - 1; }
  size_t Home(uintptr_t key) const { return size_t((uint64_t(key) * 0x9E3779B97F4A7C15ull) >> 20) & Mask(); }

  // Needs a free slot; hands back the value key had.
  V Insert(uintptr_t key, V v) {
    size_t i = Home(key);
    while (slots_[i].key && slots_[i].key != key) i = (i + 1) & Mask();
    if (!slots_[i].key) {
      slots_[i].key = key;
      ++live_;
    }
    std::swap(slots_[i].value, v);
    return v;
  }

  void Grow() {
    std::vector<Slot> old;  // freed after the section
    LongSection hold(*this);
    if ((live_ + 1) * 2 <= slots_.size()) return;  // another thread grew it
    std::vector<Slot> grown(std::max<size_t>(256, slots_.size() * 2));
    old = std::exchange(slots_, std::move(grown));
    live_ = 0;
    for (Slot& s : old)
      if (s.key) Insert(s.key, std::move(s.value));
  }

  mutable SpinLock spin_;
  mutable std::mutex long_;
  mutable bool busy_ = false;  // under spin_: a long section is running
  std::vector<Slot> slots_;    // a power of two of them, or none
  size_t live_ = 0;
};

}  // namespace cvx::base
