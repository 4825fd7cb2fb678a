// cvx device PRINTER [--port HOST:PORT --snmp-port N [--community TEXT]] [--png FILE]
//
// Shows what the printer's device answers: whether it answers, its model,
// serial number, memory, duplex path and trays and the status text (kept
// as the printer data CVSTSSTR on the way); then, in the driver's words, the
// cartridges it finds installed and the device's alerts as the printing
// preferences show them in their alert strip (--png writes that page of the
// sheet). With --port the queue is first moved to that TCP port, whose
// device is asked at the SNMP agent port --snmp-port (161 by default), with
// the community given ("public" by default), and the printer's automatic
// configuration is turned on: the simulated printer cvxsimprinter on
// 127.0.0.1 serves as a sample printer's device that way.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/com/com.h"
#include "platform/base/module.h"
#include "platform/device/bidispl.h"
#include "platform/device/devicecomm.h"
#include "platform/registry/registry.h"
#include "platform/spooler/printerprops.h"
#include "platform/unidrv/selection.h"
#include "tools/cvx/command.h"
#include "tools/cvx/drawing.h"

namespace {

using cvx::tool::Error;

void MovePort(const std::string& printer, const std::string& port, unsigned snmpPort, const std::string& community) {
  std::u16string portName = cvx::tool::Wide(port);
  cvx::tool::Printer admin(printer, PRINTER_ALL_ACCESS);
  std::vector<BYTE> info = cvx::tool::Fetch("cannot read the printer", [&](BYTE* b, DWORD cb, DWORD* needed) {
    return GetPrinterW(admin.get(), 2, b, cb, needed);
  });
  auto* p2 = reinterpret_cast<PRINTER_INFO_2W*>(info.data());
  p2->pPortName = portName.data();
  p2->pSecurityDescriptor = nullptr;
  if (!SetPrinterW(admin.get(), 2, info.data(), 0))
    throw Error("cannot move the printer to port " + port + ": " + cvx::tool::ErrorText(GetLastError()));
  // A printer on its device's port takes its configuration and its status
  // from the device: its automatic configuration is on.
  std::string autoConfiguration;
  if (cvx::spooler::GetPrinterProperty(cvx::tool::Wide(printer), "AutoConfiguration", &autoConfiguration) ==
          ERROR_SUCCESS &&
      cvx::spooler::SetPrinterProperties(admin.get(), {{"AutoConfiguration", "On"}}) != ERROR_SUCCESS)
    throw Error("cannot turn on the printer's automatic configuration");
  std::u16string key =
      u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\" + portName;
  HKEY h = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr) !=
      ERROR_SUCCESS)
    throw Error("cannot keep the port's device settings");
  DWORD v = snmpPort;
  RegSetValueExW(h, u"SNMP Port", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
  std::u16string c = cvx::tool::Wide(community);
  RegSetValueExW(h, u"SNMP Community", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.c_str()),
                 static_cast<DWORD>((c.size() + 1) * sizeof(char16_t)));
  RegCloseKey(h);
}

// Whether the printer's queue goes to its device's TCP port.
bool OnDevicePort(const std::string& printer) {
  cvx::tool::Printer p(printer);
  std::vector<BYTE> info = cvx::tool::Fetch("cannot read the printer", [&](BYTE* b, DWORD cb, DWORD* needed) {
    return GetPrinterW(p.get(), 2, b, cb, needed);
  });
  return cvx::tool::IsDevicePort(reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pPortName);
}

std::string Printable(const BYTE* data, DWORD size) {
  std::string s;
  for (DWORD i = 0; i < size; ++i) s += (data[i] >= 0x20 && data[i] < 0x7F) ? static_cast<char>(data[i]) : '.';
  return s;
}

// What the driver makes of the device's answers, in its own words: the
// cartridges it found installed, and the alerts of its sheet's alert strip
// (written as a picture to `png` when not empty).
void ShowAlerts(const std::string& printer, const std::string& png) {
  std::vector<std::string> alerts;
  std::vector<uint8_t> dm;
  std::string why;
  auto* read = cvx::tool::Drawing<decltype(CvxToolDeviceAlerts)>("CvxToolDeviceAlerts");
  const DWORD rc = read(cvx::tool::Wide(printer), png, &alerts, &dm, &why);
  if (rc == ERROR_NOT_FOUND) {
    printf("alerts: the printer's driver shows none (its status alerts are off)\n");
    return;
  }
  if (rc != ERROR_SUCCESS) throw Error("cannot read the device's alerts: " + why);
  if (dm.size() >= sizeof(DEVMODEW)) {
    cvx::tool::Printer p(printer);
    const auto d = cvx::tool::DescriptionOf(p);
    const auto sel = cvx::unidrv::SelectionFromDevmode(*d, reinterpret_cast<const DEVMODEW*>(dm.data()), dm.size());
    if (auto fi = d->FeatureIndex("CVInstalledPrintCartridges"); fi && *fi < sel.size()) {
      const cvx::unidrv::Feature& f = d->Features()[*fi];
      if (sel[*fi] < f.options.size()) printf("installed cartridges: %s\n", f.options[sel[*fi]].name.c_str());
    }
  }
  if (alerts.empty()) printf("alerts: none\n");
  for (const std::string& alert : alerts) printf("alert: %s\n", alert.c_str());
  if (!png.empty()) printf("the sheet's alert strip written to %s\n", png.c_str());
}

// The inputs of a roll printer (the rolls, or the sheet feed, rolls and
// manual feed, in the order of its "Installed Rolls" choice) as its device
// reports them: installed or not, and what is loaded (vendor and name, media
// type, width in 1/720 inch). Nothing for a device without such inputs.
void ShowRollInputs(const std::string& printer, ICVDeviceSession* session) {
  std::vector<std::string> names;
  std::string installed;
  if (cvx::spooler::GetPrinterProperty(cvx::tool::Wide(printer), "InstalledRolls", &installed) == ERROR_SUCCESS &&
      installed.find('_') != std::string::npos) {
    for (size_t at = 0; at <= installed.size();) {
      const size_t end = std::min(installed.find('_', at), installed.size());
      names.push_back(installed.substr(at, end - at));
      at = end + 1;
    }
  }
  static const std::map<std::string, std::string> kWords = {
      {"Sheet", "sheet feed"}, {"Roll", "roll"}, {"Roll1", "roll 1"}, {"Roll2", "roll 2"}, {"ManualFeed", "manual feed"}};
  // the fields of input n: installed (2: yes), size loaded (0: nothing,
  // 32766 or 101: a roll), vendor, media name, media type, width
  static const char* const kFields[] = {"16", "1", "14", "4", "6", "10"};
  constexpr int kInputs = 4, kFieldCount = 6;
  // as many inputs in a request as its entries hold
  constexpr int kInputsPerRequest = CVOID_MAX_ENTRIES / kFieldCount;
  ICVOidRequest* request = nullptr;
  CoCreateInstance(CLSID_CVOidRequest, nullptr, CLSCTX_ALL, IID_ICVOidRequest, reinterpret_cast<void**>(&request));
  if (!request) return;
  for (int first = 1; first <= kInputs; first += kInputsPerRequest) {
    const int last = std::min(kInputs, first + kInputsPerRequest - 1);
    request->Clear();
    for (int n = first; n <= last; ++n)
      for (int f = 0; f < kFieldCount; ++f)
        request->AddOid(static_cast<DWORD>((n - first) * kFieldCount + f),
                        cvx::tool::Wide("1.4.1.3.3." + std::to_string(n) + "." + kFields[f] + ".0").c_str());
    if (FAILED(session->Get(request))) break;
    for (int n = first; n <= last; ++n) {
      auto number = [&](int f, long* v) {
        const DWORD i = static_cast<DWORD>((n - first) * kFieldCount + f);
        HRESULT hr = E_FAIL;
        DWORD dw = 0;
        if (request->GetStatus(i, &hr) != S_OK || hr != S_OK || request->GetDwordValue(i, &dw) != S_OK) return false;
        *v = static_cast<int32_t>(dw);
        return true;
      };
      auto text = [&](int f) {
        const DWORD i = static_cast<DWORD>((n - first) * kFieldCount + f);
        HRESULT hr = E_FAIL;
        BYTE type = 0;
        BYTE* data = nullptr;
        DWORD size = 0;
        std::string s;
        if (request->GetStatus(i, &hr) == S_OK && hr == S_OK && request->GetValue(i, &type, &data, &size) == S_OK &&
            type == CVOID_TYPE_STRING)
          s = Printable(data, size);
        CoTaskMemFree(data);
        return s;
      };
      long state = 0, size = 0, mediaType = 0, width = 0;
      if (!number(0, &state)) continue;
      std::string line = "input " + std::to_string(n);
      if (size_t(n) <= names.size()) {
        auto word = kWords.find(names[size_t(n) - 1]);
        line += " (" + (word != kWords.end() ? word->second : names[size_t(n) - 1]) + ")";
      }
      if (state != 2) {
        printf("%s: not installed\n", line.c_str());
        continue;
      }
      line += ": installed";
      if (number(1, &size) && size == 0) {
        line += ", nothing loaded";
      } else if (number(1, &size)) {
        std::string media = text(2);
        const std::string name = text(3);
        if (!media.empty() && !name.empty()) media += " ";
        media += name;
        line += ", loaded: " + (media.empty() ? std::string("(no name)") : media);
        if (number(4, &mediaType)) line += ", media type " + std::to_string(mediaType);
        if (number(5, &width) && width > 0) {
          char inches[32];
          snprintf(inches, sizeof inches, "%.2f", width / 720.0);
          line += std::string(", ") + inches + " in wide";
        }
      }
      printf("%s\n", line.c_str());
    }
  }
  request->Release();
}

int Run(cvx::tool::Args& args) {
  std::optional<std::string> port = args.Option("--port");
  std::optional<std::string> png = args.Option("--png");
  std::optional<std::string> snmpPort = args.Option("--snmp-port");
  std::optional<std::string> community = args.Option("--community");
  std::string printer = args.NextPrinter();
  unsigned agentPort = 161;
  if (snmpPort) {
    char* end = nullptr;
    unsigned long v = std::strtoul(snmpPort->c_str(), &end, 10);
    if (!*snmpPort->c_str() || *end || v == 0 || v > 65535) throw Error("--snmp-port takes a port number");
    agentPort = static_cast<unsigned>(v);
  }
  if (!port && (snmpPort || community)) throw Error("--snmp-port and --community go with --port");
  args.Done();
  if (port) MovePort(printer, *port, agentPort, community.value_or("public"));
  { cvx::tool::Printer check(printer); }
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) throw Error("cannot set up COM");
  cvx::tool::EnsureDeviceComponent();
  std::u16string name = cvx::tool::Wide(printer);
  ICVDeviceSession* session = nullptr;
  ICVOidRequest* request = nullptr;
  CoCreateInstance(CLSID_CVDeviceSession, nullptr, CLSCTX_ALL, IID_ICVDeviceSession,
                   reinterpret_cast<void**>(&session));
  CoCreateInstance(CLSID_CVOidRequest, nullptr, CLSCTX_ALL, IID_ICVOidRequest, reinterpret_cast<void**>(&request));
  if (!session || !request) throw Error("the device component cannot be used");
  int status = 0;
  if (FAILED(session->Open(name.c_str()))) throw Error("cannot open the device of \"" + printer + "\"");
  if (session->SetOptions(0, 0, 1, -1, -1, -1, -1) != S_OK) {
    printf("device: not answering\n");
    status = 1;
  } else {
    struct Row {
      const char* label;
      const char16_t* oid;
    } rows[] = {
        {"model", u"1.1.3.2.0"},
        {"serial number", u"1.1.3.3.0"},
        {"memory (KB)", u"1.3.6.1.2.1.25.2.2.0"},
        {"duplex path", u"1.3.6.1.2.1.43.13.4.1.9.1.2"},
        {"console language", u"1.3.6.1.2.1.43.5.1.1.10.1"},
    };
    for (DWORD i = 0; i < std::size(rows); ++i) request->AddOid(i, rows[i].oid);
    for (DWORD i = 0; i < 15; ++i)
      request->AddOid(static_cast<DWORD>(std::size(rows)) + i,
                      (u"1.3.6.1.2.1.43.8.2.1.9.1." + cvx::tool::Wide(std::to_string(i + 1))).c_str());
    // A device that answered the probe but not the query (it stopped, or
    // answers too late) is told as not answering, as the alerts tell it.
    const bool answered = SUCCEEDED(session->Get(request));
    printf("device: %s\n", answered ? "answering" : "not answering (it stopped answering after the first request)");
    if (!answered) status = 1;
    for (DWORD i = 0; answered && i < std::size(rows) + 15; ++i) {
      HRESULT hr = E_FAIL;
      request->GetStatus(i, &hr);
      if (hr != S_OK) continue;
      BYTE type = 0;
      BYTE* data = nullptr;
      DWORD size = 0;
      request->GetValue(i, &type, &data, &size);
      std::string label = i < std::size(rows) ? rows[i].label : "input " + std::to_string(i - std::size(rows) + 1) +
                                                                      " capacity";
      DWORD number = 0;
      // the rows are the device's INTEGERs: signed numbers
      if (type == CVOID_TYPE_INT && request->GetDwordValue(i, &number) == S_OK)
        printf("%s: %ld\n", label.c_str(), static_cast<long>(static_cast<int32_t>(number)));
      else
        printf("%s: %s\n", label.c_str(), Printable(data, size).c_str());
      CoTaskMemFree(data);
    }
    if (answered) ShowRollInputs(printer, session);
  }
  session->Close();
  session->Release();
  request->Release();

  IBidiSpl* spl = nullptr;
  if (status == 0 && SUCCEEDED(CoCreateInstance(CLSID_BidiSpl, nullptr, CLSCTX_INPROC_SERVER, IID_IBidiSpl,
                                 reinterpret_cast<void**>(&spl))) &&
      SUCCEEDED(spl->BindDevice(name.c_str(), BIDI_ACCESS_USER))) {
    for (const char16_t* schema : {u"/Printer/PenStatus", u"/Printer/StatusString"}) {
      IBidiRequest* req = nullptr;
      CoCreateInstance(CLSID_BidiRequest, nullptr, CLSCTX_INPROC_SERVER, IID_IBidiRequest,
                       reinterpret_cast<void**>(&req));
      if (!req) continue;
      req->SetSchema(schema);
      HRESULT result = E_FAIL;
      DWORD count = 0;
      if (spl->SendRecv(BIDI_ACTION_GET, req) == S_OK && req->GetResult(&result) == S_OK && result == S_OK &&
          req->GetEnumCount(&count) == S_OK && count > 0) {
        LPWSTR path = nullptr;
        DWORD type = 0;
        BYTE* data = nullptr;
        ULONG size = 0;
        if (req->GetOutputData(0, &path, &type, &data, &size) == S_OK) {
          // (the pen status is told in words below, as the cartridges the driver found)
          if (type == BIDI_STRING)
            printf("status text (CVSTSSTR): %s\n",
                   cvx::tool::Utf8(reinterpret_cast<const WCHAR*>(data)).c_str());
        }
        CoTaskMemFree(path);
        CoTaskMemFree(data);
      }
      req->Release();
    }
    spl->UnbindDevice();
  }
  if (spl) spl->Release();
  CoUninitialize();
  // A device that stops answering is an alert of the driver's strip too
  // (a queue on a file has no device to ask).
  if (status == 0 || OnDevicePort(printer)) ShowAlerts(printer, png.value_or(""));
  return status;
}

}  // namespace

namespace cvx::tool {

void EnsureDeviceComponent() {
  IUnknown* probe = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_CVDeviceSession, nullptr, CLSCTX_ALL, IID_ICVDeviceSession,
                                 reinterpret_cast<void**>(&probe)))) {
    probe->Release();
    return;
  }
  for (const char* name : {"cvxbpro", "cvxbmiapi", "cvxbidi"}) {
    std::u16string path = Wide(LibDir() + "/" + name + ".so");
    HMODULE module = LoadLibraryW(path.c_str());
    if (!module) throw Error(std::string("cannot load the device component ") + name);
    using Fn = HRESULT (*)();
    auto fn = reinterpret_cast<Fn>(GetProcAddress(module, "DllRegisterServer"));
    HRESULT hr = fn ? fn() : E_FAIL;
    FreeLibrary(module);
    if (hr != S_OK) throw Error(std::string("cannot register the device component ") + name);
  }
}

}  // namespace cvx::tool

CVX_COMMAND(device, "device PRINTER [--port HOST:PORT --snmp-port N [--community TEXT]] [--png FILE]",
            "ask the printer's device (SNMP) what it has", Run);
