// A metafile printed the whole way, in this process: `cvx print`'s own call
// submits it as an EMF job to the spooler, whose thread despools it through
// the sample printer's print processor and render plug-in (the built
// modules, loaded as the spooler loads them) into the printer stream at the
// port. Both sample printers are installed into a temporary system folder at
// the first input (and removed at exit); CVX_FUZZ_PRINTER=raster or =office
// prints on one of them, otherwise each input is printed on both.
//
// The pages print at the printers' lowest cost (draft quality, the smallest
// paper) so that a run gets through many inputs; what a record does to the
// coordinates is the same at any resolution.
#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/spooler/install.h"
#include "platform/testing.h"
#include "tools/cvx/print.h"

namespace {

namespace fs = std::filesystem;

struct Road {
  std::string root, document;
  std::vector<std::string> printers;
  std::vector<std::vector<cvx::tool::PrintOption>> options;
};

// The cheapest option of a feature the printer has, from `wanted` in order.
void Cheapest(const std::vector<cvx::tool::PrintOptionInfo>& list, const std::string& feature,
              std::initializer_list<const char*> wanted, std::vector<cvx::tool::PrintOption>* out) {
  for (const auto& info : list) {
    if (info.feature != feature) continue;
    for (const char* w : wanted)
      for (const auto& v : info.values)
        if (v == w) {
          out->push_back({feature, v});
          return;
        }
  }
}

// The system folder (some 76 MB with both printers) goes when the process
// ends; one that a process left when it crashed goes at the next start.
const char kFolderPrefix[] = "cvx-fuzzroad-";
std::string g_folder;

void RemoveFolder() {
  if (g_folder.empty()) return;
  std::error_code ec;
  fs::remove_all(g_folder, ec);
}

void RemoveFoldersOfEndedRuns() {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/tmp", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.compare(0, sizeof kFolderPrefix - 1, kFolderPrefix) != 0) continue;
    const long pid = atol(name.c_str() + sizeof kFolderPrefix - 1);
    if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      std::error_code ignored;
      fs::remove_all(entry.path(), ignored);
    }
  }
}

Road* Setup() {
  RemoveFoldersOfEndedRuns();
  auto* road = new Road;
  std::string dir = "/tmp/" + std::string(kFolderPrefix) + std::to_string(getpid()) + "-XXXXXX";
  if (!mkdtemp(dir.data())) {
    fprintf(stderr, "printroad: no temporary folder\n");
    abort();
  }
  g_folder = dir;
  atexit(RemoveFolder);
  road->root = dir;
  road->document = road->root + "/input.emf";
  cvx::testing::SetSystemRoot(road->root);
  fs::create_directories(cvx::base::NativePath(u"C:\\Windows"));
  struct Model {
    const char* key;
    const char* printer;
    std::string dir;
  } models[] = {{"raster", "CVX Raster", CVX_RASTER_MODEL_DIR},
                {"office", "CVX Office", std::string(CVX_SOURCE_DIR) + "/models/office"}};
  const char* only = getenv("CVX_FUZZ_PRINTER");
  auto wanted = [&](const Model& m) { return !only || !*only || std::string(only) == m.key; };
  // The spooler loads and frees the driver's modules job by job, but
  // libFuzzer keeps the coverage counters of every instrumented module it
  // saw loaded, so no module may be unmapped once it ran here. The printers
  // are therefore installed by a child process (installing runs the
  // driver), and each module file of the system folder is then held here
  // for good before anything of it runs: the spooler's loads find the same
  // object, and a module once held is never unloaded.
  const pid_t child = fork();
  if (child == 0) {
    int failed = 0;
    for (const Model& m : models) {
      if (!wanted(m)) continue;
      cvx::spooler::PackageSpec package;
      package.modelDir = m.dir;
      for (const auto& name : cvx::spooler::PackageModuleNames())
        package.modules.push_back(std::string(CVX_LIB_DIR) + "/" + name + ".so");
      package.printerName = cvx::base::Utf8ToWide(m.printer);
      cvx::spooler::InstallResult installed;
      std::string message;
      if (cvx::spooler::InstallPrinterPackage(package, &installed, &message) != ERROR_SUCCESS) {
        fprintf(stderr, "printroad: cannot install %s: %s\n", m.printer, message.c_str());
        failed = 1;
      }
    }
    fflush(nullptr);
    _exit(failed);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "printroad: the sample printers could not be installed\n");
    abort();
  }
  cvx::testing::ReloadRegistry();
  for (const auto& entry : fs::recursive_directory_iterator(road->root)) {
    if (entry.is_regular_file() && entry.path().extension() == ".so" &&
        !dlopen(entry.path().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE))
      fprintf(stderr, "printroad: cannot hold %s: %s\n", entry.path().c_str(), dlerror());
  }
  for (const Model& m : models) {
    if (!wanted(m)) continue;
    std::string error;
    auto list = cvx::tool::PrintOptionList(m.printer, &error);
    std::vector<cvx::tool::PrintOption> options;
    Cheapest(list, "PaperSize", {"A6", "Postcard", "B6", "A5", "Statement"}, &options);
    Cheapest(list, "PrintQuality", {"Draft", "Fast", "Normal"}, &options);
    Cheapest(list, "Resolution", {"150dpi", "200dpi", "300dpi"}, &options);
    road->printers.push_back(m.printer);
    road->options.push_back(options);
  }
  if (road->printers.empty()) {
    fprintf(stderr, "printroad: CVX_FUZZ_PRINTER names no sample printer (raster, office)\n");
    abort();
  }
  return road;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Road* road = Setup();
  {
    std::ofstream f(road->document, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  for (size_t i = 0; i < road->printers.size(); ++i) {
    cvx::tool::PrintRequest request;
    request.printer = road->printers[i];
    request.files = {road->document};
    request.options = road->options[i];
    const cvx::tool::PrintResult result = cvx::tool::PrintDocument(request);
    // The stream is not kept: the next job writes its own.
    if (!result.output.empty()) {
      std::error_code ec;
      fs::remove(result.output, ec);
    }
  }
  return 0;
}
