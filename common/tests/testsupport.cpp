#include "common/tests/testsupport.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/base/paths.h"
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

}  // namespace cvtest
