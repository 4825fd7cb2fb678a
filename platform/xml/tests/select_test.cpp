// Selection patterns and node lists over a document shaped like the helper
// document of a printer model.
#include "platform/xml/tests/xml_test_support.h"

namespace {

// Runs selection patterns over one sample tree and checks which nodes come back and in what order.
// The sample repeats names on purpose: macros stands below a component and below the device's own
// helper, and Macros differs from it only by case. The fixture loads it for each test, Node picks
// single context nodes, and Run turns a selection into the texts of its nodes. Later tests cover
// refused patterns, the cursor of a list and the handling of white space.
const char16_t kHelper[] = uR"(<?xml version="1.0" encoding="utf-8"?>
<device>
  <software>
    <component><name>Other</name></component>
    <component id="c2" kind="main">
      <name>TOBRIN</name>
      <helper>
        <macros>
          <macro><name>m1</name></macro>
          <macro><name>m2</name></macro>
        </macros>
        <features>
          <feature><name>F1</name>
            <switch><name>S</name><case><name>A</name><data>1</data></case></switch>
          </feature>
        </features>
      </helper>
    </component>
  </software>
  <helper>
    <macros><macro><name>m3</name></macro></macros>
    <Macros><macro><name>upper</name></macro></Macros>
  </helper>
</device>)";

class Select : public XmlTest {
 protected:
  void SetUp() override {
    XmlTest::SetUp();
    NewDocument(&doc_);
    LoadText(doc_.get(), kHelper);
  }
  void TearDown() override {
    doc_.Reset();
    XmlTest::TearDown();
  }
  // The node the pattern picks from the document.
  void Node(const char16_t* pattern, IXMLDOMNode** out) {
    ASSERT_EQ(doc_->selectSingleNode(Bstr(pattern), out), S_OK) << cvx::base::WideToUtf8(pattern);
  }
  std::vector<std::string> Run(IXMLDOMNode* context, const char16_t* pattern) {
    Ptr<IXMLDOMNodeList> list;
    HRESULT hr = context->selectNodes(Bstr(pattern), &list);
    EXPECT_EQ(hr, S_OK) << cvx::base::WideToUtf8(pattern);
    // A failed selection leaves the list null and gives an empty result, so the table goes on to
    // its next row after the failure is reported.
    return list ? Texts(list.get()) : std::vector<std::string>{};
  }
  Ptr<IXMLDOMDocument2> doc_;
};

using Strings = std::vector<std::string>;

TEST_F(Select, PatternsFromTheDocumentAndFromContextNodes) {
  Ptr<IXMLDOMNode> data, component, helper, feature;
  Node(u"//data", &data);
  // The name in the sample is TOBRIN; only the comparison that ignores case reaches this second
  // component.
  Node(u"device/software/component[name $ieq$ \"Tobrin\"]", &component);
  Node(u"device/software/component/helper", &helper);
  Node(u"//features/feature", &feature);
  struct Case {
    // Borrowed pointers: the Ptr variables above must stay filled while the table is in use.
    IXMLDOMNode* context;
    const char16_t* pattern;
    Strings want;
  } cases[] = {
      // the component, whatever the case of its name; `=` compares exactly
      {doc_.get(), u"device/software/component[name $ieq$ \"Tobrin\"]/name", {"TOBRIN"}},
      {doc_.get(), u"device/software/component[name = \"Tobrin\"]", {}},
      {doc_.get(), u"device/software/component[name $ine$ 'tobrin']/name", {"Other"}},
      // element names match as written
      {doc_.get(), u"device/Software/component", {}},
      // `//` searches the whole document, also from a deep context node
      {data.get(), u"//helper/macros/macro", {"m1", "m2", "m3"}},
      {data.get(), u"//Macros/macro", {"upper"}},
      // children of the context node, and "path//name" below it
      {helper.get(), u"macros/macro", {"m1", "m2"}},
      {feature.get(), u"switch//name", {"S", "A"}},
      {helper.get(), u".//data", {"1"}},
      {data.get(), u"../name", {"A"}},
      {data.get(), u"/device/helper/macros/macro/name", {"m3"}},
      // attributes
      {doc_.get(), u"//component[@id = 'c2']/name", {"TOBRIN"}},
      {doc_.get(), u"//component[@kind $ieq$ 'MAIN' and @id]/name", {"TOBRIN"}},
      {doc_.get(), u"//component[@missing]", {}},
      {component.get(), u"@kind", {"main"}},
      {component.get(), u"@*", {"c2", "main"}},
      // or, not, index from 0, union in document order
      {doc_.get(), u"//macro[name = 'm1' or name = 'm3']", {"m1", "m3"}},
      {doc_.get(), u"//macros/macro[not(name = 'm2')]", {"m1", "m3"}},
      {doc_.get(), u"//macros/macro[1]", {"m2"}},
      {doc_.get(), u"//Macros/macro | //features//data | //software/component[0]", {"Other", "1", "upper"}},
      {doc_.get(), u"//case[data = 1]/name", {"A"}},
  };
  // Vectors are compared, so order counts. The union row names the upper macro first yet expects
  // "Other", "1", "upper", the order in which the nodes stand in the document.
  for (const Case& c : cases) EXPECT_EQ(Run(c.context, c.pattern), c.want) << cvx::base::WideToUtf8(c.pattern);
}

TEST_F(Select, NoMatchAndBadPatterns) {
  Ptr<IXMLDOMNode> n;
  // A well-formed pattern without a match is S_FALSE, not an error; the malformed ones below give
  // XMLDOM_E_BADQUERY.
  EXPECT_EQ(doc_->selectSingleNode(Bstr(u"//helper/nothing"), &n), S_FALSE);
  EXPECT_FALSE(n);

  // Among them are paths that stop after a slash, a predicate without a step before it, an
  // unclosed bracket, quote and parenthesis, an unknown operator and a comparison without its
  // right side.
  for (const char16_t* bad : {u"", u"//", u"device/", u"device/[name]", u"component[name $ieq$ \"x\"",
                              u"component[name $like$ 'x']", u"a[name = ]", u"a b", u"a/text(", u"a['x]", u"#a"}) {
    Ptr<IXMLDOMNodeList> list;
    // Both entry points must refuse the same pattern and leave their result null.
    EXPECT_EQ(doc_->selectNodes(Bstr(bad), &list), XMLDOM_E_BADQUERY) << cvx::base::WideToUtf8(bad);
    EXPECT_FALSE(list);
    Ptr<IXMLDOMNode> one;
    EXPECT_EQ(doc_->selectSingleNode(Bstr(bad), &one), XMLDOM_E_BADQUERY);
    EXPECT_FALSE(one);
  }
}

TEST_F(Select, ListCursorWalksAgainAfterReset) {
  Ptr<IXMLDOMNodeList> list;
  ASSERT_EQ(doc_->selectNodes(Bstr(u"//helper/macros/macro"), &list), S_OK);
  LONG length = 0;
  std::vector<std::string> walked;
  Ptr<IXMLDOMNode> n;
  while (list->nextNode(&n) == S_OK) {
    walked.push_back(TextOf(n.get()));
    // Asked in the middle of the walk: the length stays 3 however far the cursor is, and asking
    // does not move the cursor.
    ASSERT_EQ(list->get_length(&length), S_OK);
    EXPECT_EQ(length, 3);
  }
  EXPECT_EQ(walked, (Strings{"m1", "m2", "m3"}));
  // The call that ended the loop must have cleared n, which held m3 until then.
  EXPECT_FALSE(n);
  EXPECT_EQ(list->nextNode(&n), S_FALSE);  // stays at the end
  ASSERT_EQ(list->reset(), S_OK);
  ASSERT_EQ(list->nextNode(&n), S_OK);
  EXPECT_EQ(TextOf(n.get()), "m1");
  // Indexes run from 0 to 2 here, so 2 is the last macro and 3 is past the end. The cursor
  // meanwhile waits behind m1, which is why the next step gives m2.
  EXPECT_EQ(list->get_item(2, &n), S_OK);
  EXPECT_EQ(TextOf(n.get()), "m3");
  EXPECT_EQ(list->get_item(3, &n), S_FALSE);
  EXPECT_FALSE(n);
  ASSERT_EQ(list->nextNode(&n), S_OK);  // get_item leaves the cursor alone
  EXPECT_EQ(TextOf(n.get()), "m2");
  EXPECT_EQ(list->get_length(&length), S_OK);
  EXPECT_EQ(length, 3);
}

TEST_F(Select, WhiteSpaceBetweenElementsIsNoNode) {
  Ptr<IXMLDOMNode> component, first;
  // Only the second component has an id.
  Node(u"//component[@id]", &component);
  Ptr<IXMLDOMNodeList> children;
  ASSERT_EQ(component->get_childNodes(&children), S_OK);
  LONG length = 0;
  ASSERT_EQ(children->get_length(&length), S_OK);
  EXPECT_EQ(length, 2);  // name and helper, no text between them
  ASSERT_EQ(component->get_firstChild(&first), S_OK);
  EXPECT_EQ(NameOf(first.get()), "name");

  Ptr<IXMLDOMDocument2> kept;
  NewDocument(&kept);
  // Has to be set before the load, since white space between elements is dropped while the tree is
  // built.
  ASSERT_EQ(kept->put_preserveWhiteSpace(VARIANT_TRUE), S_OK);
  LoadText(kept.get(), u"<a>\n  <b/>\n</a>");
  Ptr<IXMLDOMNode> text;
  // Finds the line break and indent before b, which a document with the default setting would not
  // keep as a node.
  ASSERT_EQ(kept->selectSingleNode(Bstr(u"a/text()"), &text), S_OK);
  DOMNodeType type{};
  ASSERT_EQ(text->get_nodeType(&type), S_OK);
  EXPECT_EQ(type, NODE_TEXT);
}

}  // namespace
