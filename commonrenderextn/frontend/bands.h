// The band walk: which part of the page each band of the core's band bitmap
// covers, in surface units, and when the page is complete.
#pragma once

#include "platform/ddi/winddi.h"

class CRenderSettings;

// An integer rectangle in the RECTL layout (right and bottom exclusive).
struct CRectangle : RECTL {
  CRectangle() : RECTL{0, 0, 0, 0} {}
  CRectangle(LONG l, LONG t, LONG r, LONG b) : RECTL{l, t, r, b} {}
  void VNormalize();
  // Cuts this rectangle to the other; all zeros and FALSE when they do not
  // overlap, else TRUE when the result is not empty.
  BOOL BIntersect(const RECTL& other);
};

class CBandIterator {
 public:
  CBandIterator() = default;

  void VBeginPage(CRenderSettings* pSettings, SURFOBJ* pso);
  void VGetPageRect(CRectangle* pOut) const;
  void VSetBandOrigin(const POINTL& pt) {
    iOriginX = pt.x;
    iOriginY = pt.y;
  }
  void VGetBandRect(CRectangle* pOut) const;
  void VNextBand(CRectangle* pOut);
  // TRUE once VNextBand went past the page's last band.
  BOOL BPageDone() const { return bEnded; }

  LONG iBandIndex = 0;
  LONG iBandTotal = 0;
  LONG iOriginX = 0;
  LONG iOriginY = 0;
  LONG iBandWidth = 0;
  LONG iBandHeight = 0;
  LONG iPageWidth = 0;
  LONG iPageHeight = 0;
  BOOL bAcross = 0;
  LONG iScaleDiv = 1;
  LONG iScaleMul = 1;
  BOOL bEnded = 0;  // the page's last band has been walked past
};
