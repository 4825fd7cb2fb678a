// Raster imaging hot paths on rows of an A4 page at 600 dpi (4960 pixels,
// 14880 bytes of 24-bit RGB per row): the PCL row compressors, the method-10
// encoder, the CVA2 encoder, the colour look-up, the block-merge stage and
// the whole CVA2 filter pipeline. Throughput is counted in bytes of 24-bit
// input rows for every benchmark, so BM_Memcpy (copying the same bytes) is
// the reference for all of them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "commonrenderextn/imaging/blockmerge.h"
#include "commonrenderextn/imaging/colortable.h"
#include "commonrenderextn/imaging/cva2codec.h"
#include "commonrenderextn/imaging/filterpipeline.h"
#include "commonrenderextn/render/rowcompress.h"

namespace {

constexpr DWORD kWidth = 4960;
constexpr DWORD kRowBytes = 3 * kWidth;
constexpr DWORD kBandRows = 128;   // distinct rows, repeated down the page
constexpr DWORD kPageRows = 7016;  // A4 height at 600 dpi

enum Kind { kPhoto = 0, kText = 1, kBlank = 2 };
const char* const kKindNames[] = {"photo", "text", "blank"};

// R, G, B bytes per pixel.
const std::vector<BYTE>& Band(int kind) {
  static std::vector<BYTE> bands[3];
  std::vector<BYTE>& band = bands[kind];
  if (!band.empty()) return band;
  band.assign(size_t(kBandRows) * kRowBytes, 0xFF);
  std::mt19937 rng(2024 + kind);
  for (DWORD y = 0; y < kBandRows; ++y) {
    BYTE* row = band.data() + size_t(y) * kRowBytes;
    if (kind == kPhoto) {
      for (DWORD x = 0; x < kWidth; ++x) {
        const double fx = x / 300.0, fy = y / 40.0;
        row[3 * x] = BYTE(std::clamp(128 + 90 * std::sin(fx + fy) + int(rng() % 5) - 2, 0.0, 255.0));
        row[3 * x + 1] = BYTE(std::clamp(120 + 80 * std::sin(0.7 * fx - fy) + int(rng() % 5) - 2, 0.0, 255.0));
        row[3 * x + 2] = BYTE(std::clamp(110 + 70 * std::cos(1.3 * fx) + int(rng() % 5) - 2, 0.0, 255.0));
      }
    } else if (kind == kText && y % 64 >= 12 && y % 64 < 52) {
      // A line of text: glyph strokes of 2 to 12 black pixels between gaps,
      // in words separated by spaces, within the page margins.
      DWORD x = 300;
      while (x < kWidth - 300) {
        const DWORD word = 20 + rng() % 120;
        for (DWORD end = std::min(x + word, kWidth - 300); x < end;) {
          const DWORD stroke = 2 + rng() % 11;
          if (rng() % 3 != 0)
            for (DWORD k = x; k < std::min(x + stroke, end); ++k) row[3 * k] = row[3 * k + 1] = row[3 * k + 2] = 0;
          x += stroke + 1 + rng() % 6;
        }
        x += 25 + rng() % 15;
      }
    }
  }
  return band;
}

const BYTE* PageRow(int kind, DWORD y) { return Band(kind).data() + size_t(y % kBandRows) * kRowBytes; }

void Bytes(benchmark::State& state, DWORD rows) {
  state.SetLabel(kKindNames[state.range(0)]);
  state.SetBytesProcessed(int64_t(state.iterations()) * rows * kRowBytes);
}

void BM_Memcpy(benchmark::State& state) {
  std::vector<BYTE> dst(kRowBytes);
  for (auto _ : state) {
    for (DWORD y = 0; y < kBandRows; ++y) {
      std::memcpy(dst.data(), PageRow(int(state.range(0)), y), kRowBytes);
      benchmark::ClobberMemory();
    }
  }
  Bytes(state, kBandRows);
}

template <int Method>
void BM_ByteCompressor(benchmark::State& state) {
  const int kind = int(state.range(0));
  std::vector<BYTE> out(kRowBytes + 1);
  size_t encoded = 0;
  for (auto _ : state) {
    for (DWORD y = 0; y < kBandRows; ++y) {
      const BYTE* row = PageRow(kind, y);
      INT n;
      if constexpr (Method == 1)
        n = ICompressRunLength(row, kRowBytes, out.data());
      else if constexpr (Method == 2)
        n = ICompressPackBits(row, kRowBytes, out.data());
      else
        n = ICompressDeltaRow(row, kRowBytes, out.data(), PageRow(kind, y + kBandRows - 1));
      encoded += size_t(std::min<INT>(n, INT(kRowBytes)));
    }
  }
  Bytes(state, kBandRows);
  state.counters["ratio"] = double(encoded) / (double(state.iterations()) * kBandRows * kRowBytes);
}

void BM_Method10(benchmark::State& state) {
  const int kind = int(state.range(0));
  CAdaptiveCompressor enc;
  std::vector<BYTE> out(CAdaptiveCompressor::DWOutputBound(kWidth));
  std::vector<BYTE> bgr(kRowBytes);
  size_t encoded = 0;
  const SIZE size{LONG(kWidth), LONG(kBandRows)};
  for (auto _ : state) {
    enc.VSetup(size, size, 21, 0);
    for (DWORD y = 0; y < kBandRows; ++y) {
      enc.VAddRow(PageRow(kind, y));
      if (y % 4 == 3)
        for (DWORD k = 0; k < 4; ++k) encoded += size_t(enc.IEncodeRow(k, out.data(), DWORD(out.size())));
    }
  }
  Bytes(state, kBandRows);
  state.counters["ratio"] = double(encoded) / (double(state.iterations()) * kBandRows * kRowBytes);
}

std::vector<DWORD> XrgbRows(int kind) {
  std::vector<DWORD> rows(size_t(kBandRows) * kWidth);
  CRowFormatConverter conv;
  conv.BInit(g_fmtRGB, kWidth, nullptr);
  for (DWORD y = 0; y < kBandRows; ++y) conv.VConvert(PageRow(kind, y), rows.data() + size_t(y) * kWidth);
  return rows;
}

void BM_Cva2Encode(benchmark::State& state) {
  const int kind = int(state.range(0));
  const std::vector<DWORD> rows = XrgbRows(kind);
  CFilterStage codec;
  const CCodecParams params(nullptr, 0xFF, nullptr, TRUE);
  codec.BInit(TRUE, g_fmtXRGB, kWidth, &params);
  size_t encoded = 0;
  for (auto _ : state) {
    for (DWORD y = 0; y < kBandRows; ++y) {
      DWORD ready, code, cb;
      codec.IPushRow(reinterpret_cast<const BYTE*>(rows.data() + size_t(y) * kWidth), 0, 4 * kWidth, &ready, &code);
      benchmark::DoNotOptimize(codec.PPopRow(&cb));
      encoded += cb;
    }
  }
  Bytes(state, kBandRows);
  state.counters["ratio"] = double(encoded) / (double(state.iterations()) * kBandRows * kRowBytes);
}

// A smooth 17^3 RGB table (a device-RGB-like mapping) with its cache.
CColorTable* SyntheticTable() {
  CColorTable* table = nullptr;
  IColorTableLoad(nullptr, 0, &table, -1, 100, kDefaultColorAdjust, 0);
  table->pCache = new COLORCACHEENTRY[CColorTable::kCacheEntries];
  std::memset(table->pCache, 0xFF, sizeof(COLORCACHEENTRY) * CColorTable::kCacheEntries);
  table->pdwRedStride = new DWORD[17];
  table->pdwGreenStride = new DWORD[17];
  for (DWORD i = 0; i < 17; ++i) table->pdwRedStride[i] = i * 289, table->pdwGreenStride[i] = i * 17;
  for (int t = 0; t < 3; ++t) {
    table->apbGrid[t] = new BYTE[CColorTable::kGridSize];
    for (int r = 0; r < 17; ++r)
      for (int g = 0; g < 17; ++g)
        for (int b = 0; b < 17; ++b) {
          const int in[3] = {std::min(255, 16 * r), std::min(255, 16 * g), std::min(255, 16 * b)};
          table->apbGrid[t][(r * 17 + g) * 17 + b] = BYTE(std::clamp(int(255 * std::pow(in[t] / 255.0, 0.9)) +
                                                                        (in[t] - (in[0] + in[1] + in[2]) / 3) / 8,
                                                                    0, 255));
        }
  }
  table->wGridDepth = 4;
  table->wTableCount = 3;
  return table;
}

void BM_ColorLookup(benchmark::State& state) {
  const int kind = int(state.range(0));
  CColorTable* table = SyntheticTable();
  DWORD sink = 0;
  for (auto _ : state) {
    for (DWORD y = 0; y < kBandRows; y += 8) {
      const BYTE* row = PageRow(kind, y);
      for (DWORD x = 0; x < kWidth; ++x) {
        DWORD c = DWORD(row[3 * x]) | DWORD(row[3 * x + 1]) << 8 | DWORD(row[3 * x + 2]) << 16;
        table->VConvertRgb(&c);
        sink += c;
      }
    }
  }
  benchmark::DoNotOptimize(sink);
  Bytes(state, kBandRows / 8);
  state.SetItemsProcessed(int64_t(state.iterations()) * (kBandRows / 8) * kWidth);
  VFreeColorTable(&table, TRUE);
}

// The block merge over a whole page, including the copy of each block's four
// rows into the ring (the merge works in place).
void BM_BlockMergePage(benchmark::State& state) {
  const int kind = int(state.range(0));
  const std::vector<DWORD> rows = XrgbRows(kind);
  std::vector<DWORD> ring(4 * kWidth);
  DWORD* ptrs[4] = {ring.data(), ring.data() + kWidth, ring.data() + 2 * kWidth, ring.data() + 3 * kWidth};
  CBlockMergeStage merge;
  const CMergeParams params(21, 2);
  for (auto _ : state) {
    merge.BInit(g_fmtXRGB, kWidth, ptrs, &params);
    for (DWORD y = 0; y < kPageRows; ++y) {
      std::memcpy(ptrs[(merge.DWHead() + merge.DWRowsHeld()) & 3], rows.data() + size_t(y % kBandRows) * kWidth,
                  4 * kWidth);
      if (merge.DWRowAdded() == 4)
        for (int k = 0; k < 4; ++k) merge.VRowRemoved();
    }
    benchmark::ClobberMemory();
  }
  Bytes(state, kPageRows);
}

void BM_PipelinePage(benchmark::State& state) {
  const int kind = int(state.range(0));
  size_t encoded = 0;
  for (auto _ : state) {
    CFilterPipeline pipe;
    const CPipelineParams params(0xFF, 21);
    pipe.BInit(TRUE, g_fmtRGB, kWidth, &params);
    for (DWORD y = 0; y < kPageRows; ++y) {
      DWORD ready = 0, code, cb;
      pipe.IPushRow(PageRow(kind, y), 0, kRowBytes, &ready, &code);
      for (DWORD k = 0; k < ready; ++k) {
        benchmark::DoNotOptimize(pipe.PPopRow(&cb));
        encoded += cb;
      }
    }
    DWORD cb;
    while (pipe.DWPendingRows() > 0) pipe.PPopRow(&cb), encoded += cb;
    pipe.BRelease();
  }
  Bytes(state, kPageRows);
  state.counters["ratio"] = double(encoded) / (double(state.iterations()) * kPageRows * kRowBytes);
}

// page:0 photo-like, page:1 text-like, page:2 blank.
void Kinds(benchmark::internal::Benchmark* b) { b->ArgName("page")->Arg(kPhoto)->Arg(kText)->Arg(kBlank); }

BENCHMARK(BM_Memcpy)->Apply(Kinds);
BENCHMARK(BM_ByteCompressor<1>)->Name("BM_RunLength")->Apply(Kinds);
BENCHMARK(BM_ByteCompressor<2>)->Name("BM_PackBits")->Apply(Kinds);
BENCHMARK(BM_ByteCompressor<3>)->Name("BM_DeltaRow")->Apply(Kinds);
BENCHMARK(BM_Method10)->Apply(Kinds);
BENCHMARK(BM_Cva2Encode)->Apply(Kinds);
BENCHMARK(BM_ColorLookup)->Apply(Kinds);
BENCHMARK(BM_BlockMergePage)->Apply(Kinds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PipelinePage)->Apply(Kinds)->Unit(benchmark::kMillisecond);

}  // namespace
