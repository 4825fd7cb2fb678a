// Whole processes, as users run them: each row starts the built `cvx` (or
// the peer, Ghostscript) as a child process and times it from its start to
// its exit, with the peak resident memory of the child (from wait4).
//
// - Print/<document>/<model>: `cvx print` of each sample document on each
//   sample printer, against the peer printing a PDF of the same picture at
//   600 dpi (Peer/<document>: its PCL3 raster device, in CMYK for the raster
//   model and in gray for the vector one). The peer's rows give our time
//   over its own (ratio, and cpu_ratio on processor time) and our peak
//   memory over its own (peer_memory_ratio); <= 1 is at or below the
//   peer's. Skipped without gs. After the three samples come
//   the larger pages (models/documents/drawing.h, written at first use by
//   make_sample_documents --large): many line segments, text records,
//   polygons, small pictures, one large picture.
// - JobMemory/<pages>/<model>: one job of 1 or 100 photo pages; peak_mb is
//   the child's peak memory, and the 100-page row gives it over the 1-page
//   job's (memory_ratio); the 1-page row gives it over the peer's on the
//   photo page (peer_memory_ratio; <= 1 is at or below the peer's).
// - Printers/<kept jobs>: `cvx printers` on a system folder with no job and
//   with 100 printed jobs kept; the 100-job row gives its time over the
//   empty folder's (ratio). Printers/-1: `cvx help`. Each gives its time
//   over a bare process started the same way (/bin/true, exec'd directly;
//   bare_ratio and bare_cpu_ratio), run in turn with cvx within the row.
//
// Every row runs in turn in the same run; compare the ratios, not the
// absolute times, on a loaded machine (cpu_ms and cpu_ratio, the child's
// processor time, move least with the load).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/child_process.h"
#include "models/documents/cairo_canvas.h"
#include "models/documents/drawing.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const kModelNames[] = {"raster", "vector"};
const char* const kPrinters[] = {"CVX Raster", "CVX Office"};

using benchchild::Child;
using benchchild::Run;

std::string Document(const char* file) { return std::string(CVX_SOURCE_DIR) + "/models/documents/" + file; }

// The pages printed: the three sample documents, then the larger pages.
constexpr int kSamplePages = int(std::size(cvxdocs::kDocuments));
constexpr int kPages = kSamplePages + int(std::size(cvxdocs::kLargeDocuments));
const cvxdocs::Document& PageAt(int i) {
  return i < kSamplePages ? cvxdocs::kDocuments[i] : cvxdocs::kLargeDocuments[i - kSamplePages];
}

// A system folder set up by cvx itself on its first use.
struct Folder {
  std::string root, error;
  explicit Folder(const char* tag) {
    std::string pattern = std::string("/tmp/cvx-procbench-") + tag + "-XXXXXX";
    std::vector<char> dir(pattern.begin(), pattern.end());
    dir.push_back(0);
    if (!mkdtemp(dir.data())) {
      error = "no temporary folder";
      return;
    }
    root = dir.data();
    if (Cvx({"printers"}).status != 0) error = "cvx could not set up a system folder";
  }
  ~Folder() {
    std::error_code ec;
    if (!root.empty()) fs::remove_all(root, ec);
  }
  Child Cvx(std::vector<std::string> args) const {
    args.insert(args.begin(), {CVX_TOOL, "--root", root});
    return Run(args);
  }
};

Folder& PrintFolder() {
  static Folder f("print");
  return f;
}

// The metafile of page i: a sample document, or a larger page written into
// the print folder by the documents' generator at first use.
std::string PagePath(int i, std::string* error) {
  if (i < kSamplePages) return Document(PageAt(i).file);
  Folder& f = PrintFolder();
  static bool written = false;
  if (!written) {
    if (Run({CVX_MAKE_DOCUMENTS, "--large", f.root}).status != 0) {
      *error = "make_sample_documents --large failed";
      return {};
    }
    written = true;
  }
  return f.root + "/" + PageAt(i).file;
}

// Our seconds per page and peak memory by document and model, for the
// peer's ratios.
std::map<std::string, std::pair<double, double>> g_ours;  // wall and processor seconds
std::map<std::string, double> g_oursPeak;

void Report(benchmark::State& state, double seconds, double cpu, double peakMb) {
  const double each = seconds / double(state.iterations());
  state.counters["ms"] = each * 1e3;
  state.counters["cpu_ms"] = cpu / double(state.iterations()) * 1e3;
  state.counters["peak_mb"] = peakMb;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
  return v[v.size() / 2];
}

void BM_Print(benchmark::State& state) {
  const cvxdocs::Document& doc = PageAt(int(state.range(0)));
  const int model = int(state.range(1));
  state.SetLabel(std::string(doc.file) + " " + kModelNames[model]);
  Folder& f = PrintFolder();
  if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
  std::string error;
  const std::string path = PagePath(int(state.range(0)), &error);
  if (!error.empty()) return state.SkipWithError(error.c_str());
  double seconds = 0, cpu = 0, peak = 0;
  for (auto _ : state) {
    Child c = f.Cvx({"print", kPrinters[model], path});
    if (c.status != 0) return state.SkipWithError("cvx print failed");
    state.SetIterationTime(c.seconds);
    seconds += c.seconds;
    cpu += c.cpu;
    peak = std::max(peak, c.peakMb);
  }
  g_ours[std::string(doc.file) + kModelNames[model]] = {seconds / double(state.iterations()),
                                                        cpu / double(state.iterations())};
  g_oursPeak[std::string(doc.file) + kModelNames[model]] = peak;
  Report(state, seconds, cpu, peak);
}

// The peer's peak memory by document and model.
std::map<std::string, double> g_peerPeak;

void BM_Peer(benchmark::State& state) {
  const cvxdocs::Document& doc = PageAt(int(state.range(0)));
  const int model = int(state.range(1));
  state.SetLabel(std::string(doc.file) + " cairo PDF, gs pcl3 " + (model == 0 ? "CMYK" : "gray"));
  if (Run({"gs", "--version"}).status != 0)
    return state.SkipWithError("Ghostscript (gs) is not installed: no peer (scripts/setup.sh --bench installs it)");
  Folder& f = PrintFolder();
  if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
  const std::string pdf = f.root + "/peer.pdf", out = f.root + "/peer.pcl";
  const std::string why = cvxdocs::WritePdfPage(doc.draw, pdf);
  if (!why.empty()) return state.SkipWithError(("cairo: " + why).c_str());
  std::vector<std::string> gs = {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pcl3",
                                 "-r600", "-sPAPERSIZE=letter", "-sOutputFile=" + out};
  gs.push_back(model == 0 ? "-sColourModel=CMYK" : "-sColourModel=Gray");
  gs.push_back(pdf);
  double seconds = 0, cpu = 0, peak = 0;
  for (auto _ : state) {
    Child c = Run(gs);
    if (c.status != 0) return state.SkipWithError("gs failed");
    state.SetIterationTime(c.seconds);
    seconds += c.seconds;
    cpu += c.cpu;
    peak = std::max(peak, c.peakMb);
  }
  Report(state, seconds, cpu, peak);
  g_peerPeak[std::string(doc.file) + kModelNames[model]] = peak;
  auto it = g_ours.find(std::string(doc.file) + kModelNames[model]);
  if (it != g_ours.end()) {
    state.counters["ratio"] = it->second.first / (seconds / double(state.iterations()));
    state.counters["cpu_ratio"] = it->second.second / (cpu / double(state.iterations()));
  }
  auto ourPeak = g_oursPeak.find(std::string(doc.file) + kModelNames[model]);
  if (ourPeak != g_oursPeak.end() && peak > 0) state.counters["peer_memory_ratio"] = ourPeak->second / peak;
}

std::map<int, double> g_onePagePeak;

void BM_JobMemory(benchmark::State& state) {
  const int pages = int(state.range(0)), model = int(state.range(1));
  state.SetLabel(std::to_string(pages) + " photo pages " + kModelNames[model]);
  Folder& f = PrintFolder();
  if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
  std::vector<std::string> args = {"print", kPrinters[model]};
  for (int i = 0; i < pages; ++i) args.push_back(Document("photo.emf"));
  double seconds = 0, cpu = 0, peak = 0;
  for (auto _ : state) {
    Child c = f.Cvx(args);
    if (c.status != 0) return state.SkipWithError("cvx print failed");
    state.SetIterationTime(c.seconds);
    seconds += c.seconds;
    cpu += c.cpu;
    peak = std::max(peak, c.peakMb);
  }
  Report(state, seconds, cpu, peak);
  if (pages == 1) {
    g_onePagePeak[model] = peak;
    auto peer = g_peerPeak.find(std::string("photo.emf") + kModelNames[model]);
    if (peer != g_peerPeak.end() && peer->second > 0) state.counters["peer_memory_ratio"] = peak / peer->second;
  } else if (g_onePagePeak.count(model)) {
    state.counters["memory_ratio"] = peak / g_onePagePeak[model];
  }
}

double g_emptyPrinters = 0, g_emptyPrintersCpu = 0;

void BM_Printers(benchmark::State& state) {
  const int kept = int(state.range(0));
  state.SetLabel(kept < 0 ? "cvx help" : std::to_string(kept) + " kept jobs");
  static Folder empty("empty"), full("kept");
  static bool filled = false, settled = false;
  const Folder& f = kept > 0 ? full : empty;
  if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
  if (kept == 0 && !settled) {
    // A user's registry was written some time before: start-up then finds
    // it sound from the note the listing after it settled leaves.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    if (empty.Cvx({"printers"}).status != 0) return state.SkipWithError("cvx printers failed");
    settled = true;
  }
  if (kept > 0 && !filled) {
    // Printed jobs stay in the queue's record until a hundred are kept.
    const std::string data = full.root + "/job.prn";
    FILE* out = fopen(data.c_str(), "w");
    if (out) fputs("\x1b" "E\x1b" "E", out), fclose(out);
    for (int i = 0; i < kept; ++i)
      if (full.Cvx({"print", "--raw", kPrinters[0], data}).status != 0)
        return state.SkipWithError("a job to keep did not print");
    // Kept jobs are older than this when a user lists them: start-up takes
    // only records (and a registry) that have settled for a few seconds from
    // its index, so let them settle and have one listing write the index
    // before timing.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    if (full.Cvx({"printers"}).status != 0) return state.SkipWithError("cvx printers failed");
    filled = true;
  }
  // The bare process runs in turn with cvx, one of each per iteration (which
  // goes first alternates), so that both see the same load: on a shared
  // machine the load moves from one second to the next, and a bare row timed
  // before the cvx rows gave ratios that moved with it. The ratios are those
  // of the medians of the two sides' interleaved runs rather than the median
  // of each pair's ratio: a burst of load shorter than a run hits one run of
  // a pair only, and a pair's ratio then carries the noise of both runs (the
  // median of pair ratios read a few hundredths higher and no steadier); taken
  // in turn, the two sides' medians come from the same mix of load and each
  // drops the runs a burst hit.
  const std::vector<std::string> bare = {"/bin/true"};
  std::vector<double> ours, oursCpu, bares, baresCpu;
  double seconds = 0, cpu = 0, peak = 0;
  for (auto _ : state) {
    const bool bareFirst = ours.size() % 2 == 0;
    Child b;
    if (bareFirst) b = Run(bare);
    Child c = kept < 0 ? Run({CVX_TOOL, "help"}) : f.Cvx({"printers"});
    if (!bareFirst) b = Run(bare);
    if (c.status != 0) return state.SkipWithError("cvx failed");
    if (b.status != 0) return state.SkipWithError("/bin/true failed");
    state.SetIterationTime(c.seconds);
    seconds += c.seconds;
    cpu += c.cpu;
    peak = std::max(peak, c.peakMb);
    ours.push_back(c.seconds);
    oursCpu.push_back(c.cpu);
    bares.push_back(b.seconds);
    baresCpu.push_back(b.cpu);
  }
  Report(state, seconds, cpu, peak);
  const double each = seconds / double(state.iterations()), eachCpu = cpu / double(state.iterations());
  state.counters["bare_ms"] = Median(bares) * 1e3;
  state.counters["bare_ratio"] = Median(ours) / Median(bares);
  if (Median(baresCpu) > 0) state.counters["bare_cpu_ratio"] = Median(oursCpu) / Median(baresCpu);
  if (kept == 0) {
    g_emptyPrinters = each;
    g_emptyPrintersCpu = eachCpu;
  } else if (kept > 0 && g_emptyPrinters > 0) {
    state.counters["ratio"] = each / g_emptyPrinters;
    state.counters["cpu_ratio"] = eachCpu / g_emptyPrintersCpu;
  }
}

void Documents(benchmark::internal::Benchmark* b) {
  for (int d = 0; d < kPages; ++d)
    for (int m : {0, 1}) b->Args({d, m});
}

// Ours first, so that the peer's rows can give the ratios.
BENCHMARK(BM_Print)->Apply(Documents)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Peer)->Apply(Documents)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_JobMemory)
    ->Args({1, 0})
    ->Args({100, 0})
    ->Args({1, 1})
    ->Args({100, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_Printers)->Arg(-1)->Arg(0)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
