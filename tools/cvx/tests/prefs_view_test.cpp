// cvx prefs as a window onto the sheet: a page shown by its title and
// pictured, the controls it shows listed with their places, a button's
// dialog pictured and listed, the quick sets the sheet offers, and the help
// that names these options.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/pjl.h"
#include "testsupport/png_reader.h"
#include "testsupport/program.h"
#include "testsupport/system_folder.h"

namespace {

namespace fs = std::filesystem;

// The columns of a sheet's picture where its raised tab stands: in the
// band between the caption and the page, the tab whose top edge is highest.
// Its middle column; -1 when no tab stands above the others.
int RaisedTabMiddle(const cvxtest::PngPicture& p) {
  auto face = p.at(p.width - 15, 45);
  auto differs = [&](int x, int y) {
    const auto& c = p.at(x, y);
    for (int k = 0; k < 3; ++k)
      if (std::abs(int(c[k]) - int(face[k])) > 8) return true;
    return false;
  };
  // the first row below the caption
  int start = 0;
  while (start < 80 && differs(p.width / 2, start)) ++start;
  std::vector<int> top(size_t(p.width), 1000);
  int highest = 1000;
  for (int x = 8; x < p.width - 8; ++x) {
    for (int y = start; y < start + 60 && y < p.height; ++y)
      if (differs(x, y)) {
        top[size_t(x)] = y;
        break;
      }
    highest = std::min(highest, top[size_t(x)]);
  }
  int first = -1, last = -1;
  for (int x = 0; x < p.width; ++x)
    if (top[size_t(x)] == highest) {
      if (first < 0) first = x;
      last = x;
    }
  // the other tabs stand lower
  int lower = 0;
  for (int x = 0; x < p.width; ++x) lower += top[size_t(x)] > highest && top[size_t(x)] < highest + 6;
  return first < 0 || lower == 0 ? -1 : (first + last) / 2;
}


class PrefsViewTest : public ::testing::Test {
 protected:
  cvxtest::ProgramRun Cvx(std::vector<std::string> args) {
    args.insert(args.begin(), {cvxtest::BuildProgram("cvx"), "--root=" + scratch_.path() + "/system"});
    return cvxtest::RunProgram(args, scratch_.path());
  }
  // The lines of a section of the listing ("controls ...", "quick sets").
  static std::vector<std::string> Section(const std::string& out, const std::string& head) {
    std::vector<std::string> lines;
    std::istringstream in(out.substr(std::min(out.size(), out.find("\n" + head) + 1)));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line) && line.rfind("  ", 0) == 0) lines.push_back(line.substr(2));
    return lines;
  }

  cvxtest::TempFolder scratch_{"cvx-prefs-view"};
};

TEST_F(PrefsViewTest, APageIsShownPicturedAndItsControlsListed) {
  const std::string png = scratch_.path() + "/output.png";
  cvxtest::ProgramRun run = Cvx({"prefs", "CVX Workgroup", "--page", "Output", "--png", png, "--controls"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\nshown: page \"Output\"\n"), std::string::npos) << run.out;
  EXPECT_GT(fs::file_size(png), 1000u);
  // one line a control: id, class, four numbers, its text in quotes
  const auto controls = Section(run.out, "controls (id class left top right bottom \"text\")");
  ASSERT_FALSE(controls.empty()) << run.out;
  bool staple = false;
  for (const std::string& line : controls) {
    std::istringstream in(line);
    int id = 0;
    std::string cls;
    long l = 0, t = 0, r = 0, b = 0;
    ASSERT_TRUE(in >> id >> cls >> l >> t >> r >> b) << line;
    EXPECT_LE(l, r) << line;
    EXPECT_LE(t, b) << line;
    EXPECT_EQ(line.back(), '"') << line;
    if (id == 445 && cls == "ComboBox") staple = true;
  }
  EXPECT_TRUE(staple) << "the staple list is not among the Output page's controls";
}

TEST_F(PrefsViewTest, APressedButtonsDialogIsListedAndClosedUnchanged) {
  cvxtest::ProgramRun run = Cvx({"prefs", "CVX Workgroup", "--page", "paper/quality", "--press", "Custom...",
                                 "--controls"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\nshown: dialog \"Custom Paper Size\"\n"), std::string::npos) << run.out;
  const auto controls = Section(run.out, "controls (id class left top right bottom \"text\")");
  bool ok = false;
  for (const std::string& line : controls) ok |= line.rfind("1 Button ", 0) == 0;
  EXPECT_TRUE(ok) << run.out;
  // the sheet gives back what it would without the dialog
  cvxtest::ProgramRun plain = Cvx({"prefs", "CVX Workgroup"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(Section(run.out, "settings"), Section(plain.out, "settings"));
  // by id as well, pictured
  const std::string png = scratch_.path() + "/custom.png";
  cvxtest::ProgramRun byId =
      Cvx({"prefs", "CVX Workgroup", "--page", "Paper/Quality", "--press", "492", "--png", png});
  ASSERT_EQ(byId.status, 0) << byId.err;
  EXPECT_NE(byId.out.find("\nshown: dialog \"Custom Paper Size\"\n"), std::string::npos) << byId.out;
  EXPECT_GT(fs::file_size(png), 1000u);
}

// A button that answers in a message box: the press shows the box, listed
// with its text (tabs as blanks, lines joined by " / "), and the command
// goes on; the box has no picture.
TEST_F(PrefsViewTest, APressThatShowsAMessageBoxListsIt) {
  const std::string png = scratch_.path() + "/resolution.png";
  cvxtest::ProgramRun run =
      Cvx({"prefs", "CVX Office", "--page", "Features", "--press", "Resolution", "--controls", "--png", png});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("message box Resolution: Black render dpi: 600 x 600 / Color input dpi: 300 x 300 / "
                         "Color output: 600 x 600 -> OK\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\nshown: message box \"Resolution\"\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\npicture: none, a message box is shown as its text (above)\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("\ncontrols ("), std::string::npos) << run.out;
  EXPECT_FALSE(fs::exists(png));
}

TEST_F(PrefsViewTest, WhatTheSheetDoesNotHaveIsRefusedInWords) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--page", "Nowhere"}, "the sheet has no page \"Nowhere\" (its pages: Advanced, "},
      {{"--page", "Output", "--press", "Nothing", "--png", "x.png"}, "the page \"Output\" shows no control \"Nothing\""},
      {{"--press", "Custom..."}, "--press shows a dialog: give --png FILE, --controls or both"},
      // a person cannot press a button the page greys
      {{"--page", "Color", "--choose", "Print In Grayscale=1", "--press", "More color options...", "--controls"},
       "the control \"More color options...\" of the page \"Color\" is disabled"},
      {{"--page", ""}, "--page wants the title of a page"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"prefs", "CVX Workgroup"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    cvxtest::ProgramRun run = Cvx(args);
    EXPECT_EQ(run.status, 1) << c.error;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
  }
}

// Every page each sample printer's sheet lists is pictured by cvx prefs
// --page, its tab raised: from page to page the raised tab stands further
// right. A page of the preferences with a logo holder (control 111) shows
// the package's wordmark there, in its ink over its rule; the others show
// none (the device services page draws its own picture in its 111).
TEST_F(PrefsViewTest, EveryPageOfEverySamplePrinterIsPicturedWithItsTabRaised) {
  const std::array<uint8_t, 3> kLogoInk = {0x1F, 0x3A, 0x70}, kLogoRule = {0x7A, 0x8A, 0xA8};
  for (const char* printer : {"CVX Office", "CVX Raster", "CVX Workgroup", "CVX Wide Format"}) {
    cvxtest::ProgramRun listing = Cvx({"prefs", printer});
    ASSERT_EQ(listing.status, 0) << listing.err;
    const auto pages = Section(listing.out, "pages");
    ASSERT_GE(pages.size(), 4u) << listing.out;
    int previous = -1;
    for (const std::string& page : pages) {
      SCOPED_TRACE(std::string(printer) + ", " + page);
      const std::string png = scratch_.path() + "/page.png";
      cvxtest::ProgramRun run = Cvx({"prefs", printer, "--page", page, "--png", png, "--controls"});
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_NE(run.out.find("\nshown: page \"" + page + "\"\n"), std::string::npos) << run.out;
      cvxtest::PngPicture picture;
      std::string why;
      ASSERT_TRUE(cvxtest::ReadPng(png, &picture, &why)) << why;
      const int middle = RaisedTabMiddle(picture);
      EXPECT_GT(middle, previous);
      previous = middle;
      const bool holder = page != "Services" && run.out.find("\n  111 Static ") != std::string::npos;
      const long ink = std::count(picture.px.begin(), picture.px.end(), kLogoInk);
      const long rule = std::count(picture.px.begin(), picture.px.end(), kLogoRule);
      EXPECT_EQ(rule > 0, holder) << ink << " ink and " << rule << " rule pixels";
      if (holder) {
        EXPECT_GT(ink, rule) << "the letters over the rule";
      }
    }
  }
}

// The listing names the quick sets the sheet offers, as its Printing
// Shortcuts page lists them, the selected one marked; one picked there is
// named as applied and shows selected in the next listing.
TEST_F(PrefsViewTest, TheQuickSetsAreListedByName) {
  cvxtest::ProgramRun run = Cvx({"prefs", "CVX Office"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto sets = Section(run.out, "printing shortcuts");
  ASSERT_GE(sets.size(), 2u) << run.out;
  const std::string picked = sets[1];
  ASSERT_EQ(picked.find("(selected)"), std::string::npos) << run.out;
  cvxtest::ProgramRun applied = Cvx({"prefs", "CVX Office", "--quickset", picked});
  ASSERT_EQ(applied.status, 0) << applied.err;
  EXPECT_NE(applied.out.find("\nquick set \"" + picked + "\" applied\n"), std::string::npos) << applied.out;
  cvxtest::ProgramRun again = Cvx({"prefs", "CVX Office"});
  ASSERT_EQ(again.status, 0) << again.err;
  const auto after = Section(again.out, "printing shortcuts");
  EXPECT_NE(std::find(after.begin(), after.end(), picked + "  (selected)"), after.end()) << again.out;
}

// Of pure black and white and sepia chosen one after the other on the
// Color page, the last is the one the settings keep: its colour options
// and sepia switch, and nothing of the one before.
TEST_F(PrefsViewTest, TheLastOfPureBlackAndSepiaChosenIsKept) {
  const struct {
    const char *first, *last;
    std::vector<std::string> kept;
  } cases[] = {
      {"Print in pure black and white=1", "Print In Sepia=1", {"CVColorOptions=Color", "CVPrintInSepia=On"}},
      {"Print In Sepia=1", "Print in pure black and white=1", {"CVColorOptions=PureBlack", "CVPrintInSepia=Off"}},
  };
  for (const char* printer : {"CVX Office", "CVX Wide Format"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(printer) + ": " + c.last);
      cvxtest::ProgramRun run = Cvx({"prefs", printer, "--page", "Color", "--choose", c.first, "--choose", c.last});
      ASSERT_EQ(run.status, 0) << run.err;
      const auto settings = Section(run.out, "settings");
      for (const std::string& kept : c.kept)
        EXPECT_NE(std::find(settings.begin(), settings.end(), kept), settings.end()) << kept << "\n" << run.out;
    }
  }
}

TEST_F(PrefsViewTest, TheHelpNamesTheViewOptions) {
  cvxtest::ProgramRun prefs = Cvx({"prefs", "--help"});
  ASSERT_EQ(prefs.status, 0) << prefs.err;
  for (const char* option : {"--page TITLE", "--png FILE", "--press CONTROL", "--controls", "--quickset NAME"})
    EXPECT_NE(prefs.out.find(option), std::string::npos) << option << "\n" << prefs.out;
}

}  // namespace

// A paper that offers extended margins in place of the Margins/Layout
// dialog brings the Extended Margins box onto the Paper/Quality page, with
// its caption, on the office and the large-format printer alike.
TEST_F(PrefsViewTest, ABoxAPaperBringsOntoThePaperPageShowsItsCaption) {
  for (const char* printer : {"CVX Workgroup", "CVX Wide Format"}) {
    SCOPED_TRACE(printer);
    cvxtest::ProgramRun run = Cvx({"prefs", printer, "--page", "Paper/Quality", "--choose", "439=A4", "--controls"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto controls = Section(run.out, "controls (id class left top right bottom \"text\")");
    const auto box = std::find_if(controls.begin(), controls.end(),
                                  [](const std::string& line) { return line.rfind("677 Button ", 0) == 0; });
    ASSERT_NE(box, controls.end()) << run.out;
    EXPECT_EQ(box->substr(box->find('"')), "\"&Extended Margins\"");
  }
}

// On the large-format printer the "Printed on" label follows the paper
// chosen in the Document Size list, and the list's "Oversize/Margins..."
// entry, which is no paper, opens the layout and margins dialog and leaves
// the list on the paper.
TEST_F(PrefsViewTest, TheWideFormatPaperPageFollowsTheDocumentSizeChosen) {
  const std::string a4 = "\"Printed on: 8.27 \xC3\x97 11.69 inches\"";
  const struct {
    const char* choice;
    const char* listed;
  } cases[] = {
      {"439=A4", "\"A4\""},
      {"439=Oversize/Margins...", "\"A4\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choice);
    cvxtest::ProgramRun run =
        Cvx({"prefs", "CVX Wide Format", "--page", "Paper/Quality", "--choose", c.choice, "--controls"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto controls = Section(run.out, "controls (id class left top right bottom \"text\")");
    auto text = [&](const std::string& head) {
      const auto it = std::find_if(controls.begin(), controls.end(),
                                   [&](const std::string& line) { return line.rfind(head, 0) == 0; });
      return it == controls.end() ? std::string("(not shown)") : it->substr(it->find('"'));
    };
    EXPECT_EQ(text("439 ComboBox "), c.listed);
    EXPECT_EQ(text("889 Static "), a4);
  }
}

// "Scale to paper size" on the Features page of the office printers offers
// the papers the printer prints on, and the job printed then comes out on
// the paper chosen there: A5 is 148 x 210 mm, and the job header gives the
// paper in 1/720 inch.
TEST_F(PrefsViewTest, TheFeaturesPageScalesToAPaperThePrinterPrintsOn) {
  const std::string doc = cvxtest::SourceDir() + "/models/documents/shapes.emf";
  for (const char* printer : {"CVX Office", "CVX Raster"}) {
    SCOPED_TRACE(printer);
    cvxtest::ProgramRun chosen = Cvx(
        {"prefs", printer, "--page", "Features", "--choose", "Scale to paper size=1", "--choose", "197=A5"});
    ASSERT_EQ(chosen.status, 0) << chosen.err;
    const std::string out = scratch_.path() + "/fit.prn";
    cvxtest::ProgramRun printed = Cvx({"print", printer, doc, "-o", out});
    ASSERT_EQ(printed.status, 0) << printed.err;
    const std::string stream = cvxtest::ReadAll(out);
    EXPECT_NEAR(cvxtest::PjlNumber(stream, "PAPERWIDTH") * 25.4 / 720, 148, 1);
    EXPECT_NEAR(cvxtest::PjlNumber(stream, "PAPERLENGTH") * 25.4 / 720, 210, 1);
  }
}
