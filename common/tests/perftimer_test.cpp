// The diagnostic stopwatch.
#include <gtest/gtest.h>

#include <string>

#include "common/perftimer.h"
#include "platform/base/codepage.h"
#include "platform/testing.h"

namespace {

std::string Utf8(const std::u16string& s) { return cvx::base::WideToUtf8(s); }

// "<prefix><digits>.<three digits><suffix>"
bool Matches(const std::u16string& line, const std::string& prefix, const std::string& suffix) {
  std::string s = Utf8(line);
  // 5 is the length of the shortest number allowed, "0.000". The test also keeps the positions
  // computed below from running under zero.
  if (s.size() < prefix.size() + suffix.size() + 5) return false;
  if (s.compare(0, prefix.size(), prefix) != 0) return false;
  if (s.compare(s.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
  std::string number = s.substr(prefix.size(), s.size() - prefix.size() - suffix.size());
  size_t dot = number.find('.');
  // Wants at least one digit before the dot and exactly three after it: "12.345" has length 6 and
  // its dot at 2, and 6 - 2 - 1 = 3.
  if (dot == std::string::npos || dot == 0 || number.size() - dot - 1 != 3) return false;
  for (size_t i = 0; i < number.size(); i++) {
    // A second dot fails here too, because only the first one is skipped.
    if (i != dot && (number[i] < '0' || number[i] > '9')) return false;
  }
  return true;
}

// The three flags select the start, stop and delta lines in that order, and with all of them FALSE
// nothing is written.
TEST(PerfTimerTest, TraceLinesAndUnits) {
  cvx::testing::ClearDebugOutput();
  CCVPerfTimer timer;
  timer.VStart();
  timer.VStop();
  timer.VTrace(u"Import", FALSE, FALSE, FALSE);
  EXPECT_TRUE(cvx::testing::TakeDebugOutput().empty());

  timer.VTrace(u"Import", TRUE, TRUE, TRUE);
  auto lines = cvx::testing::TakeDebugOutput();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(Matches(lines[0], "Import - QueryPerf Start Time: = ", " s")) << Utf8(lines[0]);
  EXPECT_TRUE(Matches(lines[1], "Import - QueryPerf Stop Time: = ", " s")) << Utf8(lines[1]);
  EXPECT_TRUE(Matches(lines[2], "Import - QueryPerf Delta Time: = ", " ms")) << Utf8(lines[2]);
  // Two readings taken this close together may be equal, so the test does not ask for a strict
  // increase.
  EXPECT_GE(timer.DGetStopSeconds(), timer.DGetStartSeconds());
  EXPECT_EQ(timer.CpuDelta(), timer.KernelDelta() + timer.UserDelta());
}

// A timer that was never started counts from zero, so its elapsed time equals its stop time.
TEST(PerfTimerTest, StopWithoutStart) {
  CCVPerfTimer timer;
  timer.VStop();
  EXPECT_DOUBLE_EQ(timer.DGetElapsedSeconds(), timer.DGetStopSeconds());
  EXPECT_DOUBLE_EQ(timer.DGetStartSeconds(), 0.0);
  EXPECT_EQ(timer.CpuDelta(), timer.KernelDelta() + timer.UserDelta());
}

}  // namespace
