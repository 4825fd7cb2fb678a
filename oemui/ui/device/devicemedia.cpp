// Names the device reports: the media defined at the printer and the
// names of its output bins, kept as the per-user lists "UserDefinedMedia"
// and "OutputBinNames" (and as printer data of the same names), with the
// stamp NotifyDate when a list changed.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/optionaccess.h"
#include "oemui/ui/device/bidiautoconfig.h"

namespace {

constexpr int kMaxMediaNames = 12;
constexpr int kMaxMediaNameCch = 63;
constexpr int kMaxBinNames = 14;
constexpr int kMaxBinNameCch = 17;

// "low-high" of a range feature's current option; a missing part keeps its
// default, a reversed range is swapped. False when the feature cannot be
// read.
bool ReadPmlRange(OEMCUIPPARAM* p, LPCWSTR pszFeature, int* piLow, int* piHigh) {
  LPWSTR psz = nullptr;
  if (!p || CCVCommon::IGetFeatureOption(p, pszFeature, &psz) != CV_OPT_OK || !psz) return false;
  std::u16string text = psz;
  LocalFree(psz);
  size_t dash = text.find(u'-');
  auto number = [](const std::u16string& part, int* out) {
    std::string digits;
    for (char16_t c : part) digits += c < 0x80 ? static_cast<char>(c) : '?';
    const char* s = digits.c_str();
    while (*s == ' ') ++s;
    if (!*s) return;
    char* end = nullptr;
    double v = std::strtod(s, &end);
    if (end != s && v > -1e9 && v < 1e9) *out = static_cast<int>(v);
  };
  number(text.substr(0, dash), piLow);
  if (dash != std::u16string::npos) number(text.substr(dash + 1), piHigh);
  if (*piLow > *piHigh) std::swap(*piLow, *piHigh);
  return true;
}

// A stored text answer that names something: neither empty nor " ".
bool ReadNameAnswer(CCVBidiAutoConfig* self, LPCWSTR pszName, size_t cchMax, std::u16string* out) {
  BYTE* pb = nullptr;
  DWORD cb = 0;
  if (!self->BReadAnswer(pszName, &pb, &cb) || !pb) return false;
  std::u16string text;
  const auto* w = reinterpret_cast<const WCHAR*>(pb);
  for (DWORD i = 0; i < cb / sizeof(WCHAR) && w[i]; ++i) text += w[i];
  LocalFree(pb);
  if (text.empty() || text == u" ") return false;
  if (text.size() > cchMax) text.resize(cchMax);
  *out = text;
  return true;
}

// The names as a multi-string (each with its terminator, and a final one)
// per user and as printer data; with no name the printer-data value goes
// (the per-user value keeps its content).
void StoreNameList(CCVBidiAutoConfig* self, HANDLE hPrinter, LPCWSTR pszValue, const std::vector<std::u16string>& names) {
  if (names.empty()) {
    DeletePrinterDataW(hPrinter, const_cast<LPWSTR>(pszValue));
    return;
  }
  std::u16string multi;
  for (const auto& n : names) {
    multi += n;
    multi += u'\0';
  }
  multi += u'\0';
  DWORD cb = static_cast<DWORD>(multi.size() * sizeof(WCHAR));
  self->BWriteAnswer(pszValue, REG_MULTI_SZ, multi.data(), cb);
  SetPrinterDataW(hPrinter, const_cast<LPWSTR>(pszValue), REG_MULTI_SZ,
                  reinterpret_cast<LPBYTE>(multi.data()), cb);
}

// Has a list of names changed? Letter case does not count.
bool NameListChanged(LPCWSTR pszOld, LPCWSTR pszNew, DWORD cbOld, DWORD cbNew) {
  if (cbOld == 0 && cbNew == 0) return false;
  if (cbOld != cbNew) return true;
  if (!pszOld || !pszNew) return false;
  const WCHAR* a = pszOld;
  const WCHAR* b = pszNew;
  const WCHAR* aEnd = pszOld + cbOld / sizeof(WCHAR);
  const WCHAR* bEnd = pszNew + cbNew / sizeof(WCHAR);
  while (a < aEnd && b < bEnd && *a && *b) {
    std::u16string sa, sb;
    while (a < aEnd && *a) sa += *a++;
    while (b < bEnd && *b) sb += *b++;
    if (lstrcmpiW(sa.c_str(), sb.c_str()) != 0) return true;
    ++a;
    ++b;
  }
  return false;
}

void StampNotifyDate(HANDLE hPrinter) {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  WCHAR szDate[64];
  wsprintfW(szDate, u"%02d/%02d/%04d:%02d:%02d:%02d", utc.tm_mon + 1, utc.tm_mday, utc.tm_year + 1900, utc.tm_hour,
            utc.tm_min, utc.tm_sec);
  SetPrinterDataW(hPrinter, const_cast<LPWSTR>(u"NotifyDate"), REG_SZ, reinterpret_cast<LPBYTE>(szDate),
                  static_cast<DWORD>((lstrlenW(szDate) + 1) * sizeof(WCHAR)));
}

}  // namespace

int CCVBidiAutoConfig::BApplyMediaNames() {
  int iLow = 13, iHigh = 26;
  if (!ReadPmlRange(m_pOEMUIParam, u"CVMediaPMLRange", &iLow, &iHigh)) return 0;
  // The mask of the names in use, first byte most significant.
  unsigned long long ullMask = 0;
  bool fMask = false;
  BYTE* pb = nullptr;
  DWORD cb = 0;
  if (BReadAnswer(u"MEDIA-NAMES-AVAILABLE", &pb, &cb) && pb && cb <= 8) {
    for (DWORD i = 0; i < cb; ++i) ullMask = ullMask << 8 | pb[i];
    fMask = true;
  }
  if (pb) LocalFree(pb);
  std::vector<std::u16string> names;
  for (int n = iLow; n <= iHigh && names.size() < kMaxMediaNames; ++n) {
    if (fMask && ullMask != 0 && (n < 1 || n > 64 || !(ullMask >> (n - 1) & 1))) continue;
    WCHAR szName[64];
    wsprintfW(szName, u"MEDIA%d-NAME", n);
    std::u16string name;
    if (ReadNameAnswer(this, szName, kMaxMediaNameCch, &name)) names.push_back(name);
  }
  StoreNameList(this, m_hPrinter, u"UserDefinedMedia", names);
  return static_cast<int>(names.size());
}

int CCVBidiAutoConfig::BApplyOutputBinNames() {
  int iLow = 1, iHigh = 14;
  if (!ReadPmlRange(m_pOEMUIParam, u"CVOutputBinPMLRange", &iLow, &iHigh)) return 0;
  std::vector<std::u16string> names;
  LPWSTR pszBins = nullptr;
  if (CCVCommon::IGetFeatureOption(m_pOEMUIParam, u"AccessoryOutputBins", &pszBins) == CV_OPT_OK && pszBins) {
    bool fMailbox = false;
    for (LPCWSTR k : {u"MBM8Mailbox", u"MBM5Mailbox", u"MBM7Mailbox", u"MBM3Mailbox"})
      if (lstrcmpW(pszBins, k) == 0) fMailbox = true;
    LocalFree(pszBins);
    for (int n = iLow; fMailbox && n <= iHigh && names.size() < kMaxBinNames; ++n) {
      WCHAR szName[64];
      wsprintfW(szName, u"prtOutputName%d", n);
      std::u16string name;
      if (ReadNameAnswer(this, szName, kMaxBinNameCch, &name)) names.push_back(name);
    }
  }
  StoreNameList(this, m_hPrinter, u"OutputBinNames", names);
  return static_cast<int>(names.size());
}

void CCVBidiAutoConfig::VStampNotifyDateIfChanged(LPCWSTR pszOld, LPCWSTR pszNew, DWORD cbOld, DWORD cbNew) {
  if (NameListChanged(pszOld, pszNew, cbOld, cbNew)) StampNotifyDate(m_hPrinter);
}

void CCVBidiAutoConfig::VStampNotifyDateIfBinsChanged(LPCWSTR pszOld, LPCWSTR pszNew, DWORD cbOld, DWORD cbNew) {
  if (NameListChanged(pszOld, pszNew, cbOld, cbNew)) StampNotifyDate(m_hPrinter);
}
