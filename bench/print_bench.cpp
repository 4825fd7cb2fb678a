// Whole pages printed: each sample document on each sample model (the
// vector model "CVX Office" and the raster model "CVX Raster", installed
// side by side as cvx installs them) at their default 600 dpi, timed from
// `cvx print`'s own call (PrintDocument: the job's DEVMODE, the EMF job
// submitted to the spooler, the wait while the package's print processor
// and render plug-in despool it) until its last byte is at the port. The
// job runs on one spooler thread, so pages per minute per core is 60 s over
// the wall time of a page.
//
// The peer, in the same run: the same pages, drawn as PDF by cairo from the
// same drawing description as the sample metafiles, printed by Ghostscript's
// PCL3 raster device at 600 dpi (one process per page; skipped with a
// message when gs is not installed). Its benchmark also reports our time
// per page over its own for both models, measured just before.
//
// Counters: ms_per_page, pages_per_min (per core), stream_bytes; on the
// peer's rows ratio_raster and ratio_vector (ours / the peer's). A long job
// (BM_PrintLongJob) reports the CPU time of its 1000 pages. BM_PrintPictures
// and BM_PrintRecordedAgain print pages two ways in turn (blits by rows or
// pixel by pixel; spooled pages handed to the render core whole or recorded
// into the sheet again).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "models/documents/cairo_canvas.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/gfx/pixels.h"
#include "platform/spooler/install.h"
#include "platform/testing.h"
#include "tools/cvx/print.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

enum Model { kRaster = 0, kVector = 1 };
const char* const kModelNames[] = {"raster", "vector"};
const char* const kPrinters[] = {"CVX Raster", "CVX Office"};

// The system folder with both sample printers, made once for the run.
struct Setup {
  std::string root, error;
  Setup() {
    char dir[] = "/tmp/cvx-printbench-XXXXXX";
    if (!mkdtemp(dir)) {
      error = "no temporary folder";
      return;
    }
    root = dir;
    cvx::testing::SetSystemRoot(root);
    fs::create_directories(cvx::base::NativePath(u"C:\\Windows"));
    const std::string models[] = {CVX_RASTER_MODEL_DIR, std::string(CVX_SOURCE_DIR) + "/models/office"};
    for (int m : {kRaster, kVector}) {
      cvx::spooler::PackageSpec package;
      package.modelDir = models[m];
      for (const auto& name : cvx::spooler::PackageModuleNames())
        package.modules.push_back(std::string(CVX_LIB_DIR) + "/" + name + ".so");
      package.printerName = cvx::base::Utf8ToWide(kPrinters[m]);
      cvx::spooler::InstallResult installed;
      std::string message;
      if (cvx::spooler::InstallPrinterPackage(package, &installed, &message) != ERROR_SUCCESS)
        error = std::string("cannot install ") + kPrinters[m] + ": " + message;
    }
  }
  ~Setup() {
    std::error_code ec;
    if (!root.empty()) fs::remove_all(root, ec);
  }
};

Setup& TheSetup() {
  static Setup setup;
  return setup;
}

// Our time per page by document and model, for the peer's ratios.
std::map<std::string, double> g_ours;

void BM_Print(benchmark::State& state) {
  const cvxdocs::Document& doc = cvxdocs::kDocuments[state.range(0)];
  const Model model = Model(state.range(1));
  state.SetLabel(std::string(doc.file) + " " + kModelNames[model]);
  Setup& setup = TheSetup();
  if (!setup.error.empty()) return state.SkipWithError(setup.error.c_str());
  cvx::tool::PrintRequest request;
  request.printer = kPrinters[model];
  request.files = {std::string(CVX_SOURCE_DIR) + "/models/documents/" + doc.file};
  double seconds = 0;
  uint64_t bytes = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const cvx::tool::PrintResult result = cvx::tool::PrintDocument(request);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(took);
    seconds += took;
    if (!result.error.empty()) {
      state.SkipWithError(("the job did not print: " + result.error).c_str());
      break;
    }
    bytes = result.bytes;
  }
  if (state.error_occurred()) return;
  const double perPage = seconds / double(state.iterations());
  g_ours[std::string(doc.file) + kModelNames[model]] = perPage;
  state.counters["ms_per_page"] = perPage * 1e3;
  state.counters["pages_per_min"] = 60.0 / perPage;
  state.counters["stream_bytes"] = double(bytes);
}

// Runs a command line; its exit status (-1 when it could not run).
int Run(const std::string& command) {
  const int rc = std::system(command.c_str());
  return rc == -1 ? -1 : WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

void BM_Peer(benchmark::State& state) {
  const cvxdocs::Document& doc = cvxdocs::kDocuments[state.range(0)];
  state.SetLabel(std::string(doc.file) + " cairo PDF, gs pcl3");
  if (Run("gs --version > /dev/null 2>&1") != 0)
    return state.SkipWithError("Ghostscript (gs) is not installed: no peer (scripts/setup.sh --bench installs it)");
  Setup& setup = TheSetup();
  if (!setup.error.empty()) return state.SkipWithError(setup.error.c_str());
  const std::string pdf = setup.root + "/peer.pdf", out = setup.root + "/peer.pcl";
  const std::string why = cvxdocs::WritePdfPage(doc.draw, pdf);
  if (!why.empty()) return state.SkipWithError(("cairo: " + why).c_str());
  // 24-bit colour in, the device's CMYK raster out, as our raster model
  // sends colour
  const std::string gs = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pcl3 -sColourModel=CMYK -r600 -sOutputFile=" +
                         out + " " + pdf + " > /dev/null 2>&1";
  double seconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const int rc = Run(gs);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(took);
    seconds += took;
    if (rc != 0) {
      state.SkipWithError(("gs failed with status " + std::to_string(rc)).c_str());
      break;
    }
  }
  if (state.error_occurred()) return;
  const double perPage = seconds / double(state.iterations());
  state.counters["ms_per_page"] = perPage * 1e3;
  state.counters["pages_per_min"] = 60.0 / perPage;
  state.counters["stream_bytes"] = double(fs::file_size(out));
  for (int m : {kRaster, kVector}) {
    auto it = g_ours.find(std::string(doc.file) + kModelNames[m]);
    if (it != g_ours.end()) state.counters[std::string("ratio_") + kModelNames[m]] = it->second / perPage;
  }
}

// The folder of the larger pages, written by make_sample_documents --large
// at first use; empty when they could not be written.
const std::string& LargePages() {
  static const std::string large = [] {
    std::string dir = TheSetup().root + "/large";
    fs::create_directories(dir);
    return Run(std::string(CVX_MAKE_DOCUMENTS) + " --large " + dir + " > /dev/null 2>&1") == 0 ? dir : std::string();
  }();
  return large;
}

// Prints `file` (a sample document, or with `large` one of the larger
// pages) on `model` while the state runs.
void PrintPage(benchmark::State& state, const std::string& file, bool large, Model model) {
  Setup& setup = TheSetup();
  if (!setup.error.empty()) return state.SkipWithError(setup.error.c_str());
  if (large && LargePages().empty()) return state.SkipWithError("make_sample_documents --large failed");
  cvx::tool::PrintRequest request;
  request.printer = kPrinters[model];
  request.files = {large ? LargePages() + "/" + file : std::string(CVX_SOURCE_DIR) + "/models/documents/" + file};
  for (auto _ : state) {
    const auto start = Clock::now();
    const cvx::tool::PrintResult result = cvx::tool::PrintDocument(request);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (!result.error.empty()) {
      state.SkipWithError(("the job did not print: " + result.error).c_str());
      break;
    }
  }
}

// The pages with pictures printed in one process with the blits by rows
// and, for comparison, pixel by pixel (/general:1): the photo sample, then
// the larger pages of small pictures and of one large picture.
void BM_PrintPictures(benchmark::State& state) {
  const char* const files[] = {"photo.emf", "icons.emf", "scan.emf"};
  const std::string file = files[state.range(0)];
  const Model model = Model(state.range(1));
  const bool general = state.range(2) != 0;
  state.SetLabel(file + " " + kModelNames[model] + (general ? " pixel by pixel" : " by rows"));
  cvx::gfx::UseGeneralBlits(general);
  PrintPage(state, file, state.range(0) > 0, model);
  cvx::gfx::UseGeneralBlits(false);
}

// The pages the print processor plays as they stand handed to the render
// core whole and, for comparison, recorded into the sheet's page again
// (/again:1): the photo sample, then the larger pages of many filled paths
// and of one large picture.
void BM_PrintRecordedAgain(benchmark::State& state) {
  const char* const files[] = {"photo.emf", "mesh.emf", "scan.emf"};
  const std::string file = files[state.range(0)];
  const Model model = Model(state.range(1));
  const bool again = state.range(2) != 0;
  state.SetLabel(file + " " + kModelNames[model] + (again ? " recorded again" : " handed over whole"));
  cvx::testing::RecordSpooledPagesAgain(again);
  PrintPage(state, file, state.range(0) > 0, model);
  cvx::testing::RecordSpooledPagesAgain(false);
}

// One long job: a sample page printed as the pages of one document (1000
// of them) on the vector model, as an application prints them (a printer DC
// with the driver's document events at every page, the pages recorded into
// the spool file, despooled while they come). What grows with the pages
// shows here rather than on one page: the work of each page's events and
// spool record, and what a page could reuse from the one before (glyphs).
// cpu_s is the CPU time of the whole process (every thread) for the job.
void BM_PrintLongJob(benchmark::State& state) {
  const cvxdocs::Document& doc = cvxdocs::kDocuments[state.range(0)];
  const int pages = int(state.range(1));
  state.SetLabel(std::to_string(pages) + " pages of " + doc.file + " vector");
  Setup& setup = TheSetup();
  if (!setup.error.empty()) return state.SkipWithError(setup.error.c_str());
  cvx::tool::PrintRequest request;
  request.printer = kPrinters[kVector];
  request.files.assign(size_t(pages), std::string(CVX_SOURCE_DIR) + "/models/documents/" + doc.file);
  auto cpu = [] {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  };
  double cpuSeconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const double cpuStart = cpu();
    const cvx::tool::PrintResult result = cvx::tool::PrintDocument(request);
    cpuSeconds += cpu() - cpuStart;
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (!result.error.empty() || result.pages != DWORD(pages)) {
      state.SkipWithError(("the job did not print whole: " + result.error).c_str());
      break;
    }
  }
  if (state.error_occurred()) return;
  cpuSeconds /= double(state.iterations());
  state.counters["cpu_s"] = cpuSeconds;
  state.counters["cpu_ms_per_page"] = cpuSeconds * 1e3 / pages;
}

void Documents(benchmark::internal::Benchmark* b, bool models) {
  for (int d = 0; d < int(std::size(cvxdocs::kDocuments)); ++d) {
    if (!models) b->Args({d});
    else
      for (int m : {kRaster, kVector}) b->Args({d, m});
  }
}

// Ours first, so that the peer's rows can give the ratios.
BENCHMARK(BM_Print)
    ->Apply([](benchmark::internal::Benchmark* b) { Documents(b, true); })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(BM_Peer)
    ->Apply([](benchmark::internal::Benchmark* b) { Documents(b, false); })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

BENCHMARK(BM_PrintLongJob)
    ->ArgNames({"page", "pages"})
    ->Args({0, 1000})
    ->Args({1, 1000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Three pages on both models, each printed the two ways in turn (the
// third argument 0, then 1), page by page.
void PagesTwoWays(benchmark::internal::Benchmark* b) {
  for (int page : {0, 1, 2})
    for (int m : {kRaster, kVector})
      for (int way : {0, 1}) b->Args({page, m, way});
}

BENCHMARK(BM_PrintRecordedAgain)
    ->ArgNames({"page", "model", "again"})
    ->Apply(PagesTwoWays)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

BENCHMARK(BM_PrintPictures)
    ->ArgNames({"page", "model", "general"})
    ->Apply(PagesTwoWays)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace
