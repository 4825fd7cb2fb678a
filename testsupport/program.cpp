/*
 * Starts a child process with its output sent to two files in a scratch folder, then waits for it
 * and reads them back. Both steps must be given the same folder, and programs running at the same
 * time need different ones, since the file names are fixed and truncated at the start.
 */
#include "testsupport/program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "testsupport/system_folder.h"

extern char** environ;

namespace cvxtest {

pid_t StartProgram(const std::vector<std::string>& argv, const std::string& scratch,
                   const std::vector<std::string>& env) {
  if (argv.empty()) return -1;
  std::vector<std::string> args = argv;
  // These pointers lead into args, which must not change until the spawn is done; the null entry
  // ends the list.
  std::vector<char*> cargv;
  for (auto& a : args) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  std::string out = scratch + "/out.txt", err = scratch + "/err.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The test's own environment is left as it is: threads of the test may
  // read it meanwhile.
  std::vector<std::string> vars = env;
  std::vector<char*> cenv;
  for (char** e = environ; *e; ++e) cenv.push_back(*e);
  for (auto& v : vars) cenv.push_back(v.data());
  cenv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

ProgramRun WaitProgram(pid_t pid, const std::string& scratch) {
  ProgramRun run;
  // waitpid would take -1 or 0 as a request for other children, so a failed start ends here with
  // status -1.
  if (pid <= 0) return run;
  int status = 0;
  if (waitpid(pid, &status, 0) == pid) run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadAll(scratch + "/out.txt");
  run.err = ReadAll(scratch + "/err.txt");
  return run;
}

ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& scratch) {
  return WaitProgram(StartProgram(argv, scratch), scratch);
}

}  // namespace cvxtest
