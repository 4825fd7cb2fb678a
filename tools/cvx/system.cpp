// The system folder: made when missing, checked, and given the sample
// printers on first use.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>

#include "platform/base/paths.h"
#include "platform/registry/registry.h"
#include "platform/spooler/install.h"
#include "platform/spooler/store.h"
#include "tools/cvx/command.h"
#include "tools/cvx/drawing.h"
#include "tools/cvx/sample_printers.h"

#ifndef CVX_SOURCE_DIR
#define CVX_SOURCE_DIR "."
#endif
#ifndef CVX_BUILD_DIR
#define CVX_BUILD_DIR "."
#endif

namespace cvx::tool {
namespace {

bool IsDir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void MakeFolder(const std::string& path) {
  if (IsDir(path)) return;
  size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) MakeFolder(path.substr(0, slash));
  if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
    throw Error("cannot create the system folder " + path + ": " + strerror(errno));
}

// Asked of the folder's permissions (and of a file system mounted read-only)
// with the program's own identity: no file is made and removed in the
// system folder at every start.
void CheckWritable(const std::string& root) {
  if (faccessat(AT_FDCWD, root.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    throw Error("the system folder " + root + " cannot be written: " + strerror(errno));
}

// The folder holding the models: $CVX_MODELS_DIR, else the source tree's.
std::string ModelsDir() {
  const char* env = getenv("CVX_MODELS_DIR");
  return env && *env ? env : std::string(CVX_SOURCE_DIR) + "/models";
}

// A derived model's files: $CVX_MODELS_DIR/FOLDER when it holds the
// description, else the folder the build writes them into
// (models/FOLDER/CMakeLists.txt).
std::string DerivedModelDir(const DerivedModel& model) {
  const char* env = getenv("CVX_MODELS_DIR");
  struct stat st;
  const std::string given = std::string(env ? env : "") + "/" + model.folder;
  if (env && *env && stat((given + "/" + model.description).c_str(), &st) == 0) return given;
  return std::string(CVX_BUILD_DIR) + "/models/" + model.folder + "/model";
}

// The sample printers this system folder has been given, one name a line:
// a sample printer the user deleted is not installed again, one added by a
// later build is.
std::string OfferedListPath(const std::string& root) { return root + "/C/CVX/sample-printers"; }

std::vector<std::string> ReadOffered(const std::string& root) {
  std::vector<std::string> names;
  std::ifstream in(OfferedListPath(root));
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) names.push_back(line);
  return names;
}

void WriteOffered(const std::string& root, const std::vector<SamplePrinter>& samples) {
  MakeFolder(root + "/C/CVX");
  std::ofstream out(OfferedListPath(root), std::ios::trunc);
  for (const SamplePrinter& sample : samples) out << Utf8(sample.name) << '\n';
}

bool PrinterExists(std::u16string name) {
  HANDLE h = nullptr;
  if (!OpenPrinterW(name.data(), &h, nullptr)) return false;
  ClosePrinter(h);
  return true;
}

// Installs the sample printers into a new system folder, those a later build
// added into an older one, and brings the driver files of those installed up
// to this build.
std::vector<SamplePrinter> MissingSamples(const std::string& root, const std::vector<SamplePrinter>& samples,
                                          bool firstUse) {
  if (firstUse) return samples;
  std::vector<SamplePrinter> missing;
  const std::vector<std::string> offered = ReadOffered(root);
  for (const SamplePrinter& sample : samples)
    if (std::find(offered.begin(), offered.end(), Utf8(sample.name)) == offered.end() && !PrinterExists(sample.name))
      missing.push_back(sample);
  return missing;
}

// Held while sample printers are installed, so that of two programs started
// at once on a new system folder one installs them and the other, waiting,
// then finds them there (it failed on a printer the first had added).
class InstallLock {
 public:
  explicit InstallLock(const std::string& root) : fd_(open((root + "/install.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
    if (fd_ < 0) throw Error("cannot open " + root + "/install.lock: " + strerror(errno));
    while (flock(fd_, LOCK_EX) != 0)
      if (errno != EINTR) throw Error("cannot lock " + root + "/install.lock: " + strerror(errno));
  }
  ~InstallLock() { close(fd_); }
  InstallLock(const InstallLock&) = delete;
  InstallLock& operator=(const InstallLock&) = delete;

 private:
  int fd_;
};

void PrepareSamples(const std::string& root) {
  const auto samples = SamplePrinters(ModelsDir(), DerivedModelDir);
  bool firstUse = !cvx::spooler::StoreExists();
  std::vector<SamplePrinter> missing = MissingSamples(root, samples, firstUse);
  std::optional<InstallLock> lock;
  if (!missing.empty()) {
    // looked at again once no other program is installing
    lock.emplace(root);
    firstUse = !cvx::spooler::StoreExists();
    missing = MissingSamples(root, samples, firstUse);
  }
  std::vector<std::u16string> installed, updated;
  std::string message;
  DWORD error = missing.empty() ? ERROR_SUCCESS : InstallSamplePrinters(missing, LibDir(), &installed, &message);
  if (!error && !firstUse) error = UpdateSamplePrinters(samples, LibDir(), &updated, &message);
  for (const auto& name : installed)
    fprintf(stderr, "cvx: installed the sample printer \"%s\" in %s\n", Utf8(name).c_str(), root.c_str());
  for (const auto& name : updated)
    if (std::find(installed.begin(), installed.end(), name) == installed.end())
      fprintf(stderr, "cvx: updated the driver files of the sample printer \"%s\" in %s\n", Utf8(name).c_str(),
              root.c_str());
  if (error) throw Error(message + " (system folder " + root + "; set CVX_MODELS_DIR): " + ErrorText(error));
  if (firstUse || !missing.empty() || ReadOffered(root).size() != samples.size()) WriteOffered(root, samples);
}

}  // namespace

// The build's lib folder: beside the running program's bin folder, else the
// build folder cvx was made in.
std::string LibDir() {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    std::string path(exe, static_cast<size_t>(n));
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos) {
      std::string bin = path.substr(0, slash);
      size_t up = bin.find_last_of('/');
      if (up != std::string::npos && IsDir(bin.substr(0, up) + "/lib")) return bin.substr(0, up) + "/lib";
    }
  }
  return std::string(CVX_BUILD_DIR) + "/lib";
}

void* DrawingFunction(const char* name) {
  static void* module = nullptr;
  if (!module) {
    const std::string path = LibDir() + "/cvxtool_drawing.so";
    module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) throw Error(std::string("cannot load the drawing module: ") + dlerror());
  }
  void* f = dlsym(module, name);
  if (!f) throw Error(std::string("the drawing module has no ") + name);
  return f;
}

void PrepareSystemFolder() {
  static bool prepared = false;
  if (prepared) return;
  std::string root = cvx::base::SystemRoot();
  if (root.empty()) throw Error("no system folder (give --root DIR or set CVX_ROOT)");
  MakeFolder(root);
  CheckWritable(root);
  std::vector<std::string> problems = cvx::spooler::Problems();
  if (!problems.empty()) throw Error("the system folder " + root + " is damaged: " + problems.front());
  // The registry is read whole only by the commands that use it, and here
  // when it changed since it was last found sound.
  const LONG rc = cvx::registry::CheckFile();
  if (rc == ERROR_REGISTRY_CORRUPT)
    throw Error("the system folder " + root + " is damaged: its registry cannot be read");
  if (rc == ERROR_CANTREAD) throw Error("the registry of the system folder " + root + " cannot be opened for reading");
  PrepareSamples(root);
  prepared = true;
}

}  // namespace cvx::tool
