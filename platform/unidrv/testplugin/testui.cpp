// The recording UI plug-in of the UI core's tests (see testui.h).
#include "platform/unidrv/testplugin/testui.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "platform/base/error.h"
#include "platform/base/memory.h"
#include "platform/base/module.h"

namespace {

// One state for the whole module, shared by every TestUi object, the page procedure and the item
// callback. It holds both what was recorded and the settings and hooks by which a test steers the
// answers.
TestUiState g_state;
HMODULE g_module = nullptr;

void Record(const std::string& what) { g_state.methods.push_back(what); }

// Produces plain ASCII: each UTF-16 unit from 0x80 up becomes '?', so a surrogate pair gives two.
// Null gives an empty string.
std::string Utf8(const WCHAR* text) {
  std::string out;
  for (; text && *text; ++text) out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
  return out;
}

// The driver name the spooler has published for a printer.
std::string Published(LPWSTR printer) {
  HANDLE h = nullptr;
  if (!printer || !OpenPrinterW(printer, &h, nullptr)) return "";
  WCHAR value[128] = {};
  DWORD type = 0, need = 0;
  // Two bytes are held back from the zeroed buffer, so the text stays terminated even if the
  // stored value is not: at most 127 of the 128 characters are filled.
  DWORD rc = GetPrinterDataExW(h, u"DsSpooler", u"driverName", &type, reinterpret_cast<LPBYTE>(value),
                               sizeof value - 2, &need);
  ClosePrinter(h);
  return rc == ERROR_SUCCESS ? Utf8(value) : "";
}

// Records an event and lets the test decide its answer.
HRESULT Event(const std::string& event, HRESULT answer) {
  // The event is stored before the hook runs, so the hook already finds it in g_state.events. S_OK
  // from the hook means "no opinion" and the default answer is given; a hook therefore cannot turn
  // DriverEvent's E_NOTIMPL into S_OK.
  g_state.events.push_back(event);
  if (g_state.onEvent) {
    HRESULT hr = g_state.onEvent(g_state, event);
    if (hr != S_OK) return hr;
  }
  return answer;
}

// The text is decimal: 16 is recorded as "16". A DWORD has at most ten digits, so the buffer
// suffices.
std::string Hex(DWORD v) {
  char b[16];
  snprintf(b, sizeof b, "%u", (unsigned)v);
  return b;
}

// Finds the module from the address of this very function, so no DllMain has to save the handle.
// The reference count is left unchanged, so there is nothing to release, and the handle is cached
// after the first call.
HMODULE Self() {
  if (!g_module)
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&Self), &g_module);
  return g_module;
}

// The sheet's handle and functions, kept from INIT for the pages.
struct SheetLink {
  HANDLE hComPropSheet = nullptr;
  PFNCOMPROPSHEET pfn = nullptr;
};
SheetLink g_sheet;

// Dialog procedure shared by all the test pages. The page's number travels from Sheets in
// PROPSHEETPAGEW::lParam, is kept in the window's user data at WM_INITDIALOG, and names the page
// in each recorded event.
INT_PTR CALLBACK PageProc(HWND dlg, UINT msg, WPARAM, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    auto* page = reinterpret_cast<PROPSHEETPAGEW*>(lParam);
    int n = page ? (int)page->lParam : -1;
    SetWindowLongPtrW(dlg, GWLP_USERDATA, n);
    g_state.pageEvents.push_back("create " + std::to_string(n));
    return TRUE;
  }
  if (msg != WM_NOTIFY || !lParam) return FALSE;
  int n = (int)GetWindowLongPtrW(dlg, GWLP_USERDATA);
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  switch (hdr->code) {
    case PSN_SETACTIVE:
      g_state.pageEvents.push_back("setactive " + std::to_string(n));
      SetWindowLongPtrW(dlg, DWLP_MSGRESULT, 0);
      return TRUE;
    case PSN_KILLACTIVE: {
      // The range test guards the four-entry array, as `n` is -1 for a dialog created without a
      // page structure.
      bool keep = n >= 0 && n < 4 && g_state.keepPage[n];
      g_state.pageEvents.push_back("killactive " + std::to_string(n) + (keep ? " keep" : ""));
      // The answer to a notification goes through DWLP_MSGRESULT, with TRUE returned to say it was
      // set. TRUE as the answer keeps the page active, which lets a test refuse a page change.
      SetWindowLongPtrW(dlg, DWLP_MSGRESULT, keep ? TRUE : FALSE);
      return TRUE;
    }
    case PSN_APPLY:
      g_state.pageEvents.push_back("apply " + std::to_string(n));
      // The hook runs before the result is reported, so a test can still change settings through
      // the driver while the page is being applied.
      if (g_state.onPageApply) g_state.onPageApply(g_state, n, dlg);
      // Reports CPSUI_OK for this page through the function kept from INIT. Sheets handles the
      // matching PROPSHEETUI_REASON_SET_RESULT by copying the value into info->Result.
      if (g_sheet.pfn && n >= 0 && n < 4)
        g_sheet.pfn(g_sheet.hComPropSheet, CPSFUNC_SET_RESULT, (LPARAM)g_state.pageHandles[n], CPSUI_OK);
      SetWindowLongPtrW(dlg, DWLP_MSGRESULT, PSNRET_NOERROR);
      return TRUE;
    case PSN_RESET:
      g_state.pageEvents.push_back("reset " + std::to_string(n));
      return TRUE;
    default:
      return FALSE;
  }
}

// The more telling forms replace the general one: a changed selection is recorded as "sel 1", say,
// an apply as "apply", and the rest as "reason" with the number. The answer asks the sheet for no
// further action.
LONG APIENTRY ItemCallback(PCPSUICBPARAM p, POEMCUIPPARAM) {
  if (!p) return CPSUICB_ACTION_NONE;
  std::string what = "reason " + std::to_string(p->Reason);
  if (p->Reason == CPSUICB_REASON_SEL_CHANGED && p->pCurItem) what = "sel " + std::to_string(p->pCurItem->Sel);
  if (p->Reason == CPSUICB_REASON_APPLYNOW) what = "apply";
  g_state.callbacks.push_back(what);
  return CPSUICB_ACTION_NONE;
}

// The plug-in object itself. It records the calls it gets in g_state and answers from the settings
// there. It owns a reference to each driver interface published to it and holds the option type
// and page titles that the sheet's structures point to, so it has to outlive the sheet.
class TestUi final : public IPrintOemUI2 {
 public:
  TestUi() { ++g_state.created; }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // IPrintOemUI2 extends IPrintOemUI, so one pointer serves all three interface ids.
    if (riid == IID_IUnknown || riid == IID_IPrintOemUI || riid == IID_IPrintOemUI2) {
      *ppv = static_cast<IPrintOemUI2*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG n = --refs_;
    if (n == 0) {
      if (driverUi_) driverUi_->Release();
      if (coreHelper_) coreHelper_->Release();
      // The shared pointers are cleared only if they are this object's, so destroying an old
      // object does not wipe what a newer one has published.
      if (g_state.driverUi == driverUi_) g_state.driverUi = nullptr;
      if (g_state.coreHelper == coreHelper_) g_state.coreHelper = nullptr;
      ++g_state.destroyed;
      Record("Release");
      delete this;
    }
    return n;
  }

  STDMETHODIMP GetInfo(DWORD dwMode, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) override {
    Record("GetInfo " + Hex(dwMode));
    // The needed size is written before the buffer's size is tested, so a caller with too small a
    // buffer gets E_FAIL and still learns how much to provide.
    if (!pBuffer || !pcbNeeded) return E_INVALIDARG;
    *pcbNeeded = sizeof(DWORD);
    if (cbSize < sizeof(DWORD)) return E_FAIL;
    DWORD v = 0;
    switch (dwMode) {
      case OEMGI_GETSIGNATURE: v = kTestUiSignature; break;
      case OEMGI_GETVERSION: v = kTestUiVersion; break;
      case OEMGI_GETINTERFACEVERSION: v = PRINTER_OEMINTF_VERSION; break;
      case OEMGI_GETREQUESTEDHELPERINTERFACES: v = g_state.wantCoreHelper ? OEMPUBLISH_IPRINTCOREHELPER : 0; break;
      default: return E_FAIL;
    }
    memcpy(pBuffer, &v, sizeof v);
    return S_OK;
  }

  // Called first with OEMDM_SIZE to learn the size of the private part, then with a buffer to
  // fill. Every mode but OEMDM_SIZE needs an output buffer of at least sizeof(TestUiDevmode).
  STDMETHODIMP DevMode(DWORD dwMode, POEMDMPARAM p) override {
    Record("DevMode " + Hex(dwMode));
    if (!p) return E_INVALIDARG;
    if (dwMode == OEMDM_SIZE) {
      p->cbBufSize = sizeof(TestUiDevmode);
      return S_OK;
    }
    if (!p->pOEMDMOut || p->cbBufSize < sizeof(TestUiDevmode)) return E_INVALIDARG;
    auto* out = static_cast<TestUiDevmode*>(p->pOEMDMOut);
    if (dwMode == OEMDM_DEFAULT) {
      *out = TestUiDevmode{{sizeof(TestUiDevmode), kTestUiSignature, kTestUiVersion}, g_state.defaultValue, {}};
      return S_OK;
    }
    if ((dwMode == OEMDM_MERGE || dwMode == OEMDM_CONVERT) && p->pOEMDMIn) {
      auto* in = static_cast<const TestUiDevmode*>(p->pOEMDMIn);
      // Input from another plug-in, or one shorter than this structure, is refused before its
      // value is read. On success only `value` is written, so the output's header stays as the
      // caller prepared it.
      if (in->h.dwSignature != kTestUiSignature || in->h.dwSize < sizeof(TestUiDevmode)) return E_FAIL;
      out->value = in->value;
      g_state.mergedValue = in->value;
      return S_OK;
    }
    return E_INVALIDARG;
  }

  // Each call can fill one slot: the driver UI interface is tried first, then the core helper. A
  // slot already filled is skipped, so offering the same interface again ends in E_FAIL unless the
  // object also provides the other. The references gained are given back in Release.
  STDMETHODIMP PublishDriverInterface(IUnknown* pIUnknown) override {
    if (!pIUnknown) return E_INVALIDARG;
    if (!driverUi_ && SUCCEEDED(pIUnknown->QueryInterface(IID_IPrintOemDriverUI, (void**)&driverUi_))) {
      g_state.driverUi = driverUi_;
      Record("PublishDriverInterface IPrintOemDriverUI");
      return S_OK;
    }
    if (!coreHelper_ && SUCCEEDED(pIUnknown->QueryInterface(IID_IPrintCoreHelper, (void**)&coreHelper_))) {
      g_state.coreHelper = coreHelper_;
      Record("PublishDriverInterface IPrintCoreHelper");
      return S_OK;
    }
    Record("PublishDriverInterface other");
    return E_FAIL;
  }

  STDMETHODIMP CommonUIProp(DWORD dwMode, POEMCUIPPARAM p) override {
    if (!p) return E_INVALIDARG;
    Record("CommonUIProp " + Hex(dwMode) + (p->pOEMOptItems ? " fill" : " count"));
    // The first of two passes: without an item array the caller is asking how many items to
    // allocate. The second pass comes with the array and fills it.
    if (!p->pOEMOptItems) {
      p->cOEMOptItems = g_state.itemCount;
      return S_OK;
    }
    for (DWORD i = 0; i < p->cOEMOptItems; ++i) {
      // Texts on the sheet's heap, as plug-ins keep them.
      std::u16string name = u"Test item " + std::u16string(1, (char16_t)(u'1' + i));
      // The extra character, zeroed by the heap, ends the string. The memory belongs to the
      // sheet's heap, so this object does not free it.
      auto* text = static_cast<WCHAR*>(HeapAlloc(p->hOEMHeap, HEAP_ZERO_MEMORY, (name.size() + 1) * sizeof(WCHAR)));
      if (!text) return E_OUTOFMEMORY;
      memcpy(text, name.data(), name.size() * sizeof(WCHAR));
      OPTITEM& item = p->pOEMOptItems[i];
      item.cbSize = sizeof item;
      item.Level = 0;
      item.Flags = OPTIF_CALLBACK;
      item.pName = text;
      // All the items share the one check box type held in this object.
      item.pOptType = &checkType_;
      // Gives each item an id of its own in the private range: DMPUB_USER + 10 for the first, + 11
      // for the second.
      item.DMPubID = (BYTE)(DMPUB_USER + 10 + i);
    }
    p->OEMCUIPCallback = ItemCallback;
    // The copy is taken before the hook runs, so it shows what the plug-in filled in, not what the
    // hook changes in `p`.
    g_state.fill = *p;
    if (g_state.onCommonUIProp) g_state.onCommonUIProp(g_state, p);
    return S_OK;
  }

  STDMETHODIMP DocumentPropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) override {
    return Sheets(info, lParam, "DocumentPropertySheets");
  }
  STDMETHODIMP DevicePropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) override {
    return Sheets(info, lParam, "DevicePropertySheets");
  }
  STDMETHODIMP DevQueryPrintEx(POEMUIOBJ, PDEVQUERYPRINT_INFO, PDEVMODEW, PVOID) override {
    Record("DevQueryPrintEx");
    return S_OK;
  }
  STDMETHODIMP DeviceCapabilities(POEMUIOBJ, HANDLE, PWSTR, WORD wCapability, PVOID, PDEVMODEW, PVOID, DWORD dwOld,
                                  DWORD* pdwResult) override {
    Record("DeviceCapabilities " + Hex(wCapability) + " " + Hex(dwOld));
    // Passes the previous result on, so the plug-in changes no capability.
    if (pdwResult) *pdwResult = dwOld;
    return S_OK;
  }
  STDMETHODIMP UpgradePrinter(DWORD dwLevel, PBYTE info) override {
    Record("UpgradePrinter " + Hex(dwLevel));
    std::string event = "UpgradePrinter " + Hex(dwLevel);
    if (info) {
      // Both upgrade structures begin with the printer's name, so the level 1 type can read it at
      // either level; pName exists only at level 2.
      auto* one = reinterpret_cast<DRIVER_UPGRADE_INFO_1*>(info);
      event += " " + Utf8(one->pPrinterName);
      if (dwLevel == 2) event += " " + Utf8(reinterpret_cast<DRIVER_UPGRADE_INFO_2*>(info)->pName);
      event += " published=" + Published(one->pPrinterName);
    }
    return Event(event, S_OK);
  }
  STDMETHODIMP PrinterEvent(PWSTR printer, INT iDriverEvent, DWORD, LPARAM) override {
    Record("PrinterEvent " + std::to_string(iDriverEvent));
    HANDLE h = nullptr;
    // Opening the printer shows whether the spooler knows it at the moment of the event, which the
    // recorded exists=1 or exists=0 lets a test check.
    bool exists = printer && OpenPrinterW(printer, &h, nullptr);
    if (h) ClosePrinter(h);
    return Event("PrinterEvent " + std::to_string(iDriverEvent) + " " + Utf8(printer) +
                     " exists=" + (exists ? "1" : "0"),
                 S_OK);
  }
  STDMETHODIMP DriverEvent(DWORD dwDriverEvent, DWORD level, LPBYTE info, LPARAM) override {
    Record("DriverEvent " + Hex(dwDriverEvent));
    // Any level other than 1 is read as DRIVER_INFO_2W, whose name follows a version number
    // instead of coming first.
    std::string name = !info ? ""
                       : level == 1 ? Utf8(reinterpret_cast<DRIVER_INFO_1W*>(info)->pName)
                                    : Utf8(reinterpret_cast<DRIVER_INFO_2W*>(info)->pName);
    return Event("DriverEvent " + Hex(dwDriverEvent) + " " + Hex(level) + " " + name, E_NOTIMPL);
  }
  STDMETHODIMP QueryColorProfile(HANDLE, POEMUIOBJ, PDEVMODEW, PVOID, ULONG, VOID*, ULONG*, FLONG*) override {
    Record("QueryColorProfile");
    return E_NOTIMPL;
  }
  STDMETHODIMP FontInstallerDlgProc(HWND, UINT, WPARAM, LPARAM) override { return E_NOTIMPL; }
  STDMETHODIMP UpdateExternalFonts(HANDLE, HANDLE, PWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP QueryJobAttributes(HANDLE, PDEVMODEW, DWORD, LPBYTE) override {
    Record("QueryJobAttributes");
    return E_NOTIMPL;
  }
  STDMETHODIMP HideStandardUI(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP DocumentEvent(HANDLE, HDC, INT iEsc, ULONG cbIn, PVOID pvIn, ULONG, PVOID pvOut,
                             PINT piResult) override {
    Record("DocumentEvent " + std::to_string(iEsc));
    std::string event = "DocumentEvent " + std::to_string(iEsc);
    // For this event the input holds the job's number; the size is checked before it is copied
    // out.
    if (iEsc == DOCUMENTEVENT_STARTDOCPOST && pvIn && cbIn >= sizeof(LONG)) {
      LONG job = 0;
      memcpy(&job, pvIn, sizeof job);
      event += " job=" + std::to_string(job);
    }
    HRESULT hr = Event(event, S_OK);
    // An answer from the test's hook ends the call here, with the output and *piResult left
    // unwritten.
    if (hr != S_OK) return hr;
    if (iEsc == DOCUMENTEVENT_QUERYFILTER) {
      // With no filter set by the test, the query is answered as unsupported and no list is
      // written.
      if (g_state.filter.empty() || !pvOut) {
        if (piResult) *piResult = DOCUMENTEVENT_UNSUPPORTED;
        return S_OK;
      }
      auto* f = static_cast<DOCEVENT_FILTER*>(pvOut);
      UINT n = 0;
      for (DWORD code : g_state.filter) {
        // Counting goes on past the caller's space so that the full need can be reported: five
        // codes with room for three store three, with cElementsNeeded 5 and cElementsReturned 3.
        if (n < f->cElementsAllocated) f->aDocEventCall[n] = code;
        ++n;
      }
      f->cElementsNeeded = n;
      f->cElementsReturned = std::min<UINT>(n, f->cElementsAllocated);
    }
    if (piResult) *piResult = DOCUMENTEVENT_SUCCESS;
    return S_OK;
  }

 private:
  // Handles both the document and the printer sheets, which differ only in the recorded name. The
  // sheet calls it once per reason: INIT adds the pages, SET_RESULT passes on a page's result, and
  // DESTROY drops the link.
  HRESULT Sheets(PPROPSHEETUI_INFO info, LPARAM lParam, const std::string& name) {
    if (!info) return E_INVALIDARG;
    Record(name + " " + Hex(info->Reason));
    switch (info->Reason) {
      case PROPSHEETUI_REASON_INIT: {
        auto* psp = reinterpret_cast<OEMUIPSPARAM*>(lParam);
        if (psp) g_state.sheet = *psp;
        // Must be stored for PageProc, which gets neither the sheet's handle nor its function with
        // its messages.
        g_sheet = {info->hComPropSheet, info->pfnComPropSheet};
        for (int n = 0; n < g_state.pageCount && n < 4; ++n) {
          // The title is kept in a member because the page structure holds only a pointer to it; a
          // local string would be gone after this pass of the loop.
          titles_[n] = u"Test page " + std::u16string(1, (char16_t)(u'1' + n));
          PROPSHEETPAGEW page{};
          page.dwSize = sizeof page;
          page.dwFlags = PSP_USETITLE;
          page.hInstance = reinterpret_cast<HINSTANCE>(Self());
          // Page 0 uses dialog template 101 and page 3 template 104, all from this module's
          // resources.
          page.pszTemplate = MAKEINTRESOURCEW(101 + n);
          page.pszTitle = titles_[n].c_str();
          page.pfnDlgProc = PageProc;
          page.lParam = n;
          // The handle is kept so that PSN_APPLY can name the page whose result it reports.
          g_state.pageHandles[n] =
              info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW, (LPARAM)&page, 0);
        }
        info->Result = 1;
        return S_OK;
      }
      case PROPSHEETUI_REASON_GET_INFO_HEADER:
        info->Result = 1;
        return S_OK;
      case PROPSHEETUI_REASON_SET_RESULT: {
        auto* r = reinterpret_cast<SETRESULT_INFO*>(lParam);
        info->Result = r ? r->Result : 0;
        return S_OK;
      }
      case PROPSHEETUI_REASON_DESTROY:
        // With the function cleared, a late PSN_APPLY skips reporting to a sheet that is gone.
        g_sheet = {};
        info->Result = 1;
        return S_OK;
      default:
        info->Result = 0;
        return S_OK;
    }
  }

  // Starts at one, the creator's reference, which CreateInstance drops once the caller has its
  // own.
  std::atomic<ULONG> refs_{1};
  IPrintOemDriverUI* driverUi_ = nullptr;
  IPrintCoreHelper* coreHelper_ = nullptr;
  // The two states of the check box, matching the count of 2 in checkType_, which points at this
  // array inside the same object.
  OPTPARAM checkParams_[2] = {{sizeof(OPTPARAM), 0, 0, nullptr, 0, 0, {0, 0}},
                              {sizeof(OPTPARAM), 0, 0, nullptr, 0, 0, {0, 0}}};
  OPTTYPE checkType_{sizeof(OPTTYPE), TVOT_CHKBOX, 0, 2, 0, checkParams_, 0, {0, 0, 0}, {0, 0, 0}};
  std::u16string titles_[4];
};

// A static object whose lifetime does not depend on references: the counts returned are constants,
// and QueryInterface hands out the pointer without counting.
class Factory final : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* ui = new TestUi;
    HRESULT hr = ui->QueryInterface(riid, ppv);
    Record(std::string("CreateInstance ") + (riid == IID_IPrintOemUI ? "IPrintOemUI" : "other"));
    // Drops the creator's reference. After a successful QueryInterface one remains, the caller's;
    // after a failed one the object is destroyed here, so a refused interface still counts as both
    // created and destroyed.
    ui->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

Factory g_factory;

}  // namespace

CVX_EXPORT HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (rclsid != CLSID_OEMUI) return CLASS_E_CLASSNOTAVAILABLE;
  Record("DllGetClassObject");
  return g_factory.QueryInterface(riid, ppv);
}

// Refusing to unload keeps g_state and the pointer handed out by TestUi_State valid after the last
// plug-in object is gone.
CVX_EXPORT HRESULT STDAPICALLTYPE DllCanUnloadNow() { return S_FALSE; }

// Gives the live state, not a copy, so a test can set hooks before the driver calls in and read
// the records afterwards.
CVX_EXPORT TestUiState* STDAPICALLTYPE TestUi_State() { return &g_state; }
