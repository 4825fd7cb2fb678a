// PCL raster row compressors.
//
// The byte-oriented methods work on one plane row of n bytes and write into
// an output buffer of at least n + 1 bytes. They return the encoded length;
// a result above n (always n + 1) means the method is not worth it and the
// caller sends the row uncompressed. None of them writes more than n + 1
// bytes. When pdwUsed is given it receives how many input bytes were
// encoded: n, or where the method gave up.
//
// Method 10 (CAdaptiveCompressor) encodes 24-bit pixel rows against a seed
// row in blocks of four rows and runs a lossy averaging pre-filter over each
// block whose strength follows the compression hint and the enlargement
// (passed by where it cannot change a pixel: blocks of white and one colour,
// and columns of white away from the ink). A white row on a white seed row
// is sent as no bytes without being looked at again.
#pragma once

#include <cstdint>
#include <memory>

#include "commonrenderextn/imaging/blockmerge.h"
#include "platform/base/wintypes.h"

// Method 1: pairs of (repeat count - 1, byte).
INT ICompressRunLength(const BYTE* pbRow, DWORD n, BYTE* pbOut, DWORD* pdwUsed = nullptr);
// Method 2: TIFF PackBits; a run of zero bytes that reaches the end of the
// row is left out (the printer fills the row with zeros).
INT ICompressPackBits(const BYTE* pbRow, DWORD n, BYTE* pbOut, DWORD* pdwUsed = nullptr);
// Method 3: delta row against the seed row (the previous row of the plane).
INT ICompressDeltaRow(const BYTE* pbRow, DWORD n, BYTE* pbOut, const BYTE* pbSeed,
                      DWORD* pdwUsed = nullptr);

class CAdaptiveCompressor {
 public:
  CAdaptiveCompressor() = default;
  CAdaptiveCompressor(const CAdaptiveCompressor&) = delete;
  CAdaptiveCompressor& operator=(const CAdaptiveCompressor&) = delete;

  // Starts a raster image of `src` pixels drawn at `dst`. The merge
  // threshold is (8 - scale) * hint / 7 (0 when not positive), scale being
  // the larger whole enlargement factor (at least 1). The seed row is filled
  // with `fill` in every channel. Buffers only grow; without memory the
  // encoder holds none and encodes nothing.
  void VSetup(const SIZE& src, const SIZE& dst, DWORD dwHint, BYTE bFill);
  // Stores one input row of 3 bytes per pixel (blue, green, red) and runs
  // the pre-filter steps that are due.
  void VAddRow(const BYTE* pb);
  // Encodes stored row `index` (0..3) of the current block against the seed
  // row into pbOut (cbOut bytes, at least DWOutputBound). 0 for a row equal
  // to the seed, a missing row or too small an output buffer; the row becomes
  // the seed row when bytes were written.
  INT IEncodeRow(DWORD index, BYTE* pbOut, DWORD cbOut);
  // The 2-byte delta form of a pixel against its seed pixel, or 0 when a
  // difference is out of range.
  static WORD WPixelDelta(DWORD pixel, DWORD seed);
  // The most bytes one encoded row of w pixels can take.
  static DWORD DWOutputBound(DWORD w) { return 3 * w + 2 + w / 255; }

  DWORD DWThreshold() const { return m_dwThreshold; }
  DWORD DWRowsHeld() const { return m_cRowsHeld; }
  DWORD DWWidth() const { return m_cPixels; }
  const DWORD* PRow(DWORD index) const { return index < 4 && m_cbCapacity != 0 ? PBuffer(m_aiRow[index]) : nullptr; }
  const DWORD* PSeedRow() const { return m_cbCapacity != 0 ? PBuffer(m_iSeed) : nullptr; }

 private:
  void VFree();

  // Merges the block's first two rows if a row of the block is encoded
  // before the block is whole, as its rows stand then.
  void VMergeEarly();
  // A buffer that holds neither the seed row nor a row other than `index`.
  BYTE BFreeBuffer(DWORD index) const;
  // Gives the first `count` rows buffers of their own before the merge
  // changes them: a row encoded before its block was whole is the seed row
  // as it was encoded, and the merge changes a copy of it.
  void VOwnRows(DWORD count);
  DWORD* PBuffer(BYTE b) const { return m_apdwBuffer[b]; }
  // The groups of columns of buffer b that may hold other than white.
  uint64_t* PInk(BYTE b) const { return m_pqwBufferInk.get() + size_t(b) * m_cInkWords; }
  // Buffer b may hold other than white in every group of columns.
  void VInkEverywhere(BYTE b) const;
  // The merge changes pixels only near the block's ink: the buffers of the
  // first `count` rows that are not white take its groups and those beside.
  void VInkNearBlockInk(DWORD count) const;

  // The four rows of the block and the seed row, in five buffers: a row
  // that is encoded becomes the seed row by taking its buffer (no copy),
  // while it stays the row it was until a row is stored in its place. Each
  // starts on a cache line (m_apdwBuffer), so that whole vectors of its
  // pixels are read from one line.
  std::unique_ptr<DWORD[]> m_apBuffers[5];
  DWORD* m_apdwBuffer[5] = {};
  BYTE m_aiRow[4] = {0, 1, 2, 3};  // the buffer of each row
  BYTE m_iSeed = 4;                // the buffer of the seed row
  bool m_afBufferWhite[5] = {};    // the buffer holds a white row
  // Where the row being encoded differs from the seed row and from its
  // right neighbour, a bit a pixel, and where its commands start and end
  // (three words for every 64 pixels).
  std::unique_ptr<uint64_t[]> m_pqwSeedMask, m_pqwNextMask, m_pqwCommands;
  // The list of the row's commands, for rows of few (their first and last
  // pixels and flags).
  std::unique_ptr<DWORD[]> m_pdwCommandList;
  // Groups of columns with ink in a row of the block (a bit each),
  // and the stretches of them handed to the merge stage.
  std::unique_ptr<uint64_t[]> m_pqwInk;
  std::unique_ptr<DWORD[]> m_pdwInkFrom, m_pdwInkTo;
  // For each of the five buffers, the groups of columns outside which its
  // row is white (a bit each, m_cInkWords words a buffer), and the words of
  // 64 pixels outside which both the row being encoded and the seed row are
  // white.
  std::unique_ptr<uint64_t[]> m_pqwBufferInk, m_pqwEncodeInk;
  // A buffer's groups as they were before a row is expanded into it.
  std::unique_ptr<uint64_t[]> m_pqwPriorInk;
  DWORD m_cInkWords = 0;
  DWORD* m_apRing[4] = {};
  DWORD m_cRowsHeld = 0;    // rows of the block being filled (0..3)
  DWORD m_cRowsStored = 0;  // rows of the current block that can be encoded
  DWORD m_cBlocks = 0;      // whole blocks of the image so far
  bool m_fPlain = false;    // the block's rows so far are white or one colour
  bool m_fUpperMerged = false;  // the block's first two rows are merged
  bool m_fInkEverywhere = false;  // the block has ink in every group of columns
  bool m_afWhite[4] = {};       // the rows held that are white
  bool m_fSeedWhite = false;    // the seed row is white
  DWORD m_dwPlainColour = 0;
  CBlockMergeStage m_merge;
  DWORD m_cPixels = 0;
  DWORD m_cbCapacity = 0;   // bytes per allocated buffer; 0 = none
  DWORD m_dwThreshold = 0;
};
