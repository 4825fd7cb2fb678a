// The raster filter pipeline of a CVA2 page: each row is converted into
// 32-bit pixel words, merged with its neighbours in blocks of four rows
// (block-merge stage) and encoded against the previous row by the CVA2
// codec.
//
// Two roads lead through it. The ring keeps four rows: a block is merged in
// the ring when its fourth row arrives and each row is encoded as it is
// taken out, all in the caller's thread. With workers (CPipelineParams::
// dwWorkers) the pipeline can also gather rows into blocks that worker
// threads convert, merge and encode, several at a time. The pipeline takes
// the blocks' road when recent blocks took long enough to be worth the
// workers (dwHeavyBlockUs) and goes back to the ring when they no longer do,
// each time it holds no rows. The output is the same on either road: a
// block's merge depends only on its rows and its place on the page, and a
// block's first row is encoded against the last row of the block before it
// (the codec's cache pixel is always that row's last pixel).
//
// Calling contract while encoding: after each IPushRow take out as many rows
// as the ready count says, oldest first; at the end of the page take out all
// DWPendingRows. A push is refused while rows reported ready wait to be
// taken out. On the ring the four rows of a block are ready when its fourth
// row is pushed and at most four rows are held. On the blocks' road rows are
// reported a few blocks later and taking one out waits for its block; taking
// out a row of a block not yet complete (so at the end of the page) hands
// the rows held to the ring, as if it had held every row.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "commonrenderextn/imaging/blockmerge.h"
#include "commonrenderextn/imaging/cva2codec.h"
#include "commonrenderextn/imaging/pixelformat.h"

class CPipelineParams : public CFilterParams {
 public:
  // dwWorkers: a number of worker threads chosen from the processors there are.
  static constexpr DWORD kAutoWorkers = 0xFFFFFFFF;
  static constexpr DWORD kMaxWorkers = 16;

  // dwHeavyBlockUs for pages of every kind: a block of white rows takes a
  // few microseconds, one of text or photo several times that.
  static constexpr DWORD kHeavyBlockUs = 10;

  CPipelineParams() = default;
  CPipelineParams(BYTE fill, DWORD threshold, DWORD workers = 0, DWORD heavyBlockUs = 0)
      : bFill(fill), dwThreshold(threshold), dwWorkers(workers), dwHeavyBlockUs(heavyBlockUs) {}
  BYTE bFill = 0xFF;       // 0xFF for light-adding layouts, 0x00 for inks
  DWORD dwThreshold = 0;   // block-merge threshold (0 = lossless)
  // Threads that merge and encode blocks beside the caller's (at most
  // kMaxWorkers); 0 does all the work in the caller's thread.
  DWORD dwWorkers = 0;
  // While no worker is awake the caller's thread does the blocks itself; a
  // block that takes it at least this many microseconds wakes a worker (0:
  // the first block does).
  DWORD dwHeavyBlockUs = 0;
};

class CFilterPipeline : public CRowFilter {
 public:
  CFilterPipeline();
  ~CFilterPipeline() override;
  CFilterPipeline(const CFilterPipeline&) = delete;
  CFilterPipeline& operator=(const CFilterPipeline&) = delete;

  DWORD DWOutputBound(DWORD cbIn) const override { return m_codec.DWOutputBound(cbIn); }
  BOOL BInit(BOOL fEncode, const CPixelFormatDesc& fmt, DWORD cPixels, const CFilterParams* pParams) override;
  INT IPushRow(const BYTE* pbRow, DWORD dwReserved, DWORD cbRow, DWORD* pcReady, DWORD* pdwCode) override;
  const BYTE* PPopRow(DWORD* pcb) override;
  DWORD DWPendingRows() const override { return m_cPending; }
  BOOL BRelease() override;

  // The working layout chosen at set-up (empty before).
  const CPixelFormatDesc* PWorkingFormat() const { return m_pPair ? m_pPair->pfmtWork : nullptr; }
  // The worker threads running (0 when the caller's thread does the work).
  DWORD DWWorkers() const { return DWORD(m_workers.size()); }

 private:
  struct BLOCK;
  struct WORKSPACE;  // what a thread needs to do blocks

  // The ring.
  INT IPushRingRow(const BYTE* pbRow, DWORD cbRow, DWORD* pcReady);
  const BYTE* PPopRingRow(DWORD* pcb);
  void VFreeRing();
  // Blocks and workers.
  BOOL BInitBlocks(DWORD cWorkers, DWORD dwThreshold);
  BLOCK& Slot(ULONGLONG iBlock) const;
  INT IPushBlockRow(const BYTE* pbRow, DWORD cbRow, DWORD* pcReady);
  const BYTE* PPopBlockRow(DWORD* pcb);
  void VSubmit();
  void VRunBlock(ULONGLONG iBlock, WORKSPACE& ws);
  void VSetState(BLOCK& block, int state);
  void VWaitState(const BLOCK& block, int state);
  // Takes the next submitted block, if any, and runs it.
  bool BRunNextBlock(WORKSPACE& ws);
  void VWorker(WORKSPACE* ws);
  void VStopWorkers();
  void VHandToRing();
  void VChooseRoad();
  void VNoteBlockCost(std::chrono::steady_clock::duration cost);
  void VFreeBlocks();

  BOOL m_fEncode = TRUE;
  const FORMATPAIR* m_pPair = nullptr;
  DWORD m_cPixels = 0;
  DWORD m_cPending = 0;
  CRowFormatConverter m_converter;
  CFilterStage m_codec;  // the ring's codec; the blocks' road starts from its seed row and cache

  // The ring.
  DWORD* m_apRing[10] = {};
  DWORD m_cRing = 0;
  DWORD m_iRead = 0;
  CBlockMergeStage m_merge;
  // The row pushed last, and whether it lay a steady step after the ones
  // before (the next rows are then expected further on by the same step).
  const BYTE* m_pbLastRow = nullptr;
  DWORD m_cbLastRow = 0;
  intptr_t m_iRowStep = 0;
  bool m_fSteadyStep = false;

  // Blocks: block i of the page lives in slot i % m_cSlots. None without
  // workers.
  bool m_fBlocks = false;         // the blocks do the work, not the ring
  ULONGLONG m_iFirstBlock = 0;    // the first block since the ring last worked
  std::chrono::steady_clock::time_point m_ringBlockStart;  // the first push since the ring was empty
  std::atomic<DWORD> m_dwBlockNs{0};  // what recent blocks cost, in nanoseconds
  std::unique_ptr<BLOCK[]> m_pBlocks;
  DWORD m_cSlots = 0;
  DWORD m_cLag = 0;               // blocks between a block's submission and its rows' report
  std::chrono::steady_clock::duration m_heavyBlock{};
  DWORD m_cbRowIn = 0;            // room for one row as pushed
  DWORD m_cbRowOut = 0;           // room for one encoded row
  ULONGLONG m_iFill = 0;          // the block being filled
  DWORD m_cFillRows = 0;          // its rows so far
  DWORD m_cWholeBlocks = 0;       // blocks submitted with four rows
  ULONGLONG m_iPop = 0;           // the block of the next row taken out
  DWORD m_iPopRow = 0;            // that row within it
  ULONGLONG m_cRowsPushed = 0;
  ULONGLONG m_cRowsPopped = 0;
  ULONGLONG m_cRowsReported = 0;  // rows before this one were reported ready

  std::vector<std::thread> m_workers;
  // One to each worker, and the caller's own last.
  std::vector<std::unique_ptr<WORKSPACE>> m_workspaces;
  // Waiting threads spin first; those that then sleep count themselves
  // under the lock, so that a change is only signalled when one sleeps.
  std::mutex m_lock;
  std::condition_variable m_cvWork;   // a block was submitted, or stop
  std::condition_variable m_cvState;  // a block was merged or encoded
  // The counters spinning threads read have cache lines of their own, away
  // from the fields the caller's thread writes for every row.
  alignas(64) std::atomic<ULONGLONG> m_iSubmitted{0};  // blocks handed to the workers
  std::atomic<int> m_cWorkSpinners{0};
  std::atomic<int> m_cWorkWaking{0};  // woken by a submission, not yet running
  std::atomic<int> m_cWorkSleepers{0};
  std::atomic<bool> m_fStop{false};
  alignas(64) std::atomic<ULONGLONG> m_iTaken{0};  // blocks a thread has taken
  alignas(64) std::atomic<int> m_cStateSleepers{0};
};
