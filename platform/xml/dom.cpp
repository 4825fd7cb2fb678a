// The DOM objects: document, element, attribute, text and other nodes, node
// lists, attribute maps and the parse-error object, and the document class.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>

#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/files.h"
#include "platform/base/sync.h"
#include "platform/testing.h"
#include "platform/com/object.h"
#include "platform/xml/internal.h"

namespace cvx::xml {
namespace {

// Answers the NodeBase behind an object of this area; not counted.
// {5E0D1A00-4C3B-4F7E-9A21-6B8C0D2E3FF0}
constexpr IID IID_NodeBase = {0x5E0D1A00, 0x4C3B, 0x4F7E, {0x9A, 0x21, 0x6B, 0x8C, 0x0D, 0x2E, 0x3F, 0xF0}};

// Counts living objects through its constructor and destructor, so whatever derives from it is
// counted without code of its own. Copying is deleted because a copied object would be subtracted
// without having been added.
struct Counted {
  Counted() { ++g_liveObjects; }
  Counted(const Counted&) = delete;
  ~Counted() { --g_liveObjects; }
};

class DocumentObj;
// Makes a COM object for a place in the tree and returns it with one reference that the caller
// owns. A non-empty attr means the attribute of that name on n; otherwise n itself is meant.
IXMLDOMNode* Wrap(DocumentObj* doc, const StoreRef& store, pugi::xml_node n, const std::string& attr = {});
// These two are declared ahead of the class because the lists, maps and nodes below hold a
// document reference while DocumentObj is still an incomplete type.
void AddRefDoc(DocumentObj* doc);
void ReleaseDoc(DocumentObj* doc);

// Where a node object points: the owner element and a name for attributes.
struct NodeBase {
  // Shared ownership of the tree. The node handle below is a bare pointer into it, so an object
  // must keep its own store even after the document has moved on to another one by a new load.
  StoreRef store;
  pugi::xml_node node;
  // Empty for everything but attributes. An attribute is found again by name at each use instead
  // of by a stored handle, so it can be removed while this object lives, and users must cope with
  // finding none.
  std::string attr;
  // Counted by the nodes that Wrap makes; the document object points at itself here without a
  // count.
  DocumentObj* doc = nullptr;
  bool IsAttr() const { return !attr.empty(); }
};

// Answers a request for something that is absent: null with S_FALSE, which passes SUCCEEDED.
// Callers must check out for null before they come here.
template <class Out>
HRESULT GiveNull(Out** out) {
  *out = nullptr;
  return S_FALSE;
}

// Returns a new BSTR that the caller frees. A null BSTR is a valid empty string, so a null result
// counts as lack of memory when there was text to convert, and as success when there was none.
HRESULT GiveText(BSTR* out, std::string_view text) {
  if (!out) return E_INVALIDARG;
  *out = Utf8ToBstr(text);
  return *out || text.empty() ? S_OK : E_OUTOFMEMORY;
}

// Text of a VARIANT given as a value.
bool VariantText(const VARIANT& v, std::string* text) {
  // Large enough for any double: the shortest form takes at most 24 characters, as in
  // -2.2250738585072014e-308.
  char buf[64];
  switch (v.vt) {
    case VT_BSTR: *text = BstrToUtf8(v.bstrVal); return true;
    // Empty and null variants count as the empty string, so setting an attribute to VT_NULL leaves
    // it present with the value "" instead of failing.
    case VT_EMPTY:
    case VT_NULL: text->clear(); return true;
    // VARIANT_TRUE is -1, so a boolean is written as a word and not as its number.
    case VT_BOOL: *text = v.boolVal ? "true" : "false"; return true;
    case VT_I1: *text = std::to_string(v.cVal); return true;
    case VT_UI1: *text = std::to_string(v.bVal); return true;
    case VT_I2: *text = std::to_string(v.iVal); return true;
    case VT_UI2: *text = std::to_string(v.uiVal); return true;
    case VT_I4: *text = std::to_string(v.lVal); return true;
    case VT_UI4: *text = std::to_string(v.ulVal); return true;
    case VT_INT: *text = std::to_string(v.intVal); return true;
    case VT_UINT: *text = std::to_string(v.uintVal); return true;
    case VT_I8: *text = std::to_string(v.llVal); return true;
    case VT_UI8: *text = std::to_string(v.ullVal); return true;
    case VT_R4:
    case VT_R8: {
      double d = v.vt == VT_R4 ? v.fltVal : v.dblVal;
      // to_chars gives the shortest text that reads back as the same double and ignores the
      // locale, so 0.5 becomes 0.5 everywhere and the decimal sign cannot turn into a comma.
      auto r = std::to_chars(buf, buf + sizeof buf, d);
      *text = std::string(buf, r.ptr);
      return true;
    }
    // A reference to another variant is followed by recursion; a null reference is refused. Other
    // by-reference types end in the default branch and give false, with text left as it was.
    case VT_BYREF | VT_VARIANT: return v.pvarVal && VariantText(*v.pvarVal, text);
    default: return false;
  }
}

// VariantInit overwrites the variant without freeing what it held, so out is a pure output: a
// caller that reuses a variant must clear it first.
HRESULT GiveValue(VARIANT* out, const char* text) {
  if (!out) return E_INVALIDARG;
  VariantInit(out);
  out->vt = VT_BSTR;
  out->bstrVal = Utf8ToBstr(text);
  return out->bstrVal ? S_OK : E_OUTOFMEMORY;
}

// Tests for a name with at most one colon that has something on both sides: "a" and "a:b" pass,
// while ":b", "a:" and "a:b:c" do not. The part after the colon is tested again by itself, because
// the check of the whole name sees its first character as a later one.
bool IsQName(std::string_view name) {
  if (!IsXmlName(name)) return false;
  size_t colon = name.find(':');
  if (colon == std::string_view::npos) return true;
  return colon > 0 && colon + 1 < name.size() && name.find(':', colon + 1) == std::string_view::npos &&
         IsXmlName(name.substr(colon + 1));
}

// A created attribute waiting for its element.
bool IsAttributeHolder(const Store& s, pugi::xml_node n) {
  // The "#" matters: no XML name may begin with it, so the name sets a holder apart from detached
  // elements that lie in limbo beside it.
  return n.parent() == s.limbo && std::string_view(n.name()) == "#attribute";
}

// Climbs the raw parents from n up to the top. Insert uses it to refuse a move that would put a
// node inside its own subtree and so cut that subtree off in a loop.
bool IsAncestorOrSelf(pugi::xml_node candidate, pugi::xml_node n) {
  for (; n; n = n.parent())
    if (n == candidate) return true;
  return false;
}

// ------------------------------------------------------------- node lists

class NodeListObj final : public cvx::com::Object<IXMLDOMNodeList, IID_IXMLDOMNodeList>, Counted {
 public:
  // Live children of `parent`.
  NodeListObj(DocumentObj* doc, StoreRef store, pugi::xml_node parent)
      : doc_(doc), store_(std::move(store)), parent_(parent) {
    // The list keeps both the document object and the store alive, so it can go on handing out
    // nodes after its caller has released everything else.
    AddRefDoc(doc_);
  }
  // A fixed list.
  NodeListObj(DocumentObj* doc, StoreRef store, std::vector<Item> items)
      : doc_(doc), store_(std::move(store)), items_(std::move(items)) {
    AddRefDoc(doc_);
  }
  ~NodeListObj() { ReleaseDoc(doc_); }

  STDMETHODIMP get_item(LONG index, IXMLDOMNode** item) override {
    if (!item) return E_INVALIDARG;
    *item = nullptr;
    // An index out of range, negative or too large, is S_FALSE with a null item and not an error,
    // which lets callers loop until they get something other than S_OK.
    if (index < 0) return S_FALSE;
    // The optional decides the kind of list: set means live children, unset means the fixed
    // vector.
    if (!parent_) {
      if (static_cast<size_t>(index) >= items_.size()) return S_FALSE;
      const Item& i = items_[static_cast<size_t>(index)];
      *item = Wrap(doc_, store_, i.node, i.attr);
      return S_OK;
    }
    // A live list is walked from the first child on each call, so reading all n children by index
    // takes about n*n/2 steps. Nothing is cached, because the tree may have changed since the last
    // call.
    pugi::xml_node c = store_->FirstChild(*parent_);
    for (LONG k = 0; c && k < index; ++k) c = store_->NextSibling(c);
    if (!c) return S_FALSE;
    *item = Wrap(doc_, store_, c);
    return S_OK;
  }
  STDMETHODIMP get_length(LONG* length) override {
    if (!length) return E_INVALIDARG;
    if (!parent_) {
      *length = static_cast<LONG>(items_.size());
    } else {
      LONG n = 0;
      // Counts through the store's own child walk, the same one get_item uses, so that length and
      // the valid indexes agree.
      for (pugi::xml_node c = store_->FirstChild(*parent_); c; c = store_->NextSibling(c)) ++n;
      *length = n;
    }
    return S_OK;
  }
  STDMETHODIMP nextNode(IXMLDOMNode** next) override {
    if (!next) return E_INVALIDARG;
    // The cursor is a plain index. In a live list of a, b, c, taking a and then removing it from
    // the tree moves b to index 0, and the next call returns c. Collect the nodes first when
    // removing during a walk.
    HRESULT hr = get_item(cursor_, next);
    // At the end the cursor stays where it is, so a child appended to a live list later is still
    // found by the next call.
    if (hr == S_OK) ++cursor_;
    return hr;
  }
  STDMETHODIMP reset() override {
    cursor_ = 0;
    return S_OK;
  }

 private:
  DocumentObj* doc_;
  StoreRef store_;
  // Set for a live list and unset for a fixed one. It is optional so that the kind of list does
  // not depend on whether a node handle is null.
  std::optional<pugi::xml_node> parent_;
  std::vector<Item> items_;
  LONG cursor_ = 0;
};

// A live view of one element's attributes. It stores no names or values, so attributes set or
// removed later show up at once, and positions shift as they do in a live node list.
class AttributeMapObj final : public cvx::com::Object<IXMLDOMNamedNodeMap, IID_IXMLDOMNamedNodeMap>, Counted {
 public:
  AttributeMapObj(DocumentObj* doc, StoreRef store, pugi::xml_node element)
      : doc_(doc), store_(std::move(store)), element_(element) {
    AddRefDoc(doc_);
  }
  ~AttributeMapObj() { ReleaseDoc(doc_); }

  STDMETHODIMP getNamedItem(BSTR name, IXMLDOMNode** item) override {
    if (!item) return E_INVALIDARG;
    *item = nullptr;
    std::string n = BstrToUtf8(name);
    // The lookup is by the full name as written, prefix included. The name test also matters for
    // Wrap, which takes an empty name to mean the element itself.
    if (n.empty() || !element_.attribute(n.c_str())) return S_FALSE;
    *item = Wrap(doc_, store_, element_, n);
    return S_OK;
  }
  STDMETHODIMP get_item(LONG index, IXMLDOMNode** item) override {
    if (!item) return E_INVALIDARG;
    *item = nullptr;
    if (index < 0) return S_FALSE;
    pugi::xml_attribute a = element_.first_attribute();
    for (LONG k = 0; a && k < index; ++k) a = a.next_attribute();
    if (!a) return S_FALSE;
    *item = Wrap(doc_, store_, element_, a.name());
    return S_OK;
  }
  STDMETHODIMP get_length(LONG* length) override {
    if (!length) return E_INVALIDARG;
    LONG n = 0;
    for (pugi::xml_attribute a = element_.first_attribute(); a; a = a.next_attribute()) ++n;
    *length = n;
    return S_OK;
  }
  STDMETHODIMP nextNode(IXMLDOMNode** next) override {
    if (!next) return E_INVALIDARG;
    HRESULT hr = get_item(cursor_, next);
    if (hr == S_OK) ++cursor_;
    return hr;
  }
  STDMETHODIMP reset() override {
    cursor_ = 0;
    return S_OK;
  }

 private:
  DocumentObj* doc_;
  StoreRef store_;
  pugi::xml_node element_;
  LONG cursor_ = 0;
};

// A snapshot of the outcome of a load. It holds its own copy of the LoadError, so a later load on
// the document does not alter an error object already handed out.
class ParseErrorObj final : public cvx::com::Object<IXMLDOMParseError, IID_IXMLDOMParseError>, Counted {
 public:
  explicit ParseErrorObj(LoadError e) : e_(std::move(e)) {}
  STDMETHODIMP get_errorCode(LONG* v) override { return Give(v, e_.code); }
  STDMETHODIMP get_url(BSTR* v) override { return GiveW(v, e_.url); }
  STDMETHODIMP get_reason(BSTR* v) override { return GiveW(v, e_.reason); }
  STDMETHODIMP get_line(LONG* v) override { return Give(v, e_.line); }
  STDMETHODIMP get_linepos(LONG* v) override { return Give(v, e_.linepos); }
  STDMETHODIMP get_filepos(LONG* v) override { return Give(v, e_.filepos); }

 private:
  static HRESULT Give(LONG* out, LONG v) {
    if (!out) return E_INVALIDARG;
    *out = v;
    return S_OK;
  }
  static HRESULT GiveW(BSTR* out, const std::u16string& s) {
    if (!out) return E_INVALIDARG;
    *out = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
    return S_OK;
  }
  LoadError e_;
};

// ------------------------------------------------------------------ nodes

template <class I>
constexpr bool Serves(REFIID riid) {
  // Each object answers IUnknown and IXMLDOMNode besides its own interface. The branches are
  // chosen at compile time, so an ElementObj cannot claim to be a text node, and code that casts
  // after a query can rely on the answer.
  if (riid == IID_IUnknown || riid == IID_IXMLDOMNode) return true;
  if constexpr (std::is_same_v<I, IXMLDOMElement>) return riid == IID_IXMLDOMElement;
  if constexpr (std::is_same_v<I, IXMLDOMAttribute>) return riid == IID_IXMLDOMAttribute;
  if constexpr (std::is_same_v<I, IXMLDOMText>) return riid == IID_IXMLDOMText;
  if constexpr (std::is_same_v<I, IXMLDOMDocument2>)
    return riid == IID_IXMLDOMDocument || riid == IID_IXMLDOMDocument2;
  return false;
}

// The shared body of all node objects: COM identity, reference count and the generic node calls.
// Each method first asks IsAttr, because for an attribute the node member is the owner element,
// and using it directly would answer for the element instead.
template <class I>
class NodeImpl : public I, public NodeBase, Counted {
 public:
  // Used by the document, which has no other document to refer to and must call AdoptDocument
  // before anything else.
  NodeImpl() = default;
  NodeImpl(DocumentObj* d, StoreRef s, pugi::xml_node n, std::string a) {
    doc = d;
    store = std::move(s);
    node = n;
    attr = std::move(a);
    AddRefDoc(doc);
  }
  virtual ~NodeImpl() {
    // The document must not release itself from its own destructor, hence the flag. The store
    // reference goes afterwards, with the members of NodeBase.
    if (ownsDocRef_) ReleaseDoc(doc);
  }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // A private query by which the code here gets at the fields behind an interface. It adds no
    // reference, so callers must not release the result and may use it just as long as they hold
    // the interface. Objects of a foreign implementation do not know this IID and are turned away
    // by the callers.
    if (riid == IID_NodeBase) {
      *ppv = static_cast<NodeBase*>(this);
      return S_OK;
    }
    if (Serves<I>(riid)) {
      *ppv = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    // The new count is kept in a local because the object, and refs_ with it, may be gone when the
    // value is returned.
    ULONG n = --refs_;
    if (!n) delete this;
    return n;
  }

  STDMETHODIMP get_nodeName(BSTR* name) override {
    if (IsAttr()) return GiveText(name, attr);
    switch (node.type()) {
      case pugi::node_element:
      case pugi::node_pi: return GiveText(name, node.name());
      case pugi::node_pcdata: return GiveText(name, "#text");
      case pugi::node_cdata: return GiveText(name, "#cdata-section");
      case pugi::node_comment: return GiveText(name, "#comment");
      case pugi::node_document: return GiveText(name, "#document");
      // Reached by the XML declaration, whose name is the fixed word xml.
      default: return GiveText(name, "xml");
    }
  }

  STDMETHODIMP get_nodeValue(VARIANT* value) override {
    if (!value) return E_INVALIDARG;
    if (IsAttr()) return GiveValue(value, node.attribute(attr.c_str()).value());
    switch (node.type()) {
      case pugi::node_pcdata:
      case pugi::node_cdata:
      case pugi::node_comment:
      case pugi::node_pi: return GiveValue(value, node.value());
      default:
        VariantInit(value);
        value->vt = VT_NULL;
        // Elements, documents and declarations have no value of their own. They give VT_NULL with
        // S_FALSE, which tells "has no value" apart from an empty text.
        return S_FALSE;
    }
  }

  STDMETHODIMP put_nodeValue(VARIANT value) override {
    std::string text;
    if (!VariantText(value, &text)) return E_INVALIDARG;
    return SetValue(text);
  }

  STDMETHODIMP get_nodeType(DOMNodeType* type) override {
    if (!type) return E_INVALIDARG;
    *type = Type();
    return S_OK;
  }

  STDMETHODIMP get_parentNode(IXMLDOMNode** parent) override {
    if (!parent) return E_INVALIDARG;
    // An attribute is not a child of its element in the DOM, so it has neither a parent nor
    // siblings although node points at the owner.
    if (IsAttr()) return GiveNull(parent);
    return Give(parent, store->Parent(node));
  }

  STDMETHODIMP get_childNodes(IXMLDOMNodeList** list) override {
    if (!list) return E_INVALIDARG;
    if (IsAttr())
      *list = new NodeListObj(doc, store, std::vector<Item>{});
    else
      *list = new NodeListObj(doc, store, node);
    return S_OK;
  }

  STDMETHODIMP get_firstChild(IXMLDOMNode** out) override {
    if (!out) return E_INVALIDARG;
    return IsAttr() ? GiveNull(out) : Give(out, store->FirstChild(node));
  }
  STDMETHODIMP get_lastChild(IXMLDOMNode** out) override {
    if (!out) return E_INVALIDARG;
    return IsAttr() ? GiveNull(out) : Give(out, store->LastChild(node));
  }
  STDMETHODIMP get_previousSibling(IXMLDOMNode** out) override {
    if (!out) return E_INVALIDARG;
    // Detached nodes lie side by side under limbo. Without the parent test, a node just created
    // would report unrelated detached nodes as its siblings.
    if (IsAttr() || !store->Parent(node)) return GiveNull(out);
    return Give(out, store->PreviousSibling(node));
  }
  STDMETHODIMP get_nextSibling(IXMLDOMNode** out) override {
    if (!out) return E_INVALIDARG;
    if (IsAttr() || !store->Parent(node)) return GiveNull(out);
    return Give(out, store->NextSibling(node));
  }

  STDMETHODIMP get_attributes(IXMLDOMNamedNodeMap** map) override {
    if (!map) return E_INVALIDARG;
    if (IsAttr() || node.type() != pugi::node_element) return GiveNull(map);
    *map = new AttributeMapObj(doc, store, node);
    return S_OK;
  }

  STDMETHODIMP appendChild(IXMLDOMNode* newChild, IXMLDOMNode** outNewChild) override {
    // The null handle stands for "no reference child", which Insert takes as append.
    return Insert(newChild, pugi::xml_node(), outNewChild);
  }

  STDMETHODIMP insertBefore(IXMLDOMNode* newChild, VARIANT refChild, IXMLDOMNode** outNewChild) override {
    pugi::xml_node before;
    if (refChild.vt == VT_UNKNOWN || refChild.vt == VT_DISPATCH) {
      // VT_DISPATCH shares the pointer slot of the union with VT_UNKNOWN, and IDispatch derives
      // from IUnknown, so one read serves both. A null pointer leaves before empty and the child
      // is appended.
      IUnknown* unk = refChild.punkVal;
      if (unk) {
        void* p = nullptr;
        if (unk->QueryInterface(IID_NodeBase, &p) != S_OK) return E_INVALIDARG;
        auto* ref = static_cast<NodeBase*>(p);
        // The reference must be a direct child of this very node in the same store; a deeper
        // descendant is refused.
        if (ref->store != store || ref->IsAttr() || ref->node.parent() != node) return E_INVALIDARG;
        before = ref->node;
      }
    } else if (refChild.vt != VT_EMPTY && refChild.vt != VT_NULL) {
      return E_INVALIDARG;
    }
    return Insert(newChild, before, outNewChild);
  }

  STDMETHODIMP removeChild(IXMLDOMNode* child, IXMLDOMNode** oldChild) override {
    if (oldChild) *oldChild = nullptr;
    if (!child) return E_INVALIDARG;
    void* p = nullptr;
    if (child->QueryInterface(IID_NodeBase, &p) != S_OK) return E_INVALIDARG;
    auto* ref = static_cast<NodeBase*>(p);
    // A node that has already been removed has limbo as its raw parent, so limbo is not accepted
    // as a parent to remove from.
    if (IsAttr() || ref->store != store || ref->IsAttr() || ref->node.parent() != node || node == store->limbo)
      return E_INVALIDARG;
    // The child is moved and not deleted: remove_child would free its memory, while this object
    // and others may still point into it. It can be inserted again later, with its subtree and
    // under the same handle.
    if (!store->limbo.append_move(ref->node)) return E_FAIL;
    if (oldChild) {
      // The very object passed in is returned, with a reference of its own for the caller.
      child->AddRef();
      *oldChild = child;
    }
    return S_OK;
  }

  STDMETHODIMP hasChildNodes(VARIANT_BOOL* has) override {
    if (!has) return E_INVALIDARG;
    *has = !IsAttr() && store->FirstChild(node) ? VARIANT_TRUE : VARIANT_FALSE;
    // The answer is given twice, in the flag and in the return code. S_FALSE passes SUCCEEDED, so
    // callers have to read one of the two and not just test for failure.
    return *has ? S_OK : S_FALSE;
  }

  STDMETHODIMP get_ownerDocument(IXMLDOMDocument** out) override;

  STDMETHODIMP get_text(BSTR* text) override {
    if (IsAttr()) return GiveText(text, node.attribute(attr.c_str()).value());
    return GiveText(text, TextOf(*store, node));
  }

  STDMETHODIMP put_text(BSTR text) override {
    std::string t = BstrToUtf8(text);
    // Text, comments and the like take the text as their value. A document has no value to set, so
    // SetValue refuses it with E_FAIL.
    if (IsAttr() || node.type() != pugi::node_element) return SetValue(t);
    // The old children stay alive for objects that still point at them.
    while (pugi::xml_node c = node.first_child()) store->limbo.append_move(c);
    // Setting an empty text leaves the element with no children at all instead of with an empty
    // text node.
    if (!t.empty()) node.append_child(pugi::node_pcdata).set_value(t.c_str());
    return S_OK;
  }

  STDMETHODIMP get_xml(BSTR* xml) override {
    if (IsAttr()) {
      // Written by hand because the tree writer handles nodes and not single attributes. An
      // attribute t with the value a<"b" comes out as t="a&lt;&quot;b&quot;".
      std::string out = attr + "=\"";
      for (char c : std::string_view(node.attribute(attr.c_str()).value())) {
        if (c == '"') out += "&quot;";
        else if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else out += c;
      }
      return GiveText(xml, out + "\"");
    }
    return GiveText(xml, Serialize(*store, node));
  }

  STDMETHODIMP selectNodes(BSTR query, IXMLDOMNodeList** list) override {
    if (!list) return E_INVALIDARG;
    *list = nullptr;
    std::vector<Item> items;
    // SysStringLen of a null BSTR is 0, so a null query reaches Select as an empty one. The start
    // item carries attr as well, so a query can begin at an attribute.
    HRESULT hr = Select(*store, Item{node, attr}, std::u16string_view(query ? query : u"", SysStringLen(query)),
                        &items);
    if (FAILED(hr)) return hr;
    *list = new NodeListObj(doc, store, std::move(items));
    return S_OK;
  }

  STDMETHODIMP selectSingleNode(BSTR query, IXMLDOMNode** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    // Runs the whole query and takes its first item, so it costs as much as selectNodes. No match
    // is S_FALSE with a null node.
    std::vector<Item> items;
    HRESULT hr = Select(*store, Item{node, attr}, std::u16string_view(query ? query : u"", SysStringLen(query)),
                        &items);
    if (FAILED(hr)) return hr;
    if (items.empty()) return S_FALSE;
    *out = Wrap(doc, store, items[0].node, items[0].attr);
    return S_OK;
  }

  STDMETHODIMP get_namespaceURI(BSTR* uri) override {
    if (IsAttr()) return GiveText(uri, store->AttributeNamespace(node, attr));
    if (node.type() == pugi::node_element) return GiveText(uri, store->ElementNamespace(node));
    return GiveText(uri, "");
  }
  STDMETHODIMP get_prefix(BSTR* prefix) override {
    std::string_view name = QualifiedName();
    // A plain xmlns declaration is reported as having no prefix, whereas xmlns:p takes the general
    // way below.
    if (name == "xmlns") return GiveText(prefix, "");
    return GiveText(prefix, PrefixOf(name));
  }
  STDMETHODIMP get_baseName(BSTR* local) override { return GiveText(local, LocalOf(QualifiedName())); }

 protected:
  // Sets the back pointer without counting it. A document that held a reference to itself would
  // never reach zero and would not be freed.
  void AdoptDocument(DocumentObj* self) { doc = self; ownsDocRef_ = false; }

  // The result points into attr or into the tree, so use it before either of them changes. Nodes
  // that are neither attribute nor element give an empty name, and with it an empty prefix and
  // base name.
  std::string_view QualifiedName() const {
    if (IsAttr()) return attr;
    if (node.type() == pugi::node_element) return node.name();
    return {};
  }

  DOMNodeType Type() const {
    if (IsAttr()) return NODE_ATTRIBUTE;
    switch (node.type()) {
      case pugi::node_element: return NODE_ELEMENT;
      case pugi::node_pcdata: return NODE_TEXT;
      case pugi::node_cdata: return NODE_CDATA_SECTION;
      case pugi::node_comment: return NODE_COMMENT;
      case pugi::node_pi:
      // The XML declaration is a kind of its own in pugixml but counts as a processing instruction
      // here.
      case pugi::node_declaration: return NODE_PROCESSING_INSTRUCTION;
      case pugi::node_document: return NODE_DOCUMENT;
      default: return NODE_INVALID;
    }
  }

  HRESULT SetValue(const std::string& text) {
    if (IsAttr()) {
      pugi::xml_attribute a = node.attribute(attr.c_str());
      // The attribute may have been removed from its element while this object was still held.
      // Writing then fails instead of bringing the attribute back.
      if (!a) return E_FAIL;
      a.set_value(text.c_str());
      return S_OK;
    }
    switch (node.type()) {
      case pugi::node_pcdata:
      case pugi::node_cdata:
      case pugi::node_comment:
      case pugi::node_pi: node.set_value(text.c_str()); return S_OK;
      default: return E_FAIL;
    }
  }

  HRESULT Give(IXMLDOMNode** out, pugi::xml_node n) {
    if (!n) return GiveNull(out);
    *out = Wrap(doc, store, n);
    return S_OK;
  }

  // Moves newChild under this node, before `before` (null: at the end).
  HRESULT Insert(IXMLDOMNode* newChild, pugi::xml_node before, IXMLDOMNode** outNewChild) {
    if (outNewChild) *outNewChild = nullptr;
    if (!newChild) return E_INVALIDARG;
    void* p = nullptr;
    if (newChild->QueryInterface(IID_NodeBase, &p) != S_OK) return E_INVALIDARG;
    auto* ref = static_cast<NodeBase*>(p);
    if (ref->store != store) return E_INVALIDARG;  // a node of another document
    pugi::xml_node child = ref->node;
    // A document cannot be a child, and attributes are set through setAttributeNode, not inserted.
    if (IsAttr() || ref->IsAttr() || child.type() == pugi::node_document) return XMLDOM_E_HIERARCHY;
    if (node.type() != pugi::node_element && node.type() != pugi::node_document) return XMLDOM_E_HIERARCHY;
    // Catches both putting a node into itself and putting an ancestor below its own descendant.
    if (IsAncestorOrSelf(child, node)) return XMLDOM_E_HIERARCHY;
    if (node.type() == pugi::node_document) {
      pugi::xml_node root = store->DocumentElement();
      // A document has at most one element at the top. The test against child allows the present
      // root to be moved among its siblings, for example to behind a comment.
      if (child.type() == pugi::node_element && root && root != child) return XMLDOM_E_HIERARCHY;
      if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) return XMLDOM_E_HIERARCHY;
    }
    // pugixml refuses to move a node before itself and returns a null node, which would come out
    // as E_FAIL below. Hence this case is answered first.
    if (before == child) {  // before itself: where it is already
      if (outNewChild) {
        newChild->AddRef();
        *outNewChild = newChild;
      }
      return S_OK;
    }
    // Moving keeps the node's identity, so existing objects for it and namespace entries stored
    // under its internal pointer stay valid.
    pugi::xml_node moved = before ? node.insert_move_before(child, before) : node.append_move(child);
    if (!moved) return E_FAIL;
    if (outNewChild) {
      newChild->AddRef();
      *outNewChild = newChild;
    }
    return S_OK;
  }

 private:
  // Starts at one, so the result of new already carries the caller's reference and must not be
  // given another before it is returned.
  std::atomic<ULONG> refs_{1};
  // Cleared by AdoptDocument alone; it tells the destructor whether doc was counted.
  bool ownsDocRef_ = true;
};

// ---------------------------------------------------------------- element

class ElementObj final : public NodeImpl<IXMLDOMElement> {
 public:
  using NodeImpl::NodeImpl;

  STDMETHODIMP get_tagName(BSTR* name) override { return GiveText(name, node.name()); }

  STDMETHODIMP getAttribute(BSTR name, VARIANT* value) override {
    if (!value) return E_INVALIDARG;
    VariantInit(value);
    // Set before the first check, so that each failing way out leaves a valid variant. An absent
    // attribute is VT_NULL with S_FALSE, while one that is present but empty is a string.
    value->vt = VT_NULL;
    std::string n = BstrToUtf8(name);
    if (n.empty()) return E_INVALIDARG;
    pugi::xml_attribute a = node.attribute(n.c_str());
    if (!a) return S_FALSE;
    return GiveValue(value, a.value());
  }

  STDMETHODIMP setAttribute(BSTR name, VARIANT value) override {
    std::string n = BstrToUtf8(name), text;
    if (!IsXmlName(n)) return XMLDOM_E_BADNAME;
    // The value is converted before the attribute is looked up or added, so a variant type that
    // cannot be converted does not leave a new empty attribute behind.
    if (!VariantText(value, &text)) return E_INVALIDARG;
    pugi::xml_attribute a = node.attribute(n.c_str());
    if (!a) a = node.append_attribute(n.c_str());
    a.set_value(text.c_str());
    return S_OK;
  }

  STDMETHODIMP removeAttribute(BSTR name) override {
    std::string n = BstrToUtf8(name);
    if (!node.remove_attribute(n.c_str())) return S_FALSE;
    // The namespace is kept outside the tree under element and name. If the entry stayed, an
    // attribute of the same name added later would take over the old namespace.
    store->attributeNamespace.erase({node.internal_object(), n});
    return S_OK;
  }

  STDMETHODIMP getAttributeNode(BSTR name, IXMLDOMAttribute** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    std::string n = BstrToUtf8(name);
    if (n.empty() || !node.attribute(n.c_str())) return S_FALSE;
    IXMLDOMNode* a = Wrap(doc, store, node, n);
    *out = static_cast<IXMLDOMAttribute*>(a);
    return S_OK;
  }

  STDMETHODIMP setAttributeNode(IXMLDOMAttribute* attribute, IXMLDOMAttribute** attributeOut) override;

  STDMETHODIMP getElementsByTagName(BSTR tagName, IXMLDOMNodeList** list) override {
    return ElementsByTagName(doc, store, node, tagName, list);
  }

  // Collects the matches below from, without from itself, in document order. It is static so that
  // the document can run it from the top of its tree. The result is a fixed list that does not
  // follow later changes.
  static HRESULT ElementsByTagName(DocumentObj* doc, const StoreRef& store, pugi::xml_node from, BSTR tagName,
                                   IXMLDOMNodeList** list) {
    if (!list) return E_INVALIDARG;
    *list = nullptr;
    std::string name = BstrToUtf8(tagName);
    if (name.empty()) return E_INVALIDARG;
    std::vector<Item> items;
    pugi::xml_node c = store->FirstChild(from);
    // Walks the tree without recursion, so deep nesting costs no stack. For from holding a with
    // child b, then c: visit a, go down to b, climb back to a since b has no sibling, step to c,
    // climb to from and stop.
    while (c) {
      // Compares the full name as written: "p:x" finds p:x but not x, and the prefix is not
      // resolved to a namespace. "*" takes every element.
      if (c.type() == pugi::node_element && (name == "*" || name == c.name())) items.push_back(Item{c, {}});
      if (c.first_child()) {
        c = c.first_child();
        continue;
      }
      while (c && c != from && !store->NextSibling(c)) c = c.parent();
      // Back at from, the whole subtree has been seen. Going on to its sibling would leave the
      // part that was asked for.
      if (!c || c == from) break;
      c = store->NextSibling(c);
    }
    *list = new NodeListObj(doc, store, std::move(items));
    return S_OK;
  }
};

// An attribute of an element, or one in a holder that has no element yet; in both cases node and
// attr together say where it is. Its value calls are the node value calls under another name.
class AttributeObj final : public NodeImpl<IXMLDOMAttribute> {
 public:
  using NodeImpl::NodeImpl;
  STDMETHODIMP get_name(BSTR* name) override { return GiveText(name, attr); }
  STDMETHODIMP get_value(VARIANT* value) override { return get_nodeValue(value); }
  STDMETHODIMP put_value(VARIANT value) override { return put_nodeValue(value); }
};

// Serves plain text and CDATA sections alike; get_nodeType and get_nodeName still tell them apart.
class TextObj final : public NodeImpl<IXMLDOMText> {
 public:
  using NodeImpl::NodeImpl;
};

// For nodes without an interface of their own here, such as comments, processing instructions and
// the declaration.
class OtherNodeObj final : public NodeImpl<IXMLDOMNode> {
 public:
  using NodeImpl::NodeImpl;
};

// Moves a created attribute from its holder onto this element. With id="1" on the element and a
// created id of value 2, the element ends with id="2" and attributeOut receives a detached
// attribute id with the value 1. If nothing is replaced, attributeOut stays null and the result is
// still S_OK.
HRESULT ElementObj::setAttributeNode(IXMLDOMAttribute* attribute, IXMLDOMAttribute** attributeOut) {
  if (attributeOut) *attributeOut = nullptr;
  if (!attribute) return E_INVALIDARG;
  void* p = nullptr;
  if (attribute->QueryInterface(IID_NodeBase, &p) != S_OK) return E_INVALIDARG;
  auto* ref = static_cast<NodeBase*>(p);
  if (ref->store != store || !ref->IsAttr()) return E_INVALIDARG;
  if (ref->node == node) return S_OK;  // already this element's
  // An attribute in use elsewhere is not taken from its element; the caller must create a new one.
  if (!IsAttributeHolder(*store, ref->node)) return XMLDOM_E_HIERARCHY;  // another element's
  pugi::xml_attribute source = ref->node.attribute(ref->attr.c_str());
  if (!source) return E_FAIL;
  const std::string name = ref->attr;
  auto& nsMap = store->attributeNamespace;
  // The attribute it replaces becomes a detached attribute of its own.
  if (pugi::xml_attribute old = node.attribute(name.c_str())) {
    pugi::xml_node holder = store->NewAttributeHolder();
    holder.append_attribute(name.c_str()).set_value(old.value());
    // The recorded namespace goes with the replaced attribute into its holder. The entry has to be
    // gone from this element before the incoming attribute's own namespace is entered under the
    // same key.
    auto it = nsMap.find({node.internal_object(), name});
    if (it != nsMap.end()) {
      nsMap[{holder.internal_object(), name}] = it->second;
      nsMap.erase(it);
    }
    old.set_value(source.value());
    if (attributeOut) *attributeOut = static_cast<IXMLDOMAttribute*>(Wrap(doc, store, holder, name));
  } else {
    node.append_attribute(name.c_str()).set_value(source.value());
  }
  // The same move for the incoming attribute, from its holder to this element. Without it the
  // attribute would lose the namespace it was created with.
  auto it = nsMap.find({ref->node.internal_object(), name});
  if (it != nsMap.end()) {
    nsMap[{node.internal_object(), name}] = it->second;
    nsMap.erase(it);
  }
  ref->node.remove_attribute(source);
  // Points the caller's object at the element, so later reads and writes through it reach the
  // attribute in its new place and not the emptied holder.
  ref->node = node;
  return S_OK;
}

// --------------------------------------------------------------- document

class DocumentObj final : public NodeImpl<IXMLDOMDocument2> {
 public:
  // A new document starts with an empty store, so nodes can be created before anything is loaded.
  // AdoptDocument comes first so that the destructor will not release the document through itself.
  DocumentObj() {
    AdoptDocument(this);
    store = std::make_shared<Store>();
    node = store->doc;
  }

  STDMETHODIMP get_ownerDocument(IXMLDOMDocument** out) override {
    if (!out) return E_INVALIDARG;
    return GiveNull(out);
  }

  STDMETHODIMP get_documentElement(IXMLDOMElement** out) override {
    if (!out) return E_INVALIDARG;
    pugi::xml_node root = store->DocumentElement();
    if (!root) return GiveNull(out);
    *out = static_cast<IXMLDOMElement*>(Wrap(this, store, root));
    return S_OK;
  }

  STDMETHODIMP createElement(BSTR tagName, IXMLDOMElement** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    std::string name = BstrToUtf8(tagName);
    if (!IsXmlName(name)) return XMLDOM_E_BADNAME;
    // New nodes are made inside the store but detached, so they are freed with it even if they are
    // not inserted anywhere. The name is checked first, so a bad one adds nothing.
    pugi::xml_node n = store->NewDetached(pugi::node_element);
    n.set_name(name.c_str());
    *out = static_cast<IXMLDOMElement*>(Wrap(this, store, n));
    return S_OK;
  }

  STDMETHODIMP createTextNode(BSTR data, IXMLDOMText** out) override {
    if (!out) return E_INVALIDARG;
    pugi::xml_node n = store->NewDetached(pugi::node_pcdata);
    n.set_value(BstrToUtf8(data).c_str());
    *out = static_cast<IXMLDOMText*>(Wrap(this, store, n));
    return S_OK;
  }

  STDMETHODIMP createAttribute(BSTR name, IXMLDOMAttribute** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    std::string n = BstrToUtf8(name);
    if (!IsXmlName(n)) return XMLDOM_E_BADNAME;
    // An attribute cannot exist without an element in pugixml, so a detached holder element
    // carries it until setAttributeNode moves it.
    pugi::xml_node holder = store->NewAttributeHolder();
    holder.append_attribute(n.c_str());
    *out = static_cast<IXMLDOMAttribute*>(Wrap(this, store, holder, n));
    return S_OK;
  }

  STDMETHODIMP createNode(VARIANT type, BSTR name, BSTR namespaceURI, IXMLDOMNode** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    LONG kind = NODE_INVALID;
    switch (type.vt) {
      case VT_I2: kind = type.iVal; break;
      case VT_I4:
      // VT_INT and VT_I4 are both 32 bits wide and share the same place in the union, so one read
      // serves both; the same goes for the unsigned pair below.
      case VT_INT: kind = type.lVal; break;
      case VT_UI1: kind = type.bVal; break;
      case VT_UI2: kind = type.uiVal; break;
      case VT_UI4:
      case VT_UINT: kind = static_cast<LONG>(type.ulVal); break;
      case VT_BSTR: {
        std::string word = BstrToUtf8(type.bstrVal);
        // An unknown word leaves kind at NODE_INVALID, which the switch below turns into
        // E_INVALIDARG. The words are compared with case.
        if (word == "element") kind = NODE_ELEMENT;
        else if (word == "attribute") kind = NODE_ATTRIBUTE;
        else if (word == "text") kind = NODE_TEXT;
        else if (word == "comment") kind = NODE_COMMENT;
        break;
      }
      default: return E_INVALIDARG;
    }
    std::string n = BstrToUtf8(name), uri = BstrToUtf8(namespaceURI);
    // A view related to n, so n must stay unchanged while prefix is in use.
    std::string_view prefix = PrefixOf(n);
    switch (kind) {
      case NODE_ELEMENT: {
        // A prefixed element needs a namespace: "p:x" without a URI is refused, "x" without one is
        // fine. The xmlns prefix is kept for declarations and cannot name an element.
        if (!IsQName(n) || prefix == "xmlns" || (!prefix.empty() && uri.empty())) return XMLDOM_E_BADNAME;
        if (prefix == "xml" && uri != kXmlNamespace) return XMLDOM_E_BADNAME;
        pugi::xml_node e = store->NewDetached(pugi::node_element);
        e.set_name(n.c_str());
        // With neither a URI nor a prefix nothing is recorded. A URI passed as a non-null empty
        // string is recorded, as an explicit choice of no namespace.
        if (namespaceURI || !prefix.empty()) store->elementNamespace[e.internal_object()] = uri;
        *out = Wrap(this, store, e);
        return S_OK;
      }
      case NODE_ATTRIBUTE: {
        // Namespace declarations are attributes too, but may be created without a URI. If one is
        // given, it must be the fixed xmlns namespace.
        bool declaration = n == "xmlns" || prefix == "xmlns";
        if (!IsQName(n) || (!prefix.empty() && !declaration && uri.empty())) return XMLDOM_E_BADNAME;
        if (declaration && !uri.empty() && uri != kXmlnsNamespace) return XMLDOM_E_BADNAME;
        pugi::xml_node holder = store->NewAttributeHolder();
        holder.append_attribute(n.c_str());
        // An attribute without prefix is in no namespace whatever URI it is
        // created with: the saved document could not carry it.
        if (!declaration && !prefix.empty()) store->attributeNamespace[{holder.internal_object(), n}] = uri;
        *out = Wrap(this, store, holder, n);
        return S_OK;
      }
      case NODE_TEXT:
      case NODE_COMMENT: {
        // Name and URI play no part for these kinds. The node starts empty and gets its content
        // through put_nodeValue or put_text.
        pugi::xml_node t = store->NewDetached(kind == NODE_TEXT ? pugi::node_pcdata : pugi::node_comment);
        *out = Wrap(this, store, t);
        return S_OK;
      }
      default: return E_INVALIDARG;
    }
  }

  STDMETHODIMP getElementsByTagName(BSTR tagName, IXMLDOMNodeList** list) override {
    return ElementObj::ElementsByTagName(this, store, store->doc, tagName, list);
  }

  STDMETHODIMP get_parseError(IXMLDOMParseError** out) override {
    if (!out) return E_INVALIDARG;
    *out = new ParseErrorObj(lastError_);
    return S_OK;
  }

  STDMETHODIMP load(VARIANT source, VARIANT_BOOL* ok) override {
    // Cleared first, so that every early return reports failure in the flag as well as in the
    // result.
    if (ok) *ok = VARIANT_FALSE;
    while (source.vt == (VT_BYREF | VT_VARIANT) && source.pvarVal) source = *source.pvarVal;
    std::string bytes;
    LoadError error;
    if (source.vt == VT_BSTR) {
      std::u16string path(source.bstrVal ? source.bstrVal : u"", SysStringLen(source.bstrVal));
      // Set before reading, so that a refused load still tells which file it was about.
      error.url = path;
      if (!ReadFileBytes(path, &bytes, &error)) return Refuse(error);
    } else if (source.vt == VT_UNKNOWN || source.vt == VT_DISPATCH) {
      if (!ReadStreamBytes(source.punkVal, &bytes, &error)) return Refuse(error);
    } else {
      // A wrong argument type is not a load failure: the last parse error stays as it was.
      return E_INVALIDARG;
    }
    // Parsing builds a separate store, and Accept puts it in place just on success. A document
    // that fails to load therefore keeps its old content.
    StoreRef parsed = ParseBytes(bytes, preserveWhiteSpace_, &error);
    if (!parsed) return Refuse(error);
    return Accept(parsed, error.url, ok);
  }

  STDMETHODIMP loadXML(BSTR xml, VARIANT_BOOL* ok) override {
    if (ok) *ok = VARIANT_FALSE;
    LoadError error;
    StoreRef parsed = ParseText(std::u16string_view(xml ? xml : u"", SysStringLen(xml)), preserveWhiteSpace_, &error);
    if (!parsed) return Refuse(error);
    return Accept(parsed, u"", ok);
  }

  STDMETHODIMP save(VARIANT destination) override {
    while (destination.vt == (VT_BYREF | VT_VARIANT) && destination.pvarVal) destination = *destination.pvarVal;
    // Checked before the destination is opened, because CREATE_ALWAYS empties an existing file: a
    // document without a root leaves that file untouched.
    if (!store->DocumentElement()) return E_FAIL;
    std::string text = Serialize(*store, store->doc);
    if (destination.vt == VT_BSTR) {
      if (!destination.bstrVal || !*destination.bstrVal) return E_INVALIDARG;
      HANDLE f = CreateFileW(destination.bstrVal, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
      if (f == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
      DWORD written = 0;
      BOOL good = WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
      HRESULT hr = good && written == text.size() ? S_OK : HRESULT_FROM_WIN32(GetLastError());
      if (!CloseHandle(f) && SUCCEEDED(hr)) hr = HRESULT_FROM_WIN32(GetLastError());
      return SUCCEEDED(hr) ? S_OK : (hr == S_OK ? E_FAIL : hr);
    }
    if (destination.vt == VT_UNKNOWN || destination.vt == VT_DISPATCH) {
      if (!destination.punkVal) return E_INVALIDARG;
      ISequentialStream* stream = nullptr;
      if (FAILED(destination.punkVal->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(&stream))))
        return E_INVALIDARG;
      size_t done = 0;
      HRESULT hr = S_OK;
      while (done < text.size() && SUCCEEDED(hr)) {
        // Writes at most 1 MiB at a time and goes on from what was really taken. A text of 2.5 MiB
        // takes three calls if the stream accepts each piece whole.
        ULONG chunk = static_cast<ULONG>(std::min<size_t>(text.size() - done, 1u << 20));
        ULONG wrote = 0;
        hr = stream->Write(text.data() + done, chunk, &wrote);
        // A stream that reports success but takes nothing would keep this loop running for ever,
        // so it is treated as full.
        if (SUCCEEDED(hr) && wrote == 0) hr = STG_E_MEDIUMFULL;
        done += wrote;
      }
      stream->Release();
      return FAILED(hr) ? hr : S_OK;
    }
    return E_INVALIDARG;
  }

  STDMETHODIMP get_preserveWhiteSpace(VARIANT_BOOL* on) override {
    if (!on) return E_INVALIDARG;
    *on = preserveWhiteSpace_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP put_preserveWhiteSpace(VARIANT_BOOL on) override {
    preserveWhiteSpace_ = on != VARIANT_FALSE;
    // The member is handed to the next parse; the present store gets the setting as well, so it
    // does not wait for a new load.
    store->preserveWhiteSpace = preserveWhiteSpace_;
    return S_OK;
  }

  STDMETHODIMP setProperty(BSTR name, VARIANT value) override {
    // One property with one value is accepted, and nothing is stored: the call lets a client
    // confirm the query language that is in force. Any other language is refused, so the client
    // learns of it here and not from wrong query results.
    if (BstrToUtf8(name) != "SelectionLanguage") return E_INVALIDARG;
    std::string text;
    if (value.vt != VT_BSTR || !VariantText(value, &text) || text != "XSLPattern") return E_INVALIDARG;
    return S_OK;
  }
  STDMETHODIMP getProperty(BSTR name, VARIANT* value) override {
    if (!value) return E_INVALIDARG;
    VariantInit(value);
    if (BstrToUtf8(name) != "SelectionLanguage") return E_INVALIDARG;
    return GiveValue(value, "XSLPattern");
  }

 private:
  // Records why a load failed for get_parseError and returns the same code. It leaves store and
  // node alone, which is what keeps the old content.
  HRESULT Refuse(const LoadError& error) {
    lastError_ = error;
    return error.code;
  }

  HRESULT Accept(const StoreRef& parsed, const std::u16string& url, VARIANT_BOOL* ok) {
    // The document changes to the new tree, while objects from the old one keep their own store
    // and stay readable. They can no longer be inserted here, because Insert compares stores.
    // store and node must change together, since node points into store.
    store = parsed;
    node = store->doc;
    lastError_ = LoadError{};
    lastError_.url = url;
    if (ok) *ok = VARIANT_TRUE;
    return S_OK;
  }

  static bool ReadFileBytes(const std::u16string& path, std::string* bytes, LoadError* error) {
    // Fills in code and reason and returns false, so that each failure is a single return
    // statement.
    auto fail = [&](HRESULT code, const std::string& why) {
      error->code = code;
      error->reason = u"the file '" + path + u"' " + cvx::base::Utf8ToWide(why);
      return false;
    };
    if (path.empty()) return fail(E_INVALIDARG, "has no name");
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
      // Taken before any string is built or other call is made, since those may overwrite the
      // thread's last error.
      DWORD e = GetLastError();
      return fail(HRESULT_FROM_WIN32(e), e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND
                                             ? "does not exist"
                                             : "cannot be opened (error " + std::to_string(e) + ")");
    }
    LARGE_INTEGER size{};
    bool good = GetFileSizeEx(f, &size) != FALSE;
    // The limit is checked before the buffer is sized, so an oversized file costs no memory. A
    // file of exactly the limit is still accepted.
    if (good && static_cast<ULONGLONG>(size.QuadPart) > XMLDOM_MAX_DOCUMENT_BYTES) {
      CloseHandle(f);
      return fail(XMLDOM_E_TOOLARGE, "is larger than " + std::to_string(XMLDOM_MAX_DOCUMENT_BYTES) + " bytes");
    }
    if (good) {
      bytes->resize(static_cast<size_t>(size.QuadPart));
      size_t done = 0;
      while (good && done < bytes->size()) {
        DWORD got = 0;
        good = ReadFile(f, bytes->data() + done, static_cast<DWORD>(bytes->size() - done), &got, nullptr) != FALSE;
        // The file ended earlier than its size said. What was read is kept, and the resize below
        // drops the unused tail so that the parser does not see zero bytes there.
        if (good && got == 0) break;
        done += got;
      }
      bytes->resize(done);
    }
    // Read before CloseHandle, which may replace the error code.
    DWORD e = good ? 0 : GetLastError();
    CloseHandle(f);
    if (!good) return fail(HRESULT_FROM_WIN32(e), "cannot be read (error " + std::to_string(e) + ")");
    return true;
  }

  static bool ReadStreamBytes(IUnknown* unk, std::string* bytes, LoadError* error) {
    ISequentialStream* stream = nullptr;
    if (!unk || FAILED(unk->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(&stream)))) {
      error->code = E_INVALIDARG;
      error->reason = u"the source is not a stream";
      return false;
    }
    char buf[65536];
    HRESULT hr = S_OK;
    for (;;) {
      ULONG got = 0;
      // Reads until the stream returns no bytes. A short read is not the end, so the stream may
      // deliver its data in pieces of any size.
      hr = stream->Read(buf, sizeof buf, &got);
      if (FAILED(hr) || got == 0) break;
      // The total length of a stream is not known beforehand, so the limit is checked before each
      // piece is added, and bytes does not grow past it.
      if (bytes->size() + got > XMLDOM_MAX_DOCUMENT_BYTES) {
        hr = XMLDOM_E_TOOLARGE;
        break;
      }
      bytes->append(buf, got);
    }
    // Releases the reference from QueryInterface on the successful and the failing way alike; the
    // caller's own reference is not touched.
    stream->Release();
    if (FAILED(hr)) {
      error->code = hr;
      error->reason = hr == XMLDOM_E_TOOLARGE ? cvx::base::Utf8ToWide("the document is larger than " +
                                                                      std::to_string(XMLDOM_MAX_DOCUMENT_BYTES) +
                                                                      " bytes")
                                              : u"the stream cannot be read";
      return false;
    }
    return true;
  }

  // Kept in the document and not just in the store, so the setting outlives the replacement of the
  // store by a load.
  bool preserveWhiteSpace_ = false;
  LoadError lastError_;
};

// Defined down here because it needs the complete DocumentObj. The document itself overrides it,
// since it has no owner.
template <class I>
HRESULT NodeImpl<I>::get_ownerDocument(IXMLDOMDocument** out) {
  if (!out) return E_INVALIDARG;
  doc->AddRef();
  *out = doc;
  return S_OK;
}

void AddRefDoc(DocumentObj* doc) {
  if (doc) doc->AddRef();
}
void ReleaseDoc(DocumentObj* doc) {
  if (doc) doc->Release();
}

IXMLDOMNode* Wrap(DocumentObj* doc, const StoreRef& store, pugi::xml_node n, const std::string& attr) {
  // The name is tested before the node type, because n is the owner element or a holder when an
  // attribute is meant. The casts to specific interfaces in the create and get methods rely on the
  // choices made here.
  if (!attr.empty()) return new AttributeObj(doc, store, n, attr);
  switch (n.type()) {
    case pugi::node_document:
      // The document object stands for its present tree alone. If n belongs to a tree that a later
      // load has replaced, returning doc would lead the caller into the new content, so a plain
      // node over the old store is made instead.
      if (doc->store == store) {
        doc->AddRef();
        return doc;
      }
      return new OtherNodeObj(doc, store, n, attr);
    case pugi::node_element: return new ElementObj(doc, store, n, attr);
    case pugi::node_pcdata:
    case pugi::node_cdata: return new TextObj(doc, store, n, attr);
    // Null handles would end here too, so callers test for them first, as Give does.
    default: return new OtherNodeObj(doc, store, n, attr);
  }
}

// ----------------------------------------------------------- class object

cvx::com::ClassObject<DocumentObj> g_documentFactory;

HRESULT GetDocumentClass(REFIID riid, void** ppv) { return g_documentFactory.QueryInterface(riid, ppv); }

// Registers the class during static initialization. The factory stands above it in the same file
// and is therefore constructed first, which must remain so.
[[maybe_unused]] const bool g_documentRegistered = [] {
  cvx::com::RegisterSystemClass(CLSID_DOMDocument, &GetDocumentClass);
  return true;
}();

}  // namespace

// Gives other code of the area the place behind a node interface. The outputs must not be null and
// are left unchanged on failure. The copied store keeps the tree alive, so n stays usable after
// the node object is released.
bool UnwrapNode(IXMLDOMNode* node, StoreRef* store, pugi::xml_node* n, std::string* attr) {
  if (!node) return false;
  void* p = nullptr;
  if (node->QueryInterface(IID_NodeBase, &p) != S_OK) return false;
  auto* ref = static_cast<NodeBase*>(p);
  *store = ref->store;
  *n = ref->node;
  *attr = ref->attr;
  return true;
}

}  // namespace cvx::xml

// The number of live node, list, attribute map and parse-error objects, documents included. A test
// can compare it before and after to find a reference that was not released.
int cvx::testing::LiveXmlObjects() { return cvx::xml::g_liveObjects.load(); }
