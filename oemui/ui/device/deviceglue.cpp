// What the print-ticket provider asks of the device part: whether a device
// answers on the printer's connection, and an update of the stored device
// answers (without registering the device components, which a provider
// leaves to the installer) with the helper document the printer uses.
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/device/bidiautoconfig.h"
#include "oemui/ui/xml/xmlrules.h"

namespace cvxui {

BOOL BTestDeviceConnection(HANDLE hPrinter) {
  CCVBidiAutoConfig config;
  if (!config.BSetPrinterHandle(hPrinter)) return FALSE;
  return config.BTestDeviceConnection();
}

BOOL BUpdateFromDevice(HANDLE hPrinter, const std::u16string& rulesFile) {
  if (hPrinter == nullptr) return FALSE;
  CCVXmlRules rules;
  CCVBidiAutoConfig config(&rules);
  config.BSetPrinterHandle(hPrinter);
  // Without a helper document the update asks the built-in table.
  rules.BReset();
  if (!rulesFile.empty()) {
    LPWSTR pszPath = nullptr;
    if (CCVCommon::BGetDriverFilePath(hPrinter, &pszPath, rulesFile.c_str()) && pszPath != nullptr)
      rules.BOpen(pszPath);
    if (pszPath != nullptr) LocalFree(pszPath);
  }
  return config.BUpdateFromDevice(TRUE);
}

}  // namespace cvxui
