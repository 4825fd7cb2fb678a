// Memory handles, blocks, quotas and object placement.
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "common/memblock.h"

namespace {

// Expects a pointer handed out by a lock. The handle is found through the word stored just in
// front of the data, so an address further inside the block would not lead back to it.
CCVMemHandle* BackPointer(const void* data) { return PMemHandleFromData(data); }

// Pairs the kinds 0 to 5 with the alignment expected of their data, from 1 byte for kinds 0 and 1
// up to 64 for kind 5.
TEST(MemHandleTest, AlignmentAndBackPointer) {
  struct Case {
    DWORD kind;
    size_t align;
  } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {4, 8}, {5, 64}};
  for (const Case& c : cases) {
    CCVMemHandle* h = nullptr;
    ASSERT_EQ(IMemHandleCreate(100, c.kind, &h, nullptr), CVMEM_OK);
    void* data = nullptr;
    ASSERT_EQ(IMemHandleLock(h, &data), CVMEM_OK);
    EXPECT_EQ(reinterpret_cast<ULONG_PTR>(data) % c.align, 0u) << c.kind;
    // The whole pointer-sized word before the data leads back to the handle.
    EXPECT_EQ(BackPointer(data), h) << c.kind;
    // Writes the whole requested size before the heap check, so padding that ate into the 100
    // bytes would show up as heap damage.
    std::memset(data, 0x5A, 100);
    EXPECT_EQ(IMemHandleCheckHeap(h), CVMEM_OK);
    size_t cb = 0;
    h->IGetSize(&cb);
    EXPECT_EQ(cb, 100u);
    EXPECT_EQ(IMemHandleUnlock(h), CVMEM_OK);
    EXPECT_EQ(IMemHandleDestroy(h), CVMEM_OK);
  }
}

// Walks one handle from unallocated to empty, to heap memory, back to empty and then freed. The
// expected codes depend on the state left by the calls before them, so the order of the lines
// matters.
TEST(MemHandleTest, StatesAndCodes) {
  CCVMemHandle* h = PNewMemHandle(nullptr);
  ASSERT_NE(h, nullptr);
  void* data = nullptr;
  EXPECT_EQ(IMemHandleLock(h, &data), CVMEM_E_NOT_ALLOCATED);
  EXPECT_EQ(IMemHandleFree(h), CVMEM_E_NOT_ALLOCATED);
  // Kind 6 is one past the last kind in the alignment table. The refusal must leave the handle
  // unallocated, or the next IMemHandleAlloc could not succeed.
  EXPECT_EQ(IMemHandleAlloc(h, 10, 6), CVMEM_E_BAD_KIND);
  EXPECT_EQ(IMemHandleAlloc(h, 0, 3), CVMEM_OK);  // allocated empty
  EXPECT_EQ(IMemHandleAlloc(h, 10, 3), CVMEM_E_ALLOCATED);
  ASSERT_EQ(IMemHandleLock(h, &data), CVMEM_OK);
  EXPECT_NE(data, nullptr);  // a placeholder
  EXPECT_EQ(IMemHandleRealloc(h, 20, 0), CVMEM_E_LOCKED);
  EXPECT_EQ(IMemHandleUnlock(h), CVMEM_OK);
  EXPECT_EQ(IMemHandleUnlock(h), CVMEM_E_NOT_LOCKED);
  EXPECT_EQ(IMemHandleRealloc(h, 20, 0), CVMEM_OK);  // empty -> heap, kind 3 kept
  // Kind 0 in the line above means "keep the kind", while 4 names one that differs from the
  // handle's 3. The refusal leaves the 20 bytes in place, and the memset below writes to them.
  EXPECT_EQ(IMemHandleRealloc(h, 40, 4), CVMEM_E_KIND_CHANGE);
  ASSERT_EQ(IMemHandleLock(h, &data), CVMEM_OK);
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(data) % 4, 0u);
  EXPECT_EQ(IMemHandleFree(h), CVMEM_E_LOCKED);  // keeps the memory
  std::memset(data, 1, 20);
  EXPECT_EQ(IMemHandleUnlock(h), CVMEM_OK);
  EXPECT_EQ(IMemHandleRealloc(h, 0, 0), CVMEM_OK);  // heap -> empty
  EXPECT_EQ(IMemHandleFree(h), CVMEM_OK);
  EXPECT_EQ(IMemHandleCheckUnlocked(h), CVMEM_OK);
  EXPECT_EQ(IMemHandleDestroy(h), CVMEM_E_NOT_ALLOCATED);
  EXPECT_EQ(IMemHandleLock(nullptr, &data), CVMEM_E_INVALID);
}

// The lock count tops out at 16383, which is 2^14 - 1. The loop takes it exactly there, so the
// next lock has to fail without raising the count.
TEST(MemHandleTest, LockCountHasALimit) {
  CCVMemHandle* h = nullptr;
  ASSERT_EQ(IMemHandleCreate(8, 0, &h, nullptr), CVMEM_OK);
  void* data = nullptr;
  for (int i = 0; i < 16383; i++) ASSERT_EQ(IMemHandleLock(h, &data), CVMEM_OK);
  EXPECT_EQ(IMemHandleLock(h, &data), CVMEM_E_LOCK_LIMIT);
  EXPECT_EQ(IMemHandleCheckUnlocked(h), CVMEM_E_LOCKED);  // state bits untouched
  EXPECT_EQ(IMemHandleCheckHeap(h), CVMEM_OK);
  EXPECT_EQ(IMemHandleDestroy(h), CVMEM_E_LOCKED);  // deleted all the same
}

// BUnlock answers TRUE once no lock is left. With two locks taken, the first call returns FALSE,
// the second TRUE, and a third finds nothing to undo and still returns TRUE.
TEST(MemBlockTest, UnlockLevels) {
  CCVMemBlock block(16, 0);
  ASSERT_NE(block.PLock(), nullptr);
  ASSERT_NE(block.PLock(), nullptr);
  EXPECT_FALSE(block.BUnlock());
  EXPECT_TRUE(block.BUnlock());
  EXPECT_TRUE(block.BUnlock());
  // Shows that the surplus BUnlock did not push the handle's count below zero.
  EXPECT_EQ(IMemHandleUnlock(block.PGetHandle()), CVMEM_E_NOT_LOCKED);
  // A block of size 0 has nothing to lock: unlocking succeeds, locking gives null, and freeing
  // reports the block as empty.
  CCVMemBlock empty(0, 0);
  EXPECT_TRUE(empty.BUnlock());
  EXPECT_EQ(empty.PLock(), nullptr);
  EXPECT_EQ(empty.IFree(), CVMEM_E_BLOCK_EMPTY);
}

TEST(MemBlockTest, ZeroFillAndRealloc) {
  CCVMemBlock block(32, CVMB_ZEROINIT | CVMB_ALIGN8);
  EXPECT_EQ(block.IGetSize(), 32u);
  BYTE* p = static_cast<BYTE*>(block.PLock());
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 32; i++) ASSERT_EQ(p[i], 0);
  std::memset(p, 0xAB, 32);
  EXPECT_EQ(block.IRealloc(64, 0), CVMEM_E_BLOCK_LOCKED);
  block.BUnlock();

  // Passes no flags, yet the new bytes must be zero and the data aligned to 8, so the flags given
  // to the constructor still apply.
  ASSERT_EQ(block.IRealloc(4096, 0), CVMEM_OK);  // only the added bytes are zero
  // Locks again because the reallocation may have moved the data, so the earlier p is stale.
  p = static_cast<BYTE*>(block.PLock());
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(p) % 8, 0u);
  for (int i = 0; i < 32; i++) ASSERT_EQ(p[i], 0xAB);
  for (int i = 32; i < 4096; i++) ASSERT_EQ(p[i], 0) << i;
  block.BUnlock();

  ASSERT_EQ(block.IRealloc(10, 0), CVMEM_OK);  // shrinking keeps the first bytes
  p = static_cast<BYTE*>(block.PLock());
  for (int i = 0; i < 10; i++) ASSERT_EQ(p[i], 0xAB);
  block.BUnlock();
  EXPECT_TRUE(block.BCheck());
  // Size 0 is refused rather than treated as a free, and the memory stays. That is why the IAlloc
  // on the next line still finds the block occupied.
  EXPECT_EQ(block.IRealloc(0, 0), CVMEM_E_BLOCK_ALLOC);
  EXPECT_EQ(block.IAlloc(8, 0), CVMEM_E_BLOCK_ALLOC);  // not empty
  EXPECT_EQ(block.IGetFlags(), 0u);  // the flags of the last IAlloc stay
  EXPECT_EQ(block.IFree(), CVMEM_OK);
  EXPECT_FALSE(block.BCheck());
}

// Regions are laid end to end: sizes 10, 12 and 8 start at offsets 0, 10 and 22 and fill the 30
// bytes exactly. A size of 0 ends the list.
TEST(MemBlockTest, LockManyCarvesRegions) {
  CCVMemBlock block(30, 0);
  void *base = nullptr, *p0 = nullptr, *p1 = nullptr, *p2 = nullptr, *p3 = &base;
  ASSERT_EQ(block.ILockMany(&base, {{10, &p0}, {12, &p1}, {8, &p2}, {0, &p3}}), CVMEM_OK);
  BYTE* data = static_cast<BYTE*>(base);
  EXPECT_EQ(p0, data);
  EXPECT_EQ(p1, data + 10);
  EXPECT_EQ(p2, data + 22);
  EXPECT_EQ(p3, &base);  // the terminating region is not written
  // A single unlock releases the block, so ILockMany takes one lock however many regions it
  // carves.
  EXPECT_TRUE(block.BUnlock());

  // A region reaching past the block gets no pointer.
  ASSERT_EQ(block.ILockMany(&base, {{20, &p0}, {20, &p1}}), CVMEM_OK);
  // The first region covers bytes 0 to 19. The second would end at 40 in a block of 30, so its
  // pointer is null although the call returned CVMEM_OK; callers have to check the pointers too.
  EXPECT_EQ(p0, base);
  EXPECT_EQ(p1, nullptr);
  block.BUnlock();
}

// Traces the limit of 100: 60 + 50 is refused and changes nothing, 60 + 40 lands exactly on the
// limit and is allowed, growing 60 to 61 would make 101, and shrinking it to 20 leaves 20 + 40 =
// 60.
TEST(MemQuotaTest, LimitIsEnforced) {
  CCVMemQuota quota(100);
  {
    CCVMemBlock a(60, 0, &quota);
    EXPECT_EQ(quota.CbInUse(), 60u);
    CCVMemBlock b(0, 0, &quota);
    EXPECT_EQ(b.IAlloc(50, 0), CVMEM_E_QUOTA);
    EXPECT_EQ(b.IGetSize(), 0u);
    EXPECT_EQ(b.IAlloc(40, 0), CVMEM_OK);
    EXPECT_EQ(quota.CbInUse(), 100u);
    EXPECT_EQ(a.IRealloc(61, 0), CVMEM_E_QUOTA);
    EXPECT_EQ(a.IRealloc(20, 0), CVMEM_OK);  // a shrink gives bytes back
    EXPECT_EQ(quota.CbInUse(), 60u);
    EXPECT_EQ(quota.IGetBlockCount(), 2);
  }
  // The blocks returned their bytes when the inner scope ended. The quota is declared outside it
  // because it must outlive the blocks that point to it.
  EXPECT_EQ(quota.CbInUse(), 0u);
  EXPECT_EQ(quota.IGetBlockCount(), 0);
}

// Removing a node moves the iterator to its successor with the index unchanged; removing the tail
// moves it to the predecessor. From items 0, 1, 2, 3, taking out 1 leaves index 1 on item 2, and
// taking out 3 steps back from index 2 to 1.
TEST(PtrListTest, RemoveMovesTheIterator) {
  int items[4] = {};
  CCVPtrList list;
  for (int& i : items) ASSERT_EQ(list.IAddTail(&i), CVMEM_OK);
  CCVPtrListIter it(&list);
  it.VNext();  // inner node 1
  EXPECT_EQ(list.PRemoveAt(it), &items[1]);
  EXPECT_EQ(list.PGetAt(it), &items[2]);
  EXPECT_EQ(it.IGetIndex(), 1);
  it.VNext();  // tail (3)
  EXPECT_EQ(list.IRemoveAt(it), CVMEM_OK);
  EXPECT_EQ(list.PGetAt(it), &items[2]);  // back to the new tail
  EXPECT_EQ(it.IGetIndex(), 1);
  it.VReset();  // head (0)
  list.IRemoveAt(it);
  EXPECT_EQ(list.PGetAt(it), &items[2]);
  EXPECT_EQ(it.IGetIndex(), 0);
  list.IRemoveAt(it);  // the only node
  EXPECT_FALSE(it.BValid());
  EXPECT_EQ(it.IGetIndex(), -1);
  EXPECT_EQ(list.IGetCount(), 0);
}

struct Placed {
  int a;
  double b;
};

TEST(PlacementTest, ObjectsLiveInHandleMemory) {
  void* p = PAllocMemBlock(sizeof(Placed));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(p) % alignof(Placed), 0u);
  // Placement new builds the object in memory it does not own, so delete must not be used. The
  // destructor is called by hand first, because VFreeMemBlock receives a bare pointer and cannot
  // run it.
  Placed* obj = new (p) Placed{1, 2.5};
  EXPECT_EQ(obj->b, 2.5);
  obj->~Placed();
  VFreeMemBlock(p);
  VFreeMemBlock(nullptr);
}

}  // namespace
