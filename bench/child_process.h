// Whole programs run as child processes by the benchmarks that set ours
// beside a peer's: the wall time from the child's start to its exit, its
// processor time and its peak resident memory (from wait4).
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace benchchild {

struct Child {
  int status = -1;     // exit status, -1: it did not run or was killed
  double seconds = 0;  // wall time from fork to exit
  double cpu = 0;      // its processor time, user and system, in seconds
  double peakMb = 0;   // peak resident memory
};

// Runs argv (looked up on PATH) with stdout and stderr to /dev/null.
inline Child Run(const std::vector<std::string>& argv) {
  Child c;
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) return c;
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  while (wait4(pid, &status, 0, &usage) < 0) {
  }
  c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  c.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  c.peakMb = double(usage.ru_maxrss) / 1024.0;
  c.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  return c;
}

}  // namespace benchchild
