/*
 * Gives tests their files and folders: whole-file reads and writes, the paths of built modules and
 * programs, and temporary folders that are cleaned up. TempFolder and the SystemFolderTest fixture
 * share MakeTempFolder and RemoveTree; the fixture also makes its folder the platform's system
 * root and resets that state around each test.
 */
#include "testsupport/system_folder.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/spooler/jobs.h"
#include "platform/testing.h"

namespace cvxtest {

std::string SourceDir() { return CVX_SOURCE_DIR; }

std::string ReadAll(const std::string& path) {
  // A file that cannot be opened reads as an empty string, the same as an empty file.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> SampleDocument(const std::string& name) {
  std::string s = ReadAll(SourceDir() + "/models/documents/" + name);
  return std::vector<uint8_t>(s.begin(), s.end());
}

void WriteAll(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

namespace {

std::string MakeTempFolder(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "-XXXXXX";
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

// Removes a folder tree, giving back the rights tests take away from parts of it.
void RemoveTree(const std::string& root) {
  if (root.empty()) return;
  // A job the spooler is still printing reads its spool file and loads the
  // driver's modules from the folder: it ends first (one a test held after
  // its first side goes on).
  cvx::testing::ReleaseDespool();
  cvx::spooler::WaitForJobThreads();
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::permissions(root, fs::perms::owner_all, ec);
  // The iterator enters a folder only when it steps on, so the rights given here come in time for
  // it to be opened.
  for (auto& e : fs::recursive_directory_iterator(root, ec)) fs::permissions(e.path(), fs::perms::owner_all, ec);
  fs::remove_all(root, ec);
}

}  // namespace

std::string BuildDir() {
  const char* build = std::getenv("CVX_BUILD_DIR");
  if (build && *build) return build;
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  // readlink adds no terminating null, so the length comes from n. /b/bin/t gives /b.
  std::filesystem::path exe(std::string(buf, n > 0 ? size_t(n) : 0));
  return exe.parent_path().parent_path().string();
}

std::string BuildLibDir() { return BuildDir() + "/lib"; }
std::string BuildProgram(const std::string& name) { return BuildDir() + "/bin/" + name; }

TempFolder::TempFolder(const std::string& prefix) : path_(MakeTempFolder(prefix)) {}
TempFolder::~TempFolder() { RemoveTree(path_); }

void SystemFolderTest::SetUp() {
  root_ = MakeTempFolder("cvx-test");
  ASSERT_FALSE(root_.empty());
  cvx::testing::SetSystemRoot(root_);
  cvx::testing::SetRegistryStandardUser(false);
  cvx::testing::ClearInjectedFailures();
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  cwd_ = cwd;
}

void SystemFolderTest::TearDown() {
  // Goes back before the folder is removed, as a test may have moved into it. cwd_ is empty when
  // SetUp stopped early.
  if (!cwd_.empty()) {
    EXPECT_EQ(chdir(cwd_.c_str()), 0);
  }
  cvx::testing::ResetBase();
  cvx::testing::SetRegistryStandardUser(false);
  cvx::testing::ClearInjectedFailures();
  RemoveTree(root_);
}

void SystemFolderTest::MakeDirs(const std::string& relative) const { std::filesystem::create_directories(Native(relative)); }

}  // namespace cvxtest
