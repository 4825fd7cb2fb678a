// cvx forms [list | add NAME WIDTHxLENGTH | delete NAME]: the spooler's forms
// with their sizes; a form of the user's own added (its size in
// millimetres, all of it printable) or deleted.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tools/cvx/command.h"
#include "tools/cvx/printjob/papers.h"

namespace cvx::tool {
namespace {

// Form sizes are in thousandths of a millimetre: 215900 gives "215.90". The buffer holds even the
// longest LONG, sign included.
std::string Millimetres(LONG microns) {
  char text[32];
  snprintf(text, sizeof text, "%.2f", microns / 1000.0);
  return text;
}

// The print server, closed when it goes.
class Server {
 public:
  // A null name opens the print server itself, not a printer. When this throws, the destructor
  // does not run, so ClosePrinter only ever gets a handle that was opened.
  Server() {
    if (!OpenPrinterW(nullptr, &h_, nullptr)) throw Error("cannot open the print server: " + ErrorText(GetLastError()));
  }
  ~Server() { ClosePrinter(h_); }
  // A copy would close the same handle a second time.
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  HANDLE get() const { return h_; }

 private:
  HANDLE h_ = nullptr;
};

int List(const Server& server) {
  // The buffer is all that comes back from here, as the count stays inside the lambda; the second
  // call below fills the same buffer again to learn how many records it holds.
  std::vector<BYTE> buffer = Fetch("cannot list the forms", [&](BYTE* b, DWORD cb, DWORD* n) {
    DWORD count = 0;
    return EnumFormsW(server.get(), 1, b, cb, n, &count);
  });
  DWORD needed = 0, count = 0;
  if (!EnumFormsW(server.get(), 1, buffer.data(), static_cast<DWORD>(buffer.size()), &needed, &count)) count = 0;
  // The records stand at the front of the buffer and their names point into it, so the buffer must
  // outlive the loop.
  auto* forms = reinterpret_cast<FORM_INFO_1W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    const FORM_INFO_1W& f = forms[i];
    // The flags are compared whole, not tested as bits, since FORM_USER is 0; whatever is neither
    // of the other two reads as "user".
    const char* kind = f.Flags == FORM_BUILTIN ? "built-in" : f.Flags == FORM_PRINTER ? "printer" : "user";
    std::string size = Millimetres(f.Size.cx) + " x " + Millimetres(f.Size.cy) + " mm";
    printf("%-32s %-22s %s", Utf8(f.pName).c_str(), size.c_str(), kind);
    const RECTL& a = f.ImageableArea;
    // The printable area is told only where it differs from the whole sheet, so a form made by Add
    // shows none.
    if (a.left != 0 || a.top != 0 || a.right != f.Size.cx || a.bottom != f.Size.cy)
      printf(", printable %s,%s to %s,%s mm", Millimetres(a.left).c_str(), Millimetres(a.top).c_str(),
             Millimetres(a.right).c_str(), Millimetres(a.bottom).c_str());
    printf("\n");
  }
  return 0;
}

// The size is parsed straight into the record that goes to the spooler: 150x100 becomes 150000 by
// 100000, which Millimetres turns back into "150.00 x 100.00" for the message.
int Add(const Server& server, const std::string& name, const std::string& size) {
  FORM_INFO_1W form{};
  if (!ParseSize(size, &form.Size.cx, &form.Size.cy))
    throw Error("the size of a form is WIDTHxLENGTH in millimetres, 1 to 10000 each (e.g. 150x100), not \"" + size +
                "\"");
  // A paper is named in the printer's configuration files and in lists of
  // names joined by ',' (the pre-configuration's lists, the printer-data
  // lists of papers): a name holding ',', ';' or '#' cannot be carried there.
  if (name.find_first_of(",;#") != std::string::npos)
    throw Error("\"" + name + "\" cannot name a form: a paper's name holds no ',', ';' or '#' (the printers' lists "
                "and configuration files cannot carry them)");
  // `form.pName` points into this string, so it has to live until AddFormW has returned.
  std::u16string wide = Wide(name);
  form.Flags = FORM_USER;
  form.pName = wide.data();
  form.ImageableArea = RECTL{0, 0, form.Size.cx, form.Size.cy};
  if (!AddFormW(server.get(), 1, reinterpret_cast<LPBYTE>(&form))) {
    // Read at once, before building the message makes calls that could change the last error.
    const DWORD e = GetLastError();
    if (e == ERROR_FILE_EXISTS) throw Error("a form named \"" + name + "\" exists already");
    if (e == ERROR_INVALID_FORM_NAME) throw Error("\"" + name + "\" cannot name a form (1 to 63 printable characters)");
    throw Error("cannot add the form \"" + name + "\": " + ErrorText(e));
  }
  printf("added the form \"%s\", %s x %s mm\n", name.c_str(), Millimetres(form.Size.cx).c_str(),
         Millimetres(form.Size.cy).c_str());
  return 0;
}

int Delete(const Server& server, const std::string& name) {
  std::u16string wide = Wide(name);
  if (!DeleteFormW(server.get(), wide.data())) {
    const DWORD e = GetLastError();
    // The same code that means an unusable name in Add means an unknown form here.
    if (e == ERROR_INVALID_FORM_NAME) throw Error("there is no form named \"" + name + "\"");
    if (e == ERROR_INVALID_PARAMETER) throw Error("\"" + name + "\" is a built-in form, which stays");
    throw Error("cannot delete the form \"" + name + "\": " + ErrorText(e));
  }
  printf("deleted the form \"%s\"\n", name.c_str());
  return 0;
}

int RunForms(Args& args) {
  std::string action = "list";
  // With no argument left, Next throws; the error is swallowed and the action stays "list", so a
  // bare "cvx forms" lists.
  try {
    action = args.Next("action");
  } catch (const Error&) {
  }
  if (action == "list") {
    // Done comes before the server is opened in each branch, as the system folder is set up only
    // once the arguments have been read.
    args.Done();
    Server server;
    return List(server);
  }
  if (action == "add") {
    // One statement for each argument keeps the command line's order; inside a single call the
    // order of evaluation would not be fixed.
    const std::string name = args.Next("form name");
    const std::string size = args.Next("form size (WIDTHxLENGTH in millimetres)");
    args.Done();
    Server server;
    return Add(server, name, size);
  }
  if (action == "delete") {
    const std::string name = args.Next("form name");
    args.Done();
    Server server;
    return Delete(server, name);
  }
  throw Error("cvx forms lists, adds or deletes forms: list, add NAME WIDTHxLENGTH or delete NAME, not \"" + action +
              "\"");
}

}  // namespace
}  // namespace cvx::tool

CVX_COMMAND(forms, "forms [list | add NAME WIDTHxLENGTH | delete NAME]",
            "list the forms (paper sizes); add one of your own (millimetres) or delete it", cvx::tool::RunForms);
