// Image sources that wrap another source and deliver its image at another
// size: an integer enlargement with edge-directed interpolation for 8-bit
// channel images, a nearest-neighbour stretch to any size, and the integer
// enlargement of 1-bit glyph and mask images (smoothed or replicated).
//
// A wrapper does not own the source it wraps; the creator deletes a chain
// from the outside in. VSetOrientation is passed on to the wrapped source.
#pragma once

#include <memory>

#include "commonrenderextn/imaging/clipenum.h"
#include "commonrenderextn/imaging/imagesource.h"

// Enlarges by an integer factor N >= 2. Each 2 x 2 cell of source pixels is
// split into two triangles along the diagonal of smaller difference, and
// every channel is interpolated within its triangle.
//
// Read whole, the image is delivered at N times its size with every source
// pixel in the middle of its N x N block (the edges repeat the outermost
// interpolated pixels). A rectangle is given in enlarged pixels; the rows
// delivered start at its first row and column whatever their remainder by N.
class CScaledImageSource : public CImageSource {
 public:
  // dwBits: bits per pixel of the wrapped rows, 8, 24 or 32.
  CScaledImageSource(CImageSource* pWrapped, DWORD dwBits);
  ~CScaledImageSource() override;

  void VSetOrientation(const ORIENTATION* pOrientation) override;
  BOOL BBegin(const RECTL* prcl) override;
  ROWBLOCK* PNextRowBlock() override;

  // Interpolates one pair of rows (upper, lower) of cPixels pixels of cbPixel
  // interleaved channels into N rows of pbOut, row i at pbOut + i * cbOutRow,
  // starting cbLead bytes in; pixels beyond cbOutRow are not written.
  static void VInterpolateRows(const BYTE* pbUpper, const BYTE* pbLower, DWORD cPixels, DWORD cbPixel, DWORD N,
                               BYTE* pbOut, size_t cbOutRow, size_t cbLead);

  DWORD dwFactor = 2;  // N, set by the creator

 private:
  BOOL BAdvanceSourceRow();
  void VProduceGroup();

  CImageSource* m_pWrapped;
  DWORD m_cbPixel;
  ROWBLOCK m_out = {0, 0, 1, {nullptr, nullptr, nullptr, nullptr}};
  ROWBLOCK* m_pSrcBlock = nullptr;
  DWORD m_iSrcRow = 0;
  const BYTE* m_pbCurrent = nullptr;
  BOOL m_fPadRight = FALSE;
  BOOL m_fPadBottom = FALSE;
  LONG m_cxWrapped = 0;
  LONG m_cyWrapped = 0;
  DWORD m_cOutRowsRemaining = 0;
  DWORD m_cRowSkip = 0;
  size_t m_cbColumnOffset = 0;
  BOOL m_fFirstGroup = FALSE;
  BOOL m_fExhausted = FALSE;
  BYTE* m_pbRows = nullptr;
  size_t m_cbOutRow = 0;
  BYTE* m_pbSaved = nullptr;
  ORIENTATION m_orientation = {FALSE, FALSE, 0, nullptr};
};

// One axis of a nearest-neighbour stretch of S source pixels onto D output
// pixels: how many output pixels each source pixel gives, so that every
// output pixel takes the source pixel under its centre.
struct STRETCHSTEPPER {
  LONGLONG llError;
  LONGLONG llSavedError;
  LONG cOut;
  LONG cOutLength;
  LONG S;
  LONG D;

  // Prepares the output range [start, end); *piFirst and *piEnd receive the
  // source range [first, end) that it reads.
  void VSetup(LONG S, LONG D, LONG start, LONG end, LONG* piFirst, LONG* piEnd);
  // Output pixels given by the next source pixel (0: skipped).
  LONG IStep();
  void VRestart() {
    llError = llSavedError;
    cOut = 0;
  }
};

// Stretches the wrapped source to any size by nearest-neighbour sampling.
// A rectangle is given in output pixels.
class CTransformedImageSource : public CImageSource {
 public:
  // dwBits: bits per pixel of the wrapped rows, 1, 4, 8, 24 or 32.
  CTransformedImageSource(CImageSource* pWrapped, DWORD dwBits);
  ~CTransformedImageSource() override;

  // The wrapped source's rectangle to read, and the output size.
  void VSetup(const RECTL* prclSource, LONG cxDest, LONG cyDest);

  void VSetOrientation(const ORIENTATION* pOrientation) override;
  BOOL BBegin(const RECTL* prcl) override;
  ROWBLOCK* PNextRowBlock() override;

 private:
  const BYTE* PNextSourceRow();

  CImageSource* m_pWrapped;
  CCoordTransform m_transform;
  LONG m_cxDest = 0;
  LONG m_cyDest = 0;
  STRETCHSTEPPER m_rowStep = {};
  STRETCHSTEPPER m_colStep = {};
  ROWBLOCK* m_pSrcBlock = nullptr;
  DWORD m_cSrcRowsLeft = 0;
  const BYTE* m_pbSrcRow = nullptr;
  ROWBLOCK m_out = {0, 0, 1, {nullptr, nullptr, nullptr, nullptr}};
  BYTE* m_pbRow = nullptr;
  size_t m_cbRow = 0;
  LONG m_cxSource = 0;  // source pixels in a wrapped row
  ORIENTATION m_orientation = {FALSE, FALSE, 0, nullptr};
};

// Enlarges 1-bit glyph and mask images by an integer factor: mode 1 smooths
// the edges (factors 2, 3 and 4), any other mode replicates pixels.
class CBufferedImageSource : public CImageSource {
 public:
  explicit CBufferedImageSource(DWORD dwMode) : dwMode(dwMode) {}
  ~CBufferedImageSource() override;

  void VSetOrientation(const ORIENTATION* pOrientation) override;
  BOOL BBegin(const RECTL* prcl) override;
  ROWBLOCK* PNextRowBlock() override;

  // Smooths cy rows of a 1-bit image cx pixels wide (rows at lStride bytes)
  // by the factor N into pbOut: cy * N rows of N * ((cx + 7) / 8) bytes.
  // FALSE for a factor other than 2, 3 or 4.
  static BOOL BSmooth(const BYTE* pbIn, LONG lStride, LONG cx, LONG cy, DWORD N, BYTE* pbOut);
  // The pre-summed weight of the background columns of a 5-bit pattern
  // (bit 4 = column x - 2) in window row k, for output sub-position (s, m).
  static DWORD DWKernelEntry(DWORD N, DWORD s, DWORD m, DWORD k, DWORD pattern);

  CImageSource* pWrapped = nullptr;  // set by the creator, not owned
  DWORD dwFactor = 2;                // N, set by the creator
  DWORD dwMode;

 private:
  std::unique_ptr<CImageSource> m_pInner;
  std::unique_ptr<BYTE[]> m_pbSmoothed;
  ORIENTATION m_orientation = {FALSE, FALSE, 0, nullptr};
  BOOL m_fOriented = FALSE;
};
