// Where a queue's device is, and the exchanges with it: the wire itself
// is net-snmp's, in the SNMP wire module loaded at the first exchange.
#include "platform/device/snmpclient.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/module.h"
#include "platform/base/wstring.h"
#include "platform/device/devicecomm.h"
#include "platform/device/deviceoids.h"
#include "platform/device/oidtext.h"
#include "platform/device/snmp/snmpwire.h"
#include "platform/registry/registry.h"
#include "platform/spooler/winspool.h"

namespace cvx::device {
namespace {

// Zero means no override. The retry count below counts only while this is nonzero.
std::atomic<DWORD> g_timeoutOverride{0};
std::atomic<int> g_retriesOverride{1};

// A function of the SNMP wire module, which lies beside this library; null
// when it cannot be loaded.
void* WireFunction(const char* name) {
  // The static is initialised once, so a failed load is remembered and every later call returns
  // null without trying again.
  static void* module = cvx::base::LoadPlatformLibrary(CVX_SNMP_MODULE);
  return module ? dlsym(module, name) : nullptr;
}

// The fallback covers a missing value and also one of another registry type, which the flag
// rejects.
DWORD ReadPortDword(HKEY key, const char16_t* name, DWORD fallback) {
  DWORD v = 0, size = sizeof v;
  if (RegGetValueW(key, nullptr, name, RRF_RT_REG_DWORD, nullptr, &v, &size) == ERROR_SUCCESS) return v;
  return fallback;
}

}  // namespace

std::string CanonicalOid(std::string_view text) {
  std::vector<uint32_t> parts;
  std::string full(text);
  if (full.rfind("1.3.", 0) != 0) full = std::string(kPrivateSubtree) + "." + full;
  if (!ParseOidText(full, &parts)) return {};
  return OidText(parts.data(), parts.size());
}

void SetTimeoutOverride(DWORD timeoutMs, int retries) {
  g_timeoutOverride = timeoutMs;
  g_retriesOverride = retries;
}

DeviceTarget TargetForPort(std::u16string_view port) {
  DeviceTarget t;
  // "host:port": the host is a name or an address, without path characters.
  size_t colon = port.rfind(u':');
  // The last colon separates the port, so "[fe80::1]:9100" splits before 9100. Every early return
  // hands back the default target, whose hasDevice is false.
  if (colon == std::u16string_view::npos || colon == 0 || colon + 1 >= port.size()) return t;
  // The number is only checked for digits. SNMP goes to t.port, which comes from the registry or
  // stays 161.
  for (size_t i = colon + 1; i < port.size(); ++i)
    if (port[i] < u'0' || port[i] > u'9') return t;
  std::u16string_view host = port.substr(0, colon);
  // The brackets of an IPv6 address are dropped here; the wire module puts them back around any
  // host containing a colon.
  if (host.front() == u'[' && host.back() == u']') host = host.substr(1, host.size() - 2);
  if (host.empty() || host.size() > 253) return t;
  for (char16_t c : host) {
    bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' ||
              c == u'-' || c == u':';
    if (!ok) return t;
  }
  t.hasDevice = true;
  t.host = cvx::base::WideToUtf8(host);
  // The subkey is the whole port name, including the colon and number.
  std::u16string key = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\";
  key += port;
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) == ERROR_SUCCESS) {
    WCHAR community[64];
    DWORD size = sizeof community;
    if (RegGetValueW(h, nullptr, u"SNMP Community", RRF_RT_REG_SZ, nullptr, community, &size) == ERROR_SUCCESS &&
        community[0])
      t.community = cvx::base::WideToUtf8(community);
    DWORD p = ReadPortDword(h, u"SNMP Port", 161);
    if (p >= 1 && p <= 65535) t.port = p;
    t.version = ReadPortDword(h, u"SNMP Version", 2) == 1 ? 1 : 2;
    DWORD ms = ReadPortDword(h, u"SNMP Timeout", 1000);
    // A stored 0 becomes 10 and 60000 becomes 10000.
    t.timeoutMs = std::clamp<DWORD>(ms, 10, 10000);
    RegCloseKey(h);
  }
  // Applied last, so it replaces the registry's time-out and is not clamped.
  if (DWORD ms = g_timeoutOverride.load()) {
    t.timeoutMs = ms;
    t.retries = g_retriesOverride.load();
  }
  return t;
}

bool TargetForPrinter(std::u16string_view printer, DeviceTarget* target) {
  *target = DeviceTarget{};
  std::u16string name(printer);
  HANDLE h = nullptr;
  if (!OpenPrinterW(name.data(), &h, nullptr)) return false;
  DWORD needed = 0;
  // This call only asks for the size; with no buffer it fails and sets needed.
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed ? needed : 1);
  bool ok = needed && GetPrinterW(h, 2, buffer.data(), needed, &needed);
  // The error is taken before ClosePrinter, which could overwrite it, and restored afterwards for
  // the caller.
  DWORD error = ok ? ERROR_SUCCESS : GetLastError();
  ClosePrinter(h);
  if (!ok) {
    SetLastError(error);
    return false;
  }
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
  // A queue on a local port still returns true, with hasDevice false.
  if (info->pPortName) *target = TargetForPort(info->pPortName);
  return true;
}

HRESULT Exchange(const DeviceTarget& target, WireOp op, std::vector<WireEntry>& entries) {
  // Preset every answer, because the module skips entries with an empty oid and may stop halfway
  // through single requests; those entries keep this status.
  for (WireEntry& e : entries) {
    e.status = CVDEV_E_NO_DEVICE;
    e.type = CVOID_TYPE_NONE;
    e.value.clear();
  }
  if (!target.hasDevice) return CVDEV_E_NO_DEVICE;
  auto* exchange = reinterpret_cast<CvxSnmpExchangeFn*>(WireFunction(CVX_SNMP_EXCHANGE));
  if (!exchange) return CVDEV_E_NO_DEVICE;
  return exchange(target, op, entries);
}

HRESULT DecodeResponseMessage(const BYTE* data, size_t size, WireOp op, std::vector<WireEntry>& entries) {
  // Unlike Exchange, nothing is preset here, so entries stay as they were if the module is missing
  // or rejects the message.
  auto* decode = reinterpret_cast<CvxSnmpDecodeFn*>(WireFunction(CVX_SNMP_DECODE));
  return decode ? decode(data, size, op, entries) : E_FAIL;
}

}  // namespace cvx::device
