// A system folder with the sample printer on a TCP port whose device is the
// simulated printer, the component modules registered, COM set up.
#pragma once

#include <string>

#include "platform/base/module.h"
#include "platform/com/com.h"
#include "platform/device/devicecomm.h"
#include "platform/testing.h"
#include "testsupport/sample_printer.h"
#include "testsupport/simulated_printer.h"

namespace device_test {

inline constexpr const char16_t* kNetPrinter = u"CVX Net";
inline constexpr const char16_t* kNetPort = u"127.0.0.1:9100";

// The device state most tests start from: the values a mid-range office
// printer reports.
inline constexpr const char* kOfficeDevice =
    "model = CVX Office 5000\n"
    "serial = SN0001\n"
    "memory_kb = 262144\n"
    "duplex = 1\n"
    "disk = 1\n"
    "tray1 = 100, MP TRAY\n"
    "tray2 = 500, CASSETTE\n"
    "tray3 = 500, LOWER CASSETTE\n"
    "console_language = 3\n"
    "pen_status = 5\n"
    "status = VSTATUS:0100000A000000000;SN:SN0001;\n";

class DeviceTest : public cvxtest::SystemFolderTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Loads a component module from the build and calls its DllRegisterServer.
  HRESULT RegisterModule(const std::string& name, bool unregister = false);
  ICVDeviceSession* NewSession();
  ICVOidRequest* NewRequest();

  cvxtest::SimulatedPrinter printer_;
  std::u16string driver_;
  std::string scratch_;
};

}  // namespace device_test
