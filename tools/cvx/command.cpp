// The command table and the shared helpers.
#include "tools/cvx/command.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/module.h"
#include "platform/base/paths.h"

namespace cvx::tool {

namespace {
// The table is built at its first use, so a command can be registered during static initialisation
// whatever order the source files are initialised in.
std::vector<Command>& Table() {
  static std::vector<Command> table;
  return table;
}
}  // namespace

bool RegisterCommand(const Command& command) {
  Command c = command;
  std::string usage = c.usage;
  c.name = usage.substr(0, usage.find(' '));
  Table().push_back(c);
  std::sort(Table().begin(), Table().end(), [](const Command& a, const Command& b) { return a.name < b.name; });
  return true;
}

const std::vector<Command>& Commands() { return Table(); }

// Removes and returns the first argument that is not an option. It cannot tell an option's value
// from a plain argument: with "--port 9100 Office" it would return 9100. Options that take a value
// must therefore be read first. A lone "-" or "--" counts as a plain argument.
std::string Args::Next(const char* what) {
  for (auto it = args_.begin(); it != args_.end(); ++it) {
    if (it->size() > 2 && it->compare(0, 2, "--") == 0) continue;
    std::string value = *it;
    args_.erase(it);
    return value;
  }
  throw Error(std::string("missing ") + what);
}

std::string Args::NextPrinter() {
  std::string name = Next("printer name");
  // An argument given as "" passes Next, so it is caught here.
  if (name.empty()) throw Error("the printer name is empty");
  return name;
}

// Accepts both "--name value" and "--name=value" and removes what it used. Only the first
// occurrence is taken; a repeated one stays behind for Done to reject. The value may be empty in
// either form, which differs from nullopt for an option not given.
std::optional<std::string> Args::Option(const char* name) {
  // The equals sign belongs to the prefix, so asking for "--port" does not match "--ports=1".
  std::string prefix = std::string(name) + "=";
  for (auto it = args_.begin(); it != args_.end(); ++it) {
    if (*it == name) {
      // The next argument is taken as the value whatever it looks like, even when it starts with
      // two dashes; only the end of the line is an error.
      if (it + 1 == args_.end()) throw Error(std::string("option ") + name + " needs a value");
      std::string value = *(it + 1);
      args_.erase(it, it + 2);
      return value;
    }
    if (it->compare(0, prefix.size(), prefix) == 0) {
      std::string value = it->substr(prefix.size());
      args_.erase(it);
      return value;
    }
  }
  return std::nullopt;
}

// Matches the whole argument only, so "--quiet=1" is not taken for "--quiet" and is left to Done.
bool Args::Flag(const char* name) {
  auto it = std::find(args_.begin(), args_.end(), name);
  if (it == args_.end()) return false;
  args_.erase(it);
  return true;
}

// Call it after all the other readers: whatever they did not remove is an error, and the first
// leftover is named. The system folder is prepared only once the arguments have passed, so a
// mistyped command line does not get that far.
void Args::Done() const {
  if (!args_.empty()) {
    const std::string& first = args_.front();
    if (first.size() > 2 && first.compare(0, 2, "--") == 0) throw Error("unknown option " + first);
    throw Error("unexpected argument \"" + first + "\"");
  }
  if (prepare_) PrepareSystemFolder();
}

std::u16string Wide(const std::string& utf8) { return cvx::base::Utf8ToWide(utf8); }
std::string Utf8(std::u16string_view wide) { return cvx::base::WideToUtf8(wide); }
// A view cannot be built from a null pointer, so null becomes an empty string here.
std::string Utf8(const WCHAR* wide) { return wide ? cvx::base::WideToUtf8(std::u16string_view(wide)) : std::string(); }

// The tests run left to right and stop at the terminating null, so a name shorter than three
// characters is not read past its end. "C:\out.prn" passes.
bool IsFilePort(const WCHAR* port) { return port && port[0] && port[1] == u':' && port[2] == u'\\'; }

bool IsDevicePort(const WCHAR* port) {
  return port && !IsFilePort(port) && std::u16string_view(port).find(u':') != std::u16string_view::npos;
}

// The number always follows the words, so an error without a text of its own can still be looked
// up: access denied gives "access denied (error 5)", an unlisted code "failed (error N)".
std::string ErrorText(DWORD error) {
  const char* text = nullptr;
  switch (error) {
    case ERROR_FILE_NOT_FOUND: text = "not found"; break;
    case ERROR_PATH_NOT_FOUND: text = "the path does not exist"; break;
    case ERROR_ACCESS_DENIED: text = "access denied"; break;
    case ERROR_INVALID_HANDLE: text = "invalid handle"; break;
    case ERROR_NOT_ENOUGH_MEMORY: text = "not enough memory"; break;
    case ERROR_INVALID_DATA: text = "invalid data"; break;
    case ERROR_NOT_READY: text = "the device is not ready"; break;
    case ERROR_WRITE_FAULT: text = "cannot write to the device"; break;
    case ERROR_DISK_FULL: text = "the disk is full"; break;
    case ERROR_INVALID_PARAMETER: text = "invalid parameter"; break;
    case ERROR_INVALID_NAME: text = "invalid name"; break;
    case ERROR_BAD_NET_NAME: text = "the network name cannot be found"; break;
    case ERROR_UNKNOWN_PORT: text = "unknown port"; break;
    case ERROR_UNKNOWN_PRINTER_DRIVER: text = "unknown printer driver"; break;
    case ERROR_UNKNOWN_PRINTPROCESSOR: text = "unknown print processor"; break;
    case ERROR_INVALID_PRINTER_NAME: text = "invalid printer name"; break;
    case ERROR_PRINTER_ALREADY_EXISTS: text = "the printer already exists"; break;
    case ERROR_INVALID_DATATYPE: text = "invalid datatype"; break;
    case ERROR_INVALID_ENVIRONMENT: text = "invalid environment"; break;
    case ERROR_PRINT_CANCELLED: text = "the job was cancelled"; break;
    case ERROR_REGISTRY_CORRUPT: text = "the registry is damaged"; break;
    case ERROR_BAD_FORMAT: text = "the data is not in the expected format"; break;
    case ERROR_NOT_SUPPORTED: text = "not supported"; break;
    case ERROR_MOD_NOT_FOUND: text = "the module, or one it needs, is not there"; break;
    case ERROR_PROC_NOT_FOUND: text = "the module lacks an entry point it needs"; break;
    case ERROR_BAD_EXE_FORMAT: text = "not a module that can be loaded"; break;
    case ERROR_DLL_INIT_FAILED: text = "the module failed to start"; break;
    case ERROR_NOT_FOUND: text = "not found"; break;
    case ERROR_CANCELLED: text = "cancelled"; break;
    case ERROR_INVALID_WINDOW_HANDLE: text = "the window is gone"; break;
    case ERROR_CANNOT_FIND_WND_CLASS: text = "the template names a window class that does not exist"; break;
    case ERROR_TIMEOUT: text = "no answer in time"; break;
    case ERROR_RESOURCE_DATA_NOT_FOUND: text = "the module holds no resources"; break;
    case ERROR_RESOURCE_TYPE_NOT_FOUND: text = "the module holds no resource of that type"; break;
    case ERROR_RESOURCE_NAME_NOT_FOUND: text = "the module holds no resource of that name"; break;
    case ERROR_RESOURCE_LANG_NOT_FOUND: text = "the module holds that resource in no language asked for"; break;
    case ERROR_INVALID_FORM_NAME: text = "no form of that name"; break;
    case ERROR_INVALID_FORM_SIZE: text = "the form's size is not valid"; break;
    case ERROR_PRINTER_DELETED: text = "the printer was deleted"; break;
    case ERROR_INVALID_PRINTER_STATE: text = "the printer cannot do that in its present state"; break;
    default: break;
  }
  return (text ? std::string(text) : std::string("failed")) + " (error " + std::to_string(error) + ")";
}

Printer::Printer(const std::string& name, ACCESS_MASK access) : name_(name) {
  // A named copy, because OpenPrinterW takes a pointer to writable text.
  std::u16string wide = Wide(name);
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
  if (!OpenPrinterW(wide.data(), &handle_, &defaults)) {
    // Read at once, before another call can replace the thread's last error.
    DWORD error = GetLastError();
    handle_ = nullptr;
    // A wrong name is the likeliest slip on a command line, so it gets a plain message without an
    // error number.
    if (error == ERROR_INVALID_PRINTER_NAME) throw Error("unknown printer \"" + name + "\"");
    throw Error("cannot open printer \"" + name + "\": " + ErrorText(error));
  }
}

Printer::~Printer() {
  if (handle_) ClosePrinter(handle_);
}

// Asks the spooler for the printer's driver at level 3, which names the data file, and loads the
// description from that file. Each step that fails throws an Error, so the pointer returned comes
// from a successful load.
std::unique_ptr<cvx::unidrv::PrinterDescription> DescriptionOf(const Printer& p) {
  std::vector<BYTE> buf = Fetch("cannot read the printer's driver", [&](BYTE* b, DWORD cb, DWORD* needed) {
    return GetPrinterDriverW(p.get(), nullptr, 3, b, cb, needed);
  });
  // The strings that info points to lie in the same buffer behind the structure, so buf has to
  // live until the path has been converted.
  auto* info = reinterpret_cast<DRIVER_INFO_3W*>(buf.data());
  if (!info->pDataFile) throw Error("the printer's driver has no printer description");
  auto loaded = cvx::unidrv::PrinterDescription::Load(cvx::base::NativePath(info->pDataFile));
  if (!loaded) throw Error("cannot read the printer description: " + loaded.error.ToString());
  // The description has a single owner and is a member of the result, so it must be moved out
  // explicitly.
  return std::move(loaded.description);
}

}  // namespace cvx::tool
