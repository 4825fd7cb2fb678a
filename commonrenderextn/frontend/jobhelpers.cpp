// Render-side job helpers: paper margins per input bin, the printable area
// of stored custom forms, the document name of the job header, forced
// manual duplex by paper and media, and opening a web page.
#include "commonrenderextn/frontend/jobhelpers.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/formstore.h"
#include "commonrenderextn/frontend/rendersettings.h"
#include "platform/windows.h"

// Accepts exactly four unsigned decimal numbers joined by underscores, so "30_30_40_40" fills v
// with 30, 30, 40, 40. Signs, blanks and empty fields such as "30__40" make it fail. On FALSE, v
// may already hold the numbers read before the bad character, so callers must use it only after
// TRUE.
BOOL BParseMarginText(LPCWSTR psz, long long v[4]) {
  if (psz == nullptr) return FALSE;
  int n = 0;
  bool digit = false;
  long long cur = 0;
  for (LPCWSTR p = psz;; ++p) {
    if (*p == 0 || *p == u'_') {
      // The count is tested before the store, so a fifth number fails instead of being written
      // past v[3].
      if (!digit || n >= 4) return FALSE;
      v[n++] = cur;
      cur = 0;
      digit = false;
      if (*p == 0) break;
    } else if (*p >= u'0' && *p <= u'9') {
      // Tested before the multiplication, this keeps a field at or below 1000000009, small enough
      // for the caller to multiply by a resolution in 64 bits.
      if (cur > 100000000) return FALSE;
      cur = cur * 10 + (*p - u'0');
      digit = true;
    } else {
      return FALSE;
    }
  }
  return n == 4;
}

// The four outputs are zeroed before any check, so a caller that ignores the result still gets
// defined margins. TRUE with all zeros is a valid answer: it means the job prints without the
// standard margins.
BOOL BGetPaperMargins(PDEVOBJ pdevobj, IPrintOemDriverUni* pHelper, LONG* plTop, LONG* plLeft, LONG* plRight,
                      LONG* plBottom) {
  *plTop = *plLeft = *plRight = *plBottom = 0;
  if (pdevobj == nullptr || pHelper == nullptr || pdevobj->pPublicDM == nullptr) return FALSE;
  WCHAR sz[kOptionCch];
  // An option that can't be read counts as Standard and goes on to the margin lookup; only a value
  // that was read and differs ends here with zero margins.
  if (IGetOptionFromHelper(pdevobj, pHelper, u"CVPrintWithMargins", sz) == 1 && lstrcmpiW(sz, u"Standard") != 0)
    return TRUE;
  LPCWSTR pszOption = u"CVPaperMarginValueDefault";
  // The input bin picks which margin text is read. A bin other than Sheet or Roll, or one that
  // can't be read, keeps the default text.
  if (IGetOptionFromHelper(pdevobj, pHelper, u"InputBin", sz) == 1) {
    if (lstrcmpiW(sz, u"Sheet") == 0) pszOption = u"CVPaperMarginValueSheet";
    else if (lstrcmpiW(sz, u"Roll") == 0) pszOption = u"CVPaperMarginValueRoll";
  }
  if (IGetOptionFromHelper(pdevobj, pHelper, pszOption, sz) != 1) return FALSE;
  // A text that is not four numbers is refused whole: no margin is guessed.
  long long v[4] = {};
  if (!BParseMarginText(sz, v)) return FALSE;
  // The stored numbers count 720 to the inch, and the resolution turns them into device pixels,
  // rounding down: 30 at 600 dpi gives 30 * 600 / 720 = 25.
  LONG res = pdevobj->pPublicDM->dmYResolution;
  if (res <= 0) return FALSE;  // a quality code, not a resolution
  *plTop = (LONG)(v[0] * res / 720);
  *plLeft = (LONG)(v[1] * res / 720);
  *plRight = (LONG)(v[2] * res / 720);
  *plBottom = (LONG)(v[3] * res / 720);
  return TRUE;
}

// Overwrites the page geometry in pGdi for papers numbered 5000 and up at 100 percent scaling; for
// others pGdi stays as the caller filled it. ptlPhysOffset must be set beforehand, because it is
// read here as the top and left margin.
void VApplyCustomFormSize(PDEVOBJ pdevobj, RENDERSTATE* pState, const PRIVATEDEVMODE* pdm, GDIINFO* pGdi) {
  if (pdevobj == nullptr || pdm == nullptr || pGdi == nullptr || pdevobj->pPublicDM == nullptr) return;
  if (pdm->sPaperSize <= 4999 || pdm->sScaling != 100) return;
  const DEVMODEW* dm = pdevobj->pPublicDM;
  LONG w = 0, h = 0;
  if (!CCVCommon::BGetPaperSizeForScaling(pdevobj->hPrinter, dm, dm->dmPaperSize, &w, &h, pdm)) return;
  // The swap must come before the pixel conversion, so that width and height already follow the
  // page as it is drawn.
  if (dm->dmOrientation == DMORIENT_LANDSCAPE) std::swap(w, h);
  LONG dpi = (LONG)pGdi->ulLogPixelsX;
  if (dpi == 0) return;
  // Paper sizes are in tenths of a millimetre, 254 to the inch: 2100 at 600 dpi gives 4960 pixels.
  LONG pw = w * dpi / 254, ph = h * dpi / 254;
  LONG top = 0, left = 0, right = 0, bottom = 0;
  IPrintOemDriverUni* pHelper = pState != nullptr && pState->pHelper != nullptr ? *pState->pHelper : nullptr;
  // The result can be ignored because a failure leaves the margins at zero. Only right and bottom
  // are used below; the top and left edges come from ptlPhysOffset.
  BGetPaperMargins(pdevobj, pHelper, &top, &left, &right, &bottom);
  LONG cw = pw - pGdi->ptlPhysOffset.x - right;
  LONG ch = ph - pGdi->ptlPhysOffset.y - bottom;
  pGdi->szlPhysSize = SIZEL{pw, ph};
  // The fields are unsigned, so margins larger than the sheet must be clamped to 0 here or they
  // would wrap to a huge area.
  pGdi->ulHorzRes = (ULONG)(cw > 0 ? cw : 0);
  pGdi->ulVertRes = (ULONG)(ch > 0 ? ch : 0);
  // Back from pixels to whole millimetres, rounded through tenths: 4960 pixels at 600 dpi give
  // 2099 tenths, and (2099 + 5) / 10 is 210.
  pGdi->ulHorzSize = (ULONG)(((LONG)pGdi->ulHorzRes * 254 / dpi + 5) / 10);
  pGdi->ulVertSize = (ULONG)(((LONG)pGdi->ulVertRes * 254 / dpi + 5) / 10);
}

// Keeps what follows the last slash and then the last backslash, so "C:\docs\a.txt" becomes
// "a.txt". The work is done on a copy, since the result goes back into the buffer it was read
// from. The printer handle and job number act only as preconditions.
void VReduceDocumentName(RENDERSTATE* pState, HANDLE hPrinter, DWORD dwJobId) {
  if (pState == nullptr || hPrinter == nullptr || dwJobId == 0) return;
  std::u16string name(pState->szDocName, std::char_traits<char16_t>::length(pState->szDocName) > 255
                                             ? 255
                                             : std::char_traits<char16_t>::length(pState->szDocName));
  size_t slash = name.find_last_of(u'/');
  if (slash != std::u16string::npos) name = name.substr(slash + 1);
  size_t back = name.find_last_of(u'\\');
  if (back != std::u16string::npos) name = name.substr(back + 1);
  lstrcpynW(pState->szDocName, name.c_str(), 256);
}

// ---------------------------------------------------------------- forced manual duplex
namespace {

// A printer-data value and the number of bytes actually read.
bool ReadPrinterValue(HANDLE hPrinter, LPCWSTR pszName, std::vector<BYTE>* pOut) {
  pOut->clear();
  DWORD dwType = 0, cbNeeded = 0;
  // The first call passes no buffer and only asks for the size; both success and "more data" can
  // report it. If the value grows before the second call, that call fails and the output is left
  // empty.
  DWORD st = GetPrinterDataW(hPrinter, const_cast<LPWSTR>(pszName), &dwType, nullptr, 0, &cbNeeded);
  if ((st != ERROR_MORE_DATA && st != ERROR_SUCCESS) || cbNeeded == 0) return false;
  pOut->resize(cbNeeded);
  DWORD cbRead = 0;
  if (GetPrinterDataW(hPrinter, const_cast<LPWSTR>(pszName), &dwType, pOut->data(), cbNeeded, &cbRead) !=
      ERROR_SUCCESS) {
    pOut->clear();
    return false;
  }
  if (cbRead < pOut->size()) pOut->resize(cbRead);
  return true;
}

// The identifiers of a count value and its list value; the count never
// reaches past the identifiers actually stored.
std::vector<DWORD> ReadIdList(HANDLE hPrinter, LPCWSTR pszCount, LPCWSTR pszList) {
  std::vector<DWORD> ids;
  DWORD count = 0;
  if (!BReadPrinterDataDword(hPrinter, pszCount, &count) || count == 0) return ids;
  std::vector<BYTE> data;
  if (!ReadPrinterValue(hPrinter, pszList, &data)) return ids;
  // A count of 5 with only 12 bytes stored yields 3 identifiers; a trailing partial identifier is
  // dropped.
  size_t n = std::min<size_t>(count, data.size() / 4);
  ids.resize(n);
  if (n != 0) memcpy(ids.data(), data.data(), n * 4);
  return ids;
}

// Forcing makes sense only for a two-sided job whose printer offers manual duplex and which has
// not switched it on yet. Once either check has forced it, this turns false and the other check
// returns at once.
bool ForcedChecksApply(const PRIVATEDEVMODE* pdm) {
  return pdm->dwManualDuplexAvailable == 1 && pdm->dwManualDuplex == 0 && pdm->sDuplex != DMDUP_SIMPLEX;
}

// The setting lives in both the render state and the private devmode; the two must change together
// to stay in agreement.
void VForceManualDuplex(RENDERSTATE* pState, PRIVATEDEVMODE* pdm) {
  pdm->dwManualDuplex = 1;
  pState->bManualDuplex = 1;
}

// The printer form the job's paper is, by its position in the driver's paper
// list: a user form (form flags 0). A paper the list does not hold is none.
bool IsUserFormPaper(HANDLE hPrinter, SHORT sPaper) {
  PRINTER_INFO_2W* pInfo = nullptr;
  if (!CCVCommon::BGetPrinterInfo2(hPrinter, nullptr, nullptr, &pInfo) || pInfo == nullptr) return false;
  // The name is copied before the structure is freed, because pPrinterName points into that same
  // allocation.
  std::u16string printer = pInfo->pPrinterName ? pInfo->pPrinterName : u"";
  LocalFree(pInfo);
  const std::u16string port = u"LPT1:";
  // Papers and names are parallel lists, so the index of a paper number is also the index of its
  // name. The first two calls only count the entries and size the buffers; the later calls fill
  // them.
  int cPapers = DeviceCapabilitiesW(printer.c_str(), port.c_str(), DC_PAPERS, nullptr, nullptr);
  int cNames = DeviceCapabilitiesW(printer.c_str(), port.c_str(), DC_PAPERNAMES, nullptr, nullptr);
  if (cPapers <= 0 || cNames <= 0) return false;
  std::vector<WORD> papers((size_t)cPapers);
  std::vector<WCHAR> names((size_t)cNames * 64);
  cPapers = DeviceCapabilitiesW(printer.c_str(), port.c_str(), DC_PAPERS, reinterpret_cast<LPWSTR>(papers.data()), nullptr);
  cNames = DeviceCapabilitiesW(printer.c_str(), port.c_str(), DC_PAPERNAMES, names.data(), nullptr);
  if (cPapers <= 0 || cNames <= 0) return false;
  int at = -1;
  for (int i = 0; i < cPapers && i < (int)papers.size(); ++i) {
    if ((SHORT)papers[(size_t)i] == sPaper) {
      at = i;
      break;
    }
  }
  // The index comes from the paper list but is used on the name list, so it is checked against
  // both the reported name count and the buffer.
  if (at < 0 || at >= cNames || (size_t)at * 64 + 64 > names.size()) return false;
  // Each name has a fixed slot of 64 characters, and one that fills its slot has no terminator,
  // hence the bounded length.
  std::u16string name(&names[(size_t)at * 64], wcsnlen(&names[(size_t)at * 64], 64));
  CCVFormStore* pStore = CCVFormStore::PGetInstance();
  CVFORMENTRY form{};
  SHORT id = -1;
  return pStore != nullptr && !name.empty() && pStore->BFindFormByName(name.c_str(), hPrinter, &form, &id) &&
         form.Flags == FORM_USER;
}

// Inches with two decimals, as the ranges are written.
double Inches(LONG tenthsMm) {
  char sz[32];
  snprintf(sz, sizeof sz, "%1.2f", tenthsMm / 254.0);
  return strtod(sz, nullptr);
}

}  // namespace

// The sizes are input and output, in tenths of a millimetre. When they match a stored form listed
// in kHalf, they are replaced by the size of its half sheet, as A3 by A4. On FALSE both stay
// unchanged.
BOOL BGetPaperSizeFromStore(HANDLE hPrinter, LONG* plLength, LONG* plWidth) {
  static const struct {
    const char16_t* from;
    const char16_t* to;
  } kHalf[] = {{u"A3", u"A4"},
               {u"A2", u"A3"},
               {u"CSHEET", u"11x17"},
               {u"B4", u"A4"},
               {u"11x17", u"LETTER"},
               {u"TABLOID", u"LETTER"},
               {u"8K 273x394 mm", u"16K 197x273 mm"},
               {u"8K 270x390 mm", u"16K 195x270 mm"},
               {u"8K 260x368 mm", u"16K 184x260 mm"},
               {u"8K", u"16K"}};
  CCVFormStore* pStore = CCVFormStore::PGetInstance();
  if (pStore == nullptr || plLength == nullptr || plWidth == nullptr) return FALSE;
  SHORT cForms = pStore->SGetFormCount(0, hPrinter);
  for (SHORT i = 0; i < cForms; ++i) {
    CVFORMENTRY form{};
    if (!pStore->BGetForm(i, hPrinter, &form)) continue;
    // Form sizes are in thousandths of a millimetre, so dividing by 100 brings them to tenths:
    // 297000 becomes 2970. Width and length must match in this orientation; a rotated sheet is not
    // recognised.
    if (form.Size.cx / 100 != *plWidth || form.Size.cy / 100 != *plLength) continue;
    for (const auto& h : kHalf) {
      // Several forms can share one size under different names, so a form missing from the table
      // doesn't end the search.
      if (lstrcmpiW(form.szName, h.from) != 0) continue;
      CVFORMENTRY half{};
      SHORT id = -1;
      if (!pStore->BFindFormByName(h.to, hPrinter, &half, &id)) return FALSE;
      *plWidth = half.Size.cx / 100;
      *plLength = half.Size.cy / 100;
      return TRUE;
    }
  }
  return FALSE;
}

// Returns 1 for a paper inside the range, 2 for one outside, and 0 when the entry is malformed or
// the paper size can't be found. Callers must keep 0 apart from 2, since 0 says nothing about the
// paper.
int IPaperInCustomRange(HANDLE hPrinter, LPCWSTR pszEntry, const DEVMODEW* pPublic) {
  if (pszEntry == nullptr || pPublic == nullptr) return 0;
  LONG length = pPublic->dmPaperLength, width = pPublic->dmPaperWidth;
  // A DEVMODE that names a paper need not give its size: the paper's form
  // does (a size of 0 x 0 would be outside every range).
  const DWORD kBothSizes = DM_PAPERLENGTH | DM_PAPERWIDTH;
  if ((pPublic->dmFields & kBothSizes) != kBothSizes || length <= 0 || width <= 0) {
    CCVFormStore* pStore = CCVFormStore::PGetInstance();
    CVFORMENTRY form{};
    // Paper numbers start at 1 and form indexes at 0, hence the subtraction; numbers of 0 or below
    // have no form to look up.
    if (pPublic->dmPaperSize <= 0 || pStore == nullptr ||
        !pStore->BGetForm((SHORT)(pPublic->dmPaperSize - 1), hPrinter, &form) || form.Size.cx <= 0 || form.Size.cy <= 0)
      return 0;
    width = form.Size.cx / 100;
    length = form.Size.cy / 100;
  }
  // The range is tested against the half sheet where one is known, so an A3 job is judged by its
  // A4 size. Otherwise the full size is kept.
  BGetPaperSizeFromStore(hPrinter, &length, &width);
  double w = Inches(width), l = Inches(length);
  double v[4] = {};
  int n = 0;
  std::string cur;
  for (LPCWSTR p = pszEntry;; ++p) {
    // Both separators are treated alike, and the order of the numbers gives them their meaning:
    // least width, least length, greatest width, greatest length. "3.5x5_8.5x14" thus admits
    // widths of 3.5 to 8.5 and lengths of 5 to 14 inches.
    if (*p == 0 || *p == u'x' || *p == u'_') {
      if (n == 4) return 0;  // more numbers than an entry holds
      v[n++] = cur.empty() ? 0 : strtod(cur.c_str(), nullptr);
      cur.clear();
      if (*p == 0) break;
    } else if ((*p >= u'0' && *p <= u'9') || *p == u'.') {
      cur.push_back((char)*p);
    } else if (*p != u' ') {
      return 0;
    }
  }
  double a = v[0], b = v[1], c = v[2], d = v[3];
  // A missing number was stored as 0 and is refused here. Both corners must be at least as long as
  // they are wide, and the upper one must not be smaller than the lower.
  if (n < 4 || a == 0 || b == 0 || c == 0 || d == 0 || b < a || d < c || c < a || b > d) return 0;
  // The limits themselves count as inside. With "3.5x5_8.5x14", a sheet of 8.27 by 11.69 inches
  // gives 1 and one of 11 by 17 gives 2.
  return a <= w && w <= c && b <= l && l <= d ? 1 : 2;
}

// Three sources are tried in order: the list of paper numbers, then the custom size ranges, or the
// form's user flag when no ranges are stored. The first one that applies forces manual duplex and
// ends the check.
void VFillPaperEscapeData(RENDERSTATE* pState, PRIVATEDEVMODE* pdm, const DEVMODEW* pPublic, HANDLE hPrinter) {
  if (pState == nullptr || pdm == nullptr || pPublic == nullptr || hPrinter == nullptr) return;
  if (!ForcedChecksApply(pdm) || pdm->dwFitToOtherSize != 0) return;
  for (DWORD id : ReadIdList(hPrinter, u"CVFormCount", u"CVFORMINFOREGDATA")) {
    // The cast through WORD stops sign extension: a paper number held as -1 compares as 65535, not
    // as 0xFFFFFFFF.
    if (id == (DWORD)(WORD)pPublic->dmPaperSize) {
      VForceManualDuplex(pState, pdm);
      return;
    }
  }
  DWORD cEntries = 0;
  if (!BReadPrinterDataDword(hPrinter, u"CVCustomPaperSizeCount", &cEntries) || cEntries == 0) {
    if (IsUserFormPaper(hPrinter, pPublic->dmPaperSize)) VForceManualDuplex(pState, pdm);
    return;
  }
  std::vector<BYTE> data;
  if (!ReadPrinterValue(hPrinter, u"CVCustomPaperSizeDimensions", &data)) return;
  // The value is raw bytes, so its length is halved for characters and the text is then cut at the
  // first terminator, which keeps padding out of the last entry.
  std::u16string text(reinterpret_cast<const char16_t*>(data.data()), data.size() / 2);
  text = text.substr(0, wcsnlen(text.c_str(), text.size()));
  size_t at = 0;
  // Entries are separated by "^". After a trailing "^" the position equals the text length, which
  // substr still accepts; it yields an empty entry that evaluates to 0 and forces nothing.
  for (DWORD i = 0; i < cEntries && at <= text.size(); ++i) {
    size_t end = text.find(u'^', at);
    std::u16string entry = text.substr(at, end == std::u16string::npos ? std::u16string::npos : end - at);
    if (IPaperInCustomRange(hPrinter, entry.c_str(), pPublic) == 2) {
      VForceManualDuplex(pState, pdm);
      return;
    }
    if (end == std::u16string::npos) break;
    at = end + 1;
  }
}

// One match between the stored media identifiers and any medium the job may draw on is enough: the
// main one, the first page, the back cover or the three source entries. Unlike the paper check,
// this one also runs when dwFitToOtherSize is set.
void VFillMediaEscapeData(RENDERSTATE* pState, PRIVATEDEVMODE* pdm, const DEVMODEW* pPublic, HANDLE hPrinter) {
  if (pState == nullptr || pdm == nullptr || pPublic == nullptr || hPrinter == nullptr) return;
  if (!ForcedChecksApply(pdm)) return;
  const DWORD media[] = {pPublic->dmMediaType,
                         (DWORD)(WORD)pdm->sFirstPageMediaType,
                         (DWORD)(WORD)pdm->sBackCoverMediaType,
                         (DWORD)(WORD)pdm->aSourceMedia[0].sMediaType,
                         (DWORD)(WORD)pdm->aSourceMedia[1].sMediaType,
                         (DWORD)(WORD)pdm->aSourceMedia[2].sMediaType};
  for (DWORD id : ReadIdList(hPrinter, u"CVMediaTypeCountRegKey", u"CVMediaTypeInfoRegKey")) {
    for (DWORD m : media) {
      if (id == m) {
        VForceManualDuplex(pState, pdm);
        return;
      }
    }
  }
}

// ---------------------------------------------------------------- browser
namespace {

std::u16string ReadClassesDefault(LPCWSTR pszKey, bool* pfFound) {
  *pfFound = false;
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, pszKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return std::u16string();
  WCHAR sz[MAX_PATH + 1] = {};
  // The size offered is one character less than the zeroed buffer, so the text stays terminated
  // even if the registry value was stored without a terminator. A longer value makes the query
  // fail and counts as not found.
  DWORD dwType = 0, cb = MAX_PATH * sizeof(WCHAR);
  LONG st = RegQueryValueExW(hKey, nullptr, nullptr, &dwType, reinterpret_cast<BYTE*>(sz), &cb);
  RegCloseKey(hKey);
  if (st != ERROR_SUCCESS || (dwType != REG_SZ && dwType != REG_EXPAND_SZ)) return std::u16string();
  *pfFound = true;
  return std::u16string(sz, wcsnlen(sz, MAX_PATH));
}

// An address is handed over as one piece: no blanks, quotes or control
// characters that could end it and start another argument.
bool IsOneArgument(const std::u16string& s) {
  for (char16_t c : s)
    if (c <= u' ' || c == u'"' || c == 0x7F) return false;
  return !s.empty();
}

// The browser's command line without its options: cut before the first
// argument that starts with "-" (outside quotes), so that a "-" inside the
// program's path or name stays.
std::u16string WithoutOptions(const std::u16string& command) {
  // For "C:\my-app\b.exe" -new, with the path in quotes, the dash inside the quotes is passed over
  // and the cut falls before -new. The blank left at the end is for the caller to trim.
  bool quoted = false;
  for (size_t i = 0; i < command.size(); ++i) {
    const char16_t c = command[i];
    if (c == u'"') quoted = !quoted;
    else if (c == u'-' && !quoted && (i == 0 || command[i - 1] == u' ' || command[i - 1] == u'\t'))
      return command.substr(0, i);
  }
  return command;
}

}  // namespace

BOOL BOpenUrlInBrowser(LPCWSTR pszAddress) {
  if (pszAddress == nullptr) return FALSE;
  std::u16string address = pszAddress;
  if (!IsOneArgument(address)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool found = false;
  std::u16string app = ReadClassesDefault(u"http\\shell\\open\\ddeexec\\Application", &found);
  // The list applies only when a DDE application name is registered, and the comparison is
  // case-sensitive. With no such entry the browser is accepted whatever it is.
  if (found && app != u"Opera" && app != u"NSShell" && app != u"Firefox" && app != u"IExplore") return FALSE;
  std::u16string command = ReadClassesDefault(u"http\\shell\\open\\command", &found);
  if (command.empty()) return FALSE;
  command = WithoutOptions(command);
  while (!command.empty() && (command.back() == u' ' || command.back() == u'\t')) command.pop_back();
  if (command.empty()) return FALSE;
  if (address.find(u"cvxlink://") != std::u16string::npos) {
    // The quotes hold the address together as one argument; this relies on the earlier check that
    // it contains no quote itself.
    std::u16string line = command + u" \"" + address + u"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into its command line, so it gets the string's own writable buffer.
    // Closing the two handles afterwards doesn't end the browser; it only releases this process's
    // references.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return FALSE;
    if (pi.hThread) CloseHandle(pi.hThread);
    if (pi.hProcess) CloseHandle(pi.hProcess);
    return TRUE;
  }
  std::u16string url = u"http://" + address;
  HINSTANCE h = ShellExecuteW(nullptr, u"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  // ShellExecuteW reports success as a value above 32; smaller values are error codes, not
  // handles.
  return reinterpret_cast<INT_PTR>(h) > 32;
}
