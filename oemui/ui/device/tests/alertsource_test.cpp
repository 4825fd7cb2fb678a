// The device alerts behind the plug-in object: its status set-up finds the
// device's alert source, its refresh checks the simulated printer through
// the sample's rules and pushes the texts into an alert window on a page.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "oemui/ui/core/oemui.h"
#include "oemui/ui/core/statusalerts.h"
#include "oemui/ui/device/alertmanager.h"
#include "oemui/ui/device/alertsource.h"
#include "oemui/ui/device/alertwnd.h"
#include "oemui/ui/device/tests/alert_page.h"
#include "oemui/ui/rules/tests/rules_sheet.h"
#include "platform/base/paths.h"
#include "platform/testing.h"
#include "platform/windows.h"
#include "testsupport/sample_printer.h"
#include "testsupport/simulated_printer.h"

namespace alert_source_test {
namespace {

// This name installs and opens the printer and also reaches the sheet. The test's expected
// maintenance command repeats it as literal text, so both must change together.
constexpr const char16_t* kPrinter = u"CVX Net";
constexpr const char16_t* kPort = u"127.0.0.1:9100";

// Builds one line of the device state, newline included, so calls can be joined: rest
// "1.4.1.3.1.0" with value "int:2" ends in "1.4.1.3.1.0 = int:2".
std::string Oid(const std::string& rest, const std::string& value) {
  return "oid.1.3.6.1.4.1.32473.2.3.9.4.2." + rest + " = " + value + "\n";
}

// Runs the plug-in object against a simulated device: SetUp installs the printer, redirects its
// port, and writes the registry values before creating the object; TearDown releases the object
// first and stops the device near the end.
class AlertSourceTest : public cvxtest::SystemFolderTest {
 protected:
  void SetUp() override {
    SystemFolderTest::SetUp();
    MakeDirs("scratch");
    cvxtest::SamplePrinterSetup setup;
    setup.printerName = kPrinter;
    setup.port = kPort;
    for (const char* m : {"unidrvui", "cvxui", "cvxstrings", "cvxuires"})
      setup.modules.push_back(cvxtest::BuildLibDir() + "/" + m + ".so");
    std::u16string driver;
    // An empty string means success, so a failed install prints its reason.
    ASSERT_EQ(cvxtest::InstallSamplePrinter(setup, Native("scratch"), &driver), "");
    // Plain paper in tray 2, which the printer uses; both cartridges low;
    // the printer asks for maintenance.
    ASSERT_TRUE(device_.Start("roll1 = 2, 101, Corvane, Tray 1, 1, 6120\n"
                              "roll2 = 2, 101, Corvane, Tray 2, 1, 6120\n" +
                              Oid("1.4.1.3.1.0", "int:2") + Oid("1.4.1.5.1.0", "hex:03") +
                              Oid("1.4.1.5.2.0", "int:2")));
    // Comes after Start because the port number is read from the running device.
    cvxtest::PointPortAt(kPort, device_.port());
    cvx::testing::SetDeviceTimeout(300, 0);
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ASSERT_EQ(cvxtest::RegisterDeviceComponents(), S_OK);
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &printer_, &access));
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, CV_UTILITY_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    // 14 bytes are the six letters of ACTIVE and the terminating zero, two bytes each; another
    // text needs another size.
    RegSetValueExW(h, u"Status", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"ACTIVE"), 14);
    RegCloseKey(h);
    const std::u16string program = u"C:\\CV\\cvchroma.exe";
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, CV_CHROMA_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    // The size counts the terminating zero: 18 characters give (18 + 1) * 2 = 38 bytes.
    RegSetValueExW(h, u"RunCD", 0, REG_SZ, reinterpret_cast<const BYTE*>(program.c_str()),
                   DWORD((program.size() + 1) * 2));
    RegCloseKey(h);
    cvx::testing::ResetShell();
    // Must be in place before the test calls BSetupStatusAlerts, which gets its alert source
    // through this factory.
    VSetStatusAlertSourceFactory(MakeDeviceAlertSource);
    ui_ = new CCVOemUI();
  }
  void TearDown() override {
    // TearDown also runs when an assertion ends SetUp early, so the object may not exist yet.
    if (ui_ != nullptr) {
      // The parameter came from the test body's local sheet, which is already destroyed here;
      // clearing it keeps Release from seeing a dangling pointer.
      ui_->m_UIContext.m_pOEMUIParam = nullptr;
      ui_->Release();
    }
    if (printer_) ClosePrinter(printer_);
    CoUninitialize();
    cvx::testing::SetDeviceTimeout(0);
    cvx::testing::ResetShell();
    device_.Stop();
    SystemFolderTest::TearDown();
  }

  cvxtest::SimulatedPrinter device_;
  HANDLE printer_ = nullptr;
  CCVOemUI* ui_ = nullptr;
};

TEST_F(AlertSourceTest, TheRefreshFillsThePagesAlertWindow) {
  // The last number picks the option: MediaType at 1 asks for CV_PHOTO_GLOSSY while plain paper is
  // loaded, which produces the mismatch checked below.
  rulestest::RulesSheet sheet({
      {"CVAlerts", rulestest::Options({u"FALSE", u"TRUE"}), 0, 1},
      {"AutoConfiguration", rulestest::Options({u"NOTINSTALLED", u"INSTALLED"}), 0, 1},
      {"MediaType", rulestest::Options({u"PLAIN", u"CV_PHOTO_GLOSSY"}), 0, 1},
      {"InputBin", rulestest::Options({u"FORMSOURCE", u"Tray2"}), 0, 0},
  });
  sheet.Printer(printer_, kPrinter);
  ui_->m_UIContext.m_pOEMUIParam = sheet.Param();
  ui_->m_UIContext.m_pUIState = &ui_->m_UIContext.m_UIState;
  sheet.pub_.dmPaperSize = DMPAPER_LETTER;
  const std::u16string xml = cvx::base::WindowsPath(cvxtest::SourceDir() + "/models/office/cvxoffice.xml");
  ASSERT_TRUE(ui_->m_XmlRules.BOpen(xml.c_str()));
  ASSERT_TRUE(ui_->BSetupStatusAlerts());

  alerttest::AlertPage page;
  CCVAlertWnd wnd;
  wnd.VSetClassName(u"CVAlertWnd_road");
  const RECT rc = page.TakePlaceholder(12, 12, 412, 140);
  // Without a resource module the icons are the system's stock ones, the warning before the error;
  // this order matches the iIcon values, 0 for a warning.
  ASSERT_TRUE(wnd.BCreate(page.hwnd(), page.instance(), nullptr, IDI_WARNING, IDI_ERROR, &rc));
  CCVAlertWndListener listener(&wnd);
  // Added before the refresh, so that the refresh has a window to push its lines into.
  ASSERT_TRUE(ui_->BAddStatusListener(&listener));
  ASSERT_TRUE(ui_->BRefreshMediaStatus(FALSE));

  // The record the check was given, and what it found: the media mismatch
  // first (an error), then the printer's own alerts.
  const CCVBidiMediaStatus& s = ui_->m_MediaStatus;
  // 3 is the sample's id for CV_PHOTO_GLOSSY, and 1 is the media id given for tray 2 in SetUp.
  EXPECT_EQ(s.mediaText, u"3");
  EXPECT_EQ(s.loadedMediaType, u"1");
  ASSERT_EQ(s.slots.Size(), 3u);
  EXPECT_EQ(s.slots[0].dwKind, 1u);
  EXPECT_EQ(s.slots[0].ids, std::vector<int>{CV_ALERT_ID_WRONG_MEDIA});
  EXPECT_EQ(s.slots[1].ids, (std::vector<int>{7430, 7431, 7432}));
  EXPECT_EQ(s.slots[2].dwKind, 4u);
  // Stops the test on null, since the next line builds a string from this pointer.
  ASSERT_NE(s.slots[2].pszLink, nullptr);
  EXPECT_EQ(std::u16string(s.slots[2].pszLink), u"\"C:\\CV\\cvchroma.exe\" \"-maintenance\" \"CVX Net\"");

  // The window holds the lines the plug-in object made of them; the
  // maintenance line is a link that starts its command.
  const auto& items = wnd.Items();
  // Guards the index below: with fewer than two items, the unsigned size() - 2 would wrap around.
  ASSERT_GE(items.size(), 2u);
  const CCVAlertWnd::Item& composite = items[items.size() - 2];
  const CCVAlertWnd::Item& link = items.back();
  // Searches for the text instead of comparing the whole line, so the number in front of it does
  // not matter.
  EXPECT_NE(composite.numbered.find(u"Low on ink: Black cartridge-Color cartridge."), std::u16string::npos);
  EXPECT_EQ(composite.iIcon, 0);
  EXPECT_NE(link.numbered.find(u"The printer needs maintenance."), std::u16string::npos);
  EXPECT_EQ(link.iIcon, 2);
  // Carries out any pending paint before the link's rectangle is read for the click.
  UpdateWindow(wnd.HGetWindow());
  const LPARAM at = MAKELPARAM((link.textRect.left + link.textRect.right) / 2,
                               (link.textRect.top + link.textRect.bottom) / 2);
  // Press and release at the same point make the click; SendMessageW returns only after the window
  // has handled each, so the recorded calls can be read straight away.
  SendMessageW(wnd.HGetWindow(), WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(wnd.HGetWindow(), WM_LBUTTONUP, 0, at);
  const auto calls = cvx::testing::TakeShellCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].function, "CreateProcessW");
  ASSERT_GE(calls[0].args.size(), 2u);
  // The second argument of CreateProcessW is the command line, which must be the slot's link
  // unchanged.
  EXPECT_EQ(calls[0].args[1], std::u16string(s.slots[2].pszLink));
}

}  // namespace
}  // namespace alert_source_test
