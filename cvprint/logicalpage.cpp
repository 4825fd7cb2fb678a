#include "cvprint/logicalpage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "common/devmode.h"
#include "cvprint/emfjob.h"
#include "cvprint/watermark.h"

namespace cvx::cvprint {

namespace {

inline constexpr XFORM kIdentity{1, 0, 0, 1, 0, 0};
// cos and sin of 179.9 degrees as 32-bit floats
inline constexpr float kCos1799 = -0.99999845f;
inline constexpr float kSin1799 = 0.0017453284f;

LONG RoundHalfUp(double v) {
  if (!(v == v)) return 0;
  return (LONG)std::clamp<double>(std::trunc(v + 0.5), (double)INT32_MIN, (double)INT32_MAX);
}

// The job's print quality; 0 when the job has no DEVMODE.
int JobQuality(const CCVEmfJob* job) { return job->pJobDevmode ? job->pJobDevmode->dmPrintQuality : 0; }

// The preview-scaled margin shift of a page turned on the roll.
LONG PreviewMarginShift(const CCVPageContext* ctx) {
  const CCVEmfJob* job = ctx->pJob;
  const int q = JobQuality(job);
  if (q <= 0) return 0;
  return RoundHalfUp((double)job->settings.iPreviewDpi * ctx->fMarginShift / q);
}

void ResetTransform(HDC dc) { ModifyWorldTransform(dc, nullptr, MWT_IDENTITY); }

// Whether page `page` (a booklet's position) lies on the front of its
// sheet: one-sided, every side is a front; two-sided, the sides alternate;
// of a booklet of n positions (a multiple of four) the fronts hold the odd
// positions of the first half and the even ones of the second.
bool OnFrontSide(CCVEmfJob* job, DWORD page) {
  const CVJOBSETTINGS& s = job->settings;
  if (page == 0) return true;
  if (s.iBooklet) {
    const DWORD n = (job->DWPageCount() + 3) / 4 * 4;
    return (page <= n / 2) == (page % 2 == 1);
  }
  if (!job->bDuplex && !s.bTwoPass) return true;
  const DWORD perSide = job->dwPagesPerSide ? job->dwPagesPerSide : 1;
  return ((page - 1) / perSide) % 2 == 0;
}

// The image shift of page `page`'s side in device pixels; false when none.
bool SideImageShift(CCVPageContext* ctx, DWORD page, LONG* dx, LONG* dy) {
  CCVEmfJob* job = ctx->pJob;
  const CCVEmfJob::ImageShift& shift = job->imageShift;
  const bool front = OnFrontSide(job, page);
  if (front ? !shift.bFront : !shift.bBack) return false;
  double dpiX = GetDeviceCaps(ctx->hdc, LOGPIXELSX), dpiY = GetDeviceCaps(ctx->hdc, LOGPIXELSY);
  if (job->BIsPreviewObjectPass() && JobQuality(job) > 0) {
    const double k = (double)job->settings.iPreviewDpi / JobQuality(job);
    dpiX *= k;
    dpiY *= k;
  }
  *dx = RoundHalfUp((front ? shift.frontX : shift.backX) * dpiX / 25.4);
  *dy = RoundHalfUp((front ? shift.frontY : shift.backY) * dpiY / 25.4);
  return *dx != 0 || *dy != 0;
}

// The border of a play call is a sheet rectangle in device pixels; the play
// call draws it in the DC's current coordinates, so under a turn or a scale
// it is handed over through the inverse of the transform. (The clip is taken
// in device pixels as it is.) An empty rectangle (no border) stays as it is.
RECT ToCurrentCoordinates(HDC dc, const RECT& device) {
  if (device.right <= device.left || device.bottom <= device.top) return device;
  XFORM m{};
  if (!GetWorldTransform(dc, &m)) return device;
  const double det = (double)m.eM11 * m.eM22 - (double)m.eM12 * m.eM21;
  if (det == 0) return device;
  double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
  const double xs[2] = {(double)device.left, (double)device.right}, ys[2] = {(double)device.top, (double)device.bottom};
  for (double x : xs)
    for (double y : ys) {
      const double dx = x - m.eDx, dy = y - m.eDy;
      const double lx = (dx * m.eM22 - dy * m.eM21) / det, ly = (dy * m.eM11 - dx * m.eM12) / det;
      lo[0] = std::min(lo[0], lx), hi[0] = std::max(hi[0], lx);
      lo[1] = std::min(lo[1], ly), hi[1] = std::max(hi[1], ly);
    }
  auto px = [](double v) { return (LONG)std::clamp<double>(std::floor(v + 0.5), INT32_MIN, INT32_MAX); };
  return RECT{px(lo[0]), px(lo[1]), px(hi[0]), px(hi[1])};
}

// GdiPlayPageEMF with the border and clip given in device pixels.
BOOL PlayInto(CCVPageContext* ctx, HANDLE pageHandle, RECT* frame, const RECT& border, const RECT* clip) {
  RECT b = ToCurrentCoordinates(ctx->hdc, border);
  RECT c = clip ? *clip : RECT{};
  return GdiPlayPageEMF(ctx->hSpool, pageHandle, frame, &b, clip ? &c : nullptr);
}

}  // namespace

BOOL BSetRotationTransform(CCVPageContext* context, int kind, float dx, float dy) {
  XFORM r = kIdentity;
  switch (kind) {
    case kRotateQuarter: r = XFORM{0, -1, 1, 0, 0, 0}; break;
    case kRotateQuarterBack:
    case 4:
    case 5: r = XFORM{0, 1, -1, 0, 0, 0}; break;
    case kRotateUpsideDown: r = XFORM{kCos1799, kSin1799, -kSin1799, kCos1799, 0, 0}; break;
    default: return FALSE;
  }
  context->xfRotate = r;
  context->xfTranslate = kIdentity;
  context->xfTranslate.eDx = dx;
  context->xfTranslate.eDy = dy;
  if (!SetWorldTransform(context->hdc, &context->xfRotate)) return FALSE;
  return ModifyWorldTransform(context->hdc, &context->xfTranslate, MWT_RIGHTMULTIPLY);
}

BOOL BApplyPageScaling(CCVPageContext* context) {
  CCVEmfJob* job = context->pJob;
  if (!job->BIsScalingActive()) return TRUE;
  const LONG pct = job->settings.iScalePercent;
  const float f = (float)pct / 100.0f;
  context->xfTranslate.eM11 = context->xfTranslate.eM22 = f;
  const bool symmetric = SymmetricMode(job->settings);
  const RECT& c = context->rcCell;
  if (symmetric && job->IPrivateEscape(CV_ESC_PRINT_AREA) && context->iOrientCase != 3) {
    const CVPRINTAREA& pa = job->printArea;
    const float g = pct > 100 ? (float)(100 - pct) / 100.0f : f;
    context->xfTranslate.eDx = (float)(pa.iLeftMargin - pa.iPhysOffsetX) * g;
    context->xfTranslate.eDy = (float)(pa.iTopMargin - pa.iPhysOffsetY) * g;
  }
  if (context->iOrientCase == 3) {
    if (!SetWorldTransform(context->hdc, &context->xfRotate) ||
        !ModifyWorldTransform(context->hdc, &context->xfTranslate, MWT_RIGHTMULTIPLY))
      return FALSE;
    context->rcScaledClip = RECT{(LONG)std::trunc(c.right * (1.0 - f)), (LONG)std::trunc(c.bottom * (1.0 - f)),
                                 c.right, c.bottom};
  } else {
    if (!SetWorldTransform(context->hdc, &context->xfTranslate)) return FALSE;
    context->rcScaledClip = RECT{c.left, c.top, c.right - kCellBorderInset, c.bottom - kCellBorderInset};
  }
  if (symmetric) context->rcScaledClip = c;
  return TRUE;
}

BOOL BApplyMarginShift(CCVPageContext* context) {
  CCVEmfJob* job = context->pJob;
  if (!job->BIsScalingActive()) return TRUE;
  const CVJOBSETTINGS& s = job->settings;
  HDC dc = context->hdc;
  context->rcScaledClip = context->rcCell;
  if (s.iPdlType == CV_PDL_CVGL2 && s.iRenderMode == 0) {
    const LONG shift = PreviewMarginShift(context);
    context->rcScaledClip.right += shift;
    context->rcScaledClip.bottom -= shift;
  }
  const bool preview = job->BIsPreviewObjectPass();
  if (job->bWidthClipped) {
    const int64_t dpi = preview ? s.iPreviewDpi : GetDeviceCaps(dc, LOGPIXELSX);
    int64_t right = (int64_t)(job->iOversizeWidth / 254) * dpi;
    if (s.bRotateOnRoll) {
      const int64_t dv = (int64_t)GetDeviceCaps(dc, PHYSICALHEIGHT) - GetDeviceCaps(dc, DESKTOPVERTRES) + 1;
      const int64_t dh = (int64_t)GetDeviceCaps(dc, PHYSICALWIDTH) - GetDeviceCaps(dc, DESKTOPHORZRES) + 1;
      right -= std::max<int64_t>(0, dv - dh);
    }
    context->rcCell.right = ClampLong(right);
  }
  if (job->bLengthClipped) {
    const int64_t dpi = preview ? s.iPreviewDpi : GetDeviceCaps(dc, LOGPIXELSY);
    context->rcCell.bottom = ClampLong((int64_t)(job->iOversizeLength / 254) * dpi);
  }
  return TRUE;
}

BOOL BApplyRotate90(CCVPageContext* context) {
  CCVEmfJob* job = context->pJob;
  const CVJOBSETTINGS& s = job->settings;
  const RECT& pr = job->printArea.rcPrintable;
  if (pr.right == 0 || !s.bPerCopyReset) return TRUE;
  HDC dc = context->hdc;
  const double rw = (double)pr.right - pr.left, rh = (double)pr.bottom - pr.top;
  if (rw <= 0 || rh <= 0) return TRUE;
  const double dpiX = GetDeviceCaps(dc, LOGPIXELSX), dpiY = GetDeviceCaps(dc, LOGPIXELSY);
  const double sign = s.bTurnSides == 1 ? -1.0 : 1.0;
  const double availW = GetDeviceCaps(dc, HORZRES) + sign * (s.aiShift[0] + s.aiShift[2]) * dpiX;
  const double availH = GetDeviceCaps(dc, VERTRES) + sign * (s.aiShift[1] + s.aiShift[3]) * dpiY;
  if (availW <= 0 || availH <= 0) return TRUE;
  // turned, the rectangle is rh wide and rw high
  const double factor = std::floor(std::min(availW / rh, availH / rw) * 1000.0) / 1000.0;
  if (!s.bRotateFit && factor > 1.15) return TRUE;
  const double c = std::cos(1.5707963), sn = std::sin(1.5707963);
  XFORM xf{(float)(c * factor), (float)(sn * factor), (float)(-sn * factor), (float)(c * factor), 0, 0};
  // centred on the long axis
  const double usedW = rh * factor, usedH = rw * factor;
  xf.eDx = (float)((availW - usedW) / 2 + pr.bottom * factor);
  xf.eDy = (float)((availH - usedH) / 2 - pr.left * factor);
  if (!SetWorldTransform(dc, &xf)) return FALSE;
  context->rcCell = RECT{0, 0, (LONG)(GetDeviceCaps(dc, HORZRES) * factor), (LONG)(GetDeviceCaps(dc, VERTRES) * factor)};
  return TRUE;
}

BOOL BCenterOnPhysicalPage(CCVPageContext* context) {
  CCVEmfJob* job = context->pJob;
  const CVJOBSETTINGS& s = job->settings;
  const RECT& pr = job->printArea.rcPrintable;
  if (pr.right == 0 || !s.bCenterOnSheet) return TRUE;
  HDC dc = context->hdc;
  const double f = job->BIsScalingActive() ? s.iScalePercent / 100.0 : 1.0;
  const double W = job->cellInfo.cxPhys, H = job->cellInfo.cyPhys;
  const double sx = (W - W * f) / 2, sy = (H - H * f) / 2;
  RECT& c = context->rcCell;
  const LONG width = (LONG)((c.right - c.left) * f), height = (LONG)((c.bottom - c.top) * f);
  c.left = (LONG)std::trunc(GetDeviceCaps(dc, PHYSICALOFFSETX) * f + sx);
  c.top = (LONG)std::trunc(GetDeviceCaps(dc, PHYSICALOFFSETY) * f + sy);
  c.right = c.left + width;
  c.bottom = c.top + height;
  XFORM xf = kIdentity;
  xf.eDx = (float)((W + pr.left - pr.right) / 2 - pr.left + (f != 1.0 ? sx : 0));
  xf.eDy = (float)((H + pr.top - pr.bottom) / 2 - pr.top + (f != 1.0 ? sy : 0));
  return SetWorldTransform(dc, &xf);
}

BOOL BSendCellInfo(CCVPageContext* context, const DEVMODEW* devmode, DWORD page, DWORD cellIndex, DWORD cells) {
  CCVEmfJob* job = context->pJob;
  const CVJOBSETTINGS& s = job->settings;
  const bool ps = s.iPdlType == CV_PDL_PS;
  if (!s.bWatermark && !ps && job->dwPagesPerSide == 1) return TRUE;
  const DWORD n = job->DWPageCount();
  if (n == 0) return FALSE;
  DWORD e = (ps && s.iBooklet) ? 0 : cellIndex - 1;
  if (e >= CV_CELLS_MAX) return FALSE;
  CVCELLENTRY& entry = job->cellInfo.cells[e];
  entry.iPage = (LONG)page;
  entry.left = context->rcCell.left;
  entry.top = context->rcCell.top;
  entry.right = context->rcCell.right;
  entry.bottom = context->rcCell.bottom;
  entry.dwOrientation = devmode ? (DWORD)(WORD)devmode->dmOrientation : 0;
  job->cellInfo.iPageCount = (LONG)n;
  job->IPrivateEscape(CV_ESC_CELL_INFO);
  // The watermark goes on the page in every printer language: the render
  // plug-in gets its text as drawing like any other, framed by the overlay
  // escapes; a raster or vector printer gets it centred at its angle, size
  // and ink, as the page sketch shows it.
  if (s.bWatermark) BDrawPageOverlay(context, devmode, page);
  if (s.iPdlType == CV_PDL_PCL5) {
    if (page == 2) job->IPrivateEscape(CV_ESC_PRINT_AREA);
    if (s.bWatermark) {
      bool wide = false;
      for (DWORD i = 0; i < CV_SETTINGS_TEXT_CCH && s.szWatermarkText[i]; ++i)
        if (s.szWatermarkText[i] > 0xFF) wide = true;
      if (wide || job->printArea.dwStamp) VDrawStampText(context, cells);
    }
  }
  return TRUE;
}

int IPosterGridSize(LONG gridSetting) {
  return gridSetting == 1 ? 3 : gridSetting == 2 ? 4 : gridSetting == 3 ? 5 : 2;
}

DWORD DWPosterTilesChosen(LONG gridSetting, const LONG* tiles) {
  const int g = IPosterGridSize(gridSetting);
  DWORD chosen = 0;
  for (int k = 0; tiles && k < g * g; ++k) chosen += tiles[k] == 1;
  return chosen;
}

BOOL BPlayPosterTiles(CCVPageContext* context, HANDLE pageHandle, const DEVMODEW* devmode, DWORD page) {
  (void)page;
  CCVEmfJob* job = context->pJob;
  const CVJOBSETTINGS& s = job->settings;
  HDC dc = context->hdc;
  const int g = IPosterGridSize(s.iPosterGrid);

  // The cell is in the pixels the page is drawn in: a CV-GL/2 preview draws
  // at the preview resolution (the cell was scaled to it), so the device's
  // margins, offsets and sizes are scaled the same way.
  const double k = job->BIsPreviewObjectPass() && JobQuality(job) > 0
                       ? (double)s.iPreviewDpi / JobQuality(job)
                       : 1.0;
  auto caps = [&](int index) { return GetDeviceCaps(dc, index) * k; };

  // 1. the tiles overlap by half an inch (or half the reply's margins)
  double c, d;
  if (SymmetricMode(s) && job->IPrivateEscape(CV_ESC_PRINT_AREA)) {
    c = job->printArea.iLeftMargin * k * 0.5;
    d = job->printArea.iTopMargin * k * 0.5;
  } else {
    c = caps(LOGPIXELSX) * 0.5;
    d = caps(LOGPIXELSY) * 0.5;
  }
  // 2. the tiles asked for
  const int selected = (int)DWPosterTilesChosen(s.iPosterGrid, s.aiPosterTiles);
  if (selected == 0) {
    if (job->bPosterLastSheet) {
      job->cellInfo.bLastSheet = 1;
      job->IPrivateEscape(CV_ESC_CELL_INFO);
    }
    return FALSE;
  }
  // 3. one tile's cell
  const double offX = caps(PHYSICALOFFSETX), offY = caps(PHYSICALOFFSETY);
  const double PW = caps(PHYSICALWIDTH), PH = caps(PHYSICALHEIGHT);
  const double L = context->rcCell.left, T = context->rcCell.top, R = context->rcCell.right,
               B = context->rcCell.bottom;
  const double td = std::trunc(d);
  const double e = T + PH - B - offY, r = L + PW - R - offX;
  const bool portrait = devmode && devmode->dmOrientation == DMORIENT_PORTRAIT;
  const bool landscape = devmode && devmode->dmOrientation == DMORIENT_LANDSCAPE;
  RECT cell;
  cell.left = (LONG)(c + L - offX);
  cell.top = (LONG)(td + T - offY);
  if (portrait) {
    cell.bottom = (LONG)(B - std::fabs(td - e));
    cell.right = (LONG)((R - c) + r);
  } else {
    cell.bottom = (LONG)(B + e - td);
    cell.right = (LONG)(R - std::fabs(c - r) - 2);
  }
  context->rcCell = cell;
  RECT clip = cell;
  context->rcBorder = RECT{cell.left - 1, cell.top - 1, cell.right + 1, cell.bottom + 1};

  // 4. the dashed frame around each tile
  if (context->hObject == nullptr) context->hObject = CreatePen(PS_DASH, 0, 0x010000);
  HGDIOBJ oldPen = context->hObject ? SelectObject(dc, context->hObject) : nullptr;
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));

  // 5. where the first tile starts on the enlarged page
  const double Cx = (portrait || landscape) ? (c - offX) * (g - 1) : 0;
  const double Cy = (portrait || landscape) ? (td - offY) * (g - 1) : 0;

  // 6. each tile asked for on a sheet of its own
  const int repeats = s.iRepeatMode == 1 ? std::max<LONG>(1, s.iSheetRepeat < 0 ? 2 : s.iSheetRepeat) : 1;
  const double cw = cell.right - cell.left, ch = cell.bottom - cell.top;
  BOOL ok = TRUE;
  bool first = true;
  int n = 0;
  for (int k = 1; k <= g * g && ok; ++k) {
    if (s.aiPosterTiles[k - 1] != 1) continue;
    ++n;
    const bool lastTile = n == selected;
    const int row = (k - 1) / g;
    const double column = ((k - 1) % g) * cw;
    for (int j = 0; j < repeats && ok; ++j) {
      XFORM xf{(float)g, 0, 0, (float)g, (float)-(Cx + column), (float)-(Cy + row * ch)};
      if (!SetWorldTransform(dc, &xf)) {
        ok = FALSE;
        break;
      }
      if (!first && !GdiStartPageEMF(context->hSpool)) {
        ok = FALSE;
        break;
      }
      first = false;
      if (lastTile && job->bPosterLastSheet) {
        job->cellInfo.bLastSheet = 1;
        job->IPrivateEscape(CV_ESC_CELL_INFO);
      }
      PlayInto(context, pageHandle, &context->rcCell, context->rcBorder, &clip);
      const bool engineEnds = lastTile && (j == repeats - 1 || s.iRepeatMode == 0);
      if (!engineEnds && !GdiEndPageEMF(context->hSpool, job->dwEndPageFlags)) ok = FALSE;
      ResetTransform(dc);
    }
  }
  if (oldPen) SelectObject(dc, oldPen);
  if (oldBrush) SelectObject(dc, oldBrush);
  return ok;
}

BOOL BPlayLogicalPage(CCVPageContext* context, HANDLE pageHandle, PDEVMODEW devmode, DWORD cells, DWORD page,
                      DWORD cellIndex, int orientCase, DWORD cellPage) {
  if (context == nullptr || context->pJob == nullptr || devmode == nullptr) return FALSE;
  CCVEmfJob* job = context->pJob;
  CVJOBSETTINGS& s = job->settings;
  HDC dc = context->hdc;
  auto fail = [&] {
    ResetTransform(dc);
    return FALSE;
  };

  // 1. a fresh placement
  const RECT none{-1, -1, -1, -1};
  context->rcCell = context->rcBorder = context->rcScaledClip = context->rcTurnedFrame = none;
  context->xfRotate = context->xfTranslate = kIdentity;
  context->iOrientCase = orientCase;
  context->bCellTurned = FALSE;
  context->iSheetWidth = context->iSheetHeight = context->iPhysWidth = context->iPhysHeight = 0;
  if (cellIndex < 1 || cellIndex > CV_CELLS_MAX) return FALSE;

  // 2. symmetric margins: the record carries the page count and orientation
  if (s.bMarginEmulation || s.iAutoDuplexScaling == 1 || s.iAutoDuplexScaling == 2 || s.bSymmetricMargins) {
    const DWORD n = job->DWPageCount();
    if (n == 0) return FALSE;
    job->cellInfo.iPageCount = (LONG)n;
    job->cellInfo.cells[cellIndex - 1].dwOrientation = (DWORD)(WORD)devmode->dmOrientation;
  }

  // 3. the cell
  if (!VComputeCellTransform(context, devmode, cells, cellPage ? cellPage : page, cellIndex)) return fail();

  // 4. a CV-GL/2 preview draws at the preview resolution
  RECT previewClip = none;
  bool havePreviewClip = false;
  if (job->BIsPreviewObjectPass() && JobQuality(job) > 0) {
    const double k = (double)s.iPreviewDpi / JobQuality(job);
    RECT& c = context->rcCell;
    c = RECT{RoundHalfUp(c.left * k), RoundHalfUp(c.top * k), RoundHalfUp(c.right * k), RoundHalfUp(c.bottom * k)};
    RECT& b = context->rcBorder;
    b = RECT{(LONG)(b.left * k), (LONG)(b.top * k), (LONG)(b.right * k), (LONG)(b.bottom * k)};
    previewClip = c;
    havePreviewClip = true;
  }

  // 5. orientation cases
  RECT& c = context->rcCell;
  auto upsideDown = [&] {
    return BSetRotationTransform(context, kRotateUpsideDown, (float)c.right + c.left, (float)c.bottom + c.top);
  };
  switch (context->iOrientCase) {
    case 3:
      if (!context->bCellTurned && !upsideDown()) return fail();
      break;
    case 4:
    case 5: {
      const SHORT other = context->iOrientCase == 4 ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
      if (devmode->dmOrientation == other) {
        if (context->bCellTurned) {
          if (!upsideDown()) return fail();
          context->bCellTurned = FALSE;
        } else {
          context->iOrientCase = 1;
          context->bCellTurned = TRUE;
        }
      }
      break;
    }
    default:
      break;
  }

  // 6. a page turned by 90 degrees into its cell
  if (context->bCellTurned) {
    context->rcTurnedFrame = RECT{0, 0, c.bottom - c.top, c.right - c.left};
    const BOOL turned = context->iOrientCase == 1
                            ? BSetRotationTransform(context, kRotateQuarter, (float)c.left, (float)c.bottom)
                            : BSetRotationTransform(context, kRotateQuarterBack, (float)c.right, (float)c.top);
    if (!turned) return fail();
  }

  // 7. scale percentage
  if (s.iPdlType != CV_PDL_PS) {
    const BOOL scaled = s.bLargeFormat ? BApplyMarginShift(context) : BApplyPageScaling(context);
    if (!scaled) return fail();
  }

  // 8. clip
  RECT clip = none;
  bool haveClip = false;
  if (job->dwPagesPerSide > 1) {
    clip = context->rcCell;
    haveClip = true;
  } else if (havePreviewClip) {
    clip = previewClip;
    haveClip = true;
  }

  // 9. the cell record, watermark and stamp
  BSendCellInfo(context, devmode, page, cellIndex, cells);

  // 10. quarter turn and centring of the printable rectangle
  if (!(s.bOddPageSwitch && page % 2 == 1) && !BApplyRotate90(context)) return fail();
  if (!BCenterOnPhysicalPage(context)) return fail();

  // 11. the last sheet of the job
  if (s.bLastSheetB && s.bLastSheetA) {
    if (cellIndex == 1) job->bCopyLatch = FALSE;
    job->cellInfo.bLastSheet = 0;
    const int64_t N = job->dwPagesPerSide ? job->dwPagesPerSide : 1;
    const int64_t r = (int64_t)page % N;
    int64_t next;
    if (job->bReverse)
      next = r == 0 ? (int64_t)page - N : (int64_t)page - r;
    else
      next = r == 0 ? (int64_t)page + 1 : (int64_t)page + N - r + 1;
    bool last = next <= 0;
    if (!last) {
      DWORD type = 0;
      SetLastError(0);
      last = GdiGetPageHandle(context->hSpool, (DWORD)next, &type) == nullptr && GetLastError() == ERROR_NO_MORE_ITEMS;
    }
    if (last) {
      if (!job->bCollate || s.bNoMopier) {
        job->cellInfo.bLastSheet = 1;
      } else {
        if (!job->bCopyLatch) {
          ++job->dwCopiesDone;
          job->bCopyLatch = TRUE;
        }
        if (job->dwCopiesDone == job->dwCopies) job->cellInfo.bLastSheet = 1;
      }
    }
  }

  // 12. the whole cell record
  job->IPrivateEscape(CV_ESC_CELL_INFO);

  // 13. a page the render plug-in turns on the roll
  if (s.bRotateOnRoll) {
    clip = c;
    haveClip = true;
    if (s.iPdlType == CV_PDL_CVGL2 && s.iRenderMode == 0) {
      const LONG shift = PreviewMarginShift(context);
      clip.right += shift;
      clip.bottom -= shift;
    }
    if (s.bScaleToPaper) clip = RECT{0, 0, context->iSheetWidth + 1, context->iSheetHeight + 1};
    if (s.iPdlType == CV_PDL_PCL3 || s.iPdlType == CV_PDL_CVGL2 || s.iPdlType == CV_PDL_PCL3GUI) {
      c = RECT{c.top, c.left, c.bottom, c.right};
      context->iOrientCase = 1;
      LONG y = 0, x = 0;
      VGetCellOrigin(context, &y, &x, cells, cellIndex);
      if (!BSetRotationTransform(context, kRotateQuarter, 0, (float)x)) return fail();
    }
  }

  // 14. the image shift of the side: the page, its clip and its border
  // move by it on the sheet (a poster's tiles are not moved)
  LONG shiftX = 0, shiftY = 0;
  if (!s.bPoster && SideImageShift(context, page, &shiftX, &shiftY)) {
    XFORM m{};
    if (!GetWorldTransform(dc, &m)) return fail();
    m.eDx += (float)shiftX;
    m.eDy += (float)shiftY;
    if (!SetWorldTransform(dc, &m)) return fail();
    if (haveClip) OffsetRect(&clip, shiftX, shiftY);
    RECT& sc = context->rcScaledClip;
    if (sc.right > sc.left) OffsetRect(&sc, shiftX, shiftY);
    RECT& b = context->rcBorder;
    if (b.right > b.left && b.bottom > b.top) OffsetRect(&b, shiftX, shiftY);
  }

  // 15. play
  RECT* pClip = haveClip ? &clip : nullptr;
  BOOL played = TRUE;
  if (context->bCellTurned) {
    played = PlayInto(context, pageHandle, &context->rcTurnedFrame, context->rcBorder, pClip);
  } else if (job->BIsScalingActive() && job->dwPagesPerSide == 1) {
    played = PlayInto(context, pageHandle, &context->rcCell, context->rcBorder, &context->rcScaledClip);
  } else if (s.bPoster) {
    if (job->cellInfo.bLastSheet == 1) {
      job->cellInfo.bLastSheet = 0;
      job->IPrivateEscape(CV_ESC_CELL_INFO);
      job->bPosterLastSheet = TRUE;
    }
    // a poster without any tile asked for prints nothing, which is no failure
    const bool anyTile = DWPosterTilesChosen(s.iPosterGrid, s.aiPosterTiles) > 0;
    played = BPlayPosterTiles(context, pageHandle, devmode, page) || !anyTile;
  } else {
    played = PlayInto(context, pageHandle, &context->rcCell, context->rcBorder, pClip);
  }

  // 16. back to the identity transform; a page that did not play fails
  const BOOL identity = ModifyWorldTransform(dc, nullptr, MWT_IDENTITY);
  return identity && played;
}

}  // namespace cvx::cvprint
