// Print-ticket work: namespace-aware creation, the namespace manager,
// declarations added as attributes, and saving to a memory stream and back.
#include <cstring>
#include <map>
#include <set>

#include "platform/com/stream.h"
#include "platform/xml/tests/xml_test_support.h"

namespace {

// Builds a print ticket node by node, saves it to a memory stream, loads it back and compares the
// two trees. Element and Attribute create nodes with a namespace URI, Append hangs them in the
// tree, and Describe flattens a tree into lines that can be compared as strings. The namespace
// manager is asked about the tree being built, about the loaded one, and then in a test of its own
// about declarations made on it directly. A last test feeds createNode names it must refuse.
const char16_t kPsf[] = u"http://example.invalid/schema/framework";
const char16_t kPsk[] = u"http://example.invalid/schema/keywords";
const char16_t kXsi[] = u"http://www.w3.org/2001/XMLSchema-instance";
const char16_t kPrivate[] = u"http://example.invalid/driver/private";

class Ticket : public XmlTest {
 protected:
  void Element(IXMLDOMDocument2* doc, const char16_t* qname, const char16_t* uri, IXMLDOMNode** out) {
    VARIANT type;
    VariantInit(&type);
    type.vt = VT_I4;
    type.lVal = NODE_ELEMENT;
    // The new element is not in the tree yet; the caller places it with Append.
    ASSERT_EQ(doc->createNode(type, Bstr(qname), Bstr(uri), out), S_OK);
  }
  // An attribute created in `uri`, given its value and set on the element.
  void Attribute(IXMLDOMDocument2* doc, IXMLDOMNode* element, const char16_t* qname, const char16_t* uri,
                 const char16_t* value) {
    VARIANT type;
    VariantInit(&type);
    type.vt = VT_I4;
    type.lVal = NODE_ATTRIBUTE;
    Ptr<IXMLDOMNode> node;
    ASSERT_EQ(doc->createNode(type, Bstr(qname), Bstr(uri), &node), S_OK);
    Ptr<IXMLDOMAttribute> attr;
    // createNode answers a general node; the value and setAttributeNode need the attribute
    // interface.
    ASSERT_EQ(node.As(IID_IXMLDOMAttribute, &attr), S_OK);
    Bstr v(value);
    ASSERT_EQ(attr->put_value(TextVariant(v)), S_OK);
    Ptr<IXMLDOMElement> e;
    ASSERT_EQ(element->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&e)), S_OK);
    ASSERT_EQ(e->setAttributeNode(attr.get(), nullptr), S_OK);
  }
  void Append(IXMLDOMNode* parent, IXMLDOMNode* child) { ASSERT_EQ(parent->appendChild(child, nullptr), S_OK); }

  // Every element and attribute under `n` as "namespace|prefix|local=value".
  static void Describe(IXMLDOMNode* n, std::vector<std::string>* out) {
    // A node's line goes out before those of its children, and siblings follow in order. For the
    // ticket this puts PrintTicket at 0, Feature at 1, Option at 2, Value at 3 and its text at 4,
    // which the index 3 in the round-trip test relies on.
    Bstr uri, prefix, local, text;
    n->get_namespaceURI(&uri);
    n->get_prefix(&prefix);
    n->get_baseName(&local);
    std::string line = uri.utf8() + "|" + prefix.utf8() + "|" + local.utf8();
    Ptr<IXMLDOMNamedNodeMap> attrs;
    if (n->get_attributes(&attrs) == S_OK) {
      std::set<std::string> sorted;  // declarations may come in another order
      Ptr<IXMLDOMNode> a;
      while (attrs->nextNode(&a) == S_OK) {
        Bstr au, ap, al;
        VARIANT v;
        a->get_namespaceURI(&au);
        a->get_prefix(&ap);
        a->get_baseName(&al);
        a->get_nodeValue(&v);
        // Takes over the string from the variant without a copy and frees it at the end of the
        // round, so the variant must not be cleared as well.
        Bstr value;
        *&value = v.bstrVal;
        sorted.insert(" @" + au.utf8() + "|" + ap.utf8() + "|" + al.utf8() + "=" + value.utf8());
      }
      for (auto& s : sorted) line += s;
    }
    DOMNodeType type{};
    n->get_nodeType(&type);
    // Text has no name worth comparing, so the line built so far is replaced by the content.
    if (type == NODE_TEXT) {
      n->get_text(&text);
      line = "text=" + text.utf8();
    }
    out->push_back(line);
    IXMLDOMNode* c = nullptr;
    n->get_firstChild(&c);
    while (c) {
      Describe(c, out);
      // The sibling is fetched while c is still held, and only then is c released. Each pointer
      // obtained here carries a reference that the loop has to give back.
      IXMLDOMNode* next = nullptr;
      c->get_nextSibling(&next);
      c->Release();
      c = next;
    }
  }
};

TEST_F(Ticket, BuiltWithTheNamespaceManagerSavedToAStreamAndLoadedBack) {
  Ptr<IXMLDOMDocument2> doc;
  NewDocument(&doc);
  Ptr<IMXNamespaceManager> ns;
  ASSERT_EQ(CoCreateInstance(CLSID_MXNamespaceManager60, nullptr, CLSCTX_INPROC_SERVER, IID_IMXNamespaceManager,
                             reinterpret_cast<void**>(&ns)),
            S_OK);

  // The root in the framework namespace, with keyword and private
  // declarations added as plain attributes.
  Ptr<IXMLDOMNode> root, feature, option, value, text;
  // The prefix and URI given here are enough to bind psf; no xmlns:psf attribute is added to the
  // root.
  Element(doc.get(), u"psf:PrintTicket", kPsf, &root);
  Append(doc.get(), root.get());
  // The keyword URI is the attribute's value, which is what binds psk; it is not the namespace of
  // the attribute itself.
  Attribute(doc.get(), root.get(), u"xmlns:psk", u"", kPsk);
  Attribute(doc.get(), root.get(), u"xmlns:ns0000", u"", kPrivate);
  Attribute(doc.get(), root.get(), u"version", u"", u"1");

  // Which prefix does the root see for the keywords? (as qualified names are built)
  ASSERT_EQ(ns->pushNodeContext(root.get(), VARIANT_TRUE), S_OK);
  Ptr<IMXNamespacePrefixes> prefixes;
  ASSERT_EQ(ns->getPrefixes(kPsk, &prefixes), S_OK);
  LONG count = 0;
  prefixes->get_length(&count);
  // An ASSERT, because reading entry 0 makes sense only if there is one.
  ASSERT_EQ(count, 1);
  Bstr prefix;
  ASSERT_EQ(prefixes->get_item(0, &prefix), S_OK);
  EXPECT_EQ(prefix.str(), u"psk");
  ASSERT_EQ(ns->getDeclaredPrefixes(&prefixes), S_OK);
  prefixes->get_length(&count);
  // A set, so the order of the answers does not matter. psf is expected too, though it comes from
  // the root's own name and not from an added attribute.
  std::set<std::u16string> declared;
  for (LONG i = 0; i < count; ++i) {
    ASSERT_EQ(prefixes->get_item(i, &prefix), S_OK);
    declared.insert(prefix.str());
  }
  EXPECT_EQ(declared, (std::set<std::u16string>{u"psf", u"psk", u"ns0000"}));
  ASSERT_EQ(ns->popContext(), S_OK);

  Element(doc.get(), u"psf:Feature", kPsf, &feature);
  Attribute(doc.get(), feature.get(), u"name", kPsf, u"psk:PageMediaSize");
  Append(root.get(), feature.get());
  Element(doc.get(), u"psf:Option", kPsf, &option);
  Attribute(doc.get(), option.get(), u"name", kPsf, u"ns0000:Poster_24x36");
  Append(feature.get(), option.get());
  // xsi is declared nowhere: saving declares it where it is used.
  Element(doc.get(), u"psf:Value", kPsf, &value);
  Attribute(doc.get(), value.get(), u"xsi:type", kXsi, u"xsd:integer");
  Append(option.get(), value.get());
  Ptr<IXMLDOMText> number;
  ASSERT_EQ(doc->createTextNode(Bstr(u"609600"), &number), S_OK);
  Append(value.get(), number.get());

  Ptr<IStream> stream;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  ASSERT_EQ(doc->save(UnknownVariant(stream.get())), S_OK);

  // The bytes, read the way a diagnostic dump reads them: up to the first zero.
  HGLOBAL block = nullptr;
  // This is the stream's own memory, not a copy: it is unlocked after reading but not freed, and
  // the stream goes on using it.
  ASSERT_EQ(GetHGlobalFromStream(stream.get(), &block), S_OK);
  const char* bytes = static_cast<const char*>(GlobalLock(block));
  // The block can be larger than what was written, so the length is bounded by its size and ends
  // at the first zero.
  std::string saved(bytes, strnlen(bytes, GlobalSize(block)));
  GlobalUnlock(block);
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix.
  EXPECT_EQ(saved.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << saved;
  // The missing declaration is written on the Value element itself, ahead of the attribute that
  // needs it.
  EXPECT_NE(saved.find("<psf:Value xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:type="),
            std::string::npos)
      << saved;

  LARGE_INTEGER zero{};
  // Saving left the position at the end of the text.
  ASSERT_EQ(stream->Seek(zero, STREAM_SEEK_SET, nullptr), S_OK);
  Ptr<IXMLDOMDocument2> back;
  NewDocument(&back);
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_EQ(back->load(UnknownVariant(stream.get()), &ok), S_OK);

  std::vector<std::string> before, after;
  // Described after the save. That the xsi declaration has to be cut only from the loaded side
  // shows that saving wrote it to the output without adding it to this tree.
  Describe(root.get(), &before);
  Ptr<IXMLDOMElement> backRoot;
  ASSERT_EQ(back->get_documentElement(&backRoot), S_OK);
  Describe(backRoot.get(), &after);
  // The saved root carries the framework declaration it was created with.
  const std::string psfDeclaration = " @http://www.w3.org/2000/xmlns/|xmlns|psf=http://example.invalid/schema/framework";
  ASSERT_NE(after[0].find(psfDeclaration), std::string::npos) << after[0];
  // In the loaded tree the declaration is an attribute of its own, while the built tree has it
  // only through the root's prefix. It is cut out, with its leading blank, so that the rest of the
  // line must match exactly.
  after[0].erase(after[0].find(psfDeclaration), psfDeclaration.size());
  const std::string xsiDeclaration = " @http://www.w3.org/2000/xmlns/|xmlns|xsi=http://www.w3.org/2001/XMLSchema-instance";
  // Comes before the lines are matched by index: with equal counts, entry 3 is the Value element
  // on both sides.
  ASSERT_EQ(after.size(), before.size());
  ASSERT_NE(after[3].find(xsiDeclaration), std::string::npos) << after[3];
  after[3].erase(after[3].find(xsiDeclaration), xsiDeclaration.size());
  EXPECT_EQ(after, before);
  EXPECT_EQ(before[3],
            "http://example.invalid/schema/framework|psf|Value @http://www.w3.org/2001/XMLSchema-instance|xsi|type="
            "xsd:integer");

  // Prefixes and URIs as the loaded document's nodes see them.
  Ptr<IXMLDOMNode> backValue;
  ASSERT_EQ(back->selectSingleNode(Bstr(u"//psf:Value"), &backValue), S_OK);
  // Given a node, getURI answers from the tree: xsi is declared on Value itself, the other three
  // on the root above it. The context pushed earlier has been popped and plays no part.
  for (auto [p, uri] : {std::pair{u"psf", kPsf}, {u"psk", kPsk}, {u"ns0000", kPrivate}, {u"xsi", kXsi}}) {
    Bstr got;
    ASSERT_EQ(ns->getURI(p, backValue.get(), &got), S_OK);
    EXPECT_EQ(got.str(), uri);
  }
  Bstr none;
  EXPECT_EQ(ns->getURI(u"bpe", backValue.get(), &none), S_FALSE);
  EXPECT_EQ(none.str(), u"");
}

TEST_F(Ticket, NamespaceManagerContexts) {
  Ptr<IMXNamespaceManager> ns;
  ASSERT_EQ(CoCreateInstance(CLSID_MXNamespaceManager60, nullptr, CLSCTX_INPROC_SERVER, IID_IMXNamespaceManager,
                             reinterpret_cast<void**>(&ns)),
            S_OK);
  auto uriOf = [&](const char16_t* p) {
    Bstr u;
    // Without a node the question goes to the contexts of the manager itself.
    HRESULT hr = ns->getURI(p, nullptr, &u);
    return hr == S_OK ? u.utf8() : "(unbound)";
  };
  auto prefixesOf = [&](const char16_t* uri) {
    Ptr<IMXNamespacePrefixes> list;
    EXPECT_EQ(ns->getPrefixes(uri, &list), S_OK);
    std::vector<std::string> out;
    LONG n = 0;
    list->get_length(&n);
    for (LONG i = 0; i < n; ++i) {
      Bstr p;
      list->get_item(i, &p);
      out.push_back(p.utf8());
    }
    return out;
  };
  // Asked before anything is declared: the xml prefix is bound from the start.
  EXPECT_EQ(uriOf(u"xml"), "http://www.w3.org/XML/1998/namespace");
  ASSERT_EQ(ns->declarePrefix(u"a", u"urn:one"), S_OK);
  // A second prefix for the same URI, so that hiding "a" in the inner context still leaves one
  // answer for urn:one.
  ASSERT_EQ(ns->declarePrefix(u"b", u"urn:one"), S_OK);
  ASSERT_EQ(ns->pushContext(), S_OK);
  ASSERT_EQ(ns->declarePrefix(u"a", u"urn:two"), S_OK);  // hides the outer "a"
  EXPECT_EQ(uriOf(u"a"), "urn:two");
  // Although "a" is still bound to urn:one outside, it is hidden here and must not be offered:
  // used at this point it would mean urn:two.
  EXPECT_EQ(prefixesOf(u"urn:one"), (std::vector<std::string>{"b"}));
  EXPECT_EQ(prefixesOf(u"urn:two"), (std::vector<std::string>{"a"}));
  ASSERT_EQ(ns->popContext(), S_OK);
  EXPECT_EQ(uriOf(u"a"), "urn:one");
  // Popping uncovers the outer binding, and both prefixes count again.
  EXPECT_EQ(prefixesOf(u"urn:one"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(uriOf(u"zz"), "(unbound)");
  EXPECT_EQ(ns->popContext(), E_FAIL);  // the outermost context stays
  // The first two are reserved by the namespace rules, 1x starts with a digit, and a:b is a
  // qualified name, not a prefix.
  for (const char16_t* bad : {u"xml", u"xmlns", u"1x", u"a:b"})
    EXPECT_EQ(ns->declarePrefix(bad, u"urn:x"), E_INVALIDARG) << cvx::base::WideToUtf8(bad);
  EXPECT_EQ(ns->declarePrefix(u"c", nullptr), E_INVALIDARG);
  ASSERT_EQ(ns->reset(), S_OK);
  // b was declared in the outermost context, which popContext cannot remove; reset clears it.
  EXPECT_EQ(uriOf(u"b"), "(unbound)");
}

TEST_F(Ticket, CreatedNamesAreChecked) {
  Ptr<IXMLDOMDocument2> doc;
  NewDocument(&doc);
  VARIANT element, attribute;
  VariantInit(&element);
  element.vt = VT_I4;
  element.lVal = NODE_ELEMENT;
  VariantInit(&attribute);
  attribute.vt = VT_I4;
  attribute.lVal = NODE_ATTRIBUTE;
  struct Case {
    // Points at one of the two variants above, which the rows share.
    VARIANT* type;
    const char16_t* name;
    const char16_t* uri;
  } bad[] = {
      {&element, u"p:", kPsf},         {&element, u":x", kPsf},      {&element, u"p:x", u""},
      {&element, u"a b", u""},         {&element, u"xmlns:x", kPsf}, {&attribute, u"p:x", u""},
      {&attribute, u"xmlns:p", kPsf},  {&element, u"p:x:y", kPsf},
  };
  // The rows include names with nothing before or after the colon, a second colon, a blank, xmlns
  // as an element's prefix and a declaration put in a foreign namespace. Each must be refused at
  // creation and leave no node behind.
  for (const Case& c : bad) {
    Ptr<IXMLDOMNode> n;
    EXPECT_EQ(doc->createNode(*c.type, Bstr(c.name), Bstr(c.uri), &n), XMLDOM_E_BADNAME)
        << cvx::base::WideToUtf8(c.name);
    EXPECT_FALSE(n);
  }
}

}  // namespace
