// Installed-cartridge detection. The device's pen combination comes from the
// spooler's bidirectional channel or from the printer status string; neither
// reader is part of this module yet, so the detection leaves the
// "CVInstalledPrintCartridges" selection and its printer data as they are.
#include "oemui/ui/quicksets/quicksetmanager.h"

void CCVQuickSetManager::VDetectInstalledCartridges() {}
