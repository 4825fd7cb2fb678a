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
#include <array>
#include <climits>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/cvcommon.h"
#include "common/devmode.h"
#include "commonrenderextn/render/tests/pcl_decoders.h"
#include "commonrenderextn/render/tests/plotter.h"
#include "commonrenderextn/render/tests/streamdecoder.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/spooler/winspool.h"
#include "platform/testing.h"
#include "platform/windows.h"
#include "platform/unidrv/coredevmode.h"
#include "platform/unidrv/description.h"
#include "testsupport/emf_builder.h"
#include "testsupport/pjl.h"
#include "testsupport/png_reader.h"
#include "testsupport/program.h"
#include "testsupport/system_folder.h"
#include "tools/cvx/print.h"
#include "tools/cvx/printjob/joboptions.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kDocs = std::string(CVX_SOURCE_DIR) + "/models/documents/";
// The job's start and end as the sample description writes them: the
// universal exit and the PJL job line; a reset, the exit around EOJ.
const std::string kUel = "\x1b%-12345X";
const std::string kJobEnd = "\x1b" "E" + kUel + "@PJL EOJ\n" + kUel;

using cvxtest::ReadAll;

struct Outcome {
  int status = -1;
  std::string out, err;
};

// A document printed without a preview and with one answered Print.
struct PlainAndPreviewed {
  std::string plain, previewed;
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
    cvx_ = cvxtest::BuildProgram("cvx");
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
  // The same document printed without a preview and then with one
  // answered Print (`args`: files and options behind the printer's name).
  PlainAndPreviewed PrintBothWays(const char* printer, const std::vector<std::string>& args) {
    PlainAndPreviewed jobs;
    std::vector<std::string> plain = {"print", printer};
    plain.insert(plain.end(), args.begin(), args.end());
    std::vector<std::string> previewed = plain;
    for (const char* a : {"CVPrintPreview=TRUE", "--preview-answer", "print"}) previewed.push_back(a);
    Outcome run = Cvx(plain);
    EXPECT_EQ(run.status, 0) << run.err;
    if (run.status == 0) jobs.plain = Printed(run);
    run = Cvx(previewed);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("the preview showed the pages and was answered Print"), std::string::npos) << run.out;
    if (run.status == 0) jobs.previewed = Printed(run);
    return jobs;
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

// A job's stream as the printer takes it: the universal exit, the PJL job
// header up to its language entry, then the page language up to the job
// end. The page language is read with the PCL reader on the raster model
// and with the CV-GL/2 reader on the vector models; the NUL bytes it holds
// outside command data are the job's padding.
struct JobFrame {
  std::string error;    // empty when the stream has that frame
  size_t jobLines = 0;  // "@PJL JOB" lines of the stream
  std::string before;   // page-language commands ahead of the padding
  size_t padding = 0;   // NUL bytes of the first run of them
  std::string after;    // the command that follows them
  size_t nulRuns = 0;   // runs of NUL bytes in the page language
};

JobFrame ReadJobFrame(const std::string& stream, bool raster) {
  JobFrame f;
  if (stream.compare(0, kUel.size() + 4, kUel + "@PJL") != 0)
    return f.error = "the stream does not begin with the universal exit and a PJL line: " + stream.substr(0, 40), f;
  for (const std::string& line : cvxtest::PjlLines(stream)) f.jobLines += line.rfind("@PJL JOB", 0) == 0;
  const size_t lang = stream.find("@PJL ENTER LANGUAGE=PCL3GUI\n");
  const std::optional<std::string> language = cvxtest::LanguageBody(stream);
  if (lang == std::string::npos || !language) return f.error = "no language entry and job end", f;
  // the header is job-control lines only, from the universal exit on
  for (size_t at = kUel.size(); at < lang; at = stream.find('\n', at) + 1)
    if (stream.compare(at, 4, "@PJL") != 0) return f.error = "bytes other than PJL lines in the header", f;
  const std::string& body = *language;
  if (raster) {
    for (const pcltest::PclItem& it : pcltest::ParsePcl(body)) {
      if (!it.key.empty()) {
        if (f.nulRuns == 0) f.before += it.key + it.value + " ";
        else if (f.after.empty()) f.after = it.key;
        continue;
      }
      for (size_t i = 0; i < it.data.size(); ++i) {
        if (it.data[i] != 0 || (i > 0 && it.data[i - 1] == 0)) continue;
        if (++f.nulRuns > 1) continue;
        while (i + f.padding < it.data.size() && it.data[i + f.padding] == 0) ++f.padding;
      }
    }
  } else {
    std::vector<std::string> tokens;
    try {
      tokens = streamtest::Decode(body, streamtest::Mode::GL);
    } catch (const std::exception& e) {
      return f.error = std::string("the page language does not read: ") + e.what(), f;
    }
    for (const std::string& t : tokens) {
      if (t.rfind("NUL*", 0) == 0) {
        if (++f.nulRuns == 1) f.padding = std::strtoul(t.c_str() + 4, nullptr, 10);
      } else if (f.nulRuns == 0) {
        f.before += t + " ";
      } else if (f.after.empty()) {
        f.after = t;
      }
    }
  }
  return f;
}

// Sheet sides of a stream: the page ends of the vector language, or the
// raster blocks of the raster language (behind the language entry).
size_t VectorSides(const std::string& stream) {
  auto tokens = streamtest::Decode(stream);
  return size_t(std::count(tokens.begin(), tokens.end(), "PG;"));
}
size_t RasterSides(const std::string& stream, size_t* formFeeds) {
  size_t lang = stream.find("@PJL ENTER LANGUAGE");
  if (lang == std::string::npos) return 0;
  size_t start = stream.find('\n', lang) + 1;
  size_t blocks = 0;
  *formFeeds = 0;
  for (const pcltest::PclItem& it : pcltest::ParsePcl(stream.substr(start))) {
    if (it.key == "*rA") ++blocks;
    if (it.key.empty()) *formFeeds += size_t(std::count(it.data.begin(), it.data.end(), 0x0C));
  }
  return blocks;
}

// The CV-GL/2 job of a printed stream, from the line after the PJL language
// entry up to the job's end, read by the test's vector reader; its error
// says so when the stream has no such frame.
streamtest::VectorJob VectorJobOf(const std::string& stream) {
  const std::optional<std::string> body = cvxtest::LanguageBody(stream);
  if (!body) {
    streamtest::VectorJob none;
    none.error = "no job frame";
    return none;
  }
  return streamtest::ReadVectorJob(*body);
}

TEST_F(PrintTest, EverySampleModelIsInstalledOnFirstUse) {
  Outcome run = Cvx({"printers"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("CVX Office (default)\n  driver     Corvane CVX Office 7000 Series\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("CVX Raster\n  driver     Corvane CVX Raster 7000 Series\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("CVX Wide Format\n  driver     Corvane CVX Wide Format 9000 Series\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("CVX Workgroup\n  driver     Corvane CVX Workgroup 8000 Series\n"), std::string::npos)
      << run.out;
}

// The help of each printer names one option for every job setting a user
// chooses, each with one of its values (and its default).
TEST_F(PrintTest, HelpListsEveryJobSettingWithItsValues) {
  const std::pair<const char*, const char*> settings[] = {
      {"Copies", "1..999"},
      {"Collate", "ON"},
      {"PaperSize", "A4"},
      {"Orientation", "PORTRAIT"},
      {"Duplex", "VERTICAL"},
      {"PagesPerSheet", "16"},
      {"PagesPerSheetOrder", "DownThenLeft"},
      {"Booklet", "RightEdge"},
      {"CVPosterPrintingOptionSUI", "POSTER_3"},
      {"CVOutputOrderReverse", "TRUE"},
      {"Scaling", "25..400"},
      {"CVScaleToPaper", "A4"},
      {"ColorMode", "Mono"},
      {"PrintQuality", "Best"},
      {"Resolution", "300dpi"},
  };
  for (const char* printer : {"CVX Office", "CVX Raster"}) {
    SCOPED_TRACE(printer);
    Outcome run = Cvx({"print", printer, "--help"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const auto& [option, value] : settings) {
      // "  Option  Display name: value, value, ... (default value)"
      size_t at = run.out.find("\n  " + std::string(option) + " ");
      ASSERT_NE(at, std::string::npos) << option << " missing from:\n" << run.out;
      std::string line = run.out.substr(at + 1, run.out.find('\n', at + 1) - at - 1);
      size_t colon = line.find(": ");
      ASSERT_NE(colon, std::string::npos) << line;
      std::string values = ", " + line.substr(colon + 2, line.rfind(" (default ") - colon - 2) + ",";
      EXPECT_NE(values.find(", " + std::string(value) + ","), std::string::npos) << line;
    }
  }
}

// On a system folder of its own, the first job of a freshly installed
// printer already finds the printer's user settings and installation
// defaults made at its creation: the raster job
// carries the paper lines of Letter, 11 by 8.5 inches in 1/720 inch, with
// the 2 and 1 the header adds to length and width.
TEST_F(PrintTest, AFreshSystemFolderPrintsThePaperLinesOfItsDefaultPaper) {
  const std::string shared = root_;
  root_ = dir_ + "/fresh";
  Outcome run = Cvx({"print", "CVX Raster", kDocs + "shapes.emf", "PaperSize=LETTER"});
  root_ = shared;
  ASSERT_EQ(run.status, 0) << run.err;
  std::string stream = Printed(run);
  size_t length = stream.find("@PJL SET PAPERLENGTH = 7922 \n");
  ASSERT_NE(length, std::string::npos);
  EXPECT_EQ(stream.compare(length + 29, 28, "@PJL SET PAPERWIDTH = 6121 \n"), 0) << stream.substr(length, 80);
  EXPECT_LT(length, stream.find("@PJL ENTER LANGUAGE"));
}

TEST_F(PrintTest, EverySampleDocumentPrintsOnEverySamplePrinter) {
  for (const char* printer : {"CVX Office", "CVX Raster", "CVX Wide Format", "CVX Workgroup"}) {
    for (const char* doc : {"text.emf", "shapes.emf", "photo.emf"}) {
      SCOPED_TRACE(std::string(printer) + " " + doc);
      Outcome run = Cvx({"print", printer, kDocs + doc, "Resolution=300dpi"});
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
      EXPECT_NE(run.out.find(": 1 page, 1 sheet side printed to "), std::string::npos) << run.out;
      std::string stream = Printed(run);
      const bool raster = std::string(printer) == "CVX Raster";
      const JobFrame frame = ReadJobFrame(stream, raster);
      EXPECT_EQ(frame.error, "");
      EXPECT_EQ(frame.padding, raster ? 32768u : 131072u);
      // a large-format printer's job line names no job
      const std::string job = std::string(printer) == "CVX Wide Format" ? "@PJL JOB\n"
                                                                         : "@PJL JOB NAME=\"" + std::string(doc) + "\"";
      EXPECT_EQ(stream.compare(0, kUel.size() + job.size(), kUel + job), 0) << stream.substr(0, 80);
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

// Whatever the job, the printer meets the universal exit first: the PJL job
// header, then the page language, which the job's padding of NUL bytes
// opens once (131072 bytes on the vector models, 32768 on the raster
// model, behind the media-type command its description sends at the start
// of the document), ahead of the first page's commands.
TEST_F(PrintTest, EveryJobBeginsWithItsHeaderAndCarriesItsPaddingOnceBehindIt) {
  struct Kind {
    const char* name;
    std::vector<std::string> args;  // behind the printer's name; "submit" queues the files instead
  };
  const std::string text = dir_ + "/frame.txt";
  std::ofstream(text) << "First line\fSecond page\n";
  const Kind kinds[] = {
      {"text", {text, "--text"}},
      {"three pages", {kDocs + "text.emf", kDocs + "shapes.emf", kDocs + "photo.emf"}},
      {"uncollated copies", {kDocs + "text.emf", kDocs + "shapes.emf", "Copies=2"}},
      {"collated copies", {kDocs + "text.emf", kDocs + "shapes.emf", "Copies=2", "Collate=ON"}},
      {"2-up", {kDocs + "text.emf", kDocs + "shapes.emf", kDocs + "photo.emf", "PagesPerSheet=2"}},
      {"booklet", {kDocs + "text.emf", kDocs + "shapes.emf", kDocs + "photo.emf", "Booklet=LeftEdge"}},
      {"both sides by hand",
       {kDocs + "text.emf", kDocs + "shapes.emf", kDocs + "photo.emf", "Duplex=VERTICAL",
        "CVPrintOnBothSidesManually=TRUE", "--duplex-answer", "continue"}},
      // (the preview pass at the job's own resolution)
      {"previewed", {kDocs + "text.emf", kDocs + "shapes.emf", "CVPrintPreview=TRUE", "--preview-answer", "print"}},
      {"submitted", {"submit", kDocs + "shapes.emf", kDocs + "text.emf"}},
  };
  ASSERT_EQ(Cvx({"printers"}).status, 0);
  for (const char* printer : {"CVX Office", "CVX Raster", "CVX Wide Format", "CVX Workgroup"}) {
    const bool raster = std::string(printer) == "CVX Raster";
    const std::string port = PortOf(cvx::base::Utf8ToWide(printer));
    ASSERT_FALSE(port.empty());
    for (const Kind& k : kinds) {
      SCOPED_TRACE(std::string(printer) + ", " + k.name);
      // (the roll printer prints on one side: no booklets, nothing by hand)
      const std::string name = k.name;
      if (std::string(printer) == "CVX Wide Format" && (name == "booklet" || name == "both sides by hand")) continue;
      std::string stream;
      if (k.args[0] == "submit") {
        fs::remove(port);
        std::vector<std::string> args = {"submit", printer};
        args.insert(args.end(), k.args.begin() + 1, k.args.end());
        Outcome run = Cvx(args);
        ASSERT_EQ(run.status, 0) << run.err;
        stream = ReadAll(port);
      } else {
        std::vector<std::string> args = {"print", printer, "Resolution=300dpi"};
        args.insert(args.end(), k.args.begin(), k.args.end());
        Outcome run = Cvx(args);
        ASSERT_EQ(run.status, 0) << run.err;
        stream = Printed(run);
      }
      const JobFrame frame = ReadJobFrame(stream, raster);
      ASSERT_EQ(frame.error, "");
      EXPECT_EQ(frame.jobLines, 1u);
      EXPECT_EQ(frame.nulRuns, 1u);
      EXPECT_EQ(frame.padding, raster ? 32768u : 131072u);
      // directly behind the header (on the raster model behind the plain
      // paper's media type, 0), directly ahead of the first page's unit of
      // measure or plot
      EXPECT_EQ(frame.before, raster ? "&lM0 " : "");
      EXPECT_EQ(frame.after, raster ? "&uD" : "BP5,1");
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
      // options are matched as the description matches keywords, whatever
      // their case
      {"2-up, spelled in lower case", 4, {"pagespersheet=2", "collate=off", "booklet=none"}, 2},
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
      // the final line counts the job's pages and the sheet sides sent
      const std::string counts =
          ": " + std::to_string(c.pages) + " pages, " + std::to_string(c.sides) + " sheet sides printed to ";
      EXPECT_NE(run.out.find(counts), std::string::npos) << run.out;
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

// How many times the printer prints each plot of a vector stream: the job's
// PJL copy count times the plot itself and its replots (RP n after the
// page end prints it n more times).
std::vector<long> VectorPrintsPerPlot(const std::string& stream) {
  long printerCopies = 1;
  std::vector<long> prints;
  for (const std::string& t : streamtest::Decode(stream, streamtest::Mode::PJL)) {
    if (t.rfind("@PJL SET COPIES=", 0) == 0) printerCopies = std::strtol(t.c_str() + 16, nullptr, 10);
    if (t == "PG;") prints.push_back(printerCopies);
    if (t.rfind("RP", 0) == 0 && !prints.empty())
      prints.back() = printerCopies * (1 + std::strtol(t.c_str() + 2, nullptr, 10));
  }
  return prints;
}

// Copies print each page the asked number of times, whoever makes them: the
// printer (PJL copies), the replots of the vector language, or the print
// processor sending the document again.
TEST_F(PrintTest, CopiesPrintEachPageTheAskedNumberOfTimes) {
  struct Case {
    std::vector<std::string> options;
    std::vector<long> prints;  // per plot, in stream order
  } cases[] = {
      {{"Copies=2", "Collate=OFF"}, {2, 2}},
      {{"Copies=3", "Collate=OFF"}, {3, 3}},
      // collated: the document twice, each plot once
      {{"Copies=2", "Collate=ON"}, {1, 1, 1, 1}},
      {{}, {1, 1}},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& o : c.options) name += o + " ";
    SCOPED_TRACE(name);
    std::vector<std::string> args = {"print", "CVX Office", "Resolution=300dpi", kDocs + "text.emf", kDocs + "shapes.emf"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Outcome run = Cvx(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(VectorPrintsPerPlot(Printed(run)), c.prints);
  }
}

// ---- what a sheet side shows, read back from the stream

// A raster sheet side as the printer builds it: the rows of one raster
// block, decoded from CVA2 as the stream format defines it.
using pcltest::RasterSide;
using pcltest::RasterSidesOf;

// The inked pixels of a side and the box around them.
struct Ink {
  size_t count = 0;
  long left = LONG_MAX, top = LONG_MAX, right = -1, bottom = -1;  // inclusive
};
Ink InkOf(const RasterSide& side) {
  Ink ink;
  for (long y = 0; y < long(side.rows.size()); ++y)
    for (long x = 0; x < side.width; ++x)
      if (side.Inked(x, y)) {
        ++ink.count;
        ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
      }
  return ink;
}

// The inked pixels of the vector language's raster pictures (24-bit rows in
// method 10, as the stream format defines it), wherever they are placed.
size_t PictureInk(const std::string& stream) {
  size_t lang = stream.find("@PJL ENTER LANGUAGE");
  if (lang == std::string::npos) return 0;
  size_t inked = 0;
  long width = 0, method = 0;
  std::vector<DWORD> seed;
  for (const pcltest::PclItem& it : pcltest::ParsePcl(stream.substr(lang))) {
    if (it.key == "*rS") width = it.Num();
    if (it.key == "*bM") method = it.Num();
    if (it.key == "*rA") seed.assign(size_t(std::max(0L, width)), 0xFFFFFF);
    if (it.key == "*bW" && method == 10 && !seed.empty()) {
      seed = pcltest::DecodeMethod10(it.data, seed);
      inked += size_t(std::count_if(seed.begin(), seed.end(), [](DWORD p) { return (p & 0xFFFFFF) != 0xFFFFFF; }));
    }
  }
  return inked;
}

// A picture in a cell of a layout (2-up, 6-up, a booklet) reaches the sheet:
// its ink, read back from the stream, is about as much as the cell's share
// of the sheet holds of the page printed alone, and all of it lies in one
// cell of the layout's grid.
TEST_F(PrintTest, PicturesInTurnedCellsReachTheSheetWithinTheirCell) {
  struct Case {
    const char* name;
    const char* option;
    long columns, rows;  // the layout's grid on the portrait sheet
  } cases[] = {
      {"2-up", "PagesPerSheet=2", 1, 2},
      {"6-up", "PagesPerSheet=6", 2, 3},
      {"booklet", "Booklet=LeftEdge", 1, 2},
  };
  const std::string photo = kDocs + "photo.emf";
  Outcome alone = Cvx({"print", "CVX Raster", photo, "Resolution=300dpi"});
  ASSERT_EQ(alone.status, 0) << alone.err;
  std::vector<RasterSide> whole = RasterSidesOf(Printed(alone));
  ASSERT_EQ(whole.size(), 1u);
  const Ink page = InkOf(whole[0]);
  ASSERT_GT(page.count, 1000000u) << "the photo prints alone";
  alone = Cvx({"print", "CVX Office", photo, "Resolution=300dpi"});
  ASSERT_EQ(alone.status, 0) << alone.err;
  const size_t pictureAlone = PictureInk(Printed(alone));
  ASSERT_GT(pictureAlone, 1000000u) << "the photo's picture prints alone";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome run = Cvx({"print", "CVX Raster", photo, "Resolution=300dpi", c.option});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<RasterSide> sides = RasterSidesOf(Printed(run));
    ASSERT_GE(sides.size(), 1u);
    const RasterSide& side = sides[0];
    const Ink ink = InkOf(side);
    const double share = 1.0 / double(c.columns * c.rows);
    EXPECT_GT(double(ink.count), 0.4 * share * double(page.count));
    ASSERT_GE(ink.right, ink.left);
    const long cw = side.width / c.columns, ch = long(side.rows.size()) / c.rows;
    EXPECT_EQ(ink.left / cw, ink.right / cw) << ink.left << ".." << ink.right << " across cells " << cw << " wide";
    EXPECT_EQ(ink.top / ch, ink.bottom / ch) << ink.top << ".." << ink.bottom << " across cells " << ch << " high";
    for (size_t s = 1; s < sides.size(); ++s) EXPECT_EQ(InkOf(sides[s]).count, 0u) << "side " << s + 1;
    // the vector model sends the picture as a raster picture of its own
    run = Cvx({"print", "CVX Office", photo, "Resolution=300dpi", c.option});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_GT(double(PictureInk(Printed(run))), 0.4 * share * double(pictureAlone));
  }
}

// A letter page whose top is marked: a bar along its top edge (red on the
// first page, green on the others) and a square blue block below the bar's
// left end, 2 inches on a side on a landscape page (11 x 8.5 inches), 3 on
// a portrait one.
std::string MarkedPage(const std::string& path, bool first, bool landscape = true) {
  const int width = landscape ? 1100 : 850, block = landscape ? 200 : 300;
  cvxtest::EmfBuilder b(width, landscape ? 850 : 1100);
  b.Select(b.Pen(PS_NULL, 0, 0, 0, 0));
  b.Select(first ? b.Brush(0xFF, 0, 0) : b.Brush(0, 0xA0, 0));
  b.Rectangle(100, 60, width - 100, 160);
  b.Select(b.Brush(0, 0, 0xFF));
  b.Rectangle(100, 220, 100 + block, 220 + block);
  const std::vector<uint8_t> bytes = b.Finish();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

// Where the marks of a page lie on a sheet side, within rows [top, bottom).
struct Marks {
  long red = 0, green = 0;  // the bar's pixels by colour
  long barX = 0, barY = 0, blueX = 0, blueY = 0, blue = 0;
  long barLeft = LONG_MAX, barRight = -1, barTop = LONG_MAX, barBottom = -1;
};
template <class PixelAt>
Marks MarksIn(long width, long top, long bottom, PixelAt at) {
  Marks m;
  for (long y = top; y < bottom; ++y)
    for (long x = 0; x < width; ++x) {
      const pcltest::Pixel& p = at(x, y);
      const bool red = p[0] > 200 && p[1] < 90 && p[2] < 90, green = p[1] > 110 && p[0] < 90 && p[2] < 90;
      if (red || green) {
        m.red += red, m.green += green;
        m.barX += x, m.barY += y;
        m.barLeft = std::min(m.barLeft, x), m.barRight = std::max(m.barRight, x);
        m.barTop = std::min(m.barTop, y), m.barBottom = std::max(m.barBottom, y);
      } else if (p[2] > 200 && p[0] < 90 && p[1] < 90) {
        m.blueX += x, m.blueY += y, ++m.blue;
      }
    }
  return m;
}

// Two landscape pages on a sheet lie one above the other on the upright
// sheet, the first on top, each the way up it is read: each half of the
// side holds one page whose top mark (a bar lying across) is above its
// block, the block at the bar's left.
template <class PixelAt>
void ExpectUprightPagesInHalves(long width, long height, PixelAt at) {
  for (long half = 0; half < 2; ++half) {
    SCOPED_TRACE(half ? "lower half" : "upper half");
    const Marks m = MarksIn(width, half * height / 2, (half + 1) * height / 2, at);
    EXPECT_GT(half ? m.green : m.red, 1000) << "the top mark of page " << half + 1;
    EXPECT_EQ(half ? m.red : m.green, 0) << "the top mark of page " << 2 - half;
    ASSERT_GT(m.red + m.green, 1000);
    ASSERT_GT(m.blue, 200) << "the page's block";
    const long bar = m.red + m.green;
    EXPECT_GT(m.barRight - m.barLeft, 3 * (m.barBottom - m.barTop)) << "the top mark lies across the sheet";
    EXPECT_LT(m.barY / bar, m.blueY / m.blue) << "the top mark is above the block";
    EXPECT_LT(m.blueX / m.blue, m.barX / bar) << "the block is at the mark's left";
  }
}

// Two landscape pages per sheet: the sheet side read back from each
// model's stream shows both pages upright, the first on top; six to a sheet
// lie upright too (portrait pages two to a sheet lie turned, and are tested
// with the pictures above).
TEST_F(PrintTest, TwoLandscapePagesPerSheetStandUprightOnBothModels) {
  const std::string first = MarkedPage(dir_ + "/marked-landscape-1.emf", true);
  const std::string second = MarkedPage(dir_ + "/marked-landscape-2.emf", false);
  std::vector<std::string> args = {"print",           "CVX Raster",      first, second, "Orientation=LANDSCAPE_CC270",
                                   "PagesPerSheet=2", "Resolution=300dpi"};
  Outcome run = Cvx(args);
  ASSERT_EQ(run.status, 0) << run.err;
  {
    SCOPED_TRACE("raster model");
    const std::vector<RasterSide> sides = RasterSidesOf(Printed(run));
    ASSERT_EQ(sides.size(), 1u);
    const RasterSide& side = sides[0];
    ASSERT_GT(long(side.rows.size()), side.width) << "rows across the upright sheet";
    ExpectUprightPagesInHalves(side.width, long(side.rows.size()),
                               [&](long x, long y) -> const pcltest::Pixel& { return side.rows[size_t(y)][size_t(x)]; });
  }
  {
    // six to a sheet: three rows of two on the upright sheet, each upright
    SCOPED_TRACE("raster model, six pages");
    std::vector<std::string> six = {"print", "CVX Raster", "Orientation=LANDSCAPE_CC270", "PagesPerSheet=6",
                                    "Resolution=300dpi"};
    six.insert(six.end(), 6, first);
    Outcome sixRun = Cvx(six);
    ASSERT_EQ(sixRun.status, 0) << sixRun.err;
    const std::vector<RasterSide> sides = RasterSidesOf(Printed(sixRun));
    ASSERT_EQ(sides.size(), 1u);
    const RasterSide& side = sides[0];
    const long w = side.width, h = long(side.rows.size());
    for (long r = 0; r < 3; ++r)
      for (long c = 0; c < 2; ++c) {
        SCOPED_TRACE("row " + std::to_string(r + 1) + ", column " + std::to_string(c + 1));
        const Marks m = MarksIn(w / 2, r * h / 3, (r + 1) * h / 3, [&](long x, long y) -> const pcltest::Pixel& {
          return side.rows[size_t(y)][size_t(x + c * w / 2)];
        });
        ASSERT_GT(m.red, 200) << "the page's top mark";
        ASSERT_GT(m.blue, 50) << "the page's block";
        EXPECT_GT(m.barRight - m.barLeft, 3 * (m.barBottom - m.barTop)) << "the top mark lies across the sheet";
        EXPECT_LT(m.barY / m.red, m.blueY / m.blue) << "the top mark is above the block";
        EXPECT_LT(m.blueX / m.blue, m.barX / m.red) << "the block is at the mark's left";
      }
  }
  args[1] = "CVX Office";
  run = Cvx(args);
  ASSERT_EQ(run.status, 0) << run.err;
  SCOPED_TRACE("vector model");
  const std::string stream = Printed(run);
  const streamtest::VectorJob job = VectorJobOf(stream);
  ASSERT_EQ(job.error, "");
  ASSERT_EQ(job.sides.size(), 1u);
  // the plot of the letter-sized sheet at 300 dpi, upright
  streamtest::Plotter plotter(2550, 3300, 300);
  plotter.Draw(job.sides[0]);
  const pagetest::Image& side = plotter.Page();
  ExpectUprightPagesInHalves(side.width, side.height,
                             [&](long x, long y) -> const pcltest::Pixel& { return side.at(int(x), int(y)); });
}

// The large-format printer lays a sheet of two or six pages across its roll
// (letter paper turned: 10.6 inches of printable width across the roll,
// 8.25 down it) and each portrait page stands upright in its cell, in page
// order from the top left, with its own shape: its square block is square.
// (The sheet's turn used to pass for the pages' own, so each page was played
// turned a quarter and stretched into its upright cell.) Landscape pages
// stand upright too, their width across the cell (they were stretched to
// the cell's height).
TEST_F(PrintTest, WideFormatPagesPerSheetStandUprightWithTheirShapeInTheirCells) {
  struct Case {
    int pages, rows, columns;
    bool landscape;
  } cases[] = {{2, 1, 2, false}, {6, 2, 3, false}, {2, 1, 2, true}, {6, 2, 3, true}};
  for (const Case& c : cases) {
    const std::string shape = c.landscape ? "landscape" : "portrait";
    SCOPED_TRACE(std::to_string(c.pages) + " " + shape + " pages per sheet");
    const std::string first = MarkedPage(dir_ + "/marked-" + shape + "-1.emf", true, c.landscape);
    const std::string other = MarkedPage(dir_ + "/marked-" + shape + "-2.emf", false, c.landscape);
    std::vector<std::string> args = {"print", "CVX Wide Format", first};
    args.insert(args.end(), size_t(c.pages - 1), other);
    args.push_back("PagesPerSheet=" + std::to_string(c.pages));
    if (c.landscape) args.push_back("Orientation=LANDSCAPE_CC270");
    const Outcome run = Cvx(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const streamtest::VectorJob job = VectorJobOf(Printed(run));
    ASSERT_EQ(job.error, "");
    ASSERT_EQ(job.sides.size(), 1u);
    const int dpi = 100, across = 1062, down = 825;
    streamtest::Plotter plotter(across, down, dpi);
    plotter.Draw(job.sides[0]);
    const pagetest::Image& side = plotter.Page();
    const long cw = across / c.columns, ch = down / c.rows;
    for (int k = 0; k < c.pages; ++k) {
      SCOPED_TRACE("page " + std::to_string(k + 1));
      const long left = k % c.columns * cw, top = k / c.columns * ch;
      const Marks m = MarksIn(cw, top, top + ch, [&](long x, long y) -> const pcltest::Pixel& {
        return side.at(int(x + left), int(y));
      });
      ASSERT_GT(k == 0 ? m.red : m.green, 100) << "the page's top mark in its cell";
      EXPECT_EQ(k == 0 ? m.green : m.red, 0) << "another page's mark in the cell";
      ASSERT_GT(m.blue, 100) << "the page's block";
      const long bar = m.red + m.green;
      EXPECT_GT(m.barRight - m.barLeft, 3 * (m.barBottom - m.barTop)) << "the top mark lies across the sheet";
      EXPECT_LT(m.barY / bar, m.blueY / m.blue) << "the top mark is above the block";
      EXPECT_LT(m.blueX / m.blue, m.barX / bar) << "the block is at the mark's left";
      // the block's shape: its pixels fill a square whose side is the root
      // of their count, as wide as the block's pixels spread
      long blueLeft = LONG_MAX, blueRight = -1, blueTop = LONG_MAX, blueBottom = -1;
      for (long y = top; y < top + ch; ++y)
        for (long x = left; x < left + cw; ++x) {
          const pcltest::Pixel& p = side.at(int(x), int(y));
          if (p[2] > 200 && p[0] < 90 && p[1] < 90) {
            blueLeft = std::min(blueLeft, x), blueRight = std::max(blueRight, x);
            blueTop = std::min(blueTop, y), blueBottom = std::max(blueBottom, y);
          }
        }
      const double w = double(blueRight - blueLeft + 1), h = double(blueBottom - blueTop + 1);
      EXPECT_NEAR(w / h, 1.0, 0.06) << w << " x " << h << " pixels";
    }
  }
}

// A letter page that says which page it is however it is turned or
// scaled: page k holds k black bars, one above the other, across the middle
// of the page (a poster page holds, in each quarter of the page, as many
// bars as the quarter's number, row by row).
std::string NumberedPage(const std::string& path, int k, bool poster = false) {
  cvxtest::EmfBuilder b(850, 1100);
  b.Select(b.Pen(PS_NULL, 0, 0, 0, 0));
  b.Select(b.Brush(0, 0, 0));
  // (the bars around the middle of the room they share)
  auto bars = [&](int n, int left, int top, int right, int bottom) {
    const int pitch = (bottom - top) / n;
    for (int i = 0; i < n; ++i) b.Rectangle(left, top + i * pitch + pitch / 4, right, top + i * pitch + 3 * pitch / 4);
  };
  if (poster) {
    for (int q = 0; q < 4; ++q) {
      const int left = (q % 2) * 425, top = (q / 2) * 550;
      bars(q + 1, left + 120, top + 140, left + 305, top + 410);
    }
  } else {
    bars(k, 150, 150, 700, 950);
  }
  const std::vector<uint8_t> bytes = b.Finish();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

// Which page each cell of a sheet side holds, read from its ink: the cells
// of a grid of `rows` x `columns` on the side, row by row from the top, each
// the number of bars of the page found in it (the runs of dark pixels along
// the lines through the middle of its ink, across and down, whichever
// crosses more; a run of a pixel or two is the dashed cutting line around a
// poster tile, not a bar), 0 for a cell without ink.
template <class PixelAt>
std::vector<int> PagesInCells(long w, long h, long rows, long columns, PixelAt at) {
  auto dark = [&](long x, long y) {
    const pcltest::Pixel& p = at(x, y);
    return int(p[0]) + p[1] + p[2] < 384;
  };
  // the runs of at least three dark pixels from (x, y) on in steps of (dx, dy)
  auto runs = [&](long x, long y, long dx, long dy, long steps) {
    int count = 0;
    long run = 0;
    for (long i = 0; i <= steps; ++i, x += dx, y += dy) {
      const bool d = i < steps && dark(x, y);
      if (d) ++run;
      if (!d && run) count += run >= 3, run = 0;
    }
    return count;
  };
  std::vector<int> pages;
  for (long r = 0; r < rows; ++r)
    for (long c = 0; c < columns; ++c) {
      const long x0 = c * w / columns, x1 = (c + 1) * w / columns, y0 = r * h / rows, y1 = (r + 1) * h / rows;
      long left = LONG_MAX, right = -1, top = LONG_MAX, bottom = -1;
      for (long y = y0; y < y1; ++y)
        for (long x = x0; x < x1; ++x)
          if (dark(x, y)) left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
      if (right < 0) {
        pages.push_back(0);
        continue;
      }
      const long cx = (left + right) / 2, cy = (top + bottom) / 2;
      pages.push_back(std::max(runs(cx, top, 0, 1, bottom - top + 1), runs(left, cy, 1, 0, right - left + 1)));
    }
  return pages;
}

// Every layout puts each page on its sheet side and in its cell as the
// print processor lays them out, read back from the raster printer's
// stream (letter pages on letter sheets, portrait): cells are filled row by
// row, or in the chosen order of the sheet; two and six pages to a sheet
// lie turned in cells a page wide, filled from the bottom (two: the lower
// half first; six: by columns from the left, each from the bottom); a
// reversed job sends its last side first; a booklet of six pages is two
// sheets whose fronts carry (8, 1) and (6, 3) and whose backs (2, 7) and
// (4, 5), the left page in the lower half of the turned sheet (pages 7 and
// 8 are blank); a poster
// page is printed as the quarters of the page, row by row, each on a sheet
// of its own; copies repeat the pages, each page together or the whole
// document, whoever makes them.
TEST_F(PrintTest, LayoutsPutEachPageInItsCellOfItsSheet) {
  struct Case {
    const char* name;
    int pages;
    std::vector<std::string> options;
    long rows, columns;                   // the grid of the sheet side
    std::vector<std::vector<int>> sides;  // pages in the cells, row by row, per side
    bool poster = false;
  } cases[] = {
      {"2-up", 3, {"PagesPerSheet=2"}, 2, 1, {{2, 1}, {0, 3}}},
      {"4-up", 5, {"PagesPerSheet=4"}, 2, 2, {{1, 2, 3, 4}, {5, 0, 0, 0}}},
      {"6-up", 6, {"PagesPerSheet=6"}, 3, 2, {{3, 6, 2, 5, 1, 4}}},
      {"9-up", 9, {"PagesPerSheet=9"}, 3, 3, {{1, 2, 3, 4, 5, 6, 7, 8, 9}}},
      {"16-up", 16, {"PagesPerSheet=16"}, 4, 4, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}}},
      {"4-up down then right", 4, {"PagesPerSheet=4", "PagesPerSheetOrder=DownThenRight"}, 2, 2, {{1, 3, 2, 4}}},
      {"4-up left then down", 4, {"PagesPerSheet=4", "PagesPerSheetOrder=LeftThenDown"}, 2, 2, {{2, 1, 4, 3}}},
      {"4-up down then left", 4, {"PagesPerSheet=4", "PagesPerSheetOrder=DownThenLeft"}, 2, 2, {{3, 1, 4, 2}}},
      {"9-up left then down", 9, {"PagesPerSheet=9", "PagesPerSheetOrder=LeftThenDown"}, 3, 3,
       {{3, 2, 1, 6, 5, 4, 9, 8, 7}}},
      {"reverse", 3, {"CVOutputOrderReverse=TRUE"}, 1, 1, {{3}, {2}, {1}}},
      {"reverse 2-up", 5, {"CVOutputOrderReverse=TRUE", "PagesPerSheet=2"}, 2, 1, {{0, 5}, {4, 3}, {2, 1}}},
      {"booklet", 6, {"Booklet=LeftEdge"}, 2, 1, {{1, 0}, {0, 2}, {3, 6}, {5, 4}}},
      {"collated copies", 2, {"Copies=2", "Collate=ON"}, 1, 1, {{1}, {2}, {1}, {2}}},
      {"uncollated copies", 2, {"Copies=2", "Collate=OFF"}, 1, 1, {{1}, {1}, {2}, {2}}},
      {"2 x 2 poster", 1, {"CVPosterPrintingOptionSUI=POSTER_2"}, 1, 1, {{1}, {2}, {3}, {4}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"print", "CVX Raster", "Resolution=300dpi"};
    for (int k = 1; k <= c.pages; ++k)
      args.push_back(NumberedPage(dir_ + "/numbered-" + std::to_string(k) + (c.poster ? "-poster" : "") + ".emf", k,
                                  c.poster));
    args.insert(args.end(), c.options.begin(), c.options.end());
    auto shown = [](const std::vector<std::vector<int>>& sides) {
      std::string text;
      for (const auto& side : sides) {
        text += "(";
        for (int p : side) text += " " + std::to_string(p);
        text += " ) ";
      }
      return text;
    };
    Outcome run = Cvx(args);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::vector<int>> got;
    for (const RasterSide& side : RasterSidesOf(Printed(run)))
      got.push_back(PagesInCells(side.width, long(side.rows.size()), c.rows, c.columns,
                                 [&](long x, long y) -> const pcltest::Pixel& { return side.rows[size_t(y)][size_t(x)]; }));
    EXPECT_EQ(got, c.sides) << "raster model: " << shown(got);
    // the vector model's plots, drawn upright on the letter sheet at 300 dpi
    args[1] = "CVX Office";
    run = Cvx(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string stream = Printed(run);
    const streamtest::VectorJob job = VectorJobOf(stream);
    ASSERT_EQ(job.error, "");
    // (a plot the printer prints more than once, by its copy count or the
    // replots, is as many sheet sides)
    const std::vector<long> prints = VectorPrintsPerPlot(stream);
    ASSERT_EQ(prints.size(), job.sides.size());
    got.clear();
    for (size_t i = 0; i < job.sides.size(); ++i) {
      streamtest::Plotter plotter(2550, 3300, 300);
      plotter.Draw(job.sides[i]);
      const pagetest::Image& side = plotter.Page();
      const std::vector<int> cells = PagesInCells(
          side.width, side.height, c.rows, c.columns,
          [&](long x, long y) -> const pcltest::Pixel& { return side.at(int(x), int(y)); });
      got.insert(got.end(), size_t(prints[i]), cells);
    }
    EXPECT_EQ(got, c.sides) << "vector model: " << shown(got);
  }
}

// A metafile of one letter-sized page holding a red circle 4 inches across
// in its middle.
std::string CircleDocument(const std::string& path) {
  RECT frame{0, 0, 21590, 27940};  // hundredths of a millimetre
  std::u16string wide = cvx::base::Utf8ToWide(path);
  HDC dc = CreateEnhMetaFileW(nullptr, wide.c_str(), &frame, nullptr);
  if (!dc) return {};
  const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ oldBrush = SelectObject(dc, red), oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  const int cx = dpi * 17 / 4, cy = dpi * 11 / 2, r = dpi * 2;
  Ellipse(dc, cx - r, cy - r, cx + r, cy + r);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(red);
  HENHMETAFILE emf = CloseEnhMetaFile(dc);
  if (!emf) return {};
  DeleteEnhMetaFile(emf);
  return path;
}

// A page printed on a sheet of another shape keeps its picture's shape: the
// circle is as wide as it is high, and it sits in the middle of the
// printable area, as a viewer's "fit" places a picture.
TEST_F(PrintTest, PicturesKeepTheirShapeOnSheetsOfAnotherShape) {
  const std::string doc = CircleDocument(dir_ + "/circle.emf");
  ASSERT_FALSE(doc.empty());
  for (const char* option : {"PaperSize=LETTER", "Orientation=LANDSCAPE_CC270", "PaperSize=ENV_10"}) {
    SCOPED_TRACE(option);
    Outcome run = Cvx({"print", "CVX Raster", doc, "Resolution=300dpi", option});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<RasterSide> sides = RasterSidesOf(Printed(run));
    ASSERT_EQ(sides.size(), 1u);
    const RasterSide& side = sides[0];
    long left = LONG_MAX, right = -1, top = LONG_MAX, bottom = -1, across = 0, down = 0;
    for (long y = 0; y < long(side.rows.size()); ++y)
      for (long x = 0; x < side.width; ++x) {
        const pcltest::Pixel& p = side.rows[size_t(y)][size_t(x)];
        if (p[0] < 200 || p[1] > 60 || p[2] > 60) continue;  // red only
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
      }
    ASSERT_GE(right, left) << "no red on the sheet";
    across = right - left + 1;
    down = bottom - top + 1;
    EXPECT_NEAR(double(across) / double(down), 1.0, 0.01) << across << " x " << down;
    // centred: the middle of the circle in the middle of the printable area
    EXPECT_NEAR(double(left + right) / 2, double(side.width - 1) / 2, 0.01 * side.width);
  }
}

// The picture of a vector plot as the printer reads it: the PJL paper
// lines (1/720 inch), the plot size (PS, 1/1016 inch) and the box of the
// points the pen draws to in polyline-encoded figures and relative Béziers
// (plot units, one per device pixel here; a Bézier's control points are
// left out).
struct VectorPlot {
  long paperLength = 0, paperWidth = 0;
  long length = 0, width = 0;
  long left = LONG_MAX, top = LONG_MAX, right = LONG_MIN, bottom = LONG_MIN;
  double Across() const { return double(right - left); }
  double Down() const { return double(bottom - top); }
};
VectorPlot VectorPlotOf(const std::string& stream) {
  VectorPlot plot;
  for (const std::string& t : streamtest::Decode(stream, streamtest::Mode::PJL)) {
    sscanf(t.c_str(), "@PJL SET PAPERLENGTH = %ld", &plot.paperLength);
    sscanf(t.c_str(), "@PJL SET PAPERWIDTH = %ld", &plot.paperWidth);
  }
  // The plot follows the language line.
  const size_t language = stream.find("@PJL ENTER LANGUAGE");
  if (language == std::string::npos) return plot;
  long x = 0, y = 0;
  auto reach = [&] {
    plot.left = std::min(plot.left, x), plot.right = std::max(plot.right, x);
    plot.top = std::min(plot.top, y), plot.bottom = std::max(plot.bottom, y);
  };
  for (const std::string& t : streamtest::Decode(stream.substr(stream.find('\n', language) + 1))) {
    if (t.rfind("PS", 0) == 0) sscanf(t.c_str(), "PS%ld,%ld", &plot.length, &plot.width);
    if (t.rfind("BR", 0) == 0) {
      std::vector<long> v;
      for (const char* at = t.c_str() + 2; *at && *at != ';';) {
        char* end = nullptr;
        v.push_back(std::strtol(at, &end, 10));
        at = *end == ',' ? end + 1 : end;
      }
      for (size_t i = 0; i + 6 <= v.size(); i += 6) {
        x += v[i + 4], y += v[i + 5];
        reach();
      }
      continue;
    }
    if (t.rfind("PE[", 0) != 0) continue;
    std::istringstream items(t.substr(3, t.find(']') - 3));
    std::string item;
    while (items >> item) {
      if (item[0] == ':' || item == "9") continue;
      const bool up = item[0] == '<';
      if (up) item.erase(0, 1);
      const bool absolute = item[0] == '=';
      if (absolute) item.erase(0, 1);
      long a = 0, b = 0;
      if (sscanf(item.c_str(), "%ld,%ld", &a, &b) != 2) continue;
      x = absolute ? a : x + a;
      y = absolute ? b : y + b;
      if (!up) reach();
    }
  }
  return plot;
}

// A percentage and a paper to fit act on the printer that is sent its pages
// as drawing objects:
// - the job header declares the paper the page is made for: Letter is 11 x
//   8.5 inches, 7922 x 6121 in 1/720 inch with the 2 and 1 the header adds;
//   50 % of each, truncated; fitted to A4 (297 x 210 mm) trunc(2970 / 254 x
//   720 + 2) = 8420 and trunc(2100 / 254 x 720 + 1) = 5953;
// - the plot is the sheet at the scale, or the paper fitted to, less the
//   printer's margins: Letter's 11176 x 8636 plot units become 5588 x 4318
//   at 50 % and A4's 11880 x 8400;
// - the picture, which cvx fits to the printable area, is drawn at the
//   scale: as much smaller as the plot is narrower.
TEST_F(PrintTest, ScalingActsOnThePrinterThatIsSentDrawingObjects) {
  const std::string doc = CircleDocument(dir_ + "/circle-scaled.emf");
  ASSERT_FALSE(doc.empty());
  Outcome run = Cvx({"print", "CVX Office", doc});
  ASSERT_EQ(run.status, 0) << run.err;
  const VectorPlot full = VectorPlotOf(Printed(run));
  EXPECT_EQ(full.paperLength, 7922);
  EXPECT_EQ(full.paperWidth, 6121);
  ASSERT_GT(full.Across(), 2000);  // 4 inches at 600 dpi, fitted to the printable width
  EXPECT_NEAR(full.Across() / full.Down(), 1.0, 0.01);

  struct Case {
    const char* option;
    long paperLength, paperWidth;
    long sheetLength, sheetWidth;  // plot units
  } cases[] = {
      {"Scaling=50", 3961, 3060, 5588, 4318},
      {"CVScaleToPaper=A4", 8420, 5953, 11880, 8400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    run = Cvx({"print", "CVX Office", doc, c.option});
    ASSERT_EQ(run.status, 0) << run.err;
    const VectorPlot plot = VectorPlotOf(Printed(run));
    EXPECT_EQ(plot.paperLength, c.paperLength);
    EXPECT_EQ(plot.paperWidth, c.paperWidth);
    // the same margins off another sheet
    EXPECT_NEAR(plot.length, full.length - 11176 + c.sheetLength, 1);
    EXPECT_NEAR(plot.width, full.width - 8636 + c.sheetWidth, 1);
    const double scale = double(plot.width) / double(full.width);
    EXPECT_NEAR(plot.Across() / full.Across(), scale, 0.01) << plot.Across();
    EXPECT_NEAR(plot.Down() / full.Down(), scale, 0.01) << plot.Down();
  }
}

// The large-format printer prints a page at up to 1000 percent, as its
// Features page and option tree offer, and its help says so; the other
// printers up to 400. Letter, 11 x 8.5 inches, is declared in the job header
// as 7922 x 6121 in 1/720 inch (with the 2 and 1 the header adds), at 600
// percent six times each, at 1000 ten times.
TEST_F(PrintTest, TheLargeFormatPrinterScalesUpTo1000Percent) {
  const std::string doc = std::string(CVX_SOURCE_DIR) + "/models/documents/shapes.emf";
  const struct {
    const char* printer;
    const char* scaling;
    long length, width;  // 0: refused
  } cases[] = {
      {"CVX Wide Format", "Scaling=600", 6 * 7922, 6 * 6121},
      {"CVX Wide Format", "Scaling=1000", 10 * 7922, 10 * 6121},
      {"CVX Wide Format", "Scaling=1001", 0, 0},
      {"CVX Office", "Scaling=400", 4 * 7922, 4 * 6121},
      {"CVX Office", "Scaling=401", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.printer) + " " + c.scaling);
    Outcome run = Cvx({"print", c.printer, doc, "PaperSize=LETTER", c.scaling});
    if (c.length == 0) {
      EXPECT_NE(run.status, 0);
      EXPECT_NE(run.err.find("has no value"), std::string::npos) << run.err;
      continue;
    }
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string stream = Printed(run);
    EXPECT_EQ(cvxtest::PjlNumber(stream, "PAPERLENGTH"), c.length);
    EXPECT_EQ(cvxtest::PjlNumber(stream, "PAPERWIDTH"), c.width);
  }
  for (const auto& [printer, range] : {std::pair<const char*, const char*>{"CVX Wide Format", "25..1000"},
                                       std::pair<const char*, const char*>{"CVX Office", "25..400"}}) {
    Outcome help = Cvx({"print", printer, "--help"});
    ASSERT_EQ(help.status, 0) << help.err;
    EXPECT_NE(help.out.find(std::string("Scaling (percent): ") + range + " (default 100)"), std::string::npos)
        << printer << "\n" << help.out;
  }
}

// The papers the printer description defines itself (the borderless photo
// and A4 papers, which are no forms of the spooler's) reach the job header
// with their size, as the spooler's forms do, on the printer sent drawing
// objects (also scaled) and on the raster printer: 6 x 4 inches are 4320 x
// 2880 in 1/720 inch, with the 2 and 1 the header adds; A4 as the form.
TEST_F(PrintTest, ThePrintersOwnPapersReachTheJobHeaderWithTheirSize) {
  const struct {
    const char* printer;
    std::vector<std::string> options;
    long length, width;
  } cases[] = {
      {"CVX Office", {"PaperSize=CV_BORDERLESS_4X6"}, 6 * 720 + 2, 4 * 720 + 1},
      {"CVX Office", {"PaperSize=CV_BORDERLESS_4X6", "Scaling=50"}, (6 * 720 + 2) / 2, (4 * 720 + 1) / 2},
      {"CVX Office", {"PaperSize=CV_BORDERLESS_A4"}, 297 * 7200 / 254 + 2, 210 * 7200 / 254 + 1},
      {"CVX Raster", {"PaperSize=CV_BORDERLESS_4X6"}, 6 * 720 + 2, 4 * 720 + 1},
      {"CVX Raster", {"PaperSize=CV_BORDERLESS_A4"}, 297 * 7200 / 254 + 2, 210 * 7200 / 254 + 1},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"print", c.printer, std::string(CVX_SOURCE_DIR) + "/models/documents/shapes.emf"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(std::string(c.printer) + " " + c.options.back());
    Outcome run = Cvx(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string stream = Printed(run);
    EXPECT_EQ(cvxtest::PjlNumber(stream, "PAPERLENGTH"), c.length);
    EXPECT_EQ(cvxtest::PjlNumber(stream, "PAPERWIDTH"), c.width);
  }
}

// The large-format printer's Features page, as a person uses it: "print
// document on" A4, then 50 percent of the actual size, each kept as the
// printer's defaults with OK (cvx prefs), then a letter page printed. The
// job header declares the paper the page is made for (Letter 7922 x 6121,
// 50 % of each truncated 3961 x 3060, A4 trunc(2970 / 254 x 720 + 2) = 8420
// by trunc(2100 / 254 x 720 + 1) = 5953); the plot is the sheet less the
// same margins (Letter 11176 x 8636 plot units, 5588 x 4318 at 50 %, A4
// 11880 x 8400), and the circle, which cvx fits to the printable area, is
// drawn as much smaller as the plot is narrower.
TEST_F(PrintTest, TheWideFormatFeaturesPagePrintsTheDocumentOnAnotherPaperOrAtAPercentage) {
  const std::string doc = CircleDocument(dir_ + "/circle-features.emf");
  ASSERT_FALSE(doc.empty());
  const std::string printer = "CVX Wide Format";
  auto onFeatures = [&](std::vector<std::string> choose) {
    std::vector<std::string> args = {"prefs", printer, "--page", "Features"};
    for (const std::string& c : choose) args.insert(args.end(), {"--choose", c});
    Outcome prefs = Cvx(args);
    EXPECT_EQ(prefs.status, 0) << prefs.err;
    EXPECT_NE(prefs.out.find("stored as the printer's defaults"), std::string::npos) << prefs.out;
  };
  struct Restore {
    std::function<void()> f;
    ~Restore() { f(); }
  } actualSize{[&] { onFeatures({"991=1"}); }};
  onFeatures({"991=1"});
  Outcome run = Cvx({"print", printer, doc});
  ASSERT_EQ(run.status, 0) << run.err;
  const VectorPlot full = VectorPlotOf(Printed(run));
  EXPECT_EQ(full.paperLength, 7922);
  EXPECT_EQ(full.paperWidth, 6121);
  ASSERT_GT(full.Across(), 2000);
  EXPECT_NEAR(full.Across() / full.Down(), 1.0, 0.01);

  struct Case {
    const char* name;
    std::vector<std::string> choose;
    long paperLength, paperWidth;
    long sheetLength, sheetWidth;  // plot units
  } cases[] = {
      {"on A4", {"992=1", "989=A4"}, 8420, 5953, 11880, 8400},
      {"50 percent", {"993=1", "994=50"}, 3961, 3060, 5588, 4318},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    onFeatures(c.choose);
    run = Cvx({"print", printer, doc});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string stream = Printed(run);
    ASSERT_FALSE(stream.empty()) << "an empty stream";
    const VectorPlot plot = VectorPlotOf(stream);
    EXPECT_EQ(plot.paperLength, c.paperLength);
    EXPECT_EQ(plot.paperWidth, c.paperWidth);
    EXPECT_NEAR(plot.length, full.length - 11176 + c.sheetLength, 1);
    EXPECT_NEAR(plot.width, full.width - 8636 + c.sheetWidth, 1);
    // the page's ink: the whole circle, on the sheet, at the scale
    const double scale = double(plot.width) / double(full.width);
    EXPECT_NEAR(plot.Across() / full.Across(), scale, 0.01) << plot.Across();
    EXPECT_NEAR(plot.Down() / full.Down(), scale, 0.01) << plot.Down();
    EXPECT_GE(plot.left, 0);
    EXPECT_GE(plot.top, 0);
  }
}

// A letter page with a bitmap drawn transparently as applications draw it:
// the picture XORed in, a mask ANDed (black where the picture shows, white
// around it), the picture XORed again: a red disc with nothing around it.
std::string TransparentBitmapDocument(const std::string& path) {
  RECT frame{0, 0, 21590, 27940};
  std::u16string wide = cvx::base::Utf8ToWide(path);
  HDC dc = CreateEnhMetaFileW(nullptr, wide.c_str(), &frame, nullptr);
  if (!dc) return {};
  constexpr int n = 64;
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), n, n, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  std::vector<uint8_t> picture(size_t(n) * n * 3), mask(picture.size());
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const bool disc = (x - 32) * (x - 32) + (y - 32) * (y - 32) < 30 * 30;
      uint8_t* p = &picture[size_t(y * n + x) * 3];
      uint8_t* m = &mask[size_t(y * n + x) * 3];
      p[0] = 0, p[1] = 0, p[2] = disc ? 255 : 0;  // blue, green, red
      m[0] = m[1] = m[2] = disc ? 0 : 255;
    }
  const int at = GetDeviceCaps(dc, LOGPIXELSX), size = at * 3;
  StretchDIBits(dc, at, at, size, size, 0, 0, n, n, picture.data(), &bi, DIB_RGB_COLORS, SRCINVERT);
  StretchDIBits(dc, at, at, size, size, 0, 0, n, n, mask.data(), &bi, DIB_RGB_COLORS, SRCAND);
  StretchDIBits(dc, at, at, size, size, 0, 0, n, n, picture.data(), &bi, DIB_RGB_COLORS, SRCINVERT);
  HENHMETAFILE emf = CloseEnhMetaFile(dc);
  if (!emf) return {};
  DeleteEnhMetaFile(emf);
  return path;
}

// A transparent bitmap prints without a box around it: the raster model's
// sheet holds the red disc on white and nothing dark, and the vector model
// sends each of the three pictures with its own raster operation (XOR 102,
// AND 136, XOR 102 in force at each raster picture), so that the printer
// combines them with the page.
TEST_F(PrintTest, TransparentBitmapsPrintWithoutABox) {
  const std::string doc = TransparentBitmapDocument(dir_ + "/transparent.emf");
  ASSERT_FALSE(doc.empty());
  Outcome run = Cvx({"print", "CVX Raster", doc, "Resolution=300dpi"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<RasterSide> sides = RasterSidesOf(Printed(run));
  ASSERT_EQ(sides.size(), 1u);
  size_t red = 0, dark = 0;
  for (const pcltest::Row& row : sides[0].rows)
    for (const pcltest::Pixel& p : row) {
      red += p[0] > 200 && p[1] < 60 && p[2] < 60;
      dark += p[0] < 100 && p[1] < 100 && p[2] < 100;
    }
  EXPECT_GT(red, 400000u);  // a disc of 2.8 inches at 300 dpi: 550,000 pixels
  EXPECT_EQ(dark, 0u);

  run = Cvx({"print", "CVX Office", doc, "Resolution=300dpi"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<long> operations;
  long merge = -1;
  for (const std::string& t : streamtest::Decode(Printed(run), streamtest::Mode::PJL)) {
    // the raster operation in force: CV-GL/2's merge control, PCL's logical
    // operation
    if (t.rfind("MC1,", 0) == 0) merge = std::strtol(t.c_str() + 4, nullptr, 10);
    if (t.rfind("ESC*l", 0) == 0 && t.back() == 'O') merge = std::strtol(t.c_str() + 5, nullptr, 10);
    if (t.rfind("ESC*r", 0) == 0 && t.back() == 'A') operations.push_back(merge);
  }
  EXPECT_EQ(operations, (std::vector<long>{102, 136, 102}));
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
  EXPECT_EQ(stream.compare(0, kUel.size() + 8, kUel + "@PJL JOB"), 0) << stream.substr(0, 80);
  EXPECT_GE(VectorSides(stream), 1u);
}

// Each error is one line and a failing exit; nothing reaches the port.
TEST_F(PrintTest, ErrorsEndWithOneLineAndLeaveThePortAlone) {
  std::string damaged = dir_ + "/damaged.emf";
  std::string whole = ReadAll(kDocs + "shapes.emf");
  std::ofstream(damaged, std::ios::binary) << whole.substr(0, whole.size() / 2);
  // Whole records, but one whose polygon counts (3 + 3) are not its 5 points:
  // refused before a job is made, not left out of a page that then prints.
  std::string badCounts = dir_ + "/bad-counts.emf";
  {
    auto le32 = [](const std::string& s, size_t at) {
      uint32_t v;
      memcpy(&v, s.data() + at, 4);
      return v;
    };
    auto put = [](std::string& s, size_t at, uint32_t v) { memcpy(&s[at], &v, 4); };
    size_t eof = 0;
    while (eof + 8 <= whole.size() && le32(whole, eof) != 14 /* EMR_EOF */) eof += le32(whole, eof + 4);
    ASSERT_LT(eof, whole.size());
    std::string rec(8 + 52, '\0');
    put(rec, 0, 91 /* EMR_POLYPOLYGON16 */), put(rec, 4, (uint32_t)rec.size());
    put(rec, 8 + 16, 2), put(rec, 8 + 20, 5), put(rec, 8 + 24, 3), put(rec, 8 + 28, 3);
    std::string file = whole.substr(0, eof) + rec + whole.substr(eof);
    put(file, 48, le32(file, 48) + (uint32_t)rec.size());  // nBytes
    put(file, 52, le32(file, 52) + 1);                     // nRecords
    std::ofstream(badCounts, std::ios::binary) << file;
  }
  struct Case {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"print", "No Such Printer", kDocs + "text.emf"}, "unknown printer \"No Such Printer\""},
      {{"print", "CVX Office", kDocs + "text.emf", "PaperSise=A4"}, "unknown option \"PaperSise\""},
      {{"print", "CVX Office", kDocs + "text.emf", "PaperSize=A9"}, "option PaperSize has no value \"A9\""},
      {{"print", "CVX Office", kDocs + "text.emf", "Copies=0"}, "option Copies has no value \"0\""},
      // choices that would change nothing: refused, naming what they need
      {{"print", "CVX Office", kDocs + "text.emf", "Collate=ON"},
       "Collate=ON does not act on a single copy: it needs Copies=2 or more"},
      {{"print", "CVX Office", kDocs + "text.emf", "Copies=1", "Collate=ON"}, "it needs Copies=2 or more"},
      {{"print", "CVX Office", kDocs + "text.emf", "PagesPerSheetOrder=DownThenLeft", "Copies=2"},
       "PagesPerSheetOrder=DownThenLeft does not act on a sheet that holds one page: it needs PagesPerSheet=2 or more"},
      {{"print", "CVX Office", damaged}, "not an enhanced metafile"},
      {{"print", "CVX Raster", badCounts}, "polygon counts do not add up to the point count"},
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

// Printing in this process, as cvx does, on the system folder the runs of
// cvx installed.
class PrintDocumentTest : public PrintTest {
 protected:
  void SetUp() override {
    PrintTest::SetUp();
    ASSERT_EQ(Cvx({"printers"}).status, 0);
    cvx::testing::SetSystemRoot(root_);
    cvx::testing::ReloadRegistry();
  }
  static DWORD Status(const std::u16string& printer, DWORD job, bool* found) {
    std::u16string name = printer;
    HANDLE h = nullptr;
    *found = false;
    if (!OpenPrinterW(name.data(), &h, nullptr)) return 0;
    DWORD need = 0;
    GetJobW(h, job, 2, nullptr, 0, &need);
    std::vector<BYTE> buf(need ? need : 1);
    *found = need && GetJobW(h, job, 2, buf.data(), need, &need);
    ClosePrinter(h);
    return *found ? reinterpret_cast<JOB_INFO_2W*>(buf.data())->Status : 0;
  }
};

// A page that the print processor plays as it stands onto the sheet goes
// to the render core whole instead of being recorded into the sheet's page
// again: the sample pages and the larger ones (many lines, text, polygons,
// small pictures, one large picture), in one job on each sample printer and
// in a job of copies, print the same streams either way.
TEST_F(PrintDocumentTest, PagesHandedOverWholePrintTheStreamsOfPagesRecordedAgain) {
  const std::string large = dir_ + "/large";
  fs::create_directories(large);
  const cvxtest::ProgramRun made = cvxtest::RunProgram({cvxtest::BuildProgram("make_sample_documents"), "--large", large}, dir_);
  ASSERT_EQ(made.status, 0) << made.err;
  std::vector<std::string> pages;
  for (const char* doc : {"text.emf", "shapes.emf", "photo.emf"}) pages.push_back(kDocs + doc);
  for (const auto& entry : fs::directory_iterator(large)) pages.push_back(entry.path().string());
  ASSERT_EQ(pages.size(), 8u);
  struct Job {
    std::vector<std::string> files;
    std::vector<cvx::tool::PrintOption> options;
  };
  const Job jobs[] = {{pages, {}}, {{pages.begin(), pages.begin() + 3}, {{"Copies", "2"}, {"Collate", "ON"}}}};
  for (const char* printer : {"CVX Raster", "CVX Office"}) {
    for (const Job& job : jobs) {
      SCOPED_TRACE(std::string(printer) + (job.options.empty() ? "" : ", copies"));
      std::string streams[2];
      for (int again = 0; again < 2; ++again) {
        cvx::testing::RecordSpooledPagesAgain(again != 0);
        cvx::tool::PrintRequest request;
        request.printer = printer;
        request.files = job.files;
        request.options = job.options;
        const cvx::tool::PrintResult result = cvx::tool::PrintDocument(request);
        cvx::testing::RecordSpooledPagesAgain(false);
        ASSERT_EQ(result.error, "");
        streams[again] = cvxtest::WithoutJobStamps(ReadAll(result.output));
      }
      ASSERT_GT(streams[0].size(), 100000u);
      EXPECT_TRUE(streams[0] == streams[1]) << streams[0].size() << " bytes against " << streams[1].size();
    }
  }
}

// A job numbers the fonts it downloads from its first, whatever the process
// printed before: a second job of the same document in the same process (a
// spooler that keeps running) prints the same bytes as the first, apart
// from its time stamps and id. Each font is one soft font, whose ID is the
// bucket of the font's number (its number XOR the glyphs' range 0, modulo
// 47): the job's n fonts are soft fonts 1 to n.
TEST_F(PrintDocumentTest, ASecondJobOfTheProcessPrintsTheBytesOfTheFirst) {
  for (const char* printer : {"CVX Office", "CVX Wide Format"}) {
    SCOPED_TRACE(printer);
    std::string streams[2];
    for (std::string& stream : streams) {
      cvx::tool::PrintRequest request;
      request.printer = printer;
      request.files = {kDocs + "text.emf"};
      const cvx::tool::PrintResult result = cvx::tool::PrintDocument(request);
      ASSERT_EQ(result.error, "");
      stream = ReadAll(result.output);
    }
    std::set<int> fonts[2];
    for (int job = 0; job < 2; ++job) {
      // the soft fonts of the PCL islands of the plot
      const std::string& stream = streams[job];
      const streamtest::VectorJob plot = VectorJobOf(stream);
      ASSERT_EQ(plot.error, "");
      pcltest::SoftFontReader reader;
      bool pcl = false;
      for (const std::vector<std::string>& side : plot.sides)
        for (const std::string& command : side) {
          if (command == "ESC%1A" || command == "ESC%1B") pcl = command == "ESC%1A";
          else if (pcl) reader.Feed(command);
        }
      EXPECT_TRUE(reader.errors.empty()) << reader.errors.size() << " faults, the first: " << reader.errors.front();
      for (const auto& [id, font] : reader.fonts) fonts[job].insert(id);
    }
    ASSERT_FALSE(fonts[0].empty());
    EXPECT_EQ(*fonts[0].begin(), 1);
    EXPECT_EQ(*fonts[0].rbegin(), int(fonts[0].size()));
    EXPECT_EQ(fonts[1], fonts[0]);
    const std::string first = cvxtest::WithoutJobStamps(streams[0]), second = cvxtest::WithoutJobStamps(streams[1]);
    EXPECT_TRUE(first == second) << first.size() << " bytes against " << second.size();
  }
}

// The progress only goes forward and ends at the job's own count, which
// the result gives: six pages two to a side are three sheet sides.
TEST_F(PrintDocumentTest, ProgressGoesForwardAndEndsAtTheJobsCount) {
  cvx::tool::PrintRequest request;
  request.printer = "CVX Raster";
  for (int i = 0; i < 2; ++i)
    for (const char* doc : {"text.emf", "shapes.emf", "photo.emf"}) request.files.push_back(kDocs + doc);
  request.options = {{"Resolution", "300dpi"}, {"PagesPerSheet", "2"}};
  std::vector<cvx::tool::PrintProgress> seen;
  request.progress = [&](const cvx::tool::PrintProgress& p) { seen.push_back(p); };
  const cvx::tool::PrintResult result = cvx::tool::PrintDocument(request);
  ASSERT_EQ(result.error, "");
  EXPECT_EQ(result.pages, 6u);
  EXPECT_EQ(result.sheets, 3u);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().pages, 6u);
  EXPECT_EQ(seen.back().totalPages, 6u);
  EXPECT_EQ(seen.back().sheets, 3u);
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].job, result.job);
    EXPECT_LE(seen[i].pages, seen[i].totalPages);
    if (i == 0) continue;
    EXPECT_GE(seen[i].pages, seen[i - 1].pages);
    EXPECT_GE(seen[i].sheets, seen[i - 1].sheets);
    EXPECT_GE(seen[i].totalPages, seen[i - 1].totalPages);
  }
}

// A cancel while the driver is half way through the job: the job is held
// after its first sheet side until the queue shows the cancel, then let
// go. Nothing (not even part of the stream) reaches the port and the job
// is gone from the queue.
TEST_F(PrintDocumentTest, CancelWhileDespoolingLeavesNothingAtThePort) {
  for (const char* printer : {"CVX Office", "CVX Raster"}) {
    SCOPED_TRACE(printer);
    const std::u16string name = cvx::base::Utf8ToWide(printer);
    const std::string port = PortOf(name);
    ASSERT_FALSE(port.empty());
    fs::remove(port);
    std::atomic<bool> cancel{false};
    cvx::tool::PrintRequest request;
    request.printer = printer;
    for (const char* doc : {"text.emf", "shapes.emf", "photo.emf"}) request.files.push_back(kDocs + doc);
    request.options = {{"Resolution", "300dpi"}};
    request.cancel = &cancel;
    cvx::testing::HoldDespool();
    cvx::tool::PrintResult result;
    std::thread printing([&] { result = cvx::tool::PrintDocument(request); });
    const DWORD job = cvx::testing::WaitForDespoolHeld(120);
    EXPECT_NE(job, 0u) << "the job never reached its first sheet side";
    cancel = true;
    bool found = true;
    for (DWORD status = 0; job && found && !(status & JOB_STATUS_DELETING);) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      status = Status(name, job, &found);
    }
    cvx::testing::ReleaseDespool();
    printing.join();
    EXPECT_TRUE(result.cancelled);
    EXPECT_NE(result.error.find("was cancelled"), std::string::npos) << result.error;
    EXPECT_FALSE(fs::exists(port));
    // nor a part of it under another name beside it
    const fs::path folder = fs::path(port).parent_path();
    if (fs::exists(folder)) {
      for (const auto& entry : fs::directory_iterator(folder)) {
        EXPECT_EQ(entry.path().filename().string().find(fs::path(port).filename().string()), std::string::npos)
            << entry.path();
      }
    }
    Status(name, job, &found);
    EXPECT_FALSE(found);
  }
}

// Records whose coordinates lie at the ends of the LONG range, or that a
// world transform carries past it, printed the whole way on both sample
// printers: each job prints (the drawing lands off the page or saturates at
// its edge) and its stream ends as a job ends. Under the sanitizers this
// finds any conversion or sum on the way to a pixel that overflows.
std::vector<uint8_t> HostileMetafile(const std::function<void(cvxtest::EmfBuilder&)>& records) {
  cvxtest::EmfBuilder b(200, 200);
  records(b);
  return b.Finish();
}
std::vector<uint8_t> Le(std::initializer_list<int64_t> words) {
  std::vector<uint8_t> out;
  for (int64_t w : words)
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(uint64_t(w) >> (8 * i)));
  return out;
}
std::vector<uint8_t> Floats(std::initializer_list<float> values) {
  std::vector<uint8_t> out;
  for (float f : values) {
    uint8_t b[4];
    memcpy(b, &f, 4);
    out.insert(out.end(), b, b + 4);
  }
  return out;
}
constexpr int64_t kMin = INT32_MIN, kMax = INT32_MAX;
// EMR_GRADIENTFILL: bounds, vertex count, mesh count, mode; vertices (x, y,
// four 16-bit colours); the mesh.
void Gradient(cvxtest::EmfBuilder& b, std::vector<std::pair<int64_t, int64_t>> at, uint32_t mode) {
  std::vector<uint8_t> body = Le({0, 0, -1, -1, int64_t(at.size()), mode == 2 ? 1 : int64_t(at.size()) / 2, mode});
  for (auto [x, y] : at) {
    auto v = Le({x, y, 0xFF00FF00, 0x0000FF00});
    body.insert(body.end(), v.begin(), v.end());
  }
  auto mesh = mode == 2 ? Le({0, 1, 2}) : Le({0, 1});
  body.insert(body.end(), mesh.begin(), mesh.end());
  b.Raw(118, body);
}
// EMR_SETGRAPHICSMODE advanced, then EMR_SETWORLDTRANSFORM.
void World(cvxtest::EmfBuilder& b, std::initializer_list<float> xform) {
  b.Raw(67, Le({2}));
  b.Raw(35, Floats(xform));
}

TEST_F(PrintDocumentTest, MetafilesAtTheEndsOfTheCoordinateRangePrint) {
  const float kHuge = 1e30f, kInf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    std::function<void(cvxtest::EmfBuilder&)> records;
  } cases[] = {
      {"gradient rectangle across the whole range", [](cvxtest::EmfBuilder& b) {
         Gradient(b, {{kMin, kMin}, {kMax, kMax}}, 0);
         Gradient(b, {{kMax, kMin}, {kMin, kMax}}, 1);
       }},
      {"gradient triangle at the corners of the range", [](cvxtest::EmfBuilder& b) {
         Gradient(b, {{kMin, kMin}, {kMax, kMin}, {kMin, kMax}}, 2);
       }},
      {"gradient under a turning transform far beyond a LONG", [=](cvxtest::EmfBuilder& b) {
         World(b, {kHuge, kHuge, -kHuge, kHuge, 0, 0});
         Gradient(b, {{-100, -100}, {100, 100}}, 0);
       }},
      {"text whose glyphs run past the end of the range", [](cvxtest::EmfBuilder& b) {
         b.Select(b.Font(-40, "DejaVu Sans"));
         b.Text(int(kMax) - 150, 100, u"WWWWWWWWWW", {2000000000, 2000000000, 7, 7, 7, 7, 7, 7, 7, 7});
         b.Text(int(kMin), int(kMax), u"Hostile", std::vector<uint32_t>(7, 20));
       }},
      {"text under a transform far beyond a LONG", [=](cvxtest::EmfBuilder& b) {
         World(b, {kHuge, 0, 0, kHuge, kHuge, -kHuge});
         b.Select(b.Font(-40, "DejaVu Sans"));
         b.Text(10, 10, u"Far", {20, 20, 20});
       }},
      {"a wide pen along the ends of the range", [](cvxtest::EmfBuilder& b) {
         b.Select(b.Pen(U_PS_SOLID | U_PS_GEOMETRIC | U_PS_JOIN_MITER, int(kMax), 0, 0, 0));
         b.Rectangle(int(kMin), int(kMin), int(kMax), int(kMax));
         b.Select(b.Pen(U_PS_SOLID, 1 << 30, 0, 0, 0));
         b.Rectangle(int(kMax) - 10, 10, int(kMax), 100);
       }},
      {"a cosmetic line from one end of the range to the other", [](cvxtest::EmfBuilder& b) {
         b.Raw(4 /* EMR_POLYLINE */, Le({0, 0, -1, -1, 3, kMin, kMin, kMax, kMax, kMin, kMax}));
       }},
      {"shapes under an infinite and a huge transform", [=](cvxtest::EmfBuilder& b) {
         World(b, {kInf, 0, 0, kInf, 0, 0});
         b.Rectangle(1, 1, 50, 50);
         World(b, {kHuge, 0, 0, -kHuge, kHuge, kHuge});
         b.Rectangle(1, 1, 50, 50);
         b.Raw(4 /* EMR_POLYLINE */, Le({0, 0, -1, -1, 2, 1, 1, 5, 7}));
       }},
      {"a picture stretched to the end of the range", [](cvxtest::EmfBuilder& b) {
         b.StretchDib(int(kMax) - 2, int(kMax) - 2, int(kMax), int(kMax), 2, 2, std::vector<uint8_t>(16, 0x80));
         b.StretchDib(int(kMin), int(kMin), int(kMax), int(kMax), 2, 2, std::vector<uint8_t>(16, 0x40));
       }},
  };
  for (const char* printer : {"CVX Office", "CVX Raster"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(printer) + ": " + c.name);
      const std::string file = dir_ + "/hostile.emf";
      const std::vector<uint8_t> bytes = HostileMetafile(c.records);
      std::ofstream(file, std::ios::binary | std::ios::trunc)
          .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
      cvx::tool::PrintRequest request;
      request.printer = printer;
      request.files = {file};
      request.options = {{"Resolution", "300dpi"}};
      const cvx::tool::PrintResult result = cvx::tool::PrintDocument(request);
      ASSERT_EQ(result.error, "");
      EXPECT_EQ(result.pages, 1u);
      const std::string stream = ReadAll(result.output);
      ASSERT_GE(stream.size(), kJobEnd.size());
      EXPECT_EQ(stream.substr(stream.size() - kJobEnd.size()), kJobEnd);
    }
  }
}

// Two characters that each advance by 2,000,000,000 units: the text's box
// reaches the end of the LONG range, and the engine's margin around the
// glyphs must not carry it over into negative coordinates (where it turned
// into a box left of the text, which left the first glyph out of the
// bands). Both sample printers print the job whole; the raster one, whose
// bands the engine draws, shows the first W where it was drawn, in the left
// part of the sheet, and the vector one fills its outline.
TEST_F(PrintDocumentTest, TextWhoseAdvancesReachTheEndOfTheRangePrintsItsFirstGlyph) {
  const std::string file = dir_ + "/advances.emf";
  const std::vector<uint8_t> bytes = HostileMetafile([](cvxtest::EmfBuilder& b) {
    b.Select(b.Font(-60, "DejaVu Sans"));
    b.Text(20, 60, u"WW", {2000000000, 2000000000});
  });
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  for (const char* printer : {"CVX Office", "CVX Raster"}) {
    SCOPED_TRACE(printer);
    cvx::tool::PrintRequest request;
    request.printer = printer;
    request.files = {file};
    request.options = {{"Resolution", "300dpi"}};
    const cvx::tool::PrintResult result = cvx::tool::PrintDocument(request);
    ASSERT_EQ(result.error, "");
    const std::string stream = ReadAll(result.output);
    ASSERT_GE(stream.size(), kJobEnd.size());
    EXPECT_EQ(stream.substr(stream.size() - kJobEnd.size()), kJobEnd);
    const std::vector<RasterSide> sides = RasterSidesOf(stream);
    if (std::string(printer) == "CVX Raster") {
      ASSERT_EQ(sides.size(), 1u);
      const Ink ink = InkOf(sides[0]);
      EXPECT_GT(ink.count, 1000u) << "the first W is missing";
      EXPECT_LT(ink.right, sides[0].width / 2);
    } else {
      const auto tokens = streamtest::Decode(stream);
      EXPECT_GE(std::count(tokens.begin(), tokens.end(), "FP1"), 1) << "no glyph outline is filled";
    }
  }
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
  Outcome jobs;
  for (int i = 0; i < 500 && !queued; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    cvx::testing::ReloadRegistry();
    jobs = Cvx({"jobs", "CVX Office"});
    queued = jobs.out.find("Interrupted") != std::string::npos;
  }
  EXPECT_TRUE(queued) << jobs.out << jobs.err;
  kill(pid, SIGINT);
  Outcome run = Wait(pid);
  // What the queue held when cvx ended, before the printer resumes.
  const Outcome after = Cvx({"jobs", "CVX Office"});
  SetPrinterW(h, 0, nullptr, PRINTER_CONTROL_RESUME);
  ClosePrinter(h);
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.err.find("cancelled"), std::string::npos) << run.out << run.err << "queue:\n" << after.out;
  EXPECT_FALSE(fs::exists(port)) << "queue when cvx ended:\n" << after.out;
  EXPECT_EQ(after.out.find("Interrupted"), std::string::npos) << after.out;
  run = Cvx({"jobs", "CVX Office"});
  EXPECT_EQ(run.out.find("Interrupted"), std::string::npos) << run.out;
}

// A job held for preview: the viewer shows the pages and is answered as a
// person would; Print sends the job to the printer, Cancel sends nothing.
TEST_F(PrintTest, APreviewAnswerDecidesWhetherTheHeldJobPrints) {
  for (const char* answer : {"print", "cancel"}) {
    SCOPED_TRACE(answer);
    const std::string out = dir_ + "/preview-" + answer + ".prn";
    const std::string picture = dir_ + "/preview-" + answer + ".png";
    Outcome run = Cvx({"print", "CVX Office", kDocs + "shapes.emf", kDocs + "text.emf", kDocs + "photo.emf",
                       "PagesPerSheet=2", "Duplex=VERTICAL", "Copies=2", "--preview-answer",
                       answer, "--preview-png", picture, "-o", out});
    const std::string png = ReadAll(picture);
    ASSERT_GE(png.size(), 8u) << "the viewer's window is written first";
    EXPECT_EQ(png.substr(1, 3), "PNG");
    if (std::string(answer) == "print") {
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_NE(run.out.find("the preview showed the pages and was answered Print"), std::string::npos) << run.out;
      const std::string stream = ReadAll(out);
      EXPECT_NE(stream.find(kJobEnd), std::string::npos) << "the job's stream arrives";
    } else {
      EXPECT_NE(run.status, 0);
      EXPECT_NE(run.err.find("the preview was answered Cancel; nothing was sent to the printer"), std::string::npos)
          << run.err;
      EXPECT_FALSE(fs::exists(out)) << "nothing at the port";
      // a cancelled job leaves the queue, as a deleted one does: no failure
      // on this printer (the other printer of the suite's system folder
      // keeps the failed job of another test)
      Outcome jobs = Cvx({"jobs", "CVX Office"});
      EXPECT_EQ(jobs.out.find("error"), std::string::npos) << jobs.out;
      Outcome printers = Cvx({"printers"});
      const size_t office = printers.out.find("CVX Office");
      ASSERT_NE(office, std::string::npos) << printers.out;
      const std::string entry = printers.out.substr(office, printers.out.find("\n\n", office) - office);
      EXPECT_EQ(entry.find("failed"), std::string::npos) << printers.out;
    }
  }
  Outcome bad = Cvx({"print", "CVX Office", kDocs + "shapes.emf", "--preview-answer", "maybe"});
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.err.find("--preview-answer takes print or cancel"), std::string::npos) << bad.err;
}

// A job looked at in the preview first carries the job header of the job
// printed without it, once the stamps of each printing (times, job id) are
// masked: the same system version in the first comment, the same
// accounting lines.
TEST_F(PrintTest, APreviewedJobCarriesThePlainJobsHeader) {
  for (const char* printer : {"CVX Office", "CVX Raster", "CVX Wide Format", "CVX Workgroup"}) {
    SCOPED_TRACE(printer);
    const PlainAndPreviewed jobs = PrintBothWays(printer, {kDocs + "text.emf", kDocs + "shapes.emf"});
    const std::vector<std::string> plain = cvxtest::PjlLines(cvxtest::WithoutJobStamps(jobs.plain));
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(cvxtest::PjlLines(cvxtest::WithoutJobStamps(jobs.previewed)), plain);
  }
}

// The sheet sides of a vector job read back, each as the plotter draws it
// at `dpi` on the sheet its plot size gives (a letter-sized one without),
// and the further copies the device is asked to draw of them.
std::vector<pagetest::Image> VectorSheetSides(const std::string& stream, int dpi, long* replots, std::string* error) {
  std::vector<pagetest::Image> sides;
  const streamtest::VectorJob job = VectorJobOf(stream);
  if (!job.error.empty()) return *error = job.error, sides;
  *replots = job.replots;
  std::pair<int, int> sheet{dpi * 17 / 2, dpi * 11};
  for (const auto& side : job.sides) {
    sheet = streamtest::PlottedSheet(side, dpi, sheet);
    streamtest::Plotter plotter(sheet.first, sheet.second, dpi);
    plotter.Draw(side);
    sides.push_back(plotter.Page());
  }
  return sides;
}

// The preview shows each page as the printed job puts it on the sheet, at
// its printed size: in the viewer's sheet, the box around the page's ink and
// the box around its blue heading have the width and height, in inches, of
// those on the printed sheet side, and lie where they lie there. The raster
// printer's core bands a landscape page in strips side by side and both
// printers turn a landscape page onto the sheet fed upright, its top to the
// sheet's left edge: the viewer shows that sheet turned back the way the
// page reads, a landscape sheet. Two landscape pages on one sheet stand
// upright on it, one above the other, and so does the viewer's sheet; two
// portrait pages lie across their sheet, which the viewer shows turned as
// a landscape sheet. The roll printer's viewer shows the sheet as it comes
// off the roll: a landscape page wider than the 8.5 in roll turned on it,
// its top to the roll's left edge, as printed.
struct InkBox {  // inches from the sheet's top left corner
  double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
  bool any = false;
  void Add(double x0, double y0, double x1, double y1) {
    any = true;
    left = std::min(left, x0), top = std::min(top, y0), right = std::max(right, x1), bottom = std::max(bottom, y1);
  }
  // The box on the sheet turned a quarter clockwise (its left edge to the
  // top), the sheet `height` inches high before the turn.
  InkBox TurnedClockwise(double height) const {
    InkBox b = *this;
    b.left = height - bottom, b.right = height - top, b.top = left, b.bottom = right;
    return b;
  }
  std::string Describe() const {
    char text[96];
    snprintf(text, sizeof text, "%.2f x %.2f in at (%.2f, %.2f)", right - left, bottom - top, left, top);
    return text;
  }
};
// Ink, and the heading's dark blue among it.
bool Inked(const std::array<uint8_t, 3>& p) { return std::min({p[0], p[1], p[2]}) < 250; }
bool HeadingBlue(const std::array<uint8_t, 3>& p) { return p[2] >= p[0] + 12 && p[2] >= p[1] + 6 && p[0] < 235; }

// The viewer's sheets: the white areas of its window at least a quarter as
// large as the largest (the rulers, the fields and the scroll bars are
// smaller ones), largest first, `inches` long on the largest one's long
// side; the ink boxes of what each shows, leaving out `edge` inches along
// its sides. The sheet of the viewer is the largest.
struct PreviewSheet {
  int left = 0, top = 0, right = -1, bottom = -1;
  double dpi = 0;
  InkBox ink, heading;
};
std::vector<PreviewSheet> SheetsOfPreview(const cvxtest::PngPicture& pic, double inches, double edge = 0) {
  const std::array<uint8_t, 3> white{255, 255, 255};
  std::vector<bool> seen(pic.px.size(), false);
  std::vector<std::pair<size_t, PreviewSheet>> areas;
  for (int seed = 0; seed < int(pic.px.size()); ++seed) {
    if (seen[size_t(seed)] || pic.px[size_t(seed)] != white) continue;
    std::vector<int> todo{seed};
    seen[size_t(seed)] = true;
    int l = pic.width, t = pic.height, r = -1, b = -1;
    size_t n = 0;
    while (!todo.empty()) {
      const int i = todo.back();
      todo.pop_back();
      const int x = i % pic.width, y = i / pic.width;
      ++n;
      l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
      for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        const int nx = x + dx, ny = y + dy, j = ny * pic.width + nx;
        if (nx < 0 || ny < 0 || nx >= pic.width || ny >= pic.height || seen[size_t(j)] || pic.px[size_t(j)] != white)
          continue;
        seen[size_t(j)] = true;
        todo.push_back(j);
      }
    }
    PreviewSheet sheet;
    sheet.left = l, sheet.top = t, sheet.right = r, sheet.bottom = b;
    areas.push_back({n, sheet});
  }
  std::stable_sort(areas.begin(), areas.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<PreviewSheet> sheets;
  for (auto& [n, sheet] : areas) {
    if (n * 4 < areas.front().first || sheet.right <= sheet.left || sheet.bottom <= sheet.top) continue;
    sheet.dpi = sheets.empty() ? std::max(sheet.right - sheet.left + 1, sheet.bottom - sheet.top + 1) / inches
                               : sheets.front().dpi;
    for (int y = sheet.top; y <= sheet.bottom; ++y)
      for (int x = sheet.left; x <= sheet.right; ++x) {
        const auto& p = pic.at(x, y);
        const double x0 = (x - sheet.left) / sheet.dpi, y0 = (y - sheet.top) / sheet.dpi;
        const double x1 = x0 + 1 / sheet.dpi, y1 = y0 + 1 / sheet.dpi;
        const double across = (sheet.right - sheet.left + 1) / sheet.dpi,
                     down = (sheet.bottom - sheet.top + 1) / sheet.dpi;
        if (x0 < edge || y0 < edge || x1 > across - edge || y1 > down - edge) continue;
        if (Inked(p)) sheet.ink.Add(x0, y0, x1, y1);
        if (HeadingBlue(p)) sheet.heading.Add(x0, y0, x1, y1);
      }
    sheets.push_back(sheet);
  }
  return sheets;
}
PreviewSheet SheetOfPreview(const cvxtest::PngPicture& pic, double inches, double edge = 0) {
  std::vector<PreviewSheet> sheets = SheetsOfPreview(pic, inches, edge);
  return sheets.empty() ? PreviewSheet{} : sheets.front();
}
// The viewer's sheet within its outline, shown at `dpi` (its status bar's
// zoom), where a poster tile's frame parts the sheet's white into the
// frame's inside (the largest white area) and a ring of paper around it
// (the white area a few pixels left of the inside): the bounds of both, and
// the ink within them, `edge` inches in from them.
PreviewSheet OutlinedSheet(const cvxtest::PngPicture& pic, double dpi, double edge = 0) {
  PreviewSheet sheet = SheetOfPreview(pic, 11.0);
  if (sheet.right <= sheet.left) return sheet;
  const std::array<uint8_t, 3> white{255, 255, 255};
  std::vector<bool> seen(pic.px.size(), false);
  std::vector<std::pair<int, int>> todo{{sheet.left - 4, (sheet.top + sheet.bottom) / 2}};
  while (!todo.empty()) {
    const auto [x, y] = todo.back();
    todo.pop_back();
    if (x < 0 || y < 0 || x >= pic.width || y >= pic.height) continue;
    const size_t i = size_t(y) * size_t(pic.width) + size_t(x);
    if (seen[i] || pic.px[i] != white) continue;
    seen[i] = true;
    sheet.left = std::min(sheet.left, x), sheet.right = std::max(sheet.right, x);
    sheet.top = std::min(sheet.top, y), sheet.bottom = std::max(sheet.bottom, y);
    todo.insert(todo.end(), {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}});
  }
  sheet.dpi = dpi;
  sheet.ink = sheet.heading = InkBox{};
  const double across = (sheet.right - sheet.left + 1) / dpi, down = (sheet.bottom - sheet.top + 1) / dpi;
  for (int y = sheet.top; y <= sheet.bottom; ++y)
    for (int x = sheet.left; x <= sheet.right; ++x) {
      const double x0 = (x - sheet.left) / dpi, y0 = (y - sheet.top) / dpi, x1 = x0 + 1 / dpi, y1 = y0 + 1 / dpi;
      if (x0 < edge || y0 < edge || x1 > across - edge || y1 > down - edge) continue;
      if (Inked(pic.at(x, y))) sheet.ink.Add(x0, y0, x1, y1);
    }
  return sheet;
}

// The ink boxes of a printed sheet side of `width` x `height` pixels at `dpi`.
template <typename PixelOf>
std::pair<InkBox, InkBox> PrintedInk(long width, long height, double dpi, PixelOf pixel) {
  std::pair<InkBox, InkBox> boxes;
  for (long y = 0; y < height; ++y)
    for (long x = 0; x < width; ++x) {
      const std::array<uint8_t, 3> p = pixel(x, y);
      if (!Inked(p)) continue;
      boxes.first.Add(x / dpi, y / dpi, (x + 1) / dpi, (y + 1) / dpi);
      if (HeadingBlue(p)) boxes.second.Add(x / dpi, y / dpi, (x + 1) / dpi, (y + 1) / dpi);
    }
  return boxes;
}
// The ink boxes of the one sheet side a stream prints: the raster
// printer's side as it builds it, at the `dpi` printed; the vector
// printer's plot drawn on a letter-wide sheet `length` inches long.
::testing::AssertionResult InkOfTheSide(const std::string& stream, bool raster, double dpi, double length,
                                        std::pair<InkBox, InkBox>* printed) {
  if (raster) {
    const std::vector<RasterSide> sides = RasterSidesOf(stream);
    if (sides.size() != 1) return ::testing::AssertionFailure() << sides.size() << " raster sides";
    const RasterSide& s = sides[0];
    *printed = PrintedInk(s.width, long(s.rows.size()), dpi, [&](long x, long y) { return s.rows[size_t(y)][size_t(x)]; });
    return ::testing::AssertionSuccess();
  }
  const streamtest::VectorJob job = VectorJobOf(stream);
  if (!job.error.empty() || job.sides.size() != 1)
    return ::testing::AssertionFailure() << job.sides.size() << " plotted sides " << job.error;
  streamtest::Plotter plotter(850, int(length * 100), 100);
  plotter.Draw(job.sides[0]);
  const pagetest::Image& s = plotter.Page();
  *printed = PrintedInk(s.width, s.height, 100.0, [&](long x, long y) { return s.at(int(x), int(y)); });
  return ::testing::AssertionSuccess();
}

TEST_F(PrintTest, ThePreviewShowsThePageAtItsPrintedPlaceAndSize) {
  struct Case {
    const char* printer;
    const char* orientation;
    const char* pagesPerSheet;
    const char* duplex;
    bool landscapeSheet;  // the viewer's sheet
    bool printedTurned;   // the printed sheet carries the page turned, its top to the left
    bool shownTurned;     // and so does the viewer's sheet
  };
  std::vector<Case> cases;
  for (const char* printer : {"CVX Raster", "CVX Office"}) {
    cases.push_back({printer, "PORTRAIT", "1", "NONE", false, false, false});
    cases.push_back({printer, "LANDSCAPE_CC270", "1", "NONE", true, true, false});
    cases.push_back({printer, "LANDSCAPE_CC270", "2", "NONE", false, false, false});
    cases.push_back({printer, "PORTRAIT", "2", "NONE", true, true, false});
    // On both sides the viewer shows the sheet's sides one above the other
    // (a landscape page bound on its long edge turns over its top), the
    // first page on its own below an empty place: it opens on that page.
    cases.push_back({printer, "LANDSCAPE_CC270", "1", "VERTICAL", true, true, false});
  }
  cases.push_back({"CVX Wide Format", "PORTRAIT", "1", "NONE", false, false, false});
  cases.push_back({"CVX Wide Format", "LANDSCAPE_CC270", "1", "NONE", true, false, false});
  for (const Case& c : cases) {
    const std::string printer = c.printer;
    SCOPED_TRACE(printer + ", " + c.orientation + ", " + c.pagesPerSheet + " up, duplex " + c.duplex);
    const std::string picture = dir_ + "/preview-place.png";
    Outcome run = Cvx({"print", printer, kDocs + "text.emf", std::string("Orientation=") + c.orientation,
                       std::string("PagesPerSheet=") + c.pagesPerSheet, std::string("Duplex=") + c.duplex,
                       "CVPrintPreview=TRUE", "--preview-answer", "print", "--preview-png", picture});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string stream = Printed(run);
    cvxtest::PngPicture pic;
    std::string why;
    ASSERT_TRUE(cvxtest::ReadPng(picture, &pic, &why)) << why;
    // letter paper: 11 inches on the long side, or, where the viewer shows
    // the sheet trimmed to what prints (the roll printer), the plot's long
    // side (PSlength,width; 1016 units an inch); on both sides the binding
    // marks reach a thirtieth of the sheet's width into it
    double longSide = 11.0;
    if (printer == "CVX Wide Format") {
      long length = 0, width = 0;
      const size_t ps = stream.find("PS", stream.find("@PJL ENTER LANGUAGE"));
      ASSERT_NE(ps, std::string::npos);
      ASSERT_EQ(sscanf(stream.c_str() + ps, "PS%ld,%ld", &length, &width), 2);
      longSide = std::max(length, width) / 1016.0;
    }
    const bool duplex = std::string(c.duplex) != "NONE";
    const PreviewSheet shown = SheetOfPreview(pic, longSide, duplex ? 0.4 : 0.0);
    ASSERT_TRUE(shown.ink.any && shown.heading.any) << "the preview's sheet carries the page's ink";
    const int across = shown.right - shown.left + 1, down = shown.bottom - shown.top + 1;
    EXPECT_EQ(across > down, c.landscapeSheet) << "the sheet is shown " << across << " x " << down;
    std::pair<InkBox, InkBox> printed;
    ASSERT_TRUE(InkOfTheSide(stream, printer == "CVX Raster", 600.0, 11.0, &printed));
    ASSERT_TRUE(printed.first.any && printed.second.any);
    // Both compared the way the page reads.
    if (c.printedTurned) printed = {printed.first.TurnedClockwise(11.0), printed.second.TurnedClockwise(11.0)};
    InkBox got = shown.ink, gotHeading = shown.heading;
    if (c.shownTurned) {
      const double height = down / shown.dpi;
      got = got.TurnedClockwise(height), gotHeading = gotHeading.TurnedClockwise(height);
    }
    // Sizes within a few of the viewer's pixels; places within the
    // sheet's unprintable edge, from which the printed side is counted.
    // The heading's place shows which way up the page stands (the ink's
    // box alone lies much the same upside down); its size is left out,
    // as the viewer's zoom may drop the hairline under it.
    const double size = 0.12, place = 0.3;
    const InkBox& want = printed.first;
    SCOPED_TRACE("ink: shown " + got.Describe() + ", printed " + want.Describe() + "; heading: shown " +
                 gotHeading.Describe() + ", printed " + printed.second.Describe());
    EXPECT_NEAR(got.right - got.left, want.right - want.left, size);
    EXPECT_NEAR(got.bottom - got.top, want.bottom - want.top, size);
    EXPECT_NEAR(got.left, want.left, place);
    EXPECT_NEAR(got.top, want.top, place);
    EXPECT_NEAR(gotHeading.left, printed.second.left, place);
    EXPECT_NEAR(gotHeading.top, printed.second.top, place);
  }
}

// A letter page scaled to legal paper (Scale to Paper) prints on a legal
// sheet, the page where it is centred on it; the preview shows that legal
// sheet (14 inches on its long side, 8.5 across) with the page's ink where
// and as large as on the printed sheet, on the printer sent bitmaps and on
// the one sent drawing objects (whose page set-up places the page on the
// paper in its plot only).
TEST_F(PrintTest, ThePreviewOfAPageScaledToAnotherPaperShowsItOnThatPaper) {
  for (const std::string printer : {"CVX Raster", "CVX Office"}) {
    SCOPED_TRACE(printer);
    const std::string picture = dir_ + "/preview-scaled-to-paper.png";
    Outcome run = Cvx({"print", printer, kDocs + "text.emf", "PaperSize=LETTER", "CVScaleToPaper=LEGAL",
                       "CVPrintPreview=TRUE", "--preview-answer", "print", "--preview-png", picture});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string stream = Printed(run);
    EXPECT_NEAR(cvxtest::PjlNumber(stream, "PAPERLENGTH") / 720.0, 14.0, 0.01) << "a legal sheet (720ths of an inch)";
    std::pair<InkBox, InkBox> printed;
    ASSERT_TRUE(InkOfTheSide(stream, printer == "CVX Raster", 600.0, 14.0, &printed));
    ASSERT_TRUE(printed.first.any);
    EXPECT_GT(printed.first.top, 1.0) << "the page centred down the longer sheet: " << printed.first.Describe();
    cvxtest::PngPicture pic;
    std::string why;
    ASSERT_TRUE(cvxtest::ReadPng(picture, &pic, &why)) << why;
    const PreviewSheet shown = SheetOfPreview(pic, 14.0);
    ASSERT_TRUE(shown.ink.any) << "the preview's sheet carries the page's ink";
    const double across = (shown.right - shown.left + 1) / shown.dpi;
    EXPECT_NEAR(across, 8.5, 0.1) << "a sheet 14 inches long is 8.5 inches across";
    const InkBox& want = printed.first;
    const InkBox& got = shown.ink;
    SCOPED_TRACE("ink: shown " + got.Describe() + ", printed " + want.Describe());
    // Sizes within four of the viewer's pixels (22 to the inch for this
    // sheet); places within the unprintable edge the printed side is
    // counted from.
    EXPECT_NEAR(got.right - got.left, want.right - want.left, 0.2);
    EXPECT_NEAR(got.bottom - got.top, want.bottom - want.top, 0.2);
    EXPECT_NEAR(got.left, want.left, 0.3);
    EXPECT_NEAR(got.top, want.top, 0.3);
  }
}

// A job of several pages a sheet, looked at in the preview sheet by sheet
// with Next Page as a person looks at it: the viewer steps through every
// printed sheet side ("Page 2 of 3" ...), and at each step it shows that
// side: a sheet whose ink lies as on the printed side (the last side, which
// holds one page, inked only in that page's place). One-sided, the side is
// the sheet the step brings to the top; on both sides the viewer shows
// each side beside its back, one of the two being the side stepped to.
TEST_F(PrintTest, ThePreviewStepsThroughEverySheetOfSeveralPagesEach) {
  struct Case {
    int up;  // pages per sheet
    int pages;
    const char* duplex;
    bool turned;  // the printed side carries its pages turned, the viewer shows them upright
  } cases[] = {
      {2, 5, "NONE", true},
      {4, 9, "NONE", false},
      {2, 5, "VERTICAL", true},
      {4, 9, "VERTICAL", false},
  };
  for (const Case& c : cases) {
    const bool duplex = std::string(c.duplex) != "NONE";
    SCOPED_TRACE(std::to_string(c.up) + " up, " + std::to_string(c.pages) + " pages, duplex " + c.duplex);
    std::vector<std::string> args = {"print", "CVX Raster"};
    for (int i = 0; i < c.pages; ++i) args.push_back(kDocs + (i % 2 ? "text.emf" : "shapes.emf"));
    const std::string picture = dir_ + "/preview-steps.png";
    for (const std::string& a : {"PagesPerSheet=" + std::to_string(c.up), std::string("Duplex=") + c.duplex,
                                 std::string("CVPrintPreview=TRUE"), std::string("--preview-answer"),
                                 std::string("print"), std::string("--preview-png"), picture,
                                 std::string("--preview-every-sheet")})
      args.push_back(a);
    Outcome run = Cvx(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<RasterSide> printed = RasterSidesOf(Printed(run));
    const int sides = (c.pages + c.up - 1) / c.up;
    ASSERT_EQ(printed.size(), size_t(sides));
    // what the viewer showed at each step: its page status and picture
    std::vector<std::pair<std::string, std::string>> shown;
    const std::string said = "the preview showed ";
    for (size_t at = run.out.find(said); at != std::string::npos; at = run.out.find(said, at + 1)) {
      const size_t from = at + said.size(), colon = run.out.find(": ", from), end = run.out.find('\n', from);
      if (colon > end) continue;  // "... the pages and was answered Print"
      shown.push_back({run.out.substr(from, colon - from), run.out.substr(colon + 2, end - colon - 2)});
    }
    ASSERT_EQ(shown.size(), size_t(sides)) << run.out;
    for (int k = 0; k < sides; ++k) {
      SCOPED_TRACE("side " + std::to_string(k + 1));
      EXPECT_EQ(shown[size_t(k)].first, "Page " + std::to_string(k + 1) + " of " + std::to_string(sides));
      const RasterSide& side = printed[size_t(k)];
      InkBox want =
          PrintedInk(side.width, long(side.rows.size()), 600.0, [&](long x, long y) { return side.rows[size_t(y)][size_t(x)]; }).first;
      ASSERT_TRUE(want.any);
      if (c.turned) want = want.TurnedClockwise(11.0);
      cvxtest::PngPicture pic;
      std::string why;
      ASSERT_TRUE(cvxtest::ReadPng(shown[size_t(k)].second, &pic, &why)) << why;
      std::vector<PreviewSheet> sheets = SheetsOfPreview(pic, 11.0, duplex ? 0.4 : 0.0);
      ASSERT_FALSE(sheets.empty());
      if (!duplex) sheets.resize(1);
      // the printed side's ink, where the viewer shows it upright or, for
      // a back, turned over its binding
      auto matches = [&](const PreviewSheet& sheet) {
        if (!sheet.ink.any) return false;
        const double across = (sheet.right - sheet.left + 1) / sheet.dpi, down = (sheet.bottom - sheet.top + 1) / sheet.dpi;
        InkBox upside = want;
        upside.left = across - want.right, upside.right = across - want.left;
        upside.top = down - want.bottom, upside.bottom = down - want.top;
        for (const InkBox& w : duplex ? std::vector<InkBox>{want, upside} : std::vector<InkBox>{want}) {
          const InkBox& got = sheet.ink;
          if (std::abs((got.right - got.left) - (w.right - w.left)) < 0.15 &&
              std::abs((got.bottom - got.top) - (w.bottom - w.top)) < 0.15 && std::abs(got.left - w.left) < 0.4 &&
              std::abs(got.top - w.top) < 0.4)
            return true;
        }
        return false;
      };
      std::string seen;
      for (const PreviewSheet& sheet : sheets) seen += " " + sheet.ink.Describe();
      EXPECT_TRUE(std::any_of(sheets.begin(), sheets.end(), matches))
          << "printed " << want.Describe() << "; shown" << seen;
    }
  }
}

// ---- posters

// A letter page of n x n black blocks, one in the middle of each of its
// n x n parts; the block of part i (row by row, from 0) is 0.6 inch wide and
// 0.6 + 0.15 i inch high, so that its height tells which part a tile shows.
std::string PosterPage(const std::string& path, int n) {
  cvxtest::EmfBuilder b(850, 1100);  // hundredths of an inch
  b.Select(b.Pen(PS_NULL, 0, 0, 0, 0));
  b.Select(b.Brush(0, 0, 0));
  for (int i = 0; i < n * n; ++i) {
    const int cx = (2 * (i % n) + 1) * 850 / (2 * n), cy = (2 * (i / n) + 1) * 1100 / (2 * n), h = 60 + 15 * i;
    b.Rectangle(cx - 30, cy - h / 2, cx + 30, cy + h / 2);
  }
  const std::vector<uint8_t> bytes = b.Finish();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

// The sheet sides of a stream as pictures at `dpi`: the raster printer's
// sides as it builds them (counted from the printable area's corner), the
// vector printer's plotted.
std::vector<pagetest::Image> SidesOf(const std::string& stream, bool raster, int dpi, std::string* why) {
  std::vector<pagetest::Image> out;
  if (!raster) {
    long replots = 0;
    return VectorSheetSides(stream, dpi, &replots, why);
  }
  for (const RasterSide& s : RasterSidesOf(stream)) {
    pagetest::Image image(int(s.width), int(s.rows.size()));
    for (size_t y = 0; y < s.rows.size(); ++y)
      for (long x = 0; x < s.width; ++x) image.at(int(x), int(y)) = s.rows[y][size_t(x)];
    out.push_back(std::move(image));
  }
  return out;
}

// The ink box, in inches, of the part [x0, x1) x [y0, y1) (inches) of a side.
InkBox InkWithin(const pagetest::Image& side, double dpi, double x0, double y0, double x1, double y1) {
  InkBox box;
  for (long y = std::max(0L, long(y0 * dpi)); y < std::min(long(side.height), long(y1 * dpi)); ++y)
    for (long x = std::max(0L, long(x0 * dpi)); x < std::min(long(side.width), long(x1 * dpi)); ++x)
      if (Inked(side.at(int(x), int(y)))) box.Add(x / dpi, y / dpi, (x + 1) / dpi, (y + 1) / dpi);
  return box;
}


// The tiles chosen for a poster (1 = printed, row by row) written into the
// driver's part of a job's DEVMODE where the tiling dialog of the printing
// preferences keeps them.
std::function<bool(std::vector<uint8_t>*, std::string*)> ChooseTiles(std::vector<DWORD> tiles) {
  return [tiles](std::vector<uint8_t>* dm, std::string* error) {
    size_t at = 0, size = 0;
    auto own = std::make_unique<PRIVATEDEVMODE>();
    DWORD cb = sizeof(PRIVATEDEVMODE);
    if (!cvx::unidrv::FindPluginDevmodePart(dm->data(), dm->size(), &at, &size) ||
        !CCVCommon::BDecompressPrivateBlock(dm->data() + at, own.get(), &cb))
      return *error = "no driver part in the DEVMODE", false;
    for (size_t i = 0; i < 25; ++i) own->adwPosterCells[i] = i < tiles.size() ? tiles[i] : 0;
    if (!CCVCommon::BCompressPrivateBlock(own.get(), dm->data() + at)) return *error = "the part does not pack", false;
    return true;
  };
}

// A poster on one of the two office printers: the printer, how many tiles
// a side, the tiles chosen (row by row; empty: all, the default), and the
// pictures the printed sheet sides are read back into; a document of
// `pages` copies of the poster page, printed in reverse order when asked.
struct PosterCase {
  const char* printer;
  int n;
  std::vector<DWORD> tiles;
  int pages = 1;
  bool reverse = false;
  bool Raster() const { return std::string(printer) == "CVX Raster"; }
  int Dpi() const { return Raster() ? 300 : 100; }
  std::string Name() const {
    return std::string(printer) + ", " + std::to_string(n) + " x " + std::to_string(n) + ", " +
           std::to_string(pages) + (reverse ? " pages in reverse order" : " page(s)");
  }
  // The tiles printed, in the order they print: each with its row and
  // column. Each page prints its tiles in the order of the grid, whatever
  // the order of the pages.
  std::vector<std::pair<int, int>> Printed() const {
    std::vector<std::pair<int, int>> out;
    for (int p = 0; p < pages; ++p)
      for (int k = 0; k < n * n; ++k)
        if (tiles.empty() || tiles[size_t(k)] == 1) out.push_back({k / n, k % n});
    return out;
  }
  cvx::tool::PrintRequest Request(const std::string& page, bool poster) const {
    cvx::tool::PrintRequest request;
    request.printer = printer;
    request.files = {page};
    request.options = {{"Resolution", "300dpi"}};
    if (!poster) return request;
    request.files.assign(size_t(pages), page);
    request.options.push_back({"CVPosterPrintingOptionSUI", "POSTER_" + std::to_string(n)});
    if (reverse) request.options.push_back({"CVOutputOrderReverse", "TRUE"});
    if (!tiles.empty()) request.ticket = ChooseTiles(tiles);
    return request;
  }
  // The poster previewed first, every sheet stepped through and pictured.
  cvx::tool::PrintRequest PreviewRequest(const std::string& page, const std::string& picture) const {
    cvx::tool::PrintRequest request = Request(page, true);
    request.options.push_back({"CVPrintPreview", "TRUE"});
    request.previewAnswer = "print";
    request.previewPicture = picture;
    request.previewEverySheet = true;
    return request;
  }
};

// A poster prints each tile chosen on a sheet of its own, in the order of
// the grid, row by row: the tile's part of the page's printable area,
// enlarged as many times as the grid has tiles a side, into the sheet less
// half an inch along each of its edges, framed there (the tiles are trimmed
// at the frame and laid over each other). On a letter sheet with unprinted
// edges of 1/8 inch (1/4 inch at the foot) the page's printable area of
// 8.25 x 10.625 inches goes, n times enlarged, into tiles of 7.5 x 10 inches
// from (3/8, 3/8) of the printable area: a point (x, y) of the page as
// printed alone (inches from the printable area's corner) lies on the tile
// of row r and column c at (3/8 + n x 7.5 / 8.25 x x - 7.5 c,
// 3/8 + n x 10 / 10.625 x y - 10 r). Each sheet read back holds, within its
// frame, the block of its part of the page there, and no ink beyond.
TEST_F(PrintDocumentTest, APosterPrintsEachChosenTileEnlargedOnASheetOfItsOwn) {
  const PosterCase cases[] = {
      {"CVX Raster", 2, {}},
      {"CVX Office", 2, {}},
      {"CVX Raster", 3, {1, 0, 0, 0, 1, 1, 0, 0, 1}},
      {"CVX Office", 3, {0, 1, 0, 1, 0, 0, 0, 0, 1}},
      {"CVX Raster", 3, {1, 0, 0, 0, 1, 1, 0, 0, 1}, 2, true},
  };
  for (const PosterCase& c : cases) {
    SCOPED_TRACE(c.Name());
    const std::string page = PosterPage(dir_ + "/poster-" + std::to_string(c.n) + ".emf", c.n);
    cvx::tool::PrintResult result = cvx::tool::PrintDocument(c.Request(page, false));
    ASSERT_EQ(result.error, "");
    std::string why;
    const std::vector<pagetest::Image> alone = SidesOf(ReadAll(result.output), c.Raster(), c.Dpi(), &why);
    ASSERT_EQ(alone.size(), 1u) << why;
    result = cvx::tool::PrintDocument(c.Request(page, true));
    ASSERT_EQ(result.error, "");
    const std::vector<pagetest::Image> sheets = SidesOf(ReadAll(result.output), c.Raster(), c.Dpi(), &why);
    const std::vector<std::pair<int, int>> tiles = c.Printed();
    ASSERT_EQ(sheets.size(), tiles.size()) << why;
    const double g = c.n;
    for (size_t k = 0; k < tiles.size(); ++k) {
      const auto [row, column] = tiles[k];
      SCOPED_TRACE("tile of row " + std::to_string(row + 1) + ", column " + std::to_string(column + 1));
      // the block of the tile's part where the page prints alone
      const double w = 8.5 / g, h = 11.0 / g;
      const InkBox block =
          InkWithin(alone[0], c.Dpi(), column * w - 0.125, row * h - 0.125, (column + 1) * w - 0.125, (row + 1) * h - 0.125);
      ASSERT_TRUE(block.any);
      InkBox want;
      const double sx = g * 7.5 / 8.25, sy = g * 10.0 / 10.625;
      want.Add(0.375 + sx * block.left - 7.5 * column, 0.375 + sy * block.top - 10.0 * row,
               0.375 + sx * block.right - 7.5 * column, 0.375 + sy * block.bottom - 10.0 * row);
      const InkBox got = InkWithin(sheets[k], c.Dpi(), 0.45, 0.45, 7.8, 10.3);  // within the frame
      const InkBox all = InkWithin(sheets[k], c.Dpi(), 0, 0, 99, 99);
      SCOPED_TRACE("block alone " + block.Describe() + "; on the tile " + got.Describe() + ", expected " +
                   want.Describe() + "; all ink " + all.Describe());
      const double near = 0.05;  // the block's edges, read at the page's pixels, enlarged
      EXPECT_NEAR(got.left, want.left, near);
      EXPECT_NEAR(got.top, want.top, near);
      EXPECT_NEAR(got.right, want.right, near);
      EXPECT_NEAR(got.bottom, want.bottom, near);
      // the frame is the edge of the ink
      EXPECT_NEAR(all.left, 0.375, 0.02);
      EXPECT_NEAR(all.top, 0.375, 0.02);
      EXPECT_NEAR(all.right, 7.875, 0.02);
      EXPECT_NEAR(all.bottom, 10.375, 0.02);
    }
  }
}

// The preview of a poster shows each sheet the job prints, in turn with
// Next Page ("Page 2 of 4" ...): the tile on it, inside its frame, where and
// as large as on the printed sheet (the viewer shows the whole sheet, its
// unprinted edge of 1/8 inch included), on the printer sent the pages as
// bitmaps and on the one sent drawing objects, whose preview draws the
// tiles at the preview's own resolution.
TEST_F(PrintDocumentTest, ThePreviewOfAPosterShowsEachTileAsItPrints) {
  const PosterCase cases[] = {
      {"CVX Raster", 2, {}},
      {"CVX Office", 2, {}},
      {"CVX Raster", 3, {1, 0, 0, 0, 0, 1, 0, 1, 0}},
      {"CVX Office", 3, {0, 1, 0, 1, 0, 0, 0, 0, 1}},
      {"CVX Raster", 2, {}, 2, true},
      {"CVX Office", 3, {0, 1, 0, 1, 0, 0, 0, 0, 1}, 2, true},
  };
  for (const PosterCase& c : cases) {
    SCOPED_TRACE(c.Name());
    const std::string page = PosterPage(dir_ + "/poster-preview-" + std::to_string(c.n) + ".emf", c.n);
    const cvx::tool::PrintResult result = cvx::tool::PrintDocument(c.PreviewRequest(page, dir_ + "/poster-preview.png"));
    ASSERT_EQ(result.error, "");
    ASSERT_TRUE(result.previewShown);
    std::string why;
    const std::vector<pagetest::Image> printed = SidesOf(ReadAll(result.output), c.Raster(), c.Dpi(), &why);
    const size_t sheets = c.Printed().size();
    ASSERT_EQ(printed.size(), sheets) << why;
    ASSERT_EQ(result.previewSheets.size(), sheets);
    for (size_t k = 0; k < sheets; ++k) {
      SCOPED_TRACE("sheet " + std::to_string(k + 1));
      EXPECT_EQ(result.previewSheets[k].first, "Page " + std::to_string(k + 1) + " of " + std::to_string(sheets));
      // the printed sheet's ink within the frame, from the sheet's corner
      InkBox want = InkWithin(printed[k], c.Dpi(), 0.45, 0.45, 7.8, 10.3);
      ASSERT_TRUE(want.any);
      want.left += 0.125, want.right += 0.125, want.top += 0.125, want.bottom += 0.125;
      cvxtest::PngPicture pic;
      ASSERT_TRUE(cvxtest::ReadPng(result.previewSheets[k].second, &pic, &why)) << why;
      ASSERT_EQ(result.previewZooms.size(), sheets);
      const double dpi = std::atof(result.previewZooms[k].c_str());  // "28 dpi"
      ASSERT_GT(dpi, 0) << result.previewZooms[k];
      const PreviewSheet shown = OutlinedSheet(pic, dpi, 0.6);  // inside the frame, half an inch in
      SCOPED_TRACE("shown " + shown.ink.Describe() + ", printed " + want.Describe());
      ASSERT_TRUE(shown.ink.any) << "the sheet shows the tile";
      const double near = 0.12;  // a few of the viewer's pixels
      EXPECT_NEAR(shown.ink.left, want.left, near);
      EXPECT_NEAR(shown.ink.top, want.top, near);
      EXPECT_NEAR(shown.ink.right, want.right, near);
      EXPECT_NEAR(shown.ink.bottom, want.bottom, near);
    }
  }
}

// The large-format printer's preview trims each sheet to what prints of it
// (the plot, less the sheet's unprinted edges): every sheet of a poster is
// shown so, each the size of the plot its tile prints at the viewer's
// resolution (its status bar's "dpi"), with the tile's ink, its frame of a
// line one pixel wide included, where the plot has it. (Only the first
// tile's sheet was trimmed; the others were shown whole, larger, their
// tiles moved by the edges; and the page made smaller for the whole-page
// zoom lost the frame's lines that fell between the rows and columns it
// kept.)
TEST_F(PrintDocumentTest, TheLargeFormatPreviewTrimsEveryTileSheetAsItPrints) {
  const PosterCase c{"CVX Wide Format", 2, {}};
  const std::string page = PosterPage(dir_ + "/poster-trimmed.emf", c.n);
  const cvx::tool::PrintResult result = cvx::tool::PrintDocument(c.PreviewRequest(page, dir_ + "/poster-trimmed.png"));
  ASSERT_EQ(result.error, "");
  ASSERT_TRUE(result.previewShown);
  std::string why;
  long replots = 0;
  const streamtest::VectorJob job = VectorJobOf(ReadAll(result.output));
  ASSERT_EQ(job.error, "");
  const size_t sheets = c.Printed().size();
  ASSERT_EQ(job.sides.size(), sheets);
  const std::vector<pagetest::Image> printed = VectorSheetSides(ReadAll(result.output), c.Dpi(), &replots, &why);
  ASSERT_EQ(printed.size(), sheets) << why;
  ASSERT_EQ(result.previewSheets.size(), sheets);
  for (size_t k = 0; k < sheets; ++k) {
    SCOPED_TRACE("sheet " + std::to_string(k + 1));
    // the plot's size (the sheet it is read back on), and its ink, in inches
    const double across = printed[k].width / double(c.Dpi()), down = printed[k].height / double(c.Dpi());
    const InkBox want = InkWithin(printed[k], c.Dpi(), 0, 0, 99, 99);
    ASSERT_TRUE(want.any);
    ASSERT_EQ(result.previewZooms.size(), sheets);
    const double dpi = std::atof(result.previewZooms[k].c_str());  // "28 dpi"
    ASSERT_GT(dpi, 0) << result.previewZooms[k];
    cvxtest::PngPicture pic;
    ASSERT_TRUE(cvxtest::ReadPng(result.previewSheets[k].second, &pic, &why)) << why;
    const PreviewSheet shown = OutlinedSheet(pic, dpi);
    SCOPED_TRACE("shown " + std::to_string(shown.right - shown.left + 1) + " x " +
                 std::to_string(shown.bottom - shown.top + 1) + " pixels at " + std::to_string(dpi) +
                 " dpi, ink " + shown.ink.Describe() + "; printed " + std::to_string(across) + " x " +
                 std::to_string(down) + " in, ink " + want.Describe());
    EXPECT_NEAR((shown.right - shown.left + 1) / dpi, across, 4 / dpi);  // its outline, rounding
    EXPECT_NEAR((shown.bottom - shown.top + 1) / dpi, down, 4 / dpi);
    ASSERT_TRUE(shown.ink.any);
    // where the plot has it, within a few of the viewer's pixels (the plot
    // was drawn inset by the sheet's unprinted edges, which it has not:
    // 0.15 to 0.3 inch short)
    const double near = 3 / dpi;
    EXPECT_NEAR(shown.ink.left, want.left, near);
    EXPECT_NEAR(shown.ink.top, want.top, near);
    EXPECT_NEAR(shown.ink.right, want.right, near);
    EXPECT_NEAR(shown.ink.bottom, want.bottom, near);
  }
}

// The page a plot carries as raster pictures, as the printer builds it: each
// picture starts at the cursor, every row transferred (or skipped with a Y
// offset) moves the cursor down a row and the end of a picture leaves it
// there, so pictures sent one after the other stack down the page; the
// source width stays until it is set again. Rows of 24-bit pixels in
// method 10. The ink box in inches from the first picture's top left at
// `dpi`, the rows transferred, and the widths the pictures had.
struct PlottedPictures {
  InkBox ink;
  long rows = 0;
  std::vector<long> widths;
};
PlottedPictures PicturesOfPlot(const std::string& stream, double dpi) {
  PlottedPictures out;
  size_t lang = stream.find("@PJL ENTER LANGUAGE");
  if (lang == std::string::npos) return out;
  long width = 0, method = 0, row = 0;
  std::vector<DWORD> seed;
  for (const pcltest::PclItem& it : pcltest::ParsePcl(stream.substr(lang))) {
    if (it.key == "*rS") width = it.Num();
    if (it.key == "*bM") method = it.Num();
    if (it.key == "*rA") {
      seed.assign(size_t(std::max(0L, width)), 0xFFFFFF);
      out.widths.push_back(width);
    }
    if (it.key == "*bY") row += it.Num(), seed.assign(seed.size(), 0xFFFFFF);
    if (it.key == "*bW" && method == 10 && !seed.empty()) {
      seed = pcltest::DecodeMethod10(it.data, seed);
      for (size_t x = 0; x < seed.size(); ++x) {
        const std::array<uint8_t, 3> p{uint8_t(seed[x] >> 16), uint8_t(seed[x] >> 8), uint8_t(seed[x])};
        if (Inked(p)) out.ink.Add(x / dpi, row / dpi, (x + 1) / dpi, (row + 1) / dpi);
      }
      ++row, ++out.rows;
    }
  }
  return out;
}

// The large-format printer takes rolls up to 42 inches wide: a page wider
// than a letter sheet, fed from a roll, prints at its own size. The job
// header declares the paper (width trunc(w / 254 x 720 + 1), length
// trunc(l / 254 x 720 + 2) in 1/720 inch, w and l in tenths of a
// millimetre) and the plot is that page less its unprinted edges (1016
// plotter units an inch; the description's papers keep up to half an inch
// unprinted, an added form none), with the letter-sized drawing fitted to
// it: its 4-inch circle as much larger as the plot is. The sheet's custom
// size offers the same widths and lengths.
TEST_F(PrintTest, TheWideFormatPrinterPrintsARollPageAtItsWidth) {
  const std::string doc = CircleDocument(dir_ + "/circle-roll.emf");
  ASSERT_FALSE(doc.empty());
  struct Case {
    const char* paper;  // a paper of the description, or a form added as "NAME=WIDTHxLENGTH" (mm)
    const char* source;
    const char* mediaSource;
    double width, length;  // inches
    long paperWidth, paperLength;
  } cases[] = {
      {"TABLOID", "Roll2", "ROLL2", 11, 17, 7921, 12242},
      {"Arch D=609.6x914.4", "Roll1", "ROLL1", 24, 36, 17281, 25922},
      {"Arch E=914.4x1219.2", "Roll1", "ROLL1", 36, 48, 25921, 34562},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paper);
    std::string paper = c.paper;
    const size_t is = paper.find('=');
    struct Form {
      std::function<void()> f;
      ~Form() { f(); }
    } added{[] {}};
    if (is != std::string::npos) {
      const std::string name = paper.substr(0, is);
      ASSERT_EQ(Cvx({"forms", "add", name, paper.substr(is + 1)}).status, 0);
      added.f = [this, name] { Cvx({"forms", "delete", name}); };
      paper = name;
    }
    Outcome run = Cvx({"print", "CVX Wide Format", doc, "PaperSize=" + paper, std::string("InputBin=") + c.source});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string stream = Printed(run);
    EXPECT_EQ(cvxtest::PjlSettings(stream)["MEDIASOURCE"], c.mediaSource);
    const VectorPlot plot = VectorPlotOf(stream);
    EXPECT_EQ(plot.paperWidth, c.paperWidth);
    EXPECT_EQ(plot.paperLength, c.paperLength);
    EXPECT_LE(plot.width, c.width * 1016 + 2);
    EXPECT_GE(plot.width, (c.width - 0.5) * 1016);
    EXPECT_LE(plot.length, c.length * 1016 + 2);
    EXPECT_GE(plot.length, (c.length - 0.5) * 1016);
    // the drawing's coordinates are the printer's 600 dots an inch
    const double circle = 4 * std::min(plot.width / 8.5, plot.length / 11.0) / 1016 * 600;
    EXPECT_NEAR(plot.Across(), circle, circle * 0.02);
    EXPECT_NEAR(plot.Down(), circle, circle * 0.02);
  }
  Outcome custom = Cvx({"prefs", "CVX Wide Format", "--page", "Paper/Quality", "--press", "Custom...", "--controls"});
  ASSERT_EQ(custom.status, 0) << custom.err;
  EXPECT_NE(custom.out.find("\"(3.00 - 42.00)\""), std::string::npos) << custom.out;
  EXPECT_NE(custom.out.find("\"(5.00 - 129.00)\""), std::string::npos) << custom.out;
}

// A roll job sent as a bitmap (CVSendJobAsBitmap, a job option): the core
// draws the page in bands and the plot carries them as raster pictures,
// one after the other down the page. They are as wide as the plot, whose
// width in plotter units (1016 per inch) is the pictures' width in device
// pixels plus one, and the plot is the page the same job sent as drawing
// objects plots; the ink lies where that plot puts it. The job goes to the
// roll chosen.
TEST_F(PrintTest, ARollJobSentAsABitmapPlotsThePageAsRasterPictures) {
  struct Sent {
    std::string stream;
    long plotLength = 0, plotWidth = 0;
  };
  std::map<std::string, Sent> sent;
  for (const std::string mode : {"ObjectMode", "VelvetMode24bpp"}) {
    SCOPED_TRACE(mode);
    Outcome run = Cvx({"print", "CVX Wide Format", kDocs + "shapes.emf", "InputBin=Roll1", "CVSendJobAsBitmap=" + mode});
    ASSERT_EQ(run.status, 0) << run.err;
    Sent s;
    s.stream = Printed(run);
    EXPECT_EQ(cvxtest::PjlSettings(s.stream)["MEDIASOURCE"], "ROLL1");
    // the plot size, in the plot after the job header
    size_t ps = s.stream.find("PS", s.stream.find("@PJL ENTER LANGUAGE"));
    while (ps != std::string::npos && !std::isdigit(static_cast<unsigned char>(s.stream[ps + 2])))
      ps = s.stream.find("PS", ps + 2);
    ASSERT_NE(ps, std::string::npos);
    ASSERT_EQ(sscanf(s.stream.c_str() + ps, "PS%ld,%ld", &s.plotLength, &s.plotWidth), 2);
    sent[mode] = s;
  }
  const Sent &objects = sent["ObjectMode"], &bitmap = sent["VelvetMode24bpp"];
  const PlottedPictures pictures = PicturesOfPlot(bitmap.stream, 600.0);
  ASSERT_GT(pictures.widths.size(), 1u) << "the page goes as raster pictures, band by band";
  const long width = pictures.widths.front();
  for (long w : pictures.widths) EXPECT_EQ(w, width) << "every band as wide as the plot";
  EXPECT_EQ(bitmap.plotWidth, ((width + 1) * 1016 + 300) / 600);
  EXPECT_NEAR(pictures.rows / 600.0, bitmap.plotLength / 1016.0, 0.01) << "the bands fill the plot's length";
  EXPECT_NEAR(bitmap.plotWidth / 1016.0, objects.plotWidth / 1016.0, 0.01);
  EXPECT_NEAR(bitmap.plotLength / 1016.0, objects.plotLength / 1016.0, 0.01);
  // the ink where the drawing objects' plot puts it (its picture starts
  // at the sheet's corner, the plot at the printable area's)
  long replots = 0;
  std::string why;
  const std::vector<pagetest::Image> sides = VectorSheetSides(objects.stream, 100, &replots, &why);
  ASSERT_EQ(sides.size(), 1u) << why;
  const pagetest::Image& side = sides[0];
  const InkBox plotted = PrintedInk(side.width, side.height, 100.0, [&](long x, long y) { return side.at(int(x), int(y)); }).first;
  ASSERT_TRUE(plotted.any && pictures.ink.any);
  SCOPED_TRACE("as a bitmap " + pictures.ink.Describe() + ", as objects " + plotted.Describe());
  EXPECT_NEAR(pictures.ink.right - pictures.ink.left, plotted.right - plotted.left, 0.05);
  EXPECT_NEAR(pictures.ink.bottom - pictures.ink.top, plotted.bottom - plotted.top, 0.05);
}

// A sheet wider and longer than letter paper is read back whole: the large
// format printer plots a tabloid page (11 by 17 in, its unprinted edges
// 0.12 in at the sides and 0.18 in at the top and bottom) at twice its size
// on a sheet of 21.76 by 33.64 in cut from the roll, and the sample page's
// ink reaches past 11 in across and 17 in down.
TEST_F(PrintTest, ALargeSheetIsReadBackWhole) {
  Outcome run = Cvx({"print", "CVX Wide Format", kDocs + "shapes.emf", "PaperSize=TABLOID", "Scaling=200"});
  ASSERT_EQ(run.status, 0) << run.err;
  long replots = 0;
  std::string why;
  const std::vector<pagetest::Image> sides = VectorSheetSides(Printed(run), 50, &replots, &why);
  ASSERT_EQ(sides.size(), 1u) << why;
  EXPECT_NEAR(sides[0].width / 50.0, 21.76, 0.03);
  EXPECT_NEAR(sides[0].height / 50.0, 33.64, 0.03);
  const InkBox ink = InkWithin(sides[0], 50, 0, 0, 99, 99);
  ASSERT_TRUE(ink.any);
  EXPECT_GT(ink.right, 11.0) << ink.Describe();
  EXPECT_GT(ink.bottom, 17.0) << ink.Describe();
}

// The job printed after its preview was answered Print is the job printed
// without a preview: the preview pass plays the pages with copies and a
// resolution of its own, and the printing pass starts again from the job
// as it was spooled, with the page set up as without preview and its fonts
// numbered afresh. On every model the two streams are the same byte for
// byte once the stamps of each printing are masked, scaled and N-up pages
// too. Each printer is a test of its own.
class PreviewedPrintTest : public PrintTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(PreviewedPrintTest, APreviewedJobPrintsAsThePlainJob) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
  } cases[] = {
      {"one page a side", {}},
      {"2-up", {"PagesPerSheet=2"}},
      {"booklet", {"Booklet=LeftEdge"}},
      {"2 collated copies", {"Copies=2", "Collate=ON"}},
      {"2 copies", {"Copies=2"}},
      {"mono", {"ColorMode=Mono"}},
      {"300 dpi", {"Resolution=300dpi"}},
      {"landscape", {"Orientation=LANDSCAPE_CC270"}},
      {"landscape 2-up", {"Orientation=LANDSCAPE_CC270", "PagesPerSheet=2"}},
      {"at 50 percent", {"Scaling=50"}},
      {"scaled to A4", {"CVScaleToPaper=A4"}},
  };
  const char* printer = GetParam();
  const bool raster = std::string(printer) == "CVX Raster";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(printer) + ", " + c.name);
    // (the roll printer makes no booklets)
    if (std::string(printer) == "CVX Wide Format" && std::string(c.name) == "booklet") continue;
    std::vector<std::string> args = {kDocs + "text.emf", kDocs + "shapes.emf", kDocs + "photo.emf"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const PlainAndPreviewed jobs = PrintBothWays(printer, args);
    ASSERT_FALSE(jobs.plain.empty());
    ASSERT_FALSE(jobs.previewed.empty());
    const std::string plain = cvxtest::WithoutJobStamps(jobs.plain);
    const std::string previewed = cvxtest::WithoutJobStamps(jobs.previewed);
    if (raster) {
      size_t feeds = 0;
      EXPECT_GT(RasterSides(plain, &feeds), 0u);
      EXPECT_EQ(RasterSides(previewed, &feeds), RasterSides(plain, &feeds));
    } else {
      // Letter at 600 dpi: the paper, 2159 by 2794 tenths of a
      // millimetre, less the core's margins rounded up to tenths (left,
      // top, right 32, bottom 64), gives a sheet of 5100 by 6600 pixels
      // less margins of 76 + 76 and 76 + 152 pixels: 4948 by 6372
      // pixels. The plot size is the printable length and width plus one,
      // in plot units of 1/1016 inch, rounded: PS length,width.
      if (c.options.empty()) {
        EXPECT_NE(previewed.find("PS10792,8380"), std::string::npos);
      }
      EXPECT_EQ(cvxtest::PjlLines(previewed), cvxtest::PjlLines(plain));
    }
    EXPECT_TRUE(previewed == plain) << "the previewed job's stream differs from the plain job's";
  }
}
INSTANTIATE_TEST_SUITE_P(SamplePrinters, PreviewedPrintTest,
                         ::testing::Values("CVX Raster", "CVX Office", "CVX Workgroup", "CVX Wide Format"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = std::string(info.param).substr(4);
                           name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
                           return name;
                         });

// The preview of the sample chart on each printer shows the page whole and
// in its colours: in the picture of the viewer's window, the upper half of
// the page holds the four bars, blue, orange, green and yellow from left to
// right, each as many pixels as a bar of its height takes at the viewer's
// scale, and little black (the axes, ticks and texts).
TEST_F(PrintTest, ThePreviewShowsTheSamplePageWholeInItsColours) {
  const pcltest::Pixel bars[4] = {{0x2E, 0x75, 0xB6}, {0xC5, 0x5A, 0x11}, {0x70, 0xAD, 0x47}, {0xFF, 0xC0, 0x00}};
  for (const char* printer : {"CVX Office", "CVX Raster"}) {
    SCOPED_TRACE(printer);
    const std::string picture = dir_ + "/sample-preview-" + std::string(printer).substr(4) + ".png";
    Outcome run = Cvx({"print", printer, kDocs + "shapes.emf", "--preview-answer", "print", "--preview-png", picture,
                       "-o", dir_ + "/sample-preview.prn"});
    ASSERT_EQ(run.status, 0) << run.err;
    cvxtest::PngPicture shown;
    std::string why;
    ASSERT_TRUE(cvxtest::ReadPng(picture, &shown, &why)) << why;
    // the page: the white run that the most rows hold whole (its margins),
    // over 150 pixels long (the window's other white boxes are smaller)
    auto white = [&](int x, int y) { return shown.at(x, y) == pcltest::Pixel{0xFF, 0xFF, 0xFF}; };
    std::map<std::pair<int, int>, std::pair<int, int>> runs;  // run -> first and last row holding it
    std::map<std::pair<int, int>, int> rows;
    for (int y = 0; y < shown.height; ++y) {
      std::pair<int, int> longest{0, -1};
      for (int x = 0; x < shown.width;) {
        int end = x;
        while (end < shown.width && white(end, y)) ++end;
        if (end - x > longest.second - longest.first + 1) longest = {x, end - 1};
        x = end + 1;
      }
      if (longest.second - longest.first < 150) continue;
      auto [it, added] = runs.try_emplace(longest, y, y);
      it->second.second = y;
      ++rows[longest];
    }
    ASSERT_FALSE(rows.empty()) << "no page in the viewer";
    const auto page = std::max_element(rows.begin(), rows.end(), [](auto& x, auto& y) { return x.second < y.second; });
    const int left = page->first.first, right = page->first.second;
    const int top = runs[page->first].first, bottom = runs[page->first].second;
    ASSERT_GT(bottom - top, right - left) << "an upright page";
    // the bars stand in the upper half of the page
    long count[4] = {}, sumX[4] = {}, black = 0;
    for (int y = top; y < (top + bottom) / 2; ++y)
      for (int x = left; x <= right; ++x) {
        const pcltest::Pixel& p = shown.at(x, y);
        if (p[0] < 60 && p[1] < 60 && p[2] < 60) ++black;
        for (int b = 0; b < 4; ++b)
          if (std::abs(p[0] - bars[b][0]) + std::abs(p[1] - bars[b][1]) + std::abs(p[2] - bars[b][2]) < 60)
            ++count[b], sumX[b] += x;
      }
    // a bar is 500 units wide and 1200, 1750, 900 and 1500 units high on a
    // page 5100 units wide (the page printed fitted to the printable area)
    const double unit = double(right - left + 1) / 5100.0;
    const int heights[4] = {1200, 1750, 900, 1500};
    for (int b = 0; b < 4; ++b) {
      EXPECT_GT(double(count[b]), 0.6 * 500 * heights[b] * unit * unit) << "bar " << b + 1;
      if (b > 0 && count[b] && count[b - 1]) {
        EXPECT_LT(sumX[b - 1] / count[b - 1], sumX[b] / count[b]) << "bar " << b + 1;
      }
    }
    EXPECT_LT(black, (count[0] + count[1] + count[2] + count[3]) / 4) << "the bars are shown black";
  }
}

// The one side a job of a sample printer prints, pixel by pixel (x and y
// in inches from its top left corner, one pixel `1 / dpi` inches wide): the
// raster printer's side read at the `rasterDpi` it was printed at, a vector
// plot drawn at 100 dpi. False (with a failure) when the stream holds no
// single side.
using SidePixel = std::function<void(double dpi, long x, long y, const std::array<uint8_t, 3>& p)>;
bool ReadTheSide(const std::string& printer, const std::string& stream, int rasterDpi, const SidePixel& pixel,
                 double* width = nullptr, double* height = nullptr) {
  double w = 0, h = 0;
  if (printer == "CVX Raster") {
    const std::vector<RasterSide> sides = RasterSidesOf(stream);
    if (sides.size() != 1u) {
      ADD_FAILURE() << sides.size() << " raster sides";
      return false;
    }
    const RasterSide& side = sides[0];
    w = side.width / double(rasterDpi), h = side.rows.size() / double(rasterDpi);
    for (long y = 0; y < long(side.rows.size()); ++y)
      for (long x = 0; x < side.width; ++x) {
        const pcltest::Pixel& p = side.rows[size_t(y)][size_t(x)];
        pixel(rasterDpi, x, y, {uint8_t(p[0]), uint8_t(p[1]), uint8_t(p[2])});
      }
  } else {
    long replots = 0;
    std::string error;
    const std::vector<pagetest::Image> sides = VectorSheetSides(stream, 100, &replots, &error);
    if (!error.empty() || sides.size() != 1u) {
      ADD_FAILURE() << sides.size() << " plotted sides " << error;
      return false;
    }
    w = sides[0].width / 100.0, h = sides[0].height / 100.0;
    for (int y = 0; y < sides[0].height; ++y)
      for (int x = 0; x < sides[0].width; ++x) {
        const auto& p = sides[0].at(x, y);
        pixel(100, x, y, {uint8_t(p[0]), uint8_t(p[1]), uint8_t(p[2])});
      }
  }
  if (width) *width = w;
  if (height) *height = h;
  return true;
}

// A page printed at a percentage shows its content at that percentage of
// its size on the sheet, on the printer sent drawing objects, on the one
// sent bitmaps and on the large-format printer alike: a letter page with a
// black square an inch across, an inch from its top left corner, printed
// at 200 % has the square twice as large and twice as far from the corner
// of the printable area (the page's other three quarters are off the
// sheet), at 50 % half as large and half as far. The square's place and
// size at 100 % are what the others are measured against: cvx fits the
// page to the printable area, which is a little smaller than the page.
TEST_F(PrintTest, APercentageScalesThePagesContentOnTheSheet) {
  const std::string doc = dir_ + "/square.emf";
  {
    RECT frame{0, 0, 21590, 27940};  // hundredths of a millimetre
    const std::u16string wide = cvx::base::Utf8ToWide(doc);
    HDC dc = CreateEnhMetaFileW(nullptr, wide.c_str(), &frame, nullptr);
    ASSERT_TRUE(dc);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    Rectangle(dc, dpi, dpi, 2 * dpi, 2 * dpi);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    ASSERT_TRUE(emf);
    DeleteEnhMetaFile(emf);
  }
  auto square = [&](const std::string& printer, int percent) {
    Outcome run = Cvx({"print", printer, doc, "PaperSize=LETTER", "Scaling=" + std::to_string(percent)});
    EXPECT_EQ(run.status, 0) << run.err;
    InkBox box;
    ReadTheSide(printer, Printed(run), 600, [&](double dpi, long x, long y, const std::array<uint8_t, 3>& p) {
      if (Inked(p)) box.Add(x / dpi, y / dpi, (x + 1) / dpi, (y + 1) / dpi);
    });
    return box;
  };
  for (const char* printer : {"CVX Office", "CVX Raster", "CVX Wide Format"}) {
    SCOPED_TRACE(printer);
    const InkBox actual = square(printer, 100);
    ASSERT_TRUE(actual.any);
    ASSERT_NEAR(actual.right - actual.left, 1.0, 0.05) << actual.Describe();
    for (int percent : {200, 50}) {
      SCOPED_TRACE(percent);
      const InkBox scaled = square(printer, percent);
      const double f = percent / 100.0;
      ASSERT_TRUE(scaled.any);
      EXPECT_NEAR(scaled.right - scaled.left, f * (actual.right - actual.left), 0.03) << scaled.Describe();
      EXPECT_NEAR(scaled.bottom - scaled.top, f * (actual.bottom - actual.top), 0.03) << scaled.Describe();
      // (the plot's corner is the printable area's, which does not scale
      // with the page: a few hundredths of an inch)
      EXPECT_NEAR(scaled.left, f * actual.left, 0.06) << scaled.Describe();
      EXPECT_NEAR(scaled.top, f * actual.top, 0.06) << scaled.Describe();
    }
  }
}

// A watermark chosen for a job is printed on the sheet by every sample
// printer, raster and vector alike: a blank page printed with one carries
// ink only where the watermark text stands, centred on the page and along
// its diagonal (the angle a stock watermark keeps), in a neutral light gray
// (darkness 1, channel value 185, antialiased towards white at its edges);
// printed without one it carries none. The watermark is chosen for the job
// (cvx print), or on the option tree's "Watermarks" item and kept with OK
// (cvx prefs --set picks it there, as a person does), which printed none.
TEST_F(PrintTest, AChosenWatermarkIsPrintedOnTheSheetByEverySamplePrinter) {
  const std::string blank = dir_ + "/watermark-blank.emf";
  {
    const std::vector<uint8_t> bytes = cvxtest::EmfBuilder(850, 1100).Finish();
    std::ofstream(blank, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  // (the printers' defaults go back to no watermark for the tests after)
  struct Restore {
    std::function<void()> f;
    ~Restore() { f(); }
  } none{[&] {
    for (const char* printer : {"CVX Office", "CVX Raster", "CVX Workgroup", "CVX Wide Format"})
      EXPECT_EQ(Cvx({"prefs", printer, "--set", "Watermarks=None"}).status, 0);
  }};
  for (const char* printer : {"CVX Office", "CVX Raster", "CVX Workgroup", "CVX Wide Format"}) {
    for (const bool onTheTree : {false, true})
    for (const char* watermark : {"None", "Confidential"}) {
      SCOPED_TRACE(std::string(printer) + " " + watermark + (onTheTree ? " chosen on the option tree" : " for the job"));
      const std::string choice = std::string("Watermarks=") + watermark;
      if (onTheTree) {
        Outcome set = Cvx({"prefs", printer, "--set", choice});
        ASSERT_EQ(set.status, 0) << set.err;
      }
      std::vector<std::string> args = {"print", printer, blank, "Resolution=600dpi", "-o", dir_ + "/watermark.prn"};
      if (!onTheTree) args.push_back(choice);
      Outcome run = Cvx(args);
      ASSERT_EQ(run.status, 0) << run.err;
      const std::string stream = Printed(run);
      // the ink of the side: its box in inches from the printable corner,
      // and how much of it is black or a neutral gray
      InkBox box;
      size_t inked = 0, neutral = 0, dark = 0;
      double sideWidth = 0, sideHeight = 0;  // inches
      auto add = [&](double dpi, long x, long y, const std::array<uint8_t, 3>& p) {
        if (!Inked(p)) return;
        ++inked;
        neutral += p[0] == p[1] && p[1] == p[2];
        dark += std::min({p[0], p[1], p[2]}) < 175;
        box.Add(x / dpi, y / dpi, (x + 1) / dpi, (y + 1) / dpi);
      };
      ASSERT_TRUE(ReadTheSide(printer, stream, 600, add, &sideWidth, &sideHeight));
      if (std::string(watermark) == "None") {
        EXPECT_EQ(inked, 0u) << box.Describe();
        continue;
      }
      ASSERT_TRUE(box.any) << "the watermark left no ink";
      EXPECT_NEAR((box.left + box.right) / 2, sideWidth / 2, 0.5) << box.Describe();
      EXPECT_NEAR((box.top + box.bottom) / 2, sideHeight / 2, 0.5) << box.Describe();
      EXPECT_GT(box.right - box.left, 3.0) << box.Describe();
      EXPECT_GT(box.bottom - box.top, 3.0) << box.Describe() << ": along the diagonal";
      EXPECT_GE(neutral, inked * 99 / 100) << "the watermark is gray";
      EXPECT_EQ(dark, 0u) << "no darker than its darkness";
    }
  }
}

// A watermark covers the same part of the sheet whatever the resolution the
// page is printed at: on a blank page, alone on its sheet or one of four,
// its ink box measured in inches is at 300 dpi the box it is at 600 dpi, on
// the raster printer (whose sheet is read at the resolution printed) and
// the vector one (whose plot is drawn at 100 dpi).
TEST_F(PrintTest, AWatermarkCoversTheSameAreaOfTheSheetAtEachResolution) {
  const std::string blank = dir_ + "/watermark-blank.emf";
  {
    const std::vector<uint8_t> bytes = cvxtest::EmfBuilder(850, 1100).Finish();
    std::ofstream(blank, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  for (const char* layout : {"PagesPerSheet=1", "PagesPerSheet=4"})
    for (const char* printer : {"CVX Raster", "CVX Office"}) {
      std::map<int, InkBox> boxes;  // by resolution
      for (const int dpi : {600, 300}) {
        SCOPED_TRACE(std::string(printer) + ", " + layout + ", " + std::to_string(dpi) + " dpi");
        Outcome run = Cvx({"print", printer, blank, "Resolution=" + std::to_string(dpi) + "dpi", layout,
                           "Watermarks=Confidential", "-o", dir_ + "/watermark.prn"});
        ASSERT_EQ(run.status, 0) << run.err;
        InkBox& box = boxes[dpi];
        double width = 0;
        ASSERT_TRUE(ReadTheSide(
            printer, Printed(run), dpi,
            [&](double at, long x, long y, const std::array<uint8_t, 3>& p) {
              if (Inked(p)) box.Add(x / at, y / at, (x + 1) / at, (y + 1) / at);
            },
            &width));
        EXPECT_NEAR(width, 8.5, 0.5) << "the side read at the resolution printed";
        ASSERT_TRUE(box.any) << "the watermark left no ink";
      }
      SCOPED_TRACE(std::string(printer) + ", " + layout + ": 600 dpi " + boxes[600].Describe() + ", 300 dpi " +
                   boxes[300].Describe());
      const InkBox &fine = boxes[600], &coarse = boxes[300];
      // within two pixels of 300 dpi on each side
      EXPECT_NEAR(coarse.right - coarse.left, fine.right - fine.left, 4 / 300.0 + 0.01);
      EXPECT_NEAR(coarse.bottom - coarse.top, fine.bottom - fine.top, 4 / 300.0 + 0.01);
      EXPECT_NEAR(coarse.left, fine.left, 2 / 300.0 + 0.01);
      EXPECT_NEAR(coarse.top, fine.top, 2 / 300.0 + 0.01);
    }
}

// A watermark on a layout of pages is printed on every page, in the middle
// of the page wherever the page lies on the sheet: each cell that holds a
// page (known by its bars, as above) carries the watermark's gray, centred
// on the page's middle, and an empty cell carries none.
TEST_F(PrintTest, AWatermarkIsPrintedOnEveryPageOfALayout) {
  struct Case {
    const char* name;
    int pages;
    std::vector<std::string> options;
    long rows, columns;
  } cases[] = {
      {"2-up", 3, {"PagesPerSheet=2"}, 2, 1},
      {"4-up", 5, {"PagesPerSheet=4"}, 2, 2},
      {"6-up", 4, {"PagesPerSheet=6"}, 3, 2},
      {"booklet", 6, {"Booklet=LeftEdge"}, 2, 1},
      {"reverse", 2, {"CVOutputOrderReverse=TRUE"}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"print", "CVX Raster", "Resolution=300dpi", "Watermarks=Confidential"};
    for (int k = 1; k <= c.pages; ++k)
      args.push_back(NumberedPage(dir_ + "/numbered-" + std::to_string(k) + ".emf", k));
    args.insert(args.end(), c.options.begin(), c.options.end());
    Outcome run = Cvx(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<RasterSide> sides = RasterSidesOf(Printed(run));
    ASSERT_FALSE(sides.empty());
    std::set<int> watermarked;
    for (size_t i = 0; i < sides.size(); ++i) {
      const RasterSide& side = sides[i];
      const long w = side.width, h = long(side.rows.size());
      for (long r = 0; r < c.rows; ++r)
        for (long col = 0; col < c.columns; ++col) {
          SCOPED_TRACE("side " + std::to_string(i + 1) + ", cell " + std::to_string(r * c.columns + col + 1));
          const long x0 = col * w / c.columns, y0 = r * h / c.rows;
          const long cw = (col + 1) * w / c.columns - x0, ch = (r + 1) * h / c.rows - y0;
          auto at = [&](long x, long y) -> const pcltest::Pixel& { return side.rows[size_t(y + y0)][size_t(x + x0)]; };
          const int page = PagesInCells(cw, ch, 1, 1, at)[0];
          // the page's bars and the watermark's gray
          long left = LONG_MAX, right = -1, top = LONG_MAX, bottom = -1;
          double grayX = 0, grayY = 0;
          long gray = 0;
          for (long y = 0; y < ch; ++y)
            for (long x = 0; x < cw; ++x) {
              const pcltest::Pixel& p = at(x, y);
              if (int(p[0]) + p[1] + p[2] < 384) {
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
              } else if (p[0] == p[1] && p[1] == p[2] && p[0] < 230) {
                ++gray, grayX += x, grayY += y;
              }
            }
          if (page == 0) {
            EXPECT_EQ(gray, 0) << "an empty cell";
            continue;
          }
          if (gray <= 500) {
            ADD_FAILURE() << "page " << page << " has no watermark";
            continue;
          }
          watermarked.insert(page);
          EXPECT_NEAR(grayX / gray, (left + right) / 2.0, 0.1 * cw) << "page " << page;
          EXPECT_NEAR(grayY / gray, (top + bottom) / 2.0, 0.1 * ch) << "page " << page;
        }
    }
    EXPECT_EQ(int(watermarked.size()), c.pages) << "every page";
  }
}

// The line a watermark's ink lies along within the part [x0, x1) x [y0, y1)
// of a side: its angle in degrees, counter-clockwise from the side's rows,
// within [-90, 90), from the second moments of the inked pixels; `count`
// the pixels.
double InkAxis(const pagetest::Image& side, long x0, long y0, long x1, long y1, long* count) {
  double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  for (long y = y0; y < y1; ++y)
    for (long x = x0; x < x1; ++x) {
      if (!Inked(side.at(int(x), int(y)))) continue;
      const double X = double(x), Y = -double(y);  // (upwards)
      n += 1, sx += X, sy += Y, sxx += X * X, syy += Y * Y, sxy += X * Y;
    }
  *count = long(n);
  if (n == 0) return 0;
  const double vxx = sxx / n - sx / n * sx / n, vyy = syy / n - sy / n * sy / n, vxy = sxy / n - sx / n * sy / n;
  double a = 0.5 * std::atan2(2 * vxy, vxx - vyy) * 180 / M_PI;
  if (a >= 90) a -= 180;
  return a;
}

// A watermark keeps to its page when the page lies turned on the sheet:
// blank pages printed two or six to a sheet, or as a booklet, lie a quarter
// turn anticlockwise (their tops to the sheet's left edge), and the
// watermark of each, along the page's diagonal as on the page printed
// alone, lies along that diagonal turned with the page: a quarter turn from
// where it lies on the page alone, not along the diagonal of the sheet's
// cell as if the page stood upright in it.
TEST_F(PrintTest, AWatermarkTurnsWithAPageThatLiesTurnedOnTheSheet) {
  const std::string blank = dir_ + "/watermark-turned-blank.emf";
  {
    const std::vector<uint8_t> bytes = cvxtest::EmfBuilder(850, 1100).Finish();
    std::ofstream(blank, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  struct Case {
    const char* printer;
    const char* layout;
    int pages;
    long rows, columns;  // the cells of a side
  } cases[] = {
      {"CVX Raster", "PagesPerSheet=2", 2, 2, 1},  {"CVX Office", "PagesPerSheet=2", 2, 2, 1},
      {"CVX Raster", "PagesPerSheet=6", 6, 3, 2},  {"CVX Raster", "Booklet=LeftEdge", 4, 2, 1},
      {"CVX Office", "Booklet=RightEdge", 4, 2, 1},
  };
  std::map<std::string, double> alone;  // the watermark's axis on the page printed alone, by printer
  for (const Case& c : cases) {
    const bool raster = std::string(c.printer) == "CVX Raster";
    const int dpi = raster ? 300 : 100;
    auto sides = [&](const std::vector<std::string>& options, std::vector<pagetest::Image>* out) {
      std::vector<std::string> args = {"print", c.printer, "Resolution=300dpi", "Watermarks=Confidential"};
      args.insert(args.end(), options.begin(), options.end());
      Outcome run = Cvx(args);
      ASSERT_EQ(run.status, 0) << run.err;
      std::string why;
      *out = SidesOf(Printed(run), raster, dpi, &why);
      ASSERT_FALSE(out->empty()) << why;
    };
    if (!alone.count(c.printer)) {
      SCOPED_TRACE(std::string(c.printer) + ", the page alone");
      std::vector<pagetest::Image> one;
      ASSERT_NO_FATAL_FAILURE(sides({blank}, &one));
      long n = 0;
      const double a = InkAxis(one[0], 0, 0, one[0].width, one[0].height, &n);
      ASSERT_GT(n, 500);
      EXPECT_NEAR(a, std::atan(11 / 8.5) * 180 / M_PI, 3) << "the page's diagonal";
      alone[c.printer] = a;
    }
    SCOPED_TRACE(std::string(c.printer) + ", " + c.layout);
    std::vector<std::string> options(size_t(c.pages), blank);
    options.push_back(c.layout);
    std::vector<pagetest::Image> got;
    ASSERT_NO_FATAL_FAILURE(sides(options, &got));
    const double want = alone[c.printer] - 90;  // (the axis a quarter turn round, within [-90, 90))
    for (size_t i = 0; i < got.size(); ++i)
      for (long r = 0; r < c.rows; ++r)
        for (long col = 0; col < c.columns; ++col) {
          SCOPED_TRACE("side " + std::to_string(i + 1) + ", cell " + std::to_string(r * c.columns + col + 1));
          const pagetest::Image& side = got[i];
          long n = 0;
          const double a = InkAxis(side, col * side.width / c.columns, r * side.height / c.rows,
                                   (col + 1) * side.width / c.columns, (r + 1) * side.height / c.rows, &n);
          ASSERT_GT(n, 100) << "the page's watermark";
          EXPECT_NEAR(a, want, 4) << "the watermark's line on the sheet";
        }
  }
}

// "Print All Text as Black", chosen in the printing preferences, prints the
// text of a page black on the raster and the vector printer alike: the
// sample letter's dark blue heading comes out black, while the blue rule
// under it, a line and no text, keeps its colour.
TEST_F(PrintTest, PrintAllTextAsBlackPrintsTheTextBlack) {
  for (const char* printer : {"CVX Raster", "CVX Office"}) {
    const bool raster = std::string(printer) == "CVX Raster";
    size_t blue[2] = {}, inked[2] = {};
    for (int on = 0; on < 2; ++on) {
      SCOPED_TRACE(std::string(printer) + (on ? " text as black" : " text in its colours"));
      Outcome set = Cvx({"prefs", printer, "--set", on ? "TextAsBlack=TRUE" : "TextAsBlack=FALSE"});
      ASSERT_EQ(set.status, 0) << set.err;
      EXPECT_NE(set.out.find(on ? "Print All Text as Black: On" : "Print All Text as Black: Off"), std::string::npos)
          << set.out;
      Outcome run = Cvx({"print", printer, kDocs + "text.emf", "Resolution=300dpi", "-o", dir_ + "/textasblack.prn"});
      ASSERT_EQ(run.status, 0) << run.err;
      const std::string stream = Printed(run);
      auto add = [&](const std::array<uint8_t, 3>& p) {
        inked[on] += Inked(p);
        blue[on] += HeadingBlue(p);
      };
      if (raster) {
        const std::vector<RasterSide> sides = RasterSidesOf(stream);
        ASSERT_EQ(sides.size(), 1u);
        for (const pcltest::Row& row : sides[0].rows)
          for (const pcltest::Pixel& p : row) add({uint8_t(p[0]), uint8_t(p[1]), uint8_t(p[2])});
      } else {
        long replots = 0;
        std::string error;
        const std::vector<pagetest::Image> sides = VectorSheetSides(stream, 300, &replots, &error);
        ASSERT_TRUE(error.empty()) << error;
        ASSERT_EQ(sides.size(), 1u);
        for (const auto& p : sides[0].px) add({uint8_t(p[0]), uint8_t(p[1]), uint8_t(p[2])});
      }
    }
    SCOPED_TRACE(printer);
    // the heading's blue is gone and the rule's stays
    EXPECT_GT(blue[1], 0u);
    EXPECT_LT(blue[1] * 4, blue[0]) << blue[1] << " blue pixels left of " << blue[0];
    // the text is all there, in black
    EXPECT_GT(inked[1], inked[0] * 9 / 10);
    EXPECT_LT(inked[1], inked[0] * 11 / 10);
  }
  for (const char* printer : {"CVX Raster", "CVX Office"})
    ASSERT_EQ(Cvx({"prefs", printer, "--set", "TextAsBlack=FALSE"}).status, 0);
}

// What the viewer shows is the page as it was drawn: a blank page and the
// same page with a black block, previewed under one document name, differ
// only where the block is, and there the blank page's sheet is white and the
// other's is dark. The preview pass is no sheet side of the job.
TEST_F(PrintTest, ThePreviewShowsThePagesInk) {
  // letter pages at 100 dpi; the block is 3 x 4 inches from (1, 1) inch
  auto page = [](bool ink) {
    cvxtest::EmfBuilder b(850, 1100);
    if (ink) {
      b.Select(b.Brush(0, 0, 0));
      b.Rectangle(100, 100, 400, 500);
    }
    return b.Finish();
  };
  std::string pictures[2];
  for (int ink = 0; ink < 2; ++ink) {
    const std::string doc = dir_ + (ink ? "/ink.emf" : "/blank.emf");
    const std::vector<uint8_t> bytes = page(ink);
    std::ofstream(doc, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    pictures[ink] = dir_ + (ink ? "/ink.png" : "/blank.png");
    Outcome run = Cvx({"print", "CVX Office", doc, "--name", "Block", "--preview-answer", "print", "--preview-png",
                       pictures[ink], "-o", dir_ + "/preview.prn"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("1 page, 1 sheet side printed"), std::string::npos) << run.out;
  }
  // the pixels that differ, those of them white in the blank one, and
  // those dark in the other
  cvxtest::PngPicture blank, inked;
  std::string why;
  ASSERT_TRUE(cvxtest::ReadPng(pictures[0], &blank, &why)) << why;
  ASSERT_TRUE(cvxtest::ReadPng(pictures[1], &inked, &why)) << why;
  ASSERT_EQ(blank.width, inked.width);
  ASSERT_EQ(blank.height, inked.height);
  int differ = 0, wasWhite = 0, dark = 0;
  for (size_t i = 0; i < blank.px.size(); ++i) {
    const auto &p = blank.px[i], &q = inked.px[i];
    if (p == q) continue;
    ++differ;
    wasWhite += p == std::array<uint8_t, 3>{0xFF, 0xFF, 0xFF};
    dark += q[0] + q[1] + q[2] < 150;
  }
  // the block is about 3 x 4 inches of a page shown at some 28 dpi: well
  // over 2000 screen pixels
  EXPECT_GT(differ, 2000) << "the previewed sheet shows no ink";
  EXPECT_GE(wasWhite, differ * 9 / 10);
  EXPECT_GE(dark, differ * 9 / 10);
}

}  // namespace

// The job's DEVMODE for each option: the public field, the core's entry or
// the driver's private field it sets, after the driver checked it.
class JobDevmodeTest : public PrintTest {};

TEST_F(JobDevmodeTest, EachOptionLandsInTheDevmodePartThatCarriesIt) {
  ASSERT_EQ(Cvx({"printers"}).status, 0);
  cvx::testing::SetSystemRoot(root_);
  cvx::testing::ReloadRegistry();
  // (the raster printer: scaling acts on the pages it is sent as bitmaps)
  std::u16string name = u"CVX Raster";
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
  DWORD need = 0;
  GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &need);
  std::vector<BYTE> driver(need ? need : 1);
  ASSERT_TRUE(GetPrinterDriverW(h, nullptr, 3, driver.data(), need, &need));
  auto loaded = cvx::unidrv::PrinterDescription::Load(
      cvx::base::NativePath(reinterpret_cast<DRIVER_INFO_3W*>(driver.data())->pDataFile));
  ASSERT_TRUE(loaded) << loaded.error.ToString();

  struct Parts {
    const DEVMODEW* pub;
    std::string core;  // the core's option text
    const PRIVATEDEVMODE* own;
  };
  struct Case {
    cvx::tool::PrintOption option;
    std::function<void(const Parts&)> check;
    std::vector<cvx::tool::PrintOption> with = {};  // what the option needs to act
  } cases[] = {
      {{"PaperSize", "A4"}, [](const Parts& p) { EXPECT_EQ(p.pub->dmPaperSize, 9); }},
      // keywords are matched whatever their case, and written as the
      // description spells them
      {{"papersize", "a4"}, [](const Parts& p) { EXPECT_EQ(p.pub->dmPaperSize, 9); }},
      {{"COLORMODE", "mono"},
       [](const Parts& p) {
         EXPECT_EQ(p.pub->dmColor, 1);
         EXPECT_NE(p.core.find("ColorMode=Mono"), std::string::npos) << p.core;
       }},
      {{"Orientation", "LANDSCAPE_CC270"}, [](const Parts& p) { EXPECT_EQ(p.pub->dmOrientation, 2); }},
      {{"Duplex", "HORIZONTAL"}, [](const Parts& p) { EXPECT_EQ(p.pub->dmDuplex, 3); }},
      {{"Resolution", "300dpi"}, [](const Parts& p) { EXPECT_EQ(p.pub->dmPrintQuality, 300); }},
      {{"ColorMode", "Mono"},
       [](const Parts& p) {
         EXPECT_EQ(p.pub->dmColor, 1);
         EXPECT_EQ(p.own->dwPrintAsGray, 1u);
       }},
      {{"Copies", "3"}, [](const Parts& p) { EXPECT_EQ(p.pub->dmCopies, 3); }},
      {{"Collate", "ON"}, [](const Parts& p) { EXPECT_EQ(p.pub->dmCollate, 1); }, {{"Copies", "2"}}},
      {{"PagesPerSheet", "4"},
       [](const Parts& p) {
         EXPECT_TRUE(p.pub->dmFields & DM_NUP);
         EXPECT_EQ(p.pub->dmNup, 4u);
         EXPECT_EQ(p.own->dwPagesPerSheet, 3u);  // the sheet's choice: 1, 2, 4, 6, 9, 16 pages
       }},
      {{"PagesPerSheetOrder", "DownThenLeft"}, [](const Parts& p) { EXPECT_EQ(p.own->sNupPageOrder, 3); },
       {{"PagesPerSheet", "2"}}},
      {{"Booklet", "RightEdge"},
       [](const Parts& p) {
         EXPECT_EQ(p.own->sBooklet, 2);
         EXPECT_NE(p.core.find("Booklet=RightEdge"), std::string::npos) << p.core;
         EXPECT_EQ(p.pub->dmDuplex, 2);  // a booklet is printed on both sides
       }},
      {{"CVOutputOrderReverse", "TRUE"},
       [](const Parts& p) { EXPECT_NE(p.core.find("PageOrder=Reverse"), std::string::npos) << p.core; }},
      {{"CVPosterPrintingOptionSUI", "POSTER_3"},
       [](const Parts& p) {
         EXPECT_NE(p.core.find("CVPosterPrinting=TRUE"), std::string::npos) << p.core;
         EXPECT_NE(p.core.find("CVPosterPrintingOption=POSTER_3"), std::string::npos) << p.core;
       }},
      {{"PrintQuality", "Best"},
       [](const Parts& p) { EXPECT_NE(p.core.find("PrintQuality=Best"), std::string::npos) << p.core; }},
      {{"Scaling", "50"}, [](const Parts& p) { EXPECT_EQ(p.own->sScaling, 50); }},
      {{"CVScaleToPaper", "A4"},
       [](const Parts& p) {
         EXPECT_EQ(p.own->dwFitToOtherSize, 1u);
         EXPECT_EQ(p.own->sFitPaperSize, 9);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option.first + "=" + c.option.second);
    std::string error;
    std::vector<cvx::tool::PrintOption> options = c.with;
    options.push_back(c.option);
    std::vector<uint8_t> dm = cvx::tool::BuildJobDevmode(h, name, *loaded.description, options, &error);
    ASSERT_FALSE(dm.empty()) << error;
    const auto* pub = reinterpret_cast<const DEVMODEW*>(dm.data());
    ASSERT_EQ(dm.size(), size_t(pub->dmSize) + pub->dmDriverExtra);
    size_t at = 0, size = 0;
    ASSERT_TRUE(cvx::unidrv::FindCoreDevmodePart(dm.data(), dm.size(), &at, &size));
    CORE_DMPART_HEADER head;
    memcpy(&head, dm.data() + at, sizeof head);
    std::string core(reinterpret_cast<const char*>(dm.data() + at + sizeof head), head.cbOptions);
    // The driver's part follows the core's: 6012 bytes, signed "CVUI".
    ASSERT_TRUE(cvx::unidrv::FindPluginDevmodePart(dm.data(), dm.size(), &at, &size));
    ASSERT_EQ(size, 6012u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(dm.data() + at + 4), 4), "IUVC");
    auto own = std::make_unique<PRIVATEDEVMODE>();
    DWORD cb = sizeof(PRIVATEDEVMODE);
    ASSERT_TRUE(CCVCommon::BDecompressPrivateBlock(dm.data() + at, own.get(), &cb));
    c.check(Parts{pub, core, own.get()});
  }
  ClosePrinter(h);
}
