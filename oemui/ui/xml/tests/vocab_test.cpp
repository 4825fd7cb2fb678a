// The shared word tables and node readers of the rule sections.
#include <gtest/gtest.h>

#include <string>

#include "oemui/ui/xml/tests/xmldoc.h"
#include "oemui/ui/xml/xmlvocab.h"

namespace {

using xmltest::XmlText;

// One document holds words of both tables, near misses and a made-up name, and every node is put
// to both lookups. Singular and plural are different words, unconstrained_feature being 11 and
// unconstrained_features 18, so a match on a prefix would give wrong kinds.
TEST(XmlVocabulary, ElementNamesAreMatchedExactly) {
  XmlText x(
      u"<r><constraints/><unconstrained_features/><unconstrained_feature/><mc_feature/><Constraints/>"
      u"<alerts_pmloid/><media_type_to_id_entry/><ui_action_x/></r>");
  // For each table a row holds the expected return value and the expected code.
  struct Case {
    const char16_t* query;
    BOOL constraint;
    int constraintKind;
    BOOL alert;
    int alertKind;
  } cases[] = {
      {u"/r/constraints", TRUE, 1, FALSE, 0},
      {u"/r/unconstrained_features", TRUE, 18, FALSE, 0},
      {u"/r/unconstrained_feature", TRUE, 11, FALSE, 0},
      {u"/r/mc_feature", TRUE, 23, FALSE, 0},
      {u"/r/Constraints", FALSE, 0, FALSE, 0},  // another letter case is not the word
      {u"/r/alerts_pmloid", FALSE, 0, TRUE, 2},
      {u"/r/media_type_to_id_entry", FALSE, 0, TRUE, 14},
      {u"/r/ui_action_x", FALSE, 0, FALSE, 0},
  };
  for (const Case& c : cases) {
    IXMLDOMNode* n = x.Node(c.query);
    int kind = 0;
    EXPECT_EQ(IGetConstraintNodeKind(n, &kind), c.constraint);
    EXPECT_EQ(kind, c.constraintKind);  // untouched (0) when not recognised
    // Cleared again, so that a constraint kind found just before is not taken for an alert kind.
    kind = 0;
    EXPECT_EQ(IGetAlertNodeKind(n, &kind), c.alert);
    EXPECT_EQ(kind, c.alertKind);
  }
}

// The return value and the number answer different questions. FALSE means there was no text to
// read; TRUE with -1 means there was a text but not a usable number. Only digits count: "0042"
// gives 42, while "4a2" and even "-5" give -1.
TEST(XmlVocabulary, NumbersFromTexts) {
  XmlText x(u"<r><a>0042</a><b>4a2</b><c>-5</c><d/><e>2147483648</e><f><g>1</g></f><h a='17' b='x1'/></r>");
  struct Case {
    const char16_t* query;
    BOOL read;
    int value;
  } cases[] = {
      {u"/r/a", TRUE, 42},   {u"/r/b", TRUE, -1},  {u"/r/c", TRUE, -1},
      {u"/r/d", FALSE, 99},  // no text: not read, value untouched
      {u"/r/e", TRUE, -1},   // past the int range
      {u"/r/f", FALSE, 99},  // the first child is an element
  };
  for (const Case& c : cases) {
    // 99 is a result none of the texts can give, so finding it afterwards proves the reader did
    // not write.
    int v = 99;
    EXPECT_EQ(BGetXmlNodeInt(x.Node(c.query), &v), c.read);
    EXPECT_EQ(v, c.value);
  }
  // Attribute nodes read the same way.
  cvxml::Ref<IXMLDOMNamedNodeMap> map;
  ASSERT_EQ(x.Node(u"/r/h")->get_attributes(map.Out()), S_OK);
  cvxml::NodeRef a, b;
  // Attributes are fetched by position, in the order they are written in the element: a, then b.
  ASSERT_EQ(map->get_item(0, a.Out()), S_OK);
  ASSERT_EQ(map->get_item(1, b.Out()), S_OK);
  int v = 0;
  EXPECT_TRUE(BGetXmlNodeInt(a.Get(), &v));
  EXPECT_EQ(v, 17);
  EXPECT_TRUE(BGetXmlNodeInt(b.Get(), &v));
  EXPECT_EQ(v, -1);
}

TEST(XmlVocabulary, NamesAndAttributesThatDoNotFitAreCut) {
  XmlText x(u"<r><feature_constraints name='Duplex' long='0123456789'/><bare/></r>");
  IXMLDOMNode* n = x.Node(u"/r/feature_constraints");
  // Room for seven characters and the terminator. "feature_constraints" is cut to "feature" and
  // answers FALSE, "Duplex" with six fits, and the ten digits of long do not.
  WCHAR sz[8];
  EXPECT_FALSE(BGetXmlNodeName(n, sz, 8));
  EXPECT_EQ(std::u16string(sz), u"feature");
  WCHAR big[64];
  EXPECT_TRUE(BGetXmlNodeName(n, big, 64));
  EXPECT_EQ(std::u16string(big), u"feature_constraints");

  EXPECT_TRUE(BGetXmlAttribute(n, u"name", sz, 8));
  EXPECT_EQ(std::u16string(sz), u"Duplex");
  EXPECT_FALSE(BGetXmlAttribute(n, u"long", sz, 8));
  EXPECT_FALSE(BGetXmlAttribute(n, u"Name", sz, 8));  // attribute names count case
  EXPECT_FALSE(BGetXmlAttribute(x.Node(u"/r/bare"), u"name", sz, 8));
}

// The three lookups share one signature, so one table drives them all. The empty text is a word of
// its own for UI actions, found with code 0.
TEST(XmlVocabulary, ValueWords) {
  struct Case {
    BOOL (*fn)(LPCWSTR, int*);
    const char16_t* text;
    BOOL found;
    int code;
  } cases[] = {
      {IGetUIActionKind, u"disable", TRUE, 1},
      {IGetUIActionKind, u"enable", TRUE, 2},
      {IGetUIActionKind, u"", TRUE, 0},
      {IGetUIActionKind, u"Enable", FALSE, 0},
      {IGetMessageKind, u"displaymsgbox", TRUE, 1},
      {IGetMessageKind, u"displaybubble", TRUE, 2},
      {IGetMessageKind, u"DisplayMsgBox", FALSE, 0},
      {IGetAlertSeverity, u"warning_h", TRUE, 4},
      {IGetAlertSeverity, u"fatal", FALSE, 5},
      {IGetCommandLineParam, u"currpaperid", TRUE, 4},
      {IGetCommandLineParam, u"printer", FALSE, 6},
  };
  for (const Case& c : cases) {
    // Unlike the node lookups, these write the code even when the word is unknown: 77 never
    // remains, and each has its own fallback, 0 for actions and messages, 5 for severities, 6 for
    // command-line parameters.
    int code = 77;
    // On a failure the word is printed, narrowed character by character, which is enough for these
    // plain ASCII texts.
    EXPECT_EQ(c.fn(c.text, &code), c.found) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    EXPECT_EQ(code, c.code);
  }
}

}  // namespace
