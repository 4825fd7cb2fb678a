// Blits and stretches: the engine's (what a printer's page takes) and the
// memory DC's, by rows and, for comparison, pixel by pixel (the drawing
// every blit took before the row loops; /general:1). The scan-sized stretch
// grows a 951 x 849 picture four times onto a 24-bit band, as a 600 dpi page
// takes a picture drawn at 150 dpi. Pixels per second are destination
// pixels.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/ddi/winddi.h"
#include "platform/gdi/wingdi.h"
#include "platform/gfx/pixels.h"

namespace {

// An engine bitmap of noise, or white.
struct EngineBits {
  // h owns the bitmap and so is the lock on it. The lock is valid only until the unlock, so the
  // destructor unlocks before it deletes.
  HSURF h = nullptr;
  SURFOBJ* so = nullptr;
  EngineBits(LONG w, LONG ht, ULONG format, bool noise) {
    h = (HSURF)EngCreateBitmap({w, ht}, 0, format, BMF_TOPDOWN, nullptr);
    so = EngLockSurface(h);
    auto* p = static_cast<uint8_t*>(so->pvBits);
    if (!noise) {
      // 0xFF in every byte is white at 24 and at 32 bits alike, so one fill serves both formats.
      memset(p, 0xFF, so->cjBits);
      return;
    }
    // The fixed seed repeats the same noise, so general:0 and general:1 read equal sources.
    std::mt19937 rng(1);
    for (ULONG i = 0; i < so->cjBits; ++i) p[i] = (uint8_t)rng();
  }
  ~EngineBits() {
    EngUnlockSurface(so);
    EngDeleteSurface(h);
  }
};

void BM_EngineStretch(benchmark::State& state) {
  const bool general = state.range(0) != 0;
  EngineBits src(951, 849, BMF_32BPP, true), dst(951 * 4, 849 * 4, BMF_24BPP, false);
  RECTL d{0, 0, 951 * 4, 849 * 4}, s{0, 0, 951, 849};
  cvx::gfx::UseGeneralBlits(general);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        EngStretchBlt(dst.so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr, HALFTONE));
  // The switch outlasts this call: without the reset, benchmarks run later in the process would
  // start pixel by pixel.
  cvx::gfx::UseGeneralBlits(false);
  // d starts at 0,0, so right and bottom are its width and height: 3804 x 3396, or 12,918,384
  // pixels a pass.
  state.SetItemsProcessed(state.iterations() * (int64_t)d.right * d.bottom);
}

void BM_EngineCopy(benchmark::State& state) {
  const bool general = state.range(0) != 0;
  // Equal sizes leave the change from 32 to 24 bits a pixel as the work, with no scaling.
  EngineBits src(1201, 901, BMF_32BPP, true), dst(1201, 901, BMF_24BPP, false);
  RECTL d{0, 0, 1201, 901};
  POINTL at{0, 0};
  cvx::gfx::UseGeneralBlits(general);
  for (auto _ : state) benchmark::DoNotOptimize(EngCopyBits(dst.so, src.so, nullptr, nullptr, &d, &at));
  cvx::gfx::UseGeneralBlits(false);
  state.SetItemsProcessed(state.iterations() * (int64_t)d.right * d.bottom);
}

// A memory DC holding a 24-bit DIB section.
struct MemoryDc {
  HDC dc;
  HBITMAP bmp;
  HGDIOBJ old;
  MemoryDc(int w, int h) {
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::mt19937 rng(2);
    auto* p = static_cast<uint8_t*>(bits);
    // Rows of a 24-bit DIB are padded to four bytes: at w = 317, 951 bytes become 952, and 283
    // rows make 269,416.
    for (size_t i = 0, n = ((size_t)w * 3 + 3) / 4 * 4 * (size_t)h; i < n; ++i) p[i] = (uint8_t)rng();
    old = SelectObject(dc, bmp);
  }
  ~MemoryDc() {
    // A bitmap must not be deleted while a DC holds it, so the DC's first bitmap goes back in
    // before DeleteObject.
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
};

void BM_GdiStretchBlt(benchmark::State& state) {
  const bool general = state.range(0) != 0;
  MemoryDc src(317, 283), dst(317 * 3, 283 * 3);
  // COLORONCOLOR doesn't blend pixels: at three times the size each source pixel becomes a 3 x 3
  // block.
  SetStretchBltMode(dst.dc, COLORONCOLOR);
  cvx::gfx::UseGeneralBlits(general);
  for (auto _ : state)
    benchmark::DoNotOptimize(StretchBlt(dst.dc, 0, 0, 317 * 3, 283 * 3, src.dc, 0, 0, 317, 283, SRCCOPY));
  cvx::gfx::UseGeneralBlits(false);
  state.SetItemsProcessed(state.iterations() * 317 * 3 * 283 * 3);
}

void BM_GdiStretchDIBits(benchmark::State& state) {
  const bool general = state.range(0) != 0;
  MemoryDc dst(317 * 3, 283 * 3);
  BITMAPINFO bi{};
  // The positive height makes this source bottom-up while the DC's section is top-down, so the
  // stretch also reverses the row order. Rows of 32-bit pixels need no padding: 317 * 283 words
  // hold the picture exactly.
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 317, 283, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  std::vector<uint32_t> pixels(317 * 283);
  std::mt19937 rng(3);
  for (uint32_t& p : pixels) p = rng();
  cvx::gfx::UseGeneralBlits(general);
  for (auto _ : state)
    benchmark::DoNotOptimize(StretchDIBits(dst.dc, 0, 0, 317 * 3, 283 * 3, 0, 0, 317, 283, pixels.data(), &bi,
                                           DIB_RGB_COLORS, SRCCOPY));
  cvx::gfx::UseGeneralBlits(false);
  state.SetItemsProcessed(state.iterations() * 317 * 3 * 283 * 3);
}

}  // namespace

BENCHMARK(BM_EngineStretch)->ArgName("general")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineCopy)->ArgName("general")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GdiStretchBlt)->ArgName("general")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GdiStretchDIBits)->ArgName("general")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
