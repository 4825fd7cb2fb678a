#include "oemui/ui/device/deviceaccess.h"

#include "oemui/ui/device/bidiautoconfig.h"
#include "oemui/ui/device/bidisplquery.h"

namespace {

class CCVDeviceAccess final : public ICVDeviceAccess {
 public:
  BOOL BHasInstallerComponent(HANDLE hPrinter, LPCWSTR pszPrinter) override {
    CCVBidiAutoConfig config;
    if (!config.BSetPrinterHandle(hPrinter)) return FALSE;
    lstrcpynW(config.m_szPrinterName, pszPrinter != nullptr ? pszPrinter : u"", 256);
    return config.BIsInstallerDependentFile();
  }

  BOOL BAskSpooler(LPCWSTR pszPrinter, int* piPenStatus, int* piDuplexUnit, int* piInputBin) override {
    if (piPenStatus != nullptr) *piPenStatus = 0;
    if (piDuplexUnit != nullptr) *piDuplexUnit = -1;
    if (piInputBin != nullptr) *piInputBin = -1;
    if (pszPrinter == nullptr) return FALSE;
    CCVBidiSplQuery query;
    const BOOL fBound = query.BBind(pszPrinter);
    if (fBound) {
      if (piPenStatus != nullptr) *piPenStatus = query.IGetPenStatus();
      if (piDuplexUnit != nullptr) *piDuplexUnit = query.IGetDuplexUnit();
      if (piInputBin != nullptr) *piInputBin = query.IGetInputBin();
    }
    query.VUnbind();
    return fBound;
  }

  BOOL BUpdateFromPrinterProperties(OEMCUIPPARAM* pCopy, CCVXmlRules* pRules, CCVUIContext* pPersistent) override {
    return CCVBidiAutoConfig::BRunFromPrinterProperties(pCopy, pRules, pPersistent);
  }
};

}  // namespace

ICVDeviceAccess* PGetDeviceAccess() {
  static CCVDeviceAccess access;
  return &access;
}
