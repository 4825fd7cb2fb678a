// The CV-GL/2 command writer and the printer's pen palette.
//
// CVectorWriter formats drawing requests as CV-GL/2 text, remembers what it
// last told the printer so that a repeated setting costs nothing, sends
// coordinates in the polyline-encoded form (PE) and converts device pixels
// into plotter units. It never touches the stream itself: every command goes
// through BWriteCommand, tagged with its language, which the page device
// implements (it also switches the printer between PCL and CV-GL/2).
//
// CPenTable keeps the 256 pens of the printer's palette for one page: a
// colour/width pair is looked up among the pens defined so far, a new pair
// takes the next free pen, and once all are taken pens are reused in turn
// from pen 2 (pens 0 and 1 are never chosen).
#pragma once

#include <string>

#include "platform/base/wintypes.h"

class CRenderSettings;
class CVectorWriter;

// Language tags of a write.
enum : int { OUTLANG_NEUTRAL = 0, OUTLANG_PCL = 1, OUTLANG_CVGL2 = 2 };

// Line attributes of a stroke: join (1..6), ends (1..4), width in device
// pixels, miter limit in thousandths, style (0 solid, 4 dashes beginning
// with a drawn element, 5 beginning with a gap), dash elements in device
// pixels (at most 20 are used).
struct LINETYPE {
  DWORD dwJoin;
  DWORD dwEnd;
  DWORD dwWidth;
  DWORD dwMiterLimit;
  DWORD dwStyle;
  DWORD cDashes;
  const LONG* plDashes;
};

// What a page of the writer depends on: the render resolution, the printable
// size and whether the page is drawn turned by 90 degrees.
struct VECTORPAGE {
  LONG iResolution;
  LONG cxPrintable;
  LONG cyPrintable;
  BOOL fRotated;
};

class CPenTable {
 public:
  static constexpr int kCapacity = 256;
  enum : DWORD { PEN_COLOR = 1, PEN_WIDTH = 2 };

  explicit CPenTable(CVectorWriter* pOwner);

  void VReset();
  int IGetCapacity() const { return kCapacity; }
  // Finds or defines a pen of this colour and/or width and selects it;
  // returns its number.
  int ISelectPen(LONG lColor, LONG lWidth, DWORD dwFlags);
  // Defines pen iPen (0..255); only what differs from the entry is written.
  void VSetPen(int iPen, LONG lColor, LONG lWidth, DWORD dwFlags);
  // Defines pens iFirst .. iFirst + cColors - 1 with the colours.
  void VDefinePens(const DWORD* pColors, int cColors, int iFirst);

  LONG LColorOf(int iPen) const { return iPen >= 0 && iPen < kCapacity ? m_entries[iPen].lColor : -1; }
  int IUsed() const { return m_cUsed; }

 private:
  struct ENTRY {
    LONG lColor;  // 0x00BBGGRR; -1 undefined
    LONG lWidth;  // device pixels; -9999 undefined
  };
  ENTRY m_entries[kCapacity];
  CVectorWriter* m_pOwner;
  int m_cUsed = 2;
  int m_iNextReuse = 2;
  int m_cCapacity = kCapacity;
};

class CVectorWriter {
 public:
  CVectorWriter();
  CVectorWriter(const CVectorWriter&) = delete;
  CVectorWriter& operator=(const CVectorWriter&) = delete;

  // ---- virtual operations
  // Draws to a point (device pixels) inside PE.
  virtual void VLineTo(const POINTL* ppt);
  virtual ~CVectorWriter() = default;
  // Appends the bytes to the printer stream after switching the printer to
  // the language (OUTLANG_PCL or OUTLANG_CVGL2).
  virtual BOOL BWriteCommand(const void* pv, DWORD cb, int iLanguage) = 0;
  // The pen position in device pixels, shared with the PCL side.
  virtual void VSetCurrentPosition(const POINTL* ppt) = 0;
  virtual const POINTL* PGetCurrentPosition() = 0;
  // The current transparency mode (0 or 1) of the page.
  virtual int IGetTransparency() = 0;

  // ---- state
  // Start of a page: geometry from the settings (none: 300 dpi, nothing
  // printable, not rotated), every cache invalid, pens undefined.
  void VReset(CRenderSettings* pSettings);
  void VResetPage(const VECTORPAGE* pPage);
  // Origin offset (margins) in device pixels; invalidates the input window.
  void VSetOrigin(const POINTL* pptOffset);
  void VSetRelative(BOOL fRelative) { m_fRelative = fRelative; }
  BOOL BIsRelative() const { return m_fRelative; }
  void VSetEndPointAdjust(BOOL fAdjust) { m_fAdjustEndPoint = fAdjust; }
  int IGetPolygonMode() const { return m_iPolygon; }
  int IGetScreenedVectorType() const { return m_iScreenType; }
  const RECTL& RclInputWindow() const { return m_rclWindow; }
  BOOL BIsRotated() const { return m_fRotated; }
  LONG LResolution() const { return m_iResolution; }
  LONG LPlotWidth() const { return m_lPlotWidth; }
  LONG LPlotLength() const { return m_lPlotLength; }
  CPenTable& PenTable() { return m_pens; }

  // ---- plot and page
  // "BP5,1" (or with the plot name), "INWU0NP256".
  void VBeginPlot(LPCWSTR pszName);
  // PS, RO, IP, IR and SC of the first page of a plot.
  void VSetupPlot();
  // "WU0NP256", FR, then RO, IP, IR and SC of a later page of the same plot.
  void VAdvancePlot();
  void VWritePlotSize();
  void VSetRotation(int iAngle);
  void VAdvanceFrame(LONG lLength);
  void VSetQuality(int iLevel);
  void VSetPenCount(int cPens);
  void VSetCutter(BOOL fCut);
  void VEndPage(LONG cCopies, BOOL fEject);
  // Drops the page: ";BP4,0PG;".
  void VDiscardPage();

  // ---- scaling and windows
  void VSetScalingPoints(const POINTL* pP1, const POINTL* pP2);
  void VSetRelativeP1(const POINTL* pP1, const POINTL* pP2);
  void VSetScale(LONG xMin, LONG xMax, LONG yMin, LONG yMax);
  void VSetInputWindow(const RECTL* prcl);
  void VSetAnchor(const POINTL* ppt);
  void VSetPixelPlacement(int iMode, BOOL fRewriteWindow);
  void VSetTransparency(int iMode);
  void VSetMergeControl(DWORD dwRop);

  // ---- lines and pens
  void VSetLineJoin(int iJoin);
  void VSetLineEnds(int iEnds);
  void VSetMiterLimit(LONG lThousandths);
  void VSetLineType(const LINETYPE* pType);
  void VSetScreenedVectors(int iType, int iOption);
  void VSetFillType(int iType, int iOption);
  void VSelectSolidPen(LONG lColor, LONG lWidth);
  void VSetPenColor(int iPen, LONG lColor);
  void VSetPenWidth(int iPen, LONG lWidth);
  void VSelectPen(int iPen);
  void VDefinePens(const DWORD* pColors, int cColors, int iFirst);

  // ---- drawing
  void VMoveTo(const POINTL* ppt);
  void VFillRectangles(const RECTL* prcl, DWORD cRects, BOOL fLinesAllowed);
  void VBezierTo(DWORD cPoints, const POINTL* ppt);
  void VSetPolygonMode(int iMode);
  void VFillPolygon(int iFillMode);
  void VEdgePolygon();
  void VDefineRasterFill(int iIndex, LONG cx, LONG cy);
  void VWriteRasterFillRow(const BYTE* pbRow);

  // ---- language switching
  // ESC "%1B", then the page's transparency mode.
  void VEnterFromPcl();
  // ";" when PE is open.
  void VClosePE();

  // ---- number formats (exposed for the tests of the page device)
  // Width in device pixels as thousandths of a millimetre at the resolution.
  static LONG LPenWidthThousandths(LONG lWidth, LONG lResolution);
  // Thousandths of a millimetre as text with two decimals, truncated.
  static std::string SMillimetres(LONG lThousandths);
  // A signed number in the polyline-encoded form.
  static void VAppendEncoded(std::string& s, LONG n);

 protected:
  // A point in plotter units, absolute or relative to the current position.
  POINTL PtTransform(const POINTL& pt, BOOL fRelative);
  void VWrite(const std::string& s);
  void VOpenPE();
  void VWriteWindow(const RECTL& rcl);

  LONG m_lPlotWidth = 8636;
  LONG m_lPlotLength = 11176;
  int m_iPlotRotation = 90;
  CPenTable m_pens;
  RECTL m_rclWindow;
  POINTL m_ptP1;
  POINTL m_ptP2;
  LONG m_scale[4];  // x min, y min, x max, y max
  BOOL m_fRotated = FALSE;
  BOOL m_fRelative = FALSE;
  LONG m_iResolution = 300;
  LONG m_cxPrintable = 0;
  POINTL m_ptOrigin = {0, 0};
  int m_iPixelPlacement = 0;
  int m_iPen = -1;
  int m_iJoin = -1;
  int m_iEnds = -1;
  LONG m_lMiterLimit = 5000;
  BOOL m_fAdjustEndPoint = TRUE;
  int m_iTransparency = 1;
  BOOL m_fPEOpen = FALSE;
  BOOL m_fRectGroup = FALSE;
  int m_iPolygon = 2;
  POINTL m_ptPolygonStart = {0, 0};
  int m_iLineType = 0;
  struct USERLINE {
    int iPattern;  // 5 or 6; -1 free
    LONG lTotal;
    DWORD dwStyle;
    DWORD dwWidth;
    DWORD cElements;
    LONG alElements[20];
  };
  USERLINE m_userLines[2];
  LONG m_lRasterFillWidth = 0;
  int m_iScreenType = 0;
  int m_iScreenOption = 0;
  int m_iFillType = 1;
  int m_iFillOption = 0;
};
