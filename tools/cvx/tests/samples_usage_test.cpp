// cvx on the sample printers: the large-format printer's roll choices kept
// through the preferences reach the next job, and every command tells its
// usage.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "testsupport/pjl.h"
#include "testsupport/program.h"
#include "testsupport/system_folder.h"

namespace {

class SamplesUsageTest : public ::testing::Test {
 protected:
  cvxtest::ProgramRun Cvx(std::vector<std::string> args) {
    args.insert(args.begin(), {cvxtest::BuildProgram("cvx"), "--root=" + scratch_.path() + "/system"});
    return cvxtest::RunProgram(args, scratch_.path());
  }

  cvxtest::TempFolder scratch_{"cvx-samples-usage"};
};

TEST_F(SamplesUsageTest, EveryCommandTellsItsUsage) {
  cvxtest::ProgramRun help = Cvx({"help"});
  ASSERT_EQ(help.status, 0) << help.err;
  std::istringstream in(help.out);
  std::string line;
  int commands = 0;
  while (std::getline(in, line)) {
    EXPECT_LE(line.size(), 80u) << "wider than a terminal: " << line;
    // A command's usage starts two columns in; what wraps or explains it
    // starts further in.
    if (line.rfind("  ", 0) != 0 || line[2] == ' ') continue;
    std::istringstream words(line);
    std::string name;
    words >> name;
    cvxtest::ProgramRun usage = Cvx({name, "--help"});
    EXPECT_EQ(usage.status, 0) << name << ": " << usage.err;
    EXPECT_EQ(usage.out.rfind("usage: cvx " + name, 0), 0u) << usage.out;
    ++commands;
  }
  EXPECT_GT(commands, 10);
}

// The large-format sample's roll and its roll choices, kept as its
// defaults through the preferences, are what the next job asks the printer
// for.
TEST_F(SamplesUsageTest, TheWideFormatPrintersRollChoicesReachTheJob) {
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
