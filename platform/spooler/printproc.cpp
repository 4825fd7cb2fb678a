// The print-processor host: despools a queued job through its queue's print
// processor module on a thread of the job's own.
//
// One job of a printer prints at a time, from the end of its spooling, or
// while it is spooled on a queue that prints at once (see
// PrintsWhileSpooling): ReadPrinter then hands the processor a RAW or TEXT
// job's bytes as they are written, the GDI spool functions an EMF job's
// pages once its writer has ended each, and its output goes to the port
// once the job is complete. The job thread loads the processor
// from the print-processor folder, checks the job's datatype against the
// processor's EnumPrintProcessorDatatypesW, opens it with the job's
// PRINTPROCESSOROPENDATA, calls PrintDocumentOnPrintProcessor with the job's
// data name ("<printer>, Job <n>") and closes it. While it runs, printer
// documents the thread starts on the job's printer write into the job's
// output (see StartDocPrinterW); when the processor succeeds that output goes
// to the port whole, when it fails the job shows an error with its reason and
// keeps its data, and a cancelled job leaves nothing at the port.
// SetJobW pauses, resumes and cancels a running job through
// ControlPrintProcessor on the caller's thread; what another process asks
// of it reaches the job's record, where a watch of this process finds it
// (WatchControls), and so does a resume of a job of this process that has
// not begun printing, or of its printer (WatchHeldJobs).
#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include <chrono>
#include <mutex>

#include "platform/base/module.h"
#include "platform/base/paths.h"
#include "platform/base/wstring.h"
#include "platform/spooler/internal.h"
#include "platform/spooler/jobs.h"
#include "platform/testing.h"

namespace cvx::spooler {
namespace {

// A job whose processor is open: ControlPrintProcessor may reach it until
// ClosePrintProcessor.
struct Running {
  std::mutex mutex;
  HANDLE processor = nullptr;
  PFN_ControlPrintProcessor control = nullptr;
  // What it was told: JOB_STATUS_PAUSED while paused, JOB_STATUS_DELETING
  // once cancelled.
  DWORD told = 0;
};

std::mutex g_mutex;
std::condition_variable g_idle;
std::condition_variable g_noneRunning;
std::map<DWORD, std::shared_ptr<Running>> g_running;
bool g_watching = false;  // a thread hands the running processors what other processes ask
std::set<std::u16string> g_busyPrinters;  // lower-case names
std::set<std::u16string> g_recheck;       // busy printers that got a job meanwhile
int g_threads = 0;

thread_local DWORD t_despooling = 0;

// Jobs of this process that wait for a resume (see WatchHeldJobs), under
// g_mutex: the jobs the watch follows with their printers (lower-case
// names) and system folders, whether the watch runs, and whether it is to
// stop (the process ends).
struct HeldJob {
  std::u16string printer;
  std::string root;
};
std::map<DWORD, HeldJob> g_held;
bool g_heldWatching = false;
bool g_heldStop = false;
std::condition_variable g_heldChanged;

// Set when the process ends: the documents it still writes will not be
// ended, and no job printed while spooling begins any more.
bool g_exiting = false;  // under the spooler's lock

// A test's hold on the next despooled job after its first sheet side.
enum class Hold { kOff, kArmed, kHeld };
struct DespoolHold {
  std::mutex mutex;
  std::condition_variable changed;
  Hold state = Hold::kOff;
  DWORD job = 0;
};
DespoolHold g_hold;

std::u16string Key(std::u16string_view printer) {
  std::u16string k(printer);
  for (auto& c : k)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return k;
}

std::u16string Number(DWORD v) { return Widen(std::to_string(v)); }

// What the job thread needs of a job, taken when it starts printing.
struct JobStart {
  std::u16string printer, processor, datatype, parameters, document, outputFile;
  std::vector<BYTE> devmode;
};

// Whether a job may go to its print processor now: it is ready as far as
// its writing goes (complete, once the process ends), this process's to
// print, neither printed, held, printing, cancelled nor failed, and its
// printer is not paused. Lock held.
bool MayBeginPrinting(State& s, const JobRecord& j) {
  if (!ReadyToPrint(s, j) || (j.open && g_exiting) || j.delivered || !MayDespool(j)) return false;
  if (j.status & (JOB_STATUS_PAUSED | JOB_STATUS_PRINTING | JOB_STATUS_DELETING | JOB_STATUS_ERROR)) return false;
  if (IsBuiltinProcessor(j.printProcessor)) return false;
  const PrinterRecord* p = s.FindPrinter(j.printer);
  return p && !(p->status & PRINTER_STATUS_PAUSED);
}

// Marks a waiting job printing; false when it cannot print now.
bool BeginPrinting(DWORD jobId, JobStart* out) {
  Locked s;
  JobRecord* j = s->FindJob(jobId);
  if (!j || !MayBeginPrinting(*s, *j)) return false;
  PrinterRecord* p = s->FindPrinter(j->printer);
  // The record says which process despools the job: should it end before
  // the job does, the next process to start fails the job.
  JobRecord claimed = *j;
  StampThisProcess(claimed);
  claimed.despooling = true;
  claimed.statusText.clear();
  claimed.pagesPrinted = 0;
  if (SaveJob(*s, claimed) != ERROR_SUCCESS) return false;
  *j = std::move(claimed);
  std::string output = JobOutputPath(*s, jobId);
  int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd >= 0) close(fd);
  // In memory only: other processes see `despooling`.
  j->status |= JOB_STATUS_PRINTING;
  NoteJobChange(jobId);
  *out = JobStart{p->name, j->printProcessor, j->datatype, j->parameters, j->document, j->outputFile, j->devmode};
  return true;
}

// Ends a job the processor failed: the error shows with its reason, the data stays.
void FailJob(DWORD jobId, const std::u16string& reason) {
  Locked s;
  unlink(JobOutputPath(*s, jobId).c_str());
  JobRecord* j = s->FindJob(jobId);
  if (!j) return;
  if (j->status & JOB_STATUS_DELETING) {
    EraseJob(*s, jobId);
    return;
  }
  j->status = (j->status & ~JOB_STATUS_PRINTING) | JOB_STATUS_ERROR;
  j->statusText = reason;
  j->despooling = false;
  SaveJob(*s, *j);
}

// Ends a job its processor reports cancelled (the preview answered Cancel,
// or a cancel reached it): cancelled jobs leave the queue, as deleted ones
// do, and nothing of their output goes to the port.
void EndCancelledJob(DWORD jobId) {
  Locked s;
  if (s->FindJob(jobId)) EraseJob(*s, jobId);
}

std::u16string Failure(const std::u16string& processor, const char16_t* what, DWORD error) {
  std::u16string r = u"print processor " + processor + u": " + what;
  if (error) r += u" (error " + Number(error) + u")";
  return r;
}

// What the job's record asks of its processor: JOB_STATUS_PAUSED,
// JOB_STATUS_DELETING (a job that is gone counts as cancelled).
DWORD AskedOf(DWORD jobId) {
  Locked s;
  const JobRecord* j = s->FindJob(jobId);
  return j ? j->status & (JOB_STATUS_PAUSED | JOB_STATUS_DELETING) : JOB_STATUS_DELETING;
}

// The job's open processor, null once it is closed or when there is none.
std::shared_ptr<Running> FindRunning(DWORD jobId) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_running.find(jobId);
  return it == g_running.end() ? nullptr : it->second;
}

// Hands an open processor `command` unless it was told so already (the
// job's own process asks, and the watch finds the same in its record).
// The job's lock held.
void Tell(Running& running, DWORD command) {
  if (!running.processor) return;
  const DWORD told = command == JOB_CONTROL_CANCEL  ? running.told | JOB_STATUS_DELETING
                     : command == JOB_CONTROL_PAUSE ? running.told | JOB_STATUS_PAUSED
                                                    : running.told & ~JOB_STATUS_PAUSED;
  if (told == running.told) return;
  running.told = told;
  running.control(running.processor, command);
}

// Tells a job's open processor what its record asks of it and it was not
// told yet. The record is read under the job's lock: a command given in
// this process between the reading and the telling would otherwise be
// undone by the older reading (a pause followed by a resume nobody asked).
void TellProcessor(DWORD jobId) {
  std::shared_ptr<Running> running = FindRunning(jobId);
  if (!running) return;
  std::lock_guard<std::mutex> lock(running->mutex);
  const DWORD asked = AskedOf(jobId);
  Tell(*running, asked & JOB_STATUS_DELETING ? JOB_CONTROL_CANCEL
                 : asked & JOB_STATUS_PAUSED ? JOB_CONTROL_PAUSE
                                             : JOB_CONTROL_RESUME);
}

// While print processors of this process are open, a pause, a resume or a
// cancel another process saved to their jobs' records (which this process
// reads when it takes the spooler's lock) is looked for a few times a
// second and handed to them, whatever their jobs' writers and job threads
// wait for meanwhile.
void WatchControls() {
  for (;;) {
    std::vector<DWORD> ids;
    {
      std::unique_lock<std::mutex> lock(g_mutex);
      g_noneRunning.wait_for(lock, std::chrono::milliseconds(200), [] { return g_running.empty(); });
      if (g_running.empty()) {
        g_watching = false;
        --g_threads;
        g_idle.notify_all();
        return;
      }
      for (const auto& [id, running] : g_running) ids.push_back(id);
    }
    for (DWORD id : ids) TellProcessor(id);
  }
}

// Whether a job of this process waits for nothing but a resume: neither
// printed, printing, cancelled nor failed, while it or its printer is
// paused. Lock held.
bool Held(State& s, const JobRecord& j) {
  if (!OfThisProcess(j) || j.delivered || j.despooling) return false;
  if (j.status & (JOB_STATUS_PRINTING | JOB_STATUS_DELETING | JOB_STATUS_ERROR)) return false;
  if (j.status & JOB_STATUS_PAUSED) return true;
  const PrinterRecord* p = s.FindPrinter(j.printer);
  return p && (p->status & PRINTER_STATUS_PAUSED);
}

// The process that submits a job prints it, but a resume of the job or its
// printer from another process (or a cancel) reaches only their records,
// which this process reads when it takes the spooler's lock. While jobs of
// this process are held, their records are looked at a few times a second;
// a job no longer held is taken to print (RunJob, which passes over one
// that cannot print), one that is gone is dropped. A resume made in this
// process takes its jobs from the watch first (ClaimHeldJobs) and prints
// them itself.
void WatchHeldJobs() {
  for (;;) {
    std::vector<std::pair<DWORD, std::string>> ids;
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      for (const auto& [id, held] : g_held) ids.emplace_back(id, held.root);
    }
    std::vector<std::pair<DWORD, bool>> released;  // and whether the job is still there
    {
      Locked s;
      for (const auto& [id, root] : ids) {
        // (a process that moved to another system folder leaves its jobs there)
        const JobRecord* j = s->root == root ? s->FindJob(id) : nullptr;
        if (!j || !Held(*s, *j)) released.emplace_back(id, j != nullptr);
      }
    }
    std::vector<DWORD> resumed;
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      for (const auto& [id, there] : released)
        if (g_held.erase(id) && there) resumed.push_back(id);
    }
    for (DWORD id : resumed) RunJob(id);
    std::unique_lock<std::mutex> lock(g_mutex);
    if (g_heldStop || g_held.empty()) {
      g_heldWatching = false;
      g_heldChanged.notify_all();
      return;
    }
    g_heldChanged.wait_for(lock, std::chrono::milliseconds(200), [] { return g_heldStop; });
  }
}

// Notes the held jobs of this process on a printer for the watch. Called
// without the lock.
void NoteHeldJobs(const std::u16string& printer) {
  std::vector<DWORD> held;
  {
    Locked s;
    for (const JobRecord& j : s->jobs)
      if (cvx::base::EqualsNoCase(j.printer, printer) && Held(*s, j)) held.push_back(j.id);
  }
  for (DWORD id : held) NoteHeldJob(id, printer);
}

// Prints a job that has begun printing through its processor.
void Print(DWORD jobId, JobStart job) {
  std::u16string path = ProcessorPath(job.processor);
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) return FailJob(jobId, Failure(job.processor, u"cannot be loaded", GetLastError()));
  auto proc = [&](const char* name) { return reinterpret_cast<void (*)(void)>(GetProcAddress(module, name)); };
  auto enumerate = reinterpret_cast<PFN_EnumPrintProcessorDatatypesW>(proc("EnumPrintProcessorDatatypesW"));
  auto openProc = reinterpret_cast<PFN_OpenPrintProcessor>(proc("OpenPrintProcessor"));
  auto print = reinterpret_cast<PFN_PrintDocumentOnPrintProcessor>(proc("PrintDocumentOnPrintProcessor"));
  auto control = reinterpret_cast<PFN_ControlPrintProcessor>(proc("ControlPrintProcessor"));
  auto closeProc = reinterpret_cast<PFN_ClosePrintProcessor>(proc("ClosePrintProcessor"));
  if (!enumerate || !openProc || !print || !control || !closeProc) {
    FreeLibrary(module);
    return FailJob(jobId, Failure(job.processor, u"lacks the print-processor entry points", 0));
  }
  bool accepted = false;
  for (const auto& t : ProcessorModuleDatatypes(enumerate, job.processor))
    accepted = accepted || cvx::base::EqualsNoCase(t, job.datatype);
  if (!accepted) {
    FreeLibrary(module);
    return FailJob(jobId, Failure(job.processor, (u"does not take the datatype " + job.datatype).c_str(),
                                  ERROR_INVALID_DATATYPE));
  }

  std::u16string printer = job.printer;
  std::u16string dataName = job.printer + u", Job " + Number(jobId);
  PRINTPROCESSOROPENDATA open{};
  open.pDevMode = job.devmode.empty() ? nullptr : reinterpret_cast<PDEVMODEW>(job.devmode.data());
  open.pDatatype = job.datatype.data();
  open.pParameters = job.parameters.data();
  open.pDocumentName = job.document.data();
  open.JobId = jobId;
  open.pOutputFile = job.outputFile.empty() ? nullptr : job.outputFile.data();
  open.pPrinterName = printer.data();
  SetLastError(0);
  HANDLE handle = openProc(printer.data(), &open);
  if (!handle) {
    DWORD error = GetLastError();
    FreeLibrary(module);
    return FailJob(jobId, Failure(job.processor, u"refused the job", error));
  }
  auto running = std::make_shared<Running>();
  running->processor = handle;
  running->control = control;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_running[jobId] = running;
    if (!g_watching) {
      g_watching = true;
      ++g_threads;
      std::thread(WatchControls).detach();
    }
  }
  // A cancel or pause that came before the processor was open.
  TellProcessor(jobId);

  t_despooling = jobId;
  SetLastError(0);
  BOOL printed = print(handle, dataName.data());
  DWORD error = GetLastError();
  t_despooling = 0;

  {
    std::lock_guard<std::mutex> lock(running->mutex);
    closeProc(handle);
    running->processor = nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_running.erase(jobId);
    if (g_running.empty()) g_noneRunning.notify_all();
  }
  FreeLibrary(module);

  if (!printed && error == ERROR_PRINT_CANCELLED) return EndCancelledJob(jobId);
  if (!printed) return FailJob(jobId, Failure(job.processor, u"failed to print the job", error));
  std::string output;
  // A job printed while it was spooled goes to the port once it is complete
  // (a processor that took fewer pages than the job has is done before).
  JobChangeWait changes(jobId);
  for (;;) {
    {
      Locked s;
      output = JobOutputPath(*s, jobId);
      JobRecord* j = s->FindJob(jobId);
      if (!j) {
        // Deleted with its printer meanwhile.
        unlink(output.c_str());
        return;
      }
      if (j->status & JOB_STATUS_DELETING) {
        EraseJob(*s, jobId);
        return;
      }
      if (!j->open) {
        j->status &= ~(JOB_STATUS_PRINTING | JOB_STATUS_PAUSED);
        break;
      }
    }
    changes.Wait(1000);
  }
  SendJobOutput(jobId, output);
  unlink(output.c_str());
}

// Runs one job through its processor, start to end; false when the job
// could not begin.
bool Despool(DWORD jobId) {
  std::u16string queue;
  {
    Locked s;
    JobRecord* j = s->FindJob(jobId);
    if (!j) return false;
    queue = j->printer;
  }
  // One job of a printer at a time, whichever process prints it.
  PrinterDespoolLock printerLock(queue);
  JobStart job;
  if (!BeginPrinting(jobId, &job)) return false;
  StartJobOutput(jobId);
  Print(jobId, std::move(job));
  return true;
}

// The next job of a printer that can print now, 0 when none; the jobs in
// `refused` could not begin a moment ago and are passed over.
DWORD NextJob(const std::u16string& printer, const std::set<DWORD>& refused) {
  Locked s;
  PrinterRecord* p = s->FindPrinter(printer);
  if (!p || (p->status & PRINTER_STATUS_PAUSED) || IsBuiltinProcessor(p->printProcessor)) return 0;
  for (const JobRecord& j : s->jobs)
    if (cvx::base::EqualsNoCase(j.printer, printer) && !refused.count(j.id) && MayBeginPrinting(*s, j)) return j.id;
  return 0;
}

void JobThread(DWORD jobId, std::u16string printer) {
  // A job that cannot begin (its record cannot be saved) is not taken
  // again and again; it is tried anew when the printer is asked to look
  // at its jobs again.
  std::set<DWORD> refused;
  for (DWORD id = jobId;;) {
    if (id && !Despool(id)) refused.insert(id);
    id = NextJob(printer, refused);
    if (id) continue;
    // A job passed over because it or the printer was paused meanwhile
    // (from another process too) prints once it is resumed.
    NoteHeldJobs(printer);
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_recheck.erase(Key(printer))) {
      refused.clear();
      continue;
    }
    g_busyPrinters.erase(Key(printer));
    --g_threads;
    g_idle.notify_all();
    return;
  }
}

}  // namespace

std::string JobOutputPath(const State& state, DWORD jobId) {
  std::string path = JobDataPath(state, jobId);
  return path.substr(0, path.size() - 4) + ".OUT";
}

DWORD DespoolingJob() { return t_despooling; }

void StartProcessorJob(DWORD jobId) {
  std::u16string printer;
  {
    Locked s;
    JobRecord* j = s->FindJob(jobId);
    if (!j) return;
    printer = j->printer;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  // A printer prints one job at a time; its thread takes the next one.
  if (!g_busyPrinters.insert(Key(printer)).second) {
    g_recheck.insert(Key(printer));
    return;
  }
  ++g_threads;
  std::thread(JobThread, jobId, printer).detach();
}

void ControlProcessorJob(DWORD jobId, DWORD command) {
  std::shared_ptr<Running> running = FindRunning(jobId);
  if (!running) return;
  std::lock_guard<std::mutex> lock(running->mutex);
  Tell(*running, command);
}

void NoteHeldJob(DWORD jobId, const std::u16string& printer) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_heldStop) return;
  g_held[jobId] = HeldJob{Key(printer), cvx::base::SystemRoot()};
  if (g_heldWatching) return;
  g_heldWatching = true;
  std::thread(WatchHeldJobs).detach();
}

void ClaimHeldJobs(DWORD jobId, std::u16string_view printer) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (jobId) {
    g_held.erase(jobId);
    return;
  }
  const HeldJob claimed{Key(printer), cvx::base::SystemRoot()};
  for (auto it = g_held.begin(); it != g_held.end();) {
    const bool same = it->second.printer == claimed.printer && it->second.root == claimed.root;
    it = same ? g_held.erase(it) : std::next(it);
  }
}

void DespooledSideEnded(DWORD jobId) {
  std::unique_lock<std::mutex> lock(g_hold.mutex);
  if (g_hold.state != Hold::kArmed) return;
  g_hold.state = Hold::kHeld;
  g_hold.job = jobId;
  g_hold.changed.notify_all();
  g_hold.changed.wait(lock, [] { return g_hold.state != Hold::kHeld; });
}

void WaitForJobThreads() {
  std::unique_lock<std::mutex> lock(g_mutex);
  g_idle.wait(lock, [] { return g_threads == 0; });
}

namespace {

// The process ends with documents it has not ended: they are given up as
// their documents would be when the process goes. The jobs its job threads
// print while they are spooled are cancelled instead of waiting for pages
// that will never come; those not printing yet are dropped.
void AbandonUnfinishedDocuments() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_threads == 0) return;
  }
  std::vector<DWORD> cancel;
  {
    Locked s;
    g_exiting = true;
    // Every one of them: a job that waits behind the printer's current one
    // would otherwise be taken when that one ends, and refused.
    std::vector<DWORD> unfinished;
    for (const JobRecord& j : s->jobs)
      if (j.open && OfThisProcess(j)) unfinished.push_back(j.id);
    for (DWORD id : unfinished)
      if (JobRecord* j = s->FindJob(id); j && AbandonDocument(*s, *j)) cancel.push_back(id);
  }
  for (DWORD id : cancel) ControlProcessorJob(id, JOB_CONTROL_CANCEL);
}

}  // namespace

namespace {

// The print-processor host and the print-UI host run inside the program's
// own process, on detached threads: a job still printing, or a request still
// being answered, when the program ends runs in modules and on static objects
// that the process tears down (the driver UI's session list, the packing
// state of the plug-in). The thread that ends the process therefore lets
// them finish first, as a spooler of its own would after the program has
// gone. Its thread-local objects are
// destroyed before any object of static storage duration, so the wait comes
// before the first static destructor of any module. The object lives on the
// thread that loads this library, the program's first thread; a child made
// by fork has no job threads of its own and does not wait.
class ExitWait {
 public:
  ExitWait() : pid_(getpid()) {}
  ~ExitWait() {
    if (getpid() != pid_) return;
    {
      // a job a test holds after its first side goes on
      std::lock_guard<std::mutex> lock(g_hold.mutex);
      g_hold.state = Hold::kOff;
      g_hold.changed.notify_all();
    }
    {
      // jobs still held wait in the queue for whoever resumes them
      std::unique_lock<std::mutex> lock(g_mutex);
      g_heldStop = true;
      g_heldChanged.notify_all();
      g_heldChanged.wait(lock, [] { return !g_heldWatching; });
    }
    AbandonUnfinishedDocuments();
    WaitForJobThreads();
    WaitForPrintUIHosts();
  }
  void Arm() {}

 private:
  pid_t pid_;
};
thread_local ExitWait t_exitWait;
const bool kExitWaitArmed = [] {
  t_exitWait.Arm();
  return true;
}();

}  // namespace

}  // namespace cvx::spooler

namespace cvx::testing {

void HoldDespool() {
  std::lock_guard<std::mutex> lock(cvx::spooler::g_hold.mutex);
  cvx::spooler::g_hold.state = cvx::spooler::Hold::kArmed;
  cvx::spooler::g_hold.job = 0;
}

DWORD WaitForDespoolHeld(unsigned seconds) {
  std::unique_lock<std::mutex> lock(cvx::spooler::g_hold.mutex);
  cvx::spooler::g_hold.changed.wait_for(lock, std::chrono::seconds(seconds),
                                        [] { return cvx::spooler::g_hold.state != cvx::spooler::Hold::kArmed; });
  return cvx::spooler::g_hold.state == cvx::spooler::Hold::kHeld ? cvx::spooler::g_hold.job : 0;
}

void ReleaseDespool() {
  std::lock_guard<std::mutex> lock(cvx::spooler::g_hold.mutex);
  cvx::spooler::g_hold.state = cvx::spooler::Hold::kOff;
  cvx::spooler::g_hold.changed.notify_all();
}

}  // namespace cvx::testing
