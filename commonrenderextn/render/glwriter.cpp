// The CV-GL/2 command writer and the pen palette (see glwriter.h).
#include "commonrenderextn/render/glwriter.h"

#include <cstdlib>
#include <cstring>

#include "common/cvcommon.h"
#include "commonrenderextn/frontend/rendersettings.h"
#include "platform/windows.h"

namespace {

// Marks the cached window, scaling points and scale as unknown. The setters skip a command whose
// values equal the cache, so after a reset real coordinates differ from it and get written.
constexpr LONG kInvalid = -1000;
constexpr size_t kMaxPlotName = 64;

std::string Num(long long n) { return std::to_string(n); }

}  // namespace

// ---------------------------------------------------------------- pen table
CPenTable::CPenTable(CVectorWriter* pOwner) : m_pOwner(pOwner) { VReset(); }

// Touches the table alone and sends nothing, so it is usable from the constructor, where the
// owning writer is not yet built. Handing out starts at pen 2; pens 0 and 1 stay outside the
// search and the reuse cycle.
void CPenTable::VReset() {
  for (ENTRY& e : m_entries) e = ENTRY{-1, -9999};
  m_cUsed = 2;
  m_iNextReuse = 2;
  m_cCapacity = kCapacity;
}

// Returns the lowest pen from 2 up that agrees on the attributes named in dwFlags; the others are
// ignored, so with PEN_COLOR alone a pen of any width matches. Failing that, it takes the next
// unused slot, and once the table is full it recycles slots in turn.
int CPenTable::ISelectPen(LONG lColor, LONG lWidth, DWORD dwFlags) {
  if (lWidth < 0) lWidth = 0;
  int pen = -1;
  for (int i = 2; i < m_cUsed; ++i) {
    if ((dwFlags & PEN_COLOR) && m_entries[i].lColor != lColor) continue;
    if ((dwFlags & PEN_WIDTH) && m_entries[i].lWidth != lWidth) continue;
    pen = i;
    break;
  }
  if (pen < 0) {
    if (m_cUsed < m_cCapacity) {
      pen = m_cUsed;
    } else {
      pen = m_iNextReuse;
      if (++m_iNextReuse > m_cCapacity - 1) m_iNextReuse = 2;
    }
    // Defining comes before selecting: the PC and PW commands close the PE list, and VSelectPen
    // may then open it again. This call also moves m_cUsed past a newly taken slot.
    VSetPen(pen, lColor, lWidth, dwFlags);
  }
  m_pOwner->VSelectPen(pen);
  return pen;
}

void CPenTable::VSetPen(int iPen, LONG lColor, LONG lWidth, DWORD dwFlags) {
  if (iPen < 0 || iPen >= m_cCapacity) return;
  ENTRY& e = m_entries[iPen];
  // Attributes the pen already has are dropped here, so a recycled pen costs only the commands for
  // what changed. An attribute not named in dwFlags keeps its earlier value in the entry.
  if ((dwFlags & PEN_COLOR) && e.lColor == lColor) dwFlags &= ~PEN_COLOR;
  if ((dwFlags & PEN_WIDTH) && e.lWidth == lWidth) dwFlags &= ~PEN_WIDTH;
  if (dwFlags & PEN_COLOR) {
    e.lColor = lColor;
    m_pOwner->VSetPenColor(iPen, lColor);
  }
  if (dwFlags & PEN_WIDTH) {
    e.lWidth = lWidth;
    m_pOwner->VSetPenWidth(iPen, lWidth);
  }
  // A pen set beyond the used range pulls the range up with it: setting pen 9 while m_cUsed is 2
  // makes it 10, and the next new pen is then 10, not 2.
  if (iPen >= m_cUsed) m_cUsed = iPen + 1;
}

void CPenTable::VDefinePens(const DWORD* pColors, int cColors, int iFirst) {
  if (pColors == nullptr || cColors < 0 || iFirst < 0) return;
  for (int i = 0; i < cColors; ++i) VSetPen(iFirst + i, (LONG)pColors[i], 0, PEN_COLOR);
}

// ---------------------------------------------------------------- writer
CVectorWriter::CVectorWriter() : m_pens(this) {
  memset(m_userLines, 0, sizeof m_userLines);
  VReset(nullptr);
}

void CVectorWriter::VReset(CRenderSettings* pSettings) {
  if (pSettings == nullptr) {
    VResetPage(nullptr);
    return;
  }
  VECTORPAGE page{};
  // The low word of the resolution pair serves both axes.
  page.iResolution = pSettings->QGetResolutionPair() & 0xFFFF;
  SIZEPAIR printable{0, 0};
  pSettings->VGetPrintableSize(&printable);
  page.cxPrintable = printable.cx;
  page.cyPrintable = printable.cy;
  page.fRotated = pSettings->IGetBandDirection() != 0;
  VResetPage(&page);
}

// Sets the state that the setters compare against, without writing any command. An open PE list is
// merely forgotten, so it has to be closed before a reset.
void CVectorWriter::VResetPage(const VECTORPAGE* pPage) {
  if (pPage == nullptr) {
    m_iResolution = 300;
    // Lengths are in plotter units of 1/1016 inch, so the default page is 8636 / 1016 = 8.5 by
    // 11176 / 1016 = 11 inches.
    m_lPlotWidth = 8636;
    m_lPlotLength = 11176;
    m_iPlotRotation = 90;
    m_cxPrintable = 0;
    m_fRotated = FALSE;
  } else {
    m_iResolution = pPage->iResolution > 0 ? pPage->iResolution : 300;
    m_cxPrintable = pPage->cxPrintable;
    m_fRotated = pPage->fRotated;
    LONG a = pPage->fRotated ? pPage->cyPrintable : pPage->cxPrintable;
    LONG b = pPage->fRotated ? pPage->cxPrintable : pPage->cyPrintable;
    // Converts pixels to plotter units: at 300 dpi a value of 2399 gives 2400 * 1016 / 300 = 8128.
    // For a rotated page a and b have been swapped, so the plot width comes from the page height.
    m_lPlotWidth = MulDiv(a + 1, 1016, m_iResolution);
    m_lPlotLength = MulDiv(b + 1, 1016, m_iResolution);
    m_iPlotRotation = m_lPlotLength < m_lPlotWidth ? 180 : 90;
  }
  m_ptOrigin = POINTL{0, 0};
  m_pens.VReset();
  m_iPen = -1;
  m_iPixelPlacement = 0;
  m_iPolygon = 2;
  m_ptPolygonStart = POINTL{0, 0};
  m_fAdjustEndPoint = TRUE;
  m_fRelative = FALSE;
  m_iLineType = 0;
  for (USERLINE& u : m_userLines) {
    memset(&u, 0, sizeof u);
    u.iPattern = -1;
  }
  // Join and ends start at a value their setters refuse, so the first valid setting gets written.
  // Transparency, miter limit and fill type start at real values instead, and setting those same
  // values first writes nothing.
  m_iJoin = -1;
  m_iEnds = -1;
  m_lMiterLimit = 5000;
  m_iTransparency = 1;
  m_fPEOpen = FALSE;
  m_fRectGroup = FALSE;
  m_iFillType = 1;
  m_iFillOption = 0;
  m_iScreenType = 0;
  m_iScreenOption = 0;
  m_lRasterFillWidth = 0;
  m_rclWindow = RECTL{kInvalid, kInvalid, kInvalid, kInvalid};
  m_ptP1 = m_ptP2 = POINTL{kInvalid, kInvalid};
  for (LONG& v : m_scale) v = kInvalid;
}

void CVectorWriter::VSetOrigin(const POINTL* pptOffset) {
  if (pptOffset != nullptr) m_ptOrigin = *pptOffset;
  // The window command carries coordinates with the origin added in, so the same rectangle means
  // another place once the origin moves. Without this, VSetInputWindow would take it as unchanged
  // and skip it.
  m_rclWindow = RECTL{kInvalid, kInvalid, kInvalid, kInvalid};
}

// ---------------------------------------------------------------- helpers
void CVectorWriter::VWrite(const std::string& s) {
  if (!s.empty()) BWriteCommand(s.data(), (DWORD)s.size(), OUTLANG_CVGL2);
}

// One PE list stays open across moves, lines, rectangles and pen changes to keep the output short.
// Commands with a two-letter mnemonic cannot stand inside it, so their methods call VClosePE
// first.
void CVectorWriter::VOpenPE() {
  if (m_fPEOpen) return;
  VWrite("PE");
  m_fPEOpen = TRUE;
}

void CVectorWriter::VClosePE() {
  if (m_fPEOpen) VWrite(";");
  m_fPEOpen = FALSE;
  m_fRectGroup = FALSE;
}

void CVectorWriter::VAppendEncoded(std::string& s, LONG n) {
  // The sign goes into the lowest bit, then the value is sent in base 64, low digit first. Digits
  // before the last use codes 63 to 126 and the last uses 191 to 254, which marks the end of the
  // number. For example 100 becomes 200, sent as 63 + 8 = 71 and 191 + 3 = 194; -5 becomes 11,
  // sent as 202.
  unsigned long long v = n >= 0 ? 2ULL * (unsigned long long)n : 2ULL * (unsigned long long)(-(long long)n) + 1;
  while (v >= 64) {
    s.push_back((char)(63 + v % 64));
    v >>= 6;
  }
  s.push_back((char)(191 + v));
}

POINTL CVectorWriter::PtTransform(const POINTL& pt, BOOL fRelative) {
  // Relative results are offsets from the current position, in which the origin cancels out.
  // Rotation turns page y into plot x and reverses page x: with a printable width of 2400 and a
  // zero origin, (100,50) maps to (50,2300), and a step of 10 to the right becomes (0,-10).
  if (fRelative) {
    const POINTL* c = PGetCurrentPosition();
    POINTL cur = c != nullptr ? *c : POINTL{0, 0};
    if (m_fRotated) return POINTL{pt.y - cur.y, cur.x - pt.x};
    return POINTL{pt.x - cur.x, pt.y - cur.y};
  }
  if (m_fRotated) return POINTL{m_ptOrigin.y + pt.y, m_cxPrintable - m_ptOrigin.x - pt.x};
  return POINTL{m_ptOrigin.x + pt.x, m_ptOrigin.y + pt.y};
}

LONG CVectorWriter::LPenWidthThousandths(LONG lWidth, LONG lResolution) {
  if (lResolution <= 0) lResolution = 300;
  // Widths up to 45 pixels use a formula with its own rounding term per resolution, and widths
  // below 1 count as 1. t is in hundredths of a millimetre: one pixel at 300 dpi gives (2540 +
  // 1420) / 300 = 13, returned as 130.
  if (lWidth <= 45) {
    long long n = lWidth < 1 ? 1 : lWidth;
    long long t;
    if (lResolution == 300)
      t = (2540 * n + 1420) / 300;
    else if (lResolution == 1200)
      t = (2540 * n + 5700) / 1200;
    else
      t = (2540 * n + 2840) / 600;
    return (LONG)(10 * t);
  }
  long long m = (10LL * lWidth + lResolution / 60 + 5) * 254 / lResolution;
  return (LONG)(m * 10);
}

std::string CVectorWriter::SMillimetres(LONG lThousandths) {
  // Cuts to whole hundredths, so -1234 becomes "-1.23". The test on h keeps a tiny negative value
  // from printing as "-0.00", and widening before llabs covers the lowest LONG.
  long long h = std::llabs((long long)lThousandths) / 10;
  std::string s = lThousandths < 0 && h > 0 ? "-" : "";
  s += Num(h / 100);
  s += '.';
  s += (char)('0' + (h % 100) / 10);
  s += (char)('0' + h % 10);
  return s;
}

// ---------------------------------------------------------------- plot and page
void CVectorWriter::VBeginPlot(LPCWSTR pszName) {
  std::string cmd = "BP5,1";
  if (pszName != nullptr && pszName[0] != 0) {
    LPSTR psz = nullptr;
    if (CCVCommon::BWideToNarrow(pszName, &psz, CP_ACP) && psz != nullptr) {
      // The name travels inside a quoted string: quotes and control
      // characters would end it or reach the printer as commands.
      std::string name;
      // The limit counts the characters kept, so skipped ones do not use it up. If none are left,
      // the command stays the plain form without a name.
      for (const char* p = psz; *p != 0 && name.size() < kMaxPlotName; ++p) {
        unsigned char c = (unsigned char)*p;
        if (c < 0x20 || c == 0x7F || c == '"') continue;
        name.push_back((char)c);
      }
      if (!name.empty()) cmd = "BP5,1,1,\"" + name + "\"";
    }
    if (psz != nullptr) LocalFree(psz);
  }
  VWrite(cmd + "INWU0");
  VSetPenCount(256);
}

// Writes straight out, as do the rotation, frame, quality, pen count and cutter commands below.
// None of them ends an open PE list, so they belong where no list is open.
void CVectorWriter::VWritePlotSize() { VWrite("PS" + Num(m_lPlotLength) + "," + Num(m_lPlotWidth)); }

void CVectorWriter::VSetRotation(int iAngle) {
  if (iAngle != 90 && iAngle != 180 && iAngle != 270) return;
  VWrite("RO" + Num(iAngle));
}

void CVectorWriter::VAdvanceFrame(LONG lLength) { VWrite("FR" + Num(lLength)); }
void CVectorWriter::VSetQuality(int iLevel) { VWrite("QL" + Num(iLevel)); }
void CVectorWriter::VSetPenCount(int cPens) { VWrite("NP" + Num(cPens)); }
void CVectorWriter::VSetCutter(BOOL fCut) { VWrite(fCut ? "EC" : "EC1"); }

void CVectorWriter::VSetupPlot() {
  VWritePlotSize();
  VSetRotation(m_iPlotRotation);
  // P1 and P2 lie 1016 plotter units, one inch, apart, and the scale maps that inch to
  // m_iResolution units, so one user unit is one device pixel. The negative y of P2 makes y grow
  // downwards. IR with 0,100 then moves P1 to the far end of the height, and P2 follows at the
  // same distance.
  POINTL p1{0, 0}, p2{1016, -1016}, r1{0, 100};
  VSetScalingPoints(&p1, &p2);
  VSetRelativeP1(&r1, nullptr);
  VSetScale(0, m_iResolution, 0, m_iResolution);
}

void CVectorWriter::VAdvancePlot() {
  // The scaling points and the scale go through their caches, so below they are written again only
  // if the cache was reset or holds other values; the IR command has no cache and is repeated.
  VWrite("WU0");
  VSetPenCount(256);
  VAdvanceFrame(m_lPlotLength);
  VSetRotation(m_iPlotRotation);
  POINTL p1{0, 0}, p2{1016, -1016}, r1{0, 100};
  VSetScalingPoints(&p1, &p2);
  VSetRelativeP1(&r1, nullptr);
  VSetScale(0, m_iResolution, 0, m_iResolution);
}

void CVectorWriter::VEndPage(LONG cCopies, BOOL fEject) {
  if (cCopies <= 0) {
    VDiscardPage();
    return;
  }
  VClosePE();
  if (!fEject) return;
  std::string s = "PG;";
  // PG already delivers one copy, so RP asks for the rest: three copies give "PG;RP2;".
  if (cCopies >= 2) s += "RP" + Num(cCopies - 1) + ";";
  VWrite(s);
}

void CVectorWriter::VDiscardPage() {
  // The leading semicolon ends a PE list whether or not one is open, so the flags are cleared by
  // hand instead of through VClosePE.
  VWrite(";BP4,0PG;");
  m_fPEOpen = FALSE;
  m_fRectGroup = FALSE;
}

// ---------------------------------------------------------------- scaling and windows
void CVectorWriter::VSetScalingPoints(const POINTL* pP1, const POINTL* pP2) {
  if (pP1 == nullptr || pP2 == nullptr) return;
  if (pP1->x == m_ptP1.x && pP1->y == m_ptP1.y && pP2->x == m_ptP2.x && pP2->y == m_ptP2.y) return;
  VClosePE();
  VWrite("SC;IP" + Num(pP1->x) + "," + Num(pP1->y) + "," + Num(pP2->x) + "," + Num(pP2->y));
  m_ptP1 = *pP1;
  m_ptP2 = *pP2;
}

void CVectorWriter::VSetRelativeP1(const POINTL* pP1, const POINTL* pP2) {
  if (pP1 == nullptr) return;
  VClosePE();
  std::string s = "IR" + Num(pP1->x) + "," + Num(pP1->y);
  if (pP2 != nullptr) s += "," + Num(pP2->x) + "," + Num(pP2->y);
  VWrite(s);
}

void CVectorWriter::VSetScale(LONG xMin, LONG xMax, LONG yMin, LONG yMax) {
  // The cache is ordered xMin, yMin, xMax, yMax, unlike the parameters. An empty range is cached
  // too, so repeating it does not send the bare SC again.
  if (xMin == m_scale[0] && yMin == m_scale[1] && xMax == m_scale[2] && yMax == m_scale[3]) return;
  VClosePE();
  if (xMin >= xMax || yMin >= yMax)
    VWrite("SC");
  else
    VWrite("SC" + Num(xMin) + "," + Num(xMax) + "," + Num(yMin) + "," + Num(yMax));
  m_scale[0] = xMin;
  m_scale[1] = yMin;
  m_scale[2] = xMax;
  m_scale[3] = yMax;
}

void CVectorWriter::VWriteWindow(const RECTL& rcl) {
  RECTL r = rcl;
  // Turns exclusive right and bottom edges into the last pixel inside. Under rotation x is
  // reversed, so the left edge moves instead: columns 0 to 99 on a 2400 wide page become plot y
  // 2399 down to 2300.
  if (m_iPixelPlacement != 1) {
    r.bottom -= 1;
    if (m_fRotated)
      r.left += 1;
    else
      r.right -= 1;
  }
  POINTL a = PtTransform(POINTL{r.left, r.top}, FALSE);
  POINTL b = PtTransform(POINTL{r.right, r.bottom}, FALSE);
  VWrite("IW" + Num(a.x) + "," + Num(a.y) + "," + Num(b.x) + "," + Num(b.y));
}

void CVectorWriter::VSetInputWindow(const RECTL* prcl) {
  if (prcl == nullptr) return;
  if (prcl->left == m_rclWindow.left && prcl->top == m_rclWindow.top && prcl->right == m_rclWindow.right &&
      prcl->bottom == m_rclWindow.bottom)
    return;
  VClosePE();
  VWriteWindow(*prcl);
  // The caller's rectangle is kept, not the shrunk one, so VSetPixelPlacement can write it again
  // under the other placement.
  m_rclWindow = *prcl;
}

void CVectorWriter::VSetAnchor(const POINTL* ppt) {
  if (ppt == nullptr) return;
  VClosePE();
  POINTL a = PtTransform(*ppt, FALSE);
  VWrite("AC" + Num(a.x) + "," + Num(a.y));
}

void CVectorWriter::VSetPixelPlacement(int iMode, BOOL fRewriteWindow) {
  if ((iMode != 0 && iMode != 1) || iMode == m_iPixelPlacement) return;
  VClosePE();
  VWrite(iMode == 1 ? "PP1" : "PP0");
  // Must be set before the window is rewritten, because VWriteWindow reads it to decide whether to
  // shrink the edges.
  m_iPixelPlacement = iMode;
  // The window depends on the placement; an invalidated one is written by
  // the next VSetInputWindow instead.
  if (fRewriteWindow && !(m_rclWindow.left == kInvalid && m_rclWindow.top == kInvalid &&
                          m_rclWindow.right == kInvalid && m_rclWindow.bottom == kInvalid))
    VWriteWindow(m_rclWindow);
}

void CVectorWriter::VSetTransparency(int iMode) {
  iMode = iMode == 1 ? 1 : 0;
  if (iMode == m_iTransparency) return;
  VClosePE();
  VWrite(iMode == 1 ? "TR1" : "TR0");
  m_iTransparency = iMode;
}

void CVectorWriter::VSetMergeControl(DWORD dwRop) {
  VClosePE();
  VWrite("MC1," + Num(dwRop & 0xFF));
}

// ---------------------------------------------------------------- lines and pens
void CVectorWriter::VSetLineJoin(int iJoin) {
  if (iJoin < 1 || iJoin > 6 || iJoin == m_iJoin) return;
  VClosePE();
  VWrite("LA2," + Num(iJoin));
  m_iJoin = iJoin;
}

void CVectorWriter::VSetLineEnds(int iEnds) {
  if (iEnds < 1 || iEnds > 4 || iEnds == m_iEnds) return;
  VClosePE();
  VWrite("LA1," + Num(iEnds));
  m_iEnds = iEnds;
}

void CVectorWriter::VSetMiterLimit(LONG lThousandths) {
  if (lThousandths < 0 || lThousandths == m_lMiterLimit) return;
  VClosePE();
  VWrite("LA3," + SMillimetres(lThousandths));
  m_lMiterLimit = lThousandths;
}

void CVectorWriter::VSetLineType(const LINETYPE* pType) {
  if (pType == nullptr) return;
  DWORD count = pType->cDashes > 20 ? 20 : pType->cDashes;
  // Styles other than 4 and 5, or an empty dash list, fall back to the solid line. In style 4 the
  // even elements are drawn, in style 5 the odd ones.
  bool dashed = (pType->dwStyle == 4 || pType->dwStyle == 5) && count > 0 && pType->plDashes != nullptr;
  if (!dashed) {
    if (m_iLineType == 0) return;
    VClosePE();
    VWrite("LT");
    m_iLineType = 0;
    return;
  }
  VClosePE();
  const LONG width = (LONG)pType->dwWidth;
  USERLINE* rec = nullptr;
  for (USERLINE& u : m_userLines) {
    if (u.iPattern < 0 || u.dwStyle != pType->dwStyle || u.cElements != count || u.dwWidth != pType->dwWidth) continue;
    if (memcmp(u.alElements, pType->plDashes, count * sizeof(LONG)) != 0) continue;
    rec = &u;
    break;
  }
  if (rec == nullptr) {
    // Takes the slot that is not selected: with pattern 5 active the new one becomes 6, with 6
    // active it becomes 5, and from a solid line it is 5. Redefining the active pattern would
    // leave its number unchanged, and the test below would then skip the LT command.
    int idx = (m_iLineType - 4 == 0 || m_iLineType - 4 == 1) ? m_iLineType - 4 : 0;
    rec = &m_userLines[idx];
    const int pattern = idx + 5;
    const bool butt = pType->dwEnd == 1;
    std::string s = "UL" + Num(pattern) + (pType->dwStyle == 5 ? ",0" : "");
    long long total = 0;
    for (DWORD k = 0; k < count; ++k) {
      bool drawn = pType->dwStyle == 4 ? (k % 2 == 0) : (k % 2 == 1);
      long long len = pType->plDashes[k] < 0 ? 0 : pType->plDashes[k];
      // Ends that are not butt reach beyond the dash, so dashes lose the pen width and gaps gain
      // it, plus one pixel. With width 4, style 4 and elements 12,8 the pattern is "UL5,8,13" with
      // a total of 21.
      if (!butt && width > 1) len = drawn ? (len > width ? len - width : 0) : len + width;
      if (!butt && !drawn) len += 1;
      s += "," + Num(len);
      total += (!butt && len < width) ? width : len;
    }
    VWrite(s);
    rec->iPattern = pattern;
    rec->lTotal = (LONG)total;
    rec->dwStyle = pType->dwStyle;
    rec->dwWidth = pType->dwWidth;
    rec->cElements = count;
    memcpy(rec->alElements, pType->plDashes, count * sizeof(LONG));
  }
  if (rec->iPattern == m_iLineType) return;
  m_iLineType = rec->iPattern;
  // Pattern length in hundredths of a millimetre, 2540 to the inch: a total of 21 at 600 dpi gives
  // 22 * 2540 / 600 = 93, written as 0.93.
  long long hundredths = ((long long)rec->lTotal + 1) * 2540 / m_iResolution;
  VWrite("LT" + Num(rec->iPattern) + "," + SMillimetres((LONG)(hundredths * 10)) + ",1");
}

void CVectorWriter::VSetScreenedVectors(int iType, int iOption) {
  if (iType == m_iScreenType && iOption == m_iScreenOption) return;
  VClosePE();
  VWrite(iType == 0 ? std::string("SV") : "SV" + Num(iType) + "," + Num(iOption) + ";");
  m_iScreenType = iType;
  m_iScreenOption = iOption;
}

void CVectorWriter::VSetFillType(int iType, int iOption) {
  if (iType == m_iFillType && iOption == m_iFillOption) return;
  VClosePE();
  VWrite(iType == 1 ? std::string("FT") : "FT" + Num(iType) + "," + Num(iOption) + ";");
  m_iFillType = iType;
  m_iFillOption = iOption;
}

void CVectorWriter::VSelectSolidPen(LONG lColor, LONG lWidth) {
  VSetFillType(1, 0);
  // A negative width means the width does not matter, so any pen of that colour will do.
  if (lWidth < 0)
    m_pens.ISelectPen(lColor, 0, CPenTable::PEN_COLOR);
  else
    m_pens.ISelectPen(lColor, lWidth, CPenTable::PEN_COLOR | CPenTable::PEN_WIDTH);
}

void CVectorWriter::VSetPenColor(int iPen, LONG lColor) {
  if (iPen < 0 || iPen > 999) return;
  VClosePE();
  DWORD c = (DWORD)lColor;
  VWrite("PC" + Num(iPen) + "," + Num(GetRValue(c)) + "," + Num(GetGValue(c)) + "," + Num(GetBValue(c)));
}

void CVectorWriter::VSetPenWidth(int iPen, LONG lWidth) {
  if (iPen < 0 || iPen > 999 || lWidth < 0) return;
  VClosePE();
  VWrite("PW" + SMillimetres(LPenWidthThousandths(lWidth, m_iResolution)) + "," + Num(iPen));
}

void CVectorWriter::VSelectPen(int iPen) {
  if (iPen == m_iPen) return;
  // Mode 2 means no polygon is being defined, and the pen change can travel inside the PE list.
  // During a definition it goes out as a separate SP command.
  if (m_iPolygon == 2) {
    VOpenPE();
    std::string s = ":";
    VAppendEncoded(s, iPen);
    VWrite(s);
  } else {
    VClosePE();
    VWrite("SP" + Num(iPen));
  }
  m_iPen = iPen;
}

void CVectorWriter::VDefinePens(const DWORD* pColors, int cColors, int iFirst) {
  m_pens.VDefinePens(pColors, cColors, iFirst);
}

// ---------------------------------------------------------------- drawing
void CVectorWriter::VMoveTo(const POINTL* ppt) {
  if (ppt == nullptr) return;
  POINTL t = PtTransform(*ppt, m_fRelative);
  VOpenPE();
  std::string s = m_fRelative ? "<" : "<=";
  VAppendEncoded(s, t.x);
  VAppendEncoded(s, t.y);
  VWrite(s);
  m_fRectGroup = FALSE;
  // The position is kept in page coordinates, before the transform, because PtTransform subtracts
  // it from page points.
  VSetCurrentPosition(ppt);
}

void CVectorWriter::VLineTo(const POINTL* ppt) {
  if (ppt == nullptr) return;
  POINTL p = *ppt;
  if (m_fAdjustEndPoint && m_iPixelPlacement == 0) {
    const POINTL* c = PGetCurrentPosition();
    POINTL cur = c != nullptr ? *c : POINTL{0, 0};
    long long dx = (long long)p.x - cur.x, dy = (long long)p.y - cur.y;
    long long adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    // Pulls the end back by one pixel so that the last pixel is left out, along x, y or both
    // depending on the slope. From (0,0), a line to (10,0) ends at (9,0) and one to (10,10) at
    // (9,9); a line of zero length is unchanged.
    if (ady < 2 * adx) p.x += dx <= 0 ? 1 : -1;
    if (adx < 2 * ady) p.y += dy <= 0 ? 1 : -1;
  }
  POINTL t = PtTransform(p, m_fRelative);
  VOpenPE();
  std::string s;
  // After the rectangle marker the printer reads the numbers that follow as rectangles, so the
  // list is ended and restarted before a line. m_fPEOpen stays true throughout.
  if (m_fRectGroup) {
    s = ";PE";
    m_fRectGroup = FALSE;
  }
  if (!m_fRelative) s += "=";
  VAppendEncoded(s, t.x);
  VAppendEncoded(s, t.y);
  VWrite(s);
  // Stores the shortened end, where the pen really is; the next relative offset would be off by a
  // pixel otherwise.
  VSetCurrentPosition(&p);
}

void CVectorWriter::VFillRectangles(const RECTL* prcl, DWORD cRects, BOOL fLinesAllowed) {
  if (prcl == nullptr) return;
  const BOOL fSaved = m_fRelative;
  for (DWORD i = 0; i < cRects; ++i) {
    RECTL r = prcl[i];
    // A rectangle one pixel high goes out as a line. The shift for a rotated page matches the
    // reversed x axis, as in VWriteWindow.
    if (fLinesAllowed && (long long)r.bottom - r.top == 1) {
      if (m_fRotated && m_iPixelPlacement == 0) {
        r.left += 1;
        r.right += 1;
      }
      POINTL a{r.left, r.top}, b{r.right, r.top};
      VMoveTo(&a);
      VLineTo(&b);
    } else {
      std::string s;
      if (!m_fRectGroup) {
        VOpenPE();
        s = "9";
        m_fRectGroup = TRUE;
      }
      if (m_iPixelPlacement != 1) {
        r.bottom -= 1;
        if (m_fRotated)
          r.left += 1;
        else
          r.right -= 1;
      }
      POINTL corner = PtTransform(POINTL{r.left, r.top}, m_fRelative);
      // The opposite corner is sent as an offset, turned by hand for rotation. Unrotated in
      // placement 0, (10,20)-(30,25) is first shrunk to (10,20)-(29,24), giving 19 and 4.
      LONG ex = m_fRotated ? r.bottom - r.top : r.right - r.left;
      LONG ey = m_fRotated ? r.left - r.right : r.bottom - r.top;
      if (!m_fRelative) s += "=";
      VAppendEncoded(s, corner.x);
      VAppendEncoded(s, corner.y);
      VAppendEncoded(s, ex);
      VAppendEncoded(s, ey);
      VWrite(s);
      POINTL pos{r.left, r.top};
      VSetCurrentPosition(&pos);
    }
    // After the first rectangle the rest are sent as short offsets from the previous corner. The
    // caller's mode is restored after the loop.
    m_fRelative = TRUE;
  }
  m_fRelative = fSaved;
}

void CVectorWriter::VBezierTo(DWORD cPoints, const POINTL* ppt) {
  if (cPoints == 0 || ppt == nullptr) return;
  VClosePE();
  VWrite("PD");
  // A count that is not a multiple of three draws nothing, though the PD has already been sent.
  if (cPoints % 3 != 0) return;
  std::string s;
  for (DWORD i = 0; i < cPoints; ++i) {
    POINTL t = PtTransform(ppt[i], m_fRelative);
    // Starts a new command after 60 points, that is 20 curves; the points between continue the
    // parameter list with commas.
    if (i % 60 == 0)
      s += std::string(m_fRelative ? "BR" : "BZ") + Num(t.x) + "," + Num(t.y);
    else
      s += "," + Num(t.x) + "," + Num(t.y);
    if (i % 3 == 2) {
      VWrite(s);
      s.clear();
      // Moves on after a whole curve and not after a point, so in relative mode all three points
      // are measured from the start of their curve.
      VSetCurrentPosition(&ppt[i]);
    }
  }
}

void CVectorWriter::VSetPolygonMode(int iMode) {
  if (iMode < 0 || iMode > 2) return;
  VClosePE();
  VWrite("PM" + Num(iMode));
  if (iMode == 0) {
    const POINTL* c = PGetCurrentPosition();
    // Remembered so that mode 2 can put the tracked position back to where the definition began.
    m_ptPolygonStart = c != nullptr ? *c : POINTL{0, 0};
  } else if (iMode == 2) {
    VSetCurrentPosition(&m_ptPolygonStart);
  }
  m_iPolygon = iMode;
}

void CVectorWriter::VFillPolygon(int iFillMode) {
  VClosePE();
  VWrite("FP" + Num(iFillMode == 1 ? 1 : 0));
}

void CVectorWriter::VEdgePolygon() {
  VClosePE();
  VWrite("EP");
}

void CVectorWriter::VDefineRasterFill(int iIndex, LONG cx, LONG cy) {
  VClosePE();
  if (iIndex < 1 || iIndex > 8 || cx <= 0 || cy <= 0 || cx > 128 || cy > 128) {
    m_lRasterFillWidth = 0;  // rows of a dropped definition write nothing
    return;
  }
  // Left without a terminator, because VWriteRasterFillRow continues this parameter list. The rows
  // must follow directly, cy of them, with no other command in between; they are not counted here.
  VWrite("RF" + Num(iIndex) + "," + Num(cx) + "," + Num(cy));
  m_lRasterFillWidth = cx;
}

void CVectorWriter::VWriteRasterFillRow(const BYTE* pbRow) {
  if (pbRow == nullptr || m_lRasterFillWidth <= 0) return;
  std::string s;
  for (LONG i = 0; i < m_lRasterFillWidth; ++i) s += "," + Num(pbRow[i]);
  VWrite(s);
}

// ---------------------------------------------------------------- language switching
void CVectorWriter::VEnterFromPcl() {
  // Switches the printer from PCL to the vector language at the current PCL cursor position. The
  // hex escape ends at the percent sign, which is no hex digit.
  VWrite("\x1B%1B");
  VSetTransparency(IGetTransparency());
}
