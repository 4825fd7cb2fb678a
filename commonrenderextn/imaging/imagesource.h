// Image sources: the renderers read every image (blit sources, brush
// patterns, glyphs, band bitmaps) through CImageSource, which hands the
// pixels out in blocks of rows, already clipped to a rectangle, turned by 90
// degrees, mirrored or flipped as the page needs and converted into the
// pixel type the renderer asked for.
//
// Every row a source returns starts at bit 0 of its first byte and holds
// the rectangle's width in pixels (its height when the image is turned). A
// returned block stays valid until the next PNextRowBlock, BBegin or the
// source's destruction.
#pragma once

#include "commonrenderextn/imaging/pixelformat.h"
#include "platform/base/wintypes.h"

// How a source delivers its image.
// The largest buffer a source or a wrapper of sources reserves (rows,
// smoothed images); beyond it they refuse to begin.
inline constexpr ULONGLONG kMaxImageBuffer = 0x40000000ull;

struct ORIENTATION {
  BOOL fMirror;  // pixels of each row right to left
  BOOL fFlip;    // rows bottom row first
  // 90: rows are delivered as the image's columns, from right to left
  // unless mirrored, each read from top to bottom (bottom to top when
  // flipped); any other value does not turn the image.
  LONG lAngle;
  CPixelConverter* pConverter;  // or NULL
};

class CImageSource {
 public:
  CImageSource() = default;
  CImageSource(const CImageSource&) = delete;
  CImageSource& operator=(const CImageSource&) = delete;
  virtual ~CImageSource() = default;

  virtual void VSetOrientation(const ORIENTATION* pOrientation) = 0;
  // Clips the rectangle (NULL: the whole image) to the image and prepares
  // delivery from its first row; FALSE when nothing is left to deliver.
  virtual BOOL BBegin(const RECTL* prcl) = 0;
  // The next block of rows, NULL at the end.
  virtual ROWBLOCK* PNextRowBlock() = 0;
  // The top row of the bitmap a bitmap source reads; NULL for other sources.
  virtual BYTE* PGetBits() { return nullptr; }

  // Width and height of the current rectangle as delivered (exchanged when
  // the image is turned).
  LONG IDeliveredWidth() const;
  LONG IDeliveredHeight() const;

  // Set by the consumer to have the converter applied even where it could
  // be skipped (24-bit red-first rows that keep their colours).
  BOOL fForceConversion = FALSE;
  // Bits per pixel of the delivered rows before conversion.
  DWORD dwBitsPerPixel = 0;
  // Rows are the image's columns.
  BOOL fRotated = FALSE;
  // The current rectangle, in the image's own (unturned) pixels.
  RECTL rcl = {0, 0, 0, 0};
  // Rows still to deliver (columns when turned).
  DWORD cRowsRemaining = 0;
};

// A source over a bitmap in memory that it does not own.
class CBitmapImageSource : public CImageSource {
 public:
  CBitmapImageSource() = default;
  ~CBitmapImageSource() override;

  void VSetOrientation(const ORIENTATION* pOrientation) override;
  BOOL BBegin(const RECTL* prcl) override;
  ROWBLOCK* PNextRowBlock() override;
  BYTE* PGetBits() override { return m_bitmap.apbPlanes[0]; }

  // Points the source at a bitmap of cx by cy pixels of dwBits bits in
  // cPlanes planes (the planes of one row follow each other within the row).
  // A negative stride marks a bottom-up bitmap: pvBits is then its lowest
  // address and row 0 (the top row) is the last one in memory. Frees the
  // buffer and clears the rectangle and the orientation.
  void VSetBitmap(LONG cx, LONG cy, DWORD dwBits, DWORD cPlanes, LONG lStride, BYTE* pvBits);

  LONG IBitmapWidth() const { return m_cx; }
  LONG IBitmapHeight() const { return m_cy; }

 protected:
  // Turns the source block's rows into the destination's columns: pixel
  // (iBitOffset / bits + k) of source row j becomes pixel j of destination
  // row k, for every destination row.
  virtual void VTransposeBits(ROWBLOCK* pDest, const ROWBLOCK* pSource, DWORD iPlane, DWORD iBitOffset);
  // Copies each row of the plane with its pixels in reverse order (cbRow
  // bytes of each row).
  virtual void VMirrorBits(ROWBLOCK* pDest, const ROWBLOCK* pSource, DWORD iPlane, DWORD cbRow);

 private:
  void VFreeBuffer();
  void VShiftBits(ROWBLOCK* pDest, const ROWBLOCK* pSource, DWORD iPlane, DWORD cbRow, DWORD dBits);
  void VBuildRotatedBlock(DWORD cRows);

  LONG m_cy = 0;
  LONG m_cx = 0;
  BOOL m_fMirror = FALSE;
  BOOL m_fFlip = FALSE;
  BOOL m_fReversed = FALSE;
  CPixelConverter* m_pConverter = nullptr;
  ROWBLOCK m_bitmap = {0, 0, 1, {nullptr, nullptr, nullptr, nullptr}};
  ROWBLOCK m_work = {0, 0, 1, {nullptr, nullptr, nullptr, nullptr}};
  ROWBLOCK m_result = {0, 0, 1, {nullptr, nullptr, nullptr, nullptr}};
  DWORD m_cRowsPerBlock = 0;
  BOOL m_fBuffered = FALSE;
  BYTE* m_pbBuffer = nullptr;
  size_t m_cbBuffer = 0;
  size_t m_cbWorkRow = 0;  // bytes of one buffered row of one plane
};

// A cursor over the rows of a begun source, one row at a time.
class CRowIterator {
 public:
  // Takes the source's first block; BDone() when there is none.
  explicit CRowIterator(CImageSource* pSource);

  // The current row (a block of one row whose planes point at it), or NULL
  // once the source is exhausted.
  const ROWBLOCK* PRow() const { return m_pBlock != nullptr ? &m_row : nullptr; }
  BOOL BDone() const { return m_pBlock == nullptr; }
  void VNextRow();

  LONG iWidth;
  LONG iHeight;

 private:
  CImageSource* m_pSource;
  ROWBLOCK* m_pBlock = nullptr;
  DWORD m_cRowsLeft = 0;
  ROWBLOCK m_row = {0, 1, 1, {nullptr, nullptr, nullptr, nullptr}};
};

// Bits of cPixels pixels of the converter's target type.
LONGLONG IRowBytesForPixels(const CPixelConverter* pConverter, LONG cPixels);
// Bytes of one delivered row of the begun source: its delivered width times
// the converter's target bits (the source's own bits without a converter),
// rounded up to whole bytes.
LONGLONG IImageSourceRowBytes(const CImageSource* pSource, const CPixelConverter* pConverter);
// Reads every remaining block of the source and copies cbRow bytes of each
// row of plane iPlane to pbDest, row after row at lDestStride bytes (0:
// packed at cbRow). A negative stride, or a positive one below cbRow, copies
// nothing.
void VCopyImageRows(CImageSource* pSource, BYTE* pbDest, DWORD cbRow, DWORD iPlane, LONG lDestStride);
