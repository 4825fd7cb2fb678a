// Small helpers of the plug-in core.
#include "oemui/ui/core/coreutil.h"

#include <cstring>

#include "common/cvcommon.h"
#include "common/optionaccess.h"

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

}  // namespace cvxui
