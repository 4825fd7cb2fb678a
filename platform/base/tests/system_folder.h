// A fresh system folder for each test, removed afterwards; every base
// setting is back to its default after the test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/testing.h"

class SystemFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/cvx-base-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    cvx::testing::SetSystemRoot(root_);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    cwd_ = cwd;
  }
  void TearDown() override {
    ASSERT_EQ(chdir(cwd_.c_str()), 0);
    cvx::testing::ResetBase();
    std::error_code ec;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ec);
    for (auto& e : std::filesystem::recursive_directory_iterator(root_, ec))
      std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(root_, ec);
  }
  // A native path under the system folder.
  std::string Native(const std::string& relative) const { return root_ + "/" + relative; }
  void MakeDirs(const std::string& relative) const { std::filesystem::create_directories(Native(relative)); }

  std::string root_;
  std::string cwd_;
};
