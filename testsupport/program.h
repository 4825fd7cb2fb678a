// Runs a built program as a user runs it, its output caught.
#pragma once

#include <sys/types.h>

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

// The same in two steps: StartProgram gives the running program's process
// id (-1 when it did not start), WaitProgram waits for its end. A program
// ended by a signal has status -1.
// `env` entries ("NAME=value") are added to the program's environment.
pid_t StartProgram(const std::vector<std::string>& argv, const std::string& scratch,
                   const std::vector<std::string>& env = {});
ProgramRun WaitProgram(pid_t pid, const std::string& scratch);

}  // namespace cvxtest
