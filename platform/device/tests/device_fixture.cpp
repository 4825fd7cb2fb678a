/*
 * Builds and removes the surroundings of the device tests: a queue, a simulated printer behind its
 * port, and the registered COM classes. SetUp's order matters: the printer must run before the
 * port can be pointed at its port number. Tests release the sessions and requests they are handed.
 */
#include "platform/device/tests/device_fixture.h"

namespace device_test {

void DeviceTest::SetUp() {
  SystemFolderTest::SetUp();
  scratch_ = Native("scratch");
  MakeDirs("scratch");
  cvxtest::SamplePrinterSetup setup;
  setup.printerName = kNetPrinter;
  setup.port = kNetPort;
  ASSERT_EQ(cvxtest::InstallSamplePrinter(setup, scratch_, &driver_), "");
  ASSERT_TRUE(printer_.Start(kOfficeDevice));
  cvxtest::PointPortAt(kNetPort, printer_.port());
  // A short wait without retries keeps tests with a silent device quick.
  cvx::testing::SetDeviceTimeout(300, 0);
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  ASSERT_EQ(cvxtest::RegisterDeviceComponents(), S_OK);
}

void DeviceTest::TearDown() {
  CoUninitialize();
  cvx::testing::SetDeviceTimeout(0);
  printer_.Stop();
  SystemFolderTest::TearDown();
}

HRESULT DeviceTest::RegisterModule(const std::string& name, bool unregister) {
  std::u16string path;
  // Widens byte by byte, which suits plain ASCII paths.
  for (char c : cvxtest::BuildLibDir() + "/" + name + ".so") path += static_cast<char16_t>(c);
  HMODULE module = LoadLibraryW(path.c_str());
  if (!module) return E_FAIL;
  using Fn = HRESULT (*)();
  auto fn = reinterpret_cast<Fn>(GetProcAddress(module, unregister ? "DllUnregisterServer" : "DllRegisterServer"));
  // Runs before FreeLibrary, as the function lives in the module; a missing export gives E_FAIL.
  HRESULT hr = fn ? fn() : E_FAIL;
  FreeLibrary(module);
  return hr;
}

ICVDeviceSession* DeviceTest::NewSession() {
  ICVDeviceSession* s = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_CVDeviceSession, nullptr, CLSCTX_ALL, IID_ICVDeviceSession,
                             reinterpret_cast<void**>(&s)),
            S_OK);
  return s;
}

ICVOidRequest* DeviceTest::NewRequest() {
  ICVOidRequest* r = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_CVOidRequest, nullptr, CLSCTX_ALL, IID_ICVOidRequest,
                             reinterpret_cast<void**>(&r)),
            S_OK);
  return r;
}

}  // namespace device_test
