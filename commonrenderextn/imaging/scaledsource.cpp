/*
 * Enlarges and stretches images through a chain of row sources, each pulling rows from the source
 * it wraps and handing its own out through PNextRowBlock. One interpolates between pixels by a
 * whole factor, one repeats or drops pixels by integer error stepping, and one either smooths a
 * 1-bit image into a buffer or leaves the enlarging to the stepping source. The orientation has to
 * be set before BBegin, which chooses the source rectangle and prepares the buffers; blocks are
 * then pulled until null. The first two refill the same buffer on each pull, so a block lasts
 * until the next one.
 */
#include "commonrenderextn/imaging/scaledsource.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "commonrenderextn/frontend/bands.h"

namespace {

// Rounds toward minus infinity, where plain division rounds toward zero: FloorDiv(-5, 4) is -((5 +
// 3) / 4) = -2. The divisor must be positive.
LONG FloorDiv(LONG a, LONG n) { return a >= 0 ? a / n : -((-(LONGLONG)a + n - 1) / n); }
LONG CeilDiv(LONG a, LONG n) { return -FloorDiv(-a, n); }

RECTL Normalized(const RECTL& r) {
  CRectangle c(r.left, r.top, r.right, r.bottom);
  c.VNormalize();
  return c;
}

// Which delivery axes run against the image's own coordinates: the image's
// x axis is reversed when turned and not mirrored, or mirrored and not
// turned; its y axis when flipped.
void ReversedAxes(const ORIENTATION& o, BOOL fRotated, BOOL* pfX, BOOL* pfY) {
  *pfX = fRotated ? !o.fMirror : o.fMirror;
  *pfY = o.fFlip;
}

// Where delivery along one axis starts in the enlarged image: the number of
// delivered pixels (or rows) to pass over before the first one of [e0, e1).
// The wrapped source delivers source pixels [a0, a1) along that axis,
// reversed or not; padded deliveries put each source pixel in the middle of
// its N pixels.
LONG SkipForAxis(BOOL fReversed, BOOL fPadded, LONG a0, LONG a1, LONG e0, LONG e1, LONG N) {
  // With N = 4, a0 = 2 and e0 = 10, delivery begins at 8, so 2 pixels are passed over.
  if (!fReversed) return LONG((LONGLONG)e0 - (LONGLONG)a0 * N);
  const LONGLONG first = (LONGLONG)a1 - 1;
  // With N = 4, a1 = 5 and e1 = 14, a padded delivery starts at the far end of the image, giving
  // 20 - 14 = 6. An unpadded one starts right on source pixel 4, at 16, giving 16 - 13 = 3.
  if (fPadded) return LONG((first + 1) * N - 1 - (e1 - 1));
  return LONG(first * N - (e1 - 1));
}

}  // namespace

// ---------------------------------------------------------------- CScaledImageSource

CScaledImageSource::CScaledImageSource(CImageSource* pWrapped, DWORD dwBits)
    : m_pWrapped(pWrapped), m_cbPixel(dwBits / 8) {
  dwBitsPerPixel = dwBits;
}

CScaledImageSource::~CScaledImageSource() { delete[] m_pbRows; }

// Must run before BBegin, which works out the skips from m_orientation. Null leaves this source's
// orientation as it was but is still passed down the chain.
void CScaledImageSource::VSetOrientation(const ORIENTATION* pOrientation) {
  if (pOrientation != nullptr) m_orientation = *pOrientation;
  if (m_pWrapped != nullptr) m_pWrapped->VSetOrientation(pOrientation);
}

BOOL CScaledImageSource::BBegin(const RECTL* prcl) {
  // Zeroed first so that PNextRowBlock yields null after a failed BBegin.
  cRowsRemaining = m_cOutRowsRemaining = 0;
  if (m_pWrapped == nullptr) return FALSE;
  const LONG N = LONG(dwFactor);
  if (N < 1 || N > 256 || (m_cbPixel != 1 && m_cbPixel != 3 && m_cbPixel != 4)) return FALSE;
  fRotated = m_pWrapped->fRotated;
  RECTL r;
  if (prcl != nullptr) {
    r = Normalized(*prcl);
    // One extra source pixel is asked for at the right and bottom, since output is interpolated
    // between a pixel and its next neighbour. For [5, 14) and N = 4 this asks for [1, 5): four
    // pixels make three cells, covering output 4 to 16.
    RECTL wr = {FloorDiv(r.left, N), FloorDiv(r.top, N), CeilDiv(r.right, N) + 1, CeilDiv(r.bottom, N) + 1};
    if (!m_pWrapped->BBegin(&wr)) return FALSE;
    fRotated = m_pWrapped->fRotated;
    const RECTL& got = m_pWrapped->rcl;
    m_cxWrapped = m_pWrapped->IDeliveredWidth();
    m_cyWrapped = m_pWrapped->IDeliveredHeight();
    LONG askedW = wr.right - wr.left, askedH = wr.bottom - wr.top;
    // When rotated, delivered width runs along the image's height, so the asked sizes are swapped
    // before comparing; outW and outH are swapped back below.
    if (fRotated) std::swap(askedW, askedH);
    // Receiving less than was asked means the image's edge was reached and the missing neighbour
    // must be made up by padding. Each source pixel then yields N output pixels; without padding
    // the last one just closes the final cell, which leaves (w - 1) * N.
    m_fPadRight = m_cxWrapped < askedW;
    m_fPadBottom = m_cyWrapped < askedH;
    LONGLONG outW = LONGLONG(m_fPadRight ? m_cxWrapped : m_cxWrapped - 1) * N;
    LONGLONG outH = LONGLONG(m_fPadBottom ? m_cyWrapped : m_cyWrapped - 1) * N;
    if (fRotated) std::swap(outW, outH);
    // Nothing outside the enlarged image.
    if (r.left < got.left * N) r.left = got.left * N;
    if (r.top < got.top * N) r.top = got.top * N;
    if ((LONGLONG)r.right > (LONGLONG)got.right * N) r.right = got.right * N;
    if ((LONGLONG)r.bottom > (LONGLONG)got.bottom * N) r.bottom = got.bottom * N;
    if ((LONGLONG)r.right - r.left > outW) r.right = LONG(r.left + outW);
    if ((LONGLONG)r.bottom - r.top > outH) r.bottom = LONG(r.top + outH);
  } else {
    if (!m_pWrapped->BBegin(nullptr)) return FALSE;
    fRotated = m_pWrapped->fRotated;
    m_cxWrapped = m_pWrapped->IDeliveredWidth();
    m_cyWrapped = m_pWrapped->IDeliveredHeight();
    // The whole image has no neighbours beyond its far edges, so both directions are padded.
    m_fPadRight = m_fPadBottom = TRUE;
    const RECTL& got = m_pWrapped->rcl;
    r = {got.left * N, got.top * N, got.right * N, got.bottom * N};
  }
  rcl = r;
  if (r.left >= r.right || r.top >= r.bottom || m_cxWrapped <= 0 || m_cyWrapped <= 0) {
    rcl = {0, 0, 0, 0};
    return FALSE;
  }

  // Row skip and column offset: the first delivered row and pixel are the
  // rectangle's first ones in the delivered direction.
  BOOL fRevX, fRevY;
  ReversedAxes(m_orientation, fRotated, &fRevX, &fRevY);
  const RECTL& got = m_pWrapped->rcl;
  const LONG skipX = SkipForAxis(fRevX, fRotated ? m_fPadBottom : m_fPadRight, got.left, got.right, r.left, r.right, N);
  const LONG skipY = SkipForAxis(fRevY, fRotated ? m_fPadRight : m_fPadBottom, got.top, got.bottom, r.top, r.bottom, N);
  // Skips are counted in delivered rows, which step along the image's x axis when rotated.
  m_cRowSkip = DWORD(fRotated ? skipX : skipY);
  const LONG skipPixels = fRotated ? skipY : skipX;

  // N output rows and the saved source row; rows hold w * N pixels.
  const ULONGLONG cbRow = (ULONGLONG)m_cxWrapped * N * m_cbPixel;
  // Computed in 64 bits so that an oversized image meets the limit instead of wrapping to a small
  // allocation.
  const ULONGLONG size = cbRow * (N + 1);
  if (size > kMaxImageBuffer || skipPixels < 0 || LONG(m_cRowSkip) < 0) return FALSE;
  delete[] m_pbRows;
  m_pbRows = new (std::nothrow) BYTE[size];
  if (m_pbRows == nullptr) return FALSE;
  memset(m_pbRows, 0, size);
  m_cbOutRow = size_t(cbRow);
  m_pbSaved = m_pbRows + cbRow * N;
  m_cbColumnOffset = size_t(skipPixels) * m_cbPixel;
  m_out = {LONG(cbRow), 0, 1, {nullptr, nullptr, nullptr, nullptr}};
  m_cOutRowsRemaining = DWORD(fRotated ? r.right - r.left : r.bottom - r.top);
  cRowsRemaining = m_cOutRowsRemaining;
  m_fFirstGroup = TRUE;
  m_fExhausted = FALSE;
  m_pSrcBlock = nullptr;
  m_iSrcRow = 0;
  m_pbCurrent = nullptr;
  return m_cOutRowsRemaining > 0;
}

// Moves m_pbCurrent to the next source row, within the block or by pulling the next block that
// isn't empty. Once the source has ended it isn't asked again, and m_pbCurrent points at
// m_pbSaved, so both rows of a cell are equal and interpolate flat. The caller must have saved the
// current row beforehand.
BOOL CScaledImageSource::BAdvanceSourceRow() {
  if (!m_fExhausted) {
    if (m_pSrcBlock != nullptr && m_iSrcRow + 1 < m_pSrcBlock->cRows) {
      ++m_iSrcRow;
      m_pbCurrent = m_pSrcBlock->apbPlanes[0] + (LONGLONG)m_iSrcRow * m_pSrcBlock->lStride;
      return TRUE;
    }
    do {
      m_pSrcBlock = m_pWrapped->PNextRowBlock();
    } while (m_pSrcBlock != nullptr && m_pSrcBlock->cRows == 0);
    if (m_pSrcBlock != nullptr) {
      m_iSrcRow = 0;
      m_pbCurrent = m_pSrcBlock->apbPlanes[0];
      return TRUE;
    }
    m_fExhausted = TRUE;
  }
  m_pbCurrent = m_pbSaved;  // the last row repeats
  return FALSE;
}

// Fills N output rows between two source rows, one channel at a time. Each cell of four neighbours
// is split into two triangles, and values step linearly across each. Sums stay multiplied by N
// until they are written, so rounding errors don't build up. The last source pixel gets one column
// only; the caller fills what lies behind it.
void CScaledImageSource::VInterpolateRows(const BYTE* pbUpper, const BYTE* pbLower, DWORD cPixels, DWORD cbPixel,
                                          DWORD N, BYTE* pbOut, size_t cbOutRow, size_t cbLead) {
  if (cPixels == 0 || N == 0) return;
  const LONG n = LONG(N);
  auto put = [&](DWORD i, ULONGLONG pixel, DWORD c, LONG v) {
    const size_t at = cbLead + size_t(pixel) * cbPixel;
    if (at + cbPixel > cbOutRow) return;
    pbOut[size_t(i) * cbOutRow + at + c] = BYTE(v);
  };
  for (DWORD c = 0; c < cbPixel; ++c) {
    LONG A = pbUpper[c], C = pbLower[c];
    for (DWORD x = 1; x < cPixels; ++x) {
      const LONG B = pbUpper[size_t(x) * cbPixel + c], D = pbLower[size_t(x) * cbPixel + c];
      // The diagonal whose ends differ less becomes the edge shared by both triangles; a tie joins
      // A and D. With A = 0, B = C = 200, D = 40 and N = 2, B and C are joined and the cell's
      // middle is 200, while joining A and D would give 20.
      const BOOL fAD = std::abs(B - C) >= std::abs(A - D);
      const LONG upper = B - A, lower = D - C;
      for (DWORD i = 0; i < N; ++i) {
        LONG v = n * A + LONG(i) * (C - A);
        const ULONGLONG base = ULONGLONG(x - 1) * N;
        put(i, base, c, v / n);
        for (LONG j = 1; j < n; ++j) {
          // Row i takes i steps at the lower slope and N - i at the upper one, lower first when A
          // and D are joined and last otherwise. Both orders end at i * D + (N - i) * B, where the
          // next cell starts, so cells meet without a seam.
          const BOOL fLower = fAD ? j <= LONG(i) : j > n - LONG(i);
          v += fLower ? lower : upper;
          put(i, base + j, c, v / n);
        }
      }
      A = B;
      C = D;
    }
    for (DWORD i = 0; i < N; ++i) put(i, ULONGLONG(cPixels - 1) * N, c, (n * A + LONG(i) * (C - A)) / n);
  }
}

// Makes the next N output rows from m_pbSaved above and m_pbCurrent below. When padded, the first
// group is flat and gives N / 2 rows, which centres each source row in its N rows. For N = 4 and
// two source rows the groups give 2, 4 and 4 rows, the last cut to 2 by m_cOutRowsRemaining: 8 in
// all.
void CScaledImageSource::VProduceGroup() {
  const DWORD N = dwFactor;
  const size_t cbSource = size_t(m_cxWrapped) * m_cbPixel;
  auto step = [&]() {
    // The row is copied before advancing because pulling the next block may overwrite the memory
    // m_pbCurrent points to.
    if (m_pbCurrent == nullptr)
      memset(m_pbSaved, 0, cbSource);
    else if (m_pbCurrent != m_pbSaved)
      memcpy(m_pbSaved, m_pbCurrent, cbSource);
    BAdvanceSourceRow();
  };
  step();
  if (m_fFirstGroup) {
    // The first step merely loads row 0 as the current row. A second one makes rows 0 and 1 the
    // first cell; with padding, row 0 serves as both.
    if (!m_fPadBottom)
      step();
    else
      memcpy(m_pbSaved, m_pbCurrent, cbSource);
  }
  const size_t lead = m_fPadRight ? size_t(N / 2) * m_cbPixel : 0;
  VInterpolateRows(m_pbSaved, m_pbCurrent, DWORD(m_cxWrapped), m_cbPixel, N, m_pbRows, m_cbOutRow, lead);
  if (m_fPadRight) {
    // The ends of each row repeat the outermost source pixels. For N = 4 and three source pixels
    // these sit at 2, 6 and 10, so 0 and 1 copy 2, and 11 copies 10.
    const size_t last = lead + size_t(m_cxWrapped - 1) * N * m_cbPixel;
    for (DWORD i = 0; i < N; ++i) {
      BYTE* row = m_pbRows + size_t(i) * m_cbOutRow;
      for (size_t at = 0; at < lead; at += m_cbPixel) memcpy(row + at, row + lead, m_cbPixel);
      for (size_t at = last + m_cbPixel; at + m_cbPixel <= m_cbOutRow; at += m_cbPixel)
        memcpy(row + at, row + last, m_cbPixel);
    }
  }
  m_out.cRows = N;
  if (m_fFirstGroup && m_fPadBottom) {
    m_out.cRows = N / 2;
    m_fPadBottom = FALSE;
  }
  m_fFirstGroup = FALSE;
}

ROWBLOCK* CScaledImageSource::PNextRowBlock() {
  if (m_cOutRowsRemaining == 0 || m_pbRows == nullptr) return nullptr;
  for (;;) {
    VProduceGroup();
    const DWORD cRows = m_out.cRows;
    // Groups ahead of the rectangle are still produced, because each step hands its row on to the
    // next group. With a factor of 1 the padded first group has 0 rows and is passed over here
    // too.
    if (m_cRowSkip >= cRows) {
      m_cRowSkip -= cRows;
      continue;
    }
    DWORD rows = cRows - m_cRowSkip;
    if (rows > m_cOutRowsRemaining) rows = m_cOutRowsRemaining;
    m_out.apbPlanes[0] = m_pbRows + size_t(m_cRowSkip) * m_cbOutRow + m_cbColumnOffset;
    m_out.cRows = rows;
    // The row skip is used up once, while the column offset applies to each block.
    m_cRowSkip = 0;
    m_cOutRowsRemaining -= rows;
    cRowsRemaining = m_cOutRowsRemaining;
    return &m_out;
  }
}

// ---------------------------------------------------------------- nearest-neighbour stepping

void STRETCHSTEPPER::VSetup(LONG lS, LONG lD, LONG start, LONG end, LONG* piFirst, LONG* piEnd) {
  S = lS > 0 ? lS : 1;
  D = lD > 0 ? lD : 1;
  cOut = 0;
  cOutLength = end - start;
  const LONGLONG s = S, d = D;
  // Takes the source pixel under the centre of the first output pixel, (start + 1/2) * S / D
  // rounded down, with both sides doubled to stay in integers.
  const LONGLONG first = (2 * (LONGLONG)start + 1) * s / (2 * d);
  const LONGLONG last = (2 * (LONGLONG)end - 1) * s / (2 * d);
  LONGLONG srcEnd = last + 1;
  // The error term of source pixel a when reducing; it follows the stepping
  // from any pixel on.
  auto errorFor = [&](LONGLONG a) {
    const LONGLONG v = (2 * a + 1) * d, m = 2 * s;
    return v - m * (v / m + 1);
  };
  if (S >= D) {
    LONGLONG e = errorFor(last);
    // When reducing, the stepping can take a pixel behind `last`, so the range grows until it
    // includes one that is taken. For S = 10 and D = 4, first is 1 and last is 8, but the stepping
    // takes 1, 4, 6 and 9; without the extra pixel the fourth output pixel would be lost.
    while (srcEnd < S && e + 2 * d < 0) {
      e += 2 * d;
      ++srcEnd;
    }
    llError = errorFor(first);
  } else {
    // Enlarging: the term belongs to the first output pixel of the range,
    // whose source pixel is `first`.
    llError = (2 * (LONGLONG)start + 1) * s - 2 * d * (first + 1);
  }
  llSavedError = llError;
  *piFirst = LONG(first);
  *piEnd = LONG(srcEnd);
}

// Called once per source pixel or row, in order from the first one of the range. Returns how many
// output pixels it fills: 0 when it is dropped or the range is complete, more than 1 only when
// enlarging.
LONG STRETCHSTEPPER::IStep() {
  if (cOut >= cOutLength) return 0;
  if (S < D) {
    LONG n = 0;
    // For S = 2 and D = 5 the error starts at -8 and reaches 0 after two additions of 4. Less 10,
    // it needs three more, so the two source pixels fill 2 and 3 output pixels.
    while (llError < 0 && cOut < cOutLength) {
      llError += 2 * (LONGLONG)S;
      ++n;
      ++cOut;
    }
    llError -= 2 * (LONGLONG)D;
    return n;
  }
  if (S > D) {
    // For S = 10 and D = 4, source pixel 1 starts at -8 and reaches 0, so it is taken and the
    // error drops to -20. The next two reach -12 and -4 and are dropped; pixel 4 reaches 4 and is
    // taken.
    llError += 2 * (LONGLONG)D;
    if (llError < 0) return 0;
    llError -= 2 * (LONGLONG)S;
  }
  ++cOut;
  return 1;
}

// ---------------------------------------------------------------- CTransformedImageSource

CTransformedImageSource::CTransformedImageSource(CImageSource* pWrapped, DWORD dwBits) : m_pWrapped(pWrapped) {
  dwBitsPerPixel = dwBits;
}

CTransformedImageSource::~CTransformedImageSource() { delete[] m_pbRow; }

// Shifts the source rectangle to the origin so that the steppers count from zero; BBegin maps
// their range back with the inverse transform. A null rectangle leaves the earlier setup, sizes
// included, in place.
void CTransformedImageSource::VSetup(const RECTL* prclSource, LONG cxDest, LONG cyDest) {
  if (prclSource == nullptr) return;
  const RECTL src = Normalized(*prclSource);
  const RECTL origin = {0, 0, src.right - src.left, src.bottom - src.top};
  m_transform.VSetup(&src, &origin);
  m_cxDest = cxDest;
  m_cyDest = cyDest;
}

void CTransformedImageSource::VSetOrientation(const ORIENTATION* pOrientation) {
  if (pOrientation != nullptr) m_orientation = *pOrientation;
  if (m_pWrapped != nullptr) m_pWrapped->VSetOrientation(pOrientation);
}

BOOL CTransformedImageSource::BBegin(const RECTL* prcl) {
  cRowsRemaining = 0;
  m_pSrcBlock = nullptr;
  m_cSrcRowsLeft = 0;
  if (m_pWrapped == nullptr || m_cxDest <= 0 || m_cyDest <= 0) return FALSE;
  CRectangle r(0, 0, m_cxDest, m_cyDest);
  if (prcl != nullptr && !r.BIntersect(Normalized(*prcl))) return FALSE;
  rcl = r;
  fRotated = m_pWrapped->fRotated;
  BOOL fRevX, fRevY;
  ReversedAxes(m_orientation, fRotated, &fRevX, &fRevY);
  // An axis delivered against its coordinates is stepped mirrored, so that
  // each output pixel still takes the source pixel under its centre.
  auto axis = [](STRETCHSTEPPER& st, BOOL fRev, LONG S, LONG D, LONG start, LONG end, LONG* pa0, LONG* pa1) {
    if (!fRev) {
      st.VSetup(S, D, start, end, pa0, pa1);
      return;
    }
    // The range is measured from the far end and the result turned back the same way. For S = 10
    // and D = 4, output [0, 1) is stepped as [3, 4), which finds [8, 10) and returns [0, 2).
    LONG f, e;
    st.VSetup(S, D, D - end, D - start, &f, &e);
    *pa0 = S - e;
    *pa1 = S - f;
  };
  STRETCHSTEPPER sx = {}, sy = {};
  RECTL src;
  axis(sx, fRevX, m_transform.cxSrc, m_cxDest, r.left, r.right, &src.left, &src.right);
  axis(sy, fRevY, m_transform.cySrc, m_cyDest, r.top, r.bottom, &src.top, &src.bottom);
  // Delivered rows follow the image's x axis when rotated, so the two steppers trade places.
  m_rowStep = fRotated ? sx : sy;
  m_colStep = fRotated ? sy : sx;
  m_transform.PInverseTransformRect(&src);
  if (!m_pWrapped->BBegin(&src)) return FALSE;
  fRotated = m_pWrapped->fRotated;
  m_cxSource = m_pWrapped->IDeliveredWidth();
  const ULONGLONG outW = ULONGLONG(fRotated ? r.bottom - r.top : r.right - r.left);
  // Rounds up to whole bytes and adds 64: ten 1-bit pixels give (10 + 519) / 8 = 66. A buffer that
  // is already large enough is kept.
  const ULONGLONG size = (outW * dwBitsPerPixel + 519) / 8;
  if (size > kMaxImageBuffer) return FALSE;
  if (size > m_cbRow) {
    delete[] m_pbRow;
    m_pbRow = new (std::nothrow) BYTE[size];
    m_cbRow = m_pbRow != nullptr ? size_t(size) : 0;
    if (m_pbRow == nullptr) return FALSE;
  }
  memset(m_pbRow, 0, m_cbRow);
  cRowsRemaining = DWORD(fRotated ? r.right - r.left : r.bottom - r.top);
  return cRowsRemaining > 0;
}

// Returns the next source row, or null at the end. m_cSrcRowsLeft counts the rows behind the
// current one, so an empty block has to be skipped or its count would wrap below zero.
const BYTE* CTransformedImageSource::PNextSourceRow() {
  if (m_cSrcRowsLeft > 0 && m_pSrcBlock != nullptr) {
    --m_cSrcRowsLeft;
    m_pbSrcRow += m_pSrcBlock->lStride;
    return m_pbSrcRow;
  }
  do {
    m_pSrcBlock = m_pWrapped->PNextRowBlock();
  } while (m_pSrcBlock != nullptr && m_pSrcBlock->cRows == 0);
  if (m_pSrcBlock == nullptr) return nullptr;
  m_cSrcRowsLeft = m_pSrcBlock->cRows - 1;
  m_pbSrcRow = m_pSrcBlock->apbPlanes[0];
  return m_pbSrcRow;
}

ROWBLOCK* CTransformedImageSource::PNextRowBlock() {
  if (m_pbRow == nullptr || cRowsRemaining == 0) return nullptr;
  for (;;) {
    // Tested before pulling, so no source row is fetched once the last output row is done.
    if (m_rowStep.cOut >= m_rowStep.cOutLength) return nullptr;
    const BYTE* src = PNextSourceRow();
    if (src == nullptr) return nullptr;
    const LONG cRows = m_rowStep.IStep();
    if (cRows == 0) continue;
    // Each row runs over the same columns; without the restart the stepper would still stand at
    // the end of its range and the row would get no new pixels.
    m_colStep.VRestart();
    const DWORD bits = dwBitsPerPixel;
    size_t at = 0;  // output pixel
    for (LONG j = 0; j < m_cxSource && m_colStep.cOut < m_colStep.cOutLength; ++j) {
      const LONG k = m_colStep.IStep();
      for (LONG n = 0; n < k; ++n, ++at) {
        switch (bits) {
          case 1: {
            // The leftmost pixel is the top bit: pixel 10 is mask 0x20 of byte 1. Zero bits must
            // be written as well, since the buffer still holds the previous row.
            const BYTE bit = BYTE(0x80 >> (j & 7));
            const BYTE to = BYTE(0x80 >> (at & 7));
            if (src[j >> 3] & bit)
              m_pbRow[at >> 3] |= to;
            else
              m_pbRow[at >> 3] &= BYTE(~to);
            break;
          }
          case 4: {
            const BYTE v = (j & 1) != 0 ? src[j >> 1] & 0x0F : src[j >> 1] >> 4;
            BYTE& t = m_pbRow[at >> 1];
            t = (at & 1) != 0 ? BYTE((t & 0xF0) | v) : BYTE((t & 0x0F) | v << 4);
            break;
          }
          case 8:
          case 24:
          case 32:
            memcpy(m_pbRow + at * (bits / 8), src + size_t(j) * (bits / 8), bits / 8);
            break;
          default:
            break;
        }
      }
    }
    // A stride of 0 makes all cRows rows read the one stretched row, so vertical enlarging copies
    // nothing.
    m_out = {0, DWORD(cRows), 1, {m_pbRow, nullptr, nullptr, nullptr}};
    cRowsRemaining = cRowsRemaining > DWORD(cRows) ? cRowsRemaining - DWORD(cRows) : 0;
    return &m_out;
  }
}

// ---------------------------------------------------------------- CBufferedImageSource

namespace {

// Pre-summed smoothing weights: for factor N (2 to 4), output sub-row s and
// sub-column m, window row k and 5-bit pattern p (bit 4 = column x - 2), the
// sum of the weights of the columns whose bit is 0. The 25 weights of one
// sub-position form a separable bell around the sub-pixel's place in the
// centre pixel and add up to 2^31.
struct KERNELTABLES {
  // The first index is N - 2; entries with s or m at N or above stay zero.
  DWORD a[3][4][4][5][32];
};

// The kernel of a factor of 2 along one axis, for the sub-pixel in the
// right (or lower) half of the centre pixel, columns -2..2; it is mirrored
// for the other half. Its centre column times itself is the centre weight.
constexpr ULONGLONG kHalfPixel[5] = {1357744, 196957761, 754481453, 313214604, 6873580};

// One axis of the bell for the sub-pixel at offset t from the centre
// pixel's middle (in pixels), over the columns -2..2, summing to 1.
void Bell(double t, double* w) {
  const double sigma = 0.55;
  double sum = 0;
  for (int j = 0; j < 5; ++j) {
    const double d = (j - 2) - t;
    w[j] = std::exp(-d * d / (2 * sigma * sigma));
    sum += w[j];
  }
  for (int j = 0; j < 5; ++j) w[j] /= sum;
}

// The 25 weights of one sub-position, [window row][column].
void Weights(DWORD N, DWORD s, DWORD m, LONGLONG w[5][5]) {
  if (N == 2) {
    // Integer products of the half-pixel kernel, scaled by its centre.
    for (int k = 0; k < 5; ++k)
      for (int j = 0; j < 5; ++j) {
        // The kernel is stored for the lower half, so sub-row 0 reads it backwards and the larger
        // side weight falls on the row above.
        const ULONGLONG v = s == 1 ? kHalfPixel[k] : kHalfPixel[4 - k];
        const ULONGLONG h = m == 1 ? kHalfPixel[j] : kHalfPixel[4 - j];
        // The five values add up to 1272885142; squared and divided by the centre value that gives
        // 2^31 up to rounding, the same scale as for the other factors.
        w[k][j] = LONGLONG((v * h + kHalfPixel[2] / 2) / kHalfPixel[2]);
      }
    return;
  }
  double v[5], h[5];
  // Places the sub-pixel's middle relative to that of the centre pixel: for N = 4 the offsets are
  // -0.375, -0.125, 0.125 and 0.375.
  Bell((s + 0.5) / N - 0.5, v);
  Bell((m + 0.5) / N - 0.5, h);
  for (int k = 0; k < 5; ++k)
    for (int j = 0; j < 5; ++j) w[k][j] = std::llround(2147483648.0 * v[k] * h[j]);
}

const KERNELTABLES& Kernels() {
  // Built on first use; C++ initialises a local static once even when several threads arrive
  // together.
  static const KERNELTABLES s_tables = [] {
    KERNELTABLES t{};
    for (DWORD N = 2; N <= 4; ++N)
      for (DWORD s = 0; s < N; ++s)
        for (DWORD m = 0; m < N; ++m) {
          LONGLONG w[5][5];
          Weights(N, s, m, w);
          for (DWORD k = 0; k < 5; ++k)
            for (DWORD pat = 0; pat < 32; ++pat) {
              LONGLONG sum = 0;
              for (int j = 0; j < 5; ++j)
                if (((pat >> (4 - j)) & 1) == 0) sum += w[k][j];
              t.a[N - 2][s][m][k][pat] = DWORD(sum);
            }
        }
    return t;
  }();
  return s_tables;
}

// About 0.56 of the 2^31 total: an output pixel is set when the clear pixels around it weigh less
// than this.
constexpr DWORD kSmoothThreshold = 0x47AE147B;

}  // namespace

DWORD CBufferedImageSource::DWKernelEntry(DWORD N, DWORD s, DWORD m, DWORD k, DWORD pattern) {
  if (N < 2 || N > 4 || s >= N || m >= N || k >= 5 || pattern >= 32) return 0;
  return Kernels().a[N - 2][s][m][k][pattern];
}

// Enlarges a 1-bit image N times, deciding each output pixel from the weighted 5 by 5 source
// pixels around it; those outside the image count as clear. pbOut must hold cy * N rows of N *
// cbIn bytes: for cx = 10 and N = 3 that is 6 bytes a row, of which 30 bits are used.
BOOL CBufferedImageSource::BSmooth(const BYTE* pbIn, LONG lStride, LONG cx, LONG cy, DWORD N, BYTE* pbOut) {
  if (N < 2 || N > 4 || pbIn == nullptr || pbOut == nullptr || cx <= 0 || cy <= 0) return FALSE;
  const KERNELTABLES& kt = Kernels();
  const size_t cbIn = (size_t(cx) + 7) / 8;
  const size_t cbWin = cbIn + 2;  // a background byte at both ends
  const size_t cbOut = N * cbIn;
  std::unique_ptr<BYTE[]> window(new (std::nothrow) BYTE[5 * cbWin]);
  if (!window) return FALSE;
  BYTE* rows[5];
  for (int k = 0; k < 5; ++k) rows[k] = window.get() + k * cbWin;
  // Keeps the valid bits of the last byte: cx = 10 gives 0xC0, cx = 16 gives 0xFF. Stray bits
  // behind the image would otherwise count as set pixels at its right edge.
  const BYTE lastMask = BYTE(0xFF << ((8 - cx % 8) % 8));
  auto load = [&](BYTE* row, LONG y) {
    memset(row, 0, cbWin);
    if (y < 0 || y >= cy) return;
    memcpy(row + 1, pbIn + (LONGLONG)y * lStride, cbIn);
    row[cbIn] &= lastMask;
  };
  for (int k = 0; k < 5; ++k) load(rows[k], k - 2);
  // Columns x - 2 .. x + 2 of a window row, bit 4 first.
  auto pattern = [&](const BYTE* row, LONG x) {
    DWORD p = 0;
    for (LONG c = x - 2; c <= x + 2; ++c) {
      const LONG bit = c + 8;  // the row starts with the background byte
      p = p << 1 | ((row[bit >> 3] >> (7 - (bit & 7))) & 1);
    }
    return p;
  };
  for (LONG y = 0; y < cy; ++y) {
    for (DWORD s = 0; s < N; ++s) {
      BYTE* out = pbOut + (size_t(y) * N + s) * cbOut;
      memset(out, 0, cbOut);
      for (LONG x = 0; x < cx; ++x) {
        DWORD pats[5];
        for (int k = 0; k < 5; ++k) pats[k] = pattern(rows[k], x);
        for (DWORD m = 0; m < N; ++m) {
          ULONGLONG sum = 0;
          for (int k = 0; k < 5; ++k) sum += kt.a[N - 2][s][m][k][pats[k]];
          if (sum < kSmoothThreshold) {
            const size_t bit = size_t(x) * N + m;
            out[bit >> 3] |= BYTE(0x80 >> (bit & 7));
          }
        }
      }
    }
    // Moves the window down by turning the row pointers and reloading the freed row. The centre
    // becomes y + 1, so the lowest row is y + 3, which load leaves clear when it is below the
    // image.
    BYTE* freed = rows[0];
    for (int k = 0; k < 4; ++k) rows[k] = rows[k + 1];
    rows[4] = freed;
    load(rows[4], y + 3);
  }
  return TRUE;
}

CBufferedImageSource::~CBufferedImageSource() = default;

void CBufferedImageSource::VSetOrientation(const ORIENTATION* pOrientation) {
  if (pOrientation != nullptr) {
    m_orientation = *pOrientation;
    m_fOriented = TRUE;
  }
  if (pWrapped != nullptr) pWrapped->VSetOrientation(pOrientation);
}

// Mode 1 with a rectangle smooths the whole delivered image up front and serves it from a bitmap
// source. Otherwise a transforming source repeats pixels while rows are pulled. Either way the
// inner source's format, rectangle and row count become this one's.
BOOL CBufferedImageSource::BBegin(const RECTL* prcl) {
  cRowsRemaining = 0;
  if (pWrapped == nullptr || !pWrapped->BBegin(prcl)) return FALSE;
  m_pInner.reset();
  m_pbSmoothed.reset();
  const LONG N = LONG(dwFactor);
  if (N < 1 || N > 256) return FALSE;
  const LONG w = pWrapped->IDeliveredWidth();
  const LONG h = pWrapped->IDeliveredHeight();
  if (dwMode == 1 && prcl != nullptr) {
    if (N < 2 || N > 4 || pWrapped->dwBitsPerPixel != 1) return FALSE;
    const size_t cbIn = (size_t(w) + 7) / 8;
    // Matches the layout BSmooth writes: h * N rows of N * cbIn bytes.
    const ULONGLONG size = ULONGLONG(h) * N * N * cbIn;
    if (size > kMaxImageBuffer || ULONGLONG(h) * cbIn > kMaxImageBuffer) return FALSE;
    std::unique_ptr<BYTE[]> in(new (std::nothrow) BYTE[size_t(h) * cbIn]);
    m_pbSmoothed.reset(new (std::nothrow) BYTE[size_t(size)]);
    if (!in || !m_pbSmoothed) return FALSE;
    VCopyImageRows(pWrapped, in.get(), DWORD(cbIn), 0, 0);
    if (!BSmooth(in.get(), LONG(cbIn), w, h, DWORD(N), m_pbSmoothed.get())) return FALSE;
    auto* p = new (std::nothrow) CBitmapImageSource;
    if (p == nullptr) return FALSE;
    p->VSetBitmap(w * N, h * N, 1, 1, LONG(N * cbIn), m_pbSmoothed.get());
    m_pInner.reset(p);
  } else {
    auto* p = new (std::nothrow) CTransformedImageSource(pWrapped, 1);
    if (p == nullptr) return FALSE;
    if (m_fOriented) p->VSetOrientation(&m_orientation);
    const RECTL& got = pWrapped->rcl;
    // The inner source begins the wrapped one again, so the first BBegin served to learn its
    // rectangle. The resulting rcl starts at 0, 0, whatever the place of that rectangle in the
    // image.
    p->VSetup(&got, (got.right - got.left) * N, (got.bottom - got.top) * N);
    m_pInner.reset(p);
  }
  if (!m_pInner->BBegin(nullptr)) return FALSE;
  dwBitsPerPixel = m_pInner->dwBitsPerPixel;
  rcl = m_pInner->rcl;
  fRotated = m_pInner->fRotated;
  cRowsRemaining = m_pInner->cRowsRemaining;
  return TRUE;
}

ROWBLOCK* CBufferedImageSource::PNextRowBlock() {
  if (!m_pInner) return nullptr;
  ROWBLOCK* p = m_pInner->PNextRowBlock();
  cRowsRemaining = m_pInner->cRowsRemaining;
  return p;
}
