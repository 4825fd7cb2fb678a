
// The device part's answers to the rules and the plug-in core (ICVDeviceAccess
// of the UI context): the installer component among the driver's files, the
// spooler's bidirectional questions, the update from the printer properties
// and the plug-in's auto-configuration.
#include <string>

#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/device/bidiautoconfig.h"
#include "oemui/ui/device/bidisplquery.h"

namespace {

constexpr WCHAR kComponentInstaller[] = u"cvxioinst.dll";
// The installer's mode for a printer set up on this computer.
constexpr int kInstallerMode = 5;
typedef int(WINAPI* PFN_INSTALLACXBIDICOMPONENTS)(int iMode, LPCSTR pszPrinter, LPVOID pReserved1, LPVOID pReserved2);

// Runs the device-communication components' installer when the driver ships
// it and a component is missing (or the driver ships the installer itself);
// TRUE when the components are in place. The object's bidi session stays
// open for the caller (VCloseBidi).
BOOL BInstallAcxBidiComponents(CCVBidiAutoConfig* pConfig, IPrintOemDriverUI* pDriverUI, LPCWSTR pszPrinterName,
                               OEMCUIPPARAM* pParam, HANDLE hPrinter) {
  if (pConfig == nullptr || pszPrinterName == nullptr || *pszPrinterName == 0 || hPrinter == nullptr) return FALSE;
  pConfig->m_pDriverUI = pDriverUI;
  pConfig->m_pOEMUIParam = pParam;
  pConfig->BSetPrinterHandle(hPrinter);
  lstrcpynW(pConfig->m_szPrinterName, pszPrinterName, 256);
  if (!pConfig->BOpenPrinterForBidi() || !pConfig->BIsInstallerDependentFile()) return FALSE;
  pConfig->m_dwStatus = 1;
  // a driver that ships the installer runs it every time; otherwise it runs
  // only while a component is not registered
  if (pConfig->BTestComponentsRegistered() && !pConfig->BIsDriverDependentFile(kComponentInstaller)) return TRUE;
  WCHAR szPath[256] = {};
  if (!pConfig->BFindDriverDependentFile(szPath, kComponentInstaller)) return FALSE;
  HMODULE hInstaller = LoadLibraryW(szPath);
  if (hInstaller == nullptr) return FALSE;
  BOOL fResult = FALSE;
  auto pfnInstall =
      reinterpret_cast<PFN_INSTALLACXBIDICOMPONENTS>(GetProcAddress(hInstaller, "InstallAcxBidiComponents"));
  LPSTR pszNarrow = nullptr;
  if (pfnInstall != nullptr && CCVCommon::BWideToNarrow(pszPrinterName, &pszNarrow, CP_ACP) && pszNarrow != nullptr)
    fResult = pfnInstall(kInstallerMode, pszNarrow, nullptr, nullptr) == 1;
  if (pszNarrow != nullptr) LocalFree(pszNarrow);
  FreeLibrary(hInstaller);
  return fResult;
}

// What the rolls hold, or the trays when the printer names no rolls.
void VApplyLoadedMedia(CCVBidiAutoConfig& config, OEMCUIPPARAM* pParam) {
  if (cvxui::CurrentOption(pParam, u"InstalledRolls").find(u'_') != std::u16string::npos)
    config.VApplyLoadedRollMedia();
  else
    config.VApplyLoadedSheetMedia();
}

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

  void VConfigureAtInstallation(CCVOemUI* pPlugin, OEMCUIPPARAM* pCopy, LPCWSTR pszPrinterName,
                                HANDLE hPrinter) override {
    CCVBidiAutoConfig config(&pPlugin->m_XmlRules);
    if (BInstallAcxBidiComponents(&config, pPlugin->m_pDriverUI, pszPrinterName, pCopy, hPrinter)) {
      // Answers kept from an earlier update are not shown as the rolls'
      // content when this one failed: the values stay "unknown".
      if (!config.BUpdateFromDevice(TRUE))
        pPlugin->VResetRollValues();
      else
        VApplyLoadedMedia(config, pCopy);
    } else {
      pPlugin->VResetRollValues();
    }
    CCVBidiAutoConfig::BWriteACXStatus(config.m_dwStatus, config.m_hPrinter);
    config.VCloseBidi();
  }

  void VApplyStoredDeviceValues(CCVOemUI* pPlugin, OEMCUIPPARAM* pCopy, LPCWSTR pszPrinterName,
                                HANDLE hPrinter) override {
    CCVBidiAutoConfig config(&pPlugin->m_XmlRules);
    config.m_pOEMUIParam = pCopy;
    config.BSetPrinterHandle(hPrinter);
    lstrcpynW(config.m_szPrinterName, pszPrinterName != nullptr ? pszPrinterName : u"", 256);
    config.m_dwPDLType = pPlugin->m_UIContext.m_dwPDLType;
    config.VHideInstallableTrayItems();
    config.VApplyDeviceValues();
  }

  void VRefreshLoadedMedia(CCVOemUI* pPlugin, OEMCUIPPARAM* pParam) override {
    CCVBidiAutoConfig config(&pPlugin->m_XmlRules);
    config.BSetPrinterHandle(pParam->hPrinter);
    lstrcpynW(config.m_szPrinterName, pParam->pPrinterName != nullptr ? pParam->pPrinterName : u"", 256);
    config.m_pOEMUIParam = pParam;
    config.m_pDriverUI = pPlugin->m_pDriverUI;
    if (!config.BUpdateFromDevice(FALSE)) {
      pPlugin->VResetRollValues();
      return;
    }
    VApplyLoadedMedia(config, pParam);
  }

  void VInstallComponentsAndUpdate(CCVOemUI* pPlugin, LPCWSTR pszPrinterName, HANDLE hPrinter) override {
    CCVBidiAutoConfig config;
    if (BInstallAcxBidiComponents(&config, pPlugin->m_pDriverUI, pszPrinterName, nullptr, hPrinter)) {
      // the components are in place: one update, without registering them
      config.BUpdateFromDevice(TRUE);
      CCVBidiAutoConfig::BWriteACXStatus(config.m_dwStatus, config.m_hPrinter);
    }
    config.VCloseBidi();
  }
};

}  // namespace

ICVDeviceAccess* PGetDeviceAccess() {
  static CCVDeviceAccess access;
  return &access;
}
