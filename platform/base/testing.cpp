/*
 * Passes the system root straight through to cvx::base and gathers the separate resets, from
 * system state to injected failures, into one call.
 */
#include "platform/testing.h"

#include "platform/base/paths.h"

namespace cvx::base {
void ResetSystemState();
}

namespace cvx::testing {

void SetSystemRoot(const std::string& root) { cvx::base::SetSystemRoot(root); }
std::string SystemRoot() { return cvx::base::SystemRoot(); }

void ResetBase() {
  cvx::base::ResetSystemState();
  UseHostClock();
  UseManualSleepClock(false);
  UseHostTimeZone();
  ClearDebugOutput();
  ClearInjectedFailures();
}

}  // namespace cvx::testing
