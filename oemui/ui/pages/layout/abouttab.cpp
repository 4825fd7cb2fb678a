// The About page of the printer's properties: the driver's heading, the
// list of its files with versions, and the configuration status read from
// the printer's data at every activation.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/help.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/layout/abouttab.h"
#include "platform/base/files.h"
#include "platform/base/version.h"
#include "platform/base/wtime.h"
#include "platform/windows.h"

namespace {

// Builds a property-sheet page that shows what driver is installed and how the printer was last
// configured. IPageProc finds the page object through the page parameters and hands messages on:
// initialization sets the labels, the heading and the file list once, while the page's activation
// rebuilds the status list. File rows go through VAddDriverFile, status rows through
// VAddStatusLine. The window handles stored at the start of BInitDialog are shared by the later
// steps, so they must be set before any list is filled.
std::u16string AbWide(const char* psz) {
  std::u16string s;
  // The cast through unsigned char stops sign extension: byte 0xE9 becomes 0x00E9, where a signed
  // char would give 0xFFE9.
  for (; *psz != 0; psz++) s.push_back((char16_t)(unsigned char)*psz);
  return s;
}

// A DWORD value of the printer's data; FALSE when it is missing.
bool AbReadDword(HANDLE hPrinter, LPCWSTR pszName, DWORD* pdw) {
  DWORD dwType = 0, cb = 0, dw = 0;
  // Success needs both the return code and a full four bytes. On failure *pdw is left untouched,
  // so the callers' initial 0 remains.
  if (GetPrinterDataW(hPrinter, const_cast<LPWSTR>(pszName), &dwType, reinterpret_cast<LPBYTE>(&dw), sizeof dw,
                      &cb) != ERROR_SUCCESS ||
      cb < sizeof dw)
    return false;
  *pdw = dw;
  return true;
}

// A text value of the printer's data (at most 256 bytes, as stored).
bool AbReadText(HANDLE hPrinter, LPCWSTR pszName, std::u16string* pText) {
  // Two bytes more than the 256 offered to the call stay zero, so a value that fills all 256 bytes
  // without a terminator still ends as a string.
  BYTE ab[258] = {};
  DWORD dwType = 0, cb = 0;
  if (GetPrinterDataW(hPrinter, const_cast<LPWSTR>(pszName), &dwType, ab, 256, &cb) != ERROR_SUCCESS || cb == 0)
    return false;
  *pText = reinterpret_cast<LPCWSTR>(ab);
  // A stored value that begins with its terminator counts as missing, just like an absent one.
  return !pText->empty();
}

// The base name of a path, a..z in upper case.
std::u16string AbUpperName(LPCWSTR pszPath) {
  // A null path becomes an empty text here, because a string must not be built from a null
  // pointer.
  std::u16string path = pszPath != nullptr ? pszPath : u"";
  const size_t at = path.find_last_of(u'\\');
  // "C:\DRV\cvx.dll" yields "cvx.dll", a path without a backslash is kept whole, and one that ends
  // in a backslash gives an empty name.
  std::u16string name = at == std::u16string::npos ? path : path.substr(at + 1);
  for (char16_t& c : name)
    if (c >= u'a' && c <= u'z') c = (char16_t)(c - u'a' + u'A');
  return name;
}

}  // namespace

std::u16string CCVAboutTab::SFormatVersion(DWORDLONG dwlVersion) {
  char sz[64];
  std::snprintf(sz, sizeof sz, "%u.%u.%u.%u", (unsigned)((dwlVersion >> 48) & 0xFFFF),
                (unsigned)((dwlVersion >> 32) & 0xFFFF), (unsigned)((dwlVersion >> 16) & 0xFFFF),
                (unsigned)(dwlVersion & 0xFFFF));
  return AbWide(sz);
}

// TRUE means that *pText holds something to show; *pfHasVersion tells whether it is a real version
// or the date put in its place.
BOOL CCVAboutTab::BGetFileVersionAndDate(LPCWSTR pszPath, std::u16string* pText, BOOL* pfHasVersion) {
  pText->clear();
  *pfHasVersion = FALSE;
  DWORD dwHandle = 0;
  // A size of 0 means that no version resource could be found or read; the code then goes on to
  // the date.
  const DWORD cb = GetFileVersionInfoSizeW(pszPath, &dwHandle);
  if (cb > 0) {
    std::vector<BYTE> block(cb);
    VS_FIXEDFILEINFO* pFixed = nullptr;
    UINT uLen = 0;
    // The root block "\" holds the fixed version numbers. pFixed points into block, so it may be
    // used only while block lives. If any step fails, the date is tried instead.
    if (GetFileVersionInfoW(pszPath, 0, cb, block.data()) &&
        VerQueryValueW(block.data(), u"\\", reinterpret_cast<LPVOID*>(&pFixed), &uLen) && pFixed != nullptr &&
        uLen >= sizeof(VS_FIXEDFILEINFO)) {
      *pText = SFormatVersion((DWORDLONG)pFixed->dwFileVersionMS << 32 | pFixed->dwFileVersionLS);
      *pfHasVersion = TRUE;
      return TRUE;
    }
  }
  // no version resource: the file's last-write date in UTC
  HANDLE hFile = CreateFileW(pszPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (hFile == INVALID_HANDLE_VALUE) return FALSE;
  FILETIME ftWrite{};
  SYSTEMTIME st{};
  // The result is kept rather than returned at once, so that the handle is closed on both paths.
  // No time zone is applied.
  const BOOL fTime = GetFileTime(hFile, nullptr, nullptr, &ftWrite) && FileTimeToSystemTime(&ftWrite, &st);
  CloseHandle(hFile);
  if (!fTime) return FALSE;
  char sz[32];
  // The numbers are not padded: 7 March 2024 gives "3.7.2024".
  std::snprintf(sz, sizeof sz, "%u.%u.%u", st.wMonth, st.wDay, st.wYear);
  *pText = AbWide(sz);
  return TRUE;
}

// Returns FALSE just for a null or over-long input. Text that does not parse still returns TRUE
// and is passed on as stored, so the page can show it.
BOOL CCVAboutTab::BFormatLocalTime(LPCWSTR pszStored, std::u16string* pText) {
  pText->clear();
  if (pszStored == nullptr || lstrlenW(pszStored) > 254) return FALSE;
  int aParts[6] = {};
  int cParts = 0;
  // "03/07/2024:18:05:09" fills aParts with 3, 7, 2024, 18, 5, 9. Leading non-digits are skipped
  // one at a time. After a number the scan goes on only at '/', ':' or the end of the text;
  // "03/07/2024 18:05:09" stops at the space with three parts and is shown unchanged.
  for (const WCHAR* p = pszStored; *p != 0 && cParts < 6;) {
    if (*p < u'0' || *p > u'9') {
      p++;
      continue;
    }
    int v = 0;
    while (*p >= u'0' && *p <= u'9') v = v * 10 + (*p++ - u'0');
    aParts[cParts++] = v;
    if (*p != 0 && *p != u'/' && *p != u':') break;
  }
  if (cParts < 6) {
    *pText = pszStored;
    return TRUE;
  }
  // The time of day is needed although only a date is shown, because the shift can change the day:
  // 23:30 UTC on 7 March is already 8 March two hours further east.
  SYSTEMTIME utc{};
  utc.wMonth = (WORD)aParts[0];
  utc.wDay = (WORD)aParts[1];
  utc.wYear = (WORD)aParts[2];
  utc.wHour = (WORD)aParts[3];
  utc.wMinute = (WORD)aParts[4];
  utc.wSecond = (WORD)aParts[5];
  SYSTEMTIME local{};
  // The null argument means the time zone now active on the machine. If the conversion fails, the
  // UTC values are formatted unshifted.
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) local = utc;
  LPWSTR pszDate = nullptr;
  if (BFormatShortDate(&local, &pszDate) && pszDate != nullptr) *pText = pszDate;
  else *pText = pszStored;
  // The text is released even when the formatting reported failure but had already set the
  // pointer.
  if (pszDate != nullptr) LocalFree(pszDate);
  return TRUE;
}

// ---- the file list

void CCVAboutTab::VAddDriverFile(LPCWSTR pszPath) {
  // Driver information may lack some of its files, so null and empty paths are dropped here and
  // the callers pass them on unchecked.
  if (pszPath == nullptr || pszPath[0] == 0 || m_hFileList == nullptr) return;
  std::u16string version;
  BOOL fHasVersion = FALSE;
  // The result is not tested: a file that cannot be opened still gets a row, with its name and an
  // empty version.
  BGetFileVersionAndDate(pszPath, &version, &fHasVersion);
  if (version.size() >= 256) version.clear();
  std::u16string name = AbUpperName(pszPath);
  // "%-12s\t\t%s"
  if (name.size() < 12) name.append(12 - name.size(), u' ');
  // Names shorter than 12 characters were padded with spaces, so "CVX.DLL" gets five; longer names
  // are kept in full. The two tabs then separate the version column.
  const std::u16string line = name + u"\t\t" + version;
  SendMessageW(m_hFileList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
}

void CCVAboutTab::VFillDriverFileList() {
  DRIVER_INFO_3W* pInfo = nullptr;
  if (m_hFileList == nullptr || m_pSheetParam == nullptr) return;
  if (CCVCommon::BGetDriverInfo3(m_pSheetParam->hPrinter, m_pSheetParam->pPrinterName, nullptr, &pInfo) &&
      pInfo != nullptr) {
    VAddDriverFile(pInfo->pDataFile);
    VAddDriverFile(pInfo->pDriverPath);
    VAddDriverFile(pInfo->pConfigFile);
    VAddDriverFile(pInfo->pHelpFile);
    // Kept as a bare upper-case name without its folder, cut to 255 characters plus the
    // terminator.
    if (pInfo->pHelpFile != nullptr) lstrcpynW(m_szHelpFile, AbUpperName(pInfo->pHelpFile).c_str(), 256);
    // The dependent files are one block of strings ended by an empty one, as in
    // "a.dll\0b.dll\0\0". Stepping by the length plus one lands on the next string or on the final
    // zero.
    for (LPCWSTR p = pInfo->pDependentFiles; p != nullptr && *p != 0; p += lstrlenW(p) + 1) VAddDriverFile(p);
  }
  // Stands outside the success branch, so a buffer handed out by a call that then failed is
  // released too.
  if (pInfo != nullptr) LocalFree(pInfo);
  // the print processor, from the server's print-processor folder
  const auto* pSheet = static_cast<const CVSHEETINFO*>(m_Params.apv[3]);
  PRINTER_INFO_2W* pPrinter = nullptr;
  if (pSheet != nullptr && pSheet->szPrintProcessorFile[0] != 0 &&
      CCVCommon::BGetPrinterInfo2(m_pSheetParam->hPrinter, m_pSheetParam->pPrinterName, nullptr, &pPrinter) &&
      pPrinter != nullptr) {
    DWORD cb = 0;
    // This first call passes no buffer and is expected to fail; it just reports the needed byte
    // count in cb.
    GetPrintProcessorDirectoryW(pPrinter->pServerName, nullptr, 1, nullptr, 0, &cb);
    // One extra zeroed character keeps the folder text terminated and the vector non-empty even
    // when cb is 0.
    std::vector<BYTE> dir(cb + sizeof(WCHAR));
    if (cb > 0 && GetPrintProcessorDirectoryW(pPrinter->pServerName, nullptr, 1, dir.data(), cb, &cb)) {
      std::u16string path = reinterpret_cast<LPCWSTR>(dir.data());
      path += u"\\";
      path += pSheet->szPrintProcessorFile;
      // The file is opened only as a test. A print processor that cannot be opened gets no row,
      // unlike the driver files above, which are listed regardless.
      HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
      if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        VAddDriverFile(path.c_str());
      }
    }
  }
  if (pPrinter != nullptr) LocalFree(pPrinter);
  SendMessageW(m_hFileList, LB_SETCURSEL, 0, 0);
}

// ---- the configuration status

void CCVAboutTab::VAddStatusLine(UINT uId, LPCWSTR pszFallback, const std::u16string& date) {
  WCHAR sz[300] = {};
  // The fallback text covers a string missing from the resources; it is cut to 255 characters,
  // well within the buffer.
  if (!BLoadString(uId, sz)) lstrcpynW(sz, pszFallback, 256);
  std::u16string line = sz;
  // An empty date adds nothing, not even the space, so callers can pass {} for lines without one.
  if (!date.empty()) line += u" " + date;
  SendMessageW(m_hStatusList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
}

void CCVAboutTab::VFillConfigurationStatus() {
  if (m_hStatusList == nullptr || m_pSheetParam == nullptr || m_pSheetParam->hPrinter == nullptr) return;
  HANDLE hPrinter = m_pSheetParam->hPrinter;
  // The list is rebuilt at each activation; without this reset its rows would pile up.
  SendMessageW(m_hStatusList, LB_RESETCONTENT, 0, 0);
  std::u16string stored, installDate;
  // When the value is missing, installDate stays empty and the lines below appear without a date.
  if (AbReadText(hPrinter, u"InstallDate", &stored)) BFormatLocalTime(stored.c_str(), &installDate);
  // the automatic configuration, per user first
  DWORD dwAcx = 0;
  bool fAcx = false;
  {
    BYTE* pb = nullptr;
    DWORD cb = 0;
    // The default user's setting is tried only if the first call left pb null, so a buffer already
    // handed out is not overwritten and lost. Fewer than four bytes count as no value.
    if ((CCVCommon::BReadUserPrinterSetting(hPrinter, u"CVBIDIInfo", u"ACXStatus", &pb, &cb) ||
         (pb == nullptr && CCVUIBase::BReadDefaultUserSetting(hPrinter, u"CVBIDIInfo", u"ACXStatus", &pb, &cb))) &&
        pb != nullptr && cb >= sizeof(DWORD)) {
      std::memcpy(&dwAcx, pb, sizeof dwAcx);
      fAcx = true;
    }
    if (pb != nullptr) LocalFree(pb);
  }
  if (fAcx) {
    // The states 1 to 3 have a line; any other number adds none, though fAcx stays true.
    if (dwAcx == 1) VAddStatusLine(3048, u"Auto-Configuration Not Attempted", {});
    else if (dwAcx == 2) VAddStatusLine(3047, u"Not Auto-Configured", {});
    else if (dwAcx == 3) VAddStatusLine(3046, u"Auto-Configured", installDate);
  }
  DWORD dwPcf = 0, dwPropChange = 0;
  const bool fPcf = AbReadDword(hPrinter, u"PCFStatus", &dwPcf);
  bool fPropChange = false;
  if (fPcf) {
    if (dwPcf == 1) VAddStatusLine(3051, u"No Administrator Preferences", {});
    else if (dwPcf == 2) VAddStatusLine(3050, u"Administrator Preferences Not Applied", {});
    else if (dwPcf == 3) {
      VAddStatusLine(3049, u"Administrator Preferences", installDate);
      // Read in state 3 only, because the last line below tests it together with that state.
      fPropChange = AbReadDword(hPrinter, u"PrnPropChng", &dwPropChange);
    }
  }
  std::u16string notify;
  // A stored NotifyDate outranks all other sources: the printer then counts as configured by the
  // user, whatever the two states say.
  if (AbReadText(hPrinter, u"NotifyDate", &stored)) {
    BFormatLocalTime(stored.c_str(), &notify);
    VAddStatusLine(3044, u"Last configured", notify);
    VAddStatusLine(3076, u"User-Configured", {});
  } else {
    VAddStatusLine(3044, u"Last configured", installDate);
    // Without that date, automatic configuration comes before the administrator's, and the default
    // is last. With ACXStatus 3 the text therefore appears twice: first with the install date, and
    // here as the final verdict.
    if (fAcx && dwAcx == 3) VAddStatusLine(3046, u"Auto-Configured", {});
    else if (fPcf && dwPcf == 3 && fPropChange && dwPropChange == 1)
      VAddStatusLine(3077, u"Administrator-Configured", {});
    else VAddStatusLine(3045, u"Default Configuration", {});
  }
}

// ---- the page

BOOL CCVAboutTab::BInitDialog(HWND hDlg, CVPAGEPARAMS* pParams) {
  m_hDlg = hDlg;
  // Takes no reference on the library and gives null when it is not loaded; WM_PAINT then leaves
  // the picture out.
  m_hResourceModule = GetModuleHandleW(u"cvxuires.DLL");
  m_hFileList = GetDlgItem(hDlg, IDC_LB_FILELIST);
  m_hStatusList = GetDlgItem(hDlg, IDC_LB_NOTIFICATION);
  VSetWindowTextFromId(883, GetDlgItem(hDlg, IDS_COPYRIGHT1), u"Copyright 2026 Corvane. All rights reserved.");
  SetWindowTextW(GetDlgItem(hDlg, IDS_COPYRIGHT2), u"");
  VSetWindowTextFromId(3433, GetDlgItem(hDlg, IDC_STA_FILELIST), u"D&river Files:");
  VSetWindowTextFromId(3432, GetDlgItem(hDlg, IDC_STA_NOTIFICATION), u"Con&figuration Status:");
  // the driver's heading: its name and version
  HANDLE hPrinter = m_pSheetParam->hPrinter;
  // Marks a handle opened here, so that a handle owned by the sheet is not closed at the end.
  bool fOpened = false;
  if (hPrinter == nullptr && m_pSheetParam->pPrinterName != nullptr) {
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    fOpened = OpenPrinterW(const_cast<LPWSTR>(m_pSheetParam->pPrinterName), &hPrinter, &all) != FALSE;
  }
  if (hPrinter != nullptr) {
    DWORD cb = 0;
    // Size query first, then the real read. Level 6 is used because it carries the driver's
    // version number. If either call fails, the heading keeps its previous text.
    GetPrinterDriverW(hPrinter, nullptr, 6, nullptr, 0, &cb);
    std::vector<BYTE> buffer(cb > 0 ? cb : 1, 0);
    if (cb > 0 && GetPrinterDriverW(hPrinter, nullptr, 6, buffer.data(), cb, &cb)) {
      const auto* pInfo = reinterpret_cast<const DRIVER_INFO_6W*>(buffer.data());
      const std::u16string heading = std::u16string(pInfo->pName != nullptr ? pInfo->pName : u"") + u"  (" +
                                     SFormatVersion(pInfo->dwlDriverVersion) + u")";
      SetWindowTextW(GetDlgItem(hDlg, IDS_PRINTER_NAME), heading.c_str());
    }
  }
  if (fOpened) ClosePrinter(hPrinter);
  VFillDriverFileList();
  // Kept in the dialog itself, so that the parameters can be reached from the window handle alone.
  SetWindowLongPtrW(hDlg, DWLP_USER, reinterpret_cast<LONG_PTR>(pParams));
  return TRUE;
}

void CCVAboutTab::VShowHelp(HWND hwndControl) {
  if (hwndControl == nullptr || hwndControl == m_hDlg || !IsWindowVisible(hwndControl)) return;
  // Pairs of control id and help topic, closed by a zero pair. The count 8 passed below includes
  // that last pair and must grow with the table.
  static const int kAboutHelp[][2] = {{IDS_PRINTER_NAME, -1},    {IDS_COPYRIGHT1, -1},     {IDS_COPYRIGHT2, -1},
                                      {IDC_LB_FILELIST, -1},     {IDC_STA_FILELIST, -1},   {IDC_STA_NOTIFICATION, -1},
                                      {IDC_LB_NOTIFICATION, 15212}, {0, 0}};
  WCHAR szTopic[64] = {};
  if (!CCVUIBase::BGetHelpTopic(hwndControl, kAboutHelp, 8, szTopic, 64)) return;
  const auto* pSheet = static_cast<const CVSHEETINFO*>(m_Params.apv[3]);
  if (pSheet == nullptr) return;
  WCHAR szFile[256] = {};
  VSplitHelpFilePath(szFile, pSheet->szHelpFile);
  BShowHtmlHelpTopic(szFile, m_hDlg, szTopic);
}

INT_PTR CALLBACK CCVAboutTab::IPageProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  CVPAGEPARAMS* pParams = PPageParamsOf(hDlg, uMsg, lParam);
  auto* page = pParams != nullptr ? static_cast<CCVAboutTab*>(pParams->apv[0]) : nullptr;
  // Without a page object and its sheet data no message can be handled, so FALSE leaves it to the
  // default processing.
  if (page == nullptr || page->m_pSheetParam == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  switch (uMsg) {
    case WM_INITDIALOG: return page->BInitDialog(hDlg, pParams);
    case WM_NOTIFY: {
      const auto* pHdr = reinterpret_cast<const NMHDR*>(lParam);
      // The sheet sends this for the first showing as well, which is why BInitDialog does not fill
      // the status list itself.
      if (pHdr != nullptr && pHdr->code == PSN_SETACTIVE) page->VFillConfigurationStatus();
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      // BeginPaint and EndPaint run even without a picture to draw; otherwise the area would stay
      // invalid and WM_PAINT would keep coming.
      HDC hdc = BeginPaint(hDlg, &ps);
      if (page->m_hResourceModule != nullptr)
        CCVUIBase::VDrawBitmapInItem(hDlg, hdc, 105, IDC_BITMAP_HOLDER, page->m_hResourceModule);
      EndPaint(hDlg, &ps);
      return 0;
    }
    case WM_HELP:
    case WM_CONTEXTMENU: page->VShowHelp(CCVUIBase::HGetHelpTarget(hDlg, uMsg, wParam, lParam)); return TRUE;
    default: return 0;
  }
}
