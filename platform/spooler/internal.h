// Pieces shared by the spooler's source files: printer handles and the
// packing of records into callers' buffers.
// Layer: internal to platform/spooler
#pragma once

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/spooler/jobs.h"
#include "platform/spooler/store.h"

namespace cvx::unidrv {
class PrinterDescription;
}

namespace cvx::spooler {

enum class HandleKind { Server, Printer, Job };

struct PrinterHandle {
  HandleKind kind = HandleKind::Printer;
  std::string root;        // system folder at open time
  uint64_t serial = 0;     // the printer (Printer and Job kinds)
  ACCESS_MASK access = 0;  // granted rights
  std::vector<BYTE> devmode;  // PRINTER_DEFAULTS.pDevMode, validated copy
  std::u16string datatype;    // PRINTER_DEFAULTS.pDatatype
  DWORD jobId = 0;            // document in progress, or the job of a Job handle
  bool inPage = false;
  int spoolFd = -1;           // open spool file of the document in progress
  uint64_t readPos = 0;       // ReadPrinter position of a Job handle
  bool despool = false;       // the document writes into the output of the job `jobId` a processor despools
  std::chrono::steady_clock::time_point savedAt{};  // when the spooling job's record was last written
};

// The handle's record (lock held); nullptr with the thread error set to
// ERROR_INVALID_HANDLE when it is not a live handle of this system folder.
PrinterHandle* FindHandle(State& state, HANDLE handle);
// The printer of a Printer or Job handle; nullptr (ERROR_INVALID_HANDLE) for
// a server handle or a printer that was deleted.
PrinterRecord* HandlePrinter(State& state, PrinterHandle* handle);
// Whether the handle may change the printer (administrative rights and not
// in standard-user mode).
bool CanAdminister(const PrinterHandle& handle);

// A DEVMODE handed in by a caller: checks dmSize/dmDriverExtra and copies
// the whole record, a shorter public part brought to full size (dmSize
// updated, missing fields zero). False for a record whose sizes make no
// sense.
bool CopyDevmode(const DEVMODEW* dm, std::vector<BYTE>* out);

// Removes a printer with its file, registry key and jobs (lock held); the
// record is gone afterwards.
DWORD RemovePrinter(State& state, PrinterRecord* printer);

// The default DEVMODE of a printer: the driver's, or the description's when
// the driver UI cannot be loaded. Called without the lock.
std::vector<BYTE> DefaultDevmode(const std::u16string& printerName);
// The DEVMODE a printer uses when no other is given: the stored global one,
// else the driver's default. Called without the lock.
std::vector<BYTE> PrinterDevmode(const std::u16string& printerName);

// ---- packing records into a caller's buffer: fixed records first, then the
// strings and blobs they point to. Run the same fill twice: once measuring
// (no buffer), once writing.
class Packer {
 public:
  Packer(BYTE* buffer, size_t fixedSize) : buffer_(buffer), offset_(fixedSize) {}

  size_t Needed() const { return offset_; }
  bool Measuring() const { return buffer_ == nullptr; }

  LPWSTR Str(std::u16string_view text) {
    size_t bytes = (text.size() + 1) * sizeof(WCHAR);
    BYTE* p = Reserve(bytes, 2);
    if (p) {
      memcpy(p, text.data(), text.size() * sizeof(WCHAR));
      memset(p + text.size() * sizeof(WCHAR), 0, sizeof(WCHAR));
    }
    return reinterpret_cast<LPWSTR>(p);
  }
  LPWSTR StrOrNull(std::u16string_view text) { return text.empty() ? nullptr : Str(text); }
  // Entries, each terminated, then an empty one.
  LPWSTR MultiSz(const std::vector<std::u16string>& list) {
    std::u16string all;
    for (const auto& s : list) {
      all += s;
      all.push_back(0);
    }
    all.push_back(0);
    if (list.empty()) all.push_back(0);
    BYTE* p = Reserve(all.size() * sizeof(WCHAR), 2);
    if (p) memcpy(p, all.data(), all.size() * sizeof(WCHAR));
    return reinterpret_cast<LPWSTR>(p);
  }
  BYTE* Bytes(const void* data, size_t size, size_t align) {
    BYTE* p = Reserve(size, align);
    if (p && size) memcpy(p, data, size);
    return p;
  }

 private:
  BYTE* Reserve(size_t size, size_t align) {
    offset_ = (offset_ + align - 1) / align * align;
    BYTE* p = buffer_ ? buffer_ + offset_ : nullptr;
    offset_ += size;
    return p;
  }
  BYTE* buffer_;
  size_t offset_;
};

// Packs `count` records of `recordSize` bytes with `fill(packer, record, i)`.
// Fails with ERROR_INSUFFICIENT_BUFFER (and the size needed) when the buffer
// is too small.
template <class Fill>
BOOL PackRecords(size_t count, size_t recordSize, LPBYTE buffer, DWORD cbBuf, LPDWORD pcbNeeded, Fill fill) {
  Packer measure(nullptr, count * recordSize);
  std::vector<BYTE> scratch(recordSize ? recordSize : 1);
  for (size_t i = 0; i < count; ++i) fill(measure, scratch.data(), i);
  size_t needed = measure.Needed();
  if (needed > 0xFFFFFFFFu) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  if (pcbNeeded) *pcbNeeded = static_cast<DWORD>(needed);
  if (!buffer || cbBuf < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  memset(buffer, 0, needed);
  Packer pack(buffer, count * recordSize);
  for (size_t i = 0; i < count; ++i) fill(pack, buffer + i * recordSize, i);
  return TRUE;
}

}  // namespace cvx::spooler

namespace cvx::spooler {

// ---- ports
enum class PortKind {
  FilePath,    // a file path ("C:\out\x.prn", or a POSIX path): each job replaces the file
  FilePrompt,  // "FILE:": the output file comes from DOC_INFO_1.pOutputFile
  Tcp,         // "host:port": the job is sent to a listener there
  Device,      // LPT1:, COM1:, USB001, DOT4_001, 1394_1, ...: appended to a file of the ports folder
  Null,        // "NUL:": the job is discarded
};
struct PortTarget {
  PortKind kind = PortKind::Null;
  std::string path;  // FilePath and Device: native file
  std::string host;  // Tcp
  std::string service;
};
// False for a name that is no port (empty, control characters, ...).
bool ClassifyPort(State& state, std::u16string_view port, PortTarget* out);
// Sends a finished data file to a port (or to an output file when
// `outputFile` is not empty); the target receives the whole data or nothing.
// Called without the lock. Returns a Win32 error and a reason.
DWORD SendDataToPort(const PortTarget& target, const std::string& dataFile, const std::string& suffix,
                     std::string* reason);

// Where a job goes: the output file its document names, else its
// printer's port. Called with the lock.
DWORD TargetOf(State& s, const JobRecord& j, PortTarget* target);
// A file is written beside itself as "<file>.part<pid>-<n>", under a lock
// its writer holds until the part is renamed over the file. A part that
// nobody holds was left by a writer that ended before it finished (a
// killed process): it is no output, and this removes it. Called before
// each job written to a file port, and when a job's despooler is found to
// have ended.
void RemoveAbandonedParts(const PortTarget& target);

// A job's file output starts afresh: the file an earlier job left where
// this one goes (a file port, or the output file its document names) is
// removed, so that a job that fails leaves no older stream there that would
// pass for its own. Called, without the lock, by whoever holds the printer's
// despool lock for the job, before the job is despooled.
void StartJobOutput(DWORD jobId);

// ---- print processors
// The processors known to the spooler: "winprint" and those installed in the
// print-processor directory.
std::vector<std::u16string> PrintProcessorNames();
bool KnownPrintProcessor(std::u16string_view name);
// The datatypes a processor accepts; empty when it is unknown. Called
// without the lock (a processor module may be loaded to ask it).
std::vector<std::u16string> ProcessorDatatypes(std::u16string_view processor);
bool ProcessorAcceptsDatatype(std::u16string_view processor, std::u16string_view datatype);

// Valid printer, form and key names.
bool ValidPrinterName(std::u16string_view name);

}  // namespace cvx::spooler

namespace cvx::spooler {
// PRINTPROCESSOR_CAPS_1 of a processor for a datatype. Called without the lock.
bool ProcessorCaps(std::u16string_view processor, std::u16string_view datatype, PRINTPROCESSOR_CAPS_1* caps);
}  // namespace cvx::spooler

namespace cvx::spooler {
// Print processors installed in the print-processor directory (loaded to ask).
std::vector<std::u16string> InstalledProcessorDatatypes(std::u16string_view processor);
bool InstalledProcessorCaps(std::u16string_view processor, std::u16string_view datatype, PRINTPROCESSOR_CAPS_1* caps);
// The datatypes a loaded processor enumerates through its export.
std::vector<std::u16string> ProcessorModuleDatatypes(PFN_EnumPrintProcessorDatatypesW enumerate,
                                                     std::u16string_view processor);
// The Windows path of an installed processor's module.
std::u16string ProcessorPath(std::u16string_view processor);
// Whether `processor` is the spooler's own processor (it serves the RAW
// datatypes itself).
bool IsBuiltinProcessor(std::u16string_view processor);
// Prints the complete jobs of a printer that wait (after it was resumed).
void RunPendingJobs(const std::u16string& printer);
// Whether a job goes to its print processor while it is still being
// written: on a queue that starts printing at once (its printer lacks
// PRINTER_ATTRIBUTE_QUEUED, "start printing after the last page is
// spooled") through a print processor of its own. The processor reads the
// job as it comes: a RAW or TEXT job's data from the start of its document
// (ReadPrinter waits for more), an EMF job's pages once its first page has
// begun (the GDI spool functions wait for them). Lock held.
bool PrintsWhileSpooling(State& s, const JobRecord& job);
// Whether a job may go to its print processor now as far as its writing
// goes: it is complete, or it prints while spooling. Lock held.
bool ReadyToPrint(State& s, const JobRecord& job);
// Removes a job with its files (lock held).
void EraseJob(State& s, DWORD id);
// Cancels a job (a cancel or delete of the job, a purge of its printer). A
// job still being written or being printed is marked deleting and whoever
// waits for it is woken: its writer, its print processor or the port finds
// out at its next step (a job another process writes or prints learns of it
// from its record, saved here; a record that cannot be saved leaves the job
// as it was, with the error in `error`). Any other job goes with its files.
// True when the job's print processor is to hear of it (ControlProcessorJob,
// after the lock is let go). Lock held.
bool CancelJob(State& s, DWORD id, DWORD* error);
// A document whose writing failed or was given up (AbortPrinter, ClosePrinter
// without EndDocPrinter): the job goes, unless its print processor has it
// already (it prints while spooling): it is then cancelled, and removed when
// the processor stops. True when the processor is to hear of it
// (ControlProcessorJob, after the lock is let go). Lock held.
bool AbandonDocument(State& s, JobRecord& job);

// The printer description of a printer's driver (its data file), read once
// per file version; null with the error. Called without the lock.
std::shared_ptr<const cvx::unidrv::PrinterDescription> PrinterModel(const std::u16string& printer, DWORD* error);
// While one lives, the descriptions this thread asks for (PrinterModel and
// the DEVMODE conversions the driver calls make) are found and checked
// against their files once, and kept until the outermost one ends: a
// driver's document-properties call asks for its printer's description
// with every DEVMODE it converts.
class DescriptionsHeld {
 public:
  DescriptionsHeld();
  ~DescriptionsHeld();
  DescriptionsHeld(const DescriptionsHeld&) = delete;
  DescriptionsHeld& operator=(const DescriptionsHeld&) = delete;
};

// ---- the printers' registry keys (mirror.cpp), called with the lock held
// after the change was saved. `withData` writes the printer data too.
void MirrorPrinter(const PrinterRecord& printer, bool withData);
void UnmirrorPrinter(const std::u16string& printer);
// Writes the value where the registry's copy is not the value as it stands.
void MirrorDataValue(const std::u16string& printer, const std::vector<std::u16string>& keyParts,
                     const DataValue& value);
void MirrorDeleteDataValue(const std::u16string& printer, const std::vector<std::u16string>& keyParts,
                           const std::u16string& name);
// Empty parts: every key of the printer's data.
void MirrorDeleteDataKey(const std::u16string& printer, const std::vector<std::u16string>& keyParts);

// ---- the print-processor host (printproc.cpp)
// Where a despooled job's printer data collects until it goes to the port.
std::string JobOutputPath(const State& state, DWORD jobId);
// The job the calling thread despools through a print processor, 0 when none.
DWORD DespoolingJob();
// Queues a job that is ready to print for its printer's job thread. Called
// without the lock.
void StartProcessorJob(DWORD jobId);
// JOB_CONTROL_PAUSE, _RESUME or _CANCEL for a job whose processor is open;
// nothing when it is not, or when the processor was told so already.
// Called without the lock.
void ControlProcessorJob(DWORD jobId, DWORD command);
// A job of this process that waits for a resume (it or its printer is
// paused): while it waits, a watch reads its record a few times a second
// and prints it once it is resumed, from another process too.
void NoteHeldJob(DWORD jobId, const std::u16string& printer);
// A resume in this process of job `jobId` (or, with 0, of every job of
// `printer`), which then prints them itself: the watch leaves them. Called
// with the lock, before the resume is made.
void ClaimHeldJobs(DWORD jobId, std::u16string_view printer);
// Prints a job that is ready, unless it or its printer is paused (it is
// then noted as held). Called without the lock.
DWORD RunJob(DWORD jobId);
// The driver ended a sheet side of job `jobId` it despools (the point
// where a test may hold the job, see cvx::testing::HoldDespool). Called
// without the lock.
void DespooledSideEnded(DWORD jobId);
// The name of built-in form `paperId` (DMPAPER number 1..118), "" when none.
std::u16string BuiltinFormName(int paperId);

// ---- the print-UI host (asyncnotify.cpp)
// Waits until no host thread is answering a request.
void WaitForPrintUIHosts();

// ---- the driver UI module of a printer (driverui.cpp). Each answers
// `*handled = false` when the printer's driver has no UI module that loads;
// the caller then answers from the printer description.
LONG DriverDocumentProperties(HWND hWnd, const std::u16string& printer, PDEVMODEW out, PDEVMODEW in, DWORD fMode,
                              bool* handled);
int DriverDeviceCapabilities(const std::u16string& printer, WORD capability, LPWSTR output, const DEVMODEW* devmode,
                             bool* handled);
BOOL DriverPrinterProperties(HWND hWnd, const std::u16string& printer, bool* handled);
}  // namespace cvx::spooler
