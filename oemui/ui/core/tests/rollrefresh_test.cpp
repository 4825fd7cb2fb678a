// What the rolls of a printer on a device's connection hold, as the printer
// sheet shows it: the sheet asks the device when automatic configuration is
// on (and on the installation's own sheet), and the roll values, the
// installed-roll choice and the roll items follow the answers; a device
// that cannot be asked leaves the values "unknown". The simulated printer
// stands in for the device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "oemui/ui/core/oemui.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/spooler/printerprops.h"
#include "platform/testing.h"
#include "platform/windows.h"
#include "oemui/ui/core/tests/device_components.h"
#include "testsupport/sample_printer.h"
#include "testsupport/simulated_printer.h"

namespace roll_refresh_test {
namespace {

constexpr const char16_t* kPrinter = u"CVX Net";
constexpr const char16_t* kPort = u"127.0.0.1:9100";

// Rolls 1 and 2 loaded (size codes 32766 and 101), roll 3 installed but
// empty; "vendor name" makes a roll's name.
constexpr const char* kRollDevice =
    "model = CVX Office 5000\n"
    "roll1 = 2, 32766, Acme, Bond 80, 1, 17280\n"
    "roll2 = 2, 101, Acme, Clear Film, 2, 21700\n"
    "roll3 = 2, 0, , , 0, 0\n";

class RollRefreshTest : public cvxtest::SystemFolderTest {
 protected:
  void SetUp() override {
    SystemFolderTest::SetUp();
    MakeDirs("scratch");
    ASSERT_NO_FATAL_FAILURE(cvxtest::PlaceDeviceComponentsInTheSystemDirectory());
    cvx::testing::SetDeviceTimeout(300, 0);
    ASSERT_TRUE(device_.Start(kRollDevice));
    cvxtest::PointPortAt(kPort, device_.port());
    cvxtest::SamplePrinterSetup setup;
    setup.printerName = kPrinter;
    setup.port = kPort;
    for (const char* m : {"unidrvui", "cvxui", "cvxstrings", "cvxuires", "cvxprocessor", "cvxioinst"})
      setup.modules.push_back(cvxtest::BuildLibDir() + "/" + m + ".so");
    std::u16string driver;
    ASSERT_EQ(cvxtest::InstallSamplePrinter(setup, Native("scratch"), &driver), "");
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &printer_, &access));
  }
  void TearDown() override {
    if (printer_ != nullptr) ClosePrinter(printer_);
    cvx::testing::SetDeviceTimeout(0);
    device_.Stop();
    SystemFolderTest::TearDown();
  }

  std::string Property(const char* feature) {
    std::string option;
    cvx::spooler::GetPrinterProperty(kPrinter, feature, &option);
    return option;
  }
  void Set(std::vector<cvx::spooler::PrinterProperty> settings) {
    ASSERT_EQ(cvx::spooler::SetPrinterProperties(printer_, settings), DWORD(ERROR_SUCCESS));
  }
  // Opens the printer properties, notes the rows of every page and presses OK.
  std::vector<cvx::testing::OptItemRow> OpenPrinterSheet() {
    std::vector<cvx::testing::OptItemRow> rows;
    cvx::testing::PushModalScript([&](HWND sheet) {
      auto pages = cvx::testing::SheetPages(sheet);
      for (int i = 0; i < (int)pages.size(); i++) {
        if (!cvx::testing::SelectSheetPage(sheet, i)) continue;
        HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
        for (const auto& row : cvx::testing::OptItemRows(page)) rows.push_back(row);
      }
      cvx::testing::PressSheetButton(sheet, PSBTN_OK);
    });
    EXPECT_TRUE(PrinterProperties(nullptr, printer_));
    return rows;
  }
  // The printer's per-user settings tree (named by the GUID the
  // initialisation made).
  std::u16string UserKey() {
    WCHAR guid[64] = {};
    DWORD type = 0, cb = 0;
    GetPrinterDataExW(printer_, u"CVPresetRoot", u"CVRestrictedUserGuid", &type, reinterpret_cast<LPBYTE>(guid),
                      sizeof guid - 2, &cb);
    return std::u16string(u"Software\\Corvane\\") + guid + u"\\CVBIDIInfo";
  }
  std::u16string UserText(const std::u16string& value) {
    WCHAR sz[256] = {};
    DWORD cb = sizeof sz;
    if (RegGetValueW(HKEY_CURRENT_USER, UserKey().c_str(), value.c_str(), RRF_RT_REG_SZ, nullptr, sz, &cb) !=
        ERROR_SUCCESS)
      return u"<missing>";
    return sz;
  }
  DWORD UserDword(const char16_t* value) {
    DWORD v = 0xFFFFFFFF, cb = sizeof v;
    RegGetValueW(HKEY_CURRENT_USER, UserKey().c_str(), value, RRF_RT_REG_DWORD, nullptr, &v, &cb);
    return v;
  }
  std::u16string PrinterText(const std::u16string& value) {
    std::u16string v = value;
    WCHAR sz[256] = {};
    DWORD type = 0, cb = 0;
    if (GetPrinterDataW(printer_, v.data(), &type, reinterpret_cast<LPBYTE>(sz), sizeof sz - 2, &cb) != ERROR_SUCCESS)
      return u"<missing>";
    return sz;
  }
  // The value as the roll items and the alerts read it: per user and as
  // printer data alike, or a note of the difference.
  std::u16string Roll(const std::u16string& value) {
    std::u16string user = UserText(value), printer = PrinterText(value);
    return user == printer ? user : user + u" / printer data " + printer;
  }
  void StoreRoll(const std::u16string& value, const std::u16string& text) {
    std::u16string v = value;
    const DWORD cb = DWORD((text.size() + 1) * sizeof(char16_t));
    ASSERT_EQ(SetPrinterDataW(printer_, v.data(), REG_SZ,
                              reinterpret_cast<LPBYTE>(const_cast<char16_t*>(text.c_str())), cb),
              DWORD(ERROR_SUCCESS));
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, UserKey().c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(h, v.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), cb);
    RegCloseKey(h);
  }

  cvxtest::SimulatedPrinter device_;
  HANDLE printer_ = nullptr;
};

TEST_F(RollRefreshTest, WithAutomaticConfigurationOnTheSheetShowsWhatTheRollsHold) {
  const std::u16string none = u"<missing>";
  struct Case {
    const char* autoConfiguration;
    const char* installed;  // the installed-roll choice afterwards
    std::u16string roll1, roll2, roll3;
  } cases[] = {
      // automatic configuration off: the sheet does not ask the device; the
      // two roll items it shows keep their own "Unknown"
      {"Off", "2Rolls", u"Unknown", u"Unknown", none},
      // all three rolls installed: the choice of index 1; roll 3 is empty
      {"On", "Roll1", u"Acme Bond 80", u"Acme Clear Film", u"Unloaded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.autoConfiguration);
    Set({{"AutoConfiguration", c.autoConfiguration}, {"InstalledRolls", "2Rolls"}});
    std::vector<cvx::testing::OptItemRow> rows = OpenPrinterSheet();
    EXPECT_EQ(Property("InstalledRolls"), c.installed);
    EXPECT_EQ(Roll(u"Roll1Name"), c.roll1);
    EXPECT_EQ(Roll(u"Roll2Name"), c.roll2);
    EXPECT_EQ(Roll(u"Roll3Name"), c.roll3);
    // the roll items of the sheet: the first roll's name item shows the
    // name the device gave
    auto header = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.name == u"Roll 1"; });
    ASSERT_NE(header, rows.end());
    ASSERT_NE(header + 1, rows.end());
    EXPECT_EQ(header[1].name, u"Name");
    EXPECT_EQ(header[1].value, c.roll1);
  }
}

// A device that does not answer: the rolls' values go back to "unknown",
// those of the numbered rolls the choice counts, or those of every roll the
// named choices list; a value of another roll stays.
TEST_F(RollRefreshTest, ADeviceThatCannotBeAskedLeavesTheRollsUnknown) {
  device_.SetState("silent = 1\n");
  const std::u16string kept = u"Kept";
  struct Case {
    const char* installed;
    std::vector<std::u16string> unknown;
  } cases[] = {
      {"2Rolls", {u"Roll1Name", u"Roll1Type", u"Roll1Width", u"Roll1CustomWidth", u"Roll2Name", u"Roll2CustomWidth"}},
      // every name of every option but "None": Sheet, Roll, Roll1, Roll2, ManualFeed
      {"Sheet_Roll", {u"SheetName", u"RollWidth", u"Roll1Name", u"Roll2Type", u"ManualFeedCustomWidth"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.installed);
    for (const std::u16string& v : c.unknown) StoreRoll(v, kept);
    StoreRoll(u"Roll3Name", kept);
    Set({{"AutoConfiguration", "On"}, {"InstalledRolls", c.installed}});
    OpenPrinterSheet();
    EXPECT_EQ(Property("InstalledRolls"), c.installed);
    for (const std::u16string& v : c.unknown) EXPECT_EQ(Roll(v), u"Unknown") << cvx::base::WideToUtf8(std::u16string_view(v));
    EXPECT_EQ(Roll(u"Roll3Name"), kept);
    EXPECT_EQ(UserDword(u"ACXStatus"), 1u);
  }
}

// The installation's own sheet (the printer not yet settled) with automatic
// configuration installed installs the components, asks the device and
// fills the rolls of the named choice it then makes.
TEST_F(RollRefreshTest, TheInstallationSheetAsksTheDeviceForTheNamedRolls) {
  Set({{"AutoConfiguration", "INSTALLED"}, {"InstalledRolls", "Sheet_Roll1_Roll2_ManualFeed"}});
  StoreRoll(u"RollName", u"Kept");
  DWORD one = 1;
  std::u16string complete = u"InstallationComplete";
  ASSERT_EQ(SetPrinterDataW(printer_, complete.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&one), sizeof one),
            DWORD(ERROR_SUCCESS));
  // the sheet ends itself while the installation runs
  EXPECT_TRUE(PrinterProperties(nullptr, printer_));
  // trays 1 to 3 are installed, so "Sheet_Roll" (tray 4 of the longer
  // choice is not); its parts are trays 1 and 2, and the longer choice's
  // parts trays 1 to 4, of which the device reports no fourth
  EXPECT_EQ(Property("InstalledRolls"), "Sheet_Roll");
  EXPECT_EQ(Roll(u"SheetName"), u"Acme Bond 80");
  EXPECT_EQ(Roll(u"RollName"), u"Acme Clear Film");
  EXPECT_EQ(Roll(u"Roll1Name"), u"Acme Clear Film");
  EXPECT_EQ(Roll(u"Roll2Name"), u"Unloaded");
  EXPECT_EQ(Roll(u"ManualFeedName"), u"<missing>");
  EXPECT_EQ(UserDword(u"ACXStatus"), 3u);
}

// The pages' refresh asks the device whatever automatic configuration is
// set to; the sheet set-up's refresh only while it is "On". (A core of the
// test's own answers the current options.)
std::map<std::string, std::string>* g_rollOptions = nullptr;

BOOL APIENTRY RollGetSetting(PVOID, PCSTR feature, PVOID out, DWORD cb, PDWORD needed, PDWORD count) {
  std::string value;
  if (g_rollOptions != nullptr && g_rollOptions->count(feature)) value = g_rollOptions->at(feature);
  if (value.empty()) return FALSE;
  *needed = (DWORD)value.size() + 1;
  if (count != nullptr) *count = 1;
  if (out == nullptr || cb < *needed) return FALSE;
  std::memcpy(out, value.c_str(), value.size() + 1);
  return TRUE;
}
BOOL APIENTRY RollUpdateSetting(PVOID, PVOID, DWORD, DWORD) { return TRUE; }

TEST_F(RollRefreshTest, ThePagesRefreshAsksTheDeviceEvenWithAutomaticConfigurationOff) {
  std::map<std::string, std::string> options = {{"AutoConfiguration", "Off"}, {"InstalledRolls", "2Rolls"}};
  g_rollOptions = &options;
  OEMUIPROCS procs{RollGetSetting, RollUpdateSetting};
  OEMUIOBJ obj{sizeof(OEMUIOBJ), &procs};
  std::u16string name = kPrinter;
  OEMCUIPPARAM param{};
  param.cbSize = sizeof param;
  param.poemuiobj = &obj;
  param.hPrinter = printer_;
  param.pPrinterName = name.data();
  CCVOemUI* ui = new CCVOemUI();
  ui->m_UIContext.m_pOEMUIParam = &param;
  ui->VAutoRefreshInstalledRolls();
  EXPECT_EQ(Roll(u"Roll1Name"), u"<missing>");
  ui->VRefreshInstalledRolls();
  EXPECT_EQ(Roll(u"Roll1Name"), u"Acme Bond 80");
  EXPECT_EQ(Roll(u"Roll2Name"), u"Acme Clear Film");
  ui->m_UIContext.m_pOEMUIParam = nullptr;
  ui->Release();
  g_rollOptions = nullptr;
}

}  // namespace
}  // namespace roll_refresh_test
