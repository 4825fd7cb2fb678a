/*
 * Puts a printer on a port that leads to a simulated device, and takes it down again. The device
 * is started before PointPortAt because the port is pointed at the number the running device
 * reports; the printer is opened last, once port, time-out and COM are ready.
 */
#include "testsupport/net_printer.h"

#include <gtest/gtest.h>

#include "platform/testing.h"
#include "platform/windows.h"

namespace cvxtest {

void NetPrinterTest::SetUp() {
  SystemFolderTest::SetUp();
  MakeDirs("scratch");
  SamplePrinterSetup setup;
  setup.printerName = kNetPrinter;
  setup.port = kNetPort;
  setup.modules = PackageModules();
  ASSERT_EQ(InstallSamplePrinter(setup, Native("scratch"), &driver_), "");
  ASSERT_TRUE(device_.Start(DeviceState()));
  PointPortAt(kNetPort, device_.port());
  cvx::testing::SetDeviceTimeout(300, 0);
  if (ComModel() != kNoCom) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, ComModel())));
    // Set before the registration is checked, so that TearDown still balances CoInitializeEx when
    // registering fails.
    comStarted_ = true;
    ASSERT_EQ(RegisterDeviceComponents(), S_OK);
  }
  std::u16string name = kNetPrinter;
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, &access));
}

void NetPrinterTest::TearDown() {
  if (printer_ != nullptr) ClosePrinter(printer_);
  printer_ = nullptr;
  if (comStarted_) {
    RegisterDeviceComponents(true);
    CoUninitialize();
    comStarted_ = false;
  }
  cvx::testing::SetDeviceTimeout(0);
  device_.Stop();
  SystemFolderTest::TearDown();
}

}  // namespace cvxtest
