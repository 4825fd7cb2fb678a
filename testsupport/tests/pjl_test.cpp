// The job-control reader the printing tests share, on a job written by hand
// from the job-control format.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "testsupport/pjl.h"

namespace {

const std::string kPjTestUel = "\x1b%-12345X";

// A job: header with CR LF and LF line ends, blanks around a value, the
// language data (which may hold anything, even text like a command), the
// job's end; then a second job that sets DUPLEX again.
std::string PjTestStream() {
  return kPjTestUel + "@PJL\r\n@PJL SET DUPLEX=ON\r\n@PJL SET PAPERLENGTH = 7922 \n@PJL SET  BINDING =LONGEDGE\n" +
         "@PJL ENTER LANGUAGE=PCL3GUI\n\x1b*r1A@PJL SET FAKE=1\n\x1b*rC" + kPjTestUel + "@PJL EOJ\n" + kPjTestUel +
         "@PJL SET DUPLEX=OFF\n@PJL SET COPIES=2x\n@PJL ENTER LANGUAGE=PCL3GUI\n";
}

TEST(PjlReaderTest, ReadsTheCommandsThatFollowEachUniversalExit) {
  const std::vector<std::string> lines = {"@PJL",
                                          "@PJL SET DUPLEX=ON",
                                          "@PJL SET PAPERLENGTH = 7922 ",
                                          "@PJL SET  BINDING =LONGEDGE",
                                          "@PJL ENTER LANGUAGE=PCL3GUI",
                                          "@PJL EOJ",
                                          "@PJL SET DUPLEX=OFF",
                                          "@PJL SET COPIES=2x",
                                          "@PJL ENTER LANGUAGE=PCL3GUI"};
  EXPECT_EQ(cvxtest::PjlLines(PjTestStream()), lines);
  const auto set = cvxtest::PjlSettings(PjTestStream());
  EXPECT_EQ(set.size(), 4u);
  EXPECT_EQ(set.at("DUPLEX"), "OFF") << "the later job's";
  EXPECT_EQ(set.at("PAPERLENGTH"), "7922");
  EXPECT_EQ(set.at("BINDING"), "LONGEDGE");
  EXPECT_EQ(set.count("FAKE"), 0u) << "language data is no command";
  struct Case {
    const char* name;
    long number;
  } cases[] = {{"PAPERLENGTH", 7922}, {"DUPLEX", -1}, {"COPIES", -1}, {"RESOLUTION", -1}};
  for (const Case& c : cases) EXPECT_EQ(cvxtest::PjlNumber(PjTestStream(), c.name), c.number) << c.name;
  EXPECT_TRUE(cvxtest::PjlLines("@PJL SET DUPLEX=ON\n").empty()) << "no universal exit, no job";
  EXPECT_EQ(cvxtest::PjlLines(kPjTestUel + "@PJL SET DUPLEX=ON"), std::vector<std::string>{"@PJL SET DUPLEX=ON"});
}

TEST(PjlReaderTest, TheLanguageBodyLiesBetweenTheLanguageEntryAndTheJobEnd) {
  const std::string header = kPjTestUel + "@PJL JOB\r\n@PJL ENTER LANGUAGE=PCL3GUI\r\n";
  const std::string end = "\x1b" "E" + kPjTestUel + "@PJL EOJ\n" + kPjTestUel;
  struct Case {
    std::string stream;
    std::optional<std::string> body;
  } cases[] = {
      {header + "\x1b*r1A@PJL EOJ\n\x1b*rC" + end, "\x1b*r1A@PJL EOJ\n\x1b*rC"},  // text like a command is data
      {header + end, ""},
      {header + "\x1b*r1A", std::nullopt},                 // cut off before the job's end
      {kPjTestUel + "@PJL JOB\n\x1b*r1A" + end, std::nullopt},  // no language entry
  };
  for (const Case& c : cases) EXPECT_EQ(cvxtest::LanguageBody(c.stream), c.body) << c.stream;
}

}  // namespace
