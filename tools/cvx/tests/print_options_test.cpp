// The job options of cvx print as they reach the printed stream: the edge a
// duplexed sheet turns on, paper the printer does not take, options that
// cannot go together, and text jobs. Streams are read back with the
// decoders written from the stream formats (PJL lines, PCL raster rows).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "commonrenderextn/render/tests/pcl_decoders.h"
#include "commonrenderextn/render/tests/plotter.h"
#include "platform/spooler/winspool.h"
#include "platform/testing.h"
#include "testsupport/pjl.h"
#include "testsupport/program.h"
#include "testsupport/system_folder.h"
#include "tools/cvx/printjob/textdata.h"

namespace {

using OptionsRun = cvxtest::ProgramRun;

const std::string kOptionsDocs = cvxtest::SourceDir() + "/models/documents/";

class PrintOptionsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { folder_ = std::make_unique<cvxtest::TempFolder>("cvx-print-options"); }
  static void TearDownTestSuite() { folder_.reset(); }

  static std::string Root() { return folder_->path() + "/system"; }
  static OptionsRun Cvx(std::vector<std::string> args) {
    std::vector<std::string> argv = {cvxtest::BuildProgram("cvx"), "--root", Root()};
    argv.insert(argv.end(), args.begin(), args.end());
    return cvxtest::RunProgram(argv, folder_->path());
  }
  // Prints; the stream the job wrote ("" with a failure added when it did
  // not print).
  static std::string Print(const std::string& printer, const std::vector<std::string>& files,
                           const std::vector<std::string>& options) {
    std::vector<std::string> args = {"print", printer};
    args.insert(args.end(), files.begin(), files.end());
    args.insert(args.end(), options.begin(), options.end());
    OptionsRun run = Cvx(args);
    EXPECT_EQ(run.status, 0) << run.err;
    size_t to = run.out.rfind(" printed to "), open = run.out.rfind(" (");
    if (run.status != 0 || to == std::string::npos || open == std::string::npos || open < to) return {};
    return cvxtest::ReadAll(run.out.substr(to + 12, open - to - 12));
  }
  static std::string Docs(int pages, std::vector<std::string>* files) {
    const char* names[] = {"shapes.emf", "text.emf"};
    for (int i = 0; i < pages; ++i) files->push_back(kOptionsDocs + names[i % 2]);
    return {};
  }
  static std::string File(const std::string& name, const std::string& data) {
    std::string path = folder_->path() + "/" + name;
    cvxtest::WriteAll(path, data);
    return path;
  }

  static inline std::unique_ptr<cvxtest::TempFolder> folder_;
};

// The pages of a raster stream as the printer would build them: each
// raster block (start to end) is a page of rows, decoded from CVA2; a pixel
// is ink when its red, green or blue is below half.
struct RasterPage {
  long width = 0;
  std::vector<std::vector<bool>> ink;  // [row][column]
};
std::vector<RasterPage> RasterPages(const std::string& stream) {
  std::vector<RasterPage> pages;
  size_t lang = stream.find("@PJL ENTER LANGUAGE");
  if (lang == std::string::npos) return pages;
  size_t start = stream.find('\n', lang) + 1;
  while (start < stream.size() && stream[start] == '\0') ++start;
  long width = 0;
  std::unique_ptr<pcltest::Cva2Decoder> dec;
  for (const pcltest::PclItem& it : pcltest::ParsePcl(stream.substr(start))) {
    if (it.key == "*rS") width = it.Num();
    if (it.key == "*rA") {
      pages.push_back({width, {}});
      dec = std::make_unique<pcltest::Cva2Decoder>(size_t(width));
    }
    if (it.key == "*bW" && dec) {
      dec->Decode(it.data);
      std::vector<bool> row(static_cast<size_t>(width));
      for (size_t x = 0; x < row.size(); ++x)
        row[x] = std::min({dec->row[x][0], dec->row[x][1], dec->row[x][2]}) < 0x80;
      pages.back().ink.push_back(std::move(row));
    }
    if (it.key == "*rC") dec.reset();
  }
  return pages;
}

// The first rows of the runs of inked rows: where the lines of text begin.
std::vector<size_t> LineStarts(const RasterPage& page) {
  std::vector<size_t> starts;
  bool before = false;
  for (size_t y = 0; y < page.ink.size(); ++y) {
    bool any = std::find(page.ink[y].begin(), page.ink[y].end(), true) != page.ink[y].end();
    if (any && !before) starts.push_back(y);
    before = any;
  }
  return starts;
}

// "Flip on Long Edge" binds on the sheet's long edge and "Flip on Short
// Edge" on its short edge, whatever the page's orientation and however the
// pages sit on the sheet.
TEST_F(PrintOptionsTest, DuplexBindsOnTheEdgeItsOptionNames) {
  for (const char* printer : {"CVX Office", "CVX Raster"})
    for (const char* orientation : {"PORTRAIT", "LANDSCAPE_CC270"})
      for (int nup : {1, 2}) {
        std::vector<std::string> files;
        Docs(2 * nup, &files);
        for (const auto& [duplex, edge] : {std::pair{"VERTICAL", "LONGEDGE"}, std::pair{"HORIZONTAL", "SHORTEDGE"}}) {
          SCOPED_TRACE(std::string(printer) + " " + orientation + " " + std::to_string(nup) + "-up " + duplex);
          std::string stream = Print(printer, files,
                                     {"Resolution=300dpi", std::string("Orientation=") + orientation,
                                      "PagesPerSheet=" + std::to_string(nup), std::string("Duplex=") + duplex});
          EXPECT_EQ(cvxtest::PjlSettings(stream)["DUPLEX"], "ON");
          EXPECT_EQ(cvxtest::PjlSettings(stream)["BINDING"], edge);
        }
      }
}

// Papers the duplex unit does not take are printed on both sides by hand:
// the sample office printer lists Envelope #10, Envelope DL and A6 as such
// papers and takes papers from 3 x 5 to 8.5 x 14 inches in the unit, so
// those three are printed one side at a time (the job header does not ask
// the printer to duplex) while Letter and Legal go through the unit.
TEST_F(PrintOptionsTest, PapersTheDuplexUnitRefusesAreTurnedByHand) {
  struct Case {
    const char* paper;
    const char* duplex;
    const char* pjlDuplex;
    const char* binding;
  };
  const Case cases[] = {
      {"ENV_10", "VERTICAL", "OFF", ""},         {"ENV_10", "HORIZONTAL", "OFF", ""},
      {"A6", "VERTICAL", "OFF", ""},             {"LETTER", "VERTICAL", "ON", "LONGEDGE"},
      {"LEGAL", "HORIZONTAL", "ON", "SHORTEDGE"}, {"ENV_10", "NONE", "OFF", ""},
  };
  std::vector<std::string> files;
  Docs(2, &files);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.paper) + " " + c.duplex);
    std::string stream =
        Print("CVX Office", files, {std::string("PaperSize=") + c.paper, std::string("Duplex=") + c.duplex});
    ASSERT_FALSE(stream.empty());
    EXPECT_EQ(cvxtest::PjlSettings(stream)["DUPLEX"], c.pjlDuplex);
    EXPECT_EQ(cvxtest::PjlSettings(stream)["BINDING"], c.binding);
  }
}

// Both sides by hand on a job that waits between its passes: the printer is
// sent one-sided sheets (no duplex in the job header), first the fronts of
// the sheets (pages 1 and 3 of three), then the instructions to turn the
// stack over are shown, and only after Continue the backs (the blank back of
// the last sheet, then page 2). Cancel ends the job with the fronts: the
// stream ends as a whole job after them.
TEST_F(PrintOptionsTest, BothSidesByHandPrintTheBacksOnlyAfterTheStackIsTurned) {
  const std::vector<std::string> files = {kOptionsDocs + "shapes.emf", kOptionsDocs + "text.emf",
                                          kOptionsDocs + "shapes.emf"};
  auto inked = [](const RasterPage& p) {
    size_t n = 0;
    for (const auto& row : p.ink) n += size_t(std::count(row.begin(), row.end(), true));
    return n;
  };
  struct Case {
    const char* answer;
    size_t sides;  // raster pages in the stream
    const char* said;
  };
  const Case cases[] = {{"continue", 4, "answered Continue: the second sides were printed"},
                        {"cancel", 2, "answered Cancel: only the first sides were printed"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    const std::string picture = folder_->path() + "/turn-" + c.answer + ".png";
    std::vector<std::string> args = {"print", "CVX Raster"};
    args.insert(args.end(), files.begin(), files.end());
    // (the answer makes the job wait for it)
    for (const char* a : {"Resolution=300dpi", "Duplex=VERTICAL", "CVPrintOnBothSidesManually=TRUE", "--duplex-answer"})
      args.push_back(a);
    args.push_back(c.answer);
    args.push_back("--duplex-png");
    args.push_back(picture);
    OptionsRun run = Cvx(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
    EXPECT_EQ(cvxtest::ReadAll(picture).substr(0, 8), "\x89PNG\r\n\x1a\n");
    size_t to = run.out.rfind(" printed to "), open = run.out.rfind(" (");
    ASSERT_TRUE(to != std::string::npos && open != std::string::npos && open > to) << run.out;
    const std::string stream = cvxtest::ReadAll(run.out.substr(to + 12, open - to - 12));
    EXPECT_EQ(cvxtest::PjlSettings(stream)["DUPLEX"], "OFF");
    EXPECT_NE(stream.find("@PJL EOJ"), std::string::npos);
    std::vector<RasterPage> pages = RasterPages(stream);
    ASSERT_EQ(pages.size(), c.sides);
    // the fronts: page 1 and page 3, the same drawing
    EXPECT_GT(inked(pages[0]), 0u);
    EXPECT_EQ(pages[0].ink, pages[1].ink);
    if (c.sides == 4) {
      // the backs, in the order the paper path feeds the turned stack: page
      // 2 (the text) and the blank back of the last sheet
      const size_t blank = inked(pages[2]) == 0 ? 2 : 3, text = 5 - blank;
      EXPECT_EQ(inked(pages[blank]), 0u);
      EXPECT_GT(inked(pages[text]), 0u);
      EXPECT_NE(pages[text].ink, pages[0].ink);
    }
  }
  // Nothing to turn over on a one-sided job.
  OptionsRun oneSided = Cvx({"print", "CVX Raster", files[0], "CVPrintOnBothSidesManually=TRUE"});
  EXPECT_NE(oneSided.status, 0);
  EXPECT_NE(oneSided.err.find("does not act on a one-sided job"), std::string::npos) << oneSided.err;
}

// Instructions that do not hold the job are a notice the driver shows when
// the document starts (the printer DC's start of document reaches its UI
// module): it has no Cancel, and the job goes on with all its sides.
TEST_F(PrintOptionsTest, BothSidesByHandWithoutWaitingShowTheNoticeAtTheStart) {
  const std::string dir = cvxtest::BuildLibDir() + "/../pictures/cvx";
  std::filesystem::create_directories(dir);
  const std::string picture = dir + "/duplex-notice.png";
  std::filesystem::remove(picture);
  std::vector<std::string> args = {"print", "CVX Raster", kOptionsDocs + "shapes.emf", kOptionsDocs + "text.emf",
                                   kOptionsDocs + "shapes.emf"};
  for (const char* a : {"Resolution=300dpi", "Duplex=VERTICAL", "CVPrintOnBothSidesManually=TRUE",
                        "CVManualDuplexDialogModel=Modeless", "--duplex-answer", "continue", "--duplex-png"})
    args.push_back(a);
  args.push_back(picture);
  OptionsRun run = Cvx(args);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("the instructions to turn the stack over were answered Continue"), std::string::npos)
      << run.out;
  EXPECT_EQ(cvxtest::ReadAll(picture).substr(0, 8), "\x89PNG\r\n\x1a\n");
  size_t to = run.out.rfind(" printed to "), open = run.out.rfind(" (");
  ASSERT_TRUE(to != std::string::npos && open != std::string::npos && open > to) << run.out;
  const std::string stream = cvxtest::ReadAll(run.out.substr(to + 12, open - to - 12));
  EXPECT_EQ(cvxtest::PjlSettings(stream)["DUPLEX"], "OFF");
  EXPECT_EQ(RasterPages(stream).size(), 4u);
  // Nobody to close it with Cancel: the job is not held, and all its sides print.
  args[args.size() - 3] = "cancel";
  args.resize(args.size() - 2);
  OptionsRun closed = Cvx(args);
  ASSERT_EQ(closed.status, 0) << closed.err;
  EXPECT_EQ(closed.out.find("the instructions to turn the stack over were answered"), std::string::npos);
  EXPECT_NE(closed.out.find("3 pages, 4 sheet sides printed"), std::string::npos) << closed.out;
}

// Paper wider or longer than the printer feeds is refused, naming the
// paper and the printer, and is not offered; nothing is printed on another
// paper. The paper it takes is printed on.
TEST_F(PrintOptionsTest, PaperThePrinterDoesNotTakeIsRefusedAndNotOffered) {
  const char* tooLarge[] = {"A3", "TABLOID", "B4", "B4_ISO", "CV_BANNER_A4", "CV_BANNER_LETTER"};
  for (const char* printer : {"CVX Office", "CVX Raster"}) {
    SCOPED_TRACE(printer);
    OptionsRun help = Cvx({"print", printer, "--help"});
    ASSERT_EQ(help.status, 0) << help.err;
    size_t at = help.out.find("\n  PaperSize ");
    ASSERT_NE(at, std::string::npos) << help.out;
    std::string line = help.out.substr(at, help.out.find('\n', at + 1) - at) + ",";
    EXPECT_NE(line.find(" LEGAL,"), std::string::npos) << line;
    for (const char* paper : tooLarge) {
      EXPECT_EQ(line.find(" " + std::string(paper) + ","), std::string::npos) << line;
      OptionsRun run = Cvx({"print", printer, kOptionsDocs + "shapes.emf", std::string("PaperSize=") + paper});
      EXPECT_NE(run.status, 0);
      EXPECT_EQ(run.out.find("printed to"), std::string::npos) << run.out;
      EXPECT_NE(run.err.find("PaperSize=" + std::string(paper) + ": the printer \"" + printer + "\" does not take"),
                std::string::npos)
          << run.err;
      OptionsRun prefs = Cvx({"prefs", printer, "--set", std::string("PaperSize=") + paper});
      EXPECT_NE(prefs.status, 0);
      EXPECT_NE(prefs.err.find("does not take"), std::string::npos) << prefs.err;
    }
  }
  // A4 on the raster printer: rows as wide as A4's printable width (8.02
  // inches at 300 dots per inch), Letter's being 8.25.
  std::vector<RasterPage> pages =
      RasterPages(Print("CVX Raster", {kOptionsDocs + "shapes.emf"}, {"Resolution=300dpi", "PaperSize=A4"}));
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].width, 9621 * 300 / 1200);
}

// A printer whose stored defaults ask for paper it does not take (stored
// before such paper was refused): a job without options is refused, naming
// the paper, and the help still lists what a job can choose.
TEST_F(PrintOptionsTest, StoredPaperThePrinterDoesNotTakeIsRefusedToo) {
  ASSERT_EQ(Cvx({"printers"}).status, 0);
  cvx::testing::SetSystemRoot(Root());
  cvx::testing::ReloadRegistry();
  std::u16string name = u"CVX Raster";
  PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, &admin));
  // the stored defaults as they are, given back whole afterwards for the
  // other tests of the suite's printers (a DEVMODE this process's driver
  // makes does not hold what the print path of cvx's jobs puts in it)
  DWORD storedSize = 0;
  GetPrinterW(h, 8, nullptr, 0, &storedSize);
  std::vector<BYTE> stored(storedSize ? storedSize : 1);
  ASSERT_TRUE(GetPrinterW(h, 8, stored.data(), storedSize, &storedSize)) << GetLastError();
  LONG need = DocumentPropertiesW(nullptr, h, name.data(), nullptr, nullptr, 0);
  ASSERT_GT(need, 0);
  std::vector<BYTE> dm(static_cast<size_t>(need));
  auto* pub = reinterpret_cast<DEVMODEW*>(dm.data());
  ASSERT_GE(DocumentPropertiesW(nullptr, h, name.data(), pub, nullptr, DM_OUT_BUFFER), 0);
  pub->dmPaperSize = 8;  // A3
  pub->dmFields |= DM_PAPERSIZE;
  PRINTER_INFO_8W info{pub};
  ASSERT_TRUE(SetPrinterW(h, 8, reinterpret_cast<LPBYTE>(&info), 0)) << GetLastError();
  OptionsRun run = Cvx({"print", "CVX Raster", kOptionsDocs + "shapes.emf"});
  OptionsRun help = Cvx({"print", "CVX Raster", "--help"});
  OptionsRun letter = Cvx({"print", "CVX Raster", kOptionsDocs + "shapes.emf", "Resolution=300dpi", "PaperSize=LETTER"});
  EXPECT_TRUE(SetPrinterW(h, 8, stored.data(), 0)) << GetLastError();
  ClosePrinter(h);
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("PaperSize=A3: the printer \"CVX Raster\" does not take A3 paper"), std::string::npos)
      << run.err;
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_NE(help.out.find("\n  PaperSize "), std::string::npos) << help.out;
  EXPECT_EQ(letter.status, 0) << letter.err;
}

// The paper lines of a job's PJL header ("@PJL SET PAPERLENGTH = n \n" and
// the same for the width), "" when it has none.
std::string PaperLines(const std::string& stream) {
  size_t at = stream.find("@PJL SET PAPERLENGTH = ");
  if (at == std::string::npos) return {};
  size_t end = stream.find('\n', stream.find("@PJL SET PAPERWIDTH = ", at));
  return end == std::string::npos ? std::string() : stream.substr(at, end + 1 - at);
}

// A form added to the spooler, chosen in the printing preferences, is the
// paper of the next job on either printer: its PJL header gives the form's
// size. 150 by 200 mm are 7086 by 9448 in 1/1200 inch (cut), then in 1/720
// inch with the 1 and 2 the header adds: width 4252, length 5670. A form
// outside the printer's custom sizes is refused, by the preferences (which
// store nothing) and by a job; a paper of the description chosen afterwards
// is printed as before, and a job may name the form itself.
TEST_F(PrintOptionsTest, AFormChosenInThePreferencesIsThePaperOfTheJob) {
  ASSERT_EQ(Cvx({"forms", "add", "Card 150", "150x200"}).status, 0);
  ASSERT_EQ(Cvx({"forms", "add", "Sign 300", "300x400"}).status, 0);
  ASSERT_EQ(Cvx({"forms", "add", "Stub 50", "50x50"}).status, 0);
  for (const char* printer : {"CVX Office", "CVX Raster"}) {
    SCOPED_TRACE(printer);
    OptionsRun prefs = Cvx({"prefs", printer, "--set", "PaperSize=card 150"});
    ASSERT_EQ(prefs.status, 0) << prefs.err;
    EXPECT_NE(prefs.out.find("\n  Paper Size: Card 150\n"), std::string::npos) << prefs.out;
    EXPECT_NE(prefs.out.find("\n  PaperSize=Card 150\n"), std::string::npos) << prefs.out;
    const std::vector<std::string> doc = {kOptionsDocs + "shapes.emf"};
    EXPECT_EQ(PaperLines(Print(printer, doc, {"Resolution=300dpi"})),
              "@PJL SET PAPERLENGTH = 5670 \n@PJL SET PAPERWIDTH = 4252 \n");

    for (const char* form : {"Sign 300", "Stub 50"}) {
      const std::string set = std::string("PaperSize=") + form;
      for (const OptionsRun& refused : {Cvx({"prefs", printer, "--set", set}), Cvx({"print", printer, doc[0], set})}) {
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find(set + ": the printer \"" + printer + "\" does not take the form \"" + form + "\""),
                  std::string::npos)
            << refused.err;
        EXPECT_NE(refused.err.find("it takes custom sizes from 3 x 5 up to 8.5 x 14 inches"), std::string::npos)
            << refused.err;
      }
    }
    OptionsRun kept = Cvx({"prefs", printer});
    EXPECT_NE(kept.out.find("\n  PaperSize=Card 150\n"), std::string::npos) << kept.out;

    ASSERT_EQ(Cvx({"prefs", printer, "--set", "PaperSize=LETTER"}).status, 0);
    EXPECT_EQ(PaperLines(Print(printer, doc, {"Resolution=300dpi"})),
              "@PJL SET PAPERLENGTH = 7922 \n@PJL SET PAPERWIDTH = 6121 \n");
    // the job's own choice of the form
    EXPECT_EQ(PaperLines(Print(printer, doc, {"Resolution=300dpi", "PaperSize=Card 150"})),
              "@PJL SET PAPERLENGTH = 5670 \n@PJL SET PAPERWIDTH = 4252 \n");
  }
  // Defaults on a form deleted since: a job without a paper of its own is
  // refused rather than printed on another paper; one that names its paper
  // prints.
  ASSERT_EQ(Cvx({"prefs", "CVX Raster", "--set", "PaperSize=Card 150"}).status, 0);
  ASSERT_EQ(Cvx({"forms", "delete", "Card 150"}).status, 0);
  OptionsRun gone = Cvx({"print", "CVX Raster", kOptionsDocs + "shapes.emf"});
  EXPECT_EQ(gone.status, 1);
  EXPECT_EQ(gone.out.find("printed to"), std::string::npos) << gone.out;
  EXPECT_NE(gone.err.find("PaperSize=Card 150 (the printer's default): \"CVX Raster\" takes no form \"Card 150\" any "
                          "more"),
            std::string::npos)
      << gone.err;
  EXPECT_EQ(PaperLines(Print("CVX Raster", {kOptionsDocs + "shapes.emf"}, {"Resolution=300dpi", "PaperSize=LETTER"})),
            "@PJL SET PAPERLENGTH = 7922 \n@PJL SET PAPERWIDTH = 6121 \n");
  // the suite's later tests print on the printer's default paper
  EXPECT_EQ(Cvx({"prefs", "CVX Raster", "--set", "PaperSize=LETTER"}).status, 0);
}

// The user's own custom size, given to the printing preferences as width by
// length in millimetres, is kept by them and is the paper of the next job
// on either printer. 200 by 300 mm are 9448 by 14173 in 1/1200 inch (cut),
// then in 1/720 inch with the 1 and 2 the header adds: width 5669, length
// 8505. A size outside the printer's custom sizes is refused and nothing is
// stored.
TEST_F(PrintOptionsTest, TheUsersOwnCustomSizeFromThePreferencesIsThePaperOfTheJob) {
  const std::vector<std::string> doc = {kOptionsDocs + "shapes.emf"};
  for (const char* printer : {"CVX Office", "CVX Raster"}) {
    SCOPED_TRACE(printer);
    OptionsRun prefs = Cvx({"prefs", printer, "--set", "PaperSize=200x300"});
    ASSERT_EQ(prefs.status, 0) << prefs.err;
    EXPECT_NE(prefs.out.find("\n  PaperSize=200x300\n"), std::string::npos) << prefs.out;
    const std::string stream = Print(printer, doc, {"Resolution=300dpi"});
    EXPECT_EQ(cvxtest::PjlNumber(stream, "PAPERWIDTH"), 5669);
    EXPECT_EQ(cvxtest::PjlNumber(stream, "PAPERLENGTH"), 8505);

    OptionsRun refused = Cvx({"prefs", printer, "--set", "PaperSize=300x500"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("PaperSize=300x500: the printer \"" + std::string(printer) +
                               "\" does not take the custom size (300 x 500 mm; it takes custom sizes from 3 x 5 up "
                               "to 8.5 x 14 inches)"),
              std::string::npos)
        << refused.err;
    OptionsRun kept = Cvx({"prefs", printer});
    EXPECT_NE(kept.out.find("\n  PaperSize=200x300\n"), std::string::npos) << kept.out;
    ASSERT_EQ(Cvx({"prefs", printer, "--set", "PaperSize=LETTER"}).status, 0);
  }
}

// Options that cannot go together are refused with both named: those the
// description constrains, and layouts that would drop one of the two or
// print sheets without the pages. The printing preferences keep nothing of
// a pair the description does not allow.
TEST_F(PrintOptionsTest, OptionsThatCannotGoTogetherAreRefusedNamingBoth) {
  struct Case {
    std::vector<std::string> options;
    std::string first, second;
  } cases[] = {
      {{"CVPosterPrintingOptionSUI=POSTER_2", "PagesPerSheet=4"}, "CVPosterPrintingOptionSUI=POSTER_2", "PagesPerSheet=4"},
      {{"CVPosterPrintingOptionSUI=POSTER_3", "Duplex=VERTICAL"}, "CVPosterPrintingOptionSUI=POSTER_3", "Duplex=VERTICAL"},
      {{"CVPosterPrintingOptionSUI=POSTER_2", "Booklet=LeftEdge"}, "CVPosterPrintingOptionSUI=POSTER_2",
       "Booklet=LeftEdge"},
      {{"CVPosterPrintingOptionSUI=POSTER_2", "Scaling=50"}, "CVPosterPrintingOptionSUI=POSTER_2", "Scaling=50"},
      // the print processor would drop the percentage
      {{"Scaling=50", "PagesPerSheet=2"}, "Scaling=50", "PagesPerSheet=2"},
      {{"Booklet=LeftEdge", "Scaling=200"}, "Scaling=200", "Booklet=LeftEdge"},
      {{"Scaling=75", "CVScaleToPaper=A4"}, "Scaling=75", "CVScaleToPaper=A4"},
      {{"Booklet=LeftEdge", "PagesPerSheet=2"}, "Booklet=LeftEdge", "PagesPerSheet=2"},
      {{"Booklet=RightEdge", "Duplex=NONE"}, "Booklet=RightEdge", "Duplex=NONE"},
      // the description's own constraint, with a default the command does
      // not set
      {{"PrintQuality=4800x1200"}, "PrintQuality=4800x1200", "MediaType=PLAIN (the printer's default)"},
  };
  std::vector<std::string> files;
  Docs(5, &files);
  for (const char* printer : {"CVX Office", "CVX Raster"})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(printer) + ": " + c.first + " " + c.second);
      std::vector<std::string> args = {"print", printer};
      args.insert(args.end(), files.begin(), files.end());
      args.insert(args.end(), c.options.begin(), c.options.end());
      OptionsRun run = Cvx(args);
      EXPECT_NE(run.status, 0);
      EXPECT_EQ(run.out.find("printed to"), std::string::npos) << run.out;
      EXPECT_NE(run.err.find(c.first + " cannot be printed with " + c.second), std::string::npos) << run.err;
    }
  // A poster on its own prints its tiles: a 2 x 2 poster of one page is
  // four sheet sides, none of them blank.
  std::vector<RasterPage> tiles =
      RasterPages(Print("CVX Raster", {kOptionsDocs + "shapes.emf"}, {"Resolution=300dpi", "CVPosterPrintingOptionSUI=POSTER_2"}));
  ASSERT_EQ(tiles.size(), 4u);
  for (const RasterPage& tile : tiles) EXPECT_FALSE(LineStarts(tile).empty());

  // Through the printing preferences, in either order: refused naming
  // both, nothing stored (the paper type and quality stay what they were,
  // whatever the suite's earlier tests stored).
  auto kept = [&](const std::string& listing, const std::string& feature) {
    const size_t at = listing.find("\n  " + feature + "=");
    return at == std::string::npos ? std::string() : listing.substr(at, listing.find('\n', at + 1) - at);
  };
  OptionsRun before = Cvx({"prefs", "CVX Office"});
  ASSERT_EQ(before.status, 0) << before.err;
  for (const auto& [a, b] : {std::pair{"MediaType=CV_TRANSPARENCY", "PrintQuality=4800x1200"},
                             std::pair{"PrintQuality=4800x1200", "MediaType=CV_TRANSPARENCY"}}) {
    OptionsRun run = Cvx({"prefs", "CVX Office", "--set", a, "--set", b});
    EXPECT_NE(run.status, 0);
    for (const char* named : {a, b}) EXPECT_NE(run.err.find(named), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(" cannot be "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("nothing was stored"), std::string::npos) << run.err;
  }
  OptionsRun shown = Cvx({"prefs", "CVX Office"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  for (const char* feature : {"MediaType", "PrintQuality"}) {
    EXPECT_NE(kept(before.out, feature), "") << feature;
    EXPECT_EQ(kept(shown.out, feature), kept(before.out, feature));
  }
}

// The finisher of "CVX Workgroup" (a multi-function finisher with a
// three-hole punch): stapling, punching and folding reach the printer as
// the job-header commands its description gives each option. A fold goes
// with neither a staple nor a punch, a stack turned over by hand takes no
// staple, and a printer without the accessory offers none of them.
TEST_F(PrintOptionsTest, FinishingReachesThePrinterAsItsDescriptionCommands) {
  const std::string files = kOptionsDocs + "shapes.emf";
  struct Printed {
    std::vector<std::string> options;
    const char *staple, *punch, *fold;
  } printed[] = {
      {{}, "NONE", "NONE", "NONE"},
      {{"Stapling=2left", "Punching=Left"}, "2LEFT", "LEFT", "NONE"},
      {{"Stapling=3top", "Punching=Top"}, "3TOP", "TOP", "NONE"},
      {{"Stapling=1diagonal"}, "1DIAGONAL", "NONE", "NONE"},
      {{"Folding=HalfFoldInward"}, "NONE", "NONE", "HALFFOLDINWARD"},
      {{"Folding=Z_Fold"}, "NONE", "NONE", "Z_FOLD"},
  };
  for (const Printed& c : printed) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    std::map<std::string, std::string> pjl = cvxtest::PjlSettings(Print("CVX Workgroup", {files}, c.options));
    EXPECT_EQ(pjl["STAPLE"], c.staple);
    EXPECT_EQ(pjl["PUNCH"], c.punch);
    EXPECT_EQ(pjl["FOLD"], c.fold);
  }

  struct Refused {
    std::string printer;
    std::vector<std::string> options;
    std::string why;
  } refused[] = {
      {"CVX Workgroup", {"Stapling=2left", "Folding=HalfFold"},
       "Folding=HalfFold cannot be printed with Stapling=2left: a folded sheet is neither stapled nor punched"},
      {"CVX Workgroup", {"Folding=ZFold", "Punching=Right"},
       "Folding=ZFold cannot be printed with Punching=Right: a folded sheet is neither stapled nor punched"},
      {"CVX Workgroup", {"Duplex=VERTICAL", "CVPrintOnBothSidesManually=TRUE", "Stapling=1left"},
       "Stapling=1left cannot be printed with Duplex=VERTICAL printed on both sides by hand"},
      {"CVX Office", {"Stapling=2left"}, "Stapling does not act on \"CVX Office\": the printer has no stapler"},
      {"CVX Office", {"Folding=ZFold"}, "Folding does not act on \"CVX Office\": the printer has no folder"},
      {"CVX Office", {"Punching=Left"}, "Punching does not act on \"CVX Office\": the printer has no punch"},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.printer + " " + testing::PrintToString(c.options));
    std::vector<std::string> args = {"print", c.printer, files};
    args.insert(args.end(), c.options.begin(), c.options.end());
    OptionsRun run = Cvx(args);
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.out.find("printed to"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
  }

  // The printing preferences refuse the pair the same way and keep the
  // printer's settings.
  OptionsRun set = Cvx({"prefs", "CVX Workgroup", "--set", "Stapling=2left", "--set", "Folding=HalfFold"});
  EXPECT_NE(set.status, 0);
  EXPECT_NE(set.err.find("Folding=HalfFold cannot be printed with Stapling=2left"), std::string::npos) << set.err;
  EXPECT_NE(set.err.find("nothing was stored"), std::string::npos) << set.err;
  OptionsRun stored = Cvx({"prefs", "CVX Workgroup"});
  EXPECT_NE(stored.out.find("\n  Stapling=None\n"), std::string::npos) << stored.out;
  EXPECT_NE(stored.out.find("\n  Folding=None\n"), std::string::npos) << stored.out;

  // The help offers the finishing where the printer has it.
  OptionsRun workgroup = Cvx({"print", "CVX Workgroup", "--help"}), office = Cvx({"print", "CVX Office", "--help"});
  for (const char* option : {"\n  Stapling ", "\n  Punching ", "\n  Folding "}) {
    EXPECT_NE(workgroup.out.find(option), std::string::npos) << workgroup.out;
    EXPECT_EQ(office.out.find(option), std::string::npos) << office.out;
  }
}

// A text job prints in the printer's default fixed-pitch font, whose line
// height sets the pitch: 12 points (six lines to the inch, 50 rows at 300
// dots per inch); a page holds as many lines as fit its printable height,
// and the rest go on to the next pages.
// Reverse page order: the printer receives the document's last page first
// and its first page last, each page as it prints in the document's order.
TEST_F(PrintOptionsTest, ReversePageOrderSendsTheLastPageFirst) {
  const std::vector<std::string> doc = {kOptionsDocs + "shapes.emf", kOptionsDocs + "text.emf"};
  const std::vector<RasterPage> forward = RasterPages(Print("CVX Raster", doc, {"Resolution=300dpi"}));
  const std::vector<RasterPage> reversed =
      RasterPages(Print("CVX Raster", doc, {"Resolution=300dpi", "CVOutputOrderReverse=TRUE"}));
  ASSERT_EQ(forward.size(), 2u);
  ASSERT_EQ(reversed.size(), 2u);
  EXPECT_NE(forward[0].ink, forward[1].ink);
  EXPECT_EQ(reversed[0].ink, forward[1].ink);
  EXPECT_EQ(reversed[1].ink, forward[0].ink);
}

TEST_F(PrintOptionsTest, TextJobsPrintReadableLinesOverAsManyPagesAsTheyNeed) {
  std::string numbers;
  for (int i = 1; i <= 200; ++i) numbers += std::to_string(i) + "\n";
  const std::string file = File("numbers.txt", numbers);
  OptionsRun run = Cvx({"print", "CVX Raster", file, "Resolution=300dpi", "--text"});
  ASSERT_EQ(run.status, 0) << run.err;
  const size_t to = run.out.rfind(" printed to "), open = run.out.rfind(" (");
  ASSERT_TRUE(to != std::string::npos && open != std::string::npos && open > to) << run.out;
  std::vector<RasterPage> pages = RasterPages(cvxtest::ReadAll(run.out.substr(to + 12, open - to - 12)));
  const size_t pitch = 300 / 6;
  ASSERT_FALSE(pages.empty());
  const size_t perPage = pages[0].ink.size() / pitch;
  ASSERT_EQ(pages.size(), (200 + perPage - 1) / perPage);
  // and the user is told as many pages as were printed
  const std::string count = std::to_string(pages.size());
  EXPECT_NE(run.out.find(": " + count + " pages, " + count + " sheet sides printed to "), std::string::npos) << run.out;
  size_t lines = 0;
  for (size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    std::vector<size_t> starts = LineStarts(pages[p]);
    EXPECT_EQ(starts.size(), p + 1 < pages.size() ? perPage : 200 - lines);
    for (size_t i = 1; i < starts.size(); ++i) {
      // the digits' tops differ by a row or two with their shapes
      EXPECT_NEAR(double(starts[i] - starts[i - 1]), double(pitch), 2.0) << "line " << i;
    }
    lines += starts.size();
  }
  EXPECT_EQ(lines, 200u);
}

// Text in UTF-8 is printed in the job's code page; what that cannot hold
// is printed as '?', and the user is told how many.
TEST_F(PrintOptionsTest, TextInUtf8IsPrintedInTheCodePage) {
  struct Case {
    std::string in, out;
    size_t replaced;
  } cases[] = {
      {"caf\xC3\xA9 \xE2\x82\xAC 5\n", "caf\xE9 \x80 5\n", 0},
      {"\xEF\xBB\xBFplain\n", "plain\n", 0},                                // the byte-order mark goes
      {"\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80.", "?? ?.", 3},  // beyond the code page
      {"caf\xE9 \x80", "caf\xE9 \x80", 0},                             // not UTF-8: already 8-bit text
      {"a\xC3", "a\xC3", 0},                                          // a cut sequence: not UTF-8
      {"plain ascii\r\n", "plain ascii\r\n", 0},
  };
  for (const Case& c : cases) {
    size_t replaced = 99;
    EXPECT_EQ(cvx::tool::TextInCodePage(c.in, &replaced), c.out) << c.in;
    EXPECT_EQ(replaced, c.replaced) << c.in;
  }
  const std::string file = File("greeting.txt", "Gr\xC3\xBC\xC3\x9F \xE6\x97\xA5\n");
  OptionsRun run = Cvx({"print", "CVX Office", file, "--text"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("1 character of the text that the printer's code page (Windows-1252) cannot hold printed as '?'"),
            std::string::npos)
      << run.err;
}

// Layouts of document pages do not apply to a text job: refused, and the
// value that changes nothing is accepted.
TEST_F(PrintOptionsTest, TextJobsRefuseLayoutsOfPages) {
  const std::string file = File("note.txt", "a note\n");
  for (const char* option : {"PagesPerSheet=2", "Booklet=LeftEdge", "CVPosterPrintingOptionSUI=POSTER_2",
                             "Watermarks=Draft", "Scaling=50", "CVScaleToPaper=A4", "CVOutputOrderReverse=TRUE"}) {
    OptionsRun run = Cvx({"print", "CVX Office", file, "--text", option});
    EXPECT_NE(run.status, 0) << option;
    EXPECT_NE(run.err.find(std::string(option) + " lays out the pages of a document"), std::string::npos) << run.err;
  }
  OptionsRun run = Cvx({"print", "CVX Office", file, "--text", "PagesPerSheet=1", "Copies=2"});
  EXPECT_EQ(run.status, 0) << run.err;
}

}  // namespace

namespace {

// An option of the help: its feature, values and default.
struct HelpOption {
  std::string feature;
  std::vector<std::string> values;
  std::string defaultValue;
};

// "  Feature  Display name: v1, v2, ... (default d)" lines of the help.
std::vector<HelpOption> ParseHelp(const std::string& help) {
  std::vector<HelpOption> out;
  size_t at = help.find("\noptions of ");
  if (at == std::string::npos) return out;
  at = help.find('\n', at + 1);
  while (at != std::string::npos && at + 3 < help.size() && help.compare(at + 1, 2, "  ") == 0) {
    size_t end = help.find('\n', at + 1);
    std::string line = help.substr(at + 3, (end == std::string::npos ? help.size() : end) - at - 3);
    at = end;
    HelpOption o;
    o.feature = line.substr(0, line.find(' '));
    size_t colon = line.find(": "), def = line.rfind(" (default ");
    if (colon == std::string::npos || def == std::string::npos || def < colon) continue;
    o.defaultValue = line.substr(def + 10, line.size() - def - 11);
    std::string values = line.substr(colon + 2, def - colon - 2);
    for (size_t from = 0; from <= values.size();) {
      size_t comma = values.find(", ", from);
      o.values.push_back(values.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
      if (comma == std::string::npos) break;
      from = comma + 2;
    }
    out.push_back(o);
  }
  return out;
}

class PrintOptionsTableTest : public PrintOptionsTest, public ::testing::WithParamInterface<const char*> {};

// Every value of every option that a printer's help lists, other than the
// default, changes the printed stream from the default's. Each option is
// tried on a document it acts on: several pages, and for the options that
// only act with another (the order of the pages on a sheet, collation) that
// other option on both sides of the comparison.
TEST_P(PrintOptionsTableTest, EveryListedValueChangesTheStream) {
  const std::string printer = GetParam();
  OptionsRun help = Cvx({"print", printer, "--help"});
  ASSERT_EQ(help.status, 0) << help.err;
  std::vector<HelpOption> options = ParseHelp(help.out);
  ASSERT_GE(options.size(), 10u) << help.out;

  std::map<std::string, std::string> baseline;  // by context
  size_t tried = 0;
  for (const HelpOption& o : options) {
    // what the option needs beside it to act, and the pages it is tried on
    std::vector<std::string> contextOfAll;
    int pages = 4;
    if (o.feature != "Resolution") contextOfAll.push_back("Resolution=300dpi");
    if (o.feature == "Collate") contextOfAll.push_back("Copies=2");
    if (o.feature == "PagesPerSheetOrder") contextOfAll.push_back("PagesPerSheet=4");
    if (o.feature == "CVPrintOnBothSidesManually") contextOfAll.push_back("Duplex=VERTICAL");
    if (o.feature == "CVPosterPrintingOptionSUI") pages = 1;
    std::vector<std::string> files;
    Docs(pages, &files);
    for (std::string value : o.values) {
      if (value == o.defaultValue) continue;
      // the printer's own choice of source is what the default asks of it
      if (o.feature == "InputBin" && value == "PrinterAutoSelect") continue;
      if (value.find("..") != std::string::npos) value = o.feature == "Scaling" ? "50" : "2";
      // fitting to a paper acts on pages made for another
      std::vector<std::string> context = contextOfAll;
      if (o.feature == "CVScaleToPaper" && value == "LETTER") context.push_back("PaperSize=A4");
      // the maximum resolution is for the papers that take it
      if (o.feature == "PrintQuality" && value == "4800x1200") context.push_back("MediaType=CV_PREM_INKJET_PAPER");
      std::string key = std::to_string(pages);
      for (const std::string& c : context) key += " " + c;
      if (!baseline.count(key)) baseline[key] = cvxtest::WithoutJobStamps(Print(printer, files, context));
      ASSERT_FALSE(baseline[key].empty()) << key;
      SCOPED_TRACE(printer + ": " + o.feature + "=" + value + " on " + key);
      std::vector<std::string> with = context;
      with.push_back(o.feature + "=" + value);
      std::string stream = cvxtest::WithoutJobStamps(Print(printer, files, with));
      EXPECT_FALSE(stream.empty());
      EXPECT_NE(stream, baseline[key]);
      ++tried;
    }
  }
  EXPECT_GE(tried, 30u);
}

INSTANTIATE_TEST_SUITE_P(SamplePrinters, PrintOptionsTableTest, ::testing::Values("CVX Office", "CVX Raster"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param).substr(4);
                         });

// Mirror printing is offered by the printer whose pages reach it as raster
// (CVX Raster): kept through the printing preferences, the next job's sheet
// is the plain job's sheet with left and right swapped. The printer lists
// it twice, as the driver's "Mirror Image" and as the core's "Mirrored
// Output": they are one setting, whichever of the two a person sets. The
// printers that plot in CV-GL/2 send no mirrored plot, so they do not offer
// it: neither the sheet's items nor the preferences take it.
TEST_F(PrintOptionsTest, MirrorPrintingIsOfferedWhereThePagesComeOutMirrored) {
  const std::string shapes = kOptionsDocs + "shapes.emf";
  struct Choice {
    const char* feature;
    const char* on;
    const char* off;
  } choices[] = {{"CVMirrorPrint", "TRUE", "FALSE"}, {"Mirrored Output", "True", "False"}};
  for (const Choice& c : choices) {
    SCOPED_TRACE(c.feature);
    const std::string feature = c.feature;
    ASSERT_EQ(Cvx({"prefs", "CVX Raster", "--set", feature + "=" + c.off}).status, 0);
    const std::vector<RasterPage> plain = RasterPages(Print("CVX Raster", {shapes}, {"Resolution=300dpi"}));
    OptionsRun on = Cvx({"prefs", "CVX Raster", "--set", feature + "=" + c.on});
    ASSERT_EQ(on.status, 0) << on.err;
    EXPECT_NE(on.out.find("\n  Mirror Image: On\n"), std::string::npos) << on.out;
    EXPECT_NE(on.out.find("\n  Mirrored Output: On\n"), std::string::npos) << on.out;
    const std::vector<RasterPage> mirrored = RasterPages(Print("CVX Raster", {shapes}, {"Resolution=300dpi"}));
    OptionsRun off = Cvx({"prefs", "CVX Raster", "--set", feature + "=" + c.off});
    ASSERT_EQ(off.status, 0) << off.err;
    EXPECT_NE(off.out.find("\n  Mirror Image: Off\n"), std::string::npos) << off.out;
    EXPECT_NE(off.out.find("\n  Mirrored Output: Off\n"), std::string::npos) << off.out;
    ASSERT_EQ(plain.size(), 1u);
    ASSERT_EQ(mirrored.size(), 1u);
    const RasterPage &a = plain[0], &b = mirrored[0];
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.ink.size(), b.ink.size());
    size_t ink = 0, swapped = 0, inPlace = 0;
    for (size_t y = 0; y < a.ink.size(); ++y)
      for (size_t x = 0; x < size_t(a.width); ++x) {
        if (!a.ink[y][x]) continue;
        ++ink;
        swapped += b.ink[y][size_t(a.width) - 1 - x];
        inPlace += b.ink[y][x];
      }
    ASSERT_GT(ink, 10000u) << "the page has ink";
    EXPECT_GT(swapped, ink * 99 / 100) << "the ink lies where the plain sheet has it, left and right swapped";
    EXPECT_LT(inPlace, ink * 3 / 4) << "the sheet is not the plain one";
  }

  for (const char* printer : {"CVX Office", "CVX Workgroup", "CVX Wide Format"}) {
    SCOPED_TRACE(printer);
    OptionsRun refused = Cvx({"prefs", printer, "--set", "CVMirrorPrint=TRUE"});
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.err.find("the printer has no setting \"CVMirrorPrint\""), std::string::npos) << refused.err;
    OptionsRun sheet = Cvx({"prefs", printer});
    ASSERT_EQ(sheet.status, 0) << sheet.err;
    EXPECT_EQ(sheet.out.find("Mirror"), std::string::npos) << sheet.out;
  }
}

// The renderer a person chooses on the sheet's Advanced page ("Renderer")
// is a choice of the job too: the vector renderer sends each page as a
// CV-GL/2 plot (the language body, after its padding of NUL bytes, opens
// with the begin-plot command BP), the raster renderer as PCL raster (an
// escape sequence; a raster block of rows, start to end, with the page's
// ink). The raster renderer draws nothing sent as objects, so it sends the
// pages as bitmaps whatever the printer's settings say, and a job that asks
// for objects with it is refused.
TEST_F(PrintOptionsTest, TheRendererChosenDecidesTheLanguageOfThePages) {
  const std::string shapes = kOptionsDocs + "shapes.emf";
  for (const char* printer : {"CVX Office", "CVX Raster"}) {
    OptionsRun help = Cvx({"print", printer, "--help"});
    ASSERT_EQ(help.status, 0) << help.err;
    EXPECT_NE(help.out.find("CVRenderExtension"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("RENDER_CVGL2, RENDER_PCL3"), std::string::npos) << help.out;
  }
  const struct {
    const char* printer;
    std::vector<std::string> options;
    bool raster;
  } cases[] = {
      {"CVX Office", {}, false},
      {"CVX Office", {"CVRenderExtension=RENDER_PCL3"}, true},
      {"CVX Raster", {}, true},
  };
  for (const auto& c : cases) {
    std::string trace = c.printer;
    for (const std::string& o : c.options) trace += " " + o;
    SCOPED_TRACE(trace);
    const std::string stream = Print(c.printer, {shapes}, c.options);
    const std::optional<std::string> body = cvxtest::LanguageBody(stream);
    ASSERT_TRUE(body.has_value());
    const size_t at = body->find_first_not_of('\0');
    ASSERT_NE(at, std::string::npos);
    if (c.raster) {
      EXPECT_EQ((*body)[at], '\x1b') << body->substr(at, 16);
      const std::vector<RasterPage> pages = RasterPages(stream);
      ASSERT_EQ(pages.size(), 1u);
      size_t ink = 0;
      for (const auto& row : pages[0].ink) ink += size_t(std::count(row.begin(), row.end(), true));
      EXPECT_GT(ink, 10000u) << "the page has ink";
    } else {
      EXPECT_EQ(body->substr(at, 2), "BP");
      const streamtest::VectorJob job = streamtest::ReadVectorJob(*body);
      EXPECT_EQ(job.error, "");
      EXPECT_EQ(job.sides.size(), 1u);
    }
  }
  OptionsRun refused =
      Cvx({"print", "CVX Office", shapes, "CVRenderExtension=RENDER_PCL3", "CVSendJobAsBitmap=ObjectMode"});
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.err.find("CVSendJobAsBitmap"), std::string::npos) << refused.err;
}

// A printer offers the inputs and the sides it has: the office printer's
// trays but no roll printer's sheet feed; the roll printer's rolls, sheet
// feed and manual feed, but no trays, and, without a duplex unit or a sheet
// that can be turned over by hand, one side only and no booklets. What it
// has reaches the job header; the rest is neither offered by the help nor
// in the sheet's lists, and is refused with the reason.
TEST_F(PrintOptionsTest, PrintersOfferTheInputsAndSidesTheyHave) {
  const std::string shapes = kOptionsDocs + "shapes.emf";
  struct Printed {
    std::string printer, option, pjl, value;
  } printed[] = {
      {"CVX Office", "InputBin=Tray1", "MEDIASOURCE", "TRAY1"},
      {"CVX Office", "InputBin=Tray2", "MEDIASOURCE", "TRAY2"},
      {"CVX Wide Format", "InputBin=Sheet", "MEDIASOURCE", "SHEET"},
      {"CVX Wide Format", "InputBin=Roll2", "MEDIASOURCE", "ROLL2"},
      {"CVX Wide Format", "InputBin=ManualFeed", "MEDIASOURCE", "MANUALFEED"},
      {"CVX Wide Format", "Duplex=NONE", "DUPLEX", "OFF"},
      {"CVX Wide Format", "Booklet=None", "DUPLEX", "OFF"},
  };
  for (const Printed& c : printed) {
    SCOPED_TRACE(c.printer + " " + c.option);
    EXPECT_EQ(cvxtest::PjlSettings(Print(c.printer, {shapes}, {c.option}))[c.pjl], c.value);
  }

  struct Refused {
    std::string printer, option, why;
  } refused[] = {
      {"CVX Office", "InputBin=Sheet",
       "InputBin=Sheet cannot be printed with InstalledRolls=None (the printer's default): the printer does not allow "
       "the two together"},
      {"CVX Wide Format", "InputBin=Tray1",
       "InputBin=Tray1 cannot be printed with InstalledRolls=Sheet_Roll1_Roll2_ManualFeed (the printer's default)"},
      {"CVX Wide Format", "InputBin=Tray2", "InputBin=Tray2 cannot be printed with Tray2=NOTINSTALLED"},
      {"CVX Wide Format", "Duplex=VERTICAL",
       "Duplex does not act on \"CVX Wide Format\": the printer prints on one side only (its DuplexUnit and "
       "ManualDuplex options are not installed)"},
      {"CVX Wide Format", "CVPrintOnBothSidesManually=TRUE",
       "CVPrintOnBothSidesManually does not act on \"CVX Wide Format\": the printer does not allow printing on both "
       "sides by hand"},
      {"CVX Wide Format", "Booklet=LeftEdge",
       "Booklet does not act on \"CVX Wide Format\": the printer makes no booklets"},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.printer + " " + c.option);
    OptionsRun run = Cvx({"print", c.printer, shapes, c.option});
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.out.find("printed to"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
  }

  // The help lists what the printer has.
  OptionsRun office = Cvx({"print", "CVX Office", "--help"}), wide = Cvx({"print", "CVX Wide Format", "--help"});
  EXPECT_NE(office.out.find("ManualFeed, Tray1, Tray2 (default"), std::string::npos) << office.out;
  EXPECT_NE(office.out.find("\n  Booklet "), std::string::npos) << office.out;
  EXPECT_NE(wide.out.find("ManualFeed, Sheet, Roll1, Roll2, AnyRoll (default"), std::string::npos) << wide.out;
  for (const char* absent : {"Tray1", "\n  Duplex ", "\n  Booklet ", "\n  CVPrintOnBothSidesManually "})
    EXPECT_EQ(wide.out.find(absent), std::string::npos) << absent << "\n" << wide.out;

  // The sheets' paper-source lists: a person cannot pick what is not there.
  struct Listed {
    std::string printer, page, source;
    bool offered;
  } listed[] = {
      {"CVX Office", "Features", "Sheet", false},
      {"CVX Office", "Features", "Tray 1", true},
      {"CVX Wide Format", "Paper/Quality", "Tray 1", false},
      {"CVX Wide Format", "Paper/Quality", "Roll 2", true},
  };
  for (const Listed& c : listed) {
    SCOPED_TRACE(c.printer + " " + c.source);
    OptionsRun run = Cvx({"prefs", c.printer, "--page", c.page, "--choose", "Paper Source=" + c.source});
    EXPECT_EQ(run.status == 0, c.offered) << run.err;
    if (!c.offered)
      EXPECT_NE(run.err.find("takes no \"" + c.source + "\""), std::string::npos) << run.err;
    else
      EXPECT_EQ(Cvx({"prefs", c.printer, "--set", "InputBin=FORMSOURCE"}).status, 0);
  }
}

// The roll printer feeds the inputs its installed rolls name: one roll or
// two numbered rolls without the sheet feed or the manual feed, the sheet
// feed with one roll (unnumbered), or the sheet feed, two numbered rolls and
// the manual feed. What it has is offered by the help and the sheet's source
// list and reaches the job header, also when picked on the sheet; what it
// lacks is refused. A source kept as the default before
// the rolls changed is not sent to a printer that no longer has it: the job
// goes to the source the printer chooses.
TEST_F(PrintOptionsTest, TheInstalledRollsDecideTheSourcesOffered) {
  const std::string shapes = kOptionsDocs + "shapes.emf", printer = "CVX Wide Format";
  struct Case {
    const char* rolls;
    const char* help;  // the sources listed, in the description's order
    std::vector<std::pair<const char*, const char*>> printed;  // source, MEDIASOURCE
    std::vector<const char*> refused;
    // the sheet's source list: a source picked there and the MEDIASOURCE
    // of the next job, none when the list does not offer it
    std::vector<std::pair<const char*, const char*>> listed;
  } cases[] = {
      {"Roll1", "FORMSOURCE, PrinterAutoSelect, Roll1, AnyRoll (default",
       {{"Roll1", "ROLL1"}, {"AnyRoll", "ANYROLL"}},
       {"Sheet", "Roll", "Roll2", "ManualFeed"},
       {{"Roll 1", "ROLL1"}, {"Any Roll", "ANYROLL"}, {"Sheet", nullptr}, {"Roll 2", nullptr}}},
      {"2Rolls", "FORMSOURCE, PrinterAutoSelect, Roll1, Roll2, AnyRoll (default",
       {{"Roll1", "ROLL1"}, {"Roll2", "ROLL2"}},
       {"Sheet", "Roll", "ManualFeed"},
       {{"Roll 2", "ROLL2"}, {"Sheet", nullptr}, {"Manual Feed", nullptr}}},
      {"Sheet_Roll", "FORMSOURCE, PrinterAutoSelect, Sheet, Roll, AnyRoll (default",
       {{"Sheet", "SHEET"}, {"Roll", "ROLL"}},
       {"Roll1", "Roll2", "ManualFeed"},
       {{"Sheet", "SHEET"}, {"Roll", "ROLL"}, {"Roll 1", nullptr}}},
      {"Sheet_Roll1_Roll2_ManualFeed", "FORMSOURCE, PrinterAutoSelect, ManualFeed, Sheet, Roll1, Roll2, AnyRoll (default",
       {{"Sheet", "SHEET"}, {"ManualFeed", "MANUALFEED"}},
       {"Tray1", "Roll"},
       {{"Sheet", "SHEET"}, {"Manual Feed", "MANUALFEED"}, {"Roll 2", "ROLL2"}, {"Roll", nullptr}, {"Tray 1", nullptr}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rolls);
    // the default source the sheet feed, kept before the rolls change
    ASSERT_EQ(Cvx({"properties", printer, "--set", "InstalledRolls=Sheet_Roll1_Roll2_ManualFeed"}).status, 0);
    ASSERT_EQ(Cvx({"prefs", printer, "--set", "InputBin=Sheet"}).status, 0);
    OptionsRun set = Cvx({"properties", printer, "--set", std::string("InstalledRolls=") + c.rolls});
    ASSERT_EQ(set.status, 0) << set.err;
    const bool hasSheet = std::string(c.rolls).find("Sheet") != std::string::npos;
    // the input the printer is told it feeds by its own choice is one it
    // has: the sheet feed, else the first roll
    std::map<std::string, std::string> pjl = cvxtest::PjlSettings(Print(printer, {shapes}, {}));
    EXPECT_EQ(pjl["MEDIASOURCE"], hasSheet ? "SHEET" : "AUTO");
    EXPECT_EQ(pjl["LOADEDINPUT"], hasSheet ? "SHEET" : "ROLL1");

    OptionsRun help = Cvx({"print", printer, "--help"});
    EXPECT_NE(help.out.find(std::string("Paper Source: ") + c.help), std::string::npos) << help.out;
    // a source that names an input is the input the printer is told it
    // feeds too (the printer's choice among its rolls names none)
    for (const auto& [source, media] : c.printed) {
      pjl = cvxtest::PjlSettings(Print(printer, {shapes}, {std::string("InputBin=") + source}));
      EXPECT_EQ(pjl["MEDIASOURCE"], media) << source;
      EXPECT_EQ(pjl["LOADEDINPUT"], std::string(media) == "ANYROLL" ? (hasSheet ? "SHEET" : "ROLL1") : media)
          << source;
    }
    for (const char* source : c.refused) {
      OptionsRun run = Cvx({"print", printer, shapes, std::string("InputBin=") + source});
      EXPECT_NE(run.status, 0) << source;
      EXPECT_EQ(run.out.find("printed to"), std::string::npos) << run.out;
      EXPECT_NE(run.err.find(std::string("InputBin=") + source + " cannot be printed with InstalledRolls=" + c.rolls),
                std::string::npos)
          << run.err;
    }
    for (const auto& [source, pjl] : c.listed) {
      OptionsRun run = Cvx({"prefs", printer, "--page", "Paper/Quality", "--choose", std::string("Paper Source=") + source});
      EXPECT_EQ(run.status == 0, pjl != nullptr) << source << ": " << run.err;
      if (pjl == nullptr) {
        EXPECT_NE(run.err.find(std::string("takes no \"") + source + "\""), std::string::npos) << run.err;
      } else {
        const std::map<std::string, std::string> kept = cvxtest::PjlSettings(Print(printer, {shapes}, {}));
        EXPECT_EQ(kept.at("MEDIASOURCE"), pjl) << source;
        if (std::string(pjl) != "ANYROLL") {
          EXPECT_EQ(kept.at("LOADEDINPUT"), pjl) << source;
        }
      }
    }
  }
  ASSERT_EQ(Cvx({"properties", printer, "--set", "InstalledRolls=Sheet_Roll1_Roll2_ManualFeed"}).status, 0);
  ASSERT_EQ(Cvx({"prefs", printer, "--set", "InputBin=FORMSOURCE"}).status, 0);
}

// A borderless paper of the printer description is printed to its edges:
// the job header sets no margins and the oversize layout, on every sample
// printer that offers one, while the same paper with borders keeps the
// margins of the printer's normal margin type (the borderless papers were
// sent with those margins and the standard layout).
TEST_F(PrintOptionsTest, BorderlessPapersReachTheJobHeaderWithoutMargins) {
  const std::string shapes = kOptionsDocs + "shapes.emf";
  const struct {
    const char* paper;
    const char* margins[4];  // top, left, right, bottom
    const char* layout;
  } cases[] = {
      {"CV_BORDERLESS_A4", {"0", "0", "0", "0"}, "OVERSIZE"},
      {"CV_BORDERLESS_LETTER", {"0", "0", "0", "0"}, "OVERSIZE"},
      {"CV_BORDERLESS_4X6", {"0", "0", "0", "0"}, "OVERSIZE"},
      {"A4", {"120", "85", "85", "360"}, "STANDARD"},
  };
  for (const char* printer : {"CVX Office", "CVX Raster", "CVX Workgroup", "CVX Wide Format"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(printer) + ", " + c.paper);
      std::map<std::string, std::string> pjl =
          cvxtest::PjlSettings(Print(printer, {shapes}, {std::string("PaperSize=") + c.paper}));
      EXPECT_EQ(pjl["TOPMARGIN"], c.margins[0]);
      EXPECT_EQ(pjl["LEFTMARGIN"], c.margins[1]);
      EXPECT_EQ(pjl["RIGHTMARGIN"], c.margins[2]);
      EXPECT_EQ(pjl["BOTTOMMARGIN"], c.margins[3]);
      EXPECT_EQ(pjl["MARGINS"], "NORMAL");
      EXPECT_EQ(pjl["MARGINLAYOUT"], c.layout);
    }
  }
}

// The roll printer prints no covers: it has no cover feeder, and its sheets
// come from its rolls and its sheet feed. Its Paper/Quality page offers no
// different paper for covers, and none of its settings feeds a tray its
// rolls rule out (the office printer's cover sources gave it Tray 1).
TEST_F(PrintOptionsTest, TheRollPrinterOffersNoCoversAndNoTray) {
  const std::string printer = "CVX Wide Format";
  OptionsRun covers = Cvx({"prefs", printer, "--page", "Paper/Quality", "--choose", "Use Different Paper=1"});
  EXPECT_NE(covers.status, 0);
  EXPECT_NE(covers.err.find("shows no control \"Use Different Paper\""), std::string::npos) << covers.err;
  OptionsRun prefs = Cvx({"prefs", printer});
  ASSERT_EQ(prefs.status, 0) << prefs.err;
  const size_t settings = prefs.out.find("\nsettings\n");
  ASSERT_NE(settings, std::string::npos) << prefs.out;
  std::istringstream lines(prefs.out.substr(settings + 10));
  size_t listed = 0;
  for (std::string line; std::getline(lines, line) && line.rfind("  ", 0) == 0;) {
    ++listed;
    const size_t eq = line.find('=');
    if (eq != std::string::npos) {
      EXPECT_NE(line.compare(eq + 1, 4, "Tray"), 0) << line;
    }
  }
  EXPECT_GT(listed, 100u) << "the settings are listed";
}

// The printer's own image options reach the job header as the commands its
// description gives them, on every sample printer: the photo enhancements
// (contrast, sharpness, smoothing, shadow detail, edge boost, red-eye
// removal, photo enhancement and repair), the smoothing of edges, resolution
// enhancement, MEt and economy mode. Each is set through the printing
// preferences and read back from the next job's header, as is its default.
struct ImageOption {
  const char* feature;
  const char* byDefault;  // the printer's default option
  const char* option;     // the option chosen
  const char* variable;   // the job header's PJL variable
  const char* defaultValue;
  const char* value;
};
const ImageOption kImageOptions[] = {
    {"CVContrast", "Off", "High", "CONTRAST", "AUTO", "HIGH"},
    {"CVSharpness", "Off", "Low", "SHARPNESS", "AUTO", "LOW"},
    {"CVSmoothing", "Off", "Medium", "IMAGESMOOTHING", "AUTO", "MEDIUM"},
    {"CVShadowLift", "Off", "On", "SHADOWDETAIL", "AUTO", "ON"},
    {"CVEdgeBoost", "Off", "On", "EDGEBOOST", "OFF", "ON"},
    {"CVRedEyeReduction", "Off", "On", "REDEYEREMOVAL", "OFF", "ON"},
    {"CVAutoEnhance", "Off", "On", "PHOTOENHANCE", "OFF", "ON"},
    {"CVPicMend", "Off", "On", "PHOTOREPAIR", "OFF", "ON"},
    {"Smoothing", "Off", "On", "SMOOTHING", "OFF", "ON"},
    {"RETChoice", "TRUE", "FALSE", "RET", "MEDIUM", "OFF"},
    {"MEt", "TRUE", "FALSE", "MET", "ON", "OFF"},
    {"Economode", "FALSE", "TRUE", "ECONOMODE", "OFF", "ON"},
};

// The inkjet's own print modes, set in the option tree (drying time, ink
// volume and overspray through its slider), reach the job header the same
// way: turbo mode, photo paper printing, quiet printing, the interleaving
// of transparencies, the gloss enhancer, the drying time, the ink volume
// and the borderless overspray.
const ImageOption kPrintModeOptions[] = {
    {"CVTurboMode", "On", "Off", "TURBOMODE", "ON", "OFF"},
    {"CVPhotoPaperPrinting", "ChromaLayer", "2400x1200dpi", "PHOTOPAPER", "CHROMALAYER", "2400X1200"},
    {"CVQuietPrinting", "FALSE", "TRUE", "QUIETMODE", "OFF", "ON"},
    {"TransparencyInterleave", "FALSE", "TRUE", "TRANSPARENCYINTERLEAVE", "OFF", "ON"},
    {"CVQKDGlossEnhancer", "Off", "EconoMode", "GLOSSENHANCER", "OFF", "ECONOMODE"},
    {"CVDryTime", "0", "-10", "DRYTIME", "0", "-10"},
    {"CVInkVolume", "Normal", "Lighter", "INKVOLUME", "NORMAL", "LIGHTER"},
    {"CVOverSpray", "Normal", "More", "OVERSPRAY", "NORMAL", "MORE"},
};

class ImageOptionsTest : public PrintOptionsTest, public ::testing::WithParamInterface<const char*> {
 protected:
  // The feature a printer sets a mode with: the plain sheet's printer
  // interleaves transparencies with its Paper/Quality page's box, the
  // driver's own feature.
  static std::string Feature(const std::string& printer, const ImageOption& o) {
    if (printer == "CVX Workgroup" && std::string(o.feature) == "TransparencyInterleave") return "OHTInterleave";
    return o.feature;
  }
  // Each option of `options` set through the printing preferences, and then
  // its default, is one line of the next job's header.
  void ExpectEachInTheJobHeader(const std::vector<ImageOption>& options) {
    const std::string printer = GetParam();
    const std::string shapes = kOptionsDocs + "shapes.emf";
    auto setAll = [&](bool chosen) {
      std::vector<std::string> args = {"prefs", printer};
      for (const ImageOption& o : options)
        args.insert(args.end(), {"--set", Feature(printer, o) + "=" + (chosen ? o.option : o.byDefault)});
      return Cvx(args);
    };
    for (bool chosen : {false, true}) {
      SCOPED_TRACE(chosen ? "chosen" : "defaults");
      OptionsRun set = setAll(chosen);
      ASSERT_EQ(set.status, 0) << set.err;
      const std::string stream = Print(printer, {shapes}, {});
      std::map<std::string, std::string> pjl = cvxtest::PjlSettings(stream);
      for (const ImageOption& o : options) {
        EXPECT_EQ(pjl[o.variable], chosen ? o.value : o.defaultValue) << Feature(printer, o);
        // one line each, as the description writes it
        const std::string line = std::string("@PJL SET ") + o.variable + "=" + (chosen ? o.value : o.defaultValue);
        const std::vector<std::string> lines = cvxtest::PjlLines(stream);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line;
      }
    }
    ASSERT_EQ(setAll(false).status, 0);
  }
};

TEST_P(ImageOptionsTest, EachImageOptionReachesTheJobHeader) {
  ExpectEachInTheJobHeader({std::begin(kImageOptions), std::end(kImageOptions)});
}

TEST_P(ImageOptionsTest, EachPrintModeReachesTheJobHeader) {
  ExpectEachInTheJobHeader({std::begin(kPrintModeOptions), std::end(kPrintModeOptions)});
}

// The draft quality chosen on the Features page prints as its name says:
// in grayscale on the raster printer, whose colour mode follows the quality
// group, and in colour on the printer that plots (whose draft was offered
// as grayscale and printed in colour).
TEST_F(PrintOptionsTest, TheDraftQualityPrintsInGrayscaleWhereItIsNamedSo) {
  struct Case {
    const char* printer;
    const char* quality;  // as the Features page lists it
    bool gray;
  };
  const std::string shapes = kOptionsDocs + "shapes.emf";
  for (const Case& c : {Case{"CVX Office", "Draft", false}, Case{"CVX Raster", "Draft (grayscale)", true}}) {
    SCOPED_TRACE(c.printer);
    OptionsRun set = Cvx({"prefs", c.printer, "--page", "Features", "--choose",
                          std::string("P&rint Quality=") + c.quality});
    ASSERT_EQ(set.status, 0) << set.err;
    std::map<std::string, std::string> pjl = cvxtest::PjlSettings(Print(c.printer, {shapes}, {}));
    EXPECT_EQ(pjl["PRINTQUALITY"], "DRAFT");
    EXPECT_EQ(pjl["RENDERMODE"], c.gray ? "GRAYSCALE" : "COLOR");
  }
}

// The printer's economy mode is one job-header line whichever of its two
// features asks for it (kept as the defaults), the custom quality options'
// economy mode or the page's own: on when either is on, off when neither
// is (the custom options' "on" used to follow the other's "off").
TEST_F(PrintOptionsTest, EconomyModeIsOneLineOfTheJobHeader) {
  const std::string shapes = kOptionsDocs + "shapes.emf";
  const struct {
    const char* custom;  // CVEconomode
    const char* own;     // Economode
    const char* value;
  } cases[] = {{"Disabled", "FALSE", "OFF"}, {"Enabled", "FALSE", "ON"}, {"Disabled", "TRUE", "ON"},
               {"Enabled", "TRUE", "ON"}};
  for (const char* printer : {"CVX Office", "CVX Workgroup"})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(printer) + " " + c.custom + " " + c.own);
      OptionsRun set = Cvx({"prefs", printer, "--set", std::string("CVEconomode=") + c.custom, "--set",
                            std::string("Economode=") + c.own});
      ASSERT_EQ(set.status, 0) << set.err;
      const std::vector<std::string> lines = cvxtest::PjlLines(Print(printer, {shapes}, {}));
      EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                              [](const std::string& l) { return l.rfind("@PJL SET ECONOMODE=", 0) == 0; }),
                1);
      EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("@PJL SET ECONOMODE=") + c.value), 1);
    }
}

// The plain sheet shows quiet printing and the interleaving of
// transparencies as check boxes of its Paper/Quality page ("Quiet Printing",
// "&Transparency separator sheets:"): ticked there and kept with OK, the
// next job asks the printer for the mode, once; cleared again, the job asks
// for the normal mode. (The transparency box printed nothing.)
TEST_F(PrintOptionsTest, PrintModesTickedOnThePaperQualityPageReachTheJobHeader) {
  const std::string shapes = kOptionsDocs + "shapes.emf";
  OptionsRun page = Cvx({"prefs", "CVX Workgroup", "--page", "Paper/Quality", "--controls"});
  ASSERT_EQ(page.status, 0) << page.err;
  for (const auto& [box, caption] : {std::pair{"720 Button", "\"Quiet Printing\""},
                                     std::pair{"976 Button", "\"&Transparency separator sheets:\""}}) {
    const size_t at = page.out.find(std::string("\n  ") + box + " ");
    ASSERT_NE(at, std::string::npos) << box << page.out;
    const std::string line = page.out.substr(at + 1, page.out.find('\n', at + 1) - at - 1);
    EXPECT_NE(line.find(caption), std::string::npos) << line;
  }
  for (const auto& [caption, variable] : {std::pair{"Quiet Printing", "QUIETMODE"},
                                          std::pair{"Transparency separator sheets", "TRANSPARENCYINTERLEAVE"}}) {
    for (const char* ticked : {"1", "0"}) {
      SCOPED_TRACE(std::string(caption) + "=" + ticked);
      OptionsRun set = Cvx({"prefs", "CVX Workgroup", "--page", "Paper/Quality", "--choose",
                            std::string(caption) + "=" + ticked});
      ASSERT_EQ(set.status, 0) << set.err;
      const std::vector<std::string> lines = cvxtest::PjlLines(Print("CVX Workgroup", {shapes}, {}));
      const std::string setting = std::string("@PJL SET ") + variable + "=";
      const std::string line = setting + (std::string(ticked) == "1" ? "ON" : "OFF");
      EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                              [&](const std::string& l) { return l.rfind(setting, 0) == 0; }),
                1);
      EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line;
    }
  }
}

// The option tree offers no item that would print nothing: the graphics
// mode (a choice of PCL5 printers, which no sample printer is; cvx prefs
// refuses it too), the second item of printing all text black (the one
// shown stands for both), the Printing Shortcuts page's copy of the
// gloss enhancer, and media of the covers apart from the covers' own
// settings (each was offered twice under one name, and neither printed
// anything). The print modes that reach the printer stay offered.
TEST_P(ImageOptionsTest, TheOptionTreeOffersNoItemThatPrintsNothing) {
  const std::string printer = GetParam();
  OptionsRun run = Cvx({"prefs", printer});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string items = run.out.substr(0, run.out.find("\nsettings\n"));
  auto shown = [&](const std::string& name) {
    size_t n = 0;
    for (size_t at = items.find("\n  " + name + ": "); at != std::string::npos;
         at = items.find("\n  " + name + ": ", at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(shown("Graphics Mode"), 0u);
  EXPECT_EQ(shown("Print All Text as Black"), 1u);
  EXPECT_EQ(shown("Gloss Enhancer (Shortcuts)"), 0u);
  EXPECT_EQ(shown("Front Cover Media"), 0u);
  EXPECT_EQ(shown("Back Cover Media"), 0u);
  for (const char* mode : {"Turbo Mode", "Photo Paper Printing", "Drying Time", "Ink Volume", "Borderless Overspray"})
    EXPECT_EQ(shown(mode), 1u) << mode;
  OptionsRun graphics = Cvx({"prefs", printer, "--set", "GraphicsMode=RASTERMODE"});
  EXPECT_NE(graphics.status, 0);
  EXPECT_NE(graphics.err.find("the printer takes no graphics mode"), std::string::npos) << graphics.err;
}

// The option tree shows each setting once and none of the data the
// description carries for the driver (its model's code, language,
// renderer, margins, ranges and the like, which a person does not choose):
// "TrueType Font" was shown twice, the core's own item beside the printer's,
// and the tree held about a hundred items, most of them such data. The
// settings a person makes there stay.
TEST_P(ImageOptionsTest, TheOptionTreeShowsEachSettingOnceAndNoDriverData) {
  const std::string printer = GetParam();
  OptionsRun run = Cvx({"prefs", printer});
  ASSERT_EQ(run.status, 0) << run.err;
  const size_t from = run.out.find("\nitems\n"), to = run.out.find("\nprinting shortcuts\n");
  ASSERT_NE(from, std::string::npos) << run.out;
  std::istringstream lines(run.out.substr(from + 7, to == std::string::npos ? std::string::npos : to - from - 7));
  std::map<std::string, int> shown;  // by name
  std::string line;
  // (at any depth: the plug-in's own items sit in its group)
  while (std::getline(lines, line)) {
    const size_t at = line.find_first_not_of(' ');
    if (at >= 2 && at != std::string::npos) ++shown[line.substr(at, line.find(':') - at)];
  }
  for (const auto& [name, count] : shown) EXPECT_EQ(count, 1) << name << " is shown " << count << " times";
  for (const char* data : {"Printer Code", "Page Description Language", "Printer Class", "Color Capability",
                           "Raster Compression", "Margins (default)", "Custom Size Range", "Media PML Range",
                           "Vendor Logo", "Services Module", "PJL Text Encoding", "Smart Duplex of Odd Page Jobs",
                           "Manual Feed Uses Tray 1", "Minimum Resolution"})
    EXPECT_EQ(shown.count(data), 0u) << data;
  for (const char* setting : {"TrueType Font", "Watermarks", "Print Color as Gray", "Print All Text as Black",
                              "Turbo Mode", "Resolution Enhancement", "Send Job as Bitmap"})
    EXPECT_EQ(shown.count(setting), 1u) << setting;
  EXPECT_LT(shown.size(), 50u);
}

INSTANTIATE_TEST_SUITE_P(Samples, ImageOptionsTest,
                         ::testing::Values("CVX Office", "CVX Raster", "CVX Workgroup", "CVX Wide Format"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = std::string(info.param).substr(4);
                           std::erase(name, ' ');
                           return name;
                         });

}  // namespace
