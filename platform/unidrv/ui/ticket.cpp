// The universal driver's print-ticket provider: DEVMODE to ticket and back,
// the printer's capabilities, and the check of a ticket against the
// description's constraints; the UI plug-in's provider takes part in each.
#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/base/error.h"
#include "platform/com/object.h"
#include "platform/unidrv/ui/uicore.h"

namespace cvx::unidrv::ui {

namespace {

std::u16string Escaped(const std::string& text) {
  std::u16string out;
  for (char16_t c : Widen(text)) {
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'"': out += u"&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::u16string Head(const char16_t* root) {
  return std::u16string(u"<psf:") + root + u" xmlns:psf=\"" + kPrintSchemaFramework + u"\" xmlns:ns0000=\"" +
         kCoreTicketNamespace + u"\" version=\"1\">";
}

bool LoadText(IXMLDOMDocument2* doc, const std::u16string& text) {
  BSTR b = SysAllocString(text.c_str());
  VARIANT_BOOL ok = VARIANT_FALSE;
  HRESULT hr = doc->loadXML(b, &ok);
  SysFreeString(b);
  return SUCCEEDED(hr) && ok == VARIANT_TRUE;
}

std::u16string Take(BSTR b) {
  std::u16string s = b ? std::u16string(b, SysStringLen(b)) : std::u16string();
  SysFreeString(b);
  return s;
}

std::u16string AttributeOf(IXMLDOMNode* node, const char16_t* name) {
  IXMLDOMNamedNodeMap* map = nullptr;
  if (FAILED(node->get_attributes(&map)) || !map) return u"";
  BSTR n = SysAllocString(name);
  IXMLDOMNode* attribute = nullptr;
  std::u16string out;
  if (map->getNamedItem(n, &attribute) == S_OK && attribute) {
    BSTR text = nullptr;
    attribute->get_text(&text);
    out = Take(text);
    attribute->Release();
  }
  SysFreeString(n);
  map->Release();
  return out;
}

// The element children of a node named `local` (any prefix).
std::vector<IXMLDOMNode*> Children(IXMLDOMNode* node, const char16_t* local) {
  std::vector<IXMLDOMNode*> out;
  IXMLDOMNode* child = nullptr;
  node->get_firstChild(&child);
  while (child) {
    DOMNodeType type = NODE_INVALID;
    child->get_nodeType(&type);
    BSTR base = nullptr;
    child->get_baseName(&base);
    if (type == NODE_ELEMENT && Take(base) == local) {
      child->AddRef();
      out.push_back(child);
    }
    IXMLDOMNode* next = nullptr;
    child->get_nextSibling(&next);
    child->Release();
    child = next;
  }
  return out;
}

std::string Local(const std::u16string& qualified) {
  size_t colon = qualified.find(u':');
  std::u16string local = colon == std::u16string::npos ? qualified : qualified.substr(colon + 1);
  std::string out;
  for (char16_t c : local) out.push_back(c < 0x80 ? (char)c : '?');
  return out;
}

// The choices a ticket makes for the core's features (its own namespace).
bool ReadTicket(IXMLDOMDocument2* ticket, const PrinterDescription& d, Selection* sel) {
  IXMLDOMElement* root = nullptr;
  if (FAILED(ticket->get_documentElement(&root)) || !root) return false;
  for (IXMLDOMNode* feature : Children(root, u"Feature")) {
    std::u16string name = AttributeOf(feature, u"name");
    if (name.rfind(u"ns0000:", 0) == 0 || name.find(u':') == std::u16string::npos) {
      auto options = Children(feature, u"Option");
      if (!options.empty()) {
        auto at = d.Find(Local(name), Local(AttributeOf(options.front(), u"name")));
        if (at && at->option < d.Features()[at->feature].RealOptionCount()) (*sel)[at->feature] = at->option;
      }
      for (IXMLDOMNode* o : options) o->Release();
    }
    feature->Release();
  }
  root->Release();
  return true;
}

std::u16string TicketText(const PrinterDescription& d, const Selection& sel) {
  std::u16string text = Head(u"PrintTicket");
  for (size_t i = 0; i < d.Features().size(); ++i) {
    const Feature& f = d.Features()[i];
    if (IsPrinterFeature(f)) continue;
    const Option& o = f.options[sel[i] < f.options.size() ? sel[i] : f.default_index];
    text += u"<psf:Feature name=\"ns0000:" + Escaped(f.keyword) + u"\"><psf:Option name=\"ns0000:" +
            Escaped(o.keyword) + u"\"/></psf:Feature>";
  }
  return text + u"</psf:PrintTicket>";
}

class TicketProvider final : public cvx::com::Object<IPrintTicketProvider, IID_IPrintTicketProvider> {
 public:
  ~TicketProvider() override {
    if (oem_) oem_->Release();
  }

  STDMETHODIMP GetSupportedVersions(HANDLE, INT* ppVersions[], INT* cVersions) override {
    if (!ppVersions || !cVersions) return E_INVALIDARG;
    *ppVersions = static_cast<INT*>(CoTaskMemAlloc(sizeof(INT)));
    if (!*ppVersions) return E_OUTOFMEMORY;
    (*ppVersions)[0] = 1;
    *cVersions = 1;
    return S_OK;
  }

  STDMETHODIMP BindPrinter(HANDLE hPrinter, INT version, SHIMOPTS* pOptions, DWORD* pDevModeFlags,
                           INT* cNamespaces, BSTR** ppNamespaces) override {
    if (!hPrinter || !pOptions || !cNamespaces || !ppNamespaces) return E_INVALIDARG;
    *cNamespaces = 0;
    *ppNamespaces = nullptr;
    if (version != 1) return E_VERSION_NOT_SUPPORTED;
    session_ = Session::Open(hPrinter, u"");
    if (!session_ || !session_->LoadPlugin()) return HRESULT_FROM_WIN32(GetLastError() ? GetLastError() : ERROR_INVALID_DATA);
    *pOptions = PTSHIM_DEFAULT;
    if (pDevModeFlags) *pDevModeFlags = 0;
    // the plug-in's provider, when its class object makes one
    if (Plugin* plugin = session_->LoadedPlugin()) {
      auto get = reinterpret_cast<PFN_DllGetClassObject>(
          reinterpret_cast<void (*)(void)>(GetProcAddress(plugin->module, "DllGetClassObject")));
      IClassFactory* factory = nullptr;
      if (get && SUCCEEDED(get(CLSID_OEMUI, IID_IClassFactory, (void**)&factory)) && factory) {
        if (FAILED(factory->CreateInstance(nullptr, IID_IPrintOemPrintTicketProvider, (void**)&oem_))) oem_ = nullptr;
        factory->Release();
      }
      if (oem_) {
        oem_->PublishPrintTicketHelperInterface(session_->CoreHelperObject());
        OEMPTOPTS options = OEMPT_DEFAULT;
        HRESULT hr = oem_->BindPrinter(hPrinter, version, &options, cNamespaces, ppNamespaces);
        if (FAILED(hr)) {
          oem_->Release();
          oem_ = nullptr;
          *cNamespaces = 0;
          *ppNamespaces = nullptr;
        }
      }
    }
    return S_OK;
  }

  STDMETHODIMP QueryDeviceNamespace(BSTR* pDefaultNamespace) override {
    if (!pDefaultNamespace) return E_INVALIDARG;
    *pDefaultNamespace = SysAllocString(kCoreTicketNamespace);
    return *pDefaultNamespace ? S_OK : E_OUTOFMEMORY;
  }

  STDMETHODIMP ConvertPrintTicketToDevMode(IXMLDOMDocument2* pPrintTicket, ULONG cbDevmodeIn, PDEVMODEW pDevmodeIn,
                                           ULONG* pcbDevmodeOut, PDEVMODEW* ppDevmodeOut) override {
    if (!session_) return E_FAIL;
    if (!pPrintTicket || !pcbDevmodeOut || !ppDevmodeOut) return E_INVALIDARG;
    *ppDevmodeOut = nullptr;
    *pcbDevmodeOut = 0;
    if (!session_->LoadDevmode(pDevmodeIn, pDevmodeIn ? cbDevmodeIn : 0)) return E_INVALIDARG;
    Selection sel = session_->Selected();
    if (!ReadTicket(pPrintTicket, session_->Description(), &sel)) return E_INVALIDARG;
    for (size_t i = 0; i < sel.size(); ++i) session_->Choose(i, sel[i]);
    session_->SyncPublic();
    if (oem_) {
      std::vector<uint8_t>& part = session_->PluginPart();
      HRESULT hr = oem_->ConvertPrintTicketToDevMode(pPrintTicket, sizeof(DEVMODEW), session_->PublicDevmode(),
                                                     (ULONG)part.size(), part.empty() ? nullptr : part.data());
      if (FAILED(hr) && hr != E_NOTIMPL) return hr;
    }
    std::vector<uint8_t> dm = session_->Devmode();
    auto* out = static_cast<DEVMODEW*>(CoTaskMemAlloc(dm.size()));
    if (!out) return E_OUTOFMEMORY;
    memcpy(out, dm.data(), dm.size());
    *ppDevmodeOut = out;
    *pcbDevmodeOut = (ULONG)dm.size();
    return S_OK;
  }

  STDMETHODIMP ConvertDevModeToPrintTicket(ULONG cbDevmode, PDEVMODEW pDevmode, IXMLDOMDocument2* pPrintTicket) override {
    if (!session_) return E_FAIL;
    if (!pPrintTicket || !pDevmode) return E_INVALIDARG;
    if (!session_->LoadDevmode(pDevmode, cbDevmode)) return E_INVALIDARG;
    if (!LoadText(pPrintTicket, TicketText(session_->Description(), session_->Selected()))) return E_FAIL;
    if (oem_) {
      std::vector<uint8_t>& part = session_->PluginPart();
      HRESULT hr = oem_->ConvertDevModeToPrintTicket(sizeof(DEVMODEW), session_->PublicDevmode(), (ULONG)part.size(),
                                                     part.empty() ? nullptr : part.data(), pPrintTicket);
      if (FAILED(hr) && hr != E_NOTIMPL) return hr;
    }
    return S_OK;
  }

  STDMETHODIMP GetPrintCapabilities(IXMLDOMDocument2* pPrintTicket, IXMLDOMDocument2** ppCapabilities) override {
    if (!session_) return E_FAIL;
    if (!ppCapabilities) return E_INVALIDARG;
    *ppCapabilities = nullptr;
    const PrinterDescription& d = session_->Description();
    std::u16string text = Head(u"PrintCapabilities");
    for (const Feature& f : d.Features()) {
      if (IsPrinterFeature(f)) continue;
      text += u"<psf:Feature name=\"ns0000:" + Escaped(f.keyword) + u"\">";
      for (size_t i = 0; i < f.RealOptionCount(); ++i)
        text += u"<psf:Option name=\"ns0000:" + Escaped(f.options[i].keyword) + u"\"/>";
      text += u"</psf:Feature>";
    }
    text += u"</psf:PrintCapabilities>";
    IXMLDOMDocument2* caps = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument2, (void**)&caps);
    if (hr == CO_E_NOTINITIALIZED && SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
      hr = CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument2, (void**)&caps);
      CoUninitialize();
    }
    if (FAILED(hr) || !caps) return FAILED(hr) ? hr : E_FAIL;
    if (!LoadText(caps, text)) {
      caps->Release();
      return E_FAIL;
    }
    if (oem_) {
      hr = oem_->GetPrintCapabilities(pPrintTicket, caps);
      if (FAILED(hr) && hr != E_NOTIMPL) {
        caps->Release();
        return hr;
      }
    }
    *ppCapabilities = caps;
    return S_OK;
  }

  STDMETHODIMP ValidatePrintTicket(IXMLDOMDocument2* pBaseTicket) override {
    if (!session_) return E_FAIL;
    if (!pBaseTicket) return E_INVALIDARG;
    if (oem_) {
      HRESULT hr = oem_->ValidatePrintTicket(pBaseTicket);
      if (FAILED(hr) && hr != E_NOTIMPL) return hr;
    }
    const PrinterDescription& d = session_->Description();
    Selection sel = d.DefaultSelection();
    ApplyPrinterSettings(d, session_->PrinterName(), &sel);
    if (!ReadTicket(pBaseTicket, d, &sel)) return E_INVALIDARG;
    if (d.Conflicts(sel).empty()) return S_PT_NO_CONFLICT;
    // Each conflicting document option moves to the first one the rest allows.
    for (int round = 0; round < 16; ++round) {
      auto conflicts = d.Conflicts(sel);
      if (conflicts.empty()) break;
      bool moved = false;
      for (const OptionIndex& c : conflicts) {
        const Feature& f = d.Features()[c.feature];
        if (IsPrinterFeature(f)) continue;
        for (size_t oi = 0; oi < f.RealOptionCount() && !moved; ++oi)
          if (!d.IsConstrained(sel, {c.feature, oi})) {
            sel[c.feature] = oi;
            moved = true;
          }
        if (moved) break;
      }
      if (!moved) break;
    }
    if (!LoadText(pBaseTicket, TicketText(d, sel))) return E_FAIL;
    return S_PT_CONFLICT_RESOLVED;
  }

 private:
  std::unique_ptr<Session> session_;
  IPrintOemPrintTicketProvider* oem_ = nullptr;
};

cvx::com::ClassObject<TicketProvider> g_ticketClass;

}  // namespace
}  // namespace cvx::unidrv::ui

CVX_EXPORT HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (rclsid != CLSID_PTPROVIDER) return CLASS_E_CLASSNOTAVAILABLE;
  return cvx::unidrv::ui::g_ticketClass.QueryInterface(riid, ppv);
}

CVX_EXPORT HRESULT STDAPICALLTYPE DllCanUnloadNow() { return S_FALSE; }
