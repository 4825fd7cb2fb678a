// The plug-in object: construction, destruction, reference counting and the
// IPrintOemUI2 methods, each a thin entry over its body.
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/core/constraints.h"

#include <cstring>
#include <exception>
#include <new>

#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/uicontext.h"

namespace {

// Holds no reference. The destructor clears it only when it still points to the object being
// destroyed, so a newer plug-in object set in the meantime stays current.
CCVOemUI* g_pCurrentPlugin = nullptr;

// Runs a body and turns an escaping exception into FALSE.
template <class F>
BOOL Guarded(F f) {
  // A C++ exception must not cross a COM method into the calling driver core, which expects an
  // HRESULT. The callers turn the FALSE into E_FAIL.
  try {
    return f();
  } catch (...) {
    return FALSE;
  }
}

// QueryColorProfile's option-name escapes: "_0" blank, "_1" ".", "_2" "-",
// "_3" "(", "_4" ")", "_5" "+", "__" "_". Any other escape leaves its
// output position 0 (which ends the name) and consumes two characters.
void DecodeProfileName(LPCWSTR pszIn, WCHAR* pszOut /* 256 */) {
  std::memset(pszOut, 0, 256 * sizeof(WCHAR));
  size_t o = 0;
  for (size_t i = 0; pszIn[i] != 0 && o < 255;) {
    // An underscore at the very end has no second character and is copied as it stands. For
    // example, "sRGB_0v2_11" becomes "sRGB v2.1": "_0" gives the blank, "_1" the point, and the
    // last "1" is plain text.
    if (pszIn[i] == u'_' && pszIn[i + 1] != 0) {
      WCHAR c = 0;
      switch (pszIn[i + 1]) {
        case u'0': c = u' '; break;
        case u'1': c = u'.'; break;
        case u'2': c = u'-'; break;
        case u'3': c = u'('; break;
        case u'4': c = u')'; break;
        case u'5': c = u'+'; break;
        case u'_': c = u'_'; break;
        default: c = 0; break;
      }
      pszOut[o++] = c;
      i += 2;
    } else {
      pszOut[o++] = pszIn[i++];
    }
  }
  // the name ends after its last written position
  pszOut[o < 256 ? o : 255] = 0;
}

}  // namespace

CCVOemUI* PGetCurrentPlugin() { return g_pCurrentPlugin; }
void VSetCurrentPlugin(CCVOemUI* pPlugin) { g_pCurrentPlugin = pPlugin; }

// The object starts with a reference count of 1, which belongs to its creator; the class factory
// gives it up after its QueryInterface. A failed allocation leaves m_pCommon null, so the methods
// that depend on it test it first.
CCVOemUI::CCVOemUI() {
  m_pCommon = new (std::nothrow) CCVCommon();
  // the rules ask the printer's device through the device part
  m_UIContext.m_pDevice = PGetDeviceAccess();
  for (int i = 0; i < 2; i++) m_aszText[i][0] = 0;
}

// Runs when Release brings the count to 0 and frees what the object owns: modules, lists, work
// copies and the interfaces kept by PublishDriverInterface.
CCVOemUI::~CCVOemUI() {
  if (g_pCurrentPlugin == this) g_pCurrentPlugin = nullptr;
  if (m_pDriverUI != nullptr) m_pDriverUI->Release();
  if (m_hStringModule != nullptr) FreeLibrary(m_hStringModule);
  // The resource module can be the plug-in's own handle, which was not loaded for this object, so
  // it must not be given back here.
  if (m_hResourceModule != nullptr && m_hResourceModule != HGetPluginModule()) FreeLibrary(m_hResourceModule);
  // The context and the rules are members and are destroyed after this body, so their module
  // handles are cleared now that the modules are released.
  m_UIContext.m_hStringModule = nullptr;
  m_UIContext.m_hOptionalModule = nullptr;
  m_XmlRules.m_hStringModule = nullptr;
  if (m_pEventLists != nullptr) {
    for (int i = 0; i < CV_EXTENSION_EVENT_COUNT; i++) {
      for (CVEVENTMODULENODE* p = m_pEventLists[i].pFirst; p != nullptr;) {
        // The link is read before the node that holds it is freed.
        CVEVENTMODULENODE* pNext = p->pNext;
        LocalFree(p->pszName);
        LocalFree(p);
        p = pNext;
      }
    }
    delete[] m_pEventLists;
  }
  if (!m_KeptModules.empty()) VFreeExtensionModules();
  // The test comes before the decrement, so a count of 3 visits 2, 1 and 0, and a count of 0 skips
  // the loop without the unsigned index wrapping inside it.
  for (DWORD i = m_cMediaNames; i-- > 0;)
    if (m_apszMediaNames[i] != nullptr) LocalFree(m_apszMediaNames[i]);
  for (DWORD i = m_cUserMedia; i-- > 0;)
    if (m_apszUserMedia[i] != nullptr) LocalFree(m_apszUserMedia[i]);
  VFreePageState(0);
  VUnbindServicesPage();
  VDeletePageObjects();
  delete m_pCommon;
  if (m_pCuiParamCopy != nullptr) {
    // The settings image belongs to the copy only when the flag says so; otherwise it is someone
    // else's memory. It goes before the copy because its pointer is stored there.
    if (m_fCuiCopyOwnsImage && m_pCuiParamCopy->pOEMDM != nullptr) LocalFree(m_pCuiParamCopy->pOEMDM);
    LocalFree(m_pCuiParamCopy);
  }
  if (m_pSheetParamCopy != nullptr) {
    if (m_fSheetCopyOwnsImage && m_pSheetParamCopy->pOEMDM != nullptr) LocalFree(m_pSheetParamCopy->pOEMDM);
    LocalFree(m_pSheetParamCopy);
  }
  if (m_pCoreHelper != nullptr) m_pCoreHelper->Release();
  delete m_pConstraints;
  VFreeStatusAlerts();
}

// ---- IUnknown

STDMETHODIMP CCVOemUI::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  // IPrintOemUI2 derives from IPrintOemUI, so one pointer serves all three ids. A refusal matters
  // to the class factory, which then offers the id to the print-ticket provider.
  if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IPrintOemUI2) || IsEqualGUID(riid, IID_IPrintOemUI)) {
    *ppv = static_cast<IPrintOemUI2*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CCVOemUI::AddRef() { return (ULONG)InterlockedIncrement(&m_cRef); }

STDMETHODIMP_(ULONG) CCVOemUI::Release() {
  // The new count is kept in a local variable because m_cRef no longer exists after the delete.
  LONG c = InterlockedDecrement(&m_cRef);
  if (c == 0) delete this;
  return (ULONG)c;
}

// ---- IPrintOemUI2

STDMETHODIMP CCVOemUI::GetInfo(DWORD dwMode, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) {
  VMarkPluginActivity();
  if (m_pCommon == nullptr) return E_FAIL;
  if (dwMode == OEMGI_GETREQUESTEDHELPERINTERFACES) {
    if (pBuffer == nullptr) return E_FAIL;
    // Asks the driver core for its helper interface, which PublishDriverInterface then picks up.
    DWORD dw = OEMPUBLISH_IPRINTCOREHELPER;
    std::memcpy(pBuffer, &dw, sizeof dw);
    return S_OK;
  }
  return CCVCommon::BGetInfo(dwMode, pBuffer, cbSize, pcbNeeded) ? S_OK : E_FAIL;
}

STDMETHODIMP CCVOemUI::DevMode(DWORD dwMode, POEMDMPARAM pOemDMParam) {
  VMarkPluginActivity();
  if (m_pCommon == nullptr) return E_FAIL;
  return Guarded([&] { return m_pCommon->BDevMode(dwMode, pOemDMParam); }) ? S_OK : E_FAIL;
}

// Takes at most one new interface from each call. The first object that serves IPrintOemDriverUI
// fills m_pDriverUI, and a later call fills m_pCoreHelper. If the helper is offered first, the
// driver UI query fails, the helper query succeeds and its S_OK replaces the failure. Once both
// are held, further calls return S_OK without a query. The destructor releases both.
STDMETHODIMP CCVOemUI::PublishDriverInterface(IUnknown* pIUnknown) {
  if (pIUnknown == nullptr) return E_FAIL;
  HRESULT hr = S_OK;
  bool fJustDriverUI = false;
  if (m_pDriverUI == nullptr) {
    hr = pIUnknown->QueryInterface(IID_IPrintOemDriverUI, reinterpret_cast<void**>(&m_pDriverUI));
    if (FAILED(hr) || m_pDriverUI == nullptr) {
      // Left null, so that a later call tries again.
      m_pDriverUI = nullptr;
      hr = E_FAIL;
    } else {
      // Skips the helper query for this object; without the flag its refusal would turn a
      // successful call into E_FAIL.
      fJustDriverUI = true;
    }
  }
  if (m_pCoreHelper == nullptr && !fJustDriverUI) {
    hr = pIUnknown->QueryInterface(IID_IPrintCoreHelper, reinterpret_cast<void**>(&m_pCoreHelper));
    if (FAILED(hr) || m_pCoreHelper == nullptr) {
      m_pCoreHelper = nullptr;
      hr = E_FAIL;
    }
  }
  return hr;
}

STDMETHODIMP CCVOemUI::CommonUIProp(DWORD dwMode, POEMCUIPPARAM pOemCUIPParam) {
  VMarkPluginActivity();
  return Guarded([&] { return BCommonUIProp(dwMode, pOemCUIPParam); }) ? S_OK : E_FAIL;
}

STDMETHODIMP CCVOemUI::DocumentPropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) {
  VMarkPluginActivity();
  // Guarded does not fit here, because its callers take any nonzero value as success. This result
  // is a signed number where only a positive one succeeds, so a -1 passed through Guarded would
  // come out as S_OK.
  LONG l = -1;
  try {
    l = BDocumentPropertySheets(pPSUIInfo, lParam);
  } catch (...) {
    l = -1;
  }
  return l > 0 ? S_OK : E_FAIL;
}

STDMETHODIMP CCVOemUI::DevicePropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) {
  VMarkPluginActivity();
  // Signed for the same reason as in DocumentPropertySheets: zero, a negative number or an
  // exception all become E_FAIL.
  LONG l = -1;
  try {
    l = BDevicePropertySheets(pPSUIInfo, lParam);
  } catch (...) {
    l = -1;
  }
  return l > 0 ? S_OK : E_FAIL;
}

STDMETHODIMP CCVOemUI::DevQueryPrintEx(POEMUIOBJ, PDEVQUERYPRINT_INFO, PDEVMODEW, PVOID) {
  VMarkPluginActivity();
  // The plug-in never refuses a job here.
  return S_OK;
}

STDMETHODIMP CCVOemUI::DeviceCapabilities(POEMUIOBJ, HANDLE hPrinter, PWSTR pDeviceName, WORD wCapability,
                                          PVOID pOutput, PDEVMODEW pPublicDM, PVOID pOEMDM, DWORD dwOld,
                                          DWORD* pdwResult) {
  VMarkPluginActivity();
  // The core's own answer is the starting value and also the fallback after an exception, so the
  // caller gets a usable result even when the body fails.
  DWORD dwResult = dwOld;
  try {
    DWDeviceCapabilities(hPrinter, pDeviceName, wCapability, pOutput, pPublicDM, pOEMDM, dwOld, &dwResult);
  } catch (...) {
    dwResult = dwOld;
  }
  if (pdwResult != nullptr) {
    *pdwResult = dwResult;
    // For the bin queries the result is a number of entries, and it must not drop below the
    // core's: with dwOld 6 and a result of 4, the caller gets 6.
    if ((wCapability == DC_BINS || wCapability == DC_BINNAMES) && *pdwResult < dwOld) *pdwResult = dwOld;
  }
  return S_OK;
}

STDMETHODIMP CCVOemUI::UpgradePrinter(DWORD dwLevel, PBYTE pDriverUpgradeInfo) {
  VMarkPluginActivity();
  return Guarded([&] { return BUpgradePrinter(dwLevel, pDriverUpgradeInfo); }) ? S_OK : E_FAIL;
}

STDMETHODIMP CCVOemUI::PrinterEvent(PWSTR pPrinterName, INT iDriverEvent, DWORD dwFlags, LPARAM lParam) {
  VMarkPluginActivity();
  return Guarded([&] { return BPrinterEvent(pPrinterName, iDriverEvent, dwFlags, lParam); }) ? S_OK : E_FAIL;
}

// Each step is best-effort, and the method returns E_NOTIMPL whatever happened, so the result
// tells the caller nothing about the copy or the extension modules.
STDMETHODIMP CCVOemUI::DriverEvent(DWORD dwDriverEvent, DWORD dwLevel, LPBYTE pDriverInfo, LPARAM lParam) {
  VMarkPluginActivity();
  try {
    if (dwDriverEvent == DRIVER_EVENT_INITIALIZE) {
      // The copy-file event DLL for 32-bit clients of a 64-bit system.
      DWORD cb = 0;
      WCHAR szDir[MAX_PATH] = {};
      if (GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(szDir), sizeof szDir, &cb)) {
        std::u16string dir = szDir;
        // Cuts off the environment's own folder: from a directory ending in "\drivers\x64" the
        // parent ends in "\drivers", and the target becomes "\drivers\w32x86\3\" below it.
        size_t at = dir.find_last_of(u'\\');
        std::u16string up = at == std::u16string::npos ? dir : dir.substr(0, at);
        SYSTEM_INFO si{};
        // The native call reports the real processor even to a 32-bit process on a 64-bit system,
        // where GetSystemInfo would report x86.
        GetNativeSystemInfo(&si);
        if (si.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64) {
          std::u16string target = up + u"\\w32x86";
          // CreateDirectoryW makes one level at a time, hence two calls. Their failure is ignored,
          // as it is when the folders already exist.
          CreateDirectoryW(target.c_str(), nullptr);
          target += u"\\3\\";
          CreateDirectoryW(target.c_str(), nullptr);
          std::u16string from = dir + u"\\3\\cvxcopyevt.DLL";
          // FALSE lets the copy replace a DLL left there by an earlier installation.
          CopyFileW(from.c_str(), (target + u"cvxcopyevt.DLL").c_str(), FALSE);
        }
      }
    }
    HANDLE hPrinter = nullptr;
    if (pDriverInfo != nullptr && dwLevel >= 1 && dwLevel <= 3) {
      // DRIVER_INFO_2 and _3 begin with cVersion: pName comes after it.
      LPWSTR pszName = dwLevel == 1 ? reinterpret_cast<DRIVER_INFO_1W*>(pDriverInfo)->pName
                                    : reinterpret_cast<DRIVER_INFO_2W*>(pDriverInfo)->pName;
      if (dwLevel >= 2) {
        LPWSTR pszEnv = reinterpret_cast<DRIVER_INFO_2W*>(pDriverInfo)->pEnvironment;
        if (pszEnv != nullptr && m_pCommon != nullptr) m_UIContext.VSetStringMember(pszEnv);
      }
      if (pszName != nullptr) {
        std::u16string name = pszName;
        // The name is a driver's, so opening it as a printer may well fail; the module list is
        // then loaded with a null handle and the name alone.
        if (!OpenPrinterW(name.data(), &hPrinter, nullptr)) hPrinter = nullptr;
        if (BLoadExtensionModuleList(hPrinter, pszName)) {
          // Only initialization and deletion are passed on to the extension modules; for other
          // events the list is loaded but nothing is fired.
          if (dwDriverEvent == DRIVER_EVENT_INITIALIZE)
            VFireDriverExtensionEvent(dwDriverEvent, dwLevel, pDriverInfo, lParam, 17);
          else if (dwDriverEvent == DRIVER_EVENT_DELETE)
            VFireDriverExtensionEvent(dwDriverEvent, dwLevel, pDriverInfo, lParam, 18);
        }
      }
    }
    if (hPrinter != nullptr) ClosePrinter(hPrinter);
  } catch (...) {
  }
  return E_NOTIMPL;
}

// Finds the ICC profile for the current colour space and returns its file name in the caller's
// buffer. The name comes from the helper document's rules or from the Features page, and two
// colour spaces then override it with a fixed profile.
STDMETHODIMP CCVOemUI::QueryColorProfile(HANDLE hPrinter, POEMUIOBJ poemuiobj, PDEVMODEW pPublicDM, PVOID pOEMDM,
                                         ULONG ulQueryMode, VOID* pvProfileData, ULONG* pcbProfileData,
                                         FLONG* pflProfileData) {
  CCVCommon helper;
  // An unpacked copy of the private settings, freed at the end of the method on every path.
  PRIVATEDEVMODE* pImage = cvxui::UnpackPrivate(pOEMDM);
  VMarkPluginActivity();
  HRESULT hr = E_FAIL;
  OEMCUIPPARAM temp{};
  bool fTemp = false;
  LPWSTR pszSpace = nullptr;
  LPWSTR pszProfileOption = nullptr;
  try {
    if (hPrinter != INVALID_HANDLE_VALUE && poemuiobj != nullptr && poemuiobj->pOemUIProcs != nullptr &&
        pPublicDM != nullptr && pOEMDM != nullptr && pcbProfileData != nullptr && pflProfileData != nullptr &&
        ulQueryMode == QCP_DEVICEPROFILE) {
      // The option readers and the rules work on the context's UI parameter. When no sheet or
      // set-up has left one, a temporary one is built from the arguments; when there is one, its
      // settings are used instead.
      if (m_UIContext.m_pOEMUIParam == nullptr) {
        temp.cbSize = 60;
        temp.poemuiobj = poemuiobj;
        temp.hPrinter = hPrinter;
        temp.pPublicDM = pPublicDM;
        temp.pOEMDM = pImage;
        m_UIContext.m_pOEMUIParam = &temp;
        fTemp = true;
      }
      OEMCUIPPARAM* p = m_UIContext.m_pOEMUIParam;
      WCHAR szName[256] = {};
      bool fOk = CCVCommon::IGetFeatureOption(p, u"CVInputColorSpace", &pszSpace) == CV_OPT_OK;
      if (fOk) {
        // The value -1 means that no custom media is selected. A missing key, a missing value or
        // one that is too short all leave it so.
        DWORD dwCustom = (DWORD)-1;
        HKEY hKey = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Corvane\\AddNewPaper\\MediaList", 0, KEY_QUERY_VALUE,
                          &hKey) == ERROR_SUCCESS) {
          DWORD type = 0, cb = sizeof dwCustom;
          DWORD value = 0;
          if (RegQueryValueExW(hKey, u"CustomMediaSelected", nullptr, &type, reinterpret_cast<LPBYTE>(&value), &cb) ==
                  ERROR_SUCCESS &&
              cb >= sizeof(DWORD))
            dwCustom = value;
          RegCloseKey(hKey);
        }
        if (dwCustom == (DWORD)-1) {
          fOk = BLoadHelperXml() != FALSE;
          if (fOk) {
            // The macros run before the option is read, so the profile name reflects what they
            // set.
            m_XmlRules.BRunFeatureMacros(u"ICCProfileFileName", nullptr, p);
            // The limit of 255 characters matches szName, which holds 256 with the terminator;
            // decoding never lengthens a name.
            fOk = CCVCommon::IGetFeatureOption(p, u"CVICCProfileName", &pszProfileOption) == CV_OPT_OK &&
                  pszProfileOption != nullptr && lstrlenW(pszProfileOption) <= 255;
            if (fOk) DecodeProfileName(pszProfileOption, szName);
          }
        } else {
          LPCWSTR psz = PszFeaturesProfileName();
          // Without a profile on the Features page, or with "Not Profiled", the name stays empty
          // and the query still goes on.
          if (psz != nullptr && lstrcmpW(psz, u"Not Profiled") != 0) lstrcpynW(szName, psz, 256);
        }
      }
      if (fOk) {
        // These two replace whatever name was found above, but only after the steps above
        // succeeded.
        if (lstrcmpiW(pszSpace, u"ADOBERGB") == 0) lstrcpynW(szName, u"Adobe RGB (1998).icc", 256);
        else if (lstrcmpW(pszSpace, u"CVHueGuard") == 0) lstrcpynW(szName, u"sRGB Color Space Profile.icm", 256);
        // The size is in bytes with the terminator: "Adobe RGB (1998).icc" has 20 characters and
        // needs 42 bytes.
        ULONG cbNeeded = (ULONG)(2 * lstrlenW(szName) + 2);
        if (*pcbProfileData < cbNeeded || pvProfileData == nullptr) {
          *pcbProfileData = cbNeeded;
          // The caller can ask for the size first: it gets the needed bytes and this error code,
          // and calls again with a large enough buffer.
          SetLastError(ERROR_INSUFFICIENT_BUFFER);
          hr = E_FAIL;
        } else {
          // lstrcpynW counts characters including the terminator, so the byte size is halved: 42
          // bytes allow 21, just enough for 20 characters and the end.
          lstrcpynW(static_cast<LPWSTR>(pvProfileData), szName, (int)(*pcbProfileData / 2));
          *pflProfileData = QCP_PROFILEDISK;
          hr = S_OK;
        }
      }
    }
  } catch (...) {
    hr = E_FAIL;
  }
  // The cleanup stands after the catch so that it also runs when a step above threw.
  if (pszSpace != nullptr) LocalFree(pszSpace);
  if (pszProfileOption != nullptr) LocalFree(pszProfileOption);
  // temp lives on this stack frame, so the context must not keep pointing to it after the return.
  if (fTemp) m_UIContext.m_pOEMUIParam = nullptr;
  if (pImage != nullptr) LocalFree(pImage);
  return hr;
}

STDMETHODIMP CCVOemUI::QueryJobAttributes(HANDLE, PDEVMODEW, DWORD, LPBYTE) { return E_NOTIMPL; }
STDMETHODIMP CCVOemUI::HideStandardUI(DWORD) { return E_NOTIMPL; }

STDMETHODIMP CCVOemUI::DocumentEvent(HANDLE hPrinter, HDC hdc, INT iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut,
                                     PVOID pvOut, PINT piResult) {
  if (m_pCommon == nullptr) return E_FAIL;
  VMarkPluginActivity();
  // No document events while the installation defaults are captured, nor
  // before installation finished: the caller is told that none is handled.
  DWORD dwInstall = 1;
  // A value that cannot be read is treated like an unfinished installation.
  if (!cvxui::ReadInstallationComplete(hPrinter, &dwInstall) || dwInstall != 0) {
    if (piResult != nullptr) *piResult = DOCUMENTEVENT_UNSUPPORTED;
    return S_OK;
  }
  bool fXpOrLater = false;
  OSVERSIONINFOW vi{};
  vi.dwOSVersionInfoSize = sizeof vi;
  if (GetVersionExW(&vi)) {
    // Version 5.1 is Windows XP, so 5.1 and 6.0 pass and 5.0 does not.
    fXpOrLater = (vi.dwPlatformId == VER_PLATFORM_WIN32_NT &&
                  (vi.dwMajorVersion > 5 || (vi.dwMajorVersion == 5 && vi.dwMinorVersion >= 1))) ||
                 vi.dwPlatformId > 2;
  }
  PRINTER_INFO_2W* pInfo = nullptr;
  bool fPriv = false;
  if (CCVCommon::BGetPrinterInfo2(hPrinter, nullptr, nullptr, &pInfo) && pInfo != nullptr) {
    fPriv = CCVCommon::BHasDriverPrivateDevmode(pInfo) != FALSE;
    LocalFree(pInfo);
  }
  // Events are refused only when all three conditions hold. A printer whose information cannot be
  // read leaves fPriv false and goes on to the handler.
  if (fPriv && !fXpOrLater && !BIsPSDocumentEventEnabled(hPrinter)) {
    if (piResult != nullptr) *piResult = DOCUMENTEVENT_UNSUPPORTED;
    return E_NOTIMPL;
  }
  return Guarded([&] { return BHandleDocumentEvent(hPrinter, hdc, iEsc, cbIn, pvIn, cbOut, pvOut, piResult); })
             ? S_OK
             : E_FAIL;
}

// Takes ownership of pCopy, and of its settings image when fOwnsImage is set; the destructor frees
// the last copy kept.
void CCVOemUI::VKeepWorkCopy(OEMCUIPPARAM* pCopy, BOOL fOwnsImage) {
  // Passing the copy already held must not free it, since it stays in use below.
  if (m_pCuiParamCopy != nullptr && m_pCuiParamCopy != pCopy) {
    if (m_fCuiCopyOwnsImage && m_pCuiParamCopy->pOEMDM != nullptr) LocalFree(m_pCuiParamCopy->pOEMDM);
    LocalFree(m_pCuiParamCopy);
  }
  m_pCuiParamCopy = pCopy;
  m_fCuiCopyOwnsImage = fOwnsImage;
  // The context has to move to the new copy together with the member, or it could go on pointing
  // to the one just freed.
  m_UIContext.m_pOEMUIParam = pCopy;
}
