// Installing a printer package: files into the driver directory, the driver,
// the printer.
#include "platform/spooler/install.h"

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
#include "platform/base/wtime.h"
#include "platform/spooler/internal.h"
#include "platform/unidrv/description.h"

namespace cvx::spooler {
namespace {

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool EndsWith(const std::string& s, const std::string& suffix) {
  if (s.size() < suffix.size()) return false;
  return std::equal(suffix.rbegin(), suffix.rend(), s.rbegin(),
                    [](char a, char b) { return tolower(static_cast<unsigned char>(a)) == tolower(static_cast<unsigned char>(b)); });
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "1.0.21" -> 1.0.21.0 in the 4 x 16 bits of a driver version.
uint64_t ParseVersion(const std::string& text) {
  uint64_t parts[4] = {0, 0, 0, 0};
  size_t i = 0;
  for (char c : text) {
    if (c == '.') {
      if (++i == 4) break;
    } else if (c >= '0' && c <= '9') {
      parts[i] = std::min<uint64_t>(parts[i] * 10 + static_cast<uint64_t>(c - '0'), 0xFFFF);
    } else {
      break;
    }
  }
  return parts[0] << 48 | parts[1] << 32 | parts[2] << 16 | parts[3];
}

DWORD Fail(DWORD error, std::string* message, const std::string& text) {
  *message = text;
  return error;
}

// An installed copy carries its source's modification time, so that a
// copy that differs from the build's files is told by size and time alone.
void KeepModified(const std::string& from, const std::string& to) {
  struct stat st;
  if (stat(from.c_str(), &st) != 0) return;
  const timespec times[2] = {st.st_atim, st.st_mtim};
  utimensat(AT_FDCWD, to.c_str(), times, 0);
}

// Copies a print-processor module into the print-processor folder, where the
// spooler finds it by name.
DWORD InstallPrintProcessor(const std::string& from, const std::string& name, std::string* message) {
  WCHAR dir[MAX_PATH];
  DWORD needed = 0;
  if (!GetPrintProcessorDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(dir), sizeof dir, &needed))
    return Fail(GetLastError(), message, "cannot find the print-processor folder");
  std::string native = cvx::base::NativePath(dir);
  if (!MakeDirs(native)) return Fail(cvx::base::ErrorFromErrno(errno), message, "cannot create " + native + ": " + strerror(errno));
  std::string data;
  if (!ReadFileBytes(from, &data)) return Fail(cvx::base::ErrorFromErrno(errno), message, "cannot read " + from + ": " + strerror(errno));
  DWORD error = WriteFileAtomic(native + "/" + name + ".so", data);
  if (error) return Fail(error, message, "cannot write " + native + "/" + name + ".so");
  KeepModified(from, native + "/" + name + ".so");
  return ERROR_SUCCESS;
}

// The regular files of a model folder that go into the driver directory,
// sorted, with what stat says of each when `stats` is given; false when the
// folder cannot be read.
bool ModelFiles(const std::string& modelDir, std::vector<std::string>* files,
                std::vector<struct stat>* stats = nullptr) {
  files->clear();
  if (stats) stats->clear();
  DIR* d = opendir(modelDir.c_str());
  if (!d) return false;
  std::vector<std::pair<std::string, struct stat>> found;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name.empty() || name[0] == '.') continue;
    if (name == "CMakeLists.txt" || EndsWith(name, ".cmake") || EndsWith(name, ".md")) continue;
    struct stat st;
    if (fstatat(dirfd(d), name.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    found.emplace_back(std::move(name), st);
  }
  closedir(d);
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [name, st] : found) {
    files->push_back(std::move(name));
    if (stats) stats->push_back(st);
  }
  return true;
}

// The driver directory of version 3, in the Windows form; empty when the
// spooler cannot say.
std::u16string VersionDir() {
  WCHAR dirBuf[MAX_PATH];
  DWORD needed = 0;
  if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(dirBuf), sizeof dirBuf, &needed))
    return {};
  return std::u16string(dirBuf) + u"\\3";
}

// Whether `copy` holds the bytes of `from`: the same size and time, or, when
// only the times differ, the same bytes (a module linked again to the same
// bytes, or two models carrying a file of the same name and contents); the
// copy then takes the source's time, so that the next look is by time alone.
// `a` and `b` are what stat says of each.
bool SameFile(const std::string& from, const struct stat& a, const std::string& copy, const struct stat& b) {
  if (a.st_size != b.st_size) return false;
  if (a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec) return true;
  std::string x, y;
  if (!ReadFileBytes(from, &x) || !ReadFileBytes(copy, &y) || x != y) return false;
  KeepModified(from, copy);
  return true;
}

}  // namespace

const std::vector<std::string>& PackageModuleNames() {
  static const std::vector<std::string> names = {"cvxui",      "cvxrender",  "cvxprocessor", "cvxpreview",
                                                 "cvxevents",  "cvxsvc",     "cvxfilter",    "cvxcopyevt",
                                                 "cvxstrings", "cvxuires",   "unidrvui",     "unidrv",
                                                 "cvxcfg32",   "cvxpgexc",   "cvxioinst"};
  return names;
}

std::vector<bool> PackageFilesChanged(const std::vector<PackageSpec>& descs) {
  std::vector<bool> changed(descs.size(), false);
  std::u16string versionDir = VersionDir();
  if (versionDir.empty()) return changed;
  const std::string nativeDir = cvx::base::NativePath(versionDir);
  const int dir = open(nativeDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Packages share files (every sample model carries the component INI):
  // each copy is looked at once.
  std::vector<std::pair<std::string, struct stat>> copies;
  auto copyStat = [&](const std::string& name, struct stat* st) {
    for (const auto& [n, known] : copies) {
      if (n != name) continue;
      *st = known;
      return true;
    }
    if (dir < 0 || fstatat(dir, name.c_str(), st, 0) != 0) return false;
    copies.emplace_back(name, *st);
    return true;
  };
  for (size_t i = 0; i < descs.size(); ++i) {
    const PackageSpec& desc = descs[i];
    std::vector<std::string> sources;
    std::vector<struct stat> stats;
    if (ModelFiles(desc.modelDir, &sources, &stats))
      for (auto& f : sources) f = desc.modelDir + "/" + f;
    for (const auto& m : desc.modules) {
      struct stat st;
      if (stat(m.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      sources.push_back(m);
      stats.push_back(st);
    }
    for (size_t k = 0; k < sources.size() && !changed[i]; ++k) {
      struct stat copy;
      const std::string name = BaseName(sources[k]);
      changed[i] = !copyStat(name, &copy) || !SameFile(sources[k], stats[k], nativeDir + "/" + name, copy);
      // a copy that took its source's time is looked at again
      if (!changed[i] && (copy.st_mtim.tv_sec != stats[k].st_mtim.tv_sec ||
                          copy.st_mtim.tv_nsec != stats[k].st_mtim.tv_nsec))
        copies.erase(std::remove_if(copies.begin(), copies.end(), [&](const auto& c) { return c.first == name; }),
                     copies.end());
    }
  }
  if (dir >= 0) close(dir);
  return changed;
}

bool PackageFilesChanged(const PackageSpec& desc) { return PackageFilesChanged(std::vector<PackageSpec>{desc}).front(); }

DWORD InstallPrinterPackage(const PackageSpec& desc, InstallResult* result, std::string* message) {
  *result = InstallResult{};
  // The model's files.
  std::vector<std::string> modelFiles;
  if (!ModelFiles(desc.modelDir, &modelFiles))
    return Fail(ERROR_PATH_NOT_FOUND, message, "cannot read the model folder " + desc.modelDir + ": " + strerror(errno));
  std::string description;
  for (const auto& f : modelFiles) {
    if (!EndsWith(f, ".gpd")) continue;
    if (!description.empty())
      return Fail(ERROR_INVALID_DATA, message, "the model folder " + desc.modelDir + " holds more than one printer description");
    description = f;
  }
  if (description.empty())
    return Fail(ERROR_FILE_NOT_FOUND, message, "the model folder " + desc.modelDir + " holds no printer description (*.gpd)");
  auto loaded = cvx::unidrv::PrinterDescription::Load(desc.modelDir + "/" + description);
  if (!loaded) return Fail(ERROR_INVALID_DATA, message, loaded.error.ToString());
  const cvx::unidrv::PrinterDescription& model = *loaded.description;
  std::u16string driverName = cvx::unidrv::Widen(model.ModelName());
  if (driverName.empty()) return Fail(ERROR_INVALID_DATA, message, description + ": the description names no model");

  // The driver directory of version 3.
  std::u16string versionDir = VersionDir();
  if (versionDir.empty()) return Fail(GetLastError(), message, "cannot find the driver directory");
  std::string nativeDir = cvx::base::NativePath(versionDir);
  if (!MakeDirs(nativeDir)) return Fail(cvx::base::ErrorFromErrno(errno), message, "cannot create " + nativeDir + ": " + strerror(errno));

  auto install = [&](const std::string& from, const std::string& name) -> DWORD {
    std::string data;
    if (!ReadFileBytes(from, &data)) return Fail(cvx::base::ErrorFromErrno(errno), message, "cannot read " + from + ": " + strerror(errno));
    DWORD error = WriteFileAtomic(nativeDir + "/" + name, data);
    if (error) return Fail(error, message, "cannot write " + nativeDir + "/" + name);
    KeepModified(from, nativeDir + "/" + name);
    result->files.push_back(versionDir + u"\\" + Widen(name));
    return ERROR_SUCCESS;
  };

  std::vector<std::u16string> dependent;
  for (const auto& f : modelFiles) {
    if (DWORD error = install(desc.modelDir + "/" + f, f)) return error;
    if (f != description) dependent.push_back(versionDir + u"\\" + Widen(f));
  }
  std::u16string processor = u"winprint";
  // The driver's UI module: the package's filter when it has one (it passes
  // every call on to the universal driver's UI core beside it), else the
  // UI core itself.
  std::u16string configFile = versionDir + u"\\unidrvui.dll";
  bool hasFilter = std::any_of(desc.modules.begin(), desc.modules.end(), [](const std::string& m) {
    return IsRegularFile(m) && (BaseName(m) == "cvxfilter.so" || BaseName(m) == "cvxfilter.dll");
  });
  std::u16string driverPath = versionDir + u"\\unidrv.dll";
  for (const auto& m : desc.modules) {
    if (!IsRegularFile(m)) continue;
    std::string name = BaseName(m);
    if (DWORD error = install(m, name)) return error;
    std::string stem = EndsWith(name, ".so") ? name.substr(0, name.size() - 3) : name;
    std::u16string dll = versionDir + u"\\" + Widen(stem) + u".dll";
    if (stem == "cvxprocessor") {
      // The package's print processor despools the printer's jobs: it goes
      // into the print-processor folder under its own name.
      if (DWORD error = InstallPrintProcessor(m, stem, message)) return error;
      processor = Widen(stem);
    }
    if (stem == "cvxfilter" || (stem == "unidrvui" && !hasFilter)) configFile = dll;
    else if (stem == "unidrv") driverPath = dll;
    else dependent.push_back(dll);
  }

  // The driver.
  std::u16string dependentList;
  for (const auto& f : dependent) {
    dependentList += f;
    dependentList.push_back(0);
  }
  dependentList.push_back(0);
  std::u16string dataFile = versionDir + u"\\" + Widen(description);
  std::u16string environment = u"Windows x64";
  std::u16string maker = u"Corvane";
  DRIVER_INFO_6W info{};
  info.cVersion = 3;
  info.pName = driverName.data();
  info.pEnvironment = environment.data();
  info.pDriverPath = driverPath.data();
  info.pDataFile = dataFile.data();
  info.pConfigFile = configFile.data();
  info.pDependentFiles = dependentList.data();
  GetSystemTimeAsFileTime(&info.ftDriverDate);
  if (const auto* version = model.FindAttribute("GPDFileVersion")) info.dwlDriverVersion = ParseVersion(version->value.text);
  info.pszMfgName = maker.data();
  info.pszProvider = maker.data();
  if (!AddPrinterDriverW(nullptr, 6, reinterpret_cast<LPBYTE>(&info)))
    return Fail(GetLastError(), message, "cannot add the printer driver");

  // The printer, on a file port inside the system folder.
  std::u16string port = desc.port.empty() ? u"C:\\CVX\\Output\\" + desc.printerName + u".prn" : desc.port;
  if (desc.port.empty()) {
    std::string native = cvx::base::NativePath(port);
    MakeDirs(native.substr(0, native.find_last_of('/')));
  }
  std::u16string name = desc.printerName;
  std::u16string datatype = u"RAW";
  PRINTER_INFO_2W printer{};
  printer.pPrinterName = name.data();
  printer.pPortName = port.data();
  printer.pDriverName = driverName.data();
  printer.pPrintProcessor = processor.data();
  printer.pDatatype = datatype.data();
  // Jobs start printing as their first page is spooled (no
  // PRINTER_ATTRIBUTE_QUEUED), as a new printer of the system does.
  printer.Attributes = PRINTER_ATTRIBUTE_LOCAL;
  printer.Priority = DEF_PRIORITY;
  HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&printer));
  if (h) {
    ClosePrinter(h);
  } else if (!desc.update || GetLastError() != ERROR_PRINTER_ALREADY_EXISTS) {
    return Fail(GetLastError(), message, "cannot add the printer \"" + Narrow(name) + "\"");
  }
  result->driverName = driverName;
  result->printerName = name;
  result->port = port;
  return ERROR_SUCCESS;
}

}  // namespace cvx::spooler
