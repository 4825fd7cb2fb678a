#include "cvprint/watermark.h"

#include <algorithm>
#include <cmath>

#include "common/devmode.h"
#include "common/watermarkpreview.h"
#include "cvprint/emfjob.h"

namespace cvx::cvprint {

namespace {

inline constexpr int kOverlayX = 100, kOverlayY = 100;
inline constexpr DWORD kFaceChars = 31;   // LF_FACESIZE - 1
inline constexpr DWORD kTextChars = 255;  // the text field less its terminator
inline constexpr BYTE kPitchAndFamily = 23;

// Length of a text field of the render plug-in's record, which may lack its
// terminator: the characters before the first NUL, or `room` when none.
DWORD FieldLength(const WCHAR* field, DWORD room) {
  DWORD n = 0;
  while (n < room && field[n] != 0) ++n;
  return n;
}

// Selects `font` into the DC; false (font deleted) when it cannot be.
bool SelectNewFont(HDC dc, HFONT font, HGDIOBJ* previous) {
  if (font == nullptr) return false;
  *previous = SelectObject(dc, font);
  if (*previous == nullptr || *previous == HGDI_ERROR) {
    DeleteObject(font);
    return false;
  }
  return true;
}

// The watermark's font of `height`: the job's face (false when longer than
// a font name holds), bold and italic by its style, a TrueType face.
bool WatermarkFont(const CVJOBSETTINGS& s, LONG height, LOGFONTW* lf) {
  *lf = LOGFONTW{};
  lf->lfHeight = height;
  lf->lfWeight = (s.iWatermarkStyle == 1 || s.iWatermarkStyle == 3) ? FW_BOLD : FW_NORMAL;
  lf->lfItalic = (s.iWatermarkStyle == 2 || s.iWatermarkStyle == 3) ? TRUE : FALSE;
  lf->lfCharSet = DEFAULT_CHARSET;
  lf->lfOutPrecision = OUT_TT_PRECIS;
  lf->lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf->lfQuality = DEFAULT_QUALITY;
  lf->lfPitchAndFamily = kPitchAndFamily;
  const DWORD faceLength = FieldLength(s.szWatermarkFont, CV_SETTINGS_TEXT_CCH);
  if (faceLength > kFaceChars) return false;
  for (DWORD i = 0; i < faceLength; ++i) lf->lfFaceName[i] = s.szWatermarkFont[i];
  return true;
}

}  // namespace

LONG LWatermarkHeight(SHORT printQuality, LONG variant) {
  const int q = printQuality;
  const int k = (q > 0 && q <= 600) ? 600 / q : 1;
  LONG height = -(LONG)(WORD)((DWORD)(q * k * 75) / 72u);
  if (q == 300 && (variant == 0 || variant == 1)) height = -156;
  return height;
}

bool BPageGetsWatermark(CCVEmfJob* job, DWORD page) {
  const CVJOBSETTINGS& s = job->settings;
  const DWORD n = job->DWPageCount();
  if (n == 0) return false;
  const DWORD perSide = job->dwPagesPerSide ? job->dwPagesPerSide : 1;
  if (s.bWatermarkFirstOnly) return page < 2;
  // Where each page gets the watermark in its own cell, a booklet's pages
  // get it like any other's; the rule below gives each booklet side one
  // watermark drawn over the whole side.
  if (!s.iBooklet || BPdlTakesCellWatermark(s.iPdlType)) return page <= n;
  return page % perSide == 1 || (page == 2 && n % 4 != 3);
}

BOOL BDrawPageOverlay(CCVPageContext* context, const DEVMODEW* devmode, DWORD page) {
  CCVEmfJob* job = context->pJob;
  if (!BPageGetsWatermark(job, page)) return FALSE;
  job->IPrivateEscape(CV_ESC_OVERLAY_BEGIN);
  const BOOL drawn = BPdlTakesCellWatermark(job->settings.iPdlType) ? BDrawCellWatermark(context)
                                                                     : BDrawWatermark(context, devmode);
  if (!drawn) job->IPrivateEscape(CV_ESC_OVERLAY_FAILED);
  return drawn;
}

bool BPdlTakesCellWatermark(LONG pdl) { return pdl == CV_PDL_PCL3 || pdl == CV_PDL_CVGL2 || pdl == CV_PDL_PCL3GUI; }

BOOL BDrawCellWatermark(CCVPageContext* context) {
  CCVEmfJob* job = context->pJob;
  const CVJOBSETTINGS& s = job->settings;
  HDC dc = context->hdc;
  // a CV-GL/2 preview pass draws the page's cell at the preview resolution
  const int quality = job->pJobDevmode ? job->pJobDevmode->dmPrintQuality : 0;
  const double scale =
      job->BIsPreviewObjectPass() && quality > 0 && s.iPreviewDpi > 0 ? (double)s.iPreviewDpi / quality : 1.0;
  const RECT& cell = context->rcCell;
  const LONG cw = cell.right - cell.left, ch = cell.bottom - cell.top;
  const double pageW = GetDeviceCaps(dc, HORZRES) * scale, pageH = GetDeviceCaps(dc, VERTRES) * scale,
               dpi = GetDeviceCaps(dc, LOGPIXELSY) * scale;
  const DWORD length = FieldLength(s.szWatermarkText, CV_SETTINGS_TEXT_CCH);
  if (cw <= 0 || ch <= 0 || !(pageW > 0) || !(pageH > 0) || !(dpi > 0) || length == 0 || length > kTextChars) return FALSE;
  // The page is played turned into its cell when the world transform turns
  // it (a quarter turn in a cell of the other shape, half a turn upside
  // down): the watermark keeps to the page, so its angle is taken on the
  // page (its own diagonal, level with its lines, or the one chosen) and
  // then turned with it onto the sheet.
  XFORM page{};
  if (!GetWorldTransform(dc, &page)) return FALSE;
  const bool across = std::fabs(page.eM12) > std::fabs(page.eM11);  // the page's width lies down the sheet
  const double pageWide = across ? ch : cw, pageHigh = across ? cw : ch;
  const double kDegree = 3.14159265358979323846 / 180.0;
  const LONG mode = s.aiWatermark[2];
  const double onPage = mode == 0   ? std::atan2(pageHigh, pageWide) / kDegree
                        : mode == 1 ? 0.0
                                    : (double)s.aiWatermark[0];
  // (device y grows downwards: the direction on the page, through the
  // transform's turn, read back as an angle on the sheet)
  double angle = onPage;
  const bool upright = page.eM12 == 0 && page.eM21 == 0 && page.eM11 > 0 && page.eM22 > 0;
  if (!upright) {
    const double ux = std::cos(onPage * kDegree), uy = -std::sin(onPage * kDegree);
    const double dx = ux * page.eM11 + uy * page.eM21, dy = ux * page.eM12 + uy * page.eM22;
    if (dx != 0 || dy != 0) angle = std::atan2(-dy, dx) / kDegree;
  }
  angle = std::fmod(angle, 360.0);
  // the size in points, shrunk with the page when it shares the sheet
  const double share = job->dwPagesPerSide > 1
                           ? std::min(1.0, (double)std::min(cw, ch) / std::min(pageW, pageH))
                           : 1.0;
  const LONG points = std::clamp<LONG>(s.aiWatermark[1], 1, 999);
  LOGFONTW lf;
  if (!WatermarkFont(s, -std::max<LONG>(1, (LONG)std::lround(points * dpi / 72.0 * share)), &lf)) return FALSE;
  lf.lfEscapement = lf.lfOrientation = (LONG)std::lround(angle * 10);

  HGDIOBJ previous = nullptr;
  HFONT font = CreateFontIndirectW(&lf);
  if (!SelectNewFont(dc, font, &previous)) return FALSE;
  WCHAR text[kTextChars + 1] = {};
  for (DWORD i = 0; i < length; ++i) text[i] = s.szWatermarkText[i];
  BOOL ok = FALSE;
  SIZE extent{};
  TEXTMETRICW tm{};
  const XFORM saved = page;
  if (GetTextExtentPoint32W(dc, text, (int)length, &extent) && GetTextMetricsW(dc, &tm) &&
      ModifyWorldTransform(dc, nullptr, MWT_IDENTITY)) {
    int x = 0, y = 0;
    VCenteredTextStart(extent.cx, (double)tm.tmHeight + tm.tmExternalLeading, angle, (cell.left + cell.right) / 2,
                       (cell.top + cell.bottom) / 2, &x, &y);
    const int bkMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF colour = SetTextColor(dc, CrWatermarkInk(s.aiWatermark[3], s.aiWatermarkMore[1]));
    const UINT align = SetTextAlign(dc, TA_LEFT | TA_TOP);
    ok = ExtTextOutW(dc, x, y, ETO_CLIPPED, &cell, text, (UINT)length, nullptr);
    SetTextAlign(dc, align);
    SetTextColor(dc, colour);
    SetBkMode(dc, bkMode);
    if (!ModifyWorldTransform(dc, &saved, MWT_RIGHTMULTIPLY)) ok = FALSE;
  }
  SelectObject(dc, previous);
  DeleteObject(font);
  return ok;
}

BOOL BDrawWatermark(CCVPageContext* context, const DEVMODEW* devmode) {
  if (devmode == nullptr) return FALSE;
  const CVJOBSETTINGS& s = context->pJob->settings;
  HDC dc = context->hdc;
  const SHORT q = devmode->dmPrintQuality;
  const LONG style = s.iWatermarkStyle;

  // A CV-GL/2 preview pass draws the page at the preview resolution: the
  // watermark shrinks with it, so the preview shows it as the sheet does.
  double k = 1.0;
  if (context->pJob->BIsPreviewObjectPass() && q > 0 && s.iPreviewDpi > 0) k = (double)s.iPreviewDpi / q;
  LONG height = LWatermarkHeight(q, s.iWatermarkVariant);
  if (k != 1.0) height = std::min<LONG>(-1, (LONG)std::lround(height * k));
  LOGFONTW lf;
  if (!WatermarkFont(s, height, &lf)) return FALSE;
  if (q == 300 && s.iBooklet && (style == 2 || style == 3) && (s.iWatermarkVariant == 1 || s.iWatermarkVariant == 2))
    lf.lfItalic = FALSE;

  HGDIOBJ previous = nullptr;
  HFONT font = CreateFontIndirectW(&lf);
  if (!SelectNewFont(dc, font, &previous)) return FALSE;

  // the text, copied with a terminator of our own
  WCHAR text[kTextChars + 1] = {};
  const DWORD length = FieldLength(s.szWatermarkText, CV_SETTINGS_TEXT_CCH);
  BOOL ok = FALSE;
  XFORM saved{};
  if (length <= kTextChars && GetWorldTransform(dc, &saved)) {
    for (DWORD i = 0; i < length; ++i) text[i] = s.szWatermarkText[i];
    if (ModifyWorldTransform(dc, nullptr, MWT_IDENTITY)) {
      ok = TextOutW(dc, (int)std::lround(kOverlayX * k), (int)std::lround(kOverlayY * k), text, (int)length);
      if (!ModifyWorldTransform(dc, &saved, MWT_RIGHTMULTIPLY)) ok = FALSE;
    }
  }
  SelectObject(dc, previous);
  DeleteObject(font);
  return ok;
}

BOOL VDrawStampText(CCVPageContext* context, DWORD cells) {
  HDC dc = context->hdc;
  LOGFONTW lf{};
  lf.lfHeight = -10;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfOutPrecision = OUT_TT_PRECIS;
  lf.lfPitchAndFamily = kPitchAndFamily;
  if (cells == 2 || cells == 6) lf.lfEscapement = lf.lfOrientation = 2700;
  static const WCHAR kFace[] = u"Comic Sans MS";
  for (size_t i = 0; kFace[i]; ++i) lf.lfFaceName[i] = kFace[i];
  HGDIOBJ previous = nullptr;
  HFONT font = CreateFontIndirectW(&lf);
  if (!SelectNewFont(dc, font, &previous)) return FALSE;
  const BOOL ok = TextOutW(dc, kOverlayX, kOverlayY, u" ", 1);
  SelectObject(dc, previous);
  DeleteObject(font);
  return ok;
}

}  // namespace cvx::cvprint
