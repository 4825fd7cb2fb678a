// cvx device: a sample printer run against the simulated printer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/program.h"
#include "testsupport/simulated_printer.h"
#include "testsupport/system_folder.h"

namespace cvx_device_test {
namespace {

class CvxDeviceTest : public ::testing::Test {
 protected:
  cvxtest::ProgramRun Cvx(std::vector<std::string> args) {
    args.insert(args.begin(), {cvxtest::BuildProgram("cvx"), "--root", scratch_.path() + "/system"});
    return cvxtest::RunProgram(args, scratch_.path());
  }
  cvxtest::TempFolder scratch_{"cvx-device"};
  cvxtest::SimulatedPrinter device_;
};

TEST_F(CvxDeviceTest, TheSamplePrinterAsksTheSimulatedPrinter) {
  ASSERT_TRUE(device_.Start(
      "model = CVX Office 5000\nserial = SN42\nmemory_kb = 131072\nduplex = 1\n"
      "tray1 = 100, MP TRAY\ntray2 = 500, CASSETTE\npen_status = 5\nstatus = VSTATUS:01;SN:SN42;\n"));
  cvxtest::ProgramRun run = Cvx({"device", "CVX Office", "--port", "127.0.0.1:9100", "--snmp-port",
                                 std::to_string(device_.port())});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* line : {"device: answering\n", "model: CVX Office 5000\n", "serial number: SN42\n",
                           "memory (KB): 131072\n", "duplex path: 3\n", "input 1 capacity: 100\n",
                           "input 2 capacity: 500\n", "installed cartridges: Photo\n",
                           "status text (CVSTSSTR): VSTATUS:01;SN:SN42;\n"})
    EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
  EXPECT_EQ(run.out.find("input 3 capacity"), std::string::npos) << run.out;

  // The queue keeps its device; one that stops answering is reported.
  device_.SetState("silent = 1\n");
  run = Cvx({"device", "CVX Office"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("device: not answering"), std::string::npos) << run.out;
  // A queue on a file has no device.
  run = Cvx({"device", "CVX Raster"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("device: not answering"), std::string::npos) << run.out;
  run = Cvx({"device", "CVX Office", "--snmp-port", "5"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("go with --port"), std::string::npos) << run.err;
}

// With the device reporting its front door open and both cartridges low,
// cvx device and cvx printers say so in the words of the driver's alert
// strip, which the sheet's picture shows; once the door is shut and the
// cartridges replaced, the alerts are gone.
TEST_F(CvxDeviceTest, TheDevicesAlertsAreToldInWords) {
  const std::string office = "model = CVX Office 5000\npen_status = 5\n";
  const std::string alerting = office + "oid.1.3.6.1.4.1.32473.2.3.9.4.2.1.4.1.5.1.0 = hex:03\n" +
                               "oid.1.3.6.1.4.1.32473.2.3.9.4.2.1.4.1.5.2.0 = int:1\n";
  ASSERT_TRUE(device_.Start(alerting));
  const std::string png = scratch_.path() + "/alerts.png";
  cvxtest::ProgramRun run = Cvx({"device", "CVX Office", "--port", "127.0.0.1:" + std::to_string(device_.raw_port()),
                                 "--snmp-port", std::to_string(device_.port()), "--png", png});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* line : {"alert: The front door of the printer is open.\n",
                           "alert: Low on ink: Black cartridge-Color cartridge.\n", "installed cartridges: Photo\n"})
    EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
  EXPECT_EQ(run.out.find("pen status"), std::string::npos) << run.out;
  EXPECT_EQ(cvxtest::ReadAll(png).substr(1, 3), "PNG");
  run = Cvx({"printers"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("  alerts     Low on ink: Black cartridge-Color cartridge.\n"
                         "             The front door of the printer is open.\n"),
            std::string::npos)
      << run.out;

  device_.SetState(office);
  run = Cvx({"device", "CVX Office"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("alerts: none\n"), std::string::npos) << run.out;
  run = Cvx({"printers"});
  EXPECT_NE(run.out.find("  alerts     none\n"), std::string::npos) << run.out;
}

// The check of the loaded media before printing, as `cvx device` tells the
// page's alert strip: the printer's paper type against the media type the
// device reports in the tray it uses (a printer of sheets, without rolls, is
// told which media are loaded), nothing loaded, and a device that stops
// answering, which the strip tells too.
TEST_F(CvxDeviceTest, TheLoadedMediaCheckTellsWhatTheDeviceHolds) {
  // Trays 1 and 2 with a size code (101: sheets, 0: nothing) and a media
  // id (1 plain, 3 glossy photo paper, as the sample's alert rules map
  // them), the printer using tray 2.
  auto trays = [](int size, int media) {
    const std::string tray = std::to_string(size) + ", Corvane, Tray, " + std::to_string(media) + ", 6120\n";
    return "model = CVX Office 5000\npen_status = 5\nroll1 = 2, " + tray + "roll2 = 2, " + tray +
           "oid.1.3.6.1.4.1.32473.2.3.9.4.2.1.4.1.3.1.0 = int:2\n";
  };
  ASSERT_TRUE(device_.Start(trays(101, 1)));
  cvxtest::ProgramRun run = Cvx({"device", "CVX Office", "--port", "127.0.0.1:" + std::to_string(device_.raw_port()),
                                 "--snmp-port", std::to_string(device_.port())});
  ASSERT_EQ(run.status, 0) << run.err;
  struct Case {
    const char* media;  // the printer's paper type
    std::string device;
    int status;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"PLAIN", trays(101, 1), 0, {"alerts: none"}},
      {"CV_PHOTO_GLOSSY",
       trays(101, 1),
       0,
       {"alert: The selected media type (Photo Paper, Glossy) does not match the media loaded in the printer "
        "(Plain Paper)."}},
      {"CV_PHOTO_GLOSSY", trays(101, 3), 0, {"alerts: none"}},
      {"PLAIN", trays(0, 1), 0, {"alert: No paper is loaded in the printer."}},
      {"PLAIN",
       "silent = 1\n",
       1,
       {"device: not answering", "alert: The printer does not answer. Check that it is switched on and connected."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.media) + " with " + c.device);
    ASSERT_EQ(Cvx({"prefs", "CVX Office", "--set", std::string("MediaType=") + c.media}).status, 0);
    device_.SetState(c.device);
    run = Cvx({"device", "CVX Office"});
    EXPECT_EQ(run.status, c.status) << run.err;
    const std::string out = "\n" + run.out;
    for (const std::string& line : c.lines) EXPECT_NE(out.find("\n" + line + "\n"), std::string::npos) << line << out;
    size_t alerts = 0;
    for (size_t at = out.find("\nalert"); at != std::string::npos; at = out.find("\nalert", at + 1)) ++alerts;
    EXPECT_EQ(alerts, 1u) << run.out;
  }
}

// A job sent to the device's print port is reported with the bytes the
// port took: those the printer keeps.
TEST_F(CvxDeviceTest, AJobSentToTheDevicesPortIsReportedWithItsSize) {
  ASSERT_TRUE(device_.Start("model = CVX Office 5000\n"));
  cvxtest::ProgramRun run = Cvx({"device", "CVX Office", "--port", "127.0.0.1:" + std::to_string(device_.raw_port()),
                                 "--snmp-port", std::to_string(device_.port())});
  ASSERT_EQ(run.status, 0) << run.err;
  run = Cvx({"print", "CVX Office", std::string(CVX_SOURCE_DIR) + "/models/documents/shapes.emf"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> jobs = device_.WaitForRawJobs(1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_GT(jobs[0].size(), 1000u);
  EXPECT_NE(run.out.find(" printed to 127.0.0.1:" + std::to_string(device_.raw_port()) + " (" +
                         std::to_string(jobs[0].size()) + " bytes)"),
            std::string::npos)
      << run.out;
}

}  // namespace
}  // namespace cvx_device_test
