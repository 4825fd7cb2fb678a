// The device area's SNMP wire through net-snmp's single-session API
// (thread-safe once the library is set up). The library reads no
// configuration file and loads no MIB: identifiers travel as numbers.
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/device/devicecomm.h"
#include "platform/device/oidtext.h"
#include "platform/device/snmp/snmpwire.h"

namespace cvx::device {
namespace {

static_assert(std::is_unsigned_v<oid> && sizeof(oid) >= 4);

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

// One request for the entries `asked` (indexes into entries): their answers
// filled in; false when the device did not answer. `batchError` (when not
// null) receives the error status of the device's answer, and the entries
// are then left for the caller to ask again.
bool Request(void* session, WireOp op, std::vector<WireEntry>& entries, const std::vector<size_t>& asked,
             long* batchError) {
  int pduType = op == WireOp::Get ? SNMP_MSG_GET : op == WireOp::GetNext ? SNMP_MSG_GETNEXT : SNMP_MSG_SET;
  netsnmp_pdu* pdu = snmp_pdu_create(pduType);
  for (size_t i : asked) AddVariable(pdu, op, entries[i]);  // (each was added once before)
  netsnmp_pdu* response = nullptr;
  int status = snmp_sess_synch_response(session, pdu, &response);  // frees pdu
  const bool answered = status == STAT_SUCCESS && response;
  if (answered) {
    if (batchError && response->errstat != SNMP_ERR_NOERROR) *batchError = response->errstat;
    else ApplyResponse(response, op, entries, asked);
  }
  if (response) snmp_free_pdu(response);
  return answered;
}

}  // namespace
}  // namespace cvx::device

using namespace cvx::device;

// The entries go in one request. A device that refuses the whole request
// (tooBig, or an error for one of its variables, which SNMPv1 reports for
// the request) is asked for the entries one at a time, so that each gets
// its own answer. Writes are not split: a Set is carried out whole or not
// at all.
extern "C" __attribute__((visibility("default"))) HRESULT CvxSnmpExchange(const DeviceTarget& target, WireOp op,
                                                                          std::vector<WireEntry>& entries) {
  SetUpLibrary();
  std::vector<size_t> asked;
  {
    netsnmp_pdu* check = snmp_pdu_create(SNMP_MSG_GET);
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].oid.empty()) continue;
      if (AddVariable(check, op, entries[i])) asked.push_back(i);
      else entries[i].status = E_INVALIDARG;
    }
    snmp_free_pdu(check);
  }
  if (asked.empty()) return S_OK;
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

  HRESULT result = S_OK;
  long batchError = SNMP_ERR_NOERROR;
  const bool split = asked.size() > 1 && op != WireOp::Set;
  if (!Request(session, op, entries, asked, split ? &batchError : nullptr)) {
    result = CVDEV_E_NO_DEVICE;
  } else if (batchError != SNMP_ERR_NOERROR) {
    for (size_t k = 0; k < asked.size(); ++k) {
      if (Request(session, op, entries, {asked[k]}, nullptr)) continue;
      // It stopped answering: the entries not asked yet stay unanswered.
      result = CVDEV_E_NO_DEVICE;
      break;
    }
  }
  snmp_sess_close(session);
  return result;
}

extern "C" __attribute__((visibility("default"))) HRESULT CvxSnmpDecodeResponse(const BYTE* data, size_t size, WireOp op,
                                                                                std::vector<WireEntry>& entries) {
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

