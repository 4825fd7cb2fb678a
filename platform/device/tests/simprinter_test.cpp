// The simulated printer's raw print port: every job sent there is kept as a
// file of its own, also across a restart of the agent on the same folder.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testsupport/simulated_printer.h"

namespace {

// Sends `data` to 127.0.0.1:port and closes the connection.
bool SendJob(unsigned port, const std::string& data) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
  close(fd);
  return ok;
}

TEST(SimulatedPrinterRawPort, ARestartedAgentKeepsTheJobsOfTheOneBefore) {
  cvxtest::SimulatedPrinter printer;
  ASSERT_TRUE(printer.Start("model = CVX Office 5000\n"));
  ASSERT_TRUE(SendJob(printer.raw_port(), "first job"));
  ASSERT_EQ(printer.WaitForRawJobs(1), std::vector<std::string>{"first job"});
  printer.Stop();
  ASSERT_TRUE(printer.Start("model = CVX Office 5000\n"));
  ASSERT_TRUE(SendJob(printer.raw_port(), "second job"));
  ASSERT_TRUE(SendJob(printer.raw_port(), "third job"));
  EXPECT_EQ(printer.WaitForRawJobs(3), (std::vector<std::string>{"first job", "second job", "third job"}));
}

}  // namespace
