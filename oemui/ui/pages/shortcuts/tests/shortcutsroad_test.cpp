// The Printing Shortcuts page on the tool's road, each step a `cvx`
// process of its own: a shortcut picked with `cvx prefs --quickset` and
// kept reaches the job `cvx print` writes (its job header read back); a
// custom shortcut saved by one `cvx prefs` is listed by the next, picked,
// and deleted by a third. The plain page of "CVX Workgroup" lists the same
// shortcuts in its drop-down, and one picked there prints as on the
// simplified page of "CVX Office".
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/tests/testsupport.h"
#include "testsupport/pjl.h"
#include "testsupport/program.h"
#include "testsupport/system_folder.h"

namespace {

class ShortcutsToolRoad : public ::testing::Test {
 protected:
  cvxtest::ProgramRun Cvx(std::vector<std::string> args) {
    args.insert(args.begin(), {cvxtest::BuildProgram("cvx"), "--root=" + scratch_.path() + "/system"});
    return cvxtest::RunProgram(args, scratch_.path());
  }
  // The job header of a job of `pages` pages (a one-page job prints on one
  // side whatever the settings).
  std::map<std::string, std::string> PrintedHeader(const std::string& printer = "CVX Office", int pages = 1) {
    const std::string out = scratch_.path() + "/job" + std::to_string(++jobs_) + ".prn";
    std::vector<std::string> args = {"print", printer};
    for (int i = 0; i < pages; ++i) args.push_back(cvtest::SourceDir() + "/models/documents/shapes.emf");
    args.insert(args.end(), {"-o", out});
    cvxtest::ProgramRun printed = Cvx(args);
    EXPECT_EQ(printed.status, 0) << printed.err;
    std::ifstream in(out, std::ios::binary);
    return cvxtest::PjlSettings(std::string(std::istreambuf_iterator<char>(in), {}));
  }
  // The "printing shortcuts" lines `cvx prefs` wrote.
  static std::vector<std::string> Listed(const std::string& out) {
    std::vector<std::string> lines;
    size_t at = out.find("printing shortcuts\n");
    if (at == std::string::npos) return lines;
    at += 19;
    while (at < out.size() && out.compare(at, 2, "  ") == 0) {
      const size_t end = out.find('\n', at);
      lines.push_back(out.substr(at + 2, end - at - 2));
      at = end + 1;
    }
    return lines;
  }

  cvxtest::TempFolder scratch_{"cvx-shortcuts-road"};
  int jobs_ = 0;
};

TEST_F(ShortcutsToolRoad, PickedShortcutsPrintAndACustomShortcutLivesAcrossProcesses) {
  // the two-sided shortcut, then the photo shortcut, each kept with OK
  cvxtest::ProgramRun twoSided = Cvx({"prefs", "CVX Office", "--quickset", "Two-sided (Duplex) Printing"});
  ASSERT_EQ(twoSided.status, 0) << twoSided.err;
  std::map<std::string, std::string> header = PrintedHeader();
  EXPECT_EQ(header["DUPLEX"], "ON");
  EXPECT_EQ(header["BINDING"], "LONGEDGE");
  EXPECT_EQ(header["MEDIATYPE"], "PLAIN");
  cvxtest::ProgramRun photo = Cvx({"prefs", "CVX Office", "--quickset", "Photo Printing"});
  ASSERT_EQ(photo.status, 0) << photo.err;
  EXPECT_NE(photo.out.find("\n  MediaType=CV_PHOTO_GLOSSY\n"), std::string::npos) << photo.out;
  header = PrintedHeader();
  EXPECT_EQ(header["PRINTQUALITY"], "BEST");
  EXPECT_EQ(header["MEDIATYPE"], "GLOSSY");
  EXPECT_EQ(header["DUPLEX"], "OFF");

  // saved: from the two-sided shortcut with a setting changed on the
  // sheet's page of items (quiet printing)
  cvxtest::ProgramRun saved = Cvx({"prefs", "CVX Office", "--quickset", "Two-sided (Duplex) Printing", "--set",
                                   "CVQuietPrinting=TRUE", "--save-shortcut", "Two-sided Quiet"});
  ASSERT_EQ(saved.status, 0) << saved.err;
  EXPECT_NE(saved.out.find("printing shortcut \"Two-sided Quiet\" saved"), std::string::npos) << saved.out;
  const std::vector<std::string> withMine = {"General Everyday Printing", "Two-sided (Duplex) Printing",
                                             "Two-sided Quiet  (selected)", "Photo Printing", "Envelopes",
                                             "Fast Draft Printing"};
  EXPECT_EQ(Listed(saved.out), withMine);

  // the next process lists it, selected; another shortcut, then it again
  cvxtest::ProgramRun listed = Cvx({"prefs", "CVX Office", "--shortcuts"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(Listed(listed.out), withMine);
  ASSERT_EQ(Cvx({"prefs", "CVX Office", "--quickset", "Fast Draft Printing"}).status, 0);
  EXPECT_EQ(PrintedHeader()["PRINTQUALITY"], "FASTDRAFT");
  cvxtest::ProgramRun picked = Cvx({"prefs", "CVX Office", "--quickset", "Two-sided Quiet"});
  ASSERT_EQ(picked.status, 0) << picked.err;
  EXPECT_NE(picked.out.find("\n  CVQuietPrinting=TRUE\n"), std::string::npos) << picked.out;
  header = PrintedHeader();
  EXPECT_EQ(header.count("PRINTQUALITY"), 0u);
  EXPECT_EQ(header["DUPLEX"], "ON");

  // deleted by a third; a predefined shortcut cannot be
  cvxtest::ProgramRun deleted = Cvx({"prefs", "CVX Office", "--delete-shortcut", "Two-sided Quiet"});
  ASSERT_EQ(deleted.status, 0) << deleted.err;
  EXPECT_NE(deleted.out.find("message box"), std::string::npos) << deleted.out;
  cvxtest::ProgramRun after = Cvx({"prefs", "CVX Office", "--shortcuts"});
  ASSERT_EQ(after.status, 0) << after.err;
  for (const std::string& line : Listed(after.out)) EXPECT_EQ(line.find("Two-sided Quiet"), std::string::npos) << line;
  EXPECT_EQ(Listed(after.out).size(), 5u);
  cvxtest::ProgramRun refused = Cvx({"prefs", "CVX Office", "--delete-shortcut", "Envelopes"});
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.err.find("cannot be deleted"), std::string::npos) << refused.err;
}

// The plain page: the helper document's shortcuts in its drop-down, the
// first selected on a fresh printer; each shortcut picked there and kept
// with OK gives the next job the header the same shortcut gives on the
// simplified page. No custom shortcut can be saved on it.
TEST_F(ShortcutsToolRoad, AShortcutPickedOnThePlainPagePrintsAsOnTheSimplifiedOne) {
  cvxtest::ProgramRun listed = Cvx({"prefs", "CVX Workgroup", "--shortcuts"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(Listed(listed.out),
            (std::vector<std::string>{"General Everyday Printing  (selected)", "Two-sided (Duplex) Printing",
                                      "Photo Printing", "Envelopes", "Fast Draft Printing"}));
  struct Case {
    const char* shortcut;
    const char* duplex;
    const char* quality;  // null: the normal quality, none sent
    const char* media;
    long width, length;   // the paper in 1/720 inch
  };
  // Letter, 8.5 x 11 inches: 6120 x 7920; Envelope #10, 4.125 x 9.5
  // inches: 2970 x 6840
  const Case cases[] = {
      {"Two-sided (Duplex) Printing", "ON", nullptr, "PLAIN", 6120, 7920},
      {"Photo Printing", "OFF", "BEST", "GLOSSY", 6120, 7920},
      {"Fast Draft Printing", "OFF", "FASTDRAFT", "PLAIN", 6120, 7920},
      {"Envelopes", "OFF", nullptr, "PLAIN", 2970, 6840},
      {"General Everyday Printing", "OFF", nullptr, "PLAIN", 6120, 7920},
  };
  const std::string png = cvxtest::BuildDir() + "/cvxui_shortcuts_plain_page.png";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shortcut);
    std::vector<std::string> args = {"prefs", "CVX Workgroup", "--quickset", c.shortcut};
    if (std::string(c.shortcut) == "Two-sided (Duplex) Printing") args.insert(args.end(), {"--png", png});
    cvxtest::ProgramRun plain = Cvx(args);
    ASSERT_EQ(plain.status, 0) << plain.err;
    std::map<std::string, std::string> onPlain = PrintedHeader("CVX Workgroup");
    ASSERT_EQ(Cvx({"prefs", "CVX Office", "--quickset", c.shortcut}).status, 0);
    std::map<std::string, std::string> onSimplified = PrintedHeader("CVX Office");
    EXPECT_EQ(onPlain["DUPLEX"], c.duplex);
    EXPECT_EQ(onPlain.count("PRINTQUALITY") ? onPlain["PRINTQUALITY"] : "", c.quality ? c.quality : "");
    EXPECT_EQ(onPlain["MEDIATYPE"], c.media);
    EXPECT_NEAR(std::atol(onPlain["PAPERWIDTH"].c_str()), c.width, 2);
    EXPECT_NEAR(std::atol(onPlain["PAPERLENGTH"].c_str()), c.length, 2);
    for (const char* key : {"DUPLEX", "BINDING", "PRINTQUALITY", "MEDIATYPE", "PAPERWIDTH", "PAPERLENGTH"})
      EXPECT_EQ(onPlain.count(key) ? onPlain[key] : "-", onSimplified.count(key) ? onSimplified[key] : "-") << key;
  }
  EXPECT_TRUE(std::filesystem::exists(png)) << png;
  // a summary item changed on the plain page reaches the job
  cvxtest::ProgramRun changed = Cvx({"prefs", "CVX Workgroup", "--quickset", "Two-sided (Duplex) Printing", "--page",
                                     "Printing Shortcuts", "--choose", "Print quality=Best", "--choose",
                                     "Paper type=Premium Inkjet Paper", "--choose",
                                     "Print on both sides=Flip on Short Edge"});
  ASSERT_EQ(changed.status, 0) << changed.err;
  std::map<std::string, std::string> header = PrintedHeader("CVX Workgroup");
  EXPECT_EQ(header["PRINTQUALITY"], "BEST");
  EXPECT_EQ(header["DUPLEX"], "ON");
  EXPECT_EQ(header["BINDING"], "SHORTEDGE");
  EXPECT_EQ(header["MEDIATYPE"], "PREMIUM");
  cvxtest::ProgramRun refused = Cvx({"prefs", "CVX Workgroup", "--save-shortcut", "Mine"});
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.err.find("offers no Save As"), std::string::npos) << refused.err;
}

// A change on another page of the plain sheet (grayscale on its Color page)
// leaves the settings of no shortcut: the next sheet's Printing Shortcuts
// page shows the custom-settings notice in place of the summary, and the
// job prints in gray; picking a shortcut again brings its summary back.
TEST_F(ShortcutsToolRoad, TheCustomSettingsNoticeOfThePlainPage) {
  auto controls = [&](std::vector<std::string> args) {
    std::vector<std::string> all = {"prefs", "CVX Workgroup"};
    all.insert(all.end(), args.begin(), args.end());
    all.insert(all.end(), {"--page", "Printing Shortcuts", "--controls"});
    cvxtest::ProgramRun run = Cvx(all);
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
  };
  const std::string notice = "\"One or more custom settings have been selected from the other tabs.\"";
  std::string shown = controls({"--quickset", "Two-sided (Duplex) Printing"});
  EXPECT_EQ(shown.find(notice), std::string::npos) << shown;
  EXPECT_NE(shown.find("\"Print on &both sides:\""), std::string::npos) << shown;
  ASSERT_EQ(Cvx({"prefs", "CVX Workgroup", "--page", "Color", "--choose", "Print In Grayscale=1"}).status, 0);
  const std::string png = cvxtest::BuildDir() + "/cvxui_shortcuts_plain_custom.png";
  ASSERT_EQ(Cvx({"prefs", "CVX Workgroup", "--page", "Printing Shortcuts", "--png", png}).status, 0);
  shown = controls({});
  EXPECT_NE(shown.find(notice), std::string::npos) << shown;
  EXPECT_EQ(shown.find("\"Print on &both sides:\""), std::string::npos) << shown;
  std::map<std::string, std::string> header = PrintedHeader("CVX Workgroup", 2);
  EXPECT_EQ(header["RENDERMODE"], "GRAYSCALE");
  EXPECT_EQ(header["DUPLEX"], "ON");
  shown = controls({"--quickset", "Two-sided (Duplex) Printing"});
  EXPECT_EQ(shown.find(notice), std::string::npos) << shown;
  EXPECT_NE(shown.find("\"Print on &both sides:\""), std::string::npos) << shown;
}

// The quality slider of a shortcut stands in its item's place: its label
// level with the label of the item beside it (the paper size of the
// Envelopes shortcut), the trackbar under it level with that item's list.
TEST_F(ShortcutsToolRoad, TheQualitySliderLinesUpWithTheItemBesideIt) {
  const std::string png = cvxtest::BuildDir() + "/cvxui_shortcuts_envelopes_slider.png";
  cvxtest::ProgramRun shown = Cvx({"prefs", "CVX Office", "--quickset", "Envelopes", "--page", "Printing Shortcuts",
                                   "--controls", "--png", png});
  ASSERT_EQ(shown.status, 0) << shown.err;
  // the listed controls ("  id class left top right bottom "text""): the top
  // of the one of the class with the text
  auto top = [&](const std::string& cls, const std::string& text) {
    std::istringstream lines(shown.out);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream in(line);
      std::string id, kind;
      long left = 0, y = -1;
      if (!(in >> id >> kind >> left >> y) || kind != cls) continue;
      if (text.empty() || line.find("\"" + text + "\"") != std::string::npos) return y;
    }
    ADD_FAILURE() << "no " << cls << " \"" << text << "\" in\n" << shown.out;
    return -1L;
  };
  EXPECT_EQ(top("Static", "Print &quality:"), top("Static", "Paper si&ze:"));
  EXPECT_EQ(top("msctls_trackbar32", ""), top("ComboBox", "Envelope #10"));
}

// Brochure paper, which the duplex unit does not take, chosen on the page
// with two-sided printing is kept, and the next job is printed on it on
// both sides by hand as the driver prints such paper: one-sided sheets to
// the printer, the stack turned over between the fronts and the backs.
TEST_F(ShortcutsToolRoad, PaperTheDuplexUnitDoesNotTakeIsPrintedOnBothSidesByHand) {
  ASSERT_EQ(Cvx({"prefs", "CVX Office", "--quickset", "General Everyday Printing", "--page", "Printing Shortcuts",
                 "--choose", "Print on both sides=Flip on Short Edge"})
                .status,
            0);
  std::map<std::string, std::string> header = PrintedHeader("CVX Office", 2);
  EXPECT_EQ(header["MEDIATYPE"], "PLAIN");
  EXPECT_EQ(header["DUPLEX"], "ON");
  EXPECT_EQ(header["BINDING"], "SHORTEDGE");
  cvxtest::ProgramRun kept =
      Cvx({"prefs", "CVX Office", "--page", "Printing Shortcuts", "--choose", "Paper type=Brochure Paper, Matte"});
  ASSERT_EQ(kept.status, 0) << kept.err;
  header = PrintedHeader("CVX Office", 2);
  EXPECT_EQ(header["MEDIATYPE"], "MATTE");
  EXPECT_EQ(header["DUPLEX"], "OFF");
}

// The README's configuration on the raster printer locks two-sided
// printing: the page lists only the shortcuts that print on both sides (the
// others would change the locked setting), the two-sided shortcut's duplex
// item is greyed, so that a person cannot choose the other edge on it, and the
// next job stays two-sided. Unlocked, the same choice is taken.
TEST_F(ShortcutsToolRoad, AFeatureLockedByTheAdministratorIsGreyedAndNoShortcutChangesIt) {
  const std::string cfg = scratch_.path() + "/admin.cfg";
  std::ofstream(cfg) << "# comment lines start with \"#\"\n"
                        "[Printing]\n"
                        "PaperSize = A4\n"
                        "Duplex = TRUE ; Lock\n"
                        "Finishing\n"
                        "  Stapling = 1parallel\n"
                        "[Physical]\n"
                        "Memory = 64\n";
  cvxtest::ProgramRun imported = Cvx({"preconfig", "CVX Raster", cfg});
  ASSERT_EQ(imported.status, 0) << imported.err;
  const std::string png = cvxtest::BuildDir() + "/cvxui_shortcuts_locked_duplex.png";
  cvxtest::ProgramRun locked = Cvx({"prefs", "CVX Raster", "--quickset", "Two-sided (Duplex) Printing", "--page",
                                    "Printing Shortcuts", "--png", png, "--shortcuts"});
  ASSERT_EQ(locked.status, 0) << locked.err;
  for (const std::string& line : Listed(locked.out)) {
    EXPECT_EQ(line.find("General Everyday Printing"), std::string::npos) << line;
    EXPECT_EQ(line.find("Fast Draft Printing"), std::string::npos) << line;
  }
  cvxtest::ProgramRun chosen = Cvx({"prefs", "CVX Raster", "--quickset", "Two-sided (Duplex) Printing", "--page",
                                    "Printing Shortcuts", "--choose", "Print on both sides=Flip on Short Edge"});
  EXPECT_NE(chosen.status, 0);
  EXPECT_NE(chosen.err.find("\"Print on both sides\" of the page \"Printing Shortcuts\" is disabled"), std::string::npos)
      << chosen.err;
  std::map<std::string, std::string> header = PrintedHeader("CVX Raster", 2);
  EXPECT_EQ(header["DUPLEX"], "ON");
  EXPECT_EQ(header["BINDING"], "LONGEDGE");
  // the same choice on a printer without the lock
  ASSERT_EQ(Cvx({"prefs", "CVX Office", "--quickset", "Two-sided (Duplex) Printing", "--page", "Printing Shortcuts",
                 "--choose", "Print on both sides=Flip on Short Edge"})
                .status,
            0);
  EXPECT_EQ(PrintedHeader("CVX Office", 2)["BINDING"], "SHORTEDGE");
}

}  // namespace
