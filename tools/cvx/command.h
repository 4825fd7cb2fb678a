// The command table of cvx and the helpers commands share.
//
// A command lives in a .cpp file of its own in tools/cvx/ and registers
// itself at start-up:
//
//   namespace {
//   int Run(cvx::tool::Args& args) { ...; return 0; }
//   }  // namespace
//   CVX_COMMAND(submit, "submit PRINTER FILE.emf", "print an EMF document", Run);
//
// Run reads its arguments from `args` (options first with args.Option("--key")
// and args.Flag("--all"), then the positional ones with args.Next()),
// writes its output to stdout and reports every failure by throwing
// cvx::tool::Error with one line of text; main prints it as "cvx: <text>"
// on stderr and exits with status 1. The system folder is set up (and the
// sample printers installed into an empty one) when Run has read all its
// arguments (args.Done()), so a command line that is refused leaves the
// system folder as it was.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/spooler/winspool.h"
#include "platform/unidrv/description.h"

namespace cvx::tool {

// A failure to report: one line, without the "cvx: " prefix.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The arguments after the command name.
class Args {
 public:
  // `prepare`: Done() sets the system folder up once the arguments are read.
  explicit Args(std::vector<std::string> args, bool prepare = false) : args_(std::move(args)), prepare_(prepare) {}
  // The next positional argument; throws Error("missing <what>") when none.
  std::string Next(const char* what);
  // The next positional argument as a printer's name: throws
  // Error("missing printer name") when none is left and
  // Error("the printer name is empty") for "".
  std::string NextPrinter();
  // The value of "--name VALUE" or "--name=VALUE", taken out of the list.
  std::optional<std::string> Option(const char* name);
  // Whether the flag "--name" was given (taken out of the list).
  bool Flag(const char* name);
  // Throws Error when arguments are left over; else sets the system folder
  // up when this command works on it.
  void Done() const;

 private:
  std::vector<std::string> args_;
  bool prepare_ = false;
};

struct Command {
  std::string name;     // the first word of the usage
  const char* usage;    // "printer-data PRINTER [--key KEY]"
  const char* summary;  // one line for the help text
  int (*run)(Args& args);
  const char* details = nullptr;  // what "cvx COMMAND --help" adds: its options, a line each
};

bool RegisterCommand(const Command& command);
const std::vector<Command>& Commands();

// `id` is any identifier unique in the file; the command's name is the first
// word of `usage`.
#define CVX_COMMAND(id, usage, summary, run) \
  static const bool cvx_command_registered_##id = ::cvx::tool::RegisterCommand({"", usage, summary, run})
// The same with the text "cvx COMMAND --help" shows below the usage.
#define CVX_COMMAND_WITH_HELP(id, usage, summary, details, run) \
  static const bool cvx_command_registered_##id =                 \
      ::cvx::tool::RegisterCommand({"", usage, summary, run, details})

// ---- helpers
// The folder of the built modules: the lib folder beside the running
// program's bin folder, else that of the build cvx was made in.
std::string LibDir();
std::u16string Wide(const std::string& utf8);
std::string Utf8(std::u16string_view wide);
std::string Utf8(const WCHAR* wide);
std::string ErrorText(DWORD error);  // "the printer name is not valid (error 1801)"
// Whether a queue's port is a file ("C:\\..."), and whether it is a
// device's TCP port (HOST:PORT).
bool IsFilePort(const WCHAR* port);
bool IsDevicePort(const WCHAR* port);

// The device-communication component's classes (the device's SNMP),
// registered from the built modules when they are not registered yet; COM
// is set up on the calling thread. Throws Error when they cannot be.
void EnsureDeviceComponent();

// A printer opened by name; throws Error("unknown printer \"X\"") when there
// is none.
class Printer {
 public:
  explicit Printer(const std::string& name, ACCESS_MASK access = PRINTER_ACCESS_USE);
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;
  HANDLE get() const { return handle_; }
  const std::string& name() const { return name_; }

 private:
  HANDLE handle_ = nullptr;
  std::string name_;
};

// The printer description of a printer's driver; throws Error when it
// cannot be read.
std::unique_ptr<cvx::unidrv::PrinterDescription> DescriptionOf(const Printer& printer);

// Calls a "size query, then fetch" API into a byte buffer; throws Error with
// `what` and the error text when it fails.
template <class Call>
std::vector<BYTE> Fetch(const char* what, Call call) {
  DWORD needed = 0;
  if (!call(nullptr, 0, &needed) && GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    throw Error(std::string(what) + ": " + ErrorText(GetLastError()));
  std::vector<BYTE> buffer(needed ? needed : 1);
  if (!call(buffer.data(), needed, &needed)) throw Error(std::string(what) + ": " + ErrorText(GetLastError()));
  return buffer;
}

// ---- the system folder (system.cpp)
// Makes sure the system folder can be used: it exists (or is made), can be
// written, is not damaged; an empty one gets the sample printers. Throws Error.
// Does its work once a process.
void PrepareSystemFolder();

}  // namespace cvx::tool
