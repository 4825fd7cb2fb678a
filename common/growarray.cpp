/*
 * Keeps pointer-sized values in one block that gains spare room as it grows, so that a run of
 * appends need not reallocate each time. Only VSetSize allocates or replaces the block: VSetAtGrow
 * goes through it, while VRemoveAt shifts items and lowers the count, leaving the capacity alone.
 */
#include "common/growarray.h"

#include <algorithm>
#include <cstring>

CCVGrowableArray::~CCVGrowableArray() { delete[] m_pItems; }

void CCVGrowableArray::VSetSize(INT_PTR nNewCount, INT_PTR nGrowBy) {
  if (nGrowBy != -1) m_nGrowBy = nGrowBy;
  if (nNewCount < 0) return;
  if (nNewCount == 0) {
    delete[] m_pItems;
    m_pItems = nullptr;
    m_nCount = m_nCapacity = 0;
    return;
  }
  if (m_pItems == nullptr) {
    m_pItems = new ULONG_PTR[nNewCount]();
    m_nCount = m_nCapacity = nNewCount;
    return;
  }
  if (nNewCount > m_nCapacity) {
    INT_PTR nGrowth = m_nGrowBy;
    // With step 0, a count of 100 grows by 12; a count of 8 gives 1, which is raised to 4.
    if (nGrowth == 0) nGrowth = std::clamp<INT_PTR>(m_nCount / 8, 4, 1024);
    INT_PTR nNewCapacity = std::max(m_nCapacity + nGrowth, nNewCount);
    ULONG_PTR* pNew = new ULONG_PTR[nNewCapacity]();
    std::memcpy(pNew, m_pItems, sizeof(ULONG_PTR) * m_nCount);
    delete[] m_pItems;
    m_pItems = pNew;
    m_nCapacity = nNewCapacity;
    m_nCount = nNewCount;
    return;
  }
  // Slots past the count may hold old values after a shortening or VRemoveAt, so they are cleared
  // before being counted again.
  if (nNewCount > m_nCount) std::memset(m_pItems + m_nCount, 0, sizeof(ULONG_PTR) * (nNewCount - m_nCount));
  m_nCount = nNewCount;
}

BOOL CCVGrowableArray::VSetAtGrow(INT_PTR nIndex, const ULONG_PTR* pValue) {
  if (nIndex < 0 || pValue == nullptr) return FALSE;
  if (nIndex >= m_nCount) VSetSize(nIndex + 1, -1);
  m_pItems[nIndex] = *pValue;
  return TRUE;
}

ULONG_PTR CCVGrowableArray::GetAt(INT_PTR nIndex) const {
  if (nIndex < 0 || nIndex >= m_nCount) return 0;
  return m_pItems[nIndex];
}

void CCVGrowableArray::VRemoveAt(INT_PTR nIndex, INT_PTR nRemove) {
  if (nIndex < 0 || nRemove <= 0 || nIndex >= m_nCount) return;
  nRemove = std::min(nRemove, m_nCount - nIndex);
  INT_PTR nMove = m_nCount - (nIndex + nRemove);
  if (nMove > 0) std::memmove(m_pItems + nIndex, m_pItems + nIndex + nRemove, sizeof(ULONG_PTR) * nMove);
  m_nCount -= nRemove;
}
