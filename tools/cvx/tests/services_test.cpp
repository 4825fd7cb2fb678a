// cvx services: the sample printer's device-services page, run against the
// simulated printer, whose raw port keeps what the printer was sent.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/paths.h"
#include "platform/windows.h"
#include "testsupport/program.h"
#include "testsupport/simulated_printer.h"
#include "testsupport/system_folder.h"

namespace cvx_services_test {
namespace {

// A stream of the sample's command-stream module (resources of type 275 of
// the render plug-in), as the module holds it.
std::string ModuleStream(int id) {
  std::u16string path = cvx::base::WindowsPath(cvxtest::BuildLibDir() + "/cvxrender.dll");
  HMODULE h = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  EXPECT_NE(h, nullptr);
  if (h == nullptr) return {};
  std::string s;
  if (HRSRC r = FindResourceW(h, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(275))) {
    const char* p = static_cast<const char*>(LockResource(LoadResource(h, r)));
    s.assign(p, SizeofResource(h, r));
  }
  FreeLibrary(h);
  return s;
}

// A PML set request as the printer reads it: ESC "&b<n>W", "PML ", then the
// request: 04 00 (set), the object's length and bytes, type 04
// (enumeration), the value's length and its bytes, most significant first.
std::string PmlSetEnum(std::vector<int> object, std::vector<int> value) {
  std::string request = {4, 0, static_cast<char>(object.size())};
  for (int b : object) request.push_back(static_cast<char>(b));
  request += {4, static_cast<char>(value.size())};
  for (int b : value) request.push_back(static_cast<char>(b));
  return "\x1b&b" + std::to_string(request.size() + 4) + "WPML " + request;
}

class CvxServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(device_.Start("model = CVX Office 7000\n"));
    // the sample printer's queue moved to the simulated printer's raw port
    cvxtest::ProgramRun run = Cvx({"device", "CVX Office", "--port", "127.0.0.1:" + std::to_string(device_.raw_port()),
                                   "--snmp-port", std::to_string(device_.port())});
    ASSERT_EQ(run.status, 0) << run.err;
  }
  cvxtest::ProgramRun Cvx(std::vector<std::string> args) {
    args.insert(args.begin(), {cvxtest::BuildProgram("cvx"), "--root", scratch_.path() + "/system"});
    return cvxtest::RunProgram(args, scratch_.path());
  }
  // The lines of one section of the output ("services", "links", "jobs
  // sent"), without their indent.
  static std::vector<std::string> Section(const std::string& out, const std::string& head) {
    std::vector<std::string> lines;
    size_t at = out.find("\n" + head + "\n");
    if (at == std::string::npos) return lines;
    at += head.size() + 2;
    while (at < out.size() && out.compare(at, 2, "  ") == 0) {
      size_t end = out.find('\n', at);
      lines.push_back(out.substr(at + 2, end - at - 2));
      at = end + 1;
    }
    return lines;
  }
  cvxtest::TempFolder scratch_{"cvx-services"};
  cvxtest::SimulatedPrinter device_;
};

// The office printer's simplified sheet has no place for the page; as a
// large-format printer class it shows it. Cleaning level 1, then level 2:
// each level's stream, then the test page printed after every level, all
// four exactly as the module holds them, named after the cleaning.
TEST_F(CvxServicesTest, CleaningLevelsOneAndTwoReachThePrinterUnchanged) {
  cvxtest::ProgramRun run = Cvx({"services", "CVX Office"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("show no services page"), std::string::npos) << run.err;

  run = Cvx({"prefs", "CVX Office", "--set", "CVPrinterClass=CVWidebed"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string png = scratch_.path() + "/services.png";
  run = Cvx({"services", "CVX Office", "--png", png});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> services = Section(run.out, "services");
  for (const char* offered : {"Print Configuration Page", "Calibrate the Device", "Clean the print cartridges"})
    EXPECT_NE(std::find(services.begin(), services.end(), offered), services.end()) << offered << "\n" << run.out;
  // without the device's web server its pages are not offered
  EXPECT_NE(std::find(services.begin(), services.end(), "Launch Embedded Web Server  (unavailable)"),
            services.end())
      << run.out;
  EXPECT_TRUE(std::filesystem::exists(png));
  EXPECT_TRUE(device_.RawJobs().empty());

  run = Cvx({"services", "CVX Office", "--run", "clean2"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("ran clean2: 3 steps answered"), std::string::npos) << run.out;
  std::vector<std::string> sent = Section(run.out, "jobs sent");
  ASSERT_EQ(sent.size(), 4u) << run.out;
  for (const std::string& job : sent) EXPECT_NE(job.find(" Clean Printheads"), std::string::npos) << job;
  std::vector<std::string> jobs = device_.WaitForRawJobs(4);
  ASSERT_EQ(jobs.size(), 4u);
  const std::string level1 = ModuleStream(421), level2 = ModuleStream(422), page = ModuleStream(420);
  ASSERT_FALSE(level1.empty());
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(jobs[0], level1);
  EXPECT_EQ(jobs[1], page);
  EXPECT_EQ(jobs[2], level2);
  EXPECT_EQ(jobs[3], page);
  // The levels set the service routine 1.4.1.5.1.1 to 300 and to 100.
  EXPECT_NE(jobs[0].find(PmlSetEnum({1, 4, 1, 5, 1, 1}, {0x01, 0x2C})), std::string::npos);
  EXPECT_NE(jobs[2].find(PmlSetEnum({1, 4, 1, 5, 1, 1}, {0x64})), std::string::npos);
}

// The other wizards as a person runs them to their end: the first cleaning
// level, all three levels (the third primes the heads: the service routine
// set to 200, the one byte C8, and its jobs named after priming), and the
// automatic alignment (its stream, named after aligning). Each job holds
// its stream as the module holds it.
TEST_F(CvxServicesTest, EachWizardSendsItsStreamsUnderItsNames) {
  ASSERT_EQ(Cvx({"prefs", "CVX Office", "--set", "CVPrinterClass=CVWidebed"}).status, 0);
  const std::string level1 = ModuleStream(421), level2 = ModuleStream(422), level3 = ModuleStream(423),
                    page = ModuleStream(420), align = ModuleStream(14);
  ASSERT_FALSE(level3.empty());
  ASSERT_FALSE(align.empty());
  EXPECT_NE(level3.find(PmlSetEnum({1, 4, 1, 5, 1, 1}, {0xC8})), std::string::npos);
  struct Case {
    const char* run;
    std::vector<std::string> streams;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"clean1", {level1, page}, {"Clean Printheads", "Clean Printheads"}},
      {"clean3",
       {level1, page, level2, page, level3, page},
       {"Clean Printheads", "Clean Printheads", "Clean Printheads", "Clean Printheads", "Prime Printheads",
        "Prime Printheads"}},
      {"align", {align}, {"Align Printheads"}},
  };
  size_t before = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run);
    cvxtest::ProgramRun run = Cvx({"services", "CVX Office", "--run", c.run});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> sent = Section(run.out, "jobs sent");
    ASSERT_EQ(sent.size(), c.names.size()) << run.out;
    for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i].substr(sent[i].find(' ') + 1), c.names[i]) << i;
    std::vector<std::string> jobs = device_.WaitForRawJobs(before + c.streams.size());
    ASSERT_EQ(jobs.size(), before + c.streams.size());
    EXPECT_EQ(std::vector<std::string>(jobs.begin() + long(before), jobs.end()), c.streams);
    before = jobs.size();
  }
}

// The other services by name, and names it does not know.
TEST_F(CvxServicesTest, RunsTheConfigurationPageAndRefusesUnknownNames) {
  ASSERT_EQ(Cvx({"prefs", "CVX Office", "--set", "CVPrinterClass=CVWidebed"}).status, 0);
  cvxtest::ProgramRun run = Cvx({"services", "CVX Office", "--run", "config-page"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> jobs = device_.WaitForRawJobs(1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0], ModuleStream(17));
  EXPECT_NE(run.out.find(" Print Configuration Page\n"), std::string::npos) << run.out;

  run = Cvx({"services", "CVX Office", "--run", "clean9"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("--run wants one of clean1, clean2, clean3, align, config-page"), std::string::npos)
      << run.err;
  run = Cvx({"services", "No Such Printer"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("unknown printer"), std::string::npos) << run.err;
  EXPECT_EQ(device_.RawJobs().size(), 1u);
}

// A service whose job the printer's port does not take (the printer is
// off) lists the job it sent and says it did not reach the printer.
TEST_F(CvxServicesTest, AJobThePrinterDoesNotTakeIsReported) {
  ASSERT_EQ(Cvx({"prefs", "CVX Office", "--set", "CVPrinterClass=CVWidebed"}).status, 0);
  const std::string port = "127.0.0.1:" + std::to_string(device_.raw_port());
  device_.Stop();
  cvxtest::ProgramRun run = Cvx({"services", "CVX Office", "--run", "config-page"});
  EXPECT_EQ(run.status, 1);
  std::vector<std::string> sent = Section(run.out, "jobs sent");
  ASSERT_EQ(sent.size(), 1u) << run.out;
  const std::string job = sent[0].substr(0, sent[0].find(' '));
  EXPECT_EQ(sent[0].substr(job.size()), " Print Configuration Page");
  EXPECT_NE(run.err.find("job " + job + " (Print Configuration Page) did not reach the printer: cannot connect to " +
                         port),
            std::string::npos)
      << run.err;
}

}  // namespace
}  // namespace cvx_services_test
