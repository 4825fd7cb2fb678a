// The diagnostic stopwatch.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "common/perftimer.h"
#include "platform/base/codepage.h"
#include "platform/testing.h"

namespace {

std::string Utf8(const std::u16string& s) { return cvx::base::WideToUtf8(s); }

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
  EXPECT_TRUE(std::regex_match(Utf8(lines[0]), std::regex(R"(Import - QueryPerf Start Time: = \d+\.\d{3} s)")))
      << Utf8(lines[0]);
  EXPECT_TRUE(std::regex_match(Utf8(lines[1]), std::regex(R"(Import - QueryPerf Stop Time: = \d+\.\d{3} s)")))
      << Utf8(lines[1]);
  EXPECT_TRUE(std::regex_match(Utf8(lines[2]), std::regex(R"(Import - QueryPerf Delta Time: = \d+\.\d{3} ms)")))
      << Utf8(lines[2]);
  EXPECT_GE(timer.DGetStopSeconds(), timer.DGetStartSeconds());
  EXPECT_EQ(timer.CpuDelta(), timer.KernelDelta() + timer.UserDelta());
}

TEST(PerfTimerTest, StopWithoutStart) {
  CCVPerfTimer timer;
  timer.VStop();
  EXPECT_DOUBLE_EQ(timer.DGetElapsedSeconds(), timer.DGetStopSeconds());
  EXPECT_DOUBLE_EQ(timer.DGetStartSeconds(), 0.0);
  EXPECT_EQ(timer.CpuDelta(), timer.KernelDelta() + timer.UserDelta());
}

}  // namespace
