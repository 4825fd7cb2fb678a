/*
 * Hands out aligned heap memory through lockable handles, and builds a node list, a byte budget
 * and growable blocks on them. The IMemHandle functions check a handle's state and lock count,
 * then let the handle's own methods do the malloc work. A block charges its quota first, allocates
 * through its handle second, and gives the charge back if that fails. A lock yields the data
 * pointer, and while one is held, freeing and resizing are refused. The list that a quota uses to
 * track its blocks keeps its own nodes in locked handles too.
 */
#include "common/memblock.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr size_t kBackPointer = sizeof(void*);

// Reserves room for the back pointer plus the largest possible alignment skip. For kind 5 and 100
// bytes that is 100 + 64 + 8 - 1 = 171: the data starts at most 8 + 63 = 71 bytes in. This must
// agree with PAlignedIn, or the data would run past the buffer.
size_t CbBufferFor(size_t cb, DWORD dwKind) {
  WORD wAlign = WGetAlignmentBytes(dwKind);
  return wAlign == 0 ? cb + kBackPointer : cb + wAlign + kBackPointer - 1;
}

// Steps over the back pointer first and rounds up afterwards, so the word before the data lies
// inside the buffer. With 8-byte pointers, a buffer at 0x1010 and 64-byte alignment give 0x1018,
// rounded up to 0x1040.
BYTE* PAlignedIn(void* pBuffer, DWORD dwKind) {
  ULONG_PTR p = reinterpret_cast<ULONG_PTR>(pBuffer) + kBackPointer;
  WORD wAlign = WGetAlignmentBytes(dwKind);
  if (wAlign > 1) p = (p + wAlign - 1) / wAlign * wAlign;
  return reinterpret_cast<BYTE*>(p);
}

WORD WLockCount(const CCVMemHandle* h) { return h->m_wState & CCVMemHandle::kLockMask; }

}  // namespace

WORD WGetAlignmentBytes(DWORD dwKind) {
  static constexpr WORD kBytes[] = {0, 1, 2, 4, 8, 64};
  return dwKind < 6 ? kBytes[dwKind] : 0;
}

// ---- handle

CCVMemHandle::CCVMemHandle(CCVMemBlock* pOwner) : m_pOwner(pOwner) {}

CCVMemHandle::~CCVMemHandle() {
  // A handle destroyed while locked still has its buffer here, because IMemHandleFree refuses
  // locked handles.
  if (m_pBuffer != nullptr) std::free(m_pBuffer);
  m_pBuffer = nullptr;
  m_wState = 0;
  m_wSignature = 0;
}

BOOL CCVMemHandle::BIsValid() const {
  if (m_wSignature != kSignature) return FALSE;
  // Empty and heap exclude each other, and a handle with neither bit is unallocated, so it cannot
  // carry locks.
  if ((m_wState & kStateEmpty) && (m_wState & kStateHeap)) return FALSE;
  if (!(m_wState & (kStateEmpty | kStateHeap)) && WLockCount(this) != 0) return FALSE;
  return TRUE;
}

void* CCVMemHandle::PGetAligned() {
  if (m_pBuffer == nullptr) return nullptr;
  return PAlignedIn(m_pBuffer, m_dwKind);
}

void CCVMemHandle::VStoreBackPointer() {
  BYTE* pData = static_cast<BYTE*>(PGetAligned());
  if (pData == nullptr) return;
  CCVMemHandle* pSelf = this;
  std::memcpy(pData - kBackPointer, &pSelf, kBackPointer);
}

int CCVMemHandle::IAllocate(size_t cb) {
  void* p = std::malloc(CbBufferFor(cb, m_dwKind));
  if (p == nullptr) return CVMEM_E_NO_MEMORY;
  m_pBuffer = p;
  m_cbData = cb;
  VStoreBackPointer();
  return CVMEM_OK;
}

// The caller has ruled out locks, since the data may move. On failure realloc leaves the old
// buffer alone, and no field has been changed yet.
int CCVMemHandle::IReallocate(size_t cb) {
  // Measured before realloc, after which the old address may no longer be used.
  size_t cbOldOffset = static_cast<BYTE*>(PGetAligned()) - static_cast<BYTE*>(m_pBuffer);
  void* p = std::realloc(m_pBuffer, CbBufferFor(cb, m_dwKind));
  if (p == nullptr) return CVMEM_E_NO_MEMORY;
  size_t cbNewOffset = PAlignedIn(p, m_dwKind) - static_cast<BYTE*>(p);
  // realloc keeps bytes at their distance from the buffer start, but the aligned offset depends on
  // the address. With 64-byte alignment and 8-byte pointers, moving from 0x1010 to 0x2030 changes
  // the offset from 48 to 16, so the data has to slide down. The ranges can overlap, hence
  // memmove.
  if (cbNewOffset != cbOldOffset) {
    size_t cbKeep = cb < m_cbData ? cb : m_cbData;
    std::memmove(static_cast<BYTE*>(p) + cbNewOffset - kBackPointer,
                 static_cast<BYTE*>(p) + cbOldOffset - kBackPointer, cbKeep + kBackPointer);
  }
  m_pBuffer = p;
  m_cbData = cb;
  VStoreBackPointer();
  return CVMEM_OK;
}

void* CCVMemHandle::PFreeMemory() {
  std::free(m_pBuffer);
  m_pBuffer = nullptr;
  m_cbData = 0;
  return nullptr;
}

// Compares the word before the data with this handle's address, so a write that ran below the
// start of the data and changed that word is noticed. Writes past the end are not looked for.
int CCVMemHandle::ICheckHeap() {
  if (m_pBuffer == nullptr || malloc_usable_size(m_pBuffer) == 0) return CVMEM_E_HEAP;
  CCVMemHandle* pBack = nullptr;
  std::memcpy(&pBack, static_cast<BYTE*>(PGetAligned()) - kBackPointer, kBackPointer);
  return pBack == this ? CVMEM_OK : CVMEM_E_HEAP;
}

int CCVMemHandle::IGetSize(size_t* pcb) {
  if (pcb != nullptr) *pcb = m_pBuffer != nullptr ? m_cbData : 0;
  return CVMEM_OK;
}

// ---- handle functions

CCVMemHandle* PNewMemHandle(CCVMemBlock* pOwner) { return new (std::nothrow) CCVMemHandle(pOwner); }

static bool Valid(CCVMemHandle* h) { return h != nullptr && h->BIsValid(); }

// *ppHandle is set even when the allocation fails, so the caller must still destroy a non-null
// handle after an error, as IAddTail and PAllocMemBlock do.
int IMemHandleCreate(size_t cb, DWORD dwKind, CCVMemHandle** ppHandle, CCVMemBlock* pOwner) {
  CCVMemHandle* h = PNewMemHandle(pOwner);
  if (ppHandle != nullptr) *ppHandle = h;
  if (h == nullptr) return CVMEM_E_NO_MEMORY;
  return IMemHandleAlloc(h, cb, dwKind);
}

// The handle is deleted whatever IMemHandleFree answers. An error code other than CVMEM_E_INVALID
// therefore still means the handle is gone.
int IMemHandleDestroy(CCVMemHandle* h) {
  if (!Valid(h)) return CVMEM_E_INVALID;
  int iCode = IMemHandleFree(h);
  delete h;  // a locked handle goes too, its buffer with it
  return iCode;
}

int IMemHandleAlloc(CCVMemHandle* h, size_t cb, DWORD dwKind) {
  if (!Valid(h)) return CVMEM_E_INVALID;
  if (h->m_wState & (CCVMemHandle::kStateEmpty | CCVMemHandle::kStateHeap)) return CVMEM_E_ALLOCATED;
  if (dwKind > 5) return CVMEM_E_BAD_KIND;
  if (cb == 0) {
    h->m_dwKind = dwKind;
    h->m_wState |= CCVMemHandle::kStateEmpty;
    return CVMEM_OK;
  }
  DWORD dwOldKind = h->m_dwKind;
  // IAllocate reads the kind from the handle to size and align the buffer, so it is set beforehand
  // and put back on failure.
  h->m_dwKind = dwKind;
  int iCode = h->IAllocate(cb);
  if (iCode != CVMEM_OK) {
    h->m_dwKind = dwOldKind;
    return iCode;
  }
  h->m_wState |= CCVMemHandle::kStateHeap;
  return CVMEM_OK;
}

// Kind 0 means "keep the current kind". An existing heap buffer cannot change its kind, while an
// empty or unallocated handle can take a new one and is simply allocated here. Size 0 turns a heap
// buffer into an empty allocation, not an unallocated handle.
int IMemHandleRealloc(CCVMemHandle* h, size_t cb, DWORD dwKind) {
  if (!Valid(h)) return CVMEM_E_INVALID;
  if (WLockCount(h) != 0) return CVMEM_E_LOCKED;
  if (dwKind > 5) return CVMEM_E_BAD_KIND;
  if (dwKind == 0) dwKind = h->m_dwKind;
  WORD wState = h->m_wState;
  if (wState & CCVMemHandle::kStateHeap) {
    if (dwKind != h->m_dwKind) return CVMEM_E_KIND_CHANGE;
    if (cb == 0) {
      h->PFreeMemory();
      h->m_wState = (wState & ~CCVMemHandle::kStateHeap) | CCVMemHandle::kStateEmpty;
      return CVMEM_OK;
    }
    return h->IReallocate(cb);
  }
  if (cb == 0) {
    if (!(wState & CCVMemHandle::kStateEmpty)) {
      h->m_dwKind = dwKind;
      h->m_wState |= CCVMemHandle::kStateEmpty;
    }
    return CVMEM_OK;
  }
  DWORD dwOldKind = h->m_dwKind;
  h->m_dwKind = dwKind;
  int iCode = h->IAllocate(cb);
  if (iCode != CVMEM_OK) {
    h->m_dwKind = dwOldKind;
    return iCode;
  }
  h->m_wState = (wState & ~CCVMemHandle::kStateEmpty) | CCVMemHandle::kStateHeap;
  return CVMEM_OK;
}

int IMemHandleFree(CCVMemHandle* h) {
  if (!Valid(h)) return CVMEM_E_INVALID;
  if (WLockCount(h) != 0) return CVMEM_E_LOCKED;
  if (h->m_wState & CCVMemHandle::kStateEmpty) {
    h->m_wState &= ~CCVMemHandle::kStateEmpty;
    return CVMEM_OK;
  }
  if (h->m_wState & CCVMemHandle::kStateHeap) {
    h->PFreeMemory();
    h->m_wState &= ~CCVMemHandle::kStateHeap;
    return CVMEM_OK;
  }
  return CVMEM_E_NOT_ALLOCATED;
}

int IMemHandleLock(CCVMemHandle* h, void** ppData) {
  if (!Valid(h)) return CVMEM_E_INVALID;
  void* pData = nullptr;
  if (h->m_wState & CCVMemHandle::kStateEmpty) {
    // An empty allocation has no buffer, so the lock yields the address of a byte inside the
    // handle; it stays valid only as long as the handle does.
    pData = &h->m_bPlaceholder;
  } else if (h->m_wState & CCVMemHandle::kStateHeap) {
    pData = h->PGetAligned();
    if (pData == nullptr) return CVMEM_E_NO_POINTER;
  } else {
    return CVMEM_E_NOT_ALLOCATED;
  }
  // The count shares m_wState with the state bits. One more lock at 0x3FFF would carry into
  // 0x4000, the heap bit.
  if (WLockCount(h) == CCVMemHandle::kLockMask) return CVMEM_E_LOCK_LIMIT;
  h->m_wState++;
  if (ppData != nullptr) *ppData = pData;
  return CVMEM_OK;
}

int IMemHandleLockOut(CCVMemHandle* h, void** ppData) { return IMemHandleLock(h, ppData); }

int IMemHandleUnlock(CCVMemHandle* h) {
  if (!Valid(h)) return CVMEM_E_INVALID;
  // Without this test, decrementing an unlocked heap handle would turn 0x4000 into 0x3FFF: no heap
  // bit and 16383 locks.
  if (WLockCount(h) == 0) return CVMEM_E_NOT_LOCKED;
  h->m_wState--;
  h->VUnlockHook();
  return CVMEM_OK;
}

int IMemHandleUnlockOut(CCVMemHandle* h) { return IMemHandleUnlock(h); }

int IMemHandleCheckUnlocked(CCVMemHandle* h) {
  if (!Valid(h)) return CVMEM_E_INVALID;
  return WLockCount(h) != 0 ? CVMEM_E_LOCKED : CVMEM_OK;
}

int IMemHandleCheckHeap(CCVMemHandle* h) {
  if (!Valid(h)) return CVMEM_E_INVALID;
  return (h->m_wState & CCVMemHandle::kStateHeap) ? h->ICheckHeap() : CVMEM_OK;
}

// Only for the start of heap data as a lock returned it, since the word before that address is
// read as a handle without any check.
CCVMemHandle* PMemHandleFromData(const void* pData) {
  if (pData == nullptr) return nullptr;
  CCVMemHandle* h = nullptr;
  std::memcpy(&h, static_cast<const BYTE*>(pData) - kBackPointer, kBackPointer);
  return h;
}

// ---- list

CCVPtrList::~CCVPtrList() {
  CCVPtrListIter it(this);
  while (it.BValid()) IRemoveAt(it);
}

// The node's handle stays locked for as long as the node is linked, so the node cannot be resized
// or freed through it and the neighbours' pointers hold. On failure the list is unchanged.
int CCVPtrList::IAddTail(void* pItem) {
  CCVMemHandle* h = nullptr;
  int iCode = IMemHandleCreate(sizeof(Node), 0, &h, nullptr);
  if (iCode != CVMEM_OK) {
    if (h != nullptr) IMemHandleDestroy(h);
    return iCode;
  }
  void* pMem = nullptr;
  iCode = IMemHandleLock(h, &pMem);
  if (iCode != CVMEM_OK) {
    IMemHandleDestroy(h);
    return iCode;
  }
  Node* pNode = new (pMem) Node{h, pItem, m_pTail, nullptr};
  if (m_pTail != nullptr) m_pTail->pNext = pNode;
  else m_pHead = pNode;
  m_pTail = pNode;
  m_iCount++;
  return CVMEM_OK;
}

// Removing the tail moves the iterator back, other removals move it forward. In A, B, C, removing
// B leaves it on C at index 1, while removing C leaves it on B at index 1. Calling VNext after a
// removal may thus skip a node. Other iterators on the removed node are left dangling.
int CCVPtrList::IRemoveAt(CCVPtrListIter& it) {
  Node* pNode = it.m_pCurrent;
  if (pNode == nullptr) return CVMEM_E_INVALID;
  if (pNode == m_pHead && pNode == m_pTail) {
    m_pHead = m_pTail = nullptr;
    it.m_pCurrent = nullptr;
    it.m_iIndex = -1;
  } else if (pNode == m_pHead) {
    m_pHead = pNode->pNext;
    m_pHead->pPrev = nullptr;
    it.m_pCurrent = m_pHead;
    it.m_iIndex = 0;
  } else if (pNode == m_pTail) {
    m_pTail = pNode->pPrev;
    m_pTail->pNext = nullptr;
    it.m_pCurrent = m_pTail;
    it.m_iIndex--;
  } else {
    pNode->pPrev->pNext = pNode->pNext;
    pNode->pNext->pPrev = pNode->pPrev;
    it.m_pCurrent = pNode->pNext;
  }
  // The handle is copied out because the node lives in the memory about to be freed. Unlocking
  // comes first, or IMemHandleFree would answer CVMEM_E_LOCKED.
  CCVMemHandle* h = pNode->pHandle;
  m_iCount--;
  IMemHandleUnlock(h);
  return IMemHandleDestroy(h);
}

void* CCVPtrList::PRemoveAt(CCVPtrListIter& it) {
  if (it.m_pCurrent == nullptr) return nullptr;
  void* pItem = it.m_pCurrent->pItem;
  IRemoveAt(it);
  return pItem;
}

void* CCVPtrList::PGetAt(const CCVPtrListIter& it) const { return it.m_pCurrent ? it.m_pCurrent->pItem : nullptr; }

void CCVPtrListIter::VReset() {
  m_pCurrent = m_pList ? m_pList->m_pHead : nullptr;
  m_iIndex = m_pCurrent ? 0 : -1;
}

// Running off the end gives index -1, and the iterator stays there until VReset.
void CCVPtrListIter::VNext() {
  if (m_pCurrent == nullptr) return;
  m_pCurrent = m_pCurrent->pNext;
  m_iIndex = m_pCurrent ? m_iIndex + 1 : -1;
}

// ---- quota

int CCVMemQuota::ICharge(size_t cb) {
  // Testing cb against the limit first keeps m_cbLimit - cb from wrapping. With a limit of 100 and
  // 70 in use, 30 fits exactly (70 > 70 is false) and 40 is refused (70 > 60). An unlimited quota
  // still counts its bytes.
  if (!m_fUnlimited && (cb > m_cbLimit || m_cbInUse > m_cbLimit - cb)) return CVMEM_E_QUOTA;
  m_cbInUse += cb;
  return CVMEM_OK;
}

void CCVMemQuota::VRelease(size_t cb) { m_cbInUse = cb > m_cbInUse ? 0 : m_cbInUse - cb; }

// Only ends the tracking; the block's bytes must be released separately, as its destructor does.
void CCVMemQuota::VRemoveBlock(CCVMemBlock* pBlock) {
  for (CCVPtrListIter it(&m_Blocks); it.BValid(); it.VNext()) {
    if (m_Blocks.PGetAt(it) == pBlock) {
      m_Blocks.IRemoveAt(it);
      return;
    }
  }
}

// ---- block

DWORD CCVMemBlock::IGetAlignKind(DWORD dwFlags) {
  // Exactly one alignment bit must be set. A combination such as 0x06 matches no case and gets
  // kind 1, byte alignment.
  switch (dwFlags & 0x4E) {
    case CVMB_ALIGN2: return 2;
    case CVMB_ALIGN4: return 3;
    case CVMB_ALIGN8: return 4;
    case CVMB_ALIGN64: return 5;
    default: return 1;
  }
}

CCVMemBlock::CCVMemBlock(size_t cb, DWORD dwFlags, CCVMemQuota* pQuota)
    : m_pHandle(PNewMemHandle(this)), m_pQuota(pQuota) {
  if (m_pQuota != nullptr) m_pQuota->IAddBlock(this);
  // The code is not kept, so a failed allocation shows as IGetSize() being 0; IAlloc can then be
  // tried again.
  IAlloc(cb, dwFlags);
}

CCVMemBlock::~CCVMemBlock() {
  // IFree refuses a locked block and leaves its charge standing, so the charge is returned here;
  // IMemHandleDestroy below then frees the buffer despite the lock. The quota must outlive the
  // block.
  if (m_cbSize != 0 && IFree() != CVMEM_OK && m_pQuota != nullptr) m_pQuota->VRelease(m_cbSize);
  if (m_pQuota != nullptr) m_pQuota->VRemoveBlock(this);
  if (m_pHandle != nullptr) IMemHandleDestroy(m_pHandle);
  m_pHandle = nullptr;
}

int CCVMemBlock::IAlloc(size_t cb, DWORD dwFlags) {
  m_dwFlags = dwFlags;
  if (cb == 0 || m_cbSize != 0) return CVMEM_E_BLOCK_ALLOC;
  if (m_pQuota != nullptr) {
    int iCode = m_pQuota->ICharge(cb);
    if (iCode != CVMEM_OK) return iCode;
  }
  if (IMemHandleAlloc(m_pHandle, cb, IGetAlignKind(dwFlags)) != CVMEM_OK) {
    if (m_pQuota != nullptr) m_pQuota->VRelease(cb);
    return CVMEM_E_BLOCK_ALLOC;
  }
  m_cbSize = cb;
  if (dwFlags & CVMB_ZEROINIT) VFill(0);
  return CVMEM_OK;
}

// dwFlags counts only when the block is empty. Otherwise the alignment stays, and the flags from
// allocation decide whether added bytes are zeroed.
int CCVMemBlock::IRealloc(size_t cbNew, DWORD dwFlags) {
  if (cbNew == 0) return CVMEM_E_BLOCK_ALLOC;
  if (m_cbSize == 0) return IAlloc(cbNew, dwFlags);
  if (IMemHandleCheckUnlocked(m_pHandle) != CVMEM_OK) return CVMEM_E_BLOCK_LOCKED;
  size_t cbOld = m_cbSize;
  if (m_pQuota != nullptr) {
    // Only the difference is charged: growing from 100 to 160 bytes charges 60, which is released
    // again if the handle cannot grow. The lock test comes earlier so that a refused call leaves
    // the quota alone.
    if (cbNew > cbOld) {
      int iCode = m_pQuota->ICharge(cbNew - cbOld);
      if (iCode != CVMEM_OK) return iCode;
    } else {
      m_pQuota->VRelease(cbOld - cbNew);
    }
  }
  if (IMemHandleRealloc(m_pHandle, cbNew, 0) != CVMEM_OK) {
    if (m_pQuota != nullptr) {
      if (cbNew > cbOld) m_pQuota->VRelease(cbNew - cbOld);
      else m_pQuota->ICharge(cbOld - cbNew);
    }
    return CVMEM_E_BLOCK_ALLOC;
  }
  m_cbSize = cbNew;
  if ((m_dwFlags & CVMB_ZEROINIT) && cbNew > cbOld) {
    BYTE* p = static_cast<BYTE*>(PLock());
    if (p != nullptr) {
      std::memset(p + cbOld, 0, cbNew - cbOld);
      BUnlock();
    }
  }
  return CVMEM_OK;
}

int CCVMemBlock::IFree() {
  if (m_cbSize == 0) return CVMEM_E_BLOCK_EMPTY;
  if (IMemHandleCheckUnlocked(m_pHandle) != CVMEM_OK) return CVMEM_E_BLOCK_LOCKED;
  IMemHandleFree(m_pHandle);
  if (m_pQuota != nullptr) m_pQuota->VRelease(m_cbSize);
  m_cbSize = 0;
  return CVMEM_OK;
}

// Each successful call needs its own BUnlock; until then IRealloc and IFree answer
// CVMEM_E_BLOCK_LOCKED.
void* CCVMemBlock::PLock() {
  if (m_cbSize == 0) return nullptr;
  void* p = nullptr;
  return IMemHandleLock(m_pHandle, &p) == CVMEM_OK ? p : nullptr;
}

// One BUnlock undoes the whole call. If it fails, only the base and the first region's pointer
// have been nulled; the others keep their old values.
int CCVMemBlock::ILockMany(void** ppBase, std::initializer_list<CVLOCKREGION> regions) {
  if (ppBase != nullptr) *ppBase = nullptr;
  if (regions.size() != 0 && regions.begin()->ppData != nullptr) *regions.begin()->ppData = nullptr;
  if (m_cbSize == 0) return CVMEM_E_BLOCK_EMPTY;
  void* pData = nullptr;
  int iCode = IMemHandleLock(m_pHandle, &pData);
  if (iCode != CVMEM_OK) return iCode;
  if (ppBase != nullptr) *ppBase = pData;
  size_t cbOffset = 0;
  for (const CVLOCKREGION& r : regions) {
    if (r.cb == 0) break;
    // In a 10-byte block, three regions of 4 get offsets 0 and 4, then null because 12 > 10. The
    // offset keeps growing, so later regions get null as well, yet the call still succeeds.
    if (r.ppData != nullptr) *r.ppData = cbOffset + r.cb <= m_cbSize ? static_cast<BYTE*>(pData) + cbOffset : nullptr;
    cbOffset += r.cb;
  }
  return CVMEM_OK;
}

void CCVMemBlock::VFill(BYTE b) {
  void* p = PLock();
  if (p == nullptr) return;
  std::memset(p, b, m_cbSize);
  BUnlock();
}

// TRUE means no lock is left, even if there was none to begin with. FALSE is also the normal
// answer while other locks remain.
BOOL CCVMemBlock::BUnlock() {
  if (m_cbSize == 0) return TRUE;
  int iCode = IMemHandleUnlock(m_pHandle);
  if (iCode == CVMEM_E_INVALID) return FALSE;
  return WLockCount(m_pHandle) == 0;
}

BOOL CCVMemBlock::BCheck() { return m_cbSize != 0 && IMemHandleCheckHeap(m_pHandle) == CVMEM_OK; }

// ---- object placement

void* PAllocMemBlock(size_t cb) {
  CCVMemHandle* h = nullptr;
  // Eight extra bytes hold the header. With 8-byte pointers and a buffer at 0x1000, the back
  // pointer is at 0x1000, the header at 0x1008 and the object at 0x1010. The handle stays locked
  // until VFreeMemBlock.
  if (IMemHandleCreate(cb + 8, 0, &h, nullptr) != CVMEM_OK) {
    if (h != nullptr) IMemHandleDestroy(h);
    return nullptr;
  }
  void* pData = nullptr;
  if (IMemHandleLock(h, &pData) != CVMEM_OK) {
    IMemHandleDestroy(h);
    return nullptr;
  }
  std::memcpy(pData, &h, sizeof(h));
  return static_cast<BYTE*>(pData) + 8;
}

// Takes only pointers from PAllocMemBlock, because the header before the object is used unchecked
// to find the handle. No destructor is run, so the caller must have ended the object's life.
void VFreeMemBlock(void* p) {
  if (p == nullptr) return;
  CCVMemHandle* h = nullptr;
  std::memcpy(&h, static_cast<BYTE*>(p) - 8, sizeof(h));
  IMemHandleUnlock(h);
  IMemHandleDestroy(h);
}
