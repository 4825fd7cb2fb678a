// The update from the device with the temporary registration of the
// component: what it registers and removes, and the outcome it records for
// a device that answers, one without a model name, one that answers nothing.
#include <chrono>
#include <functional>
#include <map>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>
#include <string>

#include "common/cvcommon.h"
#include "oemui/ui/device/bidiautoconfig.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/spooler/printerprops.h"
#include "platform/base/paths.h"
#include "platform/testing.h"
#include "platform/windows.h"
#include "testsupport/sample_printer.h"
#include "testsupport/simulated_printer.h"

namespace device_update_test {
namespace {

constexpr const char16_t* kPrinter = u"CVX Net";
constexpr const char16_t* kPort = u"127.0.0.1:9100";
constexpr const char16_t* kGuid = u"{1A2B3C4D-5E6F-7081-92A3-B4C5D6E7F809}";

constexpr const char* kDevice =
    "model = CVX Office 5000\n"
    "memory_kb = 262144\n"
    "duplex = 1\n"
    "disk = 1\n"
    "tray1 = 100, MP TRAY\n"
    "tray2 = 500, CASSETTE\n"
    "tray3 = 500, LOWER CASSETTE\n"
    "console_language = 3\n";

std::set<std::u16string> ClassKeys() {
  std::set<std::u16string> keys;
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID", 0, KEY_READ, &h) != ERROR_SUCCESS) return keys;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    DWORD cch = 256;
    if (RegEnumKeyExW(h, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    keys.insert(name);
  }
  RegCloseKey(h);
  return keys;
}

class DeviceUpdateTest : public cvxtest::SystemFolderTest {
 protected:
  void SetUp() override {
    SystemFolderTest::SetUp();
    MakeDirs("scratch");
    Install(WithInstaller());
  }
  virtual bool WithInstaller() { return true; }
  // Features taken out of the sample's description.
  virtual std::vector<std::string> RemovedFeatures() { return {}; }
  // Modules beyond the string module (the sheets' UI).
  virtual std::vector<std::string> MoreModules() { return {}; }
  void Install(bool withInstaller) {
    cvxtest::SamplePrinterSetup setup;
    setup.printerName = kPrinter;
    setup.port = kPort;
    // The string module gives the error box its texts.
    setup.modules = {cvxtest::BuildLibDir() + "/cvxstrings.so"};
    if (withInstaller) setup.modules.push_back(cvxtest::BuildLibDir() + "/cvxioinst.so");
    for (const std::string& m : MoreModules()) setup.modules.push_back(cvxtest::BuildLibDir() + "/" + m + ".so");
    setup.removedFeatures = RemovedFeatures();
    std::u16string driver;
    ASSERT_EQ(cvxtest::InstallSamplePrinter(setup, Native("scratch"), &driver), "");
    // The component's files lie in the system directory, unregistered.
    WCHAR dir[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryW(dir, MAX_PATH), 0u);
    std::string system = cvx::base::NativePath(dir);
    std::filesystem::create_directories(system);
    for (const char* m : {"cvxbpro", "cvxbproPS", "cvxbmiapi", "cvxbidi", "Cvxbidips"})
      std::filesystem::copy_file(cvxtest::BuildLibDir() + "/" + m + ".so", system + "/" + m + ".so",
                                 std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(device_.Start(kDevice));
    cvxtest::PointPortAt(kPort, device_.port());
    cvx::testing::SetDeviceTimeout(300, 0);
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &printer_, &access));
    std::u16string guid = kGuid;
    ASSERT_EQ(SetPrinterDataExW(printer_, u"CVPresetRoot", u"CVRestrictedUserGuid", REG_SZ,
                                reinterpret_cast<BYTE*>(guid.data()), DWORD((guid.size() + 1) * 2)),
              DWORD(ERROR_SUCCESS));
    config_.BSetPrinterHandle(printer_);
  }
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
    CoUninitialize();
    cvx::testing::SetDeviceTimeout(0);
    device_.Stop();
    SystemFolderTest::TearDown();
  }
  bool ReadDword(const char16_t* name, DWORD* v) {
    std::u16string key = std::u16string(u"Software\\Corvane\\") + kGuid + u"\\CVBIDIInfo";
    DWORD cb = 4;
    return RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, v, &cb) == ERROR_SUCCESS;
  }
  std::vector<std::u16string> ReadMulti(const char16_t* name) {
    std::u16string key = std::u16string(u"Software\\Corvane\\") + kGuid + u"\\CVBIDIInfo";
    WCHAR text[1024] = {};
    DWORD cb = sizeof text - 4;
    std::vector<std::u16string> out;
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_MULTI_SZ, nullptr, text, &cb) != ERROR_SUCCESS)
      return out;
    for (const WCHAR* p = text; *p; p += lstrlenW(p) + 1) out.push_back(p);
    return out;
  }
  std::u16string ReadText(const char16_t* name) {
    std::u16string key = std::u16string(u"Software\\Corvane\\") + kGuid + u"\\CVBIDIInfo";
    WCHAR text[256];
    DWORD cb = sizeof text;
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &cb) != ERROR_SUCCESS)
      return u"<none>";
    return text;
  }

  cvxtest::SimulatedPrinter device_;
  HANDLE printer_ = nullptr;
  CCVBidiAutoConfig config_;
};

TEST_F(DeviceUpdateTest, AnUpdateRegistersTheComponentRunsAndLeavesTheClassRegistryAsBefore) {
  std::set<std::u16string> before = ClassKeys();
  EXPECT_FALSE(config_.BTestComponentsRegistered());
  EXPECT_TRUE(config_.BUpdateFromDevice(FALSE));
  EXPECT_EQ(config_.m_dwStatus, 3u);
  DWORD v = 0;
  EXPECT_TRUE(ReadDword(u"ACXStatus", &v));
  EXPECT_EQ(v, 3u);
  EXPECT_TRUE(ReadDword(u"DevSetUpdate", &v));
  EXPECT_EQ(v, 1u);
  EXPECT_EQ(ReadText(u"MODEL_NAME"), u"CVX Office 5000");
  EXPECT_TRUE(ReadDword(u"hrMemorySize", &v));
  EXPECT_EQ(v, 262144u);
  EXPECT_EQ(std::u16string(config_.m_szPrinterName), kPrinter);
  EXPECT_EQ(ClassKeys(), before);
  EXPECT_FALSE(config_.BTestComponentsRegistered());
  EXPECT_EQ(device_.SetLog(),
            "SET 1.3.6.1.2.1.43.5.1.1.10.1 int 1\n"
            "SET 1.3.6.1.2.1.43.5.1.1.10.1 int 3\n");
}

TEST_F(DeviceUpdateTest, OnlyTheMissingGroupIsRegisteredAndRemoved) {
  // The probe and the component test object are registered already.
  WCHAR path[256];
  ASSERT_TRUE(config_.BLocateComponent(u"cvxbpro.dll", path));
  ASSERT_TRUE(config_.BRegisterComponentDll(path));
  ASSERT_TRUE(config_.BLocateComponent(u"Cvxbidi.dll", path));
  ASSERT_TRUE(config_.BRegisterComponentDll(path));
  DWORD flags = 0;
  ASSERT_TRUE(config_.BRegisterComponents(&flags));
  EXPECT_EQ(flags, CV_BIDI_GROUP_SESSION);
  EXPECT_TRUE(config_.BTestComponentsRegistered());
  EXPECT_TRUE(config_.BUnregisterComponents(flags));
  EXPECT_FALSE(config_.BTestComponentsRegistered());
  ICVBidiProbe* probe = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_CVBidiProbe, nullptr, CLSCTX_ALL, IID_ICVBidiProbe,
                             reinterpret_cast<void**>(&probe)),
            S_OK);
  if (probe) probe->Release();
}

TEST_F(DeviceUpdateTest, TheOutcomeIsRecordedWhenTheDeviceFallsShort) {
  struct Case {
    const char* state;
    BOOL skipRegistration;
    DWORD status;
  } cases[] = {
      // answers everything but the model name
      {"memory_kb = 262144\nconsole_language = 1\n", FALSE, 2},
      // answers nothing: the probe fails
      {"silent = 1\n", FALSE, 1},
      // the components are not registered and the caller skips registering
      {kDevice, TRUE, 1},
  };
  for (const Case& c : cases) {
    device_.SetState(c.state);
    config_.BWriteNumber(u"DevSetUpdate", 0);
    EXPECT_FALSE(config_.BUpdateFromDevice(c.skipRegistration)) << c.state;
    EXPECT_EQ(config_.m_dwStatus, c.status) << c.state;
    DWORD v = 99;
    EXPECT_TRUE(ReadDword(u"ACXStatus", &v));
    EXPECT_EQ(v, c.status) << c.state;
    EXPECT_TRUE(ReadDword(u"DevSetUpdate", &v));
    EXPECT_EQ(v, 0u) << c.state;
    EXPECT_FALSE(config_.BTestComponentsRegistered()) << c.state;
  }
}

class DeviceUpdateNoInstallerTest : public DeviceUpdateTest {
 protected:
  bool WithInstaller() override { return false; }
};

TEST_F(DeviceUpdateNoInstallerTest, WithoutTheComponentInstallerNothingIsDone) {
  EXPECT_FALSE(config_.BUpdateFromDevice(FALSE));
  EXPECT_EQ(config_.m_dwStatus, 0u);
  DWORD v = 0;
  EXPECT_FALSE(ReadDword(u"ACXStatus", &v));
}

TEST_F(DeviceUpdateTest, TheInstallationBracketOpensItsOwnPrinterAndClosesOnlyThat) {
  CCVBidiAutoConfig bracket;
  lstrcpynW(bracket.m_szPrinterName, kPrinter, 256);
  ASSERT_TRUE(bracket.BOpenPrinterForBidi());
  ASSERT_NE(bracket.m_hPrinter, nullptr);
  EXPECT_NE(bracket.m_hPrinter, printer_);
  // The bracket's handle reaches the driver's dependent files.
  EXPECT_TRUE(bracket.BIsInstallerDependentFile());
  bracket.VCloseBidi();
  EXPECT_EQ(bracket.m_hPrinter, nullptr);
  // A handle lent by the caller is not closed by the bracket.
  config_.VCloseBidi();
  EXPECT_EQ(config_.m_hPrinter, printer_);
  DWORD cb = 0;
  GetPrinterW(printer_, 2, nullptr, 0, &cb);
  EXPECT_GT(cb, 0u);

  CCVBidiAutoConfig missing;
  lstrcpynW(missing.m_szPrinterName, u"No Such Printer", 256);
  EXPECT_FALSE(missing.BOpenPrinterForBidi());
  EXPECT_EQ(missing.m_hPrinter, nullptr);
}

TEST_F(DeviceUpdateTest, TheConnectionTestAsksTheDevice) {
  DWORD flags = 0;
  ASSERT_TRUE(config_.BRegisterComponents(&flags));
  EXPECT_TRUE(config_.BTestDeviceConnection());
  device_.SetState("silent = 1\n");
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(config_.BTestDeviceConnection());
  // A bound against a hang only: the time-out is the session's.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  config_.BUnregisterComponents(flags);
  // Without the component no session can be made.
  EXPECT_FALSE(config_.BTestDeviceConnection());
}

TEST_F(DeviceUpdateTest, TheCommunicationErrorBoxTellsTheUser) {
  cvx::testing::TakeMessageBoxes();
  lstrcpynW(config_.m_szPrinterName, kPrinter, 256);
  EXPECT_TRUE(config_.BShowCommunicationError());
  auto boxes = cvx::testing::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].owner, nullptr);
  EXPECT_EQ(boxes[0].text, u"This command could not be completed because a printer communication error occurred.");
  EXPECT_EQ(boxes[0].caption, u"For Your Information");
  EXPECT_EQ(boxes[0].type & MB_ICONMASK, UINT(MB_ICONERROR));
  // Without a printer to take the strings from there is no box.
  lstrcpynW(config_.m_szPrinterName, u"No Such Printer", 256);
  EXPECT_FALSE(config_.BShowCommunicationError());
  EXPECT_TRUE(cvx::testing::TakeMessageBoxes().empty());
}

// The sample printer's own sheets: an update stored for the printer is
// applied when the printer properties open, and kept when they close with
// OK, as the printer's installable options.
class DeviceSheetTest : public DeviceUpdateTest {
 protected:
  void SetUp() override {
    DeviceUpdateTest::SetUp();
    classKeys_ = ClassKeys();
    // The sheets run on the test's thread as on a window's thread, whose
    // apartment is the sheet's to choose (the spooler's bidi queries take a
    // single-threaded one).
    CoUninitialize();
  }
  void TearDown() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    DeviceUpdateTest::TearDown();
  }
  const std::set<std::u16string>& ClassKeysAtStart() const { return classKeys_; }
  std::set<std::u16string> classKeys_;
  std::vector<std::string> MoreModules() override { return {"unidrvui", "cvxui", "cvxuires", "cvxprocessor"}; }
  std::string Property(const char* feature) {
    std::string option;
    cvx::spooler::GetPrinterProperty(kPrinter, feature, &option);
    return option;
  }
  // The printer properties opened and closed with OK; the rows their item
  // page showed (hidden items left out), by name. `act` works on the page
  // first.
  // With a picture's name the sheet is written there (the pictures folder).
  std::map<std::u16string, cvx::testing::OptItemRow> PrinterSheetRows(const std::function<void(HWND)>& act = {},
                                                                       const std::string& picture = "") {
    std::map<std::u16string, cvx::testing::OptItemRow> rows;
    cvx::testing::PushModalScript([&](HWND sheet) {
      HWND tree = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
      if (act) act(tree);
      for (const auto& row : cvx::testing::OptItemRows(tree)) rows[row.name] = row;
      if (!picture.empty()) {
        const std::string png = cvxtest::BuildLibDir() + "/../pictures/" + picture;
        std::filesystem::create_directories(std::filesystem::path(png).parent_path());
        EXPECT_TRUE(cvx::testing::SaveWindowPicture(sheet, png)) << png;
      }
      cvx::testing::PressSheetButton(sheet, PSBTN_OK);
    });
    EXPECT_TRUE(PrinterProperties(nullptr, printer_));
    return rows;
  }
};

TEST_F(DeviceSheetTest, TheNextPrinterSheetSelectsTheInstallableOptionsTheDeviceReported) {
  ASSERT_EQ(cvx::spooler::SetPrinterProperties(printer_, {{"DuplexUnit", "NOTINSTALLED"}, {"Tray2", "NOTINSTALLED"}}),
            DWORD(ERROR_SUCCESS));
  std::ifstream in(cvxtest::SourceDir() + "/models/device/office.state");
  std::string state((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(state.empty());
  device_.SetState(state);
  // The update with the sample's own helper document.
  CCVXmlRules rules;
  LPWSTR path = nullptr;
  ASSERT_TRUE(CCVCommon::BGetDriverFilePath(printer_, &path, u"cvxoffice.xml"));
  ASSERT_TRUE(rules.BOpen(path));
  LocalFree(path);
  config_.BSetRulesObject(&rules);
  ASSERT_TRUE(config_.BUpdateFromDevice(FALSE));
  EXPECT_EQ(config_.m_dwStatus, 3u);

  cvx::testing::PushModalScript([&](HWND sheet) { cvx::testing::PressSheetButton(sheet, PSBTN_OK); });
  EXPECT_TRUE(PrinterProperties(nullptr, printer_));
  const std::pair<const char*, const char*> expected[] = {
      {"Memory", "256MB"},
      {"DuplexUnit", "INSTALLED"},
      {"PrinterHardDisk", "INSTALLED"},
      {"Tray2", "INSTALLED"},
      {"OptionalPaperSources", "Tray3_500"},
      {"AccessoryOutputBins", "MBM3Mailbox"},
      {"CVPunchUnitType", "CV3HolePunch"},
      {"CVPostInsertionKit", "INSTALLED"},
  };
  for (auto [feature, option] : expected) EXPECT_EQ(Property(feature), option) << feature;
  DWORD v = 9;
  EXPECT_TRUE(ReadDword(u"DevSetUpdate", &v));
  EXPECT_EQ(v, 0u);
  EXPECT_EQ(ReadMulti(u"UserDefinedMedia"), (std::vector<std::u16string>{u"Letterhead Plus", u"Recycled Light"}));
  EXPECT_EQ(ReadMulti(u"OutputBinNames"), (std::vector<std::u16string>{u"Top Bin", u"Left Bin"}));

  // Opened again, with nothing new from the device, the sheet keeps what the
  // user chose since.
  ASSERT_EQ(cvx::spooler::SetPrinterProperties(printer_, {{"Memory", "64MB"}}), DWORD(ERROR_SUCCESS));
  cvx::testing::PushModalScript([&](HWND sheet) { cvx::testing::PressSheetButton(sheet, PSBTN_OK); });
  EXPECT_TRUE(PrinterProperties(nullptr, printer_));
  EXPECT_EQ(Property("Memory"), "64MB");
}

TEST_F(DeviceSheetTest, ChoosingAutomaticConfigurationAsksTheDeviceAndKeepsThePreviousChoice) {
  ASSERT_EQ(cvx::spooler::SetPrinterProperties(printer_, {{"DuplexUnit", "NOTINSTALLED"}, {"Memory", "16MB"}}),
            DWORD(ERROR_SUCCESS));
  std::ifstream in(cvxtest::SourceDir() + "/models/device/office.state");
  std::string state((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  device_.SetState(state);
  auto configure = [&](bool* chosen) {
    cvx::testing::PushModalScript([chosen](HWND sheet) {
      HWND tree = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
      // The option acts as a command: the item goes back to what it showed.
      *chosen = cvx::testing::ChooseOptItem(tree, u"Automatic Configuration", u"Installed");
      cvx::testing::PressSheetButton(sheet, PSBTN_OK);
    });
    EXPECT_TRUE(PrinterProperties(nullptr, printer_));
  };
  bool chosen = true;
  configure(&chosen);
  EXPECT_FALSE(chosen);
  EXPECT_EQ(Property("AutoConfiguration"), "NOTINSTALLED");
  EXPECT_EQ(Property("Memory"), "256MB");
  EXPECT_EQ(Property("DuplexUnit"), "INSTALLED");
  EXPECT_EQ(Property("AccessoryOutputBins"), "MBM3Mailbox");
  DWORD v = 0;
  EXPECT_TRUE(ReadDword(u"ACXStatus", &v));
  EXPECT_EQ(v, 3u);
  EXPECT_TRUE(cvx::testing::TakeMessageBoxes().empty());
  EXPECT_EQ(ClassKeysAtStart(), ClassKeys());

  // A device that answers nothing: the user is told, nothing changes, and
  // the sheet is back within the time-out.
  device_.SetState("silent = 1\n");
  ASSERT_EQ(cvx::spooler::SetPrinterProperties(printer_, {{"Memory", "16MB"}}), DWORD(ERROR_SUCCESS));
  auto start = std::chrono::steady_clock::now();
  configure(&chosen);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(Property("Memory"), "16MB");
  auto boxes = cvx::testing::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"This command could not be completed because a printer communication error occurred.");
  EXPECT_TRUE(ReadDword(u"ACXStatus", &v));
  EXPECT_EQ(v, 1u);
}

// A device that does not give its model cannot be configured through the
// component: the spooler's answers still set the duplex unit and tray 2.
TEST_F(DeviceSheetTest, WithoutTheComponentsAnswersTheSpoolersAnswersSetDuplexUnitAndTray2) {
  ASSERT_EQ(cvx::spooler::SetPrinterProperties(printer_, {{"DuplexUnit", "NOTINSTALLED"}, {"Tray2", "NOTINSTALLED"}}),
            DWORD(ERROR_SUCCESS));
  struct Case {
    const char* state;
    const char* duplex;
    const char* tray2;
  } cases[] = {
      {"duplex = 1\ntray1 = 100, MP TRAY\ntray2 = 500, CASSETTE\n", "INSTALLED", "INSTALLED"},
      {"tray1 = 100, MP TRAY\n", "NOTINSTALLED", "NOTINSTALLED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    device_.SetState(c.state);
    PrinterSheetRows([](HWND tree) {
      EXPECT_FALSE(cvx::testing::ChooseOptItem(tree, u"Automatic Configuration", u"Installed"));
    });
    EXPECT_EQ(Property("DuplexUnit"), c.duplex);
    EXPECT_EQ(Property("Tray2"), c.tray2);
    EXPECT_TRUE(cvx::testing::TakeMessageBoxes().empty());
    DWORD v = 0;
    EXPECT_TRUE(ReadDword(u"ACXStatus", &v));
    EXPECT_EQ(v, 3u);
  }
}

// The printer sheet shows the cartridge configuration the pen status names,
// greyed while the printer configures its cartridges itself; by hand the
// user's choice stays and can be changed; without an answer the
// configuration is the user's and automatic configuration is not offered.
TEST_F(DeviceSheetTest, CartridgeRowsFollowThePenStatus) {
  struct Case {
    const char* state;
    const char* configure;  // before
    const char16_t* configureShown;
    bool configureDisabled;
    const char16_t* option;
    bool optionDisabled;
  } cases[] = {
      {"pen_status = 4\n", "TRUE", u"Automatic", false, u"Black", true},
      {"pen_status = 2\n", "TRUE", u"Automatic", false, u"Tri-color", true},
      {"pen_status = 4\n", "FALSE", u"Manual", false, u"Black and Tri-color", false},
      {"pen_status = 0\n", "TRUE", u"Manual", true, u"Black and Tri-color", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.state) + c.configure);
    ASSERT_EQ(cvx::spooler::SetPrinterProperties(printer_, {{"CVConfigureCartridge", c.configure},
                                                            {"CVConfigureCartridgeOption", "BlackTriColorCartridge"}}),
              DWORD(ERROR_SUCCESS));
    device_.SetState(c.state);
    auto rows = PrinterSheetRows({}, c.configureShown == std::u16string(u"Automatic") && c.option == std::u16string(u"Black")
                                         ? "cvxui_printer_sheet_cartridges.png"
                                         : "");
    ASSERT_EQ(rows.count(u"Configure Print Cartridges"), 1u);
    ASSERT_EQ(rows.count(u"Print Cartridge Configuration"), 1u);
    EXPECT_EQ(rows[u"Configure Print Cartridges"].value, c.configureShown);
    EXPECT_EQ(rows[u"Configure Print Cartridges"].disabled, c.configureDisabled);
    EXPECT_EQ(rows[u"Print Cartridge Configuration"].value, c.option);
    EXPECT_EQ(rows[u"Print Cartridge Configuration"].disabled, c.optionDisabled);
  }
  // what the sheet showed is what it kept
  EXPECT_EQ(Property("CVConfigureCartridge"), "FALSE");
}

// A printer whose driver has neither the component installer nor the
// device-id configuration cannot be configured from its device: the sheet
// does not offer it. With the installer it does.
class DeviceSheetNoInstallerTest : public DeviceSheetTest {
 protected:
  bool WithInstaller() override { return false; }
  std::vector<std::string> RemovedFeatures() override { return {"CVEnableDeviceIDACX"}; }
};

TEST_F(DeviceSheetTest, AutomaticConfigurationIsOfferedWithTheInstaller) {
  EXPECT_EQ(PrinterSheetRows().count(u"Automatic Configuration"), 1u);
}

TEST_F(DeviceSheetNoInstallerTest, AutomaticConfigurationIsNotOfferedWithoutAWayToTheDevice) {
  auto rows = PrinterSheetRows();
  EXPECT_EQ(rows.count(u"Automatic Configuration"), 0u);
  EXPECT_EQ(rows.count(u"Configure Print Cartridges"), 1u);  // the sheet's other items are there
}

}  // namespace
}  // namespace device_update_test
