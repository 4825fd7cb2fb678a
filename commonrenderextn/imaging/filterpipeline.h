// The raster filter pipeline of a CVA2 page: each row is converted into
// 32-bit pixel words and kept in a ring of four rows, merged with its
// neighbours block by block (block-merge stage) and encoded against the
// previous row by the CVA2 codec when it is taken out.
//
// Calling contract while encoding: after each IPushRow take out as many rows
// as the ready count says, oldest first; at the end of the page take out all
// DWPendingRows. At most four rows are held: a fifth push before rows are
// taken out is refused.
#pragma once

#include "commonrenderextn/imaging/blockmerge.h"
#include "commonrenderextn/imaging/cva2codec.h"
#include "commonrenderextn/imaging/pixelformat.h"

class CPipelineParams : public CFilterParams {
 public:
  CPipelineParams() = default;
  CPipelineParams(BYTE fill, DWORD threshold) : bFill(fill), dwThreshold(threshold) {}
  BYTE bFill = 0xFF;       // 0xFF for light-adding layouts, 0x00 for inks
  DWORD dwThreshold = 0;   // block-merge threshold (0 = lossless)
};

class CFilterPipeline : public CRowFilter {
 public:
  CFilterPipeline() = default;
  ~CFilterPipeline() override;

  DWORD DWOutputBound(DWORD cbIn) const override { return m_codec.DWOutputBound(cbIn); }
  BOOL BInit(BOOL fEncode, const CPixelFormatDesc& fmt, DWORD cPixels, const CFilterParams* pParams) override;
  INT IPushRow(const BYTE* pbRow, DWORD dwReserved, DWORD cbRow, DWORD* pcReady, DWORD* pdwCode) override;
  const BYTE* PPopRow(DWORD* pcb) override;
  DWORD DWPendingRows() const override { return m_cPending; }
  BOOL BRelease() override;

  // The working layout chosen at set-up (empty before).
  const CPixelFormatDesc* PWorkingFormat() const { return m_pPair ? m_pPair->pfmtWork : nullptr; }

 private:
  void VFreeRing();

  BOOL m_fEncode = TRUE;
  const FORMATPAIR* m_pPair = nullptr;
  DWORD m_cPixels = 0;
  DWORD m_cPending = 0;
  DWORD* m_apRing[10] = {};
  DWORD m_cRing = 0;
  DWORD m_iRead = 0;
  CRowFormatConverter m_converter;
  CBlockMergeStage m_merge;
  CFilterStage m_codec;
};
