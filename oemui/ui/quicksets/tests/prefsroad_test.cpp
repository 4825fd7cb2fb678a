// Quick sets on the tool's road: a person picks a set on the Printing
// Shortcuts page of `cvx prefs` and presses OK; `cvx print` then prints with
// the stored defaults. The printer stream's job header is read back here.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "common/tests/testsupport.h"
#include "testsupport/pjl.h"
#include "testsupport/program.h"
#include "testsupport/system_folder.h"

namespace {


class QuickSetPrefsRoad : public ::testing::Test {
 protected:
  cvxtest::ProgramRun Cvx(std::vector<std::string> args) {
    args.insert(args.begin(), {cvxtest::BuildProgram("cvx"), "--root=" + scratch_.path() + "/system"});
    return cvxtest::RunProgram(args, scratch_.path());
  }
  // The job header of the sample document printed with the stored defaults.
  std::map<std::string, std::string> PrintedHeader() {
    std::string out = scratch_.path() + "/job" + std::to_string(++jobs_) + ".prn";
    cvxtest::ProgramRun printed =
        Cvx({"print", "CVX Office", cvtest::SourceDir() + "/models/documents/shapes.emf", "-o", out});
    EXPECT_EQ(printed.status, 0) << printed.err;
    std::ifstream in(out, std::ios::binary);
    return cvxtest::PjlSettings(std::string(std::istreambuf_iterator<char>(in), {}));
  }

  cvxtest::TempFolder scratch_{"cvx-quickset-prefs"};
  int jobs_ = 0;
};

TEST_F(QuickSetPrefsRoad, APickedSetIsStoredAndPrinted) {
  cvxtest::ProgramRun shown = Cvx({"prefs", "CVX Office"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  // the simplified sheet: the core's page of items, then Printing Shortcuts,
  // Features and Color (three places, so Finishing has none)
  EXPECT_NE(shown.out.find("pages\n  Advanced\n  Printing Shortcuts\n  Features\n  Color\nitems\n"), std::string::npos)
      << shown.out;
  EXPECT_EQ(PrintedHeader()["DUPLEX"], "OFF");

  // The two-sided set turns duplex on; the everyday set (captured from the
  // printer's one-sided defaults) turns it off again.
  struct Case {
    const char* set;
    const char* feature;
    const char* duplex;
    const char* binding;  // null: no binding sent
  };
  const Case cases[] = {
      {"Two-sided (Duplex) Printing", "Duplex=VERTICAL", "ON", "LONGEDGE"},
      {"General Everyday Printing", "Duplex=NONE", "OFF", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    // the sheet as it closes, on the Printing Shortcuts page
    const std::string png = cvtest::BuildLibDir() + "/../quickset_shortcuts_page.png";
    cvxtest::ProgramRun picked = Cvx({"prefs", "CVX Office", "--quickset", c.set, "--png", png});
    ASSERT_EQ(picked.status, 0) << picked.err;
    EXPECT_TRUE(std::ifstream(png).good());
    EXPECT_NE(picked.out.find(std::string("\n  ") + c.feature + "\n"), std::string::npos) << picked.out;
    EXPECT_NE(picked.out.find("stored as the printer's defaults"), std::string::npos);
    auto header = PrintedHeader();
    EXPECT_EQ(header["DUPLEX"], c.duplex);
    if (c.binding) EXPECT_EQ(header["BINDING"], c.binding);
    else EXPECT_EQ(header.count("BINDING"), 0u);
  }
}

TEST_F(QuickSetPrefsRoad, AnUnknownSetIsRefusedAndNothingIsStored) {
  ASSERT_EQ(Cvx({"prefs", "CVX Office", "--quickset", "Two-sided (Duplex) Printing"}).status, 0);
  cvxtest::ProgramRun refused = Cvx({"prefs", "CVX Office", "--quickset", "No Such Set"});
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.err.find("the sheet offers no quick set \"No Such Set\""), std::string::npos) << refused.err;
  EXPECT_EQ(PrintedHeader()["DUPLEX"], "ON");
}

}  // namespace
