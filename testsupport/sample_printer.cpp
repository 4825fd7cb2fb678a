#include "testsupport/sample_printer.h"

#include <filesystem>
#include <string>

#include "platform/base/codepage.h"
#include "platform/base/profile.h"
#include "platform/spooler/install.h"

namespace cvxtest {

std::string InstallSamplePrinter(const SamplePrinterSetup& setup, const std::string& scratch,
                                 std::u16string* driver) {
  namespace fs = std::filesystem;
  std::string model = SourceDir() + "/models/office";
  if (!setup.componentValues.empty()) {
    // a copy of the model whose component INI has the values asked for
    std::error_code ec;
    std::string copy = scratch + "/model";
    fs::create_directories(copy, ec);
    for (const auto& entry : fs::directory_iterator(model))
      fs::copy_file(entry.path(), copy + "/" + entry.path().filename().string(),
                    fs::copy_options::overwrite_existing, ec);
    std::u16string ini = cvx::base::Utf8ToWide(copy + "/CVXOFFICE.INI");
    for (const auto& [key, value] : setup.componentValues)
      WritePrivateProfileStringW(u"ComponentFiles", key.c_str(), value.c_str(), ini.c_str());
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, ini.c_str());
    model = copy;
  }
  cvx::spooler::PackageSpec desc;
  desc.modelDir = model;
  desc.modules = setup.modules;
  desc.printerName = setup.printerName;
  desc.port = setup.port;
  cvx::spooler::InstallResult result;
  std::string message;
  if (cvx::spooler::InstallPrinterPackage(desc, &result, &message) != ERROR_SUCCESS)
    return message.empty() ? "install failed" : message;
  if (driver) *driver = result.driverName;
  return {};
}

void SamplePrinterTest::SetUp() {
  SystemFolderTest::SetUp();
  if (HasFatalFailure()) return;
  SamplePrinterSetup setup;
  setup.modules = PackageModules();
  std::string error = InstallSamplePrinter(setup, root_, &driver_);
  ASSERT_EQ(error, "");
}

}  // namespace cvxtest
