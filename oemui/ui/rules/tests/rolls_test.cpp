// The roll items of the device sheet: the range check of a custom roll
// width against the helper document's roll-sheet limits, and the public
// ids by which the items are found.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "oemui/ui/rules/tests/rules_sheet.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/xml/xmlrules.h"
#include "testsupport/system_folder.h"

namespace {

using rulestest::RulesSheet;

// Roll 1's Width combo (public id 107; its last option is the custom entry)
// and CustomWidth edit (105) as the plug-in's own items.
struct RollItems {
  std::vector<OPTPARAM> widths = std::vector<OPTPARAM>(3);
  OPTTYPE widthType{};
  WCHAR text[256] = {};
  OPTITEM items[2] = {};
  RollItems(OEMCUIPPARAM* p, const char16_t* customText, LONG widthSel) {
    for (auto& w : widths) w.cbSize = sizeof(OPTPARAM);
    widthType.cbSize = sizeof(OPTTYPE);
    widthType.Type = TVOT_COMBOBOX;
    widthType.Count = 3;
    widthType.pOptParam = widths.data();
    items[0].cbSize = items[1].cbSize = sizeof(OPTITEM);
    items[0].DMPubID = 107;
    items[0].pOptType = &widthType;
    items[0].Sel = widthSel;
    items[1].DMPubID = 105;
    items[1].pSel = text;
    lstrcpynW(text, customText, 256);
    p->pOEMOptItems = items;
    p->cOEMOptItems = 2;
  }
};

// A helper document with roll-sheet limits 3 to 8.5 in. wide on an 8.5 in. roll.
class RollLimits {
 public:
  RollLimits() {
    const std::string path = folder_.path() + "/helper.xml";
    std::ofstream(path) << "<?xml version=\"1.0\"?>\n<device><software><component><name>Tobrin</name><helper>"
                        << "<macros/><features/><QKDRollSheetData><MinJobPageWidth>3.0</MinJobPageWidth>"
                        << "<MaxJobPageWidth>8.5</MaxJobPageWidth><RollRealWidth>8.5</RollRealWidth>"
                        << "<MinJobPageHeight>5.0</MinJobPageHeight><MaxJobPageHeight>14.0</MaxJobPageHeight>"
                        << "</QKDRollSheetData></helper></component></software></device>\n";
    opened = rules.BOpen(cvx::base::Utf8ToWide(path).c_str());
  }
  cvxtest::TempFolder folder_{"cvx-rolls"};
  CCVXmlRules rules;
  BOOL opened = FALSE;
};

TEST(RollWidths, CustomWidthsOutsideTheRollLimitsReadUnknown) {
  RollLimits limits;
  ASSERT_TRUE(limits.opened);
  CCVXmlRules& rules = limits.rules;
  const struct {
    const char16_t* typed;
    LONG widthSel;
    const char16_t* after;
    bool changed;
  } cases[] = {
      {u"5.5", 2, u"5.5", false},        // inside, kept as typed
      {u"8.5", 2, u"8.5", false},        // a limit is inside
      {u"44", 2, u"Unknown", true},      // outside: stays unknown, never 0.00
      {u"abc", 2, u"Unknown", true},     // no number: 0 is outside
      {u"5,5", 2, u"5.00", true},        // inside but not a plain number
      {u"44", 1, u"44", false},          // a listed width: the custom text is not checked
  };
  for (const auto& c : cases) {
    RulesSheet sheet({{"InstalledRolls", rulestest::Options({u"Roll1_Roll2"})}});
    RollItems roll(sheet.Param(), c.typed, c.widthSel);
    sheet.context.VCheckRollCustomWidths(&rules);
    EXPECT_EQ(std::u16string(roll.text), c.after) << cvx::base::WideToUtf8(c.typed);
    EXPECT_EQ((roll.items[1].Flags & OPTIF_CHANGED) != 0, c.changed) << cvx::base::WideToUtf8(c.typed);
  }
}

TEST(RollWidths, TheJobsRollWidthInTenthsOfAMillimetre) {
  RollLimits limits;
  ASSERT_TRUE(limits.opened);
  const struct {
    SHORT choice;
    float inches;
    DWORD tenths;
    const char16_t* width;
  } cases[] = {
      {0, 0.0f, 2159, u"8.5"},              // the document's roll width
      {1, 36.0f, 9144, u"36.000000"},        // the user's choice
      {1, 1.25f, 317, u"1.250000"},          // 317.5: halves go down
  };
  for (const auto& c : cases) {
    RulesSheet sheet({{"CVPrinterClass", rulestest::Options({u"CVWidebed"})}});
    sheet.context.m_UIState.sMediaWord5260 = c.choice;
    sheet.context.m_UIState.flMediaValue5264 = c.inches;
    CVROLLLIMITTEXTS texts;
    EXPECT_TRUE(sheet.context.BBuildPaperSourceSummary(&limits.rules, &texts));
    EXPECT_EQ(sheet.work_.dwMaxPaperWidth, c.tenths) << c.inches;
    EXPECT_EQ(texts.aszText[2], c.width);
    EXPECT_EQ(texts.aszText[0], u"3.0");
    EXPECT_EQ(texts.aszText[4], u"14.0");
  }
  // not a large-format printer: nothing
  RulesSheet office({{"CVPrinterClass", rulestest::Options({u"CVOffice"})}});
  EXPECT_FALSE(office.context.BBuildPaperSourceSummary(&limits.rules, nullptr));
  EXPECT_EQ(office.work_.dwMaxPaperWidth, 0u);
}

TEST(RollWidths, PublicIdsOfTheRollAndSourceFields) {
  const struct {
    int roll;
    const char16_t* field;
    BYTE id;
  } rolls[] = {{1, u"Name", 109}, {1, u"type", 111}, {1, u"Width", 107}, {1, u"CustomWidth", 105},
               {2, u"Name", 110}, {2, u"CustomWidth", 106}, {3, u"Name", 0xFF}, {1, u"Colour", 0xFF}};
  for (const auto& r : rolls) EXPECT_EQ(CCVUIContext::IGetRollFieldDMPubID(r.roll, r.field), r.id);
  const struct {
    const char16_t* value;
    BYTE id;
  } sources[] = {{u"SheetWidth", 123}, {u"ManualFeedCustomWidth", 119}, {u"rollname", 115},
                 {u"Roll2Type", 112}, {u"TrayWidth", 0xFF}};
  for (const auto& s : sources) EXPECT_EQ(CCVUIContext::IGetMediaFieldDMPubID(s.value), s.id);
  EXPECT_EQ(CCVUIContext::IFindRollSource(u"sheet"), 3);
  EXPECT_EQ(CCVUIContext::IFindRollSource(u"ManualFeed"), 4);  // not a roll source
}

}  // namespace
