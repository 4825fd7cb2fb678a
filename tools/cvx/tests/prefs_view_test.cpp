// cvx prefs as a window onto the sheet: a page shown by its title and
// pictured, the controls it shows listed with their places, a button's
// dialog pictured and listed, the quick sets the sheet offers, and every
// command's --help.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/pjl.h"
#include "testsupport/program.h"
#include "testsupport/system_folder.h"

namespace {

namespace fs = std::filesystem;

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
  // by id as well
  cvxtest::ProgramRun byId = Cvx({"prefs", "CVX Workgroup", "--page", "Paper/Quality", "--press", "492", "--controls"});
  ASSERT_EQ(byId.status, 0) << byId.err;
  EXPECT_NE(byId.out.find("\nshown: dialog \"Custom Paper Size\"\n"), std::string::npos) << byId.out;
}

TEST_F(PrefsViewTest, WhatTheSheetDoesNotHaveIsRefusedInWords) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--page", "Nowhere"}, "the sheet has no page \"Nowhere\" (its pages: Advanced, "},
      {{"--page", "Output", "--press", "Nothing", "--png", "x.png"}, "the page \"Output\" shows no control \"Nothing\""},
      {{"--press", "Custom..."}, "--press shows a dialog: give --png FILE, --controls or both"},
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

// The listing names the quick sets of the sheet's Printing Shortcuts page;
// one picked there is named as applied.
TEST_F(PrefsViewTest, TheQuickSetsAreListedByName) {
  cvxtest::ProgramRun run = Cvx({"prefs", "CVX Office"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto sets = Section(run.out, "quick sets");
  ASSERT_FALSE(sets.empty()) << run.out;
  cvxtest::ProgramRun picked = Cvx({"prefs", "CVX Office", "--quickset", sets.front()});
  ASSERT_EQ(picked.status, 0) << picked.err;
  EXPECT_NE(picked.out.find("quick set \"" + sets.front() + "\" applied"), std::string::npos) << picked.out;
}

TEST_F(PrefsViewTest, EveryCommandTellsItsUsage) {
  cvxtest::ProgramRun help = Cvx({"help"});
  ASSERT_EQ(help.status, 0) << help.err;
  std::istringstream in(help.out);
  std::string line;
  int commands = 0;
  while (std::getline(in, line)) {
    if (line.rfind("  ", 0) != 0) continue;
    std::istringstream words(line);
    std::string name;
    words >> name;
    cvxtest::ProgramRun usage = Cvx({name, "--help"});
    EXPECT_EQ(usage.status, 0) << name << ": " << usage.err;
    EXPECT_EQ(usage.out.rfind("usage: cvx " + name, 0), 0u) << usage.out;
    ++commands;
  }
  EXPECT_GT(commands, 10);
  cvxtest::ProgramRun prefs = Cvx({"prefs", "--help"});
  for (const char* option : {"--page TITLE", "--png FILE", "--press CONTROL", "--controls"})
    EXPECT_NE(prefs.out.find(option), std::string::npos) << option << "\n" << prefs.out;
}

// The large-format sample's roll and its roll choices, kept as its
// defaults through the preferences, are what the next job asks the printer
// for.
TEST_F(PrefsViewTest, TheWideFormatPrintersRollChoicesReachTheJob) {
  cvxtest::ProgramRun kept = Cvx({"prefs", "CVX Wide Format", "--set", "InputBin=Roll2", "--set",
                                  "CVDisableAutoCutter=TRUE", "--set", "CVEnableCropLines=True"});
  ASSERT_EQ(kept.status, 0) << kept.err;
  const std::string output = scratch_.path() + "/roll.prn";
  cvxtest::ProgramRun job = Cvx({"print", "CVX Wide Format", cvxtest::SourceDir() + "/models/documents/shapes.emf",
                                 "-o", output});
  ASSERT_EQ(job.status, 0) << job.err;
  auto settings = cvxtest::PjlSettings(cvxtest::ReadAll(output));
  EXPECT_EQ(settings["MEDIASOURCE"], "ROLL2");
  EXPECT_EQ(settings["AUTOCUT"], "OFF");
  EXPECT_EQ(settings["CROPMARKS"], "ON");
  EXPECT_EQ(settings["SAVEROLLPAPER"], "OFF");
}

}  // namespace
