#include "commonrenderextn/imaging/filterpipeline.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <new>
#include <system_error>

#include "platform/base/spinlock.h"
#include "platform/base/sync.h"
#include "platform/base/sysinfo.h"

namespace {

// Block states, in the order a block goes through them.
enum : int { kFilling = 0, kQueued = 1, kMerged = 2, kEncoded = 3 };

// Workers chosen automatically: one to each processor but the caller's,
// whose thread copies rows in, writes the encoded ones out and does blocks
// while it waits; past four workers the page waits on memory.
constexpr DWORD kAutoWorkersMax = 4;

// Waiting threads spin before they sleep: a block's work takes
// microseconds, and waking a sleeping thread often takes longer, so a
// thread that sleeps as soon as it waits holds up the others. The spin
// gives way to other threads now and then, so that more threads than
// processors still make progress.
template <class F>
bool BSpinUntil(F ready) {
  constexpr auto kSpin = std::chrono::microseconds(50);
  const auto until = std::chrono::steady_clock::now() + kSpin;
  return cvx::base::SpinUntil(ready, [until] { return std::chrono::steady_clock::now() < until; });
}

DWORD WorkersFor(DWORD requested) {
  if (requested != CPipelineParams::kAutoWorkers) return std::min(requested, CPipelineParams::kMaxWorkers);
  // the processors this process may run on, not those there are. On two
  // a worker does not pay for the blocks' copies and hand-overs (measured:
  // a page took 0.97 to 1.2 times as long with one worker as without), so
  // workers come from three processors on.
  DWORD cpus = 0;
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) cpus = DWORD(__builtin_popcountll(process));
  if (cpus == 0) {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    cpus = info.dwNumberOfProcessors;
  }
  return cpus <= 2 ? 0 : std::min(cpus - 1, kAutoWorkersMax);
}

}  // namespace

struct alignas(64) CFilterPipeline::BLOCK {
  std::unique_ptr<BYTE[]> pbIn;      // four rows as pushed, m_cbRowIn bytes each
  DWORD acbIn[4] = {};
  std::unique_ptr<DWORD[]> pdwLast;  // its last row converted and merged, cPixels words
  std::unique_ptr<BYTE[]> pbOut;     // four encoded rows of m_cbRowOut bytes
  DWORD acbOut[4] = {};
  DWORD iWhole = 0;         // whole blocks of the page before this one
  ULONGLONG iFirstRow = 0;  // the page row of its first row
  bool fAfterRing = false;  // the first block after the ring: encoded against the codec's seed row
  std::atomic<int> nState{kFilling};
};

CFilterPipeline::CFilterPipeline() = default;

CFilterPipeline::~CFilterPipeline() { BRelease(); }

CFilterPipeline::BLOCK& CFilterPipeline::Slot(ULONGLONG iBlock) const { return m_pBlocks[iBlock % m_cSlots]; }

void CFilterPipeline::VFreeRing() {
  for (DWORD*& row : m_apRing) {
    delete[] row;
    row = nullptr;
  }
  m_cRing = 0;
}

struct CFilterPipeline::WORKSPACE {
  CBlockMergeStage merge;
  std::unique_ptr<DWORD[]> pdwRows;  // a block's first three rows, converted and merged
};

void CFilterPipeline::VFreeBlocks() {
  m_pBlocks.reset();
  m_cSlots = 0;
  m_workspaces.clear();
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
    // A row of a block not yet whole is taken out only after VMergeHeld.
    m_merge.VSetWholeBlocks(true);
  }
  const CCodecParams codec(nullptr, params->bFill, nullptr, TRUE);
  ok = ok && m_codec.BInit(fEncode, *pair->pfmtWork, cPixels, &codec);
  if (ok && fEncode) {
    const DWORD workers = WorkersFor(params->dwWorkers);
    m_heavyBlock = std::chrono::microseconds(params->dwHeavyBlockUs);
    if (workers > 0) ok = BInitBlocks(workers, params->dwThreshold);
  }
  if (!ok) {
    BRelease();
    m_pPair = nullptr;
    return FALSE;
  }
  return TRUE;
}

// ---------------------------------------------------------------- the ring

INT CFilterPipeline::IPushRingRow(const BYTE* pbRow, DWORD cbRow, DWORD* pcReady) {
  if (m_cRing == 0 || m_cPending >= m_cRing) return -1;
  // Blocks are timed only where the workers could take them.
  if (m_cPending == 0 && m_pBlocks != nullptr) m_ringBlockStart = std::chrono::steady_clock::now();
  m_converter.VConvert(pbRow, cbRow, m_apRing[(m_iRead + m_cPending) % m_cRing]);
  const intptr_t step = intptr_t(pbRow) - intptr_t(m_pbLastRow);
  m_fSteadyStep = m_pbLastRow != nullptr && pbRow != nullptr && step != 0 && step == m_iRowStep;
  m_iRowStep = step;
  m_pbLastRow = pbRow;
  m_cbLastRow = cbRow;
  ++m_cPending;
  const DWORD ready = m_merge.DWRowAdded();
  if (ready == 4) ++m_cWholeBlocks;
  if (pcReady != nullptr) *pcReady = ready;
  return 0;
}

const BYTE* CFilterPipeline::PPopRingRow(DWORD* pcb) {
  // The converter and the merge leave the colour mask applied. The row's
  // buffer becomes the codec's seed row and the old seed row's buffer takes
  // its place in the ring (the converter fills it whole). Rows are pushed
  // once the ring is empty: while the held ones are encoded, the rows to
  // come are fetched into the cache, one while each is encoded, where the
  // steady step puts them.
  if (m_fSteadyStep) {
    const uintptr_t ahead = uintptr_t(m_pbLastRow) + uintptr_t(intptr_t(m_cRing + 1 - m_cPending) * m_iRowStep);
    m_codec.VPrefetchDuringNextRow(reinterpret_cast<const BYTE*>(ahead), m_cbLastRow);
  }
  m_merge.VMergeHeld();
  m_codec.IPushWorkRowTake(&m_apRing[m_iRead]);
  m_iRead = (m_iRead + 1) % m_cRing;
  --m_cPending;
  m_merge.VRowRemoved();
  if (m_cPending == 0 && m_pBlocks != nullptr) VNoteBlockCost(std::chrono::steady_clock::now() - m_ringBlockStart);
  return m_codec.PPopRow(pcb);
}

void CFilterPipeline::VNoteBlockCost(std::chrono::steady_clock::duration cost) {
  // A moving average over about the last eight blocks; threads that note at
  // the same time may lose a note, which does not matter here.
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(cost).count();
  const DWORD note = DWORD(std::clamp<decltype(ns)>(ns, 0, 0x0FFFFFFF));
  const DWORD average = m_dwBlockNs.load(std::memory_order_relaxed);
  m_dwBlockNs.store(average - average / 8 + note / 8, std::memory_order_relaxed);
}

// ------------------------------------------------------ blocks and workers

BOOL CFilterPipeline::BInitBlocks(DWORD cWorkers, DWORD dwThreshold) {
  // The workers' merge stages never use a ring: blocks are handed to them
  // whole.
  static DWORD* const kNoRing[4] = {};
  const CMergeParams merge(dwThreshold, 2);
  try {
    m_workspaces.reserve(cWorkers + 1);
    m_workers.reserve(cWorkers);
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
  // One more for the caller's thread, which takes blocks too. A block's
  // first three rows stay in the workspace of the thread that does it; only
  // the last, which the next block is encoded against, goes to the block.
  for (DWORD i = 0; i <= cWorkers; ++i) {
    std::unique_ptr<WORKSPACE> ws(new (std::nothrow) WORKSPACE);
    if (!ws || !ws->merge.BInit(*m_pPair->pfmtWork, m_cPixels, kNoRing, &merge)) return FALSE;
    ws->pdwRows.reset(new (std::nothrow) DWORD[size_t(3) * m_cPixels]);
    if (!ws->pdwRows) return FALSE;
    m_workspaces.push_back(std::move(ws));
  }
  // Blocks are reported two to a worker late, so that each worker has a
  // block in hand and one waiting. Two slots more than that: the block being
  // filled and the last one taken out, whose last row the next block is
  // encoded against.
  m_cLag = 2 * cWorkers;
  m_cSlots = m_cLag + 2;
  m_cbRowIn = m_converter.DWInputRowBytes();
  m_cbRowOut = m_codec.DWOutputBound(4 * m_cPixels);
  const size_t in = size_t(4) * m_cbRowIn, out = size_t(4) * m_cbRowOut;
  m_pBlocks.reset(new (std::nothrow) BLOCK[m_cSlots]);
  if (m_pBlocks == nullptr) return FALSE;
  for (DWORD i = 0; i < m_cSlots; ++i) {
    m_pBlocks[i].pbIn.reset(new (std::nothrow) BYTE[in]);
    m_pBlocks[i].pdwLast.reset(new (std::nothrow) DWORD[m_cPixels]);
    m_pBlocks[i].pbOut.reset(new (std::nothrow) BYTE[out]);
    if (!m_pBlocks[i].pbIn || !m_pBlocks[i].pdwLast || !m_pBlocks[i].pbOut) return FALSE;
  }
  for (DWORD i = 0; i < cWorkers; ++i) {
    try {
      m_workers.emplace_back(&CFilterPipeline::VWorker, this, m_workspaces[i].get());
    } catch (const std::system_error&) {
      break;  // fewer workers
    }
  }
  // No thread at all: the ring does the work.
  if (m_workers.empty()) VFreeBlocks();
  return TRUE;
}

void CFilterPipeline::VSetState(BLOCK& block, int state) {
  block.nState.store(state);
  if (m_cStateSleepers.load() > 0) {
    { std::lock_guard<std::mutex> lock(m_lock); }
    m_cvState.notify_all();
  }
}

void CFilterPipeline::VWaitState(const BLOCK& block, int state) {
  auto ready = [&] { return block.nState.load() >= state; };
  if (BSpinUntil(ready)) return;
  std::unique_lock<std::mutex> lock(m_lock);
  ++m_cStateSleepers;
  m_cvState.wait(lock, ready);
  --m_cStateSleepers;
}

void CFilterPipeline::VRunBlock(ULONGLONG iBlock, WORKSPACE& ws) {
  const auto start = std::chrono::steady_clock::now();
  BLOCK& block = Slot(iBlock);
  const DWORD n = m_cPixels;
  DWORD* const rows[4] = {ws.pdwRows.get(), ws.pdwRows.get() + n, ws.pdwRows.get() + size_t(2) * n,
                          block.pdwLast.get()};
  for (DWORD k = 0; k < 4; ++k) m_converter.VConvert(block.pbIn.get() + size_t(k) * m_cbRowIn, block.acbIn[k], rows[k]);
  ws.merge.VMergeRows(rows, 4, block.iWhole);
  VSetState(block, kMerged);

  // A row's encoding leaves the cache holding the row's last pixel, so a
  // block's first row needs nothing of the block before it but its last
  // row, once merged.
  const DWORD* seed = m_codec.PSeedRow();
  DWORD cache = m_codec.DWCache();
  if (!block.fAfterRing) {
    const BLOCK& prev = Slot(iBlock - 1);
    VWaitState(prev, kMerged);
    seed = prev.pdwLast.get();
    cache = seed[n - 1];
  }
  for (DWORD k = 0; k < 4; ++k) {
    block.acbOut[k] =
        EncodeCva2Row(*m_pPair->pfmtWork, rows[k], seed, n, &cache, block.pbOut.get() + size_t(k) * m_cbRowOut);
    seed = rows[k];
  }
  VSetState(block, kEncoded);
  VNoteBlockCost(std::chrono::steady_clock::now() - start);
}

bool CFilterPipeline::BRunNextBlock(WORKSPACE& ws) {
  // Blocks are taken in order, so the block before the one a thread holds is
  // in some thread's hands and gets merged, even while the workers stop.
  ULONGLONG iBlock = m_iTaken.load();
  if (iBlock >= m_iSubmitted.load() || !m_iTaken.compare_exchange_strong(iBlock, iBlock + 1)) return false;
  VRunBlock(iBlock, ws);
  return true;
}

void CFilterPipeline::VWorker(WORKSPACE* ws) {
  auto due = [&] { return m_fStop.load() || m_iTaken.load() < m_iSubmitted.load(); };
  for (;;) {
    if (!due()) {
      ++m_cWorkSpinners;
      if (BSpinUntil(due)) {
        --m_cWorkSpinners;
      } else {
        std::unique_lock<std::mutex> lock(m_lock);
        ++m_cWorkSleepers;
        --m_cWorkSpinners;
        m_cvWork.wait(lock, [&] { return m_cWorkWaking.load() > 0 || due(); });
        --m_cWorkSleepers;
        if (m_cWorkWaking.load() > 0) --m_cWorkWaking;
      }
    }
    if (m_fStop.load()) return;
    BRunNextBlock(*ws);
  }
}

void CFilterPipeline::VSubmit() {
  BLOCK& block = Slot(m_iFill);
  block.iWhole = m_cWholeBlocks;
  block.fAfterRing = m_iFill == m_iFirstBlock;
  ++m_cWholeBlocks;
  block.nState.store(kQueued);
  m_iSubmitted.store(m_iFill + 1);
  // A worker that is awake takes the block. When every worker sleeps, the
  // caller's thread does the blocks waiting as long as they are light, and
  // wakes a worker at the first one that takes it long enough: waking a
  // thread costs about as much as a few blocks of white, so a light page is
  // done in the caller's thread alone. (A spinning worker about to sleep
  // counts itself a sleeper first, and then sees the block before it
  // sleeps.)
  if (m_cWorkSpinners.load() == 0 && m_cWorkWaking.load() == 0 && m_cWorkSleepers.load() > 0) {
    for (;;) {
      const auto start = std::chrono::steady_clock::now();
      if (!BRunNextBlock(*m_workspaces.back())) break;
      if (std::chrono::steady_clock::now() - start < m_heavyBlock) continue;
      {
        std::lock_guard<std::mutex> lock(m_lock);
        ++m_cWorkWaking;
      }
      m_cvWork.notify_one();
      break;
    }
  }
  ++m_iFill;
  m_cFillRows = 0;
}

INT CFilterPipeline::IPushBlockRow(const BYTE* pbRow, DWORD cbRow, DWORD* pcReady) {
  if (m_cRowsPopped < m_cRowsReported) return -1;
  BLOCK& block = Slot(m_iFill);
  if (m_cFillRows == 0) {
    // The slot's last block, and the block encoded against it, must have
    // been taken out.
    if (m_iFill >= m_cSlots && m_iPop <= m_iFill - m_cSlots + 1) return -1;
    block.nState.store(kFilling, std::memory_order_relaxed);
    block.iFirstRow = m_cRowsPushed;
  }
  // The caller's thread only copies the row: the worker converts it, where
  // the converted row is wanted next.
  const DWORD cb = pbRow == nullptr ? 0 : std::min(cbRow, m_cbRowIn);
  if (cb > 0) std::memcpy(block.pbIn.get() + size_t(m_cFillRows) * m_cbRowIn, pbRow, cb);
  block.acbIn[m_cFillRows] = cb;
  ++m_cFillRows;
  ++m_cPending;
  ++m_cRowsPushed;
  if (m_cFillRows < 4) return 0;
  VSubmit();
  if (m_iFill > m_cLag) {
    const BLOCK& due = Slot(m_iFill - 1 - m_cLag);
    const ULONGLONG through = due.iFirstRow + 4;
    if (through > m_cRowsReported) {
      if (pcReady != nullptr) *pcReady = DWORD(through - m_cRowsReported);
      m_cRowsReported = through;
    }
  }
  return 0;
}

const BYTE* CFilterPipeline::PPopBlockRow(DWORD* pcb) {
  BLOCK& block = Slot(m_iPop);
  // While the block is not done, the caller's thread does blocks waiting
  // to be taken rather than wait idle.
  while (block.nState.load() < kEncoded && BRunNextBlock(*m_workspaces.back())) {
  }
  VWaitState(block, kEncoded);
  const BYTE* pb = block.pbOut.get() + size_t(m_iPopRow) * m_cbRowOut;
  if (pcb != nullptr) *pcb = block.acbOut[m_iPopRow];
  if (++m_iPopRow == 4) {
    ++m_iPop;
    m_iPopRow = 0;
  }
  --m_cPending;
  ++m_cRowsPopped;
  return pb;
}

// Every submitted block has been taken out: the ring takes over, with the
// rows of an incomplete block when there are some, as if it had held every
// row, and with the codec's seed row and cache and the merge's phase where
// the blocks left them. The workers stay, for blocks to come.
void CFilterPipeline::VHandToRing() {
  if (m_iFill > m_iFirstBlock) {
    const BLOCK& last = Slot(m_iFill - 1);
    m_codec.IPushWorkRow(last.pdwLast.get());
    m_codec.PPopRow(nullptr);
  }
  m_merge.VResumeAfter(m_cWholeBlocks);
  m_iRead = 0;
  m_cPending = 0;
  const BLOCK& fill = Slot(m_iFill);
  const DWORD rows = m_cFillRows;
  m_cFillRows = 0;
  m_fBlocks = false;
  for (DWORD k = 0; k < rows; ++k) {
    if (k == 0) m_ringBlockStart = std::chrono::steady_clock::now();
    m_converter.VConvert(fill.pbIn.get() + size_t(k) * m_cbRowIn, fill.acbIn[k], m_apRing[k]);
    ++m_cPending;
    m_merge.DWRowAdded();
  }
}

// With nothing held, the blocks take over from the ring when recent blocks
// took long enough to be worth the workers, and hand back when they no
// longer do.
void CFilterPipeline::VChooseRoad() {
  if (m_cPending != 0 || m_pBlocks == nullptr) return;
  const bool heavy = std::chrono::nanoseconds(m_dwBlockNs.load(std::memory_order_relaxed)) >= m_heavyBlock;
  if (heavy && !m_fBlocks) {
    m_fBlocks = true;
    m_iFirstBlock = m_iFill;
    // The rows the ring sees next are not the ones pushed after its last.
    m_pbLastRow = nullptr;
    m_fSteadyStep = false;
  } else if (!heavy && m_fBlocks) {
    VHandToRing();
  }
}

// ------------------------------------------------------------- the filter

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
  VChooseRoad();
  return m_fBlocks ? IPushBlockRow(pbRow, cbRow, pcReady) : IPushRingRow(pbRow, cbRow, pcReady);
}

const BYTE* CFilterPipeline::PPopRow(DWORD* pcb) {
  if (pcb != nullptr) *pcb = 0;
  if (m_pPair == nullptr || m_cPending == 0) return nullptr;
  if (!m_fEncode) {
    --m_cPending;
    return m_codec.PPopRow(pcb);
  }
  if (m_fBlocks && m_iPop == m_iFill) VHandToRing();
  return m_fBlocks ? PPopBlockRow(pcb) : PPopRingRow(pcb);
}

void CFilterPipeline::VStopWorkers() {
  m_fStop.store(true);
  {
    std::lock_guard<std::mutex> lock(m_lock);
  }
  m_cvWork.notify_all();
  for (std::thread& worker : m_workers) worker.join();
  m_workers.clear();
  m_fStop.store(false);
  m_iSubmitted.store(0);
  m_iTaken.store(0);
}

BOOL CFilterPipeline::BRelease() {
  VStopWorkers();
  VFreeBlocks();
  m_codec.BRelease();
  m_converter.BRelease();
  m_merge.BRelease();
  VFreeRing();
  m_cPending = 0;
  m_iRead = 0;
  m_cLag = 0;
  m_iFill = 0;
  m_cFillRows = 0;
  m_cWholeBlocks = 0;
  m_iPop = 0;
  m_iPopRow = 0;
  m_cRowsPushed = 0;
  m_cRowsPopped = 0;
  m_cRowsReported = 0;
  m_fBlocks = false;
  m_iFirstBlock = 0;
  m_dwBlockNs.store(0);
  m_pbLastRow = nullptr;
  m_fSteadyStep = false;
  return TRUE;
}
