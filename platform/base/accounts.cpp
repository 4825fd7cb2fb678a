// SIDs, the machine's account database and the process token.
//
// The database is a UTF-8 text file, "<system directory>\config\accounts.dat"
// in the system folder, one record per line, fields separated by tabs:
//   account <TAB> SID <TAB> user|group|alias|wellknown <TAB> domain <TAB> name
//   process <TAB> user SID <TAB> group SID <TAB> group SID ...
// Lines starting with "#" and empty lines are ignored. The process line
// names the user and the groups the process token carries; each must be an
// account of the file. A file that breaks these rules is refused whole (no
// account resolves, no token opens) and its reason kept for
// cvx::testing::AccountsLoadError(). Without the file the machine has its
// default accounts (accounts.h).
#include "platform/base/accounts.h"

#include <stdio.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/faults.h"
#include "platform/base/files.h"
#include "platform/base/kobject.h"
#include "platform/base/memory.h"
#include "platform/base/paths.h"
#include "platform/base/sync.h"
#include "platform/base/sysinfo.h"
#include "platform/base/wstring.h"
#include "platform/testing.h"

namespace cvx::security {
namespace {

using Sid = std::vector<BYTE>;

// One record of the database. The binary SID is the key: Load refuses a second record with the
// same one, and AddAccount replaces in place. The domain may be empty, as for Everyone, but Load
// and AddAccount both turn down an empty name.
struct Account {
  Sid sid;
  SID_NAME_USE use = SidTypeUser;
  std::u16string domain;
  std::u16string name;
};

// A whole database by value, built afresh by each Load. An empty processUser means the file was
// refused, which is how OpenProcessToken recognises it; every user and group SID of an accepted
// file also has a record in accounts.
struct Database {
  std::vector<Account> accounts;
  Sid processUser;
  std::vector<Sid> processGroups;

  // Compares lengths first, so memcmp never sees SIDs of different sizes. The result points into
  // accounts: it is good only while this Database lives and the vector is not changed.
  const Account* Find(const BYTE* sid, size_t size) const {
    for (const Account& a : accounts)
      if (a.sid.size() == size && memcmp(a.sid.data(), sid, size) == 0) return &a;
    return nullptr;
  }
};

// Guards g_loadError and the file's read-change-write cycle. Callers take it around Load and Save,
// which must not lock it themselves because std::mutex is not recursive.
std::mutex g_mutex;
// The reason the latest Load refused the file, empty when it did not. It describes that one Load
// only, since each call clears it first.
std::string g_loadError;

// Eight fixed bytes (revision, count, six of authority) and four for each sub-authority:
// S-1-5-32-544 has two, so 8 + 4 * 2 = 16 bytes. It trusts the count byte, so pointers from
// callers go through ValidSid first.
size_t SidSize(const BYTE* sid) { return 8 + 4 * static_cast<size_t>(sid[1]); }

// Checks only null, the revision and the count, which bounds SidSize to 8 + 4 * 15 = 68 bytes. It
// can't tell whether the caller's memory really holds that many.
bool ValidSid(const void* p) {
  auto* sid = static_cast<const BYTE*>(p);
  return sid && sid[0] == SID_REVISION && sid[1] <= SID_MAX_SUB_AUTHORITIES;
}

// "S-1-<authority>-<sub>..." to the binary form.
bool ParseSid(std::u16string_view text, Sid* out) {
  // Collects every number after "S-", so numbers[0] is the revision, numbers[1] the authority and
  // the rest the sub-authorities. S-1-5-32-544 gives 1, 5, 32, 544.
  std::vector<uint64_t> numbers;
  if (text.size() < 4 || (text[0] != u'S' && text[0] != u's') || text[1] != u'-') return false;
  size_t i = 2;
  // The bound includes text.size() so that a trailing "-" yields one more, empty part, which is
  // refused. Without one, i ends at size + 1 and the loop stops.
  while (i <= text.size()) {
    size_t end = text.find(u'-', i);
    if (end == std::u16string_view::npos) end = text.size();
    std::u16string_view part = text.substr(i, end - i);
    if (part.empty() || part.size() > 20) return false;
    uint64_t v = 0;
    // Only the authority, the second number, may be hexadecimal. Elsewhere the "x" is no digit and
    // the text is refused.
    bool hex = numbers.size() == 1 && part.size() > 2 && part[0] == u'0' && (part[1] == u'x' || part[1] == u'X');
    for (size_t k = hex ? 2 : 0; k < part.size(); ++k) {
      char16_t c = part[k];
      int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                  : hex && c >= u'a' && c <= u'f' ? c - u'a' + 10
                  : hex && c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                  : -1;
      if (digit < 0) return false;
      v = v * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
      // Every number is held to 48 bits, the width of the authority. Testing after each digit also
      // keeps v from wrapping around 64 bits; the tighter limit for sub-authorities comes further
      // down.
      if (v > 0xFFFFFFFFFFFFull) return false;
    }
    numbers.push_back(v);
    i = end + 1;
  }
  // Revision, authority, then 1 to 15 sub-authorities of 32 bits.
  if (numbers.size() < 3 || numbers.size() > 2 + SID_MAX_SUB_AUTHORITIES || numbers[0] != SID_REVISION) return false;
  Sid sid(8 + 4 * (numbers.size() - 2));
  sid[0] = SID_REVISION;
  sid[1] = static_cast<BYTE>(numbers.size() - 2);
  // The authority is stored high byte first, so 5 becomes 0 0 0 0 0 5. The sub-authorities below
  // are copied in the machine's own byte order instead, and SidText reads both back the same way.
  for (int k = 0; k < 6; ++k) sid[2 + k] = static_cast<BYTE>(numbers[1] >> (8 * (5 - k)));
  for (size_t k = 2; k < numbers.size(); ++k) {
    // Sub-authorities passed the 48-bit test above but have only 32 bits here. Since *out is
    // assigned after this loop, a refusal leaves the caller's SID untouched.
    if (numbers[k] > 0xFFFFFFFFu) return false;
    DWORD v = static_cast<DWORD>(numbers[k]);
    memcpy(&sid[8 + 4 * (k - 2)], &v, 4);
  }
  *out = std::move(sid);
  return true;
}

// The reverse of ParseSid. It reads as many sub-authorities as the count byte says and writes the
// revision as a fixed 1, so the SID must already have passed ValidSid or come from ParseSid.
std::u16string SidText(const BYTE* sid) {
  uint64_t authority = 0;
  for (int k = 0; k < 6; ++k) authority = (authority << 8) | sid[2 + k];
  std::string text = "S-1-";
  char buf[32];
  // An authority that needs more than 32 bits is written as 0x and twelve hex digits, a smaller
  // one in decimal. ParseSid accepts both, so the text converts back to the same bytes.
  if (authority >> 32)
    snprintf(buf, sizeof buf, "0x%012llX", static_cast<unsigned long long>(authority));
  else
    snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(authority));
  text += buf;
  for (int k = 0; k < sid[1]; ++k) {
    DWORD v;
    memcpy(&v, sid + 8 + 4 * k, 4);
    text += "-" + std::to_string(v);
  }
  return cvx::base::Utf8ToWide(text);
}

// For SIDs built by this code. The result of ParseSid is not checked, so a malformed text would
// give an empty SID.
Sid MustParse(std::u16string_view text) {
  Sid sid;
  ParseSid(text, &sid);
  return sid;
}

// The fallback keeps the name non-empty when the call fails; the name serves as the default
// domain, as the seed of the machine SID and as the system name LookupAccountSidW accepts.
std::u16string ComputerName() {
  WCHAR name[64] = {};
  DWORD n = 64;
  return GetComputerNameW(name, &n) ? std::u16string(name) : std::u16string(u"CVX");
}

std::u16string UserName() {
  WCHAR name[257] = {};
  DWORD n = 257;
  return GetUserNameW(name, &n) && name[0] ? std::u16string(name) : std::u16string(u"user");
}

// The machine's own domain SID, "S-1-5-21-a-b-c", steady for a computer name.
std::u16string MachineSidText() {
  // Hashes the upper-cased name, so its letter case does not change the SID. Bits 0-29 and 30-59
  // of the hash give the first two numbers, each from 1000000000 to 2073741823, and the top four
  // bits give the third, 1000 to 1015; all fit a 32-bit sub-authority.
  uint64_t h = 1469598103934665603ull;
  for (char16_t c : cvx::base::ToUpper(ComputerName())) h = (h ^ c) * 1099511628211ull;
  return u"S-1-5-21-" + cvx::base::Utf8ToWide(std::to_string(1000000000u + (h & 0x3FFFFFFF)) + "-" +
                                              std::to_string(1000000000u + ((h >> 30) & 0x3FFFFFFF)) + "-" +
                                              std::to_string(1000 + ((h >> 60) & 0xF)));
}

Database Defaults() {
  Database d;
  std::u16string machine = ComputerName(), machineSid = MachineSidText();
  auto add = [&](std::u16string_view sid, SID_NAME_USE use, std::u16string domain, std::u16string name) {
    d.accounts.push_back(Account{MustParse(sid), use, std::move(domain), std::move(name)});
  };
  // The order of these calls matters: the process user and groups below are picked by index.
  add(machineSid + u"-1000", SidTypeUser, machine, UserName());
  add(machineSid + u"-513", SidTypeGroup, machine, u"None");
  add(u"S-1-1-0", SidTypeWellKnownGroup, u"", u"Everyone");
  add(u"S-1-2-0", SidTypeWellKnownGroup, u"", u"LOCAL");
  add(u"S-1-5-4", SidTypeWellKnownGroup, u"NT AUTHORITY", u"INTERACTIVE");
  add(u"S-1-5-11", SidTypeWellKnownGroup, u"NT AUTHORITY", u"Authenticated Users");
  add(u"S-1-5-32-544", SidTypeAlias, u"BUILTIN", u"Administrators");
  add(u"S-1-5-32-545", SidTypeAlias, u"BUILTIN", u"Users");
  add(u"S-1-5-32-546", SidTypeAlias, u"BUILTIN", u"Guests");
  add(u"S-1-5-32-547", SidTypeAlias, u"BUILTIN", u"Power Users");
  add(u"S-1-5-32-551", SidTypeAlias, u"BUILTIN", u"Backup Operators");
  add(u"S-1-5-32-555", SidTypeAlias, u"BUILTIN", u"Remote Desktop Users");
  d.processUser = d.accounts[0].sid;
  // The indices select None, Everyone, LOCAL, INTERACTIVE, Authenticated Users and Users. Index 6,
  // Administrators, is left out, so the default process is not an administrator; an account
  // inserted above would shift these numbers.
  for (size_t i : {1, 2, 3, 4, 5, 7}) d.processGroups.push_back(d.accounts[i].sid);
  return d;
}

// Worked out on every call, so a change of the system directory takes effect at the next Load or
// Save.
std::string DatabasePath() {
  WCHAR dir[MAX_PATH] = {};
  GetSystemDirectoryW(dir, MAX_PATH);
  return cvx::base::NativePath(std::u16string(dir) + u"\\config\\accounts.dat");
}

// The words must match those Load accepts, or a saved file would be refused when read back. Any
// kind other than the three named is written as user.
const char* UseName(SID_NAME_USE use) {
  switch (use) {
    case SidTypeGroup: return "group";
    case SidTypeAlias: return "alias";
    case SidTypeWellKnownGroup: return "wellknown";
    default: return "user";
  }
}

// Keeps empty fields, so an account with no domain still has five: two tabs in a row give an empty
// string between them. There is always at least one field, which lets Load read f[0] unchecked.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

// The database of the current system folder (lock held).
Database Load() {
  // Clearing first means a missing file, which yields the defaults, also counts as no error.
  g_loadError.clear();
  std::ifstream in(DatabasePath(), std::ios::binary);
  if (!in) return Defaults();
  Database d;
  bool hasProcess = false;
  std::string line;
  int number = 0;
  // Returns an empty database, so the records read so far are dropped and no lookup succeeds. The
  // checks after the loop report the number of the last line read, or 0 for an empty file.
  auto fail = [&](const std::string& reason) {
    g_loadError = "accounts.dat: line " + std::to_string(number) + ": " + reason;
    return Database{};
  };
  while (std::getline(in, line)) {
    ++number;
    // The stream is binary and getline splits at the line feed alone, so a file with CRLF endings
    // would otherwise keep the carriage return in its last field.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = SplitTabs(line);
    if (f[0] == "account") {
      if (f.size() != 5) return fail("an account has a SID, a kind, a domain and a name");
      Account a;
      if (!ParseSid(cvx::base::Utf8ToWide(f[1]), &a.sid)) return fail("\"" + f[1] + "\" is not a SID");
      if (f[2] == "user") a.use = SidTypeUser;
      else if (f[2] == "group") a.use = SidTypeGroup;
      else if (f[2] == "alias") a.use = SidTypeAlias;
      else if (f[2] == "wellknown") a.use = SidTypeWellKnownGroup;
      else return fail("unknown kind \"" + f[2] + "\"");
      if (f[4].empty()) return fail("an account needs a name");
      if (d.Find(a.sid.data(), a.sid.size())) return fail("SID " + f[1] + " given twice");
      a.domain = cvx::base::Utf8ToWide(f[3]);
      a.name = cvx::base::Utf8ToWide(f[4]);
      d.accounts.push_back(std::move(a));
    } else if (f[0] == "process") {
      if (hasProcess) return fail("the process is given twice");
      hasProcess = true;
      // The first SID is the user and the later ones are groups, in file order. A line with just
      // "process" skips the loop and is caught by the check for an empty user.
      for (size_t i = 1; i < f.size(); ++i) {
        Sid sid;
        if (!ParseSid(cvx::base::Utf8ToWide(f[i]), &sid)) return fail("\"" + f[i] + "\" is not a SID");
        (i == 1 ? d.processUser : d.processGroups.emplace_back()) = sid;
      }
      if (d.processUser.empty()) return fail("the process needs its user");
    } else {
      return fail("unknown record \"" + f[0] + "\"");
    }
  }
  if (!hasProcess) return fail("no process line");
  // Membership is tested only after the whole file is read, so the process line may come before
  // the accounts it names.
  if (!d.Find(d.processUser.data(), d.processUser.size())) return fail("the process user is no account");
  for (const Sid& g : d.processGroups)
    if (!d.Find(g.data(), g.size())) return fail("a process group is no account");
  return d;
}

// Writes the whole database, so after a first change the default accounts are in the file too. The
// lock must be held, as the temporary name is fixed.
DWORD Save(const Database& d) {
  std::ostringstream out;
  out << "# Accounts of this machine: account, SID, kind, domain, name; the process's user and groups.\n";
  for (const Account& a : d.accounts)
    out << "account\t" << cvx::base::WideToUtf8(SidText(a.sid.data())) << "\t" << UseName(a.use) << "\t"
        << cvx::base::WideToUtf8(a.domain) << "\t" << cvx::base::WideToUtf8(a.name) << "\n";
  out << "process\t" << cvx::base::WideToUtf8(SidText(d.processUser.data()));
  for (const Sid& g : d.processGroups) out << "\t" << cvx::base::WideToUtf8(SidText(g.data()));
  out << "\n";
  std::string path = DatabasePath();
  cvx::base::MakeNativeDirectories(path.substr(0, path.rfind('/')));
  // The new text goes to a file beside the old one and is renamed over it, so a failed write
  // leaves the old database in place. The inner block closes the stream before the rename.
  std::string tmp = path + ".new";
  {
    std::ofstream file(tmp, std::ios::binary | std::ios::trunc);
    file << out.str();
    if (!file.flush()) return ERROR_WRITE_FAULT;
  }
  return rename(tmp.c_str(), path.c_str()) == 0 ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

// A copy of the process user and groups taken when the token is opened; later changes to the
// database do not reach it.
class Token : public cvx::base::KObject {
 public:
  const char* KindName() const override { return "token"; }
  Sid user;
  std::vector<Sid> groups;
};

// Packs SID_AND_ATTRIBUTES records and their SIDs after a header.
BOOL PackSids(size_t header, const std::vector<const Sid*>& sids, LPVOID buffer, DWORD size, PDWORD needed,
              SID_AND_ATTRIBUTES** records) {
  // The layout is header, then all records, then the SIDs back to back. On a 64-bit build a
  // TokenUser with a 28-byte SID needs 0 + 16 + 28 = 44 bytes.
  size_t total = header + sids.size() * sizeof(SID_AND_ATTRIBUTES);
  for (const Sid* s : sids) total += s->size();
  // Set before the size test, so a first call with a null buffer learns the size to allocate.
  if (needed) *needed = static_cast<DWORD>(total);
  if (!buffer || size < total) return cvx::base::Fail(ERROR_INSUFFICIENT_BUFFER);
  auto* base = static_cast<BYTE*>(buffer);
  auto* list = reinterpret_cast<SID_AND_ATTRIBUTES*>(base + header);
  BYTE* next = base + header + sids.size() * sizeof(SID_AND_ATTRIBUTES);
  for (size_t i = 0; i < sids.size(); ++i) {
    memcpy(next, sids[i]->data(), sids[i]->size());
    // The records point into the caller's own buffer, so they are good only while it stays where
    // it is; a byte copy elsewhere would still point here.
    list[i].Sid = next;
    list[i].Attributes = SE_GROUP_MANDATORY | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_ENABLED;
    next += sids[i]->size();
  }
  *records = list;
  return TRUE;
}

}  // namespace
}  // namespace cvx::security

using namespace cvx::security;

extern "C" {

BOOL WINAPI OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, PHANDLE TokenHandle) {
  if (!TokenHandle) return cvx::base::Fail(ERROR_INVALID_PARAMETER);
  *TokenHandle = nullptr;
  // Only the value GetCurrentProcess returns is accepted. The output handle was cleared before
  // this, so every later failure leaves it null.
  if (ProcessHandle != GetCurrentProcess()) return cvx::base::Fail(ERROR_INVALID_HANDLE);
  if (!(DesiredAccess & TOKEN_QUERY)) return cvx::base::Fail(ERROR_ACCESS_DENIED);
  if (cvx::base::InjectedFailure("OpenProcessToken")) return FALSE;
  auto token = std::make_shared<Token>();
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    Database d = Load();
    // An empty user means Load refused the file.
    if (d.processUser.empty()) return cvx::base::Fail(ERROR_NO_TOKEN);
    token->user = d.processUser;
    token->groups = d.processGroups;
  }
  HANDLE h = cvx::base::InsertHandle(token);
  if (!h) return FALSE;
  *TokenHandle = h;
  return TRUE;
}

BOOL WINAPI GetTokenInformation(HANDLE TokenHandle, TOKEN_INFORMATION_CLASS TokenInformationClass,
                                LPVOID TokenInformation, DWORD TokenInformationLength, PDWORD ReturnLength) {
  auto token = cvx::base::ReferenceHandleAs<Token>(TokenHandle);
  if (!token) return FALSE;
  if (!ReturnLength) return cvx::base::Fail(ERROR_INVALID_PARAMETER);
  SID_AND_ATTRIBUTES* records = nullptr;
  if (TokenInformationClass == TokenUser) {
    if (!PackSids(0, {&token->user}, TokenInformation, TokenInformationLength, ReturnLength, &records)) return FALSE;
    // PackSids gives every record the enabled-group attributes, which do not apply to the user.
    records[0].Attributes = 0;
    return TRUE;
  }
  if (TokenInformationClass == TokenGroups) {
    std::vector<const Sid*> sids;
    for (const Sid& g : token->groups) sids.push_back(&g);
    // The groups follow the count at the alignment of their records.
    if (!PackSids(offsetof(TOKEN_GROUPS, Groups), sids, TokenInformation, TokenInformationLength, ReturnLength,
                  &records))
      return FALSE;
    // Written only after PackSids has succeeded, because until then the buffer may be null or too
    // short for the count.
    static_cast<TOKEN_GROUPS*>(TokenInformation)->GroupCount = static_cast<DWORD>(sids.size());
    return TRUE;
  }
  return cvx::base::Fail(ERROR_INVALID_PARAMETER);
}

BOOL WINAPI LookupAccountSidW(LPCWSTR lpSystemName, PSID Sid, LPWSTR Name, LPDWORD cchName,
                              LPWSTR ReferencedDomainName, LPDWORD cchReferencedDomainName, PSID_NAME_USE peUse) {
  if (!ValidSid(Sid) || !cchName || !cchReferencedDomainName || !peUse)
    return cvx::base::Fail(ERROR_INVALID_PARAMETER);
  // A system name may carry leading backslashes and any letter case, but must be this computer's.
  if (lpSystemName && *lpSystemName) {
    std::u16string system = lpSystemName;
    while (!system.empty() && system.front() == u'\\') system.erase(0, 1);
    if (!cvx::base::EqualsNoCase(system, ComputerName())) return cvx::base::Fail(RPC_S_SERVER_UNAVAILABLE);
  }
  Account account;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    Database d = Load();
    const Account* a = d.Find(static_cast<const BYTE*>(Sid), SidSize(static_cast<const BYTE*>(Sid)));
    if (!a) return cvx::base::Fail(ERROR_NONE_MAPPED);
    // Copied because the pointer from Find leads into d, which is gone at the end of this block.
    account = *a;
  }
  DWORD needName = static_cast<DWORD>(account.name.size() + 1);
  DWORD needDomain = static_cast<DWORD>(account.domain.size() + 1);
  // Both buffers must fit or neither is written. For BUILTIN\Users the sizes needed are 6 and 8
  // with the terminators; on success the counts come back as 5 and 7.
  bool fits = Name && *cchName >= needName && ReferencedDomainName && *cchReferencedDomainName >= needDomain;
  if (!fits) {
    *cchName = needName;
    *cchReferencedDomainName = needDomain;
    return cvx::base::Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  memcpy(Name, account.name.c_str(), needName * sizeof(WCHAR));
  memcpy(ReferencedDomainName, account.domain.c_str(), needDomain * sizeof(WCHAR));
  *cchName = needName - 1;
  *cchReferencedDomainName = needDomain - 1;
  *peUse = account.use;
  return TRUE;
}

BOOL WINAPI ConvertStringSidToSidW(LPCWSTR StringSid, PSID* Sid) {
  if (!StringSid || !Sid) return cvx::base::Fail(ERROR_INVALID_PARAMETER);
  *Sid = nullptr;
  // Qualified because the parameter named Sid hides the type.
  cvx::security::Sid binary;
  if (!ParseSid(StringSid, &binary)) return cvx::base::Fail(ERROR_INVALID_SID);
  void* p = LocalAlloc(LMEM_FIXED, binary.size());
  if (!p) return FALSE;
  memcpy(p, binary.data(), binary.size());
  *Sid = p;
  return TRUE;
}

BOOL WINAPI ConvertSidToStringSidW(PSID Sid, LPWSTR* StringSid) {
  if (!StringSid) return cvx::base::Fail(ERROR_INVALID_PARAMETER);
  *StringSid = nullptr;
  if (!ValidSid(Sid)) return cvx::base::Fail(ERROR_INVALID_SID);
  std::u16string text = SidText(static_cast<const BYTE*>(Sid));
  auto* p = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, (text.size() + 1) * sizeof(WCHAR)));
  if (!p) return FALSE;
  memcpy(p, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  *StringSid = p;
  return TRUE;
}

BOOL WINAPI IsValidSid(PSID pSid) { return ValidSid(pSid) ? TRUE : FALSE; }

DWORD WINAPI GetLengthSid(PSID pSid) {
  return ValidSid(pSid) ? static_cast<DWORD>(SidSize(static_cast<const BYTE*>(pSid))) : 0;
}

BOOL WINAPI EqualSid(PSID pSid1, PSID pSid2) {
  // An invalid SID sets an error, while two valid but different SIDs return FALSE without setting
  // one.
  if (!ValidSid(pSid1) || !ValidSid(pSid2)) return cvx::base::Fail(ERROR_INVALID_SID);
  size_t n = SidSize(static_cast<const BYTE*>(pSid1));
  return n == SidSize(static_cast<const BYTE*>(pSid2)) && memcmp(pSid1, pSid2, n) == 0;
}

}  // extern "C"

namespace cvx::testing {

bool AddAccount(const AccountEntry& entry) {
  cvx::security::Sid sid;
  if (!ParseSid(entry.sid, &sid) || entry.name.empty()) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  Database d = Load();
  // A refused file loads as an empty database, and saving that would overwrite the user's file
  // with almost nothing.
  if (!g_loadError.empty()) return false;
  Account a{sid, static_cast<SID_NAME_USE>(entry.use), entry.domain, entry.name};
  bool replaced = false;
  for (Account& existing : d.accounts) {
    if (existing.sid == sid) {
      existing = a;
      replaced = true;
    }
  }
  if (!replaced) d.accounts.push_back(a);
  return Save(d) == ERROR_SUCCESS;
}

bool SetProcessAccount(const std::u16string& userSid, const std::vector<std::u16string>& groupSids) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Database d = Load();
  if (!g_loadError.empty()) return false;
  cvx::security::Sid user;
  // Applies the rules Load checks on the process line, so the saved file can be read again. Any
  // bad SID returns before Save, leaving the file as it was.
  if (!ParseSid(userSid, &user) || !d.Find(user.data(), user.size())) return false;
  std::vector<cvx::security::Sid> groups;
  for (const auto& text : groupSids) {
    cvx::security::Sid g;
    if (!ParseSid(text, &g) || !d.Find(g.data(), g.size())) return false;
    groups.push_back(std::move(g));
  }
  d.processUser = user;
  d.processGroups = groups;
  return Save(d) == ERROR_SUCCESS;
}

void ResetAccounts() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // With the file gone the next Load returns the defaults. The result is ignored, since a missing
  // file is already the wanted state.
  unlink(DatabasePath().c_str());
  g_loadError.clear();
}

std::string AccountsFilePath() { return DatabasePath(); }

std::string AccountsLoadError() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Run only for its effect on g_loadError, so the answer reflects the file as it is now.
  Load();
  return g_loadError;
}

}  // namespace cvx::testing
