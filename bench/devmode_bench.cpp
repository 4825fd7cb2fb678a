// Packing and unpacking of the private DEVMODE part, as every DevMode call
// and every page change of the property sheet does it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "common/cvcommon.h"

namespace {

std::unique_ptr<PRIVATEDEVMODE> DefaultRecord() {
  DEVMODEW pub = {};
  pub.dmSize = sizeof(DEVMODEW);
  pub.dmOrientation = DMORIENT_PORTRAIT;
  pub.dmPaperSize = DMPAPER_A4;
  // Lengths are in tenths of a millimetre: 2970 is 297 mm.
  pub.dmPaperLength = 2970;
  pub.dmPaperWidth = 2100;
  pub.dmCopies = 1;
  pub.dmColor = DMCOLOR_COLOR;
  pub.dmDuplex = DMDUP_SIMPLEX;
  auto pdm = std::make_unique<PRIVATEDEVMODE>();
  CCVCommon::BDefaultPrivateDevmode(pdm.get(), &pub, nullptr);
  return pdm;
}

void BM_PackDefaultRecord(benchmark::State& state) {
  auto pdm = DefaultRecord();
  std::vector<BYTE> packed(CV_PACKED_DEVMODE_SIZE);
  for (auto _ : state) {
    BOOL ok = CCVCommon::BCompressPrivateBlock(pdm.get(), packed.data());
    benchmark::DoNotOptimize(ok);
    // Makes the compiler treat the packed bytes as read, so it can't drop the writes to a buffer
    // that nothing here looks at.
    benchmark::ClobberMemory();
  }
  // Counts the unpacked size, as BM_UnpackDefaultRecord does, so the two rates can be compared
  // directly.
  state.SetBytesProcessed(int64_t(state.iterations()) * CV_PRIVATE_DEVMODE_SIZE);
}
BENCHMARK(BM_PackDefaultRecord);

void BM_UnpackDefaultRecord(benchmark::State& state) {
  auto pdm = DefaultRecord();
  std::vector<BYTE> packed(CV_PACKED_DEVMODE_SIZE);
  // Packed once, outside the timing; if that fails there is no valid block to unpack, so the row
  // is reported as an error.
  if (!CCVCommon::BCompressPrivateBlock(pdm.get(), packed.data())) {
    state.SkipWithError("packing failed");
    return;
  }
  auto out = std::make_unique<PRIVATEDEVMODE>();
  for (auto _ : state) {
    // The call gets the size by address and may change it, so each pass sets it again to the full
    // room in out.
    DWORD cb = sizeof(PRIVATEDEVMODE);
    BOOL ok = CCVCommon::BDecompressPrivateBlock(packed.data(), out.get(), &cb);
    benchmark::DoNotOptimize(ok);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * CV_PRIVATE_DEVMODE_SIZE);
}
BENCHMARK(BM_UnpackDefaultRecord);

// The size query that precedes every unpack.
void BM_UnpackSizeQuery(benchmark::State& state) {
  auto pdm = DefaultRecord();
  std::vector<BYTE> packed(CV_PACKED_DEVMODE_SIZE);
  CCVCommon::BCompressPrivateBlock(pdm.get(), packed.data());
  for (auto _ : state) {
    // No output buffer and a size of 0 make this a query for the size alone. The same block is
    // asked about on every pass, unlike in BM_UnpackSizeQueryAlternating.
    DWORD cb = 0;
    BOOL ok = CCVCommon::BDecompressPrivateBlock(packed.data(), nullptr, &cb);
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_UnpackSizeQuery);

// Size queries over two different records in turn: every query inflates.
void BM_UnpackSizeQueryAlternating(benchmark::State& state) {
  auto pdm = DefaultRecord();
  std::vector<BYTE> packed[2] = {std::vector<BYTE>(CV_PACKED_DEVMODE_SIZE), std::vector<BYTE>(CV_PACKED_DEVMODE_SIZE)};
  CCVCommon::BCompressPrivateBlock(pdm.get(), packed[0].data());
  // XOR with a nonzero value changes the field whatever it held, so the second record is sure to
  // differ from the first.
  pdm->dwModelWord28 ^= 0x55;
  CCVCommon::BCompressPrivateBlock(pdm.get(), packed[1].data());
  int k = 0;
  for (auto _ : state) {
    DWORD cb = 0;
    BOOL ok = CCVCommon::BDecompressPrivateBlock(packed[k].data(), nullptr, &cb);
    benchmark::DoNotOptimize(ok);
    // Runs 0, 1, 0, 1, so no two queries in a row see the same block.
    k ^= 1;
  }
}
BENCHMARK(BM_UnpackSizeQueryAlternating);

}  // namespace
