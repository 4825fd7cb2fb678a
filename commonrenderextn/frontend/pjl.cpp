// The PJL job header: job and name lines, comments, job accounting, media,
// resolution, paper size, margins, borderless layout and colour adjustments.
//
// Every text value that reaches a line (names, users, machine and domain,
// application and module names, account id, media name, printer and product
// names) is first made safe for a quoted PJL string by the common sanitiser,
// so that no value can end the quote or start a new command.
#include "commonrenderextn/frontend/pjl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/formstore.h"
#include "common/jobaccount.h"
#include "commonrenderextn/frontend/jobhelpers.h"
#include "commonrenderextn/frontend/oempdev.h"
#include "commonrenderextn/frontend/plugin.h"
#include "platform/windows.h"

namespace {

// Answers the core's numbered command callbacks by writing PJL header lines to the spool.
// ICommandCallbackWorker checks the PDEV, gathers its pointers in a Ctx and picks a handler by
// callback number. The handlers read the DEVMODE, job info or printer options, pass texts through
// the sanitising helpers and BToNarrow, build lines with SPjlLine or SetLine and hand them to
// Write. Those that name, account for or hold the job run only while the page count is 1. A value
// that cannot be had mostly costs its own line or block, not the callback.
constexpr size_t kLineMax = 999;
// The string module's user name for jobs without one.
constexpr UINT kUntitledUserString = 174;

// The pointers one callback works with, borrowed for the length of the call. The worker has
// checked all of them for null, except that the PDEV's pJobInfo and the printer handle may still
// be missing and are tested where they are used.
struct Ctx {
  PDEVOBJ pdevobj;
  COemPdev* pdev;
  CRenderSettings* settings;
  RENDERSTATE* state;
  const DEVMODEW* dm;
  PRIVATEDEVMODE* pdm;
  LPCWSTR encoding;
};

// Goes through the PDEV's VWriteSpool and not through pOutput, so header lines do not wait in the
// renderers' buffer.
void Write(const Ctx& c, const std::string& s) {
  if (!s.empty()) c.pdev->VWriteSpool(s.data(), (DWORD)s.size());
}

// Sanitises a copy of the text for the encoding and converts it.
BOOL BSafeText(const Ctx& c, LPCWSTR psz, UINT cp, std::string* pOut) {
  // The sanitiser works in place, so it gets a copy and the caller's text stays as it was. A null
  // text counts as empty and succeeds, whereas BSafeInPlace fails on null.
  std::u16string copy = psz != nullptr ? psz : u"";
  copy.push_back(0);
  CCVCommon::BSanitizePJLText(copy.data(), c.encoding);
  return BToNarrow(copy.c_str(), cp, pOut);
}

// Sanitises the text in place (later lines see the sanitised text).
BOOL BSafeInPlace(const Ctx& c, LPWSTR psz, UINT cp, std::string* pOut) {
  if (psz == nullptr) return FALSE;
  CCVCommon::BSanitizePJLText(psz, c.encoding);
  return BToNarrow(psz, cp, pOut);
}

// The user name of a job without one: string 174 of the printer's string
// module (named by the component table) in the UI language, else "UNTITLED".
std::u16string FallbackUser(const Ctx& c) {
  WCHAR sz[512] = {};
  if (c.pdevobj->hPrinter != nullptr) {
    CCVCommon common;
    common.VLoadStringModule(c.pdevobj->hPrinter);
    if (!common.BLoadString(kUntitledUserString, sz)) sz[0] = 0;
    common.VFreeStringModule();
  }
  return sz[0] ? std::u16string(sz) : std::u16string(u"UNTITLED");
}

// The user as the header carries it: sanitised, the fallback when empty, UTF-8.
BOOL BUserText(const Ctx& c, LPWSTR pszUser, std::string* pOut) {
  std::u16string copy = pszUser != nullptr ? pszUser : u"";
  copy.push_back(0);
  CCVCommon::BSanitizePJLText(copy.data(), c.encoding);
  // The sanitised name goes back into the caller's buffer. The limit is the old length plus the
  // terminator, so the write cannot run past the text that was there.
  if (pszUser != nullptr) lstrcpynW(pszUser, copy.c_str(), lstrlenW(pszUser) + 1);
  // Tested after sanitising, so a name of which nothing is left also gets the fallback.
  if (copy[0] == 0) {
    std::u16string f = FallbackUser(c);
    return BSafeText(c, f.c_str(), CP_UTF8, pOut);
  }
  return BToNarrow(copy.c_str(), CP_UTF8, pOut);
}

// The spooler gives submission times in UTC; a null zone means the system's current one. If the
// conversion fails, the UTC time is used unchanged.
SYSTEMTIME LocalSubmitted(const SYSTEMTIME& utc) {
  SYSTEMTIME local = utc;
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) local = utc;
  return local;
}

// ---- callback 1
void WriteJobLine(const Ctx& c) {
  std::string name;
  if (!BSafeInPlace(c, c.state->szDocName, CP_UTF8, &name)) return;
  // Large-format devices get the bare job command without a name; the document name has been
  // sanitised in place by then all the same.
  if (c.state->bLargeFormatClass) Write(c, "@PJL JOB\n");
  else Write(c, SPjlLine("@PJL JOB NAME=\"", name, "\"\n"));
}

// Writes two comment lines or nothing: each piece (Windows product name and version, driver and
// Unidrv file versions, job info) has to be found, and both lines go out in one write at the end.
void WriteComment(const Ctx& c) {
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0, KEY_READ, &hKey) !=
      ERROR_SUCCESS)
    return;
  WCHAR szProduct[128] = {};
  // Offers the registry one character less than the zeroed buffer holds, 254 of 256 bytes, because
  // a registry string need not be stored with its terminator.
  DWORD cb = sizeof szProduct - sizeof(WCHAR), type = 0;
  LONG rc = RegQueryValueExW(hKey, u"ProductName", nullptr, &type, reinterpret_cast<BYTE*>(szProduct), &cb);
  RegCloseKey(hKey);
  if (rc != ERROR_SUCCESS) return;
  OSVERSIONINFOEXW os{};
  // GetVersionExW reads this size to decide which structure it fills; the product type printed
  // below exists only in the extended one.
  os.dwOSVersionInfoSize = sizeof os;
  if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&os))) return;
  DRIVER_INFO_3W* pDriver = nullptr;
  if (c.pdevobj->hPrinter == nullptr || !CCVCommon::IGetDriverInfo3(c.pdevobj->hPrinter, &pDriver) || !pDriver) return;
  std::string driverVersion, unidrvVersion;
  // The dependent files form one block of null-terminated names closed by an empty name, so each
  // step skips the name and its null. The first of the two plug-in modules with a version string
  // supplies the driver version.
  for (LPCWSTR p = pDriver->pDependentFiles; p != nullptr && *p; p += lstrlenW(p) + 1) {
    WCHAR szPath[256], szFile[256];
    VSplitPath(p, szPath, szFile);
    if (lstrcmpiW(szFile, u"cvxvres.DLL") != 0 && lstrcmpiW(szFile, u"cvxrender.DLL") != 0) continue;
    char sz[256] = {};
    BOOL has = FALSE;
    if (CCVCommon::BGetFileVersionString(p, sz, &has)) {
      driverVersion = sz;
      break;
    }
  }
  if (pDriver->pDriverPath != nullptr) {
    WCHAR szPath[256], szFile[256];
    VSplitPath(pDriver->pDriverPath, szPath, szFile);
    std::u16string f = szFile;
    char sz[256] = {};
    BOOL has = FALSE;
    if (f.find(u"UNIDRV") != std::u16string::npos && f.find(u".DLL") != std::u16string::npos &&
        CCVCommon::BGetFileVersionString(pDriver->pDriverPath, sz, &has))
      unidrvVersion = sz;
  }
  // Both versions are held as copies by now, so the driver info and the paths inside it can go.
  LocalFree(pDriver);
  JOB_INFO_2W* j = c.pdev->pJobInfo;
  if (driverVersion.empty() || unidrvVersion.empty() || j == nullptr) return;
  std::string user, doc, printer, product;
  if (!BUserText(c, j->pUserName, &user)) return;
  if (!BSafeInPlace(c, j->pDocument, CP_UTF8, &doc)) return;
  if (doc.size() > 75) {
    // The limit is 75 bytes, not characters. If byte 75 continues a UTF-8 character, the cut moves
    // back to where that character starts: a two-byte character at bytes 74 and 75 gives n = 74
    // and is dropped whole.
    size_t n = 75;
    while (n > 0 && (static_cast<unsigned char>(doc[n]) & 0xC0) == 0x80) --n;
    doc.resize(n);
  }
  if (!BSafeText(c, j->pPrinterName, CP_ACP, &printer) || !BSafeText(c, szProduct, CP_ACP, &product)) return;
  SYSTEMTIME t = LocalSubmitted(j->Submitted);
  char head[128];
  // Version 10.0, build 19045 and product type 1 give "10.0.19045.1; Unidrv ", and the Unidrv
  // version follows directly.
  snprintf(head, sizeof head, "%lu.%lu.%lu.%u; Unidrv ", (unsigned long)os.dwMajorVersion,
           (unsigned long)os.dwMinorVersion, (unsigned long)os.dwBuildNumber, (unsigned)os.wProductType);
  std::string line1 = SPjlLine("@PJL COMMENT \"", printer + " (" + driverVersion + "); " + product + " " + head +
                                                      unidrvVersion,
                               "\"\n");
  char date[64];
  snprintf(date, sizeof date, "; %u-%u-%u", t.wMonth, t.wDay, t.wYear);
  std::string line2 = SPjlLine("@PJL COMMENT \"", "Username: " + user + "; App Filename: " + doc + date, "\"\n");
  Write(c, line1 + line2);
}

// Collects the accounting values in a[], where the index is the number after "JobAcct", and then
// writes the selection for the accounting mode. pOut is set only on success, so a failure never
// leaves half a block.
BOOL BJobAccountingLines(const Ctx& c, std::string* pOut) {
  JOB_INFO_2W* j = c.pdev->pJobInfo;
  if (j == nullptr) return FALSE;
  std::string a[10];
  if (!BUserText(c, j->pUserName, &a[1])) return FALSE;
  std::u16string machine = j->pMachineName != nullptr ? j->pMachineName : u"";
  // A machine name comes with two leading backslashes: "\\PC7" becomes "PC7". A lone backslash
  // gives an empty name, since there is nothing to take from position 2.
  if (!machine.empty() && machine[0] == u'\\') machine = machine.size() >= 2 ? machine.substr(2) : u"";
  if (!BSafeText(c, machine.c_str(), CP_ACP, &a[2])) return FALSE;
  WCHAR szDomain[256] = {};
  if (!CCVCommon::BGetDomainName(szDomain, c.pdevobj->hPrinter) || !BSafeText(c, szDomain, CP_ACP, &a[3]))
    return FALSE;
  // The accounting time is local time, while Callback3 writes the same submission time in UTC.
  VAppendDateTimeDigits(&a[4], LocalSubmitted(j->Submitted));
  LPSTR pszGuid = nullptr;
  if (!BNewGuidString(&pszGuid) || pszGuid == nullptr) return FALSE;
  a[5] = pszGuid;
  LocalFree(pszGuid);
  {
    std::u16string w(a[5].begin(), a[5].end());
    // Keeps the job's GUID in the render state, at most 63 characters, so that later code can
    // refer to the same id that the header carries.
    lstrcpynW(c.state->szJobGuid, w.empty() ? u"0" : w.c_str(), 64);
  }
  LONG acct = c.state->iJobAccounting;
  std::string out;
  // Reads a[] at the moment of the call, so each value must be filled in before its line is added.
  auto attr = [&](int i) { out += SPjlLine("@PJL SET JOBATTR=\"JobAcct" + std::to_string(i) + "=", a[i], "\"\n"); };
  if (acct == 4) {
    if (!BSafeText(c, c.pdm->szAppDescription, CP_UTF8, &a[6])) return FALSE;
  }
  bool has7 = false;
  if (acct == 4) {
    std::u16string path = c.pdm->szModulePath;
    // Only the file name of the application's module is reported: "C:\Apps\edit.exe" gives
    // "edit.exe". A path without a backslash leaves out the JobAcct7 line altogether.
    size_t back = path.find_last_of(u'\\');
    if (back != std::u16string::npos) {
      if (!BSafeText(c, path.substr(back + 1).c_str(), CP_UTF8, &a[7])) return FALSE;
      has7 = true;
    }
    WCHAR sz[kOptionCch];
    // If the option cannot be read, the user name stands in as the account. With CVAccountID it is
    // the account id, and with another value the line is written with an empty text.
    if (c.settings->IGetOption(u"CVAccountingTabDisplay", sz) != 1) a[8] = a[1];
    else if (lstrcmpiW(sz, u"CVAccountID") == 0) BSafeText(c, c.pdm->szAccountId, CP_UTF8, &a[8]);
  }
  // Mode 1 writes attributes 1 to 5, mode 2 the time stamp and the GUID, mode 3 the lines of mode
  // 1 plus the time stamp, and mode 4 the application and account values as well. An unknown mode
  // fails, and Callback1 then writes no accounting lines.
  switch (acct) {
    case 1:
      for (int i = 1; i <= 5; ++i) attr(i);
      break;
    case 2:
      out += SPjlLine("@PJL SET TIMESTAMP=\"", a[4], "\"\n");
      attr(5);
      break;
    case 3:
      for (int i = 1; i <= 5; ++i) attr(i);
      out += SPjlLine("@PJL SET TIMESTAMP=\"", a[4], "\"\n");
      break;
    case 4:
      for (int i = 1; i <= 6; ++i) attr(i);
      if (has7) attr(7);
      attr(8);
      attr(9);
      break;
    default:
      return FALSE;
  }
  *pOut = out;
  return TRUE;
}

// The job line opens the header, so it comes before the code set, comment and accounting lines.
// Without job accounting only the comment remains.
void Callback1(const Ctx& c) {
  if (c.state->iJobAccounting != 0) {
    WriteJobLine(c);
    if (c.state->iPjlEncoding == 1 || c.state->iPjlEncoding == 4) Write(c, "@PJL SET STRINGCODESET=UTF8\n");
  }
  WriteComment(c);
  if (c.state->iJobAccounting != 0) {
    std::string lines;
    if (BJobAccountingLines(c, &lines)) Write(c, lines);
  }
}

// ---- callback 3
void Callback3(const Ctx& c) {
  // Asks the spooler for the job afresh instead of using the PDEV's pJobInfo, and therefore frees
  // the block itself.
  JOB_INFO_2W* j = nullptr;
  if (c.pdevobj->hPrinter == nullptr || !CCVCommon::BGetJobInfo2(c.pdevobj->hPrinter, c.state->dwJobId, &j) || !j)
    return;
  std::string digits;
  VAppendDateTimeDigits(&digits, j->Submitted);
  LocalFree(j);
  std::string hex;
  // Writes each digit as the hex form of its ASCII code, which is 3 followed by the digit: "5"
  // becomes "35". The 14 digits of the time thus make 28 hex characters.
  for (char d : digits) {
    hex.push_back('3');
    hex.push_back(d);
  }
  Write(c, SPjlLine("@PJL DMINFO ASCIIHEX=\"0400040101020D10100115", hex, "\"\n"));
}

// ---- callback 5
DWORD DwKeptMode(const Ctx& c);

void Callback5(const Ctx& c) {
  // A job the printer keeps is filed under the name of its job-retention
  // commands (callback 44): the document's name would be a second job name
  // in the same header.
  std::string name;
  if (DwKeptMode(c) == 0 && BSafeInPlace(c, c.state->szDocName, CP_UTF8, &name))
    Write(c, SPjlLine("@PJL SET JOBNAME=\"", name, "\"\n"));
  JOB_INFO_2W* j = c.pdev->pJobInfo;
  if (j == nullptr) return;
  // A job held on the printer gets its user name from callback 43, so the line is left out here to
  // avoid a second one.
  if (!(c.pdm->dwJobRetentionInstalled == 0 || c.pdm->dwJobRetentionMode == 0)) return;
  // Works on a copy, since BUserText writes the sanitised name back into its argument and the job
  // info should keep the original.
  std::u16string user;
  if (j->pUserName != nullptr) {
    user = j->pUserName;
  } else {
    JOB_INFO_2W* fresh = nullptr;
    if (CCVCommon::BGetJobInfo2(c.pdevobj->hPrinter, c.state->dwJobId, &fresh) && fresh && fresh->pUserName) {
      user = fresh->pUserName;
    } else {
      // Takes at most 16 characters of the DEVMODE's user name, and is reached only when neither
      // the stored nor the fresh job info has one.
      user = std::u16string(c.pdm->szUserName, std::min<size_t>(16, std::char_traits<char16_t>::length(c.pdm->szUserName)));
      if (user.empty()) user = u"UNTITLED";
    }
    if (fresh) LocalFree(fresh);
  }
  user.push_back(0);
  std::string text;
  if (BUserText(c, user.data(), &text)) Write(c, SPjlLine("@PJL SET USERNAME=\"", text, "\"\n"));
}

// ---- callbacks 41 to 44: a job kept on the printer (job storage)
// The standard PJL job-retention commands, each at the place the printer
// description gives its callback: the hold mode and type, the PIN that
// locks a private or stored job, and the user and job names the printer
// files it under (the names the job-storage notice showed). Nothing for a
// job that is not kept. The PIN goes nowhere but into its line.
DWORD DwKeptMode(const Ctx& c) {
  // Returns a mode from 1 to 4, or 0 for a job that is not kept. CallbackHold uses the result as
  // an index into a table of five entries, so the upper bound has to match that table.
  const DWORD mode = c.pdm->dwJobRetentionMode;
  return c.pdm->dwJobRetentionInstalled != 0 && mode >= 1 && mode <= 4 ? mode : 0;
}

// A PIN locks the job: a private job or a stored job that asks for one.
bool BKeptWithPin(const Ctx& c, DWORD mode) {
  // A PIN of 0 means none, and the upper bound keeps the number within the four digits that
  // CallbackHoldKey prints.
  return (mode == 2 || mode == 4) && c.pdm->dwPinRequired != 0 && c.pdm->dwPin != 0 && c.pdm->dwPin <= 9999;
}

void CallbackHold(const Ctx& c, DWORD mode) {
  static const char* const kHold[] = {"", "PROOF", "ON", "ON", "STORE"};
  // Mode 2 is private even without a usable PIN, while mode 4 becomes private only with one. So
  // mode 3 gives ON with PUBLIC, and mode 4 with a PIN gives STORE with PRIVATE.
  const bool locked = mode == 2 || BKeptWithPin(c, mode);
  Write(c, std::string("@PJL SET HOLD=") + kHold[mode] + "\n@PJL SET HOLDTYPE=" + (locked ? "PRIVATE" : "PUBLIC") +
               "\n");
}

void CallbackHoldKey(const Ctx& c, DWORD mode) {
  if (!BKeptWithPin(c, mode)) return;
  char key[8];
  // Leading zeros are kept, because the PIN is typed as four digits: 42 is sent as "0042".
  snprintf(key, sizeof key, "%04u", (unsigned)c.pdm->dwPin);
  std::string line = std::string("@PJL SET HOLDKEY=\"") + key + "\"\n";
  Write(c, line);
  // Writing through a volatile pointer keeps the compiler from dropping the clearing of a buffer
  // that is not read again. The line built from the key is overwritten as well.
  volatile char* wipe = key;
  for (size_t i = 0; i < sizeof key; ++i) wipe[i] = 0;
  std::fill(line.begin(), line.end(), '\0');
}

// The first 16 characters of a name, safe for the PJL encoding.
std::u16string SPanelName(const Ctx& c, LPCWSTR psz) {
  // The cut comes before sanitising, so the limit applies to the characters of the original name.
  std::u16string name = std::u16string(psz != nullptr ? psz : u"").substr(0, CV_JOB_NAME_CCH - 1);
  name.push_back(0);
  CCVCommon::BSanitizePJLText(name.data(), c.encoding);
  // Building the result from c_str drops the extra null added above and whatever lies behind the
  // first null.
  return std::u16string(name.c_str());
}

void CallbackHoldUser(const Ctx& c) {
  // The name the user chose, or the name of the user who prints, in capitals.
  std::u16string user;
  JOB_INFO_2W* j = c.pdev->pJobInfo;
  // The job's own user name is used only when the user has not chosen another. It is put in
  // capitals for the letters a to z alone; a chosen name keeps its case.
  if (c.pdm->dwUserNameChosen == 0 && j != nullptr && j->pUserName != nullptr) {
    user = SPanelName(c, j->pUserName);
    for (char16_t& ch : user)
      if (ch >= u'a' && ch <= u'z') ch = char16_t(ch - u'a' + u'A');
  }
  if (user.empty()) user = SPanelName(c, c.pdm->szUserName);
  if (user.empty()) user = u"UNTITLED";
  std::string text;
  // The name is already sanitised by SPanelName, or is the fixed text, so only the conversion is
  // left to do.
  if (BToNarrow(user.c_str(), CP_UTF8, &text)) Write(c, SPjlLine("@PJL SET USERNAME=\"", text, "\"\n"));
}

void CallbackHoldJobName(const Ctx& c) {
  // The name the user chose, or the one made from the document.
  std::u16string job;
  if (c.pdm->dwJobStorageWord3032 == 1) job = SPanelName(c, c.pdm->szJobName);
  // Also reached when a chosen name is empty or has nothing left after sanitising.
  if (job.empty()) {
    WCHAR sz[CV_JOB_NAME_CCH] = {};
    JOB_INFO_2W* j = c.pdev->pJobInfo;
    // The document name comes from the job info when there is one, otherwise from the render
    // state. The encoding goes along because the result is not sanitised again here.
    CCVCommon::VMakeJobName(c.pdevobj->hPrinter, c.state->dwJobId,
                            j != nullptr && j->pDocument != nullptr ? j->pDocument : c.state->szDocName, sz,
                            c.encoding);
    sz[CV_JOB_NAME_CCH - 1] = 0;
    job = sz;
  }
  if (job.empty()) job = u"UNTITLED";
  std::string text;
  if (BToNarrow(job.c_str(), CP_UTF8, &text)) Write(c, SPjlLine("@PJL SET JOBNAME=\"", text, "\"\n"));
}

// ---- callback 25
float F(float v) { return v; }

// The size (tenths of a millimetre, portrait) of a paper of the printer's
// list by its number.
bool BPrinterPaperSize(HANDLE hPrinter, SHORT sPaper, LONG* plWidth, LONG* plLength) {
  PRINTER_INFO_2W* pInfo = nullptr;
  if (hPrinter == nullptr || !CCVCommon::BGetPrinterInfo2(hPrinter, nullptr, nullptr, &pInfo) || pInfo == nullptr)
    return false;
  // The name is copied so that the printer info can be freed before the paper queries.
  const std::u16string printer = pInfo->pPrinterName != nullptr ? pInfo->pPrinterName : u"";
  LocalFree(pInfo);
  DWORD cIds = 0, cSizes = 0;
  WORD* pIds = nullptr;
  POINT* pSizes = nullptr;
  bool found = false;
  if (CCVCommon::BGetPaperSizeIndices(printer.c_str(), u"LPT1:", nullptr, &cIds, &pIds) && pIds != nullptr &&
      CCVCommon::BGetPaperSizes(printer.c_str(), u"LPT1:", nullptr, &cSizes, &pSizes) && pSizes != nullptr) {
    // The two lists run in parallel: entry i of the sizes belongs to entry i of the numbers. The
    // loop stops at the shorter one and skips papers without a positive size.
    for (DWORD i = 0; i < cIds && i < cSizes && !found; ++i)
      if ((SHORT)pIds[i] == sPaper && pSizes[i].x > 0 && pSizes[i].y > 0) {
        *plWidth = pSizes[i].x;
        *plLength = pSizes[i].y;
        found = true;
      }
  }
  if (pIds != nullptr) LocalFree(pIds);
  if (pSizes != nullptr) LocalFree(pSizes);
  return found;
}

// Writes the page length and width in 1/720 inch. The two callback parameters only have to be
// present; their values are not used, and the size is worked out from the DEVMODE.
void Callback25(const Ctx& c, DWORD dwCount, PDWORD pdwParams) {
  if (dwCount != 2 || pdwParams == nullptr) return;
  RENDERSTATE* s = c.state;
  // (a previewed job's plot is the same job's plot without preview)
  bool bitmap = s->iRenderMode == 2;
  const PRIVATEDEVMODE* pdmSize = (c.pdm->sScaling != 100 && bitmap) ? nullptr : c.pdm;
  LONG w10 = 0, l10 = 0;
  CCVCommon::BGetPaperSizeForScaling(c.pdevobj->hPrinter, c.dm, c.dm->dmPaperSize, &w10, &l10, pdmSize);
  // Turns tenths of a millimetre into whole 1200 dpi pixels: 2100 by 2970 gives W = 9921 and L =
  // 14031.
  float W = std::trunc(F(F((float)w10 / 254.0f) * 1200.0f));
  float L = std::trunc(F(F((float)l10 / 254.0f) * 1200.0f));
  // A paper of the printer's own (no form of the spooler's, and a DEVMODE
  // that names it by its number alone) has no size there: the printer's
  // list of papers gives it.
  if (!(W > 0 && L > 0) && BPrinterPaperSize(c.pdevobj->hPrinter, c.dm->dmPaperSize, &w10, &l10)) {
    W = std::trunc(F(F((float)w10 / 254.0f) * 1200.0f));
    L = std::trunc(F(F((float)l10 / 254.0f) * 1200.0f));
  }
  int dir = c.settings->IGetBandDirection();
  // True when the paper's length runs along the page length: portrait with band direction 0, or
  // landscape with another direction. Otherwise the two sides change places below.
  bool R = (c.dm->dmOrientation == DMORIENT_PORTRAIT && dir == 0) || (c.dm->dmOrientation == DMORIENT_LANDSCAPE && dir != 0);
  double length = 0, width = 0;
  bool objectPrint = s->iRenderMode == 0;
  // Object printing onto another size uses that paper's dimensions. If they cannot be read, both
  // values stay 0 and no size lines are written.
  if (objectPrint && c.pdm->dwFitToOtherSize) {
    LONG fw = 0, fl = 0;
    if (CCVCommon::BGetPaperSizeForScaling(c.pdevobj->hPrinter, c.dm, c.pdm->sFitPaperSize, &fw, &fl, c.pdm) &&
        fw > 0 && fl > 0) {
      if (R) {
        length = std::trunc(fl / 254.0 * 720 + 2);
        width = std::trunc(fw / 254.0 * 720 + 1);
      } else {
        length = std::trunc(fw / 254.0 * 720 + 2);
        width = std::trunc(fl / 254.0 * 720 + 1);
      }
    }
  } else if (W > 0 && L > 0) {
    if (R) {
      // From pixels to 1/720 inch, with 2 units added to the length and 1 to the width. For 9921
      // by 14031 pixels this is 8418.6 + 2, cut to 8420, and 5952.6 + 1, cut to 5953.
      length = std::trunc(L / 1200.0 * 720 + 2);
      width = std::trunc(W / 1200.0 * 720 + 1);
    } else {
      length = std::trunc(W / 1200.0 * 720 + 2);
      width = std::trunc(L / 1200.0 * 720 + 1);
    }
  }
  // Only object printing scales the page here, after the rounding above: a factor of 0.5 turns a
  // length of 8420 into 4210.
  if (objectPrint && c.pdm->sScaling != 100) {
    length = std::trunc(length * c.pdm->flScalingFactor);
    width = std::trunc(width * c.pdm->flScalingFactor);
  }
  if (length > 0 && width > 0) {
    // With margins between pages removed the pages form one long sheet, so the custom length
    // replaces the page's. It is held in micrometres: 254000 / 25400 * 720 = 7200. Without one a
    // fixed length is sent.
    if (s->bRemoveMarginsBetweenPages)
      length = s->iCustomLength > 0 ? std::trunc(s->iCustomLength / 25400.0 * 720) : 2579528;
    Write(c, "@PJL SET PAPERLENGTH = " + std::to_string((long long)length) + " \n");
    if (s->bRemoveMarginsBetweenPages && s->iCustomWidth > 0) width = std::trunc(s->iCustomWidth / 25400.0 * 720);
    Write(c, "@PJL SET PAPERWIDTH = " + std::to_string((long long)width) + " \n");
  }
}

// ---- callbacks 28, 31, 39
std::string SetLine(const char* name, long long v) { return std::string("@PJL SET ") + name + " = " + std::to_string(v) + " \n"; }

void Callback28(const Ctx& c) {
  RENDERSTATE* s = c.state;
  // Margins are sent here only for clipped output; the casts cut fractions toward zero, so 42.9 is
  // sent as 42.
  if (!s->bClipMargins) return;
  Write(c, SetLine("TOPMARGIN", (long long)s->fClipTop) + SetLine("LEFTMARGIN", (long long)s->fClipLeft) +
               SetLine("RIGHTMARGIN", (long long)s->fClipRight) + SetLine("BOTTOMMARGIN", (long long)s->fClipBottom));
}

// Writes the full set of lines in each case and fills in neutral values where a group does not
// apply, so the printer is told every setting and keeps none from elsewhere.
void Callback31(const Ctx& c) {
  const PRIVATEDEVMODE* d = c.pdm;
  bool adv = c.settings->BHasAdvColorAdjustments();
  bool grey = d->dwPrintAsGray != 0;
  std::string out;
  // The channel values need both the advanced adjustments and a colour job; for a grey job or a
  // device without the adjustments they are sent as 0.
  if (adv && !grey) {
    out += SetLine("REDBRIGHTNESS", d->chRedBrightness) + SetLine("GREENBRIGHTNESS", d->chGreenBrightness) +
           SetLine("BLUEBRIGHTNESS", d->chBlueBrightness);
  } else {
    out += SetLine("REDBRIGHTNESS", 0) + SetLine("GREENBRIGHTNESS", 0) + SetLine("BLUEBRIGHTNESS", 0);
  }
  out += SetLine("LIGHTNESS", adv ? d->chLightness : 0);
  // The opposite case: the grey curve is taken from the DEVMODE only for a grey job. The defaults
  // place the three points at 25, 50 and 75 with no offset.
  if (adv && grey) {
    out += SetLine("GRAYHIGHLIGHTLEVEL", d->chGrayHighlight) + SetLine("GRAYHIGHLIGHTX", d->chGrayHighlightX) +
           SetLine("GRAYHIGHLIGHTY", d->chGrayHighlightY) + SetLine("GRAYMIDTONELEVEL", d->chGrayMidtone) +
           SetLine("GRAYMIDTONEX", d->chGrayMidtoneX) + SetLine("GRAYMIDTONEY", d->chGrayMidtoneY) +
           SetLine("GRAYSHADOWLEVEL", d->chGrayShadow) + SetLine("GRAYSHADOWX", d->chGrayShadowX) +
           SetLine("GRAYSHADOWY", d->chGrayShadowY);
  } else {
    out += SetLine("GRAYHIGHLIGHTLEVEL", 25) + SetLine("GRAYHIGHLIGHTX", 0) + SetLine("GRAYHIGHLIGHTY", 0) +
           SetLine("GRAYMIDTONELEVEL", 50) + SetLine("GRAYMIDTONEX", 0) + SetLine("GRAYMIDTONEY", 0) +
           SetLine("GRAYSHADOWLEVEL", 75) + SetLine("GRAYSHADOWX", 0) + SetLine("GRAYSHADOWY", 0);
  }
  Write(c, out);
}

void Callback39(const Ctx& c) {
  CRenderSettings* st = c.settings;
  CCVFormStore* pStore = CCVFormStore::PGetInstance();
  WCHAR szMargins[kOptionCch], szType[kOptionCch], sz[kOptionCch];
  // Borderless: a stored borderless form, or one of the description's own
  // borderless papers, which it gives no unprinted margin.
  BOOL B = pStore != nullptr && pStore->BIsBorderlessForm(c.pdm->sPaperSize, c.pdevobj->hPrinter);
  if (!B && st->IGetOption(u"PaperSize", sz) == 1 && CVIsBorderlessPaperKeyword(sz)) B = TRUE;
  BOOL haveWith = st->IGetOption(u"CVPrintWithMargins", szMargins) == 1;
  // Zero margins apply to borderless paper and to each margin option other than Standard. If the
  // option cannot be read, only the paper decides.
  BOOL Z = B || (haveWith && lstrcmpiW(szMargins, u"Standard") != 0);
  BOOL haveType = st->IGetOption(u"CVMarginType", szType) == 1;
  std::string out;
  if (Z) {
    out += SetLine("TOPMARGIN", 0) + SetLine("LEFTMARGIN", 0) + SetLine("RIGHTMARGIN", 0) + SetLine("BOTTOMMARGIN", 0);
  } else {
    LPCWSTR pszOption = nullptr;
    std::u16string text;
    // An explicit margin type wins over the input bin. One of the three known names points to the
    // option that holds the numbers; another value is itself taken as the margin text.
    if (haveType) {
      if (lstrcmpiW(szType, u"Extended") == 0) pszOption = u"CVPaperMarginValueExtended";
      else if (lstrcmpiW(szType, u"Normal") == 0) pszOption = u"CVPaperMarginValueNormal";
      else if (lstrcmpiW(szType, u"Small") == 0) pszOption = u"CVPaperMarginValueSmall";
      else text = szType;
    } else if (st->IGetOption(u"InputBin", sz) == 1) {
      pszOption = lstrcmpiW(sz, u"Sheet") == 0  ? u"CVPaperMarginValueSheet"
                  : lstrcmpiW(sz, u"Roll") == 0 ? u"CVPaperMarginValueRoll"
                                                : u"CVPaperMarginValueDefault";
    }
    // Copied into text at once, because sz is used again for later options. An option that cannot
    // be read leaves text empty and the margin lines out.
    if (pszOption != nullptr && st->IGetOption(pszOption, sz) == 1) text = sz;
    long long v[4];
    // A margin text that is not four numbers writes nothing.
    if (!text.empty() && BParseMarginText(text.c_str(), v))
      out += SetLine("TOPMARGIN", v[0]) + SetLine("LEFTMARGIN", v[1]) + SetLine("RIGHTMARGIN", v[2]) +
             SetLine("BOTTOMMARGIN", v[3]);
  }
  // Without a margin type the MARGINS line follows the paper and the margin option; with one it
  // follows the type alone, and a type outside the three names writes no such line.
  if (!haveType) {
    if (B) out += "@PJL SET MARGINS = NORMAL \n";
    else if (haveWith)
      out += lstrcmpiW(szMargins, u"NoMargins") == 0 ? "@PJL SET MARGINS = NOMARGINS \n" : "@PJL SET MARGINS = NORMAL \n";
  } else if (lstrcmpiW(szType, u"Extended") == 0) {
    out += "@PJL SET MARGINS = EXTENDED \n";
  } else if (lstrcmpiW(szType, u"Normal") == 0) {
    out += "@PJL SET MARGINS = NORMAL \n";
  } else if (lstrcmpiW(szType, u"Small") == 0) {
    out += "@PJL SET MARGINS = SMALL \n";
  }
  // Borderless paper decides the layout before the margin option is looked at. The clip layout is
  // announced only with the vector extension and otherwise falls back to STANDARD.
  if (B) {
    out += "@PJL SET MARGINLAYOUT = OVERSIZE \n";
  } else if (haveWith) {
    if (lstrcmpiW(szMargins, u"Standard") == 0) out += "@PJL SET MARGINLAYOUT = STANDARD \n";
    else if (lstrcmpiW(szMargins, u"OversizePaper") == 0) out += "@PJL SET MARGINLAYOUT = OVERSIZE \n";
    else if (lstrcmpiW(szMargins, u"Clip") == 0)
      out += c.state->bVectorExtension ? "@PJL SET MARGINLAYOUT = CLIPINSIDE \n" : "@PJL SET MARGINLAYOUT = STANDARD \n";
    else if (lstrcmpiW(szMargins, u"NoMargins") == 0 && st->IGetOption(u"CVBorderless", sz) == 1)
      out += lstrcmpiW(sz, u"AutoOn") == 0 ? "@PJL SET BORDERLESSMETHOD = CROP \n" : "@PJL SET BORDERLESSMETHOD = AUTOFIT \n";
  }
  Write(c, out);
}

}  // namespace

// Clears the result first, so a failure leaves it empty. Null fails, while an empty text succeeds
// with an empty result; callers rely on that difference.
BOOL BToNarrow(LPCWSTR psz, UINT uCodePage, std::string* pOut) {
  pOut->clear();
  if (psz == nullptr) return FALSE;
  if (*psz == 0) return TRUE;
  // The first call only measures. With a length of -1 the count includes the terminator, and
  // assign stops there.
  int n = WideCharToMultiByte(uCodePage, 0, psz, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return FALSE;
  std::vector<char> buf((size_t)n);
  if (WideCharToMultiByte(uCodePage, 0, psz, -1, buf.data(), n, nullptr, nullptr) <= 0) return FALSE;
  pOut->assign(buf.data());
  return TRUE;
}

// Shortens only the value, so the closing quote and the line end in the suffix are always kept.
std::string SPjlLine(const std::string& prefix, const std::string& value, const std::string& suffix) {
  std::string v = value;
  // Prefix, value and suffix share the limit of 999 bytes: the JOBNAME prefix takes 18 and its
  // suffix 2, which leaves 979 for the name. If prefix and suffix fill the line alone, the value
  // is dropped.
  size_t room = kLineMax > prefix.size() + suffix.size() ? kLineMax - prefix.size() - suffix.size() : 0;
  if (v.size() > room) {
    size_t n = room;
    // never cut inside a UTF-8 character
    while (n > 0 && (static_cast<unsigned char>(v[n]) & 0xC0) == 0x80) --n;
    v.resize(n);
  }
  return prefix + v + suffix;
}

void VAppendDateTimeDigits(std::string* pText, const SYSTEMTIME& st) {
  char sz[32];
  // The remainders bound each field, so the result is always 14 digits, year first, with leading
  // zeros: hour 7 becomes "07". Callback3 depends on this fixed length.
  snprintf(sz, sizeof sz, "%04u%02u%02u%02u%02u%02u", st.wYear % 10000u, st.wMonth % 100u, st.wDay % 100u,
           st.wHour % 100u, st.wMinute % 100u, st.wSecond % 100u);
  *pText += sz;
}

int ICommandCallbackWorker(PDEVOBJ pdevobj, DWORD dwCallbackId, DWORD dwCount, PDWORD pdwParams) {
  COemPdev* pdev = pdevobj != nullptr ? static_cast<COemPdev*>(pdevobj->pdevOEM) : nullptr;
  CRenderSettings* settings = pdev != nullptr ? pdev->pSettings : nullptr;
  // The tests run from left to right: a null pdevobj has already made settings null, so pdevobj is
  // not read in that case.
  if (settings == nullptr || settings->pState == nullptr || pdevobj->pPublicDM == nullptr ||
      settings->pDevmode == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  RENDERSTATE* s = settings->pState;
  // The encoding is an index into a table of five names; a value outside 0 to 4 falls back to the
  // first.
  LONG enc = s->iPjlEncoding >= 0 && s->iPjlEncoding < 5 ? s->iPjlEncoding : 0;
  Ctx c{pdevobj, pdev, settings, s, pdevobj->pPublicDM, settings->pDevmode, g_apszPjlEncoding[enc]};
  switch (dwCallbackId) {
    case 1:
      // The page count limits job-level commands to the first page, as for callbacks 3 and 5 and
      // the hold commands. The remaining callbacks write each time they are called.
      if (s->iPageCount == 1) Callback1(c);
      break;
    case 3:
      if (s->iPageCount == 1) Callback3(c);
      break;
    case 5:
      if (s->iPageCount == 1) Callback5(c);
      break;
    case 11: {
      std::string media;
      if (BSafeText(c, c.pdm->szUserMedia, CP_UTF8, &media)) Write(c, SPjlLine("@PJL SET MEDIAID  = \"", media, "\" \n"));
      break;
    }
    case 18:
      Write(c, SetLine("RESOLUTION", settings->scale.iDeviceResolution));
      break;
    case 25:
      Callback25(c, dwCount, pdwParams);
      break;
    case 28:
      Callback28(c);
      break;
    case 31:
      Callback31(c);
      break;
    case 39:
      Callback39(c);
      break;
    case 41:
    case 42:
    case 43:
    case 44: {
      // the job-start commands of a kept job, sent once
      const DWORD mode = DwKeptMode(c);
      // A mode of 0 must stop here, since the hold handlers expect a mode from 1 to 4.
      if (s->iPageCount != 1 || mode == 0) break;
      if (dwCallbackId == 41) CallbackHold(c, mode);
      else if (dwCallbackId == 42) CallbackHoldKey(c, mode);
      else if (dwCallbackId == 43) CallbackHoldUser(c);
      else CallbackHoldJobName(c);
      break;
    }
    case 20: {
      // the job's copy count, as many as the printer itself is to make
      DWORD copies = dwCount >= 1 && pdwParams != nullptr ? pdwParams[0] : 1;
      Write(c, "@PJL SET COPIES=" + std::to_string(pdev->DWPrinterCopies(copies)) + "\n");
      break;
    }
    default:
      break;
  }
  // Zero is returned for unknown numbers and after failures too; only the early exit above sets an
  // error code.
  return 0;
}
