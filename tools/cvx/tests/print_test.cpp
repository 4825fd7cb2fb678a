// cvx print, run as a user runs it: the sample documents on both sample
// printers, the sheet sides of N-up copies and of a booklet, and the errors.
// The streams are read with the decoders written from the stream formats.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "commonrenderextn/render/tests/pcl_decoders.h"
#include "commonrenderextn/render/tests/streamdecoder.h"
#include "platform/base/paths.h"
#include "platform/spooler/winspool.h"
#include "platform/testing.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kDocs = std::string(CVX_SOURCE_DIR) + "/models/documents/";
// The job's start and end as the sample description writes them: the
// universal exit and the PJL job line; a reset, the exit around EOJ.
const std::string kUel = "\x1b%-12345X";
const std::string kJobEnd = "\x1b" "E" + kUel + "@PJL EOJ\n" + kUel;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Outcome {
  int status = -1;
  std::string out, err;
};

class PrintTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/cvx-print-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    root_ = dir_ + "/system";
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }
  void SetUp() override {
    const char* build = getenv("CVX_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    cvx_ = std::string(build) + "/bin/cvx";
  }

  // Starts cvx; its pid.
  pid_t Start(std::vector<std::string> args) {
    std::vector<std::string> argv = {cvx_, "--root", root_};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    const std::string n = std::to_string(++runs_);
    std::string o = dir_ + "/out" + n + ".txt", e = dir_ + "/err" + n + ".txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, o.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, e.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawn(&pid, cvx_.c_str(), &actions, nullptr, cargv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    outputs_[pid] = {o, e};
    return pid;
  }
  Outcome Wait(pid_t pid) {
    Outcome run;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid) run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadAll(outputs_[pid].first);
    run.err = ReadAll(outputs_[pid].second);
    return run;
  }
  Outcome Cvx(std::vector<std::string> args) { return Wait(Start(std::move(args))); }

  // The stream of a printed job: the path and size cvx names.
  std::string Printed(const Outcome& run) {
    unsigned job = 0;
    unsigned long long bytes = 0;
    size_t to = run.out.rfind(" printed to ");
    size_t open = run.out.rfind(" (");
    EXPECT_TRUE(to != std::string::npos && open != std::string::npos && open > to) << run.out;
    if (to == std::string::npos || open == std::string::npos || open < to) return {};
    EXPECT_EQ(sscanf(run.out.c_str(), "job %u:", &job), 1) << run.out;
    EXPECT_EQ(sscanf(run.out.c_str() + open, " (%llu bytes)", &bytes), 1) << run.out;
    std::string path = run.out.substr(to + 12, open - to - 12);
    std::string stream = ReadAll(path);
    EXPECT_EQ(stream.size(), bytes) << path;
    return stream;
  }
  std::string PortOf(const std::u16string& printer) {
    cvx::testing::SetSystemRoot(root_);
    cvx::testing::ReloadRegistry();
    std::u16string name = printer;
    HANDLE h = nullptr;
    if (!OpenPrinterW(name.data(), &h, nullptr)) return {};
    DWORD need = 0;
    GetPrinterW(h, 2, nullptr, 0, &need);
    std::vector<BYTE> buf(need ? need : 1);
    std::string port;
    if (need && GetPrinterW(h, 2, buf.data(), need, &need))
      port = cvx::base::NativePath(reinterpret_cast<PRINTER_INFO_2W*>(buf.data())->pPortName);
    ClosePrinter(h);
    return port;
  }

  static inline std::string dir_, root_;
  std::string cvx_;
  int runs_ = 0;
  std::map<pid_t, std::pair<std::string, std::string>> outputs_;  // stdout and stderr of each run
};

// Sheet sides of a stream: the page ends of the vector language, or the
// raster blocks of the raster language (after the padding that follows the
// language entry).
size_t VectorSides(const std::string& stream) {
  auto tokens = streamtest::Decode(stream);
  return size_t(std::count(tokens.begin(), tokens.end(), "PG;"));
}
size_t RasterSides(const std::string& stream, size_t* formFeeds) {
  size_t lang = stream.find("@PJL ENTER LANGUAGE");
  if (lang == std::string::npos) return 0;
  size_t start = stream.find('\n', lang) + 1;
  while (start < stream.size() && stream[start] == '\0') ++start;
  size_t blocks = 0;
  *formFeeds = 0;
  for (const pcltest::PclItem& it : pcltest::ParsePcl(stream.substr(start))) {
    if (it.key == "*rA") ++blocks;
    if (it.key.empty()) *formFeeds += size_t(std::count(it.data.begin(), it.data.end(), 0x0C));
  }
  return blocks;
}

TEST_F(PrintTest, BothSampleModelsAreInstalledOnFirstUse) {
  Outcome run = Cvx({"printers"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("CVX Office (default)\n  driver     Corvane CVX Office 7000 Series\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("CVX Raster\n  driver     Corvane CVX Raster 7000 Series\n"), std::string::npos) << run.out;
  run = Cvx({"print", "CVX Raster", "--help"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("PaperSize"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("A4"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Copies"), std::string::npos) << run.out;
}

TEST_F(PrintTest, EverySampleDocumentPrintsOnBothModels) {
  for (const char* printer : {"CVX Office", "CVX Raster"}) {
    for (const char* doc : {"text.emf", "shapes.emf", "photo.emf"}) {
      SCOPED_TRACE(std::string(printer) + " " + doc);
      Outcome run = Cvx({"print", printer, kDocs + doc, "Resolution=300dpi"});
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
      std::string stream = Printed(run);
      EXPECT_EQ(stream.rfind(kUel + "@PJL JOB NAME=\"" + doc + "\"", 0), 0u) << stream.substr(0, 80);
      EXPECT_NE(stream.find("@PJL ENTER LANGUAGE=PCL3GUI\n"), std::string::npos);
      ASSERT_GE(stream.size(), kJobEnd.size());
      EXPECT_EQ(stream.substr(stream.size() - kJobEnd.size()), kJobEnd);
      size_t formFeeds = 0;
      if (std::string(printer) == "CVX Raster") {
        EXPECT_EQ(RasterSides(stream, &formFeeds), 1u);
        EXPECT_EQ(formFeeds, 1u);
      } else {
        EXPECT_EQ(VectorSides(stream), 1u);
      }
    }
  }
}

TEST_F(PrintTest, NupCopiesAndBookletsGiveTheirSheetSides) {
  struct Case {
    const char* name;
    int pages;
    std::vector<std::string> options;
    size_t sides;
  } cases[] = {
      // two pages a side, two collated copies: the two sides of the four
      // pages, twice
      {"2-up, 2 collated copies", 4, {"PagesPerSheet=2", "Copies=2", "Collate=ON"}, 4},
      // six pages folded into a booklet: two sheets printed on both sides
      {"booklet", 6, {"Booklet=LeftEdge"}, 4},
  };
  const char* docs[] = {"text.emf", "shapes.emf", "photo.emf"};
  for (const char* printer : {"CVX Office", "CVX Raster"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(printer) + ": " + c.name);
      std::vector<std::string> args = {"print", printer, "Resolution=300dpi"};
      for (int i = 0; i < c.pages; ++i) args.push_back(kDocs + docs[i % 3]);
      args.insert(args.end(), c.options.begin(), c.options.end());
      Outcome run = Cvx(args);
      ASSERT_EQ(run.status, 0) << run.err;
      std::string stream = Printed(run);
      size_t formFeeds = 0;
      if (std::string(printer) == "CVX Raster") {
        EXPECT_EQ(RasterSides(stream, &formFeeds), c.sides);
        EXPECT_EQ(formFeeds, c.sides);
      } else {
        EXPECT_EQ(VectorSides(stream), c.sides);
      }
    }
  }
}

TEST_F(PrintTest, RawAndTextJobs) {
  std::string data = dir_ + "/data.bin", notes = dir_ + "/notes.txt";
  const std::string bytes = std::string("\x1b" "E") + "raw printer data\f";
  std::ofstream(data, std::ios::binary) << bytes;
  std::ofstream(notes) << "Shopping list: bread, milk.\n";
  Outcome run = Cvx({"print", "CVX Office", data, "--raw"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Printed(run), bytes);
  run = Cvx({"print", "CVX Office", notes, "--text"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string stream = Printed(run);
  EXPECT_EQ(stream.rfind(kUel + "@PJL JOB", 0), 0u) << stream.substr(0, 80);
  EXPECT_GE(VectorSides(stream), 1u);
}

// Each error is one line and a failing exit; nothing reaches the port.
TEST_F(PrintTest, ErrorsEndWithOneLineAndLeaveThePortAlone) {
  std::string damaged = dir_ + "/damaged.emf";
  std::string whole = ReadAll(kDocs + "shapes.emf");
  std::ofstream(damaged, std::ios::binary) << whole.substr(0, whole.size() / 2);
  struct Case {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"print", "No Such Printer", kDocs + "text.emf"}, "unknown printer \"No Such Printer\""},
      {{"print", "CVX Office", kDocs + "text.emf", "PaperSise=A4"}, "unknown option \"PaperSise\""},
      {{"print", "CVX Office", kDocs + "text.emf", "PaperSize=A9"}, "option PaperSize has no value \"A9\""},
      {{"print", "CVX Office", kDocs + "text.emf", "Copies=0"}, "option Copies has no value \"0\""},
      {{"print", "CVX Office", damaged}, "not an enhanced metafile"},
  };
  ASSERT_EQ(Cvx({"printers"}).status, 0);
  const std::string port = PortOf(u"CVX Office");
  ASSERT_FALSE(port.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    fs::remove(port);
    Outcome run = Cvx(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("cvx: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(fs::exists(port));
  }
}

// A port that cannot be written: the job fails with the port's reason and
// stays in the queue in error with it.
TEST_F(PrintTest, AnUnwritableOutputFailsTheJobAndKeepsItInError) {
  ASSERT_EQ(Cvx({"printers"}).status, 0);
  const std::string port = PortOf(u"CVX Raster");
  ASSERT_FALSE(port.empty());
  fs::remove(port);
  fs::create_directories(port + "/in-the-way");  // a folder where the stream should go
  Outcome run = Cvx({"print", "CVX Raster", kDocs + "text.emf", "Resolution=300dpi", "--name", "Blocked"});
  fs::remove_all(port);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("failed: "), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  run = Cvx({"jobs", "CVX Raster"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Blocked / error ("), std::string::npos) << run.out;
}

// Ctrl-C while the job waits in a paused queue: the job is cancelled,
// nothing reaches the port and nothing stays in the queue.
TEST_F(PrintTest, InterruptCancelsTheJob) {
  ASSERT_EQ(Cvx({"printers"}).status, 0);
  const std::string port = PortOf(u"CVX Office");
  fs::remove(port);
  std::u16string name = u"CVX Office";
  PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, &admin));
  ASSERT_TRUE(SetPrinterW(h, 0, nullptr, PRINTER_CONTROL_PAUSE)) << GetLastError();
  pid_t pid = Start({"print", "CVX Office", kDocs + "text.emf", "--name", "Interrupted"});
  ASSERT_GT(pid, 0);
  // Once the job is in the queue, Ctrl-C.
  bool queued = false;
  for (int i = 0; i < 500 && !queued; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    cvx::testing::ReloadRegistry();
    Outcome jobs = Cvx({"jobs", "CVX Office"});
    queued = jobs.out.find("Interrupted") != std::string::npos;
  }
  EXPECT_TRUE(queued);
  kill(pid, SIGINT);
  Outcome run = Wait(pid);
  SetPrinterW(h, 0, nullptr, PRINTER_CONTROL_RESUME);
  ClosePrinter(h);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cancelled"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(port));
  run = Cvx({"jobs", "CVX Office"});
  EXPECT_EQ(run.out.find("Interrupted"), std::string::npos) << run.out;
}

}  // namespace
