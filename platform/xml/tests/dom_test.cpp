// Editing a document: elements, attributes, text, moving and removing
// nodes, node lifetime, and the saved form.
#include "platform/xml/tests/xml_test_support.h"

namespace {

// Edits a small tree and compares the serialised result after each change. SetUp loads the same
// two-child document for each Dom test and keeps its element in root_; TearDown drops both
// references before the base fixture's own tear-down. Tests pick nodes with Find, change them
// through the DOM interfaces and read them back with Xml, so a change made through one pointer is
// checked through another. A last test, on the base fixture alone, covers which class object
// answers when a document is created.
class Dom : public XmlTest {
 protected:
  void SetUp() override {
    XmlTest::SetUp();
    NewDocument(&doc_);
    LoadText(doc_.get(), u"<root><a x=\"1\">one</a><b/></root>");
    ASSERT_EQ(doc_->get_documentElement(&root_), S_OK);
  }
  void TearDown() override {
    root_.Reset();
    doc_.Reset();
    XmlTest::TearDown();
  }
  std::string Xml(IXMLDOMNode* n) {
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so
    // cannot stand in a function that returns a string.
    Bstr xml;
    EXPECT_EQ(n->get_xml(&xml), S_OK);
    return xml.utf8();
  }
  void Find(const char16_t* pattern, IXMLDOMNode** out) {
    // Wants S_OK, so a pattern that matches nothing (S_FALSE) fails here too. The ASSERT ends only
    // this helper; the calling test runs on.
    ASSERT_EQ(doc_->selectSingleNode(Bstr(pattern), out), S_OK) << cvx::base::WideToUtf8(pattern);
  }
  Ptr<IXMLDOMDocument2> doc_;
  Ptr<IXMLDOMElement> root_;
};

TEST_F(Dom, AttributesByNameMapAndNode) {
  Ptr<IXMLDOMNode> aNode;
  Find(u"/root/a", &aNode);
  Ptr<IXMLDOMElement> a;
  ASSERT_EQ(aNode.As(IID_IXMLDOMElement, &a), S_OK);

  // Pure output for getAttribute, so it is not initialised. The string that comes back belongs to
  // the test, which must clear it before the variant is filled again.
  VARIANT v;
  ASSERT_EQ(a->getAttribute(Bstr(u"x"), &v), S_OK);
  ASSERT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(v.bstrVal), u"1");
  VariantClear(&v);
  EXPECT_EQ(a->getAttribute(Bstr(u"X"), &v), S_FALSE);  // names are case-sensitive
  EXPECT_EQ(v.vt, VT_NULL);

  VARIANT number;
  VariantInit(&number);
  // A number is accepted as a value and stored as its text: -42 turns up as y="-42" in the markup
  // below.
  number.vt = VT_I4;
  number.lVal = -42;
  ASSERT_EQ(a->setAttribute(Bstr(u"y"), number), S_OK);
  // Holds a quote, a less-than sign and an ampersand, each of which must be escaped inside a
  // quoted value. Since x exists already, it is overwritten in place and still comes before y.
  Bstr quote(u"a\"b<&");
  ASSERT_EQ(a->setAttribute(Bstr(u"x"), TextVariant(quote)), S_OK);
  EXPECT_EQ(a->setAttribute(Bstr(u"bad name"), number), XMLDOM_E_BADNAME);
  EXPECT_EQ(Xml(a.get()), "<a x=\"a&quot;b&lt;&amp;\" y=\"-42\">one</a>");

  Ptr<IXMLDOMNamedNodeMap> map;
  ASSERT_EQ(a->get_attributes(&map), S_OK);
  LONG length = 0;
  ASSERT_EQ(map->get_length(&length), S_OK);
  EXPECT_EQ(length, 2);
  Ptr<IXMLDOMNode> item;
  ASSERT_EQ(map->getNamedItem(Bstr(u"y"), &item), S_OK);
  EXPECT_EQ(TextOf(item.get()), "-42");
  // item held the y attribute from the call before; a miss must leave it null, not pointing at the
  // earlier find.
  EXPECT_EQ(map->getNamedItem(Bstr(u"z"), &item), S_FALSE);
  EXPECT_FALSE(item);

  // A created attribute replaces the one of its name; the old one is handed back.
  Ptr<IXMLDOMAttribute> fresh, old;
  ASSERT_EQ(doc_->createAttribute(Bstr(u"y"), &fresh), S_OK);
  Bstr seven(u"7");
  ASSERT_EQ(fresh->put_value(TextVariant(seven)), S_OK);
  ASSERT_EQ(a->setAttributeNode(fresh.get(), &old), S_OK);
  ASSERT_TRUE(old);
  EXPECT_EQ(TextOf(old.get()), "-42");
  Bstr eight(u"8");
  ASSERT_EQ(fresh->put_value(TextVariant(eight)), S_OK);  // now the element's own attribute
  // The map was fetched before the replacement. Finding 8 in it shows that the map follows the
  // element, and that the element took fresh itself and not a copy.
  ASSERT_EQ(map->getNamedItem(Bstr(u"y"), &item), S_OK);
  EXPECT_EQ(TextOf(item.get()), "8");
  // ... which another element cannot take.
  Ptr<IXMLDOMNode> bNode;
  Find(u"/root/b", &bNode);
  Ptr<IXMLDOMElement> b;
  ASSERT_EQ(bNode.As(IID_IXMLDOMElement, &b), S_OK);
  EXPECT_EQ(b->setAttributeNode(fresh.get(), nullptr), XMLDOM_E_HIERARCHY);

  ASSERT_EQ(a->removeAttribute(Bstr(u"x")), S_OK);
  EXPECT_EQ(Xml(a.get()), "<a y=\"8\">one</a>");
}

TEST_F(Dom, MovingRemovingAndReplacingChildren) {
  Ptr<IXMLDOMNode> a, b, removed;
  Find(u"/root/a", &a);
  Find(u"/root/b", &b);

  // A removed node stays usable, is seen nowhere, and can go back in.
  ASSERT_EQ(root_->removeChild(a.get(), &removed), S_OK);
  // The very same object is handed back, so a and removed are two references to one node.
  EXPECT_EQ(removed.get(), a.get());
  Ptr<IXMLDOMNode> parent, gone;
  EXPECT_EQ(a->get_parentNode(&parent), S_FALSE);
  EXPECT_FALSE(parent);
  EXPECT_EQ(doc_->selectSingleNode(Bstr(u"//a"), &gone), S_FALSE);
  // The document's form starts with a declaration and has line ends that the loaded text lacked;
  // the form of a single element, below, has neither.
  EXPECT_EQ(Xml(doc_.get()), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root><b/></root>\n");
  EXPECT_EQ(root_->removeChild(a.get(), nullptr), E_INVALIDARG);  // no longer its child
  ASSERT_EQ(b->appendChild(a.get(), nullptr), S_OK);
  EXPECT_EQ(Xml(root_.get()), "<root><b><a x=\"1\">one</a></b></root>");

  // Created nodes; insertion before a sibling.
  Ptr<IXMLDOMElement> c;
  ASSERT_EQ(doc_->createElement(Bstr(u"c"), &c), S_OK);
  VARIANT before;
  VariantInit(&before);
  // The reference node travels as a plain interface pointer without an added reference. The Ptr b
  // keeps it alive, so this variant must not be cleared.
  before.vt = VT_UNKNOWN;
  before.punkVal = b.get();
  ASSERT_EQ(root_->insertBefore(c.get(), before, nullptr), S_OK);
  EXPECT_EQ(Xml(root_.get()), "<root><c/><b><a x=\"1\">one</a></b></root>");
  // Here the moved node is also the reference node. Unlinking it first and then looking for its
  // place would lose that place.
  ASSERT_EQ(root_->insertBefore(b.get(), before, nullptr), S_OK);  // before itself: stays
  ASSERT_EQ(root_->appendChild(c.get(), nullptr), S_OK);           // the first child goes last
  EXPECT_EQ(Xml(root_.get()), "<root><b><a x=\"1\">one</a></b><c/></root>");

  // What cannot go where: into itself or below itself, a second document
  // element, text at the document level, an attribute as a child.
  Ptr<IXMLDOMElement> other;
  ASSERT_EQ(doc_->createElement(Bstr(u"other"), &other), S_OK);
  Ptr<IXMLDOMText> loose;
  ASSERT_EQ(doc_->createTextNode(Bstr(u"loose"), &loose), S_OK);
  Ptr<IXMLDOMAttribute> attr;
  ASSERT_EQ(doc_->createAttribute(Bstr(u"at"), &attr), S_OK);
  // root_ is an ancestor of b, so this would close a loop in the tree. The refusals leave b where
  // it is, and the child count of 2 below relies on that.
  EXPECT_EQ(b->appendChild(root_.get(), nullptr), XMLDOM_E_HIERARCHY);
  EXPECT_EQ(b->appendChild(b.get(), nullptr), XMLDOM_E_HIERARCHY);
  EXPECT_EQ(doc_->appendChild(other.get(), nullptr), XMLDOM_E_HIERARCHY);
  EXPECT_EQ(doc_->appendChild(loose.get(), nullptr), XMLDOM_E_HIERARCHY);
  EXPECT_EQ(b->appendChild(attr.get(), nullptr), XMLDOM_E_HIERARCHY);

  // Text replaces the children; the old child objects stay usable.
  Ptr<IXMLDOMNodeList> children;
  // Taken before the text is replaced, so that one list object is asked twice: first it counts b
  // and c, then the single text node.
  ASSERT_EQ(root_->get_childNodes(&children), S_OK);
  LONG length = 0;
  children->get_length(&length);
  EXPECT_EQ(length, 2);
  ASSERT_EQ(root_->put_text(Bstr(u"plain & simple")), S_OK);
  children->get_length(&length);  // the child list follows the change
  EXPECT_EQ(length, 1);
  // The escaped ampersand shows that put_text takes its argument as characters, not as markup.
  EXPECT_EQ(Xml(root_.get()), "<root>plain &amp; simple</root>");
  EXPECT_EQ(NameOf(b.get()), "b");
  EXPECT_EQ(TextOf(a.get()), "one");
}

TEST_F(Dom, NodesOutliveTheirDocumentAndItsReloads) {
  Ptr<IXMLDOMNode> a;
  Find(u"/root/a", &a);
  LoadText(doc_.get(), u"<next/>");
  EXPECT_EQ(TextOf(a.get()), "one");  // the node of the earlier tree lives on
  Ptr<IXMLDOMDocument> owner;
  ASSERT_EQ(a->get_ownerDocument(&owner), S_OK);
  // Reloading swaps the tree but not the document object, so a node of the old tree still names
  // the same owner. The cast picks the base interface, so that like pointers are compared.
  EXPECT_EQ(owner.get(), static_cast<IXMLDOMDocument*>(doc_.get()));
  // The test's references to the document and its element are dropped one by one, until a is the
  // one left to keep things alive.
  owner.Reset();
  doc_.Reset();
  root_.Reset();
  EXPECT_EQ(NameOf(a.get()), "a");  // holds its document
}

TEST_F(Dom, ElementsByTagNameAndSaveToFile) {
  LoadText(doc_.get(),
           u"<c><constraints><x/></constraints><y><constraints/></y><!-- note --><z><![CDATA[<raw>]]></z></c>");
  Ptr<IXMLDOMNodeList> list;
  ASSERT_EQ(doc_->getElementsByTagName(Bstr(u"constraints"), &list), S_OK);
  LONG length = 0;
  list->get_length(&length);
  EXPECT_EQ(length, 2);
  ASSERT_EQ(doc_->getElementsByTagName(Bstr(u"*"), &list), S_OK);
  list->get_length(&length);
  // The six are c, constraints twice, x, y and z. The comment and the CDATA section are not
  // elements and do not count.
  EXPECT_EQ(length, 6);

  const std::u16string path = cvx::base::Utf8ToWide(dir_ + "/saved.xml");
  Bstr p(path.c_str());
  ASSERT_EQ(doc_->save(TextVariant(p)), S_OK);
  EXPECT_EQ(ReadNative(dir_ + "/saved.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<c><constraints><x/></constraints><y><constraints/></y><!-- note --><z><![CDATA[<raw>]]></z></c>\n");

  Ptr<IXMLDOMDocument2> empty;
  NewDocument(&empty);
  EXPECT_EQ(empty->save(TextVariant(p)), E_FAIL);  // nothing to save; the file stays
  EXPECT_FALSE(ReadNative(dir_ + "/saved.xml").empty());
  // Set only after the good save above, which needs a working WriteFile. The Win32 error must come
  // back to the caller as an HRESULT.
  cvx::testing::InjectFailure("WriteFile", ERROR_DISK_FULL);
  EXPECT_EQ(doc_->save(TextVariant(p)), HRESULT_FROM_WIN32(ERROR_DISK_FULL));
}

}  // namespace

namespace {

// A class object that makes nothing, to stand in for the document class.
struct RefusingFactory final : IClassFactory {
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = (riid == IID_IUnknown || riid == IID_IClassFactory) ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  // The counts are constants because the object lives on the test's stack: it must not delete
  // itself, and its lifetime is that of the test.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown*, REFIID, void** ppv) override {
    *ppv = nullptr;
    // The creation test looks for this code to tell that the call reached this factory and not the
    // system's own.
    return E_NOTIMPL;
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

TEST_F(XmlTest, ARegisteredClassObjectComesBeforeTheSystemsOwn) {
  RefusingFactory factory;
  DWORD cookie = 0;
  // Multiple use keeps the registration in force after it has served a request; the cookie is what
  // later revokes it.
  ASSERT_EQ(CoRegisterClassObject(CLSID_DOMDocument, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
            S_OK);
  IXMLDOMDocument* doc = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                             reinterpret_cast<void**>(&doc)),
            E_NOTIMPL);
  // Has to happen before factory goes out of scope, as the registration refers to a stack object.
  // The same creation call then succeeds.
  ASSERT_EQ(CoRevokeClassObject(cookie), S_OK);
  ASSERT_EQ(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                             reinterpret_cast<void**>(&doc)),
            S_OK);
  doc->Release();
  // Only in-process.
  EXPECT_EQ(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_LOCAL_SERVER, IID_IXMLDOMDocument,
                             reinterpret_cast<void**>(&doc)),
            REGDB_E_CLASSNOTREG);
}

}  // namespace
