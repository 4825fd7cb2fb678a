// Calls into modules the spooler loads: the printer driver's UI module (its
// config file) and the print processors of the print-processor directory.
#include "platform/spooler/driverui.h"

#include <dlfcn.h>

#include <memory>

#include "platform/base/error.h"
#include "platform/base/paths.h"
#include "platform/base/wstring.h"
#include "platform/spooler/internal.h"

#if __has_include("platform/base/module.h")
#include "platform/base/module.h"
// Loads a driver's UI module or a print processor's module, calls one of its entry points and
// frees it again. The module's path is looked up under the lock, which is released before the
// module is loaded. The three driver calls set *handled once the entry point and a printer handle
// are there, so a caller can tell a driver that failed from one that could not be asked. Without a
// module loader, stubs with the same signatures report that nothing was handled or found.
#define CVX_SPOOLER_HAS_MODULES 1
#else
#define CVX_SPOOLER_HAS_MODULES 0
#endif

// The common property-sheet UI, when the platform has one: linked into the
// program, or in the platform's drawing library that a driver's UI module
// brought in (the spooler itself never loads it).
extern "C" LONG CommonPropertySheetUIW(HWND hWndOwner, PFNPROPSHEETUI pfnPropSheetUI, LPARAM lParam,
                                       LPDWORD pResult) __attribute__((weak));

namespace cvx::spooler {
namespace {

#ifndef CPSUI_OK
#define CPSUI_OK 1
#endif

#if CVX_SPOOLER_HAS_MODULES

// A loaded module, freed when it goes.
class Module {
 public:
  // An empty path loads nothing, so the result of ConfigFileOf can be passed without a test. The
  // flag makes the loader look for the module's own dependencies in the module's folder.
  explicit Module(const std::u16string& path) {
    if (!path.empty()) module_ = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  }
  ~Module() {
    if (module_) FreeLibrary(module_);
  }
  // A copy would free the same module reference twice.
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  explicit operator bool() const { return module_ != nullptr; }
  // Gives null for a missing module as well as for a missing export, so callers test just the
  // pointer. The pointer is good only while this object holds the module.
  template <class F>
  F Proc(const char* name) const {
    // Through void(*)(void), the generic function pointer type.
    return module_ ? reinterpret_cast<F>(reinterpret_cast<void (*)(void)>(GetProcAddress(module_, name))) : nullptr;
  }

 private:
  HMODULE module_ = nullptr;
};

typedef LONG (*PFN_CommonPropertySheetUIW)(HWND, PFNPROPSHEETUI, LPARAM, LPDWORD);
PFN_CommonPropertySheetUIW CommonUi() {
  // The symbol is weak, so its address is null when nothing in the program defines it.
  if (CommonPropertySheetUIW) return CommonPropertySheetUIW;
  // RTLD_NOLOAD gives a handle only if the library is already in the process. The dlclose below
  // drops the reference taken here; the library stays loaded through whoever brought it in.
  void* draw = dlopen("libcvxplatform_draw.so", RTLD_NOW | RTLD_NOLOAD);
  if (!draw) return nullptr;
  auto f = reinterpret_cast<PFN_CommonPropertySheetUIW>(dlsym(draw, "CommonPropertySheetUIW"));
  dlclose(draw);
  return f;
}

// Gives an empty path when the printer or its driver is unknown, which Module and DriverUiPin take
// as nothing to load.
std::u16string ConfigFileOf(const std::u16string& printer) {
  Locked s;
  PrinterRecord* p = s->FindPrinter(printer);
  DriverRecord* d = p ? s->FindDriver(p->driver) : nullptr;
  return d ? d->configFile : std::u16string();
}

// A printer handle for calls into the driver, closed when it goes.
class TempHandle {
 public:
  explicit TempHandle(const std::u16string& printer) {
    // OpenPrinterW takes a writable string, so the name is copied. If opening fails the handle
    // stays null and the callers leave before the driver is called.
    std::u16string name = printer;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!OpenPrinterW(name.data(), &handle_, &defaults)) handle_ = nullptr;
  }
  ~TempHandle() {
    if (handle_) ClosePrinter(handle_);
  }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};

#endif

}  // namespace

std::u16string ProcessorPath(std::u16string_view processor) {
  Locked s;
  return s->spoolDirW + u"\\prtprocs\\x64\\" + std::u16string(processor) + u".dll";
}

#if CVX_SPOOLER_HAS_MODULES

// Holds a reference of its own to the UI module. Modules are counted by reference, so the load and
// free inside each driver call below do not unload it while the pin lives.
DriverUiPin::DriverUiPin(const std::u16string& printer) {
  const std::u16string path = ConfigFileOf(printer);
  if (!path.empty()) module_ = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

DriverUiPin::~DriverUiPin() {
  if (module_) FreeLibrary(static_cast<HMODULE>(module_));
}

LONG DriverDocumentProperties(HWND hWnd, const std::u16string& printer, PDEVMODEW out, PDEVMODEW in, DWORD fMode,
                              bool* handled) {
  *handled = false;
  DescriptionsHeld descriptions;
  Module ui(ConfigFileOf(printer));
  auto sheets = ui.Proc<PFN_DrvDocumentPropertySheets>("DrvDocumentPropertySheets");
  // Here and at the next return *handled is still false; a -1 after it is set comes from a driver
  // that was asked.
  if (!sheets) return -1;
  // Declared after the module, so it is destroyed first: the printer handle is closed while the
  // driver is still loaded.
  TempHandle handle(printer);
  if (!handle.get()) return -1;
  *handled = true;
  std::u16string name = printer;
  DOCUMENTPROPERTYHEADER header{};
  header.cbSize = sizeof header;
  header.hPrinter = handle.get();
  header.pszPrinterName = name.data();
  // A buffer counts only when its flag is set; a pointer passed without the flag is hidden from
  // the driver.
  header.pdmIn = (fMode & DM_IN_BUFFER) ? in : nullptr;
  header.pdmOut = (fMode & DM_OUT_BUFFER) ? out : nullptr;
  header.fMode = fMode;
  // A mode of 0 asks for the devmode's size. The driver may give it in cbOut or as its return
  // value: cbOut 0 and a return of 1500 give 1500, while cbOut 1600 would win over it.
  if (fMode == 0) {
    LONG rc = sheets(nullptr, reinterpret_cast<LPARAM>(&header));
    if (rc <= 0) {
      SetLastError(ERROR_INVALID_DATA);
      return -1;
    }
    return static_cast<LONG>(header.cbOut ? header.cbOut : static_cast<DWORD>(rc));
  }
  // The size of the caller's output buffer, as the driver reports it.
  DOCUMENTPROPERTYHEADER sizing = header;
  // Asked on a copy, so the real request keeps its mode and buffers.
  sizing.fMode = 0;
  sizing.pdmIn = sizing.pdmOut = nullptr;
  LONG size = sheets(nullptr, reinterpret_cast<LPARAM>(&sizing));
  // A negative answer counts as 0, so it does not turn into a huge unsigned size.
  header.cbOut = sizing.cbOut ? sizing.cbOut : static_cast<DWORD>(size > 0 ? size : 0);
  // When there is no common UI, a request with a prompt goes on to the direct call below.
  if ((fMode & DM_IN_PROMPT) && CommonUi()) {
    DWORD result = 0;
    LONG rc = CommonUi()(hWnd, sheets, reinterpret_cast<LPARAM>(&header), &result);
    if (rc < 0) return -1;
    return result == CPSUI_OK ? IDOK : IDCANCEL;
  }
  LONG rc = sheets(nullptr, reinterpret_cast<LPARAM>(&header));
  if (rc <= 0) {
    // An error that is already set is kept, and ERROR_INVALID_DATA fills in when there is none.
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_INVALID_DATA);
    return -1;
  }
  return IDOK;
}

int DriverDeviceCapabilities(const std::u16string& printer, WORD capability, LPWSTR output, const DEVMODEW* devmode,
                             bool* handled) {
  *handled = false;
  Module ui(ConfigFileOf(printer));
  auto caps = ui.Proc<PFN_DrvDeviceCapabilities>("DrvDeviceCapabilities");
  if (!caps) return -1;
  TempHandle handle(printer);
  if (!handle.get()) return -1;
  *handled = true;
  std::u16string name = printer;
  DWORD rc = caps(handle.get(), name.data(), capability, output, const_cast<PDEVMODEW>(devmode));
  // The cast turns a driver's 0xFFFFFFFF into the -1 that callers expect for failure.
  return static_cast<int>(rc);
}

BOOL DriverPrinterProperties(HWND hWnd, const std::u16string& printer, bool* handled) {
  *handled = false;
  Module ui(ConfigFileOf(printer));
  auto sheets = ui.Proc<PFN_DrvDevicePropertySheets>("DrvDevicePropertySheets");
  // The property sheets can be shown only through the common UI, so without it the driver is not
  // asked.
  if (!sheets || !CommonUi()) return FALSE;
  TempHandle handle(printer);
  if (!handle.get()) return FALSE;
  *handled = true;
  std::u16string name = printer;
  DEVICEPROPERTYHEADER header{};
  header.cbSize = sizeof header;
  header.hPrinter = handle.get();
  header.pszPrinterName = name.data();
  DWORD result = 0;
  // Tells whether the sheets could be shown; the button that closed them is in result, which is
  // not passed on.
  return CommonUi()(hWnd, sheets, reinterpret_cast<LPARAM>(&header), &result) >= 0;
}

std::vector<std::u16string> InstalledProcessorDatatypes(std::u16string_view processor) {
  Module module(ProcessorPath(processor));
  // The module stays loaded until the call has returned, and the names come back as copies, so
  // nothing points into it afterwards.
  return ProcessorModuleDatatypes(module.Proc<PFN_EnumPrintProcessorDatatypesW>("EnumPrintProcessorDatatypesW"),
                                  processor);
}

std::vector<std::u16string> ProcessorModuleDatatypes(PFN_EnumPrintProcessorDatatypesW enumerate,
                                                     std::u16string_view processor) {
  std::vector<std::u16string> out;
  if (!enumerate) return out;
  std::u16string name(processor);
  DWORD needed = 0, count = 0;
  // The first call has no buffer and is expected to fail; just the needed size matters, so its
  // result is not tested.
  enumerate(nullptr, name.data(), 1, nullptr, 0, &needed, &count);
  // The size comes from the module, so it is capped at 1 MiB (1048576 bytes) before memory is set
  // aside for it.
  if (needed == 0 || needed > (1u << 20)) return out;
  std::vector<BYTE> buffer(needed);
  if (!enumerate(nullptr, name.data(), 1, buffer.data(), needed, &needed, &count)) return out;
  if (count > needed / sizeof(DATATYPES_INFO_1W)) return out;
  auto* list = reinterpret_cast<DATATYPES_INFO_1W*>(buffer.data());
  // The names point into the buffer, so they are copied before it goes; null names are skipped.
  for (DWORD i = 0; i < count; ++i)
    if (list[i].pName) out.emplace_back(list[i].pName);
  return out;
}

bool InstalledProcessorCaps(std::u16string_view processor, std::u16string_view datatype, PRINTPROCESSOR_CAPS_1* caps) {
  typedef DWORD(WINAPI * GetCaps)(LPWSTR, DWORD, LPBYTE, DWORD, LPDWORD);
  Module module(ProcessorPath(processor));
  auto get = module.Proc<GetCaps>("GetPrintProcessorCapabilities");
  if (!get) return false;
  std::u16string type(datatype);
  DWORD needed = 0;
  PRINTPROCESSOR_CAPS_1 value{};
  // This entry point returns an error code, not a BOOL, so 0 is success. It fills a local value,
  // and the caller's structure is written only when the call succeeds.
  if (get(type.data(), 0, reinterpret_cast<LPBYTE>(&value), sizeof value, &needed) != ERROR_SUCCESS) return false;
  *caps = value;
  return true;
}

#else  // no module loader in this build yet

DriverUiPin::DriverUiPin(const std::u16string&) {}
DriverUiPin::~DriverUiPin() {}
LONG DriverDocumentProperties(HWND, const std::u16string&, PDEVMODEW, PDEVMODEW, DWORD, bool* handled) {
  *handled = false;
  return -1;
}
int DriverDeviceCapabilities(const std::u16string&, WORD, LPWSTR, const DEVMODEW*, bool* handled) {
  *handled = false;
  return -1;
}
BOOL DriverPrinterProperties(HWND, const std::u16string&, bool* handled) {
  *handled = false;
  return FALSE;
}
std::vector<std::u16string> InstalledProcessorDatatypes(std::u16string_view) { return {}; }
std::vector<std::u16string> ProcessorModuleDatatypes(PFN_EnumPrintProcessorDatatypesW, std::u16string_view) {
  return {};
}
bool InstalledProcessorCaps(std::u16string_view, std::u16string_view, PRINTPROCESSOR_CAPS_1*) { return false; }

#endif

}  // namespace cvx::spooler
