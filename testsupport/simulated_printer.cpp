/*
 * Runs an agent program as a child process for tests and trades data with it through files in one
 * private temporary folder. The constructor makes the folder; Start writes the state file, spawns
 * the child and waits on a pipe for its ready line; the log and job readers then read what lies in
 * the folder. A pid_ above zero means a child was started and not yet stopped, so Start refuses a
 * second one. Two free functions set up the other side by registering the device modules and
 * writing a port's SNMP settings to the registry.
 */
#include "testsupport/simulated_printer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/base/module.h"
#include "platform/registry/registry.h"
#include "testsupport/system_folder.h"

extern char** environ;

namespace cvxtest {
namespace {

// A UDP (or TCP) port of 127.0.0.1 that nobody holds at this moment.
unsigned FreePort(int type = SOCK_DGRAM) {
  int fd = socket(AF_INET, type, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port, and getsockname reads back which one it chose. The
  // result stays 0 when socket, bind or getsockname fails, and Start counts that as a failed try.
  a.sin_port = 0;
  unsigned port = 0;
  socklen_t len = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

}  // namespace

SimulatedPrinter::SimulatedPrinter() {
  char dir[] = "/tmp/cvx-simprinter.XXXXXX";
  // mkdtemp fills in the X's in place, hence the writable array. On failure folder_ stays empty
  // and Start returns false.
  if (mkdtemp(dir)) folder_ = dir;
}

SimulatedPrinter::~SimulatedPrinter() {
  Stop();
  if (!folder_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
}

void SimulatedPrinter::SetState(const std::string& state) {
  std::string path = folder_ + "/state.txt";
  // The rename within one folder swaps the file in a single step, so an agent reading at that
  // moment gets the whole old state or the whole new one.
  std::string temp = path + ".new";
  WriteAll(temp, state);
  std::rename(temp.c_str(), path.c_str());
}

bool SimulatedPrinter::Start(const std::string& state) {
  if (folder_.empty() || pid_ > 0) return false;
  SetState(state);
  std::string program = BuildProgram("cvxsimprinter");
  // The port is free when picked but may be taken before the agent binds
  // it; a few tries settle that.
  for (int attempt = 0; attempt < 5; ++attempt) {
    unsigned port = FreePort(), rawPort = FreePort(SOCK_STREAM);
    if (!port || !rawPort) continue;
    std::filesystem::create_directories(folder_ + "/jobs");
    int out[2];
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::string portText = std::to_string(port), statePath = folder_ + "/state.txt", log = folder_ + "/sets.log";
    std::string rawText = std::to_string(rawPort), jobs = folder_ + "/jobs";
    std::vector<char*> argv = {program.data(),     const_cast<char*>("--state"), statePath.data(),
                               const_cast<char*>("--port"), portText.data(), const_cast<char*>("--log"),
                               log.data(),         const_cast<char*>("--raw-port"), rawText.data(),
                               const_cast<char*>("--jobs"), jobs.data(), nullptr};
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write end, or read would never report end of file when the
    // child dies before its ready line.
    close(out[1]);
    if (rc != 0) {
      close(out[0]);
      return false;
    }
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    // The ten seconds limit each wait, not the whole loop. The line may arrive in pieces, so they
    // are joined until a newline shows up.
    while (line.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
      char buf[64];
      ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    if (line.rfind("ready ", 0) == 0) {
      pid_ = pid;
      port_ = port;
      rawPort_ = rawPort;
      return true;
    }
    // Without a ready line the child is killed and reaped, so the next try does not leave a
    // process behind.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  return false;
}

void SimulatedPrinter::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  // Gives the child about two seconds (200 waits of 10 ms) to end on SIGTERM. Once the loop has
  // reaped it, the next waitpid returns -1 rather than 0, so SIGKILL is skipped.
  for (int i = 0; i < 200 && waitpid(pid_, &status, WNOHANG) == 0; ++i) usleep(10000);
  if (waitpid(pid_, &status, WNOHANG) == 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  pid_ = -1;
}

std::string SimulatedPrinter::SetLog() const {
  std::ifstream in(folder_ + "/sets.log");
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::u16string SimulatedPrinter::RawPortName() const {
  std::u16string name = u"127.0.0.1:";
  for (char c : std::to_string(rawPort_)) name += static_cast<char16_t>(c);
  return name;
}

std::vector<std::string> SimulatedPrinter::RawJobs() const {
  std::vector<std::string> names;
  std::error_code ec;
  // With an error code passed in, a jobs folder that does not exist gives an empty list instead of
  // an exception.
  for (const auto& e : std::filesystem::directory_iterator(folder_ + "/jobs", ec)) {
    std::string name = e.path().filename().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bin") == 0) names.push_back(name);
  }
  // Directory order is unspecified; the names are sorted as text.
  std::sort(names.begin(), names.end());
  std::vector<std::string> jobs;
  for (const auto& name : names) jobs.push_back(ReadAll(folder_ + "/jobs/" + name));
  return jobs;
}

std::vector<std::string> SimulatedPrinter::WaitForRawJobs(size_t count, int timeoutMs) const {
  std::vector<std::string> jobs = RawJobs();
  // Time is counted in sleeps of 20 ms: a time-out of 50 sleeps at most three times, and 0 just
  // returns the first reading.
  for (int waited = 0; jobs.size() < count && waited < timeoutMs; waited += 20) {
    usleep(20000);
    jobs = RawJobs();
  }
  return jobs;
}

long RegisterDeviceComponents(bool unregister) {
  for (const char* name : {"cvxbpro", "cvxbmiapi", "cvxbidi"}) {
    std::u16string path;
    for (char c : BuildLibDir() + "/" + name + ".so") path += static_cast<char16_t>(c);
    HMODULE module = LoadLibraryW(path.c_str());
    if (!module) return E_FAIL;
    using Fn = HRESULT (*)();
    auto fn = reinterpret_cast<Fn>(GetProcAddress(module, unregister ? "DllUnregisterServer" : "DllRegisterServer"));
    HRESULT hr = fn ? fn() : E_FAIL;
    // The module is released before the result is looked at, so a failure does not keep it loaded.
    // Modules handled before the failing one stay as they are.
    FreeLibrary(module);
    if (hr != S_OK) return hr;
  }
  return S_OK;
}

void PointPortAt(const std::u16string& port, unsigned snmpPort, const std::u16string& community,
                 unsigned timeoutMs) {
  std::u16string key = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\" + port;
  HKEY h = nullptr;
  // A failed assertion leaves only this function; the caller carries on.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr),
            ERROR_SUCCESS);
  DWORD v = snmpPort;
  RegSetValueExW(h, u"SNMP Port", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
  if (!community.empty())
    RegSetValueExW(h, u"SNMP Community", 0, REG_SZ, reinterpret_cast<const BYTE*>(community.c_str()),
                   static_cast<DWORD>((community.size() + 1) * sizeof(char16_t)));
  if (timeoutMs) {
    v = timeoutMs;
    RegSetValueExW(h, u"SNMP Timeout", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
  }
  RegCloseKey(h);
}

}  // namespace cvxtest
