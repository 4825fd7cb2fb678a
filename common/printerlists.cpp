// Printer-data lists and settings writers: the tray and media lists, the
// installation date, the restricted-user GUID, per-user and per-printer
// settings, the default user's settings, the toolbox check and the
// configuration identifier.
#include <cstring>
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/formstore.h"
#include "common/uibase.h"
#include "platform/base/error.h"
#include "platform/base/memory.h"
#include "platform/base/sysinfo.h"
#include "platform/base/wstring.h"
#include "platform/base/wtime.h"
#include "platform/com/com.h"
#include "platform/registry/registry.h"
#include "platform/spooler/winspool.h"

namespace {

constexpr WCHAR kDefaultUserRoot[] = u".DEFAULT\\Software\\Corvane\\";
constexpr WCHAR kListPort[] = u"LPT1:";
constexpr size_t kGuidCch = 260;  // 520 bytes

// Asks for PRINTER_ALL_ACCESS, so a user who lacks full rights on the printer gets nullptr and the
// calling method ends without writing. The caller closes the handle with ClosePrinter.
HANDLE HOpenPrinterFull(LPCWSTR pszPrinter) {
  if (pszPrinter == nullptr) return nullptr;
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(const_cast<LPWSTR>(pszPrinter), &h, &defaults)) return nullptr;
  return h;
}

// Builds the list before it writes anything, so a list that can't be built leaves both the old
// count and the old list in place.
void VWriteList(HANDLE hPrinter, LPCWSTR pszCountValue, LPCWSTR pszListValue, const WCHAR* pNames,
                DWORD cchNameField, const DWORD* pdwIds, DWORD n, DWORD cbRecord, DWORD cchNameMax) {
  BYTE* pbList = nullptr;
  DWORD cbList = 0;
  if (!BBuildInfoList(pNames, cchNameField, pdwIds, n, cbRecord, cchNameMax, &pbList, &cbList)) return;
  SetPrinterDataW(hPrinter, const_cast<LPWSTR>(pszCountValue), REG_DWORD, reinterpret_cast<BYTE*>(&n), sizeof(n));
  SetPrinterDataW(hPrinter, const_cast<LPWSTR>(pszListValue), REG_BINARY, pbList, cbList);
  LocalFree(pbList);
}

// "%lx-%04x-%04x-%04x-" and three "%s%04x" of the remaining words.
std::u16string GuidText(const GUID& guid) {
  // Joins two Data4 bytes with the first as the low byte: 0x12, 0x34 become 0x3412 and print as
  // "3412", where the usual GUID text has "1234". Texts made here therefore differ from those of
  // StringFromGUID2, which also adds braces.
  auto word = [&](int i) { return unsigned(guid.Data4[i] | guid.Data4[i + 1] << 8); };
  WCHAR sz[64];
  // "%lx" does not pad Data1, so 0x1F gives "1f-" and the text can be shorter than 36 characters.
  _snwprintf(sz, 64, u"%lx-%04x-%04x-%04x-", static_cast<unsigned long>(guid.Data1), unsigned(guid.Data2),
             unsigned(guid.Data3), word(0));
  std::u16string text = sz;
  for (int i = 2; i < 8; i += 2) {
    _snwprintf(sz, 64, u"%04x", word(i));
    text += sz;
  }
  return text;
}

// Deletes a key below HKCU with everything under it; FALSE when something
// stays.
bool DeleteTree(const std::u16string& path) {
  // RegDeleteKeyW refuses a key that still has subkeys, so the children go first, by recursion,
  // and the key itself last.
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &hKey) != ERROR_SUCCESS) return false;
  for (;;) {
    WCHAR szSub[256];
    DWORD cch = 256;
    // The index stays 0 because a deleted subkey moves the next one to the front. For the same
    // reason a child that can't be deleted must end the loop, or it would be found again without
    // end.
    if (RegEnumKeyExW(hKey, 0, szSub, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    if (!DeleteTree(path + u"\\" + szSub)) {
      RegCloseKey(hKey);
      return false;
    }
  }
  // Closed before the deletion, since a deleted key stays until its last handle is closed.
  RegCloseKey(hKey);
  return RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str()) == ERROR_SUCCESS;
}

constexpr char16_t kBase32[] = u"0123456789abcdefghijklmnopqrstuv";

// Collects the digits from the lowest up and puts them in front: 1000 is 31 * 32 + 8 and gives
// "v8". The do loop runs once even for 0, which gives "0" and not an empty text.
std::u16string Base32(DWORD dw) {
  std::u16string text;
  do {
    text.insert(text.begin(), kBase32[dw % 32]);
    dw /= 32;
  } while (dw != 0);
  return text;
}

// Keeps the lowest digits, which vary most. A shorter text comes back unpadded, so identifiers
// built from it differ in length.
std::u16string LastThree(const std::u16string& text) {
  return text.size() <= 3 ? text : text.substr(text.size() - 3);
}

}  // namespace

// Packs the records one behind the other at their real length, not at cbRecord steps: the name, a
// zero WCHAR, one pad byte and the id with its low byte first. A reader must walk from name to
// name. On success the caller frees *ppList with LocalFree; on failure it is null.
BOOL BBuildInfoList(const WCHAR* pNames, DWORD cchNameField, const DWORD* pdwIds, DWORD n, DWORD cbRecord,
                    DWORD cchNameMax, BYTE** ppList, DWORD* pcb) {
  if (ppList == nullptr || pcb == nullptr) return FALSE;
  *ppList = nullptr;
  *pcb = 0;
  if ((n != 0 && (pNames == nullptr || pdwIds == nullptr)) || cchNameField == 0) return FALSE;
  // Sized for one record more than there are names, so an empty list still has a buffer and the
  // unused tail reads as zeros.
  DWORD cb = (n + 1) * cbRecord;
  BYTE* pb = static_cast<BYTE*>(LocalAlloc(LPTR, cb));
  if (pb == nullptr) return FALSE;
  DWORD off = 0;
  for (DWORD i = 0; i < n; i++) {
    const WCHAR* pName = pNames + size_t(i) * cchNameField;
    DWORD cch = 0;
    // A name that fills its whole field has no terminator, so the field width bounds the scan as
    // well as the longest name allowed.
    DWORD cchLimit = cchNameMax < cchNameField ? cchNameMax : cchNameField;
    while (cch < cchLimit && pName[cch] != 0) cch++;
    // Four letters take 2 * 4 + 7 = 15 bytes: 8 for the text, 2 for the terminator, 1 for the pad
    // and 4 for the id.
    DWORD cbThis = 2 * cch + 7;
    if (off + cbThis > cb) {
      LocalFree(pb);
      return FALSE;
    }
    // Written byte by byte because the record length is odd, which puts every second record at an
    // odd offset.
    for (DWORD c = 0; c < cch; c++) {
      pb[off++] = BYTE(pName[c]);
      pb[off++] = BYTE(pName[c] >> 8);
    }
    off += 3;  // terminator and pad stay zero
    for (int b = 0; b < 4; b++) pb[off++] = BYTE(pdwIds[i] >> (8 * b));
  }
  *ppList = pb;
  *pcb = cb;
  return TRUE;
}

// Reads the text as a number in base 256 whose first character is the lowest digit, reduced by the
// modulus at each step. "AB" gives 66, then 65 + 66 * 256 = 16961. An empty text gives 0, and
// dwModulus must not be 0.
DWORD DwConfigIdHash(LPCWSTR psz, DWORD dwModulus) {
  DWORD h = 0;
  for (size_t i = wcslen(psz); i > 0; i--) h = (DWORD(psz[i - 1]) + h * 256u) % dwModulus;
  return h;
}

// ---- CCVUIBase

CCVUIBase::CCVUIBase() { VSetUILanguage(GetUserDefaultUILanguage()); }

// Leaves out the VSetUILanguage call that the default constructor makes.
CCVUIBase::CCVUIBase(CVUIBASE_PLAIN) {}

CCVUIBase::~CCVUIBase() = default;

// Ids and names come from two separate queries and are paired by position, so nothing is stored
// unless both counts agree.
void CCVUIBase::BSaveTrayInfo(LPCWSTR pszPrinter) {
  HANDLE hPrinter = HOpenPrinterFull(pszPrinter);
  if (hPrinter == nullptr) return;
  DWORD cIds = 0, cNames = 0;
  WORD* pwIds = nullptr;
  LPWSTR pNames = nullptr;
  BGetPaperSourceIndices(pszPrinter, kListPort, nullptr, &cIds, &pwIds);
  BGetPaperSourceNames(pszPrinter, kListPort, nullptr, &cNames, &pNames);
  if (pwIds != nullptr && pNames != nullptr && cIds == cNames) {
    // The tray ids are WORDs and the list builder takes DWORDs, so they are widened first. The 24
    // below is the width of one name field in WCHARs.
    std::vector<DWORD> ids(pwIds, pwIds + cIds);
    VWriteList(hPrinter, u"CVTrayCount", u"CVTRAYINFOREGDATA", pNames, 24, ids.data(), cIds, CV_TRAYINFO_RECORD_CB,
               CV_TRAYNAME_MAX_CCH);
  }
  if (pwIds != nullptr) LocalFree(pwIds);
  if (pNames != nullptr) LocalFree(pNames);
  ClosePrinter(hPrinter);
}

void CCVUIBase::BSaveMediaInfo(LPCWSTR pszPrinter) {
  HANDLE hPrinter = HOpenPrinterFull(pszPrinter);
  if (hPrinter == nullptr) return;
  DWORD cIds = 0, cNames = 0;
  DWORD* pdwIds = nullptr;
  LPWSTR pNames = nullptr;
  BOOL fIds = BGetMediaTypeIndices(pszPrinter, kListPort, nullptr, &cIds, &pdwIds);
  BOOL fNames = BGetMediaTypeNames(pszPrinter, kListPort, nullptr, &cNames, &pNames);
  // The test for 0 also protects m - 1 below, which would wrap around.
  if (fIds && fNames && cIds == cNames && cIds != 0) {
    DWORD m = cIds;
    // A trailing help entry is not a media type.
    WCHAR szLast[65] = {};
    // A full 64-character name has no terminator; the 65th element, left zero, ends it for wcsstr.
    std::memcpy(szLast, pNames + size_t(m - 1) * 64, 64 * sizeof(WCHAR));
    // When the help entry is the sole one, m becomes 0 and an empty list is stored.
    if (wcsstr(szLast, u"HelpIndex") != nullptr) m--;
    VWriteList(hPrinter, u"CVMediaCount", u"CVMEDIAINFOREGDATA", pNames, 64, pdwIds, m, CV_MEDIAINFO_RECORD_CB,
               CV_MEDIANAME_MAX_CCH);
  }
  if (pdwIds != nullptr) LocalFree(pdwIds);
  if (pNames != nullptr) LocalFree(pNames);
  ClosePrinter(hPrinter);
}

// Stores the time in UTC, month first. TRUE tells that the printer could be opened, not that the
// value was stored.
BOOL CCVUIBase::BStampInstallDate(LPCWSTR pszPrinter) {
  HANDLE hPrinter = HOpenPrinterFull(pszPrinter);
  if (hPrinter == nullptr) return FALSE;
  SYSTEMTIME st;
  GetSystemTime(&st);
  WCHAR sz[64];
  _snwprintf(sz, 64, u"%02d/%02d/%04d:%02d:%02d:%02d", st.wMonth, st.wDay, st.wYear, st.wHour, st.wMinute,
             st.wSecond);
  sz[63] = 0;
  SetPrinterDataW(hPrinter, const_cast<LPWSTR>(u"InstallDate"), REG_SZ, reinterpret_cast<BYTE*>(sz),
                  DWORD(2 * wcslen(sz) + 2));
  ClosePrinter(hPrinter);
  return TRUE;
}

// TRUE means that a new GUID was written. A printer that already has one keeps it, and the answer
// is FALSE.
BOOL CCVUIBase::BEnsureRestrictedUserGuid(LPCWSTR pszPrinter) {
  HANDLE hPrinter = HOpenPrinterFull(pszPrinter);
  if (hPrinter == nullptr) return FALSE;
  BOOL fWritten = FALSE;
  WCHAR szGuid[kGuidCch];
  GUID guid;
  if (!BGetUserGuid(hPrinter, szGuid) && SUCCEEDED(CoCreateGuid(&guid))) {
    std::u16string text = GuidText(guid);
    // The text and two zero WCHARs.
    std::vector<WCHAR> data(text.begin(), text.end());
    data.resize(text.size() + 2, 0);
    fWritten = SetPrinterDataExW(hPrinter, CV_PRESET_ROOT_KEY, CV_USER_GUID_VALUE, REG_SZ,
                                 reinterpret_cast<BYTE*>(data.data()), DWORD(2 * text.size() + 4)) == ERROR_SUCCESS;
  }
  ClosePrinter(hPrinter);
  return fWritten;
}

// Per-printer settings go through the spooler and per-user ones below HKEY_CURRENT_USER, under the
// printer's GUID. A printer without a GUID therefore can't take per-user settings. Without a sub
// key the value lands in the root itself.
BOOL CCVUIBase::BWriteSetting(HANDLE hPrinter, BOOL fPerUser, LPCWSTR pszSubKey, LPCWSTR pszValue,
                              const BYTE* pbData, DWORD cbData, DWORD dwType) {
  if (hPrinter == nullptr) return FALSE;
  if (!fPerUser) {
    DWORD rc = pszSubKey != nullptr
                   ? SetPrinterDataExW(hPrinter, pszSubKey, pszValue, dwType, const_cast<BYTE*>(pbData), cbData)
                   : SetPrinterDataW(hPrinter, const_cast<LPWSTR>(pszValue), dwType, const_cast<BYTE*>(pbData),
                                     cbData);
    return rc == ERROR_SUCCESS;
  }
  WCHAR szGuid[kGuidCch];
  if (!BGetUserGuid(hPrinter, szGuid)) return FALSE;
  std::u16string root = std::u16string(CV_USER_ROOT_KEY) + szGuid;
  HKEY hRoot = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, root.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                      &hRoot, nullptr) != ERROR_SUCCESS) {
    return FALSE;
  }
  HKEY hTarget = hRoot;
  HKEY hSub = nullptr;
  BOOL fOk = TRUE;
  if (pszSubKey != nullptr) {
    fOk = RegCreateKeyExW(hRoot, pszSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &hSub,
                          nullptr) == ERROR_SUCCESS;
    hTarget = hSub;
  }
  // If the sub key could not be created, hTarget is null here and fOk keeps it from being used.
  if (fOk) fOk = RegSetValueExW(hTarget, pszValue, 0, dwType, pbData, cbData) == ERROR_SUCCESS;
  if (hSub != nullptr) RegCloseKey(hSub);
  RegCloseKey(hRoot);
  return fOk;
}

// Looks under the default user's hive first and turns to the printer data if the key does not
// open. A key that opens but lacks the value gives FALSE with no second try. The caller frees the
// buffer with LocalFree.
BOOL CCVUIBase::BReadDefaultUserSetting(HANDLE hPrinter, LPCWSTR pszSubKey, LPCWSTR pszValue, BYTE** ppbData,
                                        DWORD* pcbData) {
  if (pcbData != nullptr) *pcbData = 0;
  if (ppbData == nullptr || pcbData == nullptr) return FALSE;
  *ppbData = nullptr;
  WCHAR szGuid[kGuidCch];
  if (hPrinter == nullptr || !BGetUserGuid(hPrinter, szGuid)) return FALSE;
  std::u16string path = std::u16string(kDefaultUserRoot) + szGuid;
  if (pszSubKey != nullptr) path += std::u16string(u"\\") + pszSubKey;
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_USERS, path.c_str(), 0, KEY_READ, &hKey) == ERROR_SUCCESS) {
    DWORD dwType = 0, cb = 0;
    BOOL fOk = FALSE;
    if (RegQueryValueExW(hKey, pszValue, nullptr, &dwType, nullptr, &cb) == ERROR_SUCCESS) {
      // At least one byte is allocated, so an empty value still succeeds, with a buffer and a size
      // of 0.
      BYTE* pb = static_cast<BYTE*>(LocalAlloc(LPTR, cb != 0 ? cb : 1));
      DWORD cbRead = cb;
      if (pb != nullptr && RegQueryValueExW(hKey, pszValue, nullptr, &dwType, pb, &cbRead) == ERROR_SUCCESS) {
        *ppbData = pb;
        *pcbData = cbRead;
        fOk = TRUE;
      } else if (pb != nullptr) {
        LocalFree(pb);
      }
    }
    RegCloseKey(hKey);
    return fOk;
  }
  // Not there for the default user: the printer's value of the same name.
  DWORD dwType = 0, cbNeeded = 0;
  // Called without a buffer to learn the size, so ERROR_MORE_DATA is the expected answer. The sub
  // key plays no part in this lookup.
  if (GetPrinterDataW(hPrinter, const_cast<LPWSTR>(pszValue), &dwType, nullptr, 0, &cbNeeded) != ERROR_MORE_DATA ||
      cbNeeded == 0) {
    return FALSE;
  }
  BYTE* pb = static_cast<BYTE*>(LocalAlloc(LPTR, cbNeeded));
  if (pb == nullptr) return FALSE;
  DWORD cbRead = 0;
  if (GetPrinterDataW(hPrinter, const_cast<LPWSTR>(pszValue), &dwType, pb, cbNeeded, &cbRead) != ERROR_SUCCESS) {
    LocalFree(pb);
    return FALSE;
  }
  *ppbData = pb;
  *pcbData = cbRead;
  return TRUE;
}

void CCVUIBase::VDeleteUserKeyTree(LPCWSTR pszSubKey) {
  // An empty path would open HKEY_CURRENT_USER itself, and DeleteTree would then empty the user's
  // whole hive.
  if (pszSubKey == nullptr || *pszSubKey == 0) return;
  DeleteTree(pszSubKey);
}

BOOL CCVUIBase::BWriteRegistryValue(HKEY hRoot, LPCWSTR pszSubKey, LPCWSTR pszValue, DWORD dwType,
                                    const BYTE* pbData, DWORD cbData) {
  HKEY hKey = nullptr;
  if (RegCreateKeyExW(hRoot, pszSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &hKey,
                      nullptr) != ERROR_SUCCESS) {
    return FALSE;
  }
  BOOL fOk = RegSetValueExW(hKey, pszValue, 0, dwType, pbData, cbData) == ERROR_SUCCESS;
  // Forces the change to disk before returning; the answer reflects the write alone.
  RegFlushKey(hKey);
  RegCloseKey(hKey);
  return fOk;
}

// Gives "CV" and up to six base-32 digits. The computer name is extended with fresh GUIDs, so two
// calls on one machine normally differ. pszOut must hold CV_CONFIGID_CCH WCHARs.
void CCVUIBase::VMakeConfigId(LPWSTR pszOut) {
  if (pszOut == nullptr) return;
  WCHAR szComputer[16] = {};
  DWORD cch = 16;
  if (!GetComputerNameW(szComputer, &cch)) lstrcpynW(szComputer, u"TOBRIN", 16);
  std::u16string s1 = szComputer;
  std::u16string s2 = szComputer;
  // Adds 38 characters a time and cuts the text at CV_CONFIGID_CCH - 1. If no GUID can be made the
  // text stays as it is.
  auto append = [](std::u16string* ps) {
    GUID guid;
    WCHAR szGuid[40];
    if (FAILED(CoCreateGuid(&guid)) || StringFromGUID2(guid, szGuid, 40) == 0) return;
    *ps += szGuid;
    if (ps->size() >= CV_CONFIGID_CCH) ps->resize(CV_CONFIGID_CCH - 1);
  };
  for (int i = 0; i < 5; i++) {
    append(&s1);
    append(&s2);
  }
  // The halves use separate texts and separate moduli, so one does not follow from the other.
  std::u16string id = u"CV" + LastThree(Base32(DwConfigIdHash(s1.c_str(), 0x3E8002B))) +
                      LastThree(Base32(DwConfigIdHash(s2.c_str(), 0x3F7DEB1)));
  lstrcpynW(pszOut, id.c_str(), CV_CONFIGID_CCH);
}

// ---- CCVCommon

BOOL CCVCommon::BGetToolboxPath(HANDLE hPrinter) {
  // Tells whether a ToolboxPath value exists for the printer's driver; the path read is not handed
  // out.
  DRIVER_INFO_3W* pInfo = nullptr;
  if (!IGetDriverInfo3(hPrinter, &pInfo) || pInfo == nullptr) return FALSE;
  std::u16string key = std::u16string(CV_SYSTEM_CONFIG_KEY) + (pInfo->pName != nullptr ? pInfo->pName : u"");
  LocalFree(pInfo);
  // Tries the default registry view first, then the 32-bit one, where a 32-bit installer's values
  // land on 64-bit Windows.
  for (REGSAM sam : {REGSAM(KEY_READ), REGSAM(KEY_READ | KEY_WOW64_32KEY)}) {
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, sam, &hKey) != ERROR_SUCCESS) continue;
    // A value longer than 260 WCHARs makes the query fail and counts as absent in that view.
    WCHAR szPath[260];
    DWORD cb = sizeof(szPath);
    DWORD dwType = 0;
    LONG rc = RegQueryValueExW(hKey, u"ToolboxPath", nullptr, &dwType, reinterpret_cast<BYTE*>(szPath), &cb);
    RegCloseKey(hKey);
    if (rc == ERROR_SUCCESS) return TRUE;
  }
  return FALSE;
}
