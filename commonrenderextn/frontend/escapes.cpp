// The private escapes answered by the render plug-in.
#include "commonrenderextn/frontend/escapes.h"

#include <cstring>

#include "common/cvcommon.h"
#include "common/duplexdata.h"
#include "common/escaperecords.h"
#include "common/formstore.h"
#include "commonrenderextn/frontend/jobhelpers.h"
#include "commonrenderextn/frontend/plugin.h"
#include "platform/windows.h"

namespace {

// Option keywords match without regard to case, so "Clip" and "CLIP" are the same answer.
bool Is(LPCWSTR a, LPCWSTR b) { return lstrcmpiW(a, b) == 0; }

// Lets a handler set the thread error and give the failure answer 0 in one return statement.
ULONG Refuse(DWORD error) {
  SetLastError(error);
  return 0;
}

// A bounded copy of a text field that may lack its terminator: at most
// cchOut - 1 characters, always terminated.
void CopyText(WCHAR* pszOut, size_t cchOut, const WCHAR* pszIn, size_t cchIn) {
  // The scan stops at cchIn, so a field filled to its last character is not read past its end.
  size_t n = wcsnlen(pszIn, cchIn);
  // Keeps one place for the terminator: a 256-character field copied into 100 gives 99 characters
  // and the zero. The subtraction is unsigned, so cchOut has to be at least 1.
  if (n > cchOut - 1) n = cchOut - 1;
  memcpy(pszOut, pszIn, n * sizeof(WCHAR));
  pszOut[n] = 0;
}

// Reads the leading digits only: "96dpi" gives 96, while null, an empty text, a sign or a leading
// blank gives the default.
LONG Decimal(LPCWSTR psz, LONG lDefault) {
  if (psz == nullptr || *psz < u'0' || *psz > u'9') return lDefault;
  LONG v = 0;
  // The bound is tested before each further digit: the largest value still multiplied is 99999999,
  // which grows to at most 999999999 and fits a LONG. Digits after that are ignored.
  for (; *psz >= u'0' && *psz <= u'9' && v < 100000000; ++psz) v = v * 10 + (*psz - u'0');
  return v;
}

// Sheet-turn decision of the manual-duplex dialog.
BOOL BSheetTurn(const PRIVATEDEVMODE* pdm, SHORT sOrientation) {
  int n = IPagesPerSheetCount(pdm->dwPagesPerSheet);
  bool twoOrSix = n == 2 || n == 6;
  bool sw = pdm->dwNupOrientationSwitch != 0;
  BOOL b = FALSE;
  // Portrait turns when the orientation switch and the 2-or-6 layout agree, landscape when they
  // differ. One page per sheet without the switch turns in portrait only, two per sheet in
  // landscape only. Another orientation value leaves b FALSE.
  if (sOrientation == DMORIENT_PORTRAIT) b = (!sw && !twoOrSix) || (sw && twoOrSix);
  else if (sOrientation == DMORIENT_LANDSCAPE) b = (!sw && twoOrSix) || (sw && !twoOrSix);
  // Comes last because it overrides the orientation rule: a booklet of two pages per sheet is
  // never turned.
  if (n == 2 && pdm->sBooklet != 0) b = FALSE;
  return b;
}

// The dialog part of the manual-duplex record: the three steps of the mode
// (face up or down, turned or not), the request, modality and page order.
void VFillDuplexDialog(const PRIVATEDEVMODE* pdm, const RENDERSTATE* s, BOOL fModal, CVDUPLEXDATA* pData) {
  BOOL a = pdm->dwStraightPaperPath == 1 || pdm->dwOutputBinFaceUp != 0;
  // The sheet-turn rule counts only while the back side is rotated; otherwise the unturned entries
  // are used.
  BOOL b = s->bRotateBackSide ? BSheetTurn(pdm, s->sDialogOrientation) : FALSE;
  // k runs from 0 to 3 and picks one bitmap and string pair in each of the three table rows. Face
  // up without a turn gives k = 2, which is entries 4 and 5 of every row.
  int k = 2 * (a ? 1 : 0) + (b ? 1 : 0);
  pData->dwStep1Bitmap = pdm->adwManualDuplexTable[0][2 * k];
  pData->dwStep1String = pdm->adwManualDuplexTable[0][2 * k + 1];
  pData->dwStep2Bitmap = pdm->adwManualDuplexTable[1][2 * k];
  pData->dwStep2String = pdm->adwManualDuplexTable[1][2 * k + 1];
  pData->dwStep3Bitmap = pdm->adwManualDuplexTable[2][2 * k];
  pData->dwStep3String = pdm->adwManualDuplexTable[2][2 * k + 1];
  pData->dwRequested = 1;
  pData->dwModal = fModal ? 1 : 0;
  pData->dwIntroChoice = s->bEvenPagesFirst ? 1 : 0;
}

// Both callers run this before they read the state and DEVMODE for their answer, so whatever the
// two calls change there reaches the record. Without a pdevobj the calls get a null public DEVMODE
// and printer handle.
void VRunForcedDuplexChecks(COemPdev* p) {
  CRenderSettings* st = p->pSettings;
  HANDLE hPrinter = st->pdevobj ? st->pdevobj->hPrinter : nullptr;
  const DEVMODEW* pPublic = st->pdevobj ? st->pdevobj->pPublicDM : nullptr;
  VFillPaperEscapeData(st->pState, st->pDevmode, pPublic, hPrinter);
  VFillMediaEscapeData(st->pState, st->pDevmode, pPublic, hPrinter);
}

// ---- 3880
void VFillJobSettings(COemPdev* p, const PRIVATEDEVMODE* pdm, CVJOBSETTINGS* r) {
  CRenderSettings* st = p->pSettings;
  RENDERSTATE* s = st->pState;
  const DEVMODEW* pPublic = st->pdevobj ? st->pdevobj->pPublicDM : nullptr;
  HANDLE hPrinter = st->pdevobj ? st->pdevobj->hPrinter : nullptr;
  // One buffer serves every option lookup below. A value has to be used before the next lookup
  // overwrites it, and the lambdas rely on && reading the option before it is compared.
  WCHAR sz[kOptionCch];
  auto option = [&](LPCWSTR f) { return st->IGetOption(f, sz) == 1; };
  auto is = [&](LPCWSTR f, LPCWSTR v) { return option(f) && Is(sz, v); };
  // Not the opposite of is(): a missing option gives false in both, so only an option that is
  // present with another value counts here.
  auto presentNot = [&](LPCWSTR f, LPCWSTR v) { return option(f) && !Is(sz, v); };
  // Widens through WORD so that ids above 32767 stay positive: a SHORT of -1 is sent as 65535.
  auto word = [](SHORT v) { return (LONG)(WORD)v; };

  r->iPdlType = (LONG)pdm->dwPDLType;
  r->bNupBorders = (LONG)pdm->dwNupBorders;
  r->iNupOrder = pdm->sNupPageOrder;
  // The option's text is handed on only when the lookup found it; null stands for an absent
  // option.
  r->bUpsideDown = CVIsTurnedBy180(pdm, option(u"CVOrientRotate180") ? sz : nullptr) ? 1 : 0;
  r->iBooklet = pdm->sBooklet;
  r->bScaleToPaper = (LONG)pdm->dwFitToOtherSize;
  r->iTargetPaper = pdm->sFitPaperSize;
  r->bFitToPaper = (LONG)pdm->dwScalePage;
  // A PostScript job reports 100 here whatever the user chose; the chosen percentage still goes
  // out in iUserScale below.
  r->iScalePercent = pdm->dwPDLType == CV_PDL_PS ? 100 : pdm->sScaling;
  r->iMaxPrintableWidth = s->iCustomWidth;
  r->iMaxPrintableHeight = s->iCustomLength;
  r->bWatermark = (LONG)pdm->dwWatermarkOn;
  r->bWatermarkFirstOnly = (LONG)pdm->dwWatermarkFirstPageOnly;
  CopyText(r->szWatermarkName, CV_SETTINGS_TEXT_CCH, pdm->szWatermarkName, 256);
  CopyText(r->szWatermarkText, CV_SETTINGS_TEXT_CCH, pdm->szWatermarkText, 256);
  CopyText(r->szWatermarkFont, CV_SETTINGS_TEXT_CCH, pdm->szWatermarkFont, 256);
  r->aiWatermark[0] = (LONG)pdm->dwWatermarkAngle;
  r->aiWatermark[1] = (LONG)pdm->dwWatermarkSize;
  r->aiWatermark[2] = (LONG)pdm->dwWatermarkDirection;
  r->aiWatermark[3] = (LONG)pdm->dwWatermarkShade;
  // Styles outside 1 to 3 are reported as 0.
  r->iWatermarkStyle = pdm->dwWatermarkStyle >= 1 && pdm->dwWatermarkStyle <= 3 ? (LONG)pdm->dwWatermarkStyle : 0;
  r->aiWatermarkMore[0] = (LONG)pdm->dwWatermarkColor;
  r->aiWatermarkMore[1] = (LONG)pdm->dwWatermarkColorChoice;
  r->aiWatermarkMore[2] = (LONG)pdm->dwWatermarkColor2;
  r->bPerPageMedia = (LONG)pdm->dwDifferentFirstPage;
  r->iFirstSource = word(pdm->sFirstPageSource);
  r->iFirstMedia = word(pdm->sFirstPageMediaType);
  r->bBackCover = (LONG)pdm->dwBackCover;
  r->iBackCoverSource = word(pdm->sBackCoverSource);
  r->iBackCoverMedia = word(pdm->sBackCoverMediaType);
  r->iOtherSource = word(pdm->sCombinedSource);
  r->iOtherMedia = word(pdm->sCombinedMediaType);
  r->iAutoDuplexScaling = s->iAutoDuplexScaling;
  r->bMarginEmulation = s->bEmulateLaserMargins ? 1 : 0;
  r->bSymmetricMargins = s->bSymmetricMargins ? 1 : 0;
  r->iReserved1668 = (LONG)s->dwReservedPageWord;
  // Manual duplex held in the state wins and reports 1; otherwise the DEVMODE word goes out as it
  // is, not reduced to 0 or 1.
  r->bTwoPass = s->bManualDuplex ? 1 : (LONG)pdm->dwManualDuplex;
  r->i1676 = (LONG)pdm->dwStraightPaperPath;
  r->iBindingSwitch = (LONG)pdm->dwNupOrientationSwitch;
  r->i1684 = (LONG)pdm->dwManualFeedFaceUp;
  r->i1688 = (LONG)pdm->dwOutputBinFaceUp;
  r->iTwoPassStart = s->bEvenPagesFirst ? 1 : 0;
  r->i1696 = s->bModalDuplexDialog ? 1 : 0;
  r->bSwapSources = s->bManualFeedToTray1 ? 1 : 0;
  r->iSourceA = word(pdm->sManualFeedBin);
  r->iSourceB = word(pdm->sTray1Bin);
  r->i1712 = s->bReverseOrderForDuplex ? 1 : 0;
  // Written only for a PostScript job with this staple option; in any other case the slot keeps
  // the caller's value.
  if (pdm->dwPDLType == CV_PDL_PS && is(u"StapleLocation", u"Stitching")) r->i1716 = (LONG)s->dwStitchingValue;
  r->bNoMopier = s->bMopier ? 1 : 0;
  r->iSmartDuplexOneSide = s->bSmartDuplexSinglePage ? 1 : 0;
  r->iSmartDuplexOdd = s->bSmartDuplexOddPages ? 1 : 0;
  r->iSheetRepeat = -1;
  r->bPreview = is(u"CVPrintPreview", u"TRUE") ? 1 : 0;
  r->bPoster = s->bPoster ? 1 : 0;
  r->iPosterGrid = s->iPosterOption;
  for (DWORD i = 0; i < CV_POSTER_TILES; ++i) r->aiPosterTiles[i] = (LONG)pdm->adwPosterCells[i];
  r->i1868 = is(u"CVMirrorPrint", u"TRUE") ? 1 : 0;
  // Entry 0 of the source table feeds the last-page slots, entry 1 the front-cover slots.
  r->iLastSource = word(pdm->aSourceMedia[0].sSource);
  r->iLastMedia = word(pdm->aSourceMedia[0].sMediaType);
  r->iFrontCoverSource = word(pdm->aSourceMedia[1].sSource);
  r->iFrontCoverMedia = word(pdm->aSourceMedia[1].sMediaType);
  r->bFrontCover = (LONG)pdm->dwMediaWord7280;
  // Needs bPerPageMedia, which is filled above. The last page counts as having its own media when
  // its source or its media type differs from the main one and the job is no booklet.
  r->bLastPageOwnMedia = r->bPerPageMedia != 0 &&
                                 (pdm->aSourceMedia[0].sSource != pdm->sPaperSource ||
                                  pdm->aSourceMedia[0].sMediaType != pdm->sMediaType) &&
                                 pdm->sBooklet == 0
                             ? 1
                             : 0;
  r->iLetterheadMedia1 = (LONG)pdm->dwMediaIdPreprinted;
  r->iLetterheadMedia2 = (LONG)pdm->dwMediaIdLetterhead;
  r->bAltLetterhead = s->bAlternateLetterhead ? 1 : 0;
  r->iOddPageMedia = (LONG)pdm->dwMediaIdPlain;
  r->bLastSheetA = s->bMultiPageJob ? 1 : 0;
  r->bLastSheetB = s->bSpeedMech ? 1 : 0;

  // The form name of the target paper: printer forms are counted from 0.
  SHORT t = pdm->sFitPaperSize;
  // Paper 1 becomes index 0, while a stored form keeps its number. Paper 0 becomes -1, which the
  // index test below turns away, so the name then comes from the public DEVMODE.
  SHORT index = t < CV_STORED_FORM_BASE ? (SHORT)(t - 1) : t;
  CCVFormStore* pStore = CCVFormStore::PGetInstance();
  CVFORMENTRY form{};
  if (pStore != nullptr && index >= 0 && pStore->BGetForm(index, hPrinter, &form) && form.szName[0] != 0)
    CopyText(r->szPaperName, 100, form.szName, CV_FORM_NAME_CCH);
  else if (pPublic != nullptr)
    CopyText(r->szPaperName, 100, pPublic->dmFormName, CCHFORMNAME);

  r->aiPreviewStrings[0] = s->iPreviewMediaType;
  r->aiPreviewStrings[1] = s->iPreviewColorMgmt;
  r->aiPreviewStrings[2] = s->iPreviewEmulation;
  r->aiPreviewStrings[3] = s->iPreviewMargins;
  r->aiPreviewStrings[4] = s->iPreviewGloss;
  r->aiPreviewStrings[5] = s->iPreviewQuality;
  r->aiPreviewStrings[6] = s->iPreviewInputBin;
  r->aiPreviewStrings[7] = s->bPreviewRoll ? 1 : 0;
  r->aiPreviewStrings[8] = is(u"CVInputColorSpace", u"PRINTEREMULATION") ? 1 : 0;
  // This option has two words for off, and a missing option counts as off too.
  r->aiPreview[0] = option(u"CVMaximumDetail") && !Is(sz, u"Disabled") && !Is(sz, u"FALSE") ? 1 : 0;
  r->aiPreview[1] = presentNot(u"CVMorePasses", u"Disabled") ? 1 : 0;
  r->aiPreview[2] = presentNot(u"CVDisableAutoCutter", u"FALSE") ? 1 : 0;
  r->aiPreview[3] = presentNot(u"CVSaveRollPaper", u"FALSE") ? 1 : 0;
  BOOL fClip = is(u"CVPrintWithMargins", u"Clip");
  r->aiPreview[4] = fClip ? 1 : 0;
  // The trims are zero unless the page is clipped, so clip margins still held in the state do not
  // reach a job that does not clip.
  r->afTrim[0] = fClip ? s->fClipLeft : 0.0f;
  r->afTrim[1] = fClip ? s->fClipTop : 0.0f;
  r->afTrim[2] = fClip ? s->fClipRight : 0.0f;
  r->afTrim[3] = fClip ? s->fClipBottom : 0.0f;
  r->aiPreview2[0] = presentNot(u"CVPrintWithMargins", u"OversizePaper") ? 1 : 0;
  // the preview shows pages in pure black and white when they print so
  r->aiPreview2[1] = is(u"CVColorOptions", u"PureBlack") ? 1 : 0;
  r->aiPreview2[2] = presentNot(u"CVTransverse", u"FALSE") ? 1 : 0;
  r->aiPreview2[3] = presentNot(u"CVOOVPrintPreview", u"FALSE") ? 1 : 0;
  r->iUserScale = pdm->sScaling;
  r->bLargeFormat = is(u"CVPrinterClass", u"CVWidebed") ? 1 : 0;
  // Stays 1 when the option is missing; only the one named value clears it.
  r->bDeviceCopiesSwitch = is(u"CVRenderExtension", u"RENDER_CVGL2") ? 0 : 1;
  // The 96 serves twice: for a missing option and for one whose text does not start with a digit.
  r->iPreviewDpi = option(u"CVPrintPreviewBmpRes") ? Decimal(sz, 96) : 96;
  r->iPreviewMegapixels = option(u"CVPrintPreviewMaxMPixels") ? Decimal(sz, 25) : 25;
  // Reads bLargeFormat, so it has to follow the line that sets it.
  r->iMaxPaperWidth = r->bLargeFormat ? (LONG)s->dwClassValue : 0;
  CopyText(r->specialPages.szPages, CV_SPECIAL_TEXT_CCH, pdm->szText8072, 10);
  r->specialPages.dwMedia = pdm->adwValues8092[0];
  r->specialPages.dwSource = pdm->adwValues8092[1];
  r->specialPages.dwKind = pdm->adwValues8092[2];
  r->specialPages.dwDetail = pdm->adwValues8092[3];
  r->iReserved4456 = presentNot(u"CVPrintWithMargins", u"NoMargins") ? 1 : 0;

  // Not a plain query: IGetPrintPasses also records bTwoPassRotation in the state.
  r->bRotateOnRoll = st->IGetPrintPasses() == 2 ? 1 : 0;
  r->bReverseBandsEven = st->BReverseBandOrderForEvenPages() ? 1 : 0;
  // Drawing objects are scaled by the page set-up, previewed or not: the
  // print processor plays them at their size in both passes. The preview's
  // own pass (asked about from before its pass record on) is the exception
  // for a page fitted to another paper: the page set-up places the page on
  // that paper in the plot only, which the preview's picture of the page
  // does not see, so there the print processor lays the page onto the sheet
  // of that paper, where the plot puts it, as it does for a page sent as a
  // bitmap.
  const bool previewPass = s->bPreview && !s->bPrintingPass;
  // Has to follow the general fill because it overrides it. A job at 50 percent drawn as objects
  // leaves here with iScalePercent 100 and iUserScale 50, so the print processor does not scale it
  // a second time.
  if (s->iRenderMode == 0) {
    r->iScalePercent = 100;
    if (!(previewPass && r->bScaleToPaper)) {
      r->bScaleToPaper = 0;
      r->iTargetPaper = pdm->sFitPaperSize;
      r->bFitToPaper = 1;
    }
    r->iRenderMode = 0;
  } else {
    // Any render mode other than 0 is reported as 2.
    r->iRenderMode = 2;
  }
}

// A larger buffer is accepted, but only the first sizeof(CVJOBSETTINGS) bytes are touched. The
// record is copied back as the last step, so a refusal leaves the caller's buffer as it was.
ULONG UJobSettings(COemPdev* p, ULONG cjOut, PVOID pvOut) {
  if (pvOut == nullptr || cjOut < sizeof(CVJOBSETTINGS)) return Refuse(ERROR_INSUFFICIENT_BUFFER);
  CRenderSettings* st = p->pSettings;
  VRunForcedDuplexChecks(p);
  // An unpacked copy of the job's private part, apart from st->pDevmode. This function owns it and
  // frees it with LocalFree after the fill.
  PRIVATEDEVMODE* pdm = st->pdevobj ? PUnpackPrivatePart(st->pdevobj->pOEMDM) : nullptr;
  if (pdm == nullptr) return Refuse(ERROR_INVALID_DATA);
  // Built aside over the caller's bytes, so that the slots this answer does
  // not fill keep what the caller put there.
  CVJOBSETTINGS r;
  memcpy(&r, pvOut, sizeof r);
  VFillJobSettings(p, pdm, &r);
  memcpy(pvOut, &r, sizeof r);
  LocalFree(pdm);
  return 1;
}

// ---- 3881
ULONG UPageGeometry(COemPdev* p, ULONG cjOut, PVOID pvOut) {
  // Only the fields before dwStamp are answered, so a buffer that ends there is large enough and a
  // longer one keeps its remaining bytes.
  constexpr ULONG kFilled = offsetof(CVPRINTAREA, dwStamp);
  if (pvOut == nullptr || cjOut < kFilled) return Refuse(ERROR_INSUFFICIENT_BUFFER);
  const RENDERSTATE* s = p->PState();
  // The order has to match the first six fields of CVPRINTAREA, since the array is copied over
  // them as one block. The size check below catches a changed count but not a changed order.
  const LONG v[6] = {s->iPrintableWidth, s->iPrintableHeight, s->iMarginX,
                     s->iMarginY,        s->iPhysOffsetX,     s->iPhysOffsetY};
  static_assert(sizeof v == kFilled);
  memcpy(pvOut, v, sizeof v);
  return 1;
}

// ---- 3882
ULONG UPassInfo(COemPdev* p, ULONG cjIn, PVOID pvIn) {
  // Input records must match in size exactly, unlike the output buffers, which may be larger.
  if (pvIn == nullptr || cjIn != sizeof(CVPASSINFO)) return Refuse(ERROR_INVALID_PARAMETER);
  CVPASSINFO in;
  memcpy(&in, pvIn, sizeof in);
  RENDERSTATE* s = p->PState();
  // These two flags steer IGetPrintPasses and IGetBandDirection, so answers worked out after this
  // call follow the latest pass record.
  s->bPreview = in.bPreview;
  s->bRealPass = in.bRealRendering;
  // Set here but not cleared: a later record without real rendering resets bRealPass and leaves
  // bPrintingPass standing.
  if (in.bRealRendering) s->bPrintingPass = TRUE;
  // A resolution that is none keeps the one held (96 unless set).
  if (in.iPreviewDpi > 0) s->iPreviewResolution = in.iPreviewDpi;
  s->bMultiPageJob = in.bLastSheetB;
  if (in.sOrientation == DMORIENT_PORTRAIT || in.sOrientation == DMORIENT_LANDSCAPE)
    s->sDialogOrientation = in.sOrientation;
  // The state is already updated at this point; without a sheet flag or a modal dialog there is
  // nothing left to do.
  if (in.dwSheetFlag == 0 || !s->bModalDuplexDialog) return 1;
  HANDLE hPrinter = p->pSettings->pdevobj ? p->pSettings->pdevobj->hPrinter : nullptr;
  // The dialog module comes from the driver directory only.
  HMODULE hEvents = HLoadEventsModule(hPrinter);
  // A missing dialog module does not fail the escape; the job goes on without the prompt.
  if (hEvents == nullptr) return 1;
  CVDUPLEXDATA data;
  memset(&data, 0, sizeof data);
  VFillDuplexDialog(p->pSettings->pDevmode, s, TRUE, &data);
  const BOOL fGoOn = CCVCommon::VShowManualDuplexDialog(hPrinter, data, hEvents, TRUE);
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  // From version 6 on the dialog may still run from the module.
  if (GetVersionExW(&version) && version.dwMajorVersion < 6) FreeLibrary(hEvents);
  // The user would rather not print the second sides: the sender ends the
  // job with the first ones.
  if (!fGoOn) return Refuse(ERROR_CANCELLED);
  return 1;
}

// ---- 3883
ULONG UCellInfo(COemPdev* p, ULONG cjIn, PVOID pvIn) {
  // Checked before the state is touched, so a refused record leaves the held cells as they were.
  if (pvIn == nullptr || cjIn != sizeof(CVCELLINFO)) return Refuse(ERROR_INVALID_PARAMETER);
  CVCELLINFO in;
  memcpy(&in, pvIn, sizeof in);
  RENDERSTATE* s = p->PState();
  CVCELLINFO kept;
  static_assert(sizeof kept == sizeof s->abCellInfo);
  // Starts from the cells already held, so fields that are not copied below survive the update.
  memcpy(&kept, s->abCellInfo, sizeof kept);
  kept.cxSheet = in.cxSheet;
  kept.cySheet = in.cySheet;
  kept.cxPhys = in.cxPhys;
  kept.cyPhys = in.cyPhys;
  kept.iPageCount = in.iPageCount;
  kept.fScale = in.fScale;
  kept.bTurned = in.bTurned;
  int n = IPagesPerSheetCount(p->pSettings->pDevmode->dwPagesPerSheet);
  // Takes only as many cells as the layout has pages per sheet, and no more than the array holds.
  // Cells beyond that keep their earlier contents.
  for (int i = 0; i < n && i < (int)CV_CELLS_MAX; ++i) {
    CVCELLENTRY& c = kept.cells[i];
    c.iPage = in.cells[i].iPage;
    c.left = in.cells[i].left;
    c.top = in.cells[i].top;
    c.right = in.cells[i].right;
    c.bottom = in.cells[i].bottom;
    // The sender supplies the low 16 bits only and the held high half is kept: 0x00020001 updated
    // with 0x00050002 becomes 0x00020002.
    c.dwOrientation = (c.dwOrientation & 0xFFFF0000u) | (in.cells[i].dwOrientation & 0xFFFFu);
  }
  memcpy(s->abCellInfo, &kept, sizeof kept);
  return 1;
}

// ---- 3900
ULONG UStartDoc(COemPdev* p, ULONG cjOut, PVOID pvOut) {
  if (pvOut == nullptr || cjOut < sizeof(CVSTARTDOCINFO)) return Refuse(ERROR_INSUFFICIENT_BUFFER);
  VRunForcedDuplexChecks(p);
  CRenderSettings* st = p->pSettings;
  RENDERSTATE* s = st->pState;
  PRIVATEDEVMODE* pdm = st->pDevmode;
  HANDLE hPrinter = st->pdevobj ? st->pdevobj->hPrinter : nullptr;
  CVSTARTDOCINFO r;
  // Begins with the caller's record, so slots that are not assigned below go back unchanged.
  memcpy(&r, pvOut, sizeof r);

  // The user name as PJL can carry it; "UNTITLED" for none.
  WCHAR szEncoding[kOptionCch] = {};
  st->IGetOption(u"CVPJLEncoding", szEncoding);
  // The cleaning call gets no length, so the field is closed at its last character first.
  pdm->szUserName[256] = 0;
  // Cleans the name in the job's own DEVMODE, not in a copy, so later readers of that DEVMODE see
  // the cleaned name too. The test for an empty name follows so that one emptied by the cleaning
  // also becomes "UNTITLED".
  CCVCommon::BSanitizePJLText(pdm->szUserName, szEncoding);
  if (pdm->szUserName[0] == 0) lstrcpynW(pdm->szUserName, u"UNTITLED", 257);

  BYTE* pb = nullptr;
  DWORD cb = 0;
  BOOL fValue = hPrinter != nullptr && CCVCommon::BReadUserPrinterSetting(hPrinter, nullptr, u"ShowJobStorageDlg", &pb, &cb);
  // Only the first byte of the setting counts, and a missing or empty value means that no prompt
  // is shown.
  BOOL fShow = fValue && pb != nullptr && cb >= 1 && pb[0] != 0;
  // Tested apart from fValue, so a buffer handed back with a failed read is released as well.
  if (pb) LocalFree(pb);
  // The prompt needs job retention with a mode, the user's setting and a job that has not asked
  // before.
  if (pdm->dwHasJobRetention != 0 && !s->bDialogShown && pdm->dwJobRetentionMode != 0 && fShow) {
    // Marks the job as asked, so another start of document in the same job gets bShowPrompt 0.
    s->bDialogShown = 1;
    CopyText(r.prompt.szUserName, CV_PROMPT_NAME_CCH, pdm->szUserName, 257);
    CopyText(r.prompt.szJobName, CV_PROMPT_NAME_CCH, pdm->szJobName, 257);
    r.prompt.iPjlEncoding = s->iPjlEncoding;
    r.prompt.bShowPrompt = 1;
    r.prompt.iStorageWord = (LONG)pdm->dwJobStorageWord3032;
    // Written only with the override present; otherwise the slot keeps the caller's value.
    if (pdm->dwHasDuplicateJobNameOverride != 0) r.prompt.bDuplicateNameWord = pdm->dwJobStorageWord3048 == 1 ? 1 : 0;
    r.prompt.bDuplicateNameOverride = pdm->dwHasDuplicateJobNameOverride != 0 ? 1 : 0;
    r.prompt.bUserNameChosen = (LONG)pdm->dwUserNameChosen;
  } else {
    r.prompt.bShowPrompt = 0;
  }
  // A modal manual-duplex dialog is shown by the plug-in itself (3882).
  if (!s->bModalDuplexDialog) {
    // Clears from the first step up to, but not including, dwModal, so a job without manual duplex
    // leaves no old dialog steps in the record. The fields outside that range stay as the caller
    // sent them.
    memset(&r.duplex.dwStep1Bitmap, 0, offsetof(CVDUPLEXDATA, dwModal) - offsetof(CVDUPLEXDATA, dwStep1Bitmap));
    if (pdm->dwManualDuplex == 1 || s->bManualDuplex) VFillDuplexDialog(pdm, s, FALSE, &r.duplex);
  }
  memcpy(pvOut, &r, sizeof r);
  return 1;
}

}  // namespace

// The list has to agree with the switch in UAnswerPrivateEscape: an escape named only here would
// be refused there with ERROR_NOT_SUPPORTED.
BOOL BIsPrivateEscape(ULONG iEsc) {
  switch (iEsc) {
    case CV_ESC_JOB_SETTINGS:
    case CV_ESC_PRINT_AREA:
    case CV_ESC_PASS_INFO:
    case CV_ESC_CELL_INFO:
    case CV_ESC_START_DOC:
      return TRUE;
    default:
      return FALSE;
  }
}

ULONG UAnswerPrivateEscape(COemPdev* p, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
  // The handlers use the settings, the state and the DEVMODE without testing them again, so all
  // are checked here. A missing pdevobj is let through, which is why the handlers test that one
  // themselves.
  if (p == nullptr || p->pSettings == nullptr || p->PState() == nullptr || p->pSettings->pDevmode == nullptr)
    return Refuse(ERROR_INVALID_DATA);
  switch (iEsc) {
    case CV_ESC_JOB_SETTINGS: return UJobSettings(p, cjOut, pvOut);
    case CV_ESC_PRINT_AREA: return UPageGeometry(p, cjOut, pvOut);
    case CV_ESC_PASS_INFO: return UPassInfo(p, cjIn, pvIn);
    case CV_ESC_CELL_INFO: return UCellInfo(p, cjIn, pvIn);
    case CV_ESC_START_DOC: return UStartDoc(p, cjOut, pvOut);
    default: return Refuse(ERROR_NOT_SUPPORTED);
  }
}
