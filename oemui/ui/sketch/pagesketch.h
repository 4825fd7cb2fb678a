// CCVPageSketch: the live picture of the sheet on the document pages. The
// plug-in object embeds one and creates a second with the page objects;
// both take the UI-resource module for their pictures.
//
// A page hands the control the two owner-draw buttons of its dialog in a
// CVSKETCHSTATE, refills that record before every paint and calls
// VSetState, then VPaint, from its WM_PAINT. The control owns no window and
// keeps no GDI object between paints: everything is drawn into a memory
// bitmap that is copied to the shown button at the end of the paint.
#pragma once

#include "common/watermarkpreview.h"
#include "platform/windows.h"

// The two sketch buttons of every page template (same place and size) and
// the application-view static of the layout-and-margins dialog.
enum : int {
  IDC_BTN_PREVIEW_LAND = 441,
  IDC_BTN_PREVIEW_PORT = 442,
  IDC_STA_APP_VIEW = 1007,
};

// Bitmaps of the UI-resource module that the sketch draws.
enum : int {
  IDB_SKETCH_DUPLEX_LAND = 111,     // one-sided fold badge, landscape
  IDB_SKETCH_FLIP_UP = 118,         // top binding, orders 0/1 (and fold badge, portrait)
  IDB_SKETCH_LONG_EDGE = 120,       // long-edge binding, orders 0/1
  IDB_SKETCH_LONG_EDGE_RTL = 122,   // long-edge binding, orders 2/3
  IDB_SKETCH_FLIP_UP_RTL = 124,     // top binding, orders 2/3
  IDB_SKETCH_FOLD_PORT = 126,       // fold badge, portrait
  IDB_SKETCH_FOLD_LAND = 128,       // fold badge, landscape
  IDB_SKETCH_IMAGE_FRAME = 192,     // its size is the source rectangle of 366
  IDB_SKETCH_PRINTED_IMAGE = 366,   // the printed image of the margins picture
  IDB_SKETCH_CUT_LINE = 368,
  IDB_SKETCH_CUTTER = 379,
  IDB_SKETCH_APP_WINDOW = 383,
  IDB_SKETCH_ZFOLD_PORT = 384,
  IDB_SKETCH_ZFOLD_LAND = 385,
};


// What a page tells the sketch to draw; refilled before every VSetState.
struct CVSKETCHSTATE {
  SHORT nOrientation;  // 1 portrait, 2 landscape
  SHORT nDuplex;       // 1 one-sided, 2 long edge, 3 short edge
  int nNUpCode;        // 1..6: 1, 2, 4, 6, 9, 16 pages per sheet
  BOOL bPageBorders;
  int nPageOrder;      // 0..3
  int nEconomode;      // 1 no item, 2 off, 3 on
  int nBooklet;        // 0 off, 1 left binding, 2 right binding
  CVWATERMARKPREVIEW Watermark;
  int nScale;          // percent
  int nStaple;         // 0..13
  int nPunch;          // 0..3
  int nFold;           // 0..12
  BOOL bFoldInward;
  int nPunchUnit;      // -1..3
  BOOL bFrontCoverFeeder;
  BOOL bFrontCover;
  BOOL bBackCover;
  BOOL bBackCoverFeeder;
  int nStaplerKind;    // 0 ordinary, 1 stapler unit, 2 mailbox stapler
  BOOL bRotate180;
  BOOL bRotate90;
  BOOL bMirror;
  BOOL bAccessoryMarks;
  BOOL bWatermarkFirstPageOnly;
  BOOL bGrayscale;
  int nLayoutLevel;    // 1..3
  BOOL bColorDevice;
  HWND hwndPortrait;   // IDC_BTN_PREVIEW_PORT
  HWND hwndLandscape;  // IDC_BTN_PREVIEW_LAND
  HWND hwndMargins;    // IDC_STA_APP_VIEW of the margins dialog
  BOOL bNoWatermark;
  BOOL bFlipUp;
  BOOL bFitToPaper;
  BOOL bScaleToFit;
  int nPaperWidth;     // 0.1 mm
  int nPaperHeight;
  int nTargetWidth;
  int nTargetHeight;
  BOOL bPoster;
  BOOL bEnvelope;
  int nPosterTiles;    // 0..3: grid of 2..5
  BOOL bBanner;
  BOOL bBorderless;
  BOOL abTiles[25];
  int nPosterGrid;
  BOOL bSepia;
  BOOL bCenterOnPage;
  BOOL bContentOrientation;
  BOOL bLargeFormat;
  int nPdl;
  BOOL bRollFed;
  BOOL bSaveRollPaper;
  BOOL bAutoCutter;
  BOOL bAutorotate;
  DWORD dwReserved;
  BOOL bPrintWithMargins;
  int nMarginKind;     // 0 standard, 1 oversize, 2 clip, 3 none
};

class CCVPageSketch {
 public:
  CCVPageSketch();
  ~CCVPageSketch() = default;
  CCVPageSketch(const CCVPageSketch&) = delete;
  CCVPageSketch& operator=(const CCVPageSketch&) = delete;

  void VSetDefaults();
  // Copies and normalises the record; must precede every paint.
  void VSetState(const CVSKETCHSTATE* pState);
  // Paints the shown sketch button (BeginPaint/EndPaint on it).
  void VPaint();
  // The layout-and-margins dialog's pictures: margin set 0..3, margin size
  // 0..2, enlargement 0 automatic / 1 manual.
  void VPaintMargins(int nMarginSet, int nMarginSize, int nEnlargement);
  // Printing in pure black and white: the page's contents (text lines,
  // chart, letter, watermark) are drawn in black only. Kept across
  // VSetState: the pages that know the colour choice hand it over.
  void VSetPureBlack(BOOL fPureBlack) { m_bPureBlack = fPureBlack ? TRUE : FALSE; }
  // The dialog rectangle to invalidate for the two controls, grown by 10;
  // returns its right edge (0 and nothing done for a null rectangle).
  int VGetInvalidateRect(HWND hDlg, int idFirst, int idSecond, RECT* pRect);
  // Roll limits of the helper XML as decimal texts (inches).
  void VSetRollLimits(LPCWSTR* ppszMinWidth, LPCWSTR* ppszMaxWidth, LPCWSTR* ppszRollWidth,
                      LPCWSTR* ppszMinHeight, LPCWSTR* ppszMaxHeight);
  int IGetDrawnPageExtent() const { return m_nDrawnExtent; }
  float FGetRollWidth() const { return (float)m_dRollWidth; }
  // Economode rule every colour passes through.
  COLORREF CrMapColor(int r, int g, int b) const;
  static COLORREF CrSepiaColor(int r, int g, int b);
  static int IRoundSketch(double v);

  // ---- state (public: the pages read m_rcSheet after a paint)
  HDC m_hdcMem = nullptr;
  HDC m_hdcPaint = nullptr;
  HDC m_hdcMarginsPaint = nullptr;
  int m_nCellGap = 0;
  int m_nPageInset = 0;
  RECT m_rcPage{};
  RECT m_rcCell{};
  RECT m_rcClient{};
  HWND m_hwndPortrait = nullptr, m_hwndLandscape = nullptr;
  HWND m_hwndShown = nullptr;
  HWND m_hwndMargins = nullptr;
  RECT m_rcSheet{};
  BOOL m_bPoster = FALSE;
  int m_nPosterTiles = 0;
  BOOL m_bEnvelope = FALSE;
  int m_nPaperWidth = 0, m_nPaperHeight = 0, m_nTargetWidth = 0, m_nTargetHeight = 0;
  BOOL m_bFitToPaper = FALSE, m_bScaleToFit = FALSE, m_bSameSize = FALSE;
  BOOL m_abTiles[25]{};
  int m_nPosterGrid = 0;
  BOOL m_bSepia = FALSE, m_bCenterOnPage = FALSE;
  SHORT m_nOrientation = 1;
  SHORT m_nShownOrientation = 1;
  SHORT m_nDuplex = 1;
  BOOL m_bFlipUp = FALSE;
  int m_nNUpCode = 1;
  BOOL m_bPageBorders = FALSE;
  int m_nBooklet = 0, m_nPageOrder = 0, m_nEconomode = 2;
  int m_nStaple = 0, m_nPunch = 0, m_nPunchUnit = -1, m_nFold = 0, m_nStaplerKind = 0;
  BOOL m_bRotate180 = FALSE, m_bRotate90 = FALSE, m_bMirror = FALSE, m_bAccessoryMarks = TRUE,
       m_bFoldInward = FALSE;
  int m_nScale = 100;
  BOOL m_bWatermarkFirstPageOnly = FALSE;
  BOOL m_bFrontCoverFeeder = FALSE, m_bFrontCover = FALSE, m_bBackCover = FALSE, m_bBackCoverFeeder = FALSE;
  int m_nShadowX1 = 0, m_nShadowX2 = 0, m_nShadowY1 = 0, m_nShadowY2 = 0;
  WCHAR m_szWatermarkFont[32]{};
  int m_nWatermarkStyle = 0, m_nWatermarkColor = 0, m_nWatermarkShade = 0, m_nWatermarkAngle = 52,
      m_nWatermarkSize = 100;
  WCHAR m_szWatermarkText[256]{};
  BOOL m_bNoWatermark = FALSE, m_bGrayscale = FALSE, m_bPureBlack = FALSE;
  int m_nLayoutLevel = 3;
  BOOL m_bColorDevice = TRUE;
  int m_nRows = 1, m_nColumns = 1;
  int m_nCellHeight = 0, m_nCellWidth = 0, m_nRowGap = 0, m_nColumnGap = 0, m_nLinePitch = 2;
  BOOL m_bBanner = FALSE, m_bBorderless = FALSE, m_bContentOrientation = FALSE;
  BOOL m_bLargeFormat = FALSE;
  int m_nPdl = 0;
  BOOL m_bRollFed = FALSE, m_bSaveRollPaper = FALSE, m_bAutoCutter = FALSE, m_bAutorotate = FALSE;
  BOOL m_bPrintWithMargins = FALSE;
  int m_nMarginKind = 3;
  int m_nMarginInsetX = 0, m_nMarginInsetStep = 0, m_nMarginInsetY = 0;
  HMODULE m_hResourceModule = nullptr;  // borrowed from the plug-in object
  int m_nRollEndHeight = 25, m_nRollEndWidth = 15, m_nRollEdge = 2, m_nMinExtent = 50;
  double m_dMinPageWidth = 8.5;
  int m_nMaxExtent = 90;
  double m_dMaxPageWidth = 42.0, m_dRollRealWidth = 42.0, m_dRollWidth = 42.0;
  int m_nDrawnExtent = 0;
  RECT m_rcRoll{};
  double m_dMinPageHeight = 11.0, m_dMaxPageHeight = 57.32;
  BOOL m_bFitsAcrossRoll = FALSE;

 private:
  // ---- paint pipeline and shared helpers (pagesketch.cpp)
  void VSelectWindow();
  BOOL BCreateMemoryDC();
  void VDeleteMemoryDC();
  void VFillBackground(HDC hdc);
  COLORREF CrBackground();
  void VCopyToWindow();
  void VDrawFocusRect();
  void VSetRotation(double dAngle, HDC hdcSource, int dx, int dy);
  void VResetRotation(HDC hdcSource);
  void VGetSketchBitmapRect(int nId, RECT* pRect);
  void VDrawTransparentBitmap(int nId, int x, int y);
  BOOL BUseGrayPalette() const { return m_bGrayscale || !m_bColorDevice; }
  // A colour of the page's contents as printed: black for every colour but
  // white when printing in pure black and white, else through CrMapColor.
  COLORREF CrContentColor(int r, int g, int b) const {
    if (m_bPureBlack && (r != 255 || g != 255 || b != 255)) return CrMapColor(0, 0, 0);
    return CrMapColor(r, g, b);
  }
  // The sheet outline of the paint (step 7).
  void VDrawSheet();
  void VDrawTwoSidedMarks();
  void VDrawFinishing();

  // ---- sheet and pages (sheet.cpp)
  void VComputeSheetRect();
  void VFitPaperRect(RECT* pRect, int a, int b);
  void VComputeLayout();
  void VDrawPages();
  void VDrawCell(int* pnPage);
  void VDrawPage(int n);
  void VContentOffset(int* pdx, int* pdy) const;
  void VDrawTextLines(int n, int xAdj, int yAdj);
  void VDrawBarChart(int xAdj, int yAdj);
  void VDrawLetterGlyph(int xAdj, int yAdj);
  void VDrawWatermark();
  void VDrawPageNumber(int n);
  void VDrawEnvelope(int n);
  void VDrawBanner();
  void VDrawBindingEdge();
  void VDrawBookletFold();
  void VDrawDuplexMark();
  void VDrawFoldMark();
  void VMirror();
  int IPagesPerSheet() const;
  BOOL BIsFirstPage(int n) const { return m_nBooklet != 0 ? n == 2 : n == 1; }
  HFONT HCreateCenteredFont(LPCWSTR pszFace, int nHeight, int nWeight, BOOL bItalic, int nEscapement);
  void VCenterText(HFONT hFont, LPCWSTR pszText, int nLen, double dAngleDeg, int* px, int* py);
  // A page number in blue with a white outline, in the font at (x, y).
  void VDrawOutlinedNumber(HGDIOBJ hFont, LPCWSTR pszText, int nLen, int x, int y);

  // ---- finishing marks (finishing.cpp)
  void VDrawStaples();
  void VDrawStaplerUnitStaple();
  void VDrawMailboxStaple();
  void VDrawStitchMarks();
  void VDrawPunchHoles();
  void VDrawFoldLines();

  // ---- covers and poster (covers.cpp)
  void VComputeShadowOffsets();
  void VDrawBackCovers();
  void VDrawFrontCovers();
  void VFillFrontCoverTint(HDC hdc);
  void VFillFeederCoverTint(HDC hdc);
  void VBlendFrontCovers(HDC hdc);
  void VDrawPosterTiles();

  // ---- large format (roll.cpp)
  void VFitLargeFormatRect(RECT* pRect, int a, int b);
  void VComputeDrawnExtent();
  void VApplySaveRollRules();
  void VAdjustRollSheet();
  void VDrawSaveRollSheet();
  void VSetMarginInsets();
  void VDrawClipOutline();
  void VGetContentInset(int* pdx, int* pdy) const;
  void VDrawRoll();
  void VDrawRollBody(HDC hdc);
  void VComputeSheetFeed();
  void VDrawFadeStrip(HDC hdc, int xFrom, int yFrom, int xTo, BOOL bHorizontalRamp, BOOL bDownwards);
  BOOL BDrawRollShading(HDC hdc);
  void VCopyOntoRoll(HDC hdc);
  void VDrawRollOverlay(HDC hdc);
  void VDrawClipMarks(HDC hdc);
  void VDrawCutterMarks(HDC hdc);
  void VShadeRect(HDC hdc, int l, int t, int r, int b);
  void VDrawBitmapStretched(HDC hdc, int nId, int x, int y, int w, int h, int sw, int sh, COLORREF crTransparent,
                            BOOL bTransparent);
  void VDrawMarginsPicture(int nMarginSet, int nMarginSize, int nEnlargement);
  BOOL BShownPortrait() const { return m_nShownOrientation == 1; }
};
