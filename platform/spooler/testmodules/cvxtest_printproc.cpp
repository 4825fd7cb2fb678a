// A print processor for the spooler's tests: two datatypes, its own
// capabilities, and the five job exports. Its EnumPrintProcessorDatatypesW
// has the name of the spooler's call of the same name; the spooler must
// reach this one.
//
// Each export appends a line to "cvxtest_printproc.log" in the print-processor
// folder. A RAW job is copied to the printer the way a processor does it:
// the job's data read with ReadPrinter on "<printer>, Job <n>", written in
// chunks of 8 bytes with StartDocPrinterW/WritePrinter on the printer, once
// per copy ("COPIES=n;"); a read that fails is logged ("read failed
// <error>") and fails the job with its error. An EMF job is opened with the GDI spool functions
// and one line "page <n>" per page is written. Pause and cancel are looked at
// between chunks. Parameters for the tests: "HOLD=1;" signals the named event
// "cvxtest-printproc-step" after the first chunk and waits for
// "cvxtest-printproc-go"; a pause also signals "step" before it waits;
// "FAIL=1;" fails PrintDocumentOnPrintProcessor with ERROR_INVALID_DATA;
// "PLAY=1;" plays an EMF job's pages into the printer DC of the spool
// functions instead (one line "played <n>" each), resetting the DC with a
// page's DEVMODE when it differs from the page before ("reset <n>"); with
// "HOLD=1;" it signals "step" after the first page and waits for "go"; a
// cancel cancels the DC (CancelDC) from the controlling thread. "STREAM=1;"
// plays the pages into the printer DC as they come, without asking for the
// page count first: before it asks for each page it writes "want <n>" and
// signals "step", after it "played <n>"; the job's end is "end", a failure
// to get a page "failed <error>" (the job then fails with that error).
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/gdi/emfspool.h"
#include "platform/spooler/winspool.h"
#include "platform/windows.h"

namespace {

struct Processor {
  std::u16string printer, datatype, parameters, document;
  DWORD jobId = 0;
  DWORD copies = 1;
  bool hold = false, fail = false, play = false, stream = false;
  std::atomic<DWORD> status{0};  // 0x8 paused, 0x1 aborted
  std::atomic<HDC> dc{nullptr};  // the printer DC while pages are played
  HANDLE pause = nullptr;        // manual reset, set while not paused
  // A control's log line and its effect are one step for the job thread:
  // a test that reads "control <n>" in the log finds the job thread
  // acting on it (a control from another process comes on a thread of
  // the spooler's own).
  std::mutex controlling;
  std::u16string devmodeName;
  std::vector<BYTE> devmode;
};

std::string Utf8(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

void Log(const std::string& line) {
  // the job thread and a thread controlling the job write it at once
  static std::mutex writing;
  std::lock_guard<std::mutex> lock(writing);
  WCHAR dir[MAX_PATH] = {};
  DWORD needed = 0;
  if (!GetPrintProcessorDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(dir), sizeof dir, &needed)) return;
  std::u16string path = std::u16string(dir) + u"\\cvxtest_printproc.log";
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  SetFilePointer(f, 0, nullptr, FILE_END);
  std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(f);
}

// The decimal value of "KEY=value;" in a parameter string, -1 when absent.
long Parameter(std::u16string_view parameters, std::u16string_view key) {
  size_t start = 0;
  while (start < parameters.size()) {
    size_t end = parameters.find(u';', start);
    if (end == std::u16string_view::npos) break;
    std::u16string_view entry = parameters.substr(start, end - start);
    if (entry.size() > key.size() && entry.substr(0, key.size()) == key && entry[key.size()] == u'=') {
      long v = 0;
      for (char16_t c : entry.substr(key.size() + 1)) v = v * 10 + (c - u'0');
      return v;
    }
    start = end + 1;
  }
  return -1;
}

void Signal(const char16_t* name) {
  HANDLE e = OpenEventW(EVENT_ALL_ACCESS, FALSE, name);
  if (e) {
    SetEvent(e);
    CloseHandle(e);
  }
}

void WaitNamed(const char16_t* name) {
  HANDLE e = OpenEventW(EVENT_ALL_ACCESS, FALSE, name);
  if (e) {
    WaitForSingleObject(e, INFINITE);
    CloseHandle(e);
  }
}

// Waits while paused; true when the job was cancelled.
bool Stopped(Processor* p) {
  std::unique_lock<std::mutex> lock(p->controlling);
  if (p->status & 0x8) {
    Log("paused");
    Signal(u"cvxtest-printproc-step");
    lock.unlock();
    WaitForSingleObject(p->pause, INFINITE);
    lock.lock();
  }
  if (p->status & 0x1) {
    Log("aborted");
    return true;
  }
  return false;
}

bool Write(HANDLE printer, const void* data, DWORD size) {
  DWORD written = 0;
  return WritePrinter(printer, const_cast<void*>(data), size, &written) && written == size;
}

BOOL CopyRaw(Processor* p, LPWSTR dataName) {
  HANDLE printer = nullptr;
  if (!OpenPrinterW(p->printer.data(), &printer, nullptr)) return FALSE;
  std::u16string raw = u"RAW";
  DOC_INFO_1W doc{p->document.data(), nullptr, raw.data()};
  DWORD job = StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&doc));
  Log("startdoc " + std::to_string(job));
  if (!job) {
    ClosePrinter(printer);
    return FALSE;
  }
  bool first = true;
  DWORD failed = ERROR_SUCCESS;
  for (DWORD copy = 0; copy < p->copies && !failed; ++copy) {
    HANDLE data = nullptr;
    if (!OpenPrinterW(dataName, &data, nullptr)) break;
    char chunk[8];
    for (;;) {
      DWORD read = 0;
      if (!ReadPrinter(data, chunk, sizeof chunk, &read)) {
        failed = GetLastError();
        Log("read failed " + std::to_string(failed));
        break;
      }
      if (!read || Stopped(p)) break;
      Write(printer, chunk, read);
      Log("chunk");
      if (first && p->hold) {
        Signal(u"cvxtest-printproc-step");
        WaitNamed(u"cvxtest-printproc-go");
      }
      first = false;
    }
    ClosePrinter(data);
  }
  if (failed) {
    // what was written of the job is void
    AbortPrinter(printer);
    ClosePrinter(printer);
    SetLastError(failed);
    return FALSE;
  }
  EndDocPrinter(printer);
  ClosePrinter(printer);
  return TRUE;
}

bool SameDevmode(const DEVMODEW* a, const DEVMODEW* b) {
  if (!a || !b) return a == b;
  size_t n = a->dmSize + a->dmDriverExtra;
  return n == static_cast<size_t>(b->dmSize + b->dmDriverExtra) && memcmp(a, b, n) == 0;
}

// The job's spool file with its printer DC and the document started on it;
// null (the handle deleted) when they cannot be had.
HANDLE StartSpoolDocument(Processor* p, LPWSTR dataName, HDC* dc) {
  HANDLE spool = GdiGetSpoolFileHandle(p->printer.data(), reinterpret_cast<PDEVMODEW>(p->devmode.data()), dataName);
  if (!spool) return nullptr;
  *dc = GdiGetDC(spool);
  DOCINFOW doc{sizeof(DOCINFOW), p->document.c_str(), nullptr, nullptr, 0};
  if (!*dc || !GdiStartDocEMF(spool, &doc)) {
    Log("startdoc failed " + std::to_string(GetLastError()));
    GdiDeleteSpoolFileHandle(spool);
    return nullptr;
  }
  return spool;
}

// The pages through the printer DC, as a processor without layout does it.
BOOL PlayIntoDc(Processor* p, LPWSTR dataName) {
  HDC dc = nullptr;
  HANDLE spool = StartSpoolDocument(p, dataName, &dc);
  if (!spool) return FALSE;
  DWORD pages = GdiGetPageCount(spool);
  p->dc = dc;
  bool ok = true;
  for (DWORD i = 1; ok && i <= pages; ++i) {
    // once cancelled, the DC refuses what follows
    if (!(p->status & 0x1) && Stopped(p)) {
      p->dc = nullptr;
      GdiDeleteSpoolFileHandle(spool);  // the document is abandoned
      return TRUE;
    }
    PDEVMODEW current = nullptr, last = nullptr;
    if (GdiGetDevmodeForPage(spool, i, &current, &last) && last && current && !SameDevmode(current, last)) {
      ok = GdiResetDCEMF(spool, current);
      Log("reset " + std::to_string(i));
    }
    DWORD type = 0;
    HANDLE page = ok && GdiStartPageEMF(spool) ? GdiGetPageHandle(spool, i, &type) : nullptr;
    RECT all{0, 0, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES)};
    ok = page && GdiPlayPageEMF(spool, page, &all, nullptr, nullptr) && GdiEndPageEMF(spool, 0);
    if (!ok) break;
    Log("played " + std::to_string(i));
    if (i == 1 && p->hold) {
      Signal(u"cvxtest-printproc-step");
      WaitNamed(u"cvxtest-printproc-go");
    }
  }
  if (!ok && (p->status & 0x1)) Log("cancelled " + std::to_string(GetLastError()));
  ok = ok && GdiEndDocEMF(spool);
  p->dc = nullptr;
  GdiDeleteSpoolFileHandle(spool);
  return ok || (p->status & 0x1) ? TRUE : FALSE;
}

// The pages as the job's writer spools them, one after the other.
BOOL StreamIntoDc(Processor* p, LPWSTR dataName) {
  HDC dc = nullptr;
  HANDLE spool = StartSpoolDocument(p, dataName, &dc);
  if (!spool) return FALSE;
  DWORD error = ERROR_SUCCESS;
  for (DWORD i = 1;; ++i) {
    Log("want " + std::to_string(i));
    Signal(u"cvxtest-printproc-step");
    DWORD type = 0;
    HANDLE page = GdiGetPageHandle(spool, i, &type);
    if (!page) {
      error = GetLastError();
      Log(error == ERROR_NO_MORE_ITEMS ? std::string("end") : "failed " + std::to_string(error));
      break;
    }
    RECT all{0, 0, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES)};
    if (!GdiStartPageEMF(spool) || !GdiPlayPageEMF(spool, page, &all, nullptr, nullptr) || !GdiEndPageEMF(spool, 0)) {
      error = GetLastError();
      Log("failed to play " + std::to_string(i));
      break;
    }
    Log("played " + std::to_string(i));
  }
  if (error == ERROR_NO_MORE_ITEMS) {
    BOOL ok = GdiEndDocEMF(spool);
    GdiDeleteSpoolFileHandle(spool);
    return ok;
  }
  GdiDeleteSpoolFileHandle(spool);  // the document is abandoned
  SetLastError(error);
  return FALSE;
}

BOOL PlayEmf(Processor* p, LPWSTR dataName) {
  if (p->stream) return StreamIntoDc(p, dataName);
  if (p->play) return PlayIntoDc(p, dataName);
  HANDLE spool = GdiGetSpoolFileHandle(p->printer.data(), reinterpret_cast<PDEVMODEW>(p->devmode.data()), dataName);
  if (!spool) return FALSE;
  DWORD pages = GdiGetPageCount(spool);
  GdiDeleteSpoolFileHandle(spool);
  Log("pages " + std::to_string(pages));
  HANDLE printer = nullptr;
  if (!OpenPrinterW(p->printer.data(), &printer, nullptr)) return FALSE;
  DOC_INFO_1W doc{p->document.data(), nullptr, nullptr};
  if (!StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&doc))) {
    ClosePrinter(printer);
    return FALSE;
  }
  for (DWORD i = 1; i <= pages && !Stopped(p); ++i) {
    std::string line = "page " + std::to_string(i) + "\n";
    StartPagePrinter(printer);
    Write(printer, line.data(), static_cast<DWORD>(line.size()));
    EndPagePrinter(printer);
  }
  EndDocPrinter(printer);
  ClosePrinter(printer);
  return TRUE;
}

}  // namespace

CVX_EXPORT BOOL EnumPrintProcessorDatatypesW(LPWSTR pName, LPWSTR pPrintProcessorName, DWORD Level, LPBYTE pDatatypes,
                                             DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
  (void)pName;
  (void)pPrintProcessorName;
  static const char16_t kRaw[] = u"RAW";
  static const char16_t kEmf[] = u"NT EMF 1.008";
  const DWORD needed = 2 * sizeof(DATATYPES_INFO_1W) + sizeof kRaw + sizeof kEmf;
  *pcbNeeded = needed;
  *pcReturned = 0;
  if (Level != 1 || !pDatatypes || cbBuf < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  auto* list = reinterpret_cast<DATATYPES_INFO_1W*>(pDatatypes);
  auto* text = reinterpret_cast<WCHAR*>(pDatatypes + 2 * sizeof(DATATYPES_INFO_1W));
  memcpy(text, kRaw, sizeof kRaw);
  memcpy(text + 4, kEmf, sizeof kEmf);
  list[0].pName = text;
  list[1].pName = text + 4;
  *pcReturned = 2;
  return TRUE;
}

CVX_EXPORT DWORD GetPrintProcessorCapabilities(LPWSTR pValueName, DWORD dwAttributes, LPBYTE pData, DWORD nSize,
                                               LPDWORD pcbNeeded) {
  (void)pValueName;
  (void)dwAttributes;
  *pcbNeeded = sizeof(PRINTPROCESSOR_CAPS_1);
  if (!pData || nSize < sizeof(PRINTPROCESSOR_CAPS_1)) return ERROR_INSUFFICIENT_BUFFER;
  PRINTPROCESSOR_CAPS_1 caps{1, 0x3, REVERSE_PRINT, 42};
  memcpy(pData, &caps, sizeof caps);
  return ERROR_SUCCESS;
}

CVX_EXPORT HANDLE OpenPrintProcessor(LPWSTR pPrinterName, PPRINTPROCESSOROPENDATA od) {
  if (!pPrinterName || !od || !od->pDatatype) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::u16string datatype = od->pDatatype;
  std::string line = "open " + Utf8(pPrinterName) + "|" + Utf8(od->pPrinterName ? od->pPrinterName : u"") + "|" +
                     Utf8(datatype) + "|" + Utf8(od->pParameters ? od->pParameters : u"") + "|" +
                     Utf8(od->pDocumentName ? od->pDocumentName : u"") + "|" + std::to_string(od->JobId) + "|" +
                     (od->pDevMode ? Utf8(od->pDevMode->dmDeviceName) : std::string("no devmode"));
  Log(line);
  if (datatype != u"RAW" && datatype != u"NT EMF 1.008") {
    SetLastError(ERROR_INVALID_DATATYPE);
    return nullptr;
  }
  auto* p = new Processor;
  p->printer = pPrinterName;
  p->datatype = datatype;
  p->parameters = od->pParameters ? od->pParameters : u"";
  p->document = od->pDocumentName ? od->pDocumentName : u"";
  p->jobId = od->JobId;
  if (od->pDevMode) {
    auto* b = reinterpret_cast<const BYTE*>(od->pDevMode);
    p->devmode.assign(b, b + od->pDevMode->dmSize + od->pDevMode->dmDriverExtra);
  }
  long copies = Parameter(p->parameters, u"COPIES");
  if (copies > 0) p->copies = static_cast<DWORD>(copies);
  p->hold = Parameter(p->parameters, u"HOLD") == 1;
  p->fail = Parameter(p->parameters, u"FAIL") == 1;
  p->play = Parameter(p->parameters, u"PLAY") == 1;
  p->stream = Parameter(p->parameters, u"STREAM") == 1;
  p->pause = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  return p;
}

CVX_EXPORT BOOL PrintDocumentOnPrintProcessor(HANDLE hPrintProcessor, LPWSTR pDocumentName) {
  auto* p = static_cast<Processor*>(hPrintProcessor);
  Log("print " + Utf8(pDocumentName));
  if (p->fail) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  return p->datatype == u"RAW" ? CopyRaw(p, pDocumentName) : PlayEmf(p, pDocumentName);
}

CVX_EXPORT BOOL ControlPrintProcessor(HANDLE hPrintProcessor, DWORD Command) {
  auto* p = static_cast<Processor*>(hPrintProcessor);
  std::lock_guard<std::mutex> lock(p->controlling);
  Log("control " + std::to_string(Command));
  switch (Command) {
    case JOB_CONTROL_PAUSE:
      ResetEvent(p->pause);
      p->status |= 0x8;
      return TRUE;
    case JOB_CONTROL_CANCEL:
      p->status |= 0x1;
      // what the job thread does next on the printer DC fails
      if (HDC dc = p->dc) CancelDC(dc);
      [[fallthrough]];
    case JOB_CONTROL_RESUME:
      p->status &= ~0x8u;
      SetEvent(p->pause);
      return TRUE;
    default:
      return FALSE;
  }
}

CVX_EXPORT BOOL ClosePrintProcessor(HANDLE hPrintProcessor) {
  auto* p = static_cast<Processor*>(hPrintProcessor);
  Log("close");
  CloseHandle(p->pause);
  delete p;
  return TRUE;
}
