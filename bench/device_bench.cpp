// `cvx device` on the sample printers against the simulated printer
// (cvxsimprinter on 127.0.0.1), whose every request is answered
// Device/<delay>/<printer> milliseconds late: a device on a slow network.
// Each row starts the built cvx as a child process, as users run it, and
// times it from its start to its exit. The time over the delay
// (time_over_delay) is about the number of requests the command waits for,
// with the command's own work on top.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/child_process.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const char* const kPrinters[] = {"CVX Office", "CVX Raster"};

// A port of 127.0.0.1 that nobody holds at this moment.
unsigned FreePort(int type) {
  int fd = socket(AF_INET, type, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  unsigned port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

// The simulated printer, answering from a state file, for the run of a row.
class Device {
 public:
  Device(const fs::path& folder, long delayMs) {
    state_ = (folder / "device.txt").string();
    std::ofstream(state_) << "model = CVX Office 5000\nserial = SN0001\nmemory_kb = 262144\nduplex = 1\n"
                             "tray1 = 100, MP TRAY\ntray2 = 500, CASSETTE\npen_status = 5\n"
                             "status = VSTATUS:0100000A000000000;SN:SN0001;\ndelay_ms = "
                          << delayMs << "\n";
    port_ = FreePort(SOCK_DGRAM);
    const std::string portText = std::to_string(port_);
    std::vector<std::string> argv = {CVX_SIMPRINTER, "--state", state_, "--port", portText};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (posix_spawn(&pid_, CVX_SIMPRINTER, &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    // "ready N" once it listens
    char line[64] = {};
    ssize_t n = pid_ > 0 ? read(out[0], line, sizeof line - 1) : -1;
    close(out[0]);
    ready_ = n > 0 && std::string(line).rfind("ready", 0) == 0;
  }
  ~Device() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool ready() const { return ready_; }
  unsigned port() const { return port_; }

 private:
  std::string state_;
  pid_t pid_ = -1;
  unsigned port_ = 0;
  bool ready_ = false;
};

void BM_Device(benchmark::State& state) {
  const long delayMs = state.range(0);
  const std::string printer = kPrinters[state.range(1)];
  const fs::path folder = fs::temp_directory_path() / ("cvx-device-bench-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string root = (folder / "root").string();
  {
    Device device(folder, delayMs);
    if (!device.ready()) {
      state.SkipWithError("the simulated printer did not start");
      fs::remove_all(folder);
      return;
    }
    // The printer moved to the device's port (and the sample printers
    // installed) once, outside the timing.
    const benchchild::Child first =
        benchchild::Run({CVX_TOOL, "--root", root, "device", printer, "--port", "127.0.0.1:9100", "--snmp-port",
                         std::to_string(device.port())});
    if (first.status != 0) {
      state.SkipWithError("cvx device failed");
      fs::remove_all(folder);
      return;
    }
    double seconds = 0;
    for (auto _ : state) {
      const benchchild::Child run = benchchild::Run({CVX_TOOL, "--root", root, "device", printer});
      if (run.status != 0) {
        state.SkipWithError("cvx device failed");
        break;
      }
      state.SetIterationTime(run.seconds);
      seconds += run.seconds;
    }
    if (delayMs > 0 && state.iterations() > 0)
      state.counters["time_over_delay"] = seconds / double(state.iterations()) / (double(delayMs) / 1000.0);
  }
  fs::remove_all(folder);
}
BENCHMARK(BM_Device)
    ->ArgsProduct({{0, 50, 200}, {0, 1}})
    ->ArgNames({"delay_ms", "printer"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
