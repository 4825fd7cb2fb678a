// What the tests' stand-in system UI DLL records and answers, shared with
// the tests through its exported state ("FilterTestState").
#pragma once

#include "platform/windows.h"

struct FilterTestSystemUi {
  // DrvDocumentPropertySheets: the calls, their arguments, and the paper
  // that the answer puts into pdmOut (a copy of pdmIn) when answerPaper is
  // non-zero; the answer is `result`.
  int sheetsCalls = 0;
  void* lastInfo = nullptr;
  LPARAM lastParam = 0;
  SHORT answerPaper = 0, answerLength = 0, answerWidth = 0;
  LONG sheetsResult = 1;
  // DrvDeviceCapabilities: the calls and the capability asked for.
  int capsCalls = 0;
  WORD lastCap = 0;
  DWORD capsResult = 7;
  // DrvQueryJobAttributes: the arguments and the answer.
  HANDLE jobPrinter = nullptr;
  PDEVMODEW jobDevmode = nullptr;
  DWORD jobLevel = 0;
  LPBYTE jobInfo = nullptr;
  BOOL jobResult = TRUE;
};
