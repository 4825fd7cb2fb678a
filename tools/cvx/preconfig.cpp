// cvx preconfig PRINTER FILE: ships an administrator's configuration file
// with the printer's driver. The file goes into the driver directory as the
// driver's configuration ("<description name>.cfg"), the driver is added
// again with it and the pre-configuration library among its files, and the
// spooler upgrades the printers of that driver: each imports the
// configuration and takes it into its defaults. The status the import and
// the first application left is printed.
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/base/paths.h"
#include "tools/cvx/command.h"

namespace cvx::tool {
namespace {

std::string TextValue(HANDLE h, const char16_t* value) {
  DWORD type = 0, need = 0;
  std::u16string v = value;
  GetPrinterDataW(h, v.data(), &type, nullptr, 0, &need);
  std::vector<BYTE> b(need + 2, 0);
  if (need == 0 || GetPrinterDataW(h, v.data(), &type, b.data(), need, &need) != ERROR_SUCCESS || type != REG_SZ)
    return "(none)";
  return Utf8(reinterpret_cast<const WCHAR*>(b.data()));
}

std::u16string FileName(const std::u16string& path) { return path.substr(path.find_last_of(u'\\') + 1); }

bool SameNoCase(std::u16string a, std::u16string b) {
  for (auto* s : {&a, &b})
    for (auto& c : *s)
      if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
  return a == b;
}

int RunPreconfig(Args& args) {
  std::string name = args.NextPrinter();
  std::string file = args.Next("configuration file");
  args.Done();
  std::ifstream in(file, std::ios::binary);
  if (!in) throw Error("cannot read " + file);
  std::stringstream text;
  text << in.rdbuf();
  if (text.str().size() > (1u << 20)) throw Error(file + " is too large for a configuration");

  Printer printer(name, PRINTER_ALL_ACCESS);
  std::vector<BYTE> buf = Fetch("cannot read the printer's driver", [&](BYTE* b, DWORD cb, DWORD* needed) {
    return GetPrinterDriverW(printer.get(), nullptr, 3, b, cb, needed);
  });
  auto* info = reinterpret_cast<DRIVER_INFO_3W*>(buf.data());
  std::u16string dataFile = info->pDataFile ? info->pDataFile : u"";
  std::u16string dir = dataFile.substr(0, dataFile.find_last_of(u'\\'));
  std::u16string stem = FileName(dataFile);
  stem = stem.substr(0, stem.find_last_of(u'.'));
  if (dir.empty() || stem.empty()) throw Error("the printer's driver has no printer description");

  // The configuration, written beside the driver under the driver's name;
  // the one it replaces is kept to be put back if this one is refused.
  const std::u16string cfg = dir + u"\\" + stem + u".cfg";
  std::optional<std::string> previous;
  {
    std::ifstream old(cvx::base::NativePath(cfg), std::ios::binary);
    if (old) {
      std::stringstream before;
      before << old.rdbuf();
      previous = before.str();
    }
  }
  auto writeConfig = [&](const std::string& content) {
    std::ofstream out(cvx::base::NativePath(cfg), std::ios::binary | std::ios::trunc);
    return static_cast<bool>(out << content);
  };
  if (!writeConfig(text.str())) throw Error("cannot write the configuration into the driver directory");
  const std::vector<BYTE> driverBefore = buf;
  std::u16string list;
  bool hasLibrary = false, hasCfg = false;
  for (LPCWSTR p = info->pDependentFiles; p && *p; p += std::char_traits<char16_t>::length(p) + 1) {
    std::u16string entry = p;
    std::u16string base = FileName(entry);
    if (SameNoCase(base, u"cvxcfg32.dll")) hasLibrary = true;
    // another configuration of this driver is replaced
    if (base.size() > 4 && SameNoCase(base.substr(base.size() - 4), u".cfg")) {
      if (SameNoCase(entry, cfg)) hasCfg = true;
      else continue;
    }
    list += entry + u'\0';
  }
  if (!hasLibrary)
    throw Error("the printer's driver has no pre-configuration library (cvxcfg32); install the printer from this build");
  if (!hasCfg) list += cfg + u'\0';
  list += u'\0';
  info->pDependentFiles = list.data();
  if (!AddPrinterDriverW(nullptr, 3, buf.data()))
    throw Error("cannot add the driver again with the configuration: " + ErrorText(GetLastError()));

  // What the upgrade left on this printer.
  Printer after(name);
  DWORD status = 0, type = 0, need = 0;
  std::string statusText = "(none)";
  if (GetPrinterDataW(after.get(), const_cast<LPWSTR>(u"PCFStatus"), &type, reinterpret_cast<LPBYTE>(&status),
                      sizeof status, &need) == ERROR_SUCCESS && type == REG_DWORD)
    statusText = std::to_string(status);
  if (status == 2) {
    // Refused as a whole: the driver goes back to the configuration it had
    // (or to none), which the printer imports again.
    if (previous) {
      writeConfig(*previous);
      buf = driverBefore;
    } else {
      std::u16string without;
      for (LPCWSTR p = info->pDependentFiles; p && *p; p += std::char_traits<char16_t>::length(p) + 1)
        if (!SameNoCase(p, cfg)) without += std::u16string(p) + u'\0';
      without += u'\0';
      DeleteFileW(cfg.c_str());
      list = without;
      info = reinterpret_cast<DRIVER_INFO_3W*>(buf.data());
      info->pDependentFiles = list.data();
    }
    AddPrinterDriverW(nullptr, 3, buf.data());
    throw Error(file + " is not a configuration the library can read (see the rules of the README's "
                "\"Pre-configuration\"): nothing was imported, and the printer keeps the configuration it had");
  }
  printf("%s: configuration %s installed with the driver\n", printer.name().c_str(), Utf8(FileName(cfg)).c_str());
  printf("  PCFStatus  %s\n", statusText.c_str());
  printf("  PCFExist   %s\n", TextValue(after.get(), u"PCFExist").c_str());
  printf("  Stale      %s\n", TextValue(after.get(), u"Stale").c_str());
  // Items the driver has no setting or value for were left out.
  bool unknown = false;
  for (const auto& [value, section] :
       {std::pair{u"PCFUnknownPrinting", "Printing"}, std::pair{u"PCFUnknownPhysical", "Physical"}}) {
    const std::string items = TextValue(after.get(), value);
    if (items == "(none)") continue;
    if (!unknown) printf("not recognised by the printer's driver, and not applied:\n");
    printf("  [%s] %s\n", section, items.c_str());
    unknown = true;
  }
  return 0;
}

}  // namespace
}  // namespace cvx::tool

CVX_COMMAND(preconfig, "preconfig PRINTER FILE.cfg",
            "ship an administrator's configuration with the printer's driver (imported and applied at once)",
            cvx::tool::RunPreconfig);
