#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "platform/base/objecttable.h"

namespace {

using Table = cvx::base::ObjectTable<std::shared_ptr<uintptr_t>>;

size_t Walk(const Table& table) {
  size_t n = 0;
  table.ForEach([&](uintptr_t, const std::shared_ptr<uintptr_t>&) { ++n; });
  return n;
}

TEST(ObjectTable, FilesFindsAndHandsBackValues) {
  Table table;
  EXPECT_EQ(table.Find(8), nullptr);
  EXPECT_EQ(table.Take(8), nullptr);
  EXPECT_EQ(table.Put(8, std::make_shared<uintptr_t>(1)), nullptr);
  // filed again: the value it had comes back, for the caller to drop
  std::shared_ptr<uintptr_t> before = table.Put(8, std::make_shared<uintptr_t>(2));
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(*before, 1u);
  EXPECT_EQ(before.use_count(), 1);
  EXPECT_EQ(*table.Find(8), 2u);
  EXPECT_EQ(Walk(table), 1u);
  std::shared_ptr<uintptr_t> taken = table.Take(8);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(*taken, 2u);
  EXPECT_EQ(taken.use_count(), 1);
  EXPECT_EQ(table.Find(8), nullptr);
  EXPECT_EQ(Walk(table), 0u);
}

// Threads filing, finding and removing objects of their own (removed every
// other one first, so that entries move up into the holes) while another
// walks the table, from empty through many growths and back to empty. Each
// object is found with its own value while filed and not after; a walk sees
// only filed objects; every value is released once the table has let go.
// More threads than processors, so that a thread is put aside inside the
// table while others want it.
TEST(ObjectTable, ThreadsFileFindAndRemoveWhileItGrows) {
  Table table;
  const int kThreads = int(std::max(4u, 2 * std::thread::hardware_concurrency()));
  constexpr uintptr_t kObjects = 4000;
  std::atomic<bool> stop{false};
  std::atomic<long> wrong{0}, walks{0};
  std::thread walker([&] {
    while (!stop.load()) {
      table.ForEach([&](uintptr_t key, const std::shared_ptr<uintptr_t>& v) {
        if (!v || *v != key) wrong.fetch_add(1);
      });
      walks.fetch_add(1);
    }
  });
  std::vector<std::weak_ptr<uintptr_t>> released(kThreads * kObjects);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      const uintptr_t base = uintptr_t(t + 1) << 32;
      for (int round = 0; round < 2; ++round) {
        for (uintptr_t i = 0; i < kObjects; ++i) {
          auto v = std::make_shared<uintptr_t>(base + 4 * i);
          released[t * kObjects + i] = v;
          if (table.Put(base + 4 * i, std::move(v)) != nullptr) wrong.fetch_add(1);
        }
        for (uintptr_t i = 0; i < kObjects; ++i) {
          auto v = table.Find(base + 4 * i);
          if (!v || *v != base + 4 * i) wrong.fetch_add(1);
        }
        for (uintptr_t first : {0, 1})
          for (uintptr_t i = first; i < kObjects; i += 2) {
            auto v = table.Take(base + 4 * i);
            if (!v || *v != base + 4 * i || table.Find(base + 4 * i) != nullptr) wrong.fetch_add(1);
            if (first == 0 && i + 1 < kObjects && table.Find(base + 4 * (i + 1)) == nullptr) wrong.fetch_add(1);
          }
      }
    });
  for (std::thread& t : threads) t.join();
  stop.store(true);
  walker.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GT(walks.load(), 0);
  EXPECT_EQ(Walk(table), 0u);
  EXPECT_EQ(std::count_if(released.begin(), released.end(), [](const auto& w) { return !w.expired(); }), 0);
}

}  // namespace
