#include "cvprint/pageengine.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/cvcommon.h"
#include "common/devmode.h"

namespace cvx::cvprint {

namespace {

inline constexpr WORD kDevmodeCompareFrom = 166;  // bytes from here to the end are compared whole
inline constexpr SHORT kMaxPaperTenths = 32767;
inline constexpr LONG kMediaInSource = 1000;      // a dmDefaultSource above this carries a media type
inline constexpr SHORT kFormSourceBin = 15;       // the bin of the form (DMBIN_FORMSOURCE)

bool PreviewPass(const CCVEmfJob* job) { return job->settings.bPreview == 1 && job->bPreviewPending; }

// Wide strings of a DEVMODE field compared up to their terminator.
bool NamesDiffer(const WCHAR* a, const WCHAR* b, size_t room) {
  for (size_t i = 0; i < room; ++i) {
    if (a[i] != b[i]) return true;
    if (a[i] == 0) return false;
  }
  return false;
}

void SetSourceAndMedia(PDEVMODEW dm, LONG source, LONG media, BOOL* changed) {
  if ((LONG)dm->dmDefaultSource != source || (LONG)dm->dmMediaType != media) *changed = TRUE;
  dm->dmDefaultSource = (SHORT)source;
  dm->dmMediaType = (DWORD)media;
  dm->dmFields |= DM_DEFAULTSOURCE | DM_MEDIATYPE;
}

// A source above 1000 stands for a media type (source - 1000) on the other
// pages' source.
bool DecodeMediaSource(const CCVEmfJob* job, PDEVMODEW dm) {
  if (dm->dmDefaultSource <= kMediaInSource) return false;
  dm->dmMediaType = (DWORD)(dm->dmDefaultSource - kMediaInSource);
  dm->dmDefaultSource = (SHORT)job->settings.iOtherSource;
  dm->dmFields |= DM_MEDIATYPE | DM_DEFAULTSOURCE;
  return true;
}

bool IsLetterhead(const CVJOBSETTINGS& s, DWORD media) {
  if (!s.bAltLetterhead || media == 0) return false;
  return media == (DWORD)s.iLetterheadMedia1 || media == (DWORD)s.iLetterheadMedia2;
}

bool IsSimplex(const DEVMODEW* dm) { return !(dm->dmFields & DM_DUPLEX) || dm->dmDuplex == DMDUP_SIMPLEX; }

// The page repeat count: the sheet repeat when its switch is on and poster
// printing is off (a negative count means 2).
DWORD RepeatCount(const CVJOBSETTINGS& s) {
  if (s.iRepeatMode == 1 && !s.bPoster) return s.iSheetRepeat < 0 ? 2 : std::max<LONG>(1, s.iSheetRepeat);
  return 1;
}

// The width and length of the DEVMODE's paper on the job's printer, in
// tenths of a millimetre; false when the printer or the paper gives none.
bool JobPaperSize(CCVEmfJob* job, PDEVMODEW dm, LONG* w, LONG* l) {
  if (!job->pHandle || !job->pHandle->pszPrinterName) return false;
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
  if (!OpenPrinterW(job->pHandle->pszPrinterName, &printer, &defaults)) return false;
  *w = *l = 0;
  const BOOL found = CCVCommon::BGetPaperSizeForScaling(printer, dm, dm->dmPaperSize, w, l, nullptr);
  ClosePrinter(printer);
  return found && *w > 0 && *l > 0;
}

// A large-format sheet of 2 or 6 cells composed here is turned so that the
// paper runs across the roll: landscape when the roll is at least as wide
// as the paper is long, or when pages are turned on the roll; portrait
// otherwise. Printed in reverse order, the orientation alternates from one
// sheet group to the next. TRUE when the orientation changed; the page's
// own orientation is then in *own, for the caller to give back to the page
// once the sheet is set up.
BOOL BRollSheetOrientation(CCVPageEngine* e, PDEVMODEW dm, DWORD page, SHORT* own) {
  CCVEmfJob* job = e->pJob;
  const CVJOBSETTINGS& s = job->settings;
  if (!s.bLargeFormat || (job->dwNup != 2 && job->dwNup != 6) || page == 0) return FALSE;
  LONG w = 0, l = 0;
  if (!JobPaperSize(job, dm, &w, &l)) return FALSE;
  bool landscape = s.bRotateOnRoll != 0 || (s.iMaxPaperWidth > 0 && s.iMaxPaperWidth >= l);
  if (job->bReverse && ((page - 1) / job->dwNup) % 2 == 1) landscape = !landscape;
  const SHORT want = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  if (dm->dmOrientation == want) return FALSE;
  *own = dm->dmOrientation;
  dm->dmOrientation = want;
  dm->dmFields |= DM_ORIENTATION;
  return TRUE;
}

// Enlarged paper: the page's paper scaled by the percentage, kept within
// the printer's largest width and the DEVMODE's 16-bit lengths (the true
// size is kept in the job for the playback).
bool EnlargePaper(CCVPageEngine* e, PDEVMODEW dm) {
  CCVEmfJob* job = e->pJob;
  const CVJOBSETTINGS& s = job->settings;
  LONG w = 0, l = 0;
  if (!JobPaperSize(job, dm, &w, &l)) return false;
  const int64_t width = (int64_t)w * s.iScalePercent / 100, length = (int64_t)l * s.iScalePercent / 100;
  const int64_t widest = s.iMaxPaperWidth > 0 ? std::min<int64_t>(s.iMaxPaperWidth, kMaxPaperTenths) : kMaxPaperTenths;
  if (width > widest) {
    job->iOversizeWidth = (int)std::min<int64_t>(width, INT32_MAX);
    job->bWidthClipped = TRUE;
    dm->dmPaperWidth = (SHORT)widest;
  } else {
    job->bWidthClipped = FALSE;
    dm->dmPaperWidth = (SHORT)width;
  }
  if (length > kMaxPaperTenths) {
    job->iOversizeLength = (int)std::min<int64_t>(length, INT32_MAX);
    job->bLengthClipped = TRUE;
    dm->dmPaperLength = kMaxPaperTenths;
  } else {
    job->bLengthClipped = FALSE;
    dm->dmPaperLength = (SHORT)length;
  }
  dm->dmPaperSize = 0;
  dm->dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
  return true;
}

}  // namespace

CCVPageEngine::CCVPageEngine(CCVEmfJob* job, HANDLE spool, HDC dc, PDEVMODEW sheetDevmode)
    : pJob(job), hSpool(spool), hdc(dc), pSheetDevmode(sheetDevmode) {
  if (job) {
    bDuplex = job->bDuplex;
    bCollate = job->bCollate;
    dwPageCount = job->dwPageCount;
  }
}

CCVPageEngine::~CCVPageEngine() { VDeleteEngineState(this); }

void VDeleteEngineState(CCVPageEngine* engine) {
  if (engine == nullptr) return;
  delete engine->pPageContext;  // its GDI object goes with it
  engine->pPageContext = nullptr;
}

BOOL PGetPageDevmode(HANDLE spool, DWORD page, PDEVMODEW* current, PDEVMODEW* previous) {
  if (page == 0 || current == nullptr) return FALSE;
  PDEVMODEW cur = nullptr, last = nullptr;
  if (!GdiGetDevmodeForPage(spool, page, &cur, &last)) return FALSE;
  if (!cur || cur->dmSize < kDevmodeThroughYResolution || (last && last->dmSize < kDevmodeThroughYResolution)) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  *current = cur;
  if (previous) *previous = last;
  return TRUE;
}

BOOL BDevmodesDiffer(const CCVPageEngine* engine, const DEVMODEW* a, const DEVMODEW* b) {
  (void)engine;
  if (a == b) return FALSE;
  if (!a || !b) return TRUE;
  const size_t total = (size_t)a->dmSize + a->dmDriverExtra;
  if (total != (size_t)b->dmSize + b->dmDriverExtra) return TRUE;
  if (NamesDiffer(a->dmDeviceName, b->dmDeviceName, CCHDEVICENAME)) return TRUE;
  if (total < kDevmodeCompareFrom) return TRUE;
  const BYTE* pa = reinterpret_cast<const BYTE*>(a);
  const BYTE* pb = reinterpret_cast<const BYTE*>(b);
  const size_t from = offsetof(DEVMODEW, dmSpecVersion), to = offsetof(DEVMODEW, dmTTOption);
  if (memcmp(pa + from, pb + from, to - from) != 0) return TRUE;  // dmSpecVersion .. dmYResolution
  if (a->dmCollate != b->dmCollate) return TRUE;                    // dmTTOption is left out
  if (NamesDiffer(a->dmFormName, b->dmFormName, CCHFORMNAME)) return TRUE;
  return memcmp(pa + kDevmodeCompareFrom, pb + kDevmodeCompareFrom, total - kDevmodeCompareFrom) != 0;
}

BOOL BSetDeviceCopies(CCVPageEngine* e, DWORD copies) {
  PDEVMODEW dm = e->pSheetDevmode;
  if (!dm) return FALSE;
  const SHORT value = (SHORT)std::clamp<DWORD>(copies, 1, 32767);
  if ((dm->dmFields & DM_COPIES) && dm->dmCopies == value) return TRUE;
  const DWORD fields = dm->dmFields;
  dm->dmCopies = value;
  dm->dmFields |= DM_COPIES;
  const BOOL ok = e->pJob->BResetDC(dm);
  dm->dmFields = fields;
  return ok;
}

BOOL BApplyPageSourceOverride(CCVPageEngine* e, PDEVMODEW dm, BOOL* changed) {
  const CVJOBSETTINGS& s = e->pJob->settings;
  if (s.iForcedMedia > 0 && dm->dmMediaType != (DWORD)s.iForcedMedia) {
    dm->dmMediaType = (DWORD)s.iForcedMedia;
    dm->dmFields |= DM_MEDIATYPE;
    *changed = TRUE;
  }
  if (s.iFormSource > 0 && dm->dmDefaultSource == kFormSourceBin) {
    dm->dmDefaultSource = (SHORT)s.iFormSource;
    dm->dmFields |= DM_DEFAULTSOURCE;
    *changed = TRUE;
  }
  return TRUE;
}

void VSetSheetDevmodeCase1(CCVPageEngine* e, PDEVMODEW dm, DWORD kind, BOOL* changed) {
  CCVEmfJob* job = e->pJob;
  const CVJOBSETTINGS& s = job->settings;
  const bool ps = s.iPdlType == CV_PDL_PS;
  LONG source = 0, media = 0;
  switch (kind) {
    case kSheetFirstPage: source = s.iFirstSource; media = s.iFirstMedia; break;
    case kSheetOtherPages:
      source = s.iOtherSource;
      media = s.iOtherMedia;
      if (!e->bOtherPagesReset && !ps) {
        job->BResetDC(dm);
        e->bOtherPagesReset = TRUE;
      }
      break;
    case kSheetLastPage: source = s.iLastSource; media = s.iLastMedia; break;
    default: break;
  }
  if ((kind == kSheetFirstPage || kind == kSheetLastPage) && !ps && dm->dmDefaultSource == source &&
      dm->dmMediaType != (DWORD)media)
    job->BResetDC(dm);
  SetSourceAndMedia(dm, source, media, changed);
}

void VSetSheetDevmodeCase2(CCVPageEngine* e, PDEVMODEW dm, BOOL* changed) {
  CCVEmfJob* job = e->pJob;
  const CVJOBSETTINGS& s = job->settings;
  const bool preview = PreviewPass(job);
  LONG source = dm->dmDefaultSource;
  LONG media = (LONG)dm->dmMediaType;
  if (source > kMediaInSource) {
    media = source - kMediaInSource;
    source = s.iOtherSource;
  }
  if (e->bSecondPassStart && !preview) source = s.iSourceA;
  if (s.iPdlType == CV_PDL_PCL3 && !e->bFirstPass) {
    if (s.i1676) {
      source = s.iSourceA;
      job->BResetDC(dm);
    } else if (!s.bSwapSources) {
      source = s.iSourceB;
      job->BResetDC(dm);
    }
  }
  if (e->bFirstPass && s.bSwapSources && source == s.iSourceA) source = s.iSourceB;
  BOOL local = FALSE;
  SetSourceAndMedia(dm, source, media, &local);
  if (local && !e->bFirstPass && !preview) dm->dmDefaultSource = (SHORT)s.iSourceA;
  if (local) *changed = TRUE;
}

void VSetSheetDevmodeCase3(CCVPageEngine* e, PDEVMODEW dm, DWORD kind, BOOL* changed) {
  CCVEmfJob* job = e->pJob;
  const CVJOBSETTINGS& s = job->settings;
  LONG source = s.iOtherSource, media = s.iOtherMedia;
  if (kind == kSheetFirstPage) {
    source = s.iFirstSource;
    media = s.iFirstMedia;
  } else if (kind == kSheetLastPage) {
    source = s.iLastSource;
    media = s.iLastMedia;
  }
  if (!e->bFirstPass) source = s.iSourceA;
  if (e->bFirstPass && s.bSwapSources && source == s.iSourceA) source = s.iSourceB;
  if (s.iPdlType == CV_PDL_PCL3 && !e->bFirstPass) job->BResetDC(dm);
  SetSourceAndMedia(dm, source, media, changed);
}

BOOL BSetSheetDevmode(CCVPageEngine* e, DWORD page, BOOL* changed, PDEVMODEW jobDevmode, DWORD kind) {
  CCVEmfJob* job = e->pJob;
  CVJOBSETTINGS& s = job->settings;
  BOOL localChanged = FALSE;
  BOOL& ch = changed ? *changed : localChanged;
  ch = FALSE;
  // 1. the page's DEVMODE and the one before
  PDEVMODEW dm = nullptr, prev = nullptr;
  if (!PGetPageDevmode(e->hSpool, page, &dm, &prev)) return FALSE;
  if (e->dwDuplexMode == 0 && (dm->dmFields & DM_DUPLEX) && dm->dmDuplex > DMDUP_SIMPLEX)
    e->dwDuplexMode = (DWORD)dm->dmDuplex;
  // A sheet turned to run across the roll is set up turned, but its pages
  // keep their own orientation: they are played upright into its cells.
  SHORT ownOrientation = 0;
  struct GiveBack {
    PDEVMODEW dm;
    const SHORT& own;
    ~GiveBack() {
      if (own) dm->dmOrientation = own;
    }
  } giveBack{dm, ownOrientation};
  // 2. a page that prints differently resets the DC, and the settings may
  // follow it. The first page's were read by the set-up with that very
  // DEVMODE; and a render plug-in that does not answer again leaves the
  // job's settings as they are (its defaults would undo the set-up).
  if (BDevmodesDiffer(e, prev, dm)) {
    ch = TRUE;
    job->BResetDC(dm);
    if (prev != nullptr) {
      CVJOBSETTINGS fresh{};
      if (ExtEscape(e->hdc, CV_ESC_JOB_SETTINGS, 0, nullptr, sizeof fresh, reinterpret_cast<LPSTR>(&fresh)) > 0) {
        fresh.specialPages = s.specialPages;
        s = fresh;
        job->dwSheetRepeat = (DWORD)s.iRepeatMode;
      }
    }
  }
  const bool ps = s.iPdlType == CV_PDL_PS;
  if (!s.bScaleToPaper) {
    // 3. enlarged paper, or one paper size on a composed sheet
    if (job->BIsScalingActive() && dm->dmPaperSize != 0 && s.bLargeFormat && !ps && !PreviewPass(job)) {
      if (EnlargePaper(e, dm)) ch = TRUE;
    } else if (job->dwPagesPerSide > 1) {
      if (prev && dm->dmPaperSize != prev->dmPaperSize && job->sPaperSize != 0 && dm->dmPaperSize != job->sPaperSize) {
        dm->dmPaperSize = job->sPaperSize;
        dm->dmFields |= DM_PAPERSIZE;
        ch = TRUE;
      }
      if (BRollSheetOrientation(e, dm, page, &ownOrientation)) ch = TRUE;
    }
  } else if (dm->dmPaperSize != (SHORT)s.iTargetPaper) {
    // 4. scaled onto the target paper
    dm->dmPaperSize = (SHORT)s.iTargetPaper;
    dm->dmFields = (dm->dmFields | DM_PAPERSIZE) & ~(DWORD)(DM_PAPERLENGTH | DM_PAPERWIDTH);
    ch = TRUE;
  }
  // 5. forced media and the form source
  BApplyPageSourceOverride(e, dm, &ch);
  // 6. media rules
  if (s.bTwoPass) {
    if (s.bPerPageMedia)
      VSetSheetDevmodeCase3(e, dm, kind, &ch);
    else
      VSetSheetDevmodeCase2(e, dm, &ch);
  } else if (s.bPerPageMedia) {
    VSetSheetDevmodeCase1(e, dm, kind, &ch);
  }
  // 7. a media type carried in the source
  if (DecodeMediaSource(job, dm)) {
    ch = TRUE;
    if (!ps && (!prev || prev->dmMediaType != dm->dmMediaType)) job->BResetDC(dm);
  }
  // 8. simplex letterhead runs through the duplexer with a blank back
  if (IsSimplex(dm) && IsLetterhead(s, dm->dmMediaType)) {
    job->bLetterheadSheet = TRUE;
    if (e->pSheetDevmode) {
      e->pSheetDevmode->dmDuplex = DMDUP_HORIZONTAL;
      e->pSheetDevmode->dmFields |= DM_DUPLEX;
    }
    dm->dmDuplex = DMDUP_HORIZONTAL;
    dm->dmFields |= DM_DUPLEX;
    ch = TRUE;
  }
  // 10. the sheet's resolution, copies, duplex and collation
  if (ch) {
    if (s.bScaleToPaper) job->sOrientation = dm->dmOrientation;
    if (const PDEVMODEW sheet = e->pSheetDevmode) {
      dm->dmPrintQuality = sheet->dmPrintQuality;
      dm->dmYResolution = sheet->dmYResolution;
      dm->dmCopies = sheet->dmCopies;
      dm->dmFields |= sheet->dmFields & DM_COPIES;
      if (s.iBooklet || job->dwPagesPerSide > 1 || s.bPerPageMedia) {
        if (!job->bLetterheadSheet) dm->dmDuplex = sheet->dmDuplex;
      } else if (dm->dmDuplex == DMDUP_SIMPLEX && e->dwDuplexMode) {
        dm->dmDuplex = (SHORT)e->dwDuplexMode;
      }
    }
    if (dm->dmSize >= kDevmodeThroughCollate)
      dm->dmCollate = (jobDevmode && jobDevmode->dmSize >= kDevmodeThroughCollate) ? jobDevmode->dmCollate : 0;
    job->BResetDC(dm);
  }
  // 11. a page larger than the printer takes the target paper
  if (s.iTargetPaper > 0 && job->BIsPageOversize(dm)) {
    dm->dmPaperSize = (SHORT)s.iTargetPaper;
    dm->dmFields |= DM_PAPERSIZE;
    job->BResetDC(dm);
    ch = TRUE;
  }
  // 12. the per-copy reset rule and the margin adjustment
  if (s.bPerCopyReset == 1) {
    const DWORD r = RepeatCount(s);
    if (s.bTwoPass || (e->dwResetCount++ % r) == 0) job->BResetDC(dm);
    const bool oddException = s.bOddPageSwitch && page % 2 == 1;
    const bool samePaper = dm->dmPaperSize == e->sLastPaperSize && dm->dmPaperLength == e->sLastPaperLength &&
                           dm->dmPaperWidth == e->sLastPaperWidth;
    if (page != e->dwLastMarginPage && !oddException && !samePaper) {
      e->dwLastMarginPage = page;
      if (!BAdjustPageDevmode(e, dm, page, &ch)) return FALSE;
      e->sLastPaperSize = dm->dmPaperSize;
      e->sLastPaperLength = dm->dmPaperLength;
      e->sLastPaperWidth = dm->dmPaperWidth;
    }
  }
  // 13. a page turned on the roll is played onto the sheet off the roll
  if (job->BSheetsTurnedOnRoll()) job->BResetSheetDC(dm);
  job->bFirstSheetSet = TRUE;
  return TRUE;
}

BOOL BAdjustPageDevmode(CCVPageEngine* e, PDEVMODEW dm, DWORD page, BOOL* changed) {
  CCVEmfJob* job = e->pJob;
  const CVJOBSETTINGS& s = job->settings;
  if (dm == nullptr && !PGetPageDevmode(job->hSpool, page, &dm, nullptr)) return FALSE;
  HDC dc = e->hdc;
  const int64_t dpiX = GetDeviceCaps(dc, LOGPIXELSX), dpiY = GetDeviceCaps(dc, LOGPIXELSY);
  if (dpiX <= 0 || dpiY <= 0) return FALSE;
  const bool landscape = dm->dmOrientation == DMORIENT_LANDSCAPE;
  int64_t w = GetDeviceCaps(dc, HORZRES) + (int64_t)(s.aiShift[landscape ? 1 : 0] + s.aiShift[landscape ? 3 : 2]) * dpiX;
  int64_t h = GetDeviceCaps(dc, VERTRES) + (int64_t)(s.aiShift[landscape ? 0 : 1] + s.aiShift[landscape ? 2 : 3]) * dpiY;
  auto tenths = [](int64_t pixels, int64_t dpi) { return (SHORT)std::clamp<int64_t>(pixels * 254 / dpi, 1, kMaxPaperTenths); };
  auto write = [&](int64_t width, int64_t height) {
    dm->dmFields |= DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
    dm->dmPaperSize = DMPAPER_USER;
    // the DEVMODE's width and length are those of the portrait sheet
    dm->dmPaperWidth = landscape ? tenths(height, dpiY) : tenths(width, dpiX);
    dm->dmPaperLength = landscape ? tenths(width, dpiX) : tenths(height, dpiY);
    job->BResetDC(dm);
  };
  write(w, h);
  if (GetDeviceCaps(dc, PHYSICALOFFSETX) || GetDeviceCaps(dc, PHYSICALOFFSETY)) {
    PDEVMODEW again = nullptr;
    if (!PGetPageDevmode(job->hSpool, page, &again, nullptr)) return FALSE;
    int64_t pw = 2 * (int64_t)GetDeviceCaps(dc, PHYSICALWIDTH) - GetDeviceCaps(dc, HORZRES);
    int64_t ph = 2 * (int64_t)GetDeviceCaps(dc, PHYSICALHEIGHT) - GetDeviceCaps(dc, VERTRES);
    for (int attempt = 0; attempt < 5; ++attempt) {
      write(pw, ph);
      DWORD answer = 0;
      if (ExtEscape(dc, CV_ESC_CUSTOM_PAPER, 0, nullptr, sizeof answer, reinterpret_cast<LPSTR>(&answer)) > 0 &&
          answer == DMPAPER_USER)
        break;
      pw += 5 * dpiX / 254;
      ph += 5 * dpiY / 254;
    }
  }
  if (changed) *changed = TRUE;
  return TRUE;
}

// The settings' upside-down option is the user's "rotate by 180 degrees":
// every page turns, whether or not the sides are also turned for
// two-sided printing (which needs the option as well).
int IBaseOrientCase(const CCVEmfJob& job) { return job.settings.bUpsideDown ? 3 : 1; }

BOOL BIsSideTurned(const CCVPageEngine* e) {
  const CCVEmfJob* job = e->pJob;
  const CVJOBSETTINGS& s = job->settings;
  if (!s.bTurnSides) return FALSE;
  if (!e->bFirstPass) return s.bUpsideDown ? TRUE : FALSE;
  const bool u = job->dwPagesPerSide == 2 || job->dwPagesPerSide == 6;
  const bool booklet = s.iBooklet != 0;
  const bool portrait = job->sOrientation == DMORIENT_PORTRAIT;
  bool r;
  if ((portrait && !s.iBindingSwitch) || (!portrait && s.iBindingSwitch))
    r = !u && !booklet;
  else
    r = u && !booklet;
  if (s.bUpsideDown) r = !r;
  return r ? TRUE : FALSE;
}

namespace {

// One cover: blank sheets on the cover's media and source, `copies` times.
void EmitCover(CCVPageEngine* e, DWORD copies, LONG source, LONG media, bool back) {
  CCVEmfJob* job = e->pJob;
  const CVJOBSETTINGS& s = job->settings;
  PDEVMODEW dm = e->pSheetDevmode;
  if (dm == nullptr || copies == 0) return;
  // the sheet DEVMODE is the pages' again afterwards
  const DEVMODEW saved = *dm;
  if (s.bScaleToPaper) {
    dm->dmOrientation = job->sOrientation;
    dm->dmFields |= DM_ORIENTATION;
  } else if (back && job->sPaperSize) {
    dm->dmPaperSize = job->sPaperSize;
    dm->dmFields |= DM_PAPERSIZE;
  }
  if (job->BIsScalablePdl()) job->BResetDC(dm);
  dm->dmMediaType = (DWORD)media;
  LONG src = source;
  if (s.bTwoPass && !e->bFirstPass) src = s.iSourceA;
  if (s.bTwoPass && e->bFirstPass && s.bSwapSources && src == s.iSourceA) src = s.iSourceB;
  dm->dmDefaultSource = (SHORT)src;
  dm->dmFields |= DM_MEDIATYPE | DM_DEFAULTSOURCE;
  bool letterhead = false;
  if (IsSimplex(dm) && IsLetterhead(s, (DWORD)media)) {
    letterhead = true;
    dm->dmDuplex = DMDUP_HORIZONTAL;
    dm->dmFields |= DM_DUPLEX;
  }
  job->BResetDC(dm);
  job->VResetCellInfo();
  // one blank per page side of a sheet the device composes, else one
  const DWORD perSide = job->dwNup == 1 ? std::max<DWORD>(1, job->dwPagesPerSide) : 1;
  const DWORD group = perSide * RepeatCount(s) * (e->bDuplex ? 2 : 1);
  const DWORD chunkMax = (e->bCollate && copies == 1) ? copies : std::max<DWORD>(1, job->dwDeviceCopies);
  for (DWORD left = copies; left > 0;) {
    const DWORD chunk = std::min(left, chunkMax);
    if (!BSetDeviceCopies(e, chunk)) break;
    if (!job->VEmitBlankSheets(group)) break;
    if (letterhead && !job->VEmitBlankSheets(perSide)) break;  // the letterhead's blank back
    left -= chunk;
  }
  const SHORT copiesNow = dm->dmCopies;
  *dm = saved;
  dm->dmCopies = copiesNow;
  job->BResetDC(dm);
}

}  // namespace

void VEmitFrontCoverSheets(CCVPageEngine* e, DWORD copies) {
  const CVJOBSETTINGS& s = e->pJob->settings;
  EmitCover(e, copies, s.iFrontCoverSource, s.iFrontCoverMedia, false);
}

void VEmitBackCoverSheets(CCVPageEngine* e, DWORD copies) {
  const CVJOBSETTINGS& s = e->pJob->settings;
  EmitCover(e, copies, s.iBackCoverSource, s.iBackCoverMedia, true);
}

BOOL BSetOwnSheetDevmode(CCVPageEngine* e, DWORD page) {
  CCVEmfJob* job = e->pJob;
  const CVJOBSETTINGS& s = job->settings;
  PDEVMODEW dm = nullptr;
  if (!PGetPageDevmode(e->hSpool, page, &dm, nullptr)) return FALSE;
  BOOL changed = FALSE;
  if (s.bPerPageMedia) {
    const DWORD perSide = std::max<DWORD>(1, job->dwPagesPerSide);
    const DWORD pages = job->DWPageCount();
    const DWORD lastSheetFirst = pages > perSide ? pages - (pages - 1) % perSide : 1;
    if (page <= 2 * perSide)
      SetSourceAndMedia(dm, s.iFirstSource, s.iFirstMedia, &changed);
    else if (page < lastSheetFirst)
      SetSourceAndMedia(dm, s.iOtherSource, s.iOtherMedia, &changed);
    else
      SetSourceAndMedia(dm, s.iLastSource, s.iLastMedia, &changed);
  } else if (e->bSecondPassStart && !PreviewPass(job)) {
    SetSourceAndMedia(dm, s.iSourceA, (LONG)dm->dmMediaType, &changed);
  }
  if (s.bScaleToPaper) {
    if (dm->dmOrientation != job->sOrientation || dm->dmPaperSize != (SHORT)s.iTargetPaper) changed = TRUE;
    dm->dmOrientation = job->sOrientation;
    dm->dmPaperSize = (SHORT)s.iTargetPaper;
    dm->dmFields = (dm->dmFields | DM_PAPERSIZE | DM_ORIENTATION) & ~(DWORD)(DM_PAPERLENGTH | DM_PAPERWIDTH);
  } else if (job->BIsScalingActive() && s.bLargeFormat && s.iPdlType != CV_PDL_PS && dm->dmPaperSize != 0) {
    if (EnlargePaper(e, dm)) changed = TRUE;
  } else if (dm->dmOrientation != job->sFirstOrientation) {
    dm->dmOrientation = job->sFirstOrientation;
    changed = TRUE;
  }
  if (DecodeMediaSource(job, dm)) changed = TRUE;
  if (e->bFirstPass && s.bSwapSources && dm->dmDefaultSource == (SHORT)s.iSourceA) {
    dm->dmDefaultSource = (SHORT)s.iSourceB;
    changed = TRUE;
  }
  if (changed) job->BResetDC(dm);
  return TRUE;
}

BOOL BEmitBlankSheets(CCVPageEngine* e, DWORD page, DWORD page2) {
  (void)page2;
  CCVEmfJob* job = e->pJob;
  const CVJOBSETTINGS& s = job->settings;
  if (s.iPdlType == CV_PDL_PCL3 && page > 1) {
    PDEVMODEW before = nullptr;
    BOOL changed = FALSE;
    if (PGetPageDevmode(e->hSpool, page - 1, &before, nullptr)) VSetSheetDevmodeCase2(e, before, &changed);
  }
  if (!BSetOwnSheetDevmode(e, page)) return FALSE;
  job->VResetCellInfo();
  job->IPrivateEscape(CV_ESC_CELL_INFO);
  const DWORD perSide = job->dwNup == 1 ? std::max<DWORD>(1, job->dwPagesPerSide) : 1;
  const DWORD r = RepeatCount(s);
  for (DWORD i = 0; i < r; ++i) {
    for (DWORD k = 0; k < perSide; ++k) {
      if (!GdiStartPageEMF(e->hSpool)) return FALSE;
      if (e->bSecondPassStart) {
        if (!e->bPassStartSent) {
          job->dwSheetFlag = 1;
          job->IPrivateEscape(CV_ESC_PASS_INFO);
        }
        e->bSecondPassStart = FALSE;
      }
      if (!GdiEndPageEMF(e->hSpool, job->dwEndPageFlags)) return FALSE;
    }
  }
  return TRUE;
}

namespace {

// The sheet DEVMODE of the per-page media path: media, source and
// orientation given by the caller, the sheet's resolution and copies.
BOOL ApplyPerPage(CCVPageEngine* e, PDEVMODEW dm, const DEVMODEW* prev, BOOL* changed, PDEVMODEW jobDevmode,
                  DWORD mediaType, DWORD source, DWORD orientation) {
  CCVEmfJob* job = e->pJob;
  BOOL ch = BDevmodesDiffer(e, prev, dm);
  if (source > (DWORD)kMediaInSource) {
    mediaType = source - kMediaInSource;
    source = (DWORD)job->settings.iOtherSource;
  }
  SetSourceAndMedia(dm, (LONG)source, (LONG)mediaType, &ch);
  if (orientation && dm->dmOrientation != (SHORT)orientation) {
    dm->dmOrientation = (SHORT)orientation;
    dm->dmFields |= DM_ORIENTATION;
    ch = TRUE;
  }
  BApplyPageSourceOverride(e, dm, &ch);
  if (IsSimplex(dm) && IsLetterhead(job->settings, dm->dmMediaType)) {
    job->bLetterheadSheet = TRUE;
    dm->dmDuplex = DMDUP_HORIZONTAL;
    dm->dmFields |= DM_DUPLEX;
    ch = TRUE;
  }
  if (const PDEVMODEW sheet = e->pSheetDevmode) {
    dm->dmPrintQuality = sheet->dmPrintQuality;
    dm->dmYResolution = sheet->dmYResolution;
    dm->dmCopies = sheet->dmCopies;
    dm->dmFields |= sheet->dmFields & DM_COPIES;
  }
  if (dm->dmSize >= kDevmodeThroughCollate)
    dm->dmCollate = (jobDevmode && jobDevmode->dmSize >= kDevmodeThroughCollate) ? jobDevmode->dmCollate : 0;
  if (ch) job->BResetDC(dm);
  if (changed) *changed = ch;
  return TRUE;
}

}  // namespace

BOOL BSetPerPageDevmode(CCVPageEngine* e, DWORD page, DWORD reserved, BOOL* changed, PDEVMODEW jobDevmode,
                        DWORD kind, DWORD mediaType, DWORD source, DWORD orientation) {
  (void)reserved;
  (void)kind;
  PDEVMODEW dm = nullptr, prev = nullptr;
  if (!PGetPageDevmode(e->hSpool, page, &dm, &prev)) return FALSE;
  return ApplyPerPage(e, dm, prev, changed, jobDevmode, mediaType, source, orientation);
}

BOOL BSetPerSheetDevmode(CCVPageEngine* e, DWORD page, DWORD page2, PDEVMODEW pdm, BOOL* changed,
                         PDEVMODEW jobDevmode, DWORD mediaType, DWORD source, DWORD orientation) {
  (void)page2;
  PDEVMODEW dm = pdm, prev = nullptr;
  if (dm == nullptr && !PGetPageDevmode(e->hSpool, page, &dm, &prev)) return FALSE;
  return ApplyPerPage(e, dm, prev, changed, jobDevmode, mediaType, source, orientation);
}

}  // namespace cvx::cvprint
