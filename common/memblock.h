// A small allocator library: lockable heap memory handles with alignment, a
// signature and a lock count; growable memory blocks on top of a handle; an
// optional byte budget shared by blocks; and placement of any object in
// handle memory. Every operation answers one of the codes below; none
// throws, and a failed operation leaves the state as it was.
#pragma once

#include <cstddef>
#include <initializer_list>

#include "platform/base/wintypes.h"

enum : int {
  CVMEM_OK = 0,
  CVMEM_E_BLOCK_ALLOC = -100,    // size 0, block already allocated, or the handle failed
  CVMEM_E_BLOCK_LOCKED = -102,   // the block's handle is locked or invalid
  CVMEM_E_QUOTA = -103,          // the charge would exceed the quota's limit
  CVMEM_E_BLOCK_EMPTY = -104,    // free of an empty block
  CVMEM_E_INVALID = -2900,       // invalid handle
  CVMEM_E_NOT_LOCKED = -2901,    // unlock of a handle that is not locked
  CVMEM_E_LOCKED = -2902,        // the operation needs an unlocked handle
  CVMEM_E_ALLOCATED = -2903,     // the handle is already allocated
  CVMEM_E_NOT_ALLOCATED = -2904, // the handle is not allocated
  CVMEM_E_BAD_KIND = -2905,      // alignment kind above 5
  CVMEM_E_KIND_CHANGE = -2906,   // reallocation with another alignment kind
  CVMEM_E_NO_MEMORY = -2907,     // out of memory
  CVMEM_E_LOCK_LIMIT = -2908,    // the lock count is at its maximum (16383)
  CVMEM_E_NO_POINTER = -2909,    // no aligned data pointer was obtained
  CVMEM_E_HEAP = -2910,          // the heap check of the buffer failed
  CVMEM_E_FREELIBRARY = -2801,   // FreeLibrary failed (component binding)
};

// Alignment kinds: 0 none, 1, 2, 4, 8 and 64 bytes.
WORD WGetAlignmentBytes(DWORD dwKind);

class CCVMemBlock;

class CCVMemHandleBase {
 public:
  virtual int IAllocate(size_t cb) = 0;
  virtual int IReallocate(size_t cb) = 0;
  virtual void* PGetAligned() = 0;
  virtual void VUnlockHook() {}
  virtual void* PFreeMemory() = 0;
  virtual int ICheckHeap() = 0;
  virtual int IGetSize(size_t* pcb) = 0;
  virtual ~CCVMemHandleBase() = default;
};

// A heap buffer whose data pointer is aligned as the kind asks; the
// pointer-sized word just before the data holds the handle's own address, so
// that a data pointer leads back to its handle.
class CCVMemHandle : public CCVMemHandleBase {
 public:
  static constexpr WORD kSignature = 0xABCD;
  static constexpr WORD kStateEmpty = 0x8000;  // allocated with size 0
  static constexpr WORD kStateHeap = 0x4000;   // allocated with a heap buffer
  static constexpr WORD kLockMask = 0x3FFF;

  explicit CCVMemHandle(CCVMemBlock* pOwner);
  ~CCVMemHandle() override;
  CCVMemHandle(const CCVMemHandle&) = delete;
  CCVMemHandle& operator=(const CCVMemHandle&) = delete;

  int IAllocate(size_t cb) override;
  int IReallocate(size_t cb) override;
  void* PGetAligned() override;
  void* PFreeMemory() override;
  int ICheckHeap() override;
  int IGetSize(size_t* pcb) override;

  BOOL BIsValid() const;
  void VStoreBackPointer();

  WORD m_wState = 0;
  WORD m_wSignature = kSignature;
  CCVMemBlock* m_pOwner;
  DWORD m_dwKind = 0;
  void* m_pBuffer = nullptr;
  size_t m_cbData = 0;      // the size asked for
  BYTE m_bPlaceholder = 0;  // what a lock of an empty allocation hands out
};

CCVMemHandle* PNewMemHandle(CCVMemBlock* pOwner);
int IMemHandleCreate(size_t cb, DWORD dwKind, CCVMemHandle** ppHandle, CCVMemBlock* pOwner);
int IMemHandleDestroy(CCVMemHandle* pHandle);
int IMemHandleAlloc(CCVMemHandle* pHandle, size_t cb, DWORD dwKind);
int IMemHandleRealloc(CCVMemHandle* pHandle, size_t cb, DWORD dwKind);
int IMemHandleFree(CCVMemHandle* pHandle);
int IMemHandleLock(CCVMemHandle* pHandle, void** ppData);
int IMemHandleLockOut(CCVMemHandle* pHandle, void** ppData);
int IMemHandleUnlock(CCVMemHandle* pHandle);
int IMemHandleUnlockOut(CCVMemHandle* pHandle);
int IMemHandleCheckUnlocked(CCVMemHandle* pHandle);
int IMemHandleCheckHeap(CCVMemHandle* pHandle);
// The handle that owns a data pointer handed out by a lock (null for null).
CCVMemHandle* PMemHandleFromData(const void* pData);

class CCVPtrListIter;

// A doubly linked list of item pointers whose nodes live in handle memory.
class CCVPtrList {
 public:
  struct Node {
    CCVMemHandle* pHandle;
    void* pItem;
    Node* pPrev;
    Node* pNext;
  };

  CCVPtrList() = default;
  ~CCVPtrList();
  CCVPtrList(const CCVPtrList&) = delete;
  CCVPtrList& operator=(const CCVPtrList&) = delete;

  int IAddTail(void* pItem);
  // Unlinks the iterator's node and moves the iterator to the node that
  // takes its place; the code is that of destroying the node's handle.
  int IRemoveAt(CCVPtrListIter& it);
  void* PRemoveAt(CCVPtrListIter& it);
  void* PGetAt(const CCVPtrListIter& it) const;
  int IGetCount() const { return m_iCount; }
  Node* PGetHead() const { return m_pHead; }
  Node* PGetTail() const { return m_pTail; }

 private:
  friend class CCVPtrListIter;
  Node* m_pHead = nullptr;
  Node* m_pTail = nullptr;
  int m_iCount = 0;
};

class CCVPtrListIter {
 public:
  explicit CCVPtrListIter(CCVPtrList* pList) : m_pList(pList) { VReset(); }
  void VReset();
  void VNext();
  BOOL BValid() const { return m_pCurrent != nullptr; }
  int IGetIndex() const { return m_iIndex; }

 private:
  friend class CCVPtrList;
  CCVPtrList* m_pList;
  CCVPtrList::Node* m_pCurrent = nullptr;
  int m_iIndex = -1;
};

// A byte budget shared by blocks.
class CCVMemQuota {
 public:
  CCVMemQuota() = default;  // unlimited
  explicit CCVMemQuota(size_t cbLimit) : m_fUnlimited(FALSE), m_cbLimit(cbLimit) {}

  int ICharge(size_t cb);
  void VRelease(size_t cb);
  int IAddBlock(CCVMemBlock* pBlock) { return m_Blocks.IAddTail(pBlock); }
  void VRemoveBlock(CCVMemBlock* pBlock);
  size_t CbInUse() const { return m_cbInUse; }
  int IGetBlockCount() const { return m_Blocks.IGetCount(); }

 private:
  BOOL m_fUnlimited = TRUE;
  CCVPtrList m_Blocks;
  size_t m_cbLimit = 0;
  size_t m_cbInUse = 0;
};

// Flags of a block: bit 0 zero-fills; flags & 0x4E selects the alignment.
inline constexpr DWORD CVMB_ZEROINIT = 0x01;
inline constexpr DWORD CVMB_ALIGN2 = 0x02;
inline constexpr DWORD CVMB_ALIGN4 = 0x04;
inline constexpr DWORD CVMB_ALIGN8 = 0x08;
inline constexpr DWORD CVMB_ALIGN64 = 0x40;

// One region of ILockMany: its size and where its pointer goes.
struct CVLOCKREGION {
  WORD cb;
  void** ppData;
};

class CCVMemBlock {
 public:
  CCVMemBlock(size_t cb, DWORD dwFlags, CCVMemQuota* pQuota = nullptr);
  ~CCVMemBlock();
  CCVMemBlock(const CCVMemBlock&) = delete;
  CCVMemBlock& operator=(const CCVMemBlock&) = delete;

  int IAlloc(size_t cb, DWORD dwFlags);
  int IFree();
  size_t IGetSize() const { return m_cbSize; }
  DWORD IGetFlags() const { return m_dwFlags; }
  void* PLock();
  // Locks once and hands out the base and consecutive regions; the list ends
  // at the first region of size 0, whose pointer is not written. A region
  // that would reach past the block gets a null pointer.
  int ILockMany(void** ppBase, std::initializer_list<CVLOCKREGION> regions);
  int IRealloc(size_t cbNew, DWORD dwFlags);
  void VFill(BYTE b);
  BOOL BUnlock();
  BOOL BCheck();
  CCVMemHandle* PGetHandle() const { return m_pHandle; }

  static DWORD IGetAlignKind(DWORD dwFlags);

 private:
  CCVMemHandle* m_pHandle;
  CCVMemQuota* m_pQuota;
  size_t m_cbSize = 0;
  DWORD m_dwFlags = 0;
};

// Places an object in handle memory: an eight-byte header holding the
// handle's address, then size bytes. Null when no memory can be had.
void* PAllocMemBlock(size_t cb);
void VFreeMemBlock(void* p);
