// Printer events: at PRINTER_EVENT_INITIALIZE the plug-in records the
// extension-module file name for the user and captures the installation
// defaults, opening both sheets once while printer data
// "InstallationComplete" reads 1; the extension events of printer
// initialisation, deletion, connection and refresh are raised. The other
// preparations of a new printer (trays and media lists, the print
// processor, the device components and pre-configuration) are not built
// here yet.
#include <cstring>
#include <string>

#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"

BOOL CCVOemUI::BPrinterEvent(LPCWSTR pszPrinterName, INT iEvent, DWORD dwFlags, LPARAM lParam) {
  if (m_pCommon == nullptr) return FALSE;
  std::u16string name;
  if (pszPrinterName != nullptr && lstrlenW(pszPrinterName) <= 254) name = pszPrinterName;
  HANDLE hPrinter = nullptr;
  LPWSTR pszDriver = nullptr;
  bool fLists = false;
  if (!name.empty()) {
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    std::u16string n = name;
    if (OpenPrinterW(n.data(), &hPrinter, &all)) {
      if (BGetDriverRegistryPath(hPrinter, &pszDriver)) fLists = BLoadExtensionModuleList(hPrinter, pszDriver) != FALSE;
    } else {
      hPrinter = nullptr;
    }
  }
  switch (iEvent) {
    case PRINTER_EVENT_INITIALIZE:
      if (pszDriver != nullptr) BSaveExtensionFileCopy(pszDriver, hPrinter);
      if (fLists) VFirePrinterExtensionEvent(pszPrinterName, iEvent, dwFlags, lParam, 0);
      VSetExtensionDisabledForProcess(nullptr);
      if (!name.empty()) BCaptureInstallDefaults(name.c_str());
      VClearExtensionDisabledForProcess(nullptr);
      if (fLists) VFirePrinterExtensionEvent(pszPrinterName, iEvent, dwFlags, lParam, 1);
      break;
    case PRINTER_EVENT_ADD_CONNECTION:
      VStoreExtensionFileName(pszPrinterName, hPrinter);
      if (fLists) VFirePrinterExtensionEvent(pszPrinterName, iEvent, dwFlags, lParam, 3);
      break;
    case PRINTER_EVENT_DELETE:
      if (fLists) VFirePrinterExtensionEvent(pszPrinterName, iEvent, dwFlags, lParam, 2);
      break;
    case PRINTER_EVENT_CACHE_REFRESH:
      if (fLists) VFirePrinterExtensionEvent(pszPrinterName, iEvent, dwFlags, lParam, 4);
      break;
    default:
      break;
  }
  if (hPrinter != nullptr) ClosePrinter(hPrinter);
  if (pszDriver != nullptr) LocalFree(pszDriver);
  return TRUE;
}

BOOL CCVOemUI::BCaptureInstallDefaults(LPCWSTR pszPrinterName) {
  std::u16string name = pszPrinterName != nullptr ? pszPrinterName : u"";
  HANDLE hPrinter = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (name.empty() || !OpenPrinterW(name.data(), &hPrinter, &all)) return FALSE;
  auto setInstall = [&](DWORD dw) {
    std::u16string value = u"InstallationComplete";
    return SetPrinterDataW(hPrinter, value.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&dw), sizeof dw) ==
           ERROR_SUCCESS;
  };
  BOOL fResult = FALSE;
  if (setInstall(1)) {
    PrinterProperties(nullptr, hPrinter);
    LONG cb = DocumentPropertiesW(nullptr, hPrinter, name.data(), nullptr, nullptr, 0);
    if (cb > 0) {
      auto* pdm = static_cast<DEVMODEW*>(GlobalAlloc(GPTR, (SIZE_T)cb));
      if (pdm != nullptr) {
        if (DocumentPropertiesW(nullptr, hPrinter, name.data(), pdm, nullptr, DM_OUT_BUFFER) > 0 &&
            DocumentPropertiesW(nullptr, hPrinter, name.data(), pdm, pdm, DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER) ==
                IDOK) {
          DWORD dwPaper = (DWORD)pdm->dmPaperSize;
          std::u16string value = u"DefaultPaper";
          SetPrinterDataW(hPrinter, value.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&dwPaper), sizeof dwPaper);
          PRINTER_INFO_8W info{pdm};
          fResult = SetPrinterW(hPrinter, 8, reinterpret_cast<LPBYTE>(&info), 0);
        }
        GlobalFree(pdm);
      }
    }
  }
  setInstall(0);
  ClosePrinter(hPrinter);
  return fResult;
}
