// The device's SNMP answers as the device-communication component reads
// them: one response message (as received from the network) for a request
// of a few identifiers. The first byte chooses Get or GetNext and how many
// of the identifiers were asked; the rest is the message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/device/devicecomm.h"
#include "platform/device/snmpclient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char* const kAsked[] = {
      "1.3.6.1.4.1.32473.2.3.9.4.2.1.1.3.2.0", "1.3.6.1.2.1.25.2.2.0", "1.3.6.1.2.1.43.8.2.1.9.1.1",
      "1.3.6.1.2.1.43.13.4.1.9.1.2",           "1.3.6.1.2.1.1.2.0",    "1.3.6.1.2.1.43.5.1.1.10.1",
  };
  auto op = (data[0] & 0x80) ? cvx::device::WireOp::GetNext : cvx::device::WireOp::Get;
  size_t count = 1 + (data[0] & 0x07) % std::size(kAsked);
  std::vector<cvx::device::WireEntry> entries(CVOID_MAX_ENTRIES);
  for (size_t i = 0; i < count; ++i) {
    entries[i].oid = kAsked[i];
    entries[i].status = CVDEV_E_NO_DEVICE;
  }
  HRESULT hr = cvx::device::DecodeResponseMessage(data + 1, size - 1, op, entries);
  for (const cvx::device::WireEntry& e : entries) {
    // An entry is answered with a value, or unanswered without one.
    if (FAILED(e.status) && (!e.value.empty() || e.type != CVOID_TYPE_NONE)) std::abort();
    if (SUCCEEDED(e.status) && e.type == CVOID_TYPE_INT && e.value.size() != 4) std::abort();
    if (FAILED(hr) && e.status != CVDEV_E_NO_DEVICE && !e.oid.empty()) std::abort();
  }
  return 0;
}
