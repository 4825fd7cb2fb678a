// The namespace manager class and its prefix lists.
#include <algorithm>

#include "platform/base/codepage.h"
#include "platform/com/object.h"
#include "platform/xml/internal.h"

namespace cvx::xml {
namespace {

// Holds its own list of names, filled when the object is made, so later pushes, pops or
// declarations in the manager do not change a list already handed out.
class PrefixListObj final : public cvx::com::Object<IMXNamespacePrefixes, IID_IMXNamespacePrefixes> {
 public:
  explicit PrefixListObj(std::vector<std::string> prefixes) : prefixes_(std::move(prefixes)) { ++g_liveObjects; }
  ~PrefixListObj() { --g_liveObjects; }

  STDMETHODIMP get_item(LONG index, BSTR* prefix) override {
    if (!prefix) return E_INVALIDARG;
    *prefix = nullptr;
    if (index < 0 || static_cast<size_t>(index) >= prefixes_.size()) return E_INVALIDARG;
    *prefix = Utf8ToBstr(prefixes_[static_cast<size_t>(index)]);
    return S_OK;
  }
  STDMETHODIMP get_length(LONG* length) override {
    if (!length) return E_INVALIDARG;
    *length = static_cast<LONG>(prefixes_.size());
    return S_OK;
  }

 private:
  std::vector<std::string> prefixes_;
};

// Keeps a stack of prefix lists: lookups go from the newest context back to the oldest, so an
// inner binding hides an outer one. The stack holds at least one context, because the constructor
// calls reset() and popContext() refuses to remove the last; uses of contexts_.back() rely on
// that.
class NamespaceManagerObj final : public cvx::com::Object<IMXNamespaceManager, IID_IMXNamespaceManager> {
 public:
  NamespaceManagerObj() {
    ++g_liveObjects;
    reset();
  }
  ~NamespaceManagerObj() { --g_liveObjects; }

  STDMETHODIMP reset() override {
    contexts_.clear();
    contexts_.push_back({{"xml", std::string(kXmlNamespace)}});
    return S_OK;
  }

  STDMETHODIMP pushContext() override {
    contexts_.emplace_back();
    return S_OK;
  }

  STDMETHODIMP pushNodeContext(IXMLDOMNode* contextNode, VARIANT_BOOL fDeep) override {
    StoreRef store;
    pugi::xml_node n;
    std::string attr;
    if (!UnwrapNode(contextNode, &store, &n, &attr)) return E_INVALIDARG;
    // An attribute or text sees what its element sees.
    if (attr.empty() && n.type() != pugi::node_element) n = store->Parent(n);
    std::vector<pugi::xml_node> chain;
    // The chain runs from the node outwards, or holds just the node when fDeep is false. If there
    // is no element to start from, an empty context is still pushed, so a matching popContext()
    // stays balanced.
    for (pugi::xml_node e = n; e && e.type() == pugi::node_element && !store->IsLimbo(e);
         e = store->Parent(e)) {
      chain.push_back(e);
      if (!fDeep) break;
    }
    Context context;
    // Walked from the outermost element inwards so that Declare() lets the nearer binding replace
    // the farther: p=u1 on the root and p=u2 on its child end up as the single entry p=u2.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
      for (auto& d : store->OwnDeclarations(*it)) Declare(&context, d.first, d.second);
    contexts_.push_back(std::move(context));
    return S_OK;
  }

  STDMETHODIMP popContext() override {
    if (contexts_.size() <= 1) return E_FAIL;
    contexts_.pop_back();
    return S_OK;
  }

  STDMETHODIMP declarePrefix(const WCHAR* prefix, const WCHAR* namespaceURI) override {
    if (!namespaceURI) return E_INVALIDARG;
    std::string p = ToUtf8(prefix);
    // An empty prefix passes and stands for the default namespace. The colon has its own test so
    // that a qualified name such as a:b is refused.
    if (p == "xml" || p == "xmlns" || (!p.empty() && (!IsXmlName(p) || p.find(':') != std::string::npos)))
      return E_INVALIDARG;
    Declare(&contexts_.back(), p, ToUtf8(namespaceURI));
    return S_OK;
  }

  STDMETHODIMP getDeclaredPrefixes(IMXNamespacePrefixes** prefixes) override {
    if (!prefixes) return E_INVALIDARG;
    std::vector<std::string> names;
    for (auto& d : contexts_.back()) names.push_back(d.first);
    *prefixes = new PrefixListObj(std::move(names));
    return S_OK;
  }

  STDMETHODIMP getPrefixes(const WCHAR* namespaceURI, IMXNamespacePrefixes** prefixes) override {
    if (!prefixes) return E_INVALIDARG;
    *prefixes = nullptr;
    if (!namespaceURI) return E_INVALIDARG;
    std::string uri = ToUtf8(namespaceURI);
    std::vector<std::string> seen, names;
    for (auto c = contexts_.rbegin(); c != contexts_.rend(); ++c) {
      for (auto& d : *c) {
        // The innermost binding of a prefix settles it, even when its URI is not the one asked
        // for. With p=u1 below and p=u2 on top, asking for u1 must not return p, which now means
        // u2.
        if (std::find(seen.begin(), seen.end(), d.first) != seen.end()) continue;
        seen.push_back(d.first);
        if (d.second == uri) names.push_back(d.first);
      }
    }
    *prefixes = new PrefixListObj(std::move(names));
    return S_OK;
  }

  STDMETHODIMP getURI(const WCHAR* prefix, IXMLDOMNode* contextNode, BSTR* uri) override {
    if (!uri) return E_INVALIDARG;
    *uri = nullptr;
    std::string p = ToUtf8(prefix);
    if (contextNode) {
      StoreRef store;
      pugi::xml_node n;
      std::string attr;
      if (!UnwrapNode(contextNode, &store, &n, &attr)) return E_INVALIDARG;
      std::string found;
      if (!store->LookupNamespace(n, p, &found) || (p.empty() && found.empty())) return S_FALSE;
      *uri = Utf8ToBstr(found);
      return S_OK;
    }
    for (auto c = contexts_.rbegin(); c != contexts_.rend(); ++c) {
      for (auto& d : *c) {
        if (d.first == p) {
          *uri = Utf8ToBstr(d.second);
          return S_OK;
        }
      }
    }
    return S_FALSE;
  }

 private:
  using Context = std::vector<std::pair<std::string, std::string>>;

  // Keeps prefixes unique within one context: a repeated declaration overwrites the URI and keeps
  // its place in the list.
  static void Declare(Context* c, const std::string& prefix, const std::string& uri) {
    for (auto& d : *c) {
      if (d.first == prefix) {
        d.second = uri;
        return;
      }
    }
    c->emplace_back(prefix, uri);
  }

  std::vector<Context> contexts_;
};

cvx::com::ClassObject<NamespaceManagerObj> g_factory;

HRESULT GetNamespaceManagerClass(REFIID riid, void** ppv) { return g_factory.QueryInterface(riid, ppv); }

// Runs during static initialization, so the class is registered without a call from elsewhere;
// g_factory stands above it and is constructed first.
[[maybe_unused]] const bool g_namespaceManagerRegistered = [] {
  cvx::com::RegisterSystemClass(CLSID_MXNamespaceManager60, &GetNamespaceManagerClass);
  return true;
}();

}  // namespace
}  // namespace cvx::xml
