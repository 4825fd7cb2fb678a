#include "testsupport/system_folder.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/testing.h"

namespace cvxtest {

std::string SourceDir() { return CVX_SOURCE_DIR; }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

void SystemFolderTest::SetUp() {
  char pattern[] = "/tmp/cvx-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  root_ = pattern;
  cvx::testing::SetSystemRoot(root_);
  cvx::testing::SetRegistryStandardUser(false);
  cvx::testing::ClearInjectedFailures();
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  cwd_ = cwd;
}

void SystemFolderTest::TearDown() {
  if (!cwd_.empty()) {
    EXPECT_EQ(chdir(cwd_.c_str()), 0);
  }
  cvx::testing::ResetBase();
  cvx::testing::SetRegistryStandardUser(false);
  cvx::testing::ClearInjectedFailures();
  if (root_.empty()) return;
  // tests take rights away from parts of the folder; give them back to remove it
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::permissions(root_, fs::perms::owner_all, ec);
  for (auto& e : fs::recursive_directory_iterator(root_, ec)) fs::permissions(e.path(), fs::perms::owner_all, ec);
  fs::remove_all(root_, ec);
}

void SystemFolderTest::MakeDirs(const std::string& relative) const { std::filesystem::create_directories(Native(relative)); }

}  // namespace cvxtest
