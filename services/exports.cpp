// cvxsvc's entry: DllMain, the three exports and the process-wide registry
// that ties a page's dialog window to its page object.
#include <new>

#include "common/exceptions.h"
#include "common/formstore.h"
#include "services/services.h"

namespace {

// Set at process attach and handed to each page and to the caller of ServicesInit.
HINSTANCE g_hModule = nullptr;
CVSERVICEPAGEENTRY* g_pHead = nullptr;
// Both the number of entries and the bound of the list walks, so it must change under the same
// lock as the links; a count too low would hide the entries at the tail.
LONG g_cPages = 0;

// DWLock returns this through a DWORD, as 4294964475, so its result is to be compared with 0 and
// not tested for a negative sign.
constexpr int kMutexFailed = -2821;
constexpr int kMutexStillHeld = 2823;

// One registry operation: the mutex made, locked, and given back when the
// object goes.
class RegistryLock {
 public:
  // Each operation opens the mutex anew by name. A failed lock does not throw; every user has to
  // ask Locked() before touching the list.
  RegistryLock() : m_Mutex(u"SrvChain") { m_fLocked = m_Mutex.DWLock() == 0; }
  ~RegistryLock() {
    // Runs before m_Mutex is destroyed, which matters because that destructor closes the handle
    // only when no lock is counted.
    if (m_fLocked) m_Mutex.IUnlock();
  }
  bool Locked() const { return m_fLocked; }

 private:
  CCVNamedMutex m_Mutex;
  bool m_fLocked = false;
};

// The walks stop after as many entries as the count says.
template <typename Match>
CVSERVICEPAGEENTRY* PWalk(Match match) {
  // The caller holds the lock. The entry handed back stays valid after the lock goes only until
  // its page is unregistered.
  CVSERVICEPAGEENTRY* p = g_pHead;
  for (LONG i = 0; p != nullptr && i < g_cPages; ++i, p = p->pNext)
    if (match(*p)) return p;
  return nullptr;
}

}  // namespace

// ---- CCVNamedMutex

CCVNamedMutex::CCVNamedMutex(LPCWSTR pszName) {
  WCHAR szName[128] = {};
  wsprintfW(szName, u"SHRMUT_%s", pszName != nullptr ? pszName : u"");
  szName[127] = 0;
  ICreate(szName);
}

CCVNamedMutex::~CCVNamedMutex() {
  // A mutex still locked through this object stays open.
  if (m_cLocks == 0 && m_hMutex != nullptr) CloseHandle(m_hMutex);
}

int CCVNamedMutex::ICreate(LPCWSTR pszFullName) {
  // An existing mutex of this name is opened rather than refused, which is what makes separate
  // objects share one lock. FALSE leaves it unowned until DWLock.
  m_hMutex = CreateMutexW(nullptr, FALSE, pszFullName);
  return m_hMutex != nullptr ? 0 : kMutexFailed;
}

DWORD CCVNamedMutex::DWLock() {
  if (m_hMutex == nullptr || WaitForSingleObject(m_hMutex, INFINITE) != WAIT_OBJECT_0)
    return static_cast<DWORD>(kMutexFailed);
  // Windows lets the owning thread lock again without waiting, so the locks are counted and each
  // needs its own IUnlock.
  ++m_cLocks;
  return 0;
}

int CCVNamedMutex::IUnlock() {
  if (m_hMutex == nullptr || !ReleaseMutex(m_hMutex)) return kMutexFailed;
  if (m_cLocks > 0) --m_cLocks;
  // 0 means the last lock is gone. After two locks the first call gives 2823 and the second gives
  // 0.
  return m_cLocks == 0 ? 0 : kMutexStillHeld;
}

// ---- the registry

HINSTANCE HGetServicesModule() { return g_hModule; }

// Returns the new number of pages, so success is 1 or more and 0 is failure with the last error
// set. The registry owns the entry, not the page.
int IRegisterPage(CCVServicesPage* pPage) {
  RegistryLock lock;
  if (!lock.Locked()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  // Both window handles start null; ServicesProxy binds a dialog only while hwndPage is still
  // null.
  auto* pEntry = new (std::nothrow) CVSERVICEPAGEENTRY{g_pHead, nullptr, nullptr, pPage};
  if (pEntry == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  g_pHead = pEntry;
  return InterlockedIncrement(&g_cPages);
}

// Compares the pointer without following it, so a page value from outside can be checked here
// before use. Null means either no such page or no lock.
CVSERVICEPAGEENTRY* PFindPageEntry(CCVServicesPage* pPage) {
  RegistryLock lock;
  if (!lock.Locked()) return nullptr;
  return PWalk([&](const CVSERVICEPAGEENTRY& e) { return e.pPage == pPage; });
}

CVSERVICEPAGEENTRY* PFindPageByDialog(HWND hwnd) {
  RegistryLock lock;
  if (!lock.Locked()) return nullptr;
  return PWalk([&](const CVSERVICEPAGEENTRY& e) { return e.hwndPage == hwnd; });
}

CVSERVICEPAGEENTRY* PFindPageByStepDialog(HWND hwnd) {
  RegistryLock lock;
  // A null window would match the first page that has no step dialog open, so it is refused.
  if (!lock.Locked() || hwnd == nullptr) return nullptr;
  return PWalk([&](const CVSERVICEPAGEENTRY& e) { return e.hwndStep == hwnd; });
}

BOOL BSetStepDialog(CCVServicesPage* pPage, HWND hwnd, BOOL fOnlyWhenFree) {
  RegistryLock lock;
  if (!lock.Locked()) return FALSE;
  // Walks the list itself instead of calling PFindPageEntry, to keep one lock over the search, the
  // test for a free slot and the write. Two callers asking for a free slot cannot both get it.
  CVSERVICEPAGEENTRY* p = PWalk([&](const CVSERVICEPAGEENTRY& e) { return e.pPage == pPage; });
  if (p == nullptr || (fOnlyWhenFree && p->hwndStep != nullptr)) return FALSE;
  p->hwndStep = hwnd;
  return TRUE;
}

int IUnregisterPage(CCVServicesPage* pPage) {
  RegistryLock lock;
  // The entry is unlinked under the lock or not at all: a registry that
  // cannot be locked keeps it, and the caller keeps the page object.
  if (!lock.Locked()) return -1;
  CVSERVICEPAGEENTRY* pPrev = nullptr;
  CVSERVICEPAGEENTRY* p = g_pHead;
  for (LONG i = 0; p != nullptr && i < g_cPages; ++i, pPrev = p, p = p->pNext)
    if (p->pPage == pPage) break;
  // The walk can also end on the count with p at an entry that does not match, so the page is
  // compared again.
  if (p == nullptr || p->pPage != pPage) return -1;
  if (pPrev != nullptr) pPrev->pNext = p->pNext;
  else g_pHead = p->pNext;
  delete p;
  // Gives the number of pages left: 0 is success for the last page, and only a negative result is
  // failure. The page object itself is left for the caller to delete.
  return InterlockedDecrement(&g_cPages);
}

// ---- exports

CVX_EXPORT BOOL DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
  switch (dwReason) {
    case DLL_PROCESS_ATTACH:
      g_hModule = hInstance;
      // The lock is made before the form store is first asked for, and at detach it is deleted
      // only after the store is released.
      VInitFormStoreLock();
      if (CCVFormStore::PGetInstance() != nullptr) CCVFormStore::LAddRef();
      break;
    case DLL_PROCESS_DETACH:
      CCVFormStore::VRelease();
      VDeleteFormStoreLock();
      break;
    default:
      break;
  }
  return TRUE;
}

// Builds and registers the page and hands its pointer out as *plPage. The same value comes back as
// the property sheet page's lParam in ServicesProxy and as the argument of ServicesDeInit.
CVX_EXPORT BOOL WINAPI ServicesInit(CCVComponentModule* pComponent, OEMUIPSPARAM* pParams, OEMCUIPPARAM* pOemCUIPParam,
                                    IPrintOemDriverUI* pDriverUI, HINSTANCE* phInstance, DLGPROC* ppfnDlgProc,
                                    LPARAM* plPage, LPCWSTR* ppTemplate) {
  if (pComponent == nullptr || pComponent->BIsValid() != 1 || pParams == nullptr || pOemCUIPParam == nullptr ||
      pParams->pPrinterName == nullptr || pParams->poemuiobj == nullptr || pDriverUI == nullptr ||
      phInstance == nullptr || ppfnDlgProc == nullptr || plPage == nullptr || ppTemplate == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  CCVServicesPage* pPage = nullptr;
  try {
    pPage = new (std::nothrow)
        CCVDeviceServicesPage(pComponent, pParams, pOemCUIPParam, pDriverUI, g_hModule, 1, 0);
    if (pPage != nullptr) {
      // Registration comes first because neither the dialog nor ServicesDeInit can find an
      // unregistered page. The result of loading the command streams does not decide whether the
      // page is kept.
      if (pPage->BIsValid() && IRegisterPage(pPage) > 0) {
        pPage->BLoadCommandStreamModule(pParams);
      } else {
        delete pPage;
        // Cleared so that neither *plPage nor the handler below sees the deleted page.
        pPage = nullptr;
      }
    }
    *plPage = reinterpret_cast<LPARAM>(pPage);
    *phInstance = g_hModule;
    *ppfnDlgProc = ServicesProxy;
    // The sublanguage is dropped, so every regional form of the two right-to-left languages gets
    // template 409.
    WORD wPrimary = PRIMARYLANGID(GetUserDefaultUILanguage());
    UINT uTemplate = (wPrimary == LANG_ARABIC || wPrimary == LANG_HEBREW) ? 409 : 206;
    *ppTemplate = static_cast<LPCWSTR>(pComponent->PLoadDialogTemplate(uTemplate));
    return pPage != nullptr && *ppTemplate != nullptr;
  } catch (...) {
    if (pPage != nullptr) {
      IUnregisterPage(pPage);
      delete pPage;
    }
    *plPage = 0;
    return FALSE;
  }
}

CVX_EXPORT BOOL WINAPI ServicesDeInit(LPARAM lPage) {
  try {
    auto* pPage = reinterpret_cast<CCVServicesPage*>(lPage);
    // Confirms that the value is a registered page before anything is called on it.
    CVSERVICEPAGEENTRY* pEntry = PFindPageEntry(pPage);
    if (pEntry == nullptr) return FALSE;
    // Unlinked first, so that no lookup finds the page while it goes.
    if (IUnregisterPage(pPage) < 0) return FALSE;
    delete pPage;
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}

CVX_EXPORT INT_PTR CALLBACK ServicesProxy(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  try {
    // This message alone carries the page, so the window is bound to its entry here; later
    // messages are matched by window. It then goes on to the page's DlgProc like the others.
    if (uMsg == WM_INITDIALOG) {
      auto* pSheetPage = reinterpret_cast<PROPSHEETPAGEW*>(lParam);
      if (pSheetPage == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      auto* pPage = reinterpret_cast<CCVServicesPage*>(pSheetPage->lParam);
      CVSERVICEPAGEENTRY* pEntry = PFindPageEntry(pPage);
      // A page takes one dialog only: a second window for the same page is turned away.
      if (pEntry == nullptr || pEntry->hwndPage != nullptr || pEntry->pPage == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      pEntry->hwndPage = hwnd;
    }
    CVSERVICEPAGEENTRY* pEntry = PFindPageByDialog(hwnd);
    if (pEntry != nullptr && pEntry->pPage != nullptr) return pEntry->pPage->DlgProc(hwnd, uMsg, wParam, lParam);
    // Also the answer to messages sent before WM_INITDIALOG, such as WM_SETFONT, when no entry
    // knows the window yet. FALSE leaves them to the dialog manager.
    return FALSE;
  } catch (...) {
    // An exception must not pass through the system code that calls this procedure.
    return FALSE;
  }
}
