// "Rotate by 180 degrees" as a user reaches it through cvx: the option set
// on its own (cvx prefs --set, a job's option, a print ticket), the
// Finishing page's box and a configuration shipped with the driver. Each
// turns the printed page, and each straightens it again whichever way it
// was turned. The page is read back from the
// printer stream: the raster's inked pixels decoded from the public PCL
// definition, their centre turned about the middle of the printed area.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/devmode.h"
#include "commonrenderextn/render/tests/pcl_decoders.h"
#include "platform/unidrv/coredevmode.h"
#include "testsupport/program.h"
#include "testsupport/system_folder.h"
#include "tools/cvx/tests/cvx_folder_fixture.h"

namespace {

using pcltest::PageInk;

class TurnedPagesTest : public CvxFolderTest {
 protected:
  TurnedPagesTest() : CvxFolderTest("cvx-turned") {}
  // The ink of a job printed with the printer's defaults and `options`.
  PageInk Print(const std::string& printer, const std::vector<std::string>& options = {}) {
    const std::string out = dir_ + "/job" + std::to_string(++jobs_) + ".prn";
    std::vector<std::string> args = {"print", printer, doc_, "-o", out};
    args.insert(args.end(), options.begin(), options.end());
    const cvxtest::ProgramRun run = Cvx(args);
    EXPECT_EQ(run.status, 0) << run.err;
    return pcltest::InkOf(cvxtest::ReadAll(out));
  }
  // The printer's settings as a print ticket with the turn chosen in it.
  std::string Ticket(const std::string& printer, bool on) {
    const std::string path = dir_ + "/ticket" + std::to_string(++tickets_) + ".xml";
    EXPECT_EQ(Cvx({"ticket", printer, "--out", path}).status, 0);
    std::string text = cvxtest::ReadAll(path);
    const std::string feature = "<psf:Feature name=\"ns0000:PageCVOrientRotate180\"><psf:Option name=\"ns0000:";
    const size_t at = text.find(feature);
    EXPECT_NE(at, std::string::npos) << text;
    if (at != std::string::npos) {
      const size_t end = text.find('"', at + feature.size());
      text.replace(at + feature.size(), end - at - feature.size(), on ? "True" : "False");
    }
    cvxtest::WriteAll(path, text);
    return path;
  }
  // A configuration shipped with the printer's driver, in effect at once.
  void Configure(const std::string& printer, const std::string& orientation) {
    const std::string path = dir_ + "/admin.cfg";
    std::ofstream(path) << "[Printing]\nOrientation = " << orientation << "\n[Physical]\n";
    Run({"preconfig", printer, path});
  }

  int jobs_ = 0, tickets_ = 0;
};

// One way of turning the page or of straightening it: cvx commands that
// change the printer's defaults, then the job's own options.
struct Road {
  const char* name;
  std::vector<std::vector<std::string>> commands;
  std::vector<std::string> job;
};

// Each row turns the page by one road and straightens it by another, so
// that every road meets settings another one made: the option and the flag
// that turns the pages are one setting, whichever writes it.
TEST_F(TurnedPagesTest, EveryWayOfTurningThePageTurnsItAndStraightensIt) {
  const std::string workgroup = "CVX Workgroup", raster = "CVX Raster";
  // the workgroup printer sends raster pages, which are read back here
  Run({"prefs", workgroup, "--set", "CVRenderExtension=RENDER_PCL3"});
  const PageInk plain[2] = {Print(workgroup), Print(raster)};
  for (const PageInk& k : plain) {
    ASSERT_GT(k.n, 10000) << "the page has ink";
    // the sample page is not symmetric: its ink turned lands elsewhere
    ASSERT_GT(std::abs(k.x - (k.width - 1) / 2.0) + std::abs(k.y - (k.height - 1) / 2.0), 50.0);
  }
  auto set = [](const std::string& printer, const char* value) {
    return std::vector<std::string>{"prefs", printer, "--set", std::string("CVOrientRotate180=") + value};
  };
  auto box = [](const char* ticked) {
    return std::vector<std::string>{"prefs", "CVX Workgroup", "--page", "Finishing", "--choose",
                                    std::string("259=") + ticked};
  };
  const std::string off = "CVOrientRotate180=False";
  struct Case {
    std::string printer;
    Road on, straighten;
  };
  const std::vector<Case> cases = {
      {workgroup, {"the option set", {set(workgroup, "True")}, {}}, {"the option set", {set(workgroup, "False")}, {}}},
      {workgroup, {"the option set", {set(workgroup, "True")}, {}}, {"the box cleared", {box("0")}, {}}},
      {workgroup, {"the box ticked", {box("1")}, {}}, {"the option set", {set(workgroup, "False")}, {}}},
      {workgroup,
       {"a shipped configuration", {}, {}},  // (written below: it needs a file)
       {"the option set", {set(workgroup, "False")}, {}}},
      {workgroup,
       {"the option set", {set(workgroup, "True")}, {}},
       {"a shipped configuration", {}, {}}},
      {workgroup, {"the box ticked", {box("1")}, {}}, {"a print ticket", {}, {}}},
      {raster, {"a print ticket", {}, {}}, {"the option set", {set(raster, "False")}, {}}},
      {raster, {"the job's option", {}, {"CVOrientRotate180=True"}}, {"the job's option", {set(raster, "True")}, {off}}},
  };
  for (const Case& c : cases) {
    const PageInk& straight = plain[c.printer == workgroup ? 0 : 1];
    for (bool turn : {true, false}) {
      const Road& road = turn ? c.on : c.straighten;
      SCOPED_TRACE(c.printer + ": turned by " + c.on.name + ", straightened by " + c.straighten.name +
                   (turn ? " (turning)" : " (straightening)"));
      for (const auto& command : road.commands) Run(command);
      std::vector<std::string> job = road.job;
      if (std::string(road.name) == "a shipped configuration") Configure(c.printer, turn ? "RotatedPortrait" : "Portrait");
      if (std::string(road.name) == "a print ticket") job = {"--ticket", Ticket(c.printer, turn)};
      const PageInk printed = Print(c.printer, job);
      if (turn) pcltest::ExpectTurned(printed, straight);
      else pcltest::ExpectUnturned(printed, straight);
    }
  }
}

// Settings stored before the option and the flag that turns the pages were
// written together may hold the flag alone; they print turned, and a ticket
// made from them says so: a job printed with that ticket is turned too.
TEST_F(TurnedPagesTest, ATicketMadeFromTheFlagAloneTurnsThePage) {
  const std::string raster = "CVX Raster";
  const PageInk straight = Print(raster);
  // the printer's settings as a DEVMODE file, the turn's option off and its flag set
  const std::string dm = dir_ + "/flag-alone.dm";
  Run({"ticket", raster, "--from", Ticket(raster, false), "--devmode-out", dm});
  std::string bytes = cvxtest::ReadAll(dm);
  size_t at = 0, size = 0;
  auto own = std::make_unique<PRIVATEDEVMODE>();
  DWORD cb = sizeof(PRIVATEDEVMODE);
  ASSERT_TRUE(cvx::unidrv::FindPluginDevmodePart(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &at,
                                                 &size));
  ASSERT_TRUE(CCVCommon::BDecompressPrivateBlock(bytes.data() + at, own.get(), &cb));
  own->dwRotated180 = 1;
  ASSERT_TRUE(CCVCommon::BCompressPrivateBlock(own.get(), bytes.data() + at));
  cvxtest::WriteAll(dm, bytes);

  const std::string exported = dir_ + "/flag-alone.xml";
  Run({"ticket", raster, "--devmode", dm, "--out", exported});
  EXPECT_NE(cvxtest::ReadAll(exported).find(
                "<psf:Feature name=\"ns0000:PageCVOrientRotate180\"><psf:Option name=\"ns0000:True\"/>"),
            std::string::npos)
      << cvxtest::ReadAll(exported);
  pcltest::ExpectTurned(Print(raster, {"--ticket", exported}), straight);
}

}  // namespace
