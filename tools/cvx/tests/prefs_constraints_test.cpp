// cvx prefs on the sample printer's option rules: Maximum Detail turns
// EconoMode off with a tip on its control (no box). The rules speak when an
// option is chosen; OK keeps what the sheet holds and checks nothing again,
// so a media handed to the sheet in the DEVMODE (the media row is not on
// its tree) meets no box there and is kept as given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/program.h"
#include "testsupport/system_folder.h"

namespace {

class PrefsConstraintTest : public ::testing::Test {
 protected:
  cvxtest::ProgramRun Cvx(std::vector<std::string> args) {
    args.insert(args.begin(), {cvxtest::BuildProgram("cvx"), "--root=" + scratch_.path() + "/system"});
    return cvxtest::RunProgram(args, scratch_.path());
  }
  // "Feature=Option" as the stored defaults list it.
  std::string Stored(const std::string& feature) {
    cvxtest::ProgramRun shown = Cvx({"prefs", "CVX Office"});
    EXPECT_EQ(shown.status, 0) << shown.err;
    size_t at = shown.out.find("\n  " + feature + "=");
    if (at == std::string::npos) return "";
    size_t end = shown.out.find('\n', at + 1);
    return shown.out.substr(at + 3, end - at - 3);
  }
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  cvxtest::TempFolder scratch_{"cvx-constraints"};
};

TEST_F(PrefsConstraintTest, TheRulesSpeakWhenAnOptionIsChosenNotAtOK) {
  cvxtest::ProgramRun detail = Cvx({"prefs", "CVX Office", "--set", "CVMaximumDetail=Enabled"});
  ASSERT_EQ(detail.status, 0) << detail.err;
  EXPECT_EQ(Count(detail.out, "message box"), 0u) << detail.out;
  // Maximum Detail drives EconoMode off (a tip on its control, no box).
  EXPECT_EQ(Stored("CVEconomode"), "CVEconomode=Disabled");

  for (const char* answer : {"cancel", "ok"}) {
    SCOPED_TRACE(answer);
    cvxtest::ProgramRun handed = Cvx({"prefs", "CVX Office", "--set", "MediaType=CV_TRANSPARENCY", "--answer", answer});
    ASSERT_EQ(handed.status, 0) << handed.err;
    EXPECT_EQ(Count(handed.out, "message box"), 0u) << handed.out;
    EXPECT_EQ(Stored("MediaType"), "MediaType=CV_TRANSPARENCY");
    EXPECT_EQ(Stored("CVMaximumDetail"), "CVMaximumDetail=Enabled");
  }

  cvxtest::ProgramRun bad = Cvx({"prefs", "CVX Office", "--answer", "maybe"});
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.err.find("--answer wants ok or cancel"), std::string::npos) << bad.err;
}

// A paper type the printer's description forbids with two-sided printing
// (transparency film), chosen on the Features page while the stored
// settings print on both sides: the page's paper list shows it with the
// conflict mark (the sheet's picture is written), and OK keeps the paper
// chosen and turns two-sided printing off, so that what is stored can be
// printed. A paper the duplex unit only
// does not take (brochure paper) is no such conflict: the job is printed on
// both sides by hand, which the job's own test covers.
TEST_F(PrefsConstraintTest, APaperTheRulesForbidWithTwoSidedTurnsTwoSidedOffOnOK) {
  ASSERT_EQ(Cvx({"prefs", "CVX Office", "--set", "Duplex=VERTICAL"}).status, 0);
  ASSERT_EQ(Stored("Duplex"), "Duplex=VERTICAL");
  const std::string png = scratch_.path() + "/transparency_two_sided.png";
  cvxtest::ProgramRun chosen =
      Cvx({"prefs", "CVX Office", "--page", "Features", "--choose", "Paper type=Transparency Film", "--png", png});
  ASSERT_EQ(chosen.status, 0) << chosen.err;
  EXPECT_EQ(Stored("MediaType"), "MediaType=CV_TRANSPARENCY");
  EXPECT_EQ(Stored("Duplex"), "Duplex=NONE");
}

}  // namespace
