// The import of an administrator's configuration at installation and at
// driver upgrade: the library shipped among the driver's dependent files is
// asked for its "Printing" and "Physical" items, which are stored in printer
// data with their locks. Nothing is shown and nothing fails the spooler's
// call; "PCFStatus" and the result are the only report.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/device/preconfig.h"

namespace cvxpcf {
namespace {

std::u16string FilePart(const std::u16string& path) {
  size_t slash = path.find_last_of(u'\\');
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

}  // namespace

PreConfigFiles FindPreConfigFiles(HANDLE hPrinter, LPCWSTR pszLibrary) {
  PreConfigFiles files;
  DRIVER_INFO_3W* pInfo = nullptr;
  if (hPrinter == nullptr || pszLibrary == nullptr ||
      !CCVCommon::BGetDriverInfo3(hPrinter, nullptr, nullptr, &pInfo) || pInfo == nullptr)
    return files;
  bool library = false, cfg = false, exp = false;
  for (LPCWSTR p = pInfo->pDependentFiles; p != nullptr && *p != 0; p += lstrlenW(p) + 1) {
    std::u16string entry = p;
    if (Same(FilePart(entry), pszLibrary)) {
      library = true;
      files.library = entry;
    }
    size_t dot = entry.find_last_of(u'.');
    std::u16string ext = dot == std::u16string::npos ? std::u16string() : entry.substr(dot);
    if (Same(ext, u".cfg")) cfg = true;
    if (Same(ext, u".exp")) {
      exp = true;
      files.exportFile = entry;
    }
  }
  LocalFree(pInfo);
  files.found = library && cfg;
  files.exportOnly = library && !cfg && exp;
  if (!files.found) files.library.clear();
  return files;
}

BOOL BResolvePreConfigEntryPoints(CVPCFENTRYPOINTS* pTable, HMODULE hModule) {
  if (pTable == nullptr) return FALSE;
  auto* slots = reinterpret_cast<FARPROC*>(pTable);
  for (int i = 0; i < CV_PCF_ENTRY_COUNT; i++) {
    slots[i] = hModule != nullptr ? GetProcAddress(hModule, g_apszPCFEntryNames[i]) : nullptr;
    if (slots[i] == nullptr) {
      // One missing export makes the library unusable as a whole.
      std::memset(pTable, 0, sizeof *pTable);
      return FALSE;
    }
  }
  return TRUE;
}

BOOL BBuildConfigFileList(LPCWSTR pszPrinter, std::u16string* pName) {
  if (pszPrinter == nullptr || *pszPrinter == 0 || pName == nullptr) return FALSE;
  std::u16string name = pszPrinter;
  name = name.substr(0, name.find(u','));
  // A second pair of backslashes: what follows the pair's first backslash.
  size_t pair = name.size() > 1 ? name.find(u"\\\\", 1) : std::u16string::npos;
  if (pair != std::u16string::npos) {
    *pName = name.substr(pair + 1);
    return TRUE;
  }
  // The second token at backslashes and commas: the printer part of
  // "\\server\printer". A local name has no second token; it is passed whole.
  std::vector<std::u16string> tokens;
  std::u16string full = pszPrinter, token;
  for (char16_t c : full) {
    if (c == u'\\' || c == u',') {
      if (!token.empty()) tokens.push_back(token);
      token.clear();
    } else {
      token.push_back(c);
    }
  }
  if (!token.empty()) tokens.push_back(token);
  *pName = tokens.size() >= 2 ? tokens[1] : name;
  return !pName->empty();
}

}  // namespace cvxpcf

namespace {

bool WriteStatus(HANDLE hPrinter, LPCWSTR pszValue, DWORD dw) {
  if (hPrinter == nullptr || pszValue == nullptr || lstrlenW(pszValue) > 254) return false;
  return SetPrinterDataW(hPrinter, const_cast<LPWSTR>(pszValue), REG_DWORD, reinterpret_cast<LPBYTE>(&dw),
                         sizeof dw) == ERROR_SUCCESS;
}

// Whether printer data asks for an import: any value other than the
// export-only "ConfigFile" does; "ConfigFile" does while the export has made
// the import stale ("Stale" unreadable or "False").
bool ImportWanted(HANDLE hPrinter) {
  DWORD cbMaxName = 0, cbMaxData = 0;
  if (hPrinter == nullptr ||
      EnumPrinterDataW(hPrinter, 0, nullptr, 0, &cbMaxName, nullptr, nullptr, 0, &cbMaxData) != ERROR_SUCCESS)
    return false;
  std::vector<BYTE> name(cbMaxName + 2, 0), data(cbMaxData + 2, 0);
  bool wanted = false;
  for (DWORD i = 0;; i++) {
    DWORD cbName = 0, cbData = 0, type = 0;
    std::fill(name.begin(), name.end(), 0);
    if (EnumPrinterDataW(hPrinter, i, reinterpret_cast<LPWSTR>(name.data()), (DWORD)name.size() - 2, &cbName, &type,
                         data.data(), (DWORD)data.size() - 2, &cbData) != ERROR_SUCCESS)
      break;
    if (!cvxpcf::Same(reinterpret_cast<const char16_t*>(name.data()), u"ConfigFile")) {
      wanted = true;
      continue;
    }
    std::u16string stale;
    if (!cvxpcf::ReadPrinterText(hPrinter, nullptr, u"Stale", &stale) || stale.size() > 99 ||
        cvxpcf::Same(stale, u"False"))
      return true;
  }
  return wanted;
}

// Stores every item of the current list and of the lists below it, two
// levels deep, under the section; locks only for the items directly under
// the section. TRUE when anything was stored.
bool ImportSection(const CVPCFENTRYPOINTS& pcf, LPCWSTR pszSection, HANDLE hPrinter, bool* pfEmpty) {
  bool stored = false;
  *pfEmpty = false;
  if (pcf.pfnSetContext(pszSection) != 1) return false;
  std::vector<WCHAR> list(CV_PCF_LIST_CCH, 0), sub(CV_PCF_LIST_CCH, 0), sub2(CV_PCF_LIST_CCH, 0);
  WCHAR name[CV_PCF_VALUE_CCH] = {}, value[CV_PCF_VALUE_CCH] = {}, token[CV_PCF_VALUE_CCH] = {},
        token2[CV_PCF_VALUE_CCH] = {};
  auto terminate = [](std::vector<WCHAR>& v) { v.back() = 0; };
  int listed = pcf.pfnEnumFeatures(u"", list.data());
  terminate(list);
  if (listed == 1 && std::u16string(list.data()) == CV_PCF_EMPTY_LIST) *pfEmpty = true;
  auto store = [&](LPCWSTR pszName) {
    value[0] = 0;
    if (pcf.pfnGet(pszName, value) == 1) {
      value[CV_PCF_VALUE_CCH - 1] = 0;
      if (cvxpcf::BStorePreConfigValue(pszSection, pszName, value, hPrinter)) stored = true;
    }
  };
  while (listed == 1 && pcf.pfnEnumListToken(name, list.data()) == 1) {
    name[CV_PCF_VALUE_CCH - 1] = 0;
    store(name);
    value[0] = 0;
    pcf.pfnGetNamedFeatureAttribute(name, u"Lock", value);
    value[CV_PCF_VALUE_CCH - 1] = 0;
    if (cvxpcf::Same(value, u"True") && cvxpcf::BStorePreConfigLock(pszSection, name, hPrinter)) stored = true;
    sub[0] = 0;
    if (pcf.pfnEnumFeatures(name, sub.data()) != 1) continue;
    terminate(sub);
    if (cvxpcf::Same(sub.data(), CV_PCF_EMPTY_LIST)) continue;
    pcf.pfnSetContextRelative(name);
    while (pcf.pfnEnumListToken(token, sub.data()) == 1) {
      token[CV_PCF_VALUE_CCH - 1] = 0;
      store(token);
      sub2[0] = 0;
      if (pcf.pfnEnumFeatures(token, sub2.data()) != 1) continue;
      terminate(sub2);
      if (cvxpcf::Same(sub2.data(), CV_PCF_EMPTY_LIST)) continue;
      pcf.pfnSetContextRelative(token);
      while (pcf.pfnEnumListToken(token2, sub2.data()) == 1) {
        token2[CV_PCF_VALUE_CCH - 1] = 0;
        store(token2);
      }
      std::u16string back = std::u16string(pszSection) + u"/" + name;
      pcf.pfnSetContext(back.c_str());
    }
    pcf.pfnSetContext(pszSection);
  }
  return stored;
}

}  // namespace

BOOL CCVOemUI::BImportPreConfiguration(LPCWSTR pszPrinterName, int iReason, BOOL fCapture) {
  BOOL fResult = FALSE;
  HANDLE hPrinter = nullptr;
  if (pszPrinterName != nullptr) {
    std::u16string name = pszPrinterName;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(name.data(), &hPrinter, &all)) hPrinter = nullptr;
  }
  HMODULE hLibrary = nullptr;
  cvxpcf::PreConfigFiles files = cvxpcf::FindPreConfigFiles(hPrinter, cvxpcf::kLibraryFile);
  if (!files.found) {
    WriteStatus(hPrinter, u"PCFStatus", 0);
  } else if ((hLibrary = LoadLibraryW(files.library.c_str())) == nullptr) {
    WriteStatus(hPrinter, u"PCFStatus", 1);
  } else {
    CVPCFENTRYPOINTS pcf{};
    fResult = cvxpcf::BResolvePreConfigEntryPoints(&pcf, hLibrary);
    if (fResult && ImportWanted(hPrinter)) {
      std::u16string configName;
      if (!cvxpcf::BBuildConfigFileList(pszPrinterName, &configName)) fResult = FALSE;
      pcf.pfnUnregisterServer();
      WCHAR szOut[CV_PCF_VALUE_CCH] = {};
      if (pcf.pfnRegisterServer() != S_OK) {
        // no pass is opened
      } else if (pcf.pfnStartConfig(configName.c_str(), iReason, szOut, 0) == 0) {
        WriteStatus(hPrinter, u"PCFStatus", 2);
      } else {
        // A status of an earlier installation no longer holds: the next
        // sheet settles it for what this pass stores.
        DeletePrinterDataW(hPrinter, const_cast<LPWSTR>(u"PCFStatus"));
        // The pass stores the whole configuration: the items and locks of
        // the one it replaces go (a lock taken out of the file stayed).
        for (LPCWSTR pszKey : {cvxpcf::kPhysicalKey, cvxpcf::kDevModeItemsKey, cvxpcf::kOptItemsKey,
                               cvxpcf::kLockPhysicalKey, cvxpcf::kLockPrintingKey})
          DeletePrinterKeyW(hPrinter, pszKey);
        if (!cvxpcf::WritePrinterText(hPrinter, nullptr, u"Stale", u"True")) fResult = FALSE;
        bool printingEmpty = false, physicalEmpty = false;
        if (ImportSection(pcf, u"Printing", hPrinter, &printingEmpty)) fResult = TRUE;
        if (ImportSection(pcf, u"Physical", hPrinter, &physicalEmpty)) fResult = TRUE;
        if (printingEmpty && physicalEmpty) WriteStatus(hPrinter, u"PCFStatus", 1);
        if (fResult) cvxpcf::WritePrinterText(hPrinter, nullptr, u"PCFExist", u"True");
        pcf.pfnEndConfig();
      }
    }
  }
  if (fCapture && pszPrinterName != nullptr) BCaptureInstallDefaults(pszPrinterName);
  if (hPrinter != nullptr) ClosePrinter(hPrinter);
  if (hLibrary != nullptr) FreeLibrary(hLibrary);
  return fResult;
}
