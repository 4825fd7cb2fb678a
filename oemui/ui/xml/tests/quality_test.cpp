// The print-quality interpreter: the state its verbs write, switches on the
// values its callers fill, event macros, option capture and its nesting
// limit.
#include <gtest/gtest.h>

#include <string>

#include "oemui/ui/xml/tests/fake_sheet.h"
#include "oemui/ui/xml/xmlnodes.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/base/wstring.h"
#include "platform/testing.h"
#include "testsupport/system_folder.h"

namespace {

// Runs quality macros without a sheet. Open loads a document, and Run looks a macro up in its list
// and reports whether it was found. The verbs write their results to rules_.m_Quality, and
// switches read the values that the caller put there beforehand.
class QualityTest : public cvxtest::SystemFolderTest {
 protected:
  void Open(const std::string& sections) {
    ASSERT_TRUE(rules_.BOpen(xmltest::WriteHelperDocument(root_, "quality.xml", sections).c_str()));
  }
  BOOL Run(const char16_t* macro) { return rules_.BRunQualityMacro(rules_.PMacroList(), macro); }
  // Turns a WCHAR buffer into a string, so that the checks compare text and not addresses.
  std::u16string S(const WCHAR* p) { return p; }

  CCVXmlRules rules_;
};

TEST_F(QualityTest, StartsWithItsDocumentedValues) {
  const CVQUALITYMACROSTATE& q = rules_.m_Quality;
  // 2 is also the value that the disable verb writes and enable writes 0, so photo paper printing
  // starts out disabled.
  EXPECT_EQ(q.iPhotoPaperState, 2);
  EXPECT_EQ(q.iTurboSelection, 1);
  EXPECT_EQ(q.iSelectedGroup, 0);
  EXPECT_EQ(S(q.szPrintQuality), u"");
}

TEST_F(QualityTest, SelectOptionWritesEveryFieldItsTextNames) {
  Open(R"(<macros>
    <macro><name>G3</name><select_option>PrintQualityGroup.PQGroup_3</select_option></macro>
    <macro><name>G7</name><select_option>PrintQualityGroup.PQGroup_7</select_option><hide_option>PrintQualityGroup.PQGroup_7</hide_option></macro>
    <macro><name>Dots</name><select_option>JCLQuickDots.On</select_option><select_option>Resolution.600dpi</select_option>
      <select_option>CVLpiSelection.Lpi200</select_option><select_option>CVTurboMode.Off</select_option>
      <select_option>CVPhotoPaperPrinting.2400x1200dpi</select_option></macro>
    <macro><name>States</name><disable>CVTurboMode</disable><enable>PaperPrint</enable><hide>PrintQualityGroup</hide>
      <hide_option>PrintQualityGroup.PQGroup_5</hide_option><disable_option>CVTurboMode.On</disable_option></macro>
    <macro><name>Maps</name><map_option>PrintQualityGroup.PQGroup_4</map_option><unmap_option>Best</unmap_option></macro>
    <macro><name>LongOption</name><select_option>Resolution.)" + std::string(80, 'x') + R"(</select_option></macro>
  </macros><features/>)");
  // A reference, not a copy: the checks after BReset look at the same state through it.
  CVQUALITYMACROSTATE& q = rules_.m_Quality;
  EXPECT_TRUE(Run(u"g3"));
  // Groups are stored counted from zero, so PQGroup_3 gives 2. "g3" finds the macro G3 because
  // case is ignored.
  EXPECT_EQ(q.iSelectedGroup, 2);
  EXPECT_EQ(S(q.szPrintQuality), u"PQGroup_3");
  // Only six groups: group 7 changes nothing.
  EXPECT_TRUE(Run(u"G7"));
  EXPECT_EQ(q.iSelectedGroup, 2);
  // G7 also tries to hide its group, and that must not land in any of the slots.
  for (int hidden : q.aiGroupHidden) EXPECT_EQ(hidden, 0);

  EXPECT_TRUE(Run(u"Dots"));
  EXPECT_EQ(S(q.szQuickDots), u"On");
  EXPECT_EQ(S(q.szResolution), u"600dpi");
  EXPECT_EQ(S(q.szLpi), u"Lpi200");
  // Off gives 1, which is also the start value.
  EXPECT_EQ(q.iTurboSelection, 1);
  EXPECT_EQ(q.iPhotoPaperChoice, 1);

  EXPECT_TRUE(Run(u"States"));
  // disable writes 2, enable writes 0 and hide writes 1, whichever feature is named.
  EXPECT_EQ(q.iTurboState, 2);
  EXPECT_EQ(q.iPhotoPaperState, 0);  // "PaperPrint" is part of "CVPhotoPaperPrinting"
  EXPECT_EQ(q.iQualityGroupState, 1);
  EXPECT_EQ(q.aiGroupHidden[4], 1);

  EXPECT_TRUE(Run(u"Maps"));
  // Both map verbs store their text whole: the feature part before the dot is not split off.
  EXPECT_EQ(S(q.szExportValue), u"PrintQualityGroup.PQGroup_4");
  EXPECT_EQ(S(q.szImportValue), u"Best");

  // An option part of 80 characters does not fit: the field keeps its value.
  EXPECT_TRUE(Run(u"LongOption"));
  EXPECT_EQ(S(q.szResolution), u"600dpi");
  EXPECT_FALSE(Run(u"NoSuchMacro"));

  // A reset before a new open puts the state back to its start.
  EXPECT_TRUE(rules_.BReset());
  EXPECT_FALSE(rules_.BIsLoaded());
  EXPECT_EQ(q.iSelectedGroup, 0);
  EXPECT_EQ(q.iPhotoPaperState, 2);
  EXPECT_EQ(S(q.szResolution), u"");
  // The reset has dropped the macros too, so G3 is no longer found until another document is
  // opened.
  EXPECT_FALSE(Run(u"G3"));
}

TEST_F(QualityTest, EventsRunTheirMacrosThroughTheSwitches) {
  Open(R"(<macros>
    <macro><name>Import</name>
      <switch><name>PrintQualityImport</name>
        <case><name>Best</name><select_option>PrintQualityGroup.PQGroup_3</select_option></case>
        <case_default><select_option>PrintQualityGroup.PQGroup_2</select_option></case_default>
      </switch>
      <switch><name>MediaType</name>
        <case><name>CV_PHOTO_GLOSSY</name><enable>CVPhotoPaperPrinting</enable></case>
      </switch>
    </macro>
    <macro><name>Export</name>
      <switch><name>PrintQualityGroup</name>
        <case><name>PQGroup_3</name><unmap_option>Best</unmap_option></case>
        <case_default><unmap_option>Normal</unmap_option></case_default>
      </switch>
    </macro>
  </macros><features/>
  <events>
    <event><name>PCFInstallTime</name><macro_name>Import</macro_name></event>
    <event><name>PCFUpgradeTime</name><macro_name>Export</macro_name></event>
  </events>)");
  CVQUALITYMACROSTATE& q = rules_.m_Quality;
  // The callers' part: these two fields are what the switches on PrintQualityImport and MediaType
  // read. "best" in lower case must still match the case Best.
  lstrcpynW(q.szImportValue, u"best", 256);
  lstrcpynW(q.szMediaTypeValue, u"CV_PHOTO_GLOSSY", 256);
  EXPECT_TRUE(rules_.BRunEventMacros(rules_.PEventList(), u"pcfinstalltime"));
  EXPECT_EQ(q.iSelectedGroup, 2);
  // The state started at 2, so 0 proves that the second switch ran after the first.
  EXPECT_EQ(q.iPhotoPaperState, 0);

  // For an export the fields change roles: the switch on PrintQualityGroup reads szExportValue,
  // and unmap_option leaves its result in szImportValue.
  lstrcpynW(q.szExportValue, u"PQGroup_3", 256);
  EXPECT_TRUE(rules_.BRunEventMacros(rules_.PEventList(), u"PCFUpgradeTime"));
  EXPECT_EQ(S(q.szImportValue), u"Best");
  // PQGroup_1 has no case, so the default's Normal must replace the Best of the run before.
  lstrcpynW(q.szExportValue, u"PQGroup_1", 256);
  EXPECT_TRUE(rules_.BRunEventMacros(rules_.PEventList(), u"PCFUpgradeTime"));
  EXPECT_EQ(S(q.szImportValue), u"Normal");
  EXPECT_FALSE(rules_.BRunEventMacros(rules_.PEventList(), u"NoSuchEvent"));
}

TEST_F(QualityTest, CaptureTakesTheLastSelectionOfTheLocalesCase) {
  Open(R"(<macros/><features/>
    <presets><preset><name>P</name>
      <DocFeature><name>PaperSize</name>
        <switch><name>LocaleID</name>
          <case><name>81</name><select_option>A4</select_option></case>
          <case><name>1</name><select_option>Legal</select_option><select_option>Letter</select_option></case>
        </switch>
      </DocFeature>
      <DocFeature><name>Other</name><select_option>X</select_option></DocFeature>
    </preset></presets>)");
  cvx::testing::SetUserLocale(0x0409);  // country code 1
  IXMLDOMDocument* doc = rules_.PDocument();
  cvxml::NodeRef first = cvxml::SelectOne(doc, u"//DocFeature");
  // A recognisable start value, so that a capture that wrote nothing would show.
  WCHAR option[256] = u"unchanged";
  EXPECT_TRUE(rules_.BEvalSwitchOption(first.Get(), nullptr, option));
  // The case for code 1 selects Legal and then Letter, and the later selection wins.
  EXPECT_EQ(S(option), u"Letter");
  // The capture mode is switched on just for the evaluation and must be off again afterwards.
  EXPECT_FALSE(rules_.m_fCaptureOption);
  cvxml::NodeRef second = cvxml::NextElementSibling(first.Get());
  // The feature Other has a selection but no switch, so there is nothing to evaluate.
  EXPECT_FALSE(rules_.BEvalSwitchOption(second.Get(), nullptr, option));
  cvx::testing::SetUserLocale(0x0411);  // country code 81
  // The same node gives another result once the locale changes, so the country code is read anew
  // at each evaluation.
  EXPECT_TRUE(rules_.BEvalSwitchOption(first.Get(), nullptr, option));
  EXPECT_EQ(S(option), u"A4");
}

// A chain of seven distinct macros: six run, the seventh is refused.
TEST_F(QualityTest, NestingStopsAtSixAndACycleEnds) {
  std::string macros = "<macros>";
  // A macro hides its group before it calls the next, so the slots show how far the chain got.
  // Group 7 has no slot, which is why the last macro leaves its trace with map_option.
  for (int i = 1; i <= 7; ++i) {
    std::string n = std::to_string(i);
    macros += "<macro><name>Q" + n + "</name><hide_option>PrintQualityGroup.PQGroup_" + n + "</hide_option>" +
              (i < 7 ? "<call>Q" + std::to_string(i + 1) + "</call>" : "<map_option>seventh</map_option>") +
              "</macro>";
  }
  // The write comes after the call, so it happens on the way back out. The six runs are A, B, A,
  // B, A, B, and they write in reverse, ending with A.
  macros += "<macro><name>A</name><call>B</call><unmap_option>A</unmap_option></macro>";
  macros += "<macro><name>B</name><call>A</call><unmap_option>B</unmap_option></macro>";
  Open(macros + "</macros><features/>");
  CVQUALITYMACROSTATE& q = rules_.m_Quality;
  EXPECT_TRUE(Run(u"Q1"));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(q.aiGroupHidden[i], 1) << i;
  EXPECT_EQ(S(q.szExportValue), u"");
  EXPECT_EQ(rules_.m_wQualityDepth, 0);

  EXPECT_TRUE(Run(u"A"));
  EXPECT_EQ(S(q.szImportValue), u"A");  // the outermost run writes last
  EXPECT_EQ(rules_.m_wQualityDepth, 0);
  EXPECT_TRUE(Run(u"Q6"));
  // Started from Q6, the last macro is just the second level and runs. That shows the earlier
  // refusal came from the depth and not from the macro.
  EXPECT_EQ(S(q.szExportValue), u"seventh");
}

TEST(QualityGroupIndex, NumberAfterTheFirstUnderscore) {
  // The result is the number minus one, or -1 when there is no underscore or no digit after it.
  // Digits are read up to the first other character, so "12_x" gives 11. The limit of six groups
  // is not applied here.
  EXPECT_EQ(CCVXmlRules::IGetQualityGroupIndex(u"PrintQualityGroup.PQGroup_3"), 2);
  EXPECT_EQ(CCVXmlRules::IGetQualityGroupIndex(u"PQGroup_12_x"), 11);
  EXPECT_EQ(CCVXmlRules::IGetQualityGroupIndex(u"PQGroup"), -1);
  EXPECT_EQ(CCVXmlRules::IGetQualityGroupIndex(u"PQGroup_x"), -1);
}

}  // namespace
