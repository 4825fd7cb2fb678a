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
#include "commonrenderextn/render/tests/plotter.h"
#include "commonrenderextn/render/tests/streamdecoder.h"
#include "platform/gdi/emfspool.h"
#include "platform/testing.h"
#include "platform/windows.h"

namespace {

using pagetest::Image;
using streamtest::Plotter;
using streamtest::ReadVectorJob;
using streamtest::VectorJob;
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

// The PJL job header from the universal exit, which is the stream's first
// byte, to the language entry, the language's data (the job's padding
// among it), and the job end. The header's lines that the printer
// description gives as plain text come in the order of their order
// numbers there (copies 20, duplex 21, colour mode 22; the language entry
// is the document set-up, after every job set-up line).
struct PjlJob {
  Strings header;      // the "@PJL" lines up to and with the language entry
  std::string body;    // the bytes after the language entry's line end
  std::string error;   // empty when the job had the expected frame
};

PjlJob ReadPjlJob(const std::string& stream, const std::string& language) {
  PjlJob job;
  const std::string uel = "\x1b%-12345X";
  if (stream.compare(0, uel.size(), uel) != 0) return job.error = "the stream does not begin with the universal exit", job;
  size_t at = uel.size();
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

// The raster job (behind the PJL header and the media-type command that
// starts the document): the job's padding of NUL bytes, then per sheet side
// one raster block (unit of measure, source width, the configure-raster-data
// block naming three 8-bit components at the raster resolution, start of
// raster, one CVA2 row per transfer, end of raster) and one form feed.
struct RasterJob {
  struct Side {
    long width = 0, unit = 0, resolution = 0;
    Image page;
  };
  std::vector<Side> sides;
  long mediaType = -1;  // the media-type command at the start of the document, -1: none
  size_t padding = 0;   // NUL bytes before the first raster block
  std::string error;
};

RasterJob ReadRasterJob(const std::string& body) {
  using namespace pcltest;
  RasterJob job;
  const std::vector<PclItem> items = ParsePcl(body);
  size_t i = 0;
  auto is = [&](const char* key) { return i < items.size() && items[i].key == key; };
  if (is("&lM")) job.mediaType = items[i++].Num();
  if (i < items.size() && items[i].key.empty()) {
    const Bytes& nul = items[i++].data;
    if (std::count(nul.begin(), nul.end(), 0) != long(nul.size()))
      return job.error = "bytes other than NUL before the first raster block", job;
    job.padding = nul.size();
  }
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
  const RasterJob raster = ReadRasterJob(pjl.body);
  ASSERT_EQ(raster.error, "");
  EXPECT_EQ(raster.padding, 32768u);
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

// ---- mirror printing on the raster model

// The page as a mirrored job puts it on the sheet: left and right swapped.
Image MirroredLeftToRight(const Image& page) {
  Image sheet(page.width, page.height);
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x) sheet.at(page.width - 1 - x, y) = page.at(x, y);
  return sheet;
}

// The mirror setting decides the sheet: left at its default (off) or set
// off the page prints as the platform draws it; set on, left and right
// swapped.
TEST(MirrorStreams, OnlyAMirroredJobSwapsTheSheetsLeftAndRight) {
  struct Case {
    const char* name;
    const char* options;
    bool mirrored;
  } cases[] = {{"default", "", false}, {"off", "CVMirrorPrint=FALSE\n", false}, {"on", "CVMirrorPrint=TRUE\n", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Printed p = Print(cvtest::kRasterPrinter, std::string("mirror-") + c.name, {"shapes.emf"},
                            std::string("CVOptimizeFor=OptimizeText\n") + c.options);
    ASSERT_GT(p.width, 0);
    const PjlJob pjl = ReadPjlJob(p.stream, "PCL3GUI");
    ASSERT_EQ(pjl.error, "") << streamtest::Join(pjl.header);
    const RasterJob raster = ReadRasterJob(pjl.body);
    ASSERT_EQ(raster.error, "");
    ASSERT_EQ(raster.sides.size(), 1u);
    const Image page = Reference(p, 0);
    ASSERT_GT(page.Ink(), 1000u);
    const Image want = c.mirrored ? MirroredLeftToRight(page) : page;
    const Image other = c.mirrored ? page : MirroredLeftToRight(page);
    EXPECT_EQ(pagetest::Compare(raster.sides[0].page, want, 0, 1).differing, 0u);
    EXPECT_GT(pagetest::Compare(raster.sides[0].page, other, 0, 1).differing, page.Ink() / 10);
  }
}

// ---- the vector model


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
  const VectorJob vector = ReadVectorJob(pjl.body);
  ASSERT_EQ(vector.error, "");
  EXPECT_EQ(vector.padding, 131072u);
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
