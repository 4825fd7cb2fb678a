// Printing in grey as a user reaches it through cvx: a print ticket's
// output colour, the grayscale option set with prefs --set (as a program
// hands it over) and a job's colour mode. Each prints the page in greys
// under a job header that says so, and each prints it in colour again. The
// page is read back from the printer stream: the raster's pixels decoded
// from the public PCL definition, the vector printers' pen colours from
// CV-GL/2.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "commonrenderextn/render/tests/pcl_decoders.h"
#include "commonrenderextn/render/tests/plotter.h"
#include "testsupport/pjl.h"
#include "tools/cvx/tests/cvx_folder_fixture.h"
#include "testsupport/program.h"
#include "testsupport/system_folder.h"

namespace {

// The ink of a job: how much is drawn, and how much of it in a colour (red,
// green and blue not alike).
struct Ink {
  size_t drawn = 0, coloured = 0;
};

// The raster printer's pixels, or a vector printer's pens ("PC pen,r,g,b").
Ink InkOf(const std::string& printer, const std::string& stream) {
  if (printer == "CVX Raster") {
    const pcltest::RasterInk raster = pcltest::RasterInkOf(stream);
    return {raster.inked, raster.coloured};
  }
  Ink ink;
  const std::optional<std::string> body = cvxtest::LanguageBody(stream);
  EXPECT_TRUE(body.has_value()) << "no job frame";
  if (!body) return ink;
  const streamtest::VectorJob job = streamtest::ReadVectorJob(*body);
  EXPECT_EQ(job.error, "");
  for (const std::vector<std::string>& side : job.sides)
    for (const std::string& t : side) {
      int pen = 0, r = 0, g = 0, b = 0;
      if (t.rfind("PC", 0) != 0 || std::sscanf(t.c_str() + 2, "%d,%d,%d,%d", &pen, &r, &g, &b) != 4) continue;
      ++ink.drawn;
      if (r != g || g != b) ++ink.coloured;
    }
  return ink;
}

class GrayRoadsTest : public CvxFolderTest {
 protected:
  GrayRoadsTest() : CvxFolderTest("cvx-gray") {}
  std::string Stream(const std::string& printer, const std::vector<std::string>& options = {}) {
    const std::string out = dir_ + "/job" + std::to_string(++jobs_) + ".prn";
    std::vector<std::string> args = {"print", printer, doc_, "-o", out};
    args.insert(args.end(), options.begin(), options.end());
    const cvxtest::ProgramRun run = Cvx(args);
    EXPECT_EQ(run.status, 0) << run.err;
    return cvxtest::ReadAll(out);
  }
  Ink Print(const std::string& printer, const std::vector<std::string>& options = {}) {
    return InkOf(printer, Stream(printer, options));
  }
  // The printer's settings as a print ticket, with the output colour
  // replaced when `colour` is given ("Color", "Monochrome", "Grayscale").
  std::string Ticket(const std::string& printer, const std::string& colour = "") {
    const std::string path = dir_ + "/ticket" + std::to_string(++tickets_) + ".xml";
    EXPECT_EQ(Cvx({"ticket", printer, "--out", path}).status, 0);
    std::string text = cvxtest::ReadAll(path);
    if (!colour.empty()) {
      const std::string feature = "<psf:Feature name=\"psk:PageOutputColor\"><psf:Option name=\"psk:";
      const size_t at = text.find(feature);
      EXPECT_NE(at, std::string::npos) << text;
      if (at != std::string::npos) {
        const size_t end = text.find('"', at + feature.size());
        text.replace(at + feature.size(), end - at - feature.size(), colour);
      }
      cvxtest::WriteAll(path, text);
    }
    return path;
  }

  int jobs_ = 0, tickets_ = 0;
};

const char* const kPrinters[] = {"CVX Raster", "CVX Office", "CVX Workgroup", "CVX Wide Format"};

// A print ticket's output colour decides: Monochrome and Grayscale print
// every inked pixel or pen in a grey, and the job header announces it;
// Color prints in colour again over settings kept in grey. A ticket made
// from settings kept in grey says so.
TEST_F(GrayRoadsTest, TheTicketsOutputColourIsPrinted) {
  for (const char* printer : kPrinters) {
    SCOPED_TRACE(printer);
    for (const char* colour : {"Monochrome", "Grayscale"}) {
      SCOPED_TRACE(colour);
      const std::string stream = Stream(printer, {"--ticket", Ticket(printer, colour)});
      const Ink ink = InkOf(printer, stream);
      EXPECT_GT(ink.drawn, 0u);
      EXPECT_EQ(ink.coloured, 0u);
      EXPECT_EQ(cvxtest::PjlSettings(stream)["RENDERMODE"], "GRAYSCALE");
    }
    Run({"prefs", printer, "--page", "Color", "--choose", "Print In Grayscale=1"});
    ASSERT_EQ(Print(printer).coloured, 0u) << "kept in grey";
    const std::string exported = cvxtest::ReadAll(Ticket(printer));
    EXPECT_NE(exported.find("<psf:Feature name=\"psk:PageOutputColor\"><psf:Option name=\"psk:Monochrome\"/>"),
              std::string::npos)
        << exported;
    const std::string stream = Stream(printer, {"--ticket", Ticket(printer, "Color")});
    EXPECT_GT(InkOf(printer, stream).coloured, 0u);
    EXPECT_EQ(cvxtest::PjlSettings(stream)["RENDERMODE"], "COLOR");
  }
}

// The raster printer prints its draft quality group in grey whatever the
// person chose: a ticket made from draft settings says Monochrome, and that
// monochrome stays the group's when the ticket is merged back. The settings
// the ticket makes keep the person's colour in their grey options (a grey
// of the person's own would outlive the draft), and so make the same ticket
// again.
TEST_F(GrayRoadsTest, ADraftTicketsMonochromeStaysTheQualityGroups) {
  const char* printer = "CVX Raster";
  // the option a ticket names for a feature of the driver's own
  auto option = [](const std::string& ticket, const std::string& feature) {
    const std::string head = "<psf:Feature name=\"" + feature + "\"><psf:Option name=\"";
    const size_t at = ticket.find(head);
    if (at == std::string::npos) return std::string("(none)");
    const size_t from = at + head.size();
    return ticket.substr(from, ticket.find('"', from) - from);
  };
  Run({"prefs", printer, "--set", "PrintQuality=Draft"});
  const std::string draft = Ticket(printer);
  const std::string exported = cvxtest::ReadAll(draft);
  EXPECT_EQ(option(exported, "psk:PageOutputColor"), "psk:Monochrome");
  EXPECT_EQ(option(exported, "ns0000:PagePrintQualityGroup"), "ns0000:PQGroup_1");
  // merged into the printer's colour defaults of another quality, as a
  // program hands its ticket over
  Run({"prefs", printer, "--set", "PrintQuality=Normal"});
  const std::string merged = dir_ + "/merged.dm", again = dir_ + "/again.xml";
  Run({"ticket", printer, "--from", draft, "--devmode-out", merged});
  Run({"ticket", printer, "--devmode", merged, "--out", again});
  const std::string roundTrip = cvxtest::ReadAll(again);
  const struct {
    const char* feature;
    const char* colour;
  } greys[] = {{"ns0000:PageCVColorasGray", "ns0000:FALSE"},
               {"ns0000:PageCVPrintInGrayScale", "ns0000:FALSE"},
               {"ns0000:PageCVColorOptions", "ns0000:Color"},
               {"psk:PageOutputColor", "psk:Monochrome"},
               {"ns0000:PagePrintQualityGroup", "ns0000:PQGroup_1"}};
  for (const auto& g : greys) {
    EXPECT_EQ(option(exported, g.feature), g.colour) << g.feature;
    EXPECT_EQ(option(roundTrip, g.feature), g.colour) << g.feature << " after the round trip";
  }
  // the draft the ticket asks for prints grey
  const std::string stream = Stream(printer, {"--ticket", again});
  EXPECT_EQ(InkOf(printer, stream).coloured, 0u);
  EXPECT_EQ(cvxtest::PjlSettings(stream)["PRINTQUALITY"], "DRAFT");
}

// The grayscale option set on its own (prefs --set, as a program hands it
// over) prints in grey under a grey job header, and the settings list every
// grey option alike; a job's colour mode prints in colour over it, and the
// option set back prints in colour again.
TEST_F(GrayRoadsTest, TheGrayscaleOptionSetAloneIsTheWholeSetting) {
  for (const char* printer : kPrinters) {
    SCOPED_TRACE(printer);
    Run({"prefs", printer, "--set", "CVPrintInGrayScale=TRUE"});
    std::string stream = Stream(printer);
    EXPECT_EQ(InkOf(printer, stream).coloured, 0u);
    EXPECT_GT(InkOf(printer, stream).drawn, 0u);
    EXPECT_EQ(cvxtest::PjlSettings(stream)["RENDERMODE"], "GRAYSCALE");
    const std::string listed = Cvx({"prefs", printer, "--options"}).out;
    for (const char* setting : {"\n  CVPrintInGrayScale=TRUE ", "\n  CVColorasGray=TRUE ", "\n  CVColorOptions=Gray ",
                                "\n  ColorMode=Mono "})
      EXPECT_NE(listed.find(setting), std::string::npos) << setting << listed;

    stream = Stream(printer, {"ColorMode=24bpp"});
    EXPECT_GT(InkOf(printer, stream).coloured, 0u);
    EXPECT_EQ(cvxtest::PjlSettings(stream)["RENDERMODE"], "COLOR");

    Run({"prefs", printer, "--set", "CVPrintInGrayScale=FALSE"});
    stream = Stream(printer);
    EXPECT_GT(InkOf(printer, stream).coloured, 0u);
    EXPECT_EQ(cvxtest::PjlSettings(stream)["RENDERMODE"], "COLOR");
  }
}

// "Print Color as Gray" chosen on the option tree holds through OK, also
// with the Color page shown before OK (whose grayscale box says grey then),
// and prints in grey; chosen off again it prints in colour.
TEST_F(GrayRoadsTest, PrintColorAsGrayChosenOnTheTreeHolds) {
  for (const char* printer : kPrinters) {
    SCOPED_TRACE(printer);
    for (const char* page : {"Advanced", "Color"}) {
      SCOPED_TRACE(page);
      const cvxtest::ProgramRun set = Cvx({"prefs", printer, "--set", "CVColorasGray=TRUE", "--page", page});
      ASSERT_EQ(set.status, 0) << set.err;
      EXPECT_NE(set.out.find("stored as the printer's defaults"), std::string::npos) << set.out;
      const std::string stream = Stream(printer);
      EXPECT_GT(InkOf(printer, stream).drawn, 0u);
      EXPECT_EQ(InkOf(printer, stream).coloured, 0u);
      EXPECT_EQ(cvxtest::PjlSettings(stream)["RENDERMODE"], "GRAYSCALE");
      Run({"prefs", printer, "--set", "CVColorasGray=FALSE", "--page", page});
      EXPECT_GT(Print(printer).coloured, 0u);
    }
  }
}

// Each grey option of the sheet is an option of the job: given to cvx
// print it prints the page in grey (its colour value prints in colour over
// settings kept in grey).
TEST_F(GrayRoadsTest, EachGreyOptionOfTheSheetIsAnOptionOfTheJob) {
  const struct {
    const char* gray;
    const char* colour;
  } options[] = {{"CVPrintInGrayScale=TRUE", "CVPrintInGrayScale=FALSE"},
                 {"CVColorasGray=TRUE", "CVColorasGray=FALSE"},
                 {"CVColorOptions=Gray", "CVColorOptions=Color"}};
  for (const char* printer : kPrinters)
    for (const auto& o : options) {
      SCOPED_TRACE(std::string(printer) + " " + o.gray);
      std::string stream = Stream(printer, {o.gray});
      EXPECT_GT(InkOf(printer, stream).drawn, 0u);
      EXPECT_EQ(InkOf(printer, stream).coloured, 0u);
      EXPECT_EQ(cvxtest::PjlSettings(stream)["RENDERMODE"], "GRAYSCALE");
      Run({"prefs", printer, "--page", "Color", "--choose", "Print In Grayscale=1"});
      stream = Stream(printer, {o.colour});
      EXPECT_GT(InkOf(printer, stream).coloured, 0u);
      EXPECT_EQ(cvxtest::PjlSettings(stream)["RENDERMODE"], "COLOR");
      Run({"prefs", printer, "--set", "CVPrintInGrayScale=FALSE"});
    }
}

// A job that names only its quality keeps the colour of the settings it
// starts from: over settings kept in grey every quality prints in grey, and
// a job that asks for colour as well prints in colour. Over colour settings
// the draft quality prints in grey only on the raster printer, whose colour
// mode follows its quality group; the printers that plot keep colour.
TEST_F(GrayRoadsTest, AJobsQualityKeepsTheSettingsGrey) {
  for (const char* printer : kPrinters) {
    SCOPED_TRACE(printer);
    Run({"prefs", printer, "--page", "Color", "--choose", "Print In Grayscale=1"});
    for (const char* quality : {"PrintQuality=Normal", "PrintQuality=Best", "PrintQuality=Draft"}) {
      SCOPED_TRACE(quality);
      const std::string stream = Stream(printer, {quality});
      const Ink ink = InkOf(printer, stream);
      EXPECT_GT(ink.drawn, 0u);
      EXPECT_EQ(ink.coloured, 0u);
      EXPECT_EQ(cvxtest::PjlSettings(stream)["RENDERMODE"], "GRAYSCALE");
    }
    std::string stream = Stream(printer, {"PrintQuality=Normal", "ColorMode=24bpp"});
    EXPECT_GT(InkOf(printer, stream).coloured, 0u);
    EXPECT_EQ(cvxtest::PjlSettings(stream)["RENDERMODE"], "COLOR");

    Run({"prefs", printer, "--set", "CVPrintInGrayScale=FALSE"});
    const bool raster = std::string(printer) == "CVX Raster";
    stream = Stream(printer, {"PrintQuality=Draft"});
    EXPECT_EQ(InkOf(printer, stream).coloured > 0, !raster);
    EXPECT_EQ(cvxtest::PjlSettings(stream)["RENDERMODE"], raster ? "GRAYSCALE" : "COLOR");
    EXPECT_EQ(cvxtest::PjlSettings(stream)["PRINTQUALITY"], "DRAFT");
  }
}

}  // namespace
