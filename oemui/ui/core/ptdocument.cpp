// The print-ticket document object: element lookup by qualified name,
// creation with declared prefixes, typed values and the diagnostic save.
#include "oemui/ui/core/ptdocument.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/com/stream.h"

namespace {

// A BSTR owned for the length of a scope.
class Bstr {
 public:
  Bstr() = default;
  // A null text stays a null BSTR. Text() gives an empty string for both null and empty, so a
  // caller that must tell them apart tests Get().
  explicit Bstr(LPCWSTR psz) : m_b(psz != nullptr ? SysAllocString(psz) : nullptr) {}
  ~Bstr() { SysFreeString(m_b); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  // For passing as an out parameter. The string held so far is freed first, so one object can be
  // filled repeatedly, but a pointer taken earlier with Get() is dead after this call.
  BSTR* Out() {
    SysFreeString(m_b);
    m_b = nullptr;
    return &m_b;
  }
  BSTR Get() const { return m_b; }
  // Hands the string to the caller, who then has to free it; the destructor finds null and frees
  // nothing.
  BSTR Detach() {
    BSTR b = m_b;
    m_b = nullptr;
    return b;
  }
  std::u16string Text() const { return m_b != nullptr ? std::u16string(m_b, SysStringLen(m_b)) : std::u16string(); }

 private:
  BSTR m_b = nullptr;
};

template <class T>
void SafeRelease(T*& p) {
  if (p != nullptr) p->Release();
  p = nullptr;
}

// The variant only borrows the string. The Bstr it came from still frees it, so VariantClear must
// not be called on the result.
VARIANT BstrVariant(BSTR b) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = b;
  return v;
}

VARIANT IntVariant(LONG l) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = l;
  return v;
}

// Measured up to 10000 characters.
size_t BoundedLength(LPCWSTR psz) {
  // Stops at the terminator or at 10000, whichever comes first, so a longer name is cut by the
  // caller. The pointer must not be null.
  size_t n = 0;
  while (n < 10000 && psz[n] != 0) n++;
  return n;
}

// Indexed by the CV_PT_ type number after the range check in HAddTypedValue, so the order here has
// to follow those constants.
const LPCWSTR kTypeNames[] = {u"string", u"integer", u"boolean"};

}  // namespace

CCVPTDocument::~CCVPTDocument() { VDetach(); }

// Binds the object to a document, dropping an earlier one first. The document gets a reference of
// its own; the helper is used only during the call, to create the namespace manager. A document
// without a root element is refused, because the other methods use m_pRoot without testing it once
// m_fAttached is set.
BOOL CCVPTDocument::BAttach(IXMLDOMDocument2* pDoc, IPrintCoreHelper* pHelper) {
  if (pDoc == nullptr || pHelper == nullptr) return FALSE;
  VDetach();
  m_pDoc = pDoc;
  m_pDoc->AddRef();
  if (FAILED(pHelper->CreateInstanceOfMSXMLObject(CLSID_MXNamespaceManager60, nullptr, 0, IID_IMXNamespaceManager,
                                                  reinterpret_cast<void**>(&m_pNsManager))) ||
      m_pNsManager == nullptr || m_pDoc->get_documentElement(&m_pRoot) != S_OK || m_pRoot == nullptr) {
    // Releases whatever was obtained before the failure, so a failed attach leaves the object
    // detached, not half filled.
    VDetach();
    return FALSE;
  }
  m_fAttached = TRUE;
  return TRUE;
}

// May be called repeatedly: SafeRelease skips null pointers and clears the ones it releases.
// BAttach, its failure path and the destructor all rely on that.
void CCVPTDocument::VDetach() {
  m_fAttached = FALSE;
  SafeRelease(m_pRoot);
  SafeRelease(m_pNsManager);
  SafeRelease(m_pDoc);
}

// ---- names and prefixes

HRESULT CCVPTDocument::HGetLocalName(LPCWSTR pszQName, BSTR* pbstrOut) {
  // Cuts after the first colon: "psk:DisplayName" gives "DisplayName", and a name without a colon
  // comes back whole. The caller frees the result.
  if (pszQName == nullptr || pbstrOut == nullptr) return E_INVALIDARG;
  const WCHAR* pColon = pszQName;
  while (*pColon != 0 && *pColon != u':') pColon++;
  *pbstrOut = SysAllocString(*pColon == u':' ? pColon + 1 : pszQName);
  return *pbstrOut != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Resolves the prefix of a qualified name as it is bound at pContext; a name without a colon is
// looked up with the empty prefix. An unbound prefix is no error: the result is S_OK with a null
// string, so callers have to test the string as well as the code.
HRESULT CCVPTDocument::HGetNamespaceOfQName(IXMLDOMNode* pContext, LPCWSTR pszQName, BSTR* pbstrOut) {
  if (!m_fAttached || pContext == nullptr || pszQName == nullptr || pbstrOut == nullptr) return E_INVALIDARG;
  *pbstrOut = nullptr;
  std::u16string q(pszQName);
  size_t colon = q.find(u':');
  std::u16string prefix = colon == std::u16string::npos ? std::u16string() : q.substr(0, colon);
  // The node's bindings are pushed only for this one lookup. The pop comes before the result is
  // judged, so that a failed lookup does not leave the context on the manager's stack for later
  // calls.
  HRESULT hr = m_pNsManager->pushNodeContext(pContext, VARIANT_TRUE);
  if (FAILED(hr)) return hr;
  hr = m_pNsManager->getURI(prefix.c_str(), nullptr, pbstrOut);
  m_pNsManager->popContext();
  if (hr == S_FALSE) *pbstrOut = nullptr;  // the prefix is not bound
  return SUCCEEDED(hr) ? S_OK : hr;
}

// Looks up a prefix already bound to the namespace at pContext and takes the first when there are
// several. S_FALSE means none is bound, which HMakeQualifiedName takes as its cue to declare one.
// pbstrOut may be null when only the existence matters.
HRESULT CCVPTDocument::HGetPrefix(IXMLDOMNode* pContext, LPCWSTR pszNs, BSTR* pbstrOut) {
  if (!m_fAttached || pContext == nullptr || pszNs == nullptr) return E_INVALIDARG;
  if (pbstrOut != nullptr) *pbstrOut = nullptr;
  HRESULT hr = m_pNsManager->pushNodeContext(pContext, VARIANT_TRUE);
  if (FAILED(hr)) return hr;
  IMXNamespacePrefixes* pList = nullptr;
  hr = m_pNsManager->getPrefixes(pszNs, &pList);
  m_pNsManager->popContext();
  if (FAILED(hr)) return hr;
  LONG c = 0;
  pList->get_length(&c);
  if (c == 0) {
    pList->Release();
    return S_FALSE;
  }
  BSTR b = nullptr;
  hr = pList->get_item(0, &b);
  pList->Release();
  if (FAILED(hr)) return hr;
  if (pbstrOut != nullptr)
    *pbstrOut = b;
  else
    SysFreeString(b);
  return S_OK;
}

// Binds a namespace to a new prefix on the root element, whatever pContext is, so that elements
// anywhere below can use it. The preferred prefix is taken if the root has it free, otherwise a
// numbered one is made.
HRESULT CCVPTDocument::HDeclareNamespace(IXMLDOMNode* pContext, LPCWSTR pszNs, LPCWSTR pszPreferred,
                                         BSTR* pbstrPrefix) {
  if (!m_fAttached || pContext == nullptr || pszNs == nullptr || pbstrPrefix == nullptr) return E_INVALIDARG;
  *pbstrPrefix = nullptr;
  // the first prefix the root does not bind yet
  auto isFree = [&](const std::u16string& prefix) {
    Bstr uri;
    HRESULT hr = m_pNsManager->getURI(prefix.c_str(), m_pRoot, uri.Out());
    // Only S_FALSE, "not bound", counts as free. A lookup that fails is treated as taken, so an
    // error cannot lead to a prefix being bound twice.
    return hr == S_FALSE;
  };
  std::u16string prefix;
  if (pszPreferred != nullptr && *pszPreferred != 0 && isFree(pszPreferred)) prefix = pszPreferred;
  while (prefix.empty()) {
    // Bounds the search and keeps the number within four hex digits: counter 10 gives "ns000A",
    // and the highest one tried is 65534, "nsFFFE". The counter is not reset here, so the next
    // call goes on from where this one stopped.
    if (m_dwPrefixCounter >= 65535) return E_FAIL;
    WCHAR sz[16];
    wsprintfW(sz, u"ns%.4X", m_dwPrefixCounter++);
    if (isFree(sz)) prefix = sz;
  }
  std::u16string attr = u"xmlns:" + prefix;
  HRESULT hr = HAddAttribute(m_pRoot, attr.c_str(), u"", pszNs, nullptr);
  if (FAILED(hr)) return hr;
  m_pNsManager->declarePrefix(prefix.c_str(), pszNs);
  *pbstrPrefix = SysAllocString(prefix.c_str());
  return *pbstrPrefix != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Builds the "prefix:local" text for a name in the given namespace. A prefix in scope at pContext
// is reused; if there is none, one is declared on the root, so this call can change the document
// even though it only returns a string.
HRESULT CCVPTDocument::HMakeQualifiedName(IXMLDOMNode* pContext, LPCWSTR pszNs, LPCWSTR pszLocal, BSTR* pbstrOut) {
  if (!m_fAttached || pContext == nullptr || pszNs == nullptr || pszLocal == nullptr || pbstrOut == nullptr)
    return E_INVALIDARG;
  *pbstrOut = nullptr;
  Bstr prefix;
  HRESULT hr = HGetPrefix(pContext, pszNs, prefix.Out());
  if (hr == S_FALSE) {
    // Two namespaces have a prefix they would like to get; for others the null preference makes
    // HDeclareNamespace go straight to the numbered ones.
    LPCWSTR pszPreferred = nullptr;
    if (std::u16string(pszNs) == CV_PT_NS_BPE) pszPreferred = u"bpe";
    if (std::u16string(pszNs) == CV_PT_NS_CSP) pszPreferred = u"csp";
    hr = HDeclareNamespace(pContext, pszNs, pszPreferred, prefix.Out());
  }
  if (FAILED(hr)) return hr;
  std::u16string local(pszLocal, BoundedLength(pszLocal));
  std::u16string p = prefix.Text().substr(0, 10000);
  // "psk" and "DisplayName" give "psk:DisplayName"; an empty prefix leaves the local name bare,
  // without a leading colon.
  std::u16string q = p.empty() ? local : p + u":" + local;
  *pbstrOut = SysAllocString(q.c_str());
  return *pbstrOut != nullptr ? S_OK : E_OUTOFMEMORY;
}

// ---- creating

HRESULT CCVPTDocument::HCreateElement(IXMLDOMNode* pParent, LPCWSTR pszLocal, LPCWSTR pszNs, IXMLDOMElement** ppOut) {
  if (!m_fAttached || pParent == nullptr || pszLocal == nullptr || pszNs == nullptr || ppOut == nullptr)
    return E_INVALIDARG;
  *ppOut = nullptr;
  Bstr qname;
  HRESULT hr = HMakeQualifiedName(pParent, pszNs, pszLocal, qname.Out());
  if (FAILED(hr)) return hr;
  Bstr uri(pszNs);
  IXMLDOMNode* pNode = nullptr;
  hr = m_pDoc->createNode(IntVariant(NODE_ELEMENT), qname.Get(), uri.Get(), &pNode);
  if (FAILED(hr)) return hr;
  IXMLDOMNode* pAdded = nullptr;
  hr = pParent->appendChild(pNode, &pAdded);
  if (SUCCEEDED(hr) && pAdded != nullptr)
    hr = pAdded->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(ppOut));
  SafeRelease(pAdded);
  pNode->Release();
  return hr;
}

// Sets an attribute through a node created with an explicit namespace. pszName is used as given,
// so a prefix in it must already be the right one. The node is created by pDoc or, when that is
// null, by the attached document; m_fAttached is not asked, only that one of the two exists.
HRESULT CCVPTDocument::HAddAttribute(IXMLDOMElement* pElement, LPCWSTR pszName, LPCWSTR pszNsUri, LPCWSTR pszValue,
                                     IXMLDOMDocument* pDoc) {
  if (pElement == nullptr || pszName == nullptr || pszNsUri == nullptr || pszValue == nullptr) return E_INVALIDARG;
  IXMLDOMDocument* pUse = pDoc != nullptr ? pDoc : m_pDoc;
  if (pUse == nullptr) return E_INVALIDARG;
  Bstr name(pszName), uri(pszNsUri), value(pszValue);
  IXMLDOMNode* pNode = nullptr;
  HRESULT hr = pUse->createNode(IntVariant(NODE_ATTRIBUTE), name.Get(), uri.Get(), &pNode);
  if (FAILED(hr)) return hr;
  IXMLDOMAttribute* pAttr = nullptr;
  hr = pNode->QueryInterface(IID_IXMLDOMAttribute, reinterpret_cast<void**>(&pAttr));
  if (SUCCEEDED(hr)) hr = pAttr->put_value(BstrVariant(value.Get()));
  if (SUCCEEDED(hr)) hr = pElement->setAttributeNode(pAttr, nullptr);
  SafeRelease(pAttr);
  pNode->Release();
  return hr;
}

// Sets the attribute by plain name, without a namespace, and overwrites the value if the attribute
// is already there. BSetPageMediaSizeOption uses it to rename an existing option.
HRESULT CCVPTDocument::HSetAttribute(IXMLDOMElement* pElement, LPCWSTR pszName, LPCWSTR pszText) {
  if (pElement == nullptr || pszText == nullptr || pszName == nullptr) return E_FAIL;
  Bstr name(pszName), text(pszText);
  return pElement->setAttribute(name.Get(), BstrVariant(text.Get()));
}

// Common base of the HAdd methods: a Print Schema framework element with an optional "name"
// attribute. A null pszName gives an element without that attribute, as Value elements need; a
// name without its namespace is refused before anything is created. On success the caller owns the
// reference in ppOut, on failure it is null.
HRESULT CCVPTDocument::HAddNamed(IXMLDOMNode* pParent, LPCWSTR pszElement, LPCWSTR pszNameNs, LPCWSTR pszName,
                                 IXMLDOMElement** ppOut) {
  if (ppOut == nullptr) return E_INVALIDARG;
  *ppOut = nullptr;
  if (pszName != nullptr && pszNameNs == nullptr) return E_INVALIDARG;
  IXMLDOMElement* pEl = nullptr;
  HRESULT hr = HCreateElement(pParent, pszElement, CV_PT_NS_PSF, &pEl);
  if (FAILED(hr)) return hr;
  if (pszName != nullptr) {
    Bstr qname;
    // Done after the element has been appended, because the prefix search starts at the element
    // and has to reach the declarations on its ancestors.
    hr = HMakeQualifiedName(pEl, pszNameNs, pszName, qname.Out());
    if (SUCCEEDED(hr)) hr = HAddAttribute(pEl, u"name", CV_PT_NS_PSF, qname.Get(), nullptr);
  }
  if (FAILED(hr)) {
    pEl->Release();
    return hr;
  }
  *ppOut = pEl;
  return S_OK;
}

// A null parent means the root element, where the top-level features of a ticket stand.
HRESULT CCVPTDocument::HAddFeature(IXMLDOMNode* pParent, LPCWSTR pszNameNs, LPCWSTR pszName, IXMLDOMElement** ppOut) {
  if (!m_fAttached || pszName == nullptr) return E_INVALIDARG;
  return HAddNamed(pParent != nullptr ? pParent : m_pRoot, u"Feature", pszNameNs, pszName, ppOut);
}

HRESULT CCVPTDocument::HAddOption(IXMLDOMNode* pParent, LPCWSTR pszNameNs, LPCWSTR pszName, IXMLDOMElement** ppOut) {
  return HAddNamed(pParent, u"Option", pszNameNs, pszName, ppOut);
}

HRESULT CCVPTDocument::HAddProperty(IXMLDOMNode* pParent, LPCWSTR pszNameNs, LPCWSTR pszName, IXMLDOMElement** ppOut,
                                    BOOL fRootWhenNull) {
  // Without fRootWhenNull a null parent goes on to HCreateElement, which refuses it, so a property
  // is not put at the root by accident.
  if (pParent == nullptr && fRootWhenNull) pParent = m_pRoot;
  return HAddNamed(pParent, u"Property", pszNameNs, pszName, ppOut);
}

HRESULT CCVPTDocument::HAddScoredProperty(IXMLDOMNode* pParent, LPCWSTR pszNameNs, LPCWSTR pszName,
                                          IXMLDOMElement** ppOut) {
  return HAddNamed(pParent, u"ScoredProperty", pszNameNs, pszName, ppOut);
}

HRESULT CCVPTDocument::HAddValue(IXMLDOMNode* pParent, LPCWSTR pszNameNs, LPCWSTR pszName, IXMLDOMElement** ppOut) {
  return HAddNamed(pParent, u"Value", pszNameNs, pszName, ppOut);
}

// With a namespace the text is itself a qualified name: the psk namespace and "PickOne" become,
// say, "psk:PickOne", with the prefix declared if necessary. With a null namespace the text is
// stored literally.
HRESULT CCVPTDocument::HAppendText(IXMLDOMElement* pElement, LPCWSTR pszNs, LPCWSTR pszText) {
  if (!m_fAttached || pElement == nullptr || pszText == nullptr) return E_INVALIDARG;
  Bstr text;
  HRESULT hr = S_OK;
  if (pszNs != nullptr)
    hr = HMakeQualifiedName(pElement, pszNs, pszText, text.Out());
  else
    *text.Out() = SysAllocString(pszText);
  if (FAILED(hr)) return hr;
  IXMLDOMText* pText = nullptr;
  hr = m_pDoc->createTextNode(text.Get(), &pText);
  if (FAILED(hr)) return hr;
  IXMLDOMNode* pAdded = nullptr;
  hr = pElement->appendChild(pText, &pAdded);
  SafeRelease(pAdded);
  pText->Release();
  return hr;
}

// Adds a Value element with an xsi:type attribute and the text, for example type "xsd:integer"
// with text "210000". Both prefixes are looked up or declared, so the actual ones may differ. The
// text is not checked against the type.
HRESULT CCVPTDocument::HAddTypedValue(IXMLDOMNode* pParent, LPCWSTR pszText, int iType) {
  IXMLDOMElement* pValue = nullptr;
  HRESULT hr = HAddValue(pParent, nullptr, nullptr, &pValue);
  if (FAILED(hr)) return hr;
  if (iType < CV_PT_STRING || iType > CV_PT_BOOLEAN) {
    pValue->Release();
    return E_INVALIDARG;
  }
  Bstr attrName, typeName;
  hr = HMakeQualifiedName(pValue, CV_PT_NS_XSI, u"type", attrName.Out());
  if (SUCCEEDED(hr)) hr = HMakeQualifiedName(pValue, CV_PT_NS_XSD, kTypeNames[iType], typeName.Out());
  if (SUCCEEDED(hr)) hr = HAddAttribute(pValue, attrName.Get(), CV_PT_NS_XSI, typeName.Get(), nullptr);
  if (SUCCEEDED(hr)) hr = HAppendText(pValue, nullptr, pszText);
  pValue->Release();
  return hr;
}

HRESULT CCVPTDocument::HAddTypedProperty(IXMLDOMNode* pParent, LPCWSTR pszNameNs, LPCWSTR pszName, LPCWSTR pszText,
                                         int iType, BOOL fSkip) {
  // S_FALSE passes SUCCEEDED, so a skipped property does not stop a caller's chain of steps.
  if (fSkip) return S_FALSE;
  IXMLDOMElement* pProperty = nullptr;
  HRESULT hr = HAddProperty(pParent, pszNameNs, pszName, &pProperty, FALSE);
  if (FAILED(hr)) return hr;
  hr = HAddTypedValue(pProperty, pszText, iType);
  pProperty->Release();
  return hr;
}

// ---- finding

HRESULT CCVPTDocument::HIsElement(IXMLDOMNode* pNode, LPCWSTR pszNs, LPCWSTR pszLocal) {
  if (!m_fAttached || pNode == nullptr || pszNs == nullptr || pszLocal == nullptr) return E_FAIL;
  DOMNodeType type = NODE_INVALID;
  pNode->get_nodeType(&type);
  if (type != NODE_ELEMENT) return S_FALSE;
  Bstr uri, base;
  pNode->get_namespaceURI(uri.Out());
  pNode->get_baseName(base.Out());
  return uri.Text() == pszNs && base.Text() == pszLocal ? S_OK : S_FALSE;
}

// Splits the element's "name" attribute into namespace and local part, with the prefix resolved at
// the element itself. S_FALSE means there is no such attribute. With S_OK the namespace may still
// be null, when the prefix is not bound; the caller frees both strings.
HRESULT CCVPTDocument::HGetNameAttribute(IXMLDOMNode* pElement, BSTR* pbstrNs, BSTR* pbstrLocal) {
  if (!m_fAttached || pElement == nullptr || pbstrNs == nullptr || pbstrLocal == nullptr) return E_INVALIDARG;
  *pbstrNs = nullptr;
  *pbstrLocal = nullptr;
  IXMLDOMElement* pEl = nullptr;
  if (FAILED(pElement->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&pEl)))) return E_INVALIDARG;
  Bstr attr(u"name");
  VARIANT v;
  VariantInit(&v);
  HRESULT hr = pEl->getAttribute(attr.Get(), &v);
  pEl->Release();
  if (hr != S_OK || v.vt != VT_BSTR) {
    VariantClear(&v);
    return FAILED(hr) ? hr : S_FALSE;
  }
  hr = HGetNamespaceOfQName(pElement, v.bstrVal, pbstrNs);
  if (SUCCEEDED(hr)) hr = HGetLocalName(v.bstrVal, pbstrLocal);
  VariantClear(&v);
  // Both strings are given back or neither, so a caller has nothing to free after a failure.
  if (FAILED(hr)) {
    SysFreeString(*pbstrNs);
    SysFreeString(*pbstrLocal);
    *pbstrNs = nullptr;
    *pbstrLocal = nullptr;
  }
  return hr;
}

namespace {

// The first child of `pParent` that `match` takes, as an element; S_FALSE
// when none does.
template <class Match>
HRESULT FirstChildWhere(IXMLDOMNode* pParent, Match match, IXMLDOMElement** ppOut) {
  IXMLDOMNode* pChild = nullptr;
  pParent->get_firstChild(&pChild);
  while (pChild != nullptr) {
    if (match(pChild)) {
      // The loop holds one reference to the current child. QueryInterface takes a separate one for
      // the caller before the loop's own is released.
      HRESULT hr = pChild->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(ppOut));
      pChild->Release();
      return hr;
    }
    IXMLDOMNode* pNext = nullptr;
    pChild->get_nextSibling(&pNext);
    pChild->Release();
    pChild = pNext;
  }
  return S_FALSE;
}

}  // namespace

// Finds a direct child by element name and by the meaning of its "name" attribute; it does not
// descend further. Namespaces are compared, not prefixes, so "a:PageMediaSize" and
// "psk:PageMediaSize" match alike if both prefixes are bound to the same URI. S_FALSE with a null
// ppOut means not found.
HRESULT CCVPTDocument::HFindNamedChild(IXMLDOMNode* pParent, LPCWSTR pszElementNs, LPCWSTR pszElement,
                                       LPCWSTR pszNameNs, LPCWSTR pszName, IXMLDOMElement** ppOut) {
  if (!m_fAttached || pParent == nullptr || pszElementNs == nullptr || pszElement == nullptr || pszNameNs == nullptr ||
      pszName == nullptr || ppOut == nullptr)
    return E_INVALIDARG;
  *ppOut = nullptr;
  return FirstChildWhere(
      pParent,
      [&](IXMLDOMNode* pChild) {
        if (HIsElement(pChild, pszElementNs, pszElement) != S_OK) return false;
        Bstr ns, local;
        return HGetNameAttribute(pChild, ns.Out(), local.Out()) == S_OK && ns.Get() != nullptr &&
               ns.Text() == pszNameNs && local.Text() == pszName;
      },
      ppOut);
}

HRESULT CCVPTDocument::HFindFirstChild(IXMLDOMNode* pParent, LPCWSTR pszElementNs, LPCWSTR pszElement,
                                       IXMLDOMElement** ppOut) {
  if (!m_fAttached || pParent == nullptr || pszElementNs == nullptr || pszElement == nullptr || ppOut == nullptr)
    return E_INVALIDARG;
  *ppOut = nullptr;
  return FirstChildWhere(
      pParent, [&](IXMLDOMNode* pChild) { return HIsElement(pChild, pszElementNs, pszElement) == S_OK; }, ppOut);
}

// Looks for a framework element, below the root when pParent is null. HFindFirstOption goes
// through HFindFirstChild instead and so needs a real parent.
HRESULT CCVPTDocument::HFindChild(IXMLDOMNode* pParent, LPCWSTR pszPsfElement, LPCWSTR pszNameNs, LPCWSTR pszName,
                                  IXMLDOMElement** ppOut) {
  return HFindNamedChild(pParent != nullptr ? pParent : m_pRoot, CV_PT_NS_PSF, pszPsfElement, pszNameNs, pszName,
                         ppOut);
}

HRESULT CCVPTDocument::HFindFeature(IXMLDOMNode* pParent, LPCWSTR pszNameNs, LPCWSTR pszName, IXMLDOMElement** ppOut) {
  return HFindChild(pParent, u"Feature", pszNameNs, pszName, ppOut);
}

HRESULT CCVPTDocument::HFindOption(IXMLDOMNode* pParent, LPCWSTR pszNameNs, LPCWSTR pszName, IXMLDOMElement** ppOut) {
  return HFindChild(pParent, u"Option", pszNameNs, pszName, ppOut);
}

HRESULT CCVPTDocument::HFindFirstOption(IXMLDOMNode* pFeature, IXMLDOMElement** ppOut) {
  return HFindFirstChild(pFeature, CV_PT_NS_PSF, u"Option", ppOut);
}

// ---- changing

HRESULT CCVPTDocument::HRemoveChild(IXMLDOMNode* pParent, IXMLDOMNode* pChild) {
  if (!m_fAttached || pChild == nullptr) return E_INVALIDARG;
  IXMLDOMNode* pFrom = pParent != nullptr ? pParent : m_pRoot;
  IXMLDOMNode* pOld = nullptr;
  HRESULT hr = pFrom->removeChild(pChild, &pOld);
  SafeRelease(pOld);
  return hr;
}

// Goes two levels down by position, element to first child to its first child, and replaces the
// text there. It fits the Property or ScoredProperty, Value, text nesting that HAddTypedValue
// builds. The element names are not checked, and an empty Value gives E_FAIL because there is no
// text node to change.
HRESULT CCVPTDocument::HReplaceValueText(IXMLDOMNode* pElement, LPCWSTR pszText) {
  IXMLDOMNode* pValue = nullptr;
  HRESULT hr = pElement->get_firstChild(&pValue);
  if (hr != S_OK || pValue == nullptr) return hr == S_OK ? E_FAIL : hr;
  IXMLDOMNode* pText = nullptr;
  hr = pValue->get_firstChild(&pText);
  if (hr == S_OK && pText != nullptr) {
    Bstr text(pszText);
    hr = pText->put_text(text.Get());
  } else {
    hr = E_FAIL;
  }
  SafeRelease(pText);
  pValue->Release();
  return hr;
}

HRESULT CCVPTDocument::HSetDisplayName(IXMLDOMElement* pElement, LPCWSTR pszText) {
  if (!m_fAttached || pElement == nullptr || pszText == nullptr) return E_INVALIDARG;
  IXMLDOMElement* pProperty = nullptr;
  HRESULT hr = HFindNamedChild(pElement, CV_PT_NS_PSF, u"Property", CV_PT_NS_PSK, u"DisplayName", &pProperty);
  // An element without a DisplayName property gives S_FALSE and stays unchanged; none is added.
  if (hr != S_OK) return hr;
  hr = HReplaceValueText(pProperty, pszText);
  pProperty->Release();
  return hr;
}

// Adds a feature at the root with up to three parts: a property whose value is the qualified name
// PickOne, one option, and inside it a scored property with a typed value. The first is left out
// with fNoProperty or without its names, the last unless namespace, name and value are all given.
BOOL CCVPTDocument::BAddPrivateFeature(LPCWSTR pszFeatureNs, LPCWSTR pszFeature, LPCWSTR pszOptionNs,
                                       LPCWSTR pszOption, LPCWSTR pszPropertyNs, LPCWSTR pszProperty,
                                       LPCWSTR pszScoredNs, LPCWSTR pszScored, LPCWSTR pszValue, int iType,
                                       BOOL fNoProperty) {
  if (!m_fAttached || pszFeatureNs == nullptr || pszFeature == nullptr) return FALSE;
  IXMLDOMElement* pFeature = nullptr;
  if (FAILED(HAddFeature(nullptr, pszFeatureNs, pszFeature, &pFeature))) return FALSE;
  BOOL fOk = TRUE;
  if (!fNoProperty && pszPropertyNs != nullptr && pszProperty != nullptr) {
    IXMLDOMElement* pProperty = nullptr;
    IXMLDOMElement* pValue = nullptr;
    Bstr typeAttr, qnameType;
    // Each step needs the node or name made by the one before it, and the chain ends at the first
    // failure. The pointers start as null, so the releases below fit wherever it stopped.
    fOk = SUCCEEDED(HAddProperty(pFeature, pszPropertyNs, pszProperty, &pProperty, FALSE)) &&
          SUCCEEDED(HAddValue(pProperty, nullptr, nullptr, &pValue)) &&
          SUCCEEDED(HMakeQualifiedName(pValue, CV_PT_NS_XSI, u"type", typeAttr.Out())) &&
          SUCCEEDED(HMakeQualifiedName(pValue, CV_PT_NS_XSD, u"QName", qnameType.Out())) &&
          SUCCEEDED(HAddAttribute(pValue, typeAttr.Get(), CV_PT_NS_XSI, qnameType.Get(), nullptr)) &&
          SUCCEEDED(HAppendText(pValue, CV_PT_NS_PSK, u"PickOne"));
    SafeRelease(pValue);
    SafeRelease(pProperty);
  }
  IXMLDOMElement* pOption = nullptr;
  // An option without a name is allowed and gets no "name" attribute; a named one needs
  // pszOptionNs, or HAddNamed refuses it.
  if (fOk) fOk = SUCCEEDED(HAddOption(pFeature, pszOption != nullptr ? pszOptionNs : nullptr, pszOption, &pOption));
  if (fOk && pszScoredNs != nullptr && pszScored != nullptr && pszValue != nullptr) {
    IXMLDOMElement* pScored = nullptr;
    fOk = SUCCEEDED(HAddScoredProperty(pOption, pszScoredNs, pszScored, &pScored)) &&
          SUCCEEDED(HAddTypedValue(pScored, pszValue, iType));
    SafeRelease(pScored);
  }
  SafeRelease(pOption);
  pFeature->Release();
  return fOk;
}

// Removes the features directly below the root whose name lies in the given namespace; nested
// features are not visited. TRUE means the walk was made, also when nothing matched.
BOOL CCVPTDocument::BRemoveNamespaceFeatures(LPCWSTR pszNs) {
  if (!m_fAttached || pszNs == nullptr) return FALSE;
  IXMLDOMNode* pChild = nullptr;
  m_pRoot->get_firstChild(&pChild);
  while (pChild != nullptr) {
    IXMLDOMNode* pNext = nullptr;
    // Fetched before the removal, because a node taken out of the tree no longer has a next
    // sibling to continue from.
    pChild->get_nextSibling(&pNext);
    if (HIsElement(pChild, CV_PT_NS_PSF, u"Feature") == S_OK) {
      Bstr ns, local;
      if (HGetNameAttribute(pChild, ns.Out(), local.Out()) == S_OK && ns.Get() != nullptr && ns.Text() == pszNs)
        HRemoveChild(m_pRoot, pChild);
    }
    pChild->Release();
    pChild = pNext;
  }
  return TRUE;
}

// Adds an option to the PageMediaSize feature, which must already exist, as in a capabilities
// document. The option is named in the private namespace, marked as constrained by nothing
// (psk:None), and carries width, height and display name. Sizes come as text and are stored as
// integers without conversion.
HRESULT CCVPTDocument::HAddPageMediaSizeOption(LPCWSTR pszOption, LPCWSTR pszWidth, LPCWSTR pszHeight,
                                               LPCWSTR pszDisplayName) {
  if (!m_fAttached || pszOption == nullptr || pszWidth == nullptr || pszHeight == nullptr ||
      pszDisplayName == nullptr)
    return E_INVALIDARG;
  IXMLDOMElement* pFeature = nullptr;
  if (HFindFeature(nullptr, CV_PT_NS_PSK, u"PageMediaSize", &pFeature) != S_OK) return E_FAIL;
  IXMLDOMElement* pOption = nullptr;
  IXMLDOMElement* pWidth = nullptr;
  IXMLDOMElement* pHeight = nullptr;
  Bstr none;
  bool ok = SUCCEEDED(HAddOption(pFeature, CV_PT_NS_PRIVATE, pszOption, &pOption)) &&
            SUCCEEDED(HMakeQualifiedName(pOption, CV_PT_NS_PSK, u"None", none.Out())) &&
            SUCCEEDED(HAddAttribute(pOption, u"constrained", CV_PT_NS_PSF, none.Get(), nullptr)) &&
            SUCCEEDED(HAddScoredProperty(pOption, CV_PT_NS_PSK, u"MediaSizeWidth", &pWidth)) &&
            SUCCEEDED(HAddTypedValue(pWidth, pszWidth, CV_PT_INTEGER)) &&
            SUCCEEDED(HAddScoredProperty(pOption, CV_PT_NS_PSK, u"MediaSizeHeight", &pHeight)) &&
            SUCCEEDED(HAddTypedValue(pHeight, pszHeight, CV_PT_INTEGER)) &&
            SUCCEEDED(HAddTypedProperty(pOption, CV_PT_NS_PSK, u"DisplayName", pszDisplayName, CV_PT_STRING, FALSE));
  SafeRelease(pHeight);
  SafeRelease(pWidth);
  SafeRelease(pOption);
  pFeature->Release();
  return ok ? S_OK : E_FAIL;
}

// Changes the first option of the existing PageMediaSize feature in place: its name, then the two
// size values. Nothing missing is created, so the option and both scored properties with their
// texts must be there. The option name is written as given, so its prefix must already be bound in
// the document.
BOOL CCVPTDocument::BSetPageMediaSizeOption(LPCWSTR pszQualifiedOption, LONG lWidth, LONG lHeight) {
  if (!m_fAttached || pszQualifiedOption == nullptr) return FALSE;
  // Room for the longest value, "-2147483648", which takes 12 characters with its terminator.
  WCHAR szWidth[16], szHeight[16];
  wsprintfW(szWidth, u"%d", lWidth);
  wsprintfW(szHeight, u"%d", lHeight);
  IXMLDOMElement* pFeature = nullptr;
  if (HFindFeature(nullptr, CV_PT_NS_PSK, u"PageMediaSize", &pFeature) != S_OK) return FALSE;
  IXMLDOMElement* pOption = nullptr;
  BOOL fOk = HFindFirstOption(pFeature, &pOption) == S_OK;
  if (fOk) fOk = SUCCEEDED(HSetAttribute(pOption, u"name", pszQualifiedOption));
  // Width first, then height, each found by name, so their order in the document does not matter.
  for (auto [pszName, pszText] : {std::pair{u"MediaSizeWidth", szWidth}, std::pair{u"MediaSizeHeight", szHeight}}) {
    if (!fOk) break;
    IXMLDOMElement* pScored = nullptr;
    fOk = HFindNamedChild(pOption, CV_PT_NS_PSF, u"ScoredProperty", CV_PT_NS_PSK, pszName, &pScored) == S_OK &&
          SUCCEEDED(HReplaceValueText(pScored, pszText));
    SafeRelease(pScored);
  }
  SafeRelease(pOption);
  pFeature->Release();
  return fOk;
}

// Lists the root's attributes, namespace declarations included. The list is emptied before the
// attached test, so old entries do not survive a FALSE; a root whose attributes cannot be fetched
// gives TRUE with an empty list.
BOOL CCVPTDocument::BCollectRootAttributes(std::vector<CVPTROOTATTRIBUTE>* pList) {
  if (pList == nullptr) return FALSE;
  pList->clear();
  if (!m_fAttached) return FALSE;
  IXMLDOMNamedNodeMap* pMap = nullptr;
  if (m_pRoot->get_attributes(&pMap) != S_OK || pMap == nullptr) return TRUE;
  LONG c = 0;
  pMap->get_length(&c);
  for (LONG i = 0; i < c; i++) {
    IXMLDOMNode* pAttr = nullptr;
    if (pMap->get_item(i, &pAttr) != S_OK || pAttr == nullptr) continue;
    Bstr prefix, base, name;
    pAttr->get_prefix(prefix.Out());
    pAttr->get_baseName(base.Out());
    VARIANT v;
    VariantInit(&v);
    pAttr->get_nodeValue(&v);
    CVPTROOTATTRIBUTE rec{};
    // Each text is cut to 255 characters and a terminator, so a longer namespace URI is recorded
    // shortened.
    lstrcpynW(rec.szPrefix, prefix.Text().c_str(), 256);
    lstrcpynW(rec.szLocalName, base.Text().c_str(), 256);
    if (v.vt == VT_BSTR && v.bstrVal != nullptr) lstrcpynW(rec.szValue, v.bstrVal, 256);
    // Goes by the local name alone: version="1" sets the flag with or without a prefix on the
    // attribute.
    rec.fVersion = base.Text() == u"version" ? 1 : 0;
    VariantClear(&v);
    pList->push_back(rec);
    pAttr->Release();
  }
  pMap->Release();
  return TRUE;
}

// Saves the document to a memory stream first and opens the file only when that worked, so a
// failed save leaves an existing file as it was. Otherwise the file is replaced.
BOOL CCVPTDocument::BDumpToFile(LPCWSTR pszPath) {
  if (!m_fAttached || pszPath == nullptr) return FALSE;
  IStream* pStream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &pStream)) || pStream == nullptr) return FALSE;
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UNKNOWN;
  v.punkVal = pStream;
  BOOL fOk = SUCCEEDED(m_pDoc->save(v));
  std::string bytes;
  if (fOk) {
    LARGE_INTEGER zero{};
    // Saving leaves the position at the end of the data; without going back to the start the loop
    // would read nothing.
    pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
    char buf[4096];
    ULONG cb = 0;
    while (SUCCEEDED(pStream->Read(buf, sizeof buf, &cb)) && cb > 0) bytes.append(buf, cb);
    // Keeps what stands before the first zero byte. When there is none, find returns npos and
    // substr keeps everything.
    bytes = bytes.substr(0, bytes.find('\0'));
  }
  pStream->Release();
  if (!fOk) return FALSE;
  HANDLE h = CreateFileW(pszPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  DWORD cbWritten = 0;
  // A short write counts as a failure too, though the partly written file stays on disk.
  fOk = WriteFile(h, bytes.data(), (DWORD)bytes.size(), &cbWritten, nullptr) && cbWritten == bytes.size();
  CloseHandle(h);
  return fOk;
}
