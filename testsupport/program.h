// Runs a built program as a user runs it, its output caught.
#pragma once

#include <string>
#include <vector>

namespace cvxtest {

struct ProgramRun {
  int status = -1;  // the exit code; -1 when it did not start or did not exit
  std::string out, err;
};

// Runs argv[0] with the arguments that follow, the environment of the test,
// standard output and error written to files in `scratch` and read back.
ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& scratch);

}  // namespace cvxtest
