// The spooler's state and its files (internal to platform/spooler and the
// cvx tool).
//
// Everything lives below the spool folder of the system folder,
// "<system directory>\spool" mapped through cvx::base::NativePath:
//   config/spooler.dat        next job id, default printer
//   config/drivers.dat        installed drivers
//   config/forms.dat          forms added with AddFormW
//   config/printers/*.printer one file per printer: settings, DEVMODEs and
//                             printer data (keys and values in their order)
//   PRINTERS/<id>.SHD, .SPL   job record and job data (spool file)
//   drivers/x64/3/            driver files (GetPrinterDriverDirectoryW + "\3")
//   prtprocs/x64/             print processors
//   ports/                    output of device ports (USB001, LPT1:, ...)
//   spooler.lock              the lock processes share (see Locked)
//   PRINTERS/<printer>.lock   held while a job of that printer is despooled
// Files are replaced atomically (new file, then rename). Several processes
// may work on one system folder at once: the state is loaded on first use,
// again whenever the system folder changes, and brought up to what other
// processes saved each time the lock is taken after they changed it.
// A file that fails its checks is left as it is and reported by Problems().
// Layer: internal to the platform
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/filestamp.h"
#include "platform/spooler/winspool.h"

namespace cvx::spooler {

struct DataValue {
  std::u16string name;
  DWORD type = 0;
  std::vector<BYTE> data;
  // The value's hex digits in the text of its record's file while they are
  // not decoded yet (only inside a record, see PrinterRecord::Data).
  std::string_view pendingHex;
};

// One key of printer data; subkeys and values keep the order they were made in.
struct DataKey {
  std::u16string name;
  std::vector<DataValue> values;
  std::vector<DataKey> keys;

  DataKey* FindKey(std::u16string_view keyName);
  DataValue* FindValue(std::u16string_view valueName);
};

// The names and numbers of a printer's record (what the printer-information
// levels report besides a DEVMODE).
struct PrinterFields {
  std::u16string name;
  std::u16string share;
  std::u16string port;
  std::u16string driver;
  std::u16string comment;
  std::u16string location;
  std::u16string sepFile;
  std::u16string printProcessor = u"winprint";
  std::u16string datatype = u"RAW";
  std::u16string parameters;
  DWORD attributes = PRINTER_ATTRIBUTE_LOCAL;
  DWORD priority = DEF_PRIORITY;
  DWORD defaultPriority = 0;
  DWORD startTime = 0;
  DWORD untilTime = 0;
  DWORD status = 0;
};

struct PrinterRecord : PrinterFields {
  std::vector<BYTE> devmode;      // global default (levels 2 and 8); empty: the driver's default
  std::vector<BYTE> userDevmode;  // the user's default (level 9); empty: none
  uint64_t serial = 0;            // identity for handles, not stored

  // The printer data: the unnamed root; its subkeys are the top-level keys.
  // A record read from its file has every key and value checked and named,
  // but decodes the values' bytes only when its data is first asked for
  // (most commands never look at them). In a process that follows the
  // other processes' saves, a record whose file is the one last found sound
  // (its stamp is noted, see LoadState) is read only up to its data, which
  // is read, checked and decoded from the file when first asked for, under
  // the same stamp before and after the read. Should that fail (the file was
  // changed behind the spooler's back, or damaged without a write), the data
  // is empty and DataError() says so: every reader of the data refuses with
  // it, and SavePrinter refuses such a record, so nothing stored is lost.
  DataKey& Data() {
    if (dataText_ || dataFile_) LoadPending();
    return data_;
  }
  const DataKey& Data() const {
    if (dataText_ || dataFile_) LoadPending();
    return data_;
  }
  // ERROR_SUCCESS, or ERROR_FILE_CORRUPT when the data could not be read
  // (DataProblem() tells why: "<file>: line <n>: <reason>").
  DWORD DataError() const {
    Data();
    return dataProblem_.empty() ? ERROR_SUCCESS : ERROR_FILE_CORRUPT;
  }
  const std::string& DataProblem() const { return dataProblem_; }
  // For the reader of the record's file: the tree with the values' digits
  // still in `text`.
  void SetPendingData(DataKey data, std::shared_ptr<const std::string> text) {
    data_ = std::move(data);
    dataText_ = std::move(text);
  }
  // The data still in its file, from `offset` (line `line`) to its end; the
  // file must still have `stamp`. A failure to read it takes the note of the
  // file's stamp away (`notes`), so that the next start reads it whole.
  struct DataInFile {
    std::string path, notes;
    cvx::base::FileStamp stamp;
    uint64_t offset = 0;
    int line = 0;
  };
  void SetDataInFile(DataInFile file) {
    data_ = DataKey{};
    dataText_.reset();
    dataFile_ = std::make_shared<const DataInFile>(std::move(file));
  }

 private:
  void LoadPending() const;

  mutable DataKey data_;
  mutable std::shared_ptr<const std::string> dataText_;  // the text pendingHex points into
  mutable std::shared_ptr<const DataInFile> dataFile_;
  mutable std::string dataProblem_;
};

struct DriverRecord {
  DWORD version = 3;
  std::u16string name;
  std::u16string environment;
  std::u16string driverPath;
  std::u16string dataFile;
  std::u16string configFile;
  std::u16string helpFile;
  std::vector<std::u16string> dependentFiles;
  std::u16string monitorName;
  std::u16string defaultDatatype;
  std::vector<std::u16string> previousNames;
  FILETIME date{};
  uint64_t driverVersion = 0;
  std::u16string manufacturer;
  std::u16string oemUrl;
  std::u16string hardwareId;
  std::u16string provider;
};

struct FormRecord {
  std::u16string name;
  DWORD flags = FORM_USER;
  SIZEL size{};
  RECTL area{};
};

// A job's DEVMODE. Jobs read together mostly share one, so the bytes are
// shared between copies of a record and never changed in place: a record
// is given a new DEVMODE whole.
class SharedBytes {
 public:
  SharedBytes() = default;
  SharedBytes(std::vector<BYTE> bytes)  // NOLINT: a record takes its bytes as it took the vector
      : p_(bytes.empty() ? nullptr : std::make_shared<const std::vector<BYTE>>(std::move(bytes))) {}
  explicit SharedBytes(std::shared_ptr<const std::vector<BYTE>> p) : p_(std::move(p)) {}
  bool empty() const { return !p_ || p_->empty(); }
  size_t size() const { return p_ ? p_->size() : 0; }
  const BYTE* data() const { return p_ ? p_->data() : nullptr; }
  const std::vector<BYTE>& bytes() const {
    static const std::vector<BYTE> kNone;
    return p_ ? *p_ : kNone;
  }
  operator const std::vector<BYTE>&() const { return bytes(); }  // NOLINT

 private:
  std::shared_ptr<const std::vector<BYTE>> p_;
};

struct JobRecord {
  DWORD id = 0;
  std::u16string printer;
  std::u16string machine;
  std::u16string user;
  std::u16string document;
  std::u16string notifyName;
  std::u16string datatype;
  std::u16string printProcessor;
  std::u16string parameters;
  std::u16string driver;
  std::u16string outputFile;
  std::u16string statusText;
  SharedBytes devmode;
  DWORD status = 0;
  DWORD priority = DEF_PRIORITY;
  DWORD totalPages = 0;
  DWORD pagesPrinted = 0;
  uint64_t size = 0;
  uint64_t bytesPrinted = 0;  // bytes its port took, once printed
  std::vector<uint64_t> pageOffsets;  // where each page's data starts in the spool file
  SYSTEMTIME submitted{};
  DWORD time = 0;            // milliseconds spent printing
  bool open = false;         // a handle is still writing it (between StartDoc and EndDoc)
  bool delivered = false;    // its data reached the port
  // The process that submitted the job, or took it to despool it: its id
  // and its start time (ProcessStartTime), which tells a reused id. 0: not
  // known (a record of an older version).
  DWORD processId = 0;
  uint64_t processStart = 0;
  bool despooling = false;   // that process despools it and has not ended it yet
};

// The start time of a running process (clock ticks after boot), 0 when no
// such process runs (a zombie counts as ended).
uint64_t ProcessStartTime(DWORD pid);
// Marks a job as this process's.
void StampThisProcess(JobRecord& job);
// Whether the job's process is this one; whether it still runs (a job of an
// unknown process counts as one whose process ended).
bool OfThisProcess(const JobRecord& job);
bool ProcessRuns(const JobRecord& job);
// Whether this process may print a job that waits: its own, or one whose
// process ended or is not known.
bool MayDespool(const JobRecord& job);

struct State {
  std::string root;      // the system folder this state belongs to
  std::string spoolDir;  // native path of "<system directory>\spool"
  std::u16string spoolDirW;  // the same in the Windows form
  std::vector<std::unique_ptr<PrinterRecord>> printers;
  std::vector<DriverRecord> drivers;
  std::vector<FormRecord> forms;  // forms added with AddFormW
  std::vector<JobRecord> jobs;    // in submission order
  DWORD nextJobId = 1;
  std::u16string defaultPrinter;
  uint64_t nextSerial = 1;
  std::vector<std::string> problems;
  // Default DEVMODEs the driver made, by lower-case printer name (not stored).
  std::map<std::u16string, std::vector<BYTE>> defaultDevmodes;

  std::string ConfigDir() const { return spoolDir + "/config"; }
  std::string PrintersDir() const { return spoolDir + "/config/printers"; }
  std::string JobsDir() const { return spoolDir + "/PRINTERS"; }
  std::string PortsDir() const { return spoolDir + "/ports"; }

  PrinterRecord* FindPrinter(std::u16string_view name);
  PrinterRecord* FindPrinterBySerial(uint64_t serial);
  DriverRecord* FindDriver(std::u16string_view name);
  JobRecord* FindJob(DWORD id);
};

// The locked state of the current system folder. Holding one keeps every
// other thread out of the spooler (the lock is recursive) and every other
// process out of the system folder's spooler files (a file lock on
// spooler.lock, taken by the outermost Locked of this process). When another
// process saved something since this one last held the lock, the state is
// read again first; this process's jobs in progress keep what it knows of
// them.
class Locked {
 public:
  Locked();
  ~Locked();
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  State& operator*() { return *state_; }
  State* operator->() { return state_; }
  // Lets the lock go around a call that re-enters the spooler (a driver's
  // event), and takes it again; records found before must be found again.
  void Unlock() { lock_.unlock(); }
  void Lock() { lock_.lock(); }

 private:
  std::unique_lock<std::recursive_mutex> lock_;
  State* state_;
};

// ---- files (all called with the lock held). Each returns ERROR_SUCCESS or
// the Win32 error of the failed write; nothing in memory changes on failure.
DWORD SavePrinter(State& state, const PrinterRecord& printer);
DWORD RemovePrinterFile(State& state, const std::u16string& name);
DWORD SaveDrivers(State& state, const std::vector<DriverRecord>& drivers);
DWORD SaveForms(State& state, const std::vector<FormRecord>& forms);
DWORD SaveMeta(State& state, DWORD nextJobId, const std::u16string& defaultPrinter);
DWORD SaveJob(State& state, const JobRecord& job);

// The driver's default DEVMODE of a printer, kept between processes while
// the printer's record, the driver list and the driver's files are unchanged:
// empty when none is kept or it no longer holds. Saving is best effort.
std::vector<BYTE> LoadDefaultDevmode(State& state, const PrinterRecord& printer);
void SaveDefaultDevmode(State& state, const PrinterRecord& printer, const std::vector<BYTE>& devmode);
// Removes a job's files: its record, its spool file and the output its
// print processor made of it.
void RemoveJobFiles(State& state, DWORD jobId);
// Wakes whoever waits for this job to change in this process
// (JobChangeWait); SaveJob and RemoveJobFiles call it, and so does a change
// kept in memory only.
void NoteJobChange(DWORD jobId);
std::string JobRecordPath(const State& state, DWORD jobId);
std::string JobDataPath(const State& state, DWORD jobId);

// Holds the printer's despool lock (PRINTERS/<printer>.lock) while it lives:
// one job of a printer is despooled at a time, whichever process prints it.
// Taken without the spooler's lock; waits for the process that holds it.
class PrinterDespoolLock {
 public:
  explicit PrinterDespoolLock(const std::u16string& printer);
  ~PrinterDespoolLock();
  PrinterDespoolLock(const PrinterDespoolLock&) = delete;
  PrinterDespoolLock& operator=(const PrinterDespoolLock&) = delete;

 private:
  int fd_ = -1;
};

// ---- helpers shared by the spooler's files
bool MakeDirs(const std::string& path);
DWORD WriteFileAtomic(const std::string& path, const std::string& contents);
bool ReadFileBytes(const std::string& path, std::string* contents);
std::string Narrow(std::u16string_view text);  // UTF-8
std::u16string Widen(std::string_view text);   // from UTF-8
bool StandardUserMode();

// Problems found in the spooler's files of the current system folder: one
// line each ("<file>: line <n>: <reason>"), with the printers whose data
// could not be read when it was asked for; empty when all is sound.
std::vector<std::string> Problems();
// Whether the current system folder has spooler state at all (any printer,
// driver, form or job was ever stored there).
bool StoreExists();

}  // namespace cvx::spooler
