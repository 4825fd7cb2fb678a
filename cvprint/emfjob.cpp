// The EMF job driver and the job's set-up.
#include "cvprint/emfjob.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <new>
#include <string_view>
#include <vector>

#include "common/cvcommon.h"
#include "common/formstore.h"
#include "common/scalerange.h"
#include "cvprint/booklet.h"
#include "cvprint/layoutengine.h"
#include "cvprint/pageengine.h"
#include "cvprint/plainengine.h"
#include "cvprint/previewhandoff.h"

namespace cvx::cvprint {

namespace {

constexpr SHORT kPortrait = DMORIENT_PORTRAIT;
constexpr SHORT kLandscape = DMORIENT_LANDSCAPE;

// dmCollate is meaningful when DM_COLLATE is set in dmFields, so both are tested. A null DEVMODE
// counts as not collating, which lets callers skip the check.
bool Collates(const DEVMODEW* pdm) { return pdm && (pdm->dmFields & DM_COLLATE) && pdm->dmCollate == DMCOLLATE_TRUE; }

// Float values kept in the page-metrics table.
DWORD FloatBits(float f) {
  // Copies the bit pattern, not the value, so a float fits a DWORD slot without loss: 1.0f is kept
  // as 0x3F800000. Readers of the table must copy the bits back the same way instead of converting
  // the number.
  DWORD v;
  memcpy(&v, &f, sizeof v);
  return v;
}

}  // namespace

// ------------------------------------------------------------ job state

CCVEmfJob::CCVEmfJob(CVPROCESSORDATA* handle, PDEVMODEW jobDevmode) : pHandle(handle), pJobDevmode(jobDevmode) {
  // The DEVMODE is borrowed: the job edits it in place, but its memory belongs to the spool state.
  // bCollate and bDuplex are first guesses, read again by VReadLayoutParameters once page 1 and
  // the attributes have had their say.
  if (pJobDevmode) {
    bCollate = Collates(pJobDevmode);
    bDuplex = (pJobDevmode->dmFields & DM_DUPLEX) && pJobDevmode->dmDuplex != DMDUP_SIMPLEX;
  }
  HDC screen = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  if (screen) {
    iScreenDpi = GetDeviceCaps(screen, LOGPIXELSX);
    // A provisional figure, since dmPrintQuality may hold a negative DMRES_ constant instead of a
    // resolution. BPrintEmfJob overwrites it with LOGPIXELSX as soon as the printer DC exists.
    iPrinterDpi = pJobDevmode ? pJobDevmode->dmPrintQuality : 0;
    DeleteDC(screen);
  } else {
    iScreenDpi = 96;
    iPrinterDpi = 600;
  }
}

CCVEmfJob::~CCVEmfJob() {
  // The metrics table is the one block freed here. The spool handle and DC are released by
  // VAbortEmfJob.
  if (pPageMetrics) GlobalFree(pPageMetrics);
}

// The DEVMODEs returned belong to the spool file and are not freed by the caller. Pages can share
// one, so an edit through the pointer shows up on other pages too and lasts until
// VRestoreSpooledState puts the bytes back. `previous` may be null and is left alone when the
// lookup fails.
DEVMODEW* CCVEmfJob::PPageDevmode(DWORD page, PDEVMODEW* previous) {
  PDEVMODEW cur = nullptr, last = nullptr;
  if (!GdiGetDevmodeForPage(hSpool, page, &cur, &last)) return nullptr;
  if (previous) *previous = last;
  return cur;
}

// Advanced graphics mode is requested again after each reset because world transforms depend on
// it. A reset that works but leaves the DC without that mode is reported as a failure.
BOOL CCVEmfJob::BResetDC(PDEVMODEW pdm) {
  if (!GdiResetDCEMF(hSpool, pdm)) return FALSE;
  return SetGraphicsMode(hdc, GM_ADVANCED) != 0;
}

// Both counts are needed: dwNup is also 1 when the driver does the N-up itself, and dwPagesPerSide
// tells that case from a plain job with one page per side.
BOOL CCVEmfJob::BSheetsTurnedOnRoll() const {
  return settings.bLargeFormat && settings.bRotateOnRoll && dwPagesPerSide == 1 && dwNup == 1;
}

// Resets the DC for a sheet, swapping portrait and landscape when sheets are turned on the roll.
// `orientation` receives what was really applied, so the caller can lay out the page for the
// turned sheet. A null DEVMODE reports portrait and is passed on unturned.
BOOL CCVEmfJob::BResetSheetDC(PDEVMODEW pdm, SHORT* orientation) {
  if (orientation) *orientation = pdm ? pdm->dmOrientation : (SHORT)DMORIENT_PORTRAIT;
  if (!pdm || !BSheetsTurnedOnRoll()) return BResetDC(pdm);
  const size_t size = (size_t)pdm->dmSize + pdm->dmDriverExtra;
  // With a public part that ends before dmOrientation, the swap would write into the driver's
  // data, so such a DEVMODE is used as it is.
  if (pdm->dmSize < offsetof(DEVMODEW, dmOrientation) + sizeof pdm->dmOrientation) return BResetDC(pdm);
  // The swap is made in a copy that includes the driver's part. Turning the spooled DEVMODE itself
  // would turn it for later pages that share it, and back again at the next call.
  turnedSheet.assign(reinterpret_cast<const BYTE*>(pdm), reinterpret_cast<const BYTE*>(pdm) + size);
  auto* turned = reinterpret_cast<PDEVMODEW>(turnedSheet.data());
  turned->dmOrientation = pdm->dmOrientation == DMORIENT_LANDSCAPE ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
  turned->dmFields |= DM_ORIENTATION;
  if (orientation) *orientation = turned->dmOrientation;
  return BResetDC(turned);
}

// Probes for the page after `page` instead of asking for the total. A lookup that fails for
// another reason than ERROR_NO_MORE_ITEMS gives FALSE, so a spooler error is not taken for the end
// of the job.
BOOL CCVEmfJob::BNoPageAfter(DWORD page) {
  DWORD type = 0;
  if (GdiGetPageHandle(hSpool, page + 1, &type)) return FALSE;
  return GetLastError() == ERROR_NO_MORE_ITEMS;
}

// Saves the job's DEVMODE, those of the pages and the attributes, because BSetupJob writes into
// them. The copies are keyed by address, so they can be put back as long as the spool handle that
// owns the DEVMODEs stays open.
void CCVEmfJob::VKeepSpooledState() {
  keptDevmodes.clear();
  keptAttributes = attributes;
  auto keep = [&](PDEVMODEW dm) {
    if (!dm) return;
    for (const auto& [kept, bytes] : keptDevmodes)
      if (kept == dm) return;  // pages share one DEVMODE until the next change
    const BYTE* p = reinterpret_cast<const BYTE*>(dm);
    keptDevmodes.emplace_back(dm, std::vector<BYTE>(p, p + dm->dmSize + dm->dmDriverExtra));
  };
  keep(pJobDevmode);
  const DWORD pages = DWPageCount();
  for (DWORD page = 1; page <= pages; ++page) keep(PPageDevmode(page));
}

// Writes the saved bytes back to the addresses they came from, so that a second pass starts from
// what was spooled and not from the first pass's edits. VKeepSpooledState must have run before, as
// the attributes are overwritten even when the list of DEVMODEs is empty.
void CCVEmfJob::VRestoreSpooledState() {
  for (const auto& [dm, bytes] : keptDevmodes) memcpy(dm, bytes.data(), bytes.size());
  keptDevmodes.clear();
  attributes = keptAttributes;
}

// The count is cached after the first success and limited to kMaxJobPages. A result of 0 is not
// remembered, so the next call asks the spooler again; callers treat 0 as failure.
DWORD CCVEmfJob::DWPageCount() {
  if (!dwPageCount && hSpool) {
    DWORD n = GdiGetPageCount(hSpool);
    dwPageCount = std::min(n, kMaxJobPages);
  }
  return dwPageCount;
}

// Counts the pages when a setting depends on the total, and otherwise hands back the cached value,
// where 0 means not counted yet. For example, two copies are enough to force the count, while one
// copy with none of the listed settings is not.
DWORD CCVEmfJob::DWGetPageCount() {
  const CVJOBSETTINGS& s = settings;
  bool needed = true;
  if (!s.bPerPageMedia && !bBooklet && !s.bWatermark && !s.bTwoPass && !s.bScaleToPaper && !s.i1724 &&
      (dwPagesPerSide == 1 || s.iNupOrder == 0) && !s.i1740 && !bReverse && !s.bMarginEmulation &&
      !s.bSymmetricMargins && dwCopies < 2 && s.iAutoDuplexScaling != 1 && s.iAutoDuplexScaling != 2 &&
      !s.bPreview && !(s.iPdlType == CV_PDL_PS && dwPagesPerSide > 1 && s.bNupBorders))
    needed = false;
  return needed ? DWPageCount() : dwPageCount;
}

// Plays empty page pairs with the same end-of-page flags as real pages. It stops at the first
// failure, when some blank sides may already be out; a count of 0 succeeds without touching the
// spooler.
BOOL CCVEmfJob::VEmitBlankSheets(DWORD count) {
  for (DWORD i = 0; i < count; ++i)
    if (!GdiStartPageEMF(hSpool) || !GdiEndPageEMF(hSpool, dwEndPageFlags)) return FALSE;
  return TRUE;
}

BOOL CCVEmfJob::BIsScalablePdl() const {
  switch (settings.iPdlType) {
    case CV_PDL_PCL5:
    case CV_PDL_PCL6:
    case CV_PDL_PCL3:
    case CV_PDL_CVGL2:
    case CV_PDL_PCL3GUI:
      return TRUE;
    default:
      return FALSE;
  }
}

// A percentage outside the permitted range comes back changed from LCVScaleInRange, fails the
// comparison and is ignored, not clamped. The range depends on whether the printer is large
// format.
BOOL CCVEmfJob::BIsScalingActive() const {
  LONG pct = settings.iScalePercent;
  return pct != 100 && pct == LCVScaleInRange(pct, settings.bLargeFormat != 0);
}

bool CCVEmfJob::BIsPreviewObjectPass() const {
  return settings.iPdlType == CV_PDL_CVGL2 && settings.bPreview == 1 && bPreviewPending && settings.iRenderMode == 0;
}

// ------------------------------------------------------------ escapes

int CCVEmfJob::IPrivateEscape(int code) {
  switch (code) {
    case CV_ESC_JOB_SETTINGS: {
      int answer = ExtEscape(hdc, code, 0, nullptr, sizeof settings, reinterpret_cast<LPSTR>(&settings));
      // Copied before the answer is checked; on a refused query VSetDefaultSettings puts
      // dwSheetRepeat back to 0 together with the settings.
      dwSheetRepeat = static_cast<DWORD>(settings.iRepeatMode);
      if (answer <= 0) VSetDefaultSettings();
      return 1;
    }
    case CV_ESC_PRINT_AREA:
      return ExtEscape(hdc, code, 0, nullptr, sizeof printArea, reinterpret_cast<LPSTR>(&printArea)) > 0;
    case CV_ESC_PASS_INFO:
      return BSendSheetCounts();
    case CV_ESC_CELL_INFO:
      return ExtEscape(hdc, code, sizeof cellInfo, reinterpret_cast<LPCSTR>(&cellInfo), 0, nullptr) > 0;
    case CV_ESC_OVERLAY_BEGIN:
    case CV_ESC_OVERLAY_FAILED:
      ExtEscape(hdc, code, 0, nullptr, 0, nullptr);
      return 0;
    case CV_ESC_PREVIEW_REPLY:
      return BGetPreviewSettings();
    default:
      return 0;
  }
}

// Reckons the sheets from two sides per sheet and rounds up. Ten pages at 2 per side give 4 per
// sheet and (10 + 3) / 4 = 3 sheets; with both covers that is 5, and three copies make 15. The
// sums run in 64 bits and are cut to the LONG range, so a huge copy count cannot wrap. Nothing is
// sent when there are no pages.
BOOL CCVEmfJob::BSendSheetCounts() {
  DWORD pages = DWPageCount();
  if (!pages) return FALSE;
  uint64_t perSheet = 2ull * std::max<DWORD>(dwPagesPerSide, 1);
  uint64_t sheets = (pages + perSheet - 1) / perSheet;
  // Covers add sheets of their own, but they count only while per-page media is in force, the same
  // condition under which BSetupJob keeps them.
  if (settings.bPerPageMedia) sheets += (settings.bBackCover ? 1 : 0) + (settings.bFrontCover ? 1 : 0);
  uint64_t total = sheets * std::max<DWORD>(dwCopies, 1);
  passInfo.iRepeatMode = settings.iRepeatMode;
  passInfo.bPreview = settings.bPreview;
  passInfo.iPreviewDpi = settings.iPreviewDpi;
  passInfo.i1724 = settings.i1724;
  passInfo.iCopies = static_cast<LONG>(std::min<DWORD>(dwCopies, 0x7FFFFFFF));
  passInfo.i1740 = settings.i1740;
  passInfo.bTwoPass = settings.bTwoPass;
  passInfo.sOrientation = sOrientation;
  passInfo.iSheetCopies = static_cast<LONG>(std::min<uint64_t>(total, 0x7FFFFFFF));
  passInfo.dwSheetFlag = dwSheetFlag;
  return ExtEscape(hdc, CV_ESC_PASS_INFO, sizeof passInfo, reinterpret_cast<LPCSTR>(&passInfo), 0, nullptr) > 0;
}

int CCVEmfJob::BGetPreviewSettings() {
  memset(previewReply, 0, sizeof previewReply);
  int answer = ExtEscape(hdc, CV_ESC_PREVIEW_REPLY, 0, nullptr, sizeof previewReply, reinterpret_cast<LPSTR>(previewReply));
  // Only an answer carries values: without one the job keeps its settings
  // (the defaults would drop N-up, booklet and scaling from every such job).
  if (answer <= 0) return 1;
  // The reply is a byte layout, so values are copied out by offset without regard to alignment.
  // The offsets are a contract with the answering driver, and the skipped ones (16, 56, 64 and
  // others) are not used here. The last read, at 92, needs a buffer of at least 96 bytes.
  auto at = [&](size_t off) {
    LONG v;
    memcpy(&v, previewReply + off, sizeof v);
    return v;
  };
  CVJOBSETTINGS& s = settings;
  s.iSheetRepeat = at(0);
  s.iRepeatMode = at(4);
  // dwSheetRepeat mirrors iRepeatMode, and later tests read the mirror, so the two have to change
  // together.
  dwSheetRepeat = static_cast<DWORD>(s.iRepeatMode);
  s.i1868 = at(8);
  s.bPreview = at(12);
  s.i1724 = at(20);
  s.i1740 = at(24);
  s.bTurnSides = at(28);
  s.iSmartDuplexOneSide = at(32);
  s.iSmartDuplexOdd = at(36);
  s.bPerCopyReset = at(40);
  s.bRotateFit = at(44);
  s.bCenterOnSheet = at(48);
  s.aiShift[0] = at(52);
  s.aiShift[1] = at(60);
  s.aiShift[2] = at(68);
  s.aiPreview[4] = at(72);  // 4356
  s.bOddPageSwitch = at(92);
  return 1;
}

// Fills in a plain one-up job for a driver that does not answer the settings query. Sources and
// media come from the job's DEVMODE, or 0 without one. settings.specialPages is not touched here;
// BSetupJob clears it before the query.
void CCVEmfJob::VSetDefaultSettings() {
  CVJOBSETTINGS& s = settings;
  const DEVMODEW* dm = pJobDevmode;
  LONG source = dm ? dm->dmDefaultSource : 0;
  LONG media = dm ? static_cast<LONG>(dm->dmMediaType) : 0;
  s.iPdlType = CV_PDL_PCL5;
  s.bNupBorders = 0;
  s.iNupOrder = 0;
  s.bUpsideDown = 0;
  // Booklet work falls to the processor when the job and the driver disagree on the flag. If the
  // job asks for a booklet and the driver already makes it, both bits are set, the XOR is 0 and
  // nothing is done twice.
  s.iBooklet = ((attributes.dwJobPageOrderFlags ^ attributes.dwDrvPageOrderFlags) & BOOKLET_PRINT) ? 1 : 0;
  s.bScaleToPaper = 0;
  s.iTargetPaper = dm ? dm->dmPaperSize : 0;
  s.bFitToPaper = 0;
  s.iScalePercent = 100;
  s.iMaxPrintableWidth = s.iMaxPrintableHeight = 0;
  s.bWatermark = s.bWatermarkFirstOnly = s.iWatermarkVariant = 0;
  auto text = [](WCHAR* field, const char16_t* value) {
    if (!lstrcpynW(field, value, CV_SETTINGS_TEXT_CCH)) field[0] = 0;
  };
  text(s.szWatermarkName, u" [none]");
  text(s.szWatermarkText, u" [none]");
  text(s.szWatermarkFont, u"Courier");
  // One run of seven values is spread over three fields: the first four go to aiWatermark, the
  // fifth to iWatermarkStyle and the last two to aiWatermarkMore. Keep the order when changing a
  // value.
  const LONG watermark[7] = {52, 150, 0, 1, 0, 0xC0C0C0, 0};
  memcpy(s.aiWatermark, watermark, 4 * sizeof(LONG));
  s.iWatermarkStyle = watermark[4];
  memcpy(s.aiWatermarkMore, watermark + 5, 2 * sizeof(LONG));
  s.bPerPageMedia = 0;
  s.iFirstSource = source;
  s.iFirstMedia = media;
  s.bBackCover = 0;
  s.iBackCoverSource = source;
  s.iBackCoverMedia = media;
  s.iOtherSource = source;
  s.iOtherMedia = media;
  // Unlike its neighbours this default is 1, which selects the symmetric-margin mode:
  // BBuildPageMetrics then asks the driver for its printable area.
  s.iAutoDuplexScaling = 1;
  // +1660 .. +1760 whose default is 0
  s.bMarginEmulation = s.bSymmetricMargins = 0;
  s.bTwoPass = s.i1676 = s.iBindingSwitch = s.i1684 = s.i1688 = 0;
  s.iTwoPassStart = 1;
  s.i1696 = s.bSwapSources = s.i1712 = s.i1716 = 0;
  s.iSourceA = s.iSourceB = source;
  s.bNoMopier = s.i1724 = s.iSmartDuplexOneSide = s.iSmartDuplexOdd = s.bTurnSides = s.i1740 = 0;
  s.iSheetRepeat = s.iRepeatMode = 0;
  s.bPreview = s.bPoster = s.iPosterGrid = 0;
  bBlankSidePending = FALSE;
  for (LONG& t : s.aiPosterTiles) t = 1;
  s.bPerCopyReset = s.i1868 = s.bRotateFit = s.bCenterOnSheet = 0;
  s.aiShift[0] = s.aiShift[1] = s.aiShift[2] = 0;
  s.iLastSource = source;
  s.iLastMedia = media;
  s.iFrontCoverSource = source;
  s.iFrontCoverMedia = media;
  s.bFrontCover = 0;
  s.bLastPageOwnMedia = 0;
  s.bLastSheetA = s.bLastSheetB = 0;
  s.bOddPageSwitch = 0;
  s.bRotateOnRoll = 0;
  s.bReverseBandsEven = 0;
  dwSheetRepeat = 0;
}

void CCVEmfJob::VResetCellInfo() {
  if (!settings.bWatermark) return;
  cellInfo.cxSheet = cellInfo.cySheet = cellInfo.cxPhys = cellInfo.cyPhys = 0;
  cellInfo.iPageCount = 0;
  cellInfo.fScale = 0;
  cellInfo.bTurned = 0;
  for (CVCELLENTRY& c : cellInfo.cells) memset(&c, 0, 22);
}

// ------------------------------------------------------------ set-up

BOOL CCVEmfJob::VReadLayoutParameters() {
  dwPagesPerSide = attributes.dwJobNumberOfPagesPerSide;
  dwDrvPagesPerSide = attributes.dwDrvNumberOfPagesPerSide;
  bNoBorders = (attributes.dwNupBorderFlags & NO_BORDER_PRINT) != 0;
  dwDeviceCopies = attributes.dwDrvNumberOfCopies;
  dwCopies = attributes.dwJobNumberOfCopies;
  if (!dwCopies) return FALSE;
  if (!dwDeviceCopies) dwDeviceCopies = 1;
  const DWORD driverOrder = attributes.dwDrvPageOrderFlags;
  // Reversal is done here when the job's wish differs from what the driver does. The tests below
  // may flip bReverse again, and two flips cancel out: a reversed simplex job with i1716 set goes
  // back to forward, and i1676 may then turn it once more.
  bReverse = ((attributes.dwJobPageOrderFlags ^ driverOrder) & REVERSE_PRINT) != 0;
  WCHAR form[32];
  // dmFormName may fill its 32 characters without a terminator. The bounded copy cuts at 31 and
  // terminates, so the search stays inside the buffer.
  lstrcpynW(form, pJobDevmode->dmFormName, 32);
  bBannerPaper = std::u16string_view(form).find(u"Banner") != std::u16string_view::npos;
  bCollate = Collates(pJobDevmode);
  bDuplex = (pJobDevmode->dmFields & DM_DUPLEX) && pJobDevmode->dmDuplex != DMDUP_SIMPLEX;
  bBooklet = settings.iBooklet != 0;
  if (bDuplex) {
    dwDuplexKind = pJobDevmode->dmDuplex == DMDUP_HORIZONTAL ? 2 : 1;
    // Cleared before the i1676 test further down, so that a duplex job without two-pass printing
    // does not get its order flipped there.
    if (!settings.bTwoPass) settings.i1676 = 0;
    if (settings.i1712 && (driverOrder & REVERSE_PRINT)) bReverse = !bReverse;
  } else {
    dwDuplexKind = 0;
    if (settings.i1716) bReverse = !bReverse;
  }
  if (settings.i1676 && !(driverOrder & REVERSE_PRINT)) bReverse = !bReverse;
  if (bBooklet) {
    // A booklet needs both sides of the sheet, from the duplexer or from two passes. Without
    // either it falls back to one page per side, and iBooklet is cleared as well because
    // BPrintEmfJob picks the engine by it.
    if (bDuplex || settings.bTwoPass) {
      dwPagesPerSide = 2;
    } else {
      bBooklet = FALSE;
      settings.iBooklet = 0;
      dwPagesPerSide = 1;
    }
    dwDrvPagesPerSide = 1;
  }
  // The number of cells composed here. Job 4 with driver 1 gives 4; job 4 with driver 4 gives 1,
  // as the driver already places the four pages.
  dwNup = dwDrvPagesPerSide == 1 ? dwPagesPerSide : 1;
  switch (dwNup) {
    case 1: case 2: case 4: case 6: case 9: case 16: break;
    default: return FALSE;
  }
  if (dwNup > 1 && settings.iNupOrder > 3) return FALSE;
  // The settings override the border flag read above: with several cells, bNupBorders alone
  // decides whether frames are drawn, and a single cell has none.
  if (dwNup == 1 || !settings.bNupBorders) bNoBorders = TRUE;
  else if (dwPagesPerSide != 1) bNoBorders = FALSE;
  dwEndPageFlags = attributes.dwColorOptimization && !bDuplex && dwPagesPerSide == 1 ? EMF_PP_COLOR_OPTIMIZATION : 0;
  if (!(dwCopies >= 2 && bCollate)) DWPageCount();
  // With i1696 set, two passes are dropped when the job fits on one side, for example 3 pages at 4
  // per side.
  if (settings.bTwoPass && settings.i1696 && !bBooklet && dwPagesPerSide >= DWPageCount()) settings.bTwoPass = 0;
  return TRUE;
}

// Compares the paper sources of pages 1 and 2 to find a first page on its own media. `pdm2` is
// null for a one-page job, which has nothing to compare, so the settings stay.
void CCVEmfJob::VReadPageSources(PDEVMODEW pdm1, PDEVMODEW pdm2) {
  if (!pdm1 || !pdm2) return;
  // A source from 1000 up stands for a media type.
  auto value = [](const DEVMODEW* d) -> LONG { return d->dmDefaultSource; };
  auto differ = [&]() {
    return pdm1->dmDefaultSource != pdm2->dmDefaultSource || pdm1->dmMediaType != pdm2->dmMediaType;
  };
  // Writes just one of the two targets: 1005 sets the media to 5 and leaves the source, while 7
  // sets the source to 7 and leaves the media.
  auto assign = [&](const DEVMODEW* d, LONG* source, LONG* media) {
    LONG v = value(d);
    if (v >= 1000) *media = v - 1000;
    else *source = v;
  };
  bool set = false;
  if (settings.bPerPageMedia && differ()) {
    assign(pdm1, &settings.iFirstSource, &settings.iFirstMedia);
    set = true;
  } else if (!settings.bPerPageMedia && bDuplex && bReverse && !bBooklet && differ()) {
    settings.bPerPageMedia = 1;
    // Since assign fills one field of the pair, both first take the values of the other pages; the
    // field left unset would otherwise keep an unrelated earlier value.
    settings.iFirstSource = settings.iOtherSource;
    settings.iFirstMedia = settings.iOtherMedia;
    assign(pdm1, &settings.iFirstSource, &settings.iFirstMedia);
    set = true;
  }
  if (set) assign(pdm2, &settings.iOtherSource, &settings.iOtherMedia);
}

// Measures the DC, so it must have been reset to the same DEVMODE beforehand. Limits of 0 mean
// that no maximum is set, and a DC that reports no usable size is not treated as oversize.
BOOL CCVEmfJob::BIsPageOversize(const DEVMODEW* pdm) {
  if (!pdm || !settings.iMaxPrintableWidth || !settings.iMaxPrintableHeight) return FALSE;
  const int xdpi = GetDeviceCaps(hdc, LOGPIXELSX), ydpi = GetDeviceCaps(hdc, LOGPIXELSY);
  const int physW = GetDeviceCaps(hdc, PHYSICALWIDTH), physH = GetDeviceCaps(hdc, PHYSICALHEIGHT);
  if (xdpi <= 0 || ydpi <= 0 || physW <= 0 || physH <= 0) return FALSE;
  // A page the logical-page playback scales itself (the person's percentage
  // on every printer but the large-format one) is not a larger page: its
  // enlarged content is cut at the sheet as asked, not fitted back onto it.
  const int scale = settings.bLargeFormat ? pdm->dmScale : 100;
  // Scaling is expressed as a changed divisor. With 600 dpi on both axes, a width of 5100 pixels
  // comes to 215900 thousandths of a millimetre; at a scale of 50 the divisor is 1200 and the
  // result halves to 107950. A scale of 0 counts as unscaled.
  double dX = scale ? xdpi * 100.0 / scale : xdpi;
  double dY = scale ? ydpi * 100.0 / scale : ydpi;
  // Here the unprintable margins are taken off both sides. With 5000 pixels and an offset of 100,
  // 96 percent remains, so 600 dpi becomes a divisor of 625 and the measured width shrinks by that
  // share.
  if (settings.bPerCopyReset == 1) {
    int offX = GetDeviceCaps(hdc, PHYSICALOFFSETX), offY = GetDeviceCaps(hdc, PHYSICALOFFSETY);
    // Without a usable share of the page left the plain divisors stay.
    if (offX && physW - 2 * offX > 0) dX = xdpi * 100.0 / ((physW - 2.0 * offX) * 100.0 / physW);
    if (offY && physH - 2 * offY > 0) dY = ydpi * 100.0 / ((physH - 2.0 * offY) * 100.0 / physH);
  }
  if (dX <= 0 || dY <= 0) return FALSE;
  const double fx = xdpi == ydpi ? 1.0 : xdpi, fy = xdpi == ydpi ? 1.0 : ydpi;
  double width = static_cast<double>(static_cast<int64_t>(fx * physW * 25.4 * 1000)) / dX;
  double height = static_cast<double>(static_cast<int64_t>(fy * physH * 25.4 * 1000)) / dY;
  // The limits describe an upright sheet, so for another orientation width is held against the
  // height limit and height against the width limit.
  if (pdm->dmOrientation == kPortrait)
    return width > settings.iMaxPrintableWidth || height > settings.iMaxPrintableHeight;
  return width > settings.iMaxPrintableHeight || height > settings.iMaxPrintableWidth;
}

// Brings an oversize first page back onto paper the printer can take. A one-up job gets scaling to
// a target paper, and an N-up job other than a booklet gets Letter as its sheet. The DC is reset
// first because BIsPageOversize reads its sizes. A job that already scales to a paper and has one
// cell keeps its target.
void CCVEmfJob::VSetOversizeScaling(PDEVMODEW pdm1) {
  if (!pdm1) return;
  BResetDC(pdm1);
  if (!BIsPageOversize(pdm1)) return;
  if (!settings.bScaleToPaper && dwPagesPerSide == 1) {
    settings.bScaleToPaper = 1;
    settings.bFitToPaper = 1;
    // Letter stands unless the lookup below succeeds. A form store, printer or form that cannot be
    // reached is therefore no error.
    LONG target = DMPAPER_LETTER;
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    CCVFormStore* store = CCVFormStore::PGetInstance();
    CVFORMENTRY form{};
    // Paper ids below the stored forms count the printer's forms from 1; the
    // store indexes them from 0 (and takes stored-form ids as they are).
    const SHORT paper = pdm1->dmPaperSize;
    const SHORT entry = paper < CV_STORED_FORM_BASE ? static_cast<SHORT>(paper - 1) : paper;
    if (store && paper > 0 && OpenPrinterW(pHandle->pszPrinterName, &printer, &defaults)) {
      if (store->BGetForm(entry, printer, &form)) {
        WCHAR name[33];
        lstrcpynW(name, form.szName, 33);
        // The 8K forms go to the 16K form listed beside them, matched without regard to case. The
        // first matching name ends the search, even when the printer does not have the partner
        // form.
        static const char16_t* const kPairs[][2] = {{u"8K 273x394 mm", u"16K 197x273 mm"},
                                                    {u"8K 270x390 mm", u"16K 195x270 mm"},
                                                    {u"8K 260x368 mm", u"16K 184x260 mm"},
                                                    {u"8K", u"16K"}};
        for (const auto& pair : kPairs) {
          if (lstrcmpiW(name, pair[0]) != 0) continue;
          SHORT id = -1;
          if (store->BFindFormByName(pair[1], printer, nullptr, &id) && id >= 0)
            target = id < CV_STORED_FORM_BASE ? id + 1 : id;
          break;
        }
      }
      ClosePrinter(printer);
    }
    settings.iTargetPaper = target;
  } else if (!bBooklet && dwNup > 1) {
    sPaperSize = DMPAPER_LETTER;
    settings.iTargetPaper = DMPAPER_LETTER;
  }
}

// Measures each page twice, as spooled and turned by 90 degrees, by resetting the DC to its
// DEVMODE. A record takes seven values for the first and six for the second, so kPageMetricsValues
// must be at least 13. FALSE can leave the table partly filled; the destructor still frees it.
BOOL CCVEmfJob::BBuildPageMetrics() {
  DWORD pages = DWPageCount();
  if (!pages) return FALSE;
  // An existing table is reused when sheets repeat and no preview is pending; otherwise it is
  // dropped and allocated anew. The loop below is limited by dwMetricsPages because a reused table
  // has the size of its first allocation.
  if (pPageMetrics && !(dwSheetRepeat == 1 && !bPreviewPending)) {
    GlobalFree(pPageMetrics);
    pPageMetrics = nullptr;
  }
  if (!pPageMetrics) {
    pPageMetrics = static_cast<DWORD*>(GlobalAlloc(GPTR, static_cast<size_t>(pages) * kPageMetricsValues * sizeof(DWORD)));
    if (!pPageMetrics) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    dwMetricsPages = pages;
  }
  const bool mode3881 = settings.bMarginEmulation || settings.iAutoDuplexScaling == 1;
  for (DWORD page = 1; page <= std::min(pages, dwMetricsPages); ++page) {
    PDEVMODEW dm = PPageDevmode(page);
    if (!dm) return FALSE;
    const SHORT orientation = dm->dmOrientation;
    DWORD* rec = pPageMetrics + static_cast<size_t>(page - 1) * kPageMetricsValues;
    for (int turn = 0; turn < 2; ++turn) {
      // Pages are measured with the job's resolution, copies and collation, as a page spooled at
      // another resolution would give sizes that do not compare. These edits stay in the spooled
      // DEVMODE; the orientation is put back after both turns.
      dm->dmPrintQuality = pJobDevmode->dmPrintQuality;
      dm->dmYResolution = pJobDevmode->dmYResolution;
      dm->dmCopies = pJobDevmode->dmCopies;
      if (dm->dmSize >= kDevmodeThroughCollate) dm->dmCollate = pJobDevmode->dmCollate;
      if (turn) dm->dmOrientation = orientation == kPortrait ? kLandscape : kPortrait;
      BResetDC(dm);
      const int64_t x = GetDeviceCaps(hdc, LOGPIXELSX), y = GetDeviceCaps(hdc, LOGPIXELSY);
      // Multiplying by the other axis's resolution makes units match: at 600 x 1200 dpi an inch is
      // 600 * 1200 across and 1200 * 600 down, both 720000. Equal resolutions need no factor,
      // which keeps the values in plain pixels.
      const int64_t X = x == y ? 1 : x, Y = x == y ? 1 : y;
      int64_t w = (GetDeviceCaps(hdc, DESKTOPHORZRES) - 1) * Y;
      int64_t h = (GetDeviceCaps(hdc, DESKTOPVERTRES) - 1) * X;
      // The driver's own printable area replaces the DC's in the symmetric-margin mode. When it
      // does not answer, the values from the DC remain.
      if (mode3881 && IPrivateEscape(CV_ESC_PRINT_AREA)) {
        w = printArea.cxPrintable;
        h = printArea.cyPrintable;
      }
      DWORD* v = rec + (turn ? 7 : 0);
      v[0] = v[2] = static_cast<DWORD>(std::clamp<int64_t>(w, INT32_MIN, INT32_MAX));
      v[1] = v[3] = static_cast<DWORD>(std::clamp<int64_t>(h, INT32_MIN, INT32_MAX));
      v[4] = FloatBits(static_cast<float>(GetDeviceCaps(hdc, PHYSICALWIDTH) * X));
      v[5] = FloatBits(static_cast<float>(GetDeviceCaps(hdc, PHYSICALHEIGHT) * Y));
      // the turned values are six: the paper size is kept once
      if (!turn) v[6] = static_cast<DWORD>(dm->dmPaperSize);
    }
    // Later steps read the orientation from this shared DEVMODE. The DC itself is still set to the
    // turned page and needs another reset before it is measured or printed on.
    dm->dmOrientation = orientation;
  }
  return TRUE;
}

// Tells whether 2 or 6 cells come out with the opposite orientation to the sheet. On a printable
// area of about 4800 x 6800, two cells are 4800 x 3400, wider than high on a portrait sheet, hence
// TRUE; six are about 2400 x 2267, also TRUE. The DC must be set to the sheet's DEVMODE first.
BOOL CCVEmfJob::BAreCellsTurned() {
  if ((dwNup != 2 && dwNup != 6) || settings.bLargeFormat) return FALSE;
  const int64_t x = GetDeviceCaps(hdc, LOGPIXELSX), y = GetDeviceCaps(hdc, LOGPIXELSY);
  const int64_t X = x == y ? 1 : x, Y = x == y ? 1 : y;
  int64_t W = (GetDeviceCaps(hdc, DESKTOPHORZRES) - 1) * Y;
  int64_t H = (GetDeviceCaps(hdc, DESKTOPVERTRES) - 1) * X;
  if (dwNup == 2) {
    if (W >= H) W /= 2;
    else H /= 2;
  } else if (W > H) {
    W /= 3;
    H /= 2;
  } else {
    W /= 2;
    H /= 3;
  }
  const bool portraitSheet = GetDeviceCaps(hdc, PHYSICALWIDTH) * Y < GetDeviceCaps(hdc, PHYSICALHEIGHT) * X;
  return portraitSheet ? W >= H : W < H;
}

// Chooses the edge the sheet is flipped on. A portrait one-up job with iBindingSwitch 0 gets
// DMDUP_VERTICAL. At two turned pages per side it is handled as landscape, which needs a switch of
// 1 for vertical, so 0 gives DMDUP_HORIZONTAL. Booklets flip on the short edge.
DWORD CCVEmfJob::IGetDuplexBinding(SHORT orientation, BOOL cellsTurned) const {
  if (!bDuplex) return DMDUP_SIMPLEX;
  if (bBooklet) return DMDUP_HORIZONTAL;
  if (orientation != kPortrait && orientation != kLandscape) return DMDUP_HORIZONTAL;
  const bool turned = (dwPagesPerSide == 2 || dwPagesPerSide == 6) && (!BIsScalablePdl() || cellsTurned);
  // The comparison acts as an exclusive or: turned cells swap portrait and landscape for the
  // binding, while the sheet itself keeps its orientation.
  const bool portrait = (orientation == kPortrait) != turned;
  const bool vertical = portrait ? settings.iBindingSwitch == 0 : settings.iBindingSwitch == 1;
  return vertical ? DMDUP_VERTICAL : DMDUP_HORIZONTAL;
}

// Gives one side an order code of 0 or 1 and the other 2 or 3; iTwoPassStart decides which side
// has the higher pair. For example, with iTwoPassStart set, bReverse FALSE, bFrontFirst 1 and
// bBackFirst 0, front is 3 and back is 1; with bReverse TRUE they become 2 and 0.
void CCVEmfJob::VComputeDuplexSides() {
  if (settings.iTwoPassStart) {
    if (bReverse) {
      dwFrontOrder = 2 + (bFrontFirst != 1);
      dwBackOrder = bBackFirst == 1;
    } else {
      dwFrontOrder = 2 + (bFrontFirst == 1);
      dwBackOrder = bBackFirst != 1;
    }
    return;
  }
  // Changes the member, not a local copy, so a second call would flip it back. BSetupJob sets
  // bReverse afresh right before the call.
  if (!settings.i1712) bReverse = !bReverse;
  if (!bReverse) {
    dwFrontOrder = bFrontFirst != 1;
    dwBackOrder = 2 + (bBackFirst == 1);
  } else {
    dwFrontOrder = bFrontFirst == 1;
    dwBackOrder = 2 + (bBackFirst != 1);
  }
}

// Settles duplex and copies in the first sheet's DEVMODE and applies it to the DC. "Single sided"
// means that the job fits on one side: 3 pages at 4 per side qualify because there is no page 5.
BOOL CCVEmfJob::VFinishJobDevmode(PDEVMODEW pdm) {
  bool singleSided = bBooklet ? BNoPageAfter(1) : BNoPageAfter(dwPagesPerSide);
  if (singleSided && !bBooklet && !settings.bNoMopier && !(settings.bLargeFormat && settings.bDeviceCopiesSwitch))
    dwDeviceCopies = 1;
  if (settings.bTwoPass) {
    // Each of the two passes prints one side, so the device must not duplex by itself. Copies are
    // cut to 32767 because dmCopies is a SHORT.
    pdm->dmDuplex = DMDUP_SIMPLEX;
    pdm->dmCopies = static_cast<SHORT>(std::min<DWORD>(dwDeviceCopies, 32767));
  } else if (settings.iPdlType == CV_PDL_PCL3 && bDuplex && singleSided && settings.iSmartDuplexOneSide) {
    pdm->dmDuplex = DMDUP_SIMPLEX;
    if (settings.iAutoDuplexScaling == 1) settings.iAutoDuplexScaling = 0;
  } else if (bDuplex && !singleSided) {
    BOOL turned = FALSE;
    if (dwNup == 2 || dwNup == 6) {
      // BAreCellsTurned measures the DC, which may still be set to another page after the metrics
      // were built.
      BResetDC(pdm);
      turned = BAreCellsTurned();
    }
    pdm->dmDuplex = static_cast<SHORT>(IGetDuplexBinding(pdm->dmOrientation, turned));
    // The binding just chosen can differ from the job's, so the kind set by VReadLayoutParameters
    // is brought in line.
    dwDuplexKind = pdm->dmDuplex == DMDUP_HORIZONTAL ? 2 : 1;
  }
  // A DC that cannot take the job's DEVMODE would print something else.
  if (!BResetDC(pdm)) return FALSE;
  // The reply overwrites some settings from the first query, so what follows set-up sees the newer
  // values. A driver that does not answer leaves them unchanged.
  if (settings.iPdlType == CV_PDL_PCL3) IPrivateEscape(CV_ESC_PREVIEW_REPLY);
  return TRUE;
}

// Takes the image shift from the packed block at the very end of the driver's part of the DEVMODE.
// The shift is cleared first, so a missing, outdated or too short block means no shift and not an
// error.
void CCVEmfJob::VReadImageShift() {
  imageShift = ImageShift{};
  const DEVMODEW* dm = pJobDevmode;
  if (dm == nullptr || dm->dmDriverExtra < CV_PACKED_DEVMODE_SIZE) return;
  const BYTE* packed = reinterpret_cast<const BYTE*>(dm) + dm->dmSize + dm->dmDriverExtra - CV_PACKED_DEVMODE_SIZE;
  if (!CCVCommon::BIsCompressedBlockCurrent(packed)) return;
  std::vector<BYTE> image(sizeof(PRIVATEDEVMODE));
  DWORD cb = sizeof(PRIVATEDEVMODE);
  // cb goes in as the buffer size and comes back as the length produced. A shorter result is
  // refused, since the fields past its end would not have been filled.
  if (!CCVCommon::BDecompressPrivateBlock(packed, image.data(), &cb) || cb < sizeof(PRIVATEDEVMODE)) return;
  PRIVATEDEVMODE p;
  memcpy(&p, image.data(), sizeof p);
  // (the dialog keeps each shift within 250 mm)
  const auto mm = [](DWORD v) { return std::clamp<LONG>(static_cast<LONG>(v), -250, 250); };
  const DWORD* w = p.adwImageShift;  // front on, back on, fit, mirror, inches, front v, back v, front h, back h
  imageShift.bFront = w[0] != 0;
  imageShift.bBack = w[1] != 0;
  imageShift.frontY = mm(w[5]);
  imageShift.backY = mm(w[6]);
  imageShift.frontX = mm(w[7]);
  imageShift.backX = mm(w[8]);
}

// Prepares one pass, and runs again after a preview. The order of the steps matters: copies feed
// the attributes, the attributes and driver settings feed the layout, and the layout decides on
// scaling, metrics and duplex. It edits the job's and page 1's DEVMODE, so a second run relies on
// VRestoreSpooledState. pJobDevmode must not be null.
BOOL CCVEmfJob::BSetupJob(HANDLE spool, HDC dc) {
  hSpool = spool;
  hdc = dc;
  PDEVMODEW job = pJobDevmode;
  // Collation and copies are noted before page 1 is merged in, because step 5 compares against
  // them to see whether the attributes are out of date.
  const bool jobCollated = Collates(job);
  const SHORT jobCopies = (job->dmFields & DM_COPIES) ? job->dmCopies : 1;
  PDEVMODEW page1 = PPageDevmode(1);
  if (!page1 || page1->dmSize < kDevmodeThroughYResolution) {
    // A missing page keeps the error set by the lookup; a DEVMODE that is too short gets an error
    // of its own.
    if (page1) SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  // 2. Page 1 carries its copies and collation into the job.
  if (page1->dmFields & DM_COPIES) {
    job->dmCopies = page1->dmCopies;
    job->dmFields |= DM_COPIES;
  }
  if ((page1->dmFields & DM_COLLATE) && job->dmSize >= kDevmodeThroughCollate && page1->dmSize >= kDevmodeThroughCollate) {
    job->dmCollate = page1->dmCollate;
    job->dmFields |= DM_COLLATE;
  }
  sPaperSize = page1->dmPaperSize;
  sOrientation = sFirstOrientation = page1->dmOrientation;
  // 3. Copies: the job's times the processor's own.
  uint64_t copies = pHandle->dwCopies;
  // Both counts multiply: 2 from the processor and 3 from the job print 6. The product is formed
  // in 64 bits before it is clamped, and 0 becomes 1. kMaxProcessorCopies has to fit a SHORT for
  // the store into dmCopies below.
  if ((job->dmFields & DM_COPIES) && job->dmCopies > 0) copies *= static_cast<uint64_t>(job->dmCopies);
  copies = std::clamp<uint64_t>(copies, 1, kMaxProcessorCopies);
  dwCopies = static_cast<DWORD>(copies);
  job->dmCopies = static_cast<SHORT>(dwCopies);
  job->dmFields |= DM_COPIES;
  // 4. Collation of a job that fits on one side.
  bool collateChanged = false;
  if (Collates(job) && dwCopies > 1) {
    if (!DWPageCount()) return FALSE;
    if (dwDrvPagesPerSide >= dwPageCount) {
      job->dmCollate = DMCOLLATE_FALSE;
      if (page1->dmSize >= kDevmodeThroughCollate) page1->dmCollate = DMCOLLATE_FALSE;
      collateChanged = true;
    }
  } else if (dwCopies == 1 && (dwDrvPagesPerSide > 1 || !jobCollated) && job->dmCollate != DMCOLLATE_FALSE &&
             job->dmSize >= kDevmodeThroughCollate) {
    job->dmCollate = DMCOLLATE_FALSE;
    collateChanged = true;
  }
  // 5. The attributes follow changed copies or collation.
  if (bAttributesChanged || collateChanged || jobCopies != job->dmCopies) {
    if (!GetJobAttributes(pHandle->pszPrinterName, job, &attributes)) return FALSE;
    if (attributes.dwColorOptimization &&
        (attributes.dmPrintQuality != job->dmPrintQuality || attributes.dmYResolution != job->dmYResolution)) {
      // The driver may pick another resolution for colour optimisation. The job follows it, and
      // the flag makes a later pass ask for the attributes again.
      job->dmPrintQuality = attributes.dmPrintQuality;
      job->dmYResolution = attributes.dmYResolution;
      bAttributesChanged = TRUE;
    }
  }
  // 6. The render plug-in's settings for this job.
  memset(&settings.specialPages, 0, sizeof settings.specialPages);
  // specialPages was zeroed just before, so a driver that does not answer yields no special pages
  // instead of those left from an earlier pass.
  IPrivateEscape(CV_ESC_JOB_SETTINGS);
  // 7. The page count, and the special pages: covers, first and last page
  // media and the per-page media table.
  DWPageCount();
  if (!specialPages.BSetup(dwPageCount, settings.specialPages)) return FALSE;
  if (specialPages.frontCover.dwFlags & kSpecialCover) {
    settings.bFrontCover = 1;
    settings.iFrontCoverSource = static_cast<LONG>(specialPages.frontCover.dwSeparatorSource);
    settings.iFrontCoverMedia = static_cast<LONG>(specialPages.frontCover.dwSeparatorMedia);
    // Per-page media has to be switched on along with the cover, because step 16 drops both covers
    // when it is off.
    settings.bPerPageMedia = 1;
  }
  if (specialPages.backCover.dwFlags & kSpecialCover) {
    settings.bBackCover = 1;
    settings.iBackCoverSource = static_cast<LONG>(specialPages.backCover.dwSeparatorSource);
    settings.iBackCoverMedia = static_cast<LONG>(specialPages.backCover.dwSeparatorMedia);
    settings.bPerPageMedia = 1;
  }
  if (specialPages.firstPage.dwFlags & kSpecialPageMedia) {
    settings.iFirstSource = static_cast<LONG>(specialPages.firstPage.dwPageSource);
    settings.iFirstMedia = static_cast<LONG>(specialPages.firstPage.dwPageMedia);
    settings.bPerPageMedia = 1;
  }
  if (specialPages.lastPage.dwFlags & kSpecialPageMedia) {
    settings.iLastSource = static_cast<LONG>(specialPages.lastPage.dwPageSource);
    settings.iLastMedia = static_cast<LONG>(specialPages.lastPage.dwPageMedia);
    settings.bLastPageOwnMedia = 1;
    settings.bPerPageMedia = 1;
  }
  for (const CCVSpecialPageEntry& entry : specialPages.table)
    if (entry.dwFlags) settings.bPerPageMedia = 1;
  // 8. Device copies of raster PDLs that reverse their bands.
  if ((settings.iPdlType == CV_PDL_PCL3 || settings.iPdlType == CV_PDL_PCL3GUI) && settings.bReverseBandsEven &&
      !settings.bNoMopier && !Collates(job)) {
    // Must come before VReadLayoutParameters, which takes dwDeviceCopies from this attribute.
    attributes.dwDrvNumberOfCopies = 1;
    dwDeviceCopies = 1;
  }
  // 9, 10.
  if (!VReadLayoutParameters()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  VReadImageShift();
  PDEVMODEW page2 = BNoPageAfter(1) ? nullptr : PPageDevmode(2);
  VReadPageSources(page1, page2);
  // 11. A media type carried in the source.
  if (!settings.bPerPageMedia && page1->dmDefaultSource > 1000) {
    // A source of 1005 becomes media type 5, and the source itself falls back to the one for the
    // other pages. VReadPageSources has run already, so it saw the combined value.
    page1->dmMediaType = static_cast<DWORD>(page1->dmDefaultSource - 1000);
    page1->dmDefaultSource = static_cast<SHORT>(settings.iOtherSource);
    BResetDC(page1);
  }
  // 12. Two-pass printing.
  if (settings.bTwoPass && settings.iSmartDuplexOneSide && BNoPageAfter(1)) {
    // The job has a single page and so no back side for a second pass. bTwoPassDropped records
    // that the setting was given up here.
    settings.bTwoPass = 0;
    bTwoPassDropped = TRUE;
  }
  if (settings.bTwoPass) {
    bFrontFirst = settings.i1684 == 0;
    bBackFirst = !((attributes.dwDrvPageOrderFlags & REVERSE_PRINT) || settings.i1676 || settings.i1688);
    // In two-pass printing the job's flag alone sets the direction, replacing what
    // VReadLayoutParameters worked out. The three flags must be set before VComputeDuplexSides,
    // which combines them.
    bReverse = (attributes.dwJobPageOrderFlags & REVERSE_PRINT) != 0;
    VComputeDuplexSides();
    if (bCollate) dwDeviceCopies = 1;
  }
  // 13 .. 16.
  VSetOversizeScaling(page1);
  if (bBooklet && !settings.bScaleToPaper) {
    settings.bScaleToPaper = 1;
    settings.bFitToPaper = 1;
    settings.iTargetPaper = job->dmPaperSize;
  }
  // N-up cells and fitting to a paper already determine the size. A percentage on top would scale
  // the page twice, so it is put back to 100.
  if (BIsScalingActive() && (dwNup > 1 || settings.bFitToPaper)) settings.iScalePercent = 100;
  if (!settings.bPerPageMedia) settings.bBackCover = settings.bFrontCover = 0;
  // 17.
  if (settings.bScaleToPaper && !BBuildPageMetrics()) return FALSE;
  // 18. Oversize paper anywhere in the job.
  passInfo.bOversize = 0;
  for (DWORD page = 1; page <= DWPageCount(); ++page) {
    PDEVMODEW dm = PPageDevmode(page);
    if (dm && dm->dmPaperSize == 0 && dm->dmPaperLength > 1524 && dm->dmPaperWidth > 1016) {
      passInfo.bOversize = 1;
      break;
    }
  }
  // 19. Last-sheet signalling.
  if (settings.bLastSheetB == 1 && settings.bLastSheetA == 1) {
    if (settings.bPoster || !BNoPageAfter(1)) {
      passInfo.bLastSheetA = passInfo.bLastSheetB = 1;
    } else {
      passInfo.bLastSheetA = passInfo.bLastSheetB = 0;
      settings.bLastSheetA = 0;
    }
  }
  // 20. The pass record, when the render plug-in needs it before the sheets.
  if (settings.bTwoPass || settings.i1724 || settings.bLastSheetB || passInfo.bOversize || settings.i1740 ||
      dwSheetRepeat == 1 || settings.bPreview == 1) {
    // The pass record is sent after oversize and last-sheet marks are known, since it carries
    // them. During a preview pass bRealRendering is 0, telling the driver that these pages are not
    // the printed ones.
    dwSheetFlag = 0;
    const bool previewPass = bPreviewPending && settings.bPreview == 1;
    cellInfo.bPreview = previewPass ? 1 : 0;
    passInfo.bRealRendering = previewPass ? 0 : 1;
    IPrivateEscape(CV_ESC_PASS_INFO);
  }
  // 21. The devmode of the first sheet.
  pCurDevmode = page1 ? page1 : job;
  // Page 1 may have been spooled at another resolution; the sheet DC has to use the job's,
  // including a change made for colour optimisation.
  pCurDevmode->dmPrintQuality = job->dmPrintQuality;
  pCurDevmode->dmYResolution = job->dmYResolution;
  // 22. One-page job on a printer without a mopier.
  if (settings.bNoMopier == 1 && !settings.bTwoPass && BNoPageAfter(1)) {
    bCollate = TRUE;
    if (job->dmSize >= kDevmodeThroughCollate) job->dmCollate = DMCOLLATE_TRUE;
    if (pCurDevmode->dmSize >= kDevmodeThroughCollate) pCurDevmode->dmCollate = DMCOLLATE_TRUE;
    BResetDC(pCurDevmode);
  }
  // 23.
  return VFinishJobDevmode(pCurDevmode);
}

// ------------------------------------------------------------ job driver

BOOL BGetJobDevMode(CVEMFSPOOLSTATE* state, CVPROCESSORDATA* p) {
  if (p->pDevMode) {
    // The job's DEVMODE is kept with a public part of full size (fields an
    // older, shorter one lacks read as zero) and the driver's part after
    // it, so that every public field the engines read lies inside the copy.
    const size_t size = p->pDevMode->dmSize, extra = p->pDevMode->dmDriverExtra;
    if (size < kDevmodeThroughYResolution) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    const size_t full = std::max(size, sizeof(DEVMODEW));
    state->pJobDevmode = static_cast<PDEVMODEW>(GlobalAlloc(GPTR, full + extra));
    if (!state->pJobDevmode) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    const BYTE* from = reinterpret_cast<const BYTE*>(p->pDevMode);
    memcpy(state->pJobDevmode, from, size);
    // The driver's part moves behind the enlarged public part, and dmSize must grow with it
    // because the driver's data is found at that offset. With a public part of 188 bytes and a
    // DEVMODEW of 220, it moves from offset 188 to 220.
    if (extra) memcpy(reinterpret_cast<BYTE*>(state->pJobDevmode) + full, from + size, extra);
    state->pJobDevmode->dmSize = static_cast<WORD>(full);
  } else {
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!OpenPrinterW(p->pszPrinterName, &printer, &defaults)) return FALSE;
    // A mode of 0 asks for the size in bytes, driver part included; the second call fills a buffer
    // of that size.
    LONG size = DocumentPropertiesW(nullptr, printer, p->pszPrinterName, nullptr, nullptr, 0);
    if (size <= 0) {
      ClosePrinter(printer);
      if (!GetLastError()) SetLastError(ERROR_INVALID_DATA);
      return FALSE;
    }
    state->pJobDevmode = static_cast<PDEVMODEW>(GlobalAlloc(GPTR, static_cast<size_t>(size)));
    if (!state->pJobDevmode) {
      ClosePrinter(printer);
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    LONG rc = DocumentPropertiesW(nullptr, printer, p->pszPrinterName, state->pJobDevmode, nullptr, DM_OUT_BUFFER);
    ClosePrinter(printer);
    if (rc < 0) {
      GlobalFree(state->pJobDevmode);
      state->pJobDevmode = nullptr;
      return FALSE;
    }
  }
  // Kept before colour optimisation can change the DEVMODE, as the printing pass goes back to this
  // quality.
  state->sJobPrintQuality = state->pJobDevmode->dmPrintQuality;
  return TRUE;
}

// Finds the smallest number among the first `count` strings of the printer's list. "1200", "600",
// "300" with a count of 2 give 600. It returns 0 when the list is missing, empty or larger than
// 65536 bytes.
int IGetMinimumResolution(HANDLE printer, DWORD count) {
  if (!printer) return 0;
  DWORD type = 0, needed = 0;
  GetPrinterDataW(printer, const_cast<LPWSTR>(u"CVResolutions"), &type, nullptr, 0, &needed);
  if (!needed || needed > 65536) return 0;
  // The extra zeroed characters end the list even if the stored data lacks its terminators, so the
  // scan below cannot run past the buffer.
  std::vector<WCHAR> buf(needed / sizeof(WCHAR) + 2, 0);
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(u"CVResolutions"), &type, reinterpret_cast<LPBYTE>(buf.data()),
                      needed, &needed) != ERROR_SUCCESS)
    return 0;
  if (count < 1) count = 1;
  int best = 0;
  const WCHAR* s = buf.data();
  for (DWORD i = 0; i < count && *s; ++i) {
    int v = 0;
    // Reads leading digits, so "600x600" counts as 600. Capping at 1 << 20 at each digit keeps the
    // next multiplication by ten within an int.
    for (const WCHAR* d = s; *d >= u'0' && *d <= u'9'; ++d) v = std::min(v * 10 + (*d - u'0'), 1 << 20);
    if (i == 0 || v < best) best = v;
    s += lstrlenW(s) + 1;
  }
  return best;
}

int IGetJobMinimumResolution(LPWSTR printerName) {
  HANDLE printer = nullptr;
  if (!OpenPrinterW(printerName, &printer, nullptr)) return 0;
  DWORD type = 0, count = 0, needed = 0;
  int minimum = 0;
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(u"CVResolutionsCount"), &type, reinterpret_cast<LPBYTE>(&count),
                      sizeof count, &needed) == ERROR_SUCCESS &&
      type == REG_DWORD && count)
    minimum = IGetMinimumResolution(printer, count);
  ClosePrinter(printer);
  return minimum;
}

// Closes the spool state after success as well as failure. The error code is saved first and set
// again last, because the clean-up calls may change it. The transform goes back before the spool
// handle is deleted, as the DC comes from that handle. With both fields cleared, a second call has
// nothing left to release.
void VAbortEmfJob(CVEMFSPOOLSTATE* state, BOOL endDoc, BOOL restoreTransform, BOOL success) {
  DWORD error = success ? 0 : GetLastError();
  if (endDoc && state->hSpool) GdiEndDocEMF(state->hSpool);
  if (restoreTransform && state->hdc && state->bSavedTransform) SetWorldTransform(state->hdc, &state->xfSaved);
  if (state->hSpool) GdiDeleteSpoolFileHandle(state->hSpool);
  state->hSpool = nullptr;
  state->hdc = nullptr;
  SetLastError(error);
}

// Runs the whole job: DEVMODE, attributes, spool handle and DC, document start, then one or two
// passes of set-up and playing. Once the DC is published for cancelling, exits go through
// `finish`, which keeps the clean-up in one order.
BOOL BPrintEmfJob(CVEMFSPOOLSTATE* state, CVPROCESSORDATA* p, LPWSTR dataName) {
  if (!BGetJobDevMode(state, p)) return FALSE;
  if (state->pJobDevmode->dmSize < kDevmodeThroughYResolution) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  CCVEmfJob job(p, state->pJobDevmode);
  if (!GetJobAttributes(p->pszPrinterName, state->pJobDevmode, &job.attributes)) return FALSE;
  if (job.attributes.dwColorOptimization && (job.attributes.dmPrintQuality != state->pJobDevmode->dmPrintQuality ||
                                             job.attributes.dmYResolution != state->pJobDevmode->dmYResolution)) {
    state->pJobDevmode->dmPrintQuality = job.attributes.dmPrintQuality;
    state->pJobDevmode->dmYResolution = job.attributes.dmYResolution;
    job.bAttributesChanged = TRUE;
  }
  state->hSpool = GdiGetSpoolFileHandle(p->pszPrinterName, state->pJobDevmode, dataName);
  if (!state->hSpool) return FALSE;
  state->hdc = GdiGetDC(state->hSpool);
  if (!state->hdc) {
    VAbortEmfJob(state, FALSE, FALSE, FALSE);
    return FALSE;
  }
  // A cancel from now on reaches the DC.
  p->VSetEmfDC(state->hdc);
  // The DC is withdrawn before it is released, so that a cancel arriving late does not reach a DC
  // that is gone. `endDoc` is TRUE just for exits where the document is open and should still be
  // closed.
  auto finish = [&](BOOL endDoc, BOOL success) {
    p->VSetEmfDC(nullptr);
    VAbortEmfJob(state, endDoc, TRUE, success);
    return success;
  };
  job.iPrinterDpi = GetDeviceCaps(state->hdc, LOGPIXELSX);
  // The world transform belongs to advanced mode, so the mode is set first. bSavedTransform is
  // raised afterwards, so a failure here does not restore a transform that was never read.
  if (!SetGraphicsMode(state->hdc, GM_ADVANCED) || !GetWorldTransform(state->hdc, &state->xfSaved))
    return finish(FALSE, FALSE);
  state->bSavedTransform = TRUE;
  DOCINFOW info{sizeof(DOCINFOW), p->pszDocumentName, p->pszOutputFile, nullptr, 0};
  if (!GdiStartDocEMF(state->hSpool, &info)) return finish(FALSE, FALSE);

  // One pass, and a preview pass before it when the job asks for preview:
  // the user's answer to the preview decides whether the job prints.
  const int minimum = IGetJobMinimumResolution(p->pszPrinterName);
  CCVPreviewHandoff preview(&job, p);
  BOOL played = FALSE;
  for (;;) {
    VComputePreviewResolution(&job, state->hSpool, state->hdc, job.bPreviewPending ? minimum : state->sJobPrintQuality);
    // BSetupJob reads the settings anew and may lose the computed resolution, so it is kept here
    // and put back below when the driver left 0.
    const LONG previewDpi = job.settings.iPreviewDpi;
    if (!job.BSetupJob(state->hSpool, state->hdc)) return finish(TRUE, FALSE);
    const bool previewPass = job.bPreviewPending && job.settings.bPreview == 1;
    if (previewPass) {
      if (!job.settings.iPreviewDpi) job.settings.iPreviewDpi = previewDpi;
      if (!preview.BStart()) return finish(TRUE, FALSE);
    }
    // The page engine.
    {
      // Clears leftovers from set-up, so that an error found after playing comes from the engine.
      // If it failed without giving a reason, a general error is reported further down.
      SetLastError(0);
      CCVPageEngine engine(&job, state->hSpool, state->hdc, job.pCurDevmode);
      // The order of the tests matters, because a booklet has two pages per side and may also be
      // reversed, yet needs its own engine. The layout engine handles changed page orders, and the
      // plain one the rest.
      if (job.settings.iBooklet)
        played = BRunBookletEngine(&engine);
      else if (job.bReverse || job.settings.bTwoPass || (job.dwPagesPerSide > 1 && job.settings.iNupOrder != 0))
        played = BRunLayoutEngine(&engine);
      else
        played = BRunPlainEngine(&engine);
      VDeleteEngineState(&engine);
    }
    // A preview pass is followed by one more round at most: clearing bPreviewPending makes
    // previewPass false the next time, and the loop ends here.
    if (!previewPass || p->BAborted()) break;
    // The preview's answer: print, or end the job unprinted.
    job.bPreviewPending = FALSE;
    if (!job.DWPageCount()) return finish(TRUE, FALSE);
    if (!preview.BFinishAndWait()) return finish(TRUE, FALSE);
    // The preview pass changed copies, collation and resolution in the spooled DEVMODEs. The
    // printing pass has to start from the original bytes, or those changes would be applied on top
    // of each other.
    job.VRestoreSpooledState();
  }
  if (p->BAborted()) {
    SetLastError(ERROR_PRINT_CANCELLED);
    return finish(FALSE, FALSE);
  }
  if (!played) {
    // A page that did not play leaves a job that is not printed.
    DWORD error = GetLastError();
    SetLastError(error ? error : ERROR_CAN_NOT_COMPLETE);
    return finish(FALSE, FALSE);
  }
  if (!GdiEndDocEMF(state->hSpool)) return finish(FALSE, FALSE);
  return finish(FALSE, TRUE);
}

}  // namespace cvx::cvprint
