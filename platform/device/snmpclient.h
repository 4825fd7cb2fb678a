// Layer: internal to platform/device
// SNMP exchanges of the device area: where a queue's device is,
// and one request/answer with it through net-snmp's single-session API.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/wintypes.h"

namespace cvx::device {

// Where a printer's device answers. `hasDevice` false: the queue prints to a
// file or a local port and has no device to ask.
struct DeviceTarget {
  bool hasDevice = false;
  std::string host;
  unsigned port = 161;
  std::string community = "public";
  int version = 2;  // 1 or 2 (v2c)
  DWORD timeoutMs = 1000;
  int retries = 1;  // repeats after the first send
};

// The target of a port name: "host:port" reaches host over SNMP with the
// port's settings (see devicecomm.h); any other port has no device.
DeviceTarget TargetForPort(std::u16string_view port);
// The target of a printer queue; false (with the thread's error set) when
// the printer does not exist.
bool TargetForPrinter(std::u16string_view printer, DeviceTarget* target);

// One entry of a request as the wire sees it.
struct WireEntry {
  std::string oid;  // dotted decimal, complete (1.3.6...)
  // what a Set writes
  BYTE setType = 0xFF;
  std::string setValue;
  // the answer
  HRESULT status = 0;
  BYTE type = 0xFF;
  std::string value;
};

enum class WireOp { Get, GetNext, Set };

// Sends one request for `entries` (at most 20) and fills their answers.
// S_OK when the device answered (each entry has its own status), the no-
// device result when it did not (every entry gets it).
HRESULT Exchange(const DeviceTarget& target, WireOp op, std::vector<WireEntry>& entries);

// Reads a whole SNMP response message (as received) for a request made of
// `entries` and fills their answers: what Exchange does with a datagram once
// it arrived. S_OK when the message is a response to such a request; an
// error (entries untouched) when it is not one. For the fuzz target.
HRESULT DecodeResponseMessage(const BYTE* data, size_t size, WireOp op, std::vector<WireEntry>& entries);

// The complete dotted form of an identifier text the driver gives: a text
// not starting with "1.3." lies under the private subtree. Empty when the
// text is no identifier (not 2..128 decimal components below 2^32).
std::string CanonicalOid(std::string_view text);

// The testing override of every target's time-out (0: none).
void SetTimeoutOverride(DWORD timeoutMs, int retries);

}  // namespace cvx::device
