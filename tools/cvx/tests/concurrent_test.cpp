// Several cvx processes on one system folder at once, as two terminals of
// one user give: every job prints whole and as it prints alone, job ids stay
// unique, nothing is left waiting; and a job whose process was killed while
// it despooled ends as failed at the next start, without holding up the
// next job.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/pjl.h"
#include "testsupport/program.h"
#include "testsupport/system_folder.h"

namespace {

namespace fs = std::filesystem;

using cvxtest::ReadAll;

const std::string kSampleDocuments = std::string(CVX_SOURCE_DIR) + "/models/documents/";

unsigned JobId(const std::string& out) {
  unsigned id = 0;
  return sscanf(out.c_str(), "job %u:", &id) == 1 ? id : 0;
}

class ConcurrentPrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(cvx_)) << cvx_;
    // The sample printers are installed before the processes race.
    cvxtest::ProgramRun first = Cvx({"printers"}, dir_);
    ASSERT_EQ(first.status, 0) << first.err;
  }

  std::vector<std::string> Args(std::vector<std::string> args) {
    args.insert(args.begin(), {cvx_, "--root", root_});
    return args;
  }
  cvxtest::ProgramRun Cvx(std::vector<std::string> args, const std::string& scratch) {
    return cvxtest::RunProgram(Args(std::move(args)), scratch);
  }
  // The job lines of `cvx jobs PRINTER`.
  std::string Jobs(const std::string& printer) {
    cvxtest::ProgramRun run = Cvx({"jobs", printer}, dir_);
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
  }

  // Stops a program this test started, and waits until it has stopped (it
  // runs on for a moment after the signal is sent).
  static bool Stop(pid_t pid) {
    int status = 0;
    return kill(pid, SIGSTOP) == 0 && waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status);
  }
  // Whether a process holds one of the locks every cvx command takes: the
  // spooler's or the registry's, somewhere under the system folder.
  bool FolderLockHeld() {
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(root_, ec)) {
      const std::string name = entry.path().filename().string();
      if (name != "spooler.lock" && name != "registry.lock") continue;
      int fd = open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
      close(fd);
      if (held) return true;
    }
    return false;
  }

  cvxtest::TempFolder scratch_{"cvx-concurrent"};
  std::string cvx_ = cvxtest::BuildProgram("cvx");
  std::string dir_ = scratch_.path();
  std::string root_ = dir_ + "/system";
};

TEST_F(ConcurrentPrintTest, JobsOfProcessesPrintingAtOnceArePrintedWholeEachAsAlone) {
  struct Case {
    const char* printer;
    const char* document;
  };
  const Case cases[] = {{"CVX Office", "shapes.emf"}, {"CVX Raster", "shapes.emf"}, {"CVX Office", "text.emf"},
                        {"CVX Raster", "text.emf"}};
  std::vector<std::string> alone;
  for (const Case& c : cases) {
    std::string file = dir_ + "/alone" + std::to_string(alone.size()) + ".prn";
    cvxtest::ProgramRun run = Cvx({"print", c.printer, kSampleDocuments + c.document, "-o", file}, dir_);
    ASSERT_EQ(run.status, 0) << c.printer << " " << c.document << ": " << run.err;
    alone.push_back(cvxtest::WithoutJobStamps(ReadAll(file)));
    ASSERT_FALSE(alone.back().empty());
  }

  const int kProcesses = 4, kJobsEach = 4;
  struct Done {
    size_t kase = 0;
    std::string file;
    cvxtest::ProgramRun run;
  };
  std::vector<std::vector<Done>> done(kProcesses);
  std::vector<std::thread> workers;
  for (int p = 0; p < kProcesses; ++p) {
    workers.emplace_back([&, p] {
      std::string scratch = dir_ + "/worker" + std::to_string(p);
      fs::create_directories(scratch);
      for (int k = 0; k < kJobsEach; ++k) {
        Done d;
        d.kase = size_t(p + k) % std::size(cases);
        d.file = scratch + "/job" + std::to_string(k) + ".prn";
        d.run = Cvx({"print", cases[d.kase].printer, kSampleDocuments + cases[d.kase].document, "-o", d.file}, scratch);
        done[size_t(p)].push_back(std::move(d));
      }
    });
  }
  for (auto& w : workers) w.join();

  std::set<unsigned> ids;
  for (const auto& list : done) {
    for (const Done& d : list) {
      SCOPED_TRACE(d.file);
      ASSERT_EQ(d.run.status, 0) << d.run.err;
      unsigned id = JobId(d.run.out);
      EXPECT_NE(id, 0u) << d.run.out;
      EXPECT_TRUE(ids.insert(id).second) << "job id " << id << " given twice";
      // Byte for byte as the same document printed alone, apart from the time.
      std::string stream = cvxtest::WithoutJobStamps(ReadAll(d.file));
      EXPECT_EQ(stream.size(), alone[d.kase].size());
      EXPECT_TRUE(stream == alone[d.kase]);
    }
  }
  for (const char* printer : {"CVX Office", "CVX Raster"}) {
    std::string jobs = Jobs(printer);
    for (const char* state : {"waiting", "spooling", "printing", "error"})
      EXPECT_EQ(jobs.find(std::string("/ ") + state), std::string::npos) << printer << ":\n" << jobs;
  }
}

TEST_F(ConcurrentPrintTest, AJobLeftDespoolingByAKilledProcessFailsAndTheNextJobPrints) {
  // A job of several raster pages despools for long enough to be killed in
  // the middle: the process is stopped once the job shows as printing, and
  // killed only when its record still says so.
  const std::string killedOutput = dir_ + "/killed.prn";
  std::vector<std::string> args = {"print", "CVX Raster"};
  for (int i = 0; i < 6; ++i) args.push_back(kSampleDocuments + "photo.emf");
  args.insert(args.end(), {"-o", killedOutput});
  const std::string scratch = dir_ + "/killed";
  fs::create_directories(scratch);
  pid_t pid = cvxtest::StartProgram(Args(args), scratch);
  ASSERT_GT(pid, 0);
  std::string jobs;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (jobs.find("/ printing") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    jobs = Jobs("CVX Raster");
  }
  // A process stopped while it holds the folder's spooler or registry lock
  // keeps every other cvx waiting until it goes on: it is let go on and
  // stopped again until it is stopped outside them.
  ASSERT_TRUE(Stop(pid));
  while (FolderLockHeld() && std::chrono::steady_clock::now() < deadline) {
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(Stop(pid));
  }
  ASSERT_FALSE(FolderLockHeld()) << "the stopped process holds the folder's lock";
  jobs = Jobs("CVX Raster");
  ASSERT_NE(jobs.find("/ printing"), std::string::npos) << jobs;
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  cvxtest::ProgramRun killed = cvxtest::WaitProgram(pid, scratch);
  EXPECT_EQ(killed.status, -1);

  // The next process to start fails it, with the reason.
  jobs = Jobs("CVX Raster");
  EXPECT_NE(jobs.find("/ error (the process that was printing it (" + std::to_string(pid) +
                      ") ended before the job was printed)"),
            std::string::npos)
      << jobs;
  EXPECT_FALSE(fs::exists(killedOutput));

  // The next job prints, and the failed one is not printed again.
  const std::string nextOutput = dir_ + "/next.prn";
  cvxtest::ProgramRun next = Cvx({"print", "CVX Raster", kSampleDocuments + "shapes.emf", "-o", nextOutput}, dir_);
  ASSERT_EQ(next.status, 0) << next.err;
  EXPECT_NE(next.out.find("1 page, 1 sheet side printed to " + nextOutput), std::string::npos) << next.out;
  EXPECT_GT(fs::file_size(nextOutput), 0u);
  EXPECT_FALSE(fs::exists(killedOutput));
  jobs = Jobs("CVX Raster");
  EXPECT_NE(jobs.find("/ error (the process that was printing it"), std::string::npos) << jobs;
  EXPECT_NE(jobs.find(std::to_string(JobId(next.out)) + " "), std::string::npos) << jobs;
  EXPECT_EQ(jobs.find("/ printing"), std::string::npos) << jobs;

  // The printer list counts the failed job as failed, not as waiting.
  cvxtest::ProgramRun printers = Cvx({"printers"}, dir_);
  ASSERT_EQ(printers.status, 0) << printers.err;
  size_t raster = printers.out.find("CVX Raster");
  ASSERT_NE(raster, std::string::npos) << printers.out;
  std::string status = printers.out.substr(printers.out.find("  status ", raster));
  status = status.substr(0, status.find('\n'));
  EXPECT_EQ(status, "  status     ready, 0 jobs waiting, 1 job failed") << printers.out;
}

}  // namespace
