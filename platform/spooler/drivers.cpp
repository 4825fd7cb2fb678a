// Printer drivers and print processors: installing and reading drivers,
// the driver and print-processor directories, the processors' datatypes and
// capabilities.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/base/error.h"
#include "platform/base/paths.h"
#include "platform/base/wstring.h"
#include "platform/spooler/driverevents.h"
#include "platform/spooler/internal.h"

namespace cvx::spooler {
namespace {

// Keeps the list of installed printer drivers and answers queries about drivers and print
// processors. An install places the files in the version folder, saves a changed copy of the
// driver list, swaps it into the shared state and then, with the lock released, lets the driver
// initialise; if the driver refuses, the earlier list is put back. The query functions copy what
// they need from the state under the lock and pack it into the caller's buffer after releasing it.
// Datatypes and capabilities come from a built-in table for winprint and from a loaded module for
// other processors.
const char16_t kEnvironment[] = u"Windows x64";
const char16_t kEnvironment32[] = u"Windows NT x86";

// The architecture folder of an environment; empty when unknown.
std::u16string ArchFolder(LPCWSTR environment) {
  // A null or empty environment means the native one, so callers may leave it out. The callers
  // compare the result with "x64" or test it for empty; "Windows NT x86" is therefore a known
  // environment that still has no drivers here.
  if (!environment || !*environment || cvx::base::EqualsNoCase(environment, kEnvironment)) return u"x64";
  if (cvx::base::EqualsNoCase(environment, kEnvironment32)) return u"W32X86";
  return u"";
}

// Turns an absent optional string into an empty one, so a DriverRecord field needs no null test
// later.
std::u16string Str(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

// Splits a list of strings that ends with an empty string. For "a.dll\0b.dll\0\0" the first entry
// has 5 characters, s moves on by 6 to "b.dll", then by 6 to the closing zero and the loop ends. A
// null pointer and an empty list both give an empty vector.
std::vector<std::u16string> MultiSz(LPCWSTR s) {
  std::vector<std::u16string> out;
  if (!s) return out;
  while (*s) {
    out.emplace_back(s);
    s += out.back().size() + 1;
  }
  return out;
}

// Accepts both kinds of slash. "C:\drv\a.dll" has its last slash at index 6, so the name starts at
// 7; a path with no slash is returned whole.
std::u16string FileNamePart(std::u16string_view path) {
  size_t slash = path.find_last_of(u"\\/");
  return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

// True for regular files; a directory, or a path that stat cannot reach, counts as not there.
bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Reads the whole source into memory before writing, so a source that cannot be read leaves the
// target untouched.
bool CopyFileNative(const std::string& from, const std::string& to) {
  std::string data;
  return ReadFileBytes(from, &data) && WriteFileAtomic(to, data) == ERROR_SUCCESS;
}

// The installed place of a driver file: "<driver directory>\3\<name>". A
// file given elsewhere is copied there when it is not there yet.
std::u16string PlaceDriverFile(const State& s, const std::u16string& versionDir, std::u16string_view given) {
  // Only the last part of the given path survives: "C:\src\a.dll" becomes versionDir + "\a.dll".
  // Two drivers that bring files of the same name therefore share one installed file.
  std::u16string name = FileNamePart(given);
  std::u16string installed = versionDir + u"\\" + name;
  std::string target = cvx::base::NativePath(installed);
  std::string source = cvx::base::NativePath(std::u16string(given));
  (void)s;
  // A file already in the version folder is kept, even when the source differs. The installed path
  // is returned whether or not a file arrived there, which is why AddPrinterDriverW looks for the
  // data file afterwards.
  if (!FileExists(target) && source != target && FileExists(source)) CopyFileNative(source, target);
  return installed;
}

// Zero marks a level that is not supported, such as 5; the callers turn it into
// ERROR_INVALID_LEVEL before they pack anything.
size_t DriverRecordSize(DWORD level) {
  switch (level) {
    case 1: return sizeof(DRIVER_INFO_1W);
    case 2: return sizeof(DRIVER_INFO_2W);
    case 3: return sizeof(DRIVER_INFO_3W);
    case 4: return sizeof(DRIVER_INFO_4W);
    case 6: return sizeof(DRIVER_INFO_6W);
    default: return 0;
  }
}

// Fills one record of the given level. The caller sizes the slot with DriverRecordSize(level), so
// although the pointer has the level 6 type, nothing past the fields of the asked level may be
// written.
void FillDriver(Packer& pk, BYTE* out, DWORD level, const DriverRecord& d) {
  if (level == 1) {
    reinterpret_cast<DRIVER_INFO_1W*>(out)->pName = pk.Str(d.name);
    return;
  }
  // Levels 2 to 6 share their leading fields.
  auto* r = reinterpret_cast<DRIVER_INFO_6W*>(out);
  r->cVersion = d.version;
  r->pName = pk.Str(d.name);
  r->pEnvironment = pk.Str(d.environment);
  r->pDriverPath = pk.Str(d.driverPath);
  r->pDataFile = pk.Str(d.dataFile);
  r->pConfigFile = pk.Str(d.configFile);
  // This and the later returns stop at the end of the smaller structures. Without them a level 2
  // record would be written over by the level 3 fields, running into whatever follows it in the
  // buffer.
  if (level == 2) return;
  r->pHelpFile = pk.StrOrNull(d.helpFile);
  // An empty list is given as a null pointer, as the optional strings are, not as a pointer to an
  // empty list.
  r->pDependentFiles = d.dependentFiles.empty() ? nullptr : pk.MultiSz(d.dependentFiles);
  r->pMonitorName = pk.StrOrNull(d.monitorName);
  r->pDefaultDataType = pk.StrOrNull(d.defaultDatatype);
  if (level == 3) return;
  r->pszzPreviousNames = d.previousNames.empty() ? nullptr : pk.MultiSz(d.previousNames);
  if (level == 4) return;
  r->ftDriverDate = d.date;
  r->dwlDriverVersion = d.driverVersion;
  r->pszMfgName = pk.StrOrNull(d.manufacturer);
  r->pszOEMUrl = pk.StrOrNull(d.oemUrl);
  r->pszHardwareID = pk.StrOrNull(d.hardwareId);
  r->pszProvider = pk.StrOrNull(d.provider);
}

// Sizes count bytes and include the closing zero: a path of 10 characters needs (10 + 1) * 2 = 22.
// The needed size is stored before the buffer is tested, so a caller can ask with a null buffer,
// read the size from the failed call and call again.
BOOL PackPath(const std::u16string& path, LPBYTE buffer, DWORD cbBuf, LPDWORD pcbNeeded) {
  DWORD needed = static_cast<DWORD>((path.size() + 1) * sizeof(WCHAR));
  if (pcbNeeded) *pcbNeeded = needed;
  if (!buffer || cbBuf < needed) return cvx::base::Fail(ERROR_INSUFFICIENT_BUFFER);
  memcpy(buffer, path.c_str(), needed);
  return TRUE;
}

// ---- print processors

const char16_t kWinprint[] = u"winprint";

// EnumPrintProcessorDatatypesW lists these in this order, and ProcessorAcceptsDatatype compares
// names with them, ignoring case.
const char16_t* const kWinprintDatatypes[] = {u"RAW",          u"RAW [FF appended]", u"RAW [FF auto]",
                                              u"NT EMF 1.003", u"NT EMF 1.006",      u"NT EMF 1.007",
                                              u"NT EMF 1.008", u"TEXT"};

// Returns a copy, so the lock is released before the directory is read.
std::string ProcessorDirNative() {
  Locked s;
  return s->spoolDir + "/prtprocs/x64";
}

// The spool folder's `folder` for an environment's architecture (level 1,
// on this machine only), packed into the caller's buffer.
BOOL ArchDirectory(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, const char16_t* folder, LPBYTE pOut, DWORD cbBuf,
                   LPDWORD pcbNeeded) {
  // A non-empty server name is refused, since just this machine is served; the other entry points
  // with a pName apply the same test.
  if (pName && *pName) return cvx::base::Fail(ERROR_INVALID_NAME);
  if (Level != 1) return cvx::base::Fail(ERROR_INVALID_LEVEL);
  std::u16string arch = ArchFolder(pEnvironment);
  if (arch.empty()) return cvx::base::Fail(ERROR_INVALID_ENVIRONMENT);
  std::u16string dir;
  {
    // The lock covers just the reading of the spool folder. With folder "drivers" and no
    // environment the result is the spool folder + "\drivers\x64"; the version folder "3" that
    // AddPrinterDriverW installs into lies one level below it.
    Locked s;
    dir = s->spoolDirW + u"\\" + folder + u"\\" + arch;
  }
  return PackPath(dir, pOut, cbBuf, pcbNeeded);
}

}  // namespace

// The built-in processor comes first and is there even when the directory cannot be opened. The
// directory is read anew on each call, so an added or removed module shows up at the next one.
std::vector<std::u16string> PrintProcessorNames() {
  std::vector<std::u16string> names = {kWinprint};
  std::string dir = ProcessorDirNative();
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  std::vector<std::u16string> found;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    // The length test leaves out a file named just ".so", which would give an empty processor
    // name; "foo.so" gives "foo".
    if (n.size() > 3 && n.compare(n.size() - 3, 3, ".so") == 0) found.push_back(Widen(n.substr(0, n.size() - 3)));
  }
  closedir(d);
  // readdir promises no order, so the names are sorted to keep the enumeration steady between the
  // size query and the call that fetches the data.
  std::sort(found.begin(), found.end());
  // A module named winprint in any case is left out, because that name is answered by the built-in
  // processor and would otherwise be listed twice.
  for (auto& f : found)
    if (!cvx::base::EqualsNoCase(f, kWinprint)) names.push_back(f);
  return names;
}

bool IsBuiltinProcessor(std::u16string_view processor) { return cvx::base::EqualsNoCase(processor, kWinprint); }

bool KnownPrintProcessor(std::u16string_view name) {
  for (const auto& n : PrintProcessorNames())
    if (cvx::base::EqualsNoCase(n, name)) return true;
  return false;
}

// An unknown processor and a known one without datatypes both give an empty list; a caller that
// must tell them apart asks KnownPrintProcessor first, as EnumPrintProcessorDatatypesW does.
std::vector<std::u16string> ProcessorDatatypes(std::u16string_view processor) {
  std::vector<std::u16string> out;
  if (cvx::base::EqualsNoCase(processor, kWinprint)) {
    for (const char16_t* t : kWinprintDatatypes) out.emplace_back(t);
    return out;
  }
  // A module is loaded only for a name that the directory lists.
  if (!KnownPrintProcessor(processor)) return out;
  return InstalledProcessorDatatypes(processor);
}

bool ProcessorAcceptsDatatype(std::u16string_view processor, std::u16string_view datatype) {
  for (const auto& t : ProcessorDatatypes(processor))
    if (cvx::base::EqualsNoCase(t, datatype)) return true;
  return false;
}

// Writes to caps only when it returns true on the built-in path and when an installed processor
// answers; on false the caller's structure is left as it was.
bool ProcessorCaps(std::u16string_view processor, std::u16string_view datatype, PRINTPROCESSOR_CAPS_1* caps) {
  // An installed processor decides itself which names it answers; "EMF"
  // (the family, as drivers ask for it) is asked as the newest EMF datatype
  // the processor takes.
  if (!cvx::base::EqualsNoCase(processor, kWinprint)) {
    if (!KnownPrintProcessor(processor)) return false;
    if (!cvx::base::EqualsNoCase(datatype, u"EMF")) return InstalledProcessorCaps(processor, datatype, caps);
    // The order matters: the first datatype the module answers for wins, so a processor that takes
    // both 1.008 and 1.006 is described by its 1.008 capabilities.
    for (std::u16string_view emf : {u"NT EMF 1.008", u"NT EMF 1.007", u"NT EMF 1.006"})
      if (InstalledProcessorCaps(processor, emf, caps)) return true;
    return false;
  }
  // "EMF" stands for the EMF datatypes as a family.
  bool emf = cvx::base::EqualsNoCase(datatype, u"EMF") ||
             (datatype.size() >= 6 && cvx::base::EqualsNoCase(datatype.substr(0, 6), u"NT EMF"));
  // The EMF test goes by prefix, so a name such as "NT EMF 1.005" is accepted though the table
  // does not list it. Other names must be in the table and get the plain answer: one page per
  // sheet, normal order, one copy.
  if (!emf && !ProcessorAcceptsDatatype(processor, datatype)) return false;
  *caps = PRINTPROCESSOR_CAPS_1{1, 1, NORMAL_PRINT, 1};
  // In the mask, bit n-1 stands for n pages per sheet: 0x812B has bits 0, 1, 3, 5, 8 and 15 set,
  // which gives 1, 2, 4, 6, 9 and 16.
  if (emf) {
    // 1, 2, 4, 6, 9 and 16 pages per sheet, reverse order and booklets, any number of copies.
    caps->dwNupOptions = 0x0000812B;
    caps->dwPageOrderFlags = REVERSE_PRINT | BOOKLET_PRINT;
    caps->dwNumberOfCopies = 0xFFFFFFFF;
  }
  return true;
}

}  // namespace cvx::spooler

using namespace cvx::spooler;

extern "C" {

// Installs a driver or replaces the one of the same name. Arguments are checked before the lock is
// taken, and the driver list changes only after its new form has been saved.
BOOL AddPrinterDriverW(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo) {
  if (pName && *pName) return cvx::base::Fail(ERROR_INVALID_NAME);
  if (Level != 2 && Level != 3 && Level != 4 && Level != 6) return cvx::base::Fail(ERROR_INVALID_LEVEL);
  if (!pDriverInfo) return cvx::base::Fail(ERROR_INVALID_PARAMETER);
  if (StandardUserMode()) return cvx::base::Fail(ERROR_ACCESS_DENIED);
  // Levels 2, 3 and 4 are leading parts of the level 6 structure, so one type serves for reading
  // them. Fields beyond the caller's level lie outside the caller's memory and must be read only
  // behind the Level tests below.
  const auto& info = *reinterpret_cast<DRIVER_INFO_6W*>(pDriverInfo);
  if (!info.pName || !*info.pName || !info.pDriverPath || !*info.pDriverPath || !info.pDataFile ||
      !*info.pDataFile || !info.pConfigFile || !*info.pConfigFile)
    return cvx::base::Fail(ERROR_INVALID_PARAMETER);
  if (cvx::base::WLen(info.pName) > 255 || !ValidPrinterName(info.pName)) return cvx::base::Fail(ERROR_INVALID_NAME);
  if (ArchFolder(info.pEnvironment) != u"x64") return cvx::base::Fail(ERROR_INVALID_ENVIRONMENT);
  // Matches the version folder "3" below; other driver versions have no place to go.
  if (info.cVersion != 3) return cvx::base::Fail(ERROR_INVALID_PARAMETER);

  Locked s;
  std::u16string versionDir = s->spoolDirW + u"\\drivers\\x64\\3";
  MakeDirs(cvx::base::NativePath(versionDir));
  DriverRecord d;
  d.version = 3;
  d.name = info.pName;
  d.environment = kEnvironment;
  d.driverPath = PlaceDriverFile(*s, versionDir, info.pDriverPath);
  d.dataFile = PlaceDriverFile(*s, versionDir, info.pDataFile);
  d.configFile = PlaceDriverFile(*s, versionDir, info.pConfigFile);
  // Tested after placing, so the file may come from the given path or have been there already.
  // Failing here leaves the driver list and the driver's key unchanged.
  if (!FileExists(cvx::base::NativePath(d.dataFile))) return cvx::base::Fail(ERROR_FILE_NOT_FOUND);
  if (Level >= 3) {
    if (info.pHelpFile && *info.pHelpFile) d.helpFile = PlaceDriverFile(*s, versionDir, info.pHelpFile);
    for (const auto& f : MultiSz(info.pDependentFiles)) d.dependentFiles.push_back(PlaceDriverFile(*s, versionDir, f));
    d.monitorName = Str(info.pMonitorName);
    d.defaultDatatype = Str(info.pDefaultDataType);
  }
  if (Level >= 4) d.previousNames = MultiSz(info.pszzPreviousNames);
  if (Level == 6) {
    d.date = info.ftDriverDate;
    d.driverVersion = info.dwlDriverVersion;
    d.manufacturer = Str(info.pszMfgName);
    d.oemUrl = Str(info.pszOEMUrl);
    d.hardwareId = Str(info.pszHardwareID);
    d.provider = Str(info.pszProvider);
  }
  // One copy is kept for undoing the install, the other is edited and saved. The live list stays
  // untouched until SaveDrivers succeeds, so a failed save needs no undoing in memory.
  std::vector<DriverRecord> before = s->drivers;
  std::vector<DriverRecord> updated = s->drivers;
  auto it = std::find_if(updated.begin(), updated.end(),
                         [&](const DriverRecord& r) { return cvx::base::EqualsNoCase(r.name, d.name); });
  const bool replaced = it != updated.end();
  if (replaced) *it = d;
  else updated.push_back(d);
  DWORD error = SaveDrivers(*s, updated);
  if (error) return cvx::base::Fail(error);
  s->drivers = std::move(updated);
  // The default devmodes are dropped both here and when the old list is restored, so none outlives
  // a change of the list made by this function.
  s->defaultDevmodes.clear();
  WriteDriverKey(d);
  // The printers that use a replaced driver take the new one.
  std::vector<std::u16string> users;
  // The names are copied while the lock is held, because the printers may change once it is
  // released.
  if (replaced)
    for (auto& p : s->printers)
      if (cvx::base::EqualsNoCase(p->driver, d.name)) users.push_back(p->name);
  // RaiseDriverEvent, RaiseUpgradePrinter and PublishSpoolerValues must be called without the
  // lock. The driver can take up to the call's time bound, and it may call back into the spooler.
  s.Unlock();

  DriverCallResult event = RaiseDriverEvent(d, DRIVER_EVENT_INITIALIZE);
  // Failed() covers a driver that ran and refused or threw. A module that does not load, has no
  // such entry point or runs past the bound still leaves the driver installed.
  if (event.Failed()) {
    // A driver that cannot set itself up is not installed: what was there before stays.
    s.Lock();
    if (SaveDrivers(*s, before) == ERROR_SUCCESS) {
      s->drivers = std::move(before);
      s->defaultDevmodes.clear();
      // Looked up after the list is restored: a replaced driver is found and its key is written
      // again from the old record, while a driver that was new is not found and its key is
      // removed.
      if (DriverRecord* old = s->FindDriver(d.name)) WriteDriverKey(*old);
      else DeleteDriverKey(d);
    }
    // A driver may refuse without giving an error; ERROR_GEN_FAILURE then keeps the caller from
    // seeing a failure with code 0.
    return cvx::base::Fail(event.error ? event.error : ERROR_GEN_FAILURE);
  }
  // Reached only after the driver accepted its initialisation. The results are not looked at, so a
  // printer whose upgrade fails does not undo the install or stop the remaining printers.
  for (const auto& printer : users) {
    RaiseUpgradePrinter(d, printer, versionDir);
    PublishSpoolerValues(printer);
  }
  // Leaves the guard holding the lock at the end, as at the earlier returns.
  s.Lock();
  return TRUE;
}

// Refuses while a printer uses the driver. The driver's files stay in the version folder, where
// other drivers may share them.
BOOL DeletePrinterDriverW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pDriverName) {
  if (pName && *pName) return cvx::base::Fail(ERROR_INVALID_NAME);
  if (ArchFolder(pEnvironment) != u"x64") return cvx::base::Fail(ERROR_INVALID_ENVIRONMENT);
  if (!pDriverName) return cvx::base::Fail(ERROR_INVALID_PARAMETER);
  if (StandardUserMode()) return cvx::base::Fail(ERROR_ACCESS_DENIED);
  Locked s;
  DriverRecord* found = s->FindDriver(pDriverName);
  if (!found) return cvx::base::Fail(ERROR_UNKNOWN_PRINTER_DRIVER);
  for (auto& p : s->printers)
    if (cvx::base::EqualsNoCase(p->driver, pDriverName)) return cvx::base::Fail(ERROR_PRINTER_DRIVER_IN_USE);
  // The driver hears of it while it is still installed.
  {
    // A copy, because the pointer into the driver list may not outlast the unlock.
    DriverRecord gone = *found;
    s.Unlock();
    // The result is ignored: a driver is told of its removal but cannot prevent it.
    RaiseDriverEvent(gone, DRIVER_EVENT_DELETE);
    s.Lock();
    // While the lock was free another thread may have removed the driver or given it to a printer,
    // so both tests are made again.
    if (!s->FindDriver(pDriverName)) return cvx::base::Fail(ERROR_UNKNOWN_PRINTER_DRIVER);
    for (auto& p : s->printers)
      if (cvx::base::EqualsNoCase(p->driver, pDriverName)) return cvx::base::Fail(ERROR_PRINTER_DRIVER_IN_USE);
    DeleteDriverKey(gone);
  }
  std::vector<DriverRecord> updated = s->drivers;
  std::u16string_view name = pDriverName;
  updated.erase(std::remove_if(updated.begin(), updated.end(),
                               [&](const DriverRecord& r) { return cvx::base::EqualsNoCase(r.name, name); }),
                updated.end());
  DWORD error = SaveDrivers(*s, updated);
  if (error) return cvx::base::Fail(error);
  s->drivers = std::move(updated);
  return TRUE;
}

BOOL EnumPrinterDriversW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                         LPDWORD pcbNeeded, LPDWORD pcReturned) {
  // Cleared first, so a caller that ignores the failure sees no records.
  if (pcReturned) *pcReturned = 0;
  if (pName && *pName) return cvx::base::Fail(ERROR_INVALID_NAME);
  size_t size = DriverRecordSize(Level);
  if (!size) return cvx::base::Fail(ERROR_INVALID_LEVEL);
  std::u16string arch = ArchFolder(pEnvironment);
  if (arch.empty()) return cvx::base::Fail(ERROR_INVALID_ENVIRONMENT);
  std::vector<DriverRecord> list;
  // The 32-bit environment is valid but has no drivers, so it succeeds with an empty list where an
  // unknown environment fails.
  if (arch == u"x64") {
    Locked s;
    list = s->drivers;
  }
  BOOL ok = PackRecords(list.size(), size, pDriverInfo, cbBuf, pcbNeeded,
                        [&](Packer& pk, BYTE* out, size_t i) { FillDriver(pk, out, Level, list[i]); });
  if (ok && pcReturned) *pcReturned = static_cast<DWORD>(list.size());
  return ok;
}

BOOL GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                       LPDWORD pcbNeeded) {
  size_t size = DriverRecordSize(Level);
  if (!size) return cvx::base::Fail(ERROR_INVALID_LEVEL);
  std::u16string arch = ArchFolder(pEnvironment);
  if (arch.empty()) return cvx::base::Fail(ERROR_INVALID_ENVIRONMENT);
  DriverRecord d;
  {
    Locked s;
    PrinterRecord* p = HandlePrinter(*s, FindHandle(*s, hPrinter));
    if (!p) return FALSE;
    DriverRecord* found = s->FindDriver(p->driver);
    // Only x64 drivers are installed, so asking for the 32-bit one gives an unknown driver, not an
    // invalid environment.
    if (!found || arch != u"x64") return cvx::base::Fail(ERROR_UNKNOWN_PRINTER_DRIVER);
    d = *found;
  }
  return PackRecords(1, size, pDriverInfo, cbBuf, pcbNeeded,
                     [&](Packer& pk, BYTE* out, size_t) { FillDriver(pk, out, Level, d); });
}

BOOL GetPrinterDriverDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory,
                                DWORD cbBuf, LPDWORD pcbNeeded) {
  return ArchDirectory(pName, pEnvironment, Level, u"drivers", pDriverDirectory, cbBuf, pcbNeeded);
}

BOOL GetPrintProcessorDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pPrintProcessorInfo,
                                 DWORD cbBuf, LPDWORD pcbNeeded) {
  return ArchDirectory(pName, pEnvironment, Level, u"prtprocs", pPrintProcessorInfo, cbBuf, pcbNeeded);
}

BOOL EnumPrintProcessorsW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pPrintProcessorInfo, DWORD cbBuf,
                          LPDWORD pcbNeeded, LPDWORD pcReturned) {
  if (pcReturned) *pcReturned = 0;
  if (pName && *pName) return cvx::base::Fail(ERROR_INVALID_NAME);
  if (Level != 1) return cvx::base::Fail(ERROR_INVALID_LEVEL);
  if (ArchFolder(pEnvironment) != u"x64") return cvx::base::Fail(ERROR_INVALID_ENVIRONMENT);
  std::vector<std::u16string> names = PrintProcessorNames();
  BOOL ok = PackRecords(names.size(), sizeof(PRINTPROCESSOR_INFO_1W), pPrintProcessorInfo, cbBuf, pcbNeeded,
                        [&](Packer& pk, BYTE* out, size_t i) {
                          reinterpret_cast<PRINTPROCESSOR_INFO_1W*>(out)->pName = pk.Str(names[i]);
                        });
  if (ok && pcReturned) *pcReturned = static_cast<DWORD>(names.size());
  return ok;
}

BOOL EnumPrintProcessorDatatypesW(LPWSTR pName, LPWSTR pPrintProcessorName, DWORD Level, LPBYTE pDatatypes,
                                  DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
  if (pcReturned) *pcReturned = 0;
  if (pName && *pName) return cvx::base::Fail(ERROR_INVALID_NAME);
  if (Level != 1) return cvx::base::Fail(ERROR_INVALID_LEVEL);
  // Without this test an unknown processor would look like one that has no datatypes.
  if (!pPrintProcessorName || !KnownPrintProcessor(pPrintProcessorName))
    return cvx::base::Fail(ERROR_UNKNOWN_PRINTPROCESSOR);
  std::vector<std::u16string> types = ProcessorDatatypes(pPrintProcessorName);
  BOOL ok = PackRecords(types.size(), sizeof(DATATYPES_INFO_1W), pDatatypes, cbBuf, pcbNeeded,
                        [&](Packer& pk, BYTE* out, size_t i) {
                          reinterpret_cast<DATATYPES_INFO_1W*>(out)->pName = pk.Str(types[i]);
                        });
  if (ok && pcReturned) *pcReturned = static_cast<DWORD>(types.size());
  return ok;
}

}  // extern "C"
