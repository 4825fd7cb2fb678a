// A fresh system folder with the sample printer installed from the source
// tree's models/office on a file port.
#pragma once

#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "testsupport/system_folder.h"

namespace cvxtest {

inline constexpr const char16_t* kSamplePrinter = u"CVX Office";
inline constexpr const char16_t* kSamplePort = u"C:\\Out\\office.prn";

class SamplePrinterTest : public SystemFolderTest {
 protected:
  void SetUp() override;
  // Modules (native paths) installed with the driver, asked for once the
  // system folder exists.
  virtual std::vector<std::string> PackageModules() { return {}; }

  std::u16string driver_;  // the installed driver's name
};

}  // namespace cvxtest
