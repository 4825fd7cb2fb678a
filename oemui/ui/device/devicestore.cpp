// The per-user store of device answers (CVBIDIInfo): conversion of the
// component's answers into registry values, placeholders, and the slots an
// update prepares before it asks.
#include <cstring>
#include <string>

#include "common/cvcommon.h"
#include "common/formstore.h"
#include "oemui/ui/device/bidiautoconfig.h"

namespace {

constexpr WCHAR kMediaNamesAvailable[] = u"MEDIA-NAMES-AVAILABLE";

BOOL WriteStore(HANDLE hPrinter, LPCWSTR pszName, DWORD dwType, const void* pv, DWORD cb) {
  return CCVUIBase::BWriteSetting(hPrinter, TRUE, CV_BIDI_INFO_KEY, pszName, static_cast<const BYTE*>(pv), cb, dwType);
}

// A text up to its first terminator, with the terminator.
BOOL WriteText(HANDLE hPrinter, LPCWSTR pszName, const std::u16string& text) {
  // Without a terminator find gives npos and substr keeps the whole text. "AB", a terminator and
  // "CD" give t = "AB", written as (2 + 1) * 2 = 6 bytes.
  std::u16string t = text.substr(0, text.find(u'\0'));
  return WriteStore(hPrinter, pszName, REG_SZ, t.c_str(), static_cast<DWORD>((t.size() + 1) * sizeof(WCHAR)));
}

std::u16string Widen(const BYTE* pb, DWORD cb) {
  std::u16string t;
  t.reserve(cb);
  for (DWORD i = 0; i < cb; ++i) t.push_back(static_cast<char16_t>(pb[i]));
  return t;
}

// The registry type of the value now stored under the name (REG_NONE when
// there is none).
DWORD StoredType(HANDLE hPrinter, LPCWSTR pszName) {
  WCHAR szGuid[260];
  if (!BReadUserGuid(hPrinter, szGuid, 260)) return REG_NONE;
  std::u16string path = std::u16string(CV_USER_ROOT_KEY) + szGuid + u"\\" + CV_BIDI_INFO_KEY;
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) return REG_NONE;
  DWORD dwType = REG_NONE, cb = 0;
  // A null data pointer asks for type and size alone, so no buffer is needed. dwType is reset on
  // failure so that a missing value reads as REG_NONE.
  if (RegQueryValueExW(hKey, pszName, nullptr, &dwType, nullptr, &cb) != ERROR_SUCCESS) dwType = REG_NONE;
  RegCloseKey(hKey);
  return dwType;
}

}  // namespace

// Accepts bytes 0x20 to 0x7E and a single zero as the last byte. Empty input passes, even with a
// null pointer, so a bare symbol-set prefix becomes an empty text; {0x41, 0, 0x42} fails on the
// inner zero.
BOOL BIsPrintableText(const BYTE* pb, DWORD cb) {
  if (!pb && cb) return FALSE;
  for (DWORD i = 0; i < cb; ++i) {
    if (pb[i] >= 0x20 && pb[i] <= 0x7E) continue;
    if (pb[i] == 0 && i + 1 == cb) continue;
    return FALSE;
  }
  return TRUE;
}

// bType picks the form: 1, 2 and 8 are stored as a four-byte number, 0, 4 and 5 as text or raw
// bytes depending on the content. TRUE does not prove a write: an unknown type, or a number that
// is not four bytes long, is passed over and the old value stays.
BOOL CCVBidiAutoConfig::BStoreDeviceValue(LPCWSTR pszName, HANDLE hPrinter, const BYTE* pbData, DWORD cbData,
                                          BYTE bType) {
  if (!pszName || !hPrinter) return FALSE;
  switch (bType) {
    case 1:
    case 2:
    case 8:
      if (pbData && cbData == 4) return WriteStore(hPrinter, pszName, REG_DWORD, pbData, 4);
      return TRUE;
    case 0:
    case 4:
    case 5:
      break;
    default:
      return TRUE;
  }
  if (!pbData && cbData) return FALSE;
  DWORD dwStored = StoredType(hPrinter, pszName);
  if (cbData == 0) return WriteText(hPrinter, pszName, u"");
  if (cbData >= 2) {
    BYTE b0 = pbData[0], b1 = pbData[1];
    // A symbol-set prefix: Roman-8 or Kana-8 text, then 16-bit text, then UTF-8.
    if (b0 == 0x01 && (b1 == 0x15 || b1 == 0x0B) && BIsPrintableText(pbData + 2, cbData - 2))
      return WriteText(hPrinter, pszName, Widen(pbData + 2, cbData - 2));
    if (b0 == 0x02 && b1 == 0x4E) {
      std::u16string t;
      // The count leaves out the two prefix bytes and drops an odd last byte: cbData 7 gives 7 / 2
      // - 1 = 2 units, from bytes 2 to 5, low byte first.
      DWORD cUnits = cbData / 2 - 1;
      for (DWORD i = 0; i < cUnits; ++i)
        t.push_back(static_cast<char16_t>(pbData[2 + 2 * i] | (pbData[3 + 2 * i] << 8)));
      return WriteText(hPrinter, pszName, t);
    }
    if (b0 == 0xFD && b1 == 0xE8) {
      if (cbData == 2) return WriteText(hPrinter, pszName, u"");
      const char* p = reinterpret_cast<const char*>(pbData + 2);
      int cb = static_cast<int>(cbData - 2);
      // The first call measures, the second converts. Invalid UTF-8 makes the measure 0, and the
      // method fails without touching the stored value.
      int cch = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, p, cb, nullptr, 0);
      if (cch <= 0) return FALSE;
      std::u16string t(static_cast<size_t>(cch), u'\0');
      if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, p, cb, t.data(), cch) != cch) return FALSE;
      return WriteText(hPrinter, pszName, t);
    }
  }
  if (lstrcmpiW(pszName, kMediaNamesAvailable) == 0) return WriteStore(hPrinter, pszName, REG_BINARY, pbData, cbData);
  // A name that already holds REG_SZ stays a text even when the bytes are not printable; each byte
  // is then widened by itself. In this way the slots written by BPrepareAnswerSlots steer the type
  // of a later answer.
  if (BIsPrintableText(pbData, cbData) || dwStored == REG_SZ)
    return WriteText(hPrinter, pszName, Widen(pbData, cbData));
  return WriteStore(hPrinter, pszName, REG_BINARY, pbData, cbData);
}

BOOL CCVBidiAutoConfig::BWriteAnswer(LPCWSTR pszName, DWORD dwType, const void* pv, DWORD cb) {
  return WriteStore(m_hPrinter, pszName, dwType, pv, cb);
}

BOOL CCVBidiAutoConfig::BWriteTextPlaceholder(LPCWSTR pszName) {
  return BWriteAnswer(pszName, REG_SZ, CV_BIDI_TEXT_PLACEHOLDER, sizeof CV_BIDI_TEXT_PLACEHOLDER);
}

BOOL CCVBidiAutoConfig::BWriteNumber(LPCWSTR pszName, DWORD dw) { return BWriteAnswer(pszName, REG_DWORD, &dw, 4); }

// On success the caller owns the buffer and frees it with LocalFree. The outputs are cleared
// before the tests, so they are defined after an early return too.
BOOL CCVBidiAutoConfig::BReadAnswer(LPCWSTR pszName, BYTE** ppb, DWORD* pcb) {
  if (ppb) *ppb = nullptr;
  if (pcb) *pcb = 0;
  if (!m_hPrinter || !ppb || !pcb) return FALSE;
  return CCVCommon::BReadUserPrinterSetting(m_hPrinter, CV_BIDI_INFO_KEY, pszName, ppb, pcb);
}

// Gives the names a known type and a neutral value before the query, so that an answer from an
// earlier update cannot pass for a new one. Failed writes are ignored and the result is TRUE
// regardless.
BOOL CCVBidiAutoConfig::BPrepareAnswerSlots() {
  WCHAR szName[64];
  const BYTE bZero = 0;
  auto text = [&](LPCWSTR n) { BWriteTextPlaceholder(n); };
  auto number = [&](LPCWSTR n) { BWriteNumber(n, CV_BIDI_NUMBER_PLACEHOLDER); };
  auto emptyText = [&](LPCWSTR n) { BWriteAnswer(n, REG_SZ, u"", sizeof(WCHAR)); };
  auto emptyBytes = [&](LPCWSTR n) { BWriteAnswer(n, REG_BINARY, &bZero, 1); };
  auto zero = [&](LPCWSTR n) { BWriteNumber(n, 0); };

  text(u"MODEL_NAME");
  text(u"SERIAL_NUMBER");
  number(u"hrMemorySize");
  number(u"prtMediaPathType2");
  number(u"prtConsoleLocalization");
  for (int d = 2; d <= 4; ++d) {
    wsprintfW(szName, u"hrDiskStorageMedia%d", d);
    number(szName);
  }
  for (int d = 1; d <= 6; ++d) {
    wsprintfW(szName, u"PHD%d-MODEL", d);
    text(szName);
  }
  for (int d = 1; d <= 6; ++d) {
    wsprintfW(szName, u"PHD%d-DEVICE-MEMORY", d);
    emptyBytes(szName);
  }
  BQueryPaperHandlingOptionCounts();
  for (int d = 1; d <= 6; ++d) {
    wsprintfW(szName, u"PHD%d-NUMBER-OF-OPTIONS", d);
    BYTE* pb = nullptr;
    DWORD cb = 0;
    int cOptions = 0;
    // The first byte alone is used, which for a little-endian REG_DWORD is the low one: 03 00 00
    // 00 gives 3. A missing or zero count prepares no option slots for this d.
    if (BReadAnswer(szName, &pb, &cb) && cb >= 1) cOptions = pb[0];
    if (pb) LocalFree(pb);
    if (cOptions <= 0) continue;
    // The limit is applied to the loop and to the store alike: a stored 9 becomes 6, so the count
    // and the prepared slots agree.
    if (cOptions > 6) {
      cOptions = 6;
      BWriteNumber(szName, 6);
    }
    for (int k = 1; k <= cOptions; ++k) {
      WCHAR szOption[64];
      wsprintfW(szOption, u"PHD%d-OPTIONS-MODEL-%d", d, k);
      text(szOption);
    }
  }
  for (int d = 1; d <= 15; ++d) {
    wsprintfW(szName, u"prtInputModel%d", d);
    text(szName);
  }
  for (int d = 1; d <= 15; ++d) {
    wsprintfW(szName, u"prtInputMaxCapacity%d", d);
    number(szName);
  }
  for (int d = 13; d <= 26; ++d) {
    wsprintfW(szName, u"MEDIA%d-NAME", d);
    emptyText(szName);
  }
  emptyBytes(u"MEDIA-NAMES-AVAILABLE");
  for (int d = 1; d <= 14; ++d) {
    wsprintfW(szName, u"prtOutputName%d", d);
    text(szName);
  }
  for (int d = 1; d <= 3; ++d) {
    wsprintfW(szName, u"TRAY%d-INSTALLED", d);
    zero(szName);
    wsprintfW(szName, u"TRAY%d-MEDIA-SIZE-LOADED", d);
    zero(szName);
    wsprintfW(szName, u"TRAY%d-MEDIA-VENDOR", d);
    emptyText(szName);
    wsprintfW(szName, u"TRAY%d-MEDIA-NAME", d);
    emptyText(szName);
    wsprintfW(szName, u"TRAY%d-MEDIA-TYPE", d);
    zero(szName);
    wsprintfW(szName, u"TRAY%d-CUSTOM-MEDIA-WIDTH", d);
    zero(szName);
  }
  return TRUE;
}
