// A fresh system folder for a test: made under /tmp, set as the platform's
// system root, removed afterwards with every base setting, the registry's
// user mode and the injected failures back to their defaults. Also where the
// tests find the source tree and the built modules and programs, and a
// scratch folder of their own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace cvxtest {

// The source tree (models, sample documents).
std::string SourceDir();
std::string ReadAll(const std::string& path);
// A file of the sample documents (models/documents).
std::vector<uint8_t> SampleDocument(const std::string& name);
void WriteAll(const std::string& path, const std::string& data);
// The build folder: $CVX_BUILD_DIR (CTest sets it), else the folder above the
// test program's bin/, so that a test program run by hand finds what was built.
std::string BuildDir();
// The built modules: BuildDir()/lib.
std::string BuildLibDir();
// A built program: BuildDir()/bin/<name>.
std::string BuildProgram(const std::string& name);

// A folder made under /tmp, removed with all it holds when this goes (rights
// a test took away are given back first). path() is empty when it could not
// be made.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "cvx-test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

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
