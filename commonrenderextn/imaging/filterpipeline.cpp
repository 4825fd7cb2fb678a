#include "commonrenderextn/imaging/filterpipeline.h"

#include <new>

CFilterPipeline::~CFilterPipeline() { VFreeRing(); }

void CFilterPipeline::VFreeRing() {
  for (DWORD*& row : m_apRing) {
    delete[] row;
    row = nullptr;
  }
  m_cRing = 0;
}

BOOL CFilterPipeline::BInit(BOOL fEncode, const CPixelFormatDesc& fmt, DWORD cPixels, const CFilterParams* pParams) {
  BRelease();
  const CPipelineParams* params = dynamic_cast<const CPipelineParams*>(pParams);
  m_pPair = nullptr;
  if (params == nullptr) return FALSE;
  const FORMATPAIR* pair = PFindFormatPair(fmt);
  if (pair == nullptr) return FALSE;
  m_fEncode = fEncode;
  m_pPair = pair;
  m_cPixels = cPixels;
  m_cPending = 0;
  m_iRead = 0;

  bool ok = true;
  if (fEncode) {
    m_cRing = m_merge.DWRowsNeeded();
    for (DWORD i = 0; i < m_cRing && ok; ++i) {
      m_apRing[i] = new (std::nothrow) DWORD[cPixels == 0 ? 1 : cPixels];
      ok = m_apRing[i] != nullptr;
    }
    ok = ok && m_converter.BInit(fmt, cPixels, nullptr);
    const CMergeParams merge(params->dwThreshold, 2);
    ok = ok && m_merge.BInit(*pair->pfmtWork, cPixels, m_apRing, &merge);
  }
  const CCodecParams codec(nullptr, params->bFill, nullptr, TRUE);
  ok = ok && m_codec.BInit(fEncode, *pair->pfmtWork, cPixels, &codec);
  if (!ok) {
    BRelease();
    m_pPair = nullptr;
    return FALSE;
  }
  return TRUE;
}

INT CFilterPipeline::IPushRow(const BYTE* pbRow, DWORD dwReserved, DWORD cbRow, DWORD* pcReady, DWORD* pdwCode) {
  if (pcReady != nullptr) *pcReady = 0;
  if (m_pPair == nullptr) return -1;
  if (!m_fEncode) {
    DWORD ready = 0;
    const INT result = m_codec.IPushRow(pbRow, dwReserved, cbRow, &ready, pdwCode);
    if (result == 0) m_cPending = ready;
    if (pcReady != nullptr) *pcReady = ready;
    return result;
  }
  if (pdwCode != nullptr) *pdwCode = 7;
  if (m_cRing == 0 || m_cPending >= m_cRing) return -1;
  m_converter.VConvert(pbRow, cbRow, m_apRing[(m_iRead + m_cPending) % m_cRing]);
  ++m_cPending;
  const DWORD ready = m_merge.DWRowAdded();
  if (pcReady != nullptr) *pcReady = ready;
  return 0;
}

const BYTE* CFilterPipeline::PPopRow(DWORD* pcb) {
  if (pcb != nullptr) *pcb = 0;
  if (m_pPair == nullptr || m_cPending == 0) return nullptr;
  if (m_fEncode) {
    // The converter and the merge leave the colour mask applied. The row's
    // buffer becomes the codec's seed row and the old seed row's buffer
    // takes its place in the ring (the converter fills it whole).
    m_codec.IPushWorkRowTake(&m_apRing[m_iRead]);
    m_iRead = (m_iRead + 1) % m_cRing;
    --m_cPending;
    m_merge.VRowRemoved();
  } else {
    --m_cPending;
  }
  return m_codec.PPopRow(pcb);
}

BOOL CFilterPipeline::BRelease() {
  m_codec.BRelease();
  m_converter.BRelease();
  m_merge.BRelease();
  VFreeRing();
  m_cPending = 0;
  return TRUE;
}
