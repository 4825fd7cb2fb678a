#include "common/tests/testsupport.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/profile.h"
#include "platform/spooler/install.h"
#include "platform/testing.h"

namespace cvtest {
namespace {

std::string g_root;

class RootEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "cvxcommon-XXXXXX").string();
    char* dir = mkdtemp(templ.data());
    ASSERT_NE(dir, nullptr);
    g_root = dir;
    cvx::testing::SetSystemRoot(g_root);
    // The Windows folder exists on every system (profile files live there).
    std::filesystem::create_directories(cvx::base::NativePath(u"C:\\Windows"));
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(g_root, ec);
  }
};

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new RootEnvironment);

}  // namespace

std::string TempRoot() { return g_root; }

std::string SourceDir() {
  return CVX_SOURCE_DIR;
}

std::string BuildLibDir() {
  const char* build = std::getenv("CVX_BUILD_DIR");
  if (build && *build) return std::string(build) + "/lib";
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::filesystem::path exe(std::string(buf, n > 0 ? size_t(n) : 0));
  return (exe.parent_path().parent_path() / "lib").string();
}

InstalledPrinter InstallSamplePrinter(const SamplePrinter& setup) {
  namespace fs = std::filesystem;
  InstalledPrinter result;
  result.root = g_root + "/" + setup.folder;
  std::error_code ec;
  fs::create_directories(result.root, ec);
  cvx::testing::SetSystemRoot(result.root);
  fs::create_directories(cvx::base::NativePath(u"C:\\Windows"), ec);

  // The model, with the component values asked for.
  std::string model = g_root + "/" + setup.folder + "-model";
  fs::create_directories(model, ec);
  for (const auto& entry : fs::directory_iterator(SourceDir() + "/models/office")) {
    fs::copy_file(entry.path(), model + "/" + entry.path().filename().string(), fs::copy_options::overwrite_existing,
                  ec);
  }
  std::u16string ini = cvx::base::Utf8ToWide(model + "/CVXOFFICE.INI");
  for (const auto& [key, value] : setup.componentValues) {
    WritePrivateProfileStringW(u"ComponentFiles", key.c_str(), value.c_str(), ini.c_str());
  }
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, ini.c_str());

  cvx::spooler::PackageSpec package;
  package.modelDir = model;
  package.printerName = setup.printerName;
  package.port = setup.port;
  for (const auto& m : setup.modules) package.modules.push_back(BuildLibDir() + "/" + m + ".so");
  cvx::spooler::InstallResult installed;
  std::string message;
  if (cvx::spooler::InstallPrinterPackage(package, &installed, &message) != ERROR_SUCCESS) {
    result.error = message.empty() ? "install failed" : message;
  }
  result.driverName = installed.driverName;
  return result;
}

}  // namespace cvtest
