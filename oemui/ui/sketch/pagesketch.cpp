// The page sketch control: defaults, the state record, the window choice,
// the paint pipeline and the helpers every drawing routine shares (colours,
// background, bitmaps of the resource module, rotation, focus).
#include "oemui/ui/sketch/pagesketch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "oemui/ui/sketch/sketchgdi.h"
#include "common/scalerange.h"

using cvx::sketch::GdiObject;
using cvx::sketch::MemoryDC;
using cvx::sketch::Selection;

namespace {

// Brown tones of the sepia palette, by luminance / 8.
constexpr BYTE kSepiaRamp[32][3] = {
    {0, 0, 0},       {6, 2, 0},       {20, 7, 0},      {36, 15, 0},     {55, 26, 3},     {74, 39, 10},
    {90, 53, 19},    {104, 67, 29},   {115, 79, 40},   {127, 91, 52},   {139, 103, 64},  {149, 111, 72},
    {158, 116, 78},  {167, 125, 87},  {174, 129, 92},  {182, 135, 101}, {191, 144, 111}, {198, 153, 122},
    {201, 158, 130}, {206, 167, 141}, {209, 174, 149}, {214, 183, 160}, {217, 188, 166}, {221, 194, 174},
    {224, 200, 180}, {228, 205, 187}, {230, 210, 193}, {233, 214, 199}, {237, 220, 207}, {242, 231, 221},
    {249, 244, 240}, {255, 255, 255}};

int ClampChannel(int c) { return std::clamp(c, 0, 255); }

// A decimal number at the start of a text ("36", " 42.5in", "-1e2");
// 0.0 when the text starts with none.
double ParseLeadingDecimal(LPCWSTR p) {
  // A null text counts as one without a number, so VSetRollLimits may pass on whatever pointer it
  // finds.
  if (!p) return 0.0;
  while (*p == u' ' || *p == u'\t') ++p;
  bool negative = false;
  // The sign is read and stepped over in one go; a plus leaves negative false.
  if (*p == u'+' || *p == u'-') negative = *p++ == u'-';
  double value = 0.0;
  bool digits = false;
  while (*p >= u'0' && *p <= u'9') {
    value = value * 10.0 + (*p++ - u'0');
    digits = true;
  }
  if (*p == u'.') {
    ++p;
    // Each further digit weighs a tenth of the one before: "42.5" adds 5 * 0.1 to 42.
    double scale = 0.1;
    while (*p >= u'0' && *p <= u'9') {
      value += (*p++ - u'0') * scale;
      scale /= 10.0;
      digits = true;
    }
  }
  // Without a digit on either side of the point, as in "-" or ".", the result is plain 0.0 and an
  // exponent is not looked at.
  if (!digits) return 0.0;
  if (*p == u'e' || *p == u'E') {
    // The exponent is read through a second pointer and counts only if a digit follows, so "42em"
    // stays 42.
    LPCWSTR q = p + 1;
    bool negExp = false;
    if (*q == u'+' || *q == u'-') negExp = *q++ == u'-';
    if (*q >= u'0' && *q <= u'9') {
      // The exponent stops growing at 400, which keeps the int from overflowing on a long run of
      // digits and is still beyond the range of a double.
      int e = 0;
      while (*q >= u'0' && *q <= u'9') e = std::min(e * 10 + (*q++ - u'0'), 400);
      value *= std::pow(10.0, negExp ? -e : e);
    }
  }
  // "1e400" becomes infinite and "0e400" becomes 0 times infinity, which is not a number; both end
  // up as 0.0.
  if (!std::isfinite(value)) value = 0.0;
  return negative ? -value : value;
}

}  // namespace

// The roll and page limits are set here and not in VSetDefaults, so a later call of VSetDefaults
// keeps the limits that VSetRollLimits has read.
CCVPageSketch::CCVPageSketch() {
  VSetDefaults();
  m_nRollEndHeight = 25;
  m_nRollEndWidth = 15;
  m_nRollEdge = 2;
  m_nMinExtent = 50;
  m_dMinPageWidth = 8.5;
  m_dMaxPageWidth = 42.0;
  m_dRollRealWidth = 42.0;
  m_dRollWidth = 42.0;
  m_dMinPageHeight = 11.0;
  m_dMaxPageHeight = 57.32;
}

// Handles are only set to null, not released, so this must not run while a memory DC from
// BCreateMemoryDC is still held.
void CCVPageSketch::VSetDefaults() {
  m_hdcMem = m_hdcPaint = m_hdcMarginsPaint = nullptr;
  m_nCellGap = m_nPageInset = 0;
  m_rcPage = m_rcCell = m_rcClient = m_rcSheet = m_rcRoll = RECT{};
  m_hwndPortrait = m_hwndLandscape = m_hwndShown = m_hwndMargins = nullptr;
  m_bPoster = m_bEnvelope = FALSE;
  m_nPosterTiles = 0;
  m_nPaperWidth = m_nPaperHeight = m_nTargetWidth = m_nTargetHeight = 0;
  m_bFitToPaper = m_bScaleToFit = m_bSameSize = FALSE;
  for (BOOL& tile : m_abTiles) tile = TRUE;
  m_nPosterGrid = 0;
  m_bSepia = m_bCenterOnPage = FALSE;
  m_nOrientation = 1;
  // 0 stands for no orientation chosen yet; VSelectWindow sets 1 or 2 at the next paint.
  m_nShownOrientation = 0;
  // 1 means one-sided: VDrawTwoSidedMarks and VCopyToWindow take every other value as two-sided.
  m_nDuplex = 1;
  m_bFlipUp = FALSE;
  m_nNUpCode = 1;
  m_bPageBorders = FALSE;
  m_nBooklet = m_nPageOrder = 0;
  // CrMapColor lightens colours only for the value 3, so the default draws them at full strength.
  m_nEconomode = 2;
  m_nStaple = m_nPunch = m_nFold = m_nStaplerKind = 0;
  m_nPunchUnit = -1;
  m_bRotate180 = m_bRotate90 = m_bMirror = m_bFoldInward = FALSE;
  m_bAccessoryMarks = TRUE;
  m_nScale = 100;
  m_bWatermarkFirstPageOnly = FALSE;
  m_bFrontCoverFeeder = m_bFrontCover = m_bBackCover = m_bBackCoverFeeder = FALSE;
  m_nShadowX1 = m_nShadowX2 = m_nShadowY1 = m_nShadowY2 = 0;
  lstrcpynW(m_szWatermarkFont, u"Arial", 32);
  lstrcpynW(m_szWatermarkText, u"Confidential", 256);
  m_nWatermarkStyle = 0;
  m_nWatermarkColor = 0;
  m_nWatermarkShade = 0;
  m_nWatermarkAngle = 52;
  m_nWatermarkSize = 100;
  m_bNoWatermark = m_bGrayscale = FALSE;
  m_nLayoutLevel = 3;
  m_bColorDevice = TRUE;
  m_nRows = m_nColumns = 0;
  m_nCellHeight = m_nCellWidth = m_nRowGap = m_nColumnGap = m_nLinePitch = 0;
  m_bBanner = m_bBorderless = m_bContentOrientation = FALSE;
  m_bLargeFormat = FALSE;
  m_nPdl = 0;
  m_bRollFed = m_bSaveRollPaper = m_bAutoCutter = m_bAutorotate = FALSE;
  m_bPrintWithMargins = FALSE;
  m_nMarginKind = 3;
  m_nMarginInsetX = m_nMarginInsetStep = m_nMarginInsetY = 0;
  m_hResourceModule = nullptr;
  m_nMaxExtent = 0;
  m_nDrawnExtent = 0;
  m_bFitsAcrossRoll = FALSE;
}

// Takes over the whole record, overriding some fields by the layout level. The order counts: the
// booklet overrides the pages per sheet, and the scale needs the large format flag and the paper
// sizes stored before it. A null record leaves the state as it was.
void CCVPageSketch::VSetState(const CVSKETCHSTATE* p) {
  if (!p) return;
  const int level = p->nLayoutLevel;
  // 1. as they are
  m_hwndPortrait = p->hwndPortrait;
  m_hwndLandscape = p->hwndLandscape;
  m_hwndMargins = p->hwndMargins;
  m_bLargeFormat = p->bLargeFormat;
  m_nPdl = p->nPdl;
  m_bRollFed = p->bRollFed;
  m_bSaveRollPaper = p->bSaveRollPaper;
  m_bAutoCutter = p->bAutoCutter;
  m_bAutorotate = p->bAutorotate;
  m_bBorderless = p->bBorderless;
  m_bCenterOnPage = p->bCenterOnPage;
  m_nOrientation = p->nOrientation;
  m_nDuplex = p->nDuplex;
  // 2. pages per sheet; a code outside 1..6 is drawn as one page per sheet
  m_nNUpCode = (p->nNUpCode < 1 || p->nNUpCode > 6 || level == 1) ? 1 : p->nNUpCode;
  // 3. page borders
  m_bPageBorders = level == 1 ? FALSE : level == 2 ? TRUE : p->bPageBorders;
  // 4. booklet (two pages per sheet) and page order
  m_nBooklet = level == 1 ? 0 : p->nBooklet;
  if (m_nBooklet < 0 || m_nBooklet > 2) m_nBooklet = 0;
  // A booklet forces code 2 whatever the record asked for, which also makes VSelectWindow show the
  // other orientation.
  if (m_nBooklet != 0) m_nNUpCode = 2;
  // The page order is taken over at level 3 only; at other levels it is 0, which VCopyToWindow
  // treats as left to right.
  m_nPageOrder = level == 3 ? p->nPageOrder : 0;
  if (m_nPageOrder < 0 || m_nPageOrder > 3) m_nPageOrder = 0;
  // 5. finishing, covers, rotation, economode, watermark
  m_nStaple = p->nStaple;
  m_nPunch = p->nPunch;
  m_nFold = p->nFold;
  m_bFoldInward = p->bFoldInward;
  m_nPunchUnit = p->nPunchUnit;
  m_nStaplerKind = p->nStaplerKind;
  m_bFrontCoverFeeder = p->bFrontCoverFeeder;
  m_bFrontCover = p->bFrontCover;
  m_bBackCover = p->bBackCover;
  m_bBackCoverFeeder = p->bBackCoverFeeder;
  m_bRotate180 = p->bRotate180;
  m_bRotate90 = p->bRotate90;
  m_bMirror = p->bMirror;
  m_bAccessoryMarks = p->bAccessoryMarks;
  m_nEconomode = p->nEconomode;
  m_bWatermarkFirstPageOnly = p->bWatermarkFirstPageOnly;
  m_bGrayscale = p->bGrayscale;
  m_nLayoutLevel = level;
  m_bColorDevice = p->bColorDevice;
  m_bNoWatermark = p->bNoWatermark;
  m_bFlipUp = p->bFlipUp;
  m_bSepia = p->bSepia;
  m_bContentOrientation = p->bContentOrientation;
  m_bPoster = p->bPoster;
  m_bEnvelope = p->bEnvelope;
  m_nPosterTiles = p->nPosterTiles;
  m_bBanner = p->bBanner;
  m_nWatermarkShade = p->Watermark.nShade;
  m_nWatermarkColor = p->Watermark.nColor;
  m_nWatermarkStyle = p->Watermark.nStyle;
  m_nWatermarkSize = p->Watermark.nSize;
  m_nWatermarkAngle = p->Watermark.nAngle;
  // The count includes the terminating null, so at most 31 characters of the font name and 255 of
  // the text are kept.
  lstrcpynW(m_szWatermarkFont, p->Watermark.szFont, 32);
  lstrcpynW(m_szWatermarkText, p->Watermark.szText, 256);
  m_bFitToPaper = p->bFitToPaper;
  m_bScaleToFit = p->bScaleToFit;
  m_nPaperWidth = p->nPaperWidth;
  m_nPaperHeight = p->nPaperHeight;
  m_nTargetWidth = p->nTargetWidth;
  m_nTargetHeight = p->nTargetHeight;
  // 6. scale
  m_nScale = LCVScaleInRange(p->nScale, m_bLargeFormat != 0);
  if (!m_bLargeFormat && level == 1) m_nScale = 100;
  // 7. printing on another paper; the ratios need both papers' sizes
  m_bSameSize = FALSE;
  if (m_bFitToPaper) {
    if (m_nPaperWidth > 0 && m_nPaperHeight > 0 && m_nTargetWidth > 0 && m_nTargetHeight > 0) {
      // For a paper of 8500 x 11000 and a target of 5500 x 8500 the height ratio is 77.27 and the
      // width ratio 64.7; the smaller one lets both sides fit, and the cast cuts it to 64.
      float heightRatio = (float)m_nTargetHeight * 100.0f / (float)m_nPaperHeight;
      float widthRatio = (float)m_nTargetWidth * 100.0f / (float)m_nPaperWidth;
      m_bSameSize = heightRatio == 100.0f && widthRatio == 100.0f;
      float smaller = std::min(heightRatio, widthRatio);
      // The limit is tested before the cast, because converting a float too large for an int is
      // undefined.
      m_nScale = smaller < 100000.0f ? (int)smaller : 100000;
    } else {
      m_nScale = 100;
    }
    // Without scaling to fit the picture stays at 100, but m_bSameSize keeps the result of the
    // comparison.
    if (!m_bScaleToFit) m_nScale = 100;
  }
  // 8.
  if (m_bLargeFormat && m_bFitToPaper) m_nScale = 100;
  // 9. poster grid and the flags it reads
  m_nPosterGrid = p->nPosterGrid;
  // The inner limit keeps the product small for a large grid: 50000 gives 50000 * 25 instead of
  // 50000 squared. A grid of 3 gives 9 tiles, 6 gives 36 cut to 25, and zero or less gives none.
  int tiles = m_nPosterGrid > 0 ? std::min(m_nPosterGrid * std::min(m_nPosterGrid, 25), 25) : 0;
  // Entries past the count keep their earlier values.
  for (int i = 0; i < tiles; ++i) m_abTiles[i] = p->abTiles[i];
  // 10.
  m_bPrintWithMargins = p->bPrintWithMargins;
  m_nMarginKind = p->nMarginKind;
}

// Gives the rectangle around two controls in the client coordinates of the dialog, with a border
// of 10 on each side, and returns its right edge. The result is 0 with an empty rectangle if
// neither control can be measured, and 0 alone if pRect is null.
int CCVPageSketch::VGetInvalidateRect(HWND hDlg, int idFirst, int idSecond, RECT* pRect) {
  if (!pRect) return 0;
  RECT u{};
  bool any = false;
  for (int id : {idFirst, idSecond}) {
    HWND item = GetDlgItem(hDlg, id);
    RECT r;
    if (!item || !GetWindowRect(item, &r)) continue;
    // A RECT is passed as its two corner points; the null source window stands for the screen, in
    // whose coordinates GetWindowRect answers.
    MapWindowPoints(nullptr, hDlg, reinterpret_cast<POINT*>(&r), 2);
    if (any)
      UnionRect(&u, &u, &r);
    else
      u = r;
    any = true;
  }
  if (!any) {
    *pRect = RECT{};
    return 0;
  }
  InflateRect(&u, 10, 10);
  *pRect = u;
  return u.right;
}

// A null argument keeps the limit already held, while a text without a leading number sets it to
// 0.0.
void CCVPageSketch::VSetRollLimits(LPCWSTR* ppszMinWidth, LPCWSTR* ppszMaxWidth, LPCWSTR* ppszRollWidth,
                                   LPCWSTR* ppszMinHeight, LPCWSTR* ppszMaxHeight) {
  auto parse = [](LPCWSTR* pp, double* out) {
    if (pp) *out = ParseLeadingDecimal(*pp);
  };
  parse(ppszMinWidth, &m_dMinPageWidth);
  parse(ppszMaxWidth, &m_dMaxPageWidth);
  parse(ppszRollWidth, &m_dRollRealWidth);
  parse(ppszMinHeight, &m_dMinPageHeight);
  parse(ppszMaxHeight, &m_dMaxPageHeight);
  // Runs even when no roll width was passed, so m_dRollWidth then goes back to the last real
  // width.
  m_dRollWidth = m_dRollRealWidth;
}

// ------------------------------------------------------------ colours

COLORREF CCVPageSketch::CrMapColor(int r, int g, int b) const {
  r = ClampChannel(r);
  g = ClampChannel(g);
  b = ClampChannel(b);
  // Halves the distance of each channel to white: 0 becomes 255 - 127 = 128, and 255 stays 255.
  // Clamping first keeps the result within a byte.
  if (m_nEconomode == 3) {
    r = 255 - (255 - r) / 2;
    g = 255 - (255 - g) / 2;
    b = 255 - (255 - b) / 2;
  }
  return RGB(r, g, b);
}

// The weights add up to 100 and the 50 rounds to nearest, so y lies in 0..255 and y >> 3 in 0..31.
// Pure red gives 7700 / 100 = 77, hence entry 9, {127, 91, 52}. The economode lightening of
// CrMapColor is not applied here.
COLORREF CCVPageSketch::CrSepiaColor(int r, int g, int b) {
  int y = (30 * ClampChannel(r) + 59 * ClampChannel(g) + 11 * ClampChannel(b) + 50) / 100;
  const BYTE* e = kSepiaRamp[std::clamp(y >> 3, 0, 31)];
  return RGB(e[0], e[1], e[2]);
}

int CCVPageSketch::IRoundSketch(double v) {
  long long whole = (long long)v;
  long long firstDecimal = (long long)(v * 10.0) % 10;
  return (int)(firstDecimal >= 4 ? whole + 1 : whole);
}

// ------------------------------------------------------------ window and buffers

void CCVPageSketch::VSelectWindow() {
  m_nShownOrientation = m_nOrientation;
  // Codes 2 and 4 turn the sheet, so the window of the other orientation is shown; m_nOrientation
  // itself keeps the requested value.
  if (m_nNUpCode == 2 || m_nNUpCode == 4) m_nShownOrientation = m_nOrientation == 1 ? 2 : 1;
  HWND shown = m_nShownOrientation == 1 ? m_hwndPortrait : m_hwndLandscape;
  HWND hidden = shown == m_hwndPortrait ? m_hwndLandscape : m_hwndPortrait;
  m_hwndShown = shown;
  // If both handles name the same window, hidden equals shown and the window must not be hidden.
  if (hidden && hidden != shown) ShowWindow(hidden, SW_HIDE);
  ShowWindow(shown, SW_SHOW);
}

// The colour behind the sketch. The button paints no background of its
// own, so what shows at its place is the dialog's: read there (at the
// button's (200, 100), else (1, 1), else its bottom-right pixel), falling
// back to the button itself and then to the 3-D face colour.
COLORREF CCVPageSketch::CrBackground() {
  const POINT probes[3] = {{200, 100}, {1, 1}, {m_rcClient.right - 1, m_rcClient.bottom - 1}};
  HWND parent = GetParent(m_hwndShown);
  for (HWND from : {parent, m_hwndShown}) {
    if (!from) continue;
    HDC dc = GetDC(from);
    if (!dc) continue;
    COLORREF c = CLR_INVALID;
    for (POINT p : probes) {
      // p is a copy, so the probes remain in button coordinates for the second pass, which reads
      // the button itself and needs no mapping.
      if (from != m_hwndShown) MapWindowPoints(m_hwndShown, from, &p, 1);
      // GetPixel yields CLR_INVALID for a point outside the clipping region, which moves the
      // search on to the next probe.
      c = GetPixel(dc, p.x, p.y);
      if (c != CLR_INVALID) break;
    }
    ReleaseDC(from, dc);
    if (c != CLR_INVALID) return c;
  }
  return GetSysColor(COLOR_BTNFACE);
}

void CCVPageSketch::VFillBackground(HDC hdc) {
  // The square of the client width; a window taller than wide gets its whole
  // height too, so no part of the buffer is left unpainted.
  int side = std::max(m_rcClient.right - m_rcClient.left, m_rcClient.bottom - m_rcClient.top);
  // The selection is declared after the brush and therefore ends before it, as a brush should not
  // be deleted while it is selected.
  GdiObject brush(CreateSolidBrush(CrBackground()));
  Selection sel(hdc, brush.get());
  PatBlt(hdc, 0, 0, side, side, PATCOPY);
}

// Needs m_hwndShown and m_hdcPaint, and for large format also m_rcSheet, so VPaint calls it after
// VSelectWindow, VComputeSheetRect and BeginPaint. It also refreshes m_rcClient, which the
// background, layout copy and rotation code read.
BOOL CCVPageSketch::BCreateMemoryDC() {
  GetClientRect(m_hwndShown, &m_rcClient);
  int w = m_rcClient.right - m_rcClient.left, h = m_rcClient.bottom - m_rcClient.top;
  if (m_bLargeFormat) {
    // The buffer reaches from the origin to the far corner of the sheet, because the sheet is
    // drawn at its own coordinates and not moved to 0, 0.
    w = m_rcSheet.right;
    h = m_rcSheet.bottom;
  }
  if (w <= 0 || h <= 0) return FALSE;
  m_hdcMem = CreateCompatibleDC(m_hdcPaint);
  if (!m_hdcMem) return FALSE;
  // Made from the paint DC: a new memory DC holds a monochrome bitmap, and a bitmap compatible
  // with it would be monochrome too.
  HBITMAP bmp = CreateCompatibleBitmap(m_hdcPaint, w, h);
  if (!bmp) {
    DeleteDC(m_hdcMem);
    m_hdcMem = nullptr;
    return FALSE;
  }
  SelectObject(m_hdcMem, bmp);  // the DC's own 1x1 bitmap comes back in VDeleteMemoryDC
  VFillBackground(m_hdcMem);
  return TRUE;
}

void CCVPageSketch::VDeleteMemoryDC() {
  // VPaint calls this even when no buffer could be made, so a null DC is a normal case.
  if (!m_hdcMem) return;
  SelectClipRgn(m_hdcMem, nullptr);
  // Selecting a fresh 1x1 bitmap hands back ours, which can then be deleted.
  HBITMAP placeholder = CreateBitmap(1, 1, 1, 1, nullptr);
  HGDIOBJ ours = SelectObject(m_hdcMem, placeholder);
  DeleteDC(m_hdcMem);
  if (ours) DeleteObject(ours);
  // The placeholder is selected until DeleteDC, so it can be deleted only after that call.
  if (placeholder) DeleteObject(placeholder);
  m_hdcMem = nullptr;
}

// ------------------------------------------------------------ bitmaps

void CCVPageSketch::VGetSketchBitmapRect(int nId, RECT* pRect) {
  *pRect = RECT{};
  // Without a module or a bitmap of this number the caller gets the empty rectangle set above.
  HBITMAP bmp = m_hResourceModule ? LoadBitmapW(m_hResourceModule, MAKEINTRESOURCEW(nId)) : nullptr;
  if (!bmp) return;
  BITMAP bm{};
  if (GetObjectW(bmp, sizeof bm, &bm)) *pRect = RECT{0, 0, bm.bmWidth, bm.bmHeight};
  DeleteObject(bmp);
}

// The bitmap with the background around its top-left pixel left out: that
// area is flooded with a key colour, a mask is made from the key, and the
// destination is combined as dest ^ bitmap & mask ^ bitmap.
void CCVPageSketch::VDrawTransparentBitmap(int nId, int x, int y) {
  if (!m_hResourceModule || !m_hdcMem) return;
  GdiObject image(LoadBitmapW(m_hResourceModule, MAKEINTRESOURCEW(nId)));
  // The same bitmap is loaded twice, because flooding changes one copy while the other must keep
  // its colours for the combination.
  GdiObject keyed(LoadBitmapW(m_hResourceModule, MAKEINTRESOURCEW(nId)));
  if (!image || !keyed) return;
  BITMAP bm{};
  if (!GetObjectW(image.get(), sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return;
  const int w = bm.bmWidth, h = bm.bmHeight;
  // A COLORREF holds blue, green and red from the high byte down, so this is red 128, green 128,
  // blue 0.
  constexpr COLORREF kKey = 0x008080;
  MemoryDC imageDc(m_hdcMem), keyedDc(m_hdcMem), maskDc(m_hdcMem), workDc(m_hdcMem);
  GdiObject mask(CreateBitmap(w, h, 1, 1, nullptr));
  GdiObject work(CreateCompatibleBitmap(m_hdcMem, w, h));
  if (!imageDc || !keyedDc || !maskDc || !workDc || !mask || !work) return;
  Selection s1(imageDc.get(), image.get());
  Selection s2(keyedDc.get(), keyed.get());
  Selection s3(maskDc.get(), mask.get());
  Selection s4(workDc.get(), work.get());
  {
    GdiObject flood(CreateSolidBrush(kKey));
    Selection sb(keyedDc.get(), flood.get());
    COLORREF corner = GetPixel(keyedDc.get(), 0, 0);
    // Only the area connected to the corner is filled; pixels of the same colour enclosed by the
    // drawing stay visible. Pixels that already have the key colour become transparent as well.
    ExtFloodFill(keyedDc.get(), 0, 0, corner, FLOODFILLSURFACE);
  }
  // When a colour bitmap is copied to a monochrome one, pixels of the source's background colour
  // become 1 and the others 0. The mask is thus 1 where the destination shall show through.
  SetBkColor(keyedDc.get(), kKey);
  BitBlt(maskDc.get(), 0, 0, w, h, keyedDc.get(), 0, 0, SRCCOPY);
  BitBlt(workDc.get(), 0, 0, w, h, m_hdcMem, x, y, SRCCOPY);
  // The work bitmap now holds dest ^ bitmap. Where the mask is 1 the AND keeps it, and the second
  // XOR gives dest back; where the mask is 0 the AND clears it, and the second XOR leaves the
  // bitmap.
  BitBlt(workDc.get(), 0, 0, w, h, imageDc.get(), 0, 0, SRCINVERT);
  // These colours turn mask bits 0 into black and 1 into white when the mask is copied to a colour
  // bitmap, which the AND relies on.
  SetTextColor(workDc.get(), RGB(0, 0, 0));
  SetBkColor(workDc.get(), RGB(255, 255, 255));
  BitBlt(workDc.get(), 0, 0, w, h, maskDc.get(), 0, 0, SRCAND);
  BitBlt(workDc.get(), 0, 0, w, h, imageDc.get(), 0, 0, SRCINVERT);
  BitBlt(m_hdcMem, x, y, w, h, workDc.get(), 0, 0, SRCCOPY);
}

// ------------------------------------------------------------ rotation

void CCVPageSketch::VSetRotation(double dAngle, HDC hdcSource, int dx, int dy) {
  BITMAP bm{};
  HGDIOBJ bmp = GetCurrentObject(hdcSource, OBJ_BITMAP);
  if (bmp) GetObjectW(bmp, sizeof bm, &bm);
  const float pi = 3.1415925f;
  const float rad = (float)dAngle * pi / 180.0f;
  const int cw = m_rcClient.right - m_rcClient.left, ch = m_rcClient.bottom - m_rcClient.top;
  // SetWorldTransform works only in the advanced graphics mode.
  SetGraphicsMode(m_hdcPaint, GM_ADVANCED);
  // Moves the pivot to the origin. For a client width of 200 and a bitmap width of 100 its x is
  // 200 - 50 = 150. The turn follows, and move2 then puts the pivot at dx, dy.
  XFORM move1{1, 0, 0, 1, (FLOAT)(-(cw - bm.bmWidth / 2)), (FLOAT)(-(ch - bm.bmHeight / 2))};
  // With y growing downwards, a positive angle turns clockwise.
  XFORM turn{std::cos(rad), std::sin(rad), -std::sin(rad), std::cos(rad), 0, 0};
  XFORM move2{1, 0, 0, 1, (FLOAT)dx, (FLOAT)dy};
  XFORM t1, t2;
  // CombineTransform applies its first matrix before its second, so the order move, turn, move
  // back must be kept.
  CombineTransform(&t1, &move1, &turn);
  CombineTransform(&t2, &t1, &move2);
  SetWorldTransform(m_hdcPaint, &t2);
}

// Uses an angle of 0 and the pivot itself as the target, so both moves cancel out and the
// transform is the identity. The DC stays in the advanced graphics mode.
void CCVPageSketch::VResetRotation(HDC hdcSource) {
  BITMAP bm{};
  HGDIOBJ bmp = GetCurrentObject(hdcSource, OBJ_BITMAP);
  if (bmp) GetObjectW(bmp, sizeof bm, &bm);
  const int cw = m_rcClient.right - m_rcClient.left, ch = m_rcClient.bottom - m_rcClient.top;
  VSetRotation(0.0, hdcSource, cw - bm.bmWidth / 2, ch - bm.bmHeight / 2);
}

// ------------------------------------------------------------ paint

void CCVPageSketch::VDrawSheet() {
  if (m_bLargeFormat && m_bSaveRollPaper) {
    VDrawSaveRollSheet();
    return;
  }
  // For a banner or fold 3 no plain sheet is drawn here.
  if (m_bBanner || m_nFold == 3) return;
  Selection brush(m_hdcMem, GetStockObject(WHITE_BRUSH));
  GdiObject pen(CreatePen(PS_SOLID, 1, CrMapColor(0, 0, 0)));
  Selection sp(m_hdcMem, pen.get());
  Rectangle(m_hdcMem, m_rcSheet.left, m_rcSheet.top, m_rcSheet.right, m_rcSheet.bottom);
}

void CCVPageSketch::VDrawTwoSidedMarks() {
  // A booklet gets its fold and the duplex mark whatever m_nDuplex says.
  if (m_nBooklet != 0) {
    VDrawBookletFold();
    VDrawDuplexMark();
  } else if (m_nDuplex != 1) {
    // The binding edge is left out only when staple, punch and fold are all set.
    if (m_nStaple == 0 || m_nPunch == 0 || m_nFold == 0) VDrawBindingEdge();
    VDrawDuplexMark();
  }
}

void CCVPageSketch::VDrawFinishing() {
  // An out-of-range code is reset in the member itself and so stays 0 until the next VSetState;
  // the punch code below is treated likewise.
  if (m_nStaple < 0 || m_nStaple > 13) m_nStaple = 0;
  if (m_nStaple > 0) {
    // Code 9 is tested before the stapler kind, so stitch marks appear with every kind.
    if (m_nStaple == 9)
      VDrawStitchMarks();
    else if (m_nStaplerKind == 1)
      VDrawStaplerUnitStaple();
    else if (m_nStaplerKind == 2) {
      // Without accessory marks kind 2 draws no staple here at all; it does not fall through to
      // VDrawStaples.
      if (m_bAccessoryMarks) VDrawMailboxStaple();
    } else
      VDrawStaples();
  }
  if (m_nPunch < 0 || m_nPunch > 3) m_nPunch = 0;
  if (m_nPunch > 0) {
    VDrawPunchHoles();
    // For staple codes 1 and 10 the staples are drawn after the holes, whichever branch above ran,
    // so that they lie on top.
    if (m_nStaple == 1 || m_nStaple == 10) VDrawStaples();
  }
  if (m_nFold > 0) VDrawFoldLines();
}

void CCVPageSketch::VCopyToWindow() {
  const int cw = m_rcClient.right - m_rcClient.left, ch = m_rcClient.bottom - m_rcClient.top;
  // The button is not erased for us: clear the last picture first.
  VFillBackground(m_hdcPaint);
  if (m_bRotate90) {
    // A quarter turn clockwise, moved so that the right and bottom edges of
    // the turned picture meet those of the client area.
    SetGraphicsMode(m_hdcPaint, GM_ADVANCED);
    // Maps x, y to cw - y, x + ch - cw. In a client area of 200 x 300 the point 0, 0 goes to 200,
    // 100 and 200, 0 goes to 200, 300. It is set after the background fill, which would otherwise
    // be turned and moved too.
    XFORM quarter{0, 1, -1, 0, (FLOAT)cw, (FLOAT)(ch - cw)};
    SetWorldTransform(m_hdcPaint, &quarter);
  }
  if (m_bBanner) {
    BitBlt(m_hdcPaint, m_rcPage.left, m_rcPage.top, m_rcPage.right - m_rcPage.left, m_rcPage.bottom - m_rcPage.top,
           m_hdcMem, m_rcPage.left, m_rcPage.top, SRCCOPY);
    return;
  }
  const bool rightToLeft = m_nPageOrder == 2 || m_nPageOrder == 3;
  int x1 = m_nShadowX1, x2 = m_nShadowX2;
  const int y1 = m_nShadowY1, y2 = m_nShadowY2;
  // From right to left the horizontal offsets change sides; a booklet keeps them as they are.
  if (rightToLeft && m_nBooklet == 0) {
    x1 = -x1;
    x2 = -x2;
  }
  const bool frontCover = m_bFrontCover || m_bFrontCoverFeeder;
  const bool twoSided = m_nDuplex != 1;
  int mx = 0, my = 0;
  // mx and my say how far before the sheet's corner the copy starts. With offsets 3 and 4,
  // two-sided printing from left to right gives mx = 7, so a sheet at 20 is copied from 13.
  if (m_bBackCoverFeeder || twoSided || (rightToLeft && frontCover)) {
    if (m_bBackCover || twoSided) {
      mx = x1 + x2;
      my = y1 + y2;
    } else {
      mx = x1;
      my = y1;
    }
  } else if (m_bBackCover || rightToLeft) {
    mx = x1;
    my = y1;
  }
  // mx is added here and taken off x below, so the far edge stays at the sheet's edge until the
  // next step moves it.
  int w = m_rcSheet.right - m_rcSheet.left + mx, h = m_rcSheet.bottom - m_rcSheet.top + my;
  if (frontCover || rightToLeft) {
    w += x1 + x2;
    h += y1 + y2;
  }
  int x = m_rcSheet.left - mx, y = m_rcSheet.top - my;
  // Source and destination use the same coordinates; a quarter turn comes only from the transform
  // of the paint DC.
  BitBlt(m_hdcPaint, x, y, w, h, m_hdcMem, x, y, SRCCOPY);
}

void CCVPageSketch::VDrawFocusRect() {
  HWND focus = GetFocus();
  if (!focus || (focus != m_hwndPortrait && focus != m_hwndLandscape)) return;
  RECT r;
  if (m_bLargeFormat) {
    // Drops any transform left on the paint DC, since this frame is given in client coordinates.
    // In the other branch a quarter turn remains in force and the frame turns with the picture.
    ModifyWorldTransform(m_hdcPaint, nullptr, MWT_IDENTITY);
    r = m_rcClient;
    r.right += 7;
    r.bottom += 27;
  } else {
    r = m_rcPage;
    InflateRect(&r, 9, 9);
  }
  // DrawFocusRect works by XOR, so drawing it twice at one place would remove it; it is drawn
  // once, after the picture.
  DrawFocusRect(m_hdcPaint, &r);
}

// Everything up to GdiFlush is built in the memory DC and then brought to the window in one step.
// Later drawings cover earlier ones, so the order of the calls is also the stacking order.
void CCVPageSketch::VPaint() {
  if (!IsWindow(m_hwndPortrait) || !IsWindow(m_hwndLandscape)) return;
  // Must come first: it sets m_hwndShown, which BeginPaint, BCreateMemoryDC and EndPaint use.
  VSelectWindow();
  VComputeSheetRect();
  PAINTSTRUCT ps{};
  m_hdcPaint = BeginPaint(m_hwndShown, &ps);
  if (!m_hdcPaint) return;
  // If no buffer can be made nothing is drawn, but EndPaint still runs, so the window does not
  // keep asking to be painted.
  if (BCreateMemoryDC()) {
    VComputeLayout();
    VComputeShadowOffsets();
    VDrawBackCovers();
    VDrawSheet();
    VSetMarginInsets();
    VDrawPages();
    if (m_bLargeFormat && !m_bRollFed) VComputeSheetFeed();
    // Mirroring comes after the pages and before the marks, staples, holes and front covers, which
    // are therefore drawn unmirrored.
    if (m_bMirror) VMirror();
    VDrawTwoSidedMarks();
    VDrawFinishing();
    VDrawFrontCovers();
    // GDI may batch calls; this completes them before the buffer is read.
    GdiFlush();
    if (m_bLargeFormat)
      VDrawRoll();
    else
      VCopyToWindow();
    VDrawFocusRect();
  }
  EndPaint(m_hwndShown, &ps);
  VDeleteMemoryDC();
  // The DC is no longer valid after EndPaint, so the member must not keep it.
  m_hdcPaint = nullptr;
}
