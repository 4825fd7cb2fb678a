// Page geometry and scaling: the surface GDI draws on (resolution, size,
// margins), how a scaled or fitted page maps onto the sheet, when a page is
// turned on a roll, and the divisor that keeps drawing coordinates small.
#include <cmath>

#include "common/cvcommon.h"
#include "common/formstore.h"
#include "common/xmlhelper.h"
#include "commonrenderextn/frontend/rendersettings.h"
#include "commonrenderextn/imaging/rectl.h"
#include "platform/windows.h"

namespace {

// Tenths of a millimetre to device pixels, rounded up.
LONG Ceil(LONG v, LONG D) {
  // Negative lengths and offsets become 0, which also keeps the unsigned product below valid.
  if (v <= 0) return 0;
  // An inch has 254 tenths of a millimetre: 2100 at 600 dpi is 4960.6 and becomes 4961. The
  // product is 64 bits wide because a long roll, such as 899922 at 2400 dpi, exceeds a LONG.
  return (LONG)(((ULONGLONG)v * (ULONGLONG)D + 253) / 254);
}


// Rounds halves away from zero on both sides: 1500 gives 2 and -1500 gives -2.
LONG RoundDiv1000(LONG e) { return e >= 0 ? (e + 500) / 1000 : (e - 500) / 1000; }

// Puts the larger or the smaller side first, as asked; equal sides stay as they are.
void Order(LONG* a, LONG* b, bool largerFirst) {
  if (largerFirst ? *a < *b : *a > *b) std::swap(*a, *b);
}

// A missing DEVMODE counts as portrait.
bool IsLandscape(const DEVMODEW* p) { return p != nullptr && p->dmOrientation == DMORIENT_LANDSCAPE; }

}  // namespace

// Takes the page size in device pixels, the scales in thousandths and the ratio a of device to GDI
// resolution. It picks the divisor that keeps drawing coordinates within a limit, then derives the
// GDI resolution from it.
void CResolutionScale::VCompute(LONG c, LONG h, LONG sx, LONG sy, LONG D, int mode, LONG a) {
  LONG n = sx < sy ? sx : sy;
  LONG div = 1;
  if (mode != 0 && a > 0) {
    LONG p = MulDiv(n, 100000, 1000);
    // Gives the number of whole hundreds below the percentage: 250 percent is 249 / 100 = 2, and
    // exactly 200 percent is 199 / 100 = 1. At 100 percent it gives 0, which the next test raises
    // to 1.
    div = ((p >= 0 ? p + 500 : p - 500) / 1000 - 1) / 100;
  }
  if (div <= 0) div = 1;
  // Scaled pages are held to 16000 units a side; an unscaled page has a limit so high that its
  // divisor is normally just a.
  LONG limit = (mode != 0 && a > 0) ? 16000 : 0x10000000;
  if (a > 0) div *= a;
  if (div <= 0) div = 1;
  // Takes the smallest divisor that brings the longer side within the limit: 40000 pixels with
  // divisor 2 would leave 20000, so it becomes 55999 / 16000 = 3.
  if (c / div > limit || h / div > limit) div = ((c > h ? c : h) + limit - 1) / limit;
  if (div <= 0) div = 1;
  // Raises a divisor that is below the scale: at 2500 thousandths a divisor of 2 becomes 3.
  if (D >= 600 && (LONGLONG)div * 1000 < n) div += 1;
  // Works in thousandths of a dpi to keep the fraction until the final rounding. Scale 2500 at 600
  // dpi with divisor 3 gives 500000, hence a GDI resolution of 500.
  LONG e = MulDiv(MulDiv(n, D * 1000, 1000), 1000, div * 1000);
  iGdiResolution = RoundDiv1000(e);
  iDeviceResolution = D;
  iDivisor = div;
}

BOOL CRenderSettings::BPaperSize(SHORT sPaperId, LONG* pw, LONG* ph) const {
  *pw = *ph = 0;
  // The sizes are zeroed before this test, so callers that ignore the result see 0 and not stale
  // values.
  if (pdevobj == nullptr || pdevobj->pPublicDM == nullptr) return FALSE;
  return CCVCommon::BGetPaperSizeForScaling(pdevobj->hPrinter, pdevobj->pPublicDM, sPaperId, pw, ph, pDevmode);
}

// Mode 0 leaves the page unscaled, 1 centres it at its own size on another paper, 2 scales by
// percentage and 3 scales it to fit another paper. Missing data also answers 0, with the thread
// error set.
int CRenderSettings::IGetScalingMode() {
  if (pdevobj == nullptr || pDevmode == nullptr || pdevobj->pPublicDM == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  // Another target paper takes precedence over the percentage, which is looked at only without
  // one.
  if (pDevmode->dwFitToOtherSize) {
    if (!pDevmode->dwScalePage) return 1;
    // Fitting a page onto its own paper size is no scaling at all.
    return pDevmode->sFitPaperSize == pdevobj->pPublicDM->dmPaperSize ? 0 : 3;
  }
  return pDevmode->sScaling == 100 ? 0 : 2;
}

// Factors are thousandths. Modes 0 and 1, missing data and an unknown page size all leave them at
// 1000.
void CRenderSettings::VGetScaleFactors(int iMode, LONG* px, LONG* py) {
  *px = *py = 1000;
  if (pdevobj == nullptr || pDevmode == nullptr || pdevobj->pPublicDM == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return;
  }
  if (iMode == 2) {
    *px = *py = MulDiv(pDevmode->sScaling * 1000, 1000, 100000);
  } else if (iMode == 3) {
    bool land = IsLandscape(pdevobj->pPublicDM);
    LONG w0, l0, w1, l1;
    BPaperSize(pdevobj->pPublicDM->dmPaperSize, &w0, &l0);
    BPaperSize(pDevmode->sFitPaperSize, &w1, &l1);
    // Both papers are ordered by the page's orientation, so that width is compared with width.
    Order(&w0, &l0, land);
    Order(&w1, &l1, land);
    // Guards the divisions below when the page's own paper has no size.
    if (w0 == 0 || l0 == 0) return;
    LONG x = MulDiv(w1, 1000, w0);
    // MulDiv rounds to nearest and may overshoot the target. Fitting 2159 onto 2100 gives 973,
    // which would be 2100.7 wide, so the factor drops to 972.
    if ((LONGLONG)w1 * 1000 < MulDiv(w0 * 1000, x, 1000)) x -= 1;
    // The lower bound comes second and so wins over the step down: a result narrower than
    // dwMediaSize3116 is raised by one thousandth.
    if ((LONGLONG)MulDiv(w0 * 1000, x, 1000) < (LONGLONG)pDevmode->dwMediaSize3116 * 1000) x += 1;
    LONG y = MulDiv(l1, 1000, l0);
    if ((LONGLONG)l1 * 1000 < MulDiv(l0 * 1000, y, 1000)) y -= 1;
    if ((LONGLONG)MulDiv(l0 * 1000, y, 1000) < (LONGLONG)pDevmode->dwMediaSize3120 * 1000) y += 1;
    *px = x;
    *py = y;
  }
}

// Works in tenths of a millimetre throughout and converts to device pixels only at the end. It
// needs gdiInfo filled, since the margins come from there. G is written only once the paper size
// is known, so a FALSE answer leaves it untouched.
BOOL CRenderSettings::BComputeFormGeometry(SHORT P, const GEOMREQUEST& rq, FORMGEOMETRY* G) {
  if (pdevobj == nullptr || pDevmode == nullptr || pdevobj->pPublicDM == nullptr || G == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  const DEVMODEW* dm = pdevobj->pPublicDM;
  const LONG D = rq.iDeviceResolution;
  const int mode = rq.iMode;
  bool land = IsLandscape(dm);
  // T is the paper the page lands on; in modes 0 and 2 that is the page's own paper.
  SHORT T = (mode == 1 || mode == 3) ? pDevmode->sFitPaperSize : P;
  LONG wmax = (LONG)pDevmode->dwMaxPaperWidth, lmax = (LONG)pDevmode->dwMediaWord3112;
  LONG wmin = (LONG)pDevmode->dwMediaSize3116, lmin = (LONG)pDevmode->dwMediaSize3120;
  // The four limits are used as a set: if one is missing, all are replaced by the defaults.
  if (wmax == 0 || lmax == 0 || wmin == 0 || lmin == 0) {
    wmax = 11176;
    lmax = 899922;
    wmin = lmin = 2100;
  }
  LONG lx = (LONG)gdiInfo.ulLogPixelsX, ly = (LONG)gdiInfo.ulLogPixelsY;
  LONG left = 0, top = 0, right = 0, bottom = 0;
  CCVFormStore* pStore = CCVFormStore::PGetInstance();
  bool borderless = pStore != nullptr && pStore->BIsBorderlessForm(pDevmode->sPaperSize, pdevobj->hPrinter);
  if (!borderless && lx > 0 && ly > 0) {
    // Margins are converted from GDI pixels and rounded up: 100 pixels at 600 dpi are 42.3 and
    // become 43. A borderless form skips this and keeps zero margins.
    left = CeilDiv(gdiInfo.ptlPhysOffset.x * 254, lx);
    top = CeilDiv(gdiInfo.ptlPhysOffset.y * 254, ly);
    // The right and bottom margins are what remains of the physical size after the printable area
    // and the left or top offset.
    right = CeilDiv((gdiInfo.szlPhysSize.cx - (LONG)gdiInfo.ulHorzRes - gdiInfo.ptlPhysOffset.x) * 254, lx);
    bottom = CeilDiv((gdiInfo.szlPhysSize.cy - (LONG)gdiInfo.ulVertRes - gdiInfo.ptlPhysOffset.y) * 254, ly);
  }
  LONG w, h, tw, th;
  // A paper the form store cannot size gives no geometry: the caller falls
  // back to the core's own (a page of zero size would print nothing).
  if (!BPaperSize(P, &w, &h) || w <= 0 || h <= 0) return FALSE;
  // An unknown target paper is treated as the page's own paper, so the page is still printed.
  if (!BPaperSize(T, &tw, &th) || tw <= 0 || th <= 0) tw = w, th = h;
  if (land) {
    Order(&w, &h, true);
    Order(&tw, &th, true);
  }
  *G = FORMGEOMETRY{};
  if (mode == 1) {
    // Centres the page on the target: 2100 on 2970 gives 435 each side. A page larger than the
    // target starts at 0.
    G->iOffsetX = w < tw ? (tw - w) / 2 : 0;
    G->iOffsetY = h < th ? (th - h) / 2 : 0;
  }
  LONG iw = w, ih = h;
  if (mode != 0) {
    // The picture uses the smaller factor on both axes to keep its proportions, while w and h take
    // each axis's own factor.
    LONG n = rq.iScaleX < rq.iScaleY ? rq.iScaleX : rq.iScaleY;
    iw = MulDiv(n, w, 1000);
    ih = MulDiv(n, h, 1000);
    w = MulDiv(rq.iScaleX, w, 1000);
    h = MulDiv(rq.iScaleY, h, 1000);
  }
  if (mode != 1) {
    // Centres the picture in the scaled area: 2000 wide at factors 1200 and 1000 gives w 2400 and
    // iw 2000, hence an offset of 200.
    G->iOffsetX = (w - iw) / 2;
    G->iOffsetY = (h - ih) / 2;
  }
  G->iRotation = 0;
  if (pDevmode->dwTransverse) G->iRotation = land ? 1 : 2;
  // A zero physical offset means the surface starts at the sheet's corner, so the sizes and
  // margins need different handling below.
  bool coreMargins = !(gdiInfo.ptlPhysOffset.x == 0 && gdiInfo.ptlPhysOffset.y == 0);
  bool autoRotate = pDevmode->dwMediaWord3124 != 0;
  if (!coreMargins) {
    // A landscape page is turned when it and its margins are wider than the roll. With automatic
    // turning, a portrait page is turned when its length fits across the roll and exceeds its
    // width by more than 20, that is 2 mm, so nearly square pages stay put.
    if (land && wmax < w + left + right) G->iRotation = 1;
    else if (autoRotate && !land && wmax >= h + left + right && w + 20 < h) G->iRotation = 3;
    if (G->iRotation != 0) {
      // The old margins are saved first because the four move round in a circle: left takes
      // bottom, top takes left, right takes top and bottom takes right.
      LONG ol = left, ot = top, orr = right, ob = bottom;
      left = ob;
      top = ol;
      right = ot;
      bottom = orr;
    }
  } else {
    if (land && wmax < w) G->iRotation = 1;
    else if (autoRotate && !land && wmax >= h && w + 20 < h) G->iRotation = 3;
    // The margins come off only after the roll test above, which needs the full sheet width.
    w -= left + right;
    iw -= left + right;
    tw -= left + right;
    h -= top + bottom;
    ih -= top + bottom;
    th -= top + bottom;
    // Margins wider than a tiny page would leave nothing, so the printable area keeps at least one
    // unit a side.
    if (iw < 1) iw = 1;
    if (ih < 1) ih = 1;
  }
  G->iOffsetX = Ceil(G->iOffsetX, D);
  G->iOffsetY = Ceil(G->iOffsetY, D);
  G->iPrintableWidth = Ceil(iw, D);
  G->iPrintableHeight = Ceil(ih, D);
  G->iMarginLeft = Ceil(left, D);
  G->iMarginTop = Ceil(top, D);
  G->iMarginRight = Ceil(right, D);
  G->iMarginBottom = Ceil(bottom, D);
  if (!coreMargins) {
    G->iPageWidth = G->iPrintableWidth;
    G->iPageHeight = G->iPrintableHeight;
    G->bHasMargins = 0;
    // A scaled or fitted page reports the target paper as its sheet, an unscaled one its own size.
    G->iSheetWidth = mode != 0 ? Ceil(tw, D) : Ceil(w, D);
    G->iSheetHeight = mode != 0 ? Ceil(th, D) : Ceil(h, D);
  } else {
    // The margins are added back before the conversion, so the page size is rounded once and can
    // be smaller than the sum of its separately rounded parts.
    G->iPageWidth = Ceil(iw + left + right, D);
    G->iPageHeight = Ceil(ih + top + bottom, D);
    G->bHasMargins = 1;
    G->iSheetWidth = mode != 0 ? Ceil(tw + left + right, D) : Ceil(w + left + right, D);
    G->iSheetHeight = mode != 0 ? Ceil(th + top + bottom, D) : Ceil(h + top + bottom, D);
  }
  (void)lmax;
  (void)lmin;
  (void)wmin;
  return TRUE;
}

// Turns the core's GDIINFO into the surface for object drawing: form geometry, then the divisor,
// then every size expressed in divided units. The result goes both to the caller and into gdiInfo.
void CRenderSettings::VSetupObjectGeometry(GDIINFO* pGdi) {
  if (pGdi == nullptr || pdevobj == nullptr || pDevmode == nullptr || pdevobj->pPublicDM == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return;
  }
  // Has to come first: BComputeFormGeometry reads resolution and margins from this member.
  gdiInfo = *pGdi;
  LONG L = (LONG)gdiInfo.ulLogPixelsX;
  GEOMREQUEST rq{};
  rq.iDeviceResolution = IGetDeviceResolutionOption();
  rq.iMode = IGetScalingMode();
  VGetScaleFactors(rq.iMode, &rq.iScaleX, &rq.iScaleY);
  pFormGeometry = static_cast<FORMGEOMETRY*>(LocalAlloc(LPTR, sizeof(FORMGEOMETRY)));
  // Without a geometry the core's own sizes stay in force. The pointer is then left null, which
  // sends VGetPaperSize and its companions to their gdiInfo branch. The L test also protects the
  // division by L further down.
  if (pFormGeometry == nullptr || L <= 0 ||
      !BComputeFormGeometry(pdevobj->pPublicDM->dmPaperSize, rq, pFormGeometry)) {
    VSetupBitmapGeometry();
    if (pFormGeometry) LocalFree(pFormGeometry);
    pFormGeometry = nullptr;
    return;
  }
  const FORMGEOMETRY& G = *pFormGeometry;
  scale.VCompute(G.iPrintableWidth, G.iPrintableHeight, rq.iScaleX, rq.iScaleY, rq.iDeviceResolution, rq.iMode,
                 rq.iDeviceResolution / L);
  sScalePercent = (SHORT)(scale.iGdiResolution ? scale.iDeviceResolution * 100 / scale.iGdiResolution : 100);
  // Called for its effect on the state: a divisor above 2 sets bLargeJobMode.
  IGetLineWidthUnit();
  const LONG d = scale.iDivisor > 0 ? scale.iDivisor : 1, r = scale.iGdiResolution > 0 ? scale.iGdiResolution : 1;
  // Converts device pixels to drawing units, rounded to nearest: 4961 with divisor 3 gives 4962 /
  // 3 = 1654.
  auto R = [d](LONG v) { return (d / 2 + v) / d; };
  pGdi->ulHorzRes = (ULONG)R(G.iPrintableWidth);
  pGdi->ulVertRes = (ULONG)R(G.iPrintableHeight);
  // Passes through tenths to whole millimetres, rounding each time: 4961 pixels at 600 dpi give
  // 2100, then 210.
  pGdi->ulHorzSize = (ULONG)((((LONG)pGdi->ulHorzRes * 254 + r / 2) / r + 5) / 10);
  pGdi->ulVertSize = (ULONG)((((LONG)pGdi->ulVertRes * 254 + r / 2) / r + 5) / 10);
  pGdi->ulLogPixelsX = pGdi->ulLogPixelsY = (ULONG)r;
  pGdi->flTextCaps = 0;
  pGdi->ulAspectX = pGdi->ulAspectY = (ULONG)r;
  // The diagonal resolution, with 1.414 standing for the square root of two: 600 gives 848.
  pGdi->ulAspectXY = (ULONG)(r * 1414 / 1000);
  pGdi->xStyleStep = pGdi->yStyleStep = 1;
  pGdi->denStyleStep = r / 25;
  CCVFormStore* pStore = CCVFormStore::PGetInstance();
  bool borderless = pStore != nullptr && pStore->BIsBorderlessForm(pDevmode->sPaperSize, pdevobj->hPrinter);
  pGdi->ptlPhysOffset = borderless ? POINTL{0, 0} : POINTL{R(G.iMarginLeft), R(G.iMarginTop)};
  pGdi->szlPhysSize = SIZEL{R(G.iPageWidth), R(G.iPageHeight)};
  // An axis without an offset gets one extra unit in both its physical and printable size, so
  // ulHorzRes can be one more than the form's converted width.
  if (pGdi->ptlPhysOffset.x == 0) {
    pGdi->szlPhysSize.cx += 1;
    pGdi->ulHorzRes += 1;
  }
  if (pGdi->ptlPhysOffset.y == 0) {
    pGdi->szlPhysSize.cy += 1;
    pGdi->ulVertRes += 1;
  }
  gdiInfo = *pGdi;
}

// Leaves gdiInfo as the core filled it and computes only the scale. With 1200 dpi on a 600 dpi
// surface the ratio 2 becomes the divisor and the GDI resolution comes out as 600 again.
void CRenderSettings::VSetupBitmapGeometry() {
  if (pdevobj == nullptr || pDevmode == nullptr || pdevobj->pPublicDM == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return;
  }
  LONG L = (LONG)gdiInfo.ulLogPixelsX;
  if (L <= 0) return;  // no resolution: the scale stays as it is
  LONG D = IGetDeviceResolutionOption();
  double k = (double)D / (double)L;
  scale.VCompute((LONG)(gdiInfo.ulHorzRes * k), (LONG)(gdiInfo.ulVertRes * k), 1000, 1000, D, 0, D / L);
  sScalePercent = (SHORT)(scale.iGdiResolution ? scale.iDeviceResolution * 100 / scale.iGdiResolution : 100);
  IGetLineWidthUnit();
}

// In surface units; VGetPaperSize gives device pixels instead.
void CRenderSettings::VGetPageSize(SIZEPAIR* p) const { *p = SIZEPAIR{(LONG)gdiInfo.ulHorzRes, (LONG)gdiInfo.ulVertRes}; }

void CRenderSettings::VGetPaperSize(SIZEPAIR* p) const {
  // On missing data the caller's value is left alone, so it should be initialised beforehand, as
  // the band walk does.
  if (pdevobj == nullptr || pDevmode == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return;
  }
  // Object drawing uses the form geometry, which is already in device pixels; other modes convert
  // the surface size.
  if (pState != nullptr && pState->iRenderMode == 0 && pFormGeometry != nullptr) {
    *p = SIZEPAIR{pFormGeometry->iPrintableWidth, pFormGeometry->iPrintableHeight};
    return;
  }
  LONG L = (LONG)gdiInfo.ulLogPixelsX;
  if (L <= 0) {
    *p = SIZEPAIR{(LONG)gdiInfo.ulHorzRes, (LONG)gdiInfo.ulVertRes};
    return;
  }
  *p = SIZEPAIR{(LONG)((LONGLONG)gdiInfo.ulHorzRes * scale.iDeviceResolution / L),
                (LONG)((LONGLONG)gdiInfo.ulVertRes * scale.iDeviceResolution / L)};
}

void CRenderSettings::VGetPrintableSize(SIZEPAIR* p) const {
  if (pState != nullptr && pState->iRenderMode == 0 && pFormGeometry != nullptr && pDevmode != nullptr) {
    LONG w = pFormGeometry->iSheetWidth, h = pFormGeometry->iSheetHeight;
    // The sheet is scaled before the margins come off below, so the margins keep their physical
    // width at any percentage.
    if (pDevmode->sScaling != 100) {
      w = (LONG)(w * pDevmode->flScalingFactor);
      h = (LONG)(h * pDevmode->flScalingFactor);
    }
    if (pFormGeometry->bHasMargins == 1) {
      w -= pFormGeometry->iMarginLeft + pFormGeometry->iMarginRight;
      h -= pFormGeometry->iMarginTop + pFormGeometry->iMarginBottom;
    }
    *p = SIZEPAIR{w, h};
    return;
  }
  VGetPaperSize(p);
}

void CRenderSettings::VGetMarginOffset(SIZEPAIR* p) const {
  if (pState != nullptr && pState->iRenderMode == 0 && pFormGeometry != nullptr)
    *p = SIZEPAIR{pFormGeometry->iOffsetX, pFormGeometry->iOffsetY};
  else
    *p = SIZEPAIR{0, 0};
}

// In tenths of a millimetre, rounded to nearest; an axis without a resolution gives 0.
void CRenderSettings::VGetPhysicalSize(SIZEPAIR* p) const {
  ULONG lx = gdiInfo.ulLogPixelsX, ly = gdiInfo.ulLogPixelsY;
  p->cx = lx ? (LONG)((lx / 2 + (ULONG)gdiInfo.szlPhysSize.cx * 254) / lx) : 0;
  p->cy = ly ? (LONG)((ly / 2 + (ULONG)gdiInfo.szlPhysSize.cy * 254) / ly) : 0;
}

// At 600 dpi the unit is 358; with divisor 3 it becomes 119. Only divided units are held to at
// least 20, and a divisor above 2 also sets bLargeJobMode.
LONG CRenderSettings::IGetLineWidthUnit() {
  LONG u = scale.iDeviceResolution * 43 / 72;
  if (scale.iDivisor <= 1) return u;
  SHORT v = (SHORT)((double)u / (double)scale.iDivisor);
  if (v < 20) v = 20;
  if (scale.iDivisor > 2 && pState != nullptr) pState->bLargeJobMode = 1;
  return v;
}

// Answers 0 for a page that is not turned, 1 for one turned while it is drawn and 2 for one turned
// in a pass of its own. Each answer also updates bTwoPassRotation, which is TRUE only with 2.
int CRenderSettings::IGetPrintPasses() {
  if (pdevobj == nullptr || pState == nullptr || PHelper() == nullptr || pDevmode == nullptr ||
      pdevobj->pPublicDM == nullptr) {
    if (pState) pState->bTwoPassRotation = 0;
    return 0;
  }
  RENDERSTATE* s = pState;
  const DEVMODEW* dm = pdevobj->pPublicDM;
  SIZEPAIR ps;
  VGetPhysicalSize(&ps);
  LONG pw = ps.cx, ph = ps.cy;
  bool emf = pDevmode->dwEMFLevel == 3 && s->iDatatype != 2;
  bool bitmap = s->iRenderMode == 2;
  auto answer = [s](int passes, BOOL twoPass) {
    s->bTwoPassRotation = twoPass;
    return passes;
  };
  // Only the preview's own pass leaves its pages unturned for a pass of
  // their own; the pass that prints a previewed job turns them as a job
  // without preview does (nothing would turn them later).
  const bool preview = s->bPreview && !s->bRealPass;
  // The band walk stores 2 when the core's strips lie side by side, and that settles the answer
  // before any paper test. The result can therefore change once a page has begun.
  if (s->iBandDirection == 2) return answer(1, 0);
  if (pDevmode->dwTransverse) return (bitmap || preview) ? answer(2, 1) : answer(1, 0);
  double k = pDevmode->sScaling / 100.0;
  // A fitted page is judged by its target paper at full size, since the percentage does not apply
  // to it.
  if (pDevmode->dwFitToOtherSize) {
    LONG w, l;
    BPaperSize(pDevmode->sFitPaperSize, &w, &l);
    if (IsLandscape(dm)) Order(&w, &l, true);
    pw = w;
    ph = l;
    k = 1;
  }
  double wmax = (double)pDevmode->dwMaxPaperWidth;
  bool land = IsLandscape(dm);
  // A sheet printer feeds every sheet upright, whatever roll width its
  // settings hold: its renderer turns a landscape page while it draws it.
  if (!s->bLargeFormatClass) return land ? answer(1, 0) : answer(0, 0);
  // The same roll test stands in BNeedsRotation and the two have to stay in step. A page of 2100
  // by 2970 on a 6100 roll is turned, because 2970 fits across and exceeds 2120.
  if (pDevmode->dwMediaWord3124 && !land && wmax >= k * ph && k * ph > k * pw + 20)
    return (bitmap || preview) ? answer(2, 1) : answer(1, 0);
  // A landscape page that fits across the roll needs no turn.
  if (!land || wmax >= k * pw) return answer(0, 0);
  // A separate pass needs EMF data together with either bitmap rendering or the preview's own
  // pass.
  if ((bitmap && emf) || (!bitmap && preview && emf)) return answer(2, 1);
  return answer(1, 0);
}

int CRenderSettings::IGetBandDirection() {
  // The preview's own pass keeps its pages as the application drew them;
  // the pass that prints a previewed job turns them as any job does.
  if (pdevobj == nullptr || pState == nullptr || PHelper() == nullptr || pDevmode == nullptr ||
      pdevobj->pPublicDM == nullptr || (pState->bPreview && !pState->bRealPass))
    return 0;
  // Only a page turned while it is drawn has a band direction; a turn in its own pass leaves the
  // bands alone.
  if (IGetPrintPasses() != 1) return 0;
  return pdevobj->pPublicDM->dmOrientation == DMORIENT_PORTRAIT ? 2 : 1;
}

// Answers from paper and roll sizes alone: unlike IGetPrintPasses it ignores dwTransverse and the
// band direction, and it changes no state.
BOOL CRenderSettings::BNeedsRotation() {
  if (pDevmode == nullptr || pdevobj == nullptr || pdevobj->pPublicDM == nullptr) return FALSE;
  SIZEPAIR ps;
  VGetPhysicalSize(&ps);
  double pw = ps.cx, ph = ps.cy, k = pDevmode->sScaling / 100.0;
  if (pDevmode->dwFitToOtherSize) {
    LONG w, l;
    BPaperSize(pDevmode->sFitPaperSize, &w, &l);
    if (IsLandscape(pdevobj->pPublicDM)) Order(&w, &l, true);
    pw = w;
    ph = l;
    k = 1;
  }
  double wmax = (double)pDevmode->dwMaxPaperWidth;
  bool land = IsLandscape(pdevobj->pPublicDM);
  // A sheet printer turns exactly its landscape pages, whatever the roll width says.
  if (pState != nullptr && !pState->bLargeFormatClass) return land;
  if (pDevmode->dwMediaWord3124 && !land) return wmax >= k * ph && k * ph > k * pw + 20;
  if (land) return wmax < k * pw;
  return FALSE;
}

// A FALSE answer leaves the four margins as they were, so the caller goes on with the values it
// already holds.
BOOL CRenderSettings::BReadXmlMargins(FLOAT* pl, FLOAT* pr, FLOAT* pt, FLOAT* pb) {
  if (pdevobj == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  WCHAR szFile[kOptionCch] = {};
  IGetOption(u"CVXMLFileUsed", szFile);
  LPWSTR pszPath = nullptr;
  if (szFile[0] == 0 || !CCVCommon::BGetDriverFilePath(pdevobj->hPrinter, &pszPath, szFile)) return FALSE;
  CCVXmlHelper xml(pszPath);
  // The path belongs to this function and is released once the helper has been built from it.
  LocalFree(pszPath);
  WCHAR szBin[kOptionCch] = {};
  VGetInputBin(szBin);
  IXMLDOMNode* pFirst = xml.PFirstMargin();
  if (pFirst == nullptr) return FALSE;
  xml.BReadMargins(pFirst, szBin, pl, pr, pt, pb);
  // The margin node is a COM reference held here, so it is released after the margins are read.
  pFirst->Release();
  return TRUE;
}

void CRenderSettings::VGetClipMargins(LONG* pl, LONG* pr, LONG* pt, LONG* pb) {
  if (pState == nullptr) return;
  // A value of 1 reads the margins afresh from the XML file; other non-zero values use those
  // already in the state, and 0 leaves the caller's outputs untouched.
  if (pState->bClipMargins == 1)
    BReadXmlMargins(&pState->fClipLeft, &pState->fClipRight, &pState->fClipTop, &pState->fClipBottom);
  if (pState->bClipMargins == 0) return;
  // Margins are held in millimetres: 5 at 600 dpi gives 5 * 600 * 10 / 254 = 118 pixels. The
  // horizontal resolution serves all four sides.
  LONG x = (LONG)gdiInfo.ulLogPixelsX;
  *pl = (LONG)pState->fClipLeft * x * 10 / 254;
  *pr = (LONG)pState->fClipRight * x * 10 / 254;
  *pt = (LONG)pState->fClipTop * x * 10 / 254;
  *pb = (LONG)pState->fClipBottom * x * 10 / 254;
}
