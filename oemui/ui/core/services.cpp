// The device-services page: whether the document sheet offers it, the
// binding of the services DLL that supplies it, and its release.
#include <cstring>
#include <new>
#include <string>

#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"

// Decides whether the document sheet can offer the services page, then loads, initialises and
// releases the module behind it. The check reads a base name from the driver settings, requires it
// to be a dependent file of the printer, and weighs the driver's option keywords. Binding and
// unbinding share m_pServices, which holds the module, its release function and the page object,
// so that unbinding can also clear up a binding that stopped halfway.
BOOL CCVOemUI::BIsServicesTabAvailable(OEMUIPSPARAM* pCopy, char* pszBaseName) {
  if (m_pDriverUI == nullptr || pCopy == nullptr || pszBaseName == nullptr) return FALSE;
  DWORD dw = 1;
  if (!cvxui::ReadInstallationComplete(pCopy->hPrinter, &dw) || dw != 0) return FALSE;
  char sz[16] = {};
  DWORD cbNeeded = 0, cOptions = 0;
  if (FAILED(m_pDriverUI->DrvGetDriverSetting(pCopy->poemuiobj, "PSAlignmentFile", sz, sizeof sz, &cbNeeded,
                                              &cOptions)))
    return FALSE;
  sz[15] = 0;
  size_t cch = strnlen(sz, sizeof sz);
  if (cch == 0 || cch >= sizeof sz) return FALSE;
  LPWSTR pszWide = nullptr;
  if (!CCVCommon::BNarrowToWide(&pszWide, sz, CP_ACP) || pszWide == nullptr) return FALSE;
  BOOL fDependent = CCVCommon::BIsDependentFile(pCopy->hPrinter, pszWide);
  LocalFree(pszWide);
  if (!fDependent) return FALSE;
  // Copies up to 16 bytes with the terminator, so the caller's buffer must hold that many. The
  // name is already written when a later test returns FALSE.
  std::memcpy(pszBaseName, sz, cch + 1);
  OEMCUIPPARAM* p = m_UIContext.m_pOEMUIParam;
  LPWSTR* ppsz = nullptr;
  DWORD c = 0;
  if (CCVCommon::IGetOptionKeywords(p, u"CVLinkDeck", &ppsz, &c, OEMCUIP_DOCPROP) == CV_OPT_OK) {
    CCVCommon::VFreeStringArray(ppsz, c);
    return TRUE;
  }
  // Without a PSServicesOption list nothing restricts the page, so it is offered.
  if (CCVCommon::IGetOptionKeywords(p, u"PSServicesOption", &ppsz, &c, OEMCUIP_DOCPROP) != CV_OPT_OK) return TRUE;
  bool fAvailable = false;
  const bool fToolbox = CCVCommon::BGetToolboxPath(pCopy->hPrinter) == 1;
  if (CCVCommon::BIsEWSReachable(pCopy->hPrinter)) {
    for (DWORD i = 0; i < c; i++) {
      LPCWSTR o = ppsz[i] != nullptr ? ppsz[i] : u"";
      if (lstrcmpiW(o, u"LaunchToolBox") == 0) {
        if (fToolbox) fAvailable = true;
      } else if (lstrcmpiW(o, u"CVServiceFileNameEnd") == 0) {
        continue;
      } else {
        fAvailable = true;
        break;
      }
    }
  } else {
    for (DWORD i = 0; i < c; i++) {
      fAvailable = false;
      LPCWSTR o = ppsz[i] != nullptr ? ppsz[i] : u"";
      // The rfind at position 0 is a prefix test: CVColorUsageLogFile matches with whatever
      // follows it, but case-sensitively, unlike the lstrcmpiW comparisons.
      if (lstrcmpiW(o, u"EmbeddedServer") == 0 || lstrcmpiW(o, u"CVServiceFileNameEnd") == 0 ||
          std::u16string(o).rfind(u"CVColorUsageLogFile", 0) == 0) {
        continue;
      } else if (lstrcmpiW(o, u"LaunchToolBox") == 0) {
        fAvailable = fToolbox;
      } else {
        fAvailable = true;
        break;
      }
    }
  }
  CCVCommon::VFreeStringArray(ppsz, c);
  return fAvailable;
}

BOOL CCVOemUI::BBindServicesPage(PROPSHEETPAGEW* pPage, LPCSTR pszBaseName, OEMUIPSPARAM* pCopy) {
  if (pPage == nullptr || pCopy == nullptr) return FALSE;
  // Releases an earlier binding first, since the pointer is overwritten next.
  VUnbindServicesPage();
  m_pServices = new (std::nothrow) CVSERVICESBINDING{};
  if (m_pServices == nullptr) return FALSE;
  m_pServices->pModule = new (std::nothrow) CCVComponentModule(pCopy->pPrinterName, pszBaseName);
  if (m_pServices->pModule == nullptr || !m_pServices->pModule->BIsValid()) return FALSE;
  auto pfnInit = reinterpret_cast<PFN_ServicesInit>(m_pServices->pModule->PGetProcAddress("ServicesInit"));
  auto pfnDeInit = reinterpret_cast<PFN_ServicesDeInit>(m_pServices->pModule->PGetProcAddress("ServicesDeInit"));
  std::memset(pPage, 0, sizeof *pPage);
  pPage->dwSize = sizeof(PROPSHEETPAGEW);
  pPage->dwFlags = PSP_USEICONID;
  if (pfnInit == nullptr || pfnDeInit == nullptr) return FALSE;
  LPCWSTR pszTemplate = nullptr;
  BOOL f = pfnInit(m_pServices->pModule, pCopy, m_UIContext.m_pOEMUIParam, m_pDriverUI, &pPage->hInstance,
                   &pPage->pfnDlgProc, &pPage->lParam, &pszTemplate);
  pPage->pszTemplate = MAKEINTRESOURCEW(206);
  pPage->dwFlags |= PSP_USETITLE;
  // Stored even when pfnInit returned FALSE, so a page object it left in lParam is still released
  // by VUnbindServicesPage.
  m_pServices->pfnDeInit = pfnDeInit;
  m_pServices->lPageObject = pPage->lParam;
  return f;
}

void CCVOemUI::VUnbindServicesPage() {
  if (m_pServices == nullptr) return;
  // Must run before VUnload, because the function's code lives in that module. A zero page object
  // means there is nothing to release.
  if (m_pServices->pfnDeInit != nullptr && m_pServices->lPageObject != 0) m_pServices->pfnDeInit(m_pServices->lPageObject);
  if (m_pServices->pModule != nullptr) {
    m_pServices->pModule->VUnload();
    delete m_pServices->pModule;
  }
  delete m_pServices;
  m_pServices = nullptr;
}
