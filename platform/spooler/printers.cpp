// Printers: handles, printer records, adding, changing, deleting and
// enumerating printers, the default printer.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/wstring.h"
#include "platform/spooler/driverevents.h"
#include "platform/spooler/internal.h"

namespace cvx::spooler {

namespace {

// The table is allocated once and not freed, so it still works while static objects are being
// destroyed. It has no lock of its own: callers hold the spooler's lock while they use it.
std::unordered_map<HANDLE, std::unique_ptr<PrinterHandle>>& Handles() {
  static auto* handles = new std::unordered_map<HANDLE, std::unique_ptr<PrinterHandle>>;
  return *handles;
}

// The handle value is the address of the object the table comes to own, read before the move
// empties the pointer. Erasing the entry destroys the object and ends the handle.
HANDLE InsertPrinterHandle(std::unique_ptr<PrinterHandle> handle) {
  HANDLE h = handle.get();
  Handles()[h] = std::move(handle);
  return h;
}

std::u16string Str(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

// Maps generic rights onto printer rights.
ACCESS_MASK MapPrinterAccess(ACCESS_MASK desired, bool server) {
  // The same request maps onto different rights for a server handle and a printer handle. `use` is
  // the least that any caller ends up with.
  ACCESS_MASK use = server ? SERVER_ACCESS_ENUMERATE : PRINTER_ACCESS_USE;
  ACCESS_MASK admin = server ? SERVER_ACCESS_ADMINISTER : PRINTER_ACCESS_ADMINISTER;
  // The generic bits are removed here and translated below; specific rights pass through
  // unchanged.
  ACCESS_MASK out = desired & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL | MAXIMUM_ALLOWED);
  // GENERIC_WRITE brings no administer right, so a standard user may ask for it.
  if (desired & (GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE)) out |= READ_CONTROL | use;
  if (desired & GENERIC_ALL) out |= STANDARD_RIGHTS_REQUIRED | use | admin;
  // MAXIMUM_ALLOWED adapts to the user: in standard user mode it yields only rights that
  // NeedsAdmin lets through. GENERIC_ALL does not adapt, so OpenPrinterW refuses it there.
  if (desired & MAXIMUM_ALLOWED) out |= StandardUserMode() ? (READ_CONTROL | use) : (STANDARD_RIGHTS_REQUIRED | use | admin);
  if (out == 0) out = use;
  return out;
}

// DELETE, WRITE_DAC and WRITE_OWNER count as administrative too. STANDARD_RIGHTS_REQUIRED contains
// them, so a request for it needs an administrator even without the administer bit.
bool NeedsAdmin(ACCESS_MASK access, bool server) {
  ACCESS_MASK admin = server ? SERVER_ACCESS_ADMINISTER : PRINTER_ACCESS_ADMINISTER;
  return (access & (admin | DELETE | WRITE_DAC | WRITE_OWNER)) != 0;
}

// "<printer>, Job <n>"
bool ParseJobName(std::u16string_view name, std::u16string* printer, DWORD* job) {
  // The last comma divides the name, as ValidPrinterName allows none within a printer's own name.
  // "Office, Job 12" gives the printer "Office" and the job 12.
  size_t comma = name.rfind(u',');
  if (comma == std::u16string_view::npos) return false;
  std::u16string_view rest = name.substr(comma + 1);
  while (!rest.empty() && rest.front() == u' ') rest.remove_prefix(1);
  // Five characters are the least that can hold "Job " and one digit.
  if (rest.size() < 5 || !cvx::base::EqualsNoCase(rest.substr(0, 4), u"Job ")) return false;
  rest.remove_prefix(4);
  uint64_t v = 0;
  // Ten digits are enough for the largest DWORD, 4294967295, and cannot overflow the 64-bit sum. A
  // longer number is refused even if it only has leading zeros.
  if (rest.empty() || rest.size() > 10) return false;
  for (char16_t c : rest) {
    if (c < u'0' || c > u'9') return false;
    v = v * 10 + (c - u'0');
  }
  // 9999999999 passes the length check but is refused here. Zero is refused because a jobId of 0
  // in a handle stands for no job.
  if (v == 0 || v > 0xFFFFFFFFu) return false;
  *printer = std::u16string(name.substr(0, comma));
  *job = static_cast<DWORD>(v);
  return true;
}

// Counts by printer name, ignoring case. Paused and failed jobs count as well, since only
// delivered ones are left out. Lock held.
DWORD QueuedJobs(State& s, const PrinterRecord& p) {
  DWORD n = 0;
  for (const JobRecord& j : s.jobs)
    if (!j.delivered && cvx::base::EqualsNoCase(j.printer, p.name)) ++n;
  return n;
}

// A copy of what GetPrinterW and EnumPrintersW report of one printer at a
// level: the record's names and numbers, and the DEVMODE of the level (empty
// at levels 2 and 8: the driver's default). Its printer data, large and
// reported by none of them, is not copied, nor a DEVMODE the level does not
// report.
struct PrinterSnapshot {
  PrinterFields record;
  DWORD jobs = 0;
  bool isDefault = false;
  std::vector<BYTE> devmode;
};

// Taken with the lock held, so that the caller can let go of it before asking the driver for a
// DEVMODE and packing the records.
PrinterSnapshot Snapshot(State& s, const PrinterRecord& p, DWORD level) {
  PrinterSnapshot snap;
  // Only the PrinterFields part of the record is taken.
  snap.record = p;
  if (level == 2) snap.jobs = QueuedJobs(s, p);
  snap.isDefault = cvx::base::EqualsNoCase(s.defaultPrinter, p.name);
  if (level == 2 || level == 8) snap.devmode = p.devmode;
  // An empty user DEVMODE stays empty: level 9 then reports a null pDevMode, with no fallback to
  // the driver's default.
  if (level == 9) snap.devmode = p.userDevmode;
  return snap;
}

// Zero means an unsupported level, which callers turn into ERROR_INVALID_LEVEL. A level added here
// needs its case in FillPrinter too.
size_t RecordSize(DWORD level) {
  switch (level) {
    case 1: return sizeof(PRINTER_INFO_1W);
    case 2: return sizeof(PRINTER_INFO_2W);
    case 4: return sizeof(PRINTER_INFO_4W);
    case 5: return sizeof(PRINTER_INFO_5W);
    case 8: return sizeof(PRINTER_INFO_8W);
    case 9: return sizeof(PRINTER_INFO_9W);
    default: return 0;
  }
}

// Fills one PRINTER_INFO_<level>; `devmode` is the DEVMODE to report (levels 2, 8, 9).
void FillPrinter(Packer& pk, BYTE* out, DWORD level, const PrinterSnapshot& snap, const std::vector<BYTE>& devmode) {
  const PrinterFields& p = snap.record;
  // The default bit is worked out for each report. ApplyInfo2 strips it from what callers pass in,
  // so the record does not carry it.
  DWORD attributes = p.attributes | (snap.isDefault ? PRINTER_ATTRIBUTE_DEFAULT : 0);
  // Packs the DEVMODE only when a level asks for it, aligned to 8 bytes so that it can be read in
  // place as a structure.
  auto dm = [&]() -> LPDEVMODEW {
    return devmode.empty() ? nullptr : reinterpret_cast<LPDEVMODEW>(pk.Bytes(devmode.data(), devmode.size(), 8));
  };
  switch (level) {
    case 1: {
      auto* r = reinterpret_cast<PRINTER_INFO_1W*>(out);
      r->Flags = PRINTER_ENUM_ICON8;
      // One string of name, driver and location, such as "Office,Laser,Room 3"; an empty location
      // leaves the trailing comma.
      r->pDescription = pk.Str(p.name + u"," + p.driver + u"," + p.location);
      r->pName = pk.Str(p.name);
      r->pComment = pk.Str(p.comment);
      break;
    }
    case 2: {
      auto* r = reinterpret_cast<PRINTER_INFO_2W*>(out);
      r->pServerName = nullptr;
      r->pPrinterName = pk.Str(p.name);
      r->pShareName = pk.Str(p.share);
      r->pPortName = pk.Str(p.port);
      r->pDriverName = pk.Str(p.driver);
      r->pComment = pk.Str(p.comment);
      r->pLocation = pk.Str(p.location);
      r->pDevMode = dm();
      r->pSepFile = pk.Str(p.sepFile);
      r->pPrintProcessor = pk.Str(p.printProcessor);
      r->pDatatype = pk.Str(p.datatype);
      r->pParameters = pk.Str(p.parameters);
      r->pSecurityDescriptor = nullptr;
      r->Attributes = attributes;
      r->Priority = p.priority;
      r->DefaultPriority = p.defaultPriority;
      r->StartTime = p.startTime;
      r->UntilTime = p.untilTime;
      r->Status = p.status;
      r->cJobs = snap.jobs;
      r->AveragePPM = 0;
      break;
    }
    case 4: {
      auto* r = reinterpret_cast<PRINTER_INFO_4W*>(out);
      r->pPrinterName = pk.Str(p.name);
      r->pServerName = nullptr;
      r->Attributes = attributes;
      break;
    }
    case 5: {
      auto* r = reinterpret_cast<PRINTER_INFO_5W*>(out);
      r->pPrinterName = pk.Str(p.name);
      r->pPortName = pk.Str(p.port);
      r->Attributes = attributes;
      // Fixed timeouts in milliseconds, 15 and 45 seconds; the record holds no such setting.
      r->DeviceNotSelectedTimeout = 15000;
      r->TransmissionRetryTimeout = 45000;
      break;
    }
    case 8:
    case 9:
      // PRINTER_INFO_8W and PRINTER_INFO_9W both consist of a single pDevMode, so one cast serves
      // both levels.
      reinterpret_cast<PRINTER_INFO_8W*>(out)->pDevMode = dm();
      break;
  }
}

// The DEVMODE a level reports (called without the lock: a printer without
// a default of its own asks its driver).
std::vector<BYTE> LevelDevmode(DWORD level, PrinterSnapshot& snap) {
  // Level 9 is left out on purpose: a missing user DEVMODE is reported as missing. The return
  // below moves the bytes out of the snapshot, so this is called once for each snapshot.
  if ((level == 2 || level == 8) && snap.devmode.empty()) return DefaultDevmode(snap.record.name);
  return std::move(snap.devmode);
}

// The checks that need neither the lock nor the spooler's state. AddPrinterW runs them early to
// refuse bad input before locking, and ApplyInfo2 runs them again for every caller.
bool CheckPrinterFields(const PRINTER_INFO_2W& info, DWORD* error) {
  if (!info.pPrinterName || !ValidPrinterName(info.pPrinterName)) {
    *error = ERROR_INVALID_PRINTER_NAME;
    return false;
  }
  if (!info.pPortName || !*info.pPortName || !info.pDriverName || !*info.pDriverName) {
    *error = ERROR_INVALID_PARAMETER;
    return false;
  }
  // The times are minutes of a day, so 1439 (23:59) is the last one accepted. A priority of 0
  // passes and is replaced in ApplyInfo2.
  if (info.Priority > MAX_PRIORITY || info.DefaultPriority > MAX_PRIORITY || info.StartTime >= 1440 ||
      info.UntilTime >= 1440) {
    *error = ERROR_INVALID_PARAMETER;
    return false;
  }
  return true;
}

// Applies PRINTER_INFO_2 onto a record. Checks that need the lock are made
// by the caller.
DWORD ApplyInfo2(State& s, const PRINTER_INFO_2W& info, PrinterRecord* p) {
  // Every check comes before the first write to `p`, so an error leaves the record as it was. The
  // caller still has to check for a name clash and save the record.
  DWORD error = ERROR_SUCCESS;
  if (!CheckPrinterFields(info, &error)) return error;
  PortTarget target;
  // Only whether the port can be classified matters here; the target itself is not used.
  if (!ClassifyPort(s, info.pPortName, &target)) return ERROR_UNKNOWN_PORT;
  if (!s.FindDriver(info.pDriverName)) return ERROR_UNKNOWN_PRINTER_DRIVER;
  std::vector<BYTE> devmode;
  if (info.pDevMode && !CopyDevmode(info.pDevMode, &devmode)) return ERROR_INVALID_PARAMETER;
  p->name = info.pPrinterName;
  p->share = Str(info.pShareName);
  p->port = info.pPortName;
  p->driver = info.pDriverName;
  p->comment = Str(info.pComment);
  p->location = Str(info.pLocation);
  p->sepFile = Str(info.pSepFile);
  // CheckProcessor fills in the same two defaults. Keep them alike, or a pair would be stored that
  // was not the one checked.
  p->printProcessor = info.pPrintProcessor && *info.pPrintProcessor ? info.pPrintProcessor : u"winprint";
  p->datatype = info.pDatatype && *info.pDatatype ? info.pDatatype : u"RAW";
  p->parameters = Str(info.pParameters);
  // Which printer is the default is kept in the state, not in the record, so a PRINTER_INFO_2 read
  // from the default printer can be written back without storing that bit. Each printer is
  // recorded as local.
  p->attributes = (info.Attributes & ~(PRINTER_ATTRIBUTE_DEFAULT | PRINTER_ATTRIBUTE_NETWORK)) | PRINTER_ATTRIBUTE_LOCAL;
  // Only the priority gets a default in place of 0; defaultPriority is stored as given.
  p->priority = info.Priority ? info.Priority : DEF_PRIORITY;
  p->defaultPriority = info.DefaultPriority;
  p->startTime = info.StartTime;
  p->untilTime = info.UntilTime;
  // Without a DEVMODE an existing printer keeps its own, and a new one stays empty, which makes
  // LevelDevmode ask the driver.
  if (info.pDevMode) p->devmode = std::move(devmode);
  return ERROR_SUCCESS;
}

// Both callers run this before they take the spooler's lock. The processor is checked first, so an
// unknown one is reported as such and not as a bad datatype.
DWORD CheckProcessor(const PRINTER_INFO_2W& info) {
  std::u16string processor = info.pPrintProcessor && *info.pPrintProcessor ? info.pPrintProcessor : u"winprint";
  std::u16string datatype = info.pDatatype && *info.pDatatype ? info.pDatatype : u"RAW";
  if (!KnownPrintProcessor(processor)) return ERROR_UNKNOWN_PRINTPROCESSOR;
  if (!ProcessorAcceptsDatatype(processor, datatype)) return ERROR_INVALID_DATATYPE;
  return ERROR_SUCCESS;
}

// Cancels every job of the printer not printed yet; the ids of those whose
// print processors are to hear of it go to `tell`. The first error met
// (the others are cancelled all the same).
DWORD PurgeJobs(State& s, const std::u16string& printer, std::vector<DWORD>* tell) {
  // The ids are collected first so that the loop over s.jobs is finished before CancelJob works on
  // the queue.
  std::vector<DWORD> ids;
  for (const JobRecord& j : s.jobs)
    if (cvx::base::EqualsNoCase(j.printer, printer) && !j.delivered) ids.push_back(j.id);
  DWORD first = ERROR_SUCCESS;
  for (DWORD id : ids) {
    DWORD error = ERROR_SUCCESS;
    // Only noted here: the print processors are told by SetPrinterW once the lock is released.
    if (CancelJob(s, id, &error)) tell->push_back(id);
    if (first == ERROR_SUCCESS) first = error;
  }
  return first;
}

}  // namespace

// ---------------------------------------------------------------- internals

PrinterHandle* FindHandle(State& state, HANDLE handle) {
  auto& handles = Handles();
  auto it = handles.find(handle);
  // A handle belongs to the system folder it was opened under. If the process has moved to another
  // root, the handle counts as invalid, as its serial would be looked up among other printers.
  if (!handle || it == handles.end() || it->second->root != state.root) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second.get();
}

// Takes the result of FindHandle directly: for a null handle it returns null and leaves the error
// FindHandle has set.
PrinterRecord* HandlePrinter(State& state, PrinterHandle* handle) {
  if (!handle) return nullptr;
  if (handle->kind == HandleKind::Server) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Looked up by serial and not by name, so a handle survives a rename, and does not pass to a new
  // printer that was added under a deleted one's name.
  PrinterRecord* p = state.FindPrinterBySerial(handle->serial);
  if (!p) SetLastError(ERROR_PRINTER_DELETED);
  return p;
}

// The user mode is asked at each call, so a handle opened with administer rights loses their
// effect once standard user mode is on.
bool CanAdminister(const PrinterHandle& handle) {
  ACCESS_MASK admin = handle.kind == HandleKind::Server ? SERVER_ACCESS_ADMINISTER : PRINTER_ACCESS_ADMINISTER;
  return (handle.access & admin) != 0 && !StandardUserMode();
}

bool CopyDevmode(const DEVMODEW* dm, std::vector<BYTE>* out) {
  if (!dm) return false;
  size_t size = dm->dmSize;
  size_t extra = dm->dmDriverExtra;
  // The public part must at least reach through dmFields, the member that says which of the others
  // are set. One longer than this DEVMODEW is refused, not cut.
  if (size < offsetof(DEVMODEW, dmFields) + sizeof(DWORD) || size > sizeof(DEVMODEW)) return false;
  // An older, shorter public part is kept at full size (the fields it lacks
  // read as zero) with the driver's part after it, so that whoever reads
  // the record later finds every public field inside it.
  const BYTE* p = reinterpret_cast<const BYTE*>(dm);
  // With a full size of 220 bytes, for example, a dmSize of 156 and a dmDriverExtra of 100 give
  // 320 bytes: 156 copied, 64 zero, and the driver's 100 from offset 220.
  out->assign(sizeof(DEVMODEW) + extra, 0);
  memcpy(out->data(), p, size);
  if (extra) memcpy(out->data() + sizeof(DEVMODEW), p + size, extra);
  // Readers find the driver's part at dmSize, so the size must match the new layout; the old value
  // would point into the zero padding.
  reinterpret_cast<DEVMODEW*>(out->data())->dmSize = sizeof(DEVMODEW);
  return true;
}

// A comma would confuse ParseJobName, which splits "<printer>, Job <n>" at one. A name of 220
// characters is accepted, one of 221 is not.
bool ValidPrinterName(std::u16string_view name) {
  if (name.empty() || name.size() > 220) return false;
  for (char16_t c : name)
    if (c < 0x20 || c == u'\\' || c == u',' || c == u'!') return false;
  if (name.front() == u' ' || name.back() == u' ') return false;
  return true;
}

// Lock held. The printer's file goes first: if that fails, the jobs and the record are untouched.
// On success `p` is destroyed and must not be used again. Choosing another default printer is left
// to the caller.
DWORD RemovePrinter(State& s, PrinterRecord* p) {
  DWORD error = RemovePrinterFile(s, p->name);
  if (error) return error;
  // Copied because the steps below need the name, while the record that holds it is about to go.
  std::u16string name = p->name;
  UnmirrorPrinter(name);
  s.defaultDevmodes.erase(cvx::base::ToLower(name));
  for (auto it = s.jobs.begin(); it != s.jobs.end();) {
    if (cvx::base::EqualsNoCase(it->printer, name)) {
      // The files go before the record, since the id is read from the entry being erased.
      // Delivered jobs of the printer are removed as well.
      RemoveJobFiles(s, it->id);
      it = s.jobs.erase(it);
    } else {
      ++it;
    }
  }
  s.printers.erase(std::remove_if(s.printers.begin(), s.printers.end(),
                                  [&](const std::unique_ptr<PrinterRecord>& r) { return r.get() == p; }),
                   s.printers.end());
  return ERROR_SUCCESS;
}

std::vector<BYTE> PrinterDevmode(const std::u16string& printerName) {
  {
    Locked s;
    PrinterRecord* p = s->FindPrinter(printerName);
    // An unknown printer and one without a DEVMODE of its own both go on to DefaultDevmode, which
    // is called after the lock's scope has ended.
    if (p && !p->devmode.empty()) return p->devmode;
  }
  return DefaultDevmode(printerName);
}

}  // namespace cvx::spooler

using namespace cvx::spooler;

extern "C" {

// Works in two locked steps: the first finds the printer or job, the second enters the handle. The
// datatype check between them runs without the lock. *phPrinter stays null on every failure after
// the first check.
BOOL OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault) {
  if (!phPrinter) return cvx::base::Fail(ERROR_INVALID_PARAMETER);
  *phPrinter = nullptr;
  auto handle = std::make_unique<PrinterHandle>();
  // A null or empty name opens the print server itself. Such a handle has no printer, and
  // HandlePrinter refuses it.
  bool server = !pPrinterName || !*pPrinterName;
  ACCESS_MASK desired = pDefault ? pDefault->DesiredAccess : 0;
  handle->access = MapPrinterAccess(desired, server);
  if (NeedsAdmin(handle->access, server) && StandardUserMode()) return cvx::base::Fail(ERROR_ACCESS_DENIED);
  if (pDefault && pDefault->pDevMode && !CopyDevmode(pDefault->pDevMode, &handle->devmode))
    return cvx::base::Fail(ERROR_INVALID_PARAMETER);
  std::u16string printerName;
  DWORD jobId = 0;
  std::u16string processor;
  {
    Locked s;
    handle->root = s->root;
    if (server) {
      handle->kind = HandleKind::Server;
      *phPrinter = InsertPrinterHandle(std::move(handle));
      return TRUE;
    }
    std::u16string name = pPrinterName;
    // The whole name is tried as a printer first; only when there is none is it read as a job
    // name.
    PrinterRecord* p = s->FindPrinter(name);
    if (!p && ParseJobName(name, &printerName, &jobId)) {
      p = s->FindPrinter(printerName);
      JobRecord* j = p ? s->FindJob(jobId) : nullptr;
      // The job must exist and belong to the named printer, so the id of another printer's job
      // does not open.
      if (!j || !cvx::base::EqualsNoCase(j->printer, p->name)) return cvx::base::Fail(ERROR_INVALID_PRINTER_NAME);
      handle->kind = HandleKind::Job;
      handle->jobId = jobId;
    }
    if (!p) return cvx::base::Fail(ERROR_INVALID_PRINTER_NAME);
    handle->serial = p->serial;
    // Copied for the datatype check below, when the record may no longer be touched.
    processor = p->printProcessor;
  }
  if (pDefault && pDefault->pDatatype && *pDefault->pDatatype) {
    if (!ProcessorAcceptsDatatype(processor, pDefault->pDatatype)) return cvx::base::Fail(ERROR_INVALID_DATATYPE);
    handle->datatype = pDefault->pDatatype;
  }
  Locked s;
  // The printer may have been deleted, or the process moved to another system folder, while the
  // lock was free.
  if (handle->root != s->root || !s->FindPrinterBySerial(handle->serial))
    return cvx::base::Fail(ERROR_INVALID_PRINTER_NAME);
  *phPrinter = InsertPrinterHandle(std::move(handle));
  return TRUE;
}

BOOL ClosePrinter(HANDLE hPrinter) {
  // Told after the lock is released. TellProcessor takes a job's own lock first and the spooler's
  // second, so calling ControlProcessorJob with the spooler's lock held could deadlock.
  DWORD cancel = 0;  // a job whose print processor has it and is to stop
  {
    Locked s;
    auto& handles = Handles();
    auto it = handles.find(hPrinter);
    // Looks in the table directly and not through FindHandle, so that a handle opened under
    // another root can still be closed.
    if (!hPrinter || it == handles.end()) return cvx::base::Fail(ERROR_INVALID_HANDLE);
    PrinterHandle& h = *it->second;
    if (h.spoolFd >= 0) close(h.spoolFd);
    // Only a printer handle with a document still open has something to drop. The root must match,
    // because under another one the same id could name a different job.
    if (h.kind == HandleKind::Printer && h.jobId && !h.despool && h.root == s->root) {
      // A document that was never ended is dropped whole, like AbortPrinter.
      JobRecord* j = s->FindJob(h.jobId);
      if (j && AbandonDocument(*s, *j)) cancel = h.jobId;
      // With no record left in the queue, only the job's files remain to be removed.
      if (!j) RemoveJobFiles(*s, h.jobId);
    }
    // Destroys the handle object; `h` must not be used after this.
    handles.erase(it);
  }
  if (cancel) ControlProcessorJob(cancel, JOB_CONTROL_CANCEL);
  return TRUE;
}

BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
  size_t recordSize = RecordSize(Level);
  if (!recordSize) return cvx::base::Fail(ERROR_INVALID_LEVEL);
  PrinterSnapshot snap;
  {
    Locked s;
    // The calls nest safely: when FindHandle fails, HandlePrinter passes the null on and the last
    // error stays as set.
    PrinterRecord* p = HandlePrinter(*s, FindHandle(*s, hPrinter));
    if (!p) return FALSE;
    snap = Snapshot(*s, *p, Level);
  }
  // Done after the lock's scope, as this may call into the driver.
  std::vector<BYTE> devmode = LevelDevmode(Level, snap);
  return PackRecords(1, recordSize, pPrinter, cbBuf, pcbNeeded,
                     [&](Packer& pk, BYTE* out, size_t) { FillPrinter(pk, out, Level, snap, devmode); });
}

namespace {

// What SetPrinterW does once the lock is let go.
struct AfterSet {
  std::u16string resumed;    // a printer resumed: its waiting jobs
  std::u16string published;  // a printer whose spooler values changed
  // The printer's driver was replaced: the new driver and the old one's folder.
  bool upgrade = false;
  // A copy, because a pointer into the state could not be relied on after the lock is released.
  DriverRecord driver;
  std::u16string oldDriverDirectory;
  std::vector<DWORD> cancelled;  // jobs purged whose print processors are to hear of it
};

// Validates, changes a copy of the record, saves it and only then puts it in place. Work that must
// not run under the lock is noted in `after`. A level and a command may come together, and both
// then go into the same save.
BOOL SetPrinterLocked(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command, AfterSet* after) {
  std::u16string* resumed = &after->resumed;
  if (Level != 0 && Level != 2 && Level != 8 && Level != 9) return cvx::base::Fail(ERROR_INVALID_LEVEL);
  if (Level != 0 && !pPrinter) return cvx::base::Fail(ERROR_INVALID_PARAMETER);
  // Level 0 carries no settings, so without a command there would be nothing to do.
  if (Level == 0 && Command == 0) return cvx::base::Fail(ERROR_INVALID_PARAMETER);
  if (Level == 2) {
    DWORD error = CheckProcessor(*reinterpret_cast<PRINTER_INFO_2W*>(pPrinter));
    if (error) return cvx::base::Fail(error);
  }
  Locked s;
  PrinterHandle* h = FindHandle(*s, hPrinter);
  PrinterRecord* p = HandlePrinter(*s, h);
  if (!p) return FALSE;
  bool admin = CanAdminister(*h);
  // The user's own DEVMODE (level 9 without a command) is the one change open to those who may not
  // administer the printer; the next check still asks them for the use right.
  if (!admin && (Level != 9 || Command != 0)) return cvx::base::Fail(ERROR_ACCESS_DENIED);
  if (Level == 9 && (h->access & PRINTER_ACCESS_USE) == 0 && !admin) return cvx::base::Fail(ERROR_ACCESS_DENIED);
  // All changes go to this copy. An error before the save, or in it, leaves the record in memory
  // as it was.
  PrinterRecord updated = *p;
  std::u16string oldName = p->name;
  if (Level == 2) {
    const auto& info = *reinterpret_cast<PRINTER_INFO_2W*>(pPrinter);
    DWORD error = ApplyInfo2(*s, info, &updated);
    if (error) return cvx::base::Fail(error);
    // A change of case alone, "office" to "Office", is no rename here; without this test the
    // printer would clash with itself.
    if (!cvx::base::EqualsNoCase(updated.name, oldName) && s->FindPrinter(updated.name))
      return cvx::base::Fail(ERROR_PRINTER_ALREADY_EXISTS);
  } else if (Level == 8 || Level == 9) {
    auto* dm = reinterpret_cast<PRINTER_INFO_8W*>(pPrinter)->pDevMode;
    std::vector<BYTE> copy;
    if (dm && !CopyDevmode(dm, &copy)) return cvx::base::Fail(ERROR_INVALID_PARAMETER);
    // A null DEVMODE at level 9 clears the user's settings, as the empty copy replaces them. Level
    // 8 has no such reset.
    if (!dm && Level == 8) return cvx::base::Fail(ERROR_INVALID_PARAMETER);
    (Level == 8 ? updated.devmode : updated.userDevmode) = std::move(copy);
  }
  switch (Command) {
    case 0: break;
    case PRINTER_CONTROL_PAUSE: updated.status |= PRINTER_STATUS_PAUSED; break;
    case PRINTER_CONTROL_RESUME: updated.status &= ~PRINTER_STATUS_PAUSED; break;
    case PRINTER_CONTROL_PURGE: break;
    case PRINTER_CONTROL_SET_STATUS:
      if (Level != 0 || !pPrinter) return cvx::base::Fail(ERROR_INVALID_PARAMETER);
      // At level 0 with this command, pPrinter is read as the status value itself. It replaces the
      // whole status, so a paused printer resumes unless the new value has that bit too.
      updated.status = *reinterpret_cast<const DWORD*>(pPrinter);
      break;
    default: return cvx::base::Fail(ERROR_INVALID_PRINTER_COMMAND);
  }
  // The jobs go before anything of the printer changes: a purge that fails
  // leaves the printer as it was (the jobs cancelled before the failure
  // stay cancelled, and are told so).
  if (Command == PRINTER_CONTROL_PURGE) {
    if (DWORD error = PurgeJobs(*s, p->name, &after->cancelled)) return cvx::base::Fail(error);
  }
  // Saved under the new name before the old file is removed below, so a failure here does not lose
  // the printer's record.
  DWORD error = SavePrinter(*s, updated);
  if (error) return cvx::base::Fail(error);
  bool renamed = !cvx::base::EqualsNoCase(updated.name, oldName);
  // The old mirror goes before the new one is made. A change of DEVMODE or status alone does not
  // touch the mirror.
  if (renamed) UnmirrorPrinter(oldName);
  if (Level == 2 || renamed) MirrorPrinter(updated, renamed);
  if (renamed) {
    RemovePrinterFile(*s, oldName);
    for (JobRecord& j : s->jobs) {
      if (!cvx::base::EqualsNoCase(j.printer, oldName)) continue;
      // Jobs refer to their printer by name, so each must follow the rename or it would no longer
      // be found for this printer.
      j.printer = updated.name;
      SaveJob(*s, j);
    }
    if (cvx::base::EqualsNoCase(s->defaultPrinter, oldName)) {
      s->defaultPrinter = updated.name;
      SaveMeta(*s, s->nextJobId, s->defaultPrinter);
    }
  }
  // Drops the cached driver defaults under both names; after a change of driver they would
  // describe the wrong one.
  s->defaultDevmodes.erase(cvx::base::ToLower(oldName));
  s->defaultDevmodes.erase(cvx::base::ToLower(updated.name));
  if (Level == 2) {
    after->published = updated.name;
    // `p` still holds the old record here. The comparison and the lookup of the old driver depend
    // on the assignment further down coming last.
    if (!cvx::base::EqualsNoCase(updated.driver, p->driver)) {
      DriverRecord* oldDriver = s->FindDriver(p->driver);
      DriverRecord* newDriver = s->FindDriver(updated.driver);
      if (newDriver) {
        after->upgrade = true;
        after->driver = *newDriver;
        std::u16string folder = oldDriver ? oldDriver->configFile : newDriver->configFile;
        size_t cut = folder.find_last_of(u'\\');
        after->oldDriverDirectory = cut == std::u16string::npos ? folder : folder.substr(0, cut);
      }
    }
  }
  *p = std::move(updated);
  // Claimed while the lock is still held: WatchHeldJobs cannot see the resume before then, and
  // afterwards finds the ids gone, so the jobs are not started twice.
  if (Command == PRINTER_CONTROL_RESUME) {
    // its jobs held in this process print on this thread (RunPendingJobs)
    ClaimHeldJobs(0, p->name);
    *resumed = p->name;
  }
  return TRUE;
}

}  // namespace

BOOL SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command) {
  AfterSet after;
  const BOOL set = SetPrinterLocked(hPrinter, Level, pPrinter, Command, &after);
  // Saved at once, since the calls that follow may change the last error.
  const DWORD error = GetLastError();
  // Done for a failed call too, as jobs cancelled before a purge failed stay cancelled. The
  // spooler's lock must be free here, because a job's own lock is taken before it elsewhere.
  for (DWORD job : after.cancelled) ControlProcessorJob(job, JOB_CONTROL_CANCEL);
  if (!set) return cvx::base::Fail(error);
  // The new driver takes the printer over before the spooler publishes its
  // name: it can still read which driver the printer had.
  if (after.upgrade) RaiseUpgradePrinter(after.driver, after.published, after.oldDriverDirectory);
  if (!after.published.empty()) PublishSpoolerValues(after.published);
  // Comes last because the jobs print on this thread, and the printer's published values should be
  // current by then.
  if (!after.resumed.empty()) RunPendingJobs(after.resumed);
  return TRUE;
}

HANDLE AddPrinterW(LPWSTR pName, DWORD Level, LPBYTE pPrinter) {
  if (pName && *pName) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  if (Level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return nullptr;
  }
  if (!pPrinter) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (StandardUserMode()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const auto& info = *reinterpret_cast<PRINTER_INFO_2W*>(pPrinter);
  DWORD error = ERROR_SUCCESS;
  // Everything that needs no lock is refused here; the port, the driver and the name clash are
  // checked under it below.
  if (!CheckPrinterFields(info, &error) || (error = CheckProcessor(info)) != ERROR_SUCCESS) {
    SetLastError(error);
    return nullptr;
  }
  Locked s;
  if (s->FindPrinter(info.pPrinterName)) {
    SetLastError(ERROR_PRINTER_ALREADY_EXISTS);
    return nullptr;
  }
  auto p = std::make_unique<PrinterRecord>();
  error = ApplyInfo2(*s, info, p.get());
  // The record reaches the disk before the list, so a printer that cannot be saved does not
  // appear. No serial is used up in that case.
  if (!error) error = SavePrinter(*s, *p);
  if (error) {
    SetLastError(error);
    return nullptr;
  }
  p->serial = s->nextSerial++;
  MirrorPrinter(*p, true);
  bool becameDefault = false;
  // The new printer becomes the default when there is none, or when the default names a printer
  // that no longer exists. Memory follows only if the change was saved; failing to save it does
  // not fail the call.
  if (s->defaultPrinter.empty() || !s->FindPrinter(s->defaultPrinter)) {
    if (SaveMeta(*s, s->nextJobId, p->name) == ERROR_SUCCESS) {
      s->defaultPrinter = p->name;
      becameDefault = true;
    }
  }
  // These copies are needed because `p` is moved into the list and the lock is then given up.
  const uint64_t serial = p->serial;
  const std::u16string name = p->name;
  DriverRecord* driver = s->FindDriver(p->driver);
  const std::u16string configFile = driver ? driver->configFile : std::u16string();
  s->printers.push_back(std::move(p));
  // The driver's code runs without the spooler's lock. From here on other threads can see the
  // printer, and change or delete it.
  s.Unlock();

  // The printer exists: the spooler's values, then the driver prepares it.
  PublishSpoolerValues(name);
  DriverCallResult event = RaisePrinterEvent(configFile, name, PRINTER_EVENT_INITIALIZE, 0);
  s.Lock();
  // Found again by serial: it may have been renamed or deleted while the driver ran.
  PrinterRecord* added = s->FindPrinterBySerial(serial);
  if (!added) {
    SetLastError(ERROR_PRINTER_DELETED);
    return nullptr;
  }
  if (event.Failed()) {
    // A driver that could not prepare the printer leaves none behind.
    RemovePrinter(*s, added);
    // The default is put back only if this call set it and it still names this printer. The first
    // remaining printer takes over, or an empty name when none is left.
    if (becameDefault && cvx::base::EqualsNoCase(s->defaultPrinter, name)) {
      std::u16string next = s->printers.empty() ? std::u16string() : s->printers.front()->name;
      if (SaveMeta(*s, s->nextJobId, next) == ERROR_SUCCESS) s->defaultPrinter = next;
    }
    // A driver may fail without giving a reason; the caller still gets an error other than
    // success.
    SetLastError(event.error ? event.error : ERROR_GEN_FAILURE);
    return nullptr;
  }
  auto handle = std::make_unique<PrinterHandle>();
  handle->root = s->root;
  handle->serial = serial;
  // Full access is granted without a check, as standard users were turned away at the start.
  handle->access = PRINTER_ALL_ACCESS;
  return InsertPrinterHandle(std::move(handle));
}

BOOL DeletePrinter(HANDLE hPrinter) {
  Locked s;
  PrinterHandle* h = FindHandle(*s, hPrinter);
  PrinterRecord* p = HandlePrinter(*s, h);
  if (!p) return FALSE;
  // Captures `h` and `p` by reference, so that the second call below judges the handle and record
  // looked up anew.
  auto mayDelete = [&]() -> bool {
    // Either right is enough, administer or DELETE, but neither counts in standard user mode.
    if (!CanAdminister(*h) && !((h->access & DELETE) && !StandardUserMode()))
      return cvx::base::Fail(ERROR_ACCESS_DENIED);
    // A job still being written keeps the printer from being deleted.
    for (const JobRecord& j : s->jobs)
      if (cvx::base::EqualsNoCase(j.printer, p->name) && j.open) return cvx::base::Fail(ERROR_INVALID_PRINTER_STATE);
    return true;
  };
  if (!mayDelete()) return FALSE;
  // The driver hears of it while the printer is still there.
  {
    const uint64_t serial = p->serial;
    const std::u16string name = p->name;
    DriverRecord* driver = s->FindDriver(p->driver);
    const std::u16string configFile = driver ? driver->configFile : std::u16string();
    // The lock is released for the driver's code, so `h` and `p` may be stale from here until they
    // are looked up again.
    s.Unlock();
    RaisePrinterEvent(configFile, name, PRINTER_EVENT_DELETE, 0);
    s.Lock();
    h = FindHandle(*s, hPrinter);
    p = h ? s->FindPrinterBySerial(serial) : nullptr;
    if (!p) return cvx::base::Fail(h ? ERROR_PRINTER_DELETED : ERROR_INVALID_HANDLE);
    // Checked again, as a document may have been started on the printer while the driver ran. The
    // driver has then been told of a deletion that does not take place.
    if (!mayDelete()) return FALSE;
  }
  // Copied first, since RemovePrinter destroys the record. The handle stays in the table until
  // ClosePrinter, and reports ERROR_PRINTER_DELETED when used.
  std::u16string name = p->name;
  DWORD error = RemovePrinter(*s, p);
  if (error) return cvx::base::Fail(error);
  if (cvx::base::EqualsNoCase(s->defaultPrinter, name)) {
    std::u16string next = s->printers.empty() ? std::u16string() : s->printers.front()->name;
    if (SaveMeta(*s, s->nextJobId, next) == ERROR_SUCCESS) s->defaultPrinter = next;
  }
  return TRUE;
}

BOOL EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf, LPDWORD pcbNeeded,
                   LPDWORD pcReturned) {
  // Cleared first, so that a failed call reports no printers.
  if (pcReturned) *pcReturned = 0;
  size_t recordSize = RecordSize(Level);
  if (!recordSize || Level == 8 || Level == 9) return cvx::base::Fail(ERROR_INVALID_LEVEL);
  std::vector<PrinterSnapshot> list;
  {
    Locked s;
    // Name matters only with PRINTER_ENUM_NAME: a name given with that flag turns the general
    // listing off, even if PRINTER_ENUM_LOCAL is set as well.
    bool local = (Flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS | PRINTER_ENUM_NAME)) != 0 &&
                 (!(Flags & PRINTER_ENUM_NAME) || !Name || !*Name);
    bool shared = (Flags & PRINTER_ENUM_SHARED) != 0;
    for (auto& p : s->printers) {
      bool isDefault = cvx::base::EqualsNoCase(s->defaultPrinter, p->name);
      bool take = local || ((Flags & PRINTER_ENUM_DEFAULT) && isDefault) ||
                  (shared && (p->attributes & PRINTER_ATTRIBUTE_SHARED));
      // Together with a general listing, PRINTER_ENUM_SHARED narrows it: LOCAL and SHARED list
      // only the shared printers. Combined with DEFAULT alone it adds, giving the shared ones and
      // the default.
      if (shared && local && !(p->attributes & PRINTER_ATTRIBUTE_SHARED)) take = false;
      if (take) list.push_back(Snapshot(*s, *p, Level));
    }
  }
  // Runs parallel to `list`, as the packing below uses one index for both. Filled without the
  // lock, because drivers may be asked.
  std::vector<std::vector<BYTE>> devmodes;
  for (auto& snap : list) devmodes.push_back(LevelDevmode(Level, snap));
  BOOL ok = PackRecords(list.size(), recordSize, pPrinterEnum, cbBuf, pcbNeeded,
                        [&](Packer& pk, BYTE* out, size_t i) { FillPrinter(pk, out, Level, list[i], devmodes[i]); });
  if (ok && pcReturned) *pcReturned = static_cast<DWORD>(list.size());
  return ok;
}

BOOL GetDefaultPrinterW(LPWSTR pszBuffer, LPDWORD pcchBuffer) {
  if (!pcchBuffer) return cvx::base::Fail(ERROR_INVALID_PARAMETER);
  Locked s;
  // A default name whose printer is gone is reported like no default at all.
  PrinterRecord* p = s->defaultPrinter.empty() ? nullptr : s->FindPrinter(s->defaultPrinter);
  if (!p) return cvx::base::Fail(ERROR_FILE_NOT_FOUND);
  // Counted in characters with the terminating zero: "Office" needs 7.
  DWORD needed = static_cast<DWORD>(p->name.size() + 1);
  // A null buffer is how callers ask for the size; they get it along with
  // ERROR_INSUFFICIENT_BUFFER.
  if (!pszBuffer || *pcchBuffer < needed) {
    *pcchBuffer = needed;
    return cvx::base::Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  std::copy(p->name.begin(), p->name.end(), pszBuffer);
  pszBuffer[p->name.size()] = 0;
  *pcchBuffer = needed;
  return TRUE;
}

// A null or empty name picks the first printer in the list. With no printers the name stays empty,
// and saving it clears the default.
BOOL SetDefaultPrinterW(LPCWSTR pszPrinter) {
  Locked s;
  std::u16string name;
  if (pszPrinter && *pszPrinter) {
    PrinterRecord* p = s->FindPrinter(pszPrinter);
    if (!p) return cvx::base::Fail(ERROR_INVALID_PRINTER_NAME);
    // Takes the record's spelling, which may differ in case from what the caller passed.
    name = p->name;
  } else if (!s->printers.empty()) {
    name = s->printers.front()->name;
  }
  // Saved before memory changes, so the two do not disagree when saving fails.
  DWORD error = SaveMeta(*s, s->nextJobId, name);
  if (error) return cvx::base::Fail(error);
  s->defaultPrinter = name;
  return TRUE;
}

}  // extern "C"
