#include "commonrenderextn/render/rasterjob.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "commonrenderextn/frontend/rendersettings.h"
#include "commonrenderextn/imaging/filterpipeline.h"
#include "commonrenderextn/imaging/imagesource.h"
#include "commonrenderextn/imaging/outputbuffer.h"
#include "platform/windows.h"

namespace {

constexpr LONG kMoveStep = 10000;  // the most rows one vertical move covers

struct COMPRESSIONNAME {
  const char16_t* psz;
  LONG lChoice;
};
const COMPRESSIONNAME kCompressions[] = {
    {u"COMPRESSION_RLE", 1},  {u"COMPRESSION_TIFF", 2}, {u"COMPRESSION_DELTA", 3}, {u"COMPRESSION_ADAPTATIVE", 4},
    {u"COMPRESSION_BERT", 5}, {u"COMPRESSION_CVA", 6},  {u"COMPRESSION_TAOS", 7},  {u"COMPRESSION_CVA2", 8},
};

// The unit of measure: the raster resolution doubled until it reaches 300.
LONG UnitFor(LONG res, LONG* pRows) {
  while (res > 0 && res < 300) {
    res *= 2;
    if (pRows != nullptr) *pRows *= 2;
  }
  return res;
}

}  // namespace

// ---- the job

CRasterJob::CRasterJob() { BSetup(nullptr); }

CRasterJob::~CRasterJob() = default;

void CRasterJob::VWrite(const void* pv, DWORD cb) {
  if (m_pOutput != nullptr && cb > 0) m_pOutput->BWrite(pv, cb);
}

void CRasterJob::VWriteF(const char* pszFormat, ...) {
  char sz[64];
  va_list args;
  va_start(args, pszFormat);
  const int cch = vsnprintf(sz, sizeof sz, pszFormat, args);
  va_end(args);
  if (cch > 0) VWrite(sz, DWORD(std::min<int>(cch, int(sizeof sz) - 1)));
}

BOOL CRasterJob::BSetup(CRenderSettings* pSettings) {
  if (pSettings == nullptr) return TRUE;
  return BReadOptions(pSettings);
}

BOOL CRasterJob::BReadOptions(CRenderSettings* s) {
  RASTEROPTIONS o = m_options;
  const LONG res = s->QGetResolutionPair() & 0xFFFF;
  o.wResolution = WORD(res > 0 ? res : 300);
  o.fRotated = s->IGetBandDirection() != 0;
  o.lReplication = std::max<LONG>(s->scale.iDivisor, 1);
  o.fClipMargins = s->BPrintWithMarginsClip();
  LONG l = 0, r = 0, t = 0, b = 0;
  s->VGetClipMargins(&l, &r, &t, &b);
  o.lClipLeft = l, o.lClipRight = r, o.lClipTop = t, o.lClipBottom = b;
  SIZEPAIR paper = {};
  s->VGetPaperSize(&paper);
  o.cxPaper = paper.cx;
  o.cyPaper = paper.cy;
  o.dwHint = s->DWGetCompressionHint() & 0xFFFF;
  WCHAR sz[kOptionCch];
  if (s->IGetOption(u"CVComponentMajorSpec", sz) == 1)
    o.fPlaneMajorComponents = lstrcmpiW(sz, u"Component_PlaneMajor") == 0;
  if (s->IGetOption(u"CVRasterFormatMajorspec", sz) == 1)
    o.fPlaneMajorRaster = lstrcmpiW(sz, u"RasterFormat_PLaneMajor") == 0;
  if (s->IGetOption(u"CVCompressionMethod", sz) == 1) {
    o.lCompression = 0;
    for (const COMPRESSIONNAME& c : kCompressions)
      if (lstrcmpiW(sz, c.psz) == 0) o.lCompression = c.lChoice;
  }
  VApplyOptions(o);
  return TRUE;
}

void CRasterJob::VApplyOptions(const RASTEROPTIONS& o) {
  m_options = o;
  m_wResolution = o.wResolution;
  m_lReplication = std::max<LONG>(o.lReplication, 1);
  m_lReduction = 1;
  while (m_lReplication > 1 && m_lReplication % 2 == 0 && m_wResolution > 300) {
    m_lReplication /= 2;
    m_lReduction *= 2;
    m_wResolution = WORD(m_wResolution / 2);
  }
  // The raster width counts pixels at the raster resolution, across the
  // rows as they are sent: a turned page's rows run along its height.
  LONG width = o.fRotated ? o.cyPaper : o.cxPaper;
  if (o.fClipMargins) width -= std::max<LONG>(o.lClipLeft, 0) + std::max<LONG>(o.lClipRight, 0);
  m_lSourceWidth = std::max<LONG>(width, 0) / m_lReduction;
}

void CRasterJob::VEnsureExpandedBuffer() {
  if (m_lReplication <= 1) return;
  const ULONGLONG need = ULONGLONG(m_cbPageRow) * ULONGLONG(m_lReplication);
  if (m_cbExpanded >= need) return;
  m_pbExpanded.reset(need <= 0x40000000ull ? new (std::nothrow) BYTE[need] : nullptr);
  m_cbExpanded = m_pbExpanded ? need : 0;
}

void CRasterJob::VSetPageSize(LONG cx, LONG cy) {
  const LONGLONG a = std::max<LONG>(m_options.fRotated ? cy : cx, 0);
  const LONGLONG bytes = a / m_lReduction / m_lReplication * 3 + LONGLONG(std::max<LONG>(m_lLeft, 0)) * 3;
  m_cbRow = m_cbPageRow = DWORD(std::min<LONGLONG>(bytes, 0x3FFFFFFF));
  VEnsureExpandedBuffer();
}

void CRasterJob::VSetBand(LONG cx, LONG cy) {
  const LONGLONG a = std::max<LONG>(m_options.fRotated ? cy : cx, 0);
  m_cbRow = DWORD(std::min<LONGLONG>(3 * a, m_cbPageRow));
  m_cbPageRow = m_cbRow;
  VEnsureExpandedBuffer();
}

void CRasterJob::VSetMarginOffset(LONG x, LONG y) {
  if (m_options.fRotated) std::swap(x, y);
  m_lLeft = x / m_lReduction / m_lReplication;
  m_lTop = y / m_lReduction / m_lReplication;
}

void CRasterJob::VBeginPageGeometry(CRenderSettings* s) {
  if (s == nullptr) return;
  SIZEPAIR margin = {}, paper = {};
  s->VGetMarginOffset(&margin);
  VSetMarginOffset(margin.cx, margin.cy);
  s->VGetPaperSize(&paper);
  VSetPageSize(paper.cx, paper.cy);
  VSkipTopMargin();
}

void CRasterJob::VSkipTopMargin() {
  if (m_lTop != 0) VMoveDown(m_lTop * m_lReplication);
}

void CRasterJob::VMoveDown(LONG cRows) {
  LONG rows = std::max<LONG>(cRows, 0);
  const LONG unit = UnitFor(m_wResolution, &rows);
  VWriteF("\x1b&u%dD", int(unit));
  VWriteF("\x1b*r%dS", int(m_lSourceWidth));
  const LONG first = std::min(rows, kMoveStep);
  VWriteF("\x1b*p%dY", int(first));
  for (LONG left = rows - first; left > 0 && first > 0; left -= std::min(left, first))
    VWriteF("\x1b*p+%dY", int(std::min(left, first)));
}

void CRasterJob::VStartRaster() {
  const LONG unit = UnitFor(m_wResolution, nullptr);
  VWriteF("\x1b&u%dD", int(unit));
  VWriteF("\x1b*r%dS", int(m_lSourceWidth));
  const BYTE hi = BYTE(m_wResolution >> 8), lo = BYTE(m_wResolution);
  const BYTE block[12] = {0x06, 0x1F, 0x00, 0x01, hi, lo, hi, lo, 0x0C, 0x01, 0x20, 0x01};
  VWriteF("\x1b*g%ldW", long(sizeof block));
  VWrite(block, sizeof block);
  VWriteF("\x1b*r1A");
}

BOOL CRasterJob::BBuildPipeline() {
  m_pFilter.reset();
  // The rows are blue, green, red, pixel by pixel. The plane-major options
  // describe layouts the CVA2 filter does not take; the rows are sent
  // pixel by pixel whatever they say.
  CPixelFormatDesc fmt;
  for (CHAR ch : {'B', 'G', 'R'}) fmt.VAppend(PIXELCOMPONENT{ch, 8, 0, m_wResolution, m_wResolution});
  fmt.iPlanar = 0;
  fmt.iLayout = 1;
  std::unique_ptr<CFilterPipeline> pipeline(new (std::nothrow) CFilterPipeline);
  if (pipeline) {
    // Worker threads merge and encode the blocks of busy pages beside the
    // rendering thread; the rows come out as the single-threaded pipeline
    // makes them.
    const CPipelineParams params(fmt.BIsAdditive() ? 0xFF : 0x00, m_options.dwHint, CPipelineParams::kAutoWorkers,
                                 CPipelineParams::kHeavyBlockUs);
    // Rows reach the filter after replication.
    const DWORD cPixels = DWORD(std::min<ULONGLONG>(ULONGLONG(m_cbRow / 3) * ULONGLONG(m_lReplication), 0x3FFFFFFF));
    if (pipeline->BInit(TRUE, fmt, cPixels, &params)) m_pFilter = std::move(pipeline);
  }
  if (!m_pFilter) m_fFilterFailed = TRUE;
  return m_pFilter != nullptr;
}

void CRasterJob::VPopRows(DWORD cRows) {
  for (DWORD i = 0; i < cRows && m_pFilter; ++i) {
    DWORD cb = 0;
    const BYTE* pb = m_pFilter->PPopRow(&cb);
    if (pb == nullptr) break;
    VWriteF("\x1b*b%dw", int(cb));
    if (pb != nullptr && cb > 0) VWrite(pb, cb);
  }
}

void CRasterJob::ISendRow(const BYTE* pbRow) {
  // A pipeline that could not be built is not tried again for every row:
  // the page is failed and its rows are dropped until the next page.
  if (!m_pFilter && (m_fFilterFailed || !BBuildPipeline())) return;
  if (m_cbPageRow == 0 || pbRow == nullptr) return;
  const BYTE* pb = pbRow;
  DWORD cb = m_cbRow;
  if (m_lReplication > 1) {
    const ULONGLONG need = ULONGLONG(m_cbRow) * ULONGLONG(m_lReplication);
    if (!m_pbExpanded || m_cbExpanded < need) return;
    BYTE* o = m_pbExpanded.get();
    for (DWORD x = 0; x + 3 <= m_cbRow; x += 3)
      for (LONG k = 0; k < m_lReplication; ++k, o += 3) std::memcpy(o, pbRow + x, 3);
    pb = m_pbExpanded.get();
    cb = DWORD(o - m_pbExpanded.get());
  }
  // A replicated row is repeated down the page as well as across it, so the
  // page keeps its proportions at the raster resolution.
  const LONG copies = m_lReplication > 1 ? m_lReplication : 1;
  for (LONG k = 0; k < copies && m_pFilter; ++k) {
    DWORD ready = 0, code = 0;
    if (m_pFilter->IPushRow(pb, 0, cb, &ready, &code) != 0) {
      // The filter holds all the rows it can: take them out and try once more.
      VPopRows(m_pFilter->DWPendingRows());
      if (m_pFilter->IPushRow(pb, 0, cb, &ready, &code) != 0) return;
    }
    VPopRows(ready);
  }
}

void CRasterJob::VDrainFilter() {
  if (m_pFilter) VPopRows(m_pFilter->DWPendingRows());
}

void CRasterJob::VEndRaster() {
  VWriteF("0Y");
  VWriteF("\x1b*rC");
}

void CRasterJob::VFinishFilter() {
  if (m_pFilter) m_pFilter->BRelease();
  m_pFilter.reset();
}

void CRasterJob::VFormFeed() {
  const BYTE ff = 0x0C;
  VWrite(&ff, 1);
}

void CRasterJob::VWriteNulPadding(DWORD cb) {
  static const BYTE kZeros[8] = {};
  for (DWORD i = 0; i < cb / 8; ++i) VWrite(kZeros, sizeof kZeros);
}

// ---- the renderer

CRasterRenderer::CRasterRenderer(CRenderSettings* pSettings) : m_pSettings(pSettings) {
  m_job.BSetup(pSettings);
  m_dwCaps = RCAPS_COLORDITHER | RCAPS_TEXT_IMAGES;
}

CRasterRenderer::~CRasterRenderer() = default;

void CRasterRenderer::VSetOutput(COutputBuffer* pOutput) {
  CRenderer::VSetOutput(pOutput);
  m_job.VSetOutput(pOutput);
}

void CRasterRenderer::VSetPageRect(const RECTL* prcl) {
  if (prcl == nullptr) return;
  CRenderer::VSetPageRect(prcl);
  m_job.VSetPageSize(prcl->right - prcl->left, prcl->bottom - prcl->top);
}

DWORD CRasterRenderer::IQueryPatternFormat(PATTERNQUERY* pQuery) {
  if (pQuery != nullptr) pQuery->dwPixelType = 0;
  return 0;
}

int CRasterRenderer::IPrepareImage(IMAGEINFO* pInfo) {
  if (pInfo == nullptr) return 0;
  const int dir = m_pSettings ? m_pSettings->IGetBandDirection() : 0;
  const BOOL fMirror = m_pSettings != nullptr && m_pSettings->IGetMirrorPrint() == 1;
  pInfo->bPixelType = PIXTYPE_24BPP;
  pInfo->dwRotation = dir != 0 ? 90 : 0;
  pInfo->fInvertMirror = FALSE;
  pInfo->fMirrorX = dir == 0 ? fMirror : FALSE;
  pInfo->fMirrorY = dir != 0 ? fMirror : FALSE;
  pInfo->fMasked = FALSE;
  pInfo->fMergeStrips = FALSE;
  pInfo->dwEnlargeX = pInfo->dwEnlargeY = 1;
  return 5;
}

int CRasterRenderer::IBeginImage(IMAGEDESC* pSource, IMAGEDESC*, IMAGEINFO*) {
  m_pImage = pSource;
  return kImageWantsSource;
}

BOOL CRasterRenderer::BEndImage() {
  m_pImage = nullptr;
  return FALSE;
}

LONG CRasterRenderer::LBandCount() const {
  if (m_lBandCount > 0) return m_lBandCount;
  return m_pSettings && m_pSettings->pState ? m_pSettings->pState->iBandCount : 0;
}

void CRasterRenderer::VCountBand() {
  if (m_lBand == LBandCount()) {
    m_job.VEndRaster();
    m_job.VFinishFilter();
    m_lBand = 0;
    m_fFirstBand = 1;
    m_cRowsConsumed = 0;
  }
  ++m_lBand;
}

void CRasterRenderer::VDrawImageBand(IMAGEBAND* pBand) {
  if (pBand == nullptr || pBand->pRows == nullptr) return;
  const RASTEROPTIONS& o = m_job.Options();
  CRowIterator it(pBand->pRows);
  if (!o.fClipMargins) {
    m_job.VSetBand(LONG(pBand->dwWidth), LONG(pBand->dwHeight));
    if (m_fFirstBand) {
      m_job.VStartRaster();
      if (!m_job.BBuildPipeline()) m_fPageFailed = TRUE;
      m_fFirstBand = 0;
    }
    for (; !it.BDone(); it.VNextRow()) m_job.ISendRow(it.PRow()->apbPlanes[0]);
  } else {
    const LONG l = std::max<LONG>(o.lClipLeft, 0), r = std::max<LONG>(o.lClipRight, 0);
    const LONG t = std::max<LONG>(o.lClipTop, 0), b = std::max<LONG>(o.lClipBottom, 0);
    m_job.VSetBand(std::max<LONG>(LONG(pBand->dwWidth) - l - r, 0), std::max<LONG>(LONG(pBand->dwHeight) - b, 0));
    const bool fFirst = m_fFirstBand != 0;
    if (fFirst) {
      m_job.VStartRaster();
      if (!m_job.BBuildPipeline()) m_fPageFailed = TRUE;
    }
    // The rows of the page above its bottom margin; the top margin rows of
    // the first band and the left margin pixels of every row are cut.
    const LONG last = (o.fRotated ? o.cxPaper : o.cyPaper) - b;
    if (fFirst) {
      for (LONG k = 0; k < t && !it.BDone(); ++k, it.VNextRow()) ++m_cRowsConsumed;
      m_fFirstBand = 0;
    }
    for (; !it.BDone() && m_cRowsConsumed < last; it.VNextRow(), ++m_cRowsConsumed)
      m_job.ISendRow(it.PRow()->apbPlanes[0] + 3 * size_t(l));
  }
  m_job.VDrainFilter();
  VCountBand();
}

void CRasterRenderer::VBeginJob() { m_job.VWriteNulPadding(32768); }

void CRasterRenderer::VEndJob() { m_job.VSetOutput(nullptr); }

BOOL CRasterRenderer::BBeginPage(DWORD) {
  if (m_pSettings == nullptr) return FALSE;
  m_job.BSetup(m_pSettings);
  m_job.VBeginPageGeometry(m_pSettings);
  m_fPageFailed = FALSE;
  m_job.VClearFilterFailure();
  return TRUE;
}

BOOL CRasterRenderer::BEndPage(DWORD, BOOL) {
  if (!m_fFirstBand) {
    m_job.VEndRaster();
    m_job.VFinishFilter();
    m_lBand = 1;
    m_fFirstBand = 1;
    m_cRowsConsumed = 0;
  }
  m_job.VFormFeed();
  const BOOL fOk = !m_fPageFailed && !m_job.BFilterFailed();
  m_fPageFailed = FALSE;
  m_job.VClearFilterFailure();
  return fOk;
}
