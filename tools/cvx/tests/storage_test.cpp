// Jobs kept on the printer, printed with cvx print as a user prints them:
// an administrator installs job storage on the office printer (its
// JobRetention option, through the pre-configuration shipped with the
// driver); the job asks to be kept with a user name, a job name and a PIN
// read from a file. At the start of the document the driver's notice names
// the job, and its "do not show this again" holds for the next job. The
// printer stream's job header is read back with a PJL decoder: a kept job
// carries the standard job-retention commands (hold mode and type, the PIN
// of a locked job, the user and job names it is filed under) in place of
// the user line of a job printed at once; the PIN is in the one line that
// carries it to the printer and in nothing cvx says.
#include <cctype>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/pjl.h"
#include "testsupport/program.h"
#include "testsupport/system_folder.h"

namespace {

using StorageRun = cvxtest::ProgramRun;

const std::string kStorageDoc = cvxtest::SourceDir() + "/models/documents/shapes.emf";
constexpr char kPin[] = "4711";

// Where the PIN stands in a text as a number of its own (not inside a longer
// run of digits, such as the job's time stamp, which may hold its digits by
// chance), or npos.
size_t FindPin(const std::string& text) {
  const std::string pin = kPin;
  for (size_t at = text.find(pin); at != std::string::npos; at = text.find(pin, at + 1)) {
    const bool digitBefore = at > 0 && std::isdigit(static_cast<unsigned char>(text[at - 1]));
    const size_t end = at + pin.size();
    const bool digitAfter = end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]));
    if (!digitBefore && !digitAfter) return at;
  }
  return std::string::npos;
}

// The PJL lines of a stream's job header (up to the language it enters), as
// the printer reads them: each "@PJL" command up to its line feed.
std::vector<std::string> PjlHeader(const std::string& stream) {
  std::vector<std::string> lines;
  const std::string uel = "\x1b%-12345X";
  size_t at = stream.find(uel);
  at = at == std::string::npos ? 0 : at + uel.size();
  while (stream.compare(at, 4, "@PJL") == 0) {
    size_t end = stream.find('\n', at);
    if (end == std::string::npos) break;
    lines.push_back(stream.substr(at, end - at));
    if (lines.back().rfind("@PJL ENTER LANGUAGE", 0) == 0) break;
    at = end + 1;
  }
  return lines;
}

bool HasLineStarting(const std::vector<std::string>& lines, const std::string& start) {
  for (const auto& l : lines)
    if (l.rfind(start, 0) == 0) return true;
  return false;
}

class JobStorageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<cvxtest::TempFolder>("cvx-job-storage");
    // The administrator installs the office printer's job storage.
    cvxtest::WriteAll(folder_->path() + "/admin.cfg", "[Printing]\n[Physical]\nJobRetention = Enabled\n");
    StorageRun admin = Cvx({"preconfig", "CVX Office", folder_->path() + "/admin.cfg"});
    ASSERT_EQ(admin.status, 0) << admin.err;
    // and its hard disk, on which it keeps every kind of job
    admin = Cvx({"properties", "CVX Office", "--set", "PrinterHardDisk=INSTALLED"});
    ASSERT_EQ(admin.status, 0) << admin.err;
    cvxtest::WriteAll(folder_->path() + "/pin", std::string(kPin) + "\n");
  }
  static void TearDownTestSuite() { folder_.reset(); }

  static StorageRun Cvx(std::vector<std::string> args) {
    std::vector<std::string> argv = {cvxtest::BuildProgram("cvx"), "--root", folder_->path() + "/system"};
    argv.insert(argv.end(), args.begin(), args.end());
    return cvxtest::RunProgram(argv, folder_->path());
  }
  static std::string Printed(const StorageRun& run) {
    size_t to = run.out.rfind(" printed to "), open = run.out.rfind(" (");
    if (to == std::string::npos || open == std::string::npos || open < to) return {};
    return cvxtest::ReadAll(run.out.substr(to + 12, open - to - 12));
  }
  static std::string Path(const std::string& name) { return folder_->path() + "/" + name; }
  // Where the notice's picture goes: the build folder's pictures.
  static std::string PicturePath(const std::string& name) {
    const std::string dir = cvxtest::BuildLibDir() + "/../pictures/cvx";
    std::filesystem::create_directories(dir);
    return dir + "/" + name;
  }

  static inline std::unique_ptr<cvxtest::TempFolder> folder_;
};

TEST_F(JobStorageTest, TheNoticeNamesAKeptJobUntilTheUserTurnsItOff) {
  const std::vector<std::string> kept = {"print",          "CVX Office",   kStorageDoc,
                                         "JobRetentionModeChoice=StoreJob", "--name", "Quarterly",
                                         "--storage-user", "alice",        "--storage-job", "Q3 Report",
                                         "--pin-file",     Path("pin")};
  // First job: the notice names the user and the job; the user ticks "do
  // not show this again".
  std::vector<std::string> first = kept;
  for (const char* a : {"--storage-answer", "never", "--storage-png"}) first.push_back(a);
  const std::string picture = PicturePath("jobstorage-notice.png");
  std::filesystem::remove(picture);
  first.push_back(picture);
  StorageRun run = Cvx(first);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("the job-storage notice showed user \"alice\", job \"Q3 Report(1-99)\" and was answered OK; "
                         "it will not be shown again"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(cvxtest::ReadAll(picture).substr(0, 8), "\x89PNG\r\n\x1a\n");
  std::vector<std::string> header = PjlHeader(Printed(run));
  ASSERT_FALSE(header.empty()) << run.out;
  // the job line names the document; the job is set one name, the kept one
  EXPECT_TRUE(HasLineStarting(header, "@PJL JOB NAME=\"Quarterly\""));
  EXPECT_FALSE(HasLineStarting(header, "@PJL SET JOBNAME=\"Quarterly\""));
  // the printer files a kept job by the names the notice showed
  EXPECT_TRUE(HasLineStarting(header, "@PJL SET USERNAME=\"alice\""));
  EXPECT_EQ(cvxtest::PjlSettings(Printed(run))["JOBNAME"], "\"Q3 Report\"");
  for (const auto& line : header)
    if (line.rfind("@PJL SET HOLDKEY=", 0) != 0) {
      EXPECT_EQ(FindPin(line), std::string::npos) << line;
    }
  EXPECT_EQ(FindPin(run.out), std::string::npos);
  EXPECT_EQ(FindPin(run.err), std::string::npos);

  // The next job is kept too, and shows no notice.
  std::vector<std::string> second = kept;
  second.push_back("--storage-answer");
  second.push_back("ok");
  StorageRun again = Cvx(second);
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("no job-storage notice was shown"), std::string::npos) << again.out;
  EXPECT_EQ(cvxtest::PjlSettings(Printed(again))["HOLD"], "STORE");
}

// Each mode of job storage as the printer receives it: the standard PJL
// job-retention commands, so that the printer files the job under the names
// given (or, without them, under the user's logon name in capitals and the
// document's name); the job's name is set once, by them. A job that is not
// kept gets none of them and names its user and job as a job printed at
// once.
TEST_F(JobStorageTest, EachModeReachesThePrinterAsItsJobRetentionCommands) {
  const struct {
    const char* mode;
    bool pin;
    bool names;
    const char* hold;
    const char* type;
  } modes[] = {
      {"ProofNHold", false, true, "PROOF", "PUBLIC"},  {"PrivatePrint", true, true, "ON", "PRIVATE"},
      {"QuickCopy", false, false, "ON", "PUBLIC"},     {"StoreJob", true, true, "STORE", "PRIVATE"},
      {"StoreJob", false, false, "STORE", "PUBLIC"},
  };
  // The user who prints, as a job printed at once names them.
  StorageRun plain = Cvx({"print", "CVX Office", kStorageDoc, "JobRetentionModeChoice=OFF"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  std::map<std::string, std::string> atOnce = cvxtest::PjlSettings(Printed(plain));
  ASSERT_TRUE(atOnce.count("USERNAME"));
  for (const char* held : {"HOLD", "HOLDTYPE", "HOLDKEY"}) EXPECT_FALSE(atOnce.count(held)) << held;
  EXPECT_EQ(atOnce["JOBNAME"], "\"shapes.emf\"");
  std::string logon = atOnce["USERNAME"];
  for (char& c : logon) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));

  for (const auto& m : modes) {
    SCOPED_TRACE(std::string(m.mode) + (m.pin ? " with a PIN" : "") + (m.names ? " with names" : ""));
    std::vector<std::string> args = {"print", "CVX Office", kStorageDoc, std::string("JobRetentionModeChoice=") + m.mode};
    if (m.names)
      for (const char* a : {"--storage-user", "alice", "--storage-job", "Q3 Report"}) args.push_back(a);
    if (m.pin)
      for (const std::string& a : {std::string("--pin-file"), Path("pin")}) args.push_back(a);
    StorageRun run = Cvx(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string stream = Printed(run);
    std::map<std::string, std::string> pjl = cvxtest::PjlSettings(stream);
    EXPECT_EQ(pjl["HOLD"], m.hold);
    EXPECT_EQ(pjl["HOLDTYPE"], m.type);
    EXPECT_EQ(pjl["HOLDKEY"], m.pin ? "\"" + std::string(kPin) + "\"" : "");
    EXPECT_EQ(pjl["USERNAME"], m.names ? "\"alice\"" : logon);
    EXPECT_EQ(pjl["JOBNAME"], m.names ? "\"Q3 Report\"" : "\"shapes.emf\"");
    // the commands as the printer reads them, in the description's order:
    // hold mode and type, PIN, user, job name; no other line names the job
    const std::vector<std::string> lines = cvxtest::PjlLines(stream);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("@PJL SET JOBNAME=", 0) == 0; }),
              1);
    std::vector<std::string> expected = {std::string("@PJL SET HOLD=") + m.hold,
                                         std::string("@PJL SET HOLDTYPE=") + m.type};
    if (m.pin) expected.push_back("@PJL SET HOLDKEY=\"" + std::string(kPin) + "\"");
    expected.push_back("@PJL SET USERNAME=" + (m.names ? std::string("\"alice\"") : logon));
    expected.push_back(std::string("@PJL SET JOBNAME=") + (m.names ? "\"Q3 Report\"" : "\"shapes.emf\""));
    auto first = std::find(lines.begin(), lines.end(), expected.front());
    ASSERT_NE(first, lines.end());
    EXPECT_EQ(std::vector<std::string>(first, first + long(std::min<size_t>(expected.size(), size_t(lines.end() - first)))),
              expected);
    // the PIN goes in its own line, and in no other
    for (const std::string& line : cvxtest::PjlLines(stream))
      if (line.rfind("@PJL SET HOLDKEY=", 0) != 0) {
      EXPECT_EQ(FindPin(line), std::string::npos) << line;
    }
    EXPECT_EQ(FindPin(run.out), std::string::npos);
    EXPECT_EQ(FindPin(run.err), std::string::npos);
  }

}

// The PIN comes from standard input as well; what cannot be kept is refused
// with the reason, and no refusal repeats what the PIN file held.
TEST_F(JobStorageTest, PinsAndModesThatCannotGoTogetherAreRefused) {
  StorageRun piped = cvxtest::RunProgram(
      {"/bin/sh", "-c",
       "printf '%s\\n' 2580 | \"$0\" --root \"$1\" print 'CVX Office' \"$2\" JobRetentionModeChoice=PrivatePrint "
       "--pin-file -",
       cvxtest::BuildProgram("cvx"), folder_->path() + "/system", kStorageDoc},
      folder_->path());
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out.find("2580"), std::string::npos);

  cvxtest::WriteAll(Path("bad-pin"), "47a1\n");
  cvxtest::WriteAll(Path("zero-pin"), "0000\n");
  const struct {
    std::vector<std::string> args;
    const char* why;
  } refused[] = {
      {{"CVX Office", "JobRetentionModeChoice=StoreJob", "--pin-file", Path("bad-pin")}, "is not four digits"},
      {{"CVX Office", "JobRetentionModeChoice=PrivatePrint", "--pin-file", Path("zero-pin")}, "four zeros is no PIN"},
      {{"CVX Office", "JobRetentionModeChoice=ProofNHold", "--pin-file", Path("pin")},
       "a PIN goes with PrivatePrint or StoreJob"},
      {{"CVX Office", "--storage-user", "alice"}, "are for a job kept on the printer"},
      {{"CVX Office", "JobRetentionModeChoice=StoreJob", "--storage-job", "A name of twenty chars"},
       "is longer than the 16 characters"},
      {{"CVX Office", "JobRetentionModeChoice=Forever"}, "has no value \"Forever\""},
      {{"CVX Raster", "JobRetentionModeChoice=StoreJob"}, "the printer keeps no jobs"},
  };
  for (const auto& c : refused) {
    std::vector<std::string> args = {"print", c.args[0], kStorageDoc};
    args.insert(args.end(), c.args.begin() + 1, c.args.end());
    SCOPED_TRACE(c.why);
    StorageRun run = Cvx(args);
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("47a1"), std::string::npos);
    EXPECT_EQ(FindPin(run.err), std::string::npos);
  }
}

// The kinds of job a printer keeps follow its hard disk: the workgroup
// printer with its disk keeps stored jobs; with the disk taken off, its Job
// Storage page no longer offers them, and a stored job is refused naming the
// modes it does offer, while a mode it offers without the disk is kept.
TEST_F(JobStorageTest, AStoredJobNeedsThePrintersHardDisk) {
  const auto kept = [&](const char* mode) {
    return Cvx({"print", "CVX Workgroup", kStorageDoc, std::string("JobRetentionModeChoice=") + mode});
  };
  const auto radios = [&] {
    StorageRun shown = Cvx({"prefs", "CVX Workgroup", "--page", "Job Storage", "--controls"});
    EXPECT_EQ(shown.status, 0) << shown.err;
    std::string list;
    for (const char* radio : {"\"O&ff\"", "\"Proof and &Hold\"", "\"Store Job Until Printed\"", "\"Q&uick Copy\"",
                              "\"S&tored Job\""})
      if (shown.out.find(radio) != std::string::npos) list += std::string(list.empty() ? "" : ", ") + radio;
    return list;
  };
  ASSERT_EQ(Cvx({"properties", "CVX Workgroup", "--set", "PrinterHardDisk=INSTALLED"}).status, 0);
  StorageRun run = kept("StoreJob");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(cvxtest::PjlSettings(Printed(run))["HOLD"], "STORE");

  ASSERT_EQ(Cvx({"properties", "CVX Workgroup", "--set", "PrinterHardDisk=NOTINSTALLED"}).status, 0);
  EXPECT_EQ(radios(), "\"O&ff\", \"Proof and &Hold\", \"Store Job Until Printed\", \"Q&uick Copy\"");
  run = kept("StoreJob");
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("\"CVX Workgroup\" does not keep jobs as JobRetentionModeChoice=StoreJob with its hard disk "
                         "not installed (it offers ProofNHold, PrivatePrint, QuickCopy)"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.out.find(" printed to "), std::string::npos) << run.out;
  run = kept("QuickCopy");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(cvxtest::PjlSettings(Printed(run))["HOLD"], "ON");
}

}  // namespace
