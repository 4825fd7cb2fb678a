// CCVPtrArray: the bitmap handles beside the shortcut list.
#include "oemui/ui/pages/shortcuts/ptrarray.h"

#include <new>

namespace {

// Keeps pointers in a heap buffer that is replaced as a whole. Growing, inserting and removing
// fill a new buffer before freeing the old one, so a failed allocation leaves the array as it was;
// VReset frees first and can end without a buffer. New slots are null, and a failed allocation
// gives null, not an exception.
void** NewSlots(int c) { return new (std::nothrow) void*[(size_t)c](); }

}  // namespace

CCVPtrArray::CCVPtrArray() {
  m_ppItems = NewSlots(50);
  if (m_ppItems != nullptr) m_cCapacity = 50;
}

CCVPtrArray::~CCVPtrArray() { delete[] m_ppItems; }

BOOL CCVPtrArray::VReset() {
  delete[] m_ppItems;
  m_cCount = 0;
  m_ppItems = NewSlots(10);
  m_cCapacity = m_ppItems != nullptr ? 10 : 0;
  return m_ppItems != nullptr;
}

BOOL CCVPtrArray::BGrow() {
  if (m_cCount < m_cCapacity) return TRUE;
  const int cNew = m_cCapacity > 0 ? m_cCapacity * 2 : 10;
  void** pp = NewSlots(cNew);
  if (pp == nullptr) return FALSE;
  for (int i = 0; i < m_cCount; ++i) pp[i] = m_ppItems[i];
  delete[] m_ppItems;
  m_ppItems = pp;
  m_cCapacity = cNew;
  return TRUE;
}

BOOL CCVPtrArray::BInsertAt(int iIndex, void* p) {
  if (iIndex < 0 || iIndex > m_cCount) return FALSE;
  // a full buffer grows as BGrow does; the new element never goes past it
  const int cNew = m_cCount < m_cCapacity ? m_cCapacity : (m_cCapacity > 0 ? m_cCapacity * 2 : 10);
  void** pp = NewSlots(cNew);
  if (pp == nullptr) return FALSE;
  // The index j falls one behind i once the new element is placed: inserting p at 1 into a, b
  // gives a, p, b. The old array is not read at iIndex, so j stays below the count.
  for (int i = 0, j = 0; i <= m_cCount; ++i) pp[i] = i == iIndex ? p : m_ppItems[j++];
  delete[] m_ppItems;
  m_ppItems = pp;
  m_cCapacity = cNew;
  ++m_cCount;
  return TRUE;
}

BOOL CCVPtrArray::BRemoveAt(int iIndex) {
  if (iIndex < 0 || iIndex >= m_cCount) return FALSE;
  void** pp = NewSlots(m_cCapacity);
  if (pp == nullptr) return FALSE;
  for (int i = 0, j = 0; i < m_cCount; ++i)
    if (i != iIndex) pp[j++] = m_ppItems[i];
  delete[] m_ppItems;
  m_ppItems = pp;
  --m_cCount;
  return TRUE;
}

BOOL CCVPtrArray::BAppend(void* p) {
  if (!BGrow()) return FALSE;
  m_ppItems[m_cCount++] = p;
  return TRUE;
}

void* CCVPtrArray::PGetAt(int iIndex) const {
  return iIndex >= 0 && iIndex < m_cCount ? m_ppItems[iIndex] : nullptr;
}

BOOL CCVPtrArray::BSetAt(int iIndex, void* p) {
  if (iIndex < 0 || iIndex >= m_cCount) return FALSE;
  m_ppItems[iIndex] = p;
  return TRUE;
}
