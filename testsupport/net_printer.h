// A sample printer on a network port whose device is the simulated printer,
// for the tests of what the driver asks the device and learns from it.
#pragma once

#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "testsupport/sample_printer.h"
#include "testsupport/simulated_printer.h"
#include "testsupport/system_folder.h"

namespace cvxtest {

// "CVX Net" on the port 127.0.0.1:9100. SetUp installs the sample printer
// (with the modules PackageModules() names, native paths), starts the
// simulated printer on DeviceState(), points the port at it with a device
// time-out of 300 ms and opens the printer with full access (printer_).
// With a ComModel() COM is started in that model and the
// device-communication component's classes are registered. TearDown undoes
// it all, in the reverse order.
class NetPrinterTest : public SystemFolderTest {
 protected:
  static constexpr const char16_t* kNetPrinter = u"CVX Net";
  static constexpr const char16_t* kNetPort = u"127.0.0.1:9100";
  static constexpr DWORD kNoCom = 0xFFFFFFFF;

  void SetUp() override;
  void TearDown() override;
  virtual std::string DeviceState() const = 0;
  virtual std::vector<std::string> PackageModules() const { return {}; }
  virtual DWORD ComModel() const { return kNoCom; }

  HANDLE printer_ = nullptr;
  SimulatedPrinter device_;
  std::u16string driver_;  // the installed driver's name

 private:
  bool comStarted_ = false;
};

}  // namespace cvxtest
