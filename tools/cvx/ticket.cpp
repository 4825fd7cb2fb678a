// cvx ticket: a printer's settings as a print ticket and back, through the
// print-ticket provider of the printer's driver (its UI module's class
// CLSID_PTPROVIDER): without --from, the DEVMODE of a file (--devmode, as
// the DEVMODE's bytes) or the printer's defaults becomes a ticket, written
// to --out or shown; with --from TICKET the ticket becomes a DEVMODE,
// written to --devmode-out, and its main settings are shown.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/base/codepage.h"
#include "platform/base/module.h"
#include "platform/com/com.h"
#include "platform/com/oleauto.h"
#include "platform/unidrv/printoemui.h"
#include "platform/xml/xmldom.h"
#include "tools/cvx/command.h"
#include "tools/cvx/ticket.h"

namespace cvx::tool {
namespace {

std::string ReadFileText(const std::string& path, const char* what) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error(std::string("cannot read the ") + what + " \"" + path + "\"");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFileText(const std::string& path, const std::string& data, const char* what) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out || !out.write(data.data(), (std::streamsize)data.size()))
    throw Error(std::string("cannot write the ") + what + " \"" + path + "\"");
}

// A DEVMODE read from a file: its sizes must add up within the file.
std::vector<uint8_t> DevmodeFromFile(const std::string& path) {
  std::string bytes = ReadFileText(path, "DEVMODE file");
  DEVMODEW head{};
  const size_t minimum = offsetof(DEVMODEW, dmFields) + sizeof(DWORD);
  if (bytes.size() < minimum) throw Error("\"" + path + "\" is no DEVMODE: too short");
  memcpy(&head, bytes.data(), std::min(bytes.size(), sizeof head));
  if (head.dmSize < minimum || head.dmSize > sizeof(DEVMODEW) || (size_t)head.dmSize + head.dmDriverExtra > bytes.size())
    throw Error("\"" + path + "\" is no DEVMODE: its sizes do not fit the file");
  return std::vector<uint8_t>(bytes.begin(), bytes.begin() + head.dmSize + head.dmDriverExtra);
}

// COM for this thread while the command runs.
class ComScope {
 public:
  ComScope() : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~ComScope() {
    if (ok_) CoUninitialize();
  }

 private:
  bool ok_;
};

// The printer driver's print-ticket provider, bound to the printer.
class Provider {
 public:
  explicit Provider(const Printer& printer) {
    std::vector<BYTE> buf = Fetch("cannot read the printer's driver", [&](BYTE* b, DWORD cb, DWORD* needed) {
      return GetPrinterDriverW(printer.get(), nullptr, 2, b, cb, needed);
    });
    const WCHAR* config = reinterpret_cast<DRIVER_INFO_2W*>(buf.data())->pConfigFile;
    if (!config || !*config) throw Error("the printer's driver has no UI module");
    module_ = LoadLibraryExW(config, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module_) throw Error("the driver's UI module does not load: " + cvx::base::LastModuleError());
    auto get = reinterpret_cast<HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, LPVOID*)>(
        reinterpret_cast<void (*)()>(GetProcAddress(module_, "DllGetClassObject")));
    IClassFactory* factory = nullptr;
    if (!get || FAILED(get(CLSID_PTPROVIDER, IID_IClassFactory, (void**)&factory)) || !factory)
      throw Error("the printer's driver has no print-ticket provider");
    HRESULT hr = factory->CreateInstance(nullptr, IID_IPrintTicketProvider, (void**)&pt_);
    factory->Release();
    if (FAILED(hr) || !pt_) throw Error("the print-ticket provider was not made (" + Hex(hr) + ")");
    SHIMOPTS options;
    DWORD flags = 0;
    INT count = 0;
    BSTR* names = nullptr;
    hr = pt_->BindPrinter(printer.get(), 1, &options, &flags, &count, &names);
    if (names) {
      for (INT i = 0; i < count; ++i) SysFreeString(names[i]);
      CoTaskMemFree(names);
    }
    if (FAILED(hr)) throw Error("the print-ticket provider refused the printer (" + Hex(hr) + ")");
  }
  ~Provider() {
    if (pt_) pt_->Release();
    if (module_) FreeLibrary(module_);
  }
  IPrintTicketProvider* operator->() { return pt_; }
  static std::string Hex(HRESULT hr) {
    char b[16];
    snprintf(b, sizeof b, "0x%08X", (unsigned)hr);
    return b;
  }

 private:
  HMODULE module_ = nullptr;
  IPrintTicketProvider* pt_ = nullptr;
};

IXMLDOMDocument2* NewDocument() {
  IXMLDOMDocument2* doc = nullptr;
  const HRESULT hr =
      CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument2, (void**)&doc);
  // the XML library lies beside the platform's: say which file, and why
  if (hr == CO_E_DLLNOTFOUND) throw Error("cannot make an XML document: " + cvx::base::LastModuleError());
  if (FAILED(hr) || !doc) throw Error("cannot make an XML document");
  return doc;
}

// What both ways of a ticket need: the printer open, COM for this thread,
// the driver's provider bound to the printer and an empty XML document for
// the ticket; all let go in the reverse order.
class TicketSession {
 public:
  explicit TicketSession(const std::string& name) : printer(name), pt(printer), ticket(NewDocument()) {}
  ~TicketSession() { ticket->Release(); }
  TicketSession(const TicketSession&) = delete;
  TicketSession& operator=(const TicketSession&) = delete;

  Printer printer;

 private:
  ComScope com_;

 public:
  Provider pt;
  IXMLDOMDocument2* const ticket;
};

// The ticket file loaded into `ticket` and merged by the driver into the
// DEVMODE `dm`: the DEVMODE made.
std::vector<uint8_t> MergeTicketFile(Provider& pt, IXMLDOMDocument2* ticket, const std::string& from,
                                     const std::vector<uint8_t>& dm) {
  std::string text = ReadFileText(from, "ticket");
  std::u16string wide = cvx::base::Utf8ToWide(text);
  BSTR b = SysAllocString(wide.c_str());
  VARIANT_BOOL loaded = VARIANT_FALSE;
  HRESULT hr = ticket->loadXML(b, &loaded);
  SysFreeString(b);
  if (FAILED(hr) || loaded != VARIANT_TRUE) throw Error("\"" + from + "\" is no XML document");
  ULONG size = 0;
  PDEVMODEW made = nullptr;
  hr = pt->ConvertPrintTicketToDevMode(ticket, (ULONG)dm.size(), (PDEVMODEW)dm.data(), &size, &made);
  if (hr == E_INVALIDARG) throw Error("\"" + from + "\" is no print ticket (its document is not a PrintTicket of the print schema)");
  if (FAILED(hr) || !made) throw Error("the ticket did not become a DEVMODE (" + Provider::Hex(hr) + ")");
  std::vector<uint8_t> result(reinterpret_cast<uint8_t*>(made), reinterpret_cast<uint8_t*>(made) + size);
  CoTaskMemFree(made);
  return result;
}

int RunTicket(Args& args) {
  std::optional<std::string> devmodeIn = args.Option("--devmode");
  std::optional<std::string> out = args.Option("--out");
  std::optional<std::string> from = args.Option("--from");
  std::optional<std::string> devmodeOut = args.Option("--devmode-out");
  std::string name = args.NextPrinter();
  args.Done();
  if (from && out) throw Error("--from makes a DEVMODE: --out goes the other way (--devmode-out)");
  if (!from && devmodeOut) throw Error("--devmode-out wants --from TICKET");

  TicketSession session(name);
  Printer& printer = session.printer;
  Provider& pt = session.pt;
  IXMLDOMDocument2* ticket = session.ticket;

  // the DEVMODE to start from: a file's, or the printer's defaults
  std::vector<uint8_t> dm;
  if (devmodeIn) {
    dm = DevmodeFromFile(*devmodeIn);
  } else {
    std::u16string wide = Wide(name);
    LONG size = DocumentPropertiesW(nullptr, printer.get(), wide.data(), nullptr, nullptr, 0);
    if (size < (LONG)offsetof(DEVMODEW, dmFields) + 4) throw Error("cannot read the printer's defaults");
    dm.resize((size_t)size);
    if (DocumentPropertiesW(nullptr, printer.get(), wide.data(), (PDEVMODEW)dm.data(), nullptr, DM_OUT_BUFFER) < 0)
      throw Error("cannot read the printer's defaults: " + ErrorText(GetLastError()));
  }

  if (!from) {
    HRESULT hr = pt->ConvertDevModeToPrintTicket((ULONG)dm.size(), (PDEVMODEW)dm.data(), ticket);
    if (FAILED(hr)) throw Error("the DEVMODE did not become a ticket (" + Provider::Hex(hr) + ")");
    BSTR xml = nullptr;
    ticket->get_xml(&xml);
    std::string text = cvx::base::WideToUtf8(std::u16string_view(xml ? xml : u"", xml ? SysStringLen(xml) : 0));
    SysFreeString(xml);
    if (out) {
      WriteFileText(*out, text + "\n", "ticket");
      printf("%s: print ticket written to %s\n", printer.name().c_str(), out->c_str());
    } else {
      printf("%s\n", text.c_str());
    }
    return 0;
  }

  std::vector<uint8_t> result = MergeTicketFile(pt, ticket, *from, dm);
  const auto* pub = reinterpret_cast<const DEVMODEW*>(result.data());
  printf("%s: DEVMODE of %zu bytes from %s\n", printer.name().c_str(), result.size(), from->c_str());
  printf("  paper=%d orientation=%d duplex=%d copies=%d scale=%d pages-per-sheet=%u icm-method=%u\n", pub->dmPaperSize,
         pub->dmOrientation, pub->dmDuplex, pub->dmCopies, pub->dmScale, (pub->dmFields & DM_NUP) ? pub->dmNup : 1,
         (pub->dmFields & DM_ICMMETHOD) ? pub->dmICMMethod : 0);
  if (devmodeOut) {
    WriteFileText(*devmodeOut, std::string(result.begin(), result.end()), "DEVMODE file");
    printf("written to %s\n", devmodeOut->c_str());
  }
  return 0;
}

}  // namespace

bool MergePrintTicket(const std::string& printer, const std::string& ticketPath, std::vector<uint8_t>* devmode,
                      std::string* error) {
  try {
    TicketSession session(printer);
    *devmode = MergeTicketFile(session.pt, session.ticket, ticketPath, *devmode);
    return true;
  } catch (const Error& e) {
    *error = e.what();
    return false;
  }
}

}  // namespace cvx::tool

CVX_COMMAND(ticket, "ticket PRINTER [--devmode FILE] [--out FILE] | ticket PRINTER --from TICKET [--devmode-out FILE]",
            "a DEVMODE (a file's, or the printer's defaults) as a print ticket, or a print ticket as a DEVMODE",
            cvx::tool::RunTicket);
