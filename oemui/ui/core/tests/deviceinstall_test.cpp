// A new printer on a device's connection: the printer's initialisation runs
// the component installer the driver ships, updates the stored device
// answers once and takes the serial number from the status text the device
// reports; the simulated printer stands in for the device.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/base/paths.h"
#include "platform/testing.h"
#include "platform/windows.h"
#include "oemui/ui/core/tests/device_components.h"
#include "testsupport/sample_printer.h"
#include "testsupport/simulated_printer.h"

namespace {

constexpr const char16_t* kNetPrinter = u"CVX Net";
constexpr const char16_t* kNetPort = u"127.0.0.1:9100";

constexpr const char* kAnsweringDevice =
    "model = CVX Office 5000\n"
    "memory_kb = 262144\n"
    "duplex = 1\n"
    "status = MFG:X;SN:CN1234;VSTATUS:00008001\n";

class DeviceInstallTest : public cvxtest::SystemFolderTest {
 protected:
  void SetUp() override {
    SystemFolderTest::SetUp();
    MakeDirs("scratch");
    ASSERT_NO_FATAL_FAILURE(cvxtest::PlaceDeviceComponentsInTheSystemDirectory());
    cvx::testing::SetDeviceTimeout(300, 0);
  }
  void TearDown() override {
    if (printer_ != nullptr) ClosePrinter(printer_);
    cvx::testing::SetDeviceTimeout(0);
    device_.Stop();
    SystemFolderTest::TearDown();
  }
  // Installs the printer (its initialisation runs on the way), with or
  // without the component installer among the driver's files.
  void Install(bool withInstaller) {
    cvxtest::SamplePrinterSetup setup;
    setup.printerName = kNetPrinter;
    setup.port = kNetPort;
    for (const char* m : {"unidrvui", "cvxui", "cvxstrings", "cvxuires", "cvxprocessor"})
      setup.modules.push_back(cvxtest::BuildLibDir() + "/" + m + ".so");
    if (withInstaller) setup.modules.push_back(cvxtest::BuildLibDir() + "/cvxioinst.so");
    std::u16string driver;
    ASSERT_EQ(cvxtest::InstallSamplePrinter(setup, Native("scratch"), &driver), "");
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kNetPrinter), &printer_, &access));
  }
  std::u16string Text(const char16_t* value) {
    WCHAR sz[256] = {};
    DWORD type = 0, cb = 0;
    if (GetPrinterDataW(printer_, const_cast<LPWSTR>(value), &type, reinterpret_cast<LPBYTE>(sz), sizeof sz - 2,
                        &cb) != ERROR_SUCCESS)
      return u"<missing>";
    return sz;
  }
  DWORD PrinterDword(const char16_t* value) {
    DWORD v = 0xFFFFFFFF, type = 0, cb = 0;
    GetPrinterDataW(printer_, const_cast<LPWSTR>(value), &type, reinterpret_cast<LPBYTE>(&v), sizeof v, &cb);
    return v;
  }
  // A per-user device answer of the printer (its settings tree is named by
  // the GUID the initialisation made).
  std::u16string UserKey() {
    WCHAR guid[64] = {};
    DWORD type = 0, cb = 0;
    GetPrinterDataExW(printer_, u"CVPresetRoot", u"CVRestrictedUserGuid", &type, reinterpret_cast<LPBYTE>(guid),
                      sizeof guid - 2, &cb);
    return std::u16string(u"Software\\Corvane\\") + guid + u"\\CVBIDIInfo";
  }
  DWORD UserDword(const char16_t* value) {
    DWORD v = 0xFFFFFFFF, cb = sizeof v;
    RegGetValueW(HKEY_CURRENT_USER, UserKey().c_str(), value, RRF_RT_REG_DWORD, nullptr, &v, &cb);
    return v;
  }
  std::u16string UserText(const char16_t* value) {
    WCHAR sz[256] = {};
    DWORD cb = sizeof sz;
    if (RegGetValueW(HKEY_CURRENT_USER, UserKey().c_str(), value, RRF_RT_REG_SZ, nullptr, sz, &cb) != ERROR_SUCCESS)
      return u"<missing>";
    return sz;
  }

  cvxtest::SimulatedPrinter device_;
  HANDLE printer_ = nullptr;
};

TEST_F(DeviceInstallTest, ANewPrinterInstallsTheComponentsAndAsksTheDeviceOnce) {
  ASSERT_TRUE(device_.Start(kAnsweringDevice));
  cvxtest::PointPortAt(kNetPort, device_.port());
  Install(true);
  EXPECT_EQ(Text(u"SerialNumber"), u"CN1234");
  EXPECT_EQ(PrinterDword(u"AutoConfigComponents"), 5u);  // the installer ran
  EXPECT_EQ(UserDword(u"ACXStatus"), 3u);                // the device named its model
  EXPECT_EQ(UserText(u"MODEL_NAME"), u"CVX Office 5000");
  // the printer sheet the defaults capture opens has applied the answers
  EXPECT_EQ(UserDword(u"DevSetUpdate"), 0u);
}

TEST_F(DeviceInstallTest, WithoutTheInstallerNothingIsRegisteredButTheSerialNumberArrives) {
  ASSERT_TRUE(device_.Start(kAnsweringDevice));
  cvxtest::PointPortAt(kNetPort, device_.port());
  Install(false);
  EXPECT_EQ(Text(u"SerialNumber"), u"CN1234");
  EXPECT_EQ(PrinterDword(u"AutoConfigComponents"), 0xFFFFFFFFu);
  EXPECT_EQ(UserDword(u"ACXStatus"), 0xFFFFFFFFu);
}

TEST_F(DeviceInstallTest, ADeviceThatDoesNotAnswerLeavesTheSerialNumberOut) {
  // nobody on the port: the installer still runs, the update finds no device
  cvxtest::PointPortAt(kNetPort, 9);
  Install(true);
  EXPECT_EQ(Text(u"SerialNumber"), u"<missing>");
  EXPECT_EQ(PrinterDword(u"AutoConfigComponents"), 5u);
  EXPECT_EQ(UserDword(u"ACXStatus"), 1u);
}

}  // namespace
