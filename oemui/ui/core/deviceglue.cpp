// What the print-ticket provider asks of the device part (whether the device
// answers, and its auto-configuration). This build has no device part:
// every question answers that the device cannot be asked, and the callers
// carry on as they do for a printer that is not connected.
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"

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
