// Defaults and conversions of the private DEVMODE record, section by section.
#include <cstring>

#include "common/cvcommon.h"
#include "common/jobaccount.h"
#include "common/printerinfo.h"
#include "platform/base/error.h"
#include "platform/base/memory.h"
#include "platform/base/wstring.h"

namespace {

// Copies at most cchLimit characters of a text field that holds at most
// cchSrc characters, into a field of cchDst characters, always terminated;
// the rest of the destination is zeroed.
template <typename Ch>
void CopyText(Ch* pDst, size_t cchDst, const Ch* pSrc, size_t cchSrc, size_t cchLimit) {
  // cchDst must be at least 1, or cchDst - 1 wraps around. The lower of the two limits wins: a
  // field of 257 with a limit of 255 takes at most 255 characters and ends in at least two zeros.
  size_t n = 0;
  size_t cchMax = cchLimit < cchDst - 1 ? cchLimit : cchDst - 1;
  // The bound on n is tested before pSrc[n] is read, so a source field that is full and has no
  // terminator is not read past its end.
  while (n < cchMax && n < cchSrc && pSrc[n] != 0) {
    pDst[n] = pSrc[n];
    n++;
  }
  for (size_t i = n; i < cchDst; i++) pDst[i] = 0;
}

// Both sizes come from the array types, so a plain pointer does not compile here. Without a limit
// the text may fill all but the last character.
template <typename Ch, size_t N, size_t M>
void CopyField(Ch (&dst)[N], const Ch (&src)[M], size_t cchLimit = N - 1) {
  CopyText(dst, N, src, M, cchLimit);
}

template <typename Ch, size_t N>
void ClearField(Ch (&dst)[N]) {
  std::memset(dst, 0, sizeof(dst));
}

template <size_t N>
void SetText(WCHAR (&dst)[N], const WCHAR* psz) {
  // The source length is unknown, so N stands in for it; psz must end in a zero or have N - 1
  // readable characters.
  CopyText(dst, N, psz, N, N - 1);
}

// The gate of every section converter: fields of an old record are copied only when its version
// equals CV_DEVMODE_VERSION, because the offsets are those of the current layout.
bool IsCurrent(const PRIVATEDEVMODE* pdm) {
  DWORD dwVersion = 0;
  return CCVCommon::BGetBlockVersion(pdm, &dwVersion) && dwVersion == CV_DEVMODE_VERSION;
}

// Common exit of the default and convert methods for null arguments; it passes ERROR_INVALID_DATA
// to Fail and returns its result.
BOOL Invalid() { return cvx::base::Fail(ERROR_INVALID_DATA); }

// Copies a byte range [first, last) of the record from old to new.
void CopyRange(PRIVATEDEVMODE* pdmNew, const PRIVATEDEVMODE* pdmOld, size_t first, size_t last) {
  // Both records must have the same layout, so callers check IsCurrent first. The range follows
  // the declaration order of PRIVATEDEVMODE: a field moved or added between the two named members
  // changes what is copied.
  std::memcpy(reinterpret_cast<BYTE*>(pdmNew) + first, reinterpret_cast<const BYTE*>(pdmOld) + first, last - first);
}

}  // namespace

BOOL CCVCommon::BGetBlockVersion(const void* pBlock, DWORD* pdwVersion) {
  if (pBlock == nullptr || pdwVersion == nullptr) return FALSE;
  // The version is read from byte 8 without the record type, so at least 12 bytes must be
  // readable. memcpy makes the alignment of the block irrelevant. dwVersion has to stay at this
  // offset.
  std::memcpy(pdwVersion, static_cast<const BYTE*>(pBlock) + 8, sizeof(DWORD));
  return TRUE;
}

// ---- layout

BOOL CCVCommon::BDefaultLayout(PRIVATEDEVMODE* pdm, const DEVMODEW* pPublic) {
  if (pdm == nullptr || pPublic == nullptr) return Invalid();
  // Orientation, duplex and paper follow the public DEVMODE, so a fresh record agrees with what
  // the application sees.
  pdm->sOrientation = pPublic->dmOrientation;
  pdm->sDuplex = pPublic->dmDuplex;
  pdm->sLayoutScaling = 100;
  pdm->wReserved62 = 0;
  pdm->dwPageOrder = 0;
  pdm->sPaperSize = pPublic->dmPaperSize;
  pdm->sPaperLength = pPublic->dmPaperLength;
  pdm->sPaperWidth = pPublic->dmPaperWidth;
  pdm->wReserved114 = 0;
  return TRUE;
}

BOOL CCVCommon::BConvertLayout(PRIVATEDEVMODE* pdmNew, DEVMODEW* pPublic, const PRIVATEDEVMODE* pdmOld) {
  if (pdmNew == nullptr || pPublic == nullptr || pdmOld == nullptr) return Invalid();
  // The answer is needed twice: here for the layout fields and again below, where the paper may
  // come from the old record.
  bool fCurrent = IsCurrent(pdmOld);
  if (fCurrent) {
    pdmNew->sOrientation = pdmOld->sOrientation;
    pdmNew->sDuplex = pdmOld->sDuplex;
    pdmNew->sLayoutScaling = pdmOld->sLayoutScaling;
    pdmNew->dwPageOrder = pdmOld->dwPageOrder;
    // The only place where a conversion writes to the public DEVMODE. It reads dwPDLType from the
    // new record, which must be filled in before this call.
    if (pdmNew->dwPDLType == CV_PDL_PS && pdmOld->dwLargeFormat == 0) pPublic->dmScale = pdmOld->sScaling;
  } else {
    BDefaultLayout(pdmNew, pPublic);
  }
  // From here on the public DEVMODE decides, whatever the version of the old record, because
  // applications change these settings there.
  pdmNew->sCopies = pPublic->dmCopies;
  pdmNew->sCollate = pPublic->dmCollate;
  pdmNew->sTTOption = pPublic->dmTTOption;
  pdmNew->sColor = pPublic->dmColor;
  pdmNew->dwICMMethod = pPublic->dmICMMethod;
  pdmNew->dwICMIntent = pPublic->dmICMIntent;
  // At most 15 characters of the form name are kept, and the rest of the field is zeroed.
  CopyField(pdmNew->szFormName, pPublic->dmFormName, 15);
  // The user's size names no paper of its own: the old record's paper
  // stays, unless the public DEVMODE gives the custom size's width and
  // length, which are then kept rather than lost.
  const bool fCustomSize = pPublic->dmPaperSize == DMPAPER_USER && (pPublic->dmFields & DM_PAPERWIDTH) &&
                           (pPublic->dmFields & DM_PAPERLENGTH) && pPublic->dmPaperWidth > 0 &&
                           pPublic->dmPaperLength > 0;
  // Paper size 9 is taken from the public DEVMODE, while 0 keeps the old record's paper.
  // DMPAPER_USER with width 2100, length 2970 and both field bits set is taken too; with one bit
  // missing the old paper stays.
  if ((pPublic->dmPaperSize != 0 && pPublic->dmPaperSize != DMPAPER_USER) || fCustomSize) {
    pdmNew->sPaperSize = pPublic->dmPaperSize;
    pdmNew->sPaperLength = pPublic->dmPaperLength;
    pdmNew->sPaperWidth = pPublic->dmPaperWidth;
  } else if (fCurrent) {
    // A record of another version is never read: its default (from the
    // public DEVMODE) stands.
    pdmNew->sPaperSize = pdmOld->sPaperSize;
    pdmNew->sPaperLength = pdmOld->sPaperLength;
    pdmNew->sPaperWidth = pdmOld->sPaperWidth;
  }
  if (pPublic->dmPaperSize >= 5000) pdmNew->sPaperSize = pPublic->dmPaperSize;
  return TRUE;
}

// ---- colour

BOOL CCVCommon::BDefaultColor(PRIVATEDEVMODE* pdm, const DEVMODEW* pPublic) {
  if (pdm == nullptr || pPublic == nullptr) return Invalid();
  // Zeroes everything from dwColorMatchingAuto up to, but not including, szWatermarkName. It has
  // to run before the assignments below, and a field added between the two members is cleared as
  // well.
  std::memset(reinterpret_cast<BYTE*>(pdm) + offsetof(PRIVATEDEVMODE, dwColorMatchingAuto), 0,
              offsetof(PRIVATEDEVMODE, szWatermarkName) - offsetof(PRIVATEDEVMODE, dwColorMatchingAuto));
  pdm->dwColorMatchingAuto = 1;
  pdm->sColorWord136 = 6;
  // Any value other than DMCOLOR_COLOR, zero included, turns grey printing on.
  pdm->dwPrintAsGray = pPublic->dmColor == DMCOLOR_COLOR ? 0 : 1;
  pdm->sColorWord200 = 1;
  pdm->dwColorWord208 = 1;
  pdm->chGrayHighlight = 25;
  pdm->chGrayMidtone = 50;
  pdm->chGrayShadow = 75;
  pdm->dwColorWord232 = 1;
  return TRUE;
}

BOOL CCVCommon::BConvertColor(PRIVATEDEVMODE* pdmNew, const DEVMODEW* pPublic, const PRIVATEDEVMODE* pdmOld) {
  if (pdmNew == nullptr || pPublic == nullptr || pdmOld == nullptr) return Invalid();
  // A record of another version is not migrated field by field; the section restarts from the
  // defaults. The other section converters follow the same pattern.
  if (!IsCurrent(pdmOld)) return BDefaultColor(pdmNew, pPublic);
  CopyRange(pdmNew, pdmOld, offsetof(PRIVATEDEVMODE, dwColorMatchingAuto), offsetof(PRIVATEDEVMODE, szWatermarkName));
  // The block copy brings the reserved fields along, so they are cleared after it and leftovers of
  // the old record do not travel on.
  pdmNew->wReserved138 = 0;
  pdmNew->wReserved202 = 0;
  ClearField(pdmNew->abReserved229);
  return TRUE;
}

// ---- watermark and resize

BOOL CCVCommon::BDefaultWatermark(PRIVATEDEVMODE* pdm, const DEVMODEW* pPublic) {
  if (pdm == nullptr || pPublic == nullptr) return Invalid();
  // Every word from 1772 on is written; the font name is left as it is (the
  // UI context fills it together with the PDL type).
  std::memset(&pdm->dwWatermarkAngle, 0,
              offsetof(PRIVATEDEVMODE, dwNupBorders) - offsetof(PRIVATEDEVMODE, dwWatermarkAngle));
  pdm->dwWatermarkFirstPageOnly = 0;
  pdm->dwFitToOtherSize = 0;
  // The target of fit-to-paper starts as the document's own paper size, so the two agree until
  // another is chosen.
  pdm->sFitPaperSize = pPublic->dmPaperSize;
  pdm->dwScalePage = 1;
  pdm->sScaling = 100;
  // Name and text lie outside the zeroed range. SetText also clears the rest of each field, so
  // nothing of a longer earlier text remains.
  SetText(pdm->szWatermarkName, CV_WATERMARK_NONE);
  SetText(pdm->szWatermarkText, CV_WATERMARK_NONE);
  pdm->dwWatermarkAngle = 52;
  pdm->dwWatermarkSize = 80;
  pdm->dwWatermarkDirection = 0;
  pdm->dwWatermarkShade = 1;
  pdm->dwWatermarkStyle = 0;
  // A light grey with C0, or 192, in each of the three colour bytes, so the byte order does not
  // matter.
  pdm->dwWatermarkColor = 0xC0C0C0;
  pdm->dwWatermarkColor2 = 0xC0C0C0;
  pdm->dwWatermarkColorChoice = 0;
  pdm->dwWatermarkOn = 0;
  pdm->flScalingFactor = 1.0f;
  return TRUE;
}

BOOL CCVCommon::BConvertWatermark(PRIVATEDEVMODE* pdmNew, const DEVMODEW* pPublic, const PRIVATEDEVMODE* pdmOld) {
  if (pdmNew == nullptr || pPublic == nullptr || pdmOld == nullptr) return Invalid();
  if (!IsCurrent(pdmOld)) return BDefaultWatermark(pdmNew, pPublic);
  // The three texts are copied as fields rather than as raw bytes, which terminates them even if
  // the old record's were not. The font is carried over here although the defaults leave it alone.
  CopyField(pdmNew->szWatermarkName, pdmOld->szWatermarkName);
  CopyField(pdmNew->szWatermarkText, pdmOld->szWatermarkText);
  CopyField(pdmNew->szWatermarkFont, pdmOld->szWatermarkFont);
  CopyRange(pdmNew, pdmOld, offsetof(PRIVATEDEVMODE, dwWatermarkAngle), offsetof(PRIVATEDEVMODE, dwNupBorders));
  // Has to follow CopyRange, which would otherwise bring the old reserved values back.
  pdmNew->wReserved1804 = 0;
  pdmNew->wReserved1818 = 0;
  pdmNew->wReserved1826 = 0;
  return TRUE;
}

// ---- bitmap mode

BOOL CCVCommon::BDefaultBitmapMode(PRIVATEDEVMODE* pdm, const DEVMODEW* pPublic) {
  if (pdm == nullptr || pPublic == nullptr) return Invalid();
  pdm->dwSendAsBitmap = 0;
  pdm->b16BitAppCompat = 0;
  return TRUE;
}

BOOL CCVCommon::BConvertBitmapMode(PRIVATEDEVMODE* pdmNew, const DEVMODEW* pPublic, const PRIVATEDEVMODE* pdmOld) {
  if (pdmNew == nullptr || pPublic == nullptr || pdmOld == nullptr) return Invalid();
  if (!IsCurrent(pdmOld)) return BDefaultBitmapMode(pdmNew, pPublic);
  // Only this switch is carried over. b16BitAppCompat keeps the value that the new record already
  // has.
  pdmNew->dwSendAsBitmap = pdmOld->dwSendAsBitmap;
  return TRUE;
}

// ---- N-up and booklet

BOOL CCVCommon::BDefaultNup(PRIVATEDEVMODE* pdm, const DEVMODEW* pPublic) {
  if (pdm == nullptr || pPublic == nullptr) return Invalid();
  // The N-up section ends where the job storage section begins, at dwHasJobRetention. The fields
  // that start at 1 are set after this fill.
  std::memset(reinterpret_cast<BYTE*>(pdm) + offsetof(PRIVATEDEVMODE, dwNupBorders), 0,
              offsetof(PRIVATEDEVMODE, dwHasJobRetention) - offsetof(PRIVATEDEVMODE, dwNupBorders));
  pdm->dwPagesPerSheet = 1;
  pdm->dwManualFeedFaceUp = 1;
  // Each poster cell starts at 1, so zero filling alone does not give a valid default.
  for (DWORD& dw : pdm->adwPosterCells) dw = 1;
  return TRUE;
}

BOOL CCVCommon::BConvertNup(PRIVATEDEVMODE* pdmNew, const DEVMODEW* pPublic, const PRIVATEDEVMODE* pdmOld) {
  if (pdmNew == nullptr || pPublic == nullptr || pdmOld == nullptr) return Invalid();
  if (!IsCurrent(pdmOld)) return BDefaultNup(pdmNew, pPublic);
  CopyRange(pdmNew, pdmOld, offsetof(PRIVATEDEVMODE, dwNupBorders), offsetof(PRIVATEDEVMODE, dwHasJobRetention));
  pdmNew->wReserved1854 = 0;
  pdmNew->wReserved1870 = 0;
  // The poster cells are copied by a call of their own, in full, in addition to the range above.
  std::memcpy(pdmNew->adwPosterCells, pdmOld->adwPosterCells, sizeof(pdmNew->adwPosterCells));
  return TRUE;
}

// ---- job storage and accounting

BOOL CCVCommon::BDefaultJobStorage(PRIVATEDEVMODE* pdm, const DEVMODEW* pPublic) {
  if (pdm == nullptr || pPublic == nullptr) return Invalid();
  // The words the UI context fills from the printer's features (1904, 2952
  // to 3027) are left as they are.
  VResetJobStorageFields(pdm);
  pdm->dwReserved2976 = 0;
  pdm->dwReserved3000 = 0;
  ClearField(pdm->abReserved3052);
  ClearField(pdm->szUserName);
  // The buffer holds 256 characters and a terminator, and starts zeroed. If the allocation fails,
  // the user name stays empty and the method still returns TRUE.
  LPWSTR pszName = static_cast<LPWSTR>(LocalAlloc(LPTR, 257 * sizeof(WCHAR)));
  // The lookup gets the address of the pointer and may change it, so the pointer is tested again
  // before it is read.
  if (pszName != nullptr && BGetNetWareUserName(&pszName, TRUE) && pszName != nullptr) {
    CopyText(pdm->szUserName, 257, pszName, 257, 255);
    // The name is put in upper case in place, over its measured length only, so the terminator and
    // the zeros behind it are untouched.
    CharUpperBuffW(pdm->szUserName, static_cast<DWORD>(wcsnlen(pdm->szUserName, 257)));
  }
  // Releases whatever the pointer holds after the lookup, whether or not a name was found.
  if (pszName != nullptr) LocalFree(pszName);
  return TRUE;
}

// Shared by the full default and by the callers that want no user name lookup. It leaves
// szUserName alone.
void CCVCommon::VResetJobStorageFields(PRIVATEDEVMODE* pdm) {
  if (pdm == nullptr) return;
  pdm->dwJobStorageWord1908 = 0;
  pdm->dwPinRequired = 0;
  pdm->dwPin = 0;
  pdm->dwJobRetentionMode = 0;
  pdm->dwUserNameChosen = 0;
  pdm->dwJobStorageWord3032 = 0;
  pdm->dwHasDuplicateJobNameOverride = 0;
  pdm->dwDuplicateJobNameSWFW = 0;
  // These two start at 1, so a caller that zeroes the record must do so before this call.
  pdm->dwShowJobStorageDialog = 1;
  pdm->dwJobStorageWord3048 = 1;
  ClearField(pdm->szJobName);
}

BOOL CCVCommon::BConvertJobStorage(PRIVATEDEVMODE* pdmNew, const DEVMODEW* pPublic, const PRIVATEDEVMODE* pdmOld,
                                   JobStorageDefault jobStorage) {
  if (pdmNew == nullptr || pPublic == nullptr || pdmOld == nullptr) return Invalid();
  if (!IsCurrent(pdmOld)) {
    // Only kUiJobStorage takes the full default with its user name lookup. Any other value resets
    // the job fields and leaves the remaining ones of the section as they are in the new record.
    if (jobStorage == kUiJobStorage) return BDefaultJobStorage(pdmNew, pPublic);
    VResetJobStorageFields(pdmNew);
    return TRUE;
  }
  CopyRange(pdmNew, pdmOld, offsetof(PRIVATEDEVMODE, dwHasJobRetention), offsetof(PRIVATEDEVMODE, szUserName));
  // A converted name keeps at most 16 characters, though the default stores up to 255:
  // ADMINISTRATOR-OFFICE becomes ADMINISTRATOR-OF.
  CopyField(pdmNew->szUserName, pdmOld->szUserName, 16);
  CopyField(pdmNew->szJobName, pdmOld->szJobName, 16);
  CopyRange(pdmNew, pdmOld, offsetof(PRIVATEDEVMODE, dwJobRetentionMode), offsetof(PRIVATEDEVMODE, abReserved3052));
  // The reserved words are cleared last, because the range copies above may have filled them from
  // the old record.
  pdmNew->dwReserved2976 = 0;
  pdmNew->dwReserved3000 = 0;
  ClearField(pdmNew->abReserved3052);
  return TRUE;
}

// ---- paper source and media

BOOL CCVCommon::BDefaultPaperSource(PRIVATEDEVMODE* pdm, const DEVMODEW* pPublic, HANDLE hPrinter) {
  if (pdm == nullptr || pPublic == nullptr) return Invalid();
  // EconoMode (3084), the media word at 3088 and the maximum resolution
  // (3100, filled by the UI context) are left as they are.
  SHORT sSource = pPublic->dmDefaultSource;
  // The public media type is a DWORD and the record keeps only its low 16 bits.
  SHORT sMedia = static_cast<SHORT>(pPublic->dmMediaType);
  // First page, back cover, the combined pair and every table entry start with the same source and
  // media. Turning on a different first page therefore changes nothing until another source or
  // media is chosen.
  pdm->sPaperSource = sSource;
  pdm->sMediaType = sMedia;
  pdm->sFirstPageSource = sSource;
  pdm->sFirstPageMediaType = sMedia;
  pdm->sBackCoverSource = sSource;
  pdm->sBackCoverMediaType = sMedia;
  pdm->sCombinedSource = sSource;
  pdm->sCombinedMediaType = sMedia;
  for (CVSOURCEMEDIA& pair : pdm->aSourceMedia) pair = CVSOURCEMEDIA{sSource, sMedia};
  pdm->dwDifferentFirstPage = 0;
  pdm->dwBackCover = 0;
  pdm->sPrintQualityGroup = -1;
  pdm->wReserved3082 = 0;
  pdm->sSavedSource = 0;
  pdm->wReserved3106 = 0;
  DWORD dwMaxWidth = 0;
  // The default width is used for a null handle, a failed read or a stored zero. The order of the
  // tests keeps a null handle away from the printer data call.
  if (hPrinter == nullptr || !BReadPrinterDataDword(hPrinter, u"MaxPaperWidth", &dwMaxWidth) || dwMaxWidth == 0) {
    dwMaxWidth = CV_DEFAULT_MAX_PAPER_WIDTH;
  }
  pdm->dwMaxPaperWidth = dwMaxWidth;
  pdm->dwMediaWord3112 = 0;
  pdm->dwMediaSize3116 = 2100;
  pdm->dwMediaSize3120 = 2100;
  pdm->dwMediaWord3124 = 0;
  pdm->dwReportPrintQuality = 0;
  ClearField(pdm->szPrintQuality);
  pdm->dwLargeFormat = 0;
  pdm->dwMediaIdPreprinted = 0;
  pdm->dwMediaIdLetterhead = 0;
  ClearField(pdm->aszMediaHistory);
  ClearField(pdm->szUserMedia);
  pdm->dwMediaWord7276 = 0;
  pdm->dwMediaWord7280 = 0;
  pdm->dwMediaWord7284 = 0;
  pdm->dwMediaIdPlain = 0;
  // The unit follows the locale only for a fresh record; a conversion keeps the old record's
  // choice.
  pdm->dwMetric = BIsMetricLocale() ? 1 : 0;
  pdm->sMediaWord5260 = 0;
  pdm->wReserved5262 = 0;
  pdm->flMediaValue5264 = 0.0f;
  return TRUE;
}

BOOL CCVCommon::BConvertPaperSource(PRIVATEDEVMODE* pdmNew, const DEVMODEW* pPublic, const PRIVATEDEVMODE* pdmOld,
                                    HANDLE hPrinter) {
  if (pdmNew == nullptr || pPublic == nullptr || pdmOld == nullptr) return Invalid();
  // hPrinter is used only for the defaults. For a current record the printer is not asked again.
  if (!IsCurrent(pdmOld)) return BDefaultPaperSource(pdmNew, pPublic, hPrinter);
  // Stops just before szPrintQuality, which is copied as text below so that it ends terminated.
  CopyRange(pdmNew, pdmOld, offsetof(PRIVATEDEVMODE, sPaperSource), offsetof(PRIVATEDEVMODE, szPrintQuality));
  pdmNew->wReserved3082 = 0;
  pdmNew->wReserved3106 = 0;
  CopyField(pdmNew->szPrintQuality, pdmOld->szPrintQuality);
  pdmNew->dwLargeFormat = pdmOld->dwLargeFormat;
  pdmNew->dwMediaIdPreprinted = pdmOld->dwMediaIdPreprinted;
  pdmNew->dwMediaIdLetterhead = pdmOld->dwMediaIdLetterhead;
  // Each history entry is a text field of its own and is terminated separately. The bound must
  // match the number of entries in aszMediaHistory.
  for (size_t i = 0; i < 8; i++) CopyField(pdmNew->aszMediaHistory[i], pdmOld->aszMediaHistory[i]);
  pdmNew->dwMetric = pdmOld->dwMetric;
  pdmNew->sMediaWord5260 = pdmOld->sMediaWord5260;
  pdmNew->wReserved5262 = 0;
  pdmNew->flMediaValue5264 = pdmOld->flMediaValue5264;
  std::memcpy(pdmNew->aSourceMedia, pdmOld->aSourceMedia, sizeof(pdmNew->aSourceMedia));
  pdmNew->dwMediaWord7276 = pdmOld->dwMediaWord7276;
  pdmNew->dwMediaWord7280 = pdmOld->dwMediaWord7280;
  pdmNew->dwMediaWord7284 = pdmOld->dwMediaWord7284;
  pdmNew->dwMediaIdPlain = pdmOld->dwMediaIdPlain;
  CopyField(pdmNew->szUserMedia, pdmOld->szUserMedia);
  // BConvertLayout copies the same value for a current record, so the order of the two does not
  // matter. It takes effect by itself when only this section is converted.
  pdmNew->sDuplex = pdmOld->sDuplex;
  return TRUE;
}

// ---- manual-duplex table

void VDefaultManualDuplexTable(PRIVATEDEVMODE* pdm) {
  // A null record is ignored without an error, unlike in the BDefault methods, which report it.
  if (pdm != nullptr) std::memset(pdm->adwManualDuplexTable, 0, sizeof(pdm->adwManualDuplexTable));
}

BOOL CCVCommon::BConvertManualDuplexTable(PRIVATEDEVMODE* pdmNew, const DEVMODEW* pPublic,
                                          const PRIVATEDEVMODE* pdmOld) {
  if (pdmNew == nullptr || pPublic == nullptr || pdmOld == nullptr) return Invalid();
  if (!IsCurrent(pdmOld)) {
    // The table's default needs nothing from the public DEVMODE and cannot fail here, so the
    // result is TRUE.
    VDefaultManualDuplexTable(pdmNew);
    return TRUE;
  }
  std::memcpy(pdmNew->adwManualDuplexTable, pdmOld->adwManualDuplexTable, sizeof(pdmNew->adwManualDuplexTable));
  return TRUE;
}

// ---- printing shortcuts

BOOL CCVCommon::BDefaultShortcut(PRIVATEDEVMODE* pdm, const DEVMODEW* pPublic) {
  if (pdm == nullptr || pPublic == nullptr) return Invalid();
  // The shortcut section runs up to szAppDescription, the first field of the accounting section.
  // The two values below are set after the fill because they do not start at zero.
  std::memset(reinterpret_cast<BYTE*>(pdm) + offsetof(PRIVATEDEVMODE, dwShowShortcutsPage), 0,
              offsetof(PRIVATEDEVMODE, szAppDescription) - offsetof(PRIVATEDEVMODE, dwShowShortcutsPage));
  pdm->sShortcutWord5848 = 100;
  pdm->sShortcutWord5850 = 1;
  return TRUE;
}

BOOL CCVCommon::BConvertShortcut(PRIVATEDEVMODE* pdmNew, const DEVMODEW* pPublic, const PRIVATEDEVMODE* pdmOld) {
  if (pdmNew == nullptr || pPublic == nullptr || pdmOld == nullptr) return Invalid();
  if (!IsCurrent(pdmOld)) return BDefaultShortcut(pdmNew, pPublic);
  pdmNew->dwShowShortcutsPage = pdmOld->dwShowShortcutsPage;
  // Copied as text between the single field and the range, so the name is terminated whatever the
  // old record held.
  CopyField(pdmNew->szShortcutName, pdmOld->szShortcutName);
  CopyRange(pdmNew, pdmOld, offsetof(PRIVATEDEVMODE, dwShortcutModified), offsetof(PRIVATEDEVMODE, szAppDescription));
  return TRUE;
}

// ---- application and accounting

BOOL CCVCommon::BDefaultAppAccounting(PRIVATEDEVMODE* pdm, const DEVMODEW* pPublic) {
  if (pdm == nullptr || pPublic == nullptr) return Invalid();
  ClearField(pdm->szAppDescription);
  ClearField(pdm->szAccountId);
  ClearField(pdm->szText5980);
  ClearField(pdm->szGroupNames1);
  ClearField(pdm->szGroupNames2);
  return TRUE;
}

BOOL CCVCommon::BConvertAppAccounting(PRIVATEDEVMODE* pdmNew, const DEVMODEW* pPublic,
                                      const PRIVATEDEVMODE* pdmOld) {
  if (pdmNew == nullptr || pPublic == nullptr || pdmOld == nullptr) return Invalid();
  if (!IsCurrent(pdmOld)) return BDefaultAppAccounting(pdmNew, pPublic);
  // CopyField zeroes the rest of each field, so no text from behind an old terminator reaches the
  // new record.
  CopyField(pdmNew->szAppDescription, pdmOld->szAppDescription);
  CopyField(pdmNew->szAccountId, pdmOld->szAccountId);
  CopyField(pdmNew->szText5980, pdmOld->szText5980);
  CopyField(pdmNew->szGroupNames1, pdmOld->szGroupNames1);
  CopyField(pdmNew->szGroupNames2, pdmOld->szGroupNames2);
  return TRUE;
}

// ---- image shift

BOOL CCVCommon::BDefaultImageShift(PRIVATEDEVMODE* pdm, const DEVMODEW* pPublic) {
  if (pdm == nullptr || pPublic == nullptr) return Invalid();
  ClearField(pdm->adwImageShift);
  return TRUE;
}

BOOL CCVCommon::BConvertImageShift(PRIVATEDEVMODE* pdmNew, const DEVMODEW* pPublic, const PRIVATEDEVMODE* pdmOld) {
  if (pdmNew == nullptr || pPublic == nullptr || pdmOld == nullptr) return Invalid();
  if (!IsCurrent(pdmOld)) return BDefaultImageShift(pdmNew, pPublic);
  std::memcpy(pdmNew->adwImageShift, pdmOld->adwImageShift, sizeof(pdmNew->adwImageShift));
  // The element at index 4 is not carried over: it is zero after every conversion, as it is in the
  // defaults.
  pdmNew->adwImageShift[4] = 0;
  return TRUE;
}

// ---- the section at 8072

BOOL CCVCommon::BDefaultSection8072(PRIVATEDEVMODE* pdm, const DEVMODEW* pPublic) {
  if (pdm == nullptr || pPublic == nullptr) return Invalid();
  ClearField(pdm->szText8072);
  ClearField(pdm->adwValues8092);
  return TRUE;
}

BOOL CCVCommon::BConvertSection8072(PRIVATEDEVMODE* pdmNew, const DEVMODEW* pPublic, const PRIVATEDEVMODE* pdmOld) {
  if (pdmNew == nullptr || pPublic == nullptr || pdmOld == nullptr) return Invalid();
  if (!IsCurrent(pdmOld)) return BDefaultSection8072(pdmNew, pPublic);
  CopyField(pdmNew->szText8072, pdmOld->szText8072);
  std::memcpy(pdmNew->adwValues8092, pdmOld->adwValues8092, sizeof(pdmNew->adwValues8092));
  return TRUE;
}

// ---- tag block

void CCVCommon::VWriteTagBlock(PRIVATEDEVMODE* pdm) {
  if (pdm == nullptr) return;
  // The block is built in a local and stored in one assignment. guidMarker is not set here and
  // keeps what the empty initialiser gives it.
  CVTAGBLOCK tag = {};
  std::memcpy(tag.adwTag, CV_TAG_WORDS, sizeof(tag.adwTag));
  tag.guidFirst = CV_TAG_GUID_FIRST;
  tag.guidLast = CV_TAG_GUID_LAST;
  pdm->TagBlock = tag;
}

BOOL CCVCommon::BConvertTagBlock(PRIVATEDEVMODE* pdmNew, const PRIVATEDEVMODE* pdmOld) {
  if (pdmNew == nullptr || pdmOld == nullptr) return Invalid();
  // A current record keeps its whole tag, marker included. Any other gets a freshly written one.
  if (IsCurrent(pdmOld)) pdmNew->TagBlock = pdmOld->TagBlock;
  else VWriteTagBlock(pdmNew);
  return TRUE;
}

const GUID* CCVCommon::PFindPrivateBlock(const void* pBuffer, size_t cb, const GUID& guidMarker) {
  if (pBuffer == nullptr) return nullptr;
  const BYTE* pb = static_cast<const BYTE*>(pBuffer);
  // CV_TAG_ANY_MARKER acts as a wildcard: the block is then recognised by its tag words and the
  // two outer GUIDs alone.
  bool fAnyMarker = guidMarker == CV_TAG_ANY_MARKER;
  // The size test comes first because cb - sizeof(CVTAGBLOCK) is unsigned and would wrap for a
  // short buffer. The search goes byte by byte, since the block may start at any offset: a buffer
  // three bytes longer than the block is tried at offsets 0 to 3.
  for (size_t off = 0; cb >= sizeof(CVTAGBLOCK) && off <= cb - sizeof(CVTAGBLOCK); off++) {
    CVTAGBLOCK tag;
    // A copy in an aligned local allows the fields to be compared at any offset.
    std::memcpy(&tag, pb + off, sizeof(tag));
    if (std::memcmp(tag.adwTag, CV_TAG_WORDS, sizeof(tag.adwTag)) != 0) continue;
    if (tag.guidFirst != CV_TAG_GUID_FIRST || tag.guidLast != CV_TAG_GUID_LAST) continue;
    if (!fAnyMarker && tag.guidMarker != guidMarker) continue;
    // The first match wins. The pointer leads into the caller's buffer, so it is valid only as
    // long as that buffer and may be unaligned.
    return reinterpret_cast<const GUID*>(pb + off + offsetof(CVTAGBLOCK, guidMarker));
  }
  return nullptr;
}

BOOL CCVCommon::BFindPrivateBlock(const void* pBuffer, size_t cb, const GUID** ppMarker) {
  // Null arguments give FALSE without setting an error here. When nothing is found, the output
  // pointer is null as well.
  if (pBuffer == nullptr || ppMarker == nullptr) return FALSE;
  *ppMarker = PFindPrivateBlock(pBuffer, cb, CV_TAG_ANY_MARKER);
  return *ppMarker != nullptr;
}

// ---- whole records

BOOL CCVCommon::BDefaultPrivateDevmode(PRIVATEDEVMODE* pdm, const DEVMODEW* pPublic, HANDLE hPrinter,
                                       JobStorageDefault jobStorage) {
  if (pdm == nullptr || pPublic == nullptr) return Invalid();
  // Wipes the whole record first, because several section defaults leave fields as they are, the
  // watermark font for one. Whatever the UI context supplies has to be filled in after this call.
  std::memset(pdm, 0, sizeof(*pdm));
  // The size comes from the packed constant, not from sizeof, so a change to the structure does
  // not alter it by itself.
  pdm->dwSize = CV_PACKED_DEVMODE_SIZE;
  pdm->dwSignature = CV_SIGNATURE_WORKING;
  pdm->dwVersion = CV_DEVMODE_VERSION;
  pdm->dwPrintProcessorKind = 1;
  pdm->dwTrueTypeMarker = CV_TRUETYPE_MARKER;
  pdm->lStartPage = CV_START_PAGE_NONE;
  // Public paper sizes are in tenths of a millimetre, so a width of 2100 (210 mm) is stored as
  // 210000, in thousandths.
  pdm->dwCustomWidth = static_cast<DWORD>(static_cast<LONG>(pPublic->dmPaperWidth) * 100);
  pdm->dwCustomLength = static_cast<DWORD>(static_cast<LONG>(pPublic->dmPaperLength) * 100);

  // The results are not checked: these defaults fail only for null arguments, which were ruled out
  // above.
  BDefaultLayout(pdm, pPublic);
  BDefaultColor(pdm, pPublic);
  BDefaultWatermark(pdm, pPublic);
  BDefaultBitmapMode(pdm, pPublic);
  BDefaultNup(pdm, pPublic);
  // Only the UI variant looks up the user name; otherwise it stays empty from the zero fill.
  if (jobStorage == kUiJobStorage) BDefaultJobStorage(pdm, pPublic);
  else VResetJobStorageFields(pdm);
  BDefaultPaperSource(pdm, pPublic, hPrinter);
  VDefaultManualDuplexTable(pdm);
  BDefaultShortcut(pdm, pPublic);
  BDefaultAppAccounting(pdm, pPublic);
  BDefaultImageShift(pdm, pPublic);
  BDefaultSection8072(pdm, pPublic);
  // The history starts at -1 in each slot, which the zero fill above cannot provide.
  for (SHORT& s : pdm->asPaperSizeHistory) s = -1;
  VWriteTagBlock(pdm);
  pdm->dwPaperQualityWord = 0;
  return TRUE;
}

BOOL CCVCommon::BConvertPrivateDevmode(PRIVATEDEVMODE* pdmNew, DEVMODEW* pPublic, const PRIVATEDEVMODE* pdmOld,
                                       HANDLE hPrinter, JobStorageDefault jobStorage) {
  // The same record for old and new is refused, since the memset below would wipe the source
  // before it is read. Partly overlapping records must not be passed either.
  if (pdmNew == nullptr || pPublic == nullptr || pdmOld == nullptr || pdmNew == pdmOld) return Invalid();
  std::memset(pdmNew, 0, sizeof(*pdmNew));
  pdmNew->dwSize = CV_PACKED_DEVMODE_SIZE;
  pdmNew->dwSignature = CV_SIGNATURE_WORKING;
  // The result always carries the current version, so converting it again takes the copying path.
  pdmNew->dwVersion = CV_DEVMODE_VERSION;
  // These fields belong to the record as a whole and are taken only from a current version. For
  // any other they stay as the memset left them, and the section converters below fall back to
  // their defaults.
  if (IsCurrent(pdmOld)) {
    CopyRange(pdmNew, pdmOld, offsetof(PRIVATEDEVMODE, dwPrinterCode), offsetof(PRIVATEDEVMODE, sOrientation));
    pdmNew->dwTrueTypeMarker = pdmOld->dwTrueTypeMarker;
    CopyField(pdmNew->szQuickSetName, pdmOld->szQuickSetName);
    CopyField(pdmNew->szUserMedia, pdmOld->szUserMedia);
    pdmNew->lStartPage = pdmOld->lStartPage;
    CopyField(pdmNew->szCallingModule, pdmOld->szCallingModule);
    // At most 255 characters of the path are kept, even if the field could hold more.
    CopyField(pdmNew->szModulePath, pdmOld->szModulePath, 255);
    pdmNew->dwAppFlags = pdmOld->dwAppFlags;
    std::memcpy(pdmNew->asPaperSizeHistory, pdmOld->asPaperSizeHistory, sizeof(pdmNew->asPaperSizeHistory));
    pdmNew->dwSpoolFlags = pdmOld->dwSpoolFlags;
    pdmNew->dwPaperQualityWord = pdmOld->dwPaperQualityWord;
    // The custom size comes from the old record and is not recomputed from the public paper size,
    // as the defaults do.
    pdmNew->dwCustomWidth = pdmOld->dwCustomWidth;
    pdmNew->dwCustomLength = pdmOld->dwCustomLength;
  }
  // Each converter checks the old version for itself and either copies or sets defaults. Layout
  // comes after the copies above because it reads dwPDLType from the new record.
  BConvertLayout(pdmNew, pPublic, pdmOld);
  BConvertColor(pdmNew, pPublic, pdmOld);
  BConvertWatermark(pdmNew, pPublic, pdmOld);
  BConvertBitmapMode(pdmNew, pPublic, pdmOld);
  BConvertNup(pdmNew, pPublic, pdmOld);
  BConvertJobStorage(pdmNew, pPublic, pdmOld, jobStorage);
  BConvertPaperSource(pdmNew, pPublic, pdmOld, hPrinter);
  BConvertManualDuplexTable(pdmNew, pPublic, pdmOld);
  BConvertShortcut(pdmNew, pPublic, pdmOld);
  BConvertAppAccounting(pdmNew, pPublic, pdmOld);
  BConvertTagBlock(pdmNew, pdmOld);
  BConvertImageShift(pdmNew, pPublic, pdmOld);
  BConvertSection8072(pdmNew, pPublic, pdmOld);
  return TRUE;
}

bool CVIsTurnedBy180(const PRIVATEDEVMODE* pdm, LPCWSTR pszOption) {
  // Either source is enough: the option text "True" in any case, or a non-zero dwRotated180. An
  // option of "False" does not cancel the record's flag, and both arguments may be null.
  const bool fOption = pszOption != nullptr && cvx::base::EqualsNoCase(pszOption, u"True");
  return fOption || (pdm != nullptr && pdm->dwRotated180 != 0);
}
