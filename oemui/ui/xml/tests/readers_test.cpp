// The data-section readers on the sample model's helper document (and a
// small document for the edge cases), and the sample's own macros doing
// their work on a sheet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oemui/ui/xml/tests/fake_sheet.h"
#include "oemui/ui/xml/xmlnodes.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/base/memory.h"
#include "platform/base/wstring.h"
#include "platform/testing.h"
#include "testsupport/system_folder.h"

namespace {

// Copies each text before releasing the whole array with VFreeStringArray, so the pointer passed
// in is dead afterwards and an array can be taken only once. A null entry becomes "<null>", which
// lets a test tell an empty slot from a text; a count of 0 gives an empty vector.
std::vector<std::u16string> Take(LPWSTR* ppsz, DWORD c) {
  std::vector<std::u16string> v;
  for (DWORD i = 0; i < c; ++i) v.push_back(ppsz[i] != nullptr ? ppsz[i] : u"<null>");
  CCVCommon::VFreeStringArray(ppsz, c);
  return v;
}

// Tests against the sample helper document. rules_ is opened afresh for each test, so state a test
// leaves in it, such as the quality buffers or the kept resolution text, does not reach the next
// one.
class SampleReaders : public cvxtest::SystemFolderTest {
 protected:
  void SetUp() override {
    SystemFolderTest::SetUp();
    // A fatal failure in SetUp keeps the test body from running, so the bodies can rely on an open
    // document.
    ASSERT_TRUE(rules_.BOpen(xmltest::SampleDocumentPath().c_str()));
  }
  CCVXmlRules rules_;
};

TEST_F(SampleReaders, GroupsGiveTheirTwoLists) {
  cvxml::NodeRef first;
  ASSERT_TRUE(rules_.BFindGroup(first.Out(), &rules_, u"cvmargintype"));
  LPWSTR *l1 = nullptr, *l2 = nullptr;
  DWORD c1 = 0, c2 = 0;
  // Both arrays belong to the caller and are released through Take. The out pointers are reused by
  // the later calls without being reset, which works only because the reader stores new values in
  // them.
  EXPECT_EQ(rules_.BGetGroupLists(first.Get(), &l1, &l2, &c1, &c2), 1);
  // the paper sizes with the Margins button, then those with the extended
  // margins box
  EXPECT_EQ(Take(l1, c1), (std::vector<std::u16string>{u"LETTER", u"LEGAL", u"TABLOID", u"A3"}));
  EXPECT_EQ(Take(l2, c2), (std::vector<std::u16string>{u"A4", u"EXECUTIVE", u"STATEMENT", u"A5", u"B4", u"B5"}));
  ASSERT_TRUE(rules_.BFindGroup(first.Out(), &rules_, u"PhotoGroup"));
  EXPECT_EQ(rules_.BGetGroupLists(first.Get(), &l1, &l2, &c1, &c2), 1);
  EXPECT_EQ(Take(l1, c1), (std::vector<std::u16string>{u"CV_PHOTO_GLOSSY", u"CV_BROCHURE_MATTE"}));
  EXPECT_EQ(c2, 0u);  // a list element with a single child is empty
  // With a count of 0 the pointer is null too, so this list needs no release.
  EXPECT_EQ(l2, nullptr);

  ASSERT_TRUE(rules_.BFindGroup(first.Out(), &rules_, u"CVDefaultPaperSize"));
  EXPECT_EQ(rules_.BGetGroupLists(first.Get(), &l1, &l2, &c1, &c2), 1);
  EXPECT_EQ(Take(l1, c1), (std::vector<std::u16string>{u"LETTER", u"A4"}));
  EXPECT_EQ(Take(l2, c2), (std::vector<std::u16string>{u"US", u"Europe"}));
  // A failed lookup also empties the node: first held CVDefaultPaperSize up to here and must not
  // keep pointing at it.
  EXPECT_FALSE(rules_.BFindGroup(first.Out(), &rules_, u"NoSuchGroup"));
  EXPECT_EQ(first.Get(), nullptr);
}

TEST_F(SampleReaders, SettingListAndPmlData) {
  cvxml::NodeRef english = cvxml::Item(rules_.PDeviceSettingsList(), 0);
  ASSERT_TRUE(english);
  LPWSTR* settings = nullptr;
  DWORD c = 0;
  EXPECT_TRUE(rules_.BReadSettingList(english.Get(), &settings, &c));
  // Each entry is one text in the form feature, dot, option, for example "PaperSize.LETTER"; the
  // reader does not split it.
  EXPECT_EQ(Take(settings, c),
            (std::vector<std::u16string>{u"PaperSize.LETTER", u"MediaType.PLAIN", u"PrintQuality.Normal"}));
  // An element without settings: TRUE and none.
  cvxml::NodeRef pml = cvxml::Item(rules_.PPmlList(), 1);
  // settings still holds the address that Take has just freed. The reader has to overwrite it even
  // when it finds nothing, or the LocalFree below would release the same block twice.
  EXPECT_TRUE(rules_.BReadSettingList(pml.Get(), &settings, &c));
  EXPECT_EQ(c, 0u);
  LocalFree(settings);

  LPWSTR name = nullptr, oid = nullptr;
  // The two texts are separate allocations, each released by the caller.
  EXPECT_TRUE(rules_.BReadPmlData(pml.Get(), &name, &oid));
  EXPECT_EQ(std::u16string(name), u"PrintQuality");
  EXPECT_EQ(std::u16string(oid), u"2.4.1.1.5.0");
  LocalFree(name);
  LocalFree(oid);
}

TEST_F(SampleReaders, BidiOptionsOfTheRollWidths) {
  cvxml::NodeRef widths = cvxml::Item(rules_.PRollWidthList(), 0);
  ASSERT_TRUE(widths);
  INT** ids = nullptr;
  FLOAT** values = nullptr;
  DWORD c = 0;
  // The results are two parallel arrays of pointers: ids[i] and values[i] describe the same
  // option, and every number is an allocation of its own.
  EXPECT_TRUE(rules_.BReadBidiOptions(widths.Get(), &ids, &values, &c));
  // Fatal on a mismatch, because the lines below index up to element 3.
  ASSERT_EQ(c, 4u);
  EXPECT_FLOAT_EQ(*values[0], 0.0f);  // the roll loaded in the printer
  EXPECT_EQ(*ids[2], 4931);
  EXPECT_FLOAT_EQ(*values[2], 36.0f);
  EXPECT_FLOAT_EQ(*values[3], 42.0f);
  // The single numbers go first; once the outer arrays are freed their addresses are lost.
  for (DWORD i = 0; i < c; ++i) {
    LocalFree(ids[i]);
    LocalFree(values[i]);
  }
  LocalFree(ids);
  LocalFree(values);
  INT id = -1;
  // The reverse lookup, from width to id: 36.0 is the value at index 2 above, so the answer is
  // that entry's id, 4931.
  EXPECT_TRUE(rules_.BFindBidiOption(widths.Get(), 36.0f, &id));
  EXPECT_EQ(id, 4931);
  // The match has no tolerance that would let 36.0001 pass for 36. A miss also writes the id: it
  // goes from 4931 back to 0, so a caller must look at the return value and not expect its old id
  // to survive.
  EXPECT_FALSE(rules_.BFindBidiOption(widths.Get(), 36.0001f, &id));
  EXPECT_EQ(id, 0);
}

TEST_F(SampleReaders, PrintingResolutionFollowsTheMediaGroupAndTheQuality) {
  xmltest::FakeSheet sheet({{"PrintQuality", {u"Normal", u"Best", u"4800x1200"}}});
  LPWSTR text = nullptr;
  ASSERT_TRUE(rules_.BGetPrintingResolution(sheet.Param(), u"photogroup", &text));
  EXPECT_EQ(std::u16string(text), u"1200 x 1200 dpi");
  // The text is not a copy. It is the pointer rules_ keeps in m_pszPrintingResolution, so the
  // caller must not free it, and should copy it before asking again, as each check here does.
  EXPECT_EQ(text, rules_.m_pszPrintingResolution);
  sheet.SetCurrent("PrintQuality", u"Best");
  // Same feature, another media group: the group picks the outer case and the sheet's current
  // PrintQuality picks the resolution inside it, here Best giving 600 and then Normal giving 300.
  ASSERT_TRUE(rules_.BGetPrintingResolution(sheet.Param(), u"PlainGroup", &text));
  EXPECT_EQ(std::u16string(text), u"600 x 600 dpi");
  sheet.SetCurrent("PrintQuality", u"Normal");
  ASSERT_TRUE(rules_.BGetPrintingResolution(sheet.Param(), u"PlainGroup", &text));
  EXPECT_EQ(std::u16string(text), u"300 x 300 dpi");  // the default case
  // A group without a case and a null parameter block both answer FALSE.
  EXPECT_FALSE(rules_.BGetPrintingResolution(sheet.Param(), u"NoGroup", &text));
  EXPECT_FALSE(rules_.BGetPrintingResolution(nullptr, u"PlainGroup", &text));
}

// The sample's macros on a sheet of its features.
TEST_F(SampleReaders, SampleMediaTypeMacrosFollowThePhotoPaper) {
  xmltest::FakeSheet sheet({{"MediaType", {u"PLAIN", u"CV_PHOTO_GLOSSY", u"CV_BANNER_PAPER"}},
                            {"PrintQualityGroup", {u"PQGroup_1", u"PQGroup_2", u"PQGroup_3", u"PQGroup_4", u"PQGroup_5"}},
                            {"PrintQuality", {u"Normal", u"Best"}},
                            {"CVPhotoPaperPrinting", {u"ChromaLayer", u"2400x1200dpi"}}});
  // The sheet starts out in the opposite of what glossy paper should bring: another group and
  // resolution chosen, PQGroup_5 hidden, the photo item disabled. Each check after the run
  // therefore shows a change the macros made.
  sheet.SetCurrent("PrintQualityGroup", u"PQGroup_2");
  sheet.SetCurrent("CVPhotoPaperPrinting", u"2400x1200dpi");
  sheet.Option("PrintQualityGroup", u"PQGroup_5").Flags = OPTPF_HIDE;
  sheet.Item("CVPhotoPaperPrinting").Flags = OPTIF_DISABLED;
  sheet.SetCurrent("MediaType", u"CV_PHOTO_GLOSSY");
  CVCUSTOMSIZELIMITS limits{};
  // The macros write the length limit through this pointer. It refers to a local of this test
  // while rules_ lives on until the fixture is destroyed, so it is set back to null at the end.
  rules_.m_pCustomSizeLimits = &limits;
  VRunMediaTypeMacros(&rules_, sheet.Param());
  EXPECT_EQ(sheet.Current("PrintQualityGroup"), u"PQGroup_5");
  EXPECT_EQ(sheet.Current("PrintQuality"), u"Best");
  EXPECT_EQ(sheet.Current("CVPhotoPaperPrinting"), u"ChromaLayer");
  EXPECT_EQ(sheet.Option("PrintQualityGroup", u"PQGroup_5").Flags, 0);
  EXPECT_EQ(sheet.Item("CVPhotoPaperPrinting").Flags & OPTIF_DISABLED, 0u);
  // One inch is 25,400 of these units: 14 x 25,400 = 355,600 here, and 90 x 25,400 = 2,286,000 for
  // the banner paper below.
  EXPECT_EQ(limits.iMaxLength, 355600);  // 14 in., in thousandths of a millimetre

  // Leaving the photo paper has to undo the first run: the same option is hidden again, the same
  // item disabled again, and the old limit replaced.
  sheet.SetCurrent("MediaType", u"CV_BANNER_PAPER");
  VRunMediaTypeMacros(&rules_, sheet.Param());
  EXPECT_EQ(limits.iMaxLength, 2286000);  // 90 in.
  EXPECT_TRUE(sheet.Option("PrintQualityGroup", u"PQGroup_5").Flags & OPTPF_HIDE);
  EXPECT_TRUE(sheet.Item("CVPhotoPaperPrinting").Flags & OPTIF_DISABLED);
  rules_.m_pCustomSizeLimits = nullptr;
}

TEST_F(SampleReaders, SampleQualityEventsMapBothWays) {
  // Event macros take no sheet. They read their input from this state block and leave their answer
  // in it, so the buffers must be filled before each run.
  CVQUALITYMACROSTATE& q = rules_.m_Quality;
  // The 256 counts the terminator: at most 255 characters are copied and the result always ends in
  // a null.
  lstrcpynW(q.szImportValue, u"Best", 256);
  lstrcpynW(q.szMediaTypeValue, u"CV_PHOTO_GLOSSY", 256);
  EXPECT_TRUE(rules_.BRunEventMacros(rules_.PEventList(), u"PCFInstallTime"));
  EXPECT_EQ(q.iSelectedGroup, 2);
  EXPECT_EQ(q.iPhotoPaperState, 0);
  EXPECT_EQ(q.aiGroupHidden[4], 0);
  // Now the other direction: the export value is the input, and the answer lands in szImportValue,
  // replacing the "Best" stored there for the first event.
  lstrcpynW(q.szExportValue, u"PQGroup_4", 256);
  EXPECT_TRUE(rules_.BRunEventMacros(rules_.PEventList(), u"PCFUpgradeTime"));
  EXPECT_EQ(std::u16string(q.szImportValue), u"MaxDpi");
}

// These tests use documents of their own, written below root_, so each opens a local rules object.
class SmallReaders : public cvxtest::SystemFolderTest {};

TEST_F(SmallReaders, EdgeCasesOfTheReaders) {
  CCVXmlRules rules;
  // The path is a temporary string; it lives until the end of the whole expression, long enough
  // for BOpen to read it.
  ASSERT_TRUE(rules.BOpen(xmltest::WriteHelperDocument(root_, "small.xml", R"(<macros/>
    <features><feature><name>CVPrintingResolution</name><switch><name>MediaGroup</name>
      <case><name>G</name><switch><name>MediaType</name><case><name>PLAIN</name><data>plain</data></case></switch></case>
    </switch></feature></features>
    <QKDRollWidth><RollWidth><Option><bidi_value>12</bidi_value></Option></RollWidth></QKDRollWidth>
    <groups><group><groupname>G</groupname><a><x/><y>one</y><z/></a></group></groups>)")
                              .c_str()));
  // An option without a string id: 0, and finding it answers FALSE.
  cvxml::NodeRef widths = cvxml::Item(rules.PRollWidthList(), 0);
  // Both start at -1, so the 0 checked below was written by the reader and is not a leftover.
  INT id = -1;
  FLOAT f = -1;
  cvxml::NodeRef option = cvxml::SelectOne(widths.Get(), u"Option");
  EXPECT_TRUE(rules.BReadBidiOption(option.Get(), &id, &f));
  EXPECT_EQ(id, 0);
  EXPECT_FLOAT_EQ(f, 12.0f);
  EXPECT_FALSE(rules.BFindBidiOption(widths.Get(), 12.0f, &id));
  // A switch whose feature's option has no case and no default: FALSE.
  xmltest::FakeSheet sheet({{"MediaType", {u"PLAIN", u"OTHER"}}});
  sheet.SetCurrent("MediaType", u"OTHER");
  LPWSTR text = nullptr;
  EXPECT_FALSE(rules.BGetPrintingResolution(sheet.Param(), u"G", &text));
  // Same document and sheet, only the option changed: MediaGroup picks case G, the inner switch
  // picks PLAIN, and its data is the answer. The earlier FALSE thus came from the missing case
  // alone.
  sheet.SetCurrent("MediaType", u"PLAIN");
  ASSERT_TRUE(rules.BGetPrintingResolution(sheet.Param(), u"G", &text));
  EXPECT_EQ(std::u16string(text), u"plain");
  // Empty entries of a group list stay null.
  cvxml::NodeRef first;
  // The second argument may be null here, while the sample tests pass the rules object itself.
  ASSERT_TRUE(rules.BFindGroup(first.Out(), nullptr, u"G"));
  LPWSTR *l1 = nullptr, *l2 = nullptr;
  DWORD c1 = 0, c2 = 0;
  EXPECT_EQ(rules.BGetGroupLists(first.Get(), &l1, &l2, &c1, &c2), 1);
  // The list element has three children but gives two entries: the first, x, is skipped, y gives
  // "one", and the empty z gives a null slot that still counts. This is also why a list with a
  // single child is empty.
  EXPECT_EQ(Take(l1, c1), (std::vector<std::u16string>{u"one", u"<null>"}));
}

TEST_F(SmallReaders, NestedCaseReadingIsBounded) {
  // Builds a document whose data sits below the given number of switches, inside the outer
  // MediaGroup one. Every level asks for the same MediaType option, so depth is the only thing
  // that differs between two documents.
  auto nested = [](int levels) {
    std::string open, close;
    for (int i = 0; i < levels; ++i) {
      open += "<switch><name>MediaType</name><case><name>PLAIN</name>";
      close += "</case></switch>";
    }
    return "<macros/><features><feature><name>CVPrintingResolution</name><switch><name>MediaGroup</name>"
           "<case><name>G</name>" +
           open + "<data>deep</data>" + close + "</case></switch></feature></features>";
  };
  xmltest::FakeSheet sheet({{"MediaType", {u"PLAIN"}}});
  LPWSTR text = nullptr;
  CCVXmlRules shallow;
  ASSERT_TRUE(shallow.BOpen(xmltest::WriteHelperDocument(root_, "shallow.xml", nested(3)).c_str()));
  ASSERT_TRUE(shallow.BGetPrintingResolution(sheet.Param(), u"G", &text));
  EXPECT_EQ(std::u16string(text), u"deep");
  CCVXmlRules deep;
  // Opening still succeeds at 100 levels; it is the reading of nested cases that gives up with
  // FALSE. The test fixes no exact limit, only that 3 levels pass and 100 do not.
  ASSERT_TRUE(deep.BOpen(xmltest::WriteHelperDocument(root_, "deep.xml", nested(100)).c_str()));
  EXPECT_FALSE(deep.BGetPrintingResolution(sheet.Param(), u"G", &text));
}

}  // namespace
