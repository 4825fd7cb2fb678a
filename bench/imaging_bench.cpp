// Raster imaging hot paths on rows of an A4 page at 600 dpi (4960 pixels,
// 14880 bytes of 24-bit RGB per row): the PCL row compressors, the method-10
// encoder (lossless and with its pre-filter), the CVA2 encoder, the colour
// look-up (RGB, and CMYK on photo and random rows, beside Little CMS when its
// headers are installed), the block-merge stage, the expansion of 24-bit rows
// to words and the whole CVA2 filter pipeline of a page.
// Throughput is counted in bytes of 24-bit input rows for every benchmark, so
// BM_Memcpy (copying the same bytes, a band that stays in cache) is the
// reference for the row benchmarks and BM_MemcpyPage (a page-sized copy, main
// memory) the one for the page pipeline. bench/ratios.py turns the JSON
// output into those ratios.
//
// Method 1 and the CMYK look-up are also set beside a plain byte-at-a-time
// method-1 encoder and Little CMS: their "speedup" counters give the other's
// CPU time over ours in the same run. Method 10 is set beside Ghostscript
// compressing the same text rows in a process of its own
// (BM_Method10BesideGhostscript; skipped without gs).
//
// Row kinds: a photo-like band, a synthetic text band (random strokes), a
// blank band, and a band of real text drawn by the GDI at 600 dpi (10-point
// lines 128 rows apart, so neighbouring rows are correlated as on a page).
#include <benchmark/benchmark.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/child_process.h"
#include "commonrenderextn/imaging/blockmerge.h"
#include "commonrenderextn/imaging/colortable.h"
#include "commonrenderextn/imaging/cva2codec.h"
#include "commonrenderextn/imaging/filterpipeline.h"
#include "commonrenderextn/imaging/pixelformat.h"
#include "commonrenderextn/render/rowcompress.h"
#include "commonrenderextn/render/tests/reference_encoders.h"
#include "platform/gdi/wingdi.h"

#ifdef CVX_HAVE_LCMS2
#include <lcms2.h>
#endif

namespace {

constexpr DWORD kWidth = 4960;
constexpr DWORD kRowBytes = 3 * kWidth;
constexpr DWORD kBandRows = 128;   // distinct rows, repeated down the page
constexpr DWORD kPageRows = 7016;  // A4 height at 600 dpi

enum Kind { kPhoto = 0, kText = 1, kBlank = 2, kRendered = 3 };
const char* const kKindNames[] = {"photo", "text", "blank", "rendered"};

// One line of 10-point text drawn by the GDI into a 24-bit band (rows of B,
// G, R bytes; the compressors see them as bytes like any other row).
void DrawTextBand(std::vector<BYTE>& band) {
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), LONG(kWidth), -LONG(kBandRows), 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (dc == nullptr || bmp == nullptr || bits == nullptr) return;
  HGDIOBJ oldBmp = SelectObject(dc, bmp);
  RECT all{0, 0, LONG(kWidth), LONG(kBandRows)};
  FillRect(dc, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
  LOGFONTW lf{};
  lf.lfHeight = -83;  // 10 points at 600 dpi
  lf.lfWeight = FW_NORMAL;
  const char16_t face[] = u"Arial";
  std::copy(face, face + 6, lf.lfFaceName);
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  const std::u16string line =
      u"The quick brown fox jumps over the lazy dog; pack my box with five dozen liquor jugs. "
      u"Sphinx of black quartz, judge my vow (1234567890).";
  TextOutW(dc, 300, 18, reinterpret_cast<LPCWSTR>(line.c_str()), int(line.size()));
  GdiFlush();
  std::memcpy(band.data(), bits, band.size());
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBmp);
  DeleteObject(font);
  DeleteObject(bmp);
  DeleteDC(dc);
}

// R, G, B bytes per pixel.
const std::vector<BYTE>& Band(int kind) {
  static std::vector<BYTE> bands[4];
  std::vector<BYTE>& band = bands[kind];
  if (!band.empty()) return band;
  band.assign(size_t(kBandRows) * kRowBytes, 0xFF);
  if (kind == kRendered) {
    DrawTextBand(band);
    return band;
  }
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

// CPU time of this thread, for the speedup counters: on a loaded machine the
// time a benchmark waits for a processor would otherwise count against it.
double ThreadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// The median of v (the mean of the middle two when their number is even).
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t mid = v.size() / 2;
  return v.size() % 2 != 0 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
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

// A page-sized copy: the memory-bandwidth reference of the page pipeline
// (BM_PipelinePage measures its floor with the same copy alongside the page).
void BM_MemcpyPage(benchmark::State& state) {
  std::vector<BYTE> src(size_t(kPageRows) * kRowBytes, 0x5A), dst(src.size(), 0);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}

// Our time per row of method 1 by row kind, for the plain encoder's
// comparison below.
double g_runLengthNsPerRow[4] = {};

// ratio: output bytes per input byte (a row given up counts in full);
// gave_up: share of rows the method gave up on; gave_up_at: the average
// input byte at which it did, as a share of the row.
template <int Method>
void BM_ByteCompressor(benchmark::State& state) {
  const int kind = int(state.range(0));
  std::vector<BYTE> out(kRowBytes + 1);
  size_t encoded = 0, gaveUp = 0;
  double gaveUpAt = 0;
  const double start = ThreadCpuNs();
  for (auto _ : state) {
    for (DWORD y = 0; y < kBandRows; ++y) {
      const BYTE* row = PageRow(kind, y);
      INT n;
      DWORD used = 0;
      if constexpr (Method == 1)
        n = ICompressRunLength(row, kRowBytes, out.data(), &used);
      else if constexpr (Method == 2)
        n = ICompressPackBits(row, kRowBytes, out.data(), &used);
      else
        n = ICompressDeltaRow(row, kRowBytes, out.data(), PageRow(kind, y + kBandRows - 1), &used);
      encoded += size_t(std::min<INT>(n, INT(kRowBytes)));
      if (n > INT(kRowBytes)) ++gaveUp, gaveUpAt += used;
    }
  }
  Bytes(state, kBandRows);
  const double rows = double(state.iterations()) * kBandRows;
  if constexpr (Method == 1)
    g_runLengthNsPerRow[kind] =
        (ThreadCpuNs() - start) / rows;
  state.counters["ratio"] = double(encoded) / (rows * kRowBytes);
  state.counters["gave_up"] = double(gaveUp) / rows;
  state.counters["gave_up_at"] = gaveUp == 0 ? 0.0 : gaveUpAt / double(gaveUp) / kRowBytes;
}

// Method 1 as it is usually written (one byte at a time: count the equal
// bytes, write the pair, give up once the output reaches n), the encoder ours
// must match byte for byte. Run after BM_RunLength; "speedup" is its time per
// row over ours in the same run (above 1: ours is faster).
void BM_RunLengthPlain(benchmark::State& state) {
  const int kind = int(state.range(0));
  std::vector<BYTE> out(kRowBytes + 1);
  size_t encoded = 0;
  const double start = ThreadCpuNs();
  for (auto _ : state) {
    for (DWORD y = 0; y < kBandRows; ++y) {
      encoded += size_t(std::min<INT>(reference::ICompressRunLength(PageRow(kind, y), kRowBytes, out.data()),
                                      INT(kRowBytes)));
      benchmark::ClobberMemory();
    }
  }
  const double rows = double(state.iterations()) * kBandRows;
  const double ns = (ThreadCpuNs() - start) / rows;
  Bytes(state, kBandRows);
  state.SetLabel(std::string(kKindNames[kind]) + ", plain");
  state.counters["ratio"] = double(encoded) / (rows * kRowBytes);
  if (g_runLengthNsPerRow[kind] > 0) state.counters["speedup"] = ns / g_runLengthNsPerRow[kind];
}

// `count` rows from `rows` encoded by method 10 as one image at `hint`, four
// rows at a time as the raster device sends them; returns the bytes written.
size_t EncodeImage(CAdaptiveCompressor& enc, std::vector<BYTE>& out, const BYTE* rows, DWORD count, DWORD hint) {
  const SIZE size{LONG(kWidth), LONG(count)};
  out.resize(CAdaptiveCompressor::DWOutputBound(kWidth));
  size_t encoded = 0;
  enc.VSetup(size, size, hint, 0);
  for (DWORD y = 0; y < count; ++y) {
    enc.VAddRow(rows + size_t(y) * kRowBytes);
    if (y % 4 == 3)
      for (DWORD k = 0; k < 4; ++k) encoded += size_t(enc.IEncodeRow(k, out.data(), DWORD(out.size())));
  }
  return encoded;
}

// hint 0: lossless; hint 21: with the pre-filter.
void BM_Method10(benchmark::State& state) {
  const int kind = int(state.range(0));
  const DWORD hint = DWORD(state.range(1));
  CAdaptiveCompressor enc;
  std::vector<BYTE> out;
  size_t encoded = 0;
  for (auto _ : state) encoded += EncodeImage(enc, out, Band(kind).data(), kBandRows, hint);
  Bytes(state, kBandRows);
  state.counters["ratio"] = double(encoded) / (double(state.iterations()) * kBandRows * kRowBytes);
}

// The band's rows as the method-10 pre-filter (hint 21) leaves them, as
// 24-bit rows again: encoded losslessly they give the encoder the rows it
// encodes at hint 21, without the merge's cost.
std::vector<BYTE> Method10MergedBand(int kind) {
  const std::vector<BYTE>& band = Band(kind);
  std::vector<BYTE> merged(band.size());
  CAdaptiveCompressor enc;
  const SIZE size{LONG(kWidth), LONG(kBandRows)};
  enc.VSetup(size, size, 21, 0);
  for (DWORD y = 0; y < kBandRows; ++y) {
    enc.VAddRow(band.data() + size_t(y) * kRowBytes);
    if (y % 4 != 3) continue;
    for (DWORD k = 0; k < 4; ++k) {
      const DWORD* row = enc.PRow(k);
      BYTE* to = merged.data() + size_t(y - 3 + k) * kRowBytes;
      for (DWORD x = 0; x < kWidth; ++x) {
        const DWORD v = row[x] == 0xFFFFFE ? 0xFFFFFF : row[x];
        for (int c = 0; c < 3; ++c) to[3 * x + c] = BYTE(v >> (8 * c));
      }
    }
  }
  return merged;
}

// The method-10 encoder alone (with the row's expansion) on the rows the
// pre-filter gives at hint 21.
void BM_Method10Merged(benchmark::State& state) {
  const int kind = int(state.range(0));
  const std::vector<BYTE> rows = Method10MergedBand(kind);
  CAdaptiveCompressor enc;
  std::vector<BYTE> out;
  size_t encoded = 0;
  for (auto _ : state) encoded += EncodeImage(enc, out, rows.data(), kBandRows, 0);
  Bytes(state, kBandRows);
  state.counters["ratio"] = double(encoded) / (double(state.iterations()) * kBandRows * kRowBytes);
}

// The peer's cost of compressing the same rows. Ghostscript has no method-10
// encoder; the nearest it offers for 24-bit RGB rows is its PCL XL colour
// device (pxlcolor), which with -dCompressMode=3 sends an image's 24-bit RGB
// rows by delta row (each row against the row before). It is given A4 pages
// at 600 dpi, each an RGB image of 4960 x 7016 pixels drawn pixel for pixel
// whose row y is row y % 128 of the band (checked: the raw PPM rows of such
// a page read back are the band's bytes), and, as the baseline, the same
// pages with every row white; output goes to /dev/null. Both read the same
// rows through the same image procedure and write a command per row, so the
// difference is what encoding the band's rows costs beyond comparing white
// rows with the row before (the comparing, which the baseline also does,
// favours the peer), plus writing the larger output.
//
// One process prints both kinds of page in turn, band, white, white, band,
// over kPeerRounds rounds, and marks the end of each page; its processor
// time is read at every mark (benchchild::RunMarked). A pair of pages, one
// of each, printed one after the other meets the same load on the machine;
// each pair gives the band's page less the white one, over the rows of a
// page, and the figure is the lower quartile of the pairs. Load adds time to
// a pair, the more to the page with the more work, and moves the median up
// (by about a sixth beside a loaded build); the lower quartile stays within
// a few percent of the quiet machine's, where it lies a few percent below
// the median (the peer is taken at its better pages), and unlike the minimum
// it is not one pair whose white page alone lost time. The process's start
// and its first pair (the device opened, its buffers grown) are left out.
// Whole processes timed apart did not hold under load: the white page's own
// time swings by a factor of two with the machine's load, several times the
// difference sought.
struct PEERCOST {
  std::string error;
  double nsPerRow = 0;               // the pairs' lower quartile
  double nsMedian = 0, nsHigh = 0;   // their median and upper quartile
  double pageMs = 0, whiteMs = 0;  // median processor time of a page of the band's rows, and of a white one
};

constexpr int kPeerRounds = 30;  // of four pages, two pairs

// Writes the program: the band's rows and white rows read into strings, a
// page of either handed to `image` down the page, then the rounds, each page
// followed by a mark (a line on standard output, then a wait for a line on
// standard input). With CheckRows defined it prints one page of the band's
// rows and stops.
std::string WritePeerProgram(int kind, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return "cannot write " + path;
  const double wPt = kWidth * 72.0 / 600, hPt = kPageRows * 72.0 / 600;
  std::fprintf(f, "%%!PS\n<< /PageSize [%.4f %.4f] >> setpagedevice\n", wPt, hPt);
  for (const auto& [name, band] : {std::pair{"rows", kind}, std::pair{"white", int(kBlank)}}) {
    std::fprintf(f, "/%s %u array def\n0 1 %u { %s exch currentfile %u string readstring pop put } for\n", name,
                 unsigned(kBandRows), unsigned(kBandRows - 1), name, unsigned(kRowBytes));
    std::fwrite(Band(band).data(), 1, Band(band).size(), f);
    std::fprintf(f, "\n");
  }
  std::fprintf(f,
               "/page { /src exch def /i 0 def gsave /DeviceRGB setcolorspace %.4f %.4f scale\n<< /ImageType 1 "
               "/Width %u /Height %u /BitsPerComponent 8 /Decode [0 1 0 1 0 1] /ImageMatrix [%u 0 0 -%u 0 %u]\n"
               "/DataSource { src i get /i i 1 add %u mod def } >> image grestore showpage } def\n",
               wPt, hPt, unsigned(kWidth), unsigned(kPageRows), unsigned(kWidth), unsigned(kPageRows),
               unsigned(kPageRows), unsigned(kBandRows));
  std::fprintf(f,
               "/CheckRows where { pop rows page quit } if\n"
               "/answers (%%stdin) (r) file def\n/answer 16 string def\n"
               "/step { print flush answers answer readline pop pop } def\n"
               "rows page white page (start\\n) step\n"
               "%d { rows page (page\\n) step white page (white\\n) step white page (white\\n) step rows page "
               "(page\\n) step } repeat\n",
               kPeerRounds);
  return std::fclose(f) == 0 ? std::string() : "cannot write " + path;
}

// Whether Ghostscript's raw rows of a page of the band's rows are the band's.
std::string CheckPeerRows(int kind, const std::string& program) {
  const std::string cmd =
      "gs -q -dSAFER -dBATCH -dNOPAUSE -dCheckRows -r600 -sDEVICE=ppmraw -sOutputFile=- '" + program + "' </dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return "cannot run gs";
  char header[256] = {};
  std::string why;
  unsigned w = 0, h = 0, maxval = 0;
  // P6, then width, height and maximum, each line possibly after comments.
  std::string fields;
  int got = 0;
  while (got < 4 && std::fgets(header, sizeof header, p) != nullptr) {
    if (header[0] == '#') continue;
    fields += header;
    fields += ' ';
    char magic[4] = {};
    got = std::sscanf(fields.c_str(), "%3s %u %u %u", magic, &w, &h, &maxval);
  }
  if (got < 4 || w != kWidth || h != kPageRows || maxval != 255) {
    why = "Ghostscript's page is not " + std::to_string(kWidth) + " x " + std::to_string(kPageRows) + " pixels";
  } else {
    std::vector<BYTE> row(kRowBytes);
    for (DWORD y = 0; y < kBandRows && why.empty(); ++y) {
      if (std::fread(row.data(), 1, kRowBytes, p) != kRowBytes || std::memcmp(row.data(), PageRow(kind, y), kRowBytes) != 0)
        why = "Ghostscript's row " + std::to_string(y) + " is not the band's";
    }
  }
  std::vector<char> drain(1 << 16);
  while (std::fread(drain.data(), 1, drain.size(), p) > 0) {
  }
  const int status = pclose(p);
  if (why.empty() && status != 0) why = "gs failed with status " + std::to_string(status);
  return why;
}

const PEERCOST& PeerCost(int kind) {
  static std::map<int, PEERCOST> costs;
  auto found = costs.find(kind);
  if (found != costs.end()) return found->second;
  PEERCOST& c = costs[kind];
  if (benchchild::Run({"gs", "--version"}).status != 0) {
    c.error = "Ghostscript (gs) is not installed: no peer (scripts/setup.sh --bench installs it)";
    return c;
  }
  char dir[] = "/tmp/cvx-peerrows-XXXXXX";
  if (mkdtemp(dir) == nullptr) {
    c.error = "no temporary folder";
    return c;
  }
  const std::string program = std::string(dir) + "/pages.ps";
  c.error = WritePeerProgram(kind, program);
  if (c.error.empty()) c.error = CheckPeerRows(kind, program);
  std::vector<benchchild::Mark> marks;
  if (c.error.empty()) {
    const int status = benchchild::RunMarked({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-r600",
                                              "-sDEVICE=pxlcolor", "-dCompressMode=3", "-sOutputFile=/dev/null",
                                              program},
                                             &marks);
    if (status != 0) c.error = "gs failed with status " + std::to_string(status);
  }
  std::remove(program.c_str());
  rmdir(dir);
  if (!c.error.empty()) return c;
  // Each page's time runs from the mark before it.
  std::vector<double> pages[2];  // the band's, white
  for (size_t m = 1; m < marks.size(); ++m)
    pages[marks[m].line == "white"].push_back(marks[m].cpu - marks[m - 1].cpu);
  if (marks.empty() || marks[0].line != "start" || pages[0].size() != 2 * kPeerRounds ||
      pages[1].size() != 2 * kPeerRounds) {
    c.error = "gs did not mark every page";
    return c;
  }
  std::vector<double> less(pages[0].size());
  for (size_t i = 0; i < less.size(); ++i) less[i] = (pages[0][i] - pages[1][i]) * 1e9 / kPageRows;
  c.nsMedian = Median(less);
  std::sort(less.begin(), less.end());
  c.nsPerRow = less[less.size() / 4];
  c.nsHigh = less[3 * less.size() / 4];
  c.pageMs = Median(pages[0]) * 1e3;
  c.whiteMs = Median(pages[1]) * 1e3;
  return c;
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

// The band as the block merge (hint 21) leaves it: the rows the pipeline's
// encoder sees.
std::vector<DWORD> MergedRows(int kind) {
  std::vector<DWORD> rows = XrgbRows(kind);
  std::vector<DWORD> ring(4 * kWidth);
  DWORD* ptrs[4] = {ring.data(), ring.data() + kWidth, ring.data() + 2 * kWidth, ring.data() + 3 * kWidth};
  CBlockMergeStage merge;
  const CMergeParams params(21, 2);
  merge.BInit(g_fmtXRGB, kWidth, ptrs, &params);
  for (DWORD y = 0; y < kBandRows; ++y) {
    std::memcpy(ptrs[(merge.DWHead() + merge.DWRowsHeld()) & 3], rows.data() + size_t(y) * kWidth, 4 * kWidth);
    if (merge.DWRowAdded() == 4) {
      for (DWORD k = 0; k < 4; ++k) {
        std::memcpy(rows.data() + size_t(y - 3 + k) * kWidth, ptrs[merge.DWHead()], 4 * kWidth);
        merge.VRowRemoved();
      }
    }
  }
  return rows;
}

// The CVA2 encoder alone on merged rows, each against the one above it.
void BM_Cva2EncodeMerged(benchmark::State& state) {
  const int kind = int(state.range(0));
  const std::vector<DWORD> rows = MergedRows(kind);
  std::vector<BYTE> out(CFilterStage().DWOutputBound(4 * kWidth));
  const std::vector<DWORD> white(kWidth, 0xFFFFFF00);
  size_t encoded = 0;
  for (auto _ : state) {
    DWORD cache = 0xFFFFFF00;
    for (DWORD y = 0; y < kBandRows; ++y) {
      const DWORD* seed = y == 0 ? white.data() : rows.data() + size_t(y - 1) * kWidth;
      encoded += EncodeCva2Row(g_fmtXRGB, rows.data() + size_t(y) * kWidth, seed, kWidth, &cache, out.data());
      benchmark::ClobberMemory();
    }
  }
  Bytes(state, kBandRows);
  state.counters["ratio"] = double(encoded) / (double(state.iterations()) * kBandRows * kRowBytes);
}

// A smooth 17^3 RGB table (a device-RGB-like mapping) with its cache; with
// `cmyk` a CMYK table (the three inverted, and black from the darkest).
CColorTable* SyntheticTable(bool cmyk = false) {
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
  if (cmyk) {
    table->apbGrid[3] = new BYTE[CColorTable::kGridSize];
    for (int r = 0; r < 17; ++r)
      for (int g = 0; g < 17; ++g)
        for (int b = 0; b < 17; ++b) {
          const DWORD node = (r * 17 + g) * 17 + b;
          const BYTE k = BYTE(255 - std::max({table->apbGrid[0][node], table->apbGrid[1][node], table->apbGrid[2][node]}));
          for (int t = 0; t < 3; ++t) table->apbGrid[t][node] = BYTE(255 - table->apbGrid[t][node] - k / 2);
          table->apbGrid[3][node] = k;
        }
  }
  table->wGridDepth = 4;
  table->wTableCount = cmyk ? 4 : 3;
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

// Our time per pixel of the CMYK look-up, photo and random rows, for the
// library's comparison below.
double g_cmykNsPerPixel[2] = {0, 0};

// RGB to CMYK on photo rows and on rows of random colours (the cache
// seldom hits there, so it measures the interpolation itself).
void BM_ColorLookupCmyk(benchmark::State& state) {
  const bool random = state.range(0) != 0;
  CColorTable* table = SyntheticTable(true);
  std::vector<BYTE> noise;
  if (random) {
    std::mt19937 rng(77);
    noise.resize(size_t(kBandRows) * kRowBytes);
    for (BYTE& b : noise) b = BYTE(rng());
  }
  DWORD sink = 0;
  const double start = ThreadCpuNs();
  for (auto _ : state) {
    for (DWORD y = 0; y < kBandRows; y += 8) {
      const BYTE* row = random ? noise.data() + size_t(y) * kRowBytes : PageRow(kPhoto, y);
      for (DWORD x = 0; x < kWidth; ++x) {
        DWORD c = DWORD(row[3 * x]) | DWORD(row[3 * x + 1]) << 8 | DWORD(row[3 * x + 2]) << 16;
        table->VConvertRgbToCmyk(&c);
        sink += c;
      }
    }
  }
  const double pixels = double(state.iterations()) * (kBandRows / 8) * kWidth;
  g_cmykNsPerPixel[random] =
      (ThreadCpuNs() - start) / pixels;
  benchmark::DoNotOptimize(sink);
  Bytes(state, kBandRows / 8);
  state.SetLabel(random ? "random" : "photo");
  state.SetItemsProcessed(int64_t(pixels));
  VFreeColorTable(&table, TRUE);
}

#ifdef CVX_HAVE_LCMS2
// The same RGB to CMYK conversion by the standard colour-management library
// (Little CMS): a device link holding the same 17^3 grid, each row converted
// in one call as an application using the library would. Run after
// BM_ColorLookupCmyk; "speedup" is the library's time per pixel over ours
// in the same run (above 1: ours is faster).
void BM_ColorLookupCmykLcms(benchmark::State& state) {
  const bool random = state.range(0) != 0;
  CColorTable* table = SyntheticTable(true);
  // the grid in the library's 16-bit form (0..255 scaled by 257)
  std::vector<cmsUInt16Number> grid(size_t(17 * 17 * 17) * 4);
  for (DWORD node = 0; node < 17 * 17 * 17; ++node)
    for (int t = 0; t < 4; ++t) grid[size_t(node) * 4 + t] = cmsUInt16Number(table->apbGrid[t][node] * 257);
  VFreeColorTable(&table, TRUE);
  cmsHPROFILE link = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(link, 4.3);
  cmsSetDeviceClass(link, cmsSigLinkClass);
  cmsSetColorSpace(link, cmsSigRgbData);
  cmsSetPCS(link, cmsSigCmykData);
  cmsPipeline* pipe = cmsPipelineAlloc(nullptr, 3, 4);
  cmsPipelineInsertStage(pipe, cmsAT_BEGIN, cmsStageAllocCLut16bit(nullptr, 17, 3, 4, grid.data()));
  cmsWriteTag(link, cmsSigAToB0Tag, pipe);
  cmsPipelineFree(pipe);
  cmsHTRANSFORM xform = cmsCreateTransform(link, TYPE_RGB_8, nullptr, TYPE_CMYK_8, INTENT_PERCEPTUAL, 0);
  cmsCloseProfile(link);
  if (xform == nullptr) return state.SkipWithError("the library refused the device link");
  std::vector<BYTE> noise;
  if (random) {
    std::mt19937 rng(77);
    noise.resize(size_t(kBandRows) * kRowBytes);
    for (BYTE& b : noise) b = BYTE(rng());
  }
  std::vector<BYTE> out(size_t(kWidth) * 4);
  DWORD sink = 0;
  const double start = ThreadCpuNs();
  for (auto _ : state) {
    for (DWORD y = 0; y < kBandRows; y += 8) {
      const BYTE* row = random ? noise.data() + size_t(y) * kRowBytes : PageRow(kPhoto, y);
      cmsDoTransform(xform, row, out.data(), kWidth);
      sink += out[y];
    }
  }
  const double pixels = double(state.iterations()) * (kBandRows / 8) * kWidth;
  const double ns = (ThreadCpuNs() - start) / pixels;
  benchmark::DoNotOptimize(sink);
  cmsDeleteTransform(xform);
  Bytes(state, kBandRows / 8);
  state.SetLabel(random ? "random, Little CMS" : "photo, Little CMS");
  state.SetItemsProcessed(int64_t(pixels));
  if (g_cmykNsPerPixel[random] > 0) state.counters["speedup"] = ns / g_cmykNsPerPixel[random];
}
#endif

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

// The block merge as method 10's pre-filter runs it (hint 21): blocks of
// four rows in the working layout (B, G, R with bit 0 of blue clear, mask
// mode 1) merged near the ink they hold, handed the stretches of 32-column
// groups with ink in any of their rows, over a page of the band tiled down.
// Blocks without ink, and those of one ink alone, are passed by as the
// compressor passes them. The merge works in place: before each block its
// stretches of ink are copied in from the band, a cost counted with it.
void BM_BlockMergeNearInk(benchmark::State& state) {
  constexpr DWORD kGroup = CRowFormatConverter::kInkGroup, kWhiteWord = 0x00FFFFFE;
  const int kind = int(state.range(0));
  std::vector<DWORD> band(size_t(kBandRows) * kWidth);
  for (DWORD y = 0; y < kBandRows; ++y)
    CRowFormatConverter::VExpandPixels(PageRow(kind, y), kWidth, band.data() + size_t(y) * kWidth, 0, kWhiteWord);
  // Per block of the band, its stretches of ink (none: passed by).
  struct BLOCK {
    std::vector<DWORD> from, to;
  };
  std::vector<BLOCK> blocks(kBandRows / 4);
  for (DWORD b = 0; b < kBandRows / 4; ++b) {
    const DWORD* rows = band.data() + size_t(4 * b) * kWidth;
    DWORD first = kWhiteWord, colours = 0;
    bool in = false;
    for (DWORD g = 0; g * kGroup < kWidth; ++g) {
      bool ink = false;
      for (DWORD x = g * kGroup; x < std::min(kWidth, (g + 1) * kGroup); ++x) {
        for (DWORD k = 0; k < 4; ++k) {
          const DWORD p = rows[size_t(k) * kWidth + x];
          if (p == kWhiteWord) continue;
          ink = true;
          if (colours == 0 || (colours == 1 && p != first)) first = p, ++colours;
        }
      }
      if (ink && !in) blocks[b].from.push_back(g * kGroup);
      if (!ink && in) blocks[b].to.push_back(g * kGroup);
      in = ink;
    }
    if (in) blocks[b].to.push_back(kWidth);
    if (colours < 2) blocks[b].from.clear(), blocks[b].to.clear();
  }
  std::vector<DWORD> work(4 * size_t(kWidth));
  DWORD* const rows[4] = {work.data(), work.data() + kWidth, work.data() + 2 * kWidth, work.data() + 3 * kWidth};
  CBlockMergeStage merge;
  const CMergeParams params(21, 1);
  merge.BInit(g_fmtBGRX, kWidth, rows, &params);
  for (auto _ : state) {
    for (DWORD i = 0; i < kPageRows / 4; ++i) {
      const BLOCK& block = blocks[i % (kBandRows / 4)];
      if (block.from.empty()) continue;
      const DWORD* src = band.data() + size_t(4 * (i % (kBandRows / 4))) * kWidth;
      for (DWORD k = 0; k < 4; ++k)
        for (size_t s = 0; s < block.from.size(); ++s)
          std::memcpy(rows[k] + block.from[s], src + size_t(k) * kWidth + block.from[s],
                      4 * size_t(block.to[s] - block.from[s]));
      CBlockMergeStage::COLUMNSPANS spans;
      spans.pFrom = block.from.data();
      spans.pTo = block.to.data();
      spans.c = DWORD(block.from.size());
      merge.VMergeRows(rows, 4, i, &spans);
    }
    benchmark::ClobberMemory();
  }
  Bytes(state, kPageRows);
}

// A page-sized input (the band tiled down the page), so that the pipeline
// reads from main memory as it does on a real page.
const std::vector<BYTE>& PageInput(int kind) {
  static std::vector<BYTE> page;
  static int pageKind = -1;
  if (pageKind != kind) {
    page.resize(size_t(kPageRows) * kRowBytes);
    for (DWORD y = 0; y < kPageRows; ++y) std::memcpy(page.data() + size_t(y) * kRowBytes, PageRow(kind, y), kRowBytes);
    pageKind = kind;
  }
  return page;
}

// A page-sized buffer of white rows, for the cost of reading a page alone.
const std::vector<BYTE>& WhitePageInput() {
  static const std::vector<BYTE> page(size_t(kPageRows) * kRowBytes, 0xFF);
  return page;
}

// Method 10 with the pre-filter (hint 21) on text rows beside the peer's
// compression of the same rows (PeerCost). Our encoder takes the same page as
// one image, its rows read from a page-sized buffer in memory as the peer
// reads them from its page.
//
// Ours is measured as the peer is: the page's cost less the cost of the same
// encoder, hint and buffers on a page of the same size whose every row is
// white (reading the rows and finding them white: what the peer's white run
// takes away from its own figure). In every iteration the page is encoded,
// then the white page, each timed by this thread's processor time, so that
// load on the machine meets both alike; the figure is the median over the
// iterations of the page's time less the white page's (the median leaves
// out an iteration in which one of the two alone lost a time slice). The
// same for hint 0. The benchmark's own time is the page's alone.
//
// Counters in microseconds per row: peer_us (the peer's), us (ours with the
// pre-filter, less white rows), lossless_us (the same at hint 0), and the
// whole figures, white rows included: us_whole, lossless_us_whole, white_us
// (ours on the white page at hint 21). speed_ratio is the peer's time per
// row over ours (above 1: ours is faster), lossless_ratio the same for hint
// 0, and speed_ratio_whole / lossless_ratio_whole the same over the whole
// figures; peer_us_median and peer_us_q3 are the median and upper quartile
// of the peer's pairs of pages (peer_us is the lower one: its spread),
// peer_ms and white_ms the peer's processor time for one page (the band's
// rows, white rows).
//
// cpu is the processor most of our pages started on and cpu_share the share
// of them that did. On a virtual machine the processors need not be alike:
// one whose host core is busy with other work runs this code up to half
// again slower (the same buffers, the same process: the figure follows the
// processor the scheduler puts the thread on, and moves when it moves), so
// a run pinned to several processors gives figures of two kinds. Pin to one
// processor and compare runs that report the same one, or better set both
// sides of a change in one process.
void BM_Method10BesideGhostscript(benchmark::State& state) {
  const int kind = int(state.range(0));
  const PEERCOST& peer = PeerCost(kind);
  if (!peer.error.empty()) return state.SkipWithError(peer.error.c_str());
  const std::vector<BYTE>& page = PageInput(kind);
  const std::vector<BYTE>& white = WhitePageInput();
  CAdaptiveCompressor enc;
  std::vector<BYTE> out;
  size_t encoded = 0;
  // Per iteration, nanoseconds per row: [hint 21, hint 0] x [page, white page].
  std::vector<double> ns[2][2];
  std::map<int, int> cpus;  // pages started on each processor
  auto run = [&](int lossless, int blank) {
    ++cpus[sched_getcpu()];
    const double start = ThreadCpuNs();
    encoded += EncodeImage(enc, out, (blank ? white : page).data(), kPageRows, lossless ? 0 : 21);
    ns[lossless][blank].push_back((ThreadCpuNs() - start) / kPageRows);
  };
  for (auto _ : state) {
    run(0, 0);
    state.PauseTiming();
    run(0, 1);
    run(1, 0);
    run(1, 1);
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(encoded);
  double net[2], whole[2];
  for (int lossless : {0, 1}) {
    std::vector<double> less(ns[lossless][0].size());
    for (size_t i = 0; i < less.size(); ++i) less[i] = ns[lossless][0][i] - ns[lossless][1][i];
    net[lossless] = Median(less);
    whole[lossless] = Median(ns[lossless][0]);
  }
  Bytes(state, kPageRows);
  state.SetLabel(std::string(kKindNames[kind]) + ", gs pxlcolor delta row less white rows");
  state.counters["peer_us"] = peer.nsPerRow * 1e-3;
  state.counters["us"] = net[0] * 1e-3;
  state.counters["lossless_us"] = net[1] * 1e-3;
  state.counters["us_whole"] = whole[0] * 1e-3;
  state.counters["lossless_us_whole"] = whole[1] * 1e-3;
  state.counters["white_us"] = Median(ns[0][1]) * 1e-3;
  state.counters["speed_ratio"] = peer.nsPerRow / net[0];
  state.counters["lossless_ratio"] = peer.nsPerRow / net[1];
  state.counters["speed_ratio_whole"] = peer.nsPerRow / whole[0];
  state.counters["lossless_ratio_whole"] = peer.nsPerRow / whole[1];
  state.counters["peer_us_median"] = peer.nsMedian * 1e-3;
  state.counters["peer_us_q3"] = peer.nsHigh * 1e-3;
  state.counters["peer_ms"] = peer.pageMs;
  state.counters["white_ms"] = peer.whiteMs;
  int pages = 0;
  auto most = cpus.begin();
  for (auto it = cpus.begin(); it != cpus.end(); ++it) {
    pages += it->second;
    if (it->second > most->second) most = it;
  }
  if (pages > 0) {
    state.counters["cpu"] = most->first;
    state.counters["cpu_share"] = double(most->second) / pages;
  }
}

// Rows of three bytes a pixel expanded to words as method 10 stores them,
// read from a page in main memory (page:3, rendered text) and written into
// five row buffers in turn; ink:1 also finds the groups of columns with ink
// (method 10 with the pre-filter), ink:0 does not (lossless).
void BM_ExpandRows(benchmark::State& state) {
  const std::vector<BYTE>& page = PageInput(int(state.range(0)));
  const bool findInk = state.range(1) != 0;
  std::vector<DWORD> buffers(5 * size_t(kWidth));
  std::vector<uint64_t> ink((kWidth / CRowFormatConverter::kInkGroup + 63) / 64 + 1);
  size_t found = 0;
  for (auto _ : state) {
    for (DWORD y = 0; y < kPageRows; ++y) {
      const BYTE* row = page.data() + size_t(y) * kRowBytes;
      DWORD* to = buffers.data() + size_t(y % 5) * kWidth;
      if (findInk)
        found += CRowFormatConverter::BExpandPixelsFindingInk(row, kWidth, to, 0, 0x00FFFFFE, ink.data());
      else
        CRowFormatConverter::VExpandPixels(row, kWidth, to, 0, 0x00FFFFFE);
    }
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(found);
  Bytes(state, kPageRows);
}

// The page through the pipeline (hint 21) with `workers`, each encoded row
// copied on into `output`; the bytes encoded, and the workers it took.
size_t PipelinePage(const std::vector<BYTE>& input, std::vector<BYTE>& output, DWORD workers, DWORD* taken = nullptr) {
  CFilterPipeline pipe;
  const CPipelineParams params(0xFF, 21, workers, CPipelineParams::kHeavyBlockUs);
  pipe.BInit(TRUE, g_fmtRGB, kWidth, &params);
  if (taken) *taken = pipe.DWWorkers();
  size_t at = 0;
  auto take = [&]() {
    DWORD cb = 0;
    const BYTE* p = pipe.PPopRow(&cb);
    if (at + cb <= output.size()) std::memcpy(output.data() + at, p, cb);
    at += cb;
  };
  for (DWORD y = 0; y < kPageRows; ++y) {
    DWORD ready = 0, code;
    pipe.IPushRow(input.data() + size_t(y) * kRowBytes, 0, kRowBytes, &ready, &code);
    for (DWORD k = 0; k < ready; ++k) take();
  }
  while (pipe.DWPendingRows() > 0) take();
  pipe.BRelease();
  benchmark::ClobberMemory();
  return at;
}

// The whole page through the pipeline (hint 21), each encoded row copied on
// into a page-sized output buffer as the output buffer does. in_mb/out_mb:
// the bytes read and written, for the page's memory floor. workers: the
// pipeline's worker threads (0: all in the caller's thread). Times are wall
// clock; the CPU time is the whole process's, workers included.
//
// floor_x is the page's wall time over its memory floor: its bytes read and
// written at the rate of a page-sized copy (a copy reads and writes each
// byte once). Every iteration first copies the input page into another
// page-sized buffer, then runs the pipeline, both timed by the same clock in
// the same thread, the copy left out of the benchmark's own times.
//
// floor_x sets the fastest page against the fastest copy of the run
// (page_ms and floor_ms). On a shared machine a disturbance (another
// process's traffic on the memory bus, a processor the host lends to
// someone else, which the thread's own CPU clock still counts) only ever
// adds time, so the fastest of many runs is the best estimate of what the
// work itself costs; the memory's rate is a property of the machine, and the
// fastest copy seen is its best estimate. A ratio taken per iteration moves
// with the load instead: beside other work the same page took 64 to 125 ms
// and the copy before it 7 to 20 ms, the two seldom slowed together, while
// the fastest few pages of such a run lie within about 1 % of each other.
void BM_PipelinePage(benchmark::State& state) {
  const int kind = int(state.range(0));
  const DWORD workers = DWORD(state.range(1));
  const std::vector<BYTE>& input = PageInput(kind);
  std::vector<BYTE> output(size_t(kPageRows) * kRowBytes + 4096);
  // written once before timing, as BM_MemcpyPage's target is
  std::vector<BYTE> copy(input.size(), 0);
  double bestCopy = 0, bestPage = 0;
  size_t encoded = 0;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    state.PauseTiming();
    const auto copyStart = Clock::now();
    std::memcpy(copy.data(), input.data(), input.size());
    benchmark::ClobberMemory();
    const double copySeconds = std::chrono::duration<double>(Clock::now() - copyStart).count();
    state.ResumeTiming();
    const auto pageStart = Clock::now();
    encoded = PipelinePage(input, output, workers);
    const double pageSeconds = std::chrono::duration<double>(Clock::now() - pageStart).count();
    if (bestCopy == 0 || copySeconds < bestCopy) bestCopy = copySeconds;
    if (bestPage == 0 || pageSeconds < bestPage) bestPage = pageSeconds;
  }
  Bytes(state, kPageRows);
  state.counters["ratio"] = double(encoded) / (double(kPageRows) * kRowBytes);
  state.counters["in_mb"] = double(kPageRows) * kRowBytes / 1e6;
  state.counters["out_mb"] = double(encoded) / 1e6;
  // the copy moved 2 x input.size() bytes; the page moves input + output
  const double floor = bestCopy * (double(input.size()) + double(encoded)) / (2 * double(input.size()));
  if (floor > 0) {
    state.counters["floor_x"] = bestPage / floor;
    state.counters["floor_ms"] = floor * 1e3;
    state.counters["page_ms"] = bestPage * 1e3;
  }
}

// The raster job's choice of workers (CPipelineParams::kAutoWorkers: one
// fewer than the processors this process may run on, at most four) against
// none, on the same page in turn in every iteration, so that both meet the
// same load: ratio is the wall time with the job's workers over the time
// without (<= 1: no slower), cpu_ratio the same for the whole process's
// processor time; workers is how many the job took. Run pinned to two cores
// (taskset -c 0,1) for the two-core case.
void BM_PipelineJobWorkers(benchmark::State& state) {
  const int kind = int(state.range(0));
  const std::vector<BYTE>& input = PageInput(kind);
  std::vector<BYTE> output(size_t(kPageRows) * kRowBytes + 4096);
  auto processCpu = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
  };
  double wall[2] = {0, 0}, cpu[2] = {0, 0};
  DWORD taken = 0;
  for (auto _ : state) {
    for (int job : {0, 1}) {
      const auto start = std::chrono::steady_clock::now();
      const double cpuStart = processCpu();
      PipelinePage(input, output, job ? CPipelineParams::kAutoWorkers : 0, job ? &taken : nullptr);
      wall[job] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      cpu[job] += processCpu() - cpuStart;
    }
  }
  state.SetLabel(kKindNames[kind]);
  state.counters["workers"] = double(taken);
  state.counters["ms_none"] = wall[0] * 1e3 / double(state.iterations());
  state.counters["ms_job"] = wall[1] * 1e3 / double(state.iterations());
  state.counters["ratio"] = wall[1] / wall[0];
  state.counters["cpu_ratio"] = cpu[1] / cpu[0];
}

// page:0 photo-like, page:1 synthetic text, page:2 blank, page:3 rendered text.
void Kinds(benchmark::internal::Benchmark* b) {
  b->ArgName("page")->Arg(kPhoto)->Arg(kText)->Arg(kBlank)->Arg(kRendered);
}
void KindsAndHints(benchmark::internal::Benchmark* b) {
  b->ArgNames({"page", "hint"});
  for (int kind : {kPhoto, kText, kBlank, kRendered})
    for (int hint : {0, 21}) b->Args({kind, hint});
}

BENCHMARK(BM_Memcpy)->Apply(Kinds);
BENCHMARK(BM_MemcpyPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByteCompressor<1>)->Name("BM_RunLength")->Apply(Kinds);
BENCHMARK(BM_RunLengthPlain)->Apply(Kinds);
BENCHMARK(BM_ByteCompressor<2>)->Name("BM_PackBits")->Apply(Kinds);
BENCHMARK(BM_ByteCompressor<3>)->Name("BM_DeltaRow")->Apply(Kinds);
BENCHMARK(BM_Method10)->Apply(KindsAndHints);
BENCHMARK(BM_Method10Merged)->Apply(Kinds);
BENCHMARK(BM_ExpandRows)->ArgNames({"page", "ink"})->Args({kRendered, 0})->Args({kRendered, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Method10BesideGhostscript)->ArgName("page")->Arg(kText)->Arg(kRendered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cva2Encode)->Apply(Kinds);
BENCHMARK(BM_Cva2EncodeMerged)->Apply(Kinds);
BENCHMARK(BM_ColorLookup)->Apply(Kinds);
BENCHMARK(BM_ColorLookupCmyk)->ArgName("random")->Arg(0)->Arg(1);
#ifdef CVX_HAVE_LCMS2
BENCHMARK(BM_ColorLookupCmykLcms)->ArgName("random")->Arg(0)->Arg(1);
#endif
BENCHMARK(BM_BlockMergePage)->Apply(Kinds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlockMergeNearInk)->Apply(Kinds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PipelineJobWorkers)->Apply(Kinds)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_PipelinePage)
    ->ArgNames({"page", "workers"})
    ->ArgsProduct({{kPhoto, kText, kBlank, kRendered}, {0, 1, 2, 3, 4}})
    ->MinTime(3.0)  // enough iterations for a page undisturbed
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
