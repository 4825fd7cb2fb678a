// The custom-size limits the Paper/Quality page writes for the custom paper
// size dialog and the device: from the helper document or the built-in
// defaults, and on a roll input narrowed to the roll the device reports.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "common/tests/testsupport.h"
#include "common/uibase.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/rules/tests/rules_sheet.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/base/codepage.h"
#include "testsupport/system_folder.h"

namespace {

using rulestest::Option;
using rulestest::RulesSheet;

// The four words in the order max width, max length, min width, min length.
struct Limits {
  DWORD maxWidth, maxLength, minWidth, minLength;
  bool operator==(const Limits&) const = default;
};
Limits LimitsOf(const PRIVATEDEVMODE& pdm) {
  return {pdm.dwMaxPaperWidth, pdm.dwMediaWord3112, pdm.dwMediaSize3116, pdm.dwMediaSize3120};
}
std::ostream& operator<<(std::ostream& os, const Limits& l) {
  return os << l.maxWidth << "/" << l.maxLength << "/" << l.minWidth << "/" << l.minLength;
}

// A page of a sheet whose input is a roll or a sheet feeder, with a printer
// whose device answers can be set.
class CustomLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "pqlimits" + std::to_string(++n);
    setup.modules = {"cvxstrings"};
    ASSERT_EQ(cvtest::InstallSamplePrinter(setup).error, "");
    std::u16string name = u"CVX Office";
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, &all));
    ASSERT_TRUE(CCVUIBase::BEnsureRestrictedUserGuid(name.c_str()));
  }
  void TearDown() override {
    if (printer_ != nullptr) ClosePrinter(printer_);
  }

  std::unique_ptr<RulesSheet> Sheet(const char16_t* input, const char16_t* rolls = nullptr,
                                    const char16_t* type = u"Plain Paper") {
    std::vector<rulestest::FeatureSpec> features = {
        {"InputBin", rulestest::Options({input}), 0, 0},
        {"MediaType", {Option{u"PLAIN", type}}, DMPUB_MEDIATYPE, 0},
    };
    if (rolls != nullptr) features.push_back({"NumberofRolls", rulestest::Options({rolls}), 0, 0});
    auto sheet = std::make_unique<RulesSheet>(features);
    sheet->Printer(printer_, u"CVX Office");
    sheet->work_.dwPDLType = CV_PDL_CVGL2;
    EXPECT_TRUE(sheet->context.BLoadStringResourceModule(u"CVX Office"));  // "Custom", "Unloaded", ...
    return sheet;
  }
  BOOL Compute(RulesSheet& sheet, CCVXmlRules* pRules, CCVPaperQualityTab* pPage = nullptr) {
    CVPAGEPARAMS params{};
    params.apv[0] = pPage;
    params.apv[1] = &sheet.context;
    params.apv[4] = pRules;
    return CCVPaperQualityTab::BComputeCustomSizeLimits(pPage, &params);
  }
  // The device's answers as the bidi update keeps them, per user.
  void DeviceText(const std::u16string& value, const std::u16string& text) {
    ASSERT_TRUE(CCVUIBase::BWriteSetting(printer_, TRUE, u"CVBIDIInfo", value.c_str(),
                                         reinterpret_cast<const BYTE*>(text.c_str()),
                                         DWORD((text.size() + 1) * sizeof(char16_t)), REG_SZ));
  }
  void DeviceWord(const std::u16string& value, DWORD dw) {
    ASSERT_TRUE(CCVUIBase::BWriteSetting(printer_, TRUE, u"CVBIDIInfo", value.c_str(),
                                         reinterpret_cast<const BYTE*>(&dw), 4, REG_DWORD));
  }

  HANDLE printer_ = nullptr;
};

// 8.267 x 254 = 2099.818, 44 x 254 = 11176, 11 x 254 = 2794,
// 3582.67 x 254 = 909998.18: each truncated.
constexpr Limits kDefaults{11176, 909998, 2099, 2794};

TEST_F(CustomLimitsTest, WithoutAHelperDocumentTheDefaultsApply) {
  auto sheet = Sheet(u"Tray1Sheet");
  CCVXmlRules unloaded;
  EXPECT_TRUE(Compute(*sheet, &unloaded));
  EXPECT_EQ(LimitsOf(sheet->work_), kDefaults);
  EXPECT_EQ(LimitsOf(sheet->context.m_UIState), kDefaults);
  // without a UI context nothing is computed
  CVPAGEPARAMS none{};
  EXPECT_FALSE(CCVPaperQualityTab::BComputeCustomSizeLimits(nullptr, &none));
  EXPECT_FALSE(CCVPaperQualityTab::BComputeCustomSizeLimits(nullptr, nullptr));
}

TEST_F(CustomLimitsTest, TheHelperDocumentsRollSheetEntryGivesTheLimits) {
  CCVXmlRules rules;
  std::string path = cvtest::SourceDir() + "/models/office/cvxoffice.xml";
  ASSERT_TRUE(rules.BOpen(cvx::base::Utf8ToWide(path).c_str()));
  auto sheet = Sheet(u"Tray1Sheet");
  EXPECT_TRUE(Compute(*sheet, &rules));
  // 8.5, 14, 3 and 5 inches
  EXPECT_EQ(LimitsOf(sheet->work_), (Limits{2159, 3556, 762, 1270}));

  // an entry with a value missing: that value from the defaults
  cvxtest::TempFolder folder("cvx-pqlimits");
  const std::string partial = folder.path() + "/helper.xml";
  std::ofstream(partial) << "<?xml version=\"1.0\"?>\n<device><software><component><name>Tobrin</name><helper>"
                         << "<macros/><features/><QKDRollSheetData><MinJobPageWidth>2</MinJobPageWidth>"
                         << "<MaxJobPageWidth>24</MaxJobPageWidth><RollRealWidth>24</RollRealWidth>"
                         << "<MaxJobPageHeight>100</MaxJobPageHeight>"
                         << "</QKDRollSheetData></helper></component></software></device>\n";
  CCVXmlRules other;
  ASSERT_TRUE(other.BOpen(cvx::base::Utf8ToWide(partial).c_str()));
  EXPECT_TRUE(Compute(*sheet, &other));
  EXPECT_EQ(LimitsOf(sheet->work_), (Limits{6096, 25400, 508, 2794}));
}

TEST_F(CustomLimitsTest, StandardRollWidthsCatchWidthsWithinATenthOfAnInch) {
  const struct {
    float in, out;
  } cases[] = {
      {16884.0f / 720.0f, 23.39f},  // 23.45 in.
      {44.55f, 44.6f},              // 44.6 comes before 44 in the table
      {43.95f, 44.0f},
      {25.0f, 25.0f},               // nothing within 0.1
      {0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    float f = c.in;
    CCVPaperQualityTab::VGetStandardRollWidths(&f);
    EXPECT_FLOAT_EQ(f, c.out) << c.in;
  }
  CCVPaperQualityTab::VGetStandardRollWidths(nullptr);
}

TEST_F(CustomLimitsTest, ARollInputTakesTheNarrowestLoadedRollOfTheChosenType) {
  CCVXmlRules unloaded;  // a 44 in. roll by default
  // roll 1 (TRAY2): plain paper, 16884/720 in., snapped to 23.39
  DeviceText(u"TRAY2-MEDIA-NAME", u"Plain Paper");
  DeviceWord(u"TRAY2-CUSTOM-MEDIA-WIDTH", 16884);
  // roll 2 (TRAY3): plain paper, a custom width of 25 in.
  DeviceText(u"TRAY3-MEDIA-NAME", u"Plain Paper");
  DeviceText(u"Roll2Width", u"Custom");
  DeviceText(u"Roll2CustomWidth", u"25");
  const struct {
    const char16_t* input;
    const char16_t* rolls;
    const char16_t* type;
    DWORD width;
  } cases[] = {
      {u"Roll", nullptr, u"Plain Paper", 5941},    // one roll: 23.39 in. = 5941.06
      {u"FORMSOURCE", u"2", u"Plain Paper", 5941},  // both rolls: the narrower
      {u"Roll2", u"2", u"Plain Paper", 6350},       // roll 2 only: 25 in.
      {u"Roll2", u"2", u"Photo Paper", 11176},      // no roll of that type
      {u"Roll2", u"2", u"Any", 6350},
      {u"Tray1", u"2", u"Plain Paper", 11176},      // not a roll of the device
  };
  for (const auto& c : cases) {
    auto sheet = Sheet(c.input, c.rolls, c.type);
    EXPECT_TRUE(Compute(*sheet, &unloaded));
    EXPECT_EQ(sheet->work_.dwMaxPaperWidth, c.width) << cvx::base::WideToUtf8(c.input);
    EXPECT_EQ(sheet->context.m_UIState.dwMaxPaperWidth, c.width) << cvx::base::WideToUtf8(c.input);
    EXPECT_EQ(sheet->work_.dwMediaSize3116, 2099u);
  }
  // an unloaded roll is skipped
  DeviceText(u"TRAY2-MEDIA-NAME", u"Unloaded");
  auto sheet = Sheet(u"FORMSOURCE", u"2");
  EXPECT_TRUE(Compute(*sheet, &unloaded));
  EXPECT_EQ(sheet->work_.dwMaxPaperWidth, 6350u);
}

TEST_F(CustomLimitsTest, TheUsersRollWidthOverridesTheDevice) {
  CCVXmlRules unloaded;
  DeviceText(u"TRAY2-MEDIA-NAME", u"Plain Paper");
  DeviceWord(u"TRAY2-CUSTOM-MEDIA-WIDTH", 16884);
  auto sheet = Sheet(u"Roll");
  sheet->context.m_UIState.sMediaWord5260 = 1;
  sheet->context.m_UIState.flMediaValue5264 = 36.0f;
  CCVPaperQualityTab page;
  OEMUIPSPARAM own{};
  PRIVATEDEVMODE ownImage{};
  own.pOEMDM = &ownImage;
  page.m_pSheetParam = &own;
  EXPECT_TRUE(Compute(*sheet, &unloaded, &page));
  EXPECT_EQ(sheet->work_.dwMaxPaperWidth, 9144u);
  EXPECT_EQ(ownImage.dwMaxPaperWidth, 9144u);
}

}  // namespace
