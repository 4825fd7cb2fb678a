// Installed-cartridge detection against the simulated printer: the pen
// status the device reports through the spooler's bidirectional channel
// selects the matching option of the sample model's cartridge feature, and
// a user's own choice stays until the device reports another combination.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "oemui/ui/quicksets/quicksetmanager.h"
#include "oemui/ui/rules/tests/rules_sheet.h"
#include "platform/testing.h"
#include "testsupport/net_printer.h"

namespace {

class CartridgeDeviceTest : public cvxtest::NetPrinterTest {
 protected:
  std::string DeviceState() const override { return "pen_status = 5\n"; }
  void SetUp() override {
    NetPrinterTest::SetUp();
    if (HasFatalFailure()) return;
    // the feature's options as the sample model lists them
    sheet_ = std::make_unique<rulestest::RulesSheet>(std::vector<rulestest::FeatureSpec>{
        {"CVInstalledPrintCartridges",
         rulestest::Options({u"TRICOLOR", u"BLACK", u"PHOTO", u"PHOTOGRAY", u"PHOTOBLACK", u"PHOTOPHOTOGRAY",
                             u"BLACKTRICOLOR", u"PHOTOTRICOLOR", u"GRAYTRICOLOR"}),
         0, 0}});
    sheet_->Printer(printer_, kNetPrinter);
  }
  void TearDown() override {
    sheet_.reset();
    NetPrinterTest::TearDown();
  }
  // One detection, as the core makes it when it prepares the sheet; the
  // option selected afterwards.
  std::u16string Detect() {
    CCVQuickSetManager m;
    m.m_pOEMUIParam = sheet_->Param();
    m.VDetectInstalledCartridges();
    return sheet_->Current("CVInstalledPrintCartridges");
  }
  LONG Value(const char16_t* v) {
    std::u16string name = v;
    DWORD dw = 0xFFFF, type = 0, cb = 0;
    GetPrinterDataW(printer_, name.data(), &type, reinterpret_cast<BYTE*>(&dw), 4, &cb);
    return LONG(dw);
  }

  std::unique_ptr<rulestest::RulesSheet> sheet_;
};

TEST_F(CartridgeDeviceTest, TheDevicesPenCombinationSelectsTheOption) {
  EXPECT_EQ(Detect(), u"PHOTO");
  EXPECT_EQ(Value(u"PrintCartrigesPrevValue"), 2);

  // the user takes Black by hand on the Color page and applies
  sheet_->Select("CVInstalledPrintCartridges", 1);
  DWORD one = 1;
  std::u16string modified = u"PrintCartrigesModified";
  ASSERT_EQ(SetPrinterDataW(printer_, modified.data(), REG_DWORD, reinterpret_cast<BYTE*>(&one), 4),
            DWORD(ERROR_SUCCESS));
  EXPECT_EQ(Detect(), u"BLACK");

  // the device reports photo and black cartridges: its option wins
  device_.SetState("pen_status = 9\n");
  EXPECT_EQ(Detect(), u"PHOTOBLACK");
  EXPECT_EQ(Value(u"PrintCartrigesModified"), 0);
  EXPECT_EQ(Value(u"PrintCartrigesPrevValue"), 4);

  // a device that does not answer gives no pen status: the first option
  device_.SetState("silent = 1\n");
  EXPECT_EQ(Detect(), u"TRICOLOR");
  EXPECT_EQ(Value(u"PrintCartrigesPrevValue"), 0);
}

}  // namespace
