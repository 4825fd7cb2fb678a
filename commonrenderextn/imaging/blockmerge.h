// The block-merge stage: the lossy pre-filter in front of the CVA2 codec.
// It works in place on blocks of four rows of 32-bit pixel words held in a
// ring of four row pointers, and gives neighbouring pixels whose colours lie
// closer together than a threshold one averaged colour: vertical pairs,
// horizontal pairs and runs of four, and 2x2, 4x2, 2x4, 4x4 and 8x4 blocks
// (width x height). White pixels are mostly left as they are, but a white
// pixel can become the left member of a horizontal pair when the column to
// its right holds two colours that do not pair vertically. Threshold 0 makes
// the stage a pass-through.
#pragma once

#include <memory>

#include "commonrenderextn/imaging/pixelformat.h"

class CMergeParams : public CFilterParams {
 public:
  CMergeParams() = default;
  CMergeParams(DWORD threshold, DWORD maskMode) : dwThreshold(threshold), dwMaskMode(maskMode) {}
  DWORD dwThreshold = 0;
  // 1: white and the merge mask leave out the lowest bit of B (RGB layouts)
  // or Y (ink layouts); any other value: whole channels.
  DWORD dwMaskMode = 2;
};

class CBlockMergeStage {
 public:
  CBlockMergeStage() = default;
  virtual ~CBlockMergeStage() = default;
  CBlockMergeStage(const CBlockMergeStage&) = delete;
  CBlockMergeStage& operator=(const CBlockMergeStage&) = delete;

  // The ring rows the owner must provide.
  DWORD DWRowsNeeded() const { return 4; }
  // Sets the stage up for rows of cPixels words of a 32-bit layout held at
  // ppRing[0..3]. FALSE for another layout, other parameters or no memory.
  // Mark rows are kept between set-ups and only grow.
  BOOL BInit(const CPixelFormatDesc& fmt, DWORD cPixels, DWORD* const* ppRing, const CFilterParams* pParams);
  // The owner stored a row at ring index (head + rows held) % 4: runs the
  // passes that are due; 4 when the row completed a block, else 0.
  DWORD DWRowAdded();
  // The owner handed on its oldest row.
  void VRowRemoved();
  // An owner that calls VMergeHeld before it hands on a row of a block not
  // yet whole may have whole blocks merged at once: the pass over a block's
  // first two rows then waits for the other two, and a block of one colour
  // is passed by (the result is the same, and comes sooner).
  void VSetWholeBlocks(bool fWhole) { m_fWholeBlocks = fWhole; }
  // Runs the pass DWRowAdded left waiting, over the block's first two rows
  // (nothing when none waits).
  void VMergeHeld();
  // Where the ink of rows lies: stretches of columns [pFrom[k], pTo[k]),
  // k < c, in rising order; every pixel outside them is white.
  struct COLUMNSPANS {
    const DWORD* pFrom = nullptr;
    const DWORD* pTo = nullptr;
    DWORD c = 0;
  };
  // Merges rows held outside the ring as DWRowAdded would have merged them
  // by the time they were all added: a whole block when cRows is 4, the pair
  // pass of the first two rows when it is 2 or 3. iBlock counts the whole
  // blocks of the page before these rows (it sets the phase). Blocks may be
  // taken in any order, one stage to a thread. With pInk (the ink of all
  // cRows rows) the passes run only near the ink, with the same result.
  // cRowsMerged 2: a call with cRows 2 and no pInk merged the first two rows
  // already, and only the rest of the block is merged.
  void VMergeRows(DWORD* const rows[4], DWORD cRows, DWORD iBlock, const COLUMNSPANS* pInk = nullptr,
                  DWORD cRowsMerged = 0);
  // Empties the ring and takes the phase that follows the page's first
  // cBlocks whole blocks, for a ring that takes over from VMergeRows.
  void VResumeAfter(DWORD cBlocks);
  BOOL BRelease();

  DWORD DWPhase() const { return m_iPhase; }
  DWORD DWHead() const { return m_iHead; }
  DWORD DWRowsHeld() const { return m_cRows; }
  static constexpr DWORD kPhaseOffsets[8] = {0, 5, 2, 7, 1, 4, 6, 3};

  struct FORMAT;  // one row of the stage's format table

 private:
  DWORD* Row(DWORD k) const { return m_ppRing[(m_iHead + k) & 3]; }
  // Takes the phase of a block with iBlock whole blocks before it and clears
  // the marks left of its offset, which it returns.
  DWORD DWPhaseFor(DWORD iBlock);
  // The passes over columns [from, from + n) as over rows that start at
  // column from; groups of four start at column o of those.
  bool BUpperPass(DWORD* const rows[4], DWORD o, DWORD from, DWORD n);
  // open: the columns are not the row's last ones; lowerWhite: the lower row
  // pair is white there (its pass is passed by).
  void VLowerPasses(DWORD* const rows[4], bool upperMarks, DWORD o, DWORD from, DWORD n, bool open = false,
                    bool lowerWhite = false);
  // Whether rows a and b are white from column o on.
  bool BWhiteFrom(const DWORD* a, const DWORD* b, DWORD o) const;
  void VMergeUpperPair();
  // A whole block, from column o of its phase.
  void VMergeBlock(DWORD* const rows[4], DWORD o);
  // Whether whole blocks are merged near their ink in registers.
  static bool FWholeBlocksInRegisters();
  void VMergeNearInk(DWORD* const rows[4], DWORD o, const COLUMNSPANS& ink);

  const FORMAT* m_pFormat = nullptr;
  DWORD m_cPixels = 0;
  DWORD* const* m_ppRing = nullptr;
  DWORD m_dwThreshold = 0;
  DWORD m_iHead = 0;
  DWORD m_cRows = 0;
  DWORD m_iPhase = 0;
  bool m_fWholeBlocks = false;
  bool m_fUpperMarks = false;    // the upper pair pass set marks
  bool m_fUpperPending = false;  // the upper pair pass waits for the block
  std::unique_ptr<DWORD[]> m_pdwMarksUpper;
  std::unique_ptr<DWORD[]> m_pdwMarksLower;
  DWORD m_cMarksCapacity = 0;
  DWORD m_dwWhite = 0;
  DWORD m_dwMask = 0;
};
