// cvx device: a sample printer run against the simulated printer.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testsupport/pjl.h"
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

// A device that answers the first request and then nothing more (it was
// switched off, or answers too late) is told as not answering, as the alert
// strip tells it, and none of its values are shown.
TEST_F(CvxDeviceTest, ADeviceThatStopsAnsweringIsNotToldAsAnswering) {
  ASSERT_TRUE(device_.Start("model = CVX Office 5000\nserial = SN42\nsilent_after = 1\n"));
  cvxtest::ProgramRun run = Cvx({"device", "CVX Office", "--port", "127.0.0.1:9100", "--snmp-port",
                                 std::to_string(device_.port())});
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_EQ(run.out.find("device: answering"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("model:"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("device: not answering"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("alert: The printer does not answer."), std::string::npos) << run.out;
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

// The large-format printer's media against what its rolls hold, as `cvx
// device` tells the page's alert strip: the first roll (the device's second
// input, the one it feeds next) holds bond paper, media type 1, the second
// roll glossy photo paper, type 3, the sheet feed nothing. The printer
// offers bond paper, named as the device settings name type 1, and the
// check compares each roll with the job's media type (one line per roll the
// job may go to, the roll named by what the device reports loaded).
TEST_F(CvxDeviceTest, TheWideFormatPrinterChecksTheMediaOfTheRollItFeeds) {
  const std::string state =
      "model = CVX Wide Format 9000\npen_status = 5\nroll1 = 2, 0, , , 0, 0\n"
      "roll2 = 2, 32766, Acme, Bond, 1, 17280\nroll3 = 2, 32766, Acme, Photo Gloss, 3, 25920\nroll4 = 2, 0, , , 0, 0\n"
      "oid.1.3.6.1.4.1.32473.2.3.9.4.2.1.4.1.3.1.0 = int:2\n";
  ASSERT_TRUE(device_.Start(state));
  const std::string printer = "CVX Wide Format";
  cvxtest::ProgramRun run = Cvx({"device", printer, "--port", "127.0.0.1:" + std::to_string(device_.raw_port()),
                                 "--snmp-port", std::to_string(device_.port())});
  ASSERT_EQ(run.status, 0) << run.err;
  // the device settings name what the first roll holds as a media type the
  // printer offers
  run = Cvx({"properties", printer});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find(": Bond\n"), std::string::npos) << run.out;
  run = Cvx({"print", printer, "--help"});
  EXPECT_NE(run.out.find("CV_BOND"), std::string::npos) << run.out;

  const std::string glossyOnBond =
      "alert: The selected media type (Photo Paper, Glossy) does not match the media loaded in the selected roll "
      "(Acme Bond).";
  struct Case {
    const char* media;
    const char* source;
    std::vector<std::string> lines;
  } cases[] = {
      {"CV_BOND", "Roll1", {"alerts: none"}},
      {"PLAIN", "Roll1", {"alerts: none"}},
      {"CV_PHOTO_GLOSSY", "Roll1", {glossyOnBond}},
      {"CV_PHOTO_GLOSSY", "Roll2", {"alerts: none"}},
      {"CV_BOND", "Roll2",
       {"alert: The selected media type (Bond) does not match the media loaded in the selected roll (Acme Photo "
        "Gloss)."}},
      {"CV_COATED", "Sheet", {"alert: The paper loaded in the printer does not fit the selected paper source."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.media) + " from " + c.source);
    ASSERT_EQ(Cvx({"prefs", printer, "--set", std::string("MediaType=") + c.media, "--set",
                   std::string("InputBin=") + c.source})
                  .status,
              0);
    run = Cvx({"device", printer});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string out = "\n" + run.out;
    for (const std::string& line : c.lines) EXPECT_NE(out.find("\n" + line + "\n"), std::string::npos) << line << out;
    size_t alerts = 0;
    for (size_t at = out.find("\nalert"); at != std::string::npos; at = out.find("\nalert", at + 1)) ++alerts;
    EXPECT_EQ(alerts, 1u) << run.out;
  }
}

// Automatic configuration as a person runs it, on the printer's properties.
// The workgroup printer with its duplex unit and output accessory taken off
// there prints two sides by hand (one-sided sheets to the printer), refuses
// a staple and shows no Output page; moved to the simulated printer, which
// has a duplex unit and a stapler, "Automatic Configuration" turns both on:
// the Output page offers the staple, and a staple and two sides chosen on
// the pages reach the job header. A device that stops answering changes
// nothing, and the user is told.
TEST_F(CvxDeviceTest, AutomaticConfigurationTurnsOnWhatTheDeviceHas) {
  ASSERT_TRUE(device_.Start("model = CVX Office 5000\nduplex = 1\nphd1.model = CVST5 STAPLER\n"
                            "tray1 = 100, MP TRAY\ntray2 = 500, CASSETTE\n"));
  const std::string printer = "CVX Workgroup";
  const std::string doc = std::string(CVX_SOURCE_DIR) + "/models/documents/shapes.emf";
  const std::string pictures = cvxtest::BuildDir() + "/pictures/cvx";
  std::filesystem::create_directories(pictures);
  int jobs = 0;
  // two pages printed with the printer's defaults and `options`
  auto header = [&](std::vector<std::string> options) {
    const std::string out = scratch_.path() + "/job" + std::to_string(++jobs) + ".prn";
    std::vector<std::string> args = {"print", printer, doc, doc, "-o", out};
    args.insert(args.end(), options.begin(), options.end());
    cvxtest::ProgramRun printed = Cvx(args);
    EXPECT_EQ(printed.status, 0) << printed.err;
    return cvxtest::PjlSettings(cvxtest::ReadAll(out));
  };
  // the pages of the printing preferences, one line
  auto pages = [&] {
    cvxtest::ProgramRun shown = Cvx({"prefs", printer});
    EXPECT_EQ(shown.status, 0) << shown.err;
    std::string list;
    size_t at = shown.out.find("pages\n");
    for (at = at == std::string::npos ? at : at + 6; at < shown.out.size() && shown.out.compare(at, 2, "  ") == 0;) {
      const size_t end = shown.out.find('\n', at);
      list += (list.empty() ? "" : ", ") + shown.out.substr(at + 2, end - at - 2);
      at = end + 1;
    }
    return list;
  };

  cvxtest::ProgramRun run =
      Cvx({"properties", printer, "--set", "DuplexUnit=NOTINSTALLED", "--set", "AccessoryOutputBins=NONE"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\nchanged\n  Duplex Unit: Installed -> Not Installed\n"
                         "  Accessory Output Bins: Multi Function Finisher -> None\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(pages(), "Advanced, Printing Shortcuts, Paper/Quality, Effects, Finishing, Job Storage, Color, Services");
  // a choice the sheet refuses (cartridges configured automatically with no
  // device to ask) is reported, and nothing is kept
  run = Cvx({"properties", printer, "--set", "CVConfigureCartridge=TRUE", "--set", "DuplexUnit=INSTALLED"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("did not take \"Automatic\" for \"Configure Print Cartridges\""), std::string::npos)
      << run.err;
  std::map<std::string, std::string> job = header({"Duplex=VERTICAL"});
  EXPECT_EQ(job["DUPLEX"], "OFF");
  run = Cvx({"print", printer, doc, "Stapling=1parallel", "-o", scratch_.path() + "/refused.prn"});
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("the printer has no stapler"), std::string::npos) << run.err;

  run = Cvx({"device", printer, "--port", "127.0.0.1:" + std::to_string(device_.raw_port()), "--snmp-port",
             std::to_string(device_.port())});
  ASSERT_EQ(run.status, 0) << run.err;
  run = Cvx({"properties", printer, "--configure", "--png", pictures + "/properties_configured.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* row : {"\n    Duplex Unit: Installed\n", "\n    Accessory Output Bins: 500Stapler\n",
                          "\nkept as the printer's properties\n"})
    EXPECT_NE(run.out.find(row), std::string::npos) << row << run.out;
  EXPECT_EQ(pages(),
            "Advanced, Printing Shortcuts, Paper/Quality, Effects, Finishing, Output, Job Storage, Color, Services");
  run = Cvx({"prefs", printer, "--page", "Output", "--choose", "Staple=One Staple, Parallel", "--png",
             pictures + "/output_page_configured.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(Cvx({"prefs", printer, "--page", "Finishing", "--choose", "Print on both sides=1"}).status, 0);
  job = header({});
  EXPECT_EQ(job["DUPLEX"], "ON");
  EXPECT_EQ(job["BINDING"], "LONGEDGE");
  EXPECT_EQ(job["STAPLE"], "1PARALLEL");

  // A command that fails keeps none of its choices: a device that stops
  // answering, or a picture that cannot be written.
  device_.SetState("silent = 1\n");
  run = Cvx({"properties", printer, "--set", "DuplexUnit=NOTINSTALLED", "--configure"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("This command could not be completed because a printer communication error occurred."),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.err.find("the device's answers were not taken; nothing was stored"), std::string::npos) << run.err;
  run = Cvx({"properties", printer, "--set", "DuplexUnit=NOTINSTALLED", "--png", scratch_.path() + "/none/x.png"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cannot write the picture"), std::string::npos) << run.err;
  job = header({});
  EXPECT_EQ(job["STAPLE"], "1PARALLEL");
  EXPECT_EQ(job["DUPLEX"], "ON");
}

// Mopier mode and multiple original copies keep a job on the printer's disk
// while it makes the copies: "Automatic Configuration" turns them on with a
// device that reports its disk and off again once it no longer does. A
// mopier makes a one-page job's collated copies itself (the job header asks
// for two); without it the pages are sent twice and the header asks for one.
TEST_F(CvxDeviceTest, AutomaticConfigurationKeepsMopierModeWithTheDisk) {
  const std::string device = "model = CVX Office 5000\nduplex = 1\ntray1 = 100, MP TRAY\n";
  ASSERT_TRUE(device_.Start(device + "disk = 1\n"));
  const std::string printer = "CVX Workgroup";
  const std::string doc = std::string(CVX_SOURCE_DIR) + "/models/documents/shapes.emf";
  cvxtest::ProgramRun run = Cvx({"device", printer, "--port", "127.0.0.1:" + std::to_string(device_.raw_port()),
                                 "--snmp-port", std::to_string(device_.port())});
  ASSERT_EQ(run.status, 0) << run.err;
  const struct {
    const char* disk;
    const char* installed;
    const char* copies;
  } cases[] = {{"disk = 1\n", "Installed", "2"}, {"disk = 0\n", "Not Installed", "1"}};
  int jobs = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.disk);
    device_.SetState(device + c.disk);
    run = Cvx({"properties", printer, "--configure"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const std::string row : {"Printer Hard Disk", "Mopier Mode", "Multiple Original Copies"})
      EXPECT_NE(run.out.find("\n    " + row + ": " + c.installed + "\n"), std::string::npos) << row << run.out;
    EXPECT_EQ(run.out.find("(conflict)"), std::string::npos) << run.out;
    const std::string out = scratch_.path() + "/copies" + std::to_string(++jobs) + ".prn";
    run = Cvx({"print", printer, doc, "Copies=2", "Collate=ON", "-o", out});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(cvxtest::PjlSettings(cvxtest::ReadAll(out))["COPIES"], c.copies);
  }
}

// Automatic configuration sizes the printer's memory from the device's
// answer; an answer that is no size (a negative number of kilobytes) leaves
// the memory as it was.
TEST_F(CvxDeviceTest, AutomaticConfigurationTakesTheMemorySizeOnlyFromASize) {
  const std::string device = "model = CVX Office 5000\nduplex = 1\ntray1 = 100, MP TRAY\n";
  ASSERT_TRUE(device_.Start(device + "memory_kb = 131072\n"));
  const std::string printer = "CVX Workgroup";
  cvxtest::ProgramRun run = Cvx({"device", printer, "--port", "127.0.0.1:" + std::to_string(device_.raw_port()),
                                 "--snmp-port", std::to_string(device_.port())});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* memory : {"memory_kb = 131072\n", "memory_kb = -5\n"}) {
    SCOPED_TRACE(memory);
    device_.SetState(device + memory);
    run = Cvx({"properties", printer, "--configure"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\n    Printer Memory: 128 MB\n"), std::string::npos) << run.out;
  }
}

// "Automatic Configuration" chosen on the large-format printer's properties
// takes what its rolls hold from the device: the first roll (the device's
// second input) holds bond paper 24 inches wide, which the roll's items
// show and the printer keeps for its pages (the sheet feed holds nothing),
// the second glossy photo paper 36 inches wide.
TEST_F(CvxDeviceTest, AutomaticConfigurationShowsWhatTheRollsHold) {
  ASSERT_TRUE(device_.Start("model = CVX Wide Format 9000\nroll1 = 2, 0, , , 0, 0\n"
                            "roll2 = 2, 32766, Acme, Bond, 1, 17280\nroll3 = 2, 32766, Acme, Photo Gloss, 3, 25920\n"
                            "roll4 = 2, 0, , , 0, 0\n"));
  const std::string printer = "CVX Wide Format";
  cvxtest::ProgramRun run = Cvx({"device", printer, "--port", "127.0.0.1:" + std::to_string(device_.raw_port()),
                                 "--snmp-port", std::to_string(device_.port())});
  ASSERT_EQ(run.status, 0) << run.err;
  // A choice changes its own row and no other: rows of the same name in
  // other groups (each roll's Name, Type, Width) are not told as changed.
  run = Cvx({"properties", printer, "--set", "MediaWidthSensor=NOTINSTALLED"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\nchanged\n  Media Width Sensor: Installed -> Not Installed\nkept as"), std::string::npos)
      << run.out;
  run = Cvx({"properties", printer, "--configure"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string shown = run.out.substr(0, run.out.find("\nchanged\n"));
  EXPECT_NE(shown.find("\n      Roll 1\n        Name: Acme Bond\n        Type: Bond\n        Width: 24 in\n"
                       "        Custom Width: Unknown\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(shown.find("\n      Sheet\n        Name: Unloaded\n        Type: Unloaded\n        Width: Unloaded\n"),
            std::string::npos)
      << run.out;
  run = Cvx({"printer-data", printer});
  ASSERT_EQ(run.status, 0) << run.err;
  // the second roll's glossy photo paper (media type 3) by the name the
  // printer gives that media type
  for (const char* value : {"\"Roll1Name\" = REG_SZ \"Acme Bond\"", "\"Roll1Type\" = REG_SZ \"Bond\"",
                            "\"Roll1Width\" = REG_SZ \"24 in\"", "\"Roll2Name\" = REG_SZ \"Acme Photo Gloss\"",
                            "\"Roll2Type\" = REG_SZ \"Photo Paper, Glossy\"", "\"Roll2Width\" = REG_SZ \"36 in\""})
    EXPECT_NE(run.out.find(value), std::string::npos) << value << run.out;
}

// cvx device on a roll printer tells what each input holds as the device
// reports it, named after the printer's installed rolls (the sheet feed, two
// rolls and the manual feed), and the device's numbers as the signed numbers
// they are: a device that reports a memory size of -5 KB is shown so (it
// was shown as 4294967291, and no input was shown at all).
TEST_F(CvxDeviceTest, TheDeviceCommandTellsWhatEachInputOfTheRollPrinterHolds) {
  ASSERT_TRUE(device_.Start("model = CVX Wide Format 9000\nmemory_kb = -5\nroll1 = 2, 0, , , 0, 0\n"
                            "roll2 = 2, 32766, Acme, Bond, 1, 17280\nroll3 = 2, 32766, Acme, Photo Gloss, 3, 25920\n"
                            "roll4 = 1, 0, , , 0, 0\n"));
  const cvxtest::ProgramRun run =
      Cvx({"device", "CVX Wide Format", "--port", "127.0.0.1:" + std::to_string(device_.raw_port()), "--snmp-port",
           std::to_string(device_.port())});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\nmemory (KB): -5\n"
                         "input 1 (sheet feed): installed, nothing loaded\n"
                         "input 2 (roll 1): installed, loaded: Acme Bond, media type 1, 24.00 in wide\n"
                         "input 3 (roll 2): installed, loaded: Acme Photo Gloss, media type 3, 36.00 in wide\n"
                         "input 4 (manual feed): not installed\n"),
            std::string::npos)
      << run.out;
  // The four inputs take more entries than one request holds: the last
  // input's media comes in a request of its own.
  device_.SetState("model = CVX Wide Format 9000\nroll1 = 2, 0, , , 0, 0\nroll2 = 2, 0, , , 0, 0\n"
                   "roll3 = 2, 0, , , 0, 0\nroll4 = 2, 32766, Acme, Vellum, 5, 8640\n");
  const cvxtest::ProgramRun manual = Cvx({"device", "CVX Wide Format"});
  ASSERT_EQ(manual.status, 0) << manual.err;
  EXPECT_NE(manual.out.find("\ninput 4 (manual feed): installed, loaded: Acme Vellum, media type 5, 12.00 in wide\n"),
            std::string::npos)
      << manual.out;
}

// The printer's properties show, under "Number of Rolls", what each input
// of the rolls it is set up with holds, and no other input: each choice of
// "Installed Rolls" its own inputs, in its order (the rows stood for the
// first roll and the sheet feed whatever was installed).
TEST_F(CvxDeviceTest, ThePropertiesShowTheInputsOfTheInstalledRolls) {
  const std::string printer = "CVX Wide Format";
  const struct {
    const char* installed;
    std::vector<std::string> inputs;
  } cases[] = {
      {"Sheet_Roll", {"Sheet", "Roll"}},
      {"Roll1", {"Roll 1"}},
      {"2Rolls", {"Roll 1", "Roll 2"}},
      {"None", {}},
      {"Sheet_Roll1_Roll2_ManualFeed", {"Sheet", "Roll 1", "Roll 2", "Manual Feed"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.installed);
    ASSERT_EQ(Cvx({"properties", printer, "--set", std::string("InstalledRolls=") + c.installed}).status, 0);
    const cvxtest::ProgramRun run = Cvx({"properties", printer});
    ASSERT_EQ(run.status, 0) << run.err;
    // the groups hanging under the number of rolls, each with its four rows
    std::vector<std::string> inputs;
    const size_t rolls = run.out.find("    Number of Rolls: ");
    ASSERT_NE(rolls, std::string::npos) << run.out;
    size_t at = run.out.find('\n', rolls);
    while (at != std::string::npos && run.out.compare(at + 1, 6, "      ") == 0) {
      const size_t end = run.out.find('\n', at + 1);
      const std::string line = run.out.substr(at + 1, end - at - 1);
      if (line.size() > 6 && line[6] != ' ') inputs.push_back(line.substr(6));
      at = end;
    }
    EXPECT_EQ(inputs, c.inputs) << run.out;
  }
}

// The cartridges the device reports (its pen status) read the same in the
// printer's properties, with "Configure Print Cartridges" set to take them
// from the device, and in the printing preferences' installed cartridges.
TEST_F(CvxDeviceTest, TheDevicesCartridgesReadTheSameInPropertiesAndPreferences) {
  ASSERT_TRUE(device_.Start("model = CVX Office 5000\npen_status = 2\n"));
  const std::string printer = "CVX Workgroup";
  cvxtest::ProgramRun run = Cvx({"device", printer, "--port", "127.0.0.1:" + std::to_string(device_.raw_port()),
                                 "--snmp-port", std::to_string(device_.port())});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(Cvx({"properties", printer, "--set", "CVConfigureCartridge=TRUE"}).status, 0);
  const struct {
    int pen;
    const char* cartridges;
  } cases[] = {{2, "Tri-color"}, {4, "Black"}, {5, "Photo"}};
  for (const auto& c : cases) {
    SCOPED_TRACE("pen status " + std::to_string(c.pen));
    device_.SetState("model = CVX Office 5000\npen_status = " + std::to_string(c.pen) + "\n");
    run = Cvx({"properties", printer});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\n    Print Cartridge Configuration: " + std::string(c.cartridges) + "\n"),
              std::string::npos)
        << run.out;
    run = Cvx({"device", printer});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\ninstalled cartridges: " + std::string(c.cartridges) + "\n"), std::string::npos)
        << run.out;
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
