// The one place through which tests and the cvx tool set what the system
// reports and read what it traced. Each area of the platform layer has its
// own block below, in its own `namespace cvx::testing { ... }`; a new area
// appends its block at the end of this file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/base/wtime.h"

// ===================================================================== base
namespace cvx::testing {

// Restores every base setting below to its default (the system root is kept).
void ResetBase();

// ---- system folder (cvx --root, test fixtures)
void SetSystemRoot(const std::string& root);
std::string SystemRoot();

// ---- OS version (GetVersionExW, GetVersion, GetNativeSystemInfo)
struct OsVersion {
  DWORD major = 6;
  DWORD minor = 1;
  DWORD build = 7601;
  std::u16string servicePack = u"Service Pack 1";
  WORD servicePackMajor = 1;
  WORD servicePackMinor = 0;
  BYTE productType = 1;  // VER_NT_WORKSTATION
  bool is64Bit = true;   // native processor AMD64 (else x86)
};
void SetOsVersion(const OsVersion& version);
// Shorthand keeping the other fields; the service pack is cleared.
void SetOsVersion(DWORD major, DWORD minor, DWORD build);
OsVersion GetOsVersion();

// ---- languages and locale (defaults 0x0409)
void SetUiLanguage(LANGID language);        // GetUserDefaultUILanguage
void SetSystemUiLanguage(LANGID language);  // GetSystemDefaultUILanguage
void SetUserLocale(LCID locale);            // GetUserDefaultLCID/LangID, LOCALE_USER_DEFAULT

// ---- names (defaults: the host's user name, and the host name in capitals)
void SetUserName(const std::u16string& name);
void SetComputerName(const std::u16string& name);

// ---- clock: a fixed time, or the host clock shifted by an offset
void SetFixedTime(const SYSTEMTIME& utc);
void SetTimeOffset(int64_t offset100ns);
void UseHostClock();
// ---- time zone (default: the host's zone)
void SetTimeZone(const TIME_ZONE_INFORMATION& zone);
void UseHostTimeZone();
// A zone without daylight saving time, `biasMinutes` west of UTC (UTC = local + bias).
TIME_ZONE_INFORMATION FixedTimeZone(LONG biasMinutes, const std::u16string& name = u"Test Standard Time");

// ---- environment (the stand-in system's environment, not the host's)
void SetEnvironmentValue(const std::u16string& name, const std::optional<std::u16string>& value);
// Back to the default variables.
void ResetEnvironment();

// ---- traced output
// OutputDebugStringW/A calls so far, one entry per call.
std::vector<std::u16string> DebugOutput();
// Returns the captured output and clears it.
std::vector<std::u16string> TakeDebugOutput();
void ClearDebugOutput();

// ---- failure injection: the next `count` calls of `api` (for example
// "LocalAlloc", "HeapAlloc", "CreateFileW", "WriteFile"), after `skip` calls
// that succeed, fail with `error`. Other areas check their own APIs through
// cvx::base::InjectedFailure (platform/base/faults.h).
void InjectFailure(const std::string& api, DWORD error, int count = 1, int skip = 0);
void ClearInjectedFailures();

}  // namespace cvx::testing

// ===================================================== other areas append below

// ================================================================= registry
namespace cvx::testing {

// Standard-user mode: HKEY_LOCAL_MACHINE (with HKEY_CLASSES_ROOT and
// HKEY_CURRENT_CONFIG, which live in it) refuses write access and the
// creation of keys with ERROR_ACCESS_DENIED. Off by default. Saves can be made
// to fail with InjectFailure("RegistrySave", ...); every Reg* call can be made
// to fail by its name, e.g. InjectFailure("RegSetValueExW", ERROR_...).
void SetRegistryStandardUser(bool standardUser);
// Forgets the tree in memory as if the process started again: open keys answer
// ERROR_KEY_DELETED and the next call reads the file of the system folder.
void ReloadRegistry();
// Why the registry file of the current system folder was refused (empty when
// it loaded, or does not exist yet).
std::string RegistryLoadError();
// The file that holds the registry of the current system folder.
std::string RegistryFilePath();

}  // namespace cvx::testing

// ================================================================== modules
namespace cvx::testing {

// The running program as GetModuleFileNameW(NULL) reports it, in Windows form
// (for example u"C:\\Windows\\System32\\spoolsv.exe"); its folder is then
// the first folder searched for bare module names. Empty: the real program.
void SetProgramPath(const std::u16string& path);

}  // namespace cvx::testing

// ====================================================================== gdi
#include "platform/gdi/printdevice.h"
namespace cvx::testing {

// What printer DCs that reach the device sent to it while no render core is
// installed (cvx::gdi::SetPrinterDeviceFactory): document calls, escapes and
// each page as a metafile.
using cvx::gdi::ClearRecordedDocuments;
using cvx::gdi::RecordedDocuments;

}  // namespace cvx::testing

// ================================================================= security
namespace cvx::testing {

// The machine's account database (platform/security), kept in the system
// folder. An account: its SID in text form, its kind (a SID_NAME_USE value:
// 1 user, 2 group, 4 alias, 5 well-known group), domain and name.
struct AccountEntry {
  std::u16string sid;
  int use = 1;
  std::u16string domain;
  std::u16string name;
};
// Adds an account, or replaces the one with the same SID. False for a bad
// SID or name, or a database file that was refused.
bool AddAccount(const AccountEntry& entry);
// The user and the groups the process token carries (SIDs of accounts of the
// database). False when one is not an account.
bool SetProcessAccount(const std::u16string& userSid, const std::vector<std::u16string>& groupSids);
// Back to the default accounts (the database file is removed).
void ResetAccounts();
std::string AccountsFilePath();
// Why the database file was refused, empty when it loaded or does not exist.
std::string AccountsLoadError();

}  // namespace cvx::testing
