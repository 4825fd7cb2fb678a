// The helper XML document: opening, the component check, and the paper-data
// readers on the sample model's document and small documents of the test's.
#include "common/xmlhelper.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/tests/testsupport.h"
#include "platform/base/codepage.h"
#include "platform/windows.h"

using cvtest::SourceDir;
using cvtest::TempRoot;

namespace {

std::u16string SampleDocument() { return cvx::base::Utf8ToWide(SourceDir() + "/models/office/cvxoffice.xml"); }

// The stream is a temporary that ends with its statement, so the text is flushed and the file
// closed before the path is returned and a helper opens it. A second call with the same name
// replaces the earlier content.
std::u16string WriteDocument(const std::string& name, const std::string& text) {
  std::string path = TempRoot() + "/" + name;
  std::ofstream(path) << text;
  return cvx::base::Utf8ToWide(path);
}

// Takes over a string that a reader handed out: the text is copied first, then the block goes back
// through LocalFree. A null pointer gives an empty string, so a missing result fails the
// comparison instead of crashing. The pointer is dead afterwards and must not be passed in twice.
std::u16string Take(LPWSTR p) {
  std::u16string s = p != nullptr ? p : u"";
  if (p) LocalFree(p);
  return s;
}

}  // namespace

TEST(XmlHelper, MarginsPerInputBin) {
  CCVXmlHelper xml(SampleDocument().c_str());
  ASSERT_TRUE(xml.BIsLoaded());
  // The node comes with a reference that belongs to the test, hence the Release at the end. The
  // same node serves as the starting point for all three lookups.
  IXMLDOMNode* first = xml.PFirstMargin();
  ASSERT_NE(first, nullptr);
  float l = -1, r = -1, t = -1, b = -1;
  EXPECT_TRUE(xml.BReadMargins(first, u"tray2", &l, &r, &t, &b));  // case ignored
  EXPECT_FLOAT_EQ(l, 3.2f);
  EXPECT_FLOAT_EQ(t, 4.2f);
  EXPECT_FLOAT_EQ(r, 3.2f);
  EXPECT_FLOAT_EQ(b, 12.7f);
  // The outputs are set back to -1 so that the check after the two failing lookups, an unknown bin
  // and a null name, shows that a failed read leaves the left margin as it was.
  l = r = t = b = -1;
  EXPECT_FALSE(xml.BReadMargins(first, u"Envelope", &l, &r, &t, &b));
  EXPECT_FALSE(xml.BReadMargins(first, nullptr, &l, &r, &t, &b));
  EXPECT_FLOAT_EQ(l, -1);
  first->Release();
}

TEST(XmlHelper, TextThatIsNotANumberLeavesTheValue) {
  float f = 7;
  EXPECT_TRUE(CCVXmlHelper::BParseFloat(u"2.5", &f));
  EXPECT_FLOAT_EQ(f, 2.5f);
  // The value is put back to 7 because the first call changed it to 2.5; after both refused texts
  // it must still be 7.
  f = 7;
  EXPECT_FALSE(CCVXmlHelper::BParseFloat(u"abc", &f));
  EXPECT_FALSE(CCVXmlHelper::BParseFloat(u"", &f));
  EXPECT_FLOAT_EQ(f, 7);
}

// Strings returned by the lookups are owned by the caller, and Take frees each before the variable
// is used again.
TEST(XmlHelper, SwitchTables) {
  CCVXmlHelper xml(SampleDocument().c_str());
  LPWSTR data = nullptr;
  ASSERT_TRUE(xml.BEvalSwitchCase(u"Preview_MediaType", u"Preview_MediaType", u"GLOSSY", &data));
  EXPECT_EQ(Take(data), u"3");
  // no case of that name: the default's data
  ASSERT_TRUE(xml.BEvalSwitchCase(u"Preview_MediaType", u"Preview_MediaType", u"Cardstock", &data));
  EXPECT_EQ(Take(data), u"0");
  // neither a case nor a default
  EXPECT_FALSE(xml.BEvalSwitchCase(u"Preview_PrintQuality", u"Preview_PrintQuality", u"Draft", &data));
  // Before the failing call the variable still held the address freed by the previous Take, so
  // null here proves that the lookup itself clears its output.
  EXPECT_EQ(data, nullptr);
  // no case value: the first case
  ASSERT_TRUE(xml.BEvalSwitchCase(u"CVPrintPreviewBandingMaxPixels", u"BandingMaximumPixelNumber", nullptr, &data));
  EXPECT_EQ(Take(data), u"8192000");
  EXPECT_FALSE(xml.BEvalSwitchCase(u"NoSuchFeature", u"x", nullptr, &data));
}

// The pairing is searched in both directions: "a4" leads to its borderless twin, and
// "cv_borderless_letter" leads back to the ordinary LETTER. A paper without a twin, such as LEGAL,
// gives FALSE.
TEST(XmlHelper, BorderlessTwinsAndRollLimits) {
  CCVXmlHelper xml(SampleDocument().c_str());
  IXMLDOMNode* first = xml.PFirstBorderless();
  ASSERT_NE(first, nullptr);
  WCHAR other[256] = {};
  float l = 0, r = 0, t = 0, b = 0;
  // the papers' keywords, compared without regard to case
  ASSERT_TRUE(xml.BFindBorderlessPaper(first, u"a4", other, &l, &r, &t, &b));
  EXPECT_EQ(std::u16string(other), u"CV_BORDERLESS_A4");
  ASSERT_TRUE(xml.BFindBorderlessPaper(first, u"cv_borderless_letter", other, &l, &r, &t, &b));
  EXPECT_EQ(std::u16string(other), u"LETTER");
  EXPECT_FLOAT_EQ(l, 1.5f);
  EXPECT_FALSE(xml.BFindBorderlessPaper(first, u"LEGAL", other, &l, &r, &t, &b));
  first->Release();

  IXMLDOMNode* roll = xml.PFirstRollSheet();
  ASSERT_NE(roll, nullptr);
  LPWSTR minW = nullptr, maxW = nullptr, realW = nullptr, minH = nullptr, maxH = nullptr;
  EXPECT_TRUE(xml.BReadRollLimits(roll, &minW, &maxW, &realW, &minH, &maxH));
  EXPECT_EQ(Take(minW), u"3.0");
  EXPECT_EQ(Take(realW), u"8.5");
  EXPECT_EQ(Take(maxH), u"14.0");
  // These two limits are taken only to free them; their values are not compared.
  Take(maxW);
  Take(minH);
  roll->Release();
}

TEST(XmlHelper, DocumentsThatDoNotOpen) {
  const struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"broken.xml", "<device><software>"},
      {"nocomponent.xml", "<device><software><component><name>Other</name></component></software></device>"},
  };
  // A helper whose document was refused must still answer calls, with a null node and FALSE,
  // because callers may use it without asking BIsLoaded first.
  for (auto& c : cases) {
    CCVXmlHelper xml(WriteDocument(c.name, c.text).c_str());
    EXPECT_FALSE(xml.BIsLoaded()) << c.name;
    IXMLDOMNode* first = xml.PFirstMargin();
    EXPECT_EQ(first, nullptr);
    LPWSTR data = nullptr;
    EXPECT_FALSE(xml.BEvalSwitchCase(u"Preview_MediaType", u"Preview_MediaType", nullptr, &data));
  }
  CCVXmlHelper missing((cvx::base::Utf8ToWide(TempRoot()) + u"/none.xml").c_str());
  EXPECT_FALSE(missing.BIsLoaded());
  // the component's name matches whatever its case
  CCVXmlHelper lower(WriteDocument("lower.xml", "<device><software><component><name>tobrin</name><helper>"
                                                "<features/><macros/></helper></component></software></device>")
                         .c_str());
  EXPECT_TRUE(lower.BIsLoaded());
}
