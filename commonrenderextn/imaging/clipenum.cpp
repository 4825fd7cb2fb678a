/*
 * Turns a clip region or a 1-bit mask into batches of rectangles cut to the current bounds, and
 * maps rectangles between two spaces. BReset starts a pass and PNextRect then refills the one
 * m_batch until it returns NULL, so a batch must be used before the next call. Both work through
 * the virtual VEnumStart and BEnum, so the mask enumerator shares the base's cutting and span
 * merging. Its VEnumStart scans the whole mask and queues the rectangles found, which BEnum hands
 * out block by block.
 */
#include "commonrenderextn/imaging/clipenum.h"

#include <climits>
#include <cstring>
#include <new>
#include <utility>

#include "commonrenderextn/frontend/bands.h"
#include "commonrenderextn/imaging/imagesource.h"

namespace {

LONG Clamp(LONGLONG v) { return v < LONG_MIN ? LONG_MIN : v > LONG_MAX ? LONG_MAX : LONG(v); }

// (v * n + d / 2) / d, truncating toward zero.
LONGLONG MulDivRound(LONGLONG v, LONGLONG n, LONGLONG d) { return (v * n + d / 2) / d; }

// Assigns the result back even on FALSE, so callers that need the old rectangle must pass a copy.
BOOL Cut(RECTL* prcl, const RECTL& bounds) {
  CRectangle r(prcl->left, prcl->top, prcl->right, prcl->bottom);
  const BOOL f = r.BIntersect(bounds);
  *prcl = r;
  return f;
}

}  // namespace

// ---------------------------------------------------------------- CCoordTransform

void CCoordTransform::VSetup(const RECTL* prclSource, const RECTL* prclDest) {
  if (prclSource == nullptr || prclDest == nullptr) return;
  xSrc = prclSource->left;
  ySrc = prclSource->top;
  xDst = prclDest->left;
  yDst = prclDest->top;
  // An empty or reversed side counts as 1, which keeps the divisors in both transforms above zero.
  auto size = [](LONG a, LONG b) {
    const LONGLONG v = (LONGLONG)b - a;
    return v <= 0 ? 1 : Clamp(v);
  };
  cxSrc = size(prclSource->left, prclSource->right);
  cySrc = size(prclSource->top, prclSource->bottom);
  cxDst = size(prclDest->left, prclDest->right);
  cyDst = size(prclDest->top, prclDest->bottom);
  fScaled = (cxSrc != cxDst || cySrc != cyDst) ? 1 : 0;
}

// Each edge is mapped by itself, so rectangles that touch still touch afterwards, but shrinking
// can leave one empty. With cxSrc 4, cxDst 2 and origins 0, [1, 2) becomes [1, 1): (1 * 2 + 2) / 4
// = 1 and (2 * 2 + 2) / 4 = 1.
RECTL* CCoordTransform::PTransformRect(RECTL* p) const {
  if (p == nullptr) return p;
  if (!fScaled) {
    p->left = Clamp((LONGLONG)p->left + xDst - xSrc);
    p->right = Clamp((LONGLONG)p->right + xDst - xSrc);
    p->top = Clamp((LONGLONG)p->top + yDst - ySrc);
    p->bottom = Clamp((LONGLONG)p->bottom + yDst - ySrc);
    return p;
  }
  p->left = Clamp(MulDivRound((LONGLONG)p->left - xSrc, cxDst, cxSrc) + xDst);
  p->right = Clamp(MulDivRound((LONGLONG)p->right - xSrc, cxDst, cxSrc) + xDst);
  p->top = Clamp(MulDivRound((LONGLONG)p->top - ySrc, cyDst, cySrc) + yDst);
  p->bottom = Clamp(MulDivRound((LONGLONG)p->bottom - ySrc, cyDst, cySrc) + yDst);
  return p;
}

RECTL* CCoordTransform::PInverseTransformRect(RECTL* p) const {
  if (p == nullptr) return p;
  if (!fScaled) {
    p->left = Clamp((LONGLONG)p->left - xDst + xSrc);
    p->right = Clamp((LONGLONG)p->right - xDst + xSrc);
    p->top = Clamp((LONGLONG)p->top - yDst + ySrc);
    p->bottom = Clamp((LONGLONG)p->bottom - yDst + ySrc);
    return p;
  }
  // From the destination origin on, left and top round down and right and bottom round up. With
  // cxSrc 10, cxDst 3 and origins 0, [1, 2) gives left 10 / 3 = 3 and right (20 + 2) / 3 = 7.
  p->left = Clamp(((LONGLONG)p->left - xDst) * cxSrc / cxDst + xSrc);
  p->top = Clamp(((LONGLONG)p->top - yDst) * cySrc / cyDst + ySrc);
  p->right = Clamp((((LONGLONG)p->right - xDst) * cxSrc + cxDst - 1) / cxDst + xSrc);
  p->bottom = Clamp((((LONGLONG)p->bottom - yDst) * cySrc + cyDst - 1) / cyDst + ySrc);
  return p;
}

// ---------------------------------------------------------------- CClipEnumerator

CClipEnumerator::CClipEnumerator(const RECTL* prclBounds, CLIPOBJ* pco) { VSetBounds(prclBounds, pco); }

CClipEnumerator::~CClipEnumerator() { delete[] m_pSpans; }

// The right-and-down order matters to BBuildSpanList, which gives up when a rectangle begins above
// the end of the last run in its strip.
void CClipEnumerator::VEnumStart() {
  if (m_pco != nullptr) CLIPOBJ_cEnumStart(m_pco, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, 0);
}

BOOL CClipEnumerator::BEnum() {
  if (m_pco == nullptr) {
    m_batch.c = 0;
    return FALSE;
  }
  // A FALSE result can still come with rectangles, so callers use the batch before they act on the
  // result.
  return CLIPOBJ_bEnum(m_pco, sizeof m_batch, reinterpret_cast<ULONG*>(&m_batch));
}

BOOL CClipEnumerator::BAcceptRect(CLIPOBJ* pco) {
  if (pco == nullptr) return FALSE;
  switch (pco->iDComplexity) {
    case DC_RECT:
      Cut(&m_rclBounds, pco->rclBounds);
      return FALSE;
    case DC_COMPLEX:
      return TRUE;
    default:
      return FALSE;
  }
}

void CClipEnumerator::VSetBounds(const RECTL* prclBounds, CLIPOBJ* pco) {
  if (prclBounds == nullptr) return;
  m_rclBounds = *prclBounds;
  // BAcceptRect may narrow m_rclBounds, so the new bounds must be in place before it runs and the
  // saved copy taken after it; VRestoreBounds then goes back to the narrowed bounds.
  m_pco = BAcceptRect(pco) ? pco : nullptr;
  m_rclSavedBounds = m_rclBounds;
  m_fDone = TRUE;
  m_fSpanMode = FALSE;
  m_fSpansReady = FALSE;
}

BOOL CClipEnumerator::BClipToBounds(const RECTL* prcl) {
  if (prcl == nullptr) return m_rclBounds.left < m_rclBounds.right && m_rclBounds.top < m_rclBounds.bottom;
  return Cut(&m_rclBounds, *prcl);
}

BOOL CClipEnumerator::BReset() {
  m_fDone = FALSE;
  m_fSpansReady = FALSE;
  m_cSpans = 0;
  m_iSpan = 0;
  if (m_fSpanMode && BHasClipObj()) m_fSpansReady = BBuildSpanList();
  // The enumeration is started again even after a failed span build, because that build may have
  // consumed part of it.
  if (!m_fSpansReady && BHasClipObj()) VEnumStart();
  return TRUE;
}

CLIPBATCH* CClipEnumerator::PNextRect() {
  if (m_fDone) return nullptr;
  if (!BHasClipObj()) {
    m_fDone = TRUE;
    if (m_rclBounds.left >= m_rclBounds.right || m_rclBounds.top >= m_rclBounds.bottom) return nullptr;
    m_batch.c = 1;
    m_batch.arcl[0] = m_rclBounds;
    return &m_batch;
  }
  for (;;) {
    if (m_fSpansReady) {
      // The span list, up to 32 non-empty runs at a time.
      ULONG kept = 0;
      while (kept < 32 && m_iSpan < m_cSpans) {
        RECTL r = m_pSpans[m_iSpan++];
        if (Cut(&r, m_rclBounds)) m_batch.arcl[kept++] = r;
      }
      m_batch.c = kept;
      m_fDone = m_iSpan >= m_cSpans;
      if (kept > 0) return &m_batch;
      if (m_fDone) return nullptr;
      continue;
    }
    m_batch.c = 0;
    m_fDone = !BEnum();
    const ULONG c = m_batch.c <= 32 ? m_batch.c : 32;
    ULONG kept = 0;
    for (ULONG i = 0; i < c; ++i) {
      RECTL r = m_batch.arcl[i];
      if (Cut(&r, m_rclBounds)) m_batch.arcl[kept++] = r;
    }
    m_batch.c = kept;
    if (kept > 0) return &m_batch;
    if (m_fDone) return nullptr;
  }
}

BOOL CClipEnumerator::BGrowSpans(DWORD cNeeded) {
  if (cNeeded <= m_cSpanCapacity) return TRUE;
  ULONGLONG cap = (ULONGLONG)m_cSpanCapacity * 2 + 32;
  if (cap < cNeeded) cap = cNeeded;
  if (cap > 0x4000000) return FALSE;
  RECTL* p = new (std::nothrow) RECTL[cap];
  if (p == nullptr) return FALSE;
  if (m_cSpans > 0) memcpy(p, m_pSpans, sizeof(RECTL) * m_cSpans);
  delete[] m_pSpans;
  m_pSpans = p;
  m_cSpanCapacity = DWORD(cap);
  return TRUE;
}

// Splits the strip that straddles x into [x, right) followed by [left, x),
// each with all the strip's runs.
BOOL CClipEnumerator::BSplitStrips(LONG x) {
  DWORD i = 0;
  while (i < m_cSpans && !(m_pSpans[i].left < x && x < m_pSpans[i].right)) ++i;
  if (i == m_cSpans) return TRUE;
  DWORD end = i;
  while (end < m_cSpans && m_pSpans[end].left == m_pSpans[i].left && m_pSpans[end].right == m_pSpans[i].right) ++end;
  const DWORD k = end - i;
  if (!BGrowSpans(m_cSpans + k)) return FALSE;
  // Opens a gap of k entries behind the strip, then copies its runs there. Splitting [0, 100) at
  // 30 leaves [30, 100) in the first copy and [0, 30) in the second, which keeps the left edges
  // falling.
  memmove(m_pSpans + end + k, m_pSpans + end, sizeof(RECTL) * (m_cSpans - end));
  memcpy(m_pSpans + end, m_pSpans + i, sizeof(RECTL) * k);
  for (DWORD j = 0; j < k; ++j) {
    m_pSpans[i + j].left = x;
    m_pSpans[end + j].right = x;
  }
  m_cSpans += k;
  return TRUE;
}

BOOL CClipEnumerator::BBuildSpanList() {
  m_cSpans = 0;
  VEnumStart();
  if (!BGrowSpans(1)) return FALSE;
  // Seeds one strip over the full width with a run of no height, so each strip has a last run to
  // compare with. If nothing lengthens the seed, PNextRect drops it as empty.
  m_pSpans[0] = {m_rclBounds.left, m_rclBounds.top, m_rclBounds.right, m_rclBounds.top};
  m_cSpans = 1;
  BOOL fMore = TRUE;
  while (fMore) {
    m_batch.c = 0;
    fMore = BEnum();
    const ULONG c = m_batch.c <= 32 ? m_batch.c : 32;
    for (ULONG n = 0; n < c; ++n) {
      RECTL r = m_batch.arcl[n];
      if (!Cut(&r, m_rclBounds)) continue;
      // After both splits a strip lies wholly inside r's columns or wholly outside, so its left
      // edge decides. In bounds [0, 100), r = [20, 50) gives [50, 100), [20, 50) and [0, 20).
      if (!BSplitStrips(r.right) || !BSplitStrips(r.left)) {
        m_cSpans = 0;
        return FALSE;
      }
      // Strips are in order of decreasing left edge; each is a group of runs.
      DWORD i = 0;
      while (i < m_cSpans) {
        DWORD end = i;
        while (end < m_cSpans && m_pSpans[end].left == m_pSpans[i].left && m_pSpans[end].right == m_pSpans[i].right)
          ++end;
        if (m_pSpans[i].left >= r.left && m_pSpans[i].left < r.right) {
          // This reference points into the array that BGrowSpans may replace, so it must not be
          // used after that call.
          RECTL& last = m_pSpans[end - 1];
          if (r.top < last.bottom) {  // out of order (or overlapping)
            m_cSpans = 0;
            return FALSE;
          }
          if (last.bottom == r.top) {
            last.bottom = r.bottom;
          } else {
            if (!BGrowSpans(m_cSpans + 1)) {
              m_cSpans = 0;
              return FALSE;
            }
            memmove(m_pSpans + end + 1, m_pSpans + end, sizeof(RECTL) * (m_cSpans - end));
            m_pSpans[end] = {m_pSpans[i].left, r.top, m_pSpans[i].right, r.bottom};
            ++m_cSpans;
            // Steps over the run just inserted. Otherwise the outer loop would take it for the
            // next strip, find r.top above its bottom and fail the build.
            ++end;
          }
        }
        i = end;
      }
    }
  }
  return TRUE;
}

// ---------------------------------------------------------------- CMaskClipEnumerator

CMaskClipEnumerator::CMaskClipEnumerator(CClipEnumerator* pOuter, CImageSource* pMask,
                                         const ORIENTATION* pOrientation, const CCoordTransform* pTransform,
                                         const POINTL* pptlOffset)
    : m_pOuter(pOuter), m_pMask(pMask), m_pTransform(pTransform), m_pptlOffset(pptlOffset) {
  if (pOuter != nullptr) {
    m_rclBounds = pOuter->RclBounds();
    m_rclSavedBounds = m_rclBounds;
  }
  if (m_pMask != nullptr) {
    ORIENTATION o = {FALSE, FALSE, 0, nullptr};
    if (pOrientation != nullptr) {
      o.fMirror = pOrientation->fMirror;
      o.fFlip = pOrientation->fFlip;
    }
    m_pMask->VSetOrientation(&o);
  }
  VBuildBitTable(FALSE);
}

CMaskClipEnumerator::~CMaskClipEnumerator() {
  VFreeChain();
  delete[] m_pRuns;
  delete[] m_pbPrevRow;
}

// Gives for each byte its first run from the left (bit 7 is the leftmost pixel) and the byte with
// that run taken out, so following bRest ends at m_bEndMarker. Not inverted, 0x6C gives start 1,
// end 3, rest 0x0C; inverted, 0x93 gives the same start and end and rest 0xF3.
void CMaskClipEnumerator::VBuildBitTable(BOOL fInverted) {
  m_bEndMarker = fInverted ? 0xFF : 0x00;
  for (DWORD v = 0; v < 256; ++v) {
    const DWORD bits = fInverted ? (~v & 0xFF) : v;  // runs are the set bits of `bits`
    BITSCAN& e = m_aScan[v];
    if (bits == 0) {
      e = {8, 8, m_bEndMarker};
      continue;
    }
    DWORD start = 0;
    while (((bits >> (7 - start)) & 1) == 0) ++start;
    DWORD end = start;
    while (end < 8 && ((bits >> (7 - end)) & 1) != 0) ++end;
    const DWORD below = end < 8 ? (1u << (8 - end)) - 1 : 0;  // bits after the run
    const DWORD rest = fInverted ? (v | (~below & 0xFF)) : (v & below);
    e = {BYTE(start), BYTE(end), BYTE(rest)};
  }
}

void CMaskClipEnumerator::VFreeChain() {
  while (m_pFirst != nullptr) {
    BLOCK* p = m_pFirst->pNext;
    delete m_pFirst;
    m_pFirst = p;
  }
  m_pCurrent = nullptr;
}

BOOL CMaskClipEnumerator::BAppend(const RECTL& rcl) {
  if (m_pCurrent == nullptr) return FALSE;
  if (m_pCurrent->c == 32) {
    BLOCK* p = new (std::nothrow) BLOCK{nullptr, 0, {}};
    if (p == nullptr) {
      m_fOutOfMemory = TRUE;
      return FALSE;
    }
    m_pCurrent->pNext = p;
    m_pCurrent = p;
  }
  m_pCurrent->arcl[m_pCurrent->c++] = rcl;
  return TRUE;
}

void CMaskClipEnumerator::VEmitRuns(const RECTL& m, LONG iRow) {
  for (DWORD i = 0; i < m_cRuns; ++i) {
    CRectangle r(m.left + m_pRuns[i].iStart, m.top + m_iPatternRow, m.left + m_pRuns[i].iEnd, m.top + iRow);
    r.VNormalize();
    // Padding bits past the width can be recorded as runs from the last byte; the cut to the mask
    // rectangle removes them.
    if (!r.BIntersect(m)) continue;
    // The offset is added before the transform, so it counts in mask pixels.
    if (m_pptlOffset != nullptr) {
      r.left += m_pptlOffset->x;
      r.right += m_pptlOffset->x;
      r.top += m_pptlOffset->y;
      r.bottom += m_pptlOffset->y;
    }
    if (m_pTransform != nullptr) m_pTransform->PTransformRect(&r);
    if (!BAppend(r)) return;
  }
}

BOOL CMaskClipEnumerator::BRecordRuns(const BYTE* pbRow) {
  m_cRuns = 0;
  for (DWORD j = 0; j < m_cbRow; ++j) {
    BYTE b = pbRow[j];
    while (b != m_bEndMarker) {
      const BITSCAN& e = m_aScan[b];
      const LONG s = LONG(8 * j + e.bStart);
      const LONG en = LONG(8 * j + e.bEnd);
      // A run that crosses a byte boundary arrives in two pieces: 0x01 then 0x80 gives [7, 8) and
      // [8, 9), joined to [7, 9).
      if (m_cRuns > 0 && m_pRuns[m_cRuns - 1].iEnd == s) {
        m_pRuns[m_cRuns - 1].iEnd = en;
      } else {
        if (m_cRuns == m_cRunCapacity) return FALSE;
        m_pRuns[m_cRuns++] = {s, en};
      }
      b = e.bRest;
    }
  }
  return TRUE;
}

void CMaskClipEnumerator::VEnumStart() {
  VFreeChain();
  m_fOutOfMemory = FALSE;
  m_pFirst = m_pCurrent = new (std::nothrow) BLOCK{nullptr, 0, {}};
  if (m_pFirst == nullptr || m_pMask == nullptr || m_pOuter == nullptr) return;
  m_pOuter->BReset();
  for (CLIPBATCH* pb = m_pOuter->PNextRect(); pb != nullptr; pb = m_pOuter->PNextRect()) {
    for (ULONG n = 0; n < pb->c; ++n) {
      RECTL r = pb->arcl[n];
      if (m_pTransform != nullptr) m_pTransform->PInverseTransformRect(&r);
      if (!m_pMask->BBegin(&r)) continue;
      RECTL m = m_pMask->rcl;
      LONG w = m.right - m.left;
      LONG h = m.bottom - m.top;
      if (m_pMask->fRotated) std::swap(w, h);
      if (w <= 0 || h <= 0) continue;
      const DWORD cbRow = DWORD((ULONGLONG(w) + 7) / 8);
      // Enough for alternating bits, padding included: a width of 10 takes 2 bytes, so at most 8
      // runs, and the room is 13.
      const DWORD cRuns = DWORD(w / 2 + 8);
      if (cbRow > m_cbRow || cRuns > m_cRunCapacity || m_pbPrevRow == nullptr) {
        delete[] m_pRuns;
        delete[] m_pbPrevRow;
        m_pRuns = new (std::nothrow) RUN[cRuns];
        m_pbPrevRow = new (std::nothrow) BYTE[cbRow];
        m_cRunCapacity = m_pRuns != nullptr ? cRuns : 0;
        if (m_pRuns == nullptr || m_pbPrevRow == nullptr) {
          m_fOutOfMemory = TRUE;
          m_cbRow = 0;
          return;
        }
      }
      m_cbRow = cbRow;
      // Starting from a row without runs lets blank rows at the top compare equal and be skipped.
      memset(m_pbPrevRow, m_bEndMarker, cbRow);
      m_cRuns = 0;
      m_iPatternRow = 0;
      LONG iRow = 0;
      for (CRowIterator it(m_pMask); !it.BDone(); it.VNextRow(), ++iRow) {
        const BYTE* row = it.PRow()->apbPlanes[0];
        if (memcmp(row, m_pbPrevRow, cbRow) == 0) continue;
        VEmitRuns(m, iRow);
        if (!BRecordRuns(row)) m_cRuns = 0;
        m_iPatternRow = iRow;
        memcpy(m_pbPrevRow, row, cbRow);
      }
      // A pattern is emitted when a different row ends it, so the last one is closed here. Rows A,
      // A, B give A over [0, 2) at row 2 and B over [2, 3) here.
      VEmitRuns(m, iRow);
      m_cRuns = 0;
    }
  }
}

BOOL CMaskClipEnumerator::BEnum() {
  m_batch.c = 0;
  if (m_pFirst == nullptr) return FALSE;
  BLOCK* p = m_pFirst;
  m_batch.c = p->c;
  memcpy(m_batch.arcl, p->arcl, sizeof(RECTL) * p->c);
  m_pFirst = p->pNext;
  // Clears the append position along with its block, so that BAppend cannot write to freed memory.
  if (m_pCurrent == p) m_pCurrent = nullptr;
  delete p;
  return m_pFirst != nullptr;
}
