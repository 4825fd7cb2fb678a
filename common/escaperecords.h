// The records that the print processor and the render plug-in exchange by
// private escapes on the printer DC of an EMF job.
//
//   3880  CVJOBSETTINGS   job settings, out (filled by the render plug-in)
//   3881  CVPRINTAREA     printable area of the current DEVMODE, out
//   3882  CVPASSINFO      what the next playback pass is, in
//   3883  CVCELLINFO      where the cells of the current sheet side lie, in
//   3884  -               an overlay is about to be drawn (no data)
//   3885  -               the overlay could not be drawn (no data)
//   3887  100 bytes       preview reply, out (answered by the core driver)
//   3900  CVSTARTDOCINFO  start-of-document prompts for the UI plug-in, out
//   3902  DWORD           answer 256 when a custom paper size was accepted
//
// All of them are cross-module records with fixed byte layouts: every field
// is a little-endian 32-bit integer unless its declaration says otherwise,
// and the comment before each field gives its offset (checked below).
#pragma once

#include <cstddef>

#include "common/duplexdata.h"
#include "platform/base/wintypes.h"

enum : int {
  CV_ESC_JOB_SETTINGS = 3880,
  CV_ESC_PRINT_AREA = 3881,
  CV_ESC_PASS_INFO = 3882,
  CV_ESC_CELL_INFO = 3883,
  CV_ESC_OVERLAY_BEGIN = 3884,
  CV_ESC_OVERLAY_FAILED = 3885,
  CV_ESC_PREVIEW_REPLY = 3887,
  CV_ESC_START_DOC = 3900,
  CV_ESC_CUSTOM_PAPER = 3902,
};

// Kinds of the special-pages entry.
enum : DWORD {
  CV_SPECIAL_START_SIDE = 1,   // listed pages start on an odd (64) or even (128) position
  CV_SPECIAL_SEPARATOR = 2,    // a separator sheet before each listed page
  CV_SPECIAL_PAGE_MEDIA = 4,   // listed pages (or first 8 / last 16) on other media
  CV_SPECIAL_COVER = 8,        // front (bit 0), back (bit 1) or both (bit 2) covers
};
inline constexpr DWORD CV_SPECIAL_DETAIL_FIRST = 8;
inline constexpr DWORD CV_SPECIAL_DETAIL_LAST = 16;
inline constexpr DWORD CV_SPECIAL_DETAIL_ODD = 64;
inline constexpr DWORD CV_SPECIAL_DETAIL_EVEN = 128;
inline constexpr DWORD CV_SPECIAL_TEXT_CCH = 10;

// One special-pages request: a cover, first or last page paper, a list of
// pages on other paper, separator sheets or odd/even starts. The text is a
// page list ("2,5-7"), "First" or "Last"; at most 9 characters and a NUL.
struct CVSPECIALPAGESPEC {
  /*  0 */ WCHAR szPages[CV_SPECIAL_TEXT_CCH];
  /* 20 */ DWORD dwMedia;   // dmMediaType value
  /* 24 */ DWORD dwSource;  // dmDefaultSource value
  /* 28 */ DWORD dwKind;    // CV_SPECIAL_*
  /* 32 */ DWORD dwDetail;
};
static_assert(sizeof(CVSPECIALPAGESPEC) == 36);
static_assert(offsetof(CVSPECIALPAGESPEC, szPages) == 0);
static_assert(offsetof(CVSPECIALPAGESPEC, dwMedia) == 20);
static_assert(offsetof(CVSPECIALPAGESPEC, dwSource) == 24);
static_assert(offsetof(CVSPECIALPAGESPEC, dwKind) == 28);
static_assert(offsetof(CVSPECIALPAGESPEC, dwDetail) == 32);

inline constexpr DWORD CV_SETTINGS_TEXT_CCH = 256;
inline constexpr DWORD CV_POSTER_TILES = 25;

// Job settings (escape 3880), 4460 bytes. Lengths are thousandths of a
// millimetre where a field says so, else device units; sources and media
// types are DEVMODE values. Fields the processor only passes on keep their
// raw slots.
struct CVJOBSETTINGS {
  /*    0 */ LONG iPdlType;            // CV_PDL_* (common/devmode.h)
  /*    4 */ LONG bNupBorders;
  /*    8 */ LONG iNupOrder;           // 0 rows, 1 down then across, 2 from the right, 3 down from the right
  /*   12 */ LONG bUpsideDown;
  /*   16 */ LONG iBooklet;            // 0 off, 1 left-edge, 2 right-edge binding
  /*   20 */ LONG bScaleToPaper;
  /*   24 */ LONG iTargetPaper;        // DMPAPER value
  /*   28 */ LONG bFitToPaper;
  /*   32 */ LONG iScalePercent;
  /*   36 */ LONG iMaxPrintableWidth;  // thousandths of a millimetre
  /*   40 */ LONG iMaxPrintableHeight;
  /*   44 */ LONG bWatermark;          // also: cell records are kept
  /*   48 */ LONG bWatermarkFirstOnly;
  /*   52 */ LONG iWatermarkVariant;
  /*   56 */ WCHAR szWatermarkName[CV_SETTINGS_TEXT_CCH];
  /*  568 */ WCHAR szWatermarkText[CV_SETTINGS_TEXT_CCH];
  /* 1080 */ WCHAR szWatermarkFont[CV_SETTINGS_TEXT_CCH];
  /* 1592 */ LONG aiWatermark[4];
  /* 1608 */ LONG iWatermarkStyle;     // 0 normal, 1 bold, 2 italic, 3 bold italic
  /* 1612 */ LONG aiWatermarkMore[3];
  /* 1624 */ LONG bPerPageMedia;       // different paper and covers on
  /* 1628 */ LONG iFirstSource;
  /* 1632 */ LONG iFirstMedia;
  /* 1636 */ LONG bBackCover;
  /* 1640 */ LONG iBackCoverSource;
  /* 1644 */ LONG iBackCoverMedia;
  /* 1648 */ LONG iOtherSource;
  /* 1652 */ LONG iOtherMedia;
  /* 1656 */ LONG iAutoDuplexScaling;  // 0 absent, 1 on without margin emulation, 2 otherwise
  /* 1660 */ LONG bMarginEmulation;
  /* 1664 */ LONG bSymmetricMargins;
  /* 1668 */ LONG iReserved1668;
  /* 1672 */ LONG bTwoPass;
  /* 1676 */ LONG i1676;
  /* 1680 */ LONG iBindingSwitch;
  /* 1684 */ LONG i1684;
  /* 1688 */ LONG i1688;
  /* 1692 */ LONG iTwoPassStart;
  /* 1696 */ LONG i1696;
  /* 1700 */ LONG bSwapSources;        // first pass: source A becomes source B
  /* 1704 */ LONG iSourceA;
  /* 1708 */ LONG iSourceB;
  /* 1712 */ LONG i1712;
  /* 1716 */ LONG i1716;
  /* 1720 */ LONG bNoMopier;
  /* 1724 */ LONG i1724;
  /* 1728 */ LONG iSmartDuplexOneSide;  // non-zero: no blank back for a one-sided job
  /* 1732 */ LONG iSmartDuplexOdd;      // non-zero: no blank back for an odd page count
  /* 1736 */ LONG bTurnSides;
  /* 1740 */ LONG i1740;
  /* 1744 */ LONG iSheetRepeat;
  /* 1748 */ LONG iRepeatMode;
  /* 1752 */ LONG bPreview;
  /* 1756 */ LONG bPoster;
  /* 1760 */ LONG iPosterGrid;         // 1 3x3, 2 4x4, 3 5x5, else 2x2
  /* 1764 */ LONG aiPosterTiles[CV_POSTER_TILES];
  /* 1864 */ LONG bPerCopyReset;       // also: quarter turn of the printable rectangle
  /* 1868 */ LONG i1868;
  /* 1872 */ LONG bRotateFit;
  /* 1876 */ LONG bCenterOnSheet;
  /* 1880 */ LONG aiShift[5];          // 1880..1896: margins in inches
  /* 1900 */ LONG iLastSource;
  /* 1904 */ LONG iLastMedia;
  /* 1908 */ LONG iFrontCoverSource;
  /* 1912 */ LONG iFrontCoverMedia;
  /* 1916 */ LONG bFrontCover;
  /* 1920 */ LONG bLastPageOwnMedia;
  /* 1924 */ LONG iLetterheadMedia1;
  /* 1928 */ LONG iLetterheadMedia2;
  /* 1932 */ LONG bAltLetterhead;
  /* 1936 */ LONG iOddPageMedia;
  /* 1940 */ LONG bLastSheetA;
  /* 1944 */ LONG bLastSheetB;
  /* 1948 */ LONG bOddPageSwitch;
  /* 1952 */ LONG iForcedMedia;
  /* 1956 */ LONG bRotateOnRoll;
  /* 1960 */ LONG iFormSource;         // replaces DMBIN_FORMSOURCE
  /* 1964 */ LONG bReverseBandsEven;
  /* 1968 */ BYTE abReserved1968[400];
  /* 2368 */ WCHAR szPaperName[100];
  /* 2568 */ BYTE abReserved2568[1736];
  /* 4304 */ LONG aiPreviewStrings[9];
  /* 4340 */ LONG aiPreview[5];        // 4352 blank-row trim, 4356 margin trim
  /* 4360 */ float afTrim[4];          // millimetres: left, top, right, bottom
  /* 4376 */ LONG aiPreview2[4];       // 4376 trim switch, 4388 compact viewer frame
  /* 4392 */ LONG iUserScale;
  /* 4396 */ LONG bLargeFormat;
  /* 4400 */ LONG bDeviceCopiesSwitch;
  /* 4404 */ LONG iPreviewDpi;
  /* 4408 */ LONG iPreviewMegapixels;
  /* 4412 */ LONG iMaxPaperWidth;      // tenths of a millimetre
  /* 4416 */ LONG iRenderMode;         // 0 drawing objects, 2 bitmap
  /* 4420 */ CVSPECIALPAGESPEC specialPages;
  /* 4456 */ LONG iReserved4456;
};
static_assert(sizeof(CVJOBSETTINGS) == 4460);
static_assert(offsetof(CVJOBSETTINGS, iPdlType) == 0);
static_assert(offsetof(CVJOBSETTINGS, bNupBorders) == 4);
static_assert(offsetof(CVJOBSETTINGS, iNupOrder) == 8);
static_assert(offsetof(CVJOBSETTINGS, bUpsideDown) == 12);
static_assert(offsetof(CVJOBSETTINGS, iBooklet) == 16);
static_assert(offsetof(CVJOBSETTINGS, bScaleToPaper) == 20);
static_assert(offsetof(CVJOBSETTINGS, iTargetPaper) == 24);
static_assert(offsetof(CVJOBSETTINGS, bFitToPaper) == 28);
static_assert(offsetof(CVJOBSETTINGS, iScalePercent) == 32);
static_assert(offsetof(CVJOBSETTINGS, iMaxPrintableWidth) == 36);
static_assert(offsetof(CVJOBSETTINGS, iMaxPrintableHeight) == 40);
static_assert(offsetof(CVJOBSETTINGS, bWatermark) == 44);
static_assert(offsetof(CVJOBSETTINGS, bWatermarkFirstOnly) == 48);
static_assert(offsetof(CVJOBSETTINGS, iWatermarkVariant) == 52);
static_assert(offsetof(CVJOBSETTINGS, szWatermarkName) == 56);
static_assert(offsetof(CVJOBSETTINGS, szWatermarkText) == 568);
static_assert(offsetof(CVJOBSETTINGS, szWatermarkFont) == 1080);
static_assert(offsetof(CVJOBSETTINGS, aiWatermark) == 1592);
static_assert(offsetof(CVJOBSETTINGS, iWatermarkStyle) == 1608);
static_assert(offsetof(CVJOBSETTINGS, aiWatermarkMore) == 1612);
static_assert(offsetof(CVJOBSETTINGS, bPerPageMedia) == 1624);
static_assert(offsetof(CVJOBSETTINGS, iFirstSource) == 1628);
static_assert(offsetof(CVJOBSETTINGS, iFirstMedia) == 1632);
static_assert(offsetof(CVJOBSETTINGS, bBackCover) == 1636);
static_assert(offsetof(CVJOBSETTINGS, iBackCoverSource) == 1640);
static_assert(offsetof(CVJOBSETTINGS, iBackCoverMedia) == 1644);
static_assert(offsetof(CVJOBSETTINGS, iOtherSource) == 1648);
static_assert(offsetof(CVJOBSETTINGS, iOtherMedia) == 1652);
static_assert(offsetof(CVJOBSETTINGS, iAutoDuplexScaling) == 1656);
static_assert(offsetof(CVJOBSETTINGS, bMarginEmulation) == 1660);
static_assert(offsetof(CVJOBSETTINGS, bSymmetricMargins) == 1664);
static_assert(offsetof(CVJOBSETTINGS, iReserved1668) == 1668);
static_assert(offsetof(CVJOBSETTINGS, bTwoPass) == 1672);
static_assert(offsetof(CVJOBSETTINGS, i1676) == 1676);
static_assert(offsetof(CVJOBSETTINGS, iBindingSwitch) == 1680);
static_assert(offsetof(CVJOBSETTINGS, i1684) == 1684);
static_assert(offsetof(CVJOBSETTINGS, i1688) == 1688);
static_assert(offsetof(CVJOBSETTINGS, iTwoPassStart) == 1692);
static_assert(offsetof(CVJOBSETTINGS, i1696) == 1696);
static_assert(offsetof(CVJOBSETTINGS, bSwapSources) == 1700);
static_assert(offsetof(CVJOBSETTINGS, iSourceA) == 1704);
static_assert(offsetof(CVJOBSETTINGS, iSourceB) == 1708);
static_assert(offsetof(CVJOBSETTINGS, i1712) == 1712);
static_assert(offsetof(CVJOBSETTINGS, i1716) == 1716);
static_assert(offsetof(CVJOBSETTINGS, bNoMopier) == 1720);
static_assert(offsetof(CVJOBSETTINGS, i1724) == 1724);
static_assert(offsetof(CVJOBSETTINGS, iSmartDuplexOneSide) == 1728);
static_assert(offsetof(CVJOBSETTINGS, iSmartDuplexOdd) == 1732);
static_assert(offsetof(CVJOBSETTINGS, bTurnSides) == 1736);
static_assert(offsetof(CVJOBSETTINGS, i1740) == 1740);
static_assert(offsetof(CVJOBSETTINGS, iSheetRepeat) == 1744);
static_assert(offsetof(CVJOBSETTINGS, iRepeatMode) == 1748);
static_assert(offsetof(CVJOBSETTINGS, bPreview) == 1752);
static_assert(offsetof(CVJOBSETTINGS, bPoster) == 1756);
static_assert(offsetof(CVJOBSETTINGS, iPosterGrid) == 1760);
static_assert(offsetof(CVJOBSETTINGS, aiPosterTiles) == 1764);
static_assert(offsetof(CVJOBSETTINGS, bPerCopyReset) == 1864);
static_assert(offsetof(CVJOBSETTINGS, i1868) == 1868);
static_assert(offsetof(CVJOBSETTINGS, bRotateFit) == 1872);
static_assert(offsetof(CVJOBSETTINGS, bCenterOnSheet) == 1876);
static_assert(offsetof(CVJOBSETTINGS, aiShift) == 1880);
static_assert(offsetof(CVJOBSETTINGS, iLastSource) == 1900);
static_assert(offsetof(CVJOBSETTINGS, iLastMedia) == 1904);
static_assert(offsetof(CVJOBSETTINGS, iFrontCoverSource) == 1908);
static_assert(offsetof(CVJOBSETTINGS, iFrontCoverMedia) == 1912);
static_assert(offsetof(CVJOBSETTINGS, bFrontCover) == 1916);
static_assert(offsetof(CVJOBSETTINGS, bLastPageOwnMedia) == 1920);
static_assert(offsetof(CVJOBSETTINGS, iLetterheadMedia1) == 1924);
static_assert(offsetof(CVJOBSETTINGS, iLetterheadMedia2) == 1928);
static_assert(offsetof(CVJOBSETTINGS, bAltLetterhead) == 1932);
static_assert(offsetof(CVJOBSETTINGS, iOddPageMedia) == 1936);
static_assert(offsetof(CVJOBSETTINGS, bLastSheetA) == 1940);
static_assert(offsetof(CVJOBSETTINGS, bLastSheetB) == 1944);
static_assert(offsetof(CVJOBSETTINGS, bOddPageSwitch) == 1948);
static_assert(offsetof(CVJOBSETTINGS, iForcedMedia) == 1952);
static_assert(offsetof(CVJOBSETTINGS, bRotateOnRoll) == 1956);
static_assert(offsetof(CVJOBSETTINGS, iFormSource) == 1960);
static_assert(offsetof(CVJOBSETTINGS, bReverseBandsEven) == 1964);
static_assert(offsetof(CVJOBSETTINGS, abReserved1968) == 1968);
static_assert(offsetof(CVJOBSETTINGS, szPaperName) == 2368);
static_assert(offsetof(CVJOBSETTINGS, abReserved2568) == 2568);
static_assert(offsetof(CVJOBSETTINGS, aiPreviewStrings) == 4304);
static_assert(offsetof(CVJOBSETTINGS, aiPreview) == 4340);
static_assert(offsetof(CVJOBSETTINGS, afTrim) == 4360);
static_assert(offsetof(CVJOBSETTINGS, aiPreview2) == 4376);
static_assert(offsetof(CVJOBSETTINGS, iUserScale) == 4392);
static_assert(offsetof(CVJOBSETTINGS, bLargeFormat) == 4396);
static_assert(offsetof(CVJOBSETTINGS, bDeviceCopiesSwitch) == 4400);
static_assert(offsetof(CVJOBSETTINGS, iPreviewDpi) == 4404);
static_assert(offsetof(CVJOBSETTINGS, iPreviewMegapixels) == 4408);
static_assert(offsetof(CVJOBSETTINGS, iMaxPaperWidth) == 4412);
static_assert(offsetof(CVJOBSETTINGS, iRenderMode) == 4416);
static_assert(offsetof(CVJOBSETTINGS, specialPages) == 4420);
static_assert(offsetof(CVJOBSETTINGS, iReserved4456) == 4456);

// Page geometry, the printable area (escape 3881), 48 bytes; the render plug-in fills the first
// six values, the rest keeps what the asker put there.
struct CVPRINTAREA {
  /*  0 */ LONG cxPrintable;  // device pixels
  /*  4 */ LONG cyPrintable;
  /*  8 */ LONG iLeftMargin;  // after the symmetric-margin adjustment
  /* 12 */ LONG iTopMargin;
  /* 16 */ LONG iPhysOffsetX;
  /* 20 */ LONG iPhysOffsetY;
  /* 24 */ DWORD dwStamp;     // non-zero: draw the stamp text
  /* 28 */ RECT rcPrintable;
  /* 44 */ DWORD dwReserved;
};
static_assert(sizeof(CVPRINTAREA) == 48);
static_assert(offsetof(CVPRINTAREA, cxPrintable) == 0);
static_assert(offsetof(CVPRINTAREA, cyPrintable) == 4);
static_assert(offsetof(CVPRINTAREA, iLeftMargin) == 8);
static_assert(offsetof(CVPRINTAREA, iTopMargin) == 12);
static_assert(offsetof(CVPRINTAREA, iPhysOffsetX) == 16);
static_assert(offsetof(CVPRINTAREA, iPhysOffsetY) == 20);
static_assert(offsetof(CVPRINTAREA, dwStamp) == 24);
static_assert(offsetof(CVPRINTAREA, rcPrintable) == 28);
static_assert(offsetof(CVPRINTAREA, dwReserved) == 44);

// Pass record (escape 3882), 56 bytes.
struct CVPASSINFO {
  /*  0 */ LONG iRepeatMode;     // settings +1748
  /*  4 */ LONG bPreview;        // settings +1752
  /*  8 */ LONG bRealRendering;  // 0 while the pass renders the preview
  /* 12 */ LONG iPreviewDpi;     // settings +4404
  /* 16 */ LONG i1724;
  /* 20 */ LONG iCopies;
  /* 24 */ LONG i1740;
  /* 28 */ LONG bTwoPass;
  /* 32 */ SHORT sOrientation;   // page 1's
  /* 34 */ SHORT sPad;
  /* 36 */ LONG iSheetCopies;    // sheets x copies
  /* 40 */ DWORD dwSheetFlag;
  /* 44 */ LONG bOversize;
  /* 48 */ LONG bLastSheetA;
  /* 52 */ LONG bLastSheetB;
};
static_assert(sizeof(CVPASSINFO) == 56);
static_assert(offsetof(CVPASSINFO, iRepeatMode) == 0);
static_assert(offsetof(CVPASSINFO, bPreview) == 4);
static_assert(offsetof(CVPASSINFO, bRealRendering) == 8);
static_assert(offsetof(CVPASSINFO, iPreviewDpi) == 12);
static_assert(offsetof(CVPASSINFO, i1724) == 16);
static_assert(offsetof(CVPASSINFO, iCopies) == 20);
static_assert(offsetof(CVPASSINFO, i1740) == 24);
static_assert(offsetof(CVPASSINFO, bTwoPass) == 28);
static_assert(offsetof(CVPASSINFO, sOrientation) == 32);
static_assert(offsetof(CVPASSINFO, sPad) == 34);
static_assert(offsetof(CVPASSINFO, iSheetCopies) == 36);
static_assert(offsetof(CVPASSINFO, dwSheetFlag) == 40);
static_assert(offsetof(CVPASSINFO, bOversize) == 44);
static_assert(offsetof(CVPASSINFO, bLastSheetA) == 48);
static_assert(offsetof(CVPASSINFO, bLastSheetB) == 52);

inline constexpr DWORD CV_CELLS_MAX = 16;

// One cell of a sheet side: the page played there and its rectangle in
// device pixels; the page's dmOrientation in the low 16 bits.
struct CVCELLENTRY {
  /*  0 */ LONG iPage;
  /*  4 */ LONG left;
  /*  8 */ LONG top;
  /* 12 */ LONG right;
  /* 16 */ LONG bottom;
  /* 20 */ DWORD dwOrientation;
};
static_assert(sizeof(CVCELLENTRY) == 24);
static_assert(offsetof(CVCELLENTRY, iPage) == 0);
static_assert(offsetof(CVCELLENTRY, left) == 4);
static_assert(offsetof(CVCELLENTRY, top) == 8);
static_assert(offsetof(CVCELLENTRY, right) == 12);
static_assert(offsetof(CVCELLENTRY, bottom) == 16);
static_assert(offsetof(CVCELLENTRY, dwOrientation) == 20);

// Cell record (escape 3883), 436 bytes.
struct CVCELLINFO {
  /*  0 */ LONG cxSheet;    // printable width in the processor's working unit
  /*  4 */ LONG cySheet;
  /*  8 */ LONG cxPhys;     // physical width
  /* 12 */ LONG cyPhys;
  /* 16 */ LONG iZero16;
  /* 20 */ LONG iPageCount;
  /* 24 */ LONG iZero24;
  /* 28 */ LONG iZero28;
  /* 32 */ float fScale;    // fitted scale, 1.0 when not scaled
  /* 36 */ LONG bTurned;    // cells turned by 90 degrees
  /* 40 */ LONG bPreview;
  /* 44 */ LONG bLastSheet;
  /* 48 */ LONG iZero48;
  /* 52 */ CVCELLENTRY cells[CV_CELLS_MAX];
};
static_assert(sizeof(CVCELLINFO) == 436);
static_assert(offsetof(CVCELLINFO, cxSheet) == 0);
static_assert(offsetof(CVCELLINFO, cySheet) == 4);
static_assert(offsetof(CVCELLINFO, cxPhys) == 8);
static_assert(offsetof(CVCELLINFO, cyPhys) == 12);
static_assert(offsetof(CVCELLINFO, iZero16) == 16);
static_assert(offsetof(CVCELLINFO, iPageCount) == 20);
static_assert(offsetof(CVCELLINFO, iZero24) == 24);
static_assert(offsetof(CVCELLINFO, iZero28) == 28);
static_assert(offsetof(CVCELLINFO, fScale) == 32);
static_assert(offsetof(CVCELLINFO, bTurned) == 36);
static_assert(offsetof(CVCELLINFO, bPreview) == 40);
static_assert(offsetof(CVCELLINFO, bLastSheet) == 44);
static_assert(offsetof(CVCELLINFO, iZero48) == 48);
static_assert(offsetof(CVCELLINFO, cells) == 52);

inline constexpr DWORD CV_PREVIEW_REPLY_SIZE = 100;

// Job-storage prompt (the first 100 bytes of the escape 3900 answer). The
// names are the first 16 characters of the DEVMODE's job-storage user and
// job names.
inline constexpr DWORD CV_PROMPT_NAME_CCH = 17;
struct CVJOBSTORAGEPROMPT {
  /*  0 */ WCHAR szUserName[CV_PROMPT_NAME_CCH];
  /* 34 */ WCHAR szJobName[CV_PROMPT_NAME_CCH];
  /* 68 */ LONG iPjlEncoding;      // index of the PJL text encoding
  /* 72 */ LONG bShowPrompt;       // 1: show the job-storage dialog
  /* 76 */ LONG iStorageWord;
  /* 80 */ LONG bDuplicateNameWord;
  /* 84 */ LONG bDuplicateNameOverride;
  /* 88 */ LONG bUserNameChosen;
  /* 92 */ BYTE abReserved[8];
};
static_assert(sizeof(CVJOBSTORAGEPROMPT) == 100);
static_assert(offsetof(CVJOBSTORAGEPROMPT, szUserName) == 0);
static_assert(offsetof(CVJOBSTORAGEPROMPT, szJobName) == 34);
static_assert(offsetof(CVJOBSTORAGEPROMPT, iPjlEncoding) == 68);
static_assert(offsetof(CVJOBSTORAGEPROMPT, bShowPrompt) == 72);
static_assert(offsetof(CVJOBSTORAGEPROMPT, iStorageWord) == 76);
static_assert(offsetof(CVJOBSTORAGEPROMPT, bDuplicateNameWord) == 80);
static_assert(offsetof(CVJOBSTORAGEPROMPT, bDuplicateNameOverride) == 84);
static_assert(offsetof(CVJOBSTORAGEPROMPT, bUserNameChosen) == 88);
static_assert(offsetof(CVJOBSTORAGEPROMPT, abReserved) == 92);

// Start-of-document record (escape 3900), 1676 bytes: the job-storage
// prompt, then the manual-duplex dialog record.
struct CVSTARTDOCINFO {
  /*   0 */ CVJOBSTORAGEPROMPT prompt;
  /* 100 */ CVDUPLEXDATA duplex;
};
static_assert(sizeof(CVSTARTDOCINFO) == 1676);
static_assert(offsetof(CVSTARTDOCINFO, prompt) == 0);
static_assert(offsetof(CVSTARTDOCINFO, duplex) == 100);
static_assert(offsetof(CVSTARTDOCINFO, duplex) + offsetof(CVDUPLEXDATA, dwRequested) == 1660);
