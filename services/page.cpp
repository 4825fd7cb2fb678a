// The services page object: what the sheet gave it, its copy of the
// component binding, the printer's name, the command-stream module, the
// web server address and the About texts.
#include <cstring>
#include <new>

#include "common/component.h"
#include "common/exceptions.h"
#include "common/optionaccess.h"
#include "services/services.h"

namespace {

// Leaves the code in the thread's last error as well as in the exception. The constructor below
// catches what it raises.
[[noreturn]] void Throw(DWORD dwError) {
  SetLastError(dwError);
  throw CExceptSetLastErr{dwError};
}

}  // namespace

// Lets no exception out: a failure releases what was gathered and leaves an object for which
// BIsValid returns FALSE, so callers must ask before using it. The parameter blocks are only
// borrowed, while the component copy, the name block and the driver information are owned.
CCVServicesPage::CCVServicesPage(CCVComponentModule* pComponent, OEMUIPSPARAM* pParams, OEMCUIPPARAM* pOemCUIPParam,
                                 IPrintOemDriverUI* pDriverUI, HINSTANCE hServices, int fPrimingOffered,
                                 int fWarnFirst)
    : m_cbSize(sizeof(CCVServicesPage)),
      m_hServices(hServices),
      m_fPrimingOffered(fPrimingOffered),
      m_fWarnFirst(fWarnFirst) {
  try {
    if (pComponent == nullptr || !pComponent->BIsValid()) return;
    if (pParams == nullptr || pParams->pPrinterName == nullptr || pParams->poemuiobj == nullptr)
      Throw(ERROR_INVALID_PARAMETER);
    m_poemuiobj = pParams->poemuiobj;
    m_pOemCUIPParam = pOemCUIPParam;
    if (pDriverUI == nullptr) Throw(ERROR_INVALID_PARAMETER);
    m_pDriverUI = pDriverUI;
    // Balanced by the Release in VRelease.
    m_pDriverUI->AddRef();
    m_pComponent = new (std::nothrow) CCVComponentModule(*pComponent);
    if (m_pComponent == nullptr || !m_pComponent->BIsValid()) Throw(ERROR_NOT_ENOUGH_MEMORY);
    // At most 256 characters are taken. A name of 10 needs 22 bytes with its terminator, and the
    // copy below gets a count of 11, since lstrcpynW includes the terminator in its limit.
    size_t cch = wcsnlen(pParams->pPrinterName, 256);
    if (m_NameBlock.IAlloc((cch + 1) * sizeof(WCHAR), CVMB_ZEROINIT | CVMB_ALIGN4) != 0)
      Throw(ERROR_NOT_ENOUGH_MEMORY);
    m_pszPrinterName = static_cast<LPWSTR>(m_NameBlock.PLock());
    if (m_pszPrinterName == nullptr) Throw(ERROR_NOT_ENOUGH_MEMORY);
    lstrcpynW(m_pszPrinterName, pParams->pPrinterName, static_cast<int>(cch + 1));
    m_cchPrinterName = static_cast<int32_t>(wcslen(m_pszPrinterName));

    HANDLE hPrinter = pOemCUIPParam != nullptr ? pOemCUIPParam->hPrinter : nullptr;
    m_fWebServerReachable = CCVCommon::BIsEWSReachable(hPrinter);
    if (m_fWebServerReachable) {
      WCHAR szValue[131] = {};
      DWORD dwType = 0, cbNeeded = 0;
      if (GetPrinterDataW(hPrinter, const_cast<LPWSTR>(u"CVEWSIPAddress"), &dwType, reinterpret_cast<BYTE*>(szValue),
                          260, &cbNeeded) == ERROR_SUCCESS) {
        // The query may fill 130 of the 131 characters, so the last is free for the terminator.
        // Only the part before the first comma is kept: "host,more" gives "host".
        szValue[130] = 0;
        if (LPWSTR pszComma = wcschr(szValue, u',')) *pszComma = 0;
        lstrcpynW(m_szWebServer, szValue, 256);
      } else {
        // Without an address there is nothing to open, so the flag is withdrawn, and
        // BLaunchService then builds no http prefix for the device pages.
        m_fWebServerReachable = FALSE;
      }
    }

    m_pParams = pParams;
    DWORD cbNeeded = 0;
    // This first call only asks for the size. Driver information is optional: if it cannot be had,
    // m_pDriverInfo stays null and construction continues without the version line.
    GetPrinterDriverW(pParams->hPrinter, nullptr, 6, nullptr, 0, &cbNeeded);
    if (cbNeeded != 0) {
      m_pDriverInfo = static_cast<DRIVER_INFO_6W*>(LocalAlloc(LPTR, cbNeeded));
      if (m_pDriverInfo != nullptr &&
          !GetPrinterDriverW(pParams->hPrinter, nullptr, 6, reinterpret_cast<BYTE*>(m_pDriverInfo), cbNeeded,
                             &cbNeeded)) {
        LocalFree(m_pDriverInfo);
        m_pDriverInfo = nullptr;
      }
    }
    if (m_pDriverInfo != nullptr) {
      WCHAR szVersion[256] = {}, szDate[64] = {}, szLabel[256] = {};
      BGetDriverVersionText(static_cast<DWORD>(m_pDriverInfo->dwlDriverVersion),
                            static_cast<DWORD>(m_pDriverInfo->dwlDriverVersion >> 32), szVersion);
      SYSTEMTIME st{};
      if (FileTimeToSystemTime(&m_pDriverInfo->ftDriverDate, &st))
        wsprintfW(szDate, u"%d/%d/%d", st.wMonth, st.wDay, st.wYear);
      if (m_pComponent->ILoadString(322, szLabel, 256) == 0) lstrcpynW(szLabel, u"Version:", 256);
      wsprintfW(m_szVersionLine, u"%s %s, %s", szLabel, szDate, szVersion);
      if (m_pDriverInfo->pName != nullptr) lstrcpynW(m_szDriverName, m_pDriverInfo->pName, 256);
    }
    if (m_pComponent->ILoadString(317, m_szAboutNotice, 260) == 0)
      lstrcpynW(m_szAboutNotice, u"Printer driver for the CVX printers.", 260);
    if (m_pComponent->ILoadString(318, m_szAboutRights, 260) == 0)
      lstrcpynW(m_szAboutRights, u"All rights reserved.", 260);
    if (m_pComponent->ILoadString(320, m_szAboutTitle, 260) == 0)
      lstrcpynW(m_szAboutTitle, u"About This Driver", 260);
  } catch (...) {
    VRelease();
  }
}

CCVServicesPage::~CCVServicesPage() { VRelease(); }

// Runs from the constructor's failure path and again from the destructor, because that failure is
// swallowed and the object still gets destroyed. Pointers are therefore nulled once released, so
// nothing they held is given back twice.
void CCVServicesPage::VRelease() {
  try {
    // Unlocked while m_pszPrinterName still tells that a lock is held; the block itself is freed
    // further down.
    if (m_pszPrinterName != nullptr) m_NameBlock.BUnlock();
    if (m_pComponent != nullptr) {
      m_pComponent->VUnload();
      delete m_pComponent;
      m_pComponent = nullptr;
    }
    m_pszPrinterName = nullptr;
    m_cchPrinterName = 0;
    m_lCommandGuard = 0;
    if (m_pDriverUI != nullptr) m_pDriverUI->Release();
    m_pDriverUI = nullptr;
    m_poemuiobj = nullptr;
    for (LPWSTR& psz : m_apszServiceTexts) {
      if (psz != nullptr) LocalFree(psz);
      psz = nullptr;
    }
    if (m_pszLauncherText != nullptr) LocalFree(m_pszLauncherText);
    m_pszLauncherText = nullptr;
    if (m_pLinks != nullptr) LocalFree(m_pLinks);
    m_pLinks = nullptr;
    m_cLinks = 0;
    if (m_hCommandStreams != nullptr) FreeLibrary(m_hCommandStreams);
    m_hCommandStreams = nullptr;
    if (m_pDriverInfo != nullptr) LocalFree(m_pDriverInfo);
    m_pDriverInfo = nullptr;
    m_NameBlock.IFree();
    // The module is unloaded only if m_Common owns it; otherwise the handle is just forgotten.
    if (m_Common.m_hOptionalModule != nullptr && m_Common.m_fOwnsOptionalModule) FreeLibrary(m_Common.m_hOptionalModule);
    m_Common.m_hOptionalModule = nullptr;
    m_Common.m_fOwnsOptionalModule = FALSE;
  } catch (...) {
  }
}

// Checks the stored name against the length recorded at construction, so a name overwritten since
// then is noticed. The limit of 257 is one above the longest name stored, so a lost terminator
// shows up as a different length.
BOOL CCVServicesPage::BIsValid() {
  try {
    return m_pComponent != nullptr && m_pComponent->BIsValid() && m_pszPrinterName != nullptr &&
           static_cast<int32_t>(wcsnlen(m_pszPrinterName, 257)) == m_cchPrinterName && m_NameBlock.BCheck() &&
           m_pDriverUI != nullptr && m_poemuiobj != nullptr;
  } catch (...) {
    return FALSE;
  }
}

// Loads once; later calls return TRUE at once. PGetCommandStream finds nothing until this has
// succeeded, and VRelease unloads the module.
BOOL CCVServicesPage::BLoadCommandStreamModule(OEMUIPSPARAM* pParams) {
  if (m_hCommandStreams != nullptr) return TRUE;
  if (pParams == nullptr) return FALSE;
  WCHAR szName[CV_COMPONENT_NAME_CCH] = {};
  BGetComponentName(pParams->hPrinter, CV_KEY_COMMANDSTREAMS, CV_DEFAULT_COMMANDSTREAMS, szName);
  // Only a file of the driver, from the driver directory.
  if (szName[0] == 0 || !CCVCommon::BIsDependentFile(pParams->hPrinter, szName)) return FALSE;
  LPWSTR pszPath = nullptr;
  if (!CCVCommon::BGetDriverFilePath(pParams->hPrinter, &pszPath, szName) || pszPath == nullptr) return FALSE;
  m_hCommandStreams = LoadLibraryW(pszPath);
  LocalFree(pszPath);
  return m_hCommandStreams != nullptr;
}

// Returns a pointer into the loaded module's resource, not a copy. Callers must not free it, and
// it is valid only until VRelease unloads the module. On failure the result is null and *pcb is 0.
const BYTE* CCVServicesPage::PGetCommandStream(UINT uId, DWORD* pcb) {
  if (pcb != nullptr) *pcb = 0;
  try {
    if (m_hCommandStreams == nullptr || pcb == nullptr) return nullptr;
    HRSRC hRes = FindResourceExW(m_hCommandStreams, MAKEINTRESOURCEW(275), MAKEINTRESOURCEW(uId),
                                 MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
    if (hRes == nullptr) return nullptr;
    DWORD cb = SizeofResource(m_hCommandStreams, hRes);
    HGLOBAL hData = LoadResource(m_hCommandStreams, hRes);
    const BYTE* pb = hData != nullptr ? static_cast<const BYTE*>(LockResource(hData)) : nullptr;
    if (pb == nullptr || cb == 0) return nullptr;
    *pcb = cb;
    return pb;
  } catch (...) {
    return nullptr;
  }
}

BOOL CCVServicesPage::BGetDriverVersionText(DWORD dwLow, DWORD dwHigh, LPWSTR pszOut) {
  if (pszOut == nullptr) return FALSE;
  wsprintfW(pszOut, u"%u.%u.%u.%u", HIWORD(dwHigh), LOWORD(dwHigh), HIWORD(dwLow), LOWORD(dwLow));
  return TRUE;
}

// FALSE also covers a failed query or a missing feature, so it does not prove that automatic
// configuration is installed.
BOOL CCVServicesPage::BIsAutoConfigNotInstalled() {
  if (m_pOemCUIPParam == nullptr) return FALSE;
  LPWSTR pszOption = nullptr;
  BOOL f = CCVCommon::IGetFeatureOption(m_pOemCUIPParam, u"AutoConfiguration", &pszOption) == CV_OPT_OK &&
           pszOption != nullptr && lstrcmpiW(pszOption, u"NOTINSTALLED") == 0;
  if (pszOption != nullptr) LocalFree(pszOption);
  return f;
}

// TRUE says only that the driver was asked, since its result is not examined. Callers must look at
// the text, which is emptied before the call and given a terminator in its last byte afterwards.
BOOL CCVServicesPage::BGetCartridgeChoices(LPCSTR pszFeature, char* pszOut, DWORD cbOut) {
  try {
    if (!BIsValid() || pszFeature == nullptr || pszOut == nullptr || cbOut == 0) return FALSE;
    pszOut[0] = 0;
    DWORD cbNeeded = 0, cOptions = 0;
    m_pDriverUI->DrvGetDriverSetting(m_poemuiobj, pszFeature, pszOut, cbOut, &cbNeeded, &cOptions);
    pszOut[cbOut - 1] = 0;
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}

// An unknown id yields an entry whose first member is null and whose rectangle is empty, so
// callers can test for it.
CCVServicesPage::ControlRect CCVServicesPage::Rect(int id) const {
  for (int i = 0; i < m_cRects; ++i)
    if (m_aiRectIds[i] == id) return m_aRects[i];
  return ControlRect{nullptr, RECT{0, 0, 0, 0}, 0, 0};
}

// Serves as both lookup and test: it returns pszOut when the option has a non-empty name, else
// null. The buffer must hold at least one character, as it is emptied first, and longer names are
// cut to fit.
LPCWSTR CCVServicesPage::PszOptionDisplayName(LPCWSTR pszKeyword, LPWSTR pszOut, size_t cch) {
  pszOut[0] = 0;
  LPWSTR pszName = nullptr;
  if (m_Common.IGetOptionDisplayNameEx(m_pOemCUIPParam, u"PSServicesOption", pszKeyword, &pszName) == CV_OPT_OK &&
      pszName != nullptr)
    lstrcpynW(pszOut, pszName, static_cast<int>(cch));
  if (pszName != nullptr) LocalFree(pszName);
  return pszOut[0] != 0 ? pszOut : nullptr;
}
