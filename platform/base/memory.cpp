/*
 * Implements the Win32 Local, Global and Heap calls on top of malloc, calloc, realloc and free,
 * with a table entry for each live block. The Local and Global exports are thin wrappers over one
 * set of helpers and one table, so a handle from either family works in the other; the handle is
 * the malloc address itself. Each heap keeps its own block map, and a table of live heaps decides
 * whether a heap handle is valid. Pointers are looked up under the owning mutex before their
 * memory is touched.
 */
#include "platform/base/memory.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "platform/base/error.h"
#include "platform/base/faults.h"

#define ERROR_NOT_LOCKED 158L

namespace {

// ---------------------------------------------------------------- local/global blocks

struct Block {
  SIZE_T size;
  UINT flags;  // LMEM_MOVEABLE / LMEM_DISCARDABLE as given
  UINT locks;
};

// The mutex covers the records as well as the map, so a Block reference must not be used after the
// guard is released.
struct BlockTable {
  std::mutex lock;
  std::unordered_map<void*, Block> blocks;
};

BlockTable& Blocks() {
  // Allocated once and not destroyed, so blocks can still be freed from static destructors at
  // exit.
  static auto* table = new BlockTable;
  return *table;
}

constexpr UINT kValidAllocFlags = LMEM_MOVEABLE | LMEM_NOCOMPACT | LMEM_NODISCARD | LMEM_ZEROINIT |
                                  LMEM_DISCARDABLE | GMEM_DISCARDABLE | GMEM_SHARE;

void* AllocBytes(SIZE_T bytes, bool zero) {
  // A zero-byte request gets one real byte, because malloc(0) may return null and callers would
  // take that for exhaustion. The tables still record a size of 0.
  SIZE_T n = bytes ? bytes : 1;
  return zero ? std::calloc(1, n) : std::malloc(n);
}

HLOCAL BlockAlloc(const char* api, UINT flags, SIZE_T bytes) {
  // LMEM_MODIFY is not in the mask, so it is refused here; only BlockReAlloc gives it a meaning.
  if (flags & ~kValidAllocFlags) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (cvx::base::InjectedFailure(api)) return nullptr;
  void* p = AllocBytes(bytes, flags & LMEM_ZEROINIT);
  if (!p) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto& t = Blocks();
  std::lock_guard<std::mutex> g(t.lock);
  t.blocks[p] = Block{bytes, flags & (LMEM_MOVEABLE | LMEM_DISCARDABLE), 0};
  return p;
}

HLOCAL BlockFree(HLOCAL h) {
  if (!h) return nullptr;
  auto& t = Blocks();
  {
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.blocks.find(h);
    if (it == t.blocks.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return h;
    }
    // The record must go before the memory does. If free came first, another thread could receive
    // and record the same address, and this erase would then drop the new record.
    t.blocks.erase(it);
  }
  std::free(h);
  return nullptr;
}

HLOCAL BlockReAlloc(HLOCAL h, SIZE_T bytes, UINT flags) {
  auto& t = Blocks();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.blocks.find(h);
  if (!h || it == t.blocks.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  Block& b = it->second;
  if (flags & LMEM_MODIFY) {
    // Only the block's attributes change.
    if (flags & LMEM_DISCARDABLE) b.flags |= LMEM_DISCARDABLE;
    return h;
  }
  SIZE_T old = b.size;
  // Shrinking only lowers the recorded size, so the address holds even for fixed or locked blocks.
  if (bytes <= old) {
    b.size = bytes;
    return h;
  }
  // Growth may move a block only if the caller passes LMEM_MOVEABLE, or the block is moveable and
  // unlocked. A moveable block with one lock and no such flag fails here and stays as it was.
  bool mayMove = (flags & LMEM_MOVEABLE) || ((b.flags & LMEM_MOVEABLE) && b.locks == 0);
  if (!mayMove) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  void* p = std::realloc(h, bytes);
  if (!p) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Only the new tail is cleared: growing from 100 to 160 bytes zeroes the 60 bytes at offset 100.
  if (flags & LMEM_ZEROINIT) std::memset(static_cast<BYTE*>(p) + old, 0, bytes - old);
  // Copied first, because b refers to the map node that erase destroys. Holding the lock since the
  // lookup keeps another thread from recording the address realloc gave up until the old entry is
  // gone.
  Block moved = b;
  moved.size = bytes;
  t.blocks.erase(it);
  t.blocks[p] = moved;
  return p;
}

// Looks h up and runs f on its record with the table locked. The mutex is not recursive, so f must
// not call another Block helper.
template <class F>
auto WithBlock(HLOCAL h, F&& f, decltype(f(std::declval<Block&>())) onError) {
  auto& t = Blocks();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.blocks.find(h);
  if (!h || it == t.blocks.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return onError;
  }
  return f(it->second);
}

SIZE_T BlockSize(HLOCAL h) {
  return WithBlock(h, [](Block& b) { return b.size; }, SIZE_T(0));
}

LPVOID BlockLock(HLOCAL h) {
  return WithBlock(
      h,
      [h](Block& b) -> LPVOID {
        // The count stops at 0xFF, so it cannot spill into the discardable bits that BlockFlags
        // returns beside it.
        if ((b.flags & LMEM_MOVEABLE) && b.locks < LMEM_LOCKCOUNT) ++b.locks;
        return h;
      },
      static_cast<LPVOID>(nullptr));
}

BOOL BlockUnlock(HLOCAL h) {
  // FALSE covers three cases that only the last error tells apart: a fixed block leaves it
  // untouched, an unlocked one sets ERROR_NOT_LOCKED, and releasing the final lock sets NO_ERROR.
  return WithBlock(
      h,
      [](Block& b) -> BOOL {
        if (!(b.flags & LMEM_MOVEABLE)) return FALSE;
        if (b.locks == 0) {
          SetLastError(ERROR_NOT_LOCKED);
          return FALSE;
        }
        if (--b.locks == 0) {
          SetLastError(NO_ERROR);
          return FALSE;
        }
        return TRUE;
      },
      FALSE);
}

UINT BlockFlags(HLOCAL h) {
  return WithBlock(
      h, [](Block& b) -> UINT { return b.locks | (b.flags & LMEM_DISCARDABLE); }, UINT(LMEM_INVALID_HANDLE));
}

HLOCAL BlockHandle(LPCVOID p) {
  return WithBlock(
      const_cast<LPVOID>(p), [p](Block&) -> HLOCAL { return const_cast<LPVOID>(p); }, static_cast<HLOCAL>(nullptr));
}

// ---------------------------------------------------------------- heaps

struct Heap {
  std::mutex lock;
  std::unordered_map<void*, SIZE_T> blocks;
  SIZE_T maximum = 0;  // 0: growable
  SIZE_T used = 0;
  bool process = false;
};

struct HeapTable {
  std::mutex lock;
  std::unordered_set<Heap*> heaps;
};

HeapTable& Heaps() {
  static auto* table = new HeapTable;
  return *table;
}

Heap* ProcessHeap() {
  static Heap* heap = [] {
    auto* h = new Heap;
    h->process = true;
    std::lock_guard<std::mutex> g(Heaps().lock);
    Heaps().heaps.insert(h);
    return h;
  }();
  return heap;
}

Heap* FindHeap(HANDLE h) {
  // Must run before the table is locked: the first call registers the process heap under that same
  // non-recursive mutex.
  ProcessHeap();
  auto& t = Heaps();
  std::lock_guard<std::mutex> g(t.lock);
  auto* heap = static_cast<Heap*>(h);
  // The handle is only compared with known addresses here, so a stale or made-up one is rejected
  // without being dereferenced.
  if (!heap || !t.heaps.count(heap)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return heap;
}

}  // namespace

// ---------------------------------------------------------------- exports

HLOCAL LocalAlloc(UINT f, SIZE_T n) { return BlockAlloc("LocalAlloc", f, n); }
HLOCAL LocalFree(HLOCAL h) { return BlockFree(h); }
HLOCAL LocalReAlloc(HLOCAL h, SIZE_T n, UINT f) { return BlockReAlloc(h, n, f); }
SIZE_T LocalSize(HLOCAL h) { return BlockSize(h); }
LPVOID LocalLock(HLOCAL h) { return BlockLock(h); }
BOOL LocalUnlock(HLOCAL h) { return BlockUnlock(h); }
UINT LocalFlags(HLOCAL h) { return BlockFlags(h); }
HLOCAL LocalHandle(LPCVOID p) { return BlockHandle(p); }

HGLOBAL GlobalAlloc(UINT f, SIZE_T n) {
  // GMEM_DISCARDABLE has another value than LMEM_DISCARDABLE.
  UINT local = f & ~UINT(GMEM_DISCARDABLE | GMEM_SHARE);
  // The single Global bit widens to the whole Local mask: 0x0142 becomes 0x0042, then 0x0F42.
  if (f & GMEM_DISCARDABLE) local |= LMEM_DISCARDABLE;
  return BlockAlloc("GlobalAlloc", local, n);
}
HGLOBAL GlobalFree(HGLOBAL h) { return BlockFree(h); }
HGLOBAL GlobalReAlloc(HGLOBAL h, SIZE_T n, UINT f) {
  UINT local = f & ~UINT(GMEM_DISCARDABLE | GMEM_SHARE);
  if (f & GMEM_DISCARDABLE) local |= LMEM_DISCARDABLE;
  return BlockReAlloc(h, n, local);
}
SIZE_T GlobalSize(HGLOBAL h) { return BlockSize(h); }
LPVOID GlobalLock(HGLOBAL h) { return BlockLock(h); }
BOOL GlobalUnlock(HGLOBAL h) { return BlockUnlock(h); }
UINT GlobalFlags(HGLOBAL h) {
  UINT f = BlockFlags(h);
  if (f == UINT(LMEM_INVALID_HANDLE)) return GMEM_INVALID_HANDLE;
  // Narrows the mask back: a discardable block locked twice gives 0x0F02 from BlockFlags and
  // 0x0102 here.
  return (f & LMEM_LOCKCOUNT) | ((f & LMEM_DISCARDABLE) ? GMEM_DISCARDABLE : 0);
}
HGLOBAL GlobalHandle(LPCVOID p) { return BlockHandle(p); }

HANDLE HeapCreate(DWORD options, SIZE_T initial, SIZE_T maximum) {
  if (cvx::base::InjectedFailure("HeapCreate")) return nullptr;
  if (maximum && initial > maximum) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  (void)options;
  auto* heap = new Heap;
  heap->maximum = maximum;
  std::lock_guard<std::mutex> g(Heaps().lock);
  Heaps().heaps.insert(heap);
  return heap;
}

BOOL HeapDestroy(HANDLE h) {
  Heap* heap = FindHeap(h);
  if (!heap) return FALSE;
  if (heap->process) return cvx::base::Fail(ERROR_INVALID_PARAMETER);
  {
    // Unlisting the heap first makes later lookups of the handle fail before its blocks are freed.
    std::lock_guard<std::mutex> g(Heaps().lock);
    Heaps().heaps.erase(heap);
  }
  for (auto& [p, size] : heap->blocks) std::free(p);
  delete heap;
  return TRUE;
}

LPVOID HeapAlloc(HANDLE h, DWORD flags, SIZE_T n) {
  Heap* heap = FindHeap(h);
  if (!heap) return nullptr;
  if (cvx::base::InjectedFailure("HeapAlloc")) return nullptr;
  std::lock_guard<std::mutex> g(heap->lock);
  // The limit counts requested bytes, without allocator overhead: with a maximum of 1000 and 900
  // used, a request for 200 fails.
  if (heap->maximum && heap->used + n > heap->maximum) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  void* p = AllocBytes(n, flags & HEAP_ZERO_MEMORY);
  if (!p) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  heap->blocks[p] = n;
  heap->used += n;
  return p;
}

LPVOID HeapReAlloc(HANDLE h, DWORD flags, LPVOID mem, SIZE_T n) {
  Heap* heap = FindHeap(h);
  if (!heap) return nullptr;
  std::lock_guard<std::mutex> g(heap->lock);
  auto it = heap->blocks.find(mem);
  if (!mem || it == heap->blocks.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  SIZE_T old = it->second;
  if (n <= old) {
    it->second = n;
    heap->used -= old - n;
    return mem;
  }
  // realloc cannot promise to keep the address, so in-place growth is refused outright; in-place
  // shrinking has already succeeded above.
  if (flags & HEAP_REALLOC_IN_PLACE_ONLY) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (heap->maximum && heap->used + (n - old) > heap->maximum) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  void* p = std::realloc(mem, n);
  if (!p) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (flags & HEAP_ZERO_MEMORY) std::memset(static_cast<BYTE*>(p) + old, 0, n - old);
  heap->blocks.erase(it);
  heap->blocks[p] = n;
  heap->used += n - old;
  return p;
}

BOOL HeapFree(HANDLE h, DWORD, LPVOID mem) {
  Heap* heap = FindHeap(h);
  if (!heap) return FALSE;
  if (!mem) return TRUE;
  std::lock_guard<std::mutex> g(heap->lock);
  auto it = heap->blocks.find(mem);
  if (it == heap->blocks.end()) return cvx::base::Fail(ERROR_INVALID_PARAMETER);
  heap->used -= it->second;
  heap->blocks.erase(it);
  std::free(mem);
  return TRUE;
}

SIZE_T HeapSize(HANDLE h, DWORD, LPCVOID mem) {
  Heap* heap = FindHeap(h);
  if (!heap) return SIZE_T(-1);
  std::lock_guard<std::mutex> g(heap->lock);
  auto it = heap->blocks.find(const_cast<LPVOID>(mem));
  if (it == heap->blocks.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SIZE_T(-1);
  }
  return it->second;
}

BOOL HeapValidate(HANDLE h, DWORD, LPCVOID mem) {
  Heap* heap = FindHeap(h);
  if (!heap) return FALSE;
  // A null block asks only whether the heap handle is valid.
  if (!mem) return TRUE;
  std::lock_guard<std::mutex> g(heap->lock);
  return heap->blocks.count(const_cast<LPVOID>(mem)) ? TRUE : FALSE;
}

HANDLE GetProcessHeap() { return ProcessHeap(); }
