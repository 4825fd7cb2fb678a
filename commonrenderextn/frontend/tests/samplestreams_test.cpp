// The sample documents printed whole on both sample models, each installed
// as users get it ("CVX Office", the vector model, and "CVX Raster", whose
// description the build writes): each job goes through the spooler and the package's print processor to the
// render plug-in, and the printer stream at the port is read back with
// readers written from the public definitions of PJL, PCL and CV-GL/2.
// The raster model's rows decode to the page the platform draws; the
// vector model's commands are drawn back by a small plotter of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "commonrenderextn/frontend/tests/renderjob.h"
#include "commonrenderextn/render/tests/pagecompare.h"
#include "commonrenderextn/render/tests/pcl_decoders.h"
#include "commonrenderextn/render/tests/streamdecoder.h"
#include "platform/gdi/emfspool.h"
#include "platform/testing.h"
#include "platform/windows.h"

namespace {

using pagetest::Image;
using Strings = std::vector<std::string>;

const std::u16string kVectorPrinter = u"CVX Office";
const std::u16string kPort = u"C:\\Out\\samples.prn";

// Sample pages are printed at 300 dpi, the models' lowest resolution, to
// keep the suite quick; the stream is the same at every resolution.
constexpr short kDpi = 300;

// A job printed on a fresh sample printer (`printer`: one of the two
// models) whose jobs go through the package's print processor, the core's
// part of the job's DEVMODE holding `options` and the model's defaults for
// the rest: the stream at the port and the page geometry of the DEVMODE.
struct Printed {
  std::string stream;
  int width = 0, height = 0;  // printable area in device pixels
  int dpi = 0;
  std::vector<std::vector<uint8_t>> pages;
};

Printed Print(const std::u16string& printer, const std::string& folder, const std::vector<std::string>& documents,
              const std::string& options, short orientation = DMORIENT_PORTRAIT, bool fit = false) {
  Printed out;
  EXPECT_EQ(printer == kVectorPrinter ? cvtest::InstallRenderPrinter(folder, kPort, true)
                                      : cvtest::InstallRasterPrinter(folder, kPort),
            "");
  std::vector<uint8_t> dm = cvtest::DevmodeWithOptions(printer, options);
  EXPECT_FALSE(dm.empty());
  if (!dm.empty()) {  // the resolution as the settings choose it
    auto* pub = reinterpret_cast<DEVMODEW*>(dm.data());
    pub->dmPrintQuality = pub->dmYResolution = kDpi;
    pub->dmOrientation = orientation;
    pub->dmFields |= DM_PRINTQUALITY | DM_YRESOLUTION | DM_ORIENTATION;
  }
  HDC ic = CreateICW(nullptr, printer.c_str(), nullptr, reinterpret_cast<const DEVMODEW*>(dm.data()));
  EXPECT_NE(ic, nullptr);
  if (ic) {
    out.width = GetDeviceCaps(ic, HORZRES);
    out.height = GetDeviceCaps(ic, VERTRES);
    out.dpi = GetDeviceCaps(ic, LOGPIXELSY);
    DeleteDC(ic);
  }
  for (const std::string& d : documents) {
    out.pages.push_back(cvtest::SampleDocument(d));
    // placed on the page as an application fits a picture (cvx print does)
    if (fit) {
      EXPECT_TRUE(cvx::gdi::FitPictureToArea(&out.pages.back(), out.width, out.height));
    }
  }
  const DWORD job = cvtest::PrintEmfJob(printer, u"Samples", out.pages, dm);
  EXPECT_NE(job, 0u);
  std::string why;
  EXPECT_EQ(cvtest::JobStatus(printer, job, &why), DWORD(JOB_STATUS_PRINTED)) << why;
  out.stream = cvtest::ReadPortOutput(kPort);
  cvx::testing::SetSystemRoot(cvtest::TempRoot());
  return out;
}

// A metafile whose fonts ask for text without anti-aliasing: the quality
// byte of each EMR_EXTCREATEFONTINDIRECTW record (type 82; the LOGFONT
// follows the record's type, size and handle, its quality byte 26 bytes in).
std::vector<uint8_t> WithoutAntialiasedText(std::vector<uint8_t> emf) {
  for (size_t at = 0; at + 8 <= emf.size();) {
    uint32_t type, size;
    std::memcpy(&type, &emf[at], 4);
    std::memcpy(&size, &emf[at + 4], 4);
    if (size < 8 || at + size > emf.size()) break;
    if (type == 82 && size >= 12 + 27) emf[at + 12 + 26] = NONANTIALIASED_QUALITY;
    at += size;
  }
  return emf;
}

// The platform's drawing of a sample page on its own sheet: the page fills
// the printable area, its text drawn as a printer draws it, from glyph
// bitmaps without anti-aliasing.
Image Reference(const Printed& p, size_t page) {
  return cvtest::PlatformPage(WithoutAntialiasedText(p.pages[page]), p.width, p.height, RECT{0, 0, p.width, p.height});
}

// ---- the job around the page data (PJL)

// The job's padding of NUL bytes, the PJL job header from the universal
// exit to the language entry, the language's data, and the job end. The
// padding comes first, ahead of any printer command. The header's lines that the printer
// description gives as plain text come in the order of their order
// numbers there (copies 20, duplex 21, colour mode 22; the language entry
// is the document set-up, after every job set-up line).
struct PjlJob {
  size_t padding = 0;  // NUL bytes before the universal exit
  Strings header;      // the "@PJL" lines up to and with the language entry
  std::string body;    // the bytes after the language entry's line end
  std::string error;   // empty when the job had the expected frame
};

PjlJob ReadPjlJob(const std::string& stream, const std::string& language) {
  PjlJob job;
  const std::string uel = "\x1b%-12345X";
  while (job.padding < stream.size() && stream[job.padding] == '\0') ++job.padding;
  if (stream.compare(job.padding, uel.size(), uel) != 0)
    return job.error = "the padding is not followed by the universal exit", job;
  size_t at = job.padding + uel.size();
  while (at < stream.size() && stream.compare(at, 5, "@PJL ") == 0) {
    const size_t end = stream.find('\n', at);
    if (end == std::string::npos) return job.error = "a PJL line without its line end", job;
    job.header.push_back(stream.substr(at, end - at));
    at = end + 1;
    if (job.header.back().rfind("@PJL ENTER LANGUAGE", 0) == 0) break;
  }
  if (job.header.empty() || job.header.back() != "@PJL ENTER LANGUAGE=" + language)
    return job.error = "no language entry for " + language, job;
  if (job.header.front().rfind("@PJL JOB NAME=", 0) != 0) return job.error = "the header does not start the job", job;
  const Strings plain = {"@PJL SET COPIES=1", "@PJL SET DUPLEX=OFF", "@PJL SET RENDERMODE=COLOR"};
  size_t last = 0;
  for (const std::string& line : plain) {
    const auto it = std::find(job.header.begin(), job.header.end(), line);
    if (it == job.header.end()) return job.error = "no \"" + line + "\" in the header", job;
    if (size_t(it - job.header.begin()) < last) return job.error = "\"" + line + "\" out of the description's order", job;
    last = size_t(it - job.header.begin());
  }
  const std::string end = "\x1b" "E" + uel + "@PJL EOJ\n" + uel;
  if (stream.size() < at + end.size() || stream.compare(stream.size() - end.size(), end.size(), end) != 0)
    return job.error = "the stream does not end with the job end", job;
  job.body = stream.substr(at, stream.size() - at - end.size());
  return job;
}

// ---- the raster model

// The raster job (behind its padding and the PJL header): per sheet side one raster block
// (unit of measure, source width, the configure-raster-data block naming
// three 8-bit components at the raster resolution, start of raster, one
// CVA2 row per transfer, end of raster) and one form feed.
struct RasterJob {
  struct Side {
    long width = 0, unit = 0, resolution = 0;
    Image page;
  };
  std::vector<Side> sides;
  std::string error;
};

RasterJob ReadRasterJob(const std::string& body) {
  using namespace pcltest;
  RasterJob job;
  const std::vector<PclItem> items = ParsePcl(body);
  size_t i = 0;
  auto is = [&](const char* key) { return i < items.size() && items[i].key == key; };
  while (i < items.size()) {
    RasterJob::Side side;
    const std::string at = " (side " + std::to_string(job.sides.size() + 1) + ")";
    if (!is("&uD")) return job.error = "no unit of measure" + at, job;
    side.unit = items[i++].Num();
    if (!is("*rS")) return job.error = "no source raster width" + at, job;
    side.width = items[i++].Num();
    if (!is("*gW") || items[i].data.size() != 12) return job.error = "no configure-raster-data block" + at, job;
    const Bytes& g = items[i++].data;
    side.resolution = g[4] << 8 | g[5];
    const Bytes fixed = {0x06, 0x1F, 0x00, 0x01, g[4], g[5], g[4], g[5], 0x0C, 0x01, 0x20, 0x01};
    if (g != fixed) return job.error = "the configure-raster-data block is not 24-bit RGB at one resolution" + at, job;
    if (!is("*rA") || items[i++].Num() != 1) return job.error = "no start of raster" + at, job;
    if (side.width <= 0) return job.error = "no raster width" + at, job;
    Cva2Decoder decoder{size_t(side.width)};
    std::vector<Row> rows;
    while (is("*bW")) {
      try {
        decoder.Decode(items[i++].data);
      } catch (const std::exception& e) {
        return job.error = "row " + std::to_string(rows.size()) + ": " + e.what() + at, job;
      }
      rows.push_back(decoder.row);
    }
    if (!is("*bY") || items[i++].Num() != 0 || !is("*rC")) return job.error = "the raster block is not ended" + at, job;
    ++i;
    if (i >= items.size() || !items[i].key.empty() || items[i].data != Bytes{0x0C})
      return job.error = "no form feed after the raster block" + at, job;
    ++i;
    side.page = Image(int(side.width), int(rows.size()));
    for (size_t y = 0; y < rows.size(); ++y)
      std::copy(rows[y].begin(), rows[y].end(), side.page.px.begin() + long(y * size_t(side.width)));
    job.sides.push_back(std::move(side));
  }
  return job;
}

struct RasterCase {
  const char* name;
  Strings documents;
  const char* quality;  // the job's optimisation: text asks for lossless compression
  int threshold;        // the merge threshold the job's compression hint sets
};

class RasterStreams : public ::testing::TestWithParam<RasterCase> {};

TEST_P(RasterStreams, EverySheetSideDecodesToThePlatformsPage) {
  const RasterCase& c = GetParam();
  // The raster model's own defaults choose the raster road (24-bit
  // bitmaps, rows in CVA2); the job says only what it optimises for.
  const Printed p = Print(cvtest::kRasterPrinter, std::string("raster-") + c.name, c.documents,
                          std::string("CVOptimizeFor=") + c.quality + "\n");
  ASSERT_GT(p.width, 0);
  const PjlJob pjl = ReadPjlJob(p.stream, "PCL3GUI");
  ASSERT_EQ(pjl.error, "") << streamtest::Join(pjl.header);
  EXPECT_EQ(pjl.padding, 32768u);
  const RasterJob raster = ReadRasterJob(pjl.body);
  ASSERT_EQ(raster.error, "");
  ASSERT_EQ(raster.sides.size(), c.documents.size());
  for (size_t s = 0; s < raster.sides.size(); ++s) {
    SCOPED_TRACE(c.documents[s]);
    const RasterJob::Side& side = raster.sides[s];
    EXPECT_EQ(side.resolution, p.dpi);
    EXPECT_EQ(side.unit, p.dpi);
    // the raster covers the printable area, row for row
    EXPECT_EQ(side.width, p.width);
    EXPECT_EQ(side.page.height, p.height);
    const Image want = Reference(p, s);
    ASSERT_GT(want.Ink(), 1000u) << "the platform draws no page";
    // Lossless rows are the page as the core drew it. The core draws text
    // from the engine's glyph bitmaps and stretches images with the engine,
    // which place an edge a pixel away from where the platform's direct
    // drawing puts it: every pixel matches one at most a pixel away ...
    const int tolerance = pagetest::MergeTolerance(c.threshold);
    const pagetest::Comparison cmp = pagetest::Compare(side.page, want, tolerance, 1);
    EXPECT_EQ(cmp.differing, 0u) << cmp.Describe();
    // ... and nearly all match in place (a page one pixel off moves the
    // edges of 3 to 15 % of the sample pages' ink)
    const pagetest::Comparison exact = pagetest::Compare(side.page, want, tolerance);
    EXPECT_LT(exact.differing, want.Ink() / 50) << exact.Describe();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Samples, RasterStreams,
    ::testing::Values(RasterCase{"Text", {"text.emf"}, "OptimizeText", 0},
                      RasterCase{"Shapes", {"shapes.emf"}, "OptimizeText", 0},
                      RasterCase{"Photo", {"photo.emf"}, "OptimizeText", 0},
                      // with images in mind the job merges close colours
                      // (hint 0x15 at normal quality)
                      RasterCase{"PhotoMerged", {"photo.emf"}, "OptimizeImage", 0x15},
                      RasterCase{"ShapesMerged", {"shapes.emf"}, "OptimizeImage", 0x15},
                      // three sheet sides in one job
                      RasterCase{"ThreePages", {"text.emf", "shapes.emf", "photo.emf"}, "OptimizeText", 0}),
    [](const ::testing::TestParamInfo<RasterCase>& i) { return std::string(i.param.name); });

// ---- the vector model

// The vector job read as commands: the plot of each sheet side, with the
// structure every side must keep: PCL islands (ESC%1A to ESC%1B) alternate
// with CV-GL/2 and every page ends in CV-GL/2 with one "PG;", every encoded
// polyline is closed, and pens 0 and 1 are never selected (the device keeps
// them for itself).
struct VectorJob {
  std::vector<Strings> sides;  // the commands of each sheet side, "PG;" last
  std::string error;
};

VectorJob ReadVectorJob(const std::string& body) {
  VectorJob job;
  Strings t;
  try {
    t = streamtest::Decode(body, streamtest::Mode::GL);
  } catch (const std::exception& e) {
    return job.error = std::string("the vector job does not read: ") + e.what(), job;
  }
  if (t.empty() || t[0].rfind("NUL", 0) == 0) return job.error = "the vector job holds padding of its own", job;
  bool gl = true;
  Strings side;
  for (size_t i = 0; i < t.size(); ++i) {
    const std::string& c = t[i];
    const std::string at = " at command " + std::to_string(i) + " (" + c + ")";
    if (c == "ESC%1A" || c == "ESC%1B") {
      if (gl != (c == "ESC%1A")) return job.error = "PCL and CV-GL/2 do not alternate" + at, job;
      gl = !gl;
    }
    if (gl && c.rfind("PE[", 0) == 0) {
      if (c.back() != ';') return job.error = "an encoded polyline is not closed" + at, job;
      for (size_t k = 3; (k = c.find(':', k)) != std::string::npos; ++k) {
        const long pen = std::strtol(c.c_str() + k + 1, nullptr, 10);
        if (pen == 0 || pen == 1) return job.error = "pen " + std::to_string(pen) + " selected" + at, job;
      }
    }
    if (gl && c.rfind("SP", 0) == 0) {
      const long pen = std::strtol(c.c_str() + 2, nullptr, 10);
      if (pen == 0 || pen == 1) return job.error = "pen " + std::to_string(pen) + " selected" + at, job;
    }
    side.push_back(c);
    if (c == "PG;") {
      if (!gl) return job.error = "a page ends in PCL" + at, job;
      job.sides.push_back(side);
      side.clear();
    }
  }
  if (!side.empty()) return job.error = "commands after the last page: " + streamtest::Join(side), job;
  return job;
}

// Draws a sheet side's CV-GL/2 commands back as a plotter would: after the
// plot set-up the origin is the top left corner, y grows downwards and an
// inch has as many user units as the scale ("SC0,r,0,r") says. Pens (PC
// colour, PW width in millimetres), encoded polylines (pen-up moves, lines,
// rectangle groups), polygon mode (PM, FP even-odd or non-zero, EP) and
// Bezier curves (BZ absolute, BR relative) are drawn; dashed lines and
// pattern fills are left out. Raster pictures in PCL are placed at the PCL
// cursor, a pixel per unit or scaled to their destination, in 24-bit colour
// (rows in method 10) or 1-bit indexed colour (rows in PackBits).
// Downloaded bitmap characters are kept per soft font and printed at the
// PCL cursor in the foreground colour.
class Plotter {
 public:
  Plotter(int width, int height, int dpi) : page_(width, height), dpi_(dpi) {}

  void Draw(const Strings& commands) {
    for (const std::string& c : commands) {
      if (c.rfind("ESC", 0) == 0 || c.rfind("TXT[", 0) == 0) Pcl(c);
      // entering with ESC%1B puts the pen where the PCL cursor is, and
      // returning with ESC%1A the cursor where the pen is
      if (c == "ESC%1B") at_ = cursor_;
      if (c == "ESC%1A") cursor_ = at_;
      if (c.size() < 2 || c.rfind("ESC", 0) == 0 || c.rfind("TXT[", 0) == 0) continue;
      const std::string mn = c.substr(0, 2);
      const std::vector<double> v = Numbers(c.substr(2));
      if (mn == "PE") Encoded(c);
      else if (mn == "PC" && v.size() >= 4) pens_[int(v[0])].colour = {uint8_t(v[1]), uint8_t(v[2]), uint8_t(v[3])};
      else if (mn == "PW" && v.size() >= 2) pens_[int(v[1])].width = v[0] / 25.4 * dpi_ / scale_;
      else if (mn == "SP") pen_ = v.empty() ? 0 : int(v[0]);
      else if (mn == "PM") Polygon(v.empty() ? 0 : int(v[0]));
      else if (mn == "FP" && solid_) Fill(polygon_, !v.empty() && v[0] == 1);
      else if (mn == "FT") solid_ = v.empty() || v[0] <= 2;
      else if (mn == "EP") for (const auto& path : polygon_) Stroke(path);
      else if (mn == "BZ" || mn == "BR") Bezier(v, mn == "BR");
      else if (mn == "LT") dashed_ = !v.empty();
      else if (mn == "SC" && v.size() == 4 && v[1] > 0) scale_ = dpi_ / v[1];
    }
  }
  const Image& Page() const { return page_; }
  const pcltest::SoftFontReader& Fonts() const { return fonts_; }

 private:
  struct Pen {
    pagetest::Pixel colour = {0, 0, 0};
    double width = 1;
  };
  using Path = std::vector<std::pair<double, double>>;

  static std::vector<double> Numbers(const std::string& s) {
    std::vector<double> out;
    const char* p = s.c_str();
    while (*p) {
      char* end = nullptr;
      const double d = std::strtod(p, &end);
      if (end == p) ++p;
      else out.push_back(d), p = end;
    }
    return out;
  }
  const Pen& Current() { return pens_[pen_]; }

  void Pcl(const std::string& c) {
    for (const pcltest::SoftFontReader::Printed& p : fonts_.Feed(c)) Character(p);
    const pcltest::EscapeToken e = pcltest::ParseEscapeToken(c);
    for (const auto& [number, v, letter] : e.fields) {
      const bool relative = !number.empty() && (number[0] == '+' || number[0] == '-');
      if (e.prefix == "&u" && letter == 'D' && v > 0) pclUnits_ = v;
      // the cursor, in the plot's units
      if (e.prefix == "*p" && (letter == 'X' || letter == 'Y')) {
        double& axis = letter == 'X' ? cursor_.first : cursor_.second;
        const double u = pclUnits_ > 0 ? v * (dpi_ / scale_) / pclUnits_ : v;
        axis = relative ? axis + u : u;
      }
      if (e.prefix == "*v" && letter == 'W') cid_ = e.data;
      if (e.prefix == "*v") {  // palette entries: a, b, c the colour, I its index
        if (letter == 'A') entry_[0] = uint8_t(v);
        if (letter == 'B') entry_[1] = uint8_t(v);
        if (letter == 'C') entry_[2] = uint8_t(v);
        if (letter == 'I') palette_[int(v)] = entry_;
        if (letter == 'S') foreground_ = palette_[int(v)];
      }
      // the palette pushed and popped around a change of the foreground
      if (e.prefix == "*p" && letter == 'P') {
        if (v == 0) saved_.push_back(palette_);
        else if (v == 1 && !saved_.empty()) palette_ = saved_.back(), saved_.pop_back();
      }
      if (e.prefix == "*r" && letter == 'S') source_.first = int(v);
      if (e.prefix == "*r" && letter == 'T') source_.second = int(v);
      if (e.prefix == "*t" && letter == 'H') destination_.first = v;
      if (e.prefix == "*t" && letter == 'V') destination_.second = v;
      if (e.prefix == "*r" && letter == 'A') {
        // 3: scaled to the destination size (decipoints), else a unit a pixel
        const double unitsPerInch = dpi_ / scale_;
        stretch_ = {1, 1};
        if (v == 3 && source_.first > 0 && source_.second > 0)
          stretch_ = {destination_.first * unitsPerInch / 720 / source_.first,
                      destination_.second * unitsPerInch / 720 / source_.second};
        image_ = cursor_, row_ = 0;
        seed24_.assign(size_t(std::max(0, source_.first)), 0);
      }
      if (e.prefix == "*r" && letter == 'C') source_ = {0, 0};
      if (e.prefix == "*b" && letter == 'M') method_ = int(v);
      if (e.prefix == "*b" && letter == 'Y') row_ += int(v);
      if (e.prefix == "*b" && letter == 'W') Row(e.data);
    }
  }
  // One raster row of the picture in progress.
  void Row(const pcltest::Bytes& data) {
    const int w = source_.first;
    if (w <= 0 || cid_.size() < 6) return;
    std::vector<pagetest::Pixel> row(size_t(w), pagetest::kWhite);
    if (cid_[1] == 3 && method_ == 10) {  // direct by pixel, 24-bit
      seed24_ = pcltest::DecodeMethod10(data, seed24_);
      for (int x = 0; x < w; ++x) {
        const DWORD p = seed24_[size_t(x)];
        row[size_t(x)] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
      }
    } else if (cid_[1] == 1 && cid_[2] == 1 && method_ == 2) {  // indexed by pixel, 1 bit
      const pcltest::Bytes bits = pcltest::DecodePackBits(data, size_t(w + 7) / 8);
      for (int x = 0; x < w; ++x) row[size_t(x)] = palette_[bits[size_t(x / 8)] >> (7 - x % 8) & 1];
    } else {
      ++row_;
      return;
    }
    // each picture pixel covers its share of the destination
    const double y0 = image_.second + row_ * stretch_.second, y1 = y0 + stretch_.second;
    for (int x = 0; x < w; ++x) {
      const double x0 = image_.first + x * stretch_.first, x1 = x0 + stretch_.first;
      for (int v = int(std::ceil(y0)); v < y1; ++v)
        for (int u = int(std::ceil(x0)); u < x1; ++u) Plot(u, v, row[size_t(x)]);
    }
    ++row_;
  }

  // A downloaded character printed at the PCL cursor: its reference point
  // there, its dots (at the font's resolution) in the foreground colour;
  // the cursor then moves on by its delta X (in quarter dots).
  void Character(const pcltest::SoftFontReader::Printed& p) {
    if (p.pGlyph == nullptr || p.pFont == nullptr || p.pFont->xRes <= 0 || p.pFont->yRes <= 0) return;
    const pcltest::SoftGlyph& g = *p.pGlyph;
    const double kx = double(dpi_) / p.pFont->xRes, ky = double(dpi_) / p.pFont->yRes;
    const double ox = cursor_.first * scale_, oy = cursor_.second * scale_;
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x) {
        if (!g.Ink(x, y)) continue;
        const double x0 = ox + (g.left + x) * kx, y0 = oy + (y - g.top) * ky;
        for (int v = int(std::ceil(y0)); v < y0 + ky; ++v)
          for (int u = int(std::ceil(x0)); u < x0 + kx; ++u) Dot(u, v, foreground_);
      }
    cursor_.first += g.deltaX / 4.0 * kx / scale_;
  }

  // The encoded polyline's items as the stream reader gives them.
  void Encoded(const std::string& c) {
    const std::string items = c.substr(3, c.find(']') - 3);
    bool group = false;
    size_t i = 0;
    while (i < items.size()) {
      size_t e = items.find(' ', i);
      if (e == std::string::npos) e = items.size();
      std::string it = items.substr(i, e - i);
      i = e + 1;
      if (it == "9") {
        group = true;
        continue;
      }
      if (it[0] == ':') {
        pen_ = std::atoi(it.c_str() + 1);
        continue;
      }
      const bool up = it[0] == '<';
      if (up) it.erase(0, 1), group = false;
      const bool abs = it[0] == '=';
      if (abs) it.erase(0, 1);
      const std::vector<double> v = Numbers(it);
      if (group && v.size() == 4) {
        const double x = abs ? v[0] : at_.first + v[0], y = abs ? v[1] : at_.second + v[1];
        FillRect(x, y, x + v[2], y + v[3]);
        at_ = {x, y};
        continue;
      }
      if (v.size() != 2) continue;
      const std::pair<double, double> to = abs ? std::make_pair(v[0], v[1]) : std::make_pair(at_.first + v[0], at_.second + v[1]);
      if (up) {
        if (inPolygon_) polygon_.push_back({to});
      } else if (inPolygon_) {
        if (polygon_.empty()) polygon_.push_back({at_});
        polygon_.back().push_back(to);
      } else {
        Stroke({at_, to});
      }
      at_ = to;
    }
  }
  void Polygon(int mode) {
    if (mode == 0) inPolygon_ = true, polygon_ = {{at_}};
    else if (mode == 1 && !polygon_.empty()) polygon_.push_back({at_});
    else if (mode == 2) inPolygon_ = false;
  }
  void Bezier(const std::vector<double>& v, bool relative) {
    for (size_t k = 0; k + 5 < v.size(); k += 6) {
      const double ox = relative ? at_.first : 0, oy = relative ? at_.second : 0;
      const double x0 = at_.first, y0 = at_.second;
      const double x1 = ox + v[k], y1 = oy + v[k + 1], x2 = ox + v[k + 2], y2 = oy + v[k + 3], x3 = ox + v[k + 4],
                   y3 = oy + v[k + 5];
      Path path;
      for (int s = 0; s <= 32; ++s) {
        const double t = s / 32.0, u = 1 - t;
        path.push_back({u * u * u * x0 + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t * x3,
                        u * u * u * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y3});
      }
      if (inPolygon_) {
        if (polygon_.empty()) polygon_.push_back({at_});
        polygon_.back().insert(polygon_.back().end(), path.begin() + 1, path.end());
      } else {
        Stroke(path);
      }
      at_ = {x3, y3};
    }
  }
  void Plot(int ux, int uy, const pagetest::Pixel& c) { Dot(int(std::floor(ux * scale_)), int(std::floor(uy * scale_)), c); }
  void Dot(int x, int y, const pagetest::Pixel& c) {
    if (x < 0 || y < 0 || x >= page_.width || y >= page_.height) return;
    page_.at(x, y) = c;
  }
  void FillRect(double l, double t, double r, double b) {
    for (int y = int(std::lround(std::min(t, b))); y <= int(std::lround(std::max(t, b))); ++y)
      for (int x = int(std::lround(std::min(l, r))); x <= int(std::lround(std::max(l, r))); ++x)
        Plot(x, y, Current().colour);
  }
  // Lines of the pen's width: a disc of that size (round ends and joins)
  // stamped along each segment.
  void Stroke(const Path& path) {
    if (dashed_) return;
    const double w = std::max(1.0, Current().width), h = (w - 1) / 2;
    for (size_t k = 0; k + 1 < path.size(); ++k) {
      const auto [x0, y0] = path[k];
      const auto [x1, y1] = path[k + 1];
      const int steps = std::max(1, int(std::ceil(std::max(std::abs(x1 - x0), std::abs(y1 - y0)))));
      for (int s = 0; s <= steps; ++s) {
        const double x = x0 + (x1 - x0) * s / steps, y = y0 + (y1 - y0) * s / steps;
        for (int v = int(std::lround(y - h)); v <= int(std::lround(y + h)); ++v)
          for (int u = int(std::lround(x - h)); u <= int(std::lround(x + h)); ++u)
            if ((u - x) * (u - x) + (v - y) * (v - y) <= h * h + 0.5) Plot(u, v, Current().colour);
      }
    }
  }
  // Pixel centres inside the closed paths, by crossings along each row.
  void Fill(const std::vector<Path>& paths, bool nonZero) {
    for (int y = 0; y < int(std::ceil(page_.height / scale_)); ++y) {
      const double cy = y + 0.5;
      std::vector<std::pair<double, int>> cross;
      for (const Path& p : paths)
        for (size_t k = 0; k < p.size(); ++k) {
          const auto [x0, y0] = p[k];
          const auto [x1, y1] = p[(k + 1) % p.size()];
          if ((y0 <= cy) == (y1 <= cy)) continue;
          cross.push_back({x0 + (cy - y0) * (x1 - x0) / (y1 - y0), y1 > y0 ? 1 : -1});
        }
      std::sort(cross.begin(), cross.end());
      int winding = 0;
      for (size_t k = 0; k + 1 < cross.size(); ++k) {
        winding = nonZero ? winding + cross[k].second : winding ^ 1;
        if (winding == 0) continue;
        for (int x = int(std::ceil(cross[k].first - 0.5)); x + 0.5 < cross[k + 1].first; ++x)
          Plot(x, y, Current().colour);
      }
    }
  }

  Image page_;
  int dpi_;
  double scale_ = 1;  // page pixels per user unit
  std::map<int, Pen> pens_;
  int pen_ = 0;
  std::pair<double, double> at_{0, 0}, cursor_{0, 0}, image_{0, 0};
  double pclUnits_ = 0;  // PCL units per inch; 0: the plot's
  pcltest::Bytes cid_;
  pagetest::Pixel entry_{};
  std::map<int, pagetest::Pixel> palette_;
  std::vector<std::map<int, pagetest::Pixel>> saved_;
  pagetest::Pixel foreground_{0, 0, 0};
  pcltest::SoftFontReader fonts_;
  std::pair<int, int> source_{0, 0};
  std::pair<double, double> destination_{0, 0}, stretch_{1, 1};
  int method_ = 0, row_ = 0;
  std::vector<DWORD> seed24_;
  bool inPolygon_ = false, dashed_ = false, solid_ = true;
  std::vector<Path> polygon_;
};

struct VectorCase {
  const char* name;
  Strings documents;
};

class VectorStreams : public ::testing::TestWithParam<VectorCase> {};

TEST_P(VectorStreams, EverySheetSideIsAWellFormedPlotThatDrawsThePlatformsPage) {
  const VectorCase& c = GetParam();
  // The office model's defaults choose the vector road.
  const Printed p = Print(kVectorPrinter, std::string("vector-") + c.name, c.documents, "");
  ASSERT_GT(p.width, 0);
  const PjlJob pjl = ReadPjlJob(p.stream, "PCL3GUI");
  ASSERT_EQ(pjl.error, "") << streamtest::Join(pjl.header);
  EXPECT_EQ(pjl.padding, 131072u);
  const VectorJob vector = ReadVectorJob(pjl.body);
  ASSERT_EQ(vector.error, "");
  ASSERT_EQ(vector.sides.size(), c.documents.size());
  for (size_t s = 0; s < vector.sides.size(); ++s) {
    SCOPED_TRACE(c.documents[s]);
    Plotter plotter(p.width, p.height, p.dpi);
    plotter.Draw(vector.sides[s]);
    const pcltest::SoftFontReader& fonts = plotter.Fonts();
    EXPECT_TRUE(fonts.errors.empty()) << fonts.errors.size() << " faults, the first: " << fonts.errors.front();
    const Image want = Reference(p, s);
    const pagetest::Comparison cmp = pagetest::Compare(plotter.Page(), want, 0, 1, true);
    EXPECT_GT(cmp.compared, 5000u);
    EXPECT_EQ(cmp.differing, 0u) << cmp.Describe();
    // The letter has nothing the plotter leaves out: its page drawn back
    // is the platform's, both ways, within a pixel.
    if (c.documents[s] == "text.emf") {
      EXPECT_GT(fonts.prints, 500u);
      const pagetest::Comparison whole = pagetest::Compare(plotter.Page(), want, 0, 1);
      EXPECT_EQ(whole.differing, 0u) << whole.Describe();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, VectorStreams,
                         ::testing::Values(VectorCase{"Text", {"text.emf"}}, VectorCase{"Shapes", {"shapes.emf"}},
                                           VectorCase{"Photo", {"photo.emf"}},
                                           VectorCase{"ThreePages", {"text.emf", "shapes.emf", "photo.emf"}}),
                         [](const ::testing::TestParamInfo<VectorCase>& i) { return std::string(i.param.name); });

// ---- landscape pages on both models

// The page as the sheet carries it: a landscape page turned a quarter
// anticlockwise onto the upright sheet (its top along the sheet's left edge).
Image Turned(const Image& page) {
  Image sheet(page.height, page.width);
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x) sheet.at(y, page.width - 1 - x) = page.at(x, y);
  return sheet;
}

// Neither model can print a landscape page as it is: both turn it onto the
// upright sheet, its text with its drawing. The raster model's rows are as
// wide as the sheet's printable width and decode to the platform's page
// turned; the vector model's plot is upright, and its commands drawn back
// put the text and the drawing where the turned page has them. The pages
// are fitted to the landscape area as cvx print fits them.
TEST(LandscapeStreams, BothModelsTurnTheWholePageOntoTheSheet) {
  const Printed raster = Print(cvtest::kRasterPrinter, "landscape-raster", {"shapes.emf", "text.emf"},
                               "CVOptimizeFor=OptimizeText\nOrientation=LANDSCAPE_CC270\n", DMORIENT_LANDSCAPE, true);
  ASSERT_GT(raster.width, raster.height) << "a landscape page";
  const PjlJob rasterPjl = ReadPjlJob(raster.stream, "PCL3GUI");
  ASSERT_EQ(rasterPjl.error, "") << streamtest::Join(rasterPjl.header);
  const RasterJob rasterJob = ReadRasterJob(rasterPjl.body);
  ASSERT_EQ(rasterJob.error, "");
  ASSERT_EQ(rasterJob.sides.size(), 2u);
  for (size_t s = 0; s < 2; ++s) {
    SCOPED_TRACE("raster side " + std::to_string(s + 1));
    const RasterJob::Side& side = rasterJob.sides[s];
    EXPECT_EQ(side.width, raster.height);
    EXPECT_EQ(side.page.height, raster.width);
    const Image want = Turned(Reference(raster, s));
    ASSERT_GT(want.Ink(), 1000u);
    // every pixel as the turned page has it, at most a pixel away (the
    // grey of a glyph's edge a shade off)
    const pagetest::Comparison cmp = pagetest::Compare(side.page, want, 48, 1);
    EXPECT_EQ(cmp.differing, 0u) << cmp.Describe();
  }

  const Printed vector = Print(kVectorPrinter, "landscape-vector", {"shapes.emf", "text.emf"},
                               "Orientation=LANDSCAPE_CC270\n", DMORIENT_LANDSCAPE, true);
  const PjlJob vectorPjl = ReadPjlJob(vector.stream, "PCL3GUI");
  ASSERT_EQ(vectorPjl.error, "") << streamtest::Join(vectorPjl.header);
  const VectorJob vectorJob = ReadVectorJob(vectorPjl.body);
  ASSERT_EQ(vectorJob.error, "");
  ASSERT_EQ(vectorJob.sides.size(), 2u);
  for (size_t s = 0; s < 2; ++s) {
    SCOPED_TRACE("vector side " + std::to_string(s + 1));
    // an upright plot: its length (PS's first number) is the longer side
    bool upright = false;
    for (const std::string& c : vectorJob.sides[s])
      if (c.rfind("PS", 0) == 0) {
        long length = 0, width = 0;
        upright = std::sscanf(c.c_str(), "PS%ld,%ld", &length, &width) == 2 && length > width;
      }
    EXPECT_TRUE(upright);
    Plotter plotter(vector.height, vector.width, vector.dpi);
    plotter.Draw(vectorJob.sides[s]);
    const Image want = Turned(Reference(vector, s));
    // (the turned plot's fills and strokes may meet a pixel further on)
    const pagetest::Comparison cmp = pagetest::Compare(plotter.Page(), want, 48, 2, true);
    EXPECT_GT(cmp.compared, 5000u);
    EXPECT_EQ(cmp.differing, 0u) << cmp.Describe();
    // the letter has nothing the plotter leaves out: all its text drawn back
    if (s == 1) {
      const pagetest::Comparison whole = pagetest::Compare(plotter.Page(), want, 48, 1);
      EXPECT_EQ(whole.differing, 0u) << whole.Describe();
    }
  }
}

}  // namespace
