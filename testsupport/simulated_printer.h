// The simulated printer for a test: the cvxsimprinter agent started on a
// free port of 127.0.0.1 with a device-state file of the test's making, and
// stopped (with its files removed) when the object goes. It also listens on
// a raw print port (TCP, 127.0.0.1:raw_port()) and keeps every job sent there.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace cvxtest {

class SimulatedPrinter {
 public:
  SimulatedPrinter();
  ~SimulatedPrinter();
  SimulatedPrinter(const SimulatedPrinter&) = delete;
  SimulatedPrinter& operator=(const SimulatedPrinter&) = delete;

  // Writes the device state (lines as cvxsimprinter takes them) and starts
  // the agent; false when it did not come up.
  bool Start(const std::string& state);
  // Replaces the device state; the agent reads it at its next request.
  void SetState(const std::string& state);
  void Stop();
  unsigned port() const { return port_; }
  // The raw print port, and the queue port name that reaches it.
  unsigned raw_port() const { return rawPort_; }
  std::u16string RawPortName() const;
  // The jobs received on the raw port so far, in the order they ended.
  std::vector<std::string> RawJobs() const;
  // Waits up to `timeoutMs` until at least `count` jobs have arrived; the
  // jobs then there.
  std::vector<std::string> WaitForRawJobs(size_t count, int timeoutMs = 10000) const;
  // The SETs the agent carried out, one "SET <oid> <type> <value>" a line.
  std::string SetLog() const;

 private:
  std::string folder_;
  pid_t pid_ = -1;
  unsigned port_ = 0;
  unsigned rawPort_ = 0;
};

// Points a TCP port's device settings (the SNMP agent port, and the
// community when not empty) at the simulated printer; `timeoutMs` 0 keeps
// the default time-out.
void PointPortAt(const std::u16string& port, unsigned snmpPort, const std::u16string& community = u"",
                 unsigned timeoutMs = 0);

// Registers (or removes) the device-communication component's classes from
// the built modules cvxbpro, cvxbmiapi and cvxbidi: S_OK or the first failure.
long RegisterDeviceComponents(bool unregister = false);

}  // namespace cvxtest
