// The plug-in's print-ticket provider: the class factory's fallback for the
// interfaces the plug-in object does not serve. The core driver calls it
// after its own work when it turns tickets into DEVMODEs and back and when
// it builds the printer's capabilities. It reads a ticket's colour
// management into the driver's colour options, keeps the driver's own
// colour options out of outgoing documents, writes the calibration link and
// the calibration-due flag, names the custom media types after the user's
// custom media, describes the driver as a custom system printer and offers
// the user's stored forms as page sizes.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/formstore.h"
#include "common/graysetting.h"
#include "common/printerinfo.h"
#include "common/scalerange.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/custommedia.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/core/ptdocument.h"
#include "platform/base/codepage.h"

namespace {

// The driver's colour features as the core names them in documents.
const LPCWSTR kColorFeatures[] = {u"JobCVColorMgmtOptions", u"PageCVColorMgmtOptions", u"DocumentCVRGB",
                                  u"DocumentCVCMYK",        u"PageCVInputColorSpace",  u"JobCVColorMgmt",
                                  u"PageCVColorMgmt"};

// A name made of letters, digits and '_' only (anything else becomes '_'),
// never starting with a digit, so that it is a valid XML name.
std::u16string QualifiedNamePart(LPCWSTR pszName, size_t cchMax) {
  std::u16string out;
  for (size_t i = 0; pszName[i] != 0 && out.size() < cchMax; i++) {
    char16_t c = pszName[i];
    bool keep = c < 0x80 && (std::isalnum(static_cast<unsigned char>(c)) || c == u'_');
    out.push_back(keep ? c : u'_');
  }
  if (out.empty() || (out[0] >= u'0' && out[0] <= u'9')) out.insert(out.begin(), u'_');
  return out.substr(0, cchMax);
}

class CCVPrintTicketProvider final : public IPrintOemPrintTicketProvider {
 public:
  CCVPrintTicketProvider() = default;
  virtual ~CCVPrintTicketProvider() {
    if (m_pHelper != nullptr) m_pHelper->Release();
    delete m_pDocument;
    delete m_pCommon;
  }

  // ---- IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IPrintOemPrintTicketProvider) {
      *ppv = static_cast<IPrintOemPrintTicketProvider*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)(m_cRef.fetch_add(1) + 1); }
  STDMETHODIMP_(ULONG) Release() override {
    LONG c = m_cRef.fetch_sub(1) - 1;
    if (c == 0) delete this;
    return (ULONG)c;
  }

  // ---- IPrintOemPrintTicketProvider
  STDMETHODIMP GetSupportedVersions(HANDLE, INT* ppVersions[], INT* cVersions) override {
    if (ppVersions == nullptr || cVersions == nullptr) return E_INVALIDARG;
    *ppVersions = static_cast<INT*>(CoTaskMemAlloc(sizeof(INT)));
    if (*ppVersions == nullptr) return E_OUTOFMEMORY;
    (*ppVersions)[0] = 1;
    *cVersions = 1;
    return S_OK;
  }

  STDMETHODIMP BindPrinter(HANDLE hPrinter, INT version, POEMPTOPTS pOptions, INT* cNamespaces,
                           BSTR** ppNamespaces) override {
    if (pOptions == nullptr || cNamespaces == nullptr || ppNamespaces == nullptr || hPrinter == nullptr)
      return E_INVALIDARG;
    if (m_pDocument == nullptr) {
      m_pDocument = new (std::nothrow) CCVPTDocument();
      if (m_pDocument == nullptr) return E_OUTOFMEMORY;
    }
    *cNamespaces = 0;
    *ppNamespaces = nullptr;
    if (version != 1) return E_VERSION_NOT_SUPPORTED;
    if (m_hPrinter != hPrinter) m_iDeviceUpdate = m_iConnection = -1;  // a device not asked yet
    m_hPrinter = hPrinter;
    *pOptions = OEMPT_DEFAULT;
    if (m_pCommon == nullptr) m_pCommon = new (std::nothrow) CCVCommon();
    if (m_pCommon == nullptr) return E_FAIL;
    if (m_pHelper != nullptr && !IsAutoConfigurationNotInstalled()) BUpdateFromDevice();
    return S_OK;
  }

  STDMETHODIMP PublishPrintTicketHelperInterface(IUnknown* pHelper) override {
    if (pHelper == nullptr) return E_INVALIDARG;
    if (m_pHelper != nullptr) return E_FAIL;
    HRESULT hr = pHelper->QueryInterface(IID_IPrintCoreHelper, reinterpret_cast<void**>(&m_pHelper));
    if (FAILED(hr)) m_pHelper = nullptr;
    return hr == E_NOINTERFACE ? S_OK : hr;
  }

  STDMETHODIMP QueryDeviceDefaultNamespace(BSTR*) override { return E_NOTIMPL; }

  STDMETHODIMP ConvertPrintTicketToDevMode(IXMLDOMDocument2* pTicket, ULONG cbDevmode, PDEVMODEW pDevmode,
                                           ULONG cbPrivate, PVOID pPrivate) override {
    if (cbDevmode == 0 || cbPrivate == 0 || pDevmode == nullptr || pPrivate == nullptr || pTicket == nullptr ||
        m_pDocument == nullptr)
      return E_INVALIDARG;
    if (!m_pDocument->BAttach(pTicket, m_pHelper)) return E_FAIL;
    if (DWDebugFlags() & 1) Dump(u"DrvInputPrintTicket.xml");
    ApplyTicketColorManagement(pDevmode, cbDevmode);
    JoinTicketMirrorItems(pDevmode, cbDevmode, pPrivate);
    TurnAsTheTicketSays(pDevmode, cbDevmode, pPrivate);
    ColourAsTheTicketSays(pDevmode, cbDevmode, pPrivate);
    ScaleAsTheTicketSays(pDevmode, cbDevmode, pPrivate);
    IXMLDOMElement* pControl = nullptr;
    if (m_pDocument->HFindFeature(nullptr, CV_PT_NS_BPE, u"JobBpeColorManagementControl", &pControl) == S_OK) {
      CCVCommon::VSetTicketColorManaged(TRUE);
      pControl->Release();
    }
    m_pDocument->VDetach();
    return S_OK;
  }

  STDMETHODIMP ConvertDevModeToPrintTicket(ULONG cbDevmode, PDEVMODEW pDevmode, ULONG cbPrivate, PVOID pPrivate,
                                           IXMLDOMDocument2* pTicket) override {
    if (cbDevmode == 0 || cbPrivate == 0 || pDevmode == nullptr || pPrivate == nullptr || pTicket == nullptr ||
        m_pDocument == nullptr || m_pHelper == nullptr)
      return E_INVALIDARG;
    if (!m_pDocument->BAttach(pTicket, m_pHelper)) return E_FAIL;
    VRemoveColorFeatures();
    if (!BWriteCalibrationFeatures(FALSE)) {
      m_pDocument->VDetach();
      return E_FAIL;
    }
    VNameStoredFormPageSize(pPrivate);
    VNameTheTurnAsPrinted(pDevmode, cbDevmode, pPrivate);
    VNameTheColorManagement(pDevmode, cbDevmode);
    m_pDocument->VDetach();
    return S_OK;
  }

  STDMETHODIMP GetPrintCapabilities(IXMLDOMDocument2*, IXMLDOMDocument2* pCapabilities) override {
    if (pCapabilities == nullptr || m_pDocument == nullptr || m_pHelper == nullptr) return E_INVALIDARG;
    if (!m_pDocument->BAttach(pCapabilities, m_pHelper)) return E_FAIL;
    VRemoveColorFeatures();
    BNameCustomMediaTypes();
    HRESULT hr = S_OK;
    if (!BWriteCalibrationFeatures(TRUE))
      hr = E_FAIL;
    else if (!cvxui::SameText(FirstOption("CSPNotSupported"), u"True") && !BAddCustomSystemPrinter())
      hr = E_FAIL;
    if (SUCCEEDED(hr)) {
      VAddStoredFormPageSizes();
      if (DWDebugFlags() & 2) Dump(u"DrvOutputCapTicket.xml");
    }
    m_pDocument->VDetach();
    return hr;
  }

  STDMETHODIMP ExpandIntentOptions(IXMLDOMDocument2* pTicket) override {
    return pTicket == nullptr ? E_INVALIDARG : S_OK;
  }

  STDMETHODIMP ValidatePrintTicket(IXMLDOMDocument2* pTicket) override {
    if (pTicket == nullptr || m_pDocument == nullptr) return E_INVALIDARG;
    return S_PT_NO_CONFLICT;
  }

 private:
  // The first option keyword the description lists for a feature.
  std::u16string FirstOption(const char* pszFeature) {
    if (m_pHelper == nullptr) return u"";
    PCSTR* ppList = nullptr;
    DWORD c = 0;
    if (FAILED(m_pHelper->EnumOptions(pszFeature, &ppList, &c)) || c == 0 || ppList == nullptr ||
        ppList[0] == nullptr)
      return u"";
    return cvx::base::Utf8ToWide(ppList[0]);
  }
  bool HasOptions(const char* pszFeature) {
    PCSTR* ppList = nullptr;
    DWORD c = 0;
    return m_pHelper != nullptr && SUCCEEDED(m_pHelper->EnumOptions(pszFeature, &ppList, &c)) && c > 0;
  }
  // The printer's option of a feature (no DEVMODE: the committed one).
  std::u16string PrinterOption(const char* pszFeature) {
    PCSTR psz = nullptr;
    if (m_pHelper == nullptr || FAILED(m_pHelper->GetOption(nullptr, 0, pszFeature, &psz)) || psz == nullptr)
      return u"";
    return cvx::base::Utf8ToWide(psz);
  }
  bool IsAutoConfigurationNotInstalled() {
    return cvxui::SameText(PrinterOption("AutoConfiguration"), u"NOTINSTALLED");
  }

  // Flags from HKLM "...\CVIM Printing System Config\<driver>" "PrintTicketDebugFlag".
  DWORD DWDebugFlags() {
    DRIVER_INFO_3W* pInfo = nullptr;
    DWORD dwFlags = 0;
    if (CCVCommon::BGetDriverInfo3(m_hPrinter, nullptr, nullptr, &pInfo) && pInfo != nullptr &&
        pInfo->pName != nullptr) {
      std::u16string key = std::u16string(u"SOFTWARE\\Corvane\\CVIM Printing System Config\\") + pInfo->pName;
      DWORD dw = 0, cb = sizeof dw, type = 0;
      if (CCVCommon::IReadRegistryValue(HKEY_LOCAL_MACHINE, key.c_str(), u"PrintTicketDebugFlag", &type,
                                        reinterpret_cast<BYTE*>(&dw), &cb) == ERROR_SUCCESS &&
          cb == sizeof dw)
        dwFlags = dw;
    }
    if (pInfo != nullptr) LocalFree(pInfo);
    return dwFlags;
  }
  // Diagnostic copies go to the user's temporary folder.
  void Dump(LPCWSTR pszName) {
    LPWSTR pszPath = nullptr;
    if (CCVCommon::BGetTempFilePath(&pszPath, pszName) && pszPath != nullptr) m_pDocument->BDumpToFile(pszPath);
    if (pszPath != nullptr) LocalFree(pszPath);
  }

  // ---- colour management
  void ApplyTicketColorManagement(PDEVMODEW pDevmode, ULONG cbDevmode) {
    IXMLDOMElement* pFeature = nullptr;
    if (m_pDocument->HFindFeature(nullptr, CV_PT_NS_PSK, u"PageColorManagement", &pFeature) != S_OK) return;
    IXMLDOMElement* pOption = nullptr;
    HRESULT hr = m_pDocument->HFindFirstOption(pFeature, &pOption);
    pFeature->Release();
    if (hr != S_OK) return;
    BSTR ns = nullptr, local = nullptr;
    bool fNone = m_pDocument->HGetNameAttribute(pOption, &ns, &local) == S_OK && local != nullptr &&
                 std::u16string(local) == u"None";
    SysFreeString(ns);
    SysFreeString(local);
    pOption->Release();
    const char* pszWanted = fNone ? "ApplicationManagedColors" : "PrinterManagedColors";
    PCSTR pszCurrent = nullptr;
    if (m_pHelper == nullptr || FAILED(m_pHelper->GetOption(pDevmode, cbDevmode, "CVColorMgmtOptions", &pszCurrent)) ||
        pszCurrent == nullptr || std::strcmp(pszCurrent, pszWanted) == 0)
      return;
    PCSTR pszPdl = nullptr;
    bool fPostScript = SUCCEEDED(m_pHelper->GetOption(pDevmode, cbDevmode, "CVPDLType", &pszPdl)) &&
                       pszPdl != nullptr && std::strcmp(pszPdl, "PDL_PS") == 0;
    std::vector<PRINT_FEATURE_OPTION> pairs{{"CVColorMgmtOptions", pszWanted}};
    if (fPostScript) {
      pairs.push_back({"CVRGB", fNone ? "None" : "SRGB"});
      pairs.push_back({"CVCMYK", fNone ? "None" : "EuropeISOCoatedFOGRA27"});
    } else {
      pairs.push_back({"CVInputColorSpace", fNone ? "NONE" : "SRGB"});
    }
    pairs.push_back({"CVColorMgmt", fNone ? "ApplicationManagedColors" : "SRGB"});
    DWORD cWritten = 0, dwResult = 0;
    m_pHelper->SetOptions(pDevmode, cbDevmode, FALSE, pairs.data(), (DWORD)pairs.size(), &cWritten, &dwResult);
  }

  // ---- mirror printing
  // Mirror printing is one setting that a description may carry twice: the
  // driver's "CVMirrorPrint", by which the pages are mirrored, and the
  // core's own "Mirrored Output", which the sheet shows beside it. A ticket
  // may set them apart (it names one alone, or an edited copy changes one),
  // and the sheet would then show the pair on or off while the pages print
  // the other way. The choice the ticket made wins: the item it names alone,
  // else the one that differs from how the settings it was merged into
  // printed (the private part's mirror word), else the driver's setting.
  //
  // Whether a feature of the merged settings reads "TRUE" (in *pfOn); false
  // when it cannot be read.
  bool IsTrue(const PDEVMODEW pDevmode, ULONG cbDevmode, const char* pszFeature, bool* pfOn) {
    PCSTR psz = nullptr;
    if (m_pHelper == nullptr || FAILED(m_pHelper->GetOption(pDevmode, cbDevmode, pszFeature, &psz)) || psz == nullptr)
      return false;
    *pfOn = cvxui::SameText(cvx::base::Utf8ToWide(psz), u"TRUE");
    return true;
  }
  bool TicketNames(LPCWSTR pszNs, const std::u16string& name) {
    for (LPCWSTR pszScope : {u"Page", u"Job", u"Document", u""}) {
      IXMLDOMElement* pFeature = nullptr;
      if (m_pDocument->HFindFeature(nullptr, pszNs, (pszScope + name).c_str(), &pFeature) == S_OK) {
        pFeature->Release();
        return true;
      }
    }
    return false;
  }
  void JoinTicketMirrorItems(PDEVMODEW pDevmode, ULONG cbDevmode, PVOID pPrivate) {
    bool fDriver = false, fCore = false;
    if (!IsTrue(pDevmode, cbDevmode, "CVMirrorPrint", &fDriver) ||
        !IsTrue(pDevmode, cbDevmode, "Mirrored Output", &fCore) || fDriver == fCore)
      return;
    // the core's features go by their keywords written as XML names
    const bool fNamesDriver = TicketNames(kCoreTicketNamespace, u"CVMirrorPrint");
    const bool fNamesCore = TicketNames(kCoreTicketNamespace, u"Mirrored_Output");
    bool fOn = fDriver;
    if (fNamesCore && !fNamesDriver) {
      fOn = fCore;
    } else if (fNamesCore == fNamesDriver) {
      if (PRIVATEDEVMODE* pdm = cvxui::UnpackPrivate(pPrivate)) {
        fOn = pdm->dwMirror == 0;  // the item that moved away from the last state
        LocalFree(pdm);
      }
    }
    const char* pszFollower = fOn == fDriver ? "Mirrored Output" : "CVMirrorPrint";
    PCSTR* ppList = nullptr;
    DWORD c = 0;
    if (FAILED(m_pHelper->EnumOptions(pszFollower, &ppList, &c)) || ppList == nullptr) return;
    for (DWORD i = 0; i < c; i++) {
      if (ppList[i] == nullptr || cvxui::SameText(cvx::base::Utf8ToWide(ppList[i]), u"TRUE") != fOn) continue;
      PRINT_FEATURE_OPTION pair{pszFollower, ppList[i]};
      DWORD cWritten = 0, dwResult = 0;
      m_pHelper->SetOptions(pDevmode, cbDevmode, FALSE, &pair, 1, &cWritten, &dwResult);
      break;
    }
  }

  // ---- turned by 180 degrees
  // A ticket that names the turn decides it: the settings' rotate flag,
  // which turns the pages, follows the option the ticket chose (on or off).
  void TurnAsTheTicketSays(const PDEVMODEW pDevmode, ULONG cbDevmode, PVOID pPrivate) {
    bool fOn = false;
    if (!TicketNames(kCoreTicketNamespace, u"CVOrientRotate180") ||
        !IsTrue(pDevmode, cbDevmode, "CVOrientRotate180", &fOn))
      return;
    PRIVATEDEVMODE* pdm = cvxui::UnpackPrivate(pPrivate);
    if (pdm == nullptr) return;
    if ((pdm->dwRotated180 != 0) != fOn) {
      cvxui::SetRotate180(nullptr, pdm, fOn);
      cvxui::PackPrivate(pdm, pPrivate);
    }
    LocalFree(pdm);
  }

  // ---- printed at a percentage
  // The core takes the ticket's scale into dmScale as it stands; the
  // percentage comes into the range the printer scales in, and the page is
  // printed at it: the private part's resizing fields follow it, as the
  // option tree's Scaling item keeps them.
  void ScaleAsTheTicketSays(PDEVMODEW pDevmode, ULONG cbDevmode, PVOID pPrivate) {
    if (cbDevmode < offsetof(DEVMODEW, dmScale) + sizeof(SHORT) || !(pDevmode->dmFields & DM_SCALE)) return;
    PRIVATEDEVMODE* pdm = cvxui::UnpackPrivate(pPrivate);
    if (pdm == nullptr) return;
    if (pdm->dwPDLType != CV_PDL_PS) {
      PCSTR psz = nullptr;
      const bool fLargeFormat = m_pHelper != nullptr &&
                                SUCCEEDED(m_pHelper->GetOption(pDevmode, cbDevmode, "CVPrinterClass", &psz)) &&
                                psz != nullptr && cvxui::SameText(cvx::base::Utf8ToWide(psz), u"CVWidebed");
      const LONG lAsked = LCVScaleInRange(pDevmode->dmScale, fLargeFormat);
      const LONG lPage = pdm->dwFitToOtherSize == 1 ? 100 : pdm->sScaling;
      pDevmode->dmScale = (SHORT)lAsked;
      if (lAsked != lPage) {
        VCVSetScalePercent(pdm, lAsked);
        cvxui::PackPrivate(pdm, pPrivate);
      }
    } else {
      // PostScript scales by dmScale itself, within the core's own Scaling
      // item (1 up to 400)
      pDevmode->dmScale = (SHORT)std::clamp<LONG>(pDevmode->dmScale, 1, LCVScaleMost(false));
    }
    LocalFree(pdm);
  }

  // ---- printed in grey or in colour
  // The merged settings' options, read and chosen through the core.
  class HelperColorOptions final : public CVColorOptionAccess {
   public:
    HelperColorOptions(IPrintCoreHelper* pHelper, PDEVMODEW pDevmode, ULONG cbDevmode)
        : m_pHelper(pHelper), m_pDevmode(pDevmode), m_cbDevmode(cbDevmode) {}
    std::u16string Current(LPCWSTR pszFeature) override {
      PCSTR psz = nullptr;
      if (FAILED(m_pHelper->GetOption(m_pDevmode, m_cbDevmode, Narrow(pszFeature).c_str(), &psz)) || psz == nullptr)
        return u"";
      return cvx::base::Utf8ToWide(psz);
    }
    void SelectIndex(LPCWSTR pszFeature, int index) override {
      const std::string feature = Narrow(pszFeature);
      PCSTR* ppList = nullptr;
      DWORD c = 0;
      if (index < 0 || FAILED(m_pHelper->EnumOptions(feature.c_str(), &ppList, &c)) || ppList == nullptr ||
          DWORD(index) >= c || ppList[index] == nullptr)
        return;
      Set(feature, ppList[index]);
    }
    void Select(LPCWSTR pszFeature, LPCWSTR pszOption) override { Set(Narrow(pszFeature), Narrow(pszOption)); }

   private:
    static std::string Narrow(LPCWSTR psz) { return cvx::base::WideToUtf8(psz); }
    void Set(const std::string& feature, const std::string& option) {
      PRINT_FEATURE_OPTION pair{feature.c_str(), option.c_str()};
      DWORD cWritten = 0, dwResult = 0;
      m_pHelper->SetOptions(m_pDevmode, m_cbDevmode, FALSE, &pair, 1, &cWritten, &dwResult);
    }
    IPrintCoreHelper* m_pHelper;
    PDEVMODEW m_pDevmode;
    ULONG m_cbDevmode;
  };
  // A ticket that names the output colour decides whether the job prints
  // in grey: the private grey word, which the renderer reads, and the
  // driver's grey options follow it. Where the ticket's driver options say
  // otherwise, the choice that moved away from the settings the ticket was
  // merged into wins (an edited copy of an exported ticket changes one).
  // A quality group that prints monochrome (the draft of a printer whose
  // colour mode follows the group) makes the ticket say so whatever the
  // person chose: that monochrome is the group's, and the ticket's grey
  // options alone tell the person's grey, which must not outlive the group.
  void ColourAsTheTicketSays(PDEVMODEW pDevmode, ULONG cbDevmode, PVOID pPrivate) {
    if (m_pHelper == nullptr || !TicketNames(CV_PT_NS_PSK, u"OutputColor")) return;
    HelperColorOptions options(m_pHelper, pDevmode, cbDevmode);
    const std::u16string mode = options.Current(u"ColorMode");
    if (mode.empty()) return;
    PRIVATEDEVMODE* pdm = cvxui::UnpackPrivate(pPrivate);
    if (pdm == nullptr) return;
    const bool fWasGray = pdm->dwPrintAsGray != 0;
    const bool fOutputGray = CVIsMonochromeColorMode(mode);
    // (the options moved away from grey when any of them says colour)
    const bool fOptionsGray = CVOptionsSayGray(&options, fWasGray);
    const bool fGroupGray = fOutputGray && CVQualityGroupPrintsGray(&options);
    const bool fGray = fGroupGray ? fOptionsGray
                                  : fOutputGray == fOptionsGray || fOutputGray != fWasGray ? fOutputGray : fOptionsGray;
    CVSetPrintInGray(pdm, &options, fGray);
    // (the group keeps its monochrome colour mode)
    if (fGroupGray && !fGray) options.Select(u"ColorMode", u"Mono");
    cvxui::PackPrivate(pdm, pPrivate);
    LocalFree(pdm);
  }

  // Settings stored before the turn's option and its flag went together
  // may carry the flag alone: the ticket names the turn as the pages print,
  // so that a job printed with it is turned as well.
  void VNameTheTurnAsPrinted(const PDEVMODEW pDevmode, ULONG cbDevmode, PVOID pPrivate) {
    bool fOption = false;
    if (!IsTrue(pDevmode, cbDevmode, "CVOrientRotate180", &fOption) || fOption) return;
    PRIVATEDEVMODE* pdm = cvxui::UnpackPrivate(pPrivate);
    const bool fTurned = pdm != nullptr && CVIsTurnedBy180(pdm, nullptr);
    if (pdm != nullptr) LocalFree(pdm);
    if (!fTurned) return;
    PCSTR* ppList = nullptr;
    DWORD c = 0;
    std::u16string on;
    if (SUCCEEDED(m_pHelper->EnumOptions("CVOrientRotate180", &ppList, &c)) && ppList != nullptr)
      for (DWORD i = 0; i < c && on.empty(); i++)
        if (ppList[i] != nullptr && cvxui::SameText(cvx::base::Utf8ToWide(ppList[i]), u"TRUE"))
          on = cvx::base::Utf8ToWide(ppList[i]);
    if (on.empty()) return;
    for (LPCWSTR pszScope : {u"Page", u"Job", u"Document"}) {
      IXMLDOMElement* pFeature = nullptr;
      const std::u16string name = std::u16string(pszScope) + u"CVOrientRotate180";
      if (m_pDocument->HFindFeature(nullptr, kCoreTicketNamespace, name.c_str(), &pFeature) != S_OK) continue;
      IXMLDOMElement* pOption = nullptr;
      if (m_pDocument->HFindFirstOption(pFeature, &pOption) == S_OK) {
        BSTR qname = nullptr;
        if (SUCCEEDED(m_pDocument->HMakeQualifiedName(pOption, kCoreTicketNamespace,
                                                      QualifiedNamePart(on.c_str(), 64).c_str(), &qname)))
          m_pDocument->HSetAttribute(pOption, u"name", qname);
        SysFreeString(qname);
        pOption->Release();
      }
      pFeature->Release();
      return;
    }
  }

  // The ticket's colour management says who manages the colours as the
  // settings have it, so that the ticket merged back keeps them. The core
  // names it after the system's colour matching, whose "None" the settings
  // hold also while the printer manages the colours (in the input colour
  // space, sRGB by default); read back, "None" would hand the colours to
  // the application and leave the printer no colour space. Colours the
  // printer manages are named "Device", those the application manages
  // "None".
  void VNameTheColorManagement(const PDEVMODEW pDevmode, ULONG cbDevmode) {
    PCSTR pszCurrent = nullptr;
    if (FAILED(m_pHelper->GetOption(pDevmode, cbDevmode, "CVColorMgmtOptions", &pszCurrent)) ||
        pszCurrent == nullptr)
      return;
    const bool fApplication = std::strcmp(pszCurrent, "ApplicationManagedColors") == 0;
    IXMLDOMElement* pFeature = nullptr;
    if (m_pDocument->HFindFeature(nullptr, CV_PT_NS_PSK, u"PageColorManagement", &pFeature) != S_OK) return;
    IXMLDOMElement* pOption = nullptr;
    if (m_pDocument->HFindFirstOption(pFeature, &pOption) == S_OK) {
      BSTR ns = nullptr, local = nullptr;
      const bool fNone = m_pDocument->HGetNameAttribute(pOption, &ns, &local) == S_OK && local != nullptr &&
                         std::u16string(local) == u"None";
      SysFreeString(ns);
      SysFreeString(local);
      if (fNone != fApplication) {
        BSTR qname = nullptr;
        if (SUCCEEDED(m_pDocument->HMakeQualifiedName(pOption, CV_PT_NS_PSK, fApplication ? u"None" : u"Device",
                                                      &qname)))
          m_pDocument->HSetAttribute(pOption, u"name", qname);
        SysFreeString(qname);
      }
      pOption->Release();
    }
    pFeature->Release();
  }

  // The driver's colour features leave the document; they are named in the
  // namespace the document binds to "ns0000", else in the driver's own.
  void VRemoveColorFeatures() {
    BSTR ns = nullptr;
    m_pDocument->HGetNamespaceOfQName(m_pDocument->PRoot(), u"ns0000:x", &ns);
    std::u16string uri = ns != nullptr ? std::u16string(ns) : std::u16string(CV_PT_NS_PRIVATE);
    SysFreeString(ns);
    for (LPCWSTR pszName : kColorFeatures) {
      IXMLDOMElement* pFeature = nullptr;
      if (m_pDocument->HFindFeature(nullptr, uri.c_str(), pszName, &pFeature) == S_OK) {
        m_pDocument->HRemoveChild(nullptr, pFeature);
        pFeature->Release();
      }
    }
  }

  // ---- calibration
  bool BPrinterUtilityLink(std::u16string* pLink) {
    return m_pHelper != nullptr && cvxui::PrinterUtilityLink(m_hPrinter, pLink);
  }

  bool BAutoConfigurationReachable() {
    if (CCVCommon::BIsEWSReachable(m_hPrinter)) return true;
    if (CCVCommon::IGetPortType(m_hPrinter) != CV_PORT_USB || IsAutoConfigurationNotInstalled()) return false;
    if (m_iConnection < 0) m_iConnection = cvxui::BTestDeviceConnection(m_hPrinter) ? 1 : 0;
    return m_iConnection == 1;
  }

  // Brings the device's settings into the printer's data; FALSE when the
  // device cannot be asked. The device is asked once for the bound printer:
  // the core converts many tickets and builds the capabilities again and
  // again through one provider, and every later call reads what that one
  // answer stored.
  BOOL BUpdateFromDevice() {
    if (m_iDeviceUpdate < 0)
      m_iDeviceUpdate = cvxui::BUpdateFromDevice(m_hPrinter, FirstOption("CVXMLFileUsed")) ? 1 : 0;
    return m_iDeviceUpdate == 1;
  }

  // "true" when the default tray's colour calibration is due.
  std::u16string CalibrationFlag() {
    if (IsAutoConfigurationNotInstalled() || !BUpdateFromDevice()) return u"false";
    WCHAR szGuid[260] = {};
    DWORD dwStatus = 0;
    if (BReadUserGuid(m_hPrinter, szGuid, 260)) {
      std::u16string key = std::u16string(u"Software\\Corvane\\") + szGuid + u"\\CVBIDIInfo";
      DWORD dwTray = 0, cb = sizeof dwTray, type = 0;
      if (CCVCommon::IReadRegistryValue(HKEY_CURRENT_USER, key.c_str(), u"DEFAULT-INPUT-TRAY-SELECT", &type,
                                        reinterpret_cast<BYTE*>(&dwTray), &cb) == ERROR_SUCCESS &&
          cb == sizeof dwTray) {
        WCHAR szValue[64];
        wsprintfW(szValue, u"TRAY%d-COLOR-CALIBRATION-STATUS", (int)dwTray);
        DWORD dw = 0;
        cb = sizeof dw;
        // a one-blank text is the device's answer for no value
        if (CCVCommon::IReadRegistryValue(HKEY_CURRENT_USER, key.c_str(), szValue, &type,
                                          reinterpret_cast<BYTE*>(&dw), &cb) == ERROR_SUCCESS &&
            cb == sizeof dw && !(type == REG_SZ && dw == 0x20))
          dwStatus = dw;
      }
    }
    return dwStatus == 1 || dwStatus == 2 ? u"true" : u"false";
  }

  BOOL BWriteCalibrationFeatures(BOOL fCapabilities) {
    m_pDocument->BRemoveNamespaceFeatures(CV_PT_NS_BPE);
    const LPCWSTR pszPropertyNs = fCapabilities ? CV_PT_NS_PSF : nullptr;
    const LPCWSTR pszProperty = fCapabilities ? u"SelectionType" : nullptr;
    std::u16string link;
    if (BPrinterUtilityLink(&link) && BAutoConfigurationReachable() &&
        !m_pDocument->BAddPrivateFeature(CV_PT_NS_BPE, u"JobAPPrinterUtilityPath", nullptr, nullptr, pszPropertyNs,
                                         pszProperty, CV_PT_NS_BPE, u"FullyQualifiedPath", link.c_str(),
                                         CV_PT_STRING, FALSE))
      return FALSE;
    std::u16string flag = CalibrationFlag();
    return m_pDocument->BAddPrivateFeature(CV_PT_NS_BPE, u"JobBPECalibrationDue", nullptr, nullptr, pszPropertyNs,
                                           pszProperty, CV_PT_NS_BPE, u"CalibrationFlag", flag.c_str(),
                                           CV_PT_BOOLEAN, FALSE);
  }

  BOOL BAddCustomSystemPrinter() {
    IXMLDOMElement* pRoot = nullptr;
    if (FAILED(m_pDocument->HAddProperty(nullptr, CV_PT_NS_CSP, u"CustomSystemPrinter", &pRoot, TRUE))) return FALSE;
    BOOL fOk = m_pDocument->HAddTypedProperty(pRoot, CV_PT_NS_CSP, u"Version", u"0.1", CV_PT_STRING, FALSE) == S_OK &&
               m_pDocument->HAddTypedProperty(pRoot, CV_PT_NS_CSP, u"LibraryName", u"CVGDI", CV_PT_STRING, FALSE) ==
                   S_OK;
    pRoot->Release();
    return fOk;
  }

  // ---- media and forms
  // Sets the display name of an option of psk:PageMediaType, or removes it.
  bool BSetMediaOption(IXMLDOMElement* pFeature, LPCWSTR pszOption, LPCWSTR pszDisplay) {
    IXMLDOMElement* pOption = nullptr;
    if (m_pDocument->HFindOption(pFeature, CV_PT_NS_PRIVATE, pszOption, &pOption) != S_OK) return false;
    bool ok = pszDisplay != nullptr ? m_pDocument->HSetDisplayName(pOption, pszDisplay) == S_OK
                                    : SUCCEEDED(m_pDocument->HRemoveChild(pFeature, pOption));
    pOption->Release();
    return ok;
  }

  BOOL BNameCustomMediaTypes() {
    if (m_hPrinter == nullptr || m_pHelper == nullptr) return FALSE;
    IXMLDOMElement* pFeature = nullptr;
    if (m_pDocument->HFindFeature(nullptr, CV_PT_NS_PSK, u"PageMediaType", &pFeature) != S_OK) return FALSE;
    BOOL fOk = TRUE;
    if (HasOptions("CVMediaPMLRange")) {
      // at most four user-defined media named by the device
      std::vector<std::u16string> names;
      BYTE* pb = nullptr;
      DWORD cb = 0;
      if (CCVCommon::BReadUserPrinterSetting(m_hPrinter, u"CVBIDIInfo", u"UserDefinedMedia", &pb, &cb) &&
          pb != nullptr) {
        const char16_t* p = reinterpret_cast<const char16_t*>(pb);
        size_t cch = cb / sizeof(char16_t), at = 0;
        while (at < cch && names.size() < 4 && p[at] != 0) {
          size_t end = at;
          while (end < cch && p[end] != 0) end++;
          names.emplace_back(p + at, end - at);
          at = end + 1;
        }
      }
      if (pb != nullptr) LocalFree(pb);
      for (int n = 5; n >= 1; n--) {
        WCHAR szOption[32];
        wsprintfW(szOption, u"UserDefinedMedia%d", n);
        BSetMediaOption(pFeature, szOption, (size_t)n <= names.size() ? names[(size_t)n - 1].c_str() : nullptr);
      }
    } else if (HasOptions("CVAddCustomMedia")) {
      CCVCustomMediaList list;
      DWORD c = 0;
      fOk = list.BLoad() && list.BGetCount(&c);
      for (DWORD n = 1; fOk && n <= c; n++) {
        WCHAR szName[260], szOption[32];
        wsprintfW(szOption, u"CV_CUSTOM_MEDIA%.2d", (int)n);
        fOk = list.BGetName(n - 1, szName, 260) && BSetMediaOption(pFeature, szOption, szName);
      }
      bool fAllGone = fOk;
      for (DWORD n = c + 1; fAllGone && n <= CV_CUSTOM_MEDIA_MAX; n++) {
        WCHAR szOption[32];
        wsprintfW(szOption, u"CV_CUSTOM_MEDIA%.2d", (int)n);
        fAllGone = BSetMediaOption(pFeature, szOption, nullptr);
      }
      for (int n = 1; fAllGone && n <= 10; n++) {
        WCHAR szOption[32];
        wsprintfW(szOption, u"CV_BASE_MEDIA%.2d", n);
        fAllGone = BSetMediaOption(pFeature, szOption, nullptr);
      }
    }
    pFeature->Release();
    return fOk;
  }

  // The ticket's page size is named after a stored form the DEVMODE selects.
  void VNameStoredFormPageSize(PVOID pPrivate) {
    PRIVATEDEVMODE* pdm = cvxui::UnpackPrivate(pPrivate);
    if (pdm == nullptr) return;
    SHORT sPaper = pdm->sPaperSize;
    LocalFree(pdm);
    if (sPaper < 5000) return;
    CCVFormStore* pStore = CCVFormStore::PGetInstance();
    CVFORMENTRY form{};
    if (pStore == nullptr || !pStore->BGetForm(sPaper, m_hPrinter, &form)) return;
    std::u16string name = u"ns0000:" + QualifiedNamePart(form.szName, 259);
    m_pDocument->BSetPageMediaSizeOption(name.c_str(), form.Size.cx, form.Size.cy);
  }

  void VAddStoredFormPageSizes() {
    CCVFormStore* pStore = CCVFormStore::PGetInstance();
    if (pStore == nullptr) return;
    SHORT c = pStore->SGetFormCount(1, m_hPrinter);
    for (SHORT i = 0; i < c; i++) {
      CVFORMENTRY form{};
      if (!pStore->BGetForm((SHORT)(5000 + i), m_hPrinter, &form)) continue;
      WCHAR szWidth[16], szHeight[16];
      wsprintfW(szWidth, u"%d", (int)form.Size.cx);
      wsprintfW(szHeight, u"%d", (int)form.Size.cy);
      m_pDocument->HAddPageMediaSizeOption(QualifiedNamePart(form.szName, 129).c_str(), szWidth, szHeight,
                                           form.szName);
    }
  }

  std::atomic<LONG> m_cRef{1};
  HANDLE m_hPrinter = nullptr;
  IPrintCoreHelper* m_pHelper = nullptr;
  CCVPTDocument* m_pDocument = nullptr;
  CCVCommon* m_pCommon = nullptr;
  // The device's answers for the bound printer: -1 not asked yet, else
  // whether the update, and the connection test, succeeded.
  int m_iDeviceUpdate = -1;
  int m_iConnection = -1;
};

}  // namespace

HRESULT HCreatePrintTicketProvider(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  auto* p = new (std::nothrow) CCVPrintTicketProvider();
  if (p == nullptr) return E_OUTOFMEMORY;
  HRESULT hr = p->QueryInterface(riid, ppv);
  p->Release();
  return hr;
}
