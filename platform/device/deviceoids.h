// The object identifiers of the printer's own subtree, in one place: the
// device-communication component, the spooler's bidirectional interface and
// the simulated printer all take them from here.
#pragma once

namespace cvx::device {

// The private-enterprise number under which the printers publish their own
// objects. 32473 is the number set aside for examples and documentation, so
// it names nobody's real products.
#define CVX_DEVICE_ENTERPRISE "32473"
inline constexpr const char* kEnterpriseRoot = "1.3.6.1.4.1." CVX_DEVICE_ENTERPRISE;
// The printer-management subtree inside it. An object given by the driver in
// its short form ("1.1.3.2.0", not starting with "1.3.") lies under it.
inline constexpr const char* kPrivateSubtree = "1.3.6.1.4.1." CVX_DEVICE_ENTERPRISE ".2.3.9.4.2";

// Objects of that subtree beyond what the driver asks by number: the pen
// (cartridge) status as a number and the device status text ("key:value;"
// fields) that the spooler keeps as the printer data CVSTSSTR.
inline constexpr const char* kPenStatusOid = "1.3.6.1.4.1." CVX_DEVICE_ENTERPRISE ".2.3.9.4.2.1.1.9.1.0";
inline constexpr const char* kStatusStringOid = "1.3.6.1.4.1." CVX_DEVICE_ENTERPRISE ".2.3.9.4.2.1.1.9.2.0";

// Standard objects (system group, Host Resources and Printer MIBs).
inline constexpr const char* kSysDescrOid = "1.3.6.1.2.1.1.1.0";
inline constexpr const char* kSysObjectIdOid = "1.3.6.1.2.1.1.2.0";
inline constexpr const char* kHrMemorySizeOid = "1.3.6.1.2.1.25.2.2.0";
// prtMediaPathType of the second media path: present when a duplex path is.
inline constexpr const char* kMediaPathType2Oid = "1.3.6.1.2.1.43.13.4.1.9.1.2";
// prtInputMaxCapacity.1.n, n = 1..15
inline constexpr const char* kInputMaxCapacityPrefix = "1.3.6.1.2.1.43.8.2.1.9.1.";

#undef CVX_DEVICE_ENTERPRISE

}  // namespace cvx::device
