// Filled paths on an engine bitmap, as a raster page takes a page of many
// filled polygons: a mesh of 2 x 30 x 20 triangles of 24 pixels filled on a
// 24-bit band with a solid brush through each of the sixteen mixes. By spans (one
// raster-operation call per run of covered pixels) and, for comparison,
// pixel by pixel (/general:1, the drawing every fill took before the
// spans). The pixel-by-pixel rows give their processor time over the spans'
// in the same run (spans_speedup). Pixels per second are covered pixels; a
// fill's time includes finding the pixels it covers, which both drawings
// share. (R2_COPYPEN with a solid brush lays whole runs either way.)
#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "platform/ddi/winddi.h"
#include "platform/gdi/wingdi.h"
#include "platform/gfx/pixels.h"

namespace {

constexpr LONG kCell = 24, kCols = 30, kRows = 20;

struct Band {
  HSURF h = nullptr;
  SURFOBJ* so = nullptr;
  Band() {
    h = (HSURF)EngCreateBitmap({kCell * kCols + 2, kCell * kRows + 2}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
    so = EngLockSurface(h);
    memset(so->pvBits, 0xFF, so->cjBits);
  }
  ~Band() {
    EngUnlockSurface(so);
    EngDeleteSurface(h);
  }
};

struct Mesh {
  std::vector<PATHOBJ*> paths;
  Mesh() {
    for (LONG j = 0; j < kRows; ++j)
      for (LONG i = 0; i < kCols; ++i)
        for (int half = 0; half < 2; ++half) {
          const FIX x = i * kCell * 16, y = j * kCell * 16, c = kCell * 16;
          PATHOBJ* p = EngCreatePath();
          POINTFIX first = half == 0 ? POINTFIX{x, y} : POINTFIX{x + c, y};
          POINTFIX rest[2] = {half == 0 ? POINTFIX{x + c, y} : POINTFIX{x + c, y + c}, {x, y + c}};
          PATHOBJ_bMoveTo(p, first);
          PATHOBJ_bPolyLineTo(p, rest, 2);
          PATHOBJ_bCloseFigure(p);
          paths.push_back(p);
        }
  }
  ~Mesh() {
    for (PATHOBJ* p : paths) EngDeletePath(p);
  }
};

// CPU time of this thread: on a loaded machine the time a benchmark waits
// for a processor would otherwise count against it.
double ThreadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// ns per mesh by spans, by mix, for the pixel-by-pixel rows' comparison
std::map<int, double> g_spansNs;

// range(0): the mix's binary raster operation; range(1): 1 pixel by pixel.
void BM_FillMesh(benchmark::State& state) {
  const int op = int(state.range(0));
  const bool general = state.range(1) != 0;
  Band band;
  Mesh mesh;
  BRUSHOBJ brush{};
  brush.iSolidColor = 0x3C96D2;  // an unassociated 24-bit bitmap's colour index
  const MIX mix = MIX(op | op << 8);
  cvx::gfx::UseGeneralBlits(general);
  const double start = ThreadCpuNs();
  for (auto _ : state)
    for (PATHOBJ* p : mesh.paths)
      benchmark::DoNotOptimize(EngFillPath(band.so, p, nullptr, &brush, nullptr, mix, FP_ALTERNATEMODE));
  const double ns = (ThreadCpuNs() - start) / double(state.iterations());
  cvx::gfx::UseGeneralBlits(false);
  if (!general) g_spansNs[op] = ns;
  else if (g_spansNs.count(op)) state.counters["spans_speedup"] = ns / g_spansNs[op];
  state.SetItemsProcessed(state.iterations() * int64_t(kCell) * kCell * kCols * kRows);
  state.SetLabel("R2 " + std::to_string(op) + (general ? ", pixel by pixel" : ", spans"));
}

}  // namespace

BENCHMARK(BM_FillMesh)
    ->ArgNames({"r2", "general"})
    ->Apply([](benchmark::internal::Benchmark* b) {
      // each of the sixteen binary operations by spans and then pixel by pixel
      for (int op = R2_BLACK; op <= R2_WHITE; ++op)
        for (int general : {0, 1}) b->Args({op, general});
    })
    ->Unit(benchmark::kMicrosecond);
