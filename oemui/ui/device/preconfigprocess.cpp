// A process's own configuration: a ticket manager leaves, under the
// process's key of the current user, the same item sets the import stores
// in printer data and the path of its DLL. While the process is marked as
// processing them, the sheets apply these items instead of the printer's
// and report every applied item to the ticket manager.
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/device/preconfig.h"

namespace {

using cvxpcf::Same;

// Reads string values from a process's key under HKEY_CURRENT_USER and turns them into calls on a
// ticket manager DLL and changes to the sheet's private devmode, options or printer data.
// BApplyMarlowConfiguration first asks BCallTicketManager whether ticket reporting is on, then
// borrows the DLL's Annotate function for the whole run. For document properties it applies
// devmode items, then option items, then the finishing step and print quality. For printer
// properties it applies the physical items. An empty key from ProcessKey means there is no
// configuration, and the readers treat it as nothing found.
std::u16string ProcessKey(const PRIVATEDEVMODE* pdm) {
  WCHAR szPath[300] = {};
  if (!CCVCommon::BBuildProcessKeyPath(pdm, szPath, 300)) return {};
  return szPath;
}

// A REG_SZ value of the process's key (or one of its subkeys).
bool ReadProcessText(const std::u16string& key, LPCWSTR pszValue, std::u16string* pText) {
  // On failure *pText keeps its previous content, so callers can pass an empty string and ignore
  // the result when the value is optional.
  HKEY hKey = nullptr;
  if (key.empty() || RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) return false;
  DWORD type = 0, cb = 0;
  // The first query fetches only type and size; a value over 65536 bytes counts as unreadable. If
  // the value grows before the second query, that call fails and so does the read.
  bool ok = RegQueryValueExW(hKey, pszValue, nullptr, &type, nullptr, &cb) == ERROR_SUCCESS && type == REG_SZ &&
            cb <= (1u << 16);
  if (ok) {
    // Registry strings may be stored without a terminator, so two zero bytes follow the data: 8
    // bytes of text get a 10-byte buffer.
    std::vector<BYTE> b(cb + 2, 0);
    ok = RegQueryValueExW(hKey, pszValue, nullptr, &type, b.data(), &cb) == ERROR_SUCCESS && type == REG_SZ;
    if (ok) pText->assign(reinterpret_cast<const char16_t*>(b.data()));
  }
  RegCloseKey(hKey);
  return ok;
}

// The REG_SZ values of a subkey, names up to 256 characters and data up to
// 256 bytes; a longer value ends the walk.
std::vector<std::pair<std::u16string, std::u16string>> EnumProcessItems(const std::u16string& key) {
  std::vector<std::pair<std::u16string, std::u16string>> items;
  HKEY hKey = nullptr;
  if (key.empty() || RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_ALL_ACCESS, &hKey) != ERROR_SUCCESS) return items;
  for (DWORD i = 0;; i++) {
    WCHAR szName[256] = {};
    BYTE data[258] = {};
    // RegEnumValueW overwrites both sizes with the lengths it found, so they are reset each round.
    // Offering 256 of the 258 data bytes leaves a zero character at the end.
    DWORD cchName = 256, cbData = 256, type = 0;
    if (RegEnumValueW(hKey, i, szName, &cchName, nullptr, &type, data, &cbData) != ERROR_SUCCESS) break;
    if (type != REG_SZ) continue;
    items.emplace_back(szName, reinterpret_cast<const char16_t*>(data));
  }
  RegCloseKey(hKey);
  return items;
}

}  // namespace

// iMode 0 asks whether TicketType is "2", 1 calls StartAnnotation, 2 calls EndAnnotation and 3
// hands out Annotate. Outside mode 0, TRUE doesn't prove that the DLL was called: a missing
// manager or a failed load also returns TRUE. Both out pointers are cleared first, so they are
// null on those paths.
BOOL CCVOemUI::BCallTicketManager(int iMode, const PRIVATEDEVMODE* pdm, PFN_Annotate* ppfnAnnotate,
                                  HMODULE* phModule) {
  if (ppfnAnnotate != nullptr) *ppfnAnnotate = nullptr;
  if (phModule != nullptr) *phModule = nullptr;
  // A dwSize with the top bit set, such as 0x80000000, is refused before the devmode is used to
  // build the key. A null pdm passes this test.
  if (pdm != nullptr && (LONG)pdm->dwSize < 0) return FALSE;
  std::u16string key = ProcessKey(pdm);
  if (key.empty()) return FALSE;
  if (iMode == 0) {
    std::u16string type;
    return ReadProcessText(key, u"TicketType", &type) && type == u"2" ? TRUE : FALSE;
  }
  std::u16string manager, printer, ticket;
  if (!ReadProcessText(key, u"TicketManager", &manager) || manager.empty()) return TRUE;
  ReadProcessText(key, u"PrinterName", &printer);
  ReadProcessText(key, u"TicketPath", &ticket);
  // With a full path, this flag makes Windows look for the DLL's own dependencies in the DLL's
  // directory.
  HMODULE hModule = LoadLibraryExW(manager.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (hModule == nullptr) return TRUE;
  if (iMode == 1) {
    if (auto start = reinterpret_cast<PFN_StartAnnotation>(GetProcAddress(hModule, "StartAnnotation")))
      start(ticket.c_str(), printer.c_str());
  } else if (iMode == 2) {
    if (auto end = reinterpret_cast<PFN_EndAnnotation>(GetProcAddress(hModule, "EndAnnotation"))) end(ticket.c_str());
  } else if (iMode == 3) {
    if (ppfnAnnotate != nullptr) *ppfnAnnotate = reinterpret_cast<PFN_Annotate>(GetProcAddress(hModule, "Annotate"));
    // The module stays loaded for the caller, who must call FreeLibrary once done with Annotate;
    // the function pointer is valid only until then.
    if (phModule != nullptr) {
      *phModule = hModule;
      return TRUE;
    }
  }
  FreeLibrary(hModule);
  return TRUE;
}

// pdm serves only to find the process's key; the settings are written to p->pOEMDM. The result is
// TRUE even when nothing was applied, so failures show only in the statuses passed to report.
BOOL CCVOemUI::BApplyMarlowConfiguration(int iMode, PRIVATEDEVMODE* pdm) {
  PFN_Annotate annotate = nullptr;
  HMODULE hManager = nullptr;
  if (BCallTicketManager(0, pdm, nullptr, nullptr)) BCallTicketManager(3, pdm, &annotate, &hManager);
  OEMCUIPPARAM* p = m_pCuiParamCopy;
  const std::u16string key = ProcessKey(pdm);
  // Does nothing while annotate is null, so the code below reports without checking for a ticket
  // manager.
  auto report = [&](const std::u16string& name, const std::u16string& value, int status) {
    if (annotate != nullptr) annotate(name.c_str(), value.c_str(), status);
  };
  if (m_UIContext.m_dwPDLType == CV_PDL_INVALID) m_UIContext.BLoadPDLType();
  const DWORD dwPDLType = m_UIContext.m_dwPDLType;
  auto* pWork = p != nullptr ? static_cast<PRIVATEDEVMODE*>(p->pOEMDM) : nullptr;
  if (iMode == OEMCUIP_DOCPROP && p != nullptr && pWork != nullptr && !key.empty()) {
    const std::u16string devmodeKey = key + u"\\" + cvxpcf::kProcessDevModeItemsKey;
    const std::u16string optKey = key + u"\\" + cvxpcf::kProcessOptItemsKey;
    for (const auto& [name, value] : EnumProcessItems(devmodeKey))
      report(name, value, cvxpcf::IWriteDevModeItem(pWork, name, value, p) == 0 ? 0 : -1);
    // These values sit among the option items but are written to the devmode, ahead of the option
    // loop that walks the same subkey. An absent one is skipped.
    for (LPCWSTR pszName : {u"EconoMode", u"NUpChoice", u"Orientation", u"PageOrder", u"ColorMode", u"PrintColorAsGray"}) {
      std::u16string value;
      if (!ReadProcessText(optKey, pszName, &value)) continue;
      int result = cvxpcf::IWriteDevModeItem(pWork, pszName, value, p);
      if (Same(pszName, u"ColorMode") || Same(pszName, u"PrintColorAsGray")) report(pszName, value, result == 0 ? 0 : -1);
    }
    // The watermark the printer's configuration names.
    m_UIContext.BApplyPreconfigWatermark();
    // The option items: nothing is removed from the process's key.
    cvxpcf::ItemReader read = [&optKey](LPCWSTR pszName, std::u16string* pValue) {
      return ReadProcessText(optKey, pszName, pValue);
    };
    int last = CV_OPT_OK;
    for (auto [name, value] : EnumProcessItems(optKey)) {
      if (value.empty()) continue;
      // Keeps the text as the ticket manager wrote it, because value may be translated or
      // rewritten below and the report must show the original.
      const std::u16string stored = value;
      std::u16string translated, feature;
      if (cvxpcf::BMapPrintingValue(name, value, &translated)) value = translated;
      int number = 0;
      cvxpcf::IResolvePreConfigFeature(p, name, &feature, &number);
      // A nonzero number selects the handler for numbered items. Otherwise the item is selected by
      // feature and option keyword, but only if IApplyMediaSourceValue, which may change both
      // strings, returns 1.
      if (number != 0) {
        last = cvxpcf::IApplyPreConfigItem(p, number, value, read);
      } else if (cvxpcf::IApplyMediaSourceValue(p, dwPDLType, &feature, &value) == 1) {
        last = CCVCommon::ISelectOptionByKeyword(p, feature.c_str(), value.c_str(), OEMCUIP_DOCPROP);
      }
      report(name, stored, last == CV_OPT_OK ? 0 : -1);
    }
    cvxpcf::VFinishOptItems(p, true);
    // Quality comes after the option items are finished, and only its first 255 characters are
    // used: a text of 300 loses its last 45.
    if (std::u16string quality; ReadProcessText(devmodeKey, u"PrintQuality", &quality))
      cvxpcf::VApplyConfiguredQuality(*this, p, quality.substr(0, 255));
  } else if (iMode == OEMCUIP_PRNPROP && p != nullptr && !key.empty()) {
    BYTE* pb = nullptr;
    DWORD cb = 0;
    // Only the presence of DevSetUpdate counts; its data is freed unread. When it exists, the
    // process's physical items are not applied.
    const bool fAutoConfigured =
        CCVCommon::BReadUserPrinterSetting(p->hPrinter, u"CVBIDIInfo", u"DevSetUpdate", &pb, &cb) != FALSE;
    if (pb != nullptr) LocalFree(pb);
    if (!fAutoConfigured) {
      cvxpcf::VApplyPhysicalItems(p, dwPDLType, EnumProcessItems(key + u"\\" + cvxpcf::kProcessPhysicalKey));
      // Looks at the printer's own stored items, not the process's, after the apply step;
      // PrnPropChng is set to 1 only if there are some.
      if (!cvxpcf::EnumPrinterTexts(p->hPrinter, cvxpcf::kProcessPhysicalKey).empty()) {
        DWORD one = 1;
        SetPrinterDataW(p->hPrinter, const_cast<LPWSTR>(u"PrnPropChng"), REG_DWORD, reinterpret_cast<LPBYTE>(&one),
                        sizeof one);
      }
    }
  }
  // Must follow the last report, which calls into this module. A return added above would leave
  // the DLL loaded.
  if (hManager != nullptr) FreeLibrary(hManager);
  return TRUE;
}
