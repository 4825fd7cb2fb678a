// Layer: internal to platform/device
// The SNMP wire module (libcvxplatform_snmp.so, beside the platform's
// libraries): what the device area does with net-snmp. It is loaded at the
// first exchange with a device, so that a program that never asks a device
// maps neither net-snmp nor the TLS libraries below it.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/device/snmpclient.h"

extern "C" {
// Exchange with a target that has a device (see cvx::device::Exchange).
using CvxSnmpExchangeFn = HRESULT(const cvx::device::DeviceTarget& target, cvx::device::WireOp op,
                                  std::vector<cvx::device::WireEntry>& entries);
// cvx::device::DecodeResponseMessage.
using CvxSnmpDecodeFn = HRESULT(const BYTE* data, size_t size, cvx::device::WireOp op,
                                std::vector<cvx::device::WireEntry>& entries);
}

#define CVX_SNMP_MODULE "libcvxplatform_snmp.so"
#define CVX_SNMP_EXCHANGE "CvxSnmpExchange"
#define CVX_SNMP_DECODE "CvxSnmpDecodeResponse"
