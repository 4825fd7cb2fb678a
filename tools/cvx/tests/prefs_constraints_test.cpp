// cvx prefs on the sample printer's option rules: a media choice that
// excludes Maximum Detail asks the user first (the media row is not on the
// tree, so the choice comes in the DEVMODE and the box shows when OK is
// pressed); OK stores the forced option, Cancel keeps the sheet from storing
// anything, and with nothing to change no box appears.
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

TEST_F(PrefsConstraintTest, TheBoxAnswerDecides) {
  const std::string box =
      "message box Feature tip: Your choice does not work with some of the current settings: / Maximum Detail is "
      "turned off: transparencies print at the normal resolution. / Click OK to change those settings, or Cancel to "
      "keep them and undo your choice. -> ";
  cvxtest::ProgramRun detail = Cvx({"prefs", "CVX Office", "--set", "CVMaximumDetail=Enabled"});
  ASSERT_EQ(detail.status, 0) << detail.err;
  EXPECT_EQ(Count(detail.out, "message box"), 0u) << detail.out;
  // Maximum Detail drives EconoMode off (a tip on its control, no box).
  EXPECT_EQ(Stored("CVEconomode"), "CVEconomode=Disabled");

  cvxtest::ProgramRun cancelled =
      Cvx({"prefs", "CVX Office", "--set", "MediaType=CV_TRANSPARENCY", "--answer", "cancel"});
  EXPECT_NE(cancelled.status, 0);
  EXPECT_EQ(Count(cancelled.out, box + "Cancel\n"), 1u) << cancelled.out;
  EXPECT_EQ(Stored("CVMaximumDetail"), "CVMaximumDetail=Enabled");
  EXPECT_EQ(Stored("MediaType"), "MediaType=PLAIN");

  cvxtest::ProgramRun confirmed = Cvx({"prefs", "CVX Office", "--answer=ok", "--set", "MediaType=CV_TRANSPARENCY"});
  ASSERT_EQ(confirmed.status, 0) << confirmed.err;
  EXPECT_EQ(Count(confirmed.out, box + "OK\n"), 1u) << confirmed.out;
  EXPECT_EQ(Stored("CVMaximumDetail"), "CVMaximumDetail=Disabled");
  EXPECT_EQ(Stored("MediaType"), "MediaType=CV_TRANSPARENCY");

  // Maximum Detail is off already: nothing to confirm, no box.
  for (const char* media : {"MediaType=PLAIN", "MediaType=CV_TRANSPARENCY"}) {
    cvxtest::ProgramRun again = Cvx({"prefs", "CVX Office", "--set", media});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(Count(again.out, "message box"), 0u) << again.out;
  }
  EXPECT_EQ(Stored("MediaType"), "MediaType=CV_TRANSPARENCY");

  cvxtest::ProgramRun bad = Cvx({"prefs", "CVX Office", "--answer", "maybe"});
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.err.find("--answer wants ok or cancel"), std::string::npos) << bad.err;
}

}  // namespace
