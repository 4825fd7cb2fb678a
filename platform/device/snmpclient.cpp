// SNMP exchanges with a printer's device through net-snmp's single-session
// API (thread-safe once the library is set up). The library reads no
// configuration file and loads no MIB: identifiers travel as numbers.
#include "platform/device/snmpclient.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/wstring.h"
#include "platform/device/devicecomm.h"
#include "platform/device/deviceoids.h"
#include "platform/registry/registry.h"
#include "platform/spooler/winspool.h"

namespace cvx::device {
namespace {

std::atomic<DWORD> g_timeoutOverride{0};
std::atomic<int> g_retriesOverride{1};

void SetUpLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_NO_TOKEN_WARNINGS, 1);
    netsnmp_ds_set_int(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_MIB_WARNINGS, 0);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_MIB_ERRORS, 0);
    // The library's own log would go to standard error; our callers get
    // results, not log lines.
    snmp_disable_log();
    netsnmp_register_loghandler(NETSNMP_LOGHANDLER_NONE, LOG_DEBUG);
    init_snmp("cvxdevice");
  });
}

bool ParseOidText(std::string_view text, std::vector<oid>* out) {
  out->clear();
  if (text.empty() || text.size() > 1024) return false;
  size_t i = 0;
  while (i <= text.size()) {
    size_t end = text.find('.', i);
    if (end == std::string_view::npos) end = text.size();
    if (end == i || end - i > 10) return false;
    uint64_t v = 0;
    for (size_t k = i; k < end; ++k) {
      if (text[k] < '0' || text[k] > '9') return false;
      v = v * 10 + static_cast<uint64_t>(text[k] - '0');
    }
    if (v > 0xFFFFFFFFull) return false;
    out->push_back(static_cast<oid>(v));
    if (out->size() > 128) return false;
    i = end + 1;
  }
  return out->size() >= 2;
}

std::string OidText(const oid* name, size_t length) {
  std::string s;
  for (size_t i = 0; i < length; ++i) {
    if (i) s += '.';
    s += std::to_string(static_cast<unsigned long>(name[i]));
  }
  return s;
}

DWORD ReadPortDword(HKEY key, const char16_t* name, DWORD fallback) {
  DWORD v = 0, size = sizeof v;
  if (RegGetValueW(key, nullptr, name, RRF_RT_REG_DWORD, nullptr, &v, &size) == ERROR_SUCCESS) return v;
  return fallback;
}

// The answer of one variable: its type code and bytes, or the status of an
// exception (noSuchObject and the like).
HRESULT ConvertVariable(const netsnmp_variable_list* v, BYTE* type, std::string* value) {
  value->clear();
  *type = CVOID_TYPE_NONE;
  auto putInt = [&](uint32_t n) {
    char b[4] = {char(n & 0xFF), char((n >> 8) & 0xFF), char((n >> 16) & 0xFF), char((n >> 24) & 0xFF)};
    value->assign(b, 4);
    *type = CVOID_TYPE_INT;
  };
  switch (v->type) {
    case ASN_INTEGER:
      if (!v->val.integer || v->val_len < sizeof(long)) return CVDEV_E_REFUSED;
      putInt(static_cast<uint32_t>(*v->val.integer));
      return S_OK;
    case ASN_COUNTER:
    case ASN_GAUGE:
    case ASN_TIMETICKS:
    case ASN_UINTEGER:
      if (!v->val.integer || v->val_len < sizeof(long)) return CVDEV_E_REFUSED;
      putInt(static_cast<uint32_t>(*v->val.integer));
      return S_OK;
    case ASN_OCTET_STR:
      if (v->val_len && !v->val.string) return CVDEV_E_REFUSED;
      value->assign(reinterpret_cast<const char*>(v->val.string), v->val_len);
      *type = CVOID_TYPE_STRING;
      return S_OK;
    case ASN_OBJECT_ID:
      if (v->val_len && !v->val.objid) return CVDEV_E_REFUSED;
      *value = OidText(v->val.objid, v->val_len / sizeof(oid));
      *type = CVOID_TYPE_OID;
      return S_OK;
    case ASN_COUNTER64: {
      if (!v->val.counter64 || v->val_len < sizeof(counter64)) return CVDEV_E_REFUSED;
      uint64_t n = (static_cast<uint64_t>(v->val.counter64->high) << 32) | (v->val.counter64->low & 0xFFFFFFFFu);
      for (int i = 7; i >= 0; --i) value->push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
      *type = CVOID_TYPE_BYTES;
      return S_OK;
    }
    case ASN_IPADDRESS:
    case ASN_OPAQUE:
    case ASN_BIT_STR:
      if (v->val_len && !v->val.string) return CVDEV_E_REFUSED;
      value->assign(reinterpret_cast<const char*>(v->val.string), v->val_len);
      *type = v->type == ASN_BIT_STR ? CVOID_TYPE_BITS : CVOID_TYPE_BYTES;
      return S_OK;
    case SNMP_NOSUCHOBJECT:
    case SNMP_NOSUCHINSTANCE:
    case SNMP_ENDOFMIBVIEW:
    case ASN_NULL:
      return CVDEV_E_NO_SUCH_OBJECT;
    default:
      return CVDEV_E_REFUSED;
  }
}

// Fills the entries asked in `asked` (indexes into entries) from a response
// PDU. A variable that does not match what was asked (a Get answered with
// another identifier, fewer variables than asked) leaves its entry
// unanswered: the device's answers are outside data.
void ApplyResponse(const netsnmp_pdu* response, WireOp op, std::vector<WireEntry>& entries,
                   const std::vector<size_t>& asked) {
  if (response->errstat != SNMP_ERR_NOERROR) {
    HRESULT hr = response->errstat == SNMP_ERR_NOSUCHNAME ? CVDEV_E_NO_SUCH_OBJECT : CVDEV_E_REFUSED;
    for (size_t i : asked) entries[i].status = hr;
    return;
  }
  const netsnmp_variable_list* v = response->variables;
  for (size_t k = 0; k < asked.size(); ++k) {
    WireEntry& e = entries[asked[k]];
    if (!v) {
      e.status = CVDEV_E_REFUSED;
      continue;
    }
    std::string name = OidText(v->name, v->name_length);
    if (op == WireOp::GetNext) {
      e.oid = name;
    } else if (name != e.oid) {
      e.status = CVDEV_E_REFUSED;
      v = v->next_variable;
      continue;
    }
    e.status = ConvertVariable(v, &e.type, &e.value);
    if (FAILED(e.status)) {
      e.type = CVOID_TYPE_NONE;
      e.value.clear();
    }
    v = v->next_variable;
  }
}

bool AddVariable(netsnmp_pdu* pdu, WireOp op, const WireEntry& e) {
  std::vector<oid> name;
  if (!ParseOidText(e.oid, &name)) return false;
  if (op != WireOp::Set) return snmp_add_null_var(pdu, name.data(), name.size()) != nullptr;
  switch (e.setType) {
    case CVOID_TYPE_BYTE:
    case CVOID_TYPE_INT: {
      long n = 0;
      if (e.setValue.size() == 1) {
        n = static_cast<unsigned char>(e.setValue[0]);
      } else if (e.setValue.size() == 4) {
        uint32_t u = 0;
        for (int i = 3; i >= 0; --i) u = (u << 8) | static_cast<unsigned char>(e.setValue[i]);
        n = static_cast<int32_t>(u);
      } else {
        return false;
      }
      return snmp_pdu_add_variable(pdu, name.data(), name.size(), ASN_INTEGER, &n, sizeof n) != nullptr;
    }
    case CVOID_TYPE_OID: {
      std::vector<oid> value;
      if (!ParseOidText(e.setValue, &value)) return false;
      return snmp_pdu_add_variable(pdu, name.data(), name.size(), ASN_OBJECT_ID, value.data(),
                                   value.size() * sizeof(oid)) != nullptr;
    }
    case CVOID_TYPE_STRING:
    case CVOID_TYPE_BYTES:
    case CVOID_TYPE_BITS:
      return snmp_pdu_add_variable(pdu, name.data(), name.size(), ASN_OCTET_STR, e.setValue.data(),
                                   e.setValue.size()) != nullptr;
    default:
      return false;
  }
}

}  // namespace

std::string CanonicalOid(std::string_view text) {
  std::vector<oid> parts;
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
  if (colon == std::u16string_view::npos || colon == 0 || colon + 1 >= port.size()) return t;
  for (size_t i = colon + 1; i < port.size(); ++i)
    if (port[i] < u'0' || port[i] > u'9') return t;
  std::u16string_view host = port.substr(0, colon);
  if (host.front() == u'[' && host.back() == u']') host = host.substr(1, host.size() - 2);
  if (host.empty() || host.size() > 253) return t;
  for (char16_t c : host) {
    bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' ||
              c == u'-' || c == u':';
    if (!ok) return t;
  }
  t.hasDevice = true;
  t.host = cvx::base::WideToUtf8(host);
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
    t.timeoutMs = std::clamp<DWORD>(ms, 10, 10000);
    RegCloseKey(h);
  }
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
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed ? needed : 1);
  bool ok = needed && GetPrinterW(h, 2, buffer.data(), needed, &needed);
  DWORD error = ok ? ERROR_SUCCESS : GetLastError();
  ClosePrinter(h);
  if (!ok) {
    SetLastError(error);
    return false;
  }
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
  if (info->pPortName) *target = TargetForPort(info->pPortName);
  return true;
}

HRESULT Exchange(const DeviceTarget& target, WireOp op, std::vector<WireEntry>& entries) {
  std::vector<size_t> asked;
  for (size_t i = 0; i < entries.size(); ++i) {
    entries[i].status = CVDEV_E_NO_DEVICE;
    entries[i].type = CVOID_TYPE_NONE;
    entries[i].value.clear();
  }
  if (!target.hasDevice) return CVDEV_E_NO_DEVICE;
  SetUpLibrary();
  netsnmp_session settings;
  snmp_sess_init(&settings);
  std::string peer = "udp:" + (target.host.find(':') != std::string::npos ? "[" + target.host + "]" : target.host) +
                     ":" + std::to_string(target.port);
  settings.peername = peer.data();
  settings.version = target.version == 1 ? SNMP_VERSION_1 : SNMP_VERSION_2c;
  std::string community = target.community;
  settings.community = reinterpret_cast<u_char*>(community.data());
  settings.community_len = community.size();
  settings.timeout = static_cast<long>(target.timeoutMs) * 1000;
  settings.retries = target.retries;
  void* session = snmp_sess_open(&settings);
  if (!session) return CVDEV_E_NO_DEVICE;

  int pduType = op == WireOp::Get ? SNMP_MSG_GET : op == WireOp::GetNext ? SNMP_MSG_GETNEXT : SNMP_MSG_SET;
  netsnmp_pdu* pdu = snmp_pdu_create(pduType);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].oid.empty()) continue;
    if (AddVariable(pdu, op, entries[i])) {
      asked.push_back(i);
    } else {
      entries[i].status = E_INVALIDARG;
    }
  }
  HRESULT result = S_OK;
  if (asked.empty()) {
    snmp_free_pdu(pdu);
  } else {
    netsnmp_pdu* response = nullptr;
    int status = snmp_sess_synch_response(session, pdu, &response);  // frees pdu
    if (status == STAT_SUCCESS && response) {
      ApplyResponse(response, op, entries, asked);
    } else {
      result = CVDEV_E_NO_DEVICE;
    }
    if (response) snmp_free_pdu(response);
  }
  snmp_sess_close(session);
  return result;
}

HRESULT DecodeResponseMessage(const BYTE* data, size_t size, WireOp op, std::vector<WireEntry>& entries) {
  SetUpLibrary();
  if (!data || size == 0 || size > 65535) return E_INVALIDARG;
  std::vector<u_char> copy(data, data + size);
  u_char* p = copy.data();
  size_t left = copy.size();
  u_char type = 0;
  p = asn_parse_sequence(p, &left, &type, ASN_SEQUENCE | ASN_CONSTRUCTOR, "message");
  if (!p) return E_INVALIDARG;
  long version = 0;
  p = asn_parse_int(p, &left, &type, &version, sizeof version);
  if (!p || (version != SNMP_VERSION_1 && version != SNMP_VERSION_2c)) return E_INVALIDARG;
  u_char community[256];
  size_t communityLength = sizeof community;
  p = asn_parse_string(p, &left, &type, community, &communityLength);
  if (!p) return E_INVALIDARG;
  netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_RESPONSE);
  pdu->version = version;
  size_t length = left;
  int rc = snmp_pdu_parse(pdu, p, &length);
  HRESULT hr = E_INVALIDARG;
  if (rc == 0 && pdu->command == SNMP_MSG_RESPONSE) {
    std::vector<size_t> asked;
    for (size_t i = 0; i < entries.size(); ++i)
      if (!entries[i].oid.empty()) asked.push_back(i);
    ApplyResponse(pdu, op, entries, asked);
    hr = S_OK;
  }
  snmp_free_pdu(pdu);
  return hr;
}

}  // namespace cvx::device
