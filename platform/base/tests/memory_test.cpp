/*
 * Checks the Local, Global and Heap allocators: sizes, zero filling, lock counts, ownership of
 * blocks by their heap, and how failures are reported. Several steps reuse a block after a call
 * that was expected to fail, so their order matters.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/testing.h"
#include "platform/windows.h"

namespace {

TEST(Memory, LocalBlocksKnowTheirSizeAndRefuseABadFree) {
  auto* p = static_cast<BYTE*>(LocalAlloc(LPTR, 100));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0);
  EXPECT_EQ(LocalSize(p), 100u);
  EXPECT_EQ(LocalFree(p), nullptr);
  // A second free is reported, not performed.
  SetLastError(0);
  EXPECT_EQ(LocalFree(p), p);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(LocalFree(nullptr), nullptr);
  // An address that did not come from the allocator has size 0.
  int onStack = 0;
  EXPECT_EQ(LocalSize(&onStack), 0u);
}

TEST(Memory, ReAllocMovesOnlyWhenAllowed) {
  HLOCAL fixed = LocalAlloc(LMEM_FIXED, 8);
  std::memcpy(fixed, "abcdefg", 8);
  // Without LMEM_MOVEABLE the block must keep its address. The failed call leaves it usable, as
  // the next steps rely on.
  EXPECT_EQ(LocalReAlloc(fixed, 4096, 0), nullptr);  // a fixed block may not move
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(LocalReAlloc(fixed, 4, 0), fixed);        // shrinking stays in place
  EXPECT_EQ(LocalSize(fixed), 4u);
  // The block was cut to 4 bytes, so only "abcd" carries over and the rest is zeroed. From here
  // grown replaces fixed.
  auto* grown = static_cast<char*>(LocalReAlloc(fixed, 4096, LMEM_MOVEABLE | LMEM_ZEROINIT));
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(std::memcmp(grown, "abcd", 4), 0);
  EXPECT_EQ(grown[4095], 0);
  EXPECT_EQ(LocalSize(grown), 4096u);
  EXPECT_EQ(LocalFree(grown), nullptr);
}

TEST(Memory, GlobalLockCounts) {
  HGLOBAL h = GlobalAlloc(GHND, 16);
  ASSERT_NE(h, nullptr);
  auto* p = static_cast<BYTE*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[15], 0);
  GlobalLock(h);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);
  EXPECT_TRUE(GlobalUnlock(h));
  // FALSE with NO_ERROR means that the count has reached zero, not that the call failed.
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), DWORD(NO_ERROR));
  EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(Memory, PrivateHeaps) {
  HANDLE heap = HeapCreate(0, 0, 0);
  ASSERT_NE(heap, nullptr);
  auto* p = static_cast<BYTE*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 32));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[31], 0);
  EXPECT_EQ(HeapSize(heap, 0, p), 32u);
  // Blocks belong to their heap.
  EXPECT_FALSE(HeapFree(GetProcessHeap(), 0, p));
  EXPECT_EQ(HeapSize(GetProcessHeap(), 0, p), SIZE_T(-1));
  HeapAlloc(heap, 0, 64);  // left for HeapDestroy to free
  EXPECT_TRUE(HeapDestroy(heap));
  EXPECT_FALSE(HeapDestroy(GetProcessHeap()));

  // The third argument is the heap's upper limit: 80 + 40 exceeds 100, but 40 alone fits once the
  // 80 are freed.
  HANDLE bounded = HeapCreate(0, 0, 100);
  void* a = HeapAlloc(bounded, 0, 80);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(HeapAlloc(bounded, 0, 40), nullptr);
  EXPECT_TRUE(HeapFree(bounded, 0, a));
  EXPECT_NE(HeapAlloc(bounded, 0, 40), nullptr);
  HeapDestroy(bounded);
}

TEST(Memory, InjectedAllocationFailure) {
  // Lets one LocalAlloc through, fails the next with the given error, and is then used up, so the
  // third succeeds.
  cvx::testing::InjectFailure("LocalAlloc", ERROR_NOT_ENOUGH_MEMORY, 1, 1);
  HLOCAL first = LocalAlloc(LPTR, 4);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(LocalAlloc(LPTR, 4), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
  HLOCAL third = LocalAlloc(LPTR, 4);
  EXPECT_NE(third, nullptr);
  LocalFree(first);
  LocalFree(third);
}

}  // namespace
