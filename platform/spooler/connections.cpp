// Printer connections: a user's connection to a printer that a print server
// shares ("\\server\printer"). On this system the server is the local
// spooler itself (the computer's name, "localhost" or "."), and a connection
// names one of its printers by printer or share name.
//
// Making a connection, on the client's side:
// 1. the copy-file events: for each printer data key below "CopyFiles"
//    that names a "Module", the client loads that module (a path below
//    System32, for example "spool\drivers\x64\3\cvxcopyevt.dll") and calls
//    GenerateCopyFilePaths(printer, the key's "Directory", SPLCLIENT_INFO_1,
//    1, source folder, its size, target folder, its size,
//    COPYFILE_FLAG_CLIENT_SPOOLER); both folders start as
//    "<spool>\drivers\<Directory>" and the module may change them; the
//    files the key lists in "FILES" are then copied from the source folder
//    to the target folder, and SpoolerCopyFileEvent(printer, key,
//    COPYFILE_EVENT_ADD_PRINTER_CONNECTION) follows;
// 2. DrvPrinterEvent(PRINTER_EVENT_ADD_CONNECTION) of the driver's UI module;
// 3. the connection is recorded for the user (HKCU key
//    "Printers\Connections\,,<server>,<printer>").
// Removing it: SpoolerCopyFileEvent(COPYFILE_EVENT_DELETE_PRINTER_CONNECTION),
// DrvPrinterEvent(PRINTER_EVENT_DELETE_CONNECTION), and the record goes.
// The driver's events get the printer's name as this spooler knows it.
// Directories, file names and module paths from printer data must stay
// inside the spool folder (no drive, no root, no ".."); others are passed
// over with a report on the debug output.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/base/debug.h"
#include "platform/base/error.h"
#include "platform/base/paths.h"
#include "platform/base/sysinfo.h"
#include "platform/base/wstring.h"
#include "platform/registry/registry.h"
#include "platform/spooler/driverevents.h"
#include "platform/spooler/internal.h"

namespace cvx::spooler {
namespace {

const char16_t kConnectionsKey[] = u"Printers\\Connections";

void ConnectionReport(const std::string& text) {
  std::u16string w = u"spooler: ";
  for (char c : text) w.push_back(static_cast<unsigned char>(c));
  w += u"\n";
  OutputDebugStringW(w.c_str());
}

// A relative path of printer data that stays where it is put: no drive, no
// root, no "..", no empty part.
bool SafeRelative(std::u16string_view path, bool allowEmpty) {
  if (path.empty()) return allowEmpty;
  if (path.size() > 200 || path.front() == u'\\' || path.front() == u'/' || path.find(u':') != std::u16string_view::npos)
    return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of(u"\\/", start);
    if (end == std::u16string_view::npos) end = path.size();
    std::u16string_view part = path.substr(start, end - start);
    if (part.empty() || part == u"." || part == u"..") return false;
    for (char16_t c : part)
      if (c < 0x20 || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' || c == u'|') return false;
    start = end + 1;
  }
  return true;
}

// "\\server\printer": the printer of this spooler it names, by printer or
// share name; empty when the server is another computer or none matches.
std::u16string LocalPrinterOf(std::u16string_view connection, std::u16string* server) {
  if (connection.size() < 5 || connection.substr(0, 2) != u"\\\\") return u"";
  size_t slash = connection.find(u'\\', 2);
  if (slash == std::u16string_view::npos || slash == 2 || slash + 1 >= connection.size()) return u"";
  std::u16string host(connection.substr(2, slash - 2));
  std::u16string queue(connection.substr(slash + 1));
  if (queue.find(u'\\') != std::u16string::npos) return u"";
  WCHAR computer[64] = {};
  DWORD size = 64;
  bool local = cvx::base::EqualsNoCase(host, u"localhost") || host == u"." ||
               (GetComputerNameW(computer, &size) && cvx::base::EqualsNoCase(host, computer));
  if (!local) return u"";
  *server = host;
  Locked s;
  for (auto& p : s->printers)
    if (cvx::base::EqualsNoCase(p->name, queue) ||
        (!p->share.empty() && (p->attributes & PRINTER_ATTRIBUTE_SHARED) && cvx::base::EqualsNoCase(p->share, queue)))
      return p->name;
  return u"";
}

std::u16string ConnectionValueName(const std::u16string& server, const std::u16string& printer) {
  return u",," + server + u"," + printer;
}

// The copy-file descriptions of a printer: key name, module, directory, files.
struct CopyFiles {
  std::u16string key, module, directory;
  std::vector<std::u16string> files;
};

std::u16string CopyFileText(const DataValue* v) {
  if (!v || (v->type != REG_SZ && v->type != REG_EXPAND_SZ)) return u"";
  std::u16string out;
  for (size_t i = 0; i + 1 < v->data.size(); i += 2) {
    char16_t c = static_cast<char16_t>(v->data[i] | v->data[i + 1] << 8);
    if (!c) break;
    out.push_back(c);
  }
  return out;
}

std::vector<std::u16string> CopyFileList(const DataValue* v) {
  std::vector<std::u16string> out;
  if (!v || v->type != REG_MULTI_SZ) return out;
  std::u16string entry;
  for (size_t i = 0; i + 1 < v->data.size(); i += 2) {
    char16_t c = static_cast<char16_t>(v->data[i] | v->data[i + 1] << 8);
    if (c) {
      entry.push_back(c);
    } else {
      if (entry.empty()) break;
      out.push_back(entry);
      entry.clear();
    }
  }
  return out;
}

// ERROR_FILE_CORRUPT when the printer's data cannot be read (its
// copy-files are not known).
DWORD CopyFilesOf(const std::u16string& printer, std::vector<CopyFiles>* out) {
  out->clear();
  Locked s;
  PrinterRecord* p = s->FindPrinter(printer);
  if (!p) return ERROR_SUCCESS;
  if (DWORD error = p->DataError()) return error;
  DataKey* root = p->Data().FindKey(u"CopyFiles");
  if (!root) return ERROR_SUCCESS;
  for (DataKey& k : root->keys) {
    CopyFiles c;
    c.key = u"CopyFiles\\" + k.name;
    c.module = CopyFileText(k.FindValue(u"Module"));
    c.directory = CopyFileText(k.FindValue(u"Directory"));
    c.files = CopyFileList(k.FindValue(u"FILES"));
    out->push_back(std::move(c));
  }
  return ERROR_SUCCESS;
}

bool FileThere(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The copy-file events of a connection being made (adding) or removed;
// the error when the printer's copy-files cannot be read (none run).
DWORD RunCopyFileEvents(const std::u16string& printer, bool adding) {
  std::u16string system32, spool;
  {
    Locked s;
    spool = s->spoolDirW;
  }
  size_t cut = spool.rfind(u"\\spool");
  system32 = cut == std::u16string::npos ? spool : spool.substr(0, cut);
  std::vector<CopyFiles> copyFiles;
  if (DWORD error = CopyFilesOf(printer, &copyFiles)) return error;
  for (const CopyFiles& c : copyFiles) {
    if (c.module.empty()) continue;
    if (!SafeRelative(c.module, false) || !SafeRelative(c.directory, true)) {
      ConnectionReport("the copy-file description " + Narrow(c.key) + " of \"" + Narrow(printer) +
                       "\" names a place outside the spool folder; passed over");
      continue;
    }
    std::u16string module = system32 + u"\\" + c.module;
    std::u16string name = printer, key = c.key;
    if (adding) {
      std::u16string folder = spool + u"\\drivers" + (c.directory.empty() ? u"" : u"\\" + c.directory);
      std::u16string source = folder, target = folder;
      auto generate = [&](FARPROC entry) {
        auto f = reinterpret_cast<DWORD(WINAPI*)(LPCWSTR, LPCWSTR, LPBYTE, DWORD, LPWSTR, LPDWORD, LPWSTR, LPDWORD,
                                                 DWORD)>(entry);
        WCHAR computer[64] = {};
        DWORD size = 64;
        GetComputerNameW(computer, &size);
        WCHAR user[64] = u"";
        SPLCLIENT_INFO_1 client{};
        client.dwSize = sizeof client;
        client.pMachineName = computer;
        client.pUserName = user;
        client.dwMajorVersion = 6;
        client.dwMinorVersion = 1;
        client.wProcessorArchitecture = 9;  // PROCESSOR_ARCHITECTURE_AMD64
        std::vector<WCHAR> src(MAX_PATH, 0), dst(MAX_PATH, 0);
        std::copy(source.begin(), source.end(), src.begin());
        std::copy(target.begin(), target.end(), dst.begin());
        DWORD srcSize = MAX_PATH, dstSize = MAX_PATH;
        DWORD rc = f(name.c_str(), c.directory.c_str(), reinterpret_cast<LPBYTE>(&client), 1, src.data(), &srcSize,
                     dst.data(), &dstSize, COPYFILE_FLAG_CLIENT_SPOOLER);
        src.back() = dst.back() = 0;
        source = src.data();
        target = dst.data();
        if (rc != ERROR_SUCCESS) SetLastError(rc);
        return rc == ERROR_SUCCESS ? TRUE : FALSE;
      };
      DriverCallResult r = CallDriverExport(module, "GenerateCopyFilePaths", generate,
                                            "GenerateCopyFilePaths of " + Narrow(c.key));
      if (r.outcome == DriverCallResult::kSucceeded || r.outcome == DriverCallResult::kNoExport) {
        std::string from = base::NativePath(source), to = base::NativePath(target);
        std::string spoolNative = base::NativePath(spool);
        bool inside = from.rfind(spoolNative, 0) == 0 && to.rfind(spoolNative, 0) == 0 &&
                      from.find("/../") == std::string::npos && to.find("/../") == std::string::npos;
        if (!inside) {
          ConnectionReport("GenerateCopyFilePaths of " + Narrow(c.key) + " gave folders outside the spool folder");
        } else if (from != to) {
          MakeDirs(to);
          for (const auto& file : c.files) {
            if (!SafeRelative(file, false) || file.find_first_of(u"\\/") != std::u16string::npos) continue;
            std::string data;
            std::string fileNative = Narrow(file);
            if (FileThere(from + "/" + fileNative) && ReadFileBytes(from + "/" + fileNative, &data))
              WriteFileAtomic(to + "/" + fileNative, data);
          }
        }
      }
    }
    auto event = [name, key, adding](FARPROC entry) mutable {
      auto f = reinterpret_cast<BOOL(WINAPI*)(LPWSTR, LPWSTR, DWORD)>(entry);
      return f(name.data(), key.data(),
               adding ? COPYFILE_EVENT_ADD_PRINTER_CONNECTION : COPYFILE_EVENT_DELETE_PRINTER_CONNECTION);
    };
    CallDriverExport(module, "SpoolerCopyFileEvent", event, "SpoolerCopyFileEvent of " + Narrow(c.key));
  }
  return ERROR_SUCCESS;
}

std::u16string ConfigFileOfPrinter(const std::u16string& printer) {
  Locked s;
  PrinterRecord* p = s->FindPrinter(printer);
  DriverRecord* d = p ? s->FindDriver(p->driver) : nullptr;
  return d ? d->configFile : std::u16string();
}

}  // namespace
}  // namespace cvx::spooler

using namespace cvx::spooler;

extern "C" {

BOOL AddPrinterConnectionW(LPWSTR pName) {
  if (!pName || !*pName) return cvx::base::Fail(ERROR_INVALID_PARAMETER);
  std::u16string server;
  std::u16string printer = LocalPrinterOf(pName, &server);
  if (printer.empty()) return cvx::base::Fail(ERROR_INVALID_PRINTER_NAME);
  if (DWORD error = RunCopyFileEvents(printer, true)) return cvx::base::Fail(error);
  DriverCallResult event = RaisePrinterEvent(ConfigFileOfPrinter(printer), printer, PRINTER_EVENT_ADD_CONNECTION, 0);
  if (event.Failed()) return cvx::base::Fail(event.error ? event.error : ERROR_GEN_FAILURE);
  HKEY key = nullptr;
  std::u16string path = std::u16string(kConnectionsKey) + u"\\" + ConnectionValueName(server, printer);
  LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return cvx::base::Fail(static_cast<DWORD>(rc));
  std::u16string local = printer;
  RegSetValueExW(key, u"Printer", 0, REG_SZ, reinterpret_cast<const BYTE*>(local.c_str()),
                 static_cast<DWORD>((local.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  return TRUE;
}

BOOL DeletePrinterConnectionW(LPWSTR pName) {
  if (!pName || !*pName) return cvx::base::Fail(ERROR_INVALID_PARAMETER);
  std::u16string server;
  std::u16string printer = LocalPrinterOf(pName, &server);
  if (printer.empty()) return cvx::base::Fail(ERROR_INVALID_PRINTER_NAME);
  std::u16string path = std::u16string(kConnectionsKey) + u"\\" + ConnectionValueName(server, printer);
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return cvx::base::Fail(ERROR_INVALID_PRINTER_NAME);
  RegCloseKey(key);
  if (DWORD error = RunCopyFileEvents(printer, false)) return cvx::base::Fail(error);
  RaisePrinterEvent(ConfigFileOfPrinter(printer), printer, PRINTER_EVENT_DELETE_CONNECTION, 0);
  LONG rc = RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
  if (rc != ERROR_SUCCESS) return cvx::base::Fail(static_cast<DWORD>(rc));
  return TRUE;
}

}  // extern "C"
