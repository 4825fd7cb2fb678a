// The CVA2 row codec: encodes rows of 32-bit pixel words against a seed row
// (the previous row as the printer holds it) into seed copies, runs and
// literal pixels, and decodes such streams back into pixels.
//
// Command byte: bit 7 run (1) or literal (0); bits 6-5 source of the first
// pixel (0 new, 1 west, 2 north-east, 3 cache); bits 4-3 seed count (3: an
// extension value follows); bits 2-0 run length - 2 or literal length - 1
// (7: the rest of the length follows as extension bytes). An extension value
// v is v / 255 bytes of 255 and one byte v % 255. Pixels travel as R, G, B
// (RGB layouts) or K, C, M, Y (ink layouts).
#pragma once

#include <memory>

#include "commonrenderextn/imaging/pixelformat.h"

class CCodecParams : public CFilterParams {
 public:
  CCodecParams() = default;
  CCodecParams(BYTE* out, BYTE fill, DWORD* seed, BOOL keepSeed)
      : pbOut(out), bFill(fill), pdwSeed(seed), fKeepSeed(keepSeed) {}
  BYTE* pbOut = nullptr;      // caller's output buffer (encoding: DWOutputBound(4 * cPixels) bytes), or NULL
  BYTE bFill = 0xFF;          // every colour byte of the first seed row
  DWORD* pdwSeed = nullptr;   // caller's seed row, or NULL
  BOOL fKeepSeed = TRUE;      // the codec keeps the seed row up to date
};

class CFilterStage : public CRowFilter {
 public:
  CFilterStage() = default;
  ~CFilterStage() override;

  // (cbIn * 115 + 99) / 100 + 100; saturates instead of wrapping.
  DWORD DWOutputBound(DWORD cbIn) const override;
  BOOL BInit(BOOL fEncode, const CPixelFormatDesc& fmt, DWORD cPixels, const CFilterParams* pParams) override;
  // Encoding: the row holds cPixels words; a shorter row is completed with
  // paper white, extra bytes are ignored. Decoding: cbRow stream bytes.
  INT IPushRow(const BYTE* pbRow, DWORD dwReserved, DWORD cbRow, DWORD* pcReady, DWORD* pdwCode) override;
  // Encoding a row already in the working layout with the colour mask
  // applied (as the pipeline's stages leave it): encoded where it is, and the
  // seed row is written only from the row's first change on. The row is
  // taken out with PPopRow as usual.
  INT IPushWorkRow(const DWORD* pdwRow);
  // IPushWorkRow for a row buffer the caller gives up: the codec keeps the
  // row as its seed row and hands back its previous seed row buffer in
  // *ppdwRow (allocated as new DWORD[cPixels], like the caller's) instead of
  // copying. Only a codec that owns its seed row swaps.
  INT IPushWorkRowTake(DWORD** ppdwRow);
  // The next row encoded by IPushWorkRow or IPushWorkRowTake also asks for
  // the cb bytes at pb to be brought into the cache, a few lines for each
  // word of 64 pixels it walks (nothing is read from them): rows the caller
  // is about to push arrive while the encoder computes, instead of holding
  // up their conversion. pb may be any address.
  void VPrefetchDuringNextRow(const BYTE* pb, DWORD cb) {
    m_pbPrefetch = pb;
    m_cbPrefetch = cb;
  }
  const BYTE* PPopRow(DWORD* pcb) override;
  DWORD DWPendingRows() const override { return m_cbOut != -1 ? 1 : 0; }
  BOOL BRelease() override;

  const DWORD* PSeedRow() const { return m_pdwSeed; }
  DWORD DWCache() const { return m_dwCache; }

  struct FORMAT;  // one row of the codec's format table

 private:
  BOOL m_fEncode = TRUE;
  const FORMAT* m_pFormat = nullptr;
  DWORD m_cPixels = 0;
  DWORD* m_pdwSeed = nullptr;
  BYTE* m_pbOut = nullptr;
  INT m_cbOut = -1;
  BOOL m_fOwnOut = FALSE;
  BOOL m_fOwnSeed = FALSE;
  BOOL m_fKeepSeed = FALSE;
  DWORD m_dwCache = 0;
  DWORD* m_pdwWork = nullptr;  // the row being encoded (X bytes cleared, padded)
  const BYTE* m_pbPrefetch = nullptr;  // for the next row encoded
  DWORD m_cbPrefetch = 0;
};

// The codec's parts as plain functions over one layout (BGRX, XRGB, CMYK or
// KCMY). EncodeCva2Row returns the bytes written to pbOut, which must hold
// DWOutputBound(4 * n) bytes; pdwCache carries the cache pixel from row to
// row. DecodeCva2Row rebuilds the row in pdwRow (which holds the seed row on
// entry) from cb stream bytes and never reads or writes outside either.
DWORD EncodeCva2Row(const CPixelFormatDesc& fmt, const DWORD* pdwRow, const DWORD* pdwSeed, DWORD n,
                    DWORD* pdwCache, BYTE* pbOut);
void DecodeCva2Row(const CPixelFormatDesc& fmt, const BYTE* pb, DWORD cb, DWORD* pdwRow, DWORD n,
                   DWORD* pdwCache);
