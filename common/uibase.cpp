// CCVUIBase's shared UI helpers: texts with English fallbacks, small string
// tests, the paper labels of the preview area, watermark defaults by
// language, hyperlink labels, window helpers and the tree-view inserter.
#include <cmath>
#include <cstring>
#include <cwctype>
#include <utility>
#include <string>

#include "common/formstore.h"
#include "common/optionaccess.h"
#include "common/uibase.h"
#include "platform/base/error.h"
#include "platform/base/files.h"
#include "platform/base/memory.h"
#include "platform/base/sysinfo.h"
#include "platform/base/wstring.h"
#include "platform/gdi/wingdi.h"
#include "platform/unidrv/printoemui.h"
#include "platform/user/commctrl.h"
#include "platform/user/winctrl.h"
#include "platform/user/winuser.h"

namespace {

constexpr WCHAR kTimes[] = u"\u00D7";
constexpr float kPi = 3.14159265358979323846f;

// Halves round down: c = ceil(v); c - v >= 0.5 gives floor(v).
int IRoundLabel(float v) {
  // With 215.9 the ceiling is 216 and the distance about 0.1, so the label shows 216. With 279.4
  // the ceiling is 280 and the distance about 0.6, so it shows 279. A whole number is its own
  // ceiling and stays unchanged.
  float c = std::ceil(v);
  return c - v >= 0.5f ? int(std::floor(v)) : int(c);
}

// For these languages a landscape job turns round the order in which width and length are shown;
// both size labels ask here so that they agree.
bool IsSwappedPdl(DWORD dwPdl) { return dwPdl == CV_PDL_PCL3 || dwPdl == CV_PDL_CVGL2 || dwPdl == CV_PDL_PCL3GUI; }

// Turns the LocalAlloc string of BFormatNumber into an owned string and frees the block. If
// formatting fails the result is empty, so the label loses the number but is still written.
std::u16string Formatted(float f) {
  LPWSTR psz = nullptr;
  std::u16string s;
  if (CCVUIBase::BFormatNumber(f, &psz)) s = psz;
  if (psz != nullptr) LocalFree(psz);
  return s;
}

// Watermark font sizes by built-in language: primary id, kinds 0, 1, 2.
constexpr int kWatermarkSizes[CV_BUILTIN_LANGUAGE_COUNT][4] = {
    {9, 90, 220, 140},  {1, 80, 100, 80},   {5, 120, 130, 140}, {4, 72, 72, 72},    {4, 72, 72, 72},
    {6, 100, 150, 150}, {7, 90, 140, 110},  {10, 90, 120, 110}, {12, 90, 120, 110}, {13, 80, 100, 80},
    {16, 100, 170, 110}, {17, 72, 72, 72},  {18, 72, 72, 72},   {14, 110, 120, 150}, {19, 80, 230, 80},
    {20, 80, 180, 100}, {21, 140, 180, 120}, {22, 90, 100, 100}, {25, 50, 50, 100},  {11, 50, 180, 150},
    {29, 80, 100, 110}, {30, 110, 220, 130}, {31, 210, 150, 140}, {8, 90, 140, 140}, {27, 120, 130, 130},
};

// The empty watermark's name as older settings stored it, one per built-in
// language (the word's ANSI bytes read through code page 1252 in several).
const char16_t* const kNoWatermarkNames[CV_BUILTIN_LANGUAGE_COUNT] = {
    u" [none]",
    u"[\u00C8\u00E1\u00C7]",
    u" [\u017E\u00E1dn\u00FD]",
    u" [\u00CE\u00DE]",
    u" [\u00B5L]",
    u" [ingen]",
    u" [kein]",
    u" [ninguna]",
    u" [aucun]",
    u" [\u00EC\u00EC\u00E0]",
    u" [nessuno]",
    u" [\u201A\u00C8\u201A\u00B5]",
    u" [\u00BE\u00F8\u00C0\u00BD]",
    u" [nincs]",
    u" [geen]",
    u" [ingen]",
    u" [brak]",
    u" [nenhum]",
    u" [\u00ED\u00E5\u00F2]",
    u" [ei mit\u00E4\u00E4n]",
    u" [ingen]",
    u" [\u00E4\u00C1\u00E8\u00C1\u00D5]",
    u" [yok]",
    u" [\u00EA\u00E1\u00EC\u00DF\u00E1]",
    u" [\u017Eiadny]",
};

// The hyperlink labels' saved window procedure (pointer-sized).
WNDPROC g_pfnHyperlinkSaved = nullptr;

// Tree-view inserter state.
HTREEITEM g_hLastItem = nullptr;
// Parent for the next level 2 item. These handles outlive a call and are not tied to a tree, so a
// tree has to be filled in display order, starting with a level 1 item.
HTREEITEM g_hLastLevel1 = nullptr;
HTREEITEM g_hLastLevel2 = nullptr;

}  // namespace

// ---- texts

void CCVUIBase::VSetWindowTextFromId(UINT uId, HWND hwnd, LPCWSTR pszFallback) {
  // A failed load uses the fallback, and a null fallback gives an empty text. Either way at most
  // 255 characters are shown, because the terminator set at index 255 also cuts a longer loaded
  // string.
  WCHAR sz[300] = {};
  if (!BLoadString(uId, sz)) lstrcpynW(sz, pszFallback != nullptr ? pszFallback : u"", 256);
  sz[255] = 0;
  if (hwnd != nullptr) SetWindowTextW(hwnd, sz);
}

void CCVUIBase::VSetWindowTextFromIdLong(UINT uId, HWND hwnd, LPCWSTR pszFallback) {
  // Same order of load and fallback as VSetWindowTextFromId, for texts of up to 511 characters.
  WCHAR sz[512] = {};
  if (!CCVCommon::BLoadString(uId, sz)) lstrcpynW(sz, pszFallback != nullptr ? pszFallback : u"", 512);
  sz[511] = 0;
  if (hwnd != nullptr) SetWindowTextW(hwnd, sz);
}

// Hands out an array of c string pointers that runs parallel to the ids. The array and its strings
// are separate LocalAlloc blocks, so the caller frees the strings first and then the array. A
// count of 0 still allocates one slot, which keeps a null result reserved for a failed allocation.
void CCVUIBase::BLoadStringArray(const UINT* const* ppIds, DWORD c, LPWSTR** pppszOut) {
  if (pppszOut == nullptr) return;
  *pppszOut = static_cast<LPWSTR*>(LocalAlloc(LPTR, (c != 0 ? c : 1) * sizeof(LPWSTR)));
  if (*pppszOut == nullptr || ppIds == nullptr) return;
  for (DWORD i = 0; i < c; i++) {
    // A skipped or unloadable id leaves its slot null, since the array was allocated zeroed.
    // Positions therefore keep matching the ids, and users of the array must expect null entries.
    if (ppIds[i] == nullptr || *ppIds[i] == 0) continue;
    WCHAR sz[300];
    if (!BLoadString(*ppIds[i], sz)) continue;
    size_t cch = wcslen(sz);
    auto* psz = static_cast<LPWSTR>(LocalAlloc(LPTR, (cch + 1) * sizeof(WCHAR)));
    if (psz != nullptr) std::memcpy(psz, sz, cch * sizeof(WCHAR));
    (*pppszOut)[i] = psz;
  }
}

int CCVUIBase::IFindString(LPCWSTR pszText, LPWSTR const* ppsz, DWORD c) {
  // The result 0 stands both for a match on the first entry and for no match, so callers get a
  // usable index but cannot tell the two apart. Null entries, as BLoadStringArray may leave them,
  // are passed over.
  if (pszText == nullptr || ppsz == nullptr) return 0;
  for (DWORD i = 0; i < c; i++) {
    if (ppsz[i] != nullptr && _wcsicmp(ppsz[i], pszText) == 0) return int(i);
  }
  return 0;
}

// ---- string tests

BOOL CCVUIBase::BIsDigitString(LPCWSTR psz) {
  // A null or empty string never enters the loop and counts as TRUE; a caller that needs at least
  // one digit has to test for that itself.
  for (; psz != nullptr && *psz != 0; psz++) {
    if (!std::iswdigit(wint_t(*psz))) return FALSE;
  }
  return TRUE;
}

BOOL CCVUIBase::BIsAlphanumericString(LPCWSTR psz) {
  // As in BIsDigitString, null and empty text pass. What counts as a letter follows the C
  // runtime's current locale.
  for (; psz != nullptr && *psz != 0; psz++) {
    if (!std::iswalnum(wint_t(*psz))) return FALSE;
  }
  return TRUE;
}

BOOL CCVUIBase::BIsDecimalString(LPCWSTR psz) {
  // Accepts the plain digits 0 to 9 and at most one point, so "8.5", ".5", "." and an empty text
  // pass, while "1.2.3", "-1" and a decimal comma such as "8,5" do not.
  int cDots = 0;
  for (; psz != nullptr && *psz != 0; psz++) {
    if (*psz == u'.') {
      if (++cDots > 1) return FALSE;
    } else if (*psz < u'0' || *psz > u'9') {
      return FALSE;
    }
  }
  return TRUE;
}

int CCVUIBase::IHexDigitValue(WCHAR ch) {
  // A character that is not a hex digit also gives 0, so input has to be checked beforehand where
  // that must differ from a real '0'. Both cases are accepted: 'B' and 'b' give 11.
  if (ch >= u'0' && ch <= u'9') return ch - u'0';
  if (ch >= u'A' && ch <= u'F') return ch - u'A' + 10;
  if (ch >= u'a' && ch <= u'f') return ch - u'a' + 10;
  return 0;
}

// Formats with two decimals, lets the system put in the locale's separators, then strips what the
// fraction does not need. On success the caller owns the string and frees it with LocalFree; on
// failure the output is null, provided the pointer itself was given.
BOOL CCVUIBase::BFormatNumber(float f, LPWSTR* ppszOut) {
  if (ppszOut == nullptr) return FALSE;
  *ppszOut = nullptr;
  WCHAR szPlain[64];
  _snwprintf(szPlain, 64, u"%1.2lf", double(f));
  szPlain[63] = 0;
  WCHAR sz[128] = {};
  // The separators follow the user's interface language, without personal overrides from the
  // system settings. If the conversion fails, the plain text with a point is used instead.
  if (GetNumberFormatW(GetUserDefaultUILanguage(), LOCALE_NOUSEROVERRIDE, szPlain, nullptr, sz, 128) <= 0) {
    lstrcpynW(sz, szPlain, 128);
  }
  std::u16string text = sz;
  // The last separator is taken as the decimal one, which leaves group separators alone:
  // "1,234.50" is cut at the point and becomes "1,234.5".
  size_t sep = text.find_last_of(u".,");
  if (sep != std::u16string::npos) {
    while (text.size() > sep + 1 && text.back() == u'0') text.pop_back();
    // When no decimals are left the separator goes as well: "11.00" shrinks to "11." and then to
    // "11", while "8,50" stops at "8,5".
    if (text.size() == sep + 1) text.pop_back();
  }
  // The block is zeroed and one character longer than the text, so the copy below needs no
  // terminator of its own.
  auto* psz = static_cast<LPWSTR>(LocalAlloc(LPTR, (text.size() + 1) * sizeof(WCHAR)));
  if (psz == nullptr) return FALSE;
  std::memcpy(psz, text.c_str(), text.size() * sizeof(WCHAR));
  *ppszOut = psz;
  return TRUE;
}

// ---- feature tests

BOOL CCVUIBase::BFeatureHasOption(OEMCUIPPARAM* p, LPCWSTR pszFeature) {
  // TRUE takes both a successful lookup and a non-empty option text. The string is freed even when
  // the code reports a failure, because the lookup may have filled it all the same.
  LPWSTR psz = nullptr;
  BOOL f = IGetFeatureOption(p, pszFeature, &psz) == CV_OPT_OK && psz != nullptr && psz[0] != 0;
  if (psz != nullptr) LocalFree(psz);
  return f;
}

BOOL CCVUIBase::BShowAccountingTab(OEMCUIPPARAM* p) { return BFeatureHasOption(p, u"CVAccountingTabDisplay"); }

BOOL CCVUIBase::BHasFinishingAccessory(OEMCUIPPARAM* p) {
  if (p == nullptr) return FALSE;
  OPTITEM* pItem = nullptr;
  // Only the return codes matter here; the item pointer is a required output that is not read. The
  // finds are joined by OR, so one finishing feature in the list is enough.
  bool fAnyItem = IFindFeatureOptItem(p, u"Punching", &pItem) == CV_OPT_OK ||
                  IFindFeatureOptItem(p, u"Folding", &pItem) == CV_OPT_OK;
  auto* pdm = static_cast<const PRIVATEDEVMODE*>(p->pOEMDM);
  if (pdm != nullptr) {
    // The staple feature goes by another keyword when the job is PostScript, so the private
    // DEVMODE has to be consulted before searching. Without one this search is left out.
    fAnyItem = IFindFeatureOptItem(p, pdm->dwPDLType == CV_PDL_PS ? u"StapleLocation" : u"Stapling", &pItem) ==
                   CV_OPT_OK ||
               fAnyItem;
  }
  fAnyItem = IFindFeatureOptItem(p, u"OutputBin", &pItem) == CV_OPT_OK || fAnyItem;
  LPWSTR pszAccessory = nullptr;
  int code = IGetFeatureOption(p, u"AccessoryOutputBins", &pszAccessory);
  BOOL fShift = BFeatureHasOption(p, u"CVImageShiftKestrel");
  BOOL fResult = FALSE;
  // The accessory has the last word: if its option cannot be read or is one of these three names,
  // the answer is FALSE whatever items were found. Otherwise a finishing item or an image shift
  // option is still needed. The return code is tested first, which guards the comparisons.
  if (code == CV_OPT_OK && _wcsicmp(pszAccessory, u"MBM3Stacker") != 0 &&
      _wcsicmp(pszAccessory, u"MBM3FunctionSeparator") != 0 && _wcsicmp(pszAccessory, u"NONE") != 0) {
    fResult = fAnyItem || fShift;
  }
  if (pszAccessory != nullptr) LocalFree(pszAccessory);
  return fResult;
}

// ---- paper and labels

BOOL CCVUIBase::BGetPaperDimensions(SHORT sPaper, LONG* plWidth, LONG* plLength, const CVPAPERTABLE* pTable) const {
  if (pTable == nullptr || pTable->pwIds == nullptr || pTable->pSizes == nullptr || plWidth == nullptr ||
      plLength == nullptr) {
    return FALSE;
  }
  // Ids are compared as unsigned 16-bit words, so a negative SHORT matches the table entry with
  // the same bits. The result is the row index, or -1 if the paper is not listed.
  auto find = [&](int iPaper) -> int {
    for (DWORD i = 0; i < pTable->cPapers; i++) {
      if (pTable->pwIds[i] == WORD(iPaper)) return int(i);
    }
    return -1;
  };
  // The user's size is listed with the largest size the printer takes; the
  // size kept in the DEVMODE is the one the job prints on.
  if (sPaper == DMPAPER_USER && m_pOEMUIParam != nullptr && m_pOEMUIParam->pPublicDM != nullptr) {
    const DEVMODEW* pPublic = m_pOEMUIParam->pPublicDM;
    // The DEVMODE's size is used only if it also names the user's paper and both sides are
    // positive; otherwise the search goes on with the listed size.
    if (pPublic->dmPaperSize == DMPAPER_USER && pPublic->dmPaperWidth > 0 && pPublic->dmPaperLength > 0) {
      *plWidth = pPublic->dmPaperWidth;
      *plLength = pPublic->dmPaperLength;
      return TRUE;
    }
  }
  int i = find(sPaper);
  // An unlisted paper takes the size of the default paper, so TRUE does not prove that the
  // requested paper was found. BGetListedPaperSize is the strict counterpart.
  if (i < 0) i = find(m_iDefaultPaper);
  if (i < 0) return FALSE;
  *plWidth = pTable->pSizes[i].x;
  *plLength = pTable->pSizes[i].y;
  // A listed paper with a zero side gives FALSE, but the outputs have been overwritten by then.
  return *plWidth != 0 && *plLength != 0;
}

BOOL CCVUIBase::BGetListedPaperSize(SHORT sPaper, LONG* plWidth, LONG* plLength, const CVPAPERTABLE* pTable) {
  // There is no fallback to the default paper here, and the user's size is refused because its row
  // holds a limit rather than a real sheet. On FALSE the caller's values stay untouched.
  if (pTable == nullptr || pTable->pwIds == nullptr || pTable->pSizes == nullptr || plWidth == nullptr ||
      plLength == nullptr || sPaper == DMPAPER_USER)
    return FALSE;
  for (DWORD i = 0; i < pTable->cPapers; i++) {
    if (pTable->pwIds[i] != WORD(sPaper)) continue;
    if (pTable->pSizes[i].x == 0 || pTable->pSizes[i].y == 0) return FALSE;
    *plWidth = pTable->pSizes[i].x;
    *plLength = pTable->pSizes[i].y;
    return TRUE;
  }
  return FALSE;
}

int CCVUIBase::IGetDiagonalAngle(const CVPAPERTABLE* pTable) const {
  // The fixed 52 degrees stand in whenever the sheet cannot be determined, here for missing
  // DEVMODEs and below for a paper without a size.
  if (m_pOEMUIParam == nullptr || m_pOEMUIParam->pOEMDM == nullptr || m_pOEMUIParam->pPublicDM == nullptr) return 52;
  auto* pdm = static_cast<const PRIVATEDEVMODE*>(m_pOEMUIParam->pOEMDM);
  // With fitting switched on, the watermark lies on the sheet that is printed, so the target paper
  // sets the diagonal and not the document's.
  SHORT sPaper = pdm->dwFitToOtherSize == 1 ? pdm->sFitPaperSize : m_pOEMUIParam->pPublicDM->dmPaperSize;
  LONG lWidth = 0, lLength = 0;
  if (!BGetPaperDimensions(sPaper, &lWidth, &lLength, pTable)) return 52;
  // The angle is that of the diagonal against the sheet's bottom edge. A4 with 2100 by 2970 gives
  // atan2(2970, 2100), about 54.7 degrees, cut to 54; in landscape the sides change places and
  // about 35.3 becomes 35.
  double a = pdm->sOrientation == 1 ? std::atan2(double(lLength), double(lWidth))
                                    : std::atan2(double(lWidth), double(lLength));
  return int(float(a) * 180.0f / kPi);
}

void CCVUIBase::VFillWatermarkPreview(CVWATERMARKPREVIEW* pOut, const CVPAPERTABLE* pTable,
                                      const PRIVATEDEVMODE& section) const {
  if (pOut == nullptr) return;
  lstrcpynW(pOut->szText, section.szWatermarkText, 256);
  lstrcpynW(pOut->szFont, section.szWatermarkFont, 256);
  pOut->nShade = (int)section.dwWatermarkShade;
  pOut->nColor = (int)section.dwWatermarkColorChoice;
  pOut->nStyle = (int)section.dwWatermarkStyle;
  pOut->nSize = (int)section.dwWatermarkSize;
  // Direction 0 means along the diagonal, so the stored angle is ignored and the sheet decides.
  // bOwnAngle below records which of the two sources was used.
  pOut->nAngle = section.dwWatermarkDirection == 0 ? IGetDiagonalAngle(pTable) : (int)section.dwWatermarkAngle;
  // Measured on the copy, not on the section, so the length fits the text after it was cut to 255
  // characters.
  pOut->nLength = lstrlenW(pOut->szText);
  pOut->bOwnAngle = section.dwWatermarkDirection != 0 ? TRUE : FALSE;
}

void CCVUIBase::VSetPrintedOnText(const PRIVATEDEVMODE* pdm, const CVPAPERTABLE* pTable, HWND hwndLabel,
                                  int iMode) {
  if (pdm == nullptr || m_pOEMUIParam == nullptr || m_pOEMUIParam->pPublicDM == nullptr) return;
  DEVMODEW* pPublic = m_pOEMUIParam->pPublicDM;
  HANDLE hPrinter = m_pOEMUIParam->hPrinter;
  CCVFormStore* pStore = CCVFormStore::PGetInstance();
  BOOL fBorderless = FALSE;
  if (pStore != nullptr) {
    // The form name wins over the paper number: a known form is written back into the public
    // DEVMODE as 5000 plus its index, for example 5003 for index 3. This lasts beyond the call and
    // must come before the borderless test and the size lookup, which both read dmPaperSize.
    SHORT sIndex = pStore->SFindFormIndex(pPublic->dmFormName, 1, hPrinter);
    if (sIndex >= 0) pPublic->dmPaperSize = SHORT(5000 + sIndex);
    fBorderless = pStore->BIsBorderlessForm(pPublic->dmPaperSize, hPrinter);
  }
  SHORT sPaper = pdm->dwFitToOtherSize == 1 ? pdm->sFitPaperSize : pPublic->dmPaperSize;
  LONG lWidth = 0, lLength = 0;
  // Without a size the label keeps its present text.
  if (!BGetPaperDimensions(sPaper, &lWidth, &lLength, pTable)) return;
  bool fMetric = pdm->dwMetric != 0;
  WCHAR szUnit[300];
  if (!BLoadString(fMetric ? CV_IDS_MM : CV_IDS_INCHES, szUnit)) lstrcpynW(szUnit, fMetric ? u"mm" : u"inches", 300);
  float fScale = float(pdm->sScaling) / 100.0f;
  bool fLandscape = pdm->sOrientation == 2;
  bool fSwapPdl = fLandscape && IsSwappedPdl(pdm->dwPDLType);
  bool fRoll = pdm->dwMediaWord3124 == 1;
  // A roll width left in m_fRollWidthOnce counts for one label only: it is handed out and cleared,
  // and the next call falls back to the width from the DEVMODE. Its unit is inches.
  auto rollOnce = [&](float fFromDevmode) {
    if (m_fRollWidthOnce > 0.0f) {
      float f = m_fRollWidthOnce;
      m_fRollWidthOnce = 0.0f;
      return f;
    }
    return fFromDevmode;
  };
  std::u16string numbers;
  if (fMetric) {
    // Table sizes are tenths of a millimetre. A4 at 50 percent gives 2100 / 10 * 0.5 = 105 and
    // 2970 / 10 * 0.5 = 148.5, which rounds down to 148.
    int w = IRoundLabel(float(lWidth) / 10.0f * fScale);
    int l = IRoundLabel(float(lLength) / 10.0f * fScale);
    bool fLengthFirst = pdm->dwTransverse != 0;
    // Inverting instead of setting makes the two turns cancel out: a transverse sheet in landscape
    // with one of the swapped languages shows its width first again.
    if (fSwapPdl) fLengthFirst = !fLengthFirst;
    if (fRoll && !fSwapPdl) {
      // The member is looked at before rollOnce clears it, because the two sources have different
      // units: the one-time width is inches and needs the factor 25.4, the DEVMODE's is tenths of
      // a millimetre.
      float fOnce = m_fRollWidthOnce;
      int r = fOnce > 0.0f ? IRoundLabel(rollOnce(0.0f) * 25.4f) : IRoundLabel(float(pdm->dwMaxPaperWidth) / 10.0f);
      // The length comes first if it fits across the roll. A roll of 610 mm and a length of 297
      // give 297 first; with a roll of 210 the sheet cannot lie across, so the width leads. Equal
      // values count as fitting.
      fLengthFirst = !(r < l);
    } else if (fRoll) {
      fLengthFirst = true;
    }
    WCHAR sz[64];
    _snwprintf(sz, 64, u"%d %s %d", fLengthFirst ? l : w, kTimes, fLengthFirst ? w : l);
    numbers = sz;
  } else {
    // An inch is 254 tenths of a millimetre: 2159 / 254 is 8.5 and 2794 / 254 is 11 at full scale.
    float w = float(lWidth) / 254.0f * fScale;
    float l = float(lLength) / 254.0f * fScale;
    bool fLengthFirst = pdm->dwTransverse != 0 || fRoll;
    if (fRoll && !fLandscape) {
      // The roll width is brought to inches before the comparison, so both sides and the one-time
      // width share a unit.
      float r = rollOnce(float(pdm->dwMaxPaperWidth) / 254.0f);
      fLengthFirst = !(r < l);
    } else if (fRoll) {
      fLengthFirst = true;
    } else if (fSwapPdl) {
      fLengthFirst = !fLengthFirst;
    }
    std::u16string a = Formatted(fLengthFirst ? l : w);
    std::u16string b = Formatted(fLengthFirst ? w : l);
    WCHAR sz[128];
    _snwprintf(sz, 128, u"%s %s %s", a.c_str(), kTimes, b.c_str());
    numbers = sz;
  }
  WCHAR szLabel[300];
  if (!BLoadString(CV_IDS_PRINTED_ON, szLabel)) lstrcpynW(szLabel, u"Printed on:", 300);
  WCHAR szText[1024];
  _snwprintf(szText, 1024, u"%s %s %s", szLabel, numbers.c_str(), szUnit);
  if (iMode == 1 || fBorderless) {
    WCHAR szMargin[300];
    if (!BLoadString(CV_IDS_MARGIN, szMargin)) lstrcpynW(szMargin, u"Margin", 300);
    // The text is joined in a separate string because szText is both a source and the destination.
    std::u16string joined = std::u16string(szText) + u"+" + szMargin;
    lstrcpynW(szText, joined.c_str(), 1024);
  }
  // A formatted text that fills the buffer is not terminated by _snwprintf, so the last element is
  // set before the label reads it.
  szText[1023] = 0;
  SetWindowTextW(hwndLabel, szText);
}

BOOL CCVUIBase::BSetDocumentSizeText(const PRIVATEDEVMODE* pdm, const CVPAPERTABLE* pTable, HWND hwndLabel) {
  // This label describes the document's own sheet, so fitting, scaling and roll width play no
  // part. For an A4 document fitted to A3 it shows A4, while VSetPrintedOnText shows A3.
  if (pdm == nullptr || m_pOEMUIParam == nullptr || m_pOEMUIParam->pPublicDM == nullptr) return FALSE;
  DEVMODEW* pPublic = m_pOEMUIParam->pPublicDM;
  CCVFormStore* pStore = CCVFormStore::PGetInstance();
  if (pStore != nullptr) {
    SHORT sIndex = pStore->SFindFormIndex(pPublic->dmFormName, 1, m_pOEMUIParam->hPrinter);
    // Same write-back of the form's number as in VSetPrintedOnText, so both labels find the same
    // paper whichever is updated first.
    if (sIndex >= 0) pPublic->dmPaperSize = SHORT(5000 + sIndex);
  }
  LONG lWidth = 0, lLength = 0;
  if (!BGetPaperDimensions(pPublic->dmPaperSize, &lWidth, &lLength, pTable)) return FALSE;
  bool fMetric = pdm->dwMetric != 0;
  WCHAR szUnit[300];
  if (!BLoadString(fMetric ? CV_IDS_MM : CV_IDS_INCHES, szUnit)) lstrcpynW(szUnit, fMetric ? u"mm" : u"inches", 300);
  bool fLengthFirst = pdm->dwTransverse != 0;
  if (pdm->sOrientation == 2 && IsSwappedPdl(pdm->dwPDLType)) fLengthFirst = !fLengthFirst;
  std::u16string numbers;
  if (fMetric) {
    int w = IRoundLabel(float(lWidth) / 10.0f);
    int l = IRoundLabel(float(lLength) / 10.0f);
    WCHAR sz[64];
    _snwprintf(sz, 64, u"%d %s %d", fLengthFirst ? l : w, kTimes, fLengthFirst ? w : l);
    numbers = sz;
  } else {
    std::u16string w = Formatted(float(lWidth) / 254.0f);
    std::u16string l = Formatted(float(lLength) / 254.0f);
    numbers = (fLengthFirst ? l : w) + u" " + kTimes + u" " + (fLengthFirst ? w : l);
  }
  WCHAR szLabel[300];
  if (!BLoadString(CV_IDS_DOCUMENT_SIZE, szLabel)) lstrcpynW(szLabel, u"Document Size", 300);
  WCHAR szText[1024];
  _snwprintf(szText, 1024, u"%s %s %s", szLabel, numbers.c_str(), szUnit);
  szText[1023] = 0;
  return SetWindowTextW(hwndLabel, szText);
}

int CCVUIBase::IGetDuplexForBinding(int iNupChoice, int iOrientation, int iFlip, BOOL fBooklet) {
  // A booklet depends on the flip alone; page arrangement and orientation are not looked at. For
  // other jobs, an orientation or flip outside its two values gives 3.
  if (fBooklet) return iFlip == 1 ? 3 : 2;
  if ((iOrientation != 1 && iOrientation != 2) || (iFlip != 0 && iFlip != 1)) return 3;
  // Landscape, an arrangement of 2 or 4 and a flip of 1 each turn the result over, so two of them
  // cancel. Landscape alone gives 3, landscape with arrangement 2 gives 2, and adding flip 1 to
  // that gives 3 again.
  bool x = (iOrientation == 2) != (iNupChoice == 2 || iNupChoice == 4);
  x = x != (iFlip == 1);
  return x ? 3 : 2;
}

// ---- watermark defaults

int CCVUIBase::IGetDefaultWatermarkFontSize(int iKind) {
  // The low ten bits of a language id are its primary language, so regional variants share a row:
  // 0x0407 and 0x0807 both give 7, and kind 1 then reads 140 from that row. Unknown languages and
  // kinds get 80.
  WORD wPrimary = GetUserDefaultLangID() & 0x3FF;
  if (wPrimary == 0 || iKind < 0 || iKind > 2) return 80;
  for (const auto& row : kWatermarkSizes) {
    if (row[0] == wPrimary) return row[1 + iKind];
  }
  return 80;
}

void CCVUIBase::VGetDefaultWatermarkFont(LPWSTR pszFace) {
  if (pszFace == nullptr) return;
  // Emptied first so that the last line can tell whether a branch below supplied a name; a failed
  // system call or string load then ends in Arial. The caller's buffer must hold 256 characters.
  pszFace[0] = 0;
  WORD wPrimary = GetUserDefaultLangID() & 0x3FF;
  if (wPrimary == 4 || wPrimary == 18 || wPrimary == 30) {
    NONCLIENTMETRICSW ncm;
    std::memset(&ncm, 0, sizeof(ncm));
    // The system call checks this size to know which layout of the structure it is filling, so it
    // has to be set beforehand.
    ncm.cbSize = sizeof(ncm);
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0)) {
      lstrcpynW(pszFace, ncm.lfMessageFont.lfFaceName, 256);
    }
  } else if (wPrimary == 17) {
    lstrcpynW(pszFace, u"MS UI Gothic", 256);
  } else {
    WCHAR sz[300];
    if (BLoadString(CV_IDS_WATERMARK_FONT, sz)) lstrcpynW(pszFace, sz, 256);
  }
  if (pszFace[0] == 0) lstrcpynW(pszFace, u"Arial", 256);
}

BOOL CCVUIBase::BLocalizeNoWatermarkName(PRIVATEDEVMODE* pdm) {
  if (pdm == nullptr) return FALSE;
  WCHAR szNone[300] = {};
  // If the localized word cannot be loaded, a recognized name is replaced by an empty one.
  if (!BLoadString(CV_IDS_NONE, szNone)) szNone[0] = 0;
  for (const char16_t* pszName : kNoWatermarkNames) {
    // The stored name is checked against all the listed languages, since the settings may have
    // been saved under another one. The whole string counts, leading blank included, but not the
    // case. A name that matches none is a real watermark and stays as it is.
    if (_wcsicmp(pdm->szWatermarkName, pszName) != 0) continue;
    lstrcpynW(pdm->szWatermarkName, szNone, 256);
    lstrcpynW(pdm->szWatermarkText, szNone, 256);
    return TRUE;
  }
  return FALSE;
}

// ---- bitmaps

namespace {

// Pixels of exactly this colour are left out when VDrawInControl copies a picture, so its pictures
// must use it for nothing but background.
constexpr COLORREF kMagenta = 0x00FF00FF;
constexpr int kIconSide = 48;

void VDrawInControl(HWND hwndDialog, HDC hdc, UINT uBitmapId, int iControlId, HMODULE hModule) {
  if (hModule == nullptr || hdc == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return;
  }
  HBITMAP hBitmap = LoadBitmapW(hModule, MAKEINTRESOURCEW(uBitmapId));
  if (hBitmap == nullptr) return;
  BITMAP bm{};
  GetObjectW(hBitmap, sizeof(bm), &bm);
  RECT rc{};
  int cx = 0, cy = 0;
  CCVUIBase::VGetChildRect(hwndDialog, GetDlgItem(hwndDialog, iControlId), &rc, &cx, &cy);
  // A right-to-left dialog's client coordinates run from its right edge; a
  // DC laid out left to right draws them from its left edge, so the place is
  // turned round for it.
  if ((GetWindowLongPtrW(hwndDialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) && !(GetLayout(hdc) & LAYOUT_RTL)) {
    RECT client{};
    GetClientRect(hwndDialog, &client);
    // The left edge is computed from the old right edge and kept aside, because both edges are
    // needed before either is overwritten. In a client area 400 wide a control from 20 to 120
    // moves to 280 to 380.
    const LONG left = client.right - rc.right;
    rc.right = client.right - rc.left;
    rc.left = left;
  }
  HDC hdcMem = CreateCompatibleDC(hdc);
  HGDIOBJ hOld = SelectObject(hdcMem, hBitmap);
  // The picture keeps its own size and stands on the control's bottom edge, so a taller picture
  // reaches above the control instead of below it.
  TransparentBlt(hdc, rc.left, rc.bottom - bm.bmHeight, bm.bmWidth, bm.bmHeight, hdcMem, 0, 0, bm.bmWidth,
                 bm.bmHeight, kMagenta);
  // A bitmap cannot be deleted while it is selected into a DC, so the old object goes back in
  // first.
  SelectObject(hdcMem, hOld);
  DeleteDC(hdcMem);
  DeleteObject(hBitmap);
}

}  // namespace

void CCVUIBase::VDrawBitmapInItem(HWND hwndDialog, HDC hdc, UINT uBitmapId, int iControlId, HMODULE hModule) {
  VDrawInControl(hwndDialog, hdc, uBitmapId, iControlId, hModule);
}

void CCVCommon::VDrawTransparentBitmap(HWND hwndDialog, HDC hdc, UINT uBitmapId, int iControlId, HMODULE hModule) {
  // Id 0 means that there is no picture for this control, and nothing is loaded.
  if (uBitmapId == 0) return;
  VDrawInControl(hwndDialog, hdc, uBitmapId, iControlId, hModule);
}

void CCVUIBase::VPaintBitmapInItem(HWND hwndDialog, BOOL /*fRightToLeft*/, UINT uBitmapId, int iControlId, HMODULE hModule,
                                   DWORD dwRop) {
  HWND hwnd = GetDlgItem(hwndDialog, iControlId);
  if (hwnd == nullptr) return;
  PAINTSTRUCT ps;
  // BeginPaint clears the control's update region, so EndPaint has to follow even when the picture
  // could not be loaded; otherwise the control would not be painted correctly again.
  HDC hdc = BeginPaint(hwnd, &ps);
  HBITMAP hBitmap = hModule != nullptr ? LoadBitmapW(hModule, MAKEINTRESOURCEW(uBitmapId)) : nullptr;
  if (hdc != nullptr && hBitmap != nullptr) {
    RECT rc{};
    GetWindowRect(hwnd, &rc);
    // Turns screen coordinates into the control's own. Passing the two corners as one rectangle
    // keeps left and right in order when the window is mirrored.
    MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&rc), 2);
    HDC hdcMem = CreateCompatibleDC(hdc);
    HGDIOBJ hOld = SelectObject(hdcMem, hBitmap);
    const int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
    // Right to left the control stands mirrored in its dialog; the picture
    // in it is drawn as it is, so that its wordmark and its texts read as
    // they do in any other language (not turned round, which would write
    // them backwards).
    if (cx > 0) BitBlt(hdc, rc.left, rc.top, cx, cy, hdcMem, rc.left, rc.top, dwRop);
    SelectObject(hdcMem, hOld);
    DeleteDC(hdcMem);
  }
  if (hBitmap != nullptr) DeleteObject(hBitmap);
  EndPaint(hwnd, &ps);
}

void CCVUIBase::VDrawIconBitmap(HWND hwndDialog, HMODULE hModule, UINT uBitmapId, int iControlId) {
  HWND hwnd = GetDlgItem(hwndDialog, iControlId);
  HBITMAP hBitmap = hModule != nullptr ? LoadBitmapW(hModule, MAKEINTRESOURCEW(uBitmapId)) : nullptr;
  if (hwnd == nullptr || hBitmap == nullptr) {
    // The bitmap may have loaded although the control is missing, so it is released on this way
    // out too.
    if (hBitmap != nullptr) DeleteObject(hBitmap);
    return;
  }
  HDC hdc = GetDC(hwnd);
  if (hdc != nullptr) {
    VDrawTransparent(hdc, hBitmap, 0, 0);
    ReleaseDC(hwnd, hdc);
  }
  DeleteObject(hBitmap);
}

// Builds a one-bit picture of the same size, white where the source shows its background and black
// where it shows the image. The caller deletes the result; null means that the source was unusable
// or the mask could not be created.
HBITMAP CCVUIBase::HCreateMaskBitmap(HDC hdc, HBITMAP hBitmap) {
  BITMAP bm{};
  if (hBitmap == nullptr || GetObjectW(hBitmap, sizeof(bm), &bm) == 0) return nullptr;
  HBITMAP hMask = CreateBitmap(bm.bmWidth, bm.bmHeight, 1, 1, nullptr);
  if (hMask == nullptr) return nullptr;
  HDC hdcSource = CreateCompatibleDC(hdc);
  HDC hdcMask = CreateCompatibleDC(hdc);
  HGDIOBJ hOldSource = SelectObject(hdcSource, hBitmap);
  HGDIOBJ hOldMask = SelectObject(hdcMask, hMask);
  // The top left pixel defines the background, so that corner must not belong to the image. Other
  // pixels of exactly that colour become transparent as well.
  COLORREF crKey = GetPixel(hdcSource, 0, 0);
  for (int y = 0; y < bm.bmHeight; y++) {
    for (int x = 0; x < bm.bmWidth; x++) {
      SetPixel(hdcMask, x, y, GetPixel(hdcSource, x, y) == crKey ? 0x00FFFFFF : 0);
    }
  }
  SelectObject(hdcSource, hOldSource);
  SelectObject(hdcMask, hOldMask);
  DeleteDC(hdcSource);
  DeleteDC(hdcMask);
  return hMask;
}

void CCVUIBase::VDrawTransparent(HDC hdc, HBITMAP hBitmap, int x, int y) {
  BITMAP bm{};
  if (hdc == nullptr || hBitmap == nullptr || GetObjectW(hBitmap, sizeof(bm), &bm) == 0) return;
  int cx = bm.bmWidth, cy = bm.bmHeight;
  // A picture is reduced to 48 by 48 only if both sides are larger: 64 by 64 shrinks, 64 by 40
  // keeps its size. The stretching calls below do the scaling for image and mask alike.
  if (cx > kIconSide && cy > kIconSide) cx = cy = kIconSide;
  HBITMAP hMask = HCreateMaskBitmap(hdc, hBitmap);
  HDC hdcWork = CreateCompatibleDC(hdc);
  HDC hdcImage = CreateCompatibleDC(hdc);
  HDC hdcMask = CreateCompatibleDC(hdc);
  HBITMAP hWork = CreateCompatibleBitmap(hdc, cx, cy);
  // If one of the resources is missing nothing is drawn, but the cleanup below still releases
  // those that were created.
  if (hMask != nullptr && hdcWork != nullptr && hdcImage != nullptr && hdcMask != nullptr && hWork != nullptr) {
    HGDIOBJ hOldWork = SelectObject(hdcWork, hWork);
    HGDIOBJ hOldImage = SelectObject(hdcImage, hBitmap);
    HGDIOBJ hOldMask = SelectObject(hdcMask, hMask);
    // When a one-bit mask is copied to a colour DC, its set bits take the background colour and
    // its clear bits the text colour. White and black make the AND below keep or erase a pixel
    // completely.
    SetBkColor(hdcWork, 0x00FFFFFF);
    SetTextColor(hdcWork, 0);
    BitBlt(hdcWork, 0, 0, cx, cy, hdc, x, y, SRCCOPY);
    // Three steps mix the image into the copied background. XOR gives D ^ S; the mask keeps that
    // outside the image and makes it 0 inside; the second XOR gives D ^ S ^ S = D outside and 0 ^
    // S = S inside. Their order cannot be changed.
    StretchBlt(hdcWork, 0, 0, cx, cy, hdcImage, 0, 0, bm.bmWidth, bm.bmHeight, SRCINVERT);
    StretchBlt(hdcWork, 0, 0, cx, cy, hdcMask, 0, 0, bm.bmWidth, bm.bmHeight, SRCAND);
    StretchBlt(hdcWork, 0, 0, cx, cy, hdcImage, 0, 0, bm.bmWidth, bm.bmHeight, SRCINVERT);
    // Only the finished mixture reaches the target, so the intermediate colours do not flicker on
    // the screen.
    BitBlt(hdc, x, y, cx, cy, hdcWork, 0, 0, SRCCOPY);
    SelectObject(hdcWork, hOldWork);
    SelectObject(hdcImage, hOldImage);
    SelectObject(hdcMask, hOldMask);
  }
  if (hWork != nullptr) DeleteObject(hWork);
  if (hdcWork != nullptr) DeleteDC(hdcWork);
  if (hdcImage != nullptr) DeleteDC(hdcImage);
  if (hdcMask != nullptr) DeleteDC(hdcMask);
  if (hMask != nullptr) DeleteObject(hMask);
}

// ---- hyperlink labels

LRESULT CALLBACK LHyperlinkStaticProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // These messages are only accompanied by the hand cursor and a repaint; they still go on to the
  // label's former procedure below.
  if (uMsg == WM_MOUSEMOVE || uMsg == WM_LBUTTONDOWN) {
    SetCursor(LoadCursorW(nullptr, IDC_HAND));
    InvalidateRect(hwnd, nullptr, TRUE);
  }
  if (g_pfnHyperlinkSaved == nullptr) return DefWindowProcW(hwnd, uMsg, wParam, lParam);
  return CallWindowProcW(g_pfnHyperlinkSaved, hwnd, uMsg, wParam, lParam);
}

namespace {
void VSubclassLabel(HWND hwndDialog, int iId) {
  HWND hwnd = GetDlgItem(hwndDialog, iId);
  if (hwnd == nullptr) return;
  LONG_PTR previous = SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LHyperlinkStaticProc));
  // On a second call for the same label the former procedure is already this one. Saving it would
  // make LHyperlinkStaticProc call itself without end, so it is left out. Both labels share the
  // one saved pointer, which requires that they had the same procedure before.
  if (previous != 0 && previous != reinterpret_cast<LONG_PTR>(LHyperlinkStaticProc)) {
    g_pfnHyperlinkSaved = reinterpret_cast<WNDPROC>(previous);
  }
}
}  // namespace

void CCVUIBase::VSubclassDimensionsLabel(HWND hwndDialog) { VSubclassLabel(hwndDialog, IDC_PREVIEW_DIMENSIONS); }

void CCVUIBase::VSubclassDocSizeLabel(HWND hwndDialog) { VSubclassLabel(hwndDialog, IDC_PREVIEW_DOCSIZE); }

// ---- window helpers

namespace {

std::u16string ListControlEntryText(HWND hwnd, LRESULT i, UINT uLength, UINT uText) {
  // A negative index covers the -1 that a control reports when nothing is selected, so callers can
  // pass a selection straight in.
  if (hwnd == nullptr || i < 0) return {};
  const LRESULT cch = SendMessageW(hwnd, uLength, WPARAM(i), 0);
  if (cch < 0) return {};
  // The control writes the terminator too, so the buffer needs one character more than the
  // reported length.
  std::u16string text(size_t(cch) + 1, u'\0');
  if (SendMessageW(hwnd, uText, WPARAM(i), LPARAM(text.data())) < 0) return {};
  // The reported length may be larger than the text itself; cutting at the terminator keeps stray
  // zeros out of later comparisons.
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  return text;
}

}  // namespace

std::u16string ComboEntryText(HWND hCombo, LRESULT i) { return ListControlEntryText(hCombo, i, CB_GETLBTEXTLEN, CB_GETLBTEXT); }
std::u16string ListEntryText(HWND hList, LRESULT i) { return ListControlEntryText(hList, i, LB_GETTEXTLEN, LB_GETTEXT); }
std::u16string ComboSelectedText(HWND hCombo) {
  return hCombo != nullptr ? ComboEntryText(hCombo, SendMessageW(hCombo, CB_GETCURSEL, 0, 0)) : std::u16string();
}
std::u16string ListSelectedText(HWND hList) {
  return hList != nullptr ? ListEntryText(hList, SendMessageW(hList, LB_GETCURSEL, 0, 0)) : std::u16string();
}
// Returns the first matching entry, or -1 if there is none or an argument is null. The lstrcmp
// functions compare by the rules of the user's locale rather than by character codes.
int IComboFindText(HWND hCombo, LPCWSTR psz, bool fIgnoreCase) {
  if (hCombo == nullptr || psz == nullptr) return -1;
  const int c = (int)SendMessageW(hCombo, CB_GETCOUNT, 0, 0);
  for (int j = 0; j < c; j++) {
    const std::u16string text = ComboEntryText(hCombo, j);
    if ((fIgnoreCase ? lstrcmpiW(text.c_str(), psz) : lstrcmpW(text.c_str(), psz)) == 0) return j;
  }
  return -1;
}

void CCVUIBase::VFitComboDropWidth(HWND hwndCombo) {
  if (hwndCombo == nullptr) return;
  HDC hdc = GetDC(hwndCombo);
  if (hdc == nullptr) return;
  // A fresh DC carries the system font, so the combo's own font must be selected before measuring
  // or the widths would be wrong.
  HGDIOBJ hOld = SelectObject(hdc, reinterpret_cast<HGDIOBJ>(SendMessageW(hwndCombo, WM_GETFONT, 0, 0)));
  LONG cxMax = 0;
  LRESULT n = SendMessageW(hwndCombo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; i++) {
    const std::u16string text = ComboEntryText(hwndCombo, i);
    if (text.empty()) continue;
    SIZE size{};
    if (GetTextExtentPoint32W(hdc, text.c_str(), int(text.size()), &size) && size.cx > cxMax) cxMax = size.cx;
  }
  if (hOld != nullptr) SelectObject(hdc, hOld);
  ReleaseDC(hwndCombo, hdc);
  // The list needs room for the scroll bar and an edge on both sides besides the widest text: 120
  // with a bar of 17 and edges of 2 gives 120 + 17 + 4 = 141. An empty combo gets only these
  // extras.
  SendMessageW(hwndCombo, CB_SETDROPPEDWIDTH,
               WPARAM(cxMax + GetSystemMetrics(SM_CXVSCROLL) + 2 * GetSystemMetrics(SM_CXEDGE)), 0);
}

void CCVUIBase::VGetChildRect(HWND hwndParent, HWND hwndChild, RECT* prc, int* pcx, int* pcy) {
  // Without a child window the outputs are not written, so callers set them to zero before the
  // call.
  if (hwndChild == nullptr || prc == nullptr) return;
  GetWindowRect(hwndChild, prc);
  MapWindowPoints(nullptr, hwndParent, reinterpret_cast<POINT*>(prc), 2);
  if (pcx != nullptr) *pcx = prc->right - prc->left;
  if (pcy != nullptr) *pcy = prc->bottom - prc->top;
}

BOOL CCVUIBase::BMoveWindow(HWND hwnd, const RECT* prc, int cx, int cy, float y) {
  if (prc == nullptr) return FALSE;
  // Only the left edge comes from the rectangle; the height position is y with its fraction cut
  // off. SWP_NOZORDER makes the system ignore HWND_BOTTOM, and SWP_NOCOPYBITS has the window
  // redrawn rather than its old pixels moved.
  return SetWindowPos(hwnd, HWND_BOTTOM, prc->left, int(y), cx, cy, SWP_NOZORDER | SWP_NOCOPYBITS);
}

void CCVUIBase::VCreateTrackbar(HWND hwndParent, HINSTANCE hInstance, CVSLIDERINFO* pSlider) {
  if (pSlider == nullptr) return;
  RECT rc{};
  int cx = 0, cy = 0;
  // The trackbar takes the place and size of a placeholder control from the dialog template, so
  // the layout stays in the resource.
  VGetChildRect(hwndParent, pSlider->hwndPlaceholder, &rc, &cx, &cy);
  pSlider->hwndTrackbar =
      CreateWindowExW(0, u"msctls_trackbar32", u"Slider", WS_CHILD | WS_VISIBLE | WS_TABSTOP | TBS_AUTOTICKS, rc.left,
                      rc.top, cx, cy, hwndParent, reinterpret_cast<HMENU>(INT_PTR(pSlider->iControlId)), hInstance,
                      nullptr);
  if (pSlider->hwndTrackbar == nullptr) return;
  // The range has to be set before the position, because a trackbar limits a position to the range
  // it has at that moment.
  SendMessageW(pSlider->hwndTrackbar, TBM_SETRANGE, TRUE, MAKELPARAM(pSlider->iMin, pSlider->iMax));
  SendMessageW(pSlider->hwndTrackbar, TBM_SETPOS, TRUE, pSlider->iPos);
  SendMessageW(pSlider->hwndTrackbar, TBM_SETTICFREQ, WPARAM(pSlider->iTicFrequency), 0);
  // Position and size are kept; the call places the trackbar behind hwndInsertAfter, which also
  // decides its turn when the user tabs through the dialog.
  SetWindowPos(pSlider->hwndTrackbar, pSlider->hwndInsertAfter, 0, 0, 0, 0,
               SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
}

// Reads the window's own style bit, so a control on a hidden page still counts as visible, where
// IsWindowVisible would also look at its parents.
BOOL CCVUIBase::BIsWindowVisibleStyle(HWND hwnd) { return (GetWindowLongW(hwnd, GWL_STYLE) & WS_VISIBLE) ? 1 : 0; }

BOOL CCVUIBase::BDirectoryExists(LPCWSTR pszPath) {
  if (pszPath == nullptr || *pszPath == 0) return FALSE;
  DWORD dwAttributes = GetFileAttributesW(pszPath);
  // The error value has all bits set, the directory bit among them, so it must be ruled out or a
  // missing path would pass as a directory.
  return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

HTREEITEM CCVUIBase::HInsertTreeItem(HWND hwndTree, LPCWSTR pszText, int iLevel) {
  TVINSERTSTRUCTW tvis;
  std::memset(&tvis, 0, sizeof(tvis));
  // Level 1 hangs on the root, level 2 on the latest level 1 item, and other levels on the latest
  // level 2 item. A parent must therefore be inserted before its children.
  tvis.hParent = iLevel == 1 ? TVI_ROOT : iLevel == 2 ? g_hLastLevel1 : g_hLastLevel2;
  tvis.hInsertAfter = g_hLastItem;
  tvis.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
  tvis.item.pszText = const_cast<LPWSTR>(pszText);
  tvis.item.lParam = iLevel;
  auto hItem = reinterpret_cast<HTREEITEM>(SendMessageW(hwndTree, TVM_INSERTITEMW, 0, LPARAM(&tvis)));
  g_hLastItem = hItem;
  if (iLevel == 1) g_hLastLevel1 = hItem;
  if (iLevel == 2) g_hLastLevel2 = hItem;
  // An item that receives a child has both image indexes set to 0, the value left by clearing the
  // structure. This happens again with each further child and changes nothing then.
  if (iLevel > 1 && tvis.hParent != nullptr) {
    TVITEMW parent;
    std::memset(&parent, 0, sizeof(parent));
    parent.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    parent.hItem = tvis.hParent;
    SendMessageW(hwndTree, TVM_SETITEMW, 0, LPARAM(&parent));
  }
  return hItem;
}
