/*
 * Lets tests override the device time-out and retry count by forwarding both.
 */
#include "platform/device/snmpclient.h"
#include "platform/testing.h"

namespace cvx::testing {
void SetDeviceTimeout(DWORD timeoutMs, int retries) { cvx::device::SetTimeoutOverride(timeoutMs, retries); }
}  // namespace cvx::testing
