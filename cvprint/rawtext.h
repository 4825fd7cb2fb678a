// RAW despooling with its form-feed scanner, and TEXT printing through a
// printer DC.
#pragma once

#include "platform/windows.h"

namespace cvx::cvprint {

// What the RAW data ended with (CVRAWSCAN::dwLast).
enum : DWORD { kRawEndData = 0, kRawEndFormFeed = 1, kRawEndKind4 = 2, kRawEndReset = 3 };

// The state of the escape-sequence scanner of one RAW job.
struct CVRAWSCAN {
  DWORD dwState = 0;     // 0 text, 1 sequence, 2 counted skip, 3 skip to terminator, 4/5 length bytes
  DWORD dwCount = 0;
  int iEntry = -1;       // the table entry matched so far in state 1; -1 right after ESC
  DWORD dwMatched = 0;   // bytes of that entry matched
  BYTE bTerminator = 0;
  DWORD dwLast = kRawEndData;
};

void VScanRawForFormFeed(CVRAWSCAN* scan, BYTE b);

// TEXT line state bits.
enum : DWORD {
  kTextCrImpliesLf = 0x100,
  kTextLfImpliesCr = 0x80,
  kTextCarriageReturn = 0x40,
  kTextLineFeed = 0x20,
  kTextFormFeed = 0x10,
  kTextSplitChar = 0x08,
  kTextTabPending = 0x02,
  kTextCrSeen = 0x01,
};

// The line state carried from segment to segment.
struct CVTEXTLINE {
  DWORD dwFlags = kTextCrImpliesLf | kTextLfImpliesCr;
  int iTabOffset = 0;     // logical column of the physical line's start, modulo the tab size
  int iPendingSpaces = 0; // spaces of a tab that did not fit the line
};

// Fills `line` with what goes on the current line from column `column` of
// `columns`, and returns where it stopped: after the byte that ended the
// segment (flags tell how), at a byte that did not fit, or null when the
// chunk is used up. *pcb is the number of bytes put into `line`.
const BYTE* IGetTextLineEnd(const BYTE* pos, const BYTE* end, BYTE* line, int column, int columns, int tabSize,
                            UINT codePage, int* pcb, CVTEXTLINE* state);

}  // namespace cvx::cvprint
