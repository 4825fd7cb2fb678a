// The job store, for the parts of the platform that work on jobs' data (the
// GDI spool functions, the print-processor host) and for the cvx tool.
//
// A job is made by StartDocPrinterW: it gets an id, a record and a spool
// file "<spool>\PRINTERS\<id>.SPL" in the system folder, which WritePrinter
// fills; StartPagePrinter notes where each page's data begins. At
// EndDocPrinter a job whose queue has a print processor of its own goes to
// that processor on the printer's job thread (printproc.cpp), whatever its
// datatype. Where the printer starts printing at once (no
// PRINTER_ATTRIBUTE_QUEUED) a job goes there already while it is written:
// a RAW or TEXT job at the start of its document, its data read with
// ReadPrinter, which waits for the bytes still to come; an EMF job when its
// first page begins, its pages read as they are ended (the GDI spool
// functions wait for them). On a queue of the built-in processor a job of a RAW datatype
// ("RAW", "RAW [FF appended]", "RAW [FF auto]") goes straight to its port,
// and a job of any other datatype (the EMF datatypes "NT EMF 1.00x", "TEXT")
// keeps its spool file and waits in the queue until a despooler takes it
// (SetDespooler), which hands the printer's data to SendJobOutput.
// Layer: internal to the platform
#pragma once

#include <condition_variable>
#include <functional>
#include <string>
#include <vector>

#include "platform/spooler/winspool.h"

namespace cvx::spooler {

struct JobInfo {
  DWORD id = 0;
  std::u16string printer;
  std::u16string document;
  std::u16string datatype;
  std::u16string printProcessor;
  std::u16string parameters;
  std::u16string driver;
  std::u16string outputFile;        // DOC_INFO_1.pOutputFile, "" when none
  std::vector<BYTE> devmode;        // the job's DEVMODE (the handle's, else the printer's)
  DWORD status = 0;                 // JOB_STATUS_*
  DWORD totalPages = 0;
  uint64_t size = 0;                // bytes in the spool file
  uint64_t bytesPrinted = 0;        // bytes its port or output file took, once printed
  std::vector<uint64_t> pageOffsets;  // offset of each page's data in the spool file
  bool open = false;                // still being written (before EndDocPrinter)
  bool printed = false;             // its data reached the port
  std::string spoolFile;            // native path of the spool file
  std::u16string spoolFileW;        // the same in the Windows form
};

// A job of the current system folder; false when there is none.
bool GetJobInfo(DWORD jobId, JobInfo* out);
// The job a printer handle is writing (between StartDocPrinterW and
// EndDocPrinter/AbortPrinter), 0 when none.
DWORD JobOfHandle(HANDLE hPrinter);
// Jobs of a printer, in queue order, that are complete and not yet printed.
std::vector<DWORD> PendingJobs(const std::u16string& printer);
// The job the calling thread despools through a print processor, 0 when
// none: documents started meanwhile on that job's printer are its data.
DWORD DespoolingJob();
// Whether a datatype goes straight to the port.
bool IsRawDatatype(std::u16string_view datatype);

// Sends the printer data made for a job (a file, read whole) to the job's
// port or output file and marks the job printed. ERROR_SUCCESS or the
// Win32 error (the job then keeps its spool file and shows an error).
DWORD SendJobOutput(DWORD jobId, const std::string& dataFile);

// Takes complete jobs of non-RAW datatypes (called without the spooler's
// lock, on the thread that ended the document or resumed the job). Returns
// ERROR_SUCCESS when the job was printed. Pass an empty function to remove.
void SetDespooler(std::function<DWORD(DWORD jobId)> despooler);

// A wait for the changes made in this process to one job (its record saved
// or removed, bytes or a page spooled, a page despooled, a cancel); changes
// of other jobs do not wake it. It keeps every change from its making on,
// so one that comes between a look at the job and Wait is not missed:
//
//   JobChangeWait changes(jobId);
//   while (!done(job)) changes.Wait(1000);
//
// Changes that another process makes to the files are seen only by reading
// the job again (when Wait times out).
class JobChangeWait {
 public:
  explicit JobChangeWait(DWORD jobId);
  ~JobChangeWait();
  JobChangeWait(const JobChangeWait&) = delete;
  JobChangeWait& operator=(const JobChangeWait&) = delete;

  // True once the job changed since the wait was made or the last Wait
  // returned true; false when `timeoutMs` passed first.
  bool Wait(DWORD timeoutMs);

 private:
  friend void NoteJobChange(DWORD jobId);
  DWORD jobId_;
  bool changed_ = false;  // under the waits' lock
  std::condition_variable wake_;
};

// Waits until the print-processor host has no job thread running (every
// job it took has printed, failed or been cancelled).
void WaitForJobThreads();

// Keeps a printer's driver UI module loaded while it lives, so that the
// driver's document properties asked for meanwhile (DocumentPropertiesW, a
// printer DC's defaults) find it mapped instead of loading and unloading it
// at each call.
class DriverUiPin {
 public:
  explicit DriverUiPin(const std::u16string& printer);
  ~DriverUiPin();
  DriverUiPin(const DriverUiPin&) = delete;
  DriverUiPin& operator=(const DriverUiPin&) = delete;

 private:
  void* module_ = nullptr;
};

}  // namespace cvx::spooler
