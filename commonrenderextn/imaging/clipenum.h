// Clip enumeration: every drawing operation reaches a renderer as batches
// of at most 32 rectangles to draw into. CClipEnumerator makes them from a
// bounding rectangle and the engine's CLIPOBJ (cut to the bounds, and on
// request merged into vertical runs per horizontal strip);
// CMaskClipEnumerator makes them from a 1-bit mask image. CCoordTransform
// maps rectangles between device pixels and image pixels.
#pragma once

#include <cstddef>

#include "platform/ddi/winddi.h"

struct ORIENTATION;
class CImageSource;

// Maps rectangles from a source space to a destination space by
// translation and, when the sizes differ, by scaling.
class CCoordTransform {
 public:
  CCoordTransform() = default;
  void VSetup(const RECTL* prclSource, const RECTL* prclDest);
  // Source to destination; scaled coordinates are rounded to the nearest.
  RECTL* PTransformRect(RECTL* prcl) const;
  // Destination to source, outward: the result covers every source pixel
  // that contributes to the rectangle.
  RECTL* PInverseTransformRect(RECTL* prcl) const;

  LONG xSrc = 0;
  LONG ySrc = 0;
  LONG xDst = 0;
  LONG yDst = 0;
  LONG cxSrc = 1;
  LONG cySrc = 1;
  LONG cxDst = 1;
  LONG cyDst = 1;
  DWORD fScaled = 0;
};

// A batch of rectangles in the layout CLIPOBJ_bEnum fills.
struct CLIPBATCH {
  ULONG c;
  RECTL arcl[32];
};
static_assert(sizeof(CLIPBATCH) == 516);
static_assert(offsetof(CLIPBATCH, arcl) == offsetof(ENUMRECTS, arcl));

class CClipEnumerator {
 public:
  // No bounds, no clip object, nothing to enumerate.
  CClipEnumerator() = default;
  CClipEnumerator(const RECTL* prclBounds, CLIPOBJ* pco);
  CClipEnumerator(const CClipEnumerator&) = delete;
  CClipEnumerator& operator=(const CClipEnumerator&) = delete;

  // TRUE when there is something to enumerate beyond the bounds.
  virtual BOOL BHasClipObj() { return m_pco != nullptr; }
  virtual ~CClipEnumerator();
  // Starts the enumeration of the clip object (rectangles, right then down).
  virtual void VEnumStart();
  // Whether the clip object must be kept: FALSE for none or a trivial one,
  // FALSE for a single rectangle (the bounds are narrowed to it instead),
  // TRUE for a complex region.
  virtual BOOL BAcceptRect(CLIPOBJ* pco);
  // Fills the batch with the next rectangles; TRUE while more follow.
  virtual BOOL BEnum();

  // New bounds (NULL changes nothing) and clip object; the enumeration waits
  // for BReset. Span mode is switched off.
  void VSetBounds(const RECTL* prclBounds, CLIPOBJ* pco);
  // Narrows the bounds; FALSE when nothing is left.
  BOOL BClipToBounds(const RECTL* prcl);
  // Restores the bounds that VSetBounds left.
  void VRestoreBounds() { m_rclBounds = m_rclSavedBounds; }
  BOOL VSetSpanMode(const BOOL* pfSpanMode) {
    m_fSpanMode = *pfSpanMode;
    return TRUE;
  }
  // Starts a pass over the rectangles. Always TRUE.
  BOOL BReset();
  // The next batch (count and rectangles, each inside the bounds and not
  // empty), or NULL once the pass is over.
  CLIPBATCH* PNextRect();

  const RECTL& RclBounds() const { return m_rclBounds; }
  const RECTL& RclSavedBounds() const { return m_rclSavedBounds; }
  BOOL BSpanMode() const { return m_fSpanMode; }
  CLIPOBJ* PClipObj() const { return m_pco; }

 protected:
  BOOL BBuildSpanList();
  BOOL BGrowSpans(DWORD cNeeded);
  BOOL BSplitStrips(LONG x);

  CLIPBATCH m_batch = {};
  RECTL m_rclSavedBounds = {0, 0, 0, 0};
  RECTL m_rclBounds = {0, 0, 0, 0};
  BOOL m_fSpanMode = FALSE;
  CLIPOBJ* m_pco = nullptr;
  BOOL m_fDone = TRUE;
  // The span list: entries (left, top, right, bottom) in order of
  // decreasing left edge, and within a strip of increasing top.
  RECTL* m_pSpans = nullptr;
  DWORD m_cSpanCapacity = 0;
  DWORD m_cSpans = 0;
  DWORD m_iSpan = 0;  // next entry to hand out
  BOOL m_fSpansReady = FALSE;
};

// Enumerates the runs of set bits of a 1-bit mask (of clear bits when the
// bit table is built inverted) inside the rectangles of an outer clip
// enumerator; identical consecutive mask rows make one taller rectangle.
class CMaskClipEnumerator : public CClipEnumerator {
 public:
  // The mask is read through pMask (turned as pOrientation's mirror and flip
  // say, never rotated or converted); pTransform maps mask pixels to device
  // pixels (NULL: the same space), pptlOffset moves the rectangles found.
  CMaskClipEnumerator(CClipEnumerator* pOuter, CImageSource* pMask, const ORIENTATION* pOrientation,
                      const CCoordTransform* pTransform, const POINTL* pptlOffset);
  ~CMaskClipEnumerator() override;

  BOOL BHasClipObj() override { return m_pMask != nullptr; }
  void VEnumStart() override;
  BOOL BAcceptRect(CLIPOBJ*) override { return FALSE; }
  BOOL BEnum() override;

  // Rebuilds the bit-scan table: runs of set bits, or of clear bits when
  // fInverted.
  void VBuildBitTable(BOOL fInverted);

 private:
  struct BLOCK {
    BLOCK* pNext;
    ULONG c;
    RECTL arcl[32];
  };
  struct RUN {
    LONG iStart;
    LONG iEnd;
  };
  void VFreeChain();
  BOOL BAppend(const RECTL& rcl);
  void VEmitRuns(const RECTL& rclMask, LONG iRow);
  BOOL BRecordRuns(const BYTE* pbRow);

  CClipEnumerator* m_pOuter;
  DWORD m_cRuns = 0;
  LONG m_iPatternRow = 0;
  RUN* m_pRuns = nullptr;
  DWORD m_cRunCapacity = 0;
  DWORD m_cbRow = 0;
  BYTE* m_pbPrevRow = nullptr;
  BLOCK* m_pFirst = nullptr;
  BLOCK* m_pCurrent = nullptr;
  CImageSource* m_pMask;
  const CCoordTransform* m_pTransform;
  const POINTL* m_pptlOffset;
  struct BITSCAN {
    BYTE bStart;
    BYTE bEnd;
    BYTE bRest;
  } m_aScan[256] = {};
  BYTE m_bEndMarker = 0;
  BOOL m_fOutOfMemory = FALSE;
};
