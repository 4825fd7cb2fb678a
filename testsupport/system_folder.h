// A fresh system folder for a test: made under /tmp, set as the platform's
// system root, removed afterwards with every base setting, the registry's
// user mode and the injected failures back to their defaults.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace cvxtest {

// The source tree (models, sample documents).
std::string SourceDir();
std::string ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::string& data);

class SystemFolderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A native path under the system folder.
  std::string Native(const std::string& relative) const { return root_ + "/" + relative; }
  void MakeDirs(const std::string& relative) const;

  std::string root_;
  std::string cwd_;
};

}  // namespace cvxtest
