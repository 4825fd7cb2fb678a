#include "cvprint/watermark.h"

#include <algorithm>
#include <cmath>

#include "common/devmode.h"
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

}  // namespace

LONG LWatermarkHeight(SHORT printQuality, LONG variant) {
  const int q = printQuality;
  const int k = (q > 0 && q <= 600) ? 600 / q : 1;
  LONG height = -(LONG)(WORD)((DWORD)(q * k * 75) / 72u);
  if (q == 300 && (variant == 0 || variant == 1)) height = -156;
  return height;
}

BOOL BDrawPageOverlay(CCVPageContext* context, const DEVMODEW* devmode, DWORD page) {
  CCVEmfJob* job = context->pJob;
  const CVJOBSETTINGS& s = job->settings;
  const DWORD n = job->DWPageCount();
  if (n == 0) return FALSE;
  const DWORD perSide = job->dwPagesPerSide ? job->dwPagesPerSide : 1;
  bool gets;
  if (s.bWatermarkFirstOnly)
    gets = page < 2;
  else if (!s.iBooklet)
    gets = page <= n;
  else
    gets = page % perSide == 1 || (page == 2 && n % 4 != 3);
  if (!gets) return FALSE;
  job->IPrivateEscape(CV_ESC_OVERLAY_BEGIN);
  const BOOL drawn = BDrawWatermark(context, devmode);
  if (!drawn) job->IPrivateEscape(CV_ESC_OVERLAY_FAILED);
  return drawn;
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
  LOGFONTW lf{};
  lf.lfHeight = LWatermarkHeight(q, s.iWatermarkVariant);
  if (k != 1.0) lf.lfHeight = std::min<LONG>(-1, (LONG)std::lround(lf.lfHeight * k));
  lf.lfWeight = (style == 1 || style == 3) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (style == 2 || style == 3) ? TRUE : FALSE;
  if (q == 300 && s.iBooklet && (style == 2 || style == 3) && (s.iWatermarkVariant == 1 || s.iWatermarkVariant == 2))
    lf.lfItalic = FALSE;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfOutPrecision = OUT_TT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = kPitchAndFamily;
  const DWORD faceLength = FieldLength(s.szWatermarkFont, CV_SETTINGS_TEXT_CCH);
  if (faceLength > kFaceChars) return FALSE;
  for (DWORD i = 0; i < faceLength; ++i) lf.lfFaceName[i] = s.szWatermarkFont[i];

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
