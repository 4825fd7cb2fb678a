/*
 * Answers Win32-style queries about OS version, hardware, memory, locales, names and environment
 * variables on a Linux host, mixing configurable settings with live host figures. The settings sit
 * in one shared SystemState, created on first use and reached through System(), and its lock
 * guards them. Locale calls find a row of a static table with FindLocale, turn it into text and
 * finish in CopyOut, which applies the Win32 buffer rules. The environment is a private map, built
 * on first access and separate from the host's own. The cvx::testing functions at the end change
 * the same state, so later queries see the new values.
 */
#include "platform/base/sysinfo.h"

#include <pwd.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/faults.h"
#include "platform/base/memory.h"
#include "platform/base/wstring.h"
#include "platform/base/wtime.h"
#include "platform/testing.h"

using cvx::base::Fail;

namespace cvx::base {
namespace {

// Orders environment names without regard to case, so the map treats "PATH" and "Path" as one key.
// Lookups, replacements and the sorted order of GetEnvironmentStringsW all rest on this.
struct NoCaseLess {
  bool operator()(const std::u16string& a, const std::u16string& b) const { return CompareNoCase(a, b) < 0; }
};

// Holds the settings that the queries report and the cvx::testing functions change. Helpers that
// take a SystemState& do no locking themselves and expect the caller to hold the lock.
struct SystemState {
  // Not recursive: a function that holds it must not call FindLocale, Lookup or a public getter,
  // since those lock it again and would deadlock.
  std::mutex lock;
  cvx::testing::OsVersion version;
  LANGID uiLanguage = 0x0409;
  LANGID systemUiLanguage = 0x0409;
  LCID userLocale = 0x0409;
  std::u16string userName;
  std::u16string computerName;
  // False until BuildEnvironment has run, and again after ResetSystemState. While it is false the
  // map's content is stale or empty, so code must go through EnsureEnvironment before touching the
  // map.
  bool environmentReady = false;
  std::map<std::u16string, std::u16string, NoCaseLess> environment;
  DWORDLONG physicalMemory = 0;  // 0: the host's
};

// Takes the name from USER, then from the password database, then falls back to a fixed word, so
// the result is not empty when the conversion succeeds. An empty USER counts as unset.
std::u16string HostUserName() {
  const char* user = getenv("USER");
  std::string name = user && *user ? user : "";
  if (name.empty()) {
    // getpwuid returns a pointer to storage that a later call may overwrite, so the name is copied
    // into the string at once.
    if (const passwd* pw = getpwuid(getuid())) name = pw->pw_name;
  }
  if (name.empty()) name = "User";
  return Utf8ToWide(name);
}

// Builds a NetBIOS-like name: the host name up to its first dot, in upper case and cut to
// MAX_COMPUTERNAME_LENGTH. A host called "build-7.lan" becomes "BUILD-7". The fixed fallback is
// used when gethostname fails or yields nothing before the dot.
std::u16string HostComputerName() {
  // The zero fill, together with passing one byte less than the size, keeps the buffer terminated
  // even if gethostname truncates a long name.
  char host[256] = {};
  std::u16string name;
  if (gethostname(host, sizeof host - 1) == 0)
    for (const char* p = host; *p && *p != '.' && name.size() < MAX_COMPUTERNAME_LENGTH; ++p)
      name.push_back(ToUpper(WCHAR(static_cast<unsigned char>(*p))));
  if (name.empty()) name = u"CVX-PC";
  return name;
}

// Creates the state on the first call; C++ makes the initialisation of a local static thread-safe.
// The object is not deleted, so it can still be used by destructors that run at program exit. The
// caller takes the lock itself.
SystemState& System() {
  static auto* state = [] {
    auto* s = new SystemState;
    s->userName = HostUserName();
    s->computerName = HostComputerName();
    return s;
  }();
  return *state;
}

// Writes the variables that derive from the user and computer names, replacing values the program
// may have set for them. HOMEDRIVE plus HOMEPATH gives the same path as USERPROFILE, so the two
// paths must change together.
void SetUserVariables(SystemState& s) {
  std::u16string profile = u"C:\\Users\\" + s.userName;
  s.environment[u"USERNAME"] = s.userName;
  s.environment[u"USERPROFILE"] = profile;
  s.environment[u"HOMEPATH"] = u"\\Users\\" + s.userName;
  s.environment[u"APPDATA"] = profile + u"\\AppData\\Roaming";
  s.environment[u"LOCALAPPDATA"] = profile + u"\\AppData\\Local";
  s.environment[u"COMPUTERNAME"] = s.computerName;
  s.environment[u"USERDOMAIN"] = s.computerName;
}

// Replaces the whole map with the defaults, which drops variables the program added or changed.
// The caller holds the lock. Version and names must already be set, because PROCESSOR_ARCHITECTURE
// and the user variables are derived from them here.
void BuildEnvironment(SystemState& s) {
  s.environment.clear();
  // sysconf returns -1 on failure, so a count below one is reported as 1 further down.
  long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  s.environment = {
      {u"ALLUSERSPROFILE", u"C:\\ProgramData"},
      {u"CommonProgramFiles", u"C:\\Program Files\\Common Files"},
      {u"CommonProgramFiles(x86)", u"C:\\Program Files (x86)\\Common Files"},
      {u"ComSpec", u"C:\\Windows\\system32\\cmd.exe"},
      {u"HOMEDRIVE", u"C:"},
      {u"NUMBER_OF_PROCESSORS", Utf8ToWide(std::to_string(cpus > 0 ? cpus : 1))},
      {u"OS", u"Windows_NT"},
      {u"Path", u"C:\\Windows\\system32;C:\\Windows"},
      {u"PATHEXT", u".COM;.EXE;.BAT;.CMD"},
      {u"PROCESSOR_ARCHITECTURE", s.version.is64Bit ? u"AMD64" : u"x86"},
      {u"ProgramData", u"C:\\ProgramData"},
      {u"ProgramFiles", u"C:\\Program Files"},
      {u"ProgramFiles(x86)", u"C:\\Program Files (x86)"},
      {u"PUBLIC", u"C:\\Users\\Public"},
      {u"SystemDrive", u"C:"},
      {u"SystemRoot", u"C:\\Windows"},
      {u"TEMP", u"C:\\Windows\\Temp"},
      {u"TMP", u"C:\\Windows\\Temp"},
      {u"windir", u"C:\\Windows"},
  };
  SetUserVariables(s);
  s.environmentReady = true;
}

// Builds the defaults on first need. Readers and writers call this before using the map; a write
// made without it would be wiped by the build that follows later.
void EnsureEnvironment(SystemState& s) {
  if (!s.environmentReady) BuildEnvironment(s);
}

// ---------------------------------------------------------------- locales

struct LocaleData {
  // A language id without sort bits, since FindLocale compares it with the result of
  // LANGIDFROMLCID.
  LCID id;
  // Iso639 and Iso3166 split this at the dash. The invariant locale has an empty name and gets
  // fixed codes there instead.
  const char* name;  // "en-US"
  const char* language;
  const char* country;
  const char* abbrevLanguage;
  const char* abbrevCountry;
  int countryCode;
  int ansiCodePage;
  int oemCodePage;
  // This and the other text fields are UTF-8; the wide calls convert them with Utf8ToWide before
  // copying them out.
  const char* decimal;
  const char* thousand;
  const char* list;
  // Besides being a picture for ExpandPicture, this is the source from which DateSeparator and
  // DateOrder derive LOCALE_SDATE and LOCALE_IDATE, so those items can't disagree with it.
  const char* shortDate;
  // Literal words are put in single quotes so that their letters aren't taken as pictures: in "d'
  // de 'MMMM" the d of "de" is copied, not replaced by the day.
  const char* longDate;
  const char* timeFormat;
  const char* currency;
  bool metric;
  bool letterPaper;
};

// Thousands separator "\xC2\xA0" is a no-break space (UTF-8).
constexpr LocaleData kLocales[] = {
    {0x0409, "en-US", "English", "United States", "ENU", "USA", 1, 1252, 437, ".", ",", ",", "M/d/yyyy",
     "dddd, MMMM d, yyyy", "h:mm:ss tt", "$", false, true},
    {0x0809, "en-GB", "English", "United Kingdom", "ENG", "GBR", 44, 1252, 850, ".", ",", ",", "dd/MM/yyyy",
     "dd MMMM yyyy", "HH:mm:ss", "\xC2\xA3", true, false},
    {0x1009, "en-CA", "English", "Canada", "ENC", "CAN", 2, 1252, 850, ".", ",", ",", "dd/MM/yyyy",
     "MMMM d, yyyy", "h:mm:ss tt", "$", true, true},
    {0x0c09, "en-AU", "English", "Australia", "ENA", "AUS", 61, 1252, 850, ".", ",", ",", "d/MM/yyyy",
     "dddd, d MMMM yyyy", "h:mm:ss tt", "$", true, false},
    {0x0407, "de-DE", "German", "Germany", "DEU", "DEU", 49, 1252, 850, ",", ".", ";", "dd.MM.yyyy",
     "dddd, d. MMMM yyyy", "HH:mm:ss", "\xE2\x82\xAC", true, false},
    {0x0c07, "de-AT", "German", "Austria", "DEA", "AUT", 43, 1252, 850, ",", ".", ";", "dd.MM.yyyy",
     "dddd, dd. MMMM yyyy", "HH:mm:ss", "\xE2\x82\xAC", true, false},
    {0x0807, "de-CH", "German", "Switzerland", "DES", "CHE", 41, 1252, 850, ".", "'", ";", "dd.MM.yyyy",
     "dddd, d. MMMM yyyy", "HH:mm:ss", "Fr.", true, false},
    {0x040c, "fr-FR", "French", "France", "FRA", "FRA", 33, 1252, 850, ",", "\xC2\xA0", ";", "dd/MM/yyyy",
     "dddd d MMMM yyyy", "HH:mm:ss", "\xE2\x82\xAC", true, false},
    {0x080c, "fr-BE", "French", "Belgium", "FRB", "BEL", 32, 1252, 850, ",", ".", ";", "dd/MM/yyyy",
     "dddd d MMMM yyyy", "HH:mm:ss", "\xE2\x82\xAC", true, false},
    {0x0c0c, "fr-CA", "French", "Canada", "FRC", "CAN", 2, 1252, 850, ",", "\xC2\xA0", ";", "yyyy-MM-dd",
     "d MMMM yyyy", "HH:mm:ss", "$", true, true},
    {0x100c, "fr-CH", "French", "Switzerland", "FRS", "CHE", 41, 1252, 850, ".", "'", ";", "dd.MM.yyyy",
     "dddd, d. MMMM yyyy", "HH:mm:ss", "fr.", true, false},
    {0x0410, "it-IT", "Italian", "Italy", "ITA", "ITA", 39, 1252, 850, ",", ".", ";", "dd/MM/yyyy",
     "dddd d MMMM yyyy", "HH:mm:ss", "\xE2\x82\xAC", true, false},
    {0x0c0a, "es-ES", "Spanish", "Spain", "ESN", "ESP", 34, 1252, 850, ",", ".", ";", "dd/MM/yyyy",
     "dddd, d' de 'MMMM' de 'yyyy", "H:mm:ss", "\xE2\x82\xAC", true, false},
    {0x080a, "es-MX", "Spanish", "Mexico", "ESM", "MEX", 52, 1252, 850, ".", ",", ",", "dd/MM/yyyy",
     "dddd, dd' de 'MMMM' de 'yyyy", "hh:mm:ss tt", "$", true, true},
    {0x0416, "pt-BR", "Portuguese", "Brazil", "PTB", "BRA", 55, 1252, 850, ",", ".", ";", "dd/MM/yyyy",
     "dddd, d' de 'MMMM' de 'yyyy", "HH:mm:ss", "R$", true, false},
    {0x0816, "pt-PT", "Portuguese", "Portugal", "PTG", "PRT", 351, 1252, 850, ",", "\xC2\xA0", ";", "dd-MM-yyyy",
     "dddd, d' de 'MMMM' de 'yyyy", "HH:mm:ss", "\xE2\x82\xAC", true, false},
    {0x0413, "nl-NL", "Dutch", "Netherlands", "NLD", "NLD", 31, 1252, 850, ",", ".", ";", "d-M-yyyy",
     "dddd d MMMM yyyy", "H:mm:ss", "\xE2\x82\xAC", true, false},
    {0x0813, "nl-BE", "Dutch", "Belgium", "NLB", "BEL", 32, 1252, 850, ",", ".", ";", "d/MM/yyyy",
     "dddd d MMMM yyyy", "H:mm:ss", "\xE2\x82\xAC", true, false},
    {0x041d, "sv-SE", "Swedish", "Sweden", "SVE", "SWE", 46, 1252, 850, ",", "\xC2\xA0", ";", "yyyy-MM-dd",
     "'den 'd MMMM yyyy", "HH:mm:ss", "kr", true, false},
    {0x0406, "da-DK", "Danish", "Denmark", "DAN", "DNK", 45, 1252, 850, ",", ".", ";", "dd-MM-yyyy",
     "d. MMMM yyyy", "HH:mm:ss", "kr.", true, false},
    {0x0414, "nb-NO", "Norwegian", "Norway", "NOR", "NOR", 47, 1252, 850, ",", "\xC2\xA0", ";", "dd.MM.yyyy",
     "d. MMMM yyyy", "HH:mm:ss", "kr", true, false},
    {0x040b, "fi-FI", "Finnish", "Finland", "FIN", "FIN", 358, 1252, 850, ",", "\xC2\xA0", ";", "d.M.yyyy",
     "d. MMMM'ta 'yyyy", "H:mm:ss", "\xE2\x82\xAC", true, false},
    {0x0415, "pl-PL", "Polish", "Poland", "PLK", "POL", 48, 1250, 852, ",", "\xC2\xA0", ";", "yyyy-MM-dd",
     "d MMMM yyyy", "HH:mm:ss", "z\xC5\x82", true, false},
    {0x0405, "cs-CZ", "Czech", "Czech Republic", "CSY", "CZE", 420, 1250, 852, ",", "\xC2\xA0", ";", "d.M.yyyy",
     "d. MMMM yyyy", "H:mm:ss", "K\xC4\x8D", true, false},
    {0x040e, "hu-HU", "Hungarian", "Hungary", "HUN", "HUN", 36, 1250, 852, ",", "\xC2\xA0", ";", "yyyy.MM.dd.",
     "yyyy. MMMM d.", "H:mm:ss", "Ft", true, false},
    {0x041b, "sk-SK", "Slovak", "Slovakia", "SKY", "SVK", 421, 1250, 852, ",", "\xC2\xA0", ";", "d. M. yyyy",
     "d. MMMM yyyy", "H:mm:ss", "\xE2\x82\xAC", true, false},
    {0x0418, "ro-RO", "Romanian", "Romania", "ROM", "ROU", 40, 1250, 852, ",", ".", ";", "dd.MM.yyyy",
     "d MMMM yyyy", "HH:mm:ss", "lei", true, false},
    {0x0419, "ru-RU", "Russian", "Russia", "RUS", "RUS", 7, 1251, 866, ",", "\xC2\xA0", ";", "dd.MM.yyyy",
     "d MMMM yyyy '\xD0\xB3.'", "H:mm:ss", "\xD1\x80.", true, false},
    {0x0422, "uk-UA", "Ukrainian", "Ukraine", "UKR", "UKR", 380, 1251, 866, ",", "\xC2\xA0", ";", "dd.MM.yyyy",
     "d MMMM yyyy' \xD1\x80.'", "H:mm:ss", "\xE2\x82\xB4", true, false},
    {0x041f, "tr-TR", "Turkish", "Turkey", "TRK", "TUR", 90, 1254, 857, ",", ".", ";", "dd.MM.yyyy",
     "dd MMMM yyyy dddd", "HH:mm:ss", "TL", true, false},
    {0x0408, "el-GR", "Greek", "Greece", "ELL", "GRC", 30, 1253, 737, ",", ".", ";", "d/M/yyyy",
     "dddd, d MMMM yyyy", "h:mm:ss tt", "\xE2\x82\xAC", true, false},
    {0x0411, "ja-JP", "Japanese", "Japan", "JPN", "JPN", 81, 932, 932, ".", ",", ",", "yyyy/MM/dd",
     "yyyy'\xE5\xB9\xB4'M'\xE6\x9C\x88'd'\xE6\x97\xA5'", "H:mm:ss", "\xC2\xA5", true, false},
    {0x0804, "zh-CN", "Chinese", "People's Republic of China", "CHS", "CHN", 86, 936, 936, ".", ",", ",",
     "yyyy/M/d", "yyyy'\xE5\xB9\xB4'M'\xE6\x9C\x88'd'\xE6\x97\xA5'", "H:mm:ss", "\xC2\xA5", true, false},
    {0x0404, "zh-TW", "Chinese", "Taiwan", "CHT", "TWN", 886, 950, 950, ".", ",", ",", "yyyy/M/d",
     "yyyy'\xE5\xB9\xB4'M'\xE6\x9C\x88'd'\xE6\x97\xA5'", "tt hh:mm:ss", "NT$", true, false},
    {0x0c04, "zh-HK", "Chinese", "Hong Kong S.A.R.", "ZHH", "HKG", 852, 950, 950, ".", ",", ",", "d/M/yyyy",
     "dddd, d MMMM, yyyy", "H:mm:ss", "HK$", true, false},
    {0x0412, "ko-KR", "Korean", "Korea", "KOR", "KOR", 82, 949, 949, ".", ",", ",", "yyyy-MM-dd",
     "yyyy'\xEB\x85\x84' M'\xEC\x9B\x94' d'\xEC\x9D\xBC' dddd", "tt h:mm:ss", "\xE2\x82\xA9", true, false},
    {0x0401, "ar-SA", "Arabic", "Saudi Arabia", "ARA", "SAU", 966, 1256, 720, ".", ",", ";", "dd/MM/yy",
     "dd/MMMM/yyyy", "hh:mm:ss tt", "\xD8\xB1.\xD8\xB3.\xE2\x80\x8F", true, false},
    {0x040d, "he-IL", "Hebrew", "Israel", "HEB", "ISR", 972, 1255, 862, ".", ",", ",", "dd/MM/yyyy",
     "dddd dd MMMM yyyy", "HH:mm:ss", "\xE2\x82\xAA", true, false},
    {0x041e, "th-TH", "Thai", "Thailand", "THA", "THA", 66, 874, 874, ".", ",", ",", "d/M/yyyy",
     "d MMMM yyyy", "H:mm:ss", "\xE0\xB8\xBF", true, false},
    {0x0421, "id-ID", "Indonesian", "Indonesia", "IND", "IDN", 62, 1252, 850, ",", ".", ";", "dd/MM/yyyy",
     "dd MMMM yyyy", "H:mm:ss", "Rp", true, false},
    {0x007f, "", "Invariant Language", "Invariant Country", "IVL", "IVC", 1, 1252, 437, ".", ",", ",",
     "MM/dd/yyyy", "dddd, dd MMMM yyyy", "HH:mm:ss", "\xC2\xA4", true, false},
};

// Used for all locales. The list starts on Monday to match LOCALE_SDAYNAME1, whereas DayOfWeek
// counts from Sunday, so ExpandPicture has to shift its index.
constexpr const char* kDayNames[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};

// Resolves a locale id to its table row, or nullptr if there is none. It takes the state lock for
// the default ids, so it must not be called with that lock held. The returned pointer refers to
// static data and stays valid.
const LocaleData* FindLocale(LCID lcid) {
  LCID id = lcid;
  // The two default ids and 0 stand for the configured user locale. If SetUserLocale stored an id
  // that the table can't resolve, these requests fail as well.
  if (id == LOCALE_USER_DEFAULT || id == LOCALE_SYSTEM_DEFAULT || id == 0) {
    auto& s = System();
    std::lock_guard<std::mutex> g(s.lock);
    id = s.userLocale;
  }
  // Drops the sort order bits, so an id that differs in its sort order alone finds the same row.
  LANGID lang = LANGIDFROMLCID(id);
  // Relies on the invariant locale being the last row of kLocales; new locales have to be added
  // before it.
  if (lang == LOCALE_INVARIANT) return &kLocales[sizeof kLocales / sizeof kLocales[0] - 1];
  for (const auto& l : kLocales)
    if (l.id == lang) return &l;
  // A neutral or unknown sublanguage: the first locale of the language.
  if (SUBLANGID(lang) <= SUBLANG_DEFAULT)
    for (const auto& l : kLocales)
      if (PRIMARYLANGID(l.id) == PRIMARYLANGID(lang) && l.id != LOCALE_INVARIANT) return &l;
  return nullptr;
}

// Returns the part before the dash, "en" for "en-US", and "iv" for the invariant locale, whose
// name has no dash.
std::string Iso639(const LocaleData& l) {
  const char* dash = std::strchr(l.name, '-');
  return dash ? std::string(l.name, size_t(dash - l.name)) : std::string("iv");
}
std::string Iso3166(const LocaleData& l) {
  const char* dash = std::strchr(l.name, '-');
  return dash ? std::string(dash + 1) : std::string("IV");
}

// The date separator and order of a short date picture.
std::string DateSeparator(const LocaleData& l) {
  // Takes the first character that is not a picture letter: "M/d/yyyy" gives "/" and "d. M. yyyy"
  // gives ".", without the blank that follows it.
  for (const char* p = l.shortDate; *p; ++p)
    if (!std::strchr("dMy", *p)) return std::string(1, *p);
  return "/";
}
// Derives the LOCALE_IDATE value from the first picture letter: 0 for month first, 1 for day first
// and 2 for year first. "yyyy-MM-dd" therefore gives 2.
int DateOrder(const LocaleData& l) {
  char first = 0;
  for (const char* p = l.shortDate; *p; ++p)
    if (std::strchr("dMy", *p)) {
      first = *p;
      break;
    }
  return first == 'M' ? 0 : (first == 'd' ? 1 : 2);
}

// Lists the items that may be asked for with LOCALE_RETURN_NUMBER. It must match the cases in
// LocaleItem that set n; an item listed here without such a case would be reported as 0.
bool IsNumericItem(DWORD item) {
  switch (item) {
    case LOCALE_ILANGUAGE:
    case LOCALE_ICOUNTRY:
    case LOCALE_IDEFAULTLANGUAGE:
    case LOCALE_IDEFAULTCOUNTRY:
    case LOCALE_IDEFAULTCODEPAGE:
    case LOCALE_IDEFAULTANSICODEPAGE:
    case LOCALE_IMEASURE:
    case LOCALE_IDIGITS:
    case LOCALE_ILZERO:
    case LOCALE_INEGNUMBER:
    case LOCALE_IDATE:
    case LOCALE_IPAPERSIZE:
      return true;
    default:
      return false;
  }
}

// The item as text; false for an unknown item.
bool LocaleItem(const LocaleData& l, DWORD item, std::string* out, DWORD* number) {
  // Wide enough for the four hex digits of a table id and the terminator. LOCALE_ILANGUAGE is
  // hexadecimal text, "0409" for en-US, while the other numeric items are decimal.
  char hex[8];
  std::snprintf(hex, sizeof hex, "%04x", unsigned(l.id));
  // Stays 0 for text items. GetLocaleInfoW rejects a numeric request for those before it uses the
  // value.
  DWORD n = 0;
  switch (item) {
    case LOCALE_ILANGUAGE:
    case LOCALE_IDEFAULTLANGUAGE:
      *out = hex;
      n = l.id;
      break;
    case LOCALE_SLANGUAGE:
      *out = std::string(l.language) + " (" + l.country + ")";
      break;
    case LOCALE_SENGLANGUAGE:
    case LOCALE_SNATIVELANGNAME:
      *out = l.language;
      break;
    case LOCALE_SABBREVLANGNAME:
      *out = l.abbrevLanguage;
      break;
    case LOCALE_ICOUNTRY:
    case LOCALE_IDEFAULTCOUNTRY:
      n = DWORD(l.countryCode);
      *out = std::to_string(n);
      break;
    case LOCALE_SCOUNTRY:
    case LOCALE_SENGCOUNTRY:
    case LOCALE_SNATIVECTRYNAME:
      *out = l.country;
      break;
    case LOCALE_SABBREVCTRYNAME:
      *out = l.abbrevCountry;
      break;
    case LOCALE_IDEFAULTCODEPAGE:
      n = DWORD(l.oemCodePage);
      *out = std::to_string(n);
      break;
    case LOCALE_IDEFAULTANSICODEPAGE:
      n = DWORD(l.ansiCodePage);
      *out = std::to_string(n);
      break;
    case LOCALE_SLIST:
      *out = l.list;
      break;
    case LOCALE_IMEASURE:
      // Win32 uses 0 for metric and 1 for the U.S. system, the reverse of the field's truth value.
      n = l.metric ? 0 : 1;
      *out = std::to_string(n);
      break;
    case LOCALE_SDECIMAL:
      *out = l.decimal;
      break;
    case LOCALE_STHOUSAND:
      *out = l.thousand;
      break;
    case LOCALE_SGROUPING:
      *out = "3;0";
      break;
    case LOCALE_IDIGITS:
      n = 2;
      *out = "2";
      break;
    case LOCALE_ILZERO:
      n = 1;
      *out = "1";
      break;
    case LOCALE_INEGNUMBER:
      n = 1;
      *out = "1";
      break;
    case LOCALE_SCURRENCY:
      *out = l.currency;
      break;
    case LOCALE_SDATE:
      *out = DateSeparator(l);
      break;
    case LOCALE_STIME:
      *out = ":";
      break;
    case LOCALE_SSHORTDATE:
      *out = l.shortDate;
      break;
    case LOCALE_SLONGDATE:
      *out = l.longDate;
      break;
    case LOCALE_STIMEFORMAT:
      *out = l.timeFormat;
      break;
    case LOCALE_IDATE:
      n = DWORD(DateOrder(l));
      *out = std::to_string(n);
      break;
    case LOCALE_IPAPERSIZE:
      n = l.letterPaper ? 1 : 9;
      *out = std::to_string(n);
      break;
    case LOCALE_SISO639LANGNAME:
      *out = Iso639(l);
      break;
    case LOCALE_SISO3166CTRYNAME:
      *out = Iso3166(l);
      break;
    case LOCALE_SNAME:
      *out = l.name;
      break;
    default:
      // Day and month items are consecutive ids, so the distance from the first one is the index:
      // LOCALE_SDAYNAME1 + 2 gives "Wednesday". The upper bounds keep that index inside the
      // tables. Abbreviations are the first three letters, "Wed" in this case.
      if (item >= LOCALE_SDAYNAME1 && item < LOCALE_SDAYNAME1 + 7) {
        *out = kDayNames[item - LOCALE_SDAYNAME1];
      } else if (item >= LOCALE_SABBREVDAYNAME1 && item < LOCALE_SABBREVDAYNAME1 + 7) {
        *out = std::string(kDayNames[item - LOCALE_SABBREVDAYNAME1], 3);
      } else if (item >= LOCALE_SMONTHNAME1 && item < LOCALE_SMONTHNAME1 + 12) {
        *out = kMonthNames[item - LOCALE_SMONTHNAME1];
      } else if (item >= LOCALE_SABBREVMONTHNAME1 && item < LOCALE_SABBREVMONTHNAME1 + 12) {
        *out = std::string(kMonthNames[item - LOCALE_SABBREVMONTHNAME1], 3);
      } else {
        return false;
      }
  }
  if (number) *number = n;
  return true;
}

// Copies text out the way the NLS calls do: size query with 0, terminator counted.
int CopyOut(const std::u16string& text, LPWSTR buffer, int cch) {
  // Counts in WCHARs and includes the terminator, so "abc" needs 4. The same count is returned for
  // a size query and for a successful copy.
  int needed = int(text.size()) + 1;
  // Tested before the buffer, so a size query may pass a null pointer.
  if (cch == 0) return needed;
  // The comma expression records the error and makes the function return 0, the failure value of
  // the NLS calls. The same form is used throughout for functions that return a count.
  if (cch < 0 || !buffer) return SetLastError(ERROR_INVALID_PARAMETER), 0;
  if (cch < needed) return SetLastError(ERROR_INSUFFICIENT_BUFFER), 0;
  std::memcpy(buffer, text.c_str(), size_t(needed) * sizeof(WCHAR));
  return needed;
}

// Sakamoto's method. January and February count as part of the previous year, which puts the leap
// day at the year's end, and t holds the offset of each month. For 29 February 2024, y becomes
// 2023 and the sum 2023 + 505 - 20 + 5 + 3 + 29 = 2545 leaves 4, a Thursday. The month must be 1
// to 12, as it indexes t.
int DayOfWeek(int y, int m, int d) {  // 0 = Sunday
  static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  y -= m < 3;
  return (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;
}

// Checks the year range of Win32 system times and the day against the month's length. wDayOfWeek
// is not examined, since ExpandPicture works out the weekday from the date.
bool ValidDate(const SYSTEMTIME& st) {
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month has to be checked here, before it is used as an index into kDays.
  if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1) return false;
  bool leap = (st.wYear % 4 == 0 && st.wYear % 100 != 0) || st.wYear % 400 == 0;
  // The table gives February 29 days; this lowers it to 28 outside leap years. 1900 is not a leap
  // year, being divisible by 100 but not by 400, while 2000 is.
  int days = st.wMonth == 2 && !leap ? 28 : kDays[st.wMonth - 1];
  return st.wDay <= days;
}

// Expands a date or time picture. Letters in `letters` are pictures; text in
// single quotes is copied ('' is a quote).
std::u16string ExpandPicture(const std::u16string& picture, const SYSTEMTIME& st, DWORD timeFlags, bool date) {
  // Walks the picture once and appends to out, handling a quoted part or a run of equal letters in
  // each step. The date flag selects which letters are active, so a time picture copies d, M and y
  // as they are. With date set, st must hold a valid month, because it indexes the name table;
  // GetDateFormatW checks caller-supplied dates for that.
  std::u16string out;
  auto two = [](int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return AnsiToWide(b);
  };
  for (size_t i = 0; i < picture.size();) {
    WCHAR c = picture[i];
    if (c == u'\'') {
      if (i + 1 < picture.size() && picture[i + 1] == u'\'') {  // '' is a quote
        out.push_back(u'\'');
        i += 2;
        continue;
      }
      // Copies quoted text up to the closing quote. A doubled quote inside it yields one quote and
      // doesn't end it. If no closing quote follows, the rest of the picture is copied as text.
      ++i;
      while (i < picture.size()) {
        if (picture[i] == u'\'') {
          if (i + 1 < picture.size() && picture[i + 1] == u'\'') {
            out.push_back(u'\'');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        out.push_back(picture[i++]);
      }
      continue;
    }
    // The length of the run chooses the form: for a Tuesday the 5th, "d" gives 5, "dd" 05, "ddd"
    // Tue and "dddd" or longer Tuesday.
    size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == c) ++run;
    if (date && c == u'd') {
      int dow = DayOfWeek(st.wYear, st.wMonth, st.wDay);
      // Shifts from Sunday = 0 to the Monday-first table: Sunday becomes 6 and Monday becomes 0.
      const char* name = kDayNames[(dow + 6) % 7];
      if (run == 1) out += AnsiToWide(std::to_string(st.wDay));
      else if (run == 2) out += two(st.wDay);
      else if (run == 3) out += AnsiToWide(std::string(name, 3));
      else out += AnsiToWide(name);
    } else if (date && c == u'M') {
      const char* name = kMonthNames[st.wMonth - 1];
      if (run == 1) out += AnsiToWide(std::to_string(st.wMonth));
      else if (run == 2) out += two(st.wMonth);
      else if (run == 3) out += AnsiToWide(std::string(name, 3));
      else out += AnsiToWide(name);
    } else if (date && c == u'y') {
      // One or two letters give the year within the century, so 2005 is "5" or "05". Three or more
      // letters give the full year.
      if (run <= 2) {
        int yy = st.wYear % 100;
        out += run == 1 ? AnsiToWide(std::to_string(yy)) : two(yy);
      } else {
        out += AnsiToWide(std::to_string(st.wYear));
      }
    } else if (date && c == u'g') {
      out += u"A.D.";
    } else if (!date && (c == u'h' || c == u'H')) {
      int h = st.wHour;
      // On the 12-hour clock both midnight and noon show as 12, and 13 becomes 1.
      // TIME_FORCE24HOURFORMAT makes h behave like H.
      if (c == u'h' && !(timeFlags & TIME_FORCE24HOURFORMAT)) h = h % 12 == 0 ? 12 : h % 12;
      out += run == 1 ? AnsiToWide(std::to_string(h)) : two(h);
    } else if (!date && c == u'm') {
      // The separator was already written when the minutes are reached, so it has to be taken back
      // from out. Removal stops at a digit or a blank, which leaves the hour intact.
      if (timeFlags & TIME_NOMINUTESORSECONDS) {
        // drop the minutes and the separator before them
        while (!out.empty() && out.back() != u' ' && !(out.back() >= u'0' && out.back() <= u'9')) out.pop_back();
      } else {
        out += run == 1 ? AnsiToWide(std::to_string(st.wMinute)) : two(st.wMinute);
      }
    } else if (!date && c == u's') {
      // Works the same way for seconds: with TIME_NOSECONDS, "h:mm:ss tt" at 15:04:05 has "3:04:"
      // in out here, loses the last colon and ends as "3:04 PM".
      if (timeFlags & (TIME_NOSECONDS | TIME_NOMINUTESORSECONDS)) {
        while (!out.empty() && out.back() != u' ' && !(out.back() >= u'0' && out.back() <= u'9')) out.pop_back();
      } else {
        out += run == 1 ? AnsiToWide(std::to_string(st.wSecond)) : two(st.wSecond);
      }
    } else if (!date && c == u't') {
      // When the marker is suppressed, the blanks before it are removed as well, so "h:mm:ss tt"
      // with TIME_FORCE24HOURFORMAT gives "15:04:05" with no trailing blank.
      if (!(timeFlags & (TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT))) {
        const char* marker = st.wHour < 12 ? "AM" : "PM";
        out += run == 1 ? AnsiToWide(std::string(marker, 1)) : AnsiToWide(marker);
      } else {
        while (!out.empty() && out.back() == u' ') out.pop_back();
      }
    } else {
      // Other characters, such as separators and blanks, are copied for the full length of the
      // run.
      out.append(run, c);
    }
    i += run;
  }
  // A marker dropped at the front may leave a blank there.
  while (!out.empty() && out.front() == u' ') out.erase(0, 1);
  return out;
}

}  // namespace

// Internal reset used by cvx::testing::ResetBase.
void ResetSystemState() {
  // Restores the defaults and reads the host names again. The map is not cleared here: with
  // environmentReady false, the next access rebuilds it from the restored values.
  auto& s = System();
  std::lock_guard<std::mutex> g(s.lock);
  s.version = cvx::testing::OsVersion{};
  s.uiLanguage = s.systemUiLanguage = 0x0409;
  s.userLocale = 0x0409;
  s.userName = HostUserName();
  s.computerName = HostComputerName();
  s.environmentReady = false;
  s.physicalMemory = 0;
}

}  // namespace cvx::base

using namespace cvx::base;

// ================================================================ version

BOOL GetVersionExW(LPOSVERSIONINFOW info) {
  // The caller states in dwOSVersionInfoSize which structure it passed, and that size decides
  // whether the extended fields are written. Any size other than the two known ones is refused
  // before anything is written.
  if (!info) return Fail(ERROR_INVALID_PARAMETER);
  DWORD size = info->dwOSVersionInfoSize;
  if (size != sizeof(OSVERSIONINFOW) && size != sizeof(OSVERSIONINFOEXW)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  auto& s = System();
  std::lock_guard<std::mutex> g(s.lock);
  const auto& v = s.version;
  info->dwMajorVersion = v.major;
  info->dwMinorVersion = v.minor;
  info->dwBuildNumber = v.build;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  // At most 127 characters are copied into the zeroed field, so it stays terminated however long
  // the service pack text is.
  std::memcpy(info->szCSDVersion, v.servicePack.data(), std::min<size_t>(v.servicePack.size(), 127) * sizeof(WCHAR));
  if (size == sizeof(OSVERSIONINFOEXW)) {
    // Valid because the size says that the caller's memory is an OSVERSIONINFOEXW, which begins
    // with the same fields.
    auto* ex = reinterpret_cast<LPOSVERSIONINFOEXW>(info);
    ex->wServicePackMajor = v.servicePackMajor;
    ex->wServicePackMinor = v.servicePackMinor;
    ex->wSuiteMask = VER_SUITE_SINGLEUSERTS;
    ex->wProductType = v.productType;
    ex->wReserved = 0;
  }
  return TRUE;
}

BOOL GetVersionExA(LPOSVERSIONINFOA info) {
  if (!info) return Fail(ERROR_INVALID_PARAMETER);
  // Accepts the plain structure alone. The wide call below then gets a correct size and a non-null
  // pointer, so its result needs no check.
  if (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  OSVERSIONINFOW w{};
  w.dwOSVersionInfoSize = sizeof w;
  GetVersionExW(&w);
  info->dwMajorVersion = w.dwMajorVersion;
  info->dwMinorVersion = w.dwMinorVersion;
  info->dwBuildNumber = w.dwBuildNumber;
  info->dwPlatformId = w.dwPlatformId;
  std::string csd = WideToAnsi(w.szCSDVersion);
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  std::memcpy(info->szCSDVersion, csd.data(), std::min<size_t>(csd.size(), 127));
  return TRUE;
}

// Packs the version as Win32 does: major in the low byte, minor in the next, build in the high
// word. Major 6, minor 1 and build 1000 (0x3E8) give 0x03E80106. The build is masked to 15 bits
// because a set top bit would mark a non-NT system.
DWORD GetVersion() {
  auto& s = System();
  std::lock_guard<std::mutex> g(s.lock);
  return (s.version.major & 0xFF) | ((s.version.minor & 0xFF) << 8) | ((s.version.build & 0x7FFF) << 16);
}

namespace {
// Shared by GetSystemInfo and GetNativeSystemInfo, which differ in the native flag alone. The
// structure is zeroed first, so fields not set below read as 0. The caller must pass a non-null
// pointer.
void FillSystemInfo(LPSYSTEM_INFO info, bool native) {
  std::memset(info, 0, sizeof *info);
  bool is64;
  {
    auto& s = System();
    std::lock_guard<std::mutex> g(s.lock);
    is64 = s.version.is64Bit;
  }
  // This process is a 64-bit one; only the native view follows the setting.
  bool amd64 = native ? is64 : true;
  info->wProcessorArchitecture = amd64 ? PROCESSOR_ARCHITECTURE_AMD64 : PROCESSOR_ARCHITECTURE_INTEL;
  info->dwProcessorType = amd64 ? PROCESSOR_AMD_X8664 : PROCESSOR_INTEL_PENTIUM;
  info->dwPageSize = 4096;
  info->dwAllocationGranularity = 65536;
  info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(0x10000);
  info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(0x7FFFFFFEFFFFULL);
  long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  info->dwNumberOfProcessors = DWORD(cpus > 0 ? cpus : 1);
  // Sets one bit for each processor, so 4 processors give 0xF. Shifting a 64-bit value by 64 is
  // undefined in C++, so 64 or more processors take the full mask instead.
  info->dwActiveProcessorMask = info->dwNumberOfProcessors >= 64 ? ~DWORD_PTR(0)
                                                                 : (DWORD_PTR(1) << info->dwNumberOfProcessors) - 1;
  info->wProcessorLevel = 6;
}
}  // namespace

void GetSystemInfo(LPSYSTEM_INFO info) {
  if (info) FillSystemInfo(info, false);
}
void GetNativeSystemInfo(LPSYSTEM_INFO info) {
  if (info) FillSystemInfo(info, true);
}
// Reports FALSE for any handle, in line with GetSystemInfo, which describes the process as a
// 64-bit one.
BOOL IsWow64Process(HANDLE, PBOOL wow64) {
  if (!wow64) return Fail(ERROR_INVALID_PARAMETER);
  *wow64 = FALSE;
  return TRUE;
}

BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX m) {
  // The caller must set dwLength beforehand; another value is refused and the structure is left as
  // it was.
  if (!m || m->dwLength != sizeof(MEMORYSTATUSEX)) return Fail(ERROR_INVALID_PARAMETER);
  struct sysinfo si {};
  if (sysinfo(&si) != 0) return Fail(ERROR_GEN_FAILURE);
  // sysinfo gives memory in units of mem_unit bytes, so the figures are multiplied to get bytes. A
  // unit of 0 is treated as 1.
  DWORDLONG unit = si.mem_unit ? si.mem_unit : 1;
  m->ullTotalPhys = DWORDLONG(si.totalram) * unit;
  m->ullAvailPhys = DWORDLONG(si.freeram + si.bufferram) * unit;
  {
    auto& s = System();
    std::lock_guard<std::mutex> g(s.lock);
    if (s.physicalMemory) {
      m->ullAvailPhys = m->ullTotalPhys ? m->ullAvailPhys * s.physicalMemory / m->ullTotalPhys : s.physicalMemory;
      if (m->ullAvailPhys > s.physicalMemory) m->ullAvailPhys = s.physicalMemory;
      m->ullTotalPhys = s.physicalMemory;
    }
  }
  // Comes after the physical memory setting has been applied, so the page file figures build on
  // the configured size and add the host's swap to it.
  m->ullTotalPageFile = m->ullTotalPhys + DWORDLONG(si.totalswap) * unit;
  m->ullAvailPageFile = m->ullAvailPhys + DWORDLONG(si.freeswap) * unit;
  m->ullTotalVirtual = 0x7FFFFFFE0000ULL;
  m->ullAvailVirtual = 0x7FFFFFFE0000ULL;
  m->ullAvailExtendedVirtual = 0;
  // The percentage in use: with 8 GB in total and 2 GB available it is 100 - 25 = 75. The test
  // avoids a division by zero.
  m->dwMemoryLoad = m->ullTotalPhys ? DWORD(100 - m->ullAvailPhys * 100 / m->ullTotalPhys) : 0;
  return TRUE;
}

void GlobalMemoryStatus(LPMEMORYSTATUS m) {
  if (!m) return;
  // Has no way to report an error. If GlobalMemoryStatusEx fails, it does so before writing, and
  // the zeroed ex makes the caller's figures 0.
  MEMORYSTATUSEX ex{};
  ex.dwLength = sizeof ex;
  GlobalMemoryStatusEx(&ex);
  m->dwLength = sizeof *m;
  m->dwMemoryLoad = ex.dwMemoryLoad;
  m->dwTotalPhys = SIZE_T(ex.ullTotalPhys);
  m->dwAvailPhys = SIZE_T(ex.ullAvailPhys);
  m->dwTotalPageFile = SIZE_T(ex.ullTotalPageFile);
  m->dwAvailPageFile = SIZE_T(ex.ullAvailPageFile);
  m->dwTotalVirtual = SIZE_T(ex.ullTotalVirtual);
  m->dwAvailVirtual = SIZE_T(ex.ullAvailVirtual);
}

// ================================================================ languages and locales

LANGID GetUserDefaultUILanguage() {
  auto& s = System();
  std::lock_guard<std::mutex> g(s.lock);
  return s.uiLanguage;
}
LANGID GetSystemDefaultUILanguage() {
  auto& s = System();
  std::lock_guard<std::mutex> g(s.lock);
  return s.systemUiLanguage;
}
LCID GetUserDefaultLCID() {
  auto& s = System();
  std::lock_guard<std::mutex> g(s.lock);
  return s.userLocale;
}
// The user, system and thread locale functions all come down to the one userLocale setting, so
// SetUserLocale changes them together. The UI languages are separate settings.
LANGID GetUserDefaultLangID() { return LANGIDFROMLCID(GetUserDefaultLCID()); }
LANGID GetSystemDefaultLangID() { return GetUserDefaultLangID(); }
LCID GetSystemDefaultLCID() { return GetUserDefaultLCID(); }
LCID GetThreadLocale() { return GetUserDefaultLCID(); }
BOOL IsValidLocale(LCID lcid, DWORD) { return FindLocale(lcid) != nullptr; }

int GetLocaleInfoW(LCID lcid, DWORD type, LPWSTR data, int cch) {
  const LocaleData* l = FindLocale(lcid);
  if (!l) return SetLastError(ERROR_INVALID_PARAMETER), 0;
  // Strips the modifier bits, leaving the plain item id that LocaleItem and IsNumericItem compare
  // against. The first two modifiers have no further effect here.
  DWORD item = type & ~DWORD(LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP | LOCALE_RETURN_NUMBER);
  std::string text;
  DWORD number = 0;
  if (!LocaleItem(*l, item, &text, &number)) return SetLastError(ERROR_INVALID_FLAGS), 0;
  if (type & LOCALE_RETURN_NUMBER) {
    if (!IsNumericItem(item)) return SetLastError(ERROR_INVALID_FLAGS), 0;
    // The size is counted in WCHARs, not bytes, so a DWORD takes 2.
    constexpr int kNeeded = sizeof(DWORD) / sizeof(WCHAR);
    if (cch == 0) return kNeeded;
    if (!data) return SetLastError(ERROR_INVALID_PARAMETER), 0;
    if (cch < kNeeded) return SetLastError(ERROR_INSUFFICIENT_BUFFER), 0;
    // Copied bytewise, since data is a WCHAR pointer and need not be aligned for a DWORD.
    std::memcpy(data, &number, sizeof number);
    return kNeeded;
  }
  return CopyOut(Utf8ToWide(text), data, cch);
}

int GetLocaleInfoA(LCID lcid, DWORD type, LPSTR data, int cch) {
  // A numeric result is binary and must not go through text conversion. The byte count is halved
  // to WCHARs for the wide call and its result doubled again, so a successful call returns 4.
  if (type & LOCALE_RETURN_NUMBER) return GetLocaleInfoW(lcid, type, reinterpret_cast<LPWSTR>(data), cch / 2) * 2;
  WCHAR wide[128];
  int n = GetLocaleInfoW(lcid, type, wide, 128);
  if (!n) return 0;
  std::string text = WideToAnsi(wide);
  // Measured after conversion, because in a multibyte code page the text can take more bytes than
  // it had wide characters.
  int needed = int(text.size()) + 1;
  if (cch == 0) return needed;
  if (!data || cch < needed) return SetLastError(ERROR_INSUFFICIENT_BUFFER), 0;
  std::memcpy(data, text.c_str(), size_t(needed));
  return needed;
}

int GetDateFormatW(LCID lcid, DWORD flags, const SYSTEMTIME* date, LPCWSTR format, LPWSTR out, int cch) {
  const LocaleData* l = FindLocale(lcid);
  if (!l || cch < 0 || (cch > 0 && !out)) return SetLastError(ERROR_INVALID_PARAMETER), 0;
  // DATE_SHORTDATE and DATE_LONGDATE choose between the locale's own pictures, so they exclude
  // each other and can't be combined with a caller's format. With neither flag and no format, the
  // short picture is used.
  DWORD kinds = flags & (DATE_SHORTDATE | DATE_LONGDATE);
  if ((format && kinds) || kinds == (DATE_SHORTDATE | DATE_LONGDATE) ||
      (flags & ~DWORD(DATE_SHORTDATE | DATE_LONGDATE | LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP)))
    return SetLastError(ERROR_INVALID_FLAGS), 0;
  SYSTEMTIME st{};
  if (date) {
    st = *date;
    // Needed before formatting: ExpandPicture uses the month as an index without checking it.
    if (!ValidDate(st)) return SetLastError(ERROR_INVALID_PARAMETER), 0;
  } else {
    GetLocalTime(&st);
  }
  std::u16string picture = format ? std::u16string(format) : Utf8ToWide(kinds == DATE_LONGDATE ? l->longDate : l->shortDate);
  return CopyOut(ExpandPicture(picture, st, 0, true), out, cch);
}

int GetTimeFormatW(LCID lcid, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR out, int cch) {
  const LocaleData* l = FindLocale(lcid);
  if (!l || cch < 0 || (cch > 0 && !out)) return SetLastError(ERROR_INVALID_PARAMETER), 0;
  SYSTEMTIME st{};
  if (time) {
    st = *time;
    // Checks the time fields alone, since a time picture doesn't read the date. Seconds stop at
    // 59, so a leap second is refused.
    if (st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59) return SetLastError(ERROR_INVALID_PARAMETER), 0;
  } else {
    GetLocalTime(&st);
  }
  std::u16string picture = format ? std::u16string(format) : Utf8ToWide(l->timeFormat);
  return CopyOut(ExpandPicture(picture, st, flags, false), out, cch);
}

// Works on decimal text, not on a floating-point value, so long numbers lose no precision. The
// steps depend on their order: parse, round, drop leading zeros, group, then add the fraction and
// the sign.
int GetNumberFormatW(LCID lcid, DWORD flags, LPCWSTR value, const NUMBERFMTW* format, LPWSTR out, int cch) {
  const LocaleData* l = FindLocale(lcid);
  if (!l || !value || cch < 0 || (cch > 0 && !out)) return SetLastError(ERROR_INVALID_PARAMETER), 0;
  // A caller's format takes the place of the locale's settings, so asking for the locale's
  // unmodified ones at the same time is an error.
  if (format && (flags & LOCALE_NOUSEROVERRIDE)) return SetLastError(ERROR_INVALID_FLAGS), 0;
  // Parse: optional '-', digits, optional '.' and digits.
  const WCHAR* p = value;
  bool negative = false;
  if (*p == u'-') {
    negative = true;
    ++p;
  }
  std::string whole, fraction;
  while (*p >= u'0' && *p <= u'9') whole.push_back(char(*p++));
  if (*p == u'.') {
    ++p;
    while (*p >= u'0' && *p <= u'9') fraction.push_back(char(*p++));
  }
  // Whatever is left over makes the input invalid, such as a blank, a plus sign or a second point.
  // "12." and ".5" pass, but "." and "-" have no digit and fail.
  if (*p || (whole.empty() && fraction.empty())) return SetLastError(ERROR_INVALID_PARAMETER), 0;
  // Without a format the fallbacks are two decimals, a leading zero, groups of three and a minus
  // sign directly before the number. They equal what LocaleItem reports for LOCALE_IDIGITS,
  // LOCALE_ILZERO, LOCALE_SGROUPING and LOCALE_INEGNUMBER.
  UINT digits = format ? format->NumDigits : 2;
  UINT leadingZero = format ? format->LeadingZero : 1;
  UINT grouping = format ? format->Grouping : 3;
  UINT negativeOrder = format ? format->NegativeOrder : 1;
  std::u16string decimal = format && format->lpDecimalSep ? std::u16string(format->lpDecimalSep) : Utf8ToWide(l->decimal);
  std::u16string thousand =
      format && format->lpThousandSep ? std::u16string(format->lpThousandSep) : Utf8ToWide(l->thousand);
  // Round half away from zero at `digits` places.
  if (fraction.size() > digits) {
    // The first dropped digit alone decides. As the sign is held apart, rounding up the digits
    // moves a negative number away from zero as well.
    bool up = fraction[digits] >= '5';
    fraction.resize(digits);
    if (up) {
      // Whole part and fraction are joined so that a carry can cross the decimal point. "9.995" at
      // two places becomes "999", the carry turns it into "000", a 1 is put in front, and "1000"
      // is split into "10" and "00".
      std::string all = whole + fraction;
      // Happens for input like ".7" with no decimals, where no digit is left to carry into; the
      // added zero becomes 1.
      if (all.empty()) all = "0";
      int i = int(all.size()) - 1;
      for (; i >= 0; --i) {
        if (all[size_t(i)] == '9') {
          all[size_t(i)] = '0';
        } else {
          ++all[size_t(i)];
          break;
        }
      }
      if (i < 0) all.insert(all.begin(), '1');
      whole = all.substr(0, all.size() - digits);
      fraction = all.substr(all.size() - digits);
    }
  }
  // Pads a short fraction, so "1.5" at two places becomes "1.50".
  fraction.resize(digits, '0');
  while (whole.size() > 1 && whole[0] == '0') whole.erase(0, 1);
  // With LeadingZero 0 a zero whole part disappears, so 0.5 is written ".50".
  if (whole.empty() || whole == "0") whole = leadingZero ? "0" : "";
  // Group the whole part: 3 (groups of three), 32 (three, then twos), 0 (none).
  std::u16string grouped;
  {
    std::u16string w = AnsiToWide(whole);
    std::vector<size_t> cuts;
    if (grouping != 0) {
      // For the 32 pattern the rightmost group has three digits and the others two, so 1234567
      // becomes 12,34,567. With 3 it becomes 1,234,567.
      size_t first = grouping == 32 ? 3 : (grouping % 10 == 0 ? grouping / 10 : grouping);
      size_t rest = grouping == 32 ? 2 : first;
      size_t pos = w.size();
      size_t step = first;
      // Collects the cut positions from right to left. The strict comparison avoids a separator in
      // front of the first digit: "123" gets no cut. The test on step prevents an endless loop.
      while (pos > step && step > 0) {
        pos -= step;
        cuts.push_back(pos);
        step = rest;
      }
    }
    size_t last = 0;
    // The cuts were found right to left, so they are walked backwards to build the text from left
    // to right.
    for (auto it = cuts.rbegin(); it != cuts.rend(); ++it) {
      grouped += w.substr(last, *it - last) + thousand;
      last = *it;
    }
    grouped += w.substr(last);
  }
  std::u16string number = grouped;
  if (digits) number += decimal + AnsiToWide(fraction);
  // Tested after rounding, so "-0.001" at two places is written "0.00" without a sign.
  bool isZero = whole.find_first_not_of('0') == std::string::npos && fraction.find_first_not_of('0') == std::string::npos;
  if (negative && !isZero) {
    switch (negativeOrder) {
      case 0:
        number = u"(" + number + u")";
        break;
      case 2:
        number = u"- " + number;
        break;
      case 3:
        number += u"-";
        break;
      case 4:
        number += u" -";
        break;
      default:
        number = u"-" + number;
    }
  }
  return CopyOut(number, out, cch);
}

// ================================================================ names

BOOL GetUserNameW(LPWSTR buffer, LPDWORD size) {
  // On input *size is the buffer's capacity in characters; on success and on a short buffer it
  // receives the length with the terminator. This differs from GetComputerNameW, which leaves the
  // terminator out on success.
  if (!size) return Fail(ERROR_INVALID_PARAMETER);
  std::u16string name;
  {
    auto& s = System();
    std::lock_guard<std::mutex> g(s.lock);
    name = s.userName;
  }
  DWORD needed = DWORD(name.size() + 1);
  if (!buffer || *size < needed) {
    *size = needed;
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(buffer, name.c_str(), needed * sizeof(WCHAR));
  *size = needed;
  return TRUE;
}

BOOL GetUserNameA(LPSTR buffer, LPDWORD size) {
  if (!size) return Fail(ERROR_INVALID_PARAMETER);
  // UNLEN is the Win32 limit for user names, and the extra element holds the terminator.
  WCHAR wide[UNLEN + 1];
  DWORD n = UNLEN + 1;
  if (!GetUserNameW(wide, &n)) return FALSE;
  std::string name = WideToAnsi(wide);
  // Counts the converted bytes, as the caller's buffer is checked against the ANSI text and not
  // against the wide one.
  DWORD needed = DWORD(name.size() + 1);
  if (!buffer || *size < needed) {
    *size = needed;
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(buffer, name.c_str(), needed);
  *size = needed;
  return TRUE;
}

BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size) {
  if (!size) return Fail(ERROR_INVALID_PARAMETER);
  // Lets tests make this call fail. It comes before *size is used, so a simulated failure leaves
  // the caller's values alone. GetComputerNameA fails with it, since it calls this function.
  if (cvx::base::InjectedFailure("GetComputerNameW")) return FALSE;
  std::u16string name;
  {
    auto& s = System();
    std::lock_guard<std::mutex> g(s.lock);
    name = s.computerName;
  }
  // The required size includes the terminator, but after a successful copy *size is the length
  // without it. "PC1" asks for 4 and then reports 3.
  if (!buffer || *size < name.size() + 1) {
    *size = DWORD(name.size() + 1);
    return Fail(ERROR_BUFFER_OVERFLOW);
  }
  std::memcpy(buffer, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
  *size = DWORD(name.size());
  return TRUE;
}

BOOL GetComputerNameA(LPSTR buffer, LPDWORD size) {
  if (!size) return Fail(ERROR_INVALID_PARAMETER);
  WCHAR wide[64];
  DWORD n = 64;
  if (!GetComputerNameW(wide, &n)) return FALSE;
  std::string name = WideToAnsi(wide);
  if (!buffer || *size < name.size() + 1) {
    *size = DWORD(name.size() + 1);
    return Fail(ERROR_BUFFER_OVERFLOW);
  }
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *size = DWORD(name.size());
  return TRUE;
}

// ================================================================ environment

namespace {
// Refuses a null or empty name and one that contains '=', since that character separates name and
// value in the block from GetEnvironmentStringsW.
bool ValidVariableName(LPCWSTR name) {
  if (!name || !*name) return false;
  for (const WCHAR* p = name; *p; ++p)
    if (*p == u'=') return false;
  return true;
}

// Copies the value while the lock is held, so the caller can use it after another thread has
// changed or removed the variable. *value is left alone if the name isn't found.
bool Lookup(const std::u16string& name, std::u16string* value) {
  auto& s = System();
  std::lock_guard<std::mutex> g(s.lock);
  EnsureEnvironment(s);
  auto it = s.environment.find(name);
  if (it == s.environment.end()) return false;
  *value = it->second;
  return true;
}
}  // namespace

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) {
  if (!ValidVariableName(name)) return SetLastError(ERROR_ENVVAR_NOT_FOUND), 0;
  std::u16string value;
  if (!Lookup(name, &value)) return SetLastError(ERROR_ENVVAR_NOT_FOUND), 0;
  // Two meanings share the return value: too small a buffer gives the size with the terminator,
  // success gives the length without it. For "abc" that is 4 or 3, so a result below size means
  // that the text was copied.
  if (!buffer || size < value.size() + 1) return DWORD(value.size() + 1);
  std::memcpy(buffer, value.c_str(), (value.size() + 1) * sizeof(WCHAR));
  // A variable with an empty value returns 0, just as a missing one does. Clearing the last error
  // lets the caller tell them apart.
  SetLastError(ERROR_SUCCESS);
  return DWORD(value.size());
}

DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
  if (!name) return SetLastError(ERROR_ENVVAR_NOT_FOUND), 0;
  std::u16string wideName = AnsiToWide(name);
  if (!ValidVariableName(wideName.c_str())) return SetLastError(ERROR_ENVVAR_NOT_FOUND), 0;
  std::u16string value;
  if (!Lookup(wideName, &value)) return SetLastError(ERROR_ENVVAR_NOT_FOUND), 0;
  // Converted before the size check, so the size asked for and the length returned are both in
  // ANSI bytes.
  std::string text = WideToAnsi(value);
  if (!buffer || size < text.size() + 1) return DWORD(text.size() + 1);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return DWORD(text.size());
}

BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value) {
  if (!ValidVariableName(name)) return Fail(ERROR_INVALID_PARAMETER);
  auto& s = System();
  std::lock_guard<std::mutex> g(s.lock);
  // The defaults must exist before the change; otherwise the first read would build them and
  // discard it.
  EnsureEnvironment(s);
  if (value) {
    // Keep the spelling a variable was first given.
    auto it = s.environment.find(name);
    if (it != s.environment.end())
      it->second = value;
    else
      s.environment.emplace(name, value);
  } else {
    // A null value removes the variable, and removing one that doesn't exist also succeeds. An
    // empty string is different: it is stored as a value.
    s.environment.erase(name);
  }
  return TRUE;
}

BOOL SetEnvironmentVariableA(LPCSTR name, LPCSTR value) {
  if (!name) return Fail(ERROR_INVALID_PARAMETER);
  std::u16string n = AnsiToWide(name), v = value ? AnsiToWide(value) : std::u16string();
  // Tests the original pointer, because v is empty both for a null value and for an empty one, and
  // just the first means removal.
  return SetEnvironmentVariableW(n.c_str(), value ? v.c_str() : nullptr);
}

namespace {
// Replaces %name% references in one pass. Inserted values aren't scanned again, so a value
// containing percent signs can't cause recursion. Lookup takes the lock for each reference, so the
// caller must not hold it.
std::u16string Expand(const std::u16string& src) {
  std::u16string out;
  for (size_t i = 0; i < src.size();) {
    if (src[i] == u'%') {
      size_t end = src.find(u'%', i + 1);
      // A lone percent sign, as in "100%", and an empty pair "%%" name no variable and are copied
      // unchanged.
      if (end != std::u16string::npos && end > i + 1) {
        std::u16string value;
        if (Lookup(src.substr(i + 1, end - i - 1), &value)) {
          out += value;
          i = end + 1;
          continue;
        }
        // Unknown: keep the text and look for a reference from the closing '%'.
        out += src.substr(i, end - i);
        i = end;
        continue;
      }
    }
    out.push_back(src[i++]);
  }
  return out;
}
}  // namespace

DWORD ExpandEnvironmentStringsW(LPCWSTR src, LPWSTR dst, DWORD size) {
  if (!src) return SetLastError(ERROR_INVALID_PARAMETER), 0;
  std::u16string text = Expand(src);
  DWORD needed = DWORD(text.size() + 1);
  // If the buffer is missing or too small, nothing is written. The return value is the size needed
  // with the terminator in either case, so the caller compares it with size.
  if (dst && size >= needed) std::memcpy(dst, text.c_str(), needed * sizeof(WCHAR));
  return needed;
}

DWORD ExpandEnvironmentStringsA(LPCSTR src, LPSTR dst, DWORD size) {
  if (!src) return SetLastError(ERROR_INVALID_PARAMETER), 0;
  std::string text = WideToAnsi(Expand(AnsiToWide(src)));
  DWORD needed = DWORD(text.size() + 1);
  if (dst && size >= needed) std::memcpy(dst, text.c_str(), needed);
  return needed;
}

// Returns a snapshot that later changes don't affect. The caller owns it and releases it with
// FreeEnvironmentStringsW. It is null if the allocation fails.
LPWSTR GetEnvironmentStringsW() {
  std::u16string block;
  {
    auto& s = System();
    std::lock_guard<std::mutex> g(s.lock);
    EnsureEnvironment(s);
    for (const auto& [name, value] : s.environment) {
      block += name + u"=" + value;
      // Each entry ends in a null and one more closes the block, so A=1 and B=2 give "A=1", null,
      // "B=2", null, null.
      block.push_back(0);
    }
  }
  block.push_back(0);
  auto* out = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, block.size() * sizeof(WCHAR)));
  // Copies by length, as the nulls inside the block would stop a string copy at the first entry.
  if (out) std::memcpy(out, block.data(), block.size() * sizeof(WCHAR));
  return out;
}

// Matches the LocalAlloc in GetEnvironmentStringsW. LocalFree returns null on success.
BOOL FreeEnvironmentStringsW(LPWSTR block) { return LocalFree(block) == nullptr ? TRUE : FALSE; }

// ================================================================ test controls

namespace cvx::testing {

void SetOsVersion(const OsVersion& version) {
  auto& s = System();
  std::lock_guard<std::mutex> g(s.lock);
  s.version = version;
  // An environment that already exists is patched so that it agrees with the new version. One not
  // yet built needs nothing, since BuildEnvironment reads the version itself.
  if (s.environmentReady) s.environment[u"PROCESSOR_ARCHITECTURE"] = version.is64Bit ? u"AMD64" : u"x86";
}

void SetOsVersion(DWORD major, DWORD minor, DWORD build) {
  // Starts from the current version, so the bitness and product type are kept while the service
  // pack is cleared. Reading and writing lock separately, so this function must not hold the lock
  // itself; a change made by another thread in between would be overwritten.
  OsVersion v = GetOsVersion();
  v.major = major;
  v.minor = minor;
  v.build = build;
  v.servicePack.clear();
  v.servicePackMajor = v.servicePackMinor = 0;
  SetOsVersion(v);
}

void SetPhysicalMemory(DWORDLONG bytes) {
  auto& s = System();
  std::lock_guard<std::mutex> g(s.lock);
  s.physicalMemory = bytes;
}

OsVersion GetOsVersion() {
  auto& s = System();
  std::lock_guard<std::mutex> g(s.lock);
  return s.version;
}

void SetUiLanguage(LANGID language) {
  auto& s = System();
  std::lock_guard<std::mutex> g(s.lock);
  s.uiLanguage = language;
}

void SetSystemUiLanguage(LANGID language) {
  auto& s = System();
  std::lock_guard<std::mutex> g(s.lock);
  s.systemUiLanguage = language;
}

// Stores the id without checking it against the locale table. An id that FindLocale can't resolve
// makes calls that ask for the default locale fail.
void SetUserLocale(LCID locale) {
  auto& s = System();
  std::lock_guard<std::mutex> g(s.lock);
  s.userLocale = locale;
}

void SetUserName(const std::u16string& name) {
  auto& s = System();
  std::lock_guard<std::mutex> g(s.lock);
  s.userName = name;
  // Refreshes all the name-based variables, including those the program has changed. If the
  // environment isn't built yet, the new name is picked up when it is.
  if (s.environmentReady) SetUserVariables(s);
}

void SetComputerName(const std::u16string& name) {
  auto& s = System();
  std::lock_guard<std::mutex> g(s.lock);
  s.computerName = name;
  if (s.environmentReady) SetUserVariables(s);
}

// Goes through the public call and so follows its rules: nullopt removes the variable, and an
// invalid name changes nothing. That call takes the lock, so it isn't taken here.
void SetEnvironmentValue(const std::u16string& name, const std::optional<std::u16string>& value) {
  SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
}

void ResetEnvironment() {
  auto& s = System();
  std::lock_guard<std::mutex> g(s.lock);
  // Rebuilds at once, even if the environment already exists, and so drops the program's changes.
  // Version and names keep their configured values, unlike in ResetSystemState.
  BuildEnvironment(s);
}

}  // namespace cvx::testing
