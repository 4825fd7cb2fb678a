// CCVPtrArray: the growable array of untyped pointers the simplified
// Printing Shortcuts page keeps beside its shortcut list, one bitmap handle
// per list entry at the entry's index. The array never frees what its
// elements point to; the page deletes the bitmaps itself.
#pragma once

#include "platform/base/wintypes.h"

class CCVPtrArray {
 public:
  // Capacity 50, no elements.
  CCVPtrArray();
  ~CCVPtrArray();
  CCVPtrArray(const CCVPtrArray&) = delete;
  CCVPtrArray& operator=(const CCVPtrArray&) = delete;

  // Drops every element: capacity 10 and a new buffer; FALSE (and an empty
  // array without a buffer) when it cannot be allocated.
  BOOL VReset();
  // Room for one more element: TRUE at once when count < capacity, else the
  // buffer doubles; FALSE, the array unchanged, when that allocation fails.
  BOOL BGrow();
  // The element placed before the one at iIndex (0 <= iIndex <= count: an
  // index equal to count appends); a full buffer grows first. FALSE, the
  // array unchanged, for an index outside that range or a failed allocation.
  BOOL BInsertAt(int iIndex, void* p);
  // The element at iIndex taken out, the others keeping their order; FALSE
  // for an index outside 0..count-1 or a failed allocation.
  BOOL BRemoveAt(int iIndex);
  // Appends (BGrow, then the element at the end); FALSE when it can't grow.
  BOOL BAppend(void* p);

  int ICount() const { return m_cCount; }
  int ICapacity() const { return m_cCapacity; }
  // The element at iIndex, null outside 0..count-1.
  void* PGetAt(int iIndex) const;
  // Replaces the element at iIndex; FALSE outside 0..count-1.
  BOOL BSetAt(int iIndex, void* p);

 private:
  int m_cCapacity = 0;
  int m_cCount = 0;
  void** m_ppItems = nullptr;
};
