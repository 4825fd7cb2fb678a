// Installed-cartridge detection against a device whose pen answer the test
// gives: the matching option is selected, a user's own choice stays until
// the device reports another combination, and the two printer-data values
// follow.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "oemui/ui/quicksets/tests/qs_fixture.h"

namespace {

using qstest::FeatureSpec;
using qstest::Options;
using qstest::QuickSetTest;
using qstest::RulesSheet;

// A manager whose device answers what the test says (nullopt: the channel
// cannot be reached).
class AnsweringManager : public CCVQuickSetManager {
 public:
  std::optional<int> answer;
  BOOL BQueryPenCombination(BOOL, int* piAnswer) override {
    if (!answer) return FALSE;
    *piAnswer = *answer;
    return TRUE;
  }
};

class CartridgeTest : public QuickSetTest {
 protected:
  void SetUp() override {
    QuickSetTest::SetUp();
    auto features = qstest::SheetFeatures();
    features.push_back({"CVInstalledPrintCartridges",
                        Options({u"TRICOLOR", u"BLACK", u"PHOTO", u"PHOTOGRAY", u"PHOTOBLACK", u"PHOTOPHOTOGRAY",
                                 u"SET6", u"SET7", u"SET8"}),
                        0, 0});
    sheet_ = std::make_unique<RulesSheet>(features);
    sheet_->Printer(printer_, u"CVX Office");
    for (const char16_t* v : {u"PrintCartrigesPrevValue", u"PrintCartrigesModified"}) {
      std::u16string name = v;
      DeletePrinterDataW(printer_, name.data());
    }
  }
  void TearDown() override {
    cvx::testing::ResetBase();
    QuickSetTest::TearDown();
  }
  // Detects once with the answer; the option selected afterwards.
  std::u16string Detect(std::optional<int> answer, bool userChoice = false) {
    AnsweringManager m;
    m.m_pOEMUIParam = sheet_->Param();
    m.answer = answer;
    m.m_bCartridgeUserChoice = userChoice;
    m.VDetectInstalledCartridges();
    return sheet_->Current("CVInstalledPrintCartridges");
  }
  std::optional<LONG> Value(const char16_t* v) {
    std::u16string name = v;
    DWORD dw = 0, type = 0, cb = 0;
    if (GetPrinterDataW(printer_, name.data(), &type, reinterpret_cast<BYTE*>(&dw), 4, &cb) != ERROR_SUCCESS)
      return std::nullopt;
    return LONG(dw);
  }
  void Set(const char16_t* v, LONG l) {
    std::u16string name = v;
    DWORD dw = DWORD(l);
    SetPrinterDataW(printer_, name.data(), REG_DWORD, reinterpret_cast<BYTE*>(&dw), 4);
  }
};

TEST_F(CartridgeTest, BidiPenStatusSelectsTheMatchingOption) {
  struct Case {
    int answer;
    const char16_t* option;
  } cases[] = {{2, u"TRICOLOR"},        {4, u"BLACK"},     {5, u"PHOTO"},    {9, u"PHOTOBLACK"},
               {10, u"PHOTOGRAY"},      {11, u"PHOTOPHOTOGRAY"}, {3, u"TRICOLOR"}, {12, u"TRICOLOR"},
               {-7, u"TRICOLOR"}};
  for (const Case& c : cases) {
    sheet_->Select("CVInstalledPrintCartridges", 3);
    EXPECT_EQ(Detect(c.answer), c.option) << c.answer;
  }
  // no channel to the device: the first option
  sheet_->Select("CVInstalledPrintCartridges", 3);
  EXPECT_EQ(Detect(std::nullopt), u"TRICOLOR");
}

TEST_F(CartridgeTest, StatusStringCodesOnTheOldestSystem) {
  cvx::testing::OsVersion old;
  old.major = 5;
  old.minor = 0;
  old.build = 2195;
  old.servicePack = u"Service Pack 4";
  cvx::testing::SetOsVersion(old);
  struct Case {
    int code;
    const char16_t* option;
  } cases[] = {{40, u"SET6"}, {50, u"TRICOLOR"}, {60, u"SET7"}, {70, u"BLACK"}, {90, u"PHOTOBLACK"},
               {120, u"SET8"}, {45, u"TRICOLOR"}};
  for (const Case& c : cases) EXPECT_EQ(Detect(c.code), c.option) << c.code;
}

TEST_F(CartridgeTest, UsersChoiceStaysUntilTheDeviceReportsAnotherCombination) {
  // first run: the value is created with the detection; the mark is only
  // reset where it exists
  EXPECT_EQ(Detect(4), u"BLACK");
  EXPECT_EQ(Value(u"PrintCartrigesPrevValue"), 1);
  EXPECT_EQ(Value(u"PrintCartrigesModified"), std::nullopt);

  // the user picks PHOTO on the Color page and applies
  sheet_->Select("CVInstalledPrintCartridges", 2);
  Set(u"PrintCartrigesModified", 1);
  EXPECT_EQ(Detect(4), u"PHOTO");
  EXPECT_EQ(Value(u"PrintCartrigesModified"), 1);

  // another combination: the mark goes and the device's option is selected
  EXPECT_EQ(Detect(10), u"PHOTOGRAY");
  EXPECT_EQ(Value(u"PrintCartrigesModified"), 0);
  EXPECT_EQ(Value(u"PrintCartrigesPrevValue"), 3);

  // a choice made on the open sheet stays too
  sheet_->Select("CVInstalledPrintCartridges", 0);
  EXPECT_EQ(Detect(10, true), u"TRICOLOR");

  // no usable combination: the first option even over a manual choice
  Set(u"PrintCartrigesModified", 1);
  sheet_->Select("CVInstalledPrintCartridges", 5);
  EXPECT_EQ(Detect(-1), u"TRICOLOR");
  EXPECT_EQ(Value(u"PrintCartrigesModified"), 0);
  EXPECT_EQ(Value(u"PrintCartrigesPrevValue"), -1);
}

TEST_F(CartridgeTest, PrinterWithoutTheFeatureIsLeftAlone) {
  sheet_ = std::make_unique<RulesSheet>(qstest::SheetFeatures());
  sheet_->Printer(printer_, u"CVX Office");
  AnsweringManager m;
  m.m_pOEMUIParam = sheet_->Param();
  m.answer = 4;
  m.VDetectInstalledCartridges();
  EXPECT_EQ(Value(u"PrintCartrigesPrevValue"), std::nullopt);
}

}  // namespace
