// The pool on the tool's road: installing the sample printers opens their
// document properties once during installation, which rebuilds the pool
// from the helper document's built-in sets; a later opening of the
// preferences loads it and writes nothing. The values are read back with
// `cvx printer-data` and decoded from the stored form here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/tests/testsupport.h"
#include "testsupport/program.h"
#include "testsupport/system_folder.h"

namespace {

struct CvxRun {
  int status;
  std::string out, err;
};

// Every value of a `cvx printer-data` listing: its name and bytes.
std::map<std::string, std::vector<unsigned char>> DecodeListing(const std::string& listing) {
  std::map<std::string, std::vector<unsigned char>> values;
  std::istringstream in(listing);
  std::string line, current;
  while (std::getline(in, line)) {
    size_t q = line.find("  \"");
    if (q == 0) {
      current = line.substr(3, line.find('"', 3) - 3);
      values[current];
      continue;
    }
    if (current.empty() || line.rfind("      ", 0) != 0) continue;
    std::istringstream hex(line);
    std::string byte;
    while (hex >> byte) values[current].push_back(static_cast<unsigned char>(std::strtoul(byte.c_str(), nullptr, 16)));
  }
  return values;
}

std::string NameAt12(const std::vector<unsigned char>& v) {
  std::string s;
  for (size_t i = 12; i + 1 < v.size() && i < 12 + 164; i += 2) {
    if (v[i] == 0 && v[i + 1] == 0) break;
    s.push_back(char(v[i]));
  }
  return s;
}

TEST(QuickSetToolRoad, InstallationRebuildsThePoolAndLaterOpeningsLoadIt) {
  cvxtest::TempFolder root("cvx-quickset-road");
  cvxtest::TempFolder scratch("cvx-quickset-road-scratch");
  auto cvx = [&](std::vector<std::string> args) {
    std::vector<std::string> argv = {cvxtest::BuildProgram("cvx"), "--root", root.path()};
    argv.insert(argv.end(), args.begin(), args.end());
    cvxtest::ProgramRun r = cvxtest::RunProgram(argv, scratch.path());
    return CvxRun{r.status, r.out, r.err};
  };
  ASSERT_EQ(cvx({"printers"}).status, 0);
  CvxRun listed = cvx({"printer-data", "CVX Office", "--key", "CVPresetRoot"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  auto values = DecodeListing(listed.out);
  const char* names[] = {"Factory Defaults", " Default Print Settings", "General Everyday Printing",
                         "Two-sided (Duplex) Printing", "Photo Printing", "Envelopes", "Fast Draft Printing"};
  for (int i = 0; i < 7; ++i) {
    auto& v = values["PresetPool:" + std::to_string(i)];
    ASSERT_GE(v.size(), 2230u) << i;
    EXPECT_EQ(cvtest::Dw(v.data(), 0), v.size());
    EXPECT_EQ(cvtest::Dw(v.data(), 4), 54u);
    EXPECT_EQ(NameAt12(v), names[i]);
  }
  EXPECT_EQ(cvtest::Sh(values["PresetPool:3"].data(), 180), 2);  // two-sided, long edge
  EXPECT_EQ(values["PresetPoolMaxIndexCount"], (std::vector<unsigned char>{7, 0, 0, 0}));
  EXPECT_EQ(values.count("PresetPool:7"), 0u);

  // the preferences opened later load the pool: it stays as it was
  CvxRun prefs = cvx({"prefs", "CVX Office"});
  ASSERT_EQ(prefs.status, 0) << prefs.err;
  CvxRun again = cvx({"printer-data", "CVX Office", "--key", "CVPresetRoot"});
  ASSERT_EQ(again.status, 0);
  EXPECT_EQ(DecodeListing(again.out), values);
}

}  // namespace
