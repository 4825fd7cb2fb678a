// The option-macro interpreter on a sheet of driver items: nesting limit,
// the calls that run a feature's macros, the verbs on items and options,
// switches and the values the pages read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oemui/ui/xml/tests/fake_sheet.h"
#include "oemui/ui/xml/xmlrules.h"
#include "testsupport/system_folder.h"

namespace {

using xmltest::FakeSheet;

// Runs option macros against a fake sheet of driver items and checks what they did. A test writes
// its macros to a helper document with Open, runs one by name with Call, and then reads the
// effects from two places: flags, selections, commits and reads in sheet_, limits, indexes and
// depth counters in rules_. Both objects are built anew for each test, but within a test they
// carry over, so a second Call starts from the flags and selections the first one left.
class MacroTest : public cvxtest::SystemFolderTest {
 protected:
  // The order of the options matters: the tests expect an option's position as its index, so A4 is
  // 1, Tray2 is 2 and On is 1. PaperSize starts on its first option, LETTER.
  MacroTest()
      : sheet_({{"PaperSize", {u"LETTER", u"A4", u"LEGAL"}},
                {"MediaType", {u"PLAIN", u"CV_PHOTO_GLOSSY", u"CV_TRANSPARENCY"}},
                {"InputBin", {u"FORMSOURCE", u"Tray1", u"Tray2"}},
                {"Duplex", {u"NONE", u"VERTICAL"}},
                {"CVPicMend", {u"Off", u"On"}}}) {}

  // Opens a document of the given sections into the rules object.
  void Open(const std::string& sections) {
    ASSERT_TRUE(rules_.BOpen(xmltest::WriteHelperDocument(root_, "helper.xml", sections).c_str()));
  }
  // The result is 0 even for a macro the document lacks, so it cannot tell whether anything ran.
  // The tests judge that by the traces in sheet_ and rules_.
  void Call(const char16_t* macro) { EXPECT_EQ(rules_.BCallMacro(macro, nullptr, sheet_.Param()), 0); }

  FakeSheet sheet_;
  CCVXmlRules rules_;
};

// Each run of a macro that switches on "Probe" reads it once.
TEST_F(MacroTest, SelfCallingMacroRunsSixTimesAndTheEngineStaysUsable) {
  // The default case is needed: a switch that finds neither a case nor a default ends the macro,
  // and the call below it would not be reached.
  Open(R"(<macros><macro><name>macro_HideMaxDpi_Loop</name>
            <switch><name>Probe</name><case_default><resource_id>5</resource_id></case_default></switch>
            <call>macro_HideMaxDpi_Loop</call>
          </macro></macros><features/>)");
  // Probe is not an item of the sheet, so its value has to be supplied here. No case names "x",
  // which sends the switch to its default.
  sheet_.extraSettings["Probe"] = "x";
  Call(u"macro_HideMaxDpi_Loop");
  // The call from the test is the first run and the macro calls itself five more times. The next
  // nested call is refused before its switch reads Probe, hence 6.
  EXPECT_EQ(sheet_.reads["Probe"], 6);
  EXPECT_EQ(rules_.m_wMacroDepth, 0);
  // The next call runs normally: the refusals left no depth behind.
  Call(u"MACRO_HIDEMAXDPI_LOOP");
  // Another six runs on top of the first six. The name in capitals also shows that macro names are
  // matched ignoring case.
  EXPECT_EQ(sheet_.reads["Probe"], 12);
  EXPECT_EQ(rules_.m_wMacroDepth, 0);
  // A macro the document lacks does nothing and keeps the depth.
  Call(u"macro_Missing");
  EXPECT_EQ(rules_.m_wMacroDepth, 0);
}

TEST_F(MacroTest, CallThroughAFeatureRunsTheFeaturesMacrosNotAMacroOfThatName) {
  // The call text names the feature Mediatype, which matches MediaType ignoring case, and both
  // macros listed under that feature run. A macro carrying the call's full text as its name is put
  // in as a decoy: it would set the slider count to 9.
  Open(R"(<macros>
            <macro><name>Caller</name><call>macro_Mediatype_to_PaperSize</call></macro>
            <macro><name>macro_Mediatype_to_PaperSize</name><option_name>slider_num.9</option_name></macro>
            <macro><name>Media1</name><option_name>min_width.100</option_name></macro>
            <macro><name>Media2</name><option_name>max_width.200</option_name></macro>
          </macros>
          <features><feature><name>MediaType</name><macro_name>Media1</macro_name><macro_name>Media2</macro_name></feature></features>)");
  sheet_.SetCurrent("MediaType", u"PLAIN");
  Call(u"Caller");
  // 100 comes from Media1 and 200 from Media2, so the call ran the whole list and not just its
  // first macro. The slider count of 0 shows that the decoy did not run.
  EXPECT_EQ(rules_.m_iMinWidth, 100);
  EXPECT_EQ(rules_.m_iMaxWidth, 200);
  EXPECT_EQ(rules_.m_iSliderCount, 0);
}

TEST_F(MacroTest, CallWithoutAReadableFeatureRunsNothing) {
  // The two calls fail for different reasons. NoSuchFeature is listed in the document with a
  // macro, but the sheet has no such item; the text "macro" names no feature at all.
  Open(R"(<macros>
            <macro><name>Caller</name><call>macro_NoSuchFeature_to_X</call><call>macro</call></macro>
            <macro><name>Any</name><option_name>min_width.100</option_name></macro>
          </macros>
          <features><feature><name>NoSuchFeature</name><macro_name>Any</macro_name></feature></features>)");
  Call(u"Caller");
  // Any would have set 100, so 0 means that neither call reached it.
  EXPECT_EQ(rules_.m_iMinWidth, 0);
}

TEST_F(MacroTest, SelectOptionUnhidesEnablesAndCommitsWithTheWarningMarkLifted) {
  Open(R"(<macros><macro><name>ToA4</name><select_option>PaperSize.A4</select_option></macro></macros><features/>)");
  OPTPARAM& a4 = sheet_.Option("PaperSize", u"A4");
  // All three marks are set beforehand so that the test can tell the two that are removed for good
  // from the one that is lifted just for the commit.
  a4.Flags = OPTPF_HIDE | OPTPF_DISABLED | OPTPF_OVERLAY_WARNING_ICON;
  Call(u"ToA4");
  // Looking up an option commits selections of its own, so the exact count is left open and the
  // last two commits are read from the end. This check must stay fatal, because size() - 2 below
  // would wrap with fewer than two.
  ASSERT_GE(sheet_.commits.size(), 2u);
  const xmltest::Commit& unhide = sheet_.commits[sheet_.commits.size() - 2];
  const xmltest::Commit& select = sheet_.commits.back();
  // First the option is made selectable (its mark stays), then selected with
  // the mark lifted for the commit.
  EXPECT_EQ(unhide.feature, "PaperSize");
  EXPECT_TRUE(unhide.itemFlags & OPTIF_CHANGED);
  EXPECT_EQ(select.feature, "PaperSize");
  // A4 is the second option of PaperSize, so its index is 1.
  EXPECT_EQ(select.sel, 1);
  // These are the flags as they stood at the commit. The warning mark is absent here, although
  // a4.Flags has it again once the macro is done.
  EXPECT_EQ(select.optionFlags & (OPTPF_HIDE | OPTPF_DISABLED | OPTPF_OVERLAY_WARNING_ICON), 0);
  EXPECT_TRUE(select.itemFlags & OPTIF_CHANGED);
  // The current setting and the item's own selection are kept apart, and both have to move to A4.
  EXPECT_EQ(sheet_.Current("PaperSize"), u"A4");
  EXPECT_EQ(sheet_.Item("PaperSize").Sel, 1);
  // The mark is back; hidden and disabled are gone.
  EXPECT_EQ(a4.Flags, OPTPF_OVERLAY_WARNING_ICON);
}

TEST_F(MacroTest, SelectOptionRemembersTheInputBinAndPhotoRepairIndexes) {
  // "tray2" is written in lower case to show that options match ignoring case. The last two
  // selections name an unknown paper and an unknown feature; they come after the good ones and
  // must not disturb them.
  Open(R"(<macros><macro><name>M</name>
            <select_option>InputBin.tray2</select_option><select_option>CVPicMend.On</select_option>
            <select_option>PaperSize.NoSuchPaper</select_option><select_option>NoSuchFeature.A4</select_option>
          </macro></macros><features/>)");
  Call(u"M");
  // Tray2 stands third in the list FORMSOURCE, Tray1, Tray2, which gives index 2.
  EXPECT_EQ(rules_.m_iInputBinIndex, 2);
  EXPECT_EQ(rules_.m_iPhotoRepairIndex, 1);
  EXPECT_EQ(sheet_.Current("InputBin"), u"Tray2");
  EXPECT_EQ(sheet_.Current("CVPicMend"), u"On");
  // The search for NoSuchPaper tries the options in turn, so LETTER here means that the starting
  // selection was put back.
  EXPECT_EQ(sheet_.Current("PaperSize"), u"LETTER");
}

TEST_F(MacroTest, ItemAndOptionVerbs) {
  // One row is one macro with a single verb: the flags set before it, the flags expected after it,
  // and whether the verb itself commits. Rows whose flags already have the wanted state expect no
  // commit, as does disabling an item that is hidden.
  struct Case {
    const char* verb;
    const char* text;
    DWORD itemBefore;
    BYTE optionBefore;
    DWORD itemAfter;  // OPTIF_CHANGED left out
    BYTE optionAfter;
    bool commits;
  } cases[] = {
      {"enable", "Duplex", OPTIF_HIDE | OPTIF_DISABLED, 0, 0, 0, true},
      {"enable", "Duplex", 0, 0, 0, 0, false},
      {"disable", "Duplex", 0, 0, OPTIF_DISABLED, 0, true},
      {"disable", "Duplex", OPTIF_HIDE, 0, OPTIF_HIDE, 0, false},
      {"hide", "Duplex", OPTIF_DISABLED, 0, OPTIF_DISABLED | OPTIF_HIDE, 0, true},
      {"hide", "Duplex", OPTIF_HIDE, 0, OPTIF_HIDE, 0, false},
      {"enable_option", "Duplex.VERTICAL", 0, OPTPF_HIDE | OPTPF_DISABLED, 0, 0, true},
      {"disable_option", "Duplex.VERTICAL", 0, 0, 0, OPTPF_DISABLED, true},
      {"disable_option", "Duplex.VERTICAL", 0, OPTPF_DISABLED, 0, OPTPF_DISABLED, false},
      {"hide_option", "Duplex.vertical", 0, 0, 0, OPTPF_HIDE, true},
      // Verbs: the first letter exact, the rest ignoring case.
      {"Hide", "Duplex", 0, 0, 0, 0, false},
      {"hIDE", "Duplex", 0, 0, OPTIF_HIDE, 0, true},
      {"map_option", "Duplex.VERTICAL", 0, 0, 0, 0, false},
  };
  std::string macros = "<macros>";
  // Row i becomes macro M followed by i, so the first row is M0. All rows share one document,
  // which is opened once.
  for (size_t i = 0; i < std::size(cases); ++i)
    macros += "<macro><name>M" + std::to_string(i) + "</name><" + cases[i].verb + ">" + cases[i].text + "</" +
              cases[i].verb + "></macro>";
  Open(macros + "</macros><features/>");
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    OPTITEM& item = sheet_.Item("Duplex");
    OPTPARAM& vertical = sheet_.Option("Duplex", u"VERTICAL");
    // Plain assignment also wipes the OPTIF_CHANGED that the row before may have left.
    item.Flags = c.itemBefore;
    vertical.Flags = c.optionBefore;
    // The commits of earlier rows must go before the call, or they would count as this row's.
    sheet_.commits.clear();
    std::u16string name = u"M" + cvx::base::Utf8ToWide(std::to_string(i));
    Call(name.c_str());
    SCOPED_TRACE(std::string(c.verb) + " " + c.text);
    EXPECT_EQ(item.Flags & ~DWORD(OPTIF_CHANGED), c.itemAfter);
    EXPECT_EQ(vertical.Flags, c.optionAfter);
    // An option is found by selecting the options in turn until the core
    // reports it (two commits for VERTICAL), then the starting one again.
    const size_t search = std::string(c.text).find('.') != std::string::npos ? 3 : 0;
    // With "Duplex.VERTICAL" the search alone makes three commits, so a fourth shows that the verb
    // committed. With plain "Duplex" there is no search and one commit is enough.
    EXPECT_EQ(sheet_.commits.size() > search, c.commits);
  }
}

TEST_F(MacroTest, AnEmptyElementEndsTheBody) {
  // The empty select_option stands between two hides: Duplex is hidden before it, while the hide
  // of InputBin after it is not reached.
  Open(R"(<macros><macro><name>M</name><hide>Duplex</hide><select_option/><hide>InputBin</hide></macro></macros>
          <features/>)");
  Call(u"M");
  EXPECT_TRUE(sheet_.Item("Duplex").Flags & OPTIF_HIDE);
  EXPECT_FALSE(sheet_.Item("InputBin").Flags & OPTIF_HIDE);
}

TEST_F(MacroTest, SwitchRunsTheCaseOfTheCurrentOption) {
  // Each branch leaves a different trace, so the flags tell which one ran. The hide of CVPicMend
  // after the switch shows that a macro goes on once its case is done.
  Open(R"(<macros>
            <macro><name>M</name>
              <switch><name>MediaType</name>
                <case><name>PLAIN</name><hide>Duplex</hide></case>
                <case><name>cv_photo_glossy</name><select_option>InputBin.Tray1</select_option></case>
                <case_default><disable>Duplex</disable></case_default>
              </switch>
              <hide>CVPicMend</hide>
            </macro>
            <macro><name>NoDefault</name>
              <switch><name>MediaType</name><case><name>PLAIN</name><hide>Duplex</hide></case></switch>
              <hide>InputBin</hide>
            </macro>
          </macros><features/>)");
  sheet_.SetCurrent("MediaType", u"CV_PHOTO_GLOSSY");
  Call(u"M");
  EXPECT_EQ(sheet_.Current("InputBin"), u"Tray1");
  // Neither the PLAIN case, which hides Duplex, nor the default, which disables it, ran beside the
  // matching one.
  EXPECT_EQ(sheet_.Item("Duplex").Flags & (OPTIF_HIDE | OPTIF_DISABLED), 0u);
  EXPECT_TRUE(sheet_.Item("CVPicMend").Flags & OPTIF_HIDE);

  sheet_.SetCurrent("MediaType", u"CV_TRANSPARENCY");
  Call(u"M");
  // CV_TRANSPARENCY has no case of its own, so the default runs.
  EXPECT_TRUE(sheet_.Item("Duplex").Flags & OPTIF_DISABLED);

  // No case and no default: the macro stops at the switch.
  Call(u"NoDefault");
  // MediaType is still CV_TRANSPARENCY and this switch knows just PLAIN, so the hide after it is
  // not reached.
  EXPECT_FALSE(sheet_.Item("InputBin").Flags & OPTIF_HIDE);
}

TEST_F(MacroTest, DeeplyNestedSwitchesStopAtTheLimit) {
  // Both strings grow in step, which keeps the 40 levels balanced around a single hide at the
  // centre.
  std::string open, close;
  for (int i = 0; i < 40; ++i) {
    open += "<switch><name>MediaType</name><case_default>";
    close += "</case_default></switch>";
  }
  // The switches hold nothing but defaults, so the current media type does not matter. Shallow has
  // two levels and proves that the limit leaves ordinary nesting alone, even after Deep has hit
  // it.
  Open("<macros><macro><name>Deep</name>" + open + "<hide>Duplex</hide>" + close +
       "</macro><macro><name>Shallow</name><switch><name>MediaType</name><case_default><switch><name>MediaType</name>"
       "<case_default><hide>InputBin</hide></case_default></switch></case_default></switch></macro></macros><features/>");
  Call(u"Deep");
  EXPECT_FALSE(sheet_.Item("Duplex").Flags & OPTIF_HIDE);
  Call(u"Shallow");
  EXPECT_TRUE(sheet_.Item("InputBin").Flags & OPTIF_HIDE);
  EXPECT_EQ(rules_.m_wMacroDepth, 0);
}

TEST_F(MacroTest, ResourceIdsAndLimits) {
  // Ids gives four ids while three slots are checked: 14 must not displace 11, 12 or 13.
  Open(R"(<macros>
            <macro><name>Ids</name><resource_id>11</resource_id><resource_id>12</resource_id>
              <resource_id>13</resource_id><resource_id>14</resource_id></macro>
            <macro><name>Max</name><option_name>max_width.2000</option_name><option_name>slider_defaultpos.3</option_name>
              <option_name>inputbin_max_length.77</option_name></macro>
            <macro><name>Other</name><option_name>page_width.5</option_name></macro>
          </macros><features/>)");
  Call(u"Ids");
  EXPECT_EQ(rules_.m_aiMacroResourceIds[0], 11);
  EXPECT_EQ(rules_.m_aiMacroResourceIds[1], 12);
  EXPECT_EQ(rules_.m_aiMacroResourceIds[2], 13);

  // Four different non-zero values make it visible which limits a macro touched and which it left.
  CVCUSTOMSIZELIMITS dialog{1, 2, 3, 4};
  // The rules object writes through this pointer into a local of the test. It is cleared at the
  // end because rules_ outlives dialog.
  rules_.m_pCustomSizeLimits = &dialog;
  Call(u"Max");
  // max_width reaches the dialog's limits as well as the object's own field. The slider and
  // input-bin settings that follow it in the macro leave the dialog's 2000 in place.
  EXPECT_EQ(dialog.iMaxWidth, 2000);
  EXPECT_EQ(rules_.m_iMaxWidth, 2000);
  EXPECT_EQ(dialog.iMinWidth, 1);
  EXPECT_EQ(rules_.m_iSliderDefaultPos, 3);
  EXPECT_EQ(rules_.m_iInputBinMaxLength, 77);
  Call(u"Other");
  // page_width sets none of the four limits and clears them all in the dialog, while the object's
  // own maximum width keeps its 2000.
  EXPECT_EQ(dialog.iMinWidth, 0);
  EXPECT_EQ(dialog.iMaxWidth, 0);
  EXPECT_EQ(dialog.iMinLength, 0);
  EXPECT_EQ(dialog.iMaxLength, 0);
  EXPECT_EQ(rules_.m_iMaxWidth, 2000);
  rules_.m_pCustomSizeLimits = nullptr;
}

TEST(SplitFeatureOption, FeatureBeforeTheFirstDotAndOptionAfterIt) {
  struct Case {
    const char16_t* text;
    const char16_t* feature;
    const char16_t* option;
  } cases[] = {
      {u"PaperSize.A4", u"PaperSize", u"A4"},
      {u"Duplex", u"Duplex", u""},
      {u"a.b.c", u"a", u"b.c"},
      {u".x", u"", u"x"},
  };
  for (const Case& c : cases) {
    // Room for 80 characters and the terminating zero.
    WCHAR f[81], o[81];
    CCVXmlRules::VSplitFeatureOption(c.text, f, o);
    EXPECT_EQ(std::u16string(f), c.feature);
    EXPECT_EQ(std::u16string(o), c.option);
  }
  // Each part is cut to 80 characters.
  std::u16string longText(100, u'F');
  // The dot stands after 100 characters, past the cut at 80. It must still be found, or the option
  // part would not consist of O's.
  longText += u"." + std::u16string(100, u'O');
  WCHAR f[81], o[81];
  CCVXmlRules::VSplitFeatureOption(longText.c_str(), f, o);
  EXPECT_EQ(std::u16string(f), std::u16string(80, u'F'));
  EXPECT_EQ(std::u16string(o), std::u16string(80, u'O'));
}

}  // namespace
