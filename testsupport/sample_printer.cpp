#include "testsupport/sample_printer.h"

#include <string>

#include "platform/spooler/install.h"

namespace cvxtest {

void SamplePrinterTest::SetUp() {
  SystemFolderTest::SetUp();
  if (HasFatalFailure()) return;
  cvx::spooler::PackageSpec desc;
  desc.modelDir = SourceDir() + "/models/office";
  desc.modules = PackageModules();
  desc.printerName = kSamplePrinter;
  desc.port = kSamplePort;
  cvx::spooler::InstallResult result;
  std::string message;
  ASSERT_EQ(cvx::spooler::InstallPrinterPackage(desc, &result, &message), ERROR_SUCCESS) << message;
  driver_ = result.driverName;
}

}  // namespace cvxtest
