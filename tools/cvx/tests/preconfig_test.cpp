// cvx preconfig, as an administrator runs it: a configuration shipped with
// a sample printer's driver becomes the printer's defaults at once, and a
// job printed without options carries the configured paper. The stream is
// read back: the PJL paper lines and the raster width.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "commonrenderextn/render/tests/pcl_decoders.h"
#include "testsupport/pjl.h"
#include "testsupport/system_folder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct PcfRun {
  int status = -1;
  std::string out, err;
};

std::string PcfReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class PreconfigCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cvx_ = cvxtest::BuildProgram("cvx");
    char tmpl[] = "/tmp/cvx-preconfig-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  PcfRun Cvx(std::vector<std::string> args) {
    std::vector<std::string> argv = {cvx_, "--root", dir_ + "/system"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    std::string o = dir_ + "/out.txt", e = dir_ + "/err.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, o.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, e.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    PcfRun run;
    if (posix_spawn(&pid, cvx_.c_str(), &actions, nullptr, cargv.data(), environ) == 0) {
      int status = 0;
      if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = PcfReadText(o);
    run.err = PcfReadText(e);
    return run;
  }
  // The stream of the job cvx print reports.
  std::string Printed(const PcfRun& run) {
    size_t to = run.out.rfind(" printed to "), open = run.out.rfind(" (");
    if (to == std::string::npos || open == std::string::npos || open < to) return {};
    return PcfReadText(run.out.substr(to + 12, open - to - 12));
  }

  std::string cvx_, dir_;
};

// The source raster width of the raster language: ESC * r <n> S.
long PcfRasterWidth(const std::string& stream) {
  size_t at = stream.find("\x1b*r", stream.find("@PJL ENTER LANGUAGE"));
  while (at != std::string::npos) {
    char* end = nullptr;
    long n = std::strtol(stream.c_str() + at + 3, &end, 10);
    if (end != nullptr && *end == 'S') return n;
    at = stream.find("\x1b*r", at + 3);
  }
  return -1;
}

TEST_F(PreconfigCommandTest, TheConfiguredPaperIsWhatAJobWithoutOptionsPrintsOn) {
  const std::string doc = std::string(CVX_SOURCE_DIR) + "/models/documents/shapes.emf";
  PcfRun letter = Cvx({"print", "CVX Raster", doc});
  ASSERT_EQ(letter.status, 0) << letter.err;
  const std::string before = Printed(letter);

  std::ofstream(dir_ + "/admin.cfg") << "[Printing]\nPaperSize = A4\nDuplex = TRUE ; Lock\n[Physical]\n";
  PcfRun install = Cvx({"preconfig", "CVX Raster", dir_ + "/admin.cfg"});
  ASSERT_EQ(install.status, 0) << install.err;
  EXPECT_NE(install.out.find("PCFStatus  3\n"), std::string::npos) << install.out;
  EXPECT_NE(install.out.find("PCFExist   True\n"), std::string::npos) << install.out;
  EXPECT_NE(install.out.find("Stale      True\n"), std::string::npos) << install.out;

  PcfRun prefs = Cvx({"prefs", "CVX Raster"});
  ASSERT_EQ(prefs.status, 0) << prefs.err;
  EXPECT_NE(prefs.out.find("\n  PaperSize=A4\n"), std::string::npos);
  EXPECT_NE(prefs.out.find("locked by the administrator\n  Duplex\n"), std::string::npos) << prefs.out;

  PcfRun a4 = Cvx({"print", "CVX Raster", doc});
  ASSERT_EQ(a4.status, 0) << a4.err;
  const std::string after = Printed(a4);
  // 297 by 210 mm in 1/720 inch, cut to whole units, with the 2 and 1 the
  // header adds (Letter: 7922 and 6121).
  EXPECT_EQ(cvxtest::PjlNumber(before, "PAPERLENGTH"), 7922);
  EXPECT_EQ(cvxtest::PjlNumber(after, "PAPERLENGTH"), 297 * 7200 / 254 + 2);
  EXPECT_EQ(cvxtest::PjlNumber(after, "PAPERWIDTH"), 210 * 7200 / 254 + 1);
  // The raster rows are narrower by the width A4 lacks of Letter at 600
  // dpi: 8.5 in - 210 mm = 139.6 pixels.
  long narrower = PcfRasterWidth(before) - PcfRasterWidth(after);
  EXPECT_GE(narrower, 139);
  EXPECT_LE(narrower, 140);
}

// A configuration shipped after a user kept defaults of their own reaches
// them: the configured settings are applied over the kept ones (A4 stays),
// so the locked two-sided printing is on where the sheet shows it greyed and
// in the job a two-page document prints (it kept the user's one-sided
// printing, greyed).
TEST_F(PreconfigCommandTest, AConfigurationShippedLaterReachesTheDefaultsAUserKept) {
  const std::string doc = std::string(CVX_SOURCE_DIR) + "/models/documents/shapes.emf";
  PcfRun kept = Cvx({"prefs", "CVX Raster", "--set", "PaperSize=A4"});
  ASSERT_EQ(kept.status, 0) << kept.err;
  std::ofstream(dir_ + "/admin.cfg") << "[Printing]\nDuplex = TRUE ; Lock\nOrientation = Landscape\n";
  PcfRun install = Cvx({"preconfig", "CVX Raster", dir_ + "/admin.cfg"});
  ASSERT_EQ(install.status, 0) << install.err;

  PcfRun prefs = Cvx({"prefs", "CVX Raster"});
  ASSERT_EQ(prefs.status, 0) << prefs.err;
  for (const char* setting : {"\n  PaperSize=A4\n", "\n  Duplex=VERTICAL\n", "\n  Orientation=LANDSCAPE_CC270\n",
                              "locked by the administrator\n  Duplex\n"})
    EXPECT_NE(prefs.out.find(setting), std::string::npos) << setting << prefs.out;
  PcfRun job = Cvx({"print", "CVX Raster", doc, doc});
  ASSERT_EQ(job.status, 0) << job.err;
  const std::string stream = Printed(job);
  EXPECT_EQ(cvxtest::PjlSettings(stream)["DUPLEX"], "ON");
  // A4 (297 mm in 1/720 inch with the 2 the header adds)
  EXPECT_EQ(cvxtest::PjlNumber(stream, "PAPERLENGTH"), 297 * 7200 / 254 + 2);
}

// A shipped grey setting against the user's own on the simplified
// printers: the configuration is applied when it is installed, over the
// defaults the user kept (their grey gives way to the shipped colour, and
// their colour to the shipped grey), and the user's choice made after it
// holds, also when the sheet is opened again (the shipped value is not
// applied anew). The job header and, on the raster printer, the printed
// pixels follow the settings each time.
TEST_F(PreconfigCommandTest, TheUsersGreyChoiceAfterAShippedOneHolds) {
  const std::string doc = std::string(CVX_SOURCE_DIR) + "/models/documents/shapes.emf";
  auto grey = [&](const char* printer, const std::string& stream) {
    const std::string mode = cvxtest::PjlSettings(stream)["RENDERMODE"];
    if (std::string(printer) == "CVX Raster") {
      const pcltest::RasterInk ink = pcltest::RasterInkOf(stream);
      EXPECT_GT(ink.inked, 0u);
      EXPECT_EQ(ink.coloured == 0, mode == "GRAYSCALE") << mode;
    }
    return mode == "GRAYSCALE";
  };
  auto job = [&](const char* printer) {
    PcfRun run = Cvx({"print", printer, doc});
    EXPECT_EQ(run.status, 0) << run.err;
    return Printed(run);
  };
  const struct {
    bool kept;       // the user's grey before the configuration
    const char* shipped;
  } cases[] = {{true, "False"}, {false, "True"}};
  for (const char* printer : {"CVX Office", "CVX Raster"})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(printer) + " shipped " + c.shipped);
      ASSERT_EQ(Cvx({"prefs", printer, "--set", std::string("CVPrintInGrayScale=") + (c.kept ? "TRUE" : "FALSE")})
                    .status,
                0);
      ASSERT_EQ(grey(printer, job(printer)), c.kept);
      std::ofstream(dir_ + "/admin.cfg") << "[Printing]\nPrintColorAsGray = " << c.shipped << "\n";
      PcfRun install = Cvx({"preconfig", printer, dir_ + "/admin.cfg"});
      ASSERT_EQ(install.status, 0) << install.err;
      EXPECT_EQ(grey(printer, job(printer)), !c.kept) << "the shipped setting";
      ASSERT_EQ(Cvx({"prefs", printer, "--set", std::string("CVPrintInGrayScale=") + (c.kept ? "TRUE" : "FALSE")})
                    .status,
                0);
      EXPECT_EQ(grey(printer, job(printer)), c.kept) << "the user's choice after it";
      ASSERT_EQ(Cvx({"prefs", printer}).status, 0);
      EXPECT_EQ(grey(printer, job(printer)), c.kept) << "the sheet opened again";
    }
}

// A configured print quality goes through the helper document's quality
// macros to the quality the printer is told in the job header; the
// printer's own default (Normal) sends no quality line.
TEST_F(PreconfigCommandTest, TheConfiguredPrintQualityIsInTheJobHeader) {
  const std::string doc = std::string(CVX_SOURCE_DIR) + "/models/documents/shapes.emf";
  const struct {
    const char* quality;
    const char* line;  // null: no quality line
  } cases[] = {{"Best", "@PJL SET PRINTQUALITY=BEST\n"}, {"Draft", "@PJL SET PRINTQUALITY=DRAFT\n"}, {"Normal", nullptr}};
  PcfRun plain = Cvx({"print", "CVX Raster", doc});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(Printed(plain).find("@PJL SET PRINTQUALITY"), std::string::npos);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quality);
    std::ofstream(dir_ + "/admin.cfg") << "[Printing]\nPrintQuality = " << c.quality << "\n[Physical]\n";
    PcfRun install = Cvx({"preconfig", "CVX Raster", dir_ + "/admin.cfg"});
    ASSERT_EQ(install.status, 0) << install.err;
    PcfRun job = Cvx({"print", "CVX Raster", doc});
    ASSERT_EQ(job.status, 0) << job.err;
    const std::string stream = Printed(job);
    ASSERT_FALSE(stream.empty()) << job.out;
    if (c.line != nullptr) {
      EXPECT_NE(stream.find(c.line), std::string::npos);
    } else {
      EXPECT_EQ(stream.find("@PJL SET PRINTQUALITY"), std::string::npos);
    }
  }
}

// A configuration with a fold beside a staple is kept as the Output page
// keeps the two apart: the staple stays and the fold goes, in the jobs and
// on the page, whose staple list can then be changed (with both chosen it
// showed every finishing list disabled, and the jobs asked for both).
TEST_F(PreconfigCommandTest, AFoldBesideAStapleIsNotKept) {
  const std::string doc = std::string(CVX_SOURCE_DIR) + "/models/documents/shapes.emf";
  std::ofstream(dir_ + "/admin.cfg") << "[Printing]\nStapling = 1left\nFolding = HalfFold\n[Physical]\n";
  PcfRun install = Cvx({"preconfig", "CVX Workgroup", dir_ + "/admin.cfg"});
  ASSERT_EQ(install.status, 0) << install.err;
  PcfRun job = Cvx({"print", "CVX Workgroup", doc});
  ASSERT_EQ(job.status, 0) << job.err;
  std::map<std::string, std::string> header = cvxtest::PjlSettings(Printed(job));
  EXPECT_EQ(header["STAPLE"], "1LEFT");
  EXPECT_EQ(header["FOLD"], "NONE");
  PcfRun page = Cvx({"prefs", "CVX Workgroup", "--page", "Output", "--choose", "Staple=Two Staples, Left"});
  ASSERT_EQ(page.status, 0) << page.err;
  job = Cvx({"print", "CVX Workgroup", doc});
  ASSERT_EQ(job.status, 0) << job.err;
  header = cvxtest::PjlSettings(Printed(job));
  EXPECT_EQ(header["STAPLE"], "2LEFT");
  EXPECT_EQ(header["FOLD"], "NONE");
}

// The pixels of the raster model's one sheet side in the blue of the
// sample letter's heading (text; the rule under it is a darker blue line),
// or -1 when the stream holds no single side.
long PcfHeadingBlue(const std::string& stream) {
  const std::vector<pcltest::RasterSide> sides = pcltest::RasterSidesOf(stream);
  if (sides.size() != 1) return -1;
  long blue = 0;
  for (const pcltest::Row& row : sides[0].rows)
    for (const pcltest::Pixel& p : row) blue += p[2] >= p[0] + 12 && p[2] >= p[1] + 6 && p[0] < 235;
  return blue;
}

// A configuration that prints all text black names the setting's hidden
// item: the sheet shows the setting on, as the jobs print it (it said off
// while the text printed black). Locked, it cannot be changed; shipped
// again without the lock (its value already in effect, which the command
// took for a refused file), a user turns it off on the sheet, after which
// the text prints in its colours. Locked on, then shipped locked off, the
// setting shows and prints off (the shown item stayed on, greyed, and the
// text printed black against the lock).
TEST_F(PreconfigCommandTest, ConfiguredTextAsBlackIsShownAndTurnedOffOnTheSheet) {
  const std::string doc = std::string(CVX_SOURCE_DIR) + "/models/documents/text.emf";
  auto blue = [&] {
    PcfRun job = Cvx({"print", "CVX Raster", doc, "Resolution=300dpi"});
    EXPECT_EQ(job.status, 0) << job.err;
    return PcfHeadingBlue(Printed(job));
  };
  const long colours = blue();
  ASSERT_GT(colours, 0);
  auto ship = [&](const char* item) {
    std::ofstream(dir_ + "/admin.cfg") << "[Printing]\n" << item << "\n[Physical]\n";
    PcfRun install = Cvx({"preconfig", "CVX Raster", dir_ + "/admin.cfg"});
    EXPECT_EQ(install.status, 0) << install.err;
    EXPECT_NE(install.out.find("PCFStatus  3\n"), std::string::npos) << install.out;
  };
  auto shown = [&](const char* state) {
    PcfRun prefs = Cvx({"prefs", "CVX Raster"});
    EXPECT_EQ(prefs.status, 0) << prefs.err;
    EXPECT_NE(prefs.out.find(std::string("Print All Text as Black: ") + state + "\n"), std::string::npos) << prefs.out;
  };

  ship("TextAsBlack = TRUE ; Lock");
  shown("On");
  EXPECT_LT(blue() * 4, colours) << "the configured text prints black";
  PcfRun off = Cvx({"prefs", "CVX Raster", "--set", "TextAsBlack=FALSE"});
  EXPECT_NE(off.err.find("locked by the administrator"), std::string::npos) << off.err;
  shown("On");

  ship("TextAsBlack = FALSE ; Lock");
  shown("Off");
  EXPECT_EQ(blue(), colours) << "locked off, the text prints in its colours";

  ship("TextAsBlack = TRUE");
  shown("On");
  EXPECT_LT(blue() * 4, colours);
  off = Cvx({"prefs", "CVX Raster", "--set", "TextAsBlack=FALSE"});
  ASSERT_EQ(off.status, 0) << off.err;
  shown("Off");
  EXPECT_EQ(blue(), colours) << "turned off on the sheet, the text prints in its colours";
}

// A configuration that mirrors the pages names the printer's own mirror
// item, which the raster printer has beside the driver's mirror setting:
// both take it, the sheet shows mirror printing on, and the job's sheet is
// the plain one swapped left and right (the driver's setting, by which the
// pages are mirrored, stayed off, and the sheet showed the two apart).
TEST_F(PreconfigCommandTest, ConfiguredMirrorPrintingMirrorsTheSheet) {
  const std::string doc = std::string(CVX_SOURCE_DIR) + "/models/documents/shapes.emf";
  auto sheet = [&] {
    PcfRun job = Cvx({"print", "CVX Raster", doc, "Resolution=300dpi"});
    EXPECT_EQ(job.status, 0) << job.err;
    std::vector<pcltest::RasterSide> sides = pcltest::RasterSidesOf(Printed(job));
    EXPECT_EQ(sides.size(), 1u);
    return sides.empty() ? pcltest::RasterSide{} : sides[0];
  };
  const pcltest::RasterSide plain = sheet();
  std::ofstream(dir_ + "/admin.cfg") << "[Printing]\nMirrorPrint = True\n[Physical]\n";
  PcfRun install = Cvx({"preconfig", "CVX Raster", dir_ + "/admin.cfg"});
  ASSERT_EQ(install.status, 0) << install.err;
  PcfRun prefs = Cvx({"prefs", "CVX Raster"});
  EXPECT_NE(prefs.out.find("\n  Mirror Image: On\n"), std::string::npos) << prefs.out;
  EXPECT_NE(prefs.out.find("\n  Mirrored Output: On\n"), std::string::npos) << prefs.out;
  const pcltest::RasterSide mirrored = sheet();
  pcltest::ExpectMirroredSheet(plain, mirrored);

  // locked, neither item of the setting can be changed
  std::ofstream(dir_ + "/admin.cfg") << "[Printing]\nMirrorPrint = True ; Lock\n[Physical]\n";
  ASSERT_EQ(Cvx({"preconfig", "CVX Raster", dir_ + "/admin.cfg"}).status, 0);
  for (const char* off : {"CVMirrorPrint=FALSE", "Mirrored Output=False"}) {
    PcfRun refused = Cvx({"prefs", "CVX Raster", "--set", off});
    EXPECT_NE(refused.status, 0) << off;
    EXPECT_NE(refused.err.find("is locked by the administrator's configuration"), std::string::npos) << refused.err;
  }
}

// A file the library cannot read is refused in one line and imports
// nothing; the defaults stay.
TEST_F(PreconfigCommandTest, AnUnreadableConfigurationChangesNothing) {
  std::ofstream(dir_ + "/broken.cfg") << "PaperSize = A4\n";
  PcfRun install = Cvx({"preconfig", "CVX Raster", dir_ + "/broken.cfg"});
  EXPECT_EQ(install.status, 1);
  EXPECT_NE(install.err.find("broken.cfg is not a configuration the library can read"), std::string::npos)
      << install.err;
  PcfRun prefs = Cvx({"prefs", "CVX Raster"});
  EXPECT_NE(prefs.out.find("\n  PaperSize=LETTER\n"), std::string::npos);
  EXPECT_EQ(prefs.out.find("locked by the administrator"), std::string::npos);

  PcfRun missing = Cvx({"preconfig", "CVX Raster", dir_ + "/none.cfg"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot read"), std::string::npos) << missing.err;
}

}  // namespace
