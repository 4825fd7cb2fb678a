// cvxui's module: DllMain, the class factory and the COM exports.
#include <atomic>
#include <new>

#include "common/cvcommon.h"
#include "common/formstore.h"
#include "common/idleunloader.h"
#include "oemui/ui/core/oemui.h"

namespace {

HMODULE g_hPluginModule = nullptr;
std::atomic<LONG> g_cServerLocks{0};
HANDLE g_ahSheetActCtx[2] = {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE};

// The idle unloader, built with the module (1000 ms).
struct UnloaderInit {
  UnloaderInit() { UInitIdleUnloader(); }
} g_unloaderInit;

// {91723892-45D2-48E2-9EC9-562379DAF992}: the print-ticket provider's class.
constexpr CLSID CLSID_CVPTPROVIDER = {0x91723892, 0x45D2, 0x48E2, {0x9E, 0xC9, 0x56, 0x23, 0x79, 0xDA, 0xF9, 0x92}};

class CCVOemUIClassFactory final : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IClassFactory)) {
      *ppv = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)InterlockedIncrement(&m_cRef); }
  STDMETHODIMP_(ULONG) Release() override {
    LONG c = InterlockedDecrement(&m_cRef);
    if (c == 0) delete this;
    return (ULONG)c;
  }
  // The interface id alone decides: the plug-in object when it serves it,
  // else the print-ticket provider.
  STDMETHODIMP CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (pOuter != nullptr) return CLASS_E_NOAGGREGATION;
    CCVOemUI* pPlugin = new (std::nothrow) CCVOemUI();
    if (pPlugin == nullptr) return E_OUTOFMEMORY;
    HRESULT hr = pPlugin->QueryInterface(riid, ppv);
    pPlugin->Release();
    if (SUCCEEDED(hr)) return hr;
    return HCreatePrintTicketProvider(riid, ppv);
  }
  STDMETHODIMP LockServer(BOOL fLock) override {
    if (fLock) g_cServerLocks.fetch_add(1);
    else g_cServerLocks.fetch_sub(1);
    return S_OK;
  }

 private:
  LONG m_cRef = 1;
};

}  // namespace

HMODULE HGetPluginModule() { return g_hPluginModule; }
void VSetPluginModule(HMODULE hModule) { g_hPluginModule = hModule; }

void VMarkPluginActivity() {
  if (CCVIdleUnloader* p = PGetIdleUnloader()) p->BMarkActivity();
}

HANDLE* PSheetActCtxSlot(int iKind) {
  if (iKind == CV_SHEET_DOCUMENT) return &g_ahSheetActCtx[0];
  if (iKind == CV_SHEET_DEVICE) return &g_ahSheetActCtx[1];
  return nullptr;
}

CVX_EXPORT BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
  switch (dwReason) {
    case DLL_PROCESS_ATTACH:
      g_hPluginModule = reinterpret_cast<HMODULE>(hInstance);
      CCVCommon::VSetTicketColorManaged(FALSE);
      // The module stays mapped for the rest of the process once loaded: the
      // idle thread may drop its reference while the process is already
      // ending, and the exit handlers of this module must never return into
      // unmapped code. The thread still watches and ends as it would.
      {
        HMODULE hPinned = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                           reinterpret_cast<LPCWSTR>(&DllMain), &hPinned);
      }
      if (CCVIdleUnloader* p = PGetIdleUnloader()) p->BStart(g_hPluginModule);
      VInitFormStoreLock();
      if (CCVFormStore::PGetInstance() != nullptr) CCVFormStore::LAddRef();
      break;
    case DLL_PROCESS_DETACH:
      for (HANDLE& h : g_ahSheetActCtx) {
        if (h != INVALID_HANDLE_VALUE) ReleaseActCtx(h);
        h = INVALID_HANDLE_VALUE;
      }
      CCVFormStore::VRelease();
      VDeleteFormStoreLock();
      break;
    default:
      break;
  }
  return TRUE;
}

CVX_EXPORT HRESULT WINAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualGUID(rclsid, CLSID_OEMUI) && !IsEqualGUID(rclsid, CLSID_CVPTPROVIDER)) return CLASS_E_CLASSNOTAVAILABLE;
  auto* pFactory = new (std::nothrow) CCVOemUIClassFactory();
  if (pFactory == nullptr) return E_OUTOFMEMORY;
  HRESULT hr = pFactory->QueryInterface(riid, ppv);
  pFactory->Release();
  return hr;
}

CVX_EXPORT HRESULT WINAPI DllCanUnloadNow() { return g_cServerLocks.load() == 0 ? S_OK : S_FALSE; }
