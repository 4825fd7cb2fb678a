// What the plug-in core asks of the device part (the device's status,
// its alert rules and its auto-configuration). This build has no device
// part: every question answers that the device cannot be asked, and the
// callers carry on as they do for a printer that is not connected.
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"

BOOL CCVOemUI::BAlertIdToMediaType(DWORD dwId, LPWSTR pszOut, size_t cchOut) {
  (void)dwId;
  if (pszOut != nullptr && cchOut > 0) pszOut[0] = 0;
  // without an alert manager no media identifier maps to a keyword
  return FALSE;
}

namespace cvxui {

BOOL BTestDeviceConnection(HANDLE hPrinter) {
  (void)hPrinter;
  return FALSE;
}

BOOL BUpdateFromDevice(HANDLE hPrinter, const std::u16string& rulesFile) {
  (void)hPrinter;
  (void)rulesFile;
  return FALSE;
}

}  // namespace cvxui
