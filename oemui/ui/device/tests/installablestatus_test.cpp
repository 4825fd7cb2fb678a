// The installable options and the cartridge items learnt from the printer's
// device when the device-configuration component is not used: the duplex
// unit and tray 2 from the spooler's bidirectional answers (or, on Windows
// 5.0, from the status text the port side keeps), the cartridge
// configuration from the pen status. The device is the simulated printer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/rules/tests/rules_sheet.h"
#include "platform/testing.h"
#include "platform/windows.h"
#include "testsupport/net_printer.h"

namespace {

constexpr const char16_t* kPrinter = u"CVX Net";

class DeviceAnswersTest : public cvxtest::NetPrinterTest {
 protected:
  std::string DeviceState() const override { return "model = CVX Office 5000\n"; }
  void SetUp() override {
    NetPrinterTest::SetUp();
    if (HasFatalFailure()) return;
    // the sample model's options of these features
    const auto installable = rulestest::Options({u"NOTINSTALLED", u"INSTALLED"});
    sheet_ = std::make_unique<rulestest::RulesSheet>(std::vector<rulestest::FeatureSpec>{
        {"CVEnableDeviceIDACX", installable, 0, 1},
        {"CVNQueryTray2", installable, 0, 0},
        {"DuplexUnit", installable, 0, 0},
        {"Tray2", rulestest::Options({u"NOTINSTALLED", u"INSTALLED", u"HelpIndex"}), 0, 0},
        {"CVConfigureCartridge", rulestest::Options({u"FALSE", u"TRUE"}), 0, 1},
        {"CVConfigureCartridgeOption",
         rulestest::Options({u"TriColorCartridge", u"BlackColorCartridge", u"PhotoColorCartridge",
                             u"BlackTriColorCartridge", u"PhotoTriColorCartridge"}),
         0, 3}});
    sheet_->Printer(printer_, kPrinter);
    sheet_->context.m_pDevice = PGetDeviceAccess();
  }
  void TearDown() override {
    cvx::testing::UseManualSleepClock(false);
    cvx::testing::SetOsVersion(cvx::testing::OsVersion{});
    sheet_.reset();
    NetPrinterTest::TearDown();
  }
  CCVUIContext& Context() { return sheet_->context; }
  bool Disabled(const char* feature) { return (sheet_->Item(feature).Flags & OPTIF_DISABLED) != 0; }

  std::unique_ptr<rulestest::RulesSheet> sheet_;
};

TEST_F(DeviceAnswersTest, DuplexUnitAndTray2FollowTheSpoolersAnswers) {
  struct Case {
    const char* state;
    int result;
    const char16_t* duplex;
    const char16_t* tray2;
  } cases[] = {
      {"model = M\nduplex = 1\ntray1 = 100, MP\ntray2 = 500, CASSETTE\n", 1, u"INSTALLED", u"INSTALLED"},
      {"model = M\ntray1 = 100, MP\n", 1, u"NOTINSTALLED", u"NOTINSTALLED"},
      {"model = M\nduplex = 1\ntray1 = 100, MP\n", 1, u"INSTALLED", u"NOTINSTALLED"},
      // nothing answers: nothing learnt, the options stay
      {"silent = 1\n", 0, u"INSTALLED", u"NOTINSTALLED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    device_.SetState(c.state);
    sheet_->commits.clear();
    EXPECT_EQ(Context().IUpdateInstallableOptionsFromStatus(), c.result);
    EXPECT_EQ(sheet_->Current("DuplexUnit"), c.duplex);
    EXPECT_EQ(sheet_->Current("Tray2"), c.tray2);
    if (c.result == 1) {
      EXPECT_EQ(sheet_->commits, (std::vector<std::string>{"DuplexUnit", "Tray2"}));
      EXPECT_EQ(sheet_->Item("DuplexUnit").Flags & (OPTIF_CALLBACK | OPTIF_CHANGED), DWORD(OPTIF_CALLBACK | OPTIF_CHANGED));
    } else {
      EXPECT_TRUE(sheet_->commits.empty());
    }
  }

  // A printer that says tray 2 is not to be asked about keeps it as it is.
  device_.SetState("model = M\ntray1 = 100, MP\n");
  sheet_->Select("Tray2", 1);
  sheet_->Select("CVNQueryTray2", 1);
  EXPECT_EQ(Context().IUpdateInstallableOptionsFromStatus(), 1);
  EXPECT_EQ(sheet_->Current("DuplexUnit"), u"NOTINSTALLED");
  EXPECT_EQ(sheet_->Current("Tray2"), u"INSTALLED");

  // Without the device-id configuration nothing is asked.
  device_.SetState("model = M\nduplex = 1\ntray1 = 100, MP\ntray2 = 500, CASSETTE\n");
  sheet_->Select("CVEnableDeviceIDACX", 0);
  EXPECT_EQ(Context().IUpdateInstallableOptionsFromStatus(), 0);
  EXPECT_EQ(sheet_->Current("DuplexUnit"), u"NOTINSTALLED");

  // A context that was handed no device access learns nothing.
  sheet_->Select("CVEnableDeviceIDACX", 1);
  Context().m_pDevice = nullptr;
  EXPECT_EQ(Context().IUpdateInstallableOptionsFromStatus(), 0);
  EXPECT_EQ(sheet_->Current("DuplexUnit"), u"NOTINSTALLED");
}

// Windows 5.0 has no spooler bidi channel: an empty job asks the port side
// for the status text, read two seconds later. Its fifth character (8 or
// more) tells the duplex unit, its eighth (not 0) tray 2.
TEST_F(DeviceAnswersTest, OnWindows2000TheStatusTextTellsTheInstallableOptions) {
  cvx::testing::SetOsVersion(5, 0, 2195);
  cvx::testing::UseManualSleepClock(true);
  struct Case {
    const char* state;
    int result;
    const char16_t* duplex;
    const char16_t* tray2;
  } cases[] = {
      {"status = SN:X1;VSTATUS:0100800100000000;\n", 1, u"INSTALLED", u"INSTALLED"},
      {"status = S:0100700000\n", 1, u"NOTINSTALLED", u"NOTINSTALLED"},
      // a text without a status field reads as all zeros
      {"status = SN:X1;\n", 1, u"NOTINSTALLED", u"NOTINSTALLED"},
      // no status text at all: nothing learnt (an earlier one is not used)
      {"model = M\n", 0, u"NOTINSTALLED", u"NOTINSTALLED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    device_.SetState(c.state);
    // the two seconds pass once the update waits for them
    std::thread clock([] {
      for (int i = 0; i < 2000 && cvx::testing::ManualSleepClockSleepers() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      cvx::testing::AdvanceSleepClock(2000);
    });
    const int result = Context().IUpdateInstallableOptionsFromStatus();
    clock.join();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(sheet_->Current("DuplexUnit"), c.duplex);
    EXPECT_EQ(sheet_->Current("Tray2"), c.tray2);
  }
}

// The pen status picks the cartridge configuration while the printer
// configures its cartridges automatically; configured by hand, the choice
// stays the user's. No answer: configuration by hand.
TEST_F(DeviceAnswersTest, CartridgeItemsFollowThePenStatus) {
  struct Case {
    const char* state;
    int automatic;  // "CVConfigureCartridge" before: 1 automatic, 0 by hand
    int code;
    const char16_t* configure;
    const char16_t* option;
    bool optionDisabled;
  } cases[] = {
      {"pen_status = 1\n", 1, 1, u"TRUE", u"BlackColorCartridge", true},
      {"pen_status = 2\n", 1, 2, u"TRUE", u"TriColorCartridge", true},
      {"pen_status = 4\n", 1, 4, u"TRUE", u"PhotoColorCartridge", true},
      {"pen_status = 5\n", 1, 5, u"TRUE", u"PhotoTriColorCartridge", true},
      // a status without a configuration of its own leaves the option
      {"pen_status = 7\n", 1, 7, u"TRUE", u"BlackTriColorCartridge", true},
      {"pen_status = 4\n", 0, 4, u"FALSE", u"BlackTriColorCartridge", false},
      {"silent = 1\n", 1, 0, u"FALSE", u"BlackTriColorCartridge", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.state) + (c.automatic ? " automatic" : " by hand"));
    device_.SetState(c.state);
    sheet_->Select("CVConfigureCartridge", c.automatic);
    sheet_->Select("CVConfigureCartridgeOption", 3);
    sheet_->Item("CVConfigureCartridgeOption").Flags &= ~DWORD(OPTIF_DISABLED);
    EXPECT_EQ(Context().IUpdateCartridgeConfigItems(kPrinter), c.code);
    EXPECT_EQ(sheet_->Current("CVConfigureCartridge"), c.configure);
    EXPECT_EQ(sheet_->Current("CVConfigureCartridgeOption"), c.option);
    EXPECT_EQ(Disabled("CVConfigureCartridgeOption"), c.optionDisabled);
  }
}

}  // namespace
