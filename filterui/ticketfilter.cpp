// The print-ticket provider class of the universal driver, served by the
// filter: a thin wrapper that makes the same class inside the system UI DLL
// and passes every call on to it.
#include <new>

#include "filterui/filterui.h"
#include "platform/com/object.h"
#include "platform/unidrv/oemcommon.h"

namespace cvx::filterui {
namespace {

// Server locks and live objects (factories and providers) of this module.
LONG g_cServerLocks = 0;
// Changed by the constructors and destructors of both classes below, with interlocked calls
// because COM clients may create and release objects on several threads.
LONG g_cObjects = 0;

constexpr HRESULT kBindWithoutProvider = (HRESULT)0x80040001L;

// IUnknown comes from cvx::com::Object; the module counts its objects for
// DllCanUnloadNow.
class CCVTicketProviderFilter final : public cvx::com::Object<IPrintTicketProvider, IID_IPrintTicketProvider> {
 public:
  // A constructor can't return an error, so a failure to make the inner provider shows only as a
  // null m_pInner, which the factory checks through HasInner.
  CCVTicketProviderFilter() {
    InterlockedIncrement(&g_cObjects);
    m_pInner = PCreateInner();
  }
  // The inner provider goes first, so this object still counts as live while the system DLL's
  // Release runs.
  ~CCVTicketProviderFilter() override {
    if (m_pInner) m_pInner->Release();
    InterlockedDecrement(&g_cObjects);
  }
  bool HasInner() const { return m_pInner != nullptr; }

  // Without an inner provider the count is set to zero, so a caller that ignores the error finds
  // no versions to walk through.
  STDMETHODIMP GetSupportedVersions(HANDLE hPrinter, INT* ppVersions[], INT* cVersions) override {
    if (m_pInner) return m_pInner->GetSupportedVersions(hPrinter, ppVersions, cVersions);
    if (cVersions) *cVersions = 0;
    return E_FAIL;
  }
  STDMETHODIMP BindPrinter(HANDLE hPrinter, INT version, SHIMOPTS* pOptions, DWORD* pDevModeFlags, INT* cNamespaces,
                           BSTR** ppNamespaces) override {
    if (m_pInner) return m_pInner->BindPrinter(hPrinter, version, pOptions, pDevModeFlags, cNamespaces, ppNamespaces);
    // Binding has its own failure code here, while the other methods answer E_FAIL.
    return kBindWithoutProvider;
  }
  STDMETHODIMP QueryDeviceNamespace(BSTR* pDefaultNamespace) override {
    return m_pInner ? m_pInner->QueryDeviceNamespace(pDefaultNamespace) : E_FAIL;
  }
  STDMETHODIMP ConvertPrintTicketToDevMode(IXMLDOMDocument2* pPrintTicket, ULONG cbDevmodeIn, PDEVMODEW pDevmodeIn,
                                           ULONG* pcbDevmodeOut, PDEVMODEW* ppDevmodeOut) override {
    return m_pInner ? m_pInner->ConvertPrintTicketToDevMode(pPrintTicket, cbDevmodeIn, pDevmodeIn, pcbDevmodeOut,
                                                            ppDevmodeOut)
                    : E_FAIL;
  }
  STDMETHODIMP ConvertDevModeToPrintTicket(ULONG cbDevmode, PDEVMODEW pDevmode,
                                           IXMLDOMDocument2* pPrintTicket) override {
    return m_pInner ? m_pInner->ConvertDevModeToPrintTicket(cbDevmode, pDevmode, pPrintTicket) : E_FAIL;
  }
  STDMETHODIMP GetPrintCapabilities(IXMLDOMDocument2* pPrintTicket, IXMLDOMDocument2** ppCapabilities) override {
    return m_pInner ? m_pInner->GetPrintCapabilities(pPrintTicket, ppCapabilities) : E_FAIL;
  }
  STDMETHODIMP ValidatePrintTicket(IXMLDOMDocument2* pBaseTicket) override {
    return m_pInner ? m_pInner->ValidatePrintTicket(pBaseTicket) : E_FAIL;
  }

 private:
  // The same class made by the system UI DLL; null when it can't be.
  static IPrintTicketProvider* PCreateInner() {
    HMODULE hSystemUi = HSystemUiModule();
    if (!hSystemUi) return nullptr;
    // The class object is asked for directly from this DLL rather than through COM activation,
    // because this module answers to the same CLSID and the registration need not lead to the
    // system DLL.
    auto get = reinterpret_cast<PFN_DllGetClassObject>(GetProcAddress(hSystemUi, "DllGetClassObject"));
    if (!get) return nullptr;
    IClassFactory* factory = nullptr;
    // A success code with a null factory counts as a failure too, since the factory is used right
    // after.
    if (FAILED(get(CLSID_PTPROVIDER, IID_IClassFactory, reinterpret_cast<void**>(&factory))) || !factory)
      return nullptr;
    IPrintTicketProvider* inner = nullptr;
    if (FAILED(factory->CreateInstance(nullptr, IID_IPrintTicketProvider, reinterpret_cast<void**>(&inner))))
      inner = nullptr;
    // The factory is released whether or not creation worked. The instance carries its own
    // reference, which passes to m_pInner and is dropped in the destructor.
    factory->Release();
    return inner;
  }

  IPrintTicketProvider* m_pInner = nullptr;
};

class CCVFilterClassFactory final : public IClassFactory {
 public:
  // A factory counts as a live object, so DllCanUnloadNow answers S_FALSE for as long as a client
  // holds one, even with no provider made.
  CCVFilterClassFactory() { InterlockedIncrement(&g_cObjects); }
  ~CCVFilterClassFactory() { InterlockedDecrement(&g_cObjects); }
  CCVFilterClassFactory(const CCVFilterClassFactory&) = delete;
  CCVFilterClassFactory& operator=(const CCVFilterClassFactory&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_cRef)); }
  STDMETHODIMP_(ULONG) Release() override {
    // The new count is kept in a local because m_cRef is gone once the object has deleted itself.
    LONG n = InterlockedDecrement(&m_cRef);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }
  STDMETHODIMP CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Aggregation is refused before anything is allocated, with *ppv already null.
    if (pUnkOuter) return CLASS_E_NOAGGREGATION;
    auto* provider = new (std::nothrow) CCVTicketProviderFilter();
    if (!provider) return E_OUTOFMEMORY;
    // A provider that has nothing to pass calls on to is dropped here, so the client sees creation
    // fail instead of getting an object whose every call fails.
    if (!provider->HasInner()) {
      provider->Release();
      return E_FAIL;
    }
    HRESULT hr = provider->QueryInterface(riid, ppv);
    // Drops the creation reference. If QueryInterface succeeded, the caller's reference keeps the
    // provider alive; if it failed, this destroys the provider and hr carries the reason.
    provider->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL fLock) override {
    if (fLock) InterlockedIncrement(&g_cServerLocks);
    else InterlockedDecrement(&g_cServerLocks);
    return S_OK;
  }

 private:
  // Starts at 1 for the creator, which must release it once it has handed the object out.
  LONG m_cRef = 1;
};

}  // namespace
}  // namespace cvx::filterui

using namespace cvx::filterui;

CVX_EXPORT HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  OutputDebugStringW(u"In DLLGetClassObject");
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (rclsid != CLSID_PTPROVIDER) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new (std::nothrow) CCVFilterClassFactory();
  if (!factory) return E_OUTOFMEMORY;
  // The count goes from 1 to 2 when riid is supported, and the Release below leaves the caller's
  // 1. For an unsupported riid it goes from 1 to 0, which deletes the factory.
  HRESULT hr = factory->QueryInterface(riid, ppv);
  factory->Release();
  return hr;
}

CVX_EXPORT HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  // Both counts must be zero. With one provider still held and its factory released, g_cObjects is
  // 1 and the answer is S_FALSE.
  return (g_cServerLocks == 0 && g_cObjects == 0) ? S_OK : S_FALSE;
}
