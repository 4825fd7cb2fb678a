// The summary of the Printing Shortcuts page on the tool's road, on every
// sample printer whose sheet has the simplified page: each shortcut's items
// as `cvx prefs --page "Printing Shortcuts" --controls` lists them (and
// pictured), and each item set with `--choose LABEL=ENTRY`, kept with OK,
// read back from the job the next `cvx print` writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "commonrenderextn/render/tests/pcl_decoders.h"
#include "commonrenderextn/render/tests/streamdecoder.h"
#include "common/tests/testsupport.h"
#include "testsupport/pjl.h"
#include "testsupport/program.h"
#include "testsupport/system_folder.h"

namespace summaryroad {
namespace {

namespace fs = std::filesystem;

// The sides a stream prints, whoever makes the copies: a raster stream's
// (the raster model's) raster blocks, a vector stream's page ends ("PG;")
// with their replots ("RP n"), each times the job's PJL copy count.
std::vector<long> PrintsPerSide(const std::string& printer, const std::string& stream) {
  const long copies = std::max(1L, cvxtest::PjlNumber(stream, "COPIES"));
  std::vector<long> prints;
  if (printer == "CVX Raster") {
    for (const pcltest::PclItem& it : pcltest::ParsePcl(cvxtest::LanguageBody(stream).value_or("")))
      if (it.key == "*rA") prints.push_back(copies);
    return prints;
  }
  for (const std::string& t : streamtest::Decode(stream, streamtest::Mode::PJL)) {
    if (t == "PG;") prints.push_back(copies);
    if (t.rfind("RP", 0) == 0 && !prints.empty()) prints.back() = copies * (1 + std::strtol(t.c_str() + 2, nullptr, 10));
  }
  return prints;
}
long SidesPrinted(const std::string& printer, const std::string& stream) {
  long n = 0;
  for (long p : PrintsPerSide(printer, stream)) n += p;
  return n;
}

class SummaryRoad : public ::testing::Test {
 protected:
  cvxtest::ProgramRun Cvx(std::vector<std::string> args) {
    args.insert(args.begin(), {cvxtest::BuildProgram("cvx"), "--root=" + scratch_.path() + "/system"});
    return cvxtest::RunProgram(args, scratch_.path());
  }
  // Two pages printed on the printer with its defaults; the stream.
  std::string Printed(const std::string& printer) {
    const std::string out = scratch_.path() + "/job" + std::to_string(++jobs_) + ".prn";
    const std::string doc = cvtest::SourceDir() + "/models/documents/shapes.emf";
    cvxtest::ProgramRun printed = Cvx({"print", printer, doc, doc, "-o", out});
    EXPECT_EQ(printed.status, 0) << printed.err;
    std::ifstream in(out, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The summary items `cvx prefs --controls` lists on the page: each
  // label's text (without "&" and ":") with the text of the control after
  // it (a drop-down's selected entry, the Copies edit's number).
  static std::map<std::string, std::string> ShownItems(const std::string& out) {
    std::map<std::string, std::string> items;
    std::vector<std::pair<std::string, std::string>> rows;  // class, text
    size_t at = out.find("controls (id class");
    if (at == std::string::npos) return items;
    at = out.find('\n', at) + 1;
    while (at < out.size() && out.compare(at, 2, "  ") == 0) {
      const size_t end = out.find('\n', at);
      const std::string line = out.substr(at + 2, end - at - 2);
      at = end + 1;
      std::vector<std::string> fields;
      size_t p = 0;
      for (int i = 0; i < 6 && p != std::string::npos; ++i) {
        const size_t q = line.find(' ', p);
        fields.push_back(line.substr(p, q - p));
        p = q == std::string::npos ? q : q + 1;
      }
      if (fields.size() < 6 || p == std::string::npos) continue;
      const int id = std::atoi(fields[0].c_str());
      std::string text = line.substr(p);
      if (text.size() >= 2) text = text.substr(1, text.size() - 2);
      if ((id >= 500 && id < 560) || id == 608 || id == 655) rows.emplace_back(fields[1], text);
    }
    for (size_t i = 0; i + 1 < rows.size(); ++i) {
      if (rows[i].first != "Static") continue;
      std::string label = rows[i].second;
      label.erase(std::remove(label.begin(), label.end(), '&'), label.end());
      if (!label.empty() && label.back() == ':') label.pop_back();
      if (rows[i + 1].first == "ComboBox" || rows[i + 1].first == "Edit") items[label] = rows[i + 1].second;
    }
    return items;
  }

  cvxtest::TempFolder scratch_{"cvx-summary-road"};
  int jobs_ = 0;
};

const char* const kPrinters[] = {"CVX Office", "CVX Raster", "CVX Wide Format"};

// Every shortcut of every simplified sample printer shows its items with
// the shortcut's own choices (the printers share the shortcuts of their
// helper document); pictured into the build folder. The roll printer, which
// prints on one side, does not offer the two-sided shortcut.
TEST_F(SummaryRoad, EveryShortcutShowsItsItemsOnEachPrinter) {
  using Items = std::map<std::string, std::string>;
  const std::vector<std::pair<std::string, Items>> shortcuts = {
      {"General Everyday Printing",
       {{"Paper type", "Plain Paper"}, {"Print quality", "Normal"}, {"Print on both sides", "None"}}},
      {"Two-sided (Duplex) Printing",
       {{"Print on both sides", "Flip on Long Edge"}, {"Paper type", "Plain Paper"}, {"Print quality", "Normal"}}},
      {"Photo Printing",
       {{"Paper type", "Photo Paper, Glossy"}, {"Print quality", "Best"}, {"Color options", "Color"}}},
      {"Envelopes", {{"Paper size", "Envelope #10"}}},
      {"Fast Draft Printing",
       {{"Print quality", "Fast Draft"},
        {"Paper type", "Plain Paper"},
        {"Print on both sides", "None"},
        {"Pages per sheet", "1 page per sheet"},
        {"Print in grayscale", "Off"},
        {"Copies", "1"}}},
  };
  const std::string dir = cvtest::BuildLibDir() + "/..";
  for (const char* printer : kPrinters) {
    for (const auto& [shortcut, items] : shortcuts) {
      SCOPED_TRACE(std::string(printer) + ": " + shortcut);
      std::string png = std::string(printer) + "_" + shortcut.substr(0, shortcut.find(' '));
      std::replace(png.begin(), png.end(), ' ', '_');
      png = dir + "/cvx_summary_" + png + ".png";
      fs::remove(png);
      cvxtest::ProgramRun run = Cvx({"prefs", printer, "--quickset", shortcut, "--page", "Printing Shortcuts",
                                     "--controls", "--png", png});
      if (std::string(printer) == "CVX Wide Format" && shortcut == "Two-sided (Duplex) Printing") {
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.err.find("the sheet offers no quick set \"Two-sided (Duplex) Printing\""), std::string::npos)
            << run.err;
        continue;
      }
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(ShownItems(run.out), items) << run.out;
      EXPECT_TRUE(fs::exists(png));
    }
  }
}

// Each item set on the page of each simplified sample printer reaches the
// next job: paper type, quality, two-sided with its binding (on the printers
// that print on both sides), the paper (its
// width and length in 1/720 inch in the job header), grayscale, pages per
// sheet (two pages on one side) and copies (two pages twice: four sides).
class SummaryRoadOnPrinter : public SummaryRoad, public ::testing::WithParamInterface<const char*> {};

TEST_P(SummaryRoadOnPrinter, EachItemSetReachesTheNextJob) {
  const char* const printer = GetParam();
  struct Case {
    const char* shortcut;
    const char* choice;
    std::function<void(const std::string& printer, const std::string& stream)> check;
  };
  auto header = [](const std::string& s) { return cvxtest::PjlSettings(s); };
  // the vector models name the render mode in the job header; the raster
  // model's render mode is the bit depth its print-quality group sends the
  // raster in, and its grayscale is the raster itself: every inked pixel a
  // gray
  auto printsInGray = [&](const std::string& printer, const std::string& s) {
    if (printer == "CVX Raster") {
      const pcltest::RasterInk ink = pcltest::RasterInkOf(s);
      EXPECT_GT(ink.inked, 0u);
      EXPECT_EQ(ink.coloured, 0u);
    } else {
      EXPECT_EQ(header(s)["RENDERMODE"], "GRAYSCALE");
    }
  };
  const Case cases[] = {
      {"General Everyday Printing", "Paper type=Premium Inkjet Paper",
       [&](const std::string& printer, const std::string& s) {
         // the vector model names the paper type in the job header, the
         // raster model sends PCL's media-type command (2: premium)
         if (printer == "CVX Raster") {
           EXPECT_NE(s.find("\x1b&l2M"), std::string::npos);
         } else {
           EXPECT_EQ(header(s)["MEDIATYPE"], "PREMIUM");
         }
         // a paper of the gloss enhancer's groups, chosen here, turns it
         // on for the whole page
         EXPECT_EQ(header(s)["GLOSSENHANCER"], "WHOLEPAGE");
       }},
      {"General Everyday Printing", "Print quality=Best",
       [&](const std::string&, const std::string& s) { EXPECT_EQ(header(s)["PRINTQUALITY"], "BEST"); }},
      {"General Everyday Printing", "Print on both sides=Flip on Short Edge",
       [&](const std::string&, const std::string& s) {
         EXPECT_EQ(header(s)["DUPLEX"], "ON");
         EXPECT_EQ(header(s)["BINDING"], "SHORTEDGE");
       }},
      // Envelope DL, 110 x 220 mm: 3118 x 6236 in 1/720 inch
      {"Envelopes", "Paper size=Envelope DL",
       [&](const std::string&, const std::string& s) {
         EXPECT_NEAR(cvxtest::PjlNumber(s, "PAPERWIDTH"), 3118, 2);
         EXPECT_NEAR(cvxtest::PjlNumber(s, "PAPERLENGTH"), 6236, 2);
       }},
      {"Fast Draft Printing", "Print in grayscale=On", printsInGray},
      // the photo shortcut prints in colour at the best quality, also
      // right after a grayscale was chosen (it went with the shortcut
      // picked since); on the raster model every inked pixel is not a gray
      {"Photo Printing", "Paper type=Photo Paper, Glossy",
       [&](const std::string& printer, const std::string& s) {
         EXPECT_EQ(header(s)["PRINTQUALITY"], "BEST");
         EXPECT_EQ(header(s)["RENDERMODE"], "COLOR");
         if (printer == "CVX Raster") {
           EXPECT_GT(pcltest::RasterInkOf(s).coloured, 0u);
         }
       }},
      // the photo shortcut's colour options: grayscale prints in gray, as
      // the grayscale item does
      {"Photo Printing", "Color options=Grayscale",
       [&](const std::string& printer, const std::string& s) {
         EXPECT_EQ(header(s)["PRINTQUALITY"], "BEST");
         printsInGray(printer, s);
       }},
      {"Fast Draft Printing", "Pages per sheet=2 pages per sheet",
       [&](const std::string& printer, const std::string& s) {
         EXPECT_EQ(SidesPrinted(printer, s), 1);
         // the raster model's draft quality group sends its raster in gray
         if (printer == "CVX Raster") {
           const pcltest::RasterInk ink = pcltest::RasterInkOf(s);
           EXPECT_GT(ink.inked, 0u);
           EXPECT_EQ(ink.coloured, 0u);
         }
       }},
      {"Fast Draft Printing", "Copies=2",
       [&](const std::string& printer, const std::string& s) {
         EXPECT_EQ(SidesPrinted(printer, s), 4);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(printer) + ": " + c.shortcut + ", " + c.choice);
    // the shortcut as it stands, then the item set on its page
    ASSERT_EQ(Cvx({"prefs", printer, "--quickset", "Photo Printing"}).status, 0);
    cvxtest::ProgramRun run = Cvx({"prefs", printer, "--quickset", c.shortcut, "--page", "Printing Shortcuts",
                                   "--choose", c.choice});
    // (the roll printer prints on one side: its list offers no other)
    if (std::string(printer) == "CVX Wide Format" && std::string(c.choice).rfind("Print on both sides=", 0) == 0) {
      EXPECT_NE(run.status, 0);
      EXPECT_NE(run.err.find("takes no \"Flip on Short Edge\""), std::string::npos) << run.err;
      continue;
    }
    ASSERT_EQ(run.status, 0) << run.err;
    c.check(printer, Printed(printer));
  }
}

// The envelope shortcut's quality slider, moved on the page to each of its
// three positions (Speed to Quality), prints the quality group's quality of
// that position's standard quality: Draft (the draft group, whose raster
// the raster model sends in gray), the printer's Normal (no quality line
// in the job header), Best. The sheet opened again shows the thumb at that
// position (Best stood in the middle).
TEST_P(SummaryRoadOnPrinter, EachQualitySliderPositionPrintsItsQuality) {
  const char* const printer = GetParam();
  struct Case {
    const char* position;
    const char* quality;  // the job header's PRINTQUALITY, empty when none
    bool gray;            // the raster model's raster in gray
  };
  const Case cases[] = {{"0", "DRAFT", true}, {"1", "", false}, {"2", "BEST", false}};
  {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(printer) + ": position " + c.position);
      ASSERT_EQ(Cvx({"prefs", printer, "--quickset", "Photo Printing"}).status, 0);
      cvxtest::ProgramRun run = Cvx({"prefs", printer, "--quickset", "Envelopes", "--page", "Printing Shortcuts",
                                     "--choose", std::string("Print quality=") + c.position});
      ASSERT_EQ(run.status, 0) << run.err;
      const std::string s = Printed(printer);
      std::map<std::string, std::string> header = cvxtest::PjlSettings(s);
      EXPECT_EQ(header.count("PRINTQUALITY") ? header["PRINTQUALITY"] : "", c.quality);
      if (printer == std::string("CVX Raster")) {
        const pcltest::RasterInk ink = pcltest::RasterInkOf(s);
        EXPECT_GT(ink.inked, 0u);
        EXPECT_EQ(ink.coloured == 0, c.gray);
      }
      cvxtest::ProgramRun again = Cvx({"prefs", printer, "--page", "Printing Shortcuts", "--controls"});
      ASSERT_EQ(again.status, 0) << again.err;
      const size_t slider = again.out.find(" msctls_trackbar32 ");
      ASSERT_NE(slider, std::string::npos) << again.out;
      const std::string line = again.out.substr(slider, again.out.find('\n', slider) - slider);
      EXPECT_NE(line.find(std::string("\"position ") + c.position + " (0 to 2)\""), std::string::npos) << line;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, SummaryRoadOnPrinter, ::testing::ValuesIn(kPrinters));

}  // namespace
}  // namespace summaryroad
