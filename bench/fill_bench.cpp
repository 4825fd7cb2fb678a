// Filled paths on an engine bitmap, as a raster page takes a page of many
// filled polygons: a mesh of 2 x 30 x 20 triangles of 24 pixels filled on a
// 24-bit band, with a solid brush and with a halftone-like 8 x 8 pattern,
// through the common mixes. By spans (one raster-operation call per run of
// covered pixels) and, for comparison, pixel by pixel (/general:1, the
// drawing every fill took before the spans). The pixel-by-pixel rows give
// their processor time over the spans' in the same run (spans_speedup).
// Pixels per second are covered pixels; a fill's time includes finding the
// pixels it covers, which both drawings share.
#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ddi/engine.h"
#include "platform/ddi/winddi.h"
#include "platform/gfx/pixels.h"

namespace {

using cvx::ddi::BrushImpl;
using cvx::ddi::BrushPaint;
using cvx::ddi::PathFigure;
using cvx::ddi::PathGeometry;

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

std::vector<std::unique_ptr<cvx::ddi::PathImpl>> Mesh() {
  std::vector<std::unique_ptr<cvx::ddi::PathImpl>> paths;
  for (LONG j = 0; j < kRows; ++j)
    for (LONG i = 0; i < kCols; ++i)
      for (int half = 0; half < 2; ++half) {
        const LONG x = i * kCell, y = j * kCell;
        PathFigure f;
        if (half == 0) f.pts = {{x * 16, y * 16}, {(x + kCell) * 16, y * 16}, {x * 16, (y + kCell) * 16}};
        else f.pts = {{(x + kCell) * 16, y * 16}, {(x + kCell) * 16, (y + kCell) * 16}, {x * 16, (y + kCell) * 16}};
        f.kinds = {0, 1, 1};
        f.closed = true;
        PathGeometry g;
        g.figs.push_back(f);
        paths.push_back(cvx::ddi::MakePath(std::move(g)));
      }
  return paths;
}

// CPU time of this thread: on a loaded machine the time a benchmark waits
// for a processor would otherwise count against it.
double ThreadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// ns per mesh by spans, by case, for the pixel-by-pixel rows' comparison
std::map<int64_t, double> g_spansNs;

// range(0): 0 solid, 1 pattern; range(1): the mix's binary raster operation;
// range(2): 1 pixel by pixel.
void BM_FillMesh(benchmark::State& state) {
  const bool pattern = state.range(0) != 0;
  const int op = int(state.range(1));
  const bool general = state.range(2) != 0;
  Band band;
  auto paths = Mesh();
  BrushImpl brush;
  if (pattern) {
    brush.paint.kind = BrushPaint::kPattern;
    brush.paint.pw = brush.paint.ph = 8;
    for (int i = 0; i < 64; ++i) brush.paint.pixels.push_back((i * 37) % 5 < 2 ? 0x000000 : 0xFFFFFF);
  } else {
    brush.paint.kind = BrushPaint::kSolid;
    brush.paint.color = 0x3C96D2;
  }
  const MIX mix = MIX(op | op << 8);
  cvx::gfx::UseGeneralBlits(general);
  const double start = ThreadCpuNs();
  for (auto _ : state)
    for (auto& p : paths) benchmark::DoNotOptimize(EngFillPath(band.so, &p->po, nullptr, &brush.bo, nullptr, mix, FP_ALTERNATEMODE));
  const double ns = (ThreadCpuNs() - start) / double(state.iterations());
  cvx::gfx::UseGeneralBlits(false);
  const int64_t key = state.range(0) * 100 + op;
  if (!general) g_spansNs[key] = ns;
  else if (g_spansNs.count(key)) state.counters["spans_speedup"] = ns / g_spansNs[key];
  state.SetItemsProcessed(state.iterations() * int64_t(kCell) * kCell * kCols * kRows);
  state.SetLabel(std::string(pattern ? "pattern" : "solid") + ", R2 " + std::to_string(op) +
                 (general ? ", pixel by pixel" : ", spans"));
}

}  // namespace

BENCHMARK(BM_FillMesh)
    ->ArgNames({"pattern", "r2", "general"})
    ->Apply([](benchmark::internal::Benchmark* b) {
      // copy, xor and not, each by spans and then pixel by pixel
      for (int pattern : {0, 1})
        for (int op : {R2_COPYPEN, R2_XORPEN, R2_NOT, R2_MASKPEN})
          for (int general : {0, 1}) b->Args({pattern, op, general});
    })
    ->Unit(benchmark::kMicrosecond);
