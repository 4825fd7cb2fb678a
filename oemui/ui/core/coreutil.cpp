// Small helpers of the plug-in core.
#include "oemui/ui/core/coreutil.h"

#include <cstring>

#include "common/cvcommon.h"
#include "common/optionaccess.h"
#include "oemui/ui/rules/uicontext.h"

namespace cvxui {

std::u16string CurrentOption(OEMCUIPPARAM* p, LPCWSTR pszFeature) {
  LPWSTR psz = nullptr;
  std::u16string s;
  if (p != nullptr && CCVCommon::IGetFeatureOption(p, pszFeature, &psz) == CV_OPT_OK && psz != nullptr) s = psz;
  if (psz != nullptr) LocalFree(psz);
  return s;
}

bool HasCurrentOption(OEMCUIPPARAM* p, LPCWSTR pszFeature) { return !CurrentOption(p, pszFeature).empty(); }

bool ReadInstallationComplete(HANDLE hPrinter, DWORD* pdwValue) {
  if (hPrinter == nullptr) return false;
  DWORD saved = GetLastError();
  bool f = BReadPrinterDataDword(hPrinter, u"InstallationComplete", pdwValue) != FALSE;
  SetLastError(saved);
  return f;
}

PRIVATEDEVMODE* UnpackPrivate(const void* pPacked) {
  if (pPacked == nullptr || !CCVCommon::BIsCompressedBlockCurrent(pPacked)) return nullptr;
  DWORD cb = 0;
  if (!CCVCommon::BDecompressPrivateBlock(pPacked, nullptr, &cb) || cb < sizeof(PRIVATEDEVMODE)) return nullptr;
  auto* pdm = static_cast<PRIVATEDEVMODE*>(LocalAlloc(LPTR, cb));
  if (pdm == nullptr) return nullptr;
  if (!CCVCommon::BDecompressPrivateBlock(pPacked, pdm, &cb)) {
    LocalFree(pdm);
    return nullptr;
  }
  return pdm;
}

bool PackPrivate(const PRIVATEDEVMODE* pdm, void* pPacked) {
  if (pdm == nullptr || pPacked == nullptr || !CCVCommon::BIsPrivateBlockCurrent(pdm)) return false;
  BYTE* pb = static_cast<BYTE*>(LocalAlloc(LPTR, CV_PACKED_DEVMODE_SIZE + 1));
  if (pb == nullptr) return false;
  bool f = CCVCommon::BCompressPrivateBlock(pdm, pb) != FALSE;
  if (f) std::memcpy(pPacked, pb, CV_PACKED_DEVMODE_SIZE);
  LocalFree(pb);
  return f;
}

PRIVATEDEVMODE* DefaultPrivate(const DEVMODEW* pPublic, HANDLE hPrinter) {
  if (pPublic == nullptr) return nullptr;
  auto* pdm = static_cast<PRIVATEDEVMODE*>(LocalAlloc(LPTR, sizeof(PRIVATEDEVMODE)));
  if (pdm == nullptr) return nullptr;
  if (!CCVCommon::BDefaultPrivateDevmode(pdm, pPublic, hPrinter)) {
    LocalFree(pdm);
    return nullptr;
  }
  return pdm;
}

std::u16string LoadText(CCVUIBase& base, UINT uId, LPCWSTR pszFallback) {
  WCHAR sz[300] = {};
  if (base.BLoadString(uId, sz)) return sz;
  return pszFallback != nullptr ? pszFallback : u"";
}

DWORD SetPrinterValue(HANDLE hPrinter, LPCWSTR pszPrinter, LPCWSTR pszValue, DWORD dwType, const void* pData,
                      DWORD cbData) {
  std::u16string value = pszValue;
  auto* pb = static_cast<LPBYTE>(const_cast<void*>(pData));
  DWORD rc = hPrinter != nullptr ? SetPrinterDataW(hPrinter, value.data(), dwType, pb, cbData) : ERROR_INVALID_HANDLE;
  if (rc == ERROR_SUCCESS || pszPrinter == nullptr || *pszPrinter == 0) return rc;
  std::u16string name = pszPrinter;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE hAdmin = nullptr;
  if (!OpenPrinterW(name.data(), &hAdmin, &all)) return rc;
  rc = SetPrinterDataW(hAdmin, value.data(), dwType, pb, cbData);
  ClosePrinter(hAdmin);
  return rc;
}

DWORD SetPrinterDword(HANDLE hPrinter, LPCWSTR pszPrinter, LPCWSTR pszValue, DWORD dw) {
  return SetPrinterValue(hPrinter, pszPrinter, pszValue, REG_DWORD, &dw, sizeof dw);
}

DWORD SetPrinterText(HANDLE hPrinter, LPCWSTR pszPrinter, LPCWSTR pszValue, const std::u16string& text) {
  return SetPrinterValue(hPrinter, pszPrinter, pszValue, REG_SZ, text.c_str(),
                         (DWORD)((text.size() + 1) * sizeof(WCHAR)));
}

bool SameText(const std::u16string& a, LPCWSTR b) { return b != nullptr && lstrcmpiW(a.c_str(), b) == 0; }

bool ReadDeviceWord(HANDLE hPrinter, const std::u16string& name, DWORD* pdw) {
  BYTE* pb = nullptr;
  DWORD cb = 0;
  bool ok = CCVCommon::BReadUserPrinterSetting(hPrinter, u"CVBIDIInfo", name.c_str(), &pb, &cb) && pb != nullptr &&
            cb >= 4;
  if (ok) std::memcpy(pdw, pb, 4);
  if (pb != nullptr) LocalFree(pb);
  return ok;
}

bool ReadDeviceText(HANDLE hPrinter, const std::u16string& name, std::u16string* pText) {
  BYTE* pb = nullptr;
  DWORD cb = 0;
  bool ok = CCVCommon::BReadUserPrinterSetting(hPrinter, u"CVBIDIInfo", name.c_str(), &pb, &cb) && pb != nullptr;
  if (ok) {
    std::u16string text(cb / sizeof(char16_t), u'\0');
    std::memcpy(text.data(), pb, text.size() * sizeof(char16_t));
    *pText = text.substr(0, text.find(u'\0'));
  }
  if (pb != nullptr) LocalFree(pb);
  return ok;
}

std::u16string TrayValueName(LPCWSTR pszFormat, int n) {
  WCHAR sz[64];
  wsprintfW(sz, pszFormat, n);
  return sz;
}

std::vector<std::u16string> InstalledSlots(CCVUIContext& ctx) {
  std::vector<std::u16string> slots;
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  LPWSTR pszRolls = nullptr;
  if (p == nullptr || CCVCommon::IGetFeatureOption(p, u"InstalledRolls", &pszRolls) != CV_OPT_OK ||
      pszRolls == nullptr)
    return slots;
  LPWSTR* ppsz = nullptr;
  DWORD c = 0;
  if (ISplitUnderscoreList(&ctx, p, pszRolls, &ppsz, &c) == CV_OPT_OK) {
    for (DWORD i = 0; i < c; i++) slots.emplace_back(ppsz[i] != nullptr ? ppsz[i] : u"");
    CCVCommon::VFreeStringArray(ppsz, c);
  }
  LocalFree(pszRolls);
  return slots;
}

bool IsUnloadedText(CCVUIBase& base, const std::u16string& text) {
  return SameText(text, LoadText(base, 4921, u"Unloaded").c_str());
}

bool IsUnknownText(CCVUIBase& base, const std::u16string& text) {
  for (UINT id : {4920u, 5089u, 5090u, 5091u})
    if (SameText(text, LoadText(base, id, u"Unknown").c_str())) return true;
  return false;
}

std::u16string UserLocaleTag() {
  WCHAR szLang[16] = {}, szCountry[16] = {};
  GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME, szLang, 16);
  GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SISO3166CTRYNAME, szCountry, 16);
  return std::u16string(szLang) + u"-" + szCountry;
}

}  // namespace cvxui
