// A fixture for the tests that run cvx as a user runs it, on a system folder
// of their own (the sample printers are installed by the first command),
// with the sample page of shapes to print.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/program.h"
#include "testsupport/system_folder.h"

class CvxFolderTest : public ::testing::Test {
 protected:
  explicit CvxFolderTest(const std::string& prefix) : tmp_(prefix) {}
  void SetUp() override {
    cvx_ = cvxtest::BuildProgram("cvx");
    ASSERT_FALSE(tmp_.path().empty());
    dir_ = tmp_.path();
    doc_ = cvxtest::SourceDir() + "/models/documents/shapes.emf";
  }
  cvxtest::ProgramRun Cvx(std::vector<std::string> args) {
    args.insert(args.begin(), {cvx_, "--root", dir_ + "/system"});
    return cvxtest::RunProgram(args, dir_);
  }
  // Runs a cvx command that must succeed.
  void Run(const std::vector<std::string>& args) {
    const cvxtest::ProgramRun run = Cvx(args);
    std::string line;
    for (const std::string& a : args) line += a + " ";
    ASSERT_EQ(run.status, 0) << line << "\n" << run.err;
  }

  cvxtest::TempFolder tmp_;
  std::string cvx_, dir_, doc_;
};
