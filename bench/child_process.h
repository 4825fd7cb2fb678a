// Whole programs run as child processes by the benchmarks that set ours
// beside a peer's: the wall time from the child's start to its exit, its
// processor time and its peak resident memory (from wait4); or the
// processor time of each step of its work, at marks it writes.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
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
  while (wait4(pid, &status, 0, &usage) < 0)
    if (errno != EINTR) return c;  // only a signal may cut the wait short
  c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  c.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  c.peakMb = double(usage.ru_maxrss) / 1024.0;
  c.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  return c;
}

struct Mark {
  std::string line;  // what the child wrote, without the line end
  double cpu = 0;    // its processor time (all its threads) when it wrote it, in seconds
};

// Runs argv (looked up on PATH) with its standard input and output on pipes
// and its standard error to /dev/null, for a child that marks the steps of
// its work: it writes a line and then waits for a line on its standard
// input. At each mark the child's processor time is read while it waits
// (to the nanosecond, where the times of a finished child from wait4 are
// counted in clock ticks) and the child is let go on. Returns its exit
// status (-1: it did not run or was killed); marks receives the lines and
// their times.
inline int RunMarked(const std::vector<std::string>& argv, std::vector<Mark>* marks) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int in[2], out[2];
  if (pipe(in) != 0) return -1;
  if (pipe(out) != 0) {
    close(in[0]);
    close(in[1]);
    return -1;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 2);
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  FILE* from = pid > 0 ? fdopen(out[0], "r") : nullptr;
  clockid_t clock{};
  if (from != nullptr && clock_getcpuclockid(pid, &clock) == 0) {
    // A child that ends early closes its end: the answer fails, and must
    // not end this process.
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old);
    char* line = nullptr;
    size_t cap = 0;
    ssize_t got;
    while ((got = getline(&line, &cap, from)) > 0) {
      timespec t{};
      clock_gettime(clock, &t);
      marks->push_back({std::string(line, size_t(got) - (line[got - 1] == '\n')), double(t.tv_sec) + 1e-9 * double(t.tv_nsec)});
      if (write(in[1], "\n", 1) != 1) break;
    }
    free(line);
    sigaction(SIGPIPE, &old, nullptr);
  }
  close(in[1]);
  if (from != nullptr)
    fclose(from);
  else
    close(out[0]);
  if (pid < 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;  // only a signal may cut the wait short
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace benchchild
