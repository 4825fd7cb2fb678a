// The command marks of the seed-row encoders: a look for a command's end
// stays within the row's marks, even where the marks lack that end.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "commonrenderextn/imaging/commandwords.h"

namespace {

using seedrow::kMarks;

// The marks of a row of n pixels that differs from its seed row at pixel
// `at` alone, every pixel unlike its right neighbour: one literal pixel
// there. masked: by the AVX-512 marks.
std::vector<uint64_t> OneLiteral(DWORD n, DWORD at, bool masked) {
  const DWORD last = n - 1, lastWord = last >> 6;
  std::vector<uint64_t> seed(lastWord + 1, 0), next(lastWord + 1, ~0ull);
  seed[at >> 6] = 1ull << (at & 63);
  // Clear from the last pixel on, as the row scans leave them.
  seed[lastWord] &= (1ull << (last & 63)) - 1;
  next[lastWord] &= (1ull << (last & 63)) - 1;
  std::vector<uint64_t> marks(kMarks * (lastWord + 2), 0);
#if defined(CVX_ROWSCAN_AVX2)
  if (masked) {
    seedrow::MarkCommandsMasked(seed.data(), next.data(), marks.data(), lastWord);
    return marks;
  }
#else
  (void)masked;
#endif
  seedrow::MarkCommands(seed.data(), next.data(), marks.data(), lastWord);
  return marks;
}

// Words that end where an unreadable page begins: a read past them faults.
class GuardedWords {
 public:
  explicit GuardedWords(size_t count) : page_(size_t(sysconf(_SC_PAGESIZE))) {
    const size_t bytes = (count * sizeof(uint64_t) + page_ - 1) / page_ * page_;
    size_ = bytes + page_;
    void* p = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    base_ = static_cast<BYTE*>(p);
    mprotect(base_ + bytes, page_, PROT_NONE);
    words_ = reinterpret_cast<uint64_t*>(base_ + bytes) - count;
  }
  ~GuardedWords() {
    if (base_) munmap(base_, size_);
  }
  GuardedWords(const GuardedWords&) = delete;
  GuardedWords& operator=(const GuardedWords&) = delete;
  uint64_t* Words() const { return words_; }

 private:
  size_t page_, size_ = 0;
  BYTE* base_ = nullptr;
  uint64_t* words_ = nullptr;
};

TEST(Method10CommandMarks, AStartWhoseEndIsMissingTakesTheRestOfTheRow) {
  struct Case {
    DWORD n, at;
  } const cases[] = {
      {5, 1}, {64, 3}, {65, 62}, {130, 2}, {130, 70}, {200, 190}, {640, 0}, {640, 600},
  };
  std::vector<bool> roads = {false};
  if (rowscan::HasMaskVectors()) roads.push_back(true);
  for (const Case& c : cases)
    for (const bool masked : roads) {
      SCOPED_TRACE("n " + std::to_string(c.n) + " at " + std::to_string(c.at) + (masked ? " masked" : ""));
      const std::vector<uint64_t> made = OneLiteral(c.n, c.at, masked);
      GuardedWords guarded(made.size());
      ASSERT_NE(guarded.Words(), nullptr);
      uint64_t* const marks = guarded.Words();
      std::memcpy(marks, made.data(), made.size() * sizeof(uint64_t));
      const uint64_t* sp = marks + kMarks * (c.at >> 6);
      const DWORD base = c.at & ~63u;
      ASSERT_EQ(sp[0], 1ull << (c.at & 63));
      EXPECT_EQ(seedrow::CommandEnd(sp, base, c.at, c.n), c.at + 1);
      // Every end lost: the look goes on to the end past the row, not past
      // the marks.
      for (DWORD j = 0; j <= (c.n - 1) >> 6; ++j) marks[kMarks * j + 1] = 0;
      EXPECT_EQ(seedrow::CommandEnd(sp, base, c.at, c.n), c.n);
    }
}

}  // namespace
