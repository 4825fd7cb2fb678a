#include "cvprint/cells.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "common/devmode.h"
#include "cvprint/emfjob.h"

namespace cvx::cvprint {

namespace {

// The cell while it is computed, in the working unit (64-bit: pixels times a
// resolution).
struct Cell {
  int64_t left = 0, top = 0, right = 0, bottom = 0;
};

bool LargeFormat(const CVJOBSETTINGS& s) { return s.bLargeFormat != 0; }

// The grid of a cell count on a sheet of printable width W and height H.
void Grid(DWORD cells, int64_t W, int64_t H, int* rows, int* cols) {
  switch (cells) {
    case 2: *rows = W > H ? 1 : 2; *cols = W > H ? 2 : 1; break;
    case 4: *rows = *cols = 2; break;
    case 6: *rows = W > H ? 2 : 3; *cols = W > H ? 3 : 2; break;
    case 9: *rows = *cols = 3; break;
    case 16: *rows = *cols = 4; break;
    default: *rows = *cols = 1; break;
  }
}

enum class Order { RowMajor, Reversed, BottomUpColumns, ReversedBottomUpColumns };

// Row and column (from the top left) of entry `k` of a table in `order`.
void TableEntry(Order order, int rows, int cols, int k, int* row, int* col) {
  const int n = rows * cols;
  switch (order) {
    case Order::RowMajor: *row = k / cols; *col = k % cols; break;
    case Order::Reversed: *row = (n - 1 - k) / cols; *col = (n - 1 - k) % cols; break;
    case Order::BottomUpColumns: *col = k / rows; *row = rows - 1 - k % rows; break;
    case Order::ReversedBottomUpColumns:
      *col = (n - 1 - k) / rows;
      *row = rows - 1 - (n - 1 - k) % rows;
      break;
  }
}

// The page's printable and physical sizes from the job's per-page metrics
// (the turned values when `flipped`); false when the job has none for it.
bool PageMetrics(const CCVEmfJob* job, DWORD page, bool flipped, CVPAGEPLACE* out, LONG* paper = nullptr) {
  if (job == nullptr || job->pPageMetrics == nullptr || page < 1 || page > job->dwMetricsPages) return false;
  const DWORD* v = job->pPageMetrics + (size_t)(page - 1) * kPageMetricsValues + (flipped ? 7 : 0);
  out->cxPrintable = (int)v[0];
  out->cyPrintable = (int)v[1];
  memcpy(&out->fPhysWidth, &v[4], sizeof(float));
  memcpy(&out->fPhysHeight, &v[5], sizeof(float));
  // the paper size is kept once, with the page's own orientation
  if (paper) *paper = (LONG)(job->pPageMetrics[(size_t)(page - 1) * kPageMetricsValues + 6] & 0xFFFF);
  return true;
}

}  // namespace

CCVPageContext::CCVPageContext(CCVEmfJob* job) : pJob(job) {
  if (job) {
    hSpool = job->hSpool;
    hdc = job->hdc;
  }
}

CCVPageContext::CCVPageContext(CCVEmfJob* job, HANDLE spool, HDC dc) : pJob(job), hSpool(spool), hdc(dc) {}

CCVPageContext::~CCVPageContext() {
  if (hObject) DeleteObject(hObject);
}

bool BIsCellCount(DWORD cells) {
  return cells == 1 || cells == 2 || cells == 4 || cells == 6 || cells == 9 || cells == 16;
}

BOOL VComputeCellTransform(CCVPageContext* ctx, const DEVMODEW* devmode, DWORD cells, DWORD page, DWORD cellIndex) {
  if (ctx == nullptr || ctx->pJob == nullptr || !BIsCellCount(cells)) return FALSE;
  CCVEmfJob* job = ctx->pJob;
  const CVJOBSETTINGS& s = job->settings;
  CVCELLINFO& info = job->cellInfo;
  HDC dc = ctx->hdc;

  // 1. the working unit: horizontal values times the vertical resolution,
  // vertical ones times the horizontal, when the two differ
  const int64_t xdpi = GetDeviceCaps(dc, LOGPIXELSX), ydpi = GetDeviceCaps(dc, LOGPIXELSY);
  if (xdpi <= 0 || ydpi <= 0) return FALSE;
  const bool unify = cells != 1 && xdpi != ydpi;
  const int64_t mulH = unify ? ydpi : 1, mulV = unify ? xdpi : 1;
  const int64_t H0 = (int64_t)(GetDeviceCaps(dc, DESKTOPVERTRES) - 1) * mulV;
  const int64_t W0 = (int64_t)(GetDeviceCaps(dc, DESKTOPHORZRES) - 1) * mulH;
  const int64_t PW = (int64_t)GetDeviceCaps(dc, PHYSICALWIDTH) * mulH;
  const int64_t PH = (int64_t)GetDeviceCaps(dc, PHYSICALHEIGHT) * mulV;
  if (PW <= 0 || PH <= 0) return FALSE;
  Cell c;
  c.left = c.right = W0;
  c.top = c.bottom = H0;
  int64_t sheetW = W0, sheetH = H0;
  ctx->iPhysWidth = ClampLong(PW);
  ctx->iPhysHeight = ClampLong(PH);

  // 2. unprintable totals
  ctx->bCellTurned = FALSE;
  double mW = (double)(PW - W0), mH = (double)(PH - H0);

  // 3. margins exchanged for a page turned on a roll
  if (LargeFormat(s) && s.bRotateOnRoll && mW != mH) {
    const int64_t quality = job->pJobDevmode ? job->pJobDevmode->dmPrintQuality : job->iPrinterDpi;
    if (job->sOrientation != DMORIENT_LANDSCAPE || (int64_t)(s.iMaxPaperWidth / 254) * quality >= PH) {
      const double d = mW < mH ? mH - mW : 0;
      if (s.iPdlType == CV_PDL_CVGL2 && s.iRenderMode == 0) ctx->fMarginShift = (float)d;
      c.top = c.bottom = sheetH = (int64_t)std::trunc((double)H0 + d);
      c.left = c.right = sheetW = (int64_t)std::trunc((double)W0 - d);
    }
  }

  // 4. the render plug-in's printable area
  // (unanswered, the device's own values stand)
  const bool answered = job->IPrivateEscape(CV_ESC_PRINT_AREA) > 0;
  const CVPRINTAREA& pa = job->printArea;
  const bool symmetric = SymmetricMode(s) && answered;
  if (symmetric) {
    sheetW = pa.cxPrintable;
    sheetH = pa.cyPrintable;
    mW = 2.0 * pa.iLeftMargin;
    mH = 2.0 * pa.iTopMargin;
    if (job->dwPagesPerSide != 1) {
      c.left = c.right = pa.cxPrintable;
      c.top = c.bottom = pa.cyPrintable;
    }
  }
  ctx->iSheetWidth = ClampLong(sheetW);
  ctx->iSheetHeight = ClampLong(sheetH);

  // 5. the cell record's header (a page that is not scaled has the scale 1)
  info.fScale = 1.0f;
  auto header = [&] {
    info.cxSheet = ctx->iSheetWidth;
    info.cySheet = ctx->iSheetHeight;
    info.cxPhys = ctx->iPhysWidth;
    info.cyPhys = ctx->iPhysHeight;
    info.bTurned = ctx->bCellTurned;
  };
  header();

  auto store = [&](const Cell& from, int64_t divH, int64_t divV) {
    ctx->rcCell = RECT{ClampLong(from.left / divH), ClampLong(from.top / divV), ClampLong(from.right / divH),
                       ClampLong(from.bottom / divV)};
  };

  // 6, 7. one cell
  int idx = (int)cellIndex - 1;
  if (cells == 1) {
    store(c, 1, 1);
    if (s.bScaleToPaper && !s.iBooklet) {
      VPlaceCellForPage(ctx, (float)mW, (float)mH, page, cellIndex);
    } else if (symmetric) {
      ctx->rcCell = RECT{pa.iLeftMargin - pa.iPhysOffsetX, pa.iTopMargin - pa.iPhysOffsetY,
                         ClampLong(PW - pa.iPhysOffsetX - pa.iLeftMargin),
                         ClampLong(PH - pa.iPhysOffsetY - pa.iTopMargin)};
    } else {
      ctx->rcCell = RECT{0, 0, ClampLong(W0 + 1), ClampLong(H0 + 1)};
    }
    return TRUE;
  }
  if (idx < 0 || idx >= (int)cells) return FALSE;

  // 8. the grid, the cell size and whether pages turn in their cells
  const int64_t W = c.right, H = c.bottom;
  int rows = 1, cols = 1;
  Grid(cells, W, H, &rows, &cols);
  int64_t w = W / cols, h = H / rows;
  const bool large = LargeFormat(s);
  if (!large) {
    ctx->bCellTurned = (PW >= PH && w < h) || (PW < PH && w >= h);
    header();
    // A landscape sheet reaches the paper turned a quarter anticlockwise (its
    // top along the paper's left edge). The quarter turn that lays a page
    // into a turned cell is the one that reads right on an upright sheet; on
    // a landscape sheet it would leave every page upside down on the paper
    // and the first cell at its foot. Such a sheet is therefore laid out
    // half a turn round: the other quarter turn, the cells in reverse order.
    if (ctx->bCellTurned && PW > PH) {
      static constexpr int kHalfTurned[] = {0, 3, 2, 1, 5, 4};  // 1 <-> 3, 4 <-> 5
      if (ctx->iOrientCase >= 1 && ctx->iOrientCase <= 5) ctx->iOrientCase = kHalfTurned[ctx->iOrientCase];
    }
  }
  const bool upsideDown = ctx->iOrientCase == 3 || ctx->iOrientCase == 5;
  Order order = Order::RowMajor;
  if (large && (cells == 2 || cells == 6))
    order = s.bRotateOnRoll ? Order::BottomUpColumns : Order::RowMajor;
  else if (upsideDown)
    order = Order::Reversed;
  else if (large && s.bRotateOnRoll)
    order = Order::BottomUpColumns;

  // 9. turned cells follow the page's turn
  if (ctx->bCellTurned) {
    if (cells == 2 && W <= H) {
      order = upsideDown ? Order::RowMajor : Order::Reversed;  // bottom cell first
    } else if (cells == 6) {
      order = upsideDown ? Order::ReversedBottomUpColumns : Order::BottomUpColumns;
    } else if (cells == 4 || cells == 9 || cells == 16) {
      const int G = rows;
      idx = idx / G + G * (G - 1 - idx % G);
    }
  }

  // 10. the table entry (fractions of the printable size, truncated)
  int row = 0, col = 0;
  TableEntry(order, rows, cols, idx, &row, &col);
  c.top = H * row / rows;
  c.bottom = H * (row + 1) / rows;
  c.left = W * col / cols;
  c.right = W * (col + 1) / cols;

  // 11. booklet halves of a turned sheet
  const bool booklet = s.iBooklet != 0;
  if (booklet && ctx->bCellTurned && symmetric) {
    if (idx % 2)
      c.bottom -= pa.iTopMargin;
    else
      c.top += pa.iTopMargin;
  }
  if (booklet && s.iAutoDuplexScaling == 2 && ctx->bCellTurned) {
    const int64_t shift = idx % 2 ? (int64_t)pa.iPhysOffsetY - pa.iTopMargin : pa.iPhysOffsetY;
    c.top += shift;
    c.bottom += shift;
  }
  // 12. symmetric margins move the grid onto the printable area
  if (symmetric) {
    c.left += pa.iLeftMargin - pa.iPhysOffsetX;
    c.right += pa.iLeftMargin - pa.iPhysOffsetX;
    c.top += pa.iTopMargin - pa.iPhysOffsetY;
    c.bottom += pa.iTopMargin - pa.iPhysOffsetY;
  }

  auto border = [&] {
    if (job->bNoBorders) return;
    ctx->rcBorder = RECT{ClampLong(c.left / mulH + kCellBorderInset), ClampLong(c.top / mulV + kCellBorderInset),
                         ClampLong(c.right / mulH - kCellBorderInset), ClampLong(c.bottom / mulV - kCellBorderInset)};
  };

  // 13. a booklet half scaled onto its paper
  if (s.bScaleToPaper && !job->BIsScalingActive() && booklet) {
    store(c, 1, 1);
    VPlaceCellForPage(ctx, (float)mW, (float)mH, page, cellIndex);
    c = Cell{ctx->rcCell.left, ctx->rcCell.top, ctx->rcCell.right, ctx->rcCell.bottom};
    border();
    if (info.fScale != 1.0f) {
      store(c, mulH, mulV);
      return TRUE;
    }
  }

  // 14. the border frame
  border();

  // 15, 16. the page keeps its aspect ratio in the cell. A large-format
  // sheet of 2 or 6 cells was turned to run across the roll while its pages
  // kept their orientation: each page has the paper's shape in its own
  // orientation, upright in its cell.
  if (ctx->bCellTurned) std::swap(w, h);
  {
    double pageW = (double)PW, pageH = (double)PH;
    if (large && (cells == 2 || cells == 6) && devmode != nullptr &&
        (devmode->dmOrientation == DMORIENT_LANDSCAPE) != (PW > PH))
      std::swap(pageW, pageH);
    const double K = pageW / pageH * (double)h;
    const double D = pageH / pageW * (double)w;
    const int64_t tK = (int64_t)std::trunc(K), tD = (int64_t)std::trunc(D);
    if (tK < w) {
      const int64_t half = (int64_t)std::trunc((double)(w - tK) * 0.5);
      if (!ctx->bCellTurned) {
        c.left += half;
        c.right -= half;
      } else {
        c.top += half;
        c.bottom -= half;
      }
    } else {
      const int64_t half = (int64_t)std::trunc((double)(h - tD) * 0.5);
      if (!ctx->bCellTurned) {
        c.top += half;
        c.bottom -= half;
      } else {
        c.left += half;
        c.right -= half;
      }
    }
  }

  // 17. inset for the page's unprintable margins
  double offX = (double)GetDeviceCaps(dc, PHYSICALOFFSETX) * (double)mulH;
  double offY = (double)GetDeviceCaps(dc, PHYSICALOFFSETY) * (double)mulV;
  if (symmetric) {
    offX = pa.iLeftMargin;
    offY = pa.iTopMargin;
    if (booklet) {
      store(c, mulH, mulV);
      return TRUE;
    }
  }
  const double cw = (double)(c.right - c.left), ch = (double)(c.bottom - c.top);
  const double fr = ((double)PW - offX - (double)sheetW) / (double)PW;
  const double fb = ((double)PH - offY - (double)sheetH) / (double)PH;
  if (!ctx->bCellTurned) {
    c.left += (int64_t)std::trunc(cw * offX / (double)PW);
    c.right -= (int64_t)std::trunc(cw * fr);
    c.top += (int64_t)std::trunc(offY / (double)PH * ch);
    c.bottom -= (int64_t)std::trunc(ch * fb);
  } else {
    c.left += (int64_t)std::trunc(cw * offY / (double)PH);
    c.right -= (int64_t)std::trunc(cw * fb);
    c.top += (int64_t)std::trunc(ch * fr);
    c.bottom -= (int64_t)std::trunc(offX / (double)PW * ch);
  }

  // 18. back to device pixels
  store(c, mulH, mulV);
  return TRUE;
}

void VPlaceCellForPage(CCVPageContext* ctx, float marginW, float marginH, DWORD page, DWORD cellIndex) {
  CCVEmfJob* job = ctx->pJob;
  const CVJOBSETTINGS& s = job->settings;
  CVPAGEPLACE m;
  LONG paper = 0;
  // the turned values when the render plug-in turns pages on the roll
  if (!PageMetrics(job, page, s.bRotateOnRoll != 0, &m, &paper)) return;
  float scale = 1.0f;
  if (s.iBooklet && s.iTargetPaper == paper) {
    job->cellInfo.fScale = 1.0f;
    return;
  }
  if (m.cxPrintable == 0 && m.cyPrintable == 0) {
    ctx->rcCell.right += 1;
    ctx->rcCell.bottom += 1;
    ctx->rcCell.left = ctx->rcCell.top = 0;
  } else if (s.bFitToPaper) {
    scale = s.iBooklet ? FComputeCellScale(ctx, page, marginW, marginH, cellIndex)
                       : FFitPageToCell(ctx, m, marginW, marginH);
  } else {
    VCenterPageInCell(ctx, m);
  }
  job->cellInfo.fScale = scale;
}


void VCenterPageInCell(CCVPageContext* ctx, const CVPAGEPLACE& page) {
  const CVPAGEPLACE& p = page;
  const int64_t R = ctx->rcCell.right, B = ctx->rcCell.bottom;
  const int64_t left = (R - p.cxPrintable) / 2, top = (B - p.cyPrintable) / 2;
  ctx->rcCell = RECT{ClampLong(left), ClampLong(top), ClampLong(R - left + 1), ClampLong(B - top + 1)};
}

float FFitPageToCell(CCVPageContext* ctx, const CVPAGEPLACE& page, float marginW, float marginH) {
  const CVPAGEPLACE& p = page;
  const double R = ctx->rcCell.right, B = ctx->rcCell.bottom;
  const double Wp = p.cxPrintable, Hp = p.cyPrintable, PWp = p.fPhysWidth, PHp = p.fPhysHeight;
  if (Wp <= 0 || Hp <= 0) {  // nothing to fit: leave the cell, no scale
    VCenterPageInCell(ctx, page);
    return 1.0f;
  }
  auto centring = [](double margin, double phys, double printable, double s) {
    int64_t v = (int64_t)std::trunc(margin * 0.5 - (phys - printable) * 0.5 * s);
    if ((s > 1 && v < 0) || (s < 1 && v > 0)) v = 0;
    return v;
  };
  if (B * Wp >= R * Hp) {
    const double s = R / Wp;
    const double off = std::min((double)((int64_t)std::trunc(ctx->iPhysHeight - PHp * s) >> 1), B - Hp * s);
    const int64_t v = centring(marginH, PHp, Hp, s);
    const int64_t top = v + (int64_t)std::trunc(off);
    ctx->rcCell.left = 0;
    ctx->rcCell.top = ClampLong(top);
    ctx->rcCell.bottom = ClampLong(top + (int64_t)std::trunc(Hp * s));
    return (float)s;
  }
  const double s = B / Hp;
  const double off = std::min((double)((int64_t)std::trunc(ctx->iPhysWidth - PWp * s) >> 1), R - Wp * s);
  const int64_t v = centring(marginW, PWp, Wp, s);
  const int64_t left = v + (int64_t)std::trunc(off);
  ctx->rcCell.top = 0;
  ctx->rcCell.left = ClampLong(left);
  ctx->rcCell.right = ClampLong(left + (int64_t)std::trunc(Wp * s));
  return (float)s;
}

float FComputeCellScale(CCVPageContext* ctx, DWORD page, float marginW, float marginH, DWORD cellIndex) {
  if (!ctx->bCellTurned) return 1.0f;
  CVPAGEPLACE m;
  const bool flipped = ctx->iOrientCase == 4 || ctx->iOrientCase == 5;
  if (!PageMetrics(ctx->pJob, page, flipped, &m) || m.cxPrintable <= 0 || m.cyPrintable <= 0) return 1.0f;
  const RECT& r = ctx->rcCell;
  const double Wp = m.cxPrintable, Hp = m.cyPrintable;
  double p, q;
  if (ctx->pJob->sOrientation == DMORIENT_PORTRAIT) {
    p = (r.right - r.left) / Hp;
    q = (r.bottom - r.top) / Wp;
    if (p == 1 && q == 1) return 1.0f;
    if (p > q) {
      VPlaceCellCase1(ctx, m, (float)q, marginW, marginH);
      return (float)q;
    }
    VPlaceCellCase3(ctx, m, (float)p, marginW, marginH, cellIndex);
    return (float)p;
  }
  p = (r.bottom - r.top) / Wp;
  q = (r.right - r.left) / Hp;
  if (p == 1 && q == 1) return 1.0f;
  if (p > q) {
    VPlaceCellCase2(ctx, m, (float)q, marginW, marginH);
    return (float)q;
  }
  VPlaceCellCase4(ctx, m, (float)p, marginW, marginH, cellIndex);
  return (float)p;
}

namespace {

// The placement shared by the four booklet cases along one axis.
// `nearEdge`/`farEdge` are the cell's edges on the placement axis, `physExtent`
// the sheet's physical extent there (already halved for cases 3 and 4),
// `pagePhys`/`pagePrint` the page's physical and printable extents on that
// axis, `margin` the unprintable total of that axis.
void PlaceAxis(LONG* nearEdge, LONG* farEdge, LONG sheetExtent, double physExtent, double pagePhys, double pagePrint,
               double margin, double s, bool replace) {
  if (s == 1.0) return;
  int64_t room = (int64_t)std::trunc(physExtent - pagePhys * s) / 2;
  int64_t used = (int64_t)(*farEdge - *nearEdge) - kBookletGutter - (int64_t)std::trunc(pagePrint * s);
  int64_t t = 0;
  if (room > used) {
    if (room > 0 && used < 0) {
      *nearEdge = 0;
      *farEdge = sheetExtent;
      t = (int64_t)std::trunc(margin * 0.25);
    } else {
      room = used;
    }
  }
  int64_t v = (int64_t)std::trunc(margin * 0.5 - (pagePhys - pagePrint) * 0.5 * s);
  if (room > 0 && used > 0 && used > room) v += (used - room) / 2;
  const int64_t near = (replace ? 0 : (int64_t)*nearEdge) + room + v + t;
  *nearEdge = ClampLong(near);
  *farEdge = ClampLong(near + (int64_t)std::trunc(pagePrint * s));
}

int64_t CrossTerm(double margin, double phys, double printable, double s) {
  return (int64_t)std::trunc(margin * 0.5 - (phys - printable) * 0.5 * s);
}

}  // namespace

void VPlaceCellCase1(CCVPageContext* ctx, const CVPAGEPLACE& m, float s, float marginW, float marginH) {
  RECT& r = ctx->rcCell;
  PlaceAxis(&r.left, &r.right, ctx->iSheetWidth, ctx->iPhysWidth, m.fPhysWidth, m.cxPrintable, marginW, s, s < 1);
  const int64_t D = std::min<int64_t>(CrossTerm(marginH, m.fPhysHeight, m.cyPrintable, s), 0);
  r.top = ClampLong(r.top + D);
  r.bottom = ClampLong(r.bottom - D);
}

void VPlaceCellCase2(CCVPageContext* ctx, const CVPAGEPLACE& m, float s, float marginW, float marginH) {
  RECT& r = ctx->rcCell;
  PlaceAxis(&r.top, &r.bottom, ctx->iSheetHeight, (double)ctx->iPhysHeight - kBookletGutter, m.fPhysHeight,
            m.cyPrintable, marginH, s, true);
  const int64_t D = std::max<int64_t>(CrossTerm(marginW, m.fPhysWidth, m.cxPrintable, s), 0);
  r.left = ClampLong(r.left + D);
  r.right = ClampLong(r.right - D);
}

namespace {
void BookletMargins(CCVPageContext* ctx) {
  const CVJOBSETTINGS& s = ctx->pJob->settings;
  if (!s.iBooklet || !SymmetricMode(s)) return;
  const CVPRINTAREA& pa = ctx->pJob->printArea;
  RECT& r = ctx->rcCell;
  const LONG dx = pa.iLeftMargin - pa.iPhysOffsetX, dy = pa.iTopMargin - pa.iPhysOffsetY;
  r.left += dx;
  r.right += dx;
  r.top += dy;
  r.bottom += dy;
}
}  // namespace

void VPlaceCellCase3(CCVPageContext* ctx, const CVPAGEPLACE& m, float s, float marginW, float marginH,
                     DWORD cellIndex) {
  RECT& r = ctx->rcCell;
  if (s == 1.0f) return;
  const double half = (double)ctx->iPhysHeight / 2 - kBookletGutter;
  const LONG extent = ClampLong((int64_t)std::trunc(m.cyPrintable * (double)s));
  // the first cell keeps to the bottom edge of its half, the other to the top
  LONG nearEdge = r.top, farEdge = r.bottom;
  PlaceAxis(&nearEdge, &farEdge, ctx->iSheetHeight, half, m.fPhysHeight, m.cyPrintable, marginH, s, false);
  if (cellIndex % 2 == 1) {
    r.top = r.bottom - extent;
  } else {
    r.bottom = r.top + extent;
  }
  const int64_t D = std::max<int64_t>(CrossTerm(marginW, m.fPhysWidth, m.cxPrintable, s), 0);
  r.left = ClampLong(D);
  r.right = ClampLong((int64_t)ctx->iSheetWidth - r.left);
  BookletMargins(ctx);
}

void VPlaceCellCase4(CCVPageContext* ctx, const CVPAGEPLACE& m, float s, float marginW, float marginH,
                     DWORD cellIndex) {
  RECT& r = ctx->rcCell;
  if (s == 1.0f) return;
  const LONG extent = ClampLong((int64_t)std::trunc(m.cxPrintable * (double)s));
  // the first cell keeps to the left edge of its half, the other to the right
  if (cellIndex % 2 == 1) {
    r.right = r.left + extent;
  } else {
    r.left = r.right - extent;
  }
  (void)marginW;
  const int64_t D = std::min<int64_t>(CrossTerm(marginH, m.fPhysHeight, m.cyPrintable, s), 0);
  r.top = ClampLong(D);
  r.bottom = ClampLong((int64_t)ctx->iSheetHeight - r.top);
  BookletMargins(ctx);
}

void VGetCellOrigin(const CCVPageContext* ctx, LONG* y, LONG* x, DWORD cells, DWORD cellIndex) {
  *y = 0;
  const RECT& r = ctx->rcCell;
  const bool wide = ctx->iSheetWidth > ctx->iSheetHeight;
  static const int k2w[] = {0, 0}, k2t[] = {1, 0}, k4[] = {1, 0, 1, 0}, k6w[] = {1, 0, 1, 0, 1, 0},
                   k6t[] = {2, 1, 0, 2, 1, 0}, k9[] = {2, 1, 0, 2, 1, 0, 2, 1, 0},
                   k16[] = {3, 2, 1, 0, 3, 2, 1, 0, 3, 2, 1, 0, 3, 2, 1, 0};
  const int* f = nullptr;
  switch (cells) {
    case 1: *x = r.right; return;
    case 2: f = wide ? k2w : k2t; break;
    case 4: f = k4; break;
    case 6: f = wide ? k6w : k6t; break;
    case 9: f = k9; break;
    case 16: f = k16; break;
    default: return;
  }
  if (cellIndex < 1 || cellIndex > cells) return;
  *x = ClampLong((int64_t)r.right + (int64_t)(r.right - r.left) * f[cellIndex - 1]);
}

}  // namespace cvx::cvprint
