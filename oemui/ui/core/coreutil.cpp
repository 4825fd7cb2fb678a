// Small helpers of the plug-in core.
#include "oemui/ui/core/coreutil.h"

#include <cstring>
#include <vector>

#include "common/cvcommon.h"
#include "common/loadedinput.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/uicontext.h"

namespace cvxui {

// Reads and writes driver options, printer data and the private settings block for the rest of the
// plug-in. Options go through CCVCommon, and the strings it hands out are copied and freed here,
// so callers deal in std::u16string. The rotation and grey setters change the private settings and
// the sheet together, and either side may be null. The private block travels packed and is worked
// on as a LocalAlloc'd image, which the caller of UnpackPrivate or DefaultPrivate must release
// with LocalFree.
std::u16string CurrentOption(OEMCUIPPARAM* p, LPCWSTR pszFeature) {
  LPWSTR psz = nullptr;
  std::u16string s;
  if (p != nullptr && CCVCommon::IGetFeatureOption(p, pszFeature, &psz) == CV_OPT_OK && psz != nullptr) s = psz;
  if (psz != nullptr) LocalFree(psz);
  return s;
}

bool HasCurrentOption(OEMCUIPPARAM* p, LPCWSTR pszFeature) { return !CurrentOption(p, pszFeature).empty(); }

void SetRotate180(OEMCUIPPARAM* p, PRIVATEDEVMODE* pdm, DWORD dwOn) {
  if (pdm != nullptr) pdm->dwRotated180 = dwOn;
  // The option is selected just where the feature reports a current value; elsewhere the flag
  // alone carries the turn.
  if (p != nullptr && HasCurrentOption(p, u"CVOrientRotate180"))
    CCVCommon::ISelectOptionByKeyword(p, u"CVOrientRotate180", dwOn != 0 ? u"True" : u"False", OEMCUIP_DOCPROP);
}

std::u16string SheetColorOptions::Current(LPCWSTR pszFeature) { return CurrentOption(m_p, pszFeature); }
void SheetColorOptions::SelectIndex(LPCWSTR pszFeature, int index) {
  CCVCommon::ISelectOptionIndex(m_p, pszFeature, index, OEMCUIP_DOCPROP);
}
void SheetColorOptions::Select(LPCWSTR pszFeature, LPCWSTR pszOption) {
  CCVCommon::ISelectOptionByKeyword(m_p, pszFeature, pszOption, OEMCUIP_DOCPROP);
}

void SetPrintInGray(OEMCUIPPARAM* p, PRIVATEDEVMODE* pdm, bool fGray) {
  SheetColorOptions options(p);
  // Without a sheet a null pointer is passed instead of the local object, so its methods are not
  // called with a null m_p.
  CVSetPrintInGray(pdm, p != nullptr ? &options : nullptr, fGray);
}

bool ReadInstallationComplete(HANDLE hPrinter, DWORD* pdwValue) {
  if (hPrinter == nullptr) return false;
  // The read may change the thread's last error, so it is put back for a caller that still has to
  // report its own.
  DWORD saved = GetLastError();
  bool f = BReadPrinterDataDword(hPrinter, u"InstallationComplete", pdwValue) != FALSE;
  SetLastError(saved);
  return f;
}

PRIVATEDEVMODE* UnpackPrivate(const void* pPacked) {
  if (pPacked == nullptr || !CCVCommon::BIsCompressedBlockCurrent(pPacked)) return nullptr;
  DWORD cb = 0;
  // Called without a buffer to learn the size. It must cover a whole PRIVATEDEVMODE, since the
  // caller reads the memory as that type; a larger image keeps its full size.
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
  // Packing goes to a scratch block, and the result is copied only on success; that is what keeps
  // the caller's part intact on failure. The extra byte of the scratch block is not copied, so
  // pPacked needs room for CV_PACKED_DEVMODE_SIZE bytes.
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
  // The image passes to the caller only when the handler has filled it; otherwise it is freed
  // here.
  if (!CCVCommon::BDefaultPrivateDevmode(pdm, pPublic, hPrinter)) {
    LocalFree(pdm);
    return nullptr;
  }
  return pdm;
}

std::vector<std::u16string> SplitFields(const std::u16string& text, char16_t separator) {
  std::vector<std::u16string> out;
  size_t from = 0;
  // With ';' the text "A;;B" gives at = 1 ("A"), at = 2 (empty, dropped) and at = 4, the end
  // ("B"); from is then 5 and the loop stops. An empty text takes one turn and yields no fields.
  while (from <= text.size()) {
    size_t at = text.find(separator, from);
    if (at == std::u16string::npos) at = text.size();
    if (at > from) out.push_back(text.substr(from, at - from));
    from = at + 1;
  }
  return out;
}

std::u16string LoadText(CCVUIBase& base, UINT uId, LPCWSTR pszFallback) {
  WCHAR sz[300] = {};
  if (base.BLoadString(uId, sz)) return sz;
  // A null fallback becomes the empty text, because a std::u16string must not be built from a null
  // pointer.
  return pszFallback != nullptr ? pszFallback : u"";
}

std::u16string LoadText(CCVUIBase* base, UINT uId, LPCWSTR pszFallback) {
  if (base != nullptr) return LoadText(*base, uId, pszFallback);
  return pszFallback != nullptr ? pszFallback : u"";
}

DWORD SetPrinterValue(HANDLE hPrinter, LPCWSTR pszPrinter, LPCWSTR pszValue, DWORD dwType, const void* pData,
                      DWORD cbData) {
  std::u16string value = pszValue;
  auto* pb = static_cast<LPBYTE>(const_cast<void*>(pData));
  // A null handle counts as a failed first try, so the write can still go through the printer's
  // name.
  DWORD rc = hPrinter != nullptr ? SetPrinterDataW(hPrinter, value.data(), dwType, pb, cbData) : ERROR_INVALID_HANDLE;
  if (rc == ERROR_SUCCESS || pszPrinter == nullptr || *pszPrinter == 0) return rc;
  std::u16string name = pszPrinter;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE hAdmin = nullptr;
  // If the printer cannot be opened by name, the caller gets the error of the first try, not that
  // of OpenPrinterW.
  if (!OpenPrinterW(name.data(), &hAdmin, &all)) return rc;
  rc = SetPrinterDataW(hAdmin, value.data(), dwType, pb, cbData);
  ClosePrinter(hAdmin);
  return rc;
}

DWORD SetPrinterDword(HANDLE hPrinter, LPCWSTR pszPrinter, LPCWSTR pszValue, DWORD dw) {
  return SetPrinterValue(hPrinter, pszPrinter, pszValue, REG_DWORD, &dw, sizeof dw);
}

DWORD SetPrinterText(HANDLE hPrinter, LPCWSTR pszPrinter, LPCWSTR pszValue, const std::u16string& text) {
  // The size is in bytes and includes the terminator: "AB" gives (2 + 1) * 2 = 6.
  return SetPrinterValue(hPrinter, pszPrinter, pszValue, REG_SZ, text.c_str(),
                         (DWORD)((text.size() + 1) * sizeof(WCHAR)));
}

bool SameText(const std::u16string& a, LPCWSTR b) { return b != nullptr && lstrcmpiW(a.c_str(), b) == 0; }

bool IsAutomaticSource(const std::u16string& source) { return CVIsAutomaticSource(source); }

bool ReadDeviceWord(HANDLE hPrinter, const std::u16string& name, DWORD* pdw) {
  BYTE* pb = nullptr;
  DWORD cb = 0;
  bool ok = CCVCommon::BReadUserPrinterSetting(hPrinter, u"CVBIDIInfo", name.c_str(), &pb, &cb) && pb != nullptr &&
            cb >= 4;
  // Only the first four bytes of a longer answer are taken; on failure *pdw keeps its value.
  if (ok) std::memcpy(pdw, pb, 4);
  // Freed on both paths, since an answer that is too short still comes with a buffer.
  if (pb != nullptr) LocalFree(pb);
  return ok;
}

bool ReadDeviceText(HANDLE hPrinter, const std::u16string& name, std::u16string* pText) {
  BYTE* pb = nullptr;
  DWORD cb = 0;
  bool ok = CCVCommon::BReadUserPrinterSetting(hPrinter, u"CVBIDIInfo", name.c_str(), &pb, &cb) && pb != nullptr;
  if (ok) {
    // An odd last byte is dropped, so 7 bytes give 3 characters. The data need not hold a
    // terminator: without one the whole text is taken.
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
    // A null entry becomes an empty text, so each slot keeps its position in the list.
    for (DWORD i = 0; i < c; i++) slots.emplace_back(ppsz[i] != nullptr ? ppsz[i] : u"");
    CCVCommon::VFreeStringArray(ppsz, c);
  }
  LocalFree(pszRolls);
  return slots;
}

bool IsUnloadedText(CCVUIBase& base, const std::u16string& text) {
  // The comparison is with the text as loaded for the UI language, so it holds only for a status
  // text in that same language.
  return SameText(text, LoadText(base, 4921, u"Unloaded").c_str());
}

bool IsUnknownText(CCVUIBase& base, const std::u16string& text) {
  // Any of the four strings counts as unknown; each falls back to the same English word when it
  // cannot be loaded.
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

bool PrinterUtilityLink(HANDLE hPrinter, std::u16string* pLink) {
  if (hPrinter == nullptr || pLink == nullptr) return false;
  constexpr LPCWSTR kUtilityKey = u"SOFTWARE\\Corvane\\CV Printer Utility";
  HKEY hKey = nullptr;
  // The second try asks for the 32-bit registry view, where 32-bit programs write on 64-bit
  // Windows.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUtilityKey, 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS &&
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUtilityKey, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &hKey) != ERROR_SUCCESS)
    return false;
  WCHAR szRun[257] = {};  // 512 bytes and a terminator that is always there
  DWORD cb = 512, dwType = 0;
  LONG lRead = RegQueryValueExW(hKey, u"RunPU", nullptr, &dwType, reinterpret_cast<BYTE*>(szRun), &cb);
  RegCloseKey(hKey);
  if (lRead != ERROR_SUCCESS || (dwType != REG_SZ && dwType != REG_EXPAND_SZ) || szRun[0] == 0) return false;
  DWORD cbInfo = 0;
  // Expected to fail for want of a buffer and to leave the needed size in cbInfo, which stays 0 if
  // the printer gives none.
  GetPrinterW(hPrinter, 4, nullptr, 0, &cbInfo);
  // A size below the fixed structure or above 1 MiB (1 << 20 bytes) is refused before memory is
  // allocated for it.
  if (cbInfo < sizeof(PRINTER_INFO_4W) || cbInfo > (1u << 20)) return false;
  std::vector<BYTE> info(cbInfo);
  if (!GetPrinterW(hPrinter, 4, info.data(), cbInfo, &cbInfo)) return false;
  // The name points into info, so the link must be built while the vector is alive.
  const auto* p4 = reinterpret_cast<const PRINTER_INFO_4W*>(info.data());
  if (p4->pPrinterName == nullptr || p4->pPrinterName[0] == 0) return false;
  *pLink = (std::u16string(szRun) + u"?name=" + p4->pPrinterName + u"&tabid=chromadesk_tab").substr(0, 255);
  return true;
}

}  // namespace cvxui
