// The preview parameter block and its page records: written by the print
// processor into the preview info file and into the preview request, read by
// the preview viewer and the document-event module. Integers are 32-bit,
// strings UTF-16 with a terminating NUL, floats single precision; the layout
// is the 64-bit one (the block pads before its first pointer).
#pragma once

#include <cstddef>

#include "platform/windows.h"

// Length in characters, terminator included, of the block's long text fields. Each takes 512
// bytes, so a change here moves the fields behind them and fails the offset checks below.
inline constexpr DWORD CV_PREVIEW_TEXT_CCH = 256;
// The paper name's 100 characters take 200 bytes, from 2564 up to 2764, where iScalePercent
// starts.
inline constexpr DWORD CV_PREVIEW_PAPER_CCH = 100;
// Entries of each per-sheet trim array.
inline constexpr DWORD CV_PREVIEW_TRIM_SHEETS = 100;
// The most page records an info file holds.
inline constexpr DWORD CV_PREVIEW_MAX_RECORDS = 8000;

// One sheet's sizes, margins and orientation. Two scales meet here: the sheet and its margins are
// in preview pixels, the bitmap in its own pixels, so the two must not be mixed without a
// conversion. An address in pNext is of use only in the process that set it; read from a file, it
// tells no more than whether another record follows.
struct CCVPreviewPageRecord {
  /*  0 */ INT iPaperSize;  // DMPAPER value of the sheet's first page
  /*  4 */ float fSheetWidth;  // preview pixels
  /*  8 */ float fSheetHeight;
  /* 12 */ float fBitmapWidth;  // page bitmap pixels
  /* 16 */ float fBitmapHeight;
  /* 20 */ float fLeft;  // margins, preview pixels
  /* 24 */ float fRight;
  /* 28 */ float fTop;
  /* 32 */ float fBottom;
  /* 36 */ INT iOrientation;  // 1 portrait, 2 landscape
  /* 40 */ CCVPreviewPageRecord* pNext;  // non-null in every record but the last
  /* 48 */ BYTE abReserved[16];
};
// Ten 4-byte fields, an 8-byte pointer and 16 reserved bytes make 64. The largest permitted set of
// 8000 records therefore takes 512,000 bytes.
static_assert(sizeof(CCVPreviewPageRecord) == 64);
// The size check alone is not enough: swapping two fields of equal size would keep the total at 64
// and still make writer and reader disagree. Checking each offset catches that at compile time.
static_assert(offsetof(CCVPreviewPageRecord, fSheetWidth) == 4);
static_assert(offsetof(CCVPreviewPageRecord, fSheetHeight) == 8);
static_assert(offsetof(CCVPreviewPageRecord, fBitmapWidth) == 12);
static_assert(offsetof(CCVPreviewPageRecord, fBitmapHeight) == 16);
static_assert(offsetof(CCVPreviewPageRecord, fLeft) == 20);
static_assert(offsetof(CCVPreviewPageRecord, fRight) == 24);
static_assert(offsetof(CCVPreviewPageRecord, fTop) == 28);
static_assert(offsetof(CCVPreviewPageRecord, fBottom) == 32);
static_assert(offsetof(CCVPreviewPageRecord, iOrientation) == 36);
// The ten fields before it end at 40, already a multiple of 8, so the pointer needs no padding.
static_assert(offsetof(CCVPreviewPageRecord, pNext) == 40);
// This holds only with 8-byte pointers; with 4-byte ones the reserved bytes would start at 44.
static_assert(offsetof(CCVPreviewPageRecord, abReserved) == 48);

// One flat block for the whole job. Its texts are stored inline rather than by pointer, so they
// survive a copy into a file or a request. The page list pointer and the thread handle belong to a
// single process and do not carry over in that way. Fields may not be inserted, resized or
// reordered without changing the layout that writers and readers share.
struct CCVPreviewParams {
  /*    0 */ WCHAR szStringModule[CV_PREVIEW_TEXT_CCH];  // driver directory + string module
  /*  512 */ WCHAR szReserved512[CV_PREVIEW_TEXT_CCH];
  /* 1024 */ WCHAR szInfoFile[CV_PREVIEW_TEXT_CCH];
  /* 1536 */ DWORD dwJobId;
  /* 1540 */ WCHAR szPrinterName[CV_PREVIEW_TEXT_CCH];
  /* 2052 */ WCHAR szDocumentName[CV_PREVIEW_TEXT_CCH];
  /* 2564 */ WCHAR szPaperName[CV_PREVIEW_PAPER_CCH];
  /* 2764 */ INT iScalePercent;
  /* 2768 */ DWORD dwSheetCount;  // N: page records after the block
  /* 2772 */ DWORD dwPagesLoaded;  // set by the viewer
  /* 2776 */ DWORD dwReserved2776;
  /* 2780 */ INT bReverse;
  /* 2784 */ INT iReserved2784;
  /* 2788 */ INT bNupBorders;
  /* 2792 */ INT iReserved2792;
  /* 2796 */ INT iCopies;
  /* 2800 */ INT iCollate;
  /* 2804 */ INT iDuplex;  // 1 none, 2 long edge, 3 short edge
  /* 2808 */ INT bTwoPass;
  /* 2812 */ INT iColor;
  /* 2816 */ INT iPagesPerSide;
  /* 2820 */ INT bSideFlag3;  // 1 when the duplex field is 3
  /* 2824 */ INT bSideFlag2;  // 1 when the duplex field is 2
  /* 2828 */ INT iConstant100;
  /* 2832 */ INT iReserved2832;
  /* 2836 */ INT iMarginSwitch;
  /* 2840 */ INT aiReserved2840[2];
  /* 2848 */ INT bBooklet;
  /* 2852 */ INT iPosterCells;
  /* 2856 */ INT bScaleToPaper;
  /* 2860 */ INT bFitToPaper;
  /* 2864 */ INT iPrinterDpiX;
  /* 2868 */ INT iPrinterDpiY;
  /* 2872 */ INT iPreviewDpi;
  /* 2876 */ INT iPosterGrid;
  /* 2880 */ INT bBannerPaper;
  /* 2884 */ INT iReserved2884;
  /* 2888 */ INT iPageShift;
  /* 2892 */ DWORD dwPadding;
  /* 2896 */ CCVPreviewPageRecord* pPageList;  // meaningless in the file and in a request
  /* 2904 */ INT aiSettingsStrings[9];
  /* 2940 */ INT iPageShiftCopy;
  /* 2944 */ INT aiPreviewValues[3];
  /* 2956 */ INT bBlankRowTrim;
  /* 2960 */ INT bMarginTrim;
  /* 2964 */ INT bTrimSwitch;
  /* 2968 */ INT iPreviewValue2968;
  /* 2972 */ INT bCompactFrame;
  /* 2976 */ INT iPreviewValue2976;
  /* 2980 */ INT bBottomUp;
  /* 2984 */ INT bQkdMode;
  /* 2988 */ INT bTurnedOnRoll;
  /* 2992 */ HANDLE hViewerThread;
  /* 3000 */ DWORD dwViewerThreadId;
  /* 3004 */ INT iAnswer;  // 1 print
  /* 3008 */ INT aiFirstRow[CV_PREVIEW_TRIM_SHEETS];
  /* 3408 */ INT aiLastRow[CV_PREVIEW_TRIM_SHEETS];
  /* 3808 */ INT aiContentWidth[CV_PREVIEW_TRIM_SHEETS];
  /* 4208 */ INT aiContentHeight[CV_PREVIEW_TRIM_SHEETS];
  /* 4608 */ INT iLeftMargin;
  /* 4612 */ INT iRightMargin;
  /* 4616 */ INT iTopMargin;
  /* 4620 */ INT iBottomMargin;
  /* 4624 */ INT iPreviewValue4624;
  /* 4628 */ INT iPreviewValue4628;
};
// The last field starts at 4628 and ends at 4632, a multiple of the 8-byte alignment the pointer
// brings, so no padding follows at the end.
static_assert(sizeof(CCVPreviewParams) == 4632);
static_assert(offsetof(CCVPreviewParams, szReserved512) == 512);
static_assert(offsetof(CCVPreviewParams, szInfoFile) == 1024);
static_assert(offsetof(CCVPreviewParams, dwJobId) == 1536);
// The text follows the 4-byte job id directly, since WCHAR needs only 2-byte alignment.
static_assert(offsetof(CCVPreviewParams, szPrinterName) == 1540);
static_assert(offsetof(CCVPreviewParams, szDocumentName) == 2052);
static_assert(offsetof(CCVPreviewParams, szPaperName) == 2564);
static_assert(offsetof(CCVPreviewParams, iScalePercent) == 2764);
static_assert(offsetof(CCVPreviewParams, dwSheetCount) == 2768);
static_assert(offsetof(CCVPreviewParams, dwPagesLoaded) == 2772);
static_assert(offsetof(CCVPreviewParams, dwReserved2776) == 2776);
static_assert(offsetof(CCVPreviewParams, bReverse) == 2780);
static_assert(offsetof(CCVPreviewParams, iReserved2784) == 2784);
static_assert(offsetof(CCVPreviewParams, bNupBorders) == 2788);
static_assert(offsetof(CCVPreviewParams, iReserved2792) == 2792);
static_assert(offsetof(CCVPreviewParams, iCopies) == 2796);
static_assert(offsetof(CCVPreviewParams, iCollate) == 2800);
static_assert(offsetof(CCVPreviewParams, iDuplex) == 2804);
static_assert(offsetof(CCVPreviewParams, bTwoPass) == 2808);
static_assert(offsetof(CCVPreviewParams, iColor) == 2812);
static_assert(offsetof(CCVPreviewParams, iPagesPerSide) == 2816);
// The two flags repeat iDuplex in split form: 2 sets bSideFlag2, 3 sets bSideFlag3, and 1 leaves
// both at 0. The flag for 3 comes first in memory.
static_assert(offsetof(CCVPreviewParams, bSideFlag3) == 2820);
static_assert(offsetof(CCVPreviewParams, bSideFlag2) == 2824);
static_assert(offsetof(CCVPreviewParams, iConstant100) == 2828);
static_assert(offsetof(CCVPreviewParams, iReserved2832) == 2832);
static_assert(offsetof(CCVPreviewParams, iMarginSwitch) == 2836);
static_assert(offsetof(CCVPreviewParams, aiReserved2840) == 2840);
static_assert(offsetof(CCVPreviewParams, bBooklet) == 2848);
static_assert(offsetof(CCVPreviewParams, iPosterCells) == 2852);
static_assert(offsetof(CCVPreviewParams, bScaleToPaper) == 2856);
static_assert(offsetof(CCVPreviewParams, bFitToPaper) == 2860);
static_assert(offsetof(CCVPreviewParams, iPrinterDpiX) == 2864);
static_assert(offsetof(CCVPreviewParams, iPrinterDpiY) == 2868);
static_assert(offsetof(CCVPreviewParams, iPreviewDpi) == 2872);
static_assert(offsetof(CCVPreviewParams, iPosterGrid) == 2876);
static_assert(offsetof(CCVPreviewParams, bBannerPaper) == 2880);
static_assert(offsetof(CCVPreviewParams, iReserved2884) == 2884);
static_assert(offsetof(CCVPreviewParams, iPageShift) == 2888);
// Spells out the gap that alignment would leave anyway: iPageShift ends at 2892, and the 8-byte
// pointer after it has to start at a multiple of 8, which is 2896.
static_assert(offsetof(CCVPreviewParams, dwPadding) == 2892);
static_assert(offsetof(CCVPreviewParams, pPageList) == 2896);
// Nine 4-byte values fill 36 bytes, which puts iPageShiftCopy at 2940.
static_assert(offsetof(CCVPreviewParams, aiSettingsStrings) == 2904);
static_assert(offsetof(CCVPreviewParams, iPageShiftCopy) == 2940);
static_assert(offsetof(CCVPreviewParams, aiPreviewValues) == 2944);
static_assert(offsetof(CCVPreviewParams, bBlankRowTrim) == 2956);
static_assert(offsetof(CCVPreviewParams, bMarginTrim) == 2960);
static_assert(offsetof(CCVPreviewParams, bTrimSwitch) == 2964);
static_assert(offsetof(CCVPreviewParams, iPreviewValue2968) == 2968);
static_assert(offsetof(CCVPreviewParams, bCompactFrame) == 2972);
static_assert(offsetof(CCVPreviewParams, iPreviewValue2976) == 2976);
static_assert(offsetof(CCVPreviewParams, bBottomUp) == 2980);
static_assert(offsetof(CCVPreviewParams, bQkdMode) == 2984);
static_assert(offsetof(CCVPreviewParams, bTurnedOnRoll) == 2988);
// The preceding field ends at 2992, a multiple of 8, so the handle needs no padding.
static_assert(offsetof(CCVPreviewParams, hViewerThread) == 2992);
static_assert(offsetof(CCVPreviewParams, dwViewerThreadId) == 3000);
static_assert(offsetof(CCVPreviewParams, iAnswer) == 3004);
// First of four parallel arrays, each 100 values or 400 bytes long and indexed by sheet: sheet 5
// has its first row at 3028 and its last row at 3428. Valid indexes run from 0 to 99, though there
// can be far more page records, so an index needs checking against CV_PREVIEW_TRIM_SHEETS.
static_assert(offsetof(CCVPreviewParams, aiFirstRow) == 3008);
static_assert(offsetof(CCVPreviewParams, aiLastRow) == 3408);
static_assert(offsetof(CCVPreviewParams, aiContentWidth) == 3808);
static_assert(offsetof(CCVPreviewParams, aiContentHeight) == 4208);
// The block keeps its four margins as integers, unlike the float margins of a page record.
static_assert(offsetof(CCVPreviewParams, iLeftMargin) == 4608);
static_assert(offsetof(CCVPreviewParams, iRightMargin) == 4612);
static_assert(offsetof(CCVPreviewParams, iTopMargin) == 4616);
static_assert(offsetof(CCVPreviewParams, iBottomMargin) == 4620);
static_assert(offsetof(CCVPreviewParams, iPreviewValue4624) == 4624);
static_assert(offsetof(CCVPreviewParams, iPreviewValue4628) == 4628);

// The preview request's document names this module and entry point.
inline constexpr const char16_t* CV_PREVIEW_EVENTS_MODULE = u"cvxevents.dll";
// A narrow string, unlike the module name above, because GetProcAddress takes export names in that
// form.
inline constexpr const char* CV_PREVIEW_ENTRY_POINT = "EvtDlgAsyncUIEntryPointPrintPreviewQKD";
