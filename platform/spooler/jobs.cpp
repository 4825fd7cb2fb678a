// Jobs: documents written with StartDocPrinterW/WritePrinter/EndDocPrinter,
// their records and spool files, delivery to the port, and the job calls.
#include "platform/spooler/jobs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include "platform/base/error.h"
#include "platform/base/paths.h"
#include "platform/base/sysinfo.h"
#include "platform/base/wstring.h"
#include "platform/base/wtime.h"
#include "platform/device/bidispl.h"
#include "platform/spooler/internal.h"

namespace cvx::spooler {
namespace {

constexpr std::chrono::milliseconds kSpoolingSaveInterval{250};

// Printed jobs stay listed (with their records, not their data) up to this
// number; the oldest go first.
const size_t kKeptPrintedJobs = 100;

std::mutex g_despoolerMutex;
std::function<DWORD(DWORD)>* g_despooler = nullptr;

std::function<DWORD(DWORD)> Despooler() {
  std::lock_guard<std::mutex> lock(g_despoolerMutex);
  return g_despooler ? *g_despooler : std::function<DWORD(DWORD)>();
}

std::u16string UserName() {
  WCHAR name[257] = {};
  DWORD n = 257;
  if (GetUserNameW(name, &n) && name[0]) return name;
  return u"user";
}

std::u16string MachineName() {
  WCHAR name[64] = {};
  DWORD n = 64;
  if (GetComputerNameW(name, &n) && name[0]) return u"\\\\" + std::u16string(name);
  return u"";
}

// The oldest printed jobs go first; those of another process that still
// runs stay until it has read how they ended.
void PrunePrinted(State& s) {
  size_t printed = 0;
  for (const JobRecord& j : s.jobs) printed += j.delivered ? 1 : 0;
  for (auto it = s.jobs.begin(); printed > kKeptPrintedJobs && it != s.jobs.end();) {
    if (it->delivered && (OfThisProcess(*it) || !ProcessRuns(*it))) {
      RemoveJobFiles(s, it->id);
      it = s.jobs.erase(it);
      --printed;
    } else {
      ++it;
    }
  }
}

bool LastByteIs(const std::string& path, char c) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  char last = 0;
  bool is = fstat(fd, &st) == 0 && st.st_size > 0 && pread(fd, &last, 1, st.st_size - 1) == 1 && last == c;
  close(fd);
  return is;
}

}  // namespace

DWORD TargetOf(State& s, const JobRecord& j, PortTarget* target) {
  PrinterRecord* p = s.FindPrinter(j.printer);
  if (!p) return ERROR_INVALID_PRINTER_NAME;
  if (!j.outputFile.empty()) {
    target->kind = PortKind::FilePath;
    target->path = cvx::base::NativePath(j.outputFile);
    return ERROR_SUCCESS;
  }
  return ClassifyPort(s, p->port, target) ? ERROR_SUCCESS : ERROR_UNKNOWN_PORT;
}

namespace {

// Sends a job's data (its spool file, or `dataFile`) to where the job goes.
DWORD Deliver(DWORD jobId, const std::string& dataFile) {
  PortTarget target;
  std::string data;
  std::string suffix;
  {
    Locked s;
    JobRecord* j = s->FindJob(jobId);
    if (!j) return ERROR_INVALID_PARAMETER;
    if (j->open || j->delivered || (j->status & JOB_STATUS_PRINTING)) return ERROR_INVALID_PRINTER_STATE;
    if (DWORD error = TargetOf(*s, *j, &target)) return error;
    if (!j->despooling) {
      // Should this process end while it sends, the next one to start fails the job.
      StampThisProcess(*j);
      j->despooling = true;
      if (DWORD error = SaveJob(*s, *j)) {
        j->despooling = false;
        return error;
      }
    }
    data = dataFile.empty() ? JobDataPath(*s, jobId) : dataFile;
    if (dataFile.empty() && cvx::base::EqualsNoCase(j->datatype, u"RAW [FF appended]")) suffix = "\f";
    if (dataFile.empty() && cvx::base::EqualsNoCase(j->datatype, u"RAW [FF auto]") && j->size > 0 &&
        !LastByteIs(data, '\f'))
      suffix = "\f";
    j->status = (j->status & ~JOB_STATUS_ERROR) | JOB_STATUS_PRINTING;
  }
  auto start = std::chrono::steady_clock::now();
  std::string reason;
  DWORD error = SendDataToPort(target, data, suffix, &reason);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  Locked s;
  JobRecord* j = s->FindJob(jobId);
  if (!j) return error;
  j->status &= ~JOB_STATUS_PRINTING;
  j->despooling = false;
  if (j->status & JOB_STATUS_DELETING) {
    EraseJob(*s, jobId);
    return error;
  }
  if (error) {
    j->status |= JOB_STATUS_ERROR;
    j->statusText = Widen(reason);
    SaveJob(*s, *j);
    return error;
  }
  j->status = JOB_STATUS_PRINTED;
  j->statusText.clear();
  j->delivered = true;
  struct stat sent;
  j->bytesPrinted = (stat(data.c_str(), &sent) == 0 ? static_cast<uint64_t>(sent.st_size) : 0) + suffix.size();
  // A job despooled through a print processor keeps the sheet sides its
  // driver sent; data sent as it is printed its pages.
  if (dataFile.empty() || j->pagesPrinted == 0) j->pagesPrinted = j->totalPages;
  j->time = static_cast<DWORD>(ms);
  unlink(JobDataPath(*s, jobId).c_str());
  SaveJob(*s, *j);
  PrunePrinted(*s);
  return ERROR_SUCCESS;
}

}  // namespace

DWORD RunJob(DWORD jobId) {
  bool raw = false, builtin = true, held = false;
  std::u16string printer;
  {
    Locked s;
    JobRecord* j = s->FindJob(jobId);
    if (!j || !ReadyToPrint(*s, *j) || j->delivered || (j->status & (JOB_STATUS_PRINTING | JOB_STATUS_DELETING)) ||
        !MayDespool(*j))
      return ERROR_SUCCESS;
    printer = j->printer;
    PrinterRecord* p = s->FindPrinter(j->printer);
    if ((j->status & JOB_STATUS_PAUSED) || (p && (p->status & PRINTER_STATUS_PAUSED))) {
      // this process's job prints once it is resumed, from wherever
      if (!OfThisProcess(*j)) return ERROR_SUCCESS;
      held = true;
    }
    raw = IsRawDatatype(j->datatype);
    builtin = IsBuiltinProcessor(j->printProcessor);
  }
  if (held) {
    NoteHeldJob(jobId, printer);
    return ERROR_SUCCESS;
  }
  if (!builtin) {
    StartProcessorJob(jobId);
    return ERROR_SUCCESS;
  }
  if (raw) {
    // One job of a printer at a time reaches its port, whichever process sends it.
    PrinterDespoolLock printerLock(printer);
    StartJobOutput(jobId);
    return Deliver(jobId, "");
  }
  auto despooler = Despooler();
  return despooler ? despooler(jobId) : ERROR_SUCCESS;  // waits in the queue
}

namespace {

// The handle's document in progress; the error when there is none.
JobRecord* HandleJob(State& s, PrinterHandle** handleOut, HANDLE hPrinter) {
  PrinterHandle* h = FindHandle(s, hPrinter);
  if (!h) return nullptr;
  if (h->kind != HandleKind::Printer) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  *handleOut = h;
  if (!h->jobId) {
    SetLastError(ERROR_SPL_NO_STARTDOC);
    return nullptr;
  }
  JobRecord* j = s.FindJob(h->jobId);
  if (!j || (j->status & (JOB_STATUS_DELETING | JOB_STATUS_DELETED))) {
    SetLastError(ERROR_PRINT_CANCELLED);
    return nullptr;
  }
  return j;
}

void CloseDocument(PrinterHandle* h) {
  if (h->spoolFd >= 0) close(h->spoolFd);
  h->spoolFd = -1;
  h->jobId = 0;
  h->inPage = false;
  h->despool = false;
}

// A document started on a print processor's job thread, on the printer of
// the job it despools: it is that job's printer data, not a job of its own.
// Returns the job id (0 with the error set), or nothing when the handle is
// on another printer.
std::optional<DWORD> StartDespoolDocument(HANDLE hPrinter, DWORD jobId) {
  Locked s;
  PrinterHandle* h = FindHandle(*s, hPrinter);
  PrinterRecord* p = HandlePrinter(*s, h);
  if (!p || h->kind != HandleKind::Printer) return std::nullopt;
  JobRecord* j = s->FindJob(jobId);
  if (!j || !cvx::base::EqualsNoCase(j->printer, p->name)) return std::nullopt;
  if (h->jobId) {
    SetLastError(ERROR_INVALID_PRINTER_STATE);
    return 0;
  }
  if (j->status & (JOB_STATUS_DELETING | JOB_STATUS_DELETED)) {
    SetLastError(ERROR_PRINT_CANCELLED);
    return 0;
  }
  int fd = open(JobOutputPath(*s, jobId).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) {
    SetLastError(cvx::base::ErrorFromErrno(errno));
    return 0;
  }
  h->jobId = jobId;
  h->spoolFd = fd;
  h->inPage = false;
  h->despool = true;
  return jobId;
}

DWORD Position(State& s, const JobRecord& job) {
  DWORD pos = 0;
  for (const JobRecord& j : s.jobs) {
    if (!cvx::base::EqualsNoCase(j.printer, job.printer)) continue;
    ++pos;
    if (j.id == job.id) return pos;
  }
  return 0;
}

void FillJob(Packer& pk, BYTE* out, DWORD level, const JobRecord& j, DWORD position) {
  if (level == 1) {
    auto* r = reinterpret_cast<JOB_INFO_1W*>(out);
    r->JobId = j.id;
    r->pPrinterName = pk.Str(j.printer);
    r->pMachineName = pk.Str(j.machine);
    r->pUserName = pk.Str(j.user);
    r->pDocument = pk.Str(j.document);
    r->pDatatype = pk.Str(j.datatype);
    r->pStatus = pk.StrOrNull(j.statusText);
    r->Status = j.status;
    r->Priority = j.priority;
    r->Position = position;
    r->TotalPages = j.totalPages;
    r->PagesPrinted = j.pagesPrinted;
    r->Submitted = j.submitted;
    return;
  }
  auto* r = reinterpret_cast<JOB_INFO_2W*>(out);
  r->JobId = j.id;
  r->pPrinterName = pk.Str(j.printer);
  r->pMachineName = pk.Str(j.machine);
  r->pUserName = pk.Str(j.user);
  r->pDocument = pk.Str(j.document);
  r->pNotifyName = pk.Str(j.notifyName);
  r->pDatatype = pk.Str(j.datatype);
  r->pPrintProcessor = pk.Str(j.printProcessor);
  r->pParameters = pk.Str(j.parameters);
  r->pDriverName = pk.Str(j.driver);
  r->pDevMode = j.devmode.empty() ? nullptr : reinterpret_cast<LPDEVMODEW>(pk.Bytes(j.devmode.data(), j.devmode.size(), 8));
  r->pStatus = pk.StrOrNull(j.statusText);
  r->pSecurityDescriptor = nullptr;
  r->Status = j.status;
  r->Priority = j.priority;
  r->Position = position;
  r->StartTime = 0;
  r->UntilTime = 0;
  r->TotalPages = j.totalPages;
  r->Size = static_cast<DWORD>(std::min<uint64_t>(j.size, 0xFFFFFFFFu));
  r->Submitted = j.submitted;
  r->Time = j.time;
  r->PagesPrinted = j.pagesPrinted;
}

}  // namespace

// ---------------------------------------------------------------- jobs.h

bool PrintsWhileSpooling(State& s, const JobRecord& job) {
  if (IsBuiltinProcessor(job.printProcessor)) return false;
  const PrinterRecord* p = s.FindPrinter(job.printer);
  return p && !(p->attributes & PRINTER_ATTRIBUTE_QUEUED);
}

bool ReadyToPrint(State& s, const JobRecord& job) {
  if (!job.open) return true;
  if (!PrintsWhileSpooling(s, job)) return false;
  // The processor reads a RAW or TEXT job's data with ReadPrinter, which
  // waits for what is still to come, from the start of the document; an
  // EMF job's pages from its first page on.
  return job.totalPages > 0 || IsRawDatatype(job.datatype) || cvx::base::EqualsNoCase(job.datatype, u"TEXT");
}

bool AbandonDocument(State& s, JobRecord& j) {
  if (!(j.status & JOB_STATUS_PRINTING)) {
    EraseJob(s, j.id);
    return false;
  }
  j.open = false;
  j.status = (j.status & ~JOB_STATUS_SPOOLING) | JOB_STATUS_DELETING;
  NoteJobChange(j.id);
  return true;
}

bool CancelJob(State& s, DWORD id, DWORD* error) {
  *error = ERROR_SUCCESS;
  JobRecord* j = s.FindJob(id);
  if (!j) return false;
  if (!j->open && !(j->status & JOB_STATUS_PRINTING)) {
    EraseJob(s, id);
    return false;
  }
  if (!OfThisProcess(*j)) {
    JobRecord updated = *j;
    updated.status |= JOB_STATUS_DELETING;
    if ((*error = SaveJob(s, updated)) != ERROR_SUCCESS) return false;
  }
  j->status |= JOB_STATUS_DELETING;
  NoteJobChange(id);
  return true;
}

void EraseJob(State& s, DWORD id) {
  RemoveJobFiles(s, id);
  s.jobs.erase(std::remove_if(s.jobs.begin(), s.jobs.end(), [&](const JobRecord& j) { return j.id == id; }),
               s.jobs.end());
}

void StartJobOutput(DWORD jobId) {
  Locked s;
  JobRecord* j = s->FindJob(jobId);
  PortTarget target;
  if (!j || TargetOf(*s, *j, &target) != ERROR_SUCCESS || target.kind != PortKind::FilePath) return;
  // A folder in the way stays: the job fails on it with its reason.
  struct stat st;
  if (lstat(target.path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) unlink(target.path.c_str());
}

bool IsRawDatatype(std::u16string_view datatype) {
  return cvx::base::EqualsNoCase(datatype, u"RAW") || cvx::base::EqualsNoCase(datatype, u"RAW [FF appended]") ||
         cvx::base::EqualsNoCase(datatype, u"RAW [FF auto]");
}

bool GetJobInfo(DWORD jobId, JobInfo* out) {
  Locked s;
  JobRecord* j = s->FindJob(jobId);
  if (!j) return false;
  *out = JobInfo{};
  out->id = j->id;
  out->printer = j->printer;
  out->document = j->document;
  out->datatype = j->datatype;
  out->printProcessor = j->printProcessor;
  out->parameters = j->parameters;
  out->driver = j->driver;
  out->outputFile = j->outputFile;
  out->devmode = j->devmode;
  out->status = j->status;
  out->totalPages = j->totalPages;
  out->size = j->size;
  out->bytesPrinted = j->bytesPrinted;
  out->pageOffsets = j->pageOffsets;
  out->open = j->open;
  out->printed = j->delivered;
  out->spoolFile = JobDataPath(*s, j->id);
  out->spoolFileW = s->spoolDirW + u"\\PRINTERS\\" + Widen(out->spoolFile.substr(out->spoolFile.rfind('/') + 1));
  return true;
}

DWORD JobOfHandle(HANDLE hPrinter) {
  Locked s;
  auto* h = FindHandle(*s, hPrinter);
  return h && h->kind == HandleKind::Printer ? h->jobId : 0;
}

std::vector<DWORD> PendingJobs(const std::u16string& printer) {
  Locked s;
  std::vector<DWORD> ids;
  for (const JobRecord& j : s->jobs)
    if (cvx::base::EqualsNoCase(j.printer, printer) && ReadyToPrint(*s, j) && !j.delivered && MayDespool(j))
      ids.push_back(j.id);
  return ids;
}

DWORD SendJobOutput(DWORD jobId, const std::string& dataFile) { return Deliver(jobId, dataFile); }

void SetDespooler(std::function<DWORD(DWORD jobId)> despooler) {
  std::lock_guard<std::mutex> lock(g_despoolerMutex);
  delete g_despooler;
  g_despooler = despooler ? new std::function<DWORD(DWORD)>(std::move(despooler)) : nullptr;
}

void RunPendingJobs(const std::u16string& printer) {
  for (DWORD id : PendingJobs(printer)) RunJob(id);
}

}  // namespace cvx::spooler

using namespace cvx::spooler;

extern "C" {

DWORD StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
  if (Level != 1) {
    SetLastError(ERROR_INVALID_LEVEL);
    return 0;
  }
  if (!pDocInfo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (DWORD despooled = DespoolingJob()) {
    if (auto id = StartDespoolDocument(hPrinter, despooled)) return *id;
  }
  const auto& di = *reinterpret_cast<DOC_INFO_1W*>(pDocInfo);
  std::u16string printerName, processor, datatype, driver, parameters;
  std::vector<BYTE> devmode;
  {
    Locked s;
    PrinterHandle* h = FindHandle(*s, hPrinter);
    PrinterRecord* p = HandlePrinter(*s, h);
    if (!p) return 0;
    if (h->kind != HandleKind::Printer) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    if (!(h->access & (PRINTER_ACCESS_USE | PRINTER_ACCESS_ADMINISTER))) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
    if (h->jobId) {
      SetLastError(ERROR_INVALID_PRINTER_STATE);
      return 0;
    }
    // The job would print without what is saved for the printer.
    if (DWORD error = p->DataError()) {
      SetLastError(error);
      return 0;
    }
    printerName = p->name;
    processor = p->printProcessor;
    driver = p->driver;
    parameters = p->parameters;
    devmode = h->devmode;
    datatype = di.pDatatype && *di.pDatatype ? di.pDatatype : !h->datatype.empty() ? h->datatype : p->datatype;
  }
  // The built-in processor lists the oldest EMF datatype but plays none of it.
  if (!ProcessorAcceptsDatatype(processor, datatype) ||
      (IsBuiltinProcessor(processor) && cvx::base::EqualsNoCase(datatype, u"NT EMF 1.003"))) {
    SetLastError(ERROR_INVALID_DATATYPE);
    return 0;
  }
  if (devmode.empty()) devmode = PrinterDevmode(printerName);
  std::u16string user = UserName();
  std::u16string machine = MachineName();
  std::u16string outputFile = di.pOutputFile ? di.pOutputFile : u"";

  DWORD id = 0;
  bool start = false;  // a queue that prints while spooling takes the job at once
  {
    Locked s;
    PrinterHandle* h = FindHandle(*s, hPrinter);
    PrinterRecord* p = HandlePrinter(*s, h);
    if (!p) return 0;
    if (h->jobId) {
      SetLastError(ERROR_INVALID_PRINTER_STATE);
      return 0;
    }
    PortTarget target;
    if (!ClassifyPort(*s, p->port, &target)) {
      SetLastError(ERROR_UNKNOWN_PORT);
      return 0;
    }
    if (target.kind == PortKind::FilePrompt && outputFile.empty()) {
      // There is nobody to ask for a file name.
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    if (!outputFile.empty() && cvx::base::NativePath(outputFile).empty()) {
      SetLastError(ERROR_INVALID_NAME);
      return 0;
    }
    // The state was brought up to the files when the lock was taken; a job id
    // whose files are there all the same (left by an older version) is skipped.
    id = s->nextJobId;
    for (struct stat st; id == 0 || s->FindJob(id) || stat(JobRecordPath(*s, id).c_str(), &st) == 0 ||
                         stat(JobDataPath(*s, id).c_str(), &st) == 0;)
      ++id;
    JobRecord job;
    job.id = id;
    StampThisProcess(job);
    job.printer = p->name;
    job.machine = machine;
    job.user = user;
    job.document = di.pDocName ? di.pDocName : u"";
    job.notifyName = user;
    job.datatype = datatype;
    job.printProcessor = processor;
    job.parameters = parameters;
    job.driver = driver;
    job.outputFile = outputFile;
    job.devmode = devmode;
    job.status = JOB_STATUS_SPOOLING;
    job.priority = p->defaultPriority ? p->defaultPriority : DEF_PRIORITY;
    GetSystemTime(&job.submitted);
    job.open = true;
    DWORD error = SaveMeta(*s, job.id + 1, s->defaultPrinter);
    if (error) {
      SetLastError(error);
      return 0;
    }
    s->nextJobId = job.id + 1;
    MakeDirs(s->JobsDir());
    int fd = open(JobDataPath(*s, job.id).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) {
      SetLastError(cvx::base::ErrorFromErrno(errno));
      return 0;
    }
    error = SaveJob(*s, job);
    if (error) {
      close(fd);
      RemoveJobFiles(*s, job.id);
      SetLastError(error);
      return 0;
    }
    h->jobId = job.id;
    h->spoolFd = fd;
    h->inPage = false;
    start = ReadyToPrint(*s, job);
    s->jobs.push_back(std::move(job));
  }
  if (start) RunJob(id);
  return id;
}

BOOL StartPagePrinter(HANDLE hPrinter) {
  DWORD start = 0;
  {
    Locked s;
    PrinterHandle* h = nullptr;
    JobRecord* j = HandleJob(*s, &h, hPrinter);
    if (!j) return FALSE;
    h->inPage = true;
    if (h->despool) return TRUE;
    j->pageOffsets.push_back(j->size);
    // A queue that prints while spooling takes an EMF job once its first
    // page has begun (after the application's start of the document is done).
    const bool ready = ReadyToPrint(*s, *j);
    ++j->totalPages;
    if (!ready && ReadyToPrint(*s, *j)) start = j->id;
  }
  if (start) RunJob(start);
  return TRUE;
}

BOOL WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  if (!pcWritten || (!pBuf && cbBuf)) return cvx::base::Fail(ERROR_INVALID_PARAMETER);
  *pcWritten = 0;
  Locked s;
  PrinterHandle* h = nullptr;
  JobRecord* j = HandleJob(*s, &h, hPrinter);
  if (!j) return FALSE;
  const char* data = static_cast<const char*>(pBuf);
  DWORD done = 0;
  while (done < cbBuf) {
    ssize_t n = write(h->spoolFd, data + done, cbBuf - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *pcWritten = done;
      if (!h->despool) j->size += done;
      return cvx::base::Fail(cvx::base::ErrorFromErrno(errno));
    }
    done += static_cast<DWORD>(n);
  }
  *pcWritten = done;
  if (h->despool) return TRUE;
  j->size += done;
  // A print processor reading the job as it is spooled waits for it.
  NoteJobChange(j->id);
  return TRUE;
}

BOOL EndPagePrinter(HANDLE hPrinter) {
  DWORD despooled = 0;
  {
    Locked s;
    PrinterHandle* h = nullptr;
    JobRecord* j = HandleJob(*s, &h, hPrinter);
    if (!j) return FALSE;
    h->inPage = false;
    if (!h->despool) {
      // Other processes learn how far the job has spooled from its record,
      // which lists every page: written at every page it made spooling a
      // long job cost the square of its pages, so it is written at most
      // every kSpoolingSaveInterval while pages come (and at EndDocPrinter).
      // This process sees every page at once.
      const auto now = std::chrono::steady_clock::now();
      if (h->savedAt != std::chrono::steady_clock::time_point{} && now - h->savedAt < kSpoolingSaveInterval) {
        NoteJobChange(j->id);
        return TRUE;
      }
      h->savedAt = now;
      DWORD error = SaveJob(*s, *j);
      return error ? cvx::base::Fail(error) : TRUE;
    }
    ++j->pagesPrinted;
    despooled = j->id;
  }
  NoteJobChange(despooled);
  DespooledSideEnded(despooled);
  return TRUE;
}

BOOL EndDocPrinter(HANDLE hPrinter) {
  DWORD jobId = 0;
  std::u16string statusPrinter;
  bool cancel = false;  // the job's print processor has it and is to stop
  DWORD failure = ERROR_SUCCESS;
  {
    Locked s;
    PrinterHandle* h = FindHandle(*s, hPrinter);
    if (!h) return FALSE;
    if (h->kind != HandleKind::Printer) return cvx::base::Fail(ERROR_INVALID_HANDLE);
    if (!h->jobId) return cvx::base::Fail(ERROR_SPL_NO_STARTDOC);
    jobId = h->jobId;
    bool despool = h->despool;
    bool closed = h->spoolFd < 0 || close(h->spoolFd) == 0;
    int closeErrno = errno;
    h->spoolFd = -1;
    CloseDocument(h);
    JobRecord* j = s->FindJob(jobId);
    if (despool) {
      // The job's thread delivers the output when its processor is done.
      if (!j || (j->status & (JOB_STATUS_DELETING | JOB_STATUS_DELETED))) return cvx::base::Fail(ERROR_PRINT_CANCELLED);
      return closed ? TRUE : cvx::base::Fail(cvx::base::ErrorFromErrno(closeErrno));
    }
    if (!j || (j->status & (JOB_STATUS_DELETING | JOB_STATUS_DELETED))) {
      if (j) cancel = AbandonDocument(*s, *j);
      failure = ERROR_PRINT_CANCELLED;
    } else if (!closed) {
      cancel = AbandonDocument(*s, *j);
      failure = cvx::base::ErrorFromErrno(closeErrno);
    } else if (j->document == u"UpdateNow2KJob" && j->size == 0) {
      // The empty job of this name asks the port side for the device's
      // status text: it refreshes the printer data CVSTSSTR and sends nothing.
      statusPrinter = j->printer;
      EraseJob(*s, jobId);
    } else {
      j->open = false;
      j->status &= ~JOB_STATUS_SPOOLING;
      DWORD error = SaveJob(*s, *j);
      if (error) {
        cancel = AbandonDocument(*s, *j);
        failure = error;
      }
    }
  }
  if (cancel) ControlProcessorJob(jobId, JOB_CONTROL_CANCEL);
  if (failure) return cvx::base::Fail(failure);
  if (!statusPrinter.empty()) {
    cvx::device::RefreshStatusString(statusPrinter.c_str());
    return TRUE;
  }
  DWORD error = RunJob(jobId);
  return error ? cvx::base::Fail(error) : TRUE;
}

BOOL AbortPrinter(HANDLE hPrinter) {
  DWORD jobId = 0;
  bool cancel = false;  // the job's print processor has it and is to stop
  {
    Locked s;
    PrinterHandle* h = FindHandle(*s, hPrinter);
    if (!h) return FALSE;
    if (h->kind != HandleKind::Printer) return cvx::base::Fail(ERROR_INVALID_HANDLE);
    if (!h->jobId) return cvx::base::Fail(ERROR_SPL_NO_STARTDOC);
    jobId = h->jobId;
    bool despool = h->despool;
    CloseDocument(h);
    if (despool) {
      // What the processor wrote of the document so far is void.
      truncate(JobOutputPath(*s, jobId).c_str(), 0);
      return TRUE;
    }
    JobRecord* j = s->FindJob(jobId);
    if (j) cancel = AbandonDocument(*s, *j);
  }
  if (cancel) ControlProcessorJob(jobId, JOB_CONTROL_CANCEL);
  return TRUE;
}

BOOL ReadPrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pNoBytesRead) {
  if (!pNoBytesRead || (!pBuf && cbBuf)) return cvx::base::Fail(ERROR_INVALID_PARAMETER);
  *pNoBytesRead = 0;
  // A job still being spooled is read as it comes: at the end of what is
  // written so far the read waits for more, for the end of the document (0
  // bytes then) or for the job to be cancelled, deleted or given up by its
  // writer (ERROR_PRINT_CANCELLED).
  DWORD jobId = 0;
  {
    Locked s;
    PrinterHandle* h = FindHandle(*s, hPrinter);
    if (!h) return FALSE;
    if (h->kind != HandleKind::Job) return cvx::base::Fail(ERROR_NOT_SUPPORTED);
    jobId = h->jobId;
  }
  JobChangeWait changes(jobId);
  for (;;) {
    {
      Locked s;
      PrinterHandle* h = FindHandle(*s, hPrinter);
      if (!h) return FALSE;
      JobRecord* j = s->FindJob(jobId);
      if (!j || (j->status & (JOB_STATUS_DELETING | JOB_STATUS_DELETED)))
        return cvx::base::Fail(ERROR_PRINT_CANCELLED);
      int fd = open(JobDataPath(*s, j->id).c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return cvx::base::Fail(cvx::base::ErrorFromErrno(errno));
      ssize_t n;
      do n = pread(fd, pBuf, cbBuf, static_cast<off_t>(h->readPos));
      while (n < 0 && errno == EINTR);
      int err = errno;
      close(fd);
      if (n < 0) return cvx::base::Fail(cvx::base::ErrorFromErrno(err));
      if (n > 0 || cbBuf == 0 || !j->open) {
        h->readPos += static_cast<uint64_t>(n);
        *pNoBytesRead = static_cast<DWORD>(n);
        return TRUE;
      }
    }
    // The writer's next bytes, its end or a cancel wake the wait; another
    // process's are found when the wait times out.
    changes.Wait(1000);
  }
}

BOOL GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded) {
  if (Level != 1 && Level != 2) return cvx::base::Fail(ERROR_INVALID_LEVEL);
  JobRecord job;
  DWORD position = 0;
  {
    Locked s;
    PrinterRecord* p = HandlePrinter(*s, FindHandle(*s, hPrinter));
    if (!p) return FALSE;
    JobRecord* j = s->FindJob(JobId);
    if (!j || !cvx::base::EqualsNoCase(j->printer, p->name)) return cvx::base::Fail(ERROR_INVALID_PARAMETER);
    job = *j;
    position = Position(*s, *j);
  }
  size_t size = Level == 1 ? sizeof(JOB_INFO_1W) : sizeof(JOB_INFO_2W);
  return PackRecords(1, size, pJob, cbBuf, pcbNeeded,
                     [&](Packer& pk, BYTE* out, size_t) { FillJob(pk, out, Level, job, position); });
}

BOOL EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf,
               LPDWORD pcbNeeded, LPDWORD pcReturned) {
  if (pcReturned) *pcReturned = 0;
  if (Level != 1 && Level != 2) return cvx::base::Fail(ERROR_INVALID_LEVEL);
  // Packed from the records themselves while the lock is held: a queue of
  // many jobs is not copied, DEVMODEs and all, for each call.
  Locked s;
  std::vector<const JobRecord*> list;
  PrinterRecord* p = HandlePrinter(*s, FindHandle(*s, hPrinter));
  if (!p) return FALSE;
  DWORD index = 0;
  for (const JobRecord& j : s->jobs) {
    if (!cvx::base::EqualsNoCase(j.printer, p->name)) continue;
    if (index >= FirstJob && list.size() < NoJobs) list.push_back(&j);
    ++index;
  }
  size_t size = Level == 1 ? sizeof(JOB_INFO_1W) : sizeof(JOB_INFO_2W);
  BOOL ok = PackRecords(list.size(), size, pJob, cbBuf, pcbNeeded, [&](Packer& pk, BYTE* out, size_t i) {
    FillJob(pk, out, Level, *list[i], FirstJob + static_cast<DWORD>(i) + 1);
  });
  if (ok && pcReturned) *pcReturned = static_cast<DWORD>(list.size());
  return ok;
}

BOOL SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command) {
  (void)pJob;
  if (Level != 0) return cvx::base::Fail(ERROR_INVALID_LEVEL);
  bool run = false, held = false;
  std::u16string printer;
  DWORD control = 0;  // for the job's print processor, when it runs
  {
    Locked s;
    PrinterHandle* h = FindHandle(*s, hPrinter);
    PrinterRecord* p = HandlePrinter(*s, h);
    if (!p) return FALSE;
    JobRecord* j = s->FindJob(JobId);
    if (!j || !cvx::base::EqualsNoCase(j->printer, p->name)) return cvx::base::Fail(ERROR_INVALID_PARAMETER);
    printer = j->printer;
    JobRecord updated = *j;
    switch (Command) {
      case JOB_CONTROL_PAUSE:
        if (j->delivered) return cvx::base::Fail(ERROR_INVALID_PRINTER_STATE);
        updated.status |= JOB_STATUS_PAUSED;
        control = JOB_CONTROL_PAUSE;
        // a job of this process that has not begun printing waits for a resume
        held = OfThisProcess(*j) && !(j->status & JOB_STATUS_PRINTING);
        break;
      case JOB_CONTROL_RESUME:
        updated.status &= ~JOB_STATUS_PAUSED;
        run = ReadyToPrint(*s, *j) && !j->delivered;
        control = JOB_CONTROL_RESUME;
        break;
      case JOB_CONTROL_RESTART:
        if (j->delivered) return cvx::base::Fail(ERROR_INVALID_PRINTER_STATE);
        updated.status &= ~(JOB_STATUS_ERROR | JOB_STATUS_PAUSED);
        updated.statusText.clear();
        run = ReadyToPrint(*s, *j);
        break;
      case JOB_CONTROL_CANCEL:
      case JOB_CONTROL_DELETE: {
        DWORD error = ERROR_SUCCESS;
        const bool tell = CancelJob(*s, JobId, &error);
        if (error) return cvx::base::Fail(error);
        if (!tell) return TRUE;
        control = JOB_CONTROL_CANCEL;
        break;
      }
      default:
        return cvx::base::Fail(ERROR_INVALID_PARAMETER);
    }
    if (control != JOB_CONTROL_CANCEL) {
      // Printing is a state of this process, not of the record.
      JobRecord stored = updated;
      stored.status &= ~JOB_STATUS_PRINTING;
      DWORD error = SaveJob(*s, stored);
      if (error) return cvx::base::Fail(error);
      *j = std::move(updated);
      // a held job resumed here prints on this thread (RunJob below)
      if (run) ClaimHeldJobs(JobId, printer);
    }
  }
  if (control) ControlProcessorJob(JobId, control);
  if (held) NoteHeldJob(JobId, printer);
  if (run) {
    DWORD error = RunJob(JobId);
    if (error) return cvx::base::Fail(error);
  }
  return TRUE;
}

}  // extern "C"
