// cvxsimprinter: a printer's SNMP agent for tests and the sample printers.
//
//   cvxsimprinter --state FILE --port N [--log FILE] [--raw-port M --jobs DIR]
//
// Listens on 127.0.0.1:N (UDP) only, answers SNMP v1/v2c GET, GETNEXT and
// SET for the system group, the Host Resources and Printer MIB objects a
// printer reports and the printer's private subtree, from the device-state
// file, and writes "ready N" on standard output once it listens. The file
// is read again when it changes. Each SET it carries out is appended to the
// log as "SET <oid> <int|str|hex> <value>". SIGTERM or SIGINT end it.
//
// With --raw-port it is also the printer's raw print port: it listens on
// 127.0.0.1:M (TCP) and keeps what each connection sent, once the sender has
// closed it, as DIR/job-NNNN.bin (numbered in the order they ended, after
// the highest number already in DIR, so an agent started again on the same
// folder keeps the jobs of the one before; written under another name first
// and renamed, so a file that is there is complete). "ready N" then comes once both listen.
//
// Device-state file: one "name = value" per line, "#" starts a comment.
//   model, serial              text (model name, serial number)
//   memory_kb                  installed memory in kilobytes
//   duplex = 1                 a duplex path (the second media path)
//   disk = 1                   a hard disk (storage entry 2)
//   trayN = capacity, model    input N (1..15): sheet capacity, model text
//   binN = name                output bin N (1..14)
//   mediaN = name              user-defined medium N (13..26), with the mask
//   rollN = installed, size, vendor, name, type, width
//                              input N of a roll printer (1..4: the rolls,
//                              or the sheet feed, rolls and manual feed):
//                              state (2 installed), loaded size code,
//                              vendor, media name, media type, width in
//                              1/720 inch
//   phdN.model = text          paper-handling device N (1..6)
//   phdN.memory = hex bytes    its device memory
//   phdN.options = a | b ...   the model texts of its options (at most 6)
//   console_language = n       the console language (writable)
//   pen_status = n             the pen (cartridge) status
//   status = text              the device status text
//   community = text           the only community answered (default public)
//   silent = 1                 answer nothing
//   silent_after = n           answer the first n requests made once the
//                              state is there, then nothing
//   delay_ms = n               answer each request that late
//   max_varbinds = n           answer a request of more than n variables
//                              with tooBig (a device of small buffers)
//   oid.<dotted> = type:value  any object: int, gauge, counter, ticks, str,
//                              hex, oid; "none" removes one set above
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>
#include <net-snmp/agent/agent_callbacks.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/device/deviceoids.h"

namespace {

using Oid = std::vector<oid>;

struct Value {
  u_char type = ASN_NULL;
  long integer = 0;
  std::string bytes;
  Oid objid;
};

struct State {
  std::map<Oid, Value> objects;
  std::string community = "public";
  bool silent = false;
  long silentAfter = -1;
  long delayMs = 0;
  long maxVarbinds = 0;  // 0: no limit
};

State g_state;
std::string g_statePath, g_logPath;
struct timespec g_stateTime {};
off_t g_stateSize = -1;
// A new state arrives as a new file renamed over the old one: a file of the
// same size written within the clock's granularity is still told apart.
ino_t g_stateInode = 0;
long g_requestsSeen = 0;
long g_lastReqId = -1;
// Cleared by the stop signal's handler on the agent's thread and read by the
// raw port's thread: an atomic (lock-free, so safe in a handler), which a
// volatile sig_atomic_t is not between threads.
std::atomic<bool> g_running{true};
static_assert(std::atomic<bool>::is_always_lock_free);

Oid ParseOid(const std::string& text) {
  Oid out;
  std::stringstream ss(text);
  std::string part;
  while (std::getline(ss, part, '.')) {
    if (part.empty()) return {};
    char* end = nullptr;
    unsigned long v = std::strtoul(part.c_str(), &end, 10);
    if (*end) return {};
    out.push_back(v);
  }
  return out;
}

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream ss(s);
  std::string part;
  while (std::getline(ss, part, sep)) out.push_back(Trim(part));
  return out;
}

std::string HexBytes(const std::string& hex) {
  std::string out, digits;
  for (char c : hex)
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(static_cast<char>(std::strtoul(digits.substr(i, 2).c_str(), nullptr, 16)));
  return out;
}

void PutInt(State& s, const std::string& oidText, long v, u_char type = ASN_INTEGER) {
  Value val;
  val.type = type;
  val.integer = v;
  s.objects[ParseOid(oidText)] = val;
}

void PutBytes(State& s, const std::string& oidText, const std::string& bytes) {
  Value val;
  val.type = ASN_OCTET_STR;
  val.bytes = bytes;
  s.objects[ParseOid(oidText)] = val;
}

std::string P(const std::string& rest) { return std::string(cvx::device::kPrivateSubtree) + "." + rest; }

void Apply(State& s, const std::string& name, const std::string& value) {
  auto num = [&](const std::string& t) { return std::strtol(t.c_str(), nullptr, 10); };
  int n = 0;
  char field[32] = {0};
  if (name == "model") PutBytes(s, P("1.1.3.2.0"), value);
  else if (name == "serial") PutBytes(s, P("1.1.3.3.0"), value);
  else if (name == "memory_kb") PutInt(s, cvx::device::kHrMemorySizeOid, num(value));
  else if (name == "duplex") {
    if (num(value)) PutInt(s, cvx::device::kMediaPathType2Oid, 3);
  } else if (name == "disk") {
    if (num(value)) PutInt(s, "1.3.6.1.2.1.25.3.6.1.2.2", 3);
  } else if (name == "console_language") PutInt(s, "1.3.6.1.2.1.43.5.1.1.10.1", num(value));
  else if (name == "pen_status") PutInt(s, cvx::device::kPenStatusOid, num(value));
  else if (name == "status") PutBytes(s, cvx::device::kStatusStringOid, value);
  else if (name == "community") s.community = value;
  else if (name == "silent") s.silent = num(value) != 0;
  else if (name == "silent_after") s.silentAfter = num(value);
  else if (name == "delay_ms") s.delayMs = num(value);
  else if (name == "max_varbinds") s.maxVarbinds = num(value);
  else if (std::sscanf(name.c_str(), "tray%d", &n) == 1 && n >= 1 && n <= 15) {
    auto parts = Split(value, ',');
    PutInt(s, std::string(cvx::device::kInputMaxCapacityPrefix) + std::to_string(n), num(parts[0]));
    if (parts.size() > 1) PutBytes(s, "1.3.6.1.2.1.43.8.2.1.15.1." + std::to_string(n), parts[1]);
  } else if (std::sscanf(name.c_str(), "bin%d", &n) == 1 && n >= 1 && n <= 14) {
    PutBytes(s, "1.3.6.1.2.1.43.9.2.1.7.1." + std::to_string(n), value);
  } else if (std::sscanf(name.c_str(), "media%d", &n) == 1 && n >= 13 && n <= 26) {
    PutBytes(s, P("1.4.1.8.3." + std::to_string(n) + ".1.0"), value);
    Oid maskOid = ParseOid(P("1.4.1.8.1.1.0"));
    uint32_t mask = 0;
    auto it = s.objects.find(maskOid);
    if (it != s.objects.end() && it->second.bytes.size() == 4)
      for (char c : it->second.bytes) mask = (mask << 8) | static_cast<unsigned char>(c);
    mask |= 1u << (n - 1);
    std::string bytes{char(mask >> 24), char(mask >> 16), char(mask >> 8), char(mask)};
    PutBytes(s, P("1.4.1.8.1.1.0"), bytes);
  } else if (std::sscanf(name.c_str(), "roll%d", &n) == 1 && n >= 1 && n <= 4) {
    auto parts = Split(value, ',');
    parts.resize(6);
    std::string base = "1.4.1.3.3." + std::to_string(n) + ".";
    PutInt(s, P(base + "16.0"), num(parts[0]));
    PutInt(s, P(base + "1.0"), num(parts[1]));
    PutBytes(s, P(base + "14.0"), parts[2]);
    PutBytes(s, P(base + "4.0"), parts[3]);
    PutInt(s, P(base + "6.0"), num(parts[4]));
    PutInt(s, P(base + "10.0"), num(parts[5]));
  } else if (std::sscanf(name.c_str(), "phd%d.%31s", &n, field) == 2 && n >= 1 && n <= 6) {
    std::string d = std::to_string(n);
    if (!std::strcmp(field, "model")) PutBytes(s, P("1.1.4.5." + d + ".1.0"), value);
    else if (!std::strcmp(field, "memory")) PutBytes(s, P("1.4.1.7.3." + d + ".4.0"), HexBytes(value));
    else if (!std::strcmp(field, "options")) {
      auto parts = Split(value, '|');
      if (parts.size() > 6) parts.resize(6);
      PutInt(s, P("1.1.4.5." + d + ".5.0"), static_cast<long>(parts.size()));
      for (size_t k = 0; k < parts.size(); ++k)
        PutBytes(s, P("1.1.4.5." + d + ".6." + std::to_string(k + 1) + ".0"), parts[k]);
    }
  } else if (name.rfind("oid.", 0) == 0) {
    Oid id = ParseOid(name.substr(4));
    if (id.empty()) return;
    size_t colon = value.find(':');
    std::string type = colon == std::string::npos ? value : value.substr(0, colon);
    std::string data = colon == std::string::npos ? "" : value.substr(colon + 1);
    Value v;
    if (type == "none") {
      s.objects.erase(id);
      return;
    } else if (type == "int") v.type = ASN_INTEGER, v.integer = num(data);
    else if (type == "gauge") v.type = ASN_GAUGE, v.integer = num(data);
    else if (type == "counter") v.type = ASN_COUNTER, v.integer = num(data);
    else if (type == "ticks") v.type = ASN_TIMETICKS, v.integer = num(data);
    else if (type == "str") v.type = ASN_OCTET_STR, v.bytes = data;
    else if (type == "hex") v.type = ASN_OCTET_STR, v.bytes = HexBytes(data);
    else if (type == "oid") v.type = ASN_OBJECT_ID, v.objid = ParseOid(data);
    else return;
    s.objects[id] = v;
  }
}

void LoadState() {
  struct stat st {};
  if (stat(g_statePath.c_str(), &st) != 0) return;
  if (st.st_size == g_stateSize && st.st_ino == g_stateInode && st.st_mtim.tv_sec == g_stateTime.tv_sec &&
      st.st_mtim.tv_nsec == g_stateTime.tv_nsec)
    return;
  g_stateSize = st.st_size;
  g_stateInode = st.st_ino;
  g_stateTime = st.st_mtim;
  State s;
  PutBytes(s, cvx::device::kSysDescrOid, "CVX simulated printer");
  Value sysObject;
  sysObject.type = ASN_OBJECT_ID;
  sysObject.objid = ParseOid(cvx::device::kEnterpriseRoot);
  s.objects[ParseOid(cvx::device::kSysObjectIdOid)] = sysObject;
  std::ifstream in(g_statePath);
  std::string line;
  // Media lines are applied in the order given; "oid." lines last, so they
  // can replace what a named line set.
  std::vector<std::pair<std::string, std::string>> later;
  while (std::getline(in, line)) {
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string name = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
    if (name.rfind("oid.", 0) == 0) later.emplace_back(name, value);
    else Apply(s, name, value);
  }
  for (auto& [name, value] : later) Apply(s, name, value);
  g_state = std::move(s);
  g_requestsSeen = 0;  // silent_after counts from the state's arrival
}

void LogSet(const Oid& id, const Value& v) {
  if (g_logPath.empty()) return;
  FILE* f = std::fopen(g_logPath.c_str(), "a");
  if (!f) return;
  std::string text;
  for (size_t i = 0; i < id.size(); ++i) text += (i ? "." : "") + std::to_string(id[i]);
  if (v.type == ASN_OCTET_STR) {
    bool printable = true;
    for (char c : v.bytes) printable = printable && c >= 0x20 && c < 0x7F;
    if (printable) {
      std::fprintf(f, "SET %s str %s\n", text.c_str(), v.bytes.c_str());
    } else {
      std::fprintf(f, "SET %s hex ", text.c_str());
      for (char c : v.bytes) std::fprintf(f, "%02X", static_cast<unsigned char>(c));
      std::fprintf(f, "\n");
    }
  } else {
    std::fprintf(f, "SET %s int %ld\n", text.c_str(), v.integer);
  }
  std::fclose(f);
}

void SetAnswer(netsnmp_variable_list* vb, const Value& v) {
  switch (v.type) {
    case ASN_OCTET_STR:
      snmp_set_var_typed_value(vb, v.type, v.bytes.data(), v.bytes.size());
      break;
    case ASN_OBJECT_ID:
      snmp_set_var_typed_value(vb, v.type, v.objid.data(), v.objid.size() * sizeof(oid));
      break;
    default:
      snmp_set_var_typed_value(vb, v.type, &v.integer, sizeof v.integer);
      break;
  }
}

int Handler(netsnmp_mib_handler*, netsnmp_handler_registration* reg, netsnmp_agent_request_info* reqinfo,
            netsnmp_request_info* requests) {
  LoadState();
  netsnmp_pdu* pdu = reqinfo->asp ? reqinfo->asp->pdu : nullptr;
  bool drop = g_state.silent;
  // The handler runs once for each registered subtree a request reaches:
  // the request's first run is the one that waits.
  bool first = false;
  if (pdu) {
    if (pdu->reqid != g_lastReqId) {
      g_lastReqId = pdu->reqid;
      ++g_requestsSeen;
      first = true;
    }
    std::string community(reinterpret_cast<const char*>(pdu->community ? pdu->community : (u_char*)""),
                          pdu->community_len);
    if (community != g_state.community) drop = true;
  }
  if (g_state.silentAfter >= 0 && g_requestsSeen > g_state.silentAfter) drop = true;
  if (drop) {
    // A real agent sends nothing back; the request is left unanswered.
    for (netsnmp_request_info* r = requests; r; r = r->next) r->delegated = 1;
    return SNMP_ERR_NOERROR;
  }
  const bool read = reqinfo->mode == MODE_GET || reqinfo->mode == MODE_GETNEXT;
  if (g_state.delayMs > 0 && read && first) usleep(static_cast<useconds_t>(g_state.delayMs) * 1000);
  if (g_state.maxVarbinds > 0 && read && pdu) {
    long count = 0;
    for (netsnmp_variable_list* v = pdu->variables; v; v = v->next_variable) ++count;
    if (count > g_state.maxVarbinds) {
      for (netsnmp_request_info* r = requests; r; r = r->next) netsnmp_set_request_error(reqinfo, r, SNMP_ERR_TOOBIG);
      return SNMP_ERR_NOERROR;
    }
  }
  Oid root(reg->rootoid, reg->rootoid + reg->rootoid_len);
  for (netsnmp_request_info* r = requests; r; r = r->next) {
    netsnmp_variable_list* vb = r->requestvb;
    Oid name(vb->name, vb->name + vb->name_length);
    switch (reqinfo->mode) {
      case MODE_GET: {
        auto it = g_state.objects.find(name);
        if (it == g_state.objects.end()) netsnmp_set_request_error(reqinfo, r, SNMP_NOSUCHINSTANCE);
        else SetAnswer(vb, it->second);
        break;
      }
      case MODE_GETNEXT: {
        auto it = g_state.objects.upper_bound(name);
        if (it != g_state.objects.end() && it->first.size() >= root.size() &&
            std::equal(root.begin(), root.end(), it->first.begin())) {
          snmp_set_var_objid(vb, it->first.data(), it->first.size());
          SetAnswer(vb, it->second);
        }
        break;
      }
      case MODE_SET_RESERVE1: {
        auto it = g_state.objects.find(name);
        if (it == g_state.objects.end()) netsnmp_set_request_error(reqinfo, r, SNMP_ERR_NOTWRITABLE);
        else if (vb->type != it->second.type) netsnmp_set_request_error(reqinfo, r, SNMP_ERR_WRONGTYPE);
        break;
      }
      case MODE_SET_ACTION: {
        Value& v = g_state.objects[name];
        if (vb->type == ASN_OCTET_STR) v.bytes.assign(reinterpret_cast<const char*>(vb->val.string), vb->val_len);
        else if (vb->val.integer) v.integer = *vb->val.integer;
        LogSet(name, v);
        break;
      }
      default:
        break;
    }
  }
  return SNMP_ERR_NOERROR;
}

void Register(const char* name, const std::string& rootText) {
  Oid root = ParseOid(rootText);
  netsnmp_handler_registration* reg =
      netsnmp_create_handler_registration(name, Handler, root.data(), root.size(), HANDLER_CAN_RWRITE);
  netsnmp_register_handler(reg);
}

// Access: the agent answers every community its state names (the handler
// drops the others), so the library's view-based checks, which have no
// configuration here, are overruled after they ran.
int AllowAll(int, int, void* serverArg, void*) {
  auto* view = static_cast<view_parameters*>(serverArg);
  if (view) view->errorcode = 0;
  return SNMPERR_SUCCESS;
}

void Stop(int) { g_running = false; }

// The raw print port: a listening socket on 127.0.0.1, or -1.
int ListenRaw(unsigned port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 8) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The highest job number of the files "job-NNNN.bin" in the folder (0 for
// none): a new job takes the next one.
unsigned LastJobNumber(const std::string& folder) {
  unsigned last = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    unsigned n = 0;
    int used = 0;
    if (std::sscanf(name.c_str(), "job-%u.bin%n", &n, &used) == 1 && used == static_cast<int>(name.size()))
      last = std::max(last, n);
  }
  return last;
}

// Takes one job a connection at a time until the agent stops; a connection
// that sends nothing leaves no job.
void ServeRaw(int listener, std::string folder) {
  unsigned serial = LastJobNumber(folder);
  while (g_running) {
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::string data;
    char buf[65536];
    for (;;) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      data.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    if (data.empty()) continue;
    // a number no file holds yet: nothing kept is written over
    std::string path;
    do {
      char name[32];
      std::snprintf(name, sizeof name, "job-%04u.bin", ++serial);
      path = folder + "/" + name;
    } while (std::filesystem::exists(path));
    std::string part = path + ".part";
    FILE* f = std::fopen(part.c_str(), "wb");
    if (!f) continue;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    ok = std::fclose(f) == 0 && ok;
    if (ok) std::rename(part.c_str(), path.c_str());
    else std::remove(part.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string port, rawPort, jobs;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--state") g_statePath = argv[i + 1];
    else if (a == "--port") port = argv[i + 1];
    else if (a == "--log") g_logPath = argv[i + 1];
    else if (a == "--raw-port") rawPort = argv[i + 1];
    else if (a == "--jobs") jobs = argv[i + 1];
  }
  long raw = rawPort.empty() ? 0 : std::strtol(rawPort.c_str(), nullptr, 10);
  if (g_statePath.empty() || port.empty() || std::strtol(port.c_str(), nullptr, 10) <= 0 ||
      rawPort.empty() != jobs.empty() || raw < 0 || raw > 65535 || (!rawPort.empty() && raw == 0)) {
    std::fprintf(stderr, "usage: cvxsimprinter --state FILE --port N [--log FILE] [--raw-port M --jobs DIR]\n");
    return 2;
  }
  int rawListener = -1;
  if (raw) {
    rawListener = ListenRaw(static_cast<unsigned>(raw));
    if (rawListener < 0) {
      std::fprintf(stderr, "cvxsimprinter: cannot listen on tcp:127.0.0.1:%ld\n", raw);
      return 1;
    }
  }
  LoadState();
  // Nothing of the host's SNMP set-up is read or written.
  char dir[] = "/tmp/cvxsimprinter.XXXXXX";
  if (mkdtemp(dir)) setenv("SNMP_PERSISTENT_DIR", dir, 1);
  setenv("SNMPCONFPATH", dir, 1);
  setenv("MIBS", "", 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_ROLE, 0);
  std::string address = "udp:127.0.0.1:" + port;
  netsnmp_ds_set_string(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_PORTS, address.c_str());
  // Only its own failures go to standard error, not the library's chatter.
  snmp_disable_log();
  netsnmp_register_loghandler(NETSNMP_LOGHANDLER_NONE, LOG_DEBUG);
  init_agent("cvxsimprinter");
  Register("cvxsim-system", "1.3.6.1.2.1.1");
  Register("cvxsim-host", "1.3.6.1.2.1.25");
  Register("cvxsim-printer", "1.3.6.1.2.1.43");
  Register("cvxsim-private", cvx::device::kEnterpriseRoot);
  init_snmp("cvxsimprinter");
  for (int minor : {SNMPD_CALLBACK_ACM_CHECK, SNMPD_CALLBACK_ACM_CHECK_INITIAL, SNMPD_CALLBACK_ACM_CHECK_SUBTREE})
    netsnmp_register_callback(SNMP_CALLBACK_APPLICATION, minor, AllowAll, nullptr, 1000);
  if (init_master_agent() != 0) {
    std::fprintf(stderr, "cvxsimprinter: cannot listen on %s\n", address.c_str());
    return 1;
  }
  signal(SIGTERM, Stop);
  signal(SIGINT, Stop);
  std::thread rawServer;
  if (rawListener >= 0) rawServer = std::thread(ServeRaw, rawListener, jobs);
  std::printf("ready %s\n", port.c_str());
  std::fflush(stdout);
  while (g_running) agent_check_and_process(1);
  if (rawServer.joinable()) rawServer.join();
  if (rawListener >= 0) close(rawListener);
  snmp_shutdown("cvxsimprinter");
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
