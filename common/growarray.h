// A growable array of pointer-sized plain values (pointers or integers). The
// array never frees what its items point at.
#pragma once

#include "platform/base/wintypes.h"

class CCVGrowableArray {
 public:
  CCVGrowableArray() = default;
  ~CCVGrowableArray();
  CCVGrowableArray(const CCVGrowableArray&) = delete;
  CCVGrowableArray& operator=(const CCVGrowableArray&) = delete;

  // Sets the number of items. A grow step other than -1 becomes the array's
  // grow step; a step of 0 grows by count / 8, clamped to 4 .. 1024. New
  // items are zero; a smaller count only shortens the array; 0 frees it.
  void VSetSize(INT_PTR nNewCount, INT_PTR nGrowBy = -1);

  // Stores a value at an index, growing the array to index + 1 items first
  // when needed. A negative index is refused (FALSE).
  BOOL VSetAtGrow(INT_PTR nIndex, const ULONG_PTR* pValue);

  INT_PTR IGetCount() const { return m_nCount; }
  INT_PTR IGetCapacity() const { return m_nCapacity; }
  INT_PTR IGetGrowBy() const { return m_nGrowBy; }
  // Removes nRemove items from nIndex on; the items after them move down.
  // Out-of-range parts are ignored (nothing past the end is removed).
  void VRemoveAt(INT_PTR nIndex, INT_PTR nRemove = 1);
  // The item at an index; 0 outside the array.
  ULONG_PTR GetAt(INT_PTR nIndex) const;
  ULONG_PTR* PGetData() { return m_pItems; }
  const ULONG_PTR* PGetData() const { return m_pItems; }

 private:
  ULONG_PTR* m_pItems = nullptr;
  INT_PTR m_nCount = 0;
  INT_PTR m_nCapacity = 0;
  INT_PTR m_nGrowBy = 0;
};
