// Test set-up shared by the tests of printers that talk to a device: the
// device-communication component's modules lie in the system directory,
// as the driver's installation leaves them, not yet registered.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/base/paths.h"
#include "platform/windows.h"
#include "testsupport/sample_printer.h"

namespace cvxtest {

inline void PlaceDeviceComponentsInTheSystemDirectory() {
  WCHAR dir[MAX_PATH];
  ASSERT_GT(GetSystemDirectoryW(dir, MAX_PATH), 0u);
  const std::string system = cvx::base::NativePath(dir);
  std::filesystem::create_directories(system);
  for (const char* m : {"cvxbpro", "cvxbproPS", "cvxbmiapi", "cvxbidi", "Cvxbidips"})
    std::filesystem::copy_file(cvxtest::BuildLibDir() + "/" + m + ".so", system + "/" + m + ".so",
                               std::filesystem::copy_options::overwrite_existing);
}

}  // namespace cvxtest
