// The spooler's calls of a driver's event entry points (its UI module's
// DrvPrinterEvent, DrvDriverEvent and DrvUpgradePrinter), the driver's key
// in the registry and the spooler's published printer values.
//
// An event runs on a thread of its own while the caller waits for it, up to
// a bound: a driver that answers FALSE (or lets an exception out) has
// failed; one that has not returned by then is reported on the debug output
// and left to finish on its own, the module loaded until it does. An event
// answered in time has let its module go when the call returns.
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/base/debug.h"
#include "platform/base/error.h"
#include "platform/base/module.h"
#include "platform/base/sync.h"
#include "platform/base/wstring.h"
#include "platform/com/com.h"
#include "platform/registry/registry.h"
#include "platform/spooler/driverevents.h"
#include "platform/spooler/internal.h"
#include "platform/testing.h"

namespace cvx::spooler {
namespace {

// Two minutes. It is atomic because it may be changed while other threads are raising events.
std::atomic<DWORD> g_boundMs{120000};

// What the caller and the event's thread share.
struct PendingCall {
  // The mutex guards done, ok, error and abandoned. The other fields are filled in before the
  // thread starts and not changed after, so both sides read them without it. Shared ownership
  // keeps the record alive until the slower side is finished.
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  BOOL ok = FALSE;
  DWORD error = ERROR_SUCCESS;
  HMODULE module = nullptr;
  FARPROC entry = nullptr;
  std::function<BOOL(FARPROC)> call;
  std::string what;
  bool abandoned = false;  // the caller went on without the answer
};

void ReportEvent(const std::string& text) {
  std::u16string w = u"spooler: ";
  // The cast keeps a byte above 0x7F from being sign-extended where char is signed: 0xE9 gives
  // 0x00E9 and not 0xFFE9.
  for (char c : text) w.push_back(static_cast<unsigned char>(c));
  w += u"\n";
  OutputDebugStringW(w.c_str());
}

DWORD WINAPI EventThread(LPVOID parameter) {
  // The thread takes its own reference from the heap-allocated one passed in, which is then
  // deleted. From here the record lives on even if the caller gives up.
  std::shared_ptr<PendingCall> pending(*static_cast<std::shared_ptr<PendingCall>*>(parameter));
  delete static_cast<std::shared_ptr<PendingCall>*>(parameter);
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  BOOL ok = FALSE;
  DWORD error = ERROR_SUCCESS;
  // Cleared so that a driver which answers FALSE without setting an error is not reported with a
  // stale code; such a failure becomes ERROR_GEN_FAILURE below.
  SetLastError(ERROR_SUCCESS);
  try {
    ok = pending->call(pending->entry);
    error = ok ? ERROR_SUCCESS : GetLastError();
  } catch (...) {
    ok = FALSE;
    error = ERROR_UNHANDLED_EXCEPTION;
  }
  if (!ok && error == ERROR_SUCCESS) error = ERROR_GEN_FAILURE;
  // COM is left before the answer is published, because the caller may unload the module as soon
  // as it sees `done`.
  if (SUCCEEDED(com)) CoUninitialize();
  HMODULE module = pending->module;
  bool late = false;
  {
    std::lock_guard<std::mutex> lock(pending->m);
    pending->ok = ok;
    pending->error = error;
    pending->done = true;
    // Setting `done` and reading `abandoned` under one lock settles who frees the module: this
    // thread if the caller has timed out, otherwise the caller. It is freed once either way.
    late = pending->abandoned;
  }
  pending->cv.notify_all();
  // The caller frees the module of an answer it waited for; an abandoned
  // call's module is this thread's to free.
  if (late) {
    ReportEvent(pending->what + " has returned after all, " +
                (ok ? std::string("succeeded") : "failed (error " + std::to_string(error) + ")"));
    FreeLibrary(module);
  }
  return 0;
}

const char16_t kDriversKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\";

// The driver's dependent files as the multi-string the driver records carry.
std::u16string DependentMultiString(const DriverRecord& d) {
  std::u16string dependent;
  for (const auto& f : d.dependentFiles) {
    dependent += f;
    dependent.push_back(0);
  }
  dependent.push_back(0);
  return dependent;
}

// The driver fields DRIVER_INFO_3 and the second upgrade record share, from
// `d` and `dependent`, which the caller keeps alive during the call.
template <class Info>
void FillDriverInfoFields(Info& info, DriverRecord& d, std::u16string& dependent) {
  info.cVersion = d.version;
  info.pName = d.name.data();
  info.pEnvironment = d.environment.data();
  info.pDriverPath = d.driverPath.data();
  info.pDataFile = d.dataFile.data();
  info.pConfigFile = d.configFile.data();
  // From here on, empty strings become null pointers; the name, the environment and the three
  // paths above are passed even when empty.
  info.pHelpFile = d.helpFile.empty() ? nullptr : d.helpFile.data();
  info.pDependentFiles = d.dependentFiles.empty() ? nullptr : dependent.data();
  info.pMonitorName = d.monitorName.empty() ? nullptr : d.monitorName.data();
  info.pDefaultDataType = d.defaultDatatype.empty() ? nullptr : d.defaultDatatype.data();
}

}  // namespace

DriverCallResult CallDriverExport(const std::u16string& modulePath, const char* exportName,
                                  const std::function<BOOL(FARPROC)>& call, const std::string& what) {
  DriverCallResult result;
  if (modulePath.empty()) return result;
  HMODULE module = LoadLibraryExW(modulePath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) {
    result.outcome = DriverCallResult::kNoModule;
    result.error = GetLastError();
    // A module that is not there gets no debug output; the caller learns of it from kNoModule and
    // the error.
    if (result.error != ERROR_MOD_NOT_FOUND)
      ReportEvent(what + ": the driver's module " + Narrow(modulePath) + " does not load (" + base::LastModuleError() + ")");
    return result;
  }
  FARPROC entry = GetProcAddress(module, exportName);
  if (!entry) {
    FreeLibrary(module);
    result.outcome = DriverCallResult::kNoExport;
    return result;
  }
  auto pending = std::make_shared<PendingCall>();
  pending->module = module;
  pending->entry = entry;
  pending->call = call;
  pending->what = what;
  // The new thread deletes this reference. If the thread cannot be started nobody else would,
  // hence the delete on that path.
  auto* arg = new std::shared_ptr<PendingCall>(pending);
  HANDLE thread = CreateThread(nullptr, 0, EventThread, arg, 0, nullptr);
  if (!thread) {
    delete arg;
    FreeLibrary(module);
    result.outcome = DriverCallResult::kFailed;
    result.error = GetLastError() ? GetLastError() : ERROR_NOT_ENOUGH_MEMORY;
    return result;
  }
  CloseHandle(thread);
  const DWORD bound = g_boundMs.load();
  std::unique_lock<std::mutex> lock(pending->m);
  if (!pending->cv.wait_for(lock, std::chrono::milliseconds(bound), [&] { return pending->done; })) {
    result.outcome = DriverCallResult::kTimedOut;
    // The lock is held from the failed wait until the return, so the event thread cannot publish
    // its answer in between and leave the module to nobody. `pending` is declared before `lock`
    // and so outlives it.
    pending->abandoned = true;
    ReportEvent(what + " did not return within " + std::to_string(bound) + " ms; the spooler goes on without its answer");
    return result;
  }
  // The event thread writes nothing to the record after `done`, so its fields can be read without
  // the lock. That thread is also out of the driver's code by now, so the module can go.
  lock.unlock();
  FreeLibrary(module);
  result.outcome = pending->ok ? DriverCallResult::kSucceeded : DriverCallResult::kFailed;
  result.error = pending->error;
  if (!pending->ok)
    ReportEvent(what + " failed (error " + std::to_string(pending->error) + ")");
  return result;
}

DriverCallResult RaisePrinterEvent(const std::u16string& configFile, const std::u16string& printer, INT event,
                                   DWORD flags) {
  std::u16string name = printer;
  // Everything is captured by value, since the call may go on after this function has returned on
  // a timeout. `mutable` lets name.data() give the driver a writable string.
  auto call = [name, event, flags](FARPROC entry) mutable {
    auto f = reinterpret_cast<BOOL(WINAPI*)(LPWSTR, INT, DWORD, LPARAM)>(entry);
    return f(name.data(), event, flags, 0);
  };
  return CallDriverExport(configFile, "DrvPrinterEvent", call,
                          "DrvPrinterEvent(" + std::to_string(event) + ") for \"" + Narrow(printer) + "\"");
}

DriverCallResult RaiseDriverEvent(const DriverRecord& driver, DWORD event) {
  // The driver as DRIVER_INFO_3, as it is installed.
  DriverRecord d = driver;
  std::u16string dependent = DependentMultiString(d);
  auto call = [d, dependent, event](FARPROC entry) mutable {
    // The structure is filled inside the call, from the captured copies: pointers taken outside
    // would lead to locals of a function that may already have returned.
    DRIVER_INFO_3W info{};
    FillDriverInfoFields(info, d, dependent);
    auto f = reinterpret_cast<BOOL(WINAPI*)(DWORD, DWORD, LPBYTE, LPARAM)>(entry);
    return f(event, 3, reinterpret_cast<LPBYTE>(&info), 0);
  };
  return CallDriverExport(driver.configFile, "DrvDriverEvent", call,
                          "DrvDriverEvent(" + std::to_string(event) + ") of driver \"" + Narrow(driver.name) + "\"");
}

DriverCallResult RaiseUpgradePrinter(const DriverRecord& driver, const std::u16string& printer,
                                     const std::u16string& oldDriverDirectory) {
  DriverRecord d = driver;
  std::u16string name = printer, oldDir = oldDriverDirectory;
  std::u16string dependent = DependentMultiString(d);
  auto call = [d, name, oldDir, dependent](FARPROC entry) mutable {
    DRIVER_UPGRADE_INFO_2W info{};
    info.pPrinterName = name.data();
    info.pOldDriverDirectory = oldDir.data();
    FillDriverInfoFields(info, d, dependent);
    auto f = reinterpret_cast<BOOL(WINAPI*)(DWORD, LPBYTE)>(entry);
    // The last error was cleared on this thread before the call, so an old ERROR_INVALID_LEVEL
    // cannot bring about the second attempt.
    if (f(2, reinterpret_cast<LPBYTE>(&info))) return TRUE;
    // A driver that knows only the first level gets that one.
    if (GetLastError() != ERROR_INVALID_LEVEL) return FALSE;
    DRIVER_UPGRADE_INFO_1W one{name.data(), oldDir.data()};
    return f(1, reinterpret_cast<LPBYTE>(&one));
  };
  return CallDriverExport(driver.configFile, "DrvUpgradePrinter", call,
                          "DrvUpgradePrinter for \"" + Narrow(printer) + "\"");
}

void PublishSpoolerValues(const std::u16string& printer) {
  std::u16string name = printer;
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  // The caller's last error is put back on both ways out, so publishing, which may fail silently,
  // does not hide the error of the operation around it.
  DWORD saved = GetLastError();
  if (!OpenPrinterW(name.data(), &h, &all)) {
    SetLastError(saved);
    return;
  }
  std::u16string driver, port;
  {
    // Both names are copied under the lock and written after it is released. If the printer has
    // gone, they stay empty.
    Locked s;
    if (PrinterRecord* p = s->FindPrinter(printer)) {
      driver = p->driver;
      port = p->port;
    }
  }
  auto sz = [&](const char16_t* value, const std::u16string& text) {
    // The size is in bytes and includes the terminator: a text of five units takes 12.
    SetPrinterDataExW(h, u"DsSpooler", value, REG_SZ, (LPBYTE)text.c_str(), (DWORD)((text.size() + 1) * 2));
  };
  sz(u"printerName", printer);
  sz(u"driverName", driver);
  sz(u"portName", port);
  ClosePrinter(h);
  SetLastError(saved);
}

// A driver "Foo" of version 3 for "Windows x64" ends in Environments\Windows
// x64\Drivers\Version-3\Foo. Writing and deleting both build the path here, so a record whose
// name, version or environment has changed no longer leads to its old key.
std::u16string DriverKeyPath(const DriverRecord& driver) {
  return std::u16string(kDriversKey) + driver.environment + u"\\Drivers\\Version-" + Widen(std::to_string(driver.version)) +
         u"\\" + driver.name;
}

void WriteDriverKey(const DriverRecord& d) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, DriverKeyPath(d).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return;
  auto sz = [&](const char16_t* name, const std::u16string& value) {
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
  };
  auto fileName = [](const std::u16string& path) {
    size_t at = path.find_last_of(u"\\/");
    return at == std::u16string::npos ? path : path.substr(at + 1);
  };
  sz(u"Configuration File", fileName(d.configFile));
  sz(u"Data File", fileName(d.dataFile));
  sz(u"Driver", fileName(d.driverPath));
  sz(u"Help File", fileName(d.helpFile));
  sz(u"Monitor", d.monitorName);
  sz(u"Datatype", d.defaultDatatype);
  std::u16string files;
  for (const auto& f : d.dependentFiles) {
    files += fileName(f);
    files.push_back(0);
  }
  files.push_back(0);
  // Files a and b are written as a, 0, b, 0, 0. An empty list has just the closing zero so far and
  // gets a second one here.
  if (d.dependentFiles.empty()) files.push_back(0);
  RegSetValueExW(key, u"Dependent Files", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(files.data()),
                 static_cast<DWORD>(files.size() * sizeof(char16_t)));
  DWORD version = d.version;
  RegSetValueExW(key, u"Version", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&version), sizeof version);
  RegCloseKey(key);
}

// Subkeys go with the key. The result is dropped, so a key that does not exist is no error.
void DeleteDriverKey(const DriverRecord& d) { RegDeleteTreeW(HKEY_LOCAL_MACHINE, DriverKeyPath(d).c_str()); }

}  // namespace cvx::spooler

namespace cvx::testing {
// A call already waiting keeps the bound it has read; the new one holds for calls that read it
// later.
void SetDriverEventBound(DWORD milliseconds) { cvx::spooler::g_boundMs.store(milliseconds); }
}  // namespace cvx::testing
